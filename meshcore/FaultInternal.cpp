#include <meshcore/Fault.h>
#include <meshcore/FaultModel.h>
#include <meshcore/GrdReport.h>

#include "Utility.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>

namespace grd {

namespace {

const char kSegmentsCaption[] = "Load the fault segments and vertices...";
const char kNodesCaption[] = "Load the fault nodes...";
constexpr double kPi = 3.141592653589793;

// ---- The integer lattice of the intersection search ------------------------

constexpr double kLatticeSteps = 2147483647.0;
constexpr int64_t kLatticeOffset = 1073741824;

struct LatticePoint {
    int64_t x;
    int64_t y;
    bool operator==(const LatticePoint& o) const { return x == o.x && y == o.y; }
    bool operator<(const LatticePoint& o) const { return x < o.x || (x == o.x && y < o.y); }
};

// A lattice segment, stored from its lower to its upper end point.
struct LatticeSegment {
    LatticePoint lo;
    LatticePoint hi;
    bool operator<(const LatticeSegment& o) const {
        if (!(lo == o.lo))
            return lo < o.lo;
        return hi < o.hi;
    }
    bool operator==(const LatticeSegment& o) const { return lo == o.lo && hi == o.hi; }
};

// Half away from zero, then truncated.
int64_t RoundHalfAway(double v) {
    return static_cast<int64_t>(v >= 0 ? v + 0.5 : v - 0.5);
}

// Coordinates of at most 2^31 in magnitude difference: every product fits
// 63 bits and the difference of two of them 64.
int64_t Cross(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    return ax * by - ay * bx;
}

// (b - a) x (p - a).
int64_t Orient(const LatticePoint& a, const LatticePoint& b, const LatticePoint& p) {
    return Cross(b.x - a.x, b.y - a.y, p.x - a.x, p.y - a.y);
}

int Sign(int64_t v) {
    return (v > 0) - (v < 0);
}

// p lies on s's line strictly between its ends (given that it is on the line).
bool StrictlyInside(const LatticeSegment& s, const LatticePoint& p) {
    return s.lo < p && p < s.hi;
}

LatticeSegment Ordered(const LatticePoint& a, const LatticePoint& b) {
    return b < a ? LatticeSegment{b, a} : LatticeSegment{a, b};
}

// The points at which two segments must be split; none when they meet at
// most at a shared end point.
struct Splits {
    std::vector<LatticePoint> first;
    std::vector<LatticePoint> second;
    bool Empty() const { return first.empty() && second.empty(); }
};

void AddSplit(std::vector<LatticePoint>& to, const LatticeSegment& s, const LatticePoint& p) {
    if (!(p == s.lo) && !(p == s.hi) && std::find(to.begin(), to.end(), p) == to.end())
        to.push_back(p);
}

Splits SplitPoints(const LatticeSegment& s, const LatticeSegment& t) {
    Splits out;
    const LatticePoint &a = s.lo, &b = s.hi, &c = t.lo, &d = t.hi;
    int64_t oc = Orient(a, b, c), od = Orient(a, b, d);
    if (oc == 0 && od == 0) {
        // Collinear: each is cut at the other's ends inside it, so that an
        // overlap becomes one shared piece.
        for (const LatticePoint& p : {c, d})
            if (StrictlyInside(s, p))
                AddSplit(out.first, s, p);
        for (const LatticePoint& p : {a, b})
            if (StrictlyInside(t, p))
                AddSplit(out.second, t, p);
        return out;
    }
    if (a == c || a == d || b == c || b == d)
        return out;
    int64_t oa = Orient(c, d, a), ob = Orient(c, d, b);
    // An end of one on the other's interior.
    if (oc == 0 && StrictlyInside(s, c))
        AddSplit(out.first, s, c);
    if (od == 0 && StrictlyInside(s, d))
        AddSplit(out.first, s, d);
    if (oa == 0 && StrictlyInside(t, a))
        AddSplit(out.second, t, a);
    if (ob == 0 && StrictlyInside(t, b))
        AddSplit(out.second, t, b);
    if (!out.Empty())
        return out;
    // A proper crossing, rounded once onto the lattice.
    if (Sign(oc) * Sign(od) < 0 && Sign(oa) * Sign(ob) < 0) {
        int64_t den = Cross(b.x - a.x, b.y - a.y, d.x - c.x, d.y - c.y);
        int64_t numT = Cross(c.x - a.x, c.y - a.y, d.x - c.x, d.y - c.y);
        int64_t numS = Cross(c.x - a.x, c.y - a.y, b.x - a.x, b.y - a.y);
        double ts = static_cast<double>(numT) / static_cast<double>(den);
        double ss = static_cast<double>(numS) / static_cast<double>(den);
        auto at = [&](double ua, double ub, double uc, double ud) {
            return RoundHalfAway(((1 - ts) * ua + ts * ub + (1 - ss) * uc + ss * ud) / 2);
        };
        LatticePoint x{at(double(a.x), double(b.x), double(c.x), double(d.x)),
                       at(double(a.y), double(b.y), double(c.y), double(d.y))};
        AddSplit(out.first, s, x);
        AddSplit(out.second, t, x);
    }
    return out;
}

// The pieces of s cut at the given points (none of them an end of s).
std::vector<LatticeSegment> Pieces(const LatticeSegment& s, std::vector<LatticePoint> cuts) {
    std::sort(cuts.begin(), cuts.end());
    std::vector<LatticeSegment> pieces;
    // Cut points of a proper crossing may lie a rounding off the segment, so
    // the pieces run from end to cut to end in lattice order.
    LatticePoint from = s.lo;
    for (const LatticePoint& p : cuts) {
        if (!(p == from))
            pieces.push_back(Ordered(from, p));
        from = p;
    }
    if (!(from == s.hi))
        pieces.push_back(Ordered(from, s.hi));
    return pieces;
}

// Splits every pair of segments that meet other than at a shared end point,
// until none is left. New pieces are tested like the rest.
void SplitAll(std::set<LatticeSegment>& all) {
    std::vector<LatticeSegment> work(all.begin(), all.end());
    // A bound on the work so that no input can keep the loop going forever;
    // ordinary faults need a small fraction of it.
    size_t budget = 64 * all.size() + 100000;
    while (!work.empty() && budget-- > 0) {
        LatticeSegment s = work.back();
        work.pop_back();
        if (all.find(s) == all.end())
            continue;
        for (auto it = all.begin(); it != all.end() && it->lo.x <= s.hi.x; ++it) {
            const LatticeSegment t = *it;
            if (t == s || t.hi.x < s.lo.x || std::max(t.lo.y, t.hi.y) < std::min(s.lo.y, s.hi.y) ||
                std::min(t.lo.y, t.hi.y) > std::max(s.lo.y, s.hi.y))
                continue;
            Splits cut = SplitPoints(s, t);
            if (cut.Empty())
                continue;
            auto replace = [&](const LatticeSegment& old, const std::vector<LatticePoint>& points) {
                all.erase(old);
                for (const LatticeSegment& piece : Pieces(old, points))
                    if (all.insert(piece).second)
                        work.push_back(piece);
            };
            // Every new piece is tested against all the others when its turn
            // comes. An uncut s has not yet met the segments after t.
            if (cut.first.empty())
                work.push_back(s);
            else
                replace(s, cut.first);
            if (!cut.second.empty())
                replace(t, cut.second);
            break;
        }
    }
}

} // namespace

int FindSegmentIntersections(std::vector<RSegment>& segments, std::vector<RPoint>& vertices,
                             double& epsilon) {
    if (segments.empty())
        return 0;
    // A segment with an end that is not a finite point cannot be placed on
    // the lattice; it is left out.
    std::erase_if(segments, [](const RSegment& s) {
        return !std::isfinite(s.a.x) || !std::isfinite(s.a.y) || !std::isfinite(s.b.x) ||
               !std::isfinite(s.b.y);
    });
    double x0 = DBL_MAX, y0 = DBL_MAX, x1 = -DBL_MAX, y1 = -DBL_MAX;
    for (const RSegment& s : segments) {
        for (const RPoint& p : {s.a, s.b}) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
    }
    if (segments.empty() || (x1 - x0 <= DBL_MIN && y1 - y0 <= DBL_MIN)) {
        segments.clear();
        vertices.clear();
        return 0;
    }
    const double scale = kLatticeSteps / std::max(x1 - x0, y1 - y0);
    auto toLattice = [&](const RPoint& p) {
        return LatticePoint{RoundHalfAway((p.x - x0) * scale) - kLatticeOffset,
                            RoundHalfAway((p.y - y0) * scale) - kLatticeOffset};
    };
    auto fromLattice = [&](const LatticePoint& p) {
        return RPoint(static_cast<double>(p.x + kLatticeOffset) / scale + x0,
                      static_cast<double>(p.y + kLatticeOffset) / scale + y0);
    };

    std::set<LatticeSegment> all;
    for (const RSegment& s : segments) {
        LatticePoint a = toLattice(s.a), b = toLattice(s.b);
        if (!(a == b))
            all.insert(Ordered(a, b));
    }
    SplitAll(all);

    std::set<LatticePoint> ends;
    segments.clear();
    segments.reserve(all.size());
    for (const LatticeSegment& s : all) {
        segments.emplace_back(fromLattice(s.lo), fromLattice(s.hi));
        ends.insert(s.lo);
        ends.insert(s.hi);
    }
    vertices.clear();
    vertices.reserve(ends.size());
    for (const LatticePoint& p : ends)
        vertices.push_back(fromLattice(p));
    epsilon = 1 / scale;
    return static_cast<int>(segments.size());
}

// ---- CFaultLines -----------------------------------------------------------

CFaultLines::CFaultLines(const CFaults& faults) {
    lines.reserve(faults.lines.size());
    for (const std::vector<xy>& polyline : faults.lines) {
        std::vector<RPoint>& points = lines.emplace_back();
        points.reserve(polyline.size());
        for (const xy& v : polyline)
            points.emplace_back(v.x, v.y);
    }
}

void CFaultLines::Report(CGrdReport& report) const {
    report.Write("\n");
    report.Heading(2, "Faults");
    for (size_t i = 0; i < lines.size(); ++i) {
        report.Printf("Fault [%d]\n", static_cast<int>(i));
        for (const RPoint& p : lines[i])
            report.Printf("\t%G\t%G\n", p.x, p.y);
    }
}

// ---- CFaultSegments --------------------------------------------------------

bool CFaultSegments::Load(const CFaultLines& lines) {
    CProgress progress(kSegmentsCaption, 0);
    segments.clear();
    vertices.clear();
    std::vector<RSegment> raw;
    for (const std::vector<RPoint>& polyline : lines.lines)
        for (size_t i = 0; i + 1 < polyline.size(); ++i)
            raw.emplace_back(polyline[i], polyline[i + 1]);
    FindSegmentIntersections(raw, vertices, epsilon);
    epsilon *= 2;
    segments = std::move(raw);
    return true;
}

void CFaultSegments::Report(CGrdReport& report) const {
    report.Write("\n");
    report.Heading(2, "Segments");
    for (size_t i = 0; i < segments.size(); ++i) {
        const RSegment& s = segments[i];
        report.Printf("[%d]\t%G\t%G\t%G\t%G\n", static_cast<int>(i), s.a.x, s.a.y, s.b.x, s.b.y);
    }
    report.Printf("\nEpsilon = %G\n", epsilon);
}

// ---- Side predicates and the node wedge ------------------------------------

bool IsRightOf(const RPoint& p0, const RPoint& p1, const RPoint& p2) {
    double u = (p0.x - p2.x) * (p1.y - p2.y);
    double v = (p1.x - p2.x) * (p0.y - p2.y);
    if (u < v)
        return true;
    if (u > v)
        return false;
    if (p0.x > p1.x && (p1.x - p2.x) * (p0.x - p2.x) < 0)
        return true;
    return p0.x == p1.x && p0.y < p1.y && (p1.y - p2.y) * (p0.y - p2.y) < 0;
}

bool IsLeftOf(const RPoint& p0, const RPoint& p1, const RPoint& p2) {
    double u = (p0.x - p2.x) * (p1.y - p2.y);
    double v = (p1.x - p2.x) * (p0.y - p2.y);
    if (u > v)
        return true;
    if (u < v)
        return false;
    if (p0.x < p1.x && (p1.x - p2.x) * (p0.x - p2.x) < 0)
        return true;
    return p0.x == p1.x && p0.y > p1.y && (p1.y - p2.y) * (p0.y - p2.y) < 0;
}

void CFaultNode::UpdateConvex() {
    if (sideA != nullptr && sideB != nullptr)
        convex = IsLeftOf(sideA->point, point, sideB->point);
}

void CFaultNode::SetSideA(CFaultNode* node) {
    sideA = node;
    UpdateConvex();
}

void CFaultNode::SetSideB(CFaultNode* node) {
    sideB = node;
    UpdateConvex();
}

bool CFaultNode::Contains(const RPoint& p) const {
    if (p == point)
        return false;
    if (sideA == sideB)
        return true;
    if (sideA == nullptr || sideB == nullptr)
        return false;
    const RPoint& a = sideA->point;
    const RPoint& b = sideB->point;
    if (convex)
        return IsRightOf(point, a, p) && IsLeftOf(point, b, p);
    return IsRightOf(point, a, p) || IsLeftOf(point, b, p);
}

// ---- CFaultNodes -----------------------------------------------------------

namespace {

// The fault topology of one node build. Directed edge 2k runs along segment
// k from its first end to its second, 2k + 1 back; each vertex keeps a ring
// of the directed edges that leave it, in counter-clockwise order. The node
// of the corner clockwise of a directed edge at its origin is the node with
// the same number, so edge e points to node e ^ 1.
class FaultTopology {
public:
    FaultTopology(const CFaultSegments& s, std::vector<CFaultNode>& nodes)
        : segments(s.segments), vertices(s.vertices), nodes(nodes), first(s.vertices.size(), -1),
          next(2 * s.segments.size()), prev(2 * s.segments.size()), angle(2 * s.segments.size()) {}

