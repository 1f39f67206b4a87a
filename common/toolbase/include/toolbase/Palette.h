// Two window classes showing a scrollable grid of equal cells whose
// contents the parent draws (colours, line styles, patterns, symbols), one
// of which the user picks with the mouse or the keyboard.
//
// HV_Palette talks to its parent with messages numbered by the control's
// own identifier: wParam is a PALN_ code and lParam its argument.
// HV_Palette2 behaves like an owner-drawn list box: list-box messages,
// WM_DRAWITEM for each cell and WM_COMMAND list-box notifications.
#pragma once

#include <platform/ui/Window.h>
#include <toolbase/toolbase_export.h>

// Messages of both classes.
inline constexpr plat::UINT PALETTE_SETGRID = 0x400;      // lParam: rows (low word), columns (high word)
inline constexpr plat::UINT PALETTE_SETCOUNT = 0x401;     // wParam: the number of cells
inline constexpr plat::UINT PALETTE_GETCOUNT = 0x402;     // answers the number of cells
inline constexpr plat::UINT PALETTE_SETSEL = 0x403;       // wParam: the cell to select
inline constexpr plat::UINT PALETTE_GETSEL = 0x404;       // answers the selected cell
inline constexpr plat::UINT PALETTE_SETCOLWIDTHS = 0x405; // lParam: one int per column, dialog units
inline constexpr plat::UINT PALETTE_REDRAWCELL = 0x406;   // wParam: the cell to draw again

// HV_Palette's notification codes (wParam of the message numbered by the
// control's identifier).
inline constexpr plat::WPARAM PALN_DRAWCELL = 100;   // lParam: HGLOBAL of a PaletteCellDraw
inline constexpr plat::WPARAM PALN_SELCHANGE = 101;  // lParam: the new selection (low 16 bits)
inline constexpr plat::WPARAM PALN_ACTIVATE = 102;   // lParam: the selection (low 16 bits)
inline constexpr plat::WPARAM PALN_BEGINPAINT = 103; // lParam: HDC of the paint
inline constexpr plat::WPARAM PALN_ENDPAINT = 104;   // lParam: HDC of the paint

// What HV_Palette hands its parent for each cell, in a movable global
// block: the parent locks it, draws inside `rc` into `hdc`, unlocks it.
struct PaletteCellDraw {
    plat::HWND hwnd;
    plat::HDC hdc;
    RECT rc;
    int index;
};

// Answer the class atom, nonzero at once when the module has the class, 0
// on failure.
TOOLBASE_API plat::ATOM RegisterPalette(plat::HINSTANCE instance);
TOOLBASE_API plat::ATOM RegisterPalette2(plat::HINSTANCE instance);

TOOLBASE_API plat::LRESULT PaletteWndProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                          plat::LPARAM lParam);
TOOLBASE_API plat::LRESULT Palette2WndProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                           plat::LPARAM lParam);
