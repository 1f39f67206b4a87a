// Polynomial regression: one least-squares surface over all data, a trend
// that does not honour the data, evaluated at every node or validation point.
#include <meshcore/GriddingMethods.h>

#include <cfloat>
#include <cmath>

#include "GriddingCommon.h"
#include "LinearSolvers.h"
#include "Matrix.h"

namespace grd {

namespace {

constexpr int kMaxPower = 15;
// With both powers at 15 no term exceeds a total of 30, so a limit of 30 or 31 drops none and
// leaves 16 * 16 = 256 terms.
constexpr int kMaxTotalPower = 31;
// Compared with natural logarithms: e^308 is about 10^134, and even the square of such a value,
// about 10^267, still fits a double.
constexpr double kLargestLogarithm = 308;

const char* const kTooFewData = "对于请求的多项式回归而言数据不足， 详细信息请查看帮助或用户手册....";
const char* const kOrderTooHigh = "对于数据集而言请求的最大的多项式阶次太大， 详细信息请查看帮助或手册....";
const char* const kGridBuild = "正在使用多项式回归方法进行网格化 : 正在创建回归方程式， 请务必耐心等待....";
const char* const kGridSolve = "正在使用多项式回归方法进行网格化 : 正在解回归方程式， 请务必耐心等待.....";
const char* const kGridGeneral = "正在使用多项式回归方法进行网格化 : 正在使用普遍性求解， 请等待....";
const char* const kGridFill = "正在使用多项式回归方法进行网格化 : 正在填充网格 ..........";
const char* const kCrossBuild =
    "正在使用多项式回归方法进行交叉验证 : 正在创建回归方程式， 请务必耐心等待 .........";
const char* const kCrossSolve =
    "正在使用多项式回归方法进行交叉验证 : 正在解回归方程式， 请务必耐心等待 ..........";
const char* const kCrossGeneral =
    "正在使用多项式回归方法进行交叉验证 : 正在进行普遍性求解， 请耐心等待......";
const char* const kCrossInterpolate = "正在使用多项式回归方法进行交叉验证 : 正在插值， 请耐心等待.....";

constexpr int kErrSingularRegression = 25031;

// The terms x^i y^j of one surface, i outer and j inner, by running products.
class Terms {
public:
    // Counts with the same loop bounds as Values, and the two must stay alike, because the count
    // sizes the vectors that Values fills. With maxX = maxY = maxTotal = 2, i = 0 gives three
    // terms, i = 1 two and i = 2 one: 6 in all.
    Terms(int maxX, int maxY, int maxTotal) : maxX(maxX), maxY(maxY), maxTotal(maxTotal) {
        for (int i = 0; i <= maxX; ++i)
            for (int j = 0; j <= maxY && i + j <= maxTotal; ++j)
                ++count;
    }
    int Count() const { return count; }
    // Needs room for Count() entries in t. For powers and total of 2 the order is 1, y, y^2, x,
    // xy, x^2, so x = 2, y = 3 gives 1, 3, 9, 2, 6, 4.
    void Values(double x, double y, CVector& t) const {
        int k = 0;
        double xi = 1;
        for (int i = 0; i <= maxX; ++i, xi *= x) {
            double term = xi;
            for (int j = 0; j <= maxY && i + j <= maxTotal; ++j, term *= y)
                t[k++] = term;
        }
    }
    // The coefficients must come from a fit with the same terms, since they are matched by
    // position alone. t is scratch space owned by the caller, which saves an allocation at every
    // node.
    double Evaluate(const CVector& a, double x, double y, CVector& t) const {
        Values(x, y, t);
        double z = 0;
        for (int k = 0; k < count; ++k)
            z += a[k] * t[k];
        return z;
    }

private:
    int maxX, maxY, maxTotal;
    int count = 0;
};

struct Captions {
    const char* build;
    const char* solve;
    const char* general;
};

// Accumulates the normal equations over every datum and solves them; a is the
// solution. False on cancel, or after message 25031 when both solvers fail.
bool Fit(CData& data, const Terms& terms, CProgress& progress, const Captions& text, CVector& a) {
    const int T = terms.Count();
    // The sums below are accumulated with +=, so M and b have to start at zero.
    CMatrix M(T, T);
    CVector b(T), t(T);
    const std::vector<CDatum>& points = data.Points();
    const int n = static_cast<int>(points.size());
    for (int p = 0; p < n; ++p) {
        terms.Values(points[p].x, points[p].y, t);
        for (int k = 0; k < T; ++k) {
            // M is symmetric, so only the lower triangle is summed: 21 products per datum instead
            // of 36 for 6 terms. The loop after the data mirrors it, so that both solvers are
            // given a full matrix.
            for (int l = 0; l <= k; ++l)
                M(k, l) += t[k] * t[l];
            b[k] += points[p].z * t[k];
        }
        if (!progress.SetProgress(p, n))
            return false;
    }
    for (int k = 0; k < T; ++k)
        for (int l = 0; l < k; ++l)
            M(l, k) = M(k, l);
    progress.SetText(text.solve);
    // The factorization works on a copy and the solution on a copy of b, which keeps M and b
    // intact for the general solver if this attempt fails.
    CMatrix factor(M);
    a = b;
    // Dependent terms can make this fail: if every datum has x = 2, the x term is twice the
    // constant term, and M is singular.
    if (CholeskyDecompose(factor) && CholeskySolve(factor, a))
        return true;
    progress.SetText(text.general);
    if (SolvePseudoInverse(M, b, a))
        return true;
    // Tells a cancel during the general solution, which returns without a message, from a true
    // failure, which is reported.
    if (!progress.Continue())
        return false;
    return GRD_REPORT_ERROR(kErrSingularRegression);
}

// The two checks that report rather than raise: enough data for the terms,
// and powers whose values fit a double over the data's extent.
bool CheckOrders(CData& data, int maxX, int maxY, int maxTotal, const Terms& terms) {
    // Fewer data than terms cannot determine the coefficients; an equal number passes, so 6 terms
    // need at least 6 data.
    if (terms.Count() > static_cast<int>(data.Size()))
        return GRD_REPORT_ERROR(0, kTooFewData);
    const double ax = std::max(std::fabs(data.XMinimum()), std::fabs(data.XMaximum()));
    const double ay = std::max(std::fabs(data.YMinimum()), std::fabs(data.YMaximum()));
    int px, py;
    // The coordinate of larger magnitude gets its full power and the other what the total leaves.
    // With ax = 10, ay = 1000, maxX = 3, maxY = 2 and maxTotal = 4, py = 2 and px = min(3, 2) = 2.
    if (ax <= ay) {
        py = maxY;
        px = std::min(maxX, maxTotal - maxY);
    } else {
        px = maxX;
        py = std::min(maxY, maxTotal - maxX);
    }
    // Adding logarithms avoids computing a power that might overflow. In the example above, 2 *
    // 2.30 + 2 * 6.91 is about 18.4, far below the limit.
    if (px * std::log(ax) + py * std::log(ay) > kLargestLogarithm)
        return GRD_REPORT_ERROR(0, kOrderTooHigh);
    return true;
}

#define GRD_CHECK_POWERS(maxX, maxY, maxTotal)                                                               \
    do {                                                                                                     \
        GRD_ASSERT((maxX) >= 0 && (maxX) <= kMaxPower);                                                      \
        GRD_ASSERT((maxY) >= 0 && (maxY) <= kMaxPower);                                                      \
        GRD_ASSERT((maxTotal) >= 0 && (maxTotal) <= kMaxTotalPower);                                         \
    } while (0)

// Fits once, then evaluates the surface row by row. A cancel while filling leaves the grid partly
// overwritten.
bool PolynomialRegression_GridAll(CGrid& grid, CData& data, const Terms& terms,
                                  std::vector<double>& coefficients) {
    CProgress progress(kGridBuild);
    progress.Start();
    CVector a;
    if (!Fit(data, terms, progress, {kGridBuild, kGridSolve, kGridGeneral}, a))
        return false;
    progress.SetText(kGridFill);
    progress.Start();
    EnsureNodes(grid);
    const int nRow = grid.GetNRow(), nCol = grid.GetNCol();
    const double dx = NodeSpacing(grid.GetXMin(), grid.GetXMax(), nCol);
    const double dy = NodeSpacing(grid.GetYMin(), grid.GetYMax(), nRow);
    CVector t(terms.Count());
    for (int r = 0; r < nRow; ++r) {
        const double y = grid.GetYMin() + r * dy;
        for (int k = 0; k < nCol; ++k)
            grid.SetNode(r, k, terms.Evaluate(a, grid.GetXMin() + k * dx, y, t));
        if (!progress.SetProgress(r, nRow))
            return false;
    }
    // Reached only when the grid is complete, so a failed or cancelled run leaves the caller's
    // coefficients unchanged. They are in the order of Terms, y powers running fastest.
    coefficients.assign(a.Elements(), a.Elements() + a.Count());
    return true;
}

bool PolynomialRegression_CrossValidationAll(CResults& results, CData& data, const Terms& terms) {
    CProgress progress(kCrossBuild);
    progress.Start();
    CVector a;
    if (!Fit(data, terms, progress, {kCrossBuild, kCrossSolve, kCrossGeneral}, a))
        return false;
    progress.SetText(kCrossInterpolate);
    progress.Start();
    CVector t(terms.Count());
    const int n = static_cast<int>(results.Size());
    for (int k = 0; k < n; ++k) {
        CResult& r = results[k];
        // One fit serves every validation point, so each result records the full number of data as
        // used.
        SetEstimate(r, terms.Evaluate(a, r.X(), r.Y(), t), static_cast<int>(data.Size()));
        if (!progress.SetProgress(k, n))
            return false;
    }
    return true;
}

} // namespace

bool PolynomialRegression_Grid(CGrid& grid, CData& data, int maxX, int maxY, int maxTotal,
                               std::vector<double>& coefficients) {
    GRD_CHECK_GRID_GEOMETRY(grid);
    GRD_CHECK_ACTIVE_DATA(data);
    GRD_CHECK_POWERS(maxX, maxY, maxTotal);
    const Terms terms(maxX, maxY, maxTotal);
    // Rejected orders return before the grid or its z limits are touched.
    if (!CheckOrders(data, maxX, maxY, maxTotal, terms))
        return false;
    const bool done = PolynomialRegression_GridAll(grid, data, terms, coefficients);
    grid.UpdateZLimits();
    return done;
}

bool PolynomialRegression_CrossValidation(CResults& results, CCrossValidationRules& rules, CData& data,
                                          int maxX, int maxY, int maxTotal) {
    GRD_ASSERT(rules.IsValid());
    GRD_CHECK_ACTIVE_DATA(data);
    GRD_CHECK_POWERS(maxX, maxY, maxTotal);
    const Terms terms(maxX, maxY, maxTotal);
    if (!CheckOrders(data, maxX, maxY, maxTotal, terms))
        return false;
    // Drawn after the order checks, so that rejected orders leave results as they were.
    if (!results.LoadRandomSubset(data, rules))
        return GRD_REPORT_ERROR(0, kNoValidationPoints);
    return PolynomialRegression_CrossValidationAll(results, data, terms);
}

} // namespace grd
