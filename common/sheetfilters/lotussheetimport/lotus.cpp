// The Lotus worksheet filter: WKS, WK1 and their relatives, WK3 and WK4.
// Numbers, labels, formula results and column widths of the first sheet;
// date and time formats become text, hidden cells arrive empty.
#include <sheetfilters/WsiFramework.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <tuple>

#include <platform/base/Endian.h>

namespace {

constexpr uint16_t kModuleId = 119;
constexpr const char* kLotusUnit = "lotus";
// The longest record body accepted. ReadRecord compares the stored length with it before reading,
// so a file cannot write past the end of LotusImportContext::body.
constexpr int kMaxBody = 2070;
constexpr unsigned kMsgEmpty = 15400;

enum Family { kWks = 9, kWk1 = 8, kWk3 = 14, kWk4 = 15 };

struct Version {
    uint16_t version;
    int formatClass;
};
constexpr Version kVersions[] = {
    {0x0404, kWks}, {0x0405, kWk1}, {0x0406, kWk1}, {0x1000, kWk3}, {0x1002, kWk4}};

struct LotusImportContext : WsiImportContext {
    int formatClass = 0;
    uint16_t type = 0;
    uint16_t length = 0;
    // The 16 spare bytes are zeroed after each body. Handlers decode at fixed offsets before the
    // length is checked: an integer cell of 5 bytes reads body[5] and body[6] as zeros, not as
    // remains of the previous record, and Wk1Cell then rejects it.
    uint8_t body[kMaxBody + 16] = {};
    // The first row and column are subtracted from cell positions in DeliverCell. WK3 and WK4 take
    // them from the opening record, the older formats from a range record; until then they are 0
    // and shift nothing.
    int32_t firstColumn = 0, firstRow = 0, lastColumn = 0, lastRow = 0;
    int sheet = 0;
    // (sheet, row) -> the row's formats, column -> format byte; the first
    // entry of a cell wins. Rows copied from another share its formats until
    // one of them gets another, so a file of row copies costs a row each.
    using RowFormats = std::map<int, uint8_t>;
    // The maps are const, so a change means building a new one and swapping the pointer of one
    // row. That keeps the other rows on the old map unchanged.
    std::map<std::pair<int, int>, std::shared_ptr<const RowFormats>> formats;
};

bool IsWk3(const LotusImportContext* c) {
    return c->formatClass == kWk3 || c->formatClass == kWk4;
}

uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

int32_t Fail(LotusImportContext* c, int line, unsigned id) {
    WsiReportRunMessage(c, kLotusUnit, line, id, -1, WSI_FLAGS_ERROR);
    return static_cast<int32_t>(id);
}

enum class ReadResult { Record, End, TooLong };

// A header or body cut short counts as End, so a truncated file keeps the cells read so far.
// TooLong returns with the body unread; the input then no longer stands at a record header, and
// the caller has to stop.
ReadResult ReadRecord(LotusImportContext* c) {
    uint8_t header[4];
    if (WsiReadBlock(c, header, 4) != 4)
        return ReadResult::End;
    c->type = U16(header);
    c->length = U16(header + 2);
    if (c->length > kMaxBody)
        return ReadResult::TooLong;
    if (WsiReadBlock(c, c->body, c->length) != c->length)
        return ReadResult::End;
    std::memset(c->body + c->length, 0, 16);
    return ReadResult::Record;
}

int FormatClassOf(uint16_t version) {
    for (const Version& v : kVersions)
        if (v.version == version)
            return v.formatClass;
    return 0;
}

// Leaves the opening record in c->body, where Import reads the WK3 range from it before the next
// ReadRecord overwrites it. Unknown versions give class 0 and fail here.
bool ReadBof(LotusImportContext* c) {
    if (ReadRecord(c) != ReadResult::Record || c->type != 0 || c->length < 2)
        return false;
    c->formatClass = FormatClassOf(U16(c->body));
    return c->formatClass != 0;
}

// ---- values ----

bool IsSpecial(uint8_t format) {
    // Bits 4 to 6 must all be set and bit 7 is ignored: 0x72 and 0xF2 are special, 0x02 is not.
    // The low four bits then select the form, 2 for 0x72.
    return ((format >> 4) & 7) == 7;
}
int Code(uint8_t format) {
    return format & 0x0F;
}

bool DateText(int code, double value, std::string& out) {
    WsiDateParts t;
    if (!WsiSerialToDate(value, false, t))
        return false;
    // Codes 2 to 4 index kWsiMonthNames with month - 1, so a month outside 1 to 12 must stop here.
    // The serial 0.5 under format 0x72 therefore stays the number 0.5.
    const bool needsMonth = code >= 2 && code <= 4;
    if (needsMonth && (t.month < 1 || t.month > 12))
        return false;
    const char* month = needsMonth ? kWsiMonthNames[t.month - 1] : "";
    char text[64];
    switch (code) {
    case 2:
        std::snprintf(text, sizeof text, "%u%c%s%c%02u", t.day, '-', month, '-', t.year);
        break;
    case 3:
        std::snprintf(text, sizeof text, "%u%c%s", t.day, '-', month);
        break;
    case 4:
        std::snprintf(text, sizeof text, "%s%c%02u", month, '-', t.year);
        break;
    case 9:
        std::snprintf(text, sizeof text, "%02u/%02u/%02u", t.month, t.day, t.year);
        break;
    case 10:
        std::snprintf(text, sizeof text, "%02u/%02u", t.month, t.day);
        break;
    case 7:
    case 11:
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", t.hour, t.minute, t.second);
        break;
    case 8:
    case 12:
        std::snprintf(text, sizeof text, "%02u:%02u", t.hour, t.minute);
        break;
    default:
        return false;
    }
    out = text;
    return true;
}

enum class Kind { Number, Text, Empty };

struct CellValue {
    Kind kind = Kind::Empty;
    double number = 0;
    std::string text;
    bool hasFormat = false;
    uint8_t format = 0;
};

// Makes a stored position relative to the range's start. With first 2, stored 2 becomes 0 and 5
// becomes 3, while 1 lies before the range and is kept as 1, so the result is not negative.
int32_t Position(int32_t stored, int32_t first) {
    return stored < first ? stored : stored - first;
}

// Applies the format just before sending. Code 6 empties a cell of any kind; the date and time
// codes change numbers alone, so a text under a date format goes out as it is.
int32_t DeliverCell(LotusImportContext* c, int32_t column, int32_t row, CellValue& v) {
    if (v.hasFormat && IsSpecial(v.format)) {
        const int code = Code(v.format);
        std::string text;
        if (code == 6)
            v.kind = Kind::Empty;
        else if (v.kind == Kind::Number && DateText(code, v.number, text)) {
            v.kind = Kind::Text;
            v.text = std::move(text);
        }
    }
    const int32_t r = Position(row, c->firstRow), k = Position(column, c->firstColumn);
    switch (v.kind) {
    case Kind::Number:
        return WsiSendCell(c, WSI_RECORD_NUMBER, r, k, v.number, nullptr);
    case Kind::Text:
        return WsiSendCell(c, WSI_RECORD_TEXT, r, k, 0, v.text.c_str());
    case Kind::Empty:
        break;
    }
    return WsiSendCell(c, WSI_RECORD_EMPTY, r, k, 0, nullptr);
}

// The text of a body from `at` to its NUL or its end.
std::string BodyText(const LotusImportContext* c, int at) {
    // Keeps length - at positive for the search below. A record that stops before its text gives
    // an empty string; whether it is long enough for a cell is decided later by Wk1Cell or
    // Wk3Cell.
    if (at >= c->length)
        return {};
    const char* start = reinterpret_cast<const char*>(c->body + at);
    const void* nul = std::memchr(start, 0, static_cast<size_t>(c->length - at));
    const size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - start)
                         : static_cast<size_t>(c->length - at);
    std::string out;
    WsiBytesToUtf8(start, n, out);
    return out;
}

