/*
 * Checks two calculations behind the main window without opening one. ScrollFit turns window size,
 * bar sizes and image extents into scroll bar settings, and StatusLine::Format writes the status
 * text into the caller's buffer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ScrollFit.h"
#include "StatusLine.h"

TEST(ScrollFitTest, LargeImageInTheStartingWindow)
{
	// Across, 640 - 14 leaves 626 visible, so the proportion is 626 / 1000 and the range 1000 -
	// 626 = 374. Down, 480 - 19 - 14 - 14 leaves 433, which gives 433 / 800 and 367.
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
		// An extent of 0 would make 626 / 0 infinite, so that case needs its own answer.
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
	// Format is told of 64 bytes, and the 8 behind them keep their '#' unless it writes too far.
	// 63 characters and the terminator fill the 64.
	char line[64 + 8];
	std::memset(line, '#', sizeof(line));
	StatusLine::Format(line, 64, BRect(0, 0, 9, 9), name.c_str());
	EXPECT_EQ(std::strlen(line), 63u);
	for (size_t i = 64; i < sizeof(line); i++)
		EXPECT_EQ(line[i], '#');
}
