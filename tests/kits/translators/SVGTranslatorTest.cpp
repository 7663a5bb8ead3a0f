// The SVG translator: which documents it takes, the size it draws them at,
// what the drawing holds, and that nothing outside the file is ever read.

#include "TranslatorTestImage.h"

#include <gtest/gtest.h>

#include <Bitmap.h>
#include <TranslationUtils.h>
#include <Translator.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

BTranslator& svg()
{
	return *BTranslatorRoster::Default()->TranslatorFor(14);
}

// Adding 16 to MAX_WBITS makes zlib write a gzip header and trailer instead of its own wrapper.
// deflateBound has to come after deflateInit2, since it sizes the buffer for that wrapper; with
// that much room one deflate call with Z_FINISH takes the whole text, and total_out then trims the
// string to what was written.
std::string gzipped(const std::string& text)
{
	z_stream z = {};
	deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
	std::string out(deflateBound(&z, uLong(text.size())), '\0');
	z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
	z.avail_in = uInt(text.size());
	z.next_out = reinterpret_cast<Bytef*>(out.data());
	z.avail_out = uInt(out.size());
	deflate(&z, Z_FINISH);
	out.resize(z.total_out);
	deflateEnd(&z);
	return out;
}

// Three bytes become one 24-bit number and then four digits of six bits each. A short last group
// counts its missing bytes as zero and puts '=' in their places: the single byte 0xFF gives v =
// 0xFF0000, digits 63 and 48, so "/w==". The uint8 casts keep bytes above 127 from spreading their
// sign over the rest of v.
std::string base64(const std::string& bytes)
{
	static const char kDigits[] =
	    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	std::string out;
	for (size_t i = 0; i < bytes.size(); i += 3) {
		uint32 v = uint32(uint8(bytes[i])) << 16;
		if (i + 1 < bytes.size())
			v |= uint32(uint8(bytes[i + 1])) << 8;
		if (i + 2 < bytes.size())
			v |= uint8(bytes[i + 2]);
		out += kDigits[v >> 18];
		out += kDigits[(v >> 12) & 63];
		out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
		out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
	}
	return out;
}

// Left open after a space, so that a test can add attributes and then close the tag with "/>" or
// ">". The xlink prefix is declared here because the xlink:href of an image element needs it.
const char* kSvgOpen = "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                       "xmlns:xlink=\"http://www.w3.org/1999/xlink\" ";

} // namespace

