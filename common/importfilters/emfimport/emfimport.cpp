// The enhanced-metafile import filter: its identity, its option and options
// dialog, and the run that reads the records and hands their objects, or
// the whole metafile, to the host.
#include <cmath>
#include <iterator>
#include <new>

#include "EmfImport.h"

#include <platform/base/Files.h>
#include <platform/gdi/Metafile.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>

namespace {

using namespace emf;

// The descriptor at the end hands the host four steps that share one EmfImportContext. Prepare
// opens the reader on memory or on a file and takes the record count as the measure of progress,
// while Options settles the kBreakApart bit. ObjectPass delivers the header object, then walks the
// records through ApplyState and DrawRecord or delivers one whole metafile, and closes with the
// end marker. A result of 1 means go on; another value stops the pass and goes back to the host,
// without an end marker. Release closes the reader before the stream it was opened on.
const plat::StringEntry kStrings[] = {
    {HVI_STR_MAKER, "Halvorn"},
    {HVI_STR_DIRECTORY, "HVDirectory"},
    {HVI_STR_DESCRIPTION, "Import for Windows Enhanced Metafiles (EMF)"},
    {HVI_STR_SHORT_NAME, "EMFIMPORT"},
    {HVI_STR_EXTENSION, "EMF"},
    {HVI_STR_SECTION, "Options,EMFIMPORT"},
    {HVI_STR_VERSION, kVersion},
    {kKeyBreakApart, "BreakApart"},
};

// OptionsDialogProc switches on these ids beside IDOK and IDCANCEL, so they must differ from both.
// The dialog tests use 500 and 501 as plain numbers and have to change along with them.
constexpr int kBreakApartBox = 500;
constexpr int kDefaultsButton = 501;

const plat::DialogControl kOptionsControls[] = {
    {"BUTTON", "拆解图元文件(&B)", kBreakApartBox, plat::WS_TABSTOP | plat::BS_AUTOCHECKBOX, 10, 10, 150, 10},
    {"BUTTON", "默认(&D)", kDefaultsButton, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 10, 30, 50, 14},
    {"BUTTON", "确认", plat::IDOK, plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 65, 30, 50, 14},
    {"BUTTON", "取消", plat::IDCANCEL, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 120, 30, 50, 14},
};
// The controls must fit into 180 by 52 dialog units: the last button ends at 120 + 50 = 170
// across, the button row at 30 + 14 = 44 down.
const plat::DialogResource kOptionsDialog = {plat::kDialogResourceSignature,
                                             plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU |
                                                 plat::DS_MODALFRAME | plat::DS_SETFONT,
                                             0,
                                             0,
                                             180,
                                             52,
                                             "增强图元文件选项",
                                             "MS Shell Dlg",
                                             9,
                                             kOptionsControls,
                                             std::size(kOptionsControls)};
const plat::ResourceEntry kResources[] = {plat::DialogResourceEntry("IMPOPTIONSDLG", kOptionsDialog)};

// Gives null until WM_INITDIALOG has stored the pointer, so callers test for null before using it.
EmfImportContext* OptionsContextOf(plat::HWND dialog) {
    return reinterpret_cast<EmfImportContext*>(plat::GetWindowLongPtr(dialog, plat::DWLP_USER));
}

// Draws the box from workingOptions, not from options, so that it follows changes that OK has not
// confirmed yet.
void ShowOptions(plat::HWND dialog, const EmfImportContext* c) {
    plat::CheckDlgButton(dialog, kBreakApartBox, (c->workingOptions & kBreakApart) ? 1 : 0);
}

intptr_t OptionsDialogProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    switch (message) {
    case plat::WM_INITDIALOG: {
        auto* c = reinterpret_cast<EmfImportContext*>(lParam);
        plat::SetWindowLongPtr(dialog, plat::DWLP_USER, lParam);
        // Edits go to this copy. Cancel can then simply close the dialog, with nothing to undo in
        // options.
        c->workingOptions = c->options;
        ShowOptions(dialog, c);
        return HviInitOptionsDialog(dialog, c);
    }
    case plat::WM_COMMAND: {
        EmfImportContext* c = OptionsContextOf(dialog);
        if (c == nullptr)
            return 0;
        // The low word of wParam is the control id; the high word carries the notification code
        // and is masked off.
        switch (int(wParam & 0xFFFF)) {
        case plat::IDOK:
            c->options = c->workingOptions;
            plat::EndDialog(dialog, 1);
            return 1;
        case plat::IDCANCEL:
            plat::EndDialog(dialog, 0);
            return 1;
        case kBreakApartBox:
            // The auto check box flips itself on a click, so flipping the bit keeps the two in
            // step.
            c->workingOptions ^= kBreakApart;
            break;
        case kDefaultsButton:
            // An assignment, not an OR: other bits that may be set in the working copy are dropped
            // as well.
            c->workingOptions = kBreakApart;
            break;
        default:
            return 0;
        }
        ShowOptions(dialog, c);
        return 1;
    }
    case plat::WM_SYSCOMMAND:
        if (EmfImportContext* c = OptionsContextOf(dialog))
            return HviOptionsSysCommand(dialog, c, wParam, kOptionsHelpId) ? 1 : 0;
        return 0;
    default:
        return 0;
    }
}

