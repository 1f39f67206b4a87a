// The line-data template: options and their storage, the application and
// file rectangles, the page-to-file transform, and what the three writers
// share (numbers, identifiers, failed writes, caps, ignored slots).
#include <hvoframework/LineExport.h>

#include "hvoout.h"

#include <cmath>
#include <cstring>
#include <new>

#include <platform/base/Resource.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>

// Turns a template descriptor, g_lineExport, into the shared half of a line exporter: option
// flags, scaling corners, an options dialog and common drawing slots. LineExportPrepare runs in a
// strict order: read the flags, derive the corners from them, let the dialog change both, refuse a
// flat rectangle, store the options, then set the page-to-file transform. The LineOdc carries the
// state, with optionFlags as the accepted set and dialogFlags as the working copy while the dialog
// is open. Drawing calls arrive through the slots, which look up the LineOdc from the handle and
// pass points to the descriptor's writePoint. LineExportStartup must have built and registered the
// dialog before LineExportDialog can show it.
intptr_t LineExportDialog(LineOdc* odc);

namespace {

// Four points of x and y: page lower left, file lower left, page upper right, file upper right.
constexpr unsigned kCornerKeys = 8;

// Works in two ways. With the defaults key set, the built-in flags are the base and only keys that
// were given change them, in either direction: a given 0 clears a built-in bit. Without it the
// base is zero and each key falls back to its own defaultValue.
void ReadFlags(LineOdc* odc) {
    const LineExportDesc& d = g_lineExport;
    uint32_t flags = 0;
    if (HvoReadOptionInt(odc, HVO_KEY_DEFAULTS, 0)) {
        flags = d.builtinFlags;
        for (size_t i = 0; i < d.keyCount; ++i) {
            if (!HvoOptionGiven(odc, d.keys[i].keyId))
                continue;
            if (HvoReadOptionInt(odc, d.keys[i].keyId, 0))
                flags |= d.keys[i].bit;
            else
                flags &= ~d.keys[i].bit;
        }
        // In this branch a separator that was not given leaves odc->separator as it was. snprintf
        // cuts a longer text to the array and still ends it with a zero.
        if (d.hasSeparator && HvoOptionGiven(odc, LINE_KEY_SEPARATOR))
            std::snprintf(odc->separator, sizeof odc->separator, "%s",
                          HvoReadOptionString(odc, LINE_KEY_SEPARATOR, "").c_str());
    } else {
        for (size_t i = 0; i < d.keyCount; ++i)
            if (HvoReadOptionInt(odc, d.keys[i].keyId, d.keys[i].defaultValue))
                flags |= d.keys[i].bit;
        if (d.hasSeparator)
            std::snprintf(odc->separator, sizeof odc->separator, "%s",
                          HvoReadOptionString(odc, LINE_KEY_SEPARATOR, "").c_str());
    }
    odc->optionFlags = flags;
}

// Writes back only the keys the descriptor marks as stored, each as an explicit yes or no, so a
// cleared option overwrites an earlier set one.
void StoreOptions(LineOdc* odc) {
    const LineExportDesc& d = g_lineExport;
    for (size_t i = 0; i < d.keyCount; ++i)
        if (d.keys[i].stored)
            HvoWriteProfileFlag(odc, d.keys[i].keyId, (odc->optionFlags & d.keys[i].bit) != 0);
    if (d.hasSeparator)
        HvoWriteProfileString(odc, LINE_KEY_SEPARATOR, odc->separator);
    // Without this flag the corner keys are not written, so a rectangle saved by an earlier export
    // stays in the profile.
    if (odc->optionFlags & LINE_SAVE_SCALING)
        for (unsigned i = 0; i < kCornerKeys; ++i)
            HvoWriteProfileReal(odc, LINE_KEY_FIRST_CORNER + i, odc->corners[i]);
}

} // namespace

