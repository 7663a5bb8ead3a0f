#ifndef LUMO_BUTTON_H
#define LUMO_BUTTON_H

// A push button: invoked by a click released over it, by space while it has
// the focus, or by Enter when it is its window's default button.

#include <Control.h>

class BButton : public BControl {
public:
	BButton(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	virtual ~BButton();

	// Makes this button the window's default button (or stops being it).
	virtual void MakeDefault(bool flag);
	bool IsDefault() const;

	status_t Invoke(BMessage* message = nullptr) override;

	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	void GetPreferredSize(float* width, float* height) override;

private:
	bool fPressed = false;
	bool fTracking = false;
	bool fWantsDefault = false;
};

#endif
