// The server's pixel regions: rectangles stay disjoint whatever is added,
// and subtracting cuts exactly what it should.

#include <gtest/gtest.h>

#include <Region.h>

using lumo::IntRect;
using lumo::Region;

// Compares each pair once, with j starting past i, so a region of no or one rectangle counts as
// disjoint.
static bool Disjoint(const Region& region)
{
	const auto& rects = region.Rects();
	for (size_t i = 0; i < rects.size(); i++) {
		for (size_t j = i + 1; j < rects.size(); j++) {
			if (rects[i].Intersects(rects[j]))
				return false;
		}
	}
	return true;
}

TEST(ServerRegionTest, IncludeKeepsRectanglesDisjoint)
{
	struct Case {
		std::vector<IntRect> added;
		int64 area;
	};
	// Edges are inclusive: 0 to 9 is ten pixels, so the first square covers 100. The overlap of
	// the first case is 5 to 9 both ways, 25 pixels counted once. In the fourth, the ten-pixel
	// column meets the two rows at one pixel each and adds 8.
	const Case cases[] = {
		{{{0, 0, 9, 9}, {5, 5, 14, 14}}, 100 + 100 - 25},
		{{{0, 0, 9, 9}, {2, 2, 3, 3}}, 100},            // covered: nothing new
		{{{2, 2, 3, 3}, {0, 0, 9, 9}}, 100},            // covering: replaces
		{{{0, 0, 9, 0}, {0, 1, 9, 1}, {0, 0, 0, 9}}, 10 + 10 + 8},
		{{{0, 0, 9, 9}, {20, 20, 29, 29}}, 200},
	};
	for (const Case& c : cases) {
		Region region;
		for (const IntRect& r : c.added)
			region.Include(r);
		EXPECT_EQ(region.Area(), c.area);
		EXPECT_TRUE(Disjoint(region));
	}
}

TEST(ServerRegionTest, ExcludeAndIntersect)
{
	Region region(IntRect{0, 0, 9, 9});
	region.Exclude(IntRect{3, 3, 6, 6});  // a hole in the middle
	EXPECT_EQ(region.Area(), 100 - 16);
	EXPECT_FALSE(region.Contains(4, 4));
	EXPECT_TRUE(region.Contains(2, 4));
	EXPECT_TRUE(region.Contains(7, 9));
	EXPECT_TRUE(Disjoint(region));

	// Columns 0 to 4 by rows 0 to 9 are 50 pixels, less the hole's columns 3 and 4 over rows 3 to
	// 6.
	region.IntersectWith(IntRect{0, 0, 4, 9});
	EXPECT_EQ(region.Area(), 50 - 8);
	EXPECT_EQ(region.Bounds(), (IntRect{0, 0, 4, 9}));

	region.Exclude(IntRect{-5, -5, 50, 50});
	EXPECT_TRUE(region.IsEmpty());
}
