// The translators end to end: round trips through each writing translator
// (read back by ours and, where installed, by ImageMagick), the settings
// that change the next save, orientation tags, truncated files and the
// size limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include <Bitmap.h>
#include <ColorTransform.h>
#include <BitmapStream.h>
#include <DataIO.h>
#include <TranslationUtils.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>

#include <JPEGTranslator.h>
#include <PNGTranslator.h>
#include "TranslationTestImages.h"

namespace {

// The roster's numbers for the translators, used both to translate with a particular one and to
// fetch it for its settings.
const translator_id kJPEG = 1, kPNG = 2, kBMP = 4, kTGA = 5;

// Saves the image through one translator and returns the bytes of the file. A failure is recorded
// but does not stop the test, so a caller that needs the bytes checks that they are not empty.
std::vector<uint8> encode(translator_id id, uint32 type, const TestImage& image,
	color_space space, status_t* outStatus = nullptr)
{
	BBitmap* bitmap = bitmap_from_image(image, space);
	BBitmapStream source(bitmap);
	BMallocIO destination;
	status_t status
		= BTranslatorRoster::Default()->Translate(id, &source, nullptr, &destination, type);
	if (outStatus != nullptr)
		*outStatus = status;
	EXPECT_EQ(status, B_OK);
	BBitmap* back = nullptr;
	// The stream owns the bitmap until it is detached. Taking it back also checks that translating
	// left the source in place; after that it is ours to delete.
	source.DetachBitmap(&back);
	EXPECT_EQ(back, bitmap);
	delete back;
	const auto* bytes = static_cast<const uint8*>(destination.Buffer());
	return std::vector<uint8>(bytes, bytes + destination.BufferLength());
}

// Decodes through whichever translator recognises the bytes. Returns null on failure; otherwise
// the caller deletes the bitmap.
BBitmap* decode(const std::vector<uint8>& file, status_t* outStatus = nullptr)
{
	BMemoryIO source(file.data(), file.size());
	BBitmap* bitmap = BTranslationUtils::GetBitmap(&source);
	// The status belongs to the latest GetBitmap call, so it is fetched before anything else can
	// load a picture.
	if (outStatus != nullptr)
		*outStatus = BTranslationUtils::LastStatus();
	return bitmap;
}

// The process id in the name keeps test programs that run at the same time from using each other's
// files.
std::string temporaryPath(const char* name)
{
	return std::string(LUMO_BINARY_DIR) + "/codec-test-" + std::to_string(getpid()) + "-" + name;
}

bool haveConvert()
{
	return system("command -v convert >/dev/null 2>&1") == 0;
}

// ImageMagick's reading of a file, as 8-bit RGBA.
bool readWithConvert(const std::vector<uint8>& file, const char* extension, TestImage* image)
{
	std::string in = temporaryPath((std::string("file.") + extension).c_str());
	std::string out = temporaryPath("convert.png");
	FILE* f = fopen(in.c_str(), "wb");
	if (f == nullptr)
		return false;
	fwrite(file.data(), 1, file.size(), f);
	fclose(f);
	// PNG32 makes convert write 8-bit RGBA whatever the source was, so grey and opaque files come
	// back in the same layout as the others.
	std::string command = "convert '" + in + "' PNG32:'" + out + "' 2>/dev/null";
	// The result is read only when convert succeeded. Both files are removed either way.
	bool ok = system(command.c_str()) == 0 && read_reference_png(out, image);
	unlink(in.c_str());
	unlink(out.c_str());
	return ok;
}

// Appends the highest byte first: 100000, which is 0x000186A0, becomes 00 01 86 A0.
void put32be(std::vector<uint8>& v, uint32 x)
{
	for (int i = 3; i >= 0; i--)
		v.push_back(uint8(x >> (8 * i)));
}

// The CRC-32 that PNG chunks carry, worked out bit by bit with the polynomial in reflected form.
// The subtraction gives all ones when the lowest bit is set and zero otherwise, so the polynomial
// is applied only then.
uint32 crc32Of(const uint8* data, size_t size)
{
	uint32 crc = 0xFFFFFFFFu;
	for (size_t i = 0; i < size; i++) {
		crc ^= data[i];
		for (int k = 0; k < 8; k++)
			crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
	}
	return ~crc;
}

// Appends one PNG chunk: length, type, data, checksum. The type must have at least four
// characters, as exactly four are copied.
void appendChunk(std::vector<uint8>& png, const char* type, const std::vector<uint8>& data)
{
	put32be(png, uint32(data.size()));
	// The length counts the data alone, while the checksum covers type and data, so its start is
	// taken after the length has been written. For an empty IEND the length is 0 and the checksum
	// runs over the four type bytes.
	size_t start = png.size();
	png.insert(png.end(), type, type + 4);
	png.insert(png.end(), data.begin(), data.end());
	put32be(png, crc32Of(png.data() + start, png.size() - start));
}

// The TIFF structure of an EXIF block holding only an orientation.
std::vector<uint8> exifOrientation(uint16 orientation)
{
	// Little-endian, as the leading II says, so the value sits in the first of its four bytes: 6
	// is stored as 6, 0, 0, 0. The whole block is 8 + 2 + 12 + 4 = 26 bytes.
	return {'I', 'I', 42, 0, 8, 0, 0, 0, // header, first directory at 8
		1, 0,                            // one entry
		0x12, 0x01, 3, 0, 1, 0, 0, 0,   // tag 0x0112, SHORT, count 1
		uint8(orientation), 0, 0, 0,     // the value
		0, 0, 0, 0};                     // no next directory
}

// Makes every pixel opaque and keeps the stored colours as they are, including those a transparent
// pixel hides. overBlack gives the colours as shown instead.
TestImage withoutAlpha(TestImage image)
{
	for (size_t i = 3; i < image.bgra.size(); i += 4)
		image.bgra[i] = 255;
	return image;
}

// As a format without alpha shows the picture: composited over black.
TestImage overBlack(TestImage image)
{
	for (size_t i = 0; i < image.bgra.size(); i += 4) {
		const uint32 alpha = image.bgra[i + 3];
		// Adding 127 before dividing rounds to the nearest value: 200 at alpha 128 is 25727 / 255,
		// so 100. Alpha 255 leaves a colour unchanged and alpha 0 gives 0.
		for (size_t c = 0; c < 3; c++)
			image.bgra[i + c] = uint8((image.bgra[i + c] * alpha + 127) / 255);
		image.bgra[i + 3] = 255;
	}
	return image;
}

// Takes the green channel as the grey value and drops alpha; this is what the rows saved from
// B_GRAY8 are compared with.
TestImage gray(TestImage image)
{
	for (size_t i = 0; i < image.bgra.size(); i += 4) {
		image.bgra[i] = image.bgra[i + 2] = image.bgra[i + 1];
		image.bgra[i + 3] = 255;
	}
	return image;
}

} // namespace

