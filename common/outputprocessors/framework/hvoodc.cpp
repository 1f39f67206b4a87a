// The export context: its creation from the host's request, its end (the
// file is kept only when every write succeeded and nobody cancelled), push
// and pop, the drawing state the host sets, and the mapping slots.
#include "hvoout.h"

#include <cmath>
#include <cstring>
#include <new>

#include <platform/base/Kernel.h>
#include <platform/ui/Input.h>
#include <platform/ui/Window.h>

HvoOdc::HvoOdc() {
    // Zero bytes give null pointers, clear flags and no cancellation, on which the release
    // functions rely when creation stops early. This needs com to remain plain data without
    // constructors of its own.
    std::memset(&com, 0, sizeof com);
}

namespace {

// The gate for the drawing slots: a null result means the handle does not lead to an export
// context. CreateExportODC sets the kind, and DeleteODC resets it.
HvoOdc* Live(HVOODC handle) {
    HvoOdc* odc = HvoOdcFrom(handle);
    return odc && odc->odcKind == HVO_ODC_EXPORT ? odc : nullptr;
}

void InitCommon(HvoOdc* odc, HvoInstance* inst, const char* file, HvoExportRequest* request) {
    _HVOCOM& c = odc->com;
    c.instance = inst;
    c.controlOptions = request->controlOptions;
    c.ownerWindow = request->ownerWindow ? request->ownerWindow : inst->ownerWindow;
    // Zero is a valid file descriptor, so the cleared field is not enough to say that no file is
    // open.
    c.fileHandle = -1;
    std::snprintf(c.fileName, sizeof c.fileName, "%s", file);
    c.statusTick = plat::GetTickCount();
    c.processorEntry = request->opEntry;
    // The pointer is kept, not the text. The caller's option string must stay alive for as long as
    // options are read from this context.
    c.optionString = request->options;
    c.initDialogCallback = request->initDialogCallback;
    c.notifyCallback = request->notifyCallback;
    c.appData = request->appData;
    c.progress.wType = HVO_PROGRESS_START;
    c.progress.wModuleID = inst->moduleId;
    c.progress.wEventID = 2;
    c.progress.hParentWnd = inst->ownerWindow;
    c.progress.pszTitle = g_hvoProcessor.formatName;
    c.progress.pszDescription = "";
    c.progress.pInternal = odc;
    // The doubled percent sign survives the formatting, so the stored format reads %.16lG.
    std::snprintf(c.numberFormat, sizeof c.numberFormat, "%%.%dlG", 16);
    c.referencePending = 1;
    c.georef.Method = Geoxform::GEOREF_NONE;
    // Hands the caller a way to ask about cancellation. The context pointer stored in the request
    // is valid until DeleteODC, or until creation fails.
    request->cancelCheck = HvoIsCancelled;
    request->commonContext = &c;
}

hvs::tagGRECT FromInts(const int32_t box[4]) {
    return {double(box[0]), double(box[1]), double(box[2]), double(box[3])};
}

void CopyRequest(HvoOdc* odc, const HvoExportRequest* r) {
    // One flag selects the real or the integer form for both boxes; the world box has just the
    // real form.
    const bool real = (r->controlOptions & HVO_CTL_REAL_BOXES) != 0;
    odc->logicalResolution = r->logicalResolution;
    odc->drawingBox = real ? r->logBox : FromInts(r->logBoxInt);
    odc->scalingBox = real ? r->scaleLogBox : FromInts(r->scaleLogBoxInt);
    odc->worldBox = r->worldBox;
    odc->scale = r->scale;
    odc->originX = r->originX;
    odc->originY = r->originY;
    odc->gdc = r->gdc;
}

// These four are needed to build the transform and apply it to points; checking them once spares
// the later calls a null test.
bool ServicesUsable(const IMAFNTAB* s) {
    return s->IdentityGMat3 && s->TranslateGMat3 && s->ScaleGMat3 && s->TransformPoints;
}

// Frees what the context owns but not the context itself. The fields are left empty, so calling it
// again does no harm.
void ReleaseOwned(HvoOdc* odc) {
    HvoClearStore(&odc->com);
    delete odc->clip;
    odc->clip = nullptr;
    odc->fillBitmap.clear();
}

void FreeSavedChain(HvoOdc* odc) {
    while (HvoOdc* s = odc->saved) {
        // The next link is read before its owner is deleted.
        odc->saved = s->saved;
        ReleaseOwned(s);
        delete s;
    }
}

// Tells the host about a stage of the export. The block sits on the stack, so the callback must
// not keep its address.
void Notify(HvoOdc* odc, uint16_t stage) {
    _HVOCOM& c = odc->com;
    if (!c.notifyCallback)
        return;
    c.progress.wType = stage;
    HvoProgressBlock block{&c.progress, c.appData, HvoBytesWritten(odc)};
    c.notifyCallback(&c, HVO_NOTIFY_PROGRESS, &block);
    // A cancellation sticks: the flag is set here but not cleared when a later notification comes
    // back without one.
    if (c.progress.bCancelled)
        c.cancelFlag = 1;
}

// For a context whose creation failed. It does not undo HvoStartControls, which therefore has to
// come after the last step that can fail.
void Discard(HvoOdc* odc) {
    HvoDiscardOutput(odc);
    ReleaseOwned(odc);
    delete odc;
}

// Builds the context in a fixed order: checks, common fields, services, the processor's Prepare,
// the output file, its Begin, and the controls last. A failure on the way discards what exists and
// returns null. The handle returned is the address of the com member, which HvoOdcFrom turns back
// into the context.
HVOODC CreateExportODC(HVOINSTANCE handle, const char* file, HvoExportRequest* request,
                       const IMAFNTAB* services, HvoFunctionTable* gdcTable) {
    auto* inst = static_cast<HvoInstance*>(handle);
    if (!HvoValidateInstance(inst))
        return nullptr;
    if (!file || !request || !gdcTable || !services) {
        HvoReportError(inst, "hvocom", __LINE__, HVO_MSG_BAD_INSTANCE, nullptr, HVO_FLAGS_ERROR);
        return nullptr;
    }
    // A name the context cannot hold whole would write another file.
    if (std::strlen(file) >= sizeof(_HVOCOM::fileName) || !*file) {
        HvoReportError(inst, "hvoio", __LINE__, HVO_MSG_OPEN_FAILED, nullptr, HVO_FLAGS_ERROR);
        return nullptr;
    }
    HvoOdc* odc = g_hvoProcessor.NewOdc();
    if (!odc) {
        HvoReportError(inst, "hvocom", __LINE__, HVO_MSG_NO_LOCAL_MEMORY, nullptr, HVO_FLAGS_ERROR);
        return nullptr;
    }
    InitCommon(odc, inst, file, request);
    CopyRequest(odc, request);
    odc->services = services;
    odc->clip = new (std::nothrow) CImaPolygon();
    if (!odc->clip || !ServicesUsable(services)) {
        Discard(odc);
        HvoReportError(inst, "hvocom", __LINE__, HVO_MSG_CANNOT_CREATE, nullptr, HVO_FLAGS_ERROR);
        return nullptr;
    }
    *gdcTable = HvoMakeTable();
    services->IdentityGMat3(&odc->transform);
    // From here on Live accepts the handle, so Prepare and Begin run with the kind already set.
    odc->odcKind = HVO_ODC_EXPORT;
    // Prepare receives this by reference and can clear it to suppress the general message.
    bool report = true;
    if (!g_hvoProcessor.Prepare(odc, report)) {
        Discard(odc);
        if (report)
            HvoReportError(inst, "hvocom", __LINE__, HVO_MSG_CANNOT_CREATE, nullptr, HVO_FLAGS_ERROR);
        return nullptr;
    }
    if (!HvoOpenOutput(odc)) {
        Discard(odc);
        return nullptr;
    }
    _HVOCOM& c = odc->com;
    if (c.notifyCallback) {
        // The flag value holds for the start notification alone and is reset straight after it.
        c.progress.wFlags = 2;
        c.progress.pszDescription = "Writing file";
        Notify(odc, HVO_PROGRESS_START);
        c.progress.wFlags = 0;
    }
    // Runs with the output already open, so Discard has to get rid of the file as well if Begin
    // fails.
    if (g_hvoProcessor.Begin && !g_hvoProcessor.Begin(odc)) {
        Discard(odc);
        HvoReportError(inst, "hvocom", __LINE__, HVO_MSG_CANNOT_CREATE, nullptr, HVO_FLAGS_ERROR);
        return nullptr;
    }
    // Comes last because the failure paths above do not call HvoEndControls; an earlier start
    // could leave the owner window disabled.
    HvoStartControls(odc);
    return &odc->com;
}

// Returns 1 only when HvoCloseOutput reports success for an export context. The context is freed
// in any case, so the handle is dead after this call whatever the result.
int32_t DeleteODC(HVOODC handle) {
    HvoOdc* odc = HvoOdcFrom(handle);
    if (!odc)
        return 0;
    int32_t result = 0;
    if (odc->odcKind == HVO_ODC_EXPORT) {
        FreeSavedChain(odc);
        // A cancelled export skips Finish. A processor without a Finish counts as finished.
        bool finished = !odc->com.cancelFlag && (!g_hvoProcessor.Finish || g_hvoProcessor.Finish(odc));
        Notify(odc, HVO_PROGRESS_END);
        // The cancel flag is read again because the end notification just above is the host's last
        // chance to set it.
        result = HvoCloseOutput(odc, finished && !odc->com.cancelFlag) ? 1 : 0;
        HvoEndControls(odc);
    } else {
        HvoReport(odc, HVO_MSG_INTERNAL, HVO_FLAGS_ERROR, "hvocom");
        FreeSavedChain(odc);
    }
    HvoDiscardOutput(odc);
    ReleaseOwned(odc);
    odc->odcKind = 0;
    delete odc;
    return result;
}

// The copy's store starts empty; HvoCopyStore fills it with its own items.
void DetachStore(_HVOCOM& c) {
    // Nothing is freed here: in a copied context these pointers still belong to the source, and
    // freeing them would release the same memory twice.
    c.storeFlags = 0;
    c.block = nullptr;
    c.blockLength = 0;
    c.text = nullptr;
    c.namedIds = nullptr;
    c.georef.pSource = nullptr;
    c.georef.pTarget = nullptr;
    c.georef.nPoints = 0;
}

// Puts a copy of the context on the saved chain and goes on with the original, so the host's
// handle stays the same. Returns 1 on success; on failure the live context and its chain are as
// before.
int32_t PushODC(HVOODC handle) {
    HvoOdc* odc = Live(handle);
    if (!odc)
        return 0;
    HvoOdc* copy = nullptr;
    try {
        copy = odc->Clone();
    } catch (const std::bad_alloc&) {
        HvoReport(odc, HVO_MSG_NO_LOCAL_MEMORY, HVO_FLAGS_ERROR, "hvocom");
        return 0;
    }
    // The clone carries the original's pointers. Both this one and the store's must be cleared
    // before a failure path calls ReleaseOwned on the copy, or the live context would lose its
    // data.
    copy->clip = nullptr;
    DetachStore(copy->com);
    copy->clip = new (std::nothrow) CImaPolygon();
    if (!copy->clip || !HvoCopyStore(copy, odc)) {
        if (copy->clip)
            HvoReport(odc, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR, "hvocom");
        ReleaseOwned(copy);
        delete copy;
        return 0;
    }
    try {
        *copy->clip = *odc->clip;
    } catch (const std::bad_alloc&) {
        HvoReport(odc, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR, "hvocom");
        ReleaseOwned(copy);
        delete copy;
        return 0;
    }
    // The copy is linked in only when it is complete. The newest copy is at the head, so contexts
    // come back in reverse order.
    copy->saved = odc->saved;
    odc->saved = copy;
    return 1;
}

int32_t PopODC(HVOODC handle) {
    HvoOdc* odc = Live(handle);
    if (!odc)
        return 0;
    HvoOdc* s = odc->saved;
    if (!s) {
        HvoReport(odc, HVO_MSG_NOTHING_PUSHED, HVO_FLAGS_ERROR, "hvocom");
        return 0;
    }
    // These five belong to the running export and not to the drawing state. If the user cancels
    // after a push, restoring the saved flag of 0 would undo the cancellation and let the file be
    // kept.
    const uint32_t tick = odc->com.statusTick;
    const int32_t gauge = odc->com.gaugePosition;
    const int32_t cancel = odc->com.cancelFlag;
    const _HVPROGRESS progress = odc->com.progress;
    const plat::HWND dialog = odc->com.statusDialog;
    // The live store and polygon must go before AssignFrom overwrites their pointers, or they
    // would leak.
    ReleaseOwned(odc);
    // Called while odc still has its state from before the pop; after the next statement that
    // state is gone.
    s->KeepAcrossPop(*odc);
    odc->AssignFrom(*s);
    odc->com.statusTick = tick;
    odc->com.gaugePosition = gauge;
    odc->com.cancelFlag = cancel;
    odc->com.progress = progress;
    odc->com.statusDialog = dialog;
    // The saved copy's store and polygon now belong to the live context.
    DetachStore(s->com);
    s->clip = nullptr;
    delete s;
    return 1;
}

void* GetAssociatedDC(HVOODC) {
    return nullptr;
}

// Keeps the number without checking or applying it. The result is 1 even when the handle is not a
// live context.
int32_t SetMapMode(HVOODC h, int32_t mode) {
    if (HvoOdc* o = Live(h))
        o->mapMode = mode;
    return 1;
}
int32_t GetMapMode(HVOODC h) {
    HvoOdc* o = Live(h);
    return o ? o->mapMode : 0;
}
int32_t SetWindow(HVOODC h, POINT* origin, POINT* extent) {
    // Either pointer may be null, which leaves that half of the window as it was.
    if (HvoOdc* o = Live(h)) {
        if (origin)
            o->windowOrg = *origin;
        if (extent)
            o->windowExt = *extent;
    }
    return 1;
}
int32_t GetWindow(HVOODC h, POINT* origin, POINT* extent) {
    // When the handle is not live the outputs are left untouched although the result is still 1,
    // so the caller should set them beforehand.
    if (HvoOdc* o = Live(h)) {
        if (origin)
            *origin = o->windowOrg;
        if (extent)
            *extent = o->windowExt;
    }
    return 1;
}

// Shared answer of the four slots below: a warning, the result 0, and the caller's points left as
// they were.
int32_t RefuseMapping(HVOODC h, uint16_t message) {
    HvoReport(Live(h), message, HVO_FLAGS_WARNING, "hvocom");
    return 0;
}
int32_t SetViewport(HVOODC h, POINT*, POINT*) {
    return RefuseMapping(h, HVO_MSG_NO_VIEWPORT);
}
int32_t GetViewport(HVOODC h, POINT*, POINT*) {
    return RefuseMapping(h, HVO_MSG_NO_VIEWPORT);
}
int32_t LogToDev(HVOODC h, POINT*, POINT*, int32_t) {
    return RefuseMapping(h, HVO_MSG_NO_LOGTODEV);
}
int32_t DevToLog(HVOODC h, POINT*, POINT*, int32_t) {
    return RefuseMapping(h, HVO_MSG_NO_DEVTOLOG);
}

// A setter marks the pen or brush changed only when the value changes.
template <class T> int32_t Store(HVOODC h, T HvoOdc::*field, T value, int32_t HvoOdc::*dirty) {
    if (HvoOdc* o = Live(h)) {
        // Setting the same colour twice in a row thus marks the pen once. The flag is raised here
        // and not lowered.
        if (o->*field != value) {
            o->*field = value;
            o->*dirty = 1;
        }
    }
    return 1;
}
template <class T> T Fetch(HVOODC h, T HvoOdc::*field) {
    HvoOdc* o = Live(h);
    // A handle that is not live yields 0, which cannot be told from a stored 0.
    return o ? o->*field : T{};
}

// The line setters mark the pen, the fill setters further down the brush. A new attribute must
// name the right flag, or its change goes unnoticed.
int32_t SetLineColor(HVOODC h, uint32_t v) {
    return Store(h, &HvoOdc::lineColor, v, &HvoOdc::penDirty);
}
uint32_t GetLineColor(HVOODC h) {
    return Fetch(h, &HvoOdc::lineColor);
}
int32_t SetLineBkColor(HVOODC h, uint32_t v) {
    return Store(h, &HvoOdc::lineBkColor, v, &HvoOdc::penDirty);
}
uint32_t GetLineBkColor(HVOODC h) {
    return Fetch(h, &HvoOdc::lineBkColor);
}
int32_t SetLineBkMode(HVOODC h, int32_t v) {
    return Store(h, &HvoOdc::lineBkMode, v, &HvoOdc::penDirty);
}
int32_t GetLineBkMode(HVOODC h) {
    return Fetch(h, &HvoOdc::lineBkMode);
}
int32_t SetLineStyle(HVOODC h, int32_t v) {
    return Store(h, &HvoOdc::lineStyle, v, &HvoOdc::penDirty);
}
int32_t GetLineStyle(HVOODC h) {
    return Fetch(h, &HvoOdc::lineStyle);
}
int32_t SetLineWidth(HVOODC h, int32_t v) {
    return Store(h, &HvoOdc::lineWidth, v, &HvoOdc::penDirty);
}
int32_t GetLineWidth(HVOODC h) {
    return Fetch(h, &HvoOdc::lineWidth);
}
int32_t SetFillColor(HVOODC h, uint32_t v) {
    return Store(h, &HvoOdc::fillColor, v, &HvoOdc::brushDirty);
}
uint32_t GetFillColor(HVOODC h) {
    return Fetch(h, &HvoOdc::fillColor);
}
int32_t SetFillBkColor(HVOODC h, uint32_t v) {
    return Store(h, &HvoOdc::fillBkColor, v, &HvoOdc::brushDirty);
}
uint32_t GetFillBkColor(HVOODC h) {
    return Fetch(h, &HvoOdc::fillBkColor);
}
int32_t SetFillBkMode(HVOODC h, int32_t v) {
    return Store(h, &HvoOdc::fillBkMode, v, &HvoOdc::brushDirty);
}
int32_t GetFillBkMode(HVOODC h) {
    return Fetch(h, &HvoOdc::fillBkMode);
}
int32_t SetFillStyle(HVOODC h, int32_t v) {
    return Store(h, &HvoOdc::fillStyle, v, &HvoOdc::brushDirty);
}
int32_t GetFillStyle(HVOODC h) {
    return Fetch(h, &HvoOdc::fillStyle);
}

int32_t SetFillBitmap(HVOODC h, const void* bytes, int32_t length) {
    HvoOdc* o = Live(h);
    if (!o || length < 0 || (length > 0 && !bytes))
        return 0;
    try {
        // The copy is complete before the swap, so running out of memory keeps the previous
        // bitmap. A length of 0 clears it.
        std::vector<uint8_t> copy(static_cast<const uint8_t*>(bytes),
                                  static_cast<const uint8_t*>(bytes) + length);
        o->fillBitmap.swap(copy);
    } catch (const std::bad_alloc&) {
        HvoReport(o, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR, "hvocom");
        return 0;
    }
    // Marked without comparing the bytes, unlike the simple attributes.
    o->brushDirty = 1;
    return 1;
}

// Meant for two calls: with a null buffer it returns the size in bytes, then it fills a buffer
// that must be at least that large. 0 means no bitmap or no live context.
int32_t GetFillBitmap(HVOODC h, void* out) {
    HvoOdc* o = Live(h);
    if (!o || o->fillBitmap.empty())
        return 0;
    if (out)
        std::memcpy(out, o->fillBitmap.data(), o->fillBitmap.size());
    return static_cast<int32_t>(o->fillBitmap.size());
}

int32_t SetFillPatternOrg(HVOODC h, const POINT* p) {
    HvoOdc* o = Live(h);
    // POINT is compared member by member, so an unchanged origin does not mark the brush.
    if (o && p && (o->patternOrg.x != p->x || o->patternOrg.y != p->y)) {
        o->patternOrg = *p;
        o->brushDirty = 1;
    }
    return 1;
}
int32_t GetFillPatternOrg(HVOODC h, POINT* p) {
    HvoOdc* o = Live(h);
    if (o && p)
        *p = o->patternOrg;
    return 1;
}

int32_t SetClipPolygon(HVOODC h, const CImaPolygon* polygon) {
    HvoOdc* o = Live(h);
    if (!o)
        return 0;
    // The old polygon is deleted first, so the argument must not be the context's own one. If
    // memory runs out the clip stays null, which HvoClipHeld reads as no clipping. A null argument
    // sets an empty polygon with the same meaning.
    delete o->clip;
    o->clip = nullptr;
    try {
        o->clip = polygon ? new CImaPolygon(*polygon) : new CImaPolygon();
    } catch (const std::bad_alloc&) {
        HvoReport(o, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR, "hvocom");
        return 0;
    }
    return 1;
}

int32_t MetaData(HVOODC h, int32_t type, const void* record) {
    HvoOdc* o = Live(h);
    if (!o)
        return 0;
    // The processor names the types it wants as bits: type 3 is tested with 1 << 3 = 8. Unwanted
    // types succeed without being stored. The range test comes first because a shift by a negative
    // count or by 32 and more is undefined.
    if (type < 0 || type > 31 || !(g_hvoProcessor.metaTypes & (1u << type)))
        return 1;
    return HvoStoreMeta(o, type, record) ? 1 : 0;
}

void BeginPrimitive(HVOODC h) {
    if (HvoOdc* o = Live(h))
        HvoBeginPrimitive(o);
}

// The metadata describes a single primitive, so it must be sent again for the next one. Pointers
// obtained from HvoFindNamedID end here too.
void EndPrimitive(HVOODC h) {
    if (HvoOdc* o = Live(h))
        HvoClearStore(&o->com);
}

} // namespace

