/*
 * Rejects empty and oversized pictures by arithmetic alone, then compares the byte count with the
 * machine's physical memory.
 */
#include "DecodeLimits.h"

#include <cstdint>
#include <unistd.h>

status_t
DecodeLimits::Check(uint64 width, uint64 height, uint32 bytesPerPixel)
{
	if (width == 0 || height == 0)
		return B_BAD_DATA;
	// Each factor is tested first so that the product below cannot wrap.
	if (width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels)
		return B_NO_MEMORY;
	if (!FitsInMemory(width * height * bytesPerPixel))
		return B_NO_MEMORY;
	return B_OK;
}

bool
DecodeLimits::FitsInMemory(uint64 bytes)
{
	if (bytes > SIZE_MAX / 2)
		return false;
	long pages = sysconf(_SC_PHYS_PAGES);
	long pageSize = sysconf(_SC_PAGESIZE);
	// Without a usable answer from sysconf the size passes, which leaves it to the allocation
	// itself to fail.
	if (pages <= 0 || pageSize <= 0)
		return true;
	return bytes <= uint64(pages) * uint64(pageSize);
}
