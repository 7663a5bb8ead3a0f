#ifndef LUMO_MATRIX_SHAPER_H
#define LUMO_MATRIX_SHAPER_H

// 8-bit RGB from a matrix-shaper profile (nearly every camera's and
// editor's) into sRGB, through tables of our own (kit-internal, behind
// ColorTransform): several times faster than little-cms's own 8-bit path,
// as a 24-megapixel photograph needs, and closer to its full-precision
// result.
//
// Each source channel's value looks up what it adds to each of sRGB's
// three channels in linear light (its curve and its column of the matrix
// in one table), so a pixel is three table reads and one vector add, then
// sRGB's curve from a table of linear light in 14 bits: sRGB's first level
// above black is five steps of it, so the result rounds as little-cms's
// does. Immutable once built; safe to use from several threads at once.

#include <memory>

#include <SupportDefs.h>

class MatrixShaper {
public:
	// profile is a cmsHPROFILE. Null for one this cannot convert: not RGB,
	// not a matrix shaper, or a matrix whose coefficients reach
	// kMaxCoefficient (no real profile's come near; the sums must stay
	// inside 32 bits). Little-cms converts those.
	static std::unique_ptr<MatrixShaper> For(void* profile);

	// width pixels of B, G, R and a fourth byte, which is kept; source may
	// be target.
	void Convert(const uint8* source, uint8* target, int32 width) const;

private:
	static constexpr int32 kLinearBits = 14;
	static constexpr int32 kOne = 1 << kLinearBits;
	// The tables carry this many bits more, rounded off once per sum.
	static constexpr int32 kSumBits = 4;
	static constexpr double kMaxCoefficient = 10;

	MatrixShaper() = default;
	void _ConvertPortable(const uint8* source, uint8* target, int32 width) const;
#if defined(__SSE2__)
	void _ConvertSSE2(const uint8* source, uint8* target, int32 width) const;
#endif

	// [source channel B, G, R][its value]: what it adds to the target's
	// B, G, R; the fourth lane stays zero, so a pixel is one 128-bit sum.
	alignas(16) int32 fContribution[3][256][4];
	uint8 fEncode[kOne + 1]; // linear light to sRGB's 8 bits
};

#endif
