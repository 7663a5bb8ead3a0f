// Real codec paths fed hostile files through the decoder process: a PNG
// that claims a 16384 x 16384 canvas over a few bytes of data, and a GIF
// whose LZW stream never yields a pixel (clear codes, over and over). The
// viewer's side gets a status or a picture in bounded time, shows the next
// picture, and keeps nothing of the decoder.

#include "DecoderLeakProbe.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <Bitmap.h>
#include <FileDecoder.h>

#include "DecoderPool.h"

namespace {

uint32 crc32_of(const std::string& bytes)
{
	uint32 crc = 0xffffffff;
	for (unsigned char byte : bytes) {
		crc ^= byte;
		for (int bit = 0; bit < 8; bit++)
			crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
	}
	return ~crc;
}

std::string big_endian(uint32 value)
{
	return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::string png_chunk(const std::string& type, const std::string& data)
{
	return big_endian(static_cast<uint32>(data.size())) + type + data
		+ big_endian(crc32_of(type + data));
}

// 16384 x 16384 RGB, with one row of data in a stored deflate block that
// does not end the stream.
std::string huge_canvas_png()
{
	const uint32 side = 16384;
	std::string header = big_endian(side) + big_endian(side) + std::string("\x08\x02\x00\x00\x00", 5);
	uint16 rowBytes = 1 + 3 * 1000; // less than a row: the data runs out at once
	std::string deflate("\x78\x01\x00", 3);
	deflate += char(rowBytes & 0xff);
	deflate += char(rowBytes >> 8);
	deflate += char(~rowBytes & 0xff);
	deflate += char((~rowBytes >> 8) & 0xff);
	deflate += std::string(rowBytes, '\0');
	return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header)
		+ png_chunk("IDAT", deflate) + png_chunk("IEND", "");
}

// A 16384 x 16384 GIF whose image data is nothing but LZW clear codes
// (code size 3, clear = 4: the bits 100 over and over), 200 full blocks.
std::string endless_lzw_gif()
{
	std::string gif = "GIF89a";
	gif += std::string("\x00\x40\x00\x40\x80\x00\x00", 7); // 16384 x 16384, 2 colours
	gif += std::string("\x00\x00\x00\xff\xff\xff", 6);
	gif += std::string("\x2c\x00\x00\x00\x00\x00\x40\x00\x40\x00", 10);
	gif += char(2); // minimum code size: codes start at 3 bits
	// 100 100 100 ... packed from the low bit: 24 bits = 3 bytes repeat.
	const unsigned char pattern[3] = {0x24, 0x49, 0x92};
	for (int block = 0; block < 200; block++) {
		gif += char(255);
		for (int i = 0; i < 255; i++)
			gif += char(pattern[i % 3]);
	}
	gif += char(0);
	gif += ';';
	return gif;
}

} // namespace

TEST(HostileFiles, RealDecodersMeetBombsAndEndlessStreams)
{
	FileDecoder::SetSandboxed(true);
	TempDir folder;
	const struct {
		const char* name;
		std::string bytes;
	} cases[] = {
		{"huge-canvas.png", huge_canvas_png()},
		{"endless-lzw.gif", endless_lzw_gif()},
	};
	DecoderLeakProbe probe;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		std::string path = folder.WriteFile(c.name, c.bytes);
		BBitmap* bitmap = nullptr;
		status_t status = FileDecoder::DecodeFile(path.c_str(), &bitmap);
		// Refused, or what little could be decoded (or, on a slow machine
		// or a sanitized build, stopped by the watchdog), but never a
		// decoder that died.
		EXPECT_NE(status, B_ERROR) << "the decoder died";
		if (bitmap != nullptr) {
			EXPECT_EQ(bitmap->InitCheck(), B_OK);
		}
		delete bitmap;

		BBitmap* shown = nullptr;
		ASSERT_EQ(FileDecoder::DecodeFile(LUMO_SOURCE_DIR "/samples/02-tiles.png", &shown), B_OK);
		delete shown;
	}
	probe.ExpectNothingLeft();
}
