// Scroll bars: the window's own bars (SB_HORZ, SB_VERT) and scroll-bar
// controls (SB_CTL on a window of class "ScrollBar").
#pragma once

#include <platform/ui/Window.h>
#include <platform_ui/platform_ui_export.h>

namespace plat {

inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
inline constexpr int SB_CTL = 2;
inline constexpr int SB_BOTH = 3;

// Requests in the low word of WM_HSCROLL and WM_VSCROLL.
inline constexpr int SB_LINEUP = 0;
inline constexpr int SB_LINELEFT = 0;
inline constexpr int SB_LINEDOWN = 1;
inline constexpr int SB_LINERIGHT = 1;
inline constexpr int SB_PAGEUP = 2;
inline constexpr int SB_PAGELEFT = 2;
inline constexpr int SB_PAGEDOWN = 3;
inline constexpr int SB_PAGERIGHT = 3;
inline constexpr int SB_THUMBPOSITION = 4;
inline constexpr int SB_THUMBTRACK = 5;
inline constexpr int SB_TOP = 6;
inline constexpr int SB_LEFT = 6;
inline constexpr int SB_BOTTOM = 7;
inline constexpr int SB_RIGHT = 7;
inline constexpr int SB_ENDSCROLL = 8;

inline constexpr UINT SIF_RANGE = 0x0001;
inline constexpr UINT SIF_PAGE = 0x0002;
inline constexpr UINT SIF_POS = 0x0004;
inline constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
inline constexpr UINT SIF_TRACKPOS = 0x0010;
inline constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

inline constexpr UINT ESB_ENABLE_BOTH = 0x0000;
inline constexpr UINT ESB_DISABLE_LTUP = 0x0001;
inline constexpr UINT ESB_DISABLE_RTDN = 0x0002;
inline constexpr UINT ESB_DISABLE_BOTH = 0x0003;

// Scroll-bar control styles.
inline constexpr DWORD SBS_HORZ = 0x0000;
inline constexpr DWORD SBS_VERT = 0x0001;

// Scroll-bar control messages.
inline constexpr UINT SBM_SETPOS = 0x00E0;
inline constexpr UINT SBM_GETPOS = 0x00E1;
inline constexpr UINT SBM_SETRANGE = 0x00E2;
inline constexpr UINT SBM_GETRANGE = 0x00E3;
inline constexpr UINT SBM_ENABLE_ARROWS = 0x00E4;
inline constexpr UINT SBM_SETRANGEREDRAW = 0x00E6;
inline constexpr UINT SBM_SETSCROLLINFO = 0x00E9;
inline constexpr UINT SBM_GETSCROLLINFO = 0x00EA;

struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};

// The page is clamped to the range's size and the position to
// [min, max - page + 1]. A window bar whose range no longer scrolls is
// hidden (disabled instead with SIF_DISABLENOSCROLL), one that scrolls
// again is shown. Returns the new position.
PLATFORM_UI_API int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
// nTrackPos is the 32-bit position of the thumb while it is dragged.
PLATFORM_UI_API BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
PLATFORM_UI_API int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
PLATFORM_UI_API int GetScrollPos(HWND hwnd, int bar);
PLATFORM_UI_API BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
PLATFORM_UI_API BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max);
PLATFORM_UI_API BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
PLATFORM_UI_API BOOL EnableScrollBar(HWND hwnd, int bar, UINT arrows);

// Timing of a held arrow or page area: the first repeat after the delay,
// then one per interval, on the tick clock.
inline constexpr UINT kScrollFirstDelay = 200;
inline constexpr UINT kScrollRepeatInterval = 50;

} // namespace plat
