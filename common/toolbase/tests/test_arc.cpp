/*
 * Checks the conversion of elliptical arcs to point lists, as open curves, pies and chords, in
 * double and in float. Expected values come from circles simple enough to work out by hand and
 * from the ellipse equation itself. An arc is a box plus two points that give the start and end
 * directions from its centre, running counter-clockwise with y upwards. The functions answer 1 or
 * 0, fill the points when given an array, and widen a bounding box when given one.
 */
#include <toolbase/Arc.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The box is given as left, top, right, bottom with top above bottom, then come the start and the
// end point.
_TRXDARC Arc(double l, double t, double r, double b, double sx, double sy, double ex, double ey) {
    return _TRXDARC{{l, t, r, b}, {sx, sy}, {ex, ey}};
}

_TRXARC Single(const _TRXDARC& a) {
    return _TRXARC{{float(a.box.left), float(a.box.top), float(a.box.right), float(a.box.bottom)},
                   {float(a.start.x), float(a.start.y)},
                   {float(a.end.x), float(a.end.y)}};
}

// Moves atan2's range to 0 up to 2 pi, so that angles grow through a whole turn: straight down is
// 3 pi / 2 and not -pi / 2.
double Angle(double y, double x) {
    double a = std::atan2(y, x);
    return a < 0 ? a + 2 * kPi : a;
}

} // namespace

