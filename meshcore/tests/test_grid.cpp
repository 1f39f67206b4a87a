// The grid: node block sharing, the blank rule, limits, validation, resampling.
#include <meshcore/Grid.h>

#include <gtest/gtest.h>
#include <testkit/Checks.h>
#include <testkit/GrdRecorder.h>

#include <cmath>
#include <string>

using grd::CGrid;
using testkit::GrdRecorder;

namespace {

// A grid whose node (r, c) holds 10 r + c, over x 0..(nCol-1), y 0..(nRow-1).
CGrid Numbered(int nRow, int nCol) {
    // With one unit between nodes, position (x, y) holds 10 y + x, so the expected results of
    // resampling can be worked out by hand. The Z limits are computed after the nodes are filled,
    // since Validate and the copied limits depend on them.
    CGrid g(nRow, nCol);
    g.SetXMin(0);
    g.SetXMax(nCol - 1);
    g.SetYMin(0);
    g.SetYMax(nRow - 1);
    for (int r = 0; r < nRow; ++r)
        for (int c = 0; c < nCol; ++c)
            g.SetNode(r, c, 10.0 * r + c);
    g.UpdateZLimits();
    return g;
}

using testkit::ThrownBy;

TEST(GridTest, InitialStateIsEmptyWithFloatLimits) {
    CGrid g;
    EXPECT_EQ(g.GetData(), nullptr);
    EXPECT_EQ(g.GetNRow(), 0);
    // The minimum starts at the largest float and the maximum at its negative, an inverted range
    // that stands for no data yet.
    EXPECT_EQ(g.GetXMin(), 3.4028234663852886e38);
    EXPECT_EQ(g.GetZMax(), -3.4028234663852886e38);
    EXPECT_EQ(g.GetBlankVal(), 1.70141e38);
    EXPECT_EQ(g.GetFileFormat(), 6);
    EXPECT_STREQ(g.GetFileName(), "");
}

TEST(GridTest, AllocateAcceptsOnlyDimensionsUpTo32767) {
    GrdRecorder recorder;
    // The constructor and Allocate enforce the same range, 1 to 32767 in each direction. The cases
    // try zero, one above the limit and a negative count, and a 1 x 1 grid is accepted even though
    // Validate would refuse it.
    EXPECT_EQ(ThrownBy([] { CGrid g(0, 5); }), 25001);
    EXPECT_EQ(ThrownBy([] {
                  CGrid g(5, 5);
                  g.Allocate(5, 32768);
              }),
              25001);
    EXPECT_EQ(ThrownBy([] {
                  CGrid g;
                  g.Allocate(-1, 3);
              }),
              25001);
    CGrid one(1, 1);
    EXPECT_NE(one.GetData(), nullptr);
    EXPECT_EQ(one.GetNRow(), 1);
}

TEST(GridTest, CopiesShareNodesUntilOneWrites) {
    CGrid a = Numbered(3, 4);
    CGrid b(a);
    EXPECT_EQ(a.GetData(), b.GetData());
    // The first write through a sharing grid gives b a block of its own, so a pointer obtained
    // from GetData earlier no longer refers to b's nodes.
    b.SetNode(1, 1, -5);
    EXPECT_NE(a.GetData(), b.GetData());
    EXPECT_EQ(a.GetNode(1, 1), 11);
    EXPECT_EQ(b.GetNode(1, 1), -5);
    EXPECT_EQ(b.GetNode(2, 3), 23); // the rest was copied

    CGrid c;
    c = a;
    // Only a lets go of the block; c still refers to it, so the nodes must survive. Afterwards a
    // has dimensions but no nodes, which means a non-zero row count does not prove that there is
    // data.
    a.FreeMatrix();
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetNRow(), 3); // dimensions are kept
    EXPECT_EQ(c.GetNode(2, 3), 23);

