// The Delaunay triangulation: its predicates on degenerate input, the
// triangles against an independent triangulator (tests/data/delaunay), the
// Delaunay property and the Euler count on sets without a unique answer, and
// what the host receives.
#include "DelaunayTriangulation.h"
#include "Utility.h"

#include <meshcore/Anisotropy.h>
#include <meshcore/Data.h>

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>
#include <testkit/GrdRecorder.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace grd;
using testkit::GrdRecorder;

namespace {

using Triple = std::array<int, 3>;

std::vector<RPoint> ReadPoints(const std::string& name) {
    std::ifstream in(testkit::DataPath("delaunay/" + name + ".xy"));
    std::vector<RPoint> points;
    for (double x, y; in >> x >> y;)
        points.emplace_back(x, y);
    return points;
}

std::set<Triple> ReadTriangles(const std::string& name) {
    std::ifstream in(testkit::DataPath("delaunay/" + name + ".tri"));
    std::set<Triple> triangles;
    for (int a, b, c; in >> a >> b >> c;)
        triangles.insert({a, b, c});
    return triangles;
}

// The vertices as the gridding methods pass them: sorted, each remembering
// the number of its point.
std::vector<CTriVertex> SortedVertices(const std::vector<RPoint>& points) {
    std::vector<CTriVertex> v;
    for (size_t i = 0; i < points.size(); ++i)
        v.emplace_back(points[i], static_cast<int>(i));
    std::stable_sort(v.begin(), v.end());
    return v;
}

// Triangles as sorted triples of point numbers.
std::set<Triple> PointTriangles(const CDelaunay& d, const std::vector<CTriVertex>& v) {
    std::set<Triple> out;
    for (const CDelaunay::Triangle& t : d.Triangles()) {
        Triple p{v[t.a].Index(), v[t.b].Index(), v[t.c].Index()};
        std::sort(p.begin(), p.end());
        out.insert(p);
    }
    return out;
}

std::vector<RPoint> Lattice(int m) {
    std::vector<RPoint> points;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j)
            points.emplace_back(i, j);
    return points;
}

int64_t Orient(const RPoint& a, const RPoint& b, const RPoint& c) {
    auto X = [](const RPoint& p) { return static_cast<int64_t>(p.x); };
    auto Y = [](const RPoint& p) { return static_cast<int64_t>(p.y); };
    return (X(b) - X(a)) * (Y(c) - Y(a)) - (Y(b) - Y(a)) * (X(c) - X(a));
}

// Exact in-circle determinant for integer coordinates: > 0 when d lies
// strictly inside the circle through the counter-clockwise a, b, c.
int64_t InCircleExact(const RPoint& a, const RPoint& b, const RPoint& c, const RPoint& d) {
    int64_t ax = static_cast<int64_t>(a.x - d.x), ay = static_cast<int64_t>(a.y - d.y);
    int64_t bx = static_cast<int64_t>(b.x - d.x), by = static_cast<int64_t>(b.y - d.y);
    int64_t cx = static_cast<int64_t>(c.x - d.x), cy = static_cast<int64_t>(c.y - d.y);
    int64_t a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    return ax * (by * c2 - b2 * cy) - ay * (bx * c2 - b2 * cx) + a2 * (bx * cy - by * cx);
}

TEST(DelaunayPredicates, DegenerateInputAsTables) {
    // Points by number: a unit square, its centre, a point on the line
    // through 0 and 1, a copy of point 0.
    const RPoint p[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0.5}, {2, 0}, {0, 0}};
    struct CcwCase {
        int i, j, k;
        bool expected;
        const char* what;
    };
    const CcwCase ccw[] = {
        {0, 1, 2, true, "counter-clockwise"},
        {0, 2, 1, false, "clockwise"},
        {1, 2, 0, true, "rotated"},
        {0, 1, 5, false, "collinear"},
        {0, 5, 1, false, "collinear, middle last"},
        {0, 0, 1, false, "repeated number"},
        {0, 6, 1, false, "coincident points"},
        {4, 0, 2, false, "centre on the diagonal"},
    };
    for (const CcwCase& c : ccw)
        EXPECT_EQ(DelaunayCCW(p, c.i, c.j, c.k), c.expected) << c.what;

    struct InCase {
        int a, b, c, d;
        bool expected;
        const char* what;
    };
    const InCase in[] = {
        {0, 1, 2, 4, true, "centre inside"},
        {0, 1, 2, 3, false, "cocircular corner"},
        {0, 1, 3, 2, false, "cocircular corner, other triangle"},
        {0, 1, 2, 5, false, "outside"},
        {0, 2, 1, 4, false, "clockwise triangle reverses the answer"},
        {0, 1, 2, 0, false, "d repeats a"},
        {0, 1, 2, 6, false, "d coincides with a"},
    };
    for (const InCase& c : in) {
        SCOPED_TRACE(c.what);
        // The same four points asked in every order that keeps the
        // orientation of a, b, c give the same answer.
        EXPECT_EQ(DelaunayInCircle(p, c.a, c.b, c.c, c.d), c.expected);
        EXPECT_EQ(DelaunayInCircle(p, c.b, c.c, c.a, c.d), c.expected);
        EXPECT_EQ(DelaunayInCircle(p, c.c, c.a, c.b, c.d), c.expected);
    }

    // Near zero the orientation is decided in double-double arithmetic.
    const double e = std::ldexp(1.0, -52);
    const RPoint near[] = {{0, 0}, {1 + e, 1 + 2 * e}, {1, 1 + e}};
    EXPECT_TRUE(DelaunayCCW(near, 1, 2, 0));
    EXPECT_FALSE(DelaunayCCW(near, 2, 1, 0));
}

