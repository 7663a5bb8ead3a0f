#include <gtest/gtest.h>

#include <MenuBar.h>
#include <MenuItem.h>
#include <ScrollBar.h>
#include <ScrollView.h>

#include "TempDir.h"
#include "ViewerHarness.h"

namespace {

const rgb_color kOlive = {120, 130, 20, 255};

// The window's layout as one line: frame, look, what shows, where the image
// view is in window coordinates and how big.
std::string Layout(ViewerHarness& h)
{
	BTSImagingWindow* w = h.fWindow;
	w->Lock();
	BRect frame = w->Frame();
	BRect view = h.fView->Bounds();
	BPoint corner = h.fView->ConvertToScreen(view.LeftTop());
	w->ConvertFromScreen(&corner);
	char line[400];
	snprintf(line, sizeof(line),
	         "frame %g,%g,%g,%g look %d menu %s status %s bars %s%s view at %g,%g size %gx%g "
	         "item '%s'%s",
	         frame.left, frame.top, frame.right, frame.bottom, static_cast<int>(w->Look()),
	         w->fMenuBar->Window() != nullptr ? "on" : "off",
	         w->fStatusBar->IsHidden() ? "off" : "on",
	         w->fScrollView->ScrollBar(B_HORIZONTAL)->IsHidden() ? "off" : "on",
	         w->fScrollView->ScrollBar(B_VERTICAL)->IsHidden() ? "/off" : "/on", corner.x, corner.y,
	         view.Width(), view.Height(), w->fFullScreenItem->Label(),
	         w->fNoInterfaceItem->IsMarked() ? " marked" : "");
	w->Unlock();
	return line;
}

} // namespace

// The two modes combine freely; switching each off gives back exactly the
// layout before.
TEST(DisplayModesTest, FourStatesAndBack)
{
	TempDir dir;
	WriteBMP(dir.PathOf("a.bmp"), 300, 200, kOlive);
	ViewerHarness h({dir.PathOf("a.bmp")});
	h.fServer->SetScreenFrame(BRect(0, 0, 1279, 1023));
	std::string windowed = Layout(h);
	float m;
	{
		h.fWindow->Lock();
		m = h.fWindow->fMenuBar->Bounds().bottom + 1;
		h.fWindow->Unlock();
	}
	char expected[400];

	h.Key("f");
	snprintf(expected, sizeof(expected),
	         "frame 0,0,1279,1023 look %d menu on status on bars on/on view at 0,%g size %gx%g "
	         "item 'Windowed'",
	         B_NO_BORDER_WINDOW_LOOK, m, 1279.0f - 14, 1023 - m - 14 - 14);
	EXPECT_EQ(Layout(h), expected);

	h.Key("i");
	std::string both = Layout(h);
	EXPECT_NE(both.find("menu off status off bars off/off view at 0,0"), std::string::npos) << both;
	EXPECT_NE(both.find("item 'Windowed' marked"), std::string::npos) << both;

	// Leaving full screen with the interface hidden: the view takes the
	// whole restored window.
	h.Key("f");
	std::string hidden = Layout(h);
	EXPECT_NE(hidden.find("frame 30,30,670,510"), std::string::npos) << hidden;
	EXPECT_NE(hidden.find("view at 0,0 size 640x480 item 'Full Screen' marked"), std::string::npos)
	    << hidden;

	h.Key("i");
	EXPECT_EQ(Layout(h), windowed);
}

TEST(DisplayModesTest, EscapeLeavesBothModes)
{
	ViewerHarness h;
	std::string windowed = Layout(h);
	h.Key("\x1b");
	EXPECT_EQ(Layout(h), windowed);
	h.Key("f");
	h.Key("i");
	h.Key("\x1b");
	EXPECT_EQ(Layout(h), windowed);
	h.fWindow->Lock();
	EXPECT_FALSE(h.fWindow->IsFullScreen());
	EXPECT_FALSE(h.fWindow->HasNoInterface());
	h.fWindow->Unlock();
}

// The menu bar comes back as wide as the window is now, plus one.
TEST(DisplayModesTest, InterfaceReturnsToTheNewSize)
{
	ViewerHarness h;
	h.Key("i");
	h.fServer->ResizeWindow(h.fWindow, 900, 600);
	h.Idle();
	h.Key("i");
	h.fWindow->Lock();
	EXPECT_EQ(h.fWindow->fMenuBar->Bounds().Width(), 901);
	BRect scroll = h.fWindow->fScrollView->Frame();
	float m = h.fWindow->fMenuBar->Bounds().bottom + 1;
	EXPECT_EQ(scroll, BRect(-2, m - 2, 902, 600 - 14 + 2));
	EXPECT_FALSE(h.fWindow->fStatusBar->IsHidden());
	h.fWindow->Unlock();
}
