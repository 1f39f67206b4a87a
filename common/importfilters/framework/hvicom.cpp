// The filter library's outside face: the INFO entry, the function table with
// its default host callbacks, the instances and their list, and what the
// library does when it is loaded and unloaded.
#include <cstring>
#include <new>
#include <vector>

#include <hviframework/HviFramework.h>
#include <platform/base/Kernel.h>
#include <platform/base/MessageBox.h>
#include <platform/base/ModuleEntry.h>
#include <platform/base/Sound.h>
#include <platform/base/Text.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Window.h>
#include <toolbase/CallerInstance.h>
#include <toolbase/Gauge.h>

// The framework's own strings and dialog templates (HviDialogs.cpp).
const plat::StringEntry* HviFrameworkStrings(size_t* count);
const plat::ResourceEntry* HviFrameworkResources(size_t* count);

namespace {

// Set when the library attaches. HviLoadString finds its strings through it, so no string can be
// loaded earlier.
plat::ModuleHandle g_module = nullptr;
char g_shortName[80] = "";
uint16_t g_windowsVersion = 0;
bool g_detached = false;

// The instance ring: a sentinel node, newest first.
HviInstance g_sentinel{};
uint16_t g_count = 0;

// Backing store for the registered tables. The registration calls get pointers to these elements,
// so the vectors must not be changed while the tables are registered.
std::vector<plat::StringEntry> g_strings;
std::vector<plat::ResourceEntry> g_resources;

// Points the sentinel at itself, which is the empty ring. Linking needs this first, because it
// writes through g_sentinel.next.
void ListReset() {
    g_sentinel.next = &g_sentinel;
    g_sentinel.prev = &g_sentinel;
    g_count = 0;
}

// Inserts right after the sentinel. As the ring is never without a node, neither linking nor
// unlinking has to test for null.
void ListLink(HviInstance* instance) {
    instance->next = g_sentinel.next;
    instance->prev = &g_sentinel;
    g_sentinel.next->prev = instance;
    g_sentinel.next = instance;
    ++g_count;
}

// The instance must be in the ring: its neighbours are used unchecked, and its own links are null
// afterwards.
void ListUnlink(HviInstance* instance) {
    instance->prev->next = instance->next;
    instance->next->prev = instance->prev;
    instance->next = instance->prev = nullptr;
    --g_count;
}

// A filter without a closing hook counts as closed successfully.
int32_t FilterClosing(HviInstance* instance) {
    return kHviFilter.closing ? kHviFilter.closing(instance) : 1;
}

void UnregisterGauge() {
    plat::UnregisterClass("HV_Gauge", g_module);
}

// Slots 8 and 9: the application offers no such dialog.
int32_t ShowMissingDialog(plat::HWND owner, uint16_t messageId) {
    char text[256];
    if (HviLoadString(messageId, text, sizeof text) == 0)
        return 0;
    plat::MessageBeep(plat::MB_ICONEXCLAMATION);
    plat::MessageBox(owner, text, "Error", plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return 1;
}

// ---- the table's slots ----

HviInstance* SlotOpenInstance(const int16_t* hostVersion) {
    try {
        HVCallerInstance* caller = HVGetCallerInstancePtr();
        if (caller == nullptr || hostVersion == nullptr)
            return nullptr;
        // The nothrow form returns null when memory runs out; the braces zero the fields that are
        // not set below.
        auto* instance = new (std::nothrow) HviInstance{};
        if (instance == nullptr)
            return nullptr;
        instance->magic = HviInstanceMagic;
        instance->hostModule = caller->GetInstHandle();
        instance->errorFunction = caller->GetErrorFunc();
        instance->hostVersion = *hostVersion;
        instance->ownerWindow = caller->GetMainWnd();
        // Copied into the instance's own fixed buffers and cut to fit. The profile path kept here
        // is the one the settings functions read and write.
        plat::CopyTruncated(instance->appName, sizeof instance->appName, caller->GetNamePtr());
        plat::CopyTruncated(instance->iniPath, sizeof instance->iniPath, caller->GetProfilePtr());
        // A last close unregistered the gauge class; the new instance's
        // status dialog needs it again.
        if (g_count == 0 && RegisterGauge(g_module) == 0) {
            delete instance;
            return nullptr;
        }
        instance->moduleId = kHviFilter.moduleId;
        instance->moduleClass = HVPLUGIN_CLASS_IMPORT_FILTER;
        HviSendVersionNote(instance, kHviFilter.version);
        ListLink(instance);
        return instance;
    } catch (...) {
        return nullptr;
    }
}

// Returns the filter's own closing result, or 0 for a bad handle or an exception. If the closing
// hook throws, the instance has not been unlinked yet and stays open.
int32_t SlotCloseInstance(HviInstance* instance) {
    try {
        if (!HviValidateInstance(instance))
            return 0;
        // The hook runs while the instance is still linked and valid, so it can use it fully.
        const int32_t result = FilterClosing(instance);
        ListUnlink(instance);
        instance->magic = 0;
        delete instance;
        // The gauge class is shared by all instances and goes with the last one; the next open
        // registers it again.
        if (g_count == 0)
            UnregisterGauge();
        return result;
    } catch (...) {
        return 0;
    }
}

int32_t SlotImportFile(HviInstance* instance, const HviImportRequest* request) {
    try {
        if (!HviValidateInstance(instance))
            return HviResult::BadInstance;
        if (request == nullptr) {
            HviReportError(instance, __FILE__, __LINE__, HVI_MSG_BAD_PARAMETER, nullptr, HVI_REPORT_ERROR);
            return HVI_MSG_BAD_PARAMETER;
        }
        // A trial open with a throwaway context: a file that cannot be opened is answered with
        // CannotOpen before the import run starts. A null path is tried as an empty one.
        HviImportContext probe{};
        probe.instance = instance;
        probe.rawHandle = -1;
        plat::CopyTruncated(probe.path, sizeof probe.path, request->path ? request->path : "");
        if (!HviRawOpen(&probe, 0))
            return HviResult::CannotOpen;
        HviRawClose(&probe);
        // Null data with size 0 marks an import from the file named in the request.
        return HviRunImport(instance, request, nullptr, 0);
    } catch (...) {
        // Whatever was thrown, the host gets the memory error code; no exception may cross the
        // function table.
        return HVI_MSG_GLOBAL_MEMORY;
    }
}

// Same checks as the file import, but without the trial open, as the data is already in memory.
int32_t SlotImportMemory(HviInstance* instance, const HviImportRequest* request, const void* data,
                         uint32_t size) {
    try {
        if (!HviValidateInstance(instance))
            return HviResult::BadInstance;
        if (request == nullptr) {
            HviReportError(instance, __FILE__, __LINE__, HVI_MSG_BAD_PARAMETER, nullptr, HVI_REPORT_ERROR);
            return HVI_MSG_BAD_PARAMETER;
        }
        return HviRunImport(instance, request, data, size);
    } catch (...) {
        return HVI_MSG_GLOBAL_MEMORY;
    }
}

// Stands in until the host supplies its own receiver: each object is accepted and dropped.
int32_t DefaultReceiveObject(const HviObject*, void*) {
    return 1;
}

// Does nothing while no status dialog is open; null text clears the line.
void SlotSetStatusText(HviImportContext* context, const char* text) {
    if (context != nullptr && context->statusDialog != nullptr)
        plat::SetDlgItemText(context->statusDialog, 103, text ? text : "");
}

int32_t DefaultDialogCreated(plat::HWND, HviImportContext*) {
    return 1;
}

int32_t DefaultLineAttributesDialog(plat::HWND owner, void*) {
    return ShowMissingDialog(owner, HVI_MSG_NO_LINE_DIALOG);
}

int32_t DefaultColorDialog(plat::HWND owner, void*) {
    return ShowMissingDialog(owner, HVI_MSG_NO_COLOUR_DIALOG);
}

int32_t SlotShowStatusDialog(HviImportContext* context) {
    return context ? HviShowStatusDialog(context) : 0;
}

// Switches the owner window and keeps the DisableParent flag in step with it, then returns the
// updated flags. A null context gives 0.
int32_t SlotEnableParent(HviImportContext* context, int32_t enable) {
    if (context == nullptr)
        return 0;
    plat::EnableWindow(context->instance->ownerWindow, enable != 0);
    if (enable)
        context->flags &= ~int32_t(HviRequestFlag::DisableParent);
    else
        context->flags |= HviRequestFlag::DisableParent;
    return context->flags;
}

// Only sets or clears the flag that import code looks at; nothing is pumped here. The context is
// handed back, or null if none was given.
HviImportContext* SlotSetMessagePump(HviImportContext* context, int32_t pump) {
    if (context == nullptr)
        return nullptr;
    if (pump)
        context->flags |= HviRequestFlag::PumpMessages;
    else
        context->flags &= ~int32_t(HviRequestFlag::PumpMessages);
    return context;
}

int32_t DefaultDrawLineSample(int32_t, plat::HWND, void*, const void*, void*) {
    return 1;
}

// For code 0 the cancel field is cleared, so an import runs on when the host has no status
// callback of its own.
int32_t DefaultStatus(HviImportContext*, void*, int32_t code, HviStatusBlock* status) {
    if (code == 0 && status != nullptr)
        status->cancel = 0;
    return 0;
}

// Declared ahead because the table holds this function and the function passes on the table.
int32_t SlotQueryInfo(HvPluginInfo* info, void* table);

// Filled by position: the order is the contract with the host, so a new entry must not shift the
// existing ones.
const HviFunctionTable g_table = {
    SlotOpenInstance,
    SlotCloseInstance,
    SlotQueryInfo,
    SlotImportFile,
    SlotImportMemory,
    DefaultReceiveObject,
    SlotSetStatusText,
    DefaultDialogCreated,
    DefaultLineAttributesDialog,
    DefaultColorDialog,
    SlotShowStatusDialog,
    SlotEnableParent,
    SlotSetMessagePump,
    DefaultDrawLineSample,
    DefaultStatus,
    {},
};

// Passes the table, the filter's capabilities and its module id to the handshake; an exception
// reads as a refusal, 0.
int32_t SlotQueryInfo(HvPluginInfo* info, void* table) {
    try {
        return HvPluginHandshake(info, table, &g_table, HVPLUGIN_IMPORT_FILTER,
                                 {kHviFilter.capabilities, kHviFilter.moduleId}, g_module);
    } catch (...) {
        return 0;
    }
}

// The framework's strings and resources first, the importer's after them
// (an importer's entry of the same id wins).
void RegisterModuleTables(plat::ModuleHandle module) {
    const HviFilterResources& own = kHviFilter.resources;
    size_t n = 0;
    const plat::StringEntry* common = HviFrameworkStrings(&n);
    g_strings.assign(common, common + n);
    // Each importer string overwrites the framework entry of the same id in place, and new ids go
    // to the end. With 3 framework strings and 2 importer strings, one of them shared, 4 remain.
    for (size_t i = 0; i < own.stringCount; ++i) {
        bool replaced = false;
        for (auto& entry : g_strings)
            if (entry.id == own.strings[i].id) {
                entry = own.strings[i];
                replaced = true;
            }
        if (!replaced)
            g_strings.push_back(own.strings[i]);
    }
    // The pointer is taken only now, when the table has its final size; an earlier push_back could
    // have moved the storage.
    plat::RegisterStringTable(module, g_strings.data(), g_strings.size());
    const plat::ResourceEntry* resources = HviFrameworkResources(&n);
    g_resources.assign(resources, resources + n);
    g_resources.insert(g_resources.end(), own.resources, own.resources + own.resourceCount);
    plat::RegisterResources(module, g_resources.data(), g_resources.size());
}

// A refused load leaves nothing registered: the tables point into this
// module, which is unmapped again.
bool RefuseLoad(plat::ModuleHandle module) {
    plat::UnregisterClass("HV_Gauge", module);
    plat::UnregisterResources(module);
    plat::UnregisterStringTable(module);
    return false;
}

// The order counts: the module handle and the tables must be in place before the short name can be
// loaded, and the filter's startup hook comes last, when strings, instance list and gauge class
// are ready for it.
bool HviLibraryAttach(plat::ModuleHandle module) {
    g_windowsVersion = 0x0A00; // the platform answers as version 10.0
    g_module = module;
    g_detached = false;
    RegisterModuleTables(module);
    // The short name is required; without it the load is refused.
    if (HviLoadString(HVI_STR_SHORT_NAME, g_shortName, sizeof g_shortName) == 0)
        return RefuseLoad(module);
    ListReset();
    // The startup hook is optional, but if it returns false the whole load fails.
    if (RegisterGauge(module) == 0 || (kHviFilter.startup && !kHviFilter.startup()))
        return RefuseLoad(module);
    return true;
}

void HviLibraryDetach(plat::ModuleHandle module) {
    // A second detach without a new attach in between does nothing.
    if (g_detached)
        return;
    g_detached = true;
    // Attach sets 0x0A00, which is above 0x30A, so this part runs after any attach and is skipped
    // if there was none.
    if (g_windowsVersion >= 0x30A) {
        if (g_count > 0) {
            // Closes what the host left open, newest first, in the same order as a normal close:
            // hook, unlink, delete. Unlinking moves g_sentinel.next on, which ends the loop.
            while (g_sentinel.next != &g_sentinel) {
                HviInstance* instance = g_sentinel.next;
                FilterClosing(instance);
                ListUnlink(instance);
                instance->magic = 0;
                delete instance;
            }
            UnregisterGauge();
            g_count = 0;
        }
        plat::WNDCLASS wc{};
        // Asked first, because the class may not have been registered in this session.
        if (plat::GetClassInfo(module, "HV_Palette", &wc))
            plat::UnregisterClass("HV_Palette", module);
    }
    // Last, so that the closing hooks above can still load strings.
    plat::UnregisterResources(module);
    plat::UnregisterStringTable(module);
}

} // namespace

plat::ModuleHandle HviModule() {
    return g_module;
}

const char* HviShortName() {
    return g_shortName;
}

const HviFunctionTable& HviTable() {
    return g_table;
}

// Counts the linked instances; open raises it, close and detach lower it.
uint16_t HviOpenInstanceCount() {
    return g_count;
}

// Tells the user as well as the caller: a null or wrongly marked handle brings up a message box
// before false is returned. The built-in English text is used if the string cannot be loaded.
bool HviValidateInstance(const HviInstance* instance) {
    if (instance != nullptr && instance->magic == HviInstanceMagic)
        return true;
    std::string text = HviString(HVI_MSG_BAD_INSTANCE, "Invalid Import Filter instance handle");
    plat::MessageBeep(plat::MB_ICONEXCLAMATION);
    // There is no instance to take an owner window from, so the box is task-modal instead.
    plat::MessageBox(nullptr, text.c_str(), "Error",
                     plat::MB_OK | plat::MB_ICONEXCLAMATION | plat::MB_TASKMODAL);
    return false;
}

// The entry a host looks up by name, hence the C linkage and the default visibility. It does the
// same as the table's query slot.
extern "C" __attribute__((visibility("default"))) int32_t HVI_INFO(HvPluginInfo* info, void* table) {
    return SlotQueryInfo(info, table);
}

// An exception during loading becomes a refused load instead of escaping into the loader.
HV_MODULE_ATTACH(module) {
    try {
        return HviLibraryAttach(module);
    } catch (...) {
        return false;
    }
}

HV_MODULE_DETACH(module) {
    try {
        HviLibraryDetach(module);
    } catch (...) {
    }
}
