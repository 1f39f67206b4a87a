// The outer layer of every worksheet import filter: module attach and
// detach, the INFO entry, the function table, instances and reports.
#include <sheetfilters/WsiFramework.h>

#include <cstring>
#include <new>
#include <string>

#include <platform/base/Library.h>
#include <platform/base/MessageBox.h>
#include <platform/base/ModuleEntry.h>
#include <platform/base/Resource.h>
#include <platform/base/Sound.h>
#include <platform/base/Text.h>
#include <platform/ui/Window.h>
#include <toolbase/CallerInstance.h>
#include <toolbase/Gauge.h>

namespace {

// Stands between the host and one filter's hooks. The host obtains kTable through WSI_INFO, opens
// an instance with Create, passes it to the import entries and closes it with Destroy. The import
// entries check their arguments and turn exceptions into result codes. Instances, strings and the
// module handle live in g_state, which attach must fill before other calls are made. Messages go
// through WsiReport to the error function of the calling instance.
constexpr const char* kComUnit = "wsicom";

// Texts of the framework, the same in every filter.
constexpr plat::StringEntry kFrameworkStrings[] = {
    {13807, "版本"},
    {13810, "关于(&A)..."},
    {13811, " Line "},
    {13902, "局部内存不足"},
    {13903, "全局内存不足"},
    {13904, "工作表输入滤波器内部冲突"},
    {13905, "非法工作表输入滤波器实例句柄"},
    {13906, "不显示工作表状态对话框"},
    {13907, "不能打开工作表文件"},
    {13908, "读取工作表文件错误"},
    {13909, "工作表文件格式或类型不正确"},
    {13910, "工作表文件被加密"},
    {13911, "工作表输入滤波器传递了坏参数"},
    {13912, "没有可用的工作表"},
    {13913, "找不到需要的表格名称: '%s'"},
    {13915, "选项字符串语法错误: '%s'"},
    {12600, "文本转换错误"},
    {12602, "字体转换错误"},
};

// The instances form a circular doubly linked list around sentinel, which is never a real
// instance; the list is empty when sentinel points to itself. strings stays here because
// RegisterStringTable is given a pointer into it.
struct ModuleState {
    plat::ModuleHandle module = nullptr;
    char shortName[80] = {};
    uint16_t liveCount = 0;
    WsiInstance sentinel{};
    bool shutDown = false;
    std::vector<plat::StringEntry> strings;
};

ModuleState g_state;

// Only resets the links and the count; it frees nothing, so instances still linked would be lost.
void EmptyList() {
    g_state.sentinel.next = &g_state.sentinel;
    g_state.sentinel.previous = &g_state.sentinel;
    g_state.liveCount = 0;
}

// Needs no null tests because in the circular list each node has both neighbours. liveCount is
// left to the caller.
void Unlink(WsiInstance* instance) {
    instance->previous->next = instance->next;
    instance->next->previous = instance->previous;
    instance->next = instance->previous = nullptr;
}

// The instance must be unlinked first, or its neighbours would keep pointers to freed memory.
void FreeInstance(WsiInstance* instance) {
    instance->magic = 0;
    delete instance;
}

// Every instance still linked is closed. The gauge class stays registered
// until the module goes, so a later instance's status dialog still has it.
void ReleaseInstances() {
    // Takes the head afresh each time, since Unlink clears the node's own links and the node is
    // then deleted. The null test covers a list that EmptyList has not yet set up.
    while (g_state.sentinel.next && g_state.sentinel.next != &g_state.sentinel) {
        WsiInstance* instance = g_state.sentinel.next;
        Unlink(instance);
        FreeInstance(instance);
    }
    EmptyList();
}

// A null handle or a wrong magic shows a modal box and gives false, so entries must call this
// before using the instance.
bool ValidateInstance(WsiHandle handle) {
    const auto* instance = static_cast<const WsiInstance*>(handle);
    if (instance && instance->magic == HVPLUGIN_INSTANCE_MAGIC)
        return true;
    char text[256];
    // The fixed English text serves when the string table cannot supply one.
    if (!WsiLoadString(WSI_MSG_BAD_INSTANCE, text, sizeof text))
        std::strcpy(text, "Invalid Worksheet Import Filter instance handle");
    plat::MessageBeep(plat::MB_ICONEXCLAMATION);
    plat::MessageBox(nullptr, text, "Error", plat::MB_TASKMODAL | plat::MB_ICONEXCLAMATION);
    return false;
}

void CopyCut(char* out, size_t size, const char* text) {
    plat::CopyTruncated(out, size, text ? text : "");
}

WsiHandle Create(const HvPluginOpenParams* params) {
    if (!params)
        return nullptr;
    // Running out of memory gives a null handle here and not an exception passing through the
    // function table.
    auto* instance = new (std::nothrow) WsiInstance{};
    if (!instance)
        return nullptr;
    instance->magic = HVPLUGIN_INSTANCE_MAGIC;
    instance->hostValue = params->hostModule;
    instance->messageCallback = params->messageCallback;
    instance->ownerWindow = params->ownerWindow;
    instance->version = params->version;
    CopyCut(instance->appName, sizeof instance->appName, params->appName);
    CopyCut(instance->iniPath, sizeof instance->iniPath, params->iniPath);
    instance->moduleId = kWsiHooks.moduleId;
    instance->moduleClass = HVPLUGIN_CLASS_WORKSHEET_IMPORT;
    // The ids are set before this call because WsiReport reads them from the instance.
    WsiReportVersion(instance, kWsiHooks.version);
    // Inserts at the head. The old head must be read before sentinel.next is overwritten; in an
    // empty list that old head is the sentinel itself, so its previous link gets set too.
    instance->next = g_state.sentinel.next;
    instance->previous = &g_state.sentinel;
    g_state.sentinel.next->previous = instance;
    g_state.sentinel.next = instance;
    ++g_state.liveCount;
    return instance;
}

int32_t Destroy(WsiHandle handle) {
    if (!ValidateInstance(handle))
        return 0;
    auto* instance = static_cast<WsiInstance*>(handle);
    Unlink(instance);
    FreeInstance(instance);
    // Holds the count before the decrement, so 1 means that the last instance has just gone and
    // the list can be reset.
    const uint16_t before = g_state.liveCount--;
    if (before == 1)
        ReleaseInstances();
    return 1;
}

// Writes result only when it returns false. The handle is tested first because reporting a missing
// request reads the instance.
bool CheckImportCall(WsiHandle handle, const WsiImportRequest* request, int32_t& result) {
    if (!ValidateInstance(handle)) {
        result = WSI_RESULT_BAD_INSTANCE;
        return false;
    }
    if (!request) {
        WsiReport(static_cast<WsiInstance*>(handle), "wsiinter", __LINE__, WSI_MSG_BAD_PARAMETERS, nullptr,
                  WSI_FLAGS_ERROR);
        result = WSI_MSG_BAD_PARAMETERS;
        return false;
    }
    return true;
}

int32_t ImportFile(WsiHandle handle, const WsiImportRequest* request) {
    int32_t result = 0;
    if (!CheckImportCall(handle, request, result))
        return result;
    auto* instance = static_cast<WsiInstance*>(handle);
    // A path that does not fit is refused, never cut to another file's name.
    if (!request->path || std::strlen(request->path) > WSI_PATH_BYTES) {
        WsiReport(instance, "wsiinter", __LINE__, WSI_MSG_CANNOT_OPEN, nullptr, WSI_FLAGS_ERROR);
        return WSI_MSG_CANNOT_OPEN;
    }
    // Opens and closes the file once, so a file that cannot be opened never reaches the filter.
    // The filter gets only the request, not this context.
    WsiImportContext probe;
    std::strcpy(probe.path, request->path);
    if (!WsiOpenInput(&probe))
        return WSI_RESULT_CANNOT_OPEN;
    WsiCloseInput(&probe);
    // No exception may leave through the function table: lack of memory gets its own code and
    // everything else becomes the internal error.
    try {
        return kWsiHooks.ImportFile(instance, request);
    } catch (const std::bad_alloc&) {
        WsiReport(instance, "wsiinter", __LINE__, WSI_MSG_MEMORY, nullptr, WSI_FLAGS_ERROR);
        return WSI_MSG_MEMORY;
    } catch (...) {
        WsiReport(instance, "wsiinter", __LINE__, WSI_MSG_INTERNAL, nullptr, WSI_FLAGS_ERROR);
        return WSI_MSG_INTERNAL;
    }
}

int32_t ImportMemory(WsiHandle handle, const WsiImportRequest* request, const void* data, int32_t size) {
    int32_t result = 0;
    if (!CheckImportCall(handle, request, result))
        return result;
    auto* instance = static_cast<WsiInstance*>(handle);
    // Null data is accepted with size 0, so an empty input still reaches the filter; a negative
    // size is refused.
    if (size < 0 || (size > 0 && !data)) {
        WsiReport(instance, "wsiinter", __LINE__, WSI_MSG_BAD_PARAMETERS, nullptr, WSI_FLAGS_ERROR);
        return WSI_MSG_BAD_PARAMETERS;
    }
    try {
        return kWsiHooks.ImportMemory(instance, request, data, size);
    } catch (const std::bad_alloc&) {
        WsiReport(instance, "wsiinter", __LINE__, WSI_MSG_MEMORY, nullptr, WSI_FLAGS_ERROR);
        return WSI_MSG_MEMORY;
    } catch (...) {
        WsiReport(instance, "wsiinter", __LINE__, WSI_MSG_INTERNAL, nullptr, WSI_FLAGS_ERROR);
        return WSI_MSG_INTERNAL;
    }
}

// Expects the run context, not the instance handle. Without a status dialog it does nothing, and
// null text clears the field.
void SetStatusText(void* runContext, const char* text) {
    auto* context = static_cast<WsiImportContext*>(runContext);
    if (context && context->statusDialog)
        plat::SetDlgItemText(context->statusDialog, 103, text ? text : "");
}

// Fills its table slot with a fixed answer of 1 and ignores the record.
int32_t OwnReceiveRecord(WsiRecord*, void*) {
    return 1;
}
int32_t OwnDialogCreated(plat::HWND, void*) {
    return 1;
}

// Declared ahead because kTable holds its address while its body hands out kTable.
int32_t QueryInfo(HvPluginInfo* info, WsiFunctionTable* table);

// The entries are positional and must follow the field order of WsiFunctionTable.
const WsiFunctionTable kTable = {Create,           Destroy,       QueryInfo,        ImportFile, ImportMemory,
                                 OwnReceiveRecord, SetStatusText, OwnDialogCreated, {}};

int32_t QueryInfo(HvPluginInfo* info, WsiFunctionTable* table) {
    return HvPluginHandshake(info, table, &kTable, HVPLUGIN_WORKSHEET_IMPORT,
                             HvPluginIdentity{kWsiHooks.capabilities, kWsiHooks.moduleId}, g_state.module);
}

bool RegisterStrings(plat::ModuleHandle module) {
    // Assigning, not appending, keeps a repeated attach from doubling the entries. The pointer is
    // taken only after the insert, which may move the storage.
    g_state.strings.assign(std::begin(kFrameworkStrings), std::end(kFrameworkStrings));
    g_state.strings.insert(g_state.strings.end(), kWsiFilterStrings,
                           kWsiFilterStrings + kWsiFilterStringCount);
    plat::RegisterStringTable(module, g_state.strings.data(), g_state.strings.size());
    return true;
}

} // namespace

