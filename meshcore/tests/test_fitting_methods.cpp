// Modified Shepard, radial basis functions and polynomial regression: the
// reproduction properties, the strategies against each other, the argument
// checks, the reported failures, cancel and cross-validation.
#include <meshcore/GriddingMethods.h>

#include <gtest/gtest.h>
#include <testkit/GrdRecorder.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

#include "MethodFixtures.h"

using namespace grd;
using namespace methods_test;

namespace {

// Column and row indices count from the minimum edges, so in the 11 x 11 grid over 20..80 below,
// column 3 lies at 20 + 3 * 6 = 38.
double NodeX(const CGrid& g, int j) {
    return g.GetXMin() + j * g.GetXSize();
}
double NodeY(const CGrid& g, int i) {
    return g.GetYMin() + i * g.GetYSize();
}

// ---- modified Shepard ----

TEST(ModifiedShepard, ReproducesAQuadraticWithoutSmoothing) {
    CData data = Scattered(60, Quadratic);
    CGrid grid = MakeGrid(11, 11, 20, 80, 20, 80);
    // After the data come smoothing, nQ, nW, the angle and the two radii. The local fits are
    // quadratics themselves, so without smoothing they recover the sampled function, and a
    // weighted average of identical values changes nothing.
    ASSERT_TRUE(ModifiedShepard_Grid(grid, data, 0, 12, 10, 0, 60, 60));
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 11; ++j) {
            // Stops at the first blank node, because its stored value would otherwise show up as a
            // meaningless numeric difference.
            ASSERT_FALSE(grid.IsBlanked(i, j));
            EXPECT_NEAR(grid.GetNode(i, j), Quadratic(NodeX(grid, j), NodeY(grid, i)), 1e-7) << i << "," << j;
        }
}

TEST(ModifiedShepard, HonoursTheDataOnlyWithoutSmoothing) {
    CData data = Points({{0, 0, 1}, {10, 0, 5}, {0, 10, 2}, {10, 10, 9}, {5, 4, 7}});
    for (const auto& [smoothing, exact] : {std::pair{0.0, true}, std::pair{0.2, false}}) {
        // Three nodes across 0..10 put the grid's corners exactly on the first four data, so their
        // node values can be compared without interpolating.
        CGrid grid = MakeGrid(3, 3, 0, 10, 0, 10);
        ASSERT_TRUE(ModifiedShepard_Grid(grid, data, smoothing, 4, 4, 0, 20, 20));
        // Row comes before column: (0, 2) is x = 10, y = 0, where the datum is 5, and (2, 0) is x
        // = 0, y = 10, where it is 2. The order has to match z below.
        const double corners[] = {grid.GetNode(0, 0), grid.GetNode(0, 2), grid.GetNode(2, 0),
                                  grid.GetNode(2, 2)};
        const double z[] = {1, 5, 2, 9};
        // With smoothing 0.2 every corner must move off its datum by more than 1e-3, which proves
        // that the argument reaches the fit and is not merely accepted.
        for (int k = 0; k < 4; ++k) {
            if (exact)
                EXPECT_NEAR(corners[k], z[k], 1e-9) << k;
            else
                EXPECT_GT(std::fabs(corners[k] - z[k]), 1e-3) << k;
        }
    }
}

TEST(ModifiedShepard, NodesBeyondEveryRadiusAreBlank) {
    CData data = Points({{0, 0, 1}, {1, 0, 2}, {0, 1, 3}});
    CGrid grid = MakeGrid(2, 2, 0, 50, 0, 50);
    // Node (1, 1) is at (50, 50), about 70 from the nearest datum and far outside the radius of 5.
    // Such a node is blanked while the call still returns true.
    ASSERT_TRUE(ModifiedShepard_Grid(grid, data, 0, 2, 2, 0, 5, 5));
    EXPECT_NEAR(grid.GetNode(0, 0), 1, 1e-12);
    EXPECT_TRUE(grid.IsBlanked(1, 1));
}

