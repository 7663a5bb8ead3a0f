#ifndef LUMO_GRAPHICS_DEFS_H
#define LUMO_GRAPHICS_DEFS_H

#include <SupportDefs.h>

struct rgb_color {
	uint8 red;
	uint8 green;
	uint8 blue;
	uint8 alpha;

	constexpr bool operator==(const rgb_color& o) const
	{
		return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
	}
	constexpr bool operator!=(const rgb_color& o) const { return !(*this == o); }
};

constexpr rgb_color make_color(uint8 r, uint8 g, uint8 b, uint8 a = 255) { return {r, g, b, a}; }

// An 8 x 8 one-bit pattern: a set bit draws the high colour, a clear bit the
// low colour. Byte i is row i, bit 7 is the leftmost pixel.
struct pattern {
	uint8 data[8];
};

extern const pattern B_SOLID_HIGH;
extern const pattern B_MIXED_COLORS;
extern const pattern B_SOLID_LOW;

// Pixel layouts. B_RGB32 and B_RGBA32 are four bytes per pixel in memory
// order B, G, R, A (cairo's ARGB32 on a little-endian machine); B_RGB32's
// fourth byte is unused. B_RGB24 is B, G, R. B_GRAY8 one byte, B_CMAP8 an
// index into the system palette.
enum color_space {
	B_NO_COLOR_SPACE = 0x0000,
	B_RGB32 = 0x0008,
	B_RGBA32 = 0x2008,
	B_RGB24 = 0x0003,
	B_RGB16 = 0x0005,
	B_RGB15 = 0x0010,
	B_RGBA15 = 0x2010,
	B_CMAP8 = 0x0004,
	B_GRAY8 = 0x0002,
	B_GRAY1 = 0x0001,
	B_RGB32_BIG = 0x1008,
	B_RGBA32_BIG = 0x3008,
	B_RGB24_BIG = 0x1003,
};

// Bytes per pixel of a colour space, 0 for those below a byte or unknown.
int32 bytes_per_pixel(color_space space);

enum drawing_mode {
	B_OP_COPY,
	B_OP_OVER,
	B_OP_ERASE,
	B_OP_INVERT,
	B_OP_ADD,
	B_OP_SUBTRACT,
	B_OP_BLEND,
	B_OP_MIN,
	B_OP_MAX,
	B_OP_SELECT,
	B_OP_ALPHA,
};

// The 256 colours of the system palette, which B_CMAP8 pixels and the
// application's icons index: a 6 x 6 x 6 colour cube at 0 to 215 (index
// 36 r + 6 g + b, each step 51), greys at 216 to 254, and at 255
// B_TRANSPARENT_MAGIC_CMAP8, drawn as see-through.
const rgb_color* system_palette();

#define B_TRANSPARENT_MAGIC_CMAP8 0xff

#endif
