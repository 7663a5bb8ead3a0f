/*
 * Drives the WebP translator through TranslatorRun with pictures made in memory. An oriented file
 * and an animated one are put together by hand from RIFF chunks around bitstreams that libwebp
 * encodes losslessly, so their decoded pixels can be expected exactly. Settings are written into
 * the fixture's translator before an Encode call, and decoded pictures are compared with their
 * source within a bound.
 */
#include "TranslatorTestImage.h"

#include <gtest/gtest.h>

#include <TranslatorFormats.h>
#include <WebpCodec.h>

#include <algorithm>
#include <cstdlib>

#include <webp/encode.h>

namespace {

// Writes the low byte first, as RIFF size fields need: 0x01020304 becomes the bytes 04 03 02 01.
void
Append32(std::string& s, uint32 v)
{
	for (int i = 0; i < 4; i++)
		s += char(v >> (8 * i));
}

std::string
Chunk(const char* fourcc, const std::string& payload)
{
	std::string chunk(fourcc, 4);
	Append32(chunk, uint32(payload.size()));
	chunk += payload;
	// RIFF chunks start at even offsets, so an odd payload gets one zero byte. The size field
	// written above leaves it out: a payload of 5 bytes is stored with size 5 and takes 14 bytes
	// with its header.
	if (payload.size() & 1)
		chunk += '\0';
	return chunk;
}

// A lossless WebP of `image` in an extended container with an EXIF block
// holding `orientation`.
std::string
WebpWithOrientation(const TranslatorTestImage& image, uint16 orientation)
{
	uint8* encoded = nullptr;
	size_t size = WebPEncodeLosslessBGRA(image.pixels.data(), image.width, image.height,
		image.width * 4, &encoded);
	std::string simple(reinterpret_cast<const char*>(encoded), size);
	WebPFree(encoded);
	// RIFF, size, WEBP, then the VP8L chunk as it is.
	std::string bitstream = simple.substr(12);

	std::string vp8x(10, '\0');
	vp8x[0] = 0x08; // an EXIF chunk follows
	for (int i = 0; i < 3; i++) {
		// The canvas size is stored less one, in 24 bits with the low byte first: a width of 3
		// gives 02 00 00 at bytes 4 to 6, and a height of 2 gives 01 00 00 at bytes 7 to 9.
		vp8x[4 + i] = char((image.width - 1) >> (8 * i));
		vp8x[7 + i] = char((image.height - 1) >> (8 * i));
	}
	// The lengths are given because these literals hold zero bytes, at which a plain C string
	// would end.
	std::string exif("II*\0\x08\0\0\0", 8);
	exif += std::string("\x01\0", 2);                         // one entry
	exif += std::string("\x12\x01\x03\0\x01\0\0\0", 8);       // orientation, SHORT, 1
	exif += char(orientation);
	exif += std::string("\0\0\0\0\0\0", 6);                   // value padding, next IFD

	std::string body = "WEBP" + Chunk("VP8X", vp8x) + bitstream + Chunk("EXIF", exif);
	std::string file = "RIFF";
	// Counts WEBP and the chunks with their padding, but not RIFF or this field, so the file is 8
	// bytes longer than the number.
	Append32(file, uint32(body.size()));
	return file + body;
}

void
Append24(std::string& s, uint32 v)
{
	for (int i = 0; i < 3; i++)
		s += char(v >> (8 * i));
}

// The VP8L chunk of a lossless WebP of a width x height picture in one colour.
std::string
LosslessChunk(int32 width, int32 height, uint8 blue, uint8 green, uint8 red)
{
	std::vector<uint8> bgra;
	for (int32 i = 0; i < width * height; i++)
		bgra.insert(bgra.end(), {blue, green, red, 255});
	uint8* encoded = nullptr;
	size_t size = WebPEncodeLosslessBGRA(bgra.data(), width, height, width * 4, &encoded);
	std::string simple(reinterpret_cast<const char*>(encoded), size);
	WebPFree(encoded);
	// Drops the 12-byte RIFF header, leaving a whole chunk that can sit inside an ANMF payload.
	return simple.substr(12);
}

// An animation of two frames over the whole canvas: red, then blue.
std::string
TwoFrameAnimation(int32 width, int32 height)
{
	std::string vp8x(10, '\0');
	vp8x[0] = 0x02; // animated
	for (int i = 0; i < 3; i++) {
		vp8x[4 + i] = char((width - 1) >> (8 * i));
		vp8x[7 + i] = char((height - 1) >> (8 * i));
	}
	std::string anim(6, '\0');
	std::string body = "WEBP" + Chunk("VP8X", vp8x) + Chunk("ANIM", anim);
	for (const std::string& frame :
		{LosslessChunk(width, height, 0, 0, 255), LosslessChunk(width, height, 255, 0, 0)}) {
		std::string anmf;
		Append24(anmf, 0);
		Append24(anmf, 0);
		Append24(anmf, uint32(width - 1));
		Append24(anmf, uint32(height - 1));
		Append24(anmf, 100);
		anmf += char(0x02); // no blending
		body += Chunk("ANMF", anmf + frame);
	}
	std::string file = "RIFF";
	Append32(file, uint32(body.size()));
	return file + body;
}

class WebpTranslatorTest : public ::testing::Test {
protected:
	LibraryTranslator fTranslator{WebpCodec::Description()};
};

} // namespace