TEST(Delaunay, MatchesIndependentTriangulation) {
    for (const char* name : {"uniform300", "clustered300", "offset200"}) {
        SCOPED_TRACE(name);
        std::vector<RPoint> points = ReadPoints(name);
        std::set<Triple> expected = ReadTriangles(name);
        ASSERT_FALSE(points.empty());
        ASSERT_FALSE(expected.empty());
        std::vector<CTriVertex> v = SortedVertices(points);
        CDelaunay d;
        ASSERT_TRUE(d.Triangulate(v, nullptr, false));
        EXPECT_EQ(d.Triangles().size(), expected.size());
        EXPECT_EQ(PointTriangles(d, v), expected);
        for (const CDelaunay::Triangle& t : d.Triangles())
            EXPECT_GT(SignedArea(v[t.a].Position(), v[t.b].Position(), v[t.c].Position()), 0)
                << "listed counter-clockwise";
    }
}

TEST(Delaunay, LatticeHasTheDelaunayPropertyAndEulerCount) {
    for (int m : {2, 3, 7, 12}) {
        SCOPED_TRACE(m);
        std::vector<RPoint> points = Lattice(m);
        std::vector<CTriVertex> v = SortedVertices(points);
        CDelaunay d;
        ASSERT_TRUE(d.Triangulate(v, nullptr, false));
        const int n = m * m;
        const int h = 4 * (m - 1); // every boundary point lies on the hull
        EXPECT_EQ(static_cast<int>(d.Triangles().size()), 2 * n - h - 2);
        EXPECT_EQ(static_cast<int>(d.Hull().size()), h);
        for (const CDelaunay::Triangle& t : d.Triangles()) {
            const RPoint &a = v[t.a].Position(), &b = v[t.b].Position(), &c = v[t.c].Position();
            ASSERT_GT(Orient(a, b, c), 0) << "no flat or clockwise triangle";
            for (const CTriVertex& p : v)
                ASSERT_LE(InCircleExact(a, b, c, p.Position()), 0)
                    << "a point strictly inside a circumcircle";
        }
    }
}

TEST(Delaunay, RandomSetsSatisfyEulerCount) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n : {4, 5, 17, 1000}) {
        SCOPED_TRACE(n);
        std::vector<RPoint> points;
        for (int i = 0; i < n; ++i)
            points.emplace_back(u(rng), u(rng));
        std::vector<CTriVertex> v = SortedVertices(points);
        CDelaunay d;
        ASSERT_TRUE(d.Triangulate(v, nullptr, false));
        const int h = static_cast<int>(d.Hull().size());
        EXPECT_EQ(static_cast<int>(d.Triangles().size()), 2 * n - h - 2);
        // The hull runs clockwise from the rightmost vertex, the last in sort order.
        EXPECT_EQ(d.Hull().front(), n - 1);
        for (int i = 0; i < h; ++i) {
            const RPoint& a = v[d.Hull()[i]].Position();
            const RPoint& b = v[d.Hull()[(i + 1) % h]].Position();
            for (const CTriVertex& p : v)
                EXPECT_LE(SignedArea(a, b, p.Position()), 0) << "every point right of or on each hull edge";
        }
    }
}

