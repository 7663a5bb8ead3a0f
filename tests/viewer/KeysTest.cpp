/*
 * Sends keystrokes to a running viewer and checks what they change on screen and in the image
 * list. Most tests build a folder of bitmaps, start a harness on it, press keys and compare one
 * text line that sums up the list, picture, scroll position and window modes. Comparing the whole
 * line also catches a key that changes something it should leave alone. Scroll bar ranges are not
 * part of that line and are read separately, and the quitting keys are checked by waiting for the
 * program to end.
 */
#include <gtest/gtest.h>

#include <MenuItem.h>
#include <ScrollBar.h>
#include <ScrollView.h>

#include <filesystem>

#include "TempDir.h"
#include "ViewerHarness.h"

namespace {

const rgb_color kPlum = {120, 40, 110, 255};

// What the keys can change, as one line.
std::string State(ViewerHarness& h)
{
	BTSImagingWindow* w = h.fWindow;
	// Held until the line is complete, because the entry, bitmap and menu items read here belong
	// to the running window.
	w->Lock();
	const entry_ref* current = h.fView->fList->CurrentRef();
	BPoint scroll = h.fView->Bounds().LeftTop();
	int32 count = h.fView->fList->CountImages();
	char line[300];
	// The mode words appear only when switched on, in this fixed order and not in the order the
	// keys were pressed. The width is the inclusive extent plus 1, or 0 without a bitmap.
	snprintf(line, sizeof(line), "%s of %d, width %d, scroll %g,%g, %s%s%s%s%s%s",
	         current != nullptr ? current->name : "-", static_cast<int>(count),
	         h.fView->fBitmap != nullptr ? h.fView->fBitmap->Bounds().IntegerWidth() + 1 : 0,
	         scroll.x, scroll.y, w->fStartItem->Label(), w->fScaleItem->IsMarked() ? " scale" : "",
	         w->fAspectItem->IsMarked() ? " aspect" : "", w->IsFullScreen() ? " full" : "",
	         w->HasNoInterface() ? " bare" : "", h.fView->fSlideshow ? " running" : "");
	w->Unlock();
	return line;
}

} // namespace

