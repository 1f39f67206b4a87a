// Pixel rules of the rasteriser at every depth: exclusive right and bottom
// edges, the omitted last pixel of a line, outlines inside right-1 and
// bottom-1, pixel centres and the top-left rule for polygons.
#include "GdiTestUtil.h"

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

using namespace gditest;

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

class RasterDepth : public ::testing::TestWithParam<int> {};

std::string DepthName(const ::testing::TestParamInfo<int>& info) {
    return std::to_string(info.param) + "bpp";
}

TEST_P(RasterDepth, FillRectCoversLeftTopInclusiveRightBottomExclusive) {
    Canvas c(8, 7, GetParam());
    RECT r{2, 2, 6, 5};
    FillRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(c.Picture(),
              Rows({"........", "........", "..####..", "..####..", "..####..", "........", "........"}));
}

TEST_P(RasterDepth, LineToLeavesOutItsLastPixel) {
    Canvas c(12, 2, GetParam());
    MoveToEx(c.dc, 0, 0, nullptr);
    LineTo(c.dc, 10, 0);
    EXPECT_EQ(c.Picture(), Rows({"##########..", "............"}));
    POINT p;
    GetCurrentPositionEx(c.dc, &p);
    EXPECT_EQ(p.x, 10);
}

TEST_P(RasterDepth, RectangleOutlinesInsideRightAndBottomLessOne) {
    Canvas c(22, 22, GetParam());
    HGDIOBJ brush = SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    SetROP2(c.dc, R2_COPYPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    Rectangle(c.dc, 10, 10, 20, 20);
    // Outline on 10 and 19, interior 11..18 in the (black) brush.
    for (int i = 10; i <= 19; ++i) {
        EXPECT_EQ(c.At(i, 10), kBlack);
        EXPECT_EQ(c.At(i, 19), kBlack);
        EXPECT_EQ(c.At(10, i), kBlack);
        EXPECT_EQ(c.At(19, i), kBlack);
        EXPECT_EQ(c.At(i, 20), kWhite);
        EXPECT_EQ(c.At(20, i), kWhite);
    }
    EXPECT_EQ(c.Count(kBlack), 100);
    // With the null brush only the outline shows.
    c.Clear(kWhite);
    SelectObject(c.dc, GetStockObject(NULL_BRUSH));
    Rectangle(c.dc, 10, 10, 20, 20);
    EXPECT_EQ(c.Count(kBlack), 36);
    EXPECT_EQ(c.At(15, 15), kWhite);
    SelectObject(c.dc, brush);
    DeleteObject(pen);
}

TEST_P(RasterDepth, NullPenShrinksTheRectangleInterior) {
    Canvas c(8, 8, GetParam());
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    Rectangle(c.dc, 1, 1, 5, 4);
    EXPECT_EQ(c.Picture(), Rows({"........", ".###....", ".###....", "........", "........", "........",
                                 "........", "........"}));
}

TEST_P(RasterDepth, StarIsHollowUnderAlternateAndFullUnderWinding) {
    Canvas c(21, 21, GetParam());
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    const POINT star[5] = {{10, 0}, {16, 20}, {0, 7}, {20, 7}, {4, 20}};
    Polygon(c.dc, star, 5);
    EXPECT_EQ(c.At(10, 11), kWhite); // the pentagon in the middle crosses twice
    EXPECT_EQ(c.At(10, 3), kBlack);  // a point
    int alternate = c.Count(kBlack);
    c.Clear(kWhite);
    SetPolyFillMode(c.dc, WINDING);
    Polygon(c.dc, star, 5);
    EXPECT_EQ(c.At(10, 11), kBlack);
    EXPECT_GT(c.Count(kBlack), alternate);
}

TEST_P(RasterDepth, EdgeSharingPolygonsUnderXorCoverTheirUnionOnce) {
    Canvas c(16, 12, GetParam(), kBlack);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    SetROP2(c.dc, R2_XORPEN);
    // Two triangles sharing a slanted edge, and a square sharing its left
    // edge with their right one.
    const POINT a[3] = {{1, 1}, {11, 1}, {1, 10}};
    const POINT b[3] = {{11, 1}, {11, 10}, {1, 10}};
    const POINT d[4] = {{11, 1}, {15, 1}, {15, 10}, {11, 10}};
    Polygon(c.dc, a, 3);
    Polygon(c.dc, b, 3);
    Polygon(c.dc, d, 4);
    std::string expected;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x)
            expected += (x >= 1 && x < 15 && y >= 1 && y < 10) ? '#' : '.';
        expected += '\n';
    }
    EXPECT_EQ(c.Picture(kBlack), expected);
}

