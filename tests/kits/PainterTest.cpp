/*
 * Checks Painter pixel by pixel on small in-memory canvases. Each test points a Painter at
 * canvas.Target(), sets its state (origin, clip, colours, mode), draws, and reads the result back
 * through canvas.Region(). Where the outcome is a plain box, CoversExactly compares the whole
 * canvas with a reference image; other tests loop over pixels or probe a few of them. A canvas
 * made without a colour is expected to be black, so painting in white shows what was touched.
 */
#include <gtest/gtest.h>

#include <Bitmap.h>
#include <Painter.h>

#include "PixelCompare.h"

namespace {

constexpr rgb_color kBlack = {0, 0, 0, 255};
constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr rgb_color kBlue = {0, 0, 255, 255};

// All four edges belong to the box, as with BRect: {0, 0, 0, 0} is one pixel, and a box whose
// right is less than its left contains nothing.
struct Box {
	int32 left, top, right, bottom;
	bool Contains(int32 x, int32 y) const
	{
		return x >= left && x <= right && y >= top && y <= bottom;
	}
};

// Every pixel inside the box is `inside', every other one `outside'.
testing::AssertionResult CoversExactly(const PixelCanvas& canvas, Box box, rgb_color inside,
                                       rgb_color outside = kBlack)
{
	PixelCanvas expected(canvas.width, canvas.height, outside);
	for (int32 y = 0; y < canvas.height; y++) {
		for (int32 x = 0; x < canvas.width; x++) {
			if (box.Contains(x, y)) {
				// Four bytes a pixel, blue first, rows without padding: on a canvas 20 wide, pixel
				// (3, 1) starts at (1 * 20 + 3) * 4 = 92. The fourth byte is not written, so it
				// keeps what the canvas was created with.
				uint8* p = expected.pixels.data() + (y * canvas.width + x) * 4;
				p[0] = inside.blue;
				p[1] = inside.green;
				p[2] = inside.red;
			}
		}
	}
	// The running test's name labels the comparison. current_test_info() is null outside a running
	// test, so this helper can be called from test bodies only.
	return PixelsMatch(canvas.Region(), expected.Region(), 0,
	                   testing::UnitTest::GetInstance()->current_test_info()->name());
}

} // namespace

// Rectangles include their edges; fractional edges round to the nearest
// pixel centre (x.5 up); the origin moves, the clip cuts.
TEST(PainterTest, FillRectCoversItsPixelsEdgesIncluded)
{
	// The fourth case rounds each edge by itself: 1.4 to 1, 1.5 to 2, 4.5 to 5 and 4.4 to 4. In
	// the fifth, origin (3, 1) shifts 0..1 to columns 3..4 and rows 1..2. The last runs to 40 and
	// is cut at the canvas's final column 19 and row 9.
	struct Case {
		BRect rect;
		BPoint origin;
		Box covered;
	} cases[] = {
	    {BRect(2, 3, 11, 7), BPoint(0, 0), {2, 3, 11, 7}},
	    {BRect(0, 0, 0, 0), BPoint(0, 0), {0, 0, 0, 0}},
	    {BRect(-5, -5, 2, 2), BPoint(0, 0), {0, 0, 2, 2}},
	    {BRect(1.4f, 1.5f, 4.5f, 4.4f), BPoint(0, 0), {1, 2, 5, 4}},
	    {BRect(0, 0, 1, 1), BPoint(3, 1), {3, 1, 4, 2}},
	    {BRect(15, 5, 40, 40), BPoint(0, 0), {15, 5, 19, 9}},
	};
	for (const Case& c : cases) {
		PixelCanvas canvas(20, 10);
		Painter painter(canvas.Target());
		painter.SetOrigin(c.origin);
		painter.SetHighColor(kWhite);
		painter.FillRect(c.rect);
		EXPECT_TRUE(CoversExactly(canvas, c.covered, kWhite))
		    << "rect " << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
		    << c.rect.bottom;
	}

	PixelCanvas empty(20, 10);
	Painter painter(empty.Target());
	painter.SetHighColor(kWhite);
	// The right edge is one less than the left, which makes the rectangle invalid. With edges
	// included, right equal to left would still paint one column, so this is the nearest case that
	// must paint nothing.
	painter.FillRect(BRect(5, 5, 4, 9));
	EXPECT_TRUE(PixelsAre(empty.Region(), kBlack, 0, "invalid-rect"));
}

TEST(PainterTest, ClipIsAUnionOfRectangles)
{
	PixelCanvas canvas(20, 10);
	Painter painter(canvas.Target());
	// The third rectangle overlaps both others and bridges the gap between them, so columns 5 to 9
	// are open in rows 2 and 3 alone.
	painter.SetClipping(std::vector<clipping_rect>{{0, 0, 4, 9}, {10, 0, 19, 9}, {2, 2, 12, 3}});
	painter.SetHighColor(kWhite);
	painter.FillRect(BRect(0, 0, 19, 9));
	for (int32 y = 0; y < 10; y++) {
		for (int32 x = 0; x < 20; x++) {
			bool in = x <= 4 || x >= 10 || (y >= 2 && y <= 3);
			ASSERT_EQ(PixelAt(canvas.Region(), x, y), in ? kWhite : kBlack) << x << "," << y;
		}
	}

	// An empty list closes the clip completely instead of lifting it: the red fill must leave the
	// white pixel as it was.
	painter.SetClipping(std::vector<clipping_rect>());
	painter.SetHighColor(kRed);
	painter.FillRect(BRect(0, 0, 19, 9));
	EXPECT_EQ(PixelAt(canvas.Region(), 0, 0), kWhite);
}