TEST(Delaunay, CollinearAndThreePointSets) {
    struct Case {
        std::vector<RPoint> points;
        std::vector<Triple> triangles;
        std::vector<int> hull;
        const char* what;
    };
    const Case cases[] = {
        {{{0, 0}, {1, 0}, {2, 1}}, {{0, 1, 2}}, {2, 1, 0}, "three points, counter-clockwise in sort order"},
        {{{0, 1}, {0, 2}, {1, 0}}, {{0, 1, 2}}, {2, 0, 1}, "three points, clockwise in sort order"},
        {{{0, 0}, {1, 1}, {2, 2}}, {{0, 1, 2}}, {2, 1, 0, 1}, "three collinear points"},
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {}, {4, 3, 2, 1, 0, 1, 2, 3}, "five collinear points"},
        {{{0, 0}, {0, 1}, {0, 2}, {0, 3}}, {}, {3, 2, 1, 0, 1, 2}, "four points on a vertical line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CTriVertex> v = SortedVertices(c.points);
        CDelaunay d;
        ASSERT_TRUE(d.Triangulate(v, nullptr, false));
        std::vector<Triple> triangles;
        for (const CDelaunay::Triangle& t : d.Triangles())
            triangles.push_back({t.a, t.b, t.c});
        EXPECT_EQ(triangles, c.triangles);
        EXPECT_EQ(d.Hull(), c.hull);
    }
}

TEST(Delaunay, CoincidentPointsNeverCrash) {
    // Not supported (the duplicate filter runs first), but never a crash or a
    // hang: either a clean failure with the singularity message or a result.
    const std::vector<std::vector<RPoint>> sets = {
        {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
        {{0, 0}, {0, 0}, {1, 0}, {0, 1}, {1, 1}},
        {{0, 0}, {1, 0}, {1, 0}, {1, 0}, {2, 1}, {0, 2}, {2, 2}},
        {{0, 0}, {0.5, 0.5}, {0.5, 0.5}, {1, 0}, {1, 1}, {0, 1}},
    };
    for (const auto& points : sets) {
        GrdRecorder recorder;
        std::vector<CTriVertex> v = SortedVertices(points);
        CDelaunay d;
        bool ok = d.Triangulate(v, nullptr, false);
        std::vector<testkit::GrdMessageRecord> errors = recorder.Of(kGrdError);
        if (ok) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].code, 25029u);
        }
    }
}

TEST(Delaunay, CoincidentPointsCanBeSingular) {
    // Points of a survey with two pairs at exactly the same place, cut down
    // to a set where an edge cannot be removed consistently.
    GrdRecorder recorder;
    std::vector<CTriVertex> v = SortedVertices(ReadPoints("coincident41"));
    ASSERT_EQ(v.size(), 41u);
    CDelaunay d;
    EXPECT_FALSE(d.Triangulate(v, nullptr, false));
    std::vector<testkit::GrdMessageRecord> errors = recorder.Of(kGrdError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 25029u);
    EXPECT_EQ(errors[0].text, "由于几何上奇异三组分三角剖分不能建立。  考虑增加重复公差。");
    EXPECT_TRUE(d.Triangles().empty());
}

TEST(Delaunay, TooFewVerticesIsAnInternalErrorThenFailure) {
    GrdRecorder recorder;
    std::vector<CTriVertex> v = SortedVertices({{0, 0}, {1, 1}});
    CDelaunay d;
    EXPECT_FALSE(d.Triangulate(v, nullptr, false));
    std::vector<testkit::GrdMessageRecord> errors = recorder.Of(kGrdError);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].code, 25001u);
    EXPECT_EQ(errors[1].code, 25030u);
    EXPECT_EQ(errors[1].text, "三组分三角剖分不能建立。");
}

