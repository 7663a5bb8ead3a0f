#include "ICOTranslator.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <BitmapWriter.h>
#include <DataIO.h>

#include "BMPTranslator.h"
#include "PNGTranslator.h"

namespace {

const size_t kDirectoryHeader = 6;
const size_t kEntrySize = 16;
const uint8 kPNGSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32 le16(const uint8* p)
{
	return uint32(p[0]) | uint32(p[1]) << 8;
}

uint32 le32(const uint8* p)
{
	return le16(p) | le16(p + 2) << 16;
}

uint32 be32(const uint8* p)
{
	return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | p[3];
}

void put32(uint8* p, uint32 v)
{
	for (int i = 0; i < 4; i++)
		p[i] = uint8(v >> (8 * i));
}

// One picture of the file, as its own header describes it.
struct Entry {
	off_t offset = 0;
	uint32 size = 0;
	bool png = false;
	int64 width = 0;
	int64 height = 0;
	uint32 bits = 0;
};

// Reads what the picture at offset says of itself; false when it is
// neither a PNG nor a bitmap header we read.
bool describe(BPositionIO* source, Entry& entry)
{
	uint8 head[32];
	if (entry.size < sizeof(head) ||
	    read_exactly_at(source, entry.offset, head, sizeof(head)) != B_OK)
		return false;
	if (memcmp(head, kPNGSignature, sizeof(kPNGSignature)) == 0) {
		if (memcmp(head + 12, "IHDR", 4) != 0)
			return false;
		entry.png = true;
		entry.width = be32(head + 16);
		entry.height = be32(head + 20);
		static const uint32 kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
		uint32 colorType = head[25];
		if (colorType > 6 || kChannels[colorType] == 0)
			return false;
		entry.bits = head[24] * kChannels[colorType];
	} else {
		uint32 headerSize = le32(head);
		if (headerSize < 40 || headerSize > 124)
			return false;
		entry.width = int32(le32(head + 4));
		// The height covers the colour bitmap and the AND mask below it.
		entry.height = int32(le32(head + 8)) / 2;
		entry.bits = le16(head + 14);
	}
	return entry.width > 0 && entry.height > 0 && entry.bits > 0;
}

// The directory; B_NO_TRANSLATOR when the data is no icon or cursor file.
status_t readDirectory(BPositionIO* source, off_t start, uint32* outType,
                       std::vector<Entry>* outEntries)
{
	uint8 header[kDirectoryHeader];
	if (read_exactly_at(source, start, header, sizeof(header)) != B_OK)
		return B_NO_TRANSLATOR;
	uint32 type = le16(header + 2);
	uint32 count = le16(header + 4);
	if (le16(header) != 0 || (type != 1 && type != 2) || count == 0)
		return B_NO_TRANSLATOR;
	off_t fileSize = 0;
	if (source->GetSize(&fileSize) != B_OK)
		return B_NO_TRANSLATOR;
	fileSize -= start;

	std::vector<uint8> directory(count * kEntrySize);
	if (read_exactly_at(source, start + off_t(kDirectoryHeader), directory.data(),
	                    directory.size()) != B_OK)
		return B_NO_TRANSLATOR;
	outEntries->clear();
	for (uint32 i = 0; i < count; i++) {
		const uint8* raw = directory.data() + i * kEntrySize;
		Entry entry;
		entry.size = le32(raw + 8);
		entry.offset = le32(raw + 12);
		// Pictures that overlap the directory or run past the end are
		// not read: their bytes are not what the directory says.
		if (entry.offset < off_t(kDirectoryHeader + directory.size()) ||
		    entry.offset + off_t(entry.size) > fileSize)
			continue;
		entry.offset += start;
		if (describe(source, entry))
			outEntries->push_back(entry);
	}
	// Six bytes of zeros and small numbers are a weak signature: without
	// one picture we can read, the data is somebody else's.
	if (outEntries->empty())
		return B_NO_TRANSLATOR;
	*outType = type == 1 ? B_ICO_FORMAT : B_CUR_FORMAT;
	return B_OK;
}

const Entry& choose(const std::vector<Entry>& entries)
{
	const Entry* best = &entries[0];
	for (const Entry& entry : entries) {
		// In double: the sizes come from the file and their product may
		// not fit 64 bits.
		double area = double(entry.width) * double(entry.height);
		double bestArea = double(best->width) * double(best->height);
		if (area > bestArea || (area == bestArea && entry.bits > best->bits))
			best = &entry;
	}
	return *best;
}

// A bitmap entry: the BMP translator decodes its colour bitmap (given a
// file header and the real height), then the AND mask is applied.
status_t decodeBitmapEntry(BPositionIO* source, const Entry& entry, BPositionIO* destination)
{
	if (status_t status = translator_check_size(entry.width, entry.height, 4); status != B_OK)
		return status;
	std::vector<uint8> dib(entry.size);
	if (status_t status = read_exactly_at(source, entry.offset, dib.data(), dib.size());
	    status != B_OK)
		return status;

	const uint32 headerSize = le32(dib.data());
	if (headerSize > dib.size())
		return B_ILLEGAL_DATA;
	const uint32 bits = entry.bits;
	const uint32 compression = le32(dib.data() + 16);
	uint32 colors = le32(dib.data() + 32);
	if (bits <= 8 && (colors == 0 || colors > (1u << bits)))
		colors = 1u << bits;
	uint32 maskBytes = 0;
	if (headerSize == 40 && compression == 3)
		maskBytes = 12;
	else if (headerSize == 40 && compression == 6)
		maskBytes = 16;
	const uint64 colorStart = uint64(headerSize) + maskBytes + (bits <= 8 ? colors * 4 : 0);
	const uint64 colorStride = (uint64(entry.width) * bits + 31) / 32 * 4;
	const uint64 andStart = colorStart + colorStride * uint64(entry.height);
	const uint64 andStride = (uint64(entry.width) + 31) / 32 * 4;
	const bool haveMask = andStart + andStride * uint64(entry.height) <= dib.size();
	// Icons hold uncompressed rows (or bit fields): the colour rows must be
	// there before anything is allocated for them.
	if ((compression != 0 && compression != 3 && compression != 6) || andStart > dib.size())
		return B_ILLEGAL_DATA;

	// 32-bit pixels carry alpha in their fourth byte; a header with an
	// alpha mask makes the BMP translator keep it. A longer header keeps its
	// length, and so its colour space, whose profile it finds by an offset
	// from the header.
	const bool plain32 = bits == 32 && compression == 0;
	const uint32 newHeaderSize = plain32 ? std::max(headerSize, 56u) : headerSize;
	std::vector<uint8> file(14 + newHeaderSize);
	file[0] = 'B';
	file[1] = 'M';
	memcpy(file.data() + 14, dib.data(), std::min(headerSize, newHeaderSize));
	uint8* info = file.data() + 14;
	put32(info, newHeaderSize);
	put32(info + 8, uint32(entry.height));
	if (plain32) {
		put32(info + 16, 3);
		put32(info + 40, 0x00FF0000);
		put32(info + 44, 0x0000FF00);
		put32(info + 48, 0x000000FF);
		put32(info + 52, 0xFF000000);
	}
	file.insert(file.end(), dib.begin() + headerSize, dib.end());
	put32(file.data() + 2, uint32(file.size()));
	put32(file.data() + 10, uint32(14 + newHeaderSize + colorStart - headerSize));

	BMemoryIO bmp(file.data(), file.size());
	BMallocIO decoded;
	BMPTranslator translator;
	if (status_t status =
	        translator.Translate(&bmp, nullptr, nullptr, B_TRANSLATOR_BITMAP, &decoded);
	    status != B_OK)
		return status;
	TranslatorBitmap header;
	if (decoded.BufferLength() < B_TRANSLATOR_BITMAP_HEADER_SIZE ||
	    !translator_bitmap_from_stream(static_cast<const uint8*>(decoded.Buffer()), &header) ||
	    decoded.BufferLength() < B_TRANSLATOR_BITMAP_HEADER_SIZE + header.dataSize ||
	    (header.colors != B_RGB32 && header.colors != B_RGBA32))
		return B_ILLEGAL_DATA;
	const uint8* pixels =
	    static_cast<const uint8*>(decoded.Buffer()) + B_TRANSLATOR_BITMAP_HEADER_SIZE;

	const int32 width = int32(entry.width);
	const int32 height = int32(entry.height);
	bool ownAlpha = false;
	if (header.colors == B_RGBA32) {
		for (int32 y = 0; y < height && !ownAlpha; y++) {
			const uint8* row = pixels + size_t(y) * header.rowBytes;
			for (int32 x = 0; x < width && !ownAlpha; x++)
				ownAlpha = row[x * 4 + 3] != 0;
		}
	}

	BitmapWriter writer(destination);
	if (status_t status = writer.Begin(width, height, B_RGBA32); status != B_OK)
		return status;
	for (int32 y = 0; y < height; y++) {
		uint8* out = writer.Row(y);
		memcpy(out, pixels + size_t(y) * header.rowBytes, size_t(width) * 4);
		if (!ownAlpha) {
			// The mask is stored bottom-up, one bit a pixel, 1 transparent.
			const uint8* mask =
			    haveMask ? dib.data() + andStart + andStride * uint64(height - 1 - y) : nullptr;
			for (int32 x = 0; x < width; x++) {
				bool clear = mask != nullptr && (mask[x / 8] >> (7 - x % 8)) & 1;
				out[x * 4 + 3] = clear ? 0 : 255;
			}
		}
		if (status_t status = writer.RowDone(y); status != B_OK)
			return status;
	}
	return writer.Finish();
}

} // namespace

