// Window menus: menu bars, the system menu, popup menus answered by the
// responder the host installs, menu resources, and keyboard accelerators.
// The menu model itself (items, states) is platform/base's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <platform/base/Menu.h>
#include <platform/ui/Window.h>
#include <platform_ui/platform_ui_export.h>

namespace plat {

// The last item of a level in a menu resource.
inline constexpr unsigned MF_END = 0x0080;

// One item of a menu resource: the items of a popup follow it, and MF_END
// closes each level (the resource's data is an array of these).
struct MenuResourceItem {
    unsigned flags;
    unsigned id;
    const char* text;
};

// The module's menu resource (ResourceType::Menu), or null with
// ERROR_RESOURCE_NAME_NOT_FOUND; a malformed resource gives null with
// ERROR_INVALID_DATA.
PLATFORM_UI_API HMENU LoadMenu(HINSTANCE instance, const char* name);
PLATFORM_UI_API HMENU LoadMenuIndirect(const MenuResourceItem* items, size_t count);

PLATFORM_UI_API HMENU GetMenu(HWND hwnd);
PLATFORM_UI_API BOOL SetMenu(HWND hwnd, HMENU menu);
PLATFORM_UI_API BOOL DrawMenuBar(HWND hwnd);
// The window's copy of the system menu (made on first use); `revert`
// drops the copy and returns null.
PLATFORM_UI_API HMENU GetSystemMenu(HWND hwnd, BOOL revert);

inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_TOPALIGN = 0x0000;
inline constexpr UINT TPM_VCENTERALIGN = 0x0010;
inline constexpr UINT TPM_BOTTOMALIGN = 0x0020;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

// What the responder sees of an open popup menu.
struct PopupMenuRequest {
    HWND owner = nullptr;
    HMENU menu = nullptr;
    POINT pt{0, 0};
    UINT flags = 0;
    bool systemMenu = false;
};
// Answers with the command id chosen (an enabled command item of the menu
// or its submenus), 0 to dismiss the menu.
using PopupMenuResponder = std::function<UINT(const PopupMenuRequest&)>;
// Installs a responder (an empty one restores the default, which dismisses
// the menu and says so on stderr) and returns the one it replaces.
PLATFORM_UI_API PopupMenuResponder SetPopupMenuResponder(PopupMenuResponder responder);

// The owner gets WM_ENTERMENULOOP, WM_INITMENUPOPUP (for the menu and each
// submenu on the way to the choice), WM_MENUSELECT, WM_UNINITMENUPOPUP and
// WM_EXITMENULOOP; the choice is posted as WM_COMMAND (WM_SYSCOMMAND for
// the system menu) or, with TPM_RETURNCMD, returned.
PLATFORM_UI_API BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                                    const RECT* rect);
PLATFORM_UI_API BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const void* params);

// ---- accelerators ----

struct HACCEL__;
using HACCEL = HACCEL__*;

inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FNOINVERT = 0x02;
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;

struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};

PLATFORM_UI_API HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
// A table from the module's accelerator resource (an array of ACCEL), for the
// caller to destroy; null with ERROR_RESOURCE_NAME_NOT_FOUND when there is
// none, ERROR_INVALID_DATA when its size is no whole number of entries.
PLATFORM_UI_API HACCEL LoadAccelerators(HINSTANCE instance, const char* name);
PLATFORM_UI_API BOOL DestroyAcceleratorTable(HACCEL table);
// Sends WM_COMMAND (high word 1) for a key message that matches an entry
// with exactly its shift, control and alt, unless the command is a grayed
// item of the window's menu; TRUE when the message was an accelerator.
PLATFORM_UI_API int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg);

} // namespace plat
