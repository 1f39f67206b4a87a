// HVMessageBox: a message box that looks and answers like the platform's
// own, built at run time as a dialog template, with what the platform box
// lacks: a Help button tied to the shared help file, a check box, two
// check items in the window menu and a hook that sees every message.
#pragma once

#include <cstdint>

#include <platform/ui/Window.h>
#include <toolbase/toolbase_export.h>

// MSGBOXEXTRA flags.
inline constexpr unsigned HVMB_HELP = 0x0001;      // a Help button
inline constexpr unsigned HVMB_CHECKBOX = 0x0002;  // a check box with checkText
inline constexpr unsigned HVMB_MENUITEM1 = 0x0004; // window-menu item 302 with menuText1
inline constexpr unsigned HVMB_MENUITEM2 = 0x0008; // window-menu item 303 with menuText2
inline constexpr unsigned HVMB_DEFBUTTON4 = 0x0100;

// State bits the box flips.
inline constexpr unsigned HVMB_STATE_CHECKED = 0x0001;
inline constexpr unsigned HVMB_STATE_MENUITEM1 = 0x0002;
inline constexpr unsigned HVMB_STATE_MENUITEM2 = 0x0004;

// Control and command identifiers of the box.
inline constexpr int HVMB_IDICON = 2704;
inline constexpr int HVMB_IDCHECK = 301;
inline constexpr int HVMB_IDHELP = 300;
inline constexpr unsigned HVMB_IDMENU1 = 302;
inline constexpr unsigned HVMB_IDMENU2 = 303;

using HVMsgBoxHook = int (*)(plat::HWND, plat::UINT, plat::WPARAM, plat::LPARAM);

struct MSGBOXEXTRA {
    unsigned flags;
    unsigned state; // set by the caller before the call, read afterwards
    unsigned reserved;
    unsigned helpContext; // argument of the Help button's help command
    HVMsgBoxHook hook;    // optional: sees the dialog's messages; non-zero answers them
    const char* checkText;
    const char* menuText1;
    const char* menuText2;
    plat::HINSTANCE hInstance; // the module the dialog is made in
};

// The identifier of the button that closed the box (IDCANCEL for the close
// box or Escape), 0 when the template cannot be built, -1 when the dialog
// cannot be created. `type` takes the platform's message-box flags.
TOOLBASE_API int HVMessageBox(plat::HWND owner, const char* text, const char* caption, unsigned type,
                              MSGBOXEXTRA* extra);

TOOLBASE_API intptr_t MsgBoxDlgProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam);
TOOLBASE_API plat::LRESULT IconProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam);
TOOLBASE_API plat::BOOL CountTaskWindowsProc(plat::HWND hwnd, plat::LPARAM lParam);
TOOLBASE_API plat::BOOL DisableTaskWindowsProc(plat::HWND hwnd, plat::LPARAM lParam);
