// The SYLK reader: one record a line, fields after ";" led by a letter.
#include "Sylk.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr const char* kReadUnit = "slkread";

enum class LineResult { Line, End, Error, TooLong };

// One record's text and the cursor in it.
struct Cursor {
    // Points into c->line and is invalid once ReadRecordLine replaces that text.
    const char* p;
};

// Folds a record name into a number in base 100, so names can be case labels: "C" is 67 and "ID"
// is 73 * 100 + 68 = 7368. RecordCode must use the same arithmetic.
constexpr unsigned Code(const char* letters) {
    unsigned code = 0;
    for (; *letters; ++letters)
        code = code * 100 + static_cast<unsigned char>(*letters);
    return code;
}

// A record is one line, read whole (a long text makes a long line) up to
// the framework's limit; a longer line is reported and left out.
LineResult ReadRecordLine(SylkImportContext* c) {
    bool tooLong = false;
    const int64_t n = WsiReadWholeLine(c, c->line, kWsiLineLimit, tooLong);
    ++c->lineCounter;
    if (n < 0) {
        WsiReportRunMessage(c, kReadUnit, __LINE__, WSI_MSG_READ, c->lineCounter, WSI_FLAGS_ERROR);
        return LineResult::Error;
    }
    if (tooLong)
        return LineResult::TooLong;
    // A count of 2 or less ends the input, as a blank line does, and so does Ctrl-Z, the old
    // end-of-file mark. The count is tested first, which keeps line[0] within the text.
    if (n <= 2 || static_cast<unsigned char>(c->line[0]) == 0x1A)
        return LineResult::End;
    size_t end = c->line.size();
    while (end > 0 && (c->line[end - 1] == '\n' || c->line[end - 1] == '\r'))
        --end;
    c->line.resize(end);
    return LineResult::Line;
}

// Upper-cases the name and stops at the first ";", so "id;P" gives 7368 like Code("ID").
unsigned RecordCode(const char* line) {
    unsigned code = 0;
    for (const char* p = line; *p && *p != ';'; ++p)
        code = code * 100 + static_cast<unsigned>(std::toupper(static_cast<unsigned char>(*p)));
    return code;
}

// The return value is the error id whatever the flags; a caller that wants only a warning ignores
// it and carries on.
int32_t FormatError(SylkImportContext* c, int line, uint16_t flags = WSI_FLAGS_ERROR) {
    WsiReportRunMessage(c, kReadUnit, line, WSI_MSG_FORMAT, c->lineCounter, flags);
    return WSI_MSG_FORMAT;
}

// Blanks and ";" skipped, an optional "-", digits. False without a digit.
bool ReadInteger(Cursor& cur, int64_t& value) {
    // Skipping ";" as well as blanks lets one field's numbers be read in a row however they are
    // separated. It also means a missing number is looked for in the next field, which callers
    // that mind must rule out first.
    while (*cur.p == ' ' || *cur.p == ';')
        ++cur.p;
    bool negative = false;
    if (*cur.p == '-') {
        negative = true;
        ++cur.p;
    }
    if (!std::isdigit(static_cast<unsigned char>(*cur.p)))
        return false;
    int64_t v = 0;
    while (std::isdigit(static_cast<unsigned char>(*cur.p))) {
        // Beyond 2^40 further digits are consumed but not added. The value stays below about
        // 1.1e13, far inside int64_t, and Clamp32 or ClipAddress can then limit it.
        if (v < (int64_t(1) << 40))
            v = v * 10 + (*cur.p - '0');
        ++cur.p;
    }
    value = negative ? -v : v;
    return true;
}

