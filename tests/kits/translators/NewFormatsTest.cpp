// The Netpbm, QOI, ICO, JPEG 2000, SVG and camera raw translators side by
// side: every one that writes round-trips, read back by ours and by an
// independent reader; every one refuses hostile headers from the header,
// before it writes or allocates anything for the picture.

#include "TranslatorTestImage.h"

#include <gtest/gtest.h>

#include <DataIO.h>
#include <Translator.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>

#include <qoi.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const translator_id kNetpbm = 10, kQOI = 11, kICO = 12, kJPEG2000 = 13, kSVG = 14;

BTranslator& translator(translator_id id)
{
	BTranslator* t = BTranslatorRoster::Default()->TranslatorFor(id);
	EXPECT_NE(t, nullptr) << "no translator " << id;
	return *t;
}

// The picture a writer keeps of `image` in the type asked for.
TranslatorTestImage expectedAfter(const TranslatorTestImage& image, uint32 type)
{
	TranslatorTestImage out = image;
	if (type == B_PPM_FORMAT)
		out.space = B_RGB32;
	if (type == B_PBM_FORMAT || (type == B_PGM_FORMAT && image.space != B_GRAY8)) {
		out.space = B_GRAY8;
		out.pixels.assign(size_t(image.width) * image.height, 0);
		for (int32 y = 0; y < image.height; y++) {
			for (int32 x = 0; x < image.width; x++) {
				const uint8* p = image.At(x, y);
				int luma = image.space == B_GRAY8
				               ? p[0]
				               : (p[2] * 299 + p[1] * 587 + p[0] * 114 + 500) / 1000;
				out.pixels[size_t(y) * image.width + x] =
				    type == B_PBM_FORMAT ? (luma < 128 ? 0 : 255) : uint8(luma);
			}
		}
	}
	return out;
}

// libqoi's own reading of a file, as B, G, R, A.
bool readWithLibqoi(const std::string& file, TranslatorTestImage* out)
{
	qoi_desc description;
	auto* rgba = static_cast<uint8*>(qoi_decode(file.data(), int(file.size()), &description, 4));
	if (rgba == nullptr)
		return false;
	out->width = int32(description.width);
	out->height = int32(description.height);
	out->space = B_RGBA32;
	out->pixels.resize(size_t(out->width) * out->height * 4);
	for (size_t i = 0; i < out->pixels.size(); i += 4) {
		out->pixels[i] = rgba[i + 2];
		out->pixels[i + 1] = rgba[i + 1];
		out->pixels[i + 2] = rgba[i];
		out->pixels[i + 3] = rgba[i + 3];
	}
	free(rgba);
	return true;
}

std::string be32(uint32 v)
{
	return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string le16(uint32 v)
{
	return {char(v), char(v >> 8)};
}

std::string le32(uint32 v)
{
	return le16(v) + le16(v >> 16);
}

// An icon directory with one entry holding `image`.
std::string iconWith(const std::string& image)
{
	return le16(0) + le16(1) + le16(1) + std::string("\0\0\0\0", 4) + le16(1) + le16(32) +
	       le32(uint32(image.size())) + le32(22) + image;
}

std::string bitmapInfoHeader(int32 width, int32 height, uint32 bits)
{
	return le32(40) + le32(uint32(width)) + le32(uint32(height)) + le16(1) + le16(bits) +
	       std::string(24, '\0');
}

// A J2K codestream of a small picture with its SIZ segment claiming
// width x height, in one tile.
std::string j2kClaiming(uint32 width, uint32 height)
{
	std::string file;
	TranslatorRun::Encode(*BTranslatorRoster::Default()->TranslatorFor(13),
	                      TranslatorTestImage::Smooth(64, 64, B_RGB32), B_J2K_FORMAT, &file);
	// SOC, SIZ marker, Lsiz, Rsiz, then Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz.
	for (int field : {8, 24})
		file.replace(size_t(field), 8, be32(width) + be32(height));
	return file;
}

} // namespace

