// Successive over-relaxation of the tensioned minimum-curvature equations on
// one level: ghost nodes for the edge conditions, nine independent colour
// classes for the nodes, and the convergence, stall and divergence tests.
#include "MinimumCurvatureRelax.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

// ---- the node sweep ----

// A free node's stencil in the order its sum reads it: the diagonals, the
// rows one and two away, the columns one and two away.
constexpr int kStencil[12][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}, {-1, 0}, {1, 0},
                                 {-2, 0},  {2, 0},  {0, -1}, {0, 1}, {0, -2}, {0, 2}};

// The nodes of one colour class along one row with their stencil
// neighbours and their free mask (-1 free, 0 not), all runs indexed alike.
struct ClassRun {
    double* u;
    const double* at[12];
    const int32_t* free;
    int count;
};

// The free node's correction. The grouping of the sum is part of the result:
// every kernel adds in this order.
inline double FreeCorrection(double u, const double* const* at, int t, const Coefficients& k) {
    return (k.C0 * u + k.Cd * (at[0][t] + at[1][t] + at[2][t] + at[3][t]) + k.Cy1 * (at[4][t] + at[5][t]) +
            k.Cy2 * (at[6][t] + at[7][t]) + k.Cx1 * (at[8][t] + at[9][t]) + k.Cx2 * (at[10][t] + at[11][t])) /
           k.C0;
}

// Relaxes the free nodes of a run from `from` on. Local copies keep the
// coefficients, the pointers and the running maximum out of memory: the
// stores into the grid could otherwise alias them.
void RelaxFreeScalar(const ClassRun& run, int from, const Coefficients& coefficients, double& m) {
    const Coefficients k = coefficients;
    const double* at[12];
    std::copy_n(run.at, 12, at);
    double* const u = run.u;
    const int32_t* const free = run.free;
    double top = m;
    for (int t = from; t < run.count; ++t) {
        if (free[t] == 0)
            continue;
        const double R = FreeCorrection(u[t], at, t, k);
        top = std::max(top, std::fabs(R));
        u[t] -= k.omega * R;
    }
    m = top;
}

#if defined(__x86_64__) || defined(__i386__)
#define GRD_VECTOR_SWEEP 1

// Four nodes at a time: the same operations in the same order on each lane,
// so each lane rounds as the scalar code does (no fused multiply-add is
// enabled here). Fixed nodes are computed and then masked out. Returns the
// number of nodes done; the rest is left to the scalar code.
__attribute__((target("avx"))) int RelaxFreeAvx(const ClassRun& run, const Coefficients& k, double& m) {
    const __m256d C0 = _mm256_set1_pd(k.C0), Cd = _mm256_set1_pd(k.Cd), Cy1 = _mm256_set1_pd(k.Cy1),
                  Cy2 = _mm256_set1_pd(k.Cy2), Cx1 = _mm256_set1_pd(k.Cx1), Cx2 = _mm256_set1_pd(k.Cx2),
                  omega = _mm256_set1_pd(k.omega);
    const __m256d sign = _mm256_set1_pd(-0.0), none = _mm256_set1_pd(-DBL_MAX), zero = _mm256_setzero_pd();
    const double *a0 = run.at[0], *a1 = run.at[1], *a2 = run.at[2], *a3 = run.at[3], *a4 = run.at[4],
                 *a5 = run.at[5], *a6 = run.at[6], *a7 = run.at[7], *a8 = run.at[8], *a9 = run.at[9],
                 *a10 = run.at[10], *a11 = run.at[11];
    double* const u = run.u;
    const int32_t* const free = run.free;
    const int count = run.count;
    __m256d top = none;
    int t = 0;
    for (; t + 4 <= count; t += 4) {
        const __m256d c = _mm256_loadu_pd(u + t);
        __m256d d = _mm256_add_pd(_mm256_loadu_pd(a0 + t), _mm256_loadu_pd(a1 + t));
        d = _mm256_add_pd(d, _mm256_loadu_pd(a2 + t));
        d = _mm256_add_pd(d, _mm256_loadu_pd(a3 + t));
        __m256d sum = _mm256_add_pd(_mm256_mul_pd(C0, c), _mm256_mul_pd(Cd, d));
        sum = _mm256_add_pd(
            sum, _mm256_mul_pd(Cy1, _mm256_add_pd(_mm256_loadu_pd(a4 + t), _mm256_loadu_pd(a5 + t))));
        sum = _mm256_add_pd(
            sum, _mm256_mul_pd(Cy2, _mm256_add_pd(_mm256_loadu_pd(a6 + t), _mm256_loadu_pd(a7 + t))));
        sum = _mm256_add_pd(
            sum, _mm256_mul_pd(Cx1, _mm256_add_pd(_mm256_loadu_pd(a8 + t), _mm256_loadu_pd(a9 + t))));
        sum = _mm256_add_pd(
            sum, _mm256_mul_pd(Cx2, _mm256_add_pd(_mm256_loadu_pd(a10 + t), _mm256_loadu_pd(a11 + t))));
        const __m256d R = _mm256_div_pd(sum, C0);
        // All bits set in the lanes of free nodes.
        const __m256d isFree =
            _mm256_cmp_pd(_mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(free + t))),
                          zero, _CMP_NEQ_UQ);
        const __m256d next = _mm256_sub_pd(c, _mm256_mul_pd(omega, R));
        _mm256_storeu_pd(u + t, _mm256_or_pd(_mm256_and_pd(isFree, next), _mm256_andnot_pd(isFree, c)));
        // max(x, top) keeps top when x is NaN, as std::max(top, x) does.
        const __m256d r = _mm256_andnot_pd(sign, R);
        top = _mm256_max_pd(_mm256_or_pd(_mm256_and_pd(isFree, r), _mm256_andnot_pd(isFree, none)), top);
    }
    double lanes[4];
    _mm256_storeu_pd(lanes, top);
    for (double v : lanes)
        m = std::max(m, v);
    return t;
}

