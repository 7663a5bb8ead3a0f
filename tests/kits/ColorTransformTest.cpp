// Pictures tagged with wide-gamut and press profiles decode back to the
// sRGB original they were made from; untagged pictures are not touched.
//
// The tagged files are made by ImageMagick (its own little-cms conversion
// and profile embedding), libjxl's cjxl and libheif's heif-enc from an sRGB
// original, with profiles little-cms builds here, so nothing in the chain
// is our own code but the decoders under test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <lcms2.h>
#include <libheif/heif.h>
#include <png.h>
#include <unistd.h>

#define TIFF_DISABLE_DEPRECATED
#include <tiffio.h>

#include <Bitmap.h>
#include <ColorTransform.h>
#include <Errors.h>
#include <TranslationUtils.h>

#include "TranslationTestImages.h"

namespace {

const char* const kConvert = "/usr/bin/convert";
const char* const kStandardCMYK = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

bool haveTool(const char* path)
{
	return access(path, X_OK) == 0;
}

bool run(const std::string& command)
{
	return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

cmsToneCurve* srgbCurve()
{
	const cmsFloat64Number parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
	return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

// The RGB spaces pictures come in, as their makers define them.
struct Space {
	const char* name;
	cmsCIExyY white;
	cmsCIExyYTRIPLE primaries;
	double gamma; // 0: sRGB's curve
};

const Space kSpaces[] = {
    {"Display P3",
     {0.3127, 0.3290, 1},
     {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}},
     0},
    {"Adobe RGB",
     {0.3127, 0.3290, 1},
     {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
     563.0 / 256},
    {"ProPhoto",
     {0.3457, 0.3585, 1},
     {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}},
     1.8},
};

std::vector<uint8> profileBytes(cmsHPROFILE profile)
{
	cmsUInt32Number size = 0;
	cmsSaveProfileToMem(profile, nullptr, &size);
	std::vector<uint8> bytes(size);
	cmsSaveProfileToMem(profile, bytes.data(), &size);
	cmsCloseProfile(profile);
	return bytes;
}

std::vector<uint8> makeProfile(const Space& space)
{
	cmsToneCurve* curve = space.gamma == 0 ? srgbCurve() : cmsBuildGamma(nullptr, space.gamma);
	cmsToneCurve* curves[3] = {curve, curve, curve};
	cmsHPROFILE profile = cmsCreateRGBProfile(&space.white, &space.primaries, curves);
	cmsFreeToneCurve(curve);
	return profileBytes(profile);
}

void writeFile(const std::string& path, const std::vector<uint8>& bytes)
{
	std::ofstream(path, std::ios::binary)
	    .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8> readFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::vector<uint8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool decodeFile(const std::string& path, TestImage* image)
{
	std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(path.c_str()));
	if (bitmap == nullptr)
		return false;
	*image = image_from_bitmap(bitmap.get());
	return true;
}

// A picture whose colours all lie inside sRGB, so that any wider space
// holds them, with saturated patches where a missed conversion shows most.
TestImage makeOriginal()
{
	TestImage image = make_test_picture(96, 64, 7, false);
	const uint8 patches[4][3] = {{30, 30, 220}, {40, 200, 40}, {220, 40, 40}, {20, 200, 230}};
	for (int p = 0; p < 4; p++) {
		for (int32 y = 0; y < 16; y++) {
			for (int32 x = p * 24; x < p * 24 + 24; x++) {
				uint8* pixel = image.bgra.data() + (size_t(y) * image.width + x) * 4;
				pixel[0] = patches[p][0];
				pixel[1] = patches[p][1];
				pixel[2] = patches[p][2];
			}
		}
	}
	return image;
}

std::string describe(const TestImage& actual, const TestImage& expected,
                     const ImageDifference& difference)
{
	const uint8* a = actual.Pixel(difference.firstX, difference.firstY);
	const uint8* e = expected.Pixel(difference.firstX, difference.firstY);
	char text[96];
	snprintf(text, sizeof(text), "R G B %d %d %d, expected %d %d %d", a[2], a[1], a[0], e[2], e[1],
	         e[0]);
	return text;
}

class ColorTransformTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		char pattern[] = "/tmp/lumo-colour-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fDir = pattern;
		fOriginal = makeOriginal();
		ASSERT_TRUE(write_reference_png(Path("original.png"), fOriginal));
		writeFile(Path("srgb.icc"), profileBytes(cmsCreate_sRGBProfile()));
	}

	void TearDown() override
	{
		if (!fDir.empty())
			if (getenv("KEEP") == nullptr)
				run("rm -rf '" + fDir + "'");
	}

	std::string Path(const std::string& name) const { return fDir + "/" + name; }

	std::string fDir;
	TestImage fOriginal;
};

// How each container is written, losslessly where it can be. The worst
// channel is allowed a few levels beyond the untagged twin: ImageMagick
// converts into the wide space through a 16-bit table, and 8 bits in a wide
// space are coarse in the darks, where sRGB's curve is steep (the largest
// differences are all below level 20); JPEG's noise is stretched there too.
// Nearly every pixel must be within a few levels all the same.
struct Container {
	const char* extension;
	const char* options; // ImageMagick's
	// Another encoder, given ImageMagick's PNG: {in} and {out} stand for
	// the paths.
	const char* encoder;
	int worst;
	int near; // for all but 2 % of the pixels
};

