// Linear maps, span tables, strip blits and the clip polygon's mask steps.
#include "BxfTest.h"

#include <cfloat>

using namespace bxftest;
using namespace drawcore;

namespace {

TEST(BxfMaps, LinearAndFixed) {
    const BxfLinearMap m(10, 20, 5, 0);
    EXPECT_DOUBLE_EQ(m(10), 5);
    EXPECT_DOUBLE_EQ(m(20), 0);
    EXPECT_DOUBLE_EQ(m(15), 2.5);
    const BxfFixedMap f(10, 20, 5, 0);
    EXPECT_EQ(f(10), 5 * 65536);
    EXPECT_EQ(f(20), 0);
    EXPECT_EQ(f(15), 163840);
    // A single input point sends everything to d.
    EXPECT_DOUBLE_EQ(BxfLinearMap(3, 3, 1, 7)(100), 7);
    EXPECT_EQ(BxfFixedMap(3, 3, 1, 7)(100), 7 * 65536);
}

// Out of the 16.16 range the value wraps instead of overflowing.
TEST(BxfMaps, FixedWrapsOutOfRange) {
    const BxfFixedMap f(0, 1, 0, 40000);
    EXPECT_EQ(f(1), int32_t(uint32_t(40000u * 65536u)));
}

TEST(BxfSpans, AxisAlignedQuadrilateral) {
    const double rect[4] = {0, 0, 9, 4};
    const double quad[8] = {0, 0, 9, 0, 9, 4, 0, 4};
    BxfSpan spans[6];
    BxfBuildSpans(spans, rect, quad, 10, 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(spans[i].xmin, 0) << i;
        EXPECT_EQ(spans[i].uMin, 0) << i;
        EXPECT_EQ(spans[i].xmax, 9) << i;
        EXPECT_DOUBLE_EQ(spans[i].uMax, 9.9999) << i;
    }
    EXPECT_EQ(spans[0].vMin, 0);
    EXPECT_DOUBLE_EQ(spans[4].vMin, 4.9999);
    EXPECT_TRUE(BxfSpanEmpty(spans[5]));
    EXPECT_EQ(spans[5].xmin, DBL_MAX);
}

// Rows outside 0..rows - 1 are never written, and two coincident corners
// still fill the triangle's rows.
TEST(BxfSpans, RowsOutsideAreLeftAndTrianglesFill) {
    const double rect[4] = {0, 0, 3, 3};
    const double quad[8] = {2, -3, 2, -3, 6, 8, 0, 8};
    BxfSpan spans[5];
    BxfBuildSpans(spans, rect, quad, 8, 4);
    for (int i = 0; i < 4; ++i) {
        ASSERT_FALSE(BxfSpanEmpty(spans[i])) << i;
        EXPECT_LE(spans[i].xmin, 2);
        EXPECT_GE(spans[i].xmax, 2);
    }
    // The fifth record lies beyond rows and keeps whatever it held.
    spans[4].xmin = 42;
    BxfBuildSpans(spans, rect, quad, 8, 4);
    EXPECT_EQ(spans[4].xmin, 42);
}

// A long, flat edge is walked row by row; the result is the same as walking
// every column.
TEST(BxfSpans, LongFlatEdgeMatchesAColumnWalk) {
    const double rect[4] = {0, 0, 99, 9};
    const double quad[8] = {-50000, 0.5, 60000, 3.7, 60010, 5.2, -49990, 2.9};
    BxfSpan fast[6];
    BxfBuildSpans(fast, rect, quad, 16, 6);
    // The reference: the same edges on a strip wide enough for the column walk.
    BxfSpan walked[6];
    BxfBuildSpans(walked, rect, quad, 1 << 20, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(fast[i].xmin, walked[i].xmin) << i;
        EXPECT_EQ(fast[i].xmax, walked[i].xmax) << i;
        EXPECT_EQ(fast[i].uMin, walked[i].uMin) << i;
        EXPECT_EQ(fast[i].vMax, walked[i].vMax) << i;
    }
}

// ---- Blits ----

struct StripFixture {
    BxfDibSection strip;
    BxfMemoryDib marks;
    StripFixture(int w, int h) {
        EXPECT_EQ(strip.Create(nullptr, w, h, 24, false), 0);
        strip.Fill(0x0000FF00);
        EXPECT_EQ(marks.Create(w, h, 1), 0);
        marks.ClearWhite();
    }
};

TEST(BxfBlits, MarkedRunsOnly) {
    StripFixture f(10, 2);
    Device device(12, 4, 0);
    const double rect[4] = {0, 0, 9, 1};
    const double quad[8] = {0, 0, 9, 0, 9, 1, 0, 1};
    // All set: nothing copied.
    ASSERT_EQ(BxfBlitMarked(f.strip.dc, &f.marks, device.dc, 1, 1, 10, 2, rect, quad), 0);
    EXPECT_EQ(device.Pixel(1, 1), 0u);
    // Row 0 (stored last) all clear, row 1 columns 3..4 clear.
    uint8_t* row0 = f.marks.pixels + f.marks.stride * 1;
    uint8_t* row1 = f.marks.pixels;
    row0[0] = row0[1] = 0;
    row1[0] = 0xE7;
    ASSERT_EQ(BxfBlitMarked(f.strip.dc, &f.marks, device.dc, 1, 1, 10, 2, rect, quad), 0);
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(device.Pixel(1 + x, 1), 0x00FF00u) << x;
        EXPECT_EQ(device.Pixel(1 + x, 2), x == 3 || x == 4 ? 0x00FF00u : 0u) << x;
    }
}

