// The drawing core's instance per process, its start-up and shut-down, the
// logical resolution, the error reporter and the client function table.
#include "Internal.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>

#include <platform/base/Library.h>
#include <platform/base/Profile.h>
#include <platform/base/StringTable.h>
#include <platform/gdi/Gdi.h>
#include <toolbase/CallerInstance.h>

namespace drawcore {

namespace {

constexpr const char* kVersionText = "3.00.154";

// The table owns the records, and ImaInit allows one for each process id. g_cached is only a
// shortcut to one of them and must be cleared before that record is deleted.
ImaInstance* g_instances[kMaxInstances];
ImaInstance* g_cached;

int32_t RealProcessId() {
    return static_cast<int32_t>(getpid());
}

// Holds a display context just long enough to ask for its format. A false answer means no context
// could be had, which ScreenTestFails treats as a pass.
bool RealScreenFormat(int* bitsPerPixel, int* planes) {
    plat::HDC dc = plat::CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    if (!dc)
        return false;
    *bitsPerPixel = plat::GetDeviceCaps(dc, plat::BITSPIXEL);
    *planes = plat::GetDeviceCaps(dc, plat::PLANES);
    plat::DeleteDC(dc);
    return true;
}

ProcessIdFunction g_processId = RealProcessId;
ScreenFormatFunction g_screenFormat = RealScreenFormat;

// Copies at most size - 1 bytes, never cutting a UTF-8 sequence.
void CopyCut(char* out, size_t size, const char* text) {
    // A null text is copied as an empty string. The size must be at least 1, because size - 1
    // would wrap at 0.
    size_t n = text ? std::strlen(text) : 0;
    if (n > size - 1) {
        n = size - 1;
        // Steps back until the first byte left out starts a character. With size 4 and the bytes
        // 61 62 C3 A9, n starts at 3 on the continuation byte A9 and moves to 2, so only "ab" is
        // copied.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    if (n)
        std::memcpy(out, text, n);
    out[n] = 0;
}

void FreeInstanceRecord(ImaInstance* inst) {
    // Table and cache have to forget the record before it is deleted, or ImaFindInstance would
    // hand out a freed one.
    for (auto& entry : g_instances)
        if (entry == inst)
            entry = nullptr;
    if (g_cached == inst)
        g_cached = nullptr;
    inst->magic = 0;
    delete inst;
}

bool StartTypeManager() {
    return TypeManagerStart();
}
void StopTypeManager() {
    TypeManagerStop();
}

void ReadDrawcoreKeys(ImaInstance* inst) {
    const char* ini = inst->iniPath;
    // The length given is one less than the buffer. The record was created zeroed, so the last
    // byte remains a terminator.
    plat::GetPrivateProfileString("DRAWCORE", "Default Symbol Typeface", "", inst->defaultSymbolTypeface,
                                  sizeof inst->defaultSymbolTypeface - 1, ini);
    inst->markerAttribsFromLineAndFill =
        static_cast<int32_t>(plat::GetPrivateProfileInt("DRAWCORE", "MarkerAttribsFromLineAndFill", 0, ini));
    inst->simulateHatchPatterns =
        static_cast<int32_t>(plat::GetPrivateProfileInt("DRAWCORE", "SimulateHatchPatterns", 0, ini));
    inst->simulatePies = static_cast<int32_t>(plat::GetPrivateProfileInt("DRAWCORE", "SimulatePies", 0, ini));
}

void ReportBanner() {
    std::string path = plat::ModuleFileName(LibraryModule());
    if (path.empty() || path.size() > 255)
        return;
    // With the id 0 the reporter takes the format from the first extra argument and loads no
    // stored message.
    ImaReportError(SEV_NOTICE, 0, "Version: %s\r\n%s", kVersionText, path.c_str());
}

ImaInstance* NewInstance(HVCallerInstance* caller, const IMAINITINFO* init) {
    // The record is only filled here; ImaInit enters it in the table and reports a null result.
    // Name and profile path are copied, shortened if necessary, while module, window and error
    // function are kept as the caller gives them.
    auto* inst = new (std::nothrow) ImaInstance{};
    if (!inst)
        return nullptr;
    inst->magic = kInstanceMagic;
    inst->processId = g_processId();
    inst->callerModule = caller->GetInstHandle();
    inst->ownerWindow = caller->GetMainWnd();
    inst->errorFunction = caller->GetErrorFunc();
    inst->clientVersion = init ? init->clientVersion : 0;
    inst->defaultMarkerSizingMethod = 1;
    inst->logicalResolution = 1000;
    CopyCut(inst->appName, sizeof inst->appName, caller->GetNamePtr());
    CopyCut(inst->iniPath, sizeof inst->iniPath, caller->GetProfilePtr());
    return inst;
}

bool ScreenTestFails() {
    int bits = 0;
    int planes = 0;
    if (!g_screenFormat(&bits, &planes))
        return false;
    // Passes from 8 bits per pixel in a single plane: 32 bits and 1 plane are accepted, 4 bits or
    // 4 planes are not.
    if (bits >= 8 && planes == 1)
        return false;
    ImaReportError(SEV_ERROR, MSG_SCREEN_COLOURS);
    return true;
}

int32_t TerminateInstance();

// Steps after the record exists; false when the instance had to go again.
bool StartProcessorsAndTable(ImaInstance* inst, IMAFNTAB* table) {
    // Each step undoes the earlier ones when it fails. Up to the type manager this is done by
    // hand, since TerminateInstance would stop a type manager that never started; the later
    // failures go through TerminateInstance.
    if (!ReadOutputProcessorList(inst)) {
        FreeInstanceRecord(inst);
        return false;
    }
    if (!StartTypeManager()) {
        FreeProcessors(inst);
        FreeInstanceRecord(inst);
        // Reporting still works after the record is gone, because the reporter takes its error
        // function from the caller instance.
        ImaReportError(SEV_ERROR3, MSG_CANNOT_INIT, "Type Manager");
        return false;
    }
    if (!LoadOutputProcessor(0)) {
        TerminateInstance();
        return false;
    }
    if (ScreenTestFails()) {
        TerminateInstance();
        return false;
    }
    if (!OpenProcessorInstance(0)) {
        ReleaseOutputProcessor(0);
        TerminateInstance();
        return false;
    }
    // A trial run: a window GDC is created and destroyed at once, so a client gets the table only
    // if creating one works.
    GDCHANDLE probe = CreateWindowGDC(nullptr, 0, 0);
    if (!probe) {
        TerminateInstance();
        return false;
    }
    DestroyGDC(probe);
    *table = StaticTable();
    if (!RegisterBuiltinPatterns(inst)) {
        TerminateInstance();
        return false;
    }
    // These settings are still zero during the steps above, so nothing there may rely on them.
    ReadDrawcoreKeys(inst);
    return true;
}

int32_t TerminateInstance() {
    ImaInstance* inst = ImaFindInstance();
    if (!inst || inst->magic != kInstanceMagic) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return 0;
    }
    StopTypeManager();
    if (g_cached == inst)
        g_cached = nullptr;
    FreeStylesAndPatterns(inst);
    bool listed = false;
    for (auto* entry : g_instances)
        listed = listed || entry == inst;
    if (!listed)
        return 1;
    // Make the instance findable while processor 0 is released.
    g_cached = inst;
    // Processor 0 is taken down in the reverse order of its start: first its instance, then the
    // processor, then the list. The record goes last because the calls before it still use it.
    ReleaseProcessorInstance(0);
    ReleaseOutputProcessor(0);
    FreeProcessors(inst);
    FreeInstanceRecord(inst);
    return 1;
}

void SetLogicalResolution(int32_t units) {
    ImaInstance* inst = RequireInstance();
    if (!inst)
        return;
    // A zero is reported and refused, and the resolution set before stays in force.
    if (units == 0) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return;
    }
    inst->logicalResolution = units;
}

int32_t GetLogicalResolution() {
    ImaInstance* inst = RequireInstance();
    // Without an instance the answer is 1000, the same default a new record gets, although
    // RequireInstance has already reported the error.
    return inst ? inst->logicalResolution : 1000;
}

} // namespace

