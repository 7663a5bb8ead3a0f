/*
 * Checks where the viewer puts a picture and the background bands around it. Each test opens a
 * harness, with or without a BMP, and lets Render set the mode, size and scroll the view and force
 * a redraw; the draw operations recorded for the view are then compared with expected rectangles.
 * The bands are compared in the order they were issued, so the same bands drawn in another order
 * fail the test.
 */
#include <gtest/gtest.h>

#include <Bitmap.h>
#include <ScrollBar.h>

#include "TempDir.h"
#include "ViewerHarness.h"

namespace {

const rgb_color kGreen = {30, 180, 60, 255};

enum Mode { kNatural, kStretch, kFit, kNaturalAspectOn };

struct Drawn {
	std::vector<BRect> fills;
	std::vector<BRect> bitmaps;
};

// Redraws the view at the given bounds and mode and collects what it issued.
Drawn Render(ViewerHarness& h, Mode mode, BRect viewBounds)
{
	// Modes are only switched on here, never off, so the harness passed in must still have scaling
	// and aspect off.
	if (mode == kStretch || mode == kFit)
		h.Command('MOsc');
	if (mode == kFit || mode == kNaturalAspectOn)
		h.Command('MOas');
	h.fWindow->Lock();
	h.fView->ResizeTo(viewBounds.Width(), viewBounds.Height());
	h.fView->ScrollTo(viewBounds.LeftTop());
	// Earlier drawing is dropped under the same lock as the invalidation, so that the redraw at
	// the new size and offset is what gets collected. The window needs the lock to draw, hence the
	// unlock before Idle.
	h.fServer->ClearDrawOps(h.fView);
	h.fView->Invalidate();
	h.fWindow->Unlock();
	h.Idle();

	Drawn drawn;
	for (const DrawOp& op : h.fServer->DrawOps(h.fView)) {
		if (op.kind == DrawOp::FILL_RECT)
			drawn.fills.push_back(op.destination);
		else if (op.kind == DrawOp::DRAW_BITMAP)
			drawn.bitmaps.push_back(op.destination);
	}
	return drawn;
}

} // namespace

TEST(RenderingTest, ModesPlaceTheBitmapAndBands)
{
	struct Case {
		const char* what;
		int32 width, height;
		Mode mode;
		BRect view;
		// BRect edges are inclusive: a picture 100 wide spans 99, so in a view spanning 399 it
		// starts at (399 - 99) / 2 = 150 and ends at 249. In the first fit case the height 598 is
		// 799 * 479 / 639 = 598.9 without its fraction, and half of the 1 left over lies above.
		BRect bitmap;
		std::vector<BRect> fills;
	} cases[] = {
	    {"natural, centred",
	     100,
	     50,
	     kNatural,
	     BRect(0, 0, 399, 299),
	     BRect(150, 125, 249, 174),
	     {BRect(0, 0, 150, 299), BRect(0, 0, 399, 125), BRect(0, 174, 399, 299),
	      BRect(249, 0, 399, 299)}},
	    {"natural, aspect switched on without scaling",
	     100,
	     50,
	     kNaturalAspectOn,
	     BRect(0, 0, 399, 299),
	     BRect(150, 125, 249, 174),
	     {BRect(0, 0, 150, 299), BRect(0, 0, 399, 125), BRect(0, 174, 399, 299),
	      BRect(249, 0, 399, 299)}},
	    {"stretch", 100, 50, kStretch, BRect(0, 0, 399, 299), BRect(0, 0, 399, 299), {}},
	    {"fit, width limits",
	     640,
	     480,
	     kFit,
	     BRect(0, 0, 799, 599),
	     BRect(0, 0.5, 799, 598.5),
	     {BRect(0, 598.5, 799, 599), BRect(0, 0, 799, 0.5)}},
	    {"fit, height limits",
	     640,
	     480,
	     kFit,
	     BRect(0, 0, 799, 399),
	     BRect(133.5, 0, 665.5, 399),
	     {BRect(0, 0, 133.5, 399), BRect(665.5, 0, 799, 399)}},
	    {"fit, tall image",
	     480,
	     640,
	     kFit,
	     BRect(0, 0, 799, 599),
	     BRect(175.5, 0, 624.5, 599),
	     {BRect(0, 0, 175.5, 599), BRect(624.5, 0, 799, 599)}},
	    {"fit, tall image in a narrow view",
	     480,
	     640,
	     kFit,
	     BRect(0, 0, 299, 599),
	     BRect(0, 100.5, 299, 498.5),
	     {BRect(0, 498.5, 299, 599), BRect(0, 0, 299, 100.5)}},
	    {"fit, square",
	     100,
	     100,
	     kFit,
	     BRect(0, 0, 399, 199),
	     BRect(100.5, 0, 299.5, 199),
	     {BRect(0, 0, 100.5, 199), BRect(299.5, 0, 399, 199)}},
	    {"fit, one pixel tall",
	     300,
	     1,
	     kFit,
	     BRect(0, 0, 399, 299),
	     BRect(0, 149.5, 399, 149.5),
	     {BRect(0, 149.5, 399, 299), BRect(0, 0, 399, 149.5)}},
	    {"stretch, one pixel wide",
	     1,
	     300,
	     kStretch,
	     BRect(0, 0, 399, 299),
	     BRect(0, 0, 399, 299),
	     {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		TempDir dir;
		WriteBMP(dir.PathOf("pic.bmp"), c.width, c.height, kGreen);
		ViewerHarness h({dir.PathOf("pic.bmp")});
		Drawn drawn = Render(h, c.mode, c.view);
		ASSERT_EQ(drawn.bitmaps.size(), 1u);
		EXPECT_EQ(drawn.bitmaps[0], c.bitmap);
		EXPECT_EQ(drawn.fills, c.fills);
	}
}

// A large picture at natural size lies at the view's origin; the scroll
// offset decides which part shows.
TEST(RenderingTest, LargePictureFollowsTheScrollBars)
{
	TempDir dir;
	WriteBMP(dir.PathOf("big.bmp"), 1000, 800, kGreen);
	ViewerHarness h({dir.PathOf("big.bmp")});
	Drawn drawn = Render(h, kNatural, BRect(100, 50, 499, 349));
	h.fWindow->Lock();
	EXPECT_EQ(h.fView->fHScrollBar->Value(), 100);
	EXPECT_EQ(h.fView->fVScrollBar->Value(), 50);
	h.fWindow->Unlock();
	ASSERT_EQ(drawn.bitmaps.size(), 1u);
	// The destination is in the view's own coordinates, so scrolling to 100, 50 does not move it.
	EXPECT_EQ(drawn.bitmaps[0], BRect(0, 0, 999, 799));
}

TEST(RenderingTest, NothingIsDrawnWithoutAnImage)
{
	// Without a file not even the bands may be filled, although fit mode is on.
	ViewerHarness h;
	Drawn drawn = Render(h, kFit, BRect(0, 0, 399, 299));
	EXPECT_TRUE(drawn.bitmaps.empty());
	EXPECT_TRUE(drawn.fills.empty());
}
