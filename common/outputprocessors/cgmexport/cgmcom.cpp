// The binary metafile exporter as a plug-in: its identity and texts, its one
// option with its dialog, the fit of the drawing box into VDC space, its
// answers to the capability queries, and the start and end of its file.
#include "cgmexport.h"

#include <cmath>
#include <iterator>
#include <new>

#include <platform/base/Resource.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>

namespace {

// The same number as the "AllTextToPolygons" entry in kCgmStrings, so the option's key and its
// text must change together.
constexpr unsigned kAllTextKey = 2002;

// Halves move away from zero, so 2.5 gives 3 and -2.5 gives -3. NaN passes through unchanged,
// which is why callers test or clamp the result before casting it.
double RoundAway(double v) {
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

// The drawing box fitted isotropically into VDC space, y up.
void SetMapping(CgmOdc* odc) {
    HvoMapping& m = odc->mapping;
    const int32_t* b = odc->box;
    m.SetMapMode(HVO_MM_ISOTROPIC, 254, 254, 10000, 10000);
    m.SetWindowOrg(b[0], b[1]);
    // A box without width or height gets an extent of 1, so the scale never divides by zero.
    m.SetWindowExt(b[2] - b[0] != 0 ? b[2] - b[0] : 1, b[3] - b[1] != 0 ? b[3] - b[1] : 1);
    // The negative y extent, starting from 32767, turns the picture upright: the top edge of the
    // box lands at 32767 and lower edges get smaller values.
    m.SetViewportOrg(0, 32767);
    m.SetViewportExt(32767, -32767);
    // The corners can be converted only now, with the mapping complete. As y runs up, the extent
    // is stored as left, bottom, right, top. A box of 200 by 100 units fills the width to 32767,
    // while its height takes only about half the range.
    const CgmPoint a = CgmConvert(odc, b[0], b[1]), c = CgmConvert(odc, b[2], b[3]);
    odc->vdcExtent[0] = a.x;
    odc->vdcExtent[1] = c.y;
    odc->vdcExtent[2] = c.x;
    odc->vdcExtent[3] = a.y;
}

void ReadCgmOptions(CgmOdc* odc) {
    // With the defaults key set, text becomes polygons unless the option was given explicitly as
    // zero. Without that key the option's own value decides alone.
    if (HvoReadOptionInt(odc, HVO_KEY_DEFAULTS, 0)) {
        odc->optionFlags = CGM_ALL_TEXT_TO_POLYGONS;
        if (HvoOptionGiven(odc, kAllTextKey) && !HvoReadOptionInt(odc, kAllTextKey, 0))
            odc->optionFlags = 0;
        return;
    }
    odc->optionFlags = HvoReadOptionInt(odc, kAllTextKey, 0) ? CGM_ALL_TEXT_TO_POLYGONS : 0;
}

// ---- the options dialog ----

using namespace plat;

constexpr int kAllTextCheck = 100, kCgmDefaults = 400;

const DialogControl kCgmDialogControls[] = {
    {"BUTTON", "所有文本作为多边形(&A)", kAllTextCheck, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 8, 8, 140,
     10},
    {"BUTTON", "确认", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 8, 28, 44, 14},
    {"BUTTON", "取消", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 56, 28, 44, 14},
    {"BUTTON", "默认(&D)", kCgmDefaults, BS_PUSHBUTTON | WS_TABSTOP, 104, 28, 44, 14},
};

const DialogResource kCgmDialog = {kDialogResourceSignature,
                                   WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CONTEXTHELP,
                                   0,
                                   0,
                                   156,
                                   50,
                                   "输出",
                                   "MS Shell Dlg",
                                   8,
                                   kCgmDialogControls,
                                   std::size(kCgmDialogControls)};

const ResourceEntry kCgmResources[] = {DialogResourceEntry("CGMOPTIONSDLG", kCgmDialog)};

// The dialog edits dialogFlags, a working copy of optionFlags, and only the OK button copies it
// back. PrepareCgm passes the context in lParam, which is usable as such only during
// WM_INITDIALOG; later messages fetch it through HvoOptionsDialogOdc. EndDialog hands 1 (accepted)
// or 0 (cancelled) back to PrepareCgm.
intptr_t CgmOptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* odc = reinterpret_cast<CgmOdc*>(lParam);
        odc->dialogFlags = odc->optionFlags;
        const bool go = HvoInitOptionsDialog(dialog, odc, "输出");
        // The title names the format first.
        char format[40];
        if (HvoLoadString(13705, format, sizeof format) == 0)
            std::snprintf(format, sizeof format, "%s", "CGM");
        const std::string title =
            std::string(format) + " " + odc->dialogCaption + " - " + HvoFileNamePart(odc->com.fileName);
        SetWindowText(dialog, title.c_str());
        CheckDlgButton(dialog, kAllTextCheck, odc->dialogFlags & CGM_ALL_TEXT_TO_POLYGONS ? 1 : 0);
        return go ? TRUE : FALSE;
    }
    // The shared frame sees each message after initialisation first, and what it handles must not
    // reach the switch below.
    if (HvoOptionsDialogFrame(dialog, message, wParam, 16899))
        return TRUE;
    if (message != WM_COMMAND)
        return FALSE;
    auto* odc = static_cast<CgmOdc*>(HvoOptionsDialogOdc(dialog));
    if (!odc)
        return FALSE;
    switch (LOWORD(wParam)) {
    case kAllTextCheck:
        // The auto check box has already flipped itself on the click, so the flag flips with it.
        // The CheckDlgButton after the switch then sets the box from the flag, which keeps the two
        // in step.
        odc->dialogFlags ^= CGM_ALL_TEXT_TO_POLYGONS;
        break;
    case kCgmDefaults:
        odc->dialogFlags = CGM_ALL_TEXT_TO_POLYGONS;
        break;
    case IDOK:
        odc->optionFlags = odc->dialogFlags;
        EndDialog(dialog, 1);
        return TRUE;
    // Esc and the close box arrive here too. The working copy is dropped and optionFlags keeps its
    // earlier value.
    case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
    default:
        return FALSE;
    }
    CheckDlgButton(dialog, kAllTextCheck, odc->dialogFlags & CGM_ALL_TEXT_TO_POLYGONS ? 1 : 0);
    return TRUE;
}