// The library's start-up: the first use of its module handle installs the
// delay-load hooks and registers its string table and dialogs.
plat::ModuleHandle LibraryModule() {
    // The initialiser of a local static runs once even if several threads arrive together; later
    // calls only return the handle.
    static const plat::ModuleHandle module = [] {
        plat::ModuleHandle self = PLAT_THIS_MODULE();
        plat::SetDelayLoadHooks(self);
        RegisterLibraryResources(self);
        return self;
    }();
    return module;
}

void SetProcessIdFunction(ProcessIdFunction f) {
    // Null restores the real function. A change takes effect at the next lookup, since
    // ImaFindInstance compares the cached record with the current id.
    g_processId = f ? f : RealProcessId;
}

void SetScreenFormatFunction(ScreenFormatFunction f) {
    g_screenFormat = f ? f : RealScreenFormat;
}

ImaInstance* ImaFindInstance() {
    // The id is asked for on each lookup. After a fork the child has a different one, so neither
    // the cache nor the records copied from the parent match, and the child counts as having no
    // instance.
    int32_t pid = g_processId();
    if (g_cached && g_cached->processId == pid)
        return g_cached;
    for (auto* inst : g_instances) {
        if (inst && inst->processId == pid) {
            g_cached = inst;
            return inst;
        }
    }
    return nullptr;
}

