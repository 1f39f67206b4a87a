// Radial basis function gridding: a weighted sum of one radial kernel per
// datum plus a polynomial of degree 0 or 1, from one global system of all
// data (search type 0) or from a local system per node (search type 1).
#include <meshcore/GriddingMethods.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include <meshcore/Anisotropy.h>
#include <meshcore/FaultModel.h>

#include "Constants.h"
#include "GriddingCommon.h"
#include "LinearSolvers.h"
#include "Matrix.h"
#include "SearchEngine.h"

namespace grd {

namespace {

const char* const kGridInit = "正在使用径向基函数方法进行网格化 : 正在进行初始化.....";
const char* const kGridFill = "正在使用径向基函数方法进行网格化 : 正在填充网格， 请等待..";
const char* const kCrossInit = "正在使用径向基函数方法进行交叉验证 : 正在进行初始化 ..........";
const char* const kCrossInterpolate = "正在使用径向基函数方法进行交叉验证 : 正在进行插值运算 .........";

constexpr int kErrSingularSystem = 25028;
const double kLogCap = std::exp(709.08956571282 / 2);

// The kernel of one basis with its smoothing term and anisotropy.
class CBasisFunction {
public:
    CBasisFunction(int basis, double R2, double angle, double ratio)
        : basis(basis), R2(R2), metric(angle, ratio) {}

    double operator()(double x1, double y1, double x2, double y2) const {
        return Value(metric.Distance2(x2 - x1, y2 - y1) + R2);
    }
    double operator()(const CDatum& a, const CDatum& b) const { return (*this)(a.x, a.y, b.x, b.y); }
    double operator()(const CDatum& a, const RPoint& b) const { return (*this)(a.x, a.y, b.x, b.y); }
    // The kernel at zero lag: the diagonal of the system.
    double AtZero() const { return Value(R2); }
    // 1 (constant) or 3 (constant, x, y) polynomial terms.
    int Terms() const { return basis == kBasisInverseMultiquadric || basis == kBasisMultiquadric ? 1 : 3; }

    double Value(double s) const {
        switch (basis) {
        case kBasisInverseMultiquadric: {
            const double r = std::sqrt(s);
            return r <= kNearZero ? kLogCap : 1 / r;
        }
        case kBasisMultilog:
            return -std::log(std::max(s, kNearZero));
        case kBasisMultiquadric:
            return -std::sqrt(s);
        case kBasisNaturalCubicSpline:
            return s * std::sqrt(s);
        case kBasisThinPlateSpline:
            return s <= kNearZero ? 0 : s * std::log(s);
        default:
            GRD_ASSERT(false);
            return 0;
        }
    }

private:
    int basis;
    double R2;
    CAnisotropy metric;
};

// The bordered system of a set of points and its solution.
struct RbfSystem {
    CMatrix A, P;
    CVector z, w, c;