// Passes the options through the context, the one thing the dialog procedure receives. The
// caller's value is written back even after Cancel, but then it is the value that came in.
bool RunOptionsDialog(HviImportContext* context, uint32_t* options) {
    auto* c = static_cast<EmfImportContext*>(context);
    c->options = *options;
    const intptr_t answer = plat::DialogBoxParam(HviModule(), "IMPOPTIONSDLG", c->instance->ownerWindow,
                                                 OptionsDialogProc, plat::LPARAM(c));
    *options = c->options;
    // Only OK ends the dialog with 1. Cancel gives 0 and a dialog that could not be created gives
    // 0 or -1, so both count as not confirmed.
    return answer == 1;
}

int32_t DeliverHeader(EmfImportContext* c) {
    // The highest field read below ends at byte 84 + 4 = 88, within the 100 bytes viewed here.
    Record h{c->reader.Header(), 100};
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Header);
    o.moduleId = kModuleId;
    o.context = c;
    o.inputSize = c->reader.RecordCount();
    // Millimetres per pixel of the reference device, for example 250 mm / 1000 pixels = 0.25. A
    // device size of zero gives 0, and so a drawing size of 0, instead of a division by zero.
    const double mmPerPixelX = h.I32(72) != 0 ? double(h.I32(80)) / h.I32(72) : 0;
    const double mmPerPixelY = h.I32(76) != 0 ? double(h.I32(84)) / h.I32(76) : 0;
    constexpr double kInchesPerMm = 0.03937007874015748;
    // The first operand is widened before the subtraction, so bounds at opposite ends of the
    // 32-bit range cannot overflow. The absolute value accepts swapped edges.
    o.width = std::fabs(double(h.I32(16)) - h.I32(8)) * mmPerPixelX * kInchesPerMm;
    o.height = std::fabs(double(h.I32(20)) - h.I32(12)) * mmPerPixelY * kInchesPerMm;
    o.headerFlags = HVIHDR_WIDTH | HVIHDR_HEIGHT;
    o.projection.Type = Geoxform::ProjType(999);
    o.datum = Geoxform::DATUM_TYPE_NONE;
    if (!HviReadReference(c, &o))
        return HviResult::Cancelled;
    const int32_t result = HviDeliverObject(c, &o);
    // The reference is released whatever the host answered, hence the result is kept in a variable
    // first.
    HviFreeHeaderGeoref(&o.georef);
    return result;
}

int32_t DeliverWholeMetafile(EmfImportContext* c) {
    // Memory takes precedence over the path, the same choice OpenInput makes for the reader.
    plat::HENHMETAFILE handle = c->memoryData != nullptr
                                    ? plat::SetEnhMetaFileBits(c->memorySize, c->memoryData)
                                    : plat::GetEnhMetaFile(c->path);
    if (handle == nullptr) {
        HVI_REPORT(c, HVI_MSG_GLOBAL_MEMORY, HVI_REPORT_ERROR);
        return HVI_MSG_GLOBAL_MEMORY;
    }
    // No records are walked on this way, so the position jumps to the total and the last progress
    // report shows a finished run.
    c->inputPosition = c->reader.RecordCount();
    Record h{c->reader.Header(), 100};
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Metafile);
    const double left = h.I32(8), top = h.I32(12), right = h.I32(16), bottom = h.I32(20);
    // Normalised with y up: left at most right, bottom at most top.
    o.metafileBounds[0] = std::fmin(left, right);
    o.metafileBounds[2] = std::fmax(left, right);
    // Index 1 takes the larger y and index 3 the smaller. Bounds of 0, 0, 640, 480 become 0, 480,
    // 640, 0; the values are ordered but not negated.
    o.metafileBounds[1] = std::fmax(top, bottom);
    o.metafileBounds[3] = std::fmin(top, bottom);
    o.metafileHandle = handle;
    o.metafileType = 2;
    const int32_t result = HviDeliverObject(c, &o);
    // The handle belongs to this function and is gone after the delivery, so it is valid for the
    // host during that call.
    plat::DeleteEnhMetaFile(handle);
    return result;
}

