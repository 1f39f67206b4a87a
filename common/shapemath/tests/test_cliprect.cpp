// Rectangle clipping of polygons and polylines.
#include <gtest/gtest.h>
#include <testkit/Checks.h>

#include <vector>

#include "Helpers.h"

using namespace shapetest;
using hvs::GClipRect;
using hvs::GPolyline;
using hvs::tagGRECT;

namespace {

using Points = std::vector<tagGPOINT>;

// The contours of a polygon as point lists, closed as the clipper returns them.
std::vector<Points> Contours(const GPolygon& p) {
    std::vector<tagGPOINT> points;
    std::vector<unsigned> counts;
    // The last argument asks for closed contours, so each count includes the repeated first point:
    // a triangle takes four entries in points.
    p.GetPolyPolygon(points, counts, true);
    std::vector<Points> out;
    // Start of the current contour in the flat list: counts of 4 and 5 give the slices [0, 4) and
    // [4, 9).
    size_t at = 0;
    for (unsigned n : counts) {
        out.emplace_back(points.begin() + static_cast<long>(at), points.begin() + static_cast<long>(at + n));
        at += n;
    }
    return out;
}

Points Vertices(const GPolyline& l) {
    std::vector<tagGPOINT> v;
    l.GetVertices(v);
    return v;
}

bool Equal(const Points& a, const Points& b) {
    return testkit::SamePoints(a, b);
}

const tagGRECT kRect{0, 10, 10, 0}; // left, top, right, bottom; y up

} // namespace

TEST(ClipRectPolygon, Cases) {
    struct Case {
        const char* name;
        Ring contour;
        std::vector<Points> expected; // closed rings
    };
    // In the corner overlap only the quarter from 0 to 5 on both axes is left. (5,0) and (0,5) are
    // cuts through the square's edges, while (0,0) is a corner of the rectangle and no vertex of
    // the input.
    const Case cases[] = {
        {"inside comes back whole", {{2, 2}, {8, 2}, {5, 8}}, {{{2, 2}, {8, 2}, {5, 8}, {2, 2}}}},
        {"closing repeat makes no difference",
         {{2, 2}, {8, 2}, {5, 8}, {2, 2}},
         {{{2, 2}, {8, 2}, {5, 8}, {2, 2}}}},
        {"corner overlap", Square(-5, -5, 5, 5), {{{5, 0}, {5, 5}, {0, 5}, {0, 0}, {5, 0}}}},
        {"outside adds nothing", Square(20, 20, 30, 30), {}},
        {"on the edge passes every stage",
         {{0, 0}, {10, 0}, {10, 10}},
         {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}}},
    };
    GClipRect clipper(kRect);
    for (const Case& c : cases) {
        GPolygon in = MakePolygon({c.contour}), out;
        clipper.Clip(in, out);
        std::vector<Points> got = Contours(out);
        // A count mismatch must end the test here, because the loop indexes c.expected with
        // positions taken from got.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            // The polygon drops the closing repeat; the closed read-back restores it.
            EXPECT_TRUE(Equal(got[i], c.expected[i])) << c.name;
        }
    }
}

TEST(ClipRectPolygon, ConcaveContourLeavingAndReenteringStaysOneRing) {
    // A U shape whose two arms leave through the top edge.
    Ring u = {{2, 2}, {8, 2}, {8, 15}, {6, 15}, {6, 4}, {4, 4}, {4, 15}, {2, 15}};
    GPolygon out;
    GClipRect(kRect).Clip(MakePolygon({u}), out);
    ASSERT_EQ(out.GetNumContours(), 1u);
    // Cut at y = 10, the U fills 6 by 8 = 48 less the slot of 2 by 6 = 12. The arms still meet
    // below the slot, so one ring is enough. SignedArea wraps to the first vertex by itself, and
    // fabs makes the result independent of orientation.
    EXPECT_DOUBLE_EQ(std::fabs(SignedArea(Contours(out)[0].data(), out.GetContourVertexCount(0))), 48 - 12);
}

