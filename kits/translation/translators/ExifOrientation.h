#ifndef LUMO_EXIF_ORIENTATION_H
#define LUMO_EXIF_ORIENTATION_H

#include <SupportDefs.h>

#include <cstddef>

// The orientation tag (0x0112) of an EXIF block, for containers that carry
// EXIF but whose library does not apply it.
class ExifOrientation {
public:
	// `exif` starts with the TIFF header, optionally after "Exif\0\0".
	// Returns 1 to 8, or 1 when there is no valid tag.
	static uint32 Find(const uint8* exif, size_t length);
};

#endif
