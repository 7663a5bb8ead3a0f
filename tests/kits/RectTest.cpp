#include <gtest/gtest.h>

#include <Rect.h>

// Edges are included: a width is one less than the pixels covered, and an
// intersection of rectangles that only share an edge is still valid.
TEST(RectTest, EdgesAreIncluded)
{
	BRect r(0, 0, 9, 4);
	EXPECT_EQ(r.Width(), 9);
	EXPECT_EQ(r.IntegerHeight(), 4);
	EXPECT_TRUE(r.Contains(BPoint(9, 4)));
	EXPECT_FALSE(r.Contains(BPoint(9.5f, 4)));

	BRect touching(9, 0, 20, 4);
	EXPECT_TRUE(r.Intersects(touching));
	EXPECT_EQ(r & touching, BRect(9, 0, 9, 4));
	EXPECT_FALSE(r.Intersects(BRect(10, 0, 20, 4)));
	EXPECT_FALSE((r & BRect(10, 0, 20, 4)).IsValid());
}

TEST(RectTest, OffsetsAndInsets)
{
	BRect r(10, 20, 30, 40);
	EXPECT_EQ(r.OffsetToCopy(0, 0), BRect(0, 0, 20, 20));
	EXPECT_EQ(r.InsetByCopy(-2, -2), BRect(8, 18, 32, 42));
	EXPECT_EQ(r | BRect(0, 0, 1, 1), BRect(0, 0, 30, 40));
	BPoint p(100, -5);
	p.ConstrainTo(r);
	EXPECT_EQ(p, BPoint(30, 20));
}
