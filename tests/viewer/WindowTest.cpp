/*
 * Drives the whole program through ViewerHarness and compares the main window's menus, bars,
 * status line, picture list and Save As panel with the expected state. A test typically sends a
 * command, key or resize, waits until the program is idle, then reads the window's members under
 * its lock. That lock has to be released before the next wait, because the window's thread needs
 * it to handle the message. Extents are pixels less one, so a picture 1000 pixels wide counts as
 * 999.
 */
#include <gtest/gtest.h>

#include <TextControl.h>

#include <Alert.h>
#include <Bitmap.h>
#include <Button.h>
#include <FilePanel.h>
#include <OS.h>
#include <TextView.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <ScrollBar.h>
#include <ScrollView.h>

#include <string>

#include "TempDir.h"
#include "ViewerHarness.h"

namespace {

const rgb_color kTeal = {20, 150, 150, 255};

// Holds the window's lock for a scope, so a failed ASSERT that returns early still releases it.
struct Locked {
	explicit Locked(BWindow* window) : fWindow(window) { fWindow->Lock(); }
	~Locked() { fWindow->Unlock(); }
	BWindow* fWindow;
};

// The menu bar as text: one line per item, "menu/label code shortcut
// enabled marked".
std::string DumpMenus(BMenuBar* bar)
{
	std::string dump;
	// Unpacks a four-character command from its highest byte down, so the constant 'MFop' reads
	// MFop in the dump.
	auto code = [](uint32 what) {
		std::string s;
		for (int shift = 24; shift >= 0; shift -= 8)
			s += static_cast<char>((what >> shift) & 0xff);
		return s;
	};
	auto line = [&](const std::string& menu, BMenuItem* item) {
		char shortcut = item->Shortcut();
		dump += menu + item->Label() + " " + code(item->Command()) + " " +
		        (shortcut != 0 ? std::string(1, shortcut) : "-") +
		        (item->IsEnabled() ? " on" : " off") + (item->IsMarked() ? " marked" : "") + "\n";
	};
	for (int32 i = 0; i < bar->CountItems(); i++) {
		BMenuItem* item = bar->ItemAt(i);
		// An item with a submenu contributes its children, one level deep, and no line of its own.
		// A plain item in the bar, such as Back, gets a line without a prefix.
		if (BMenu* menu = item->Submenu()) {
			for (int32 j = 0; j < menu->CountItems(); j++)
				line(std::string(item->Label()) + "/", menu->ItemAt(j));
		} else {
			line("", item);
		}
	}
	return dump;
}

} // namespace

TEST(WindowTest, BuiltAsTheUserFirstSeesIt)
{
	ViewerHarness h;
	Locked lock(h.fWindow);
	BTSImagingWindow* w = h.fWindow;
	EXPECT_STREQ(w->Title(), "Lumo View");
	EXPECT_EQ(w->Frame(), BRect(30, 30, 670, 510));
	EXPECT_EQ(w->Bounds(), BRect(0, 0, 640, 480));
	EXPECT_TRUE(w->Flags() & B_NOT_ZOOMABLE);
	EXPECT_EQ(w->PulseRate(), 5000000);
	// Back, Random and Next start off because no picture is open, Maintain aspect because scaling
	// is off.
	EXPECT_EQ(DumpMenus(w->fMenuBar), "File/Open\xE2\x80\xA6 MFop O on\n"
	                                  "File/Save As MFsa S on\n"
	                                  "File/Quit MFqu Q on\n"
	                                  "View/Full Screen MVfs F on\n"
	                                  "View/No Interface MVni I on\n"
	                                  "Back MNbk - off\n"
	                                  "Random MNrn - off\n"
	                                  "Next MNne - off\n"
	                                  "Slide Show/Start MSss T on\n"
	                                  "Slide Show/Settings MSst E on\n"
	                                  "Slide Show/Remove Image MSri - on\n"
	                                  "Options/Scale to Fit MOsc L on\n"
	                                  "Options/Maintain aspect MOas A off\n"
	                                  "Help/About MHab - on\n");
	// Open is handled by the application object, not by the window that holds the menu.
	EXPECT_EQ(w->fOpenItem->Target(), be_app);

	float m = w->fMenuBar->Bounds().bottom;
	EXPECT_EQ(w->fStatusBar->Frame(), BRect(0, 466, 640, 480));
	EXPECT_STREQ(w->fStatusBar->Text(), " ");
	// The frame lies 2 past the window's sides and 2 below the status bar's top at 466. Inside
	// that border the scroll bars leave the image view 640 - 14 = 626 across and a bottom edge at
	// 466 - 14 = 452.
	EXPECT_EQ(w->fScrollView->Frame(), BRect(-2, m - 1, 642, 468));
	EXPECT_EQ(w->fImageView->Bounds().Width(), 626);
	EXPECT_EQ(w->fImageView->Bounds().Height(), 452 - (m + 1));
	EXPECT_NE(w->fScrollView->ScrollBar(B_HORIZONTAL), nullptr);
	EXPECT_NE(w->fScrollView->ScrollBar(B_VERTICAL), nullptr);
	EXPECT_EQ(w->CurrentFocus(), w->fImageView);
}

