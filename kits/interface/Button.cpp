/*
 * Tracks a press from mouse down to mouse up and invokes the control when the release lands inside
 * its bounds. Dragging out and back only changes the pressed look, while Enter and Space invoke at
 * once. Default status lives in the window while the button is attached; fWantsDefault carries the
 * wish across times without a window, and the attach and detach hooks pass it between the two.
 */
#include <Button.h>

#include <algorithm>
#include <cmath>

#include <Window.h>

#include "ControlLook.h"

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BControl(frame, name, label, message, resizingMode, flags)
{
}

BButton::~BButton() = default;

void BButton::MakeDefault(bool flag)
{
	fWantsDefault = flag;
	BWindow* window = Window();
	if (window == nullptr)
		return;
	// Clearing touches the window only if this button is its default, so another button keeps that
	// role.
	if (flag)
		window->SetDefaultButton(this);
	else if (window->DefaultButton() == this)
		window->SetDefaultButton(nullptr);
	Invalidate();
}

bool BButton::IsDefault() const
{
	if (Window() != nullptr)
		return Window()->DefaultButton() == this;
	return fWantsDefault;
}

status_t BButton::Invoke(BMessage* message)
{
	if (!IsEnabled())
		return B_NOT_ALLOWED;
	return BControl::Invoke(message);
}

void BButton::AttachedToWindow()
{
	BControl::AttachedToWindow();
	if (fWantsDefault)
		Window()->SetDefaultButton(this);
}

void BButton::DetachedFromWindow()
{
	if (Window() != nullptr && Window()->DefaultButton() == this) {
		Window()->SetDefaultButton(nullptr);
		// Lets AttachedToWindow() claim the default role again in the next window.
		fWantsDefault = true;
	}
	BView::DetachedFromWindow();
}

void BButton::Draw(BRect)
{
	BRect bounds = Bounds();
	bool enabled = IsEnabled();
	bool isDefault = IsDefault();
	rgb_color edge = enabled ? lumo::kEdgeColor : lumo::kDisabledEdgeColor;

	BRect face = bounds;
	if (isDefault) {
		// The default button wears a second, darker ring.
		lumo::StrokeFrame(this, face, enabled ? lumo::kTextColor : edge);
		// Keeps the face and its edge from painting over the ring.
		face.InsetBy(1, 1);
	}
	lumo::FillArea(this, face, fPressed ? lumo::kPressedColor : lumo::kPanelColor);
	lumo::StrokeFrame(this, face, edge);

	const char* label = Label();
	float width = StringWidth(label);
	// Width() is right minus left, hence the + 1 for pixels. With 80 pixels and a 41 wide label, x
	// is 19 after rounding down.
	float x = std::floor(bounds.left + (bounds.Width() + 1 - width) / 2);
	float y = lumo::CenteredBaseline(this, bounds.top, bounds.bottom);
	SetLowColor(fPressed ? lumo::kPressedColor : lumo::kPanelColor);
	lumo::DrawText(this, label, BPoint(x, y), enabled ? lumo::kTextColor : lumo::kDisabledTextColor);
	if (IsFocus() && Window() != nullptr && Window()->IsActive()) {
		// A line under the label shows the keyboard focus.
		rgb_color old = HighColor();
		SetHighColor(lumo::kFocusColor);
		StrokeLine(BPoint(x, y + 2), BPoint(x + width - 1, y + 2));
		SetHighColor(old);
	}
}

void BButton::MouseDown(BPoint)
{
	if (!IsEnabled())
		return;
	fTracking = true;
	fPressed = true;
	Invalidate();
}

void BButton::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (!fTracking)
		return;
	bool inside = Bounds().Contains(where);
	if (inside != fPressed) {
		fPressed = inside;
		Invalidate();
	}
}

void BButton::MouseUp(BPoint where)
{
	if (!fTracking)
		return;
	fTracking = false;
	// Must be worked out before fPressed is cleared. Both flags are reset before Invoke() runs.
	bool invoke = fPressed && Bounds().Contains(where);
	fPressed = false;
	Invalidate();
	if (invoke)
		Invoke();
}

void BButton::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && (bytes[0] == B_ENTER || bytes[0] == B_SPACE)) {
		// A disabled button still swallows the key rather than passing it on.
		if (IsEnabled())
			Invoke();
		return;
	}
	BControl::KeyDown(bytes, numBytes);
}

void BButton::GetPreferredSize(float* width, float* height)
{
	// A label 60.2 wide gives 61 + 20 = 81; one 40 wide gives 60 and is raised to 75.
	float w = std::max(75.0f, std::ceil(StringWidth(Label())) + 20);
	float h = lumo::LineHeight(this) + 8;
	if (width != nullptr)
		*width = w;
	if (height != nullptr)
		*height = h;
}