TEST(Arcs, QuarterCircle) {
    // Centre (5, 5), radius 5, from east to north: three points fall at 0, 45 and 90 degrees.
    _TRXDARC arc = Arc(0, 10, 10, 0, 10, 5, 5, 10);
    _TRXDPOINT p[3];
    ASSERT_EQ(gfTRXDArcToCurve(&arc, 3, p, nullptr), 1);
    EXPECT_NEAR(p[0].x, 10, 1e-12);
    EXPECT_NEAR(p[0].y, 5, 1e-12);
    // The point at 45 degrees: 5 + 5 / 1.41421 is about 8.5355 in both coordinates.
    EXPECT_NEAR(p[1].x, 5 + 5 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(p[1].y, 5 + 5 / std::sqrt(2.0), 1e-9);
    EXPECT_EQ(p[2].x, 5); // straight up: the top of the box
    EXPECT_EQ(p[2].y, 10);
}

// Every point lies on the ellipse, counter-clockwise from the start direction
// to the end direction in equal angle steps of the parameter.
TEST(Arcs, PointsLieOnTheAnalyticEllipse) {
    struct Case {
        _TRXDARC arc;
        double sweep; // expected angle swept, radians
    };
    // The start and end points need not lie on the ellipse. In the third case the centre is (20,
    // 17) and the two points are opposite each other, hence half a turn. In the last the end lies
    // 0.0001 / 2 = 5e-5 radians behind the start, so the arc goes nearly all the way round.
    const Case cases[] = {
        {Arc(-4, 3, 4, -3, 1, 0, 0, 1), kPi / 2},
        {Arc(-4, 3, 4, -3, 0, 1, 1, 0), 3 * kPi / 2}, // wraps past 0
        {Arc(10, 22, 30, 12, 20 + 1, 17 + 1, 20 - 1, 17 - 1), kPi},
        {Arc(-4, 3, 4, -3, -1, -1, -1, -0.9999), 2 * kPi - 5e-5}, // nearly a full turn
    };
    for (const Case& c : cases) {
        const long n = 301;
        std::vector<_TRXDPOINT> p(n);
        ASSERT_EQ(gfTRXDArcToCurve(const_cast<_TRXDARC*>(&c.arc), n, p.data(), nullptr), 1);
        double cx = (c.arc.box.left + c.arc.box.right) / 2, cy = (c.arc.box.top + c.arc.box.bottom) / 2;
        double a = (c.arc.box.right - c.arc.box.left) / 2, b = (c.arc.box.top - c.arc.box.bottom) / 2;
        double previous = -1, swept = 0;
        for (const _TRXDPOINT& q : p) {
            // Dividing by the half axes turns the ellipse into the unit circle, where u * u + v *
            // v must be 1.
            double u = (q.x - cx) / a, v = (q.y - cy) / b;
            EXPECT_NEAR(u * u + v * v, 1, 1e-9);
            // This is the plain angle seen from the centre, without scaling by the axes, so the
            // equal steps tested below are steps of that angle.
            double angle = Angle(q.y - cy, q.x - cx);
            if (previous >= 0) {
                // A step across east comes out negative: from 359 to 1 degree gives -358, and a
                // full turn more makes it 2.
                double step = angle - previous;
                if (step < 0)
                    step += 2 * kPi;
                // 301 points make 300 steps, so the quarter turn advances by pi / 600 at a time.
                EXPECT_NEAR(step, c.sweep / (n - 1), 1e-9); // counter-clockwise, equal steps
                swept += step;
            }
            previous = angle;
        }
        EXPECT_NEAR(swept, c.sweep, 1e-3);
        // The tolerance is wide because the expected angle is scaled by b / a. With half axes 10
        // and 5 the offset (1, 1) gives 63.4 degrees against a plain 45, a gap of 0.32 radians.
        EXPECT_NEAR(Angle(p[0].y - cy, p[0].x - cx), Angle(c.arc.start.y - cy, (c.arc.start.x - cx) * b / a),
                    0.5);
    }
}

TEST(Arcs, SameDirectionGivesAFullEllipse) {
    // From the centre (4, 2) the points lie at (4, 1) and (2, 0.5): one direction at two
    // distances. A sweep of zero counts as a full turn, so the last point meets the first.
    _TRXDARC arc = Arc(0, 4, 8, 0, 8, 3, 6, 2.5);
    _TRXDPOINT p[50];
    ASSERT_EQ(gfTRXDArcToCurve(&arc, 50, p, nullptr), 1);
    EXPECT_NEAR(p[49].x, p[0].x, 1e-9);
    EXPECT_NEAR(p[49].y, p[0].y, 1e-9);
}

TEST(Arcs, BadInput) {
    _TRXDPOINT p[8];
    _TRXDARC flatX = Arc(5, 10, 5, 0, 6, 5, 5, 10);
    _TRXDARC flatY = Arc(0, 5, 10, 5, 10, 6, 0, 4);
    // A point on the centre (5, 5) gives no direction, so neither end of the arc may lie there.
    _TRXDARC startAtCentre = Arc(0, 10, 10, 0, 5, 5, 5, 10);
    _TRXDARC endAtCentre = Arc(0, 10, 10, 0, 10, 5, 5, 5);
    EXPECT_EQ(gfTRXDArcToCurve(&flatX, 4, p, nullptr), 0);
    EXPECT_EQ(gfTRXDArcToCurve(&startAtCentre, 4, p, nullptr), 0);
    EXPECT_EQ(gfTRXDArcToCurve(&endAtCentre, 4, p, nullptr), 0);
    EXPECT_EQ(gfTRXDArcToCurve(nullptr, 4, p, nullptr), 0);
    EXPECT_EQ(gfTRXDArcToCurve(&flatX, 1, p, nullptr), 0);
    _TRXARC single = Single(flatX);
    _TRXPOINT q[8];
    EXPECT_EQ(gfTRXArcToCurve(&single, 4, q, nullptr), 0);
    // Zero height fails only in the float form; the double form makes the
    // flat arc.
    _TRXARC singleFlatY = Single(flatY);
    EXPECT_EQ(gfTRXArcToCurve(&singleFlatY, 4, q, nullptr), 0);
    EXPECT_EQ(gfTRXDArcToCurve(&flatY, 4, p, nullptr), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p[i].y, 5);
    _TRXDARC good = Arc(0, 10, 10, 0, 10, 5, 5, 10);
    // A pie needs two arc points, the centre and the closing point, so four; a chord needs three.
    // Both calls offer one too few.
    EXPECT_EQ(gfTRXDPieToArea(&good, 3, p, nullptr), 0);
    EXPECT_EQ(gfTRXDChordToArea(&good, 2, p, nullptr), 0);
}

TEST(Arcs, PieAndChordOutlines) {
    _TRXDARC arc = Arc(0, 10, 10, 0, 10, 5, 5, 10);
    // The order is arc start, arc end, centre, start again. The closing point is compared exactly,
    // as it must repeat the first one.
    _TRXDPOINT pie[4];
    ASSERT_EQ(gfTRXDPieToArea(&arc, 4, pie, nullptr), 1);
    EXPECT_NEAR(pie[0].x, 10, 1e-12);
    EXPECT_EQ(pie[1].x, 5);
    EXPECT_EQ(pie[1].y, 10);
    EXPECT_EQ(pie[2].x, 5); // the centre
    EXPECT_EQ(pie[2].y, 5);
    EXPECT_EQ(pie[3].x, pie[0].x);
    EXPECT_EQ(pie[3].y, pie[0].y);
    _TRXDPOINT chord[3];
    ASSERT_EQ(gfTRXDChordToArea(&arc, 3, chord, nullptr), 1);
    EXPECT_EQ(chord[1].x, 5);
    EXPECT_EQ(chord[2].x, chord[0].x);
    EXPECT_EQ(chord[2].y, chord[0].y);
    // Points may be left out; the float form agrees.
    EXPECT_EQ(gfTRXDPieToArea(&arc, 10, nullptr, nullptr), 1);
    _TRXARC single = Single(arc);
    _TRXPOINT q[4];
    ASSERT_EQ(gfTRXPieToArea(&single, 4, q, nullptr), 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(q[i].x, pie[i].x, 1e-5);
        EXPECT_NEAR(q[i].y, pie[i].y, 1e-5);
    }
    _TRXPOINT qc[3];
    ASSERT_EQ(gfTRXChordToArea(&single, 3, qc, nullptr), 1);
    EXPECT_NEAR(qc[1].y, 10, 1e-5);
}

TEST(Arcs, BoundsGrowToTheExtremes) {
    // A quarter arc of the box (0, 10, 10, 0) from east to north.
    _TRXDARC arc = Arc(0, 10, 10, 0, 10, 5, 5, 10);
    // The box passed in is widened, not replaced: left and bottom keep the centre's 5 because the
    // arc never goes below it.
    _TRXDRECT bounds{5, 5, 5, 5}; // an empty box at the centre
    ASSERT_EQ(gfTRXDArcToCurve(&arc, 20, nullptr, &bounds), 1);
    EXPECT_DOUBLE_EQ(bounds.right, 10);
    EXPECT_DOUBLE_EQ(bounds.top, 10);
    EXPECT_DOUBLE_EQ(bounds.left, 5);
    EXPECT_DOUBLE_EQ(bounds.bottom, 5);
    // A pie on the far side includes its centre.
    _TRXDARC west = Arc(0, 10, 10, 0, 0, 6, 0, 4);
    // An inside-out box, so the first point sets its four sides. The arc passes through west, and
    // only the centre can bring the right side to 5.
    _TRXDRECT pieBounds{DBL_MAX, -DBL_MAX, -DBL_MAX, DBL_MAX};
    ASSERT_EQ(gfTRXDPieToArea(&west, 40, nullptr, &pieBounds), 1);
    EXPECT_DOUBLE_EQ(pieBounds.right, 5);
    EXPECT_LT(pieBounds.left, 0.1);
    _TRXARC single = Single(arc);
    _TRXRECT fb{5, 5, 5, 5};
    ASSERT_EQ(gfTRXChordToArea(&single, 20, nullptr, &fb), 1);
    EXPECT_FLOAT_EQ(fb.right, 10);
    EXPECT_FLOAT_EQ(fb.top, 10);
}
