// Natural neighbour gridding: each node inside the hull gets the mean of the
// data weighted by the areas that their Voronoi cells would lose to it. The
// areas are gathered triangle by triangle: every Delaunay triangle whose
// circumcircle holds the node adds, for each corner, the signed area of a
// small triangle of circumcentres. All geometry lives in the isotropic frame.
#include <meshcore/GriddingMethods.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include <meshcore/Anisotropy.h>

#include "Constants.h"
#include "GriddingCommon.h"
#include "Random.h"
#include "SlowCrossValidation.h"
#include "StarRemoval.h"
#include "TriangulationVertices.h"

namespace grd {

namespace {

const char* const kGridInit = "正在使用自然邻点插值方法进行网格化 : 正在初始化 ......";
const char* const kGridExterior = "正在使用自然邻点插值方法进行网格化 : 正在识别外部的节点， 请耐心等待.....";
const char* const kGridPass = "正在使用自然邻点插值方法进行网格化 : 通过 %d ............";
const char* const kCross = "正在使用自然邻点插值方法进行交叉验证， 请务必耐心等待...";
const char* const kCrossPoint = "正在使用自然邻点插值方法进行交叉验证 : 第 %d 个点共 %d 个点， 请等待.";

constexpr int kMaxPasses = 10;
constexpr int kMaxAttempts = 10;
constexpr double kCoincidence = 1e-9;
constexpr double kDegenerateScale = 10000;
constexpr double kBand = 0.4;
constexpr double kZMargin = 1e-5;

enum NodeState : uint8_t { kPending = 0, kFinished = 1, kDisplaced = 2, kExterior = 3 };

// A random value in [-1, 1] with the range of the C runtime's generator.
double Jitter(CRandom& random) {
    return 2.0 * random.Next() / CRandom::kMax - 1.0;
}

// The data's z interval that an interpolated value may not leave.
struct ZLimits {
    double low, high;
    explicit ZLimits(CData& data)
        : low(data.ZMinimum() - kZMargin * data.ZRange()), high(data.ZMaximum() + kZMargin * data.ZRange()) {}
    bool Admits(double v) const { return v >= low && v <= high; }
};

// The longer diagonal of a rectangle in the isotropic frame.
double IsotropicDiagonal(const CAnisotropy& metric, double x0, double x1, double y0, double y1) {
    const RPoint a = metric.ToIsotropic(RPoint(x1 - x0, y0 - y1));
    const RPoint b = metric.ToIsotropic(RPoint(x1 - x0, y1 - y0));
    return std::max(std::hypot(a.x, a.y), std::hypot(b.x, b.y));
}

// One Delaunay triangle in the isotropic frame with its circumcircle.
struct Corner {
    RPoint p;
    double z;
};
struct Cell {
    Corner a, b, c;
    double sign;
    RCircle circle;
};

Cell MakeCell(const CData& data, const CAnisotropy& metric, const std::vector<CTriVertex>& vertices,
              const CDelaunay::Triangle& t) {
    auto corner = [&](int v) {
        const CDatum& d = data[vertices[v].Index()];
        return Corner{metric.ToIsotropic(RPoint(d.x, d.y)), d.z};
    };
    Cell cell{corner(t.a), corner(t.b), corner(t.c), 1, RCircle()};
    cell.sign = RTriangle(cell.a.p, cell.b.p, cell.c.p).IsCounterClockwise() ? 1 : -1;
    cell.circle = RCircle(cell.a.p, cell.b.p, cell.c.p, true);
    return cell;
}

enum class Contribution { kNone, kCoincident, kAreas, kDegenerate };

// What the triangle gives at p: a coincidence with a corner (S, W set), the
// three areas (added to S, W), nothing, or a degenerate circle.
Contribution Contribute(const Cell& cell, const RPoint& p, double t, double F, double& S, double& W) {
    for (const Corner* k : {&cell.a, &cell.b, &cell.c})
        if (Distance2(k->p, p) < t) {
            S = k->z, W = 1;
            return Contribution::kCoincident;
        }
    if (!cell.circle.Contains(p))
        return Contribution::kNone;
    const RCircle ka(p, cell.b.p, cell.c.p, true), kb(p, cell.c.p, cell.a.p, true),
        kc(p, cell.a.p, cell.b.p, true);
    if (ka.radius > F || kb.radius > F || kc.radius > F)
        return Contribution::kDegenerate;
    const RPoint& C = cell.circle.centre;
    const double aa = cell.sign * SignedArea(kb.centre, kc.centre, C);
    const double ab = cell.sign * SignedArea(kc.centre, ka.centre, C);
    const double ac = cell.sign * SignedArea(ka.centre, kb.centre, C);
    S += aa * cell.a.z + ab * cell.b.z + ac * cell.c.z;
    W += aa + ab + ac;
    return Contribution::kAreas;
}

// Node index range [first, last] covering lo + k * size for k in the window
// of a value range, widened by one node on each side; every node for size 0.
void CircleWindow(double least, double greatest, double lo, double size, int n, int& first, int& last) {
    if (!(size > 0)) {
        first = 0, last = n - 1;
        return;
    }
    const double a = std::trunc((least - lo) / size) - 1, b = std::trunc((greatest - lo) / size) + 1;
    first = a < 0 ? 0 : (a > n ? n : static_cast<int>(a));
    last = b > n - 1 ? n - 1 : (b < -1 ? -1 : static_cast<int>(b));
}

// The node tables and the fixed scales of one gridding call.
class NodeField {
public:
    NodeField(CGrid& grid, CData& data, const CAnisotropy& metric)
        : grid(grid), data(data), metric(metric), nRow(grid.GetNRow()), nCol(grid.GetNCol()),
          xSize(NodeSpacing(grid.GetXMin(), grid.GetXMax(), nCol)),
          ySize(NodeSpacing(grid.GetYMin(), grid.GetYMax(), nRow)), position(nRow, nCol), S(nRow, nCol),
          W(nRow, nCol), state(nRow, nCol) {
        const RPoint ex = metric.FromIsotropic(RPoint(1, 0)), ey = metric.FromIsotropic(RPoint(0, 1));
        hx = std::hypot(ex.x, ey.x);
        hy = std::hypot(ex.y, ey.y);
        D = IsotropicDiagonal(metric, grid.GetXMin(), grid.GetXMax(), grid.GetYMin(), grid.GetYMax());
        t = kCoincidence * D;
        band = kBand * std::min(xSize * xSize, ySize * ySize);
        for (int i = 0; i < nRow; ++i)
            for (int j = 0; j < nCol; ++j)
                position(i, j) =
                    metric.ToIsotropic(RPoint(grid.GetXMin() + j * xSize, grid.GetYMin() + i * ySize));
    }

