// The framework's dialogs: the export's modeless status dialog with its
// gauge and Cancel button, and the common frame of every processor's
// options dialog (caption, the host's init callback, numbers in edits).
#include "hvoout.h"

#include <cstring>

#include <platform/base/Kernel.h>
#include <platform/base/Menu.h>
#include <platform/base/Numbers.h>
#include <platform/base/Resource.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Menu.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>
#include <toolbase/CallerInstance.h>
#include <toolbase/NamedID.h>

namespace {

using namespace plat;

constexpr int kGauge = 104;
constexpr int kBytesLabel = 105;
constexpr int kBytes = 106;

// The texts of 101 and 102 are placeholders: StatusProc replaces them with the processor's name
// and the file's name when the dialog starts.
const DialogControl kStatusControls[] = {
    {"STATIC", "滤波器", 101, SS_LEFT, 8, 8, 150, 8},
    {"STATIC", "Filename", 102, SS_LEFT, 8, 20, 150, 8},
    {"STATIC", "正在输出文件", 103, SS_LEFT, 8, 32, 150, 8},
    {"HV_Gauge", "", kGauge, 0, 8, 44, 150, 10},
    {"STATIC", "输出字节:", kBytesLabel, SS_LEFT, 8, 60, 50, 8},
    {"STATIC", "0", kBytes, SS_LEFT, 60, 60, 98, 8},
    {"BUTTON", "取消", IDCANCEL, WS_TABSTOP | BS_DEFPUSHBUTTON, 58, 74, 50, 14},
};

// The width of 166 is the 150 of the widest controls plus 8 on each side. The button ends at 74 +
// 14 = 88 of the 94 in height, so another row needs a taller dialog.
const DialogResource kStatusDialog = {kDialogResourceSignature,
                                      WS_POPUP | WS_CAPTION | DS_MODALFRAME,
                                      0,
                                      0,
                                      166,
                                      94,
                                      "输出状态",
                                      "MS Shell Dlg",
                                      8,
                                      kStatusControls,
                                      sizeof kStatusControls / sizeof kStatusControls[0]};

const DialogControl kAboutControls[] = {
    {"STATIC", "", 100, SS_LEFT, 8, 8, 150, 8},
    {"STATIC", "", 101, SS_LEFT, 8, 20, 150, 8},
    {"STATIC", "", 102, SS_LEFT, 8, 32, 150, 8},
    {"BUTTON", "确认", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 58, 48, 50, 14},
};

const DialogResource kAboutDialog = {kDialogResourceSignature,
                                     WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                     0,
                                     0,
                                     166,
                                     68,
                                     "关于输出处理器",
                                     "MS Shell Dlg",
                                     8,
                                     kAboutControls,
                                     sizeof kAboutControls / sizeof kAboutControls[0]};

// The names must match those given to CreateDialogParam and DialogBoxParam below, which find the
// dialogs by them.
const ResourceEntry kFrameworkResources[] = {DialogResourceEntry("HVOSTATUSDLG", kStatusDialog),
                                             DialogResourceEntry("HVOABOUTDLG", kAboutDialog)};

// Null until the dialog's start code has stored the context. Windows can receive messages before
// WM_INITDIALOG, so callers have to test the result.
HvoOdc* DialogOdc(HWND dialog) {
    return reinterpret_cast<HvoOdc*>(GetWindowLongPtr(dialog, DWLP_USER));
}

const char* ProcessorName(const HvoOdc* odc) {
    const char* name = odc->com.processorEntry.name;
    return name[0] ? name : g_hvoProcessor.formatName;
}

// On start it stores the context in the window, resets the cancel and gauge state, fills the texts
// and lets the host's callback adjust the dialog. Later it only turns button commands into a
// cancel request.
intptr_t StatusProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* odc = reinterpret_cast<HvoOdc*>(lParam);
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        _HVOCOM& c = odc->com;
        SetDlgItemText(dialog, 101, ProcessorName(odc));
        SetDlgItemText(dialog, 102, HvoFileNamePart(c.fileName));
        // Each new status dialog starts without a pending cancel. This comes before the host's
        // callback, so a value set there survives.
        c.cancelFlag = 0;
        c.gaugePosition = 0;
        c.statusTick = GetTickCount();
        SendDlgItemMessage(dialog, kGauge, WM_USER + 3, 1, 0);
        SendDlgItemMessage(dialog, kGauge, WM_USER + 4, 0, 65280);
        SendDlgItemMessage(dialog, kGauge, WM_USER + 4, 1, 0);
        // FALSE from WM_INITDIALOG concerns only the default keyboard focus. It does not close the
        // dialog or make its creation fail.
        if (c.initDialogCallback && !c.initDialogCallback(dialog, &c))
            return FALSE;
        return TRUE;
    }
    // OK counts as cancel too. The window is not closed here: the flag is set first, then the host
    // is told, and the dialog stays until HvoDestroyStatusDialog runs.
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        if (HvoOdc* odc = DialogOdc(dialog)) {
            odc->com.cancelFlag = 1;
            if (odc->com.notifyCallback)
                odc->com.notifyCallback(&odc->com, HVO_NOTIFY_CANCEL_PRESSED, nullptr);
        }
        return TRUE;
    }
    return FALSE;
}

