// The MIF/MID import filter: identity, options and the options dialog, the
// run with its format test, and the import's two passes over the input.
#include <iterator>
#include <new>
#include <string>

#include "MifImport.h"

#include <platform/base/Text.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>

namespace {

using namespace mif;

// The option functions ask for a setting by the id on the left, and the text on the right is the
// name used in the profile and in an option string such as "AreasToCurves=1". Renaming one of
// these texts would lose the settings users have already saved.
const plat::StringEntry kStrings[] = {
    {HVI_STR_MAKER, "Halvorn"},
    {HVI_STR_DESCRIPTION, "MapInfo Interchange Format"},
    {HVI_STR_SHORT_NAME, "MIFIMPORT"},
    {HVI_STR_EXTENSION, "MIF"},
    {HVI_STR_SECTION, "Options,MIFIMPORT"},
    {HVI_STR_VERSION, kVersion},
    {kKeyAreasToCurves, "AreasToCurves"},
    {kKeyPrimaryField, "PrimaryIDField"},
    {kKeySecondaryField, "SecondaryIDField"},
    {kKeyIgnoreStyles, "IgnoreStyles"},
};

// Control ids shared by both dialog layouts and the switch in Command, so a number changed here
// must still match what the tests' script uses, 100 and 110.
constexpr int kAreasBox = 100;
constexpr int kBaseMapBox = 101;
constexpr int kPrimaryCombo = 110;
constexpr int kSecondaryCombo = 111;
constexpr int kHelpButton = 500;

constexpr uint32_t kCheckStyle = plat::WS_TABSTOP | plat::BS_AUTOCHECKBOX;
constexpr uint32_t kComboStyle = plat::WS_TABSTOP | plat::WS_VSCROLL | plat::CBS_DROPDOWNLIST;
constexpr uint32_t kDialogStyle =
    plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME | plat::DS_SETFONT;

// The full layout, with the two lists that pick which columns supply an object's IDs.
const plat::DialogControl kOptionsControls[] = {
    {"BUTTON", "区域转曲线(&A):", kAreasBox, kCheckStyle, 10, 10, 90, 10},
    {"STATIC", "转换每个区域对象为一个或多个曲线对象", -1, plat::SS_LEFT, 105, 10, 150, 10},
    {"BUTTON", "输入为基面图(&B):", kBaseMapBox, kCheckStyle, 10, 26, 90, 10},
    {"STATIC", "输入的线条和区域没有式样、颜色或填充", -1, plat::SS_LEFT, 105, 26, 150, 10},
    {"STATIC", "选择用来指定对象标识符的 MID 域:", -1, plat::SS_LEFT, 10, 44, 200, 10},
    {"STATIC", "第一 ID(&P):", -1, plat::SS_LEFT, 10, 60, 50, 10},
    {"COMBOBOX", "", kPrimaryCombo, kComboStyle, 65, 58, 120, 80},
    {"STATIC", "第二 ID(&S):", -1, plat::SS_LEFT, 10, 78, 50, 10},
    {"COMBOBOX", "", kSecondaryCombo, kComboStyle, 65, 76, 120, 80},
    {"BUTTON", "确认", plat::IDOK, plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 205, 58, 50, 14},
    {"BUTTON", "取消", plat::IDCANCEL, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 205, 76, 50, 14},
};
// The short layout has no ID lists, so code that touches 110 or 111 has to check that the control
// exists.
const plat::DialogControl kOptionsControls2[] = {
    {"BUTTON", "区域转曲线(&A):", kAreasBox, kCheckStyle, 10, 10, 90, 10},
    {"STATIC", "转换每个区域对象为一个或多个曲线对象", -1, plat::SS_LEFT, 105, 10, 150, 10},
    {"BUTTON", "输入为基面图(&B):", kBaseMapBox, kCheckStyle, 10, 26, 90, 10},
    {"STATIC", "输入的线条和区域没有式样、颜色或填充", -1, plat::SS_LEFT, 105, 26, 150, 10},
    {"BUTTON", "确认", plat::IDOK, plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 150, 44, 50, 14},
    {"BUTTON", "取消", plat::IDCANCEL, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 205, 44, 50, 14},
};
constexpr const char* kTitle = "MapInfo 交换格式 (MIF) 输入选项";
const plat::DialogResource kOptionsDialog = {
    plat::kDialogResourceSignature, kDialogStyle, 0, 0, 265, 98, kTitle, "MS Shell Dlg", 9, kOptionsControls,
    std::size(kOptionsControls)};
const plat::DialogResource kOptionsDialog2 = {
    plat::kDialogResourceSignature, kDialogStyle, 0, 0, 265, 66, kTitle, "MS Shell Dlg", 9, kOptionsControls2,
    std::size(kOptionsControls2)};
const plat::ResourceEntry kResources[] = {plat::DialogResourceEntry("MIFOPTIONSDLG", kOptionsDialog),
                                          plat::DialogResourceEntry("MIFOPTIONSDLG2", kOptionsDialog2)};

// Null until WM_INITDIALOG has stored the pointer. A dialog can receive messages before that one,
// so the callers test the result.
MifImportContext* DialogContext(plat::HWND dialog) {
    return reinterpret_cast<MifImportContext*>(plat::GetWindowLongPtr(dialog, plat::DWLP_USER));
}

// Sets both boxes from the option bits, which makes the bits the reference and the boxes a display
// of them.
void ShowChecks(plat::HWND dialog, uint32_t options) {
    plat::CheckDlgButton(dialog, kAreasBox, (options & kAreasToCurves) ? 1 : 0);
    plat::CheckDlgButton(dialog, kBaseMapBox, (options & kIgnoreStyles) ? 1 : 0);
}

// Columns go in by file order and kComboStyle asks for no sorting, so a row's index is the
// column's number. Selection depends on this, and a sorted list would store the wrong field.
void FillCombo(plat::HWND dialog, int id, const MifImportContext* c) {
    if (plat::GetDlgItem(dialog, id) == nullptr)
        return;
    for (const std::string& column : c->columns)
        plat::SendDlgItemMessage(dialog, id, plat::CB_ADDSTRING, 0, plat::LPARAM(column.c_str()));
    // Both lists open on column 0. With no columns there is nothing to select, and Selection then
    // reads -1, the same value ReadOptions uses for no field.
    plat::SendDlgItemMessage(dialog, id, plat::CB_SETCURSEL, 0, 0);
}

int32_t Selection(plat::HWND dialog, int id) {
    if (plat::GetDlgItem(dialog, id) == nullptr)
        return 0;
    return int32_t(plat::SendDlgItemMessage(dialog, id, plat::CB_GETCURSEL, 0, 0));
}

// Works on workingOptions while the dialog is open and returns 1 for a command it handled. A
// change in either list needs no case here, because the lists are read when OK is pressed.
intptr_t Command(plat::HWND dialog, MifImportContext* c, int id) {
    switch (id) {
    case plat::IDOK:
        // The working bits reach c->options here and nowhere else in the dialog, so Cancel leaves
        // the earlier options as they were.
        c->options = c->workingOptions;
        c->primaryField = Selection(dialog, kPrimaryCombo);
        c->secondaryField = Selection(dialog, kSecondaryCombo);
        plat::EndDialog(dialog, 1);
        return 1;
    case plat::IDCANCEL:
        plat::EndDialog(dialog, 0);
        return 1;
    case kAreasBox:
        // Flips the bit instead of asking the box for its state: starting from clear, one click
        // sets it and a second clears it.
        c->workingOptions ^= kAreasToCurves;
        break;
    case kBaseMapBox:
        c->workingOptions ^= kIgnoreStyles;
        break;
    case kHelpButton:
        HviOptionsSysCommand(dialog, c, plat::SC_CONTEXTHELP, kOptionsHelpId);
        return 1;
    default:
        return 0;
    }
    // An auto check box has already toggled itself by now. Setting it again from the bits keeps
    // the display and the stored choice from drifting apart.
    ShowChecks(dialog, c->workingOptions);
    return 1;
}

intptr_t OptionsDialogProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    switch (message) {
    case plat::WM_INITDIALOG: {
        auto* c = reinterpret_cast<MifImportContext*>(lParam);
        // Later messages carry no context of ours, so the pointer handed to DialogBoxParam is kept
        // in the window for DialogContext to find.
        plat::SetWindowLongPtr(dialog, plat::DWLP_USER, lParam);
        // The copy has to come before ShowChecks, which would otherwise show bits left from an
        // earlier use of the context.
        c->workingOptions = c->options;
        ShowChecks(dialog, c->workingOptions);
        FillCombo(dialog, kPrimaryCombo, c);
        FillCombo(dialog, kSecondaryCombo, c);
        return HviInitOptionsDialog(dialog, c);
    }
    case plat::WM_COMMAND:
        // The low 16 bits of wParam hold the control id and the high ones the notification code,
        // which is dropped.
        if (MifImportContext* c = DialogContext(dialog))
            return Command(dialog, c, int(wParam & 0xFFFF));
        return 0;
    case plat::WM_SYSCOMMAND:
        if (MifImportContext* c = DialogContext(dialog))
            return HviOptionsSysCommand(dialog, c, wParam, kOptionsHelpId) ? 1 : 0;
        return 0;
    default:
        return 0;
    }
}

