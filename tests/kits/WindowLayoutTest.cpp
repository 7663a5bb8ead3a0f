// The view tree and window geometry: resizing modes when a window changes
// size (by the program or by the user), FrameResized after the views have
// followed, coordinates and the tree's bookkeeping.

#include <atomic>

#include <Screen.h>

#include "WindowTestSupport.h"

namespace {

class ResizeWatcher : public BWindow {
public:
	ResizeWatcher(BRect frame) : BWindow(frame, "layout", B_DOCUMENT_WINDOW, 0) {}

	void FrameResized(float width, float height) override
	{
		resizes++;
		lastWidth = width;
		lastHeight = height;
		if (BView* watched = FindView("all"))
			watchedFrameThen = watched->Frame();
	}

	std::atomic<int32> resizes{0};
	float lastWidth = 0;
	float lastHeight = 0;
	BRect watchedFrameThen;
};

struct ModeCase {
	const char* name;
	uint32 mode;
	BRect before;
	BRect after;  // once the parent grew by (50, 30)
};

const ModeCase kModes[] = {
	{"all", B_FOLLOW_ALL_SIDES, BRect(10, 10, 89, 89), BRect(10, 10, 139, 119)},
	{"right-bottom", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(60, 60, 79, 79),
		BRect(110, 90, 129, 109)},
	{"left-right-top", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(0, 0, 99, 9),
		BRect(0, 0, 149, 9)},
	{"left-top-bottom", B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM, BRect(0, 20, 9, 99),
		BRect(0, 20, 9, 129)},
	{"centre", B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(40, 40, 59, 59),
		BRect(65, 55, 84, 74)},
	{"none", B_FOLLOW_NONE, BRect(5, 5, 14, 14), BRect(5, 5, 14, 14)},
};

}

class WindowLayoutTest : public HeadlessTest {
protected:
	// A parent following all sides of a 200 x 200 window, holding one
	// child per mode; "all" holds a grandchild that follows all sides too.
	ResizeWatcher* MakeWindow()
	{
		auto* window = new ResizeWatcher(BRect(50, 50, 249, 249));
		BView* parent = new BView(BRect(10, 10, 109, 109), "parent", B_FOLLOW_ALL_SIDES, 0);
		for (const ModeCase& c : kModes)
			parent->AddChild(new BView(c.before, c.name, c.mode, 0));
		parent->FindView("all")->AddChild(
			new BView(BRect(5, 5, 74, 74), "grandchild", B_FOLLOW_ALL_SIDES, 0));
		window->AddChild(parent);
		return window;
	}

	void ExpectFollowed(BWindow* window)
	{
		ASSERT_TRUE(window->Lock());
		EXPECT_EQ(window->FindView("parent")->Frame(), BRect(10, 10, 159, 139));
		for (const ModeCase& c : kModes)
			EXPECT_EQ(window->FindView(c.name)->Frame(), c.after) << c.name;
		EXPECT_EQ(window->FindView("grandchild")->Frame(), BRect(5, 5, 124, 104));
		window->Unlock();
	}
};

TEST_F(WindowLayoutTest, ViewsFollowTheirModesWhenTheUserResizes)
{
	ResizeWatcher* window = Shown(MakeWindow());
	server->ResizeWindow(window, 249, 229);
	ASSERT_TRUE(Idle());
	ExpectFollowed(window);
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 249, 229));
	EXPECT_EQ(window->Frame(), BRect(50, 50, 299, 279));
	EXPECT_EQ(window->resizes.load(), 1);
	EXPECT_EQ(window->lastWidth, 249);
	EXPECT_EQ(window->lastHeight, 229);
	// FrameResized came after the views had followed.
	EXPECT_EQ(window->watchedFrameThen, BRect(10, 10, 139, 119));
	// The buffer, and so what reaches the screen, has the new size.
	WindowPixels px = server->ReadPixels(window);
	EXPECT_EQ(px.width, 250);
	EXPECT_EQ(px.height, 230);
	Close(window);
}

