// Successive over-relaxation of the tensioned minimum-curvature equations on
// one level: ghost nodes for the edge conditions, nine independent colour
// classes for the nodes, and the convergence, stall and divergence tests.
#include "MinimumCurvatureRelax.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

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
// A window's correction this far below its tolerance ends it whatever the
// rate: rounding alone may keep the rate near 1 there.
constexpr double kNegligible = 1e-3;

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

template <class Grid> void RelaxCorners(Grid& g, const CNodeStates& st, const Coefficients& k, double& m) {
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

// The cells an edge node's conditions read, by (steps out, steps along).
enum EdgeCell { kOut2, kIn2, kOut1, kIn1, kNode, kOut1Before, kOut1After, kIn1Before, kIn1After, kEdgeCells };
constexpr int kEdgeSteps[kEdgeCells][2] = {{2, 0},  {-2, 0}, {1, 0},   {-1, 0}, {0, 0},
                                           {1, -1}, {1, 1},  {-1, -1}, {-1, 1}};

void RelaxEdgeNode(double* const c[kEdgeCells], int s, const EdgeWalk& e, const Coefficients& k, double& m) {
    if (s <= 0) {
        double R;
        if (!e.rowsEdge)
            R = (*c[kOut2] - *c[kIn2]) + k.H * (*c[kOut1] - *c[kIn1]) +
                k.a2 * (*c[kOut1Before] + *c[kOut1After] - *c[kIn1Before] - *c[kIn1After]);
        else
            R = (k.a2 * (*c[kOut2] - *c[kIn2]) + k.H * (*c[kOut1] - *c[kIn1]) +
                 (*c[kOut1Before] + *c[kOut1After] - *c[kIn1Before] - *c[kIn1After])) /
                k.a2;
        Track(m, R);
        *c[kOut2] -= k.omega * R;
    }
    if (s > 0 && (s & e.outwardBit) != 0)
        return;
    if (s > 0 && (s & e.inwardBit) != 0) {
        *c[kOut1] = (*c[kNode] + *c[kOut1]) / 2;
        return;
    }
    const double Pp = e.rowsEdge ? k.Fp : k.Ep, P0 = e.rowsEdge ? k.F0 : k.E0, Pm = e.rowsEdge ? k.Fm : k.Em;
    const double R = (Pm * *c[kIn1] + P0 * *c[kNode] + Pp * *c[kOut1]) / Pp;
    Track(m, R);
    *c[kOut1] -= k.omega * R;
}

// The nodes of one edge from (i0, j0) on. Only the first and the last reach
// a corner block; the others find their cells at fixed distances from their
// own, which depend on the node's column modulo 3.
class EdgeNodes {
public:
    EdgeNodes(CGhostGrid& g, const EdgeWalk& e, int i0, int j0, int n) : g(g), e(e), i0(i0), j0(j0), n(n) {
        // Node column phase + 1 has (column + 2) % 3 == phase.
        for (int phase = 0; phase < 3; ++phase)
            for (int q = 0; q < kEdgeCells; ++q) {
                int di, dj;
                Step(q, di, dj);
                distance[phase][q] = static_cast<ptrdiff_t>(g.RunOffset(di, phase + 1 + dj)) -
                                     static_cast<ptrdiff_t>(g.RunOffset(0, phase + 1));
            }
    }

    // Relaxes node t of the edge.
    __attribute__((always_inline)) void Relax(int t, const CNodeStates& st, const Coefficients& k,
                                              double& m) {
        const int i = i0 + t * e.ai, j = j0 + t * e.aj;
        double* c[kEdgeCells];
        if (t == 0 || t == n - 1) {
            for (int q = 0; q < kEdgeCells; ++q) {
                int di, dj;
                Step(q, di, dj);
                c[q] = &g.At(i + di, j + dj);
            }
        } else {
            double* node = g.Run(i, j);
            const ptrdiff_t* d = distance[(j + 2) % 3];
            for (int q = 0; q < kEdgeCells; ++q)
                c[q] = node + d[q];
        }
        RelaxEdgeNode(c, st(i, j), e, k, m);
    }

private:
    void Step(int q, int& di, int& dj) const {
        di = kEdgeSteps[q][0] * e.di + kEdgeSteps[q][1] * e.ai;
        dj = kEdgeSteps[q][0] * e.dj + kEdgeSteps[q][1] * e.aj;
    }

    CGhostGrid& g;
    const EdgeWalk& e;
    int i0, j0, n;
    ptrdiff_t distance[3][kEdgeCells];
};

// The side edges step from row to row, a whole row apart, too far for the
// processor to fetch ahead by itself: the rows ahead are fetched early.
constexpr int kEdgePrefetch = 8;

// Each edge is a chain: a node reads the ghost its predecessor wrote. The
// left and right edges touch disjoint cells, and so do the bottom and top
// ones, so each pair is walked side by side (the same values, two chains in
// flight); the bottom and top read the side ghosts, so they come after.
void RelaxEdges(CGhostGrid& g, const CNodeStates& st, const Coefficients& k, double& m) {
    const int rows = g.Rows(), cols = g.Cols();
    const EdgeWalk left{0, -1, 1, 0, kCutLeft, kCutRight, false};
    const EdgeWalk right{0, 1, 1, 0, kCutRight, kCutLeft, false};
    const EdgeWalk bottom{-1, 0, 0, 1, kCutBelow, kCutAbove, true};
    const EdgeWalk top{1, 0, 0, 1, kCutAbove, kCutBelow, true};
    // One running maximum per chain, so that the chains do not wait on it.
    double first = m, second = m;
    EdgeNodes l(g, left, 0, 0, rows), r(g, right, 0, cols - 1, rows);
    for (int t = 0; t < rows; ++t) {
        if (t + kEdgePrefetch < rows)
            for (int j : {-2, -1, 0, cols - 2, cols - 1, cols})
                __builtin_prefetch(g.Run(t + kEdgePrefetch, j), 1);
        l.Relax(t, st, k, first);
        r.Relax(t, st, k, second);
    }
    EdgeNodes b(g, bottom, 0, 0, cols), u(g, top, rows - 1, 0, cols);
    for (int t = 0; t < cols; ++t) {
        b.Relax(t, st, k, first);
        u.Relax(t, st, k, second);
    }
    m = std::max(first, second);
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
    const int8_t* free;
    int count;
};

// The free node's correction. The grouping of the sum decides the bits:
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
    const int8_t* const free = run.free;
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

// Four bytes of the free mask as one integer.
inline int Load4(const int8_t* p) {
    int v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Four nodes at a time: the same operations in the same order on each lane,
// so each lane rounds as the scalar code does (no fused multiply-add is
// enabled here). Fixed nodes are computed too and then masked: their
// correction becomes +0, and u - omega * (+0) is u, bit for bit. A masked
// +0 cannot raise a maximum that is already at least 0, which the caller
// makes sure of. The lanes past the run's last node are masked the same
// way (their cells, ghosts or the run's spare cells, keep their values).
// Returns the number of nodes done.
__attribute__((target("avx2"))) int RelaxFreeVector(const ClassRun& run, const Coefficients& k, double& m) {
    const __m256d C0 = _mm256_set1_pd(k.C0), Cd = _mm256_set1_pd(k.Cd), Cy1 = _mm256_set1_pd(k.Cy1),
                  Cy2 = _mm256_set1_pd(k.Cy2), Cx1 = _mm256_set1_pd(k.Cx1), Cx2 = _mm256_set1_pd(k.Cx2),
                  omega = _mm256_set1_pd(k.omega);
    const __m256d sign = _mm256_set1_pd(-0.0);
    const double *a0 = run.at[0], *a1 = run.at[1], *a2 = run.at[2], *a3 = run.at[3], *a4 = run.at[4],
                 *a5 = run.at[5], *a6 = run.at[6], *a7 = run.at[7], *a8 = run.at[8], *a9 = run.at[9],
                 *a10 = run.at[10], *a11 = run.at[11];
    double* const u = run.u;
    const int8_t* const free = run.free;
    const int count = run.count;
    __m256d top = _mm256_setzero_pd();
    int t = 0;
    for (; t < count; t += 4) {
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
        // The mask bytes, -1 or 0, widened to all or none of a lane's bits.
        const __m256d isFree = _mm256_castsi256_pd(_mm256_cvtepi8_epi64(_mm_cvtsi32_si128(Load4(free + t))));
        const __m256d R = _mm256_and_pd(isFree, _mm256_div_pd(sum, C0));
        _mm256_storeu_pd(u + t, _mm256_sub_pd(c, _mm256_mul_pd(omega, R)));
        // max(x, top) keeps top when x is NaN, as std::max(top, x) does.
        top = _mm256_max_pd(_mm256_andnot_pd(sign, R), top);
    }
    double lanes[4];
    _mm256_storeu_pd(lanes, top);
    for (double v : lanes)
        m = std::max(m, v);
    return t;
}

bool HasVectorUnit() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#else
// Elsewhere the scalar code does it all.
bool HasVectorUnit() {
    return false;
}
int RelaxFreeVector(const ClassRun&, const Coefficients&, double&) {
    return 0;
}
#endif

// A node with cut links relaxes towards the mean of the direct neighbours it
// still sees; one that sees none is isolated and keeps 0.
template <class Grid> void RelaxCutNode(Grid& g, int& s, int r, int c, const Coefficients& k, double& m) {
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
          vector(kernel == SweepKernel::Best && HasVectorUnit()) {
        // A neighbour's run lies at the same distance from the node's run in
        // every row; it depends on the class's column only.
        for (int c0 = 0; c0 < 3; ++c0)
            for (int q = 0; q < 12; ++q)
                stencil[c0][q] =
                    static_cast<ptrdiff_t>(g.RunOffset(2 + kStencil[q][0], c0 + kStencil[q][1])) -
                    static_cast<ptrdiff_t>(g.RunOffset(2, c0));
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
    // One row of one colour class: columns c0, c0 + 3, ... below cols. The
    // class's nodes do not read each other, so their order does not matter.
    void SweepRow(int r, int c0, const Coefficients& k, double& m) {
        const int cols = g.Cols();
        ClassRun run;
        run.u = g.Run(r, c0);
        for (int q = 0; q < 12; ++q)
            run.at[q] = run.u + stencil[c0][q];
        run.free = free.data() + g.RunOffset(r, c0);
        run.count = (cols - c0 + 2) / 3;
        int done = 0;
        // Until some correction is tracked (m still below 0) the scalar code
        // runs: the vector kernel's masked lanes count as 0.
        if (vector && m >= 0)
            done = RelaxFreeVector(run, k, m);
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
    std::vector<int8_t> free;
    std::vector<char> cuts;
    bool vector;
    ptrdiff_t stencil[3][12];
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
    : level(level), rows(rows), cols(cols), runStride((cols + 4 + 2) / 3 + kRunPad), rowStride(3 * runStride),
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

namespace {

// Whether an iteration is within `limit` of where the relaxation converges,
// by its largest correction m and the slower of the last two rates at which
// that falls, q: what is left is about m q / (1 - q). A correction
// negligible beside the limit ends it whatever the rate, since rounding
// alone may keep the rate near 1 there.
class DistanceTest {
public:
    explicit DistanceTest(double limit) : limit(limit) {}
    bool Within(double m) {
        const double latest = previous > 0 && previous < DBL_MAX ? m / previous : 1;
        const double slower = std::max(rate, latest);
        rate = latest;
        previous = m;
        ++done;
        return m <= kNegligible * limit || (done >= 3 && slower < 1 && m * slower <= limit * (1 - slower));
    }

private:
    double limit;
    double previous = DBL_MAX, rate = 1;
    int done = 0;
};

} // namespace

RelaxEnd RelaxGhostGrid(CGhostGrid& ghosts, CNodeStates& states, double a, double Ti, double Tb, double omega,
                        double threshold, int maxIter, const RelaxPoll& poll) {
    NodeSweep sweep(ghosts, states, SweepKernel::Best);
    const Coefficients k(a, Ti, Tb, omega);
    const int interval = ProgressInterval(ghosts.Rows(), ghosts.Cols());
    double best = DBL_MAX;
    int bestIteration = 0;
    for (int it = 1; it <= maxIter; ++it) {
        double m = -DBL_MAX;
        RelaxCorners(ghosts, states, k, m);
        RelaxEdges(ghosts, states, k, m);
        sweep.Sweep(k, m);
        if (it % interval == 0 && !poll(it, RelativeError(m, threshold)))
            return RelaxEnd::Cancelled;
        // At most the threshold, so that a flat level (threshold 0) converges.
        if (m <= threshold)
            return RelaxEnd::Converged;
        if (m < best) {
            best = m;
            bestIteration = it;
        } else if (m > kDivergenceFactor * best || it > bestIteration + kStallIterations) {
            break;
        }
    }
    return RelaxEnd::Failed;
}

bool MinimumCurvature_Relax(CLevelValues& values, CNodeStates& states, int rows, int cols, double a,
                            double Ti, double Tb, double omega, double threshold, int maxIter, int pass,
                            int passes, CProgress& progress) {
    GRD_ASSERT(rows >= 4 && cols >= 4 && rows <= values.Rows() && cols <= values.Cols());
    GRD_ASSERT(values.Cols() == states.Cols() && values.Rows() == states.Rows());
    CGhostGrid ghosts(values, rows, cols);
    double fraction = 0;
    const RelaxEnd end =
        RelaxGhostGrid(ghosts, states, a, Ti, Tb, omega, threshold, maxIter,
                       [&](int it, double e) { return Report(progress, pass, passes, it, e, fraction); });
    if (end == RelaxEnd::Failed && passes > 0)
        GRD_REPORT_ERROR(kNonConvergence);
    return end == RelaxEnd::Converged;
}

// ---- relaxation of a window ----

void CPaddedLevel::Assign(const CGhostGrid& ghosts) {
    rows = ghosts.Rows();
    cols = ghosts.Cols();
    stride = cols + 4;
    cells.assign(static_cast<size_t>(rows + 4) * stride, 0.0);
    const CGhostGrid& g = ghosts;
    for (int i = -2; i <= rows + 1; ++i)
        for (int j = -2; j <= cols + 1; ++j)
            At(i, j) = g.At(i, j);
}

void CPaddedLevel::CopyBlock(const CPaddedLevel& from, int i0, int i1, int j0, int j1) {
    i0 = std::max(i0, -2), i1 = std::min(i1, rows + 1);
    j0 = std::max(j0, -2), j1 = std::min(j1, cols + 1);
    for (int i = i0; i <= i1; ++i)
        std::copy(&from.At(i, j0), &from.At(i, j1) + 1, &At(i, j0));
}

namespace {

// The edge walks of RelaxEdges, for one window: a side edge's nodes from
// row r0 to r1, a bottom or top edge's from column c0 to c1.
void RelaxEdgeSpan(CPaddedLevel& g, const CNodeStates& st, const EdgeWalk& e, int i0, int j0, int n,
                   const Coefficients& k, double& m) {
    for (int t = 0; t < n; ++t) {
        const int i = i0 + t * e.ai, j = j0 + t * e.aj;
        double* c[kEdgeCells];
        for (int q = 0; q < kEdgeCells; ++q)
            c[q] = &g.At(i + kEdgeSteps[q][0] * e.di + kEdgeSteps[q][1] * e.ai,
                         j + kEdgeSteps[q][0] * e.dj + kEdgeSteps[q][1] * e.aj);
        RelaxEdgeNode(c, st(i, j), e, k, m);
    }
}

// One iteration over the window: the level's corners and edge ghosts that
// lie in it, then its nodes class by class. The order within a class and
// the band order differ from the whole level's sweep; the equations, and so
// the converged surface, are the same.
double RelaxWindowOnce(CPaddedLevel& g, CNodeStates& st, const NodeWindow& w, const Coefficients& k) {
    const int rows = g.Rows(), cols = g.Cols();
    double m = -DBL_MAX;
    const bool bottom = w.r0 == 0, top = w.r1 == rows - 1, left = w.c0 == 0, right = w.c1 == cols - 1;
    if ((bottom || top) && (left || right)) {
        const int R = rows - 1, C = cols - 1;
        const int corners[4][4] = {{0, 0, -1, -1}, {R, 0, 1, -1}, {R, C, 1, 1}, {0, C, -1, 1}};
        for (const auto& q : corners) {
            const int r = q[0], c = q[1], sr = q[2], sc = q[3];
            if (r < w.r0 || r > w.r1 || c < w.c0 || c > w.c1 || st(r, c) > 0)
                continue;
            const double d =
                g.At(r + sr, c + sc) + g.At(r - sr, c - sc) - g.At(r - sr, c + sc) - g.At(r + sr, c - sc);
            Track(m, d);
            g.At(r + sr, c + sc) -= k.omega * d;
        }
    }
    const int height = w.r1 - w.r0 + 1, width = w.c1 - w.c0 + 1;
    if (left)
        RelaxEdgeSpan(g, st, {0, -1, 1, 0, kCutLeft, kCutRight, false}, w.r0, 0, height, k, m);
    if (right)
        RelaxEdgeSpan(g, st, {0, 1, 1, 0, kCutRight, kCutLeft, false}, w.r0, cols - 1, height, k, m);
    if (bottom)
        RelaxEdgeSpan(g, st, {-1, 0, 0, 1, kCutBelow, kCutAbove, true}, 0, w.c0, width, k, m);
    if (top)
        RelaxEdgeSpan(g, st, {1, 0, 0, 1, kCutAbove, kCutBelow, true}, rows - 1, w.c0, width, k, m);
    const ptrdiff_t S = g.Stride();
    const double inverse = 1 / k.C0;
    // The nine colour classes of the whole level's sweep: the nodes of a
    // class do not read each other, so the updates along a row overlap.
    for (const auto& q : kClassOrder) {
        const int rFirst = w.r0 + ((q[0] - w.r0 % 3) + 3) % 3, cFirst = w.c0 + ((q[1] - w.c0 % 3) + 3) % 3;
        for (int r = rFirst; r <= w.r1; r += 3) {
            int* state = st.Row(r);
            double top = m;
            for (int c = cFirst; c <= w.c1; c += 3) {
                int& s = state[c];
                if (s == 0) {
                    double* p = &g.At(r, c);
                    const double R = (k.C0 * *p + k.Cd * (p[-S - 1] + p[-S + 1] + p[S - 1] + p[S + 1]) +
                                      k.Cy1 * (p[-S] + p[S]) + k.Cy2 * (p[-2 * S] + p[2 * S]) +
                                      k.Cx1 * (p[-1] + p[1]) + k.Cx2 * (p[-2] + p[2])) *
                                     inverse;
                    top = std::max(top, std::fabs(R));
                    *p -= k.omega * R;
                } else if (s > 0 && s != kIsolatedNode) {
                    RelaxCutNode(g, s, r, c, k, top);
                }
            }
            m = top;
        }
    }
    return m;
}

} // namespace

RelaxEnd RelaxWindow(CPaddedLevel& level, CNodeStates& states, const NodeWindow& window,
                     const RelaxSettings& s, RelaxTally& tally) {
    const Coefficients k(s.a, s.Ti, s.Tb, s.omega);
    double best = DBL_MAX;
    int bestIteration = tally.iterations;
    DistanceTest distance(s.threshold);
    while (tally.iterations < s.maxIter) {
        const double m = RelaxWindowOnce(level, states, window, k);
        ++tally.iterations;
        tally.correction = m;
        if (distance.Within(m))
            return RelaxEnd::Converged;
        if (m < best) {
            best = m;
            bestIteration = tally.iterations;
        } else if (m > kDivergenceFactor * best || tally.iterations > bestIteration + kStallIterations) {
            break;
        }
    }
    return RelaxEnd::Failed;
}

namespace {

// The largest change from the reference on the window's sides that lie
// inside the level: what holding the cells beyond them costs at most.
double EdgeChange(const CPaddedLevel& level, const CPaddedLevel& reference, const NodeWindow& w) {
    double change = 0;
    const auto side = [&](int r0, int r1, int c0, int c1) {
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                change = std::max(change, std::fabs(level.At(r, c) - reference.At(r, c)));
    };
    if (w.r0 > 0)
        side(w.r0, w.r0, w.c0, w.c1);
    if (w.r1 < level.Rows() - 1)
        side(w.r1, w.r1, w.c0, w.c1);
    if (w.c0 > 0)
        side(w.r0, w.r1, w.c0, w.c0);
    if (w.c1 < level.Cols() - 1)
        side(w.r0, w.r1, w.c1, w.c1);
    return change;
}

} // namespace

RelaxEnd RelaxAround(CPaddedLevel& level, const CPaddedLevel& reference, CNodeStates& states,
                     const NodeWindow& changed, const RelaxSettings& s, NodeWindow& window,
                     RelaxTally& tally) {
    tally = RelaxTally();
    for (int radius = kFirstWindowRadius;; radius *= 2) {
        window = {std::max(changed.r0 - radius, 0), std::min(changed.r1 + radius, level.Rows() - 1),
                  std::max(changed.c0 - radius, 0), std::min(changed.c1 + radius, level.Cols() - 1)};
        const RelaxEnd end = RelaxWindow(level, states, window, s, tally);
        if (end != RelaxEnd::Converged)
            return end;
        const bool whole = window.r0 == 0 && window.c0 == 0 && window.r1 == level.Rows() - 1 &&
                           window.c1 == level.Cols() - 1;
        if (whole || EdgeChange(level, reference, window) <= s.edgeTolerance)
            return end;
    }
}

double RelativeCorrection(double m, double threshold) {
    return RelativeError(m, threshold);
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
