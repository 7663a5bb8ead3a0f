// A file cut short: the formats shown while they arrive give the rows that
// came and say that the file is truncated; a whole file says nothing.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <Bitmap.h>
#include <BitmapStream.h>
#include <DataIO.h>
#include <TranslationUtils.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>

#include "TranslationTestImages.h"

namespace {

std::string sample(const char* name)
{
	std::ifstream in(std::string(LUMO_SOURCE_DIR) + "/samples/" + name, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// A photo-like picture written by the translator with that id and type.
std::string encoded(translator_id id, uint32 type)
{
	std::unique_ptr<BBitmap> bitmap(
	    bitmap_from_image(make_test_picture(256, 256, 7, false), B_RGB32));
	BBitmapStream source(bitmap.get());
	BMallocIO out;
	status_t status = BTranslatorRoster::Default()->Translate(id, &source, nullptr, &out, type);
	BBitmap* back = nullptr;
	source.DetachBitmap(&back);
	if (status != B_OK)
		return "";
	return std::string(static_cast<const char*>(out.Buffer()), out.BufferLength());
}

} // namespace

TEST(TruncatedInputTest, CutShortFilesSaySo)
{
	struct Case {
		const char* what;
		std::string data;
	} cases[] = {
	    {"JPEG", sample("01-dusk.jpg")},
	    {"GIF", sample("03-rings.gif")},
	    {"PNG", encoded(2, 'PNG ')},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		ASSERT_GT(c.data.size(), 1000u);
		BMemoryIO whole(c.data.data(), c.data.size());
		std::unique_ptr<BBitmap> full(BTranslationUtils::GetBitmap(&whole));
		ASSERT_NE(full, nullptr);
		EXPECT_EQ(BTranslationUtils::LastStatus(), B_OK);

		BMemoryIO cut(c.data.data(), c.data.size() * 6 / 10);
		std::unique_ptr<BBitmap> part(BTranslationUtils::GetBitmap(&cut));
		ASSERT_NE(part, nullptr);
		EXPECT_EQ(BTranslationUtils::LastStatus(), B_PARTIAL_READ);
		EXPECT_EQ(part->Bounds(), full->Bounds());
	}
}
