// The plot-call import filter: identity, strings and the run.
#include <iterator>
#include <new>

#include "PltImport.h"

#include <toolbase/Palette.h>

namespace {

using namespace plt;

// Connects the plot interpreter to the host: the descriptor at the end names the step functions,
// the strings and the dialog resources. Prepare sets up the plot state and the symbol engine that
// the later steps use, and the release step unloads the engine.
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

// Succeeds whatever LoadEngine finds, so an import can go on without the engine.
int32_t Prepare(PltImportContext* c) {
    ResetPlot(c);
    LoadEngine(c);
    // The reset chose its symbol set before the engine was there.
    SelectSymbolSet(c, "DEFAULT.SYM");
    return HviResult::Ok;
}

// Resets with ResetDrawing, not ResetPlot, so an extent and used pens from an earlier pass
// survive.
int32_t Import(PltImportContext* c) {
    const bool gathered = c->plot.gathered;
    ResetDrawing(c);
    c->plot.gathered = gathered;
    return ImportPass(c);
}

bool Startup() {
    return RegisterPalette(HviModule()) != 0;
}

} // namespace

namespace plt {

// Hands back the message id so that callers can report and return in one statement. The id must be
// neither 0 nor 1, which the interpreter reads as end of input and success.
int32_t Fail(PltImportContext* c, uint16_t id, int line) {
    HviReportFileError(c, __FILE__, __LINE__, id, line, HVI_REPORT_ERROR);
    return id;
}

} // namespace plt

const HviFilterDescriptor kHviFilter = {
    .moduleId = kModuleId,
    .capabilities = 15,
    .version = kVersion,
    .context = HviContextOf<PltImportContext>,
    .steps = {.prepare = HviStep<Prepare>,
              .options = HviStep<OptionStep>,
              .test = HviStep<TestPass>,
              .import = HviStep<Import>,
              .release = HviStep<UnloadEngine>},
    .resources = {kStrings, std::size(kStrings), kDialogResources, kDialogResourceCount},
    .statusFromStart = true,
    .startup = Startup,
};