// HvoInitOptionsDialog adds this id to the system menu and HvoOptionsDialogFrame waits for it.
constexpr unsigned kAboutCommand = 600;
constexpr int kHelpButton = 500;

// Runs modally, so it closes through EndDialog. It shares the host's init callback with the other
// dialogs, so a host sees this window there as well.
intptr_t AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* odc = reinterpret_cast<HvoOdc*>(lParam);
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        SetDlgItemText(dialog, 100, ProcessorName(odc));
        char version[80], number[80];
        if (HvoLoadString(13708, version, sizeof version) == 0)
            std::snprintf(version, sizeof version, "%s", "Unknown Version");
        if (HvoLoadString(13709, number, sizeof number) == 0)
            std::snprintf(number, sizeof number, "%s", "???");
        const std::string line = std::string(version) + " " + number;
        SetDlgItemText(dialog, 101, line.c_str());
        SetDlgItemText(dialog, 102, "");
        // The conditional applies to the whole test: TRUE when there is no callback or when the
        // callback accepts.
        return !odc->com.initDialogCallback || odc->com.initDialogCallback(dialog, &odc->com) ? TRUE : FALSE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 0);
        return TRUE;
    }
    return FALSE;
}

} // namespace

void HvoRegisterFrameworkResources(plat::ModuleHandle module) {
    RegisterResources(module, kFrameworkResources, std::size(kFrameworkResources));
}

// Returns a pointer into path, not a copy, so it lives as long as path does. "C:\maps\a.bna" gives
// "a.bna", a path ending in a separator gives an empty string. The path must not be null.
const char* HvoFileNamePart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    return name;
}

// Opens the status dialog once; a further call while it is open just returns true. The window
// keeps the context pointer, so the context must outlive it.
bool HvoShowStatusDialog(HvoOdc* odc) {
    _HVOCOM& c = odc->com;
    if (c.statusDialog)
        return true;
    HWND owner = c.instance ? c.instance->ownerWindow : nullptr;
    // The owner's state is read before the owner is enabled for the dialog's creation. A disabled
    // owner is disabled again below, so it ends as it was found even if creation fails.
    const bool enabled = owner && IsWindowEnabled(owner);
    if (owner)
        EnableWindow(owner, TRUE);
    c.statusDialog = CreateDialogParam(static_cast<HINSTANCE>(HvoModule()), "HVOSTATUSDLG", owner, StatusProc,
                                       reinterpret_cast<LPARAM>(odc));
    if (c.statusDialog) {
        // Shows the dialog without activating it, so the window the user is working in keeps the
        // focus.
        ShowWindow(c.statusDialog, SW_SHOWNOACTIVATE);
        EnableWindow(c.statusDialog, TRUE);
    }
    if (owner && !enabled)
        EnableWindow(owner, FALSE);
    return c.statusDialog != nullptr;
}

// Clearing the pointer makes a second call harmless and lets HvoShowStatusDialog create a new
// dialog.
void HvoDestroyStatusDialog(HvoOdc* odc) {
    if (odc->com.statusDialog)
        DestroyWindow(odc->com.statusDialog);
    odc->com.statusDialog = nullptr;
}

// Expects an open dialog; HvoStatusDialogPercent tests for one before it calls this.
void HvoStatusDialogBlankBytes(HvoOdc* odc) {
    SetDlgItemText(odc->com.statusDialog, kBytesLabel, "");
    SetDlgItemText(odc->com.statusDialog, kBytes, "");
}

// For progress known as a percentage, the gauge takes the number and the byte count is blanked.
// The percentage is not stored in gaugePosition, so a later HvoStatusDialogTick sends the gauge
// back to the position kept there.
void HvoStatusDialogPercent(HvoOdc* odc, int percent) {
    const HWND dialog = odc->com.statusDialog;
    if (!dialog)
        return;
    SendDlgItemMessage(dialog, kGauge, WM_USER + 1, static_cast<WPARAM>(percent), 0);
    HvoStatusDialogBlankBytes(odc);
}

