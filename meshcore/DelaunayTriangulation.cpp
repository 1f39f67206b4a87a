#include "DelaunayTriangulation.h"

#include "DoubleDouble.h"
#include "Utility.h"

#include <meshcore/Data.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <optional>
#include <utility>

namespace grd {

namespace {

const char kCaptionTessellation[] = "正在德劳内三角剖分 : 正在计算镶嵌格局， 请务必耐心等待 .......";
const char kCaptionTriangles[] = "正在计算德劳内三角剖分 : 正在构建三角形， 请耐心等待 ..........";

enum : int {
    kErrSingular = 25029,
    kErrNotBuilt = 25030,
};

} // namespace

namespace {

// Compare-and-swap of two vertex numbers, counting the swaps; written so
// that the compiler can do it without a branch (the outcome is unpredictable).
inline void Order(int& a, int& b, bool& odd) {
    bool swap = a > b;
    int lo = swap ? b : a;
    int hi = swap ? a : b;
    a = lo;
    b = hi;
    odd ^= swap;
}

// The predicates proper, inlined into the builder; the exported wrappers
// below are the same functions.
inline bool CCW(const RPoint* v, int i, int j, int k) {
    if (i == j || i == k || j == k)
        return false;
    // First two, second and third, first two again: when the middle step
    // does not swap, the last one cannot either.
    bool odd = false;
    Order(i, j, odd);
    Order(j, k, odd);
    Order(i, j, odd);
    const RPoint &p = v[i], &q = v[j], &r = v[k];
    double d = (r.y - p.y) * q.x + (p.y - q.y) * r.x + (q.y - r.y) * p.x;
    if (std::fabs(d) < DBL_EPSILON) {
        ResetFloatingPoint();
        CDoubleDouble dd = CDoubleDouble(p.x) * (CDoubleDouble(q.y) - r.y) +
                           CDoubleDouble(q.x) * (CDoubleDouble(r.y) - p.y) +
                           CDoubleDouble(r.x) * (CDoubleDouble(p.y) - q.y);
        d = dd.hi + dd.lo;
    }
    return odd ? d < 0 : d > 0;
}

inline bool InCircle(const RPoint* v, int a, int b, int c, int d) {
    if (d == a || d == b || d == c)
        return false;
    // A fixed evaluation order, not a full sort. The last two steps can only
    // swap when the middle one did.
    bool odd = false;
    Order(a, b, odd);
    Order(c, d, odd);
    Order(b, c, odd);
    Order(a, b, odd);
    Order(c, d, odd);
    const RPoint &p0 = v[a], &p1 = v[b], &p2 = v[c], &p3 = v[d];
    double mx = (p1.x + p3.x + p2.x + p0.x) * 0.25;
    double my = (p2.y + p3.y + p1.y + p0.y) * 0.25;
    double u0 = p0.x - mx, u1 = p1.x - mx, u2 = p2.x - mx, u3 = p3.x - mx;
    double w0 = p0.y - my, w1 = p1.y - my, w2 = p2.y - my, w3 = p3.y - my;
    double q0 = u0 * u0 + w0 * w0, q1 = u1 * u1 + w1 * w1, q2 = u2 * u2 + w2 * w2, q3 = u3 * u3 + w3 * w3;
    double det = u0 * ((q1 - q2) * w3 + (q2 - q3) * w1 + (q3 - q1) * w2) +
                 u1 * ((q0 - q3) * w2 + (q2 - q0) * w3 + (q3 - q2) * w0) +
                 u2 * ((q0 - q1) * w3 + (q1 - q3) * w0 + (q3 - q0) * w1) +
                 u3 * ((q0 - q2) * w1 + (q1 - q0) * w2 + (q2 - q1) * w0);
    return odd ? det < 0 : det > 0;
}

} // namespace

bool DelaunayCCW(const RPoint* points, int i, int j, int k) {
    return CCW(points, i, j, k);
}

bool DelaunayInCircle(const RPoint* points, int a, int b, int c, int d) {
    return InCircle(points, a, b, c, d);
}

namespace {

// The quad-edge structure of one build. An edge reference is the record
// number times four plus the rotation. The records live in one pool; a
// deleted record's slot is reused, and every record carries its creation
// number, so the live records can still be visited from the most recently
// created to the first.
class QuadEdgeBuilder {
public:
    using Edge = uint32_t;

