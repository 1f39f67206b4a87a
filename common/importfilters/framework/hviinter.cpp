// The run services every importer calls: the context, object delivery,
// progress and the host's status protocol, the message pump, the reference
// information of the header, and the reports through the caller instance's
// error function.
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include <geoxform/Georef.h>
#include <hviframework/HviFramework.h>
#include <platform/base/Library.h>
#include <platform/base/Text.h>
#include <platform/ui/Input.h>
#include <platform/ui/Window.h>
#include <toolbase/CallerInstance.h>

// Takes one import request from context creation to the final result code. HviRunImport creates
// the filter's context, HviInitContext fills its framework part from the request, RunSteps calls
// the filter's steps in order, and the context is released and destroyed at the end. The context
// is the shared state: HviReportProgress turns the host's cancel mark into context->cancelled, and
// HviDeliverObject turns that into a result for the import step. Reports go to the caller
// instance's error function, first as bare ids and with text only when it asks for details.
void HviInitContext(HviImportContext* context, HviInstance* instance, const HviImportRequest* request,
                    const void* memory, uint32_t memorySize) {
    *context = HviImportContext{};
    context->instance = instance;
    context->flags = int16_t(request->flags);
    plat::CopyTruncated(context->path, sizeof context->path, request->path ? request->path : "");
    context->callbacks = request->callbacks;
    context->hostContext = request->hostContext;
    // Only the pointer is kept here, so the request's option text must stay valid until the run
    // ends.
    context->options = request->options;
    context->memoryData = static_cast<const uint8_t*>(memory);
    context->memorySize = memory ? memorySize : 0;
    // Zero is a valid descriptor, so the closed state has to be negative; the raw read and seek
    // functions test for that.
    context->rawHandle = -1;
    context->status.stage = 1;
    context->status.moduleId = int16_t(instance->moduleId);
    context->status.owner = instance->ownerWindow;
}

// A callback answer of 0 stops the run and takes precedence over a pending cancel. With no
// callback the object counts as accepted, and only the cancel mark can stop the run.
int32_t HviDeliverObject(HviImportContext* context, HviObject* object) {
    object->inputPosition = context->inputPosition;
    const HviFunctionTable* table = context->callbacks;
    if (table != nullptr && table->ReceiveObject != nullptr &&
        table->ReceiveObject(object, context->hostContext) == 0)
        return HviResult::AbortedByHost;
    return context->cancelled ? HviResult::Cancelled : HviResult::Ok;
}

// The marker takes the same path as real objects, so this too can answer AbortedByHost or
// Cancelled. It lives on the stack and is gone once the call returns.
int32_t HviSendEndMarker(HviImportContext* context) {
    HviObject marker{};
    marker.kind = int32_t(HviObjectKind::EndOfObjects);
    return HviDeliverObject(context, &marker);
}

void HviCallStatus(HviImportContext* context) {
    const HviFunctionTable* table = context->callbacks;
    if (table != nullptr && table->Status != nullptr)
        table->Status(context, context->hostContext, 0, &context->status);
}

void HviReportProgress(HviImportContext* context) {
    int percentage = 0;
    // An empty or unknown size stays at 0 percent instead of dividing by zero. Adding 0.5 rounds
    // to the nearest whole: position 2 of 3 gives 67.17, cut to 67, and a fraction of 0.67.
    if (context->inputSize != 0)
        percentage = int(double(context->inputPosition) / double(context->inputSize) * 100.0 + 0.5);
    if (context->statusDialog != nullptr)
        plat::SendDlgItemMessage(context->statusDialog, 100, plat::WM_USER + 1, plat::WPARAM(percentage), 0);
    context->status.stage = 3;
    context->status.fraction = percentage * 0.01;
    HviCallStatus(context);
    // The mark is only ever set here, not cleared, so one cancel answer holds for later deliveries
    // even if the host resets its field.
    if (context->status.cancel != 0)
        context->cancelled = true;
}