// Each key of the table from the same start: a.bmp (large) shown in a
// folder of a.bmp, b.bmp, c.bmp.
TEST(KeysTest, EveryKey)
{
	struct Case {
		const char* what;
		// A string, not a single char, since one key press can deliver a character of several
		// UTF-8 bytes.
		const char* key;
		uint32 modifiers;
		const char* after;
	} cases[] = {
	    {"space", " ", 0, "b.bmp of 3, width 12, scroll 0,0, Start"},
	    {"backspace", "\x08", 0, "c.bmp of 3, width 13, scroll 0,0, Start"},
	    {"minus", "-", 0, "b.bmp of 2, width 12, scroll 0,0, Start"},
	    {"a", "a", 0, "a.bmp of 3, width 1000, scroll 0,0, Start aspect"},
	    {"l", "l", 0, "a.bmp of 3, width 1000, scroll 0,0, Start scale"},
	    {"t", "t", 0, "a.bmp of 3, width 1000, scroll 0,0, Stop running"},
	    {"e: the dialog it opens is in UserCommandsTest", "e", 0,
	     "a.bmp of 3, width 1000, scroll 0,0, Start"},
	    {"f", "f", 0, "a.bmp of 3, width 1000, scroll 0,0, Start full"},
	    {"i", "i", 0, "a.bmp of 3, width 1000, scroll 0,0, Start bare"},
	    {"escape, windowed", "\x1b", 0, "a.bmp of 3, width 1000, scroll 0,0, Start"},
	    {"right", "\x1d", 0, "a.bmp of 3, width 1000, scroll 4,0, Start"},
	    {"down", "\x1f", 0, "a.bmp of 3, width 1000, scroll 0,4, Start"},
	    {"shift+a is not a", "A", B_SHIFT_KEY, "a.bmp of 3, width 1000, scroll 0,0, Start"},
	    {"upper-case L", "L", B_SHIFT_KEY, "a.bmp of 3, width 1000, scroll 0,0, Start"},
	    {"upper-case Q does not quit", "Q", B_SHIFT_KEY, "a.bmp of 3, width 1000, scroll 0,0, Start"},
	    {"enter", "\n", 0, "a.bmp of 3, width 1000, scroll 0,0, Start"},
	    {"byte 0xff", "\xff", 0, "a.bmp of 3, width 1000, scroll 0,0, Start"},
	    {"two-byte character", "\xc3\xa9", 0, "a.bmp of 3, width 1000, scroll 0,0, Start"},
	    {"three-byte character", "\xe2\x82\xac", 0, "a.bmp of 3, width 1000, scroll 0,0, Start"},
	    {"unknown byte", "z", 0, "a.bmp of 3, width 1000, scroll 0,0, Start"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Folder and viewer are new for each case, so a toggle or a removed entry cannot carry
		// over into the next one.
		TempDir dir;
		WriteBMP(dir.PathOf("a.bmp"), 1000, 900, kPlum);
		WriteBMP(dir.PathOf("b.bmp"), 12, 5, kPlum);
		WriteBMP(dir.PathOf("c.bmp"), 13, 5, kPlum);
		ViewerHarness h({dir.PathOf("a.bmp")});
		h.Key(c.key, c.modifiers);
		EXPECT_EQ(State(h), c.after);
		// Matters most for minus, which drops a.bmp from the list (3 entries become 2) but must
		// leave the file on disk.
		EXPECT_TRUE(std::filesystem::exists(dir.PathOf("a.bmp")));
	}
}

// The arrows move a natural-size picture 4 pixels a press; a scaled one,
// or none at all, does not move.
TEST(KeysTest, ArrowsScrollOnlyANaturalPicture)
{
	TempDir dir;
	WriteBMP(dir.PathOf("a.bmp"), 1000, 900, kPlum);
	{
		ViewerHarness h({dir.PathOf("a.bmp")});
		// Right, right, down, left, down, up: x goes 4, 8, 4 and y goes 4, 8, 4, which ends at
		// 4,4.
		h.Key("\x1d");
		h.Key("\x1d");
		h.Key("\x1f");
		h.Key("\x1c");
		h.Key("\x1f");
		h.Key("\x1e");
		EXPECT_EQ(State(h), "a.bmp of 1, width 1000, scroll 4,4, Start");
		h.fWindow->Lock();
		EXPECT_EQ(h.fView->fHScrollBar->Value(), 4);
		h.fWindow->Unlock();
		// Scaling locks the bars at 0, which scrolls back to the corner.
		h.Key("l");
		h.Key("\x1d");
		h.Key("\x1f");
		EXPECT_EQ(State(h), "a.bmp of 1, width 1000, scroll 0,0, Start scale");
	}
	ViewerHarness empty;
	empty.Key("\x1d");
	empty.Key("\x1f");
	EXPECT_EQ(State(empty), "- of 0, width 0, scroll 0,0, Start");
}

// Space, backspace and r refit the scroll bars to the new picture; minus
// does not.
TEST(KeysTest, OnlySteppingKeysRefitTheBars)
{
	TempDir dir;
	WriteBMP(dir.PathOf("a.bmp"), 1000, 900, kPlum);
	WriteBMP(dir.PathOf("b.bmp"), 20, 10, kPlum);
	ViewerHarness h({dir.PathOf("a.bmp")});
	auto range = [&] {
		// Reads the bar under the window lock; only the maximum is of interest, the minimum is
		// fetched because GetRange fills both.
		h.fWindow->Lock();
		float min, max;
		h.fView->fHScrollBar->GetRange(&min, &max);
		h.fWindow->Unlock();
		return max;
	};
	// The 999 is the right edge of the 1000-pixel picture, giving a range of 373. After minus the
	// same 373 must remain, although b.bmp is only 20 pixels wide.
	EXPECT_EQ(range(), 999 - 626);
	h.Key("-");
	EXPECT_EQ(State(h), "b.bmp of 1, width 20, scroll 0,0, Start");
	EXPECT_EQ(range(), 999 - 626);
	for (const char* key : {" ", "\x08", "r"}) {
		h.fWindow->Lock();
		// Plants a false range before each key. Without it the second and third keys would find
		// the 0 left by the first and pass without refitting anything. With one entry left,
		// stepping lands on b.bmp again, which fits the view.
		h.fView->fHScrollBar->SetRange(0, 5);
		h.fWindow->Unlock();
		h.Key(key);
		EXPECT_EQ(range(), 0) << key;
	}
}

TEST(KeysTest, QuitKeys)
{
	for (const char* key : {"q", "x"}) {
		SCOPED_TRACE(key);
		// One viewer per key, since each key ends the program it is typed into.
		ViewerHarness h;
		h.fServer->TypeKey(h.fWindow, key, 0);
		h.WaitForQuit();
	}
}

TEST(KeysTest, CtrlShortcutsReachTheMenus)
{
	ViewerHarness h;
	// No picture is loaded, so this also shows that the slideshow, scale and aspect switches work
	// on an empty list.
	h.Key("t", B_COMMAND_KEY);
	EXPECT_EQ(State(h), "- of 0, width 0, scroll 0,0, Stop running");
	h.Key("l", B_COMMAND_KEY);
	h.Key("a", B_COMMAND_KEY);
	EXPECT_EQ(State(h), "- of 0, width 0, scroll 0,0, Stop scale aspect running");
	h.fServer->TypeKey(h.fWindow, "q", B_COMMAND_KEY);
	h.WaitForQuit();
}
