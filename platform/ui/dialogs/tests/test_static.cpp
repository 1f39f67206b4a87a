// STATIC image controls: icons named by the control's text or set by
// message, drawn and sized as the styles say; bitmaps likewise.
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>

#include <platform/base/Endian.h>
#include <platform/base/Resource.h>
#include <platform/gdi/Gdi.h>

#include <gtest/gtest.h>

#include <vector>

namespace plat {
namespace {

// Three different channel values, so that red and blue cannot be swapped unseen.
constexpr COLORREF kIconColour = RGB(200, 30, 40);
constexpr COLORREF kBackground = RGB(240, 240, 240); // the dialog face the static fills with
constexpr int kIconW = 16, kIconH = 12;              // not square, so width and height cannot swap unseen
constexpr int kStockIconSide = 32;

// A .ICO file of one 24-bit image in kIconColour, opaque but for its left
// column.
std::vector<uint8_t> IconFile() {
    // Rows are padded to 4 bytes: 16 pixels of 24 bits take 48 bytes, 16 mask bits take 4. The
    // image is then 40 + 48 * 12 + 4 * 12 = 664 bytes.
    const size_t colourStride = ((kIconW * 24 + 31) / 32) * 4, maskStride = ((kIconW + 31) / 32) * 4;
    const size_t image = 40 + colourStride * kIconH + maskStride * kIconH;
    // 6 bytes of file header, 16 for the one directory entry, then the image at offset 22; fields
    // not written below stay zero.
    std::vector<uint8_t> f(6 + 16 + image, 0);
    WriteLE16(&f[2], 1);
    WriteLE16(&f[4], 1);
    f[6] = kIconW;
    f[7] = kIconH;
    WriteLE16(&f[6 + 4], 1);
    WriteLE16(&f[6 + 6], 24);
    WriteLE32(&f[6 + 8], uint32_t(image));
    WriteLE32(&f[6 + 12], 22);
    uint8_t* h = &f[22];
    WriteLE32(h, 40);
    WriteLE32(h + 4, kIconW);
    // An icon's bitmap header counts the colour rows and the mask rows together, so it says 24 for
    // 12.
    WriteLE32(h + 8, 2 * kIconH);
    WriteLE16(h + 12, 1);
    WriteLE16(h + 14, 24);
    uint8_t* pixels = h + 40;
    for (int y = 0; y < kIconH; ++y)
        for (int x = 1; x < kIconW; ++x) { // the masked column stays black, as XOR leaves it
            uint8_t* p = pixels + size_t(y) * colourStride + size_t(x) * 3;
            // Pixels are stored blue first.
            p[0] = GetBValue(kIconColour);
            p[1] = GetGValue(kIconColour);
            p[2] = GetRValue(kIconColour);
        }
    uint8_t* mask = pixels + colourStride * kIconH;
    for (int y = 0; y < kIconH; ++y)
        mask[size_t(y) * maskStride] = 0x80; // the left column shows what is under it
    return f;
}

LRESULT StaticHostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Gives each test a host window and one icon registered under number 7 and under the name
// GRIDICON. module_ is a made-up handle that only has to match between registration and lookup.
// The members build on each other in order: entries_ points into icon_, and registration_ takes
// entries_.
class StaticImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASS wc{};
        wc.lpfnWndProc = StaticHostProc;
        wc.hInstance = module_;
        wc.lpszClassName = "StaticImageHost";
        RegisterClass(&wc);
        parent_ = CreateWindowEx(0, "StaticImageHost", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200,
                                 nullptr, nullptr, module_, nullptr);
    }
    void TearDown() override { DestroyWindow(parent_); }
    // The default 40 x 40 differs from the icon's 16 x 12, so a control that takes its image's
    // size shows it.
    HWND Make(const char* text, DWORD style, int w = 40, int h = 40) {
        return CreateWindowEx(0, "STATIC", text, WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, parent_,
                              reinterpret_cast<HMENU>(uintptr_t(50)), module_, nullptr);
    }
    static SIZE ClientSize(HWND hwnd) {
        RECT r;
        GetClientRect(hwnd, &r);
        return {r.right, r.bottom};
    }

    HINSTANCE module_ = reinterpret_cast<HINSTANCE>(0x7340);
    std::vector<uint8_t> icon_ = IconFile();
    const ResourceEntry entries_[2] = {{ResourceType::Icon, 7, nullptr, icon_.data(), icon_.size()},
                                       {ResourceType::Icon, 0, "GRIDICON", icon_.data(), icon_.size()}};
    ResourceRegistration registration_{module_, entries_};
    HWND parent_ = nullptr;
};

