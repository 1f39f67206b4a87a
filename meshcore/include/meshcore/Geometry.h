// Planar value types of the gridding library: points, segments, lines,
// triangles, rectangles, circles, half-planes and convex polygons, with the
// free functions built on them. They carry no identity and are copied by value.
//
// The largest finite double marks "undefined": the undefined point is
// (DBL_MAX, DBL_MAX), and every other type has its undefined or empty value
// made from it (see each type). Predicates answer false for undefined input.
#pragma once

#include <cfloat>
#include <cmath>
#include <list>
#include <vector>

#include <meshcore/meshcore_export.h>

namespace grd {

// The library's large value, the double just below DBL_MAX: the distance of
// a point that is infinitely far (no path leads there).
inline constexpr double kLargeValue = 1.7976931348623155e308;

struct RSegment;
struct RRect;
struct RCircle;

struct MESHCORE_API RPoint {
    RPoint() = default;
    RPoint(double x, double y) : x(x), y(y) {}

    bool operator==(const RPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const RPoint& o) const { return !(*this == o); }
    // Lexicographic: x first, y breaks ties.
    bool operator<(const RPoint& o) const { return x < o.x || (x == o.x && y < o.y); }
    bool operator>(const RPoint& o) const { return o < *this; }
    bool operator<=(const RPoint& o) const { return !(o < *this); }
    bool operator>=(const RPoint& o) const { return !(*this < o); }

    RPoint operator+(const RPoint& o) const { return {x + o.x, y + o.y}; }
    RPoint operator-(const RPoint& o) const { return {x - o.x, y - o.y}; }
    RPoint& operator+=(const RPoint& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    RPoint& operator-=(const RPoint& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }

    // Both coordinates are DBL_MAX.
    bool IsUndefined() const { return x == DBL_MAX && y == DBL_MAX; }
    // Either coordinate is DBL_MAX.
    bool HasUndefinedCoordinate() const { return x == DBL_MAX || y == DBL_MAX; }

    double Distance2(const RPoint& q) const;
    double Distance(const RPoint& q) const;
    // To the closed segment.
    double Distance2(const RSegment& s) const;
    double Distance(const RSegment& s) const;
    // To the closed rectangle: 0 inside or on it.
    double Distance2(const RRect& r) const;
    double Distance(const RRect& r) const;
    // To the circle's centre.
    double Distance2(const RCircle& c) const;
    double Distance(const RCircle& c) const;
    // Radians from the +y axis towards +x.
    double Azimuth(const RPoint& q) const;
    // The direction to q in [0, 4): east 0, north 1, west 2, south 3;
    // monotonic in the true angle; 0 for q equal to this point. Inline: the
    // neighbour search calls it for every candidate.
    double PseudoAngle(const RPoint& q) const {
        const double dx = q.x - x;
        const double dy = q.y - y;
        const double s = std::fabs(dx) + std::fabs(dy);
        const double t = s >= DBL_MIN ? dy / s : 0.0;
        if (dx < 0)
            return 2 - t;
        if (dy < 0)
            return 4 + t;
        return t;
    }

    double x = DBL_MAX;
    double y = DBL_MAX;
};

struct MESHCORE_API RSegment {
    RSegment() = default;
    RSegment(double x1, double y1, double x2, double y2) : a(x1, y1), b(x2, y2) {}
    RSegment(const RPoint& a, const RPoint& b) : a(a), b(b) {}

    // Equal when the ends agree in the same or in the reverse order.
    bool operator==(const RSegment& o) const { return (a == o.a && b == o.b) || (a == o.b && b == o.a); }
    bool operator!=(const RSegment& o) const { return !(*this == o); }
    RSegment operator+(const RPoint& p) const { return {a + p, b + p}; }
    RSegment operator-(const RPoint& p) const { return {a - p, b - p}; }
    RSegment& operator+=(const RPoint& p) {
        a += p;
        b += p;
        return *this;
    }
    RSegment& operator-=(const RPoint& p) {
        a -= p;
        b -= p;
        return *this;
    }

    double Distance2(const RPoint& p) const;
    // A proper crossing or an end of one inside the other; segments that only
    // share an end or lie on one line do not intersect.
    bool Intersects(const RSegment& t) const;
    // Meets the closed rectangle.
    bool Intersects(const RRect& r) const;
    // Passes strictly closer to the centre than the radius.
    bool Intersects(const RCircle& c) const;
    // p on the left of (or on) the directed line a to b; false when p has an
    // undefined coordinate.
    bool IsLeftOrOn(const RPoint& p) const;
    bool IsRightOrOn(const RPoint& p) const;
    bool IsUndefined() const;
    double Length() const;

    RPoint a;
    RPoint b;
};

// The line a*x + b*y + c = 0, normalised to a^2 + b^2 = 1 and c >= 0, or the
// zero line (0, 0, 0) when it is undefined.
struct MESHCORE_API RLine {
    RLine() = default;
    RLine(double a, double b, double c);
    RLine(const RPoint& p, const RPoint& q);
    explicit RLine(const RSegment& s);