ImaInstance* RequireInstance() {
    ImaInstance* inst = ImaFindInstance();
    if (!inst || inst->magic != kInstanceMagic) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return nullptr;
    }
    return inst;
}

_GDC* CheckGDC(_GDC* gdc) {
    // The handle must be known as live before its magic is read, because the pointer may belong to
    // a GDC already destroyed.
    if (!gdc || !IsLiveHandle(gdc) || gdc->magic != kGdcMagic) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return nullptr;
    }
    return gdc;
}

bool NullSlot(const char* name) {
    ImaReportError(SEV_NULL_SLOT, MSG_NULL_SLOT, name);
    return false;
}

// The result tells whether work may go on. It is false without a caller instance, when the error
// function answers abort, or when the severity has bit 0x8000 set.
bool ImaReportErrorAt(const char* file, int line, uint16_t severity, unsigned id, ...) {
    HVCallerInstance* caller = HVGetCallerInstancePtr();
    if (!caller)
        return false;
    HVErrorFunc fn = caller->GetErrorFunc();
    if (!fn)
        return (severity & 0x8000) == 0;
    _HVERRINFO info{};
    info.wFlags = severity;
    info.wMessageID = static_cast<uint16_t>(id);
    info.wModuleID = 104;
    info.wEventID = 2;
    int answer = fn(&info);
    // The first call carries only the codes. The message is loaded and formatted, and the function
    // called a second time, only if it asks for details; that second answer then replaces the
    // first.
    if (answer == HVERR_ANSWER_DETAILS) {
        va_list args;
        va_start(args, id);
        char format[96];
        const char* fmt = format;
        // The format must be taken off the argument list before the rest goes to vsnprintf,
        // otherwise it would be used as the first value.
        if (id == 0) {
            fmt = va_arg(args, const char*);
        } else if (plat::LoadString(LibraryModule(), id, format, 81) == 0) {
            CopyCut(format, sizeof format, "The error message cannot be loaded.");
        }
        // Longer messages are cut at 1023 bytes. The buffer ends with this block, so an error
        // function that wants to keep the text has to copy it.
        char message[1024];
        std::vsnprintf(message, sizeof message, fmt, args);
        va_end(args);
        info.hInstance = LibraryModule();
        info.pszModule = "DRAWCORE";
        info.pszSourceFile = file;
        info.nSourceLine = line;
        info.pszMessage = message;
        info.pszHelpFile = caller->GetHelpFileNamePtr();
        info.wFlags = static_cast<uint16_t>(info.wFlags | HVERR_DETAILS);
        answer = fn(&info);
    }
    if (answer == HVERR_ANSWER_ABORT)
        return false;
    return (severity & 0x8000) == 0;
}

void ImaThrowException(int type) {
    HVRaiseLockedException(static_cast<HVException::TYPE>(type), "DRAWCORE", 104, 2);
}

void FillInstanceSlots(IMAFNTAB& t) {
    t.TerminateInstance = TerminateInstance;
    t.SetLogicalResolution = SetLogicalResolution;
    t.GetLogicalResolution = GetLogicalResolution;
}

} // namespace drawcore

extern "C" int32_t ImaGetInfo(IMAINFO* info) {
    // The handshake is a client's first call: the library starts here (its
    // string table and dialogs are registered from now on).
    drawcore::LibraryModule();
    // Even a call with null has started the library by now; only the version exchange is left out.
    if (!info)
        return 0;
    bool ok = info->clientVersion == IMA_INTERFACE_VERSION;
    // Filled in on a mismatch too, so a refused client can see which version it met.
    info->drawcoreVersion = IMA_INTERFACE_VERSION;
    return ok ? 1 : 0;
}

extern "C" int32_t ImaInit(const IMAINITINFO* init, IMAFNTAB* table) {
    using namespace drawcore;
    HVCallerInstance* caller = HVGetCallerInstancePtr();
    if (!caller || !table)
        return 0;
    // A process has to terminate its instance before it can initialise again; a second call is
    // refused and leaves the running instance alone.
    if (ImaFindInstance()) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return 0;
    }
    int slot = -1;
    for (int i = 0; i < kMaxInstances && slot < 0; ++i)
        if (!g_instances[i])
            slot = i;
    if (slot < 0) {
        ImaReportError(SEV_ERROR, MSG_TABLE_FULL);
        return 0;
    }
    ImaInstance* inst = NewInstance(caller, init);
    if (!inst) {
        ImaReportError(SEV_INTERNAL, MSG_NO_LOCAL_MEMORY);
        return 0;
    }
    // The record must be findable before the start-up continues, because TerminateInstance, which
    // undoes a failed start, looks it up through ImaFindInstance.
    g_instances[slot] = inst;
    g_cached = inst;
    ReportBanner();
    return StartProcessorsAndTable(inst, table) ? 1 : 0;
}
