// The system palette and the interface colours.
//
// The palette: indices 0 to 215 are a 6 x 6 x 6 colour cube, index
// 36 r + 6 g + b with each of r, g, b from 0 to 5 standing for 0, 51, 102,
// 153, 204, 255; 216 to 254 a ramp of 39 greys from dark to light
// (k * 255 / 40 for k = 1 to 39); 255 is B_TRANSPARENT_MAGIC_CMAP8, white with alpha 0,
// which icons use for their see-through pixels. Black is 0, white 215.

#include <InterfaceDefs.h>

#include <cstdlib>

#include "ColorConversion.h"

namespace {

struct Palette {
	rgb_color colors[256];
	uint8 nearestGrey[256]; // grey level -> closest grey entry
};

int32 distance(const rgb_color& c, int32 r, int32 g, int32 b)
{
	int32 dr = c.red - r;
	int32 dg = c.green - g;
	int32 db = c.blue - b;
	return dr * dr * 3 + dg * dg * 4 + db * db * 2;
}

const Palette& palette()
{
	static Palette* sPalette = [] {
		Palette* p = new Palette;
		for (int32 r = 0; r < 6; r++) {
			for (int32 g = 0; g < 6; g++) {
				for (int32 b = 0; b < 6; b++)
					p->colors[r * 36 + g * 6 + b] = make_color(r * 51, g * 51, b * 51);
			}
		}
		for (int32 i = 216; i < 255; i++) {
			uint8 level = static_cast<uint8>((i - 215) * 255 / 40);
			p->colors[i] = make_color(level, level, level);
		}
		p->colors[B_TRANSPARENT_MAGIC_CMAP8] = make_color(255, 255, 255, 0);

		for (int32 level = 0; level < 256; level++) {
			int32 best = 0;
			for (int32 c = 0; c < 255; c++) {
				const rgb_color& e = p->colors[c];
				if (e.red != e.green || e.green != e.blue)
					continue;
				if (std::abs(e.red - level) < std::abs(p->colors[best].red - level))
					best = c;
			}
			p->nearestGrey[level] = static_cast<uint8>(best);
		}
		return p;
	}();
	return *sPalette;
}

} // namespace

const rgb_color* system_palette()
{
	return palette().colors;
}

// The distance is a sum over the channels, so the closest entry of the cube
// rounds each channel on its own, and the closest grey is the one nearest
// the weighted mean; the answer is the closer of the two.
uint8 system_palette_index(uint8 red, uint8 green, uint8 blue)
{
	const Palette& p = palette();
	int32 cube = ((red + 25) / 51) * 36 + ((green + 25) / 51) * 6 + (blue + 25) / 51;
	int32 grey = p.nearestGrey[(3 * red + 4 * green + 2 * blue + 4) / 9];
	return static_cast<uint8>(distance(p.colors[grey], red, green, blue) <
	                                  distance(p.colors[cube], red, green, blue)
	                              ? grey
	                              : cube);
}

rgb_color ui_color_panel_background()
{
	return kPanelBackground;
}
