// The worksheet import protocol between a worksheet host and an import
// filter library: the 16-slot function table the filter's WSI_INFO copies
// out, the request of one import and the records the filter delivers.
// Records and the request keep the protocol's field order with natural
// alignment; text in them is UTF-8.
#pragma once

#include <cstdint>

#include <platform/base/Handles.h>
#include <toolbase/PluginInfo.h>

struct WsiFunctionTable;
struct WsiRecord;

// Request flags.
inline constexpr uint16_t WSI_REQUEST_TEST = 0x01;
inline constexpr uint16_t WSI_REQUEST_IMPORT = 0x02;
inline constexpr uint16_t WSI_REQUEST_WAIT_CURSOR = 0x04;
inline constexpr uint16_t WSI_REQUEST_STATUS_DIALOG = 0x08;
inline constexpr uint16_t WSI_REQUEST_DISABLE_OWNER = 0x10;
inline constexpr uint16_t WSI_REQUEST_PUMP_MESSAGES = 0x20;

// Run results; any other value is the id of the message that ended the run.
inline constexpr int32_t WSI_RESULT_OK = 1;
inline constexpr int32_t WSI_RESULT_DIALOG_CANCELLED = 2;
inline constexpr int32_t WSI_RESULT_STATUS_CANCELLED = 3;
inline constexpr int32_t WSI_RESULT_HOST_ABORTED = 4;
inline constexpr int32_t WSI_RESULT_OTHER_FORMAT = 5;
inline constexpr int32_t WSI_RESULT_BAD_INSTANCE = 6;
inline constexpr int32_t WSI_RESULT_CANNOT_OPEN = 7;

struct WsiImportRequest {
    uint16_t flags;
    plat::HWND ownerWindow;
    const char* path; // empty for memory input
    WsiFunctionTable* callbacks;
    void* hostContext;
    const char* options; // "Key=Value;..." or null
    int32_t subType;
};

using WsiHandle = void*;

struct WsiFunctionTable {
    WsiHandle (*Create)(const HvPluginOpenParams* params);
    int32_t (*Destroy)(WsiHandle instance);
    int32_t (*QueryInfo)(HvPluginInfo* info, WsiFunctionTable* table);
    int32_t (*ImportFile)(WsiHandle instance, const WsiImportRequest* request);
    int32_t (*ImportMemory)(WsiHandle instance, const WsiImportRequest* request, const void* data,
                            int32_t size);
    int32_t (*ReceiveRecord)(WsiRecord* record, void* hostContext);
    void (*SetStatusText)(void* runContext, const char* text);
    int32_t (*DialogCreated)(plat::HWND dialog, void* runContext);
    void* Reserved[8];
};
static_assert(sizeof(WsiFunctionTable) == 16 * sizeof(void*));

enum WsiRecordType : int32_t {
    WSI_RECORD_BEGIN = 0,
    WSI_RECORD_SHEET_INFO = 1,
    WSI_RECORD_NUMBER = 2,
    WSI_RECORD_TEXT = 3,
    WSI_RECORD_EMPTY = 4,
    WSI_RECORD_FORMAT = 5,
    WSI_RECORD_TEXT_ITEM = 6,
};

// Font block of a Format record.
struct WsiFontBlock {
    int32_t size;      // twips
    char faceName[80]; // the host uses 31 bytes of it
    uint16_t
        style; // bits 0-3 weight/100, 0x10 italic, 0x20 underline, 0x40 strike-out, bits 8-10 charset code
    uint8_t pitchAndFamily;
    uint8_t reserved;
};
static_assert(sizeof(WsiFontBlock) == 88);

inline constexpr uint16_t WSI_FONT_ITALIC = 0x10;
inline constexpr uint16_t WSI_FONT_UNDERLINE = 0x20;
inline constexpr uint16_t WSI_FONT_STRIKEOUT = 0x40;

struct WsiBeginData {
    uint16_t zero;
    uint16_t moduleId;
    void* context; // the filter's run context
    int32_t inputSize;
    int32_t formatVersion;
};

// SheetInfo flags.
inline constexpr uint16_t WSI_SHEET_ACTIVE_CELL = 0x1;
inline constexpr uint16_t WSI_SHEET_SELECTION = 0x2;

struct WsiSheetInfoData {
    uint16_t flags;
    int32_t activeRow, activeColumn;
    int32_t firstRow, firstColumn, rowCount, columnCount;
};

// Format record flags.
inline constexpr uint16_t WSI_FORMAT_ROW = 0x0001;
inline constexpr uint16_t WSI_FORMAT_COLUMN = 0x0002;
inline constexpr uint16_t WSI_FORMAT_SHEET = 0x0004;
inline constexpr uint16_t WSI_FORMAT_WIDTH = 0x0008;
inline constexpr uint16_t WSI_FORMAT_HEIGHT = 0x0010;
inline constexpr uint16_t WSI_FORMAT_KIND = 0x0020;
inline constexpr uint16_t WSI_FORMAT_DECIMALS = 0x0040;
inline constexpr uint16_t WSI_FORMAT_ALIGNMENT = 0x0080;
inline constexpr uint16_t WSI_FORMAT_STRING = 0x0100;
inline constexpr uint16_t WSI_FORMAT_TEXT_COLOUR = 0x0200;
inline constexpr uint16_t WSI_FORMAT_FILL_COLOUR = 0x0400;
inline constexpr uint16_t WSI_FORMAT_FONT = 0x0800;
inline constexpr uint16_t WSI_FORMAT_COMMAS = 0x8000; // thousands separator
inline constexpr uint16_t WSI_FORMAT_STYLE_MASK = 0x8FE0;

// A bit beside the alignment code (+72): the cell's text wraps at word
// breaks inside the cell. Receivers that know only the codes mask it off.
inline constexpr int32_t WSI_ALIGNMENT_WRAP = 0x100;
inline constexpr int32_t WSI_ALIGNMENT_CODE_MASK = 0xFF;

struct WsiFormatData {
    uint16_t flags;
    int32_t columnWidth; // characters
    int32_t rowHeight;   // twips
    int32_t numberKind;  // 0 default, 1 fixed, 2 exponential, 3 general, 4 percent, 5 currency
    int32_t decimals;
    int32_t alignment;  // 0 default, 1 general, 2 left, 3 centre, 4 right; WSI_ALIGNMENT_WRAP
    int32_t textColour; // COLORREF 0x00BBGGRR, -1 default
    int32_t fillColour; // COLORREF, -1 none
    char formatString[256];
    WsiFontBlock font;
};

// TextItem flags.
inline constexpr uint16_t WSI_TEXT_SEVERAL_SHEETS = 0x1;
inline constexpr uint16_t WSI_TEXT_TITLE = 0x2;

struct WsiTextItemData {
    uint16_t flags;
    char title[80];
};

struct WsiRecord {
    int32_t type;
    int32_t row;
    int32_t column;
    int32_t inputPosition; // set by delivery
    union {
        WsiBeginData begin;
        WsiSheetInfoData sheetInfo;
        double value;     // Number
        const char* text; // Text; null is the empty text; valid during the call
        WsiFormatData format;
        WsiTextItemData textItem;
    };
};

// The INFO entry every filter exports by name.
inline constexpr const char* WSI_INFO_NAME = "WSI_INFO";
using WsiInfoFunction = int32_t (*)(HvPluginInfo* info, WsiFunctionTable* table);