const Container kContainers[] = {
    {"jpg", "-quality 100 -sampling-factor 1x1", nullptr, 24, 8},
    {"png", "", nullptr, 8, 3}, // 16 bits a sample, as ImageMagick writes a converted picture
    {"tif", "-compress lzw", nullptr, 6, 3},
    {"webp", "-define webp:lossless=true", nullptr, 6, 3},
    // heif-enc's lossless AV1 still moves the untagged twin by a few levels
    // (5 here), which a wide space stretches in the darks.
    {"avif", "-depth 8 -define png:exclude-chunk=gAMA,cHRM,bKGD",
     "heif-enc -A -L -p chroma=444 --matrix_coefficients=0 -o '{out}' '{in}'", 20, 8},
    // Lossless JPEG XL keeps the profile; lossy turns the picture into
    // libjxl's XYB, which it hands back as sRGB itself.
    {"jxl", "-depth 8 -define png:exclude-chunk=gAMA,cHRM,bKGD", "cjxl '{in}' '{out}' -d 0", 8, 3},
    {"lossy.jxl", "-depth 8 -define png:exclude-chunk=gAMA,cHRM,bKGD", "cjxl '{in}' '{out}' -d 0.5",
     32, 16},
};

std::string replaced(std::string text, const std::string& what, const std::string& with)
{
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
		text.replace(at, what.size(), with);
		at += with.size();
	}
	return text;
}

bool haveEncoder(const Container& container)
{
	if (container.encoder == nullptr)
		return true;
	std::string command = container.encoder;
	return haveTool(("/usr/bin/" + command.substr(0, command.find(' '))).c_str());
}

// Writes original as path, with extra ImageMagick options before the
// container's.
bool encode(const Container& container, const std::string& original, const std::string& extra,
            const std::string& path)
{
	std::string written = container.encoder != nullptr ? path + ".png" : path;
	if (!run(std::string(kConvert) + " '" + original + "' " + extra + " " + container.options +
	         " '" + written + "'"))
		return false;
	if (container.encoder == nullptr)
		return true;
	return run(replaced(replaced(container.encoder, "{in}", written), "{out}", path));
}

} // namespace

// The table: every space in every container decodes to the original within
// a few levels, where showing the stored values would be far off.
TEST_F(ColorTransformTest, TaggedPicturesDecodeToTheirSRGBOriginal)
{
	if (!haveTool(kConvert))
		GTEST_SKIP() << "ImageMagick's convert is not installed";
	for (const Space& space : kSpaces) {
		std::string profile = Path(std::string(space.name) + ".icc");
		writeFile(profile, makeProfile(space));
		for (const Container& container : kContainers) {
			SCOPED_TRACE(std::string(space.name) + " in " + container.extension);
			// The untagged twin carries the container's own loss alone.
			std::string plain = Path(std::string("plain.") + container.extension);
			std::string tagged = Path(std::string("tagged.") + container.extension);
			if (!haveEncoder(container)) {
				printf("colour table: %s skipped, no encoder\n", container.extension);
				continue;
			}
			ASSERT_TRUE(encode(container, Path("original.png"), "", plain));
			ASSERT_TRUE(encode(container, Path("original.png"),
			                   "-profile '" + Path("srgb.icc") + "' -profile '" + profile + "'",
			                   tagged));
			TestImage expected, actual;
			ASSERT_TRUE(decodeFile(plain, &expected));
			ASSERT_TRUE(decodeFile(tagged, &actual));
			ImageDifference worst = compare_images(actual, expected, container.worst);
			EXPECT_EQ(worst.pixelsOff, 0)
			    << "worst channel " << worst.maxDifference << " at " << worst.firstX << ","
			    << worst.firstY << ": "
			    << (worst.firstX >= 0 ? describe(actual, expected, worst) : "");
			ImageDifference near = compare_images(actual, expected, container.near);
			EXPECT_LE(near.pixelsOff, int64(expected.width) * expected.height / 50)
			    << "first beyond " << container.near << " levels at " << near.firstX << ","
			    << near.firstY << ": "
			    << (near.firstX >= 0 ? describe(actual, expected, near) : "");
			printf("colour table: %-10s %-9s worst channel %d, %.1f %% beyond %d\n", space.name,
			       container.extension, worst.maxDifference,
			       100.0 * double(near.pixelsOff) / double(expected.width * expected.height),
			       container.near);
		}
	}
}

// Lossless containers without colour information come back bit for bit.
TEST_F(ColorTransformTest, UntaggedPicturesAreUnchanged)
{
	if (!haveTool(kConvert))
		GTEST_SKIP() << "ImageMagick's convert is not installed";
	for (const char* extension : {"png", "tif", "webp"}) {
		SCOPED_TRACE(extension);
		std::string path = Path(std::string("untagged.") + extension);
		ASSERT_TRUE(run(std::string(kConvert) + " '" + Path("original.png") + "' " +
		                (std::string(extension) == "webp" ? "-define webp:lossless=true " : "") +
		                "'" + path + "'"));
		TestImage decoded;
		ASSERT_TRUE(decodeFile(path, &decoded));
		EXPECT_EQ(compare_images(decoded, fOriginal, 0).pixelsOff, 0);
	}
}

