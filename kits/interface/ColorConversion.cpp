/*
 * Converts runs of pixels between the bitmap colour spaces and a common format of four bytes per
 * pixel: blue, green, red, alpha. One function reads a row into that format and the other writes
 * it back, so any supported pair of spaces can be joined through it. In both, x and count are in
 * pixels and x applies only to the bitmap's side; the caller keeps them within the row.
 */
#include "ColorConversion.h"

#include <cstring>

namespace {

// Repeats the top bits in the low ones so that the full range is reached: 31 becomes 248 | 7 =
// 255, and 16 becomes 132.
inline uint8 expand5(uint32 v)
{
	return static_cast<uint8>((v << 3) | (v >> 2));
}

inline uint8 expand6(uint32 v)
{
	return static_cast<uint8>((v << 2) | (v >> 4));
}

// The weights add up to 256, so white stays 255, and 128 rounds the shift to nearest. Pure red
// gives 77.
inline uint8 luma(const uint8* bgra)
{
	return static_cast<uint8>((bgra[2] * 77 + bgra[1] * 150 + bgra[0] * 29 + 128) >> 8);
}

} // namespace

// This list has to match the cases of both row converters below.
bool can_convert_color_space(color_space space)
{
	switch (space) {
		case B_RGB32:
		case B_RGBA32:
		case B_RGB32_BIG:
		case B_RGBA32_BIG:
		case B_RGB24:
		case B_RGB24_BIG:
		case B_RGB16:
		case B_RGB15:
		case B_RGBA15:
		case B_GRAY8:
		case B_GRAY1:
		case B_CMAP8:
			return true;
		default:
			return false;
	}
}

void convert_row_to_bgra(const uint8* src, color_space space, int32 x, int32 count, uint8* out)
{
	switch (space) {
		case B_RGB32:
			src += x * 4;
			for (int32 i = 0; i < count; i++, src += 4, out += 4) {
				out[0] = src[0];
				out[1] = src[1];
				out[2] = src[2];
				// The fourth byte carries no alpha in this space, so the pixel is made opaque.
				out[3] = 255;
			}
			break;
		case B_RGBA32:
			memcpy(out, src + x * 4, count * 4);
			break;
		case B_RGB32_BIG:
		case B_RGBA32_BIG:
			src += x * 4;
			for (int32 i = 0; i < count; i++, src += 4, out += 4) {
				out[0] = src[3];
				out[1] = src[2];
				out[2] = src[1];
				out[3] = space == B_RGBA32_BIG ? src[0] : 255;
			}
			break;
		case B_RGB24:
			src += x * 3;
			for (int32 i = 0; i < count; i++, src += 3, out += 4) {
				out[0] = src[0];
				out[1] = src[1];
				out[2] = src[2];
				out[3] = 255;
			}
			break;
		case B_RGB24_BIG:
			src += x * 3;
			for (int32 i = 0; i < count; i++, src += 3, out += 4) {
				out[0] = src[2];
				out[1] = src[1];
				out[2] = src[0];
				out[3] = 255;
			}
			break;
		case B_RGB16:
			src += x * 2;
			for (int32 i = 0; i < count; i++, src += 2, out += 4) {
				// Built byte by byte, low byte first, so the result doesn't depend on the
				// processor's byte order.
				uint32 v = src[0] | (src[1] << 8);
				out[0] = expand5(v & 31);
				out[1] = expand6((v >> 5) & 63);
				out[2] = expand5(v >> 11);
				out[3] = 255;
			}
			break;
		case B_RGB15:
		case B_RGBA15:
			src += x * 2;
			for (int32 i = 0; i < count; i++, src += 2, out += 4) {
				uint32 v = src[0] | (src[1] << 8);
				out[0] = expand5(v & 31);
				out[1] = expand5((v >> 5) & 31);
				out[2] = expand5((v >> 10) & 31);
				out[3] = space == B_RGBA15 ? ((v & 0x8000) ? 255 : 0) : 255;
			}
			break;
		case B_GRAY8:
			src += x;
			for (int32 i = 0; i < count; i++, out += 4) {
				out[0] = out[1] = out[2] = src[i];
				out[3] = 255;
			}
			break;
		case B_GRAY1:
			for (int32 i = 0; i < count; i++, out += 4) {
				int32 bit = x + i;
				// The leftmost pixel is the highest bit, and a set bit is black. Pixel 10 is in
				// byte 1, shifted down by 5.
				bool set = (src[bit >> 3] >> (7 - (bit & 7))) & 1;
				out[0] = out[1] = out[2] = set ? 0 : 255;
				out[3] = 255;
			}
			break;
		case B_CMAP8: {
			const rgb_color* palette = system_palette();
			src += x;
			for (int32 i = 0; i < count; i++, out += 4) {
				const rgb_color& c = palette[src[i]];
				out[0] = c.blue;
				out[1] = c.green;
				out[2] = c.red;
				out[3] = c.alpha;
			}
			break;
		}
		default:
			// An unsupported space reads as transparent black, so out is never left unset.
			memset(out, 0, count * 4);
			break;
	}
}

