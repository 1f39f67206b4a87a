// The gridding methods against grids of the same data made by independent
// software (tests/data/methods_reference.py): gdal_grid's nearest, average
// and linear, scipy's linear and radial basis interpolators, numpy's
// least-squares coefficients and a multilog system solved by numpy.
#include <meshcore/GriddingMethods.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "MethodFixtures.h"

using namespace grd;
using namespace methods_test;

namespace {

// Compares every node; a blank node must be blank in the reference (NAN).
void ExpectGrid(CGrid& grid, const ReferenceGridValues& ref, double tolerance, const std::string& name) {
    // The loop below visits reference nodes, so an empty or truncated reference would pass
    // unnoticed without this count.
    ASSERT_EQ(ref.nodes.size(), 63u) << name;
    for (const auto& [at, z] : ref.nodes) {
        const double v = grid.GetNode(at.first, at.second);
        // NaN compares unequal to everything, so a blank reference node is tested through the
        // grid's own blank check rather than by distance.
        if (std::isnan(z))
            EXPECT_TRUE(grid.IsBlanked(v)) << name << " node " << at.first << "," << at.second << " = " << v;
        else
            EXPECT_NEAR(v, z, tolerance * (1 + std::fabs(z)))
                << name << " node " << at.first << "," << at.second;
    }
}

// Puts every method behind one signature, with its settings bound inside run. The name is also the
// key of the reference grid, and run returns false when the gridding fails.
struct Case {
    const char* name;
    double tolerance;
    std::function<bool(CGrid&, CData&)> run;
};

TEST(MethodsReference, GridsMatchIndependentSoftware) {
    const auto refs = ReadReferences();
    // The lambdas below capture these locals by reference, so they must outlive the loop that runs
    // the cases. They are shared between cases, and the coefficients the polynomial cases write
    // are not looked at in this test.
    CFaults noFaults;
    CBreakLines noBreaklines;
    CSearch all;
    std::vector<double> coefficients;
    // Each tolerance is scaled by 1 + |z| in the comparison: 1e-6 allows 1e-4 at z = 99 and stays
    // close to an absolute limit near zero. The two linear cases make the same call and differ
    // only in the reference they are held against.
    const std::vector<Case> cases = {
        {"nearest_r40", 1e-12,
         [&](CGrid& g, CData& d) { return NearestNeighbor_Grid(g, d, 0, 40, 40, noFaults, noBreaklines); }},
        {"nearest_r6", 1e-12,
         [&](CGrid& g, CData& d) { return NearestNeighbor_Grid(g, d, 0, 6, 6, noFaults, noBreaklines); }},
        {"average_r20_min3", 1e-12,
         [&](CGrid& g, CData& d) { return MovingAverage_Grid(g, d, 0, 20, 20, 3, noBreaklines); }},
        {"average_e35", 1e-12,
         [&](CGrid& g, CData& d) { return MovingAverage_Grid(g, d, 120, 35, 12, 1, noBreaklines); }},
        {"linear_gdal", 1e-9, [&](CGrid& g, CData& d) { return Triangulation_Grid(g, d, 0, 1, nullptr); }},
        {"linear_scipy", 1e-9, [&](CGrid& g, CData& d) { return Triangulation_Grid(g, d, 0, 1, nullptr); }},
        {"rbf_imq_R2_100", 1e-6,
         [&](CGrid& g, CData& d) { return RadialBasisFunction_Grid(g, d, all, 0, 100, 0, 1, noBreaklines); }},
        {"rbf_mq_R2_100", 1e-6,
         [&](CGrid& g, CData& d) { return RadialBasisFunction_Grid(g, d, all, 2, 100, 0, 1, noBreaklines); }},
        {"rbf_multilog_R2_4", 1e-6,
         [&](CGrid& g, CData& d) { return RadialBasisFunction_Grid(g, d, all, 1, 4, 0, 1, noBreaklines); }},
        {"rbf_cubic", 1e-6,
         [&](CGrid& g, CData& d) { return RadialBasisFunction_Grid(g, d, all, 3, 0, 0, 1, noBreaklines); }},
        {"rbf_tps", 1e-6,
         [&](CGrid& g, CData& d) { return RadialBasisFunction_Grid(g, d, all, 4, 0, 0, 1, noBreaklines); }},
        {"poly_1_1_1", 1e-9,
         [&](CGrid& g, CData& d) { return PolynomialRegression_Grid(g, d, 1, 1, 1, coefficients); }},
        {"poly_2_2_2", 1e-9,
         [&](CGrid& g, CData& d) { return PolynomialRegression_Grid(g, d, 2, 2, 2, coefficients); }},
        {"poly_3_3_6", 1e-5,
         [&](CGrid& g, CData& d) { return PolynomialRegression_Grid(g, d, 3, 3, 6, coefficients); }},
    };
    for (const Case& c : cases) {
        // Points and grid are built anew for each case because the methods take both by non-const
        // reference, so nothing one case changes can reach the next.
        CData data = ReadPoints();
        CGrid grid = ReferenceGrid();
        ASSERT_TRUE(c.run(grid, data)) << c.name;
        // Checked before at(), which would throw on a missing name without saying which case it
        // was. A failed ASSERT here also ends the test, leaving the later cases unrun.
        ASSERT_TRUE(refs.count(c.name)) << c.name;
        ExpectGrid(grid, refs.at(c.name), c.tolerance, c.name);
    }
}

TEST(MethodsReference, RegressionCoefficientsMatchLeastSquares) {
    const auto refs = ReadReferences();
    const struct {
        const char* name;
        // The three limits go to the regression in this order: the powers of x and y, then the
        // total.
        int maxX, maxY, maxTotal;
        double tolerance;
    } cases[] = {{"poly_1_1_1_coef", 1, 1, 1, 1e-9}, {"poly_2_2_2_coef", 2, 2, 2, 1e-7}};
    for (const auto& c : cases) {
        CData data = ReadPoints();
        CGrid grid = ReferenceGrid();
        std::vector<double> coefficients;
        ASSERT_TRUE(PolynomialRegression_Grid(grid, data, c.maxX, c.maxY, c.maxTotal, coefficients));
        const auto& ref = refs.at(c.name).nodes;
        // The sizes must agree before the loop indexes coefficients with the term numbers from the
        // reference.
        ASSERT_EQ(coefficients.size(), ref.size()) << c.name;
        // The second half of the node key serves as the term index here, and the first half is not
        // used.
        for (const auto& [at, a] : ref)
            EXPECT_NEAR(coefficients[at.second], a, c.tolerance * (1 + std::fabs(a)))
                << c.name << " term " << at.second;
    }
}

// Local systems of the K nearest data per node (one sector of K, a radius
// beyond the data) against scipy's neighbourhood interpolator
// (tests/data/rbf_local_reference.py).
TEST(MethodsReference, LocalRadialBasisGridsMatchIndependentSoftware) {
    const auto refs = ReadReferences("rbf_local_reference.csv");
    // One row per local system. R2 is 0 for the cubic and thin plate rows, as in the whole-data
    // cases above.
    struct Row {
        const char* name;
        int basis;
        double R2;
        int neighbours;
    } rows[] = {
        {"mq_R2_100_k8", kBasisMultiquadric, 100, 8},
        {"imq_R2_100_k10", kBasisInverseMultiquadric, 100, 10},
        {"cubic_k10", kBasisNaturalCubicSpline, 0, 10},
        {"tps_k12", kBasisThinPlateSpline, 0, 12},
    };
    CBreakLines noBreaklines;
    for (const Row& r : rows) {
        CData data = ReadPoints();
        CGrid grid = ReferenceGrid();
        // The search is built inside the loop because the neighbour count changes with the row,
        // from 8 to 12, whereas the earlier test shares one default search among its radial basis
        // cases.
        CSearch nearest(1, 0, 1000, 1000, 1, r.neighbours, 0, 1, r.neighbours);
        ASSERT_TRUE(RadialBasisFunction_Grid(grid, data, nearest, r.basis, r.R2, 0, 1, noBreaklines))
            << r.name;
        ASSERT_TRUE(refs.count(r.name)) << r.name;
        // All four local grids are held to 1e-9, tighter than the 1e-6 allowed for the radial
        // basis grids of the first test.
        ExpectGrid(grid, refs.at(r.name), 1e-9, r.name);
    }
}

} // namespace