    QuadEdgeBuilder(const RPoint* points, int n, CProgress* progress, bool reportProgress)
        : points(points), n(n), progress(progress), reportProgress(reportProgress) {
        records.reserve(static_cast<size_t>(n) * 3);
    }

    // Divide and conquer over the vertex numbers lo..hi. le is the
    // counter-clockwise hull edge out of the leftmost vertex, re the clockwise
    // hull edge out of the rightmost. False when the host cancels.
    bool Build(int lo, int hi, Edge& le, Edge& re);

    void ReadHull(Edge re, std::vector<int>& hull);
    bool ReadTriangles(std::vector<CDelaunay::Triangle>& triangles);

private:
    // 32 bytes: two records to a cache line.
    struct Record {
        int org;
        int dest;
        Edge next[4];
        uint32_t created;
        uint8_t marks;
        bool alive;
        uint8_t padding[2];
    };
    static_assert(sizeof(Record) == 32);

    static Edge Rot(Edge e) { return (e & ~3u) | ((e + 1) & 3u); }
    static Edge Sym(Edge e) { return (e & ~3u) | ((e + 2) & 3u); }
    static Edge InvRot(Edge e) { return (e & ~3u) | ((e + 3) & 3u); }
    static uint32_t RecordOf(Edge e) { return e >> 2; }

    Edge& OnextRef(Edge e) { return records[e >> 2].next[e & 3u]; }
    Edge Onext(Edge e) const { return records[e >> 2].next[e & 3u]; }
    Edge Lnext(Edge e) const { return Rot(Onext(InvRot(e))); }
    Edge Rprev(Edge e) const { return Onext(Sym(e)); }
    Edge Oprev(Edge e) const { return Rot(Onext(Rot(e))); }
    int Org(Edge e) const {
        const Record& r = records[e >> 2];
        return (e & 3u) == 0 ? r.org : ((e & 3u) == 2 ? r.dest : -1);
    }
    int Dest(Edge e) const { return Org(Sym(e)); }
    bool Marked(Edge e) const { return (records[e >> 2].marks & (1u << (e & 3u))) != 0; }
    void Mark(Edge e) { records[e >> 2].marks |= static_cast<uint8_t>(1u << (e & 3u)); }

    bool CCW(int i, int j, int k) const { return grd::CCW(points, i, j, k); }
    bool RightOf(int v, Edge e) const { return CCW(v, Dest(e), Org(e)); }
    bool LeftOf(int v, Edge e) const { return CCW(v, Org(e), Dest(e)); }
    bool InCircle(int a, int b, int c, int d) const { return grd::InCircle(points, a, b, c, d); }

    Edge MakeEdge(int org, int dest);
    void Splice(Edge a, Edge b);
    Edge Connect(Edge a, Edge b);
    void DeleteEdge(Edge e);
    bool Merge(int hi, Edge& ldo, Edge ldi, Edge rdi, Edge& rdo);
    bool Report(int i, int total);

