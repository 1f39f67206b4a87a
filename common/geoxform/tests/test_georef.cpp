// Georeference fits against GDAL, the registration fall-back chain, the
// warpers' interpolation, and the numerics the warpers stand on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <geoxform/Georef.h>
#include <geoxform/ImageRegistration.h>
#include <testkit/Fixtures.h>
#include <testkit/ToolbaseHost.h>

#include "registration/Util.h"
#include "registration/Warpers.h"

using namespace Geoxform;

namespace {

struct Refs {
    std::vector<GEOREFPOINT> source, target;
    // Keyed by the tag of the method, each pair holding an input point and the output expected for
    // it.
    std::map<std::string, std::vector<std::pair<GEOREFPOINT, GEOREFPOINT>>> fits;
};

// Every data line is a tag and four numbers. The tag gcp adds a control pair, and any other tag
// adds an input and its expected output to that tag's list. A file that cannot be opened leaves
// everything empty, which the count of twelve in the first test catches.
Refs LoadRefs() {
    Refs r;
    std::ifstream in(testkit::DataPath("georef_refs.txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        std::string tag;
        double a, b, c, d;
        s >> tag >> a >> b >> c >> d;
        if (tag == "gcp") {
            r.source.push_back({a, b});
            r.target.push_back({c, d});
        } else {
            r.fits[tag].push_back({{a, b}, {c, d}});
        }
    }
    return r;
}

// The record points into the vectors' storage, so they must neither grow nor go away while it is
// in use. The count comes from source alone; target must be at least as long.
GEOREF Record(TransformMethod method, std::vector<GEOREFPOINT>& source, std::vector<GEOREFPOINT>& target) {
    GEOREF g;
    std::memset(&g, 0, sizeof g);
    g.Method = method;
    g.pSource = source.data();
    g.pTarget = target.data();
    g.nPoints = static_cast<int32_t>(source.size());
    return g;
}

TEST(GeorefFit, PolynomialsAndThinPlateMatchGdal) {
    Refs r = LoadRefs();
    ASSERT_EQ(r.source.size(), 12u);
    const struct {
        const char* tag;
        TransformMethod method;
        // Largest difference allowed per axis, in target units. The cubic gets ten times the room
        // of the lower orders, and the spline far more for the reason given below the table.
        double tolerance;
    } cases[] = {{"1", GEOREF_AFFINE, 1e-6},
                 {"2", GEOREF_SECOND_ORDER, 1e-6},
                 {"3", GEOREF_THIRD_ORDER, 1e-5},
                 {"tps", GEOREF_THIN_PLATE_SPLINE, 0.05}};
    // The spline solver stops at a residual of 1e-16 of the squared target
    // norm, about 1e-8 of these coordinates of millions.
    for (const auto& c : cases) {
        GEOREF g = Record(c.method, r.source, r.target);
        CGeorefTransform t(&g);
        ASSERT_TRUE(t.IsCreated()) << c.tag;
        for (auto [in, expected] : r.fits[c.tag]) {
            // Forward overwrites the points it is given; the copy keeps the input for the failure
            // messages.
            GEOREFPOINT p = in;
            ASSERT_TRUE(t.Forward(&p, 1));
            EXPECT_NEAR(p.x, expected.x, c.tolerance) << c.tag << " at " << in.x << "," << in.y;
            EXPECT_NEAR(p.y, expected.y, c.tolerance) << c.tag << " at " << in.x << "," << in.y;
        }
    }
}

TEST(GeorefFit, ExactFitsReproduceTheirControls) {
    // A similarity: Helmert from two points; a cubic from exactly ten.
    std::vector<GEOREFPOINT> s2 = {{0, 0}, {10, 0}}, t2 = {{5, 5}, {5, 25}};
    // The two pairs fix a quarter turn with scale 2 and a shift of 5: x' = 5 - 2y and y' = 5 + 2x.
    // The point (5, 5) therefore goes to (-5, 15).
    GEOREF g = Record(GEOREF_HELMERT, s2, t2);
    HGEOREF h = RefCreateSystem(&g);
    ASSERT_NE(h, nullptr);
    // Starts at -1 so that a call which leaves it unset fails the check. The residuals take one
    // entry per control point, hence two.
    double mean = -1, res[2];
    ASSERT_TRUE(RefComputeError(h, &mean, res));
    EXPECT_NEAR(mean, 0, 1e-12);
    GEOREFPOINT p{5, 5};
    ASSERT_TRUE(RefForward(h, &p, 1));
    EXPECT_NEAR(p.x, -5, 1e-12);
    EXPECT_NEAR(p.y, 15, 1e-12);
    // Both outputs are optional.
    EXPECT_TRUE(RefComputeError(h, nullptr, nullptr));
    RefDeleteSystem(h);

    Refs r = LoadRefs();
    // A cubic in two variables has 1 + 2 + 3 + 4 = 10 coefficients per axis, so ten points leave
    // no freedom and the fit must pass through all of them.
    std::vector<GEOREFPOINT> s10(r.source.begin(), r.source.begin() + 10),
        t10(r.target.begin(), r.target.begin() + 10);
    GEOREF cubic = Record(GEOREF_THIRD_ORDER, s10, t10);
    CGeorefTransform t(&cubic);
    ASSERT_TRUE(t.IsCreated());
    ASSERT_TRUE(t.ComputeError(&mean, nullptr));
    EXPECT_LT(mean, 1e-6);
}

TEST(GeorefFit, FailuresAndTheirReports) {
    testkit::CallerInstanceFixture host;
    // The first three points lie on one line and the fourth does not, so the point count alone
    // decides whether a case is collinear.
    std::vector<GEOREFPOINT> s = {{0, 0}, {1, 1}, {2, 2}, {3, 1}}, t = s;
    struct {
        const char* what;
        TransformMethod method;
        int points;
        // Expected number of error calls without the 0x4000 bit. A null handle looks the same for
        // a silent refusal and a reported one, so the count tells them apart.
        size_t reports;
    } cases[] = {
        {"none", GEOREF_NONE, 4, 0},
        {"Helmert from one point", GEOREF_HELMERT, 1, 1},
        {"collinear affine", GEOREF_AFFINE, 3, 2},
        {"cubic from four", GEOREF_THIRD_ORDER, 4, 2},
        {"thin plate from three", GEOREF_THIN_PLATE_SPLINE, 3, 0},
    };
    for (const auto& c : cases) {
        // The host collects calls across cases; without clearing, each count would include the
        // earlier ones.
        host.Errors().Clear();
        GEOREF g = Record(c.method, s, t);
        // Uses only the leading points of the shared lists: three are collinear, and four are far
        // short of the ten a cubic needs.
        g.nPoints = c.points;
        EXPECT_EQ(RefCreateSystem(&g), nullptr) << c.what;
        size_t firstCalls = 0;
        for (const auto& call : host.Errors().Calls())
            if (!(call.flags & 0x4000))
                ++firstCalls;
        EXPECT_EQ(firstCalls, c.reports) << c.what;
    }
    // Coincident source points fix neither a scale nor a rotation, even though their number is
    // sufficient.
    std::vector<GEOREFPOINT> same = {{3, 3}, {3, 3}, {3, 3}};
    GEOREF g = Record(GEOREF_HELMERT, same, t);
    host.Errors().Clear();
    EXPECT_EQ(RefCreateSystem(&g), nullptr);
    EXPECT_FALSE(host.Errors().Calls().empty());
    g.nPoints = -1;
    EXPECT_EQ(RefCreateSystem(&g), nullptr);
    // Rebuilt because the count was just made negative; the null target must be the only thing
    // wrong with the record.
    g = Record(GEOREF_HELMERT, s, t);
    g.pTarget = nullptr;
    EXPECT_EQ(RefCreateSystem(&g), nullptr);
    EXPECT_EQ(RefCreateSystem(nullptr), nullptr);

    GEOREF known;
    std::memset(&known, 0, sizeof known);
    known.Method = GEOREF_KNOWN_COEFFICIENTS;
    // With only A set, every y maps to 0 and the transform has no inverse, yet creating it must
    // succeed. It has no control points either, so asking for its error is refused and reported.
    known.A = 1;
    HGEOREF h = RefCreateSystem(&known);
    ASSERT_NE(h, nullptr);
    host.Errors().Clear();
    EXPECT_FALSE(RefComputeError(h, nullptr, nullptr));
    EXPECT_FALSE(host.Errors().Calls().empty());
    RefDeleteSystem(h);
    CGeorefTransform empty;
    // Copying a transform that was never created must give another empty one and not fail.
    CGeorefTransform copy(empty);
    EXPECT_FALSE(copy.IsCreated());
    EXPECT_FALSE(copy.GetInfo(&known));
}

TEST(GeorefCoefficients, CornersRefitAndResize) {
    GEOREF g;
    std::memset(&g, 0, sizeof g);
    g.Method = GEOREF_KNOWN_COEFFICIENTS;
    g.A = 2;
    g.B = 0.5;
    g.C = 100;
    g.D = -0.25;
    g.E = -3;
    g.F = 900;
    // A plain copy of the record. It shares no point arrays with g, whose pointers are still null,
    // so freeing the controls of corners leaves g alone.
    GEOREF corners = g;
    // Sizes of zero or less stand in for 100, which puts the third corner at (100, 100). Its
    // target x is 2 * 100 + 0.5 * 100 + 100 = 350.
    ASSERT_TRUE(RefCoeffToControls(&corners, 0, -5));
    EXPECT_EQ(+corners.Method, GEOREF_AFFINE);
    ASSERT_EQ(+corners.nPoints, 4);
    EXPECT_EQ(corners.pSource[2].x, 100);
    EXPECT_EQ(corners.pSource[2].y, 100);
    EXPECT_DOUBLE_EQ(corners.pTarget[2].x, 2 * 100 + 0.5 * 100 + 100);
    // The four corners lie exactly on the affine, so refitting them returns the coefficients up to
    // rounding.
    ASSERT_TRUE(RefControlsToCoeff(&corners));
    EXPECT_NEAR(+corners.A, 2, 1e-12);
    EXPECT_NEAR(+corners.E, -3, 1e-12);
    EXPECT_NEAR(+corners.F, 900, 1e-9);
    RefFreeControls(&corners);

    // From 200 by 100 pixels to 400 by 50. Twice the columns halve A and D, 2 to 1 and -0.25 to
    // -0.125; half the rows double B and E, 0.5 to 1 and -3 to -6. The origin stays, so C and F do
    // not change.
    ASSERT_TRUE(RefResize(&g, 200, 100, 400, 50));
    EXPECT_EQ(+g.Method, GEOREF_KNOWN_COEFFICIENTS);
    EXPECT_NEAR(+g.A, 1, 1e-12);
    EXPECT_NEAR(+g.D, -0.125, 1e-12);
    EXPECT_NEAR(+g.B, 1, 1e-12);
    EXPECT_NEAR(+g.E, -6, 1e-12);
    EXPECT_NEAR(+g.C, 100, 1e-9);
    EXPECT_NEAR(+g.F, 900, 1e-9);
    // No control points may remain in the record after the resize.
    EXPECT_EQ(+g.nPoints, 0);
    EXPECT_FALSE(RefResize(&g, 0, 1, 1, 1));

    EXPECT_FALSE(RefAllocControls(&g, 0));
    EXPECT_TRUE(g.pSource == nullptr);
    EXPECT_STREQ(RefMethodName(GEOREF_NONE), "");
    EXPECT_STREQ(RefMethodName(static_cast<TransformMethod>(-1)), "");
    EXPECT_STREQ(RefMethodName(GEOREF_MARCOV_SPLINE), "Marcov Spline");
}

// The call's parentheses keep the commas of a braced list inside one macro argument; a bare list
// would be split by the preprocessor.
RPoints Points(std::initializer_list<RPoint> p) {
    return RPoints(p);
}

TEST(Registration, FallBackChain) {
    const RPoints five = Points({{0, 0}, {10, 0}, {0, 10}, {10, 10}, {5, 3}});
    RPoints fiveT;
    for (const RPoint& p : five)
        fiveT.emplace_back(2 * p.x + 1, p.y - 3);
    const struct {
        int points;
        // Calibrate returns the method it really used. One point allows only a shift and three are
        // too few for the spline. Five fall short of the six coefficients of a quadratic, so it
        // drops to an affine. A request for identity is never raised to more.
        WarpingMethod asked, got;
    } cases[] = {
        {0, WARP_AFFINE, WARP_IDENTITY},   {1, WARP_THIN_PLATE_SPLINE, WARP_TRANSLATION},
        {1, WARP_IDENTITY, WARP_IDENTITY}, {3, WARP_THIN_PLATE_SPLINE, WARP_SIMILARITY},
        {5, WARP_QUADRATIC, WARP_AFFINE},  {5, WARP_MARCOV_SPLINE, WARP_MARCOV_SPLINE},
    };
    for (const auto& c : cases) {
        RPoints s(five.begin(), five.begin() + c.points), t(fiveT.begin(), fiveT.begin() + c.points);
        CImageRegistration reg;
        EXPECT_EQ(reg.Calibrate(s, t, c.asked), c.got) << c.points << " points, method " << c.asked;
    }
    CImageRegistration one;
    // The single pair gives a shift of (3, -2), so (10, 10) moves to (13, 8).
    ASSERT_EQ(one.Calibrate(Points({{1, 2}}), Points({{4, 0}}), WARP_AFFINE), WARP_TRANSLATION);
    const RPoint moved = one.Transform(RPoint(10, 10));
    EXPECT_EQ(moved.x, 13);
    EXPECT_EQ(moved.y, 8);

    testkit::CallerInstanceFixture host;
    CImageRegistration mismatch;
    // Lists of unequal length are reported, and points then pass through unchanged.
    EXPECT_EQ(mismatch.Calibrate(five, Points({{1, 1}}), WARP_AFFINE), WARP_IDENTITY);
    EXPECT_EQ(mismatch.Transform(RPoint(3, 4)).x, 3);
    EXPECT_FALSE(host.Errors().Calls().empty());
}

TEST(Registration, CopiesAreIndependent) {
    const RPoints s = Points({{0, 0}, {10, 0}, {0, 10}, {10, 10}, {5, 3}});
    const RPoints t = Points({{1, 1}, {21, 2}, {0, 19}, {22, 23}, {9, 8}});
    auto reg = std::make_unique<CImageRegistration>();
    ASSERT_EQ(reg->Calibrate(s, t, WARP_THIN_PLATE_SPLINE), WARP_THIN_PLATE_SPLINE);
    CImageRegistration copy(*reg);
    CImageRegistration assigned;
    assigned = *reg;
    // Assigning an object to itself must not destroy the fit it holds.
    assigned = assigned;
    const RPoint a = reg->Transform(RPoint(3, 7));
    // The original goes before the copies are used, so a copy that still leaned on its state would
    // be caught.
    reg.reset();
    EXPECT_EQ(copy.Transform(RPoint(3, 7)).x, a.x);
    EXPECT_EQ(assigned.Transform(RPoint(3, 7)).y, a.y);
}

TEST(Warpers, InterpolatingWarpersReproduceTheirControls) {
    const RPoints s = Points({{0, 0}, {10, 0}, {0, 10}, {10, 10}, {5, 3}, {2, 8}});
    const RPoints t = Points({{1, 1}, {21, 2}, {0, 19}, {22, 23}, {9, 8}, {3, 17}});
    // Walks the enumeration by number, so the interpolating methods must stay consecutive. Six
    // points are exactly what a quadratic needs to pass through every control.
    for (int method = WARP_THIN_PLATE_SPLINE; method <= WARP_QUADRATIC; ++method) {
        std::unique_ptr<CWarper> w(MakeWarper(method));
        ASSERT_TRUE(w->Fit(s, t)) << method;
        std::unique_ptr<CWarper> clone(w->Clone());
        for (size_t i = 0; i < s.size(); ++i) {
            const RPoint p = w->Evaluate(s[i]);
            EXPECT_NEAR(p.x, t[i].x, 1e-6) << method << " point " << i;
            EXPECT_NEAR(p.y, t[i].y, 1e-6) << method << " point " << i;
            EXPECT_EQ(clone->Evaluate(s[i]).x, p.x);
        }
    }
    CThinPlateSplineWarper tps;
    // The thin plate kernel has a logarithm of the distance; at distance zero it must give its
    // limit 0 and not a NaN.
    EXPECT_EQ(tps.Kernel(0, 0), 0);
    CExponentialSplineWarper exp;
    EXPECT_EQ(exp.Kernel(0, 0), 1);
    // Three points are refused although they would fix an affine, in line with the fall-back to a
    // similarity above.
    EXPECT_FALSE(tps.Fit(Points({{0, 0}, {1, 0}, {0, 1}}), Points({{0, 0}, {1, 0}, {0, 1}})));
}

TEST(Warpers, SimilarityFromTwoPointsIsExact) {
    CSimilarityWarper w;
    ASSERT_TRUE(w.Fit(Points({{0, 0}, {10, 0}}), Points({{5, 5}, {5, 25}})));
    const RPoint p = w.Evaluate(RPoint(5, 5));
    EXPECT_NEAR(p.x, -5, 1e-12);
    EXPECT_NEAR(p.y, 15, 1e-12);
}

TEST(Numerics, VectorsMatricesAndStreams) {
    RVector v(3);
    v(0) = 1;
    // Resizing to the same length keeps the contents, while any real change of length clears them.
    v.Resize(3);
    EXPECT_EQ(v(0), 1);
    v.Resize(4);
    EXPECT_EQ(v(0), 0);
    RMatrix empty(0, 5);
    EXPECT_EQ(empty.rows, 0);
    EXPECT_EQ(empty.cols, 0);
    RVector tiny(2);
    // The squares are about 1e-320, below the smallest normal double, and the norm is expected to
    // be exactly zero.
    tiny(0) = tiny(1) = 1e-160;
    EXPECT_EQ(Norm2(tiny), 0.0);
    RMatrix m(2, 2);
    m(0, 0) = 1;
    m(0, 1) = 2;
    m(1, 0) = 3;
    m(1, 1) = 4;
    std::ostringstream a, b;
    a << m;
    EXPECT_EQ(a.str(), "12\n34\n");
    // A stream normally drops its width after one value, so the operator has to apply it again to
    // every element.
    b.width(3);
    b << m;
    EXPECT_EQ(b.str(), "  1  2\n  3  4\n");
    RMatrix id(2, 2);
    SetIdentity(id, 3);
    EXPECT_EQ(id.rows, 3);
    EXPECT_EQ(id(2, 2), 1);
    // The vector has length 4 by now, so index 4 is the first one past its end.
    EXPECT_THROW(v(4), UtilCheckFailed);
}

TEST(Numerics, SolversOnTheirTellingCases) {
    RMatrix c(2, 2);
    c(0, 0) = 4;
    c(0, 1) = 2;
    c(1, 0) = 2;
    c(1, 1) = 3;
    // The factor replaces the lower triangle: 2 is the root of 4, 1 is 2 / 2, and the last entry
    // is the root of 3 - 1. The upper triangle keeps its old value.
    ASSERT_TRUE(FactorCholesky(c));
    EXPECT_EQ(c(0, 0), 2);
    EXPECT_EQ(c(1, 0), 1);
    EXPECT_DOUBLE_EQ(c(1, 1), std::sqrt(2.0));
    EXPECT_EQ(c(0, 1), 2);
    RMatrix bad(2, 2);
    bad(0, 0) = bad(1, 1) = 1;
    bad(0, 1) = bad(1, 0) = 2;
    // The second pivot would be 1 - 2 * 2 = -3, so the matrix is not positive definite.
    EXPECT_FALSE(FactorCholesky(bad));

    RMatrix g(2, 2);
    // Zeros on the diagonal force a row exchange. The solution replaces the right-hand side.
    g(0, 1) = g(1, 0) = 1;
    RVector b(2);
    b(0) = 2;
    b(1) = 3;
    ASSERT_TRUE(SolveGauss(g, b));
    EXPECT_EQ(b(0), 3);
    EXPECT_EQ(b(1), 2);

    RMatrix a(3, 2);
    RVector y(3), x(2);
    for (int i = 0; i < 3; ++i) {
        a(i, 0) = 1;
        a(i, 1) = i;
        y(i) = 1 + 2 * i;
    }
    ASSERT_TRUE(SolveLeastSquares(a, x, y));
    EXPECT_NEAR(x(0), 1, 1e-12);
    EXPECT_NEAR(x(1), 2, 1e-12);
    EXPECT_NEAR(NormInf(y), 0, 1e-12);

    RMatrix e(2, 2);
    e(0, 0) = e(1, 1) = 2;
    e(0, 1) = 1;
    e(1, 0) = 99; // never read
    RVector d;
    // Eigenvalues come out in falling order, and the matrix is replaced by the eigenvectors as
    // columns. The sign of the second column is part of the expectation.
    ASSERT_TRUE(EigenJacobi(e, d));
    EXPECT_NEAR(d(0), 3, 1e-15);
    EXPECT_NEAR(d(1), 1, 1e-15);
    EXPECT_NEAR(e(0, 0), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(e(1, 1), -std::sqrt(0.5), 1e-15);
    RMatrix s(2, 2);
    // Equal diagonal entries are the case in which the rotation angle is 45 degrees and a quotient
    // by their difference would divide by zero.
    s(0, 1) = s(1, 0) = 2;
    ASSERT_TRUE(EigenJacobi(s, d));
    EXPECT_NEAR(d(0), 2, 1e-15);
    EXPECT_NEAR(d(1), -2, 1e-15);

    RMatrix K(3, 3), P(2, 3);
    P(0, 0) = P(0, 1) = P(0, 2) = 1;
    RVector f(3), w(3), cc(2);
    EXPECT_FALSE(SolveSaddlePointCG(K, P, f, w, cc)); // a row of zeros in P
}

} // namespace
