// Drawing handles: creation for each kind of output, destruction, saved
// states, the caller's extra bytes and the small queries on a handle.
#include "Internal.h"

#include <cstring>
#include <new>
#include <unordered_set>

namespace drawcore {

namespace {

// Holds the addresses of the records in use. As a static inside the function, the set is built at
// its first use, whatever the order in which other files initialise.
std::unordered_set<const _GDC*>& LiveHandles() {
    static std::unordered_set<const _GDC*> handles;
    return handles;
}

// Sets the fields that do not start at zero; the rest rely on the record having been
// value-initialised. kind stays 0 until CreateWith has finished.
void InitialState(_GDC* gdc, ImaInstance* inst, int32_t processor, uint32_t extra) {
    gdc->magic = kGdcMagic;
    gdc->instance = inst;
    gdc->processorIndex = processor;
    gdc->extraCount = extra;
    static_cast<hvs::GMat3&>(gdc->ctm).SetIdentity();
    gdc->markerSize = 0.2;
    gdc->marker = -1;
    gdc->markerSizingMethod = inst->defaultMarkerSizingMethod;
    gdc->lineScale = 1.0;
    gdc->lineEndScale = 1.0;
    gdc->dashStyle = -1;
    gdc->fillPattern = -1;
    gdc->vectorPatternScale = 1.0;
    gdc->vectorLineScale = 1.0;
}

// Frees the record and the caller's bytes only, so whatever else hangs from the record must be
// gone already. It also serves records that never reached the live set, where the erase does
// nothing.
void FreeRecord(_GDC* gdc) {
    LiveHandles().erase(gdc);
    gdc->magic = 0;
    delete[] gdc->extra;
    delete gdc;
}

// The first half of every creation: the record, the processor's table copy
// and the client's processor instance.
_GDC* AllocateGDC(int32_t processor, int32_t extra) {
    // Takes the processor, the memory, the processor instance and the place in the live set one
    // after another. Each failure gives back what was taken before it, so a step added here needs
    // its undo in all later failure branches.
    ImaInstance* inst = RequireInstance();
    if (!inst)
        return nullptr;
    // Tested before anything is taken, so there is nothing to undo. It also keeps the size
    // computed below small and positive.
    if (extra < 0 || static_cast<uint32_t>(extra) >= kMaxExtraBytes)
        return nullptr;
    if (!LoadOutputProcessor(processor))
        return nullptr;
    auto* gdc = new (std::nothrow) _GDC{};
    // The bytes start at zero. The 4 spare ones lie beyond extraCount, so ExtraRange does not let
    // callers reach them.
    uint8_t* bytes = gdc ? new (std::nothrow) uint8_t[static_cast<size_t>(extra) + 4]() : nullptr;
    if (!gdc || !bytes) {
        delete gdc;
        ImaReportError(SEV_INTERNAL, MSG_NO_LOCAL_MEMORY);
        ReleaseOutputProcessor(processor);
        return nullptr;
    }
    gdc->extra = bytes;
    // The handle works through its own copy. The creation slots receive the address of this copy,
    // so changes made there do not touch the processor's entry.
    gdc->table = inst->processors[processor].table;
    gdc->processorInstance = OpenProcessorInstance(processor);
    if (!gdc->processorInstance) {
        FreeRecord(gdc);
        ReleaseOutputProcessor(processor);
        return nullptr;
    }
    InitialState(gdc, inst, processor, static_cast<uint32_t>(extra));
    // The insert may throw for lack of memory; it is caught here so that creation reports the
    // error and returns null like the other failures.
    try {
        LiveHandles().insert(gdc);
    } catch (const std::bad_alloc&) {
        ReleaseProcessorInstance(processor);
        FreeRecord(gdc);
        ReleaseOutputProcessor(processor);
        ImaReportError(SEV_INTERNAL, MSG_NO_LOCAL_MEMORY);
        return nullptr;
    }
    return gdc;
}

// May stop halfway: CreateWith then calls DestroyGDC, which copes with members that are still
// null. TextInit comes last and asks the output context for its resolution.
bool CompleteGDC(_GDC* gdc) {
    gdc->pathPolygon = new (std::nothrow) CImaPolygon();
    gdc->clipPolygon = new (std::nothrow) CImaPolygon();
    gdc->lineClipper = new (std::nothrow) hvs::GLineClipPolygon();
    return gdc->pathPolygon && gdc->clipPolygon && gdc->lineClipper && TextInit(gdc);
}

// The entry's own table: creation slots are called through it.
const HvoFunctionTable& EntryTable(_GDC* gdc) {
    return gdc->instance->processors[gdc->processorIndex].table;
}

// The common path of all creations: make supplies the output context, using slots of the entry's
// table. From AllocateGDC on, the record is complete enough for DestroyGDC to undo everything.
template <class Make> GDCHANDLE CreateWith(int32_t processor, int32_t extra, int32_t kind, Make make) {
    _GDC* gdc = AllocateGDC(processor, extra);
    if (!gdc)
        return nullptr;
    gdc->odc = make(gdc, EntryTable(gdc));
    if (!gdc->odc || !CompleteGDC(gdc)) {
        DestroyGDC(gdc);
        return nullptr;
    }
    // Set last, so kind is still 0 while make and TextInit run.
    gdc->kind = kind;
    return gdc;
}

GDCHANDLE CreateBeginPaintGDC(void* paint, int32_t processor, int32_t extra) {
    return CreateWith(processor, extra, IMAGDC_WINDOW, [&](_GDC* gdc, const HvoFunctionTable& t) -> HVOODC {
        // The comma expression calls NullSlot with the slot's name and then yields null, on which
        // CreateWith takes the record down again.
        if (!t.CreateBeginPaintODC)
            return NullSlot("CreateBeginPaintODC"), nullptr;
        return t.CreateBeginPaintODC(gdc->processorInstance, paint, &StaticTable(), &gdc->table);
    });
}

GDCHANDLE CreatePrinterGDC(const char* driver, const char* device, const char* port, const void* devmode,
                           int32_t processor, int32_t extra) {
    return CreateWith(processor, extra, IMAGDC_PRINTER, [&](_GDC* gdc, const HvoFunctionTable& t) -> HVOODC {
        if (!t.CreatePrinterODC)
            return NullSlot("CreatePrinterODC"), nullptr;
        return t.CreatePrinterODC(gdc->processorInstance, driver, device, port, devmode, &StaticTable(),
                                  &gdc->table);
    });
}

GDCHANDLE CreateMetafileGDC(int32_t processor, int32_t extra) {
    return CreateWith(processor, extra, IMAGDC_METAFILE, [&](_GDC* gdc, const HvoFunctionTable& t) -> HVOODC {
        if (!t.CreateMetafileODC)
            return NullSlot("CreateMetafileODC"), nullptr;
        return t.CreateMetafileODC(gdc->processorInstance, &StaticTable(), &gdc->table);
    });
}

GDCHANDLE CreateCompatibleGDC(GDCHANDLE model, int32_t processor, int32_t extra) {
    // The model is checked before anything is allocated, because the lambda below uses its output
    // context without a further check.
    if (!CheckGDC(model))
        return nullptr;
    return CreateWith(processor, extra, IMAGDC_BITMAP, [&](_GDC* gdc, const HvoFunctionTable& t) -> HVOODC {
        if (!t.CreateBitmapODC)
            return NullSlot("CreateBitmapODC"), nullptr;
        return t.CreateBitmapODC(gdc->processorInstance, model->odc, &StaticTable(), &gdc->table);
    });
}

// The processors number the kinds differently: kind 2 becomes 4 and kind 6 becomes 2. Unknown
// kinds give 0.
int32_t OdcCodeFor(int32_t kind) {
    static const int32_t codes[8] = {0, 1, 4, 3, 5, 6, 2, 7};
    return kind >= 1 && kind <= 7 ? codes[kind] : 0;
}

GDCHANDLE CreateGDC(void* value, int32_t kind, int32_t processor, int32_t extra) {
    return CreateWith(processor, extra, kind, [&](_GDC* gdc, const HvoFunctionTable& t) -> HVOODC {
        // Here, as for enhanced metafiles, a missing slot gives null without a call to NullSlot.
        if (!t.CreateODC)
            return nullptr;
        return t.CreateODC(gdc->processorInstance, value, OdcCodeFor(kind), &StaticTable(), &gdc->table);
    });
}

GDCHANDLE CreateEnhMetafileGDC(int32_t processor, int32_t extra, const hvs::tagGPOINT* size, int32_t a,
                               int32_t b) {
    return CreateWith(
        processor, extra, IMAGDC_ENHMETAFILE, [&](_GDC* gdc, const HvoFunctionTable& t) -> HVOODC {
            if (!t.CreateEnhMetafileODC)
                return nullptr;
            return t.CreateEnhMetafileODC(gdc->processorInstance, &StaticTable(), &gdc->table, size, a, b);
        });
}

// Covers the four objects that each saved state owns separately. The pointers are cleared, so a
// second call does no harm. Dash data and extra bytes are left out, because saved copies share
// them with the live record.
void DestroyStateObjects(_GDC* gdc) {
    delete gdc->clipRect;
    gdc->clipRect = nullptr;
    delete gdc->clipPolygon;
    gdc->clipPolygon = nullptr;
    delete gdc->lineClipper;
    gdc->lineClipper = nullptr;
    delete gdc->pathPolygon;
    gdc->pathPolygon = nullptr;
}

int32_t PopGDC(GDCHANDLE h);

// The live record keeps its address, since callers hold it as their handle, and the copy becomes
// the saved state. The copy also carries the previous saved pointer, so repeated pushes form a
// stack.
int32_t PushGDC(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || !HVO_SLOT(gdc, PushODC) || !gdc->table.PushODC(gdc->odc))
        return 0;
    auto* copy = new (std::nothrow) _GDC(*gdc);
    bool ok = copy != nullptr;
    if (ok) {
        // The plain copy points at the live handle's objects. All four are cleared before the
        // first allocation, so that cleaning up after a failure deletes only what belongs to the
        // copy.
        copy->clipRect = nullptr;
        copy->clipPolygon = nullptr;
        copy->lineClipper = nullptr;
        copy->pathPolygon = nullptr;
        try {
            if (gdc->clipRect)
                copy->clipRect = new hvs::GClipRect(*gdc->clipRect);
            if (gdc->clipPolygon)
                copy->clipPolygon = new CImaPolygon(*gdc->clipPolygon);
            if (gdc->lineClipper)
                copy->lineClipper = new hvs::GLineClipPolygon(*gdc->lineClipper);
            if (gdc->pathPolygon)
                copy->pathPolygon = new CImaPolygon(*gdc->pathPolygon);
        } catch (...) {
            ok = false;
        }
        ok = ok && TextCopyForPush(copy);
    }
    if (!ok) {
        if (copy) {
            DestroyStateObjects(copy);
            // Not FreeRecord, which would also free the extra bytes that still belong to the live
            // handle.
            delete copy;
        }
        ImaReportError(SEV_INTERNAL, MSG_NO_LOCAL_MEMORY);
        // The processor saved its state already; undo that too.
        if (gdc->table.PopODC)
            gdc->table.PopODC(gdc->odc);
        return 0;
    }
    gdc->saved = copy;
    return 1;
}

int32_t PopGDC(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    if (!gdc->saved) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return 0;
    }
    // The path is what was drawn, not an attribute: what it gathered since
    // the push stays.
    CImaPolygon* path = gdc->pathPolygon;
    const int32_t pathOpen = gdc->pathOpen;
    // Taken out of the record so that DestroyStateObjects does not delete the path that has to
    // survive.
    gdc->pathPolygon = nullptr;
    // The current objects and font context must go before the assignment below, which overwrites
    // the only pointers to them.
    DestroyStateObjects(gdc);
    TextRelease(gdc);
    _GDC* saved = gdc->saved;
    // The path copied at the push is dropped in favour of the live one, which then returns with
    // the assignment.
    delete saved->pathPolygon;
    saved->pathPolygon = path;
    saved->pathOpen = pathOpen;
    // The dash cache is live state: the one current now stays.
    int32_t dashStyle = gdc->dashStyle;
    hvs::GDashLineGenerator* generator = gdc->dashGenerator;
    std::vector<double>* lengths = gdc->dashLengths;
    uint8_t* extra = gdc->extra;
    *gdc = *saved;
    gdc->dashStyle = dashStyle;
    gdc->dashGenerator = generator;
    gdc->dashLengths = lengths;
    // The caller's bytes belong to the handle and not to its saved states: values written since
    // the push remain.
    gdc->extra = extra;
    // Must come before the delete, because the font context still names the pointer inside the
    // saved record as its holder.
    TextAdoptContext(gdc);
    // A plain delete of the record: the objects it pointed to now belong to the handle.
    delete saved;
    // The handle's own state is already back at this point, so a 0 from here can mean that the
    // processor alone failed to restore.
    return HVO_SLOT(gdc, PopODC) ? gdc->table.PopODC(gdc->odc) : 0;
}

