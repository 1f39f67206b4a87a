// The run both boundary-text importers share: options (the option word of
// AreasToCurves and ProjectionLatLong) with their dialogs, the format test,
// the header object with the reference file beside the input, and the
// object pass of the importer's parser.
#include "BoundaryText.h"

#include <iterator>

#include <platform/base/Text.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>
#include <toolbase/CallerInstance.h>
#include <toolbase/NamedID.h>

namespace btext {

// Both dialogs use the same control ids, which lets one dialog procedure serve them.
constexpr int kAreasBox = 100;
constexpr int kDefaultsButton = 101;
constexpr int kLatLongRadio = 102;
constexpr int kOtherRadio = 103;
constexpr int kHelpButton = 500;

const plat::DialogControl kOptionsControls[] = {
    {"BUTTON", "区域转曲线(&A)", kAreasBox, plat::WS_TABSTOP | plat::BS_AUTOCHECKBOX, 10, 10, 150, 10},
    {"BUTTON", "默认(&D)", kDefaultsButton, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 10, 28, 50, 14},
    {"BUTTON", "确认", plat::IDOK, plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 65, 28, 50, 14},
    {"BUTTON", "取消", plat::IDCANCEL, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 120, 28, 50, 14},
};
const size_t kOptionsControlCount = std::size(kOptionsControls);

// Same as the plain options dialog plus the choice of projection and a help button.
const plat::DialogControl kProjectionControls[] = {
    {"BUTTON", "区域转曲线(&A)", kAreasBox, plat::WS_TABSTOP | plat::BS_AUTOCHECKBOX, 10, 10, 150, 10},
    {"BUTTON", "未投影的经纬度(&L)", kLatLongRadio, plat::WS_TABSTOP | plat::BS_AUTORADIOBUTTON, 10, 26, 150,
     10},
    {"BUTTON", "其他(&O)", kOtherRadio, plat::BS_AUTORADIOBUTTON, 10, 38, 150, 10},
    {"BUTTON", "默认(&D)", kDefaultsButton, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 10, 56, 40, 14},
    {"BUTTON", "确认", plat::IDOK, plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 54, 56, 40, 14},
    {"BUTTON", "取消", plat::IDCANCEL, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 98, 56, 40, 14},
    {"BUTTON", "帮助(&H)", kHelpButton, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 142, 56, 40, 14},
};
const size_t kProjectionControlCount = std::size(kProjectionControls);

// Returns the reported message id as the result, so a caller can report and leave in one
// statement.
int32_t Fail(BoundaryContext* c, uint16_t id) {
    HVI_REPORT(c, id, HVI_REPORT_ERROR);
    return id;
}

// Cuts after the conversion to text, since converting can change the number of bytes. The length
// comes from Utf8PrefixLength and not straight from width.
std::string IdText(const char* bytes, size_t length, size_t width) {
    std::string text = HviTextUndeclared(bytes, length);
    text.resize(plat::Utf8PrefixLength(text.data(), text.size(), width));
    return text;
}

// Taking the array by reference keeps its size, so sizeof gives 80; with a pointer parameter it
// would give the size of a pointer.
void CopyId(char (&out)[80], const std::string& text) {
    plat::CopyTruncated(out, sizeof out, text.c_str());
}

namespace {

BoundaryContext* DialogContext(plat::HWND dialog) {
    return reinterpret_cast<BoundaryContext*>(plat::GetWindowLongPtr(dialog, plat::DWLP_USER));
}

// Redraws the controls from workingOptions. The radio buttons exist in the projection dialog
// alone, so they are looked up before being set.
void ShowOptions(plat::HWND dialog, const BoundaryContext* c) {
    plat::CheckDlgButton(dialog, kAreasBox, (c->workingOptions & kAreasToCurves) ? 1 : 0);
    if (plat::GetDlgItem(dialog, kLatLongRadio) != nullptr) {
        const bool latLong = (c->workingOptions & kProjectionLatLong) != 0;
        plat::CheckDlgButton(dialog, kLatLongRadio, latLong ? 1 : 0);
        plat::CheckDlgButton(dialog, kOtherRadio, latLong ? 0 : 1);
    }
}

void InvokeHelp(plat::HWND dialog, const BoundaryContext* c) {
    if (HVCallerInstance* caller = HVGetCallerInstancePtr())
        caller->InvokeHelp(dialog, HVCallerInstance::HELPCMD_CONTEXT, c->format->helpId);
}

// Edits a working copy, so Cancel leaves the options as they were before the dialog opened.
intptr_t OptionsDialogProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (message == plat::WM_INITDIALOG) {
        auto* c = reinterpret_cast<BoundaryContext*>(lParam);
        plat::SetWindowLongPtr(dialog, plat::DWLP_USER, lParam);
        c->workingOptions = c->options;
        ShowOptions(dialog, c);
        return HviInitOptionsDialog(dialog, c);
    }
    BoundaryContext* c = DialogContext(dialog);
    if (c == nullptr)
        return 0;
    if (message == plat::WM_SYSCOMMAND)
        return HviOptionsSysCommand(dialog, c, wParam, c->format->helpId) ? 1 : 0;
    if (message != plat::WM_COMMAND)
        return 0;
    switch (int(wParam & 0xFFFF)) {
    case plat::IDOK:
        c->options = c->workingOptions;
        plat::EndDialog(dialog, 1);
        return 1;
    case plat::IDCANCEL:
        plat::EndDialog(dialog, 0);
        return 1;
    // The check box has already toggled itself on the click; flipping the bit keeps the working
    // copy in step with it.
    case kAreasBox:
        c->workingOptions ^= kAreasToCurves;
        break;
    // Changes the working copy alone, so this too can still be undone with Cancel.
    case kDefaultsButton:
        c->workingOptions = kDefaultOptions;
        break;
    case kLatLongRadio:
        c->workingOptions |= kProjectionLatLong;
        break;
    case kOtherRadio:
        c->workingOptions &= ~kProjectionLatLong;
        break;
    case kHelpButton:
        InvokeHelp(dialog, c);
        return 1;
    default:
        return 0;
    }
    // Reached after each case that changed workingOptions; the other commands have returned by
    // now.
    ShowOptions(dialog, c);
    return 1;
}

int32_t DeliverHeader(BoundaryContext* c) {
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Header);
    o.headerFlags2 = 0x01;
    o.moduleId = c->format->moduleId;
    o.context = c;
    o.inputSize = c->inputSize;
    // Taken from the option, so the user's choice is in place before a reference is read.
    o.coordSystem = (c->options & kProjectionLatLong) ? 1 : 0;
    o.projection.Type = Geoxform::ProjType(999);
    o.datum = Geoxform::DATUM_TYPE_NONE;
    // Works on the header after its empty projection and datum are set, so these stay when no
    // reference replaces them. False ends the import as cancelled.
    if (!HviReadReference(c, &o))
        return HviResult::Cancelled;
    // Lives until the function returns, and the header just points to it, so the receiver can use
    // the list during delivery and must copy what it wants to keep.
    HVNamedIDList names;
    if (c->flags & HviRequestFlag::AttributeIds) {
        for (size_t i = 0; i < c->format->idNameCount; ++i)
            names.MergeID(HVNamedID(c->format->idNames[i], " ", HVNamedID::CONTENT_AUTO));
        o.headerNamedIds = &names;
        o.headerFlags2 |= 0x02;
    }
    const int32_t result = HviDeliverObject(c, &o);
    // Freed whatever the receiver answered, so the georef too is valid during delivery alone.
    HviFreeHeaderGeoref(&o.georef);
    return result;
}

} // namespace