    void SetRange(double range) { F = kDegenerateScale * std::max(D, range); }
    bool MarkExterior(const std::vector<CTriVertex>& vertices, const CDelaunay& delaunay,
                      CProgress& progress);
    bool Pass(const std::vector<CTriVertex>& vertices, const CDelaunay& delaunay, CProgress& progress);
    // Moves the nodes that need another pass; returns how many moved.
    int Review(CRandom& random);
    void Write(const ZLimits& limits);

private:
    bool IsExterior(const std::vector<RSegment>& hull, const RPoint& p) const {
        for (const RSegment& e : hull)
            if (!e.IsRightOrOn(p) || e.Distance2(p) < band)
                return true;
        return false;
    }

    CGrid& grid;
    CData& data;
    const CAnisotropy& metric;
    int nRow, nCol;
    double xSize, ySize;
    double hx = 0, hy = 0, D = 0, t = 0, F = 0, band = 0;
    NumArray2<RPoint> position;
    NumArray2<double> S, W;
    NumArray2<uint8_t> state;
};

bool NodeField::MarkExterior(const std::vector<CTriVertex>& vertices, const CDelaunay& delaunay,
                             CProgress& progress) {
    const std::vector<int>& ring = delaunay.Hull();
    std::vector<RSegment> hull;
    for (size_t k = 0; k < ring.size(); ++k) {
        const CDatum& a = data[vertices[ring[k]].Index()];
        const CDatum& b = data[vertices[ring[(k + 1) % ring.size()]].Index()];
        hull.emplace_back(metric.ToIsotropic(RPoint(a.x, a.y)), metric.ToIsotropic(RPoint(b.x, b.y)));
    }
    for (int i = 0; i < nRow; ++i) {
        if (!progress.SetProgress(i, nRow))
            return false;
        int j = 0;
        for (; j < nCol && IsExterior(hull, position(i, j)); ++j)
            state(i, j) = kExterior;
        for (int k = nCol - 1; k > j && IsExterior(hull, position(i, k)); --k)
            state(i, k) = kExterior;
    }
    return true;
}

bool NodeField::Pass(const std::vector<CTriVertex>& vertices, const CDelaunay& delaunay,
                     CProgress& progress) {
    const std::vector<CDelaunay::Triangle>& triangles = delaunay.Triangles();
    const int count = static_cast<int>(triangles.size());
    for (int k = 0; k < count; ++k) {
        const Cell cell = MakeCell(data, metric, vertices, triangles[k]);
        const double r = cell.circle.radius;
        if (r > F)
            continue;
        const RPoint c = metric.FromIsotropic(cell.circle.centre);
        int i0, i1, j0, j1;
        CircleWindow(c.y - r * hy, c.y + r * hy, grid.GetYMin(), ySize, nRow, i0, i1);
        CircleWindow(c.x - r * hx, c.x + r * hx, grid.GetXMin(), xSize, nCol, j0, j1);
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) {
                if (state(i, j) != kPending)
                    continue;
                switch (Contribute(cell, position(i, j), t, F, S(i, j), W(i, j))) {
                case Contribution::kCoincident:
                    state(i, j) = kFinished;
                    break;
                case Contribution::kDegenerate:
                    state(i, j) = kDisplaced;
                    break;
                default:
                    break;
                }
            }
        if (!progress.SetProgress(k, count))
            return false;
    }
    return true;
}

int NodeField::Review(CRandom& random) {
    int moved = 0;
    for (int i = 0; i < nRow; ++i)
        for (int j = 0; j < nCol; ++j) {
            uint8_t& s = state(i, j);
            if (s == kPending && W(i, j) < kNearZero)
                s = kDisplaced;
            switch (s) {
            case kPending:
                s = kFinished;
                break;
            case kFinished:
            case kExterior:
                break;
            case kDisplaced: {
                ++moved;
                const double x = (j - 0.01 + 0.02 * random.Next() / CRandom::kMax) * xSize + grid.GetXMin();
                const double y = (i - 0.01 + 0.02 * random.Next() / CRandom::kMax) * ySize + grid.GetYMin();
                position(i, j) = metric.ToIsotropic(RPoint(x, y));
                S(i, j) = W(i, j) = 0;
                s = kPending;
                break;
            }
            default:
                GRD_ASSERT(false);
            }
        }
    return moved;
}

void NodeField::Write(const ZLimits& limits) {
    const double blank = grid.GetBlankVal();
    for (int i = 0; i < nRow; ++i)
        for (int j = 0; j < nCol; ++j) {
            double v = blank;
            if (state(i, j) == kFinished && W(i, j) > kNearZero) {
                v = S(i, j) / W(i, j);
                if (!limits.Admits(v))
                    v = blank;
            }
            grid.SetNode(i, j, v);
        }
}

// One attempt at a validation point: false when the geometry degenerates
// there and the point should be moved.
enum class Attempt { kEstimated, kFailed };

struct CrossSetting {
    const CData& data;
    const CAnisotropy& metric;
    double t, F;
};

Attempt EstimateAt(const CrossSetting& cs, const std::vector<CTriVertex>& vertices, const CDelaunay& delaunay,
                   const RPoint& q, double& estimate, int& count) {
    const RPoint p = cs.metric.ToIsotropic(q);
    double S = 0, W = 0;
    count = 0;
    for (const CDelaunay::Triangle& tri : delaunay.Triangles()) {
        const Cell cell = MakeCell(cs.data, cs.metric, vertices, tri);
        if (cell.circle.radius > cs.F)
            continue;
        const Contribution c = Contribute(cell, p, cs.t, cs.F, S, W);
        if (c == Contribution::kCoincident) {
            estimate = S, count = 1;
            return Attempt::kEstimated;
        }
        if (c == Contribution::kDegenerate)
            return Attempt::kFailed;
        if (c == Contribution::kAreas)
            ++count;
    }
    if (W < kNearZero)
        return Attempt::kFailed;
    estimate = S / W;
    return Attempt::kEstimated;
}

// The hull of the remaining data at the data's own positions, interior on the left.
RPolygon HullPolygon(const CData& data, const std::vector<CTriVertex>& vertices, const CDelaunay& delaunay) {
    std::vector<RPoint> ring;
    const std::vector<int>& hull = delaunay.Hull();
    for (auto it = hull.rbegin(); it != hull.rend(); ++it) {
        const CDatum& d = data[vertices[*it].Index()];
        ring.emplace_back(d.x, d.y);
    }
    return RPolygon(ring);
}

void CrossValidatePoint(CResult& r, const CrossSetting& cs, const std::vector<CTriVertex>& vertices,
                        const CDelaunay& delaunay, const ZLimits& limits, CRandom& random, double xRange,
                        double yRange) {
    const RPolygon hull = HullPolygon(cs.data, vertices, delaunay);
    RPoint q(r.X(), r.Y());
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        if (!hull.Contains(q)) {
            r.Deactivate(CResult::kOutOfBounds);
            return;
        }
        double e = 0;
        int count = 0;
        if (EstimateAt(cs, vertices, delaunay, q, e, count) == Attempt::kEstimated) {
            if (limits.Admits(e))
                SetEstimate(r, e, count);
            else
                r.Deactivate(CResult::kInterpolationFailure);
            return;
        }
        const double dx = Jitter(random) * xRange * 0.0001;
        const double dy = Jitter(random) * yRange * 0.0001;
        q = RPoint(r.X() + dx, r.Y() + dy);
    }
    r.Deactivate(CResult::kOutOfBounds);
}