// The header's columns for the dialog's lists (what was read before a
// failure stays).
void ReadColumnsForDialog(MifImportContext* c) {
    // An input that cannot be opened does not stop the dialog, which then shows the columns the
    // context already holds. The stream is closed again afterwards so that the later steps can
    // open it from the start.
    if (!HviStreamOpen(c, "rb"))
        return;
    ReadHeader(c);
    HviStreamClose(c);
}

bool ShowOptionsDialog(MifImportContext* c) {
    ReadColumnsForDialog(c);
    // With attribute IDs requested, objects receive their columns as named values, so the layout
    // without the two field lists is used.
    const char* name = (c->flags & HviRequestFlag::AttributeIds) ? "MIFOPTIONSDLG2" : "MIFOPTIONSDLG";
    // Just the 1 from the OK button counts as consent. Cancel ends with 0, and a dialog that could
    // not be created gives another value, so both read as cancelled.
    return plat::DialogBoxParam(HviModule(), name, c->instance->ownerWindow, OptionsDialogProc,
                                plat::LPARAM(c)) == 1;
}

void SetBit(uint32_t& options, uint32_t bit, bool on) {
    options = on ? (options | bit) : (options & ~bit);
}

// Fills the options from the option string and the profile. Each setting is first reset, so one
// that is not wanted keeps its neutral value.
void ReadOptions(MifImportContext* c) {
    const bool defaults = HviReadOptionInt(c, HVI_STR_SECTION, HVI_KEY_DEFAULTS, 0) != 0;
    // With Defaults set, a key counts only if the option string names it.
    // "Defaults=1,AreasToCurves=1" thus leaves styles on even when the profile holds
    // IgnoreStyles=1.
    auto wanted = [&](unsigned key) { return !defaults || HviOptionGivenById(c, key); };
    c->options = 0;
    // -1 stands for no column, since 0 is a valid choice, the first one.
    c->primaryField = c->secondaryField = -1;
    if (wanted(kKeyAreasToCurves))
        SetBit(c->options, kAreasToCurves, HviReadOptionInt(c, HVI_STR_SECTION, kKeyAreasToCurves, 0) != 0);
    if (wanted(kKeyIgnoreStyles))
        SetBit(c->options, kIgnoreStyles, HviReadOptionInt(c, HVI_STR_SECTION, kKeyIgnoreStyles, 0) != 0);
    if (wanted(kKeyPrimaryField))
        c->primaryField = HviReadOptionInt(c, HVI_STR_SECTION, kKeyPrimaryField, -1);
    if (wanted(kKeySecondaryField))
        c->secondaryField = HviReadOptionInt(c, HVI_STR_SECTION, kKeySecondaryField, -1);
}

