/*
 * Holds the label, value and enabled state that controls share, and asks for a redraw when a
 * setter really changes one of them. Invoke() turns the control's message into a stamped copy and
 * sends it to the target, or to the window when there is no valid target. Attaching to a window
 * takes over the parent's colour and fills in a missing target.
 */
#include <Control.h>

#include <cmath>

#include <Font.h>
#include <Message.h>
#include <OS.h>
#include <Window.h>

#include "ControlLook.h"

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BView(frame, name, resizingMode, flags), BInvoker(message, nullptr, nullptr),
	  fLabel(label != nullptr ? label : "")
{
	SetViewColor(lumo::kPanelColor);
	SetLowColor(lumo::kPanelColor);
	SetHighColor(lumo::kTextColor);
}

BControl::~BControl() = default;

void BControl::SetLabel(const char* label)
{
	std::string text = label != nullptr ? label : "";
	if (text == fLabel)
		return;
	fLabel = text;
	Invalidate();
}

const char* BControl::Label() const
{
	return fLabel.c_str();
}

void BControl::SetValue(int32 value)
{
	if (value == fValue)
		return;
	fValue = value;
	Invalidate();
}

int32 BControl::Value() const
{
	return fValue;
}

void BControl::SetEnabled(bool enabled)
{
	if (enabled == fEnabled)
		return;
	fEnabled = enabled;
	// A disabled control can't hold the focus; MakeFocus() refuses only requests to gain it.
	if (!enabled && IsFocus())
		MakeFocus(false);
	Invalidate();
}

bool BControl::IsEnabled() const
{
	return fEnabled;
}

status_t BControl::Invoke(BMessage* message)
{
	BMessage* source = message != nullptr ? message : Message();
	if (source == nullptr)
		return B_BAD_VALUE;
	// The fields go into a copy, so the control's own message doesn't collect them again with each
	// call.
	BMessage copy(*source);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	copy.AddInt32("be:value", fValue);
	if (!Messenger().IsValid() && Window() != nullptr)
		return Window()->PostMessage(&copy);
	return BInvoker::Invoke(&copy);
}

void BControl::GetPreferredSize(float* width, float* height)
{
	float w = std::ceil(StringWidth(fLabel.c_str())) + 20;
	float h = lumo::LineHeight(this) + 6;
	if (width != nullptr)
		*width = w;
	if (height != nullptr)
		*height = h;
}

void BControl::ResizeToPreferred()
{
	float width, height;
	// Virtual, so a derived control's own measure is used.
	GetPreferredSize(&width, &height);
	ResizeTo(width, height);
}

void BControl::AttachedToWindow()
{
	// Controls sit on their parent's panel and take its colour.
	if (Parent() != nullptr) {
		rgb_color color = Parent()->ViewColor();
		// Alpha 0 marks a parent without a background colour; the control then keeps its own.
		if (color.alpha != 0) {
			SetViewColor(color);
			SetLowColor(color);
		}
	}
	if (!Messenger().IsValid())
		SetTarget(Window());
}

void BControl::MakeFocus(bool focus)
{
	if (focus && !fEnabled)
		return;
	bool was = IsFocus();
	BView::MakeFocus(focus);
	// Compares the real state before and after, so a request that changes nothing causes no
	// redraw.
	if (was != IsFocus())
		Invalidate();
}

void BControl::KeyDown(const char* bytes, int32 numBytes)
{
	BView::KeyDown(bytes, numBytes);
}

void BControl::DrawFocusMark(BRect frame)
{
	if (!IsFocus() || Window() == nullptr || !Window()->IsActive())
		return;
	lumo::StrokeFrame(this, frame, lumo::kFocusColor);
}