// Refreshes the gauge from gaugePosition and, once an output is open, the number of bytes written.
// The number is formatted in the context's workBuffer, so whatever was there is lost.
void HvoStatusDialogTick(HvoOdc* odc) {
    _HVOCOM& c = odc->com;
    SendDlgItemMessage(c.statusDialog, kGauge, WM_USER + 1, static_cast<WPARAM>(c.gaugePosition), 0);
    if (!odc->output)
        return;
    std::snprintf(c.workBuffer, sizeof c.workBuffer, "%lld", static_cast<long long>(HvoBytesWritten(odc)));
    SetDlgItemText(c.statusDialog, kBytes, c.workBuffer);
}

// Ties the dialog to its context and must run before HvoOptionsDialogFrame can do anything. For
// application "App", caption "BNA" and file "/tmp/map.bna" the title is "App BNA - map.bna".
// Returns false when the host's callback refuses.
bool HvoInitOptionsDialog(HWND dialog, HvoOdc* odc, const char* ownCaption) {
    SetWindowLongPtr(dialog, DWLP_USER, reinterpret_cast<LPARAM>(odc));
    std::snprintf(odc->dialogCaption, sizeof odc->dialogCaption, "%s", ownCaption);
    const HvoInstance* inst = odc->com.instance;
    std::string caption = std::string(inst ? inst->appName : "") + " " + odc->dialogCaption + " - " +
                          HvoFileNamePart(odc->com.fileName);
    SetWindowText(dialog, caption.c_str());
    // Passing FALSE gives the window's own copy of the system menu, so the added entry appears in
    // this dialog only.
    if (HMENU menu = GetSystemMenu(dialog, FALSE)) {
        char about[80];
        if (HvoLoadString(13702, about, sizeof about) == 0)
            std::snprintf(about, sizeof about, "%s", "&About...");
        AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenu(menu, MF_STRING, kAboutCommand, about);
    }
    // Adds the question mark button to the title bar; its click arrives as SC_CONTEXTHELP in
    // HvoOptionsDialogFrame.
    SetWindowLongPtr(dialog, GWL_EXSTYLE, GetWindowLongPtr(dialog, GWL_EXSTYLE) | WS_EX_CONTEXTHELP);
    return !odc->com.initDialogCallback || odc->com.initDialogCallback(dialog, &odc->com);
}

// A processor's dialog procedure offers its messages here; true means the message was handled.
// Before the context is stored it handles nothing.
bool HvoOptionsDialogFrame(HWND dialog, unsigned message, uintptr_t wParam, unsigned helpId) {
    HvoOdc* odc = DialogOdc(dialog);
    if (!odc)
        return false;
    // The system uses the low four bits of a WM_SYSCOMMAND value itself, so they are masked off
    // before the comparison.
    const bool help = (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CONTEXTHELP) ||
                      (message == WM_COMMAND && LOWORD(wParam) == kHelpButton) || message == WM_HELP;
    if (help) {
        // Help counts as handled even when there is no caller instance to show it.
        if (HVCallerInstance* caller = HVGetCallerInstancePtr())
            caller->InvokeHelp(dialog, HVCallerInstance::HELPCMD_CONTEXT, helpId);
        return true;
    }
    if (message == WM_SYSCOMMAND && wParam == kAboutCommand) {
        DialogBoxParam(static_cast<HINSTANCE>(HvoModule()), "HVOABOUTDLG", dialog, AboutProc,
                       reinterpret_cast<LPARAM>(odc));
        return true;
    }
    return false;
}

HvoOdc* HvoOptionsDialogOdc(HWND dialog) {
    return DialogOdc(dialog);
}

// The value and the result are found separately: out gets what ScanDouble read, or 0 if it read
// nothing, while the result is HVIsNumber's verdict on the text. Check the result before using
// out, since 0 may also mean unreadable input.
bool HvoGetDlgItemReal(HWND dialog, int control, double& out) {
    char text[80] = "";
    GetDlgItemText(dialog, control, text, sizeof text);
    std::string_view rest(text);
    double value = 0;
    out = plat::ScanDouble(rest, value) ? value : 0.0;
    return HVIsNumber(text);
}

void HvoSetDlgItemReal(HWND dialog, int control, double value) {
    SetDlgItemText(dialog, control, HvoFormatReal(value).c_str());
}
