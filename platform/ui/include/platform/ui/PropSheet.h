// Property sheets and wizards: pages made from dialog templates on their
// first activation, PSN_ notifications that can refuse, Apply enabled by
// PSM_CHANGED, and the wizard's Back, Next and Finish; with the tab control
// the sheet shows its pages' titles in.
#pragma once

#include <cstdint>

#include <platform/ui/Dialog.h>
#include <platform_ui/platform_ui_export.h>

namespace plat {

// ---- the tab control ----

inline constexpr const char* WC_TABCONTROL = "SysTabControl32";
inline constexpr UINT TCIF_TEXT = 0x0001;
inline constexpr UINT TCIF_PARAM = 0x0008;
// mask holds TCIF_ bits that say which fields take part in a call, as in Win32: TCIF_TEXT for
// pszText, TCIF_PARAM for lParam. A caller sets it before every TCM_GETITEM, TCM_SETITEM or
// TCM_INSERTITEM. cchTextMax matters when text is read back, since it gives the size of the
// caller's buffer.
struct TCITEM {
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    char* pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};
inline constexpr UINT TCM_FIRST = 0x1300;
inline constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
inline constexpr UINT TCM_GETITEM = TCM_FIRST + 5;
inline constexpr UINT TCM_SETITEM = TCM_FIRST + 6;
inline constexpr UINT TCM_INSERTITEM = TCM_FIRST + 7;
inline constexpr UINT TCM_DELETEITEM = TCM_FIRST + 8;
inline constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
inline constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
inline constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;
inline constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 40;
// Notification codes count down from zero in unsigned arithmetic, which wraps by definition: 0u -
// 550u is 0xFFFFFDDA, and TCN_SELCHANGE one below it is 0xFFFFFDD9. Compare them as UINT; widened
// to a 64-bit signed type they are large positive numbers, not -550 and -551.
inline constexpr UINT TCN_FIRST = 0u - 550u;
inline constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1;
inline constexpr UINT TCN_SELCHANGING = TCN_FIRST - 2;

// ---- pages and sheets ----

struct PropSheetPageObject;
using HPROPSHEETPAGE = PropSheetPageObject*;
// Declared ahead because the callback type takes a pointer to the page while the page itself has a
// field of that callback type.
struct PROPSHEETPAGE;
using LPFNPSPCALLBACK = UINT (*)(HWND, UINT, PROPSHEETPAGE*);

inline constexpr DWORD PSP_DEFAULT = 0x0000;
// Page flags are single bits to be joined with |. They share values with the sheet's PSH_ flags
// but not meanings: 0x0020 is PSP_HASHELP in a page and PSH_WIZARD in a header, so the two sets
// must not be mixed.
inline constexpr DWORD PSP_DLGINDIRECT = 0x0001;
inline constexpr DWORD PSP_USETITLE = 0x0008;
inline constexpr DWORD PSP_HASHELP = 0x0020;
inline constexpr DWORD PSP_USECALLBACK = 0x0080;
inline constexpr DWORD PSP_PREMATURE = 0x0400;
inline constexpr DWORD PSP_HIDEHEADER = 0x0800;
inline constexpr DWORD PSP_USEHEADERTITLE = 0x1000;
inline constexpr DWORD PSP_USEHEADERSUBTITLE = 0x2000;
inline constexpr UINT PSPCB_RELEASE = 1;
inline constexpr UINT PSPCB_CREATE = 2;

// templateSize stands between pszTemplate and pszTitle, so a positional initialiser has to give it
// a value even without PSP_DLGINDIRECT. The size is needed because template bytes may contain
// zeros and cannot be measured as a string.
struct PROPSHEETPAGE {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    const char* pszTemplate; // PSP_DLGINDIRECT: the published template bytes
    size_t templateSize;     // their size, with PSP_DLGINDIRECT
    const char* pszTitle;
    DLGPROC pfnDlgProc;
    LPARAM lParam;
    LPFNPSPCALLBACK pfnCallback;
    UINT* pcRefParent;
    const char* pszHeaderTitle;
    const char* pszHeaderSubTitle;
};

inline constexpr DWORD PSH_DEFAULT = 0x0000;
inline constexpr DWORD PSH_PROPTITLE = 0x0001;
inline constexpr DWORD PSH_PROPSHEETPAGE = 0x0008;
inline constexpr DWORD PSH_WIZARDHASFINISH = 0x0010;
inline constexpr DWORD PSH_WIZARD = 0x0020;
inline constexpr DWORD PSH_USEPSTARTPAGE = 0x0040;
inline constexpr DWORD PSH_NOAPPLYNOW = 0x0080;
inline constexpr DWORD PSH_USECALLBACK = 0x0100;
inline constexpr DWORD PSH_HASHELP = 0x0200;
inline constexpr DWORD PSH_MODELESS = 0x0400;
// A bit of its own that does not include PSH_WIZARD (0x0020): a test for that flag alone misses a
// header that sets only this one.
inline constexpr DWORD PSH_WIZARD97 = 0x01000000;
using PFNPROPSHEETCALLBACK = int (*)(HWND, UINT, LPARAM);
inline constexpr UINT PSCB_INITIALIZED = 1;
inline constexpr UINT PSCB_PRECREATE = 2;

// ppsp and phpage are separate fields, so filling one does not select it; PSH_PROPSHEETPAGE in
// dwFlags does. nPages counts the entries of the chosen array.
struct PROPSHEETHEADER {
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    const char* pszCaption;
    UINT nPages;
    UINT nStartPage;
    const PROPSHEETPAGE* ppsp; // PSH_PROPSHEETPAGE
    HPROPSHEETPAGE* phpage;    // otherwise
    PFNPROPSHEETCALLBACK pfnCallback;
};

PLATFORM_UI_API HPROPSHEETPAGE CreatePropertySheetPage(const PROPSHEETPAGE* page);
PLATFORM_UI_API BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);
// Modal: 1 when changes were applied (OK, Apply or Finish), 0 when
// cancelled, -1 on failure. PSH_MODELESS: the sheet's window.
PLATFORM_UI_API intptr_t PropertySheet(const PROPSHEETHEADER* header);

