// Pictures tagged with wide-gamut and press profiles decode back to the
// sRGB original they were made from; untagged pictures are not touched.
//
// The tagged files are made by ImageMagick (its own little-cms conversion
// and profile embedding), libjxl's cjxl and libheif's heif-enc from an sRGB
// original, with profiles little-cms builds here, so nothing in the chain
// is our own code but the decoders under test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <lcms2.h>
#include <unistd.h>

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
