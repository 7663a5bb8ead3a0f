#include <TranslatorFormats.h>

#include "PixelBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void put32(uint8* out, uint32 value)
{
	out[0] = uint8(value >> 24);
	out[1] = uint8(value >> 16);
	out[2] = uint8(value >> 8);
	out[3] = uint8(value);
}

uint32 get32(const uint8* in)
{
	return uint32(in[0]) << 24 | uint32(in[1]) << 16 | uint32(in[2]) << 8 | uint32(in[3]);
}

void putFloat(uint8* out, float value)
{
	uint32 bits;
	memcpy(&bits, &value, 4);
	put32(out, bits);
}

float getFloat(const uint8* in)
{
	uint32 bits = get32(in);
	float value;
	memcpy(&value, &bits, 4);
	return value;
}

std::atomic<int64> sPixelLimit{B_TRANSLATOR_MAX_PIXELS};

// What one image may take: the physical memory, and less when the process
// runs under an address-space limit.
int64 memoryCeiling()
{
	static const int64 ceiling = [] {
		int64 pages = sysconf(_SC_PHYS_PAGES);
		int64 pageSize = sysconf(_SC_PAGESIZE);
		int64 total = pages > 0 && pageSize > 0 ? pages * pageSize : int64(1) << 32;
		struct rlimit limit;
		if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
			&& int64(limit.rlim_cur) < total)
			total = int64(limit.rlim_cur);
		return total;
	}();
	return ceiling;
}

} // namespace

void translator_bitmap_to_stream(const TranslatorBitmap& header, uint8* out)
{
	put32(out, header.magic);
	putFloat(out + 4, header.bounds.left);
	putFloat(out + 8, header.bounds.top);
	putFloat(out + 12, header.bounds.right);
	putFloat(out + 16, header.bounds.bottom);
	put32(out + 20, header.rowBytes);
	put32(out + 24, uint32(header.colors));
	put32(out + 28, header.dataSize);
}

bool translator_bitmap_from_stream(const uint8* in, TranslatorBitmap* header)
{
	TranslatorBitmap h;
	h.magic = get32(in);
	h.bounds.left = getFloat(in + 4);
	h.bounds.top = getFloat(in + 8);
	h.bounds.right = getFloat(in + 12);
	h.bounds.bottom = getFloat(in + 16);
	h.rowBytes = get32(in + 20);
	h.dataSize = get32(in + 28);
	if (h.magic != B_TRANSLATOR_BITMAP)
		return false;
	// Only the spaces a bitmap can have; an unknown number never becomes
	// a color_space.
	uint32 space = get32(in + 24);
	switch (space) {
		case B_RGB32:
		case B_RGBA32:
		case B_RGB24:
		case B_RGB16:
		case B_RGB15:
		case B_RGBA15:
		case B_CMAP8:
		case B_GRAY8:
		case B_RGB32_BIG:
		case B_RGBA32_BIG:
		case B_RGB24_BIG:
			h.colors = color_space(space);
			break;
		default:
			return false;
	}

	// Compare as doubles: NaN and huge floats fail every test below.
	double width = double(h.bounds.right) - h.bounds.left + 1;
	double height = double(h.bounds.bottom) - h.bounds.top + 1;
	if (!(width >= 1 && height >= 1 && width <= double(B_TRANSLATOR_MAX_PIXELS)
			&& height <= double(B_TRANSLATOR_MAX_PIXELS)))
		return false;
	if (width != int64(width) || height != int64(height))
		return false;
	int32 pixelBytes = bytes_per_pixel(h.colors);
	if (pixelBytes == 0)
		return false;
	if (translator_check_size(int64(width), int64(height), pixelBytes) != B_OK)
		return false;
	if (int64(h.rowBytes) < int64(width) * pixelBytes)
		return false;
	if (int64(h.dataSize) != int64(h.rowBytes) * int64(height))
		return false;
	*header = h;
	return true;
}

status_t translator_check_size(int64 width, int64 height, int64 bytesPerPixel)
{
	if (width <= 0 || height <= 0 || bytesPerPixel <= 0)
		return B_BAD_VALUE;
	const int64 limit = translator_pixel_limit();
	// Each side is bounded first so that the products below cannot overflow.
	if (width > limit || height > limit)
		return B_NO_MEMORY;
	if (width * height > limit)
		return B_NO_MEMORY;
	int64 rowBytes = (width * bytesPerPixel + 3) & ~int64(3);
	int64 bytes = rowBytes * height;
	// The stream header keeps dataSize in 32 bits.
	if (bytes > int64(UINT32_MAX) || bytes > memoryCeiling())
		return B_NO_MEMORY;
	// A picture the system cannot hold now is refused before it is
	// decoded, rather than having the system kill the process for it.
	if (!PixelBuffer::Affordable(size_t(bytes)))
		return B_NO_MEMORY;
	return B_OK;
}

int64 translator_pixel_limit()
{
	return sPixelLimit.load(std::memory_order_relaxed);
}

void translator_set_pixel_limit(int64 pixels)
{
	sPixelLimit.store(std::clamp(pixels, int64(1), B_TRANSLATOR_MAX_PIXELS),
	                  std::memory_order_relaxed);
}