// Takes the flags as an argument because two sets are in use: LineExportPrepare passes
// optionFlags, while the dialog passes dialogFlags to preview a choice not yet accepted.
void LineExportScalingCorners(LineOdc* odc, uint32_t flags) {
    HvoScalingCorners(odc, (flags & LINE_SCALING_SOURCE_APP) != 0, LINE_KEY_FIRST_CORNER);
}

bool LineExportPrepare(HvoOdc* base, bool& report) {
    auto* odc = static_cast<LineOdc*>(base);
    ReadFlags(odc);
    // Needs the flags just read, since one of them picks the source of the corners. It also has to
    // come before the dialog, whose edits are filled from odc->corners.
    LineExportScalingCorners(odc, odc->optionFlags);
    report = false;
    if (odc->com.controlOptions & HVO_CTL_OPTIONS_DIALOG) {
        const intptr_t answer = LineExportDialog(odc);
        if (answer != 1) {
            // A cancel answers 0 and leaves report false; a dialog that could not be shown answers
            // -1 and sets it. Both stop the export.
            report = answer < 0;
            return false;
        }
    }
    // Checked here even after an accepted dialog, because an export without the dialog takes its
    // corners straight from the options or the application.
    if (HvoCornersFlat(odc->corners)) {
        HvoReport(odc, g_lineExport.flatMessage, HVO_FLAGS_ERROR);
        return false;
    }
    // The profile keeps the corners as given, before they are mapped.
    if (!HvoReadOptionInt(odc, HVO_KEY_FORGET, 0))
        StoreOptions(odc);
    if (!HvoSetCornerTransform(odc)) {
        HvoReport(odc, g_lineExport.flatMessage, HVO_FLAGS_ERROR);
        return false;
    }
    return true;
}

// Has three outcomes: true with usable points in `out`; false with skip set when a result is not
// finite, so the caller can drop this primitive and go on; false with skip clear when the
// transform itself failed. A caller has to look at skip before treating false as an error.
bool LineExportTransform(LineOdc* odc, const hvs::tagGPOINT* points, size_t n,
                         std::vector<hvs::tagGPOINT>& out, bool& skip) {
    skip = false;
    if (!HvoTransformPoints(odc, points, n, out))
        return false;
    // Testing the results rather than the input also catches finite points that overflow in the
    // transform.
    if (!HvoFinite(out.data(), out.size())) {
        HvoWarnBadCoordinate(odc);
        skip = true;
        return false;
    }
    return true;
}

bool LineExportWrite(LineOdc* odc, const std::string& text) {
    if (HvoWriteBytes(odc, text.data(), text.size()))
        return true;
    HvoReportWriteFailure(odc, g_lineExport.ioSource);
    return false;
}

void LineExportAppendReal(std::string& line, double value) {
    char buffer[40];
    int n = HvoFormatReal(value, buffer, sizeof buffer);
    line.append(buffer, size_t(n));
}

// Makes a text fit for a quoted or separated field without changing its length: a double quote
// becomes an apostrophe, control bytes and the caller's separators become spaces. With "," as
// separators, a,"b" comes out as a 'b'. A null text gives an empty string.
std::string LineExportIdentifier(LineOdc* odc, const char* text, std::string_view separators) {
    std::string out(text ? text : "");
    bool replaced = false;
    for (char& ch : out) {
        // The comparison needs the unsigned value: where char is signed, bytes from 0x80 up would
        // be negative, pass the < 0x20 test and be blanked, which would destroy non-ASCII names.
        const auto byte = static_cast<unsigned char>(ch);
        // The quote is tested first, so it becomes an apostrophe even when the separators contain
        // it too.
        if (ch == '"') {
            ch = '\'';
            replaced = true;
        } else if (byte < 0x20 || byte == 0x7F || separators.find(ch) != std::string_view::npos) {
            ch = ' ';
            replaced = true;
        }
    }
    // The warning is given once per output, not once per text; the flag sits on the output, so
    // without one the replacement is silent.
    if (replaced && odc->output && !odc->output->replacedWarned) {
        odc->output->replacedWarned = true;
        HvoReport(odc, HVO_MSG_CHARACTERS_REPLACED, HVO_FLAGS_WARNING);
    }
    return out;
}

