// Text through the DC with the test font (em 20: ascent 20, descent 5,
// advance 10, boxes 14 high on the baseline, inset a pixel on each side).
#include "GdiTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace gditest;

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kRed = RGB(255, 0, 0);

class Text : public ::testing::Test {
protected:
    Text() : canvas(48, 32) {
        font = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0,
                          "HV Test");
        SelectObject(canvas.dc, font);
    }
    ~Text() override {
        SelectObject(canvas.dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
    }
    Canvas canvas;
    HFONT font;
};

TEST_F(Text, TextOutPaintsGlyphsOverAnOpaqueCell) {
    SetBkColor(canvas.dc, kRed);
    ASSERT_TRUE(TextOut(canvas.dc, 2, 3, "AB", 2));
    // The cell: 20 wide, ascent plus descent high, from the top-left point.
    EXPECT_EQ(canvas.At(2, 3), kRed);
    EXPECT_EQ(canvas.At(21, 27), kRed);
    EXPECT_EQ(canvas.At(22, 3), kWhite);
    EXPECT_EQ(canvas.At(2, 28), kWhite);
    // Glyph boxes stand on the baseline at y 23.
    EXPECT_EQ(canvas.At(5, 22), kBlack);
    EXPECT_EQ(canvas.At(5, 9), kBlack);
    EXPECT_EQ(canvas.At(5, 8), kRed);
    EXPECT_EQ(canvas.At(5, 23), kRed);
    EXPECT_EQ(canvas.At(15, 15), kBlack);
    EXPECT_EQ(canvas.At(12, 15), kRed); // between the boxes
    // Transparent mode leaves the cell alone.
    canvas.Clear(kWhite);
    SetBkMode(canvas.dc, TRANSPARENT);
    TextOut(canvas.dc, 2, 3, "AB", 2);
    EXPECT_EQ(canvas.At(2, 3), kWhite);
    EXPECT_EQ(canvas.At(5, 15), kBlack);
}

TEST_F(Text, AlignmentMovesTheReferencePoint) {
    SetBkMode(canvas.dc, TRANSPARENT);
    SetTextAlign(canvas.dc, TA_RIGHT | TA_BASELINE);
    TextOut(canvas.dc, 30, 25, "A", 1);
    // The box ends at the point and stands on the baseline through it.
    EXPECT_EQ(canvas.At(28, 24), kBlack);
    EXPECT_EQ(canvas.At(28, 25), kWhite);
    EXPECT_EQ(canvas.At(30, 24), kWhite);
    EXPECT_EQ(canvas.At(21, 24), kBlack);
    EXPECT_EQ(canvas.At(19, 24), kWhite);
}

// Advances from outside (a metafile's text record) may add up to the ends
// of 32 bits or past them: aligning such a run must not overflow, and a run
// reaching farther than a picture may hold is refused.
TEST_F(Text, ExtremeAdvancesAlignWithoutOverflow) {
    struct Case {
        UINT align;
        std::vector<int> dx;
        BOOL drawn;
    };
    const Case cases[] = {
        {TA_RIGHT | TA_TOP, {INT32_MIN}, FALSE},
        {TA_CENTER | TA_TOP, {INT32_MIN}, FALSE},
        {TA_RIGHT | TA_TOP, {INT32_MAX, INT32_MAX}, FALSE},
        {TA_CENTER | TA_BASELINE, {INT32_MIN, INT32_MIN, 5}, FALSE},
        {TA_CENTER | TA_BASELINE, {30, -10}, TRUE},
        {TA_RIGHT | TA_BOTTOM, {-40}, TRUE},
    };
    for (const Case& c : cases) {
        SetTextAlign(canvas.dc, c.align);
        SetBkMode(canvas.dc, OPAQUE);
        std::string text(c.dx.size(), 'A');
        EXPECT_EQ(ExtTextOut(canvas.dc, 20, 10, 0, nullptr, text.c_str(), UINT(text.size()), c.dx.data()),
                  c.drawn)
            << c.align << " " << c.dx.size();
    }
}

// Only the part of a string the surface can show is rasterised: what shows
// must be what a surface large enough for all of it shows there, level or
// turned, underlined or not.
TEST(TextWindow, ASurfaceShowsItsPartOfAStringLargerThanItself) {
    struct Case {
        int escapement;
        BYTE underline;
        int x, y; // the reference point on the small surface
    };
    const Case cases[] = {{0, 0, -75, -90}, {0, 1, -150, -140}, {300, 0, -10, -20}, {-900, 1, 70, -100}};
    const int offset = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escapement);
        HFONT font = CreateFont(-150, 0, c.escapement, c.escapement, FW_NORMAL, 0, c.underline, 0,
                                ANSI_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, "HV Test");
        Canvas small(40, 30), large(700, 700);
        for (Canvas* canvas : {&small, &large}) {
            SelectObject(canvas->dc, font);
            SetBkMode(canvas->dc, TRANSPARENT);
        }
        const int dx[] = {40, 0, 0, 90, 75};
        ASSERT_TRUE(ExtTextOut(small.dc, c.x, c.y, 0, nullptr, "ABCDE", 5, dx));
        ASSERT_TRUE(ExtTextOut(large.dc, c.x + offset, c.y + offset, 0, nullptr, "ABCDE", 5, dx));
        int inked = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                ASSERT_EQ(small.At(x, y), large.At(x + offset, y + offset)) << x << ',' << y;
                inked += small.At(x, y) == kBlack;
            }
        EXPECT_GT(inked, 0);
        for (Canvas* canvas : {&small, &large})
            SelectObject(canvas->dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
    }
}

