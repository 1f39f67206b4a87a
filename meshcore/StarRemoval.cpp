#include "StarRemoval.h"

#include <algorithm>
#include <cmath>

#include <meshcore/Anisotropy.h>

#include "GriddingCommon.h"
#include "TriangulationVertices.h"
#include "Utility.h"

namespace grd {

namespace {

// How far from zero, relative to the size of its terms, an in-circle or an
// orientation determinant must be for its sign to be beyond doubt: far
// above the rounding of the triangulator's own predicates.
constexpr double kMargin = 1e-10;
// How closely the filling must cover the hole.
constexpr double kAreaAgreement = 1e-9;

double Cross(const RPoint& a, const RPoint& b, const RPoint& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Strictly inside the triangle a, b, c (either orientation), with a margin.
bool InsideWithMargin(const RPoint& a, const RPoint& b, const RPoint& c, const RPoint& p) {
    const double area = Cross(a, b, c);
    if (area == 0)
        return false;
    const double s = area > 0 ? 1 : -1;
    const double scale = std::fabs(area) * kMargin;
    return s * Cross(a, b, p) > scale && s * Cross(b, c, p) > scale && s * Cross(c, a, p) > scale;
}

// True when w lies clearly outside the circle through a, b, c.
bool ClearlyOutsideCircle(RPoint a, RPoint b, const RPoint& c, const RPoint& w) {
    if (Cross(a, b, c) < 0)
        std::swap(a, b);
    const double adx = a.x - w.x, ady = a.y - w.y, bdx = b.x - w.x, bdy = b.y - w.y;
    const double cdx = c.x - w.x, cdy = c.y - w.y;
    const double al = adx * adx + ady * ady, bl = bdx * bdx + bdy * bdy, cl = cdx * cdx + cdy * cdy;
    const double det =
        al * (bdx * cdy - cdx * bdy) + bl * (cdx * ady - adx * cdy) + cl * (adx * bdy - bdx * ady);
    const double size = al * (std::fabs(bdx * cdy) + std::fabs(cdx * bdy)) +
                        bl * (std::fabs(cdx * ady) + std::fabs(adx * cdy)) +
                        cl * (std::fabs(adx * bdy) + std::fabs(bdx * ady));
    return det < -kMargin * size;
}

} // namespace

bool CStarRemoval::Build(const CData& d, const CAnisotropy& metric, CProgress& p) {
    data = &d;
    progress = &p;
    usable = false;
    vertices.clear();
    CollectTriVertices(d, metric, vertices);
    // A datum left out must leave at least three others.
    if (vertices.size() < 4)
        return true;
    range = NormalizeTriVertices(vertices);
    std::sort(vertices.begin(), vertices.end());
    for (size_t v = 1; v < vertices.size(); ++v)
        if (vertices[v].Position() == vertices[v - 1].Position())
            return true;
    if (!whole.Triangulate(vertices, &p, false))
        return p.Continue();

    const std::vector<CDatum>& points = d.Points();
    vertexOf.assign(points.size(), -1);
    for (size_t v = 0; v < vertices.size(); ++v)
        vertexOf[vertices[v].Index()] = static_cast<int>(v);
    incident.assign(vertices.size(), {});
    const std::vector<CDelaunay::Triangle>& triangles = whole.Triangles();
    for (size_t t = 0; t < triangles.size(); ++t)
        for (int v : {triangles[t].a, triangles[t].b, triangles[t].c})
            incident[v].push_back(static_cast<int>(t));
    onHull.assign(vertices.size(), false);
    for (int v : whole.Hull())
        onHull[v] = true;
    byX.resize(points.size());
    byId.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        byX[i] = static_cast<int>(i);
        byId[i] = {points[i].id, static_cast<int>(i)};
    }
    std::sort(byX.begin(), byX.end(), [&](int a, int b) { return points[a].x < points[b].x; });
    std::sort(byId.begin(), byId.end());
    usable = true;
    return true;
}

int CStarRemoval::SoleExcluded(const CResult& r, const CCrossValidationRules& rules) const {
    const std::vector<CDatum>& points = data->Points();
    int found = -1;
    bool more = false;
    const auto take = [&](int i) {
        if (i == found || !IsExcludedClosed(points[i], r, rules))
            return;
        if (found >= 0)
            more = true;
        found = i;
    };
    const auto same = std::equal_range(byId.begin(), byId.end(), std::make_pair(r.ID(), 0),
                                       [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = same.first; it != same.second && !more; ++it)
        take(it->second);
    const double lo = r.X() - rules.xExclusion, hi = r.X() + rules.xExclusion;
    auto it = std::lower_bound(byX.begin(), byX.end(), lo, [&](int i, double x) { return points[i].x < x; });
    for (; it != byX.end() && points[*it].x <= hi && !more; ++it)
        take(*it);
    return more ? -1 : found;
}

bool CStarRemoval::Fill(int k, std::vector<CTriVertex>& local, std::vector<CDelaunay::Triangle>& hole,
                        std::vector<CDelaunay::Triangle>* ring) {
    const int v = vertexOf[k];
    if (v < 0 || onHull[v])
        return false;
    const std::vector<CDelaunay::Triangle>& triangles = whole.Triangles();
    std::vector<int> link;
    for (int t : incident[v])
        for (int w : {triangles[t].a, triangles[t].b, triangles[t].c})
            if (w != v)
                link.push_back(w);
    std::sort(link.begin(), link.end());
    link.erase(std::unique(link.begin(), link.end()), link.end());
    if (link.size() < 3)
        return false;

    // The link in vertex order is already in the triangulator's order.
    local.clear();
    for (int w : link)
        local.push_back(vertices[w]);
    hole.clear();
    std::vector<CDelaunay::Triangle> filling;
    if (local.size() == 3) {
        filling.push_back({0, 1, 2});
    } else {
        CDelaunay part;
        if (!part.Triangulate(local, progress, false))
            return false;
        filling = part.Triangles();
    }

    // The triangles of the filling inside the star; together they must cover it.
    double starArea = 0, holeArea = 0;
    for (int t : incident[v])
        starArea += std::fabs(Cross(vertices[triangles[t].a].Position(), vertices[triangles[t].b].Position(),
                                    vertices[triangles[t].c].Position()));
    for (const CDelaunay::Triangle& f : filling) {
        const RPoint &a = local[f.a].Position(), &b = local[f.b].Position(), &c = local[f.c].Position();
        const RPoint centroid((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3);
        for (int t : incident[v]) {
            if (InsideWithMargin(vertices[triangles[t].a].Position(), vertices[triangles[t].b].Position(),
                                 vertices[triangles[t].c].Position(), centroid)) {
                hole.push_back(f);
                holeArea += std::fabs(Cross(a, b, c));
                break;
            }
        }
    }
    if (hole.empty() || std::fabs(holeArea - starArea) > kAreaAgreement * starArea)
        return false;

    // Every vertex near the hole, for the test that no tie decided the filling.
    std::vector<int> around;
    for (int w : link)
        for (int t : incident[w])
            for (int u : {triangles[t].a, triangles[t].b, triangles[t].c})
                if (u != v)
                    around.push_back(u);
    std::sort(around.begin(), around.end());
    around.erase(std::unique(around.begin(), around.end()), around.end());
    if (!Certain(local, hole, around))
        return false;

    if (ring != nullptr) {
        ring->clear();
        std::vector<int> seen;
        for (int w : link)
            for (int t : incident[w]) {
                const CDelaunay::Triangle& tri = triangles[t];
                if (tri.a != v && tri.b != v && tri.c != v)
                    seen.push_back(t);
            }
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        for (int t : seen)
            ring->push_back(triangles[t]);
    }
    return true;
}

// Each triangle of the filling must have every nearby vertex clearly
// outside its circle: then any Delaunay triangulation of the other data
// holds it, whichever way the triangulator breaks ties elsewhere.
bool CStarRemoval::Certain(const std::vector<CTriVertex>& local, const std::vector<CDelaunay::Triangle>& hole,
                           const std::vector<int>& around) const {
    for (const CDelaunay::Triangle& f : hole) {
        const int own[3] = {vertexOf[local[f.a].Index()], vertexOf[local[f.b].Index()],
                            vertexOf[local[f.c].Index()]};
        for (int w : around) {
            if (w == own[0] || w == own[1] || w == own[2])
                continue;
            if (!ClearlyOutsideCircle(local[f.a].Position(), local[f.b].Position(), local[f.c].Position(),
                                      vertices[w].Position()))
                return false;
        }
    }
    return true;
}

} // namespace grd
