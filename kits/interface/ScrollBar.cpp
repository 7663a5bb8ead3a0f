/*
 * Keeps a value within a range equal to a view's scroll offset, and draws and tracks the bar that
 * shows it. Arrows, trough clicks, thumb drags and range changes all go through SetValue, which
 * clamps, stores and calls ValueChanged; that scrolls the target and reads back where it really
 * went. A scroll begun by the target enters through TargetScrolled and meets the same SetValue.
 * fSyncing marks the bar's own ScrollTo, so that the target's report of it is ignored. The
 * geometry is worked out from the bounds on each call, so drawing and hit testing agree.
 */
#include <ScrollBar.h>

#include <algorithm>
#include <cmath>

#include <Window.h>

#include "ControlLook.h"

namespace {
const float kMinThumb = 12;

// NaN and infinity count as full. Exactly 1 is not caught here, but ThumbLength then gives the
// whole trough anyway.
bool IsFullThumb(float proportion)
{
	return !std::isfinite(proportion) || proportion > 1;
}
} // namespace

BScrollBar::BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
	orientation direction)
	: BView(frame, name,
		  direction == B_VERTICAL ? (B_FOLLOW_TOP_BOTTOM | B_FOLLOW_RIGHT)
								  : (B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM),
		  B_WILL_DRAW | B_FRAME_EVENTS),
	  fMin(std::min(min, max)), fMax(std::max(min, max)), fOrientation(direction)
{
	SetViewColor(lumo::kPanelColor);
	fValue = fMin;
	SetTarget(target);
}

BScrollBar::~BScrollBar()
{
	// Another bar may have registered with the target since; its registration must stay.
	if (fTarget != nullptr && fTarget->ScrollBar(fOrientation) == this)
		fTarget->SetScrollBar(fOrientation, nullptr);
}

void BScrollBar::SetTarget(BView* target)
{
	if (target == fTarget)
		return;
	// The old target is released while fTarget still names it, and only if it still points back to
	// this bar.
	if (fTarget != nullptr && fTarget->ScrollBar(fOrientation) == this)
		fTarget->SetScrollBar(fOrientation, nullptr);
	fTarget = target;
	if (fTarget != nullptr)
		fTarget->SetScrollBar(fOrientation, this);
}

void BScrollBar::SetTarget(const char* targetName)
{
	// Names are looked up in the window, so before attaching this changes nothing. A lookup that
	// gives null detaches the bar from its target.
	if (targetName == nullptr || Window() == nullptr)
		return;
	SetTarget(Window()->FindView(targetName));
}

BView* BScrollBar::Target() const
{
	return fTarget;
}

void BScrollBar::SetValue(float value)
{
	// NaN would pass through clamp and differ from every stored value, itself included.
	if (std::isnan(value))
		return;
	value = std::clamp(value, fMin, fMax);
	if (value != fValue) {
		// Stored before ValueChanged, which comes back here through TargetScrolled. If 80 is asked
		// for and the target stops at 60, the inner call stores 60, finds the target already there
		// and ends.
		fValue = value;
		Invalidate();
		ValueChanged(value);
		return;
	}
	// The value stands, but the target may have been scrolled past the
	// range: bring it back so the two agree.
	if (fTarget != nullptr && !fSyncing) {
		// With a range of 0 to 100 and the value at 100, a target that scrolls itself to 130
		// arrives here: 130 clamps to 100, the value is unchanged, and the target is sent back to
		// 100.
		float offset = fOrientation == B_HORIZONTAL ? fTarget->Bounds().left
													: fTarget->Bounds().top;
		if (offset != fValue)
			ValueChanged(fValue);
	}
}

float BScrollBar::Value() const
{
	return fValue;
}

void BScrollBar::ValueChanged(float newValue)
{
	if (fTarget == nullptr || fSyncing)
		return;
	BPoint offset = fTarget->Bounds().LeftTop();
	if (fOrientation == B_HORIZONTAL)
		offset.x = newValue;
	else
		offset.y = newValue;
	if (offset == fTarget->Bounds().LeftTop())
		return;
	// ScrollTo reports back through TargetScrolled; without the flag that would start another
	// SetValue in the middle of this move.
	fSyncing = true;
	fTarget->ScrollTo(offset);
	fSyncing = false;
	// The target may have refused part of the move; what it shows counts.
	TargetScrolled(fOrientation == B_HORIZONTAL ? fTarget->Bounds().left : fTarget->Bounds().top);
}

void BScrollBar::TargetScrolled(float offset)
{
	if (fSyncing)
		return;
	SetValue(offset);
}

void BScrollBar::TargetGone(BView* target)
{
	// Only the pointer is dropped, with no call into the dying view. A former target that goes
	// away leaves the present one alone.
	if (target == fTarget)
		fTarget = nullptr;
}

