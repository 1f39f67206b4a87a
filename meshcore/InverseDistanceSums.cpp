// The vector helpers here and in PowerKernel.h are always inlined, so the
// note that passing vectors by value changes the calling convention concerns
// no call; it comes at the end of the unit for the templates instantiated
// there, hence for the whole file (which is compiled on its own).
#pragma GCC diagnostic ignored "-Wpsabi"

#include "InverseDistanceSums.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace grd {

Weighting::Weighting(double power, double smoothing, double ratio, bool faultRule)
    : s2((smoothing * ratio) * (smoothing * ratio)), e(-power / 2), inverseSquare(power == 2) {
    const bool wide = faultRule ? power <= 1 : power < 0.5;
    const double k = faultRule ? 1 / power : 0.5 / power;
    dmin = wide ? DBL_MIN : std::pow(DBL_MIN, k);
    dmax = wide ? DBL_MAX : std::pow(DBL_MAX, k);
    wmin = std::pow(dmin, e);
    // -e = power / 2 in quarters: whole when the power is a multiple of 1/2.
    const double quarters = 2 * power;
    if (!inverseSquare && power > 0 && power <= 32 && quarters == std::floor(quarters)) {
        rootWhole = static_cast<int>(quarters) / 4;
        rootQuarters = static_cast<int>(quarters) % 4;
    }
}

PointColumns::PointColumns(const std::vector<CDatum>& points) {
    x.reserve(points.size());
    y.reserve(points.size());
    z.reserve(points.size());
    for (const CDatum& d : points) {
        x.push_back(d.x);
        y.push_back(d.y);
        z.push_back(d.z);
    }
}

namespace {

// A block of nodes at a time, each node in its own lane of a vector: every
// lane adds its points in the points' order, so a node's sums are the scalar
// ones, and every operation is a single correctly rounded one (no fused
// multiply-add), so the result does not depend on the vector width.
typedef double Pair __attribute__((vector_size(16)));
typedef double Quad __attribute__((vector_size(32)));
constexpr int kVectors = 2;     // independent vectors per block, to overlap the divisions
constexpr int kMaxBlock = 16;   // nodes in the widest block: the rows are padded to it
constexpr size_t kChunk = 1024; // points per pass over a row, so that they stay in the first-level cache

// These helpers are always inlined and local to this unit, so the note that
// passing such vectors by value would change the calling convention concerns
// no caller.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <class V> constexpr int LaneCount() {
    return static_cast<int>(sizeof(V) / sizeof(double));
}

template <class V> __attribute__((always_inline)) inline V Splat(double v) {
    V r;
    for (int l = 0; l < LaneCount<V>(); ++l)
        r[l] = v;
    return r;
}

template <class V> __attribute__((always_inline)) inline V Load(const double* p) {
    V r;
    for (int l = 0; l < LaneCount<V>(); ++l)
        r[l] = p[l];
    return r;
}

template <class V> __attribute__((always_inline)) inline void Store(double* p, V v) {
    for (int l = 0; l < LaneCount<V>(); ++l)
        p[l] = v[l];
}

// What one pass over a chunk of points needs; the sums are carried in w, wz.
struct Pass {
    const double* px;
    const double* pz;
    const double* dy;
    const double* cy;
    size_t first, last;
    const double* x;
    double* w;
    double* wz;
    double A, B, s2, dmin, dmax;
    double e;                    // the weight's exponent of D, for a power other than 2
    int rootWhole, rootQuarters; // the exponent's parts, for a power of the root form
    // Per chunk of points: the least and greatest x and cy (NaN when one is
    // not finite); and the nodes' least and greatest x. Together they can
    // prove that an isotropic chunk's D all lie within the limits.
    const ChunkBounds* bounds;
    double nodeXMin, nodeXMax;
};

