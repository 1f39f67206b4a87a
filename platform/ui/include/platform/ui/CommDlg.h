// The common dialogs: open and save (explorer style, with the caller's child
// template and hook), print (PD_RETURNDC gives a printer DC of
// platform/gdi), page set-up, and the modeless find and replace. Each is a
// dialog the responder answers; CommDlgExtendedError tells why one failed.
#pragma once

#include <cstdint>
#include <string>

#include <platform/ui/Dialog.h>
#include <platform_ui/platform_ui_export.h>

namespace plat {

// The controls scripts and hooks name.
inline constexpr int chx1 = 1040;
inline constexpr int chx2 = 1041;
inline constexpr int psh1 = 1024;
inline constexpr int psh2 = 1025;
inline constexpr int pshHelp = 1038;
inline constexpr int rad1 = 1056;
inline constexpr int rad2 = 1057;
inline constexpr int rad3 = 1058;
inline constexpr int stc2 = 1089;
inline constexpr int stc3 = 1090;
// The number in a name is its offset within a family of ids: stc2 is 1089, so stc32 lies 30
// further on at 1119, right below lst1. The gaps matter, as cmb4 is 1139 although no cmb3 is
// defined here.
inline constexpr int stc32 = 1119;
inline constexpr int lst1 = 1120;
inline constexpr int cmb1 = 1136;
inline constexpr int cmb2 = 1137;
inline constexpr int cmb4 = 1139;
inline constexpr int edt1 = 1152;
inline constexpr int edt2 = 1153;
inline constexpr int edt3 = 1154;
inline constexpr int edt4 = 1155;
inline constexpr int edt5 = 1156;
inline constexpr int edt6 = 1157;
inline constexpr int edt7 = 1158;

// Extended errors.
inline constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
inline constexpr DWORD CDERR_INITIALIZATION = 0x0002;
inline constexpr DWORD CDERR_NOTEMPLATE = 0x0003;
inline constexpr DWORD CDERR_FINDRESFAILURE = 0x0006;
inline constexpr DWORD CDERR_MEMALLOCFAILURE = 0x0009;
inline constexpr DWORD CDERR_NOHOOK = 0x000B;
// The high byte groups the codes: 0x10 for printing, 0x30 for file names, 0 for the general ones.
// They are plain numbers, not bits, so compare with ==; CDERR_NOTEMPLATE (3) would pass a bit test
// for CDERR_INITIALIZATION (2).
inline constexpr DWORD PDERR_NODEFAULTPRN = 0x1008;
inline constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;
// 0 after a cancel or a success.
PLATFORM_UI_API DWORD CommDlgExtendedError();

// ---- open and save ----

using LPOFNHOOKPROC = uintptr_t (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAME {
    // The caller stores sizeof(OPENFILENAME) here before the call.
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    // Pairs of label and pattern, closed by an empty string. strlen stops after "Text" and gives
    // 4, so code that copies or walks the list must go on to the double null. In this example
    // nFilterIndex 2 means the "All" pair.
    const char* lpstrFilter; // "Text\0*.txt\0All\0*.*\0\0"
    char* lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex; // from 1
    // Memory of the caller, written with the result, so it must not be a string literal; nMaxFile
    // gives its size.
    char* lpstrFile;
    DWORD nMaxFile;
    char* lpstrFileTitle;
    DWORD nMaxFileTitle;
    const char* lpstrInitialDir;
    const char* lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    const char* lpstrDefExt;
    LPARAM lCustData;
    // A plain function pointer, which a capturing lambda cannot convert to; lCustData is the place
    // for the hook's own context.
    LPOFNHOOKPROC lpfnHook;
    const char* lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};

// Single bits to be joined with |: OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST is 0x1800.
inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_SHOWHELP = 0x00000010;
inline constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
inline constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
inline constexpr DWORD OFN_NOVALIDATE = 0x00000100;
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x00000400;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
inline constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
inline constexpr DWORD OFN_NOTESTFILECREATE = 0x00010000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;
inline constexpr DWORD OFN_LONGNAMES = 0x00200000;
inline constexpr DWORD OFN_ENABLESIZING = 0x00800000;

// hdr has to stay the first member: a hook receives an NMHDR pointer and casts it to OFNOTIFY once
// the code shows a CDN_ notification.
struct OFNOTIFY {
    NMHDR hdr;
    OPENFILENAME* lpOFN;
    char* pszFile;
};
// Unsigned wrap-around is intended: with a 32-bit UINT this is 4294966695, and the codes count
// down from it, CDN_FILEOK being 4294966690. Offsets 0 to 7 keep clear of the ranges that start at
// 520 (TTN_FIRST) and 721 (UDN_FIRST).
inline constexpr UINT CDN_FIRST = 0u - 601u;
inline constexpr UINT CDN_INITDONE = CDN_FIRST - 0;
inline constexpr UINT CDN_SELCHANGE = CDN_FIRST - 1;
inline constexpr UINT CDN_FOLDERCHANGE = CDN_FIRST - 2;
inline constexpr UINT CDN_HELP = CDN_FIRST - 4;
inline constexpr UINT CDN_FILEOK = CDN_FIRST - 5;
inline constexpr UINT CDN_TYPECHANGE = CDN_FIRST - 6;

// Messages a hook sends to the dialog (its parent).
inline constexpr UINT CDM_GETSPEC = WM_USER + 100;
// The same number as UDM_SETRANGE and ACM_PLAY, so the meaning depends on the window that receives
// it.
inline constexpr UINT CDM_GETFILEPATH = WM_USER + 101;
inline constexpr UINT CDM_GETFOLDERPATH = WM_USER + 102;
inline constexpr UINT CDM_SETCONTROLTEXT = WM_USER + 104;
inline constexpr UINT CDM_HIDECONTROL = WM_USER + 105;
inline constexpr UINT CDM_SETDEFEXT = WM_USER + 106;

// TRUE with the chosen path in lpstrFile; FALSE on cancel or failure.
PLATFORM_UI_API BOOL GetOpenFileName(OPENFILENAME* ofn);
// FALSE alone does not tell a cancel from a failure; CommDlgExtendedError does, being 0 after a
// cancel.
PLATFORM_UI_API BOOL GetSaveFileName(OPENFILENAME* ofn);

// ---- print and page set-up ----

using LPPRINTHOOKPROC = uintptr_t (*)(HWND, UINT, WPARAM, LPARAM);

// Both hooks share one signature and the single lCustData. Page numbers and copies are WORDs, so
// they end at 65535.
struct PRINTDLG {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    HDC hDC;
    DWORD Flags;
    WORD nFromPage;
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;
    HINSTANCE hInstance;
    LPARAM lCustData;
    LPPRINTHOOKPROC lpfnPrintHook;
    LPPRINTHOOKPROC lpfnSetupHook;
    const char* lpPrintTemplateName;
    const char* lpSetupTemplateName;
    HGLOBAL hPrintTemplate;
    HGLOBAL hSetupTemplate;
};

// Zero, so a test with & can never find it. All pages are meant when neither PD_SELECTION nor
// PD_PAGENUMS is set, that is (Flags & 3) == 0.
inline constexpr DWORD PD_ALLPAGES = 0x00000000;
inline constexpr DWORD PD_SELECTION = 0x00000001;
inline constexpr DWORD PD_PAGENUMS = 0x00000002;
inline constexpr DWORD PD_NOSELECTION = 0x00000004;
inline constexpr DWORD PD_NOPAGENUMS = 0x00000008;
inline constexpr DWORD PD_COLLATE = 0x00000010;
inline constexpr DWORD PD_PRINTTOFILE = 0x00000020;
inline constexpr DWORD PD_PRINTSETUP = 0x00000040;
inline constexpr DWORD PD_NOWARNING = 0x00000080;
inline constexpr DWORD PD_RETURNDC = 0x00000100;
inline constexpr DWORD PD_RETURNIC = 0x00000200;
inline constexpr DWORD PD_RETURNDEFAULT = 0x00000400;
inline constexpr DWORD PD_SHOWHELP = 0x00000800;
inline constexpr DWORD PD_ENABLEPRINTHOOK = 0x00001000;
inline constexpr DWORD PD_USEDEVMODECOPIES = 0x00040000;
inline constexpr DWORD PD_HIDEPRINTTOFILE = 0x00100000;

// The printer chosen last (the first configured one at first); empty when
// none is configured.
PLATFORM_UI_API std::string SelectedPrinterName();

PLATFORM_UI_API BOOL PrintDlg(PRINTDLG* pd);

struct PAGESETUPDLG {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    DWORD Flags;
    POINT ptPaperSize;
    RECT rtMinMargin;
    // Four distances from the paper's edges, not a rectangle: one inch all round is 1000 in each
    // field in thousandths of an inch, or 2540 in hundredths of a millimetre.
    RECT rtMargin;
    HINSTANCE hInstance;
    LPARAM lCustData;
    LPPRINTHOOKPROC lpfnPageSetupHook;
    LPPRINTHOOKPROC lpfnPagePaintHook;
    const char* lpPageSetupTemplateName;
    HGLOBAL hPageSetupTemplate;
};
// PSD_ bits are not interchangeable with PD_ bits: 0x8 is a unit here but PD_NOPAGENUMS in
// PRINTDLG. Only RETURNDEFAULT has the same value in both sets.
inline constexpr DWORD PSD_INTHOUSANDTHSOFINCHES = 0x00000004;
inline constexpr DWORD PSD_INHUNDREDTHSOFMILLIMETERS = 0x00000008;
inline constexpr DWORD PSD_MARGINS = 0x00000002;
inline constexpr DWORD PSD_RETURNDEFAULT = 0x00000400;

PLATFORM_UI_API BOOL PageSetupDlg(PAGESETUPDLG* psd);

// ---- find and replace (modeless) ----

using LPFRHOOKPROC = uintptr_t (*)(HWND, UINT, WPARAM, LPARAM);

// The dialog is modeless, so the call returns while it is still open and later messages point back
// to this structure. It and both text buffers must therefore outlive the dialog; a local variable
// of the calling function would dangle.
struct FINDREPLACE {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    DWORD Flags;
    char* lpstrFindWhat;
    char* lpstrReplaceWith;
    // Buffer sizes as WORDs: 65535 is the largest, and assigning 65536 would leave 0.
    WORD wFindWhatLen;
    WORD wReplaceWithLen;
    LPARAM lCustData;
    LPFRHOOKPROC lpfnHook;
    const char* lpTemplateName;
};
inline constexpr DWORD FR_DOWN = 0x00000001;
inline constexpr DWORD FR_WHOLEWORD = 0x00000002;
inline constexpr DWORD FR_MATCHCASE = 0x00000004;
// This bit and the next three say why the owner is being told, while the search options share the
// same Flags. 0x0D, for instance, is find next, downwards, matching case, so test single bits
// instead of comparing the whole value.
inline constexpr DWORD FR_FINDNEXT = 0x00000008;
inline constexpr DWORD FR_REPLACE = 0x00000010;
inline constexpr DWORD FR_REPLACEALL = 0x00000020;
// The dialog is closing; the owner should drop its window handle and stop passing it to
// IsDialogMessage.
inline constexpr DWORD FR_DIALOGTERM = 0x00000040;
inline constexpr DWORD FR_SHOWHELP = 0x00000080;
inline constexpr DWORD FR_ENABLEHOOK = 0x00000100;
inline constexpr DWORD FR_NOUPDOWN = 0x00000400;
inline constexpr DWORD FR_NOMATCHCASE = 0x00000800;
inline constexpr DWORD FR_NOWHOLEWORD = 0x00001000;
inline constexpr DWORD FR_HIDEUPDOWN = 0x00004000;
inline constexpr DWORD FR_HIDEMATCHCASE = 0x00008000;
inline constexpr DWORD FR_HIDEWHOLEWORD = 0x00010000;
// The registered message the dialog sends its owner, lParam the FINDREPLACE.
inline constexpr const char* FINDMSGSTRING = "commdlg_FindReplace";

// The dialog's window (modeless: the owner's loop passes its messages
// through IsDialogMessage), or null.
PLATFORM_UI_API HWND FindText(FINDREPLACE* fr);
// Works with the owner as FindText does, and also needs lpstrReplaceWith and wReplaceWithLen
// filled in.
PLATFORM_UI_API HWND ReplaceText(FINDREPLACE* fr);

} // namespace plat
