/*
 * Draws synthetic pictures through Painter into in-memory canvases and compares the result with
 * pixels worked out in the test itself. MakeBitmap fills a picture from a colour function, so the
 * same function can also supply the expected pixels, while AxisWeights and ReferenceScale compute
 * a scaled picture independently of Painter. Plain copies, tiles and repeated draws must agree
 * exactly; filtered or blended results get a few levels of slack. The later tests turn on state
 * that outlives a Painter, namely what is kept for a bitmap between draws: they reuse it, change
 * the bitmap under it, drop it with ForgetCaches and share it between threads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include <Bitmap.h>
#include <Painter.h>

#include "PixelCompare.h"

namespace {

constexpr rgb_color kBlack = {0, 0, 0, 255};
constexpr rgb_color kBlue = {0, 0, 255, 255};

// A B_RGB32 bitmap whose pixel (x, y) is colour(x, y).
std::unique_ptr<BBitmap> MakeBitmap(int32 width, int32 height,
                                    const std::function<rgb_color(int32, int32)>& colour,
                                    color_space space = B_RGB32)
{
	// BRect edges are inclusive, so a width of 7 spans 0 to 6.
	auto bitmap = std::make_unique<BBitmap>(BRect(0, 0, width - 1, height - 1), space);
	uint8* bits = static_cast<uint8*>(bitmap->WritableBits());
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			rgb_color c = colour(x, y);
			// Rows are stepped by BytesPerRow because they may be padded. The fixed 4 bytes a
			// pixel limits the space argument to 32-bit formats stored as blue, green, red, alpha.
			uint8* p = bits + y * bitmap->BytesPerRow() + x * 4;
			p[0] = c.blue;
			p[1] = c.green;
			p[2] = c.red;
			p[3] = c.alpha;
		}
	}
	return bitmap;
}

// Gives each pixel of a small bitmap its own colour, so a copy that is off by one cannot pass. The
// casts wrap modulo 256, but 53 and 37 are odd, so green still identifies the row and red the
// column within it; (1, 0) gives 37, 7, 29. Alpha is 0 on purpose of the comparison: a B_RGB32
// source must be drawn opaque whatever its fourth byte holds.
rgb_color Distinct(int32 x, int32 y)
{
	return make_color(static_cast<uint8>(x * 37 + y * 11), static_cast<uint8>(y * 53 + 7),
	                  static_cast<uint8>((x ^ y) * 29), 0);
}

// Smooth, but steep enough that a shifted or mirrored sampling shows.
rgb_color Waves(int32 x, int32 y)
{
	// The sine swings between 17.5 and 237.5, so the cast to a byte never wraps.
	auto wave = [](double v) { return static_cast<uint8>(std::lround(127.5 + 110 * std::sin(v))); };
	return make_color(wave(x / 9.0), wave(y / 7.0), wave((x + y) / 13.0), 255);
}

// The filter the fast path stands in for, the slow way: each axis on its
// own, area averaging where it shrinks, bilinear between pixel centres
// where it enlarges.
std::vector<std::vector<double>> AxisWeights(int32 in, int32 out)
{
	// weights[i][j] is the share of input pixel j in output pixel i; each row adds up to 1, apart
	// from floating-point rounding.
	std::vector<std::vector<double>> weights(out, std::vector<double>(in, 0.0));
	double step = double(in) / out;
	for (int32 i = 0; i < out; i++) {
		if (step > 1) {
			// Output pixel i covers the input span from a to b, and each input pixel counts by its
			// overlap with that span. From 3 pixels to 2 the step is 1.5, so output 0 takes 1 /
			// 1.5 = 0.667 of pixel 0 and 0.333 of pixel 1.
			double a = i * step, b = a + step;
			for (int32 j = 0; j < in; j++)
				weights[i][j] = std::max(0.0, std::min(b, j + 1.0) - std::max(a, double(j))) / step;
		} else {
			// The halves convert between pixel edges and pixel centres. From 2 pixels to 4 the
			// step is 0.5, and output 1 lands at 1.5 * 0.5 - 0.5 = 0.25, a mix of 0.75 and 0.25.
			// Output 0 would land at -0.25 and is clamped, which repeats the edge pixel.
			double c = std::clamp((i + 0.5) * step - 0.5, 0.0, in - 1.0);
			int32 j = std::min(static_cast<int32>(c), in - 1);
			double t = c - j;
			weights[i][j] += 1 - t;
			// On the last input pixel the clamp makes t exactly 0, so this test also keeps j + 1
			// inside the row.
			if (t > 0)
				weights[i][j + 1] += t;
		}
	}
	return weights;
}

// Applies the two axes as a product of weights and rounds once, at the end, so no intermediate
// rounding enters the reference. Only the colour bytes are computed; alpha stays as the canvas was
// made.
PixelCanvas ReferenceScale(const BBitmap& bitmap, int32 outWidth, int32 outHeight)
{
	auto wx = AxisWeights(bitmap.Width(), outWidth);
	auto wy = AxisWeights(bitmap.Height(), outHeight);
	PixelRegion src = RegionOf(bitmap);
	PixelCanvas out(outWidth, outHeight);
	for (int32 y = 0; y < outHeight; y++) {
		for (int32 x = 0; x < outWidth; x++) {
			double sum[3] = {0, 0, 0};
			for (int32 sy = 0; sy < bitmap.Height(); sy++) {
				// Most weights are zero when shrinking. Skipping whole source rows here keeps the
				// four nested loops affordable.
				if (wy[y][sy] == 0)
					continue;
				for (int32 sx = 0; sx < bitmap.Width(); sx++) {
					double w = wy[y][sy] * wx[x][sx];
					if (w == 0)
						continue;
					const uint8* p = src.bits + sy * src.bytesPerRow + sx * 4;
					for (int32 c = 0; c < 3; c++)
						sum[c] += w * p[c];
				}
			}
			uint8* q = out.pixels.data() + (y * outWidth + x) * 4;
			for (int32 c = 0; c < 3; c++)
				q[c] = static_cast<uint8>(std::lround(sum[c]));
		}
	}
	return out;
}

// Must be called while a test is running, since gtest has no current test otherwise. The suffix
// tells the cases of one test apart.
std::string TestName(const std::string& suffix)
{
	return std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
	       suffix;
}

} // namespace

TEST(PainterBitmapTest, DrawnAtAPointIsAnExactCopy)
{
	auto bitmap = MakeBitmap(7, 5, Distinct);
	struct Case {
		const char* name;
		BPoint where;
		std::vector<clipping_rect> clip;
		// The origin is added to the drawing position: (1, 1) with origin (2, 1) puts the bitmap's
		// corner at (3, 2).
		BPoint origin;
	} cases[] = {
	    {"inside", BPoint(3, 2), {{0, 0, 15, 9}}, BPoint(0, 0)},
	    {"partly-outside", BPoint(-2, -1), {{0, 0, 15, 9}}, BPoint(0, 0)},
	    {"right-edge", BPoint(12, 7), {{0, 0, 15, 9}}, BPoint(0, 0)},
	    {"clipped", BPoint(3, 2), {{0, 0, 5, 9}, {8, 5, 15, 5}}, BPoint(0, 0)},
	    {"origin", BPoint(1, 1), {{0, 0, 15, 9}}, BPoint(2, 1)},
	};
	for (const Case& c : cases) {
		PixelCanvas canvas(16, 10, kBlue);
		Painter painter(canvas.Target());
		painter.SetClipping(c.clip);
		painter.SetOrigin(c.origin);
		painter.DrawBitmap(bitmap.get(), c.where);

		PixelCanvas expected(16, 10, kBlue);
		// Bitmap and canvas are matched through this corner. At (12, 7) only 4 columns and 3 rows
		// of the 7 by 5 bitmap fit on the canvas; at (-2, -1) the first two columns and the first
		// row are lost.
		int32 left = static_cast<int32>(c.where.x + c.origin.x);
		int32 top = static_cast<int32>(c.where.y + c.origin.y);
		for (int32 y = 0; y < 10; y++) {
			for (int32 x = 0; x < 16; x++) {
				bool visible = false;
				// Clip edges are inclusive and the rectangles form a union. In the "clipped" case
				// columns 6 and 7 lie in neither rectangle, and the second one is a single row
				// high.
				for (const clipping_rect& r : c.clip)
					visible |= x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
				int32 bx = x - left, by = y - top;
				if (!visible || bx < 0 || by < 0 || bx >= 7 || by >= 5)
					continue;
				rgb_color colour = Distinct(bx, by);
				uint8* p = expected.pixels.data() + (y * 16 + x) * 4;
				p[0] = colour.blue;
				p[1] = colour.green;
				p[2] = colour.red;
			}
		}
		EXPECT_TRUE(PixelsMatch(canvas.Region(), expected.Region(), 0, TestName(c.name)));
	}
}

TEST(PainterBitmapTest, SourceRectanglePicksThePart)
{
	auto bitmap = MakeBitmap(8, 8, Distinct);
	PixelCanvas canvas(10, 10, kBlue);
	Painter painter(canvas.Target());
	// Source and destination are both 4 by 2 pixels, so this is a copy without filtering and can
	// be compared exactly.
	painter.DrawBitmap(bitmap.get(), BRect(2, 3, 5, 4), BRect(0, 0, 3, 1));
	EXPECT_TRUE(PixelsMatch(SubRegion(canvas.Region(), 0, 0, 4, 2),
	                        SubRegion(RegionOf(*bitmap), 2, 3, 4, 2), 0, TestName("part")));
	// The first pixels to the right of and below the destination show that nothing spills over.
	EXPECT_EQ(PixelAt(canvas.Region(), 4, 0), kBlue);
	EXPECT_EQ(PixelAt(canvas.Region(), 0, 2), kBlue);
}

TEST(PainterBitmapTest, OtherColourSpacesAreConverted)
{
	const rgb_color background = {0, 0, 255, 255};
	// Pixel bytes are in memory order, so rgb24 {10, 20, 30} is blue 10, green 20, red 30, and the
	// rgb16 pair reads as 0xf800, full red. For "rgba32-quarter", alpha 64 over blue leaves red
	// 255 * 64 / 255 = 64 and blue 255 - 64 = 191.
	struct Case {
		const char* name;
		color_space space;
		std::vector<uint8> pixel; // the bytes of one pixel
		rgb_color expected;
	} cases[] = {
	    {"gray8", B_GRAY8, {100}, {100, 100, 100, 255}},
	    {"cmap8-red", B_CMAP8, {5 * 36}, {255, 0, 0, 255}},
	    {"cmap8-grey", B_CMAP8, {236}, {133, 133, 133, 255}},
	    {"cmap8-transparent", B_CMAP8, {B_TRANSPARENT_MAGIC_CMAP8}, background},
	    {"rgb24", B_RGB24, {10, 20, 30}, {30, 20, 10, 255}},
	    {"rgba32-opaque", B_RGBA32, {0, 255, 0, 255}, {0, 255, 0, 255}},
	    {"rgba32-quarter", B_RGBA32, {0, 0, 255, 64}, {64, 0, 191, 255}},
	    {"rgba32-clear", B_RGBA32, {0, 255, 0, 0}, background},
	    {"rgb16", B_RGB16, {0x00, 0xf8}, {255, 0, 0, 255}},
	};
	for (const Case& c : cases) {
		BBitmap bitmap(BRect(0, 0, 3, 2), c.space);
		ASSERT_EQ(bitmap.InitCheck(), B_OK) << c.name;
		uint8* bits = static_cast<uint8*>(bitmap.WritableBits());
		for (int32 y = 0; y < 3; y++) {
			for (int32 x = 0; x < 4; x++)
				memcpy(bits + y * bitmap.BytesPerRow() + x * c.pixel.size(), c.pixel.data(),
				       c.pixel.size());
		}
		// Each format is drawn both at its own 4 by 3 size and enlarged to 10 by 6, because
		// conversion has to hold with and without scaling. The picture is one flat colour, so
		// filtering must not alter it.
		for (bool scaled : {false, true}) {
			PixelCanvas canvas(12, 8, background);
			Painter painter(canvas.Target());
			BRect dst = scaled ? BRect(1, 1, 10, 6) : BRect(1, 1, 4, 3);
			painter.DrawBitmap(&bitmap, bitmap.Bounds(), dst);
			PixelRegion drawn =
			    SubRegion(canvas.Region(), 1, 1, dst.IntegerWidth() + 1, dst.IntegerHeight() + 1);
			EXPECT_TRUE(
			    PixelsAre(drawn, c.expected, 2, TestName(c.name) + (scaled ? "-scaled" : "")));
			EXPECT_EQ(PixelAt(canvas.Region(), 0, 0), background) << c.name;
		}
	}
}

// A one-pixel checker averages to grey at every reduction, through the
// halved levels and without them.
TEST(PainterBitmapTest, ShrinkingAveragesAreas)
{
	// Equal numbers of 0 and 255 average to 127.5, whereas picking single pixels would give pure
	// black or white.
	auto checker = MakeBitmap(64, 64, [](int32 x, int32 y) {
		uint8 v = ((x + y) & 1) ? 255 : 0;
		return make_color(v, v, v);
	});
	// The sizes mix whole factors (2, 4, 64) with broken ones. At 20 the step is 3.2, and
	// weighting the checker directly would give about 119.5 in the corner, outside the tolerance;
	// averaging 2 by 2 blocks first gives an even grey.
	for (int32 size : {32, 20, 16, 7, 1}) {
		PixelCanvas canvas(size, size);
		Painter painter(canvas.Target());
		painter.DrawBitmap(checker.get(), checker->Bounds(), BRect(0, 0, size - 1, size - 1));
		EXPECT_TRUE(PixelsAre(canvas.Region(), make_color(128, 128, 128), 2,
		                      TestName(std::to_string(size))));
	}
}

TEST(PainterBitmapTest, GradientsStayMonotonic)
{
	auto gradient =
	    MakeBitmap(256, 4, [](int32 x, int32) { return make_color(static_cast<uint8>(x), 0, 0); });
	// One reduction, one enlargement by a single pixel and one by almost three times.
	for (int32 width : {100, 256 + 1, 700}) {
		PixelCanvas canvas(width, 4);
		Painter painter(canvas.Target());
		painter.DrawBitmap(gradient.get(), gradient->Bounds(), BRect(0, 0, width - 1, 3));
		for (int32 y = 0; y < 4; y++) {
			for (int32 x = 1; x < width; x++) {
				// Equal neighbours are allowed, since enlarging 256 levels to 700 pixels has to
				// repeat some.
				ASSERT_GE(PixelAt(canvas.Region(), x, y).red,
				          PixelAt(canvas.Region(), x - 1, y).red)
				    << "width " << width << " at " << x;
			}
		}
		// The ends must keep nearly the full range. At width 100 the first pixel averages source
		// columns 0 to 2.56, which is about 0.8.
		EXPECT_LE(PixelAt(canvas.Region(), 0, 0).red, 2) << width;
		EXPECT_GE(PixelAt(canvas.Region(), width - 1, 0).red, 253) << width;
	}
}

TEST(PainterBitmapTest, ScaledDrawMatchesAReferenceFilter)
{
	// The axes are scaled independently: "stretch" shrinks the width while it enlarges the height.
	// The one-pixel cases leave an axis with no neighbour to blend with.
	struct Case {
		const char* name;
		int32 inWidth, inHeight, outWidth, outHeight;
	} cases[] = {
	    {"shrink-with-levels", 600, 400, 130, 90},
	    {"shrink-odd-sizes", 301, 203, 97, 43},
	    {"shrink-by-less-than-two", 300, 200, 210, 150},
	    {"enlarge", 60, 40, 250, 170},
	    {"stretch", 400, 100, 60, 230},
	    {"one-pixel", 1, 1, 50, 30},
	    {"one-row", 300, 1, 10, 40},
	    {"one-column", 1, 77, 20, 20},
	};
	for (const Case& c : cases) {
		auto bitmap = MakeBitmap(c.inWidth, c.inHeight, Waves);
		PixelCanvas canvas(c.outWidth, c.outHeight);
		Painter painter(canvas.Target());
		painter.DrawBitmap(bitmap.get(), bitmap->Bounds(),
		                   BRect(0, 0, c.outWidth - 1, c.outHeight - 1));
		PixelCanvas expected = ReferenceScale(*bitmap, c.outWidth, c.outHeight);
		// The halved levels average whole blocks, so where a destination
		// pixel cuts through one they differ a little from the exact filter;
		// sampling half a destination pixel off would differ by tens.
		EXPECT_TRUE(PixelsMatch(canvas.Region(), expected.Region(), 6, TestName(c.name)));
	}
}

// However the destination is cut up by the clip, each pixel gets what the
// unclipped draw gives it, cold or from the kept rendition.
TEST(PainterBitmapTest, ClippedRedrawMatchesTheFullDraw)
{
	auto bitmap = MakeBitmap(500, 330, Waves);
	// The fractional edges put the destination off the pixel grid, and it also runs past the left
	// and right sides of the canvas. A clipped draw that worked out its scale from the visible
	// part would sample differently.
	const BRect dst(-7.5f, 3, 180, 140.5f);
	PixelCanvas full(170, 150, kBlue);
	{
		Painter painter(full.Target());
		painter.DrawBitmap(bitmap.get(), bitmap->Bounds(), dst);
	}
	// Covers a strip at the left, two separate rectangles, the bottom edge of the destination, and
	// the whole canvas. Pixel (25, 5), checked below, is inside the destination but only in the
	// last of these clips.
	const std::vector<std::vector<clipping_rect>> clips = {
	    {{0, 0, 20, 149}},
	    {{33, 17, 61, 30}, {100, 100, 169, 149}},
	    {{0, 139, 169, 149}},
	    {{0, 0, 169, 149}},
	};
	// The cold pass drops the caches before each clip, so a clipped draw has to start from
	// nothing; the second pass leaves in place whatever earlier draws kept.
	for (bool cold : {true, false}) {
		for (size_t i = 0; i < clips.size(); i++) {
			if (cold)
				Painter::ForgetCaches(bitmap.get());
			PixelCanvas partial(170, 150, kBlue);
			Painter painter(partial.Target());
			painter.SetClipping(clips[i]);
			painter.DrawBitmap(bitmap.get(), bitmap->Bounds(), dst);
			for (const clipping_rect& r : clips[i]) {
				// Inclusive edges again: 33 to 61 is 29 pixels wide.
				int32 w = r.right - r.left + 1, h = r.bottom - r.top + 1;
				EXPECT_TRUE(PixelsMatch(SubRegion(partial.Region(), r.left, r.top, w, h),
				                        SubRegion(full.Region(), r.left, r.top, w, h), 0,
				                        TestName(std::to_string(i) + (cold ? "-cold" : "-kept"))));
			}
			// Outside the clip, inside the destination: untouched.
			EXPECT_EQ(PixelAt(partial.Region(), 25, 5),
			          i == 3 ? PixelAt(full.Region(), 25, 5) : kBlue);
		}
	}
}

// The kept rendition and levels follow the bitmap: a changed picture is
// drawn changed, at the same size and at another.
TEST(PainterBitmapTest, CachesFollowChangesToTheBitmap)
{
	auto bitmap = MakeBitmap(200, 100, [](int32, int32) { return make_color(0, 0, 0); });
	// Canvas and Painter are new on each call, so anything carried from one draw to the next is
	// kept for the bitmap. The returned canvas lives until the end of the calling expression, long
	// enough for its Region to be compared.
	auto draw = [&](int32 width, int32 height) {
		PixelCanvas canvas(width, height, kBlue);
		Painter painter(canvas.Target());
		painter.DrawBitmap(bitmap.get(), bitmap->Bounds(), BRect(0, 0, width - 1, height - 1));
		return canvas;
	};
	EXPECT_TRUE(PixelsAre(draw(40, 20).Region(), kBlack, 0, TestName("black")));
	// Repeats the same size so that a kept rendition can be used before the picture changes.
	EXPECT_TRUE(PixelsAre(draw(40, 20).Region(), kBlack, 0, TestName("black-again")));

	memset(bitmap->WritableBits(), 0xff, bitmap->BitsLength());
	const rgb_color white = make_color(255, 255, 255);
	// A stale rendition of this size would still be black.
	EXPECT_TRUE(PixelsAre(draw(40, 20).Region(), white, 0, TestName("white")));
	// At a new size there is no finished rendition to reuse, so this catches stale halved levels
	// instead.
	EXPECT_TRUE(PixelsAre(draw(70, 30).Region(), white, 0, TestName("white-other-size")));

	// Sharing another picture's pixels is a change too.
	auto red = MakeBitmap(200, 100, [](int32, int32) { return make_color(255, 0, 0); });
	// The 70 by 30 draw just above was white, so a draw that missed the change would show white
	// here.
	ASSERT_TRUE(bitmap->ShareFrom(*red));
	EXPECT_TRUE(PixelsAre(draw(70, 30).Region(), make_color(255, 0, 0), 0, TestName("shared")));
}

TEST(PainterBitmapTest, AlphaIsCompositedWhenScaled)
{
	// The colours meet at column 20, which a reduction by 4 maps to the edge of destination column
	// 5, so no output pixel mixes the two halves.
	auto translucent = MakeBitmap(
	    40, 40,
	    [](int32 x, int32) {
		    return x < 20 ? make_color(255, 0, 0, 128) : make_color(0, 255, 0, 0);
	    },
	    B_RGBA32);
	PixelCanvas canvas(10, 10, kBlue);
	Painter painter(canvas.Target());
	painter.DrawBitmap(translucent.get(), translucent->Bounds(), BRect(0, 0, 9, 9));
	// Alpha 128 over blue gives red 128 and blue 255 - 128 = 127.
	EXPECT_TRUE(PixelsAre(SubRegion(canvas.Region(), 0, 0, 5, 10), make_color(128, 0, 127), 2,
	                      TestName("half-red")));
	// Fully transparent green must leave no trace, hence no tolerance.
	EXPECT_TRUE(PixelsAre(SubRegion(canvas.Region(), 5, 0, 5, 10), kBlue, 0, TestName("clear")));
}

TEST(PainterBitmapTest, TilesRepeatFromThePhase)
{
	auto tile = MakeBitmap(3, 2, Distinct);
	PixelCanvas canvas(12, 9, kBlue);
	Painter painter(canvas.Target());
	painter.TileBitmap(tile.get(), BRect(1, 1, 10, 7), BPoint(2, 0));
	for (int32 y = 0; y < 9; y++) {
		for (int32 x = 0; x < 12; x++) {
			bool inside = x >= 1 && x <= 10 && y >= 1 && y <= 7;
			rgb_color expected = kBlue;
			if (inside) {
				// The phase is where a tile corner falls. C++ keeps the sign of a remainder, so 3
				// is added before the second one: x = 1 gives -1, then 2, the tile's last column.
				// The vertical phase is 0 and y is never negative, so y % 2 is enough.
				expected = Distinct(((x - 2) % 3 + 3) % 3, y % 2);
				// Distinct returns alpha 0, but the whole colour is compared and the canvas is
				// opaque.
				expected.alpha = 255;
			}
			ASSERT_EQ(PixelAt(canvas.Region(), x, y), expected) << x << "," << y;
		}
	}
}

// Windows draw on their own threads, often the same picture: the kept
// levels and renditions are shared safely, at the same size and at others.
TEST(PainterBitmapTest, OnePictureDrawnFromSeveralThreads)
{
	auto bitmap = MakeBitmap(640, 480, Waves);
	// 200 by 150 appears twice so that two threads want the same rendition, while the others
	// compete only for what is shared between sizes.
	const int32 sizes[][2] = {{200, 150}, {97, 61}, {200, 150}, {320, 100}};
	std::vector<PixelCanvas> alone;
	for (const auto& size : sizes) {
		alone.emplace_back(size[0], size[1]);
		Painter painter(alone.back().Target());
		painter.DrawBitmap(bitmap.get(), bitmap->Bounds(), BRect(0, 0, size[0] - 1, size[1] - 1));
	}
	// The single-threaded draws above have filled the caches; dropping them makes the threads
	// build them concurrently.
	Painter::ForgetCaches(bitmap.get());

	std::vector<PixelCanvas> together;
	// All canvases are made before a thread starts, because growing the vector later could move
	// one that is being drawn into.
	for (const auto& size : sizes)
		together.emplace_back(size[0], size[1]);
	std::vector<std::thread> threads;
	for (size_t i = 0; i < together.size(); i++) {
		// The index is captured by value since the loop goes on changing it. Each thread writes
		// only to its own canvas, so the bitmap and its caches are what they share.
		threads.emplace_back([&, i] {
			Painter painter(together[i].Target());
			// The first round may find the caches missing; later ones can reuse them.
			for (int32 round = 0; round < 5; round++) {
				painter.DrawBitmap(bitmap.get(), bitmap->Bounds(),
				                   BRect(0, 0, sizes[i][0] - 1, sizes[i][1] - 1));
			}
		});
	}
	for (std::thread& t : threads)
		t.join();
	for (size_t i = 0; i < together.size(); i++) {
		EXPECT_TRUE(
		    PixelsMatch(together[i].Region(), alone[i].Region(), 0, TestName(std::to_string(i))));
	}
}

// A benchmark or a window may drop a picture's caches while another thread
// draws it for the first time, when the caches are just being made.
TEST(PainterBitmapTest, CachesDroppedWhileAnotherThreadMakesThem)
{
	// The expected picture comes from a separate bitmap with the same contents, drawn with no
	// other thread involved.
	PixelCanvas expected(60, 40);
	{
		auto bitmap = MakeBitmap(130, 90, Waves);
		Painter painter(expected.Target());
		painter.DrawBitmap(bitmap.get(), bitmap->Bounds(), BRect(0, 0, 59, 39));
	}
	for (int32 round = 0; round < 20; round++) {
		// A new bitmap in each round means its first draw has to make the caches again. How the
		// two threads overlap is up to the scheduler, so the round is repeated.
		auto bitmap = MakeBitmap(130, 90, Waves);
		PixelCanvas canvas(60, 40);
		std::thread drawer([&] {
			Painter painter(canvas.Target());
			for (int32 i = 0; i < 3; i++)
				painter.DrawBitmap(bitmap.get(), bitmap->Bounds(), BRect(0, 0, 59, 39));
		});
		for (int32 i = 0; i < 50; i++)
			Painter::ForgetCaches(bitmap.get());
		// The join must come before the canvas is read, and before canvas and bitmap go out of
		// scope while the drawer still refers to them.
		drawer.join();
		EXPECT_TRUE(PixelsMatch(canvas.Region(), expected.Region(), 0,
		                        TestName("round " + std::to_string(round))));
	}
}
