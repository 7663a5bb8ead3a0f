/*
 * Turns rows of 16-bit gray or RGB samples into 8-bit sRGB through tables made once from a
 * matrix-and-curves ICC profile. For builds either one gray table or three linearising tables with
 * a matrix, and gives null for a profile it does not take. Convert then only reads that state: a
 * gray sample needs one lookup, while RGB goes through the curves, the matrix and the shared sRGB
 * table.
 */
#include "WideMatrixShaper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <lcms2.h>

#include "PrimariesToSRGB.h"

namespace {

constexpr int32 kValues = 65536;

// Linear light in 16 bits to sRGB's 8, the same for every transform.
const uint8* srgbEncode()
{
	// Initialising a local static is thread-safe, so concurrent first callers share one table; it
	// is never freed.
	static const uint8* table = [] {
		auto* made = new uint8[kValues];
		for (int32 i = 0; i < kValues; i++) {
			double value = double(i) / (kValues - 1);
			// The sRGB curve is linear near black and a power above: index 32768 is about 0.5,
			// becomes about 0.7354 and is stored as 188.
			value = value <= 0.0031308 ? 12.92 * value : 1.055 * std::pow(value, 1 / 2.4) - 0.055;
			made[i] = uint8(std::lround(std::clamp(value, 0.0, 1.0) * 255));
		}
		return made;
	}();
	return table;
}

// As little-cms rounds 16 bits to 8 when it copies alpha.
inline uint8 alphaByte(uint32 value)
{
	// The largest sample, 65535, makes the sum 4286578943, which still fits in 32 bits and shifts
	// down to 255.
	return uint8(((value * 65281u + 8388608u) >> 24) & 0xFF);
}

inline uint32 sampleAt(const uint8* p, bool bigEndian)
{
	if (bigEndian)
		return uint32(p[0]) << 8 | p[1];
	// Copied bytewise because a row pointer need not be aligned for uint16; the result is in the
	// machine's own order.
	uint16 value;
	memcpy(&value, p, 2);
	return value;
}

// A lookup table anywhere in the profile takes precedence over the matrix
// and curves in little-cms for some intent; those are left to it.
bool hasLookupTables(cmsHPROFILE profile)
{
	const cmsTagSignature tables[] = {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag,
	                                  cmsSigDToB0Tag, cmsSigDToB1Tag, cmsSigDToB2Tag};
	for (cmsTagSignature tag : tables) {
		if (cmsIsTag(profile, tag))
			return true;
	}
	return false;
}

} // namespace

WideMatrixShaper::~WideMatrixShaper() = default;

