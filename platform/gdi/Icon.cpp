// Icons as two bitmaps kept by value, drawn through the block transfers.
#include "Objects.h"

#include <platform/gdi/Gdi.h>
#include <platform/gdi/Icon.h>

namespace plat::gdi {

namespace {

// Keeps each icon as private copies of a mask and an optional colour bitmap, and draws it by
// blitting those copies. CreateIconIndirect checks the caller's bitmaps and copies them into a new
// object behind a handle, and GetIconInfo hands out fresh copies again. DrawIconEx does the
// drawing for DrawIcon too: it combines the mask with the destination first, then the image, each
// from a temporary memory DC. Without a colour bitmap the mask is twice the icon's height, so
// every height must come from Height().
struct IconObject : Object {
    IconObject() : Object(Kind::Icon) {}
    bool isIcon = true;
    DWORD hotX = 0, hotY = 0;
    std::shared_ptr<Surface> mask;  // monochrome
    std::shared_ptr<Surface> color; // null: the mask holds AND above XOR
    int Width() const { return mask->Width(); }
    int Height() const { return color ? mask->Height() : mask->Height() / 2; }
};

std::shared_ptr<Surface> IconSurfaceCopy(const Surface& s) {
    auto copy = std::make_shared<Surface>(s);
    // The copy is a plain bitmap even when the source was a DIB section.
    copy->dibSection = false;
    return copy;
}

std::shared_ptr<IconObject> LookupIconObject(HICON icon) {
    return Lookup<IconObject>(icon, Kind::Icon);
}

HBITMAP IconBitmapCopy(const std::shared_ptr<Surface>& surface) {
    auto bm = std::make_shared<BitmapObject>();
    bm->surface = IconSurfaceCopy(*surface);
    return NewHandle<HBITMAP>(bm);
}

// A memory DC with a copy of one of the icon's bitmaps selected, released
// when it goes.
class IconSource {
public:
    IconSource(HDC like, const std::shared_ptr<Surface>& surface)
        : dc_(CreateCompatibleDC(like)), bitmap_(IconBitmapCopy(surface)) {
        old_ = dc_ ? SelectObject(dc_, bitmap_) : nullptr;
    }
    // The old bitmap goes back in first, so that the copy is no longer selected when it is
    // deleted.
    ~IconSource() {
        if (dc_) {
            SelectObject(dc_, old_);
            DeleteDC(dc_);
        }
        DeleteObject(bitmap_);
    }
    IconSource(const IconSource&) = delete;
    IconSource& operator=(const IconSource&) = delete;
    // Null when either the DC or the selection failed, so callers need this one check.
    HDC Dc() const { return old_ ? dc_ : nullptr; }

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

} // namespace

} // namespace plat::gdi

namespace plat {

using namespace gdi;

HICON CreateIconIndirect(const ICONINFO* info) {
    if (!info)
        return nullptr;
    auto mask = LookupBitmap(info->hbmMask);
    auto color = info->hbmColor ? LookupBitmap(info->hbmColor) : nullptr;
    // A colour handle that is given but not found fails the call instead of quietly making a
    // mask-only icon.
    if (!mask || (info->hbmColor && !color) || mask->surface->Width() == 0)
        return nullptr;
    // Without a colour bitmap the mask holds both halves.
    if (!color && mask->surface->Height() < 2)
        return nullptr;
    auto icon = std::make_shared<IconObject>();
    icon->isIcon = info->fIcon != FALSE;
    icon->hotX = info->xHotspot;
    icon->hotY = info->yHotspot;
    icon->mask = IconSurfaceCopy(*mask->surface);
    if (color)
        icon->color = IconSurfaceCopy(*color->surface);
    return NewHandle<HICON>(icon);
}

BOOL GetIconInfo(HICON handle, ICONINFO* info) {
    auto icon = LookupIconObject(handle);
    if (!icon || !info)
        return FALSE;
    *info = ICONINFO{icon->isIcon ? TRUE : FALSE, icon->hotX, icon->hotY, IconBitmapCopy(icon->mask),
                     icon->color ? IconBitmapCopy(icon->color) : nullptr};
    return TRUE;
}

BOOL DestroyIcon(HICON handle) {
    // The lookup comes first so that a handle of another kind is refused and stays registered.
    return LookupIconObject(handle) && UnregisterObject(handle) ? TRUE : FALSE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
    return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON handle, int cx, int cy, UINT, HBRUSH flickerFreeBrush,
                UINT flags) {
    auto icon = LookupIconObject(handle);
    if (!icon || !LookupDc(hdc) || (flags & DI_NORMAL) == 0)
        return FALSE;
    // A mask-only icon with a 32x64 mask gives w = 32 and h = 32; its XOR half then starts at
    // source row 32.
    const int w = icon->Width(), h = icon->Height();
    if (cx == 0)
        cx = (flags & DI_DEFAULTSIZE) ? kDefaultIconSize : w;
    if (cy == 0)
        cy = (flags & DI_DEFAULTSIZE) ? kDefaultIconSize : h;
    if (flickerFreeBrush) {
        RECT r{x, y, x + cx, y + cy};
        FillRect(hdc, &r, flickerFreeBrush);
    }
    // The mask's 0 bits clear the destination, its 1 bits keep it: blits
    // from a monochrome bitmap turn 0 into the text colour and 1 into the
    // background colour.
    COLORREF text = SetTextColor(hdc, RGB(0, 0, 0)), back = SetBkColor(hdc, RGB(255, 255, 255));
    // With both parts, AND then XOR gives transparency: where the mask cleared the destination the
    // image colour lands unchanged, and where it was kept a black image pixel leaves it alone. One
    // part alone is copied straight over.
    bool both = (flags & DI_NORMAL) == DI_NORMAL, ok = true;
    IconSource mask(hdc, icon->mask);
    if (!mask.Dc())
        ok = false;
    if (ok && (flags & DI_MASK))
        ok = StretchBlt(hdc, x, y, cx, cy, mask.Dc(), 0, 0, w, h, both ? SRCAND : SRCCOPY) != FALSE;
    if (ok && (flags & DI_IMAGE)) {
        DWORD rop = both ? SRCINVERT : SRCCOPY;
        if (icon->color) {
            IconSource color(hdc, icon->color);
            ok = color.Dc() && StretchBlt(hdc, x, y, cx, cy, color.Dc(), 0, 0, w, h, rop) != FALSE;
        } else {
            // The same black and white colours apply here, so a 1 in the lower half inverts the
            // destination and a 0 leaves it.
            ok = StretchBlt(hdc, x, y, cx, cy, mask.Dc(), 0, h, w, h, rop) != FALSE;
        }
    }
    // Failures above only clear ok, so the caller's colours are put back on every path from here.
    SetTextColor(hdc, text);
    SetBkColor(hdc, back);
    return ok ? TRUE : FALSE;
}

} // namespace plat