// True when every D of the chunk's points and the row's nodes, computed as
// the isotropic blocks compute it, lies within the weight's limits. Each
// rounding is monotone: dx lies between the rounded differences of the
// extremes, dx * dx below the rounded square of the largest |dx|, and D
// between cy (plus s2) and that square plus the largest cy (plus s2).
bool ChunkWithinLimits(const Pass& p, size_t chunk, bool smoothing) {
    const ChunkBounds& b = p.bounds[chunk];
    const double lo = b.xMin - p.nodeXMax, hi = b.xMax - p.nodeXMin;
    const double m = std::max(std::fabs(lo), std::fabs(hi));
    double upper = m * m + b.cyMax, lower = b.cyMin;
    if (smoothing) {
        upper = upper + p.s2;
        lower = lower + p.s2;
    }
    // NaN bounds prove nothing (std::max may have dropped one, hence both checks).
    return lower >= p.dmin && upper <= p.dmax && lo == lo && hi == hi;
}

// How a block computes its weights, as Weighting::Weight does.
enum class Form { kSquare, kRoot, kGeneral };

// The weight the quick way, w = 1 / D for power 2, InverseRootPower for the
// other multiples of 1/2 and PowerOf(D, e) for any other power, which is the
// weight whenever D lies within the weight's limits. True when it did for
// every lane and point; otherwise the sums are left as they were and the
// caller redoes the block the full way.

template <class V, bool kIsotropic, bool kSmoothing, Form kForm>
__attribute__((always_inline)) inline bool WeightBlock(const Pass& p, int j0) {
    typedef decltype(V() < V()) Mask;
    constexpr int kLanes = LaneCount<V>();
    V nx[kVectors], sw[kVectors], swz[kVectors];
    Mask ok[kVectors];
    for (int v = 0; v < kVectors; ++v) {
        nx[v] = Load<V>(p.x + j0 + v * kLanes);
        sw[v] = Load<V>(p.w + j0 + v * kLanes);
        swz[v] = Load<V>(p.wz + j0 + v * kLanes);
        ok[v] = Splat<V>(0) == Splat<V>(0);
    }
    const V A = Splat<V>(p.A), B = Splat<V>(p.B), s2 = Splat<V>(p.s2);
    const V dmin = Splat<V>(p.dmin), dmax = Splat<V>(p.dmax), one = Splat<V>(1), e = Splat<V>(p.e);
    for (size_t k = p.first; k < p.last; ++k) {
        const V x = Splat<V>(p.px[k]), z = Splat<V>(p.pz[k]), cy = Splat<V>(p.cy[k]);
#pragma GCC unroll 4
        for (int v = 0; v < kVectors; ++v) {
            const V dx = x - nx[v];
            // The metric's quadratic form in the order CAnisotropy::Distance2
            // takes it; with A = 1, B = 0 the dropped terms change no finite sum.
            V D = kIsotropic ? dx * dx + cy : (dx * A * dx + dx * B * Splat<V>(p.dy[k])) + cy;
            if (kSmoothing)
                D = D + s2; // without smoothing only D = -0 would change, and that fails the limit
            ok[v] &= (D >= dmin) & (D <= dmax); // a NaN fails too
            // Out of the limits PowerOf's value is of no use; the block is redone then.
            V w;
            if constexpr (kForm == Form::kSquare)
                w = one / D;
            else if constexpr (kForm == Form::kRoot)
                w = InverseRootPower(D, p.rootWhole, p.rootQuarters, one);
            else
                w = PowerOf(ok[v] ? D : one, e);
            sw[v] += w;
            swz[v] += w * z;
        }
    }
    for (int v = 0; v < kVectors; ++v)
        for (int l = 0; l < kLanes; ++l)
            if (!ok[v][l])
                return false;
    for (int v = 0; v < kVectors; ++v) {
        Store<V>(p.w + j0 + v * kLanes, sw[v]);
        Store<V>(p.wz + j0 + v * kLanes, swz[v]);
    }
    return true;
}
#pragma GCC diagnostic pop

// The full way for one node and a chunk of points: Sums::Add itself.
void ScalarSums(const Pass& p, const PointColumns& points, const CAnisotropy& metric,
                const Weighting& weighting, double y, int j) {
    Sums sums{p.w[j], p.wz[j]};
    for (size_t k = p.first; k < p.last; ++k)
        sums.Add(weighting, metric.Distance2(points.x[k] - p.x[j], points.y[k] - y), points.z[k]);
    p.w[j] = sums.w;
    p.wz[j] = sums.wz;
}

