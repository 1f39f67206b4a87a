// Modified Shepard gridding: every datum carries a local quadratic (its nodal
// function) fitted by weighted least squares to its nearest neighbours, and
// each node takes the weighted mean of the nodal functions whose radius of
// influence reaches it. Distances are measured in units of the search
// ellipse; a smoothing value added to every distance and radius lets the
// surface leave the data.
#include <meshcore/GriddingMethods.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <meshcore/Anisotropy.h>
#include <meshcore/FaultModel.h>

#include "Constants.h"
#include "GriddingCommon.h"
#include "LinearSolvers.h"
#include "Matrix.h"
#include "SearchEngine.h"
#include "SlowCrossValidation.h"

namespace grd {

namespace {

const char* const kGrid = "正在使用改进谢别德方法进行网格化 : 正在计算局部形状函数， 请耐心等待 .......";
const char* const kCross = "正在使用改进谢别德方法进行交叉验证， 请耐心等待....";

constexpr double kFloatMax = 3.4028234663852886e38;
constexpr double kFloatMin = 1.1754943508222875e-38;
constexpr int kMaxNeighbors = 32767;
const double kTiny = std::exp(2.302585092994046 * -153.5); // 10^-153.5
const double kHuge = 1 / kTiny;
constexpr int kQuadraticTerms = 5;

// What every nodal function of one call reads: the smoothing, the metric of
// the ellipse and the size of a support rectangle per unit radius.
class ShepardSettings {
public:
    ShepardSettings(double smoothing, double angle, double radius1, double radius2)
        : smoothing(smoothing), metric(angle, radius1, radius2) {
        GRD_ASSERT(smoothing >= 0);
        const double A = metric.GetA(), B = metric.GetB(), C = metric.GetC();
        const double det = 4 * A * C - B * B;
        GRD_ASSERT(std::fabs(det) >= DBL_MIN);
        fx = 4 * std::sqrt(C / det);
        fy = 4 * std::sqrt(A / det);
    }

    double smoothing;
    CAnisotropy metric;
    double fx = 0, fy = 0;
};

class NodalFunction {
public:
    // Fits the function of datum k to its quadratic set; the weighting set gives its radius.
    NodalFunction(const ShepardSettings& settings, const CDatum& k, const std::vector<CDatum>& quadratic,
                  const std::vector<CDatum>& weighting);

    double Value(const RPoint& p) const {
        const RPoint uv = settings.metric.ToIsotropic(RPoint(p.x - centre.x, p.y - centre.y));
        const double u = uv.x, v = uv.y;
        return z + c[0] * u + c[1] * v + c[2] * u * v + c[3] * u * u + c[4] * v * v;
    }
    double Weight(const RPoint& p) const {
        const double d = settings.metric.Distance(centre, p) + settings.smoothing;
        if (d >= R)
            return 0;
        if (d <= kTiny)
            return kHuge;
        const double w = (R - d) / (R * d);
        return w * w;
    }
    // Half the width and height of the box outside which the weight is 0.
    double HalfWidth() const { return settings.fx * R / 2; }
    double HalfHeight() const { return settings.fy * R / 2; }
    const RPoint& Centre() const { return centre; }

private:
    bool Fit(const std::vector<CDatum>& quadratic, double Rq, int terms);

