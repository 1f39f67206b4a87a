// Arcs, pies and chords as the ellipse of their box cut by the radials
// through the given points, and styled pens around curves.
#include "GdiTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using namespace gditest;

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kGrey = RGB(128, 128, 128);

// Rows of the canvas: '#' the pen, 'o' the grey brush, '.' untouched.
std::string PenAndBrush(const Canvas& c, int width, int height) {
    std::string s;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            COLORREF v = c.At(x, y);
            s += v == kWhite ? '.' : v == kBlack ? '#' : v == kGrey ? 'o' : '?';
        }
        s += '\n';
    }
    return s;
}

struct Figure {
    const char* name;
    std::function<void(HDC)> draw;
};

class Arcs : public ::testing::Test {
protected:
    Arcs() : c(24, 24) {
        brush = CreateSolidBrush(kGrey);
        SelectObject(c.dc, brush);
    }
    ~Arcs() override {
        SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(brush);
    }
    std::string Draw(const std::function<void(HDC)>& draw, int w = 12, int h = 12) {
        c.Clear(kWhite);
        draw(c.dc);
        return PenAndBrush(c, w, h);
    }
    Canvas c;
    HBRUSH brush;
};

TEST_F(Arcs, AQuarterPieIsTheQuadrantOfItsEllipse) {
    // East to north, counter-clockwise: the upper right quarter of
    // Ellipse(0, 0, 11, 11), its radials along the middle row and column.
    EXPECT_EQ(Draw([](HDC dc) { Pie(dc, 0, 0, 11, 11, 11, 5, 5, 0); }),
              Rows({".....###....", ".....#oo#...", ".....#ooo#..", ".....#oooo#.", ".....#oooo#.",
                    ".....######.", "............", "............", "............", "............",
                    "............", "............"}));
    // Without a pen the inside is a pixel smaller at the right and bottom, as
    // for Ellipse.
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    EXPECT_EQ(Draw([](HDC dc) { Pie(dc, 0, 0, 11, 11, 11, 5, 5, 0); }),
              Rows({".....oo.....", ".....oooo...", ".....oooo...", ".....ooooo..", ".....ooooo..",
                    "............", "............", "............", "............", "............",
                    "............", "............"}));
}

// A centre on a pixel edge: each radial starts from the centre pixel on its
// own side, so radials along the middle row and column are straight.
TEST_F(Arcs, RadialsFromACentreOnAPixelEdgeStayInTheirRowAndColumn) {
    EXPECT_EQ(Draw([](HDC dc) { Pie(dc, 0, 0, 12, 12, 12, 6, 6, 0); }),
              Rows({"......##....", "......#o##..", "......#ooo#.", "......#ooo#.", "......#oooo#",
                    "......#oooo#", "......######", "............", "............", "............",
                    "............", "............"}));
    EXPECT_EQ(Draw([](HDC dc) { Pie(dc, 0, 0, 12, 12, 0, 6, 6, 12); }),
              Rows({"............", "............", "............", "............", "............",
                    "............", "#######.....", "#ooooo#.....", ".#oooo#.....", ".#oooo#.....",
                    "..##oo#.....", "....###....."}));
}

TEST_F(Arcs, AnArcIsTheEllipseRingBetweenItsRadials) {
    const std::string ring = Draw([](HDC dc) {
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        Ellipse(dc, 0, 0, 11, 7);
    });
    const std::string upper = Draw([](HDC dc) { Arc(dc, 0, 0, 11, 7, 11, 3, 0, 3); });
    EXPECT_EQ(upper, Rows({"...#####....", ".##.....##..", "#.........#.", "#.........#.", "............",
                           "............", "............", "............", "............", "............",
                           "............", "............"}));
    // Upper and lower halves together are the whole ring: every arc pixel is
    // one of Ellipse's, and none is missing.
    const std::string lower = Draw([](HDC dc) { Arc(dc, 0, 0, 11, 7, 0, 3, 11, 3); });
    for (size_t i = 0; i < ring.size(); ++i) {
        EXPECT_EQ(ring[i] == '#', upper[i] == '#' || lower[i] == '#') << i;
        EXPECT_FALSE(upper[i] == '#' && ring[i] != '#') << i;
    }
    // The same radials both ways round give the same point, so the whole
    // ellipse is drawn.
    EXPECT_EQ(Draw([](HDC dc) { Arc(dc, 0, 0, 11, 7, 11, 3, 11, 3); }), ring);
}

TEST_F(Arcs, ArcToDrawsALineToTheArcThenTheArc) {
    const std::string arc = Draw([](HDC dc) { Arc(dc, 0, 0, 11, 7, 11, 3, 0, 3); }, 12, 12);
    const std::string arcTo = Draw(
        [](HDC dc) {
            MoveToEx(dc, 10, 11, nullptr);
            ArcTo(dc, 0, 0, 11, 7, 11, 3, 0, 3);
        },
        12, 12);
    for (size_t i = 0; i < arc.size(); ++i) {
        if (arc[i] == '#') {
            EXPECT_EQ(arcTo[i], '#') << i;
        }
    }
    EXPECT_EQ(arcTo[11 * 13 + 10], '#') << "the line starts at the position";
    EXPECT_EQ(arcTo[7 * 13 + 10], '#');
    POINT p;
    GetCurrentPositionEx(c.dc, &p);
    EXPECT_EQ(p.x, 0) << "the arc's last pixel";
    EXPECT_EQ(p.y, 3);
}

