/*
 * Builds the main window, with a menu bar, a status line and the image view inside a scroll view,
 * and turns menu commands into calls on that view. Menu items post their codes to the window, and
 * the view's KeyDown posts some of the same codes, so key and menu share a case in
 * MessageReceived. After a step to another picture, the scroll ranges and status text are worked
 * out again from the view's bitmap and list. Full screen and hidden interface are flags kept here;
 * scaling, aspect and slide show are flags in the view, mirrored by menu marks and a label.
 */
#include "BTSImagingWindow.h"

#include <Alert.h>
#include <AppDefs.h>
#include <Application.h>
#include <Bitmap.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <Messenger.h>
#include <Screen.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <StringView.h>

#include <FilePanel.h>

#include <cstdio>
#include <cstring>

#include "About.h"
#include "BTSImagingView.h"
#include "ImageList.h"
#include "ScrollFit.h"
#include "SlideShowDlg.h"
#include "StatusLine.h"
#include "TranslatorSavePanel.h"

namespace {

const uint32 kMsgOpen = 'MFop';
const uint32 kMsgSaveAs = 'MFsa';
const uint32 kMsgQuit = 'MFqu';
const uint32 kMsgFullScreen = 'MVfs';
const uint32 kMsgNoInterface = 'MVni';
const uint32 kMsgBack = 'MNbk';
const uint32 kMsgRandom = 'MNrn';
const uint32 kMsgNext = 'MNne';
// The view defines this code and the next four for itself as well: it posts four of them from
// KeyDown and handles kMsgRemoveImage, so a value changed here must change there too.
const uint32 kMsgSlideShow = 'MSss';
const uint32 kMsgSettings = 'MSst';
const uint32 kMsgRemoveImage = 'MSri';
const uint32 kMsgScaleToFit = 'MOsc';
const uint32 kMsgMaintainAspect = 'MOas';
const uint32 kMsgAbout = 'MHab';
const uint32 kMsgSaveRequest = 'sfpl';

const float kBar = ScrollFit::kBarThickness;

} // namespace

