// What views draw, as it reaches the (headless) screen: fills with their
// edges, bitmaps at a point and scaled, clipping to a view and to its scroll
// offset, view colours and view bitmaps, and what gets uploaded.

#include <cstdio>
#include <cstring>
#include <vector>

#include <Bitmap.h>
#include <ControlLook.h>
#include <StringView.h>
#include <TranslationUtils.h>
#include <unistd.h>

#include "WindowTestSupport.h"

namespace {

// A window with one blue background view filling it and, inside at
// (10, 10), the view under test.
struct Scene {
	BWindow* window;
	HookView* background;
	HookView* view;
};

// Builds the tree but does not show it, so a test can still change colours or hooks before Shown.
// A null draw leaves the view with nothing but its view colour, or its view bitmap once one is
// set.
Scene MakeScene(BRect viewFrame, std::function<void(BView*, BRect)> draw)
{
	Scene scene;
	// Frames include both edges: 100 to 219 and 100 to 179 make a window of 120 x 80 pixels, with
	// (0, 0) at its top left.
	scene.window = new BWindow(BRect(100, 100, 219, 179), "drawing", B_TITLED_WINDOW, 0);
	scene.background = new HookView(scene.window->Bounds(), "background", B_FOLLOW_ALL_SIDES);
	scene.background->SetViewColor(kBlue);
	scene.view = new HookView(viewFrame, "view");
	scene.view->SetViewColor(kWhite);
	scene.view->onDraw = std::move(draw);
	scene.background->AddChild(scene.view);
	scene.window->AddChild(scene.background);
	return scene;
}

// Calls color once for each pixel, row by row, with (0, 0) at the top left. The caller deletes the
// bitmap, and must not do so while a draw hook can still use it.
BBitmap* MakeBitmap(int32 width, int32 height, std::function<rgb_color(int32, int32)> color)
{
	auto* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGB32);
	for (int32 y = 0; y < height; y++) {
		// Rows are stepped by BytesPerRow and not by width * 4, since a row may end in padding.
		auto* row = reinterpret_cast<uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow();
		for (int32 x = 0; x < width; x++) {
			rgb_color c = color(x, y);
			// B_RGB32 keeps its bytes in the order blue, green, red, then a fourth byte, filled
			// here with 255.
			row[x * 4] = c.blue;
			row[x * 4 + 1] = c.green;
			row[x * 4 + 2] = c.red;
			row[x * 4 + 3] = 255;
		}
	}
	return bitmap;
}

}

class ViewDrawingTest : public HeadlessTest {};

TEST_F(ViewDrawingTest, FillRectCoversItsEdgesAndNoMore)
{
	Scene scene = MakeScene(BRect(10, 10, 59, 49), [](BView* v, BRect) {
		v->SetHighColor(kRed);
		v->FillRect(BRect(5, 5, 14, 9));
	});
	Shown(scene.window);
	WindowPixels px = server->ReadPixels(scene.window);
	// Asserted before any pixel is looked at, as the positions below only make sense in a window
	// of this size.
	ASSERT_EQ(px.width, 120);
	ASSERT_EQ(px.height, 80);
	// View (5, 5)..(14, 9) is window (15, 15)..(24, 19): 10 x 5 pixels.
	EXPECT_TRUE(PixelIs(px, 15, 15, kRed));
	EXPECT_TRUE(PixelIs(px, 24, 19, kRed));
	// One pixel beyond each side in turn: left (14), right (25), below (20) and above (14). A fill
	// that is one pixel too large fails here, one that is too small fails at the two red corners.
	EXPECT_TRUE(PixelIs(px, 14, 15, kWhite));
	EXPECT_TRUE(PixelIs(px, 25, 19, kWhite));
	EXPECT_TRUE(PixelIs(px, 24, 20, kWhite));
	EXPECT_TRUE(PixelIs(px, 15, 14, kWhite));
	// The view's own edges: (10, 10)..(59, 49) white, the parent around it.
	EXPECT_TRUE(PixelIs(px, 59, 49, kWhite));
	EXPECT_TRUE(PixelIs(px, 60, 49, kBlue));
	EXPECT_TRUE(PixelIs(px, 9, 10, kBlue));
	Close(scene.window);
}