// JPEG has no alpha: a transparent picture is written exactly as the
// opaque picture it shows over black, not with the colours it hides.
TEST(TranslationCodec, JpegWritesATransparentPictureAsShownOverBlack)
{
	const TestImage picture = make_test_picture(37, 23, 7, true);
	// Whole files are compared byte for byte, so both saves have to run with the same quality and
	// progressive settings.
	std::vector<uint8> transparent = encode(kJPEG, B_JPEG_FORMAT, picture, B_RGBA32);
	ASSERT_FALSE(transparent.empty());
	EXPECT_EQ(transparent, encode(kJPEG, B_JPEG_FORMAT, overBlack(picture), B_RGB32));
}

TEST(TranslationCodec, RoundTripsThroughEveryWritingTranslator)
{
	struct Case {
		const char* what;
		translator_id id;
		uint32 type;
		const char* extension;
		color_space space;
		// May differ from the space saved: a grey BMP comes back as B_RGB32, while grey PNG and
		// TGA files stay B_GRAY8.
		color_space decodedSpace;
		int tolerance; // 0: lossless
	} cases[] = {
		{"JPEG from B_RGB32", kJPEG, B_JPEG_FORMAT, "jpg", B_RGB32, B_RGB32, 12},
		{"PNG from B_RGB32", kPNG, B_PNG_FORMAT, "png", B_RGB32, B_RGB32, 0},
		{"PNG from B_RGBA32", kPNG, B_PNG_FORMAT, "png", B_RGBA32, B_RGBA32, 0},
		{"PNG from B_GRAY8", kPNG, B_PNG_FORMAT, "png", B_GRAY8, B_GRAY8, 0},
		{"BMP from B_RGB32", kBMP, B_BMP_FORMAT, "bmp", B_RGB32, B_RGB32, 0},
		{"BMP from B_RGBA32", kBMP, B_BMP_FORMAT, "bmp", B_RGBA32, B_RGBA32, 0},
		{"BMP from B_GRAY8", kBMP, B_BMP_FORMAT, "bmp", B_GRAY8, B_RGB32, 0},
		{"TGA from B_RGB32", kTGA, B_TGA_FORMAT, "tga", B_RGB32, B_RGB32, 0},
		{"TGA from B_RGBA32", kTGA, B_TGA_FORMAT, "tga", B_RGBA32, B_RGBA32, 0},
		{"TGA from B_GRAY8", kTGA, B_TGA_FORMAT, "tga", B_GRAY8, B_GRAY8, 0},
	};
	const bool convert = haveConvert();
	// Odd sizes, so that row padding is exercised.
	const TestImage picture = make_test_picture(37, 23, 7, true);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Alpha is expected back only where both the saved and the decoded space have it. The
		// B_RGB32 rows expect the stored colours made opaque, not composited.
		TestImage expected = c.space == B_RGBA32 && c.decodedSpace == B_RGBA32 ? picture
			: c.space == B_GRAY8                                             ? gray(picture)
																			   : withoutAlpha(picture);
		std::vector<uint8> file = encode(c.id, c.type, picture, c.space);
		ASSERT_FALSE(file.empty());

		status_t status;
		BBitmap* bitmap = decode(file, &status);
		ASSERT_NE(bitmap, nullptr) << status;
		EXPECT_EQ(bitmap->ColorSpace(), c.decodedSpace);
		ImageDifference ours = compare_images(image_from_bitmap(bitmap), expected, c.tolerance);
		EXPECT_EQ(ours.pixelsOff, 0) << "largest difference " << ours.maxDifference;
		delete bitmap;

		// A mistake that our encoder and decoder share would cancel out in the round trip above; a
		// second reader does not share it.
		if (convert) {
			TestImage theirs;
			ASSERT_TRUE(readWithConvert(file, c.extension, &theirs));
			ImageDifference difference = compare_images(theirs, expected, c.tolerance);
			EXPECT_EQ(difference.pixelsOff, 0)
				<< "ImageMagick reads it differently: largest difference "
				<< difference.maxDifference;
		}
	}
	// Reached only after our own decoder has checked every row, so the skip reports the missing
	// second reading and leaves no row untried.
	if (!convert)
		GTEST_SKIP() << "ImageMagick's convert is not installed: files checked by our decoders only";
}