// Subtracts instead of adding, because offset + width could wrap for a huge offset. With 8 bytes,
// a long fits at offset 4 but not at 6, where 2 bytes remain.
bool ExtraRange(_GDC* gdc, uint32_t offset, uint32_t width) {
    if (offset <= gdc->extraCount && gdc->extraCount - offset >= width)
        return true;
    ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
    return false;
}

int32_t SetGDCWord(GDCHANDLE h, uint32_t offset, int16_t value) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || !ExtraRange(gdc, offset, 2))
        return 0;
    int16_t old;
    // The offset may be odd, so the value is copied bytewise and not read through a cast pointer.
    // The old value is returned, and a 0 may therefore be a stored 0 or a refusal.
    std::memcpy(&old, gdc->extra + offset, 2);
    std::memcpy(gdc->extra + offset, &value, 2);
    return old;
}

int32_t GetGDCWord(GDCHANDLE h, uint32_t offset) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || !ExtraRange(gdc, offset, 2))
        return 0;
    int16_t v;
    std::memcpy(&v, gdc->extra + offset, 2);
    return v;
}

int32_t SetGDCLong(GDCHANDLE h, uint32_t offset, int32_t value) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || !ExtraRange(gdc, offset, 4))
        return 0;
    int32_t old;
    std::memcpy(&old, gdc->extra + offset, 4);
    std::memcpy(gdc->extra + offset, &value, 4);
    return old;
}