void convert_row_from_bgra(const uint8* bgra, color_space space, int32 x, int32 count, uint8* dst)
{
	switch (space) {
		case B_RGB32:
		case B_RGBA32:
			memcpy(dst + x * 4, bgra, count * 4);
			break;
		case B_RGB32_BIG:
		case B_RGBA32_BIG:
			dst += x * 4;
			for (int32 i = 0; i < count; i++, dst += 4, bgra += 4) {
				dst[0] = bgra[3];
				dst[1] = bgra[2];
				dst[2] = bgra[1];
				dst[3] = bgra[0];
			}
			break;
		case B_RGB24:
			dst += x * 3;
			for (int32 i = 0; i < count; i++, dst += 3, bgra += 4) {
				dst[0] = bgra[0];
				dst[1] = bgra[1];
				dst[2] = bgra[2];
			}
			break;
		case B_RGB24_BIG:
			dst += x * 3;
			for (int32 i = 0; i < count; i++, dst += 3, bgra += 4) {
				dst[0] = bgra[2];
				dst[1] = bgra[1];
				dst[2] = bgra[0];
			}
			break;
		case B_RGB16:
			dst += x * 2;
			for (int32 i = 0; i < count; i++, dst += 2, bgra += 4) {
				// Drops the low bits of each channel: blue 0, green 128, red 255 gives 0xfc00,
				// stored as 0x00, 0xfc.
				uint32 v = (bgra[0] >> 3) | ((bgra[1] >> 2) << 5) | ((bgra[2] >> 3) << 11);
				dst[0] = v & 0xff;
				dst[1] = v >> 8;
			}
			break;
		case B_RGB15:
		case B_RGBA15:
			dst += x * 2;
			for (int32 i = 0; i < count; i++, dst += 2, bgra += 4) {
				uint32 v = (bgra[0] >> 3) | ((bgra[1] >> 3) << 5) | ((bgra[2] >> 3) << 10);
				// One bit of alpha survives: 128 and above reads back as 255, anything less as 0.
				if (space == B_RGB15 || bgra[3] >= 128)
					v |= 0x8000;
				dst[0] = v & 0xff;
				dst[1] = v >> 8;
			}
			break;
		case B_GRAY8:
			dst += x;
			for (int32 i = 0; i < count; i++, bgra += 4)
				dst[i] = luma(bgra);
			break;
		case B_GRAY1:
			for (int32 i = 0; i < count; i++, bgra += 4) {
				int32 bit = x + i;
				// Only this pixel's bit changes, so neighbours outside the run keep theirs. Pixel
				// 10 uses mask 0x20.
				uint8 mask = static_cast<uint8>(0x80 >> (bit & 7));
				if (luma(bgra) < 128)
					dst[bit >> 3] |= mask;
				else
					dst[bit >> 3] &= ~mask;
			}
			break;
		case B_CMAP8:
			dst += x;
			for (int32 i = 0; i < count; i++, bgra += 4) {
				// The palette index has no room for alpha, so pixels less than half opaque become
				// the transparent index.
				dst[i] = bgra[3] < 128 ? B_TRANSPARENT_MAGIC_CMAP8
				                       : system_palette_index(bgra[2], bgra[1], bgra[0]);
			}
			break;
		default:
			break;
	}
}