// Notifications to the pages (WM_NOTIFY with PSHNOTIFY); the answer goes
// into DWLP_MSGRESULT.
inline constexpr UINT PSN_FIRST = 0u - 200u;
inline constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
inline constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
inline constexpr UINT PSN_APPLY = PSN_FIRST - 2;
inline constexpr UINT PSN_RESET = PSN_FIRST - 3;
inline constexpr UINT PSN_HELP = PSN_FIRST - 5;
inline constexpr UINT PSN_WIZBACK = PSN_FIRST - 6;
inline constexpr UINT PSN_WIZNEXT = PSN_FIRST - 7;
inline constexpr UINT PSN_WIZFINISH = PSN_FIRST - 8;
inline constexpr UINT PSN_QUERYCANCEL = PSN_FIRST - 9;
// hdr comes first so that the NMHDR pointer a WM_NOTIFY carries can be cast to this type once
// hdr.code is known to be a PSN_ code.
struct PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam; // PSN_APPLY: TRUE for OK, FALSE for Apply
};
inline constexpr LRESULT PSNRET_NOERROR = 0;
inline constexpr LRESULT PSNRET_INVALID = 1;
inline constexpr LRESULT PSNRET_INVALID_NOCHANGEPAGE = 2;

// Messages to the sheet.
inline constexpr UINT PSM_SETCURSEL = WM_USER + 101;
// Numbers from WM_USER up have a meaning only within one window class, so these go to the sheet's
// window, not to a page or the tab control.
inline constexpr UINT PSM_REMOVEPAGE = WM_USER + 102;
inline constexpr UINT PSM_ADDPAGE = WM_USER + 103;
inline constexpr UINT PSM_CHANGED = WM_USER + 104;
inline constexpr UINT PSM_CANCELTOCLOSE = WM_USER + 107;
inline constexpr UINT PSM_QUERYSIBLINGS = WM_USER + 108;
inline constexpr UINT PSM_UNCHANGED = WM_USER + 109;
inline constexpr UINT PSM_APPLY = WM_USER + 110;
inline constexpr UINT PSM_SETTITLE = WM_USER + 111;
inline constexpr UINT PSM_SETWIZBUTTONS = WM_USER + 112;
inline constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;
inline constexpr UINT PSM_SETCURSELID = WM_USER + 114;
inline constexpr UINT PSM_SETFINISHTEXT = WM_USER + 115;
inline constexpr UINT PSM_GETTABCONTROL = WM_USER + 116;
inline constexpr UINT PSM_ISDIALOGMESSAGE = WM_USER + 117;
inline constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;

// PSWIZB_ values are bits and combine, Back with Next being 0x3. PSBTN_ values are plain ordinals
// naming one button, so 1 is Back here but Next there.
inline constexpr LPARAM PSWIZB_BACK = 0x1;
inline constexpr LPARAM PSWIZB_NEXT = 0x2;
inline constexpr LPARAM PSWIZB_FINISH = 0x4;
inline constexpr LPARAM PSWIZB_DISABLEDFINISH = 0x8;
inline constexpr WPARAM PSBTN_BACK = 0;
inline constexpr WPARAM PSBTN_NEXT = 1;
inline constexpr WPARAM PSBTN_FINISH = 2;
inline constexpr WPARAM PSBTN_OK = 3;
inline constexpr WPARAM PSBTN_APPLYNOW = 4;
inline constexpr WPARAM PSBTN_CANCEL = 5;
inline constexpr WPARAM PSBTN_HELP = 6;

// The sheet's own controls.
inline constexpr int IDHELP = 9;
inline constexpr int ID_TABCONTROL = 0x3020;
inline constexpr int ID_APPLY_NOW = 0x3021;
inline constexpr int ID_WIZBACK = 0x3023;
inline constexpr int ID_WIZNEXT = 0x3024;
inline constexpr int ID_WIZFINISH = 0x3025;

} // namespace plat