    const ShepardSettings& settings;
    RPoint centre;
    double z;
    double c[kQuadraticTerms] = {};
    double R = 0;
};

NodalFunction::NodalFunction(const ShepardSettings& settings, const CDatum& k,
                             const std::vector<CDatum>& quadratic, const std::vector<CDatum>& weighting)
    : settings(settings), centre(k.x, k.y), z(k.z) {
    double far2 = 0;
    for (const CDatum& d : weighting)
        far2 = std::max(far2, settings.metric.Distance2(centre, RPoint(d.x, d.y)));
    R = std::max(std::sqrt(far2), kTiny) + settings.smoothing;
    double far = 0;
    for (const CDatum& d : quadratic)
        far = std::max(far, settings.metric.Distance(centre, RPoint(d.x, d.y)));
    const double Rq = std::max(1.01 * far, kTiny);
    const int n = static_cast<int>(quadratic.size());
    if (n > 5 && Fit(quadratic, Rq, 5))
        return;
    if (n >= 3 && Fit(quadratic, Rq, 2))
        return;
    std::fill(c, c + kQuadraticTerms, 0.0);
}

// The weighted least-squares fit of the first `terms` coefficients; the
// linear fit (2 terms) gives no weight to data at Rq or beyond.
bool NodalFunction::Fit(const std::vector<CDatum>& quadratic, double Rq, int terms) {
    const int n = static_cast<int>(quadratic.size());
    CMatrix A(n, terms);
    CVector b(n), x(terms);
    for (int r = 0; r < n; ++r) {
        const CDatum& d = quadratic[r];
        const RPoint p(d.x, d.y);
        const double dist = settings.metric.Distance(centre, p);
        GRD_ASSERT(!(dist > Rq));
        double w = dist <= kTiny ? kHuge : (Rq - dist) / (dist * Rq);
        if (terms == 2 && dist >= Rq)
            w = 0;
        const RPoint uv = settings.metric.ToIsotropic(RPoint(p.x - centre.x, p.y - centre.y));
        const double row[kQuadraticTerms] = {uv.x, uv.y, uv.x * uv.y, uv.x * uv.x, uv.y * uv.y};
        for (int t = 0; t < terms; ++t)
            A(r, t) = row[t] * w;
        b[r] = (d.z - z) * w;
    }
    if (!LeastSquaresQR(A, x, b))
        return false;
    std::fill(c, c + kQuadraticTerms, 0.0);
    for (int t = 0; t < terms; ++t)
        c[t] = x[t];
    return true;
}

// The quadratic and the weighting neighbour searches of one call.
class ShepardSearches {
public:
    ShepardSearches(CData& data, int nQ, int nW, double angle, double radius1, double radius2)
        : quadratic(CSearch(1, angle, radius1, radius2, 1, nQ + 1, 1, 1, nQ + 1), data),
          weighting(CSearch(1, angle, radius1, radius2, 1, nW + 1, 1, 1, nW + 1), data) {}
    bool Build() {
        return quadratic.Build(CFaultLines(), CBreakLines()) && weighting.Build(CFaultLines(), CBreakLines());
    }
    // Both sets around p, whatever the searches answer.
    void Select(const RPoint& p, CData& q, CData& w) {
        quadratic.SelectNeighbors(p, q);
        weighting.SelectNeighbors(p, w);
    }

private:
    CSearchEngine quadratic, weighting;
};

// The node index range of [lo + k * size] inside [a, b]; every node for size 0.
void BoxWindow(double a, double b, double lo, double size, int n, int& first, int& last) {
    if (!(size > 0)) {
        first = 0, last = n - 1;
        return;
    }
    const double f = std::ceil((a - lo) / size), l = std::floor((b - lo) / size);
    first = f < 0 ? 0 : (f > n ? n : static_cast<int>(f));
    last = l > n - 1 ? n - 1 : (l < -1 ? -1 : static_cast<int>(l));
}

bool GridShepard(CGrid& grid, CData& data, const ShepardSettings& settings, ShepardSearches& searches) {
    const int nRow = grid.GetNRow(), nCol = grid.GetNCol();
    const double x0 = grid.GetXMin(), y0 = grid.GetYMin();
    const double xSize = NodeSpacing(x0, grid.GetXMax(), nCol), ySize = NodeSpacing(y0, grid.GetYMax(), nRow);
    NumArray2<double> S(nRow, nCol), W(nRow, nCol);
    CProgress progress(kGrid);
    progress.Start();
    CData q, w;
    const int n = static_cast<int>(data.Size());
    for (int k = 0; k < n; ++k) {
        const CDatum& d = data[k];
        searches.Select(RPoint(d.x, d.y), q, w);
        const NodalFunction f(settings, d, q.Points(), w.Points());
        int i0, i1, j0, j1;
        BoxWindow(d.y - f.HalfHeight(), d.y + f.HalfHeight(), y0, ySize, nRow, i0, i1);
        BoxWindow(d.x - f.HalfWidth(), d.x + f.HalfWidth(), x0, xSize, nCol, j0, j1);
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) {
                const RPoint node(j * xSize + x0, i * ySize + y0);
                const double weight = f.Weight(node);
                if (weight > 0) {
                    S(i, j) += f.Value(node) * weight;
                    W(i, j) += weight;
                }
            }
        if (!progress.SetProgress(k, n))
            return false;
    }
    EnsureNodes(grid);
    for (int i = 0; i < nRow; ++i)
        for (int j = 0; j < nCol; ++j)
            grid.SetNode(i, j, W(i, j) > kNearZero ? S(i, j) / W(i, j) : grid.GetBlankVal());
    return true;
}

void DropExcluded(std::vector<CDatum>& points, const CResult& r, const CCrossValidationRules& rules) {
    RemoveExcludedData(points, [&](const CDatum& d) { return IsExcludedClosed(d, r, rules); });
}

// Every datum's nodal function refitted for every validation point: the
// plain form, which the faster one below must reproduce.
bool CrossValidateShepardRefitAll(CResults& results, const CCrossValidationRules& rules, CData& data,
                                  const ShepardSettings& settings, ShepardSearches& searches) {
    CProgress progress(kCross);
    progress.Start();
    CData q, w;
    const int n = static_cast<int>(results.Size());
    for (int k = 0; k < n; ++k) {
        CResult& r = results[k];
        const RPoint at(r.X(), r.Y());
        double S = 0, W = 0;
        int count = 0;
        for (const CDatum& d : data.Points()) {
            if (IsExcludedClosed(d, r, rules))
                continue;
            searches.Select(RPoint(d.x, d.y), q, w);
            DropExcluded(q.Points(), r, rules);
            DropExcluded(w.Points(), r, rules);
            const NodalFunction f(settings, d, q.Points(), w.Points());
            const double weight = f.Weight(at);
            if (weight > 0) {
                S += f.Value(at) * weight;
                W += weight;
                ++count;
            }
        }
        if (W > kNearZero)
            SetEstimate(r, S / W, count);
        else
            r.Deactivate(CResult::kInterpolationFailure);
        if (!progress.SetProgress(k, n))
            return false;
    }
    return true;
}

// The nodal functions of all data fitted once, with the neighbour sets they
// came from, and a bucket index of their support rectangles. A validation
// point reaches only the functions whose rectangle holds it, and of those
// only the ones whose neighbour sets hold an excluded datum differ from
// their all-data fit: those alone are fitted again. The sums run over the
// data in their order, as in the plain form, so every estimate is the same
// to the bit.
class ShepardCache {
public:
    ShepardCache(CData& data, const ShepardSettings& settings, ShepardSearches& searches);

