#include "BMPTranslator.h"
#include "BMPColorSpace.h"

#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <BitmapReader.h>
#include <BitmapWriter.h>
#include <DataIO.h>

namespace {

enum {
	kRGB = 0,
	kRLE8 = 1,
	kRLE4 = 2,
	kBitFields = 3,
	kJPEG = 4,
	kPNG = 5,
	kAlphaBitFields = 6,
};

const size_t kFileHeaderSize = 14;

uint32 le16(const uint8* p)
{
	return uint32(p[0]) | uint32(p[1]) << 8;
}

uint32 le32(const uint8* p)
{
	return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

void put16(uint8* p, uint32 v)
{
	p[0] = uint8(v);
	p[1] = uint8(v >> 8);
}

void put32(uint8* p, uint32 v)
{
	put16(p, v);
	put16(p + 2, v >> 16);
}

// One channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
	uint32 mask = 0;
	int shift = 0;
	uint32 max = 0;

	void Set(uint32 m)
	{
		mask = m;
		shift = m != 0 ? std::countr_zero(m) : 0;
		max = m >> shift;
	}
	uint8 Get(uint32 pixel) const
	{
		if (max == 0)
			return 0;
		uint32 v = (pixel & mask) >> shift;
		if (max == 255)
			return uint8(v);
		return uint8((uint64(v) * 255 + max / 2) / max);
	}
};

struct Header {
	int64 width = 0;
	int64 height = 0;
	bool topDown = false;
	uint32 bits = 0;
	uint32 compression = kRGB;
	uint32 colorsUsed = 0;
	uint32 dataOffset = 0;
	uint32 headerSize = 0;
	bool os2 = false;         // OS/2 1.x: three-byte palette entries
	bool hasMasks = false;
	uint32 masks[4] = {0, 0, 0, 0};
	off_t paletteOffset = 0;
	uint8 info[124] = {}; // the information header as read
};

// Reads and checks the headers; B_NO_TRANSLATOR when this is no BMP.
status_t readHeader(BPositionIO* source, off_t start, off_t fileSize, Header& h)
{
	uint8 file[kFileHeaderSize + 4];
	if (read_exactly_at(source, start, file, sizeof(file)) != B_OK)
		return B_NO_TRANSLATOR;
	if (file[0] != 'B' || file[1] != 'M')
		return B_NO_TRANSLATOR;
	h.headerSize = le32(file + 14);
	if (h.headerSize != 12 && (h.headerSize < 16 || h.headerSize > 124))
		return B_NO_TRANSLATOR;

	// From here on the file says it is a bitmap: a bad field is broken
	// data, not somebody else's format.
	uint8* info = h.info;
	if (read_exactly_at(source, start + kFileHeaderSize, info, h.headerSize) != B_OK)
		return B_ILLEGAL_DATA;
	uint32 fileSizeField = le32(file + 2);
	h.dataOffset = le32(file + 10);
	uint32 planes;
	if (h.headerSize == 12) {
		h.os2 = true;
		h.width = le16(info + 4);
		h.height = le16(info + 6);
		planes = le16(info + 8);
		h.bits = le16(info + 10);
	} else {
		h.width = int32(le32(info + 4));
		h.height = int32(le32(info + 8));
		planes = le16(info + 12);
		h.bits = le16(info + 14);
		h.compression = h.headerSize >= 20 ? le32(info + 16) : uint32(kRGB);
		h.colorsUsed = h.headerSize >= 36 ? le32(info + 32) : 0;
		bool os2v2 = h.headerSize != 40 && h.headerSize != 52 && h.headerSize != 56
			&& h.headerSize <= 64;
		if (os2v2 && h.compression >= kBitFields)
			return B_ILLEGAL_DATA; // OS/2 Huffman and RLE24 are not read
		if (h.headerSize >= 52) {
			h.hasMasks = true;
			h.masks[0] = le32(info + 40);
			h.masks[1] = le32(info + 44);
			h.masks[2] = le32(info + 48);
			h.masks[3] = h.headerSize >= 56 ? le32(info + 52) : 0;
		}
	}
	if (planes != 1)
		return B_ILLEGAL_DATA;
	if (h.height < 0) {
		h.topDown = true;
		h.height = -h.height;
	}
	if (h.width <= 0 || h.height <= 0)
		return B_ILLEGAL_DATA;

	switch (h.bits) {
		case 1:
		case 2:
		case 4:
		case 8:
			if (h.compression != kRGB && !(h.compression == kRLE8 && h.bits == 8)
				&& !(h.compression == kRLE4 && h.bits == 4))
				return B_ILLEGAL_DATA;
			break;
		case 16:
		case 32:
			if (h.compression != kRGB && h.compression != kBitFields
				&& h.compression != kAlphaBitFields)
				return B_ILLEGAL_DATA;
			break;
		case 24:
			if (h.compression != kRGB)
				return B_ILLEGAL_DATA;
			break;
		default:
			return B_ILLEGAL_DATA;
	}
	if (h.topDown && (h.compression == kRLE4 || h.compression == kRLE8))
		return B_ILLEGAL_DATA;

	// A file-size field far beyond the file is a broken header (0 is
	// common and harmless; a few bytes off happen too).
	if (fileSizeField > uint64(fileSize) * 4 + 65536)
		return B_ILLEGAL_DATA;
	if (h.bits <= 8) {
		if (h.colorsUsed > (1u << h.bits))
			return B_ILLEGAL_DATA;
	} else if (h.colorsUsed > 65536) {
		return B_ILLEGAL_DATA;
	}

	h.paletteOffset = start + off_t(kFileHeaderSize) + h.headerSize;
	if ((h.compression == kBitFields || h.compression == kAlphaBitFields)
		&& h.headerSize < 52) {
		// The masks follow a short header.
		int count = h.compression == kAlphaBitFields ? 4 : 3;
		uint8 masks[16] = {};
		if (read_exactly_at(source, h.paletteOffset, masks, size_t(count) * 4) != B_OK)
			return B_ILLEGAL_DATA;
		h.hasMasks = true;
		for (int i = 0; i < count; i++)
			h.masks[i] = le32(masks + i * 4);
		h.paletteOffset += count * 4;
	}
	return translator_check_size(h.width, h.height, 4);
}

// Buffered sequential reads of compressed data.
class ByteSource {
public:
	ByteSource(BPositionIO* source, off_t position) : fSource(source), fPosition(position) {}