TEST(TranslationCodec, SettingsApplyToTheNextSave)
{
	// These are the roster's own translators, the ones encode() uses, so what is set here lasts
	// beyond this test until it is set back.
	auto* jpeg = static_cast<JPEGTranslator*>(BTranslatorRoster::Default()->TranslatorFor(kJPEG));
	auto* png = static_cast<PNGTranslator*>(BTranslatorRoster::Default()->TranslatorFor(kPNG));
	ASSERT_NE(jpeg, nullptr);
	ASSERT_NE(png, nullptr);
	EXPECT_EQ(jpeg->Quality(), 90);
	EXPECT_FALSE(jpeg->Progressive());
	const TestImage picture = make_test_picture(64, 48, 3, false);

	// Looks for 0xFF followed by the marker byte. In the compressed data an 0xFF is followed by 0
	// or a restart marker, so picture data cannot pass for 0xC2.
	auto hasMarker = [](const std::vector<uint8>& file, uint8 marker) {
		for (size_t i = 0; i + 1 < file.size(); i++) {
			if (file[i] == 0xFF && file[i + 1] == marker)
				return true;
		}
		return false;
	};
	std::vector<uint8> fine = encode(kJPEG, B_JPEG_FORMAT, picture, B_RGB32);
	jpeg->SetQuality(20);
	jpeg->SetProgressive(true);
	std::vector<uint8> coarse = encode(kJPEG, B_JPEG_FORMAT, picture, B_RGB32);
	// Back to the defaults before anything is checked, so a failed expectation does not leave them
	// changed for the tests that follow.
	jpeg->SetQuality(90);
	jpeg->SetProgressive(false);
	EXPECT_LT(coarse.size(), fine.size());
	EXPECT_TRUE(hasMarker(coarse, 0xC2)) << "progressive frame";
	EXPECT_FALSE(hasMarker(fine, 0xC2));

	std::vector<uint8> normal = encode(kPNG, B_PNG_FORMAT, picture, B_RGB32);
	png->SetCompression(0);
	png->SetInterlaced(true);
	std::vector<uint8> stored = encode(kPNG, B_PNG_FORMAT, picture, B_RGB32);
	png->SetCompression(6);
	png->SetInterlaced(false);
	// Compression level 0 stores the pixels without packing them, so the file must come out
	// larger.
	EXPECT_GT(stored.size(), normal.size());
	ASSERT_GT(stored.size(), 29u);
	// Counted from the start of the file: 8 bytes of signature, 4 of length, 4 of type, 8 of width
	// and height, then depth, colour type, compression and filter at 24 to 27, which puts the
	// interlace byte at 28.
	EXPECT_EQ(stored[28], 1) << "IHDR interlace method";
	EXPECT_EQ(normal[28], 0);
	BBitmap* back = decode(stored);
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(compare_images(image_from_bitmap(back), picture, 0).pixelsOff, 0);
	delete back;
}

TEST(TranslationCodec, OrientationTagsTurnThePictureUpright)
{
	// 16 x 8, red in the top left quarter, green elsewhere (blocks, so that
	// JPEG's chroma subsampling keeps them apart). Orientation 6 means "turn
	// clockwise to view": the red quarter ends at the top right of 8 x 16.
	TestImage picture;
	picture.width = 16;
	picture.height = 8;
	picture.bgra.assign(16 * 8 * 4, 0);
	for (int32 y = 0; y < 8; y++) {
		for (int32 x = 0; x < 16; x++) {
			uint8* p = picture.bgra.data() + (y * 16 + x) * 4;
			bool red = x < 8 && y < 4;
			p[1] = red ? 0 : 255;
			p[2] = red ? 255 : 0;
			p[3] = 255;
		}
	}

	std::vector<uint8> exif = exifOrientation(6);
	std::vector<uint8> jpeg = encode(kJPEG, B_JPEG_FORMAT, picture, B_RGB32);
	// An APP1 segment starting with the Exif identifier. The two zeros after the marker hold the
	// place of the length, which is known only once the EXIF block is appended.
	std::vector<uint8> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
	app1.insert(app1.end(), exif.begin(), exif.end());
	// The length counts itself and what follows, but not the two marker bytes. Here that is 10 +
	// 26 - 2 = 34, stored as 0 and 34.
	app1[2] = uint8((app1.size() - 2) >> 8);
	app1[3] = uint8(app1.size() - 2);
	// Directly after the two bytes of the start-of-image marker, ahead of the segments the encoder
	// wrote.
	jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());

	std::vector<uint8> png = encode(kPNG, B_PNG_FORMAT, picture, B_RGB32);
	// The signature takes 8 bytes and IHDR 4 + 4 + 13 + 4 = 25, so byte 33 is where the next chunk
	// begins. The tag goes there, ahead of the picture data.
	std::vector<uint8> tagged(png.begin(), png.begin() + 33); // signature and IHDR
	appendChunk(tagged, "eXIf", exif);
	tagged.insert(tagged.end(), png.begin() + 33, png.end());

	for (const auto& [what, file] : {std::pair{"JPEG", jpeg}, std::pair{"PNG", tagged}}) {
		SCOPED_TRACE(what);
		BBitmap* bitmap = decode(file);
		ASSERT_NE(bitmap, nullptr);
		TestImage upright = image_from_bitmap(bitmap);
		delete bitmap;
		ASSERT_EQ(upright.width, 8);
		ASSERT_EQ(upright.height, 16);
		// Index 2 is red, as pixels are stored blue first. Turned clockwise, the red quarter
		// covers columns 4 to 7 and rows 0 to 7; one point is taken well inside each quarter.
		EXPECT_GT(upright.Pixel(6, 2)[2], 200) << "red at the top right";
		EXPECT_LT(upright.Pixel(1, 2)[2], 60);
		EXPECT_LT(upright.Pixel(6, 13)[2], 60);
		EXPECT_LT(upright.Pixel(1, 13)[2], 60);
	}
}

