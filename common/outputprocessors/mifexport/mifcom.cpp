// The interchange-format exporter as a plug-in: its identity and English
// texts, its options and dialog, the page-to-file transform, its answers to
// the capability queries, and the file pair: the companion attribute file
// is opened beside the export and kept only when the export is kept.
#include "mifexport.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include <platform/base/Resource.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>

namespace {

// Drives one export format from options to finished file pair, plugging its functions into the
// framework through g_hvoProcessor and the slot table. PrepareMif reads the options, works out the
// two rectangles, may show the dialog, stores the choices and sets the transform; BeginMif then
// opens the companion file, and the first primitive writes the header. FinishMif completes and
// flushes both, and MifDeleteODC decides whether the companion is kept. The MifOdc carries the
// state between these steps, with dialogFlags as the working copy of optionFlags while the dialog
// is open.
struct FlagKey {
    unsigned keyId;
    uint32_t bit;
};

// The numbers are string ids: the same ids in kMifStrings give the names of the options. A new
// flag needs a line in both tables, and one in kMifChecks if the dialog is to offer it.
const FlagKey kMifFlagKeys[] = {
    {2002, MIF_AREAS_TO_CURVES}, {2003, MIF_RENDER_END_STYLES},   {2004, MIF_RENDER_TEXT},
    {2005, MIF_RENDER_MARKERS},  {2006, MIF_RENDER_CUSTOM_LINES}, {2007, MIF_SIMULATE_UNDERLINE},
    {2008, MIF_SAVE_SCALE},      {2009, MIF_USE_SAVED_SCALE},     {2018, MIF_LEGACY_COORDSYS},
};

// The key of each corner (APP lower-left x, y, file lower-left x, y, APP
// upper-right x, y, file upper-right x, y) and its default.
const unsigned kMifCornerKeys[8] = {2010, 2011, 2014, 2015, 2012, 2013, 2016, 2017};
// In corner order this is 0,0 to 10,10 for both rectangles, so with nothing saved the page maps
// onto the file unchanged.
const double kMifCornerDefaults[8] = {0, 0, 0, 0, 10, 10, 10, 10};

// With the defaults key set, only options that were given count; otherwise each key is read with 0
// as its fallback. Either way the flags start from zero, so an option is off unless something
// turns it on.
void ReadMifOptions(MifOdc* odc) {
    const bool defaults = HvoReadOptionInt(odc, HVO_KEY_DEFAULTS, 0) != 0;
    odc->optionFlags = 0;
    for (const FlagKey& k : kMifFlagKeys)
        if ((!defaults || HvoOptionGiven(odc, k.keyId)) && HvoReadOptionInt(odc, k.keyId, 0))
            odc->optionFlags |= k.bit;
}

// The rectangle: the saved values, or the host's scaling and world boxes.
void MifCorners(MifOdc* odc, bool saved) {
    // Each value falls back on its own, so a partly saved rectangle is completed from the
    // defaults.
    if (saved) {
        for (int i = 0; i < 8; ++i)
            odc->corners[i] = HvoReadOptionReal(odc, kMifCornerKeys[i], kMifCornerDefaults[i]);
        return;
    }
    // Turns the host's logical units into page units. With logicalResolution 100, scale 2 and
    // originX 50, a left edge of 250 becomes (250 - 50) / 200 = 1.
    const double k = 1.0 / (odc->logicalResolution * odc->scale);
    const hvs::tagGRECT& s = odc->scalingBox;
    const hvs::tagGRECT& w = odc->worldBox;
    double* c = odc->corners;
    c[0] = k * (s.left - odc->originX);
    c[4] = k * (s.right - odc->originX);
    // The sign of originY chooses the direction of y. With originY 1000 and a bottom of 900 the
    // distance is 1000 - 900 = 100; with originY -50 and a bottom of 100 it is 100 + 50 = 150.
    // Both are then multiplied by k.
    if (odc->originY >= 0) {
        c[1] = k * (odc->originY - s.bottom);
        c[5] = k * (odc->originY - s.top);
    } else {
        c[1] = k * (s.bottom - odc->originY);
        c[5] = k * (s.top - odc->originY);
    }
    // The export side takes the world box as it is, without k or the origin.
    c[2] = w.left;
    c[3] = w.bottom;
    c[6] = w.right;
    c[7] = w.top;
}

// Flags are written as 1 or 0 in either state, so switching one off replaces an earlier 1.
void StoreMifOptions(MifOdc* odc) {
    for (const FlagKey& k : kMifFlagKeys)
        HvoWriteProfileLong(odc, k.keyId, odc->Option(k.bit) ? 1 : 0);
    // Without this option a rectangle saved earlier stays in the profile for later use.
    if (odc->Option(MIF_SAVE_SCALE))
        for (int i = 0; i < 8; ++i)
            HvoWriteProfileReal(odc, kMifCornerKeys[i], odc->corners[i]);
}

// ---- the options dialog ----

using namespace plat;

// The radio ids must stay adjacent, because CheckRadioButton clears the range from the first to
// the last.
constexpr int kSavedRadio = 140, kAppRadio = 141, kSaveScaleCheck = 142, kDefaultsButton = 400;
// Edits 143-146 hold the page rectangle, 147-150 the export rectangle.
const int kCornerOfEdit[8] = {0, 1, 4, 5, 2, 3, 6, 7};

// Ties a check box to its flag, so that drawing the state and handling a click share one table.
struct CheckBit {
    int control;
    uint32_t bit;
};
const CheckBit kMifChecks[] = {
    {120, MIF_AREAS_TO_CURVES},        {121, MIF_RENDER_END_STYLES},   {122, MIF_RENDER_TEXT},
    {132, MIF_RENDER_MARKERS},         {133, MIF_RENDER_CUSTOM_LINES}, {134, MIF_SIMULATE_UNDERLINE},
    {kSaveScaleCheck, MIF_SAVE_SCALE},
};

constexpr DWORD kMifEdit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kMifCheck = BS_AUTOCHECKBOX | WS_TABSTOP;

// WS_GROUP on the first radio and on the check box after the pair bounds the radio group. In a
// label a single ampersand marks the access key and a doubled one shows as one character.
const DialogControl kMifDialogControls[] = {
    {"BUTTON", "Write &Areas as Curves", 120, kMifCheck | WS_GROUP, 8, 8, 140, 10},
    {"BUTTON", "Render Line &End Styles", 121, kMifCheck, 8, 20, 140, 10},
    {"BUTTON", "Render &Text", 122, kMifCheck, 8, 32, 140, 10},
    {"BUTTON", "Render &Marker Symbols", 132, kMifCheck, 8, 44, 140, 10},
    {"BUTTON", "Render &Custom Line Styles", 133, kMifCheck, 8, 56, 140, 10},
    {"BUTTON", "&Simulate Underline && Strikeout Styles", 134, kMifCheck, 8, 68, 160, 10},
    {"STATIC", "Scaling:", -1, SS_LEFT, 8, 86, 40, 8},
    {"BUTTON", "&Saved", kSavedRadio, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 50, 86, 50, 10},
    {"BUTTON", "A&pplication", kAppRadio, BS_AUTORADIOBUTTON, 104, 86, 60, 10},
    {"BUTTON", "Sa&ve scaling info", kSaveScaleCheck, kMifCheck | WS_GROUP, 8, 100, 100, 10},
    {"STATIC", "Page (inches): lower left, upper right", -1, SS_LEFT, 8, 116, 180, 8},
    {"EDIT", "", 143, kMifEdit, 8, 126, 44, 12},
    {"EDIT", "", 144, kMifEdit, 56, 126, 44, 12},
    {"EDIT", "", 145, kMifEdit, 104, 126, 44, 12},
    {"EDIT", "", 146, kMifEdit, 152, 126, 44, 12},
    {"STATIC", "Export: lower left, upper right", -1, SS_LEFT, 8, 144, 180, 8},
    {"EDIT", "", 147, kMifEdit, 8, 154, 44, 12},
    {"EDIT", "", 148, kMifEdit, 56, 154, 44, 12},
    {"EDIT", "", 149, kMifEdit, 104, 154, 44, 12},
    {"EDIT", "", 150, kMifEdit, 152, 154, 44, 12},
    {"BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 20, 176, 50, 14},
    {"BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 80, 176, 50, 14},
    {"BUTTON", "&Defaults", kDefaultsButton, BS_PUSHBUTTON | WS_TABSTOP, 140, 176, 50, 14},
};

const DialogResource kMifDialog = {kDialogResourceSignature,
                                   WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CONTEXTHELP,
                                   0,
                                   0,
                                   206,
                                   196,
                                   "Export",
                                   "MS Shell Dlg",
                                   8,
                                   kMifDialogControls,
                                   std::size(kMifDialogControls)};

// The name must be the one PrepareMif passes to DialogBoxParam.
const ResourceEntry kMifResources[] = {DialogResourceEntry("OPTIONSDLG", kMifDialog)};

// The edits run rectangle by rectangle, the corners point by point, hence the lookup: edit 145 is
// i = 2 and shows corners[4], the page's right edge.
void FillMifEdits(HWND dialog, const MifOdc* odc) {
    for (int i = 0; i < 8; ++i)
        HvoSetDlgItemReal(dialog, 143 + i, odc->corners[kCornerOfEdit[i]]);
}

// Redraws the controls from dialogFlags and never reads their state back, so the flags stay the
// one source of truth.
void SetMifControls(HWND dialog, const MifOdc* odc) {
    const uint32_t f = odc->dialogFlags;
    for (const CheckBit& c : kMifChecks)
        CheckDlgButton(dialog, c.control, f & c.bit ? 1 : 0);
    CheckRadioButton(dialog, kSavedRadio, kAppRadio, f & MIF_USE_SAVED_SCALE ? kSavedRadio : kAppRadio);
}

// Replaces anything typed in the edits, and changes odc->corners before OK is pressed.
void RecomputeMif(HWND dialog, MifOdc* odc) {
    MifCorners(odc, (odc->dialogFlags & MIF_USE_SAVED_SCALE) != 0);
    FillMifEdits(dialog, odc);
}

// Collects the edits in a local array, so a refused rectangle leaves the odc as it was and the
// dialog stays open for another try.
bool AcceptMif(HWND dialog, MifOdc* odc) {
    double c[8];
    // The same lookup as in FillMifEdits, in the other direction: edit 147 is i = 4 and lands in
    // c[2], the export's left edge. The two must use the same table or the rectangles would be
    // mixed.
    for (int i = 0; i < 8; ++i)
        HvoGetDlgItemReal(dialog, 143 + i, c[kCornerOfEdit[i]]);
    // Compares each side's two ends: page width and height, then export width and height. Only
    // exact equality is refused, so a mirrored rectangle gets through.
    if (c[0] == c[4] || c[1] == c[5] || c[2] == c[6] || c[3] == c[7]) {
        HvoReport(odc, MIF_MSG_FLAT_RECTANGLE, HVO_FLAGS_ERROR, "mifcom");
        return false;
    }
    std::memcpy(odc->corners, c, sizeof c);
    odc->optionFlags = odc->dialogFlags;
    return true;
}

intptr_t MifOptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* odc = reinterpret_cast<MifOdc*>(lParam);
        // Clicks change this copy alone; AcceptMif moves it to optionFlags, and a cancel leaves
        // those as they were.
        odc->dialogFlags = odc->optionFlags;
        const bool go = HvoInitOptionsDialog(dialog, odc, "Export");
        FillMifEdits(dialog, odc);
        SetMifControls(dialog, odc);
        return go ? TRUE : FALSE;
    }
    if (HvoOptionsDialogFrame(dialog, message, wParam, 23300))
        return TRUE;
    if (message != WM_COMMAND)
        return FALSE;
    auto* odc = static_cast<MifOdc*>(HvoOptionsDialogOdc(dialog));
    if (!odc)
        return FALSE;
    const int id = LOWORD(wParam);
    switch (id) {
    case kSavedRadio:
        odc->dialogFlags |= MIF_USE_SAVED_SCALE;
        RecomputeMif(dialog, odc);
        break;
    case kAppRadio:
        odc->dialogFlags &= ~MIF_USE_SAVED_SCALE;
        RecomputeMif(dialog, odc);
        break;
    case kDefaultsButton:
        // Clears every flag but the coordinate-system one, which has no control here and could not
        // be set again by the user. The saved-scale flag goes as well, so the recomputed corners
        // come from the host.
        odc->dialogFlags &= MIF_LEGACY_COORDSYS;
        RecomputeMif(dialog, odc);
        break;
    case IDOK:
        if (AcceptMif(dialog, odc))
            EndDialog(dialog, 1);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
    default: {
        bool known = false;
        // Ids outside the table, such as those of the edits, change nothing and return FALSE as
        // not handled.
        for (const CheckBit& c : kMifChecks)
            if (c.control == id) {
                odc->dialogFlags ^= c.bit;
                known = true;
            }
        if (!known)
            return FALSE;
    }
    }
    SetMifControls(dialog, odc);
    return TRUE;
}

bool MifStartup(plat::ModuleHandle module) {
    RegisterResources(module, kMifResources, std::size(kMifResources));
    return true;
}

// The order matters: the flags pick the source of the corners, the dialog is filled from both, and
// storing precedes the transform so that the profile gets the corners as the user gave them.
bool PrepareMif(HvoOdc* base, bool& report) {
    auto* odc = static_cast<MifOdc*>(base);
    ReadMifOptions(odc);
    MifCorners(odc, odc->Option(MIF_USE_SAVED_SCALE));
    report = false;
    if (odc->com.controlOptions & HVO_CTL_OPTIONS_DIALOG) {
        HWND owner = odc->com.instance ? odc->com.instance->ownerWindow : nullptr;
        const intptr_t answer = DialogBoxParam(static_cast<HINSTANCE>(HvoModule()), "OPTIONSDLG", owner,
                                               MifOptionsProc, reinterpret_cast<LPARAM>(odc));
        if (answer != 1) {
            // A cancel answers 0 and is not to be reported; a dialog that could not be shown
            // answers -1 and is.
            report = answer < 0;
            return false;
        }
    }
    report = true;
    // AcceptMif has tested its own input, but without the dialog the corners come straight from
    // the profile or the host and are first tested here.
    if (HvoCornersFlat(odc->corners)) {
        HvoReport(odc, MIF_MSG_FLAT_RECTANGLE, HVO_FLAGS_ERROR, "mifcom");
        return false;
    }
    if (!HvoReadOptionInt(odc, HVO_KEY_FORGET, 0))
        StoreMifOptions(odc);
    if (!HvoSetCornerTransform(odc)) {
        HvoReport(odc, MIF_MSG_FLAT_RECTANGLE, HVO_FLAGS_ERROR, "mifcom");
        return false;
    }
    return true;
}

// Opens the companion and hands it to the odc only when it is usable, then writes the opening. A
// failed open therefore leaves odc->mid empty, and MifDeleteODC has no companion to settle.
bool BeginMif(HvoOdc* base) {
    auto* odc = static_cast<MifOdc*>(base);
    const std::string name = MifCompanionName(odc->com.fileName);
    auto mid = std::make_shared<MifCompanion>();
    std::string error;
    // The tests depend on their order: the name comparison keeps the companion from being opened
    // over the export itself, and Stream is asked for only after Open succeeded.
    if (name == odc->com.fileName || !mid->file.Open(name, error) || !(mid->stream = mid->file.Stream())) {
        HvoReport(odc, HVO_MSG_OPEN_FAILED, HVO_FLAGS_ERROR, "mifcom");
        return false;
    }
    odc->mid = std::move(mid);
    return MifWriteOpening(odc);
}

// An export without a primitive still gets a readable header.
bool FinishMif(HvoOdc* base) {
    auto* odc = static_cast<MifOdc*>(base);
    // Goes before the bounds are patched, because there must be a header for them to go into.
    if (!odc->headerWritten && !MifWriteHeader(odc))
        return false;
    if (!MifPatchBounds(odc))
        return false;
    // The flush pushes out buffered data now, so that a full disk shows as a failure here, while
    // the export can still be refused, and not later when the companion is committed.
    if (!odc->mid || odc->mid->failed || std::fflush(odc->mid->stream) != 0) {
        HvoReportWriteFailure(odc, "mifcom");
        return false;
    }
    return true;
}

int32_t MifCaps(HVOODC h, int32_t index) {
    MifOdc* odc = MifOdcFrom(h);
    if (!odc)
        return 0;
    int32_t answer = 0;
    // The shared answers take precedence; the switch handles only what HvoStandardCaps leaves
    // open.
    if (HvoStandardCaps(odc, index, answer))
        return answer;
    // Turns a render option into a refusal: with MIF_RENDER_TEXT set, the text query answers 0,
    // and with it clear, 1.
    auto unless = [&](uint32_t bit) { return odc->Option(bit) ? 0 : 1; };
    switch (index) {
    case HVOCAPS_USER_DASHES:
        return unless(MIF_RENDER_CUSTOM_LINES);
    case HVOCAPS_TEXT_MODE:
        return unless(MIF_RENDER_TEXT);
    case HVOCAPS_POINTS:
    case HVOCAPS_MARKERS:
        return unless(MIF_RENDER_MARKERS);
    case HVOCAPS_META_TYPES:
        return 7663;
    case HVOCAPS_LINE_ENDS:
        return unless(MIF_RENDER_END_STYLES);
    case HVOCAPS_AREAS_WHOLE:
        // Follows the clip in force at the moment of the query, so the answer may change during
        // one export.
        return HvoClipHeld(odc) ? 0 : 1;
    case HVOCAPS_BITMAPS:
    case HVOCAPS_RESERVED_4:
    case HVOCAPS_NO_TEXT:
    case HVOCAPS_DEVICE_COORDS:
    case HVOCAPS_CLIPS:
    case HVOCAPS_RESERVED_14:
        return 0;
    case HVOCAPS_UNDERLINE:
    case HVOCAPS_STRIKEOUT:
        return unless(MIF_SIMULATE_UNDERLINE);
    default:
        // An unknown index is only warned about and answered with 0, so the query itself does not
        // end the export.
        HvoReport(odc, HVO_MSG_CAPS_UNKNOWN, HVO_FLAGS_WARNING, "mifcom");
        return 0;
    }
}

// The framework's slots this plug-in wraps.
int32_t (*g_frameworkDelete)(HVOODC) = nullptr;
int32_t (*g_frameworkMetaData)(HVOODC, int32_t, const void*) = nullptr;
void (*g_frameworkBegin)(HVOODC) = nullptr;

// The attribute file follows the export: kept when the export was kept,
// removed otherwise (and the export with it when it cannot be kept).
int32_t MifDeleteODC(HVOODC h) {
    MifOdc* odc = MifOdcFrom(h);
    // Everything needed later is copied before g_frameworkDelete, after which the odc must not be
    // touched. The shared pointer keeps the companion alive past that point.
    std::shared_ptr<MifCompanion> mid = odc ? odc->mid : nullptr;
    const HvoInstance* instance = odc ? odc->com.instance : nullptr;
    const std::string target = odc ? odc->com.fileName : "";
    const int32_t result = g_frameworkDelete(h);
    if (!mid)
        return result;
    // Anything but 1 means the export was not kept, so the companion is dropped too and the
    // framework's answer is passed on.
    if (result != 1) {
        mid->file.Abandon();
        return result;
    }
    std::string error;
    if (!mid->file.Commit(error)) {
        // The export is already in place by now; it is removed because the pair is only useful
        // together, and the answer becomes 0.
        std::remove(target.c_str());
        // Reports through the instance saved above, as there is no longer an odc to report on.
        HvoReportError(instance, "mifcom", __LINE__, HVO_MSG_WRITE_FAILED, nullptr, HVO_FLAGS_ERROR);
        return 0;
    }
    return 1;
}

int32_t MifMetaData(HVOODC h, int32_t type, const void* record) {
    MifOdc* odc = MifOdcFrom(h);
    if (!odc)
        return 0;
    // Only the column list is handled here; other record types go to the framework's own slot.
    if (type != HVO_META_COLUMNS)
        return g_frameworkMetaData(h, type, record);
    const auto* list = static_cast<const MifColumnList*>(record);
    // An empty list is valid even without an array, while a negative count or a missing array is
    // refused before anything is read.
    if (!list || list->count < 0 || (list->count > 0 && !list->columns))
        return 0;
    // Running out of memory becomes the answer 0, so the exception does not leave through the slot
    // into the caller.
    try {
        std::vector<std::string> columns;
        // The length is bounded by the array, so a name that fills it completely without a closing
        // zero is still read correctly.
        for (int32_t i = 0; i < list->count; ++i)
            columns.emplace_back(list->columns[i].name,
                                 strnlen(list->columns[i].name, sizeof list->columns[i].name));
        // Swapped in only once the list is complete; when memory runs out halfway, the earlier
        // columns remain.
        odc->columns.swap(columns);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Keeps an empty list that was given apart from no list at all.
    odc->columnsGiven = true;
    return 1;
}

// The export keeps the host's own scaling: only then does the reference
// file describe the file's coordinates.
bool HostScaling(const MifOdc* odc) {
    const double* c = odc->corners;
    const hvs::tagGRECT& w = odc->worldBox;
    const hvs::tagGRECT& s = odc->scalingBox;
    auto near = [](double a, double b) { return std::fabs(a - b) <= 0.001; };
    return near(c[2], w.left) && near(c[3], w.bottom) && near(c[6], w.right) && near(c[7], w.top) &&
           near(c[0], s.left) && near(c[4], s.right) && near(c[1], s.bottom) && near(c[5], s.top);
}

// The header is written at the first primitive rather than in BeginMif, which leaves room for
// metadata such as the column list to arrive first. Later primitives go straight to the framework.
void MifBeginPrimitive(HVOODC h) {
    MifOdc* odc = MifOdcFrom(h);
    if (!odc)
        return;
    if (odc->headerWritten) {
        g_frameworkBegin(h);
        return;
    }
    // The flag is masked just for this one framework call and put back right after it, so the odc
    // keeps the caller's own storeFlags.
    const int32_t flags = odc->com.storeFlags;
    if (!HostScaling(odc))
        odc->com.storeFlags &= ~HVO_STORE_SPATIAL; // old reference files go, no new one
    g_frameworkBegin(h);
    odc->com.storeFlags = flags;
    // Comes after g_frameworkBegin, so the header sees whatever state the framework has set up for
    // the primitive.
    MifWriteHeader(odc);
}

// The framework's entries must be saved before they are replaced. Running this on a table that
// already holds the wrappers would save the wrappers themselves, and each would then call itself
// without end.
void FillMifSlots(HvoFunctionTable& t) {
    g_frameworkDelete = t.DeleteODC;
    g_frameworkMetaData = t.MetaData;
    g_frameworkBegin = t.BeginPrimitive;
    t.DeleteODC = MifDeleteODC;
    t.MetaData = MifMetaData;
    t.BeginPrimitive = MifBeginPrimitive;
    t.GetOutputCaps = MifCaps;
    MifFillDrawingSlots(t);
}

HvoOdc* NewMifOdc() {
    // Gives null when memory runs out, so the caller has to test the result.
    return new (std::nothrow) MifOdc();
}

// Ids 2000 to 2018 name the options and are what the key tables refer to. The corner names run
// page first, then export, unlike the corners array: 2012, AppURX, belongs to corners[4]. Renaming
// an option makes values stored under the old name unreachable.
const plat::StringEntry kMifStrings[] = {
    {2000, "Defaults"},
    {2001, "ForgetOptions"},
    {2002, "AreasToCurves"},
    {2003, "RenderEndStyles"},
    {2004, "RenderText"},
    {2005, "RenderMarkers"},
    {2006, "RenderCustomLines"},
    {2007, "SimulateUnderline"},
    {2008, "SaveScale"},
    {2009, "UseSavedScale"},
    {2010, "AppLLX"},
    {2011, "AppLLY"},
    {2012, "AppURX"},
    {2013, "AppURY"},
    {2014, "OutLLX"},
    {2015, "OutLLY"},
    {2016, "OutURX"},
    {2017, "OutURY"},
    {2018, "LegacyCoordSysOrder"},
    {13600, "Could not load the Output Processor resources"},
    {13601, "Error reading the Output Processor profile information"},
    {13602, "Out of local memory"},
    {13603, "Out of global memory"},
    {13604, "Output Processor internal conflict"},
    {13605, "Invalid Output Processor caller instance handle"},
    {13606, "Bad parameters passed to the Output Processor"},
    {13607, "Invalid Output Device Context handle"},
    {13608, "Coordinate conversion error"},
    {13609, "Could not create the Output Device Context"},
    {13610, "Fill pattern type not recognized"},
    {13611, "No pushed ODC to pop"},
    {13612, "Error opening the export file"},
    {13613, "Error while writing to export file"},
    {13614, "Output Processor cannot create a window ODC"},
    {13615, "Output Processor cannot create a BeginPaint ODC"},
    {13616, "Output Processor cannot create a metafile ODC"},
    {13617, "Output Processor cannot create a printer ODC"},
    {13618, "Output Processor cannot create a bitmap ODC"},
    {13619, "ODC is not associated with a Windows DC"},
    {13620, "Output Processor doesn't support HVOGetOutputCaps"},
    {13621, "Output Processor doesn't support HVOSet/GetViewport"},
    {13622, "Output Processor doesn't support HVOLogToDev"},
    {13623, "Output Processor doesn't support HVODevToLog"},
    {13624, "Could not display the export status dialog"},
    {13625, "Characters the export file cannot hold were replaced"},
    {13700, "Halvorn"},
    {13701, "HVDirectory"},
    {13702, "&About..."},
    {13703, "MapInfo Interchange Format"},
    {13704, "MIFEXPORT"},
    {13705, "MIF"},
    {13707, "Options,MIFEXPORT"},
    {13708, "Version "},
    {13709, "3.00.35"},
    {23301, "Scaling rectangle has no width and/or height"},
};

} // namespace

// The format name and the version also stand in kMifStrings, so a change has to be made in both
// places. metaTypes has one bit per record type; HVO_META_COLUMNS is not among them, because
// MifMetaData takes that type itself before the framework sees it.
const HvoProcessorDesc g_hvoProcessor{
    .moduleId = 145,
    .capabilities = 704,
    .version = "3.00.35",
    .formatName = "MapInfo Interchange Format",
    .strings = kMifStrings,
    .stringCount = std::size(kMifStrings),
    .sourceName = "mifcom",
    .metaTypes = (1u << HVO_META_Z) | (1u << HVO_META_PROJECTION) | (1u << HVO_META_DATUM) |
                 (1u << HVO_META_NUMBERED_TEXT) | (1u << HVO_META_GEOREF) | (1u << HVO_META_NAMED_ID),
    .Startup = MifStartup,
    .NewOdc = NewMifOdc,
    .Prepare = PrepareMif,
    .Begin = BeginMif,
    .Finish = FinishMif,
    .FillSlots = FillMifSlots,
};
