// Triangulation with linear interpolation: the Delaunay triangulation of the
// data (built in the anisotropic metric) and, in every triangle, the plane
// through its three data points as stored.
#include <meshcore/GriddingMethods.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "Constants.h"
#include "GriddingCommon.h"
#include "SlowCrossValidation.h"
#include "StarRemoval.h"
#include "TriangulationVertices.h"

namespace grd {

void CollectTriVertices(const CData& data, const CAnisotropy& metric, std::vector<CTriVertex>& vertices,
                        const std::function<bool(const CDatum&)>& skip) {
    const std::vector<CDatum>& points = data.Points();
    for (size_t k = 0; k < points.size(); ++k)
        if (!skip || !skip(points[k]))
            vertices.emplace_back(metric.ToIsotropic(RPoint(points[k].x, points[k].y)), static_cast<int>(k));
}

double NormalizeTriVertices(std::vector<CTriVertex>& vertices) {
    double x0 = DBL_MAX, x1 = -DBL_MAX, y0 = DBL_MAX, y1 = -DBL_MAX;
    for (const CTriVertex& v : vertices) {
        x0 = std::min(x0, v.X()), x1 = std::max(x1, v.X());
        y0 = std::min(y0, v.Y()), y1 = std::max(y1, v.Y());
    }
    const double range = std::max(x1 - x0, y1 - y0);
    for (CTriVertex& v : vertices) {
        const float y = static_cast<float>((v.Y() - y0) / range);
        v = CTriVertex(RPoint((v.X() - x0) / range, static_cast<double>(y)), v.Index());
    }
    return range;
}

bool TriangulateVertices(std::vector<CTriVertex>& vertices, CDelaunay& delaunay, CProgress* progress,
                         bool phaseCaptions, double* range) {
    const double extent = NormalizeTriVertices(vertices);
    if (range != nullptr)
        *range = extent;
    std::sort(vertices.begin(), vertices.end());
    return delaunay.Triangulate(vertices, progress, phaseCaptions);
}

namespace {

const char* const kGridInit = "正在使用德劳内三角形进行网格化 : 正在进行初始化 ......";
const char* const kGridFill = "正在使用德劳内三角形进行网格化 : 正在填充网格， 请等待....";
const char* const kCross = "正在使用德劳内三角剖分方法进行交叉验证 .........";
const char* const kCrossPoint = "正在使用德劳内三角剖分方法进行交叉验证 : 第 %d 个点共 %d 个点";

// The plane of one triangle in coordinates relative to its lower-left
// corner, the corners in counter-clockwise order.
struct Facet {
    double ox = 0, oy = 0;       // the local origin
    double s[3] = {}, t[3] = {}; // corners relative to it
    double A = 0, B = 0, C = 0;  // z = A s + B t + C
    double xMax = 0, yMax = 0;   // the greatest corner coordinates

