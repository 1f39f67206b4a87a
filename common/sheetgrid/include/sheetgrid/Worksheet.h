// The worksheet component's entry points: the host negotiates the interface
// version, starts the single context from its init record and receives the
// table of 96 functions through which it reaches everything else.
#pragma once

#include <cstdint>

#include <sheetgrid/sheetgrid_export.h>

struct WksInitRecord {
    int16_t hostVersion; // 5 or more lets option strings reach import filters
    int32_t hostValue;   // passed to filters; must not be 0
    const char* applicationName;
    const char* helpFile; // null: the caller instance's shared help file
    int (*messageCallback)(void* record);
    int (*notifyCallback)(void* frameWindow, int code, void* data);
    uint32_t undoThreshold; // undo bytes above which the host is asked
};

// A row of the worksheet filter table (slots 55 and 75).
struct WksFilterEntry {
    char name[40];
    char extension[12];
    int32_t formatCode;
    int32_t flags; // 1: the format has no file extension
    char importLibrary[20];
    char importOptions[40];
    char exportLibrary[20];
    char exportOptions[40];
};
static_assert(sizeof(WksFilterEntry) == 180, "a filter row is 180 bytes");

inline constexpr int kWksTableSlots = 96;
using WksSlot = void (*)();

extern "C" {

// Writes the component's interface version (1007) into info[1]; true when
// the host's version info[0] is 6 or 7.
SHEETGRID_API int wksGetInfo(uint16_t* info);
// The context handle, or null; the table receives the 96 slots.
SHEETGRID_API void* wksInitialize(const WksInitRecord* init, WksSlot* table);

} // extern "C"
