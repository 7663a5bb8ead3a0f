#ifndef LUMO_TRANSLATION_TEST_IMAGES_H
#define LUMO_TRANSLATION_TEST_IMAGES_H

// Pixels for the translation tests, read and written with libpng's simple
// API so that reference images never pass through the translators under
// test.

#include <string>
#include <vector>

#include <GraphicsDefs.h>
#include <SupportDefs.h>

class BBitmap;

struct TestImage {
	int32 width = 0;
	int32 height = 0;
	std::vector<uint8> bgra; // width * height * 4, rows top first

	const uint8* Pixel(int32 x, int32 y) const { return bgra.data() + (size_t(y) * width + x) * 4; }
};

// A PNG file as 8-bit B, G, R, A; false when it cannot be read.
bool read_reference_png(const std::string& path, TestImage* image);
bool write_reference_png(const std::string& path, const TestImage& image);

// A bitmap's pixels as B, G, R, A (B_RGB32 gets alpha 255, B_GRAY8 grey).
TestImage image_from_bitmap(const BBitmap* bitmap);
// A new bitmap of the image in B_RGBA32 (or B_RGB32, alpha ignored).
BBitmap* bitmap_from_image(const TestImage& image, color_space space);

// A seeded photo-like picture: smooth gradients with some texture, so
// that lossy codecs behave as they do on photographs.
TestImage make_test_picture(int32 width, int32 height, uint32 seed, bool withAlpha);

struct ImageDifference {
	int maxDifference = 0; // the largest per-channel difference seen
	int64 pixelsOff = 0;   // pixels with any channel beyond the tolerance
	int32 firstX = -1;
	int32 firstY = -1;
};

// Compares channel by channel; colour is ignored where both are fully
// transparent.
ImageDifference compare_images(const TestImage& actual, const TestImage& expected, int tolerance);

#endif
