/*
 * Announces the upright size to the sink, then either passes the stored rows on in one call or
 * builds each output row by fetching its pixels from the source one at a time. An error from the
 * sink ends the work at once and is returned.
 */
#include "OrientedRows.h"

#include <cstring>
#include <vector>

namespace {

template <typename Pixel>
status_t
EmitTurned(const uint8* pixels, uint32 width, uint32 height, size_t stride, uint32 orientation,
	RowSink& sink)
{
	const bool swap = OrientedRows::SwapsAxes(orientation);
	const uint32 outWidth = swap ? height : width;
	const uint32 outHeight = swap ? width : height;
	std::vector<Pixel> row(outWidth);
	for (uint32 y = 0; y < outHeight; y++) {
		for (uint32 x = 0; x < outWidth; x++) {
			uint32 sx, sy;
			// Output pixel (x, y) is looked up at source (sx, sy): with orientation 6 and a
			// picture 3 wide and 2 high, output (0, 0) is source (0, 1), the bottom left.
			switch (orientation) {
				case 2: sx = width - 1 - x; sy = y; break;
				case 3: sx = width - 1 - x; sy = height - 1 - y; break;
				case 4: sx = x; sy = height - 1 - y; break;
				case 5: sx = y; sy = x; break;
				case 6: sx = y; sy = height - 1 - x; break;
				case 7: sx = width - 1 - y; sy = height - 1 - x; break;
				case 8: sx = width - 1 - y; sy = x; break;
				default: sx = x; sy = y; break;
			}
			memcpy(&row[x], pixels + sy * stride + size_t(sx) * sizeof(Pixel), sizeof(Pixel));
		}
		status_t status = sink.PutRows(reinterpret_cast<const uint8*>(row.data()), 1,
			outWidth * sizeof(Pixel));
		if (status != B_OK)
			return status;
	}
	return B_OK;
}

} // namespace

status_t
OrientedRows::Emit(const uint8* pixels, uint32 width, uint32 height, size_t stride,
	color_space space, uint32 orientation, RowSink& sink)
{
	if (orientation < 1 || orientation > 8)
		orientation = 1;
	const bool swap = SwapsAxes(orientation);
	status_t status = sink.Begin(swap ? height : width, swap ? width : height, space);
	if (status != B_OK)
		return status;
	if (orientation == 1)
		return sink.PutRows(pixels, height, stride);
	if (space == B_GRAY8)
		return EmitTurned<uint8>(pixels, width, height, stride, orientation, sink);
	// Both 32-bit spaces move as whole pixels, so their channel order does not matter here.
	return EmitTurned<uint32>(pixels, width, height, stride, orientation, sink);
}
