/*
 * Shows a small settings window and passes its input on to another window. Its controls send
 * messages that MessageReceived turns into ApplyDelay or ToggleRandom. Both lock the target
 * through the messenger, change it and unlock it, so they follow the raw pointer only while the
 * window exists. The constructor relies on its caller's lock instead.
 */
#include "SlideShowDlg.h"

#include <cstdint>
#include <cstdlib>

#include <Button.h>
#include <CheckBox.h>
#include <Message.h>
#include <TextControl.h>
#include <View.h>

#include "BTSImagingView.h"
#include "BTSImagingWindow.h"

SlideShowDlg::SlideShowDlg(BRect frame, const char* title, BTSImagingWindow* window)
	:
	BWindow(frame, title, B_TITLED_WINDOW_LOOK, B_FLOATING_APP_WINDOW_FEEL, B_NOT_RESIZABLE,
		B_CURRENT_WORKSPACE),
	fWindow(window),
	fWindowMessenger(window)
{
	fView = new BView(Bounds(), title, B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	fView->SetViewColor(215, 215, 215, 255);

	const uint32 mode = B_FOLLOW_LEFT | B_FOLLOW_TOP;
	const uint32 flags = B_WILL_DRAW | B_NAVIGABLE;
	// Starts at a fixed 5, not the window's current rate; nothing is applied until OK is pressed.
	fDelayControl
		= new BTextControl(BRect(10, 10, 100, 25), "Delay", "Delay", "5", nullptr, mode, flags);
	fOKButton = new BButton(BRect(10, 35, 100, 55), "OK", "OK", new BMessage(kSlideShowOK), mode,
		flags);
	fRandomBox = new BCheckBox(BRect(10, 60, 100, 90), "Random", "Random",
		new BMessage(kSlideShowRandom), mode, flags);

	// The caller holds the main window's lock already.
	fRandomBox->SetValue(fWindow != nullptr && fWindow->fImageView != nullptr
			&& fWindow->fImageView->GetRand()
		? 1 : 0);

	fView->AddChild(fDelayControl);
	fView->AddChild(fOKButton);
	fView->AddChild(fRandomBox);
	AddChild(fView);
	fView->MakeFocus(true);
	Show();
}

bool SlideShowDlg::QuitRequested()
{
	return true;
}

void SlideShowDlg::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kSlideShowOK:
			ApplyDelay();
			break;
		case kSlideShowRandom:
			ToggleRandom();
			break;
		default:
			BWindow::MessageReceived(message);
			break;
	}
}

void SlideShowDlg::ApplyDelay()
{
	// strtol takes leading blanks, a sign and the leading digits; anything
	// else reads as 0. No range is imposed: the window takes what it gets.
	// Beyond what microseconds can hold the product saturates rather than
	// overflow.
	const bigtime_t kLimit = INT64_MAX / 1000000;
	bigtime_t seconds = strtol(fDelayControl->Text(), nullptr, 10);
	// Compared before multiplying, as signed overflow is undefined: "5" gives 5000000, and
	// anything above 9223372036854 seconds gives INT64_MAX.
	bigtime_t rate = seconds > kLimit ? INT64_MAX
		: seconds < -kLimit           ? -INT64_MAX
									  : seconds * 1000000;
	// Once the window has gone the lock fails and the entry is dropped.
	if (fWindow == nullptr || !fWindowMessenger.LockTarget())
		return;
	fWindow->SetPulseRate(rate);
	fWindow->Unlock();
}

void SlideShowDlg::ToggleRandom()
{
	if (fWindow == nullptr || !fWindowMessenger.LockTarget())
		return;
	// Flips the view's flag without reading the box's value.
	if (fWindow->fImageView != nullptr)
		fWindow->fImageView->ToggleRand();
	fWindow->Unlock();
}
