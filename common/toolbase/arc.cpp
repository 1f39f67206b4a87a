// Arcs, pies and chords to point lists. One template serves both precisions:
// the float form computes in long double and stores floats.
#include <toolbase/Arc.h>

#include <cmath>

namespace {

// The constants as the arc code has always used them.
constexpr long double kTwoPi = 6.28318530717958L;
constexpr long double kHalfPi = 1.570796326794895L;
constexpr long double kThreeHalfPi = 3 * kHalfPi;
constexpr long double kFiveHalfPi = 7.853981633974475L;
constexpr long double kSevenHalfPi = 10.995574287564265L;
// In radians, about 0.29 degrees. This close to the vertical axis the tangent grows without bound,
// so ArcPoints takes the middle of the box's top or bottom edge instead.
constexpr long double kAxisTolerance = 0.005L;

template <typename Point, typename Rect, typename Real> struct Geometry {
    // Only grows the rectangle, with y running upwards (bottom is the least y). Nothing here
    // resets it, so the caller's values on entry count.
    static void Widen(Rect* bounds, Real x, Real y) {
        if (bounds == nullptr)
            return;
        if (x < bounds->left)
            bounds->left = x;
        if (x > bounds->right)
            bounds->right = x;
        if (y < bounds->bottom)
            bounds->bottom = y;
        if (y > bounds->top)
            bounds->top = y;
    }

    static void Put(Point* points, long i, Rect* bounds, long double x, long double y) {
        // Rounds to the output precision first, so the bounds hold exactly the values stored. With
        // null points the bounds are still computed.
        Real px = Real(x), py = Real(y);
        if (points != nullptr)
            points[i] = Point{px, py};
        Widen(bounds, px, py);
    }
};

long double DirectionAngle(long double dy, long double dx) {
    // atan2 answers -pi to pi; the shift makes straight down, -pi/2, into 3 pi/2.
    long double a = std::atan2(dy, dx);
    return a < 0 ? a + kTwoPi : a;
}

// Makes `count` arc points; the first one is stored in *first as computed.
template <typename Arc, typename Point, typename Rect, typename Real>
bool ArcPoints(const Arc* arc, long count, Point* points, Rect* bounds, bool testHeight, long double* firstX,
               long double* firstY) {
    using G = Geometry<Point, Rect, Real>;
    long double left = arc->box.left, right = arc->box.right, top = arc->box.top, bottom = arc->box.bottom;
    long double cx = (left + right) / 2, cy = (top + bottom) / 2;
    long double sx = arc->start.x, sy = arc->start.y, ex = arc->end.x, ey = arc->end.y;
    // A start or end on the centre has no direction.
    if ((sx == cx && sy == cy) || (ex == cx && ey == cy))
        return false;
    long double a2 = (right - cx) * (right - cx);
    long double b2 = (top - cy) * (top - cy);
    if (a2 == 0 || (testHeight && b2 == 0))
        return false;
    long double s = DirectionAngle(sy - cy, sx - cx);
    long double e = DirectionAngle(ey - cy, ex - cx);
    // The arc runs with growing angle: from 3 pi/2 to pi/2 the end becomes 5 pi/2, a half turn.
    // Equal directions give a full turn.
    long double end = e > s ? e : e + kTwoPi;
    // Both ends are points, hence count - 1 steps. Outline's minimums leave at least two arc
    // points, so the divisor is not 0.
    long double step = (end - s) / (count - 1);
    for (long i = 0; i < count; ++i) {
        long double t = s + i * step;
        long double x, y;
        if (std::fabs(t - kHalfPi) < kAxisTolerance) {
            x = cx;
            y = top;
        } else if (std::fabs(t - kThreeHalfPi) < kAxisTolerance) {
            x = cx;
            y = bottom;
        } else {
            // Cuts the ray of slope T with the ellipse, so t is the true direction from the
            // centre. With a2 = 16, b2 = 9 and T = 1, D is 25 and X is 2.4, a point 2.4 right of
            // and 2.4 above the centre.
            long double T = std::tan(t);
            long double D = b2 + a2 * T * T;
            if (D == 0)
                return false;
            long double X = std::sqrt(a2 * b2 / D);
            // The root is positive, so the left half needs its sign turned. The second range is
            // the left half one turn on, as t can pass 2 pi.
            if ((t > kHalfPi && t < kThreeHalfPi) || (t > kFiveHalfPi && t < kSevenHalfPi))
                X = -X;
            x = cx + X;
            y = cy + X * T;
        }
        if (i == 0) {
            *firstX = x;
            *firstY = y;
        }
        G::Put(points, i, bounds, x, y);
    }
    return true;
}

enum class Shape { Curve, Pie, Chord };

template <typename Arc, typename Point, typename Rect, typename Real>
int Outline(Shape shape, const Arc* arc, long count, Point* points, Rect* bounds, bool testHeight) {
    using G = Geometry<Point, Rect, Real>;
    static constexpr long kMinimum[] = {2, 4, 3};
    if (arc == nullptr || count < kMinimum[int(shape)])
        return 0;
    // A pie of 10 points has 8 on the arc, then the centre, then the first point again; a chord of
    // 10 has 9 and the first again.
    long arcCount = shape == Shape::Curve ? count : shape == Shape::Pie ? count - 2 : count - 1;
    long double fx = 0, fy = 0;
    if (!ArcPoints<Arc, Point, Rect, Real>(arc, arcCount, points, bounds, testHeight, &fx, &fy))
        return 0;
    if (shape == Shape::Pie) {
        long double cx = ((long double)arc->box.left + arc->box.right) / 2;
        long double cy = ((long double)arc->box.top + arc->box.bottom) / 2;
        G::Put(points, count - 2, bounds, cx, cy);
    }
    if (shape != Shape::Curve)
        G::Put(points, count - 1, bounds, fx, fy);
    return 1;
}

int Single(Shape shape, _TRXARC* arc, long count, _TRXPOINT* points, _TRXRECT* bounds) {
    // The float form refuses a box of no height at the start; the double form leaves it to the
    // test of D.
    return Outline<_TRXARC, _TRXPOINT, _TRXRECT, float>(shape, arc, count, points, bounds, true);
}

int Double(Shape shape, _TRXDARC* arc, long count, _TRXDPOINT* points, _TRXDRECT* bounds) {
    return Outline<_TRXDARC, _TRXDPOINT, _TRXDRECT, double>(shape, arc, count, points, bounds, false);
}

} // namespace

int gfTRXArcToCurve(_TRXARC* arc, long count, _TRXPOINT* points, _TRXRECT* bounds) {
    return Single(Shape::Curve, arc, count, points, bounds);
}
int gfTRXDArcToCurve(_TRXDARC* arc, long count, _TRXDPOINT* points, _TRXDRECT* bounds) {
    return Double(Shape::Curve, arc, count, points, bounds);
}
int gfTRXPieToArea(_TRXARC* arc, long count, _TRXPOINT* points, _TRXRECT* bounds) {
    return Single(Shape::Pie, arc, count, points, bounds);
}
int gfTRXDPieToArea(_TRXDARC* arc, long count, _TRXDPOINT* points, _TRXDRECT* bounds) {
    return Double(Shape::Pie, arc, count, points, bounds);
}
int gfTRXChordToArea(_TRXARC* arc, long count, _TRXPOINT* points, _TRXRECT* bounds) {
    return Single(Shape::Chord, arc, count, points, bounds);
}
int gfTRXDChordToArea(_TRXDARC* arc, long count, _TRXDPOINT* points, _TRXDRECT* bounds) {
    return Double(Shape::Chord, arc, count, points, bounds);
}
