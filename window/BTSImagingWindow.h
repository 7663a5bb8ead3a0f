#ifndef BTS_IMAGING_WINDOW_H
#define BTS_IMAGING_WINDOW_H

#include <Window.h>

class BFilePanel;
class BMenu;
class BMenuBar;
class BMenuItem;
class BScrollView;
class BStringView;
class BTSImagingView;

// The document window: menu bar, the image view in a scroll view, and a
// status line. Handles the menu commands, the two display modes (full
// screen and no interface) and fits the scroll bars to the picture.
class BTSImagingWindow : public BWindow {
public:
	BTSImagingWindow();
	virtual ~BTSImagingWindow();

	virtual void MessageReceived(BMessage* message);
	virtual bool QuitRequested();
	virtual void FrameResized(float width, float height);

	virtual void GetView(BTSImagingView* view);
	virtual void FixupScrollbars();
	virtual void StatusUpdate();
	virtual void EnableNav();
	virtual void FullScreen();
	virtual bool IsFullScreen();
	virtual bool HasNoInterface();
	virtual void ToggleInterface();

protected:
	// Beside the pulses, the window wakes for an animated picture's frames.
	bigtime_t NextWakeupTime() override;
	void WakeUp() override;

public:
	BScrollView* fScrollView;
	bool fFullScreen;
	bool fNoInterface;
	// Made once and shown again for every Save As.
	BFilePanel* fSavePanel;
	BMenu* fMenu;
	BMenuItem* fOpenItem;
	BMenuItem* fNextItem;
	BMenuItem* fBackItem;
	BMenuItem* fScaleItem;
	BMenuItem* fAspectItem;
	BMenuItem* fStartItem;
	BMenuItem* fFullScreenItem;
	BMenuItem* fNoInterfaceItem;
	BMenuItem* fRandomItem;
	BMenuBar* fMenuBar;
	BRect fSavedFrame;
	window_look fSavedLook;
	BTSImagingView* fImageView;
	BStringView* fStatusBar;

private:
	BMenuItem* AddMenuItem(BMenu* menu, const char* label, uint32 what, char shortcut);
	void SizeImageView();
	void ShowSavePanel();
};

#endif
