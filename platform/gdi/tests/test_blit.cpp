// Block transfers: every ROP3 by its truth table, the monochrome
// conversions, stretching modes and mirroring.
#include "GdiTestUtil.h"

#include <gtest/gtest.h>

namespace {

using namespace gditest;

// Each test paints known pixels into small canvases or bitmaps, runs transfers over them and reads
// the result back to compare. PaintBits lays out the inputs of the truth-table test, and the two
// parameterised suites repeat their test at each depth in kDepths. Those suites use only black and
// white, which TestColors keeps at the first and last palette index, so raster operations on
// indices still give one of the two. Every test builds its own surfaces, and a brush or bitmap
// leaves its DC before it is deleted.
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

// Column i of an 8-pixel row holds bit `shift` of i: white for 1.
void PaintBits(Canvas& c, int shift, int rows) {
    // Shift 0 alternates single pixels, shift 1 pairs, shift 2 four black then four white.
    // Surfaces painted with the three shifts therefore meet in all eight combinations along one
    // row.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < 8; ++x)
            SetPixel(c.dc, x, y, ((x >> shift) & 1) ? kWhite : kBlack);
}

class Rop3Depth : public ::testing::TestWithParam<int> {};

TEST_P(Rop3Depth, EveryRopEqualsItsTruthTable) {
    int bpp = GetParam();
    Canvas pattern(8, 8, 32);
    PaintBits(pattern, 2, 8);
    HBRUSH brush = CreatePatternBrush(pattern.bitmap);
    Canvas src(8, 1, bpp), dst(8, 1, bpp);
    PaintBits(src, 1, 1);
    SelectObject(dst.dc, brush);
    for (int rop = 0; rop < 256; ++rop) {
        // The destination is an operand too and the previous pass overwrote it, so it is repainted
        // for each code.
        PaintBits(dst, 0, 1);
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 8, 1, src.dc, 0, 0, DWORD(rop) << 16));
        // Column i stands for P, S, D as the bits 4, 2, 1 of i, and bit i of the code is the
        // result. For 0xCC, bits 2, 3, 6 and 7 are set, exactly the columns where S is 1, so that
        // code copies the source.
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ(dst.At(i, 0), ((rop >> i) & 1) ? kWhite : kBlack) << "rop " << rop << " P,S,D " << i;
    }
    SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

INSTANTIATE_TEST_SUITE_P(Depths, Rop3Depth, ::testing::ValuesIn(kDepths),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::to_string(i.param) + "bpp";
                         });

TEST(Blit, PatBltRunsTheBrushOnlyRops) {
    Canvas c(8, 1, 32);
    PaintBits(c, 0, 1);
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    PatBlt(c.dc, 0, 0, 8, 1, PATINVERT);
    // XOR with a white brush inverts: odd columns started white and end black.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(c.At(i, 0), (i & 1) ? kBlack : kWhite);
    PatBlt(c.dc, 0, 0, 4, 1, BLACKNESS);
    PatBlt(c.dc, 4, 0, 4, 1, WHITENESS);
    EXPECT_EQ(c.Picture(), Rows({"####...."}));
    // A ROP that reads a source has none here.
    EXPECT_FALSE(PatBlt(c.dc, 0, 0, 8, 1, SRCCOPY));
}

TEST(Blit, MonochromeToColourUsesTextAndBackgroundColours) {
    const uint8_t rows[4] = {0xA0, 0, 0x50, 0}; // 1010, 0101, rows padded to 16 bits
    HBITMAP mono = CreateBitmap(4, 2, 1, 1, rows);
    HDC src = CreateCompatibleDC(nullptr);
    SelectObject(src, mono);
    Canvas dst(4, 2, 24);
    // The colours are set on the destination DC, which is where this conversion takes them from.
    SetTextColor(dst.dc, RGB(255, 0, 0));
    SetBkColor(dst.dc, RGB(0, 0, 255));
    BitBlt(dst.dc, 0, 0, 4, 2, src, 0, 0, SRCCOPY);
    EXPECT_EQ(dst.At(0, 0), RGB(0, 0, 255)); // a 1 bit
    EXPECT_EQ(dst.At(1, 0), RGB(255, 0, 0)); // a 0 bit
    EXPECT_EQ(dst.At(0, 1), RGB(255, 0, 0));
    DeleteDC(src);
    DeleteObject(mono);
}

TEST(Blit, ColourToMonochromeMakesTheSourceBackgroundOne) {
    Canvas src(4, 1, 32);
    SetPixel(src.dc, 0, 0, RGB(0, 255, 0));
    SetPixel(src.dc, 1, 0, RGB(255, 0, 0));
    SetPixel(src.dc, 2, 0, RGB(0, 255, 0));
    SetPixel(src.dc, 3, 0, kWhite);
    // Here the source DC's background colour decides: a pixel equal to it becomes 1, anything else
    // 0, even white.
    SetBkColor(src.dc, RGB(0, 255, 0));
    HBITMAP mono = CreateBitmap(4, 1, 1, 1, nullptr);
    HDC dst = CreateCompatibleDC(nullptr);
    SelectObject(dst, mono);
    BitBlt(dst, 0, 0, 4, 1, src.dc, 0, 0, SRCCOPY);
    uint8_t bits[2] = {};
    GetBitmapBits(mono, 2, bits);
    // The 4-pixel row fills only the top half of the first byte; the mask drops the padding bits.
    EXPECT_EQ(bits[0] & 0xF0, 0xA0); // green, red, green, white -> 1 0 1 0
    DeleteDC(dst);
    DeleteObject(mono);
}

