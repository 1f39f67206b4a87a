// Data metrics: every metric on small layouts whose answers are known by hand,
// the blanks of an empty neighbourhood and of the degenerate cases, and the
// metric tree's lookup.
#include <meshcore/DataMetrics.h>

#include <gtest/gtest.h>

#include "MethodFixtures.h"

#include <cmath>

using namespace grd;
using methods_test::MakeGrid;
using methods_test::Points;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = 180 / kPi;

// The metric at the single node (x, y), all data searched.
double MetricAt(CData data, int metric, double x, double y, const CSearch& search = CSearch()) {
    CGrid grid = MakeGrid(1, 1, x, x, y, y);
    CSearch s(search);
    CFaults faults;
    CBreakLines breaklines;
    EXPECT_TRUE(DataMetrics_Grid(grid, data, s, metric, faults, breaklines));
    return grid.GetNode(0, 0);
}

// z 1..4 on the unit square's corners (the plane z = 1 + x + 2y), metrics at
// the corner (0, 0): distances 0, 1, 1, sqrt 2; centroid (0.5, 0.5).
CData Corners() {
    return Points({{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 4}});
}

TEST(DataMetrics, EachMetricOnFourPoints) {
    struct Row {
        int metric;
        double expected;
    };
    const double sd = std::sqrt(1.25);
    const Row rows[] = {
        {0, 1},                                    // minimum
        {1, 2},                                    // lower quartile: rank n/4 of 1 2 3 4
        {2, 3},                                    // median: rank n/2
        {3, 4},                                    // upper quartile: rank 3n/4
        {4, 4},                                    // maximum
        {5, 3},                                    // range
        {6, 2.5},                                  // midrange
        {7, 2},                                    // interquartile range
        {8, 2.5},                                  // mean
        {9, sd},                                   // standard deviation (over n)
        {10, 1.25},                                // variance (over n)
        {11, sd / 2.5},                            // coefficient of variation
        {12, 1},                                   // |z - 3| = 2 1 0 1, its rank n/2
        {13, std::sqrt(7.5)},                      // root mean square
        {14, 10},                                  // sum
        {15, 4},                                   // count
        {16, 4 / (kPi * 2)},                       // n over the disc to the farthest point
        {17, 0},                                   // nearest
        {18, std::sqrt(2.0)},                      // farthest
        {19, 1},                                   // median distance: rank n/2 of 0 1 1 1.41
        {20, (2 + std::sqrt(2.0)) / 4},            // average distance
        {21, std::sqrt(0.5)},                      // node to centroid
        {22, std::atan(std::sqrt(5.0)) * kDeg},    // slope of the gradient (1, 2)
        {23, 360 + std::atan2(-2.0, -1.0) * kDeg}, // downhill (-1, -2), counter-clockwise from +x
    };
    for (const Row& row : rows)
        EXPECT_NEAR(MetricAt(Corners(), row.metric, 0, 0), row.expected, 1e-12) << "metric " << row.metric;
}

TEST(DataMetrics, SlopeAndAspectOfPlanes) {
    struct Row {
        const char* what;
        double a, b; // z = a x + b y + 5
        double slope, aspect;
    };
    const Row rows[] = {
        {"2x + 3y", 2, 3, std::atan(std::sqrt(13.0)) * kDeg, 360 + std::atan2(-3.0, -2.0) * kDeg},
        {"rising to -x", -1, 0, 45, 360},
        {"rising to +y", 0, 1, 45, 270},
        {"flat", 0, 0, 0, 270},
    };
    for (const Row& row : rows) {
        std::vector<std::array<double, 3>> xyz;
        for (auto [x, y] : {std::pair{0.0, 0.0}, {2.0, 0.0}, {0.0, 1.0}, {3.0, 2.0}, {1.0, 3.0}})
            xyz.push_back({x, y, row.a * x + row.b * y + 5});
        EXPECT_NEAR(MetricAt(Points(xyz), 22, 1, 1), row.slope, 1e-9) << row.what;
        EXPECT_NEAR(MetricAt(Points(xyz), 23, 1, 1), row.aspect, 1e-9) << row.what;
    }
}

TEST(DataMetrics, BlanksWhereTheMetricHasNoValue) {
    const double blank = CGrid().GetBlankVal();
    // A search that finds nothing around (10, 10): counts are 0, the rest blank.
    const CSearch small(1, 0, 0.5, 0.5, 1, 16, 0, 1, 16);
    for (int metric = 0; metric < 24; ++metric) {
        const double expected = metric == 15 || metric == 16 ? 0 : blank;
        EXPECT_EQ(MetricAt(Corners(), metric, 10, 10, small), expected) << "metric " << metric;
    }
    // One point on the node leaves no area for the density.
    EXPECT_EQ(MetricAt(Points({{2, 2, 7}}), 16, 2, 2), blank);
    EXPECT_EQ(MetricAt(Points({{2, 2, 7}}), 17, 2, 2), 0);
    // A mean at or below zero has no coefficient of variation.
    EXPECT_EQ(MetricAt(Points({{0, 0, -1}, {1, 0, -2}, {0, 1, -3}}), 11, 0, 0), blank);
    // Collinear data fit no plane.
    const CData line = Points({{0, 0, 1}, {1, 1, 2}, {2, 2, 3}});
    EXPECT_EQ(MetricAt(line, 22, 0, 0), blank);
    EXPECT_EQ(MetricAt(line, 23, 0, 0), blank);
}

TEST(DataMetrics, TreeLookup) {
    for (int id = 0; id < 24; ++id) {
        const CDataMetricsTreeNode* row = CDataMetricsTreeNode::FromMetric(id);
        ASSERT_NE(row, nullptr) << id;
        EXPECT_EQ(row->id, id);
        EXPECT_EQ(row->level, 2);
    }
    EXPECT_STREQ(CDataMetricsTreeNode::FromMetric(14)->name, "和");
    EXPECT_EQ(CDataMetricsTreeNode::FromMetric(24), nullptr);
    EXPECT_EQ(CDataMetricsTreeNode::TreeRoot()->level, 1);
}

TEST(DataMetrics, UnknownMetricIsRefused) {
    CData data = Corners();
    CGrid grid = MakeGrid(1, 1, 0, 0, 0, 0);
    CSearch all;
    CFaults faults;
    CBreakLines breaklines;
    EXPECT_ANY_THROW(DataMetrics_Grid(grid, data, all, 24, faults, breaklines));
}

} // namespace
