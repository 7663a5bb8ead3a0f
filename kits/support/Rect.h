/*
 * Holds rectangle geometry as plain edge arithmetic. The edges are public and no method reorders
 * them, so a rectangle may become invalid and callers test IsValid() when it matters. OffsetBy(),
 * OffsetTo() and InsetBy() change the object and return it for chaining, while their Copy variants
 * leave the original alone.
 */
#ifndef LUMO_RECT_H
#define LUMO_RECT_H

// A rectangle of four floats with its edges included: Width() is
// right - left, one less than the number of pixels the rectangle covers.
// A rectangle is valid when left <= right and top <= bottom.

#include <algorithm>

#include <Point.h>

class BRect {
public:
	float left = 0;
	float top = 0;
	// The default edges give Width() = -1 - 0 = -1, so an unset rectangle is invalid, whereas (0,
	// 0, 0, 0) is valid and covers one pixel.
	float right = -1;
	float bottom = -1;

	constexpr BRect() = default;
	constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
	constexpr BRect(BPoint leftTop, BPoint rightBottom)
		: left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y) {}

	void Set(float l, float t, float r, float b) { left = l; top = t; right = r; bottom = b; }

	constexpr float Width() const { return right - left; }
	constexpr float Height() const { return bottom - top; }
	// The cast drops the fraction toward zero: edges 0 and 9.75 give 9.
	constexpr int32 IntegerWidth() const { return static_cast<int32>(right - left); }
	constexpr int32 IntegerHeight() const { return static_cast<int32>(bottom - top); }
	constexpr bool IsValid() const { return left <= right && top <= bottom; }

	constexpr BPoint LeftTop() const { return {left, top}; }
	constexpr BPoint RightBottom() const { return {right, bottom}; }
	constexpr BPoint LeftBottom() const { return {left, bottom}; }
	constexpr BPoint RightTop() const { return {right, top}; }
	void SetLeftTop(BPoint p) { left = p.x; top = p.y; }
	void SetRightBottom(BPoint p) { right = p.x; bottom = p.y; }

	BRect& OffsetBy(float dx, float dy) { left += dx; right += dx; top += dy; bottom += dy; return *this; }
	BRect& OffsetBy(BPoint d) { return OffsetBy(d.x, d.y); }
	// Moves by the distance from the current corner, so the size stays: (10, 10, 30, 20) moved to
	// (0, 0) becomes (0, 0, 20, 10).
	BRect& OffsetTo(float x, float y) { return OffsetBy(x - left, y - top); }
	BRect& OffsetTo(BPoint p) { return OffsetTo(p.x, p.y); }
	BRect OffsetByCopy(float dx, float dy) const { BRect r = *this; return r.OffsetBy(dx, dy); }
	BRect OffsetByCopy(BPoint d) const { return OffsetByCopy(d.x, d.y); }
	BRect OffsetToCopy(float x, float y) const { BRect r = *this; return r.OffsetTo(x, y); }
	BRect OffsetToCopy(BPoint p) const { return OffsetToCopy(p.x, p.y); }
	// Positive values shrink the rectangle on every side.
	BRect& InsetBy(float dx, float dy) { left += dx; right -= dx; top += dy; bottom -= dy; return *this; }
	BRect InsetByCopy(float dx, float dy) const { BRect r = *this; return r.InsetBy(dx, dy); }

	constexpr bool Contains(BPoint p) const
	{
		return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
	}
	constexpr bool Contains(const BRect& r) const
	{
		return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
	}
	constexpr bool Intersects(const BRect& r) const
	{
		// Rectangles that share just one edge intersect: 0..10 and 10..20 meet at 10. An invalid
		// rectangle intersects nothing.
		return IsValid() && r.IsValid() && std::max(left, r.left) <= std::min(right, r.right)
			&& std::max(top, r.top) <= std::min(bottom, r.bottom);
	}

	// Intersection; invalid when the two do not meet.
	constexpr BRect operator&(const BRect& r) const
	{
		// For 0..10 and 20..30 the left edge becomes 20 and the right 10, which IsValid() reports.
		return BRect(std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
			std::min(bottom, r.bottom));
	}
	// Union (the smallest rectangle holding both).
	constexpr BRect operator|(const BRect& r) const
	{
		// Validity is not looked at: the default rectangle united with (10, 10, 20, 20) gives (0,
		// 0, 20, 20).
		return BRect(std::min(left, r.left), std::min(top, r.top), std::max(right, r.right),
			std::max(bottom, r.bottom));
	}
	constexpr bool operator==(const BRect& r) const
	{
		return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
	}
	constexpr bool operator!=(const BRect& r) const { return !(*this == r); }

	void PrintToStream() const;
};

#endif
