/*
 * Readies a painter for one drawing call and then tells the host which pixels that call may have
 * changed. Drawing goes between Begin and Done, and only if Begin returned true, because Done
 * relies on the clip and origin set there.
 */
#include "ViewDrawing.h"

namespace lumo {

bool Canvas::Begin(ViewState* view)
{
	state = view;
	if (view->host == nullptr)
		return false;
	PixelBuffer pixels = view->host->Pixels();
	if (pixels.bits == nullptr)
		return false;
	clip = view->DrawingClip();
	clip.IntersectWith(IntRect{0, 0, pixels.width - 1, pixels.height - 1});
	if (clip.IsEmpty())
		return false;
	painter.SetTarget({pixels.bits, pixels.width, pixels.height, pixels.bytesPerRow});
	std::vector<clipping_rect> rects;
	rects.reserve(clip.Rects().size());
	for (const IntRect& r : clip.Rects())
		rects.push_back({r.left, r.top, r.right, r.bottom});
	painter.SetClipping(rects);
	painter.SetOrigin(view->HostOffset());
	painter.SetHighColor(view->highColor);
	painter.SetLowColor(view->lowColor);
	painter.SetDrawingMode(view->drawingMode);
	painter.SetPenSize(view->penSize);
	painter.SetFont(view->font);
	return true;
}

void Canvas::Done(BRect area)
{
	if (state->host == nullptr)
		return;
	// Half of a stroke lies outside its outline, so a pen of 4 widens the area by 3 on each side.
	float grow = state->penSize / 2 + 1;
	IntRect touched = IntRect::Covering(
		area.OffsetByCopy(painter.Origin()).InsetByCopy(-grow, -grow));
	for (const IntRect& r : clip.Rects()) {
		IntRect part = r & touched;
		if (part.IsValid())
			state->host->Touched(part);
	}
}

}