bool CgmStartup(plat::ModuleHandle module) {
    RegisterResources(module, kCgmResources, std::size(kCgmResources));
    return true;
}

// The steps build on each other: the rounded box feeds the mapping, and the options are read
// before the dialog shows them. A false result stops the export, and report separates a dialog
// that failed (true) from one the user cancelled (false).
bool PrepareCgm(HvoOdc* base, bool& report) {
    auto* odc = static_cast<CgmOdc*>(base);
    const hvs::tagGRECT& d = odc->drawingBox;
    const double box[4] = {d.left, d.top, d.right, d.bottom};
    for (int i = 0; i < 4; ++i) {
        const double v = RoundAway(box[i]);
        // Casting NaN or a value beyond 32 bits would be undefined, so such an edge becomes 0. An
        // edge of 10.5 is stored as 11.
        odc->box[i] = std::isfinite(v) && std::fabs(v) < 2147483647.0 ? static_cast<int32_t>(v) : 0;
    }
    SetMapping(odc);
    ReadCgmOptions(odc);
    report = false;
    if (odc->com.controlOptions & HVO_CTL_OPTIONS_DIALOG) {
        HWND owner = odc->com.instance ? odc->com.instance->ownerWindow : nullptr;
        const intptr_t answer = DialogBoxParam(static_cast<HINSTANCE>(HvoModule()), "CGMOPTIONSDLG", owner,
                                               CgmOptionsProc, reinterpret_cast<LPARAM>(odc));
        if (answer != 1) {
            report = answer < 0;
            return false;
        }
    }
    // Reached only when the settings stand, so a cancelled dialog leaves the stored option alone.
    // The forget key suppresses the write.
    if (!HvoReadOptionInt(odc, HVO_KEY_FORGET, 0))
        HvoWriteProfileFlag(odc, kAllTextKey, odc->Option(CGM_ALL_TEXT_TO_POLYGONS));
    return true;
}

// The owner window's background, white without one.
uint32_t Background(const CgmOdc* odc) {
    HWND owner = odc->com.ownerWindow;
    if (!owner)
        return 0xFFFFFF;
    HDC dc = GetDC(owner);
    if (!dc)
        return 0xFFFFFF;
    // The mask keeps the three colour bytes. CLR_INVALID, which is all ones, thereby also turns
    // into white.
    const uint32_t colour = GetBkColor(dc) & 0xFFFFFF;
    ReleaseDC(owner, dc);
    return colour;
}

bool BeginCgm(HvoOdc* base) {
    auto* odc = static_cast<CgmOdc*>(base);
    // The picture start is written only after the metafile start succeeded.
    return CgmMetafileStart(odc) && CgmPictureStart(odc, Background(odc));
}

bool FinishCgm(HvoOdc* base) {
    return CgmTrailer(static_cast<CgmOdc*>(base));
}

