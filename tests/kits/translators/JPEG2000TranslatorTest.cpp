// The JPEG 2000 translator on files openjpeg's own tools write: lossless
// ones give back their source, lossy ones what opj_decompress makes of
// them; deep samples, tiles and alpha included.

#include "TranslatorTestImage.h"

#include <gtest/gtest.h>

#include <Translator.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

BTranslator& roster(translator_id id)
{
	return *BTranslatorRoster::Default()->TranslatorFor(id);
}

bool haveOpenjpegTools()
{
	return system("command -v opj_compress >/dev/null 2>&1 && "
	              "command -v opj_decompress >/dev/null 2>&1") == 0;
}

bool run(const std::string& command)
{
	return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A 16-bit grey map of `image`: every 8-bit v as v * 257, which scales
// back to v exactly.
std::string deepGrayMap(const TranslatorTestImage& image)
{
	std::string file =
	    "P5\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n65535\n";
	for (uint8 v : image.pixels) {
		file += char(v);
		file += char(v);
	}
	return file;
}

} // namespace

TEST(JPEG2000Translator, ReadsWhatOpenjpegsToolsWrite)
{
	if (!haveOpenjpegTools())
		GTEST_SKIP() << "opj_compress and opj_decompress (libopenjp2-tools) are not installed";
	const TranslatorTestImage colour = TranslatorTestImage::Noise(45, 33, B_RGB32, 3);
	const TranslatorTestImage alpha = TranslatorTestImage::Noise(45, 33, B_RGBA32, 4);
	const TranslatorTestImage grey = TranslatorTestImage::Smooth(45, 33, B_GRAY8);
	// Big enough to be decoded on several threads, which openjpeg takes
	// before it reads the header: the header is then read a second time.
	const TranslatorTestImage big = TranslatorTestImage::Smooth(1024, 1024, B_RGB32);
	std::string ppm, pgm, png, bigPpm;
	ASSERT_EQ(TranslatorRun::Encode(roster(10), colour, B_PPM_FORMAT, &ppm), B_OK);
	ASSERT_EQ(TranslatorRun::Encode(roster(10), big, B_PPM_FORMAT, &bigPpm), B_OK);
	ASSERT_EQ(TranslatorRun::Encode(roster(10), grey, B_PGM_FORMAT, &pgm), B_OK);
	ASSERT_EQ(TranslatorRun::Encode(roster(2), alpha, B_PNG_FORMAT, &png), B_OK);
	// Our PNGs say they are sRGB, and opj_compress then applies the gamma
	// libpng reports for sRGB: without the chunk it takes the samples.
	if (size_t at = png.find("sRGB"); at != std::string::npos && at >= 4)
		png.erase(at - 4, 4 + 4 + 1 + 4);
	const struct {
		const char* what;
		const std::string* source;
		std::string sourceBytes; // when not one of the above
		const char* sourceExtension;
		const char* options;
		const char* extension;
		const TranslatorTestImage* expected; // null: what opj_decompress reads
		color_space decoded;
	} cases[] = {
	    {"lossless JP2 of RGB", &ppm, {}, ".ppm", "", ".jp2", &colour, B_RGB32},
	    {"lossless J2K of grey", &pgm, {}, ".pgm", "", ".j2k", &grey, B_GRAY8},
	    {"lossless JP2 of RGBA", &png, {}, ".png", "", ".jp2", &alpha, B_RGBA32},
	    {"16-bit grey", nullptr, deepGrayMap(grey), ".pgm", "", ".jp2", &grey, B_GRAY8},
	    {"16 x 16 tiles, three resolutions, RPCL order",
	     &ppm,
	     {},
	     ".ppm",
	     "-t 16,16 -n 3 -p RPCL",
	     ".j2k",
	     &colour,
	     B_RGB32},
	    {"lossless JP2 of a megapixel", &bigPpm, {}, ".ppm", "", ".jp2", &big, B_RGB32},
	    {"lossy JP2 at 20:1", &ppm, {}, ".ppm", "-r 20", ".jp2", nullptr, B_RGB32},
	    {"lossy J2K with the irreversible wavelet",
	     &ppm,
	     {},
	     ".ppm",
	     "-I -r 10",
	     ".j2k",
	     nullptr,
	     B_RGB32},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		std::string in = TranslatorRun::TempPath(c.sourceExtension);
		std::string out = TranslatorRun::TempPath(c.extension);
		std::string back = TranslatorRun::TempPath(".ppm");
		std::ofstream(in, std::ios::binary) << (c.source != nullptr ? *c.source : c.sourceBytes);
		ASSERT_TRUE(run("opj_compress -i '" + in + "' -o '" + out + "' " + c.options));
		std::string file = TranslatorRun::ReadFile(out);

		TranslatorTestImage ours;
		ASSERT_EQ(TranslatorRun::Decode(roster(13), file, &ours), B_OK);
		EXPECT_EQ(ours.space, c.decoded);
		TranslatorTestImage expected;
		if (c.expected != nullptr) {
			expected = *c.expected;
		} else {
			ASSERT_TRUE(run("opj_decompress -i '" + out + "' -o '" + back + "'"));
			ASSERT_EQ(TranslatorRun::Decode(roster(10), TranslatorRun::ReadFile(back), &expected),
			          B_OK);
		}
		EXPECT_EQ(TranslatorTestImage::MaxDifference(ours, expected), 0);
		unlink(in.c_str());
		unlink(out.c_str());
		unlink(back.c_str());
	}
}
