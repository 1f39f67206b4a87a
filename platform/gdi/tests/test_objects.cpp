// DCs and objects: the stock bitmap of a fresh memory DC, checked handles,
// what DeleteObject keeps, GetObject answers, saved states and device caps.
#include "GdiTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace gditest;

// The stock handle is kept so that the swaps at the end can show SelectObject handing back exactly
// this bitmap.
TEST(Objects, FreshMemoryDcHoldsTheMonochromeStockBitmap) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetObjectType(dc), OBJ_MEMDC);
    auto stock = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
    BITMAP bm{};
    ASSERT_EQ(GetObject(stock, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // So a bitmap compatible with it is monochrome, unlike one compatible
    // with the screen.
    HBITMAP mono = CreateCompatibleBitmap(dc, 10, 4);
    ASSERT_EQ(GetObject(mono, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // Ten 1-bit pixels need 10 bits, which round up to one 16-bit word, so a row takes 2 bytes.
    EXPECT_EQ(bm.bmWidthBytes, 2);
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP colour = CreateCompatibleBitmap(screen, 10, 4);
    ASSERT_EQ(GetObject(colour, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 32);
    // The stock bitmap comes back when a selected one goes out.
    EXPECT_EQ(SelectObject(dc, colour), stock);
    // Putting the stock bitmap back releases the colour one, since DeleteObject refuses a bitmap
    // that is still selected.
    EXPECT_EQ(SelectObject(dc, stock), colour);
    DeleteObject(mono);
    DeleteObject(colour);
    DeleteDC(screen);
    DeleteDC(dc);
}

TEST(Objects, CreateBitmapRowsAreWordAlignedFromTheTop) {
    // 3 pixels of 8 bits: rows of 4 bytes (3 padded to 16 bits), top first.
    const uint8_t bits[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    HBITMAP bm = CreateBitmap(3, 2, 1, 8, bits, sizeof bits);
    ASSERT_NE(bm, nullptr);
    uint8_t back[8] = {};
    // The answer is the number of bytes copied: 2 rows of 4, padding included.
    EXPECT_EQ(GetBitmapBits(bm, sizeof back, back), 8);
    EXPECT_EQ(std::memcmp(back, bits, 8), 0);
    // Too few bytes for the rows: refused.
    EXPECT_EQ(CreateBitmap(3, 2, 1, 8, bits, 7), nullptr);
    DeleteObject(bm);
}

TEST(Objects, DeleteObjectKeepsStockAndSelectedObjects) {
    HDC dc = CreateCompatibleDC(nullptr);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    SelectObject(dc, pen);
    // Refusal must leave the pen whole, so GetObject still describes it. Once BLACK_PEN takes its
    // place the same call succeeds, and the handle then answers 0.
    EXPECT_FALSE(DeleteObject(pen));
    LOGPEN lp{};
    EXPECT_EQ(GetObject(pen, sizeof lp, &lp), int(sizeof lp));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(GetObject(pen, sizeof lp, &lp), 0);

    HGDIOBJ stock = GetStockObject(WHITE_BRUSH);
    // Deleting a stock object reports success but does nothing: the brush still answers, and is
    // still white.
    EXPECT_TRUE(DeleteObject(stock));
    LOGBRUSH lb{};
    EXPECT_EQ(GetObject(stock, sizeof lb, &lb), int(sizeof lb));
    EXPECT_EQ(lb.lbColor, RGB(255, 255, 255));

    HBITMAP bm = CreateBitmap(2, 2, 1, 1, nullptr);
    SelectObject(dc, bm);
    EXPECT_FALSE(DeleteObject(bm));
    // Deleting the DC lets go of its bitmap, so the handle refused just before can now be deleted.
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(bm));
}

TEST(Objects, StaleAndForeignHandlesAreRefused) {
    HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
    DeleteObject(brush);
    LOGBRUSH lb{};
    EXPECT_EQ(GetObject(brush, sizeof lb, &lb), 0);
    EXPECT_EQ(GetObjectType(brush), 0u);
    // A new object never takes the old value.
    HBRUSH again = CreateSolidBrush(RGB(9, 9, 9));
    // Both brushes have the same colour, so only the handle value can tell them apart. Were the
    // value reused, a stale handle would silently reach the new brush.
    EXPECT_NE(again, brush);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(dc, brush), nullptr);
    // The address of a local is non-null but belongs to no object, so it must be refused both as
    // an object and as a DC.
    int local = 0;
    EXPECT_EQ(GetObject(&local, sizeof lb, &lb), 0);
    EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(&local), again), nullptr);
    // This brush is alive, so the refusal has to come from its kind and not from its age.
    EXPECT_EQ(GetDeviceCaps(reinterpret_cast<HDC>(again), HORZRES), 0);
    // A handle of the wrong kind.
    RECT r{0, 0, 1, 1};
    EXPECT_FALSE(FillRect(dc, &r, reinterpret_cast<HBRUSH>(dc)));
    DeleteObject(again);
    DeleteDC(dc);
    EXPECT_FALSE(DeleteDC(dc));
}

// Brush arguments 1..31 are system colours; a stock brush must never be taken
// for one.
TEST(Objects, StockBrushesPaintTheirOwnColours) {
    const struct {
        int index;
        COLORREF color;
    } cases[] = {{WHITE_BRUSH, RGB(255, 255, 255)}, {LTGRAY_BRUSH, RGB(192, 192, 192)},
                 {GRAY_BRUSH, RGB(128, 128, 128)},  {DKGRAY_BRUSH, RGB(64, 64, 64)},
                 {BLACK_BRUSH, RGB(0, 0, 0)}};
    // The starting colour matches no case, and each case differs from the one before, so a fill
    // that paints nothing cannot pass.
    Canvas c(4, 4, 32, RGB(1, 2, 3));
    RECT r{0, 0, 4, 4};
    for (const auto& k : cases) {
        ASSERT_TRUE(FillRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(k.index))));
        EXPECT_EQ(c.At(2, 2), k.color) << "stock brush " << k.index;
    }
    // System colours are passed as index plus one, which keeps index 0 apart from a null brush.
    FillRect(c.dc, &r, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1)));
    EXPECT_EQ(c.At(2, 2), GetSysColor(COLOR_WINDOW));
}

