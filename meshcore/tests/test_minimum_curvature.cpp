// Minimum curvature: the relaxation of one level against its equations and
// against a plain sweep of whole colour classes, the gridding driver against
// GMT's surface (tests/data/make_mincurv_reference.py), its pass ladder,
// breaklines, faults, checks and cancel, and the cross-validation.
#include <meshcore/MinimumCurvature.h>

#include "MinimumCurvatureRelax.h"
#include "Utility.h"

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>
#include <testkit/GrdRecorder.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace grd;

namespace {

CGrid MakeGrid(int nRow, int nCol, double xMin, double xMax, double yMin, double yMax) {
    CGrid g(nRow, nCol);
    g.SetXMin(xMin);
    g.SetXMax(xMax);
    g.SetYMin(yMin);
    g.SetYMax(yMax);
    return g;
}

CData SurfaceData(int n, unsigned seed, double extent) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, extent);
    CData data;
    for (int k = 0; k < n; ++k) {
        const double x = u(rng), y = u(rng);
        data.AddDatum(x, y, std::sin(x) * std::cos(y), k + 1);
    }
    return data;
}

// Everything one gridding call takes, with the settings most tests use.
struct GridCall {
    CGrid grid = MakeGrid(17, 17, 0, 8, 0, 8);
    CData data;
    double maxResidual = -1; // -1: 1e-4 of the z range
    int maxIterations = 20000;
    double ratio = 1, Ti = 0, Tb = 0, omega = 1;
    CFaults faults;
    CBreakLines breaklines;

    bool Run() {
        const double residual = maxResidual < 0 ? 1e-4 * data.ZRange() : maxResidual;
        return MinimumCurvature_Grid(grid, data, residual, maxIterations, ratio, Ti, Tb, omega, faults,
                                     breaklines);
    }
};

CBreakLine Line(std::vector<CDatum> vertices) {
    CBreakLine line;
    for (const CDatum& d : vertices)
        line.AddDatum(d);
    return line;
}

std::vector<std::string> Captions(const testkit::GrdRecorder& recorder) {
    std::vector<std::string> out;
    for (const auto& m : recorder.Of(kGrdText))
        out.push_back(m.text);
    return out;
}

// ---- the relaxation ----

TEST(MinimumCurvatureRelax, GhostCornerBlockIsOneCell) {
    CLevelValues values(4, 5);
    CGhostGrid g(values, 4, 5);
    const int corners[4][2] = {{-1, -1}, {-1, 5}, {4, -1}, {4, 5}};
    for (int k = 0; k < 4; ++k) {
        const int i = corners[k][0], j = corners[k][1];
        g.At(i, j) = k + 1;
        const int di = i < 0 ? -1 : 1, dj = j < 0 ? -1 : 1;
        EXPECT_EQ(g.At(i + di, j), k + 1);
        EXPECT_EQ(g.At(i, j + dj), k + 1);
        EXPECT_EQ(g.At(i + di, j + dj), k + 1);
    }
    // A border cell is its own.
    g.At(-1, 0) = 9;
    EXPECT_EQ(g.At(-2, 0), 0);
    EXPECT_EQ(g.At(-1, 1), 0);
}

// A plane solves the free equations at any tension and aspect, and the edge
// conditions without boundary tension: fixing four nodes on a plane must
// pull every other node onto it, edges and corners included.
TEST(MinimumCurvatureRelax, FixedNodesOnAPlaneGiveThePlane) {
    struct Row {
        int rows, cols;
        double a, Ti, omega;
    };
    const Row rows[] = {{9, 12, 1, 0, 1}, {10, 7, 0.5, 0, 0.8}, {8, 8, 2, 0.3, 1}, {11, 9, 1, 0.7, 0.8}};
    for (const Row& row : rows) {
        CLevelValues values(row.rows, row.cols);
        CNodeStates states(row.rows, row.cols);
        auto plane = [](int i, int j) { return 0.5 + 0.25 * j - 0.125 * i; };
        for (auto [i, j] :
             {std::pair{1, 1}, {2, row.cols - 2}, {row.rows - 2, 2}, {row.rows - 3, row.cols - 3}}) {
            values(i, j) = plane(i, j);
            states(i, j) = -1;
        }
        CProgress progress("test");
        ASSERT_TRUE(MinimumCurvature_Relax(values, states, row.rows, row.cols, row.a, row.Ti, 0, row.omega,
                                           1e-13, 200000, 1, 1, progress))
            << row.a << " " << row.Ti;
        for (int i = 0; i < row.rows; ++i)
            for (int j = 0; j < row.cols; ++j)
                EXPECT_NEAR(values(i, j), plane(i, j), 1e-9)
                    << row.a << " " << row.Ti << " at " << i << "," << j;
    }
}