int32_t GetGDCLong(GDCHANDLE h, uint32_t offset) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || !ExtraRange(gdc, offset, 4))
        return 0;
    int32_t v;
    std::memcpy(&v, gdc->extra + offset, 4);
    return v;
}

int32_t GetOutputCapsSlot(GDCHANDLE h, int32_t index) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || !HVO_SLOT(gdc, GetOutputCaps))
        return 0;
    return gdc->table.GetOutputCaps(gdc->odc, index);
}

void* GetAssociatedDC(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || !HVO_SLOT(gdc, GetAssociatedDC))
        return nullptr;
    return gdc->table.GetAssociatedDC(gdc->odc);
}

int32_t GetGDCType(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    return gdc ? gdc->kind : 0;
}

} // namespace

// Compares the address only and does not read the record, so it can be asked about a pointer whose
// record has been freed.
bool IsLiveHandle(const _GDC* gdc) {
    return LiveHandles().count(gdc) != 0;
}

// For internal use with a record already checked. A processor without the slot gives 0, which
// callers see as a missing capability.
int Caps(_GDC* gdc, int index) {
    return gdc->table.GetOutputCaps ? gdc->table.GetOutputCaps(gdc->odc, index) : 0;
}

GDCHANDLE CreateWindowGDC(plat::HWND window, int32_t processor, int32_t extra) {
    return CreateWith(processor, extra, IMAGDC_WINDOW, [&](_GDC* gdc, const HvoFunctionTable& t) -> HVOODC {
        if (!t.CreateWindowODC)
            return NullSlot("CreateWindowODC"), nullptr;
        return t.CreateWindowODC(gdc->processorInstance, window, &StaticTable(), &gdc->table);
    });
}

