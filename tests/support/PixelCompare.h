#ifndef LUMO_TESTS_PIXEL_COMPARE_H
#define LUMO_TESTS_PIXEL_COMPARE_H

// Comparing pixels in tests. A region is a view of B_RGB32 pixels (B, G, R,
// X bytes); comparisons look at red, green and blue only. When a comparison
// fails it writes the actual and the expected picture as PNG files into
// <build>/test-output/ and names them in the failure message.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <GraphicsDefs.h>
#include <Painter.h>

class BBitmap;

struct PixelRegion {
	const uint8* bits = nullptr;
	int32 width = 0;
	int32 height = 0;
	int32 bytesPerRow = 0;
};

// A whole B_RGB32 (or B_RGBA32) bitmap, or a painter's target.
PixelRegion RegionOf(const BBitmap& bitmap);
PixelRegion RegionOf(const PixelTarget& target);
// Part of a region: width x height pixels from (x, y); clamped to it.
PixelRegion SubRegion(const PixelRegion& region, int32 x, int32 y, int32 width, int32 height);

rgb_color PixelAt(const PixelRegion& region, int32 x, int32 y);

// Every channel of every pixel within tolerance of the expected one.
testing::AssertionResult PixelsMatch(const PixelRegion& actual, const PixelRegion& expected,
                                     int32 tolerance, const std::string& name);
// Every pixel within tolerance of one colour.
testing::AssertionResult PixelsAre(const PixelRegion& actual, rgb_color expected, int32 tolerance,
                                   const std::string& name);

// An RGB PNG of the region; false if the file cannot be written.
bool WritePNG(const PixelRegion& region, const std::string& path);

// Pixels a test owns: a B_RGB32 canvas filled with one colour.
struct PixelCanvas {
	PixelCanvas(int32 width, int32 height, rgb_color fill = {0, 0, 0, 255});
	PixelTarget Target();
	PixelRegion Region() const;

	int32 width;
	int32 height;
	std::vector<uint8> pixels;
};

#endif