// The sweep of the nodes, written plainly from the equations: whole classes
// one after the other, every read through the ghost grid.
void PlainSweep(CGhostGrid& g, CNodeStates& st, double a, double T, double w, double& m) {
    const double a2 = a * a, a4 = a2 * a2, U = 1 - T;
    const double C0 = (6 * (a4 + 1) + 8 * a2) * U + 2 * (a2 + 1) * T, Cx1 = (-4 - 4 * a2) * U - T, Cx2 = U;
    const double Cy1 = (-4 * a2 - 4 * a4) * U - a2 * T, Cy2 = a4 * U, Cd = 2 * a2 * U;
    const int order[9][2] = {{1, 1}, {0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 0}, {2, 1}, {1, 2}, {0, 1}};
    for (const auto& cls : order)
        for (int r = cls[0]; r < g.Rows(); r += 3)
            for (int c = cls[1]; c < g.Cols(); c += 3) {
                const int s = st(r, c);
                double& u = g.At(r, c);
                if (s == 0) {
                    const double R =
                        (C0 * u +
                         Cd * (g.At(r - 1, c - 1) + g.At(r - 1, c + 1) + g.At(r + 1, c - 1) +
                               g.At(r + 1, c + 1)) +
                         Cy1 * (g.At(r - 1, c) + g.At(r + 1, c)) + Cy2 * (g.At(r - 2, c) + g.At(r + 2, c)) +
                         Cx1 * (g.At(r, c - 1) + g.At(r, c + 1)) + Cx2 * (g.At(r, c - 2) + g.At(r, c + 2))) /
                        C0;
                    m = std::max(m, std::fabs(R));
                    u -= w * R;
                } else if (s > 0 && s != kIsolatedNode) {
                    double sum = 0, wt = 0;
                    if (!(s & 0x4))
                        sum += a2 * g.At(r + 1, c), wt += a2;
                    if (!(s & 0x20))
                        sum += g.At(r, c - 1), wt += 1;
                    if (!(s & 0x40))
                        sum += g.At(r, c + 1), wt += 1;
                    if (!(s & 0x200))
                        sum += a2 * g.At(r - 1, c), wt += a2;
                    if (wt == 0) {
                        u = 0;
                        st(r, c) = kIsolatedNode;
                        continue;
                    }
                    const double R = u - sum / wt;
                    m = std::max(m, std::fabs(R));
                    u -= w * R;
                }
            }
}

// The banded node sweep must see exactly what a sweep of whole classes sees,
// on a level with every kind of node and random ghosts.
TEST(MinimumCurvatureRelax, BandedSweepEqualsWholeClassSweep) {
    for (auto [rows, cols] : {std::pair{83, 61}, {4, 4}, {29, 5}, {50, 50}}) {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> u(-1, 1);
        CLevelValues banded(rows, cols), plain(rows, cols);
        CNodeStates bandedStates(rows, cols), plainStates(rows, cols);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                banded(i, j) = plain(i, j) = u(rng);
                const int kinds[] = {-1, 0x64, 0x264, 0x40, 0x200, kIsolatedNode, -3};
                const unsigned pick = rng() % 16;
                bandedStates(i, j) = plainStates(i, j) = pick < 7 ? kinds[pick] : 0;
            }
        CGhostGrid gb(banded, rows, cols), gp(plain, rows, cols);
        for (int i = -2; i < rows + 2; ++i)
            for (int j = -2; j < cols + 2; ++j)
                if (i < 0 || j < 0 || i >= rows || j >= cols)
                    gb.At(i, j) = gp.At(i, j) = u(rng);
        double mb = -DBL_MAX, mp = -DBL_MAX;
        for (int it = 0; it < 3; ++it) {
            SweepLevelNodes(gb, bandedStates, 0.8, 0.2, 1.3, mb);
            PlainSweep(gp, plainStates, 0.8, 0.2, 1.3, mp);
        }
        EXPECT_EQ(mb, mp);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                ASSERT_EQ(gb.At(i, j), gp.At(i, j)) << rows << "x" << cols << " at " << i << "," << j;
                ASSERT_EQ(bandedStates(i, j), plainStates(i, j));
            }
    }
}

