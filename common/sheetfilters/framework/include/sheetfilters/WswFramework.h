// The worksheet-export framework linked into every export filter: the
// WSW_INFO handshake, the function table it hands out, and the module's
// start and end with the filter's string table. A filter gives its
// descriptor (kWswFilter: identity, limits, strings and its protocol slots)
// and implements the slots; the framework does the rest.
#pragma once

#include <cstddef>
#include <cstdint>

#include <platform/base/Module.h>
#include <platform/base/StringTable.h>
#include <sheetfilters/WswProtocol.h>

// String ids every export filter's table holds.
inline constexpr unsigned WSW_STR_DESCRIPTION = 18202;
inline constexpr unsigned WSW_STR_SHORT_NAME = 18203;

inline constexpr uint16_t WSW_MODULE_CLASS = 12;

struct WswFilterDescriptor {
    uint16_t moduleId;
    int32_t capabilities;
    // The largest row and column index the format holds.
    int32_t maxRow;
    int32_t maxColumn;
    const plat::StringEntry* strings;
    size_t stringCount;
    // The load is refused when the string table has no short name.
    bool shortNameRequired = false;
    // The filter's slots; the framework's QueryInfo takes the place of the
    // table's own.
    WswFunctionTable slots;
    // At load, after the strings: false refuses the load.
    bool (*attach)() = nullptr;
    // At unload, before the strings go: the filter's open instances.
    void (*detach)() = nullptr;
};

// Supplied by each filter.
extern const WswFilterDescriptor kWswFilter;

plat::ModuleHandle WswModule();
// The short name of the string table, loaded at attach ("" without one).
const char* WswShortName();
