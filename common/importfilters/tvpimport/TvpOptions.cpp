// The SDTS vector importer's options: the option string and profile keys,
// and the options dialog with its selections by kind, module, record ID and
// attribute value.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <strings.h>
#include <vector>

#include "TvpImport.h"

#include <platform/base/Text.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/DialogTemplate.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>

namespace tvp {

namespace {

// The text fields of Options must be arrays of exactly this size: ReadOptions takes pointers to
// them and ComboText binds references to them, so another length does not compile. The size counts
// the terminator, which leaves 63 bytes of text.
constexpr int kTextSize = 64;

// Taking the array by reference keeps its length in the type, so sizeof gives 64 here and not the
// size of a pointer.
void CopyText(char (&out)[kTextSize], const char* text) {
    plat::CopyTruncated(out, sizeof out, text);
}

// Works in place and drops only spaces, not tabs; a text of nothing but spaces becomes empty. "AB
// " goes from length 4 to 2.
void TrimTrailingBlanks(char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        text[--n] = '\0';
}

// A key that cannot be read clears the target, so whatever it held does not serve as a fallback,
// unlike the integers read through ReadInt. The value goes through a local buffer, and the target
// changes only once the outcome is known.
void ReadText(TvpImportContext* c, unsigned keyId, char (&out)[kTextSize]) {
    const std::string key = HviString(keyId);
    char value[kTextSize];
    if (HviReadOptionString(c, HVI_STR_SECTION, key.c_str(), value, sizeof value))
        CopyText(out, value);
    else
        out[0] = '\0';
}

int32_t ReadInt(TvpImportContext* c, unsigned keyId, int32_t fallback) {
    return HviReadOptionInt(c, HVI_STR_SECTION, keyId, fallback);
}

// Every key read with its default, or (given) only those in the option string.
void ReadOptions(TvpImportContext* c, bool onlyGiven) {
    Options& o = c->options;
    // Starting from fresh defaults keeps values of an earlier run out: with onlyGiven set, a key
    // missing from the option string is skipped below and keeps what is set here.
    o = Options{};
    auto take = [&](unsigned keyId) { return !onlyGiven || HviOptionGivenById(c, keyId); };
    struct IntKey {
        unsigned id;
        int32_t* target;
    };
    // The table below points at 32-bit integers, so the three switches are read into these and
    // turned into bool afterwards. That assignment is unconditional, so for a skipped key the zero
    // here decides, whatever Options itself starts with.
    int32_t areasToCurves = 0, synthesize = 0, forceLatLon = 0;
    const IntKey ints[] = {{kKeyNodes, &o.nodes},
                           {kKeyLines, &o.lines},
                           {kKeyAreas, &o.areas},
                           {kKeyMinRecord, &o.minRecord},
                           {kKeyMaxRecord, &o.maxRecord},
                           {kKeyAreasToCurves, &areasToCurves},
                           {kKeySynthesizeIds, &synthesize},
                           {kKeyForceLatLon, &forceLatLon}};
    // The target's present value is passed as the fallback, so a key with no stored value leaves
    // the default from Options in place.
    for (const IntKey& k : ints)
        if (take(k.id))
            *k.target = ReadInt(c, k.id, *k.target);
    o.areasToCurves = areasToCurves != 0;
    o.synthesizeIds = synthesize != 0;
    o.forceLatLon = forceLatLon != 0;
    // Pointers to whole arrays, not to their first characters, so that ReadText still sees the
    // full 64-byte size.
    const std::pair<unsigned, char(*)[kTextSize]> texts[] = {{kKeyModule, &o.module},
                                                             {kKeyPrimaryType, &o.primaryType},
                                                             {kKeyPrimaryValue, &o.primaryValue},
                                                             {kKeySecondaryType, &o.secondaryType},
                                                             {kKeySecondaryValue, &o.secondaryValue}};
    for (const auto& [id, target] : texts)
        if (take(id))
            ReadText(c, id, *target);
}

// Stores the same keys that ReadOptions reads, so a key added to one belongs in the other too. The
// values come from c->options, not from the dialog's working copy, and switches are stored as 0 or
// 1.
void WriteOptions(TvpImportContext* c) {
    const Options& o = c->options;
    const std::pair<unsigned, int32_t> ints[] = {{kKeyNodes, o.nodes},
                                                 {kKeyLines, o.lines},
                                                 {kKeyAreas, o.areas},
                                                 {kKeyMinRecord, o.minRecord},
                                                 {kKeyMaxRecord, o.maxRecord},
                                                 {kKeyAreasToCurves, o.areasToCurves},
                                                 {kKeySynthesizeIds, o.synthesizeIds},
                                                 {kKeyForceLatLon, o.forceLatLon}};
    for (const auto& [id, value] : ints) {
        // The longest value, -2147483648, takes 11 characters and a terminator, so 16 bytes hold
        // any of them.
        char text[16];
        std::snprintf(text, sizeof text, "%d", int(value));
        HviWriteProfileString(c, HVI_STR_SECTION, id, text);
    }
    const std::pair<unsigned, const char*> texts[] = {{kKeyModule, o.module},
                                                      {kKeyPrimaryType, o.primaryType},
                                                      {kKeyPrimaryValue, o.primaryValue},
                                                      {kKeySecondaryType, o.secondaryType},
                                                      {kKeySecondaryValue, o.secondaryValue}};
    for (const auto& [id, text] : texts)
        HviWriteProfileString(c, HVI_STR_SECTION, id, text);
}

// ---- the dialog ----

enum : int {
    // The three radio buttons of a group have consecutive IDs, and a button's distance from the
    // first is the option's value: lines = 2 is 1003 + 2 = 1005, kNoLines. The middle buttons
    // 1001, 1004 and 1007 appear only as numbers in the template. Renumbering one breaks both
    // ShowWorking and CheckedOf.
    kAllNodes = 1000,
    kNoNodes = 1002,
    kAllLines = 1003,
    kNoLines = 1005,
    kAllAreas = 1006,
    kNoAreas = 1008,
    kModuleCombo = 1009,
    kMinEdit = 1010,
    kMaxEdit = 1011,
    kAreasToCurvesBox = 1012,
    kSynthesizeBox = 1013,
    kPrimaryCombo = 1014,
    kSecondaryCombo = 1015,
    kPrimaryEdit = 1016,
    kSecondaryEdit = 1017,
    kLatLonBox = 1018,
    kHelpButton = 1019,
    kDefaultsButton = 1020,
};

// Item 0 of every combo box. It means no selection and is stored as an empty text, so this wording
// does not reach the options.
constexpr const char* kAll = "(ALL)";

using plat::BS_AUTOCHECKBOX;
using plat::BS_AUTORADIOBUTTON;
using plat::BS_GROUPBOX;
using plat::BS_PUSHBUTTON;
using plat::WS_GROUP;
using plat::WS_TABSTOP;
// A drop-down list allows picking but no typing. It is left unsorted, since FillCombo works out
// the selected index from the order in which it adds the items.
constexpr plat::DWORD kCombo = WS_TABSTOP | plat::CBS_DROPDOWNLIST | plat::WS_VSCROLL;
constexpr plat::DWORD kEdit = WS_TABSTOP | plat::WS_BORDER | plat::ES_AUTOHSCROLL;

// The controls both dialogs share. Order matters: WS_GROUP on the first button of each radio group
// starts that group, and it lasts until the next control with WS_GROUP, so the one on the module
// combo box ends the area group. Without these breaks, checking a line button would clear the node
// buttons. Captions that are not addressed by code have the ID -1.
#define TVP_DIALOG_CONTROLS                                                                                  \
    {"BUTTON", "节点", -1, BS_GROUPBOX, 6, 4, 84, 50},                                                       \
        {"BUTTON", "所有节点", kAllNodes, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 12, 14, 72, 10},       \
        {"BUTTON", "仅自由独立", 1001, BS_AUTORADIOBUTTON, 12, 26, 72, 10},                                  \
        {"BUTTON", "无节点", kNoNodes, BS_AUTORADIOBUTTON, 12, 38, 72, 10},                                  \
        {"BUTTON", "线条", -1, BS_GROUPBOX, 96, 4, 84, 50},                                                  \
        {"BUTTON", "所有线条", kAllLines, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 102, 14, 72, 10},      \
        {"BUTTON", "仅自由独立", 1004, BS_AUTORADIOBUTTON, 102, 26, 72, 10},                                 \
        {"BUTTON", "无线条", kNoLines, BS_AUTORADIOBUTTON, 102, 38, 72, 10},                                 \
        {"BUTTON", "区域", -1, BS_GROUPBOX, 186, 4, 84, 50},                                                 \
        {"BUTTON", "所有区域", kAllAreas, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 192, 14, 72, 10},      \
        {"BUTTON", "除了图框", 1007, BS_AUTORADIOBUTTON, 192, 26, 72, 10},                                   \
        {"BUTTON", "无区域", kNoAreas, BS_AUTORADIOBUTTON, 192, 38, 72, 10},                                 \
        {"STATIC", "按模块", -1, plat::SS_LEFT, 6, 62, 60, 8},                                               \
        {"COMBOBOX", "", kModuleCombo, kCombo | WS_GROUP, 70, 60, 90, 80},                                   \
        {"STATIC", "按记录 ID", -1, plat::SS_LEFT, 6, 80, 60, 8},                                            \
        {"STATIC", "最小", -1, plat::SS_LEFT, 70, 80, 20, 8}, {"EDIT", "", kMinEdit, kEdit, 92, 78, 50, 12}, \
        {"STATIC", "最大", -1, plat::SS_LEFT, 150, 80, 20, 8},                                               \
        {"EDIT", "", kMaxEdit, kEdit, 172, 78, 50, 12},                                                      \
        {"STATIC", "按属性", -1, plat::SS_LEFT, 6, 98, 60, 8},                                               \
        {"COMBOBOX", "", kPrimaryCombo, kCombo, 70, 96, 90, 80},                                             \
        {"EDIT", "", kPrimaryEdit, kEdit, 166, 96, 104, 12},                                                 \
        {"STATIC", "与属性", -1, plat::SS_LEFT, 6, 116, 60, 8},                                              \
        {"COMBOBOX", "", kSecondaryCombo, kCombo, 70, 114, 90, 80},                                          \
        {"EDIT", "", kSecondaryEdit, kEdit, 166, 114, 104, 12},                                              \
        {"BUTTON", "区域转曲线", kAreasToCurvesBox, WS_TABSTOP | BS_AUTOCHECKBOX, 6, 134, 84, 10},           \
        {"BUTTON", "未投影坐标", kLatLonBox, WS_TABSTOP | BS_AUTOCHECKBOX, 96, 134, 84, 10},                 \
        {"BUTTON", "确认", plat::IDOK, WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 6, 154, 50, 14},                 \
        {"BUTTON", "取消", plat::IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 62, 154, 50, 14},                     \
        {"BUTTON", "默认(&D)", kDefaultsButton, WS_TABSTOP | BS_PUSHBUTTON, 118, 154, 50, 14}, {             \
        "BUTTON", "帮助(&H)", kHelpButton, WS_TABSTOP | BS_PUSHBUTTON, 174, 154, 50, 14                      \
    }

// The synthesize box exists only in this list, in the free place at the end of the row of check
// boxes.
const plat::DialogControl kPlainControls[] = {
    TVP_DIALOG_CONTROLS,
    {"BUTTON", "合成 ID", kSynthesizeBox, WS_TABSTOP | BS_AUTOCHECKBOX, 186, 134, 84, 10},
};
// For requests that carry AttributeIds, where synthesized IDs are not offered; ReadControls turns
// the option off to match.
const plat::DialogControl kAttributeControls[] = {TVP_DIALOG_CONTROLS};
#undef TVP_DIALOG_CONTROLS

// DS_SETFONT makes the font name and size in the templates below count.
constexpr plat::DWORD kDialogStyle =
    plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME | plat::DS_SETFONT;
constexpr const char* kTitle = "SDTS TVP 输入选项";

// Sizes are in dialog units. The rightmost controls end at 270 and the bottom buttons at 154 + 14
// = 168, which leaves a margin of 6 in 276 by 174. The control count follows the array, so a new
// control needs no other change here.
const plat::DialogResource kPlainDialog = {
    plat::kDialogResourceSignature, kDialogStyle, 0, 0, 276, 174, kTitle, "MS Shell Dlg", 9, kPlainControls,
    std::size(kPlainControls)};
const plat::DialogResource kAttributeDialog = {plat::kDialogResourceSignature,
                                               kDialogStyle,
                                               0,
                                               0,
                                               276,
                                               174,
                                               kTitle,
                                               "MS Shell Dlg",
                                               9,
                                               kAttributeControls,
                                               std::size(kAttributeControls)};

// Null until WM_INITDIALOG has stored the pointer; messages can arrive before that, so callers
// test the result.
TvpImportContext* DialogContext(plat::HWND dialog) {
    return reinterpret_cast<TvpImportContext*>(plat::GetWindowLongPtr(dialog, plat::DWLP_USER));
}

// Emptying the box first lets the Defaults button fill it again without doubling the items. A
// selection the list does not contain, such as a module name stored from another transfer, falls
// back to "(ALL)", and pressing OK then stores it as empty.
void FillCombo(plat::HWND dialog, int id, const std::vector<std::string>& items, const char* selected) {
    plat::SendDlgItemMessage(dialog, id, plat::CB_RESETCONTENT, 0, 0);
    plat::SendDlgItemMessage(dialog, id, plat::CB_ADDSTRING, 0, plat::LPARAM(kAll));
    int pick = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        plat::SendDlgItemMessage(dialog, id, plat::CB_ADDSTRING, 0, plat::LPARAM(items[i].c_str()));
        // Item i sits at position i + 1, behind "(ALL)". Case is ignored, and of several matching
        // items the last one is picked.
        if (selected[0] != '\0' && strcasecmp(items[i].c_str(), selected) == 0)
            pick = int(i) + 1;
    }
    plat::SendDlgItemMessage(dialog, id, plat::CB_SETCURSEL, plat::WPARAM(pick), 0);
}

// The counterpart of FillCombo: gives the picked item's text without trailing blanks, cut to 63
// bytes, or an empty text for "(ALL)".
void ComboText(plat::HWND dialog, int id, char (&out)[kTextSize]) {
    const plat::LRESULT pick = plat::SendDlgItemMessage(dialog, id, plat::CB_GETCURSEL, 0, 0);
    out[0] = '\0';
    // Covers item 0, "(ALL)", as well as the negative answer for a box with nothing selected.
    if (pick < 1)
        return;
    // CB_GETLBTEXT is given no buffer size, so the length is asked for first and the buffer made
    // to fit, with one byte more for the terminator.
    const plat::LRESULT length =
        plat::SendDlgItemMessage(dialog, id, plat::CB_GETLBTEXTLEN, plat::WPARAM(pick), 0);
    // An error is negative and has to be caught before the cast: -1 + 1 would give a buffer of no
    // bytes.
    if (length < 0)
        return;
    std::vector<char> text(size_t(length) + 1);
    plat::SendDlgItemMessage(dialog, id, plat::CB_GETLBTEXT, plat::WPARAM(pick), plat::LPARAM(text.data()));
    CopyText(out, text.data());
    TrimTrailingBlanks(out);
}

// -1 stands for a bound that is not set and shows as an empty field, which ReadBound turns back
// into -1.
void SetBound(plat::HWND dialog, int id, int32_t value) {
    char text[16] = "";
    if (value != -1)
        std::snprintf(text, sizeof text, "%d", int(value));
    plat::SetDlgItemText(dialog, id, text);
}

int32_t ReadBound(plat::HWND dialog, int id) {
    char text[32];
    plat::GetDlgItemText(dialog, id, text, sizeof text);
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Without any leading number, as in an empty field or "abc", strtol leaves end at the start
    // and the bound counts as not set. Text after the digits is ignored, so "12abc" gives 12.
    // Larger numbers are clamped, not wrapped: 3000000000 becomes 2147483647.
    return end == text ? -1 : int32_t(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

// Puts c->working into the controls, both when the dialog opens and after Defaults. The lists come
// from c->transfer, which must already have been opened; its module names and labels are there
// before any records are read.
void ShowWorking(plat::HWND dialog, TvpImportContext* c) {
    const Options& o = c->working;
    // The clamp keeps a stored value outside 0 to 2 from addressing a button of another group:
    // nodes = 7 becomes 2 and checks kNoNodes.
    plat::CheckRadioButton(dialog, kAllNodes, kNoNodes, kAllNodes + std::clamp(o.nodes, 0, 2));
    plat::CheckRadioButton(dialog, kAllLines, kNoLines, kAllLines + std::clamp(o.lines, 0, 2));
    plat::CheckRadioButton(dialog, kAllAreas, kNoAreas, kAllAreas + std::clamp(o.areas, 0, 2));
    std::vector<std::string> modules, labels;
    for (const Module& m : c->transfer.modules) {
        // Only object modules can be selected by name. Labels come from the attribute modules, as
        // FindModuleFiles leaves those of object modules empty.
        if (m.kind == ModuleKind::Object)
            modules.push_back(m.name);
        for (const std::string& label : m.labels)
            if (std::find(labels.begin(), labels.end(), label) == labels.end())
                labels.push_back(label);
    }
    FillCombo(dialog, kModuleCombo, modules, o.module);
    SetBound(dialog, kMinEdit, o.minRecord);
    SetBound(dialog, kMaxEdit, o.maxRecord);
    FillCombo(dialog, kPrimaryCombo, labels, o.primaryType);
    FillCombo(dialog, kSecondaryCombo, labels, o.secondaryType);
    plat::SetDlgItemText(dialog, kPrimaryEdit, o.primaryValue);
    plat::SetDlgItemText(dialog, kSecondaryEdit, o.secondaryValue);
    plat::CheckDlgButton(dialog, kAreasToCurvesBox, o.areasToCurves);
    plat::CheckDlgButton(dialog, kSynthesizeBox, o.synthesizeIds);
    plat::CheckDlgButton(dialog, kLatLonBox, o.forceLatLon);
}

// The reverse of the radio button numbering: with kNoAreas checked, 1008 - 1006 gives 2. When no
// button of the group is checked the answer is 0, the choice of everything.
int32_t CheckedOf(plat::HWND dialog, int first) {
    for (int k = 0; k < 3; ++k)
        if (plat::IsDlgButtonChecked(dialog, first + k))
            return k;
    return 0;
}

// Writes straight into c->options and is called only for OK, so until then the options stay as
// LoadOptions read them.
void ReadControls(plat::HWND dialog, TvpImportContext* c) {
    Options& o = c->options;
    o.nodes = CheckedOf(dialog, kAllNodes);
    o.lines = CheckedOf(dialog, kAllLines);
    o.areas = CheckedOf(dialog, kAllAreas);
    ComboText(dialog, kModuleCombo, o.module);
    o.minRecord = ReadBound(dialog, kMinEdit);
    o.maxRecord = ReadBound(dialog, kMaxEdit);
    ComboText(dialog, kPrimaryCombo, o.primaryType);
    ComboText(dialog, kSecondaryCombo, o.secondaryType);
    plat::GetDlgItemText(dialog, kPrimaryEdit, o.primaryValue, kTextSize);
    plat::GetDlgItemText(dialog, kSecondaryEdit, o.secondaryValue, kTextSize);
    TrimTrailingBlanks(o.primaryValue);
    TrimTrailingBlanks(o.secondaryValue);
    o.areasToCurves = plat::IsDlgButtonChecked(dialog, kAreasToCurvesBox) != 0;
    // The dialog for such requests has no synthesize box to ask, so the option is set to off
    // without looking, and a value loaded earlier does not survive OK.
    const bool attributeIds = (c->flags & HviRequestFlag::AttributeIds) != 0;
    o.synthesizeIds = !attributeIds && plat::IsDlgButtonChecked(dialog, kSynthesizeBox) != 0;
    o.forceLatLon = plat::IsDlgButtonChecked(dialog, kLatLonBox) != 0;
}

// One procedure serves both dialogs. The context arrives with WM_INITDIALOG and is kept in the
// window for later messages. The dialog ends with 1 for OK and 0 for Cancel, which LoadOptions
// tells apart.
intptr_t OptionsDialogProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    switch (message) {
    case plat::WM_INITDIALOG: {
        auto* c = reinterpret_cast<TvpImportContext*>(lParam);
        // Stored before the controls are filled, since filling them can send notifications back to
        // this procedure, which looks the context up.
        plat::SetWindowLongPtr(dialog, plat::DWLP_USER, lParam);
        // Defaults overwrites this copy, so the loaded options stay intact for Cancel.
        c->working = c->options;
        ShowWorking(dialog, c);
        return HviInitOptionsDialog(dialog, c);
    }
    case plat::WM_COMMAND: {
        TvpImportContext* c = DialogContext(dialog);
        if (c == nullptr)
            return 0;
        // The low word is the control's ID. The notification code in the high word is not looked
        // at, so other controls' notifications end in the default case.
        switch (int(wParam & 0xFFFF)) {
        case plat::IDOK:
            ReadControls(dialog, c);
            plat::EndDialog(dialog, 1);
            return 1;
        case plat::IDCANCEL:
            plat::EndDialog(dialog, 0);
            return 1;
        case kDefaultsButton:
            // These are the built-in defaults, not the stored ones. They reach c->options only if
            // OK follows.
            c->working = Options{};
            ShowWorking(dialog, c);
            return 1;
        case kHelpButton:
            // Sent as the system command for context help, so the button takes the same route as
            // WM_SYSCOMMAND below.
            HviOptionsSysCommand(dialog, c, plat::SC_CONTEXTHELP, kHelpTopic);
            return 1;
        default:
            return 0;
        }
    }
    case plat::WM_SYSCOMMAND:
        if (TvpImportContext* c = DialogContext(dialog))
            return HviOptionsSysCommand(dialog, c, wParam, kHelpTopic) ? 1 : 0;
        return 0;
    default:
        return 0;
    }
}

} // namespace

// The numbers 101 and 102 are the ones LoadOptions asks for and must change together with it.
const plat::ResourceEntry kDialogResources[] = {plat::DialogResourceEntry(101, kPlainDialog),
                                                plat::DialogResourceEntry(102, kAttributeDialog)};
const size_t kDialogResourceCount = std::size(kDialogResources);

// Reads the options, lets the user change them when the request asks for the dialog, then stores
// them. The transfer has to be opened first if the dialog is to list its modules and labels.
int32_t LoadOptions(TvpImportContext* c) {
    // When this key is nonzero, stored values are passed over: only keys in the option string
    // count, and the rest take their defaults.
    const bool defaults = HviReadOptionInt(c, HVI_STR_SECTION, kKeyDefaults, 0) != 0;
    ReadOptions(c, defaults);
    if (c->flags & HviRequestFlag::OptionsDialog) {
        const unsigned templateId = (c->flags & HviRequestFlag::AttributeIds) ? 102 : 101;
        const intptr_t answer =
            plat::DialogBoxParam(HviModule(), plat::MAKEINTRESOURCE(templateId), c->instance->ownerWindow,
                                 OptionsDialogProc, plat::LPARAM(c));
        // Anything but 1 counts as cancelled, a dialog that could not be opened included.
        // Returning here skips WriteOptions, so nothing is stored.
        if (answer != 1)
            return HviResult::OptionsCancelled;
    }
    // Storing is the normal case and happens without the dialog too; a nonzero key keeps this
    // run's options from being stored.
    if (HviReadOptionInt(c, HVI_STR_SECTION, kKeyForgetOptions, 0) == 0)
        WriteOptions(c);
    return HviResult::Ok;
}

} // namespace tvp