// The neighbours of one validation point taken from the filling of its
// star in the triangulation of all data. The triangles whose circle holds
// the point are the filling itself and, where the point lies on a circle
// just around the star, those too; each adds what it adds in the plain
// walk, in another order, so that the sums agree to their rounding. False
// where the plain way must answer: a datum within the coincidence distance,
// a circle that the point is too near to call, a failed attempt (the plain
// way moves the point at random from there), an estimate at the edge of the
// admitted range.
class StarValidation {
public:
    StarValidation(const CData& data, const CAnisotropy& metric, CStarRemoval& stars, const ZLimits& limits,
                   double t, double F)
        : data(data), metric(metric), stars(stars), limits(limits), t(t), F(F) {
        const std::vector<CTriVertex>& vertices = stars.Vertices();
        hull = HullPolygon(data, vertices, stars.Whole());
        // The same ring as data indices, interior on the left.
        const std::vector<int>& loop = stars.Whole().Hull();
        for (size_t e = loop.size(); e-- > 0;)
            hullEdges.emplace_back(vertices[loop[e]].Index(),
                                   vertices[loop[e == 0 ? loop.size() - 1 : e - 1]].Index());
        // Circles large enough to reach past the triangles around a star.
        for (const CDelaunay::Triangle& tri : stars.Whole().Triangles()) {
            const Cell cell = MakeCell(data, metric, vertices, tri);
            if (cell.circle.radius <= F && cell.circle.radius > kLargeCircle * F / kDegenerateScale)
                large.push_back(tri);
        }
    }