TEST_F(ViewDrawingTest, DrawingIsClippedToTheViewAndItsScrollOffset)
{
	Scene scene = MakeScene(BRect(10, 10, 29, 29), [](BView* v, BRect) {
		v->SetHighColor(kRed);
		// Far larger than the view on every side, so that only clipping can stop the red at the
		// view's edges, 10 and 29 in the window.
		v->FillRect(BRect(-1000, -1000, 1000, 1000));
	});
	Shown(scene.window);
	WindowPixels px = server->ReadPixels(scene.window);
	EXPECT_TRUE(PixelIs(px, 10, 10, kRed));
	EXPECT_TRUE(PixelIs(px, 29, 29, kRed));
	EXPECT_TRUE(PixelIs(px, 30, 29, kBlue));
	EXPECT_TRUE(PixelIs(px, 9, 9, kBlue));

	// Scrolled, the view shows (50, 50)..(69, 69) of its coordinates.
	ASSERT_TRUE(scene.window->Lock());
	// The window's thread runs the draw hook, so the scroll and the new hook are both put in place
	// under one lock. No draw can then see the new offset with the old hook.
	scene.view->ScrollTo(50, 50);
	EXPECT_EQ(scene.view->Bounds(), BRect(50, 50, 69, 69));
	scene.view->onDraw = [](BView* v, BRect) {
		v->SetHighColor(kRed);
		v->FillRect(BRect(0, 0, 40, 40));  // out of sight
		v->SetHighColor(kGreen);
		v->FillRect(BRect(50, 50, 54, 54));
	};
	scene.window->Unlock();
	ASSERT_TRUE(Idle());
	px = server->ReadPixels(scene.window);
	// With the offset at 50, view point (50, 50) lies at window (10, 10), so the green square
	// 50..54 covers 10..14 and (15, 15) is already white. Any red would mean that the first fill
	// was drawn without the offset.
	EXPECT_TRUE(PixelIs(px, 10, 10, kGreen));
	EXPECT_TRUE(PixelIs(px, 14, 14, kGreen));
	EXPECT_TRUE(PixelIs(px, 15, 15, kWhite));
	EXPECT_TRUE(PixelIs(px, 29, 29, kWhite));
	Close(scene.window);
}

TEST_F(ViewDrawingTest, AParentDoesNotDrawOverItsChildren)
{
	Scene scene = MakeScene(BRect(10, 10, 29, 29), nullptr);
	Shown(scene.window);
	// Drawing outside Draw, with the window locked, reaches the screen
	// when the lock is released and the window gets to it.
	ASSERT_TRUE(scene.window->Lock());
	scene.background->SetHighColor(kRed);
	// This rectangle includes the child's area, (10, 10)..(29, 29), which has to stay white
	// although the child itself is not asked to draw again.
	scene.background->FillRect(scene.background->Bounds());
	scene.window->Unlock();
	ASSERT_TRUE(Idle());
	WindowPixels px = server->ReadPixels(scene.window);
	EXPECT_TRUE(PixelIs(px, 0, 0, kRed));
	EXPECT_TRUE(PixelIs(px, 9, 10, kRed));
	EXPECT_TRUE(PixelIs(px, 10, 10, kWhite));
	EXPECT_TRUE(PixelIs(px, 29, 29, kWhite));
	Close(scene.window);
}