TEST_F(WebpTranslatorTest, RoundTripsLosslessExactlyAndLossyWithinABound)
{
	// The bound is the largest channel difference allowed, so 0 demands the same values back, and
	// noise makes any loss show.
	const struct {
		bool lossless;
		color_space space;
		bool noise;
		int bound;
	} cases[] = {
		{true, B_RGB32, true, 0},
		{true, B_RGBA32, true, 0}, // colours under transparent pixels included
		{false, B_RGB32, false, 12},
		{false, B_RGBA32, false, 12},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.lossless << " " << c.space);
		fTranslator.Settings().SetValue("lossless", c.lossless);
		fTranslator.Settings().SetValue("quality", 90);
		TranslatorTestImage original = c.noise
			? TranslatorTestImage::Noise(45, 31, c.space, 7)
			: TranslatorTestImage::Smooth(64, 48, c.space);
		std::string file;
		ASSERT_EQ(TranslatorRun::Encode(fTranslator, original, B_WEBP_FORMAT, &file), B_OK);
		EXPECT_EQ(TranslatorRun::Identify(fTranslator, file), uint32(B_WEBP_FORMAT));

		TranslatorTestImage decoded;
		ASSERT_EQ(TranslatorRun::Decode(fTranslator, file, &decoded), B_OK);
		EXPECT_EQ(decoded.space, c.space);
		int difference = TranslatorTestImage::MaxDifference(original, decoded);
		// MaxDifference gives -1 when the sizes differ, which would pass the upper bound alone.
		EXPECT_GE(difference, 0);
		EXPECT_LE(difference, c.bound);

		TranslatorTestImage independent;
		if (TranslatorRun::ReadWithConvert(file, ".webp", &independent)) {
			// ReadWithConvert hands back B_RGBA32, but the fourth byte of a B_RGB32 original means
			// nothing, so the picture is relabelled to match.
			if (c.space == B_RGB32)
				independent.space = B_RGB32;
			int other = TranslatorTestImage::MaxDifference(original, independent);
			EXPECT_GE(other, 0);
			EXPECT_LE(other, c.bound);
		}
	}
}

TEST_F(WebpTranslatorTest, QualitySettingAppliesToTheNextSave)
{
	TranslatorTestImage original = TranslatorTestImage::Noise(64, 64, B_RGB32, 3);
	fTranslator.Settings().SetValue("lossless", 0);
	std::string low, high;
	fTranslator.Settings().SetValue("quality", 5);
	ASSERT_EQ(TranslatorRun::Encode(fTranslator, original, B_WEBP_FORMAT, &low), B_OK);
	fTranslator.Settings().SetValue("quality", 100);
	ASSERT_EQ(TranslatorRun::Encode(fTranslator, original, B_WEBP_FORMAT, &high), B_OK);
	EXPECT_LT(low.size() * 2, high.size());
}

