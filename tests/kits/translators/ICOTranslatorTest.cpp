// The ICO and CUR translator: which picture of a file it shows, how the
// AND mask and a 32-bit entry's own alpha make pixels transparent, and the
// PNG entries and cursors ImageMagick writes.

#include "TranslatorTestImage.h"

#include <gtest/gtest.h>

#include <Translator.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

BTranslator& ico()
{
	return *BTranslatorRoster::Default()->TranslatorFor(12);
}

std::string le16(uint32 v)
{
	return {char(v), char(v >> 8)};
}

std::string le32(uint32 v)
{
	return le16(v) + le16(v >> 16);
}

// B, G, R, A of the entry's pixel (x, y), y counted from the top.
using PixelAt = std::function<uint32(int32 x, int32 y)>;
using MaskAt = std::function<bool(int32 x, int32 y)>;

// A bitmap entry as icons store it: the header with twice the height, a
// grey palette for 8 bits, the colour rows and the AND mask, bottom-up.
std::string bitmapEntry(int32 width, int32 height, uint32 bits, PixelAt pixel, MaskAt mask)
{
	std::string entry = le32(40) + le32(uint32(width)) + le32(uint32(height * 2)) + le16(1) +
	                    le16(bits) + std::string(24, '\0');
	if (bits == 8) {
		for (int i = 0; i < 256; i++)
			entry += std::string{char(i), char(i), char(i), '\0'};
	}
	const int32 stride = (width * int32(bits) + 31) / 32 * 4;
	for (int32 y = height - 1; y >= 0; y--) {
		std::string row;
		for (int32 x = 0; x < width; x++) {
			uint32 p = pixel(x, y);
			if (bits == 8)
				row += char(p & 0xFF);
			else
				row += le32(p).substr(0, bits / 8);
		}
		row.resize(size_t(stride), '\0');
		entry += row;
	}
	const int32 maskStride = (width + 31) / 32 * 4;
	for (int32 y = height - 1; y >= 0; y--) {
		std::string row(size_t(maskStride), '\0');
		for (int32 x = 0; x < width; x++) {
			if (mask(x, y))
				row[size_t(x / 8)] = char(row[size_t(x / 8)] | (0x80 >> (x % 8)));
		}
		entry += row;
	}
	return entry;
}

// An icon file of the entries, with a directory whose sizes say 0 (as
// for 256) so that only the entries' own headers tell them apart.
std::string iconFile(const std::vector<std::string>& entries, uint32 type = 1)
{
	std::string file = le16(0) + le16(type) + le16(uint32(entries.size()));
	uint32 offset = uint32(6 + 16 * entries.size());
	for (const std::string& entry : entries) {
		file += std::string("\0\0\0\0", 4) + le16(1) + le16(32) + le32(uint32(entry.size())) +
		        le32(offset);
		offset += uint32(entry.size());
	}
	for (const std::string& entry : entries)
		file += entry;
	return file;
}

uint32 bgra(uint8 b, uint8 g, uint8 r, uint8 a = 255)
{
	return uint32(b) | uint32(g) << 8 | uint32(r) << 16 | uint32(a) << 24;
}

} // namespace

