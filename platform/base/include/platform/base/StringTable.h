// Per-module string tables: message texts by id, registered when a module loads.
#pragma once

#include <cstddef>

#include <platform/base/Module.h>
#include <platform_base/platform_base_export.h>

namespace plat {

struct StringEntry {
    unsigned id;
    const char* text; // UTF-8, static storage
};

// Registers (or replaces) the string table of a module. The entries must
// outlive the registration.
PLATFORM_API void RegisterStringTable(ModuleHandle module, const StringEntry* entries, size_t count);
PLATFORM_API void UnregisterStringTable(ModuleHandle module);

// The text of string `id` of `module`, or null when the module has none.
PLATFORM_API const char* FindString(ModuleHandle module, unsigned id);

// Copies string `id` into buffer[size], cut at a character boundary and
// terminated. Returns the bytes copied; 0 (and an empty buffer) when the
// string does not exist.
PLATFORM_API int LoadString(ModuleHandle module, unsigned id, char* buffer, int size);

// Registers a module's table for as long as the module is loaded. A library
// holds one as a function-local static of its start-up code, never at
// namespace scope (a static link would drop the unit, and the table with it).
class StringTableRegistration {
public:
    template <size_t N>
    StringTableRegistration(ModuleHandle module, const StringEntry (&entries)[N]) : module_(module) {
        RegisterStringTable(module, entries, N);
    }
    ~StringTableRegistration() { UnregisterStringTable(module_); }
    StringTableRegistration(const StringTableRegistration&) = delete;
    StringTableRegistration& operator=(const StringTableRegistration&) = delete;

private:
    ModuleHandle module_;
};

} // namespace plat