TEST(BxfBlits, CoveredSpansOnly) {
    StripFixture f(8, 4);
    Device device(10, 6, 0);
    const double rect[4] = {0, 0, 3, 3};
    const double quad[8] = {4, 2, 7, 2, 7, 5, 4, 5};
    ASSERT_EQ(BxfBlitSpans(f.strip.dc, device.dc, 2, 2, 8, 4, rect, quad, true), 0);
    EXPECT_EQ(device.Pixel(3, 3), 0u);
    EXPECT_EQ(device.Pixel(4, 3), 0x00FF00u);
    EXPECT_EQ(device.Pixel(7, 5), 0x00FF00u);
    EXPECT_EQ(device.Pixel(8, 4), 0u);
    ASSERT_EQ(BxfBlitSpans(f.strip.dc, device.dc, 2, 2, 8, 4, rect, quad, false), 0);
    EXPECT_EQ(device.Pixel(3, 3), 0x00FF00u);
}

TEST(BxfMasks, RestoreOutsideAndMerge) {
    const int w = 9, rows = 2;
    const int64_t stride = BxfRowStride(w, 24), maskStride = BxfRowStride(w, 1);
    std::vector<uint8_t> background(size_t(stride * rows), 0x11), strip(size_t(stride * rows), 0x99);
    std::vector<uint8_t> polygon(size_t(maskStride * rows), 0), marks(size_t(maskStride * rows), 0);
    polygon[0] = 0x80;                      // row 0, column 0 outside
    polygon[size_t(maskStride) + 1] = 0x80; // row 1, column 8 outside
    ASSERT_TRUE(BxfRestoreOutside(background.data(), strip.data(), polygon.data(), w, rows));
    EXPECT_EQ(strip[0], 0x11);
    EXPECT_EQ(strip[3], 0x99);
    EXPECT_EQ(strip[size_t(stride + 24)], 0x11);
    ASSERT_TRUE(BxfMergeMask(marks.data(), polygon.data(), w, rows));
    EXPECT_EQ(marks[0], 0x80);
    EXPECT_EQ(marks[size_t(maskStride) + 1], 0x80);
    EXPECT_FALSE(BxfRestoreOutside(nullptr, strip.data(), polygon.data(), w, rows));
    EXPECT_FALSE(BxfMergeMask(marks.data(), polygon.data(), 0, rows));
}

} // namespace