// Bad arguments are raised as an int, not returned as false. The rows sit on both sides of each
// limit: nQ passes at 32766 and raises at 32767, and a radius equal to the smallest normal float
// passes while 1e-38 raises. The nQ of 32766 far exceeds the four data, so asking for more
// neighbours than exist is accepted.
TEST(ModifiedShepard, ArgumentChecks) {
    struct Row {
        const char* what;
        double smoothing;
        int nQ, nW;
        double angle, r1, r2;
        bool raises;
    } rows[] = {
        {"smoothing NaN", NAN, 4, 4, 0, 20, 20, true},
        {"smoothing above the float range", 3.5e38, 4, 4, 0, 20, 20, true},
        {"nQ 32767", 0, 32767, 4, 0, 20, 20, true},
        {"nQ 32766", 0, 32766, 4, 0, 20, 20, false},
        {"nW 0", 0, 4, 0, 0, 20, 20, true},
        {"angle -361", 0, 4, 4, -361, 20, 20, true},
        {"radii at the float minimum", 0, 4, 4, 0, 1.1754943508222875e-38, 1.1754943508222875e-38, false},
        {"radius below it", 0, 4, 4, 0, 20, 1e-38, true},
    };
    for (const Row& r : rows) {
        // Data and grid are rebuilt for each row so that a call that threw halfway cannot
        // influence the next one.
        CData data = Points({{0, 0, 1}, {10, 0, 5}, {0, 10, 2}, {10, 10, 9}});
        CGrid grid = MakeGrid(2, 2, 0, 10, 0, 10);
        if (r.raises)
            EXPECT_THROW(ModifiedShepard_Grid(grid, data, r.smoothing, r.nQ, r.nW, r.angle, r.r1, r.r2), int)
                << r.what;
        else
            EXPECT_TRUE(ModifiedShepard_Grid(grid, data, r.smoothing, r.nQ, r.nW, r.angle, r.r1, r.r2))
                << r.what;
    }
}

TEST(ModifiedShepard, CrossValidationOfAQuadraticIsExact) {
    CData data = Scattered(50, Quadratic);
    CResults results;
    CCrossValidationRules rules;
    // Restricting validation to 30..70 keeps to points with data on several sides, where the local
    // quadratics are well determined.
    rules.xMin = rules.yMin = 30;
    rules.xMax = rules.yMax = 70;
    ASSERT_TRUE(ModifiedShepard_CrossValidation(results, rules, data, 0, 12, 10, 0, 60, 60));
    // Guards the loop below, which would pass without testing anything if the rules had left no
    // points.
    ASSERT_GT(results.Size(), 3u);
    for (size_t k = 0; k < results.Size(); ++k) {
        // N doubles as a status, as the kDataFailure comparison further down shows, so the
        // residual means something only once N is positive.
        ASSERT_GT(results[k].N(), 0) << k;
        EXPECT_NEAR(results[k].R(), 0, 1e-7) << k;
    }
}

TEST(ModifiedShepard, CancelLeavesTheGridUntouched) {
    CData data = Scattered(20, Quadratic);
    // A complete run counts how often the method asks whether to cancel. The second run below uses
    // the same sizes and arguments, so the count stays valid for it; change both together.
    const int polls = CountPolls([&] {
        CGrid grid = MakeGrid(5, 5, 0, 100, 0, 100);
        ModifiedShepard_Grid(grid, data, 0, 6, 6, 0, 50, 50);
    });
    testkit::GrdRecorder recorder;
    // Cancelling at the last poll is the latest moment possible. The old node must survive even
    // then, so results may reach the caller's grid only after that poll.
    recorder.CancelAtPoll(polls);
    CGrid grid = MakeGrid(5, 5, 0, 100, 0, 100);
    grid.Allocate(5, 5);
    // The marker value -3 stands in for a caller's earlier content. Allocate has to come first so
    // that there is a node to set.
    grid.SetNode(2, 2, -3);
    EXPECT_FALSE(ModifiedShepard_Grid(grid, data, 0, 6, 6, 0, 50, 50));
    EXPECT_EQ(grid.GetNode(2, 2), -3);
}