    // The data whose support rectangle may hold p, ascending.
    const std::vector<int>& Candidates(const RPoint& p) const {
        return cells[static_cast<size_t>(Cell(p.y, y0, cellHeight)) * side + Cell(p.x, x0, cellWidth)];
    }
    const NodalFunction& Function(int k) const { return functions[k]; }
    const std::vector<CDatum>& Quadratic(int k) const { return quadratic[k]; }
    const std::vector<CDatum>& Weighting(int k) const { return weighting[k]; }

private:
    // The cell of v along one axis, the nearest one outside the data's box:
    // a rectangle that reaches beyond the box enters that cell too.
    int Cell(double v, double lo, double size) const {
        const double c = (v - lo) / size;
        return c >= 1 ? std::min(static_cast<int>(c), side - 1) : 0;
    }
    struct Box {
        double x0, y0, x1, y1;
    };
    void Index(const std::vector<Box>& boxes, const std::vector<RPoint>& centres);

    std::vector<NodalFunction> functions;
    std::vector<std::vector<CDatum>> quadratic, weighting;
    double x0 = 0, y0 = 0, cellWidth = 1, cellHeight = 1;
    int side = 1;
    std::vector<std::vector<int>> cells;
};

ShepardCache::ShepardCache(CData& data, const ShepardSettings& settings, ShepardSearches& searches) {
    const int n = static_cast<int>(data.Size());
    functions.reserve(n);
    quadratic.resize(n);
    weighting.resize(n);
    std::vector<Box> boxes;
    std::vector<RPoint> centres;
    boxes.reserve(n);
    centres.reserve(n);
    CData q, w;
    for (int k = 0; k < n; ++k) {
        const CDatum& d = data[k];
        searches.Select(RPoint(d.x, d.y), q, w);
        quadratic[k] = q.Points();
        weighting[k] = w.Points();
        // What the plain form keeps of the sets when nothing is excluded.
        q.Points().erase(RemoveInactiveData(q.Points()), q.Points().end());
        w.Points().erase(RemoveInactiveData(w.Points()), w.Points().end());
        functions.emplace_back(settings, d, q.Points(), w.Points());
        // A little wider than the rectangle, so that rounding in the
        // distance cannot put a reached point outside it.
        const double hw = functions.back().HalfWidth() * (1 + 1e-6),
                     hh = functions.back().HalfHeight() * (1 + 1e-6);
        boxes.push_back({d.x - hw, d.y - hh, d.x + hw, d.y + hh});
        centres.emplace_back(d.x, d.y);
    }
    Index(boxes, centres);
}

void ShepardCache::Index(const std::vector<Box>& boxes, const std::vector<RPoint>& centres) {
    const size_t n = boxes.size();
    double x1 = -DBL_MAX, y1 = -DBL_MAX;
    x0 = DBL_MAX, y0 = DBL_MAX;
    for (const RPoint& c : centres)
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x), y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    // The cells a box enters along one axis.
    const auto range = [&](double lo, double hi, double origin, double size, int& first, int& last) {
        first = static_cast<int>(std::max(0.0, std::floor((lo - origin) / size)));
        last = static_cast<int>(std::min<double>(side - 1, std::floor((hi - origin) / size)));
    };
    // A few data per cell, fewer cells while the boxes would enter too many.
    side = std::max(1, std::min(1024, static_cast<int>(std::sqrt(static_cast<double>(n) / 4))));
    for (;;) {
        cellWidth = x1 > x0 ? (x1 - x0) / side : 1;
        cellHeight = y1 > y0 ? (y1 - y0) / side : 1;
        if (side == 1)
            break;
        size_t entries = 0;
        for (const Box& b : boxes) {
            int i0, i1, j0, j1;
            range(b.x0, b.x1, x0, cellWidth, i0, i1);
            range(b.y0, b.y1, y0, cellHeight, j0, j1);
            entries += static_cast<size_t>(i1 - i0 + 1) * static_cast<size_t>(j1 - j0 + 1);
        }
        if (entries <= 16 * n + 1024)
            break;
        side /= 2;
    }
    cells.assign(static_cast<size_t>(side) * side, {});
    for (size_t k = 0; k < n; ++k) {
        int i0, i1, j0, j1;
        range(boxes[k].x0, boxes[k].x1, x0, cellWidth, i0, i1);
        range(boxes[k].y0, boxes[k].y1, y0, cellHeight, j0, j1);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i)
                cells[static_cast<size_t>(j) * side + i].push_back(static_cast<int>(k));
    }
}

