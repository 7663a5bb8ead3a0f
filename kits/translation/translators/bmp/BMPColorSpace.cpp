#include "BMPColorSpace.h"

#include <cmath>
#include <vector>

#include <lcms2.h>

#include <DataIO.h>
#include <ImageTranslator.h>

namespace {

const uint32 kCalibratedRGB = 0;
const uint32 kSRGB = 'sRGB';
const uint32 kWindowsColorSpace = 'Win ';
const uint32 kEmbedded = 'MBED';

// Beyond what any editor embeds; a larger size is a broken header.
const uint32 kMaxProfileSize = 16 * 1024 * 1024;

uint32 le32(const uint8* p)
{
	return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

std::shared_ptr<const ColorTransform> embedded(const uint8* info, uint32 infoSize,
                                               BPositionIO* source, off_t infoStart, off_t end,
                                               ColorTransform::Layout layout)
{
	if (infoSize < 124)
		return nullptr;
	// The profile's place is counted from the start of the header.
	const uint64 offset = le32(info + 112);
	const uint64 size = le32(info + 116);
	if (size == 0 || size > kMaxProfileSize || end < infoStart ||
	    offset + size > uint64(end - infoStart))
		return nullptr;
	std::vector<uint8> profile(size);
	if (read_exactly_at(source, infoStart + off_t(offset), profile.data(), profile.size()) != B_OK)
		return nullptr;
	return ColorTransform::ForProfile(profile.data(), profile.size(), layout);
}

// The primaries as the header's endpoints give them (CIE XYZ in 2.30 fixed
// point; only their chromaticities count: writers give them as x, y and
// 1 - x - y) under D65, the white of the format's own sRGB, and a gamma
// for each channel (16.16 fixed point, the exponent that turns the stored
// values into light).
std::shared_ptr<const ColorTransform> calibrated(const uint8* info, ColorTransform::Layout layout)
{
	cmsCIExyY xy[3];
	for (int i = 0; i < 3; i++) {
		double xyz[3];
		for (int j = 0; j < 3; j++)
			xyz[j] = double(le32(info + 60 + (i * 3 + j) * 4)) / double(1 << 30);
		const double sum = xyz[0] + xyz[1] + xyz[2];
		if (!(sum > 0) || !(xyz[1] > 0))
			return nullptr;
		xy[i] = {xyz[0] / sum, xyz[1] / sum, 1.0};
	}
	double gammas[3];
	for (int i = 0; i < 3; i++) {
		gammas[i] = double(le32(info + 96 + i * 4)) / 65536.0;
		if (!(gammas[i] >= 0.1 && gammas[i] <= 10))
			return nullptr;
	}
	const cmsCIExyY white = {0.3127, 0.3290, 1.0};
	// One curve for all three, as nearly every writer has it: sRGB's
	// primaries with the 2.2 of sRGB screens then cost nothing, as in PNG.
	if (std::fabs(gammas[0] - gammas[1]) < 1e-4 && std::fabs(gammas[0] - gammas[2]) < 1e-4) {
		const ColorTransform::Chromaticities c = {white.x,  white.y,  xy[0].x, xy[0].y,
		                                          xy[1].x,  xy[1].y, xy[2].x, xy[2].y};
		return ColorTransform::ForPrimaries(&c, 1 / gammas[0], layout);
	}
	cmsToneCurve* curves[3] = {};
	bool usable = true;
	for (int i = 0; i < 3; i++) {
		curves[i] = cmsBuildGamma(nullptr, gammas[i]);
		usable = usable && curves[i] != nullptr;
	}
	cmsHPROFILE profile = nullptr;
	if (usable) {
		const cmsCIExyYTRIPLE primaries = {xy[0], xy[1], xy[2]};
		profile = cmsCreateRGBProfile(&white, &primaries, curves);
	}
	for (cmsToneCurve* curve : curves) {
		if (curve != nullptr)
			cmsFreeToneCurve(curve);
	}
	if (profile == nullptr)
		return nullptr;
	// As bytes, so that the transform is cached like any embedded profile's:
	// every bitmap from one program carries the same header.
	std::vector<uint8> bytes;
	cmsUInt32Number size = 0;
	if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
		bytes.resize(size);
		if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
			bytes.clear();
	}
	cmsCloseProfile(profile);
	if (bytes.empty())
		return nullptr;
	return ColorTransform::ForProfile(bytes.data(), bytes.size(), layout);
}

} // namespace

std::shared_ptr<const ColorTransform>
BMPColorSpace::TransformFor(const uint8* info, uint32 infoSize, BPositionIO* source,
                            off_t infoStart, off_t end, ColorTransform::Layout layout)
{
	if (infoSize < 108)
		return nullptr;
	switch (le32(info + 56)) {
		case kCalibratedRGB:
			return calibrated(info, layout);
		case kEmbedded:
			return embedded(info, infoSize, source, infoStart, end, layout);
		case kSRGB:
		case kWindowsColorSpace:
		default:
			return nullptr;
	}
}
