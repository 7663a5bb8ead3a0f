#ifndef LUMO_SERVER_REGION_H
#define LUMO_SERVER_REGION_H

// Kit-internal: a set of pixels as non-overlapping integer rectangles, for
// clipping and for the damaged parts of a window. Rectangles include their
// edges, as BRect does: (0, 0, 9, 9) is 10 x 10 pixels.

#include <vector>

#include <Rect.h>
#include <SupportDefs.h>

namespace lumo {

struct IntRect {
	int32 left = 0;
	int32 top = 0;
	int32 right = -1;
	int32 bottom = -1;

	constexpr bool IsValid() const { return left <= right && top <= bottom; }
	// Pixels covered, edges included; BRect::Width() is one less.
	constexpr int32 PixelWidth() const { return right - left + 1; }
	constexpr int32 PixelHeight() const { return bottom - top + 1; }
	constexpr int64 Area() const { return IsValid() ? int64(PixelWidth()) * PixelHeight() : 0; }
	constexpr bool Contains(const IntRect& r) const
	{
		return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
	}
	constexpr bool Intersects(const IntRect& r) const
	{
		return IsValid() && r.IsValid() && left <= r.right && r.left <= right && top <= r.bottom
			&& r.top <= bottom;
	}
	IntRect operator&(const IntRect& r) const;
	IntRect operator|(const IntRect& r) const;
	constexpr bool operator==(const IntRect& r) const
	{
		return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
	}
	IntRect OffsetBy(int32 dx, int32 dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
	BRect ToBRect() const { return BRect(left, top, right, bottom); }

	// The pixels a rectangle of floats touches (rounded outwards), or the
	// pixels whose centres it holds (rounded to the nearest pixel edge).
	static IntRect Covering(const BRect& r);
	static IntRect Nearest(const BRect& r);
};

class Region {
public:
	Region() = default;
	explicit Region(const IntRect& r) { Include(r); }

	bool IsEmpty() const { return fRects.empty(); }
	const std::vector<IntRect>& Rects() const { return fRects; }
	IntRect Bounds() const;
	int64 Area() const;

	void MakeEmpty() { fRects.clear(); }
	void Include(const IntRect& r);
	void Include(const Region& r);
	void Exclude(const IntRect& r);
	void IntersectWith(const IntRect& r);
	void IntersectWith(const Region& r);
	void OffsetBy(int32 dx, int32 dy);
	bool Intersects(const IntRect& r) const;
	bool Contains(int32 x, int32 y) const;

private:
	std::vector<IntRect> fRects;
};

}

#endif
