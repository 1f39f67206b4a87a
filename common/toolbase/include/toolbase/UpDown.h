// HV_UpDown: a pair of arrow buttons that steps an integer position within
// a range and tells a target window (the parent unless set otherwise) about
// each step with WM_VSCROLL (vertical style) or WM_HSCROLL, wParam = the
// position in the high word and SB_LINEUP, SB_LINEDOWN or SB_THUMBTRACK in
// the low word. Holding a button repeats the step after a delay. The class
// is global: one registration serves every module of the process.
#pragma once

#include <platform/ui/Window.h>
#include <toolbase/toolbase_export.h>

// Window styles.
inline constexpr plat::DWORD UDS_HV_VERTICAL = 0x0001;
inline constexpr plat::DWORD UDS_HV_STOPATLIMIT = 0x0004; // no message when a step would leave the range
inline constexpr plat::DWORD UDS_HV_TEXTRANGE = 0x0008;   // window text "minimum,maximum,position"
inline constexpr plat::DWORD UDS_HV_REVERSED = 0x0010;

// Messages; the invalid arguments of the set messages answer -1.
inline constexpr plat::UINT UPDOWN_SETTARGET = 0x401; // wParam window; answers the old one's low word
inline constexpr plat::UINT UPDOWN_GETTARGET = 0x402;
inline constexpr plat::UINT UPDOWN_SETRANGE = 0x403; // lParam minimum (low), maximum (high)
inline constexpr plat::UINT UPDOWN_GETRANGE = 0x404; // maximum << 16 | minimum
inline constexpr plat::UINT UPDOWN_SETPOS = 0x405;   // wParam position; answers the old one
inline constexpr plat::UINT UPDOWN_GETPOS = 0x406;
inline constexpr plat::UINT UPDOWN_SETSTOPATLIMIT = 0x407; // wParam 0 or not; answers the old 0 or 1
inline constexpr plat::UINT UPDOWN_GETSTOPATLIMIT = 0x408;
inline constexpr plat::UINT UPDOWN_SETREVERSED = 0x409;
inline constexpr plat::UINT UPDOWN_GETREVERSED = 0x40A;
inline constexpr plat::UINT UPDOWN_SETCOLOR = 0x40B; // wParam slot, lParam colour or -1 (default)
inline constexpr plat::UINT UPDOWN_GETCOLOR = 0x40C;

// Colour slots.
inline constexpr int UPDOWN_COLOR_FACE = 0;
inline constexpr int UPDOWN_COLOR_ARROW = 1;
inline constexpr int UPDOWN_COLOR_SHADOW = 2;
inline constexpr int UPDOWN_COLOR_LIGHT = 3;
inline constexpr int UPDOWN_COLOR_FRAME = 4;

// WM_COMMAND notification codes to the target.
inline constexpr plat::WORD UPDOWN_NOTIFY_TARGET = 1;   // now the target
inline constexpr plat::WORD UPDOWN_NOTIFY_UNTARGET = 2; // no longer the target
inline constexpr plat::WORD UPDOWN_NOTIFY_RANGE = 3;    // the range is about to change

TOOLBASE_API plat::ATOM RegisterUpDown(plat::HINSTANCE instance);
TOOLBASE_API plat::LRESULT UpDownWndProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                         plat::LPARAM lParam);