// CMYK JPEG (Adobe's inverted form, as ImageMagick writes it) and CMYK
// TIFF, with the press profile embedded and without: both go through the
// profile, the second through the standard one, and show what little-cms
// makes of the same ink.
TEST_F(ColorTransformTest, CMYKGoesThroughItsProfileOrTheStandardOne)
{
	if (!haveTool(kConvert))
		GTEST_SKIP() << "ImageMagick's convert is not installed";
	if (access(kStandardCMYK, R_OK) != 0)
		GTEST_SKIP() << "Ghostscript's standard CMYK profile is not installed";
	std::vector<uint8> press = readFile(kStandardCMYK);
	cmsHPROFILE srgb = cmsCreate_sRGBProfile();
	cmsHPROFILE cmyk = cmsOpenProfileFromMem(press.data(), cmsUInt32Number(press.size()));
	ASSERT_NE(cmyk, nullptr);
	cmsHTRANSFORM toInk =
	    cmsCreateTransform(srgb, TYPE_BGRA_8, cmyk, TYPE_CMYK_8, INTENT_PERCEPTUAL, 0);
	cmsHTRANSFORM fromInk =
	    cmsCreateTransform(cmyk, TYPE_CMYK_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
	ASSERT_NE(toInk, nullptr);
	ASSERT_NE(fromInk, nullptr);
	size_t pixels = size_t(fOriginal.width) * fOriginal.height;
	std::vector<uint8> ink(pixels * 4);
	TestImage expected = fOriginal;
	cmsDoTransform(toInk, fOriginal.bgra.data(), ink.data(), cmsUInt32Number(pixels));
	cmsDoTransform(fromInk, ink.data(), expected.bgra.data(), cmsUInt32Number(pixels));
	cmsDeleteTransform(toInk);
	cmsDeleteTransform(fromInk);
	cmsCloseProfile(cmyk);
	cmsCloseProfile(srgb);

	struct Case {
		const char* name;
		const char* options;
		int tolerance;
	} cases[] = {
	    {"tagged.jpg", "-quality 100 -sampling-factor 1x1", 6},
	    {"untagged.jpg", "-quality 100 -sampling-factor 1x1 -strip", 6},
	    {"tagged.tif", "-alpha off -compress lzw", 3},
	    {"untagged.tif", "-alpha off -compress lzw -strip", 3},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(run(std::string(kConvert) + " '" + Path("original.png") + "' -profile '" +
		                Path("srgb.icc") + "' -profile '" + kStandardCMYK + "' " + c.options +
		                " '" + Path(c.name) + "'"));
		TestImage decoded;
		ASSERT_TRUE(decodeFile(Path(c.name), &decoded));
		ImageDifference difference = compare_images(decoded, expected, c.tolerance);
		EXPECT_EQ(difference.pixelsOff, 0)
		    << "worst channel " << difference.maxDifference << " at " << difference.firstX << ","
		    << difference.firstY << ": "
		    << (difference.firstX >= 0 ? describe(decoded, expected, difference) : "");
		printf("colour table: press CMYK %-12s worst channel %d\n", c.name,
		       difference.maxDifference);
	}
}

namespace {

// A CMYK TIFF with an alpha sample, written by libtiff: ink as 8-bit
// C, M, Y, K (stretched to 16 bits when asked), alpha beside it.
struct InkCase {
	const char* name;
	int bits;
	bool planar;
	bool tiled;
	bool associated;
	bool embedded; // the press profile in the file, or nothing said
};

bool writeInkTiff(const std::string& path, const InkCase& c, int32 width, int32 height,
                  const std::vector<uint8>& ink, const std::vector<uint8>& alpha,
                  const std::vector<uint8>& profile)
{
	TIFF* tif = TIFFOpen(path.c_str(), "w");
	if (tif == nullptr)
		return false;
	TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32(width));
	TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32(height));
	TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16(c.bits));
	TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16(5));
	TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
	TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
	TIFFSetField(tif, TIFFTAG_PLANARCONFIG, c.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
	TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
	uint16 extra = c.associated ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
	TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
	if (c.embedded)
		TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32(profile.size()), profile.data());
	const int bytes = c.bits / 8;
	auto sample = [&](int32 x, int32 y, int s, uint8* out) {
		size_t i = size_t(y) * width + x;
		uint32 a = alpha[i];
		uint32 v = s == 4 ? a : ink[i * 4 + s];
		if (c.associated && s < 4)
			v = (v * a + 127) / 255;
		if (bytes == 2) {
			uint16 wide = uint16(v * 257);
			memcpy(out, &wide, 2);
		} else {
			*out = uint8(v);
		}
	};
	const int planes = c.planar ? 5 : 1;
	const int perPixel = c.planar ? 1 : 5;
	bool ok = true;
	const uint32 side = 16;
	if (c.tiled) {
		TIFFSetField(tif, TIFFTAG_TILEWIDTH, side);
		TIFFSetField(tif, TIFFTAG_TILELENGTH, side);
	} else {
		TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 7);
	}
	std::vector<uint8> piece(size_t(c.tiled ? side * side : width) * perPixel * bytes);
	for (int plane = 0; plane < planes; plane++) {
		if (c.tiled) {
			for (int32 ty = 0; ty < height; ty += side) {
				for (int32 tx = 0; tx < width; tx += side) {
					std::fill(piece.begin(), piece.end(), 0);
					for (int32 y = ty; y < std::min(ty + int32(side), height); y++)
						for (int32 x = tx; x < std::min(tx + int32(side), width); x++)
							for (int s = 0; s < perPixel; s++)
								sample(x, y, c.planar ? plane : s,
								       piece.data() +
								           ((size_t(y - ty) * side + (x - tx)) * perPixel + s) *
								               bytes);
					ok = ok && TIFFWriteTile(tif, piece.data(), tx, ty, 0, uint16(plane)) >= 0;
				}
			}
			continue;
		}
		for (int32 y = 0; y < height; y++) {
			for (int32 x = 0; x < width; x++)
				for (int s = 0; s < perPixel; s++)
					sample(x, y, c.planar ? plane : s,
					       piece.data() + (size_t(x) * perPixel + s) * bytes);
			ok = ok && TIFFWriteScanline(tif, piece.data(), uint32(y), uint16(plane)) >= 0;
		}
	}
	TIFFClose(tif);
	return ok;
}

} // namespace

