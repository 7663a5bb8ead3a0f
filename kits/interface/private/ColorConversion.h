#ifndef LUMO_COLOR_CONVERSION_H
#define LUMO_COLOR_CONVERSION_H

// Kit-internal: rows of pixels from one colour space into another, through
// straight-alpha B, G, R, A bytes.

#include <GraphicsDefs.h>

// Whether the two functions below know the space.
bool can_convert_color_space(color_space space);

// Reads count pixels starting at pixel x of the row src into out (4 bytes
// a pixel, straight alpha; opaque spaces give alpha 255).
void convert_row_to_bgra(const uint8* src, color_space space, int32 x, int32 count, uint8* out);
// Writes count pixels from bgra into the row dst starting at pixel x.
void convert_row_from_bgra(const uint8* bgra, color_space space, int32 x, int32 count, uint8* dst);

// The system palette's closest opaque colour.
uint8 system_palette_index(uint8 red, uint8 green, uint8 blue);

#endif