// Null when the name is not found; otherwise the pointer comes from the found record, not from a
// copy made here.
const char* LineExportNamedValue(const LineOdc* odc, const char* name) {
    const HVNamedID* id = HvoFindNamedID(odc, name);
    return id ? id->GetIDPtr() : nullptr;
}

// A count of zero is accepted even with a null array; a negative count, or points promised but not
// passed, is reported as an internal error.
bool LineExportCheckPoints(LineOdc* odc, const hvs::tagGPOINT* points, int32_t count) {
    if (count < 0 || (count > 0 && !points)) {
        HvoReport(odc, HVO_MSG_INTERNAL, HVO_FLAGS_ERROR);
        return false;
    }
    return true;
}

bool LineExportClippedAway(const LineOdc* odc, const hvs::tagGPOINT& p) {
    // HvoClipHeld goes first so that odc->clip is only followed when a clip is in force; without
    // one no point is clipped away.
    return HvoClipHeld(odc) && !odc->clip->PointInside(p);
}

int32_t LineExportCaps(LineOdc* odc, int32_t index, int32_t metaMask) {
    int32_t answer = 0;
    // The shared answers take precedence; the switch below sees only the indexes HvoStandardCaps
    // leaves open.
    if (HvoStandardCaps(odc, index, answer))
        return answer;
    switch (index) {
    case HVOCAPS_USER_DASHES:
    case HVOCAPS_POINTS:
    case HVOCAPS_RESERVED_4:
    case HVOCAPS_LINE_ENDS:
    case HVOCAPS_MARKERS:
    case HVOCAPS_NO_TEXT:
    case HVOCAPS_UNDERLINE:
    case HVOCAPS_STRIKEOUT:
    case HVOCAPS_RESERVED_14:
        return 1;
    case HVOCAPS_TEXT_MODE:
    case HVOCAPS_BITMAPS:
    case HVOCAPS_DEVICE_COORDS:
    case HVOCAPS_CLIPS:
        return 0;
    case HVOCAPS_META_TYPES:
        return metaMask;
    case HVOCAPS_AREAS_WHOLE:
        // The answer changes with the clip: whole areas are accepted only while no clip is held,
        // so a caller cannot keep an earlier answer across a clip change.
        return HvoClipHeld(odc) ? 0 : 1;
    default:
        // An unknown index still gets the answer 0, with a warning rather than an error, so the
        // query does not stop the export.
        HvoReport(odc, HVO_MSG_CAPS_UNKNOWN, HVO_FLAGS_WARNING);
        return 0;
    }
}

namespace {

int32_t TextSlot(HVOODC h, hvs::tagGPOINT, const double*, const double*, const char*, int32_t,
                 const _IMAFONTINFO*, double, double, int32_t, uint32_t) {
    // The exporters answer that they take no text; a text call is only warned about.
    if (LineOdc* odc = LineOdcFrom(h))
        HvoReport(odc, HVO_MSG_INTERNAL, HVO_FLAGS_WARNING);
    return 1;
}

// The glyph, DIB and bitmap slots draw nothing and answer 1, so a caller sees an ignored call and
// not a failed one.
int32_t GlyphSlot(HVOODC, double, double, int32_t, int32_t, const void*, const void*, uint32_t) {
    return 1;
}
int32_t DibSlot(HVOODC, const hvs::tagGRECT*, const IMADIB*) {
    return 1;
}
int32_t BitmapSlot(HVOODC, const hvs::tagGRECT*, IMABITMAP*) {
    return 1;
}

int32_t PointSlot(HVOODC h, hvs::tagGPOINT p) {
    LineOdc* odc = LineOdcFrom(h);
    return odc ? g_lineExport.writePoint(odc, p) : 0;
}

// The marker's size and symbol arguments are dropped; it is written exactly as a plain point at
// its position.
int32_t PolyMarkerSlot(HVOODC h, hvs::tagGPOINT p, uint32_t, double, const char*) {
    LineOdc* odc = LineOdcFrom(h);
    return odc ? g_lineExport.writePoint(odc, p) : 0;
}

int32_t CapsSlot(HVOODC h, int32_t index) {
    LineOdc* odc = LineOdcFrom(h);
    return odc ? LineExportCaps(odc, index, g_lineExport.metaMask) : 0;
}

} // namespace