	bool Next(uint8& byte)
	{
		if (fPos == fFill) {
			ssize_t n = fSource->ReadAt(fPosition, fBuffer, sizeof(fBuffer));
			if (n <= 0)
				return false;
			fPosition += n;
			fFill = size_t(n);
			fPos = 0;
		}
		byte = fBuffer[fPos++];
		return true;
	}

private:
	BPositionIO* fSource;
	off_t fPosition;
	uint8 fBuffer[65536];
	size_t fFill = 0;
	size_t fPos = 0;
};

// The palette of an image of 8 bits or fewer, as B, G, R, A.
struct Palette {
	uint8 colors[256][4] = {};
	uint32 size = 0;
};

status_t readPalette(BPositionIO* source, const Header& h, off_t dataStart, Palette& palette)
{
	palette.size = h.colorsUsed != 0 ? h.colorsUsed : 1u << h.bits;
	int entryBytes = h.os2 ? 3 : 4;
	// Entries that run into the pixel data are not part of the palette.
	if (dataStart > h.paletteOffset) {
		off_t room = (dataStart - h.paletteOffset) / entryBytes;
		if (room < off_t(palette.size))
			palette.size = uint32(room);
	}
	if (palette.size == 0)
		return B_ILLEGAL_DATA;
	uint8 raw[256 * 4];
	if (read_exactly_at(source, h.paletteOffset, raw, size_t(palette.size) * entryBytes) != B_OK)
		return B_ILLEGAL_DATA;
	for (uint32 i = 0; i < palette.size; i++) {
		memcpy(palette.colors[i], raw + i * entryBytes, 3);
		palette.colors[i][3] = 255;
	}
	return B_OK;
}

// The channels of 16- and 32-bit pixels: the file's bit fields, or the
// fixed layouts of plain pixels. *outAlpha tells whether there is alpha.
status_t readChannels(Header& h, Channel channels[4], bool* outAlpha)
{
	bool fields = h.compression == kBitFields || h.compression == kAlphaBitFields;
	if (!fields) {
		if (h.bits == 16) {
			h.masks[0] = 0x7C00;
			h.masks[1] = 0x03E0;
			h.masks[2] = 0x001F;
		} else {
			h.masks[0] = 0x00FF0000;
			h.masks[1] = 0x0000FF00;
			h.masks[2] = 0x000000FF;
		}
		// Plain 32-bit pixels keep their fourth byte unused.
		h.masks[3] = 0;
	}
	if (h.bits == 16) {
		for (uint32& mask : h.masks)
			mask &= 0xFFFF;
	}
	if (h.masks[0] == 0 && h.masks[1] == 0 && h.masks[2] == 0)
		return B_ILLEGAL_DATA;
	for (int i = 0; i < 4; i++)
		channels[i].Set(h.masks[i]);
	*outAlpha = h.masks[3] != 0;
	return B_OK;
}

// The rows of the picture in the file's order: the bottom row first
// unless the file is top-down.
class StoredRows {
public:
	StoredRows(BitmapWriter& writer, const Header& h) : fWriter(writer), fHeader(h) {}
	uint8* Row(int64 stored) const
	{
		return fWriter.Row(int32(fHeader.topDown ? stored : fHeader.height - 1 - stored));
	}

private:
	BitmapWriter& fWriter;
	const Header& fHeader;
};

// RLE4 and RLE8: the runs must reach the end of the picture, since a
// bitmap is a file of known size, and one cut short is broken, not still
// loading.
status_t decodeRLE(BPositionIO* source, const Header& h, off_t dataStart,
	const Palette& palette, const StoredRows& rows)
{
	const int64 width = h.width;
	const int64 height = h.height;
	// Pixels the runs skip keep the first palette colour.
	for (int64 y = 0; y < height; y++) {
		uint8* row = rows.Row(y);
		for (int64 x = 0; x < width; x++)
			memcpy(row + x * 4, palette.colors[0], 4);
	}
	ByteSource in(source, dataStart);
	int64 x = 0;
	int64 y = 0;
	bool badIndex = false;
	const bool rle4 = h.compression == kRLE4;
	auto put = [&](uint32 index) {
		if (x < width && y < height) {
			if (index >= palette.size)
				badIndex = true;
			else
				memcpy(rows.Row(y) + x * 4, palette.colors[index], 4);
		}
		x++;
	};
	bool ended = false;
	bool cut = false;
	uint8 count, value;
	while (!ended && !cut && y < height) {
		if (!in.Next(count) || !in.Next(value)) {
			cut = true;
			break;
		}
		if (count > 0) {
			for (uint32 i = 0; i < count; i++)
				put(rle4 ? (i & 1 ? value & 0x0F : value >> 4) : value);
			continue;
		}
		switch (value) {
			case 0: // end of line
				x = 0;
				y++;
				break;
			case 1: // end of bitmap
				ended = true;
				break;
			case 2: { // move right and down
				uint8 dx, dy;
				if (!in.Next(dx) || !in.Next(dy)) {
					cut = true;
					break;
				}
				x += dx;
				y += dy;
				break;
			}
			default: { // a literal run, padded to 16 bits
				uint32 n = value;
				uint32 bytes = rle4 ? (n + 1) / 2 : n;
				uint8 b = 0;
				bool ok = true;
				for (uint32 i = 0; i < n && ok; i++) {
					if (!rle4 || (i & 1) == 0)
						ok = in.Next(b);
					if (ok)
						put(rle4 ? (i & 1 ? b & 0x0F : b >> 4) : b);
				}
				if (ok && (bytes & 1))
					ok = in.Next(b);
				if (!ok)
					cut = true;
				break;
			}
		}
	}
	return badIndex || cut ? B_ILLEGAL_DATA : B_OK;
}

// Uncompressed rows of every depth, each padded to 32 bits.
status_t decodeRows(BPositionIO* source, const Header& h, off_t dataStart,
	const Palette& palette, const Channel channels[4], bool alpha, const StoredRows& rows)
{
	const int64 width = h.width;
	const int64 height = h.height;
	const int64 stride = ((width * h.bits + 31) / 32) * 4;
	std::unique_ptr<uint8[]> line(new (std::nothrow) uint8[size_t(stride)]);
	if (line == nullptr)
		return B_NO_MEMORY;
	bool badIndex = false;
	for (int64 y = 0; y < height; y++) {
		// The last row may lack its padding; the pixels must be there.
		size_t need = y + 1 < height ? size_t(stride) : size_t((width * h.bits + 7) / 8);
		if (read_exactly_at(source, dataStart + y * stride, line.get(), need) != B_OK)
			return B_ILLEGAL_DATA;
		uint8* out = rows.Row(y);
		const uint8* in = line.get();
		switch (h.bits) {
			case 1:
			case 2:
			case 4:
			case 8: {
				const uint32 perByte = 8 / h.bits;
				const uint32 valueMask = (1u << h.bits) - 1;
				for (int64 x = 0; x < width; x++) {
					uint32 shift = (perByte - 1 - uint32(x % perByte)) * h.bits;
					uint32 index = (in[x / perByte] >> shift) & valueMask;
					if (index >= palette.size) {
						badIndex = true;
						index = 0;
					}
					memcpy(out + x * 4, palette.colors[index], 4);
				}
				break;
			}
			case 16:
			case 32:
				for (int64 x = 0; x < width; x++) {
					uint32 pixel = h.bits == 16 ? le16(in + x * 2) : le32(in + x * 4);
					out[x * 4 + 0] = channels[2].Get(pixel);
					out[x * 4 + 1] = channels[1].Get(pixel);
					out[x * 4 + 2] = channels[0].Get(pixel);
					out[x * 4 + 3] = alpha ? channels[3].Get(pixel) : 255;
				}
				break;
			case 24:
				for (int64 x = 0; x < width; x++) {
					memcpy(out + x * 4, in + x * 3, 3);
					out[x * 4 + 3] = 255;
				}
				break;
		}
	}
	return badIndex ? B_ILLEGAL_DATA : B_OK;
}

} // namespace