TEST_P(RasterDepth, EllipseIsSymmetricAndTouchesItsBox) {
    Canvas c(13, 9, GetParam());
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    Ellipse(c.dc, 0, 0, 11, 7);
    std::string pic = c.Picture();
    std::vector<std::string> rows;
    for (size_t at = 0; at < pic.size(); at = pic.find('\n', at) + 1)
        rows.push_back(pic.substr(at, pic.find('\n', at) - at));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 11; ++x) {
            EXPECT_EQ(rows[size_t(y)][size_t(x)], rows[size_t(y)][size_t(10 - x)]) << x << "," << y;
            EXPECT_EQ(rows[size_t(y)][size_t(x)], rows[size_t(6 - y)][size_t(x)]) << x << "," << y;
        }
    EXPECT_EQ(c.At(0, 3), kBlack);
    EXPECT_EQ(c.At(10, 3), kBlack);
    EXPECT_EQ(c.At(5, 0), kBlack);
    EXPECT_EQ(c.At(5, 6), kBlack);
    EXPECT_EQ(rows[7], ".............");
    for (int y = 0; y < 9; ++y)
        EXPECT_EQ(rows[size_t(y)].substr(11), "..");
    EXPECT_EQ(c.At(0, 0), kWhite);
}

INSTANTIATE_TEST_SUITE_P(Depths, RasterDepth, ::testing::ValuesIn(kDepths), DepthName);

TEST(Raster, PolygonTakesPixelCentresWithTheTopLeftRule) {
    Canvas c(8, 8);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    // A square on integer corners fills exactly like FillRect.
    const POINT square[4] = {{2, 2}, {6, 2}, {6, 5}, {2, 5}};
    Polygon(c.dc, square, 4);
    EXPECT_EQ(c.Picture(), Rows({"........", "........", "..####..", "..####..", "..####..", "........",
                                 "........", "........"}));
    c.Clear(kWhite);
    // A right triangle: row y holds the centres left of the hypotenuse; a
    // centre on it (a right edge) stays out.
    const POINT tri[3] = {{0, 0}, {6, 0}, {0, 6}};
    Polygon(c.dc, tri, 3);
    EXPECT_EQ(c.Picture(), Rows({"#####...", "####....", "###.....", "##......", "#.......", "........",
                                 "........", "........"}));
}

// Integer polygons whose edges miss every pixel centre, against fills made
// by independent software (tests/data/cairo_polygons.py).
TEST(Raster, PolygonsMatchTheReferenceFills) {
    std::ifstream in(testkit::DataPath("cairo_polygons.txt"));
    ASSERT_TRUE(in) << "missing fixture";
    const int size = 32;
    Canvas c(size, size);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    std::string line;
    int polygons = 0;
    while (std::getline(in, line)) {
        std::istringstream head(line);
        std::string word, mode;
        int n = 0;
        head >> word >> mode >> n;
        ASSERT_EQ(word, "polygon");
        std::vector<POINT> pts(static_cast<size_t>(n));
        for (POINT& p : pts)
            head >> p.x >> p.y;
        std::string expected;
        for (int y = 0; y < size && std::getline(in, word); ++y)
            expected += word + "\n";
        c.Clear(RGB(255, 255, 255));
        SetPolyFillMode(c.dc, mode == "winding" ? WINDING : ALTERNATE);
        Polygon(c.dc, pts.data(), n);
        EXPECT_EQ(c.Picture(), expected) << line;
        ++polygons;
    }
    EXPECT_EQ(polygons, 40);
}

TEST(Raster, PolygonRegionHoldsTheFillsPixels) {
    Canvas c(20, 20);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    const POINT pts[5] = {{3, 1}, {17, 4}, {12, 18}, {9, 7}, {1, 15}};
    Polygon(c.dc, pts, 5);
    HRGN rgn = CreatePolygonRgn(pts, 5, ALTERNATE);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(PtInRegion(rgn, x, y) != 0, c.At(x, y) == kBlack) << x << "," << y;
    DeleteObject(rgn);
}