void HvoStartControls(HvoOdc* odc) {
    _HVOCOM& c = odc->com;
    // The previous cursor is kept for HvoEndControls to put back.
    if (c.controlOptions & HVO_CTL_WAIT_CURSOR)
        c.savedCursor = plat::SetCursor(plat::LoadCursor(nullptr, plat::IDC_WAIT));
    if (c.controlOptions & HVO_CTL_STATUS_DIALOG) {
        // An export can go on without its dialog, so this is a warning and not a failure.
        if (!HvoShowStatusDialog(odc))
            HvoReport(odc, HVO_MSG_NO_STATUS_DIALOG, HVO_FLAGS_WARNING, "hvocom");
    }
    if ((c.controlOptions & HVO_CTL_DISABLE_OWNER) && c.ownerWindow)
        plat::EnableWindow(c.ownerWindow, plat::FALSE);
}

void HvoEndControls(HvoOdc* odc) {
    _HVOCOM& c = odc->com;
    // The owner is enabled before the dialog is destroyed, so that it can take the activation
    // back. Uses the same condition as the start, so a window that was not disabled is left alone.
    if ((c.controlOptions & HVO_CTL_DISABLE_OWNER) && c.ownerWindow)
        plat::EnableWindow(c.ownerWindow, plat::TRUE);
    HvoDestroyStatusDialog(odc);
    if (c.savedCursor)
        plat::SetCursor(static_cast<plat::HCURSOR>(c.savedCursor));
    // Cleared so that a second call does not set the old cursor again.
    c.savedCursor = nullptr;
}

