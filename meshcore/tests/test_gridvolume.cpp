// Grid volumes: the weight rules, exact integrals of planes and quadratics,
// cut and fill split along the zero line, blanked areas, and the checks.
#include <meshcore/GridVolume.h>

#include <meshcore/Grid.h>

#include "GridVolumeParts.h"

#include <gtest/gtest.h>
#include <testkit/GrdRecorder.h>

#include <cmath>
#include <functional>
#include <vector>

using grd::CGrid;
using grd::CGridVolume;

namespace {

CGrid Surface(int nRow, int nCol, double xMax, double yMax, const std::function<double(double, double)>& f) {
    CGrid g(nRow, nCol);
    g.SetXMin(0);
    g.SetXMax(xMax);
    g.SetYMin(0);
    g.SetYMax(yMax);
    for (int r = 0; r < nRow; ++r)
        for (int c = 0; c < nCol; ++c)
            g.SetNode(r, c, f(c * xMax / (nCol - 1), r * yMax / (nRow - 1)));
    g.UpdateZLimits();
    return g;
}

// Results can be fetched only after a successful Compute. Since that call may overwrite a grid
// passed to the object, each check needs fresh surfaces.
std::vector<double> Results(CGridVolume& v) {
    std::vector<double> out(CGridVolume::kResultCount);
    EXPECT_TRUE(v.Compute());
    EXPECT_TRUE(v.GetResults(out.data()));
    return out;
}

TEST(GridVolume, WeightRules) {
    // Counts that a rule does not fit end with a lower one, whose weights are converted to the
    // same factor. Simpson with 4 nodes is 1, 4, 1 plus a trapezoid of 1.5, 1.5, and the shared
    // node gets 1 + 1.5 = 2.5. The 3/8 rule with 6 nodes ends with Simpson weights times 8/9, so
    // its shared node gets 1 + 8/9.
    const struct {
        void (*rule)(std::vector<double>&, double&, double, int);
        int n;
        std::vector<double> weights;
    } cases[] = {
        {grd::TrapezoidWeights, 4, {1, 2, 2, 1}},
        {grd::SimpsonWeights, 2, {1.5, 1.5}},
        {grd::SimpsonWeights, 4, {1, 4, 2.5, 1.5}},
        {grd::SimpsonWeights, 5, {1, 4, 2, 4, 1}},
        {grd::Simpson38Weights, 5, {1, 3, 3, 2.333333333333333, 1.3333333333333333}},
        {grd::Simpson38Weights, 4, {1, 3, 3, 1}},
        {grd::Simpson38Weights, 3, {0.8888888888888888, 3.5555555555555554, 0.8888888888888888}},
        {grd::Simpson38Weights, 6, {1, 3, 3, 1.8888888888888888, 3.5555555555555554, 0.8888888888888888}},
    };
    for (const auto& c : cases) {
        std::vector<double> w;
        double factor = 0;
        c.rule(w, factor, 2.0, c.n);
        // Stops here on a wrong size, as the loop below indexes the expected weights by the same
        // k.
        ASSERT_EQ(w.size(), c.weights.size());
        for (size_t k = 0; k < w.size(); ++k)
            EXPECT_NEAR(w[k], c.weights[k], 1e-15) << c.n << " " << k;
        // Every rule integrates a constant exactly: the weights times the factor sum to the length.
        double sum = 0;
        for (double x : w)
            sum += x * factor;
        // n nodes span n - 1 steps of 2; Simpson with 5 nodes gives 12 · 2/3 = 8.
        EXPECT_NEAR(sum, 2.0 * (c.n - 1), 1e-14) << c.n;
    }
}

TEST(GridVolume, ALevelOverAFlatGrid) {
    for (double zScale : {1.0, 2.5}) {
        // Built anew for each scale because Compute writes into it. Without an upper grid the
        // level 10 is used, so the thickness is 10 - 4 = 6 and the volume 6 · 4 = 24 times the
        // scale.
        CGrid lower = Surface(3, 3, 2, 2, [](double, double) { return 4.0; });
        CGridVolume v(nullptr, 10, &lower, 0, zScale);
        auto r = Results(v);
        for (int k : {CGridVolume::kTrapezoid, CGridVolume::kSimpson, CGridVolume::kSimpson38,
                      CGridVolume::kPositiveVolume})
            EXPECT_NEAR(r[k], 24 * zScale, 1e-12) << k;
        EXPECT_EQ(r[CGridVolume::kNegativeVolume], 0);
        EXPECT_NEAR(r[CGridVolume::kPositiveArea], 4, 1e-12);
        EXPECT_EQ(r[CGridVolume::kNegativeArea], 0);
        EXPECT_NEAR(r[CGridVolume::kPositiveSurface], 4, 1e-12);
        EXPECT_EQ(r[CGridVolume::kBlankedArea], 0);
        // The value is 6 for the scale 2.5 as well, so the stored thickness is unscaled.
        EXPECT_EQ(lower.GetNode(1, 1), 6); // the reference grid holds the thickness
    }
}

TEST(GridVolume, EveryRuleIsExactOnAPlane) {
    // 2x + 3y + 1 over [0,4] x [0,3]: 12 + 48 + 54.
    for (int n : {4, 5, 6, 7}) {
        CGrid upper = Surface(n, n + 1, 4, 3, [](double x, double y) { return 2 * x + 3 * y + 1; });
        CGridVolume v(&upper, 0, nullptr, 0, 1);
        auto r = Results(v);
        // Relies on the three integration rules being results 0 to 2.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(r[k], 114, 1e-10) << n << " rule " << k;
        EXPECT_NEAR(r[CGridVolume::kPositiveVolume], 114, 1e-10);
        // The planar surface area: sqrt(1 + 4 + 9) times the ground area.
        EXPECT_NEAR(r[CGridVolume::kPositiveSurface], std::sqrt(14.0) * 12, 1e-10);
    }
}

TEST(GridVolume, SimpsonIsExactOnAQuadratic) {
    // x^2 + y^2 over [0,4]^2 is 512/3; Simpson needs an odd count, 3/8 a count of 3k + 1.
    CGrid odd = Surface(5, 5, 4, 4, [](double x, double y) { return x * x + y * y; });
    // Five nodes give four steps, which Simpson's parabolas cover without a trapezoid at the end.
    CGridVolume v(&odd, 0, nullptr, 0, 1);
    auto r = Results(v);
    EXPECT_NEAR(r[CGridVolume::kSimpson], 512.0 / 3, 1e-10);
    EXPECT_GT(r[CGridVolume::kTrapezoid], 512.0 / 3 + 1); // the trapezoid overestimates a convex surface
    // Four nodes are one 3/8 group of three steps, exact up to cubics.
    CGrid four = Surface(4, 4, 4, 4, [](double x, double y) { return x * x + y * y; });
    CGridVolume v38(&four, 0, nullptr, 0, 1);
    EXPECT_NEAR(Results(v38)[CGridVolume::kSimpson38], 512.0 / 3, 1e-10);
}

TEST(GridVolume, CutAndFillSplitAlongTheZeroLine) {
    // The thickness x - 1.5 over [0,3] x [0,2] changes sign inside cells.
    CGrid upper = Surface(3, 4, 3, 2, [](double x, double) { return x; });
    // The zero line x = 1.5 halves the area of 6. Each side is a wedge of 1.5 · 1.5 / 2 · 2 =
    // 2.25, and the trapezoid result, which keeps the sign, cancels to 0.
    CGridVolume v(&upper, 0, nullptr, 1.5, 1);
    auto r = Results(v);
    EXPECT_NEAR(r[CGridVolume::kPositiveArea], 3, 1e-12);
    EXPECT_NEAR(r[CGridVolume::kNegativeArea], 3, 1e-12);
    EXPECT_NEAR(r[CGridVolume::kPositiveVolume], 2.25, 1e-12);
    EXPECT_NEAR(r[CGridVolume::kNegativeVolume], 2.25, 1e-12);
    EXPECT_NEAR(r[CGridVolume::kTrapezoid], 0, 1e-12);
    // Two grids: the lower one is the reference.
    CGrid up = Surface(3, 4, 3, 2, [](double x, double y) { return x + y; });
    CGrid low = Surface(3, 4, 3, 2, [](double, double y) { return y + 2; });
    // y drops out and the thickness is x - 2, with a mean of -0.5 over an area of 6. It is
    // positive only from x = 2 to 3, an area of 2; here the zero line runs along a column of
    // nodes.
    CGridVolume both(&up, 0, &low, 0, 1);
    auto b = Results(both);
    EXPECT_NEAR(b[CGridVolume::kPositiveVolume] - b[CGridVolume::kNegativeVolume], 6 * (1.5 - 2), 1e-12);
    EXPECT_NEAR(b[CGridVolume::kPositiveArea], 2, 1e-12);
    // The thickness replaces the lower grid's nodes here too: 0 - 2 at the origin.
    EXPECT_NEAR(low.GetNode(0, 0), -2, 0);
}

TEST(GridVolume, BlankNodesBlankTheirTriangles) {
    // Each unit cell is two triangles of area 0.5, divided by the diagonal from its lower right to
    // its upper left node. Node (0, 0) is off the diagonal and touches one triangle, (0, 2) is on
    // it and touches two, and the centre touches six.
    const struct {
        int row, col;
        double blanked;
    } cases[] = {{0, 0, 0.5}, {0, 2, 1}, {1, 1, 3}};
    for (const auto& c : cases) {
        CGrid lower = Surface(3, 3, 2, 2, [](double, double) { return 4.0; });
        lower.BlankNode(c.row, c.col);
        CGridVolume v(nullptr, 10, &lower, 0, 1);
        auto r = Results(v);
        EXPECT_NEAR(r[CGridVolume::kBlankedArea], c.blanked, 1e-12) << c.row << "," << c.col;
        // Blanked and measured ground must add up to the full 2 by 2 area, so no triangle is lost
        // or counted twice.
        EXPECT_NEAR(r[CGridVolume::kPositiveArea] + r[CGridVolume::kBlankedArea], 4, 1e-12);
        // The blank node is left out of the integrations.
        EXPECT_LT(r[CGridVolume::kTrapezoid], 24);
    }
}

TEST(GridVolume, ChecksAndState) {
    testkit::GrdRecorder recorder;
    CGrid a = Surface(3, 3, 2, 2, [](double, double) { return 1.0; });
    // One row more than the other grid; a mismatch is answered by a thrown int, not by a recorded
    // message and false.
    CGrid b = Surface(4, 3, 2, 2, [](double, double) { return 1.0; });
    CGridVolume unequal(&a, 0, &b, 0, 1);
    int thrown = 0;
    try {
        unequal.Compute();
    } catch (int code) {
        thrown = code;
    }
    EXPECT_EQ(thrown, 25001);
    CGridVolume fresh(&a, 0, nullptr, 0, 1);
    double out[CGridVolume::kResultCount];
    EXPECT_FALSE(fresh.GetResults(out));
    CGrid flat(1, 3); // one row fails validation with its message
    flat.SetXMin(0);
    flat.SetXMax(1);
    CGridVolume invalid(&flat, 0, nullptr, 0, 1);
    EXPECT_FALSE(invalid.Compute());
    // Taking the last message of an empty list would be undefined, so the test stops here if
    // nothing was recorded.
    ASSERT_FALSE(recorder.Of(1).empty());
    EXPECT_EQ(recorder.Of(1).back().code, 25014u);
    // A cancelled computation returns false and stays not computed.
    recorder.CancelAtPoll(1);
    // Its grid is sound, so only the cancellation can make this false.
    EXPECT_FALSE(fresh.Compute());
    EXPECT_FALSE(fresh.GetResults(out));
}

} // namespace