// CMYK TIFF with an alpha sample, in each arrangement: the ink through its
// profile (or the standard one), the alpha kept as the file says it is.
TEST_F(ColorTransformTest, CMYKWithAlphaKeepsItsAlpha)
{
	if (access(kStandardCMYK, R_OK) != 0)
		GTEST_SKIP() << "Ghostscript's standard CMYK profile is not installed";
	std::vector<uint8> press = readFile(kStandardCMYK);
	cmsHPROFILE srgb = cmsCreate_sRGBProfile();
	cmsHPROFILE cmyk = cmsOpenProfileFromMem(press.data(), cmsUInt32Number(press.size()));
	ASSERT_NE(cmyk, nullptr);
	cmsHTRANSFORM toInk =
	    cmsCreateTransform(srgb, TYPE_BGRA_8, cmyk, TYPE_CMYK_8, INTENT_PERCEPTUAL, 0);
	cmsHTRANSFORM fromInk =
	    cmsCreateTransform(cmyk, TYPE_CMYK_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
	const size_t pixels = size_t(fOriginal.width) * fOriginal.height;
	std::vector<uint8> ink(pixels * 4), alpha(pixels);
	TestImage expected = fOriginal;
	cmsDoTransform(toInk, fOriginal.bgra.data(), ink.data(), cmsUInt32Number(pixels));
	cmsDoTransform(fromInk, ink.data(), expected.bgra.data(), cmsUInt32Number(pixels));
	cmsDeleteTransform(toInk);
	cmsDeleteTransform(fromInk);
	cmsCloseProfile(cmyk);
	cmsCloseProfile(srgb);
	// Opaque at the top, a fifth at the bottom: never fully transparent,
	// so that the colour always counts.
	for (size_t i = 0; i < pixels; i++) {
		alpha[i] = uint8(255 - (i / fOriginal.width) * 200 / (fOriginal.height - 1));
		expected.bgra[i * 4 + 3] = alpha[i];
	}

	const InkCase cases[] = {
	    {"8 bits, contiguous strips, standard profile", 8, false, false, false, false},
	    {"8 bits, planar strips, associated, embedded", 8, true, false, true, true},
	    {"16 bits, contiguous tiles, embedded", 16, false, true, false, true},
	    {"16 bits, planar tiles, associated, standard profile", 16, true, true, true, false},
	};
	for (const InkCase& c : cases) {
		SCOPED_TRACE(c.name);
		std::string path = Path("ink.tif");
		ASSERT_TRUE(writeInkTiff(path, c, fOriginal.width, fOriginal.height, ink, alpha, press));
		TestImage decoded;
		ASSERT_TRUE(decodeFile(path, &decoded));
		// Associated ink is rounded in the file once it is multiplied by
		// alpha; taken out again, it is a level off where alpha is small,
		// which the press profile stretches in the darks.
		ImageDifference difference = compare_images(decoded, expected, c.associated ? 3 : 1);
		EXPECT_EQ(difference.pixelsOff, 0)
		    << "worst channel " << difference.maxDifference << " at " << difference.firstX << ","
		    << difference.firstY << ": "
		    << (difference.firstX >= 0 ? describe(decoded, expected, difference) : "");
		printf("colour table: CMYK with alpha, %-50s worst channel %d\n", c.name,
		       difference.maxDifference);
	}
}

// What the builder makes of the profiles decoders meet, and that one
// profile is built once however many pictures carry it.
TEST(ColorTransform, ProfilesAreJudgedAndCached)
{
	std::vector<uint8> p3 = makeProfile(kSpaces[0]);
	std::vector<uint8> srgb = profileBytes(cmsCreate_sRGBProfile());
	std::vector<uint8> broken = p3;
	broken.resize(200);
	std::vector<uint8> garbage(4096, 0x5a);
	struct Case {
		const char* name;
		const std::vector<uint8>* bytes;
		ColorTransform::Layout layout;
		bool transform;
		status_t status;
	} cases[] = {
	    {"Display P3", &p3, ColorTransform::kBGRX8, true, B_OK},
	    {"Display P3 with alpha", &p3, ColorTransform::kBGRA8, true, B_OK},
	    {"Display P3, 16 bits", &p3, ColorTransform::kRGB16BigEndian, true, B_OK},
	    {"sRGB costs nothing", &srgb, ColorTransform::kBGRX8, false, B_OK},
	    {"RGB profile on CMYK", &p3, ColorTransform::kCMYK8, false, B_BAD_VALUE},
	    {"cut short", &broken, ColorTransform::kBGRX8, false, B_BAD_DATA},
	    {"garbage", &garbage, ColorTransform::kBGRX8, false, B_BAD_DATA},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		status_t status = B_ERROR;
		auto transform =
		    ColorTransform::ForProfile(c.bytes->data(), c.bytes->size(), c.layout, &status);
		EXPECT_EQ(transform != nullptr, c.transform);
		EXPECT_EQ(status, c.status);
	}

	int32 built = ColorTransform::CountBuilt();
	auto first = ColorTransform::ForProfile(p3.data(), p3.size(), ColorTransform::kBGRX8);
	std::vector<uint8> copy = p3;
	auto second = ColorTransform::ForProfile(copy.data(), copy.size(), ColorTransform::kBGRX8);
	EXPECT_EQ(first, second);
	EXPECT_EQ(ColorTransform::CountBuilt(), built);

	// Pure green of P3 lies outside sRGB; a P3 grey is sRGB's grey.
	uint8 pixels[8] = {0, 255, 0, 255, 128, 128, 128, 255};
	first->ConvertRows(pixels, 8, pixels, 8, 2, 1);
	EXPECT_EQ(pixels[1], 255);
	EXPECT_LT(pixels[2], 10);
	EXPECT_NEAR(pixels[4], 128, 1);
	EXPECT_NEAR(pixels[6], 128, 1);
	EXPECT_EQ(pixels[7], 255);
}

// The 8-bit matrix-shaper path is tables of our own: it must agree with
// little-cms at full precision to a level, across the whole cube, and keep
// alpha as it is, in its vector steps and in the pixels a row ends with
// (rows of one pixel are all ending).
TEST(ColorTransform, MatrixShaperAgreesWithLittleCms)
{
	cmsHPROFILE srgb = cmsCreate_sRGBProfile();
	for (const Space& space : kSpaces) {
		SCOPED_TRACE(space.name);
		std::vector<uint8> bytes = makeProfile(space);
		auto transform =
		    ColorTransform::ForProfile(bytes.data(), bytes.size(), ColorTransform::kBGRA8);
		ASSERT_NE(transform, nullptr);
		cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
		cmsHTRANSFORM reference =
		    cmsCreateTransform(profile, TYPE_BGRA_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL,
		                       cmsFLAGS_NOOPTIMIZE | cmsFLAGS_COPY_ALPHA);
		ASSERT_NE(reference, nullptr);
		std::vector<uint8> cube;
		for (int r = 0; r < 256; r += 5)
			for (int g = 0; g < 256; g += 5)
				for (int b = 0; b < 256; b += 5)
					cube.insert(cube.end(), {uint8(b), uint8(g), uint8(r), uint8(r ^ g)});
		int32 pixels = int32(cube.size() / 4);
		std::vector<uint8> expected(cube.size());
		cmsDoTransform(reference, cube.data(), expected.data(), cmsUInt32Number(pixels));
		for (int32 width : {pixels, 1}) {
			SCOPED_TRACE(testing::Message() << "rows of " << width);
			std::vector<uint8> actual(cube.size());
			transform->ConvertRows(cube.data(), size_t(width) * 4, actual.data(), size_t(width) * 4,
			                       width, pixels / width);
			int worst = 0;
			for (size_t i = 0; i < cube.size(); i++) {
				if (i % 4 == 3) {
					ASSERT_EQ(actual[i], cube[i]) << "alpha of pixel " << i / 4;
				}
				worst = std::max(worst, std::abs(int(actual[i]) - int(expected[i])));
			}
			EXPECT_LE(worst, 1);
		}
		cmsDeleteTransform(reference);
		cmsCloseProfile(profile);
	}
	cmsCloseProfile(srgb);
}

// Profiles the fuzzer made, kept: each is built (or refused) and converts
// a row without a sanitizer report.
TEST(ColorTransform, FuzzFoundProfilesConvertCleanly)
{
	// A matrix-shaper whose primaries make a matrix far beyond any real
	// profile's: its products overflowed 32 bits in the fast path.
	std::vector<uint8> bytes =
	    readFile(std::string(LUMO_SOURCE_DIR) +
	             "/tests/kits/translators/fuzz-fixtures/icc-matrix-overflow.icc");
	ASSERT_FALSE(bytes.empty());
	uint8 row[64 * 8];
	for (size_t i = 0; i < sizeof(row); i++)
		row[i] = uint8(i * 37);
	uint8 out[64 * 8];
	for (ColorTransform::Layout layout :
	     {ColorTransform::kBGRX8, ColorTransform::kBGRA8, ColorTransform::kRGB16BigEndian}) {
		auto transform = ColorTransform::ForProfile(bytes.data(), bytes.size(), layout);
		if (transform != nullptr)
			transform->ConvertRow(row, out, 64);
	}
}

namespace {

// A picture of 16 bits a sample in a wide space, as the file holds it, and
// what little-cms makes of those samples in sRGB at full precision.
struct WidePicture {
	int32 width = 0;
	int32 height = 0;
	int channels = 0;             // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
	std::vector<uint16> samples;  // unassociated, as decoders hand them on
	std::vector<uint8> profile;   // the wide space's ICC profile
	TestImage expected;

	uint16 At(int32 x, int32 y, int channel) const
	{
		return samples[(size_t(y) * width + x) * channels + channel];
	}
};

// Linear light with Rec. 2020's primaries: 8 bits of it are far too coarse
// in the darks, where a level of linear light is 13 of sRGB's, so a
// reduction before the conversion shows as bands.
const Space kLinearRec2020 = {"linear Rec. 2020",
                              {0.3127, 0.3290, 1},
                              {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}},
                              1.0};

std::vector<uint8> linearGrayProfile()
{
	cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
	cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), linear);
	cmsFreeToneCurve(linear);
	return profileBytes(profile);
}