double Double(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Looks at the top 16 bits alone: all eleven exponent bits set means NaN or infinity. 0xFFF8
// matches and the cell reads "NaN"; 1.5 has 0x3FF8 on top and does not.
bool DoubleIsNaNPattern(const uint8_t* p) {
    return (U16(p + 6) & 0x7FF0) == 0x7FF0;
}

// The 80-bit extended real: 64-bit mantissa with its leading bit, 15-bit
// exponent biased by 16383, sign on top.
double Extended(const uint8_t* p, bool& nan) {
    uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i)
        mantissa = (mantissa << 8) | p[i];
    const uint16_t top = U16(p + 8);
    const int exponent = top & 0x7FFF;
    nan = exponent == 0x7FFF;
    if (nan || mantissa == 0)
        return 0.0;
    // The mantissa is taken as a 64-bit integer, 2^63 times too large, hence the - 63. For -1.25
    // it is 0xA000000000000000 and top is 0xBFFF: the exponent is 16383, ldexp scales by 2^-63 to
    // 1.25, and the sign bit negates it.
    const double v = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return (top & 0x8000) ? -v : v;
}

// An even word is an integer times two: 0x0064 gives 50. An odd one has a factor index in bits 1
// to 3 and a signed count above: 0x0641 gives index 0 and count 100, so 100 * 5000 = 500000. Both
// shifts work on the signed value, so 0xFFFE gives -1.
double SmallNumber(uint16_t v) {
    static constexpr double kFactors[8] = {5000, 500, 0.05, 0.005, 0.0005, 0.00005, 0.0625, 0.015625};
    const auto s = static_cast<int16_t>(v);
    if (!(v & 1))
        return s >> 1;
    return (s >> 4) * kFactors[(v >> 1) & 7];
}