// ---- radial basis functions ----

TEST(RadialBasisFunction, EveryBasisHonoursTheData) {
    // A default search means that no neighbours are selected: one system is built from all the
    // data.
    CSearch all;
    CBreakLines breaklines;
    for (int basis = 0; basis <= 4; ++basis) {
        CData data = Points({{0, 0, 1}, {10, 0, 5}, {0, 10, 2}, {10, 10, 9}, {5, 5, 7}});
        // The 5-unit spacing places nodes (0, 0), (1, 1) and (2, 2) on the data at (0, 0), (5, 5)
        // and (10, 10), where an interpolant without smoothing must return 1, 7 and 9.
        CGrid grid = MakeGrid(3, 3, 0, 10, 0, 10);
        ASSERT_TRUE(RadialBasisFunction_Grid(grid, data, all, basis, 1, 0, 1, breaklines)) << basis;
        EXPECT_NEAR(grid.GetNode(0, 0), 1, 1e-7) << basis;
        EXPECT_NEAR(grid.GetNode(1, 1), 7, 1e-7) << basis;
        EXPECT_NEAR(grid.GetNode(2, 2), 9, 1e-7) << basis;
    }
}

TEST(RadialBasisFunction, LocalSystemsOfAllDataMatchTheGlobalSystem) {
    CBreakLines breaklines;
    for (int basis : {2, 4}) {
        CData data = Scattered(25, Quadratic);
        // Unequal row and column counts make a swapped index visible. The copy gives both runs the
        // same geometry.
        CGrid global = MakeGrid(6, 7, 0, 100, 0, 100), local = global;
        CSearch all;
        // A reach of 1000 covers the whole 100 x 100 area and the limit of 25 equals the number of
        // data, so each node's local system holds the same equations as the global one.
        CSearch wide(1, 0, 1000, 1000, 1, 25, 0, 1, 25);
        ASSERT_TRUE(RadialBasisFunction_Grid(global, data, all, basis, 4, 0, 1, breaklines));
        ASSERT_TRUE(RadialBasisFunction_Grid(local, data, wide, basis, 4, 0, 1, breaklines));
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 7; ++j)
                EXPECT_NEAR(local.GetNode(i, j), global.GetNode(i, j),
                            1e-6 * (1 + std::fabs(global.GetNode(i, j))))
                    << basis << " node " << i << "," << j;
    }
}

// Cross-validation over all data takes every estimate from one factorisation
// of the whole system; each must be the interpolant of the other data.
TEST(RadialBasisFunction, LeaveOneOutMatchesGriddingWithoutThePoint) {
    CData data = Scattered(15, Quadratic);
    CSearch all;
    CBreakLines breaklines;
    for (int basis = 0; basis <= 4; ++basis) {
        const double r2 = basis == 3 ? 0 : 40;
        CResults results;
        CCrossValidationRules rules;
        ASSERT_TRUE(
            RadialBasisFunction_CrossValidation(results, rules, data, all, basis, r2, 0, 1, breaklines));
        ASSERT_EQ(results.Size(), 15u);
        // The first, a middle and the last point are enough to expose an index shifted within the
        // factorised system.
        for (size_t k : {0u, 6u, 14u}) {
            CData others;
            // The left-out datum is recognised by its id, so the comparison does not depend on
            // results and data sharing an order.
            for (const CDatum& d : data.Points())
                if (d.id != results[k].ID())
                    others.AddDatum(d.x, d.y, d.z, d.id);
            // With equal minimum and maximum on both axes, the single node lies exactly on the
            // left-out point and needs no interpolation between nodes.
            CGrid one = MakeGrid(1, 1, results[k].X(), results[k].X(), results[k].Y(), results[k].Y());
            ASSERT_TRUE(RadialBasisFunction_Grid(one, others, all, basis, r2, 0, 1, breaklines));
            EXPECT_NEAR(results[k].E(), one.GetNode(0, 0), 1e-6 * (1 + std::fabs(one.GetNode(0, 0))))
                << "basis " << basis << " point " << k;
            // Over all data N counts the whole set, the left-out point included; the search path
            // in the next test reports the count without it.
            EXPECT_EQ(results[k].N(), 15);
        }
    }
}