    void Resize(int n, int m) { A.Resize(n, n), P.Resize(m, n), z.Resize(n), w.Resize(n), c.Resize(m); }
    void SetColumn(int i, const CDatum& d, int m) {
        P(0, i) = 1;
        if (m == 3)
            P(1, i) = d.x, P(2, i) = d.y;
        z[i] = d.z;
    }
    // The whole system of the points, w starting from z.
    void Build(const CBasisFunction& f, const std::vector<CDatum>& points) {
        const int n = static_cast<int>(points.size()), m = f.Terms();
        Resize(n, m);
        const double k0 = f.AtZero();
        for (int i = 0; i < n; ++i) {
            A(i, i) = k0;
            for (int j = 0; j < i; ++j)
                A(i, j) = A(j, i) = f(points[i], points[j]);
            SetColumn(i, points[i], m);
            w[i] = z[i];
        }
    }
    bool Solve(CProgress* progress) {
        return SolveConstrained(A, P, z, w, c, progress) || SolveConstrainedEigen(A, P, z, w, c, progress);
    }
    // A small local system: factorised directly, which is exact and takes a
    // fraction of the iterations' time; the iterative and eigen solvers (w
    // still the starting guess) only when the factorisation refuses it.
    bool SolveLocal() { return SolveConstrainedNullSpace(A, P, z, w, c) || Solve(nullptr); }
    double Polynomial(double x, double y) const { return c.Count() == 3 ? c[0] + c[1] * x + c[2] * y : c[0]; }
};

double Estimate(const CBasisFunction& f, const RbfSystem& s, const std::vector<CDatum>& points,
                const RPoint& q) {
    double e = s.Polynomial(q.x, q.y);
    for (size_t i = 0; i < points.size(); ++i)
        e += s.w[static_cast<int>(i)] * f(points[i], q);
    return e;
}

void StoreEstimate(CGrid& grid, int r, int k, double e) {
    grid.SetNode(r, k, std::fabs(e) < DBL_MAX ? e : grid.GetBlankVal());
}

struct NodeFrame {
    int nRow, nCol;
    double x0, y0, dx, dy;
    explicit NodeFrame(const CGrid& g)
        : nRow(g.GetNRow()), nCol(g.GetNCol()), x0(g.GetXMin()), y0(g.GetYMin()),
          dx(NodeSpacing(g.GetXMin(), g.GetXMax(), g.GetNCol())),
          dy(NodeSpacing(g.GetYMin(), g.GetYMax(), g.GetNRow())) {}
    RPoint At(int r, int k) const { return {x0 + k * dx, y0 + r * dy}; }
};

// A failed solve: false after a cancel, else message 25028 and false.
bool SingularSystem(CProgress& progress) {
    if (!progress.Continue())
        return false;
    return GRD_REPORT_ERROR(kErrSingularSystem);
}

bool RadialBasisFunction_GridAll(CGrid& grid, CData& data, const CBasisFunction& f) {
    CProgress progress(kGridInit);
    progress.Start();
    RbfSystem s;
    s.Build(f, data.Points());
    if (!s.Solve(&progress))
        return SingularSystem(progress);
    progress.SetText(kGridFill);
    progress.Start();
    EnsureNodes(grid);
    const NodeFrame frame(grid);
    for (int r = 0; r < frame.nRow; ++r)
        for (int k = 0; k < frame.nCol; ++k) {
            StoreEstimate(grid, r, k, Estimate(f, s, data.Points(), frame.At(r, k)));
            if (!progress.SetProgress(r * frame.nCol + k, frame.nRow * frame.nCol))
                return false;
        }
    return true;
}

// The local system of one node, made from the previous node's where the
// selections share data: their kernel entries and weights carry over. A
// selection of the same data as the previous one is the same system, whose
// solution stands as it is.
class LocalSystem {
public:
    explicit LocalSystem(const CBasisFunction& f) : f(f) {}

    // Builds and solves the system of `selected` (sorted here by id); false
    // when every solver fails, the previous system then stays.
    bool Solve(std::vector<CDatum>& selected) {
        std::sort(selected.begin(), selected.end(),
                  [](const CDatum& a, const CDatum& b) { return a.id < b.id; });
        if (SameAsPrevious(selected))
            return true;
        const int n = static_cast<int>(selected.size()), m = f.Terms();
        MatchPrevious(selected);
        const RbfSystem& previous = systems[current];
        RbfSystem& next = systems[1 - current];
        next.Resize(n, m);
        const double k0 = f.AtZero();
        for (int i = 0; i < n; ++i) {
            double* row = next.A.Row(i);
            row[i] = k0;
            const int pi = match[i];
            for (int j = 0; j < i; ++j) {
                const int pj = match[j];
                row[j] = next.A(j, i) = pi >= 0 && pj >= 0 ? previous.A(pi, pj) : f(selected[i], selected[j]);
            }
            next.SetColumn(i, selected[i], m);
            next.w[i] = pi >= 0 ? previous.w[pi] : selected[i].z;
        }
        if (!next.SolveLocal())
            return false;
        current = 1 - current;
        points = selected;
        return true;
    }
    double EstimateAt(const RPoint& q) const { return Estimate(f, systems[current], points, q); }

private:
    // Data are told apart by id (breakline representatives get a new one each time).
    bool SameAsPrevious(const std::vector<CDatum>& selected) const {
        if (points.empty() || selected.size() != points.size())
            return false;
        for (size_t i = 0; i < points.size(); ++i)
            if (points[i].id != selected[i].id)
                return false;
        return true;
    }
    // match[i]: the row of selected[i] in the previous system, or -1.
    void MatchPrevious(const std::vector<CDatum>& selected) {
        match.assign(selected.size(), -1);
        size_t p = 0;
        for (size_t i = 0; i < selected.size(); ++i) {
            while (p < points.size() && points[p].id < selected[i].id)
                ++p;
            if (p < points.size() && points[p].id == selected[i].id)
                match[i] = static_cast<int>(p);
        }
    }