TEST(WindowTest, ResizingKeepsBarsAtTheEdges)
{
	ViewerHarness h;
	h.fServer->ResizeWindow(h.fWindow, 900, 700);
	h.Idle();
	Locked lock(h.fWindow);
	BTSImagingWindow* w = h.fWindow;
	// The distances are those of the starting size: 700 - 14 = 686 for the status bar, and 2
	// beyond that and the right edge for the scroll view, 688 and 902.
	EXPECT_EQ(w->fStatusBar->Frame(), BRect(0, 686, 900, 700));
	EXPECT_EQ(w->fMenuBar->Frame().left, 0);
	EXPECT_EQ(w->fMenuBar->Frame().top, 0);
	EXPECT_EQ(w->fMenuBar->Frame().right, 900);
	EXPECT_EQ(w->fScrollView->Frame().right, 902);
	EXPECT_EQ(w->fScrollView->Frame().bottom, 688);
}

TEST(WindowTest, CommandsSwitchMenuStates)
{
	TempDir dir;
	WriteBMP(dir.PathOf("a.bmp"), 30, 20, kTeal);
	ViewerHarness h({dir.PathOf("a.bmp")});
	BTSImagingWindow* w = h.fWindow;
	// Puts each menu item beside the view's flag it stands for, so a mark and a flag that drift
	// apart show up. An unmarked scale item with its flag off gives " --", a marked one with the
	// flag on " scale+".
	auto state = [&] {
		Locked lock(w);
		return std::string(w->fStartItem->Label()) + (h.fView->fSlideshow ? "+" : "-") +
		       (w->fScaleItem->IsMarked() ? " scale" : " -") +
		       (h.fView->fScaleEnabled ? "+" : "-") +
		       (w->fAspectItem->IsEnabled() ? " aspect-on" : " aspect-off") +
		       (w->fAspectItem->IsMarked() ? " marked" : " -") +
		       (h.fView->fAspectEnabled ? "+" : "-");
	};
	// Each step starts from the state the one before left, so their order counts. Commands are
	// posted straight to the window, so MOas works while its menu item is disabled, and the aspect
	// choice survives scaling being switched off and on.
	struct Step {
		uint32 command;
		const char* after;
	} steps[] = {
	    {'MSss', "Stop+ -- aspect-off --"},       {'MSss', "Start- -- aspect-off --"},
	    {'MOsc', "Start- scale+ aspect-on --"},   {'MOas', "Start- scale+ aspect-on marked+"},
	    {'MOsc', "Start- -- aspect-off marked+"}, {'MOas', "Start- -- aspect-off --"},
	    {'MOas', "Start- -- aspect-off marked+"}, {'MOsc', "Start- scale+ aspect-on marked+"},
	    {'MOsc', "Start- -- aspect-off marked+"},
	};
	for (const Step& step : steps) {
		h.Command(step.command);
		EXPECT_EQ(state(), step.after);
	}
}

TEST(WindowTest, NavigationCommandsRefreshBarsAndStatus)
{
	TempDir dir;
	WriteBMP(dir.PathOf("a.bmp"), 1000, 800, kTeal);
	ViewerHarness h({dir.PathOf("a.bmp")});
	// With one picture in the list each of these steps lands on it again, so the expected text is
	// the same for all three.
	for (uint32 command : {'MNne', 'MNbk', 'MNrn'}) {
		{
			// Wrong values are planted first, so a command that refreshed nothing would fail. The
			// braces drop the lock before Command waits.
			Locked lock(h.fWindow);
			h.fWindow->fStatusBar->SetText("stale");
			h.fView->fHScrollBar->SetRange(0, 1);
		}
		h.Command(command);
		Locked lock(h.fWindow);
		EXPECT_STREQ(h.fWindow->fStatusBar->Text(), "Width: 999 Height: 799,  File Name: a.bmp ");
		float min, max;
		h.fView->fHScrollBar->GetRange(&min, &max);
		EXPECT_EQ(max, 999 - 626);
	}
}

