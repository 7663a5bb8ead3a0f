/*
 * Reads and writes TGA images, turning them into and out of the bitmap stream used by the other
 * translators. Identify and Decode both pass the 18-byte header through parseHeader, so later code
 * relies on the depths and types it lets through. Decode then skips the image ID, loads the colour
 * map if there is one, and pulls pixels one by one from PixelSource, which hides run-length
 * packets and buffering. Each pixel is placed by the header's origin bits, since the stored order
 * may start at any corner. Encode goes the other way with uncompressed rows, top first.
 */
#include "TGATranslator.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <BitmapReader.h>
#include <BitmapWriter.h>
#include <DataIO.h>

namespace {

// The first three are base types and kRLE is a flag added to them: type 10 is 8 | 2, run-length
// true colour.
enum {
	kColorMapped = 1,
	kTrueColor = 2,
	kGray = 3,
	kRLE = 8,
};

const size_t kHeaderSize = 18;

struct Header {
	uint32 idLength;
	uint32 mapType;
	uint32 imageType;
	uint32 mapFirst;
	uint32 mapLength;
	uint32 mapBits;
	int64 width;
	int64 height;
	uint32 bits;
	uint32 descriptor;

	uint32 BaseType() const { return imageType & ~uint32(kRLE); }
	bool RLE() const { return (imageType & kRLE) != 0; }
	uint32 AlphaBits() const { return descriptor & 0x0F; }
	bool RightToLeft() const { return (descriptor & 0x10) != 0; }
	bool TopDown() const { return (descriptor & 0x20) != 0; }
};

uint32 le16(const uint8* p)
{
	return uint32(p[0]) | uint32(p[1]) << 8;
}

// Scaled down, not rounded, as the common readers do.
uint8 scale5(uint32 v)
{
	// 31 gives 255 and 16 gives 4080 / 31 = 131, where rounding would give 132.
	return uint8(v * 255 / 31);
}

// Header fields that make sense together; there is no magic to go by.
bool parseHeader(const uint8* p, Header& h)
{
	h.idLength = p[0];
	h.mapType = p[1];
	h.imageType = p[2];
	h.mapFirst = le16(p + 3);
	h.mapLength = le16(p + 5);
	h.mapBits = p[7];
	h.width = le16(p + 12);
	h.height = le16(p + 14);
	h.bits = p[16];
	h.descriptor = p[17];

	if (h.mapType > 1)
		return false;
	uint32 base = h.BaseType();
	// Only the flag and the two low bits may be set, and the base may not be 0, which would mean a
	// file without an image.
	if ((h.imageType & ~uint32(kRLE | 3)) != 0 || base < kColorMapped || base > kGray)
		return false;
	if ((h.descriptor & 0xC0) != 0)
		return false;
	// A map may accompany true-colour or grey pixels too, so its entry size is checked whatever
	// the image type; only colour-mapped images must have one.
	if (h.mapType == 1) {
		if (h.mapBits != 15 && h.mapBits != 16 && h.mapBits != 24 && h.mapBits != 32)
			return false;
	} else if (base == kColorMapped) {
		return false;
	}
	switch (base) {
		case kColorMapped:
			return h.bits == 8 || h.bits == 16;
		case kTrueColor:
			return h.bits == 15 || h.bits == 16 || h.bits == 24 || h.bits == 32;
		case kGray:
			return h.bits == 8 || h.bits == 16;
	}
	return false;
}

// Reads pixels in stored order, through run-length packets or not.
class PixelSource {
public:
	PixelSource(BPositionIO* source, off_t position, uint32 pixelBytes, bool rle)
		: fSource(source), fPosition(position), fPixelBytes(pixelBytes), fRLE(rle)
	{
	}

	bool Next(uint8* pixel)
	{
		if (!fRLE)
			return _Read(pixel, fPixelBytes);
		// The packet state outlives the call, so a packet may run across the end of a row.
		if (fLeft == 0) {
			uint8 packet;
			if (!_Read(&packet, 1))
				return false;
			// The low seven bits hold the count less one: 0x83 is a run of 4 pixels, 0x03 is 4
			// pixels stored one after another.
			fLeft = (packet & 0x7F) + 1;
			fRun = (packet & 0x80) != 0;
			if (fRun && !_Read(fRunPixel, fPixelBytes))
				return false;
		}
		fLeft--;
		if (fRun) {
			memcpy(pixel, fRunPixel, fPixelBytes);
			return true;
		}
		return _Read(pixel, fPixelBytes);
	}

private:
	bool _Read(uint8* out, uint32 count)
	{
		// Bytes are taken singly because a pixel may straddle two buffer fills. fPosition is where
		// the next fill starts, ahead of what has been handed out.
		for (uint32 i = 0; i < count; i++) {
			if (fPos == fFill) {
				ssize_t n = fSource->ReadAt(fPosition, fBuffer, sizeof(fBuffer));
				if (n <= 0)
					return false;
				fPosition += n;
				fFill = size_t(n);
				fPos = 0;
			}
			out[i] = fBuffer[fPos++];
		}
		return true;
	}