cmsHPROFILE srgbGrayProfile()
{
	cmsToneCurve* curve = srgbCurve();
	cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
	cmsFreeToneCurve(curve);
	return profile;
}

// The picture's samples as little-cms shows them in sRGB, from doubles.
void computeExpected(WidePicture& picture)
{
	const bool gray = picture.channels <= 2;
	const bool alpha = picture.channels == 2 || picture.channels == 4;
	const int colours = gray ? 1 : 3;
	cmsHPROFILE wide = cmsOpenProfileFromMem(picture.profile.data(),
	                                         cmsUInt32Number(picture.profile.size()));
	cmsHPROFILE display = gray ? srgbGrayProfile() : cmsCreate_sRGBProfile();
	const cmsUInt32Number doubles = gray ? TYPE_GRAY_DBL : TYPE_RGB_DBL;
	cmsHTRANSFORM shown = cmsCreateTransform(wide, gray ? TYPE_GRAY_16 : TYPE_RGB_16, display,
	                                         doubles, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
	picture.expected.width = picture.width;
	picture.expected.height = picture.height;
	picture.expected.bgra.resize(size_t(picture.width) * picture.height * 4);
	auto level = [](double v) { return uint8(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
	for (size_t i = 0; i < size_t(picture.width) * picture.height; i++) {
		const uint16* sample = picture.samples.data() + i * picture.channels;
		double value[3];
		cmsDoTransform(shown, sample, value, 1);
		uint8* pixel = picture.expected.bgra.data() + i * 4;
		pixel[0] = level(value[gray ? 0 : 2]);
		pixel[1] = level(value[gray ? 0 : 1]);
		pixel[2] = level(value[0]);
		pixel[3] = alpha ? uint8((sample[colours] * 255u + 32767) / 65535) : 255;
	}
	cmsDeleteTransform(shown);
	cmsCloseProfile(display);
	cmsCloseProfile(wide);
}

// Smooth ramps from black to four colours inside sRGB, darks first, with
// alpha falling from opaque to a third down the picture.
WidePicture makeWidePicture(int channels, const Space& space)
{
	WidePicture picture;
	picture.width = 256;
	picture.height = 32;
	picture.channels = channels;
	const bool gray = channels <= 2;
	picture.profile = gray ? linearGrayProfile() : makeProfile(space);
	cmsHPROFILE wide = cmsOpenProfileFromMem(picture.profile.data(),
	                                         cmsUInt32Number(picture.profile.size()));
	cmsHPROFILE display = gray ? srgbGrayProfile() : cmsCreate_sRGBProfile();
	cmsHTRANSFORM into =
	    cmsCreateTransform(display, gray ? TYPE_GRAY_DBL : TYPE_RGB_DBL, wide,
	                       gray ? TYPE_GRAY_16 : TYPE_RGB_16, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
	const double colours[4][3] = {
	    {0.9, 0.55, 0.2}, {0.25, 0.75, 0.4}, {0.35, 0.35, 0.95}, {0.7, 0.7, 0.7}};
	picture.samples.resize(size_t(picture.width) * picture.height * channels);
	for (int32 y = 0; y < picture.height; y++) {
		const double* colour = colours[y / 8];
		for (int32 x = 0; x < picture.width; x++) {
			double t = double(x) / (picture.width - 1);
			double shown[3] = {colour[0] * t, colour[1] * t, colour[2] * t};
			if (gray)
				shown[0] = 0.2 * shown[0] + 0.7 * shown[1] + 0.1 * shown[2];
			uint16 stored[4];
			cmsDoTransform(into, shown, stored, 1);
			stored[gray ? 1 : 3] = uint16(65535 - y * 1400);
			std::copy(stored, stored + channels,
			          picture.samples.begin() + (size_t(y) * picture.width + x) * channels);
		}
	}
	cmsDeleteTransform(into);
	cmsCloseProfile(display);
	cmsCloseProfile(wide);
	computeExpected(picture);
	return picture;
}

// What an encoder that keeps fewer bits or moves a level wrote: the
// samples libheif decodes, stretched to 16 bits as a decoder does.
bool readHeifSamples(const std::string& path, WidePicture* picture)
{
	heif_context* context = heif_context_alloc();
	heif_image_handle* handle = nullptr;
	heif_image* image = nullptr;
	const bool alpha = picture->channels == 4;
	bool ok = heif_context_read_from_file(context, path.c_str(), nullptr).code == heif_error_Ok &&
	          heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok;
	heif_decoding_options* options = heif_decoding_options_alloc();
	options->convert_hdr_to_8bit = 0;
	ok = ok && heif_decode_image(handle, &image, heif_colorspace_RGB,
	                             alpha ? heif_chroma_interleaved_RRGGBBAA_LE
	                                   : heif_chroma_interleaved_RRGGBB_LE,
	                             options)
	                   .code == heif_error_Ok;
	heif_decoding_options_free(options);
	if (ok) {
		int stride = 0;
		const uint8* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
		const uint32 maximum =
		    (1u << heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved)) - 1;
		for (int32 y = 0; y < picture->height; y++) {
			const uint8* in = plane + size_t(y) * stride;
			for (int32 i = 0; i < picture->width * picture->channels; i++, in += 2) {
				uint32 value = uint32(in[0]) | uint32(in[1]) << 8;
				picture->samples[size_t(y) * picture->width * picture->channels + i] =
				    uint16((value * 65535 + maximum / 2) / maximum);
			}
		}
		computeExpected(*picture);
	}
	if (image != nullptr)
		heif_image_release(image);
	if (handle != nullptr)
		heif_image_handle_release(handle);
	heif_context_free(context);
	return ok;
}

// How a container holds the picture: TIFF and PNG written here with their
// own libraries, so that every arrangement is exactly the one named.
enum class Writer { kTiff, kPng, kTool };

struct WideCase {
	const char* name;
	int channels;
	Writer writer;
	// TIFF: planes, tiles, associated alpha.
	bool planar = false;
	bool tiled = false;
	bool associated = false;
	// PNG: interlaced, cHRM and gAMA in place of the profile.
	bool interlaced = false;
	bool primaries = false;
	// For kTool: the encoder, from a 16-bit PNG ({in} and {out}), and the
	// bits a sample it keeps (HEIF's: the reference is made from the
	// samples libheif reads back, as heif-enc's lossless RGB still moves
	// some by a level).
	const char* encoder = nullptr;
	int bits = 16;
	const Space* space = &kLinearRec2020;
};

bool writeWideTiff(const std::string& path, const WidePicture& picture, const WideCase& c)
{
	TIFF* tif = TIFFOpen(path.c_str(), "w");
	if (tif == nullptr)
		return false;
	const int colours = picture.channels <= 2 ? 1 : 3;
	const bool alpha = picture.channels == 2 || picture.channels == 4;
	TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32(picture.width));
	TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32(picture.height));
	TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
	TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16(picture.channels));
	TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, colours == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
	TIFFSetField(tif, TIFFTAG_PLANARCONFIG, c.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
	TIFFSetField(tif, TIFFTAG_COMPRESSION, c.planar ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_LZW);
	TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
	if (!picture.profile.empty())
		TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32(picture.profile.size()),
		             picture.profile.data());
	if (alpha) {
		uint16 extra = c.associated ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
		TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
	}
	// The samples as the file stores them: premultiplied for associated alpha.
	auto stored = [&](int32 x, int32 y, int s) -> uint16 {
		uint32 value = picture.At(x, y, s);
		if (c.associated && s < picture.channels - 1)
			value = (value * picture.At(x, y, picture.channels - 1) + 32767) / 65535;
		return uint16(value);
	};
	const int planes = c.planar ? picture.channels : 1;
	const int perPixel = c.planar ? 1 : picture.channels;
	bool ok = true;
	if (c.tiled) {
		const uint32 side = 16;
		TIFFSetField(tif, TIFFTAG_TILEWIDTH, side);
		TIFFSetField(tif, TIFFTAG_TILELENGTH, side);
		std::vector<uint16> tile(side * side * perPixel);
		for (int plane = 0; plane < planes; plane++) {
			for (uint32 ty = 0; ty < uint32(picture.height); ty += side) {
				for (uint32 tx = 0; tx < uint32(picture.width); tx += side) {
					std::fill(tile.begin(), tile.end(), 0);
					for (uint32 y = ty; y < std::min(ty + side, uint32(picture.height)); y++)
						for (uint32 x = tx; x < std::min(tx + side, uint32(picture.width)); x++)
							for (int s = 0; s < perPixel; s++)
								tile[((y - ty) * side + (x - tx)) * perPixel + s] =
								    stored(int32(x), int32(y), c.planar ? plane : s);
					ok = ok && TIFFWriteTile(tif, tile.data(), tx, ty, 0, uint16(plane)) >= 0;
				}
			}
		}
	} else {
		TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 5);
		std::vector<uint16> row(size_t(picture.width) * perPixel);
		for (int plane = 0; plane < planes; plane++) {
			for (int32 y = 0; y < picture.height; y++) {
				for (int32 x = 0; x < picture.width; x++)
					for (int s = 0; s < perPixel; s++)
						row[size_t(x) * perPixel + s] = stored(x, y, c.planar ? plane : s);
				ok = ok && TIFFWriteScanline(tif, row.data(), uint32(y), uint16(plane)) >= 0;
			}
		}
	}
	TIFFClose(tif);
	return ok;
}