bool HasAvx() {
    static const bool has = __builtin_cpu_supports("avx");
    return has;
}
#endif

// A node with cut links relaxes towards the mean of the direct neighbours it
// still sees; one that sees none is isolated and keeps 0.
void RelaxCutNode(CGhostGrid& g, int& s, int r, int c, const Coefficients& k, double& m) {
    double sum = 0, w = 0;
    if ((s & kCutAbove) == 0)
        sum += k.a2 * g.At(r + 1, c), w += k.a2;
    if ((s & kCutLeft) == 0)
        sum += g.At(r, c - 1), w += 1;
    if ((s & kCutRight) == 0)
        sum += g.At(r, c + 1), w += 1;
    if ((s & kCutBelow) == 0)
        sum += k.a2 * g.At(r - 1, c), w += k.a2;
    double& u = g.At(r, c);
    if (w == 0) {
        u = 0;
        s = kIsolatedNode;
        return;
    }
    const double R = u - sum / w;
    Track(m, R);
    u -= k.omega * R;
}

// The node sweep of one relaxation. The free mask and the rows holding cut
// nodes are taken once from the states: a sweep only turns cut nodes into
// isolated ones, which the mask never holds.
class NodeSweep {
public:
    NodeSweep(CGhostGrid& g, CNodeStates& st, SweepKernel kernel)
        : g(g), st(st), free(g.CellCount(), 0), cuts(static_cast<size_t>(g.Rows()), 0),
          vector(kernel == SweepKernel::Best && VectorUnit()) {
        for (int i = 0; i < g.Rows(); ++i)
            for (int j = 0; j < g.Cols(); ++j) {
                const int s = st(i, j);
                free[g.RunOffset(i, j)] = s == 0 ? -1 : 0;
                if (s > 0 && s != kIsolatedNode)
                    cuts[i] = 1;
            }
    }

    // The classes run over bands of rows (see kBandRows).
    void Sweep(const Coefficients& k, double& m) {
        const int rows = g.Rows();
        const int lastLag = kClassLag * (kClassCount - 1);
        for (int end = kBandRows;; end += kBandRows) {
            for (int q = 0; q < kClassCount; ++q) {
                const int lo = std::max(0, end - kBandRows - kClassLag * q);
                const int hi = std::min(rows, end - kClassLag * q);
                const int ro = kClassOrder[q][0], co = kClassOrder[q][1];
                for (int r = lo + ((ro - lo % 3) + 3) % 3; r < hi; r += 3)
                    SweepRow(r, co, k, m);
            }
            if (end - lastLag >= rows)
                break;
        }
    }

private:
    static bool VectorUnit() {
#ifdef GRD_VECTOR_SWEEP
        return HasAvx();
#else
        return false;
#endif
    }

