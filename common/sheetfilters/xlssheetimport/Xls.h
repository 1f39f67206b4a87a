// The Excel importer's run context: the BIFF input, the workbook lists
// (formats, fonts, cell styles, palette, sheets, shared strings) and the
// state of the cell being handled.
#pragma once

#include <sheetfilters/WsiFramework.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <platform/storage/Storage.h>

// BIFF version codes, also the Begin record's format version.
inline constexpr int kBiff2 = 10;
inline constexpr int kBiff3 = 11;
inline constexpr int kBiff4 = 12;
inline constexpr int kBiff5 = 13;
inline constexpr int kBiff8 = 16;

inline constexpr int kMaxRecordBody = 8224;
inline constexpr int32_t kReadWindow = 1 << 16;

struct XlsFormatEntry {
    int index = 0;
    std::string text;
};

struct XlsStyle {
    int usedFlags = 0; // 1 font, 2 number format, 4 alignment, 8 pattern
    int font = 0;
    int format = 0;
    int alignment = 0; // alignment code of the records
    bool wrap = false; // text wraps inside the cell
    int pattern = 0;
    int patternColour = 0;
    int backgroundColour = 0;
};

struct XlsSheet {
    int32_t offset = 0;
    uint16_t typeWord = 0;
    bool empty = true;
    std::string name;
};

enum class XlsOpen { Ready = 0, NotExcel = 1, CannotOpen = 2, Other = 3 };

struct XlsImportContext : WsiImportContext {
    // ---- input ----
    int accessMode = 0; // 0 plain, 1 "Book", 2 "Workbook"
    std::unique_ptr<plat::CompoundDocument> document;
    std::unique_ptr<plat::StorageStream> oleStream;
    std::vector<uint8_t> window; // the bytes of the stream from windowStart on
    int32_t windowStart = 0, windowFill = 0;
    int biffVersion = 0;
    uint16_t substreamType = 0;
    int32_t globalsOffset = 0;
    int32_t recordStart = 0; // stream position of the current record's header
    uint16_t recordNumber = 0;
    std::vector<uint8_t> record; // the body with its CONTINUE bodies appended
    std::vector<int> continueOffsets;
    int codePage = 1252;
    bool probing = false;
    int32_t readFailure = 0; // the message that ended the record sequence, 0 for its end

    // ---- formats (workbook globals) ----
    std::vector<XlsFormatEntry> formats;
    std::unordered_map<int, size_t> formatByIndex; // BIFF4 on: the first entry of each index
    std::vector<WsiFontBlock> fonts;
    std::vector<int> fontColours; // each font's colour index, beside fonts
    std::vector<XlsStyle> styles;
    std::vector<uint32_t> palette; // COLORREF
    bool hasPalette = false;
    std::string currentFormat = "General";
    int builtinIndex = -1;
    // What the last successful lookup found, kept while the format list
    // stays as it was: cells repeat a handful of formats, and the kind of
    // the format in force (date form, text) is worked out once for each.
    int lookedFormat = -1;
    size_t lookedFormatCount = 0;
    int formKind = -1, textKind = -1; // -1 not yet worked out
    bool fullYear = false;            // with formKind: the format spells yyyy
    bool twoDigitDay = false;         // with formKind: the format spells dd before the month name
    bool system1904 = false;
    int defaultRowHeight = 255;
    int ixfe = 0;

    // ---- driver ----
    int32_t currentRow = 0, currentColumn = 0;
    double currentValue = 0;
    int nesting = 0;
    bool sheetEntered = false;
    std::vector<XlsSheet> sheets;
    std::map<int32_t, bool> sheetEmptiness; // by offset, each offset looked at once
    int64_t emptinessBytesRead = 0;
    std::vector<std::string> sharedStrings;
    std::string sheetName;
    bool severalSheets = false;
    bool selectionFound = false;
    int32_t activeRow = 0, activeColumn = 0, firstRow = 0, firstColumn = 0, rowCount = 0, columnCount = 0;
    bool textErrorReported = false, fontErrorReported = false;
    bool formulaWithoutResultReported = false;
    int64_t errorCells = 0; // error values (#DIV/0!, #VALUE!, ...) delivered empty
    int pickSheetAndStop = 0, countSheetsAndStop = 0, promptForSheet = 0, convertDateFormat = 1,
        convertTextFormat = 1;
    std::string chosenName; // the sheet dialog's answer
};

// ---- input (xlsio.cpp) ----
XlsOpen XlsOpenInput(XlsImportContext* c);
void XlsCloseInput(XlsImportContext* c);
bool XlsReadRecord(XlsImportContext* c);
bool XlsSeek(XlsImportContext* c, int32_t offset);
int32_t XlsTell(const XlsImportContext* c);
// Whether the current record is a BOF this importer takes (sets the version
// on the first one).
bool XlsBofTest(XlsImportContext* c);

// ---- formats (xlsformat.cpp) ----
int32_t XlsFormatRecord(XlsImportContext* c);
int32_t XlsFontRecord(XlsImportContext* c);
int32_t XlsXfRecord(XlsImportContext* c);
int32_t XlsPaletteRecord(XlsImportContext* c);
int32_t XlsFormatLookup(XlsImportContext* c, int index);
int32_t XlsDeliverStyle(XlsImportContext* c, int32_t row, int32_t column, int xf);
int32_t XlsCellAttributes(XlsImportContext* c, const uint8_t* attributes);
int32_t XlsColumnRecord(XlsImportContext* c);
int32_t XlsRowRecord(XlsImportContext* c);
bool XlsNumberToText(XlsImportContext* c, double value, std::string& out);

// ---- text ----
// A BIFF8 string at `at` of the record (count, option byte, runs, extended
// data); advances `at` past it. False when it runs past the body.
bool XlsUnicodeString(XlsImportContext* c, size_t& at, std::string& out, bool& clean,
                      bool lengthByte = false);
void XlsBytesText(const XlsImportContext* c, const uint8_t* bytes, size_t n, std::string& out);
int32_t XlsFormatError(XlsImportContext* c, int line);

// The record body holds `n` bytes.
inline bool XlsHolds(const XlsImportContext* c, size_t n) {
    return c->record.size() >= n;
}

inline uint16_t XlsU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t XlsU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
}