TEST(PainterTest, LinesCoverBothEndPoints)
{
	// The second case is the first with its ends swapped and must give the same pixels. The last
	// has no length and still paints its single point.
	struct Case {
		BPoint from, to;
		Box covered;
	} cases[] = {
	    {BPoint(2, 5), BPoint(9, 5), {2, 5, 9, 5}},
	    {BPoint(9, 5), BPoint(2, 5), {2, 5, 9, 5}},
	    {BPoint(4, 1), BPoint(4, 8), {4, 1, 4, 8}},
	    {BPoint(6, 6), BPoint(6, 6), {6, 6, 6, 6}},
	};
	for (const Case& c : cases) {
		PixelCanvas canvas(12, 10);
		Painter painter(canvas.Target());
		painter.SetHighColor(kWhite);
		painter.StrokeLine(c.from, c.to);
		EXPECT_TRUE(CoversExactly(canvas, c.covered, kWhite));
	}

	// A diagonal: one pixel per step from end to end, nothing beyond.
	PixelCanvas canvas(12, 12);
	Painter painter(canvas.Target());
	painter.SetHighColor(kWhite);
	painter.StrokeLine(BPoint(1, 1), BPoint(8, 8));
	for (int32 i = 1; i <= 8; i++)
		EXPECT_EQ(PixelAt(canvas.Region(), i, i), kWhite) << i;
	EXPECT_EQ(PixelAt(canvas.Region(), 0, 0), kBlack);
	EXPECT_EQ(PixelAt(canvas.Region(), 9, 9), kBlack);
	// (2, 1) lies beside the step from (1, 1) to (2, 2); a line that went sideways before going
	// down would paint it.
	EXPECT_EQ(PixelAt(canvas.Region(), 2, 1), kBlack);
}

TEST(PainterTest, StrokeRectDrawsTheOutlineOnly)
{
	PixelCanvas canvas(12, 10);
	Painter painter(canvas.Target());
	painter.SetHighColor(kWhite);
	painter.StrokeRect(BRect(2, 2, 8, 6));
	for (int32 y = 0; y < 10; y++) {
		for (int32 x = 0; x < 12; x++) {
			// The outline is the outer box minus the same box shrunk by one pixel on each side, so
			// a thicker pen or a filled middle fails.
			bool edge = Box{2, 2, 8, 6}.Contains(x, y) && !Box{3, 3, 7, 5}.Contains(x, y);
			ASSERT_EQ(PixelAt(canvas.Region(), x, y), edge ? kWhite : kBlack) << x << "," << y;
		}
	}
}

// Pattern bits pick high or low; the mode decides what each of them does.
TEST(PainterTest, PatternsAndDrawingModes)
{
	const rgb_color background = {10, 20, 30, 255};
	const rgb_color translucentRed = {255, 0, 0, 128};
	// The expected colours follow from the background (10, 20, 30). Invert gives 255 - 10 = 245,
	// 235 and 225. Alpha 128 weighs red at about 0.502: 10 + 245 * 0.502 is about 133, while green
	// and blue shrink to about 10 and 15. Max works by channel: (10, 100, 30) from a high colour
	// of (5, 100, 5). Over leaves the background where the pattern bit is clear, and erase paints
	// the low colour.
	struct Case {
		const char* name;
		drawing_mode mode;
		pattern p;
		rgb_color high;
		rgb_color atEven; // pixel (0, 0): a set bit of B_MIXED_COLORS
		rgb_color atOdd;  // pixel (1, 0): a clear bit
	} cases[] = {
	    {"copy-high", B_OP_COPY, B_SOLID_HIGH, kRed, kRed, kRed},
	    {"copy-low", B_OP_COPY, B_SOLID_LOW, kRed, kBlue, kBlue},
	    {"copy-mixed", B_OP_COPY, B_MIXED_COLORS, kRed, kRed, kBlue},
	    {"over-mixed", B_OP_OVER, B_MIXED_COLORS, kRed, kRed, background},
	    {"over-low", B_OP_OVER, B_SOLID_LOW, kRed, background, background},
	    {"erase", B_OP_ERASE, B_SOLID_HIGH, kRed, kBlue, kBlue},
	    {"invert", B_OP_INVERT, B_SOLID_HIGH, kRed, {245, 235, 225, 255}, {245, 235, 225, 255}},
	    {"alpha", B_OP_ALPHA, B_SOLID_HIGH, translucentRed, {133, 10, 15, 255}, {133, 10, 15, 255}},
	    {"copy-ignores-alpha", B_OP_COPY, B_SOLID_HIGH, translucentRed, kRed, kRed},
	    {"max", B_OP_MAX, B_SOLID_HIGH, {5, 100, 5, 255}, {10, 100, 30, 255}, {10, 100, 30, 255}},
	};
	for (const Case& c : cases) {
		// Several modes combine with what is already there, so each case needs a fresh background.
		PixelCanvas canvas(8, 8, background);
		Painter painter(canvas.Target());
		painter.SetHighColor(c.high);
		painter.SetLowColor(kBlue);
		painter.SetDrawingMode(c.mode);
		painter.FillRect(BRect(0, 0, 7, 7), c.p);
		EXPECT_TRUE(PixelsAre(SubRegion(canvas.Region(), 0, 0, 1, 1), c.atEven, 1,
		                      std::string(c.name) + "-even"));
		EXPECT_TRUE(PixelsAre(SubRegion(canvas.Region(), 1, 0, 1, 1), c.atOdd, 1,
		                      std::string(c.name) + "-odd"));
		// The next row of the checker starts the other way round.
		EXPECT_EQ(PixelAt(canvas.Region(), 0, 1), PixelAt(canvas.Region(), 1, 0)) << c.name;
	}
}