template <class V, bool kIsotropic, bool kSmoothing, Form kForm>
__attribute__((always_inline)) inline void WeightPasses(Pass p, int nodeCount, const PointColumns& points,
                                                        const CAnisotropy& metric, const Weighting& weighting,
                                                        double y) {
    constexpr int kBlock = kVectors * LaneCount<V>();
    const size_t n = points.x.size();
    for (p.first = 0; p.first < n; p.first += kChunk) {
        p.last = std::min(n, p.first + kChunk);
        for (int j0 = 0; j0 < nodeCount; j0 += kBlock)
            if (!WeightBlock<V, kIsotropic, kSmoothing, kForm>(p, j0))
                for (int j = j0; j < j0 + kBlock; ++j)
                    ScalarSums(p, points, metric, weighting, y, j);
    }
}

template <class V, Form kForm>
__attribute__((always_inline)) inline void WeightRowOf(const Pass& p, int nodeCount,
                                                       const PointColumns& points, const CAnisotropy& metric,
                                                       const Weighting& weighting, double y) {
    const bool isotropic = metric.GetA() == 1 && metric.GetB() == 0 && metric.GetC() == 1;
    const bool smoothing = weighting.Smoothing2() != 0;
    if (isotropic && !smoothing)
        WeightPasses<V, true, false, kForm>(p, nodeCount, points, metric, weighting, y);
    else if (isotropic)
        WeightPasses<V, true, true, kForm>(p, nodeCount, points, metric, weighting, y);
    else if (!smoothing)
        WeightPasses<V, false, false, kForm>(p, nodeCount, points, metric, weighting, y);
    else
        WeightPasses<V, false, true, kForm>(p, nodeCount, points, metric, weighting, y);
}

template <class V>
__attribute__((always_inline)) inline void WeightRow(const Pass& p, int nodeCount, const PointColumns& points,
                                                     const CAnisotropy& metric, const Weighting& weighting,
                                                     double y) {
    if (weighting.InverseSquare())
        WeightRowOf<V, Form::kSquare>(p, nodeCount, points, metric, weighting, y);
    else if (weighting.RootWhole() >= 0)
        WeightRowOf<V, Form::kRoot>(p, nodeCount, points, metric, weighting, y);
    else
        WeightRowOf<V, Form::kGeneral>(p, nodeCount, points, metric, weighting, y);
}