    // False for a triangle too thin to use.
    bool Set(const CDatum& p0, const CDatum& p1, const CDatum& p2) {
        const CDatum* p[3] = {&p0, &p1, &p2};
        ox = std::min({p0.x, p1.x, p2.x});
        oy = std::min({p0.y, p1.y, p2.y});
        xMax = std::max({p0.x, p1.x, p2.x});
        yMax = std::max({p0.y, p1.y, p2.y});
        double z[3];
        for (int k = 0; k < 3; ++k)
            s[k] = p[k]->x - ox, t[k] = p[k]->y - oy, z[k] = p[k]->z;
        double D = s[1] * t[2] + s[2] * t[0] + s[0] * t[1] - s[1] * t[0] - s[2] * t[1] - s[0] * t[2];
        if (std::fabs(D) < kNearZero)
            return false;
        if (D < 0) {
            std::swap(s[0], s[2]), std::swap(t[0], t[2]), std::swap(z[0], z[2]);
            D = -D;
        }
        A = (t[0] * (z[2] - z[1]) + t[1] * (z[0] - z[2]) + t[2] * (z[1] - z[0])) / D;
        B = (s[0] * (z[1] - z[2]) + s[1] * (z[2] - z[0]) + s[2] * (z[0] - z[1])) / D;
        C = (z[0] * (s[1] * t[2] - s[2] * t[1]) + z[1] * (s[2] * t[0] - s[0] * t[2]) +
             z[2] * (s[0] * t[1] - s[1] * t[0])) /
            D;
        return true;
    }
    // Inside or on an edge, (s, t) relative to the origin.
    bool Holds(double ps, double pt) const {
        for (int a = 0; a < 3; ++a) {
            const int b = (a + 1) % 3;
            if (!((ps - s[a]) * (t[b] - pt) <= (s[b] - ps) * (pt - t[a])))
                return false;
        }
        return true;
    }
    double Value(double ps, double pt) const { return A * ps + B * pt + C; }
};

// The first and last node index of a triangle's window along one axis,
// widened by one node on the high side; every node when the limits are equal.
void NodeWindow(double least, double greatest, double lo, double hi, int n, int& first, int& last) {
    if (!(hi > lo)) {
        first = 0, last = n - 1;
        return;
    }
    const double scale = (n - 1) / (hi - lo);
    const double a = std::trunc((least - lo) * scale), b = std::trunc((greatest - lo) * scale) + 1;
    first = a < 0 ? 0 : (a > n ? n : static_cast<int>(a));
    last = b > n - 1 ? n - 1 : (b < -1 ? -1 : static_cast<int>(b));
}

bool FillTriangles(CGrid& grid, const CData& data, const std::vector<CTriVertex>& vertices,
                   const CDelaunay& delaunay, CProgress& progress) {
    const int nRow = grid.GetNRow(), nCol = grid.GetNCol();
    const double x0 = grid.GetXMin(), x1 = grid.GetXMax(), y0 = grid.GetYMin(), y1 = grid.GetYMax();
    for (int i = 0; i < nRow; ++i)
        for (int j = 0; j < nCol; ++j)
            grid.SetNode(i, j, grid.GetBlankVal());
    std::vector<double> xs(nCol), ys(nRow);
    for (int j = 0; j < nCol; ++j)
        xs[j] = NodeBetween(x0, x1, j, nCol);
    for (int i = 0; i < nRow; ++i)
        ys[i] = NodeBetween(y0, y1, i, nRow);
    int filled = 0;
    const std::vector<CDatum>& points = data.Points();
    for (const CDelaunay::Triangle& tri : delaunay.Triangles()) {
        Facet f;
        if (!f.Set(points[vertices[tri.a].Index()], points[vertices[tri.b].Index()],
                   points[vertices[tri.c].Index()]))
            continue;
        int j0, j1, i0, i1;
        NodeWindow(f.ox, f.xMax, x0, x1, nCol, j0, j1);
        NodeWindow(f.oy, f.yMax, y0, y1, nRow, i0, i1);
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) {
                const double s = xs[j] - f.ox, t = ys[i] - f.oy;
                if (f.Holds(s, t)) {
                    grid.SetNode(i, j, f.Value(s, t));
                    ++filled;
                }
            }
        if (!progress.SetProgress(filled, nRow * nCol))
            return false;
    }
    return true;
}

// The estimate of the first usable triangle holding (x, y); false when none does.
bool EstimateAt(const CData& data, const std::vector<CTriVertex>& vertices, const CDelaunay& delaunay,
                double x, double y, double& e) {
    const std::vector<CDatum>& points = data.Points();
    for (const CDelaunay::Triangle& tri : delaunay.Triangles()) {
        Facet f;
        if (!f.Set(points[vertices[tri.a].Index()], points[vertices[tri.b].Index()],
                   points[vertices[tri.c].Index()]))
            continue;
        if (f.Holds(x - f.ox, y - f.oy)) {
            e = f.Value(x - f.ox, y - f.oy);
            return true;
        }
    }
    return false;
}

} // namespace

bool Triangulation_Grid(CGrid& grid, CData& data, double anisotropyAngle, double anisotropyRatio,
                        CTriangulation* triangulation) {
    GRD_CHECK_GRID_GEOMETRY(grid);
    GRD_CHECK_ACTIVE_DATA(data);
    GRD_CHECK_ANISOTROPY(anisotropyAngle, anisotropyRatio);

    CProgress progress(kGridInit);
    progress.Start();
    std::vector<CTriVertex> vertices;
    CollectTriVertices(data, CAnisotropy(anisotropyAngle, anisotropyRatio), vertices);
    CDelaunay delaunay;
    if (!TriangulateVertices(vertices, delaunay, &progress, true))
        return false;
    if (triangulation != nullptr)
        delaunay.BuildTriangulation(data, vertices, *triangulation);
    progress.SetText(kGridFill);
    progress.Start();
    EnsureNodes(grid);
    const bool done = FillTriangles(grid, data, vertices, delaunay, progress);
    grid.UpdateZLimits();
    return done;
}

