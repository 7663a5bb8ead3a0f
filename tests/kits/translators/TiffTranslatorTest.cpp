/*
 * Tests the TIFF translator on files from three sources: its own encoder, libtiff through
 * MakeTiff, and bytes laid out by HandMadeGrayTiff. The libtiff files carry tags such as
 * orientation, associated alpha and one-bit samples, and their decoded pixels are checked against
 * known values. The hand-made layout puts its directory ahead of the pixels, so a test can cut the
 * data short or, through ClaimedSize, overwrite the size fields. Files travel as strings and touch
 * a temporary path only where libtiff or another program needs one.
 */
#include "TranslatorTestImage.h"

#include <ColorTransform.h>

#include <gtest/gtest.h>

#include <TranslatorFormats.h>
#include <TiffCodec.h>

#include <cstring>
#include <functional>
#include <unistd.h>

#define TIFF_DISABLE_DEPRECATED
#include <tiffio.h>

namespace {

// A TIFF written by libtiff itself: `fields` sets the tags, `rows` gives the
// bytes of each scanline.
std::string
MakeTiff(uint32 width, uint32 height, const std::function<void(TIFF*)>& fields,
	const std::function<std::vector<uint8>(uint32)>& rows)
{
	// `fields` runs before the first scanline because libtiff fixes the layout once pixel data is
	// written. Each vector from `rows` must hold a full scanline, as TIFFWriteScanline is given no
	// length: 8 pixels of one bit need 1 byte, one RGBA pixel needs 4. TIFFClose writes the
	// directory, so the file is read only afterwards.
	std::string path = TranslatorRun::TempPath(".tif");
	TIFF* tif = TIFFOpen(path.c_str(), "w");
	EXPECT_NE(tif, nullptr);
	if (tif == nullptr)
		return "";
	TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
	TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
	TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
	TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
	fields(tif);
	for (uint32 y = 0; y < height; y++) {
		std::vector<uint8> row = rows(y);
		TIFFWriteScanline(tif, row.data(), y, 0);
	}
	TIFFClose(tif);
	std::string bytes = TranslatorRun::ReadFile(path);
	unlink(path.c_str());
	return bytes;
}

std::string
MakeGrayTiff(uint32 width, uint32 height, uint16 orientation, const std::vector<uint8>& pixels)
{
	return MakeTiff(
		width, height,
		[&](TIFF* tif) {
			TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
			TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
			TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
			TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
		},
		[&](uint32 y) {
			return std::vector<uint8>(pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
		});
}

uint16
CompressionOf(const std::string& file)
{
	// The tag is read back through libtiff rather than the translator under test; 0 means libtiff
	// could not open the file.
	std::string path = TranslatorRun::TempPath(".tif");
	FILE* out = fopen(path.c_str(), "wb");
	fwrite(file.data(), 1, file.size(), out);
	fclose(out);
	uint16 compression = 0;
	if (TIFF* tif = TIFFOpen(path.c_str(), "r")) {
		TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
		TIFFClose(tif);
	}
	unlink(path.c_str());
	return compression;
}

// Overwrites four bytes in place, lowest first: 0x01020304 becomes 04 03 02 01. The string must
// already reach at + 4.
void
Put32(std::string& s, size_t at, uint32 v)
{
	for (int i = 0; i < 4; i++)
		s[at + i] = char(v >> (8 * i));
}

// A little-endian TIFF laid out by hand, directory first and then the pixel
// data, as some writers do: a file cut short still has its directory.
std::string
HandMadeGrayTiff(uint32 width, uint32 height, uint32 rowsPerStrip, const std::vector<uint8>& pixels)
{
	const uint32 strips = (height + rowsPerStrip - 1) / rowsPerStrip;
	const uint16 entries = 9;
	const uint32 ifd = 8;
	// A directory is a two-byte count, 12 bytes per entry and a four-byte link to the next one.
	// With 4 strips the offsets start at 8 + 2 + 108 + 4 = 122, the counts at 138 and the pixels
	// at 154.
	const uint32 offsetsAt = ifd + 2 + entries * 12 + 4;
	const uint32 countsAt = offsetsAt + strips * 4;
	const uint32 dataAt = countsAt + strips * 4;
	// The zero fill also supplies the bytes not set below, among them the link to a next
	// directory, where 0 means there is none.
	std::string s(dataAt, '\0');
	s[0] = 'I';
	s[1] = 'I';
	s[2] = 42;
	Put32(s, 4, ifd);
	s[ifd] = char(entries);
	struct Entry {
		uint16 tag, type;
		uint32 count, value;
	};
	// TIFF wants the entries in ascending tag order. A value of four bytes or less sits in the
	// entry itself, so a single strip stores its offset and byte count there, while several strips
	// store the position of an array.
	const Entry table[entries] = {
		{256, 4, 1, width},
		{257, 4, 1, height},
		{258, 3, 1, 8},
		{259, 3, 1, 1},
		{262, 3, 1, 1},
		{273, 4, strips, strips == 1 ? dataAt : offsetsAt},
		{277, 3, 1, 1},
		{278, 4, 1, rowsPerStrip},
		{279, 4, strips, strips == 1 ? width * height : countsAt},
	};
	for (int i = 0; i < entries; i++) {
		size_t at = ifd + 2 + i * 12;
		s[at] = char(table[i].tag);
		s[at + 1] = char(table[i].tag >> 8);
		s[at + 2] = char(table[i].type);
		Put32(s, at + 4, table[i].count);
		Put32(s, at + 8, table[i].value);
	}
	for (uint32 i = 0; i < strips; i++) {
		// The last strip may be shorter: 10 rows at 4 per strip leave it 2.
		uint32 rows = std::min(rowsPerStrip, height - i * rowsPerStrip);
		Put32(s, offsetsAt + i * 4, dataAt + i * rowsPerStrip * width);
		Put32(s, countsAt + i * 4, rows * width);
	}
	s.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
	return s;
}

// A directory claiming a picture of width x height over a few bytes of data.
std::string
ClaimedSize(uint32 width, uint32 height)
{
	// Entries 0, 1 and 7 of the hand-made table are width, height and rows per strip, and the
	// patches below depend on that order. Each value lies 8 bytes into its 12-byte entry, so the
	// width is at 8 + 2 + 8 = 18. Setting the rows per strip to the height keeps the claim to one
	// strip.
	std::vector<uint8> pixels(16, 7);
	std::string s = HandMadeGrayTiff(4, 4, 4, pixels);
	Put32(s, 8 + 2 + 0 * 12 + 8, width);
	Put32(s, 8 + 2 + 1 * 12 + 8, height);
	Put32(s, 8 + 2 + 7 * 12 + 8, height);
	return s;
}

class TiffTranslatorTest : public ::testing::Test {
protected:
	LibraryTranslator fTranslator{TiffCodec::Description()};
};

} // namespace

TEST_F(TiffTranslatorTest, EveryCompressionRoundTripsExactly)
{
	const struct {
		uint16 compression;
		color_space space;
	} cases[] = {
		{COMPRESSION_NONE, B_RGB32},
		{COMPRESSION_LZW, B_RGBA32},
		{COMPRESSION_ADOBE_DEFLATE, B_RGB32},
		{COMPRESSION_PACKBITS, B_RGBA32},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.compression);
		fTranslator.Settings().SetValue("compression", c.compression);
		// The compression value doubles as the seed, so each case gets its own noise, in which a
		// lossy step would show.
		TranslatorTestImage original = TranslatorTestImage::Noise(37, 29, c.space, c.compression);
		std::string file;
		ASSERT_EQ(TranslatorRun::Encode(fTranslator, original, B_TIFF_FORMAT, &file), B_OK);
		EXPECT_EQ(CompressionOf(file), c.compression);
		EXPECT_EQ(TranslatorRun::Identify(fTranslator, file), uint32(B_TIFF_FORMAT));

		TranslatorTestImage decoded;
		ASSERT_EQ(TranslatorRun::Decode(fTranslator, file, &decoded), B_OK);
		EXPECT_EQ(decoded.space, c.space);
		EXPECT_EQ(TranslatorTestImage::MaxDifference(original, decoded), 0);

		TranslatorTestImage independent;
		// A second decoder confirms the file where the convert program can read it; otherwise this
		// comparison is skipped.
		if (TranslatorRun::ReadWithConvert(file, ".tif", &independent)) {
			if (c.space == B_RGB32)
				independent.space = B_RGB32;
			EXPECT_EQ(TranslatorTestImage::MaxDifference(original, independent), 0);
		}
	}
}

