/*
 * A two-float coordinate with componentwise arithmetic, on which the rectangle class is built.
 */
#ifndef LUMO_POINT_H
#define LUMO_POINT_H

#include <SupportDefs.h>

// Only declared, because Rect.h includes this header and needs BPoint complete first.
class BRect;

class BPoint {
public:
	float x = 0;
	float y = 0;

	constexpr BPoint() = default;
	constexpr BPoint(float px, float py) : x(px), y(py) {}

	void Set(float px, float py) { x = px; y = py; }
	// Clamps the point into the rectangle.
	void ConstrainTo(BRect rect);

	constexpr BPoint operator+(const BPoint& o) const { return {x + o.x, y + o.y}; }
	constexpr BPoint operator-(const BPoint& o) const { return {x - o.x, y - o.y}; }
	constexpr BPoint operator-() const { return {-x, -y}; }
	BPoint& operator+=(const BPoint& o) { x += o.x; y += o.y; return *this; }
	BPoint& operator-=(const BPoint& o) { x -= o.x; y -= o.y; return *this; }
	// Compares the floats exactly, with no tolerance, so points reached by different roundings can
	// differ.
	constexpr bool operator==(const BPoint& o) const { return x == o.x && y == o.y; }
	constexpr bool operator!=(const BPoint& o) const { return !(*this == o); }
};

extern const BPoint B_ORIGIN;

#endif
