// The export filter's outer face: WSW_INFO, the table it hands out, and the
// module's attach and detach.
#include <sheetfilters/WswFramework.h>

#include <cstdio>

#include <platform/base/ModuleEntry.h>
#include <platform/base/Text.h>

namespace {

// Holds the module handle and short name from attach until detach, for the accessors and
// QueryInfo.
struct ModuleState {
    plat::ModuleHandle module = nullptr;
    char shortName[80] = {};
    bool shutDown = false;
};
ModuleState g_module;

int32_t QueryInfo(WswInfo* info, WswFunctionTable* table);

WswFunctionTable MakeTable() {
    // Works on a copy, so the filter's own table stays unchanged while QueryInfo takes its slot in
    // the one handed out.
    WswFunctionTable table = kWswFilter.slots;
    table.QueryInfo = QueryInfo;
    return table;
}

// The short name for request bit 1, then the description for bit 0: the
// last one asked for is what `name` holds.
bool LoadNames(WswInfo* info) {
    for (unsigned id : {WSW_STR_SHORT_NAME, WSW_STR_DESCRIPTION}) {
        // With request flags 3 both strings are loaded and the description overwrites the short
        // name. With neither bit set, name is untouched.
        if (!(info->requestFlags & (id == WSW_STR_SHORT_NAME ? 2 : 1)))
            continue;
        const char* text = plat::FindString(g_module.module, id);
        if (!text)
            return false;
        plat::CopyTruncated(info->name, sizeof info->name, text);
    }
    return true;
}

// Returns 1 on success and 0 on refusal. The table is optional, so a host can ask for the
// information alone.
int32_t QueryInfo(WswInfo* info, WswFunctionTable* table) {
    if (!info)
        return 0;
    // Set before the version check, so a host that is refused can still see which version the
    // filter has.
    info->filterVersion = 2;
    if (info->hostVersion != 1 && info->hostVersion != 2)
        return 0;
    if (!LoadNames(info))
        return 0;
    info->capabilities = kWswFilter.capabilities;
    info->moduleId = kWswFilter.moduleId;
    info->moduleClass = WSW_MODULE_CLASS;
    info->tableSize = static_cast<int32_t>(sizeof(WswFunctionTable));
    info->maxRow = kWswFilter.maxRow;
    info->maxColumn = kWswFilter.maxColumn;
    if (table)
        *table = MakeTable();
    return 1;
}

} // namespace

plat::ModuleHandle WswModule() {
    return g_module.module;
}

const char* WswShortName() {
    return g_module.shortName;
}

extern "C" __attribute__((visibility("default"))) int32_t WSW_INFO(WswInfo* info, WswFunctionTable* table) {
    return QueryInfo(info, table);
}

HV_MODULE_ATTACH(module) {
    g_module.module = module;
    g_module.shutDown = false;
    // The strings are registered first because the short name below, and possibly the filter's
    // attach hook, are looked up in them.
    plat::RegisterStringTable(module, kWswFilter.strings, kWswFilter.stringCount);
    if (plat::LoadString(module, WSW_STR_SHORT_NAME, g_module.shortName, sizeof g_module.shortName) == 0 &&
        kWswFilter.shortNameRequired)
        return false;
    // A filter without an attach hook counts as attached; otherwise the hook decides.
    return !kWswFilter.attach || kWswFilter.attach();
}

HV_MODULE_DETACH(module) {
    // Makes a repeated detach do nothing until the next attach clears the flag.
    if (g_module.shutDown)
        return;
    g_module.shutDown = true;
    // The filter's hook runs while its strings are still registered.
    if (kWswFilter.detach)
        kWswFilter.detach();
    plat::UnregisterStringTable(module);
}
