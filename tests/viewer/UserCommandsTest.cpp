// Commands issued as a user issues them: keys typed into the picture,
// Ctrl shortcuts and menu items clicked in the menu bar, through the
// headless display, with what opens or moves as a result.

#include <gtest/gtest.h>

#include <ManualClock.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "About.h"
#include "SlideShowDlg.h"
#include "TempDir.h"
#include "ViewerHarness.h"

namespace {

const rgb_color kSand = {200, 180, 120, 255};

BPoint Middle(BRect r)
{
	return BPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Windows listed a moment ago may have quit since; the kits' lock tells.
__attribute__((no_sanitize("vptr"))) std::vector<std::string> Titles(HeadlessServer* server)
{
	std::vector<std::string> titles;
	for (BWindow* window : server->Windows()) {
		if (!window->Lock())
			continue;
		if (!window->IsHidden())
			titles.push_back(window->Title());
		window->Unlock();
	}
	return titles;
}

__attribute__((no_sanitize("vptr"))) int Count(HeadlessServer* server, const char* title)
{
	int count = 0;
	for (const std::string& shown : Titles(server))
		count += shown == title;
	return count;
}

// Clicks the menu bar's title `menu`, then its item `item`, as a person
// does with the mouse.
void ChooseFromMenu(ViewerHarness& h, const char* menu, const char* item)
{
	BMenuBar* bar = h.fWindow->fMenuBar;
	h.fWindow->Lock();
	BMenuItem* title = bar->FindItem(menu);
	ASSERT_NE(title, nullptr) << menu;
	BPoint where = bar->ConvertToParent(Middle(title->Frame()));
	BMenu* submenu = title->Submenu();
	h.fWindow->Unlock();
	ASSERT_NE(submenu, nullptr) << menu;
	h.fServer->Click(h.fWindow, where);
	h.Idle();
	ASSERT_TRUE(submenu->IsOpen()) << menu;
	BWindow* menuWindow = submenu->MenuWindow();
	ASSERT_NE(menuWindow, nullptr);
	menuWindow->Lock();
	BMenuItem* choice = submenu->FindItem(item);
	BPoint inside = choice != nullptr ? Middle(choice->Frame()) : BPoint();
	menuWindow->Unlock();
	ASSERT_NE(choice, nullptr) << item;
	h.fServer->Click(menuWindow, inside);
	h.Idle();
}

} // namespace

// Each road to the slide-show settings opens one more "Delay" dialog; the
// About item opens the About window.
TEST(UserCommandsTest, SettingsAndAboutOpenTheirWindows)
{
	struct Road {
		const char* what;
		std::function<void(ViewerHarness&)> issue;
		const char* title;
	} roads[] = {
		{"the e key", [](ViewerHarness& h) { h.Key("e"); }, "Delay"},
		{"Ctrl+E", [](ViewerHarness& h) { h.Key("e", B_COMMAND_KEY); }, "Delay"},
		{"Slide Show > Settings",
			[](ViewerHarness& h) { ChooseFromMenu(h, "Slide Show", "Settings"); }, "Delay"},
		{"Help > About", [](ViewerHarness& h) { ChooseFromMenu(h, "Help", "About"); },
			"About Lumo View"},
	};
	for (const Road& road : roads) {
		SCOPED_TRACE(road.what);
		ViewerHarness h;
		EXPECT_EQ(Count(h.fServer, road.title), 0);
		road.issue(h);
		EXPECT_EQ(Count(h.fServer, road.title), 1);
		// The menu closed behind the choice; the main window is still there.
		EXPECT_EQ(Count(h.fServer, "Lumo View"), 1);
	}

	// A second press while the dialog is open opens another one.
	ViewerHarness h;
	h.Key("e");
	h.Key("e");
	EXPECT_EQ(Count(h.fServer, "Delay"), 2);
}

// With the second fixed, r goes where the seed says, the same on every
// press within that second, and the scroll bars follow the new picture.
TEST(UserCommandsTest, RandomKeyMovesUnderAFixedSeed)
{
	TempDir dir;
	WriteBMP(dir.PathOf("a.bmp"), 11, 5, kSand);
	WriteBMP(dir.PathOf("b.bmp"), 12, 5, kSand);
	WriteBMP(dir.PathOf("c.bmp"), 13, 5, kSand);
	ViewerHarness h({dir.PathOf("a.bmp")});
	// The pick of second 1000 among three entries is the second one.
	manual_clock_enable(1000 * 1000000LL);
	h.Key("r");
	EXPECT_EQ(h.Current(), "b.bmp");
	EXPECT_EQ(h.ShownWidth(), 12);
	EXPECT_EQ(h.StatusText(), "Width: 11 Height: 4,  File Name: b.bmp ");
	h.Key("r");
	EXPECT_EQ(h.Current(), "b.bmp");
	EXPECT_EQ(h.ListNames(), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp"}));
	manual_clock_disable();
}

// Each road to Remove Image takes exactly one picture out of the sequence
// and shows the one that followed it; the file stays.
TEST(UserCommandsTest, EveryRoadToRemoveImageRemovesOne)
{
	struct Road {
		const char* what;
		std::function<void(ViewerHarness&)> issue;
	} roads[] = {
		{"the - key", [](ViewerHarness& h) { h.Key("-"); }},
		{"Ctrl+-", [](ViewerHarness& h) { h.Key("-", B_COMMAND_KEY); }},
		{"Slide Show > Remove Image",
			[](ViewerHarness& h) { ChooseFromMenu(h, "Slide Show", "Remove Image"); }},
	};
	for (const Road& road : roads) {
		SCOPED_TRACE(road.what);
		TempDir dir;
		for (const char* name : {"Img1.bmp", "Img2.bmp", "Img3.bmp"})
			WriteBMP(dir.PathOf(name), 10 + name[3] - '0', 5, kSand);
		ViewerHarness h({dir.PathOf("Img1.bmp")});
		road.issue(h);
		EXPECT_EQ(h.Current(), "Img2.bmp");
		EXPECT_EQ(h.ShownWidth(), 12);
		EXPECT_EQ(h.ListNames(), (std::vector<std::string>{"Img2.bmp", "Img3.bmp"}));
		EXPECT_TRUE(std::filesystem::exists(dir.PathOf("Img1.bmp")));
	}
}
