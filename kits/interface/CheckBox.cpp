/*
 * Draws a square box with a label beside it and flips the value on a click or on Space. A click
 * counts when the press began on the enabled control and the release falls inside its bounds,
 * label included. Both paths store the new value first and then invoke, and SetValue() in the base
 * class asks for the redraw.
 */
#include <CheckBox.h>

#include <cmath>

#include <Window.h>

#include "ControlLook.h"

namespace {
const float kBoxSize = 12;
const float kLabelGap = 6;
}

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BControl(frame, name, label, message, resizingMode, flags)
{
}

BCheckBox::~BCheckBox() = default;

void BCheckBox::Draw(BRect)
{
	BRect bounds = Bounds();
	bool enabled = IsEnabled();
	// Centres the box on whole pixels: with 18 rows, (18 - 12) / 2 puts it on rows 3 to 14.
	float top = std::floor(bounds.top + (bounds.Height() + 1 - kBoxSize) / 2);
	BRect box(bounds.left + 1, top, bounds.left + kBoxSize, top + kBoxSize - 1);
	lumo::FillArea(this, box, enabled ? lumo::kFieldColor : lumo::kPanelColor);
	lumo::StrokeFrame(this, box, enabled ? lumo::kEdgeColor : lumo::kDisabledEdgeColor);
	if (Value() != B_CONTROL_OFF)
		lumo::DrawCheckMark(this, box.InsetByCopy(1, 1),
			enabled ? lumo::kTextColor : lumo::kDisabledTextColor);

	float x = box.right + kLabelGap;
	float y = lumo::CenteredBaseline(this, bounds.top, bounds.bottom);
	lumo::DrawText(this, Label(), BPoint(x, y), enabled ? lumo::kTextColor : lumo::kDisabledTextColor);
	if (IsFocus() && Window() != nullptr && Window()->IsActive()) {
		float width = StringWidth(Label());
		rgb_color old = HighColor();
		SetHighColor(lumo::kFocusColor);
		StrokeLine(BPoint(x, y + 2), BPoint(x + width - 1, y + 2));
		SetHighColor(old);
	}
}

void BCheckBox::MouseDown(BPoint)
{
	if (IsEnabled())
		fTracking = true;
}

void BCheckBox::MouseUp(BPoint where)
{
	if (!fTracking)
		return;
	fTracking = false;
	if (!Bounds().Contains(where))
		return;
	// Any value other than off turns off. The value is set before Invoke(), which copies it into
	// the message as "be:value".
	SetValue(Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
	Invoke();
}

void BCheckBox::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && bytes[0] == B_SPACE) {
		if (IsEnabled()) {
			SetValue(Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
			Invoke();
		}
		return;
	}
	BControl::KeyDown(bytes, numBytes);
}

void BCheckBox::GetPreferredSize(float* width, float* height)
{
	// A label 50.2 wide needs 12 + 6 + 51 + 2 = 71.
	if (width != nullptr)
		*width = kBoxSize + kLabelGap + std::ceil(StringWidth(Label())) + 2;
	if (height != nullptr)
		*height = std::max(kBoxSize, lumo::LineHeight(this)) + 2;
}