TEST(Raster, DashesCarryAcrossVerticesAndGapsTakeTheBackground) {
    Canvas c(40, 3);
    HPEN pen = CreatePen(PS_DOT, 1, kBlack);
    SelectObject(c.dc, pen);
    SetBkColor(c.dc, RGB(255, 0, 0));
    SetBkMode(c.dc, TRANSPARENT);
    // Dots of three on, three off; the corner at x=4 does not restart them.
    const POINT line[3] = {{0, 1}, {4, 1}, {12, 1}};
    Polyline(c.dc, line, 3);
    std::string row;
    for (int x = 0; x < 13; ++x)
        row += c.At(x, 1) == kBlack ? '#' : '.';
    EXPECT_EQ(row, "###...###....");
    SetBkMode(c.dc, OPAQUE);
    MoveToEx(c.dc, 0, 2, nullptr);
    LineTo(c.dc, 12, 2);
    EXPECT_EQ(c.At(3, 2), RGB(255, 0, 0));
    EXPECT_EQ(c.At(6, 2), kBlack);
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(Raster, WidePenIsSolidAndRound) {
    Canvas c(20, 20);
    HPEN pen = CreatePen(PS_DASH, 5, kBlack);
    LOGPEN lp;
    ASSERT_EQ(GetObject(pen, sizeof lp, &lp), int(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, UINT(PS_SOLID));
    SelectObject(c.dc, pen);
    MoveToEx(c.dc, 5, 10, nullptr);
    LineTo(c.dc, 15, 10);
    for (int x = 5; x <= 15; ++x)
        for (int y = 8; y <= 12; ++y)
            EXPECT_EQ(c.At(x, y), kBlack) << x << "," << y;
    EXPECT_EQ(c.At(10, 7), kWhite);
    EXPECT_EQ(c.At(10, 13), kWhite);
    // Round ends reach beyond the end points, but not at the corners.
    EXPECT_EQ(c.At(3, 10), kBlack);
    EXPECT_EQ(c.At(3, 8), kWhite);
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(Raster, PieChordAndArcStayInTheirBoxAndSweep) {
    Canvas c(24, 24);
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    // A quarter from east to north, counter-clockwise: the upper right.
    Pie(c.dc, 0, 0, 21, 21, 21, 10, 10, 0);
    EXPECT_EQ(c.At(15, 5), kBlack);
    EXPECT_EQ(c.At(5, 5), kWhite);
    EXPECT_EQ(c.At(15, 15), kWhite);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(c.At(21, i), kWhite);
        EXPECT_EQ(c.At(i, 21), kWhite);
    }
    // Clockwise, the same radials sweep the other three quarters.
    c.Clear(kWhite);
    SetArcDirection(c.dc, AD_CLOCKWISE);
    Pie(c.dc, 0, 0, 21, 21, 21, 10, 10, 0);
    EXPECT_EQ(c.At(15, 5), kWhite);
    EXPECT_EQ(c.At(5, 15), kBlack);
    SetArcDirection(c.dc, AD_COUNTERCLOCKWISE);
    // A chord across the middle fills the top half only.
    c.Clear(kWhite);
    Chord(c.dc, 0, 0, 21, 21, 21, 10, 0, 10);
    EXPECT_EQ(c.At(10, 4), kBlack);
    EXPECT_EQ(c.At(10, 16), kWhite);
    // An arc draws its curve and fills nothing.
    c.Clear(kWhite);
    Arc(c.dc, 0, 0, 21, 21, 21, 10, 0, 10);
    EXPECT_EQ(c.At(10, 0), kBlack);
    EXPECT_EQ(c.At(10, 4), kWhite);
}

TEST(Raster, RoundRectCutsItsCorners) {
    Canvas c(12, 12);
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    RoundRect(c.dc, 0, 0, 12, 12, 6, 6);
    EXPECT_EQ(c.At(0, 0), kWhite);
    EXPECT_EQ(c.At(11, 11), kWhite);
    EXPECT_EQ(c.At(6, 0), kBlack);
    EXPECT_EQ(c.At(0, 6), kBlack);
    EXPECT_EQ(c.At(11, 6), kBlack);
    EXPECT_EQ(c.At(6, 11), kBlack);
}

TEST(Raster, HugeCoordinatesDrawRight) {
    Canvas c(10, 10);
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    // Beyond 16 bits nothing wraps: the rectangle covers the canvas.
    Rectangle(c.dc, -70000, -70000, 70000, 70000);
    EXPECT_EQ(c.Count(kBlack), 100);
    c.Clear(kWhite);
    // A line from far away still lands on the grid where it should.
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    MoveToEx(c.dc, -2000000000, 5, nullptr);
    LineTo(c.dc, 2000000000, 5);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(c.At(x, 5), kBlack);
    EXPECT_EQ(c.Count(kBlack), 10);
    c.Clear(kWhite);
    const POINT tri[3] = {{0, 0}, {40000, 0}, {0, 40000}};
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    Polygon(c.dc, tri, 3);
    EXPECT_EQ(c.Count(kBlack), 100);
    c.Clear(kWhite);
    Ellipse(c.dc, -100000, -100000, 100000, 100000);
    EXPECT_EQ(c.Count(kBlack), 100);
}

TEST(Raster, MonochromePatternPaintsZeroBitsInTextColour) {
    Canvas c(8, 2);
    const uint8_t rows[16] = {0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0};
    HBITMAP mono = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(mono);
    SetTextColor(c.dc, RGB(255, 0, 0));
    SetBkColor(c.dc, RGB(0, 0, 255));
    RECT r{0, 0, 8, 2};
    FillRect(c.dc, &r, brush);
    // Row 0 is 01010101: the 0 bits red, the 1 bits blue.
    EXPECT_EQ(c.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(c.At(1, 0), RGB(0, 0, 255));
    EXPECT_EQ(c.At(0, 1), RGB(0, 0, 255));
    DeleteObject(brush);
    DeleteObject(mono);
}

TEST(Raster, InvertRectAndPatBltUseTheSameEdges) {
    Canvas c(6, 4, 8);
    RECT r{1, 1, 3, 3};
    InvertRect(c.dc, &r);
    EXPECT_EQ(c.Count(kWhite), 20);
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    PatBlt(c.dc, 3, 0, 3, 1, PATCOPY);
    EXPECT_EQ(c.Picture(), Rows({"...###", ".##...", ".##...", "......"}));
}

TEST(Raster, ClipRegionLimitsEveryPrimitive) {
    Canvas c(10, 10);
    HRGN clip = CreateRectRgn(2, 2, 5, 5);
    HRGN hole = CreateRectRgn(3, 3, 4, 4);
    CombineRgn(clip, clip, hole, RGN_DIFF);
    SelectClipRgn(c.dc, clip);
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    Rectangle(c.dc, 0, 0, 10, 10);
    EXPECT_EQ(c.Count(kBlack), 8);
    EXPECT_EQ(c.At(3, 3), kWhite);
    EXPECT_EQ(GetPixel(c.dc, 3, 3), CLR_INVALID);
    EXPECT_EQ(GetPixel(c.dc, 2, 2), kBlack);
    DeleteObject(clip);
    DeleteObject(hole);
}

// Integers in [0, range) from a seeded linear congruential generator.
class Seeded {
public:
    explicit Seeded(uint64_t seed) : state_(seed) {}
    int operator()(int range) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return int((state_ >> 33) % uint64_t(range));
    }

private:
    uint64_t state_;
};

// Solid strokes with the copy pen on true-colour surfaces take fast paths (a
// thin line written straight into the rows, a wide stroke filled piece by
// piece); every other raster operation takes the general ones. On black, a
// white XOR pen leaves white exactly where the general path painted, so the
// two pictures must be each other's inverse, pixel for pixel.
struct StrokeCase {
    const char* name;
    DWORD style; // of a cosmetic pen: PS_SOLID or a dash style
    int width;   // 0: a cosmetic pen
    int points;  // per figure; 0: closed figures of 3 to 6 points
    int clip;    // 0 none, 1 a rectangle, 2 a rectangle with a hole, 3 a region of many bands
    int bpp = 32;
};

void PrintTo(const StrokeCase& k, std::ostream* os) {
    *os << k.name;
}

class StrokePaths : public ::testing::TestWithParam<StrokeCase> {};

HPEN StrokePen(const StrokeCase& k, COLORREF color) {
    if (k.width == 0)
        return CreatePen(int(k.style), 0, color);
    LOGBRUSH brush{BS_SOLID, color, 0};
    return ExtCreatePen(PS_GEOMETRIC | k.style, DWORD(k.width), &brush, 0, nullptr);
}

void SetStrokeClip(HDC dc, int clip) {
    if (clip == 0)
        return;
    if (clip == 3) {
        // A band for every row, and rows between two pieces with none.
        const POINT diamond[4] = {{23, 2}, {44, 18}, {23, 26}, {2, 18}};
        HRGN r = CreatePolygonRgn(diamond, 4, ALTERNATE);
        HRGN below = CreateRectRgn(8, 30, 40, 37);
        CombineRgn(r, r, below, RGN_OR);
        SelectClipRgn(dc, r);
        DeleteObject(below);
        DeleteObject(r);
        return;
    }
    HRGN r = CreateRectRgn(5, 4, 41, 33);
    if (clip == 2) {
        HRGN hole = CreateRectRgn(15, 12, 27, 20);
        CombineRgn(r, r, hole, RGN_DIFF);
        DeleteObject(hole);
    }
    SelectClipRgn(dc, r);
    DeleteObject(r);
}

TEST_P(StrokePaths, FastAndGeneralPathsPaintTheSamePixels) {
    const StrokeCase& k = GetParam();
    const int w = 48, h = 40;
    Canvas copy(w, h, k.bpp), xored(w, h, k.bpp, kBlack);
    HPEN black = StrokePen(k, kBlack), white = StrokePen(k, kWhite);
    SelectObject(copy.dc, black);
    SelectObject(xored.dc, white);
    SelectObject(copy.dc, GetStockObject(NULL_BRUSH));
    SelectObject(xored.dc, GetStockObject(NULL_BRUSH));
    SetROP2(xored.dc, R2_XORPEN);
    SetStrokeClip(copy.dc, k.clip);
    SetStrokeClip(xored.dc, k.clip);
    // Dash gaps are left alone, or the background colour would paint them.
    SetBkMode(copy.dc, TRANSPARENT);
    SetBkMode(xored.dc, TRANSPARENT);
    Seeded next(0x9E3779B97F4A7C15ull ^ uint64_t(k.width * 131 + k.points * 7 + k.clip));
    for (int figure = 0; figure < 150; ++figure) {
        copy.Clear(kWhite);
        xored.Clear(kBlack);
        int n = k.points ? k.points : 3 + next(4);
        std::vector<POINT> p(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            // Some points repeat the one before, some lie off the surface,
            // some figures are tiny.
            if (i > 0 && next(8) == 0)
                p[size_t(i)] = p[size_t(i - 1)];
            else if (figure % 5 == 0)
                p[size_t(i)] = POINT{20 + next(5), 18 + next(5)};
            else
                p[size_t(i)] = POINT{next(w + 40) - 20, next(h + 40) - 20};
        }
        for (HDC dc : {copy.dc, xored.dc}) {
            if (k.points)
                Polyline(dc, p.data(), n);
            else
                Polygon(dc, p.data(), n);
        }
        int differ = 0;
        if (k.bpp == 32) {
            const auto* a = static_cast<const uint32_t*>(copy.bits);
            const auto* b = static_cast<const uint32_t*>(xored.bits);
            for (int i = 0; i < w * h; ++i)
                differ += ((a[i] ^ b[i]) & 0xFFFFFFu) != 0xFFFFFFu;
        } else {
            differ = copy.Picture() != xored.Picture(kBlack);
        }
        ASSERT_EQ(differ, 0) << "figure " << figure << "\n"
                             << copy.Picture() << "\n"
                             << xored.Picture(kBlack);
    }
    SelectObject(copy.dc, GetStockObject(BLACK_PEN));
    SelectObject(xored.dc, GetStockObject(BLACK_PEN));
    DeleteObject(black);
    DeleteObject(white);
}

const StrokeCase kStrokeCases[] = {
    {"ThinLines", PS_SOLID, 0, 2, 0},
    {"ThinLinesClipped", PS_SOLID, 0, 2, 1},
    {"ThinLinesInARegion", PS_SOLID, 0, 2, 2},
    {"TwoPixelsRound", PS_ENDCAP_ROUND | PS_JOIN_ROUND, 2, 5, 0},
    {"FivePixelsRound", PS_ENDCAP_ROUND | PS_JOIN_ROUND, 5, 5, 0},
    {"FivePixelsRoundClipped", PS_ENDCAP_ROUND | PS_JOIN_ROUND, 5, 5, 1},
    {"FivePixelsRoundInARegion", PS_ENDCAP_ROUND | PS_JOIN_ROUND, 5, 5, 2},
    {"SixPixelsSquareMiter", PS_ENDCAP_SQUARE | PS_JOIN_MITER, 6, 4, 0},
    {"ThreePixelsFlatBevel", PS_ENDCAP_FLAT | PS_JOIN_BEVEL, 3, 6, 0},
    {"NinePixelsClosed", PS_JOIN_ROUND, 9, 0, 0},
    {"FourPixelsClosedMiter", PS_JOIN_MITER, 4, 0, 1},
    {"FivePixelsRoundAt8Bits", PS_ENDCAP_ROUND | PS_JOIN_ROUND, 5, 5, 0, 8},
    {"ThreePixelsSquareAt1Bit", PS_ENDCAP_SQUARE | PS_JOIN_BEVEL, 3, 5, 1, 1},
    {"ThinLinesAt24Bits", PS_SOLID, 0, 2, 0, 24},
    {"ThinLinesAt24BitsClipped", PS_SOLID, 0, 2, 1, 24},
    {"ThinLinesAt24BitsInARegion", PS_SOLID, 0, 2, 2, 24},
    {"ThinLinesInBandsAt24Bits", PS_SOLID, 0, 2, 3, 24},
    {"ThinLinesInBands", PS_SOLID, 0, 2, 3},
    {"DashedLinesAt24Bits", PS_DASHDOT, 0, 2, 0, 24},
    {"DashedLines", PS_DASH, 0, 2, 0},
    {"DashedLinesInBandsAt24Bits", PS_DASH, 0, 2, 3, 24},
};

INSTANTIATE_TEST_SUITE_P(Raster, StrokePaths, ::testing::ValuesIn(kStrokeCases),
                         [](const ::testing::TestParamInfo<StrokeCase>& info) { return info.param.name; });

// Fills with the copy brush take fast paths at 24 and 32 bits (spans written
// straight into the rows, several pixels a store); XOR takes the general
// pixel-by-pixel path. A fill paints each pixel once, so on black the XOR
// picture must equal the copy, byte for byte, padding and all, over seeded
// random polygons with holes, crossings and points off the surface.
struct FillCase {
    const char* name;
    int bpp;
    int clip; // as SetStrokeClip
    int mode; // ALTERNATE or WINDING
};

void PrintTo(const FillCase& k, std::ostream* os) {
    *os << k.name;
}

class FillPaths : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillPaths, FastAndGeneralPathsPaintTheSameBytes) {
    const FillCase& k = GetParam();
    const int w = 61, h = 40; // odd: rows end in padding at 24 bits
    Canvas copy(w, h, k.bpp, kBlack), xored(w, h, k.bpp, kBlack);
    HBRUSH brush = CreateSolidBrush(RGB(200, 100, 30));
    for (HDC dc : {copy.dc, xored.dc}) {
        SelectObject(dc, GetStockObject(NULL_PEN));
        SelectObject(dc, brush);
        SetPolyFillMode(dc, k.mode);
        SetStrokeClip(dc, k.clip);
    }
    SetROP2(xored.dc, R2_XORPEN);
    BITMAP info{};
    GetObject(copy.bitmap, sizeof info, &info);
    const size_t bytes = size_t(info.bmWidthBytes) * size_t(h);
    Seeded next(0xD1B54A32D192ED03ull ^ uint64_t(k.bpp * 977 + k.clip * 31 + k.mode));
    for (int figure = 0; figure < 200; ++figure) {
        copy.Clear(kBlack);
        xored.Clear(kBlack);
        const int contours = 1 + next(3);
        std::vector<int> counts;
        std::vector<POINT> p;
        for (int c = 0; c < contours; ++c) {
            counts.push_back(3 + next(10));
            for (int i = 0; i < counts.back(); ++i)
                p.push_back(figure % 4 == 0 ? POINT{next(w + 40) - 20, next(h + 40) - 20}
                                            : POINT{4 + next(w - 8), 4 + next(h - 8)});
        }
        for (HDC dc : {copy.dc, xored.dc})
            PolyPolygon(dc, p.data(), counts.data(), contours);
        ASSERT_EQ(std::memcmp(copy.bits, xored.bits, bytes), 0) << "figure " << figure << "\n"
                                                                << copy.Picture(kBlack) << "\n"
                                                                << xored.Picture(kBlack);
    }
    for (HDC dc : {copy.dc, xored.dc})
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

const FillCase kFillCases[] = {
    {"At24Bits", 24, 0, ALTERNATE},
    {"At24BitsWinding", 24, 0, WINDING},
    {"At24BitsClipped", 24, 1, ALTERNATE},
    {"At24BitsInARegion", 24, 2, WINDING},
    {"At24BitsInBands", 24, 3, ALTERNATE},
    {"At32Bits", 32, 0, ALTERNATE},
    {"At32BitsInBands", 32, 3, WINDING},
    {"At16BitsInBands", 16, 3, ALTERNATE},
    {"At8Bits", 8, 0, WINDING},
};

INSTANTIATE_TEST_SUITE_P(Raster, FillPaths, ::testing::ValuesIn(kFillCases),
                         [](const ::testing::TestParamInfo<FillCase>& info) { return info.param.name; });

} // namespace
