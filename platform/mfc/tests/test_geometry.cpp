// CPoint, CSize and CRect: the half-open rectangle rules and the overlap and
// union of rectangles, empty ones included.
#include "MfcTestSupport.h"

namespace {

using namespace plat;

// Left and top belong to the rectangle, right and bottom don't: x from 10 to 29 and y from 20 to
// 39 are inside.
TEST(CRect, HoldsPointsHalfOpen) {
    const CRect r(10, 20, 30, 40);
    EXPECT_EQ(r.Width(), 20);
    EXPECT_EQ(r.Height(), 20);
    EXPECT_EQ(r.Size(), CSize(20, 20));
    EXPECT_EQ(r.CenterPoint(), CPoint(20, 30));
    EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
    EXPECT_TRUE(r.PtInRect(CPoint(29, 39)));
    EXPECT_FALSE(r.PtInRect(CPoint(30, 39)));
    EXPECT_FALSE(r.PtInRect(CPoint(29, 40)));
    EXPECT_TRUE(CRect(5, 5, 5, 9).IsRectEmpty());
    // A negative width counts as empty just as zero width does, but a null rectangle needs all
    // four coordinates to be zero.
    EXPECT_TRUE(CRect(9, 5, 5, 9).IsRectEmpty());
    EXPECT_FALSE(CRect(9, 5, 5, 9).IsRectNull());
    CRect flipped(30, 40, 10, 20);
    // Swaps left with right and top with bottom where they are reversed, so 30,40,10,20 becomes
    // 10,20,30,40.
    flipped.NormalizeRect();
    EXPECT_EQ(flipped, r);
}

TEST(CRect, IntersectsAndJoins) {
    const struct {
        CRect a, b, overlap, both;
        bool overlaps;
    } cases[] = {
        {CRect(0, 0, 10, 10), CRect(5, 5, 15, 15), CRect(5, 5, 10, 10), CRect(0, 0, 15, 15), true},
        {CRect(0, 0, 10, 10), CRect(10, 0, 20, 10), CRect(), CRect(0, 0, 20, 10), false}, // edges touch
        {CRect(0, 0, 10, 10), CRect(3, 3, 3, 8), CRect(), CRect(0, 0, 10, 10), false},    // b is empty
        {CRect(4, 4, 4, 4), CRect(7, 7, 7, 9), CRect(), CRect(), false},                  // both empty
    };
    for (const auto& c : cases) {
        // Starting from values that no case expects shows that the calls write their result even
        // when it is empty.
        CRect overlap(1, 2, 3, 4), both(1, 2, 3, 4);
        EXPECT_EQ(bool(overlap.IntersectRect(&c.a, &c.b)), c.overlaps);
        EXPECT_EQ(overlap, c.overlap);
        // An empty operand adds nothing: with b at 3,3,3,8 the union is a alone, and with both
        // empty it is all zeros.
        both.UnionRect(&c.a, &c.b);
        EXPECT_EQ(both, c.both);
        EXPECT_EQ(c.a & c.b, c.overlap);
        EXPECT_EQ(c.a | c.b, c.both);
    }
}

TEST(CRect, MovesAndResizes) {
    CRect r(CPoint(1, 2), CSize(3, 4));
    EXPECT_EQ(r, CRect(1, 2, 4, 6));
    // Moves each edge outward: 1-1, 2-2, 4+1, 6+2.
    r.InflateRect(1, 2);
    EXPECT_EQ(r, CRect(0, 0, 5, 8));
    // Four arguments shrink the sides separately, as left, top, right, bottom: 0+1, 0+1, 5-2, 8-2.
    r.DeflateRect(1, 1, 2, 2);
    EXPECT_EQ(r, CRect(1, 1, 3, 6));
    r.OffsetRect(CPoint(10, 20));
    EXPECT_EQ(r, CRect(11, 21, 13, 26));
    // Moves the top left corner and keeps the size of 2 by 5.
    r.MoveToXY(0, 0);
    EXPECT_EQ(r, CRect(0, 0, 2, 5));
    EXPECT_EQ(r + CSize(1, 1), CRect(1, 1, 3, 6));
    EXPECT_EQ(CPoint(5, 5) - CPoint(2, 1), CSize(3, 4));
    EXPECT_EQ(CPoint(5, 5) + CSize(1, -1), CPoint(6, 4));
    const RECT* raw = r;
    EXPECT_EQ(raw->bottom, 5);
}

} // namespace