    // One row of one colour class: columns c0, c0 + 3, ... below cols. The
    // class's nodes do not read each other, so their order does not matter.
    void SweepRow(int r, int c0, const Coefficients& k, double& m) {
        const int cols = g.Cols();
        ClassRun run;
        run.u = g.Run(r, c0);
        for (int q = 0; q < 12; ++q)
            run.at[q] = g.Run(r + kStencil[q][0], c0 + kStencil[q][1]);
        run.free = free.data() + g.RunOffset(r, c0);
        run.count = (cols - c0 + 2) / 3;
        int done = 0;
#ifdef GRD_VECTOR_SWEEP
        if (vector)
            done = RelaxFreeAvx(run, k, m);
#endif
        RelaxFreeScalar(run, done, k, m);
        if (cuts[r] == 0)
            return;
        for (int c = c0; c < cols; c += 3) {
            int& s = st(r, c);
            if (s > 0 && s != kIsolatedNode)
                RelaxCutNode(g, s, r, c, k, m);
        }
    }

    CGhostGrid& g;
    CNodeStates& st;
    std::vector<int32_t> free;
    std::vector<char> cuts;
    bool vector;
};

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
    : level(level), rows(rows), cols(cols), runStride((cols + 4 + 2) / 3), rowStride(3 * runStride),
      cells(static_cast<size_t>(rows + 4) * static_cast<size_t>(rowStride), 0.0) {
    for (int i = 0; i < rows; ++i) {
        const double* row = level.Row(i);
        for (int j = 0; j < cols; ++j)
            cells[RunOffset(i, j)] = row[j];
    }
}

void CGhostGrid::Store() {
    for (int i = 0; i < rows; ++i) {
        double* row = level.Row(i);
        for (int j = 0; j < cols; ++j)
            row[j] = cells[RunOffset(i, j)];
    }
}

size_t CGhostGrid::Offset(int i, int j) const {
    const bool below = i < 0, above = i >= rows, before = j < 0, after = j >= cols;
    if ((below || above) && (before || after)) {
        i = below ? -1 : rows;
        j = before ? -1 : cols;
    }
    return RunOffset(i, j);
}

bool MinimumCurvature_Relax(CLevelValues& values, CNodeStates& states, int rows, int cols, double a,
                            double Ti, double Tb, double omega, double threshold, int maxIter, int pass,
                            int passes, CProgress& progress) {
    GRD_ASSERT(rows >= 4 && cols >= 4 && rows <= values.Rows() && cols <= values.Cols());
    GRD_ASSERT(values.Cols() == states.Cols() && values.Rows() == states.Rows());
    CGhostGrid ghosts(values, rows, cols);
    NodeSweep sweep(ghosts, states, SweepKernel::Best);
    const Coefficients k(a, Ti, Tb, omega);
    const int interval = ProgressInterval(rows, cols);
    double best = DBL_MAX, fraction = 0;
    int bestIteration = 0;
    for (int it = 1; it <= maxIter; ++it) {
        double m = -DBL_MAX;
        RelaxCorners(ghosts, states, k, m);
        RelaxEdges(ghosts, states, k, m);
        sweep.Sweep(k, m);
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

void SweepLevelNodes(CGhostGrid& ghosts, CNodeStates& states, double a, double Ti, double omega, double& m,
                     SweepKernel kernel) {
    NodeSweep(ghosts, states, kernel).Sweep(Coefficients(a, Ti, 0, omega), m);
}

double BilinearInterpolate(double s, double t, double zLL, double zLR, double zUR, double zUL) {
    GRD_ASSERT(s >= 0 && s <= 1);
    GRD_ASSERT(t >= 0 && t <= 1);
    return (1 - s) * (1 - t) * zLL + s * (1 - t) * zLR + s * t * zUR + (1 - s) * t * zUL;
}

} // namespace grd