    bool Estimate(CResult& r, const CCrossValidationRules& rules) {
        const int k = stars.SoleExcluded(r, rules);
        if (k < 0 || !stars.Fill(k, local, hole, &ring, &chain))
            return false;
        const RPoint q(r.X(), r.Y());
        // Off the hull the others have the hull of all data; on it, the
        // stretch of the filling replaces the datum's two hull edges. The
        // plain way tests the same edges.
        if (stars.IsOnHull(k)) {
            if (HullOfOthersHolds(k, q))
                return false;
            r.Deactivate(CResult::kOutOfBounds);
            return true;
        }
        if (!hull.Contains(q))
            return false;
        const RPoint p = metric.ToIsotropic(q);
        for (const CTriVertex& v : local) {
            const CDatum& d = data[v.Index()];
            if (Distance2(metric.ToIsotropic(RPoint(d.x, d.y)), p) < 4 * t)
                return false;
        }
        double S = 0, W = 0;
        int count = 0;
        for (const CDelaunay::Triangle& tri : hole)
            if (!Add(MakeCell(data, metric, local, tri), p, true, S, W, count))
                return false;
        // The triangles around the star and the large ones, each once.
        const std::vector<CTriVertex>& vertices = stars.Vertices();
        outer.clear();
        for (const std::vector<CDelaunay::Triangle>* list : {&ring, &large})
            for (const CDelaunay::Triangle& tri : *list)
                if (!IsStarOf(tri, k))
                    outer.push_back(Key(tri));
        std::sort(outer.begin(), outer.end());
        outer.erase(std::unique(outer.begin(), outer.end()), outer.end());
        for (const std::array<int, 3>& tri : outer)
            if (!Add(MakeCell(data, metric, vertices, {tri[0], tri[1], tri[2]}), p, false, S, W, count))
                return false;
        if (W < kNearZero * 2)
            return false;
        const double e = S / W;
        const double edge = kEdge * (limits.high - limits.low);
        if (std::fabs(e - limits.low) <= edge || std::fabs(e - limits.high) <= edge)
            return false;
        if (limits.Admits(e))
            SetEstimate(r, e, count);
        else
            r.Deactivate(CResult::kInterpolationFailure);
        return true;
    }

private:
    bool HullOfOthersHolds(int k, const RPoint& q) const {
        const auto at = [&](int i) { return RPoint(data[i].x, data[i].y); };
        for (const auto& e : hullEdges)
            if (e.first != k && e.second != k && !RSegment(at(e.first), at(e.second)).IsLeftOrOn(q))
                return false;
        for (const auto& e : chain)
            if (!RSegment(at(e.first), at(e.second)).IsLeftOrOn(q))
                return false;
        return true;
    }