    void AddSegment(int k);

private:
    int VertexOf(const RPoint& p) const;
    void Insert(int vertex, int edge);
    void Link(int k);

    const std::vector<RSegment>& segments;
    const std::vector<RPoint>& vertices;
    std::vector<CFaultNode>& nodes;
    std::vector<int> first; // per vertex: its first edge, -1 for none
    std::vector<int> next;  // per directed edge: the next one counter-clockwise round its origin
    std::vector<int> prev;
    std::vector<double> angle; // per directed edge: its direction as a pseudo-angle
};

int FaultTopology::VertexOf(const RPoint& p) const {
    auto it = std::lower_bound(vertices.begin(), vertices.end(), p);
    GRD_ASSERT(it != vertices.end() && *it == p);
    return static_cast<int>(it - vertices.begin());
}

void FaultTopology::Insert(int vertex, int edge) {
    int& start = first[vertex];
    if (start < 0) {
        start = edge;
        next[edge] = prev[edge] = edge;
        return;
    }
    int x = start;
    while (!IsPseudoAngleBetween(angle[edge], angle[x], angle[next[x]]) && next[x] != start)
        x = next[x];
    next[edge] = next[x];
    prev[edge] = x;
    prev[next[x]] = edge;
    next[x] = edge;
}

void FaultTopology::Link(int k) {
    const int forward = 2 * k, backward = 2 * k + 1;
    CFaultNode& np = nodes[forward];
    CFaultNode& nq = nodes[backward];
    int f = next[backward];
    int g = prev[forward];
    int h = next[forward];
    int i = prev[backward];
    np.SetSideA(&nodes[f]);
    nodes[f].SetSideB(&np);
    np.SetSideB(&nodes[g ^ 1]);
    nodes[g ^ 1].SetSideA(&np);
    nq.SetSideA(&nodes[h]);
    nodes[h].SetSideB(&nq);
    nq.SetSideB(&nodes[i ^ 1]);
    nodes[i ^ 1].SetSideA(&nq);
}

void FaultTopology::AddSegment(int k) {
    const RSegment& s = segments[k];
    const int forward = 2 * k, backward = 2 * k + 1;
    int p = VertexOf(s.a);
    int q = VertexOf(s.b);
    nodes[forward] = CFaultNode{};
    nodes[forward].point = s.a;
    nodes[backward] = CFaultNode{};
    nodes[backward].point = s.b;
    angle[forward] = s.a.PseudoAngle(s.b);
    angle[backward] = s.b.PseudoAngle(s.a);
    Insert(p, forward);
    Insert(q, backward);
    Link(k);
}

// Moves a node epsilon into its corner, along the bisector of its sides (at
// a free end: straight on beyond the end).
void Place(CFaultNode& node, double epsilon) {
    if (node.sideA == nullptr || node.sideB == nullptr)
        return;
    double ta = std::atan2(node.sideA->point.y - node.point.y, node.sideA->point.x - node.point.x);
    double tb = std::atan2(node.sideB->point.y - node.point.y, node.sideB->point.x - node.point.x);
    double m = (ta + tb) / 2;
    if (ta <= tb)
        m += kPi;
    node.point.x += epsilon * std::cos(m);
    node.point.y += epsilon * std::sin(m);
}

void Rebind(std::vector<CFaultNode>& to, const std::vector<CFaultNode>& from) {
    auto rebind = [&](CFaultNode* side) -> CFaultNode* {
        return side == nullptr ? nullptr : &to[static_cast<size_t>(side - from.data())];
    };
    for (CFaultNode& node : to) {
        node.sideA = rebind(node.sideA);
        node.sideB = rebind(node.sideB);
    }
}

} // namespace

CFaultNodes::CFaultNodes(const CFaultNodes& other) : nodes(other.nodes) {
    Rebind(nodes, other.nodes);
}

CFaultNodes& CFaultNodes::operator=(const CFaultNodes& other) {
    if (this != &other) {
        nodes = other.nodes;
        Rebind(nodes, other.nodes);
    }
    return *this;
}

bool CFaultNodes::Load(const CFaultSegments& segments) {
    CProgress progress(kNodesCaption, 0);
    nodes.assign(2 * segments.segments.size(), CFaultNode{});
    FaultTopology topology(segments, nodes);
    for (size_t k = 0; k < segments.segments.size(); ++k)
        topology.AddSegment(static_cast<int>(k));
    for (CFaultNode& node : nodes)
        Place(node, segments.epsilon);
    return true;
}

bool CFaultNodes::IsValid() const {
    for (const CFaultNode& node : nodes) {
        if (node.sideA == nullptr || node.sideB == nullptr)
            return false;
        if (node.convex != IsLeftOf(node.sideA->point, node.point, node.sideB->point))
            return false;
    }
    return true;
}

int CFaultNodes::IndexOf(const CFaultNode* node) const {
    if (node == nullptr || nodes.empty() || node < nodes.data() || node >= nodes.data() + nodes.size())
        return -1;
    return static_cast<int>(node - nodes.data());
}

void CFaultNodes::Report(CGrdReport& report) const {
    report.Write("\n");
    report.Heading(2, "Nodes");
    for (size_t i = 0; i < nodes.size(); ++i) {
        const CFaultNode& n = nodes[i];
        if (n.point.HasUndefinedCoordinate())
            continue;
        report.Printf("[%d]\t%d\t%d\t%c\t(%G,%G)\n", static_cast<int>(i), IndexOf(n.sideA), IndexOf(n.sideB),
                      n.convex ? 'L' : 'R', n.point.x, n.point.y);
    }
}

} // namespace grd