TEST(RadialBasisFunction, SearchValidationExclusionIsStrict) {
    // (1, 0) lies exactly on the rectangle's edge around (0, 0): kept here, so
    // three remain above the minimum of 2 and the point is estimated.
    CData data = Points({{0, 0, 1}, {1, 0, 2}, {0, 3, 3}, {3, 3, 4}, {3, 0, 6}});
    CBreakLines breaklines;
    CSearch search(1, 0, 10, 10, 1, 5, 0, 2, 5);
    CResults results;
    CCrossValidationRules rules;
    rules.xExclusion = 1;
    rules.yExclusion = 1;
    ASSERT_TRUE(RadialBasisFunction_CrossValidation(results, rules, data, search, 2, 1, 0, 1, breaklines));
    // Five data are found and only the point itself is dropped, giving 4. If the datum at distance
    // 1 were excluded as well, N would be 3.
    EXPECT_EQ(results[0].N(), 4);
    // Exactly the minimum left after removing the point: a data failure.
    CSearch three(1, 0, 10, 10, 1, 3, 0, 2, 3);
    ASSERT_TRUE(RadialBasisFunction_CrossValidation(results, rules, data, three, 2, 1, 0, 1, breaklines));
    // The call as a whole still succeeds and the failure is recorded in the point's own N. As the
    // same results object is passed again, index 0 must now belong to this second run.
    EXPECT_EQ(results[0].N(), CResult::kDataFailure);
}

TEST(RadialBasisFunction, ArgumentChecks) {
    CBreakLines one;
    CBreakLine line;
    line.AddDatum(CDatum(1, 1, 0, 1));
    line.AddDatum(CDatum(2, 8, 0, 2));
    one.Add(line);
    CBreakLines none;
    // The ratio limits are exclusive at both ends: DBL_EPSILON and its reciprocal 2^52 both raise.
    // An angle of 360 is still accepted. Breaklines are refused with searchType 0, the all-data
    // system, and accepted once a search selects neighbours.
    struct Row {
        const char* what;
        int searchType, basis;
        double R2, angle, ratio;
        bool breaklines, raises;
    } rows[] = {
        {"basis 5", 0, 5, 0, 0, 1, false, true},
        {"R2 negative", 0, 2, -1, 0, 1, false, true},
        {"angle 360", 0, 2, 0, 360, 1, false, false},
        {"ratio DBL_EPSILON", 0, 2, 0, 0, DBL_EPSILON, false, true},
        {"ratio 2^52", 0, 2, 0, 0, 4503599627370496.0, false, true},
        {"breaklines without a search", 0, 2, 0, 0, 1, true, true},
        {"breaklines with a search", 1, 2, 0, 0, 1, true, false},
    };
    for (const Row& r : rows) {
        CData data = Points({{0, 0, 1}, {10, 0, 5}, {0, 10, 2}, {10, 10, 9}});
        CGrid grid = MakeGrid(2, 2, 0, 10, 0, 10);
        CSearch search = r.searchType == 0 ? CSearch() : CSearch(1, 0, 30, 30, 1, 4, 0, 1, 4);
        CBreakLines& b = r.breaklines ? one : none;
        if (r.raises)
            EXPECT_THROW(RadialBasisFunction_Grid(grid, data, search, r.basis, r.R2, r.angle, r.ratio, b),
                         int)
                << r.what;
        else
            EXPECT_TRUE(RadialBasisFunction_Grid(grid, data, search, r.basis, r.R2, r.angle, r.ratio, b))
                << r.what;
    }
}