std::unique_ptr<WideMatrixShaper> WideMatrixShaper::For(void* profile, int32 colours, bool alpha,
                                                        bool bigEndian)
{
	const cmsColorSpaceSignature space = colours == 1 ? cmsSigGrayData : cmsSigRgbData;
	// The count is checked as well as the space, since every count but 1 was mapped to RGB above.
	if ((colours != 1 && colours != 3) || cmsGetColorSpace(profile) != space ||
	    !cmsIsMatrixShaper(profile) || cmsGetPCS(profile) != cmsSigXYZData ||
	    hasLookupTables(profile))
		return nullptr;
	std::unique_ptr<WideMatrixShaper> shaper(new (std::nothrow) WideMatrixShaper);
	if (shaper == nullptr)
		return nullptr;
	shaper->fColours = colours;
	shaper->fAlpha = alpha;
	shaper->fBigEndian = bigEndian;
	const uint8* encode = srgbEncode();

	if (colours == 1) {
		// The curve belongs to the profile, so it is used only while the table is built and no
		// pointer to it is kept.
		auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, cmsSigGrayTRCTag));
		if (curve == nullptr)
			return nullptr;
		shaper->fGray.reset(new (std::nothrow) uint8[kValues]);
		if (shaper->fGray == nullptr)
			return nullptr;
		for (int32 i = 0; i < kValues; i++) {
			float linear = cmsEvalToneCurveFloat(curve, float(i) / (kValues - 1));
			// Curve and sRGB encoding are folded into one table; the clamp keeps a curve that
			// overshoots from indexing outside encode.
			shaper->fGray[i] =
			    encode[std::lround(std::clamp(double(linear), 0.0, 1.0) * (kValues - 1))];
		}
		return shaper;
	}

	const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
	double matrix[3][3];
	if (!primaries_to_srgb(profile, matrix))
		return nullptr;
	for (int row = 0; row < 3; row++) {
		for (int column = 0; column < 3; column++) {
			// The negated comparison below also turns away NaN, which a plain test for 100 or more
			// would let through.
			double value = matrix[row][column];
			// A matrix that far from any real profile's is little-cms's.
			if (!(std::fabs(value) < 100))
				return nullptr;
			shaper->fMatrix[row][column] = float(value);
		}
	}
	const cmsToneCurve* seen[3] = {};
	for (int c = 0; c < 3; c++) {
		auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curves[c]));
		if (curve == nullptr)
			return nullptr;
		seen[c] = curve;
		// Profiles commonly link one curve to all three tags.
		for (int earlier = 0; earlier < c; earlier++) {
			// The same curve pointer means the same table, so it is shared rather than evaluated
			// another 65536 times.
			if (seen[earlier] == curve)
				shaper->fLinear[c] = shaper->fLinear[earlier];
		}
		if (shaper->fLinear[c] != nullptr)
			continue;
		std::shared_ptr<uint16[]> table(new (std::nothrow) uint16[kValues]);
		if (table == nullptr)
			return nullptr;
		for (int32 i = 0; i < kValues; i++) {
			float linear = cmsEvalToneCurveFloat(curve, float(i) / (kValues - 1));
			table[i] = uint16(std::lround(std::clamp(double(linear), 0.0, 1.0) * (kValues - 1)));
		}
		shaper->fLinear[c] = std::move(table);
	}
	return shaper;
}

void WideMatrixShaper::Convert(const uint8* source, uint8* target, int32 width) const
{
	if (fColours == 1)
		_ConvertGray(source, target, width);
	else
		_ConvertRGB(source, target, width);
}

void WideMatrixShaper::_ConvertGray(const uint8* source, uint8* target, int32 width) const
{
	// Bytes per source pixel: two for each 16-bit sample.
	const int32 step = fAlpha ? 4 : 2;
	for (int32 x = 0; x < width; x++, source += step) {
		uint8 gray = fGray[sampleAt(source, fBigEndian)];
		// Without alpha the target has one byte per pixel, with alpha four.
		if (!fAlpha) {
			*target++ = gray;
			continue;
		}
		target[0] = target[1] = target[2] = gray;
		target[3] = alphaByte(sampleAt(source + 2, fBigEndian));
		target += 4;
	}
}

void WideMatrixShaper::_ConvertRGB(const uint8* source, uint8* target, int32 width) const
{
	const uint8* encode = srgbEncode();
	const int32 step = fAlpha ? 8 : 6;
	const uint16* linearRed = fLinear[0].get();
	const uint16* linearGreen = fLinear[1].get();
	const uint16* linearBlue = fLinear[2].get();
	const float limit = float(kValues - 1);
	for (int32 x = 0; x < width; x++, source += step, target += 4) {
		float r = linearRed[sampleAt(source, fBigEndian)];
		float g = linearGreen[sampleAt(source + 2, fBigEndian)];
		float b = linearBlue[sampleAt(source + 4, fBigEndian)];
		uint8 out[3];
		for (int c = 0; c < 3; c++) {
			float value = fMatrix[c][0] * r + fMatrix[c][1] * g + fMatrix[c][2] * b;
			// Colours outside sRGB give values below 0 or above 65535, so the clamp comes before
			// the index is made. Adding 0.5 rounds to nearest: 65535.5 truncates to 65535, the
			// last entry.
			out[c] = encode[int32(std::clamp(value, 0.0f, limit) + 0.5f)];
		}
		// The matrix rows yield red, green, blue, but the target stores blue first.
		target[0] = out[2];
		target[1] = out[1];
		target[2] = out[0];
		target[3] = fAlpha ? alphaByte(sampleAt(source + 6, fBigEndian)) : 255;
	}
}