TEST(PainterTest, ShapesStayInsideTheirRectangle)
{
	// The lambdas capture nothing, which is what lets them convert to plain function pointers.
	struct Case {
		const char* name;
		void (*draw)(Painter&);
	} cases[] = {
	    {"fill-ellipse", [](Painter& p) { p.FillEllipse(BRect(4, 4, 15, 11)); }},
	    {"stroke-ellipse", [](Painter& p) { p.StrokeEllipse(BRect(4, 4, 15, 11)); }},
	    {"fill-round-rect", [](Painter& p) { p.FillRoundRect(BRect(4, 4, 15, 11), 3, 3); }},
	    {"stroke-round-rect", [](Painter& p) { p.StrokeRoundRect(BRect(4, 4, 15, 11), 3, 3); }},
	    {"fill-triangle",
	     [](Painter& p) { p.FillTriangle(BPoint(4, 11), BPoint(15, 11), BPoint(9, 4)); }},
	};
	for (const Case& c : cases) {
		PixelCanvas canvas(20, 16);
		Painter painter(canvas.Target());
		painter.SetHighColor(kWhite);
		c.draw(painter);
		int32 touched = 0;
		for (int32 y = 0; y < 16; y++) {
			for (int32 x = 0; x < 20; x++) {
				if (PixelAt(canvas.Region(), x, y) == kBlack)
					continue;
				touched++;
				EXPECT_TRUE(Box({4, 4, 15, 11}).Contains(x, y))
				    << c.name << " at " << x << "," << y;
			}
		}
		// A shape that drew nothing would pass the bounds check above, so a minimum of painted
		// pixels is required too.
		EXPECT_GT(touched, 10) << c.name;
	}

	// A filled ellipse is solid in its middle and leaves the corners alone.
	PixelCanvas canvas(20, 16);
	Painter painter(canvas.Target());
	painter.SetHighColor(kWhite);
	painter.FillEllipse(BRect(4, 4, 15, 11));
	// The ellipse's centre is at (9.5, 7.5), so (10, 8) is well inside, while the corners of its
	// rectangle lie off the curve.
	EXPECT_EQ(PixelAt(canvas.Region(), 10, 8), kWhite);
	EXPECT_EQ(PixelAt(canvas.Region(), 4, 4), kBlack);
	EXPECT_EQ(PixelAt(canvas.Region(), 15, 11), kBlack);
}

TEST(PainterTest, DrawStringTouchesPixelsInsideItsBox)
{
	PixelCanvas canvas(120, 40, kWhite);
	Painter painter(canvas.Target());
	painter.SetHighColor(kBlack);
	BFont font(be_plain_font);
	font_height height;
	font.GetHeight(&height);
	const BPoint baseline(10, 25);
	float advance = painter.DrawString("Hamburg", baseline);
	EXPECT_FLOAT_EQ(advance, font.StringWidth("Hamburg"));

	int32 touched = 0, onBaselineRow = 0;
	for (int32 y = 0; y < 40; y++) {
		for (int32 x = 0; x < 120; x++) {
			// Whatever is not pure white counts as touched, which includes grey pixels at the
			// edges of letters.
			if (PixelAt(canvas.Region(), x, y) == kWhite)
				continue;
			touched++;
			if (y == 25)
				onBaselineRow++;
			// The box has one pixel of slack on each side: the text starts at x = 10 and ends at
			// 10 + advance, and y grows downwards from the ascent above row 25 to the descent
			// below it. The g in the word reaches into the descent.
			EXPECT_GE(x, 9);
			EXPECT_LE(x, 10 + advance + 1);
			EXPECT_GE(y, 25 - height.ascent - 1);
			EXPECT_LE(y, 25 + height.descent + 1);
		}
	}
	EXPECT_GT(touched, 40);
	// Letters without descenders end on the baseline's row.
	EXPECT_GT(onBaselineRow, 0);
	EXPECT_EQ(PixelAt(canvas.Region(), 12, 26), kWhite) << "below the H: nothing";
}