BTSImagingWindow::BTSImagingWindow()
    : BWindow(BRect(30, 30, 670, 510), "Lumo View", B_DOCUMENT_WINDOW,
              B_NOT_ZOOMABLE | static_cast<uint32>(B_PULSE_NEEDED), B_CURRENT_WORKSPACE),
      fScrollView(nullptr), fFullScreen(false), fNoInterface(false), fSavePanel(nullptr),
      fMenu(nullptr), fOpenItem(nullptr), fNextItem(nullptr), fBackItem(nullptr),
      fScaleItem(nullptr), fAspectItem(nullptr), fStartItem(nullptr), fFullScreenItem(nullptr),
      fNoInterfaceItem(nullptr), fRandomItem(nullptr), fMenuBar(nullptr), fSavedFrame(0, 0, -1, -1),
      fSavedLook(B_DOCUMENT_WINDOW_LOOK), fImageView(nullptr), fStatusBar(nullptr)
{
	BMessenger target(this);
	BMessage saveRequest(kMsgSaveRequest);
	fSavePanel = new TranslatorSavePanel("TranslatorSavePanel", &target, nullptr, 0, false,
		&saveRequest, nullptr, false, true);

	// In microseconds, so five seconds: the view's Pulse takes one slide-show step at this rate.
	SetPulseRate(5000000);

	BRect b = Bounds();

	fStatusBar = new BStringView(BRect(b.left, b.bottom - 14, b.right, b.bottom), "Status Bar", " ",
	                             B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW);
	fStatusBar->SetHighColor(0, 0, 0);
	fStatusBar->SetViewColor(230, 230, 230);

	fMenuBar =
	    new BMenuBar(b, "menu_bar", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_ITEMS_IN_ROW, true);

	fMenu = new BMenu("File", B_ITEMS_IN_COLUMN);
	fOpenItem = AddMenuItem(fMenu, "Open\xE2\x80\xA6", kMsgOpen, 'O');
	AddMenuItem(fMenu, "Save As", kMsgSaveAs, 'S');
	AddMenuItem(fMenu, "Quit", kMsgQuit, 'Q');
	// Without a target of its own the item would post to the window, whose MessageReceived has no
	// case for kMsgOpen.
	fOpenItem->SetTarget(be_app);
	fMenuBar->AddItem(fMenu);

	fMenu = new BMenu("View", B_ITEMS_IN_COLUMN);
	fFullScreenItem = AddMenuItem(fMenu, "Full Screen", kMsgFullScreen, 'F');
	fNoInterfaceItem = AddMenuItem(fMenu, "No Interface", kMsgNoInterface, 'I');
	fMenuBar->AddItem(fMenu);

	fBackItem = AddMenuItem(fMenuBar, "Back", kMsgBack, 0);
	fBackItem->SetEnabled(false);
	fRandomItem = AddMenuItem(fMenuBar, "Random", kMsgRandom, 0);
	fRandomItem->SetEnabled(false);
	fNextItem = AddMenuItem(fMenuBar, "Next", kMsgNext, 0);
	fNextItem->SetEnabled(false);

	fMenu = new BMenu("Slide Show", B_ITEMS_IN_COLUMN);
	fStartItem = AddMenuItem(fMenu, "Start", kMsgSlideShow, 'T');
	AddMenuItem(fMenu, "Settings", kMsgSettings, 'E');
	AddMenuItem(fMenu, "Remove Image", kMsgRemoveImage, '-');
	fMenuBar->AddItem(fMenu);

	fMenu = new BMenu("Options", B_ITEMS_IN_COLUMN);
	fScaleItem = AddMenuItem(fMenu, "Scale to Fit", kMsgScaleToFit, 'L');
	fAspectItem = AddMenuItem(fMenu, "Maintain aspect", kMsgMaintainAspect, 'A');
	// Draw looks at the aspect flag only while scaling, so the item is enabled only along with
	// Scale to Fit.
	fAspectItem->SetEnabled(false);
	fMenuBar->AddItem(fMenu);

	fMenu = new BMenu("Help", B_ITEMS_IN_COLUMN);
	AddMenuItem(fMenu, "About", kMsgAbout, 0);
	fMenuBar->AddItem(fMenu);

	AddChild(fMenuBar);

	// The bar was created with the whole window's bounds and shrinks to its items once attached,
	// so its height is read only after AddChild.
	BRect m = fMenuBar->Bounds();
	BRect s = fStatusBar->Bounds();
	BRect imageFrame(b.left, m.bottom + 1, b.right - kBar, b.bottom - ((s.bottom - s.top) + kBar));
	fImageView = new BTSImagingView(imageFrame);

	AddChild(fStatusBar);

	fScrollView = new BScrollView("ImageScroll", fImageView, B_FOLLOW_ALL_SIDES, B_WILL_DRAW, true,
	                              true, B_FANCY_BORDER);
	AddChild(fScrollView);

	fImageView->SetParent(this);
	fImageView->fHScrollBar = fScrollView->ScrollBar(B_HORIZONTAL);
	fImageView->fVScrollBar = fScrollView->ScrollBar(B_VERTICAL);

	Lock();
	fImageView->SetViewColor(0, 0, 0);
	fImageView->MakeFocus(true);
	FixupScrollbars();
	Unlock();

	// Showing the window starts its message loop, so the views and pointers the handlers use must
	// be set by now.
	Show();
}

BTSImagingWindow::~BTSImagingWindow()
{
	delete fSavePanel;
}

// The item takes over the message and the menu takes over the item, so the returned pointer is
// borrowed. A shortcut of 0 means none.
BMenuItem* BTSImagingWindow::AddMenuItem(BMenu* menu, const char* label, uint32 what, char shortcut)
{
	BMenuItem* item = new BMenuItem(label, new BMessage(what), shortcut, 0);
	menu->AddItem(item);
	return item;
}

void BTSImagingWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kMsgBack:
			fImageView->PrevImage();
			// The view's step methods leave the scroll bars alone, so the ranges must be set again
			// for the new picture's size.
			FixupScrollbars();
			StatusUpdate();
			break;
		case kMsgRandom:
			fImageView->RandomImage();
			FixupScrollbars();
			StatusUpdate();
			break;
		case kMsgNext:
			fImageView->NextImage();
			FixupScrollbars();
			StatusUpdate();
			break;
		// The third letter tells the labels apart, 'a' in "Start" and 'o' in "Stop", so rewording
		// either label can break the toggle.
		case kMsgSlideShow:
			// The label is the window's only record of the slide show.
			if (strlen(fStartItem->Label()) > 2 && fStartItem->Label()[2] == 'a') {
				fStartItem->SetLabel("Stop");
				fImageView->StartSlideshow();
			} else {
				fStartItem->SetLabel("Start");
				fImageView->StopSlideshow();
			}
			break;
		case kMsgSettings:
			new SlideShowDlg(BRect(30, 30, 150, 120), "Delay", this);
			break;
		case kMsgRemoveImage: {
			// Queued, so the view acts once this command is done.
			BMessage remove(kMsgRemoveImage);
			PostMessage(&remove, fImageView);
			break;
		}
		case kMsgScaleToFit:
			if (fScaleItem->IsMarked()) {
				fScaleItem->SetMarked(false);
				// The item is disabled but keeps its mark, so the earlier aspect choice holds when
				// scaling comes back.
				fAspectItem->SetEnabled(false);
				fImageView->ScaleEnabled(false);
			} else {
				fScaleItem->SetMarked(true);
				fAspectItem->SetEnabled(true);
				fImageView->ScaleEnabled(true);
			}
			fImageView->Invalidate();
			// Must follow ScaleEnabled, because it reads the flag just set.
			FixupScrollbars();
			break;
		// The view's 'a' key gets here even while the item is disabled; the choice then shows only
		// once scaling is on.
		case kMsgMaintainAspect:
			if (fAspectItem->IsMarked()) {
				fAspectItem->SetMarked(false);
				fImageView->AspectEnabled(false);
			} else {
				fAspectItem->SetMarked(true);
				fImageView->AspectEnabled(true);
			}
			fImageView->Invalidate();
			break;
		case kMsgSaveAs:
			ShowSavePanel();
			break;
		case kMsgSaveRequest:
			fImageView->SaveImage(message);
			break;
		case kMsgFullScreen:
			FullScreen();
			break;
		case kMsgNoInterface:
			ToggleInterface();
			break;
		case kMsgQuit:
			QuitRequested();
			break;
		case kMsgAbout:
			new About();
			break;
		default:
			BWindow::MessageReceived(message);
			break;
	}
}

void BTSImagingWindow::ShowSavePanel()
{
	if (!fImageView->HasImage()) {
		BAlert* alert = new BAlert("", "No image to save.", "OK", nullptr, nullptr,
		                           B_WIDTH_AS_USUAL, B_INFO_ALERT);
		alert->Go();
		return;
	}
	if (fSavePanel != nullptr) {
		if (fSavePanel->Window() != nullptr)
			fSavePanel->Window()->SetWorkspaces(B_CURRENT_WORKSPACE);
		// Removing list entries does not clear the bitmap, so a picture can be on screen with no
		// current entry; the panel then gets a null name.
		const entry_ref* shown = fImageView->fList->CurrentRef();
		if (auto* panel = dynamic_cast<TranslatorSavePanel*>(fSavePanel))
			panel->SetPictureName(shown != nullptr ? shown->name : nullptr);
		fSavePanel->Show();
	}
}

