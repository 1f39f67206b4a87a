// What the library's dialogs share: the template font, the context-help
// call of the caption's help button, and the styles their templates use.
#pragma once

#include <platform/mfc/AfxDlg.h>
#include <platform/ui/DialogTemplate.h>

namespace hvc::dialog {

inline constexpr const char* kFace = "宋体";
inline constexpr uint16_t kPointSize = 9;

// Modal dialogs: caption, system menu, modal frame, the template's font.
inline constexpr uint32_t kModalStyle =
    plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME | plat::DS_SETFONT;
// Property pages: a child with a caption (the tab's text).
inline constexpr uint32_t kPageStyle = plat::WS_CHILD | plat::WS_CAPTION | plat::DS_SETFONT;

inline constexpr uint32_t kChild = plat::WS_CHILD | plat::WS_VISIBLE;
inline constexpr uint32_t kLabel = kChild | plat::SS_LEFT;
inline constexpr uint32_t kEdit = kChild | plat::WS_TABSTOP | plat::WS_BORDER | plat::ES_AUTOHSCROLL;
inline constexpr uint32_t kSpin = kChild | plat::UDS_AUTOBUDDY | plat::UDS_ALIGNRIGHT | plat::UDS_ARROWKEYS;
inline constexpr uint32_t kOwnerDraw = kChild | plat::WS_TABSTOP | plat::BS_OWNERDRAW;
inline constexpr uint32_t kSample = kChild | plat::WS_DISABLED | plat::BS_OWNERDRAW;
inline constexpr uint32_t kGroup = kChild | plat::BS_GROUPBOX;
inline constexpr uint32_t kDropList = kChild | plat::WS_TABSTOP | plat::WS_VSCROLL | plat::CBS_DROPDOWNLIST;
inline constexpr uint32_t kCheck = kChild | plat::WS_TABSTOP | plat::BS_AUTOCHECKBOX;
inline constexpr uint32_t kDefButton = kChild | plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON;
inline constexpr uint32_t kButton = kChild | plat::WS_TABSTOP | plat::BS_PUSHBUTTON;

// The help of a dialog's template, as the caption's help button asks for it.
inline void InvokeHelp(plat::CWnd& wnd, unsigned templateId) {
    constexpr plat::DWORD_PTR kResourceHelpBase = 0x20000;
    constexpr plat::UINT kHelpContext = 0x0001;
    wnd.WinHelp(kResourceHelpBase + templateId, kHelpContext);
}

} // namespace hvc::dialog
