// HV_Toolbox: a column of tool cells, each a bitmap standing for a command.
// Pressing and releasing on a tool sends its command to the parent as
// WM_COMMAND (the command in the low word, lParam 0); the current tool
// stays highlighted. A double click on the highlighted tool sends
// WM_COMMAND with TOOLBOX_DBLCLK in the high word and the toolbox's id.
#pragma once

#include <platform/ui/Window.h>
#include <toolbase/toolbase_export.h>

// wParam = command << 16 | index, lParam = the tool's bitmap, which the
// toolbox takes over; answers 1, -1 when the tool table cannot grow.
inline constexpr plat::UINT TOOLBOX_SETTOOL = 0x400;
// wParam = the height of a tool cell in pixels (below 1 counts as 1).
inline constexpr plat::UINT TOOLBOX_SETHEIGHT = 0x401;
// The owner's WM_COMMAND with this low word removes the highlight; any
// other highlights the first tool of that command.
inline constexpr plat::WORD TOOLBOX_NOTOOL = 2;
inline constexpr plat::WORD TOOLBOX_DBLCLK = 1;

TOOLBASE_API plat::ATOM RegisterToolbox(plat::HINSTANCE instance);
TOOLBASE_API plat::LRESULT ToolWndProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                       plat::LPARAM lParam);
