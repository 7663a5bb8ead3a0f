// The camera raw translator on small DNG files made here: a Bayer mosaic
// of a grey scene seen through a red channel half as sensitive, with the
// white balance that undoes it recorded in the file, and an orientation.

#include "TranslatorTestImage.h"

#include <gtest/gtest.h>

#include <DataIO.h>
#include <Translator.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

BTranslator& cameraRaw()
{
	return *BTranslatorRoster::Default()->TranslatorFor(15);
}

// A little-endian TIFF directory with its out-of-line values.
class TiffWriter {
public:
	void Add(uint16 tag, uint16 type, std::vector<int64> values)
	{
		std::string bytes;
		for (int64 v : values) {
			int size = type == 1 ? 1 : type == 3 ? 2 : 4;
			for (int i = 0; i < size; i++)
				bytes += char(uint64(v) >> (8 * i));
		}
		fEntries.push_back({tag, type,
		                    uint32(type == 5 || type == 10 ? values.size() / 2 : values.size()),
		                    bytes});
	}
	void Text(uint16 tag, const std::string& text)
	{
		fEntries.push_back({tag, 2, uint32(text.size() + 1), text + '\0'});
	}
	void Rationals(uint16 tag, uint16 type, const std::vector<double>& values)
	{
		std::vector<int64> parts;
		for (double v : values) {
			parts.push_back(int64(std::lround(v * 10000)));
			parts.push_back(10000);
		}
		Add(tag, type, parts);
	}

	// The file, with `data` at the offset the tag `offsetTag` holds.
	std::string Build(uint16 offsetTag, const std::string& data) const
	{
		const uint32 directory = 8;
		uint32 extra = directory + 2 + uint32(fEntries.size()) * 12 + 4;
		std::string values;
		for (const Entry& e : fEntries) {
			if (e.bytes.size() > 4)
				values += e.bytes + std::string(e.bytes.size() & 1, '\0');
		}
		const uint32 dataOffset = extra + uint32(values.size());
		std::string file =
		    std::string("II*\0", 4) + le32(directory) + le16(uint16(fEntries.size()));
		uint32 at = extra;
		for (const Entry& e : fEntries) {
			file += le16(e.tag) + le16(e.type) + le32(e.count);
			if (e.tag == offsetTag) {
				file += le32(dataOffset);
			} else if (e.bytes.size() <= 4) {
				file += e.bytes + std::string(4 - e.bytes.size(), '\0');
			} else {
				file += le32(at);
				at += uint32(e.bytes.size() + (e.bytes.size() & 1));
			}
		}
		return file + le32(0) + values + data;
	}

private:
	static std::string le16(uint32 v) { return {char(v), char(v >> 8)}; }
	static std::string le32(uint32 v) { return le16(v) + le16(v >> 16); }

	struct Entry {
		uint16 tag;
		uint16 type;
		uint32 count;
		std::string bytes;
	};
	std::vector<Entry> fEntries; // in tag order, as TIFF wants them
};

