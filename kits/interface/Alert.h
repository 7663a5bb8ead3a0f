#ifndef LUMO_ALERT_H
#define LUMO_ALERT_H

// A small modal window with an icon, a text and up to three buttons. Go()
// shows it and waits, in the calling thread only, for a button; the alert
// runs its own looper, so it can be answered while its caller waits. Enter
// presses the last (rightmost) button.

#include <memory>

#include <Window.h>

class BButton;
class BInvoker;
class BTextView;

enum alert_type {
	B_EMPTY_ALERT = 0,
	B_INFO_ALERT,
	B_IDEA_ALERT,
	B_WARNING_ALERT,
	B_STOP_ALERT,
};

enum button_width {
	B_WIDTH_AS_USUAL,
	B_WIDTH_FIXED,
	B_WIDTH_FROM_WIDEST,
	B_WIDTH_FROM_LABEL,
};

class BAlert : public BWindow {
public:
	BAlert(const char* title, const char* text, const char* button0,
		const char* button1 = nullptr, const char* button2 = nullptr,
		button_width width = B_WIDTH_AS_USUAL, alert_type type = B_INFO_ALERT);
	virtual ~BAlert();

	// Shows the alert, waits for a button and returns its index (0 for the
	// first); the alert then quits and deletes itself. Called from a
	// window's thread, that window keeps drawing while it waits. -1 when the
	// alert could not be shown.
	int32 Go();
	// Shows the alert and returns at once; the invoker's message (or a bare
	// one) is sent with "which" = the pressed index when a button is pressed.
	// The alert takes the invoker (null is fine).
	status_t Go(BInvoker* invoker);

	BButton* ButtonAt(int32 index) const;
	int32 CountButtons() const;
	BTextView* TextView() const;
	alert_type Type() const;

	// A key that presses the button at index, besides the mouse.
	void SetShortcut(int32 index, char key);
	char Shortcut(int32 index) const;

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;

private:
	void Layout(const char* text, button_width width);
	void Pressed(int32 index);

	struct State;
	std::shared_ptr<State> fState;
	BButton* fButtons[3] = {};
	int32 fButtonCount = 0;
	char fShortcuts[3] = {};
	BTextView* fTextView = nullptr;
	BView* fBackground = nullptr;
	alert_type fType;
};

#endif