int32_t HvoIsCancelled(_HVOCOM* com) {
    return com ? com->cancelFlag : 0;
}

bool HvoStandardCaps(const HvoOdc* odc, int32_t index, int32_t& answer) {
    // Keeps the division below away from zero; LOGPIXELSX and LOGPIXELSY still report the stored
    // value.
    const int32_t resolution = odc->logicalResolution > 0 ? odc->logicalResolution : 1;
    switch (index) {
    case plat::TECHNOLOGY:
        answer = 5;
        return true;
    case plat::HORZSIZE:
    case plat::VERTSIZE:
        // The full int32_t range in millimetres, rounded: at 1000 units per inch it is 2147483.647
        // inches, or 54546194.
        answer = static_cast<int32_t>(2147483647.0 / resolution * 25.4000508 + 0.5);
        return true;
    case plat::HORZRES:
    case plat::VERTRES:
        answer = 2147483647;
        return true;
    case plat::ASPECTX:
    case plat::ASPECTY:
        answer = 100;
        return true;
    case plat::ASPECTXY:
        // The diagonal of the 100 by 100 aspect: 100 times the square root of 2 is 141.4.
        answer = 141;
        return true;
    case plat::LOGPIXELSX:
    case plat::LOGPIXELSY:
        answer = odc->logicalResolution;
        return true;
    default:
        // False means not answered here, and answer is left untouched.
        return false;
    }
}