// CMYK JPEGs as Adobe writes them (inverted: 255 is no ink) come out as
// the colours they print.
TEST(TranslationCodec, AdobeCMYKJPEGDecodesToRGB)
{
	unsigned char* data = nullptr;
	unsigned long size = 0;
	jpeg_compress_struct info;
	jpeg_error_mgr error;
	info.err = jpeg_std_error(&error);
	jpeg_create_compress(&info);
	// With a null buffer and size 0 libjpeg allocates the memory itself and enlarges it as needed.
	// It stays ours to free, after the compressor is destroyed.
	jpeg_mem_dest(&info, &data, &size);
	info.image_width = 16;
	info.image_height = 16;
	info.input_components = 4;
	info.in_color_space = JCS_CMYK;
	// The defaults are chosen from the input colour space, so that has to be set first; quality
	// and the marker come after, or they would be overwritten.
	jpeg_set_defaults(&info);
	jpeg_set_quality(&info, 95, TRUE);
	info.write_Adobe_marker = TRUE;
	jpeg_start_compress(&info, TRUE);
	// Left half: full magenta ink; right half: no ink at all.
	uint8 row[16 * 4];
	for (int x = 0; x < 16; x++) {
		bool magenta = x < 8;
		row[x * 4 + 0] = 255;
		row[x * 4 + 1] = magenta ? 0 : 255;
		row[x * 4 + 2] = 255;
		row[x * 4 + 3] = 255;
	}
	// Each call moves next_scanline on by the row written, which ends the loop. The same row is
	// used for all 16 lines.
	while (info.next_scanline < info.image_height) {
		JSAMPROW rows[1] = {row};
		jpeg_write_scanlines(&info, rows, 1);
	}
	jpeg_finish_compress(&info);
	jpeg_destroy_compress(&info);
	std::vector<uint8> file(data, data + size);
	free(data);

	BBitmap* bitmap = decode(file);
	ASSERT_NE(bitmap, nullptr);
	TestImage image = image_from_bitmap(bitmap);
	delete bitmap;
	// Both points lie away from the edge at column 8, so the compression of the edge cannot blur
	// the result.
	const uint8* left = image.Pixel(2, 8);
	const uint8* right = image.Pixel(13, 8);
	// Through a press profile: printed magenta is a pink, short of the
	// screen's magenta in blue.
	EXPECT_GT(left[2], 200); // red
	EXPECT_LT(left[1], 60);  // green
	EXPECT_GT(left[0], 100); // blue
	EXPECT_LT(left[0], left[2] - 40);
	for (int c = 0; c < 3; c++)
		EXPECT_GT(right[c], 230) << "white where there is no ink";
}

// A progressive file may repeat scans without end, each one a pass over
// the whole picture: past a few hundred the decoder gives up.
TEST(TranslationCodec, JPEGWithEndlessScansIsRefused)
{
	auto* jpeg = static_cast<JPEGTranslator*>(BTranslatorRoster::Default()->TranslatorFor(kJPEG));
	jpeg->SetProgressive(true);
	std::vector<uint8> file = encode(kJPEG, B_JPEG_FORMAT, make_test_picture(64, 64, 5, false),
		B_RGB32);
	// Put back as soon as the file is made, since the translator is shared with the other tests.
	jpeg->SetProgressive(false);
	// The last scan runs from its SOS marker to the end-of-image marker.
	size_t lastScan = 0;
	// Each match replaces the one before, so the last start-of-scan marker remains. Zero means
	// none was found, as a file starts with the start-of-image marker.
	for (size_t i = 0; i + 1 < file.size(); i++) {
		if (file[i] == 0xFF && file[i + 1] == 0xDA)
			lastScan = i;
	}
	ASSERT_GT(lastScan, 0u);
	// Confirms that the file ends with the end-of-image marker, because the copies below cut off
	// exactly two bytes for it.
	ASSERT_EQ(file[file.size() - 2], 0xFF);
	ASSERT_EQ(file[file.size() - 1], 0xD9);
	std::vector<uint8> scan(file.begin() + lastScan, file.end() - 2);

	// One count on either side of the limit: fifty extra scans must still decode, a thousand must
	// be refused.
	for (const auto& [copies, decodes] : {std::pair{50, true}, std::pair{1000, false}}) {
		SCOPED_TRACE(copies);
		// Starts without the end marker, which is added once after the copies; a decoder would
		// stop at an earlier one and never see the rest.
		std::vector<uint8> repeated(file.begin(), file.end() - 2);
		for (int i = 0; i < copies; i++)
			repeated.insert(repeated.end(), scan.begin(), scan.end());
		repeated.insert(repeated.end(), {0xFF, 0xD9});
		status_t status;
		BBitmap* bitmap = decode(repeated, &status);
		EXPECT_EQ(bitmap != nullptr, decodes) << status;
		if (!decodes) {
			EXPECT_EQ(status, B_ILLEGAL_DATA);
		}
		delete bitmap;
	}
}

