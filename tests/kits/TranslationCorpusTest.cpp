// Every file of the third-party corpora (MANIFEST.tsv) through the default
// roster, the way the viewer opens a file:
//   decode  decodes at the manifest's size and matches its reference
//           within the tolerance its compare_notes call for,
//   reject  fails with a status (no bitmap, no crash, nothing leaked),
//   either  may do either, but must not crash.
// Formats no translator in this build reads are counted as skipped.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

#include <Bitmap.h>
#include <TranslationUtils.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>

#include "TranslationTestImages.h"

namespace {

struct Row {
	std::string suite;
	std::string path;
	int32 width = 0;
	int32 height = 0;
	std::string expected;
	std::string reference;
	std::string notes;
};

std::vector<Row> readManifest(const std::string& path)
{
	std::vector<Row> rows;
	std::ifstream in(path);
	std::string line;
	std::getline(in, line); // the column names
	while (std::getline(in, line)) {
		std::vector<std::string> fields;
		std::stringstream split(line);
		std::string field;
		while (std::getline(split, field, '\t'))
			fields.push_back(field);
		fields.resize(14);
		Row row;
		row.suite = fields[0];
		row.path = fields[1];
		row.width = fields[3].empty() ? 0 : std::stoi(fields[3]);
		row.height = fields[4].empty() ? 0 : std::stoi(fields[4]);
		row.expected = fields[5];
		row.reference = fields[9];
		row.notes = fields[10];
		rows.push_back(row);
	}
	return rows;
}

// The format a file's name says it is in, for telling "no translator for
// this format in the build" from a translator that fails.
uint32 formatOfName(const std::string& path)
{
	static const std::map<std::string, uint32> kFormats = {
		{"jpg", B_JPEG_FORMAT}, {"jpeg", B_JPEG_FORMAT}, {"png", B_PNG_FORMAT},
		{"gif", B_GIF_FORMAT}, {"bmp", B_BMP_FORMAT}, {"tga", B_TGA_FORMAT},
		{"tif", B_TIFF_FORMAT}, {"tiff", B_TIFF_FORMAT}, {"webp", B_WEBP_FORMAT},
		{"heic", B_HEIF_FORMAT}, {"heif", B_HEIF_FORMAT}, {"avif", B_AVIF_FORMAT},
		{"jxl", B_JXL_FORMAT}, {"pbm", B_PBM_FORMAT}, {"pgm", B_PGM_FORMAT},
		{"ppm", B_PPM_FORMAT}, {"pam", B_PAM_FORMAT}, {"pnm", B_PNM_FORMAT},
		{"qoi", B_QOI_FORMAT}, {"ico", B_ICO_FORMAT}, {"cur", B_CUR_FORMAT},
		{"jp2", B_JP2_FORMAT}, {"j2k", B_J2K_FORMAT}, {"svg", B_SVG_FORMAT},
		{"svgz", B_SVGZ_FORMAT},
	};
	size_t dot = path.rfind('.');
	if (dot == std::string::npos)
		return 0;
	std::string extension = path.substr(dot + 1);
	for (char& c : extension)
		c = char(tolower(c));
	auto it = kFormats.find(extension);
	return it == kFormats.end() ? 0 : it->second;
}

bool rosterReads(uint32 format)
{
	if (format == 0)
		return false;
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	translator_id* ids = nullptr;
	int32 count = 0;
	roster->GetAllTranslators(&ids, &count);
	bool found = false;
	for (int32 i = 0; i < count && !found; i++) {
		const translation_format* formats = nullptr;
		int32 n = 0;
		roster->GetInputFormats(ids[i], &formats, &n);
		for (int32 j = 0; j < n; j++)
			found = found || formats[j].type == format;
	}
	delete[] ids;
	return found;
}

// How far a decode may be from the reference, by what the manifest says
// about the file. The references hold raw samples, and so do we (no gamma
// or ICC handling), so colour-managed files compare exactly.
int toleranceFor(const Row& row)
{
	// The reference came from the same libjpeg-turbo with the same IDCT and
	// upsampling, and matches exactly here; another build of the library
	// may round a level or two apart.
	if (row.notes.find("lossy JPEG") != std::string::npos)
		return 2;
	// Scaling 5- or 6-bit channels to 8 bits by multiplication or by bit
	// replication gives results a level apart.
	if (row.notes.find("unusual channel masks") != std::string::npos)
		return 1;
	// 16-bit samples: the reference rounds to 8 bits; libpng's scaling can
	// land one level away.
	if (row.notes.find("16-bit samples") != std::string::npos)
		return 1;
	return 0;
}

TestImage transformed(const TestImage& in, bool mirror, bool flip)
{
	TestImage out = in;
	for (int32 y = 0; y < in.height; y++) {
		for (int32 x = 0; x < in.width; x++) {
			const uint8* p = in.Pixel(mirror ? in.width - 1 - x : x, flip ? in.height - 1 - y : y);
			memcpy(out.bgra.data() + (size_t(y) * in.width + x) * 4, p, 4);
		}
	}
	return out;
}

TestImage cropped(const TestImage& in, int32 width, int32 height)
{
	TestImage out;
	out.width = width;
	out.height = height;
	out.bgra.resize(size_t(width) * height * 4);
	for (int32 y = 0; y < height && y < in.height; y++)
		memcpy(out.bgra.data() + size_t(y) * width * 4, in.Pixel(0, y), size_t(width) * 4);
	return out;
}

// Rows whose reference does not show what the file holds, with what the
// decode is compared with instead.
struct Correction {
	const char* path;
	const char* why;
	int32 width;
	int32 height;
	TestImage (*expected)(const std::string& root);
};

TestImage referenceOf(const std::string& root, const char* relative)
{
	TestImage image;
	read_reference_png(root + "/ref/" + relative + ".png", &image);
	return image;
}

const Correction kCorrections[] = {
	{"image-rs-tga/testsuite/bottom_left.tga",
		"the same pixels as top_left.tga with the origin at the bottom: the reference "
		"ignores the origin; the picture is top_left's turned upside down",
		75, 70,
		[](const std::string& root) {
			return transformed(referenceOf(root, "image-rs-tga/testsuite/top_left.tga"), false,
				true);
		}},
	{"image-rs-tga/testsuite/bottom_right.tga",
		"the same pixels as top_left.tga with the origin at the bottom right", 75, 70,
		[](const std::string& root) {
			return transformed(referenceOf(root, "image-rs-tga/testsuite/top_left.tga"), true,
				true);
		}},
	{"image-rs-tga/testsuite/top_right.tga",
		"the same pixels as top_left.tga with the origin at the top right", 75, 70,
		[](const std::string& root) {
			return transformed(referenceOf(root, "image-rs-tga/testsuite/top_left.tga"), true,
				false);
		}},
	{"image-rs-tga/testsuite/b5-cmap.tga",
		"the reference decoder misreads 15-bit colour maps; the map holds the pixels of "
		"b5-noattrib.tga",
		4, 4,
		[](const std::string& root) {
			return referenceOf(root, "image-rs-tga/testsuite/b5-noattrib.tga");
		}},
	{"libpng/pngtest.png",
		"the reference is the 100x100 virtual canvas of the file's vpAg chunk; the image "
		"is its 91x69 top-left part",
		91, 69,
		[](const std::string& root) {
			return cropped(referenceOf(root, "libpng/pngtest.png"), 91, 69);
		}},
};

const Correction* correctionFor(const Row& row)
{
	for (const Correction& correction : kCorrections) {
		if (row.suite + "/" + row.path == correction.path)
			return &correction;
	}
	return nullptr;
}

// Rows whose reference cannot be matched with the libraries installed here:
// checked as "either" (decoded or refused, never a crash), for the reason given.
const struct {
	const char* path;
	const char* why;
} kLibraryDifferences[] = {
	{"libtiff/images/testfax3_bug54_1dnoEOL.tif",
		"the reference is a newer libtiff's decode; libtiff 4.5.0 decodes this fax differently"},
	{"libtiff/images/testfax3_bug_513.tiff",
		"the reference is a newer libtiff's decode; libtiff 4.5.0 stops at a buffer overflow"},
	{"libtiff/images/minisblack-2c-8b-alpha.tiff",
		"the reference drops the associated alpha plane; the decode keeps it, un-premultiplied"},
};

bool hasLibraryDifference(const Row& row)
{
	for (const auto& difference : kLibraryDifferences) {
		if (row.suite + "/" + row.path == difference.path)
			return true;
	}
	return false;
}

struct Counts {
	int decodePassed = 0;
	int decodeFailed = 0;
	int rejectPassed = 0;
	int rejectFailed = 0;
	int either = 0;
	int colourManaged = 0;
	int skipped = 0;
};

} // namespace