// Closing the window ends the whole application. The Quit command and the view's quit keys call
// this directly and ignore the result, so there only the posted message counts.
bool BTSImagingWindow::QuitRequested()
{
	be_app->PostMessage(B_QUIT_REQUESTED);
	return true;
}

void BTSImagingWindow::GetView(BTSImagingView*)
{
}

void BTSImagingWindow::FixupScrollbars()
{
	if (fScrollView == nullptr)
		return;
	BScrollBar* horizontal = fScrollView->ScrollBar(B_HORIZONTAL);
	BScrollBar* vertical = fScrollView->ScrollBar(B_VERTICAL);
	// A scaled picture fits the view whatever its size, so there is nothing to scroll; the empty
	// range also brings the bars' values, which Draw subtracts at natural size, back to 0.
	if (fImageView->fScaleEnabled) {
		if (horizontal != nullptr)
			horizontal->SetRange(0, 0);
		if (vertical != nullptr)
			vertical->SetRange(0, 0);
		return;
	}

	float imageWidth = 1;
	float imageHeight = 1;
	if (fImageView->fBitmap != nullptr) {
		BRect image = fImageView->fBitmap->Bounds();
		// Bounds are inclusive, so these are one less than the pixel counts: 639 and 479 for a 640
		// by 480 picture. The window, menu and status sizes below are measured the same way.
		imageWidth = image.right - image.left;
		imageHeight = image.bottom - image.top;
	} else {
		fprintf(stderr, "Image is null\n");
	}

	BRect window = Bounds();
	BRect menu = fMenuBar->Bounds();
	BRect status = fStatusBar->Bounds();
	ScrollFit fit(window.right - window.left, window.bottom - window.top, menu.bottom - menu.top,
	              status.bottom - status.top, imageWidth, imageHeight);
	if (horizontal != nullptr) {
		horizontal->SetProportion(fit.horizontal.proportion);
		horizontal->SetRange(0, fit.horizontal.rangeMax);
		horizontal->SetSteps(fit.horizontal.smallStep, fit.horizontal.largeStep);
	}
	if (vertical != nullptr) {
		vertical->SetProportion(fit.vertical.proportion);
		vertical->SetRange(0, fit.vertical.rangeMax);
		vertical->SetSteps(fit.vertical.smallStep, fit.vertical.largeStep);
	}
}

void BTSImagingWindow::StatusUpdate()
{
	if (fStatusBar->IsHidden())
		return;
	if (fImageView == nullptr)
		return;
	const entry_ref* current = fImageView->fList->CurrentRef();
	BRect bounds =
	    fImageView->fBitmap != nullptr ? fImageView->fBitmap->Bounds() : BRect(0, 0, 0, 0);
	char line[StatusLine::kBufferSize];
	StatusLine::Format(line, sizeof(line), bounds, current != nullptr ? current->name : nullptr);
	// Looper locks nest, so a caller that already holds the window, as the view's OpenDropped
	// does, can come through here.
	Lock();
	fStatusBar->SetText(line);
	Unlock();
}

void BTSImagingWindow::EnableNav()
{
	fNextItem->SetEnabled(true);
	fRandomItem->SetEnabled(true);
	fBackItem->SetEnabled(true);
}

void BTSImagingWindow::FullScreen()
{
	if (!fFullScreen) {
		fFullScreen = true;
		BRect screen = BScreen(this).Frame();
		// Frame and look are saved before either changes, since leaving full screen restores these
		// values.
		fSavedFrame = Frame();
		fSavedLook = Look();
		SetLook(B_NO_BORDER_WINDOW_LOOK);
		MoveTo(-2, -2);
		ResizeTo(screen.right - screen.left, screen.bottom - screen.top);
		MoveTo(0, 0);
		SizeImageView();
		fFullScreenItem->SetLabel("Windowed");
	} else {
		fFullScreen = false;
		SetLook(fSavedLook);
		ResizeTo(fSavedFrame.right - fSavedFrame.left, fSavedFrame.bottom - fSavedFrame.top);
		MoveTo(fSavedFrame.left, fSavedFrame.top);
		SizeImageView();
		fFullScreenItem->SetLabel("Full Screen");
	}
	fImageView->Draw(fImageView->Bounds());
}

