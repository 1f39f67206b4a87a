// Digital Line Graph options: reading them from the option string and the
// profile and writing them back, the ID and attribute ranges, the element
// selection, the options dialog and the modeless file-information dialog
// with its palette of attribute codes.
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "DlgImport.h"

#include <platform/base/GlobalMemory.h>
#include <platform/base/Numbers.h>
#include <platform/base/Sound.h>
#include <platform/base/Text.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>
#include <toolbase/CallerInstance.h>
#include <toolbase/Palette.h>

namespace dlg {

namespace {

using namespace plat;

// Pi / 180 cut to nine decimals, so 180 degrees comes out as 3.14159256.
constexpr double kDegreesToRadians = 0.017453292;

// ---- loading ----

struct BitKey {
    unsigned key;
    uint32_t bit;
    uint32_t exclusive; // the bit a set `bit` clears
};

// The order in which the keys apply: a free variant after its all variant,
// so that where both are given the free one wins.
const BitKey kBitKeys[] = {
    {kKeyAllNodes, kAllNodes, kFreeNodes},  {kKeyFreeNodes, kFreeNodes, kAllNodes},
    {kKeyAllAreas, kAllAreas, 0},           {kKeyNoMapFrame, kNoMapFrame, 0},
    {kKeyAreasToCurves, kAreasToCurves, 0}, {kKeyAllLines, kAllLines, kFreeLines},
    {kKeyFreeLines, kFreeLines, kAllLines}, {kKeySynthesize, kSynthesize, 0},
    {kKeyThinAuto, kThinAuto, 0},
};

// Picks out the two bits whose default ReadBitsFromScratch has to drop when their all variant is
// already on.
bool IsFreeVariant(uint32_t bit) {
    return bit == kFreeNodes || bit == kFreeLines;
}

// Turns the profile's projection number into bits: 1 is longitude/latitude, 2 is no projection
// bit, and anything else, 0 included, follows the file's own reference system. SaveOptions writes
// the reverse mapping, so the two must change together.
uint32_t ProjectionBits(const DlgImportContext* c, int32_t value) {
    switch (value) {
    case 1:
        return kLonLat;
    case 2:
        return 0;
    default:
        return DlgOwnProjectionBit(c);
    }
}

// Only switching a bit on touches its partner. Switching it off leaves the partner as it was, so
// both variants of a pair can be off at once.
void ApplyBit(uint32_t& bits, const BitKey& k, bool on) {
    if (!on) {
        bits &= ~k.bit;
        return;
    }
    bits |= k.bit;
    bits &= ~k.exclusive;
}

// Starts from the default bits and lets only the keys actually given change them. A key left out
// is skipped, so it needs no fallback value here, unlike in ReadBitsFromScratch.
uint32_t ReadBitsWithDefaults(DlgImportContext* c) {
    uint32_t bits = kDefaultBits | DlgOwnProjectionBit(c);
    if (HviOptionGivenById(c, kKeyProjection))
        bits = (bits & ~kProjectionBits) |
               ProjectionBits(c, HviReadOptionInt(c, HVI_STR_SECTION, kKeyProjection, 0));
    // The key counts the other way round from the bit: nonzero means the list box selects the
    // attributes, which is kAttribRanges cleared.
    if (HviOptionGivenById(c, kKeyAttribSelListBox)) {
        if (HviReadOptionInt(c, HVI_STR_SECTION, kKeyAttribSelListBox, 0) != 0)
            bits &= ~kAttribRanges;
        else
            bits |= kAttribRanges;
    }
    for (const BitKey& k : kBitKeys)
        if (HviOptionGivenById(c, k.key))
            ApplyBit(bits, k, HviReadOptionInt(c, HVI_STR_SECTION, k.key, 0) != 0);
    return bits;
}

// Every key with its default. A free variant read with its default on
// would undo an all variant given alone ("AllLines=1"), so once the all
// variant is set the free one defaults to off.
uint32_t ReadBitsFromScratch(DlgImportContext* c) {
    // A missing key reads as 0, which ProjectionBits maps to the file's own reference system.
    uint32_t bits = ProjectionBits(c, HviReadOptionInt(c, HVI_STR_SECTION, kKeyProjection, 0));
    if (HviReadOptionInt(c, HVI_STR_SECTION, kKeyAttribSelListBox, 0) == 0)
        bits |= kAttribRanges;
    for (const BitKey& k : kBitKeys) {
        int32_t fallback = (kDefaultBits & k.bit) ? 1 : 0;
        // For a free variant, exclusive is the matching all bit, and the table order has already
        // settled that one. With AllLines=1 and no FreeLines key the fallback becomes 0, so
        // kAllLines survives. An explicit FreeLines=1 still wins.
        if (IsFreeVariant(k.bit) && (bits & k.exclusive))
            fallback = 0;
        ApplyBit(bits, k, HviReadOptionInt(c, HVI_STR_SECTION, k.key, fallback) != 0);
    }
    return bits;
}

// The first non-blank within the first ten characters, read as a real.
double DeviationAngle(const char* text) {
    // strnlen stops at ten characters, so a longer text is cut before it is scanned.
    std::string head(text, strnlen(text, 10));
    std::string_view view = head;
    double degrees = 0;
    // Text that is no number, an infinity and a NaN all count as 0 degrees, so this conversion has
    // no failure to report. "45" gives 0.78539814 radians.
    if (!plat::ScanDouble(view, degrees) || !std::isfinite(degrees))
        degrees = 0;
    return degrees * kDegreesToRadians;
}

// Fills the text buffers first and then derives the angle and the ranges from them. The texts are
// kept because the dialog shows them and SaveOptions writes them back as they stand.
void ReadTexts(DlgImportContext* c) {
    HviReadProfileString(c, HVI_STR_SECTION, kKeyIdSel, c->idSel, sizeof c->idSel);
    HviReadProfileString(c, HVI_STR_SECTION, kKeyDeviation, c->deviationText, sizeof c->deviationText);
    HviReadProfileString(c, HVI_STR_SECTION, kKeyMajorSel, c->majorSel, sizeof c->majorSel);
    HviReadProfileString(c, HVI_STR_SECTION, kKeyMinorSel, c->minorSel, sizeof c->minorSel);
    // An empty deviation becomes "0.0", so the edit field and the saved profile show a number.
    if (c->deviationText[0] == '\0')
        plat::CopyTruncated(c->deviationText, sizeof c->deviationText, "0.0");
    c->deviation = DeviationAngle(c->deviationText);
    // ID ranges may not start at 0, since DlgSelectElement never takes ID 0. Attribute codes may.
    DlgParseRange(c->idSel, false, c->idRange);
    DlgParseRange(c->majorSel, true, c->majorRange);
    DlgParseRange(c->minorSel, true, c->minorRange);
}

void SaveOptions(DlgImportContext* c) {
    const uint32_t projection = c->options & kProjectionBits;
    // Albers and UTM are both saved as "0", the file's own system. A choice made for an Albers
    // file therefore becomes UTM when the next file is in UTM, and does not force the wrong system
    // on it.
    const char* value = projection == kLonLat ? "1" : projection == 0 ? "2" : "0";
    HviWriteProfileString(c, HVI_STR_SECTION, kKeyProjection, value);
    HviWriteProfileFlag(c, HVI_STR_SECTION, kKeyAttribSelListBox, !(c->options & kAttribRanges));
    for (const BitKey& k : kBitKeys)
        HviWriteProfileFlag(c, HVI_STR_SECTION, k.key, (c->options & k.bit) != 0);
    HviWriteProfileString(c, HVI_STR_SECTION, kKeyIdSel, c->idSel);
    // The text is saved, not the radians, so that the next load reads exactly what was entered.
    HviWriteProfileString(c, HVI_STR_SECTION, kKeyDeviation, c->deviationText);
    HviWriteProfileString(c, HVI_STR_SECTION, kKeyMajorSel, c->majorSel);
    HviWriteProfileString(c, HVI_STR_SECTION, kKeyMinorSel, c->minorSel);
}

// Decimal digits from `p`, held at the 32-bit limit.
int32_t Digits(const char*& p) {
    // The value never exceeds INT32_MAX before the next multiplication, so 64 bits always hold
    // value * 10 + 9. "3000000000" ends as 2147483647.
    int64_t value = 0;
    // The pointer moves past every digit even after the limit is reached, so the caller sees the
    // character after the number. Without any digit the result is 0 and the pointer stays put. The
    // cast matters because isdigit is undefined for negative char values.
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
        value = std::min<int64_t>(value * 10 + (*p - '0'), INT32_MAX);
    return int32_t(value);
}

// ---- the dialogs ----

enum : int {
    kIdProjectionGroup = 101,
    // The four projection buttons must keep consecutive numbers: RefreshOptions passes the first
    // and last to CheckRadioButton, and DisableProjectionButtons loops from one to the other.
    kIdAlbers = 102,
    kIdUtm = 103,
    kIdLonLat = 104,
    kIdNoProjection = 105,
    kIdSynthesize = 106,
    kIdPairList = 108,
    kIdIdNumbers = 109,
    kIdClearIds = 110,
    kIdClearSelection = 111,
    kIdDeviationLabel = 112,
    kIdDeviation = 113,
    kIdControlledLabel = 114,
    kIdReduceGroup = 115,
    kIdThinAuto = 116,
    kIdAllNodes = 117,
    kIdFreeNodes = 118,
    kIdAllAreas = 119,
    kIdNoMapFrame = 120,
    kIdAreasToCurves = 121,
    kIdAllLines = 122,
    kIdFreeLines = 123,
    // This and kIdListMode form a radio range for CheckRadioButton as well, so nothing else may be
    // numbered between them.
    kIdRangeMode = 124,
    kIdListMode = 125,
    kIdMajor = 126,
    kIdMinor = 127,
    kIdDefaults = 100,
    kIdFileInfo = 501,
    kIdHelp = 500,
    // Belongs to no control. CloseInfo sends it as a WM_COMMAND to tell the options dialog that
    // the information window is going away.
    kCmdInfoClosed = 450,
    kIdYMin = 510,
    kIdYMax = 511,
    kIdXMin = 512,
    kIdXMax = 513,
    kIdNodeIds = 514,
    kIdLineIds = 515,
    kIdAreaIds = 516,
    kIdPalette = 517,
    kIdCellName = 518,
    kIdCategory = 519,
    kIdSectional = 520,
};

// Automatic check boxes flip on their own when clicked. RefreshOptions sets them again from the
// bits after each handled command, so the bits decide what is shown.
constexpr DWORD kCheck = WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kRadio = WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr DWORD kEdit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kPush = WS_TABSTOP | BS_PUSHBUTTON;

// The order of the entries is also the tab order. WS_GROUP on the Albers and the range button
// starts a new radio group at each, which keeps a click in one group from clearing the other. The
// list box needs its multiple-selection style for the LB_SETSEL calls in PickPair.
const DialogControl kOptionsControls[] = {
    {"BUTTON", "节点", -1, BS_GROUPBOX, 6, 4, 100, 36},
    {"BUTTON", "所有节点", kIdAllNodes, kCheck, 12, 14, 88, 10},
    {"BUTTON", "仅自由独立", kIdFreeNodes, kCheck, 12, 26, 88, 10},
    {"BUTTON", "区域", -1, BS_GROUPBOX, 6, 42, 100, 48},
    {"BUTTON", "所有区域", kIdAllAreas, kCheck, 12, 52, 88, 10},
    {"BUTTON", "无图框", kIdNoMapFrame, kCheck, 12, 64, 88, 10},
    {"BUTTON", "区域转曲线", kIdAreasToCurves, kCheck, 12, 76, 88, 10},
    {"BUTTON", "线条", -1, BS_GROUPBOX, 6, 92, 100, 36},
    {"BUTTON", "所有线条", kIdAllLines, kCheck, 12, 102, 88, 10},
    {"BUTTON", "仅自由独立", kIdFreeLines, kCheck, 12, 114, 88, 10},
    {"BUTTON", "合成 ID", kIdSynthesize, kCheck, 12, 132, 88, 10},
    {"BUTTON", "减少顶点", kIdReduceGroup, BS_GROUPBOX, 112, 4, 120, 48},
    {"BUTTON", "自动", kIdThinAuto, kCheck, 118, 14, 60, 10},
    {"STATIC", "偏移角", kIdDeviationLabel, SS_LEFT, 118, 28, 34, 8},
    {"EDIT", "", kIdDeviation, kEdit, 154, 26, 40, 12},
    {"STATIC", "控制于", kIdControlledLabel, SS_LEFT, 198, 28, 30, 8},
    {"BUTTON", "投影", kIdProjectionGroup, BS_GROUPBOX, 112, 54, 120, 60},
    {"BUTTON", "Albers", kIdAlbers, kRadio | WS_GROUP, 118, 64, 100, 10},
    {"BUTTON", "UTM", kIdUtm, kRadio, 118, 76, 100, 10},
    {"BUTTON", "未投影经纬度", kIdLonLat, kRadio, 118, 88, 100, 10},
    {"BUTTON", "无", kIdNoProjection, kRadio, 118, 100, 100, 10},
    {"STATIC", "ID 编号:", -1, SS_LEFT, 112, 120, 40, 8},
    {"EDIT", "", kIdIdNumbers, kEdit, 154, 118, 50, 12},
    {"BUTTON", "清除", kIdClearIds, kPush, 206, 118, 26, 12},
    {"BUTTON", "属性", -1, BS_GROUPBOX, 238, 4, 120, 140},
    {"BUTTON", "范围", kIdRangeMode, kRadio | WS_GROUP, 244, 14, 50, 10},
    {"BUTTON", "列表", kIdListMode, kRadio, 300, 14, 50, 10},
    {"STATIC", "主", 128, SS_LEFT, 244, 30, 12, 8},
    {"EDIT", "", kIdMajor, kEdit, 258, 28, 94, 12},
    {"STATIC", "副", 129, SS_LEFT, 244, 46, 12, 8},
    {"EDIT", "", kIdMinor, kEdit, 258, 44, 94, 12},
    {"STATIC", "主", 130, SS_LEFT, 244, 62, 40, 8},
    {"STATIC", "副", 131, SS_LEFT, 290, 62, 40, 8},
    {"LISTBOX", "", kIdPairList, WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_EXTENDEDSEL, 244, 72, 108, 50},
    {"BUTTON", "清除", kIdClearSelection, kPush, 244, 126, 50, 14},
    {"BUTTON", "文件信息", kIdFileInfo, kPush, 6, 150, 56, 14},
    {"BUTTON", "默认", kIdDefaults, kPush, 68, 150, 50, 14},
    {"BUTTON", "确认", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 250, 150, 50, 14},
    {"BUTTON", "取消", IDCANCEL, kPush, 306, 150, 50, 14},
};
const DialogResource kOptionsDialog = {kDialogResourceSignature,
                                       WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                                       0,
                                       0,
                                       364,
                                       170,
                                       "DLG 输入选项",
                                       "MS Shell Dlg",
                                       9,
                                       kOptionsControls,
                                       std::size(kOptionsControls)};

// The statics with empty text are placeholders that FillInfo fills by ID. The palette draws
// nothing by itself here: it asks InfoDialogProc for each cell.
const DialogControl kInfoControls[] = {
    {"STATIC", "图幅名:", -1, SS_LEFT, 6, 6, 40, 8},
    {"STATIC", "", kIdCellName, SS_LEFT, 48, 6, 120, 8},
    {"STATIC", "类别:", -1, SS_LEFT, 6, 18, 40, 8},
    {"STATIC", "", kIdCategory, SS_LEFT, 48, 18, 120, 8},
    {"STATIC", "分区:", -1, SS_LEFT, 6, 30, 40, 8},
    {"STATIC", "", kIdSectional, SS_LEFT, 48, 30, 120, 8},
    {"STATIC", "XMin:", -1, SS_LEFT, 6, 44, 24, 8},
    {"STATIC", "", kIdXMin, SS_LEFT, 32, 44, 64, 8},
    {"STATIC", "XMax:", -1, SS_LEFT, 104, 44, 24, 8},
    {"STATIC", "", kIdXMax, SS_LEFT, 130, 44, 64, 8},
    {"STATIC", "YMin:", -1, SS_LEFT, 6, 56, 24, 8},
    {"STATIC", "", kIdYMin, SS_LEFT, 32, 56, 64, 8},
    {"STATIC", "YMax:", -1, SS_LEFT, 104, 56, 24, 8},
    {"STATIC", "", kIdYMax, SS_LEFT, 130, 56, 64, 8},
    {"STATIC", "节点:", -1, SS_LEFT, 6, 70, 30, 8},
    {"STATIC", "", kIdNodeIds, SS_LEFT, 38, 70, 50, 8},
    {"STATIC", "线条:", -1, SS_LEFT, 6, 82, 30, 8},
    {"STATIC", "", kIdLineIds, SS_LEFT, 38, 82, 50, 8},
    {"STATIC", "区域:", -1, SS_LEFT, 6, 94, 30, 8},
    {"STATIC", "", kIdAreaIds, SS_LEFT, 38, 94, 50, 8},
    {"HV_Palette", "", kIdPalette, WS_BORDER | WS_TABSTOP | WS_VSCROLL, 106, 68, 82, 64},
    {"BUTTON", "关闭", IDCANCEL, WS_TABSTOP | BS_DEFPUSHBUTTON, 73, 138, 50, 14},
};
// Has no WS_VISIBLE style, so OpenInfo must show the window itself after creating it.
const DialogResource kInfoDialog = {kDialogResourceSignature,
                                    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT,
                                    0,
                                    0,
                                    200,
                                    158,
                                    "DLG 文件信息",
                                    "MS Shell Dlg",
                                    9,
                                    kInfoControls,
                                    std::size(kInfoControls)};

// Null until WM_INITDIALOG has stored the pointer. Windows sends some messages, such as
// WM_SETFONT, before that, which is why both dialog procedures test the result.
DlgImportContext* ContextOf(HWND dialog) {
    return reinterpret_cast<DlgImportContext*>(GetWindowLongPtr(dialog, DWLP_USER));
}

// Reads at most 79 characters plus the terminator, the same limit InitOptionsControls sets on the
// edit fields.
std::string DialogText(HWND dialog, int id) {
    char text[80];
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

void ReportDialogError(DlgImportContext* c, uint16_t id) {
    HVI_REPORT(c, id, HVI_REPORT_ERROR);
}

// Masks the projection bits first, so the other option bits do not disturb the switch. No
// projection bit at all selects the "none" button.
int ProjectionButton(uint32_t bits) {
    switch (bits & kProjectionBits) {
    case kAlbers:
        return kIdAlbers;
    case kUtm:
        return kIdUtm;
    case kLonLat:
        return kIdLonLat;
    default:
        return kIdNoProjection;
    }
}

// Ties a check box to its option bit. RefreshOptions uses the table to draw the boxes and
// OptionsCommand uses it to handle clicks, so a new box needs just one row here besides its
// control.
struct BoxBit {
    int id;
    uint32_t bit;
    // The bit that goes off when this box is switched on, or 0 when the box has no rival.
    uint32_t clears;
};
const BoxBit kBoxes[] = {
    {kIdAllNodes, kAllNodes, kFreeNodes},  {kIdFreeNodes, kFreeNodes, kAllNodes},
    {kIdAllAreas, kAllAreas, 0},           {kIdNoMapFrame, kNoMapFrame, 0},
    {kIdAreasToCurves, kAreasToCurves, 0}, {kIdAllLines, kAllLines, kFreeLines},
    {kIdFreeLines, kFreeLines, kAllLines}, {kIdSynthesize, kSynthesize, 0},
    {kIdThinAuto, kThinAuto, 0},
};

// Draws the buttons and the enabled states purely from workingOptions and never reads a control
// back. Calling it after any change to those bits is enough to bring the dialog into step.
void RefreshOptions(HWND dialog, const DlgImportContext* c) {
    const uint32_t w = c->workingOptions;
    for (const BoxBit& b : kBoxes)
        CheckDlgButton(dialog, b.id, (w & b.bit) ? 1 : 0);
    CheckRadioButton(dialog, kIdAlbers, kIdNoProjection, ProjectionButton(w));
    const bool ranges = (w & kAttribRanges) != 0;
    CheckRadioButton(dialog, kIdRangeMode, kIdListMode, ranges ? kIdRangeMode : kIdListMode);
    // Automatic thinning leaves no angle to enter, so the field is greyed while that bit is on.
    EnableWindow(GetDlgItem(dialog, kIdDeviation), !(w & kThinAuto));
    // The two edit fields and the list box are alternatives: whichever way of selecting attributes
    // is inactive gets greyed.
    EnableWindow(GetDlgItem(dialog, kIdMajor), ranges);
    EnableWindow(GetDlgItem(dialog, kIdMinor), ranges);
    EnableWindow(GetDlgItem(dialog, kIdPairList), !ranges);
}

// Called once the elements have been scanned. From then on the projection stays as it was during
// the scan, a rule RestoreDefaults keeps too.
void DisableProjectionButtons(HWND dialog) {
    for (int id = kIdAlbers; id <= kIdNoProjection; ++id)
        EnableWindow(GetDlgItem(dialog, id), false);
}

void InitOptionsControls(HWND dialog, DlgImportContext* c) {
    if (c->referenceSystem == kSystemUtm)
        EnableWindow(GetDlgItem(dialog, kIdAlbers), false);
    else
        EnableWindow(GetDlgItem(dialog, kIdUtm), false);
    // Leaving the coordinates without a projection is offered only when the caller asked for the
    // projection dialog.
    if (!(c->flags & HviRequestFlag::ProjectionDialog))
        EnableWindow(GetDlgItem(dialog, kIdNoProjection), false);
    if (c->scanned)
        DisableProjectionButtons(dialog);
    // 79 characters plus the terminator fill the 80-byte buffer in DialogText, so no typed
    // character is lost on reading back.
    for (int id : {kIdIdNumbers, kIdDeviation, kIdMajor, kIdMinor})
        SendDlgItemMessage(dialog, id, EM_LIMITTEXT, 79, 0);
    SetDlgItemText(dialog, kIdIdNumbers, c->idSel);
    SetDlgItemText(dialog, kIdDeviation, c->deviationText);
    if (c->workingOptions & kAttribRanges) {
        SetDlgItemText(dialog, kIdMajor, c->majorSel);
        SetDlgItemText(dialog, kIdMinor, c->minorSel);
    }
}

// Appends scale and format to the title: a standard file at scale 100000 gets " (1:100000
// Standard)", and one without a positive scale gets " (Standard)". Data read from memory keeps the
// plain title.
void SetOptionsTitle(HWND dialog, const DlgImportContext* c) {
    if (c->memoryData != nullptr)
        return;
    char title[200];
    GetWindowText(dialog, title, sizeof title);
    std::string text = std::string(title) + " (";
    if (c->scale > 0)
        text += "1:" + std::to_string(c->scale) + " ";
    text += c->format == DlgFormat::Standard ? "Standard)" : "Optional)";
    SetWindowText(dialog, text.c_str());
}

// ---- the information dialog ----

std::string Bound(double value) {
    // "%lf" would write either extreme out as a 309-digit number, far too wide for the field, so
    // both get a short fixed text.
    if (value == DBL_MAX)
        return "1.79e+308";
    if (value == -DBL_MAX)
        return "-1.79e+308";
    return plat::FormatC("%lf", value);
}

// IDs count from 1 without gaps, so the table size is also the highest ID: 12 entries show as "1 -
// 12".
std::string IdSpan(size_t count) {
    return count == 0 ? HviString(kStrNone, "None") : "1 - " + std::to_string(count);
}

void FillInfo(HWND dialog, DlgImportContext* c) {
    SetDlgItemText(dialog, kIdCellName, c->cellName.c_str());
    SetDlgItemText(dialog, kIdCategory, c->categoryName.c_str());
    SetDlgItemText(dialog, kIdSectional, c->sectional.c_str());
    // nodeBounds is ordered XMin, YMax, XMax, YMin, so the indices run 0, 2, 3, 1 here.
    SetDlgItemText(dialog, kIdXMin, Bound(c->nodeBounds[0]).c_str());
    SetDlgItemText(dialog, kIdXMax, Bound(c->nodeBounds[2]).c_str());
    SetDlgItemText(dialog, kIdYMin, Bound(c->nodeBounds[3]).c_str());
    SetDlgItemText(dialog, kIdYMax, Bound(c->nodeBounds[1]).c_str());
    SetDlgItemText(dialog, kIdNodeIds, IdSpan(c->nodes.size()).c_str());
    SetDlgItemText(dialog, kIdLineIds, IdSpan(c->lines.size()).c_str());
    SetDlgItemText(dialog, kIdAreaIds, IdSpan(c->areas.size()).c_str());
    HWND palette = GetDlgItem(dialog, kIdPalette);
    SendMessage(palette, PALETTE_SETGRID, 0, MAKELPARAM(4, 2));
    // Static, so that the pointer handed to the palette stays valid after this function returns.
    static int widths[2] = {35, 35};
    SendMessage(palette, PALETTE_SETCOLWIDTHS, 0, reinterpret_cast<LPARAM>(widths));
    // Each attribute pair takes two neighbouring cells, major then minor. DrawCell and PickPair
    // divide the cell index by two to get back to the pair.
    SendMessage(palette, PALETTE_SETCOUNT, WPARAM(2 * c->attributeList.size()), 0);
    SendMessage(palette, PALETTE_SETSEL, 0, 0);
}

// Left of the options dialog, not past the screen's left edge.
void PlaceInfo(HWND dialog, const DlgImportContext* c) {
    RECT own{}, options{};
    GetWindowRect(dialog, &own);
    // Without an options dialog to stand beside, the window stays where it was created.
    if (c->optionsDialog == nullptr || !GetWindowRect(c->optionsDialog, &options))
        return;
    // With the options dialog at 300 and an own width of 400 this would be -100, so the window
    // goes to 0 and overlaps instead.
    const int x = std::max<int>(0, options.left - (own.right - own.left));
    SetWindowPos(dialog, nullptr, x, options.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The palette passes a global memory handle, not a pointer. The block must be locked to be read
// and unlocked on every path after that.
void DrawCell(const DlgImportContext* c, LPARAM block) {
    auto* cell = static_cast<PaletteCellDraw*>(GlobalLock(reinterpret_cast<HGLOBAL>(block)));
    if (cell == nullptr)
        return;
    // Cell 5 belongs to pair 2 and, being odd, shows its minor code. A negative index turns into a
    // huge value in this cast, but the signed test below rejects it before the list is touched.
    const size_t pair = size_t(cell->index) / 2;
    if (cell->index >= 0 && pair < c->attributeList.size()) {
        const DlgAttributeCode& code = c->attributeList[pair].code;
        const std::string text = std::to_string(cell->index % 2 == 0 ? code.major : code.minor);
        // A copy, because DrawText takes a rectangle it may write to.
        RECT r = cell->rc;
        DrawText(cell->hdc, text.c_str(), int(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    GlobalUnlock(reinterpret_cast<HGLOBAL>(block));
}

// Carries the activated pair over to the options dialog: into the two edit fields in range mode,
// or into the list box otherwise. Either cell of a pair will do.
void PickPair(DlgImportContext* c, int cell) {
    const size_t pair = size_t(cell) / 2;
    HWND options = c->optionsDialog;
    if (cell < 0 || pair >= c->attributeList.size() || options == nullptr)
        return;
    const DlgAttributeCode& code = c->attributeList[pair].code;
    if (c->workingOptions & kAttribRanges) {
        SetDlgItemText(options, kIdMajor, std::to_string(code.major).c_str());
        SetDlgItemText(options, kIdMinor, std::to_string(code.minor).c_str());
        return;
    }
    // Fixed width keeps equal pairs textually equal for the search below: major 50 and minor 412
    // become "0050 0412". MarkListedPairs reads the same layout back with "%d %d", which takes
    // leading zeros as decimal.
    const std::string text = plat::FormatC("%04d %04d", code.major, code.minor);
    // Starting at -1 searches the whole list, so picking a pair twice adds no second line.
    LRESULT at = SendDlgItemMessage(options, kIdPairList, LB_FINDSTRINGEXACT, WPARAM(-1),
                                    reinterpret_cast<LPARAM>(text.c_str()));
    if (at < 0)
        at =
            SendDlgItemMessage(options, kIdPairList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // Index -1 with wParam 0 deselects every line. Only the picked one is then highlighted, so the
    // clear button removes just that pair unless the user selects more.
    SendDlgItemMessage(options, kIdPairList, LB_SETSEL, 0, -1);
    SendDlgItemMessage(options, kIdPairList, LB_SETSEL, 1, at);
}

void CloseInfo(HWND dialog, DlgImportContext* c) {
    if (c->optionsDialog != nullptr) {
        // The options dialog is activated before this window is destroyed, as Windows might
        // otherwise bring some other window to the front.
        SetActiveWindow(c->optionsDialog);
        // Reaches OptionsCommand, which enables the file information button again.
        SendMessage(c->optionsDialog, WM_COMMAND, kCmdInfoClosed, 0);
    }
    // Cleared so that OpenInfo will create a new window the next time.
    c->infoDialog = nullptr;
    DestroyWindow(dialog);
}

intptr_t InfoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* c = reinterpret_cast<DlgImportContext*>(lParam);
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        PlaceInfo(dialog, c);
        FillInfo(dialog, c);
        return HviDialogCreated(c, dialog) != 0;
    }
    DlgImportContext* c = ContextOf(dialog);
    if (c == nullptr)
        return 0;
    switch (message) {
    // The palette reports to its parent with its own control ID as the message number. wParam is
    // the kind of notice, and lParam is either the handle of the cell to draw or, in its low word,
    // the activated cell.
    case kIdPalette:
        if (wParam == PALN_DRAWCELL)
            DrawCell(c, lParam);
        else if (wParam == PALN_ACTIVATE)
            PickPair(c, int(lParam & 0xFFFF));
        return 1;
    case WM_COMMAND:
        if (int(wParam & 0xFFFF) == IDCANCEL || int(wParam & 0xFFFF) == IDOK) {
            CloseInfo(dialog, c);
            return 1;
        }
        return 0;
    case WM_CLOSE:
        // A modeless dialog has to end through DestroyWindow, not EndDialog, so the title bar's
        // close box takes the same path as the button.
        CloseInfo(dialog, c);
        return 1;
    default:
        return 0;
    }
}

// The first pass run from the options dialog, so that the information
// dialog can show what the file holds.
bool ScanForInfo(HWND dialog, DlgImportContext* c) {
    // The tables of an earlier scan are still there, so opening the information again costs no
    // second pass.
    if (c->scanned)
        return true;
    if (!HviStreamOpen(c, "rb")) {
        ReportDialogError(c, HVI_MSG_CANNOT_OPEN);
        return false;
    }
    if (DlgReadHeader(c) != 1) {
        HviStreamClose(c);
        return false;
    }
    // Marks the pass as one made for the information only. It is reset below whether or not the
    // pass succeeds.
    c->gettingInfo = true;
    // A status window that was already up is left alone; only one opened here is taken down.
    const bool hadStatus = c->statusDialog != nullptr;
    HviShowStatusDialog(c);
    // Disabled while the elements are read, so that no click can change the options or start
    // another scan in the middle of this one.
    EnableWindow(dialog, false);
    const int32_t result = DlgReadElements(c);
    EnableWindow(dialog, true);
    if (!hadStatus)
        HviDestroyStatusDialog(c);
    HviStreamClose(c);
    c->gettingInfo = false;
    // Drops the partly filled tables and leaves scanned false, so the next click starts afresh.
    if (result != 1) {
        DlgFreeTables(c);
        return false;
    }
    c->scanned = true;
    DisableProjectionButtons(dialog);
    return true;
}

void OpenInfo(HWND dialog, DlgImportContext* c) {
    // Code outside the dialog, such as DlgSelectElement, looks at options and not at
    // workingOptions, so the current choices must be copied before the scan starts.
    c->options = c->workingOptions;
    if (c->infoDialog != nullptr || !ScanForInfo(dialog, c))
        return;
    // Owned by the same window as the options dialog. The modal dialog disables that owner but not
    // this window, so both can be used side by side.
    c->infoDialog = CreateDialogParam(HviModule(), "DLGINFODLG", c->instance->ownerWindow, InfoDialogProc,
                                      reinterpret_cast<LPARAM>(c));
    // The scan result is kept, so another click only has to create the window.
    if (c->infoDialog == nullptr) {
        MessageBeep(0);
        return;
    }
    ShowWindow(c->infoDialog, SW_SHOW);
    // Stays off until kCmdInfoClosed arrives, which allows one information window at a time.
    EnableWindow(GetDlgItem(dialog, kIdFileInfo), false);
}

// Unlike CloseInfo it tells the options dialog nothing, as that one is closing too. Clearing the
// handle makes a repeated call do nothing, which matters because DlgLoadOptions calls this again
// after AcceptOptions or a cancel.
void DestroyInfo(DlgImportContext* c) {
    if (c->infoDialog != nullptr) {
        DestroyWindow(c->infoDialog);
        c->infoDialog = nullptr;
    }
}

bool ParseEdit(HWND dialog, int id, char* text, size_t size, bool zeroAllowed, DlgRange& range) {
    plat::CopyTruncated(text, size, DialogText(dialog, id).c_str());
    return DlgParseRange(text, zeroAllowed, range);
}

// Marks the attribute pairs the list box names; false after a bad entry.
void MarkListedPairs(HWND dialog, DlgImportContext* c) {
    const LRESULT count = SendDlgItemMessage(dialog, kIdPairList, LB_GETCOUNT, 0, 0);
    // A list box error is negative. It is stored as 0 entries, and the loop below then does not
    // run.
    c->listEntries = int32_t(std::max<LRESULT>(count, 0));
    for (LRESULT i = 0; i < count; ++i) {
        char text[80] = "";
        SendDlgItemMessage(dialog, kIdPairList, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        int major = 0, minor = 0;
        if (plat::ScanC(text, "%d %d", &major, &minor) != 2) {
            ReportDialogError(c, kMsgBadMajor);
            return;
        }
        // Every line in the list box counts, highlighted or not. The highlight only serves the
        // clear button.
        for (DlgAttributeListEntry& entry : c->attributeList)
            if (entry.code.major == major && entry.code.minor == minor)
                entry.selected = true;
    }
}

// Checks the fields in turn and returns false at the first bad one, which keeps the dialog open.
// The option bits are taken over only at the end, once everything has parsed.
bool AcceptOptions(HWND dialog, DlgImportContext* c) {
    plat::CopyTruncated(c->deviationText, sizeof c->deviationText, DialogText(dialog, kIdDeviation).c_str());
    c->deviation = DeviationAngle(c->deviationText);
    if (!ParseEdit(dialog, kIdIdNumbers, c->idSel, sizeof c->idSel, false, c->idRange)) {
        ReportDialogError(c, kMsgBadIds);
        return false;
    }
    // In list mode the major and minor texts are left untouched, so the ranges last read from the
    // profile are saved again unchanged.
    if (!(c->workingOptions & kAttribRanges)) {
        MarkListedPairs(dialog, c);
    } else {
        if (!ParseEdit(dialog, kIdMajor, c->majorSel, sizeof c->majorSel, true, c->majorRange)) {
            ReportDialogError(c, kMsgBadMajor);
            return false;
        }
        if (!ParseEdit(dialog, kIdMinor, c->minorSel, sizeof c->minorSel, true, c->minorRange)) {
            ReportDialogError(c, kMsgBadMinor);
            return false;
        }
    }
    c->options = c->workingOptions;
    DestroyInfo(c);
    return true;
}

void RestoreDefaults(HWND dialog, DlgImportContext* c) {
    // After a scan the projection is kept, since its buttons are locked by then. Before one it
    // goes back to the file's own system.
    const uint32_t projection = c->scanned ? (c->workingOptions & kProjectionBits) : DlgOwnProjectionBit(c);
    c->workingOptions = kDefaultBits | projection;
    // Only the controls are reset here. The texts in the context follow when the dialog is
    // accepted, so a cancel leaves them alone.
    SetDlgItemText(dialog, kIdIdNumbers, "");
    SetDlgItemText(dialog, kIdDeviation, "0.0");
    SetDlgItemText(dialog, kIdMajor, "");
    SetDlgItemText(dialog, kIdMinor, "");
    SendDlgItemMessage(dialog, kIdPairList, LB_RESETCONTENT, 0, 0);
}

void ClearSelection(HWND dialog, DlgImportContext* c) {
    if (c->workingOptions & kAttribRanges) {
        SetDlgItemText(dialog, kIdMajor, "");
        SetDlgItemText(dialog, kIdMinor, "");
        return;
    }
    // Runs from the last line to the first, because deleting a line moves the later ones up. Three
    // lines are visited as 2, 1, 0, and a count of 0 or -1 ends the loop at once.
    for (LRESULT i = SendDlgItemMessage(dialog, kIdPairList, LB_GETCOUNT, 0, 0); i-- > 0;)
        if (SendDlgItemMessage(dialog, kIdPairList, LB_GETSEL, WPARAM(i), 0) > 0)
            SendDlgItemMessage(dialog, kIdPairList, LB_DELETESTRING, WPARAM(i), 0);
}

// Clears all projection bits before setting the new one, so two systems can never be on together.
// A bit of 0 means no projection.
void SetProjection(DlgImportContext* c, uint32_t bit) {
    c->workingOptions = (c->workingOptions & ~kProjectionBits) | bit;
}

// A command of the options dialog: false when the dialog does not handle it.
bool OptionsCommand(HWND dialog, DlgImportContext* c, int id) {
    for (const BoxBit& b : kBoxes) {
        if (b.id != id)
            continue;
        // Each click flips the bit. With all nodes on, clicking free nodes sets that bit and
        // clears the other; clicking it again leaves both off.
        c->workingOptions ^= b.bit;
        if (c->workingOptions & b.bit)
            c->workingOptions &= ~b.clears;
        return true;
    }
    switch (id) {
    case kIdAlbers:
        SetProjection(c, kAlbers);
        return true;
    case kIdUtm:
        SetProjection(c, kUtm);
        return true;
    case kIdLonLat:
        SetProjection(c, kLonLat);
        return true;
    case kIdNoProjection:
        SetProjection(c, 0);
        return true;
    case kIdClearIds:
        SetDlgItemText(dialog, kIdIdNumbers, "");
        return true;
    // The mode buttons set or clear the bit outright instead of flipping it, so clicking the
    // active one changes nothing.
    case kIdRangeMode:
        c->workingOptions |= kAttribRanges;
        return true;
    case kIdListMode:
        c->workingOptions &= ~kAttribRanges;
        return true;
    case kIdClearSelection:
        ClearSelection(dialog, c);
        return true;
    case kIdFileInfo:
        OpenInfo(dialog, c);
        return true;
    case kCmdInfoClosed:
        EnableWindow(GetDlgItem(dialog, kIdFileInfo), true);
        return true;
    case kIdDefaults:
        RestoreDefaults(dialog, c);
        return true;
    case kIdHelp:
        if (HVCallerInstance* caller = HVGetCallerInstancePtr())
            caller->InvokeHelp(dialog, HVCallerInstance::HELPCMD_CONTEXT, kOptionsHelpId);
        return true;
    default:
        return false;
    }
}

intptr_t OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* c = reinterpret_cast<DlgImportContext*>(lParam);
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        c->optionsDialog = dialog;
        // Clicks alter this working copy, and AcceptOptions moves it into options.
        c->workingOptions = c->options;
        SetOptionsTitle(dialog, c);
        InitOptionsControls(dialog, c);
        RefreshOptions(dialog, c);
        return HviInitOptionsDialog(dialog, c);
    }
    DlgImportContext* c = ContextOf(dialog);
    if (c == nullptr)
        return 0;
    switch (message) {
    case WM_COMMAND: {
        const int id = int(wParam & 0xFFFF);
        if (id == IDOK) {
            // The dialog stays open after a bad entry. The 1 is the answer DlgLoadOptions takes as
            // accepted.
            if (AcceptOptions(dialog, c))
                EndDialog(dialog, 1);
            return 1;
        }
        if (id == IDCANCEL) {
            DestroyInfo(c);
            EndDialog(dialog, 0);
            return 1;
        }
        // Notices from the edit fields and the list box end up here, so typing does not trigger a
        // redraw.
        if (!OptionsCommand(dialog, c, id))
            return 0;
        RefreshOptions(dialog, c);
        return 1;
    }
    case WM_SYSCOMMAND:
        return HviOptionsSysCommand(dialog, c, wParam, kOptionsHelpId) ? 1 : 0;
    default:
        return 0;
    }
}

} // namespace

// The names are the ones passed to DialogBoxParam and CreateDialogParam, and must match them.
const plat::ResourceEntry kDlgResources[] = {
    plat::DialogResourceEntry("DLGOPTIONSDLG", kOptionsDialog),
    plat::DialogResourceEntry("DLGINFODLG", kInfoDialog),
};
const size_t kDlgResourceCount = std::size(kDlgResources);

// Anything that is not Albers is treated as UTM.
uint32_t DlgOwnProjectionBit(const DlgImportContext* c) {
    return c->referenceSystem == kSystemAlbers ? kAlbers : kUtm;
}

// The steps build on each other: the bits and texts are read first, the dialog then shows and
// changes them, and what is left is saved. The profile is written even when no dialog was asked
// for.
int32_t DlgLoadOptions(DlgImportContext* c) {
    const bool defaults = HviReadOptionInt(c, HVI_STR_SECTION, kKeyDefaults, 0) != 0;
    c->options = defaults ? ReadBitsWithDefaults(c) : ReadBitsFromScratch(c);
    ReadTexts(c);
    if (c->flags & HviRequestFlag::OptionsDialog) {
        const intptr_t answer = plat::DialogBoxParam(HviModule(), "DLGOPTIONSDLG", c->instance->ownerWindow,
                                                     OptionsDialogProc, reinterpret_cast<plat::LPARAM>(c));
        // The window no longer exists, and anything that tests this pointer must not send messages
        // to it.
        c->optionsDialog = nullptr;
        DestroyInfo(c);
        // Covers a cancel as well as a dialog that could not be opened. Returning here skips
        // SaveOptions, so the profile stays as it was.
        if (answer != 1)
            return HviResult::OptionsCancelled;
    }
    if (HviReadOptionInt(c, HVI_STR_SECTION, kKeyForgetOptions, 0) == 0)
        SaveOptions(c);
    return 1;
}

// Accepts nothing, one number, or two joined by a dash: "7" gives 7 to 7 and "12 - 40" gives 12 to
// 40. It returns false on bad text, by which time the range has already been reset.
bool DlgParseRange(const char* text, bool zeroAllowed, DlgRange& range) {
    range = DlgRange{};
    if (text == nullptr || text[0] == '\0')
        return true;
    const char* p = text;
    // The number must come first, so a leading blank or sign is refused.
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    const int32_t first = Digits(p);
    if (*p != '\0' && *p != ' ' && *p != '-')
        return false;
    if (first == 0 && !zeroAllowed)
        return false;
    range.low = range.high = first;
    const char* dash = std::strchr(text, '-');
    if (dash == nullptr)
        return true;
    const char* q = dash + 1;
    while (*q == ' ' || *q == '\t')
        ++q;
    const int32_t second = Digits(q);
    // Digits returns 0 both for a missing number and for a real 0, so "5-" and "5-0" are both
    // refused.
    if (second == 0)
        return false;
    range.high = second;
    return true;
}

// The ID has to lie in its range first, and then one attribute pair is enough to select the
// element.
bool DlgSelectElement(const DlgImportContext* c, int32_t id, const std::vector<DlgAttributeCode>& pairs) {
    if (id == 0 || id < c->idRange.low || id > c->idRange.high)
        return false;
    // An element without attributes is judged by its ID alone.
    if (pairs.empty())
        return true;
    const bool ranges = (c->options & kAttribRanges) != 0;
    for (const DlgAttributeCode& pair : pairs) {
        if (ranges) {
            // One pair must meet both ranges. With majors 50 to 60 and minors 400 to 499, the pair
            // 50/412 selects the element, but 50/10 together with 70/412 does not.
            if (pair.major >= c->majorRange.low && pair.major <= c->majorRange.high &&
                pair.minor >= c->minorRange.low && pair.minor <= c->minorRange.high)
                return true;
            continue;
        }
        // With no attribute list there is nothing to choose from, so the first pair is accepted.
        if (c->attributeList.empty() || c->selectedPairs.count(DlgPairKey{DlgPairValue(pair)}) != 0)
            return true;
    }
    return false;
}

} // namespace dlg