bool HoldsExcluded(const std::vector<CDatum>& points, const CResult& r, const CCrossValidationRules& rules) {
    return std::any_of(points.begin(), points.end(),
                       [&](const CDatum& d) { return d.id != 0 && IsExcludedClosed(d, r, rules); });
}

bool CrossValidateShepard(CResults& results, const CCrossValidationRules& rules, CData& data,
                          const ShepardSettings& settings, ShepardSearches& searches) {
    CProgress progress(kCross);
    progress.Start();
    const ShepardCache cache(data, settings, searches);
    std::vector<CDatum> q, w;
    const int n = static_cast<int>(results.Size());
    for (int k = 0; k < n; ++k) {
        CResult& r = results[k];
        const RPoint at(r.X(), r.Y());
        double S = 0, W = 0;
        int count = 0;
        for (const int j : cache.Candidates(at)) {
            const CDatum& d = data[j];
            if (IsExcludedClosed(d, r, rules))
                continue;
            double weight, value;
            if (HoldsExcluded(cache.Quadratic(j), r, rules) || HoldsExcluded(cache.Weighting(j), r, rules)) {
                q = cache.Quadratic(j);
                w = cache.Weighting(j);
                DropExcluded(q, r, rules);
                DropExcluded(w, r, rules);
                const NodalFunction f(settings, d, q, w);
                weight = f.Weight(at);
                value = weight > 0 ? f.Value(at) : 0;
            } else {
                const NodalFunction& f = cache.Function(j);
                weight = f.Weight(at);
                value = weight > 0 ? f.Value(at) : 0;
            }
            if (weight > 0) {
                S += value * weight;
                W += weight;
                ++count;
            }
        }
        if (W > kNearZero)
            SetEstimate(r, S / W, count);
        else
            r.Deactivate(CResult::kInterpolationFailure);
        if (!progress.SetProgress(k, n))
            return false;
    }
    return true;
}

} // namespace

