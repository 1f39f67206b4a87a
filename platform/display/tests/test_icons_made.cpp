// The presenter test's icons, made through the drawing layer's icon calls
// (its icon header cannot stand beside the window layer's in one source).
#include <platform/gdi/Gdi.h>
#include <platform/gdi/Icon.h>

using namespace plat;

HICON MakeTestIcon(bool monochrome) {
    HDC dc = CreateCompatibleDC(nullptr);
    const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const auto white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    const RECT all{0, 0, 16, 16}, left{0, 0, 8, 16}, right{8, 0, 16, 16};
    ICONINFO info{TRUE, 0, 0, nullptr, nullptr};
    if (monochrome) {
        // AND above XOR: the right half transparent, the XOR's top row white.
        info.hbmMask = CreateBitmap(16, 32, 1, 1, nullptr);
        HGDIOBJ old = SelectObject(dc, info.hbmMask);
        const RECT both{0, 0, 16, 32}, topRow{0, 16, 16, 17};
        FillRect(dc, &both, black);
        FillRect(dc, &right, white);
        FillRect(dc, &topRow, white);
        SelectObject(dc, old);
    } else {
        info.hbmColor = CreateBitmap(16, 16, 1, 32, nullptr);
        info.hbmMask = CreateBitmap(16, 16, 1, 1, nullptr);
        HGDIOBJ old = SelectObject(dc, info.hbmColor);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &all, black);
        FillRect(dc, &left, red);
        SetPixelV(dc, 0, 0, RGB(0, 0, 255));
        DeleteObject(red);
        SelectObject(dc, info.hbmMask);
        FillRect(dc, &all, black);
        FillRect(dc, &right, white);
        SelectObject(dc, old);
    }
    DeleteDC(dc);
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    return icon;
}

void DestroyTestIcon(HICON icon) {
    DestroyIcon(icon);
}