TEST_F(StaticImageTest, IconControlsDrawTheirIconAndTakeItsSize) {
    // The pixels follow from the layout. Column 0 of the icon is masked, so it shows background in
    // the first two cases. Centred in 40 x 40, the icon starts at 12,14, so 20,20 is inside and
    // 5,5 is not. A border of 1 moves the masked column to x 1, which is why 1,5 is clear there.
    struct Case {
        const char* name;
        const char* text;
        DWORD style;
        SIZE size;     // the client size after creation
        POINT iconAt;  // a pixel of the icon (-1: none is drawn)
        POINT clearAt; // a pixel of the background
    } const cases[] = {
        {"by number", "#7", 0, {kIconW, kIconH}, {5, 5}, {0, 5}},
        {"by name", "gridicon", 0, {kIconW, kIconH}, {kIconW - 1, kIconH - 1}, {0, 0}},
        {"centred", "#7", SS_CENTERIMAGE, {40, 40}, {20, 20}, {5, 5}},
        {"its own size", "#7", SS_REALSIZEIMAGE, {40, 40}, {5, 5}, {30, 30}},
        {"bordered", "#7", WS_BORDER, {kIconW, kIconH}, {6, 6}, {1, 5}}, // pixels count from the frame
        {"an unknown icon", "#8", 0, {40, 40}, {-1, -1}, {5, 5}},
        {"no name", "", 0, {40, 40}, {-1, -1}, {5, 5}},
    };
    for (const Case& c : cases) {
        HWND s = Make(c.text, SS_ICON | c.style);
        ASSERT_NE(s, nullptr) << c.name;
        UpdateAllWindows();
        const SIZE size = ClientSize(s);
        EXPECT_EQ(size.cx, c.size.cx) << c.name;
        EXPECT_EQ(size.cy, c.size.cy) << c.name;
        if (c.iconAt.x >= 0) {
            EXPECT_EQ(GetWindowPixel(s, c.iconAt.x, c.iconAt.y), kIconColour) << c.name;
        }
        EXPECT_EQ(GetWindowPixel(s, c.clearAt.x, c.clearAt.y), kBackground) << c.name;
        EXPECT_EQ(SendMessage(s, STM_GETICON, 0, 0) != 0, c.iconAt.x >= 0) << c.name;
        // The controls share one place in the parent, so each must go before the next is painted.
        DestroyWindow(s);
    }
}

TEST_F(StaticImageTest, IconsSetByMessageReplaceTheOldOne) {
    HWND s = Make("", SS_ICON, 50, 30);
    HICON first = LoadIcon(module_, MAKEINTRESOURCE(7));
    HICON stock = LoadIcon(nullptr, MAKEINTRESOURCE(32516));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(SendMessage(s, STM_SETICON, WPARAM(first), 0), 0);
    EXPECT_EQ(ClientSize(s).cx, kIconW);
    // Setting an image hands back the one it replaces; the first call returned 0 because there was
    // none.
    EXPECT_EQ(SendMessage(s, STM_SETIMAGE, IMAGE_ICON, LPARAM(stock)), LRESULT(first));
    EXPECT_EQ(ClientSize(s).cx, kStockIconSide);
    EXPECT_EQ(ClientSize(s).cy, kStockIconSide);
    EXPECT_EQ(SendMessage(s, STM_GETIMAGE, IMAGE_ICON, 0), LRESULT(stock));
    // A bitmap is no image for an icon control.
    HBITMAP bitmap = CreateBitmap(8, 8, 1, 32, nullptr);
    EXPECT_EQ(SendMessage(s, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(bitmap)), 0);
    EXPECT_EQ(SendMessage(s, STM_GETICON, 0, 0), LRESULT(stock));
    // The text names the next icon.
    SetWindowText(s, "#7");
    // Equal handles mean that the new text led to the same icon that LoadIcon returned for number
    // 7.
    EXPECT_EQ(SendMessage(s, STM_GETICON, 0, 0), LRESULT(first));
    DestroyWindow(s);
    DeleteObject(bitmap);
}

TEST_F(StaticImageTest, BitmapControlsDrawTheirBitmap) {
    // A bitmap made to match a fresh memory DC would be monochrome, so the screen's DC is used.
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 10, 6);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(RGB(0, 90, 160));
    RECT all{0, 0, 10, 6};
    FillRect(dc, &all, brush);
    // Takes the bitmap out of the DC before the control is to draw it.
    SelectObject(dc, old);
    HWND s = Make("", SS_BITMAP);
    EXPECT_EQ(SendMessage(s, STM_SETIMAGE, IMAGE_ICON, LPARAM(LoadIcon(module_, MAKEINTRESOURCE(7)))), 0);
    // 0 means no former image, so the icon offered just before was not kept.
    EXPECT_EQ(SendMessage(s, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(bitmap)), 0);
    UpdateAllWindows();
    EXPECT_EQ(ClientSize(s).cx, 10);
    EXPECT_EQ(ClientSize(s).cy, 6);
    EXPECT_EQ(GetWindowPixel(s, 9, 5), RGB(0, 90, 160));
    EXPECT_EQ(SendMessage(s, STM_GETIMAGE, IMAGE_BITMAP, 0), LRESULT(bitmap));
    // The bitmap remains the test's own, so it is deleted here, after the control that shows it.
    DestroyWindow(s);
    for (HGDIOBJ o : {HGDIOBJ(bitmap), HGDIOBJ(brush)})
        DeleteObject(o);
    DeleteDC(dc);
    DeleteDC(screen);
}

} // namespace
} // namespace plat