TEST(TranslationCodec, TruncatedFilesGiveWhatCameOrFail)
{
	// Tall enough that the sRGB profile a JPEG carries is a small part.
	const TestImage picture = make_test_picture(40, 256, 11, false);
	struct Case {
		const char* what;
		translator_id id;
		uint32 type;
		bool partial; // true: the decoded top part; false: an error
	} cases[] = {
		{"PNG", kPNG, B_PNG_FORMAT, true},
		{"JPEG", kJPEG, B_JPEG_FORMAT, true},
		{"BMP", kBMP, B_BMP_FORMAT, false},
		{"TGA", kTGA, B_TGA_FORMAT, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<uint8> file = encode(c.id, c.type, picture, B_RGB32);
		// Keeps the first 60 percent, so the headers survive and the cut falls in the picture
		// data: 1000 bytes become 600.
		file.resize(file.size() * 6 / 10);
		status_t status;
		BBitmap* bitmap = decode(file, &status);
		if (!c.partial) {
			EXPECT_EQ(bitmap, nullptr);
			EXPECT_EQ(status, B_ILLEGAL_DATA);
			continue;
		}
		ASSERT_NE(bitmap, nullptr) << status;
		TestImage got = image_from_bitmap(bitmap);
		delete bitmap;
		// A partial picture keeps its full size, so the rows that never arrived are still part of
		// the bitmap.
		ASSERT_EQ(got.width, picture.width);
		ASSERT_EQ(got.height, picture.height);
		// The first rows are the picture's.
		TestImage top = picture, gotTop = got;
		// Only the first 8 rows are compared. Rows are stored from the top without padding, so
		// cutting both arrays to 40 x 8 x 4 = 1280 bytes leaves just these.
		top.height = gotTop.height = 8;
		top.bgra.resize(size_t(top.width) * 8 * 4);
		gotTop.bgra.resize(top.bgra.size());
		EXPECT_EQ(compare_images(gotTop, top, c.id == kJPEG ? 12 : 0).pixelsOff, 0);
	}
}

// Headers that claim 100000 x 100000 pixels (or as many as the format can
// say): refused from the header, before the decoder writes or allocates
// anything for the image.
TEST(TranslationCodec, HugeDimensionsAreRefusedFromTheHeader)
{
	std::vector<uint8> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
	std::vector<uint8> ihdr;
	put32be(ihdr, 100000);
	put32be(ihdr, 100000);
	// 8 bits a channel, colour type 6 (RGB with alpha), then default compression and filter and no
	// interlacing.
	ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
	appendChunk(png, "IHDR", ihdr);
	// An empty zlib stream. The checksums of all chunks are right, so a decoder that verifies them
	// still gets as far as the claimed size.
	appendChunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
	appendChunk(png, "IEND", {});

	// Baseline frame of 60000 x 60000 (libjpeg's own ceiling is 65500).
	std::vector<uint8> jpeg = {0xFF, 0xD8,
		0xFF, 0xDB, 0, 67, 0, // quantisation table 0, all ones
	};
	jpeg.insert(jpeg.end(), 64, 1);
	// The frame header: 8-bit samples, height and width both 0xEA60, which is 60000, and one
	// component using table 0. The Huffman table begun after it has a single code of one bit.
	jpeg.insert(jpeg.end(), {0xFF, 0xC0, 0, 11, 8, 0xEA, 0x60, 0xEA, 0x60, 1, 1, 0x11, 0,
		0xFF, 0xC4, 0, 20, 0x00, 1});
	// The counts for code lengths 2 to 16, all none, followed by the one symbol, 0. The length of
	// 20 is 2 + 1 + 16 + 1. The second table, for AC, is built the same way.
	jpeg.insert(jpeg.end(), 15, 0);
	jpeg.push_back(0);
	jpeg.insert(jpeg.end(), {0xFF, 0xC4, 0, 20, 0x10, 1});
	jpeg.insert(jpeg.end(), 15, 0);
	jpeg.push_back(0);
	// A complete scan header over coefficients 0 to 63, one byte of data and the end marker.
	jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0, 0x00, 0xFF, 0xD9});

	// 14 bytes of file header and 40 of info header, with no pixels behind them. Byte 10 is the
	// offset of the pixels and byte 14 the size of the info header.
	std::vector<uint8> bmp(54, 0);
	bmp[0] = 'B';
	bmp[1] = 'M';
	bmp[10] = 54;
	bmp[14] = 40;
	for (int at : {18, 22}) { // width, height: 100000
		// Lowest byte first: A0 86 01 is 0x0186A0, or 100000.
		bmp[at] = 0xA0;
		bmp[at + 1] = 0x86;
		bmp[at + 2] = 0x01;
	}
	bmp[26] = 1;
	bmp[28] = 24;

	// Screen and image both claim 65535 x 65535, the most two bytes can say, with a table of two
	// colours and only two bytes of compressed data.
	std::vector<uint8> gif = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0,
		0, 0, 0, 255, 255, 255, ',', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x4C, 0x01,
		0, ';'};

	// Type 2 is uncompressed true colour. All size bytes at 0xFF make 65535 x 65535 at 32 bits a
	// pixel, with 64 bytes behind the header, enough for 16 pixels.
	std::vector<uint8> tga(18, 0);
	tga[2] = 2;
	tga[12] = tga[13] = tga[14] = tga[15] = 0xFF;
	tga[16] = 32;
	tga.resize(18 + 64, 0);

	for (const auto& [what, file] : {std::pair{"PNG", png}, std::pair{"JPEG", jpeg},
			 std::pair{"BMP", bmp}, std::pair{"GIF", gif}, std::pair{"TGA", tga}}) {
		SCOPED_TRACE(what);
		BMemoryIO source(file.data(), file.size());
		BMallocIO destination;
		status_t status = BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr,
			&destination, B_TRANSLATOR_BITMAP);
		EXPECT_EQ(status, B_NO_MEMORY);
		EXPECT_EQ(destination.BufferLength(), 0u) << "not even a header written";

		// A fresh source, as the first may have been read from. This time the target is a bitmap
		// stream, where an accepted header would have created a bitmap.
		BMemoryIO again(file.data(), file.size());
		BBitmapStream stream;
		EXPECT_NE(BTranslatorRoster::Default()->Translate(&again, nullptr, nullptr, &stream,
					  B_TRANSLATOR_BITMAP),
			B_OK);
		EXPECT_EQ(stream.Bitmap(), nullptr);
	}
}