bool HvoClipHeld(const HvoOdc* odc) {
    // An empty polygon and a missing one both mean that there is no clipping.
    return odc->clip && odc->clip->GetNumContours() > 0;
}

// One NaN or infinite coordinate is enough to fail the whole array; an empty array passes.
bool HvoFinite(const hvs::tagGPOINT* points, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
            return false;
    return true;
}

void HvoWarnBadCoordinate(HvoOdc* odc) {
    // The mark sits on the output and is set before the report, so a drawing with a thousand bad
    // points gives one warning.
    if (odc->output && !odc->output->coordinateWarned) {
        odc->output->coordinateWarned = true;
        HvoReport(odc, HVO_MSG_BAD_COORDINATE, HVO_FLAGS_WARNING);
    }
}

bool HvoTransformPoints(HvoOdc* odc, const hvs::tagGPOINT* points, size_t n,
                        std::vector<hvs::tagGPOINT>& out) {
    try {
        // Resizing may move or cut the vector, so points must not lie inside out. Callers can
        // reuse one vector, as its old contents are overwritten.
        out.resize(n);
    } catch (const std::bad_alloc&) {
        HvoReport(odc, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR);
        return false;
    }
    if (n)
        odc->services->TransformPoints(&odc->transform, points, out.data(), static_cast<int32_t>(n), 17);
    return true;
}