int32_t RecordPass(EmfImportContext* c) {
    int32_t result = 1;
    for (;;) {
        // Next gives 0 when the records run out, a negative value for a malformed record and a
        // positive one when Current can be read.
        const int next = c->reader.Next();
        if (next == 0)
            break;
        if (next < 0)
            return BadRecord(c);
        const Record& r = *c->reader.Current();
        // State comes first, so that drawing sees the state this record leaves behind. A failure
        // there skips the drawing.
        result = ApplyState(c, r);
        if (result == 1)
            result = DrawRecord(c, r);
        c->inputPosition = c->reader.RecordsRead();
        HviReportProgress(c);
        HviPumpMessages(c);
        if (result != 1)
            return result;
        if (r.Type() == plat::emr::kEof)
            break; // the end-of-file record ends the records
    }
    // The loop can stop at the end-of-file record before the counted total is reached; setting the
    // position to the total still completes the progress.
    c->inputPosition = c->reader.RecordCount();
    return 1;
}

int32_t ObjectPass(EmfImportContext* c) {
    int32_t result = DeliverHeader(c);
    if (result != 1)
        return result;
    result = (c->options & kBreakApart) ? RecordPass(c) : DeliverWholeMetafile(c);
    if (result != 1)
        return result;
    HviReportProgress(c);
    HviPumpMessages(c);
    return HviSendEndMarker(c);
}

int32_t OpenInput(EmfImportContext* c) {
    if (c->memoryData != nullptr) {
        if (!c->reader.OpenMemory(c->memoryData, c->memorySize)) {
            HVI_REPORT(c, HVI_MSG_READ_ERROR, HVI_REPORT_ERROR);
            return HVI_MSG_READ_ERROR;
        }
        return 1;
    }
    // The stream is stored in the context before the reader tries it, so Release closes it even
    // when OpenFile fails.
    c->file = plat::OpenInputStream(c->path);
    if (c->file == nullptr) {
        HVI_REPORT(c, HVI_MSG_CANNOT_OPEN, HVI_REPORT_ERROR);
        return HVI_MSG_CANNOT_OPEN;
    }
    if (!c->reader.OpenFile(c->file)) {
        HVI_REPORT(c, HVI_MSG_READ_ERROR, HVI_REPORT_ERROR);
        return HVI_MSG_READ_ERROR;
    }
    return 1;
}

int32_t Prepare(EmfImportContext* c) {
    // The state stack needs its first entry before records are applied; saves and restores work on
    // top of it.
    c->stack.emplace_back();
    const int32_t result = OpenInput(c);
    if (result != HviResult::Ok)
        return result;
    c->inputSize = c->reader.RecordCount();
    c->inputPosition = 0;
    HviReportProgress(c);
    HviPumpMessages(c);
    return HviResult::Ok;
}

int32_t Options(EmfImportContext* c) {
    // The step answers in 64 bits, so a negative value can mean a cancelled dialog without
    // clashing with a 32-bit set of options.
    const int64_t options =
        HviMetafileOptionStep(c, {kKeyBreakApart, kBreakApart, kBreakApart}, RunOptionsDialog);
    if (options < 0)
        return HviResult::OptionsCancelled;
    c->options = uint32_t(options);
    return HviResult::Ok;
}

void Release(EmfImportContext* c) {
    c->reader.Close();
    // The stream is null for input from memory and after a failed open, and fclose must not be
    // given null.
    if (c->file != nullptr)
        std::fclose(c->file);
}

} // namespace

// The format is known by its records: a Test request runs no test of its own.
const HviFilterDescriptor kHviFilter = {
    .moduleId = kModuleId,
    .capabilities = 4095,
    .version = kVersion,
    .context = HviContextOf<EmfImportContext>,
    .steps = {.prepare = HviStep<Prepare>,
              .options = HviStep<Options>,
              .import = HviStep<ObjectPass>,
              .release = HviStep<Release>},
    .resources = {kStrings, std::size(kStrings), kResources, std::size(kResources)},
};
