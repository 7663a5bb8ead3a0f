#ifndef LUMO_TEXT_CONTROL_H
#define LUMO_TEXT_CONTROL_H

// A label at the left and a one-line editable field right of the divider.
// Enter in the field sends the control's message when it has one.

#include <Control.h>

class BTextView;

class BTextControl : public BControl {
public:
	BTextControl(BRect frame, const char* name, const char* label, const char* text,
		BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	virtual ~BTextControl();

	virtual void SetText(const char* text);
	const char* Text() const;
	BTextView* TextView() const;

	virtual void SetDivider(float xCoordinate);
	float Divider() const;

	// Sent on every edit; the control owns it. Null for none.
	virtual void SetModificationMessage(BMessage* message);
	BMessage* ModificationMessage() const;

	void SetLabel(const char* label) override;
	void SetEnabled(bool enabled) override;
	void MakeFocus(bool focus = true) override;
	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void AttachedToWindow() override;
	void FrameResized(float width, float height) override;

private:
	friend class TextControlField;
	void LayoutField();
	void FieldChanged();
	void FieldEntered();

	BTextView* fField = nullptr;
	BMessage* fModificationMessage = nullptr;
	float fDivider = 0;
};

#endif