TEST(WindowTest, RemoveImageIsQueuedToTheView)
{
	TempDir dir;
	WriteBMP(dir.PathOf("a.bmp"), 11, 5, kTeal);
	WriteBMP(dir.PathOf("b.bmp"), 12, 5, kTeal);
	// Opening a.bmp also lists b.bmp from the same folder, so one removal still leaves a picture
	// to show.
	ViewerHarness h({dir.PathOf("a.bmp")});
	h.Command('MSri');
	EXPECT_EQ(h.ListNames(), std::vector<std::string>{"b.bmp"});
	EXPECT_EQ(h.ShownWidth(), 12);
	EXPECT_TRUE(std::filesystem::exists(dir.PathOf("a.bmp")));
	// Status follows the step; the last image leaving shows "No File".
	EXPECT_EQ(h.StatusText(), "Width: 11 Height: 4,  File Name: b.bmp ");
	// Emptying the list steps nowhere, so the line stays until the next
	// update, which names no file but keeps the last picture's size.
	h.Command('MSri');
	EXPECT_TRUE(h.ListNames().empty());
	EXPECT_EQ(h.StatusText(), "Width: 11 Height: 4,  File Name: b.bmp ");
	h.Command('MNne');
	EXPECT_EQ(h.StatusText(), "Width: 11 Height: 4,  File Name: No File ");
}

TEST(WindowTest, StatusLineEdges)
{
	TempDir dir;
	WriteBMP(dir.PathOf("dot.bmp"), 1, 1, kTeal);
	std::string longName(250, 'n');
	longName += ".bmp";
	WriteBMP(dir.PathOf(longName), 2, 2, kTeal);
	ViewerHarness h({dir.PathOf("dot.bmp")});
	EXPECT_EQ(h.StatusText(), "Width: 0 Height: 0,  File Name: dot.bmp ");

	// Hidden with the interface: StatusUpdate leaves the text alone.
	h.Key("i");
	// The step itself still happens, and the long-named picture becomes current, so the Next below
	// returns to dot.bmp. Had Back been ignored while hidden, that Next would show the long name
	// instead.
	h.Command('MNbk');
	EXPECT_EQ(h.StatusText(), "Width: 0 Height: 0,  File Name: dot.bmp ");
	h.Key("i");
	h.Command('MNne');
	EXPECT_EQ(h.StatusText(), "Width: 0 Height: 0,  File Name: dot.bmp ");
	h.Command('MNbk');
	EXPECT_EQ(h.StatusText(), "Width: 1 Height: 1,  File Name: " + longName + " ");

	// A second EnableNav changes nothing.
	Locked lock(h.fWindow);
	h.fWindow->EnableNav();
	EXPECT_TRUE(h.fWindow->fBackItem->IsEnabled());
}

TEST(WindowTest, ScrollBarsFollowImageAndWindow)
{
	TempDir dir;
	WriteBMP(dir.PathOf("big.bmp"), 1000, 800, kTeal);
	WriteBMP(dir.PathOf("line.bmp"), 1, 300, kTeal);
	ViewerHarness h({dir.PathOf("big.bmp")});
	BTSImagingWindow* w = h.fWindow;
	auto bar = [&](orientation o) { return w->fScrollView->ScrollBar(o); };
	float min, max, small, large;
	{
		Locked lock(w);
		float hm = w->fMenuBar->Bounds().Height();
		// The status bar and the horizontal scroll bar take 14 each, the menu bar its measured
		// height.
		float visibleHeight = 480 - 14 - hm - 14;
		bar(B_HORIZONTAL)->GetRange(&min, &max);
		EXPECT_EQ(max, 999 - 626);
		EXPECT_FLOAT_EQ(bar(B_HORIZONTAL)->Proportion(), 626.0f / 999);
		bar(B_HORIZONTAL)->GetSteps(&small, &large);
		EXPECT_EQ(small, 80);
		EXPECT_EQ(large, 320);
		bar(B_VERTICAL)->GetRange(&min, &max);
		EXPECT_EQ(max, 799 - visibleHeight);
		bar(B_VERTICAL)->GetSteps(&small, &large);
		EXPECT_EQ(small, 60);
		EXPECT_EQ(large, 240);
	}

	// Scaled: locked at 0 .. 0, the proportion as it was.
	h.Command('MOsc');
	{
		Locked lock(w);
		bar(B_HORIZONTAL)->GetRange(&min, &max);
		EXPECT_EQ(max, 0);
		EXPECT_FLOAT_EQ(bar(B_HORIZONTAL)->Proportion(), 626.0f / 999);
	}
	h.Command('MOsc');

	// The steps follow the window's size.
	h.fServer->ResizeWindow(w, 800, 600);
	h.Idle();
	{
		Locked lock(w);
		bar(B_HORIZONTAL)->GetSteps(&small, &large);
		// An eighth of the new width, 800 / 8; the large step below is half the new height, 600 /
		// 2.
		EXPECT_EQ(small, 100);
		bar(B_VERTICAL)->GetSteps(&small, &large);
		EXPECT_EQ(large, 300);
	}

	// One pixel wide: a full thumb, nothing to scroll.
	h.Command('MNne');
	Locked lock(w);
	EXPECT_EQ(h.fView->fBitmap->Bounds().Width(), 0);
	bar(B_HORIZONTAL)->GetRange(&min, &max);
	EXPECT_EQ(max, 0);
	EXPECT_FLOAT_EQ(bar(B_HORIZONTAL)->Proportion(), 1);
}

