// The worksheet component's entry points: the host negotiates the interface
// version, starts the single context from its init record and receives the
// table of 96 functions through which it reaches everything else.
#pragma once

#include <cstddef>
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
// on its own opens one record per edit (BeginUndo) and closes it afterwards
// (EndUndo). An edit the user cancels (Escape) marks the open record for
// rollback, so that closing it puts the grid back.
inline constexpr int kWksTableSlots = 96;

// The notification codes the component raises besides the view events (the
// host's notifyCallback receives the frame, the code and its data).
enum : int {
    kWksNotifyPathChanged = 123,   // data: the old and the new path (two char*)
    kWksNotifyFormatChanged = 124, // the grid's format code changed
    kWksNotifyUndoSpace = 125,     // an edit needs more undo space than the threshold; the answer decides
    kWksNotifyProgress = 126,      // data: the progress record; 1 asks to cancel
    // Export questions; 1 goes on, 2 stops quietly, anything else stops with a report.
    kWksNotifyLosesFormatting =
        128,                      // data: the WksFilterEntry of a format that keeps only part of the styles
    kWksNotifyLeavesSheets = 129, // data: the file name; the grid came from a file with other sheets
    kWksNotifyImported = 133,     // after a successful import; data: the WksImportRequest
    kWksNotifyModified = 134,     // the grid's modified flag changed
};