// The vector and the scalar node kernels must give the same bits, on rows
// whose class runs end at every remainder of the vector width.
TEST(MinimumCurvatureRelax, NodeKernelsAgree) {
    for (auto [rows, cols] : {std::pair{9, 13}, {7, 14}, {12, 15}, {6, 16}, {40, 35}}) {
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> u(-1, 1);
        CLevelValues vector(rows, cols), scalar(rows, cols);
        CNodeStates vectorStates(rows, cols), scalarStates(rows, cols);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                vector(i, j) = scalar(i, j) = u(rng);
                const int kinds[] = {-1, 0x264, kIsolatedNode};
                const unsigned pick = rng() % 8;
                vectorStates(i, j) = scalarStates(i, j) = pick < 3 ? kinds[pick] : 0;
            }
        CGhostGrid gv(vector, rows, cols), gs(scalar, rows, cols);
        for (int i = -2; i < rows + 2; ++i)
            for (int j = -2; j < cols + 2; ++j)
                if (i < 0 || j < 0 || i >= rows || j >= cols)
                    gv.At(i, j) = gs.At(i, j) = u(rng);
        double mv = -DBL_MAX, ms = -DBL_MAX;
        for (int it = 0; it < 3; ++it) {
            SweepLevelNodes(gv, vectorStates, 1.3, 0.4, 0.9, mv, SweepKernel::Best);
            SweepLevelNodes(gs, scalarStates, 1.3, 0.4, 0.9, ms, SweepKernel::Scalar);
        }
        EXPECT_EQ(mv, ms) << rows << "x" << cols;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                ASSERT_EQ(gv.At(i, j), gs.At(i, j)) << rows << "x" << cols << " at " << i << "," << j;
    }
}

// Convergence, the iteration limit and the captions of both modes.
TEST(MinimumCurvatureRelax, ConvergenceLimitsAndCaptions) {
    // 100 x 100 nodes report every 23 iterations.
    const int n = 100;
    CLevelValues values(n, n);
    CNodeStates states(n, n);
    values(10, 10) = 1, states(10, 10) = -1;
    values(80, 70) = -1, states(80, 70) = -1;
    {
        testkit::GrdRecorder recorder;
        CProgress progress("test");
        EXPECT_FALSE(MinimumCurvature_Relax(values, states, n, n, 1, 0, 0, 1, 1e-12, 50, 2, 3, progress));
        EXPECT_EQ(GetLastError(), 25026);
        const auto captions = Captions(recorder);
        ASSERT_EQ(captions.size(), 2u);
        EXPECT_EQ(captions[0].rfind(
                      "正在使用最小曲率方法进行网格化 : 通过 2 共 3， 第 23 个循环， 相应最大误差为 ", 0),
                  0u)
            << captions[0];
        EXPECT_NE(captions[1].find("第 46 个循环"), std::string::npos);
        // The fraction never falls.
        const auto fractions = recorder.Of(kGrdFraction);
        ASSERT_EQ(fractions.size(), 2u);
        EXPECT_LE(fractions[0].fraction, fractions[1].fraction);
        EXPECT_EQ(recorder.Of(kGrdError).size(), 1u);
    }
    {
        // Cross-validation mode: the point's caption, a poll, no message.
        testkit::GrdRecorder recorder;
        CProgress progress("test");
        EXPECT_FALSE(MinimumCurvature_Relax(values, states, n, n, 1, 0, 0, 1, 1e-12, 23, 4, -9, progress));
        const auto captions = Captions(recorder);
        ASSERT_EQ(captions.size(), 1u);
        EXPECT_EQ(
            captions[0].rfind("正在使用最小曲率方法进行交叉验证 : 第 4 个点共 9 个点， 第 23 个循环， ", 0),
            0u);
        EXPECT_EQ(recorder.Of(kGrdPoll).size(), 1u);
        EXPECT_TRUE(recorder.Of(kGrdError).empty());
    }
    {
        // A loose limit converges; a level whose residuals are all 0 meets a
        // limit of 0 at once.
        CProgress progress("test");
        EXPECT_TRUE(MinimumCurvature_Relax(values, states, n, n, 1, 0, 0, 1, 1e-3, 20000, 1, 1, progress));
        CLevelValues flat(8, 8);
        CNodeStates flatStates(8, 8);
        flatStates(3, 3) = -1;
        EXPECT_TRUE(MinimumCurvature_Relax(flat, flatStates, 8, 8, 1, 0, 0, 1, 0, 5, 1, 1, progress));
    }
    {
        // A cancel at the first report stops the solve without a message.
        testkit::GrdRecorder recorder;
        recorder.CancelAtPoll(1);
        CProgress progress("test");
        EXPECT_FALSE(MinimumCurvature_Relax(values, states, n, n, 1, 0, 0, 1, 1e-12, 100, 1, 1, progress));
        EXPECT_TRUE(recorder.Of(kGrdError).empty());
        EXPECT_EQ(recorder.Of(kGrdFraction).size(), 1u);
    }
}

