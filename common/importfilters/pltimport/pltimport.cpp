// The plot-call import filter: identity, strings and the run.
#include <iterator>
#include <new>

#include "PltImport.h"

#include <toolbase/Palette.h>

namespace {

using namespace plt;

const plat::StringEntry kStrings[] = {
    {HVI_STR_MAKER, "Halvorn"},
    {HVI_STR_DESCRIPTION, "Halvorn Drawcue"},
    {HVI_STR_SHORT_NAME, "PLTIMPORT"},
    {HVI_STR_EXTENSION, "PLT"},
    {HVI_STR_SECTION, "Options,PLTIMPORT"},
    {HVI_STR_VERSION, kVersion},
    {kStrPenKey, "Pen"},
    {kStrPenList, "Pen"},
    {kStrPenWidth, "画笔宽度"},
    {kStrPenLabel, "笔 %2d:  "},
    {kStrInvalidValue, "非法值"},
    {kStrWidthRange, "画笔宽度必须 >= 0.0 且 <= 0.5"},
    {kStrColourRange, "RGB 元素值必须 >= 0 且 <= 255"},
    {kStrEngineFile, "VYRSYM.DLL"},
    {kKeyDefaults, "Defaults"},
    {kKeyForgetOptions, "ForgetOptions"},
    {kStrFileInfoStatus, "Getting File Info"},
    {kMsgNoEngine, "不能定位 HV 符号字体引擎"},
    {kMsgEngineLoad, "不能载入 HV 符号字体引擎"},
    {kMsgEngineEntry, "GetProcAddress 失败于 VYR_INFO"},
    {kMsgEngineIncompatible, "不兼容的 HV 符号字体引擎"},
    {kMsgEngineOpen, "不能建立 HV 符号字体引擎调用实例句柄"},
};

int32_t Run(PltImportContext* c) {
    ResetPlot(c);
    LoadEngine(c);
    // The reset chose its symbol set before the engine was there.
    SelectSymbolSet(c, "DEFAULT.SYM");
    int32_t result = OptionStep(c);
    if (result != HviResult::Ok) {
        UnloadEngine(c);
        return result;
    }
    HviBeginRun(c);
    if ((c->flags & HviRequestFlag::Test) && !TestPass(c)) {
        result = HviResult::NotThisFormat;
    } else if (c->flags & HviRequestFlag::Import) {
        c->status.stage = 1;
        HviCallStatus(c);
        const bool gathered = c->plot.gathered;
        ResetDrawing(c);
        c->plot.gathered = gathered;
        result = ImportPass(c);
        c->status.stage = 4;
        HviCallStatus(c);
    }
    HviEndRun(c);
    UnloadEngine(c);
    return result;
}

int32_t Import(HviInstance* instance, const HviImportRequest* request, const void* data, uint32_t size) {
    auto* c = new (std::nothrow) PltImportContext{};
    if (c == nullptr) {
        HviReportError(instance, __FILE__, __LINE__, HVI_MSG_GLOBAL_MEMORY, nullptr, HVI_REPORT_ERROR);
        return HVI_MSG_GLOBAL_MEMORY;
    }
    HviInitContext(c, instance, request, data, size);
    int32_t result = HVI_MSG_GLOBAL_MEMORY;
    try {
        result = Run(c);
    } catch (const std::bad_alloc&) {
        UnloadEngine(c);
        result = Fail(c, HVI_MSG_GLOBAL_MEMORY);
    }
    delete c;
    return result;
}

} // namespace

namespace plt {

int32_t Fail(PltImportContext* c, uint16_t id, int line) {
    HviReportFileError(c, __FILE__, __LINE__, id, line, HVI_REPORT_ERROR);
    return id;
}

} // namespace plt

bool HviFilterStartup() {
    return RegisterPalette(HviModule()) != 0;
}

HvPluginIdentity HviFilterFillInfo() {
    return {15, kModuleId};
}

bool HviFilterOpened(HviInstance* instance) {
    instance->moduleId = kModuleId;
    instance->moduleClass = HVPLUGIN_CLASS_IMPORT_FILTER;
    HviSendVersionNote(instance, kVersion);
    return true;
}

int32_t HviFilterClosing(HviInstance*) {
    return 1;
}

int32_t HviFilterImportFile(HviInstance* instance, const HviImportRequest* request) {
    return Import(instance, request, nullptr, 0);
}

int32_t HviFilterImportMemory(HviInstance* instance, const HviImportRequest* request, const void* data,
                              uint32_t size) {
    return Import(instance, request, data, size);
}

HviFilterResources HviFilterGetResources() {
    return {kStrings, std::size(kStrings), kDialogResources, kDialogResourceCount};
}