    c.Initialize(); // drops (and with the last reference frees) the block
    EXPECT_EQ(c.GetData(), nullptr);
    c = c; // self-assignment keeps everything
    EXPECT_EQ(c.GetNRow(), 0);
}

TEST(GridTest, AssignmentCopiesGeometryAndClearsStatistics) {
    CGrid a = Numbered(2, 3);
    a.SetBlankVal(99);
    a.SetRotation(12);
    a.SetFileName("a.grd");
    a.SetFileFormat(2);
    CGrid b;
    b = a;
    EXPECT_EQ(b.GetNCol(), 3);
    EXPECT_EQ(b.GetXMax(), 2);
    // 12 is the last node, 10 * 1 + 2, as found by UpdateZLimits in the source grid.
    EXPECT_EQ(b.GetZMax(), 12);
    EXPECT_EQ(b.GetBlankVal(), 99);
    EXPECT_EQ(b.GetRotation(), 12);
    EXPECT_STREQ(b.GetFileName(), "a.grd");
    EXPECT_EQ(b.GetFileFormat(), 2);
    EXPECT_FALSE(b.AreStatsValid());
}

TEST(GridTest, BlankRuleIsGreaterOrEqual) {
    CGrid g(1, 3);
    g.SetNode(0, 0, 1.70141e38);
    // Rounding to float moves the value slightly, so a test for equality with the blank value
    // would miss it. Comparing with greater or equal catches it, while 1.7e38 just below stays
    // ordinary data.
    g.SetNode(0, 1, static_cast<double>(1.70141e38f)); // a blank that went through a float
    g.SetNode(0, 2, 1.7e38);
    EXPECT_TRUE(g.IsBlanked(0, 0));
    EXPECT_TRUE(g.IsBlanked(0, 1));
    EXPECT_FALSE(g.IsBlanked(0, 2));
    double z = 0;
    // This overload reports a blank through its return value, so callers can skip the comparison
    // with the blank value.
    EXPECT_FALSE(g.GetNode(0, 1, z));
    EXPECT_TRUE(g.GetNode(0, 2, z));
    EXPECT_EQ(z, 1.7e38);
}

TEST(GridTest, UpdateZLimitsSkipsBlanks) {
    CGrid g = Numbered(2, 2);
    g.BlankNode(1, 1);
    // The blank replaced 11, leaving 0, 1 and 10. Were blanks counted, the maximum would be
    // 1.70141e38.
    g.UpdateZLimits();
    EXPECT_EQ(g.GetZMin(), 0);
    EXPECT_EQ(g.GetZMax(), 10);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            g.BlankNode(r, c);
    // With no filled node left, the limits return to the inverted pair of a new grid.
    g.UpdateZLimits();
    EXPECT_EQ(g.GetZMin(), 3.4028234663852886e38);
    EXPECT_EQ(g.GetZMax(), -3.4028234663852886e38);
}

TEST(GridTest, SpacingIsZeroForOneNodeOrEmptyRange) {
    struct Case {
        int nCol;
        double xMin, xMax, expected;
    };
    // Five columns over 0 to 8 have four gaps, hence 2. One column has no gap to divide by, and an
    // empty or inverted range also gives 0 instead of a negative spacing.
    const Case cases[] = {{5, 0, 8, 2}, {1, 0, 8, 0}, {5, 8, 8, 0}, {5, 8, 0, 0}};
    for (const Case& c : cases) {
        CGrid g;
        g.SetNCol(c.nCol);
        g.SetXMin(c.xMin);
        g.SetXMax(c.xMax);
        EXPECT_EQ(g.GetXSize(), c.expected) << c.nCol << " " << c.xMin << " " << c.xMax;
    }
}

