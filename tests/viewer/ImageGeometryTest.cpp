/*
 * Checks the arithmetic that places an image in a view, using tables of sizes and the exact
 * coordinates expected back. Each case turns a pixel size into bounds, hands them with a view
 * rectangle to Fit or Natural, and compares the returned plan. The tests themselves create no
 * window or bitmap.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ImageGeometry.h"

namespace {

BRect ImageOf(int32 width, int32 height)
{
	// BRect edges are inclusive, so 640 pixels run from 0 to 639.
	return BRect(0, 0, width - 1, height - 1);
}

struct FitCase {
	const char* what;
	int32 width, height;
	BRect view;
	BRect destination;
	// Compared by index, so order counts: side bands go left then right, horizontal ones bottom
	// then top.
	BRect firstBand, secondBand;
};

} // namespace

// Fit keeps the aspect ratio between two bands; the rectangles are exact.
TEST(ImageGeometryTest, FitPlacesImageBetweenBands)
{
	// In the first case the edges give 639/479, so width 799 asks for height 598.9; the expected
	// 598 leaves 1 of 599, split as 0.5 above and below.
	const FitCase cases[] = {
	    {"wide, width limits", 640, 480, BRect(0, 0, 799, 599), BRect(0, 0.5, 799, 598.5),
	     BRect(0, 598.5, 799, 599), BRect(0, 0, 799, 0.5)},
	    {"wide, height limits", 640, 480, BRect(0, 0, 799, 399), BRect(133.5, 0, 665.5, 399),
	     BRect(0, 0, 133.5, 399), BRect(665.5, 0, 799, 399)},
	    {"tall, height limits", 480, 640, BRect(0, 0, 799, 599), BRect(175.5, 0, 624.5, 599),
	     BRect(0, 0, 175.5, 599), BRect(624.5, 0, 799, 599)},
	    {"tall, width limits", 480, 640, BRect(0, 0, 299, 599), BRect(0, 100.5, 299, 498.5),
	     BRect(0, 498.5, 299, 599), BRect(0, 0, 299, 100.5)},
	    {"square in a wide view", 100, 100, BRect(0, 0, 399, 199), BRect(100.5, 0, 299.5, 199),
	     BRect(0, 0, 100.5, 199), BRect(299.5, 0, 399, 199)},
	};
	for (const FitCase& c : cases) {
		SCOPED_TRACE(c.what);
		ImageGeometry::Plan plan = ImageGeometry::Fit(ImageOf(c.width, c.height), c.view);
		EXPECT_EQ(plan.destination, c.destination);
		// Stops on a wrong count before the bands are indexed.
		ASSERT_EQ(plan.bandCount, 2);
		EXPECT_EQ(plan.bands[0], c.firstBand);
		EXPECT_EQ(plan.bands[1], c.secondBand);
	}
}

// One pixel wide or tall: the ratio degenerates, yet the image must come out
// as a centred line along the view's long side, and a single pixel as a
// square, with finite rectangles.
TEST(ImageGeometryTest, FitCopesWithOnePixelSides)
{
	// Equal edges such as 149.5 and 149.5 still describe a line one pixel thick, not an empty
	// rectangle.
	const FitCase cases[] = {
	    {"one pixel tall", 200, 1, BRect(0, 0, 399, 299), BRect(0, 149.5, 399, 149.5),
	     BRect(0, 149.5, 399, 299), BRect(0, 0, 399, 149.5)},
	    {"one pixel wide", 1, 200, BRect(0, 0, 399, 299), BRect(199.5, 0, 199.5, 299),
	     BRect(0, 0, 199.5, 299), BRect(199.5, 0, 399, 299)},
	    {"single pixel", 1, 1, BRect(0, 0, 399, 299), BRect(50.5, 0, 349.5, 299),
	     BRect(0, 0, 50.5, 299), BRect(349.5, 0, 399, 299)},
	};
	for (const FitCase& c : cases) {
		SCOPED_TRACE(c.what);
		ImageGeometry::Plan plan = ImageGeometry::Fit(ImageOf(c.width, c.height), c.view);
		EXPECT_EQ(plan.destination, c.destination);
		EXPECT_EQ(plan.bands[0], c.firstBand);
		EXPECT_EQ(plan.bands[1], c.secondBand);
	}
}

TEST(ImageGeometryTest, NaturalSizeCentresSmallImagesAndPinsLargeOnes)
{
	struct Case {
		const char* what;
		int32 width, height;
		BRect view;
		// Each axis is settled alone: 100 pixels in 400 start at (399 - 99) / 2 = 150, while an
		// axis that fills or exceeds the view starts at the view's own edge.
		BPoint origin;
	} cases[] = {
	    {"smaller than the view", 100, 50, BRect(0, 0, 399, 299), BPoint(150, 125)},
	    {"larger, scrolled", 1000, 800, BRect(100, 50, 499, 349), BPoint(100, 50)},
	    {"wider only", 1000, 50, BRect(0, 0, 399, 299), BPoint(0, 125)},
	    {"exactly the view", 400, 300, BRect(0, 0, 399, 299), BPoint(0, 0)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		ImageGeometry::Plan plan = ImageGeometry::Natural(ImageOf(c.width, c.height), c.view);
		EXPECT_EQ(plan.origin, c.origin);
	}

	// The margins around the small image: 150 pixels left and right.
	ImageGeometry::Plan plan = ImageGeometry::Natural(ImageOf(100, 50), BRect(0, 0, 399, 299));
	ASSERT_EQ(plan.bandCount, 4);
	// The bands overlap in the corners. Far edges are origin plus extent: 150 + 99 = 249 and 125 +
	// 49 = 174.
	EXPECT_EQ(plan.bands[0], BRect(0, 0, 150, 299));
	EXPECT_EQ(plan.bands[1], BRect(0, 0, 399, 125));
	EXPECT_EQ(plan.bands[2], BRect(0, 174, 399, 299));
	EXPECT_EQ(plan.bands[3], BRect(249, 0, 399, 299));
}
