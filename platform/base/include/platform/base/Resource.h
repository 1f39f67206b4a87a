// Per-module resources other than strings (those live in StringTable.h):
// dialog templates, menus, accelerator tables, bitmaps, cursors, icons,
// sounds and animation clips, each a block
// of bytes under a type and an id (or a name), registered by the module that
// owns them for as long as it is loaded.
#pragma once

#include <cstddef>
#include <vector>

#include <platform/base/Module.h>
#include <platform_base/platform_base_export.h>

namespace plat {

enum class ResourceType { Dialog, Menu, Bitmap, Cursor, Icon, Data, Wave, Accelerator, Animation };

struct ResourceEntry {
    ResourceType type;
    unsigned id;      // used when name is null
    const char* name; // a named resource, compared ignoring case; null for an id
    const void* data; // static storage
    size_t size;
};

// Adds the entries to the module's resources (an entry of the same type and
// id or name replaces the old one). The entries must outlive the
// registration.
PLATFORM_API void RegisterResources(ModuleHandle module, const ResourceEntry* entries, size_t count);
PLATFORM_API void UnregisterResources(ModuleHandle module);

// The resource, or null.
PLATFORM_API const ResourceEntry* FindResource(ModuleHandle module, ResourceType type, unsigned id);
PLATFORM_API const ResourceEntry* FindResource(ModuleHandle module, ResourceType type, const char* name);

// The module's resources of one type: the named ones by name (case aside),
// then the numbered ones by number.
PLATFORM_API std::vector<ResourceEntry> EnumResources(ModuleHandle module, ResourceType type);

class ResourceRegistration {
public:
    template <size_t N>
    ResourceRegistration(ModuleHandle module, const ResourceEntry (&entries)[N]) : module_(module) {
        RegisterResources(module, entries, N);
    }
    ~ResourceRegistration() { UnregisterResources(module_); }
    ResourceRegistration(const ResourceRegistration&) = delete;
    ResourceRegistration& operator=(const ResourceRegistration&) = delete;

private:
    ModuleHandle module_;
};

} // namespace plat
