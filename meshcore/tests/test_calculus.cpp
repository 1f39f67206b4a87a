// Grid calculus: every operation against the committed numpy outputs, planes
// with known answers, blank propagation, the constructor's checks, and the
// correlogram and periodogram against their direct sums.
#include <meshcore/Calculus.h>

#include "Fft.h"

#include <gtest/gtest.h>
#include <testkit/Checks.h>
#include <testkit/Fixtures.h>
#include <testkit/GrdRecorder.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

using grd::CGrid;
using grd::CGridCalculus;
using testkit::GrdRecorder;

namespace {

// Blank nodes are recognised by size: a value of kB or more is blank and anything below it is
// data. The checks below compare with >= kB or < kB, not for equality.
constexpr double kB = CGrid::kDefaultBlank;

using testkit::ThrownBy;

// z = f(x, y) over x 0..(nCol-1) dx, y 0..(nRow-1) dy.
CGrid Surface(int nRow, int nCol, const std::function<double(double, double)>& f, double dx = 1,
              double dy = 1) {
    // Row 0 is the lowest y and column 0 the lowest x. The limits are those of the outer nodes, so
    // 5 columns with dx = 2 span 0 to 8, not 0 to 10.
    CGrid g(nRow, nCol);
    g.SetXMin(0), g.SetXMax((nCol - 1) * dx), g.SetYMin(0), g.SetYMax((nRow - 1) * dy);
    for (int r = 0; r < nRow; ++r)
        for (int c = 0; c < nCol; ++c)
            g.SetNode(r, c, f(c * dx, r * dy));
    return g;
}

using Operation = std::function<bool(CGridCalculus&, double)>;
// The keys are the names used in the reference file. The second argument is a direction in degrees
// for the two directional derivatives and the directional curvature, and a minimum gradient for
// the aspect and the other curvatures. Operations without a parameter ignore it.
const std::map<std::string, Operation> kOperations = {
    {"slope", [](CGridCalculus& k, double) { return k.ComputeTerrainSlope(); }},
    {"aspect", [](CGridCalculus& k, double a) { return k.ComputeTerrainAspect(a); }},
    {"profile", [](CGridCalculus& k, double a) { return k.ComputeProfileCurvature(a); }},
    {"plan", [](CGridCalculus& k, double a) { return k.ComputePlanCurvature(a); }},
    {"tangential", [](CGridCalculus& k, double a) { return k.ComputeTangentialCurvature(a); }},
    {"derivative1", [](CGridCalculus& k, double a) { return k.ComputeDirectionalFirstDerivative(a); }},
    {"derivative2", [](CGridCalculus& k, double a) { return k.ComputeDirectionalSecondDerivative(a); }},
    {"curvature", [](CGridCalculus& k, double a) { return k.ComputeDirectionalCurvature(a); }},
    {"gradient", [](CGridCalculus& k, double) { return k.ComputeGradientOperator(); }},
    {"laplacian", [](CGridCalculus& k, double) { return k.ComputeLaplacianOperator(); }},
    {"biharmonic", [](CGridCalculus& k, double) { return k.ComputeBiharmonicOperator(); }},
    {"volume", [](CGridCalculus& k, double) { return k.ComputeIntegratedVolume(); }},
};

// Runs one operation by name into a new grid of the input's size. A false return is recorded as a
// failure but the grid still comes back, so the caller's checks go on; an unknown name throws from
// at().
CGrid Derive(const std::string& op, CGrid& in, double parameter = 0) {
    CGrid out(in.GetNRow(), in.GetNCol());
    CGridCalculus calculus(in, out);
    EXPECT_TRUE(kOperations.at(op)(calculus, parameter)) << op;
    return out;
}

// The reference file writes a blank node as an asterisk.
double ParseValue(const std::string& s) {
    return s == "*" ? kB : std::stod(s);
}

TEST(GridCalculusTest, EveryOperationMatchesTheReference) {
    // The file starts with a word that isn't used, the grid's size and its limits, followed by the
    // input nodes row by row. Then each operation follows with its name, its parameter and one
    // expected value per node, in the same order.
    std::ifstream in(testkit::DataPath("calculus_reference.txt"));
    std::string word;
    int rows = 0, cols = 0;
    double x0, x1, y0, y1;
    in >> word >> rows >> cols >> x0 >> x1 >> y0 >> y1;
    CGrid grid(rows, cols);
    grid.SetXMin(x0), grid.SetXMax(x1), grid.SetYMin(y0), grid.SetYMax(y1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            in >> word, grid.SetNode(r, c, ParseValue(word));
    int seen = 0;
    std::string name;
    double parameter = 0;
    // Stops when no further name can be read. Every value of a block has to be consumed inside the
    // loop, or the next name would be read from the middle of the numbers.
    while (in >> name >> parameter) {
        ++seen;
        CGrid out = Derive(name, grid, parameter);
        // Inverted start values, so that the first node taken in sets both limits.
        double lo = DBL_MAX, hi = -DBL_MAX;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                in >> word;
                const double want = ParseValue(word), got = out.GetNode(r, c);
                if (want >= kB) {
                    EXPECT_GE(got, kB) << name << " " << r << "," << c;
                    continue;
                }
                // The tolerance is absolute near zero and relative for large values: 1e-10 for 0,
                // about 1e-7 for 1000.
                EXPECT_NEAR(got, want, 1e-10 * (1 + std::fabs(want))) << name << " " << r << "," << c;
                // The volume's zero row and column stay out of its range.
                if (name != "volume" || (r > 0 && c > 0))
                    lo = std::fmin(lo, got), hi = std::fmax(hi, got);
            }
        // Exact comparison is right here, because lo and hi are gathered from the output's own
        // nodes and not from the reference.
        EXPECT_EQ(out.GetZMin(), lo) << name;
        EXPECT_EQ(out.GetZMax(), hi) << name;
        EXPECT_EQ(out.GetXMin(), x0);
        EXPECT_EQ(out.GetYMax(), y1);
    }
    // One block for each entry of kOperations. Without this a missing or shortened file would pass
    // with fewer comparisons.
    EXPECT_EQ(seen, 12);
}

// The gradient is (3, -4) with length 5, so the slope is the arc tangent of 5 in degrees. The
// nodes hold small integers whose differences are exact, which lets the curvatures be compared
// with 0 without a tolerance. Node (2, 2) has two neighbours on each side, as the biharmonic
// operator needs.
TEST(GridCalculusTest, PlanesHaveConstantSlopeAndNoCurvature) {
    CGrid plane = Surface(5, 6, [](double x, double y) { return 3 * x - 4 * y; });
    EXPECT_DOUBLE_EQ(Derive("slope", plane).GetNode(2, 2), std::atan(5.0) * 180 / M_PI);
    EXPECT_DOUBLE_EQ(Derive("gradient", plane).GetNode(1, 3), 5);
    for (const char* op :
         {"laplacian", "biharmonic", "profile", "plan", "tangential", "derivative2", "curvature"})
        EXPECT_EQ(Derive(op, plane, 1).GetNode(2, 2), 0) << op;

    struct Case {
        double a, b, aspect; // z = a x + b y falls towards the aspect
    };
    // Aspect is the compass direction of descent: z = -x falls towards +x and gives 90, z = y
    // falls towards -y and gives 180. Due north is reported as 360, not 0.
    const Case cases[] = {{-1, 0, 90}, {0, 1, 180}, {1, 0, 270}, {0, -1, 360}};
    for (const Case& c : cases) {
        CGrid g = Surface(3, 3, [&](double x, double y) { return c.a * x + c.b * y; });
        EXPECT_DOUBLE_EQ(Derive("aspect", g).GetNode(1, 1), c.aspect) << c.a << "," << c.b;
        // The gradient of these planes has length 1, so a minimum of 1.5 blanks the node.
        EXPECT_GE(Derive("aspect", g, 1.5).GetNode(1, 1), kB); // below the minimum gradient
    }
    CGrid ramp = Surface(3, 4, [](double x, double) { return x; });
    // Direction 0 points along +x, and the opposite direction changes the sign.
    EXPECT_DOUBLE_EQ(Derive("derivative1", ramp, 0).GetNode(1, 1), 1);
    EXPECT_DOUBLE_EQ(Derive("derivative1", ramp, 180).GetNode(1, 1), -1);
}

TEST(GridCalculusTest, FlatNodesWithoutAMinimumGradientStoreZeroOutsideTheRange) {
    // A bowl: the centre is flat, so the curvatures divide 0 by 0 there.
    CGrid bowl = Surface(5, 5, [](double x, double y) { return (x - 2) * (x - 2) + (y - 2) * (y - 2); });
    for (const char* op : {"profile", "plan", "tangential"}) {
        CGrid out = Derive(op, bowl, 0);
        EXPECT_EQ(out.GetNode(2, 2), 0) << op;
        EXPECT_NE(out.GetZMin(), 0) << op;
        // This also fails if no node entered the range, since the limits would then still be
        // inverted, or if a NaN got into them.
        EXPECT_LE(out.GetZMin(), out.GetZMax()) << op;
    }
}

TEST(GridCalculusTest, BlankNodesBlankTheNodesWhoseStencilTheyTouch) {
    // The blank at (2, 2) is tested against three stencils. The slope uses the four direct
    // neighbours, so (1, 2) and (2, 3) are lost while the diagonal (1, 1) survives. The Laplacian
    // adds the centre, and plan curvature adds the diagonals, which blanks (1, 1).
    CGrid g = Surface(5, 5, [](double x, double y) { return x * y; });
    g.SetNode(2, 2, kB);
    CGrid slope = Derive("slope", g);
    EXPECT_LT(slope.GetNode(2, 2), kB); // the centre is not in the 4-node stencil
    EXPECT_GE(slope.GetNode(1, 2), kB);
    EXPECT_GE(slope.GetNode(2, 3), kB);
    EXPECT_LT(slope.GetNode(1, 1), kB);
    CGrid laplacian = Derive("laplacian", g);
    EXPECT_GE(laplacian.GetNode(2, 2), kB);
    EXPECT_LT(laplacian.GetNode(1, 1), kB);
    EXPECT_GE(Derive("plan", g).GetNode(1, 1), kB);

    // A 3 x 3 grid has one computed node; the biharmonic operator needs 5 x 5.
    CGrid small = Surface(3, 4, [](double x, double y) { return x + y * y; });
    CGrid bi = Derive("biharmonic", small);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_GE(bi.GetNode(r, c), kB);
    // No node was computed, so the limits keep their inverted start values and the minimum lies
    // above the maximum.
    EXPECT_EQ(bi.GetZMin(), DBL_MAX);
    EXPECT_EQ(bi.GetZMax(), -DBL_MAX);
}

TEST(GridCalculusTest, IntegratedVolumeOfAConstantAndABlankQuadrant) {
    // Cells are 2 wide and 0.5 high, and a node holds the volume from the lower left corner up to
    // itself. Node (3, 1) covers one cell across and three up, 2 * 1.5 = 3, and touches no cell
    // with the blank corner.
    CGrid one = Surface(
        4, 5, [](double, double) { return 1; }, 2, 0.5);
    one.SetNode(1, 2, kB);
    CGrid v = Derive("volume", one);
    EXPECT_DOUBLE_EQ(v.GetNode(3, 1), 2 * 1.5);
    EXPECT_DOUBLE_EQ(v.GetNode(1, 1), 2 * 0.5);
    // The blank node's four cells blank everything above and right of the first.
    for (int r = 1; r < 4; ++r)
        for (int c = 2; c < 5; ++c)
            EXPECT_GE(v.GetNode(r, c), kB) << r << "," << c;
    // Row 0 encloses no area, so it holds 0 even to the right of the blank column.
    EXPECT_EQ(v.GetNode(0, 4), 0);
}

// The output must have the input's size, and a grid without extent in x is refused. ThrownBy gives
// the thrown code, or 0 if nothing was thrown, so the first pair serves as the accepted case.
TEST(GridCalculusTest, ConstructorChecksThePair) {
    GrdRecorder recorder;
    CGrid good = Surface(3, 3, [](double x, double) { return x; });
    CGrid out3(3, 3), out4(4, 3), empty;
    CGrid narrow = Surface(3, 2, [](double x, double) { return x; });
    CGrid flat = good;
    flat.SetXMax(flat.GetXMin());
    EXPECT_EQ(ThrownBy([&] { CGridCalculus k(good, out3); }), 0);
    EXPECT_EQ(ThrownBy([&] { CGridCalculus k(good, out4); }), 25001);
    EXPECT_EQ(ThrownBy([&] { CGridCalculus k(narrow, out3); }), 25001);
    EXPECT_EQ(ThrownBy([&] { CGridCalculus k(flat, out3); }), 25001);
    EXPECT_EQ(ThrownBy([&] { CGridCalculus k(good, empty); }), 25001);
    EXPECT_EQ(recorder.Of(grd::kGrdError).at(0).sourceFile, "Calculus.cpp");
}

// The output's limits are set only by a completed run, so after a cancel they are still those of a
// new grid. The end message must follow the begin message here too, or a progress display would
// stay open.
TEST(GridCalculusTest, CancellingReturnsFalseAndLeavesTheLimits) {
    CGrid in = Surface(6, 6, [](double x, double y) { return x * y; });
    CGrid out(6, 6);
    GrdRecorder recorder;
    recorder.CancelAtPoll(2);
    CGridCalculus k(in, out);
    EXPECT_FALSE(k.ComputeTerrainSlope());
    EXPECT_EQ(out.GetXMax(), CGrid().GetXMax());
    EXPECT_EQ(recorder.Of(grd::kGrdBegin).at(0).text, "地形倾斜");
    EXPECT_EQ(recorder.Sequence().back(), grd::kGrdEnd);
}

// The direct sums that define the correlogram and the periodogram, over the
// right half and mirrored, as the reference the transforms must agree with.
struct Direct {
    // The nodes row by row, node (i, j) at i * nCol + j, with kB for blanks.
    std::vector<double> out;
    bool ok = true;
};

Direct DirectCorrelogram(const CGrid& g) {
    // Row hr and column hc hold lag zero. With 5 rows hr is 2 and the lags run from -2 to 2; with
    // 4 rows hr is 1 and they run from -1 to 2.
    const int nRow = g.GetNRow(), nCol = g.GetNCol(), hr = (nRow - 1) / 2, hc = (nCol - 1) / 2;
    double sum = 0;
    int n = 0;
    for (int r = 0; r < nRow; ++r)
        for (int c = 0; c < nCol; ++c)
            if (!g.IsBlanked(r, c))
                sum += g.GetNode(r, c), ++n;
    // The mean of the nodes that aren't blank; the grid needs at least one.
    const double m = sum / n;
    Direct d;
    d.out.assign(static_cast<size_t>(nRow) * nCol, kB);
    auto at = [&](int i, int j) -> double& { return d.out[static_cast<size_t>(i) * nCol + j]; };
    for (int i = 0; i < nRow; ++i)
        for (int j = hc; j < nCol; ++j) {
            const int a = i - hr, b = j - hc;
            double s = 0;
            int pairs = 0;
            // The bounds keep both nodes of a pair inside the grid, with no wrap around the edge.
            // With 5 rows, lag -1 takes r from 1 to 4 and lag 2 takes r from 0 to 2.
            for (int r = std::max(0, -a); r <= std::min(nRow - 1, nRow - 1 - a); ++r)
                for (int c = std::max(0, -b); c <= std::min(nCol - 1, nCol - 1 - b); ++c)
                    if (!g.IsBlanked(r, c) && !g.IsBlanked(r + a, c + b))
                        s += (g.GetNode(r, c) - m) * (g.GetNode(r + a, c + b) - m), ++pairs;
            // A lag for which no pair remains is blank, not 0, since 0 would claim a lack of
            // correlation.
            at(i, j) = pairs ? s : kB;
        }
    // Copied before the loop, because the loop also divides the centre node itself and the nodes
    // after it still need the original sum.
    const double c0 = at(hr, hc);
    for (int i = 0; i < nRow; ++i)
        for (int j = hc; j < nCol; ++j)
            if (at(i, j) < kB)
                at(i, j) /= c0;
    // Lag (a, b) sums the same pairs as (-a, -b), so the left half is the right half turned about
    // the centre.
    for (int i = 0; i <= 2 * hr; ++i)
        for (int t = 1; t <= hc; ++t)
            at(2 * hr - i, hc - t) = at(i, hc + t);
    // With an even size the last lag has no opposite: 4 rows give -1, 0, 1 and 2. That last row is
    // blanked, and the last column likewise.
    for (int j = 0; j < nCol; ++j)
        if (nRow % 2 == 0)
            at(nRow - 1, j) = kB;
    for (int i = 0; i < nRow; ++i)
        if (nCol % 2 == 0)
            at(i, nCol - 1) = kB;
    return d;
}

Direct DirectPeriodogram(const CGrid& g) {
    const int nRow = g.GetNRow(), nCol = g.GetNCol(), hr = (nRow - 1) / 2, hc = (nCol - 1) / 2;
    double sum = 0;
    int n = 0;
    for (int r = 0; r < nRow; ++r)
        for (int c = 0; c < nCol; ++c)
            if (!g.IsBlanked(r, c))
                sum += g.GetNode(r, c), ++n;
    // N counts all nodes, blank ones too. A blank node adds nothing to the sums, as if it were at
    // the mean.
    const double m = sum / n, N = static_cast<double>(nRow) * nCol;
    Direct d;
    d.out.assign(static_cast<size_t>(nRow) * nCol, kB);
    for (int i = 0; i < nRow; ++i)
        for (int j = 0; j < nCol; ++j) {
            // Angular frequencies per node, with zero at (hr, hc). Column hc + 1 stands for one
            // full wave over nCol nodes.
            const double wy = 2 * M_PI * (i - hr) / nRow, wx = 2 * M_PI * (j - hc) / nCol;
            double C = 0, S = 0;
            for (int r = 0; r < nRow; ++r)
                for (int c = 0; c < nCol; ++c)
                    if (!g.IsBlanked(r, c)) {
                        const double f = r * wy + c * wx, dev = g.GetNode(r, c) - m;
                        C += dev * std::cos(f), S += dev * std::sin(f);
                    }
            // The same unpaired last row or column of an even size that the correlogram blanks.
            const bool outside = (nRow % 2 == 0 && i == nRow - 1) || (nCol % 2 == 0 && j == nCol - 1);
            d.out[static_cast<size_t>(i) * nCol + j] = outside ? kB : (C * C + S * S) / (4 * M_PI * M_PI * N);
        }
    return d;
}

void ExpectAgree(const CGrid& out, const Direct& ref, const char* what) {
    // The tolerance follows the largest reference value, because a transform spreads rounding
    // errors of that size over all nodes. A tolerance relative to each node would be too strict
    // for those near zero.
    double scale = 0;
    for (double v : ref.out)
        if (v < kB)
            scale = std::fmax(scale, std::fabs(v));
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (int i = 0; i < out.GetNRow(); ++i)
        for (int j = 0; j < out.GetNCol(); ++j) {
            const double want = ref.out[static_cast<size_t>(i) * out.GetNCol() + j];
            const double got = out.GetNode(i, j);
            if (want >= kB) {
                EXPECT_GE(got, kB) << what << " " << i << "," << j;
                continue;
            }
            EXPECT_NEAR(got, want, 1e-9 * scale) << what << " " << i << "," << j;
            lo = std::fmin(lo, got), hi = std::fmax(hi, got);
        }
    // Gathered from the output itself, so the limits have to match exactly and leave out the
    // blanks.
    EXPECT_EQ(out.GetZMin(), lo) << what;
    EXPECT_EQ(out.GetZMax(), hi) << what;
}

CGrid Bumpy(int nRow, int nCol) {
    // A trend mixed with waves makes opposite edges differ, so a correlogram computed by a
    // transform that wrapped around would not match the direct sums.
    return Surface(nRow, nCol, [](double x, double y) {
        return std::sin(0.7 * x) + 0.3 * y * y - 0.1 * x * y + std::cos(1.9 * x + 0.4 * y);
    });
}

TEST(GridSpectraTest, CorrelogramAndPeriodogramAgreeWithTheDirectSums) {
    struct Case {
        int nRow, nCol;
        bool blanks;
    };
    // Odd and even sizes, a prime size that takes the chirp transform, blanks.
    const Case cases[] = {{5, 5, false}, {4, 4, false}, {6, 9, true}, {11, 23, true}, {3, 16, false}};
    for (const Case& c : cases) {
        CGrid in = Bumpy(c.nRow, c.nCol);
        if (c.blanks) {
            // One blank inside and one at the far corner; (1, 2) exists even in the smallest grid
            // that has blanks.
            in.SetNode(1, 2, kB);
            in.SetNode(c.nRow - 1, c.nCol - 1, kB);
        }
        CGrid out(c.nRow, c.nCol);
        CGridCalculus k(in, out);
        ASSERT_TRUE(k.ComputeGridCorrelogram());
        ExpectAgree(out, DirectCorrelogram(in), "correlogram");
        const int hr = (c.nRow - 1) / 2, hc = (c.nCol - 1) / 2;
        EXPECT_NEAR(out.GetNode(hr, hc), 1.0, 1e-15);
        // The output's axes are lags in the input's units. With 6 rows and 9 columns at spacing 1,
        // x starts at -4 and y at -2.
        EXPECT_EQ(out.GetXMin(), -hc * in.GetXSize());
        EXPECT_EQ(out.GetYMin(), -hr * in.GetYSize());
        // Runs on the same calculus object and output grid, so the second result has to replace
        // the nodes and the limits of the first.
        ASSERT_TRUE(k.ComputeGridPeriodogram());
        ExpectAgree(out, DirectPeriodogram(in), "periodogram");
        // The axes are now angular frequencies in steps of 2 pi over the input's width. Five
        // columns are 4 wide, so the step is pi / 2 and x starts at -pi.
        EXPECT_DOUBLE_EQ(out.GetXMin(), -hc * 2 * M_PI / (in.GetXMax() - in.GetXMin()));
        EXPECT_DOUBLE_EQ(out.GetYMax(), (c.nRow - 1 - hr) * 2 * M_PI / (in.GetYMax() - in.GetYMin()));
    }
}

TEST(GridSpectraTest, ConstantAndBlankInputs) {
    // The value 0.1 has no exact binary form, so a summed mean may differ from it in the last
    // digits. The results must still be those of zero deviation: no correlogram, since its divisor
    // is zero, and a periodogram of exact zeros.
    CGrid constant = Surface(5, 6, [](double, double) { return 0.1; });
    CGrid out(5, 6);
    CGridCalculus k(constant, out);
    EXPECT_FALSE(k.ComputeGridCorrelogram());
    ASSERT_TRUE(k.ComputeGridPeriodogram());
    // Column 5 is left out because with 6 columns the last one is blank.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(out.GetNode(i, j), 0);

    // With only blank nodes there is no mean, so both calls fail.
    CGrid blank = Surface(3, 3, [](double, double) { return kB; });
    CGrid out3(3, 3);
    CGridCalculus b(blank, out3);
    EXPECT_FALSE(b.ComputeGridCorrelogram());
    EXPECT_FALSE(b.ComputeGridPeriodogram());
}

// Three full waves over 16 columns and no change along y put the power in the row of zero y
// frequency, at three columns either side of the centre: columns 4 and 10, with hc = 7.
TEST(GridSpectraTest, PeriodogramOfACosinePeaksAtItsFrequency) {
    const int k = 3, nCol = 16;
    CGrid wave = Surface(5, nCol, [&](double x, double) { return std::cos(2 * M_PI * k * x / nCol); });
    CGrid out(5, nCol);
    CGridCalculus calc(wave, out);
    ASSERT_TRUE(calc.ComputeGridPeriodogram());
    const int hr = 2, hc = (nCol - 1) / 2;
    EXPECT_EQ(out.GetZMax(), out.GetNode(hr, hc + k));
    EXPECT_DOUBLE_EQ(out.GetNode(hr, hc - k), out.GetNode(hr, hc + k));
}

// Compares the transform with its defining sum for lengths with small factors and for primes.
// Neither direction is scaled, so a forward and an inverse transform in sequence multiply the data
// by n.
TEST(GridSpectraTest, TransformsOfAnyLengthMatchTheDefinition) {
    for (size_t n : {1u, 2u, 7u, 12u, 13u, 97u, 125u}) {
        std::vector<grd::Complex> x(n), y(n);
        for (size_t t = 0; t < n; ++t)
            x[t] = {std::sin(1.3 * t) + 0.5, std::cos(0.2 * t * t)};
        for (bool inverse : {false, true}) {
            grd::CDft dft(n, inverse);
            dft.Transform(x.data(), 1, y.data());
            const double sign = inverse ? 1 : -1;
            for (size_t k = 0; k < n; ++k) {
                grd::Complex want = 0;
                // The product k t is reduced modulo n first, which leaves the phase unchanged but
                // keeps the angle below one turn and so more exact. For n = 97 and k = t = 96,
                // 9216 becomes 1.
                for (size_t t = 0; t < n; ++t)
                    want += x[t] * std::polar(1.0, sign * 2 * M_PI * static_cast<double>(k * t % n) / n);
                EXPECT_NEAR(std::abs(y[k] - want), 0, 1e-11 * n) << n << " " << k;
            }
        }
    }
    // The result is the smallest length, not below the argument, with no prime factor above 5. For
    // 97, the lengths 98 = 2 * 7 * 7 and 99 = 9 * 11 are passed over for 100, and 1999 gives 2000
    // = 16 * 125.
    EXPECT_EQ(grd::SmoothLength(1999), 2000u);
    EXPECT_EQ(grd::SmoothLength(97), 100u);
    EXPECT_EQ(grd::SmoothLength(1), 1u);
}

} // namespace