    static std::array<int, 3> Key(const CDelaunay::Triangle& tri) {
        std::array<int, 3> key{tri.a, tri.b, tri.c};
        std::sort(key.begin(), key.end());
        return key;
    }
    // The large triangles include the star's own, which are gone.
    bool IsStarOf(const CDelaunay::Triangle& tri, int k) const {
        const std::vector<CTriVertex>& vertices = stars.Vertices();
        return vertices[tri.a].Index() == k || vertices[tri.b].Index() == k || vertices[tri.c].Index() == k;
    }

    // One triangle's share; false when the outcome is in doubt.
    bool Add(const Cell& cell, const RPoint& p, bool filling, double& S, double& W, int& count) {
        const double r = cell.circle.radius;
        if (std::fabs(r - F) <= kEdge * F)
            return false;
        if (r > F)
            return !filling;
        const double inside = r * r - Distance2(cell.circle.centre, p);
        if (std::fabs(inside) <= kEdge * r * r)
            return false;
        if (inside < 0)
            return !filling;
        switch (Contribute(cell, p, t, F, S, W)) {
        case Contribution::kAreas:
            ++count;
            return true;
        default:
            return false;
        }
    }
    static constexpr double kLargeCircle = 0.05;
    static constexpr double kEdge = 1e-9;

    const CData& data;
    const CAnisotropy& metric;
    CStarRemoval& stars;
    const ZLimits& limits;
    double t, F;
    RPolygon hull;
    std::vector<CDelaunay::Triangle> large;
    std::vector<CTriVertex> local;
    std::vector<CDelaunay::Triangle> hole, ring;
    std::vector<std::array<int, 3>> outer;
    std::vector<std::pair<int, int>> hullEdges, chain;
};

} // namespace

