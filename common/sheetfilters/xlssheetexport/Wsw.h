// The Excel export filter's instance, reports and the export context the
// slots drive.
#pragma once

#include <sheetfilters/WswProtocol.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <platform/base/Files.h>

namespace plat {
class CompoundWriter;
}

inline constexpr unsigned WSW_MSG_MEMORY = 18301;
inline constexpr unsigned WSW_MSG_INTERNAL = 18302;
inline constexpr unsigned WSW_MSG_BAD_INSTANCE = 18303;
inline constexpr unsigned WSW_MSG_CANNOT_CREATE = 18305;
inline constexpr unsigned WSW_MSG_WRITE = 18306;
inline constexpr unsigned WSW_MSG_OPTION_SYNTAX = 18307;
inline constexpr unsigned WSW_MSG_BAD_OPTION = 18308;
inline constexpr unsigned WSW_MSG_UNEXPECTED = 18309;
inline constexpr unsigned WSW_MSG_ACCESS = 18310;
inline constexpr unsigned WSW_MSG_LOCKED = 18311;
inline constexpr unsigned WSW_MSG_TEXT_CUT = 18312;
inline constexpr unsigned WSW_MSG_TEXT_CONVERSION = 12600;

inline constexpr uint16_t WSW_FLAGS_ERROR = 0x8001;
inline constexpr uint16_t WSW_FLAGS_WARNING = 3;

struct WswInstance;

// A slot's failure after its report: the slot answers 0.
struct WswFailure {
    unsigned id;
};

// Reports through the caller instance; `argument` replaces the text's "%s".
bool WswReport(const WswInstance* instance, const char* unit, int line, unsigned id, const char* argument,
               uint16_t flags);
[[noreturn]] void WswFail(const WswInstance* instance, const char* unit, int line, unsigned id,
                          const char* argument = nullptr);

// The option's value in lower case; false (out empty) when absent.
bool WswGetOption(const WswInstance* instance, const std::vector<std::string>& entries, const char* key,
                  std::string& out);

class XlsExportContext;
class XlsBody;
struct XlsBytes;

struct WswInstance {
    uint16_t magic;
    HVErrorFunc messageCallback;
    uint16_t moduleId;
    uint16_t moduleClass;
    int32_t version;
    std::unique_ptr<XlsExportContext> context;
    WswInstance* next;
    WswInstance* previous;
};

class XlsExportContext {
public:
    explicit XlsExportContext(WswInstance* instance);
    ~XlsExportContext();

    void BeginExport(const WswExportRequest& request);
    void SheetDefaults(const WswSheetDefaults& defaults);
    void RowFormat(const WswRowFormat& row);
    void ColumnFormat(const WswRowFormat& column);
    void CellFormat(const WswCell& cell);
    void BeginCells();
    void NumberCell(const WswCell& cell);
    void TextCell(const WswCell& cell);
    void BlankCell(const WswCell& cell);
    void Selection();
    void EndExport();

    struct Entry {
        int kind = 0; // 1 cell style, 2 keyed to a row, column or the sheet, 3 the sheet default
        int32_t keyRow = -1, keyColumn = -1;
        int font = 0, format = 0, textColour = 0, fillColour = 0, alignment = 0, fill = 0;
        // What two entries of one look share.
        std::array<int, 6> StyleKey() const {
            return {font, format, textColour, fillColour, alignment, fill};
        }
    };

private:
    bool Biff8() const { return biffVersion_ == 2; }
    Entry MakeEntry(const WswStyle& style, bool adding);
    int FindFont(const plat::LOGFONT& font, bool adding);
    int FindFormat(const std::string& format, bool adding);
    int FindColour(uint32_t colour, bool adding);
    int KeyedXf(int32_t row, int32_t column) const;
    static int XfOf(size_t entry);
    void AddStyle(const Entry& entry);
    void ResetTables();
    int CellXf(const WswCell& cell);
    void Record(uint16_t number, const XlsBody& body);
    void WriteGlobals();
    void WriteXf(const Entry& entry);
    void WriteStyleXf(int font, int format, int used);
    // Starts a cell's body (its place and XF) after the checks.
    void Cell(const WswCell& cell, XlsBytes& body);
    void AppendText(XlsBody& out, const std::string& text, int lengthBytes, size_t limit, bool optionByte);
    std::string Latin1OrWide(const std::string& utf8, bool& wide, size_t limit, size_t& units);
    void CreateOutput();
    void Flush();
    void WriteSharedStrings();
    void CompleteBiff8Stream();

    WswInstance* instance_;
    std::string path_;
    plat::HGLOBAL* memoryHandle_ = nullptr;
    uint32_t* memorySize_ = nullptr;
    int formatCode_ = 16;
    std::vector<std::string> options_;
    bool writing_ = false;
    int biffVersion_ = 2; // 1 BIFF5, 2 BIFF8
    int32_t range_[10] = {};
    double defaultRowHeight_ = 12.75, defaultColumnWidth_ = 8.43;
    std::string sheetName_;
    size_t sheetOffsetField_ = 0;
    std::vector<plat::LOGFONT> fonts_;
    std::vector<std::string> formats_;
    std::vector<uint32_t> palette_; // COLORREF
    std::vector<Entry> styles_;
    // The first entry of each font, format, colour, keyed place and cell look.
    std::unordered_map<std::string, size_t> fontIndex_, formatIndex_;
    std::unordered_map<uint32_t, size_t> colourIndex_;
    std::map<std::pair<int32_t, int32_t>, size_t> keyedIndex_;
    std::map<std::array<int, 6>, size_t> cellStyleIndex_;
    int firstCellStyle_ = -1;
    // The workbook stream; once the globals are complete (BeginCells) it
    // moves into the document whenever a piece has gathered.
    std::vector<uint8_t> stream_;
    std::unique_ptr<plat::CompoundWriter> writer_;
    // BIFF8 texts go into the shared-string table, which belongs to the
    // globals: the globals wait (without their EOF) until the sheet is
    // complete, the sheet's records gathering in pieces meanwhile.
    std::vector<uint8_t> globals_;
    std::vector<std::vector<uint8_t>> sheetPieces_;
    bool holdingSheet_ = false;
    std::unordered_map<std::string, uint32_t> sharedIndex_;
    std::vector<const std::string*> sharedStrings_; // keys of sharedIndex_, in order
    uint32_t sharedUses_ = 0;
    std::unique_ptr<plat::ReplacingFile> file_;
    bool textCutReported_ = false, textConversionReported_ = false;
    bool begun_ = false;
};
