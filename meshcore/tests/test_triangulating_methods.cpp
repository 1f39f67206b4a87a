// Triangulation with linear interpolation and natural neighbour: exactness on
// planes, the hull, anisotropy, the host's triangulation, the argument checks,
// cancel and the cross-validation statuses; natural neighbour against the
// Sibson coordinates of an independent exact triangulation.
#include <meshcore/GriddingMethods.h>

#include <gtest/gtest.h>
#include <testkit/GrdRecorder.h>

#include <testkit/Fixtures.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "MethodFixtures.h"

using namespace grd;
using namespace methods_test;

namespace {

using GridFn = std::function<bool(CGrid&, CData&, double, double, CTriangulation*)>;
using CrossFn = std::function<bool(CResults&, CCrossValidationRules&, CData&, double, double)>;

struct Method {
    const char* name;
    GridFn grid;
    CrossFn cross;
};

const Method kMethods[] = {
    {"triangulation", Triangulation_Grid, Triangulation_CrossValidation},
    {"natural neighbour", NaturalNeighbor_Grid, NaturalNeighbor_CrossValidation},
};

// Inside the hull the values are the plane, outside they are blank.
void ExpectPlaneInsideHull(CGrid& grid, double tolerance, const char* what) {
    int filled = 0;
    for (int i = 0; i < grid.GetNRow(); ++i)
        for (int j = 0; j < grid.GetNCol(); ++j) {
            if (grid.IsBlanked(i, j))
                continue;
            ++filled;
            const double x = grid.GetXMin() + j * grid.GetXSize(), y = grid.GetYMin() + i * grid.GetYSize();
            EXPECT_NEAR(grid.GetNode(i, j), Plane(x, y), tolerance) << what << " node " << i << "," << j;
        }
    EXPECT_GT(filled, grid.GetNRow() * grid.GetNCol() / 3) << what;
}

TEST(TriangulatingMethods, ReproducePlanesWithAndWithoutAnisotropy) {
    for (const Method& m : kMethods)
        for (const auto& [angle, ratio] :
             {std::pair{0.0, 1.0}, std::pair{30.0, 3.0}, std::pair{-360.0, 0.5}}) {
            CData data = Scattered(40, Plane);
            CGrid grid = MakeGrid(21, 21, 0, 100, 0, 100);
            ASSERT_TRUE(m.grid(grid, data, angle, ratio, nullptr)) << m.name;
            ExpectPlaneInsideHull(grid, 1e-9, m.name);
        }
}

TEST(TriangulatingMethods, NodesOutsideTheHullAreBlank) {
    // A triangle; its bounding box holds nodes outside it.
    for (const Method& m : kMethods) {
        CData data = Points({{0, 0, 0}, {10, 0, 10}, {0, 10, 20}});
        CGrid grid = MakeGrid(11, 11, 0, 10, 0, 10);
        ASSERT_TRUE(m.grid(grid, data, 0, 1, nullptr)) << m.name;
        EXPECT_TRUE(grid.IsBlanked(10, 10)) << m.name;
        EXPECT_TRUE(grid.IsBlanked(6, 6)) << m.name;
        EXPECT_NEAR(grid.GetNode(2, 2), 6, 1e-9) << m.name; // z = x + 2 y
    }
}

TEST(Triangulation, EdgesAndVerticesAreInside) {
    CData data = Points({{0, 0, 0}, {10, 0, 10}, {0, 10, 20}});
    CGrid grid = MakeGrid(11, 11, 0, 10, 0, 10);
    ASSERT_TRUE(Triangulation_Grid(grid, data, 0, 1, nullptr));
    EXPECT_DOUBLE_EQ(grid.GetNode(0, 10), 10);
    EXPECT_DOUBLE_EQ(grid.GetNode(10, 0), 20);
    EXPECT_NEAR(grid.GetNode(5, 5), 15, 1e-12); // on the hypotenuse
    EXPECT_NEAR(grid.GetNode(0, 4), 4, 1e-12);
}

TEST(NaturalNeighbor, BandInsideTheHullIsBlankButDataNodesAreExact) {
    // Natural neighbour leaves the nodes on the hull blank, except where a
    // node coincides with a datum.
    CData data = Points({{0, 0, 0}, {10, 0, 10}, {0, 10, 20}});
    CGrid grid = MakeGrid(11, 11, 0, 10, 0, 10);
    ASSERT_TRUE(NaturalNeighbor_Grid(grid, data, 0, 1, nullptr));
    EXPECT_TRUE(grid.IsBlanked(0, 4));
    EXPECT_TRUE(grid.IsBlanked(5, 5));
    EXPECT_TRUE(grid.IsBlanked(0, 0)); // a hull vertex is on two hull edges
}

TEST(NaturalNeighbor, NodeOnASharedEdgeIsDisplacedAndComputed) {
    // The node at (5, 5) lies on the diagonal shared by two triangles.
    CData data =
        Points({{0, 0, Plane(0, 0)}, {12, 0, Plane(12, 0)}, {0, 12, Plane(0, 12)}, {10, 10, Plane(10, 10)}});
    CGrid grid = MakeGrid(3, 3, 0, 10, 0, 10);
    CTriangulation t;
    ASSERT_TRUE(NaturalNeighbor_Grid(grid, data, 0, 1, &t));
    ASSERT_FALSE(grid.IsBlanked(1, 1));
    EXPECT_NEAR(grid.GetNode(1, 1), Plane(5, 5), 0.04); // moved by at most 1 % of the spacing
    EXPECT_EQ(t.triangles.size(), 2u);
    // The same call again gives the same grid: the displacement is seeded.
    CGrid again = MakeGrid(3, 3, 0, 10, 0, 10);
    ASSERT_TRUE(NaturalNeighbor_Grid(again, data, 0, 1, nullptr));
    EXPECT_EQ(again.GetNode(1, 1), grid.GetNode(1, 1));
}

// The comma-separated fields of every line of a committed reference after its header.
std::vector<std::vector<std::string>> ReadRows(const char* file) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(testkit::DataPath(file));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string>& f = rows.emplace_back();
        std::istringstream s(line);
        for (std::string item; std::getline(s, item, ',');)
            f.push_back(item);
    }
    return rows;
}

