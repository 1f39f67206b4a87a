// Dialogs: the dialog class, modal and modeless dialogs made from templates
// (a module's resource or a sized in-memory block), the dialog manager's
// keyboard interface and message boxes. A modal dialog asks the responder
// once it is initialised and painted (Responder.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include <platform/base/MessageBox.h>
#include <platform/ui/DialogTemplate.h>
#include <platform/ui/Input.h>
#include <platform/ui/Window.h>
#include <platform_ui/platform_ui_export.h>

namespace plat {

using DLGPROC = intptr_t (*)(HWND, UINT, WPARAM, LPARAM);

// The dialog class, its window words (pointer-sized) and extra bytes.
inline constexpr const char* kDialogClassName = "#32770";
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_DLGPROC = 8;
inline constexpr int DWLP_USER = 16;
inline constexpr int DLGWINDOWEXTRA = 24;

// Dialog manager messages.
inline constexpr UINT WM_NEXTDLGCTL = 0x0028;
inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
inline constexpr UINT DM_REPOSITION = WM_USER + 2;
inline constexpr WORD DC_HASDEFID = 0x534B;

// WM_GETDLGCODE answers.
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
inline constexpr LRESULT DLGC_HASSETSEL = 0x0008;
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;
inline constexpr LRESULT DLGC_STATIC = 0x0100;
inline constexpr LRESULT DLGC_BUTTON = 0x2000;

// ---- creation ----

// A name argument is a string or an id below 0x10000 (MAKEINTRESOURCE).
inline const char* MAKEINTRESOURCE(unsigned id) {
    return reinterpret_cast<const char*>(uintptr_t(id & 0xFFFF));
}

// Modal dialogs answer EndDialog's result, or -1 when the template is
// missing or bad or the dialog cannot be made.
PLATFORM_UI_API intptr_t DialogBoxParam(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc,
                                        LPARAM param);
inline intptr_t DialogBox(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc) {
    return DialogBoxParam(instance, name, owner, proc, 0);
}
// `size` bytes of a published in-memory template.
PLATFORM_UI_API intptr_t DialogBoxIndirectParam(HINSTANCE instance, const void* dialogTemplate, size_t size,
                                                HWND owner, DLGPROC proc, LPARAM param);
// Modeless dialogs: the window, or null.
PLATFORM_UI_API HWND CreateDialogParam(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc,
                                       LPARAM param);
PLATFORM_UI_API HWND CreateDialogIndirectParam(HINSTANCE instance, const void* dialogTemplate, size_t size,
                                               HWND owner, DLGPROC proc, LPARAM param);

// The model forms, for templates built at run time. `templateId` and
// `templateName` name what the responder is told.
struct DialogRequest {
    HINSTANCE instance = nullptr;
    const DialogTemplateModel* model = nullptr;
    HWND owner = nullptr;
    DLGPROC proc = nullptr;
    LPARAM param = 0;
    unsigned templateId = 0;
    const char* templateName = nullptr;
    int kind = 1; // a ShownKind
    // A message box's text and style, for the responder.
    const char* boxText = nullptr;
    UINT boxStyle = 0;
};
PLATFORM_UI_API intptr_t RunModalDialog(const DialogRequest& request);
PLATFORM_UI_API HWND CreateDialogFromModel(const DialogRequest& request);

// Ends a modal dialog: the owner is enabled again and the dialog hidden at
// once; the loop then destroys it and answers `result`.
PLATFORM_UI_API BOOL EndDialog(HWND dialog, intptr_t result);
PLATFORM_UI_API LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---- the dialog manager ----

PLATFORM_UI_API BOOL IsDialogMessage(HWND dialog, MSG* msg);
// A filter the modal loops offer every message to before the dialog
// manager sees it (`modal` is the window the loop runs); TRUE takes the
// message. The thread's filter; null removes it; returns the old one.
using ModalMessageFilter = BOOL (*)(HWND modal, MSG* msg);
PLATFORM_UI_API ModalMessageFilter SetModalMessageFilter(ModalMessageFilter filter);
PLATFORM_UI_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
PLATFORM_UI_API HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
// Dialog units to pixels with the dialog's font.
PLATFORM_UI_API BOOL MapDialogRect(HWND dialog, RECT* rect);
// The base units of the system font: 8 wide (low word), 16 high.
PLATFORM_UI_API LONG GetDialogBaseUnits();

PLATFORM_UI_API BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
PLATFORM_UI_API UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
PLATFORM_UI_API BOOL CheckDlgButton(HWND dialog, int id, UINT check);
PLATFORM_UI_API UINT IsDlgButtonChecked(HWND dialog, int id);
PLATFORM_UI_API BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

// ---- message boxes ----

// A box built as a dialog and answered by the responder: the id of the
// button that closed it (IDCANCEL for Esc or the close box), 0 when it
// cannot be built. MB_TASKMODAL disables the thread's top-level windows
// while it is up.
PLATFORM_UI_API int MessageBoxWindow(HWND owner, const char* text, const char* caption, UINT type);

// The message boxes' icons, 32 x 32, shared by every caller (instance null
// and one of these ids; anything else is null); with an instance, the
// module's icon resource (an .ICO image, its largest picture), made once
// and shared too: null with ERROR_RESOURCE_NAME_NOT_FOUND when there is
// none, ERROR_INVALID_DATA when it cannot be read.
inline const char* const IDI_HAND = MAKEINTRESOURCE(32513);
inline const char* const IDI_QUESTION = MAKEINTRESOURCE(32514);
inline const char* const IDI_EXCLAMATION = MAKEINTRESOURCE(32515);
inline const char* const IDI_ASTERISK = MAKEINTRESOURCE(32516);
PLATFORM_UI_API HICON LoadIcon(HINSTANCE instance, const char* name);

} // namespace plat