TEST(ICOTranslator, MaskAndAlphaMakePixelsTransparent)
{
	// The mask clears the top-left and the bottom-right pixel.
	MaskAt corners = [](int32 x, int32 y) { return (x == 0 && y == 0) || (x == 4 && y == 2); };
	PixelAt colour = [](int32 x, int32 y) { return bgra(uint8(x * 40), uint8(y * 80), 200); };
	const struct {
		const char* what;
		std::string entry;
		// The alpha expected at (0, 0), (1, 0) and (4, 2).
		uint8 alpha[3];
	} cases[] = {
	    {"24 bits: the mask decides", bitmapEntry(5, 3, 24, colour, corners), {0, 255, 0}},
	    {"8-bit palette: the mask decides",
	     bitmapEntry(
	         5, 3, 8, [](int32 x, int32) { return uint32(x * 50); }, corners),
	     {0, 255, 0}},
	    {"32 bits with alpha of its own: the mask is ignored",
	     bitmapEntry(
	         5, 3, 32, [](int32 x, int32 y) { return bgra(1, 2, 3, uint8(100 + x * 10 + y)); },
	         corners),
	     {100, 110, 142}},
	    {"32 bits whose alpha is all zero: the mask decides",
	     bitmapEntry(
	         5, 3, 32, [](int32 x, int32) { return bgra(uint8(x), 9, 9, 0); }, corners),
	     {0, 255, 0}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		TranslatorTestImage out;
		ASSERT_EQ(TranslatorRun::Decode(ico(), iconFile({c.entry}), &out), B_OK);
		ASSERT_EQ(out.space, B_RGBA32);
		ASSERT_EQ(out.width, 5);
		ASSERT_EQ(out.height, 3);
		EXPECT_EQ(out.At(0, 0)[3], c.alpha[0]);
		EXPECT_EQ(out.At(1, 0)[3], c.alpha[1]);
		EXPECT_EQ(out.At(4, 2)[3], c.alpha[2]);
	}
	// The colours come through the BMP translator unchanged.
	TranslatorTestImage out;
	ASSERT_EQ(TranslatorRun::Decode(ico(), iconFile({cases[0].entry}), &out), B_OK);
	EXPECT_EQ(out.At(3, 2)[0], 120);
	EXPECT_EQ(out.At(3, 2)[1], 160);
	EXPECT_EQ(out.At(3, 2)[2], 200);
}

TEST(ICOTranslator, ShowsTheLargestThenDeepestPicture)
{
	MaskAt none = [](int32, int32) { return false; };
	auto solid = [](uint8 grey) { return [grey](int32, int32) { return bgra(grey, grey, grey); }; };
	const struct {
		const char* what;
		std::vector<std::string> entries;
		int32 size;
		uint8 grey;
	} cases[] = {
	    {"the largest wins over the deepest",
	     {bitmapEntry(8, 8, 32, solid(10), none), bitmapEntry(16, 16, 8, solid(20), none)},
	     16,
	     20},
	    {"of the largest, the deepest",
	     {bitmapEntry(16, 16, 8, solid(10), none), bitmapEntry(16, 16, 32, solid(20), none),
	      bitmapEntry(16, 16, 24, solid(30), none), bitmapEntry(4, 4, 32, solid(40), none)},
	     16,
	     20},
	    {"of equals, the first",
	     {bitmapEntry(6, 6, 24, solid(10), none), bitmapEntry(6, 6, 24, solid(20), none)},
	     6,
	     10},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		TranslatorTestImage out;
		ASSERT_EQ(TranslatorRun::Decode(ico(), iconFile(c.entries), &out), B_OK);
		EXPECT_EQ(out.width, c.size);
		EXPECT_EQ(out.At(1, 1)[0], c.grey);
	}
}

TEST(ICOTranslator, ReadsTheIconsAndCursorsImageMagickWrites)
{
	if (!TranslatorRun::HaveConvert())
		GTEST_SKIP() << "ImageMagick's convert is not installed";
	const struct {
		const char* what;
		int32 size;
		const char* options;
		const char* format;
		uint32 type;
	} cases[] = {
	    // ImageMagick stores 256-pixel pictures as PNG, smaller ones as bitmaps.
	    {"icon with a 256-pixel PNG entry", 256, "-define icon:auto-resize=256,32,16", "ico",
	     B_ICO_FORMAT},
	    {"icon of bitmap entries", 48, "-define icon:auto-resize=48,16", "ico", B_ICO_FORMAT},
	    {"cursor", 32, "", "ico", B_CUR_FORMAT},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		TranslatorTestImage image = TranslatorTestImage::Smooth(c.size, c.size, B_RGBA32);
		std::string pam;
		ASSERT_EQ(TranslatorRun::Encode(*BTranslatorRoster::Default()->TranslatorFor(10), image,
		                                B_PAM_FORMAT, &pam),
		          B_OK);
		std::string in = TranslatorRun::TempPath(".pam");
		std::string out = TranslatorRun::TempPath(".icon");
		FILE* f = fopen(in.c_str(), "wb");
		fwrite(pam.data(), 1, pam.size(), f);
		fclose(f);
		std::string command = "/usr/bin/convert '" + in + "' " + c.options + " " + c.format + ":'" +
		                      out + "' 2>/dev/null";
		ASSERT_EQ(system(command.c_str()), 0);
		std::string file = TranslatorRun::ReadFile(out);
		unlink(in.c_str());
		unlink(out.c_str());
		ASSERT_GT(file.size(), 22u);
		if (c.type == B_CUR_FORMAT) {
			// ImageMagick's cursors say they are icons; a cursor's directory
			// has type 2 and the hot spot where an icon has planes and depth.
			file[2] = 2;
			file.replace(10, 4, le16(5) + le16(7));
		}

		EXPECT_EQ(TranslatorRun::Identify(ico(), file), c.type);
		TranslatorTestImage decoded;
		ASSERT_EQ(TranslatorRun::Decode(ico(), file, &decoded), B_OK);
		EXPECT_EQ(TranslatorTestImage::MaxDifference(decoded, image), 0);
	}
}