TEST(NaturalNeighbor, GridMatchesSibsonCoordinatesOfAnIndependentTriangulation) {
    // Every node the method fills lies inside the hull and carries the value of
    // the exact reference; only the band along the hull may stay blank.
    CData data = ReadPoints();
    CGrid grid = MakeGrid(25, 33, 0, 80, 10, 70);
    ASSERT_TRUE(NaturalNeighbor_Grid(grid, data, 0, 1, nullptr));
    const auto rows = ReadRows("natural_grid_reference.csv");
    ASSERT_EQ(rows.size(), 25u * 33u);
    int inside = 0, compared = 0;
    for (const auto& f : rows) {
        const int i = std::stoi(f.at(0)), j = std::stoi(f.at(1));
        const bool outside = f.at(2) == "outside";
        inside += outside ? 0 : 1;
        if (grid.IsBlanked(i, j))
            continue;
        ASSERT_FALSE(outside) << "node " << i << "," << j << " is outside the hull";
        EXPECT_NEAR(grid.GetNode(i, j), std::stod(f.at(2)), 1e-10) << "node " << i << "," << j;
        ++compared;
    }
    EXPECT_GT(compared, inside * 3 / 4);
}

TEST(NaturalNeighbor, CrossValidationMatchesTheIndependentTriangulation) {
    // E is the reference value from all other data; N the number of triangles
    // whose circumcircle holds the point; outside the others' hull -1.
    CData data = ReadPoints();
    CResults results;
    CCrossValidationRules rules;
    ASSERT_TRUE(NaturalNeighbor_CrossValidation(results, rules, data, 0, 1));
    const auto rows = ReadRows("natural_xval_reference.csv");
    ASSERT_EQ(results.Size(), rows.size());
    int estimated = 0;
    for (size_t k = 0; k < rows.size(); ++k) {
        const auto& f = rows[k];
        const CResult& r = results[k];
        ASSERT_EQ(r.ID(), std::stoi(f.at(0)));
        if (f.at(1) == "outside") {
            EXPECT_EQ(r.N(), CResult::kOutOfBounds) << "id " << r.ID();
            continue;
        }
        ++estimated;
        EXPECT_NEAR(r.E(), std::stod(f.at(1)), 1e-10) << "id " << r.ID();
        EXPECT_EQ(r.R(), r.E() - r.Z());
        EXPECT_EQ(r.N(), std::stoi(f.at(2))) << "id " << r.ID();
    }
    EXPECT_GT(estimated, 10);
}

TEST(NaturalNeighbor, CoincidentValidationPointCountsOneTriangle) {
    // Two data closer than the coincidence distance: leaving one out, the other
    // gives its value.
    CData data = Points({{0, 0, 0}, {10, 0, 10}, {0, 10, 20}, {10, 10, 30}, {4, 5, 7}, {4.00005, 5, 9}});
    CResults results;
    CCrossValidationRules rules;
    ASSERT_TRUE(NaturalNeighbor_CrossValidation(results, rules, data, 0, 1));
    ASSERT_EQ(results.Size(), 6u);
    EXPECT_EQ(results[4].N(), 1);
    EXPECT_EQ(results[4].E(), 9);
    EXPECT_EQ(results[5].N(), 1);
    EXPECT_EQ(results[5].E(), 7);
}