    const CBasisFunction& f;
    // The solved system and the one being built, in turn: no allocation per node.
    RbfSystem systems[2];
    int current = 0;
    std::vector<CDatum> points;
    std::vector<int> match;
};

bool RadialBasisFunction_GridSearch(CGrid& grid, CData& data, const CSearch& search, const CBasisFunction& f,
                                    const CBreakLines& breaklines) {
    CProgress progress(kGridInit);
    progress.Start();
    CSearchEngine engine(search, data);
    if (!engine.Build(CFaultLines(), breaklines))
        return false;
    progress.SetText(kGridFill);
    progress.Start();
    EnsureNodes(grid);
    const NodeFrame frame(grid);
    const double total = static_cast<double>(frame.nRow) * frame.nCol;
    LocalSystem local(f);
    CData selected;
    for (int r = 0; r < frame.nRow; ++r)
        for (int j = 0; j < frame.nCol; ++j) {
            const int k = r % 2 == 0 ? j : frame.nCol - 1 - j;
            if (!engine.SelectNeighbors(frame.At(r, k), selected) || !local.Solve(selected.Points())) {
                grid.SetNode(r, k, grid.GetBlankVal());
                continue;
            }
            StoreEstimate(grid, r, k, local.EstimateAt(frame.At(r, k)));
            const double x = (r * frame.nCol + j) / total;
            if (!progress.SetFraction(0.6 * x + 1.2 * x * x - 0.8 * x * x * x))
                return false;
        }
    return true;
}

// The bordered system M = [[A, P^T], [P, 0]] of all data factorised once, by
// Gaussian elimination with partial pivoting (M is symmetric but indefinite).
class BorderedFactors {
public:
    enum Outcome { kFactorised, kSingular, kCancelled };

    Outcome Factorise(const CBasisFunction& f, const std::vector<CDatum>& points, CProgress& progress) {
        const int N = static_cast<int>(points.size()), m = f.Terms();
        s = N + m;
        a.assign(static_cast<size_t>(s) * s, 0.0);
        const double k0 = f.AtZero();
        for (int i = 0; i < N; ++i) {
            At(i, i) = k0;
            for (int j = 0; j < i; ++j)
                At(i, j) = At(j, i) = f(points[i], points[j]);
            const double p[3] = {1, points[i].x, points[i].y};
            for (int t = 0; t < m; ++t)
                At(i, N + t) = At(N + t, i) = p[t];
        }
        double largest = 0;
        for (double v : a)
            largest = std::max(largest, std::fabs(v));
        const double tiny = largest * DBL_EPSILON;
        pivot.resize(static_cast<size_t>(s));
        for (int k = 0; k < s; ++k) {
            int p = k;
            for (int i = k + 1; i < s; ++i)
                if (std::fabs(At(i, k)) > std::fabs(At(p, k)))
                    p = i;
            if (!(std::fabs(At(p, k)) > tiny))
                return kSingular;
            pivot[static_cast<size_t>(k)] = p;
            if (p != k)
                std::swap_ranges(&At(k, 0), &At(k, 0) + s, &At(p, 0));
            const double d = At(k, k);
            for (int i = k + 1; i < s; ++i) {
                const double l = At(i, k) / d;
                At(i, k) = l;
                if (l != 0)
                    for (int j = k + 1; j < s; ++j)
                        At(i, j) -= l * At(k, j);
            }
            if (!progress.SetProgress(k, 2 * s))
                return kCancelled;
        }
        return kFactorised;
    }

    // x becomes the solution of M y = x.
    void Solve(std::vector<double>& x) const {
        // The rows were exchanged whole, multipliers too: P M = L U.
        for (int k = 0; k < s; ++k)
            std::swap(x[static_cast<size_t>(k)], x[static_cast<size_t>(pivot[static_cast<size_t>(k)])]);
        for (int k = 0; k < s; ++k) {
            for (int i = k + 1; i < s; ++i)
                x[static_cast<size_t>(i)] -= At(i, k) * x[static_cast<size_t>(k)];
        }
        for (int i = s - 1; i >= 0; --i) {
            double v = x[static_cast<size_t>(i)];
            for (int j = i + 1; j < s; ++j)
                v -= At(i, j) * x[static_cast<size_t>(j)];
            x[static_cast<size_t>(i)] = v / At(i, i);
        }
    }

