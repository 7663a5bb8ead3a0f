// The Netpbm translator on files ImageMagick writes in every form (plain
// and raw, 1 to 16 bits, the PAM tuple types), each decoded as ImageMagick
// reads it back, and on the details of the format that a writer rarely
// shows: comments, bits without spaces, several pictures in one file.

#include "TranslatorTestImage.h"

#include <gtest/gtest.h>

#include <Translator.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

BTranslator& netpbm()
{
	return *BTranslatorRoster::Default()->TranslatorFor(10);
}

// `image` written by ImageMagick with `options` into `format`.
std::string writeWithConvert(const TranslatorTestImage& image, const std::string& options,
                             const std::string& format)
{
	std::string in = TranslatorRun::TempPath(".pam");
	std::string out = TranslatorRun::TempPath(".out");
	std::string file;
	// A PAM of our own making is the one input both sides agree on.
	if (TranslatorRun::Encode(netpbm(), image, B_PAM_FORMAT, &file) != B_OK)
		return {};
	FILE* f = fopen(in.c_str(), "wb");
	fwrite(file.data(), 1, file.size(), f);
	fclose(f);
	std::string command =
	    "/usr/bin/convert '" + in + "' " + options + " " + format + ":'" + out + "' 2>/dev/null";
	std::string written = system(command.c_str()) == 0 ? TranslatorRun::ReadFile(out) : "";
	unlink(in.c_str());
	unlink(out.c_str());
	return written;
}

} // namespace

TEST(NetpbmTranslator, ReadsEveryFormImageMagickWrites)
{
	if (!TranslatorRun::HaveConvert())
		GTEST_SKIP() << "ImageMagick's convert is not installed";
	const struct {
		const char* what;
		const char* options;
		const char* format;
		const char* header; // how the file must start, so the row tests what it says
		color_space decoded;
		int tolerance; // ImageMagick rounds deep samples to 8 bits its own way
	} cases[] = {
	    {"plain PBM", "-compress none", "pbm", "P1", B_GRAY8, 0},
	    {"plain PGM", "-compress none", "pgm", "P2", B_GRAY8, 0},
	    {"plain PPM", "-compress none", "ppm", "P3", B_RGB32, 0},
	    {"raw PBM", "", "pbm", "P4", B_GRAY8, 0},
	    {"raw PGM", "", "pgm", "P5", B_GRAY8, 0},
	    {"raw PPM", "", "ppm", "P6", B_RGB32, 0},
	    {"16-bit PGM", "-depth 16", "pgm", "P5", B_GRAY8, 1},
	    {"16-bit PPM", "-depth 16", "ppm", "P6", B_RGB32, 1},
	    {"plain 16-bit PPM", "-depth 16 -compress none", "ppm", "P3", B_RGB32, 1},
	    {"10-bit PPM (maxval 1023)", "-depth 10", "ppm", "P6", B_RGB32, 1},
	    {"PAM RGB_ALPHA", "", "pam", "P7", B_RGBA32, 0},
	    {"PAM RGB", "-alpha off", "pam", "P7", B_RGB32, 0},
	    {"PAM GRAYSCALE", "-alpha off -colorspace gray", "pam", "P7", B_GRAY8, 0},
	    {"PAM GRAYSCALE_ALPHA", "-colorspace gray", "pam", "P7", B_RGBA32, 0},
	    {"16-bit PAM RGB_ALPHA", "-depth 16", "pam", "P7", B_RGBA32, 1},
	};
	TranslatorTestImage image = TranslatorTestImage::Smooth(45, 29, B_RGBA32);
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		std::string file = writeWithConvert(image, c.options, c.format);
		ASSERT_FALSE(file.empty());
		ASSERT_EQ(file.substr(0, 2), c.header);
		TranslatorTestImage ours, theirs;
		ASSERT_EQ(TranslatorRun::Decode(netpbm(), file, &ours), B_OK);
		EXPECT_EQ(ours.space, c.decoded);
		ASSERT_TRUE(TranslatorRun::ReadWithConvert(file, ".pnm", &theirs));
		EXPECT_LE(TranslatorTestImage::MaxDifference(ours, theirs), c.tolerance);
		EXPECT_GE(TranslatorTestImage::MaxDifference(ours, theirs), 0) << "sizes differ";
	}
}

TEST(NetpbmTranslator, HeaderDetailsAndPlainBits)
{
	auto gray = [](int32 width, int32 height, std::vector<uint8> values) {
		TranslatorTestImage image;
		image.width = width;
		image.height = height;
		image.space = B_GRAY8;
		image.pixels = std::move(values);
		return image;
	};
	const struct {
		const char* what;
		std::string file;
		TranslatorTestImage expected;
	} cases[] = {
	    {"comments between the fields and after the magic", "P2 # a\n#b\n3 # w\n1\n# m\n9\n0 9 3\n",
	     gray(3, 1, {0, 255, 85})},
	    {"plain bits need no space between them, 1 is black", "P1\n3 2\n010\n1 1\n0",
	     gray(3, 2, {255, 0, 255, 0, 0, 255})},
	    {"raw bits pad each row to a byte", "P4\n3 2\n\xA0\x40",
	     gray(3, 2, {0, 255, 0, 255, 0, 255})},
	    {"of several pictures, the first", "P5 1 1 255 \x80P5 1 1 255 \x10", gray(1, 1, {0x80})},
	    {"PAM BLACKANDWHITE: 1 is white",
	     "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\n"
	     "TUPLTYPE BLACKANDWHITE\nENDHDR\n\x01",
	     gray(2, 1, {255, 0})},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// The PAM file ends in a zero byte that the literal cannot hold.
		std::string file = c.file;
		if (file.size() > 2 && file[1] == '7')
			file += '\0';
		TranslatorTestImage out;
		ASSERT_EQ(TranslatorRun::Decode(netpbm(), file, &out), B_OK);
		EXPECT_EQ(out.space, B_GRAY8);
		EXPECT_EQ(out.pixels, c.expected.pixels);
		EXPECT_EQ(out.width, c.expected.width);
	}
}
