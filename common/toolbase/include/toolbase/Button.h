// HV_Button: a push button with a black rounded border and a 3-D bevel
// that behaves like the platform's push button (mouse, space bar, default
// style) and lets its parent draw the face through WM_DRAWITEM (control
// type ODT_BUTTON, the face area as rcItem and clip). A release that ends
// a press on the button, or any release of the space bar that pressed it,
// sends the parent WM_COMMAND with BN_CLICKED.
#pragma once

#include <platform/ui/Window.h>
#include <toolbase/toolbase_export.h>

// Answers the class atom, nonzero at once when the module has the class, 0
// on failure.
TOOLBASE_API plat::ATOM RegisterButton(plat::HINSTANCE instance);
TOOLBASE_API plat::LRESULT HVButtonWndProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                           plat::LPARAM lParam);