void WeightRowBaseline(const Pass& p, int nodeCount, const PointColumns& points, const CAnisotropy& metric,
                       const Weighting& weighting, double y) {
    WeightRow<Pair>(p, nodeCount, points, metric, weighting, y);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void WeightRowAvx2(const Pass& p, int nodeCount, const PointColumns& points,
                                                   const CAnisotropy& metric, const Weighting& weighting,
                                                   double y) {
    WeightRow<Quad>(p, nodeCount, points, metric, weighting, y);
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Eight lanes a vector, where the processor divides a 512-bit vector about
// as fast as a 256-bit one: twice the quotients a cycle. Written with the
// instructions themselves, since the compiler would take the limits' masks of
// such vectors lane by lane; each operation is the one WeightBlock does, in
// the same order, so the sums are the same to the bit.
template <bool kIsotropic, bool kSmoothing, Form kForm, bool kChecked>
__attribute__((target("avx512f,avx512dq,avx512vl"), always_inline)) inline bool WeightBlock512(const Pass& p,
                                                                                               int j0) {
    constexpr int kLanes = 8;
    __m512d nx[kVectors], sw[kVectors], swz[kVectors];
    __mmask8 ok = 0xFF;
    for (int v = 0; v < kVectors; ++v) {
        nx[v] = _mm512_loadu_pd(p.x + j0 + v * kLanes);
        sw[v] = _mm512_loadu_pd(p.w + j0 + v * kLanes);
        swz[v] = _mm512_loadu_pd(p.wz + j0 + v * kLanes);
    }
    const __m512d A = _mm512_set1_pd(p.A), B = _mm512_set1_pd(p.B), s2 = _mm512_set1_pd(p.s2);
    const __m512d dmin = _mm512_set1_pd(p.dmin), dmax = _mm512_set1_pd(p.dmax), one = _mm512_set1_pd(1);
    for (size_t k = p.first; k < p.last; ++k) {
        const __m512d x = _mm512_set1_pd(p.px[k]), z = _mm512_set1_pd(p.pz[k]), cy = _mm512_set1_pd(p.cy[k]);
#pragma GCC unroll 4
        for (int v = 0; v < kVectors; ++v) {
            const __m512d dx = _mm512_sub_pd(x, nx[v]);
            __m512d D;
            if constexpr (kIsotropic) {
                D = _mm512_add_pd(_mm512_mul_pd(dx, dx), cy);
            } else {
                const __m512d ax = _mm512_mul_pd(_mm512_mul_pd(dx, A), dx);
                const __m512d bx = _mm512_mul_pd(_mm512_mul_pd(dx, B), _mm512_set1_pd(p.dy[k]));
                D = _mm512_add_pd(_mm512_add_pd(ax, bx), cy);
            }
            if constexpr (kSmoothing)
                D = _mm512_add_pd(D, s2);
            if constexpr (kChecked)
                ok &= _mm512_cmp_pd_mask(D, dmin, _CMP_GE_OQ) & _mm512_cmp_pd_mask(D, dmax, _CMP_LE_OQ);
            __m512d w;
            if constexpr (kForm == Form::kSquare) {
                w = _mm512_div_pd(one, D);
            } else { // InverseRootPower
                __m512d m = one;
                for (int i = 0; i < p.rootWhole; ++i)
                    m = _mm512_mul_pd(m, D);
                if (p.rootQuarters != 0) {
                    const __m512d root = _mm512_mask_sqrt_pd(D, 0xFF, D); // every lane
                    if (p.rootQuarters & 2)
                        m = _mm512_mul_pd(m, root);
                    if (p.rootQuarters & 1)
                        m = _mm512_mul_pd(m, _mm512_mask_sqrt_pd(root, 0xFF, root));
                }
                w = _mm512_div_pd(one, m);
            }
            sw[v] = _mm512_add_pd(sw[v], w);
            swz[v] = _mm512_add_pd(swz[v], _mm512_mul_pd(w, z));
        }
    }
    if (ok != 0xFF)
        return false;
    for (int v = 0; v < kVectors; ++v) {
        _mm512_storeu_pd(p.w + j0 + v * kLanes, sw[v]);
        _mm512_storeu_pd(p.wz + j0 + v * kLanes, swz[v]);
    }
    return true;
}

template <bool kIsotropic, bool kSmoothing, Form kForm>
__attribute__((target("avx512f,avx512dq,avx512vl"))) void
WeightPasses512(Pass p, int nodeCount, const PointColumns& points, const CAnisotropy& metric,
                const Weighting& weighting, double y) {
    constexpr int kBlock = kVectors * 8;
    const size_t n = points.x.size();
    for (p.first = 0; p.first < n; p.first += kChunk) {
        p.last = std::min(n, p.first + kChunk);
        // The limits' checks cost about as much as the division; an
        // isotropic chunk whose bounds keep every D within them goes without.
        if (kIsotropic && ChunkWithinLimits(p, p.first / kChunk, kSmoothing)) {
            for (int j0 = 0; j0 < nodeCount; j0 += kBlock)
                WeightBlock512<kIsotropic, kSmoothing, kForm, false>(p, j0);
            continue;
        }
        for (int j0 = 0; j0 < nodeCount; j0 += kBlock)
            if (!WeightBlock512<kIsotropic, kSmoothing, kForm, true>(p, j0))
                for (int j = j0; j < j0 + kBlock; ++j)
                    ScalarSums(p, points, metric, weighting, y, j);
    }
}

template <Form kForm>
void WeightRowOf512(const Pass& p, int nodeCount, const PointColumns& points, const CAnisotropy& metric,
                    const Weighting& weighting, double y) {
    const bool isotropic = metric.GetA() == 1 && metric.GetB() == 0 && metric.GetC() == 1;
    const bool smoothing = weighting.Smoothing2() != 0;
    if (isotropic && !smoothing)
        WeightPasses512<true, false, kForm>(p, nodeCount, points, metric, weighting, y);
    else if (isotropic)
        WeightPasses512<true, true, kForm>(p, nodeCount, points, metric, weighting, y);
    else if (!smoothing)
        WeightPasses512<false, false, kForm>(p, nodeCount, points, metric, weighting, y);
    else
        WeightPasses512<false, true, kForm>(p, nodeCount, points, metric, weighting, y);
}

// True when the 512-bit code took the row; a general power stays with the
// 256-bit code, whose series the compiler keeps in vectors.
bool WeightRowAvx512(const Pass& p, int nodeCount, const PointColumns& points, const CAnisotropy& metric,
                     const Weighting& weighting, double y) {
    if (weighting.InverseSquare())
        WeightRowOf512<Form::kSquare>(p, nodeCount, points, metric, weighting, y);
    else if (weighting.RootWhole() >= 0)
        WeightRowOf512<Form::kRoot>(p, nodeCount, points, metric, weighting, y);
    else
        return false;
    return true;
}

bool HasAvx512() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                            __builtin_cpu_supports("avx512vl");
    return has;
}
#endif

// The least and greatest of n values, both NaN when one is not finite.
void Extremes(const double* v, size_t n, double& least, double& greatest) {
    least = HUGE_VAL;
    greatest = -HUGE_VAL;
    for (size_t k = 0; k < n; ++k) {
        if (!std::isfinite(v[k])) {
            least = greatest = NAN;
            return;
        }
        least = std::min(least, v[k]);
        greatest = std::max(greatest, v[k]);
    }
}

} // namespace