TEST_F(WindowLayoutTest, ResizeToMovesTheViewsAtOnceAndReportsLater)
{
	ResizeWatcher* window = Shown(MakeWindow());
	ASSERT_TRUE(window->Lock());
	window->ResizeBy(50, 30);
	// The views have their new frames before the call returns...
	EXPECT_EQ(window->FindView("right-bottom")->Frame(), BRect(110, 90, 129, 109));
	// ...and FrameResized is a message handled afterwards.
	EXPECT_EQ(window->resizes.load(), 0);
	window->Unlock();
	ASSERT_TRUE(Idle());
	ExpectFollowed(window);
	EXPECT_EQ(window->resizes.load(), 1);

	ASSERT_TRUE(window->Lock());
	window->SetSizeLimits(100, 300, 100, 300);
	window->ResizeTo(1000, 10);
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 300, 100));
	window->MoveTo(-2, -2);
	window->MoveTo(0, 0);
	EXPECT_EQ(window->Frame(), BRect(0, 0, 300, 100));
	window->Unlock();
	Close(window);
}

TEST_F(WindowLayoutTest, CoordinatesAndTheTree)
{
	auto* window = new BWindow(BRect(100, 200, 299, 399), "tree", B_TITLED_WINDOW, 0);
	BView* outer = new BView(BRect(10, 20, 109, 119), "outer", B_FOLLOW_NONE, 0);
	BView* first = new BView(BRect(0, 0, 9, 9), "first", B_FOLLOW_NONE, 0);
	BView* second = new BView(BRect(30, 40, 49, 59), "second", B_FOLLOW_NONE, 0);
	BView* before = new BView(BRect(0, 0, 1, 1), "before", B_FOLLOW_NONE, 0);
	outer->AddChild(first);
	outer->AddChild(second);
	outer->AddChild(before, second);
	window->AddChild(outer);

	EXPECT_EQ(outer->Parent(), nullptr);  // the window's own top view is not shown
	EXPECT_EQ(second->Parent(), outer);
	EXPECT_EQ(second->Window(), window);
	EXPECT_EQ(outer->ChildAt(1), before);
	EXPECT_EQ(before->NextSibling(), second);
	EXPECT_EQ(before->PreviousSibling(), first);
	EXPECT_EQ(window->FindView("second"), second);
	EXPECT_EQ(window->FindView(BPoint(45, 65)), second);
	EXPECT_EQ(window->FindView(BPoint(15, 25)), first);

	outer->ScrollTo(5, 5);
	EXPECT_EQ(outer->Bounds(), BRect(5, 5, 104, 104));
	// second's (0, 0) is outer's (30, 40), window (35, 55), screen (135, 255).
	EXPECT_EQ(second->ConvertToScreen(BPoint(0, 0)), BPoint(135, 255));
	EXPECT_EQ(second->ConvertFromScreen(BPoint(135, 255)), BPoint(0, 0));
	EXPECT_EQ(second->ConvertToParent(BPoint(1, 1)), BPoint(31, 41));
	EXPECT_EQ(window->ConvertToScreen(BRect(0, 0, 9, 9)), BRect(100, 200, 109, 209));

	EXPECT_TRUE(outer->RemoveChild(second));
	EXPECT_EQ(second->Window(), nullptr);
	EXPECT_EQ(window->FindView("second"), nullptr);
	EXPECT_FALSE(outer->RemoveChild(second));
	delete second;

	second = new BView(BRect(0, 0, 4, 4), "hidden", B_FOLLOW_NONE, 0);
	outer->AddChild(second);
	outer->Hide();
	EXPECT_TRUE(second->IsHidden());
	outer->Show();
	EXPECT_FALSE(second->IsHidden());

	EXPECT_EQ(BScreen(window).Frame(), server->ScreenFrame());
	window->Lock();
	window->Quit();
}
