#include "DelaunayTriangulation.h"

#include "DoubleDouble.h"
#include "Utility.h"

#include <meshcore/Data.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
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

bool DelaunayCCW(const double* x, const double* y, int i, int j, int k) {
    if (i == j || i == k || j == k)
        return false;
    double s = 1.0;
    auto order = [&s](int& a, int& b) {
        if (a > b) {
            std::swap(a, b);
            s = -s;
            return true;
        }
        return false;
    };
    order(i, j);
    if (order(j, k))
        order(i, j);
    double d = (y[k] - y[i]) * x[j] + (y[i] - y[j]) * x[k] + (y[j] - y[k]) * x[i];
    if (std::fabs(d) < DBL_EPSILON) {
        ResetFloatingPoint();
        CDoubleDouble xi(x[i]), xj(x[j]), xk(x[k]);
        CDoubleDouble dd = xi * (CDoubleDouble(y[j]) - y[k]) + xj * (CDoubleDouble(y[k]) - y[i]) +
                           xk * (CDoubleDouble(y[i]) - y[j]);
        d = dd.hi + dd.lo;
    }
    return s * d > 0;
}

bool DelaunayInCircle(const double* x, const double* y, int a, int b, int c, int d) {
    if (d == a || d == b || d == c)
        return false;
    double s = 1.0;
    auto order = [&s](int& p, int& q) {
        if (p > q) {
            std::swap(p, q);
            s = -s;
        }
    };
    // A fixed evaluation order, not a full sort.
    order(a, b);
    order(c, d);
    if (b > c) {
        std::swap(b, c);
        s = -s;
        order(a, b);
        order(c, d);
    }
    const int p[4] = {a, b, c, d};
    double mx = (x[p[1]] + x[p[3]] + x[p[2]] + x[p[0]]) * 0.25;
    double my = (y[p[2]] + y[p[3]] + y[p[1]] + y[p[0]]) * 0.25;
    double u[4], w[4], q[4];
    for (int n = 0; n < 4; ++n) {
        u[n] = x[p[n]] - mx;
        w[n] = y[p[n]] - my;
        q[n] = u[n] * u[n] + w[n] * w[n];
    }
    double det = u[0] * ((q[1] - q[2]) * w[3] + (q[2] - q[3]) * w[1] + (q[3] - q[1]) * w[2]) +
                 u[1] * ((q[0] - q[3]) * w[2] + (q[2] - q[0]) * w[3] + (q[3] - q[2]) * w[0]) +
                 u[2] * ((q[0] - q[1]) * w[3] + (q[1] - q[3]) * w[0] + (q[3] - q[0]) * w[1]) +
                 u[3] * ((q[0] - q[2]) * w[1] + (q[1] - q[0]) * w[2] + (q[2] - q[1]) * w[0]);
    return s * det > 0;
}

namespace {

// The quad-edge structure of one build. An edge reference is the record
// number times four plus the rotation; the records live in one pool, in the
// order of their creation, and a deleted record is only marked dead, so that
// walking the pool backwards visits the live records from the most recently
// created to the first.
class QuadEdgeBuilder {
public:
    using Edge = uint32_t;

    QuadEdgeBuilder(const double* x, const double* y, int n, CProgress* progress, bool reportProgress)
        : x(x), y(y), n(n), progress(progress), reportProgress(reportProgress) {
        records.reserve(static_cast<size_t>(n) * 3);
    }

    // Divide and conquer over the vertex numbers lo..hi. le is the
    // counter-clockwise hull edge out of the leftmost vertex, re the clockwise
    // hull edge out of the rightmost. False when the host cancels.
    bool Build(int lo, int hi, Edge& le, Edge& re);

    void ReadHull(Edge re, std::vector<int>& hull);
    bool ReadTriangles(std::vector<CDelaunay::Triangle>& triangles);

private:
    struct Record {
        int org;
        int dest;
        Edge next[4];
        uint8_t marks;
        bool alive;
    };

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

    bool CCW(int i, int j, int k) const { return DelaunayCCW(x, y, i, j, k); }
    bool RightOf(int v, Edge e) const { return CCW(v, Dest(e), Org(e)); }
    bool LeftOf(int v, Edge e) const { return CCW(v, Org(e), Dest(e)); }
    bool InCircle(int a, int b, int c, int d) const { return DelaunayInCircle(x, y, a, b, c, d); }

    Edge MakeEdge(int org, int dest);
    void Splice(Edge a, Edge b);
    Edge Connect(Edge a, Edge b);
    void DeleteEdge(Edge e);
    bool Merge(int hi, Edge& ldo, Edge ldi, Edge rdi, Edge& rdo);
    bool Report(int i, int total);

    const double* x;
    const double* y;
    int n;
    CProgress* progress;
    bool reportProgress;
    std::vector<Record> records;
};

QuadEdgeBuilder::Edge QuadEdgeBuilder::MakeEdge(int org, int dest) {
    uint32_t r = static_cast<uint32_t>(records.size());
    Edge base = r << 2;
    records.push_back(Record{org, dest, {base, base + 3, base + 2, base + 1}, 0, true});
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
}

bool QuadEdgeBuilder::Report(int i, int total) {
    if (progress == nullptr)
        return true;
    return reportProgress ? progress->SetProgress(i, total) : progress->Continue();
}

bool QuadEdgeBuilder::Build(int lo, int hi, Edge& le, Edge& re) {
    GRD_ASSERT(x != nullptr && y != nullptr && hi - lo + 1 >= 2);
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

    // Zip the halves together from the bottom up.
    for (;;) {
        Edge lcand = Onext(Sym(basel));
        if (RightOf(Dest(lcand), basel)) {
            while (InCircle(Dest(basel), Org(basel), Dest(lcand), Dest(Onext(lcand)))) {
                Edge t = Onext(lcand);
                DeleteEdge(lcand);
                lcand = t;
            }
        }
        Edge rcand = Oprev(basel);
        if (RightOf(Dest(rcand), basel)) {
            while (InCircle(Dest(basel), Org(basel), Dest(rcand), Dest(Oprev(rcand)))) {
                Edge t = Oprev(rcand);
                DeleteEdge(rcand);
                rcand = t;
            }
        }
        bool leftValid = RightOf(Dest(lcand), basel);
        bool rightValid = RightOf(Dest(rcand), basel);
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
    for (size_t r = records.size(); r-- > 0;) {
        if (!records[r].alive)
            continue;
        for (Edge rot : {0u, 2u}) {
            Edge e0 = (static_cast<Edge>(r) << 2) | rot;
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
        std::vector<double> x(vertices.size());
        std::vector<double> y(vertices.size());
        for (size_t i = 0; i < vertices.size(); ++i) {
            x[i] = vertices[i].X();
            y[i] = vertices[i].Y();
        }
        GRD_ASSERT(n >= 3);
        const bool captions = reportProgress && progress != nullptr;
        if (captions) {
            progress->SetText(kCaptionTessellation);
            progress->Start();
        }
        std::vector<Triangle> found;
        found.reserve(2 * static_cast<size_t>(n) - 2);

        QuadEdgeBuilder builder(x.data(), y.data(), n, progress, reportProgress);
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
        int i = vertices.at(static_cast<size_t>(v)).Index();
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