TEST(TranslationCodec, GetBitmapFromPathsAndResources)
{
	const TestImage picture = make_test_picture(5, 4, 1, false);
	std::vector<uint8> file = encode(kPNG, B_PNG_FORMAT, picture, B_RGB32);
	std::string path = temporaryPath("get.png");
	FILE* f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fwrite(file.data(), 1, file.size(), f);
	fclose(f);

	BBitmap* bitmap = BTranslationUtils::GetBitmap(path.c_str());
	ASSERT_NE(bitmap, nullptr);
	// Bounds include their last pixel, so a 5 x 4 picture runs from 0, 0 to 4, 3.
	EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, 4, 3));
	delete bitmap;
	unlink(path.c_str());

	// The file was removed just above, so the same path now stands for one that does not exist.
	// The two calls after it try a directory and a resource that is not there.
	EXPECT_EQ(BTranslationUtils::GetBitmap(path.c_str()), nullptr);
	EXPECT_EQ(BTranslationUtils::LastStatus(), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(BTranslationUtils::GetBitmap(LUMO_BINARY_DIR), nullptr);
	EXPECT_EQ(BTranslationUtils::GetBitmap('spls', "NoSuchPicture"), nullptr);

	// A bitmap stream needs no translator; one cut short is refused.
	BBitmap* original = bitmap_from_image(picture, B_RGB32);
	BBitmapStream flat(original);
	std::vector<uint8> flattened(size_t(flat.Size()) + 3, 0x55); // trailing bytes ignored
	ASSERT_EQ(flat.ReadAt(0, flattened.data(), size_t(flat.Size())), ssize_t(flat.Size()));
	BMemoryIO flatSource(flattened.data(), flattened.size());
	BBitmap* copy = BTranslationUtils::GetBitmap(&flatSource);
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(compare_images(image_from_bitmap(copy), picture, 0).pixelsOff, 0);
	delete copy;
	// 32 bytes of header and 8 of pixels: the header is whole and valid, but the rows it announces
	// are missing. That gives bad data, not an unknown format.
	BMemoryIO shortSource(flattened.data(), 40);
	EXPECT_EQ(BTranslationUtils::GetBitmap(&shortSource), nullptr);
	EXPECT_EQ(BTranslationUtils::LastStatus(), B_BAD_DATA);

	const char text[] = "just some text, no picture";
	BMemoryIO notAnImage(text, sizeof(text));
	EXPECT_EQ(BTranslationUtils::GetBitmap(&notAnImage), nullptr);
	EXPECT_EQ(BTranslationUtils::LastStatus(), B_NO_TRANSLATOR);
}

