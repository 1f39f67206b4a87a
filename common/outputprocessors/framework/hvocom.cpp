// The outer layer of every output processor: module attach and detach, the
// list of live instances, the INFO entry, the slots that refuse contexts
// this processor cannot make, and reports through the caller instance.
#include "hvoout.h"

#include <cstdarg>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <platform/base/Library.h>
#include <platform/base/MessageBox.h>
#include <platform/base/ModuleEntry.h>
#include <platform/base/Resource.h>
#include <platform/base/Sound.h>
#include <platform/base/StringTable.h>
#include <platform/ui/Window.h>
#include <toolbase/CallerInstance.h>
#include <toolbase/Gauge.h>

namespace {

// The state of one load of the module. Attach replaces it as a whole and detach takes it apart.
// Live instances form a ring through sentinel, and liveCount has to be kept in step with that ring
// by hand.
struct ModuleState {
    plat::ModuleHandle module = nullptr;
    char shortName[80] = {};
    int16_t liveCount = 0;
    HvoInstance sentinel{};
    bool gaugeRegistered = false;
    bool shutDown = false;
    // Attach registers this vector's data by pointer and length, so its content must not change
    // while the table is registered.
    std::vector<plat::StringEntry> strings;
};

ModuleState g_module;

// An empty ring is a sentinel that points to itself, which is why linking and unlinking need no
// null checks. It must run after g_module is assigned, because the links hold the address of the
// sentinel in g_module itself.
void ResetList() {
    g_module.sentinel.next = &g_module.sentinel;
    g_module.sentinel.previous = &g_module.sentinel;
    g_module.liveCount = 0;
}

// Takes the instance out of the ring and clears the magic that HvoValidateInstance tests. The
// count is left to the callers: CloseInstance subtracts one, FreeInstanceList sets it to zero.
void Unlink(HvoInstance* inst) {
    inst->previous->next = inst->next;
    inst->next->previous = inst->previous;
    inst->magic = 0;
}

void UnregisterGauge() {
    if (g_module.gaugeRegistered)
        plat::UnregisterClass("HV_Gauge", static_cast<plat::HINSTANCE>(g_module.module));
    g_module.gaugeRegistered = false;
}

// Closes every live instance. The gauge class stays until detach: later
// instances of the same load still show it.
void FreeInstanceList() {
    HvoInstance* s = &g_module.sentinel;
    // The head is read again on each pass because Unlink has just moved it. Unlinking has to come
    // before delete, since it reads the neighbours from the instance.
    while (s->next != s) {
        HvoInstance* inst = s->next;
        Unlink(inst);
        delete inst;
    }
    g_module.liveCount = 0;
}

// Copies text into a fixed buffer and always terminates it; null gives an empty string. The size
// must be at least 1.
void CopyCut(char* out, size_t size, const char* text) {
    out[0] = '\0';
    if (!text)
        return;
    size_t n = std::strlen(text);
    // With size 6 and the six bytes of "abcd" plus a two-byte letter, n starts at 5, where text[5]
    // is a continuation byte. It steps back to 4, the letter's lead byte, and "abcd" is copied
    // without half a letter.
    if (n >= size) {
        n = size - 1;
        // Never cut inside a UTF-8 sequence.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// Creates an instance, links it at the front of the ring and reports the version. Missing
// parameters or failed allocation give null. The strings are copied into the instance, so the
// caller's buffers are not needed for them later.
HVOINSTANCE OpenInstance(const HvPluginOpenParams* params) {
    if (!params)
        return nullptr;
    auto* inst = new (std::nothrow) HvoInstance{};
    if (!inst)
        return nullptr;
    inst->hostModule = params->hostModule;
    inst->messageCallback = params->messageCallback;
    inst->ownerWindow = params->ownerWindow;
    inst->version = params->version;
    inst->magic = HVPLUGIN_INSTANCE_MAGIC;
    CopyCut(inst->appName, sizeof inst->appName, params->appName);
    CopyCut(inst->iniPath, sizeof inst->iniPath, params->iniPath);
    inst->moduleClass = HVPLUGIN_CLASS_OUTPUT_PROCESSOR;
    inst->moduleId = g_hvoProcessor.moduleId;
    HvoInstance* s = &g_module.sentinel;
    inst->next = s->next;
    inst->previous = s;
    // The old head must be told of its new neighbour before s->next is overwritten, or it could no
    // longer be reached through the sentinel. In an empty ring the old head is the sentinel
    // itself, and the same lines work.
    s->next->previous = inst;
    s->next = inst;
    ++g_module.liveCount;
    char note[600];
    std::string path = plat::ModuleFileName(g_module.module);
    // The note is information only. Its result is ignored, so opening succeeds even if nobody
    // takes the report.
    if (!path.empty()) {
        std::snprintf(note, sizeof note, "Version: %s\r\n%s", g_hvoProcessor.version, path.c_str());
        HvoReportError(inst, "hvocom", __LINE__, 0, note, HVO_FLAGS_VERSION);
    }
    return inst;
}

// The handle is validated first, so a null handle or one with the wrong magic ends in the message
// box and leaves the ring and the count alone.
void CloseInstance(HVOINSTANCE handle) {
    auto* inst = static_cast<HvoInstance*>(handle);
    if (!HvoValidateInstance(inst))
        return;
    Unlink(inst);
    delete inst;
    --g_module.liveCount;
}

int32_t QueryInfo(HvPluginInfo* info, HvoFunctionTable* table) {
    const HvoFunctionTable source = HvoMakeTable();
    return HvPluginHandshake(info, table, &source, HVPLUGIN_OUTPUT_PROCESSOR,
                             {g_hvoProcessor.capabilities, g_hvoProcessor.moduleId}, g_module.module);
}

HvoInstance* Checked(HVOINSTANCE handle) {
    auto* inst = static_cast<HvoInstance*>(handle);
    return HvoValidateInstance(inst) ? inst : nullptr;
}

// Shared answer of the five slots below: null for the context, plus a warning with the slot's own
// message. For a bad handle the warning is left out, because Checked has already shown its message
// box.
HVOODC Refuse(HVOINSTANCE handle, uint16_t message) {
    if (HvoInstance* inst = Checked(handle))
        HvoReportError(inst, "hvocom", __LINE__, message, nullptr, HVO_FLAGS_WARNING);
    return nullptr;
}

HVOODC CreateWindowODC(HVOINSTANCE i, plat::HWND, const IMAFNTAB*, HvoFunctionTable*) {
    return Refuse(i, HVO_MSG_NO_WINDOW_ODC);
}
HVOODC CreateBeginPaintODC(HVOINSTANCE i, void*, const IMAFNTAB*, HvoFunctionTable*) {
    return Refuse(i, HVO_MSG_NO_BEGINPAINT_ODC);
}
HVOODC CreateMetafileODC(HVOINSTANCE i, const IMAFNTAB*, HvoFunctionTable*) {
    return Refuse(i, HVO_MSG_NO_METAFILE_ODC);
}
HVOODC CreatePrinterODC(HVOINSTANCE i, const char*, const char*, const char*, const void*, const IMAFNTAB*,
                        HvoFunctionTable*) {
    return Refuse(i, HVO_MSG_NO_PRINTER_ODC);
}
HVOODC CreateBitmapODC(HVOINSTANCE i, HVOODC, const IMAFNTAB*, HvoFunctionTable*) {
    return Refuse(i, HVO_MSG_NO_BITMAP_ODC);
}

} // namespace

// Declared by the context unit.
void HvoFillContextSlots(HvoFunctionTable& t);

plat::ModuleHandle HvoModule() {
    return g_module.module;
}

const char* HvoModuleShortName() {
    return g_module.shortName;
}

int HvoLiveInstanceCount() {
    return g_module.liveCount;
}

// A failed check stops the user with a modal box, so this is no silent probe. The built-in English
// text is used when the string table has no entry for the message.
bool HvoValidateInstance(const HvoInstance* instance) {
    if (instance && instance->magic == HVPLUGIN_INSTANCE_MAGIC)
        return true;
    char text[80];
    if (HvoLoadString(HVO_MSG_BAD_INSTANCE, text, sizeof text) == 0)
        std::snprintf(text, sizeof text, "%s", "Invalid Output Processor caller instance handle");
    plat::MessageBeep(plat::MB_ICONEXCLAMATION);
    plat::MessageBox(nullptr, text, "Error", plat::MB_ICONEXCLAMATION | plat::MB_TASKMODAL);
    return false;
}

// Builds the table afresh on each call. The order matters: the framework's slots go in first, then
// those of the context unit, and the processor's FillSlots last, so a processor can replace any
// slot set before it.
HvoFunctionTable HvoMakeTable() {
    HvoFunctionTable t{};
    t.OpenInstance = OpenInstance;
    t.CloseInstance = CloseInstance;
    t.QueryInfo = QueryInfo;
    t.CreateWindowODC = CreateWindowODC;
    t.CreateBeginPaintODC = CreateBeginPaintODC;
    t.CreateMetafileODC = CreateMetafileODC;
    t.CreatePrinterODC = CreatePrinterODC;
    t.CreateBitmapODC = CreateBitmapODC;
    HvoFillContextSlots(t);
    g_hvoProcessor.FillSlots(t);
    return t;
}

int HvoLoadString(unsigned id, char* buffer, int size) {
    return plat::LoadString(g_module.module, id, buffer, size);
}

// Reports in up to two steps. The caller instance's error function first gets only flags and ids;
// if it answers that it wants details, it is called again with texts and source position. The
// result says whether to go on: it is false for flags with the error bit, for an abort answer and
// when there is no caller instance.
bool HvoReportError(const HvoInstance* instance, const char* source, int line, uint16_t messageId,
                    const char* text, uint16_t flags) {
    HVCallerInstance* caller = HVGetCallerInstancePtr();
    if (!caller)
        return false;
    const bool error = (flags & 0x8000) != 0;
    HVErrorFunc function = caller->GetErrorFunc();
    // With nobody to ask, the error bit alone decides: warnings let the work continue, errors do
    // not.
    if (!function)
        return !error;
    _HVERRINFO info{};
    info.wFlags = flags;
    info.wMessageID = messageId;
    // A report may come without an instance, so the processor's own id and class stand in.
    info.wModuleID = instance ? instance->moduleId : g_hvoProcessor.moduleId;
    info.wEventID = instance ? instance->moduleClass : HVPLUGIN_CLASS_OUTPUT_PROCESSOR;
    int answer = function(&info);
    if (answer == HVERR_ANSWER_DETAILS) {
        // The string is loaded only when details are wanted and no text was given. The buffer is
        // local, so info.pszMessage is valid only during the second call.
        char message[80] = "";
        if (!text && HvoLoadString(messageId, message, sizeof message) == 0)
            message[0] = '\0';
        info.hInstance = static_cast<plat::HINSTANCE>(g_module.module);
        info.pszModule = g_module.shortName;
        info.pszSourceFile = source;
        info.nSourceLine = line;
        info.pszMessage = text ? text : message;
        info.pszHelpFile = caller->GetHelpFileNamePtr();
        info.wFlags = static_cast<uint16_t>(flags | HVERR_DETAILS);
        answer = function(&info);
    }
    if (answer == HVERR_ANSWER_ABORT)
        return false;
    return !error;
}

// Reports by message id for a context, which may be null. The line is passed as 0, and without a
// source the processor's own source name is used.
bool HvoReport(const HvoOdc* odc, uint16_t messageId, uint16_t flags, const char* source) {
    return HvoReportError(odc ? odc->com.instance : nullptr, source ? source : g_hvoProcessor.sourceName, 0,
                          messageId, nullptr, flags);
}

// Sets up strings, short name, instance ring, gauge class and resources, then calls the
// processor's Startup. A step that fails undoes the registrations made before it, in reverse
// order, and refuses the load.
HV_MODULE_ATTACH(module) {
    g_module = ModuleState{};
    g_module.module = module;
    // The processor's own texts come first: a processor that words the
    // framework's messages or keys its own way is read with its wording.
    g_module.strings.assign(g_hvoProcessor.strings, g_hvoProcessor.strings + g_hvoProcessor.stringCount);
    g_module.strings.insert(g_module.strings.end(), kHvoFrameworkStrings,
                            kHvoFrameworkStrings + kHvoFrameworkStringCount);
    plat::RegisterStringTable(module, g_module.strings.data(), g_module.strings.size());
    // The short name comes from the table registered just above, so this cannot move up. Its 80 is
    // the size of the shortName field.
    if (plat::LoadString(module, HVPLUGIN_OUTPUT_PROCESSOR.shortNameId, g_module.shortName, 80) == 0) {
        plat::UnregisterStringTable(module);
        return false;
    }
    ResetList();
    if (!RegisterGauge(static_cast<plat::HINSTANCE>(module))) {
        plat::UnregisterStringTable(module);
        return false;
    }
    g_module.gaugeRegistered = true;
    HvoRegisterFrameworkResources(module);
    // Startup is optional and comes last, so the strings, resources and gauge class are already
    // registered when it runs.
    if (g_hvoProcessor.Startup && !g_hvoProcessor.Startup(module)) {
        plat::UnregisterResources(module);
        UnregisterGauge();
        plat::UnregisterStringTable(module);
        return false;
    }
    return true;
}

HV_MODULE_DETACH(module) {
    // A second detach call must do nothing, or the module's tables would be unregistered twice.
    // Attach clears the flag again through the fresh ModuleState.
    if (g_module.shutDown)
        return;
    g_module.shutDown = true;
    // Instances go first, while the strings, resources and gauge class they may use are still
    // registered.
    FreeInstanceList();
    UnregisterGauge();
    plat::UnregisterResources(module);
    plat::UnregisterStringTable(module);
}

// C linkage keeps the symbol unmangled and default visibility exports it, so a host can look the
// entry up by name.
extern "C" __attribute__((visibility("default"))) int32_t HVO_INFO(HvPluginInfo* info,
                                                                   HvoFunctionTable* table) {
    return QueryInfo(info, table);
}