plat::ModuleHandle WsiModule() {
    return g_state.module;
}

// An empty string counts as not loaded, because the length must be above 0.
bool WsiLoadString(unsigned id, char* buffer, int size) {
    return plat::LoadString(g_state.module, id, buffer, size) > 0;
}

extern "C" __attribute__((visibility("default"))) int32_t WSI_INFO(HvPluginInfo* info,
                                                                   WsiFunctionTable* table) {
    return QueryInfo(info, table);
}

// Returns whether the work may go on: false for a failure flag, an abort answer or no calling
// instance. Without an error function the flag alone decides. The function is first called with
// ids only, and a second time with text and source position if it asks for details.
bool WsiReport(const WsiInstance* instance, const char* unit, int line, unsigned id, const char* text,
               uint16_t flags) {
    HVCallerInstance* caller = HVGetCallerInstancePtr();
    if (!caller)
        return false;
    HVErrorFunc function = caller->GetErrorFunc();
    const bool fails = (flags & HVERR_FAILURE) != 0;
    if (!function)
        return !fails;
    _HVERRINFO info{};
    info.wFlags = flags;
    info.wMessageID = static_cast<uint16_t>(id);
    info.wModuleID = instance ? instance->moduleId : kWsiHooks.moduleId;
    info.wEventID = instance ? instance->moduleClass : HVPLUGIN_CLASS_WORKSHEET_IMPORT;
    int answer = function(&info);
    if (answer == HVERR_ANSWER_DETAILS) {
        // Lives in the same block as the second call, because pszMessage may point into it.
        char loaded[512] = {};
        if (!text) {
            WsiLoadString(id, loaded, sizeof loaded);
            text = loaded;
        }
        info.hInstance = static_cast<plat::HINSTANCE>(g_state.module);
        info.pszModule = g_state.shortName;
        info.pszSourceFile = unit;
        info.nSourceLine = line;
        info.pszMessage = text;
        info.pszHelpFile = caller->GetHelpFileNamePtr();
        info.wFlags = static_cast<uint16_t>(info.wFlags | HVERR_DETAILS);
        // This answer replaces the first, so an abort given here counts, while another request for
        // details is not repeated.
        answer = function(&info);
    }
    if (answer == HVERR_ANSWER_ABORT)
        return false;
    return !fails;
}