TEST(NaturalNeighbor, EstimateOutsideTheDataRangeIsAnInterpolationFailure) {
    // Values of both signs near the largest double overflow the weighted sum:
    // the estimate is not a number, which no z range admits. Cross-validation
    // reports the point as an interpolation failure, gridding leaves the node
    // blank; nothing stores the NaN.
    CData data = Points(
        {{0, 0, 1.5e308}, {10, 0, -1.5e308}, {0, 10, -1.5e308}, {10, 11, 1.5e308}, {4, 5, 1}, {6, 4, 2}});
    CResults results;
    CCrossValidationRules rules;
    ASSERT_TRUE(NaturalNeighbor_CrossValidation(results, rules, data, 0, 1));
    ASSERT_EQ(results.Size(), 6u);
    EXPECT_EQ(results[4].N(), CResult::kInterpolationFailure);
    EXPECT_EQ(results[5].N(), CResult::kInterpolationFailure);

    CGrid grid = MakeGrid(3, 3, 3, 7, 3, 7);
    ASSERT_TRUE(NaturalNeighbor_Grid(grid, data, 0, 1, nullptr));
    EXPECT_TRUE(grid.IsBlanked(1, 1));
    EXPECT_FALSE(std::isnan(grid.GetNode(1, 1)));
}

TEST(NaturalNeighbor, NodeTooLightAfterTenPassesIsBlank) {
    // The only triangle is a sliver whose circumcircle is past the degenerate
    // radius, so the node inside it never gathers any weight: it is moved and
    // computed again in every pass, and still blank after the tenth. A single
    // node with equal limits has no band along the hull.
    CData data = Points({{0, 0, 1}, {100, 0, 2}, {50, 0.0005, 3}});
    CGrid grid = MakeGrid(1, 1, 50, 50, 0.0002, 0.0002);
    testkit::GrdRecorder recorder;
    ASSERT_TRUE(NaturalNeighbor_Grid(grid, data, 0, 1, nullptr));
    EXPECT_TRUE(grid.IsBlanked(0, 0));
    std::vector<std::string> passes;
    for (const auto& m : recorder.Of(kGrdText))
        if (m.text.find("通过") != std::string::npos)
            passes.push_back(m.text);
    ASSERT_EQ(passes.size(), 10u);
    EXPECT_EQ(passes.back(), "正在使用自然邻点插值方法进行网格化 : 通过 10 ............");

    // A well-shaped triangle fills the same node in the first pass.
    CData fat = Points({{0, 0, 1}, {100, 0, 2}, {50, 50, 3}});
    grid = MakeGrid(1, 1, 50, 50, 20, 20);
    recorder.Clear();
    ASSERT_TRUE(NaturalNeighbor_Grid(grid, fat, 0, 1, nullptr));
    EXPECT_FALSE(grid.IsBlanked(0, 0));
    int firstPassOnly = 0;
    for (const auto& m : recorder.Of(kGrdText))
        firstPassOnly += m.text.find("通过") != std::string::npos ? 1 : 0;
    EXPECT_EQ(firstPassOnly, 1);
}

TEST(TriangulatingMethods, DataOutsideTheGridLeaveItBlank) {
    for (const Method& m : kMethods) {
        CData data = Points({{100, 100, 1}, {110, 100, 2}, {100, 110, 3}});
        CGrid grid = MakeGrid(4, 4, 0, 10, 0, 10);
        ASSERT_TRUE(m.grid(grid, data, 0, 1, nullptr)) << m.name;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_TRUE(grid.IsBlanked(i, j)) << m.name;
    }
}

TEST(TriangulatingMethods, HostTriangulationIsFilledOnRequest) {
    for (const Method& m : kMethods) {
        CData data = Scattered(12, Plane);
        CGrid grid = MakeGrid(5, 5, 0, 100, 0, 100);
        CTriangulation t;
        ASSERT_TRUE(m.grid(grid, data, 0, 1, &t)) << m.name;
        EXPECT_EQ(t.points.size(), 12u) << m.name;
        // Euler: 2n - 2 - h triangles.
        EXPECT_EQ(t.triangles.size(), 2 * 12 - 2 - t.hull.size()) << m.name;
    }
}