namespace {

// The plain way: a fresh triangulation of the other data.
struct StarScratch {
    std::vector<CTriVertex> local;
    std::vector<CDelaunay::Triangle> hole, ring;
    std::vector<std::pair<int, int>> chain;
};

bool EstimateByRebuild(CResult& r, const CCrossValidationRules& rules, const CData& data,
                       const CAnisotropy& metric, std::vector<CTriVertex>& vertices, CProgress& progress) {
    vertices.clear();
    CollectTriVertices(data, metric, vertices,
                       [&](const CDatum& d) { return IsExcludedClosed(d, r, rules); });
    // Fewer than three others cannot hold the point; the triangulator
    // would take them for an internal inconsistency.
    if (vertices.size() < 3) {
        r.Deactivate(CResult::kOutOfBounds);
        return true;
    }
    CDelaunay delaunay;
    if (!TriangulateVertices(vertices, delaunay, &progress, false))
        return false;
    double e;
    if (EstimateAt(data, vertices, delaunay, r.X(), r.Y(), e))
        SetEstimate(r, e, 3);
    else
        r.Deactivate(CResult::kOutOfBounds);
    return true;
}

// The estimate from the filling of the left-out datum's star; false when
// the plain way must answer. The filled triangles are the ones a fresh
// triangulation holds around the point, their corners perhaps in another
// order: the plane is the same, up to the rounding of its terms, and the
// inside test the same to the bit. A datum on the hull lies outside the
// others' hull unless a filled triangle holds it (which the plain way
// settles).
bool EstimateFromStar(CResult& r, const CCrossValidationRules& rules, const CData& data, CStarRemoval& stars,
                      StarScratch& scratch) {
    const int k = stars.SoleExcluded(r, rules);
    if (k < 0)
        return false;
    const bool hullDatum = stars.IsOnHull(k);
    if (!stars.Fill(k, scratch.local, scratch.hole, hullDatum ? &scratch.ring : nullptr, &scratch.chain))
        return false;
    const std::vector<CDatum>& points = data.Points();
    const auto holds = [&](const std::vector<CTriVertex>& vertices, const CDelaunay::Triangle& tri,
                           double* e) {
        Facet f;
        if (!f.Set(points[vertices[tri.a].Index()], points[vertices[tri.b].Index()],
                   points[vertices[tri.c].Index()]) ||
            !f.Holds(r.X() - f.ox, r.Y() - f.oy))
            return false;
        if (e != nullptr)
            *e = f.Value(r.X() - f.ox, r.Y() - f.oy);
        return true;
    };
    double e;
    for (const CDelaunay::Triangle& tri : scratch.hole)
        if (holds(scratch.local, tri, &e)) {
            if (hullDatum)
                return false;
            SetEstimate(r, e, 3);
            return true;
        }
    if (!hullDatum)
        return false;
    for (const CDelaunay::Triangle& tri : scratch.ring)
        if (holds(stars.Vertices(), tri, nullptr))
            return false;
    r.Deactivate(CResult::kOutOfBounds);
    return true;
}

bool CrossValidateTriangles(CResults& results, CCrossValidationRules& rules, CData& data,
                            double anisotropyAngle, double anisotropyRatio, bool rebuildAll) {
    GRD_ASSERT(rules.IsValid());
    GRD_CHECK_ACTIVE_DATA(data);
    GRD_CHECK_ANISOTROPY(anisotropyAngle, anisotropyRatio);
    if (!results.LoadRandomSubset(data, rules))
        return GRD_REPORT_ERROR(0, kNoValidationPoints);

    CProgress progress(kCross);
    progress.Start();
    const CAnisotropy metric(anisotropyAngle, anisotropyRatio);
    CStarRemoval stars;
    if (!rebuildAll && !stars.Build(data, metric, progress))
        return false;
    const int n = static_cast<int>(results.Size());
    std::vector<CTriVertex> vertices;
    StarScratch scratch;
    for (int k = 0; k < n; ++k) {
        CResult& r = results[k];
        char caption[256];
        std::snprintf(caption, sizeof caption, kCrossPoint, k, n);
        progress.SetText(caption);
        if (!(stars.IsUsable() && EstimateFromStar(r, rules, data, stars, scratch)) &&
            !EstimateByRebuild(r, rules, data, metric, vertices, progress))
            return false;
        if (!progress.SetProgress(k, n))
            return false;
    }
    return true;
}

} // namespace

bool Triangulation_CrossValidation(CResults& results, CCrossValidationRules& rules, CData& data,
                                   double anisotropyAngle, double anisotropyRatio) {
    return CrossValidateTriangles(results, rules, data, anisotropyAngle, anisotropyRatio, false);
}

bool Triangulation_CrossValidationRebuildAll(CResults& results, CCrossValidationRules& rules, CData& data,
                                             double anisotropyAngle, double anisotropyRatio) {
    return CrossValidateTriangles(results, rules, data, anisotropyAngle, anisotropyRatio, true);
}

} // namespace grd