void WriteOptions(MifImportContext* c) {
    HviWriteProfileFlag(c, HVI_STR_SECTION, kKeyAreasToCurves, (c->options & kAreasToCurves) != 0);
    HviWriteProfileFlag(c, HVI_STR_SECTION, kKeyIgnoreStyles, (c->options & kIgnoreStyles) != 0);
    // Stored as decimal text, so -1 survives the round trip and still means no column when
    // ReadOptions reads it.
    HviWriteProfileString(c, HVI_STR_SECTION, kKeyPrimaryField, std::to_string(c->primaryField).c_str());
    HviWriteProfileString(c, HVI_STR_SECTION, kKeySecondaryField, std::to_string(c->secondaryField).c_str());
}

// False when the dialog was cancelled.
bool OptionStep(MifImportContext* c) {
    // Must run before the dialog, whose start copies c->options into the working bits.
    ReadOptions(c);
    if ((c->flags & HviRequestFlag::OptionsDialog) && !ShowOptionsDialog(c))
        return false;
    // A cancelled dialog has already returned, so its run saves nothing. Otherwise the options are
    // saved even without a dialog, unless ForgetOptions is nonzero.
    if (HviReadOptionInt(c, HVI_STR_SECTION, HVI_KEY_FORGET_OPTIONS, 0) == 0)
        WriteOptions(c);
    return true;
}

