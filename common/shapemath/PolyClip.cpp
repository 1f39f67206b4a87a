// The polygon clipper. The plane is cut into horizontal scan beams at every
// vertex y; the edges of both operands are swept bottom to top in an active
// edge table; coincident edges are gathered into bundles; crossings inside a
// beam are found and handled in y order; and every vertex where the result's
// boundary can change is classified by which of its four surrounding quadrants
// lie inside the result. The class decides whether an output contour (or
// triangle strip) starts, grows at its left or right end, or closes there.
#include "PolyClip.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "Raise.h"

namespace hvs {

namespace {

// Operand types, and the two sides of a scan-beam boundary.
enum : int { kClip = 0, kSubject = 1 };
enum : int { kAbove = 0, kBelow = 1 };
// The two values double as parities, 0 for outside and 1 for inside. The sweep toggles parity with
// xor and indexes tables with it, so they must stay 0 and 1.
enum : int { kLeft = 0, kRight = 1 };
// A bundle is a run of coincident edges next to each other in the active edge table: the tails
// come first and the head is the last, right-most one.
enum : int { kUnbundled = 0, kBundleHead = 1, kBundleTail = 2 };
// These states select the row of kNextHorizontal, so their values must stay 0 to 2 in step with
// its rows.
enum : int { kNoHorizontal = 0, kBottomHorizontal = 1, kTopHorizontal = 2 };

// Vertex classes: tr + 2 tl + 4 br + 8 bl of the quadrant flags.
enum : int {
    // The sums 0, 3, 12 and 15 have no name. With 0 or 15 the point lies wholly outside or inside
    // the result, and with 3 or 12 it lies in the middle of a horizontal boundary. No vertex is
    // needed there, and the builders let these sums fall into their default branch.
    kExternalMaximum = 1,
    kExternalLeftIntermediate = 2,
    kExternalRightIntermediate = 4,
    kRightEdge = 5,
    kInternalMaximumAndMinimum = 6,
    kInternalMinimum = 7,
    kExternalMinimum = 8,
    kExternalMaximumAndMinimum = 9,
    kLeftEdge = 10,
    kInternalLeftIntermediate = 11,
    kInternalRightIntermediate = 13,
    kInternalMaximum = 14,
};

// Horizontal-state transitions: rows the current state, columns
// (exists - 1) * 2 + parity.
constexpr int kNextHorizontal[3][6] = {
    {kBottomHorizontal, kTopHorizontal, kTopHorizontal, kBottomHorizontal, kNoHorizontal, kNoHorizontal},
    {kNoHorizontal, kNoHorizontal, kNoHorizontal, kNoHorizontal, kTopHorizontal, kTopHorizontal},
    {kNoHorizontal, kNoHorizontal, kNoHorizontal, kNoHorizontal, kBottomHorizontal, kBottomHorizontal},
};

// Coincidence tolerance of bundled edges and of parallel crossings.
constexpr double kEpsilon = DBL_EPSILON;

// The tolerance is absolute, about 2.2e-16. Doubles of magnitude 2 or more are spaced wider than
// that, so for them this amounts to exact equality; between 1 and 2 it also accepts direct
// neighbours. A NaN is near nothing.
bool Near(double a, double b) {
    return std::fabs(a - b) <= kEpsilon;
}

// An order for sorting that tolerates NaN (it sorts last), so that overflowing
// coordinates give a wrong answer rather than undefined behaviour.
bool Before(double a, double b) {
    // Two NaNs count as equivalent, which keeps this a strict weak ordering, as the standard sorts
    // demand.
    return a < b || (std::isnan(b) && !std::isnan(a));
}

// Vertices belong to the deque of their builder and are released with it, so chains are relinked
// freely and no node is deleted by itself.
struct Vertex {
    double x;
    double y;
    Vertex* next;
};

// An output contour under construction. `active` is non-zero while it is open;
// `proxy` is the node that owns the vertices after merges.
struct OutContour {
    // Redirect clears this on a node that has been merged away, so one active node stands for each
    // chain. Result later reuses the field for the vertex count, or for zero when the chain is too
    // short to output.
    int active;
    // Read through the proxy. Each closing or joining of chains sets it again, so the last merge
    // decides.
    int hole;
    Vertex* end[2]; // left and right ends of the vertex chain
    OutContour* next;
    // Points straight at the owner, because Redirect rewrites every node of a merged group; one
    // step is enough to reach the chain.
    OutContour* proxy;
};

// A triangle strip under construction: two vertex chains, appended at their tails.
struct OutStrip {
    Vertex* head[2];
    Vertex* tail[2];
    int active; // vertex count
    OutStrip* next;
    const Vertex* latest; // the vertex added last, on either chain
};

// One side of a contour, stored rising: bot.y is less than top.y whatever the direction of the
// contour. Horizontal sides get no Edge; the sweep infers them from the parity between the edges
// at a boundary.
template <class Out> struct Edge {
    tagGPOINT bot;
    tagGPOINT top;
    double xb; // x at the bottom of the current beam
    double xt; // x at its top
    double dx; // x change per unit y
    int type;
    // Holds 1 when the edge, or the bundle it heads, switches the inside state of that operand,
    // and 0 otherwise. Coincident edges of one operand cancel in pairs.
    int bundle[2][2]; // [above, below][clip, subject]
    // The parity of each operand just left of the edge, in the beam above the boundary. It is kept
    // for both operands, not just for the edge's own type, because crossings need both.
    int bside[2];     // [clip, subject]: 0 left, 1 right
    int bstate[2];    // [above, below]
    // The output piece whose boundary runs along this edge in the beam below and in the beam
    // above; null where the edge is not part of the result's boundary.
    Out* outp[2];     // [above, below]
    Edge* prev;       // neighbours in the active edge table
    Edge* next;
    Edge* pred; // neighbours within the bound
    // The edge that takes over when this one reaches its top; null at the upper end of the bound,
    // which is a local maximum.
    Edge* succ;
};

// Allocation inside the sweep throws std::bad_alloc; the entry points turn it
// into the library's raise once all working storage is gone.
void* Allocate(size_t bytes) {
    // malloc may return null for zero bytes, which would look like a failure, so an empty request
    // is answered with null before the call.
    if (bytes == 0)
        return nullptr;
    void* block = std::malloc(bytes);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

// A contour with no vertices counts as finite. One infinite or NaN coordinate takes the whole
// contour out of the operation, since the sweep sorts and compares these values.
bool Finite(const tagGCONTOUR& c) {
    for (int i = 0; i < c.numVertices; ++i)
        if (!std::isfinite(c.vertices[i].x) || !std::isfinite(c.vertices[i].y))
            return false;
    return true;
}

// The limits start inverted, so the first vertex replaces all four. A contour without vertices
// keeps the inverted box, which ordinary boxes do not meet.
struct Box {
    double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
};

Box BoxOf(const tagGCONTOUR& c) {
    Box b;
    for (int i = 0; i < c.numVertices; ++i) {
        b.minX = std::min(b.minX, c.vertices[i].x);
        b.maxX = std::max(b.maxX, c.vertices[i].x);
        b.minY = std::min(b.minY, c.vertices[i].y);
        b.maxY = std::max(b.maxY, c.vertices[i].y);
    }
    return b;
}

// Touching boxes overlap.
bool Overlap(const Box& a, const Box& b) {
    // The comparisons are strict: x ranges 0 to 1 and 1 to 2 share the value 1, and 1 < 1 is
    // false, so these boxes still count as meeting.
    return !(a.maxX < b.minX || a.minX > b.maxX || a.maxY < b.minY || a.minY > b.maxY);
}

int Count(const tagGCONTOURLIST* list) {
    return list == nullptr ? 0 : list->numContours;
}

// Which contours take part: a contour whose box meets no box of the other
// operand cannot change a difference (clip side) or an intersection (either side).
void MarkContributing(int op, const tagGCONTOURLIST& subject, const tagGCONTOURLIST& clip,
                      std::vector<char>& subjectOn, std::vector<char>& clipOn) {
    subjectOn.assign(static_cast<size_t>(Count(&subject)), 1);
    clipOn.assign(static_cast<size_t>(Count(&clip)), 1);
    // The finiteness test runs for all operations, before the early return below, so union and
    // exclusive-or also skip contours that are not finite.
    for (size_t i = 0; i < subjectOn.size(); ++i)
        subjectOn[i] = Finite(subject.contours[i]);
    for (size_t i = 0; i < clipOn.size(); ++i)
        clipOn[i] = Finite(clip.contours[i]);
    if (!(op == GCLIP_DIFFERENCE || op == GCLIP_INTERSECTION) || subjectOn.empty() || clipOn.empty())
        return;
    std::vector<Box> sBoxes, cBoxes;
    // Boxes are made for the switched-off contours too, which keeps the indices of boxes and flags
    // equal. An extra box can only keep a contour of the other operand on, not drop one.
    for (int i = 0; i < subject.numContours; ++i)
        sBoxes.push_back(BoxOf(subject.contours[i]));
    for (int i = 0; i < clip.numContours; ++i)
        cBoxes.push_back(BoxOf(clip.contours[i]));
    auto meetsAny = [](const Box& b, const std::vector<Box>& others) {
        for (const Box& o : others)
            if (Overlap(b, o))
                return true;
        return false;
    };
    for (size_t i = 0; i < cBoxes.size(); ++i)
        if (!meetsAny(cBoxes[i], sBoxes))
            clipOn[i] = 0;
    // In a difference, a subject contour far from the clip belongs to the result unchanged, so
    // subjects are dropped for an intersection only.
    if (op == GCLIP_INTERSECTION)
        for (size_t i = 0; i < sBoxes.size(); ++i)
            if (!meetsAny(sBoxes[i], cBoxes))
                subjectOn[i] = 0;
}

// ---------------------------------------------------------------------------
// Output builders. Each receives the classified vertices of the sweep at beam
// boundaries (Boundary) and at crossings inside a beam (Crossing).

class ContourBuilder {
public:
    using Node = OutContour;
    using E = Edge<OutContour>;

    // Must run before the first vertex of a boundary. The sentinel px equals no ordinary x, so the
    // first vertex is not taken for a repeat, and no contour is carried over from the boundary
    // below.
    void BeginBoundary() {
        px = -DBL_MAX;
        cf = nullptr;
    }

    // Called from left to right. cf is the contour whose horizontal part runs on to the next edge,
    // and px is the x of the last vertex. For a square from (0,0) to (2,2), y = 0 gives an
    // external minimum and then a right intermediate, making the chain (0,0), (2,0). At y = 2 a
    // left intermediate puts (0,2) in front, and the external maximum puts (2,2) in front of that
    // and closes the contour.
    void Boundary(E* e, int vclass, double yb) {
        double x = e->xb;
        switch (vclass) {
        case kExternalMinimum:
        case kInternalMinimum:
            e->outp[kAbove] = NewContour(x, yb);
            px = x;
            cf = e->outp[kAbove];
            break;
        case kExternalRightIntermediate:
            // At a pointed minimum both edges start at the same x, and the vertex is already there
            // from the first edge. At a flat bottom x differs and the far end has to be added.
            if (x != px) {
                AddRight(cf, x, yb);
                px = x;
            }
            e->outp[kAbove] = cf;
            cf = nullptr;
            break;
        case kExternalLeftIntermediate:
            AddLeft(e->outp[kBelow], x, yb);
            px = x;
            cf = e->outp[kBelow];
            break;
        case kExternalMaximum:
            if (x != px) {
                AddLeft(cf, x, yb);
                px = x;
            }
            MergeRight(cf, e->outp[kBelow]);
            cf = nullptr;
            break;
        case kInternalLeftIntermediate:
            if (x != px) {
                AddLeft(cf, x, yb);
                px = x;
            }
            e->outp[kAbove] = cf;
            cf = nullptr;
            break;
        case kInternalRightIntermediate:
            AddRight(e->outp[kBelow], x, yb);
            px = x;
            cf = e->outp[kBelow];
            e->outp[kBelow] = nullptr;
            break;
        case kInternalMaximum:
            if (x != px) {
                AddRight(cf, x, yb);
                px = x;
            }
            MergeLeft(cf, e->outp[kBelow]);
            cf = nullptr;
            e->outp[kBelow] = nullptr;
            break;
        case kInternalMaximumAndMinimum:
            if (x != px) {
                AddRight(cf, x, yb);
                px = x;
            }
            // The finished contour is closed before a new one starts at the same point. Since px
            // now equals x, a following edge at this x joins the new contour without repeating the
            // vertex.
            MergeLeft(cf, e->outp[kBelow]);
            e->outp[kBelow] = nullptr;
            e->outp[kAbove] = NewContour(x, yb);
            cf = e->outp[kAbove];
            break;
        case kExternalMaximumAndMinimum:
            if (x != px) {
                AddLeft(cf, x, yb);
                px = x;
            }
            MergeRight(cf, e->outp[kBelow]);
            e->outp[kBelow] = nullptr;
            e->outp[kAbove] = NewContour(x, yb);
            cf = e->outp[kAbove];
            break;
        case kLeftEdge:
            // An edge that merely passes through the boundary is straight there and needs no
            // vertex. The edge starts at yb when it has just replaced its predecessor, and then
            // the boundary bends.
            if (e->bot.y == yb)
                AddLeft(e->outp[kBelow], x, yb);
            e->outp[kAbove] = e->outp[kBelow];
            px = x;
            break;
        case kRightEdge:
            if (e->bot.y == yb)
                AddRight(e->outp[kBelow], x, yb);
            e->outp[kAbove] = e->outp[kBelow];
            px = x;
            break;
        default:
            break;
        }
    }

    // Both edges hold in outp[kAbove] the contours running along them just under the crossing; on
    // return the same fields describe what runs just over it. The edges are still in their old
    // order, and the sweep swaps them afterwards.
    void Crossing(E* e0, E* e1, int vclass, double ix, double iy) {
        OutContour* p = e0->outp[kAbove];
        OutContour* q = e1->outp[kAbove];
        switch (vclass) {
        case kExternalMinimum:
        case kInternalMinimum:
            e0->outp[kAbove] = NewContour(ix, iy);
            e1->outp[kAbove] = e0->outp[kAbove];
            break;
        case kExternalRightIntermediate:
            // The filled region lies to the left. Over the crossing e1 is the left-hand edge of
            // the two, so it takes over the boundary that e0 carried, and e0 drops out of it.
            if (p) {
                AddRight(p, ix, iy);
                e1->outp[kAbove] = p;
                e0->outp[kAbove] = nullptr;
            }
            break;
        case kExternalLeftIntermediate:
            if (q) {
                AddLeft(q, ix, iy);
                e0->outp[kAbove] = q;
                e1->outp[kAbove] = nullptr;
            }
            break;
        case kExternalMaximum:
            if (p && q) {
                AddLeft(p, ix, iy);
                MergeRight(p, q);
                e0->outp[kAbove] = nullptr;
                e1->outp[kAbove] = nullptr;
            }
            break;
        case kInternalLeftIntermediate:
            if (p) {
                AddLeft(p, ix, iy);
                e1->outp[kAbove] = p;
                e0->outp[kAbove] = nullptr;
            }
            break;
        case kInternalRightIntermediate:
            if (q) {
                AddRight(q, ix, iy);
                e0->outp[kAbove] = q;
                e1->outp[kAbove] = nullptr;
            }
            break;
        case kInternalMaximum:
            if (p && q) {
                AddRight(p, ix, iy);
                MergeLeft(p, q);
                e0->outp[kAbove] = nullptr;
                e1->outp[kAbove] = nullptr;
            }
            break;
        case kInternalMaximumAndMinimum:
            if (p && q) {
                AddRight(p, ix, iy);
                MergeLeft(p, q);
                // One vertex starts a contour that now grows along both edges, so both must point
                // at the same node.
                e0->outp[kAbove] = NewContour(ix, iy);
                e1->outp[kAbove] = e0->outp[kAbove];
            }
            break;
        case kExternalMaximumAndMinimum:
            if (p && q) {
                AddLeft(p, ix, iy);
                MergeRight(p, q);
                e0->outp[kAbove] = NewContour(ix, iy);
                e1->outp[kAbove] = e0->outp[kAbove];
            }
            break;
        default:
            break;
        }
    }

    // Contours of three or more vertices, newest first, each written in the
    // reverse of its chain order.
    tagGCONTOURLIST Result() {
        // The first pass measures the chains and stores their lengths in active; the second
        // allocates exactly that much. With n at zero both arrays stay null.
        int n = 0;
        for (OutContour* c = list; c; c = c->next) {
            if (!c->active)
                continue;
            int count = 0;
            for (Vertex* v = c->proxy->end[kLeft]; v; v = v->next)
                ++count;
            c->active = count > 2 ? count : 0;
            if (c->active)
                ++n;
        }
        tagGCONTOURLIST result{0, nullptr, nullptr};
        try {
            result.holeFlags = static_cast<int*>(Allocate(sizeof(int) * static_cast<size_t>(n)));
            result.contours =
                static_cast<tagGCONTOUR*>(Allocate(sizeof(tagGCONTOUR) * static_cast<size_t>(n)));
            for (OutContour* c = list; c; c = c->next) {
                if (!c->active)
                    continue;
                tagGCONTOUR& out = result.contours[result.numContours];
                out.numVertices = c->active;
                // The pointer is nulled and the contour counted before its vertices are allocated.
                // If that allocation throws, GFreeContourList finds a consistent list and frees
                // what exists so far.
                out.vertices = nullptr;
                result.holeFlags[result.numContours] = c->proxy->hole;
                ++result.numContours;
                out.vertices =
                    static_cast<tagGPOINT*>(Allocate(sizeof(tagGPOINT) * static_cast<size_t>(c->active)));
                // Filling runs from the last slot down. The chain (2,2), (0,2), (0,0), (2,0) of a
                // square comes out as (2,0), (0,0), (0,2), (2,2).
                int slot = c->active;
                for (Vertex* v = c->proxy->end[kLeft]; v; v = v->next)
                    out.vertices[--slot] = tagGPOINT{v->x, v->y};
            }
        } catch (...) {
            GFreeContourList(&result);
            throw;
        }
        return result;
    }

private:
    // The single first vertex is both ends of the chain, and the node is its own proxy until a
    // merge. Nodes go in at the front of the list, which gives Result its newest-first order.
    OutContour* NewContour(double x, double y) {
        OutContour& c = contours.emplace_back();
        Vertex* v = NewVertex(x, y);
        c.active = 1;
        c.hole = 0;
        c.end[kLeft] = c.end[kRight] = v;
        c.next = list;
        c.proxy = &c;
        list = &c;
        return &c;
    }

    Vertex* NewVertex(double x, double y) {
        Vertex& v = vertices.emplace_back();
        v = Vertex{x, y, nullptr};
        return &v;
    }

    void AddLeft(OutContour* p, double x, double y) {
        if (p == nullptr)
            return;
        // Growth goes through the proxy, so an edge that still points at a merged-away node
        // extends the joined chain.
        Vertex* v = NewVertex(x, y);
        v->next = p->proxy->end[kLeft];
        p->proxy->end[kLeft] = v;
    }

    void AddRight(OutContour* p, double x, double y) {
        if (p == nullptr)
            return;
        Vertex* v = NewVertex(x, y);
        p->proxy->end[kRight]->next = v;
        p->proxy->end[kRight] = v;
    }

    // Every node that p's owner stood for now stands for q's owner.
    void Redirect(OutContour* from, OutContour* to) {
        // The two pointers are copies, which matters because the loop overwrites the proxy of the
        // old owner as well. The walk covers the whole list, so the cost of a merge grows with the
        // number of contours started.
        for (OutContour* c = list; c; c = c->next)
            if (c->proxy == from) {
                c->active = 0;
                c->proxy = to;
            }
    }

    // p's chain goes in front of q's; q's contour becomes a hole.
    void MergeLeft(OutContour* p, OutContour* q) {
        if (p == nullptr || q == nullptr)
            return;
        // Set before the test for a shared owner, because two ends of one chain that meet close
        // the contour, and that too settles whether it is a hole.
        q->proxy->hole = 1;
        if (p->proxy == q->proxy)
            return;
        // With p holding A, B and q holding C, D the result is A, B, C, D. The right end of q's
        // owner stays valid, so its left end alone has to be replaced.
        p->proxy->end[kRight]->next = q->proxy->end[kLeft];
        q->proxy->end[kLeft] = p->proxy->end[kLeft];
        Redirect(p->proxy, q->proxy);
    }

    // p's chain goes behind q's; q's contour becomes external.
    void MergeRight(OutContour* p, OutContour* q) {
        if (p == nullptr || q == nullptr)
            return;
        q->proxy->hole = 0;
        if (p->proxy == q->proxy)
            return;
        // The mirror case: with p holding A, B and q holding C, D the result is C, D, A, B, and
        // the right end moves.
        q->proxy->end[kRight]->next = p->proxy->end[kLeft];
        q->proxy->end[kRight] = p->proxy->end[kRight];
        Redirect(p->proxy, q->proxy);
    }

    // A deque keeps its elements at their addresses when it grows at the end. The raw pointers in
    // chains, proxies and edges depend on that; a vector would break them.
    std::deque<Vertex> vertices;
    std::deque<OutContour> contours;
    OutContour* list = nullptr;
    double px = -DBL_MAX;
    OutContour* cf = nullptr;
};

// Fills the result with strips, each spanning the gap between a left and a right edge. Vertices on
// the left edge go to the left chain and those on the right edge to the right chain. Here cf is
// the edge that opened the current gap, not the output piece itself.
class StripBuilder {
public:
    using Node = OutStrip;
    using E = Edge<OutStrip>;

    void BeginBoundary() { cf = nullptr; }

    // The edges arrive from left to right, so the left edge of a gap is seen first and remembered
    // in cf; the right edge then takes its strip from it.
    void Boundary(E* e, int vclass, double yb) {
        double x = e->xb;
        switch (vclass) {
        case kExternalMinimum:
            NewStrip(e, x, yb);
            cf = e;
            break;
        case kExternalRightIntermediate:
            if (cf) {
                e->outp[kAbove] = cf->outp[kAbove];
                if (!Repeats(cf, e->outp[kAbove], x, yb))
                    Add(e, kAbove, kRight, x, yb);
            }
            cf = nullptr;
            break;
        case kExternalLeftIntermediate:
            Add(e, kBelow, kLeft, x, yb);
            e->outp[kAbove] = nullptr;
            cf = e;
            break;
        case kExternalMaximum:
            if (cf && !Repeats(cf, e->outp[kBelow], x, yb))
                Add(e, kBelow, kRight, x, yb);
            e->outp[kAbove] = nullptr;
            cf = nullptr;
            break;
        case kInternalMinimum:
            if (cf == nullptr)
                break;
            // A plain left edge has so far just passed its strip upward. As the filled gap changes
            // its right-hand border here, the old strip is ended at the left edge and a fresh one
            // takes over above.
            if (cft == kLeftEdge)
                RestartAtLeftEdge(yb);
            e->outp[kAbove] = cf->outp[kAbove];
            Add(e, kAbove, kRight, x, yb);
            break;
        case kInternalLeftIntermediate:
            NewStrip(e, x, yb);
            cf = e;
            cft = kInternalLeftIntermediate;
            break;
        case kInternalRightIntermediate:
            if (cf && cft == kLeftEdge)
                RestartAtLeftEdge(yb);
            Add(e, kBelow, kRight, x, yb);
            e->outp[kAbove] = nullptr;
            break;
        case kInternalMaximum:
            Add(e, kBelow, kLeft, x, yb);
            e->outp[kAbove] = nullptr;
            cft = kInternalMaximum;
            break;
        // Two regions touch at this point. This edge finishes the strip below on its left side,
        // then takes the strip of cf upward, and becomes the left edge for what follows.
        case kInternalMaximumAndMinimum:
            Add(e, kBelow, kLeft, x, yb);
            if (cf) {
                e->outp[kAbove] = cf->outp[kAbove];
                if (!Repeats(cf, cf->outp[kAbove], x, yb))
                    Add(cf, kAbove, kRight, x, yb);
            }
            cf = e;
            break;
        case kExternalMaximumAndMinimum:
            Add(e, kBelow, kRight, x, yb);
            e->outp[kAbove] = nullptr;
            NewStrip(e, x, yb);
            cf = e;
            break;
        case kLeftEdge:
            if (e->bot.y == yb)
                Add(e, kBelow, kLeft, x, yb);
            e->outp[kAbove] = e->outp[kBelow];
            cf = e;
            cft = kLeftEdge;
            break;
        case kRightEdge:
            if (cf == nullptr)
                break;
            e->outp[kAbove] = cf->outp[kAbove];
            // A gap bounded by the same two kinds of edge below and above needs vertices just
            // where one of them bends. If the left edge bends, its vertex is in already and the
            // right one follows. If just the right edge bends, the left edge gets a matching
            // vertex first: with the left edge at x = 0 and a bend at (3,2), the strip receives
            // (0,2) and then (3,2).
            if (cft == kLeftEdge) {
                if (cf->bot.y == yb) {
                    Add(e, kBelow, kRight, x, yb);
                } else if (e->bot.y == yb) {
                    Add(cf, kBelow, kLeft, cf->xb, yb);
                    Add(e, kBelow, kRight, x, yb);
                }
            } else {
                // The gap was interrupted further left, so the strip below and the one taken from
                // cf can differ. The point closes the first and belongs to the second as well.
                Add(e, kBelow, kRight, x, yb);
                Add(e, kAbove, kRight, x, yb);
            }
            cf = nullptr;
            break;
        default:
            break;
        }
    }

    // Unlike a contour, a strip needs a vertex on the far side of its gap when one side turns.
    // That is why the nearest edges with output on both sides are looked up and given vertices at
    // the height of the crossing.
    void Crossing(E* e0, E* e1, int vclass, double ix, double iy) {
        OutStrip* p = e0->outp[kAbove];
        OutStrip* q = e1->outp[kAbove];
        E* prevEdge = e0->prev;
        while (prevEdge && !prevEdge->outp[kAbove])
            prevEdge = prevEdge->prev;
        E* nextEdge = e1->next;
        while (nextEdge && !nextEdge->outp[kAbove])
            nextEdge = nextEdge->next;
        // The zero stands in when there is no neighbour and is not used as a coordinate: Add
        // ignores a null edge, and the branches that start strips on a neighbour test it first.
        double px = prevEdge ? XAt(prevEdge, iy) : 0.0;
        double nx = nextEdge ? XAt(nextEdge, iy) : 0.0;
        switch (vclass) {
        case kExternalMinimum:
            NewStrip(e1, ix, iy);
            e0->outp[kAbove] = e1->outp[kAbove];
            break;
        case kExternalRightIntermediate:
            if (p) {
                Add(prevEdge, kAbove, kLeft, px, iy);
                Add(e0, kAbove, kRight, ix, iy);
                e1->outp[kAbove] = e0->outp[kAbove];
                e0->outp[kAbove] = nullptr;
            }
            break;
        case kExternalLeftIntermediate:
            if (q) {
                Add(e1, kAbove, kLeft, ix, iy);
                Add(nextEdge, kAbove, kRight, nx, iy);
                e0->outp[kAbove] = e1->outp[kAbove];
                e1->outp[kAbove] = nullptr;
            }
            break;
        case kExternalMaximum:
            if (p && q) {
                Add(e0, kAbove, kLeft, ix, iy);
                e0->outp[kAbove] = nullptr;
                e1->outp[kAbove] = nullptr;
            }
            break;
        case kInternalMinimum:
            if (prevEdge == nullptr || nextEdge == nullptr)
                break;
            // A hole opens inside one filled gap. The old strip is ended at both neighbours, then
            // two strips begin: prevEdge to e1, and e0 to nextEdge, as e1 is the left one above
            // the crossing. With px = 0, ix = 2 and nx = 5, the old strip ends with 0 and 5, and
            // the new ones start with 0, 2 and with 2, 5.
            Add(prevEdge, kAbove, kLeft, px, iy);
            Add(nextEdge, kAbove, kRight, nx, iy);
            NewStrip(prevEdge, px, iy);
            e1->outp[kAbove] = prevEdge->outp[kAbove];
            Add(e1, kAbove, kRight, ix, iy);
            NewStrip(e0, ix, iy);
            nextEdge->outp[kAbove] = e0->outp[kAbove];
            Add(nextEdge, kAbove, kRight, nx, iy);
            break;
        case kInternalLeftIntermediate:
            if (p) {
                Add(e0, kAbove, kLeft, ix, iy);
                Add(nextEdge, kAbove, kRight, nx, iy);
                e1->outp[kAbove] = e0->outp[kAbove];
                e0->outp[kAbove] = nullptr;
            }
            break;
        case kInternalRightIntermediate:
            if (q) {
                Add(e1, kAbove, kRight, ix, iy);
                Add(prevEdge, kAbove, kLeft, px, iy);
                e0->outp[kAbove] = e1->outp[kAbove];
                e1->outp[kAbove] = nullptr;
            }
            break;
        case kInternalMaximum:
            if (p && q) {
                Add(e0, kAbove, kRight, ix, iy);
                Add(e1, kAbove, kLeft, ix, iy);
                e0->outp[kAbove] = nullptr;
                e1->outp[kAbove] = nullptr;
                if (prevEdge == nullptr || nextEdge == nullptr)
                    break;
                // A hole has closed, and one strip from prevEdge to nextEdge replaces the two
                // beside it. Each neighbour must get its last vertex before its outp is replaced,
                // or the vertex would land in the new strip.
                Add(prevEdge, kAbove, kLeft, px, iy);
                NewStrip(prevEdge, px, iy);
                Add(nextEdge, kAbove, kRight, nx, iy);
                nextEdge->outp[kAbove] = prevEdge->outp[kAbove];
                Add(nextEdge, kAbove, kRight, nx, iy);
            }
            break;
        case kInternalMaximumAndMinimum:
            if (p && q) {
                Add(e0, kAbove, kRight, ix, iy);
                Add(e1, kAbove, kLeft, ix, iy);
                if (prevEdge == nullptr || nextEdge == nullptr)
                    break;
                Add(prevEdge, kAbove, kLeft, px, iy);
                NewStrip(prevEdge, px, iy);
                Add(nextEdge, kAbove, kRight, nx, iy);
                e1->outp[kAbove] = prevEdge->outp[kAbove];
                Add(e1, kAbove, kRight, ix, iy);
                NewStrip(e0, ix, iy);
                nextEdge->outp[kAbove] = e0->outp[kAbove];
                Add(nextEdge, kAbove, kRight, nx, iy);
            }
            break;
        case kExternalMaximumAndMinimum:
            if (p && q) {
                Add(e0, kAbove, kLeft, ix, iy);
                NewStrip(e1, ix, iy);
                e0->outp[kAbove] = e1->outp[kAbove];
            }
            break;
        default:
            break;
        }
    }

    // Strips of three or more vertices in list order, their two chains interleaved.
    tagGTRISTRIPLIST Result() {
        int n = 0;
        for (OutStrip* s = first; s; s = s->next)
            if (s->active > 2)
                ++n;
        tagGTRISTRIPLIST result{0, nullptr};
        try {
            result.strips = static_cast<tagGCONTOUR*>(Allocate(sizeof(tagGCONTOUR) * static_cast<size_t>(n)));
            for (OutStrip* s = first; s; s = s->next) {
                if (s->active <= 2)
                    continue;
                tagGCONTOUR& out = result.strips[result.numStrips];
                out.numVertices = s->active;
                out.vertices = nullptr;
                ++result.numStrips;
                out.vertices =
                    static_cast<tagGPOINT*>(Allocate(sizeof(tagGPOINT) * static_cast<size_t>(s->active)));
                // The left chain goes first. Left (0,0), (0,2) and right (2,0), (2,2) give (0,0),
                // (2,0), (0,2), (2,2), two triangles sharing an edge. When one chain runs out, the
                // rest of the other follows in a row.
                int k = 0;
                Vertex* l = s->head[kLeft];
                Vertex* r = s->head[kRight];
                while ((l || r) && k < s->active) {
                    if (l) {
                        out.vertices[k++] = tagGPOINT{l->x, l->y};
                        l = l->next;
                    }
                    if (r && k < s->active) {
                        out.vertices[k++] = tagGPOINT{r->x, r->y};
                        r = r->next;
                    }
                }
            }
        } catch (...) {
            GFreeTriStripList(&result);
            throw;
        }
        return result;
    }

private:
    // Measured from the edge's own lower end, so it holds for any height inside the beam and
    // carries no rounding over from earlier beams.
    static double XAt(const E* e, double y) { return e->bot.x + e->dx * (y - e->bot.y); }

    // A vertex at the x of the carried edge is left out when the strip has just
    // received that very point (the two edges meet there). When the strip ends
    // elsewhere, the carried edge belongs to another strip that starts at the
    // same point, and the vertex is needed.
    static bool Repeats(const E* carried, const OutStrip* strip, double x, double y) {
        return x == carried->xb && strip && strip->latest && strip->latest->x == x && strip->latest->y == y;
    }

    // Replaces whatever strip the edge carried above, so a closing vertex for the old one has to
    // be added beforehand. Strips are linked at the end, which makes Result list the oldest first.
    void NewStrip(E* e, double x, double y) {
        OutStrip& s = strips.emplace_back();
        s = OutStrip{{nullptr, nullptr}, {nullptr, nullptr}, 0, nullptr, nullptr};
        if (last)
            last->next = &s;
        else
            first = &s;
        last = &s;
        e->outp[kAbove] = &s;
        Append(&s, kLeft, x, y);
    }

    void Append(OutStrip* s, int side, double x, double y) {
        Vertex& v = vertices.emplace_back();
        v = Vertex{x, y, nullptr};
        if (s->tail[side])
            s->tail[side]->next = &v;
        else
            s->head[side] = &v;
        s->tail[side] = &v;
        s->latest = &v;
        ++s->active;
    }

    // A vertex on one chain of the strip an edge carries above or below it.
    void Add(E* e, int where, int side, double x, double y) {
        // An edge without output on that side is passed over silently, which lets the callers
        // above skip most of their own null checks.
        if (e && e->outp[where])
            Append(e->outp[where], side, x, y);
    }

    // At a left edge the strip so far is closed off and a new one begins.
    void RestartAtLeftEdge(double yb) {
        // A left edge that bends at yb has already received this vertex in the kLeftEdge case.
        // Callers make sure that cf is set.
        if (cf->bot.y != yb)
            Add(cf, kBelow, kLeft, cf->xb, yb);
        NewStrip(cf, cf->xb, yb);
    }

    std::deque<Vertex> vertices;
    std::deque<OutStrip> strips;
    OutStrip* first = nullptr;
    OutStrip* last = nullptr;
    E* cf = nullptr;
    int cft = 0; // the class of the last left edge, internal left intermediate or internal maximum
};

// ---------------------------------------------------------------------------
// The sweep.

template <class Builder> class Sweep {
public:
    using Out = typename Builder::Node;
    using E = Edge<Out>;

    // The builder is held by reference and must outlive the sweep. Run appends to minima and beams
    // without clearing them, so one object serves one run.
    Sweep(int op_, Builder& builder_) : op(op_), builder(builder_) {}

    void Run(const tagGCONTOURLIST& subject, const tagGCONTOURLIST& clip) {
        std::vector<char> subjectOn, clipOn;
        MarkContributing(op, subject, clip, subjectOn, clipOn);
        BuildBounds(subject, kSubject, subjectOn, subjectEdges);
        BuildBounds(clip, kClip, clipOn, clipEdges);
        // Without a minimum there is no rising edge, as when the contours are empty, flat or
        // switched off. The builder then receives nothing and its result is an empty list.
        if (minima.empty())
            return;
        std::stable_sort(minima.begin(), minima.end(), [](const Minimum& a, const Minimum& b) {
            if (a.y != b.y)
                return a.y < b.y;
            if (a.x != b.x)
                return Before(a.x, b.x);
            // Of two edges that start at one point, the one with the smaller dx lies to the left
            // just above it. Both differences in dx can overflow, and infinity divided by infinity
            // gives NaN, so plain < would not do here.
            return Before(a.dx, b.dx);
        });
        // The beam heights are copies of vertex coordinates and are not computed, so equality with
        // bot.y and top.y is exact. The tests for edges that begin or end at a boundary depend on
        // this.
        std::sort(beams.begin(), beams.end());
        beams.erase(std::unique(beams.begin(), beams.end()), beams.end());
        Process();
    }

private:
    struct Minimum {
        double y;
        double x;
        double dx;
        E* bound;
    };
    struct SortedEdge {
        E* edge;
        double xb;
        double xt;
        double dx;
        // An index and not a pointer, forming a list through the vector that runs from the
        // right-most x at the beam top to the left.
        int prev; // the older entry, -1 for none
    };
    struct Crossing {
        E* e0;
        E* e1;
        double x;
        double y; // above the beam bottom
    };

    // Keeps the vertices where y changes (the inner vertices of horizontal runs
    // go) and builds the bounds: chains of rising edges from each local minimum,
    // one forward and one backward along the contour.
    void BuildBounds(const tagGCONTOURLIST& list, int type, const std::vector<char>& on,
                     std::vector<E>& block) {
        std::vector<std::vector<tagGPOINT>> kept(static_cast<size_t>(Count(&list)));
        size_t total = 0;
        for (int c = 0; c < Count(&list); ++c) {
            if (!on[static_cast<size_t>(c)])
                continue;
            const tagGCONTOUR& contour = list.contours[c];
            int n = contour.numVertices;
            for (int i = 0; i < n; ++i) {
                const tagGPOINT& v = contour.vertices[i];
                // Adding n before the subtraction keeps the wrapped index from going negative at i
                // = 0.
                double prevY = contour.vertices[(i + n - 1) % n].y;
                double nextY = contour.vertices[(i + 1) % n].y;
                // In a run (0,0), (1,0), (3,0) the middle vertex has both neighbours at its own
                // height and is dropped, while the ends stay. A contour that is flat throughout
                // keeps nothing.
                if (prevY != v.y || nextY != v.y) {
                    kept[static_cast<size_t>(c)].push_back(v);
                    beams.push_back(v.y);
                }
            }
            total += kept[static_cast<size_t>(c)].size();
        }
        // One block for the operand's edges; it never grows, so edges may point at each other.
        block.assign(total, E{});
        // The kept vertices are enough room for the edges: a rising side enters one forward bound,
        // a falling side one backward bound, and a horizontal side none.
        size_t used = 0;
        for (const auto& v : kept) {
            size_t n = v.size();
            auto at = [&](size_t i) -> const tagGPOINT& { return v[i % n]; };
            for (size_t i = 0; i < n; ++i) {
                size_t prev = (i + n - 1) % n, next = (i + 1) % n;
                // One comparison allows equality so that a flat bottom starts its bound at the end
                // from which this direction rises. For the square (0,0), (2,0), (2,2), (0,2) the
                // forward bound starts at (2,0) and the backward one at (0,0). A pointed minimum
                // starts both at the same vertex.
                if (v[prev].y >= v[i].y && v[next].y > v[i].y) {
                    size_t edges = 1;
                    // The first step up is known from the test above. The walk wraps around the
                    // contour and must stop, since y cannot rise strictly all the way round.
                    while (at(i + edges + 1).y > at(i + edges).y)
                        ++edges;
                    MakeBound(&block[used], edges, type, [&](size_t k) { return at(i + k); });
                    used += edges;
                }
            }
            for (size_t i = 0; i < n; ++i) {
                size_t prev = (i + n - 1) % n, next = (i + 1) % n;
                if (v[prev].y > v[i].y && v[next].y >= v[i].y) {
                    size_t edges = 1;
                    // The offset of 2 * n keeps the unsigned index from wrapping below zero while
                    // the walk goes backward.
                    while (at(i + 2 * n - edges - 1).y > at(i + 2 * n - edges).y)
                        ++edges;
                    MakeBound(&block[used], edges, type, [&](size_t k) { return at(i + 2 * n - k); });
                    used += edges;
                }
            }
        }
    }

    // Edge k of the bound runs from point(k) up to point(k + 1).
    template <class PointAt> void MakeBound(E* e, size_t edges, int type, PointAt point) {
        for (size_t k = 0; k < edges; ++k) {
            E& edge = e[k];
            edge.bot = point(k);
            edge.top = point(k + 1);
            edge.xb = edge.bot.x;
            // The division is by a positive height, because the callers pass strictly rising
            // points.
            edge.dx = (edge.top.x - edge.bot.x) / (edge.top.y - edge.bot.y);
            edge.type = type;
            edge.bside[kClip] = op == GCLIP_DIFFERENCE ? kRight : kLeft;
            edge.bside[kSubject] = kLeft;
            edge.pred = k > 0 ? &e[k - 1] : nullptr;
            edge.succ = k + 1 < edges ? &e[k + 1] : nullptr;
        }
        // Just the lowest edge of a bound is queued. The later ones enter the active table through
        // succ when the edge below them ends.
        minima.push_back(Minimum{e[0].bot.y, e[0].xb, e[0].dx, e});
    }

    void InsertIntoAet(E* edge) {
        E* after = nullptr;
        E* at = aet;
        // Orders by x and, where x is equal, by dx. An edge equal in both goes behind those
        // already there, so coincident edges end up side by side, as FormBundles expects.
        while (at && !(Before(edge->xb, at->xb) || (edge->xb == at->xb && Before(edge->dx, at->dx)))) {
            after = at;
            at = at->next;
        }
        edge->prev = after;
        edge->next = at;
        if (after)
            after->next = edge;
        else
            aet = edge;
        if (at)
            at->prev = edge;
    }

    // The edge keeps its own prev and next, while its neighbours close the gap.
    void Unlink(E* edge) {
        if (edge->prev)
            edge->prev->next = edge->next;
        else
            aet = edge->next;
        if (edge->next)
            edge->next->prev = edge->prev;
    }

    // The steps at a boundary depend on each other: new edges must be in before bundles are
    // formed, bundles give the flags that BoundaryPass classifies, and ending edges stay until
    // their maxima have been output. Crossings come last, as they use the outputs and sides that
    // the boundary has set.
    void Process() {
        int parity[2] = {kLeft, kLeft};
        // With the clip's outside treated as inside, a difference becomes an intersection, so both
        // can share the same branches from here on.
        if (op == GCLIP_DIFFERENCE)
            parity[kClip] = kRight; // turns the clip polygon inside out
        size_t nextMinimum = 0;
        double yt = 0, dy = 0;
        for (size_t beam = 0; beam < beams.size(); ++beam) {
            double yb = beams[beam];
            bool last = beam + 1 == beams.size();
            if (!last) {
                yt = beams[beam + 1];
                dy = yt - yb;
            }
            while (nextMinimum < minima.size() && minima[nextMinimum].y == yb)
                InsertIntoAet(minima[nextMinimum++].bound);
            FormBundles(yb);
            BoundaryPass(yb, parity);
            RemoveEndingEdges(yb, yt);
            if (!last) {
                ProcessCrossings(yb, dy);
                PrepareNextBeam(yt);
            }
        }
    }

    // Edges that coincide above the boundary are gathered into one bundle:
    // the right-most carries the flags, the others become its tail.
    void FormBundles(double yb) {
        for (E* e = aet; e; e = e->next) {
            // An edge that ends at this boundary has no part in the beam above, so its flag there
            // is zero.
            e->bundle[kAbove][e->type] = e->top.y != yb;
            e->bundle[kAbove][!e->type] = 0;
            e->bstate[kAbove] = kUnbundled;
        }
        E* e0 = aet;
        for (E* e = aet ? aet->next : nullptr; e; e = e->next) {
            if (!e->bundle[kAbove][e->type])
                continue;
            // The table may begin with an edge that ends here, and e0 can still be that one, hence
            // the test of its top.
            if (Near(e0->xb, e->xb) && Near(e0->dx, e->dx) && e0->top.y != yb) {
                // Two coincident edges of one operand give 1 xor 1 = 0 and cancel; a third brings
                // the flag back to 1. The flag of the other operand is passed along, so a clip and
                // a subject edge together leave both flags set on the head.
                e->bundle[kAbove][e->type] ^= e0->bundle[kAbove][e->type];
                e->bundle[kAbove][!e->type] = e0->bundle[kAbove][!e->type];
                e->bstate[kAbove] = kBundleHead;
                // With its flags cleared a tail no longer switches parity. In a longer run each
                // new edge becomes the head and turns the previous head into a tail.
                e0->bundle[kAbove][kClip] = 0;
                e0->bundle[kAbove][kSubject] = 0;
                e0->bstate[kAbove] = kBundleTail;
            }
            e0 = e;
        }
    }

    // With y rising, t stands for the beam below the boundary and b for the one above; r is the
    // side before the edge in x order and l the side after it. A plain left edge has the result
    // after it on both levels, tl and bl, which gives 2 + 8 = 10.
    struct Quadrants {
        bool tr, tl, br, bl;
        int Class() const { return int(tr) + 2 * int(tl) + 4 * int(br) + 8 * int(bl); }
    };

    // Joins the per-operand quadrant terms for the operation.
    Quadrants Join(const bool c[4], const bool s[4]) const {
        // The default branch covers intersection and also difference, whose clip parity starts out
        // inverted.
        auto join = [this](bool a, bool b) {
            switch (op) {
            case GCLIP_XOR:
                return a != b;
            case GCLIP_UNION:
                return a || b;
            default:
                return a && b;
            }
        };
        return Quadrants{join(c[0], s[0]), join(c[1], s[1]), join(c[2], s[2]), join(c[3], s[3])};
    }

    // Walks the edges from left to right, keeping for both operands the parity of the beam above
    // and whether a horizontal side is running. A closed contour is crossed an even number of
    // times, so parity is back at its start value when the walk ends and serves the next boundary.
    void BoundaryPass(double yb, int parity[2]) {
        int horiz[2] = {kNoHorizontal, kNoHorizontal};
        builder.BeginBoundary();
        for (E* e = aet; e; e = e->next) {
            int exists[2];
            // The value is 1 for an edge that starts here, 2 for one that ends and 3 for one that
            // goes through.
            for (int t = 0; t < 2; ++t)
                exists[t] = e->bundle[kAbove][t] + (e->bundle[kBelow][t] << 1);
            if (!exists[kClip] && !exists[kSubject])
                continue;
            // Recorded before parity is toggled, so it describes the area to the left of this
            // edge. ProcessCrossings starts from these values.
            e->bside[kClip] = parity[kClip];
            e->bside[kSubject] = parity[kSubject];
            bool P[2] = {parity[kClip] != 0, parity[kSubject] != 0};
            bool H[2] = {horiz[kClip] != kNoHorizontal, horiz[kSubject] != kNoHorizontal};
            bool contributing;
            switch (op) {
            case GCLIP_XOR:
                contributing = exists[kClip] || exists[kSubject];
                break;
            case GCLIP_UNION:
                // An edge of one operand bounds a union where the other operand does not cover it,
                // or where the other has a horizontal side at this height. Coincident edges count
                // when both operands lie on the same side of them.
                contributing = (exists[kClip] && (!P[kSubject] || H[kSubject])) ||
                               (exists[kSubject] && (!P[kClip] || H[kClip])) ||
                               (exists[kClip] && exists[kSubject] && P[kClip] == P[kSubject]);
                break;
            default:
                contributing = (exists[kClip] && (P[kSubject] || H[kSubject])) ||
                               (exists[kSubject] && (P[kClip] || H[kClip])) ||
                               (exists[kClip] && exists[kSubject] && P[kClip] == P[kSubject]);
                break;
            }
            // Per-operand terms in the order tr, tl, br, bl.
            bool terms[2][4];
            for (int t = 0; t < 2; ++t) {
                bool above = e->bundle[kAbove][t], below = e->bundle[kBelow][t];
                // P is the state left of the edge above the boundary. A running horizontal side
                // separates different states above and below, so xor with H gives the state below
                // it. Adding the edge's own flag moves to its other side.
                terms[t][0] = P[t] != H[t];
                terms[t][1] = (P[t] != H[t]) != below;
                terms[t][2] = P[t];
                terms[t][3] = P[t] != above;
            }
            Quadrants q = Join(terms[kClip], terms[kSubject]);
            for (int t = 0; t < 2; ++t) {
                // The toggle has to wait until the terms are formed, while the table column uses
                // the new parity. On a flat bottom the left edge has exists 1 and parity 1, so
                // column 1 starts a horizontal; the right edge has parity 0, so column 0 ends it.
                parity[t] ^= e->bundle[kAbove][t];
                if (exists[t])
                    horiz[t] = kNextHorizontal[horiz[t]][((exists[t] - 1) << 1) + parity[t]];
            }
            if (contributing)
                builder.Boundary(e, q.Class(), yb);
        }
    }

    void RemoveEndingEdges(double yb, double yt) {
        for (E *e = aet, *next = nullptr; e; e = next) {
            next = e->next;
            if (e->top.y == yb) {
                E* prevEdge = e->prev;
                Unlink(e);
                // A bundle head that ends hands its output to its tail.
                if (e->bstate[kBelow] == kBundleHead && prevEdge && prevEdge->bstate[kBelow] == kBundleTail) {
                    prevEdge->outp[kBelow] = e->outp[kBelow];
                    prevEdge->bstate[kBelow] = kUnbundled;
                    if (prevEdge->prev && prevEdge->prev->bstate[kBelow] == kBundleTail)
                        prevEdge->bstate[kBelow] = kBundleHead;
                }
            } else {
                // Where the edge ends at the beam top its stored x is used instead of a computed
                // one, so edges that meet in a vertex get the very same x.
                e->xt = e->top.y == yt ? e->top.x : e->bot.x + e->dx * (yt - e->bot.y);
            }
        }
    }

    // The crossings of the beam, found by sorting the active edges on their x at
    // the beam top: every edge an edge overtakes while it is sorted in is a crossing.
    void FindCrossings(double dy) {
        // Counted in advance so that reserve covers the push_backs below; link points into the
        // vector and must not be left dangling by a reallocation.
        size_t active = 0;
        for (E* e = aet; e; e = e->next)
            ++active;
        sorted.clear();
        sorted.reserve(active);
        crossings.clear();
        int head = -1;
        for (E* e = aet; e; e = e->next) {
            // Tails are left out because they move with their head. A head whose flags have
            // cancelled still takes part, since its bundle must keep its place in the order.
            if (!(e->bstate[kAbove] == kBundleHead || e->bundle[kAbove][kClip] ||
                  e->bundle[kAbove][kSubject]))
                continue;
            int* link = &head;
            while (*link != -1) {
                const SortedEdge& s = sorted[static_cast<size_t>(*link)];
                // The difference of the two horizontal movements across the beam. Close to zero
                // means nearly parallel edges, for which the division below would give no usable
                // point.
                double den = (s.xt - s.xb) - (e->xt - e->xb);
                if (e->xt >= s.xt || e->dx == s.dx || std::fabs(den) <= kEpsilon)
                    break;
                // The fraction of the beam height at which both edges have the same x. If s goes
                // from 0 to 4 and e from 2 to 1, then den is 5, r is 2 / 5 = 0.4 and x is 1.6;
                // with dy = 10 the crossing lies 4 above the beam bottom.
                double r = (e->xb - s.xb) / den;
                crossings.push_back(Crossing{s.edge, e, s.xb + r * (s.xt - s.xb), r * dy});
                link = &sorted[static_cast<size_t>(*link)].prev;
            }
            int index = static_cast<int>(sorted.size());
            int older = *link;
            sorted.push_back(SortedEdge{e, e->xb, e->xt, e->dx, older}); // reserved: link stays valid
            *link = index;
        }
        std::stable_sort(crossings.begin(), crossings.end(),
                         [](const Crossing& a, const Crossing& b) { return Before(a.y, b.y); });
    }

    // Whether e1's bundle follows e0 directly (only e1's tail edges between).
    static bool Adjacent(const Crossing& c) {
        // The tails of a bundle stand before their head, so those met on the way from e0 belong to
        // the bundle of e1.
        E* w = c.e0->next;
        while (w && w != c.e1 && w->bstate[kAbove] == kBundleTail)
            w = w->next;
        return w == c.e1;
    }

    void ProcessCrossings(double yb, double dy) {
        FindCrossings(dy);
        for (size_t i = 0; i < crossings.size(); ++i) {
            // Several crossings at one point come in an order in which their
            // edges need not be neighbours yet; take the next one whose edges
            // are, so that every swap exchanges neighbouring bundles.
            if (!Adjacent(crossings[i]))
                for (size_t j = i + 1; j < crossings.size(); ++j)
                    if (Adjacent(crossings[j])) {
                        // The rotation moves the chosen crossing to position i and shifts the ones
                        // between by one place, leaving their relative order as it was. If no
                        // adjacent pair is found, the order stays unchanged.
                        std::rotate(crossings.begin() + static_cast<std::ptrdiff_t>(i),
                                    crossings.begin() + static_cast<std::ptrdiff_t>(j),
                                    crossings.begin() + static_cast<std::ptrdiff_t>(j) + 1);
                        break;
                    }
            const Crossing& c = crossings[i];
            E* e0 = c.e0;
            E* e1 = c.e1;
            // A bundle whose flags have cancelled does not bound either operand, so the builder is
            // not told about it; its place in the table is still exchanged below.
            bool live0 = e0->bundle[kAbove][kClip] || e0->bundle[kAbove][kSubject];
            bool live1 = e1->bundle[kAbove][kClip] || e1->bundle[kAbove][kSubject];
            if (live0 && live1) {
                bool terms[2][4];
                for (int t = 0; t < 2; ++t) {
                    bool a0 = e0->bundle[kAbove][t], a1 = e1->bundle[kAbove][t];
                    // This is the state of the wedge under the crossing, between e0 and e1. It is
                    // inside when e0 is a left side or e1 a right side of the operand. If neither
                    // edge belongs to it, the recorded sides of both must say inside.
                    bool in = (a0 && !e0->bside[t]) || (a1 && e1->bside[t]) ||
                              (!a0 && !a1 && e0->bside[t] && e1->bside[t]);
                    // The quadrants are turned to fit a crossing: tr is the wedge below, tl the
                    // area to the right of e1, br that to the left of e0, and bl the wedge above.
                    terms[t][0] = in;
                    terms[t][1] = in != a1;
                    terms[t][2] = in != a0;
                    terms[t][3] = (in != a1) != a0;
                }
                builder.Crossing(e0, e1, Join(terms[kClip], terms[kSubject]).Class(), c.x, yb + c.y);
            }
            // After the crossing e0 no longer lies left of e1, so the parity that e1 sees on its
            // left loses the switch made by e0. For e0 the opposite holds, as it now has e1 on its
            // left.
            for (int t = 0; t < 2; ++t) {
                if (e0->bundle[kAbove][t])
                    e1->bside[t] = !e1->bside[t];
                if (e1->bundle[kAbove][t])
                    e0->bside[t] = !e0->bside[t];
            }
            // Comes after the builder call, because StripBuilder looks for neighbours outward from
            // the old order, through e0->prev and e1->next.
            SwapBundles(e0, e1);
        }
    }

    // e1's bundle (the edges after e0 up to e1) moves in front of e0's bundle
    // (e0 and, when it heads a bundle, the tail edges before it).
    void SwapBundles(E* e0, E* e1) {
        // The table reads before, bundle of e0, bundle of e1, after; on return the two bundles
        // have changed places. The order inside each is kept, so heads stay behind their tails.
        E* block = e0->next;
        E* walk = block;
        while (walk && walk != e1)
            walk = walk->next;
        if (walk == nullptr)
            return; // e1 is not right of e0: nothing consistent to swap
        E* first0 = e0;
        if (e0->bstate[kAbove] == kBundleHead)
            while (first0->prev && first0->prev->bstate[kAbove] == kBundleTail)
                first0 = first0->prev;
        // Both outer neighbours are read before any link is rewritten, as the statements below
        // overwrite the fields they come from.
        E* before = first0->prev;
        E* after = e1->next;
        e0->next = after;
        if (after)
            after->prev = e0;
        block->prev = before;
        if (before)
            before->next = block;
        else
            aet = block;
        e1->next = first0;
        first0->prev = e1;
    }

    // Edges that end at the beam top give way to their successors, which take
    // over their output; the others carry their state up.
    void PrepareNextBeam(double yt) {
        for (E *e = aet, *next = nullptr; e; e = next) {
            next = e->next;
            E* succ = e->succ;
            if (e->top.y == yt && succ) {
                // The successor takes the exact place in the table, so no new search is needed.
                // Its xb was set to its own lower end when the bound was made, and so only the
                // other branch has to advance xb.
                succ->outp[kBelow] = e->outp[kAbove];
                succ->bstate[kBelow] = e->bstate[kAbove];
                succ->bundle[kBelow][kClip] = e->bundle[kAbove][kClip];
                succ->bundle[kBelow][kSubject] = e->bundle[kAbove][kSubject];
                succ->prev = e->prev;
                succ->next = e->next;
                if (e->prev)
                    e->prev->next = succ;
                else
                    aet = succ;
                if (e->next)
                    e->next->prev = succ;
            } else {
                // An edge at its local maximum also comes this way. It has no successor and stays
                // in the table until RemoveEndingEdges at the next boundary, so its closing vertex
                // can still be classified.
                e->outp[kBelow] = e->outp[kAbove];
                e->bstate[kBelow] = e->bstate[kAbove];
                e->bundle[kBelow][kClip] = e->bundle[kAbove][kClip];
                e->bundle[kBelow][kSubject] = e->bundle[kAbove][kSubject];
                e->xb = e->xt;
            }
            // Cleared so that a null in the next beam means the edge is not on the result's
            // boundary, which the Crossing methods test for.
            e->outp[kAbove] = nullptr;
        }
    }

    int op;
    Builder& builder;
    // These vectors own the edges; the active table and the minima hold pointers into them.
    std::vector<E> subjectEdges;
    std::vector<E> clipEdges;
    std::vector<Minimum> minima;
    std::vector<double> beams;
    // The head of the active edge table, kept in x order at the current height.
    E* aet = nullptr;
    std::vector<SortedEdge> sorted;
    std::vector<Crossing> crossings;
};

const tagGCONTOURLIST kEmptyList{0, nullptr, nullptr};

// The results that need no sweep.
bool TriviallyEmpty(int op, const tagGCONTOURLIST* subject, const tagGCONTOURLIST* clip) {
    int s = Count(subject), c = Count(clip);
    if (s == 0 && c == 0)
        return true;
    // Without a subject, neither a difference nor an intersection can contain anything. A
    // difference without a clip does go through the sweep, which yields the subject itself.
    if (s == 0 && (op == GCLIP_DIFFERENCE || op == GCLIP_INTERSECTION))
        return true;
    return c == 0 && op == GCLIP_INTERSECTION;
}

void CheckOperation(int op) {
    // A range test that treats the two constants as the lowest and highest operation codes.
    if (op < GCLIP_DIFFERENCE || op > GCLIP_UNION)
        HVS_RAISE_INCONSISTENCY();
}

// Failure is reported by a return value, so builder and sweep are destroyed before the caller
// raises. The builder is declared first because the sweep refers to it. The output is assigned
// after everything has succeeded.
bool ClipToContours(int op, const tagGCONTOURLIST& subject, const tagGCONTOURLIST& clip,
                    tagGCONTOURLIST& out) {
    try {
        ContourBuilder builder;
        Sweep<ContourBuilder> sweep(op, builder);
        sweep.Run(subject, clip);
        out = builder.Result();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

bool ClipToStrips(int op, const tagGCONTOURLIST& subject, const tagGCONTOURLIST& clip,
                  tagGTRISTRIPLIST& out) {
    try {
        StripBuilder builder;
        Sweep<StripBuilder> sweep(op, builder);
        sweep.Run(subject, clip);
        out = builder.Result();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

} // namespace

// Returns null for zero bytes without raising, so empty arrays are represented by null pointers.
void* GClipAlloc(size_t bytes) {
    if (bytes == 0)
        return nullptr;
    void* block = std::malloc(bytes);
    if (block == nullptr)
        HVS_RAISE_OUT_OF_MEMORY();
    return block;
}

void GClipPolygons(int op, const tagGCONTOURLIST* subject, const tagGCONTOURLIST* clip,
                   tagGCONTOURLIST* result) {
    CheckOperation(op);
    tagGCONTOURLIST out{0, nullptr, nullptr};
    if (!TriviallyEmpty(op, subject, clip)) {
        // The working storage is gone by the time exhausted memory is raised.
        if (!ClipToContours(op, subject ? *subject : kEmptyList, clip ? *clip : kEmptyList, out))
            HVS_RAISE_OUT_OF_MEMORY();
    }
    // The result may be the same list as an operand, so its old arrays are released after the
    // sweep has finished reading them. In other cases its old content is overwritten without being
    // freed, and releasing it beforehand is up to the caller.
    if (result == subject || result == clip)
        GFreeContourList(result);
    *result = out;
}

void GClipToTriStrips(int op, const tagGCONTOURLIST* subject, const tagGCONTOURLIST* clip,
                      tagGTRISTRIPLIST* strips) {
    CheckOperation(op);
    tagGTRISTRIPLIST out{0, nullptr};
    // As with contours, the old content of the target is overwritten and not freed.
    if (!TriviallyEmpty(op, subject, clip)) {
        if (!ClipToStrips(op, subject ? *subject : kEmptyList, clip ? *clip : kEmptyList, out))
            HVS_RAISE_OUT_OF_MEMORY();
    }
    *strips = out;
}

void GPolygonToTriStrips(const tagGCONTOURLIST* list, tagGTRISTRIPLIST* strips) {
    // Subtracting nothing leaves the area as it is, so this just cuts the polygon into strips.
    GClipToTriStrips(GCLIP_DIFFERENCE, list, &kEmptyList, strips);
}

void GAddContour(tagGCONTOURLIST* list, const tagGCONTOUR* contour, int hole) {
    // The count is an int and one more would overflow it.
    if (list->numContours == INT32_MAX)
        HVS_RAISE_OUT_OF_MEMORY();
    size_t n = static_cast<size_t>(list->numContours);
    tagGCONTOUR copy = *contour; // the record may live in the array replaced below
    int vertexCount = std::max(copy.numVertices, 0);
    // Allocated outside the try block, as there is nothing to release if this first request fails.
    // The list is not touched until all three blocks exist, so a failure leaves it as it was.
    auto* flags = static_cast<int*>(GClipAlloc(sizeof(int) * (n + 1)));
    tagGCONTOUR* contours = nullptr;
    tagGPOINT* vertices = nullptr;
    try {
        contours = static_cast<tagGCONTOUR*>(GClipAlloc(sizeof(tagGCONTOUR) * (n + 1)));
        vertices = static_cast<tagGPOINT*>(GClipAlloc(sizeof(tagGPOINT) * static_cast<size_t>(vertexCount)));
    } catch (...) {
        std::free(flags);
        std::free(contours);
        throw;
    }
    // An empty list may have null arrays, which must not be passed to memcpy.
    if (n > 0) {
        std::memcpy(flags, list->holeFlags, sizeof(int) * n);
        // The records are copied with their vertex pointers, so the vertex arrays pass to the new
        // array. That is why just the outer arrays are freed below.
        std::memcpy(contours, list->contours, sizeof(tagGCONTOUR) * n);
    }
    if (vertexCount > 0)
        std::memcpy(vertices, copy.vertices, sizeof(tagGPOINT) * static_cast<size_t>(vertexCount));
    flags[n] = hole;
    contours[n] = tagGCONTOUR{vertexCount, vertices};
    // Freed after the vertices have been copied, once nothing reads the old arrays any more.
    std::free(list->holeFlags);
    std::free(list->contours);
    list->holeFlags = flags;
    list->contours = contours;
    list->numContours = static_cast<int>(n + 1);
}

void GFreeContourList(tagGCONTOURLIST* list) {
    if (list == nullptr)
        return;
    // The arrays must come from malloc. The test of contours covers a list whose contour array is
    // null.
    for (int i = 0; i < list->numContours && list->contours; ++i)
        std::free(list->contours[i].vertices);
    std::free(list->holeFlags);
    std::free(list->contours);
    // With the pointers and the count reset, a second call frees nothing twice. The list record
    // itself stays with the caller.
    list->holeFlags = nullptr;
    list->contours = nullptr;
    list->numContours = 0;
}

void GFreeTriStripList(tagGTRISTRIPLIST* list) {
    if (list == nullptr)
        return;
    // Works like the contour version without the hole flags, and also cleans up after a partly
    // built strip list in Result.
    for (int i = 0; i < list->numStrips && list->strips; ++i)
        std::free(list->strips[i].vertices);
    std::free(list->strips);
    list->strips = nullptr;
    list->numStrips = 0;
}

} // namespace hvs
