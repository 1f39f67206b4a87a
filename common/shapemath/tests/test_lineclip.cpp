// Clipping of lines against polygons in integer coordinates.
#include <gtest/gtest.h>

#include <vector>

#include "Helpers.h"

using namespace shapetest;
using hvs::GLine2;
using hvs::GLineClipPolygon;
using hvs::GPoint2;

namespace {

// Compared exactly, without a tolerance, which works because the expected ends are whole numbers.
struct Piece {
    double x1, y1, x2, y2;
    bool operator==(const Piece& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
};

// Keeps the pieces in the order and direction the clipper gives them, so the expected lists fix
// both.
std::vector<Piece> Clip(const GLineClipPolygon& c, double x1, double y1, double x2, double y2) {
    std::vector<GLine2> out;
    c.Clip(GLine2(GPoint2(x1, y1), GPoint2(x2, y2)), out);
    std::vector<Piece> pieces;
    for (const GLine2& l : out)
        pieces.push_back({l.begin.x, l.begin.y, l.end.x, l.end.y});
    return pieces;
}

std::string Show(const std::vector<Piece>& pieces) {
    std::string s;
    for (const Piece& p : pieces)
        s += "(" + std::to_string(p.x1) + "," + std::to_string(p.y1) + ")-(" + std::to_string(p.x2) + "," +
             std::to_string(p.y2) + ") ";
    return s;
}

} // namespace

TEST(LineClip, SegmentsAgainstShapes) {
    const GLineClipPolygon square(MakePolygon({Square(0, 0, 100, 100)}));
    const GLineClipPolygon u(
        MakePolygon({{{0, 0}, {100, 0}, {100, 100}, {60, 100}, {60, 40}, {40, 40}, {40, 100}, {0, 100}}}));
    const GLineClipPolygon diamond(MakePolygon({{{50, 0}, {100, 50}, {50, 100}, {0, 50}}}));
    const GLineClipPolygon holed(MakePolygon({Square(0, 0, 100, 100), Square(30, 30, 70, 70)}));
    struct Case {
        const char* name;
        const GLineClipPolygon* clipper;
        double x1, y1, x2, y2;
        std::vector<Piece> pieces;
    };
    // Pieces run left to right even when the line is given the other way. In the rounding case the
    // right end (50.5,20.6) becomes (51,21), and at x = 0 the line is at about y = 20.2, which
    // gives 20. Of the two lines along edges, the one on the slot's floor is kept whole and the
    // one on the square's bottom edge is dropped.
    const Case cases[] = {
        {"across the square", &square, -50, 50, 150, 50, {{0, 50, 100, 50}}},
        {"given right to left", &square, 150, 50, -50, 50, {{0, 50, 100, 50}}},
        {"inside piece of 2 units is dropped", &square, 98, 50, 150, 50, {}},
        {"inside piece of 3 units is kept", &square, 97, 50, 150, 50, {{97, 50, 100, 50}}},
        {"wholly outside", &square, 200, 0, 300, 50, {}},
        {"ends are rounded", &square, -9.5, 20.4, 50.5, 20.6, {{0, 20, 51, 21}}},
        {"diagonal through corners", &square, -10, -10, 110, 110, {{0, 0, 100, 100}}},
        {"through both arms of the U", &u, -10, 70, 110, 70, {{0, 70, 40, 70}, {60, 70, 100, 70}}},
        {"along the slot's floor stays inside", &u, -10, 40, 110, 40, {{0, 40, 100, 40}}},
        {"through the diamond's vertices", &diamond, -10, 50, 110, 50, {{0, 50, 100, 50}}},
        {"vertical through a vertex", &diamond, 50, -10, 50, 110, {{50, 0, 50, 100}}},
        {"grazing along an edge is not inside", &square, -10, 0, 50, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<Piece> got = Clip(*c.clipper, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(got, c.pieces) << c.name << ": " << Show(got);
    }
    // Several contours become one joined outline: the hole is walked out and
    // back along a bridge, so the outline still bounds the frame.
    std::vector<Piece> frame = Clip(holed, -10, 50, 110, 50);
    // At y = 50 the frame covers 0 to 30 and 70 to 100, 60 units together. Summing lengths leaves
    // open where the bridge splits a piece; x alone is enough because the line is horizontal.
    double length = 0;
    for (const Piece& p : frame)
        length += p.x2 - p.x1;
    EXPECT_EQ(length, 60) << Show(frame);
}

TEST(LineClip, PolylinesAndEmptyClipper) {
    const GLineClipPolygon square(MakePolygon({Square(0, 0, 100, 100)}));
    const tagGPOINT line[] = {{-50, 50}, {50, 50}, {50, 150}};
    std::vector<GLine2> out;
    square.Clip(line, 3, out);
    // Each segment is clipped on its own: the first gives x from 0 to 50, the second y from 50 to
    // 100. They are not joined at the shared vertex (50,50).
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].end.x, 50);
    EXPECT_EQ(out[1].end.y, 100);
    // Emptied before each call so that the size checked next counts that call alone.
    out.clear();
    square.Clip(hvs::GPolyline(line, 3), out);
    EXPECT_EQ(out.size(), 2u);
    out.clear();
    // One point makes no segment, so nothing is added.
    square.Clip(line, 1, out);
    EXPECT_TRUE(out.empty());

    // Without a polygon the clipper lets lines through whole instead of removing them, so callers
    // cannot use an empty clipper to mean that nothing is visible.
    const GLineClipPolygon empty;
    EXPECT_TRUE(empty.GetBBox().IsBogus());
    EXPECT_EQ(Clip(empty, -50, 50, 150, 50), (std::vector<Piece>{{-50, 50, 150, 50}}));
    EXPECT_TRUE(Clip(empty, 0, 0, 2, 2).empty()) << "only the 3-unit rule applies";
    EXPECT_TRUE(GLineClipPolygon(GPolygon()).GetBBox().IsBogus());
}

TEST(LineClip, PointInsideAndCopies) {
    GLineClipPolygon square(MakePolygon({Square(0, 0, 100, 100)}));
    EXPECT_TRUE(square.PointInside({50, 50}));
    EXPECT_FALSE(square.PointInside({50.5, 50})) << "only integral x can be found";
    EXPECT_TRUE(square.PointInside({1, 50})) << "found from the far side";
    // The point at x = 2 has 2 units to either side, below the 3-unit minimum. At {1, 50} in the
    // large square the left side is too short as well, but the right side has 99 units. A false
    // result therefore does not prove that a point is outside.
    GLineClipPolygon thin(MakePolygon({Square(0, 0, 4, 100)}));
    EXPECT_FALSE(thin.PointInside({2, 50})) << "closer than 3 units to the boundary on both sides";
    EXPECT_FALSE(square.PointInside({150, 50}));

    GLineClipPolygon copy(square), assigned;
    assigned = square;
    auto& self = assigned;
    assigned = self;
    for (const GLineClipPolygon* c : {&copy, &assigned}) {
        EXPECT_EQ(c->GetBBox(), square.GetBBox());
        EXPECT_EQ(Clip(*c, -50, 50, 150, 50), (std::vector<Piece>{{0, 50, 100, 50}}));
    }
    // The seed point must survive at index 0; the four corners and the closing repeat then take
    // indexes 1 to 5.
    std::vector<tagGPOINT> outline = {{-1, -1}};
    square.GetPolygon(outline);
    ASSERT_EQ(outline.size(), 6u) << "appended: four edges and the closing point";
    EXPECT_EQ(outline[1].x, 0);
    EXPECT_EQ(outline[5].x, 0);
    EXPECT_EQ(outline[5].y, 0);
}

TEST(LineClip, BuiltFromPointsAndRounded) {
    // Each corner rounds to the nearest whole unit, 0.4 to 0 and 99.5, 99.6 and 100.4 to 100, so
    // the clipper works with the plain square from 0 to 100.
    const tagGPOINT points[] = {{0.4, 0.4}, {99.6, 0}, {99.6, 100.4}, {0, 99.5}};
    const unsigned counts[] = {4};
    GLineClipPolygon c(points, counts, 1);
    EXPECT_EQ(c.GetBBox(), hvs::GRect(0, 100, 100, 0));
    EXPECT_EQ(Clip(c, -50, 50, 150, 50), (std::vector<Piece>{{0, 50, 100, 50}}));
}

TEST(LineClip, CoordinatesBeyondIntRangeAreClamped) {
    const GLineClipPolygon square(MakePolygon({Square(0, 0, 100, 100)}));
    // Both ends lie far outside 32 bits, but clamping moves them only along y = 50, so the cut
    // with the square is unchanged.
    EXPECT_EQ(Clip(square, -1e12, 50, 1e12, 50), (std::vector<Piece>{{0, 50, 100, 50}}));
    const GLineClipPolygon wide(MakePolygon({Square(-3e9, -100, 100, 100)}));
    // The polygon's left edge and the line's start both clamp to INT32_MIN, so the piece begins
    // exactly there and not at -3e9.
    std::vector<Piece> got = Clip(wide, -1e10, 0, 50, 0);
    ASSERT_EQ(got.size(), 1u) << Show(got);
    EXPECT_EQ(got[0].x1, INT32_MIN);
    EXPECT_EQ(got[0].x2, 50);
    EXPECT_TRUE(wide.PointInside({-2e9, 0}));
    // Clamped to the int limits, this polygon is 4294967295 units wide, more than a signed 32-bit
    // difference can hold. The short line must still come back uncut.
    const GLineClipPolygon everything(MakePolygon({Square(-3e9, -100, 3e9, 100)}));
    EXPECT_EQ(Clip(everything, -50, 50, 150, 50), (std::vector<Piece>{{-50, 50, 150, 50}}));
}
