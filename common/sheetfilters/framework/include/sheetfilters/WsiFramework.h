// The worksheet-import framework compiled into every import filter: the
// instances behind the function table, the run every importer follows, the
// record delivery, options, reports, dialogs and the input stream. A filter
// supplies its hooks (kWsiHooks) and its identity strings (kWsiFilterStrings)
// and the framework does the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <platform/base/StringTable.h>
#include <platform/base/Text.h>
#include <platform/ui/Window.h>
#include <sheetfilters/WsiProtocol.h>

// Message ids the framework and every importer share.
inline constexpr unsigned WSI_MSG_LOCAL_MEMORY = 13902;
inline constexpr unsigned WSI_MSG_MEMORY = 13903;
inline constexpr unsigned WSI_MSG_INTERNAL = 13904;
inline constexpr unsigned WSI_MSG_BAD_INSTANCE = 13905;
inline constexpr unsigned WSI_MSG_NO_STATUS = 13906;
inline constexpr unsigned WSI_MSG_CANNOT_OPEN = 13907;
inline constexpr unsigned WSI_MSG_READ = 13908;
inline constexpr unsigned WSI_MSG_FORMAT = 13909;
inline constexpr unsigned WSI_MSG_ENCRYPTED = 13910;
inline constexpr unsigned WSI_MSG_BAD_PARAMETERS = 13911;
inline constexpr unsigned WSI_MSG_NO_SHEET = 13912;
inline constexpr unsigned WSI_MSG_SHEET_NOT_FOUND = 13913;
inline constexpr unsigned WSI_MSG_OPTION_SYNTAX = 13915;
inline constexpr unsigned WSI_MSG_TEXT_CONVERSION = 12600;
inline constexpr unsigned WSI_MSG_FONT_CONVERSION = 12602;

// Identity strings of a filter.
inline constexpr unsigned WSI_STR_DESCRIPTION = 13802;
inline constexpr unsigned WSI_STR_SHORT_NAME = 13803;
inline constexpr unsigned WSI_STR_EXTENSION = 13804;
inline constexpr unsigned WSI_STR_SECTION = 13806;
inline constexpr unsigned WSI_STR_VERSION_LABEL = 13807;
inline constexpr unsigned WSI_STR_VERSION = 13808;
inline constexpr unsigned WSI_STR_ABOUT = 13810;
inline constexpr unsigned WSI_STR_LINE = 13811;

// Report flags.
inline constexpr uint16_t WSI_FLAGS_ERROR = 0x8001;
inline constexpr uint16_t WSI_FLAGS_WARNING = 3;
inline constexpr uint16_t WSI_FLAGS_VERSION = 4;

inline constexpr int WSI_PATH_BYTES = 255;

struct WsiInstance {
    uint16_t magic;
    plat::HINSTANCE hostValue;
    char appName[40];
    char iniPath[256];
    HVErrorFunc messageCallback;
    plat::HWND ownerWindow;
    uint16_t moduleId;
    uint16_t moduleClass;
    int16_t version;
    WsiInstance* next;
    WsiInstance* previous;
};

// The run context every importer's own context starts with.
struct WsiImportContext {
    WsiInstance* instance = nullptr;
    uint32_t flags = 0;
    plat::HWND ownerWindow = nullptr;
    char path[256] = {};
    WsiFunctionTable* callbacks = nullptr;
    void* hostContext = nullptr;
    char* options = nullptr; // entries separated by NULs, ended by two; null without options
    int32_t subType = 0;
    plat::HCURSOR savedCursor = nullptr;
    bool cursorSaved = false;
    plat::HWND statusDialog = nullptr;
    uint32_t statusStartTick = 0;
    int cancelled = 0;
    std::FILE* stream = nullptr;
    int fileHandle = -1;
    int32_t inputSize = 0;
    int32_t inputPosition = 0;
    const uint8_t* memoryData = nullptr;
    int32_t memorySize = 0;
    bool memoryInput = false; // memoryData may be null for an empty block
    std::vector<char> optionStore;
};

// The importer's part of a run, called by WsiRunImport in order. Each answers
// a run result; release cannot fail.
struct WsiRunSteps {
    int32_t (*setup)(WsiImportContext* context);
    int32_t (*prepare)(WsiImportContext* context);
    int32_t (*test)(WsiImportContext* context);
    int32_t (*import)(WsiImportContext* context);
    void (*release)(WsiImportContext* context);
};

struct WsiImporterHooks {
    bool (*Startup)();
    uint16_t moduleId;
    uint16_t capabilities;
    const char* version; // the version report's text
    int32_t (*ImportFile)(WsiInstance* instance, const WsiImportRequest* request);
    int32_t (*ImportMemory)(WsiInstance* instance, const WsiImportRequest* request, const void* data,
                            int32_t size);
};

// Supplied by each filter.
extern const WsiImporterHooks kWsiHooks;
extern const plat::StringEntry kWsiFilterStrings[];
extern const size_t kWsiFilterStringCount;

