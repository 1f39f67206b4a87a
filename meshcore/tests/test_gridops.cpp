// Blanking by polygons and the in-place transforms.
#include <meshcore/GridOps.h>

#include "GridTransform.h"

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>
#include <testkit/GrdRecorder.h>

#include <string>

using grd::CGrid;
using testkit::GrdRecorder;
using testkit::TempDir;

namespace {

// nRow x nCol unit-spaced nodes from (0, 0), node (r, c) holding 10 r + c.
CGrid Numbered(int nRow, int nCol) {
    CGrid g(nRow, nCol);
    // The limits give a spacing of 1, so node (r, c) lies at x = c, y = r and polygon coordinates
    // can be read as node indexes. With a single row both y limits are 0, which one test below
    // uses as an unsound grid.
    g.SetXMin(0), g.SetXMax(nCol - 1), g.SetYMin(0), g.SetYMax(nRow - 1);
    for (int r = 0; r < nRow; ++r)
        for (int c = 0; c < nCol; ++c)
            g.SetNode(r, c, 10.0 * r + c);
    g.UpdateZLimits();
    return g;
}

// The blank mask, top row first ('B' blank, '.' kept).
std::string Mask(const CGrid& g) {
    std::string s;
    // Row 0 has the lowest y, so counting down makes the text read like a map. A slash ends every
    // row, the last one too.
    for (int r = g.GetNRow() - 1; r >= 0; --r) {
        for (int c = 0; c < g.GetNCol(); ++c)
            s += g.IsBlanked(r, c) ? 'B' : '.';
        s += '/';
    }
    return s;
}

class BlankGridTest : public ::testing::Test {
protected:
    bool Blank(CGrid& g, const std::string& text) {
        // The path and string temporaries live until the full expression ends, so the pointer
        // stays valid during the call. Cases reuse the one name, which the error texts quote.
        return grd::BlankGrid(g, dir.Write("b.bln", text).string().c_str());
    }
    TempDir dir;
};

TEST_F(BlankGridTest, PolygonsBlankTheSideTheirFlagNames) {
    // Corners at half coordinates keep the edges off the nodes: exactly the nodes 1 to 3 in both
    // directions are inside.
    const char* square = "0.5 0.5\n3.5 0.5\n3.5 3.5\n0.5 3.5\n";
    // The diamond's top vertex lies on row 4, where the ring turns back; its
    // side vertices lie on row 2, where it goes on across the row.
    const char* diamond = "2 0\n4 2\n2 4\n0 2\n";
    struct Case {
        const char* what;
        std::string file;
        const char* mask;
    };
    // Flag 1 blanks the inside, 0 the outside, and 2 nothing; repeating the first vertex at the
    // end makes no difference. For the diamond, a node on the left edge is kept and one on the
    // right edge is blanked: row 3 is crossed at x = 1 and x = 3, and columns 2 and 3 go blank. In
    // the two-polygon file the pair of vertices encloses nothing, and the triangle reaches only
    // node (0, 0).
    const Case cases[] = {
        {"inside", std::string("5 1\n") + square + "0.5 0.5\n", "...../.BBB./.BBB./.BBB./...../"},
        {"open ring", std::string("4,1\n") + square, "...../.BBB./.BBB./.BBB./...../"},
        {"outside", std::string("4 0\n") + square, "BBBBB/B...B/B...B/B...B/BBBBB/"},
        {"other flag", std::string("4 2\n") + square, "...../...../...../...../...../"},
        {"vertices on rows", std::string("4 1\n") + diamond, "...../..BB./.BBBB/..BB./...../"},
        {"two polygons", std::string("2 1 extra\n0 0\n1 1\n") + "3,1,\"a,b\"\n-1,-1\n1.5,-1\n-1,1.5\n",
         "...../...../...../...../B..../"},
        {"empty file", "", "...../...../...../...../...../"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGrid g = Numbered(5, 5);
        GrdRecorder recorder;
        ASSERT_TRUE(Blank(g, c.file));
        EXPECT_TRUE(recorder.Of(grd::kGrdError).empty());
        EXPECT_EQ(Mask(g), c.mask);
    }
}

TEST_F(BlankGridTest, ZLimitsFollowTheBlanking) {
    CGrid g = Numbered(5, 5);
    // Only rows and columns 1 to 3 remain, so the limits must shrink from 0..44 to 10 + 1 = 11 and
    // 30 + 3 = 33.
    ASSERT_TRUE(Blank(g, "4 0\n0.5 0.5\n3.5 0.5\n3.5 3.5\n0.5 3.5\n"));
    EXPECT_EQ(g.GetZMin(), 11);
    EXPECT_EQ(g.GetZMax(), 33);
}

TEST_F(BlankGridTest, BadLinesAreReportedWithTheirNumber) {
    struct Case {
        const char* what;
        std::string file;
        long line;
    };
    // Lines count from 1 across the whole file. When vertex lines run out, the line after the last
    // one is named: a header and two vertices give 4. A count of 1 is refused although 2 is
    // accepted, and 3e9 exceeds 2147483647, the largest 32-bit int.
    const Case cases[] = {
        {"count 1", "1 1\n0 0\n", 1},
        {"negative flag", "3 -1\n0 0\n1 0\n1 1\n", 1},
        {"letters", "abc\n", 1},
        {"one number in a vertex line", "3 1\n0 0\n1\n1 1\n", 3},
        {"vertex lines missing", "3 1\n0 0\n1 0\n", 4},
        {"second header bad", "3 1\n0 0\n1 0\n1 1\nx\n", 5},
        {"count past 32 bits", "3e9 1\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGrid g = Numbered(5, 5);
        GrdRecorder recorder;
        EXPECT_FALSE(Blank(g, c.file));
        // Exactly one message per bad file; the assertion also guards the indexing that follows.
        ASSERT_EQ(recorder.Of(grd::kGrdError).size(), 1u);
        EXPECT_EQ(recorder.Of(grd::kGrdError)[0].text,
                  "坏格式在行 " + std::to_string(c.line) + "， 文件 " + (dir / "b.bln").string());
    }
}

TEST_F(BlankGridTest, MissingFileAndUnsoundGrid) {
    GrdRecorder recorder;
    CGrid g = Numbered(5, 5);
    EXPECT_FALSE(grd::BlankGrid(g, (dir / "none.bln").string().c_str()));
    EXPECT_EQ(recorder.Of(grd::kGrdError).back().code, 25003u);
    CGrid flatX = Numbered(5, 5);
    // Equal x limits leave no column spacing. The empty file would succeed on a sound grid, so the
    // failure comes from the grid check.
    flatX.SetXMax(0);
    EXPECT_FALSE(Blank(flatX, ""));
    EXPECT_EQ(recorder.Of(grd::kGrdError).back().code, 25009u);
}

TEST(GridTransformTest, QuarterTurnsOfAnAngle) {
    struct Case {
        double angle;
        int turns;
    };
    // An angle counts as a quarter turn within roughly 0.001 degrees: 89.9991 does, 89.9989 does
    // not. Whole circles drop out, so 450 gives 1 and -90 gives 3, while 45 gives 0.
    const Case cases[] = {{0, 0},   {45, 0},  {89.9991, 1}, {89.9989, 0}, {90, 1},   {180, 2},
                          {270, 3}, {360, 0}, {-90, 3},     {-180, 2},    {-270, 1}, {450, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(grd::QuarterTurns(c.angle), c.turns) << c.angle;
}

TEST(GridTransformTest, RotateByAQuarterSwapsDimensionsAndLimits) {
    CGrid g = Numbered(2, 3);
    // Y limits unlike the x limits 0..2 make the exchange of the two ranges visible.
    g.SetYMin(10), g.SetYMax(20);
    g.SetBlankVal(1e30);
    g.SetFileName("r.grd");
    // A counter-clockwise turn: old node (r, c) goes to (c, 1 - r), so 12 from (1, 2) lands on (2,
    // 0). The limits are exchanged as they are, old y range to x and old x range to y, not turned
    // about an origin.
    ASSERT_TRUE(grd::RotateGrid(g, 90));
    ASSERT_EQ(g.GetNRow(), 3);
    ASSERT_EQ(g.GetNCol(), 2);
    EXPECT_EQ(g.GetNode(0, 0), 10); // the old upper-left node
    EXPECT_EQ(g.GetNode(0, 1), 0);
    EXPECT_EQ(g.GetNode(2, 0), 12);
    EXPECT_EQ(g.GetXMin(), 10);
    EXPECT_EQ(g.GetXMax(), 20);
    EXPECT_EQ(g.GetYMax(), 2);
    EXPECT_EQ(g.GetBlankVal(), 1e30);
    EXPECT_STREQ(g.GetFileName(), "r.grd");
}

TEST(GridTransformTest, TurnsAgreeWithEachOther) {
    CGrid minus = Numbered(3, 4);
    CGrid threeQuarters = Numbered(3, 4);
    ASSERT_TRUE(grd::RotateGrid(minus, -90));
    ASSERT_TRUE(grd::RotateGrid(threeQuarters, 270));
    ASSERT_EQ(minus.GetNRow(), 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(minus.GetNode(r, c), threeQuarters.GetNode(r, c));

    CGrid half = Numbered(3, 4);
    // Node (r, c) moves to (2 - r, 3 - c); the dimensions and limits stay.
    ASSERT_TRUE(grd::RotateGrid(half, 180));
    EXPECT_EQ(half.GetNRow(), 3);
    EXPECT_EQ(half.GetXMax(), 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(half.GetNode(2 - r, 3 - c), 10.0 * r + c);

    // Angles without a quarter turn succeed and leave the grid as it was.
    for (double none : {45.0, 360.0}) {
        CGrid g = Numbered(3, 4);
        ASSERT_TRUE(grd::RotateGrid(g, none));
        EXPECT_EQ(g.GetNRow(), 3);
        EXPECT_EQ(g.GetNode(2, 1), 21);
    }
}

TEST(GridTransformTest, MirrorsSwapNodesAndKeepLimits) {
    CGrid g = Numbered(3, 5);
    CGrid shared(g); // the shared block must not change
    // Columns c and 4 - c trade places, so row 1 changes from 10..14 to 14..10; a second call
    // restores it.
    ASSERT_TRUE(grd::MirrorXGrid(g));
    EXPECT_EQ(g.GetNode(1, 0), 14);
    EXPECT_EQ(g.GetNode(1, 2), 12); // the middle column stays
    EXPECT_EQ(g.GetNode(1, 4), 10);
    EXPECT_EQ(shared.GetNode(1, 0), 10);
    ASSERT_TRUE(grd::MirrorXGrid(g));
    EXPECT_EQ(g.GetNode(1, 0), 10);
    ASSERT_TRUE(grd::MirrorYGrid(g));
    EXPECT_EQ(g.GetNode(0, 3), 23);
    EXPECT_EQ(g.GetNode(1, 3), 13);
    EXPECT_EQ(g.GetXMax(), 4);
    EXPECT_EQ(g.GetYMax(), 2);
}

TEST(GridTransformTest, OffsetAndScaleMoveOnlyTheLimits) {
    CGrid g = Numbered(3, 3);
    g.SetXMin(1), g.SetXMax(3);
    // Reading the count before the moves ties in with the statistics check at the end: no node
    // changes, so the statistics must stay valid.
    EXPECT_EQ(g.nFilled(), 9);
    ASSERT_TRUE(grd::OffsetGrid(g, 10, -1));
    EXPECT_EQ(g.GetXMin(), 11);
    EXPECT_EQ(g.GetYMax(), 1);
    // Scaling holds the lower limit and multiplies the extent: x 11..13 becomes 11..(11 + 2 · 2),
    // y -1..1 becomes -1..(-1 + 0.5 · 2).
    ASSERT_TRUE(grd::ScaleGrid(g, 2, 0.5));
    EXPECT_EQ(g.GetXMin(), 11);
    EXPECT_EQ(g.GetXMax(), 15);
    EXPECT_EQ(g.GetYMin(), -1);
    EXPECT_EQ(g.GetYMax(), 0);
    EXPECT_TRUE(g.AreStatsValid());
    EXPECT_EQ(g.GetNode(2, 2), 22);
}

TEST(GridTransformTest, UnsoundOrEmptyGridsAreRefused) {
    GrdRecorder recorder;
    CGrid tooSmall = Numbered(1, 3);
    EXPECT_FALSE(grd::MirrorYGrid(tooSmall));
    EXPECT_EQ(recorder.Of(grd::kGrdError).back().code, 25014u);
    CGrid empty = Numbered(3, 3);
    // A grid without its nodes is answered by a thrown int, while one with too few rows records an
    // error and returns false; callers must handle both.
    empty.FreeMatrix();
    int code = 0;
    try {
        grd::RotateGrid(empty, 90);
    } catch (int c) {
        code = c;
    }
    EXPECT_EQ(code, 25001);
}

} // namespace