void BScrollBar::SetProportion(float proportion)
{
	if (proportion < 0)
		proportion = 0;
	// NaN never equals itself, so it needs its own test, or setting it again would redraw each
	// time.
	if (proportion == fProportion
		|| (std::isnan(proportion) && std::isnan(fProportion)))
		return;
	fProportion = proportion;
	Invalidate();
}

float BScrollBar::Proportion() const
{
	return fProportion;
}

void BScrollBar::SetRange(float min, float max)
{
	if (std::isnan(min) || std::isnan(max))
		return;
	// Limits in the wrong order collapse to min: 10 and 4 give the range 10 to 10. The constructor
	// swaps them instead.
	if (max < min)
		max = min;
	fMin = min;
	fMax = max;
	// Needed here because SetValue does not redraw when the value already fits, though the thumb's
	// place depends on the range too.
	Invalidate();
	SetValue(fValue);
}

void BScrollBar::GetRange(float* min, float* max) const
{
	if (min != nullptr)
		*min = fMin;
	if (max != nullptr)
		*max = fMax;
}

void BScrollBar::SetSteps(float smallStep, float largeStep)
{
	fSmallStep = smallStep;
	fLargeStep = largeStep;
}

void BScrollBar::GetSteps(float* smallStep, float* largeStep) const
{
	if (smallStep != nullptr)
		*smallStep = fSmallStep;
	if (largeStep != nullptr)
		*largeStep = fLargeStep;
}

orientation BScrollBar::Orientation() const
{
	return fOrientation;
}

BRect BScrollBar::DecrementArrowFrame() const
{
	BRect b = Bounds();
	if (fOrientation == B_HORIZONTAL)
		return BRect(b.left, b.top, std::min(b.right, b.left + b.Height()), b.bottom);
	return BRect(b.left, b.top, b.right, std::min(b.bottom, b.top + b.Width()));
}

BRect BScrollBar::IncrementArrowFrame() const
{
	BRect b = Bounds();
	if (fOrientation == B_HORIZONTAL)
		return BRect(std::max(b.left, b.right - b.Height()), b.top, b.right, b.bottom);
	return BRect(b.left, std::max(b.top, b.bottom - b.Width()), b.right, b.bottom);
}

// Edges are inclusive. A horizontal bar of (0, 0, 100, 14) has arrows at 0 to 14 and 86 to 100,
// leaving 15 to 85, which is 71 pixels. On a short bar the arrows overlap and this rectangle is
// invalid; ThumbLength then gives 0.
BRect BScrollBar::TroughFrame() const
{
	BRect b = Bounds();
	BRect dec = DecrementArrowFrame();
	BRect inc = IncrementArrowFrame();
	if (fOrientation == B_HORIZONTAL)
		return BRect(dec.right + 1, b.top, inc.left - 1, b.bottom);
	return BRect(b.left, dec.bottom + 1, b.right, inc.top - 1);
}

float BScrollBar::ThumbLength() const
{
	BRect trough = TroughFrame();
	float length = fOrientation == B_HORIZONTAL ? trough.Width() + 1 : trough.Height() + 1;
	if (length <= 0)
		return 0;
	if (IsFullThumb(fProportion) || fMax <= fMin)
		return length;
	// A proportion of 0, the initial value, gives a quarter of the trough. In a trough of 71
	// pixels, 0.1 gives 7, raised to 12. The lower limit is itself cut to the trough's length, as
	// clamp needs its limits in order.
	float thumb = fProportion > 0 ? std::floor(length * fProportion) : length / 4;
	return std::clamp(thumb, std::min(kMinThumb, length), length);
}

BRect BScrollBar::ThumbFrame() const
{
	BRect trough = TroughFrame();
	float length = fOrientation == B_HORIZONTAL ? trough.Width() + 1 : trough.Height() + 1;
	float thumb = ThumbLength();
	float position = 0;
	// The thumb travels over what it leaves free: a trough of 71 and a thumb of 21 leave 50
	// pixels, so 50 in a range of 0 to 100 sits 25 pixels in. Adding 0.5 rounds to the nearest
	// pixel.
	if (fMax > fMin && length > thumb)
		position = std::floor((fValue - fMin) / (fMax - fMin) * (length - thumb) + 0.5f);
	if (fOrientation == B_HORIZONTAL)
		return BRect(trough.left + position, trough.top, trough.left + position + thumb - 1,
			trough.bottom);
	return BRect(trough.left, trough.top + position, trough.right,
		trough.top + position + thumb - 1);
}

