/*
 * Checks BBitmap from the outside: the size of its rows, the bitmaps it refuses, its first
 * contents, sharing, reuse of memory and conversion between colour spaces. Bits() only reads,
 * while WritableBits() is the call that parts a bitmap from pixels it shares, so the tests choose
 * between them with care. Buffers given up by large bitmaps go to a PixelBuffer pool common to the
 * process, which is why the reuse test empties it at both ends. Indexed pixels are judged through
 * system_palette(), by colour and not by index.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <Bitmap.h>

#include <ColorConversion.h>
#include <PixelBuffer.h>

// Bounds include their last pixel, so 0 to 6 is seven rows. Three B_RGB24 pixels take 9 bytes and
// are padded to 12; 33 B_GRAY1 pixels take 5 bytes and are padded to 8.
TEST(BitmapTest, RowsArePaddedToFourBytes)
{
	struct Case {
		int32 width;
		color_space space;
		int32 bytesPerRow;
	} cases[] = {
	    {1, B_RGB32, 4}, {3, B_RGB24, 12}, {5, B_GRAY8, 8},
	    {4, B_CMAP8, 4}, {3, B_RGB16, 8},  {33, B_GRAY1, 8},
	};
	for (const Case& c : cases) {
		BBitmap bitmap(BRect(0, 0, c.width - 1, 6), c.space);
		ASSERT_EQ(bitmap.InitCheck(), B_OK);
		EXPECT_EQ(bitmap.BytesPerRow(), c.bytesPerRow) << c.width << " " << c.space;
		EXPECT_EQ(bitmap.BitsLength(), c.bytesPerRow * 7);
		EXPECT_EQ(bitmap.Bounds(), BRect(0, 0, c.width - 1, 6));
		EXPECT_EQ(bitmap.ColorSpace(), c.space);
	}

	// Ten pixels need only 40 bytes, but a longer row asked for by the caller is kept: two rows of
	// 64 make 128.
	BBitmap wide(BRect(0, 0, 9, 1), 0, B_RGB32, 64);
	EXPECT_EQ(wide.BytesPerRow(), 64);
	EXPECT_EQ(wide.BitsLength(), 128);
}

// The just-too-big case is 32768 x 16385 pixels of 4 bytes, 2147614720 bytes, a little over the
// 2147483647 an int32 length can hold. The short-rows case offers 39 bytes where ten pixels need
// 40.
TEST(BitmapTest, ImpossibleBitmapsAreRefusedWithoutMemory)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	struct Case {
		const char* name;
		BRect bounds;
		color_space space;
		int32 bytesPerRow;
	} cases[] = {
	    {"inverted", BRect(0, 0, -1, -1), B_RGB32, B_ANY_BYTES_PER_ROW},
	    {"nan", BRect(0, 0, nan, 10), B_RGB32, B_ANY_BYTES_PER_ROW},
	    {"infinite", BRect(0, 0, 10, inf), B_RGB32, B_ANY_BYTES_PER_ROW},
	    // 4 TB: the size must be checked in 64 bits, before allocating.
	    {"huge", BRect(0, 0, 999999, 999999), B_RGB32, B_ANY_BYTES_PER_ROW},
	    {"just-too-big", BRect(0, 0, 32767, 16384), B_RGB32, B_ANY_BYTES_PER_ROW},
	    {"unknown-space", BRect(0, 0, 9, 9), B_NO_COLOR_SPACE, B_ANY_BYTES_PER_ROW},
	    {"short-rows", BRect(0, 0, 9, 9), B_RGB32, 39},
	};
	for (const Case& c : cases) {
		BBitmap bitmap(c.bounds, 0, c.space, c.bytesPerRow);
		EXPECT_NE(bitmap.InitCheck(), B_OK) << c.name;
		EXPECT_FALSE(bitmap.IsValid()) << c.name;
		EXPECT_EQ(bitmap.Bits(), nullptr) << c.name;
		EXPECT_EQ(bitmap.BitsLength(), 0) << c.name;
		EXPECT_EQ(bitmap.WritableBits(), nullptr) << c.name;
	}
}

TEST(BitmapTest, NewPixelsAreZeroOrWhite)
{
	BBitmap plain(BRect(0, 0, 99, 9), B_RGB32);
	BBitmap white(BRect(0, 0, 99, 9), B_BITMAP_CLEAR_TO_WHITE, B_RGB32);
	BBitmap whiteIndexed(BRect(0, 0, 9, 9), B_BITMAP_CLEAR_TO_WHITE, B_CMAP8);
	const uint8* p = static_cast<const uint8*>(plain.Bits());
	const uint8* w = static_cast<const uint8*>(white.Bits());
	for (int32 i = 0; i < plain.BitsLength(); i++) {
		ASSERT_EQ(p[i], 0) << i;
		ASSERT_EQ(w[i], 0xff) << i;
	}
	// White is not byte 0xff in an indexed bitmap, so the first pixel is looked up in the palette.
	const rgb_color c = system_palette()[*static_cast<const uint8*>(whiteIndexed.Bits())];
	EXPECT_EQ(c, make_color(255, 255, 255));
}

// Sharing costs nothing until a write, and a write never shows in the
// other bitmap.
TEST(BitmapTest, SharedPixelsAreCopiedOnWrite)
{
	BBitmap a(BRect(0, 0, 63, 31), B_RGB32);
	memset(a.WritableBits(), 0x40, a.BitsLength());
	BBitmap b(BRect(0, 0, 63, 31), B_RGB32);
	const uint64 before = b.Generation();

	ASSERT_TRUE(b.ShareFrom(a));
	EXPECT_EQ(b.Bits(), a.Bits()) << "shared, not copied";
	EXPECT_TRUE(a.IsShared());
	// The generation has to change although no pixel was written, since the bitmap now shows other
	// contents.
	EXPECT_NE(b.Generation(), before);

	const uint64 shared = b.Generation();
	// Asking for writable bits already makes the copy, before a byte is changed. A pointer from an
	// earlier Bits() call would still lead to the shared pixels.
	uint8* bits = static_cast<uint8*>(b.WritableBits());
	EXPECT_NE(bits, a.Bits());
	EXPECT_NE(b.Generation(), shared);
	EXPECT_EQ(bits[5], 0x40) << "the copy starts with the shared pixels";
	bits[5] = 0x99;
	EXPECT_EQ(static_cast<const uint8*>(a.Bits())[5], 0x40);
	// With b on its own copy, a is the sole holder again.
	EXPECT_FALSE(a.IsShared());

	// The other way round: writing the source leaves the sharer alone.
	BBitmap c(&a);
	EXPECT_EQ(c.Bits(), a.Bits());
	static_cast<uint8*>(a.WritableBits())[0] = 0x11;
	EXPECT_EQ(static_cast<const uint8*>(c.Bits())[0], 0x40);

	// Only like with like.
	BBitmap other(BRect(0, 0, 63, 30), B_RGB32);
	// One row fewer is enough to refuse, and so is another colour space with the same bounds
	// below.
	EXPECT_FALSE(other.ShareFrom(a));
	BBitmap gray(BRect(0, 0, 63, 31), B_GRAY8);
	EXPECT_FALSE(gray.ShareFrom(a));
}

TEST(BitmapTest, BigBuffersAreReused)
{
	// Buffers left by earlier tests would upset the counts, which start from zero here.
	PixelBuffer::EmptyPool();
	const BRect bounds(0, 0, 1999, 999);
	// Kept only to compare addresses; it is not read through after its bitmap is gone.
	const void* first;
	{
		BBitmap bitmap(bounds, B_RGB32);
		first = bitmap.Bits();
		// Dirties the buffer, so that the check for zeros further down can tell a cleared buffer
		// from one merely handed on.
		memset(bitmap.WritableBits(), 0x7f, bitmap.BitsLength());
	}
	EXPECT_EQ(PixelBuffer::CountPooled(), 1);
	BBitmap again(bounds, B_RGB32);
	EXPECT_EQ(again.Bits(), first);
	EXPECT_EQ(PixelBuffer::CountPooled(), 0);
	// A reused buffer is cleared like a new one.
	const uint8* bits = static_cast<const uint8*>(again.Bits());
	// A step of 4093 is one more than a multiple of four, so successive probes fall on different
	// bytes of a pixel while only about 2000 of the 8000000 bytes are read.
	for (int32 i = 0; i < again.BitsLength(); i += 4093)
		ASSERT_EQ(bits[i], 0) << i;

	// A small picture does not take a big buffer.
	{
		BBitmap big(bounds, B_RGB32);
		ASSERT_NE(big.Bits(), nullptr);
	}
	BBitmap small(BRect(0, 0, 599, 399), B_RGB32);
	EXPECT_NE(small.Bits(), first);
	// The count is the telling check: first is still held by again, so small could not have got it
	// in any case.
	EXPECT_EQ(PixelBuffer::CountPooled(), 1);

	// A copy that comes to share another's pixels hands the buffer it was
	// given back to the pool at once, untouched.
	{
		BBitmap decoded(bounds, B_BITMAP_NO_CLEAR, B_RGB32);
		ASSERT_NE(decoded.Bits(), nullptr);
		// The one pooled buffer went to decoded, so copy below has to get a new one, which
		// ShareFrom() then gives up to the pool.
		EXPECT_EQ(PixelBuffer::CountPooled(), 0);
		{
			BBitmap copy(bounds, B_RGB32);
			ASSERT_TRUE(copy.ShareFrom(decoded));
			EXPECT_EQ(copy.Bits(), decoded.Bits());
			EXPECT_EQ(PixelBuffer::CountPooled(), 1);
		}
		// The end of copy adds nothing, because decoded still holds the pixels they shared. Only
		// when decoded goes does the count reach 2.
		EXPECT_EQ(PixelBuffer::CountPooled(), 1);
	}
	EXPECT_EQ(PixelBuffer::CountPooled(), 2);
	PixelBuffer::EmptyPool();
}

TEST(BitmapTest, SetBitsAndImportBitsConvert)
{
	BBitmap bitmap(BRect(0, 0, 2, 1), B_RGB32);
	// Two rows of three B, G, R pixels, each row padded to 12 bytes.
	const uint8 rgb24[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0,
	                       10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
	bitmap.SetBits(rgb24, sizeof(rgb24), 0, B_RGB24);
	const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
	// Pixels grow from three bytes to four, so the second one, 4, 5, 6 in the source, starts at
	// byte 4 and has its red at byte 6.
	EXPECT_EQ(bits[4], 4);
	EXPECT_EQ(bits[6], 6);
	EXPECT_EQ(bits[bitmap.BytesPerRow() + 8], 16);

	const uint8 gray[] = {0, 128, 255};
	// The offset counts bytes in the destination: one row in, so the three grays replace the
	// second row only. A gray of 128 becomes 128 in blue, green and red alike.
	ASSERT_EQ(bitmap.ImportBits(gray, 3, 3, bitmap.BytesPerRow(), B_GRAY8), B_OK);
	EXPECT_EQ(bits[bitmap.BytesPerRow() + 4], 128);
	EXPECT_EQ(bits[bitmap.BytesPerRow() + 9], 255);
	EXPECT_EQ(bits[0], 1) << "the first row is left as it was";

	BBitmap indexed(BRect(0, 0, 2, 1), B_CMAP8);
	ASSERT_EQ(indexed.ImportBits(&bitmap), B_OK);
	const uint8 index = static_cast<const uint8*>(indexed.Bits())[indexed.BytesPerRow() + 2];
	EXPECT_EQ(system_palette()[index], make_color(255, 255, 255));

	EXPECT_EQ(bitmap.ImportBits(gray, 3, 3, 0, B_NO_COLOR_SPACE), B_BAD_VALUE);
	EXPECT_EQ(bitmap.ImportBits(nullptr, 3, 3, 0, B_GRAY8), B_BAD_VALUE);
}

TEST(BitmapTest, SystemPalette)
{
	const rgb_color* palette = system_palette();
	EXPECT_EQ(palette[0], make_color(0, 0, 0));
	EXPECT_EQ(palette[215], make_color(255, 255, 255));
	// The first 216 entries are a 6 x 6 x 6 cube in steps of 51, red counting slowest: 5, 2, 1 is
	// index 193 and gives 255, 102, 51.
	EXPECT_EQ(palette[36 * 5 + 6 * 2 + 1], make_color(255, 102, 51));
	EXPECT_EQ(palette[B_TRANSPARENT_MAGIC_CMAP8].alpha, 0);
	for (int32 i = 0; i < 255; i++) {
		const rgb_color c = palette[i];
		// Compares colours rather than indices, so an equal colour found at another index passes
		// too. The loop stops before 255, leaving that entry out.
		EXPECT_EQ(palette[system_palette_index(c.red, c.green, c.blue)], c) << i;
	}
}