TEST_F(ViewDrawingTest, BitmapAtAPointIsCopiedPixelForPixel)
{
	// The largest values are 4 * 40 = 160 and 2 * 60 = 120, so nothing wraps in a uint8 and all
	// fifteen pixels differ. A swapped row, column or channel therefore shows.
	auto color = [](int32 x, int32 y) { return make_color(uint8(x * 40), uint8(y * 60), 7); };
	BBitmap* bitmap = MakeBitmap(5, 3, color);
	// The hook keeps only the pointer, which is why the bitmap is deleted after the window is
	// closed.
	Scene scene = MakeScene(BRect(10, 10, 59, 49), [bitmap](BView* v, BRect) {
		v->DrawBitmap(bitmap, BPoint(2, 3));
	});
	Shown(scene.window);
	WindowPixels px = server->ReadPixels(scene.window);
	// The view's origin (10, 10) plus the point (2, 3) puts the bitmap's first pixel at window
	// (12, 13). Its five columns end at 16 and its three rows at 15, so 17 and 16 below are the
	// first ones outside.
	for (int32 y = 0; y < 3; y++) {
		for (int32 x = 0; x < 5; x++)
			EXPECT_TRUE(PixelIs(px, 12 + x, 13 + y, color(x, y)));
	}
	EXPECT_TRUE(PixelIs(px, 17, 13, kWhite));
	EXPECT_TRUE(PixelIs(px, 12, 16, kWhite));

	// The recorded operation is in the view's coordinates, not the window's: a 5 x 3 source (0,
	// 0)..(4, 2) placed at (2, 3) ends at (6, 5).
	std::vector<DrawOp> ops = server->DrawOps(scene.view);
	ASSERT_FALSE(ops.empty());
	EXPECT_EQ(ops.back().kind, DrawOp::DRAW_BITMAP);
	EXPECT_EQ(ops.back().source, BRect(0, 0, 4, 2));
	EXPECT_EQ(ops.back().destination, BRect(2, 3, 6, 5));
	Close(scene.window);
	delete bitmap;
}

TEST_F(ViewDrawingTest, BitmapIntoARectangleIsScaled)
{
	// Left half red, right half green, scaled from 4 x 2 to 40 x 20.
	BBitmap* bitmap = MakeBitmap(4, 2, [](int32 x, int32) { return x < 2 ? kRed : kGreen; });
	Scene scene = MakeScene(BRect(10, 10, 59, 49), [bitmap](BView* v, BRect) {
		v->DrawBitmap(bitmap, BRect(0, 0, 39, 19));
	});
	Shown(scene.window);
	WindowPixels px = server->ReadPixels(scene.window);
	// Away from the seam in the middle, where the filter blends the two.
	EXPECT_TRUE(PixelIs(px, 10, 10, kRed, 8));
	// The picture covers window columns 10 to 49 with its seam between 29 and 30, so columns 20
	// and 40 are well clear of it. The last argument allows for small differences left by the
	// scaling.
	EXPECT_TRUE(PixelIs(px, 20, 29, kRed, 8));
	EXPECT_TRUE(PixelIs(px, 40, 20, kGreen, 8));
	EXPECT_TRUE(PixelIs(px, 49, 29, kGreen, 8));
	EXPECT_TRUE(PixelIs(px, 50, 20, kWhite));
	EXPECT_TRUE(PixelIs(px, 20, 30, kWhite));
	Close(scene.window);
	delete bitmap;
}

TEST_F(ViewDrawingTest, TransparentViewColourKeepsTheParentsPixels)
{
	Scene scene = MakeScene(BRect(10, 10, 29, 29), nullptr);
	// Replaces the white that MakeScene set, so the view paints no ground of its own and the
	// parent's blue remains.
	scene.view->SetViewColor(B_TRANSPARENT_COLOR);
	Shown(scene.window);
	EXPECT_TRUE(PixelIs(server->ReadPixels(scene.window), 15, 15, kBlue));
	Close(scene.window);
}

TEST_F(ViewDrawingTest, AHiddenViewShowsWhatIsBehindIt)
{
	Scene scene = MakeScene(BRect(10, 10, 29, 29), nullptr);
	Shown(scene.window);
	EXPECT_TRUE(PixelIs(server->ReadPixels(scene.window), 15, 15, kWhite));
	// The window is running by now, so hiding and showing take its lock. The pixels are read only
	// after Idle, when the redraw that follows has been done.
	ASSERT_TRUE(scene.window->Lock());
	scene.view->Hide();
	scene.window->Unlock();
	ASSERT_TRUE(Idle());
	EXPECT_TRUE(PixelIs(server->ReadPixels(scene.window), 15, 15, kBlue));
	ASSERT_TRUE(scene.window->Lock());
	scene.view->Show();
	scene.window->Unlock();
	ASSERT_TRUE(Idle());
	EXPECT_TRUE(PixelIs(server->ReadPixels(scene.window), 15, 15, kWhite));
	Close(scene.window);
}