// A node whose four direct links are cut sees nothing: it becomes isolated at
// its first visit and keeps 0, and no correction flows through its cut links.
TEST(MinimumCurvatureRelax, NodeCutOnFourSidesBecomesIsolated) {
    CLevelValues values(8, 8);
    CNodeStates states(8, 8);
    values(4, 4) = 5;
    states(4, 4) = kCutAbove | kCutBelow | kCutLeft | kCutRight;
    values(1, 1) = 1, states(1, 1) = -1;
    values(6, 6) = 1, states(6, 6) = -1;
    CProgress progress("test");
    EXPECT_TRUE(MinimumCurvature_Relax(values, states, 8, 8, 1, 0, 0, 1, 1e-12, 100000, 1, 1, progress));
    EXPECT_EQ(states(4, 4), kIsolatedNode);
    EXPECT_EQ(values(4, 4), 0);
}

TEST(MinimumCurvatureRelax, BilinearInterpolate) {
    EXPECT_EQ(BilinearInterpolate(0, 0, 1, 2, 3, 4), 1);
    EXPECT_EQ(BilinearInterpolate(1, 0, 1, 2, 3, 4), 2);
    EXPECT_EQ(BilinearInterpolate(1, 1, 1, 2, 3, 4), 3);
    EXPECT_EQ(BilinearInterpolate(0, 1, 1, 2, 3, 4), 4);
    EXPECT_DOUBLE_EQ(BilinearInterpolate(0.5, 0.25, 0, 4, 8, 0), 0.5 * 0.75 * 4 + 0.5 * 0.25 * 8);
    EXPECT_THROW(BilinearInterpolate(1.5, 0, 1, 2, 3, 4), int);
    EXPECT_THROW(BilinearInterpolate(0, -0.1, 1, 2, 3, 4), int);
}

// ---- gridding ----

CData ReadPoints(const char* name) {
    CData data;
    std::ifstream in(testkit::DataPath(name));
    std::string line;
    std::getline(in, line);
    int id = 1;
    while (std::getline(in, line)) {
        double x, y, z;
        char c1, c2;
        std::istringstream(line) >> x >> c1 >> y >> c2 >> z;
        data.AddDatum(x, y, z, id++);
    }
    return data;
}

TEST(MinimumCurvatureGrid, MatchesGmtSurface) {
    std::map<std::string, std::map<std::pair<int, int>, double>> refs;
    std::ifstream in(testkit::DataPath("mincurv_reference.csv"));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream s(line);
        for (std::string item; std::getline(s, item, ',');)
            f.push_back(item);
        refs[f.at(0)][{std::stoi(f[1]), std::stoi(f[2])}] = std::stod(f[3]);
    }
    ASSERT_EQ(refs.size(), 3u);
    for (const auto& [tension, nodes] : refs) {
        GridCall call;
        call.grid = MakeGrid(33, 33, 0, 6.4, 0, 6.4);
        call.data = ReadPoints("mincurv_points.csv");
        call.Ti = call.Tb = std::stod(tension);
        call.maxResidual = 1e-9;
        call.maxIterations = 200000;
        ASSERT_TRUE(call.Run()) << tension;
        ASSERT_EQ(nodes.size(), 33u * 33u);
        double sum2 = 0;
        for (const auto& [node, z] : nodes) {
            const double d = call.grid.GetNode(node.first, node.second) - z;
            sum2 += d * d;
        }
        const double rms = std::sqrt(sum2 / nodes.size());
        EXPECT_LT(rms, 1e-3 * call.data.ZRange()) << "tension " << tension;
    }
}