	BPositionIO* fSource;
	off_t fPosition;
	uint32 fPixelBytes;
	bool fRLE;
	uint32 fLeft = 0;
	bool fRun = false;
	uint8 fRunPixel[4] = {};
	uint8 fBuffer[65536];
	size_t fFill = 0;
	size_t fPos = 0;
};

// A 15/16/24/32-bit colour as B, G, R, A.
void colorFrom(const uint8* in, uint32 bits, bool alpha, uint8* out)
{
	switch (bits) {
		case 15:
		case 16: {
			uint32 v = le16(in);
			// Blue sits in the low five bits: 0x7C00 comes out as B 0, G 0, R 255.
			out[0] = scale5(v & 0x1F);
			out[1] = scale5((v >> 5) & 0x1F);
			out[2] = scale5((v >> 10) & 0x1F);
			out[3] = alpha && bits == 16 ? ((v & 0x8000) ? 255 : 0) : 255;
			break;
		}
		case 24:
			memcpy(out, in, 3);
			out[3] = 255;
			break;
		case 32:
			memcpy(out, in, 4);
			if (!alpha)
				out[3] = 255;
			break;
	}
}

} // namespace

TGATranslator::TGATranslator()
	: ImageTranslator("TGA images", "Truevision TGA images", 100,
		  {{B_TGA_FORMAT, 0, 0.6f, 0.8f, "image/x-tga", "TGA image"}}, true)
{
	// TGA has no signature to speak of: it is asked only when no other
	// translator claims the data.
}

status_t TGATranslator::IdentifyImage(BPositionIO* source, translator_info* outInfo)
{
	uint8 bytes[kHeaderSize];
	Header h;
	if (source->Read(bytes, kHeaderSize) != ssize_t(kHeaderSize) || !parseHeader(bytes, h))
		return B_NO_TRANSLATOR;
	// Without a signature, an empty image is not worth claiming.
	if (h.width == 0 || h.height == 0)
		return B_NO_TRANSLATOR;
	FillInfo(outInfo);
	return B_OK;
}

