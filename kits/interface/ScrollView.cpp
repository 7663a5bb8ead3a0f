/*
 * Builds a border and up to two scroll bars around a view. The constructor takes its size from the
 * target's frame, moves the target inside and adds the bars as children; from then on bars and
 * target talk to each other directly. Later work here is drawing the border, changing its width
 * and unhooking the bars at the end.
 */
#include <ScrollView.h>

#include <ScrollBar.h>

#include "ControlLook.h"

namespace {

// Reads the target's frame in the coordinates of the future parent, so it has to run before the
// constructor moves the target.
BRect FrameAround(BView* target, bool horizontal, bool vertical, border_style border)
{
	float b = BScrollView::BorderSize(border);
	BRect frame = target != nullptr ? target->Frame() : BRect(0, 0, 0, 0);
	frame.InsetBy(-b, -b);
	if (vertical)
		frame.right += B_V_SCROLL_BAR_WIDTH;
	if (horizontal)
		frame.bottom += B_H_SCROLL_BAR_HEIGHT;
	return frame;
}

} // namespace

BScrollView::BScrollView(const char* name, BView* target, uint32 resizingMode, uint32 flags,
	bool horizontal, bool vertical, border_style border)
	: BView(FrameAround(target, horizontal, vertical, border), name, resizingMode,
		  flags | B_WILL_DRAW | B_FRAME_EVENTS),
	  fTarget(target), fBorder(border)
{
	SetViewColor(lumo::kPanelColor);
	float b = BorderSize(border);
	BRect inner(b, b, b, b);
	if (target != nullptr) {
		BRect f = target->Frame();
		inner.right = b + f.Width();
		inner.bottom = b + f.Height();
		target->MoveTo(b, b);
		AddChild(target);
	}
	if (vertical) {
		// Edges are inclusive: the bar starts one pixel past the target's last column and fills
		// the room FrameAround added, leaving the border outside it.
		fVertical = new BScrollBar(
			BRect(inner.right + 1, inner.top, inner.right + B_V_SCROLL_BAR_WIDTH, inner.bottom),
			"_VSB_", target, 0, 1000, B_VERTICAL);
		AddChild(fVertical);
	}
	if (horizontal) {
		fHorizontal = new BScrollBar(
			BRect(inner.left, inner.bottom + 1, inner.right, inner.bottom + B_H_SCROLL_BAR_HEIGHT),
			"_HSB_", target, 0, 1000, B_HORIZONTAL);
		AddChild(fHorizontal);
	}
}

BScrollView::~BScrollView()
{
	// The target is deleted before the bars; they must not report to it.
	if (fHorizontal != nullptr)
		fHorizontal->SetTarget(static_cast<BView*>(nullptr));
	// The cast picks the BView overload; a bare nullptr would fit the one taking a name as well.
	if (fVertical != nullptr)
		fVertical->SetTarget(static_cast<BView*>(nullptr));
}

float BScrollView::BorderSize(border_style border)
{
	switch (border) {
		case B_FANCY_BORDER:
			return 2;
		case B_PLAIN_BORDER:
			return 1;
		default:
			return 0;
	}
}

BScrollBar* BScrollView::ScrollBar(orientation direction) const
{
	return direction == B_HORIZONTAL ? fHorizontal : fVertical;
}

void BScrollView::SetBorder(border_style border)
{
	if (border == fBorder)
		return;
	float delta = BorderSize(border) - BorderSize(fBorder);
	fBorder = border;
	// Children follow the resize by their resizing modes; put them back
	// where the new border wants them afterwards.
	BRect targetFrame = fTarget != nullptr ? fTarget->Frame() : BRect();
	BRect vFrame = fVertical != nullptr ? fVertical->Frame() : BRect();
	BRect hFrame = fHorizontal != nullptr ? fHorizontal->Frame() : BRect();
	// From plain to fancy, delta is 1: the frame moves up and left by 1 and grows by 2, and the
	// children move in by 1, so on screen they stay put.
	MoveBy(-delta, -delta);
	ResizeBy(2 * delta, 2 * delta);
	auto place = [delta](BView* view, BRect frame) {
		if (view == nullptr)
			return;
		frame.OffsetBy(delta, delta);
		view->MoveTo(frame.LeftTop());
		view->ResizeTo(frame.Width(), frame.Height());
	};
	place(fTarget, targetFrame);
	place(fVertical, vFrame);
	place(fHorizontal, hFrame);
	Invalidate();
}

border_style BScrollView::Border() const
{
	return fBorder;
}

BView* BScrollView::Target() const
{
	return fTarget;
}

void BScrollView::Draw(BRect)
{
	BRect bounds = Bounds();
	if (fBorder == B_FANCY_BORDER) {
		lumo::StrokeFrame(this, bounds, lumo::kEdgeColor);
		lumo::StrokeFrame(this, bounds.InsetByCopy(1, 1), lumo::kLightEdgeColor);
	} else if (fBorder == B_PLAIN_BORDER) {
		lumo::StrokeFrame(this, bounds, lumo::kEdgeColor);
	}
}

void BScrollView::FrameResized(float, float)
{
	// The border lies along the edges, so a new size leaves the old lines in the wrong place.
	Invalidate();
}
