// Icons: the AND mask and XOR colour bitmap over what the DC holds, at the
// icon's size or another, and the lifetime of their bitmaps.
#include "GdiTestUtil.h"

#include <platform/gdi/Icon.h>

#include <gtest/gtest.h>

namespace {

using namespace gditest;

const COLORREF kGreen = RGB(0, 160, 0);
const COLORREF kRed = RGB(255, 0, 0);

// A 4 x 2 icon: column 0 opaque red, column 1 transparent, column 2
// inverting (mask 1, colour white), column 3 opaque black. Mask rows are
// 16-bit aligned: 0 bits opaque.
struct TestIcon {
    TestIcon() {
        const uint8_t maskBits[4] = {0x60, 0x00, 0x60, 0x00}; // 0110 per row
        mask = CreateBitmap(4, 2, 1, 1, maskBits, sizeof maskBits);
        Canvas colors(4, 2, 32, RGB(0, 0, 0));
        SetPixelV(colors.dc, 0, 0, kRed);
        SetPixelV(colors.dc, 0, 1, kRed);
        SetPixelV(colors.dc, 2, 0, RGB(255, 255, 255));
        SetPixelV(colors.dc, 2, 1, RGB(255, 255, 255));
        color = CreateCompatibleBitmap(colors.dc, 4, 2);
        HDC copy = CreateCompatibleDC(colors.dc);
        HGDIOBJ old = SelectObject(copy, color);
        BitBlt(copy, 0, 0, 4, 2, colors.dc, 0, 0, SRCCOPY);
        SelectObject(copy, old);
        DeleteDC(copy);
        ICONINFO info{TRUE, 1, 1, mask, color};
        icon = CreateIconIndirect(&info);
    }
    ~TestIcon() {
        DestroyIcon(icon);
        DeleteObject(mask);
        DeleteObject(color);
    }
    HBITMAP mask = nullptr, color = nullptr;
    HICON icon = nullptr;
};

TEST(Icons, TheMaskKeepsAndTheColourInverts) {
    TestIcon t;
    ASSERT_NE(t.icon, nullptr);
    Canvas c(8, 4, 32, kGreen);
    ASSERT_TRUE(DrawIconEx(c.dc, 2, 1, t.icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(c.At(2, 1), kRed);
    EXPECT_EQ(c.At(3, 1), kGreen) << "transparent";
    EXPECT_EQ(c.At(4, 1), RGB(255, 95, 255)) << "inverted";
    EXPECT_EQ(c.At(5, 2), RGB(0, 0, 0));
    EXPECT_EQ(c.At(6, 1), kGreen) << "nothing beyond the icon";
    EXPECT_EQ(c.At(2, 3), kGreen);
    // The DC's colours are its own again.
    EXPECT_EQ(GetTextColor(c.dc), RGB(0, 0, 0));
    EXPECT_EQ(GetBkColor(c.dc), RGB(255, 255, 255));
}

TEST(Icons, OneBitmapAloneIsCopied) {
    TestIcon t;
    Canvas c(4, 2, 32, kGreen);
    ASSERT_TRUE(DrawIconEx(c.dc, 0, 0, t.icon, 0, 0, 0, nullptr, DI_MASK));
    EXPECT_EQ(c.At(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(c.At(1, 0), RGB(255, 255, 255));
    c.Clear(kGreen);
    ASSERT_TRUE(DrawIconEx(c.dc, 0, 0, t.icon, 0, 0, 0, nullptr, DI_IMAGE));
    EXPECT_EQ(c.At(0, 0), kRed);
    EXPECT_EQ(c.At(1, 0), RGB(0, 0, 0));
    EXPECT_FALSE(DrawIconEx(c.dc, 0, 0, t.icon, 0, 0, 0, nullptr, 0));
}

TEST(Icons, DrawIconStretchesToTheDefaultSize) {
    TestIcon t;
    Canvas c(40, 40, 32, kGreen);
    ASSERT_TRUE(DrawIcon(c.dc, 0, 0, t.icon));
    // Each icon column is eight pixels wide, each row sixteen tall.
    EXPECT_EQ(c.At(7, 31), kRed);
    EXPECT_EQ(c.At(8, 0), kGreen);
    EXPECT_EQ(c.At(31, 31), RGB(0, 0, 0));
    EXPECT_EQ(c.At(32, 0), kGreen);
    EXPECT_EQ(c.At(0, 32), kGreen);
    // A flicker-free brush fills the rectangle first.
    c.Clear(kGreen);
    ASSERT_TRUE(
        DrawIconEx(c.dc, 0, 0, t.icon, 8, 4, 0, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), DI_NORMAL));
    EXPECT_EQ(c.At(2, 0), RGB(255, 255, 255)) << "transparent over the brush";
    EXPECT_EQ(c.At(8, 0), kGreen);
}

TEST(Icons, AMonochromeIconHoldsBothHalvesInItsMask) {
    // AND rows 0110 and XOR rows 0100: column 1 inverts, column 2 is
    // transparent, columns 0 and 3 opaque black.
    const uint8_t bits[8] = {0x60, 0, 0x60, 0, 0x40, 0, 0x40, 0};
    HBITMAP mask = CreateBitmap(4, 4, 1, 1, bits, sizeof bits);
    ICONINFO info{TRUE, 0, 0, mask, nullptr};
    HICON icon = CreateIconIndirect(&info);
    ASSERT_NE(icon, nullptr);
    Canvas c(4, 3, 32, kGreen);
    ASSERT_TRUE(DrawIconEx(c.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(c.At(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(c.At(1, 1), RGB(255, 95, 255));
    EXPECT_EQ(c.At(2, 0), kGreen);
    EXPECT_EQ(c.At(0, 2), kGreen) << "two rows tall";
    DestroyIcon(icon);
    DeleteObject(mask);
}

TEST(Icons, BitmapsAreCopiesBothWays) {
    TestIcon t;
    // Changing the caller's bitmap afterwards leaves the icon alone.
    Canvas paint(1, 1);
    HDC dc = CreateCompatibleDC(paint.dc);
    HGDIOBJ old = SelectObject(dc, t.color);
    PatBlt(dc, 0, 0, 4, 2, WHITENESS);
    SelectObject(dc, old);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(t.icon, &info));
    EXPECT_TRUE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 1u);
    ASSERT_NE(info.hbmColor, nullptr);
    EXPECT_NE(info.hbmColor, t.color);
    EXPECT_NE(info.hbmMask, t.mask);
    old = SelectObject(dc, info.hbmColor);
    EXPECT_EQ(GetPixel(dc, 0, 0), kRed);
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(info.hbmColor));
    EXPECT_TRUE(DeleteObject(info.hbmMask));
}

TEST(Icons, BadHandlesAndBitmapsAreRefused) {
    TestIcon t;
    ICONINFO none{TRUE, 0, 0, nullptr, nullptr};
    EXPECT_EQ(CreateIconIndirect(&none), nullptr);
    EXPECT_EQ(CreateIconIndirect(nullptr), nullptr);
    Canvas c(4, 4);
    EXPECT_FALSE(DrawIcon(c.dc, 0, 0, nullptr));
    EXPECT_FALSE(DrawIcon(nullptr, 0, 0, t.icon));
    EXPECT_FALSE(DrawIcon(c.dc, 0, 0, reinterpret_cast<HICON>(t.mask))) << "a bitmap is no icon";
    HICON gone = t.icon;
    EXPECT_TRUE(DestroyIcon(gone));
    EXPECT_FALSE(DestroyIcon(gone));
    EXPECT_FALSE(DrawIcon(c.dc, 0, 0, gone));
    ICONINFO info{};
    EXPECT_FALSE(GetIconInfo(gone, &info));
    EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(gone)), 0u);
    t.icon = nullptr;
}

} // namespace