// Builds the option word from stored or given options, then lets the dialog change it. Cancelling
// returns false before anything is saved.
bool OptionStep(BoundaryContext* c) {
    const bool defaults = HviReadOptionInt(c, HVI_STR_SECTION, HVI_KEY_DEFAULTS, 0) != 0;
    struct Bit {
        unsigned key;
        uint32_t bit;
        int32_t fallback;
    };
    const Bit bits[] = {{kKeyAreasToCurves, kAreasToCurves, 0},
                        {kKeyProjectionLatLong, kProjectionLatLong, 1}};
    // With defaults requested, bits start from kDefaultOptions and change just for keys given for
    // this run. Otherwise both keys are read, and if neither has a value the fallbacks 0 and 1
    // leave kProjectionLatLong alone set.
    c->options = defaults ? kDefaultOptions : 0;
    for (const Bit& b : bits) {
        if (defaults && !HviOptionGivenById(c, b.key))
            continue;
        if (HviReadOptionInt(c, HVI_STR_SECTION, b.key, b.fallback) != 0)
            c->options |= b.bit;
        else
            c->options &= ~b.bit;
    }
    if (c->flags & HviRequestFlag::OptionsDialog) {
        // The plain dialog has no projection buttons, so there the projection bit keeps the value
        // read above unless Default is pressed.
        const char* name = (c->flags & HviRequestFlag::ProjectionDialog) ? c->format->projectionDialog
                                                                         : c->format->optionsDialog;
        if (plat::DialogBoxParam(HviModule(), name, c->instance->ownerWindow, OptionsDialogProc,
                                 plat::LPARAM(c)) != 1)
            return false;
    }
    if (HviReadOptionInt(c, HVI_STR_SECTION, HVI_KEY_FORGET_OPTIONS, 0) == 0)
        for (const Bit& b : bits)
            HviWriteProfileFlag(c, HVI_STR_SECTION, b.key, (c->options & b.bit) != 0);
    return true;
}

// Opens and closes the stream itself, so the import pass later opens the input afresh and does not
// depend on how far the test has read.
bool FormatTest(BoundaryContext* c) {
    if (!HviStreamOpen(c, "r"))
        return false;
    const bool ours = c->format->test(c);
    HviStreamClose(c);
    return ours;
}

// The parser's records follow only a header that was accepted with 1. Once the stream is open, it
// is closed whatever the outcome.
int32_t ImportPass(BoundaryContext* c) {
    if (!HviStreamOpen(c, "r"))
        return Fail(c, HVI_MSG_CANNOT_OPEN);
    int32_t result = DeliverHeader(c);
    if (result == 1)
        result = c->format->records(c);
    HviStreamClose(c);
    return result;
}

} // namespace btext