TEST_F(TiffTranslatorTest, OrientationTagTurnsThePictureUpright)
{
	// Stored 3 x 2:  A B C / D E F
	const std::vector<uint8> stored = {'A', 'B', 'C', 'D', 'E', 'F'};
	// Orientations 5 to 8 swap the axes, so 3 x 2 comes out 2 x 3. `upright` joins the expected
	// rows: 6 turns the stored picture clockwise, and its left column read upwards becomes the top
	// row, DA, then EB and FC.
	const struct {
		uint16 orientation;
		int32 width, height;
		const char* upright;
	} cases[] = {
		{1, 3, 2, "ABCDEF"},
		{2, 3, 2, "CBAFED"},
		{3, 3, 2, "FEDCBA"},
		{4, 3, 2, "DEFABC"},
		{5, 2, 3, "ADBECF"},
		{6, 2, 3, "DAEBFC"},
		{7, 2, 3, "FCEBDA"},
		{8, 2, 3, "CFBEAD"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.orientation);
		TranslatorTestImage decoded;
		ASSERT_EQ(TranslatorRun::Decode(fTranslator, MakeGrayTiff(3, 2, c.orientation, stored),
					  &decoded),
			B_OK);
		ASSERT_EQ(decoded.space, B_GRAY8);
		ASSERT_EQ(decoded.width, c.width);
		ASSERT_EQ(decoded.height, c.height);
		EXPECT_EQ(std::string(decoded.pixels.begin(), decoded.pixels.end()), c.upright);
	}
}

