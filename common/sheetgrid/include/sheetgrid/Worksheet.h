// The worksheet component's entry points: the host negotiates the interface
// version, starts the single context from its init record and receives the
// table of 96 functions through which it reaches everything else.
#pragma once

#include <cstdint>

#include <platform/gdi/GdiTypes.h>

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

// The style record of slots 14 to 24 (24 bytes in the host's layout; the
// font is a handle and so pointer-sized here). In: the style takes a copy of
// the font's description (null: the default font). Out: a font handle the
// component owns, valid until the context ends.
struct WksApiStyle {
    uint8_t formatKind; // 0 general, 1 fixed, 2 exponential, 3 currency, 4 date, 5 time
    uint8_t decimals;   // kinds 1 to 3
    uint16_t options;   // bit 0 thousands separators, bit 1 absolute value
    uint16_t alignment; // 0 general, 1 left, 2 centre, 3 right
    uint8_t pad1[2];
    uint32_t textColour;  // 0x00BBGGRR; 0xFFFFFFFF the system window-text colour
    uint32_t fillColour;  // 0xFFFFFFFF the system window colour
    void* font;           // HFONT
    uint8_t dateTimeType; // toolbase's date (kind 4) or time (kind 5) format type
    uint8_t pad2[3];
};

struct _HVPROGRESS;

// The request of an import (slot 57 from a file, slot 58 from a memory
// block): the host fills the target cell and the input, the import the
// results.
struct WksImportRequest {
    int32_t targetRow, targetColumn;
    int32_t rowsRead, columnsRead;   // out: rows and columns from the target to the last written
    int32_t activeRow, activeColumn; // out: the file's active cell, else 0
    int32_t selectionFirstRow, selectionFirstColumn; // out: -1 for whole columns or rows
    int32_t selectionRows, selectionColumns;         // out
    _HVPROGRESS* progress;                           // null: no progress
    const char* path;                                // slot 57; null for slot 58
    plat::HGLOBAL memory;                            // slot 58
    int32_t memorySize;                              // slot 58
    int32_t formatCode;
    const char* options; // "Key=Value;..." for the filter, or null
};

// The request of an export (slot 59 to a file, slot 60 to memory). A memory
// export receives the filter's block in `memory` and its size in
// `memorySize`.
struct WksExportRequest {
    int32_t firstRow, firstColumn;
    int32_t rowCount, columnCount;
    _HVPROGRESS* progress;
    const char* path; // slot 59; null for slot 60
    plat::HGLOBAL memory;
    uint32_t memorySize;
    int32_t formatCode;
    const char* options;
};

// The request of the draw-a-range call (slot 61): the host pages a sheet by
// calling it again from the first row and column not drawn yet.
struct WksDrawRangeRequest {
    plat::HDC referenceDC;
    plat::HDC targetDC;
    int32_t left, top, right, bottom; // 0.1 mm from the target's device origin
    int32_t scaleX, scaleY;           // percent
    uint32_t flags;
    int32_t firstRow, firstColumn;
    int32_t headingRow;
    int32_t maxRows, maxColumns;
    int32_t usedLeft, usedTop, usedRight, usedBottom;
    int32_t rowCount, columnCount;
};

enum : uint32_t {
    kWksDrawColumnsLeft = 0x01,
    kWksDrawRowsLeft = 0x02,
    kWksDrawWideColumn = 0x04,
    kWksDrawTallRow = 0x08,
    kWksDrawTrimColumns = 0x0100,
    kWksDrawTrimRows = 0x0200,
    kWksDrawClipColumn = 0x0400,
    kWksDrawClipRow = 0x0800,
    kWksDrawGridLines = 0x1000,
    kWksDrawRowHeadings = 0x2000,
    kWksDrawColumnHeadings = 0x4000,
    kWksDrawColours = 0x8000,
    kWksDrawMasked = 0x10000,
    kWksDrawMeasureOnly = 0x80000000u,
};

// Edits made in a worksheet window (typing, resizing) record their undo
// entries in the grid's open undo record; a host that wants each edit undone
// on its own opens one record per edit (slot 38) and closes it afterwards
// (slot 39). An edit the user cancels (Escape) marks the open record for
// rollback, so that closing it puts the grid back.
inline constexpr int kWksTableSlots = 96;
using WksSlot = void (*)();

extern "C" {

// Writes the component's interface version (1007) into info[1]; true when
// the host's version info[0] is 6 or 7.
SHEETGRID_API int wksGetInfo(uint16_t* info);
// The context handle, or null; the table receives the 96 slots.
SHEETGRID_API void* wksInitialize(const WksInitRecord* init, WksSlot* table);

} // extern "C"
