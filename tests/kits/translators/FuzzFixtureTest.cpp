// Inputs the fuzz campaigns found, kept so that what they exposed stays
// fixed: each must fail with its status, without a crash, a leak or a
// sanitizer report.

#include "TranslatorTestImage.h"

#include <gtest/gtest.h>

#include <DataIO.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>

#include <string>

TEST(FuzzFixture, FoundInputsFailCleanly)
{
	const struct {
		const char* file;
		translator_id id;
		status_t expected;
	} cases[] = {
		// A grid whose canvas (4096 x 60928) dwarfs the size its image claims
		// (16 x 24): refused by libheif's side limit before a minute of decoding.
		{"heif-grid-larger-than-claimed.heic", 8, B_NO_MEMORY},
		// AV1 data that fails to decode; libheif 1.15 leaks dav1d's copy of it
		// (suppressed in lsan.supp: it is the library's).
		{"avif-dav1d-leak-1.avif", 8, B_ILLEGAL_DATA},
		{"avif-dav1d-leak-2.avif", 8, B_ILLEGAL_DATA},
		// 127 x 524352 RLE4 with a few hundred bytes of data: within the
		// limits, so slow under the sanitizers, but refused once the data ends.
		{"bmp-tall-rle4-cut-short.bmp", 4, B_ILLEGAL_DATA},
		// An nclx colour box whose primaries libheif does not know: it hands
		// over the profile and an error, and the profile must still be freed.
		// The picture itself decodes.
		{"heif-nclx-unknown-primaries.heic", 8, B_OK},
		// Entries claiming sizes whose product overflows 64 bits, when the
		// largest is chosen: refused as too large.
		{"ico-huge-entry-sizes.ico", 12, B_NO_MEMORY},
		// An icon whose PNG claims 4282257283 x 3774365198: choosing the
		// biggest entry multiplied the sides past 64 signed bits (UBSan).
		{"ico-area-overflow.ico", 12, B_NO_MEMORY},
		// A DNG whose colour filter pattern lies past the end of the file:
		// libraw 0.20 reads wild memory on it, so the directory entries are
		// checked before libraw sees the file, and it is not taken.
		{"raw-cfa-pattern-past-the-end.dng", 15, B_NO_TRANSLATOR},
		// Ancillary chunks declaring 1.9 and 1.6 GB in files of a few dozen
		// bytes: libpng 1.6.39 only warns that they pass the chunk limit,
		// then allocates them whole. Skipped or kept within the limit.
		{"png-text-chunk-claims-1-9-gb.png", 2, B_ILLEGAL_DATA},
		{"png-exif-chunk-claims-1-6-gb.png", 2, B_ILLEGAL_DATA},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.file);
		std::string bytes = TranslatorRun::ReadFile(
			std::string(LUMO_SOURCE_DIR) + "/tests/kits/translators/fuzz-fixtures/" + c.file);
		ASSERT_FALSE(bytes.empty());
		BMemoryIO source(bytes.data(), bytes.size());
		BMallocIO destination;
		EXPECT_EQ(BTranslatorRoster::Default()->Translate(c.id, &source, nullptr, &destination,
					  B_TRANSLATOR_BITMAP),
			c.expected);
	}
}