// ---- WKS / WK1 ----

int32_t RangeRecord(LotusImportContext* c, bool& ended) {
    if (c->length < 8)
        return Fail(c, __LINE__, WSI_MSG_FORMAT);
    // A first column of 0xFFFF marks a sheet without cells. The message is reported directly, not
    // through Fail, whose id would become the result: ended with WSI_RESULT_OK lets Import still
    // send the sheet info.
    if (U16(c->body) == 0xFFFF) {
        WsiReportRunMessage(c, kLotusUnit, __LINE__, kMsgEmpty, -1, WSI_FLAGS_ERROR);
        ended = true;
        return WSI_RESULT_OK;
    }
    c->firstColumn = U16(c->body);
    c->firstRow = U16(c->body + 2);
    c->lastColumn = U16(c->body + 4);
    c->lastRow = U16(c->body + 6);
    return WSI_RESULT_OK;
}

int32_t ColumnWidth(LotusImportContext* c, int32_t column, int width) {
    WsiFormatValues v;
    v.columnWidth = width;
    return WsiSendFormat(c, WSI_FORMAT_COLUMN | WSI_FORMAT_WIDTH, -1, column, v, nullptr, nullptr);
}

// The format byte, column and row sit at offsets 0, 1 and 3 in the cell records handled here. The
// caller has already decoded its value, possibly from zero padding, so the length check must come
// before anything is sent.
int32_t Wk1Cell(LotusImportContext* c, int minimum, CellValue v) {
    if (c->length < minimum)
        return Fail(c, __LINE__, WSI_MSG_FORMAT);
    v.hasFormat = true;
    v.format = c->body[0];
    return DeliverCell(c, U16(c->body + 1), U16(c->body + 3), v);
}