TEST(WindowTest, QuitEndsTheApplication)
{
	const uint32 commands[] = {'MFqu', B_QUIT_REQUESTED};
	for (uint32 command : commands) {
		// Each command needs a fresh harness because it ends the application's loop. WaitForQuit
		// joins that thread, so a command that did not end it would hang here instead of failing
		// an expectation. The destructor then finds the thread joined and just deletes the
		// application.
		ViewerHarness h;
		h.Command(command);
		h.WaitForQuit();
	}
}

namespace {

// The alert once it is shown: the server lists a window from the start of
// its construction, before the alert has made its views.
BAlert* FindAlert(HeadlessServer* server)
{
	// Polls for about five seconds, 1000 times 5 ms, then gives up with null. The alert is
	// returned unlocked, so the caller must lock it before reading its views.
	for (int attempt = 0; attempt < 1000; attempt++) {
		for (BWindow* window : server->Windows()) {
			BAlert* alert = dynamic_cast<BAlert*>(window);
			if (alert == nullptr || !alert->Lock())
				continue;
			bool shown = !alert->IsHidden();
			alert->Unlock();
			if (shown)
				return alert;
		}
		snooze(5000);
	}
	return nullptr;
}

} // namespace

// Save As without a picture says so in an alert and leaves the panel
// hidden; with one it shows the same panel every time.
TEST(WindowTest, SaveAs)
{
	{
		ViewerHarness h;
		BMessage saveAs('MFsa');
		// Posted without Command, which would wait for idle before the alert is looked for;
		// FindAlert does the waiting instead.
		h.fWindow->PostMessage(&saveAs);
		BAlert* alert = FindAlert(h.fServer);
		ASSERT_NE(alert, nullptr);
		alert->Lock();
		EXPECT_STREQ(alert->TextView()->Text(), "No image to save.");
		EXPECT_STREQ(alert->Title(), "");
		EXPECT_EQ(alert->CountButtons(), 1);
		EXPECT_STREQ(alert->ButtonAt(0)->Label(), "OK");
		EXPECT_EQ(alert->Type(), B_INFO_ALERT);
		alert->Unlock();
		ASSERT_NE(h.fWindow->fSavePanel, nullptr);
		EXPECT_FALSE(h.fWindow->fSavePanel->IsShowing());
		h.fServer->TypeKey(alert, "\n");
		h.Idle();
		// The answered alert leaves the screen once its own thread has
		// ended, which may be after every looper went idle; it is looked
		// for by address, as it may be halfway destroyed.
		auto listed = [&] {
			for (BWindow* window : h.fServer->Windows()) {
				if (window == alert)
					return true;
			}
			return false;
		};
		for (int i = 0; i < 1000 && listed(); i++)
			snooze(5000);
		EXPECT_FALSE(listed());
	}

	TempDir dir;
	WriteBMP(dir.PathOf("a.bmp"), 8, 8, kTeal);
	ViewerHarness h({dir.PathOf("a.bmp")});
	// Kept to tell a reused panel from a new one. Nothing closes the panel between the two rounds,
	// so the second command meets it already showing.
	BWindow* panelWindow = h.fWindow->fSavePanel->Window();
	for (int i = 0; i < 2; i++) {
		h.Command('MFsa');
		EXPECT_TRUE(h.fWindow->fSavePanel->IsShowing());
		EXPECT_EQ(h.fWindow->fSavePanel->Window(), panelWindow);
		// The name field offers the shown picture's name in the marked
		// format (JPEG, the first).
		panelWindow->Lock();
		auto* name = dynamic_cast<BTextControl*>(panelWindow->FindView("text view"));
		// A missing field compares as "" and fails the expectation instead of crashing.
		EXPECT_STREQ(name != nullptr ? name->Text() : "", "a.jpg");
		panelWindow->Unlock();
	}
}