// The input is ours if its header reads through. The answer is held until the stream is closed, so
// both outcomes leave it closed for the import to open.
bool FormatTest(MifImportContext* c) {
    if (!HviStreamOpen(c, "rb"))
        return false;
    const bool ours = ReadHeader(c);
    HviStreamClose(c);
    return ours;
}

// Expects the stream open at its start. The first pass gathers the extent and the second delivers
// objects, because a text's height can depend on the span of the whole input, including objects
// that come after it.
int32_t ImportPasses(MifImportContext* c) {
    if (!ReadHeader(c))
        return Fail(c, HVI_MSG_BAD_FORMAT);
    // The box starts inside out, minima at the top of the range and maxima at the bottom, so the
    // first point met replaces all four figures.
    c->extent[0] = c->extent[1] = kFloatMax;
    c->extent[2] = c->extent[3] = -kFloatMax;
    c->boundsPass = true;
    int32_t result = ObjectPass(c);
    // Stopping here means that a fault in the object list is found before anything is delivered.
    if (result != HviResult::Ok)
        return result;
    // Closing and reopening takes the input back to its beginning for the second pass.
    HviStreamClose(c);
    if (!HviStreamOpen(c, "rb"))
        return HviResult::CannotOpen;
    // Opened for the delivering pass alone, so that the first attribute row meets the first
    // object. The outcome is not checked because an input without a MID file still imports, with
    // empty IDs.
    OpenAttributeFile(c);
    // Read a second time because the objects follow the header. From here on, each way out must
    // close the attribute file.
    if (!ReadHeader(c)) {
        CloseAttributeFile(c);
        return Fail(c, HVI_MSG_BAD_FORMAT);
    }
    c->boundsPass = false;
    result = ObjectPass(c);
    CloseAttributeFile(c);
    return result;
}

int32_t ImportFile(MifImportContext* c) {
    if (!HviStreamOpen(c, "rb"))
        return HviResult::CannotOpen;
    // The stream may already be closed when ImportPasses returns after a failed reopen, and
    // Release closes it once more, so the close has to accept being repeated.
    const int32_t result = ImportPasses(c);
    HviStreamClose(c);
    return result;
}

void Release(MifImportContext* c) {
    CloseAttributeFile(c);
    HviStreamClose(c);
}

} // namespace

namespace mif {

// Reports the message and returns the same id, so a caller can report and leave in one statement.
// The tests see it as the result 14109.
int32_t Fail(MifImportContext* c, uint16_t id) {
    HVI_REPORT(c, id, HVI_REPORT_ERROR);
    return id;
}

} // namespace mif

// Ties the steps to the host through adapters. A false from OptionStep ends the run with result 2,
// as the cancel test expects. The designated initializers must stay in the order of the members.
const HviFilterDescriptor kHviFilter = {
    .moduleId = kModuleId,
    .capabilities = 1599,
    .version = kVersion,
    .context = HviContextOf<MifImportContext>,
    .steps = {.options = HviDialogOptions<OptionStep>,
              .test = HviStep<FormatTest>,
              .import = HviStep<ImportFile>,
              .release = HviStep<Release>},
    .resources = {kStrings, std::size(kStrings), kResources, std::size(kResources)},
};