TEST_F(WebpTranslatorTest, ExifOrientationTurnsThePictureUpright)
{
	// Stored 3 x 2 (A B C / D E F), the blue byte naming each pixel.
	TranslatorTestImage stored = TranslatorTestImage::Smooth(3, 2, B_RGB32);
	const char* letters = "ABCDEF";
	for (int i = 0; i < 6; i++)
		stored.pixels[i * 4] = uint8(letters[i]);
	// Orientation 6 turns the stored picture a quarter clockwise: the left column, read upwards as
	// D A, becomes the top row, and width and height swap. Orientation 8 turns it the other way,
	// so the right column C F comes first, and 3 is a half turn.
	const struct {
		uint16 orientation;
		int32 width, height;
		const char* upright;
	} cases[] = {
		{1, 3, 2, "ABCDEF"},
		{3, 3, 2, "FEDCBA"},
		{6, 2, 3, "DAEBFC"},
		{8, 2, 3, "CFBEAD"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.orientation);
		TranslatorTestImage decoded;
		ASSERT_EQ(TranslatorRun::Decode(fTranslator, WebpWithOrientation(stored, c.orientation),
					  &decoded),
			B_OK);
		ASSERT_EQ(decoded.width, c.width);
		ASSERT_EQ(decoded.height, c.height);
		std::string blues;
		for (int32 y = 0; y < decoded.height; y++) {
			for (int32 x = 0; x < decoded.width; x++)
				blues += char(decoded.At(x, y)[0]);
		}
		EXPECT_EQ(blues, c.upright);
	}
}

TEST_F(WebpTranslatorTest, TruncatedFileGivesTheRowsThatArrived)
{
	fTranslator.Settings().SetValue("lossless", 0);
	fTranslator.Settings().SetValue("quality", 90);
	TranslatorTestImage original = TranslatorTestImage::Smooth(64, 256, B_RGB32);
	std::string file;
	ASSERT_EQ(TranslatorRun::Encode(fTranslator, original, B_WEBP_FORMAT, &file), B_OK);

	// Cut into the image data, which follows the sRGB profile.
	const size_t data = file.find("VP8 ");
	ASSERT_NE(data, std::string::npos);
	TranslatorTestImage decoded;
	// Keeps 60 percent of the bytes from the chunk on: with the chunk at 700 in a file of 1700
	// bytes, the cut is at 1300. The space in the searched name keeps it from matching VP8X.
	ASSERT_EQ(TranslatorRun::Decode(fTranslator, file.substr(0, data + (file.size() - data) * 6 / 10),
				  &decoded),
		B_OK);
	ASSERT_EQ(decoded.width, 64);
	ASSERT_EQ(decoded.height, 256);
	for (int32 x = 0; x < 64; x++) {
		for (int c = 0; c < 3; c++)
			EXPECT_NEAR(decoded.At(x, 0)[c], original.At(x, 0)[c], 12);
	}
	// The bottom row lies past the cut and must come back as zeros, fourth bytes included.
	const uint8* last = decoded.At(0, 255);
	EXPECT_TRUE(std::all_of(last, last + 64 * 4, [](uint8 v) { return v == 0; }));

	// Too little for a single row, or only the header: an error.
	for (size_t cut : {size_t(12), size_t(30), size_t(60)})
		EXPECT_NE(TranslatorRun::Decode(fTranslator, file.substr(0, cut), &decoded), B_OK);
}

TEST_F(WebpTranslatorTest, AnimationShowsItsFirstFrame)
{
	TranslatorTestImage decoded;
	ASSERT_EQ(TranslatorRun::Decode(fTranslator, TwoFrameAnimation(5, 3), &decoded), B_OK);
	ASSERT_EQ(decoded.width, 5);
	ASSERT_EQ(decoded.height, 3);
	for (int32 y = 0; y < 3; y++) {
		for (int32 x = 0; x < 5; x++) {
			const uint8* p = decoded.At(x, y);
			// Red from the first frame; the blue second frame would give 255 and 0 here.
			EXPECT_EQ(p[0], 0);
			EXPECT_EQ(p[2], 255);
		}
	}
}