TEST(Objects, GetObjectDescribesEachKind) {
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(1, 2, 3));
    LOGBRUSH lb{};
    // A null buffer asks only for the size needed.
    EXPECT_EQ(GetObject(hatch, 0, nullptr), int(sizeof(LOGBRUSH)));
    ASSERT_EQ(GetObject(hatch, sizeof lb, &lb), int(sizeof lb));
    EXPECT_EQ(lb.lbStyle, BS_HATCHED);
    EXPECT_EQ(lb.lbHatch, uintptr_t(HS_CROSS));
    // Too small a buffer gets nothing.
    EXPECT_EQ(GetObject(hatch, 4, &lb), 0);
    DeleteObject(hatch);

    HFONT font = CreateFont(-16, 0, 0, 0, FW_BOLD, 1, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    LOGFONT lf{};
    // 60 bytes are five 4-byte numbers, eight single-byte fields and a 32-byte face name.
    ASSERT_EQ(GetObject(font, sizeof lf, &lf), 60);
    EXPECT_EQ(lf.lfHeight, -16);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    DeleteObject(font);

    HPALETTE pal = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    // For a palette GetObject gives just the number of entries, as a 2-byte WORD.
    WORD count = 0;
    ASSERT_EQ(GetObject(pal, sizeof count, &count), 2);
    EXPECT_EQ(count, 20);
}

TEST(Objects, FaceNamesAreCutAtACharacterBoundary) {
    // 29 ASCII bytes, then a three-byte character that would end at byte 32.
    std::string face(29, 'a');
    face += "\xE5\xAE\x8B";
    // The face name field holds 32 bytes with its terminator, so 31 are usable. 29 + 3 = 32 is one
    // too many, and a plain cut at 31 would leave two bytes of a broken character; the whole
    // character goes instead.
    HFONT font = CreateFont(12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, face.c_str());
    LOGFONT lf{};
    GetObject(font, sizeof lf, &lf);
    EXPECT_EQ(std::string(lf.lfFaceName), std::string(29, 'a'));
    DeleteObject(font);
    // One that fits keeps the character.
    face = std::string(28, 'a') + "\xE5\xAE\x8B";
    // 28 + 3 = 31 bytes and the terminator fill the field exactly.
    font = CreateFont(12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, face.c_str());
    GetObject(font, sizeof lf, &lf);
    EXPECT_EQ(std::string(lf.lfFaceName), face);
    DeleteObject(font);
}

