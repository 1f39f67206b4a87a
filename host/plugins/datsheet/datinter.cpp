// The delimited-text import filter's identity, hooks and run entry. It
// reads comma-separated values, tab-separated text and other text columns
// into worksheet records.
#include "DatRead.h"

#include <new>

namespace {

constexpr uint16_t kDatModuleId = 120;

bool DatStartup() {
    return true;
}

int32_t DatSetup(WsiImportContext* c) {
    auto* context = static_cast<DatImportContext*>(c);
    if (context->memoryInput)
        return WSI_RESULT_OK;
    try {
        context->chunk.assign(64 * 1024, '\0');
    } catch (const std::bad_alloc&) {
        WsiReportRunMessage(context, "datinter", __LINE__, WSI_MSG_LOCAL_MEMORY, -1, WSI_FLAGS_ERROR);
        return WSI_MSG_LOCAL_MEMORY;
    }
    return WSI_RESULT_OK;
}

void DatRelease(WsiImportContext* c) {
    auto* context = static_cast<DatImportContext*>(c);
    std::vector<char>().swap(context->chunk);
}

constexpr WsiRunSteps kDatSteps = {DatSetup, nullptr, DatTest, DatImport, DatRelease};

int32_t DatRun(WsiInstance* instance, const WsiImportRequest* request, const void* data, int32_t size,
               bool memory) {
    DatImportContext context;
    const int32_t ready = WsiInitContext(&context, instance, request, data, size, memory);
    if (ready != WSI_RESULT_OK)
        return ready;
    return WsiRunImport(&context, kDatSteps);
}

int32_t DatImportFile(WsiInstance* instance, const WsiImportRequest* request) {
    return DatRun(instance, request, nullptr, 0, false);
}

int32_t DatImportMemory(WsiInstance* instance, const WsiImportRequest* request, const void* data,
                        int32_t size) {
    return DatRun(instance, request, data, size, true);
}

} // namespace

const WsiImporterHooks kWsiHooks = {DatStartup, kDatModuleId, 7, "8.00.09", DatImportFile, DatImportMemory};

// 13920 "the line is longer than 4 MB", 13921 "the file holds a NUL
// character: not text", 13922 "a quote is not closed: the field runs to the
// end of the file".
const plat::StringEntry kWsiFilterStrings[] = {
    {13800, "Halvorn"},
    {13801, "HVDirectory"},
    {13802, "Delimited Text Worksheet"},
    {13803, "DATSHEETIMPORT"},
    {13804, "CSV"},
    {13806, "Options,DATSHEETIMPORT"},
    {13808, "8.00.09"},
    {DAT_MSG_LINE_TOO_LONG, "行长度超过 4 MB"},
    {DAT_MSG_NUL_BYTE, "文件含有空字符 (NUL)，不是文本文件"},
    {DAT_MSG_OPEN_QUOTE, "引号没有结束，字段延续到文件末尾"},
};
const size_t kWsiFilterStringCount = sizeof kWsiFilterStrings / sizeof kWsiFilterStrings[0];
