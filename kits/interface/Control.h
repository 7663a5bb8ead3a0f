#ifndef LUMO_CONTROL_H
#define LUMO_CONTROL_H

// The base of the clickable controls: a view with a label, an integer value,
// an enabled state and a message it sends when invoked. Without a target the
// message goes to the control's window.

#include <string>

#include <Invoker.h>
#include <View.h>

class BControl : public BView, public BInvoker {
public:
	// The control owns the message.
	BControl(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode, uint32 flags);
	virtual ~BControl();

	virtual void SetLabel(const char* label);
	const char* Label() const;

	virtual void SetValue(int32 value);
	int32 Value() const;

	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const;

	// Sends the message (or the given one) with "when", "source" and "be:value".
	status_t Invoke(BMessage* message = nullptr) override;

	// The size the control needs for its label with the current font.
	void GetPreferredSize(float* width, float* height) override;
	void ResizeToPreferred() override;

	void AttachedToWindow() override;
	void MakeFocus(bool focus = true) override;
	void KeyDown(const char* bytes, int32 numBytes) override;

protected:
	// Draws a dotted focus ring inside the bounds when the control has the focus.
	void DrawFocusMark(BRect frame);

private:
	std::string fLabel;
	int32 fValue = 0;
	bool fEnabled = true;
};

#endif