// A width x height DNG, the left half bright and the right half dark, its
// red sites at half the level of the others.
std::string makeDng(uint32 width, uint32 height, uint16 orientation, size_t dataBytes = 0)
{
	TiffWriter tiff;
	tiff.Add(254, 4, {0});
	tiff.Add(256, 4, {width});
	tiff.Add(257, 4, {height});
	tiff.Add(258, 3, {16});
	tiff.Add(259, 3, {1});
	tiff.Add(262, 3, {32803}); // colour filter array
	tiff.Text(271, "Lumo");
	tiff.Text(272, "Test Camera");
	tiff.Add(273, 4, {0});
	tiff.Add(274, 3, {orientation});
	tiff.Add(277, 3, {1});
	tiff.Add(278, 4, {height});
	tiff.Add(279, 4, {int64(width) * height * 2});
	tiff.Add(284, 3, {1});
	tiff.Add(33421, 3, {2, 2});
	tiff.Add(33422, 1, {0, 1, 1, 2}); // RGGB
	tiff.Add(50706, 1, {1, 4, 0, 0});
	tiff.Text(50708, "Lumo Test Camera");
	tiff.Add(50717, 4, {65535});
	// XYZ to camera: the camera sees linear sRGB.
	tiff.Rationals(50721, 10,
	               {3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570});
	// The white balance the camera chose: red at half.
	tiff.Rationals(50728, 5, {0.5, 1, 1});
	tiff.Add(50778, 3, {21}); // D65

	// dataBytes, when given, cuts the data short.
	const size_t size = dataBytes != 0 ? dataBytes : size_t(width) * height * 2;
	std::string data;
	for (uint32 y = 0; y < height && data.size() < size; y++) {
		for (uint32 x = 0; x < width && data.size() < size; x++) {
			uint32 level = x < width / 2 ? 40000 : 8000;
			if (y % 2 == 0 && x % 2 == 0)
				level /= 2;
			data += char(level);
			data += char(level >> 8);
		}
	}
	data.resize(size);
	return tiff.Build(273, data);
}

// The mean of each channel over a block of the picture.
void meanOf(const TranslatorTestImage& image, int32 x0, int32 y0, int32 size, double rgb[3])
{
	rgb[0] = rgb[1] = rgb[2] = 0;
	for (int32 y = y0; y < y0 + size; y++) {
		for (int32 x = x0; x < x0 + size; x++) {
			const uint8* p = image.At(x, y);
			rgb[0] += p[2];
			rgb[1] += p[1];
			rgb[2] += p[0];
		}
	}
	for (int c = 0; c < 3; c++)
		rgb[c] /= size * size;
}

} // namespace

TEST(CameraRawTranslator, DevelopsWithTheCamerasWhiteBalanceUpright)
{
	const struct {
		uint16 orientation;
		int32 width;
		int32 height;
		// Where the bright half of the scene ends up.
		int32 brightX;
		int32 brightY;
		int32 darkX;
		int32 darkY;
	} cases[] = {
	    {1, 64, 48, 8, 20, 48, 20},
	    {3, 64, 48, 48, 20, 8, 20}, // turned half round
	    {6, 48, 64, 20, 8, 20, 48}, // a quarter clockwise: the left half on top
	    {8, 48, 64, 20, 48, 20, 8},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.orientation);
		TranslatorTestImage out;
		ASSERT_EQ(TranslatorRun::Decode(cameraRaw(), makeDng(64, 48, c.orientation), &out), B_OK);
		ASSERT_EQ(out.space, B_RGB32);
		ASSERT_EQ(out.width, c.width);
		ASSERT_EQ(out.height, c.height);
		double bright[3], dark[3];
		meanOf(out, c.brightX, c.brightY, 8, bright);
		meanOf(out, c.darkX, c.darkY, 8, dark);
		EXPECT_GT(bright[1], dark[1] + 60);
		// Grey, as the white balance makes it; without it the weak red
		// channel leaves the dark half a cyan about 36 levels off.
		EXPECT_NEAR(dark[0], dark[1], 4);
		EXPECT_NEAR(dark[2], dark[1], 4);
		// The dark half has a fifth of the bright half's light, which is
		// white: sRGB's curve puts a fifth at 124 (BT.709's at 110).
		EXPECT_NEAR(bright[1], 255, 2);
		EXPECT_NEAR(dark[1], 124, 3);
	}
}

TEST(CameraRawTranslator, BrokenFilesFailCleanly)
{
	const struct {
		const char* what;
		std::string file;
	} cases[] = {
	    {"100000 x 100000 with a few bytes of data", makeDng(100000, 100000, 1, 4096)},
	    {"raw data cut to a tenth", makeDng(64, 48, 1, 64 * 48 * 2 / 10)},
	    {"the directory cut off", makeDng(64, 48, 1).substr(0, 60)},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		BMemoryIO source(c.file.data(), c.file.size());
		BMallocIO destination;
		EXPECT_NE(
		    cameraRaw().Translate(&source, nullptr, nullptr, B_TRANSLATOR_BITMAP, &destination),
		    B_OK);
	}
}