TEST_F(TiffTranslatorTest, ColourSpaceAndAlphaFollowTheFile)
{
	// Associated (premultiplied) alpha comes out straight.
	std::string premultiplied = MakeTiff(
		1, 1,
		[](TIFF* tif) {
			TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
			TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
			TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
			uint16 extra = EXTRASAMPLE_ASSOCALPHA;
			TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
		},
		[](uint32) { return std::vector<uint8>{100, 50, 0, 128}; });
	TranslatorTestImage decoded;
	ASSERT_EQ(TranslatorRun::Decode(fTranslator, premultiplied, &decoded), B_OK);
	ASSERT_EQ(decoded.space, B_RGBA32);
	const uint8* p = decoded.At(0, 0);
	// Dividing by alpha gives red 100 * 255 / 128 = 199.2 and green 50 * 255 / 128 = 99.6; red is
	// the third byte.
	EXPECT_NEAR(p[2], 199, 1);
	EXPECT_NEAR(p[1], 100, 1);
	EXPECT_EQ(p[0], 0);
	EXPECT_EQ(p[3], 128);

	// One bit, white is zero: grey bytes with the sense the file gives.
	std::string bilevel = MakeTiff(
		8, 1,
		[](TIFF* tif) {
			TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
			TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
			TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
		},
		[](uint32) { return std::vector<uint8>{0xF0}; });
	ASSERT_EQ(TranslatorRun::Decode(fTranslator, bilevel, &decoded), B_OK);
	ASSERT_EQ(decoded.space, B_GRAY8);
	// 0xF0 is four 1 bits and then four 0 bits, the first pixel in the highest bit. With white as
	// zero, the ones come out black.
	EXPECT_EQ(std::vector<uint8>(decoded.pixels.begin(), decoded.pixels.end()),
		(std::vector<uint8>{0, 0, 0, 0, 255, 255, 255, 255}));
}

