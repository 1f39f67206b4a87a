// The framework's texts and dialogs: the messages every filter shares, the
// modeless status dialog, the about dialog and the common behaviour of the
// importers' option dialogs.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include <hviframework/HviFramework.h>
#include <platform/base/Menu.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Menu.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Metrics.h>
#include <platform/ui/Window.h>
#include <toolbase/CallerInstance.h>

using namespace plat;

namespace {

// Each entry pairs an id with its text, and HviFrameworkStrings hands the whole table out with its
// size, so a new message needs just a line here.
const StringEntry kFrameworkStrings[] = {
    {HVI_STR_VERSION_LABEL, "版本"},
    {HVI_STR_ABOUT_ITEM, "关于(&A)..."},
    {HVI_STR_LINE_LABEL, " Line "},
    {HVI_KEY_DEFAULTS, "Defaults"},
    {HVI_KEY_FORGET_OPTIONS, "ForgetOptions"},
    {HVI_KEY_SHOW_OPTION_DIALOG, "ShowOptionDialog"},
    {14100, "不能载入输入滤波器资源"},
    {14101, "读取输入滤波器轮廓项目错误"},
    {14102, "局部内存不足"},
    {14103, "全局内存不足"},
    {14104, "输入滤波器内检测到内部不兼容"},
    {14105, "非法输入滤波器实例句柄"},
    {14106, "不能显示输入状态对话框"},
    {14107, "不能打开输入文件"},
    {14108, "读取输入文件错误"},
    {14109, "输入文件格式或类型不正确"},
    {14110, "应用程序没有线条属性对话框！"},
    {14111, "应用程序没有颜色对话框！"},
    {14112, "输入滤波器传递了坏参数"},
    {14113, "坏值出现于 .INI 文件或选项字符串"},
    {14114, "写输入滤波器轮廓项目错误"},
    {14115, "参考文件格式不正确"},
};

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// Coordinates count from the dialog's top left corner: the gauge spans 10 to 190 of 200 across,
// and the button ends at 72 of 78 down. StatusDialogProc fills 101 and 102 by number, so these ids
// must match it.
const DialogControl kStatusControls[] = {
    {"HV_Gauge", "", 100, WS_BORDER, 10, 40, 180, 12},
    {"STATIC", "", 101, SS_LEFT, 10, 6, 180, 8},
    {"STATIC", "", 102, SS_LEFT, 10, 16, 180, 8},
    {"STATIC", "正在输入文件", 103, SS_LEFT, 10, 27, 180, 8},
    {"BUTTON", "取消", IDCANCEL, WS_TABSTOP | BS_DEFPUSHBUTTON, 75, 58, 50, 14},
};
const DialogResource kStatusDialog = {
    kDialogResourceSignature,  kDialogStyle, 0, 0, 200, 78, "输入状态", "MS Shell Dlg", 9, kStatusControls,
    std::size(kStatusControls)};

const DialogControl kAboutControls[] = {
    {"STATIC", "", 100, SS_LEFT, 10, 8, 200, 8},
    {"STATIC", "", 101, SS_LEFT, 10, 20, 200, 8},
    {"STATIC", "", 102, SS_LEFT, 10, 32, 200, 8},
    {"BUTTON", "确认", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 85, 48, 50, 14},
};
const DialogResource kAboutDialog = {kDialogResourceSignature,
                                     kDialogStyle,
                                     0,
                                     0,
                                     220,
                                     68,
                                     "关于输入滤波器",
                                     "MS Shell Dlg",
                                     9,
                                     kAboutControls,
                                     std::size(kAboutControls)};

const ResourceEntry kFrameworkResources[] = {
    DialogResourceEntry("HVISTATUSDLG", kStatusDialog),
    DialogResourceEntry("HVIABOUTDLG", kAboutDialog),
};

// The context that WM_INITDIALOG stored in the dialog; null for a message that arrives before
// that.
HviImportContext* StatusContextOf(HWND dialog) {
    return reinterpret_cast<HviImportContext*>(GetWindowLongPtr(dialog, DWLP_USER));
}

// Pressing the button only raises a flag in the context; the window stays up until
// HviDestroyStatusDialog takes it down. A non-zero return marks a message as handled.
intptr_t StatusDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* context = reinterpret_cast<HviImportContext*>(lParam);
        // Stored first, so that a later WM_COMMAND can find the context through StatusContextOf.
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        SetDlgItemText(dialog, 101, HviString(HVI_STR_DESCRIPTION, "Unknown Filter").c_str());
        char name[256];
        HviFileNamePart(context->path, name, sizeof name);
        SetDlgItemText(dialog, 102, name);
        // Cleared for each new dialog, or a cancel from an earlier run on the same context would
        // end this one too.
        context->cancelled = false;
        HviCentreOverParent(dialog);
        // Runs while CreateDialogParam is still working, so context->statusDialog is still null
        // here.
        return HviDialogCreated(context, dialog) != 0;
    }
    case WM_COMMAND: {
        // The low word holds the control's id; the high word carries the notification code and is
        // dropped.
        const auto id = int(wParam & 0xFFFF);
        if (id == IDOK || id == IDCANCEL) {
            if (HviImportContext* context = StatusContextOf(dialog))
                context->cancelled = true;
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// Modal, unlike the status dialog, so it closes itself with EndDialog. It also works without a
// context, in which case HviDialogCreated is not called.
intptr_t AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* context = reinterpret_cast<HviImportContext*>(lParam);
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        SetDlgItemText(dialog, 100, HviString(HVI_STR_DESCRIPTION, "Unknown Title").c_str());
        // Joined without a separator: the label 版本 and a version "1.0" read "版本1.0".
        const std::string version =
            HviString(HVI_STR_VERSION_LABEL, "Unknown Version") + HviString(HVI_STR_VERSION, "???");
        SetDlgItemText(dialog, 101, version.c_str());
        SetDlgItemText(dialog, 102, "");
        HviCentreOverParent(dialog);
        return context == nullptr || HviDialogCreated(context, dialog) != 0;
    }
    case WM_COMMAND: {
        const auto id = int(wParam & 0xFFFF);
        if (id == IDOK || id == IDCANCEL) {
            EndDialog(dialog, id == IDOK ? 1 : 0);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace

// The caller gets a pointer to the static table itself and must not free it; count must not be
// null.
const StringEntry* HviFrameworkStrings(size_t* count) {
    *count = std::size(kFrameworkStrings);
    return kFrameworkStrings;
}

const ResourceEntry* HviFrameworkResources(size_t* count) {
    *count = std::size(kFrameworkResources);
    return kFrameworkResources;
}

// Centred in the parent's client area (the screen without a parent), x on
// a multiple of 8, kept on the screen.
void HviCentreOverParent(HWND window) {
    RECT own{};
    GetWindowRect(window, &own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    HWND parent = GetParent(window);
    // The screen serves as the area unless a parent replaces it below.
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (parent != nullptr) {
        GetClientRect(parent, &area);
        POINT corner{area.left, area.top};
        ClientToScreen(parent, &corner);
        // A client rectangle starts at 0,0, so its right and bottom are its size. A 640 by 480
        // client area whose corner is at 100,50 on the screen becomes 100,50,740,530.
        area = {corner.x, corner.y, corner.x + area.right, corner.y + area.bottom};
    }
    int x = area.left + (area.right - area.left - width) / 2;
    int y = area.top + (area.bottom - area.top - height) / 2;
    // Rounds to the nearest multiple of 8: 323 becomes 320, 324 becomes 328.
    x = (x + 4) & ~7;
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires; a
    // window wider than the screen thus starts at 0. The clamp comes last and wins over the
    // rounding: 300 wide on a 1366 screen stops at 1066.
    x = std::clamp(x, 0, std::max(0, GetSystemMetrics(SM_CXSCREEN) - width));
    y = std::clamp(y, 0, std::max(0, GetSystemMetrics(SM_CYSCREEN) - height));
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returns 1 when the dialog is up, also when an earlier call had already made it, and 0 when it
// could not be created. context->instance must be set.
int32_t HviShowStatusDialog(HviImportContext* context) {
    if (context->statusDialog != nullptr)
        return 1;
    HWND owner = context->instance->ownerWindow;
    // Remembered because the owner is enabled while the dialog is created and shown; its former
    // state comes back below, even if creation fails.
    const bool wasEnabled = owner == nullptr || IsWindowEnabled(owner);
    if (owner != nullptr)
        EnableWindow(owner, true);
    HWND dialog = CreateDialogParam(HviModule(), "HVISTATUSDLG", owner, StatusDialogProc, LPARAM(context));
    if (dialog != nullptr) {
        context->statusDialog = dialog;
        // The window just above the owner in the Z order. Inserting the dialog after it places the
        // dialog between the two, and SW_SHOWNA then shows it without taking the activation.
        HWND above = owner ? GetWindow(owner, GW_HWNDPREV) : nullptr;
        if (above != nullptr && GetParent(above) != owner) {
            SetWindowPos(dialog, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            ShowWindow(dialog, SW_SHOWNA);
        } else {
            ShowWindow(dialog, SW_SHOW);
        }
        EnableWindow(dialog, true);
    }
    if (owner != nullptr)
        EnableWindow(owner, wasEnabled);
    return context->statusDialog != nullptr;
}

void HviDestroyStatusDialog(HviImportContext* context) {
    if (context->statusDialog != nullptr) {
        DestroyWindow(context->statusDialog);
        // Reset so that a second call does nothing and HviShowStatusDialog can create a new
        // dialog.
        context->statusDialog = nullptr;
    }
}

// For an option dialog's WM_INITDIALOG. Import from memory keeps the plain caption; otherwise the
// file name is added, so "Options" becomes "Options - a.emf".
intptr_t HviInitOptionsDialog(HWND dialog, HviImportContext* context) {
    if (context->memoryData == nullptr) {
        char title[215];
        GetWindowText(dialog, title, sizeof title);
        char name[256];
        HviFileNamePart(context->path, name, sizeof name);
        const std::string caption = std::string(title) + " - " + name;
        SetWindowText(dialog, caption.c_str());
    }
    // With false, GetSystemMenu returns a copy belonging to this window, so the added item shows
    // in no other. Choosing it comes back as a system command, which HviOptionsSysCommand handles.
    if (HMENU menu = GetSystemMenu(dialog, false)) {
        AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenu(menu, MF_STRING, HVI_ABOUT_COMMAND, HviString(HVI_STR_ABOUT_ITEM, "&About...").c_str());
    }
    // Adds the question mark button to the title bar and keeps the other extended styles; its
    // click arrives as SC_CONTEXTHELP.
    SetWindowLongPtr(dialog, GWL_EXSTYLE, GetWindowLongPtr(dialog, GWL_EXSTYLE) | WS_EX_CONTEXTHELP);
    HviCentreOverParent(dialog);
    return HviDialogCreated(context, dialog) != 0;
}

// True means the command is dealt with and needs no default handling; false leaves it to the
// calling dialog.
bool HviOptionsSysCommand(HWND dialog, HviImportContext* context, WPARAM command, unsigned helpId) {
    // The system uses the low four bits of a system command itself, so they are masked off before
    // comparing.
    if ((command & 0xFFF0) == SC_CONTEXTHELP) {
        if (HVCallerInstance* caller = HVGetCallerInstancePtr())
            caller->InvokeHelp(dialog, HVCallerInstance::HELPCMD_CONTEXT, helpId);
        return true;
    }
    if (command == HVI_ABOUT_COMMAND) {
        // Returns only once the about dialog is closed; whether it ended by OK or cancel makes no
        // difference here.
        DialogBoxParam(HviModule(), "HVIABOUTDLG", dialog, AboutDialogProc, LPARAM(context));
        return true;
    }
    return false;
}