// The coarse level and the pass captions: 500 data on 1000 x 1000 nodes
// start from 15 x 15 and take six passes; a 4 x 4 grid takes one. Flat data
// converge at once (a limit of 0 is met by corrections of 0).
TEST(MinimumCurvatureGrid, PassLadder) {
    struct Row {
        int n, data, passes;
    };
    for (const Row row : {Row{1000, 500, 6}, Row{4, 10, 1}, Row{40, 2000, 1}}) {
        GridCall call;
        call.grid = MakeGrid(row.n, row.n, 0, 100, 0, 100);
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> u(0, 100);
        for (int k = 0; k < row.data; ++k)
            call.data.AddDatum(u(rng), u(rng), 5, k + 1);
        call.maxResidual = 0;
        testkit::GrdRecorder recorder;
        ASSERT_TRUE(call.Run());
        std::vector<std::string> expected = {"正在使用最小曲率方法进行网格化 : 正在初始化....."};
        std::vector<std::string> captions;
        for (const std::string& c : Captions(recorder))
            if (c.find("通过") != std::string::npos && c.find("循环") == std::string::npos)
                captions.push_back(c);
        ASSERT_EQ(captions.size(), static_cast<size_t>(row.passes));
        for (int p = 1; p <= row.passes; ++p)
            EXPECT_EQ(captions[p - 1], "正在使用最小曲率方法进行网格化 : 通过 " + std::to_string(p) +
                                           " 共  " + std::to_string(row.passes) + "...");
        const auto begins = recorder.Of(kGrdBegin);
        EXPECT_NE(std::find_if(begins.begin(), begins.end(),
                               [&](const auto& b) {
                                   return b.text == expected[0] && b.flags == 1 && b.hostParam == 300;
                               }),
                  begins.end());
        EXPECT_EQ(Captions(recorder).back(), "正在使用最小曲率方法进行网格化 : 正在填充网格 .......");
        for (int i = 0; i < row.n; i += 37)
            for (int j = 0; j < row.n; j += 41)
                ASSERT_NEAR(call.grid.GetNode(i, j), 5, 1e-9);
    }
}

// Data on nodes are honoured; several data nearest one node give it their
// mean; a breakline through a row of nodes fixes them to its height.
TEST(MinimumCurvatureGrid, DataAndBreaklinesFixTheirNodes) {
    GridCall call;
    call.data = SurfaceData(60, 11, 8);
    // Two data share the nearest node (row 2, column 3 at x = 1.5, y = 1).
    call.data.AddDatum(1.45, 1.02, 3, 101);
    call.data.AddDatum(1.55, 0.98, 5, 102);
    call.data.AddDatum(4, 2, 0.7, 103); // exactly on node (4, 8)
    ASSERT_TRUE(call.Run());
    CData copy = call.data;
    const double A = copy.A(), B = copy.B(), C = copy.C();
    auto plane = [&](double x, double y) { return A * x + B * y + C; };
    const double mean = ((3 - plane(1.45, 1.02)) + (5 - plane(1.55, 0.98))) / 2;
    EXPECT_NEAR(call.grid.GetNode(2, 3), plane(1.5, 1) + mean, 1e-12);
    EXPECT_NEAR(call.grid.GetNode(4, 8), 0.7, 1e-12);

    // A breakline along the row y = 6 (row 12) at height 2, crossing the node
    // the datum at (4, 6) would fix.
    GridCall lined;
    lined.data = SurfaceData(60, 11, 8);
    lined.data.AddDatum(4, 6, -1, 200);
    CBreakLines lines;
    lines.Add(Line({CDatum(0.9, 6, 2), CDatum(7.1, 6, 2)}));
    lined.breaklines = lines;
    ASSERT_TRUE(lined.Run());
    for (int j = 2; j <= 14; ++j)
        EXPECT_NEAR(lined.grid.GetNode(12, j), 2, 1e-12) << j;
    EXPECT_GT(std::fabs(lined.grid.GetNode(12, 0) - 2), 1e-6);
}

// Faults: a closed square of faults with no data inside leaves its nodes
// blank; a datum just across a fault from its nearest node is not bound to it.
TEST(MinimumCurvatureGrid, FaultsBlankClosedRegionsAndBlockBinding) {
    GridCall call;
    call.data = SurfaceData(80, 5, 8);
    std::vector<CDatum>& points = call.data.Points();
    points.erase(
        std::remove_if(points.begin(), points.end(),
                       [](const CDatum& d) { return d.x > 2.6 && d.x < 5.4 && d.y > 2.6 && d.y < 5.4; }),
        points.end());
    call.data.Invalidate();
    call.faults.lines.push_back({{2.75, 2.75}, {5.25, 2.75}, {5.25, 5.25}, {2.75, 5.25}, {2.75, 2.75}});
    ASSERT_TRUE(call.Run());
    for (int i = 0; i < 17; ++i)
        for (int j = 0; j < 17; ++j) {
            const bool inside = i >= 6 && i <= 10 && j >= 6 && j <= 10;
            EXPECT_EQ(call.grid.IsBlanked(i, j), inside) << i << "," << j;
        }

    // A datum at x = 3.1 has its nearest node at x = 3 (column 6), across a
    // fault at x = 3.05: the node must not take its value, the node beyond
    // the datum and the fault does not matter.
    auto awayFromTheNode = [] {
        CData data = SurfaceData(80, 5, 8);
        std::vector<CDatum>& p = data.Points();
        p.erase(std::remove_if(
                    p.begin(), p.end(),
                    [](const CDatum& d) { return std::fabs(d.x - 3) < 0.6 && std::fabs(d.y - 4) < 0.6; }),
                p.end());
        data.AddDatum(3.1, 4, 9, 500);
        return data;
    };
    GridCall across;
    across.data = awayFromTheNode();
    across.faults.lines.push_back({{3.05, -1}, {3.05, 9}});
    ASSERT_TRUE(across.Run());
    EXPECT_LT(across.grid.GetNode(8, 6), 5);
    GridCall plain;
    plain.data = awayFromTheNode();
    ASSERT_TRUE(plain.Run());
    CData copy = plain.data;
    EXPECT_NEAR(plain.grid.GetNode(8, 6), 9 - 0.1 * copy.A(), 1e-12);
}

