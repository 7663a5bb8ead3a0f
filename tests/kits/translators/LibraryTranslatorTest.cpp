// The TIFF, WebP, HEIF/AVIF and JPEG XL translators in the default roster:
// their ids and format lists, and identification by content alone.

#include "TranslatorTestImage.h"

#include <gtest/gtest.h>

#include <TranslatorFormats.h>
#include <TranslatorRoster.h>

#include <string>

TEST(LibraryTranslator, DefaultRosterIdsAndOwnFormatFirst)
{
	const struct {
		translator_id id;
		uint32 own;
	} cases[] = {
		{6, B_TIFF_FORMAT},
		{7, B_WEBP_FORMAT},
		{8, B_HEIF_FORMAT},
		{9, B_JXL_FORMAT},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.id);
		const translation_format* formats = nullptr;
		int32 count = 0;
		ASSERT_EQ(BTranslatorRoster::Default()->GetOutputFormats(c.id, &formats, &count), B_OK);
		// With fewer than two formats, the translator's own format and the bitmap checked below
		// could not both be there.
		ASSERT_GE(count, 2);
		EXPECT_EQ(formats[0].type, c.own);
		EXPECT_EQ(formats[count - 1].type, uint32(B_TRANSLATOR_BITMAP));
		for (int32 i = 0; i < count; i++)
			EXPECT_EQ(formats[i].group, uint32(B_TRANSLATOR_BITMAP));
		// Reuses both variables, so from here on they describe the input formats.
		ASSERT_EQ(BTranslatorRoster::Default()->GetInputFormats(c.id, &formats, &count), B_OK);
		EXPECT_EQ(formats[0].type, c.own);
	}
}

TEST(LibraryTranslator, EachClaimsOnlyItsOwnSignatures)
{
	// The explicit lengths keep the zero bytes, which would otherwise end the string. The literal
	// is split because "\x18f" would read the f as another hex digit. 0x18 is 24, the length of
	// the whole box; for AVIF 0x1c is 28.
	const std::string heic("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24);
	const std::string avif("\0\0\0\x1c" "ftypavif\0\0\0\0avifmif1miaf", 28);
	const struct {
		std::string header;
		uint32 type; // what the roster says it is, 0 for nobody of ours
	} cases[] = {
		{std::string("II*\0\x08\0\0\0", 8), B_TIFF_FORMAT},
		{std::string("MM\0*\0\0\0\x08", 8), B_TIFF_FORMAT},
		{std::string("II+\0\x08\0\0\0", 8), B_TIFF_FORMAT},
		{std::string("RIFF\x10\0\0\0WEBPVP8L", 16), B_WEBP_FORMAT},
		{std::string("RIFF\x10\0\0\0WAVEfmt ", 16), 0},
		{heic, B_HEIF_FORMAT},
		{avif, B_AVIF_FORMAT},
		{std::string("\xff\x0a\xfa\x7f", 4), B_JXL_FORMAT},
		{std::string("\0\0\0\x0cJXL \r\n\x87\n", 12), B_JXL_FORMAT},
		{std::string("just some text"), 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.header));
		// Each header goes to all four translators, so a signature claimed by the wrong one fails
		// as surely as one that is missed.
		for (translator_id id : {6u, 7u, 8u, 9u}) {
			BTranslator* translator = BTranslatorRoster::Default()->TranslatorFor(id);
			ASSERT_NE(translator, nullptr);
			uint32 found = TranslatorRun::Identify(*translator, c.header);
			// True only for the translator the type belongs to. Translator 8 has two types, so an
			// AVIF header must come back as B_AVIF_FORMAT there and as 0 from 6, 7 and 9. A row of
			// type 0 expects 0 from all four.
			bool ours = (id == 6 && c.type == B_TIFF_FORMAT) || (id == 7 && c.type == B_WEBP_FORMAT)
				|| (id == 8 && (c.type == B_HEIF_FORMAT || c.type == B_AVIF_FORMAT))
				|| (id == 9 && c.type == B_JXL_FORMAT);
			EXPECT_EQ(found, ours ? c.type : 0u) << "translator " << id;
		}
	}
}