bool writeWidePng(const std::string& path, const WidePicture& picture, const WideCase& c)
{
	FILE* file = fopen(path.c_str(), "wb");
	if (file == nullptr)
		return false;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png_create_info_struct(png);
	if (setjmp(png_jmpbuf(png))) {
		png_destroy_write_struct(&png, &info);
		fclose(file);
		return false;
	}
	png_init_io(png, file);
	const int types[5] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
	                      PNG_COLOR_TYPE_RGB_ALPHA};
	png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 16,
	             types[picture.channels],
	             c.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
	             PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	if (c.primaries) {
		const Space& s = kLinearRec2020;
		png_set_cHRM(png, info, s.white.x, s.white.y, s.primaries.Red.x, s.primaries.Red.y,
		             s.primaries.Green.x, s.primaries.Green.y, s.primaries.Blue.x,
		             s.primaries.Blue.y);
		png_set_gAMA(png, info, 1.0);
	} else if (!picture.profile.empty()) {
		png_set_iCCP(png, info, "wide", PNG_COMPRESSION_TYPE_BASE, picture.profile.data(),
		             png_uint_32(picture.profile.size()));
	}
	png_write_info(png, info);
	std::vector<uint8> rows(picture.samples.size() * 2);
	for (size_t i = 0; i < picture.samples.size(); i++) {
		rows[i * 2] = uint8(picture.samples[i] >> 8);
		rows[i * 2 + 1] = uint8(picture.samples[i]);
	}
	std::vector<png_bytep> pointers(size_t(picture.height));
	for (int32 y = 0; y < picture.height; y++)
		pointers[size_t(y)] = rows.data() + size_t(y) * picture.width * picture.channels * 2;
	png_write_image(png, pointers.data());
	png_write_end(png, info);
	png_destroy_write_struct(&png, &info);
	return fclose(file) == 0;
}

} // namespace