TEST(TriangulatingMethods, ArgumentChecks) {
    struct Row {
        const char* what;
        std::function<void(CGrid&, CData&, double&, double&)> change;
        bool raises;
    };
    const std::vector<Row> rows = {
        {"0 rows", [](CGrid& g, CData&, double&, double&) { g.SetNRow(0); }, true},
        {"10000 columns", [](CGrid& g, CData&, double&, double&) { g.SetNCol(10000); }, true},
        {"xMax NaN", [](CGrid& g, CData&, double&, double&) { g.SetXMax(NAN); }, true},
        {"yMax < yMin", [](CGrid& g, CData&, double&, double&) { g.SetYMax(-1); }, true},
        {"equal x limits", [](CGrid& g, CData&, double&, double&) { g.SetXMax(g.GetXMin()); }, false},
        {"collinear",
         [](CGrid&, CData& d, double&, double&) {
             d = Points({{0, 0, 1}, {1, 1, 2}, {2, 2, 3}});
         },
         true},
        {"angle 360", [](CGrid&, CData&, double& a, double&) { a = 360; }, false},
        {"angle NaN", [](CGrid&, CData&, double& a, double&) { a = NAN; }, true},
        {"ratio DBL_EPSILON", [](CGrid&, CData&, double&, double& r) { r = DBL_EPSILON; }, true},
        {"ratio 2^52", [](CGrid&, CData&, double&, double& r) { r = 4503599627370496.0; }, true},
    };
    for (const Method& m : kMethods)
        for (const Row& row : rows) {
            CGrid grid = MakeGrid(5, 5, 0, 100, 0, 100);
            CData data = Scattered(10, Plane);
            double angle = 0, ratio = 1;
            row.change(grid, data, angle, ratio);
            if (row.raises)
                EXPECT_THROW(m.grid(grid, data, angle, ratio, nullptr), int) << m.name << ": " << row.what;
            else
                EXPECT_TRUE(m.grid(grid, data, angle, ratio, nullptr)) << m.name << ": " << row.what;
        }
}

TEST(TriangulatingMethods, CancelReturnsFalse) {
    for (const Method& m : kMethods) {
        const int polls = CountPolls([&] {
            CData data = Scattered(30, Plane);
            CGrid grid = MakeGrid(9, 9, 0, 100, 0, 100);
            m.grid(grid, data, 0, 1, nullptr);
        });
        testkit::GrdRecorder recorder;
        recorder.CancelAtPoll(polls);
        CData data = Scattered(30, Plane);
        CGrid grid = MakeGrid(9, 9, 0, 100, 0, 100);
        EXPECT_FALSE(m.grid(grid, data, 0, 1, nullptr)) << m.name;
        EXPECT_TRUE(recorder.Of(1).empty()) << m.name;
    }
}

TEST(TriangulatingMethods, CrossValidationInsideAndOutsideTheHull) {
    // Four corners and a centre: the centre lies inside the hull of the
    // others, every corner outside the hull of the rest.
    for (const Method& m : kMethods) {
        CData data = Points({{0, 0, Plane(0, 0)},
                             {10, 0, Plane(10, 0)},
                             {0, 10, Plane(0, 10)},
                             {10, 11, Plane(10, 11)},
                             {4, 5, Plane(4, 5)}});
        CResults results;
        CCrossValidationRules rules;
        testkit::GrdRecorder recorder;
        ASSERT_TRUE(m.cross(results, rules, data, 0, 1)) << m.name;
        ASSERT_EQ(results.Size(), 5u);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(results[k].N(), CResult::kOutOfBounds) << m.name << " corner " << k;
        EXPECT_GT(results[4].N(), 0) << m.name;
        EXPECT_NEAR(results[4].E(), Plane(4, 5), 1e-9) << m.name;
        if (std::string(m.name) == "triangulation") {
            EXPECT_EQ(results[4].N(), 3);
            const auto captions = recorder.Of(4);
            ASSERT_FALSE(captions.empty());
            EXPECT_EQ(captions.front().text, "正在使用德劳内三角剖分方法进行交叉验证 : 第 0 个点共 5 个点");
        }
    }
}

TEST(TriangulatingMethods, CrossValidationLeavesOutTheExclusionRectangle) {
    // With a tolerance of 4 the rectangle around (5, 5) also holds (7, 6),
    // and without it only the corners remain.
    for (const Method& m : kMethods) {
        CData data = Points({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 11, 0}, {5, 5, 1}, {7, 6, 100}});
        CResults narrow, wide;
        CCrossValidationRules rules;
        ASSERT_TRUE(m.cross(narrow, rules, data, 0, 1)) << m.name;
        rules.xExclusion = rules.yExclusion = 4;
        ASSERT_TRUE(m.cross(wide, rules, data, 0, 1)) << m.name;
        EXPECT_GT(narrow[4].E(), 1) << m.name;
        EXPECT_NEAR(wide[4].E(), 0, 1e-12) << m.name;
    }
}

} // namespace