TEST_F(ViewDrawingTest, ViewBitmapIsACopyAndCanTile)
{
	BBitmap* tile = MakeBitmap(2, 2, [](int32 x, int32 y) { return (x + y) % 2 ? kRed : kGreen; });
	Scene scene = MakeScene(BRect(10, 10, 29, 29), nullptr);
	scene.view->SetViewBitmap(tile);
	// The view keeps its own copy.
	delete tile;
	Shown(scene.window);
	WindowPixels px = server->ReadPixels(scene.window);
	// The tiles start at the view's origin, so a pixel's colour follows from its view coordinates:
	// (11, 10) is (1, 0), an odd sum and red; (28, 29) is (18, 19), sum 37 and red; (29, 29) is
	// (19, 19), sum 38 and green.
	EXPECT_TRUE(PixelIs(px, 10, 10, kGreen));
	EXPECT_TRUE(PixelIs(px, 11, 10, kRed));
	EXPECT_TRUE(PixelIs(px, 28, 29, kRed));
	EXPECT_TRUE(PixelIs(px, 29, 29, kGreen));

	// Anchored without tiling: drawn once where asked, the view colour
	// elsewhere.
	BBitmap* picture = MakeBitmap(4, 4, [](int32, int32) { return kRed; });
	ASSERT_TRUE(scene.window->Lock());
	// The 0 for the options is what turns tiling off. The destination (2, 2)..(5, 5) is window
	// (12, 12)..(15, 15), the same size as the picture, so nothing is scaled.
	scene.view->SetViewBitmap(picture, picture->Bounds(), BRect(2, 2, 5, 5),
		B_FOLLOW_TOP | B_FOLLOW_LEFT, 0);
	scene.window->Unlock();
	delete picture;
	ASSERT_TRUE(Idle());
	px = server->ReadPixels(scene.window);
	EXPECT_TRUE(PixelIs(px, 12, 12, kRed));
	EXPECT_TRUE(PixelIs(px, 15, 15, kRed));
	EXPECT_TRUE(PixelIs(px, 16, 16, kWhite));
	EXPECT_TRUE(PixelIs(px, 11, 11, kWhite));
	Close(scene.window);
}

TEST_F(ViewDrawingTest, InvalidationsCoalesceAndOnlyTheDamageIsUploaded)
{
	Scene scene = MakeScene(BRect(10, 10, 109, 69), nullptr);
	Shown(scene.window);
	// Taking the rectangles also clears them, so the uploads of the first full draw are not
	// counted below.
	server->TakeUploadedRects(scene.window);
	int32 drawsBefore = scene.view->draws;

	// All three calls are made under one lock, so the window's thread cannot draw between them and
	// a single draw has to serve them all.
	ASSERT_TRUE(scene.window->Lock());
	scene.view->Invalidate(BRect(10, 10, 19, 19));
	scene.view->Invalidate(BRect(12, 12, 15, 15));  // already covered
	scene.view->Invalidate(BRect(50, 40, 59, 49));
	scene.window->Unlock();
	ASSERT_TRUE(Idle());

	EXPECT_EQ(scene.view->draws, drawsBefore + 1);
	std::vector<BRect> uploads = server->TakeUploadedRects(scene.window);
	int64 area = 0;
	for (const BRect& r : uploads) {
		// Edges are inclusive, hence the + 1: a rectangle from 20 to 29 is 10 pixels wide.
		area += int64(r.IntegerWidth() + 1) * (r.IntegerHeight() + 1);
		// In window coordinates, within one of the two damaged squares.
		EXPECT_TRUE(BRect(20, 20, 29, 29).Contains(r) || BRect(60, 50, 69, 59).Contains(r))
			<< r.left << "," << r.top << "," << r.right << "," << r.bottom;
	}
	// Two squares of 10 x 10 pixels. A smaller sum means that damage was missed, a larger one that
	// some pixels were sent twice, for instance for the rectangle already covered.
	EXPECT_EQ(area, 200);

	// Drawing outside Draw uploads what it touched.
	ASSERT_TRUE(scene.window->Lock());
	scene.view->SetHighColor(kRed);
	scene.view->FillRect(BRect(0, 0, 3, 1));
	scene.window->Unlock();
	ASSERT_TRUE(Idle());
	uploads = server->TakeUploadedRects(scene.window);
	area = 0;
	for (const BRect& r : uploads)
		area += int64(r.IntegerWidth() + 1) * (r.IntegerHeight() + 1);
	// The fill is 4 x 2 = 8 pixels, the least that must be sent. The upper bound, 6 x 4, leaves
	// room for a margin of one pixel on each side.
	EXPECT_GE(area, 8);
	EXPECT_LE(area, 6 * 4);
	// Window (13, 11) is view (3, 1), the last corner of the fill.
	EXPECT_TRUE(PixelIs(server->ReadPixels(scene.window), 13, 11, kRed));
	Close(scene.window);
}