void HviPumpMessages(HviImportContext* context) {
    if ((context->flags & HviRequestFlag::PumpMessages) == 0)
        return;
    plat::MSG msg{};
    // The null window takes messages for any window of this thread, and the loop ends once the
    // queue is empty. Dispatching runs window procedures, so context fields may change during this
    // call.
    while (plat::PeekMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
        plat::TranslateMessage(&msg);
        plat::DispatchMessage(&msg);
    }
}

int32_t HviDialogCreated(HviImportContext* context, plat::HWND dialog) {
    const HviFunctionTable* table = context->callbacks;
    if (table == nullptr || table->DialogCreated == nullptr)
        return 1;
    return table->DialogCreated(dialog, context);
}

void HviBeginRun(HviImportContext* context) {
    if (context->flags & HviRequestFlag::WaitCursor)
        context->savedCursor = plat::SetCursor(plat::LoadCursor(nullptr, plat::IDC_WAIT));
    // A missing status dialog is only a warning: the run goes on, and HviReportProgress checks for
    // the null window.
    if ((context->flags & HviRequestFlag::StatusDialog) && !HviShowStatusDialog(context))
        HVI_REPORT(context, HVI_MSG_STATUS_DIALOG, HVI_REPORT_WARNING);
    if (context->flags & HviRequestFlag::DisableParent)
        plat::EnableWindow(context->instance->ownerWindow, false);
}

void HviEndRun(HviImportContext* context) {
    // The owner is enabled before the status dialog goes, since a disabled window cannot take over
    // activation from it.
    if (context->flags & HviRequestFlag::DisableParent)
        plat::EnableWindow(context->instance->ownerWindow, true);
    HviDestroyStatusDialog(context);
    if (context->savedCursor != nullptr) {
        plat::SetCursor(static_cast<plat::HCURSOR>(context->savedCursor));
        context->savedCursor = nullptr;
    }
}

// ---- the run ----

namespace {

// begun tells HviRunImport whether HviEndRun is still owed if a step throws. It is true while the
// test and import run, and false during prepare and options, which come before any set-up.
int32_t RunSteps(HviImportContext* context, const HviFilterDescriptor& filter, bool& begun) {
    const HviImportSteps& steps = filter.steps;
    int32_t result = steps.prepare ? steps.prepare(context) : HviResult::Ok;
    if (result == HviResult::Ok && steps.options)
        result = steps.options(context);
    if (result != HviResult::Ok)
        return result;
    HviBeginRun(context);
    begun = true;
    // A filter without a test step can't answer NotThisFormat here. A request with the Test flag
    // but not Import ends with Ok once the test passes.
    const bool test = steps.test && (filter.testAlways || (context->flags & HviRequestFlag::Test));
    if (test && !steps.test(context)) {
        result = HviResult::NotThisFormat;
    } else if (context->flags & HviRequestFlag::Import) {
        if (filter.statusFromStart)
            context->status.stage = 1;
        HviCallStatus(context);
        result = steps.import ? steps.import(context) : HviResult::Ok;
        // The closing status is sent whatever result the import step returned; only an exception
        // skips it.
        context->status.stage = 4;
        HviCallStatus(context);
    }
    HviEndRun(context);
    begun = false;
    return result;
}

} // namespace