int32_t Wk1Record(LotusImportContext* c, bool& ended) {
    CellValue v;
    switch (c->type) {
    case 1:
        ended = true;
        return WSI_RESULT_OK;
    case 6:
        return RangeRecord(c, ended);
    case 8:
        if (c->length < 3)
            return Fail(c, __LINE__, WSI_MSG_FORMAT);
        return ColumnWidth(c, static_cast<int16_t>(U16(c->body)), static_cast<int8_t>(c->body[2]));
    case 12:
        return Wk1Cell(c, 5, v);
    case 13:
        v.kind = Kind::Number;
        v.number = static_cast<int16_t>(U16(c->body + 5));
        return Wk1Cell(c, 7, v);
    case 14:
    case 16:
        if (c->length >= 13 && DoubleIsNaNPattern(c->body + 5)) {
            v.kind = Kind::Text;
            v.text = "NaN";
        } else {
            v.kind = Kind::Number;
            v.number = Double(c->body + 5);
        }
        return Wk1Cell(c, 13, v);
    case 15:
        v.kind = Kind::Text;
        // The text starts at 6 because byte 5 holds the alignment prefix: "^Gr" arrives without
        // its "^". Type 51 has no prefix and starts at 5.
        v.text = BodyText(c, 6);
        return Wk1Cell(c, 6, v);
    case 51:
        v.kind = Kind::Text;
        v.text = BodyText(c, 5);
        return Wk1Cell(c, 5, v);
    case 75:
        return Fail(c, __LINE__, WSI_MSG_ENCRYPTED);
    default:
        return WSI_RESULT_OK;
    }
}

// ---- WK3 / WK4 ----

void AddFormat(LotusImportContext* c, int sheet, int row, int column, uint8_t format) {
    const int code = Code(format);
    // Only formats that can change a delivered cell are stored. A dropped one such as 0x02 does
    // not claim its column, so a later date format for the same cell can still take it.
    if (!IsSpecial(format) || !((code >= 2 && code <= 4) || (code >= 6 && code <= 12)))
        return;
    std::shared_ptr<const LotusImportContext::RowFormats>& slot = c->formats[{sheet, row}];
    if (slot && slot->count(column))
        return;
    // The row's map may be shared with copied rows, so the new entry goes into a copy and only
    // this slot is redirected. With row 4 copied from row 3, a format added to row 4 leaves row 3
    // as it was.
    auto changed = slot ? std::make_shared<LotusImportContext::RowFormats>(*slot)
                        : std::make_shared<LotusImportContext::RowFormats>();
    changed->emplace(column, format);
    slot = std::move(changed);
}

// Kind 0 lists formats along a row and kind 2 copies a row; other kinds do nothing. Since Wk3Cell
// looks formats up as a cell arrives, a run takes effect only for cells that come after it.
void FormatRun(LotusImportContext* c) {
    if (c->length < 2 || c->body[0] != c->sheet)
        return;
    const int kind = c->body[1];
    if (kind == 0 && c->length >= 4) {
        const int row = U16(c->body + 2);
        int column = c->firstColumn;
        for (int at = 4; at + 4 <= c->length && column <= 255;) {
            const uint8_t format = c->body[at];
            const uint8_t flags = c->body[at + 3];
            int covers = 1, size = 4;
            // The high flag bit plus a nonzero fifth byte repeats the format over that many
            // further columns. The bytes 0x76 0 0 0x80 1 cover two columns and take 5 bytes; a
            // plain entry covers one and takes 4.
            if ((flags & 0x80) && at + 4 < c->length && c->body[at + 4] != 0) {
                covers = c->body[at + 4] + 1;
                size = 5;
            }
            for (int k = 0; k < covers && column <= 255; ++k)
                AddFormat(c, c->sheet, row, column++, format);
            at += size;
        }
    } else if (kind == 2 && c->length >= 8) {
        const int toSheet = c->body[0], toRow = U16(c->body + 2);
        const int fromSheet = c->body[4], fromRow = U16(c->body + 6);
        // The entries present before the copy began, once: a row without
        // formats of its own shares the source's.
        const auto from = c->formats.find({fromSheet, fromRow});
        if (from == c->formats.end() || !from->second)
            return;
        // A counted copy of the pointer, not a reference: when a row is copied onto itself or
        // AddFormat swaps slots, the map being walked stays alive and unchanged.
        const std::shared_ptr<const LotusImportContext::RowFormats> source = from->second;
        std::shared_ptr<const LotusImportContext::RowFormats>& to = c->formats[{toSheet, toRow}];
        if (!to) {
            to = source;
            return;
        }
        // The target has formats of its own; AddFormat skips the columns it already holds, so
        // those win and only the gaps are filled from the source.
        for (const auto& [column, format] : *source)
            AddFormat(c, toSheet, toRow, column, format);
    }
}

