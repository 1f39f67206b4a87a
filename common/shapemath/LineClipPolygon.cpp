// Clipping of segments and polylines to the inside of a polygon, in integer
// (device) coordinates: the polygon is kept as rings of integer edges, segment
// ends are rounded, and crossing tests use exact integer products.
#include <shapemath/Geometry.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "Raise.h"
#include "Rounding.h"

namespace hvs {

namespace {

// Products of two 33-bit coordinate differences need more than 64 bits.
__extension__ typedef __int128 Wide;

int Sign(Wide v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// A crossing list that frees itself on every way out, a raise included.
struct CrossList {
    GLineClipPolygon::CLIST* items = nullptr;
    int count = 0;
    int capacity = 0;
    CrossList() = default;
    // Copying is off because two lists holding the same items pointer would both free it.
    CrossList(const CrossList&) = delete;
    CrossList& operator=(const CrossList&) = delete;
    ~CrossList() { std::free(items); }
};

// Capacity goes 16, 32, 64 and so on. The block may move when it grows, so callers pass the
// address of their pointer and must not keep a pointer to an entry across a call.
void Push(GLineClipPolygon::CLIST** items, int* count, int* capacity, int x, int y, short touch) {
    if (*count == *capacity) {
        int grown = *capacity == 0 ? 16 : *capacity * 2;
        void* block = *items == nullptr
                          ? std::calloc(static_cast<size_t>(grown), sizeof(GLineClipPolygon::CLIST))
                          : std::realloc(*items, sizeof(GLineClipPolygon::CLIST) * grown);
        // The caller's pointer is replaced only after this test: a failed realloc leaves the old
        // block allocated, and its owner must still be able to free it.
        if (block == nullptr || grown < 0)
            HVS_RAISE_OUT_OF_MEMORY();
        *items = static_cast<GLineClipPolygon::CLIST*>(block);
        *capacity = grown;
    }
    (*items)[(*count)++] = GLineClipPolygon::CLIST{x, y, touch};
}

void Push(CrossList& list, int x, int y, short touch) {
    Push(&list.items, &list.count, &list.capacity, x, y, touch);
}

// Orders entries along a segment that starts at its lower x, with y deciding between equal x, as
// on a vertical segment. clip_to_contours turns its segment round to suit this.
bool ByXThenY(const GLineClipPolygon::CLIST& a, const GLineClipPolygon::CLIST& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
}

tagPOINT Rounded(const tagGPOINT& p) {
    return tagPOINT{GRoundToInt(p.x), GRoundToInt(p.y)};
}

// Carries the output vector through the untyped user pointer of clip_to_contours to CollectPiece.
struct PieceSink {
    std::vector<GLine2>* out;
};

// Keeps pieces of at least 3 units along one axis.
void CollectPiece(int x1, int y1, int x2, int y2, void* user) {
    // The difference of two ints can overflow an int, so it is taken in 64 bits. A piece from
    // (0,0) to (2,2) is dropped, one from (0,0) to (3,0) is kept.
    int64_t w = static_cast<int64_t>(x2) - x1, h = static_cast<int64_t>(y2) - y1;
    if (std::llabs(w) < 3 && std::llabs(h) < 3)
        return;
    auto* sink = static_cast<PieceSink*>(user);
    HVS_GROW(sink->out->emplace_back(GPoint2(x1, y1), GPoint2(x2, y2)));
}

} // namespace

// The other constructors delegate here first, because Construct begins by freeing contours and
// needs the pointer to be null or valid. Once this one has finished, the destructor also runs if
// Construct raises.
GLineClipPolygon::GLineClipPolygon() : contours(nullptr) {
    bounds.SetBogus();
}

GLineClipPolygon::GLineClipPolygon(const GPolygon& polygon) : GLineClipPolygon() {
    Construct(polygon);
}

GLineClipPolygon::GLineClipPolygon(const tagGPOINT* points, const unsigned* counts, unsigned numContours)
    : GLineClipPolygon() {
    Construct(GPolygon(points, counts, numContours));
}

GLineClipPolygon::GLineClipPolygon(const GLineClipPolygon& other) : GLineClipPolygon() {
    Construct(other);
}

GLineClipPolygon& GLineClipPolygon::operator=(const GLineClipPolygon& other) {
    // Without this test a self-assignment would free the rings before Construct could copy them.
    if (this != &other) {
        del_contours(&contours);
        bounds.SetBogus();
        Construct(other);
    }
    return *this;
}

GLineClipPolygon::~GLineClipPolygon() {
    del_contours(&contours);
    bounds.SetBogus();
}

// The old rings go first, so an empty outline leaves no contours and bogus bounds. The outline
// becomes a single ring with flag 0, which def_contour stores as a contour whose inside is kept.
void GLineClipPolygon::Construct(const GPolygon& polygon) {
    bounds.SetBogus();
    del_contours(&contours);
    std::vector<tagPOINT> outline;
    polygon.GetPolygon(outline);
    if (outline.empty())
        return;
    def_contour(&contours, outline.data(), static_cast<unsigned>(outline.size()), 0);
    GRect b = polygon.GetBBox();
    bounds.Set(GRoundToInt(b.left), GRoundToInt(b.top), GRoundToInt(b.right), GRoundToInt(b.bottom));
}

// The points are fed through def_contour again, so the copy owns its own edges and shares none
// with the source.
void GLineClipPolygon::Construct(const GLineClipPolygon& other) {
    del_contours(&contours);
    bounds = other.bounds;
    std::vector<tagPOINT> points;
    for (const contour* c = other.contours; c; c = c->next) {
        const edge* e = c->first;
        do {
            HVS_GROW(points.push_back(tagPOINT{e->x1, e->y1}));
            e = e->next;
        } while (e != c->first);
        // This repeats the ring's first point, since def_contour closes a ring at points[0]. The
        // repeat makes a zero-length step there, which is merged away.
        HVS_GROW(points.push_back(tagPOINT{c->first->prev->x2, c->first->prev->y2}));
    }
    if (!points.empty())
        def_contour(&contours, points.data(), static_cast<unsigned>(points.size()), 0);
}

// Builds one closed ring and appends it to the list. Bit 0 of flags is set unless flag is 1;
// clip_to_contours keeps the inside of a contour with the bit and the outside of one without it.
// Fewer than two points add nothing.
void GLineClipPolygon::def_contour(contour** list, const tagPOINT* points, unsigned count, int flag) {
    if (count < 2)
        return;
    auto* c = static_cast<contour*>(std::malloc(sizeof(contour)));
    if (c == nullptr)
        HVS_RAISE_OUT_OF_MEMORY();
    *c = contour{static_cast<unsigned char>(flag == 1 ? 0 : 1),
                 nullptr,
                 nullptr,
                 points[0].x,
                 points[0].y,
                 points[0].x,
                 points[0].y};
    auto newEdge = [&](const tagPOINT& a, const tagPOINT& b) {
        auto* e = static_cast<edge*>(std::malloc(sizeof(edge)));
        if (e == nullptr) {
            // Link what was built so the ring can be freed whole.
            if (c->first) {
                // During the build first->prev is the newest edge, so this closes the ring. The
                // contour is not in the list yet, so only its own blocks are freed.
                c->first->prev->next = c->first;
            }
            contour* partial = c;
            del_contours(&partial);
            HVS_RAISE_OUT_OF_MEMORY();
        }
        *e = edge{a.x, a.y, b.x, b.y, nullptr, nullptr};
        return e;
    };
    // The box covers every input point, even the tip of a spike that the merging below removes, so
    // it is never smaller than the ring.
    for (unsigned i = 0; i < count; ++i) {
        c->minX = std::min(c->minX, points[i].x);
        c->minY = std::min(c->minY, points[i].y);
        c->maxX = std::max(c->maxX, points[i].x);
        c->maxY = std::max(c->maxY, points[i].y);
    }
    edge* current = newEdge(points[0], points[1]);
    c->first = current;
    current->prev = current;
    // At the top of each pass current ends at points[i]. The pass handles the side from there to
    // the next point, and the last pass leads back to points[0].
    for (unsigned i = 1; i < count; ++i) {
        const tagPOINT& next = i + 1 < count ? points[i + 1] : points[0];
        Wide ex = static_cast<Wide>(current->x2) - current->x1,
             ey = static_cast<Wide>(current->y2) - current->y1;
        Wide sx = static_cast<Wide>(next.x) - current->x2, sy = static_cast<Wide>(next.y) - current->y2;
        // A zero cross product means both steps lie on one line. For (0,0), (5,0), (10,0) it is 5
        // * 0 - 0 * 5, so the first edge is stretched to (10,0). A repeated point has sx and sy of
        // 0 and disappears the same way.
        if (ex * sy - ey * sx == 0) {
            // Straight on (or straight back): the edge grows.
            current->x2 = next.x;
            current->y2 = next.y;
        } else {
            edge* e = newEdge(points[i], next);
            current->next = e;
            e->prev = current;
            c->first->prev = e;
            current = e;
        }
    }
    // The ring is closed in both directions before it joins the list, because the walks in the
    // other methods run until they are back at first.
    current->next = c->first;
    c->first->prev = current;
    // Appending at the tail makes clip_to_contours apply the contours in the order they were
    // defined.
    contour** tail = list;
    while (*tail)
        tail = &(*tail)->next;
    *tail = c;
}

// Clears the caller's pointer at the end, so a second call on the same list does nothing.
void GLineClipPolygon::del_contours(contour** list) {
    contour* c = *list;
    while (c) {
        contour* next = c->next;
        if (edge* first = c->first) {
            // The walk begins behind first and frees first last, as its address marks the end of
            // the ring.
            edge* e = first->next;
            while (e != first && e != nullptr) {
                edge* after = e->next;
                std::free(e);
                e = after;
            }
            std::free(first);
        }
        std::free(c);
        c = next;
    }
    *list = nullptr;
}

// The false return tells an empty list apart from a real box that happens to be all zeros.
bool GLineClipPolygon::contours_bbox(const contour* list, tagRECT* rect) {
    if (list == nullptr) {
        *rect = tagRECT{0, 0, 0, 0};
        return false;
    }
    *rect = tagRECT{list->minX, list->minY, list->maxX, list->maxY};
    for (const contour* c = list->next; c; c = c->next) {
        rect->left = std::min(rect->left, c->minX);
        rect->top = std::min(rect->top, c->minY);
        rect->right = std::max(rect->right, c->maxX);
        rect->bottom = std::max(rect->bottom, c->maxY);
    }
    return true;
}

// Strict comparisons mean that a segment which just touches the box is not disjunct. A false
// result does not prove a crossing; it only leaves the decision to cross_calc.
bool GLineClipPolygon::disjunct(const contour* c, const segment& s) {
    int minX = std::min(s.x1, s.x2), maxX = std::max(s.x1, s.x2);
    int minY = std::min(s.y1, s.y2), maxY = std::max(s.y1, s.y2);
    return maxX < c->minX || minX > c->maxX || maxY < c->minY || minY > c->maxY;
}

// Compares the sides of the infinite line through s on which a and b lie: 1 for the same side, -1
// for opposite sides, 0 if either is on the line. With s from (0,0) to (10,0), a = (5,3) gives 30
// and b = (5,-2) gives -20, so the result is -1.
int GLineClipPolygon::p_where(const tagPOINT& a, const tagPOINT& b, const segment& s) {
    Wide dx = static_cast<Wide>(s.x2) - s.x1, dy = static_cast<Wide>(s.y2) - s.y1;
    Wide sa = (static_cast<Wide>(a.y) - s.y1) * dx - (static_cast<Wide>(a.x) - s.x1) * dy;
    Wide sb = (static_cast<Wide>(b.y) - s.y2) * dx - (static_cast<Wide>(b.x) - s.x2) * dy;
    if (sa == 0 || sb == 0)
        return 0;
    return Sign(sa) == Sign(sb) ? 1 : -1;
}

bool GLineClipPolygon::on_contour(const contour* c, const tagPOINT& p) {
    const edge* e = c->first;
    do {
        // The product test below accepts the whole infinite line, so the box is needed to limit it
        // to the edge. On the edge (0,0) to (10,10), (5,5) gives 25 on both sides, while (5,6)
        // gives 30 against 20.
        bool inBox = std::min(e->x1, e->x2) <= p.x && p.x <= std::max(e->x1, e->x2) &&
                     std::min(e->y1, e->y2) <= p.y && p.y <= std::max(e->y1, e->y2);
        if (inBox && (static_cast<Wide>(e->x2) - p.x) * (static_cast<Wide>(p.y) - e->y1) ==
                         (static_cast<Wide>(p.x) - e->x1) * (static_cast<Wide>(e->y2) - p.y))
            return true;
        e = e->next;
    } while (e != c->first);
    return false;
}

// Appends the points where the contour crosses s or runs along it, then sorts the whole list,
// including entries the caller had put in. Touch 0 marks a plain crossing, touch 1 an end of a
// shared stretch.
void GLineClipPolygon::cross_calc(const contour* c, const segment& s, CLIST** list, int* count,
                                  int* capacity) {
    const Wide sdx = static_cast<Wide>(s.x2) - s.x1, sdy = static_cast<Wide>(s.y2) - s.y1;
    const bool vertical = sdx == 0, horizontal = sdy == 0;
    const edge* e = c->first;
    do {
        const Wide edx = static_cast<Wide>(e->x2) - e->x1, edy = static_cast<Wide>(e->y2) - e->y1;
        const Wide wx = static_cast<Wide>(e->x1) - s.x1, wy = static_cast<Wide>(e->y1) - s.y1;
        const Wide den = sdx * edy - edx * sdy;
        const tagPOINT prevStart{e->prev->x1, e->prev->y1};
        if (den != 0) {
            // tnum / den is the position along the edge and snum / den the position along s. For s
            // from (0,5) to (20,5) and an edge from (10,0) to (10,10), den is 200 and both
            // numerators are 100, so they meet half-way, at (10,5).
            Wide tnum = wx * sdy - wy * sdx, snum = wx * edy - wy * edx;
            // t and s within [0, 1], compared exactly.
            bool tIn = den > 0 ? (tnum >= 0 && tnum <= den) : (tnum <= 0 && tnum >= den);
            bool sIn = den > 0 ? (snum >= 0 && snum <= den) : (snum <= 0 && snum >= den);
            // The edge's end is left out, so a corner is counted once, by the edge that starts
            // there, and only if the contour changes sides at it. The ends of s are left out too,
            // as clip_to_contours enters them itself.
            if (tIn && sIn && tnum != den && snum != 0 && snum != den &&
                !(tnum == 0 && p_where(prevStart, tagPOINT{e->x2, e->y2}, s) >= 0)) {
                double t = static_cast<double>(tnum) / static_cast<double>(den);
                // An axis-parallel segment passes on its own fixed coordinate, so the conversion
                // from double cannot move the point off it.
                int x = vertical ? s.x1 : static_cast<int>(e->x1 + t * static_cast<double>(edx));
                int y = horizontal ? s.y1 : static_cast<int>(e->y1 + t * static_cast<double>(edy));
                Push(list, count, capacity, x, y, 0);
            }
        } else if (sdx * wy - sdy * wx == 0 &&
                   p_where(prevStart, tagPOINT{e->next->x2, e->next->y2}, s) <= 0) {
            // The edge runs along the segment's line: the ends of the shared
            // stretch are touch points, unless the contour only grazes the line.
            bool alongY = vertical;
            // Positions on the shared line are compared as single numbers: y on a vertical
            // segment, where every x is the same, and x otherwise.
            auto value = [alongY](int x, int y) { return alongY ? y : x; };
            int sMin = std::min(value(s.x1, s.y1), value(s.x2, s.y2));
            int sMax = std::max(value(s.x1, s.y1), value(s.x2, s.y2));
            int a = value(e->x1, e->y1), b = value(e->x2, e->y2);
            bool startLow = a <= b;
            int eMin = startLow ? a : b, eMax = startLow ? b : a;
            // An end of the edge is entered only where s reaches beyond it. With s from x = 0 to
            // 10 and an edge from 8 to 5, both 5 and 8 are entered; if s stops at 7, only 5 is.
            if (eMin <= sMax && sMin <= eMax) {
                if (sMin < eMin)
                    Push(list, count, capacity, startLow ? e->x1 : e->x2, startLow ? e->y1 : e->y2, 1);
                if (eMax < sMax)
                    Push(list, count, capacity, startLow ? e->x2 : e->x1, startLow ? e->y2 : e->y1, 1);
            }
        }
        e = e->next;
    } while (e != c->first);
    std::stable_sort(*list, *list + *count, ByXThenY);
}

bool GLineClipPolygon::p_inside(const contour* c, const tagPOINT& p) {
    // The probe starts left of the contour. A contour that reaches the end of
    // the int range there (clamped coordinates) is probed from its right, or
    // along the point's column from below or above.
    segment probe{INT32_MIN, p.y, p.x, p.y};
    if (c->minX >= INT32_MIN + 2)
        probe.x1 = c->minX - 2;
    else if (c->maxX <= INT32_MAX - 2)
        probe.x1 = c->maxX + 2;
    else if (c->minY >= INT32_MIN + 2)
        probe = segment{p.x, c->minY - 2, p.x, p.y};
    else if (c->maxY <= INT32_MAX - 2)
        probe = segment{p.x, c->maxY + 2, p.x, p.y};
    CrossList list;
    cross_calc(c, probe, &list.items, &list.count, &list.capacity);
    int pairs = 0;
    for (int i = 0; i + 1 < list.count;) {
        // Two touches in a row are the ends of one shared stretch and stand for a single change of
        // side, so each pair takes one off the count.
        if (list.items[i].touch == 1 && list.items[i + 1].touch == 1) {
            ++pairs;
            i += 2;
        } else {
            ++i;
        }
    }
    // An odd number of side changes on the way to p means inside. A point on the contour itself
    // gives false, and clip_to_contours has to handle that case apart.
    return (list.count - pairs) % 2 == 1 && !on_contour(c, p);
}

// Cuts s at the first contour whose box it meets and sends each piece that passes through the
// remaining contours by recursion. Pieces run from lower to higher x, whatever the direction of s
// was.
void GLineClipPolygon::clip_to_contours(const contour* c, segment s, PieceCallback callback, void* user) {
    if (s.x1 > s.x2 || (s.x1 == s.x2 && s.y1 > s.y2)) {
        std::swap(s.x1, s.x2);
        std::swap(s.y1, s.y2);
    }
    while (c && disjunct(c, s)) {
        if (c->flags & 1)
            return;  // wholly outside a contour it must lie in
        c = c->next; // wholly outside a hole
    }
    // Also taken when the list has no contours to begin with: the segment is then passed on whole.
    if (c == nullptr) {
        callback(s.x1, s.y1, s.x2, s.y2, user);
        return;
    }
    CrossList list;
    // Both ends of s are entered along with the crossings, so that the loop below can treat each
    // pair of consecutive entries as one piece.
    Push(list, s.x1, s.y1, 0);
    Push(list, s.x2, s.y2, 0);
    cross_calc(c, s, &list.items, &list.count, &list.capacity);
    bool inside = p_inside(c, tagPOINT{s.x1, s.y1});
    if (on_contour(c, tagPOINT{s.x1, s.y1})) {
        // Decide the state off the contour, between the first two entries.
        bool decided = false;
        while (!decided) {
            // Gets here when no stretch of s could be told from the contour, as when s runs along
            // an edge for its whole length. Nothing is passed on.
            if (list.count < 2)
                return;
            tagPOINT a{list.items[0].x, list.items[0].y}, b{list.items[1].x, list.items[1].y};
            // Moves b towards a until a midpoint lies off the contour. The distance halves each
            // time, so int coordinates reach the break below well before 70 steps.
            for (int halvings = 0; halvings < 70; ++halvings) {
                Wide dx = static_cast<Wide>(b.x) - a.x, dy = static_cast<Wide>(b.y) - a.y;
                // At a squared distance of 2 or less the points are equal or direct neighbours,
                // with no grid point left between them to test.
                if (dx * dx + dy * dy <= 2)
                    break;
                tagPOINT m{static_cast<int>((static_cast<int64_t>(a.x) + b.x) / 2),
                           static_cast<int>((static_cast<int64_t>(a.y) + b.y) / 2)};
                if (!on_contour(c, m)) {
                    inside = p_inside(c, m);
                    decided = true;
                    break;
                }
                b = m;
            }
            if (!decided) {
                // The undecided stretch is dropped and the next one tried. With entries at x = 0,
                // 8 and 10 and an edge covering 0 to 8, the midpoints 4, 2 and 1 all lie on it, so
                // 0 is removed and 9 decides for the stretch from 8 to 10.
                std::copy(list.items + 1, list.items + list.count, list.items);
                --list.count;
            }
        }
    }
    bool passing = (c->flags & 1) ? inside : !inside;
    bool pending = false;
    for (int i = 1; i < list.count; ++i) {
        if (passing) {
            segment piece{list.items[i - 1].x, list.items[i - 1].y, list.items[i].x, list.items[i].y};
            clip_to_contours(c->next, piece, callback, user);
        }
        // A pair of touches flips the state once, at its second entry, so the shared stretch keeps
        // the state from before it. Coming from outside with touches at 5 and 8, the pieces 0 to 5
        // and 5 to 8 are held back and 8 to 10 passes.
        if (pending) {
            pending = false;
            passing = !passing;
        } else if (list.items[i].touch == 1) {
            pending = true;
        } else {
            passing = !passing;
        }
    }
}

// Appends without clearing the vector. Each ring is closed by repeating its first point, so a
// square gives five points.
void GLineClipPolygon::GetPolygon(std::vector<tagGPOINT>& points) const {
    for (const contour* c = contours; c; c = c->next) {
        const edge* e = c->first;
        do {
            HVS_GROW(points.push_back(tagGPOINT{static_cast<double>(e->x1), static_cast<double>(e->y1)}));
            e = e->next;
        } while (e != c->first);
        const edge* last = c->first->prev;
        HVS_GROW(points.push_back(tagGPOINT{static_cast<double>(last->x2), static_cast<double>(last->y2)}));
    }
}

// Adds to what out already holds. A line from (10,0) to (0,0) yields pieces that begin at the
// lower x, so callers cannot rely on the direction of the input.
void GLineClipPolygon::Clip(const GLine2& line, std::vector<GLine2>& out) const {
    tagPOINT a = Rounded(line.begin), b = Rounded(line.end);
    PieceSink sink{&out};
    clip_to_contours(contours, segment{a.x, a.y, b.x, b.y}, CollectPiece, &sink);
}

// Each side is clipped by itself: pieces are not joined across vertices, and the 3-unit minimum of
// CollectPiece applies to every side separately. Fewer than two points give no output.
void GLineClipPolygon::Clip(const tagGPOINT* points, unsigned count, std::vector<GLine2>& out) const {
    for (unsigned i = 1; i < count; ++i)
        Clip(GLine2(GPoint2(points[i - 1]), GPoint2(points[i])), out);
}

void GLineClipPolygon::Clip(const GPolyline& line, std::vector<GLine2>& out) const {
    std::vector<tagGPOINT> points;
    line.GetVertices(points);
    Clip(points.data(), static_cast<unsigned>(points.size()), out);
}

bool GLineClipPolygon::PointInside(const tagGPOINT& p) const {
    if (!bounds.ContainsPoint(p))
        return false;
    // One start lies a unit outside each side of the box. For a point close to the left side, the
    // piece from the left can be too short for CollectPiece, while the one from the right may
    // still be long enough.
    const double starts[2] = {bounds.left - 1, bounds.right + 1};
    for (double x : starts) {
        std::vector<GLine2> pieces;
        Clip(GLine2(GPoint2(x, p.y), GPoint2(p)), pieces);
        // Both ends are compared because clip_to_contours orders pieces by x: p is the end of a
        // piece coming from the left and the beginning of one coming from the right.
        for (const GLine2& piece : pieces)
            if (piece.begin.x == p.x || piece.end.x == p.x)
                return true;
    }
    return false;
}

} // namespace hvs
