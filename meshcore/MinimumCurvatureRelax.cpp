// Successive over-relaxation of the tensioned minimum-curvature equations on
// one level: ghost nodes for the edge conditions, nine independent colour
// classes for the nodes, and the convergence, stall and divergence tests.
#include "MinimumCurvatureRelax.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "Utility.h"

namespace grd {

namespace {

const char* const kGridCaption = "正在使用最小曲率方法进行网格化 : 通过 %d 共 %d， 第 %d 个循环， "
                                 "相应最大误差为 %.1lf%%.......";
const char* const kCrossCaption = "正在使用最小曲率方法进行交叉验证 : 第 %d 个点共 %d 个点， 第 %d 个循环， "
                                  "相应最大误差为 %.1lf%%... ...";
constexpr int kNonConvergence = 25026;
constexpr int kStallIterations = 4000;
constexpr double kDivergenceFactor = 100;
// With a threshold of 0 any correction left is an unbounded relative error;
// this stands in for it in the caption and the fraction.
constexpr double kUnboundedError = 1e6;

// The class order by (row offset, column offset); members of a class lie
// three rows or columns apart, beyond the stencil's reach of two.
constexpr int kClassOrder[9][2] = {{1, 1}, {0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 0}, {2, 1}, {1, 2}, {0, 1}};
constexpr int kClassCount = 9;
// The node sweep runs the classes over bands of rows, each class lagging
// three rows behind the one before it. A node then reads exactly what it
// reads in a sweep of whole classes (the earlier classes are done up to two
// rows above it, the later ones not yet started two rows below it), so the
// result is the same while the band stays in cache.
constexpr int kBandRows = 24;
constexpr int kClassLag = 3;

struct Coefficients {
    double a2;
    double C0, Cx1, Cx2, Cy1, Cy2, Cd;
    double Ep, E0, Em; // left and right edges
    double Fp, F0, Fm; // bottom and top edges
    double H;
    double omega;

