// Local polynomial: exact reproduction of polynomials up to the order, the
// weight at the ellipse, the refusals and the closed cross-validation exclusion.
#include <meshcore/LocalPolynomial.h>

#include <gtest/gtest.h>
#include <testkit/GrdRecorder.h>

#include <cmath>

using namespace grd;

namespace {

// All ten terms up to degree three have nonzero coefficients, so a cubic fit that loses or mixes
// up one of them misses the expected node values.
double Cubic(double x, double y) {
    return 2 + 0.5 * x - y + 0.1 * x * y + 0.02 * x * x - 0.03 * y * y + 0.001 * x * x * y -
           0.002 * x * y * y + 0.0005 * x * x * x + 0.0004 * y * y * y;
}
double Quadratic(double x, double y) {
    return 1 - 0.3 * x + 0.2 * y + 0.05 * x * y - 0.01 * x * x + 0.04 * y * y;
}
double Linear(double x, double y) {
    return 3 + 0.7 * x - 0.4 * y;
}

// The radical inverse of k in base b: a Halton sequence spreads the points
// without the lattices that would make cubic terms degenerate.
double Halton(int k, int b) {
    // Mirrors the base-b digits of k behind the point, lowest digit first: k = 6 in base 2 is 110,
    // which gives 0/2 + 1/4 + 1/8 = 0.375. The result stays in [0, 1), and k = 0 gives 0.
    double f = 1, r = 0;
    for (; k > 0; k /= b) {
        f /= b;
        r += f * (k % b);
    }
    return r;
}

// Samples f without noise at 60 points inside 50 by 40, so a fit of sufficient order can differ
// from f only by rounding. Ids run from 1.
CData Scatter(double (*f)(double, double)) {
    CData data;
    for (int k = 0; k < 60; ++k) {
        // Bases 2 and 3 share no factor, which keeps x and y from moving in step; k + 1 skips
        // index 0, which would land on the origin.
        const double x = 50 * Halton(k + 1, 2), y = 40 * Halton(k + 1, 3);
        data.AddDatum(x, y, f(x, y), k + 1);
    }
    return data;
}

TEST(LocalPolynomial, ReproducesPolynomialsUpToItsOrder) {
    struct Row {
        int order;
        double (*f)(double, double);
    };
    // Each order is at least the degree of its polynomial, including orders higher than needed.
    const Row rows[] = {{1, Linear}, {2, Linear}, {2, Quadratic}, {3, Quadratic}, {3, Cubic}};
    CBreakLines none;
    for (const Row& row : rows) {
        CData data = Scatter(row.f);
        // The minimum of 10 data equals the number of coefficients of a full cubic, the largest
        // fit tried here.
        CSearch search(1, 0, 40, 40, 4, 8, 3, 10, 32);
        CGrid grid(5, 6);
        grid.SetXMin(5), grid.SetXMax(45), grid.SetYMin(5), grid.SetYMax(35);
        ASSERT_TRUE(LocalPolynomial_Grid(grid, data, search, 2, row.order, none));
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 6; ++j) {
                // Rows run along y and columns along x: 40 / 5 gaps = 8 and 30 / 4 gaps = 7.5.
                const double x = 5 + j * 8.0, y = 5 + i * 7.5;
                EXPECT_NEAR(grid.GetNode(i, j), row.f(x, y), 1e-8) << row.order << " at " << x << "," << y;
            }
    }
}

TEST(LocalPolynomial, OrderAboveTheDataIsNotReproduced) {
    CData data = Scatter(Quadratic);
    CSearch search(1, 0, 40, 40, 4, 8, 3, 10, 32);
    CGrid grid(1, 1);
    grid.SetXMin(25), grid.SetXMax(25), grid.SetYMin(20), grid.SetYMax(20);
    CBreakLines none;
    ASSERT_TRUE(LocalPolynomial_Grid(grid, data, search, 2, 1, none));
    // A plane can't carry the quadratic terms, so a match here would mean the order argument has
    // no effect.
    EXPECT_GT(std::fabs(grid.GetNode(0, 0) - Quadratic(25, 20)), 1e-3);
}

TEST(LocalPolynomial, RefusesBadArguments) {
    testkit::GrdRecorder recorder;
    CBreakLines none;
    struct Row {
        const char* what;
        int searchType;
        double power;
        int order;
    };
    const Row rows[] = {{"all data", 0, 2, 1},
                        {"power above 100", 1, 100.0000001, 1},
                        {"negative power", 1, -1, 1},
                        {"order 0", 1, 2, 0},
                        {"order 4", 1, 2, 4}};
    for (const Row& row : rows) {
        CData data = Scatter(Linear);
        CSearch search = row.searchType ? CSearch(1, 0, 40, 40, 1, 10, 0, 1, 10) : CSearch();
        CGrid grid(3, 3);
        EXPECT_THROW(LocalPolynomial_Grid(grid, data, search, row.power, row.order, none), int) << row.what;
    }
    CData data = Scatter(Linear);
    CSearch search(1, 0, 40, 40, 1, 10, 0, 1, 10);
    CGrid grid(3, 3);
    grid.SetXMin(0), grid.SetXMax(10), grid.SetYMin(0), grid.SetYMax(10);
    // Drops the messages of the refusals above, so that entry 0 in the handler belongs to this
    // call.
    recorder.Clear();
    try {
        EXPECT_TRUE(LocalPolynomial_Grid(grid, data, search, 100, 1, none));
    } catch (int) {
        ADD_FAILURE() << "power 100 refused at line " << recorder.Of(1).at(0).line;
    }
}

// The exclusion box is closed: a datum exactly at the distance is left out.
TEST(LocalPolynomial, CrossValidationExclusionIsClosed) {
    CData data;
    const double xy[][2] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}, {5, 5}, {20, 3}, {3, 20}, {-10, 4}, {4, -10}};
    for (int k = 0; k < 9; ++k)
        data.AddDatum(xy[k][0], xy[k][1], Linear(xy[k][0], xy[k][1]), k + 1);
    CSearch search(1, 0, 100, 100, 1, 9, 0, 1, 9);
    CCrossValidationRules rules;
    rules.xExclusion = 5;
    rules.yExclusion = 5;
    CResults results;
    CBreakLines none;
    ASSERT_TRUE(LocalPolynomial_CrossValidation(results, rules, data, search, 0, 1, none));
    EXPECT_EQ(results[4].ID(), 5); // (5, 5): the four corners are exactly 5 away, left out
    // Of 9 data, the point itself and four corners go; the other four are each 15 away along one
    // axis, outside the box.
    EXPECT_EQ(results[4].N(), 4);
    EXPECT_NEAR(results[4].E(), Linear(5, 5), 1e-9);
    EXPECT_EQ(results[0].N(), 7); // (0, 0) loses itself and (5, 5)
}

} // namespace