    bool operator==(const RLine& o) const { return a == o.a && b == o.b && c == o.c; }
    bool operator!=(const RLine& o) const { return !(*this == o); }
    bool IsZero() const { return a == 0.0 && b == 0.0 && c == 0.0; }
    double Value(const RPoint& p) const { return a * p.x + b * p.y + c; }

    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
};

// A triangle in either orientation. Its predicates evaluate the vertices in
// sorted order, so every permutation of the same points answers alike.
struct MESHCORE_API RTriangle {
    RTriangle() = default;
    RTriangle(const RPoint& p0, const RPoint& p1, const RPoint& p2) : p0(p0), p1(p1), p2(p2) {}

    bool IsUndefined() const { return p0.IsUndefined() || p1.IsUndefined() || p2.IsUndefined(); }
    bool IsDegenerate() const { return p0 == p1 || p0 == p2 || p1 == p2; }
    bool IsCounterClockwise() const;
    double Area() const;
    // Closed triangle.
    bool Contains(const RPoint& p) const;
    // Strictly inside the circle through the three vertices.
    bool CircumcircleContains(const RPoint& p) const;
    RRect BoundingRect() const;
    // In plain doubles; RCircle's three-point constructor is the careful one.
    RCircle Circumcircle() const;

    RPoint p0;
    RPoint p1;
    RPoint p2;
};

struct MESHCORE_API RRect {
    // The empty rectangle: all four values DBL_MAX.
    RRect() = default;
    RRect(double x1, double y1, double x2, double y2);
    // From two corners in any order; empty when a coordinate is undefined.
    RRect(const RPoint& p, const RPoint& q);
    explicit RRect(const RSegment& s);
    RRect(const RPoint& centre, double width, double height);

    bool operator==(const RRect& o) const {
        return xMin == o.xMin && yMin == o.yMin && xMax == o.xMax && yMax == o.yMax;
    }
    bool operator!=(const RRect& o) const { return !(*this == o); }
    // Intersection; a touching edge gives a degenerate rectangle.
    RRect operator&(const RRect& o) const;
    RRect& operator&=(const RRect& o) { return *this = *this & o; }
    // Union (the bounding rectangle of both).
    RRect operator|(const RRect& o) const;
    RRect& operator|=(const RRect& o) { return *this = *this | o; }
    RRect operator+(const RPoint& p) const;
    RRect operator-(const RPoint& p) const;
    RRect& operator+=(const RPoint& p) { return *this = *this + p; }
    RRect& operator-=(const RPoint& p) { return *this = *this - p; }

    double Distance2(const RPoint& p) const;
    bool Intersects(const RSegment& s) const;
    bool Intersects(const RCircle& c) const;
    // Strict: rectangles that only touch do not overlap.
    bool Overlaps(const RRect& o) const;

    RPoint LowerLeft() const { return {xMin, yMin}; }
    RPoint LowerRight() const { return {xMax, yMin}; }
    RPoint UpperLeft() const { return {xMin, yMax}; }
    RPoint UpperRight() const { return {xMax, yMax}; }
    RPoint Center() const { return {(xMin + xMax) / 2, (yMin + yMax) / 2}; }
    // The edges run counter-clockwise.
    RSegment BottomEdge() const { return {LowerLeft(), LowerRight()}; }
    RSegment RightEdge() const { return {LowerRight(), UpperRight()}; }
    RSegment TopEdge() const { return {UpperRight(), UpperLeft()}; }
    RSegment LeftEdge() const { return {UpperLeft(), LowerLeft()}; }

    double Width() const { return IsEmpty() ? 0.0 : xMax - xMin; }
    double Height() const { return IsEmpty() ? 0.0 : yMax - yMin; }
    double Area() const { return IsEmpty() ? 0.0 : Width() * Height(); }
    double Perimeter() const { return 2 * (Width() + Height()); }

    // All closed.
    bool Contains(const RPoint& p) const;
    bool Contains(const RSegment& s) const;
    bool Contains(const RRect& o) const;
    bool Contains(const RCircle& c) const;
    bool IsEmpty() const { return *this == RRect(); }
    bool IsDegenerate() const { return IsEmpty() || xMin >= xMax || yMin >= yMax; }

    double xMin = DBL_MAX;
    double yMin = DBL_MAX;
    double xMax = DBL_MAX;
    double yMax = DBL_MAX;
};

// Inline: the neighbour search calls it for every cell it queues.
inline double RPoint::Distance2(const RRect& r) const {
    const double dx = x < r.xMin ? r.xMin - x : (x > r.xMax ? x - r.xMax : 0.0);
    const double dy = y < r.yMin ? r.yMin - y : (y > r.yMax ? y - r.yMax : 0.0);
    return dx * dx + dy * dy;
}

struct MESHCORE_API RCircle {
    // The undefined circle: undefined centre, radius 0.
    RCircle() = default;
    // A negative radius becomes 0.
    RCircle(const RPoint& centre, double radius) : centre(centre), radius(radius >= 0 ? radius : 0.0) {}
    // The circle through three points, computed in double-double arithmetic;
    // collinear or coincident points give the undefined centre and radius
    // DBL_MAX. The flag is kept for the callers and not used.
    RCircle(const RPoint& p1, const RPoint& p2, const RPoint& p3, bool exact);

