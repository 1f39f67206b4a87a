// Surface normals and spline resampling.
#include <meshcore/GridOps.h>

#include "GridSpline.h"

#include <gtest/gtest.h>
#include <testkit/GrdRecorder.h>

#include <cmath>

using grd::CGrid;
using grd::CSplineLine;

namespace {

// Passed to the spline lines as the value that marks a missing node.
constexpr double kBlank = 1.70141e38;

// z = a x + b y over x 0..(nCol-1)·dx, y 0..(nRow-1)·dy.
CGrid Plane(int nRow, int nCol, double dx, double dy, double a, double b) {
    CGrid g(nRow, nCol);
    g.SetXMin(0);
    // The limits are derived from the step, so the spacing a caller gets back is dx: 4 columns at
    // 0.5 end at 1.5.
    g.SetXMax((nCol - 1) * dx);
    g.SetYMin(0);
    g.SetYMax((nRow - 1) * dy);
    for (int r = 0; r < nRow; ++r)
        for (int c = 0; c < nCol; ++c)
            g.SetNode(r, c, a * c * dx + b * r * dy);
    g.UpdateZLimits();
    return g;
}

TEST(GridNormalTest, APlaneHasOneNormalEverywhere) {
    const double a = 2, b = -3;
    // Different spacings in x and y expose a slope divided by the wrong step or by none.
    CGrid g = Plane(3, 4, 0.5, 2, a, b);
    // The upward normal of z = ax + by is (-a, -b, 1) over this length, here (-2, 3, 1) /
    // sqrt(14). Border nodes have a neighbour on one side only but must give the same result.
    double len = std::sqrt(a * a + b * b + 1);
    std::vector<float> all(3 * 12);
    grd::CalcAllGridNormals(g, true, 0, all.data());
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(all[3 * k + 0], -a / len, 1e-6);
        EXPECT_NEAR(all[3 * k + 1], -b / len, 1e-6);
        EXPECT_NEAR(all[3 * k + 2], 1 / len, 1e-6);
    }
}

