#ifndef BTS_IMAGING_VIEW_H
#define BTS_IMAGING_VIEW_H

#include <View.h>

#include "AnimationPlayer.h"

class BBitmap;
class BMessage;
class BScrollBar;
class BTSImagingWindow;
class ImageList;
struct entry_ref;

// The main window's image area: holds the current picture and the list of
// its directory, loads files through the translators, draws the picture at
// natural size, stretched or fitted, steps through the directory, runs the
// slide show and takes the keyboard.
//
// The window reads and sets some members directly (the scroll bars, the
// flags, the bitmap and the list); everything here runs in the window's
// thread or with the window locked.
class BTSImagingView : public BView {
public:
	explicit BTSImagingView(BRect frame);
	virtual ~BTSImagingView();

	virtual void MessageReceived(BMessage* message);
	virtual void AttachedToWindow();
	virtual void Draw(BRect updateRect);
	virtual void KeyDown(const char* bytes, int32 numBytes);
	virtual void Pulse();

	virtual void ToggleRand();
	virtual bool GetRand();
	virtual void SaveImage(BMessage* message);
	// Decodes the file into the view's 32-bit copy; false when it is not
	// an image the translators read. Leaves the list, the scroll bars and
	// the status line to the caller.
	virtual bool NewImage(entry_ref* ref);
	virtual void ScaleEnabled(bool enabled);
	virtual void AspectEnabled(bool enabled);
	virtual void RandomImage();
	virtual void NextImage();
	virtual void PrevImage();
	virtual void SetParent(BTSImagingWindow* parent);
	virtual void StartSlideshow();
	virtual void StopSlideshow();
	virtual bool HasImage();
	// Scrolls a natural-size picture 4 pixels: 0 up, 90 right, 180 down,
	// 270 left.
	virtual void ScrollIt(int32 degrees);
	// Tells the kits which entries come next in the direction of travel,
	// so that they are decoded by the time they are asked for.
	void HintAhead(bool backwards = false);
	// An animated picture's next frame: when it is due (B_INFINITE_TIMEOUT
	// for a still one), and showing it once that time has come. The window
	// wakes for it.
	bigtime_t NextFrameTime() const;
	void ShowDueFrame();

	// The 32-bit copy that is drawn, measured and saved; null until the
	// first load succeeds, while the next picture decodes after one with
	// alpha, and when memory to draw it again after a failed load could
	// not be had.
	BBitmap* fBitmap;
	// Draws the decoded picture into fBitmap; lives and dies with it.
	BView* fOffscreenView;
	// What the translators returned for the last attempt; null after a
	// failed one.
	BBitmap* fDecodedBitmap;
	// The decoded picture behind fBitmap when it has an alpha channel, which
	// the 32-bit copy cannot keep: saving writes it instead of the copy.
	// Null for an opaque picture. It is fDecodedBitmap itself until the
	// next load attempt, and is kept until another picture has loaded
	// (fBitmap is then drawn again from it if the attempt failed).
	BBitmap* fAlphaSource;
	ImageList* fList;
	// The entry the last step through the list moved to.
	entry_ref* fRef;
	BTSImagingWindow* fParent;
	BScrollBar* fHScrollBar;
	BScrollBar* fVScrollBar;
	bool fScaleEnabled;
	bool fAspectEnabled;
	bool fSlideshow;
	bool fRandom;
	AnimationPlayer fAnimation;

private:
	// Lets go of fBitmap and its offscreen view.
	void DropCopy();
	// copy (a fresh B_RGB32 bitmap of source's size) becomes fBitmap, with
	// source drawn into it over black.
	void DrawCopy(BBitmap* copy, const BBitmap* source);
	void StartAnimation(const char* path);
	void ShowFrame(const BBitmap* frame);
	void OpenDropped(BMessage* message);
	void StatusUpdate();
	void FixupScrollbars();
	// The next slide-show step comes one full delay from now.
	void RestartInterval();
};

#endif