    bool operator==(const RCircle& o) const { return centre == o.centre && radius == o.radius; }
    bool operator!=(const RCircle& o) const { return !(*this == o); }
    RCircle operator+(const RPoint& p) const;
    RCircle operator-(const RPoint& p) const;
    RCircle& operator+=(const RPoint& p) { return *this = *this + p; }
    RCircle& operator-=(const RPoint& p) { return *this = *this - p; }

    double Distance2(const RPoint& p) const { return p.Distance2(centre); }
    bool Intersects(const RSegment& s) const { return s.Intersects(*this); }
    bool Intersects(const RRect& r) const { return r.Intersects(*this); }
    // Strict: touching circles do not intersect.
    bool Intersects(const RCircle& o) const;
    double Area() const;
    double Circumference() const;
    // All closed.
    bool Contains(const RPoint& p) const { return radius * radius >= Distance2(p); }
    bool Contains(const RRect& r) const;
    bool Contains(const RCircle& o) const;
    bool IsUndefined() const { return *this == RCircle(); }
    bool IsEmpty() const { return IsUndefined() || radius <= 0; }
    RRect BoundingRect() const;

    RPoint centre;
    double radius = 0.0;
};

// The closed half-plane on one side of a line: a*x + b*y + c >= 0 when
// positiveSide, <= 0 otherwise. The undefined half-plane is the zero line
// with positiveSide false.
struct MESHCORE_API RHalfPlane {
    RHalfPlane() = default;
    RHalfPlane(const RLine& line, bool positiveSide) : line(line), positiveSide(positiveSide) {}
    // The side holding the reference point; a point on the line gives the
    // negative side.
    RHalfPlane(const RLine& line, const RPoint& reference)
        : line(line), positiveSide(line.Value(reference) > 0) {}

    bool operator==(const RHalfPlane& o) const { return line == o.line && positiveSide == o.positiveSide; }
    bool operator!=(const RHalfPlane& o) const { return !(*this == o); }
    bool IsUndefined() const { return line.IsZero() && !positiveSide; }
    bool Contains(const RPoint& p) const;
    const RLine& Line() const { return line; }
    bool IsPositive() const { return positiveSide; }

    RLine line;
    bool positiveSide = true;
};

// A convex polygon, vertices counter-clockwise, the first not repeated at
// the end.
class MESHCORE_API RPolygon {
public:
    RPolygon() = default;
    explicit RPolygon(const RTriangle& t);
    explicit RPolygon(const std::vector<RPoint>& points) : vertices(points.begin(), points.end()) {}

    RPolygon operator&(const RHalfPlane& h) const;
    // Clips by the half-plane; the result has at most one more vertex.
    RPolygon& operator&=(const RHalfPlane& h);

    bool IsEmpty() const { return vertices.empty(); }
    // On the left of or on every edge.
    bool Contains(const RPoint& p) const;
    // Positive for counter-clockwise order.
    double SignedArea() const;
    const std::list<RPoint>& Vertices() const { return vertices; }

private:
    std::list<RPoint> vertices;
};

MESHCORE_API double Distance2(const RPoint& p, const RPoint& q);
MESHCORE_API double Distance(const RPoint& p, const RPoint& q);
// Half the cross product, positive when p0, p1, p2 run counter-clockwise;
// recomputed in double-double arithmetic near zero; 0 for an undefined point.
MESHCORE_API double SignedArea(const RPoint& p0, const RPoint& p1, const RPoint& p2);
MESHCORE_API bool AreCollinear(const RPoint& p0, const RPoint& p1, const RPoint& p2);
// Meeting points; the undefined point for (nearly) parallel lines.
MESHCORE_API RPoint IntersectLines(const RLine& l1, const RLine& l2);
// With the whole line through p and q.
MESHCORE_API RPoint IntersectLineThrough(const RLine& l, const RPoint& p, const RPoint& q);
// Of the lines that carry the two segments.
MESHCORE_API RPoint IntersectSegmentLines(const RSegment& s, const RSegment& t);
MESHCORE_API RLine PerpendicularBisector(const RPoint& p, const RPoint& q);
// True when, turning counter-clockwise from direction b, one meets a before c
// (a in [b, c)); the arguments are pseudo-angles, taken modulo 4.
MESHCORE_API bool IsPseudoAngleBetween(double a, double b, double c);
// The smallest and the largest of n doubles passed after the count; on ties
// the earlier value wins.
MESHCORE_API double Min(int n, ...);
MESHCORE_API double Max(int n, ...);

} // namespace grd