TEST_F(TiffTranslatorTest, HugeClaimedSizesAreRefusedFromTheHeader)
{
	// 16385 x 16384 is 2^28 + 16384 pixels. 2^20 x 2^20 wraps to 0 in 32 bits, so a product taken
	// in that width would let it pass.
	const struct {
		uint32 width, height;
		bool limit; // refused by our limit, not by libtiff first
	} cases[] = {
		{16385, 16384, true},        // just above 2^28 pixels
		{1u << 20, 1u << 20, true},  // 2^40
		{0xFFFFFFFF, 0xFFFFFFFF, false},
		{0, 4, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.width);
		TranslatorTestImage decoded;
		status_t status = TranslatorRun::Decode(fTranslator, ClaimedSize(c.width, c.height),
			&decoded);
		if (c.limit)
			EXPECT_TRUE(status == B_NO_MEMORY || status == B_BAD_VALUE) << status;
		else
			EXPECT_NE(status, B_OK);
	}
}

TEST_F(TiffTranslatorTest, TruncatedFileKeepsTheStripsThatArrived)
{
	std::vector<uint8> pixels(16 * 16);
	// Multiplying by the odd number 7 makes all 256 bytes differ, so a strip put in the wrong
	// place cannot match.
	for (size_t i = 0; i < pixels.size(); i++)
		pixels[i] = uint8(i * 7 + 1);
	const std::string whole = HandMadeGrayTiff(16, 16, 4, pixels);
	const size_t dataAt = whole.size() - pixels.size();

	// Cut in the middle of the third strip: two strips (8 rows) survive.
	TranslatorTestImage decoded;
	ASSERT_EQ(TranslatorRun::Decode(fTranslator, whole.substr(0, dataAt + 16 * 10), &decoded),
		B_OK);
	ASSERT_EQ(decoded.width, 16);
	ASSERT_EQ(decoded.height, 16);
	// The picture keeps its full height: 8 rows match, and the other 8, the half-arrived strip
	// included, are zero.
	EXPECT_TRUE(std::equal(pixels.begin(), pixels.begin() + 16 * 8, decoded.pixels.begin()));
	EXPECT_TRUE(std::all_of(decoded.pixels.begin() + 16 * 8, decoded.pixels.end(),
		[](uint8 v) { return v == 0; }));

	// No strip at all, or no directory (libtiff writes it last): an error.
	EXPECT_NE(TranslatorRun::Decode(fTranslator, whole.substr(0, dataAt + 10), &decoded), B_OK);
	std::string written;
	ASSERT_EQ(TranslatorRun::Encode(fTranslator, TranslatorTestImage::Smooth(40, 40, B_RGB32),
				  B_TIFF_FORMAT, &written),
		B_OK);
	// The embedded sRGB profile comes last; a cut into it alone loses
	// nothing of the picture and is no error.
	const size_t profileAt = written.size() - ColorTransform::SRGBProfile().size();
	// A cut at 4 ends inside the eight-byte header, one at 8 right after it, and the last takes
	// one byte from what precedes the profile.
	for (size_t cut : {size_t(4), size_t(8), written.size() / 2, profileAt - 1})
		EXPECT_NE(TranslatorRun::Decode(fTranslator, written.substr(0, cut), &decoded), B_OK)
			<< "cut at " << cut << " of " << written.size();
	EXPECT_EQ(TranslatorRun::Decode(fTranslator, written.substr(0, written.size() - 1), &decoded),
		B_OK);
}
