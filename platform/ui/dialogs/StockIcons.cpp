// The message boxes' icons as icon objects of their own, for callers that
// build message boxes themselves: a coloured disc with a white glyph over a
// transparent square; and the icons of a module's resources (.ICO images).
// This unit sees only the drawing layer, whose icon types it hands out.
#include <platform/base/Endian.h>
#include <platform/base/Handles.h>
#include <platform/base/LastError.h>
#include <platform/base/Resource.h>
#include <platform/gdi/Gdi.h>
#include <platform/gdi/Icon.h>
#include <platform_ui/platform_ui_export.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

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

// The largest image of an .ICO file with a BITMAPINFOHEADER (1, 4, 8, 24
// or 32 bits), made an icon; null for anything else or a damaged file.
HICON IconFromImage(const uint8_t* data, size_t size) {
    if (size < 6 + 16 || ReadLE16(data) != 0 || ReadLE16(data + 2) != 1)
        return nullptr;
    const size_t count = ReadLE16(data + 4);
    if (count == 0 || 6 + 16 * count > size)
        return nullptr;
    size_t best = 0;
    for (size_t k = 1; k < count; ++k)
        if ((data[6 + 16 * k] ? data[6 + 16 * k] : 256) > (data[6 + 16 * best] ? data[6 + 16 * best] : 256))
            best = k;
    const uint8_t* entry = data + 6 + 16 * best;
    const size_t bytes = ReadLE32(entry + 8), offset = ReadLE32(entry + 12);
    if (offset > size || bytes > size - offset || bytes < sizeof(BITMAPINFOHEADER))
        return nullptr;
    const uint8_t* image = data + offset;
    BITMAPINFOHEADER header;
    std::memcpy(&header, image, sizeof header);
    const int width = header.biWidth, height = header.biHeight / 2;
    const int bits = header.biBitCount;
    if (header.biSize < sizeof header || header.biSize > bytes || width <= 0 || width > 256 || height <= 0 ||
        height > 256 || header.biPlanes != 1 || header.biCompression != BI_RGB ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return nullptr;
    const size_t colours =
        bits <= 8 ? (header.biClrUsed && header.biClrUsed <= (1u << bits) ? header.biClrUsed : (1u << bits))
                  : 0;
    const size_t infoBytes = header.biSize + colours * sizeof(RGBQUAD);
    const size_t colourStride = ((size_t(width) * size_t(bits) + 31) / 32) * 4;
    const size_t maskStride = ((size_t(width) + 31) / 32) * 4;
    const size_t colourBytes = colourStride * size_t(height), maskBytes = maskStride * size_t(height);
    if (infoBytes + colourBytes + maskBytes > bytes)
        return nullptr;
    // The colour image alone: the header's height is that of both masks.
    std::vector<uint8_t> info(image, image + infoBytes);
    auto* colourHeader = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    colourHeader->biHeight = height;
    colourHeader->biSizeImage = 0;
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP colour =
        CreateDIBitmap(screen, colourHeader, CBM_INIT, image + infoBytes, colourBytes,
                       reinterpret_cast<const BITMAPINFO*>(info.data()), info.size(), DIB_RGB_COLORS);
    DeleteDC(screen);
    // The AND mask: rows from the bottom, 32-bit padded, into CreateBitmap's
    // rows from the top, 16-bit padded.
    const uint8_t* andMask = image + infoBytes + colourBytes;
    const size_t rowBytes = ((size_t(width) + 15) / 16) * 2;
    std::vector<uint8_t> maskBits(rowBytes * size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(&maskBits[size_t(y) * rowBytes], andMask + size_t(height - 1 - y) * maskStride,
                    std::min(rowBytes, maskStride));
    HBITMAP mask = CreateBitmap(width, height, 1, 1, maskBits.data(), maskBits.size());
    HICON icon = nullptr;
    if (colour && mask) {
        ICONINFO iconInfo{TRUE, DWORD(width / 2), DWORD(height / 2), mask, colour};
        icon = CreateIconIndirect(&iconInfo);
    }
    if (colour)
        DeleteObject(colour);
    if (mask)
        DeleteObject(mask);
    return icon;
}

// A module's icon resource, made once and shared as the system's own icons
// are (keyed by the resource's bytes, which outlive the registration).
HICON ModuleIcon(HINSTANCE instance, const char* name) {
    const uintptr_t id = reinterpret_cast<uintptr_t>(name);
    const ResourceEntry* entry = id < 0x10000 ? FindResource(instance, ResourceType::Icon, unsigned(id))
                                              : FindResource(instance, ResourceType::Icon, name);
    if (!entry) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    static std::map<std::pair<const void*, size_t>, HICON> icons;
    static std::mutex lock;
    std::lock_guard guard(lock);
    HICON& icon = icons[{entry->data, entry->size}];
    if (!icon)
        icon = IconFromImage(static_cast<const uint8_t*>(entry->data), entry->size);
    if (!icon)
        SetLastError(ERROR_INVALID_DATA);
    return icon;
}

} // namespace

namespace kit {

SIZE IconSize(HICON icon) {
    SIZE size{0, 0};
    ICONINFO info{};
    if (!GetIconInfo(icon, &info))
        return size;
    BITMAP bm{};
    if (GetObject(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm))
        size = {bm.bmWidth, info.hbmColor ? bm.bmHeight : bm.bmHeight / 2};
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    return size;
}

void DrawIconAt(HDC hdc, int x, int y, HICON icon) {
    DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}

} // namespace kit

PLATFORM_UI_API HICON LoadIcon(HINSTANCE instance, const char* name) {
    const uintptr_t id = reinterpret_cast<uintptr_t>(name);
    if (instance)
        return ModuleIcon(instance, name);
    if (id < 32513 || id > 32516)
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
