// The worksheet export protocol between the worksheet and an export filter
// library: the handshake block WSW_INFO fills, the 22-slot function table
// and the records of the two passes (styles first, then the sheet). Records
// keep the protocol's field order with natural alignment; text is UTF-8;
// colours are COLORREF 0x00BBGGRR.
#pragma once

#include <cstdint>

#include <platform/base/Handles.h>
#include <platform/gdi/GdiTypes.h>
#include <toolbase/Error.h>

struct WswInfo {
    int16_t hostVersion;
    int16_t filterVersion; // written whatever follows
    uint16_t requestFlags; // bit 0 description, bit 1 short name, into name
    int32_t capabilities;
    uint16_t moduleId;
    uint16_t moduleClass;
    int32_t tableSize;
    int32_t maxRow;
    int32_t maxColumn;
    char name[256];
};

struct WswCreateParams {
    int32_t version;
    HVErrorFunc messageCallback;
};

struct WswExportRequest {
    const char* path;            // null for memory output
    plat::HGLOBAL* memoryHandle; // memory output: receives the block with the whole file
    uint32_t* memorySize;        // memory output: receives its size
    int32_t firstRow, firstColumn, rowCount, columnCount;
    int32_t activeRow, activeColumn;
    int32_t selectionFirstRow, selectionFirstColumn, selectionRowCount, selectionColumnCount;
    int32_t formatCode;  // 5 by the FileFormat option, 15 BIFF5, 16 BIFF8
    const char* options; // "Key=Value;..." or null
    const char* title;   // the sheet's name
};

// Horizontal alignments of a style.
inline constexpr uint16_t WSW_ALIGN_GENERAL = 0;
inline constexpr uint16_t WSW_ALIGN_LEFT = 1;
inline constexpr uint16_t WSW_ALIGN_CENTRE = 2;
inline constexpr uint16_t WSW_ALIGN_RIGHT = 3;

struct WswStyle {
    uint8_t numberKind;
    uint8_t decimals;
    uint16_t options; // bit 0: text-formatted
    uint16_t alignment;
    uint16_t hasFill;   // 1 when fillColour is given
    int32_t textColour; // -1 automatic
    int32_t fillColour; // -1 none
    plat::LOGFONT font; // lfHeight in twips
    char formatString[255];
};
static_assert(sizeof(WswStyle) == 332);

struct WswSheetDefaults {
    double rowHeight;   // points
    double columnWidth; // characters
    WswStyle style;
};

inline constexpr uint16_t WSW_ROW_SIZE = 1;
inline constexpr uint16_t WSW_ROW_STYLE = 2;

// A row or a column.
struct WswRowFormat {
    uint16_t flags;
    int32_t index;
    double size; // row height in points, column width in characters
    WswStyle style;
};

// Where a cell's style comes from.
inline constexpr int32_t WSW_STYLE_SHEET = 0;
inline constexpr int32_t WSW_STYLE_COLUMN = 1;
inline constexpr int32_t WSW_STYLE_ROW = 2;
inline constexpr int32_t WSW_STYLE_OWN = 3;

inline constexpr uint16_t WSW_CELL_OWN_STYLE = 1;

struct WswCell {
    uint16_t flags;
    int32_t row;
    int32_t column;
    double value;        // NumberCell
    const char* text;    // TextCell
    int32_t styleSource; // NumberCell, TextCell, BlankCell
    WswStyle style;      // with WSW_CELL_OWN_STYLE
};

using WswHandle = void*;

struct WswFunctionTable {
    WswHandle (*Create)(const WswCreateParams* params);
    int32_t (*Destroy)(WswHandle instance);
    int32_t (*QueryInfo)(WswInfo* info, WswFunctionTable* table);
    int32_t (*BeginExport)(WswHandle instance, const WswExportRequest* request);
    int32_t (*SheetDefaults)(WswHandle instance, const WswSheetDefaults* defaults);
    int32_t (*RowFormat)(WswHandle instance, const WswRowFormat* row);
    int32_t (*ColumnFormat)(WswHandle instance, const WswRowFormat* column);
    int32_t (*CellFormat)(WswHandle instance, const WswCell* cell);
    int32_t (*BeginCells)(WswHandle instance, const void* host);
    int32_t (*NumberCell)(WswHandle instance, const WswCell* cell);
    int32_t (*TextCell)(WswHandle instance, const WswCell* cell);
    int32_t (*BlankCell)(WswHandle instance, const WswCell* cell);
    int32_t (*Selection)(WswHandle instance, const void* host);
    int32_t (*EndExport)(WswHandle instance, const void* host);
    void* Reserved[8];
};
static_assert(sizeof(WswFunctionTable) == 22 * sizeof(void*));

inline constexpr const char* WSW_INFO_NAME = "WSW_INFO";
using WswInfoFunction = int32_t (*)(WswInfo* info, WswFunctionTable* table);