CRowSums::CRowSums(const PointColumns& points, const CAnisotropy& metric, const Weighting& weighting,
                   const std::vector<double>& nodeX)
    : points(points), metric(metric), weighting(weighting), nodeCount(static_cast<int>(nodeX.size())),
      x(nodeX), dy(points.x.size()), cy(points.x.size()) {
    const size_t padded = (nodeX.size() + kMaxBlock - 1) / kMaxBlock * kMaxBlock;
    x.resize(padded, nodeX.empty() ? 0.0 : nodeX.back()); // padding repeats the last node
    w.resize(padded);
    wz.resize(padded);
    if (!nodeX.empty()) {
        nodeXMin = *std::min_element(x.begin(), x.end());
        nodeXMax = *std::max_element(x.begin(), x.end());
    }
    bounds.resize((points.x.size() + kChunk - 1) / kChunk);
    for (size_t c = 0; c < bounds.size(); ++c)
        Extremes(points.x.data() + c * kChunk, std::min(kChunk, points.x.size() - c * kChunk), bounds[c].xMin,
                 bounds[c].xMax);
}

void CRowSums::Compute(double y, std::vector<double>& sumW, std::vector<double>& sumWZ, RowCode code) {
    std::fill(w.begin(), w.end(), 0.0);
    std::fill(wz.begin(), wz.end(), 0.0);
    {
        const double C = metric.GetC();
        for (size_t k = 0; k < points.y.size(); ++k) {
            dy[k] = points.y[k] - y;
            cy[k] = dy[k] * C * dy[k];
        }
        for (size_t c = 0; c < bounds.size(); ++c)
            Extremes(cy.data() + c * kChunk, std::min(kChunk, cy.size() - c * kChunk), bounds[c].cyMin,
                     bounds[c].cyMax);
        const Pass pass{points.x.data(),
                        points.z.data(),
                        dy.data(),
                        cy.data(),
                        0,
                        0,
                        x.data(),
                        w.data(),
                        wz.data(),
                        metric.GetA(),
                        metric.GetB(),
                        weighting.Smoothing2(),
                        weighting.DMin(),
                        weighting.DMax(),
                        weighting.Exponent(),
                        weighting.RootWhole(),
                        weighting.RootQuarters(),
                        bounds.data(),
                        nodeXMin,
                        nodeXMax};
        bool done = false;
#if defined(__x86_64__)
        if (code == RowCode::kBest && HasAvx512())
            done = WeightRowAvx512(pass, nodeCount, points, metric, weighting, y);
        if (!done && (code == RowCode::kBest || code == RowCode::kAvx2) && HasAvx2()) {
            WeightRowAvx2(pass, nodeCount, points, metric, weighting, y);
            done = true;
        }
#endif
        if (!done)
            WeightRowBaseline(pass, nodeCount, points, metric, weighting, y);
    }
    sumW.assign(w.begin(), w.begin() + nodeCount);
    sumWZ.assign(wz.begin(), wz.begin() + nodeCount);
}

} // namespace grd