// A smooth 16-bit gradient in linear light comes out as little-cms makes
// it from all 16 bits, in every container and arrangement that keeps them:
// cut to 8 bits first, its darks are off by up to 6 levels of sRGB.
TEST_F(ColorTransformTest, SixteenBitSourcesAreConvertedFromAllTheirBits)
{
	const char* const jxl = "cjxl '{in}' '{out}' -d 0";
	const char* const heif = "heif-enc -L -p chroma=444 --matrix_coefficients=0";
	const WideCase cases[] = {
	    {.name = "TIFF, contiguous strips", .channels = 3, .writer = Writer::kTiff},
	    // Not linear: little-cms's optimized 16-bit path is a grid of
	    // points, many levels off beside the edge of sRGB's gamut.
	    {.name = "TIFF, contiguous strips, ProPhoto", .channels = 3, .writer = Writer::kTiff,
	     .space = &kSpaces[2]},
	    {.name = "PNG, Display P3", .channels = 4, .writer = Writer::kPng, .space = &kSpaces[0]},
	    {.name = "TIFF, planar strips", .channels = 3, .writer = Writer::kTiff, .planar = true},
	    {.name = "TIFF, contiguous tiles, alpha", .channels = 4, .writer = Writer::kTiff,
	     .tiled = true},
	    {.name = "TIFF, planar tiles, associated alpha", .channels = 4, .writer = Writer::kTiff,
	     .planar = true, .tiled = true, .associated = true},
	    {.name = "TIFF, grey", .channels = 1, .writer = Writer::kTiff},
	    {.name = "PNG, interlaced", .channels = 3, .writer = Writer::kPng, .interlaced = true},
	    {.name = "PNG, interlaced, alpha, cHRM and gAMA", .channels = 4, .writer = Writer::kPng,
	     .interlaced = true, .primaries = true},
	    {.name = "PNG, grey", .channels = 1, .writer = Writer::kPng},
	    {.name = "PNG, grey and alpha, interlaced", .channels = 2, .writer = Writer::kPng,
	     .interlaced = true},
	    {.name = "JPEG XL, lossless", .channels = 3, .writer = Writer::kTool, .encoder = jxl},
	    {.name = "JPEG XL, lossless, grey and alpha", .channels = 2, .writer = Writer::kTool,
	     .encoder = jxl},
	    {.name = "HEIF, 10 bits, lossless", .channels = 3, .writer = Writer::kTool,
	     .encoder = heif, .bits = 10},
	    // libaom 3.6 asserts on lossless 10-bit AV1 in 4:4:4, hence AVIF at 12.
	    {.name = "AVIF, 12 bits, lossless, alpha", .channels = 4, .writer = Writer::kTool,
	     .encoder = heif, .bits = 12},
	};

	for (const WideCase& c : cases) {
		SCOPED_TRACE(c.name);
		WidePicture picture = makeWidePicture(c.channels, *c.space);
		std::string path = Path(std::string("wide-") + std::to_string(&c - cases));
		if (c.writer == Writer::kTiff) {
			ASSERT_TRUE(writeWideTiff(path, picture, c));
		} else if (c.writer == Writer::kPng) {
			ASSERT_TRUE(writeWidePng(path, picture, c));
		} else {
			std::string command = c.encoder;
			if (!haveTool(("/usr/bin/" + command.substr(0, command.find(' '))).c_str())) {
				printf("16-bit table: %s skipped, no encoder\n", c.name);
				continue;
			}
			if (c.encoder == heif) {
				command += std::string(" -b ") + std::to_string(c.bits) +
				           (c.channels == 4 ? " -A" : "") + " -o '{out}' '{in}'";
			}
			ASSERT_TRUE(writeWidePng(path + ".png", picture, c));
			ASSERT_TRUE(run(replaced(replaced(command, "{in}", path + ".png"), "{out}", path)));
			if (c.encoder == heif) {
				ASSERT_TRUE(readHeifSamples(path, &picture));
			}
		}
		TestImage actual;
		ASSERT_TRUE(decodeFile(path, &actual));
		// A level for the rounding of little-cms's integer path.
		ImageDifference worst = compare_images(actual, picture.expected, 1);
		EXPECT_EQ(worst.pixelsOff, 0)
		    << "worst channel " << worst.maxDifference << " at " << worst.firstX << ","
		    << worst.firstY << ": "
		    << (worst.firstX >= 0 ? describe(actual, picture.expected, worst) : "");
		printf("16-bit table: %-40s worst channel %d\n", c.name, worst.maxDifference);
	}
}