BMPTranslator::BMPTranslator()
	: ImageTranslator("BMP images", "Windows and OS/2 bitmaps", 100,
		  {{B_BMP_FORMAT, 0, 0.6f, 0.8f, "image/bmp", "BMP image"}}, true)
{
	DeclareSignatures({{0, 2, "BM", nullptr}});
}

status_t BMPTranslator::IdentifyImage(BPositionIO* source, translator_info* outInfo)
{
	off_t size = 0;
	if (source->GetSize(&size) != B_OK)
		size = INT64_MAX / 8;
	Header header;
	status_t status = readHeader(source, source->Position(), size, header);
	// Too large to decode is still ours: Translate says why it refuses.
	if (status != B_OK && status != B_NO_MEMORY)
		return status == B_BAD_VALUE ? B_ILLEGAL_DATA : status;
	FillInfo(outInfo);
	return B_OK;
}

status_t BMPTranslator::Decode(BPositionIO* source, BPositionIO* destination)
{
	const off_t start = source->Position();
	off_t fileSize = 0;
	if (source->GetSize(&fileSize) != B_OK)
		fileSize = INT64_MAX / 8;
	Header h;
	if (status_t status = readHeader(source, start, fileSize, h); status != B_OK)
		return status;
	const off_t dataStart = start + off_t(h.dataOffset);

	Palette palette;
	if (h.bits <= 8) {
		if (status_t status = readPalette(source, h, dataStart, palette); status != B_OK)
			return status;
	}
	Channel channels[4];
	bool alpha = false;
	if (h.bits == 16 || h.bits == 32) {
		if (status_t status = readChannels(h, channels, &alpha); status != B_OK)
			return status;
	}

	BitmapWriter writer(destination);
	if (status_t status = writer.Begin(h.width, h.height, alpha ? B_RGBA32 : B_RGB32, 1, true);
		status != B_OK)
		return status;
	if (status_t status = writer.SetColorTransform(BMPColorSpace::TransformFor(h.info,
			h.headerSize, source, start + off_t(kFileHeaderSize), fileSize,
			alpha ? ColorTransform::kBGRA8 : ColorTransform::kBGRX8));
		status != B_OK)
		return status;
	StoredRows rows(writer, h);
	status_t status = h.compression == kRLE4 || h.compression == kRLE8
		? decodeRLE(source, h, dataStart, palette, rows)
		: decodeRows(source, h, dataStart, palette, channels, alpha, rows);
	return status != B_OK ? status : writer.Finish();
}

