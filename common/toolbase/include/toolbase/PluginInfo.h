// The handshake every plug-in kind shares: the 96-byte block a host and a
// plug-in exchange through the plug-in's single INFO entry, the identity
// block an instance of an output processor or a worksheet import filter is
// opened with, and the INFO entry's steps, told once for all kinds.
#pragma once

#include <cstdint>

#include <platform/base/Handles.h>
#include <platform/base/Module.h>
#include <toolbase/Error.h>
#include <toolbase/toolbase_export.h>

// The handshake block (96 bytes).
struct HvPluginInfo {
    int16_t hostVersion;
    int16_t pluginVersion; // written on every call that has a block
    uint16_t requestFlags; // bit 0 long description, bit 1 short name, into name
    uint16_t capabilities;
    uint16_t moduleId;
    uint16_t moduleClass; // 5 output processor, 6 import filter, 7 worksheet import filter
    uint32_t tableSize;   // bytes of the function table copied out
    char name[80];        // at most 78 bytes and a NUL
};
static_assert(sizeof(HvPluginInfo) == 96);

inline constexpr uint16_t HVPLUGIN_REQUEST_DESCRIPTION = 0x0001;
inline constexpr uint16_t HVPLUGIN_REQUEST_SHORT_NAME = 0x0002;
inline constexpr int HVPLUGIN_NAME_BYTES = 78;

inline constexpr uint16_t HVPLUGIN_CLASS_OUTPUT_PROCESSOR = 5;
inline constexpr uint16_t HVPLUGIN_CLASS_IMPORT_FILTER = 6;
inline constexpr uint16_t HVPLUGIN_CLASS_WORKSHEET_IMPORT = 7;

// The identity an output processor or worksheet import filter instance is
// opened with. Import filters read the same from the caller instance.
struct HvPluginOpenParams {
    int16_t version; // 3 from drawcore to output processors, 7 from the worksheet
    plat::HINSTANCE hostModule;
    const char* appName; // the instance keeps 39 characters
    const char* iniPath; // the instance keeps 255 characters
    HVErrorFunc messageCallback;
    plat::HWND ownerWindow;
};

// The 16-bit magic every import, output and worksheet-import instance starts
// with (the bytes 'I', 'N'); worksheet export instances use their own.
inline constexpr uint16_t HVPLUGIN_INSTANCE_MAGIC = 20041;
inline constexpr uint16_t HVPLUGIN_WORKSHEET_EXPORT_MAGIC = 21583;

// What is fixed per kind of plug-in.
struct HvPluginKind {
    int16_t acceptedVersion;     // the host version the plug-in speaks
    int16_t alsoAcceptedVersion; // a second accepted version, or the first again
    int16_t writtenVersion;      // what pluginVersion receives
    uint16_t moduleClass;
    uint32_t tableSlots; // the table's byte size is slots * sizeof(void*)
    unsigned shortNameId;
    unsigned descriptionId;
};

inline constexpr HvPluginKind HVPLUGIN_IMPORT_FILTER{5, 5, 5, HVPLUGIN_CLASS_IMPORT_FILTER, 21, 14003, 14002};
inline constexpr HvPluginKind HVPLUGIN_OUTPUT_PROCESSOR{3, 3, 3, HVPLUGIN_CLASS_OUTPUT_PROCESSOR, 82, 13704, 13703};
inline constexpr HvPluginKind HVPLUGIN_WORKSHEET_IMPORT{8, 7, 8, HVPLUGIN_CLASS_WORKSHEET_IMPORT, 16, 13803, 13802};

// What is fixed per plug-in.
struct HvPluginIdentity {
    uint16_t capabilities;
    uint16_t moduleId;
};

// The INFO entry's steps: refuse a null block; write the plug-in's version;
// refuse a host version the kind does not speak; load the short name, then
// the description, from `strings` (the plug-in's module) into info->name
// when asked, refusing when a string is missing; fill the identity; copy
// the whole table (`source`, tableSlots pointers) into `table` when `table`
// is not null. Returns 1 on success, 0 on refusal.
TOOLBASE_API int32_t HvPluginHandshake(HvPluginInfo* info, void* table, const void* source,
                                       const HvPluginKind& kind, HvPluginIdentity identity,
                                       plat::ModuleHandle strings);
