/*
 * Finds the orientation, 1 to 8, in an Exif block by walking the first directory of its TIFF
 * structure, and answers 1 when the data is missing, malformed or out of range.
 */
#include <ExifOrientation.h>

#include <cstring>

int32 exif_orientation(const uint8* data, size_t size)
{
	if (data == nullptr)
		return 1;
	if (size >= 6 && memcmp(data, "Exif\0\0", 6) == 0) {
		data += 6;
		size -= 6;
	}
	if (size < 8)
		return 1;
	bool little;
	if (data[0] == 'I' && data[1] == 'I')
		little = true;
	else if (data[0] == 'M' && data[1] == 'M')
		little = false;
	else
		return 1;

	auto get16 = [&](size_t at) -> uint32 {
		return little ? uint32(data[at]) | uint32(data[at + 1]) << 8
					  : uint32(data[at]) << 8 | uint32(data[at + 1]);
	};
	auto get32 = [&](size_t at) -> uint32 {
		return little ? get16(at) | get16(at + 2) << 16 : get16(at) << 16 | get16(at + 2);
	};

	if (get16(2) != 42)
		return 1;
	uint32 ifd = get32(4);
	// size is at least 8 here, so size - 2 cannot wrap.
	if (ifd < 8 || ifd > size - 2)
		return 1;
	uint32 count = get16(ifd);
	// Entries are 12 bytes; only those wholly inside the block are read.
	for (uint32 i = 0; i < count; i++) {
		size_t entry = size_t(ifd) + 2 + size_t(i) * 12;
		if (entry + 12 > size)
			break;
		if (get16(entry) != 0x0112)
			continue;
		uint32 type = get16(entry + 2);
		// A 16-bit value fills the first two of the four value bytes, so big-endian 00 06 00 00
		// must go through get16 to give 6.
		uint32 value = type == 3 ? get16(entry + 8) : type == 4 ? get32(entry + 8) : 0;
		return value >= 1 && value <= 8 ? int32(value) : 1;
	}
	return 1;
}
