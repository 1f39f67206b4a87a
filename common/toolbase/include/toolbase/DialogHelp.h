// Window helpers the dialogs of the host, the libraries and the plug-ins
// share: placing a window at a fraction of the free space in its parent,
// folding a dialog down to the size a hidden marker control shows and
// opening it again, and rolling a block of text up a window as credits.
#pragma once

#include <platform/ui/Window.h>
#include <toolbase/toolbase_export.h>

// Moves `window` (at its own size, without repainting) to the given
// fractions of the free space in the parent's client area (null: the
// desktop), the left edge on a multiple of 8 pixels, kept on the screen.
TOOLBASE_API void PositionChildWindow(plat::HWND parent, plat::HWND window, int xNumerator, int xDenominator,
                                      int yNumerator, int yDenominator);

// Folds the dialog (expand 0) to the bottom-right corner of the marker
// control, which keeps the full size as its text, disabling the controls
// outside; expand non-zero opens it again and enables them.
TOOLBASE_API void ExpandDialog(plat::HWND dialog, plat::HWND marker, int expand);

// ExpandDialog's enumeration callback: packed holds the marker's screen
// right edge (low 16 bits), its bottom (the next 15) and in bit 31 whether
// the children right of or below it are enabled. Always continues.
TOOLBASE_API plat::BOOL EnableDlgChildren(plat::HWND child, plat::LPARAM packed);

// Rolls the text (word-wrapped, centred) up the window, white on black,
// one pixel each step; a key or a click stops it. Answers 1 once the text
// could be drawn, 0 when it could not.
TOOLBASE_API int ShowCredits(plat::HWND window, char* text, unsigned long stepMilliseconds);