TEST(ClipRectPolygon, AppendsToOutputAndClipsEveryContour) {
    GPolygon in = MakePolygon({Square(-5, -5, 5, 5), Square(8, 8, 12, 12), Square(50, 50, 60, 60)});
    GPolygon out = MakePolygon({Square(100, 100, 101, 101)});
    GClipRect(kRect).Clip(in, out);
    ASSERT_EQ(out.GetNumContours(), 3u);
    // The square already in out gives 1, the corner overlap 5 by 5, the piece from (8,8) to
    // (10,10) 2 by 2, and the far square nothing.
    EXPECT_DOUBLE_EQ(Area(out), 1 + 25 + 4);
    EXPECT_EQ(out.GetBBox(), hvs::GRect(0, 101, 101, 0));
}

TEST(ClipRectPolygon, UnnormalisedRectangleKeepsNothing) {
    GPolygon out;
    // Top is 0 and bottom 10 here, so no y can be both at most top and at least bottom. The
    // clipper does not swap them.
    GClipRect(tagGRECT{0, 0, 10, 10}).Clip(MakePolygon({Square(2, 2, 8, 8)}), out);
    EXPECT_EQ(out.GetNumContours(), 0u);
}

TEST(ClipRectPolyline, Pieces) {
    struct Case {
        const char* name;
        Points line;
        std::vector<Points> pieces;
    };
    // The first line leaves at (5,10) and comes back at (8,10), and the stretch at y = 20 joins
    // nothing, hence two pieces. A single point has no segment and gives no piece.
    const Case cases[] = {
        {"leaves and comes back",
         {{-5, 5}, {5, 5}, {5, 20}, {8, 20}, {8, 5}},
         {{{0, 5}, {5, 5}, {5, 10}}, {{8, 10}, {8, 5}}}},
        {"outside", {{-5, -5}, {-1, 20}, {-5, 30}}, {}},
        {"one point", {{5, 5}}, {}},
        {"crosses a corner diagonally", {{-5, -5}, {15, 15}}, {{{0, 0}, {10, 10}}}},
        {"straight run merges", {{1, 1}, {2, 2}, {3, 3}}, {{{1, 1}, {3, 3}}}},
        {"along an edge", {{-2, 0}, {12, 0}}, {{{0, 0}, {10, 0}}}},
    };
    GClipRect clipper(kRect);
    for (const Case& c : cases) {
        std::vector<GPolyline> pieces;
        clipper.Clip(c.line.data(), static_cast<unsigned>(c.line.size()), pieces);
        ASSERT_EQ(pieces.size(), c.pieces.size()) << c.name;
        for (size_t i = 0; i < pieces.size(); ++i)
            EXPECT_TRUE(Equal(Vertices(pieces[i]), c.pieces[i])) << c.name << " piece " << i;
    }
}

TEST(ClipRectPolyline, NonFiniteSegmentIsRejectedNotLooped) {
    const Points line = {{5, 5}, {NAN, 5}, {6, 6}, {7, 7}};
    std::vector<GPolyline> pieces;
    GClipRect(kRect).Clip(line.data(), 4, pieces);
    // Both segments touching the NaN point are lost, and (5,5) alone leaves no piece, so only
    // (6,6) to (7,7) remains.
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_TRUE(Equal(Vertices(pieces[0]), {{6, 6}, {7, 7}}));
}

TEST(ClipRectObject, CopiesAreIndependentAndCornersInside) {
    GClipRect a(kRect);
    GClipRect b(a);
    // Starts with a rectangle that misses the test square, so the area of 25 below proves that the
    // assignment replaced it.
    GClipRect c(tagGRECT{100, 200, 200, 100});
    c = a;
    GClipRect& self = c;
    c = self;
    for (GClipRect* clipper : {&a, &b, &c}) {
        GPolygon out;
        clipper->Clip(MakePolygon({Square(-5, -5, 5, 5)}), out);
        EXPECT_DOUBLE_EQ(Area(out), 25);
        EXPECT_EQ(clipper->GetRect(), hvs::GRect(kRect));
    }
    // Bounds are inclusive on all four sides.
    for (tagGPOINT corner : {tagGPOINT{0, 0}, tagGPOINT{10, 0}, tagGPOINT{10, 10}, tagGPOINT{0, 10}})
        EXPECT_TRUE(a.PointInside(corner));
    EXPECT_FALSE(a.PointInside({10.5, 5}));

    tagRECT r{0, 10, 10, 0};
    GClipRect fromInt(r);
    EXPECT_EQ(fromInt.GetRect(), hvs::GRect(kRect));
}