// A handle of another kind answers 0. The framework's standard answers come first, and the switch
// handles only what they leave open.
int32_t CgmCaps(HVOODC h, int32_t index) {
    CgmOdc* odc = CgmOdcFrom(h);
    if (!odc)
        return 0;
    int32_t answer = 0;
    if (HvoStandardCaps(odc, index, answer))
        return answer;
    // Text as polygons turns the text answers round: text mode goes from 1 to 0, while underline
    // and strikeout go from 0 to 1.
    const bool polygons = odc->Option(CGM_ALL_TEXT_TO_POLYGONS);
    switch (index) {
    case HVOCAPS_TEXT_MODE:
        return polygons ? 0 : 1;
    case HVOCAPS_META_TYPES:
        return 1216;
    case HVOCAPS_AREAS_WHOLE:
        return HvoClipHeld(odc) ? 0 : 1;
    case HVOCAPS_UNDERLINE:
    case HVOCAPS_STRIKEOUT:
        return polygons ? 1 : 0;
    // These are listed although they answer 0, because the default branch would report them as
    // unknown.
    case HVOCAPS_USER_DASHES:
    case HVOCAPS_POINTS:
    case HVOCAPS_BITMAPS:
    case HVOCAPS_RESERVED_4:
    case HVOCAPS_LINE_ENDS:
    case HVOCAPS_MARKERS:
    case HVOCAPS_NO_TEXT:
    case HVOCAPS_DEVICE_COORDS:
    case HVOCAPS_CLIPS:
    case HVOCAPS_RESERVED_14:
        return 0;
    default:
        HvoReport(odc, HVO_MSG_CAPS_UNKNOWN, HVO_FLAGS_WARNING, "cgminter");
        return 0;
    }
}

void FillCgmSlots(HvoFunctionTable& t) {
    t.GetOutputCaps = CgmCaps;
    CgmFillDrawingSlots(t);
}

HvoOdc* NewCgmOdc() {
    // Running out of memory yields a null pointer instead of an exception.
    return new (std::nothrow) CgmOdc();
}

const plat::StringEntry kCgmStrings[] = {
    {2002, "AllTextToPolygons"},  {13700, "Halvorn"},
    {13701, "HVDirectory"},       {13703, "Computer Graphics Metafile"},
    {13704, "CGMEXPORT"},         {13705, "CGM"},
    {13707, "Options,CGMEXPORT"}, {13709, "3.00.29"},
    {16800, "不能交换奇数字节"},  {16801, "不能交换奇数字"},
    {16802, "太多顶点"},
};

} // namespace

int16_t CgmClamp(double v) {
    // The test is negated because every comparison with NaN is false. Values in range lose their
    // fraction toward zero, so 12.9 gives 12, and 40000 stops at 32767.
    if (!(v >= -32768))
        return -32768; // NaN included
    if (v > 32767)
        return 32767;
    return static_cast<int16_t>(v);
}

CgmPoint CgmConvert(const CgmOdc* odc, double x, double y) {
    // Coordinates are rounded to whole logical units before mapping, as HvoMapping works on
    // integer points. Points far outside the box end up on the 16-bit limits.
    const POINT logical{HvoRoundToInt(x), HvoRoundToInt(y)};
    POINT vdc;
    odc->mapping.LogToDev(&logical, &vdc, 1);
    return {CgmClamp(vdc.x), CgmClamp(vdc.y)};
}

// The scale alone: a length does not depend on where the box lies.
int16_t CgmLengthY(const CgmOdc* odc, double length) {
    // The absolute value is needed because the y scale can be negative with y running up. At a
    // scale of -163.8 a length of 10.4 is rounded to 10 and gives 1638.
    return CgmClamp(RoundAway(std::fabs(odc->mapping.ScaleY() * RoundAway(length))));
}

// Prepare has to run before any drawing, since the slots convert points through the mapping it
// sets up.
const HvoProcessorDesc g_hvoProcessor{
    .moduleId = 124,
    .capabilities = 64,
    .version = "3.00.29",
    .formatName = "Computer Graphics Metafile",
    .strings = kCgmStrings,
    .stringCount = std::size(kCgmStrings),
    .sourceName = "cgminter",
    .metaTypes = (1u << HVO_META_PROJECTION) | (1u << HVO_META_DATUM) | (1u << HVO_META_GEOREF),
    .Startup = CgmStartup,
    .NewOdc = NewCgmOdc,
    .Prepare = PrepareCgm,
    .Begin = BeginCgm,
    .Finish = FinishCgm,
    .FillSlots = FillCgmSlots,
};