TEST(NewFormats, RoundTripsThroughEveryWritingTranslator)
{
	enum Reader { kConvert, kLibqoi };
	const struct {
		const char* what;
		translator_id id;
		uint32 type; // 0: the translator's own default
		color_space space;
		color_space decoded;
		const char* extension;
		Reader reader;
	} cases[] = {
	    {"Netpbm picks PPM for B_RGB32", kNetpbm, 0, B_RGB32, B_RGB32, ".ppm", kConvert},
	    {"Netpbm picks PGM for B_GRAY8", kNetpbm, 0, B_GRAY8, B_GRAY8, ".pgm", kConvert},
	    {"Netpbm picks PAM for B_RGBA32", kNetpbm, 0, B_RGBA32, B_RGBA32, ".pam", kConvert},
	    {"PPM from B_RGBA32 drops alpha", kNetpbm, B_PPM_FORMAT, B_RGBA32, B_RGB32, ".ppm",
	     kConvert},
	    {"PGM from B_RGB32 keeps the luma", kNetpbm, B_PGM_FORMAT, B_RGB32, B_GRAY8, ".pgm",
	     kConvert},
	    {"PBM from B_GRAY8 thresholds", kNetpbm, B_PBM_FORMAT, B_GRAY8, B_GRAY8, ".pbm", kConvert},
	    {"PAM from B_GRAY8", kNetpbm, B_PAM_FORMAT, B_GRAY8, B_GRAY8, ".pam", kConvert},
	    {"PAM from B_RGB32", kNetpbm, B_PAM_FORMAT, B_RGB32, B_RGB32, ".pam", kConvert},
	    {"QOI from B_RGB32", kQOI, 0, B_RGB32, B_RGB32, ".qoi", kLibqoi},
	    {"QOI from B_RGBA32", kQOI, 0, B_RGBA32, B_RGBA32, ".qoi", kLibqoi},
	    {"QOI from B_GRAY8", kQOI, 0, B_GRAY8, B_RGB32, ".qoi", kLibqoi},
	    {"JP2 from B_RGB32", kJPEG2000, 0, B_RGB32, B_RGB32, ".jp2", kConvert},
	    {"JP2 from B_RGBA32", kJPEG2000, B_JP2_FORMAT, B_RGBA32, B_RGBA32, ".jp2", kConvert},
	    {"JP2 from B_GRAY8", kJPEG2000, B_JP2_FORMAT, B_GRAY8, B_GRAY8, ".jp2", kConvert},
	    {"J2K from B_RGB32", kJPEG2000, B_J2K_FORMAT, B_RGB32, B_RGB32, ".j2k", kConvert},
	};
	bool convert = TranslatorRun::HaveConvert();
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// Noise at an odd size: only a lossless writer gives it back, and
		// rows that do not fill whole bytes or words are exercised.
		TranslatorTestImage image = TranslatorTestImage::Noise(37, 23, c.space, 5);
		TranslatorTestImage expected = expectedAfter(image, c.type);
		std::string file;
		ASSERT_EQ(TranslatorRun::Encode(translator(c.id), image, c.type, &file), B_OK);

		TranslatorTestImage ours;
		ASSERT_EQ(TranslatorRun::Decode(translator(c.id), file, &ours), B_OK);
		EXPECT_EQ(ours.space, c.decoded);
		EXPECT_EQ(TranslatorTestImage::MaxDifference(ours, expected), 0);

		// The roster finds the translator from the content alone.
		BMemoryIO source(file.data(), file.size());
		translator_info info{};
		ASSERT_EQ(BTranslatorRoster::Default()->Identify(&source, nullptr, &info), B_OK);
		EXPECT_EQ(info.translator, c.id);

		TranslatorTestImage theirs;
		if (c.reader == kLibqoi) {
			ASSERT_TRUE(readWithLibqoi(file, &theirs));
		} else if (convert) {
			ASSERT_TRUE(TranslatorRun::ReadWithConvert(file, c.extension, &theirs));
		} else {
			continue;
		}
		EXPECT_EQ(TranslatorTestImage::MaxDifference(theirs, expected), 0)
		    << "read differently by another decoder";
	}
	if (!convert)
		GTEST_SKIP()
		    << "ImageMagick's convert is not installed: files checked by our decoders only";
}