namespace {

// An empty sequence is found in any file, so a caller has to make sure that what it looks for is
// not empty.
bool holds(const std::vector<uint8>& file, const std::vector<uint8>& bytes)
{
	return std::search(file.begin(), file.end(), bytes.begin(), bytes.end()) != file.end();
}

// The size is passed separately because the text may contain zero bytes, at which a plain string
// would end.
std::vector<uint8> bytesOf(const char* text, size_t size)
{
	return std::vector<uint8>(text, text + size);
}

std::vector<uint8> joined(std::vector<uint8> head, const std::vector<uint8>& tail)
{
	head.insert(head.end(), tail.begin(), tail.end());
	return head;
}

// Our own reading of the profile libjpeg finds in the APP2 segments: a
// profile the colour code takes for sRGB, nothing to convert.
bool jpegSaysSRGB(const std::vector<uint8>& jpeg)
{
	jpeg_decompress_struct info;
	jpeg_error_mgr error;
	info.err = jpeg_std_error(&error);
	jpeg_create_decompress(&info);
	jpeg_mem_src(&info, jpeg.data(), jpeg.size());
	// libjpeg drops these segments unless told to keep them, and it has to be told before the
	// header is read.
	jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
	JOCTET* profile = nullptr;
	unsigned int profileSize = 0;
	bool found = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK
		&& jpeg_read_icc_profile(&info, &profile, &profileSize);
	// When nothing was found the pointer is still null and the range empty. The copy is made so
	// that the buffer libjpeg allocated can be freed at once.
	std::vector<uint8> embedded(profile, profile + (found ? profileSize : 0));
	free(profile);
	jpeg_destroy_decompress(&info);
	status_t status = B_ERROR;
	// A null transform alone could also mean failure. Only together with B_OK does it say that the
	// profile was understood and needs no conversion.
	return found
		&& ColorTransform::ForProfile(embedded.data(), embedded.size(), ColorTransform::kBGRX8,
			   &status)
		== nullptr
		&& status == B_OK;
}

bool pngSaysSRGB(const std::vector<uint8>& png)
{
	png_image image;
	// libpng requires the structure to be cleared and the version filled in before the first call.
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
		return false;
	bool notSRGB = (image.flags & PNG_IMAGE_FLAG_COLORSPACE_NOT_sRGB) != 0;
	png_image_free(&image);
	// The flag alone would not tell a tagged file from an untagged one, so the chunk itself is
	// looked for too: a length of 1 followed by its type.
	return !notSRGB && holds(png, {0, 0, 0, 1, 's', 'R', 'G', 'B'});
}

// Over the colour channels: what a lossy codec moves a little everywhere
// and a wrong colour conversion moves far.
double meanColorDifference(const TestImage& a, const TestImage& b)
{
	// Every fourth byte is alpha and is left out of the sum, so the divisor is three values a
	// pixel: 37 x 23 pixels give 2553.
	double sum = 0;
	for (size_t i = 0; i < a.bgra.size() && i < b.bgra.size(); i++) {
		if (i % 4 != 3)
			sum += std::abs(int(a.bgra[i]) - int(b.bgra[i]));
	}
	return sum / double(a.bgra.size() / 4 * 3);
}

// A header of version 4 or 5, whose colour space is LCS_sRGB.
bool bmpSaysSRGB(const std::vector<uint8>& bmp)
{
	// 14 bytes of file header and the 108 of a version 4 header; anything shorter cannot be read
	// at the offsets below.
	if (bmp.size() < 14 + 108)
		return false;
	uint32 headerSize = bmp[14] | bmp[15] << 8 | bmp[16] << 16 | uint32(bmp[17]) << 24;
	// The colour space field lies 56 bytes into the info header. Its value is a number written
	// lowest byte first, so the letters of sRGB stand in reverse.
	return headerSize >= 108 && memcmp(bmp.data() + 14 + 56, "BGRs", 4) == 0;
}

} // namespace

