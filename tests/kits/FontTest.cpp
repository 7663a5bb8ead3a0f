/*
 * Pins down how the system fonts and BFont objects pick a face, measure text and shorten it to a
 * width. Widths are mostly compared with one another instead of with fixed pixel numbers, while
 * the plain font's family, size and rough height are checked directly. Tests that change a font do
 * so on their own BFont and only read the shared system fonts, so they can run in any order. The
 * last test measures through the shared plain font from several threads at once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include <Font.h>

TEST(FontTest, SystemFonts)
{
	font_family family;
	font_style style;
	be_plain_font->GetFamilyAndStyle(&family, &style);
	EXPECT_STREQ(family, "DejaVu Sans");
	EXPECT_EQ(be_plain_font->Size(), 12.0f);
	EXPECT_EQ(be_bold_font->Size(), 12.0f);
	EXPECT_NE(be_bold_font->Face() & B_BOLD_FACE, 0);

	const char* text = "Lumo View 1.5.1";
	EXPECT_GT(be_bold_font->StringWidth(text), be_plain_font->StringWidth(text));
	EXPECT_EQ(be_fixed_font->StringWidth("iiii"), be_fixed_font->StringWidth("WWWW"));
	EXPECT_LT(be_plain_font->StringWidth("iiii"), be_plain_font->StringWidth("WWWW"));

	font_height height;
	be_plain_font->GetHeight(&height);
	EXPECT_GE(height.ascent, 8);
	EXPECT_LE(height.ascent, 14);
	EXPECT_GE(height.descent, 2);
	EXPECT_LE(height.descent, 5);
	EXPECT_GE(height.leading, 0);
}

TEST(FontTest, WidthsGrowWithTextAndSize)
{
	BFont font;
	float previous = 0;
	for (const char* text : {"", "W", "Wi", "Wil", "Wilm", "Wilma"}) {
		float width = font.StringWidth(text);
		// The empty string has width 0, the same as the starting value of previous, so a strict
		// comparison would fail on it.
		if (text[0] == '\0')
			EXPECT_EQ(width, 0);
		else
			EXPECT_GT(width, previous) << text;
		previous = width;
	}
	// The length counts bytes and cuts the text short; on the next line the NUL ends the text
	// first, although 6 bytes are offered.
	EXPECT_EQ(font.StringWidth("Wilma", 3), font.StringWidth("Wil"));
	EXPECT_EQ(font.StringWidth("Wil\0ma", 6), font.StringWidth("Wil"));
	EXPECT_EQ(font.StringWidth(nullptr), 0);
	// Bytes that are not UTF-8 are measured, not dropped or fatal.
	EXPECT_GT(font.StringWidth("a\xff\xfe"
	                           "b"),
	          font.StringWidth("ab"));
	EXPECT_GT(font.StringWidth("Grüße"), font.StringWidth("Grue"));

	BFont big(font);
	big.SetSize(24);
	// Glyph widths need not scale exactly with the size, hence the 4 pixels of slack.
	EXPECT_NEAR(big.StringWidth("Wilma Flintstone"), 2 * font.StringWidth("Wilma Flintstone"), 4);
	font_height small, large;
	font.GetHeight(&small);
	big.GetHeight(&large);
	EXPECT_GT(large.ascent, small.ascent * 1.6f);

	const char* strings[] = {"a", "abc"};
	const int32 lengths[] = {1, 3};
	float widths[2];
	font.GetStringWidths(strings, lengths, 2, widths);
	EXPECT_EQ(widths[1], font.StringWidth("abc"));
}

TEST(FontTest, FamiliesFacesAndMasks)
{
	BFont font;
	EXPECT_EQ(font.SetFamilyAndStyle("No Such Family Anywhere", nullptr), B_NAME_NOT_FOUND);
	font_family family;
	font.GetFamilyAndStyle(&family, nullptr);
	EXPECT_STREQ(family, "DejaVu Sans") << "a failed change leaves the font alone";

	ASSERT_EQ(font.SetFamilyAndStyle("DejaVu Sans", "Bold"), B_OK);
	EXPECT_NE(font.Face() & B_BOLD_FACE, 0);
	font.SetFace(B_REGULAR_FACE);
	// Equal widths show that the face change reaches the measuring, not just the flags.
	EXPECT_EQ(font.StringWidth("Bold text"), be_plain_font->StringWidth("Bold text"));

	BFont sized;
	sized.SetSize(30);
	BFont target(be_bold_font);
	// The mask limits what is copied: the size becomes 30 while the bold face stays.
	target.SetTo(sized, B_FONT_SIZE);
	EXPECT_EQ(target.Size(), 30);
	EXPECT_NE(target.Face() & B_BOLD_FACE, 0);
	target.SetTo(sized, B_FONT_ALL);
	EXPECT_EQ(target, sized);
}

TEST(FontTest, TruncateStringFitsTheWidth)
{
	BFont font;
	const std::string text = "/home/user/Pictures/holiday-2024/IMG_20240812_173512.jpg";
	// Half the full width forces a cut in every mode.
	const float width = font.StringWidth(text.c_str()) / 2;
	for (uint32 mode : {B_TRUNCATE_END, B_TRUNCATE_BEGINNING, B_TRUNCATE_MIDDLE}) {
		std::string cut = text;
		font.TruncateString(&cut, mode, width);
		EXPECT_LE(font.StringWidth(cut.c_str()), width) << mode;
		// The lower bound catches a cut that throws away much more than it has to.
		EXPECT_GT(font.StringWidth(cut.c_str()), width - 3 * font.StringWidth("W")) << mode;
		EXPECT_NE(cut.find("\xe2\x80\xa6"), std::string::npos) << mode;
	}
	std::string end = text;
	font.TruncateString(&end, B_TRUNCATE_END, width);
	EXPECT_EQ(end.compare(0, 6, "/home/"), 0);
	std::string fits = "short";
	font.TruncateString(&fits, B_TRUNCATE_END, 1000);
	EXPECT_EQ(fits, "short");

	// A cut never parts a letter from its vowel sign or its virama:
	// परिवार की तस्वीर cut at every width keeps whole syllables.
	const std::string hindi = "\xe0\xa4\xaa\xe0\xa4\xb0\xe0\xa4\xbf\xe0\xa4\xb5\xe0\xa4\xbe"
	                          "\xe0\xa4\xb0 \xe0\xa4\x95\xe0\xa5\x80 \xe0\xa4\xa4\xe0\xa4\xb8"
	                          "\xe0\xa5\x8d\xe0\xa4\xb5\xe0\xa5\x80\xe0\xa4\xb0";
	// Vowel signs and the virama: U+093E to U+094D, bytes E0 A4 BE to E0 A5 8D.
	auto isSign = [&](size_t at) {
		if (at + 3 > hindi.size() || hindi.compare(at, 1, "\xe0") != 0)
			return false;
		// The lead byte E0 adds no bits, so the two later bytes give the code: A4 BF becomes 0x24
		// << 6 | 0x3f = 0x93f.
		uint32 code = ((uint8(hindi[at + 1]) & 0x3f) << 6) | (uint8(hindi[at + 2]) & 0x3f);
		return code >= 0x93e && code <= 0x94d;
	};
	const std::string ellipsis = "\xe2\x80\xa6";
	// Room stays below the full width, so each call has to cut and leave an ellipsis.
	for (float room = 8; room < font.StringWidth(hindi.c_str()); room += 3) {
		for (uint32 mode : {B_TRUNCATE_END, B_TRUNCATE_BEGINNING}) {
			SCOPED_TRACE(std::to_string(room) + " mode " + std::to_string(mode));
			std::string cut = hindi;
			font.TruncateString(&cut, mode, room);
			size_t mark = cut.find(ellipsis);
			ASSERT_NE(mark, std::string::npos);
			if (mode == B_TRUNCATE_END) {
				// The ellipsis offset is also the length of the kept head, which must be an
				// unchanged prefix.
				ASSERT_EQ(hindi.compare(0, mark, cut, 0, mark), 0);
				// What was cut off starts a syllable of its own, and the
				// head does not end in a virama waiting for its consonant.
				EXPECT_FALSE(isSign(mark)) << cut;
				// Testing mark first keeps the unsigned mark - 3 from wrapping when little or no
				// head is left.
				EXPECT_FALSE(mark >= 3 && hindi.compare(mark - 3, 3, "\xe0\xa5\x8d") == 0) << cut;
			} else {
				// Counted back from the end of the original: a 3-byte tail of the 44 bytes starts
				// at 41. An empty tail gives 44, which isSign rejects.
				size_t tail = cut.size() - mark - ellipsis.size();
				EXPECT_FALSE(isSign(hindi.size() - tail)) << "the tail starts with a sign";
			}
		}
	}
}

TEST(FontTest, MeasuringFromManyThreads)
{
	const float expected = be_plain_font->StringWidth("Measured from a thread");
	std::vector<std::thread> threads;
	// Sized before any thread starts, so the elements never move and each thread writes its own
	// without a lock.
	std::vector<float> widths(8);
	for (size_t i = 0; i < widths.size(); i++) {
		// The index is captured by value because the loop goes on changing it.
		threads.emplace_back([&widths, i] {
			BFont font;
			font.SetSize(10 + (i % 3));
			for (int32 k = 0; k < 50; k++)
				font.StringWidth("warm-up");
			widths[i] = be_plain_font->StringWidth("Measured from a thread");
		});
	}
	// Joining first makes the results complete before they are read.
	for (std::thread& t : threads)
		t.join();
	for (float w : widths)
		EXPECT_EQ(w, expected);
}
