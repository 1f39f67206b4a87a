// The free point-sequence functions.
#include <gtest/gtest.h>
#include <testkit/Checks.h>

#include <vector>

#include <shapemath/Geometry.h>

using namespace hvs;

namespace {

using Points = std::vector<tagGPOINT>;

bool Equal(const Points& a, const Points& b) {
    return testkit::SamePoints(a, b);
}

// Used just for failure messages. std::to_string prints six decimals, so two points less than a
// millionth apart can look the same here.
std::string Show(const Points& p) {
    std::string s;
    for (const tagGPOINT& v : p)
        s += "(" + std::to_string(v.x) + "," + std::to_string(v.y) + ")";
    return s;
}

} // namespace

TEST(PointSequence, Collinearity) {
    struct Case {
        GPoint2 a, b, c;
        bool collinear;
    };
    // The last row has a cross product of 1e6 * 1e-6 = 1 and a slope of only 1e-12 in its second
    // step, yet it must not count as a line. Two equal points out of three still give a line.
    const Case cases[] = {
        {{0, 0}, {1, 1}, {2, 2}, true},         {{0, 0}, {1, 0}, {0, 1}, false},
        {{3, 3}, {3, 3}, {3, 3}, false}, // no length, so no line to lie on
        {{3, 3}, {3, 3}, {7, 1}, true},         {{0, 0}, {2, 0}, {1, 0}, true}, // turning back along the line
        {{0, 0}, {1e6, 0}, {2e6, 1e-6}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GAreCollinear(c.a, c.b, c.c), c.collinear)
            << "(" << c.a.x << "," << c.a.y << ") (" << c.b.x << "," << c.b.y << ") (" << c.c.x << ","
            << c.c.y << ")";
}

TEST(PointSequence, TriangleStripOutlines) {
    const tagGPOINT square[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    tagGPOINT out[4];
    // A strip lists its points alternately from both sides, so the outline takes the odd indices
    // upwards and then the even ones downwards: p1, p3, p2, p0. With y pointing up that is
    // clockwise; the other direction is p0, p2, p3, p1.
    GTriStripToCWPolygon(square, 4, out);
    EXPECT_TRUE(Equal(Points(out, out + 4), {{0, 1}, {1, 1}, {1, 0}, {0, 0}}));
    GTriStripToCCWPolygon(square, 4, out);
    EXPECT_TRUE(Equal(Points(out, out + 4), {{0, 0}, {1, 0}, {1, 1}, {0, 1}}));

    // Odd length: p0 .. p4.
    const tagGPOINT five[5] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    tagGPOINT outline[5];
    // The points lie on one line so that each x equals its index, and the expected list reads as
    // p1, p3, p4, p2, p0.
    GTriStripToCWPolygon(five, 5, outline);
    EXPECT_TRUE(Equal(Points(outline, outline + 5), {{1, 0}, {3, 0}, {4, 0}, {2, 0}, {0, 0}}));
}

TEST(PointSequence, Thinning) {
    struct Case {
        const char* name;
        bool angular;
        // In radians: the limit of 1.0 in the quarter-turn row is below a turn of about 1.571, so
        // each corner stays. Not read when angular is false.
        double maxAngle;
        Points in;
        Points kept;
    };
    // In the seam row the steps head almost straight down, with x changing by -0.01 to 0.02, so
    // the largest turn is about 0.03. A bearing can jump there from one end of its range to the
    // other, and a raw difference would look like nearly a full turn. In the axis row x steps by
    // +1, 0, -1, 0, and no interior point is kept for that.
    const Case cases[] = {
        {"four points copied", true, 0.0, {{0, 0}, {1, 5}, {2, 0}, {3, 5}}, {{0, 0}, {1, 5}, {2, 0}, {3, 5}}},
        {"straight line keeps its ends",
         true,
         0.1,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}},
         {{0, 0}, {4, 0}}},
        {"quarter turns kept",
         true,
         1.0,
         {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}},
         {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}}},
        {"turn at the bearing seam",
         true,
         0.5,
         {{0, 0}, {0, -1}, {-0.01, -2}, {0.01, -3}, {0, -4}},
         {{0, 0}, {0, -4}}},
        {"repeated point keeps the direction",
         true,
         0.1,
         {{0, 0}, {1, 0}, {1, 0}, {2, 0}, {3, 0}},
         {{0, 0}, {3, 0}}},
        {"zigzag keeps every reversal",
         false,
         0,
         {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}},
         {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}}},
        {"diagonal keeps its ends", false, 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}, {{0, 0}, {4, 4}}},
        {"axis steps are not reversals",
         false,
         0,
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 2}},
         {{0, 0}, {0, 2}}},
    };
    for (const Case& c : cases) {
        Points kept = {{-9, -9}}; // output is appended to
        if (c.angular)
            GThinByAngularDeviation(c.in.data(), static_cast<unsigned>(c.in.size()), c.maxAngle, kept);
        else
            GThinToMinimalDetail(c.in.data(), static_cast<unsigned>(c.in.size()), kept);
        // The sentinel goes first here too, so a function that cleared the vector would fail each
        // row.
        Points expected = {{-9, -9}};
        expected.insert(expected.end(), c.kept.begin(), c.kept.end());
        EXPECT_TRUE(Equal(kept, expected)) << c.name << ": " << Show(kept);
    }
}

