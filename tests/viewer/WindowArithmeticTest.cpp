#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "KeyTable.h"
#include "ScrollFit.h"
#include "StatusLine.h"

TEST(ScrollFitTest, LargeImageInTheStartingWindow)
{
	ScrollFit fit(640, 480, 19, 14, 1000, 800);
	EXPECT_FLOAT_EQ(fit.horizontal.proportion, 0.626f);
	EXPECT_FLOAT_EQ(fit.horizontal.rangeMax, 374);
	EXPECT_FLOAT_EQ(fit.horizontal.smallStep, 80);
	EXPECT_FLOAT_EQ(fit.horizontal.largeStep, 320);
	EXPECT_FLOAT_EQ(fit.vertical.proportion, 0.54125f);
	EXPECT_FLOAT_EQ(fit.vertical.rangeMax, 367);
	EXPECT_FLOAT_EQ(fit.vertical.smallStep, 60);
	EXPECT_FLOAT_EQ(fit.vertical.largeStep, 240);
}

TEST(ScrollFitTest, SmallAndDegenerateImages)
{
	struct Case {
		const char* what;
		float imageWidth;
		float proportion, rangeMax;
	} cases[] = {
	    {"smaller than the view", 313, 2, 0},
	    {"exactly the visible width", 626, 1, 0},
	    {"one pixel wide: a full thumb", 0, 1, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		ScrollFit fit(640, 480, 19, 14, c.imageWidth, 800);
		EXPECT_TRUE(std::isfinite(fit.horizontal.proportion));
		EXPECT_FLOAT_EQ(fit.horizontal.proportion, c.proportion);
		EXPECT_FLOAT_EQ(fit.horizontal.rangeMax, c.rangeMax);
	}
	// Steps grow with the window, not with the image.
	ScrollFit wide(1280, 960, 19, 14, 0, 0);
	EXPECT_FLOAT_EQ(wide.horizontal.smallStep, 160);
	EXPECT_FLOAT_EQ(wide.vertical.largeStep, 480);
}

TEST(StatusLineTest, FormatsExtentsAndName)
{
	char line[StatusLine::kBufferSize];
	StatusLine::Format(line, sizeof(line), BRect(0, 0, 639, 479), "photo.jpg");
	EXPECT_STREQ(line, "Width: 639 Height: 479,  File Name: photo.jpg ");
	StatusLine::Format(line, sizeof(line), BRect(0, 0, 0, 0), nullptr);
	EXPECT_STREQ(line, "Width: 0 Height: 0,  File Name: No File ");
}

// However long the name, the write stays inside the buffer it is given.
TEST(StatusLineTest, LongNamesAreCutNotOverrun)
{
	std::string name(5000, 'n');
	char line[64 + 8];
	std::memset(line, '#', sizeof(line));
	StatusLine::Format(line, 64, BRect(0, 0, 9, 9), name.c_str());
	EXPECT_EQ(std::strlen(line), 63u);
	for (size_t i = 64; i < sizeof(line); i++)
		EXPECT_EQ(line[i], '#');
}

TEST(KeyTableTest, EveryKeyOfTheTable)
{
	struct Case {
		const char* bytes;
		int32 length;
		KeyTable::Action action;
	} cases[] = {
	    {"\x08", 1, KeyTable::kPrevImage},
	    {"\x1b", 1, KeyTable::kLeaveModes},
	    {"\x1c", 1, KeyTable::kScrollLeft},
	    {"\x1d", 1, KeyTable::kScrollRight},
	    {"\x1e", 1, KeyTable::kScrollUp},
	    {"\x1f", 1, KeyTable::kScrollDown},
	    {" ", 1, KeyTable::kNextImage},
	    {"-", 1, KeyTable::kRemoveImage},
	    {"a", 1, KeyTable::kToggleAspect},
	    {"e", 1, KeyTable::kSettings},
	    {"f", 1, KeyTable::kFullScreen},
	    {"i", 1, KeyTable::kToggleInterface},
	    {"l", 1, KeyTable::kToggleScale},
	    {"q", 1, KeyTable::kQuit},
	    {"r", 1, KeyTable::kRandomImage},
	    {"t", 1, KeyTable::kSlideShow},
	    {"x", 1, KeyTable::kQuit},
	    // Upper case and other bytes are the platform's.
	    {"A", 1, KeyTable::kPassOn},
	    {"Q", 1, KeyTable::kPassOn},
	    {"\x0a", 1, KeyTable::kPassOn},
	    {"\xff", 1, KeyTable::kPassOn},
	    // A character of several bytes does nothing at all.
	    {"\xc3\xa9", 2, KeyTable::kIgnore},
	    {"\xe2\x80\xa6", 3, KeyTable::kIgnore},
	    {"", 0, KeyTable::kIgnore},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::PrintToString(std::string(c.bytes, c.length)));
		EXPECT_EQ(KeyTable::Lookup(c.bytes, c.length), c.action);
	}
}
