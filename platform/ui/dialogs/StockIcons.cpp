// The message boxes' icons as icon objects of their own, for callers that
// build message boxes themselves: a coloured disc with a white glyph over a
// transparent square. This unit sees only the drawing layer, whose icon
// types it hands out.
#include <platform/base/Handles.h>
#include <platform/gdi/Gdi.h>
#include <platform/gdi/Icon.h>
#include <platform_ui/platform_ui_export.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace plat {

namespace {

constexpr int kStockIconSize = 32;

struct StockIconLook {
    COLORREF color;
    const char* glyph;
};

// In the order of the ids 32513 (hand) .. 32516 (asterisk).
constexpr StockIconLook kStockLooks[] = {
    {RGB(200, 40, 40), "X"}, {RGB(0, 120, 215), "?"}, {RGB(230, 170, 0), "!"}, {RGB(0, 120, 215), "i"}};

void DrawStockDisc(HDC dc, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Ellipse(dc, 0, 0, kStockIconSize, kStockIconSize);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

void DrawStockGlyph(HDC dc, const char* glyph) {
    LOGFONT lf{};
    lf.lfHeight = -20;
    lf.lfWeight = 700;
    std::string("Arial").copy(lf.lfFaceName, 31);
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT r{0, 0, kStockIconSize, kStockIconSize};
    DrawText(dc, glyph, 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, old);
    DeleteObject(font);
}

HICON MakeStockIcon(const StockIconLook& look) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP color = CreateBitmap(kStockIconSize, kStockIconSize, 1, 32, nullptr);
    HBITMAP mask = CreateBitmap(kStockIconSize, kStockIconSize, 1, 1, nullptr);
    const RECT all{0, 0, kStockIconSize, kStockIconSize};
    // Colour: the disc over black, which XOR drawing leaves untouched.
    HGDIOBJ old = SelectObject(dc, color);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DrawStockDisc(dc, look.color);
    DrawStockGlyph(dc, look.glyph);
    // Mask: 0 where the disc is, 1 (keep what is there) elsewhere.
    SelectObject(dc, mask);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawStockDisc(dc, RGB(0, 0, 0));
    SelectObject(dc, old);
    ICONINFO info{TRUE, kStockIconSize / 2, kStockIconSize / 2, mask, color};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(color);
    DeleteObject(mask);
    DeleteDC(dc);
    return icon;
}

} // namespace

PLATFORM_UI_API HICON LoadIcon(HINSTANCE instance, const char* name) {
    const uintptr_t id = reinterpret_cast<uintptr_t>(name);
    if (instance || id < 32513 || id > 32516)
        return nullptr;
    // Made once and shared, as the system's own icons are.
    static HICON icons[4] = {};
    static std::mutex lock;
    std::lock_guard guard(lock);
    HICON& icon = icons[id - 32513];
    if (!icon)
        icon = MakeStockIcon(kStockLooks[id - 32513]);
    return icon;
}

} // namespace plat