// Degenerate geometries get the trend plane; the argument checks raise the
// internal error.
TEST(MinimumCurvatureGrid, DegenerateGridsAndArgumentChecks) {
    {
        GridCall call;
        call.data.AddDatum(0, 0, 1, 1);
        call.data.AddDatum(4, 0, 9, 2);
        call.data.AddDatum(0, 2, 5, 3);
        call.grid = MakeGrid(6, 5, 3, 3, 0, 10);
        ASSERT_TRUE(call.Run());
        EXPECT_NEAR(call.grid.GetNode(5, 2), 1 + 2 * 3 + 2 * 10, 1e-9);
        call.grid = MakeGrid(1, 5, 0, 4, 2, 2);
        ASSERT_TRUE(call.Run());
        EXPECT_NEAR(call.grid.GetNode(0, 4), 9 + 4, 1e-9);
    }
    struct Row {
        const char* what;
        std::function<void(GridCall&)> spoil;
    };
    const Row rows[] = {
        {"3 rows", [](GridCall& c) { c.grid = MakeGrid(3, 8, 0, 8, 0, 8); }},
        {"10000 columns", [](GridCall& c) { c.grid = MakeGrid(4, 10000, 0, 8, 0, 8); }},
        {"reversed x", [](GridCall& c) { c.grid = MakeGrid(8, 8, 8, 0, 0, 8); }},
        {"NaN y", [](GridCall& c) { c.grid = MakeGrid(8, 8, 0, 8, 0, NAN); }},
        {"two data", [](GridCall& c) { c.data.Points().resize(2), c.data.Invalidate(); }},
        {"collinear",
         [](GridCall& c) {
             c.data = CData();
             for (int k = 0; k < 5; ++k)
                 c.data.AddDatum(k, 2 * k, k * k, k + 1);
         }},
        {"residual above range", [](GridCall& c) { c.maxResidual = 2 * c.data.ZRange(); }},
        {"no iterations", [](GridCall& c) { c.maxIterations = 0; }},
        {"ratio 0", [](GridCall& c) { c.ratio = 0; }},
        {"tension 1.5", [](GridCall& c) { c.Ti = 1.5; }},
        {"boundary tension -0.1", [](GridCall& c) { c.Tb = -0.1; }},
        {"relaxation 2", [](GridCall& c) { c.omega = 2; }},
        {"crossing breaklines",
         [](GridCall& c) {
             c.breaklines.Add(Line({CDatum(0, 0, 1), CDatum(8, 8, 1)}));
             c.breaklines.Add(Line({CDatum(0, 8, 1), CDatum(8, 0, 1)}));
         }},
    };
    for (const Row& row : rows) {
        GridCall call;
        call.data = SurfaceData(30, 2, 8);
        row.spoil(call);
        testkit::GrdRecorder recorder;
        EXPECT_THROW(call.Run(), int) << row.what;
    }
}

// Running out of iterations fails with 25026 and leaves the grid as it was.
TEST(MinimumCurvatureGrid, NonConvergenceKeepsTheGrid) {
    GridCall call;
    call.data = SurfaceData(40, 9, 8);
    for (int i = 0; i < 17; ++i)
        for (int j = 0; j < 17; ++j)
            call.grid.SetNode(i, j, 42);
    call.maxResidual = 1e-12;
    call.maxIterations = 3;
    testkit::GrdRecorder recorder;
    EXPECT_FALSE(call.Run());
    EXPECT_EQ(GetLastError(), 25026);
    EXPECT_EQ(call.grid.GetNode(7, 7), 42);
    EXPECT_EQ(recorder.Of(kGrdBegin).size(), recorder.Of(kGrdEnd).size());
}