    Coefficients(double a, double Ti, double Tb, double w) : a2(a * a), omega(w) {
        const double a4 = a2 * a2, T = Ti, U = 1 - Ti;
        C0 = (6 * (a4 + 1) + 8 * a2) * U + 2 * (a2 + 1) * T;
        Cx1 = (-4 - 4 * a2) * U - T;
        Cx2 = U;
        Cy1 = (-4 * a2 - 4 * a4) * U - a2 * T;
        Cy2 = a4 * U;
        Cd = 2 * a2 * U;
        const double V = 1 - Tb;
        Ep = V + Tb / 2;
        E0 = -2 * V;
        Em = V - Tb / 2;
        Fp = V + Tb / (2 * a);
        F0 = -2 * V;
        Fm = V - Tb / (2 * a);
        H = -2 * (1 + a2);
    }
};

void Track(double& m, double r) {
    m = std::max(m, std::fabs(r));
}

void RelaxCorners(CGhostGrid& g, const CNodeStates& st, const Coefficients& k, double& m) {
    const int R = g.Rows() - 1, C = g.Cols() - 1;
    const int corners[4][4] = {{0, 0, -1, -1}, {R, 0, 1, -1}, {R, C, 1, 1}, {0, C, -1, 1}};
    for (const auto& q : corners) {
        const int r = q[0], c = q[1], sr = q[2], sc = q[3];
        if (st(r, c) > 0)
            continue;
        const double d =
            g.At(r + sr, c + sc) + g.At(r - sr, c - sc) - g.At(r - sr, c + sc) - g.At(r + sr, c - sc);
        Track(m, d);
        g.At(r + sr, c + sc) -= k.omega * d;
    }
}

// The ghosts beside one edge node: `out` is the outward step (one column or
// row), `along` the step along the edge. Outer and inner ghosts lie one and
// two steps out; `inner` the node one step in.
struct EdgeWalk {
    int di, dj;     // outward step
    int ai, aj;     // step along the edge
    int outwardBit; // the link that leaves the level
    int inwardBit;  // the link into the level
    bool rowsEdge;  // bottom or top: the conditions are scaled by the aspect
};

void RelaxEdgeNode(CGhostGrid& g, int i, int j, int s, const EdgeWalk& e, const Coefficients& k, double& m) {
    auto G = [&](int steps, int along) -> double& {
        return g.At(i + steps * e.di + along * e.ai, j + steps * e.dj + along * e.aj);
    };
    if (s <= 0) {
        double R;
        if (!e.rowsEdge)
            R = (G(2, 0) - G(-2, 0)) + k.H * (G(1, 0) - G(-1, 0)) +
                k.a2 * (G(1, -1) + G(1, 1) - G(-1, -1) - G(-1, 1));
        else
            R = (k.a2 * (G(2, 0) - G(-2, 0)) + k.H * (G(1, 0) - G(-1, 0)) +
                 (G(1, -1) + G(1, 1) - G(-1, -1) - G(-1, 1))) /
                k.a2;
        Track(m, R);
        G(2, 0) -= k.omega * R;
    }
    if (s > 0 && (s & e.outwardBit) != 0)
        return;
    if (s > 0 && (s & e.inwardBit) != 0) {
        G(1, 0) = (G(0, 0) + G(1, 0)) / 2;
        return;
    }
    const double Pp = e.rowsEdge ? k.Fp : k.Ep, P0 = e.rowsEdge ? k.F0 : k.E0, Pm = e.rowsEdge ? k.Fm : k.Em;
    const double R = (Pm * G(-1, 0) + P0 * G(0, 0) + Pp * G(1, 0)) / Pp;
    Track(m, R);
    G(1, 0) -= k.omega * R;
}

void RelaxEdges(CGhostGrid& g, const CNodeStates& st, const Coefficients& k, double& m) {
    const int rows = g.Rows(), cols = g.Cols();
    const EdgeWalk left{0, -1, 1, 0, kCutLeft, kCutRight, false};
    const EdgeWalk right{0, 1, 1, 0, kCutRight, kCutLeft, false};
    const EdgeWalk bottom{-1, 0, 0, 1, kCutBelow, kCutAbove, true};
    const EdgeWalk top{1, 0, 0, 1, kCutAbove, kCutBelow, true};
    for (int i = 0; i < rows; ++i)
        RelaxEdgeNode(g, i, 0, st(i, 0), left, k, m);
    for (int i = 0; i < rows; ++i)
        RelaxEdgeNode(g, i, cols - 1, st(i, cols - 1), right, k, m);
    for (int j = 0; j < cols; ++j)
        RelaxEdgeNode(g, 0, j, st(0, j), bottom, k, m);
    for (int j = 0; j < cols; ++j)
        RelaxEdgeNode(g, rows - 1, j, st(rows - 1, j), top, k, m);
}

// One row of one colour class: columns c0, c0 + 3, ... below cols.
void SweepRow(double* row, int stride, int* state, int c0, int cols, const Coefficients& k, double& m) {
    const int s1 = stride, s2 = 2 * stride;
    for (int c = c0; c < cols; c += 3) {
        double* u = row + c;
        const int s = state[c];
        if (s == 0) {
            const double sum = k.C0 * u[0] + k.Cd * (u[-s1 - 1] + u[-s1 + 1] + u[s1 - 1] + u[s1 + 1]) +
                               k.Cy1 * (u[-s1] + u[s1]) + k.Cy2 * (u[-s2] + u[s2]) + k.Cx1 * (u[-1] + u[1]) +
                               k.Cx2 * (u[-2] + u[2]);
            const double R = sum / k.C0;
            Track(m, R);
            u[0] -= k.omega * R;
        } else if (s > 0 && s != kIsolatedNode) {
            double sum = 0, w = 0;
            if ((s & kCutAbove) == 0)
                sum += k.a2 * u[s1], w += k.a2;
            if ((s & kCutLeft) == 0)
                sum += u[-1], w += 1;
            if ((s & kCutRight) == 0)
                sum += u[1], w += 1;
            if ((s & kCutBelow) == 0)
                sum += k.a2 * u[-s1], w += k.a2;
            if (w == 0) {
                u[0] = 0;
                state[c] = kIsolatedNode;
                continue;
            }
            const double R = u[0] - sum / w;
            Track(m, R);
            u[0] -= k.omega * R;
        }
    }
}

void SweepNodes(CGhostGrid& g, CNodeStates& st, const Coefficients& k, double& m) {
    const int rows = g.Rows(), cols = g.Cols(), stride = g.Stride();
    double* origin = g.Origin();
    const int lastLag = kClassLag * (kClassCount - 1);
    for (int end = kBandRows;; end += kBandRows) {
        for (int q = 0; q < kClassCount; ++q) {
            const int lo = std::max(0, end - kBandRows - kClassLag * q);
            const int hi = std::min(rows, end - kClassLag * q);
            const int ro = kClassOrder[q][0], co = kClassOrder[q][1];
            for (int r = lo + ((ro - lo % 3) + 3) % 3; r < hi; r += 3)
                SweepRow(origin + static_cast<size_t>(r) * stride, stride, st.Row(r), co, cols, k, m);
        }
        if (end - lastLag >= rows)
            break;
    }
}

int ProgressInterval(int rows, int cols) {
    const double k = std::trunc(300 - 30 * std::log(static_cast<double>(rows) * cols));
    return k < 1 ? 1 : static_cast<int>(k);
}

double RelativeError(double m, double threshold) {
    if (m <= threshold)
        return 0;
    return threshold > 0 ? (m - threshold) / threshold : kUnboundedError;
}

// Reports the state of the iteration; false when the host cancelled.
bool Report(CProgress& progress, int pass, int passes, int it, double e, double& fraction) {
    char caption[256];
    if (passes > 0) {
        std::snprintf(caption, sizeof caption, kGridCaption, pass, passes, it, 100 * e);
        progress.SetText(caption);
        fraction = std::max(fraction, e < 100 ? std::exp(-0.693147 * e) : 0.0);
        return progress.SetFraction(fraction);
    }
    std::snprintf(caption, sizeof caption, kCrossCaption, pass, -passes, it, 100 * e);
    progress.SetText(caption);
    return progress.Continue();
}

} // namespace

CGhostGrid::CGhostGrid(CLevelValues& level, int rows, int cols)
    : level(level), rows(rows), cols(cols), stride(cols + 4),
      cells(static_cast<size_t>(rows + 4) * static_cast<size_t>(cols + 4), 0.0) {
    for (int i = 0; i < rows; ++i)
        std::copy_n(level.Row(i), cols, Origin() + static_cast<size_t>(i) * stride);
}

void CGhostGrid::Store() {
    for (int i = 0; i < rows; ++i)
        std::copy_n(Origin() + static_cast<size_t>(i) * stride, cols, level.Row(i));
}

size_t CGhostGrid::Offset(int i, int j) const {
    const bool below = i < 0, above = i >= rows, before = j < 0, after = j >= cols;
    if ((below || above) && (before || after)) {
        i = below ? -1 : rows;
        j = before ? -1 : cols;
    }
    return static_cast<size_t>(i + 2) * stride + static_cast<size_t>(j + 2);
}

bool MinimumCurvature_Relax(CLevelValues& values, CNodeStates& states, int rows, int cols, double a,
                            double Ti, double Tb, double omega, double threshold, int maxIter, int pass,
                            int passes, CProgress& progress) {
    GRD_ASSERT(rows >= 4 && cols >= 4 && rows <= values.Rows() && cols <= values.Cols());
    GRD_ASSERT(values.Cols() == states.Cols() && values.Rows() == states.Rows());
    CGhostGrid ghosts(values, rows, cols);
    const Coefficients k(a, Ti, Tb, omega);
    const int interval = ProgressInterval(rows, cols);
    double best = DBL_MAX, fraction = 0;
    int bestIteration = 0;
    for (int it = 1; it <= maxIter; ++it) {
        double m = -DBL_MAX;
        RelaxCorners(ghosts, states, k, m);
        RelaxEdges(ghosts, states, k, m);
        SweepNodes(ghosts, states, k, m);
        if (it % interval == 0 && !Report(progress, pass, passes, it, RelativeError(m, threshold), fraction))
            return false;
        // At most the threshold, so that a flat level (threshold 0) converges.
        if (m <= threshold)
            return true;
        if (m < best) {
            best = m;
            bestIteration = it;
        } else if (m > kDivergenceFactor * best || it > bestIteration + kStallIterations) {
            break;
        }
    }
    if (passes > 0)
        GRD_REPORT_ERROR(kNonConvergence);
    return false;
}

void SweepLevelNodes(CGhostGrid& ghosts, CNodeStates& states, double a, double Ti, double omega, double& m) {
    SweepNodes(ghosts, states, Coefficients(a, Ti, 0, omega), m);
}

double BilinearInterpolate(double s, double t, double zLL, double zLR, double zUR, double zUL) {
    GRD_ASSERT(s >= 0 && s <= 1);
    GRD_ASSERT(t >= 0 && t <= 1);
    return (1 - s) * (1 - t) * zLL + s * (1 - t) * zLR + s * t * zUR + (1 - s) * t * zUL;
}

} // namespace grd