// The table of 96 functions the host receives from wksInitialize. "frame" is
// the frame window of a worksheet; results are 1 for success and 0 for a
// failed check unless noted. Slots 76 to 95 are reserved and null.
struct WksFunctionTable {
    int (*EndContext)(void* context);                                                              // 0
    int (*GridNumber)(void* frame);                                                                // 1
    int (*TakeError)(void* frame);                                                                 // 2
    int (*SetModified)(void* frame, int on);                                                       // 3
    int (*Modified)(void* frame);                                                                  // 4
    int (*HitTest)(void* frame, int x, int y);                                                     // 5
    int (*AllWindows)(void* context, plat::HWND* buffer, int count);                               // 6
    int (*GridWindows)(void* frame, plat::HWND* buffer, int count);                                // 7
    int (*ShareGrid)(void* target, void* frame);                                                   // 8
    int (*ReadCell)(void* frame, int row, int column, void* buffer, int size);                     // 9
    int (*WriteCell)(void* frame, int row, int column, const void* value, int type);               // 10
    int (*CellType)(void* frame, int row, int column);                                             // 11
    int (*CellSize)(void* frame, int row, int column);                                             // 12
    int (*CellText)(void* frame, int row, int column, char* buffer, int size);                     // 13
    int (*CellStyle)(void* frame, int row, int column, WksApiStyle* out);                          // 14
    int (*SetCellStyle)(void* frame, int row, int column, const WksApiStyle* style);               // 15
    int (*CellStyleSource)(void* frame, int row, int column);                                      // 16
    int (*RowStyle)(void* frame, int row, WksApiStyle* out);                                       // 17
    int (*SetRowStyle)(void* frame, int row, const WksApiStyle* style);                            // 18
    int (*RowHasStyle)(void* frame, int row);                                                      // 19
    int (*ColumnStyle)(void* frame, int column, WksApiStyle* out);                                 // 20
    int (*SetColumnStyle)(void* frame, int column, const WksApiStyle* style);                      // 21
    int (*ColumnHasStyle)(void* frame, int column);                                                // 22
    int (*SheetStyle)(void* frame, WksApiStyle* out);                                              // 23
    int (*SetSheetStyle)(void* frame, const WksApiStyle* style);                                   // 24
    int (*ColumnWidth)(void* frame, int column);                                                   // 25
    int (*SetColumnWidth)(void* frame, int column, int twips);                                     // 26
    int (*ColumnHasWidth)(void* frame, int column);                                                // 27
    int (*RowHeight)(void* frame, int row);                                                        // 28
    int (*SetRowHeight)(void* frame, int row, int twips);                                          // 29
    int (*RowHasHeight)(void* frame, int row);                                                     // 30
    int (*DefaultWidth)(void* frame);                                                              // 31
    int (*SetDefaultWidth)(void* frame, int twips);                                                // 32
    int (*DefaultHeight)(void* frame);                                                             // 33
    int (*SetDefaultHeight)(void* frame, int twips);                                               // 34
    int (*UsedRows)(void* frame, int column, int* first, int* last);                               // 35
    int (*UsedColumns)(void* frame, int row, int* first, int* last);                               // 36
    int (*UsedRange)(void* frame, int* firstRow, int* firstColumn, int* lastRow, int* lastColumn); // 37
    int (*BeginUndo)(void* frame, const char* name);                                               // 38
    int (*EndUndo)(void* frame, int ok);                                                           // 39
    int (*UndoName)(void* frame, char* buffer, int size);                                          // 40
    int (*RedoName)(void* frame, char* buffer, int size);                                          // 41
    int (*Undo)(void* frame);                                                                      // 42
    int (*Redo)(void* frame);                                                                      // 43
    int (*InsertCells)(void* frame, int firstRow, int firstColumn, int lastRow, int lastColumn,
                       int mode); // 44
    int (*ClearCells)(void* frame, int firstRow, int firstColumn, int lastRow, int lastColumn,
                      int mode);                                                                       // 45
    int (*InsertColumns)(void* frame, int first, int last);                                            // 46
    int (*DeleteColumns)(void* frame, int first, int last);                                            // 47
    int (*InsertRows)(void* frame, int first, int last);                                               // 48
    int (*DeleteRows)(void* frame, int first, int last);                                               // 49
    int (*ClearSheet)(void* frame);                                                                    // 50
    int (*Path)(void* frame, char* buffer, int size);                                                  // 51
    int (*SetPath)(void* frame, const char* path);                                                     // 52
    int (*FormatCode)(void* frame);                                                                    // 53
    int (*SetFormatCode)(void* frame, int code);                                                       // 54
    int (*FilterOfCode)(int code, WksFilterEntry* out);                                                // 55
    int (*ListFormatCodes)(int* out);                                                                  // 56
    int (*ImportFile)(void* frame, WksImportRequest* request);                                         // 57
    int (*ImportMemory)(void* frame, WksImportRequest* request);                                       // 58
    int (*ExportFile)(void* frame, WksExportRequest* request);                                         // 59
    int (*ExportMemory)(void* frame, WksExportRequest* request);                                       // 60
    int (*DrawRange)(void* frame, WksDrawRangeRequest* request);                                       // 61
    int (*ActiveCell)(void* frame, int* row, int* column);                                             // 62
    int (*MoveActive)(void* frame, int row, int column);                                               // 63
    int (*ScrollToActive)(void* frame);                                                                // 64
    int (*VisibleExtent)(void* frame, int* firstRow, int* firstColumn, int* lastColumn, int* lastRow); // 65
    int (*SelectionCount)(void* frame);                                                                // 66
    int (*SelectedRange)(void* frame, int index, int* firstRow, int* firstColumn, int* lastRow,
                         int* lastColumn);                                                       // 67
    int (*ReduceSelection)(void* frame);                                                         // 68
    int (*SelectRange)(void* frame, int firstRow, int firstColumn, int lastRow, int lastColumn); // 69
    int (*Redraw)(void* frame);                                                                  // 70
    int (*SetRedraw)(void* frame, int on);                                                       // 71
    int (*UndoSettings)(const int32_t* settings);                                                // 72
    int (*Title)(void* frame, char* buffer, int size);                                           // 73
    int (*SetTitle)(void* frame, const char* title);                                             // 74
    int (*AddFilter)(WksFilterEntry* entry);                                                     // 75
    void (*reserved[kWksTableSlots - 76])();                                                     // 76 to 95
};
static_assert(sizeof(WksFunctionTable) == kWksTableSlots * sizeof(void*), "96 pointer-sized slots");
static_assert(offsetof(WksFunctionTable, ShareGrid) == 8 * sizeof(void*));
static_assert(offsetof(WksFunctionTable, SheetStyle) == 23 * sizeof(void*));
static_assert(offsetof(WksFunctionTable, UsedRange) == 37 * sizeof(void*));
static_assert(offsetof(WksFunctionTable, ImportFile) == 57 * sizeof(void*));
static_assert(offsetof(WksFunctionTable, DrawRange) == 61 * sizeof(void*));
static_assert(offsetof(WksFunctionTable, AddFilter) == 75 * sizeof(void*));
static_assert(offsetof(WksFunctionTable, reserved) == 76 * sizeof(void*));

extern "C" {

// Writes the component's interface version (1007) into info[1]; true when
// the host's version info[0] is 6 or 7.
SHEETGRID_API int wksGetInfo(uint16_t* info);
// The context handle, or null; the table receives the 96 slots.
SHEETGRID_API void* wksInitialize(const WksInitRecord* init, WksFunctionTable* table);

} // extern "C"