int32_t Wk3Cell(LotusImportContext* c, int minimum, CellValue v) {
    if (c->length < minimum)
        return Fail(c, __LINE__, WSI_MSG_FORMAT);
    const int row = U16(c->body), sheet = c->body[2], column = c->body[3];
    if (sheet != c->sheet)
        return WSI_RESULT_OK;
    if (const auto it = c->formats.find({sheet, row}); it != c->formats.end() && it->second) {
        if (const auto cell = it->second->find(column); cell != it->second->end()) {
            v.hasFormat = true;
            v.format = cell->second;
        }
    }
    return DeliverCell(c, column, row, v);
}

int32_t Wk3Record(LotusImportContext* c, bool& ended) {
    CellValue v;
    bool nan = false;
    switch (c->type) {
    case 1:
        ended = true;
        return WSI_RESULT_OK;
    case 2:
        return Fail(c, __LINE__, WSI_MSG_ENCRYPTED);
    case 6:
        if (c->length >= 5 && c->body[0] == 0)
            for (int32_t col = c->firstColumn; col <= c->lastColumn; ++col) {
                const int32_t result = ColumnWidth(c, col, static_cast<int8_t>(c->body[4]));
                if (result != WSI_RESULT_OK)
                    return result;
            }
        return WSI_RESULT_OK;
    case 7:
        if (c->length >= 4 && c->body[0] == 0)
            for (int at = 4; at + 2 <= c->length; at += 2) {
                const int32_t result = ColumnWidth(c, c->body[at], static_cast<int8_t>(c->body[at + 1]));
                if (result != WSI_RESULT_OK)
                    return result;
            }
        return WSI_RESULT_OK;
    case 19:
        FormatRun(c);
        return WSI_RESULT_OK;
    case 20:
    case 21:
        v.kind = Kind::Text;
        v.text = c->type == 20 ? "Err" : "NaN";
        return Wk3Cell(c, 4, v);
    case 22:
        v.kind = Kind::Text;
        v.text = BodyText(c, 5);
        return Wk3Cell(c, 5, v);
    case 23:
    case 25:
        if (c->length < 14)
            return Fail(c, __LINE__, WSI_MSG_FORMAT);
        v.number = Extended(c->body + 4, nan);
        v.kind = nan ? Kind::Text : Kind::Number;
        if (nan)
            v.text = "NaN";
        return Wk3Cell(c, 14, v);
    case 24:
        v.kind = Kind::Number;
        v.number = SmallNumber(U16(c->body + 4));
        return Wk3Cell(c, 6, v);
    case 26:
        v.kind = Kind::Text;
        v.text = BodyText(c, 4);
        return Wk3Cell(c, 4, v);
    case 34:
        for (int i = 0; i < c->length; ++i)
            if (c->body[i] == c->sheet)
                ended = true;
        return WSI_RESULT_OK;
    default:
        return WSI_RESULT_OK;
    }
}

// ---- run ----

int32_t Test(WsiImportContext* base) {
    auto* c = static_cast<LotusImportContext*>(base);
    if (!WsiOpenInput(c))
        return Fail(c, __LINE__, WSI_MSG_CANNOT_OPEN);
    const bool ok = ReadBof(c) && c->length >= 1;
    WsiCloseInput(c);
    return ok ? WSI_RESULT_OK : WSI_RESULT_OTHER_FORMAT;
}