GDCHANDLE CreateExportGDC(const char* file, HvoExportRequest* request, int32_t processor, int32_t extra) {
    if (!request)
        return nullptr;
    return CreateWith(processor, extra, IMAGDC_EXPORT, [&](_GDC* gdc, const HvoFunctionTable& t) -> HVOODC {
        if (!t.CreateExportODC)
            return NullSlot("CreateExportODC"), nullptr;
        // Filled in before the slot is called, so the processor finds the handle in the request
        // while it creates its context.
        request->gdc = gdc;
        return t.CreateExportODC(gdc->processorInstance, file, request, &StaticTable(), &gdc->table);
    });
}

// Also undoes a creation that stopped halfway, so the output context and the members may still be
// null.
int32_t DestroyGDC(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    // Each state left over is reported and popped, which frees its objects and undoes the matching
    // push in the processor.
    while (gdc->saved) {
        ImaReportError(SEV_ERROR, 0, "GDC not popped");
        // PopGDC can return 0 because the processor failed although the saved state was taken off;
        // the loop then goes on while more are left.
        if (!PopGDC(gdc) && gdc->saved == nullptr)
            break;
    }
    delete gdc->clipRect;
    gdc->clipRect = nullptr;
    int32_t result = 1;
    // Without an output context there is nothing to delete and the result stays 1.
    if (gdc->odc)
        result = HVO_SLOT(gdc, DeleteODC) ? gdc->table.DeleteODC(gdc->odc) : 0;
    gdc->pathOpen = 0;
    DestroyStateObjects(gdc);
    TextRelease(gdc);
    // Freed once, here, because pushed states do not have dash data of their own.
    delete gdc->dashGenerator;
    delete gdc->dashLengths;
    int32_t processor = gdc->processorIndex;
    // The instance goes before the processor it was opened on, the reverse of the order in
    // AllocateGDC.
    ReleaseProcessorInstance(processor);
    ReleaseOutputProcessor(processor);
    FreeRecord(gdc);
    return result;
}

void FillGdcSlots(IMAFNTAB& t) {
    t.CreateBeginPaintGDC = CreateBeginPaintGDC;
    t.CreateWindowGDC = CreateWindowGDC;
    t.CreatePrinterGDC = CreatePrinterGDC;
    t.CreateMetafileGDC = CreateMetafileGDC;
    t.CreateCompatibleGDC = CreateCompatibleGDC;
    t.CreateExportGDC = CreateExportGDC;
    t.DestroyGDC = DestroyGDC;
    t.SetGDCWord = SetGDCWord;
    t.GetGDCWord = GetGDCWord;
    t.SetGDCLong = SetGDCLong;
    t.GetGDCLong = GetGDCLong;
    t.GetOutputCaps = GetOutputCapsSlot;
    t.GetAssociatedDC = GetAssociatedDC;
    t.PushGDC = PushGDC;
    t.PopGDC = PopGDC;
    t.GetGDCType = GetGDCType;
    t.CreateGDC = CreateGDC;
    t.CreateEnhMetafileGDC = CreateEnhMetafileGDC;
}

} // namespace drawcore