// ---- module and reports ----
plat::ModuleHandle WsiModule();
bool WsiLoadString(unsigned id, char* buffer, int size);
// Two-call report through the caller instance; false when the report made
// the operation fail (an error, or the host answered abort).
bool WsiReport(const WsiInstance* instance, const char* unit, int line, unsigned id, const char* text,
               uint16_t flags);
// The message's text, CR LF and the run's path, and " Line N" when line >= 0.
bool WsiReportRunMessage(const WsiImportContext* context, const char* unit, int line, unsigned id,
                         int lineNumber, uint16_t flags);
// The message's text with its "%s" replaced by argument (never used as a
// format), then CR LF and the path.
bool WsiReportRunMessageArg(const WsiImportContext* context, const char* unit, int line, unsigned id,
                            const char* argument, uint16_t flags);
void WsiReportVersion(WsiInstance* instance, const char* version);

// ---- runs ----
// Fills the framework fields from the request and splits the options; 1, or
// 13903 after reporting.
int32_t WsiInitContext(WsiImportContext* context, WsiInstance* instance, const WsiImportRequest* request,
                       const void* data, int32_t size, bool memory);
int32_t WsiRunImport(WsiImportContext* context, const WsiRunSteps& steps);
int32_t WsiSendRecord(WsiImportContext* context, WsiRecord* record);
int32_t WsiSendSheetInfo(WsiImportContext* context, uint16_t flags, int32_t activeRow, int32_t activeColumn,
                         int32_t firstRow, int32_t firstColumn, int32_t rowCount, int32_t columnCount);
struct WsiFormatValues {
    int32_t columnWidth = 0, rowHeight = 0, numberKind = 0, decimals = 0, alignment = 0, textColour = 0,
            fillColour = 0;
};
int32_t WsiSendFormat(WsiImportContext* context, uint16_t flags, int32_t row, int32_t column,
                      const WsiFormatValues& values, const char* formatString, const WsiFontBlock* font);
int32_t WsiSendCell(WsiImportContext* context, int32_t type, int32_t row, int32_t column, double value,
                    const char* text);
void WsiUpdateStatus(WsiImportContext* context);
void WsiPumpMessages(WsiImportContext* context);

// ---- options and profile ----
// The value's length, 0 when absent (output emptied when options exist).
int WsiGetOption(WsiImportContext* context, unsigned keyId, char* out, int size);
int WsiGetOptionInt(WsiImportContext* context, unsigned keyId, int* value);
int WsiGetProfileInt(const WsiImportContext* context, unsigned sectionId, unsigned keyId, int defaultValue);

// ---- dialogs ----
void WsiRegisterDialogs(plat::ModuleHandle module);
intptr_t WsiShowAbout(WsiImportContext* context, plat::HWND owner);
void WsiCentreInParent(plat::HWND window);

// ---- input stream ----
bool WsiOpenInput(WsiImportContext* context);
int WsiCloseInput(WsiImportContext* context);
bool WsiOpenInputStream(WsiImportContext* context);
int WsiCloseInputStream(WsiImportContext* context);
bool WsiSeekInputStream(WsiImportContext* context, int32_t offset);
int WsiReadChar(WsiImportContext* context);
int WsiUngetChar(WsiImportContext* context, int character);
int WsiReadLine(WsiImportContext* context, char* buffer, int size);
// The longest line a line reader takes whole.
inline constexpr size_t kWsiLineLimit = size_t(4) << 20;
// One line whole, its line feed included, into `line`; a line longer than
// `limit` bytes is read to its end and left out (`line` empty, `tooLong`
// set). The bytes read, 0 at the end of the input, -1 on a read error.
int64_t WsiReadWholeLine(WsiImportContext* context, std::string& line, size_t limit, bool& tooLong);
int32_t WsiReadBlock(WsiImportContext* context, void* destination, int32_t count);
int32_t WsiReadLarge(WsiImportContext* context, void* destination, int32_t count);
bool WsiSeekInput(WsiImportContext* context, int32_t offset);
bool WsiLooksLikeText(WsiImportContext* context);
bool WsiIsNumberText(const char* text);

// ---- dates ----
struct WsiDateParts {
    unsigned year = 0; // modulo 100
    int fullYear = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
extern const char* const kWsiMonthNames[12];
// False for numbers below 0 or beyond the 32-bit day count. A serial below
// 1 has month 0: forms that show the month must check it.
bool WsiSerialToDate(double value, bool system1904, WsiDateParts& out);

// ---- text ----
// Bytes as UTF-8 when they are valid UTF-8, else read as Windows-1252.
void WsiBytesToUtf8(const char* bytes, size_t length, std::string& out);
// Bytes of a Windows code page (1252 when the page is unknown here).
void WsiCodePageToUtf8(int codePage, const char* bytes, size_t length, std::string& out);
// Little-endian UTF-16 units; false when an unpaired surrogate became U+FFFD.
bool WsiUtf16ToUtf8(const uint8_t* units, size_t count, std::string& out);
void WsiAppendUtf8(uint32_t codePoint, std::string& out);