TEST(GridNormalTest, BlankNeighboursAreSkippedOrSubstituted) {
    struct Case {
        const char* what;
        int blanks[2][2];
        // How many pairs are used; the unfilled ones are zero and would otherwise blank node (0,
        // 0).
        int count;
        bool skip;
        double substitute;
        double nx; // the normal's x slope -dz/dx at node (1, 1) before normalising
    };
    // z = 2x on a unit grid: node (1, c) holds 2c.
    const Case cases[] = {
        {"both sides", {}, 0, true, 0, -2},
        {"east blank: backward", {{1, 2}}, 1, true, 0, -2},
        {"both horizontal blank", {{1, 0}, {1, 2}}, 2, true, 0, 0},
        {"east counts as 0", {{1, 2}}, 1, false, 0, 0},
        {"east counts as 8", {{1, 2}}, 1, false, 8, -4},
        {"centre blank: still central", {{1, 1}}, 1, true, 0, -2},
        {"west and centre blank: none", {{1, 0}, {1, 1}}, 2, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGrid g = Plane(3, 3, 1, 1, 2, 0);
        for (int k = 0; k < c.count; ++k)
            g.BlankNode(c.blanks[k][0], c.blanks[k][1]);
        double n[3];
        grd::CalcGridNormal(g, 1, 1, c.skip, c.substitute, n);
        // Dividing by the z component undoes the normalising and leaves the bare slope.
        EXPECT_NEAR(n[0] / n[2], c.nx, 1e-12);
        EXPECT_NEAR(n[1], 0, 1e-12);
    }
}

TEST(SplineLineTest, NaturalSplineThroughThreePoints) {
    const double y[] = {0, 1, 0};
    CSplineLine s(y, 3, kBlank);
    // M1 = -3: on [0, 1] the spline is -u³/2 + 3u/2 (offsets use 0.16666667).
    EXPECT_NEAR(s.Value(0.5), 0.6875, 1e-8);
    EXPECT_NEAR(s.Value(1.5), 0.6875, 1e-8);
    EXPECT_EQ(s.Value(0), 0);
    EXPECT_EQ(s.Value(2), 0);
    // The rounded sixth leaves an interior node about 1e-8 off its value. The ends have no second
    // derivative, so nothing is added there and they are exact.
    EXPECT_NEAR(s.Value(1), 1 + 3 * (0.16666667 - 0.16666666666666666), 1e-15);
}

TEST(SplineLineTest, BlanksSplitTheLine) {
    // The runs are nodes 0 to 1 and 3 to 4, each fitted by itself. Any position between a run and
    // a blank gives the marker, even close to a valid node.
    const double y[] = {1, 2, kBlank, 5, 7, kBlank};
    CSplineLine s(y, 6, kBlank);
    EXPECT_DOUBLE_EQ(s.Value(0.5), 1.5); // a run of two is a straight line
    EXPECT_DOUBLE_EQ(s.Value(3.25), 5.5);
    EXPECT_EQ(s.Value(1), 2); // exactly on a node next to the blank
    EXPECT_EQ(s.Value(3), 5);
    EXPECT_EQ(s.Value(4), 7);
    EXPECT_EQ(s.Value(1.5), CSplineLine::kMarker);
    EXPECT_EQ(s.Value(2), CSplineLine::kMarker);
    EXPECT_EQ(s.Value(2.5), CSplineLine::kMarker);
    EXPECT_EQ(s.Value(4.5), CSplineLine::kMarker);
    EXPECT_EQ(s.Value(5), CSplineLine::kMarker); // the blank end stays blank
}

TEST(SplineSmoothTest, OwnDimensionsReproduceTheNodes) {
    CGrid in(4, 5);
    in.SetXMin(0), in.SetXMax(4), in.SetYMin(0), in.SetYMax(3);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c)
            in.SetNode(r, c, std::sin(r) + c * c);
    in.UpdateZLimits();
    CGrid out;
    // The nodes are hit only to within a tolerance, because the rounded sixth in the spline shifts
    // interior nodes slightly in the passes.
    ASSERT_TRUE(grd::SplineSmooth(in, out, 4, 5));
    ASSERT_EQ(out.GetNRow(), 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_NEAR(out.GetNode(r, c), in.GetNode(r, c), 1e-7) << r << "," << c;
    EXPECT_EQ(out.GetNode(0, 0), in.GetNode(0, 0)); // corners are run ends in both passes
    EXPECT_EQ(out.GetNode(3, 4), in.GetNode(3, 4));
    // Recomputed limits serve as the reference; the second run is then read without a
    // recomputation.
    out.UpdateZLimits();
    double zMin = out.GetZMin(), zMax = out.GetZMax();
    CGrid again;
    ASSERT_TRUE(grd::SplineSmooth(in, again, 4, 5));
    EXPECT_EQ(again.GetZMin(), zMin); // the z limits are set on return
    EXPECT_EQ(again.GetZMax(), zMax);
}

TEST(SplineSmoothTest, FewerRowsThanTheInputAndBlankRegions) {
    CGrid in = Plane(5, 5, 1, 1, 1, 1);
    in.BlankNode(2, 2);
    in.UpdateZLimits();
    CGrid out;
    // Three rows over y 0..4 lie 2 apart and nine columns over x 0..4 lie 0.5 apart. Output node
    // (1, 2) is therefore at (1, 2) with z = 3, and column 4 of that row falls on the blank at x =
    // 2.
    ASSERT_TRUE(grd::SplineSmooth(in, out, 3, 9));
    EXPECT_EQ(out.GetNRow(), 3);
    EXPECT_EQ(out.GetNCol(), 9);
    EXPECT_EQ(out.GetXMax(), 4);
    // Output row 1 is input row 2; columns 3..5 lie between its blank and its neighbours.
    EXPECT_NEAR(out.GetNode(1, 2), 3, 1e-7);
    EXPECT_TRUE(out.IsBlanked(1, 3));
    EXPECT_TRUE(out.IsBlanked(1, 4));
    EXPECT_TRUE(out.IsBlanked(1, 5));
    EXPECT_NEAR(out.GetNode(1, 6), 5, 1e-7);
    EXPECT_NEAR(out.GetNode(2, 4), 6, 1e-7); // a plane stays a plane
}

TEST(SplineSmoothTest, RejectsBadArgumentsAndStopsOnCancel) {
    testkit::GrdRecorder recorder;
    CGrid in = Plane(3, 3, 1, 1, 1, 0);
    CGrid out;
    int code = 0;
    try {
        // A single output row is refused by a thrown int, whereas the empty x range below records
        // an error and returns false.
        grd::SplineSmooth(in, out, 1, 5);
    } catch (int c) {
        code = c;
    }
    EXPECT_EQ(code, 25001);
    CGrid noRange = in;
    noRange.SetXMax(0);
    EXPECT_FALSE(grd::SplineSmooth(noRange, out, 3, 3));
    EXPECT_EQ(recorder.Of(grd::kGrdError).back().code, 25009u);

    // The input is sound, so the false result comes from the cancellation at the second poll,
    // which is reported without an exception.
    recorder.CancelAtPoll(2);
    EXPECT_FALSE(grd::SplineSmooth(in, out, 4, 4));
}

} // namespace