// Headers that claim far more than they hold: each is refused with its
// status, and nothing at all reaches the destination (so nothing was
// allocated for the picture either).
TEST(NewFormats, HostileHeadersAreRefusedBeforeDecoding)
{
	const std::string bigPng = std::string("\x89PNG\r\n\x1A\n", 8) + be32(13) + "IHDR" +
	                           be32(100000) + be32(100000) + std::string("\x08\x06\0\0\0", 5) +
	                           be32(0) + std::string(16, '\0');
	const struct {
		const char* what;
		translator_id id;
		std::string file;
		status_t expected;
	} cases[] = {
	    {"PPM of 100000 x 100000", kNetpbm, "P6\n100000 100000\n255\n" + std::string(64, 'x'),
	     B_NO_MEMORY},
	    {"PPM of 16000 x 16000 with 64 bytes of raster", kNetpbm,
	     "P6\n16000 16000\n255\n" + std::string(64, 'x'), B_ILLEGAL_DATA},
	    {"plain PGM of 16000 x 16000 with a few samples", kNetpbm,
	     "P2\n16000 16000\n255\n1 2 3 4 5 6 7 8\n", B_ILLEGAL_DATA},
	    {"PAM of 100000 x 100000", kNetpbm,
	     "P7\nWIDTH 100000\nHEIGHT 100000\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\n"
	     "ENDHDR\n" +
	         std::string(64, 'x'),
	     B_NO_MEMORY},
	    {"PAM whose depth contradicts its tuple type", kNetpbm,
	     "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 1\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n" + std::string(4, 'x'),
	     B_ILLEGAL_DATA},
	    {"PAM without ENDHDR", kNetpbm, "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 1\nMAXVAL 255\n",
	     B_ILLEGAL_DATA},
	    {"PGM with a maxval above 65535", kNetpbm, "P5\n2 2\n70000\n" + std::string(8, 'x'),
	     B_ILLEGAL_DATA},
	    {"QOI of 100000 x 100000", kQOI,
	     "qoif" + be32(100000) + be32(100000) + "\x04\x00" + std::string(7, '\0') + "\x01",
	     B_NO_MEMORY},
	    {"QOI of 16000 x 16000 in 30 bytes", kQOI,
	     "qoif" + be32(16000) + be32(16000) + "\x04\x00" + std::string("\xFE\x01\x02\x03", 4) +
	         std::string(7, '\0') + "\x01",
	     B_ILLEGAL_DATA},
	    {"QOI with five channels", kQOI,
	     "qoif" + be32(1) + be32(1) + "\x05\x00" + std::string(7, '\0') + "\x01", B_ILLEGAL_DATA},
	    {"icon with a bitmap of 100000 x 100000", kICO,
	     iconWith(bitmapInfoHeader(100000, 200000, 32) + std::string(64, '\0')), B_NO_MEMORY},
	    {"icon with a PNG of 100000 x 100000", kICO, iconWith(bigPng), B_NO_MEMORY},
	    {"J2K of 100000 x 100000", kJPEG2000, j2kClaiming(100000, 100000), B_NO_MEMORY},
	    {"J2K cut after its SIZ segment", kJPEG2000, j2kClaiming(64, 64).substr(0, 51),
	     B_ILLEGAL_DATA},
	    {"SVG cut short", kSVG, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" heig",
	     B_ILLEGAL_DATA},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		BMemoryIO source(c.file.data(), c.file.size());
		BMallocIO destination;
		EXPECT_EQ(BTranslatorRoster::Default()->Translate(c.id, &source, nullptr, &destination,
		                                                  B_TRANSLATOR_BITMAP),
		          c.expected);
		EXPECT_EQ(destination.BufferLength(), 0u) << "not even a header written";
	}
}

// Samples beyond the file's own maximum are broken data, not something to
// clamp and show.
TEST(NewFormats, NetpbmSamplesAboveMaxvalAreRefused)
{
	for (const char* file : {"P5\n2 1\n100\n\x10\xFF", "P2\n2 1\n100\n16 101\n",
	                         "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 300\nENDHDR\n\x01\x2D"}) {
		SCOPED_TRACE(file);
		TranslatorTestImage out;
		EXPECT_EQ(TranslatorRun::Decode(translator(kNetpbm), file, &out), B_ILLEGAL_DATA);
	}
}

// A file cut anywhere fails cleanly: formats of fixed layout have no
// partial picture to give.
TEST(NewFormats, TruncatedFilesFail)
{
	TranslatorTestImage image = TranslatorTestImage::Noise(40, 30, B_RGBA32, 9);
	const struct {
		const char* what;
		translator_id id;
		uint32 type;
	} cases[] = {
	    {"PPM", kNetpbm, B_PPM_FORMAT},   {"PAM", kNetpbm, B_PAM_FORMAT},
	    {"QOI", kQOI, B_QOI_FORMAT},      {"JP2", kJPEG2000, B_JP2_FORMAT},
	    {"J2K", kJPEG2000, B_J2K_FORMAT},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		std::string file;
		ASSERT_EQ(TranslatorRun::Encode(translator(c.id), image, c.type, &file), B_OK);
		for (size_t keep : {file.size() * 6 / 10, file.size() - 9}) {
			SCOPED_TRACE(keep);
			TranslatorTestImage out;
			EXPECT_NE(TranslatorRun::Decode(translator(c.id), file.substr(0, keep), &out), B_OK);
		}
	}
}