void HvoFillContextSlots(HvoFunctionTable& t) {
    // The functions have internal linkage, so no other source file can name them; a new slot
    // function in this namespace needs its line here.
    t.CreateExportODC = CreateExportODC;
    t.GetAssociatedDC = GetAssociatedDC;
    t.DeleteODC = DeleteODC;
    t.PushODC = PushODC;
    t.PopODC = PopODC;
    t.SetMapMode = SetMapMode;
    t.GetMapMode = GetMapMode;
    t.SetWindow = SetWindow;
    t.GetWindow = GetWindow;
    t.SetViewport = SetViewport;
    t.GetViewport = GetViewport;
    t.LogToDev = LogToDev;
    t.DevToLog = DevToLog;
    t.SetLineColor = SetLineColor;
    t.GetLineColor = GetLineColor;
    t.SetLineBkColor = SetLineBkColor;
    t.GetLineBkColor = GetLineBkColor;
    t.SetLineBkMode = SetLineBkMode;
    t.GetLineBkMode = GetLineBkMode;
    t.SetLineStyle = SetLineStyle;
    t.GetLineStyle = GetLineStyle;
    t.SetLineWidth = SetLineWidth;
    t.GetLineWidth = GetLineWidth;
    t.SetFillColor = SetFillColor;
    t.GetFillColor = GetFillColor;
    t.SetFillBkColor = SetFillBkColor;
    t.GetFillBkColor = GetFillBkColor;
    t.SetFillBkMode = SetFillBkMode;
    t.GetFillBkMode = GetFillBkMode;
    t.SetFillStyle = SetFillStyle;
    t.GetFillStyle = GetFillStyle;
    t.SetFillBitmap = SetFillBitmap;
    t.GetFillBitmap = GetFillBitmap;
    t.SetFillPatternOrg = SetFillPatternOrg;
    t.GetFillPatternOrg = GetFillPatternOrg;
    t.SetClipPolygon = SetClipPolygon;
    t.MetaData = MetaData;
    t.BeginPrimitive = BeginPrimitive;
    t.EndPrimitive = EndPrimitive;
}
