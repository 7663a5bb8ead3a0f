#include <gtest/gtest.h>

#include <Bitmap.h>
#include <Entry.h>
#include <MenuItem.h>
#include <ScrollBar.h>

#include "TempDir.h"
#include "ViewerHarness.h"

namespace {

const rgb_color kRed = {200, 30, 30, 255};
const rgb_color kBlue = {20, 40, 210, 255};

// A point inside the image view, in window coordinates.
const BPoint kInsideView(300, 240);

bool Same(rgb_color a, rgb_color b)
{
	return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

entry_ref RefFor(const std::string& path)
{
	entry_ref ref;
	EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK);
	return ref;
}

} // namespace

TEST(ImageViewTest, EmptyViewIsBlack)
{
	ViewerHarness h;
	h.fWindow->Lock();
	EXPECT_FALSE(h.fView->HasImage());
	EXPECT_EQ(h.fView->fBitmap, nullptr);
	BRect frame = h.fView->ConvertToParent(h.fView->Bounds());
	frame = h.fView->Parent()->ConvertToParent(frame);
	h.fWindow->Unlock();
	WindowPixels pixels = h.fServer->ReadPixels(h.fWindow);
	EXPECT_TRUE(Same(pixels.At(frame.left + 5, frame.top + 5), {0, 0, 0, 255}));
	EXPECT_TRUE(Same(pixels.At(frame.right - 5, frame.bottom - 5), {0, 0, 0, 255}));
}

// A failed load keeps the last good picture, drops only the decoded one,
// and touches neither the scroll position nor the status line.
TEST(ImageViewTest, LoadsKeepTheLastGoodPicture)
{
	TempDir dir;
	WriteBMP(dir.PathOf("big.bmp"), 1000, 900, kRed);
	std::string junk = dir.WriteFile("junk.bmp", "BM but nothing else");
	ViewerHarness h({dir.PathOf("big.bmp")});

	h.fWindow->Lock();
	h.fView->ScrollTo(40, 30);
	std::string status = h.fWindow->fStatusBar->Text();
	entry_ref ref = RefFor(junk);
	EXPECT_FALSE(h.fView->NewImage(&ref));
	EXPECT_TRUE(h.fView->HasImage());
	EXPECT_EQ(h.fView->fDecodedBitmap, nullptr);
	ASSERT_NE(h.fView->fBitmap, nullptr);
	EXPECT_EQ(h.fView->fBitmap->Bounds(), BRect(0, 0, 999, 899));
	EXPECT_EQ(h.fView->Bounds().LeftTop(), BPoint(40, 30));
	EXPECT_EQ(std::string(h.fWindow->fStatusBar->Text()), status);
	h.fWindow->Unlock();
}

// Whatever the decoded colour space, the view keeps a 32-bit copy of the
// same bounds and the same pixels.
TEST(ImageViewTest, CopyIsThirtyTwoBit)
{
	TempDir dir;
	WriteAlphaPNG(dir.PathOf("alpha.png"), 20, 10, kBlue);
	ViewerHarness h({dir.PathOf("alpha.png")});
	h.fWindow->Lock();
	ASSERT_NE(h.fView->fBitmap, nullptr);
	ASSERT_NE(h.fView->fDecodedBitmap, nullptr);
	EXPECT_EQ(h.fView->fDecodedBitmap->ColorSpace(), B_RGBA32);
	EXPECT_EQ(h.fView->fBitmap->ColorSpace(), B_RGB32);
	EXPECT_EQ(h.fView->fBitmap->Bounds(), BRect(0, 0, 19, 9));
	const uint8* bits = static_cast<const uint8*>(h.fView->fBitmap->Bits());
	int32 bpr = h.fView->fBitmap->BytesPerRow();
	// B, G, R in memory, in the opaque half.
	EXPECT_EQ(bits[9 * bpr + 2 * 4 + 2], kBlue.red);
	EXPECT_EQ(bits[9 * bpr + 2 * 4 + 0], kBlue.blue);
	h.fWindow->Unlock();
}

TEST(ImageViewTest, DropsOpenTheFirstFileOnly)
{
	TempDir dir, other;
	WriteBMP(dir.PathOf("a.bmp"), 11, 7, kRed);
	WriteBMP(other.PathOf("d1.bmp"), 21, 7, kRed);
	WriteBMP(other.PathOf("d2.bmp"), 22, 7, kRed);
	WriteBMP(other.PathOf("d3.bmp"), 23, 7, kRed);
	std::string junk = other.WriteFile("junk.gif", "GIF89a nothing");

	ViewerHarness h;
	auto navEnabled = [&] {
		h.fWindow->Lock();
		bool enabled = h.fWindow->fNextItem->IsEnabled() || h.fWindow->fBackItem->IsEnabled() ||
		               h.fWindow->fRandomItem->IsEnabled();
		h.fWindow->Unlock();
		return enabled;
	};
	// Nothing to step through yet: a drop that does not load leaves the
	// navigation items off.
	h.fServer->DropFiles(h.fWindow, kInsideView, {junk});
	h.Idle();
	EXPECT_EQ(h.ShownWidth(), 0);
	EXPECT_FALSE(navEnabled());

	h.fServer->DropFiles(h.fWindow, kInsideView,
	                     {other.PathOf("d2.bmp"), other.PathOf("d3.bmp"), dir.PathOf("a.bmp")});
	h.Idle();
	EXPECT_EQ(h.ShownWidth(), 22);
	EXPECT_EQ(h.Current(), "d2.bmp");
	EXPECT_EQ(h.ListNames(), (std::vector<std::string>{"d1.bmp", "d2.bmp", "d3.bmp", "junk.gif"}));
	EXPECT_EQ(h.StatusText(), "Width: 21 Height: 6,  File Name: d2.bmp ");
	EXPECT_TRUE(navEnabled());

	// A dropped file that is not an image changes nothing and is silent.
	int32 beeps = h.fServer->BeepCount();
	h.fServer->DropFiles(h.fWindow, kInsideView, {junk});
	h.Idle();
	EXPECT_EQ(h.ShownWidth(), 22);
	EXPECT_EQ(h.Current(), "d2.bmp");
	EXPECT_EQ(h.ListNames().size(), 4u);
	EXPECT_EQ(h.fServer->BeepCount(), beeps);

	// A drop message without references is ignored.
	BMessage empty(B_SIMPLE_DATA);
	h.fWindow->PostMessage(&empty, h.fView);
	h.Idle();
	EXPECT_EQ(h.ShownWidth(), 22);
}
