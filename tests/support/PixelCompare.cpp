/*
 * Compares pixel views channel by channel within a tolerance and, on a mismatch, tries to leave
 * both pictures on disk as PNG files. PixelsAre fills a canvas with its colour and goes through
 * PixelsMatch, which hands failing views to WritePNG. The PNG writer needs no image library: it
 * stores the rows uncompressed and computes both checksums here. Views own no memory, so the
 * bitmap or canvas behind one must outlive it.
 */
#include "PixelCompare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <Bitmap.h>

namespace {

// The inversions on entry and exit cancel between calls, so passing an earlier result as crc
// continues it over the next bytes.
uint32 crc32(const uint8* data, size_t length, uint32 crc = 0)
{
	static const std::vector<uint32> crc_table = [] {
		std::vector<uint32> table(256);
		for (uint32 n = 0; n < 256; n++) {
			uint32 c = n;
			// Eight steps, one for each bit of the index: 128 shifts down to 1 in seven steps, and
			// the eighth turns it into 0xedb88320.
			for (int k = 0; k < 8; k++)
				c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
			table[n] = c;
		}
		return table;
	}();
	crc = ~crc;
	for (size_t i = 0; i < length; i++)
		crc = crc_table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
	return ~crc;
}

void put32(std::vector<uint8>& out, uint32 v)
{
	out.push_back(v >> 24);
	out.push_back(v >> 16);
	out.push_back(v >> 8);
	out.push_back(v);
}

void chunk(std::vector<uint8>& out, const char* type, const std::vector<uint8>& data)
{
	put32(out, static_cast<uint32>(data.size()));
	// The length counts the data alone, while the CRC covers type and data, so it starts after the
	// length field.
	size_t start = out.size();
	out.insert(out.end(), type, type + 4);
	out.insert(out.end(), data.begin(), data.end());
	put32(out, crc32(out.data() + start, out.size() - start));
}

std::string output_path(const std::string& name, const char* suffix)
{
	std::string safe = name;
	// Keeps the name to one path component: "a/b c" becomes a_b_c. Names that differ just in
	// replaced characters share a file, and the later picture overwrites the earlier.
	for (char& c : safe) {
		if (!isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
			c = '_';
	}
	std::filesystem::path dir = std::filesystem::path(LUMO_BINARY_DIR) / "test-output";
	std::error_code error;
	std::filesystem::create_directories(dir, error);
	return (dir / (safe + suffix)).string();
}

std::string describe(rgb_color c)
{
	char text[32];
	snprintf(text, sizeof(text), "(%d, %d, %d)", c.red, c.green, c.blue);
	return text;
}

} // namespace

PixelRegion RegionOf(const BBitmap& bitmap)
{
	return {static_cast<const uint8*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
	        bitmap.BytesPerRow()};
}

PixelRegion RegionOf(const PixelTarget& target)
{
	return {target.bits, target.width, target.height, target.bytesPerRow};
}

PixelRegion SubRegion(const PixelRegion& region, int32 x, int32 y, int32 width, int32 height)
{
	x = std::clamp(x, 0, region.width);
	y = std::clamp(y, 0, region.height);
	// The size is clamped after the origin, so the room left is not negative: x 90 and width 20 in
	// a region 100 wide give 10. A negative x moves to 0 without shortening the width.
	width = std::clamp(width, 0, region.width - x);
	height = std::clamp(height, 0, region.height - y);
	return {region.bits + int64(y) * region.bytesPerRow + int64(x) * 4, width, height,
	        region.bytesPerRow};
}

rgb_color PixelAt(const PixelRegion& region, int32 x, int32 y)
{
	const uint8* p = region.bits + int64(y) * region.bytesPerRow + int64(x) * 4;
	return {p[2], p[1], p[0], 255};
}

bool WritePNG(const PixelRegion& region, const std::string& path)
{
	std::vector<uint8> raw; // filter byte, then R, G, B per pixel
	for (int32 y = 0; y < region.height; y++) {
		raw.push_back(0);
		for (int32 x = 0; x < region.width; x++) {
			rgb_color c = PixelAt(region, x, y);
			raw.push_back(c.red);
			raw.push_back(c.green);
			raw.push_back(c.blue);
		}
	}
	// zlib stream of stored (uncompressed) blocks.
	std::vector<uint8> z = {0x78, 0x01};
	size_t pos = 0;
	// A stored block holds at most 65535 bytes: 70000 bytes make one of 65535 with flag 0 and a
	// last one of 4465 with flag 1. The loop runs at least once, so an empty region still gets its
	// final block.
	do {
		size_t n = std::min<size_t>(65535, raw.size() - pos);
		z.push_back(pos + n == raw.size() ? 1 : 0);
		z.push_back(n & 0xff);
		z.push_back(n >> 8);
		z.push_back(~n & 0xff);
		z.push_back((~n >> 8) & 0xff);
		z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
		pos += n;
	} while (pos < raw.size());
	// Adler-32 of the unpacked bytes, which ends the zlib stream high byte first.
	uint32 a = 1, b = 0;
	for (uint8 v : raw) {
		a = (a + v) % 65521;
		b = (b + a) % 65521;
	}
	put32(z, (b << 16) | a);

	std::vector<uint8> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
	std::vector<uint8> header;
	put32(header, region.width);
	put32(header, region.height);
	header.insert(header.end(), {8, 2, 0, 0, 0});
	chunk(png, "IHDR", header);
	chunk(png, "IDAT", z);
	chunk(png, "IEND", {});

	FILE* file = fopen(path.c_str(), "wb");
	if (file == nullptr)
		return false;
	bool ok = fwrite(png.data(), 1, png.size(), file) == png.size();
	// Buffered bytes may fail to reach the file until the close, so its result counts too; calling
	// it first closes the file after a short write as well.
	return fclose(file) == 0 && ok;
}

testing::AssertionResult PixelsMatch(const PixelRegion& actual, const PixelRegion& expected,
                                     int32 tolerance, const std::string& name)
{
	if (actual.width != expected.width || actual.height != expected.height) {
		return testing::AssertionFailure()
		       << name << ": size " << actual.width << "x" << actual.height << ", expected "
		       << expected.width << "x" << expected.height;
	}
	int64 bad = 0;
	int32 firstX = -1, firstY = -1;
	int32 worst = 0;
	for (int32 y = 0; y < actual.height; y++) {
		for (int32 x = 0; x < actual.width; x++) {
			rgb_color a = PixelAt(actual, x, y), e = PixelAt(expected, x, y);
			int32 d = std::max(
			    {std::abs(a.red - e.red), std::abs(a.green - e.green), std::abs(a.blue - e.blue)});
			// The tolerance is inclusive: with 2, a red of 12 against 10 passes and 13 does not.
			if (d > tolerance) {
				if (bad++ == 0) {
					firstX = x;
					firstY = y;
				}
				worst = std::max(worst, d);
			}
		}
	}
	if (bad == 0)
		return testing::AssertionSuccess();
	std::string actualPath = output_path(name, "-actual.png");
	std::string expectedPath = output_path(name, "-expected.png");
	WritePNG(actual, actualPath);
	WritePNG(expected, expectedPath);
	return testing::AssertionFailure()
	       << name << ": " << bad << " pixels differ by more than " << tolerance << " (worst "
	       << worst << "); first at (" << firstX << ", " << firstY
	       << "): " << describe(PixelAt(actual, firstX, firstY)) << ", expected "
	       << describe(PixelAt(expected, firstX, firstY)) << "; see " << actualPath << " and "
	       << expectedPath;
}

testing::AssertionResult PixelsAre(const PixelRegion& actual, rgb_color expected, int32 tolerance,
                                   const std::string& name)
{
	PixelCanvas canvas(actual.width, actual.height, expected);
	return PixelsMatch(actual, canvas.Region(), tolerance, name);
}

PixelCanvas::PixelCanvas(int32 w, int32 h, rgb_color fill)
    : width(w), height(h), pixels(size_t(w) * h * 4)
{
	for (size_t i = 0; i < pixels.size(); i += 4) {
		pixels[i] = fill.blue;
		pixels[i + 1] = fill.green;
		pixels[i + 2] = fill.red;
		pixels[i + 3] = 255;
	}
}

PixelTarget PixelCanvas::Target()
{
	return {pixels.data(), width, height, width * 4};
}

PixelRegion PixelCanvas::Region() const
{
	return {pixels.data(), width, height, width * 4};
}
