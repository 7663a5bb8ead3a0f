/*
 * Walks the directories of a TIFF-like file and checks that their tables and values lie within it.
 * Plausible reads the byte order and the first directory's offset from the header, then hands over
 * to a Walker, which recurses into sub-directories and along the chain. The first failure anywhere
 * ends the walk and refuses the file. Offsets are relative to the source's position at the call.
 */
#include "TiffLayout.h"

#include <cstring>
#include <vector>

#include <DataIO.h>
#include <ImageTranslator.h>

namespace {

// Directories visited at most, and how deep sub-directories may nest: far
// beyond what a camera writes, and a bound on a file whose directories
// point at each other.
const int kMaxDirectories = 64;
const int kMaxDepth = 4;
const uint32 kMaxEntries = 4096;

const uint32 kSubDirectoriesTag = 330;
const uint32 kExifTag = 34665;

// The size of one value of each TIFF type, 0 for an unknown type.
uint32 typeSize(uint32 type)
{
	// Indexed by TIFF's type number: type 5, a rational, takes 8 bytes.
	static const uint32 kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
	return type < sizeof(kSizes) / sizeof(kSizes[0]) ? kSizes[type] : 0;
}

class Walker {
public:
	Walker(BPositionIO* source, off_t start, off_t size, bool little)
	    : fSource(source), fStart(start), fSize(size), fLittle(little)
	{
	}

	// Sub-directories go one level deeper, while the next in the chain keeps its depth. fVisited
	// counts over the whole walk, so a directory that names itself as the next is refused on the
	// 65th visit.
	bool Directory(uint64 offset, int depth)
	{
		if (depth > kMaxDepth || ++fVisited > kMaxDirectories)
			return false;
		uint8 count[2];
		if (!_Read(offset, count, 2))
			return false;
		uint32 entries = _U16(count);
		if (entries > kMaxEntries)
			return false;
		// Twelve bytes an entry, then the four-byte offset of the next directory: 3 entries take
		// 40 bytes.
		std::vector<uint8> table(size_t(entries) * 12 + 4);
		if (!_Read(offset + 2, table.data(), table.size()))
			return false;
		for (uint32 i = 0; i < entries; i++) {
			const uint8* e = table.data() + size_t(i) * 12;
			uint32 tag = _U16(e);
			uint32 size = typeSize(_U16(e + 2));
			// Widened to 64 bits, as a 32-bit count times 8 would overflow.
			uint64 bytes = uint64(_U32(e + 4)) * size;
			// Unknown types are skipped by readers; known ones must fit.
			if (size == 0)
				continue;
			// Values of up to four bytes sit in the entry itself, in place of an offset. For entry
			// 2 of a directory at 8 that is 8 + 2 + 24 + 8 = 42.
			uint64 valueOffset = bytes > 4 ? _U32(e + 8) : offset + 2 + i * 12 + 8;
			if (valueOffset + bytes > uint64(fSize))
				return false;
			if (tag == kSubDirectoriesTag || tag == kExifTag) {
				uint32 children = _U32(e + 4);
				for (uint32 c = 0; c < children && c < 16; c++) {
					uint8 pointer[4];
					// Directory offsets are four bytes wide; an entry of another width is refused.
					if (size != 4 || !_Read(valueOffset + c * 4, pointer, 4) ||
					    !Directory(_U32(pointer), depth + 1))
						return false;
				}
			}
		}
		uint64 next = _U32(table.data() + size_t(entries) * 12);
		// A zero offset ends the chain.
		return next == 0 || Directory(next, depth);
	}

private:
	bool _Read(uint64 offset, void* buffer, size_t length)
	{
		if (offset + length > uint64(fSize))
			return false;
		return read_exactly_at(fSource, fStart + off_t(offset), buffer, length) == B_OK;
	}
	// Returns uint32 so that _U32 can shift a half by 16 without reaching a sign bit.
	uint32 _U16(const uint8* p) const
	{
		return fLittle ? uint32(p[0]) | uint32(p[1]) << 8 : uint32(p[0]) << 8 | p[1];
	}
	uint32 _U32(const uint8* p) const
	{
		return fLittle ? _U16(p) | _U16(p + 2) << 16 : _U16(p) << 16 | _U16(p + 2);
	}

	BPositionIO* fSource;
	off_t fStart;
	off_t fSize;
	bool fLittle;
	int fVisited = 0;
};

} // namespace

bool TiffLayout::Plausible(BPositionIO* source)
{
	const off_t start = source->Position();
	uint8 header[8];
	// Too short for a TIFF header, so there is no structure to check.
	if (read_exactly_at(source, start, header, sizeof(header)) != B_OK)
		return true;
	// TIFF, and the variants Olympus and Panasonic write with their own
	// second word.
	bool little = header[0] == 'I' && header[1] == 'I';
	bool big = header[0] == 'M' && header[1] == 'M';
	if (!little && !big)
		return true;
	bool tiffLike = little ? memcmp(header, "II*\0", 4) == 0 || memcmp(header, "IIRO", 4) == 0 ||
	                             memcmp(header, "IIRS", 4) == 0 || memcmp(header, "IIU\0", 4) == 0
	                       : memcmp(header, "MM\0*", 4) == 0 || memcmp(header, "MMOR", 4) == 0;
	if (!tiffLike)
		return true;
	off_t size = 0;
	// Without a size there are no bounds to check against, so the file is refused.
	if (source->GetSize(&size) != B_OK || size <= start)
		return false;
	Walker walker(source, start, size - start, little);
	uint32 first = little ? uint32(header[4]) | uint32(header[5]) << 8 | uint32(header[6]) << 16 |
	                            uint32(header[7]) << 24
	                      : uint32(header[4]) << 24 | uint32(header[5]) << 16 |
	                            uint32(header[6]) << 8 | header[7];
	return walker.Directory(first, 0);
}