TEST_F(Arcs, ClockwiseSweepsTheOtherWayRound) {
    const auto clockwise = [](HDC dc) {
        SetArcDirection(dc, AD_CLOCKWISE);
        Pie(dc, 0, 0, 21, 15, 21, 3, 4, 0);
        SetArcDirection(dc, AD_COUNTERCLOCKWISE);
    };
    const auto swapped = [](HDC dc) { Pie(dc, 0, 0, 21, 15, 4, 0, 21, 3); };
    EXPECT_EQ(Draw(clockwise, 24, 24), Draw(swapped, 24, 24));
    EXPECT_EQ(GetArcDirection(c.dc), AD_COUNTERCLOCKWISE);
}

TEST_F(Arcs, MirroredRadialsGiveMirroredFigures) {
    // Pies east to north and north to west; chords over the top and the
    // bottom, the box odd so that its centre is a pixel's.
    const std::string right = Draw([](HDC dc) { Pie(dc, 0, 0, 15, 11, 15, 2, 7, 0); }, 15, 11);
    const std::string left = Draw([](HDC dc) { Pie(dc, 0, 0, 15, 11, 7, 0, -1, 2); }, 15, 11);
    const std::string top = Draw([](HDC dc) { Chord(dc, 0, 0, 15, 11, 15, 4, -1, 4); }, 15, 11);
    const std::string bottom = Draw([](HDC dc) { Chord(dc, 0, 0, 15, 11, -1, 6, 15, 6); }, 15, 11);
    auto at = [](const std::string& pic, int x, int y) { return pic[size_t(y) * 16 + size_t(x)]; };
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 15; ++x) {
            EXPECT_EQ(at(right, x, y), at(left, 14 - x, y)) << x << ',' << y;
            EXPECT_EQ(at(top, x, y), at(bottom, x, 10 - y)) << x << ',' << y;
        }
    EXPECT_NE(right.find('o'), std::string::npos);
    EXPECT_NE(top.find('o'), std::string::npos);
}

TEST_F(Arcs, EachPixelIsPaintedOnce) {
    // Under R2_XORPEN with white on white, a pixel painted once turns black
    // and one painted twice turns white again: the black pixels are exactly
    // those the figure covers.
    const Figure figures[] = {
        {"pie", [](HDC dc) { Pie(dc, 1, 1, 22, 18, 22, 4, 3, 1); }},
        {"pie over half a turn", [](HDC dc) { Pie(dc, 1, 1, 22, 18, 22, 17, 0, 17); }},
        {"chord", [](HDC dc) { Chord(dc, 1, 1, 22, 18, 22, 4, 1, 16); }},
        {"arc", [](HDC dc) { Arc(dc, 1, 1, 22, 18, 22, 4, 1, 16); }},
    };
    HPEN white = CreatePen(PS_SOLID, 1, kWhite);
    HBRUSH whiteBrush = CreateSolidBrush(kWhite);
    for (const Figure& f : figures) {
        SCOPED_TRACE(f.name);
        const std::string covered = Draw(f.draw, 24, 24);
        const std::string xored = Draw(
            [&](HDC dc) {
                HGDIOBJ oldPen = SelectObject(dc, white), oldBrush = SelectObject(dc, whiteBrush);
                SetROP2(dc, R2_XORPEN);
                f.draw(dc);
                SetROP2(dc, R2_COPYPEN);
                SelectObject(dc, oldPen);
                SelectObject(dc, oldBrush);
            },
            24, 24);
        for (size_t i = 0; i < covered.size(); ++i)
            if (covered[i] != '\n') {
                EXPECT_EQ(covered[i] != '.', xored[i] == '#') << i % 25 << ',' << i / 25;
            }
    }
    DeleteObject(white);
    DeleteObject(whiteBrush);
}