// The inverse of ThumbFrame, without its rounding. The result may lie outside the range when the
// pointer is dragged past an end; SetValue clamps it.
float BScrollBar::ValueForThumbStart(float position) const
{
	BRect trough = TroughFrame();
	float length = fOrientation == B_HORIZONTAL ? trough.Width() + 1 : trough.Height() + 1;
	float travel = length - ThumbLength();
	if (travel <= 0 || fMax <= fMin)
		return fMin;
	float start = fOrientation == B_HORIZONTAL ? trough.left : trough.top;
	return fMin + (position - start) / travel * (fMax - fMin);
}

void BScrollBar::Draw(BRect)
{
	BRect bounds = Bounds();
	bool active = fMax > fMin;
	lumo::FillArea(this, bounds, lumo::kPanelColor);
	lumo::StrokeFrame(this, bounds, lumo::kEdgeColor);

	// The bar's own frame is the track's edge across the axis.
	BRect track = TroughFrame();
	if (fOrientation == B_HORIZONTAL)
		track.InsetBy(0, 1);
	else
		track.InsetBy(1, 0);
	if (track.IsValid()) {
		lumo::FillArea(this, track, lumo::kTroughColor);
		lumo::DrawLine(this, track.LeftTop(), track.RightTop(), lumo::kTroughShadowColor);
		lumo::DrawLine(this, track.LeftTop(), track.LeftBottom(), lumo::kTroughShadowColor);
		BRect thumb = ThumbFrame();
		if (active && thumb.IsValid()) {
			lumo::FillArea(this, thumb, lumo::kThumbColor);
			lumo::StrokeFrame(this, thumb, lumo::kThumbEdgeColor);
			BRect inside = thumb.InsetByCopy(1, 1);
			if (inside.IsValid()) {
				lumo::DrawLine(this, inside.LeftBottom(), inside.RightBottom(),
					lumo::kThumbShadowColor);
				lumo::DrawLine(this, inside.RightTop(), inside.RightBottom(),
					lumo::kThumbShadowColor);
				lumo::DrawLine(this, inside.LeftTop(), inside.RightTop(),
					lumo::kThumbHighlightColor);
				lumo::DrawLine(this, inside.LeftTop(), inside.LeftBottom(),
					lumo::kThumbHighlightColor);
			}
		}
	}
	rgb_color arrow = active ? lumo::kTextColor : lumo::kDisabledTextColor;
	BRect dec = DecrementArrowFrame();
	BRect inc = IncrementArrowFrame();
	lumo::StrokeFrame(this, dec, lumo::kEdgeColor);
	lumo::StrokeFrame(this, inc, lumo::kEdgeColor);
	lumo::DrawArrow(this, dec, fOrientation == B_HORIZONTAL ? 3 : 0, arrow);
	lumo::DrawArrow(this, inc, fOrientation == B_HORIZONTAL ? 1 : 2, arrow);
}

void BScrollBar::MouseDown(BPoint where)
{
	// The arrows are tested first, so on a bar too short for both the decrement arrow wins where
	// they overlap.
	if (DecrementArrowFrame().Contains(where)) {
		SetValue(fValue - fSmallStep);
		return;
	}
	if (IncrementArrowFrame().Contains(where)) {
		SetValue(fValue + fSmallStep);
		return;
	}
	BRect thumb = ThumbFrame();
	if (thumb.Contains(where)) {
		fTracking = 1;
		// Remembering where the thumb was grabbed keeps it from jumping its start to the pointer
		// on the first move.
		fGrabOffset = fOrientation == B_HORIZONTAL ? where.x - thumb.left : where.y - thumb.top;
		return;
	}
	if (!TroughFrame().Contains(where))
		return;
	bool before = fOrientation == B_HORIZONTAL ? where.x < thumb.left : where.y < thumb.top;
	SetValue(before ? fValue - fLargeStep : fValue + fLargeStep);
}

void BScrollBar::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (fTracking != 1)
		return;
	float position = (fOrientation == B_HORIZONTAL ? where.x : where.y) - fGrabOffset;
	SetValue(ValueForThumbStart(position));
}

void BScrollBar::MouseUp(BPoint where)
{
	// The release point counts as a last move. It must be handled before fTracking is cleared,
	// since MouseMoved ignores anything but a drag.
	if (fTracking == 1)
		MouseMoved(where, B_INSIDE_VIEW, nullptr);
	fTracking = 0;
}

void BScrollBar::AttachedToWindow()
{
	// Setting the same value skips the change path but scrolls the target if its offset differs.
	SetValue(fValue);
}

void BScrollBar::DetachedFromWindow()
{
	// Ends an unfinished drag, so that moves after a later attach do not shift the value.
	fTracking = 0;
	BView::DetachedFromWindow();
}
