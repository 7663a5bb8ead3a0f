#include "ImageGeometry.h"

#include <cmath>
#include <limits>

namespace {

// A length from a float quotient, truncated toward zero. An image one pixel
// wide or tall makes a ratio infinite or undefined; keep that from turning
// into an undefined integer conversion.
int32 TruncatedLength(float value)
{
	if (std::isnan(value))
		return 0;
	constexpr float kMax = static_cast<float>(std::numeric_limits<int32>::max() / 2);
	if (value >= kMax)
		return static_cast<int32>(kMax);
	if (value <= -kMax)
		return -static_cast<int32>(kMax);
	return static_cast<int32>(value);
}

// The length of the side that follows when the other side gets `extent`,
// for an image whose sides are `along` and `across` (extents, so one less
// than their pixel counts). A degenerate side keeps the image a line (or,
// for a single pixel, a square) instead of dividing by zero.
int32 ScaledLength(float extent, int32 along, int32 across)
{
	if (along == 0 && across == 0)
		return TruncatedLength(extent);
	if (across == 0)
		return 0;
	float ratio = static_cast<float>(along) / static_cast<float>(across);
	if (ratio == 0)
		return TruncatedLength(std::numeric_limits<float>::max());
	return TruncatedLength(extent / ratio);
}

} // namespace

ImageGeometry::Plan ImageGeometry::Fit(BRect image, BRect view)
{
	Plan plan;
	int32 w = static_cast<int32>(std::ceil(image.right - image.left));
	int32 h = static_cast<int32>(std::ceil(image.bottom - image.top));
	float vw = view.right - view.left;
	float vh = view.bottom - view.top;
	plan.destination = view;

	auto heightLimits = [&](int32 tw) {
		float x0 = vw * 0.5f - static_cast<float>(tw / 2);
		plan.destination.left = x0;
		plan.destination.right = x0 + tw;
		plan.bands[0] = BRect(view.left, view.top, x0, view.bottom);
		plan.bands[1] = BRect(x0 + tw, view.top, view.right, view.bottom);
		plan.bandCount = 2;
	};
	auto widthLimits = [&](int32 th) {
		float y0 = vh * 0.5f - static_cast<float>(th / 2);
		plan.destination.top = y0;
		plan.destination.bottom = y0 + th;
		plan.bands[0] = BRect(view.left, y0 + th, view.right, view.bottom);
		plan.bands[1] = BRect(view.left, view.top, view.right, y0);
		plan.bandCount = 2;
	};

	if (w >= h) {
		// th: the height when the width fills the view.
		int32 th = ScaledLength(vw, w, h);
		if (th > std::ceil(vh))
			heightLimits(ScaledLength(vh, h, w));
		else
			widthLimits(th);
	} else {
		// tw: the width when the height fills the view.
		int32 tw = ScaledLength(vh, h, w);
		if (tw > std::ceil(vw))
			widthLimits(ScaledLength(vw, w, h));
		else
			heightLimits(tw);
	}
	return plan;
}

ImageGeometry::Plan ImageGeometry::Natural(BRect image, BRect view)
{
	Plan plan;
	BPoint p(view.right * 0.5f - image.right * 0.5f, view.bottom * 0.5f - image.bottom * 0.5f);
	if (image.bottom - image.top > view.bottom - view.top)
		p.y = view.top;
	if (image.right - image.left > view.right - view.left)
		p.x = view.left;
	plan.origin = p;
	plan.bands[0] = BRect(view.left, view.top, p.x, view.bottom);
	plan.bands[1] = BRect(view.left, view.top, view.right, p.y);
	plan.bands[2] = BRect(view.left, p.y + image.bottom, view.right, view.bottom);
	plan.bands[3] = BRect(p.x + image.right, view.top, view.right, view.bottom);
	plan.bandCount = 4;
	return plan;
}
