#ifndef LUMO_WIDE_MATRIX_SHAPER_H
#define LUMO_WIDE_MATRIX_SHAPER_H

// 16-bit RGB or grey from a matrix-shaper profile into 8-bit sRGB, through
// tables of our own (kit-internal, behind ColorTransform). little-cms's
// optimized 16-bit transforms interpolate a grid that is levels off near
// the edge of sRGB's gamut, and its exact path costs over 100 ns a pixel;
// this agrees with the exact path to a level at a few nanoseconds.
//
// Each channel's curve is a table of all 65536 values into linear light
// in 16 bits (channels with the same curve share one), the matrix is
// applied in floating point, and sRGB's curve is a table of linear light
// in 16 bits, where a level of sRGB's darkest is 10 steps. Grey needs no
// matrix: its curve and sRGB's are one table. Immutable once built; safe
// to use from several threads at once.

#include <memory>

#include <SupportDefs.h>

class WideMatrixShaper {
public:
	// profile is a cmsHPROFILE; colours 1 (grey) or 3 (RGB), each sample
	// 16 bits in the machine's order or big-endian, an alpha sample after
	// them when alpha. Null for a profile this cannot convert exactly: not
	// a matrix shaper of that colour space, or one with a lookup table
	// that little-cms would use in its place.
	static std::unique_ptr<WideMatrixShaper> For(void* profile, int32 colours, bool alpha,
	                                             bool bigEndian);
	~WideMatrixShaper();

	// width pixels into 8-bit grey (grey without alpha) or B, G, R, A
	// (alpha 255 when the source has none).
	void Convert(const uint8* source, uint8* target, int32 width) const;

private:
	WideMatrixShaper() = default;
	void _ConvertGray(const uint8* source, uint8* target, int32 width) const;
	void _ConvertRGB(const uint8* source, uint8* target, int32 width) const;

	int32 fColours = 3;
	bool fAlpha = false;
	bool fBigEndian = false;
	// RGB: each channel's value to linear light in 16 bits (shared between
	// channels of one curve). Grey: grey's value straight to sRGB's 8 bits.
	std::shared_ptr<const uint16[]> fLinear[3];
	std::unique_ptr<uint8[]> fGray;
	float fMatrix[3][3] = {}; // the source's linear R, G, B to sRGB's
};

#endif