int32_t Clamp32(int64_t v) {
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Moves to the next field (its ";"), or to the end.
void SkipField(Cursor& cur) {
    while (*cur.p && *cur.p != ';')
        ++cur.p;
}

// ---- values ----

enum class ValueKind { Number, Text, None };

struct KValue {
    ValueKind kind = ValueKind::None;
    double number = 0;
    std::string text;
};

// The escape that stands for a line break inside a text (as other
// programs write it: a record cannot hold a line feed).
constexpr char kSylkLineBreak[] = "\x1b :";

// Starts on the opening quote. A quote ends the text only before the end or a single ";", so
// quotes inside need no escape; ";;" stands for one ";". Thus "a";;b" yields a";b: the second
// quote is followed by a doubled separator and is content.
bool ReadQuotedText(const char* p, std::string& out) {
    out.clear();
    for (++p; *p; ++p) {
        if (*p == '"' && (p[1] == '\0' || (p[1] == ';' && p[2] != ';')))
            return true;
        if (*p == ';' && p[1] == ';') {
            out += ';';
            ++p;
            continue;
        }
        if (std::strncmp(p, kSylkLineBreak, 3) == 0) {
            out += '\n';
            p += 2;
            continue;
        }
        out += *p;
    }
    return false;
}

// The logical values, delivered as the numbers 1 and 0.
bool ReadLogical(const char* p, double& value) {
    static const struct {
        const char* word;
        double value;
    } kWords[] = {{"TRUE", 1}, {"FALSE", 0}};
    for (const auto& w : kWords) {
        const size_t n = std::strlen(w.word);
        // The character after the word must end it, so TRUEX is not taken for a logical value.
        if (strncasecmp(p, w.word, n) == 0 && (p[n] == '\0' || p[n] == ';' || p[n] == ' ')) {
            value = w.value;
            return true;
        }
    }
    return false;
}

// Tries a quoted text, then a logical word, then a number. A failure is only a warning and returns
// kind None, for which CellRecord sends an empty cell, so one bad value does not stop the import.
KValue ReadK(SylkImportContext* c, const char* p) {
    KValue v;
    if (*p == '"') {
        std::string raw;
        if (!ReadQuotedText(p, raw)) {
            FormatError(c, __LINE__, WSI_FLAGS_WARNING);
            return v;
        }
        WsiBytesToUtf8(raw.data(), raw.size(), v.text);
        v.kind = ValueKind::Text;
        return v;
    }
    while (*p == ' ')
        ++p;
    if (ReadLogical(p, v.number)) {
        v.kind = ValueKind::Number;
        return v;
    }
    const char* start = p;
    while (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == '-' || *p == '+' || *p == 'E' ||
           *p == 'e')
        ++p;
    if (p == start) {
        FormatError(c, __LINE__, WSI_FLAGS_WARNING);
        return v;
    }
    // from_chars accepts a leading "-" but not "+", so "+5" needs its sign removed to be read as
    // 5.
    if (*start == '+')
        ++start;
    double number = 0;
    std::from_chars(start, p, number);
    v.kind = ValueKind::Number;
    v.number = number;
    return v;
}

// ---- dates under a picture ----

bool Contains(const std::string& text, const char* what) {
    return text.find(what) != std::string::npos;
}
bool HasEither(const std::string& text, char a) {
    return text.find(a) != std::string::npos ||
           text.find(static_cast<char>(std::toupper(static_cast<unsigned char>(a)))) != std::string::npos;
}

enum class DateForm {
    None,
    DateTime,
    Date,
    DayMonthYear,
    DayMonth,
    MonthYear,
    TimeSeconds,
    Time,
    LooseDateTime,
    LooseTime,
    LooseDate
};

// The table is searched for substrings, so longer pictures must precede those they contain:
// "h:mm:ss" contains "h:mm", and "d\-mmm\-yy" contains both "d\-mmm" and "mmm\-yy". A shorter one
// placed first would cut the date or time short.
DateForm PictureForm(const std::string& picture) {
    static const struct {
        const char* text;
        DateForm form;
    } kExact[] = {
        {"m/d/yy\\ h:mm", DateForm::DateTime},
        {"m/d/yy", DateForm::Date},
        {"d\\-mmm\\-yy", DateForm::DayMonthYear},
        {"d\\-mmm", DateForm::DayMonth},
        {"mmm\\-yy", DateForm::MonthYear},
        {"h:mm:ss", DateForm::TimeSeconds},
        {"h:mm", DateForm::Time},
    };
    for (const auto& e : kExact)
        if (Contains(picture, e.text))
            return e.form;
    // No exact picture fits; the letters in either case decide. "dd.mm.yyyy" has m and d but no h,
    // so it becomes LooseDate and prints as month/day/year. m has to be there, so h or d alone
    // leaves a plain number.
    const bool m = HasEither(picture, 'm'), h = HasEither(picture, 'h'), d = HasEither(picture, 'd');
    if (m && h && d)
        return DateForm::LooseDateTime;
    if (m && h)
        return DateForm::LooseTime;
    if (m && d)
        return DateForm::LooseDate;
    return DateForm::None;
}

bool DateText(const SylkImportContext* c, const std::string& picture, double value, std::string& out) {
    const DateForm form = PictureForm(picture);
    if (form == DateForm::None)
        return false;
    WsiDateParts t;
    // Month names are indexed with month - 1, so the range check protects the table. It applies to
    // every form, also to those that print no month; a value that fails stays a number.
    if (!WsiSerialToDate(value, c->system1904, t) || t.month < 1 || t.month > 12)
        return false;
    const char* month = kWsiMonthNames[t.month - 1];
    char text[128];
    switch (form) {
    case DateForm::DateTime:
        std::snprintf(text, sizeof text, "%u/%u/%02u %u:%u", t.month, t.day, t.year, t.hour, t.minute);
        break;
    case DateForm::Date:
        std::snprintf(text, sizeof text, "%u/%u/%02u", t.month, t.day, t.year);
        break;
    case DateForm::DayMonthYear:
        std::snprintf(text, sizeof text, "%u%c%s%c%02u", t.day, '-', month, '-', t.year);
        break;
    case DateForm::DayMonth:
        std::snprintf(text, sizeof text, "%u%c%s", t.day, '-', month);
        break;
    case DateForm::MonthYear:
        std::snprintf(text, sizeof text, "%s%c%02u", month, '-', t.year);
        break;
    case DateForm::TimeSeconds:
        std::snprintf(text, sizeof text, "%u:%u:%u", t.hour, t.minute, t.second);
        break;
    case DateForm::Time:
        std::snprintf(text, sizeof text, "%u:%u", t.hour, t.minute);
        break;
    case DateForm::LooseDateTime:
        std::snprintf(text, sizeof text, "%02u/%02u/%02u %02u:%02u", t.month, t.day, t.year, t.hour,
                      t.minute);
        break;
    case DateForm::LooseTime:
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", t.hour, t.minute, t.second);
        break;
    case DateForm::LooseDate:
        std::snprintf(text, sizeof text, "%02u/%02u/%02u", t.month, t.day, t.year);
        break;
    case DateForm::None:
        return false;
    }
    out = text;
    return true;
}

// The picture's text; the index one past the list is "General".
const std::string* Picture(const SylkImportContext* c, int index) {
    if (index >= 0 && static_cast<size_t>(index) < c->pictures.size())
        return &c->pictures[static_cast<size_t>(index)];
    return nullptr;
}

// ---- records ----

int32_t CellRecord(SylkImportContext* c, Cursor cur) {
    // X and Y are written to the context, so a record that gives just one keeps the other from the
    // record before. They count from 1: "C;Y2;X3;K5" puts 5 at row 1, column 2.
    const char* k = nullptr;
    while (*cur.p == ';') {
        ++cur.p;
        const char letter = *cur.p;
        if (letter == 'K') {
            // K ends the scan. Its text may hold ";;", which SkipField would take for field ends.
            k = cur.p + 1;
            break;
        }
        if (letter == 'X' || letter == 'Y') {
            ++cur.p;
            int64_t n = 0;
            if (!ReadInteger(cur, n))
                return FormatError(c, __LINE__);
            (letter == 'X' ? c->column : c->row) = Clamp32(n - 1);
        }
        SkipField(cur);
    }
    // Recorded for cells without a value too. EmptyRange uses these bounds to avoid emptying what
    // has been delivered.
    c->lastCellRow = std::max(c->lastCellRow, c->row);
    c->lastCellColumn = std::max(c->lastCellColumn, c->column);
    if (!k)
        return WsiSendCell(c, WSI_RECORD_EMPTY, c->row, c->column, 0, nullptr);
    const KValue v = ReadK(c, k);
    // The picture set by an F record serves one cell with a value and then falls back to index 0.
    // The return above comes earlier, so a cell without K leaves it pending.
    const int picture = c->currentPicture;
    c->currentPicture = 0;
    switch (v.kind) {
    case ValueKind::Text:
        return WsiSendCell(c, WSI_RECORD_TEXT, c->row, c->column, 0, v.text.c_str());
    case ValueKind::Number: {
        const std::string* p = Picture(c, picture);
        std::string text;
        if (p && DateText(c, *p, v.number, text))
            return WsiSendCell(c, WSI_RECORD_TEXT, c->row, c->column, 0, text.c_str());
        return WsiSendCell(c, WSI_RECORD_NUMBER, c->row, c->column, v.number, nullptr);
    }
    case ValueKind::None:
        break;
    }
    return WsiSendCell(c, WSI_RECORD_EMPTY, c->row, c->column, 0, nullptr);
}

int64_t ClipAddress(int64_t v, int64_t high) {
    return v < 0 ? 0 : (v > high ? high : v);
}

// Every cell of the range emptied, row by row, within the worksheet's
// addresses and at most kSylkMaxRangeEmpties a run.
int32_t EmptyRange(SylkImportContext* c, const int64_t (&r)[4]) {
    const int64_t firstRow = ClipAddress(r[0], kSylkMaxAddress), lastRow = ClipAddress(r[2], kSylkMaxAddress);
    const int64_t firstCol = ClipAddress(r[1], kSylkMaxAddress), lastCol = ClipAddress(r[3], kSylkMaxAddress);
    // Tested on the unclipped numbers: a range from -5 to -1 would clip to 0 to 0 and empty a cell
    // it does not contain.
    if (r[2] < 0 || r[3] < 0 || r[0] > kSylkMaxAddress || r[1] > kSylkMaxAddress)
        return WSI_RESULT_OK;
    // After the cells a range only widens what is in use: emptying it would
    // drop them. Its far corner, past every cell read, is enough.
    if (c->lastCellRow >= 0) {
        // If cells reach row 9, column 5, a range ending at 8,5 sends nothing, while one ending at
        // 20,3 sends a single Empty at 20,3.
        if (lastRow <= c->lastCellRow && lastCol <= c->lastCellColumn)
            return WSI_RESULT_OK;
        return WsiSendCell(c, WSI_RECORD_EMPTY, static_cast<int32_t>(lastRow), static_cast<int32_t>(lastCol),
                           0, nullptr);
    }
    // One record for the run: a range can hold millions of cells.
    WsiRecord record{};
    for (int64_t row = firstRow; row <= lastRow; ++row) {
        for (int64_t col = firstCol; col <= lastCol; ++col) {
            // The count runs over all B records of the run, so many small ranges are limited like
            // one large one. Past 16777216 the rest is dropped with one warning and WSI_RESULT_OK,
            // and later records are still read.
            if (c->emptiesSent >= kSylkMaxRangeEmpties) {
                if (!c->boundsCapReported) {
                    c->boundsCapReported = true;
                    FormatError(c, __LINE__, WSI_FLAGS_WARNING);
                }
                return WSI_RESULT_OK;
            }
            ++c->emptiesSent;
            record.type = WSI_RECORD_EMPTY;
            record.row = static_cast<int32_t>(row);
            record.column = static_cast<int32_t>(col);
            const int32_t result = WsiSendRecord(c, &record);
            if (result != WSI_RESULT_OK)
                return result;
        }
    }
    return WSI_RESULT_OK;
}

int32_t BoundsRecord(SylkImportContext* c, Cursor cur) {
    while (*cur.p == ';') {
        ++cur.p;
        if (*cur.p == 'D') {
            ++cur.p;
            int64_t r[4];
            // First row, first column, last row, last column, counted from 0 unlike X and Y: ahead
            // of the cells, "B;D0 0 9 5" empties rows 0 to 9 and columns 0 to 5, 60 cells.
            for (int64_t& v : r)
                if (!ReadInteger(cur, v))
                    return FormatError(c, __LINE__);
            const int32_t result = EmptyRange(c, r);
            if (result != WSI_RESULT_OK)
                return result;
        }
        SkipField(cur);
    }
    return WSI_RESULT_OK;
}

int32_t OptionsRecord(SylkImportContext* c, Cursor cur) {
    while (*cur.p == ';') {
        ++cur.p;
        if (*cur.p == 'V') {
            ++cur.p;
            int64_t n = 0;
            // A V field without a number is passed over, not an error. Once set, the 1904 date
            // system holds for every date converted afterwards, so the record matters only ahead
            // of the cells.
            if (ReadInteger(cur, n) && n == 4)
                c->system1904 = true;
        }
        SkipField(cur);
    }
    return WSI_RESULT_OK;
}

// Yields either a picture or a font, added in file order; F records refer to both lists by index,
// so an entry skipped here would shift the later ones.
int32_t PictureRecord(SylkImportContext* c, Cursor cur) {
    SylkFont font;
    bool fontGiven = false;
    while (*cur.p == ';') {
        ++cur.p;
        const char letter = *cur.p++;
        if (letter == 'E' || letter == 'F') {
            const char* start = cur.p;
            SkipField(cur);
            // The raw length is limited here by an error; the UTF-8 form can still be longer,
            // which is why the copy truncates.
            const size_t n = static_cast<size_t>(cur.p - start);
            if (n >= sizeof font.faceName)
                return FormatError(c, __LINE__);
            std::string face;
            WsiBytesToUtf8(start, n, face);
            plat::CopyTruncated(font.faceName, sizeof font.faceName, face.c_str());
            fontGiven = true;
        } else if (letter == 'M') {
            int64_t n = 0;
            if (!ReadInteger(cur, n))
                return FormatError(c, __LINE__);
            font.size = Clamp32(n);
            fontGiven = true;
        } else if (letter == 'S') {
            for (; *cur.p && *cur.p != ';'; ++cur.p) {
                static const struct {
                    char letter;
                    int bits;
                } kStyles[] = {
                    {'B', 7}, {'I', WSI_FONT_ITALIC}, {'S', WSI_FONT_STRIKEOUT}, {'U', WSI_FONT_UNDERLINE}};
                for (const auto& s : kStyles) {
                    if (*cur.p != s.letter)
                        continue;
                    font.style = s.letter == 'B' ? (font.style & ~0xF) | 7 : font.style | s.bits;
                    fontGiven = true;
                }
            }
        } else if (letter == 'P') {
            std::string text;
            // The picture takes the rest of the record, so ";" cannot end it unless it is last. A
            // ";" is dropped and the character after it kept: "0;;-0" becomes "0;-0".
            for (const char* p = cur.p; *p; ++p) {
                if (*p == ';') {
                    if (!p[1])
                        break;
                    ++p;
                }
                text += *p;
            }
            plat::Utf8Truncate(text, 79);
            std::string utf8;
            WsiBytesToUtf8(text.data(), text.size(), utf8);
            plat::Utf8Truncate(utf8, 79);
            c->pictures.push_back(std::move(utf8));
            return WSI_RESULT_OK;
        } else {
            SkipField(cur);
        }
        if (*cur.p && *cur.p != ';')
            SkipField(cur);
    }
    if (fontGiven)
        c->fonts.push_back(font);
    return WSI_RESULT_OK;
}

bool KindLetter(char letter, int32_t& kind) {
    static const struct {
        char letter;
        int32_t kind;
    } kKinds[] = {{'$', 5}, {'%', 4}, {'D', 0}, {'E', 2}, {'F', 1}, {'G', 3}};
    for (const auto& k : kKinds)
        if (k.letter == letter) {
            kind = k.kind;
            return true;
        }
    return false;
}

// Without generalToo a G is not taken as an alignment, so the F field leaves WSI_FORMAT_ALIGNMENT
// unset where D would set it.
bool AlignmentLetter(char letter, bool generalToo, int32_t& alignment) {
    static const struct {
        char letter;
        int32_t alignment;
    } kAlignments[] = {{'C', 3}, {'D', 0}, {'G', 1}, {'L', 2}, {'R', 4}};
    for (const auto& a : kAlignments)
        if (a.letter == letter && (generalToo || letter != 'G')) {
            alignment = a.alignment;
            return true;
        }
    return false;
}

// Gathers the fields of one F record for a single WsiSendFormat at its end. flags tells which of
// the values were given; the others are defaults.
struct FormatState {
    uint16_t flags = 0;
    int32_t row = 0, column = 0;
    WsiFormatValues values;
    std::string formatText;
    WsiFontBlock font{};
};

// ";F" and ";D": kind letter, decimals, alignment letter.
bool ReadNumberFormat(Cursor& cur, FormatState& f, bool generalAlignment) {
    // For "F;FF2R" the cursor stands on the last F: kind 1, 2 decimals, alignment 4.
    if (KindLetter(*cur.p, f.values.numberKind))
        f.flags |= WSI_FORMAT_KIND;
    if (*cur.p && *cur.p != ';')
        ++cur.p;
    int64_t decimals = 0;
    // ReadInteger would skip ";" and take a number from the next field, so the digit is required
    // right here.
    if (!std::isdigit(static_cast<unsigned char>(*cur.p)))
        return false;
    ReadInteger(cur, decimals);
    f.values.decimals = Clamp32(decimals);
    f.flags |= WSI_FORMAT_DECIMALS;
    if (AlignmentLetter(*cur.p, generalAlignment, f.values.alignment))
        f.flags |= WSI_FORMAT_ALIGNMENT;
    if (*cur.p && *cur.p != ';')
        ++cur.p;
    return true;
}

int32_t ColumnWidths(SylkImportContext* c, Cursor& cur) {
    int64_t first = 0, last = 0, width = 0;
    if (!ReadInteger(cur, first) || !ReadInteger(cur, last) || !ReadInteger(cur, width))
        return FormatError(c, __LINE__);
    WsiFormatValues v;
    v.columnWidth = Clamp32(width);
    // "W1 3 12" gives columns 0 to 2 the width 12. Clipping bounds the loop to 16384 columns, and
    // a range wholly outside is dropped by the next test rather than moved to an edge.
    const int64_t from = ClipAddress(first - 1, kSylkMaxColumn), to = ClipAddress(last - 1, kSylkMaxColumn);
    if (last - 1 < 0 || first - 1 > kSylkMaxColumn)
        return WSI_RESULT_OK;
    for (int64_t col = from; col <= to; ++col) {
        const int32_t result = WsiSendFormat(c, WSI_FORMAT_COLUMN | WSI_FORMAT_WIDTH, -1,
                                             static_cast<int32_t>(col), v, nullptr, nullptr);
        if (result != WSI_RESULT_OK)
            return result;
    }
    return WSI_RESULT_OK;
}

int32_t FontStyle(SylkImportContext* c, Cursor& cur, FormatState& f) {
    for (; *cur.p && *cur.p != ';';) {
        const char letter = *cur.p++;
        if (letter == 'D') {
            f.font.style = static_cast<uint16_t>((f.font.style & ~0xF) | 7);
        } else if (letter == 'I') {
            f.font.style |= WSI_FONT_ITALIC;
        } else if (letter == 'M') {
            int64_t n = 0;
            if (!ReadInteger(cur, n))
                return FormatError(c, __LINE__);
            // Numbers above 3 are one ahead of the list: 3 names fonts[3] and 5 names fonts[4].
            if (n > 3)
                --n;
            if (n < 0 || static_cast<size_t>(n) >= c->fonts.size()) {
                FormatError(c, __LINE__, WSI_FLAGS_WARNING);
                return WSI_MSG_FORMAT;
            }
            const SylkFont& font = c->fonts[static_cast<size_t>(n)];
            f.font.size = font.size;
            plat::CopyTruncated(f.font.faceName, sizeof f.font.faceName, font.faceName);
            f.font.style = static_cast<uint16_t>(font.style);
        }
    }
    f.flags |= WSI_FORMAT_FONT;
    return WSI_RESULT_OK;
}

int32_t FormatField(SylkImportContext* c, Cursor& cur, FormatState& f) {
    const char letter = *cur.p++;
    int64_t n = 0;
    switch (letter) {
    case 'X':
    case 'Y':
        if (!ReadInteger(cur, n))
            return FormatError(c, __LINE__);
        (letter == 'X' ? c->column : c->row) = Clamp32(n - 1);
        (letter == 'X' ? f.column : f.row) = Clamp32(n - 1);
        return WSI_RESULT_OK;
    case 'C':
    case 'R':
        if (!ReadInteger(cur, n))
            return FormatError(c, __LINE__);
        // C and R count only once a field has set a flag: "F;SD;C2" applies the font to column 1
        // with WSI_FORMAT_COLUMN, while a C2 ahead of any format is read and ignored.
        if (f.flags) {
            (letter == 'C' ? f.column : f.row) = Clamp32(n - 1);
            f.flags |= letter == 'C' ? WSI_FORMAT_COLUMN : WSI_FORMAT_ROW;
        }
        return WSI_RESULT_OK;
    case 'P': {
        if (!ReadInteger(cur, n))
            return FormatError(c, __LINE__);
        if (n < 0 || static_cast<size_t>(n) > c->pictures.size()) {
            FormatError(c, __LINE__, WSI_FLAGS_WARNING);
            return WSI_MSG_FORMAT;
        }
        // Kept in the context for the next C record with a value, which uses it to decide whether
        // a number is a date.
        c->currentPicture = static_cast<int>(n);
        const std::string* p = Picture(c, c->currentPicture);
        f.formatText = p ? *p : "General";
        f.flags |= WSI_FORMAT_STRING;
        return WSI_RESULT_OK;
    }
    case 'F':
        if (!ReadNumberFormat(cur, f, false))
            return FormatError(c, __LINE__);
        return WSI_RESULT_OK;
    case 'D':
        // A default for the sheet: "DG0G10" gives kind 3, 0 decimals, alignment 1 and then width
        // 10, which must be present.
        if (!ReadNumberFormat(cur, f, true) || !ReadInteger(cur, n))
            return FormatError(c, __LINE__);
        f.values.columnWidth = Clamp32(n);
        f.flags |= WSI_FORMAT_WIDTH | WSI_FORMAT_SHEET;
        return WSI_RESULT_OK;
    case 'M':
        if (!ReadInteger(cur, n))
            return FormatError(c, __LINE__);
        f.values.rowHeight = Clamp32(n);
        f.flags |= WSI_FORMAT_HEIGHT;
        return WSI_RESULT_OK;
    case 'W':
        return ColumnWidths(c, cur);
    case 'S':
        return FontStyle(c, cur, f);
    case 'K':
        f.flags |= WSI_FORMAT_COMMAS;
        return WSI_RESULT_OK;
    default:
        return WSI_RESULT_OK;
    }
}

int32_t FormatRecord(SylkImportContext* c, Cursor cur) {
    FormatState f;
    f.font.size = 200;
    std::strcpy(f.font.faceName, "Arial");
    f.font.style = 4;
    while (*cur.p == ';') {
        ++cur.p;
        f.row = c->row;
        f.column = c->column;
        const int32_t result = FormatField(c, cur, f);
        if (result != WSI_RESULT_OK)
            return result;
        SkipField(cur);
    }
    // A record with nothing but X and Y has done its work by moving the current cell and sends no
    // format.
    if (!f.flags)
        return WSI_RESULT_OK;
    return WsiSendFormat(c, f.flags, f.row, f.column, f.values, f.formatText.c_str(), &f.font);
}

int32_t HandleRecord(SylkImportContext* c, bool& ended) {
    const char* line = c->line.data();
    const unsigned code = RecordCode(line);
    // Without a ";" the cursor stands on the closing NUL, so the field loops end at once.
    Cursor cur{std::strchr(line, ';') ? std::strchr(line, ';') : line + std::strlen(line)};
    switch (code) {
    case Code("E"):
        ended = true;
        return WSI_RESULT_OK;
    case Code("C"):
        return CellRecord(c, cur);
    case Code("F"):
        return FormatRecord(c, cur);
    case Code("B"):
        return BoundsRecord(c, cur);
    case Code("O"):
        return OptionsRecord(c, cur);
    case Code("P"):
        return PictureRecord(c, cur);
    default:
        return WSI_RESULT_OK;
    }
}

// A line past the limit costs one record, not the import: a warning, then on to the next.
int32_t RecordLoop(SylkImportContext* c) {
    for (;;) {
        const LineResult line = ReadRecordLine(c);
        if (line == LineResult::Error)
            return WSI_MSG_READ;
        if (line == LineResult::End)
            return WSI_RESULT_OK;
        if (line == LineResult::TooLong) {
            FormatError(c, __LINE__, WSI_FLAGS_WARNING);
            continue;
        }
        bool ended = false;
        const int32_t result = HandleRecord(c, ended);
        if (result != WSI_RESULT_OK)
            return result;
        if (ended)
            return WSI_RESULT_OK;
        WsiUpdateStatus(c);
        WsiPumpMessages(c);
    }
}

int Dialect(const char* line) {
    // Skips "ID"; FirstRecordIsId must have accepted the line first, or these two characters might
    // not exist. ";PWXL" matches neither test and gives 5.
    const char* rest = line + 2;
    if (std::strncmp(rest, ";PWKS", 5) == 0)
        return 6;
    if (std::strncmp(rest, ";PHVIWKS1", 9) == 0)
        return 7;
    return 5;
}

// Consumes the ID record and leaves it in c->line, from which SylkImport derives the dialect
// before RecordLoop reads on.
bool FirstRecordIsId(SylkImportContext* c) {
    return ReadRecordLine(c) == LineResult::Line && RecordCode(c->line.data()) == Code("ID");
}

} // namespace

