// The INFO entry every plug-in kind shares.
#include <toolbase/PluginInfo.h>

#include <cstring>

#include <platform/base/StringTable.h>

namespace {

// Loads string `id` into the block's name, cut to HVPLUGIN_NAME_BYTES bytes
// at a character boundary. False when the plug-in has no such string.
bool LoadName(HvPluginInfo* info, plat::ModuleHandle strings, unsigned id) {
    char text[HVPLUGIN_NAME_BYTES + 1];
    if (plat::LoadString(strings, id, text, sizeof text) == 0)
        return false;
    std::memcpy(info->name, text, std::strlen(text) + 1);
    return true;
}

} // namespace

int32_t HvPluginHandshake(HvPluginInfo* info, void* table, const void* source, const HvPluginKind& kind,
                          HvPluginIdentity identity, plat::ModuleHandle strings) {
    if (!info)
        return 0;
    info->pluginVersion = kind.writtenVersion;
    if (info->hostVersion != kind.acceptedVersion && info->hostVersion != kind.alsoAcceptedVersion)
        return 0;
    if ((info->requestFlags & HVPLUGIN_REQUEST_SHORT_NAME) && !LoadName(info, strings, kind.shortNameId))
        return 0;
    if ((info->requestFlags & HVPLUGIN_REQUEST_DESCRIPTION) && !LoadName(info, strings, kind.descriptionId))
        return 0;
    info->capabilities = identity.capabilities;
    info->moduleClass = kind.moduleClass;
    info->moduleId = identity.moduleId;
    info->tableSize = static_cast<uint32_t>(kind.tableSlots * sizeof(void*));
    if (table && source)
        std::memcpy(table, source, info->tableSize);
    return 1;
}
