// Polygons: construction, shapes, outputs, set operations, thinning,
// decomposition and the point test.
#include <gtest/gtest.h>
#include <testkit/Checks.h>

#include <cmath>
#include <vector>

#include <testkit/ToolbaseHost.h>

#include "Helpers.h"
#include "PolygonInternal.h"

using namespace shapetest;
using hvs::GRect;
using hvs::tagGRECT;

namespace {

using Points = std::vector<tagGPOINT>;

// The counts are dropped, so the result no longer shows where one contour ends. Tests that care
// about this check the vertex counts separately.
Points AllPoints(const GPolygon& p, bool close = false) {
    Points points;
    std::vector<unsigned> counts;
    p.GetPolyPolygon(points, counts, close);
    return points;
}

bool Equal(const Points& a, const Points& b) {
    return testkit::SamePoints(a, b);
}

} // namespace

TEST(PolygonBuild, ClosingRepeatIsDroppedButConsumed) {
    const Points points = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {5, 5}, {6, 5}, {6, 6}};
    const unsigned counts[] = {4, 3};
    // The first contour takes input points 0 to 3 and stores three, as the fourth repeats the
    // first. The second must start at index 4, (5,5); starting after the stored points would give
    // it the repeated (0,0).
    GPolygon p(points.data(), counts, 2);
    ASSERT_EQ(p.GetNumContours(), 2u);
    EXPECT_EQ(p.GetContourVertexCount(0), 3u);
    EXPECT_EQ(p.GetContourVertexCount(1), 3u);
    EXPECT_EQ(p.GetTotalVertexCount(), 6u);
    EXPECT_TRUE(Equal(AllPoints(p), {{0, 0}, {1, 0}, {1, 1}, {5, 5}, {6, 5}, {6, 6}}));
    // GRect takes left, top, right, bottom, and a bounding box has the larger y as its top.
    EXPECT_EQ(p.GetBBox(), GRect(0, 6, 6, 0));

    const tagPOINT ints[] = {{0, 0}, {4, 0}, {4, 4}, {0, 0}};
    GPolygon fromInts(ints, 4);
    EXPECT_EQ(fromInts.GetContourVertexCount(0), 3u);

    // A contour of one point becomes an empty contour; one of no points consumes nothing.
    const unsigned odd[] = {1, 0, 2};
    // The first contour uses up (0,0) and stores nothing, the second takes nothing, and the third
    // starts at index 1 with (1,0) and (1,1).
    GPolygon sparse(points.data(), odd, 3);
    EXPECT_EQ(sparse.GetTotalVertexCount(), 2u);
    EXPECT_TRUE(Equal(AllPoints(sparse), {{1, 0}, {1, 1}}));

    GPolygon empty;
    EXPECT_EQ(empty.GetNumContours(), 0u);
    EXPECT_TRUE(empty.GetBBox().IsBogus());
}

TEST(PolygonBuild, BadContourIndexRaises) {
    testkit::CallerInstanceFixture host;
    GPolygon p = MakePolygon({Square(0, 0, 1, 1)});
    // A try block instead of EXPECT_THROW, because the exception's type is checked too. Index 1 is
    // the first one out of range for a single contour.
    try {
        p.GetContourVertexCount(1);
        FAIL() << "no raise";
    } catch (const HVException& e) {
        EXPECT_EQ(e.GetType(), HVException::INTERNAL_INCONSISTENCY);
    }
    // One raise must be recorded exactly once. The ASSERT protects the index on the next line.
    ASSERT_EQ(host.Errors().Calls().size(), 1u);
    EXPECT_EQ(host.Errors().Calls()[0].sourceFile, "Polygon.cpp");
}

