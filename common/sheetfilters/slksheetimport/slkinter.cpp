// The SYLK filter's identity, hooks and run entry.
#include "Sylk.h"

#include <new>

namespace {

constexpr uint16_t kModuleId = 118;

bool Startup() {
    return true;
}

// Reserving the line buffer up front turns a lack of memory into a reported message and an id the
// run can return, rather than an exception leaving the step.
int32_t Setup(WsiImportContext* c) {
    auto* context = static_cast<SylkImportContext*>(c);
    try {
        context->line.reserve(350);
    } catch (const std::bad_alloc&) {
        WsiReportRunMessage(context, "slkinter", __LINE__, WSI_MSG_LOCAL_MEMORY, -1, WSI_FLAGS_ERROR);
        return WSI_MSG_LOCAL_MEMORY;
    }
    context->profileFlags = WsiGetProfileInt(context, WSI_STR_SECTION, 2000, 0);
    return WSI_RESULT_OK;
}

void Release(WsiImportContext* c) {
    auto* context = static_cast<SylkImportContext*>(c);
    context->fonts.clear();
    context->pictures.clear();
}

// The second step stays null: the profile flags are read in Setup already.
constexpr WsiRunSteps kSteps = {Setup, nullptr, SylkTest, SylkImport, Release};

int32_t Run(WsiInstance* instance, const WsiImportRequest* request, const void* data, int32_t size,
            bool memory) {
    // A local, so state such as row, column, fonts and the count of empties starts afresh for each
    // run and goes away on the early return too.
    SylkImportContext context;
    const int32_t ready = WsiInitContext(&context, instance, request, data, size, memory);
    if (ready != WSI_RESULT_OK)
        return ready;
    return WsiRunImport(&context, kSteps);
}

int32_t ImportFile(WsiInstance* instance, const WsiImportRequest* request) {
    return Run(instance, request, nullptr, 0, false);
}

int32_t ImportMemory(WsiInstance* instance, const WsiImportRequest* request, const void* data, int32_t size) {
    return Run(instance, request, data, size, true);
}

} // namespace

// SylkImport takes the module id for its Begin record from here, so the two cannot differ.
const WsiImporterHooks kWsiHooks = {Startup, kModuleId, 7, "8.00.09", ImportFile, ImportMemory};

const plat::StringEntry kWsiFilterStrings[] = {
    {13800, "Halvorn"},        {13801, "HVDirectory"}, {13802, "Microsoft SYLK Worksheet"},
    {13803, "SLKSHEETIMPORT"}, {13804, "SLK"},         {13806, "Options,SLKSHEETIMPORT"},
    {13808, "8.00.09"},        {2000, "Flags"},
};
const size_t kWsiFilterStringCount = sizeof kWsiFilterStrings / sizeof kWsiFilterStrings[0];