TEST(PointSequence, EllipseRayMeetingPoint) {
    struct Case {
        GPoint2 centre, radii, through;
        tagGPOINT expected;
    };
    // The distance of the third point does not matter, only its direction: in the last row it is
    // 95 above the centre and the answer is 5 + 3 = 8. Where there is no proper crossing the
    // centre is expected, and a NaN from a division by zero would fail EXPECT_NEAR.
    const Case cases[] = {
        {{0, 0}, {2, 1}, {10, 0}, {2, 0}},  {{0, 0}, {2, 1}, {0, 5}, {0, 1}},
        {{0, 0}, {0, 1}, {10, 0}, {0, 0}}, // collapsed axis across the ray
        {{1, 1}, {1, 1}, {1, 1}, {1, 1}},  // no direction at all
        {{5, 5}, {3, 3}, {5, 100}, {5, 8}},
    };
    for (const Case& c : cases) {
        tagGPOINT r;
        GEllipseRayIsect(c.centre, c.radii, c.through, r);
        EXPECT_NEAR(r.x, c.expected.x, 1e-12);
        EXPECT_NEAR(r.y, c.expected.y, 1e-12);
    }
}

TEST(PointSequence, SegmentsChainIntoPolylines) {
    struct Case {
        const char* name;
        std::vector<std::pair<GPoint2, GPoint2>> segments;
        Points points;
        std::vector<unsigned> counts;
    };
    // In the second row the new segment touches the chain's first point (1,0), so the chain is
    // turned round and (0,0) goes on its end, which is why the result runs from 2 down to 0. An
    // empty input still adds one count of 0.
    const Case cases[] = {
        {"two chains",
         {{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}, {{5, 5}, {6, 6}}},
         {{0, 0}, {1, 0}, {1, 1}, {5, 5}, {6, 6}},
         {3, 2}},
        {"grows at the front by reversing",
         {{{1, 0}, {2, 0}}, {{0, 0}, {1, 0}}},
         {{2, 0}, {1, 0}, {0, 0}},
         {3}},
        {"segment given backwards", {{{0, 0}, {1, 0}}, {{2, 0}, {1, 0}}}, {{0, 0}, {1, 0}, {2, 0}}, {3}},
        {"nothing", {}, {}, {0}},
    };
    for (const Case& c : cases) {
        std::vector<GLine2> lines;
        for (const auto& s : c.segments)
            lines.emplace_back(s.first, s.second);
        std::vector<GPoint2> points;
        // The 99 must survive because counts are appended.
        std::vector<unsigned> counts = {99};
        GLineArrayToPolyPolyline(lines, points, counts);
        EXPECT_TRUE(Equal(Points(points.begin(), points.end()), c.points)) << c.name;
        std::vector<unsigned> expected = {99};
        expected.insert(expected.end(), c.counts.begin(), c.counts.end());
        EXPECT_EQ(counts, expected) << c.name;
    }
}

TEST(PointSequence, PolylinesFlatten) {
    const tagGPOINT a[] = {{0, 0}, {1, 1}};
    // The empty polyline keeps its place with a count of 0; without it the later counts would no
    // longer match their polylines.
    std::vector<GPolyline> lines = {GPolyline(a, 2), GPolyline(), GPolyline(a, 1)};
    std::vector<GPoint2> points;
    std::vector<unsigned> counts;
    GPolylineArrayToPolyPolyline(lines, points, counts);
    EXPECT_EQ(counts, (std::vector<unsigned>{2, 0, 1}));
    EXPECT_TRUE(Equal(Points(points.begin(), points.end()), {{0, 0}, {1, 1}, {0, 0}}));
}
