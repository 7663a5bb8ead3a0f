/*
 * Walks the first directory of a TIFF block in either byte order, with offsets widened to 64 bits
 * and checked against the length before they are followed, and falls back to 1 when the block does
 * not fit.
 */
#include "ExifOrientation.h"

#include <cstring>

namespace {

uint32
Read16(const uint8* p, bool little)
{
	return little ? uint32(p[0] | p[1] << 8) : uint32(p[0] << 8 | p[1]);
}

uint32
Read32(const uint8* p, bool little)
{
	return little ? uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24
				  : uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | uint32(p[3]);
}

} // namespace

uint32
ExifOrientation::Find(const uint8* exif, size_t length)
{
	if (length >= 6 && memcmp(exif, "Exif\0\0", 6) == 0) {
		exif += 6;
		// TIFF offsets count from the byte-order mark, so the prefix must be gone before one is
		// used.
		length -= 6;
	}
	if (length < 8)
		return 1;
	bool little;
	if (exif[0] == 'I' && exif[1] == 'I')
		little = true;
	else if (exif[0] == 'M' && exif[1] == 'M')
		little = false;
	else
		return 1;
	if (Read16(exif + 2, little) != 42)
		return 1;
	uint64 ifd = Read32(exif + 4, little);
	if (ifd + 2 > length)
		return 1;
	uint32 entries = Read16(exif + ifd, little);
	for (uint32 i = 0; i < entries; i++) {
		uint64 entry = ifd + 2 + uint64(i) * 12;
		// Entries before the cut have already been tested, so a tag there is still found.
		if (entry + 12 > length)
			break;
		const uint8* e = exif + entry;
		// A SHORT, one value, held in the first two bytes of the value field.
		if (Read16(e, little) == 0x0112 && Read16(e + 2, little) == 3
			&& Read32(e + 4, little) == 1) {
			uint32 value = Read16(e + 8, little);
			return value >= 1 && value <= 8 ? value : 1;
		}
	}
	return 1;
}
