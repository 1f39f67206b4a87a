// The drawing-exchange exporter as a plug-in: its identity and texts, its
// options, the page-to-file transform, its answers to the capability
// queries, and the begin and end of its file.
#include "dxfexport.h"

#include <cstring>
#include <iterator>

#include <new>
#include <platform/base/Resource.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>

namespace {

// Ties the key id of an option to its bit in optionFlags. ReadOptions and StoreOptions both walk
// the table of these pairs, so a flag added there is read and stored without further code. The ids
// are those of the option names in kDxfStrings, as 2002 is FormatASCII.
struct FlagKey {
    unsigned keyId;
    uint32_t bit;
};

const FlagKey kFlagKeys[] = {
    {2002, DXF_FORMAT_ASCII},      {2003, DXF_SCALING_SOURCE_APP}, {2004, DXF_SAVE_SCALING},
    {2005, DXF_ALL_COLORS_SAME},   {2006, DXF_ALL_STYLES_SAME},    {2007, DXF_ALL_WIDTHS_SAME},
    {2008, DXF_ALL_TEXT_TO_AREAS}, {2009, DXF_FILL_SOLID_AREAS},   {2018, DXF_USE_SPATIAL_INFO},
};
constexpr unsigned kCompatibilityKey = 2019;
// The first of eight consecutive keys, 2010 to 2017, in the order of odc->corners: lower left x
// and y in the application, lower left x and y in the file, then the upper right pairs likewise.
// Code adds the corner's index to this id, so neither order can change alone.
constexpr unsigned kFirstCornerKey = 2010;

// Fills optionFlags and compatibility in one of two ways. With Defaults set, the built-in values
// are the start and only keys given explicitly change them. Otherwise each key is read, with its
// built-in value as the fallback.
void ReadOptions(DxfOdc* odc) {
    if (HvoReadOptionInt(odc, HVO_KEY_DEFAULTS, 0)) {
        odc->optionFlags = DXF_DEFAULT_OPTIONS;
        odc->compatibility = 14;
        for (const FlagKey& k : kFlagKeys) {
            // Without this test a key that was not given would be read with the fallback 0 and
            // could clear a bit that is on by default.
            if (!HvoOptionGiven(odc, k.keyId))
                continue;
            if (HvoReadOptionInt(odc, k.keyId, 0))
                odc->optionFlags |= k.bit;
            else
                odc->optionFlags &= ~k.bit;
        }
        if (HvoOptionGiven(odc, kCompatibilityKey))
            odc->compatibility = HvoReadOptionInt(odc, kCompatibilityKey, 0);
    } else {
        odc->optionFlags = 0;
        for (const FlagKey& k : kFlagKeys)
            if (HvoReadOptionInt(odc, k.keyId, (DXF_DEFAULT_OPTIONS & k.bit) ? 1 : 0))
                odc->optionFlags |= k.bit;
        odc->compatibility = HvoReadOptionInt(odc, kCompatibilityKey, 14);
    }
    // Applies to both ways of reading: a 9 becomes 10, while larger values pass unchanged.
    if (odc->compatibility < 10)
        odc->compatibility = 10;
}

// Writes the flags and the compatibility back to the profile. The save-scaling flag is not itself
// stored; it only decides whether the eight corner values are written.
void StoreOptions(DxfOdc* odc) {
    for (const FlagKey& k : kFlagKeys)
        if (k.bit != DXF_SAVE_SCALING)
            HvoWriteProfileFlag(odc, k.keyId, odc->Option(k.bit));
    HvoWriteProfileLong(odc, kCompatibilityKey, odc->compatibility);
    if (odc->Option(DXF_SAVE_SCALING))
        for (unsigned i = 0; i < 8; ++i)
            HvoWriteProfileReal(odc, kFirstCornerKey + i, odc->corners[i]);
}

// ---- the options dialog ----

using namespace plat;

// The code calculates with these ids. Each radio pair must stay consecutive for CheckRadioButton,
// check box 104 + i belongs to kCheckBits[i], and edit field 200 + i belongs to corners[i].
constexpr int kAscii = 100, kBinary = 101, kAppRadio = 102, kSavedRadio = 103;
constexpr int kRelease14 = 111, kRelease13 = 112, kFirstEdit = 200, kDefaults = 400;

// The check boxes 104 to 110 and their bits.
const uint32_t kCheckBits[] = {DXF_SAVE_SCALING,    DXF_ALL_STYLES_SAME,   DXF_ALL_COLORS_SAME,
                               DXF_ALL_WIDTHS_SAME, DXF_ALL_TEXT_TO_AREAS, DXF_FILL_SOLID_AREAS,
                               DXF_USE_SPATIAL_INFO};

constexpr DWORD kEdit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;

// WS_GROUP on the first button of each radio pair keeps the pairs independent, so choosing a
// scaling source does not clear the file format. Under each heading the application's corner
// stands above the file's corner, following the order of corners.
const DialogControl kDialogControls[] = {
    {"BUTTON", "&ASCII", kAscii, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 8, 8, 60, 10},
    {"BUTTON", "&Binary", kBinary, BS_AUTORADIOBUTTON, 80, 8, 60, 10},
    {"BUTTON", "应用程序(&P)", kAppRadio, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 8, 22, 70, 10},
    {"BUTTON", "保存的(&S)", kSavedRadio, BS_AUTORADIOBUTTON, 80, 22, 70, 10},
    {"BUTTON", "保存比例信息(&V)", 104, kCheck, 8, 36, 120, 10},
    {"BUTTON", "所有线条同式样(&Y)", 105, kCheck, 8, 48, 120, 10},
    {"BUTTON", "所有线条同颜色(&C)", 106, kCheck, 8, 60, 120, 10},
    {"BUTTON", "所有线条同宽度(&W)", 107, kCheck, 8, 72, 120, 10},
    {"BUTTON", "所有文本视为区域(&X)", 108, kCheck, 8, 84, 120, 10},
    {"BUTTON", "填充实心区域(&F)", 109, kCheck, 8, 96, 120, 10},
    {"BUTTON", "仅使用空间信息(&U)", 110, kCheck, 8, 108, 120, 10},
    {"BUTTON", "AutoCAD Release 14 (或更高)", kRelease14, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 8, 122,
     140, 10},
    {"BUTTON", "AutoCAD Release 13 (或更低)", kRelease13, BS_AUTORADIOBUTTON, 8, 134, 140, 10},
    {"STATIC", "左下角:", -1, SS_LEFT, 150, 26, 80, 8},
    {"STATIC", "右上角:", -1, SS_LEFT, 150, 62, 80, 8},
    {"EDIT", "", 200, kEdit, 150, 36, 40, 12},
    {"EDIT", "", 201, kEdit, 194, 36, 40, 12},
    {"EDIT", "", 202, kEdit, 150, 52, 40, 12},
    {"EDIT", "", 203, kEdit, 194, 52, 40, 12},
    {"EDIT", "", 204, kEdit, 150, 72, 40, 12},
    {"EDIT", "", 205, kEdit, 194, 72, 40, 12},
    {"EDIT", "", 206, kEdit, 150, 88, 40, 12},
    {"EDIT", "", 207, kEdit, 194, 88, 40, 12},
    {"BUTTON", "确认", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 20, 152, 50, 14},
    {"BUTTON", "取消", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 80, 152, 50, 14},
    {"BUTTON", "默认(&D)", kDefaults, BS_PUSHBUTTON | WS_TABSTOP, 140, 152, 50, 14},
};

// Position and size are in dialog units and so follow the font. Controls have to fit inside 244 by
// 172; the lowest buttons end at 152 + 14 = 166.
const DialogResource kDialog = {kDialogResourceSignature,
                                WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CONTEXTHELP,
                                0,
                                0,
                                244,
                                172,
                                "输出",
                                "MS Shell Dlg",
                                8,
                                kDialogControls,
                                std::size(kDialogControls)};

// The name must match the one Prepare passes to DialogBoxParam.
const ResourceEntry kResources[] = {DialogResourceEntry("DXFOPTIONSDLG", kDialog)};

void FillEdits(HWND dialog, const DxfOdc* odc) {
    for (int i = 0; i < 8; ++i)
        HvoSetDlgItemReal(dialog, kFirstEdit + i, odc->corners[i]);
}

// Shows the dialog's working copies, not the accepted options, so it can be called after each
// click.
void SetControls(HWND dialog, const DxfOdc* odc) {
    const uint32_t f = odc->dialogFlags;
    CheckRadioButton(dialog, kAscii, kBinary, f & DXF_FORMAT_ASCII ? kAscii : kBinary);
    CheckRadioButton(dialog, kAppRadio, kSavedRadio, f & DXF_SCALING_SOURCE_APP ? kAppRadio : kSavedRadio);
    for (size_t i = 0; i < std::size(kCheckBits); ++i)
        CheckDlgButton(dialog, static_cast<int>(104 + i), f & kCheckBits[i] ? 1 : 0);
    // Two buttons stand for a whole range: a compatibility of 12 is shown as Release 13. The
    // number itself stays 12 unless one of the radio buttons or the defaults button is pressed.
    CheckRadioButton(dialog, kRelease14, kRelease13,
                     odc->dialogCompatibility >= 14 ? kRelease14 : kRelease13);
}

// Works out the corners for the source now chosen and shows them, which replaces numbers the user
// has typed. It writes to odc->corners at once, unlike the flags, which wait for Accept.
void Recompute(HWND dialog, DxfOdc* odc) {
    HvoScalingCorners(odc, (odc->dialogFlags & DXF_SCALING_SOURCE_APP) != 0, kFirstCornerKey);
    FillEdits(dialog, odc);
}

// Takes over the dialog's values in one go, or not at all. The fields are read into a local array
// and checked first, so a refused entry leaves the corners, flags and compatibility as they were.
bool Accept(HWND dialog, DxfOdc* odc) {
    double c[8];
    for (int i = 0; i < 8; ++i)
        HvoGetDlgItemReal(dialog, kFirstEdit + i, c[i]);
    // Index i and i + 4 are the same coordinate of opposite corners. If fields 200 and 204 both
    // hold 0, the application's rectangle has no width and no scale could be derived from it.
    if (c[0] == c[4] || c[1] == c[5] || c[2] == c[6] || c[3] == c[7]) {
        HvoReport(odc, DXF_MSG_FLAT_RECTANGLE, HVO_FLAGS_ERROR, "dxfcom");
        return false;
    }
    std::memcpy(odc->corners, c, sizeof c);
    odc->optionFlags = odc->dialogFlags;
    odc->compatibility = odc->dialogCompatibility;
    return true;
}

// Clicks change only dialogFlags and dialogCompatibility, and SetControls then redraws from them.
// The real options follow when Accept succeeds, so cancelling leaves them untouched.
intptr_t OptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // lParam is the pointer Prepare gave to DialogBoxParam. It comes with this message only;
        // later messages get the object from HvoOptionsDialogOdc.
        auto* odc = reinterpret_cast<DxfOdc*>(lParam);
        odc->dialogFlags = odc->optionFlags;
        odc->dialogCompatibility = odc->compatibility;
        const bool go = HvoInitOptionsDialog(dialog, odc, "输出");
        FillEdits(dialog, odc);
        SetControls(dialog, odc);
        return go ? TRUE : FALSE;
    }
    // The shared frame sees each later message first, and what it handles goes no further.
    if (HvoOptionsDialogFrame(dialog, message, wParam, 14099))
        return TRUE;
    if (message != WM_COMMAND)
        return FALSE;
    auto* odc = static_cast<DxfOdc*>(HvoOptionsDialogOdc(dialog));
    // A command can arrive while no object is attached to the dialog; it is then left unhandled.
    if (!odc)
        return FALSE;
    const int id = LOWORD(wParam);
    switch (id) {
    case kAscii:
        odc->dialogFlags |= DXF_FORMAT_ASCII;
        break;
    case kBinary:
        odc->dialogFlags &= ~DXF_FORMAT_ASCII;
        break;
    case kAppRadio:
        odc->dialogFlags |= DXF_SCALING_SOURCE_APP;
        Recompute(dialog, odc);
        break;
    case kSavedRadio:
        odc->dialogFlags &= ~DXF_SCALING_SOURCE_APP;
        Recompute(dialog, odc);
        break;
    case kRelease14:
        odc->dialogCompatibility = 14;
        break;
    case kRelease13:
        odc->dialogCompatibility = 13;
        break;
    case kDefaults:
        odc->dialogFlags = DXF_DEFAULT_OPTIONS;
        odc->dialogCompatibility = 14;
        Recompute(dialog, odc);
        break;
    case IDOK:
        // When Accept refuses, the dialog stays open with the entries in place for correction.
        if (Accept(dialog, odc))
            EndDialog(dialog, 1);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
    default:
        // Turns the bit over instead of reading the box; id 109, for example, gives kCheckBits[5],
        // the fill option. Commands from the edit fields, 200 to 207, end in the FALSE below.
        if (id >= 104 && id <= 110)
            odc->dialogFlags ^= kCheckBits[id - 104];
        else
            return FALSE;
    }
    SetControls(dialog, odc);
    return TRUE;
}