// A cancel at any progress call ends the call with false, no message, every
// report closed and the grid untouched (the sanitizer checks for leaks).
TEST(MinimumCurvatureGrid, CancelAtEveryProgressCall) {
    for (bool faults : {false, true}) {
        auto prepare = [&](GridCall& call) {
            const int n = faults ? 12 : 40;
            call.grid = MakeGrid(n, n, 0, 8, 0, 8);
            call.data = SurfaceData(30, 4, 8);
            if (faults)
                call.faults.lines.push_back({{4.1, -1}, {4.1, 5}});
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    call.grid.SetNode(i, j, 42);
        };
        int polls = 0;
        {
            GridCall call;
            prepare(call);
            testkit::GrdRecorder recorder;
            ASSERT_TRUE(call.Run());
            polls = static_cast<int>(recorder.Of(kGrdPoll).size() + recorder.Of(kGrdFraction).size());
        }
        EXPECT_GT(polls, 10) << faults;
        for (int poll = 1; poll <= polls; poll += 1 + polls / 25) {
            GridCall call;
            prepare(call);
            testkit::GrdRecorder recorder;
            recorder.CancelAtPoll(poll);
            EXPECT_FALSE(call.Run()) << poll;
            EXPECT_TRUE(recorder.Of(kGrdError).empty()) << poll;
            EXPECT_EQ(recorder.Of(kGrdBegin).size(), recorder.Of(kGrdEnd).size()) << poll;
            EXPECT_EQ(call.grid.GetNode(5, 5), 42) << poll;
        }
    }
}

// ---- cross-validation ----

struct CrossCall {
    CResults results;
    CCrossValidationRules rules;
    CData data;
    CGridGeom geometry{17, 17, 0, 8, 0, 8};
    double maxResidual = -1;
    int maxIterations = 20000;
    CFaults faults;
    CBreakLines breaklines;

    bool Run() {
        const double residual = maxResidual < 0 ? 1e-4 * data.ZRange() : maxResidual;
        return MinimumCurvature_CrossValidation(results, rules, data, geometry, residual, maxIterations, 1, 0,
                                                0, 1, faults, breaklines);
    }
    const CResult* ById(int id) const {
        for (const CResult& r : results.Results())
            if (r.ID() == id)
                return &r;
        return nullptr;
    }
};

// Data on a plane have residual 0 from the trend: every estimate inside the
// geometry is the plane, including a point on its right edge (last cell,
// s = 1); points outside are out of bounds.
TEST(MinimumCurvatureCrossValidation, PlaneDataAndBounds) {
    CrossCall call;
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(0, 8);
    for (int k = 1; k <= 20; ++k) {
        const double x = u(rng), y = u(rng);
        call.data.AddDatum(x, y, 2 * x - y + 3, k);
    }
    call.data.AddDatum(8, 3.3, 2 * 8 - 3.3 + 3, 21);
    call.data.AddDatum(9, 1, 2 * 9 - 1 + 3, 22);
    call.geometry = CGridGeom(12, 9, 0, 8, 0, 8);
    ASSERT_TRUE(call.Run());
    ASSERT_EQ(call.results.Size(), 22u);
    for (const CResult& r : call.results.Results()) {
        if (r.ID() == 22) {
            EXPECT_EQ(r.N(), CResult::kOutOfBounds);
            continue;
        }
        EXPECT_EQ(r.N(), 22) << r.ID();
        EXPECT_NEAR(r.R(), 0, 1e-9) << r.ID();
    }
}

// Each estimate is the surface gridded without the point, read between the
// four nodes around it; data at the point's position leave with it even
// with exclusion distances of 0.
TEST(MinimumCurvatureCrossValidation, EstimateIsTheSurfaceWithoutThePoint) {
    CrossCall call;
    call.data = SurfaceData(40, 21, 8);
    call.data.AddDatum(3.3, 4.7, std::sin(3.3) * std::cos(4.7), 41);
    call.data.AddDatum(3.3, 4.7, 50, 42); // at the same place as 41
    call.rules.xExclusion = call.rules.yExclusion = 0;
    call.rules.zMax = 10; // validate 41 only among the two
    call.maxResidual = 1e-7;
    ASSERT_TRUE(call.Run());
    const CResult* r = call.ById(41);
    ASSERT_NE(r, nullptr);
    ASSERT_GT(r->N(), 0);

    GridCall without;
    without.data = SurfaceData(40, 21, 8);
    // The trend plane is the one of all the data.
    CData all = call.data;
    without.maxResidual = 1e-7;
    ASSERT_TRUE(without.Run());
    (void)all;
    const double s = 3.3 / 0.5 - 6, t = 4.7 / 0.5 - 9;
    const double e = BilinearInterpolate(s, t, without.grid.GetNode(9, 6), without.grid.GetNode(9, 7),
                                         without.grid.GetNode(10, 7), without.grid.GetNode(10, 6));
    // Far from 50: datum 42 was left out; near the surface without both.
    EXPECT_NEAR(r->E(), e, 0.05);
    EXPECT_NEAR(r->E(), std::sin(3.3) * std::cos(4.7), 0.1);
}