// End of input and an end record both give WSI_RESULT_OK, so Import adds the sheet info; any other
// result from a handler is returned at once and suppresses it.
int32_t Records(LotusImportContext* c) {
    for (;;) {
        const ReadResult read = ReadRecord(c);
        if (read == ReadResult::End)
            return WSI_RESULT_OK;
        if (read == ReadResult::TooLong) {
            // The file ends here for us; the cells read before it stay.
            Fail(c, __LINE__, WSI_MSG_FORMAT);
            return WSI_RESULT_OK;
        }
        bool ended = false;
        const int32_t result = IsWk3(c) ? Wk3Record(c, ended) : Wk1Record(c, ended);
        if (result != WSI_RESULT_OK)
            return result;
        if (ended)
            return WSI_RESULT_OK;
        WsiUpdateStatus(c);
        WsiPumpMessages(c);
    }
}

int32_t Import(WsiImportContext* base) {
    auto* c = static_cast<LotusImportContext*>(base);
    if (!WsiOpenInput(c))
        return Fail(c, __LINE__, WSI_MSG_CANNOT_OPEN);
    int32_t result = WSI_RESULT_OK;
    if (!ReadBof(c)) {
        result = Fail(c, __LINE__, WSI_MSG_FORMAT);
    } else {
        if (IsWk3(c)) {
            if (c->length < 12) {
                WsiCloseInput(c);
                return Fail(c, __LINE__, WSI_MSG_FORMAT);
            }
            c->firstRow = U16(c->body + 4);
            c->sheet = c->body[6];
            c->firstColumn = c->body[7];
            c->lastRow = U16(c->body + 8);
            c->lastColumn = c->body[11];
        }
        WsiRecord begin{};
        begin.type = WSI_RECORD_BEGIN;
        begin.begin.moduleId = kModuleId;
        begin.begin.context = c;
        begin.begin.inputSize = c->inputSize;
        begin.begin.formatVersion = c->formatClass;
        result = WsiSendRecord(c, &begin);
        if (result == WSI_RESULT_OK)
            result = Records(c);
        if (result == WSI_RESULT_OK)
            result = WsiSendSheetInfo(c, 0, 0, 0, 0, 0, 0, 0);
    }
    WsiCloseInput(c);
    return result;
}

int32_t Prepare(WsiImportContext* c) {
    WsiGetProfileInt(c, WSI_STR_SECTION, 2000, 0);
    return WSI_RESULT_OK;
}

void Release(WsiImportContext* base) {
    static_cast<LotusImportContext*>(base)->formats.clear();
}

constexpr WsiRunSteps kSteps = {nullptr, Prepare, Test, Import, Release};

int32_t Run(WsiInstance* instance, const WsiImportRequest* request, const void* data, int32_t size,
            bool memory) {
    // nothrow turns a failed allocation into a reported message. That report goes through
    // instance, because no context exists yet.
    LotusImportContext* context = new (std::nothrow) LotusImportContext;
    if (!context) {
        WsiReport(instance, kLotusUnit, __LINE__, WSI_MSG_MEMORY, nullptr, WSI_FLAGS_ERROR);
        return WSI_MSG_MEMORY;
    }
    int32_t result = WsiInitContext(context, instance, request, data, size, memory);
    if (result == WSI_RESULT_OK)
        result = WsiRunImport(context, kSteps);
    delete context;
    return result;
}

bool Startup() {
    return true;
}

int32_t ImportFile(WsiInstance* instance, const WsiImportRequest* request) {
    return Run(instance, request, nullptr, 0, false);
}

int32_t ImportMemory(WsiInstance* instance, const WsiImportRequest* request, const void* data, int32_t size) {
    return Run(instance, request, data, size, true);
}

} // namespace

const WsiImporterHooks kWsiHooks = {Startup, kModuleId, 7, "8.00.12", ImportFile, ImportMemory};

const plat::StringEntry kWsiFilterStrings[] = {
    {13802, "Lotus Worksheet"},
    {13803, "LOTUSSHEETIMPORT"},
    {13804, "WK1"},
    {13806, "Options,LOTUSSHEETIMPORT"},
    {13808, "8.00.12"},
    {2000, "Flags"},
    {15400, "工作表文件空"},
};
const size_t kWsiFilterStringCount = sizeof kWsiFilterStrings / sizeof kWsiFilterStrings[0];