status_t BMPTranslator::Encode(BitmapReader& bitmap, uint32, BPositionIO* destination)
{
	const int64 width = bitmap.Width();
	const int64 height = bitmap.Height();
	const bool gray = bitmap.ColorSpace() == B_GRAY8;
	const bool alpha = bitmap.HasAlpha();
	const uint32 bits = gray ? 8 : alpha ? 32 : 24;
	// A version 4 header, whatever the depth: its colour space says sRGB.
	const uint32 infoSize = 108;
	const uint32 paletteBytes = gray ? 256 * 4 : 0;
	const int64 stride = ((width * bits + 31) / 32) * 4;
	const int64 dataSize = stride * height;
	const int64 offset = int64(kFileHeaderSize) + infoSize + paletteBytes;
	if (offset + dataSize > int64(UINT32_MAX) || width > INT32_MAX || height > INT32_MAX)
		return B_NO_MEMORY;

	uint8 header[kFileHeaderSize + 108] = {};
	header[0] = 'B';
	header[1] = 'M';
	put32(header + 2, uint32(offset + dataSize));
	put32(header + 10, uint32(offset));
	uint8* info = header + kFileHeaderSize;
	put32(info, infoSize);
	put32(info + 4, uint32(width));
	put32(info + 8, uint32(height)); // bottom-up, as every reader expects
	put16(info + 12, 1);
	put16(info + 14, bits);
	put32(info + 16, alpha ? kBitFields : kRGB);
	put32(info + 20, uint32(dataSize));
	put32(info + 24, 2835); // 72 dpi
	put32(info + 28, 2835);
	put32(info + 32, gray ? 256 : 0);
	if (alpha) {
		put32(info + 40, 0x00FF0000);
		put32(info + 44, 0x0000FF00);
		put32(info + 48, 0x000000FF);
		put32(info + 52, 0xFF000000);
	}
	memcpy(info + 56, "BGRs", 4); // sRGB, little-endian as the format has it
	if (status_t status = write_all(destination, header, kFileHeaderSize + infoSize);
		status != B_OK)
		return status;
	if (gray) {
		uint8 palette[256 * 4];
		for (int i = 0; i < 256; i++) {
			palette[i * 4] = palette[i * 4 + 1] = palette[i * 4 + 2] = uint8(i);
			palette[i * 4 + 3] = 0;
		}
		if (status_t status = write_all(destination, palette, sizeof(palette)); status != B_OK)
			return status;
	}

	std::vector<uint8> line(size_t(stride), 0);
	for (int64 y = height - 1; y >= 0; y--) {
		bitmap.CopyPackedRow(int32(y), gray, alpha, line.data());
		if (status_t status = write_all(destination, line.data(), line.size()); status != B_OK)
			return status;
	}
	return B_OK;
}
