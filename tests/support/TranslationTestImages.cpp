/*
 * Moves pictures between PNG files, BBitmaps and a packed B, G, R, A buffer, makes synthetic ones
 * and measures how far two differ. TestImage is the common form: its rows have no padding, so the
 * bitmap conversions step by BytesPerRow on one side and width * 4 on the other.
 */
#include "TranslationTestImages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <png.h>

#include <Bitmap.h>

bool read_reference_png(const std::string& path, TestImage* image)
{
	png_image png;
	memset(&png, 0, sizeof(png));
	png.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_file(&png, path.c_str()))
		return false;
	// Set after the header is read, since that call fills in the file's own format, and before
	// PNG_IMAGE_SIZE, which depends on it.
	png.format = PNG_FORMAT_BGRA;
	image->width = int32(png.width);
	image->height = int32(png.height);
	image->bgra.assign(PNG_IMAGE_SIZE(png), 0);
	if (!png_image_finish_read(&png, nullptr, image->bgra.data(), 0, nullptr)) {
		png_image_free(&png);
		return false;
	}
	return true;
}

bool write_reference_png(const std::string& path, const TestImage& image)
{
	png_image png;
	memset(&png, 0, sizeof(png));
	png.version = PNG_IMAGE_VERSION;
	png.width = png_uint_32(image.width);
	png.height = png_uint_32(image.height);
	png.format = PNG_FORMAT_BGRA;
	return png_image_write_to_file(&png, path.c_str(), 0, image.bgra.data(), 0, nullptr) != 0;
}

TestImage image_from_bitmap(const BBitmap* bitmap)
{
	TestImage image;
	// Bounds are inclusive, so a rectangle from 0 to 199 is 200 pixels wide.
	image.width = bitmap->Bounds().IntegerWidth() + 1;
	image.height = bitmap->Bounds().IntegerHeight() + 1;
	image.bgra.resize(size_t(image.width) * image.height * 4);
	const auto* bits = static_cast<const uint8*>(bitmap->Bits());
	for (int32 y = 0; y < image.height; y++) {
		const uint8* in = bits + size_t(y) * bitmap->BytesPerRow();
		uint8* out = image.bgra.data() + size_t(y) * image.width * 4;
		for (int32 x = 0; x < image.width; x++) {
			switch (bitmap->ColorSpace()) {
				case B_RGBA32:
					memcpy(out + x * 4, in + x * 4, 4);
					break;
				case B_RGB32:
					memcpy(out + x * 4, in + x * 4, 3);
					out[x * 4 + 3] = 255;
					break;
				case B_GRAY8:
					out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = in[x];
					out[x * 4 + 3] = 255;
					break;
				default:
					memset(out + x * 4, 0, 4);
					break;
			}
		}
	}
	return image;
}

// The caller owns the bitmap. Spaces other than B_GRAY8 are written as four bytes a pixel.
BBitmap* bitmap_from_image(const TestImage& image, color_space space)
{
	auto* bitmap = new BBitmap(BRect(0, 0, image.width - 1, image.height - 1), space);
	auto* bits = static_cast<uint8*>(bitmap->WritableBits());
	for (int32 y = 0; y < image.height; y++) {
		uint8* out = bits + size_t(y) * bitmap->BytesPerRow();
		const uint8* in = image.bgra.data() + size_t(y) * image.width * 4;
		if (space == B_GRAY8) {
			// Grey is taken from green alone, which loses nothing for pictures that
			// image_from_bitmap made from B_GRAY8, where the three colours are equal.
			for (int32 x = 0; x < image.width; x++)
				out[x] = in[x * 4 + 1];
		} else {
			memcpy(out, in, size_t(image.width) * 4);
			if (space == B_RGB32) {
				for (int32 x = 0; x < image.width; x++)
					out[x * 4 + 3] = 255;
			}
		}
	}
	return bitmap;
}

TestImage make_test_picture(int32 width, int32 height, uint32 seed, bool withAlpha)
{
	TestImage image;
	image.width = width;
	image.height = height;
	image.bgra.resize(size_t(width) * height * 4);
	uint32 state = seed * 2654435761u + 1;
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			state = state * 1664525u + 1013904223u;
			// The top four bits give -8 to 7, shared by the three colours of the pixel.
			int noise = int(state >> 28) - 8;
			uint8* p = image.bgra.data() + (size_t(y) * width + x) * 4;
			// For a width of 256, x = 100 gives 100 plus the noise; the max avoids a division by
			// zero when the picture is one pixel wide.
			int b = (x * 255) / std::max(1, width - 1) + noise;
			int g = (y * 255) / std::max(1, height - 1) + noise;
			int r = ((x + y) * 127) / std::max(1, width + height - 2) + 64 + noise;
			p[0] = uint8(std::clamp(b, 0, 255));
			p[1] = uint8(std::clamp(g, 0, 255));
			p[2] = uint8(std::clamp(r, 0, 255));
			// Wraps at 256: x 36 and y 2 give 258, stored as 2.
			p[3] = withAlpha ? uint8((x * 7 + y * 3) & 0xFF) : 255;
		}
	}
	return image;
}

ImageDifference compare_images(const TestImage& actual, const TestImage& expected, int tolerance)
{
	ImageDifference result;
	if (actual.width != expected.width || actual.height != expected.height) {
		// One more than two bytes can differ by, so a size mismatch exceeds any tolerance up to
		// 255.
		result.maxDifference = 256;
		result.pixelsOff = int64(expected.width) * expected.height;
		return result;
	}
	for (int32 y = 0; y < expected.height; y++) {
		for (int32 x = 0; x < expected.width; x++) {
			const uint8* a = actual.Pixel(x, y);
			const uint8* e = expected.Pixel(x, y);
			// Where both are transparent only index 3 is compared, and as both are 0 there the
			// pixel counts as equal.
			int channels = (a[3] == 0 && e[3] == 0) ? 1 : 4;
			int worst = 0;
			for (int c = 0; c < channels; c++) {
				int index = channels == 1 ? 3 : c;
				worst = std::max(worst, std::abs(int(a[index]) - int(e[index])));
			}
			result.maxDifference = std::max(result.maxDifference, worst);
			if (worst > tolerance) {
				if (result.pixelsOff == 0) {
					result.firstX = x;
					result.firstY = y;
				}
				result.pixelsOff++;
			}
		}
	}
	return result;
}