TEST(Objects, SaveAndRestoreBringBackAttributesAndObjects) {
    Canvas c(4, 4);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    int level = SaveDC(c.dc);
    EXPECT_EQ(level, 1);
    SelectObject(c.dc, pen);
    SetTextColor(c.dc, RGB(1, 2, 3));
    SetROP2(c.dc, R2_XORPEN);
    SetMapMode(c.dc, MM_LOMETRIC);
    // This second level records the new pen, text colour, raster operation and map mode; only the
    // background mode changes after it.
    EXPECT_EQ(SaveDC(c.dc), 2);
    SetBkMode(c.dc, TRANSPARENT);
    // A negative level counts back from the latest save, so -1 undoes just the background mode and
    // R2_XORPEN stays.
    EXPECT_TRUE(RestoreDC(c.dc, -1));
    EXPECT_EQ(GetBkMode(c.dc), OPAQUE);
    EXPECT_EQ(GetROP2(c.dc), R2_XORPEN);
    // A positive level names the save itself; level 1 was taken before any change, so the defaults
    // return.
    EXPECT_TRUE(RestoreDC(c.dc, 1));
    EXPECT_EQ(GetTextColor(c.dc), RGB(0, 0, 0));
    EXPECT_EQ(GetROP2(c.dc), R2_COPYPEN);
    EXPECT_EQ(GetMapMode(c.dc), MM_TEXT);
    EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(c.dc, OBJ_BITMAP), c.bitmap);
    EXPECT_FALSE(RestoreDC(c.dc, 1)); // nothing left to restore
    // This succeeds only because the restore took the pen out of the DC.
    EXPECT_TRUE(DeleteObject(pen));
}

// One screen depth and the answers expected for it.
struct CapsCase {
    const char* name;
    int bpp;
    int numColors;
    bool palette;
};

class ScreenCaps : public ::testing::TestWithParam<CapsCase> {
protected:
    // The screen configuration is not tied to a DC, so it is reset here, or later tests would run
    // at this test's depth.
    void TearDown() override { SetScreenConfig(ScreenConfig{}); }
};

TEST_P(ScreenCaps, AnswerTheConfiguredScreen) {
    ScreenConfig config;
    config.bitsPerPixel = GetParam().bpp;
    SetScreenConfig(config);
    HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    // Only the depth was changed, so size and resolution are the defaults of ScreenConfig.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1920);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 1080);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), GetParam().bpp);
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), GetParam().numColors);
    EXPECT_EQ((GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0, GetParam().palette);
    // A palette is tied to the 8-bit case, with 256 entries; the 4-bit screen has 16 fixed colours
    // and answers 0.
    EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), GetParam().palette ? 256 : 0);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
    // A memory DC answers for the device it is compatible with.
    HDC mem = CreateCompatibleDC(dc);
    EXPECT_EQ(GetDeviceCaps(mem, BITSPIXEL), GetParam().bpp);
    // Made from the screen DC on purpose: through the memory DC, which still holds its stock
    // bitmap, it would come out monochrome.
    HBITMAP bm = CreateCompatibleBitmap(dc, 4, 4);
    BITMAP info{};
    GetObject(bm, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, GetParam().bpp);
    DeleteObject(bm);
    DeleteDC(mem);
    DeleteDC(dc);
}

// NUMCOLORS is -1 above 8 bits, where the count is not given.
INSTANTIATE_TEST_SUITE_P(Screens, ScreenCaps,
                         ::testing::Values(CapsCase{"TrueColour", 32, -1, false},
                                           CapsCase{"HighColour", 16, -1, false},
                                           CapsCase{"Palette", 8, 20, true}, CapsCase{"Vga", 4, 16, false}),
                         [](const ::testing::TestParamInfo<CapsCase>& info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

} // namespace