// A point just outside a region closed by faults, which holds no data, lies
// in a cell with isolated nodes: no estimate.
TEST(MinimumCurvatureCrossValidation, IsolatedNodesAroundThePoint) {
    CrossCall call;
    call.data = SurfaceData(50, 8, 8);
    std::vector<CDatum>& points = call.data.Points();
    points.erase(
        std::remove_if(points.begin(), points.end(),
                       [](const CDatum& d) { return d.x > 2.6 && d.x < 5.4 && d.y > 2.6 && d.y < 5.4; }),
        points.end());
    call.data.AddDatum(2.7, 4.2, 0.5, 900);
    call.data.AddDatum(1.2, 1.3, 0.25, 901);
    call.data.Invalidate();
    call.faults.lines.push_back({{2.75, 2.75}, {5.25, 2.75}, {5.25, 5.25}, {2.75, 5.25}, {2.75, 2.75}});
    call.rules.zMin = 0.249, call.rules.zMax = 0.501; // may pick others too
    ASSERT_TRUE(call.Run());
    const CResult* r = call.ById(900);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->N(), CResult::kDataFailure);
    const CResult* away = call.ById(901);
    ASSERT_NE(away, nullptr);
    EXPECT_GT(away->N(), 0);
}

// The per-point caption counts the points from 1 of N; no points: message
// and false.
TEST(MinimumCurvatureCrossValidation, CaptionsAndNoPoints) {
    CrossCall call;
    call.data = SurfaceData(30, 17, 8);
    call.geometry = CGridGeom(150, 150, 0, 8, 0, 8);
    call.rules.maxCount = 2;
    call.maxResidual = 1e-2 * call.data.ZRange();
    std::vector<std::string> captions;
    {
        testkit::GrdRecorder recorder;
        ASSERT_TRUE(call.Run());
        const auto begins = recorder.Of(kGrdBegin);
        EXPECT_NE(std::find_if(begins.begin(), begins.end(),
                               [](const auto& b) {
                                   return b.text == "正在使用最小曲率方法进行交叉验证 .........." &&
                                          b.flags == 1;
                               }),
                  begins.end());
        captions = Captions(recorder);
    }
    // Each point's caption after its relaxation, with the iterations it took.
    EXPECT_EQ(captions.at(0).rfind("正在使用最小曲率方法进行交叉验证 : 第 1 个点共 2 个点， 第 ", 0), 0u);
    EXPECT_NE(
        std::find_if(captions.begin(), captions.end(),
                     [](const std::string& c) { return c.find("第 2 个点共 2 个点") != std::string::npos; }),
        captions.end());

    CrossCall none;
    none.data = SurfaceData(30, 17, 8);
    none.rules.zMin = 5;
    testkit::GrdRecorder quiet;
    EXPECT_FALSE(none.Run());
    ASSERT_EQ(quiet.Of(kGrdError).size(), 1u);
    EXPECT_EQ(quiet.Of(kGrdError)[0].text, "没有选择验证的数据点 .........");
}

TEST(MinimumCurvatureCrossValidation, CancelAtEveryProgressCall) {
    for (bool faults : {false, true}) {
        for (int poll = 1;; ++poll) {
            CrossCall call;
            call.data = SurfaceData(25, 6, 8);
            call.geometry = CGridGeom(9, 9, 0, 8, 0, 8);
            call.rules.maxCount = 4;
            if (faults)
                call.faults.lines.push_back({{4.1, -1}, {4.1, 5}});
            testkit::GrdRecorder recorder;
            recorder.CancelAtPoll(poll);
            if (call.Run())
                break;
            ASSERT_LT(poll, 5000);
            EXPECT_TRUE(recorder.Of(kGrdError).empty()) << poll;
            EXPECT_EQ(recorder.Of(kGrdBegin).size(), recorder.Of(kGrdEnd).size()) << poll;
        }
    }
}

} // namespace