TEST_F(Arcs, FiguresStayInsideRightAndBottomLessOne) {
    const Figure figures[] = {
        {"pie", [](HDC dc) { Pie(dc, 2, 3, 19, 20, 19, 3, 2, 3); }},
        {"chord", [](HDC dc) { Chord(dc, 2, 3, 19, 20, 19, 20, 2, 3); }},
        {"arc", [](HDC dc) { Arc(dc, 2, 3, 19, 20, 19, 20, 2, 20); }},
    };
    for (const Figure& f : figures) {
        SCOPED_TRACE(f.name);
        const std::string pic = Draw(f.draw, 24, 24);
        int minX = 99, maxX = -1, minY = 99, maxY = -1;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                if (pic[size_t(y) * 25 + size_t(x)] != '.') {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
        EXPECT_GE(minX, 2);
        EXPECT_LE(maxX, 18);
        EXPECT_GE(minY, 3);
        EXPECT_LE(maxY, 19);
    }
}

TEST_F(Arcs, StyledPensDashAroundTheCurve) {
    // Dots of three on a grey background: the ring of the solid pen, half of
    // it in the pen's colour, the rest in the background colour when opaque.
    const std::string solid = Draw([](HDC dc) { Ellipse(dc, 0, 0, 23, 17); }, 24, 24);
    HPEN dots = CreatePen(PS_DOT, 1, kBlack);
    SelectObject(c.dc, dots);
    SetBkColor(c.dc, RGB(255, 0, 0));
    const std::string dotted = Draw([](HDC dc) { Ellipse(dc, 0, 0, 23, 17); }, 24, 24);
    int on = 0, gap = 0;
    for (size_t i = 0; i < solid.size(); ++i) {
        EXPECT_EQ(solid[i] == '#', dotted[i] == '#' || dotted[i] == '?') << i;
        EXPECT_EQ(solid[i] == 'o', dotted[i] == 'o') << i;
        on += dotted[i] == '#';
        gap += dotted[i] == '?';
    }
    EXPECT_GT(on, 0);
    EXPECT_LE(std::abs(on - gap), 3) << "dots and gaps alternate around the whole ring";
    // The arc's dashes start at its start point: the pixel on the middle row.
    const std::string arc = Draw([](HDC dc) { Arc(dc, 0, 0, 23, 17, 23, 8, 11, 0); }, 24, 24);
    EXPECT_EQ(arc[8 * 25 + 22], '#');
    EXPECT_EQ(arc[7 * 25 + 22], '#');
    EXPECT_EQ(arc[6 * 25 + 22], '#');
    EXPECT_EQ(arc[5 * 25 + 21], '?') << "the first gap, three ring pixels on";
    // Transparent gaps leave what is there.
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    const std::string solidBox = Draw([](HDC dc) { RoundRect(dc, 0, 0, 23, 17, 8, 8); }, 24, 24);
    SelectObject(c.dc, dots);
    SetBkMode(c.dc, TRANSPARENT);
    const std::string transparent = Draw([](HDC dc) { RoundRect(dc, 0, 0, 23, 17, 8, 8); }, 24, 24);
    int left = 0;
    for (size_t i = 0; i < solidBox.size(); ++i) {
        if (solidBox[i] == '#')
            EXPECT_TRUE(transparent[i] == '#' || transparent[i] == '.') << i;
        else
            EXPECT_EQ(transparent[i], solidBox[i]) << i;
        left += solidBox[i] == '#' && transparent[i] == '.';
    }
    EXPECT_GT(left, 10);
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(dots);
}

TEST_F(Arcs, HugeFiguresDrawTheirVisiblePart) {
    // A pie far larger than the surface: its radials still meet at the
    // centre and only the swept quarter is filled.
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    const std::string pic =
        Draw([](HDC dc) { Pie(dc, -200000, -200000, 200012, 200012, 400000, 5, 5, -400000); }, 24, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            EXPECT_EQ(pic[size_t(y) * 25 + size_t(x)] == 'o', x >= 5 && y <= 5) << x << ',' << y;
}

TEST_F(Arcs, APenWiderThanTheSurfacePaintsEachPixelOnce) {
    // Every piece of such a stroke holds the whole surface; under XOR white on
    // white each pixel still turns black once, however wide the pen.
    for (int width : {200, 100000, 1 << 24}) {
        SCOPED_TRACE(width);
        LOGBRUSH lb{BS_SOLID, kWhite, 0};
        HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, DWORD(width), &lb,
                                0, nullptr);
        ASSERT_NE(pen, nullptr);
        const std::string pic = Draw(
            [&](HDC dc) {
                HGDIOBJ old = SelectObject(dc, pen);
                SetROP2(dc, R2_XORPEN);
                // The bottom of a circle of radius 5000 runs through the surface.
                Arc(dc, -4988, -9988, 5012, 12, -4988, -4988, 5012, -4988);
                SetROP2(dc, R2_COPYPEN);
                SelectObject(dc, old);
            },
            24, 24);
        EXPECT_EQ(std::count(pic.begin(), pic.end(), '#'), 24 * 24);
        DeleteObject(pen);
    }
}

TEST_F(Arcs, HugeDashedOutlinesWalkOnlyTheirVisiblePart) {
    // A dashed round rectangle millions of pixels wide whose flat top edge
    // crosses the surface: the dashes show on that edge, and the work is
    // bounded by the surface (a walk of the whole outline took many seconds).
    HPEN dots = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    SelectObject(c.dc, dots);
    SelectObject(c.dc, GetStockObject(NULL_BRUSH));
    const std::string pic =
        Draw([](HDC dc) { RoundRect(dc, -3000000, 4, 3000000, 3000000, 16, 16); }, 24, 24);
    int inked = 0;
    for (int x = 0; x < 24; ++x)
        inked += pic[4 * 25 + size_t(x)] == '#';
    EXPECT_GT(inked, 4);
    EXPECT_LT(inked, 24);
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(dots);
}

} // namespace