// Saved pictures hold sRGB (decoders deliver it) and say so, each in its
// container's own way, as our reading of the file and, where one is
// installed, an independent reader finds; and our decoders take the tag
// for sRGB again, so a round trip changes nothing.
TEST(TranslationCodec, SavedPicturesSayTheyAreSRGB)
{
	const std::vector<uint8>& srgb = ColorTransform::SRGBProfile();
	// With an empty profile the searches below would succeed in any file and prove nothing.
	ASSERT_FALSE(srgb.empty());
	std::vector<uint8> iccpChunk = bytesOf("ICCP", 4);
	// The chunk's size, lowest byte first as WebP's RIFF container has it: 500 would be F4 01 00
	// 00.
	for (int i = 0; i < 4; i++)
		iccpChunk.push_back(uint8(srgb.size() >> (8 * i)));
	// nclx: BT.709 primaries, sRGB's curve, the BT.601 matrix, full range.
	const std::vector<uint8> srgbNclx = joined(bytesOf("colrnclx", 8), {0, 1, 0, 13, 0, 6, 0x80});
	// Method 1 (enumerated), precedence and approximation 0, sRGB (16).
	const std::vector<uint8> srgbColr = bytesOf("colr\x01\x00\x00\x00\x00\x00\x10", 11);

	struct Row {
		const char* what;
		translator_id id;
		uint32 type;
		const char* extension;
		std::function<bool(const std::vector<uint8>&)> saysSRGB; // null: no reader of ours
		const char* reader; // {} stands for the file
		std::vector<const char*> readerSays;
		// Of our decoding against the original: 0 for lossless rows, which
		// come back exactly.
		int meanDifference;
	} rows[] = {
		{"PNG: an sRGB chunk", kPNG, B_PNG_FORMAT, "png", pngSaysSRGB, "identify -verbose {}",
			{"png:sRGB: intent=0"}, 0},
		{"JPEG: an sRGB profile in APP2", kJPEG, B_JPEG_FORMAT, "jpg", jpegSaysSRGB,
			"identify -verbose {}", {"icc:description: sRGB"}, 5},
		{"TIFF: an sRGB profile", 6, B_TIFF_FORMAT, "tif",
			[&](const std::vector<uint8>& file) { return holds(file, srgb); },
			"identify -verbose {}", {"icc:description: sRGB"}, 0},
		{"BMP: a version 4 header in LCS_sRGB", kBMP, B_BMP_FORMAT, "bmp", bmpSaysSRGB,
			"identify -verbose {}", {"Format: BMP (Microsoft Windows bitmap image)"}, 0},
		{"WebP: an ICCP chunk", 7, B_WEBP_FORMAT, "webp",
			[&](const std::vector<uint8>& file) { return holds(file, joined(iccpChunk, srgb)); },
			"webpmux -info {}", {"Features present: ICC profile"}, 5},
		{"HEIF: an sRGB profile in colr", 8, B_HEIF_FORMAT, "heic",
			[&](const std::vector<uint8>& file) {
				// In the colr box the type prof is followed directly by the profile, so the two
				// are searched for as one run of bytes.
				return holds(file, joined(bytesOf("colrprof", 8), srgb));
			},
			"heif-info -d {}", {"colour_type: prof"}, 5},
		{"AVIF: sRGB's code points in colr", 8, B_AVIF_FORMAT, "avif",
			[&](const std::vector<uint8>& file) { return holds(file, srgbNclx); },
			"heif-info -d {}",
			{"colour_primaries: 1", "transfer_characteristics: 13", "full_range_flag: 1"}, 5},
		{"JPEG XL: the sRGB colour encoding", 9, B_JXL_FORMAT, "jxl", nullptr, "jxlinfo {}",
			{"sRGB primaries, sRGB transfer function"}, 5},
		{"JP2: the enumerated sRGB colour space", 13, B_JP2_FORMAT, "jp2",
			[&](const std::vector<uint8>& file) { return holds(file, srgbColr); }, nullptr, {},
			0},
		{"QOI: colour space byte 0", 11, B_QOI_FORMAT, "qoi",
			[](const std::vector<uint8>& file) {
				// The header is 14 bytes long and the colour space is its last, at 13. Asking for
				// more than 14 bytes also asks for something after the header.
				return file.size() > 14 && memcmp(file.data(), "qoif", 4) == 0 && file[13] == 0;
			},
			nullptr, {}, 0},
	};
	const TestImage picture = make_test_picture(37, 23, 7, false);
	for (const Row& row : rows) {
		SCOPED_TRACE(row.what);
		BBitmap* bitmap = bitmap_from_image(picture, B_RGB32);
		BBitmapStream source(bitmap);
		BMallocIO destination;
		status_t status = BTranslatorRoster::Default()->Translate(row.id, &source, nullptr,
			&destination, row.type);
		// An encoder that this machine lacks passes over its own row only. GTEST_SKIP would leave
		// the whole test and the rows after it.
		if (status == B_NO_TRANSLATOR) {
			printf("sRGB tags: %s skipped, no encoder on this machine\n", row.what);
			continue;
		}
		ASSERT_EQ(status, B_OK);
		const auto* bytes = static_cast<const uint8*>(destination.Buffer());
		const std::vector<uint8> file(bytes, bytes + destination.BufferLength());

		// A row given null has an empty function, which must not be called; that row relies on the
		// outside reader.
		if (row.saysSRGB) {
			EXPECT_TRUE(row.saysSRGB(file)) << "the file does not say sRGB";
		}

		BBitmap* decoded = decode(file, &status);
		ASSERT_NE(decoded, nullptr) << status;
		const TestImage back = image_from_bitmap(decoded);
		delete decoded;
		if (row.meanDifference == 0) {
			ImageDifference difference = compare_images(back, picture, 0);
			EXPECT_EQ(difference.pixelsOff, 0) << "largest difference " << difference.maxDifference;
		} else {
			EXPECT_LE(meanColorDifference(back, picture), row.meanDifference);
		}

		if (row.reader == nullptr)
			continue;
		// The program is the first word of the command, so every reader needs a space after its
		// name.
		std::string program(row.reader, strchr(row.reader, ' '));
		if (system(("command -v " + program + " >/dev/null 2>&1").c_str()) != 0) {
			printf("sRGB tags: %s not read by %s, which is not installed\n", row.what,
				program.c_str());
			continue;
		}
		std::string path = temporaryPath((std::string("tagged.") + row.extension).c_str());
		FILE* out = fopen(path.c_str(), "wb");
		ASSERT_NE(out, nullptr);
		fwrite(file.data(), 1, file.size(), out);
		fclose(out);
		std::string command = row.reader;
		// The path takes the place of the braces, in single quotes for the shell. Every reader
		// therefore has to contain them.
		command.replace(command.find("{}"), 2, "'" + path + "'");
		std::string said;
		// Error output is merged in, so the expected text is found whichever of the two a program
		// writes to.
		if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
			char chunk[4096];
			for (size_t n; (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0;)
				said.append(chunk, n);
			pclose(pipe);
		}
		// pclose has waited for the reader to end, so the file is no longer needed.
		unlink(path.c_str());
		for (const char* expected : row.readerSays)
			EXPECT_NE(said.find(expected), std::string::npos)
				<< program << " does not say \"" << expected << "\":\n" << said;
	}
}
