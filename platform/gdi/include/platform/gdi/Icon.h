// Icons: an AND mask and an XOR colour bitmap drawn over what is there.
#pragma once

#include <platform/gdi/GdiTypes.h>
#include <platform_gdi/platform_gdi_export.h>

namespace plat {

struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;

struct ICONINFO {
    BOOL fIcon; // TRUE for an icon, FALSE for a cursor
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;  // monochrome; twice as tall (AND above XOR) when hbmColor is null
    HBITMAP hbmColor; // may be null
};

inline constexpr UINT DI_MASK = 0x0001;
inline constexpr UINT DI_IMAGE = 0x0002;
inline constexpr UINT DI_NORMAL = 0x0003;
inline constexpr UINT DI_COMPAT = 0x0004;
inline constexpr UINT DI_DEFAULTSIZE = 0x0008;

// The size DrawIcon and DI_DEFAULTSIZE draw at.
inline constexpr int kDefaultIconSize = 32;

// The icon keeps copies of the bitmaps; the caller still owns its own.
PLATFORM_GDI_API HICON CreateIconIndirect(const ICONINFO* info);
// Fills info with new copies of the icon's bitmaps, which the caller deletes.
PLATFORM_GDI_API BOOL GetIconInfo(HICON icon, ICONINFO* info);
PLATFORM_GDI_API BOOL DestroyIcon(HICON icon);
// The mask ANDed into the DC, then the colour XORed over it, at the default
// icon size.
PLATFORM_GDI_API BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
// As DrawIcon at cx x cy (0: the icon's own size, or the default size with
// DI_DEFAULTSIZE); DI_MASK or DI_IMAGE alone copy that bitmap; a flicker-free
// brush fills the rectangle first. `step` picks a frame of animated
// cursors, which this layer does not have.
PLATFORM_GDI_API BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step,
                                 HBRUSH flickerFreeBrush, UINT flags);

} // namespace plat