TEST(SVGTranslator, TakesSvgDocumentsOnly)
{
	const struct {
		const char* what;
		std::string file;
		// Zero stands for a refusal, because TranslatorRun::Identify returns 0 when the translator
		// reports an error.
		uint32 type;
	} cases[] = {
	    {"a bare root", std::string(kSvgOpen) + "width=\"4\" height=\"4\"/>", B_SVG_FORMAT},
	    {"declaration, comment and doctype first",
	     "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<!DOCTYPE svg PUBLIC "
	     "\"-//W3C//DTD SVG 1.1//EN\" \"x\" [ <!ENTITY a \"b\"> ]>\n" +
	         std::string(kSvgOpen) + "/>",
	     B_SVG_FORMAT},
	    {"a prefixed root", "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\"/>", B_SVG_FORMAT},
	    {"gzip-compressed", gzipped(std::string(kSvgOpen) + "/>"), B_SVGZ_FORMAT},
	    {"an HTML page with an inline drawing", "<!DOCTYPE html><html><svg/></html>", 0},
	    {"another XML document", "<?xml version=\"1.0\"?><svgx/>", 0},
	    {"text that mentions svg", "this is <svg> in a sentence", 0},
	    {"gzip of something else", gzipped("<html/>"), 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(TranslatorRun::Identify(svg(), c.file), c.type);
	}
}

TEST(SVGTranslator, DrawsAtTheDocumentsSizeOrTheDefault)
{
	// Without a usable width and height the view box decides: its longer side becomes 1024 and the
	// other follows, so 100 x 400 gives 1024 * 100 / 400 = 256 wide. The oversized case shrinks
	// both sides tenfold, 327670 to 32767 and 20 to 2.
	const struct {
		const char* what;
		const char* attributes;
		int32 width;
		int32 height;
	} cases[] = {
	    {"pixels", "width=\"120\" height=\"80\"", 120, 80},
	    {"inches at 96 dpi", "width=\"1in\" height=\"0.5in\"", 96, 48},
	    {"a view box only: 1024 on the long side", "viewBox=\"0 0 200 100\"", 1024, 512},
	    {"a tall view box", "viewBox=\"0 0 100 400\"", 256, 1024},
	    {"percentages and a view box", "width=\"100%\" height=\"100%\" viewBox=\"0 0 300 150\"",
	     1024, 512},
	    {"no size at all", "", 1024, 1024},
	    {"wider than any surface: scaled down, proportions kept", "width=\"327670\" height=\"20\"",
	     32767, 2},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		TranslatorTestImage out;
		ASSERT_EQ(TranslatorRun::Decode(svg(), std::string(kSvgOpen) + c.attributes + "/>", &out),
		          B_OK);
		EXPECT_EQ(out.width, c.width);
		EXPECT_EQ(out.height, c.height);
	}
}

TEST(SVGTranslator, DrawsWithStraightAlpha)
{
	const std::string document =
	    std::string(kSvgOpen) +
	    "width=\"40\" height=\"20\">"
	    "<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#3366CC\"/>"
	    "<rect x=\"20\" y=\"0\" width=\"20\" height=\"20\" fill=\"#00FF00\" "
	    "fill-opacity=\"0.5\"/></svg>";
	for (const std::string& file : {document, gzipped(document)}) {
		TranslatorTestImage out;
		ASSERT_EQ(TranslatorRun::Decode(svg(), file, &out), B_OK);
		ASSERT_EQ(out.space, B_RGBA32);
		// B_RGBA32 bytes lie in the order blue, green, red, alpha, so #3366CC reads back as CC,
		// 66, 33.
		const uint8* solid = out.At(10, 10);
		EXPECT_EQ(solid[0], 0xCC);
		EXPECT_EQ(solid[1], 0x66);
		EXPECT_EQ(solid[2], 0x33);
		EXPECT_EQ(solid[3], 255);
		// Half-covered green stays full green, its coverage in alpha.
		const uint8* half = out.At(30, 10);
		EXPECT_EQ(half[1], 255);
		EXPECT_NEAR(half[3], 128, 1);
	}
}

// A document that points at a picture beside it, at an absolute file: URL
// and at the network: none of them is read. A data: URL, inside the file,
// is drawn, so the drawing shows what an external picture would have done.
TEST(SVGTranslator, ReadsNothingOutsideTheFile)
{
	std::string folder = TranslatorRun::TempPath("-svg");
	ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
	TranslatorTestImage red;
	red.width = red.height = 4;
	red.space = B_RGB32;
	for (int i = 0; i < 16; i++)
		red.pixels.insert(red.pixels.end(), {0, 0, 255, 255});
	std::string png;
	ASSERT_EQ(TranslatorRun::Encode(*BTranslatorRoster::Default()->TranslatorFor(2), red,
	                                B_PNG_FORMAT, &png),
	          B_OK);
	std::string picture = folder + "/red.png";
	// The unnamed stream is destroyed at the end of the statement, which flushes and closes the
	// file before the document is drawn.
	std::ofstream(picture, std::ios::binary) << png;

	// Each picture is 10 units wide and starts at its own multiple of 10, so the four never
	// overlap and can be sampled one by one.
	auto image = [](int32 x, const std::string& href) {
		return "<image x=\"" + std::to_string(x) +
		       "\" y=\"0\" width=\"10\" height=\"10\" "
		       "xlink:href=\"" +
		       href + "\"/>";
	};
	std::string document = std::string(kSvgOpen) + "width=\"40\" height=\"10\">" +
	                       image(0, "data:image/png;base64," + base64(png)) + image(10, "red.png") +
	                       image(20, "file://" + picture) +
	                       image(30, "http://127.0.0.1:9/red.png") + "</svg>";
	// The document sits in the same folder as red.png, so the relative reference would find a real
	// picture if it were followed.
	std::string path = folder + "/document.svg";
	std::ofstream(path, std::ios::binary) << document;

	// Through the road the viewer takes from a path.
	BBitmap* bitmap = BTranslationUtils::GetBitmap(path.c_str());
	ASSERT_NE(bitmap, nullptr) << BTranslationUtils::LastStatus();
	const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
	// Reads the alpha byte in row 5 at column x; 5, 15, 25 and 35 fall in the middle of the four
	// pictures. The row step is BytesPerRow, which need not equal the width times four.
	auto alphaAt = [&](int32 x) { return bits[size_t(x) * 4 + 5 * bitmap->BytesPerRow() + 3]; };
	EXPECT_EQ(alphaAt(5), 255) << "the data: URL is drawn";
	EXPECT_EQ(alphaAt(15), 0) << "the picture beside the file was read";
	EXPECT_EQ(alphaAt(25), 0) << "the file: URL was read";
	EXPECT_EQ(alphaAt(35), 0);
	delete bitmap;
	// rmdir removes only an empty folder, so both files go first.
	unlink(picture.c_str());
	unlink(path.c_str());
	rmdir(folder.c_str());
}
