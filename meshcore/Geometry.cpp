/*
 * Plane geometry in double precision: distances, side and containment tests, intersections,
 * circumcircles and convex clipping. Side tests rest on the sign of a cross product, and proximity
 * tests on the squared distance from a point to a segment, so roots are taken only where a length
 * itself is wanted. Constructions that have no answer return an undefined point, a zero line or an
 * empty rectangle instead of raising an error, and callers test for that. Polygon clipping joins
 * the parts: a half-plane classifies the vertices and a line intersection supplies the new ones. A
 * circle constructor and the signed area also use double-double arithmetic where cancellation
 * would cost digits.
 */
#include <meshcore/Geometry.h>

#include "Constants.h"
#include "DoubleDouble.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <utility>

namespace grd {

namespace {

// Determinants at or below the library's near-zero threshold count as zero
// in the line intersections, the bisector and the circle through three points.
const double& kTiny = kNearZero;
constexpr double kPi = 3.141592653589793;

// Default-constructed values serve as the "no result" answers of the functions below, so the
// default constructors must keep producing the undefined, zero and empty states.
const RPoint kUndefinedPoint;
const RLine kZeroLine;
const RRect kEmptyRect;
const RCircle kUndefinedCircle;

double Cross(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

// (b - a) x (p - a).
double Cross(const RPoint& a, const RPoint& b, const RPoint& p) {
    return Cross(b.x - a.x, b.y - a.y, p.x - a.x, p.y - a.y);
}

// Working copies of a triangle's vertices in ascending order, with the sign of
// the permutation that sorted them. Every predicate of RTriangle evaluates its
// arithmetic on these, so the answer does not depend on the vertex order.
struct SortedTriangle {
    RPoint q[3];
    double sign = 1.0;

    // After the first two comparisons the largest vertex is last; only if the second one swapped
    // can the first pair be out of order again. Vertices given as C, B, A take three swaps, which
    // leaves sign at -1 for the odd permutation.
    explicit SortedTriangle(const RTriangle& t) : q{t.p0, t.p1, t.p2} {
        SwapIfGreater(0, 1);
        if (SwapIfGreater(1, 2))
            SwapIfGreater(0, 1);
    }

    bool SwapIfGreater(int i, int j) {
        if (!(q[i] > q[j]))
            return false;
        std::swap(q[i], q[j]);
        sign = -sign;
        return true;
    }

    // Twice the signed area of the sorted vertices.
    double OrientationSum() const {
        // Positive for counter-clockwise order: (0,0), (1,0), (0,1) gives 1, twice the area of
        // 0.5. Multiplying by sign turns the result back into the orientation of the triangle as
        // it was given.
        return (q[0].y - q[1].y) * q[2].x + (q[1].y - q[2].y) * q[0].x + (q[2].y - q[0].y) * q[1].x;
    }
};

double Det3(double a, double b, double c, double d, double e, double f, double g, double h, double i) {
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// Rectangle outcodes: 1 left, 2 right, 4 below, 8 above; 0 on or inside.
int OutCode(const RRect& r, const RPoint& p) {
    int code = 0;
    if (p.x < r.xMin)
        code |= 1;
    else if (p.x > r.xMax)
        code |= 2;
    if (p.y < r.yMin)
        code |= 4;
    else if (p.y > r.yMax)
        code |= 8;
    return code;
}

// The line through the segment strictly separates the two corners.
bool SeparatesCorners(const RSegment& s, const RPoint& c1, const RPoint& c2) {
    // A line passing exactly through a corner makes the product zero and does not count as
    // separating.
    return Cross(s.a, s.b, c1) * Cross(s.a, s.b, c2) < 0;
}

} // namespace

// ---- RPoint ----------------------------------------------------------------

double RPoint::Distance2(const RPoint& q) const {
    double dx = q.x - x;
    double dy = q.y - y;
    return dx * dx + dy * dy;
}

double RPoint::Distance(const RPoint& q) const {
    return std::sqrt(Distance2(q));
}

double RPoint::Distance2(const RSegment& s) const {
    double dx = s.b.x - s.a.x;
    double dy = s.b.y - s.a.y;
    double length2 = dx * dx + dy * dy;
    // Written as a negated comparison so that a NaN length also takes this branch, before the
    // division below.
    if (!(length2 > 0))
        return Distance2(s.a);
    // t is the position of the perpendicular foot along the segment, 0 at a and 1 at b, and
    // outside that range the nearer end decides. For (0,0)-(10,0) and the point (13,4), t is 1.3,
    // so the distance is measured to b and the square is 9 + 16 = 25.
    double t = ((x - s.a.x) * dx + (y - s.a.y) * dy) / length2;
    if (t <= 0)
        return Distance2(s.a);
    if (t >= 1)
        return Distance2(s.b);
    return Distance2(RPoint(s.a.x + t * dx, s.a.y + t * dy));
}

double RPoint::Distance(const RSegment& s) const {
    return std::sqrt(Distance2(s));
}

double RPoint::Distance(const RRect& r) const {
    return std::sqrt(Distance2(r));
}

// Measured to the centre, not to the rim, so the radius plays no part.
double RPoint::Distance2(const RCircle& c) const {
    return Distance2(c.centre);
}

double RPoint::Distance(const RCircle& c) const {
    return std::sqrt(Distance2(c));
}

double RPoint::Azimuth(const RPoint& q) const {
    // The arguments are dx, dy rather than dy, dx, so the angle starts at the +y direction and
    // grows clockwise: 0 towards +y, pi/2 towards +x, within -pi to pi.
    return std::atan2(q.x - x, q.y - y);
}

// ---- RSegment --------------------------------------------------------------

double RSegment::Distance2(const RPoint& p) const {
    return p.Distance2(*this);
}

// Each segment's ends must not lie on the same side of the other's line. Touching counts when an
// end of one lies strictly inside the other, but segments that share an end or lie on one line
// give false. CFaultTreeLeaf::Crosses therefore compares the end points itself before calling
// this.
bool RSegment::Intersects(const RSegment& t) const {
    const RPoint& c = t.a;
    const RPoint& d = t.b;
    double x1 = Cross(a, b, c);
    double x2 = Cross(a, b, d);
    double y = Cross(c.x - a.x, c.y - a.y, d.x - a.x, d.y - a.y);
    // Expanding (c - b) x (d - b) about a gives this sum, which saves a fourth cross product.
    double z = x1 - x2 + y; // the side of b against c -> d
    if (x1 * x2 > 0)
        return false;
    if (y * z > 0)
        return false;
    if (x1 != 0 && x2 != 0)
        return true;
    // Here c or d lies on the line through a and b. It is a hit only if a and b are strictly on
    // opposite sides of c -> d; a zero means a shared end or collinear segments.
    return y != 0 && z != 0;
}

bool RSegment::Intersects(const RRect& r) const {
    int ca = OutCode(r, a);
    int cb = OutCode(r, b);
    if (ca == 0 || cb == 0)
        return true;
    // Both ends lie beyond the same side of the rectangle, so the segment cannot reach it.
    if (ca & cb)
        return false;
    // With no shared bit and only horizontal or only vertical bits set, the ends lie on opposite
    // sides within the same band, for example codes 1 and 2, and the segment must pass through.
    if (((ca | cb) & 12) * ((ca | cb) & 3) == 0)
        return true;
    // The remaining segments cut around a corner. Seen from a, the rectangle spans two corners,
    // and the segment hits it only if its line passes between them. With the rectangle 0..10 by
    // 0..10 and a = (-5,5), code 1, the end (5,-2) crosses x = 0 at y = 1.5 and hits, while (5,-8)
    // crosses at y = -1.5 and misses.
    switch (ca) {
    case 1:
        return SeparatesCorners(*this, r.UpperLeft(), r.LowerLeft());
    case 2:
        return SeparatesCorners(*this, r.UpperRight(), r.LowerRight());
    case 4:
        return SeparatesCorners(*this, r.LowerLeft(), r.LowerRight());
    case 8:
        return SeparatesCorners(*this, r.UpperLeft(), r.UpperRight());
    case 5:
    case 10:
        return SeparatesCorners(*this, r.UpperLeft(), r.LowerRight());
    case 6:
    case 9:
        return SeparatesCorners(*this, r.LowerLeft(), r.UpperRight());
    default:
        return false;
    }
}

bool RSegment::Intersects(const RCircle& c) const {
    // Strict, so a segment that only touches the rim does not intersect, while one lying wholly
    // inside the circle does.
    return c.radius * c.radius > c.centre.Distance2(*this);
}

bool RSegment::IsLeftOrOn(const RPoint& p) const {
    if (p.HasUndefinedCoordinate())
        return false;
    // The comparison tells which way the path a -> p -> b turns. Equality means p is on the line,
    // so both this test and IsRightOrOn accept such a point.
    return (b.y - p.y) * (p.x - a.x) <= (p.y - a.y) * (b.x - p.x);
}

bool RSegment::IsRightOrOn(const RPoint& p) const {
    if (p.HasUndefinedCoordinate())
        return false;
    return (b.y - p.y) * (p.x - a.x) >= (p.y - a.y) * (b.x - p.x);
}

bool RSegment::IsUndefined() const {
    return a.HasUndefinedCoordinate() || b.HasUndefinedCoordinate();
}

double RSegment::Length() const {
    return IsUndefined() ? 0.0 : a.Distance(b);
}

// ---- RLine -----------------------------------------------------------------

namespace {
// Fixes the sign of the coefficients so that the origin gives a non-negative value. This can
// reverse the normal, so the direction from p to q cannot be read from a finished line. Lines with
// c equal to 0 keep the sign they came with.
void MakeCNonNegative(RLine& l) {
    if (l.c < 0) {
        l.a = -l.a;
        l.b = -l.b;
        l.c = -l.c;
    }
}
} // namespace

RLine::RLine(double a, double b, double c) {
    double h = std::hypot(a, b);
    if (std::fabs(h) <= DBL_MIN)
        return;
    // Scales the normal to unit length, so a*x + b*y + c is a distance from the line. For 3, 4,
    // -10 the length is 5, giving 0.6, 0.8, -2, and the sign rule then makes it -0.6, -0.8, 2.
    this->a = a / h;
    this->b = b / h;
    this->c = c / h;
    MakeCNonNegative(*this);
}

RLine::RLine(const RPoint& p, const RPoint& q) {
    if (p.HasUndefinedCoordinate() || q.HasUndefinedCoordinate())
        return;
    double d = p.Distance(q);
    if (d <= DBL_MIN)
        return;
    a = (q.y - p.y) / d;
    b = -(q.x - p.x) / d;
    // Taking c from the midpoint treats p and q alike instead of favouring one end.
    c = -0.5 * (a * (p.x + q.x) + b * (p.y + q.y));
    MakeCNonNegative(*this);
}

RLine::RLine(const RSegment& s) {
    if (s.IsUndefined() || s.Length() <= DBL_MIN)
        return;
    *this = RLine(s.a, s.b);
}

// ---- RTriangle -------------------------------------------------------------

bool RTriangle::IsCounterClockwise() const {
    // False also covers undefined and degenerate triangles, so it must not be read as "clockwise".
    if (IsUndefined() || IsDegenerate())
        return false;
    SortedTriangle s(*this);
    return s.sign * s.OrientationSum() > 0;
}

double RTriangle::Area() const {
    if (IsUndefined() || IsDegenerate())
        return 0.0;
    return 0.5 * std::fabs(SortedTriangle(*this).OrientationSum());
}

bool RTriangle::Contains(const RPoint& p) const {
    if (p.HasUndefinedCoordinate() || IsUndefined() || IsDegenerate())
        return false;
    SortedTriangle s(*this);
    double c0 = Cross(s.q[0], s.q[1], p);
    double c1 = Cross(s.q[1], s.q[2], p);
    double c2 = Cross(s.q[2], s.q[0], p);
    // Accepting all non-negative or all non-positive makes the test work for either orientation
    // without using sign. Points on an edge or vertex count as inside.
    return (c0 >= 0 && c1 >= 0 && c2 >= 0) || (c0 <= 0 && c1 <= 0 && c2 <= 0);
}

bool RTriangle::CircumcircleContains(const RPoint& p) const {
    if (p.HasUndefinedCoordinate() || IsUndefined() || IsDegenerate())
        return false;
    SortedTriangle s(*this);
    double sign = s.sign;
    // Makes sign match the orientation of the sorted vertices, because the determinant below is
    // positive for an inside point only when they run counter-clockwise. The outcome is then the
    // same for both orientations.
    if (sign * s.OrientationSum() < 0)
        sign = -sign;

    // Move the four points by their centroid to keep the squares small.
    const RPoint* pts[4] = {&s.q[0], &s.q[1], &s.q[2], &p};
    double mx = 0.25 * (pts[0]->x + pts[1]->x + pts[2]->x + pts[3]->x);
    double my = 0.25 * (pts[0]->y + pts[1]->y + pts[2]->y + pts[3]->y);
    double u[4], w[4], r[4];
    for (int k = 0; k < 4; ++k) {
        u[k] = pts[k]->x - mx;
        w[k] = pts[k]->y - my;
        r[k] = u[k] * u[k] + w[k] * w[k];
    }
    // Rows (x, y, x^2 + y^2, 1), expanded along the column of ones.
    double m0 = Det3(u[1], w[1], r[1], u[2], w[2], r[2], u[3], w[3], r[3]);
    double m1 = Det3(u[0], w[0], r[0], u[2], w[2], r[2], u[3], w[3], r[3]);
    double m2 = Det3(u[0], w[0], r[0], u[1], w[1], r[1], u[3], w[3], r[3]);
    double m3 = Det3(u[0], w[0], r[0], u[1], w[1], r[1], u[2], w[2], r[2]);
    double det = -m0 + m1 - m2 + m3;
    // Strict: a point exactly on the circle gives a zero determinant and is not contained.
    return sign * det > 0;
}

RRect RTriangle::BoundingRect() const {
    return RRect(Min(3, p0.x, p1.x, p2.x), Min(3, p0.y, p1.y, p2.y), Max(3, p0.x, p1.x, p2.x),
                 Max(3, p0.y, p1.y, p2.y));
}

RCircle RTriangle::Circumcircle() const {
    // d1, d2 and d3 are the dot products of the two sides meeting at each vertex, and c is the
    // square of twice the area. For (0,0), (4,0), (0,3) they are 0, 16 and 9, c is 144, the radius
    // is 2.5 and the centre (2, 1.5).
    double d1 = (p1.x - p0.x) * (p2.x - p0.x) + (p1.y - p0.y) * (p2.y - p0.y);
    double d2 = (p2.x - p1.x) * (p0.x - p1.x) + (p2.y - p1.y) * (p0.y - p1.y);
    double d3 = (p0.x - p2.x) * (p1.x - p2.x) + (p0.y - p2.y) * (p1.y - p2.y);
    double c1 = d2 * d3;
    double c2 = d3 * d1;
    double c3 = d1 * d2;
    double c = c1 + c2 + c3;
    // Nearly collinear points have no usable circle; the result has an undefined centre and the
    // radius DBL_MAX. As c grows with the fourth power of the lengths, the cut-off depends on the
    // coordinate scale.
    if (!(c > kTiny))
        return RCircle(kUndefinedPoint, DBL_MAX);
    double radius = std::sqrt((d1 + d2) * (d2 + d3) * (d3 + d1) / (4 * c));
    double cx = ((c2 + c3) * p0.x + (c3 + c1) * p1.x + (c1 + c2) * p2.x) / (2 * c);
    double cy = ((c2 + c3) * p0.y + (c3 + c1) * p1.y + (c1 + c2) * p2.y) / (2 * c);
    return RCircle(RPoint(cx, cy), radius);
}

// ---- RRect -----------------------------------------------------------------

RRect::RRect(double x1, double y1, double x2, double y2)
    : xMin(std::min(x1, x2)), yMin(std::min(y1, y2)), xMax(std::max(x1, x2)), yMax(std::max(y1, y2)) {}

RRect::RRect(const RPoint& p, const RPoint& q) {
    if (p.HasUndefinedCoordinate() || q.HasUndefinedCoordinate())
        return;
    *this = RRect(p.x, p.y, q.x, q.y);
}

RRect::RRect(const RSegment& s) {
    if (s.IsUndefined())
        return;
    *this = RRect(s.a.x, s.a.y, s.b.x, s.b.y);
}

// Unlike the corner constructor this does not order the bounds, so a negative width or height
// leaves the minimum above the maximum.
RRect::RRect(const RPoint& centre, double width, double height)
    : xMin(centre.x - width / 2), yMin(centre.y - height / 2), xMax(centre.x + width / 2),
      yMax(centre.y + height / 2) {}

RRect RRect::operator&(const RRect& o) const {
    if (IsEmpty() || o.IsEmpty())
        return kEmptyRect;
    RRect r;
    r.xMin = std::max(xMin, o.xMin);
    r.xMax = std::min(xMax, o.xMax);
    r.yMin = std::max(yMin, o.yMin);
    r.yMax = std::min(yMax, o.yMax);
    // Rectangles that share only an edge or a corner give a result of zero width or height here,
    // although Overlaps, being strict, reports false for them.
    if (r.xMin <= r.xMax && r.yMin <= r.yMax)
        return r;
    return kEmptyRect;
}

RRect RRect::operator|(const RRect& o) const {
    // An empty rectangle is the neutral element, so unions can be accumulated without a special
    // first step.
    if (IsEmpty())
        return o;
    if (o.IsEmpty())
        return *this;
    RRect r;
    r.xMin = std::min(xMin, o.xMin);
    r.yMin = std::min(yMin, o.yMin);
    r.xMax = std::max(xMax, o.xMax);
    r.yMax = std::max(yMax, o.yMax);
    return r;
}

RRect RRect::operator+(const RPoint& p) const {
    if (IsEmpty() || p.HasUndefinedCoordinate())
        return kEmptyRect;
    RRect r = *this;
    r.xMin += p.x;
    r.xMax += p.x;
    r.yMin += p.y;
    r.yMax += p.y;
    return r;
}

RRect RRect::operator-(const RPoint& p) const {
    if (IsEmpty() || p.HasUndefinedCoordinate())
        return kEmptyRect;
    RRect r = *this;
    r.xMin -= p.x;
    r.xMax -= p.x;
    r.yMin -= p.y;
    r.yMax -= p.y;
    return r;
}

double RRect::Distance2(const RPoint& p) const {
    return p.Distance2(*this);
}

bool RRect::Intersects(const RSegment& s) const {
    return s.Intersects(*this);
}

bool RRect::Intersects(const RCircle& c) const {
    // The edges alone would miss a small circle lying wholly inside, hence the test of the centre
    // first.
    return Contains(c.centre) || BottomEdge().Intersects(c) || RightEdge().Intersects(c) ||
           TopEdge().Intersects(c) || LeftEdge().Intersects(c);
}

bool RRect::Overlaps(const RRect& o) const {
    return o.xMin < xMax && o.xMax > xMin && o.yMin < yMax && o.yMax > yMin;
}

bool RRect::Contains(const RPoint& p) const {
    if (IsEmpty() || p.HasUndefinedCoordinate())
        return false;
    return xMin <= p.x && p.x <= xMax && yMin <= p.y && p.y <= yMax;
}

bool RRect::Contains(const RSegment& s) const {
    return !IsEmpty() && !s.IsUndefined() && Contains(s.a) && Contains(s.b);
}

bool RRect::Contains(const RRect& o) const {
    return !IsEmpty() && !o.IsEmpty() && xMin <= o.xMin && o.xMax <= xMax && yMin <= o.yMin && o.yMax <= yMax;
}

bool RRect::Contains(const RCircle& c) const {
    return Contains(c.BoundingRect());
}

// ---- RCircle ---------------------------------------------------------------

RCircle::RCircle(const RPoint& p1, const RPoint& p2, const RPoint& p3, bool /*exact*/) {
    ResetFloatingPoint();
    using DD = CDoubleDouble;
    DD x1(p1.x), y1(p1.y), x2(p2.x), y2(p2.y), x3(p3.x), y3(p3.y);
    DD d1 = (x2 - x1) * (x3 - x1) + (y2 - y1) * (y3 - y1);
    DD d2 = (x3 - x2) * (x1 - x2) + (y3 - y2) * (y1 - y2);
    DD d3 = (x1 - x3) * (x2 - x3) + (y1 - y3) * (y2 - y3);
    DD c1 = d2 * d3;
    DD c2 = d3 * d1;
    DD c3 = d1 * d2;
    DD c = c1 + c2 + c3;
    if (!(c > kTiny)) {
        centre = kUndefinedPoint;
        radius = DBL_MAX;
        return;
    }
    DD r = Sqrt((d1 + d2) * (d2 + d3) * (d3 + d1) / (4 * c));
    DD cx = ((c2 + c3) * x1 + (c3 + c1) * x2 + (c1 + c2) * x3) / (2 * c);
    DD cy = ((c2 + c3) * y1 + (c3 + c1) * y2 + (c1 + c2) * y3) / (2 * c);
    centre = RPoint(cx.ToDouble(), cy.ToDouble());
    radius = r.ToDouble();
}

RCircle RCircle::operator+(const RPoint& p) const {
    if (IsUndefined() || p.HasUndefinedCoordinate())
        return kUndefinedCircle;
    return RCircle(centre + p, radius);
}

RCircle RCircle::operator-(const RPoint& p) const {
    if (IsUndefined() || p.HasUndefinedCoordinate())
        return kUndefinedCircle;
    return RCircle(centre - p, radius);
}

bool RCircle::Intersects(const RCircle& o) const {
    double r = radius + o.radius;
    return r * r > centre.Distance2(o.centre);
}

double RCircle::Area() const {
    return kPi * radius * radius;
}

double RCircle::Circumference() const {
    return 2 * kPi * radius;
}

bool RCircle::Contains(const RRect& r) const {
    // The largest offsets in x and y lead to the farthest corner, and if that one is within the
    // radius all four are. With radius 5 about the origin, the rectangle -3..1 by 0..4 gives 3 and
    // 4, which just fits.
    double mx = std::max(std::fabs(r.xMin - centre.x), std::fabs(r.xMax - centre.x));
    double my = std::max(std::fabs(r.yMin - centre.y), std::fabs(r.yMax - centre.y));
    return radius * radius >= mx * mx + my * my;
}

bool RCircle::Contains(const RCircle& o) const {
    return std::hypot(o.centre.x - centre.x, o.centre.y - centre.y) + o.radius <= radius;
}

RRect RCircle::BoundingRect() const {
    return RRect(centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius);
}

// ---- RHalfPlane ------------------------------------------------------------

bool RHalfPlane::Contains(const RPoint& p) const {
    if (IsUndefined() || p.HasUndefinedCoordinate())
        return false;
    double v = line.Value(p);
    // The line itself belongs to both sides, so a polygon vertex lying on it survives clipping.
    return positiveSide ? v >= 0 : v <= 0;
}

// ---- RPolygon --------------------------------------------------------------

RPolygon::RPolygon(const RTriangle& t) {
    if (t.IsUndefined())
        return;
    // Stores the ring counter-clockwise, which Contains relies on when it asks for the left side
    // of every edge.
    if (t.IsCounterClockwise())
        vertices = {t.p0, t.p1, t.p2};
    else
        vertices = {t.p2, t.p1, t.p0};
}

RPolygon RPolygon::operator&(const RHalfPlane& h) const {
    if (IsEmpty() || h.IsUndefined())
        return RPolygon();
    RPolygon copy = *this;
    copy &= h;
    return copy;
}

// Clips the ring in place. The square (0,0), (1,0), (1,1), (0,1) cut to x <= 0.5 keeps (0,0),
// gains (0.5,0) and (0.5,1) on its two crossing edges and keeps (0,1). A ring wholly outside
// yields no vertices and ends up empty.
RPolygon& RPolygon::operator&=(const RHalfPlane& h) {
    if (IsEmpty())
        return *this;
    if (h.IsUndefined()) {
        vertices.clear();
        return *this;
    }
    bool anyOutside = false;
    for (const RPoint& v : vertices)
        anyOutside = anyOutside || !h.Contains(v);
    if (!anyOutside)
        return *this;

    // Walk the ring once: keep the inside vertices, and put the meeting point
    // with the line on every edge that crosses it, in ring order.
    std::list<RPoint> out;
    auto crossing = [&h](const RPoint& from, const RPoint& to, bool fromInside) {
        RPoint m = IntersectLineThrough(h.Line(), from, to);
        if (m.IsUndefined())
            return fromInside ? to : from; // edge parallel to the line: its outside end
        return m;
    };
    for (auto it = vertices.begin(); it != vertices.end(); ++it) {
        auto next = std::next(it) == vertices.end() ? vertices.begin() : std::next(it);
        bool inside = h.Contains(*it);
        if (inside)
            out.push_back(*it);
        if (inside != h.Contains(*next))
            out.push_back(crossing(*it, *next, inside));
    }
    // When the ring starts inside and ends outside, the point on the closing
    // edge belongs in front of the first vertex.
    if (!out.empty() && h.Contains(vertices.front()) && !h.Contains(vertices.back()))
        out.splice(out.begin(), out, std::prev(out.end()));
    vertices = std::move(out);
    return *this;
}

bool RPolygon::Contains(const RPoint& p) const {
    if (p.HasUndefinedCoordinate() || IsEmpty())
        return false;
    // Being left of or on every edge means inside only for a convex, counter-clockwise ring. A
    // repeated vertex forms a zero-length edge, for which both sides of the comparison are equal,
    // so it does not affect the answer.
    for (auto it = vertices.begin(); it != vertices.end(); ++it) {
        auto next = std::next(it) == vertices.end() ? vertices.begin() : std::next(it);
        if (!RSegment(*it, *next).IsLeftOrOn(p))
            return false;
    }
    return true;
}

double RPolygon::SignedArea() const {
    if (IsEmpty())
        return 0.0;
    double sum = 0.0;
    for (auto it = vertices.begin(); it != vertices.end(); ++it) {
        auto next = std::next(it) == vertices.end() ? vertices.begin() : std::next(it);
        // Adds the trapezoid between each edge and the x axis; the parts outside the ring cancel,
        // and a counter-clockwise ring comes out positive.
        sum += (next->y + it->y) * (it->x - next->x);
    }
    return 0.5 * sum;
}

// ---- Free functions --------------------------------------------------------

double Distance2(const RPoint& p, const RPoint& q) {
    return p.Distance2(q);
}

double Distance(const RPoint& p, const RPoint& q) {
    return p.Distance(q);
}

double SignedArea(const RPoint& p0, const RPoint& p1, const RPoint& p2) {
    if (p0.IsUndefined() || p1.IsUndefined() || p2.IsUndefined())
        return 0.0;
    double s = ((p0.x - p2.x) * (p1.y - p2.y) - (p1.x - p2.x) * (p0.y - p2.y)) / 2;
    // Below this absolute bound, cancellation can leave few correct digits or a wrong sign, so the
    // same expression is evaluated again in double-double.
    if (std::fabs(s) >= DBL_EPSILON)
        return s;
    using DD = CDoubleDouble;
    DD x0(p0.x), y0(p0.y), x1(p1.x), y1(p1.y), x2(p2.x), y2(p2.y);
    DD d = (x0 - x2) * (y1 - y2) - (x1 - x2) * (y0 - y2);
    return (d.hi + d.lo) / 2;
}

bool AreCollinear(const RPoint& p0, const RPoint& p1, const RPoint& p2) {
    double area = 0.5 * std::fabs(Cross(p0, p1, p2));
    double longest = std::max(std::max(p0.Distance(p1), p1.Distance(p2)), p2.Distance(p0));
    // The area is half the longest side times the height over it, so this bounds that height by 2
    // * DBL_EPSILON, whatever the size of the triangle.
    return area < DBL_EPSILON * longest;
}

RPoint IntersectLines(const RLine& l1, const RLine& l2) {
    // For lines with unit normals this is the sine of the angle between them, so the threshold
    // rejects nearly parallel lines regardless of where they lie.
    double det = l1.a * l2.b - l2.a * l1.b;
    if (std::fabs(det) <= kTiny)
        return kUndefinedPoint;
    return RPoint((l1.b * l2.c - l1.c * l2.b) / det, (l1.c * l2.a - l1.a * l2.c) / det);
}

RPoint IntersectLineThrough(const RLine& l, const RPoint& p, const RPoint& q) {
    double dx = q.x - p.x;
    double dy = q.y - p.y;
    // The change of the line's value from p to q, which depends on the length of p -> q as well as
    // on the angle. The meeting point may lie outside p and q; the clipping code calls this only
    // for ends on different sides.
    double den = l.a * dx + l.b * dy;
    if (std::fabs(den) <= kTiny)
        return kUndefinedPoint;
    double k = p.x * dy - p.y * dx;
    return RPoint((l.b * k - l.c * dx) / den, (-l.c * dy - l.a * k) / den);
}

RPoint IntersectSegmentLines(const RSegment& s, const RSegment& t) {
    double sx = s.b.x - s.a.x, sy = s.b.y - s.a.y;
    double tx = t.b.x - t.a.x, ty = t.b.y - t.a.y;
    double den = Cross(sx, sy, tx, ty);
    if (std::fabs(den) <= kTiny)
        return kUndefinedPoint;
    // u is not limited to 0..1, since the lines are extended. For (0,0)-(2,0) and (5,1)-(5,3), u
    // is 10 / 4 = 2.5 and the point is (5,0).
    double u = Cross(t.a.x - s.a.x, t.a.y - s.a.y, tx, ty) / den;
    return RPoint(s.a.x + u * sx, s.a.y + u * sy);
}

RLine PerpendicularBisector(const RPoint& p, const RPoint& q) {
    if (p.HasUndefinedCoordinate() || q.HasUndefinedCoordinate())
        return kZeroLine;
    RLine l(p, q);
    double u, v;
    if (std::fabs(l.a) <= kTiny) {
        u = 1;
        v = 0;
    } else if (std::fabs(l.b) <= kTiny) {
        u = 0;
        v = 1;
    } else {
        // The bisector's normal runs along p -> q, and (1/a, -1/b) is parallel to (b, -a), which
        // has that direction. The two branches above keep horizontal and vertical pairs away from
        // a division by nearly zero.
        double h = std::hypot(1 / l.a, -1 / l.b);
        u = (1 / l.a) / h;
        v = (-1 / l.b) / h;
    }
    return RLine(u, v, -(u * (p.x + q.x) / 2 + v * (p.y + q.y) / 2));
}

// Pseudo-angles have a full turn of 4. Going upwards from b, the test asks whether a is met
// strictly before c. With a = 0.5, b = 3, c = 1, a becomes 4.5 and c becomes 5, so it is true;
// with c = 3.5 it is false.
bool IsPseudoAngleBetween(double a, double b, double c) {
    auto reduce = [](double v) {
        double r = std::fmod(v, 4.0);
        return r < 0 ? r + 4 : r;
    };
    a = reduce(a);
    b = reduce(b);
    c = reduce(c);
    if (a < b)
        a += 4;
    if (c < b)
        c += 4;
    return c > a;
}

// The variable arguments carry no type information: n must match their number and each must be a
// double, as an int such as 0 would be undefined behaviour. With no values the result is DBL_MAX,
// or -DBL_MAX for Max.
double Min(int n, ...) {
    va_list args;
    va_start(args, n);
    double best = n > 0 ? va_arg(args, double) : DBL_MAX;
    for (int i = 1; i < n; ++i) {
        double v = va_arg(args, double);
        if (v < best)
            best = v;
    }
    va_end(args);
    return best;
}

double Max(int n, ...) {
    va_list args;
    va_start(args, n);
    double best = n > 0 ? va_arg(args, double) : -DBL_MAX;
    for (int i = 1; i < n; ++i) {
        double v = va_arg(args, double);
        if (v > best)
            best = v;
    }
    va_end(args);
    return best;
}

} // namespace grd