ICOTranslator::ICOTranslator()
    : ImageTranslator("ICO images", "Windows icons and cursors", 100,
                      {
                          {B_ICO_FORMAT, 0, 0.7f, 0.8f, "image/vnd.microsoft.icon", "Windows icon"},
                          {B_CUR_FORMAT, 0, 0.7f, 0.8f, "image/x-win-bitmap", "Windows cursor"},
                          // The name many programs still give icons.
                          {B_ICO_FORMAT, 0, 0.7f, 0.8f, "image/x-icon", "Windows icon"},
                      },
                      false)
{
	// Reserved zero, then the type: 1 icon, 2 cursor.
	DeclareSignatures({{0, 4, "\0\0\1\0", nullptr}, {0, 4, "\0\0\2\0", nullptr}});
}

status_t ICOTranslator::IdentifyImage(BPositionIO* source, translator_info* outInfo)
{
	uint32 type = 0;
	std::vector<Entry> entries;
	if (status_t status = readDirectory(source, source->Position(), &type, &entries);
	    status != B_OK)
		return status;
	FillInfo(outInfo, type);
	return B_OK;
}

status_t ICOTranslator::Decode(BPositionIO* source, BPositionIO* destination)
{
	uint32 type = 0;
	std::vector<Entry> entries;
	if (readDirectory(source, source->Position(), &type, &entries) != B_OK)
		return B_ILLEGAL_DATA;
	const Entry& entry = choose(entries);
	if (!entry.png)
		return decodeBitmapEntry(source, entry, destination);

	if (status_t status = translator_check_size(entry.width, entry.height, 4); status != B_OK)
		return status;
	std::vector<uint8> png(entry.size);
	if (status_t status = read_exactly_at(source, entry.offset, png.data(), png.size());
	    status != B_OK)
		return status;
	BMemoryIO input(png.data(), png.size());
	PNGTranslator translator;
	return translator.Translate(&input, nullptr, nullptr, B_TRANSLATOR_BITMAP, destination);
}