// Without colour information, 16 bits a sample are rounded to 8 as they
// always were, beside the paths that now convert from 16. (Planar, tiled
// and grey TIFF keep going through libtiff's RGBA interface, which takes
// the high byte.)
TEST_F(ColorTransformTest, UntaggedSixteenBitPicturesKeepTheirRounding)
{
	const WideCase cases[] = {
	    {.name = "TIFF, contiguous strips", .channels = 3, .writer = Writer::kTiff},
	    {.name = "TIFF, contiguous strips, alpha", .channels = 4, .writer = Writer::kTiff},
	    {.name = "PNG", .channels = 4, .writer = Writer::kPng},
	    {.name = "PNG, grey", .channels = 1, .writer = Writer::kPng},
	    {.name = "PNG, interlaced", .channels = 3, .writer = Writer::kPng, .interlaced = true},
	    {.name = "PNG, grey and alpha, interlaced", .channels = 2, .writer = Writer::kPng,
	     .interlaced = true},
	};
	for (const WideCase& c : cases) {
		SCOPED_TRACE(c.name);
		// Every 16-bit value in some channel, alpha kept above zero.
		WidePicture picture;
		picture.width = 256;
		picture.height = 256;
		picture.channels = c.channels;
		picture.samples.resize(size_t(256) * 256 * c.channels);
		TestImage expected;
		expected.width = expected.height = 256;
		expected.bgra.resize(size_t(256) * 256 * 4);
		const bool gray = c.channels <= 2;
		const bool alpha = c.channels == 2 || c.channels == 4;
		auto level = [](uint32 v) { return uint8((v * 255 + 32767) / 65535); };
		for (uint32 i = 0; i < 65536; i++) {
			uint16 values[4] = {uint16(i), uint16(65535 - i), uint16(i * 7919), uint16(i | 0x8000)};
			uint16* sample = picture.samples.data() + size_t(i) * c.channels;
			if (gray) {
				sample[0] = values[0];
				if (alpha)
					sample[1] = values[3];
			} else {
				std::copy(values, values + c.channels, sample);
			}
			uint8* pixel = expected.bgra.data() + size_t(i) * 4;
			pixel[0] = level(gray ? values[0] : values[2]);
			pixel[1] = level(gray ? values[0] : values[1]);
			pixel[2] = level(values[0]);
			pixel[3] = alpha ? level(values[3]) : 255;
		}
		std::string path = Path("untagged-16");
		ASSERT_TRUE(c.writer == Writer::kTiff ? writeWideTiff(path, picture, c)
		                                      : writeWidePng(path, picture, c));
		TestImage actual;
		ASSERT_TRUE(decodeFile(path, &actual));
		ImageDifference difference = compare_images(actual, expected, 0);
		EXPECT_EQ(difference.pixelsOff, 0)
		    << "worst channel " << difference.maxDifference << " at " << difference.firstX << ","
		    << difference.firstY << ": "
		    << (difference.firstX >= 0 ? describe(actual, expected, difference) : "");
	}
}