TEST_F(ViewDrawingTest, ViewsInABitmapWriteItsPixels)
{
	// The last argument lets the bitmap take views as children. Adding, drawing and removing them
	// is done below with the bitmap locked, as with a window.
	BBitmap target(BRect(0, 0, 9, 9), B_RGB32, true);
	BView* view = new BView(target.Bounds(), "offscreen", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	ASSERT_TRUE(target.Lock());
	target.AddChild(view);
	EXPECT_EQ(target.FindView("offscreen"), view);
	view->SetHighColor(kRed);
	view->FillRect(BRect(2, 3, 4, 5));
	target.Unlock();
	// Asks for Bits on each call and keeps no pointer, so it still reads the right pixels once the
	// target shares the source's. The fourth byte is left out of the comparison.
	auto pixel = [&](int32 x, int32 y) {
		const uint8* p = static_cast<const uint8*>(target.Bits()) + y * target.BytesPerRow() + x * 4;
		return make_color(p[2], p[1], p[0]);
	};
	EXPECT_EQ(pixel(2, 3), kRed);
	EXPECT_EQ(pixel(4, 5), kRed);
	EXPECT_NE(pixel(5, 5), kRed);

	// A whole bitmap of the same bounds and space drawn at the origin is
	// shared, not copied; the copy stays right once the source changes.
	BBitmap* source = MakeBitmap(10, 10, [](int32 x, int32) { return x < 5 ? kGreen : kBlue; });
	ASSERT_TRUE(target.Lock());
	view->DrawBitmap(source, source->Bounds(), source->Bounds());
	target.Unlock();
	EXPECT_TRUE(target.IsShared());
	EXPECT_EQ(pixel(0, 0), kGreen);
	EXPECT_EQ(pixel(9, 9), kBlue);
	// Changing the source through WritableBits has to end the sharing first. Were the shared
	// pixels written in place, the target's green would turn to zero as well.
	std::memset(source->WritableBits(), 0, source->BitsLength());
	EXPECT_EQ(pixel(0, 0), kGreen);
	delete source;

	ASSERT_TRUE(target.Lock());
	// The view is taken out before it is deleted, so the bitmap holds no pointer to it when it
	// goes out of scope.
	EXPECT_TRUE(target.RemoveChild(view));
	target.Unlock();
	delete view;
}

TEST_F(ViewDrawingTest, WhatReachedTheScreenSavesAsPNG)
{
	Scene scene = MakeScene(BRect(10, 10, 29, 29), [](BView* v, BRect) {
		v->SetHighColor(kRed);
		v->FillRect(BRect(0, 0, 4, 4));
	});
	Shown(scene.window);
	// An array and not a pointer to a literal, because mkstemp writes the chosen name over the
	// X's.
	char path[] = "/tmp/lumo-window-XXXXXX";
	int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	// Only the name is needed: SavePNG opens the path itself.
	close(fd);
	ASSERT_EQ(server->SavePNG(scene.window, path), B_OK);
	BBitmap* saved = BTranslationUtils::GetBitmap(path);
	// Removed before the check on saved, so a picture that cannot be read leaves no file behind.
	unlink(path);
	ASSERT_NE(saved, nullptr);
	EXPECT_EQ(saved->Bounds(), BRect(0, 0, 119, 79));
	auto pixel = [&](int32 x, int32 y) {
		const uint8* p = static_cast<const uint8*>(saved->Bits()) + y * saved->BytesPerRow() + x * 4;
		return make_color(p[2], p[1], p[0]);
	};
	// The file holds the whole window, so these are window coordinates: (10, 10) is the view's red
	// corner, (20, 20) lies past its 5 x 5 square and (0, 0) is the background.
	EXPECT_EQ(pixel(10, 10), kRed);
	EXPECT_EQ(pixel(20, 20), kWhite);
	EXPECT_EQ(pixel(0, 0), kBlue);
	delete saved;
	Close(scene.window);
}

TEST_F(ViewDrawingTest, TextOfALineTallViewKeepsItsDescentInside)
{
	// A status line exactly one line of text tall, as the viewer's is: the
	// lowest marks of the text (descenders, underscores in a file name)
	// must land on its last rows, not below them.
	BWindow* window = new BWindow(BRect(100, 100, 219, 139), "text", B_TITLED_WINDOW, 0);
	auto* background = new HookView(window->Bounds(), "background", B_FOLLOW_ALL_SIDES);
	background->SetViewColor(kBlue);
	window->AddChild(background);
	window->Lock();
	// The height is measured on a view that is already in a window, and with that window locked.
	float line = lumo::LineHeight(background);
	window->Unlock();
	// Takes in both edges: a line height of 15 would give rows 10 to 24, exactly fifteen.
	auto* status = new BStringView(BRect(0, 10, 119, 10 + line - 1), "status", "____ gypq");
	status->SetViewColor(kWhite);
	status->SetHighColor(kBlack);
	background->AddChild(status);
	window->Lock();
	// Limits the search below to the columns of the underscores, so that the descenders of the
	// letters after them cannot pass for underscores.
	float underscoreEnd = status->StringWidth("____");
	window->Unlock();
	Shown(window);
	WindowPixels px = server->ReadPixels(window);
	auto inkInRow = [&](int32 y, int32 fromX, int32 toX) {
		for (int32 x = fromX; x <= toX; x++) {
			rgb_color c = px.At(x, y);
			// Text edges are smoothed, so dark grey counts as ink too, while the white ground does
			// not.
			if (c.red < 160 && c.green < 160 && c.blue < 160)
				return true;
		}
		return false;
	};
	int32 bottom = int32(10 + line - 1);
	bool underscores = false;
	for (int32 y = 10; y <= bottom; y++)
		underscores = underscores || inkInRow(y, 0, int32(underscoreEnd) - 1);
	EXPECT_TRUE(underscores) << "the underscores fell below the view";
	// Nothing of the text is above the view either.
	EXPECT_FALSE(inkInRow(9, 0, 119));
	Close(window);
}

TEST_F(ViewDrawingTest, AWindowMakesItsPixelsWhenItFirstDraws)
{
	// Panels are made long before they are shown, if ever: until then
	// their pixels take no memory.
	auto resident = [] {
		// The second number in statm is the count of resident pages, which the page size turns
		// into bytes. If the file cannot be opened or read, the result is 0.
		long pages = 0;
		long total = 0;
		FILE* statm = fopen("/proc/self/statm", "r");
		if (statm != nullptr) {
			if (fscanf(statm, "%ld %ld", &total, &pages) != 2)
				pages = 0;
			fclose(statm);
		}
		return int64(pages) * sysconf(_SC_PAGESIZE);
	};
	const int kWindows = 8;
	// A window of 1024 x 1024 pixels at four bytes each is 4 MiB. Eight would take 32 MiB, and the
	// check allows a quarter of that, 8 MiB, for everything else that making them costs.
	const int64 kWindowBytes = 1024 * 1024 * 4;
	int64 before = resident();
	std::vector<BWindow*> windows;
	for (int i = 0; i < kWindows; i++)
		windows.push_back(new BWindow(BRect(0, 0, 1023, 1023), "panel", B_TITLED_WINDOW, 0));
	int64 grown = resident() - before;
	EXPECT_LT(grown, kWindows * kWindowBytes / 4) << "hidden windows took " << grown << " bytes";

	// Shown, a window draws all of itself.
	BWindow* shown = windows.back();
	// Taken off the list because it is closed on its own; the loop at the end closes the other
	// seven, which were never shown.
	windows.pop_back();
	auto* view = new HookView(shown->Bounds(), "view", B_FOLLOW_ALL_SIDES);
	view->SetViewColor(kGreen);
	shown->AddChild(view);
	Shown(shown);
	WindowPixels px = server->ReadPixels(shown);
	EXPECT_TRUE(PixelIs(px, 0, 0, kGreen));
	EXPECT_TRUE(PixelIs(px, 1023, 1023, kGreen));
	Close(shown);
	for (BWindow* window : windows)
		Close(window);
}
