// Nearest neighbour and moving average: the search ellipse, faults and
// breaklines, blank nodes, the argument checks and the cross-validation
// statuses.
#include <meshcore/GriddingMethods.h>

#include <gtest/gtest.h>
#include <testkit/GrdRecorder.h>

#include <cfloat>
#include <cmath>
#include <functional>

#include "MethodFixtures.h"

using namespace grd;
using namespace methods_test;

namespace {

// The values 1 to 4 differ at every corner, so a node's value names its datum, and their mean is
// 2.5.
CData FourCorners() {
    return Points({{0, 0, 1}, {10, 0, 2}, {0, 10, 3}, {10, 10, 4}});
}

// Both ends carry the same z, so the representative has that value wherever along x = 4 it falls.
CBreakLines OneBreakline(double z) {
    CBreakLines lines;
    CBreakLine line;
    line.AddDatum(CDatum(4, 2, z, 1));
    line.AddDatum(CDatum(4, 8, z, 2));
    lines.Add(line);
    return lines;
}

TEST(NearestNeighbor, NodesTakeTheNearestDatumOrBlank) {
    CData data = FourCorners();
    // The arguments are rows, columns, the x limits and the y limits. The nodes lie 5 apart, so a
    // radius of 4 reaches from a corner to no other node.
    CGrid grid = MakeGrid(3, 3, 0, 10, 0, 10);
    CFaults faults;
    CBreakLines breaklines;
    ASSERT_TRUE(NearestNeighbor_Grid(grid, data, 0, 4, 4, faults, breaklines));
    EXPECT_EQ(grid.GetNode(0, 0), 1);
    EXPECT_EQ(grid.GetNode(2, 2), 4);
    // GetNode takes the row first: row 0, column 2 is the point (10, 0), whose datum has z 2.
    EXPECT_EQ(grid.GetNode(0, 2), 2);
    // The centre and the edge midpoints lie 5 or more from every datum.
    EXPECT_TRUE(grid.IsBlanked(1, 1));
    EXPECT_TRUE(grid.IsBlanked(0, 1));
}

TEST(NearestNeighbor, AFaultHidesTheNearerDatum) {
    CData data = Points({{4, 5, 10}, {12, 5, 20}, {0, 0, 0}, {0, 20, 0}});
    // The single node lies at (6, 5), which is 2 from the datum with z 10 and 6 from the one with
    // z 20.
    CGrid grid = MakeGrid(1, 1, 6, 6, 5, 5);
    CBreakLines breaklines;
    CFaults none;
    ASSERT_TRUE(NearestNeighbor_Grid(grid, data, 0, 30, 30, none, breaklines));
    EXPECT_EQ(grid.GetNode(0, 0), 10);
    CFaults wall;
    // The wall puts every datum but the one at x = 12 on the other side. The way round its ends is
    // far longer than the radius of 30, so the farther datum wins.
    wall.lines.push_back({{5, -100}, {5, 100}});
    ASSERT_TRUE(NearestNeighbor_Grid(grid, data, 0, 30, 30, wall, breaklines));
    EXPECT_EQ(grid.GetNode(0, 0), 20);
}

TEST(NearestNeighbor, RadiusLimitIsTwoTo52TimesTheRange) {
    CFaults faults;
    CBreakLines breaklines;
    // The data span 10 units. The limit itself already raises and a value just below it passes;
    // each radius is checked separately, and a NaN raises too.
    const double limit = 4503599627370496.0 * 10;
    for (const auto& [r1, r2, raises] :
         std::vector<std::tuple<double, double, bool>>{{limit, limit, true},
                                                       {limit * (1 - 1e-15), limit * (1 - 1e-15), false},
                                                       {1, limit, true},
                                                       {DBL_MIN, 1, true},
                                                       {1, NAN, true}}) {
        // Fresh data and a fresh grid for each round, because the call takes both by non-const
        // reference and may change them.
        CData data = FourCorners();
        CGrid grid = MakeGrid(2, 2, 0, 10, 0, 10);
        if (raises)
            EXPECT_THROW(NearestNeighbor_Grid(grid, data, 0, r1, r2, faults, breaklines), int)
                << r1 << "," << r2;
        else
            EXPECT_TRUE(NearestNeighbor_Grid(grid, data, 0, r1, r2, faults, breaklines)) << r1 << "," << r2;
    }
}

TEST(NearestNeighbor, CrossValidationStatuses) {
    // 1 and 2 are neighbours 1 apart; 3 and 4 are far from everything.
    CData data = Points({{0, 0, 1}, {1, 0, 2}, {50, 50, 3}, {100, 0, 4}});
    CFaults faults;
    CBreakLines breaklines;
    {
        CResults results;
        CCrossValidationRules rules;
        ASSERT_TRUE(NearestNeighbor_CrossValidation(results, rules, data, 0, 5, 5, faults, breaklines));
        ASSERT_EQ(results.Size(), 4u);
        EXPECT_EQ(results[0].N(), 1);
        // The datum under test is left out of its own estimate: datum 1 is estimated from datum 2,
        // and the residual is estimate minus value, 2 - 1 = 1.
        EXPECT_EQ(results[0].E(), 2);
        EXPECT_EQ(results[0].R(), 1);
        EXPECT_EQ(results[1].E(), 1);
        // Nothing but the datum itself lies within a radius of 5, so the search comes back without
        // a neighbour.
        EXPECT_EQ(results[2].N(), CResult::kSearchFailure);
        EXPECT_EQ(results[3].N(), CResult::kSearchFailure);
    }
    {
        // The only other datum within reach lies on the exclusion rectangle's edge.
        CResults results;
        // Datum 2 is 1 away in x, and the edge of the rectangle counts as excluded. The search
        // does find it, but nothing is left to estimate from, which is a different status from
        // finding nothing.
        CCrossValidationRules rules;
        rules.xExclusion = 1;
        rules.yExclusion = 1;
        ASSERT_TRUE(NearestNeighbor_CrossValidation(results, rules, data, 0, 5, 5, faults, breaklines));
        EXPECT_EQ(results[0].N(), CResult::kDataFailure);
    }
}

TEST(NearestNeighbor, NoValidationPointReportsAndFails) {
    testkit::GrdRecorder recorder;
    CData data = FourCorners();
    CResults results;
    CCrossValidationRules rules;
    // All data have x of 0 or 10, so this window selects none of them.
    rules.xMin = 100;
    rules.xMax = 200;
    CFaults faults;
    CBreakLines breaklines;
    EXPECT_FALSE(NearestNeighbor_CrossValidation(results, rules, data, 0, 5, 5, faults, breaklines));
    // Stops the test before back() is called on an empty list, which would be undefined.
    ASSERT_FALSE(recorder.Of(1).empty());
    EXPECT_EQ(recorder.Of(1).back().text, "没有选择验证的数据点 .........");
}

TEST(NearestNeighbor, CancelKeepsTheNodesWritten) {
    CFaults faults;
    CBreakLines breaklines;
    // A full run counts the polls first. It must use the same data, grid size and radii as the
    // cancelled run, or polls - 1 would not fall just before the end.
    const int polls = CountPolls([&] {
        CData data = FourCorners();
        CGrid grid = MakeGrid(3, 3, 0, 10, 0, 10);
        NearestNeighbor_Grid(grid, data, 0, 20, 20, faults, breaklines);
    });
    testkit::GrdRecorder recorder;
    recorder.CancelAtPoll(polls - 1);
    CData data = FourCorners();
    CGrid grid = MakeGrid(3, 3, 0, 10, 0, 10);
    grid.Allocate(3, 3);
    // The filler -7 is no datum's value, so it marks nodes the cancelled run never wrote. The
    // first node has its result, and the last still holds the filler.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            grid.SetNode(i, j, -7);
    EXPECT_FALSE(NearestNeighbor_Grid(grid, data, 0, 20, 20, faults, breaklines));
    EXPECT_EQ(grid.GetNode(0, 0), 1);
    EXPECT_EQ(grid.GetNode(2, 2), -7);
}

TEST(MovingAverage, EllipseEdgeCountsAndMinimumBlanks) {
    // Node (0, 0) has 1 on it and 2 at distance 4, the radius.
    CData data = Points({{0, 0, 1}, {4, 0, 2}, {0, 10, 3}, {10, 10, 4}});
    CBreakLines breaklines;
    CGrid grid = MakeGrid(3, 3, 0, 10, 0, 10);
    ASSERT_TRUE(MovingAverage_Grid(grid, data, 0, 4, 4, 1, breaklines));
    // The datum at distance 4 counts although it lies on the edge: (1 + 2) / 2 = 1.5. The next
    // node, at (5, 0), reaches only the datum at (4, 0).
    EXPECT_DOUBLE_EQ(grid.GetNode(0, 0), 1.5);
    EXPECT_DOUBLE_EQ(grid.GetNode(0, 1), 2);
    EXPECT_DOUBLE_EQ(grid.GetNode(2, 2), 4);
    ASSERT_TRUE(MovingAverage_Grid(grid, data, 0, 4, 4, 2, breaklines));
    EXPECT_DOUBLE_EQ(grid.GetNode(0, 0), 1.5);
    EXPECT_TRUE(grid.IsBlanked(2, 2));
    // A minimum of all four data blanks every node whose ellipse misses one.
    ASSERT_TRUE(MovingAverage_Grid(grid, data, 0, 9, 9, 4, breaklines));
    // The centre is about 7.07 from three data and 5.1 from the fourth, all within 9. The corner
    // node misses the datum 10 away and is blanked.
    EXPECT_DOUBLE_EQ(grid.GetNode(1, 1), 2.5);
    EXPECT_TRUE(grid.IsBlanked(0, 0));
}

TEST(MovingAverage, EqualLimitsPutEveryColumnOnTheLowerLimit) {
    CData data = Points({{0, 0, 1}, {1, 0, 3}, {0, 1, 5}});
    CBreakLines breaklines;
    // With both x limits 0 the column spacing is 0, so both columns sit at x = 0 and average the
    // same three data: (1 + 3 + 5) / 3 = 3. Row 2 at y = 4 is 3 from the nearest datum.
    CGrid grid = MakeGrid(3, 2, 0, 0, 0, 4);
    ASSERT_TRUE(MovingAverage_Grid(grid, data, 0, 1.5, 1.5, 1, breaklines));
    EXPECT_DOUBLE_EQ(grid.GetNode(0, 0), 3);
    EXPECT_DOUBLE_EQ(grid.GetNode(0, 1), 3);
    EXPECT_TRUE(grid.IsBlanked(2, 0));
}

TEST(MovingAverage, OneBreaklineTakesTheSearch) {
    CData data = FourCorners();
    CGrid direct = MakeGrid(3, 3, 0, 10, 0, 10), cut = direct;
    CBreakLines none, one = OneBreakline(100);
    ASSERT_TRUE(MovingAverage_Grid(direct, data, 0, 8, 8, 1, none));
    ASSERT_TRUE(MovingAverage_Grid(cut, data, 0, 8, 8, 1, one));
    EXPECT_DOUBLE_EQ(direct.GetNode(1, 1), 2.5);
    // The breakline's representative (z 100) joins the neighbourhoods it reaches.
    EXPECT_GT(cut.GetNode(1, 1), 20);
}

TEST(MovingAverage, ArgumentChecks) {
    CBreakLines breaklines;
    // The angle may reach 360 inclusive, and the minimum may run from 1 to the number of data. A
    // minimum of 4 is accepted even though no node here reaches more than one datum; the nodes are
    // then blank and the call succeeds.
    struct Row {
        const char* what;
        double angle, r1, r2;
        int minimum;
        bool raises;
    } rows[] = {
        {"angle 360", 360, 5, 5, 1, false},
        {"angle 360.5", 360.5, 5, 5, 1, true},
        {"radius DBL_MIN", 0, DBL_MIN, 5, 1, true},
        {"radius NaN", 0, 5, NAN, 1, true},
        {"minimum 0", 0, 5, 5, 0, true},
        {"minimum 4 of 4", 0, 5, 5, 4, false},
        {"minimum 5 of 4", 0, 5, 5, 5, true},
    };
    for (const Row& r : rows) {
        CData data = FourCorners();
        CGrid grid = MakeGrid(2, 2, 0, 10, 0, 10);
        if (r.raises)
            EXPECT_THROW(MovingAverage_Grid(grid, data, r.angle, r.r1, r.r2, r.minimum, breaklines), int)
                << r.what;
        else
            EXPECT_TRUE(MovingAverage_Grid(grid, data, r.angle, r.r1, r.r2, r.minimum, breaklines)) << r.what;
    }
}

TEST(MovingAverage, CrossValidationCountsWhatRemains) {
    CData data = Points({{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {50, 50, 4}});
    CBreakLines breaklines;
    CResults results;
    CCrossValidationRules rules;
    ASSERT_TRUE(MovingAverage_CrossValidation(results, rules, data, 0, 2, 2, 2, breaklines));
    // Datum 1 is left out itself, so data 2 and 3, each 1 away, remain and just meet the minimum
    // of 2: (2 + 3) / 2 = 2.5.
    EXPECT_EQ(results[0].N(), 2);
    EXPECT_DOUBLE_EQ(results[0].E(), 2.5);
    EXPECT_EQ(results[3].N(), CResult::kSearchFailure);
    rules.xExclusion = rules.yExclusion = 1;
    // Both neighbours now lie on the edge of the exclusion rectangle and drop out. Even the lower
    // minimum of 1 cannot be met, and the status tells this from a search that found nobody.
    ASSERT_TRUE(MovingAverage_CrossValidation(results, rules, data, 0, 2, 2, 1, breaklines));
    EXPECT_EQ(results[0].N(), CResult::kDataFailure);
}

} // namespace