HvoOdc* LineExportNewOdc() {
    // The nothrow form gives null when memory runs out, so the caller has to test the result.
    return new (std::nothrow) LineOdc();
}

// Overwrites these entries whatever they held before, so a writer that wants its own version of
// one of them has to set it after this call.
void LineExportFillCommonSlots(HvoFunctionTable& t) {
    t.GetOutputCaps = CapsSlot;
    t.Point = PointSlot;
    t.PolyMarker = PolyMarkerSlot;
    t.TextOutPositioned = TextSlot;
    t.TextOut = TextSlot;
    t.DrawGlyphBitmap = GlyphSlot;
    t.DrawDIB = DibSlot;
    t.DrawHVBitmap = BitmapSlot;
}

// ---- the options dialog --------------------------------------------------------

namespace {

using namespace plat;

// The two radio ids must stay adjacent and in this order, because CheckRadioButton works on the
// range from one to the other.
constexpr int kAppRadio = 101;
constexpr int kSavedRadio = 102;
constexpr int kSaveScaling = 103;
// Ids 104 to 106 below it belong to the extra check boxes, numbered from 104 on; a fourth box
// would collide with this edit.
constexpr int kSeparatorEdit = 107;
constexpr int kDefaults = 400;
constexpr int kFirstEdit = 200;
constexpr uint32_t kSeparateObjectsBit = 0x10;

// Holds the dialog's title text, controls and resource together with static lifetime, because
// controls take a raw pointer into `rectangle` and the resource one into `controls`.
struct DialogTexts {
    std::string rectangle; // "BNA 矩形"
    std::vector<DialogControl> controls;
    DialogResource resource;
    ResourceEntry entry;
};

DialogTexts g_dialog;

// The first label is for templates without a separator; the other three are for those with one.
const char* const kExtraLabels[] = {"拆解复合区域(&B)", "制表符视为分隔符(&T)", "扩注文本(&Q)",
                                    "分隔对象以(&O):"};

void BuildDialog() {
    const LineExportDesc& d = g_lineExport;
    // Has to be set before the controls are listed: one of them takes c_str() of this string, and
    // a later assignment could leave that pointer dangling.
    g_dialog.rectangle = std::string(d.fileTag) + " 矩形";
    auto& c = g_dialog.controls;
    const DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
    c = {
        {"BUTTON", "比例来自:", -1, BS_GROUPBOX, 6, 4, 230, 24},
        {"BUTTON", "应用程序(&P)", kAppRadio, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 12, 14, 80, 10},
        {"BUTTON", "保存的(&S)", kSavedRadio, BS_AUTORADIOBUTTON, 100, 14, 80, 10},
        {"STATIC", "页面矩形", -1, SS_LEFT, 60, 32, 80, 8},
        {"STATIC", g_dialog.rectangle.c_str(), -1, SS_LEFT, 150, 32, 80, 8},
        {"STATIC", "左下角:", -1, SS_LEFT, 6, 44, 50, 8},
        {"STATIC", "右上角:", -1, SS_LEFT, 6, 72, 50, 8},
    };
    // Lays the edits out in corner order: page pairs at x 60, file pairs at 150, lower left in row
    // 42, upper right in row 70. Edit 6, for instance, has 6 % 4 = 2, hence column 150 and row 70:
    // the file's upper right x.
    for (int i = 0; i < 8; ++i) {
        const int16_t column = static_cast<int16_t>((i % 4) / 2 == 0 ? 60 : 150);
        const int16_t row = static_cast<int16_t>(i < 4 ? 42 : 70);
        c.push_back(
            {"EDIT", "", kFirstEdit + i, edit, static_cast<int16_t>(column + (i % 2) * 42), row, 40, 12});
    }
    c.push_back({"BUTTON", "保存比例信息(&V)", kSaveScaling, BS_AUTOCHECKBOX | WS_TABSTOP, 6, 90, 120, 10});
    const bool dat = d.hasSeparator;
    for (size_t i = 0; i < d.extraCheckCount; ++i) {
        // With a separator the index is i + 1, so three extra checks at most have a label; without
        // one, each check would get the first label.
        const char* label = kExtraLabels[dat ? i + 1 : 0];
        c.push_back({"BUTTON", label, static_cast<int>(104 + i), BS_AUTOCHECKBOX | WS_TABSTOP, 6,
                     static_cast<int16_t>(102 + 12 * i), 120, 10});
    }
    if (dat)
        c.push_back({"EDIT", "", kSeparatorEdit, edit, 130, 126, 100, 12});
    // The buttons move down with the number of extra checks: three give y = 146 and a dialog
    // height of 166, one gives 122 and 142.
    const int16_t buttons = static_cast<int16_t>(110 + 12 * d.extraCheckCount);
    c.push_back({"BUTTON", "确认", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 20, buttons, 50, 14});
    c.push_back({"BUTTON", "取消", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 80, buttons, 50, 14});
    c.push_back({"BUTTON", "默认(&D)", kDefaults, BS_PUSHBUTTON | WS_TABSTOP, 140, buttons, 50, 14});
    // c.data() is taken only now, after the last push_back, because growing the vector can move
    // its elements.
    g_dialog.resource = DialogResource{kDialogResourceSignature,
                                       WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CONTEXTHELP,
                                       0,
                                       0,
                                       242,
                                       static_cast<int16_t>(buttons + 20),
                                       "输出",
                                       "MS Shell Dlg",
                                       8,
                                       c.data(),
                                       c.size()};
    g_dialog.entry = DialogResourceEntry(d.dialogName, g_dialog.resource);
}

void FillEdits(HWND dialog, const LineOdc* odc) {
    for (int i = 0; i < 8; ++i)
        HvoSetDlgItemReal(dialog, kFirstEdit + i, odc->corners[i]);
}

// Redraws every check from dialogFlags, which are the truth here; the controls' own state is never
// read back. The separator edit is enabled only while its bit is set.
void SetChecks(HWND dialog, const LineOdc* odc) {
    const uint32_t f = odc->dialogFlags;
    CheckRadioButton(dialog, kAppRadio, kSavedRadio, f & LINE_SCALING_SOURCE_APP ? kAppRadio : kSavedRadio);
    CheckDlgButton(dialog, kSaveScaling, f & LINE_SAVE_SCALING ? 1 : 0);
    for (size_t i = 0; i < g_lineExport.extraCheckCount; ++i)
        CheckDlgButton(dialog, static_cast<int>(104 + i), f & g_lineExport.extraChecks[i] ? 1 : 0);
    if (g_lineExport.hasSeparator)
        EnableWindow(GetDlgItem(dialog, kSeparatorEdit), f & kSeparateObjectsBit ? TRUE : FALSE);
}

// Writes odc->corners at once, before OK, and replaces whatever was typed in the edits.
void Recompute(HWND dialog, LineOdc* odc) {
    LineExportScalingCorners(odc, odc->dialogFlags);
    FillEdits(dialog, odc);
}

// Reads into a local array first, so a refused rectangle leaves the odc's corners and options
// untouched and the dialog open.
bool Accept(HWND dialog, LineOdc* odc) {
    double c[8];
    for (int i = 0; i < 8; ++i)
        HvoGetDlgItemReal(dialog, kFirstEdit + i, c[i]);
    // Each pair is one side: page width, page height, file width, file height. Only exact equality
    // is refused; a mirrored rectangle, with its right below its left, passes.
    if (c[0] == c[4] || c[1] == c[5] || c[2] == c[6] || c[3] == c[7]) {
        HvoReport(odc, g_lineExport.flatMessage, HVO_FLAGS_ERROR);
        return false;
    }
    std::memcpy(odc->corners, c, sizeof c);
    odc->optionFlags = odc->dialogFlags;
    // With the bit clear the edit is disabled and the former separator is kept.
    if (g_lineExport.hasSeparator && (odc->optionFlags & kSeparateObjectsBit))
        GetDlgItemText(dialog, kSeparatorEdit, odc->separator, sizeof odc->separator);
    return true;
}

intptr_t OptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* odc = reinterpret_cast<LineOdc*>(lParam);
        // The working copy: a cancel leaves optionFlags as they were read.
        odc->dialogFlags = odc->optionFlags;
        const bool go = HvoInitOptionsDialog(dialog, odc, "输出");
        FillEdits(dialog, odc);
        if (g_lineExport.hasSeparator)
            SetDlgItemText(dialog, kSeparatorEdit, odc->separator);
        SetChecks(dialog, odc);
        return go ? TRUE : FALSE;
    }
    if (HvoOptionsDialogFrame(dialog, message, wParam, g_lineExport.helpId))
        return TRUE;
    if (message != WM_COMMAND)
        return FALSE;
    auto* odc = static_cast<LineOdc*>(HvoOptionsDialogOdc(dialog));
    if (!odc)
        return FALSE;
    const int id = LOWORD(wParam);
    switch (id) {
    case kAppRadio:
        odc->dialogFlags |= LINE_SCALING_SOURCE_APP;
        Recompute(dialog, odc);
        break;
    case kSavedRadio:
        odc->dialogFlags &= ~LINE_SCALING_SOURCE_APP;
        Recompute(dialog, odc);
        break;
    case kSaveScaling:
        odc->dialogFlags ^= LINE_SAVE_SCALING;
        break;
    case kDefaults:
        // Replaces the whole set, so flags without a control in this dialog go back to their
        // built-in values too.
        odc->dialogFlags = g_lineExport.builtinFlags;
        Recompute(dialog, odc);
        break;
    case IDOK:
        if (Accept(dialog, odc))
            EndDialog(dialog, 1);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
    default:
        // The range test also keeps edit notifications out, which arrive as WM_COMMAND with ids
        // 107 and 200 to 207 and must not toggle a flag.
        if (id >= 104 && id < 104 + static_cast<int>(g_lineExport.extraCheckCount))
            odc->dialogFlags ^= g_lineExport.extraChecks[id - 104];
        else
            return FALSE;
    }
    SetChecks(dialog, odc);
    return TRUE;
}

} // namespace

bool LineExportStartup(plat::ModuleHandle module) {
    // Reads g_lineExport for its labels, sizes and dialog name, so it must run before the entry is
    // registered.
    BuildDialog();
    RegisterResources(module, &g_dialog.entry, 1);
    return true;
}

// Shows the options dialog; 1 accepted, 0 cancelled, -1 when it cannot be shown.
intptr_t LineExportDialog(LineOdc* odc) {
    HWND owner = odc->com.instance ? odc->com.instance->ownerWindow : nullptr;
    // The return value is what EndDialog was given, 1 or 0, or -1 when creation fails; the odc
    // travels as lParam to WM_INITDIALOG.
    return DialogBoxParam(static_cast<HINSTANCE>(HvoModule()), g_lineExport.dialogName, owner, OptionsProc,
                          reinterpret_cast<LPARAM>(odc));
}