// Memory that counts the bytes read from it.
class CountingIO : public BMemoryIO {
public:
	CountingIO(const void* data, size_t size) : BMemoryIO(data, size) {}
	ssize_t ReadAt(off_t position, void* buffer, size_t size) override
	{
		ssize_t n = BMemoryIO::ReadAt(position, buffer, size);
		if (n > 0)
			fRead += size_t(n);
		return n;
	}
	size_t BytesRead() const { return fRead; }

private:
	size_t fRead = 0;
};

// Every file of a folder is identified; a big one that is not raw must not
// be read whole to find that out.
TEST(CameraRawTranslator, IdentifyReadsOnlyWhatItNeeds)
{
	std::string tiff;
	ASSERT_EQ(TranslatorRun::Encode(*BTranslatorRoster::Default()->TranslatorFor(6),
	                                TranslatorTestImage::Noise(1024, 1024, B_RGB32, 1),
	                                B_TIFF_FORMAT, &tiff),
	          B_OK);
	const struct {
		const char* what;
		std::string file;
	} cases[] = {
	    {"text", std::string(4 << 20, 'x')},
	    {"an ordinary TIFF file", tiff},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		CountingIO source(c.file.data(), c.file.size());
		translator_info info{};
		EXPECT_EQ(cameraRaw().Identify(&source, nullptr, nullptr, &info, 0), B_NO_TRANSLATOR);
		EXPECT_LT(source.BytesRead(), c.file.size() / 8);
	}
}

// Raw files are often TIFF files too. The raw translator rates itself
// above the TIFF one, so it must leave alone the TIFF files that are not
// raw: every TIFF of the corpora, and the ones our TIFF translator writes.
TEST(CameraRawTranslator, LeavesOrdinaryTiffFilesAlone)
{
	std::vector<std::string> files;
	std::string tiff;
	ASSERT_EQ(TranslatorRun::Encode(*BTranslatorRoster::Default()->TranslatorFor(6),
	                                TranslatorTestImage::Smooth(64, 64, B_RGB32), B_TIFF_FORMAT,
	                                &tiff),
	          B_OK);
	files.push_back(tiff);
	std::ifstream manifest(std::string(LUMO_CORPORA_DIR) + "/MANIFEST.tsv");
	std::string line;
	while (std::getline(manifest, line)) {
		std::istringstream fields(line);
		std::string suite, path;
		std::getline(fields, suite, '\t');
		std::getline(fields, path, '\t');
		if (path.size() > 4 && (path.ends_with(".tif") || path.ends_with(".tiff")))
			files.push_back(
			    TranslatorRun::ReadFile(std::string(LUMO_CORPORA_DIR) + "/" + suite + "/" + path));
	}
	for (size_t i = 0; i < files.size(); i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(TranslatorRun::Identify(cameraRaw(), files[i]), 0u);
	}

	// A DNG is a TIFF file too, and both translators take it: the roster
	// gives it to the raw one, which rates itself higher.
	translator_info info{};
	std::string dng = makeDng(64, 48, 1);
	BMemoryIO source(dng.data(), dng.size());
	ASSERT_EQ(BTranslatorRoster::Default()->Identify(&source, nullptr, &info), B_OK);
	EXPECT_EQ(info.translator, 15u);
	EXPECT_EQ(TranslatorRun::Identify(*BTranslatorRoster::Default()->TranslatorFor(6), dng),
	          B_TIFF_FORMAT);
	const translation_format* tiffFormats = nullptr;
	int32 count = 0;
	BTranslatorRoster::Default()->GetInputFormats(6, &tiffFormats, &count);
	ASSERT_GT(count, 0);
	EXPECT_GT(info.quality * info.capability, tiffFormats[0].quality * tiffFormats[0].capability);
}