TEST_F(Text, UpdateCpAdvancesTheCurrentPosition) {
    SetTextAlign(canvas.dc, TA_UPDATECP);
    MoveToEx(canvas.dc, 1, 1, nullptr);
    TextOut(canvas.dc, 0, 0, "abc", 3);
    POINT p;
    GetCurrentPositionEx(canvas.dc, &p);
    EXPECT_EQ(p.x, 31);
    EXPECT_EQ(p.y, 1);
}

TEST_F(Text, MeasuresWithTheSelectedFont) {
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32(canvas.dc, "AB\xE5\xAE\x8B", 5, &size));
    EXPECT_EQ(size.cx, 40); // an ideograph is twice as wide
    EXPECT_EQ(size.cy, 25);
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(canvas.dc, &tm));
    EXPECT_EQ(tm.tmAscent, 20);
    EXPECT_EQ(tm.tmDescent, 5);
    EXPECT_EQ(tm.tmAveCharWidth, 10);
    int widths[3] = {};
    ASSERT_TRUE(GetCharWidth(canvas.dc, 'a', 'c', widths));
    EXPECT_EQ(widths[2], 10);
    char face[32];
    EXPECT_EQ(GetTextFace(canvas.dc, sizeof face, face), 8);
    EXPECT_STREQ(face, "HV Test");
    // In a scaled mapping the answers are logical units.
    SetMapMode(canvas.dc, MM_ANISOTROPIC);
    SetWindowExtEx(canvas.dc, 2, 2, nullptr);
    SetViewportExtEx(canvas.dc, 1, 1, nullptr);
    GetTextExtentPoint32(canvas.dc, "AB", 2, &size);
    EXPECT_EQ(size.cx, 20); // a 10-pixel em: 10 pixels, 20 units
}

TEST_F(Text, DrawTextCalculatesAndPlacesLines) {
    RECT r{0, 0, 48, 30};
    EXPECT_EQ(DrawText(canvas.dc, "AB", -1, &r, DT_CALCRECT | DT_SINGLELINE), 25);
    EXPECT_EQ(r.right, 20);
    EXPECT_EQ(r.bottom, 25);
    SetBkMode(canvas.dc, TRANSPARENT);
    r = RECT{0, 0, 40, 30};
    EXPECT_EQ(DrawText(canvas.dc, "A", 1, &r, DT_CENTER | DT_SINGLELINE), 25);
    // Centred: the cell runs from 15 to 25.
    EXPECT_EQ(canvas.At(14, 15), kWhite);
    EXPECT_EQ(canvas.At(16, 15), kBlack);
    EXPECT_EQ(canvas.At(23, 15), kBlack);
    EXPECT_EQ(canvas.At(25, 15), kWhite);
}

// Characters the selected face lacks come from an installed face that has
// them: the ideographs of a line in a Latin face draw as the CJK face draws
// them, where they would otherwise be missing-glyph boxes.
TEST(TextFallback, IdeographsInALatinFaceDrawFromTheCjkFace) {
    const int y = 24;
    auto draw = [y](Canvas& canvas, const char* face, const char* text, int x) {
        HFONT f = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY,
                             0, face);
        HGDIOBJ old = SelectObject(canvas.dc, f);
        SetBkMode(canvas.dc, TRANSPARENT);
        SetTextAlign(canvas.dc, TA_BASELINE);
        SIZE prefix{};
        GetTextExtentPoint32(canvas.dc, text, x, &prefix);
        const bool drawn = TextOut(canvas.dc, 0, y, text, int(strlen(text)));
        SelectObject(canvas.dc, old);
        DeleteObject(f);
        return drawn ? int(prefix.cx) : -1;
    };
    Canvas line(120, 32), alone(120, 32);
    const int start = draw(line, "Arial", "Hello \xE5\xAE\x8B\xE4\xBD\x93", 6);
    ASSERT_GT(start, 0);
    ASSERT_EQ(draw(alone, "\xE5\xAE\x8B\xE4\xBD\x93", "\xE5\xAE\x8B\xE4\xBD\x93", 0), 0);
    int black = 0;
    for (int py = 0; py < 32; ++py)
        for (int px = 1; px + start < 120; ++px) {
            EXPECT_EQ(line.At(start + px, py), alone.At(px, py)) << px << ',' << py;
            black += alone.At(px, py) == kBlack;
        }
    EXPECT_GT(black, 0);
}

} // namespace