TEST(RadialBasisFunction, CancelDuringTheFillLeavesTheRowsWritten) {
    CData data = Scattered(10, Quadratic);
    CSearch all;
    CBreakLines breaklines;
    const int polls = CountPolls([&] {
        CGrid grid = MakeGrid(4, 4, 0, 100, 0, 100);
        RadialBasisFunction_Grid(grid, data, all, 2, 1, 0, 1, breaklines);
    });
    testkit::GrdRecorder recorder;
    // One poll before the last falls inside the fill, after some rows are done but before the
    // final one.
    recorder.CancelAtPoll(polls - 1);
    CGrid grid = MakeGrid(4, 4, 0, 100, 0, 100);
    grid.Allocate(4, 4);
    grid.SetNode(3, 3, -5);
    EXPECT_FALSE(RadialBasisFunction_Grid(grid, data, all, 2, 1, 0, 1, breaklines));
    // A value other than 0 is taken as proof that row 0 was written before the cancel. Unlike
    // modified Shepard, this method fills the caller's grid directly, so a cancelled grid is a mix
    // of new and old rows.
    EXPECT_NE(grid.GetNode(0, 0), 0);
    EXPECT_EQ(grid.GetNode(3, 3), -5);
}

// ---- polynomial regression ----

TEST(PolynomialRegression, TermsRunXOuterYInner) {
    // The coefficients 1 to 6 are numbered in the expected output order: 1, y, y^2, x, xy, x^2.
    // The total degree of 2 removes xy^2, x^2y and x^2y^2 from the nine products, leaving six.
    auto z = [](double x, double y) { return 1 + 2 * y + 3 * y * y + 4 * x + 5 * x * y + 6 * x * x; };
    CData data = Scattered(12, z);
    CGrid grid = MakeGrid(3, 3, 0, 100, 0, 100);
    std::vector<double> a;
    ASSERT_TRUE(PolynomialRegression_Grid(grid, data, 2, 2, 2, a));
    ASSERT_EQ(a.size(), 6u);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(a[k], k + 1, 1e-6 * (k + 1)) << k;
    // Row 2, column 1 is x = 50, y = 100, where z is 1 + 200 + 30000 + 200 + 25000 + 15000 =
    // 70401; swapped axes would give another value.
    EXPECT_NEAR(grid.GetNode(2, 1), z(50, 100), 1e-6 * z(50, 100));
}

TEST(PolynomialRegression, ConstantSurfaceIsTheMean) {
    CData data = Points({{0, 0, 1}, {10, 0, 5}, {0, 10, 2}, {10, 10, 8}});
    CGrid grid = MakeGrid(2, 2, 0, 10, 0, 10);
    std::vector<double> a;
    // Degree zero leaves a single constant, and its least-squares value is the mean: (1 + 5 + 2 +
    // 8) / 4 = 4.
    ASSERT_TRUE(PolynomialRegression_Grid(grid, data, 0, 0, 0, a));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_DOUBLE_EQ(a[0], 4);
    EXPECT_DOUBLE_EQ(grid.GetNode(1, 0), 4);
}

// 20 data spread over x = -1e20 .. 1e20 (and y wide enough not to look collinear).
CData FarInX() {
    CData data = Scattered(20, Plane);
    for (CDatum& d : data.Points())
        d.x = (d.x - 50) * 2e18, d.y = (d.y - 50) * 1e14;
    // The coordinates were changed in place through the references, so CData has to be told that
    // anything derived from the old ones is out of date.
    data.Invalidate();
    return data;
}

