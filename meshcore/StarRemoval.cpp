#include "StarRemoval.h"

#include <algorithm>
#include <cfloat>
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

// Inside or on the triangle a, b, c (either orientation), give or take a
// margin: the centroid of a triangle of the filling lies well inside the
// star or well outside it.
bool InsideOrOnWithMargin(const RPoint& a, const RPoint& b, const RPoint& c, const RPoint& p) {
    const double area = Cross(a, b, c);
    if (area == 0)
        return false;
    const double s = area > 0 ? 1 : -1;
    const double scale = -std::fabs(area) * kMargin;
    return s * Cross(a, b, p) >= scale && s * Cross(b, c, p) >= scale && s * Cross(c, a, p) >= scale;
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
    soleExtreme.assign(d.Size(), false);
    MarkSoleExtremes();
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
    seen.assign(vertices.size(), 0);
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

void CStarRemoval::MarkSoleExtremes() {
    const auto mark = [&](auto key) {
        double lo = DBL_MAX, hi = -DBL_MAX;
        int nLo = 0, nHi = 0, atLo = -1, atHi = -1;
        for (const CTriVertex& v : vertices) {
            const double k = key(v);
            if (k < lo)
                lo = k, nLo = 0;
            if (k == lo)
                ++nLo, atLo = v.Index();
            if (k > hi)
                hi = k, nHi = 0;
            if (k == hi)
                ++nHi, atHi = v.Index();
        }
        if (nLo == 1)
            soleExtreme[atLo] = true;
        if (nHi == 1)
            soleExtreme[atHi] = true;
    };
    mark([](const CTriVertex& v) { return v.X(); });
    mark([](const CTriVertex& v) { return v.Y(); });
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
                        std::vector<CDelaunay::Triangle>* ring, std::vector<std::pair<int, int>>* chain) {
    const int v = vertexOf[k];
    // A datum alone at an end of the box would change how the others are
    // normalised, and with it the ties a fresh triangulation meets.
    if (v < 0 || (onHull[v] && soleExtreme[k]))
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

    // The triangles of the filling inside the star. Off the hull they must
    // cover it; on the hull they cover what lies between the star's outer
    // edges and the new stretch of hull, which their edges without a
    // neighbour make.
    std::vector<std::pair<int, int>> outerEdges; // vertex numbers, as the star runs
    double starArea = 0, holeArea = 0;
    for (int t : incident[v]) {
        const CDelaunay::Triangle& tri = triangles[t];
        starArea += std::fabs(
            Cross(vertices[tri.a].Position(), vertices[tri.b].Position(), vertices[tri.c].Position()));
        const int corners[3] = {tri.a, tri.b, tri.c};
        for (int e = 0; e < 3; ++e)
            if (corners[e] == v)
                outerEdges.emplace_back(corners[(e + 1) % 3], corners[(e + 2) % 3]);
    }
    for (const CDelaunay::Triangle& f : filling) {
        const RPoint &a = local[f.a].Position(), &b = local[f.b].Position(), &c = local[f.c].Position();
        const RPoint centroid((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3);
        for (int t : incident[v]) {
            if (InsideOrOnWithMargin(vertices[triangles[t].a].Position(), vertices[triangles[t].b].Position(),
                                     vertices[triangles[t].c].Position(), centroid)) {
                hole.push_back(f);
                holeArea += std::fabs(Cross(a, b, c));
                break;
            }
        }
    }
    if (hole.empty() && !onHull[v])
        return false;
    if (chain != nullptr)
        chain->clear();
    if (onHull[v]) {
        if (chain == nullptr || !NewHull(v, local, hole, outerEdges, *chain, starArea))
            return false;
    }
    if (std::fabs(holeArea - starArea) > kAreaAgreement * starArea)
        return false;

    // Every vertex near the hole, for the test that no tie decided the filling.
    around.clear();
    ++visit;
    seen[v] = visit;
    for (int w : link)
        for (int t : incident[w])
            for (int u : {triangles[t].a, triangles[t].b, triangles[t].c})
                if (seen[u] != visit) {
                    seen[u] = visit;
                    around.push_back(u);
                }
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

// The stretch of hull that replaces a hull datum's two hull edges: the edges
// of the filling's triangles that neither meet another triangle of the
// filling nor the star, and the star's outer edges that no filled triangle
// takes, from the hull neighbour before the datum to the one after it, as
// data indices, counter-clockwise. starArea becomes the area that the
// filling must cover: what lies between the outer edges and the stretch.
bool CStarRemoval::NewHull(int v, const std::vector<CTriVertex>& local,
                           const std::vector<CDelaunay::Triangle>& hole,
                           const std::vector<std::pair<int, int>>& outerEdges,
                           std::vector<std::pair<int, int>>& chain, double& starArea) const {
    std::vector<std::pair<int, int>> edges; // of the filling, vertex numbers
    for (const CDelaunay::Triangle& f : hole) {
        int corners[3] = {vertexOf[local[f.a].Index()], vertexOf[local[f.b].Index()],
                          vertexOf[local[f.c].Index()]};
        if (Cross(vertices[corners[0]].Position(), vertices[corners[1]].Position(),
                  vertices[corners[2]].Position()) < 0)
            std::swap(corners[1], corners[2]);
        for (int e = 0; e < 3; ++e)
            edges.emplace_back(corners[e], corners[(e + 1) % 3]);
    }
    const auto has = [](const std::vector<std::pair<int, int>>& list, std::pair<int, int> e) {
        return std::find(list.begin(), list.end(), e) != list.end();
    };
    // The filling shares the star's outer edges in the star's direction; an
    // outer edge that no filled triangle takes is on the new hull itself,
    // run the other way.
    std::vector<std::pair<int, int>> open;
    for (const auto& e : edges)
        if (!has(edges, {e.second, e.first}) && !has(outerEdges, e))
            open.push_back(e);
    for (const auto& e : outerEdges)
        if (!has(edges, e))
            open.emplace_back(e.second, e.first);
    // The star's outer edges run from the hull neighbour after v to the one
    // before it; the new stretch runs the other way round the hole.
    std::vector<int> from, to;
    for (const auto& e : outerEdges)
        from.push_back(e.first), to.push_back(e.second);
    int first = -1, last = -1;
    for (const auto& e : outerEdges) {
        if (std::find(to.begin(), to.end(), e.first) == to.end())
            first = e.first;
        if (std::find(from.begin(), from.end(), e.second) == from.end())
            last = e.second;
    }
    if (first < 0 || last < 0)
        return false;
    // The stretch goes from `last` to `first`, counter-clockwise round the others.
    chain.clear();
    double loop = 0;
    for (const auto& e : outerEdges)
        loop += Cross(RPoint(0, 0), vertices[e.first].Position(), vertices[e.second].Position());
    for (int at = last; at != first;) {
        auto next = std::find_if(open.begin(), open.end(), [&](const auto& e) { return e.first == at; });
        if (next == open.end() || chain.size() > open.size())
            return false;
        loop += Cross(RPoint(0, 0), vertices[next->first].Position(), vertices[next->second].Position());
        chain.emplace_back(vertices[next->first].Index(), vertices[next->second].Index());
        at = next->second;
    }
    if (chain.size() != open.size())
        return false;
    (void)v;
    starArea = std::fabs(loop);
    return true;
}

// Each triangle of the filling must have every nearby vertex clearly
// outside its circle: then any Delaunay triangulation of the other data
// holds it, whichever way the triangulator breaks ties elsewhere.
bool CStarRemoval::Certain(const std::vector<CTriVertex>& local, const std::vector<CDelaunay::Triangle>& hole,
                           const std::vector<int>& nearby) const {
    for (const CDelaunay::Triangle& f : hole) {
        const int own[3] = {vertexOf[local[f.a].Index()], vertexOf[local[f.b].Index()],
                            vertexOf[local[f.c].Index()]};
        for (int w : nearby) {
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
