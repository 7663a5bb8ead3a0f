/*
 * Works out which pixels need repainting, with integer rectangles whose edges are inclusive and
 * regions held as lists of rectangles that do not overlap. Include and Exclude cut rectangles up
 * with Subtract to keep them apart, so Area can simply add them up. The intersections clip each
 * pair and drop what comes out empty. Covering and Nearest bring float rectangles into this grid.
 */
#include "Region.h"

#include <algorithm>
#include <cmath>

namespace lumo {

IntRect IntRect::operator&(const IntRect& r) const
{
	return {std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
		std::min(bottom, r.bottom)};
}

IntRect IntRect::operator|(const IntRect& r) const
{
	// An invalid side counts as empty, which lets Bounds start from a default rectangle and join
	// the rest onto it.
	if (!IsValid())
		return r;
	if (!r.IsValid())
		return *this;
	return {std::min(left, r.left), std::min(top, r.top), std::max(right, r.right),
		std::max(bottom, r.bottom)};
}

static int32 Clamped(double v)
{
	// Written as a negation so that NaN lands here too. Casting NaN or a value beyond int32 would
	// be undefined.
	if (!(v > -1e9))
		return -1000000000;
	if (v > 1e9)
		return 1000000000;
	return static_cast<int32>(v);
}

// Rounds outwards, so no touched pixel is lost: edges 10.2 and 20.1 become 10 and 21.
IntRect IntRect::Covering(const BRect& r)
{
	if (!r.IsValid())
		return {};
	return {Clamped(std::floor(r.left)), Clamped(std::floor(r.top)), Clamped(std::ceil(r.right)),
		Clamped(std::ceil(r.bottom))};
}

// Halves round up, also below zero: 2.5 gives 3 and -2.5 gives -2.
IntRect IntRect::Nearest(const BRect& r)
{
	if (!r.IsValid())
		return {};
	return {Clamped(std::floor(r.left + 0.5)), Clamped(std::floor(r.top + 0.5)),
		Clamped(std::floor(r.right + 0.5)), Clamped(std::floor(r.bottom + 0.5))};
}

IntRect Region::Bounds() const
{
	IntRect b;
	for (const IntRect& r : fRects)
		b = b | r;
	return b;
}

int64 Region::Area() const
{
	int64 area = 0;
	for (const IntRect& r : fRects)
		area += r.Area();
	return area;
}

// Appends the parts of `r` outside `cut` (at most four) to `out`.
static void Subtract(const IntRect& r, const IntRect& cut, std::vector<IntRect>& out)
{
	if (!r.Intersects(cut)) {
		out.push_back(r);
		return;
	}
	// The strips above and below take the full width, those at the sides only the rows shared with
	// the cut, so no pieces overlap. Cutting 3..5 by 3..5 out of 0..9 by 0..9 leaves 30, 40, 9 and
	// 12 pixels: 100 less 9.
	if (r.top < cut.top)
		out.push_back({r.left, r.top, r.right, cut.top - 1});
	if (r.bottom > cut.bottom)
		out.push_back({r.left, cut.bottom + 1, r.right, r.bottom});
	int32 top = std::max(r.top, cut.top);
	int32 bottom = std::min(r.bottom, cut.bottom);
	if (r.left < cut.left)
		out.push_back({r.left, top, cut.left - 1, bottom});
	if (r.right > cut.right)
		out.push_back({cut.right + 1, top, r.right, bottom});
}

void Region::Include(const IntRect& r)
{
	if (!r.IsValid())
		return;
	// Keep the rectangles disjoint: drop the old ones the new one covers,
	// then add only what the others do not cover yet.
	fRects.erase(std::remove_if(fRects.begin(), fRects.end(),
					 [&](const IntRect& have) { return r.Contains(have); }),
		fRects.end());
	std::vector<IntRect> pieces{r};
	for (const IntRect& have : fRects) {
		if (!have.Intersects(r))
			continue;
		if (have.Contains(r))
			return;
		// Each rectangle already held trims what the ones before it left over, so the remaining
		// pieces touch none of them and can be appended as they are.
		std::vector<IntRect> next;
		for (const IntRect& piece : pieces)
			Subtract(piece, have, next);
		pieces.swap(next);
		if (pieces.empty())
			return;
	}
	fRects.insert(fRects.end(), pieces.begin(), pieces.end());
}

void Region::Include(const Region& r)
{
	for (const IntRect& rect : r.fRects)
		Include(rect);
}

void Region::Exclude(const IntRect& r)
{
	if (!r.IsValid())
		return;
	std::vector<IntRect> next;
	next.reserve(fRects.size() + 4);
	for (const IntRect& have : fRects)
		Subtract(have, r, next);
	fRects.swap(next);
}

void Region::IntersectWith(const IntRect& r)
{
	std::vector<IntRect> next;
	for (const IntRect& have : fRects) {
		IntRect part = have & r;
		if (part.IsValid())
			next.push_back(part);
	}
	fRects.swap(next);
}

void Region::IntersectWith(const Region& r)
{
	// Two disjoint lists give disjoint parts, so the results need no Include.
	std::vector<IntRect> next;
	for (const IntRect& a : fRects) {
		for (const IntRect& b : r.fRects) {
			IntRect part = a & b;
			if (part.IsValid())
				next.push_back(part);
		}
	}
	fRects.swap(next);
}

void Region::OffsetBy(int32 dx, int32 dy)
{
	for (IntRect& r : fRects)
		r = r.OffsetBy(dx, dy);
}

bool Region::Intersects(const IntRect& r) const
{
	return std::any_of(
		fRects.begin(), fRects.end(), [&](const IntRect& have) { return have.Intersects(r); });
}

bool Region::Contains(int32 x, int32 y) const
{
	return std::any_of(fRects.begin(), fRects.end(), [&](const IntRect& have) {
		return x >= have.left && x <= have.right && y >= have.top && y <= have.bottom;
	});
}

}