TEST(Blit, StretchAndMirror) {
    Canvas src(4, 1, 32);
    const COLORREF colours[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(10, 20, 30)};
    for (int i = 0; i < 4; ++i)
        SetPixel(src.dc, i, 0, colours[i]);
    Canvas dst(8, 2, 32);
    SetStretchBltMode(dst.dc, COLORONCOLOR);
    StretchBlt(dst.dc, 0, 0, 8, 1, src.dc, 0, 0, 4, 1, SRCCOPY);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(dst.At(i, 0), colours[i / 2]) << i;
    // A negative width mirrors: the rectangle runs from x leftwards.
    StretchBlt(dst.dc, 3, 1, -4, 1, src.dc, 0, 0, 4, 1, SRCCOPY);
    // From x = 3 with width -4 the columns covered are 3, 2, 1, 0, so source pixel 0 lands in
    // column 3.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dst.At(i, 1), colours[3 - i]) << i;
    // Column 4 lies just outside the mirrored rectangle and keeps the canvas fill.
    EXPECT_EQ(dst.At(4, 1), kWhite);
}

TEST(Blit, ShrinkingCombinesByTheStretchMode) {
    Canvas src(4, 1, 8);
    SetPixel(src.dc, 0, 0, kBlack);
    SetPixel(src.dc, 1, 0, kWhite);
    SetPixel(src.dc, 2, 0, kWhite);
    SetPixel(src.dc, 3, 0, kWhite);
    Canvas dst(2, 1, 8);
    // This mode ANDs the pixels merged into one: indices 0 and 255 give 0.
    SetStretchBltMode(dst.dc, BLACKONWHITE);
    StretchBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 1, SRCCOPY);
    EXPECT_EQ(dst.At(0, 0), kBlack); // black wins the pair
    EXPECT_EQ(dst.At(1, 0), kWhite);
    dst.Clear(kWhite);
    // This mode ORs them instead, so 0 and 255 give 255.
    SetStretchBltMode(dst.dc, WHITEONBLACK);
    StretchBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 1, SRCCOPY);
    EXPECT_EQ(dst.At(0, 0), kWhite);

    Canvas grey(2, 1, 32);
    SetStretchBltMode(grey.dc, HALFTONE);
    Canvas two(4, 1, 32);
    SetPixel(two.dc, 0, 0, kBlack);
    StretchBlt(grey.dc, 0, 0, 2, 1, two.dc, 0, 0, 4, 1, SRCCOPY);
    // Halftone averages the pair: (0 + 255) / 2 rounds down to 127.
    EXPECT_EQ(grey.At(0, 0), RGB(127, 127, 127));
}

class OverlapDepth : public ::testing::TestWithParam<int> {};

TEST_P(OverlapDepth, OverlappingCopyOnOneSurfaceReadsTheOldPixels) {
    Canvas c(6, 6, GetParam());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            SetPixel(c.dc, x, y, ((x + 2 * y) % 3) ? kWhite : kBlack);
    std::string before = c.Picture();
    BitBlt(c.dc, 1, 1, 4, 4, c.dc, 0, 0, SRCCOPY);
    std::string after = c.Picture();
    // A row of the picture is six characters and a newline, hence the stride of 7.
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x)
            EXPECT_EQ(after[size_t(y * 7 + x)], before[size_t((y - 1) * 7 + x - 1)]) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Depths, OverlapDepth, ::testing::ValuesIn(kDepths),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::to_string(i.param) + "bpp";
                         });

TEST(Blit, OverlappingCopyOnOneSurface) {
    Canvas c(6, 6, 32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            SetPixel(c.dc, x, y, RGB(x * 40, y * 40, 0));
    // Every pixel has its own colour, so a copy running from the top left would show: (2, 2) would
    // pick up the value just written to (1, 1).
    BitBlt(c.dc, 1, 1, 4, 4, c.dc, 0, 0, SRCCOPY);
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x)
            EXPECT_EQ(c.At(x, y), RGB((x - 1) * 40, (y - 1) * 40, 0)) << x << "," << y;
    BitBlt(c.dc, 0, 0, 4, 4, c.dc, 1, 1, SRCINVERT);
    EXPECT_EQ(c.At(0, 0), RGB(0, 0, 0) ^ RGB(0, 0, 0));
}

TEST(Blit, MaskBltTakesForeAndBackRopsByTheMask) {
    Canvas src(4, 1, 32), dst(4, 1, 32);
    for (int i = 0; i < 4; ++i)
        SetPixel(src.dc, i, 0, RGB(255, 0, 0));
    const uint8_t row[2] = {0xC0, 0}; // 1100
    HBITMAP mask = CreateBitmap(4, 1, 1, 1, row);
    // Mask bits of 1 take the first code, 0 the second. Its byte 0xAA has just the odd bits set,
    // the columns where D is 1, so it leaves pixels 2 and 3 as they were.
    MaskBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, mask, 0, 0, MAKEROP4(SRCCOPY, 0x00AA0029));
    EXPECT_EQ(dst.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(dst.At(1, 0), RGB(255, 0, 0));
    EXPECT_EQ(dst.At(2, 0), kWhite);
    DeleteObject(mask);
}

} // namespace