#define GRD_CHECK_SHEPARD_PARAMETERS(smoothing, nQ, nW, angle, radius1, radius2)                             \
    do {                                                                                                     \
        GRD_ASSERT((smoothing) >= 0);                                                                        \
        GRD_ASSERT((smoothing) <= kFloatMax);                                                                \
        GRD_ASSERT((nQ) >= 1);                                                                               \
        GRD_ASSERT((nQ) < kMaxNeighbors);                                                                    \
        GRD_ASSERT((nW) >= 1);                                                                               \
        GRD_ASSERT((nW) < kMaxNeighbors);                                                                    \
        GRD_ASSERT((angle) >= -360);                                                                         \
        GRD_ASSERT((angle) <= 360);                                                                          \
        GRD_ASSERT((radius1) >= kFloatMin);                                                                  \
        GRD_ASSERT((radius2) >= kFloatMin);                                                                  \
    } while (0)

bool ModifiedShepard_Grid(CGrid& grid, CData& data, double smoothing, int quadraticNeighbors,
                          int weightingNeighbors, double angle, double radius1, double radius2) {
    GRD_CHECK_GRID_GEOMETRY(grid);
    GRD_CHECK_ACTIVE_DATA(data);
    GRD_CHECK_SHEPARD_PARAMETERS(smoothing, quadraticNeighbors, weightingNeighbors, angle, radius1, radius2);
    ShepardSearches searches(data, quadraticNeighbors, weightingNeighbors, angle, radius1, radius2);
    if (!searches.Build())
        return false;
    const ShepardSettings settings(smoothing, angle, radius1, radius2);
    const bool done = GridShepard(grid, data, settings, searches);
    grid.UpdateZLimits();
    return done;
}

namespace {

bool ShepardCrossValidation(CResults& results, CCrossValidationRules& rules, CData& data, double smoothing,
                            int quadraticNeighbors, int weightingNeighbors, double angle, double radius1,
                            double radius2, bool refitAll) {
    GRD_ASSERT(rules.IsValid());
    GRD_CHECK_ACTIVE_DATA(data);
    GRD_CHECK_SHEPARD_PARAMETERS(smoothing, quadraticNeighbors, weightingNeighbors, angle, radius1, radius2);
    if (!results.LoadRandomSubset(data, rules))
        return GRD_REPORT_ERROR(0, kNoValidationPoints);
    ShepardSearches searches(data, quadraticNeighbors, weightingNeighbors, angle, radius1, radius2);
    if (!searches.Build())
        return false;
    const ShepardSettings settings(smoothing, angle, radius1, radius2);
    return refitAll ? CrossValidateShepardRefitAll(results, rules, data, settings, searches)
                    : CrossValidateShepard(results, rules, data, settings, searches);
}

} // namespace

bool ModifiedShepard_CrossValidation(CResults& results, CCrossValidationRules& rules, CData& data,
                                     double smoothing, int quadraticNeighbors, int weightingNeighbors,
                                     double angle, double radius1, double radius2) {
    return ShepardCrossValidation(results, rules, data, smoothing, quadraticNeighbors, weightingNeighbors,
                                  angle, radius1, radius2, false);
}

bool ModifiedShepard_CrossValidationRefitAll(CResults& results, CCrossValidationRules& rules, CData& data,
                                             double smoothing, int quadraticNeighbors, int weightingNeighbors,
                                             double angle, double radius1, double radius2) {
    return ShepardCrossValidation(results, rules, data, smoothing, quadraticNeighbors, weightingNeighbors,
                                  angle, radius1, radius2, true);
}

} // namespace grd