int32_t HviRunImport(HviInstance* instance, const HviImportRequest* request, const void* data,
                     uint32_t size) {
    const HviFilterDescriptor& filter = kHviFilter;
    HviImportContext* context = filter.context.create();
    if (context == nullptr) {
        HviReportError(instance, __FILE__, __LINE__, HVI_MSG_GLOBAL_MEMORY, nullptr, HVI_REPORT_ERROR);
        return HVI_MSG_GLOBAL_MEMORY;
    }
    HviInitContext(context, instance, request, data, size);
    bool begun = false;
    int32_t result;
    try {
        result = RunSteps(context, filter, begun);
    } catch (...) {
        if (begun)
            HviEndRun(context);
        HviReportError(instance, __FILE__, __LINE__, HVI_MSG_GLOBAL_MEMORY, nullptr, HVI_REPORT_ERROR);
        result = HVI_MSG_GLOBAL_MEMORY;
    }
    // Runs even when prepare failed halfway, so a release step must cope with things that were
    // never opened. It stands outside the try block and therefore must not throw.
    if (filter.steps.release)
        filter.steps.release(context);
    filter.context.destroy(context);
    return result;
}

// Accepts null arrays and may be called twice. Only the control point bit is cleared; coefficients
// and their 0x02 bit stay.
void HviFreeHeaderGeoref(HviHeaderGeoref* block) {
    delete[] block->source;
    delete[] block->target;
    block->source = block->target = nullptr;
    block->count = 0;
    block->flags &= ~1;
}

// The block is overwritten without freeing, so arrays it already owns must be released first. The
// points are copied, which lets the caller free the georef afterwards.
bool HviCopyGeoref(unsigned flags, HviHeaderGeoref* block, const Geoxform::GEOREF& georef) {
    *block = HviHeaderGeoref{};
    if (flags & Geoxform::REF_READ_COEFFICIENTS) {
        block->flags |= 0x02;
        block->A = georef.A;
        block->B = georef.B;
        block->C = georef.C;
        block->D = georef.D;
        block->E = georef.E;
        block->F = georef.F;
    }
    if ((flags & Geoxform::REF_READ_CONTROLS) && georef.nPoints > 0 && georef.pSource && georef.pTarget) {
        const size_t n = size_t(georef.nPoints);
        // Points are stored as x, y pairs: 3 points need 6 doubles, and point 1 sits at indexes 2
        // and 3.
        block->source = new (std::nothrow) double[2 * n];
        block->target = new (std::nothrow) double[2 * n];
        // One array may have been allocated when the other failed; the free function handles
        // either case.
        if (block->source == nullptr || block->target == nullptr) {
            HviFreeHeaderGeoref(block);
            return false;
        }
        for (size_t i = 0; i < n; ++i) {
            block->source[2 * i] = georef.pSource[i].x;
            block->source[2 * i + 1] = georef.pSource[i].y;
            block->target[2 * i] = georef.pTarget[i].x;
            block->target[2 * i + 1] = georef.pTarget[i].y;
        }
        block->count = georef.nPoints;
        block->flags |= 0x01;
    }
    return true;
}

bool HviReadReference(HviImportContext* context, HviObject* header) {
    // Memory input has no file whose reference could be looked up, which is not an error.
    if (context->memoryData != nullptr)
        return true;
    Geoxform::GEOREF georef{};
    unsigned flags = 0;
    // A failed read is reported but does not end the import; flags starts at 0, so only parts the
    // reader marked reach the header.
    if (!Geoxform::GeoxformRefFileReadEx(context->path, &header->projection, &header->datum,
                                         &header->datumParams, &georef, &flags))
        HVI_REPORT(context, HVI_MSG_REFERENCE_FILE, HVI_REPORT_REFERENCE);
    if (flags & Geoxform::REF_READ_PROJECTION)
        header->headerFlags |= HVIHDR_PROJECTION;
    if (flags & Geoxform::REF_READ_DATUM)
        header->headerFlags |= HVIHDR_DATUM;
    if (flags & (Geoxform::REF_READ_COEFFICIENTS | Geoxform::REF_READ_CONTROLS)) {
        header->headerFlags |= HVIHDR_GEOREF;
        const bool copied = HviCopyGeoref(flags, &header->georef, georef);
        // Freed before the result is checked, so the failure return below does not leak the
        // control points.
        Geoxform::RefFreeControls(&georef);
        if (!copied) {
            HVI_REPORT(context, HVI_MSG_GLOBAL_MEMORY, HVI_REPORT_ERROR);
            return false;
        }
    } else {
        Geoxform::RefFreeControls(&georef);
    }
    return true;
}