TEST(PolynomialRegression, ReportedFailuresKeepTheCoefficients) {
    struct Row {
        const char* what;
        CData data;
        int maxX, maxY, maxTotal;
        const char* text;
    };
    // Each row triggers one failure alone. A bicubic needs 4 * 4 = 16 coefficients but has 12
    // data. The second has 20 data for 16 coefficients, but 1e20 to the 15th is 1e300, and the
    // square of that no longer fits a double.
    const std::vector<Row> rows = {
        {"bicubic from 12 data", Scattered(12, Plane), 3, 3, 6, "对于请求的多项式回归而言数据不足"},
        {"x^15 of 1e20", FarInX(), 15, 0, 15, "对于数据集而言请求的最大的多项式阶次太大"},
    };
    for (const Row& r : rows) {
        testkit::GrdRecorder recorder;
        CData data = r.data;
        CGrid grid = MakeGrid(2, 2, 0, 10, 0, 10);
        // The marker 42 shows whether a failed call touched the caller's coefficients.
        std::vector<double> a = {42};
        EXPECT_FALSE(PolynomialRegression_Grid(grid, data, r.maxX, r.maxY, r.maxTotal, a)) << r.what;
        // Must stop the test when nothing was reported, because back() on an empty list is
        // undefined.
        ASSERT_FALSE(recorder.Of(1).empty()) << r.what;
        // Position 0 means the message begins with the expected text; whatever follows it is left
        // open.
        EXPECT_EQ(recorder.Of(1).back().text.find(r.text), 0u) << r.what;
        EXPECT_EQ(a, std::vector<double>{42}) << r.what;
    }
    // Data within +-1 never trips the guard.
    CData unit = Scattered(20, Plane);
    for (CDatum& d : unit.Points())
        d.x /= 100, d.y /= 100;
    unit.Invalidate();
    CGrid grid = MakeGrid(2, 2, 0, 1, 0, 1);
    std::vector<double> a;
    EXPECT_TRUE(PolynomialRegression_Grid(grid, unit, 15, 0, 15, a));
}

TEST(PolynomialRegression, ArgumentChecks) {
    // The limit on x alone rejects {16, 0, 0}: a total degree of 0 would leave just the constant,
    // for which 30 data are plenty. Degree 15 is accepted in the test above, so 16 is the first
    // refused.
    for (const auto& [mx, my, mt] :
         {std::tuple{16, 0, 0}, std::tuple{0, 16, 0}, std::tuple{0, 0, 32}, std::tuple{-1, 0, 0}}) {
        CData data = Scattered(30, Plane);
        CGrid grid = MakeGrid(2, 2, 0, 10, 0, 10);
        std::vector<double> a;
        EXPECT_THROW(PolynomialRegression_Grid(grid, data, mx, my, mt, a), int)
            << mx << "," << my << "," << mt;
    }
}

TEST(PolynomialRegression, CrossValidationUsesTheSurfaceOfAllData) {
    CData data = Scattered(20, Quadratic);
    CGrid grid = MakeGrid(2, 2, 0, 100, 0, 100);
    std::vector<double> a;
    ASSERT_TRUE(PolynomialRegression_Grid(grid, data, 1, 1, 1, a));
    CResults results;
    CCrossValidationRules rules;
    ASSERT_TRUE(PolynomialRegression_CrossValidation(results, rules, data, 1, 1, 1));
    for (size_t k = 0; k < results.Size(); ++k) {
        const double x = results[k].X(), y = results[k].Y();
        // A plane cannot follow quadratic data, so refitting without the point would give a
        // different estimate. Agreement to 1e-9 shows that the one surface is reused, with the y
        // coefficient before the x coefficient.
        EXPECT_NEAR(results[k].E(), a[0] + a[1] * y + a[2] * x, 1e-9) << k;
        EXPECT_EQ(results[k].N(), 20);
    }
}

TEST(PolynomialRegression, CancelDuringTheFillKeepsTheCoefficients) {
    CData data = Scattered(10, Plane);
    const int polls = CountPolls([&] {
        CGrid grid = MakeGrid(4, 4, 0, 100, 0, 100);
        std::vector<double> a;
        PolynomialRegression_Grid(grid, data, 1, 1, 1, a);
    });
    testkit::GrdRecorder recorder;
    recorder.CancelAtPoll(polls);
    CGrid grid = MakeGrid(4, 4, 0, 100, 0, 100);
    std::vector<double> a = {7};
    EXPECT_FALSE(PolynomialRegression_Grid(grid, data, 1, 1, 1, a));
    // The coefficients are handed over only when the fill has finished, so a cancel at the last
    // poll leaves the caller's 7 in place.
    EXPECT_EQ(a, std::vector<double>{7});
}

} // namespace
