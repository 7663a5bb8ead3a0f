#ifndef LUMO_BITMAP_SCALER_H
#define LUMO_BITMAP_SCALER_H

// Kit-internal: scaled drawing of a bitmap.
//
// Shrinking first halves the picture by 2 x 2 averaging until it is less
// than twice the destination, then area-averages the rest of the way;
// enlarging filters bilinearly. The halved levels stay with the bitmap
// until it changes, and so does the last rendition at a destination size,
// which makes drawing an unchanged picture at the same size again a copy.
// Rows are split across the thread pool.
//
// Each destination pixel's value depends only on where it lies in the
// whole destination, never on the clip, so a clipped redraw writes what the
// full draw would.

#include <vector>

#include <Painter.h>

#include "BitmapScaleCache.h"

class BBitmap;

// Whole pixels: the source part of the picture and the destination box
// (device coordinates), each given by its first pixel and its size.
struct ScaleGeometry {
	int32 srcX, srcY, srcWidth, srcHeight;
	int32 dstX, dstY, dstWidth, dstHeight;
};

// Draws into target, limited to clip (device rectangles inside the target).
// `cache' is the bitmap's and must be locked by the caller.
void draw_bitmap_scaled(const BBitmap* bitmap, BitmapScaleCache& cache,
                        const ScaleGeometry& geometry, const std::vector<clipping_rect>& clip,
                        const PixelTarget& target);

// Composites premultiplied B, G, R, A pixels over a row (alpha) or copies
// them opaque.
void blend_premultiplied_row(const uint8* src, uint8* dst, int32 count, bool alpha);

#endif
