#ifndef LUMO_BMP_COLOR_SPACE_H
#define LUMO_BMP_COLOR_SPACE_H

// The colour space a version 4 or 5 bitmap header gives its pixels, as
// the transform that makes them sRGB. LCS_sRGB and the system's own space
// are sRGB already; an embedded profile is read from the file, calibrated
// RGB (primaries and curves in the header) becomes a profile of its own. A
// linked profile names a file on the machine that wrote the bitmap: it is
// never opened, and the pixels are shown as they are, as they are for
// anything else that cannot be used.

#include <memory>

#include <ColorTransform.h>
#include <SupportDefs.h>

class BPositionIO;

class BMPColorSpace {
public:
	// info: the whole information header, infoSize bytes of it, read from
	// infoStart in source, whose data ends at end. nullptr when there is
	// nothing to convert.
	static std::shared_ptr<const ColorTransform>
	TransformFor(const uint8* info, uint32 infoSize, BPositionIO* source, off_t infoStart,
	             off_t end, ColorTransform::Layout layout);
};

#endif