    const RPoint* points;
    int n;
    CProgress* progress;
    bool reportProgress;
    std::vector<Record> records;
    std::vector<uint32_t> freeSlots;
    uint32_t createdCount = 0;
};

QuadEdgeBuilder::Edge QuadEdgeBuilder::MakeEdge(int org, int dest) {
    uint32_t r;
    if (freeSlots.empty()) {
        // Four rotations of every record must fit an edge reference.
        if (records.size() >= (size_t{1} << 30))
            throw std::bad_alloc();
        r = static_cast<uint32_t>(records.size());
        records.emplace_back();
    } else {
        r = freeSlots.back();
        freeSlots.pop_back();
    }
    Edge base = r << 2;
    records[r] = Record{org, dest, {base, base + 3, base + 2, base + 1}, createdCount++, 0, true, {}};
    return base;
}

void QuadEdgeBuilder::Splice(Edge a, Edge b) {
    Edge alpha = Rot(Onext(a));
    Edge beta = Rot(Onext(b));
    Edge t1 = Onext(b);
    Edge t2 = Onext(a);
    Edge t3 = Onext(beta);
    Edge t4 = Onext(alpha);
    OnextRef(a) = t1;
    OnextRef(b) = t2;
    OnextRef(alpha) = t3;
    OnextRef(beta) = t4;
}

QuadEdgeBuilder::Edge QuadEdgeBuilder::Connect(Edge a, Edge b) {
    Edge e = MakeEdge(Dest(a), Org(b));
    Splice(e, Lnext(a));
    Splice(Sym(e), b);
    return e;
}

void QuadEdgeBuilder::DeleteEdge(Edge e) {
    // An end with no other edge would leave a vertex hanging: the vertices
    // are singular (coincident points, for instance).
    if (RecordOf(Oprev(Sym(e))) == RecordOf(e) || RecordOf(Oprev(e)) == RecordOf(e))
        throw DelaunayTriangulationError();
    Splice(e, Oprev(e));
    Splice(Sym(e), Oprev(Sym(e)));
    records[RecordOf(e)].alive = false;
    freeSlots.push_back(RecordOf(e));
}

bool QuadEdgeBuilder::Report(int i, int total) {
    return reportProgress ? progress->SetProgress(i, total) : progress->Continue();
}

bool QuadEdgeBuilder::Build(int lo, int hi, Edge& le, Edge& re) {
    GRD_ASSERT(points != nullptr && hi - lo + 1 >= 2);
    int count = hi - lo + 1;
    if (count == 2) {
        Edge e = MakeEdge(lo, lo + 1);
        le = e;
        re = Sym(e);
        return true;
    }
    if (count == 3) {
        Edge a = MakeEdge(lo, lo + 1);
        Edge b = MakeEdge(lo + 1, lo + 2);
        Splice(Sym(a), b);
        if (CCW(lo, lo + 1, lo + 2)) {
            Connect(b, a);
            le = a;
            re = Sym(b);
        } else if (CCW(lo, lo + 2, lo + 1)) {
            Edge c = Connect(b, a);
            le = Sym(c);
            re = c;
        } else {
            le = a;
            re = Sym(b);
        }
        return true;
    }
    int mid = (lo + hi) / 2;
    Edge ldo, ldi, rdi, rdo;
    if (!Build(lo, mid, ldo, ldi) || !Build(mid + 1, hi, rdi, rdo))
        return false;
    if (!Merge(hi, ldo, ldi, rdi, rdo))
        return false;
    le = ldo;
    re = rdo;
    return true;
}

bool QuadEdgeBuilder::Merge(int hi, Edge& ldo, Edge ldi, Edge rdi, Edge& rdo) {
    // The lower common tangent of the two halves.
    for (;;) {
        if (LeftOf(Org(rdi), ldi))
            ldi = Lnext(ldi);
        else if (RightOf(Org(ldi), rdi))
            rdi = Rprev(rdi);
        else
            break;
    }
    Edge basel = Connect(Sym(rdi), ldi);
    if (Org(ldi) == Org(ldo))
        ldo = Sym(basel);
    if (Org(rdi) == Org(rdo))
        rdo = basel;

    // Zip the halves together from the bottom up. A candidate's side of
    // basel is asked again only when deletions replaced the candidate.
    for (;;) {
        Edge lcand = Onext(Sym(basel));
        bool leftValid = RightOf(Dest(lcand), basel);
        if (leftValid) {
            bool replaced = false;
            while (InCircle(Dest(basel), Org(basel), Dest(lcand), Dest(Onext(lcand)))) {
                Edge t = Onext(lcand);
                DeleteEdge(lcand);
                lcand = t;
                replaced = true;
            }
            if (replaced)
                leftValid = RightOf(Dest(lcand), basel);
        }
        Edge rcand = Oprev(basel);
        bool rightValid = RightOf(Dest(rcand), basel);
        if (rightValid) {
            bool replaced = false;
            while (InCircle(Dest(basel), Org(basel), Dest(rcand), Dest(Oprev(rcand)))) {
                Edge t = Oprev(rcand);
                DeleteEdge(rcand);
                rcand = t;
                replaced = true;
            }
            if (replaced)
                rightValid = RightOf(Dest(rcand), basel);
        }
        if (!leftValid && !rightValid)
            break;
        if (!leftValid || (rightValid && InCircle(Dest(lcand), Org(lcand), Org(rcand), Dest(rcand))))
            basel = Connect(rcand, Sym(basel));
        else
            basel = Connect(Sym(basel), Sym(lcand));
    }
    return Report(hi, n);
}

void QuadEdgeBuilder::ReadHull(Edge re, std::vector<int>& hull) {
    for (Edge e = re; !Marked(e); e = Lnext(e)) {
        hull.push_back(Org(e));
        Mark(e);
    }
}

bool QuadEdgeBuilder::ReadTriangles(std::vector<CDelaunay::Triangle>& triangles) {
    const int total = 2 * n - 2;
    // The live records by creation number, newest first.
    std::vector<uint32_t> byAge(createdCount, UINT32_MAX);
    for (uint32_t r = 0; r < records.size(); ++r)
        if (records[r].alive)
            byAge[records[r].created] = r;
    for (size_t k = byAge.size(); k-- > 0;) {
        uint32_t r = byAge[k];
        if (r == UINT32_MAX)
            continue;
        for (Edge rot : {0u, 2u}) {
            Edge e0 = (r << 2) | rot;
            if (Marked(e0))
                continue;
            Edge e = Lnext(e0);
            Edge f = Lnext(e);
            triangles.push_back({Org(e0), Org(e), Org(f)});
            Mark(e0);
            Mark(e);
            Mark(f);
        }
        if (!Report(static_cast<int>(triangles.size()), total))
            return false;
    }
    return true;
}

} // namespace

bool CDelaunay::Triangulate(const std::vector<CTriVertex>& vertices, CProgress* progress,
                            bool reportProgress) {
    triangles.clear();
    try {
        const int n = static_cast<int>(vertices.size());
        // The coordinates side by side: the predicates read x and y together.
        std::vector<RPoint> points(vertices.size());
        for (size_t i = 0; i < vertices.size(); ++i)
            points[i] = vertices[i].Position();
        GRD_ASSERT(n >= 3);
        std::optional<CProgress> own;
        if (progress == nullptr)
            progress = &own.emplace(kCaptionTessellation, 3);
        const bool captions = reportProgress;
        if (captions) {
            progress->SetText(kCaptionTessellation);
            progress->Start();
        }
        std::vector<Triangle> found;
        found.reserve(2 * static_cast<size_t>(n) - 2);

        QuadEdgeBuilder builder(points.data(), n, progress, reportProgress);
        QuadEdgeBuilder::Edge le, re;
        if (!builder.Build(0, n - 1, le, re))
            return false;
        if (captions) {
            progress->SetText(kCaptionTriangles);
            progress->Start();
        }
        std::vector<int> ring;
        builder.ReadHull(re, ring);
        if (n == 3) {
            // Three vertices make the one triangle in the given order, whatever
            // their orientation.
            found.push_back({0, 1, 2});
        } else if (!builder.ReadTriangles(found)) {
            return false;
        }
        triangles = std::move(found);
        hull.insert(hull.end(), ring.begin(), ring.end());
        return true;
    } catch (const DelaunayTriangulationError&) {
        GRD_REPORT_ERROR(kErrSingular);
    } catch (const std::bad_alloc&) {
        GRD_REPORT_ERROR(kErrNoMemory);
    } catch (...) {
        GRD_REPORT_ERROR(kErrNotBuilt);
    }
    return false;
}

void CDelaunay::BuildTriangulation(const CData& data, const std::vector<CTriVertex>& vertices,
                                   CTriangulation& out) const {
    out.points.clear();
    out.edges.clear();
    out.triangles.clear();
    out.hull.clear();

    const std::vector<CDatum>& points = data.Points();
    out.points.reserve(points.size());
    for (const CDatum& d : points)
        out.points.emplace_back(d.x, d.y);

    out.triangles.reserve(triangles.size());
    std::vector<std::pair<int, int>> edges;
    edges.reserve(triangles.size() * 3);
    const int count = static_cast<int>(points.size());
    auto index = [&](int v) {
        GRD_ASSERT(v >= 0 && static_cast<size_t>(v) < vertices.size());
        int i = vertices[static_cast<size_t>(v)].Index();
        GRD_ASSERT(i >= 0 && i < count);
        return i;
    };
    for (const Triangle& t : triangles) {
        int i0 = index(t.a);
        int i1 = index(t.b);
        int i2 = index(t.c);
        if (SignedArea(out.points[i0], out.points[i1], out.points[i2]) > 0)
            std::swap(i0, i1);
        out.triangles.push_back({i0, i1, i2});
        edges.emplace_back(i0, i1);
        edges.emplace_back(i1, i2);
        edges.emplace_back(i2, i0);
    }
    // The directed edges as a set in increasing (from, to) order.
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    out.edges = std::move(edges);

    out.hull.reserve(hull.size());
    for (auto it = hull.rbegin(); it != hull.rend(); ++it)
        out.hull.push_back(index(*it));
}

} // namespace grd
