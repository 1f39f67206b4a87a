// Polygons: contour lists with hole flags and a bounding rectangle, the shape
// constructors, boolean operations and decomposition through the clipper,
// the point test and the point outputs.
#include <shapemath/Geometry.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "PolyClip.h"
#include "PolygonInternal.h"
#include "Raise.h"
#include "Rounding.h"

namespace hvs {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

bool Same(const tagGPOINT& a, const tagGPOINT& b) {
    return a.x == b.x && a.y == b.y;
}

tagGPOINT ToDouble(const tagPOINT& p) {
    return tagGPOINT{static_cast<double>(p.x), static_cast<double>(p.y)};
}
tagGPOINT ToDouble(const tagGPOINT& p) {
    return p;
}

// Raises when a count from the caller cannot be stored in the list's int fields.
void CheckStorable(size_t count) {
    if (count > static_cast<size_t>(INT32_MAX))
        HVS_RAISE_OUT_OF_MEMORY();
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

GPolygon::GPolygon() : contourList{0, nullptr, nullptr} {
    // A bogus rectangle stands for no points yet; accumulation starts from it. The other
    // constructors delegate here first, so the object already counts as constructed when their
    // Construct runs, and a raise from there still runs the destructor. Construct must therefore
    // leave the list in a state that FreeAll can take.
    bounds.SetBogus();
}

GPolygon::GPolygon(const tagGPOINT* points, unsigned count) : GPolygon() {
    Construct(points, &count, 1);
}

GPolygon::GPolygon(const tagGPOINT* points, const unsigned* counts, unsigned numContours) : GPolygon() {
    Construct(points, counts, numContours);
}

GPolygon::GPolygon(const tagPOINT* points, int count) : GPolygon() {
    Construct(points, &count, 1);
}

GPolygon::GPolygon(const tagPOINT* points, const int* counts, int numContours) : GPolygon() {
    Construct(points, counts, numContours);
}

// The corners go along y1 first, then along x2, which is the vertex order IsRectangle recognises.
GPolygon::GPolygon(double x1, double y1, double x2, double y2) : GPolygon() {
    const tagGPOINT corners[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    unsigned count = 4;
    Construct(corners, &count, 1);
}

GPolygon::GPolygon(const tagRECT& r) : GPolygon() {
    const tagPOINT corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    int count = 4;
    Construct(corners, &count, 1);
}

GPolygon::GPolygon(const GPolyline& line) : GPolygon() {
    Construct(line);
}

// The ellipse inscribed in the rectangle, as four cubic quarter arcs that start and end at the
// middle of the left side. The factor 0.276 of the full width is 0.552 of the radius, the usual
// control distance for a quarter circle. With left 0 and right 100, cx is 50 and kx is 27.6, so
// the controls on the top side lie at 22.4 and 77.6.
GPolygon::GPolygon(const tagGRECT& r) : GPolygon() {
    double cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    double kx = 0.276 * (r.right - r.left), ky = 0.276 * (r.bottom - r.top);
    // Neighbouring arcs share an end point, so arc q uses p[3q] to p[3q + 3]. The last entry
    // repeats the first exactly, which lets Construct drop it as a closing repeat.
    const tagGPOINT p[13] = {{r.left, cy},        {r.left, cy - ky},  {cx - kx, r.top},    {cx, r.top},
                             {cx + kx, r.top},    {r.right, cy - ky}, {r.right, cy},       {r.right, cy + ky},
                             {cx + kx, r.bottom}, {cx, r.bottom},     {cx - kx, r.bottom}, {r.left, cy + ky},
                             {r.left, cy}};
    GPolyline line(&p[0], 1);
    for (int q = 0; q < 4; ++q)
        line.SubDivideGBez(p[3 * q], p[3 * q + 1], p[3 * q + 2], p[3 * q + 3], 4);
    Construct(line);
}

// A rectangle with elliptical corners. The radii are limited to half the sides so that two arcs on
// one side cannot overlap: a 100 by 40 rectangle with corner (30, 30) gets rx 30 and ry 20, and
// its left and right sides shrink to nothing.
GPolygon::GPolygon(const tagGRECT& r, tagGPOINT corner) : GPolygon() {
    double rx = std::min(corner.x, std::fabs(r.right - r.left) / 2);
    double ry = std::min(corner.y, std::fabs(r.bottom - r.top) / 2);
    const double k = 0.5523;
    double l = r.left, t = r.top, rt = r.right, b = r.bottom;
    // One row per corner, in outline order, each as start, two controls and end. The straight
    // sides have no entry of their own; they arise between the end of one arc and the start of the
    // next.
    const tagGPOINT arcs[4][4] = {
        {{l, t + ry}, {l, t + ry - k * ry}, {l + rx - k * rx, t}, {l + rx, t}},
        {{rt - rx, t}, {rt - rx + k * rx, t}, {rt, t + ry - k * ry}, {rt, t + ry}},
        {{rt, b - ry}, {rt, b - ry + k * ry}, {rt - rx + k * rx, b}, {rt - rx, b}},
        {{l + rx, b}, {l + rx - k * rx, b}, {l, b - ry + k * ry}, {l, b - ry}},
    };
    GPolyline line;
    for (const auto& a : arcs)
        line.Append(a[0], a[1], a[2], a[3], 4);
    tagGPOINT first = line[0];
    line.Append(&first, 1);
    Construct(line);
}

// A pie slice: from the centre to the ellipse in the direction of first, along the arc with
// falling angle to the direction of second, and back to the centre. A rectangle without width or
// height leaves the polygon empty, which also keeps the divisions by rx and ry below defined.
GPolygon::GPolygon(const tagGRECT& r, const tagGPOINT& first, const tagGPOINT& second) : GPolygon() {
    GPoint2 c((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    double rx = (r.right - r.left) / 2, ry = (r.bottom - r.top) / 2;
    if (rx == 0 || ry == 0)
        return;
    tagGPOINT f, s;
    GEllipseRayIsect(c, GPoint2(rx, ry), GPoint2(first), f);
    GEllipseRayIsect(c, GPoint2(rx, ry), GPoint2(second), s);
    // Scaled by the radii, the ellipse becomes the unit circle, so angles and control points can
    // be worked out there and mapped back through the lambda.
    GPoint2 F((f.x - c.x) / rx, (f.y - c.y) / ry), S((s.x - c.x) / rx, (s.y - c.y) / ry);
    // A zero vector has no direction to take an angle from, so the polygon stays empty.
    if ((F.x == 0 && F.y == 0) || (S.x == 0 && S.y == 0))
        return;
    // Both angles are brought into the range above -2 pi up to 0. The sweep is then corrected by
    // one turn if it is not positive, so equal directions give the full ellipse, not an empty
    // slice. With first at angle 0 and second at pi/2, b becomes -1.5 pi and the sweep is 1.5 pi.
    double a = std::atan2(F.y, F.x), b = std::atan2(S.y, S.x);
    if (a > 0)
        a -= kTwoPi;
    if (b > 0)
        b -= kTwoPi;
    double sweep = a - b;
    if (!(sweep > 0))
        sweep += kTwoPi;
    auto back = [&](const GPoint2& u) { return tagGPOINT{c.x + u.x * rx, c.y + u.y * ry}; };
    GPolyline line(&c, 1);
    GPoint2 q0 = F;
    // Arcs of at most a quarter turn, clockwise in the normalised plane, each a cubic.
    while (sweep > 0.00001) {
        GPoint2 q1;
        // A sweep of 200 degrees is cut into 90, 90 and 20. The loop's small threshold ends it
        // when rounding leaves a sliver after the last quarter.
        if (sweep > G_HALF_PI) {
            a -= kPi / 2;
            sweep -= kPi / 2;
            q1.Set(std::cos(a), std::sin(a));
        } else {
            // The last piece takes the intersection itself, not a recomputed cosine and sine, so
            // the arc ends exactly on the second ray.
            q1 = S;
            sweep = 0;
        }
        // Half the chord, which on the unit circle is the sine of half the arc's angle. It is zero
        // when both ends coincide, and such a piece is left out because the next step divides by
        // it.
        double h = std::hypot(q1.x - q0.x, q1.y - q0.y) / 2;
        if (h > 0) {
            // Equals 4/3 times the tangent of a quarter of the arc's angle, the standard control
            // distance for a circular arc. For a quarter turn h is 0.7071, 1/h is 1.4142 and the
            // root is 1, which gives 4/3 * 0.4142 = 0.5523.
            double fk = (4.0 / 3.0) * (1 / h - std::sqrt(std::max(0.0, 1 / (h * h) - 1)));
            // The controls lie on the tangents at the two ends: forward in the direction of
            // falling angle from q0, and backward from q1.
            GPoint2 c1(q0.x + fk * q0.y, q0.y - fk * q0.x), c2(q1.x - fk * q1.y, q1.y + fk * q1.x);
            line.Append(back(q0), back(c1), back(c2), back(q1), 4);
        }
        if (sweep > 0)
            q0 = q1;
    }
    line.Append(&c, 1);
    Construct(line);
}

GPolygon::GPolygon(const GPolygon& other) : GPolygon() {
    Construct(other.contourList);
}

// The self test is needed because FreeAll would otherwise free the source before it is copied. The
// old contours are gone before the copy starts, so a raise for exhausted memory leaves this
// polygon empty, not unchanged.
GPolygon& GPolygon::operator=(const GPolygon& other) {
    if (this != &other) {
        FreeAll();
        Construct(other.contourList);
    }
    return *this;
}

GPolygon::~GPolygon() {
    FreeAll();
}

namespace {

// Builds a contour list from points and counts; a closing repeat of a
// contour's first point is dropped but still consumed. On failure everything
// built is freed and the out-of-memory raise passes on.
template <class P, class C>
void BuildContours(const P* points, const C* counts, size_t numContours, GPolygon::tagGCONTOURLIST& list,
                   GRect& bounds) {
    // The list is overwritten without being freed, so the caller must hand over one that owns
    // nothing.
    list = GPolygon::tagGCONTOURLIST{0, nullptr, nullptr};
    bounds.SetBogus();
    if (numContours == 0)
        return;
    CheckStorable(numContours);
    list.holeFlags = static_cast<int*>(std::malloc(sizeof(int) * numContours));
    if (list.holeFlags == nullptr)
        HVS_RAISE_OUT_OF_MEMORY();
    list.contours =
        static_cast<GPolygon::tagGCONTOUR*>(std::malloc(sizeof(GPolygon::tagGCONTOUR) * numContours));
    if (list.contours == nullptr) {
        std::free(list.holeFlags);
        list.holeFlags = nullptr;
        HVS_RAISE_OUT_OF_MEMORY();
    }
    const P* cursor = points;
    for (size_t i = 0; i < numContours; ++i) {
        // A negative count, possible with the int overloads, is treated as an empty contour and
        // consumes no points.
        size_t given = counts[i] > 0 ? static_cast<size_t>(counts[i]) : 0;
        size_t stored = given;
        // A square given as 5 points with the first repeated stores 4 vertices, while the cursor
        // still moves on by 5. A contour of a single point matches itself and is stored with 0
        // vertices and a null pointer. One repeat is dropped, not a whole run of them.
        if (given > 0 && Same(ToDouble(cursor[given - 1]), ToDouble(cursor[0])))
            --stored;
        tagGPOINT* vertices = nullptr;
        // The size is tested before the allocation because numVertices is an int. An empty contour
        // skips both and keeps its null pointer.
        if (stored > 0 &&
            (stored > static_cast<size_t>(INT32_MAX) ||
             (vertices = static_cast<tagGPOINT*>(std::malloc(sizeof(tagGPOINT) * stored))) == nullptr)) {
            GFreeContourList(&list);
            bounds.SetBogus();
            HVS_RAISE_OUT_OF_MEMORY();
        }
        for (size_t k = 0; k < stored; ++k) {
            vertices[k] = ToDouble(cursor[k]);
            bounds.AccumulatePoint(vertices[k]);
        }
        list.holeFlags[i] = 0;
        list.contours[i] = GPolygon::tagGCONTOUR{static_cast<int>(stored), vertices};
        // Raised after the contour's record is complete, so when a later allocation fails the
        // cleanup sees finished records and never an uninitialised one.
        list.numContours = static_cast<int>(i + 1);
        cursor += given;
    }
}

} // namespace

void GPolygon::Construct(const tagGPOINT* points, const unsigned* counts, unsigned numContours) {
    BuildContours(points, counts, numContours, contourList, bounds);
}

void GPolygon::Construct(const tagPOINT* points, const int* counts, int numContours) {
    BuildContours(points, counts, numContours > 0 ? static_cast<size_t>(numContours) : 0, contourList,
                  bounds);
}

void GPolygon::Construct(const GPolyline& line) {
    std::vector<tagGPOINT> points;
    line.GetVertices(points);
    unsigned count = static_cast<unsigned>(points.size());
    Construct(points.data(), &count, 1);
}

// Deep copy, keeping hole flags and empty contours; a list without a flag array counts as having
// no holes. It overwrites the members without freeing them, so callers must have emptied this
// polygon, and the source must not be its own list.
void GPolygon::Construct(const tagGCONTOURLIST& list) {
    contourList = tagGCONTOURLIST{0, nullptr, nullptr};
    bounds.SetBogus();
    if (list.numContours <= 0)
        return;
    size_t n = static_cast<size_t>(list.numContours);
    contourList.holeFlags = static_cast<int*>(std::malloc(sizeof(int) * n));
    contourList.contours = static_cast<tagGCONTOUR*>(std::malloc(sizeof(tagGCONTOUR) * n));
    // numContours is still 0 here, so the uninitialised contour records do not count as contents
    // during the cleanup.
    if (contourList.holeFlags == nullptr || contourList.contours == nullptr) {
        FreeAll();
        HVS_RAISE_OUT_OF_MEMORY();
    }
    for (size_t i = 0; i < n; ++i) {
        const tagGCONTOUR& from = list.contours[i];
        size_t count = from.numVertices > 0 ? static_cast<size_t>(from.numVertices) : 0;
        tagGPOINT* vertices = nullptr;
        if (count > 0 &&
            (vertices = static_cast<tagGPOINT*>(std::malloc(sizeof(tagGPOINT) * count))) == nullptr) {
            FreeAll();
            HVS_RAISE_OUT_OF_MEMORY();
        }
        if (count > 0)
            std::memcpy(vertices, from.vertices, sizeof(tagGPOINT) * count);
        contourList.holeFlags[i] = list.holeFlags ? list.holeFlags[i] : 0;
        contourList.contours[i] = tagGCONTOUR{static_cast<int>(count), vertices};
        contourList.numContours = static_cast<int>(i + 1);
    }
    CalcBBox();
}

void GPolygon::FreeAll() {
    GFreeContourList(&contourList);
    bounds.SetBogus();
}

// Hands the blocks over without copying. The source list is reset so that its destructor does not
// free what the target now owns, and moving onto itself must return early or the contents would be
// freed.
void GPolygon::MoveTo(GPolygon& target) {
    if (&target == this)
        return;
    target.FreeAll();
    target.contourList = contourList;
    target.bounds = bounds;
    contourList = tagGCONTOURLIST{0, nullptr, nullptr};
    bounds.SetBogus();
}

// Needed after contourList has been filled directly, as Combine does, because the bounds are kept
// apart from the vertices. A polygon without vertices ends with bogus bounds.
void GPolygon::CalcBBox() {
    bounds.SetBogus();
    for (int i = 0; i < contourList.numContours; ++i) {
        const tagGCONTOUR& c = contourList.contours[i];
        for (int k = 0; k < c.numVertices; ++k)
            bounds.AccumulatePoint(c.vertices[k]);
    }
}

// ---------------------------------------------------------------------------
// Queries

unsigned GPolygon::GetContourVertexCount(unsigned index) const {
    if (index >= GetNumContours())
        HVS_RAISE_INCONSISTENCY();
    return static_cast<unsigned>(contourList.contours[index].numVertices);
}

unsigned GPolygon::GetTotalVertexCount() const {
    unsigned total = 0;
    for (int i = 0; i < contourList.numContours; ++i)
        total += static_cast<unsigned>(contourList.contours[i].numVertices);
    return total;
}

// Recognises four vertices whose first edge is horizontal, compared exactly. The same rectangle
// listed with a vertical edge first, such as (0,0), (0,1), (1,1), (1,0), yields false. The output
// takes v[0] and v[2] as opposite corners in stored order without sorting them.
bool GPolygon::IsRectangle(tagGRECT* rect) {
    if (contourList.numContours != 1 || contourList.contours[0].numVertices != 4)
        return false;
    const tagGPOINT* v = contourList.contours[0].vertices;
    if (!(v[1].y == v[0].y && v[2].x == v[1].x && v[3].y == v[2].y && v[3].x == v[0].x))
        return false;
    if (rect)
        *rect = tagGRECT{v[0].x, v[0].y, v[2].x, v[2].y};
    return true;
}

// ---------------------------------------------------------------------------
// The point test. A point counts as inside when the polygon (even-odd over all
// contours) fills some part of the quadrant above and to the right of it, or of
// the quadrant below and to the left, right at the point. That is what
// intersecting the polygon with those two quadrants and looking for the point
// among the result's vertices answers (GPointInsideByProbes), computed here in
// one pass over the edges without building anything.

namespace {

// The offset from the tested point to the far end of an edge that passes through or ends at it.
struct Ray {
    double dx;
    double dy;
};

// True when some direction among the rays occurs an odd number of times:
// passing it changes the fill of the quadrant the rays lie in.
bool HasOddDirection(const std::vector<Ray>& rays) {
    for (size_t i = 0; i < rays.size(); ++i) {
        int same = 0;
        // A zero cross product means parallel, and since the rays of one call lie in the same open
        // quadrant, parallel means the same direction. Each ray also counts itself: (1,1) and
        // (2,2) give 2 and cancel, while adding (1,2) gives a count of 1 and the result true.
        for (size_t k = 0; k < rays.size(); ++k)
            if (rays[i].dx * rays[k].dy - rays[i].dy * rays[k].dx == 0)
                ++same;
        if (same % 2 == 1)
            return true;
    }
    return false;
}

} // namespace

bool GPolygon::PointInside(const tagGPOINT& p) const {
    if (!bounds.ContainsPoint(p))
        return false;
    const double px = p.x, py = p.y;
    int above = 0, below = 0; // crossings right of the point, just above and just below its row
    std::vector<Ray> upperRight, lowerLeft;
    int lowerRight = 0; // edge rays from the point pointing into [-pi/2, 0)
    // Sorts an edge end by the quadrant it points into. Rays along the row, and those straight up
    // or to the upper left, are dropped because they do not lie inside either tested quadrant or
    // on the way to the lower left one.
    auto addRay = [&](const tagGPOINT& q) {
        Ray r{q.x - px, q.y - py};
        if (r.dx > 0 && r.dy > 0)
            HVS_GROW(upperRight.push_back(r));
        else if (r.dx < 0 && r.dy < 0)
            HVS_GROW(lowerLeft.push_back(r));
        else if (r.dy < 0 && r.dx >= 0)
            ++lowerRight;
    };
    // The side of the point's row each vertex lies on: -1 below, 0 on, 1 above.
    // Only an edge whose ends lie on different sides can matter; that is rare,
    // so the scan is one comparison pair per vertex.
    auto rowSide = [py](double y) { return int(y > py) - int(y < py); };
    for (int c = 0; c < contourList.numContours; ++c) {
        const tagGCONTOUR& contour = contourList.contours[c];
        const int n = contour.numVertices;
        if (n == 0)
            continue;
        const tagGPOINT* v = contour.vertices;
        // Starting from the last vertex makes the first visit handle the closing edge.
        int previousSide = rowSide(v[n - 1].y);
        auto visit = [&](int i, int side) {
            if (side == previousSide)
                return; // also every horizontal edge, which no row crosses
            const tagGPOINT& a = v[i > 0 ? i - 1 : n - 1];
            const tagGPOINT& b = v[i];
            // An edge that ends on the row belongs to one side of it: going from side 0 to side 1
            // spans the strip just above and not the one just below. This keeps a vertex on the
            // row from being counted twice.
            bool spansAbove = (previousSide <= 0) != (side <= 0);
            bool spansBelow = (previousSide < 0) != (side < 0);
            previousSide = side;
            // Divided by b.y - a.y, this is the distance from the point to where the edge meets
            // the row, so equal signs mean the crossing lies to the right. For the edge (5,0) to
            // (5,10) and the point (2,5) it is 30, and 30 / 10 = 3. As the ends lie on different
            // sides, zero means the point is on the edge itself.
            double cross = (b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y);
            if (cross == 0) {
                // The edge passes through the point: it splits the quadrants.
                if (!Same(a, p))
                    addRay(a);
                if (!Same(b, p))
                    addRay(b);
                return;
            }
            if ((cross > 0) == (b.y > a.y)) {
                above ^= spansAbove;
                below ^= spansBelow;
            }
        };
        for (int i = 0; i < n; ++i)
            visit(i, rowSide(v[i].y));
    }
    // Here above gives the fill just above the row to the right, where the upper quadrant begins;
    // if that is empty, an odd direction inside still fills some part of it.
    bool upper = (above & 1) || HasOddDirection(upperRight);
    // Turning clockwise from just below the row, the edges in the lower right quadrant flip the
    // fill before the lower left one is reached. For the unit square, (1,1) has below 0 and
    // lowerRight 1, which is odd and filled; (0,1) has 1 and 1, which is even and empty.
    bool lower = ((below + lowerRight) & 1) || HasOddDirection(lowerLeft);
    return upper || lower;
}

namespace {

// Exact comparison, so it relies on the clipper passing the probe's corner coordinates through
// unchanged.
bool HasVertex(const GPolygon& polygon, const tagGPOINT& p) {
    std::vector<tagGPOINT> points;
    std::vector<unsigned> counts;
    polygon.GetPolyPolygon(points, counts, false);
    for (const tagGPOINT& v : points)
        if (Same(v, p))
            return true;
    return false;
}

} // namespace

bool GPointInsideByProbes(const GPolygon& polygon, const tagGPOINT& p) {
    GRect b = polygon.GetBBox();
    if (!b.ContainsPoint(p))
        return false;
    // The probe is the upper right quadrant cut off one unit beyond the bounds, with p as a
    // corner. The margin gives it width and height even when p lies on the right or top bound. The
    // intersection changes the probe, not the polygon.
    GPolygon upper(p.x, b.top + 1, b.right + 1, p.y);
    upper.Intersection(polygon);
    if (HasVertex(upper, p))
        return true;
    GPolygon lower(b.left - 1, p.y, p.x, b.bottom - 1);
    lower.Intersection(polygon);
    return HasVertex(lower, p);
}

// ---------------------------------------------------------------------------
// Point output

unsigned GPolygon::GetPolyPolygon(tagGPOINT* points, unsigned* counts, bool close) const {
    unsigned total = 0;
    for (int i = 0; i < contourList.numContours; ++i) {
        const tagGCONTOUR& c = contourList.contours[i];
        unsigned n = static_cast<unsigned>(c.numVertices);
        if (points) {
            std::copy(c.vertices, c.vertices + n, points + total);
            if (close && n > 0)
                points[total + n] = c.vertices[0];
        }
        unsigned written = n + (close && n > 0 ? 1 : 0);
        if (counts)
            counts[i] = written;
        total += written;
    }
    return total;
}

int GPolygon::GetPolyPolygon(tagPOINT* points, int* counts, bool close) const {
    int total = 0;
    for (int i = 0; i < contourList.numContours; ++i) {
        const tagGCONTOUR& c = contourList.contours[i];
        int n = c.numVertices;
        if (points) {
            for (int k = 0; k < n; ++k)
                points[total + k] = tagPOINT{GRoundToInt(c.vertices[k].x), GRoundToInt(c.vertices[k].y)};
            // Repeats the point already rounded, so the ring closes exactly in integer
            // coordinates.
            if (close && n > 0)
                points[total + n] = points[total];
        }
        int written = n + (close && n > 0 ? 1 : 0);
        if (counts)
            counts[i] = written;
        total += written;
    }
    return total;
}

namespace {

// The joined outline: each non-empty contour closed, then the first vertices
// of all but the last one walked back, so one fill draws every contour.
template <class P, class Convert>
unsigned JoinedOutline(const GPolygon::tagGCONTOURLIST& list, P* out, Convert convert) {
    std::vector<const GPolygon::tagGCONTOUR*> used;
    // Empty contours are left out because the steps below read vertices[0].
    for (int i = 0; i < list.numContours; ++i)
        if (list.contours[i].numVertices > 0)
            HVS_GROW(used.push_back(&list.contours[i]));
    unsigned total = 0;
    for (const auto* c : used) {
        if (out) {
            for (int k = 0; k < c->numVertices; ++k)
                out[total + static_cast<unsigned>(k)] = convert(c->vertices[k]);
            out[total + static_cast<unsigned>(c->numVertices)] = convert(c->vertices[0]);
        }
        total += static_cast<unsigned>(c->numVertices) + 1;
    }
    // Contours A, B and C with 4, 3 and 3 vertices give 5 + 4 + 4 points and then the first points
    // of B and A, 15 in all. The way back retraces the links between the contours, so each link is
    // drawn once in either direction and encloses no area. With fewer than two contours nothing is
    // added.
    for (size_t i = used.size() >= 2 ? used.size() - 1 : 0; i-- > 0;) {
        if (out)
            out[total] = convert(used[i]->vertices[0]);
        ++total;
    }
    return total;
}

tagPOINT RoundPoint(const tagGPOINT& p) {
    return tagPOINT{GRoundToInt(p.x), GRoundToInt(p.y)};
}

} // namespace

unsigned GPolygon::GetPolygon(tagGPOINT* points) const {
    return JoinedOutline(contourList, points, [](const tagGPOINT& p) { return p; });
}

unsigned GPolygon::GetPolygon(tagPOINT* points) const {
    return JoinedOutline(contourList, points, RoundPoint);
}

void GPolygon::GetPolyPolygon(std::vector<tagGPOINT>& points, std::vector<unsigned>& counts,
                              bool close) const {
    // First pass for the size, second for the data. The cast on the null pointer selects the
    // overload for this point type. If no points result, the second pass still fills counts with
    // zeros.
    HVS_GROW(points.resize(GetPolyPolygon(static_cast<tagGPOINT*>(nullptr), nullptr, close)));
    HVS_GROW(counts.resize(GetNumContours()));
    GetPolyPolygon(points.data(), counts.data(), close);
}

void GPolygon::GetPolyPolygon(std::vector<tagPOINT>& points, std::vector<int>& counts, bool close) const {
    HVS_GROW(
        points.resize(static_cast<size_t>(GetPolyPolygon(static_cast<tagPOINT*>(nullptr), nullptr, close))));
    HVS_GROW(counts.resize(GetNumContours()));
    GetPolyPolygon(points.data(), counts.data(), close);
}

void GPolygon::GetPolygon(std::vector<tagGPOINT>& points) const {
    HVS_GROW(points.resize(GetPolygon(static_cast<tagGPOINT*>(nullptr))));
    GetPolygon(points.data());
}

void GPolygon::GetPolygon(std::vector<tagPOINT>& points) const {
    HVS_GROW(points.resize(GetPolygon(static_cast<tagPOINT*>(nullptr))));
    GetPolygon(points.data());
}

// ---------------------------------------------------------------------------
// Changes

void GPolygon::Combine(const GPolygon& other, SET_OPERATION op) {
    if (&other == this) {
        // A polygon minus itself, or exclusive-or itself, leaves nothing;
        // intersection and union with itself leave it as it is.
        if (op == SET_DIFFERENCE || op == SET_XOR)
            FreeAll();
        return;
    }
    int code;
    switch (op) {
    case SET_INTERSECTION:
        code = GCLIP_INTERSECTION;
        break;
    case SET_UNION:
        code = GCLIP_UNION;
        break;
    case SET_DIFFERENCE:
        code = GCLIP_DIFFERENCE;
        break;
    case SET_XOR:
        code = GCLIP_XOR;
        break;
    default:
        HVS_RAISE_INCONSISTENCY();
    }
    // The result is built apart and moved in at the end, so a raise from the clipper leaves this
    // polygon as it was. The clipper fills just the contour list, which is why the box is computed
    // before the move carries it over.
    GPolygon result;
    GClipPolygons(code, &other.contourList, &contourList, &result.contourList);
    result.CalcBBox();
    result.MoveTo(*this);
}

void GPolygon::AddContours(const GPolygon& other) {
    GRect otherBounds = other.bounds;
    int n = other.contourList.numContours; // fixed first: other may be this polygon
    for (int i = 0; i < n; ++i) {
        // The record is copied to a local because appending may replace the contour array, and
        // when other is this polygon the argument would point into that array.
        tagGCONTOUR contour = other.contourList.contours[i];
        GAddContour(&contourList, &contour, other.contourList.holeFlags[i]);
    }
    bounds.Union(otherBounds);
}

void GPolygon::AddContours(const tagGPOINT* points, const unsigned* counts, unsigned numContours) {
    // Going through a temporary polygon applies the same input rules as the constructors, such as
    // dropping closing repeats, and frees the intermediate copy afterwards.
    GPolygon added(points, counts, numContours);
    for (int i = 0; i < added.contourList.numContours; ++i)
        GAddContour(&contourList, &added.contourList.contours[i], 0);
    CalcBBox();
}

namespace {

// The callable must append to points without clearing it, since each count is the growth during
// its call. A contour thinned to nothing still gets a count of 0, so the number of contours stays
// the same.
template <class Thin>
void ThinContours(const GPolygon::tagGCONTOURLIST& list, Thin thin, std::vector<tagGPOINT>& points,
                  std::vector<unsigned>& counts) {
    for (int i = 0; i < list.numContours; ++i) {
        size_t before = points.size();
        thin(list.contours[i].vertices, static_cast<unsigned>(list.contours[i].numVertices), points);
        HVS_GROW(counts.push_back(static_cast<unsigned>(points.size() - before)));
    }
}

} // namespace

void GPolygon::ThinByAngularDeviation(double maxAngle) {
    if (contourList.numContours == 0)
        return;
    std::vector<tagGPOINT> points;
    std::vector<unsigned> counts;
    ThinContours(
        contourList,
        [maxAngle](const tagGPOINT* v, unsigned n, std::vector<tagGPOINT>& out) {
            GThinByAngularDeviation(v, n, maxAngle, out);
        },
        points, counts);
    // The old vertices can be freed only now, as the thinning read them directly. A raise before
    // this point leaves the polygon unchanged.
    FreeAll();
    Construct(points.data(), counts.data(), static_cast<unsigned>(counts.size()));
}

void GPolygon::ThinToMinimalDetail() {
    if (contourList.numContours == 0)
        return;
    std::vector<tagGPOINT> points;
    std::vector<unsigned> counts;
    ThinContours(
        contourList,
        [](const tagGPOINT* v, unsigned n, std::vector<tagGPOINT>& out) { GThinToMinimalDetail(v, n, out); },
        points, counts);
    FreeAll();
    Construct(points.data(), counts.data(), static_cast<unsigned>(counts.size()));
}

// Passes the strips to the callback one at a time and stops with false as soon as it returns
// false; a polygon without strips yields true. The vertices belong to the strip list and are gone
// after the return, so the callback must copy what it wants to keep. A strip of 4 vertices stands
// for 2 triangles.
bool GPolygon::Decompose(DecomposeCallback callback, unsigned long user) const {
    if (callback == nullptr)
        HVS_RAISE_INCONSISTENCY();
    tagGTRISTRIPLIST strips{0, nullptr};
    GPolygonToTriStrips(&contourList, &strips);
    // Frees the strips on each way out, including the early return and an exception thrown by the
    // callback.
    struct Release {
        tagGTRISTRIPLIST& list;
        ~Release() { GFreeTriStripList(&list); }
    } release{strips};
    for (int i = 0; i < strips.numStrips; ++i)
        if (!callback(strips.strips[i].vertices, static_cast<unsigned>(strips.strips[i].numVertices), user))
            return false;
    return true;
}

} // namespace hvs
