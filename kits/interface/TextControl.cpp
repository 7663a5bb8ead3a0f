/*
 * Joins a label and a one-line editor into one control. The inner field takes the typing: edits go
 * to FieldChanged, which sends the modification message, and Enter goes to FieldEntered, which
 * sends the control's own. Focus and the enabled state pass down from the control to the field,
 * while the control draws the label and the frame around the field. LayoutField places the field
 * from fDivider and the bounds, and has to run after either changes.
 */
#include <TextControl.h>

#include <algorithm>
#include <cmath>

#include <Font.h>
#include <Message.h>
#include <TextView.h>
#include <Window.h>

#include "ControlLook.h"

// The editable part of a text control: one line, no wrap; Enter and Tab
// belong to the control.
class TextControlField : public BTextView {
public:
	TextControlField(BRect frame, BTextControl* control)
		: BTextView(frame, "_input_", BRect(0, 0, frame.Width(), frame.Height()),
			  B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW),
		  fControl(control)
	{
		SetWordWrap(false);
	}

	void KeyDown(const char* bytes, int32 numBytes) override
	{
		if (numBytes == 1 && bytes[0] == B_ENTER) {
			fControl->FieldEntered();
			return;
		}
		if (numBytes == 1 && bytes[0] == B_TAB && Window() != nullptr) {
			// Navigation starts from the control, which is what the window
			// knows as navigable, not from this inner view.
			int32 modifiers = 0;
			// Without a current message modifiers stays 0, and Tab moves on as if Shift were up.
			if (BMessage* message = Window()->CurrentMessage())
				message->FindInt32("modifiers", &modifiers);
			BWindow* window = Window();
			// Names the BView version on purpose: the control's own MakeFocus would hand the focus
			// straight back to this field.
			fControl->BView::MakeFocus(true);
			window->NavigateFocus((modifiers & B_SHIFT_KEY) == 0);
			return;
		}
		BTextView::KeyDown(bytes, numBytes);
	}

	void MakeFocus(bool focus) override
	{
		bool was = IsFocus();
		BTextView::MakeFocus(focus);
		// Selects only when focus is gained, so a repeated call keeps the user's selection.
		if (focus && !was)
			SelectAll();
		// The focus colour is drawn by the control, outside this view.
		fControl->Invalidate();
	}

protected:
	void TextChanged() override { fControl->FieldChanged(); }

private:
	BTextControl* fControl;
};

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
	BMessage* message, uint32 resizingMode, uint32 flags)
	: BControl(frame, name, label, message, resizingMode, flags | B_FRAME_EVENTS)
{
	const char* labelText = Label();
	// The label's width is rounded up and 6 pixels of gap added: 41.3 gives 48. Without a label
	// the field starts at the left edge.
	fDivider = labelText[0] == '\0' ? 0 : std::ceil(be_plain_font->StringWidth(labelText)) + 6;
	fField = new TextControlField(BRect(0, 0, 10, 10), this);
	fField->SetText(text);
	fField->Select(0, 0);
	AddChild(fField);
	LayoutField();
}

BTextControl::~BTextControl()
{
	delete fModificationMessage;
}

void BTextControl::SetText(const char* text)
{
	fField->SetText(text);
}

const char* BTextControl::Text() const
{
	return fField->Text();
}

BTextView* BTextControl::TextView() const
{
	return fField;
}

void BTextControl::SetDivider(float xCoordinate)
{
	fDivider = std::max(0.0f, xCoordinate);
	LayoutField();
	Invalidate();
}

float BTextControl::Divider() const
{
	return fDivider;
}

void BTextControl::SetModificationMessage(BMessage* message)
{
	// The control owns the message. Setting the same one again must stop here, or it would be
	// deleted and then kept.
	if (message == fModificationMessage)
		return;
	delete fModificationMessage;
	fModificationMessage = message;
}

BMessage* BTextControl::ModificationMessage() const
{
	return fModificationMessage;
}

void BTextControl::SetLabel(const char* label)
{
	BControl::SetLabel(label);
}

void BTextControl::SetEnabled(bool enabled)
{
	BControl::SetEnabled(enabled);
	fField->MakeEditable(enabled);
	fField->MakeSelectable(enabled);
	fField->SetViewColor(enabled ? lumo::kFieldColor : lumo::kPanelColor);
	rgb_color color = enabled ? lumo::kTextColor : lumo::kDisabledTextColor;
	fField->SetFontAndColor(nullptr, 0, &color);
	fField->Invalidate();
}

void BTextControl::MakeFocus(bool focus)
{
	// Only taking the focus is refused; a disabled control can still give it up.
	if (focus && !IsEnabled())
		return;
	fField->MakeFocus(focus);
}

void BTextControl::LayoutField()
{
	BRect bounds = Bounds();
	// With a divider of 48 and bounds of (0, 0, 199, 21) the field is (50, 1, 197, 20). A line
	// height of 14 then gives a top of 3, centring the line in 20 rows. A divider too far right
	// leaves a field one pixel wide, not an inverted one.
	BRect frame(fDivider + 2, bounds.top + 1, bounds.right - 2, bounds.bottom - 1);
	if (frame.right < frame.left)
		frame.right = frame.left;
	fField->MoveTo(frame.LeftTop());
	fField->ResizeTo(frame.Width(), frame.Height());
	float lineHeight = fField->LineHeight();
	float top = std::floor((frame.Height() + 1 - lineHeight) / 2);
	fField->SetTextRect(BRect(1, top, std::max(1.0f, frame.Width() - 1), top + lineHeight - 1));
}

void BTextControl::AttachedToWindow()
{
	BControl::AttachedToWindow();
	LayoutField();
}

void BTextControl::FrameResized(float, float)
{
	LayoutField();
	Invalidate();
}

void BTextControl::Draw(BRect)
{
	BRect bounds = Bounds();
	bool enabled = IsEnabled();
	const char* label = Label();
	if (label[0] != '\0') {
		float baseline = lumo::CenteredBaseline(this, bounds.top, bounds.bottom);
		lumo::DrawText(this, label, BPoint(bounds.left, baseline),
			enabled ? lumo::kTextColor : lumo::kDisabledTextColor);
	}
	BRect box(fDivider, bounds.top, bounds.right, bounds.bottom);
	// A field that keeps the focus in an inactive window is drawn as unfocused.
	bool focused = fField->IsFocus() && Window() != nullptr && Window()->IsActive();
	rgb_color edge = focused ? lumo::kFocusColor : (enabled ? lumo::kEdgeColor : lumo::kDisabledEdgeColor);
	lumo::StrokeFrame(this, box, edge);
	// Unfocused, the inner line takes the field's own colour and blends into it; focused, the
	// frame looks two pixels thick.
	lumo::StrokeFrame(this, box.InsetByCopy(1, 1), focused ? lumo::kFocusColor : fField->ViewColor());
}

void BTextControl::MouseDown(BPoint where)
{
	if (!IsEnabled())
		return;
	// Clicks on the label or frame also put the user into the field.
	fField->MakeFocus(true);
	(void)where;
}

void BTextControl::FieldChanged()
{
	if (fModificationMessage != nullptr)
		Invoke(fModificationMessage);
}

void BTextControl::FieldEntered()
{
	// Without a message of its own, the control lets Enter do nothing.
	if (Message() != nullptr)
		Invoke();
}