// The dialog template has to be registered before Prepare can open it by name.
bool DxfStartup(plat::ModuleHandle module) {
    RegisterResources(module, kResources, std::size(kResources));
    return true;
}

// The order matters: options decide the corners, the dialog may change both, and only a checked
// result is stored and turned into the transform. A false return ends the export.
bool Prepare(HvoOdc* base, bool& report) {
    auto* odc = static_cast<DxfOdc*>(base);
    ReadOptions(odc);
    HvoScalingCorners(odc, odc->Option(DXF_SCALING_SOURCE_APP), kFirstCornerKey);
    report = false;
    if (odc->com.controlOptions & HVO_CTL_OPTIONS_DIALOG) {
        HWND owner = odc->com.instance ? odc->com.instance->ownerWindow : nullptr;
        const intptr_t answer = DialogBoxParam(static_cast<HINSTANCE>(HvoModule()), "DXFOPTIONSDLG", owner,
                                               OptionsProc, reinterpret_cast<LPARAM>(odc));
        if (answer != 1) {
            // Cancel answers 0 and stays silent. A negative answer means that the dialog could not
            // be shown, and this asks the caller to report it.
            report = answer < 0;
            return false;
        }
    }
    // Accept has made this check for values from the dialog, but without a dialog the corners come
    // straight from the options.
    if (HvoCornersFlat(odc->corners)) {
        HvoReport(odc, DXF_MSG_FLAT_RECTANGLE, HVO_FLAGS_ERROR, "dxfcom");
        return false;
    }
    // Reached only after the dialog was accepted and the corners passed, so a cancelled export
    // stores nothing.
    if (!HvoReadOptionInt(odc, HVO_KEY_FORGET, 0))
        StoreOptions(odc);
    if (!HvoSetCornerTransform(odc)) {
        HvoReport(odc, DXF_MSG_FLAT_RECTANGLE, HVO_FLAGS_ERROR, "dxfcom");
        return false;
    }
    return true;
}