TEST(GridTest, ValidateReportsTheFirstFailingCheck) {
    struct Case {
        const char* what;
        void (*spoil)(CGrid&);
        int checks;
        unsigned code; // 0: passes
        std::string text;
    };
    // The second number is a bit mask of checks: 1 looks for NaN nodes, 2 for a flat surface, 4
    // for an all-blank grid, 8 at the dimensions, 16 at the X and Y limits and 32 at the Z limits;
    // 56 is 8 + 16 + 32. A flat grid is refused by bit 2 but passes 56, because bit 32 objects
    // only to inverted Z limits. Of the two NaN nodes, the first in row order is named, with
    // zero-based indices.
    const Case cases[] = {
        {"good", [](CGrid&) {}, 63, 0, ""},
        {"too many rows", [](CGrid& g) { g.SetNRow(10001); }, 56, 25014, "网格维度必须在 2 至 10000 之间"},
        {"one column", [](CGrid& g) { g.SetNCol(1); }, 8, 25014, "网格维度必须在 2 至 10000 之间"},
        {"x inverted", [](CGrid& g) { g.SetXMax(-1); }, 56, 25009, "t.grd: xMin >= xMax"},
        {"y empty", [](CGrid& g) { g.SetYMax(0); }, 16, 25010, "t.grd: yMin >= yMax"},
        {"y infinite", [](CGrid& g) { g.SetYMax(INFINITY); }, 16, 25010, "t.grd: yMin >= yMax"},
        {"z inverted", [](CGrid& g) { g.SetZMin(100); }, 32, 25011, "t.grd: zMin >= zMax"},
        {"flat", [](CGrid& g) { g.SetZMax(g.GetZMin()); }, 2, 25012, "t.grd 是一个水平平面。 不能绘制等值线"},
        {"flat passes 56", [](CGrid& g) { g.SetZMax(g.GetZMin()); }, 56, 0, ""},
        {"all blank", [](CGrid& g) { g.SetZMin(2e38); }, 4, 25015, "整个网格被白化。  不能绘制"},
        {"NaN node", [](CGrid& g) { g.SetNode(1, 2, NAN), g.SetNode(2, 0, NAN); }, 1, 25065,
         "坏网格节点于行 1, 列 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGrid g = Numbered(3, 4);
        g.SetFileName("t.grd");
        c.spoil(g);
        GrdRecorder recorder;
        EXPECT_EQ(g.Validate(c.checks), c.code == 0);
        if (c.code == 0) {
            EXPECT_TRUE(recorder.Messages().empty());
            continue;
        }
        // Exactly one message is expected, since validation stops at the first failure; the
        // assertion also protects the indexing below.
        ASSERT_EQ(recorder.Messages().size(), 1u);
        EXPECT_EQ(recorder.Messages()[0].code, c.code);
        EXPECT_EQ(recorder.Messages()[0].text, c.text);
    }
}

TEST(GridTest, NearestAndBilinearResampling) {
    CGrid g = Numbered(3, 3); // z = 10 y + x
    // Method 0 takes the nearest node: (0.4, 0.6) goes to column 0, row 1. In the next line x =
    // 1.5 rounds up to column 2, while y = 1.49 stays in row 1.
    EXPECT_EQ(g.Resample(0.4, 0.6, 0), 10);
    EXPECT_EQ(g.Resample(1.5, 1.49, 0), 12);
    EXPECT_DOUBLE_EQ(g.Resample(0.25, 0.5, 1), 5.25);
    EXPECT_DOUBLE_EQ(g.Resample(-1, 0, 1), -1); // extrapolated from the edge cell
    EXPECT_DOUBLE_EQ(g.Resample(3, 2, 1), 23);
    // An unknown method number yields the blank value.
    EXPECT_EQ(g.Resample(1, 1, 7), g.GetBlankVal());
}

TEST(GridTest, BilinearUsesTheTriangleAwayFromBlankCorners) {
    struct Case {
        int blankRow, blankCol; // the one blank corner of cell (0, 0)
        double x, y;
        bool blank;
        double expected;
    };
    const double blank = 1.70141e38;
    // Inside the cell z is 10 y + x, and one blank corner leaves the triangle of the other three
    // usable. With z11 blank that is x + y <= 1: (0.5, 0.5) lies on the diagonal and still counts,
    // while (0.6, 0.5) sums to 1.1 and is blank. With z00 blank the condition turns into x + y >=
    // 1.
    const Case cases[] = {
        // z11 blank: the lower-left triangle interpolates, the rest is blank.
        {1, 1, 0.25, 0.5, false, 5.25},
        {1, 1, 0.5, 0.5, false, 5.5},
        {1, 1, 0.6, 0.5, true, 0},
        // z00 blank: only the upper-right triangle.
        {0, 0, 0.75, 0.5, false, 5.75},
        {0, 0, 0.25, 0.5, true, 0},
        // z01 blank: tx <= ty.
        {0, 1, 0.25, 0.5, false, 5.25},
        {0, 1, 0.75, 0.5, true, 0},
        // z10 blank: ty <= tx.
        {1, 0, 0.75, 0.5, false, 5.75},
        {1, 0, 0.25, 0.5, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.blankRow << c.blankCol << " at " << c.x << "," << c.y);
        CGrid g = Numbered(2, 2);
        g.BlankNode(c.blankRow, c.blankCol);
        double z = g.Resample(c.x, c.y, 1);
        if (c.blank)
            EXPECT_EQ(z, blank);
        else
            EXPECT_DOUBLE_EQ(z, c.expected);
    }
}

TEST(GridTest, BilinearOnEdgesAndCornersBetweenBlanks) {
    struct Case {
        int blanks[3][2];
        int count;
        double x, y;
        double expected; // -1: blank
    };
    // The mask numbers add 1 for z00, 2 for z01, 4 for z10 and 8 for z11. With two or three blanks
    // no triangle is left, so a value exists only exactly on the edge between two filled corners
    // or exactly on a filled corner.
    const Case cases[] = {
        {{{0, 0}, {0, 1}}, 2, 0.5, 1, 10.5}, // mask 3: the top edge
        {{{0, 0}, {0, 1}}, 2, 0.5, 0.9, -1},
        {{{0, 1}, {1, 1}}, 2, 0, 0.3, 3}, // mask 10: the left edge
        {{{0, 1}, {1, 0}}, 2, 0, 0, 0},   // mask 6: corner (0, 0)
        {{{0, 1}, {1, 0}}, 2, 1, 1, 11},  //         corner (1, 1)
        {{{0, 1}, {1, 0}}, 2, 0.5, 0.5, -1},
        {{{0, 0}, {0, 1}, {1, 0}}, 3, 1, 1, 11}, // mask 7
        {{{0, 0}, {0, 1}, {1, 0}}, 3, 0.9, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        CGrid g = Numbered(2, 2);
        // Unused pairs are zero-initialised and would read as corner (0, 0), so count must limit
        // the loop.
        for (int k = 0; k < c.count; ++k)
            g.BlankNode(c.blanks[k][0], c.blanks[k][1]);
        double z = g.Resample(c.x, c.y, 1);
        if (c.expected < 0)
            EXPECT_EQ(z, g.GetBlankVal());
        else
            EXPECT_DOUBLE_EQ(z, c.expected);
    }
}

TEST(GridTest, BicubicReproducesAPlaneAndStopsAtBlanks) {
    CGrid g = Numbered(5, 5);
    // Cubic interpolation reproduces a plane, so 10 * 2.6 + 1.3 is expected up to rounding.
    // Positions on a row, on a column and on a node are tried separately below.
    EXPECT_NEAR(g.Resample(1.3, 2.6, 2), 27.3, 1e-12);
    EXPECT_NEAR(g.Resample(1.3, 2, 2), 21.3, 1e-12); // on a row
    EXPECT_NEAR(g.Resample(2, 2.6, 2), 28, 1e-12);   // on a column
    EXPECT_EQ(g.Resample(3, 1, 2), 13);              // on a node
    // 2e38 is blank by the greater-or-equal rule yet differs from the grid's blank value, which
    // makes it visible which of the two is returned. Callers should therefore test the result with
    // greater or equal, not for equality.
    g.SetNode(3, 2, 2e38);
    EXPECT_EQ(g.Resample(1.3, 2.6, 2), 2e38);          // a blank neighbour's own value
    EXPECT_EQ(g.Resample(2, 2.6, 2), g.GetBlankVal()); // the column case gives the blank value
}

TEST(GridTest, ClippedResampleAllowsATinyMargin) {
    CGrid g = Numbered(3, 3);
    // Being 0.00005 outside is tolerated and extrapolated, 10 - 0.00005, whereas 0.0002 outside is
    // refused.
    EXPECT_DOUBLE_EQ(g.ClippedResample(-0.00005, 1, 1), 9.99995);
    EXPECT_EQ(g.ClippedResample(2.0002, 1, 1), g.GetBlankVal());
    // The starting value shows that a refused position leaves the output argument untouched.
    double z = -7;
    EXPECT_FALSE(g.ClippedResample(1, -0.0002, 1, z));
    EXPECT_EQ(z, -7);
    EXPECT_TRUE(g.ClippedResample(1, 2.00005, 0, z));
    EXPECT_EQ(z, 21);
}

} // namespace

#include <testkit/ReportRecorder.h>

namespace {

TEST(GridReportTest, ShortFormWithoutNodesLongFormWithStatistics) {
    testkit::ReportRecorder shortForm;
    CGrid empty;
    empty.SetFileName("none.grd");
    // Setting the dimensions allocates no nodes, and without nodes the report is limited to the
    // name, size and limits.
    empty.SetNRow(2), empty.SetNCol(3);
    empty.SetXMin(0), empty.SetXMax(1), empty.SetYMin(2), empty.SetYMax(3), empty.SetZMin(4),
        empty.SetZMax(5);
    empty.GenerateReport(shortForm, nullptr, true);
    EXPECT_EQ(shortForm.Text(), "网格文件名称 :  \tnone.grd\n网格尺寸 : \t2 行 x 3 列       \n\n"
                                "X 最小值 :\t0\nX 最大值 :\t1\n\nY 最小值 :\t2\nY 最大值 :\t3\n\n"
                                "Z 最小值 :\t4\nZ 最大值 :\t5\n");

    CGrid g = Numbered(2, 2); // 0, 1, 10, 11
    // Blanking 11 leaves three filled nodes with a maximum of 10. The report has to show this
    // although UpdateZLimits is not called again here.
    g.BlankNode(1, 1);
    testkit::ReportRecorder longForm;
    g.GenerateReport(longForm, "Grid", true);
    auto lines = longForm.Lines();
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[0], "Grid");
    EXPECT_EQ(lines[4], "总节点数目 :\t4");
    EXPECT_EQ(lines[5], "填充节点数目:\t3");
    EXPECT_EQ(lines[6], "白化节点数目 :\t1");
    EXPECT_NE(longForm.Text().find("X 间距   :\t1\n"), std::string::npos);
    EXPECT_NE(longForm.Text().find("Z 最大值 :\t10\n"), std::string::npos);
    EXPECT_NE(longForm.Text().find("Z 均值平方根 : \t "), std::string::npos);
    EXPECT_EQ(g.ZnCells(), g.ZCells().empty() ? 0 : g.ZnCells());
    // Producing the long report leaves the statistics valid. A write makes them stale, and the
    // next query works them out again from 5, 1 and 10, giving the minimum 1.
    EXPECT_TRUE(g.AreStatsValid());
    g.SetNode(0, 0, 5);
    EXPECT_FALSE(g.AreStatsValid());
    EXPECT_EQ(g.ZMinimum(), 1);
}

} // namespace