status_t TGATranslator::Decode(BPositionIO* source, BPositionIO* destination)
{
	const off_t start = source->Position();
	uint8 bytes[kHeaderSize];
	Header h;
	if (read_exactly_at(source, start, bytes, kHeaderSize) != B_OK || !parseHeader(bytes, h))
		return B_NO_TRANSLATOR;
	if (status_t status = translator_check_size(h.width, h.height, 4); status != B_OK)
		return status;

	const uint32 base = h.BaseType();
	// An attribute (alpha) field counts only when the descriptor gives it
	// bits; many writers leave 32-bit pixels' fourth byte meaningless.
	bool alpha = h.AlphaBits() > 0 && (h.bits == 32 || h.bits == 16);
	off_t position = start + off_t(kHeaderSize) + h.idLength;

	std::vector<uint8> map;
	// The map is read even when the pixels don't use it, as position must move past it to reach
	// them.
	if (h.mapType == 1) {
		// Rounded up to whole bytes, so a 15-bit entry takes 2.
		uint32 entryBytes = (h.mapBits + 7) / 8;
		std::vector<uint8> raw(size_t(h.mapLength) * entryBytes);
		if (!raw.empty() && read_exactly_at(source, position, raw.data(), raw.size()) != B_OK)
			return B_ILLEGAL_DATA;
		position += off_t(raw.size());
		map.resize(size_t(h.mapLength) * 4);
		bool mapAlpha = h.AlphaBits() > 0 && (h.mapBits == 32 || h.mapBits == 16);
		for (uint32 i = 0; i < h.mapLength; i++)
			colorFrom(raw.data() + i * entryBytes, h.mapBits, mapAlpha, map.data() + i * 4);
		// The pixels are indexes here, so their depth says nothing about alpha; the map entries
		// decide.
		if (base == kColorMapped)
			alpha = mapAlpha;
	}
	// The second byte of a 16-bit grey pixel is taken as alpha, whatever the descriptor says.
	if (base == kGray && h.bits == 16)
		alpha = true;

	color_space space = base == kGray && h.bits == 8 ? B_GRAY8 : alpha ? B_RGBA32 : B_RGB32;
	BitmapWriter writer(destination);
	if (status_t status = writer.Begin(h.width, h.height, space, 1, true); status != B_OK)
		return status;

	const uint32 pixelBytes = (h.bits + 7) / 8;
	PixelSource pixels(source, position, pixelBytes, h.RLE());
	const int64 width = h.width;
	const int64 height = h.height;
	const int32 outBytes = space == B_GRAY8 ? 1 : 4;
	uint8 pixel[4];
	bool badIndex = false;
	for (int64 y = 0; y < height; y++) {
		// With the origin at the bottom, the first stored row of a 3-row image goes to row 2.
		uint8* row = writer.Row(int32(h.TopDown() ? y : height - 1 - y));
		int64 x = 0;
		for (; x < width; x++) {
			if (!pixels.Next(pixel))
				break;
			uint8* out = row + (h.RightToLeft() ? width - 1 - x : x) * outBytes;
			switch (base) {
				case kColorMapped: {
					uint32 index = h.bits == 8 ? pixel[0] : le16(pixel);
					// The first test keeps the subtraction from wrapping. With mapFirst 16 and
					// mapLength 16, index 20 is entry 4 and index 40 is out of range.
					if (index < h.mapFirst || index - h.mapFirst >= h.mapLength) {
						// Decoding carries on with a zeroed pixel, but the flag makes the whole
						// image fail after the last row.
						badIndex = true;
						memset(out, 0, 4);
					} else {
						memcpy(out, map.data() + (index - h.mapFirst) * 4, 4);
					}
					break;
				}
				case kTrueColor:
					colorFrom(pixel, h.bits, alpha, out);
					break;
				case kGray:
					if (h.bits == 8) {
						out[0] = pixel[0];
					} else {
						out[0] = out[1] = out[2] = pixel[0];
						out[3] = pixel[1];
					}
					break;
			}
		}
		// A file of known size that ends early is broken.
		if (x < width)
			return B_ILLEGAL_DATA;
	}
	if (badIndex)
		return B_ILLEGAL_DATA;
	return writer.Finish();
}

status_t TGATranslator::Encode(BitmapReader& bitmap, uint32, BPositionIO* destination)
{
	const int64 width = bitmap.Width();
	const int64 height = bitmap.Height();
	if (width > 65535 || height > 65535)
		return B_BAD_VALUE; // the format's sides are 16 bits
	const bool gray = bitmap.ColorSpace() == B_GRAY8;
	const bool alpha = !gray && bitmap.HasAlpha();
	const uint32 bits = gray ? 8 : alpha ? 32 : 24;

	uint8 header[kHeaderSize] = {};
	header[2] = gray ? kGray : kTrueColor;
	// Low byte first, as le16 reads it: a width of 300 is stored as 0x2C, 0x01.
	header[12] = uint8(width);
	header[13] = uint8(width >> 8);
	header[14] = uint8(height);
	header[15] = uint8(height >> 8);
	header[16] = uint8(bits);
	// 0x20 marks the top row as first, matching the loop below; the 8 declares alpha bits, without
	// which Decode would ignore the fourth byte.
	header[17] = uint8(0x20 | (alpha ? 8 : 0));
	if (status_t status = write_all(destination, header, kHeaderSize); status != B_OK)
		return status;

	const uint32 pixelBytes = bits / 8;
	std::vector<uint8> line(size_t(width) * pixelBytes);
	for (int32 y = 0; y < height; y++) {
		bitmap.CopyPackedRow(y, gray, alpha, line.data());
		if (status_t status = write_all(destination, line.data(), line.size()); status != B_OK)
			return status;
	}
	// The TGA 2.0 footer, so readers can tell the file by its end.
	uint8 footer[26] = {};
	// The 17 characters and their terminating zero fill bytes 8 to 25. The eight zeros before them
	// are the offsets of the extension and developer areas, meaning neither is present.
	memcpy(footer + 8, "TRUEVISION-XFILE.", 18);
	return write_all(destination, footer, sizeof(footer));
}
