#ifndef LUMO_DECODE_LIMITS_H
#define LUMO_DECODE_LIMITS_H

#include <SupportDefs.h>

// The sizes a decoder accepts, checked from the file's header before any
// pixel buffer is made, in 64-bit arithmetic so that no product wraps.
class DecodeLimits {
public:
	static constexpr uint64 kMaxPixels = uint64(1) << 28;
	// The most a translator reads of a file it must hold whole (WebP, HEIF,
	// JPEG XL): far above any real picture within kMaxPixels.
	static constexpr uint64 kMaxFileBytes = uint64(1) << 31;

	// B_OK, B_BAD_DATA for an empty image, or B_NO_MEMORY when the picture
	// has too many pixels or `bytesPerPixel` of each would not fit in memory.
	static status_t Check(uint64 width, uint64 height, uint32 bytesPerPixel);
	// Whether `bytes` could be allocated on this machine at all.
	static bool FitsInMemory(uint64 bytes);
};

#endif
