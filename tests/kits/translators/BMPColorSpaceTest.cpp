// What the BMP translator makes of the colour space of a version 4 or 5
// header: the numbers of calibrated RGB become a profile, an embedded
// profile is read where the header says, and what cannot be used leaves
// the pixels as they are.

#include "TranslatorTestImage.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <Translator.h>
#include <TranslatorRoster.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

BTranslator& bmp()
{
	return *BTranslatorRoster::Default()->TranslatorFor(4);
}

std::string le16(uint32 v)
{
	return {char(v), char(v >> 8)};
}

std::string le32(uint32 v)
{
	return le16(v) + le16(v >> 16);
}

struct Calibration {
	double primaries[3][2]; // x, y of red, green and blue
	double gammas[3];
};

const Calibration kSRGBLike = {{{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}, {2.2, 2.2, 2.2}};
// Adobe RGB's primaries, with a curve of its own for each channel.
const Calibration kUneven = {{{0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}}, {1.8, 2.2, 2.6}};

// A 24-bit bitmap of picture with a version 5 header: colour space type
// csType, the calibration's numbers, and profile placed at profileOffset
// (from the header; 0: after the pixels) or only claimed there.
std::string bitmapV5(const TranslatorTestImage& picture, const char* csType,
                     const Calibration& calibration, const std::vector<uint8>& profile = {},
                     uint32 profileOffset = 0, uint32 claimedSize = 0)
{
	const uint32 stride = (uint32(picture.width) * 3 + 3) / 4 * 4;
	const uint32 pixelBytes = stride * uint32(picture.height);
	const uint32 dataOffset = 14 + 124;
	std::string info = le32(124) + le32(uint32(picture.width)) + le32(uint32(picture.height)) +
	                   le16(1) + le16(24) + le32(0) + le32(pixelBytes) + le32(2835) + le32(2835) +
	                   le32(0) + le32(0) + std::string(16, '\0') + std::string(csType, 4);
	for (const auto& primary : calibration.primaries) {
		const double xyz[3] = {primary[0], primary[1], 1 - primary[0] - primary[1]};
		for (double v : xyz)
			info += le32(uint32(std::lround(v * (1 << 30))));
	}
	for (double gamma : calibration.gammas)
		info += le32(uint32(std::lround(gamma * 65536)));
	const uint32 offset = profileOffset != 0 ? profileOffset : 124 + pixelBytes;
	info += le32(4) + le32(profile.empty() && claimedSize == 0 ? 0 : offset) +
	        le32(claimedSize != 0 ? claimedSize : uint32(profile.size())) + le32(0);

	std::string pixels;
	for (int32 y = picture.height - 1; y >= 0; y--) {
		std::string row;
		for (int32 x = 0; x < picture.width; x++)
			row.append(reinterpret_cast<const char*>(picture.At(x, y)), 3);
		row.resize(stride, '\0');
		pixels += row;
	}
	std::string file = "BM" + le32(0) + le32(0) + le32(dataOffset) + info + pixels;
	file.append(profile.begin(), profile.end());
	file.replace(2, 4, le32(uint32(file.size())));
	return file;
}

cmsHPROFILE calibratedProfile(const Calibration& c)
{
	const cmsCIExyY white = {0.3127, 0.3290, 1};
	const cmsCIExyYTRIPLE primaries = {{c.primaries[0][0], c.primaries[0][1], 1},
	                                   {c.primaries[1][0], c.primaries[1][1], 1},
	                                   {c.primaries[2][0], c.primaries[2][1], 1}};
	cmsToneCurve* curves[3];
	for (int i = 0; i < 3; i++)
		curves[i] = cmsBuildGamma(nullptr, c.gammas[i]);
	cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
	for (cmsToneCurve* curve : curves)
		cmsFreeToneCurve(curve);
	return profile;
}

// The picture as little-cms turns it from profile into sRGB.
TranslatorTestImage throughProfile(const TranslatorTestImage& picture, cmsHPROFILE profile)
{
	cmsHPROFILE srgb = cmsCreate_sRGBProfile();
	cmsHTRANSFORM transform =
	    cmsCreateTransform(profile, TYPE_BGRA_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
	TranslatorTestImage converted = picture;
	cmsDoTransform(transform, picture.pixels.data(), converted.pixels.data(),
	               cmsUInt32Number(picture.width * picture.height));
	cmsDeleteTransform(transform);
	cmsCloseProfile(srgb);
	return converted;
}

std::vector<uint8> bytesOf(cmsHPROFILE profile)
{
	cmsUInt32Number size = 0;
	cmsSaveProfileToMem(profile, nullptr, &size);
	std::vector<uint8> bytes(size);
	cmsSaveProfileToMem(profile, bytes.data(), &size);
	return bytes;
}

} // namespace

TEST(BMPColorSpace, HeadersColourSpaceDecidesThePixels)
{
	const TranslatorTestImage picture = TranslatorTestImage::Noise(19, 7, B_RGB32, 3);
	cmsHPROFILE uneven = calibratedProfile(kUneven);
	const TranslatorTestImage converted = throughProfile(picture, uneven);
	const std::vector<uint8> profile = bytesOf(uneven);
	cmsCloseProfile(uneven);
	const Calibration zeros = {};

	const struct {
		const char* what;
		std::string file;
		const TranslatorTestImage* expected;
		int tolerance;
	} cases[] = {
	    {"calibrated, a curve for each channel", bitmapV5(picture, "\0\0\0\0", kUneven),
	     &converted, 1},
	    {"calibrated, sRGB's primaries and 2.2: sRGB as written", bitmapV5(picture, "\0\0\0\0", kSRGBLike),
	     &picture, 0},
	    {"calibrated with nothing filled in", bitmapV5(picture, "\0\0\0\0", zeros), &picture, 0},
	    {"LCS_sRGB", bitmapV5(picture, "BGRs", kUneven), &picture, 0},
	    {"embedded profile", bitmapV5(picture, "DEBM", zeros, profile), &converted, 1},
	    {"embedded profile claimed past the end of the file",
	     bitmapV5(picture, "DEBM", zeros, {}, 124, 100000), &picture, 0},
	    {"embedded profile at an offset that wraps 32 bits",
	     bitmapV5(picture, "DEBM", zeros, profile, 0xFFFFFFF0u), &picture, 0},
	    // A path on the machine that wrote it: never opened.
	    {"linked profile", bitmapV5(picture, "KNIL", zeros, {'/', 'e', 't', 'c', '/', 'x', 0}),
	     &picture, 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		TranslatorTestImage decoded;
		ASSERT_EQ(TranslatorRun::Decode(bmp(), c.file, &decoded), B_OK);
		EXPECT_LE(TranslatorTestImage::MaxDifference(decoded, *c.expected), c.tolerance);
	}
}
