#ifndef LUMO_ORIENTED_ROWS_H
#define LUMO_ORIENTED_ROWS_H

#include "RowSink.h"

// Hands a decoded picture to a sink upright: `orientation` is the EXIF and
// TIFF orientation tag (1 as stored, 2 mirrored, 3 turned half way, 4 flipped,
// 5 transposed, 6 to be turned clockwise, 7 transversed, 8 to be turned
// anticlockwise); unknown values count as 1.
class OrientedRows {
public:
	// Calls sink.Begin with the upright size, then passes the rows.
	// `space` is B_RGB32, B_RGBA32 or B_GRAY8.
	static status_t Emit(const uint8* pixels, uint32 width, uint32 height, size_t stride,
		color_space space, uint32 orientation, RowSink& sink);

	static bool SwapsAxes(uint32 orientation) { return orientation >= 5 && orientation <= 8; }
};

#endif