// The order is min x, max y, max x, min y. The bounds start inside out so that the first point
// sets all four: (5, 7) gives 5, 7, 5, 7, and adding (2, 9) gives 2, 9, 5, 7.
void HviEmptyRect(double rect[4]) {
    const double big = std::numeric_limits<double>::max();
    rect[0] = big;
    rect[1] = -big;
    rect[2] = -big;
    rect[3] = big;
}

// fmin and fmax ignore a NaN operand, so a NaN coordinate leaves the bounds as they were.
void HviExtendRect(double rect[4], double x, double y) {
    rect[0] = std::fmin(rect[0], x);
    rect[2] = std::fmax(rect[2], x);
    rect[3] = std::fmin(rect[3], y);
    rect[1] = std::fmax(rect[1], y);
}

// ---- reports ----

std::string HviMessageText(uint16_t messageId) {
    char text[512];
    if (HviLoadString(messageId, text, sizeof text) > 0)
        return text;
    return messageId == HVI_MSG_GLOBAL_MEMORY ? "Out of global memory"
                                              : "Unable to load error message string";
}

// True means the caller may go on. A report with the failure bit answers false in every case, and
// an abort answer makes even a warning false.
bool HviReportError(const HviInstance* instance, const char* sourceFile, int sourceLine, uint16_t messageId,
                    const char* text, uint16_t flags) {
    HVCallerInstance* caller = HVGetCallerInstancePtr();
    if (caller == nullptr)
        return false;
    const bool failure = (flags & HVERR_FAILURE) != 0;
    HVErrorFunc function = caller->GetErrorFunc();
    if (function == nullptr)
        return !failure;
    _HVERRINFO info{};
    info.wFlags = flags;
    info.wMessageID = messageId;
    info.wModuleID = instance ? instance->moduleId : 0;
    info.wEventID = instance ? instance->moduleClass : HVPLUGIN_CLASS_IMPORT_FILTER;
    int answer = function(&info);
    if (answer == HVERR_ANSWER_DETAILS) {
        // Given text wins over the id's own string. The local must outlive the second call,
        // because info holds a bare pointer into it.
        const std::string message = text ? std::string(text) : (messageId ? HviMessageText(messageId) : "");
        info.hInstance = HviModule();
        info.pszModule = HviShortName();
        info.pszSourceFile = sourceFile;
        info.nSourceLine = sourceLine;
        info.pszMessage = message.c_str();
        info.pszHelpFile = caller->GetHelpFileNamePtr();
        info.wFlags = uint16_t(flags | HVERR_DETAILS);
        answer = function(&info);
    }
    if (answer == HVERR_ANSWER_ABORT)
        return false;
    return !failure;
}

bool HviReportFileError(HviImportContext* context, const char* sourceFile, int sourceLine, uint16_t messageId,
                        int inputLine, uint16_t flags) {
    std::string text = HviMessageText(messageId);
    text += "\r\n";
    text += context->path;
    if (inputLine != 0) {
        text += HviString(HVI_STR_LINE_LABEL, " Line ");
        text += std::to_string(inputLine);
    }
    return HviReportError(context->instance, sourceFile, sourceLine, messageId, text.c_str(), flags);
}

bool HviSendVersionNote(const HviInstance* instance, const char* version) {
    char path[256];
    const uint32_t n = plat::GetModuleFileName(HviModule(), path, sizeof path);
    // A result that fills the buffer means the path was cut off, so no note is sent.
    if (n == 0 || n >= sizeof path)
        return false;
    std::string text = "Version: ";
    text += version;
    text += "\r\n";
    text += path;
    return HviReportError(instance, __FILE__, __LINE__, 0, text.c_str(), HVI_REPORT_VERSION);
}