bool Begin(HvoOdc* base) {
    return DxfFileStart(static_cast<DxfOdc*>(base));
}

bool Finish(HvoOdc* base) {
    return DxfFileEnd(static_cast<DxfOdc*>(base));
}

// Tells the host what to send. The shared answers come first, and those below depend on two
// options: geometry alone, and all text as areas. A null or foreign handle is answered with 0 if
// DxfOdcFrom rejects it.
int32_t GetOutputCaps(HVOODC h, int32_t index) {
    DxfOdc* odc = DxfOdcFrom(h);
    if (!odc)
        return 0;
    int32_t answer = 0;
    if (HvoStandardCaps(odc, index, answer))
        return answer;
    const bool spatial = odc->Option(DXF_USE_SPATIAL_INFO);
    const bool textAreas = odc->Option(DXF_ALL_TEXT_TO_AREAS);
    switch (index) {
    case HVOCAPS_USER_DASHES:
    case HVOCAPS_RESERVED_4:
        return 1;
    case HVOCAPS_POINTS:
        // Points and markers are drawn as the host shows them (the marker's
        // shape in its colour) unless geometry alone is asked for.
        return spatial ? 1 : 0;
    case HVOCAPS_TEXT_MODE:
        // Text as areas answers 0 here and 1 for underline and strikeout further down, so the
        // option has to be treated alike in both places.
        return textAreas ? 0 : 1;
    case HVOCAPS_BITMAPS:
    case HVOCAPS_DEVICE_COORDS:
    case HVOCAPS_CLIPS:
        return 0;
    case HVOCAPS_META_TYPES:
        return 1504;
    case HVOCAPS_LINE_ENDS:
    case HVOCAPS_MARKERS:
    case HVOCAPS_NO_TEXT:
    case HVOCAPS_RESERVED_14:
        return spatial ? 1 : 0;
    case HVOCAPS_AREAS_WHOLE:
        // The condition groups as (spatial or no clip held), so only a held clip without the
        // spatial option gives 0.
        return spatial || !HvoClipHeld(odc) ? 1 : 0;
    case HVOCAPS_UNDERLINE:
    case HVOCAPS_STRIKEOUT:
        return textAreas ? 1 : 0;
    default:
        // An unknown query is a warning, not an error, and gets the answer 0.
        HvoReport(odc, HVO_MSG_CAPS_UNKNOWN, HVO_FLAGS_WARNING, "dxfcom");
        return 0;
    }
}

