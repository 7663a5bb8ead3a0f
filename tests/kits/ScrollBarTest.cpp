/*
 * Tests scroll bars and the scroll view around them in two ways. The fixture shows a window on a
 * headless server with a target view inside a scroll view that has both bars; its tests set values
 * or send clicks and drags, then compare the bar's value, the target's bounds or the drawn pixels.
 * Bars and views are touched with the window locked, but the lock is released before
 * WaitForIdle(), so that the window can work through its events. The ScrollViewTest cases need no
 * window and check frame arithmetic alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <ScrollBar.h>
#include <ScrollView.h>

#include "ControlTestWindow.h"

namespace {

class ScrollBarTest : public testing::Test {
protected:
	void SetUp() override
	{
		fServer = TestServer();
		ASSERT_NE(fServer, nullptr);
		fWindow = new ControlTestWindow(BRect(100, 100, 739, 579));
		fTarget = new BView(BRect(0, 20, 626, 452), "target", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
		fScrollView = new BScrollView("scroll", fTarget, B_FOLLOW_ALL_SIDES, B_WILL_DRAW, true,
			true, B_FANCY_BORDER);
		fWindow->AddChild(fScrollView);
		fH = fScrollView->ScrollBar(B_HORIZONTAL);
		fV = fScrollView->ScrollBar(B_VERTICAL);
		fWindow->Show();
		ASSERT_TRUE(fServer->WaitForIdle());
	}

	void TearDown() override
	{
		fWindow->Close();
		fServer->WaitForIdle();
	}

	// A point of a bar in window coordinates.
	BPoint InWindow(BScrollBar* bar, BPoint where)
	{
		// Goes by way of screen coordinates and takes the window's lock itself. One caller already
		// holds that lock, so this relies on the lock being allowed to nest.
		fWindow->Lock();
		BPoint point = fWindow->ConvertFromScreen(bar->ConvertToScreen(where));
		fWindow->Unlock();
		return point;
	}

	HeadlessServer* fServer = nullptr;
	ControlTestWindow* fWindow = nullptr;
	BView* fTarget = nullptr;
	BScrollView* fScrollView = nullptr;
	BScrollBar* fH = nullptr;
	BScrollBar* fV = nullptr;
};

} // namespace

TEST_F(ScrollBarTest, ValueAndTargetOffsetFollowEachOther)
{
	// These come before Lock() because a failing ASSERT returns at once and would leave the window
	// locked.
	ASSERT_NE(fH, nullptr);
	ASSERT_NE(fV, nullptr);
	fWindow->Lock();
	EXPECT_EQ(fTarget->ScrollBar(B_HORIZONTAL), fH);
	EXPECT_EQ(fTarget->ScrollBar(B_VERTICAL), fV);
	EXPECT_EQ(fH->Target(), fTarget);
	fH->SetRange(0, 374);
	fV->SetRange(0, 367);

	// Each bar moves one axis and leaves the other: after both calls the target's origin is (50,
	// 100).
	fV->SetValue(100);
	EXPECT_EQ(fTarget->Bounds().LeftTop(), BPoint(0, 100));
	fH->SetValue(50);
	EXPECT_EQ(fTarget->Bounds().LeftTop(), BPoint(50, 100));

	fTarget->ScrollTo(BPoint(20, 30));
	EXPECT_EQ(fH->Value(), 20);
	EXPECT_EQ(fV->Value(), 30);
	fTarget->ScrollBy(0, 4);
	EXPECT_EQ(fV->Value(), 34);

	// Past the range, the bar stops at its end and the view with it.
	fTarget->ScrollBy(1000, 1000);
	// The view was at (20, 34), so the request is for (1020, 1034). Both axes stop at their
	// maximum, and the view must not scroll further than the bars show.
	EXPECT_EQ(fH->Value(), 374);
	EXPECT_EQ(fV->Value(), 367);
	EXPECT_EQ(fTarget->Bounds().LeftTop(), BPoint(374, 367));

	// A smaller range pulls both back.
	fV->SetRange(0, 0);
	EXPECT_EQ(fV->Value(), 0);
	EXPECT_EQ(fTarget->Bounds().top, 0);
	fWindow->Unlock();
}

TEST_F(ScrollBarTest, ValueStaysWithinTheRange)
{
	struct Case {
		float min, max, value, expected;
	};
	// The range {0, 0} leaves 0 as the sole possible value, and infinity is treated like any value
	// that is too large.
	const Case cases[] = {
		{0, 100, 50, 50},
		{0, 100, -5, 0},
		{0, 100, 250, 100},
		{10, 20, 0, 10},
		{0, 0, 7, 0},
		{0, 100, std::numeric_limits<float>::infinity(), 100},
	};
	fWindow->Lock();
	for (const Case& c : cases) {
		SCOPED_TRACE(c.value);
		fH->SetRange(c.min, c.max);
		fH->SetValue(c.value);
		EXPECT_EQ(fH->Value(), c.expected);
		float min, max;
		fH->GetRange(&min, &max);
		EXPECT_EQ(min, c.min);
		EXPECT_EQ(max, c.max);
	}
	fH->SetRange(0, 100);
	fH->SetValue(60);
	// NaN compares false with everything, so an ordinary clamp could let it through. The bar must
	// keep its old value instead.
	fH->SetValue(std::nanf(""));
	EXPECT_EQ(fH->Value(), 60);
	fWindow->Unlock();
}

TEST_F(ScrollBarTest, ArrowsTroughAndThumbMoveTheValue)
{
	fWindow->Lock();
	fV->SetRange(0, 300);
	fV->SetProportion(0.5f);
	fV->SetSteps(10, 100);
	float small, large;
	fV->GetSteps(&small, &large);
	EXPECT_EQ(small, 10);
	EXPECT_EQ(large, 100);
	// The frames are read under the lock, and the points are used after it is released. The arrows
	// and the trough stay put while the value changes; the thumb does not, so its frame is read
	// again later.
	BPoint down = Middle(fV->IncrementArrowFrame());
	BPoint up = Middle(fV->DecrementArrowFrame());
	BRect trough = fV->TroughFrame();
	fWindow->Unlock();

	fServer->Click(fWindow, InWindow(fV, down));
	fServer->Click(fWindow, InWindow(fV, down));
	ASSERT_TRUE(fServer->WaitForIdle());
	fWindow->Lock();
	// Two clicks of the small step: 2 * 10 = 20.
	EXPECT_EQ(fV->Value(), 20);
	EXPECT_EQ(fTarget->Bounds().top, 20);
	fWindow->Unlock();

	fServer->Click(fWindow, InWindow(fV, up));
	// Two pixels above the trough's end is below the thumb, which fills about half the trough and
	// sits near the top. The click therefore pages down by the large step.
	fServer->Click(fWindow, InWindow(fV, BPoint(trough.left + 3, trough.bottom - 2)));
	ASSERT_TRUE(fServer->WaitForIdle());
	fWindow->Lock();
	// One small step up and one large step down: 20 - 10 + 100 = 110.
	EXPECT_EQ(fV->Value(), 110);
	BRect thumb = fV->ThumbFrame();
	fWindow->Unlock();

	// Dragging the thumb by half its travel moves half the range.
	float travel = trough.Height() + 1 - (thumb.Height() + 1);
	BPoint grab = Middle(thumb);
	// The drag is as long as the thumb's whole free travel, the trough's length less the thumb's.
	// As the thumb starts at value 110 and not at 0, the pointer goes further than the thumb can,
	// and the value ends at exactly 300.
	fServer->Drag(fWindow, InWindow(fV, grab), InWindow(fV, BPoint(grab.x, grab.y + travel)));
	ASSERT_TRUE(fServer->WaitForIdle());
	fWindow->Lock();
	EXPECT_EQ(fV->Value(), 300);
	EXPECT_EQ(fTarget->Bounds().top, 300);
	fWindow->Unlock();

	fServer->Click(fWindow, InWindow(fV, down));
	ASSERT_TRUE(fServer->WaitForIdle());
	fWindow->Lock();
	// At the end of the range another click on the arrow changes nothing.
	EXPECT_EQ(fV->Value(), 300);
	fWindow->Unlock();
}

TEST_F(ScrollBarTest, ThumbLengthFollowsTheProportion)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	fWindow->Lock();
	fH->SetRange(0, 374);
	BRect trough = fH->TroughFrame();
	struct Case {
		float proportion;
		bool full;
	};
	// A proportion of 1 or more means that everything is visible, so the thumb fills the trough.
	// Infinity and NaN must give the same full thumb and not a broken frame.
	const Case cases[] = {{0.626f, false}, {1.0f, true}, {1.7f, true}, {inf, true}, {nan, true}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.proportion);
		fH->SetProportion(c.proportion);
		BRect thumb = fH->ThumbFrame();
		if (c.full) {
			EXPECT_EQ(thumb.left, trough.left);
			EXPECT_EQ(thumb.right, trough.right);
		} else {
			// Width() is one less than the pixels covered, hence the + 1 on both sides. In a
			// trough of 600 pixels, 0.626 would give floor(375.6) = 375, with one pixel of leeway.
			EXPECT_NEAR(thumb.Width() + 1, std::floor((trough.Width() + 1) * c.proportion), 1);
		}
	}
	fWindow->Unlock();
}

// The thumb is the raised part that stands out (darker than the track,
// with a darker edge and a highlight inside it), the track the recessed
// one (light, shadowed along its top), so the bar reads right at its start,
// in the middle and at its end.
TEST_F(ScrollBarTest, ThumbStandsOutFromTheRecessedTrack)
{
	// The mean of the three channels. The sum is computed as int, so 3 * 255 = 765 does not
	// overflow a byte.
	auto level = [](rgb_color c) { return (c.red + c.green + c.blue) / 3; };
	for (float value : {0.0f, 187.0f, 374.0f}) {
		SCOPED_TRACE(value);
		fWindow->Lock();
		fH->SetRange(0, 374);
		fH->SetProportion(0.3f);
		fH->SetValue(value);
		BRect trough = fH->TroughFrame();
		BRect thumb = fH->ThumbFrame();
		BPoint origin = InWindow(fH, BPoint(0, 0));
		fWindow->Unlock();
		ASSERT_TRUE(fServer->WaitForIdle());
		WindowPixels px = fServer->ReadPixels(fWindow);
		// Takes bar coordinates and adds the bar's origin, since the pixels read back are those of
		// the window.
		auto at = [&](float x, float y) {
			return level(px.At(int32(origin.x + x), int32(origin.y + y)));
		};
		const float middle = std::floor((trough.top + trough.bottom) / 2);
		// The lightest pixel along the middle row stands for the empty track. With a proportion of
		// 0.3 much of the row is free of the thumb at each of the three values.
		int track = 0;
		for (float x = trough.left; x <= trough.right; x++)
			track = std::max(track, at(x, middle));
		const int fill = at(std::floor((thumb.left + thumb.right) / 2), middle);

		EXPECT_GE(track - fill, 40) << "the thumb must be darker than the empty track";
		EXPECT_LT(at(thumb.left, middle), fill) << "edge";
		EXPECT_LT(at(thumb.right, middle), fill) << "edge";
		EXPECT_GT(at(thumb.left + 1, middle), fill) << "highlight";
		// Only the thumb's pixels are darker than the track (past the
		// track's first column, its shadow).
		int wrong = 0;
		for (float x = trough.left + 1; x <= trough.right; x++) {
			bool inThumb = x >= thumb.left && x <= thumb.right;
			// Counts the columns where looking dark and lying inside the thumb disagree. The limit
			// of 20 is half the contrast of 40 required above, and the highlight column must stay
			// below it too.
			wrong += (at(x, middle) < track - 20) != inThumb;
		}
		EXPECT_EQ(wrong, 0) << "columns that read as thumb outside it or as track inside it";
		// The track's recess: a shadow along its top, off the thumb.
		float off = thumb.left > trough.left + 4 ? trough.left + 2 : trough.right - 2;
		// The probe is two pixels from the left end if the thumb starts more than four pixels in,
		// otherwise two from the right end, so it misses the thumb at value 0 as well as at 374.
		EXPECT_LT(at(off, trough.top + 1), at(off, middle)) << "recess";
		if (value == 0) {
			EXPECT_EQ(thumb.left, trough.left);
		} else if (value == 374) {
			EXPECT_EQ(thumb.right, trough.right);
		}
	}
}

TEST(ScrollViewTest, FrameGrowsAroundTheTarget)
{
	struct Case {
		bool horizontal, vertical;
		border_style border;
		BRect expected;
	};
	// The target covers 0..626 by 20..452, and the frame adds the border on each side and 14
	// pixels for each bar. In the first case the border is 2: left 0 - 2 = -2, top 18, right 626 +
	// 14 + 2 = 642, bottom 452 + 14 + 2 = 468.
	const Case cases[] = {
		{true, true, B_FANCY_BORDER, BRect(-2, 18, 642, 468)},
		{false, true, B_FANCY_BORDER, BRect(-2, 18, 642, 454)},
		{true, false, B_PLAIN_BORDER, BRect(-1, 19, 627, 467)},
		{false, false, B_NO_BORDER, BRect(0, 20, 626, 452)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.expected.right);
		BView* target = new BView(BRect(0, 20, 626, 452), "target", B_FOLLOW_ALL_SIDES, 0);
		BScrollView scroll("scroll", target, B_FOLLOW_ALL_SIDES, 0, c.horizontal, c.vertical, c.border);
		EXPECT_EQ(scroll.Frame(), c.expected);
		float b = BScrollView::BorderSize(c.border);
		// The target's frame is now relative to the scroll view, so it starts at the border's
		// width. Its size of 626 by 432 is unchanged.
		EXPECT_EQ(target->Frame(), BRect(b, b, b + 626, b + 432));
		EXPECT_EQ(target->Parent(), &scroll);
		EXPECT_EQ(scroll.Border(), c.border);
		EXPECT_EQ(scroll.ScrollBar(B_HORIZONTAL) != nullptr, c.horizontal);
		EXPECT_EQ(scroll.ScrollBar(B_VERTICAL) != nullptr, c.vertical);
		if (BScrollBar* v = scroll.ScrollBar(B_VERTICAL)) {
			// 14 pixels wide, right of the target, as tall as it.
			EXPECT_EQ(v->Frame(), BRect(b + 627, b, b + 640, b + 432));
			EXPECT_EQ(v->Orientation(), B_VERTICAL);
		}
		if (BScrollBar* h = scroll.ScrollBar(B_HORIZONTAL)) {
			// The bar starts on the row right after the target's last one, b + 432, and b + 433 to
			// b + 446 is 14 rows.
			EXPECT_EQ(h->Frame(), BRect(b, b + 433, b + 626, b + 446));
		}
	}
}

TEST(ScrollViewTest, NewBorderKeepsTheTargetInPlace)
{
	BView* target = new BView(BRect(10, 10, 110, 60), "target", B_FOLLOW_ALL_SIDES, 0);
	BView parent(BRect(0, 0, 300, 300), "parent", B_FOLLOW_NONE, 0);
	BScrollView* scroll = new BScrollView("scroll", target, B_FOLLOW_LEFT | B_FOLLOW_TOP, 0, false,
		true, B_FANCY_BORDER);
	parent.AddChild(scroll);
	scroll->SetBorder(B_NO_BORDER);
	// Without a border the frame begins at the target's old corner (10, 10), and only the bar
	// widens it: 110 + 14 = 124.
	EXPECT_EQ(scroll->Frame(), BRect(10, 10, 124, 60));
	EXPECT_EQ(target->Frame(), BRect(0, 0, 100, 50));
	EXPECT_EQ(scroll->ScrollBar(B_VERTICAL)->Frame(), BRect(101, 0, 114, 50));
	scroll->SetBorder(B_PLAIN_BORDER);
	// The frame grows by one pixel on each side while the target moves to (1, 1) inside it. 9 + 1
	// = 10, so in the parent the target has not moved.
	EXPECT_EQ(scroll->Frame(), BRect(9, 9, 125, 61));
	EXPECT_EQ(target->Frame(), BRect(1, 1, 101, 51));
}