// A long path is cut with the UTF-8 helper. The text is passed in directly, so the id 0 is never
// looked up.
void WsiReportVersion(WsiInstance* instance, const char* version) {
    std::string path = plat::ModuleFileName(g_state.module);
    if (path.size() > WSI_PATH_BYTES)
        plat::Utf8Truncate(path, WSI_PATH_BYTES);
    const std::string text = std::string("Version: ") + version + "\r\n" + path;
    WsiReport(instance, kComUnit, __LINE__, 0, text.c_str(), WSI_FLAGS_VERSION);
}

// The order matters: loading a string needs the module handle and the registered table, and the
// list must be ready before the filter's Startup runs. A filter without Startup attaches
// successfully.
HV_MODULE_ATTACH(module) {
    g_state.module = module;
    RegisterStrings(module);
    WsiRegisterDialogs(module);
    if (!WsiLoadString(WSI_STR_SHORT_NAME, g_state.shortName, sizeof g_state.shortName))
        return false;
    EmptyList();
    g_state.shutDown = false;
    if (!RegisterGauge(static_cast<plat::HINSTANCE>(module)))
        return false;
    return kWsiHooks.Startup ? kWsiHooks.Startup() : true;
}

HV_MODULE_DETACH(module) {
    // A second detach returns here, so nothing is unregistered twice; a new attach clears the
    // flag.
    if (g_state.shutDown)
        return;
    g_state.shutDown = true;
    // Open instances go first, while the gauge class, strings and resources are still registered.
    if (g_state.liveCount > 0)
        ReleaseInstances();
    plat::UnregisterClass("HV_Gauge", static_cast<plat::HINSTANCE>(module));
    plat::UnregisterStringTable(module);
    plat::UnregisterResources(module);
}