bool NaturalNeighbor_Grid(CGrid& grid, CData& data, double anisotropyAngle, double anisotropyRatio,
                          CTriangulation* triangulation) {
    GRD_CHECK_GRID_GEOMETRY(grid);
    GRD_CHECK_ACTIVE_DATA(data);
    GRD_CHECK_ANISOTROPY(anisotropyAngle, anisotropyRatio);

    CProgress progress(kGridInit);
    progress.Start();
    CRandom random(1);
    const CAnisotropy metric(anisotropyAngle, anisotropyRatio);
    std::vector<CTriVertex> vertices;
    CollectTriVertices(data, metric, vertices);
    const ZLimits limits(data);
    NodeField field(grid, data, metric);
    CDelaunay delaunay;
    double range = 0;
    if (!TriangulateVertices(vertices, delaunay, &progress, true, &range))
        return false;
    field.SetRange(range);
    if (triangulation != nullptr)
        delaunay.BuildTriangulation(data, vertices, *triangulation);

    progress.SetText(kGridExterior);
    progress.Start();
    if (!field.MarkExterior(vertices, delaunay, progress))
        return false;
    for (int pass = 1;; ++pass) {
        char caption[128];
        std::snprintf(caption, sizeof caption, kGridPass, pass);
        progress.SetText(caption);
        progress.Start();
        if (!field.Pass(vertices, delaunay, progress))
            return false;
        if (field.Review(random) == 0 || pass == kMaxPasses)
            break;
    }
    EnsureNodes(grid);
    field.Write(limits);
    grid.UpdateZLimits();
    return true;
}

namespace {

bool CrossValidateNatural(CResults& results, CCrossValidationRules& rules, CData& data,
                          double anisotropyAngle, double anisotropyRatio, bool rebuildAll) {
    GRD_ASSERT(rules.IsValid());
    GRD_CHECK_ACTIVE_DATA(data);
    GRD_CHECK_ANISOTROPY(anisotropyAngle, anisotropyRatio);
    if (!results.LoadRandomSubset(data, rules))
        return GRD_REPORT_ERROR(0, kNoValidationPoints);

    CProgress progress(kCross);
    progress.Start();
    CRandom random(1);
    const double xRange = data.XRange(), yRange = data.YRange();
    const double xLow = data.XMinimum() - kZMargin * xRange, xHigh = data.XMaximum() + kZMargin * xRange;
    const double yLow = data.YMinimum() - kZMargin * yRange, yHigh = data.YMaximum() + kZMargin * yRange;
    const ZLimits limits(data);
    const CAnisotropy metric(anisotropyAngle, anisotropyRatio);
    const double D = IsotropicDiagonal(metric, xLow, xHigh, yLow, yHigh);
    CStarRemoval stars;
    if (!rebuildAll && !stars.Build(data, metric, progress))
        return false;
    std::optional<StarValidation> fast;
    if (stars.IsUsable())
        fast.emplace(data, metric, stars, limits, kCoincidence * D,
                     kDegenerateScale * std::max(D, stars.Range()));
    const int n = static_cast<int>(results.Size());
    std::vector<CTriVertex> vertices;
    for (int k = 0; k < n; ++k) {
        CResult& r = results[k];
        char caption[256];
        std::snprintf(caption, sizeof caption, kCrossPoint, k, n);
        progress.SetText(caption);
        if (!(fast && fast->Estimate(r, rules))) {
            vertices.clear();
            CollectTriVertices(data, metric, vertices,
                               [&](const CDatum& d) { return IsExcludedClosed(d, r, rules); });
            if (vertices.size() < 3) {
                // Fewer than three others span no triangle to hold the point.
                r.Deactivate(CResult::kOutOfBounds);
            } else {
                CDelaunay delaunay;
                double range = 0;
                if (!TriangulateVertices(vertices, delaunay, &progress, false, &range))
                    return false;
                const CrossSetting cs{data, metric, kCoincidence * D, kDegenerateScale * std::max(D, range)};
                CrossValidatePoint(r, cs, vertices, delaunay, limits, random, xRange, yRange);
            }
        }
        if (!progress.SetProgress(k, n))
            return false;
    }
    return true;
}

} // namespace

bool NaturalNeighbor_CrossValidation(CResults& results, CCrossValidationRules& rules, CData& data,
                                     double anisotropyAngle, double anisotropyRatio) {
    return CrossValidateNatural(results, rules, data, anisotropyAngle, anisotropyRatio, false);
}

bool NaturalNeighbor_CrossValidationRebuildAll(CResults& results, CCrossValidationRules& rules, CData& data,
                                               double anisotropyAngle, double anisotropyRatio) {
    return CrossValidateNatural(results, rules, data, anisotropyAngle, anisotropyRatio, true);
}

} // namespace grd
