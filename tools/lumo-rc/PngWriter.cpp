/*
 * Encodes RGBA pixels as a PNG by hand, with no compression library. Each row gets a filter byte,
 * the rows are wrapped in a zlib stream of stored blocks with its checksum, and that stream
 * becomes the IDAT chunk between IHDR and IEND. The whole file is assembled in memory before the
 * target is opened.
 */
#include "PngWriter.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <SafeFile.h>

namespace {

// Table-driven CRC-32 as PNG defines it. The table is built on the first call. Since the value is
// inverted on entry and again on exit, a previous result can be passed as crc to continue over
// more data.
uint32 crc32_of(const uint8* data, size_t length, uint32 crc = 0)
{
	static uint32 table[256];
	static bool ready = false;
	if (!ready) {
		for (uint32 n = 0; n < 256; n++) {
			uint32 c = n;
			for (int k = 0; k < 8; k++)
				c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
			table[n] = c;
		}
		ready = true;
	}
	crc = ~crc;
	for (size_t i = 0; i < length; i++)
		crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
	return ~crc;
}

void put_be32(std::vector<uint8>& out, uint32 value)
{
	out.push_back(uint8(value >> 24));
	out.push_back(uint8(value >> 16));
	out.push_back(uint8(value >> 8));
	out.push_back(uint8(value));
}

void put_chunk(std::vector<uint8>& out, const char* type, const std::vector<uint8>& data)
{
	put_be32(out, uint32(data.size()));
	// The CRC covers the type and the data but not the length, so its start is marked after the
	// length is written.
	size_t start = out.size();
	out.insert(out.end(), type, type + 4);
	out.insert(out.end(), data.begin(), data.end());
	put_be32(out, crc32_of(out.data() + start, out.size() - start));
}

}  // namespace

status_t write_rgba_png(const char* path, int32 width, int32 height,
	const std::vector<uint8>& rgba)
{
	if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4)
		return B_BAD_VALUE;

	std::vector<uint8> raw;
	for (int32 y = 0; y < height; y++) {
		raw.push_back(0);  // filter type None
		raw.insert(raw.end(), rgba.begin() + size_t(y) * width * 4,
			rgba.begin() + size_t(y + 1) * width * 4);
	}

	// zlib stream of stored deflate blocks, at most 65535 bytes each.
	std::vector<uint8> zlib = {0x78, 0x01};
	// Each block has a five-byte header: the last-block flag, the length and its complement, both
	// low byte first. A 16 x 16 icon gives 16 * (1 + 64) = 1040 raw bytes, so one block with flag
	// 1, length 10 04 and complement ef fb.
	for (size_t at = 0; at < raw.size() || at == 0;) {
		size_t length = std::min<size_t>(65535, raw.size() - at);
		bool last = at + length >= raw.size();
		zlib.push_back(last ? 1 : 0);
		zlib.push_back(uint8(length));
		zlib.push_back(uint8(length >> 8));
		zlib.push_back(uint8(~length));
		zlib.push_back(uint8(~length >> 8));
		zlib.insert(zlib.end(), raw.begin() + at, raw.begin() + at + length);
		at += length;
		if (last)
			break;
	}
	// Adler-32 over the raw rows, not over the block headers. Both sums stay below 65521, so each
	// fits its 16-bit half.
	uint32 a = 1;
	uint32 b = 0;
	for (uint8 byte : raw) {
		a = (a + byte) % 65521;
		b = (b + a) % 65521;
	}
	put_be32(zlib, b << 16 | a);

	std::vector<uint8> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
	std::vector<uint8> header;
	put_be32(header, uint32(width));
	put_be32(header, uint32(height));
	header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
	put_chunk(png, "IHDR", header);
	put_chunk(png, "IDAT", zlib);
	put_chunk(png, "IEND", {});

	BSafeFile file(path);
	if (file.InitCheck() != B_OK)
		return file.InitCheck();
	if (ssize_t written = file.WriteAt(0, png.data(), png.size()); written < 0)
		return status_t(written);
	return file.Commit();
}