int32_t SylkTest(WsiImportContext* base) {
    auto* c = static_cast<SylkImportContext*>(base);
    if (!WsiOpenInputStream(c)) {
        WsiReportRunMessage(c, kReadUnit, __LINE__, WSI_MSG_CANNOT_OPEN, -1, WSI_FLAGS_ERROR);
        return WSI_MSG_CANNOT_OPEN;
    }
    const bool id = FirstRecordIsId(c);
    WsiCloseInputStream(c);
    // SylkImport reads the file from the start again in the same context; without the reset its
    // messages would count one record too many.
    c->lineCounter = 0;
    return id ? WSI_RESULT_OK : WSI_RESULT_OTHER_FORMAT;
}

int32_t SylkImport(WsiImportContext* base) {
    auto* c = static_cast<SylkImportContext*>(base);
    if (!WsiOpenInputStream(c)) {
        WsiReportRunMessage(c, kReadUnit, __LINE__, WSI_MSG_CANNOT_OPEN, -1, WSI_FLAGS_ERROR);
        return WSI_MSG_CANNOT_OPEN;
    }
    int32_t result;
    if (!FirstRecordIsId(c)) {
        result = FormatError(c, __LINE__);
    } else {
        c->dialect = Dialect(c->line.data());
        WsiRecord begin{};
        begin.type = WSI_RECORD_BEGIN;
        begin.begin.moduleId = kWsiHooks.moduleId;
        begin.begin.context = c;
        begin.begin.inputSize = c->inputSize;
        begin.begin.formatVersion = c->dialect;
        result = WsiSendRecord(c, &begin);
        // The sheet info closes a complete delivery only; after a failed send or record it is left
        // out, while the input is closed in either case.
        if (result == WSI_RESULT_OK)
            result = RecordLoop(c);
        if (result == WSI_RESULT_OK)
            result = WsiSendSheetInfo(c, 0, 0, 0, 0, 0, 0, 0);
    }
    WsiCloseInputStream(c);
    return result;
}