TEST(PolygonBuild, RectanglesAndRectangleTest) {
    GPolygon r(0, 0, 5, 3);
    EXPECT_TRUE(Equal(AllPoints(r), {{0, 0}, {5, 0}, {5, 3}, {0, 3}}));
    tagRECT ir{0, 0, 10, 5};
    GPolygon fromRect(ir);
    tagGRECT out;
    ASSERT_TRUE(fromRect.IsRectangle(&out));
    // The rectangle comes back as it went in, with top 0 and bottom 5, whereas GetBBox puts the
    // larger y on top.
    EXPECT_EQ(GRect(out), GRect(0, 0, 10, 5));

    struct Case {
        Ring contour;
        bool rectangle;
    };
    // The second row has the same four corners as the first, only walked the other way, so the
    // test depends on vertex order and not just on shape.
    const Case cases[] = {
        {{{0, 0}, {5, 0}, {5, 5}, {0, 5}}, true},
        {{{0, 0}, {0, 5}, {5, 5}, {5, 0}}, false}, // first edge vertical
        {{{0, 0}, {5, 0}, {6, 5}, {0, 5}}, false},
        {{{0, 0}, {5, 0}, {5, 5}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakePolygon({c.contour}).IsRectangle(nullptr), c.rectangle);
    EXPECT_FALSE(MakePolygon({Square(0, 0, 1, 1), Square(2, 2, 3, 3)}).IsRectangle(nullptr));
}

TEST(PolygonOutput, ClosedContoursAndJoinedOutline) {
    GPolygon triangle = MakePolygon({{{0, 0}, {4, 0}, {0, 3}}});
    tagGPOINT closed[4];
    unsigned count = 0;
    // A null point array asks for the size alone: three vertices plus the closing repeat. Callers
    // can use this to size their buffer.
    EXPECT_EQ(triangle.GetPolyPolygon(static_cast<tagGPOINT*>(nullptr), nullptr, true), 4u);
    EXPECT_EQ(triangle.GetPolyPolygon(closed, &count, true), 4u);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(closed[3].x, 0);
    EXPECT_EQ(closed[3].y, 0);

    GPolygon two = MakePolygon({Square(0, 0, 4, 4), {{10, 10}, {12, 10}, {11, 12}}});
    // Each contour is closed, 4 + 1 and 3 + 1, and one more point leads back to the start of the
    // first, giving 10.
    EXPECT_EQ(two.GetPolygon(static_cast<tagGPOINT*>(nullptr)), 10u);
    Points outline;
    two.GetPolygon(outline);
    EXPECT_TRUE(Equal(
        outline, {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {10, 10}, {12, 10}, {11, 12}, {10, 10}, {0, 0}}));

    GPolygon three = MakePolygon({Square(0, 0, 1, 1), Square(5, 5, 6, 6), Square(9, 9, 10, 10)});
    three.GetPolygon(outline);
    // Three closed squares are 15 points, and the way back adds the start of the second and then
    // of the first: 15 + 2 = 17. The outline still held the 10 points of the previous call, so it
    // is replaced too.
    ASSERT_EQ(outline.size(), 17u);
    EXPECT_EQ(outline[15].x, 5) << "walks back over the second contour's start";
    EXPECT_EQ(outline[16].x, 0);

    EXPECT_EQ(GPolygon().GetPolygon(static_cast<tagGPOINT*>(nullptr)), 0u);
    outline.assign(7, tagGPOINT{9, 9});
    GPolygon().GetPolygon(outline);
    EXPECT_TRUE(outline.empty()) << "the vector is resized, not appended to";
}

TEST(PolygonOutput, IntegerFormsRoundHalfAwayFromZero) {
    // Each coordinate tests one rule: -2.5 and 2.5 become -3 and 3, 0.5 becomes 1, -0.4 becomes 0,
    // and 3e9 and -3e9 lie outside 32 bits and stop at the limits instead of wrapping.
    GPolygon p = MakePolygon({{{-2.5, 2.5}, {3e9, -0.4}, {0.5, -3e9}}});
    std::vector<tagPOINT> points;
    std::vector<int> counts;
    p.GetPolyPolygon(points, counts, true);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(counts, std::vector<int>{4});
    EXPECT_EQ(points[0].x, -3);
    EXPECT_EQ(points[0].y, 3);
    EXPECT_EQ(points[1].x, INT32_MAX);
    EXPECT_EQ(points[1].y, 0);
    EXPECT_EQ(points[2].x, 1);
    EXPECT_EQ(points[2].y, INT32_MIN);
    std::vector<tagPOINT> outline;
    p.GetPolygon(outline);
    // A single contour needs no way back, so there are three vertices and the closing repeat,
    // which is rounded like the first point.
    EXPECT_EQ(outline.size(), 4u);
    EXPECT_EQ(outline[3].x, -3);
}

TEST(PolygonShapes, Ellipse) {
    tagGRECT r{0, 10, 20, 0};
    GPolygon e(r);
    ASSERT_EQ(e.GetNumContours(), 1u);
    EXPECT_EQ(e.GetContourVertexCount(0), 64u) << "four quarters of 16 points, the closing one dropped";
    GRect b = e.GetBBox();
    EXPECT_DOUBLE_EQ(b.left, 0);
    EXPECT_DOUBLE_EQ(b.right, 20);
    EXPECT_NEAR(b.top, 10, 1e-12);
    // The half axes are 10 and 5. A regular 64-sided polygon inside a circle falls about 0.16
    // percent short of its area, so a tolerance of one percent leaves room for the flat sides.
    EXPECT_NEAR(Area(e), M_PI * 10 * 5, 0.01 * M_PI * 50);
    Points v = AllPoints(e);
    EXPECT_EQ(v[0].x, 0);
    EXPECT_EQ(v[0].y, 5) << "the curve starts at the left";
}

TEST(PolygonShapes, RoundedRectangleRadiiAreLimited) {
    // The corner offsets go down from top and up from bottom: with top as the
    // smaller y (device rectangles) the corners round inwards.
    GPolygon device(tagGRECT{0, 0, 10, 10}, tagGPOINT{20, 20});
    // The requested radius of 20 is cut to half the side, 5, which leaves no straight edges.
    EXPECT_NEAR(Area(device), M_PI * 25, 0.01 * M_PI * 25) << "radii of 5: nearly a circle";
    EXPECT_EQ(device.GetBBox(), GRect(0, 10, 10, 0));

    GPolygon small(tagGRECT{0, 0, 10, 10}, tagGPOINT{1, 1});
    // Four corners of radius 1 together lose 4 - pi, about 0.86, so the area is near 99.14.
    EXPECT_NEAR(Area(small), 100 - (4 - M_PI), 0.01);

    // With top as the larger y the same offsets reach outside, by the limited radius.
    GPolygon yUp(tagGRECT{0, 10, 10, 0}, tagGPOINT{20, 20});
    // The limited radius is 5 again, so the box reaches from 0 - 5 to 10 + 5 in y.
    GRect b = yUp.GetBBox();
    EXPECT_DOUBLE_EQ(b.top, 15);
    EXPECT_DOUBLE_EQ(b.bottom, -5);
}

TEST(PolygonShapes, Pies) {
    tagGRECT r{-10, -10, 10, 10};
    // Both points lie on the ray to the right of the centre (0,0), one inside the ellipse and one
    // outside. Only their direction counts, so start and end coincide, and that must give the
    // whole ellipse and not an empty pie.
    GPolygon same(r, tagGPOINT{5, 0}, tagGPOINT{20, 0});
    EXPECT_NEAR(Area(same), M_PI * 100, 0.01 * M_PI * 100) << "one ray: the full ellipse";
    Points v = AllPoints(same);
    EXPECT_EQ(v[0].x, 0);
    EXPECT_EQ(v[0].y, 0) << "starts at the centre";

    // Expecting one quarter and not three fixes the direction in which the pie runs from the first
    // point to the second.
    GPolygon quarter(r, tagGPOINT{0, 7}, tagGPOINT{3, 0});
    EXPECT_NEAR(Area(quarter), M_PI * 100 / 4, 0.01 * M_PI * 25);

    // A rectangle of zero width gives no contour at all, not a flat one.
    EXPECT_EQ(GPolygon(tagGRECT{0, 0, 0, 10}, tagGPOINT{1, 1}, tagGPOINT{2, 2}).GetNumContours(), 0u);
    EXPECT_EQ(GPolygon(r, tagGPOINT{0, 0}, tagGPOINT{2, 2}).GetNumContours(), 0u)
        << "a ray without direction";
}

TEST(PolygonSetOperations, OperandRolesAndEmptyOperands) {
    // The areas are 100 and 150 with an overlap of 50, so other minus this is 150 - 50 = 100 for a
    // and b, and 100 - 50 = 50 with the roles exchanged. The two results differ, so mixed-up roles
    // cannot pass.
    const GPolygon a = MakePolygon({Square(0, 0, 10, 10)});
    const GPolygon b = MakePolygon({Square(5, 0, 20, 10)});
    const GPolygon none;
    struct Case {
        const char* name;
        GPolygon self, other;
        GPolygon::SET_OPERATION op;
        double area;
    };
    const Case cases[] = {
        {"difference is other minus this", a, b, GPolygon::SET_DIFFERENCE, 100},
        {"the other way round", b, a, GPolygon::SET_DIFFERENCE, 50},
        {"empty this receives the other's area", none, b, GPolygon::SET_DIFFERENCE, 150},
        {"empty other empties this", a, none, GPolygon::SET_DIFFERENCE, 0},
        {"intersection with nothing", a, none, GPolygon::SET_INTERSECTION, 0},
        {"union with nothing", none, b, GPolygon::SET_UNION, 150},
        {"exclusive or with nothing", a, none, GPolygon::SET_XOR, 100},
        {"both empty", none, none, GPolygon::SET_UNION, 0},
    };
    for (const Case& c : cases) {
        GPolygon p = c.self;
        switch (c.op) {
        case GPolygon::SET_INTERSECTION:
            p.Intersection(c.other);
            break;
        case GPolygon::SET_UNION:
            p.Union(c.other);
            break;
        case GPolygon::SET_DIFFERENCE:
            p.Difference(c.other);
            break;
        case GPolygon::SET_XOR:
            p.XOR(c.other);
            break;
        }
        EXPECT_DOUBLE_EQ(Area(p), c.area) << c.name;
        // An area of 0 could also come from flat leftover contours or go with an old bounding box,
        // so an empty result must have no contours and a bogus box.
        if (c.area == 0) {
            EXPECT_EQ(p.GetNumContours(), 0u) << c.name;
            EXPECT_TRUE(p.GetBBox().IsBogus()) << c.name;
        }
    }
}

TEST(PolygonSetOperations, WithItself) {
    GPolygon p = MakePolygon({Square(0, 0, 10, 10), Square(2, 2, 4, 4)});
    GPolygon q = p;
    // Here the argument is the object being changed. The exact points in their old order are
    // expected, not just an equal shape, so the polygon must come back as it was.
    q.Intersection(q);
    EXPECT_TRUE(Equal(AllPoints(q), AllPoints(p)));
    q.Union(q);
    EXPECT_TRUE(Equal(AllPoints(q), AllPoints(p)));
    q.Difference(q);
    EXPECT_EQ(q.GetNumContours(), 0u) << "a polygon minus itself is empty";
    // Needs a fresh copy, because q has just been emptied and XOR on it would prove nothing.
    GPolygon x = p;
    x.XOR(x);
    EXPECT_EQ(x.GetNumContours(), 0u);
    EXPECT_TRUE(x.GetBBox().IsBogus());
}

TEST(PolygonSetOperations, ResultBoundsAndHoleFlags) {
    GPolygon p = MakePolygon({Square(2, 2, 8, 8)});
    // Leaves the big square minus the small one: 100 - 36 = 64. The box must be worked out from
    // the result, since this polygon's own box was only 2..8.
    p.Difference(MakePolygon({Square(0, 0, 10, 10)}));
    EXPECT_EQ(p.GetNumContours(), 2u);
    EXPECT_EQ(Holes(p), 1);
    EXPECT_EQ(p.GetBBox(), GRect(0, 10, 10, 0));
    EXPECT_DOUBLE_EQ(Area(p), 64);
}

TEST(PolygonAddContours, KeepsHoleFlagsAndHandlesItself) {
    GPolygon framed = MakePolygon({Square(2, 2, 8, 8)});
    framed.Difference(MakePolygon({Square(0, 0, 10, 10)})); // outer and hole
    GPolygon p = MakePolygon({Square(20, 20, 21, 21)});
    p.AddContours(framed);
    EXPECT_EQ(p.GetNumContours(), 3u);
    EXPECT_EQ(Holes(p), 1);
    EXPECT_EQ(p.GetBBox(), GRect(0, 21, 21, 0));

    // The contours being read belong to the polygon that is growing. The count to copy has to be
    // settled first; a loop up to the current count would keep finding new contours.
    p.AddContours(p);
    EXPECT_EQ(p.GetNumContours(), 6u) << "each contour it had, once";
    EXPECT_EQ(Holes(p), 2);

    GPolygon q = MakePolygon({Square(0, 0, 1, 1)});
    // The closing repeat is dropped here just as in the constructor.
    const Points more = {{5, 5}, {6, 5}, {6, 6}, {5, 5}};
    const unsigned counts[] = {4};
    q.AddContours(more.data(), counts, 1);
    EXPECT_EQ(q.GetContourVertexCount(1), 3u);
    EXPECT_EQ(q.GetBBox(), GRect(0, 6, 6, 0));
    // An empty polygon has a bogus box, and merging that in must not disturb the existing bounds.
    q.AddContours(GPolygon());
    EXPECT_EQ(q.GetBBox(), GRect(0, 6, 6, 0));
}

TEST(PolygonThinning, RebuildsEveryContourWithoutHoleFlags) {
    // The points (5,0) and (10,5) lie in the middle of straight sides, so thinning has something
    // to remove.
    GPolygon framed = MakePolygon({{{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}}});
    framed.Union(MakePolygon({Square(3, 3, 4, 4)})); // now outer and (after the XOR below) a hole
    framed.XOR(MakePolygon({Square(3, 3, 4, 4)}));
    ASSERT_EQ(Holes(framed), 1);
    framed.ThinByAngularDeviation(0.1);
    EXPECT_EQ(Holes(framed), 0);

    GPolygon straight = MakePolygon({{{0, 0}, {2, 0}, {4, 0}, {6, 0}, {6, 6}, {0, 6}}});
    // (2,0) and (4,0) go because the direction does not change there; each real corner turns by
    // about 1.571, far above the limit of 0.1.
    straight.ThinByAngularDeviation(0.1);
    EXPECT_TRUE(Equal(AllPoints(straight), {{0, 0}, {6, 0}, {6, 6}, {0, 6}}));
    // The contour is thinned as an open line that ends where it began: the
    // last kept point repeats the first and is dropped on rebuilding.
    GPolygon closedRing = MakePolygon({{{0, 0}, {3, 0}, {6, 0}, {6, 6}, {0, 6}, {0, 3}}});
    closedRing.ThinToMinimalDetail();
    // Three points are kept, the start, one other and the start again, and dropping the repeat
    // leaves two. A contour can therefore end up with too few vertices to enclose an area.
    EXPECT_EQ(closedRing.GetContourVertexCount(0), 2u);

    GPolygon none;
    none.ThinToMinimalDetail();
    EXPECT_EQ(none.GetNumContours(), 0u);
}

namespace {

struct StripLog {
    int calls = 0;
    // The call count starts at 1 and never equals -1, so the default lets the walk run to the end.
    int stopAfter = -1;
    double area = 0;
};

// The user value carries the address of a StripLog, which needs an unsigned long as wide as a
// pointer. Returning false asks Decompose to stop.
bool LogStrip(const tagGPOINT* points, unsigned count, unsigned long user) {
    auto* log = reinterpret_cast<StripLog*>(user);
    ++log->calls;
    // Points i-2, i-1 and i form one triangle, so n points give n - 2. Triangles in a strip
    // alternate in orientation, and without fabs their areas would cancel. Starting at 2 also
    // makes a strip of fewer than three points add nothing.
    for (unsigned i = 2; i < count; ++i)
        log->area += std::fabs(SignedArea(points + i - 2, 3));
    return log->calls != log->stopAfter;
}

bool ThrowingStrip(const tagGPOINT*, unsigned, unsigned long) {
    throw HVException(HVException::OUT_OF_GLOBAL_MEMORY);
}

} // namespace

TEST(PolygonDecompose, StripsCoverTheArea) {
    struct Case {
        const char* name;
        GPolygon polygon;
        double area;
    };
    // The bow-tie crosses itself at (5,5) and leaves two triangles of 25, though its signed area
    // is 0. The concave shape is 100 less a notch of 10 * 7 / 2 = 35. The strips must add up to
    // these areas, so overlapping strips or a filled hole would show.
    const Case cases[] = {
        {"square", MakePolygon({Square(0, 0, 10, 10)}), 100},
        {"square with a hole", MakePolygon({Square(0, 0, 10, 10), Square(3, 3, 7, 7)}), 84},
        {"bow-tie", MakePolygon({{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}), 50},
        {"concave", MakePolygon({{{0, 0}, {10, 0}, {10, 10}, {5, 3}, {0, 10}}}), 65},
        {"empty", GPolygon(), 0},
    };
    for (const Case& c : cases) {
        StripLog log;
        // True means the walk was not stopped. The empty polygon must also return true, with
        // nothing added to the area.
        EXPECT_TRUE(c.polygon.Decompose(LogStrip, reinterpret_cast<unsigned long>(&log))) << c.name;
        EXPECT_NEAR(log.area, c.area, 1e-9) << c.name;
    }
}

TEST(PolygonDecompose, CallbackStopsTheWalkAndExceptionsPassThrough) {
    GPolygon p = MakePolygon({Square(0, 0, 10, 10), Square(3, 3, 7, 7)});
    StripLog log;
    log.stopAfter = 1;
    // LogStrip returns false on its first call, so Decompose must return false and not call it
    // again.
    EXPECT_FALSE(p.Decompose(LogStrip, reinterpret_cast<unsigned long>(&log)));
    EXPECT_EQ(log.calls, 1);
    // The strips are freed on the way out (the sanitizer would see a leak).
    EXPECT_THROW(p.Decompose(ThrowingStrip, 0), HVException);
}

// The fast point test must answer exactly as its definition (intersection
// with the two quadrant probes) on every kind of boundary point.
TEST(PolygonPointInside, AgreesWithTheProbeDefinitionOnEveryBoundaryClass) {
    struct Fixture {
        const char* name;
        GPolygon polygon;
    };
    const Fixture fixtures[] = {
        {"square", MakePolygon({Square(0, 0, 10, 10)})},
        {"square with hole", MakePolygon({Square(0, 0, 10, 10), Square(3, 3, 7, 7)})},
        {"diamond", MakePolygon({{{5, 0}, {10, 5}, {5, 10}, {0, 5}}})},
        {"concave with reflex corners",
         MakePolygon({{{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 4}, {4, 4}, {4, 10}, {0, 10}}})},
        {"bow-tie", MakePolygon({{{0, 0}, {10, 10}, {10, 0}, {0, 10}}})},
        {"shared edge", MakePolygon({Square(0, 0, 5, 10), Square(5, 0, 10, 10)})},
        {"vertex on an edge and a spike",
         MakePolygon({{{0, 0}, {5, 0}, {10, 0}, {10, 5}, {14, 5}, {10, 5}, {10, 10}, {0, 10}}})},
        {"triangle with shallow edges", MakePolygon({{{0, 0}, {8, 2}, {2, 8}}})},
        {"nested islands", MakePolygon({Square(0, 0, 10, 10), Square(2, 2, 8, 8), Square(4, 4, 6, 6)})},
    };
    for (const Fixture& f : fixtures) {
        int inside = 0;
        // Steps of 0.5 are exact in binary, so the grid hits vertices and edges with whole
        // coordinates exactly and includes the end values. x runs to 15 because the spike reaches
        // 14.
        for (double y = -1; y <= 11; y += 0.5)
            for (double x = -1; x <= 15; x += 0.5) {
                tagGPOINT p{x, y};
                bool fast = f.polygon.PointInside(p);
                bool probes = hvs::GPointInsideByProbes(f.polygon, p);
                EXPECT_EQ(fast, probes) << f.name << " at (" << x << ", " << y << ")";
                inside += fast;
            }
        // Two tests that both answered false everywhere would agree, so each fixture must have
        // some points inside.
        EXPECT_GT(inside, 0) << f.name;
    }
}

TEST(PolygonPointInside, BoundaryConventions) {
    GPolygon square = MakePolygon({Square(0, 0, 10, 10)});
    struct Case {
        tagGPOINT p;
        bool inside;
    };
    // A point is inside if the polygon fills the area just above and right of it, or just below
    // and left. At (0,0) the first holds and at (10,10) the second. At (0,10) and (10,0) the
    // square lies only in one of the other two quadrants, so these corners are outside.
    const Case cases[] = {
        {{5, 5}, true},   {{0, 5}, true},       {{5, 0}, true}, // left and bottom edges
        {{10, 5}, true},  {{5, 10}, true},                      // right and top edges, found below-left
        {{0, 0}, true},   {{10, 10}, true},     {{0, 10}, false}, {{10, 0}, false}, // corners
        {{-1, 5}, false}, {{10.001, 5}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(square.PointInside(c.p), c.inside) << "(" << c.p.x << ", " << c.p.y << ")";
    GPolygon holed = MakePolygon({Square(0, 0, 10, 10), Square(3, 3, 7, 7)});
    // (5,5) is covered by both squares and counts as outside, while (1,1) is covered by one and
    // counts as inside.
    EXPECT_FALSE(holed.PointInside({5, 5}));
    EXPECT_TRUE(holed.PointInside({1, 1}));
}
