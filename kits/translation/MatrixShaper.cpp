/*
 * Converts rows of 32-bit pixels from an RGB profile made of curves and a matrix to sRGB, using
 * integer tables instead of floating point for each pixel. For refuses profiles of other kinds and
 * builds the tables: what each byte value of a source channel adds to the three linear target
 * channels, and the sRGB curve that turns a linear sum into a byte. Convert then adds three
 * entries per pixel, shifts, clamps and looks up the result, while the fourth byte passes through
 * unchanged.
 */
#include "MatrixShaper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <lcms2.h>

#include "PrimariesToSRGB.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::unique_ptr<MatrixShaper> MatrixShaper::For(void* profile)
{
	if (cmsGetColorSpace(profile) != cmsSigRgbData || !cmsIsMatrixShaper(profile) ||
	    cmsGetPCS(profile) != cmsSigXYZData)
		return nullptr;
	const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
	double matrix[3][3];
	if (!primaries_to_srgb(profile, matrix))
		return nullptr;
	for (int row = 0; row < 3; row++) {
		for (int column = 0; column < 3; column++) {
			// Written as a negated "less than" so that NaN is refused too. As `linear` is at most
			// 1, this limit also bounds the table entries and their sums.
			if (!(std::fabs(matrix[row][column]) < kMaxCoefficient))
				return nullptr;
		}
	}
	std::unique_ptr<MatrixShaper> shaper(new (std::nothrow) MatrixShaper);
	if (shaper == nullptr)
		return nullptr;
	// Linear values are fixed point with kLinearBits, plus kSumBits of extra precision that the
	// shift after the sum removes.
	const double scale = double(1 << (kLinearBits + kSumBits));
	for (int c = 0; c < 3; c++) {
		auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curves[c]));
		if (curve == nullptr)
			return nullptr;
		// In memory a pixel is B, G, R: source channel c (red first) is
		// entry 2 - c, and so is target channel row.
		int32(*table)[4] = shaper->fContribution[2 - c];
		for (int i = 0; i < 256; i++) {
			double linear =
			    std::clamp(double(cmsEvalToneCurveFloat(curve, float(i) / 255)), 0.0, 1.0);
			for (int row = 0; row < 3; row++) {
				double value = matrix[row][c] * linear * scale;
				// Red's entries carry the half that rounds the sum.
				if (c == 0)
					value += double(1 << (kSumBits - 1));
				table[i][2 - row] = int32(std::floor(value + 0.5));
			}
			// The unused fourth lane is loaded along with the others by the SSE2 code, so it needs
			// a defined value.
			table[i][3] = 0;
		}
	}
	for (int32 i = 0; i <= kOne; i++) {
		double value = double(i) / kOne;
		// The sRGB transfer curve: a linear 0.5 becomes about 0.735 and is stored as 188.
		value = value <= 0.0031308 ? 12.92 * value : 1.055 * std::pow(value, 1 / 2.4) - 0.055;
		shaper->fEncode[i] = uint8(std::lround(std::clamp(value, 0.0, 1.0) * 255));
	}
	return shaper;
}

void MatrixShaper::Convert(const uint8* source, uint8* target, int32 width) const
{
#if defined(__SSE2__)
	_ConvertSSE2(source, target, width);
#else
	_ConvertPortable(source, target, width);
#endif
}

void MatrixShaper::_ConvertPortable(const uint8* source, uint8* target, int32 width) const
{
	for (int32 x = 0; x < width; x++, source += 4, target += 4) {
		const int32* blue = fContribution[0][source[0]];
		const int32* green = fContribution[1][source[1]];
		const int32* red = fContribution[2][source[2]];
		// Read before anything is written, so source and target may be the same row.
		uint8 fourth = source[3];
		for (int c = 0; c < 3; c++)
			target[c] = fEncode[std::clamp((blue[c] + green[c] + red[c]) >> kSumBits, 0, kOne)];
		target[3] = fourth;
	}
}

#if defined(__SSE2__)

// Two pixels a step: their sums packed into one register of 16-bit lanes,
// which also clamps them. AVX2 (two pixels a register, or gathers for the
// curve) measured slower: the table reads, not the arithmetic, bound it.
void MatrixShaper::_ConvertSSE2(const uint8* source, uint8* target, int32 width) const
{
	const __m128i one = _mm_set1_epi16(kOne);
	const __m128i zero = _mm_setzero_si128();
	auto sum = [this](uint32 pixel) {
		// These loads need each four-integer entry to start on a 16-byte boundary, so
		// fContribution must keep that alignment.
		__m128i blue =
		    _mm_load_si128(reinterpret_cast<const __m128i*>(fContribution[0][pixel & 0xFF]));
		__m128i green =
		    _mm_load_si128(reinterpret_cast<const __m128i*>(fContribution[1][(pixel >> 8) & 0xFF]));
		__m128i red = _mm_load_si128(
		    reinterpret_cast<const __m128i*>(fContribution[2][(pixel >> 16) & 0xFF]));
		return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(blue, green), red), kSumBits);
	};
	int32 x = 0;
	for (; x + 2 <= width; x += 2, source += 8, target += 8) {
		uint32 pixels[2];
		memcpy(pixels, source, sizeof(pixels));
		// Lanes 0 to 2 hold the first pixel's blue, green and red, and lanes 4 to 6 the second's.
		// Packing saturates to signed 16 bits, so kOne has to fit in that range.
		__m128i linear = _mm_packs_epi32(sum(pixels[0]), sum(pixels[1]));
		linear = _mm_max_epi16(_mm_min_epi16(linear, one), zero);
		uint32 out[2];
		out[0] = uint32(fEncode[_mm_extract_epi16(linear, 0)]) |
		         uint32(fEncode[_mm_extract_epi16(linear, 1)]) << 8 |
		         uint32(fEncode[_mm_extract_epi16(linear, 2)]) << 16 | (pixels[0] & 0xFF000000u);
		out[1] = uint32(fEncode[_mm_extract_epi16(linear, 4)]) |
		         uint32(fEncode[_mm_extract_epi16(linear, 5)]) << 8 |
		         uint32(fEncode[_mm_extract_epi16(linear, 6)]) << 16 | (pixels[1] & 0xFF000000u);
		memcpy(target, out, sizeof(out));
	}
	// One pixel is left when the width is odd; the pointers already stand on it.
	if (x < width)
		_ConvertPortable(source, target, width - x);
}

#endif
