/*
 * Opens the About window in a headless application and checks its text, fixed size and background
 * by reading views and pixels back. Open waits for the server to go idle before a test looks at
 * the window, and views are read with the window locked. The background picture is an application
 * resource, which one test takes away for a while.
 */
#include <gtest/gtest.h>

#include <Application.h>
#include <Bitmap.h>
#include <Resources.h>
#include <TextView.h>
#include <TranslationUtils.h>

#include "About.h"
#include "ExtrasTestSupport.h"

namespace {

const char kText[] = "\n\n\n\n"
					 "      Lumo View\n"
					 "      Version 1.5.1\n"
					 "      Contact: see README\n"
					 "      By: the Lumo View team\n";

bool is_white(rgb_color c)
{
	return c.red == 255 && c.green == 255 && c.blue == 255;
}

int32 count_white(const WindowPixels& pixels)
{
	int32 count = 0;
	for (int32 y = 0; y < pixels.height; y++) {
		for (int32 x = 0; x < pixels.width; x++)
			count += is_white(pixels.At(x, y));
	}
	return count;
}

class AboutTest : public HeadlessAppTest {
protected:
	About* Open()
	{
		About* about = new About();
		fServer->WaitForIdle();
		return about;
	}

	static BTextView* TextOf(About* about)
	{
		// Null when the view is missing or is of another class, which the first test asserts on.
		return dynamic_cast<BTextView*>(about->FindView("About View"));
	}
};

}  // namespace

TEST_F(AboutTest, ShowsItsTextAndCannotBeChanged)
{
	About* about = Open();
	ASSERT_TRUE(about->Lock());
	EXPECT_EQ(about->Bounds(), BRect(0, 0, 200, 200));
	EXPECT_STREQ(about->Title(), "About Lumo View");
	EXPECT_EQ(about->Feel(), B_MODAL_APP_WINDOW_FEEL);
	BTextView* text = TextOf(about);
	ASSERT_NE(text, nullptr);
	EXPECT_STREQ(text->Text(), kText);
	// Released before keys are sent, since the window's thread needs the lock to handle them.
	about->Unlock();

	fServer->TypeKey(about, "abc");
	fServer->TypeKey(about, "\x08");
	fServer->ResizeWindow(about, 400, 300);
	fServer->WaitForIdle();
	ASSERT_TRUE(about->Lock());
	EXPECT_STREQ(text->Text(), kText);
	EXPECT_EQ(about->Bounds(), BRect(0, 0, 200, 200));
	about->Unlock();

	fServer->CloseWindow(about);
	fServer->WaitForIdle();
	EXPECT_TRUE(WindowsOf<About>().empty());
}

// White text over the picture, tiled from the top-left corner: the 201st
// column repeats the first.
TEST_F(AboutTest, WhiteTextOverTheTiledPicture)
{
	BBitmap* picture = BTranslationUtils::GetBitmap('spls', "AboutBack");
	ASSERT_NE(picture, nullptr);
	ASSERT_EQ(picture->ColorSpace(), B_RGB32);
	About* about = Open();
	WindowPixels pixels = fServer->ReadPixels(about);
	ASSERT_EQ(pixels.width, 201);
	ASSERT_EQ(pixels.height, 201);
	// A loose floor that shows text was drawn without depending on exact glyph shapes.
	EXPECT_GT(count_white(pixels), 100);

	// Reads four bytes a pixel, hence the B_RGB32 check above, and does not wrap, so callers pass
	// coordinates inside the picture.
	auto picture_at = [picture](int32 x, int32 y) {
		const uint8* p = static_cast<const uint8*>(picture->Bits()) + y * picture->BytesPerRow()
			+ x * 4;
		return make_color(p[2], p[1], p[0]);
	};
	// The first four lines are empty: only the picture shows there.
	for (int32 y : {2, 20, 40}) {
		EXPECT_EQ(pixels.At(150, y), picture_at(150, y)) << y;
		// With tiles 200 pixels wide, window column 200 shows picture column 0.
		EXPECT_EQ(pixels.At(200, y), picture_at(0, y)) << y;
	}
	EXPECT_EQ(pixels.At(10, 200), picture_at(10, 0));
	delete picture;
}

// Without its picture the window still opens, white text on black.
TEST_F(AboutTest, FallsBackToBlackWithoutThePicture)
{
	BResources* resources = BApplication::AppResources();
	ASSERT_NE(resources, nullptr);
	std::vector<uint8> saved = resources->Flatten();
	ASSERT_EQ(resources->RemoveResource('spls', 0), B_OK);

	About* about = Open();
	WindowPixels pixels = fServer->ReadPixels(about);
	// Put back before the checks, so that a failed one cannot leave later tests without the
	// picture; the pixels have been read by then.
	resources->SetTo(saved.data(), saved.size());

	EXPECT_GT(count_white(pixels), 100);
	for (BPoint p : {BPoint(150, 2), BPoint(199, 40), BPoint(5, 199)})
		EXPECT_EQ(pixels.At(int32(p.x), int32(p.y)), make_color(0, 0, 0)) << p.x << "," << p.y;
	ASSERT_TRUE(about->Lock());
	EXPECT_STREQ(TextOf(about)->Text(), kText);
	about->Unlock();
}