void BTSImagingWindow::SizeImageView()
{
	BRect r = Bounds();
	if (!fNoInterface) {
		BRect status = fStatusBar->Bounds();
		r.top = fMenuBar->Bounds().bottom + 1;
		r.right -= kBar;
		r.bottom -= kBar + (status.bottom - status.top);
	}
	fImageView->ResizeTo(r.right - r.left, r.bottom - r.top);
}

bool BTSImagingWindow::IsFullScreen()
{
	return fFullScreen;
}

bool BTSImagingWindow::HasNoInterface()
{
	return fNoInterface;
}

void BTSImagingWindow::ToggleInterface()
{
	BScrollBar* horizontal = fScrollView->ScrollBar(B_HORIZONTAL);
	BScrollBar* vertical = fScrollView->ScrollBar(B_VERTICAL);
	if (!fNoInterface) {
		fNoInterfaceItem->SetMarked(true);
		fNoInterface = true;
		// Hide calls are counted, so each needs one matching Show; testing fNoInterface first
		// keeps them paired.
		fStatusBar->Hide();
		// The detached bar is not deleted: fMenuBar still owns it for the AddChild below, and
		// FixupScrollbars goes on reading its bounds.
		RemoveChild(fMenuBar);
		if (horizontal != nullptr)
			horizontal->Hide();
		if (vertical != nullptr)
			vertical->Hide();
		BRect b = Bounds();
		fImageView->ResizeTo(b.right - b.left, b.bottom - b.top - 32);
		// For bounds of 640 by 480 this covers -2 to 642 across and -2 to 480 down, which puts the
		// border's left, top and right edges outside the window.
		fScrollView->ResizeTo(b.right - b.left + 4, b.bottom - b.top + 2);
		fScrollView->MoveTo(b.left - 2, b.top - 2);
		// With the menu bar gone, the view's 'i' and Escape keys are the way back, and they need
		// the focus.
		fImageView->MakeFocus(true);
		return;
	}

	// a becomes the scroll view's area and v the image view's size; both start below the menu bar.
	BRect a = Bounds();
	BRect v = Bounds();
	fNoInterfaceItem->SetMarked(false);
	fNoInterface = false;
	fStatusBar->Show();
	AddChild(fMenuBar);
	// The window may have changed size while the bar was away.
	fMenuBar->ResizeTo(a.right - a.left + 1, fMenuBar->Bounds().bottom - fMenuBar->Bounds().top);
	float m = fMenuBar->Bounds().bottom + 1;
	BRect status = fStatusBar->Bounds();
	a.top = m;
	v.top = m;
	v.right -= kBar;
	v.bottom += 4;
	a.bottom -= status.bottom - status.top;
	fImageView->ResizeTo(v.right - v.left, v.bottom - v.top);
	fImageView->MoveTo(2, 2);
	if (horizontal != nullptr)
		horizontal->Show();
	if (vertical != nullptr)
		vertical->Show();
	// The extra 4 and the shift by 2 let the border lie 2 outside a on each side.
	fScrollView->ResizeTo(a.right - a.left + 4, a.bottom - a.top + 4);
	fScrollView->MoveTo(a.left - 2, a.top - 2);
	FixupScrollbars();
}

void BTSImagingWindow::FrameResized(float, float)
{
	// Comes before drawing, because a smaller range can pull back the bar values that Draw
	// subtracts.
	FixupScrollbars();
	fImageView->Draw(fImageView->Bounds());
	// Draw may only have queued the bitmap, so this waits until it has been drawn.
	fImageView->Sync();
}
