#ifndef SLIDE_SHOW_DLG_H
#define SLIDE_SHOW_DLG_H

#include <Messenger.h>
#include <Window.h>

class BButton;
class BCheckBox;
class BTextControl;
class BTSImagingWindow;
class BView;

// Commands of the dialog's controls, sent to the dialog itself.
enum {
	kSlideShowOK = 'BTok',
	kSlideShowRandom = 'CKrn',
};

// The floating "Delay" dialog: the delay in whole seconds becomes the main
// window's pulse rate when "OK" is pressed, and each click on "Random" flips
// the image view's random order. Not modal; several may be open at once,
// and each acts on the same main window, which it does not own.
class SlideShowDlg : public BWindow {
public:
	// Builds and shows the dialog. Called in the main window's thread with
	// that window locked.
	SlideShowDlg(BRect frame, const char* title, BTSImagingWindow* window);

	virtual void MessageReceived(BMessage* message);
	virtual bool QuitRequested();

private:
	void ApplyDelay();
	void ToggleRandom();

	BView* fView;
	BTextControl* fDelayControl;
	BCheckBox* fRandomBox;
	BButton* fOKButton;
	// Not owned; the dialog may outlive it.
	BTSImagingWindow* fWindow;
	// Locks fWindow only while it exists, without touching a window that
	// has gone.
	BMessenger fWindowMessenger;
};

#endif