void FillSlots(HvoFunctionTable& t) {
    t.GetOutputCaps = GetOutputCaps;
    DxfFillEntitySlots(t);
}

// Gives null when memory runs out instead of letting an exception cross into the host's code.
HvoOdc* NewOdc() {
    return new (std::nothrow) DxfOdc();
}

} // namespace

// Texts by id. The option names 2002 to 2019 serve kFlagKeys, kFirstCornerKey and
// kCompatibilityKey, so an id cannot be renumbered here alone.
const plat::StringEntry kDxfStrings[] = {
    {2002, "FormatASCII"},
    {2003, "ScalingSourceApp"},
    {2004, "SaveScalingInfo"},
    {2005, "AllColorsSame"},
    {2006, "AllStylesSame"},
    {2007, "AllWidthsSame"},
    {2008, "AllTextToAreas"},
    {2009, "FillSolidAreas"},
    {2010, "APPLowerLeftX"},
    {2011, "APPLowerLeftY"},
    {2012, "DXFLowerLeftX"},
    {2013, "DXFLowerLeftY"},
    {2014, "APPUpperRightX"},
    {2015, "APPUpperRightY"},
    {2016, "DXFUpperRightX"},
    {2017, "DXFUpperRightY"},
    {2018, "UseSpatialInfo"},
    {2019, "FileCompatibility"},
    {13700, "Halvorn"},
    {13701, "HVDirectory"},
    {13703, "AutoCAD DXF"},
    {13704, "DXFEXPORT"},
    {13705, "DXF"},
    {13707, "Options,DXFEXPORT"},
    {13709, "3.00.47"},
    {15000, "比例矩形没有宽度和/或高度"},
    {15001, "未知线条式样"},
    {15100, "EOF"},
    {15101, "SECTION"},
    {15102, "HEADER"},
    {15103, "ENDSEC"},
    {15104, "ENTITIES"},
    {15105, "SEQEND"},
    {15106, "VERTEX"},
    {15107, "POLYLINE"},
    {15108, "LWPOLYLINE"},
    {15109, "HVLAYER"},
    {15110, "TABLES"},
    {15111, "TABLE"},
    {15112, "ENDTAB"},
    {15113, "LTYPE"},
    {15114, "CONTINUOUS"},
    {15115, "HVDASHED"},
    {15116, "HVDOTTED"},
    {15117, "HVDASHDOT"},
    {15118, "HVDASHDOTDOT"},
    {15119, "HV Solid"},
    {15120, "HV Internal Dash"},
    {15121, "HV Internal Dot"},
    {15122, "HV Internal Dash-Dot"},
    {15123, "HV Internal Dash-Dot-Dot"},
    {15124, "HVCUSTOM"},
    {15125, "TEXT"},
    {15126, "$ACADVER"},
    {15127, "AC1006"},
    {15128, "AC1014"},
    {15129, "POINT"},
    {15130, "SOLID"},
    {15131, "HATCH"},
    {15132, "$HANDSEED"},
    {15133, "BYBLOCK"},
    {15134, "BYLAYER"},
    {15135, "AcDbSymbolTable"},
    {15136, "AcDbSymbolTableRecord"},
    {15137, "AcDbLinetypeTableRecord"},
    {15138, "AcDbEntity"},
    {15139, "AcDbHatch"},
    {15140, "AcDbPolyline"},
    {15141, "AcDbPoint"},
    {15142, "AcDbText"},
    {15143, "$EXTMIN"},
    {15144, "$EXTMAX"},
    {15145, "$PEXTMIN"},
    {15146, "$PEXTMAX"},
};
const size_t kDxfStringCount = std::size(kDxfStrings);

// What the host reads to run this exporter. The version and format name repeat strings 13709 and
// 13703 and must be changed together with them. In metaTypes each accepted kind sets the bit whose
// position is its number.
const HvoProcessorDesc g_hvoProcessor{
    .moduleId = 117,
    .capabilities = 576,
    .version = "3.00.47",
    .formatName = "AutoCAD DXF",
    .strings = kDxfStrings,
    .stringCount = kDxfStringCount,
    .sourceName = "dxfcom",
    .metaTypes = (1u << HVO_META_Z) | (1u << HVO_META_PROJECTION) | (1u << HVO_META_DATUM) |
                 (1u << HVO_META_NUMBERED_TEXT) | (1u << HVO_META_GEOREF),
    .Startup = DxfStartup,
    .NewOdc = NewOdc,
    .Prepare = Prepare,
    .Begin = Begin,
    .Finish = Finish,
    .FillSlots = FillSlots,
};
