// The icon drawing of the editors' pictures (see EditorPictures.h).
#include <platform/gdi/Gdi.h>
#include <platform/gdi/Icon.h>

namespace plat {
// Draws an icon at its own size and measures that size; a null icon draws nothing and measures 0
// by 0.
struct HICON__;
}

namespace hvc {

void PaintIcon(plat::HDC dc, int x, int y, plat::HICON__* icon) {
    if (icon != nullptr)
        plat::DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, plat::DI_NORMAL);
}

SIZE IconSize(plat::HICON__* icon) {
    plat::ICONINFO info{};
    if (icon == nullptr || !plat::GetIconInfo(icon, &info))
        return SIZE{0, 0};
    plat::BITMAP bm{};
    plat::GetObject(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    // Without a colour bitmap, the two masks are stacked in one bitmap of double height.
    const SIZE size{bm.bmWidth, info.hbmColor != nullptr ? bm.bmHeight : bm.bmHeight / 2};
    // GetIconInfo creates these bitmaps for the caller, who must delete them.
    if (info.hbmColor != nullptr)
        plat::DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr)
        plat::DeleteObject(info.hbmMask);
    return size;
}

} // namespace hvc
