// Two window classes for status dialogs and main windows: HV_Gauge, a
// horizontal percent bar whose percentage text changes colour where the bar
// passes under it, and HV_Status, a status bar showing one line of text or
// a row of sunken panes. Each module registers the classes it uses in its
// own module handle.
#pragma once

#include <platform/ui/Window.h>
#include <toolbase/toolbase_export.h>

// HV_Gauge messages; each answers 0.
inline constexpr plat::UINT GAUGE_SETRANGE = 0x400; // wParam: the value of a full bar (0 counts as 1)
inline constexpr plat::UINT GAUGE_SETPOS = 0x401;   // wParam: the position
inline constexpr plat::UINT GAUGE_DELTAPOS = 0x402; // wParam: added to the position
inline constexpr plat::UINT GAUGE_SETFLAGS = 0x403; // wParam: GAUGE_NOTEXT or 0
inline constexpr plat::UINT GAUGE_SETCOLOR = 0x404; // wParam 0 bar, 1 background; lParam COLORREF
inline constexpr plat::WPARAM GAUGE_NOTEXT = 0x0001;

// HV_Status messages.
// wParam pane flags, lParam left (low word) and right (high word): answers
// the new pane's index, 0 when the pane table cannot grow.
inline constexpr plat::UINT STATUS_ADDPANE = 0x400;
// wParam pane (1 up): answers 1.
inline constexpr plat::UINT STATUS_REMOVEPANE = 0x401;
// wParam pane, lParam UTF-8 text or null: answers 1, 0 when a long text
// cannot be stored. A text on pane 0 shows it as the only line; null on
// pane 0 shows the panes again.
inline constexpr plat::UINT STATUS_SETTEXT = 0x402;
// wParam pane, lParam a buffer large enough for the pane's text: answers 0.
inline constexpr plat::UINT STATUS_GETTEXT = 0x403;

// Pane flags.
inline constexpr int STATUS_PANE_FREE = 0x8000;
inline constexpr int STATUS_PANE_WHOLEWIDTH = 0x4000;
inline constexpr int STATUS_PANE_MODE = 0x2000; // pane 0 only: the panes show, pane 0's text not
inline constexpr int STATUS_ALIGN_LEFT = 0;
inline constexpr int STATUS_ALIGN_CENTER = 1;
inline constexpr int STATUS_ALIGN_RIGHT = 2;

// Answer the class atom, nonzero at once when the module has the class, 0
// on failure.
TOOLBASE_API plat::ATOM RegisterGauge(plat::HINSTANCE instance);
TOOLBASE_API plat::ATOM RegisterStatus(plat::HINSTANCE instance);

TOOLBASE_API plat::LRESULT GaugeWndProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                        plat::LPARAM lParam);
TOOLBASE_API plat::LRESULT StatusWndProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                         plat::LPARAM lParam);
