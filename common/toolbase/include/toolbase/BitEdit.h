// Two editors of an 8 x 8 bit pattern (a fill pattern or hatch): a click
// toggles a cell, dragging writes the same value into every cell crossed.
// Row 0 is the top row and bit 0x80 of a row its leftmost cell; a set bit
// shows white. HV_BitEdit keeps a row in an int (the low 8 bits count),
// HV_BitEdit2 in a byte, the layout of a monochrome brush pattern. Every
// changed cell is reported at once to the parent as WM_COMMAND with the
// code BITEDIT_CHANGED (HV_BitEdit) or BITEDIT2_CHANGED (HV_BitEdit2).
#pragma once

#include <platform/ui/Window.h>
#include <toolbase/toolbase_export.h>

// lParam: 8 ints (HV_BitEdit) or 8 bytes (HV_BitEdit2), copied in or out.
inline constexpr plat::UINT BITEDIT_SETPATTERN = 0x400;
inline constexpr plat::UINT BITEDIT_GETPATTERN = 0x401;

inline constexpr plat::WORD BITEDIT_CHANGED = 100;
inline constexpr plat::WORD BITEDIT2_CHANGED = 0x300;

TOOLBASE_API plat::ATOM RegisterBitEdit(plat::HINSTANCE instance);
TOOLBASE_API plat::ATOM RegisterBitEdit2(plat::HINSTANCE instance);

TOOLBASE_API plat::LRESULT BitEditWndProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                          plat::LPARAM lParam);
TOOLBASE_API plat::LRESULT BitEdit2WndProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                           plat::LPARAM lParam);