    int Size() const { return s; }

private:
    double& At(int i, int j) {
        return a[static_cast<size_t>(i) * static_cast<size_t>(s) + static_cast<size_t>(j)];
    }
    double At(int i, int j) const {
        return a[static_cast<size_t>(i) * static_cast<size_t>(s) + static_cast<size_t>(j)];
    }

    int s = 0;
    std::vector<double> a;
    std::vector<int> pivot;
};

// Leave-one-out of every datum from one factorisation of the whole system:
// the interpolant of the others (with the same polynomial) misses datum i by
// w_i / (M^-1)_ii, w the weights of all data, so its estimate there is
// z_i - w_i / (M^-1)_ii. One factorisation and a substitution per validation
// datum replace a solve of N - 1 rows per datum. kSingular when M cannot be
// factorised or a diagonal of its inverse vanishes: the caller then solves
// the systems of the others one by one.
BorderedFactors::Outcome LeaveOneOutByFactors(CResults& results, const std::vector<CDatum>& points,
                                              const CBasisFunction& f, CProgress& progress) {
    BorderedFactors factors;
    if (BorderedFactors::Outcome o = factors.Factorise(f, points, progress);
        o != BorderedFactors::kFactorised)
        return o;
    const int s = factors.Size(), N = static_cast<int>(points.size());
    std::vector<double> w(static_cast<size_t>(s), 0.0);
    for (int i = 0; i < N; ++i)
        w[static_cast<size_t>(i)] = points[static_cast<size_t>(i)].z;
    factors.Solve(w);
    const int count = static_cast<int>(results.Size());
    std::vector<double> estimates(static_cast<size_t>(count));
    std::vector<double> column(static_cast<size_t>(s));
    for (int k = 0; k < count; ++k) {
        const int j = results[k].Index();
        GRD_ASSERT(j >= 0 && j < N);
        std::fill(column.begin(), column.end(), 0.0);
        column[static_cast<size_t>(j)] = 1;
        factors.Solve(column);
        const double inverse = column[static_cast<size_t>(j)];
        const double e = points[static_cast<size_t>(j)].z - w[static_cast<size_t>(j)] / inverse;
        if (!(inverse != 0) || !std::isfinite(e))
            return BorderedFactors::kSingular;
        estimates[static_cast<size_t>(k)] = e;
        if (!progress.SetProgress(s + k * s / std::max(count, 1), 2 * s))
            return BorderedFactors::kCancelled;
    }
    for (int k = 0; k < count; ++k)
        SetEstimate(results[k], estimates[static_cast<size_t>(k)], N);
    return BorderedFactors::kFactorised;
}

// Leave-one-out over one system of N - 1 rows: the left-out datum changes
// place with the next validation datum, one row and column at a time. Taken
// when the whole system cannot be factorised.
bool RadialBasisFunction_CrossValidationAll(CResults& results, CData& data, const CBasisFunction& f) {
    CProgress progress(kCrossInterpolate);
    progress.Start();
    const std::vector<CDatum>& points = data.Points();
    switch (LeaveOneOutByFactors(results, points, f, progress)) {
    case BorderedFactors::kFactorised:
        return true;
    case BorderedFactors::kCancelled:
        return false;
    case BorderedFactors::kSingular:
        break;
    }
    const int N = static_cast<int>(points.size()), n = N - 1, m = f.Terms();
    std::vector<CDatum> rows(points.begin() + 1, points.end());
    RbfSystem s;
    s.Build(f, rows);
    std::vector<int> rowOf(N), datumOf(n);
    for (int q = 0; q < n; ++q)
        rowOf[q + 1] = q, datumOf[q] = q + 1;
    int out = 0;
    rowOf[0] = -1;
    CVector outK(n), outP(m);
    for (int q = 0; q < n; ++q)
        outK[q] = f(points[0], rows[q]);
    outP[0] = 1;
    if (m == 3)
        outP[1] = points[0].x, outP[2] = points[0].y;
    double outZ = points[0].z;

    const int count = static_cast<int>(results.Size());
    for (int k = 0; k < count; ++k) {
        CResult& res = results[k];
        const int j = res.Index();
        GRD_ASSERT(j >= 0 && j < N);
        const int r = rowOf[j];
        if (r >= 0) {
            for (int q = 0; q < n; ++q)
                if (q != r) {
                    std::swap(s.A(r, q), outK[q]);
                    s.A(q, r) = s.A(r, q);
                }
            for (int t = 0; t < m; ++t)
                std::swap(s.P(t, r), outP[t]);
            std::swap(s.z[r], outZ);
            datumOf[r] = out, rowOf[out] = r, rowOf[j] = -1, out = j;
            rows[r] = points[datumOf[r]];
        }
        if (!s.Solve(nullptr))
            return SingularSystem(progress);
        SetEstimate(res, Estimate(f, s, rows, RPoint(res.X(), res.Y())), N);
        if (!progress.SetProgress(k, count))
            return false;
    }
    return true;
}

bool RadialBasisFunction_CrossValidationSearch(CResults& results, const CCrossValidationRules& rules,
                                               CData& data, const CSearch& search, const CBasisFunction& f,
                                               const CBreakLines& breaklines) {
    CProgress progress(kCrossInit);
    progress.Start();
    CSearchEngine engine(search, data);
    if (!engine.Build(CFaultLines(), breaklines))
        return false;
    progress.SetText(kCrossInterpolate);
    progress.Start();
    const SearchValidation how{search.minCount + 1, true, true, false};
    return CrossValidateWithSearch(results, rules, engine, progress, how,
                                   [&](const RPoint& at, const std::vector<CDatum>& points, double& e, int&) {
                                       RbfSystem s;
                                       s.Build(f, points);
                                       if (!s.SolveLocal())
                                           return false;
                                       e = Estimate(f, s, points, at);
                                       return true;
                                   });
}

} // namespace

#define GRD_CHECK_RBF_PARAMETERS(search, basis, R2, angle, ratio, breaklines)                                \
    do {                                                                                                     \
        GRD_ASSERT((search).IsValid());                                                                      \
        GRD_ASSERT((basis) >= 0 && (basis) <= 4);                                                            \
        GRD_ASSERT((R2) >= 0);                                                                               \
        GRD_CHECK_ANISOTROPY(angle, ratio);                                                                  \
        GRD_ASSERT((breaklines).IsValid());                                                                  \
        GRD_ASSERT((breaklines).IsEmpty() || (search).type == 1);                                            \
    } while (0)

bool RadialBasisFunction_Grid(CGrid& grid, CData& data, CSearch& search, int basis, double R2, double angle,
                              double ratio, CBreakLines& breaklines) {
    GRD_CHECK_GRID_GEOMETRY(grid);
    GRD_CHECK_ACTIVE_DATA(data);
    const CSearch copy(search);
    GRD_CHECK_RBF_PARAMETERS(copy, basis, R2, angle, ratio, breaklines);
    const CBasisFunction f(basis, R2, angle, ratio);
    bool done;
    if (copy.type == 0) {
        done = RadialBasisFunction_GridAll(grid, data, f);
    } else {
        GRD_ASSERT(copy.type == 1);
        done = RadialBasisFunction_GridSearch(grid, data, copy, f, breaklines);
    }
    grid.UpdateZLimits();
    return done;
}

bool RadialBasisFunction_CrossValidation(CResults& results, CCrossValidationRules& rules, CData& data,
                                         CSearch& search, int basis, double R2, double angle, double ratio,
                                         CBreakLines& breaklines) {
    GRD_ASSERT(rules.IsValid());
    GRD_CHECK_ACTIVE_DATA(data);
    const CSearch copy(search);
    GRD_CHECK_RBF_PARAMETERS(copy, basis, R2, angle, ratio, breaklines);
    if (!results.LoadRandomSubset(data, rules))
        return GRD_REPORT_ERROR(0, kNoValidationPoints);
    const CBasisFunction f(basis, R2, angle, ratio);
    if (copy.type == 0)
        return RadialBasisFunction_CrossValidationAll(results, data, f);
    GRD_ASSERT(copy.type == 1);
    return RadialBasisFunction_CrossValidationSearch(results, rules, data, copy, f, breaklines);
}

} // namespace grd
