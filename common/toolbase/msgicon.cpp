/*
 * Measures an icon through its bitmaps, with a default size when it cannot, and draws one if
 * given.
 */
#include "BoxIcon.h"

#include <platform/gdi/Gdi.h>
#include <platform/gdi/Icon.h>

namespace toolbase {

SIZE IconExtent(plat::HICON icon) {
    plat::ICONINFO info{};
    if (!icon || !plat::GetIconInfo(icon, &info))
        return SIZE{plat::kDefaultIconSize, plat::kDefaultIconSize};
    plat::BITMAP bm{};
    plat::GetObject(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    // A mask-only icon stacks its two masks in one bitmap, so a height of 64 means 32.
    const SIZE size{bm.bmWidth, info.hbmColor ? bm.bmHeight : bm.bmHeight / 2};
    // GetIconInfo creates both bitmaps for the caller, who must delete them.
    if (info.hbmColor)
        plat::DeleteObject(info.hbmColor);
    if (info.hbmMask)
        plat::DeleteObject(info.hbmMask);
    return size;
}

void PaintIcon(plat::HDC dc, int x, int y, plat::HICON icon) {
    if (icon)
        plat::DrawIcon(dc, x, y, icon);
}

} // namespace toolbase