TEST(Delaunay, ProgressCaptionsAndCancel) {
    std::vector<CTriVertex> v = SortedVertices(Lattice(6));
    {
        GrdRecorder recorder;
        CDelaunay d;
        {
            CProgress progress("triangulating");
            ASSERT_TRUE(d.Triangulate(v, &progress, true));
        }
        std::vector<testkit::GrdMessageRecord> captions = recorder.Of(kGrdText);
        ASSERT_EQ(captions.size(), 2u);
        EXPECT_EQ(captions[0].text, "正在德劳内三角剖分 : 正在计算镶嵌格局， 请务必耐心等待 .......");
        EXPECT_EQ(captions[1].text, "正在计算德劳内三角剖分 : 正在构建三角形， 请耐心等待 ..........");
        EXPECT_FALSE(recorder.Of(kGrdFraction).empty());
        EXPECT_TRUE(recorder.Of(kGrdPoll).empty()) << "with captions the fractions answer for cancel";
    }
    {
        GrdRecorder recorder;
        CDelaunay d;
        {
            CProgress progress("polled only");
            ASSERT_TRUE(d.Triangulate(v, &progress, false));
        }
        EXPECT_TRUE(recorder.Of(kGrdText).empty());
        EXPECT_TRUE(recorder.Of(kGrdFraction).empty());
        EXPECT_FALSE(recorder.Of(kGrdPoll).empty());
    }
    {
        // Without a report of the caller's the triangulation opens its own,
        // so the host still sees progress and can cancel.
        GrdRecorder recorder;
        recorder.CancelAtPoll(3);
        CDelaunay d;
        EXPECT_FALSE(d.Triangulate(v, nullptr, true));
        std::vector<testkit::GrdMessageRecord> begins = recorder.Of(kGrdBegin);
        ASSERT_EQ(begins.size(), 1u);
        EXPECT_EQ(begins[0].text, "正在德劳内三角剖分 : 正在计算镶嵌格局， 请务必耐心等待 .......");
        EXPECT_EQ(recorder.Of(kGrdEnd).size(), 1u);
    }
    // A cancel in the merge and one while the triangles are read out.
    for (int at : {1, 30}) {
        SCOPED_TRACE(at);
        GrdRecorder recorder;
        recorder.CancelAtPoll(at);
        CDelaunay d;
        {
            CProgress progress("cancelled");
            EXPECT_FALSE(d.Triangulate(v, &progress, false));
        }
        EXPECT_TRUE(recorder.Of(kGrdError).empty()) << "a cancel reports nothing";
        EXPECT_TRUE(d.Triangles().empty());
    }
}

TEST(Delaunay, HostTriangulationUsesDataIndices) {
    // Data points in no particular order; the vertices are their images in a
    // rotated and stretched frame, sorted there, so positions in the vertex
    // list differ from data indices.
    CData data;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    for (int i = 0; i < 60; ++i)
        data.Points().emplace_back(u(rng), u(rng), 0.0, i + 1);
    CAnisotropy metric(60, 3);
    std::vector<CTriVertex> v;
    for (size_t i = 0; i < data.Size(); ++i)
        v.emplace_back(metric.ToIsotropic(RPoint(data[i].x, data[i].y)), static_cast<int>(i));
    std::sort(v.begin(), v.end());

    CDelaunay d;
    ASSERT_TRUE(d.Triangulate(v, nullptr, false));
    CTriangulation out;
    out.hull = {99}; // stale contents are replaced
    d.BuildTriangulation(data, v, out);

    ASSERT_EQ(out.points.size(), data.Size());
    EXPECT_EQ(out.points[7], RPoint(data[7].x, data[7].y));
    ASSERT_EQ(out.triangles.size(), d.Triangles().size());
    std::set<std::pair<int, int>> directed;
    for (const auto& t : out.triangles) {
        EXPECT_LE(SignedArea(out.points[t[0]], out.points[t[1]], out.points[t[2]]), 0) << "clockwise";
        directed.insert({t[0], t[1]});
        directed.insert({t[1], t[2]});
        directed.insert({t[2], t[0]});
    }
    using EdgeList = std::vector<std::pair<int, int>>;
    EXPECT_EQ(EdgeList(directed.begin(), directed.end()), out.edges);

    // The hull in data coordinates: counter-clockwise, its edges present in
    // the edge list once, in the clockwise direction of their triangle.
    const size_t h = out.hull.size();
    ASSERT_EQ(h, d.Hull().size());
    size_t interior = 0;
    for (const auto& e : out.edges)
        interior += std::binary_search(out.edges.begin(), out.edges.end(), std::make_pair(e.second, e.first));
    EXPECT_EQ(out.edges.size(), interior + h) << "2 x interior edges + hull edges";
    for (size_t i = 0; i < h; ++i) {
        int a = out.hull[i], b = out.hull[(i + 1) % h];
        EXPECT_TRUE(directed.count({b, a})) << a << "-" << b;
        EXPECT_FALSE(directed.count({a, b}));
        for (const RPoint& p : out.points)
            EXPECT_GE(SignedArea(out.points[a], out.points[b], p), 0);
    }
    int rightmost = v.back().Index();
    EXPECT_EQ(out.hull.back(), rightmost) << "ends with the rightmost vertex of the triangulated frame";
}

} // namespace
