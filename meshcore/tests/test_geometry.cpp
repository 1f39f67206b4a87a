// The planar value types: predicates on ordinary, degenerate and undefined
// input, and the constructions built on them.
#include <meshcore/Geometry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <vector>

using namespace grd;

namespace {

// A default-constructed point carries no position. The cases below use it to check that each
// construction degrades to a zero length, a zero area or a zero line instead of computing with it.
const RPoint kUndefined;

TEST(GeometrySegment, IntersectsSegment) {
    struct Case {
        RSegment s, t;
        bool expected;
        const char* what;
    };
    // Contact counts only when one segment's end lies in the other's interior. A shared end point
    // gives false, and so do parallel segments, even when they overlap or coincide. In the row
    // ending at (0.4, 0.6), t lies on x + y = 1, which meets s at (0.5, 0.5), just past t's end.
    const Case cases[] = {
        {{0, 0, 2, 2}, {0, 2, 2, 0}, true, "proper crossing"},
        {{0, 0, 2, 0}, {1, 0, 1, 1}, true, "end of one on the other's interior"},
        {{1, 0, 1, 1}, {0, 0, 2, 0}, true, "the same, roles exchanged"},
        {{0, 0, 1, 0}, {1, 0, 2, 1}, false, "shared end point"},
        {{0, 0, 2, 0}, {1, 0, 3, 0}, false, "collinear overlap"},
        {{0, 0, 2, 0}, {0, 0, 2, 0}, false, "identical"},
        {{0, 0, 1, 1}, {2, 0, 3, 1}, false, "parallel apart"},
        {{0, 0, 1, 0}, {2, -1, 2, 1}, false, "line would cross, segment stops short"},
        {{0, 0, 1, 1}, {0, 1, 0.4, 0.6}, false, "t's end stops before s"},
        {{0, 0, 4, 0}, {2, 1, 2, 3}, false, "t entirely above"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.s.Intersects(c.t), c.expected);
        // Only t is turned round here; the exchange of roles between s and t is covered by the
        // second and third rows.
        RSegment reversed(c.t.b, c.t.a);
        EXPECT_EQ(c.s.Intersects(reversed), c.expected) << "direction of t must not matter";
    }
}

TEST(GeometrySegment, IntersectsRectangle) {
    const RRect unit(0, 0, 1, 1);
    struct Case {
        RSegment s;
        bool expected;
        const char* what;
    };
    // The corner rows come in pairs that a bounding-box comparison alone cannot tell apart. From
    // (-0.2, 0.5) to (0.5, 2) the segment reaches x = 0 at y of about 0.93 and enters, while from
    // (-1, 0.5) to (0.5, 2) it reaches x = 0 at y = 1.5 and misses. At the lower left the lines
    // are x + y = 0.3, which enters, and x + y = -0.1, which does not.
    const Case cases[] = {
        {{-1, 0.5, 2, 0.5}, true, "both ends outside in x only"},
        {{-1, 2, 2, 3}, false, "passes above"},
        {{0.5, 0.5, 3, 3}, true, "one end inside"},
        {{1, 1, 3, 3}, true, "one end on the corner"},
        {{-1, -1, -0.5, 3}, false, "both ends left"},
        {{-0.2, 0.5, 0.5, 2}, true, "cuts the upper-left corner"},
        {{-1, 0.5, 0.5, 2}, false, "passes outside the upper-left corner"},
        {{-0.5, 2, 2, -0.5}, true, "diagonal through the middle"},
        {{-0.5, 0.8, 0.8, -0.5}, true, "cuts the lower-left corner"},
        {{-0.5, 0.4, 0.4, -0.5}, false, "passes outside the lower-left corner"},
        {{-1, 1.6, 0.6, 3}, false, "both ends above"},
        {{2, 0.5, 3, 0.5}, false, "right, parallel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.s.Intersects(unit), c.expected);
        // The rectangle's overload has to agree with the segment's, and swapping the ends checks
        // at the same time that direction is irrelevant.
        EXPECT_EQ(unit.Intersects(RSegment(c.s.b, c.s.a)), c.expected);
    }
}

TEST(GeometrySegment, SideTestsAndDistance) {
    RSegment s(0, 0, 2, 0);
    EXPECT_TRUE(s.IsLeftOrOn({1, 1}));
    EXPECT_FALSE(s.IsRightOrOn({1, 1}));
    EXPECT_TRUE(s.IsRightOrOn({1, -1}));
    // (5, 0) lies beyond the end of s but on its carrying line, so both side tests accept it: they
    // judge against the infinite line, not the segment.
    EXPECT_TRUE(s.IsLeftOrOn({5, 0}));
    EXPECT_TRUE(s.IsRightOrOn({5, 0}));
    // A single DBL_MAX coordinate makes the point undefined, and an undefined point is on neither
    // side, although (1, DBL_MAX) would compare as far to the left.
    EXPECT_FALSE(s.IsLeftOrOn({1, DBL_MAX}));
    EXPECT_FALSE(s.IsRightOrOn({DBL_MAX, -1}));

    EXPECT_DOUBLE_EQ(s.Distance2({1, 3}), 9);
    // The projection of (-3, 4) falls before the start, so the nearest point is (0, 0) and the
    // result is 9 + 16. The next row mirrors this at (2, 0), again with offsets 3 and 4.
    EXPECT_DOUBLE_EQ(s.Distance2({-3, 4}), 25) << "clamped to the start";
    EXPECT_DOUBLE_EQ(s.Distance2({5, 4}), 25) << "clamped to the end";
    // With both ends equal there is no direction to project on, so the result must be the plain
    // squared distance to the single point: 9 + 16.
    EXPECT_DOUBLE_EQ(RSegment(1, 1, 1, 1).Distance2({4, 5}), 25) << "zero length";

    // The segment passes at distance 1 from the centre, so radius 1.5 reaches it, while radius 1
    // only touches it and the strict comparison says no.
    EXPECT_TRUE(RSegment(0, 0, 2, 0).Intersects(RCircle({1, 1}, 1.5)));
    EXPECT_FALSE(RSegment(0, 0, 2, 0).Intersects(RCircle({1, 1}, 1))) << "tangent does not intersect";

    // Equality of segments ignores direction.
    EXPECT_EQ(RSegment(0, 0, 1, 1), RSegment(1, 1, 0, 0));
    EXPECT_DOUBLE_EQ(RSegment(0, 0, 3, 4).Length(), 5);
    EXPECT_EQ(RSegment(kUndefined, RPoint(1, 1)).Length(), 0);
}

TEST(GeometryLine, NormalisedWithNonNegativeC) {
    // Dividing by the length of (1, 1) gives c = -sqrt(2); the sign of all three coefficients is
    // then flipped so that c is not negative. Equal lines thus share one form, but the sign of
    // Value no longer follows the coefficients passed in.
    RLine l(1, 1, -2);
    EXPECT_NEAR(l.a, -M_SQRT1_2, 1e-15);
    EXPECT_NEAR(l.b, -M_SQRT1_2, 1e-15);
    EXPECT_NEAR(l.c, M_SQRT2, 1e-15);

    // With c kept non-negative, y = 1 is stored as -y + 1 = 0, whichever way the two points run.
    RLine through(RPoint(0, 1), RPoint(2, 1)); // y = 1
    EXPECT_NEAR(through.Value({7, 1}), 0, 1e-15);
    EXPECT_GE(through.c, 0);
    EXPECT_NEAR(through.a * through.a + through.b * through.b, 1, 1e-15);

    // Without a usable normal the result is the zero line, and the constant 5 is dropped too.
    // Coincident points and undefined points end in the same state, so callers need only the one
    // check, IsZero.
    EXPECT_TRUE(RLine(0, 0, 5).IsZero());
    EXPECT_TRUE(RLine(RPoint(1, 1), RPoint(1, 1)).IsZero());
    EXPECT_TRUE(RLine(RPoint(), RPoint(1, 1)).IsZero());
    EXPECT_TRUE(RLine(RSegment()).IsZero());
}

TEST(GeometryLine, Intersections) {
    RLine vertical(1, 0, -1);   // x = 1
    RLine horizontal(0, 1, -2); // y = 2
    RPoint m = IntersectLines(vertical, horizontal);
    EXPECT_DOUBLE_EQ(m.x, 1);
    EXPECT_DOUBLE_EQ(m.y, 2);
    // 2x - 6 = 0 is x = 3, parallel to x = 1. Having no intersection is reported as an undefined
    // point, not as a separate status.
    EXPECT_TRUE(IntersectLines(vertical, RLine(2, 0, -6)).IsUndefined()) << "parallel";

    RPoint t = IntersectLineThrough(vertical, {0, 0}, {2, 2});
    EXPECT_DOUBLE_EQ(t.x, 1);
    EXPECT_DOUBLE_EQ(t.y, 1);
    // The line through these two points is x = 0, parallel to the vertical one.
    EXPECT_TRUE(IntersectLineThrough(vertical, {0, 0}, {0, 5}).IsUndefined());

    // The segments act as infinite lines here: y = x and x + y = 3 meet at (1.5, 1.5), past the
    // end (1, 1) of the first and past the end (2, 1) of the second.
    RPoint s = IntersectSegmentLines({0, 0, 1, 1}, {3, 0, 2, 1}); // meet beyond both segments
    EXPECT_DOUBLE_EQ(s.x, 1.5);
    EXPECT_DOUBLE_EQ(s.y, 1.5);
    EXPECT_TRUE(IntersectSegmentLines({0, 0, 1, 1}, {0, 1, 1, 2}).IsUndefined());
}

TEST(GeometryLine, PerpendicularBisector) {
    struct Case {
        RPoint p, q;
    };
    // The pairs cover a horizontal, a vertical and two slanted connections, so neither coefficient
    // of the bisector can be wrong unnoticed.
    const Case cases[] = {{{0, 0}, {2, 0}}, {{0, 0}, {0, 2}}, {{1, 2}, {4, -3}}, {{-5, 7}, {3, 3}}};
    for (const Case& c : cases) {
        RLine l = PerpendicularBisector(c.p, c.q);
        RPoint mid((c.p.x + c.q.x) / 2, (c.p.y + c.q.y) / 2);
        EXPECT_NEAR(l.Value(mid), 0, 1e-12);
        // Every point of the bisector is as far from p as from q.
        RPoint along(mid.x + 3 * l.b, mid.y - 3 * l.a);
        EXPECT_NEAR(along.Distance(c.p), along.Distance(c.q), 1e-12);
    }
    EXPECT_TRUE(PerpendicularBisector(kUndefined, {1, 1}).IsZero());
}

TEST(GeometryTriangle, OrientationDoesNotDependOnVertexOrder) {
    struct Case {
        RPoint a, b, c;
        int orientation; // +1 counter-clockwise, -1 clockwise, 0 collinear or degenerate
        const char* what;
    };
    // Two rows are numerically delicate. Around 1e9 the products of raw coordinates reach 1e18,
    // beyond the 53 bits of a double, so the area of 0.5 survives only if differences are handled
    // carefully. In the nearly flat row the doubled area is -2e-300, which must still count as
    // clockwise and not as zero.
    const Case cases[] = {
        {{0, 0}, {1, 0}, {0, 1}, +1, "unit right triangle"},
        {{0, 0}, {0, 1}, {1, 0}, -1, "unit right triangle, clockwise"},
        {{0, 0}, {1, 1}, {2, 2}, 0, "collinear"},
        {{0, 0}, {1, 1}, {0, 0}, 0, "duplicate vertex"},
        {{1e9, 1e9}, {1e9 + 1, 1e9}, {1e9, 1e9 + 1}, +1, "far from the origin"},
        {{0, 0}, {1, 1e-300}, {2, 0}, -1, "nearly flat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<RPoint, 3> v{c.a, c.b, c.c};
        std::array<int, 3> perm{0, 1, 2};
        // next_permutation visits all six orders only when it starts from the sorted one, and the
        // do-while makes sure that this first order is tested as well.
        do {
            // Each inversion flips the parity, and an odd permutation reverses the orientation:
            // the order 1, 0, 2 has one inversion, so a counter-clockwise triangle is expected to
            // turn clockwise. For orientation 0 the product stays 0 and every order must answer
            // false.
            int parity = 1;
            for (int i = 0; i < 3; ++i)
                for (int j = i + 1; j < 3; ++j)
                    if (perm[i] > perm[j])
                        parity = -parity;
            RTriangle t(v[perm[0]], v[perm[1]], v[perm[2]]);
            EXPECT_EQ(t.IsCounterClockwise(), c.orientation * parity > 0);
        } while (std::next_permutation(perm.begin(), perm.end()));
    }
    EXPECT_FALSE(RTriangle().IsCounterClockwise());
    EXPECT_EQ(RTriangle({0, 0}, {1, 1}, {1, 1}).Area(), 0);
    // The vertices run clockwise, yet the area is positive: unlike SignedArea, Area does not carry
    // the orientation.
    EXPECT_DOUBLE_EQ(RTriangle({0, 0}, {0, 2}, {2, 0}).Area(), 2);
}

TEST(GeometryTriangle, ContainsIsClosed) {
    RTriangle t({0, 0}, {0, 2}, {2, 0}); // clockwise on purpose
    struct Case {
        RPoint p;
        bool expected;
    };
    // (1, 1) lies on the slanted edge, (1, 0) on the bottom edge and (0, 0) is a vertex; all of
    // them count as inside. The point with a DBL_MAX coordinate is undefined and is not contained.
    const Case cases[] = {{{0.5, 0.5}, true}, {{1, 1}, true},       {{0, 0}, true},       {{1, 0}, true},
                          {{1.1, 1}, false},  {{-0.1, 0.5}, false}, {{1, DBL_MAX}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(t.Contains(c.p), c.expected) << c.p.x << "," << c.p.y;
    // A triangle without area contains nothing, not even its own vertex.
    EXPECT_FALSE(RTriangle({0, 0}, {0, 0}, {1, 1}).Contains({0, 0})) << "degenerate";
}

TEST(GeometryTriangle, CircumcircleContainsIsStrict) {
    const std::array<RPoint, 3> square{RPoint(0, 0), RPoint(1, 0), RPoint(1, 1)};
    struct Case {
        RPoint p;
        bool expected;
        const char* what;
    };
    // The circle has its centre at (0.5, 0.5) and squared radius 0.5. (0, 1) is at exactly 0.5 and
    // must be rejected, (0, 1.01) is at 0.5101, and (0.01, 0.99) is at 0.4802. The vertex itself
    // is rejected for the same reason as the fourth corner.
    const Case cases[] = {
        {{0.5, 0.5}, true, "centre"},
        {{0, 1}, false, "the fourth corner of the square: cocircular"},
        {{0, 1.01}, false, "just outside"},
        {{0.01, 0.99}, true, "just inside"},
        {{1, 1}, false, "a vertex"},
        {{3, 3}, false, "far away"},
        {{DBL_MAX, 0}, false, "undefined coordinate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<int, 3> perm{0, 1, 2};
        // Half of the six orders are clockwise, so the answer must not change sign with the
        // orientation of the triangle.
        do {
            RTriangle t(square[perm[0]], square[perm[1]], square[perm[2]]);
            EXPECT_EQ(t.CircumcircleContains(c.p), c.expected);
        } while (std::next_permutation(perm.begin(), perm.end()));
    }
    EXPECT_FALSE(RTriangle({0, 0}, {1, 0}, {0, 0}).CircumcircleContains({0.1, 0.1})) << "degenerate";
}

TEST(GeometryCircle, ThroughThreePoints) {
    struct Case {
        RPoint a, b, c;
        RPoint centre;
        double radius;
    };
    // In the last row the coordinates are near 1e6 while the radius is 3. Their squares reach
    // 1e12, where neighbouring doubles are about 1e-4 apart, so working on raw squares would lose
    // the digits that the tolerances below demand.
    const Case cases[] = {
        {{0, 0}, {2, 0}, {0, 2}, {1, 1}, M_SQRT2},
        {{5, 1}, {1, 5}, {-3, 1}, {1, 1}, 4},
        {{1e6 + 3, 1e6}, {1e6, 1e6 + 3}, {1e6 - 3, 1e6}, {1e6, 1e6}, 3},
    };
    for (const Case& c : cases) {
        // The constructor with the flag set is held to 1e-9, while Circumcircle, checked next, is
        // allowed 1e-6.
        RCircle dd(c.a, c.b, c.c, true);
        EXPECT_NEAR(dd.centre.x, c.centre.x, 1e-9);
        EXPECT_NEAR(dd.centre.y, c.centre.y, 1e-9);
        EXPECT_NEAR(dd.radius, c.radius, 1e-9);
        RCircle plain = RTriangle(c.a, c.b, c.c).Circumcircle();
        EXPECT_NEAR(plain.centre.x, c.centre.x, 1e-6);
        EXPECT_NEAR(plain.radius, c.radius, 1e-6);
    }
    // Three collinear points and a repeated point have no circumcircle. Both ways of building it
    // must then give an undefined centre together with radius DBL_MAX, not a division by zero.
    for (const std::array<RPoint, 3>& bad :
         {std::array<RPoint, 3>{RPoint(0, 0), RPoint(1, 0), RPoint(2, 0)},
          std::array<RPoint, 3>{RPoint(1, 1), RPoint(1, 1), RPoint(3, 0)}}) {
        RCircle dd(bad[0], bad[1], bad[2], true);
        EXPECT_TRUE(dd.centre.IsUndefined());
        EXPECT_EQ(dd.radius, DBL_MAX);
        RCircle plain = RTriangle(bad[0], bad[1], bad[2]).Circumcircle();
        EXPECT_TRUE(plain.centre.IsUndefined());
        EXPECT_EQ(plain.radius, DBL_MAX);
    }
}

TEST(GeometryCircle, ContainmentAndIntersection) {
    RCircle c({0, 0}, 5);
    EXPECT_TRUE(c.Contains(RPoint(3, 4))) << "on the circle";
    EXPECT_FALSE(c.Contains(RPoint(3, 4.001)));
    // The corners decide: (3, 4) is at distance 5 and still inside, while (3, 4.1) has squared
    // distance 25.81 against 25.
    EXPECT_TRUE(c.Contains(RRect(-3, -4, 3, 4)));
    EXPECT_FALSE(c.Contains(RRect(-3, -4, 3, 4.1)));
    // Centre distance plus inner radius is 1 + 4 = 5, so touching from inside is still contained.
    EXPECT_TRUE(c.Contains(RCircle({1, 0}, 4)));
    EXPECT_FALSE(c.Contains(RCircle({1, 0}, 4.1)));
    // The centres are 9 apart. Radii of 5 + 4.5 overlap, while 5 + 4 only touch, which does not
    // count. Containment is closed but intersection is strict.
    EXPECT_TRUE(c.Intersects(RCircle({9, 0}, 4.5)));
    EXPECT_FALSE(c.Intersects(RCircle({9, 0}, 4))) << "touching";
    // The point of the rectangle nearest to the centre is (6, 0), so the radius has to exceed 6.
    EXPECT_TRUE(RRect(6, -1, 8, 1).Intersects(RCircle({0, 0}, 6.5)));
    EXPECT_FALSE(RRect(6, -1, 8, 1).Intersects(RCircle({0, 0}, 5.5)));
    // The circle crosses no edge of the rectangle here, so a test against the edges alone would
    // miss it.
    EXPECT_TRUE(RRect(-1, -1, 1, 1).Intersects(RCircle({0, 0}, 0.1))) << "centre inside";
    // A negative radius is clamped to 0. Such a circle is empty but still has a centre, unlike the
    // undefined default circle below, which stays undefined when moved.
    EXPECT_EQ(RCircle({0, 0}, -2).radius, 0);
    EXPECT_TRUE(RCircle().IsUndefined());
    EXPECT_TRUE(RCircle({0, 0}, 0).IsEmpty());
    EXPECT_TRUE((RCircle() + RPoint(1, 1)).IsUndefined());
    EXPECT_EQ((c + RPoint(1, 2)).centre, RPoint(1, 2));
}

TEST(GeometryRect, EmptyAndSetOperations) {
    RRect empty;
    RRect r(2, 3, 0, 1);
    EXPECT_EQ(r, RRect(0, 1, 2, 3)) << "corners ordered";
    EXPECT_TRUE(RRect(RPoint(), RPoint(1, 1)).IsEmpty());
    EXPECT_TRUE(RRect(RSegment()).IsEmpty());
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_EQ(empty.Height(), 0);
    EXPECT_EQ(empty.Area(), 0);
    // An empty rectangle is neutral in a union, on either side, so a bounding box can be
    // accumulated starting from a default RRect.
    EXPECT_EQ(empty | r, r);
    EXPECT_EQ(r | empty, r);
    EXPECT_TRUE((empty & r).IsEmpty());
    // Moving by an undefined point gives an empty rectangle, not one with huge coordinates; an
    // empty one stays empty when moved.
    EXPECT_TRUE((r + RPoint(DBL_MAX, 0)).IsEmpty());
    EXPECT_TRUE((empty + RPoint(1, 1)).IsEmpty());
    EXPECT_EQ(r + RPoint(1, -1), RRect(1, 0, 3, 2));

    RRect left(0, 0, 1, 1), right(1, 0, 2, 1);
    EXPECT_FALSE(left.Overlaps(right)) << "shared edge";
    // The intersection spans x from 1 to 1 and y from 0 to 1: degenerate, but not empty. IsEmpty
    // on an intersection is therefore a weaker question than Overlaps, which denies a shared edge.
    RRect edge = left & right;
    EXPECT_FALSE(edge.IsEmpty());
    EXPECT_EQ(edge.Width(), 0);
    EXPECT_TRUE(edge.IsDegenerate());
    EXPECT_TRUE((left & RRect(1.5, 0, 2, 1)).IsEmpty()) << "apart";
    EXPECT_TRUE(left.Overlaps(RRect(0.5, 0.5, 2, 2)));
    EXPECT_EQ(left | right, RRect(0, 0, 2, 1));
}

TEST(GeometryRect, ContainsAndDistance) {
    RRect r(0, 0, 2, 1);
    EXPECT_TRUE(r.Contains(RPoint(2, 1))) << "closed";
    EXPECT_FALSE(r.Contains(RPoint(2.1, 1)));
    EXPECT_FALSE(RRect().Contains(RPoint(DBL_MAX, DBL_MAX)));
    EXPECT_TRUE(r.Contains(RSegment(0, 0, 2, 1)));
    EXPECT_FALSE(r.Contains(RSegment(0, 0, 3, 1)));
    EXPECT_TRUE(r.Contains(RRect(0, 0, 1, 1)));
    // An empty rectangle is not treated as a subset: containing it is false.
    EXPECT_FALSE(r.Contains(RRect()));
    // The circle just touches y = 0 and y = 1, which is allowed; radius 0.6 sticks out by 0.1 on
    // both sides.
    EXPECT_TRUE(r.Contains(RCircle({1, 0.5}, 0.5)));
    EXPECT_FALSE(r.Contains(RCircle({1, 0.5}, 0.6)));
    EXPECT_EQ(r.Distance2({1, 0.5}), 0);
    // The distance is measured to the corner (2, 1), giving offsets 3 and 4. Inside the rectangle
    // it is 0.
    EXPECT_DOUBLE_EQ(r.Distance2({5, 5}), 9 + 16);
    EXPECT_DOUBLE_EQ(r.Distance2({-1, 0.5}), 1);
    EXPECT_EQ(r.Center(), RPoint(1, 0.5));
    // The top edge starts at the upper right and the left edge ends at the lower left, which is
    // the direction of a counter-clockwise walk.
    EXPECT_EQ(r.TopEdge().a, r.UpperRight());
    EXPECT_EQ(r.LeftEdge().b, r.LowerLeft());
    EXPECT_DOUBLE_EQ(r.Perimeter(), 6);
}

TEST(GeometryHalfPlane, SidesAndUndefined) {
    RLine x1(1, 0, -1); // x = 1
    // The second argument is a reference point that selects the side to keep, so the caller need
    // not know the sign that normalisation gave to the line.
    RHalfPlane left(x1, RPoint(0, 0));
    RHalfPlane right(x1, RPoint(3, 0));
    EXPECT_TRUE(left.Contains({0, 5}));
    EXPECT_FALSE(left.Contains({2, 5}));
    EXPECT_TRUE(right.Contains({2, 5}));
    EXPECT_TRUE(left.Contains({1, 9}) && right.Contains({1, 9})) << "the line belongs to both";
    // The line's value at (1, 0) is 0, which does not count as positive.
    EXPECT_FALSE(RHalfPlane(x1, RPoint(1, 0)).IsPositive()) << "reference on the line";
    // A half-plane on a zero line is undefined and contains nothing. The default-constructed one,
    // by contrast, does not report itself as undefined.
    RHalfPlane undefined(RLine(), false);
    EXPECT_TRUE(undefined.IsUndefined());
    EXPECT_FALSE(undefined.Contains({0, 0}));
    EXPECT_FALSE(RHalfPlane().IsUndefined());
}

// Copies the ring into a vector so that it can be indexed, searched and compared as a whole.
std::vector<RPoint> VerticesOf(const RPolygon& p) {
    return {p.Vertices().begin(), p.Vertices().end()};
}

TEST(GeometryPolygon, ClippingByHalfPlane) {
    const RLine x1(1, 0, -1); // x = 1
    const RHalfPlane keepLeft(x1, RPoint(0, 0));
    const RHalfPlane keepRight(x1, RPoint(3, 0));
    const RPolygon triangle(RTriangle({0, 0}, {0, 2}, {2, 0})); // stored counter-clockwise

    // Cutting at x = 1 removes the tip (2, 0) and adds (1, 0) and (1, 1). That leaves four
    // vertices and an area of 2 - 0.5 = 1.5; the removed tip is the triangle of area 0.5 checked
    // next.
    RPolygon left = triangle & keepLeft;
    std::vector<RPoint> v = VerticesOf(left);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_DOUBLE_EQ(left.SignedArea(), 1.5);
    EXPECT_NE(std::find(v.begin(), v.end(), RPoint(1, 0)), v.end());
    EXPECT_NE(std::find(v.begin(), v.end(), RPoint(1, 1)), v.end());

    RPolygon right = triangle & keepRight;
    EXPECT_EQ(VerticesOf(right).size(), 3u);
    EXPECT_DOUBLE_EQ(right.SignedArea(), 0.5);
    EXPECT_TRUE(right.Contains({1.5, 0.25}));
    EXPECT_FALSE(right.Contains({0.5, 0.25}));

    // Every start of the ring: the kept vertices stay in ring order and the
    // clipped polygon stays counter-clockwise.
    const std::vector<RPoint> square{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    // Rotating the start moves the two crossings relative to the end of the vector. From start 0
    // the kept vertices are the first and the last, so the kept run wraps around; from start 1
    // they are adjacent at the end.
    for (size_t start = 0; start < square.size(); ++start) {
        std::vector<RPoint> ring(square.begin() + start, square.end());
        ring.insert(ring.end(), square.begin(), square.begin() + start);
        RPolygon clipped = RPolygon(ring) & keepLeft;
        EXPECT_DOUBLE_EQ(clipped.SignedArea(), 2) << "start " << start;
        std::vector<RPoint> cv = VerticesOf(clipped);
        // The loop below takes indices modulo 4, so a different size has to stop the test here.
        ASSERT_EQ(cv.size(), 4u);
        // Each three consecutive vertices must turn left, which shows that the new points were
        // inserted at the right places in the ring.
        for (size_t i = 0; i < cv.size(); ++i)
            EXPECT_GT(SignedArea(cv[i], cv[(i + 1) % 4], cv[(i + 2) % 4]), 0) << "start " << start;
    }

    EXPECT_EQ(VerticesOf(triangle & RHalfPlane(RLine(1, 0, 5), RPoint(0, 0))), VerticesOf(triangle))
        << "all inside: unchanged";
    // The kept side is x >= 5, while the triangle ends at x = 2.
    EXPECT_TRUE((triangle & RHalfPlane(RLine(1, 0, -5), RPoint(10, 0))).IsEmpty()) << "all outside";
    EXPECT_TRUE((triangle & RHalfPlane(RLine(), false)).IsEmpty()) << "undefined half-plane";
}

TEST(GeometryPolygon, FromTriangleIsCounterClockwise) {
    // A clockwise triangle is reordered on construction, so code working on polygons may rely on a
    // positive signed area.
    EXPECT_GT(RPolygon(RTriangle({0, 0}, {0, 1}, {1, 0})).SignedArea(), 0);
    EXPECT_GT(RPolygon(RTriangle({0, 0}, {1, 0}, {0, 1})).SignedArea(), 0);
    EXPECT_TRUE(RPolygon(RTriangle()).IsEmpty());
    EXPECT_FALSE(RPolygon().Contains({0, 0}));
}

TEST(GeometryFree, SignedAreaKeepsItsSignNearZero) {
    // The exact doubled area is 2^-104; the plain products round it to 0.
    const double e = std::ldexp(1.0, -52);
    // The doubled area is (1 + e)(1 + e) - (1 + 2e) = e * e. In double precision the square
    // already rounds to 1 + 2e, so plain subtraction would yield 0 and lose the orientation.
    RPoint origin(0, 0), p0(1 + e, 1 + 2 * e), p1(1, 1 + e);
    double area = SignedArea(p0, p1, origin);
    EXPECT_GT(area, 0);
    // The expected value is about 2.5e-32, so a tolerance of 1e-40 checks its size and not merely
    // its sign.
    EXPECT_NEAR(area, std::ldexp(1.0, -105), 1e-40);
    EXPECT_LT(SignedArea(p1, p0, origin), 0);

    EXPECT_DOUBLE_EQ(SignedArea({0, 0}, {1, 0}, {0, 1}), 0.5);
    EXPECT_EQ(SignedArea({0, 0}, {1, 1}, {2, 2}), 0);
    EXPECT_EQ(SignedArea(kUndefined, {1, 0}, {0, 1}), 0);
}

TEST(GeometryFree, AreCollinear) {
    EXPECT_TRUE(AreCollinear({0, 0}, {1, 1}, {2, 2}));
    // Collinearity has a tolerance, unlike orientation: an offset of 1e-17 is ignored, while 1e-6
    // is not.
    EXPECT_TRUE(AreCollinear({0, 0}, {1, 0}, {2, 1e-17}));
    EXPECT_FALSE(AreCollinear({0, 0}, {1, 0}, {0, 1e-6}));
}

TEST(GeometryFree, PseudoAngles) {
    const RPoint o(0, 0);
    struct Case {
        RPoint q;
        double angle;
    };
    // A full turn runs from 0 to 4, one unit per quadrant, growing counter-clockwise from +x. The
    // value is not proportional to the true angle: (3, 1) gives 1 / (3 + 1) = 0.25. Coinciding
    // points give 0.
    const Case cases[] = {{{1, 0}, 0},     {{1, 1}, 0.5}, {{0, 1}, 1},    {{-1, 1}, 1.5}, {{-1, 0}, 2},
                          {{-1, -1}, 2.5}, {{0, -1}, 3},  {{1, -1}, 3.5}, {{0, 0}, 0},    {{3, 1}, 0.25}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(o.PseudoAngle(c.q), c.angle) << c.q.x << "," << c.q.y;

    struct Between {
        double a, b, c;
        bool expected;
    };
    // The question is whether c lies strictly inside the counter-clockwise turn from a to b, taken
    // modulo 4. From 3.5 to 0.5 the turn passes 0, so 0 is inside. Equal bounds mean a whole turn
    // without the bound itself: 2, 2, 3 is true but 1, 1, 1 is false. Since 4.5 is the same
    // direction as 0.5, that row is a whole turn too.
    const Between between[] = {
        {0, 1, 0.5, true}, {0, 1, 2, false}, {3.5, 0.5, 0, true},  {1, 1, 1, false},    {0, 1, 0, false},
        {0, 1, 1, false},  {2, 2, 3, true},  {-0.5, 0.5, 0, true}, {4.5, 0.5, 1, true}, {1, 0, 0.5, false},
    };
    for (const Between& c : between)
        EXPECT_EQ(IsPseudoAngleBetween(c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
}

TEST(GeometryFree, MinMaxAndDistances) {
    EXPECT_EQ(Min(1, 4.0), 4.0);
    // The first argument is the number of values that follow and does not take part in the
    // comparison.
    EXPECT_EQ(Min(4, 3.0, -1.0, 7.0, -1.0), -1.0);
    EXPECT_EQ(Max(3, 3.0, 9.0, 7.0), 9.0);
    // -0.0 and 0.0 compare equal, so only the sign bit reveals which of the two was returned.
    EXPECT_TRUE(std::signbit(Min(2, -0.0, 0.0))) << "ties keep the earlier value";
    EXPECT_FALSE(std::signbit(Max(2, 0.0, -0.0)));

    EXPECT_DOUBLE_EQ(Distance({1, 1}, {4, 5}), 5);
    EXPECT_DOUBLE_EQ(Distance2({1, 1}, {4, 5}), 25);
    EXPECT_DOUBLE_EQ(RPoint(0, 0).Azimuth({1, 0}), M_PI / 2) << "from +y towards +x";
    // Points are ordered by x first and by y only when x is equal.
    EXPECT_TRUE(RPoint(1, 2) < RPoint(1, 3));
    EXPECT_TRUE(RPoint(0, 9) < RPoint(1, 0));
    EXPECT_TRUE(RPoint().IsUndefined());
}

} // namespace