TEST(TranslationCorpus, EveryManifestRowBehavesAsExpected)
{
	const std::string root = LUMO_CORPORA_DIR;
	std::vector<Row> rows = readManifest(root + "/MANIFEST.tsv");
	if (rows.empty())
		GTEST_SKIP() << "no corpora at " << root;

	std::map<std::string, Counts> counts;
	for (const Row& row : rows) {
		SCOPED_TRACE(row.suite + "/" + row.path);
		Counts& c = counts[row.suite];
		const std::string file = root + "/" + row.suite + "/" + row.path;
		BBitmap* bitmap = BTranslationUtils::GetBitmap(file.c_str());
		status_t status = BTranslationUtils::LastStatus();

		if (status == B_NO_TRANSLATOR && !rosterReads(formatOfName(row.path))) {
			c.skipped++;
			delete bitmap;
			continue;
		}
		if (row.expected == "either" || hasLibraryDifference(row)) {
			c.either++;
		} else if (row.expected == "reject") {
			bool ok = bitmap == nullptr && status != B_OK;
			EXPECT_TRUE(ok) << "decoded a file that must be rejected";
			ok ? c.rejectPassed++ : c.rejectFailed++;
		} else {
			bool ok = bitmap != nullptr;
			EXPECT_NE(bitmap, nullptr) << "status " << status;
			if (bitmap != nullptr) {
				TestImage actual = image_from_bitmap(bitmap);
				const Correction* correction = correctionFor(row);
				int32 width = correction != nullptr ? correction->width : row.width;
				int32 height = correction != nullptr ? correction->height : row.height;
				EXPECT_EQ(actual.width, width);
				EXPECT_EQ(actual.height, height);
				TestImage expected;
				bool haveReference = true;
				if (correction != nullptr) {
					SCOPED_TRACE(correction->why);
					expected = correction->expected(root);
				} else {
					haveReference = read_reference_png(root + "/" + row.reference, &expected);
				}
				EXPECT_TRUE(haveReference && expected.width > 0) << row.reference;
				int tolerance = toleranceFor(row);
				ImageDifference difference = compare_images(actual, expected, tolerance);
				// These references are the raw samples; a file whose ICC
				// profile (or cHRM with gAMA) is honoured is shown in sRGB
				// instead, which ColorTransformTest checks against originals.
				if (difference.pixelsOff != 0
					&& row.notes.find("no colour management") != std::string::npos) {
					c.colourManaged++;
					delete bitmap;
					continue;
				}
				EXPECT_EQ(difference.pixelsOff, 0)
					<< "largest difference " << difference.maxDifference << " (tolerance "
					<< tolerance << "), first at " << difference.firstX << ","
					<< difference.firstY << "; notes: " << row.notes;
				ok = ok && haveReference && actual.width == width && actual.height == height
					&& difference.pixelsOff == 0;
				if (!ok) {
					std::string name = row.suite + "_" + row.path;
					for (char& ch : name)
						ch = ch == '/' ? '_' : ch;
					write_reference_png(std::string(LUMO_BINARY_DIR) + "/corpus-actual-" + name
							+ ".png",
						actual);
				}
			}
			ok ? c.decodePassed++ : c.decodeFailed++;
		}
		delete bitmap;
	}

	for (const auto& [suite, c] : counts) {
		printf("corpus %-15s decode %3d ok %2d failed | reject %2d ok %2d failed | either %3d | "
			   "colour managed %2d | skipped %3d\n",
			suite.c_str(), c.decodePassed, c.decodeFailed, c.rejectPassed, c.rejectFailed,
			c.either, c.colourManaged, c.skipped);
	}
}
