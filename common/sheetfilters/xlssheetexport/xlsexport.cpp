// The Excel export context: the tables the first pass collects and the
// BIFF5 or BIFF8 workbook the second pass writes, one worksheet in a
// compound document whose workbook stream is "Book" or "Workbook".
#include "Wsw.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include <platform/base/GlobalMemory.h>
#include <platform/storage/Storage.h>

// A record body built in place. No body may pass the version's limit, so a
// fixed buffer a little over the largest holds every one Record accepts; a
// longer one is only marked, and Record refuses it.
class XlsBody {
public:
    XlsBody() {} // NOLINT: left unset on purpose, only the bytes written count
    void push_back(uint8_t v) {
        if (n_ < kCapacity)
            data_[n_++] = v;
        else
            overflow_ = true;
    }
    void append(const uint8_t* p, size_t n) {
        // Compares with the room left instead of adding to n_, which could wrap for a huge n; n_
        // does not exceed kCapacity, so the subtraction cannot. Text that does not fit is left out
        // whole, not in part.
        if (n > kCapacity - n_) {
            overflow_ = true;
            return;
        }
        std::memcpy(data_ + n_, p, n);
        n_ += n;
    }
    bool overflow() const { return overflow_; }
    size_t size() const { return n_; }
    const uint8_t* data() const { return data_; }

private:
    // 8224 is the larger of the two limits in Record. A body of 8225 to 8288 bytes still fits here
    // and is refused there by its size, a longer one by the overflow mark.
    static constexpr size_t kCapacity = 8224 + 64;
    uint8_t data_[kCapacity];
    size_t n_ = 0;
    bool overflow_ = false;
};

// Builds a body by chained calls, low byte first as BIFF wants it whatever the host's byte order:
// u16(0x1234) adds 34 12. Values are cut to their field without notice, so callers bring them into
// range beforehand.
struct XlsBytes {
    XlsBytes() {} // NOLINT: a user constructor, so XlsBytes() does not clear the buffer first
    XlsBody b;
    XlsBytes& u8(unsigned v) {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    XlsBytes& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    XlsBytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    // The bits are copied out as an integer and written low half first: 1.0 becomes six zero
    // bytes, then F0 3F.
    XlsBytes& f64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return u32(static_cast<uint32_t>(bits)).u32(static_cast<uint32_t>(bits >> 32));
    }
};

namespace {

constexpr const char* kContextUnit = "WSWEFContext";

// The position in this table is the number format index that goes into the XF records, so entries
// must not be moved, dropped or inserted. A style's format string is matched against these texts
// exactly; one that is not here gets an index from 50 up and its own FORMAT record.
const char* const kExportFormats[50] = {"General",
                                        "0",
                                        "0.00",
                                        "#,##0",
                                        "#,##0.00",
                                        "($#,##0_);($#,##0)",
                                        "($#,##0_);[Red]($#,##0)",
                                        "($#,##0.00_);($#,##0.00)",
                                        "($#,##0.00_);[Red]($#,##0.00)",
                                        "0%",
                                        "0.00%",
                                        "0.00E+00",
                                        "# ?/?",
                                        "# ??",
                                        "m/d/yy",
                                        "d-mmm-yy",
                                        "d-mmm",
                                        "mmm-yy",
                                        "h:mm AM/PM",
                                        "h:mm:ss AM/PM",
                                        "h:mm",
                                        "h:mm:ss",
                                        "m/d/yy h:mm",
                                        "Unknown001",
                                        "Unknown002",
                                        "Unknown003",
                                        "Unknown004",
                                        "Unknown005",
                                        "Unknown006",
                                        "Unknown007",
                                        "Unknown008",
                                        "Unknown009",
                                        "Unknown010",
                                        "Unknown011",
                                        "Unknown012",
                                        "Unknown013",
                                        "Unknwon014",
                                        "(#,##0_);(#,##0)",
                                        "(#,##0_);[Red](#,##0)",
                                        "(#,##0.00_);(#,##0.00)",
                                        "(#,##0.00_);[Red](#,##0.00)",
                                        "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)",
                                        "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)",
                                        "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)",
                                        "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)",
                                        "mm:ss",
                                        "[h]:mm:ss",
                                        "mm:ss.0",
                                        "##0.0E+0",
                                        "@"};

// The built-in formats a BIFF5 workbook spells out, in this order.
const struct {
    // The same index as in kExportFormats, though the text is spelled differently: this one is
    // written to the file, the other is used to match incoming styles.
    int index;
    const char* text;
} kBiff5Formats[] = {
    {5, "\"$\"#,##0_);\\(\"$\"#,##0\\)"},
    {6, "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)"},
    {7, "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)"},
    {8, "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)"},
    {42, "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)"},
    {41, "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"},
    {44, "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)"},
    {43, "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"},
};

// Red is in the high byte here; ResetTables turns each value into a COLORREF. XF records name a
// colour by its position plus 8, so black is 8 and white 9.
constexpr uint32_t kDefaultPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xE3E3E3,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Windows-1252 0x80-0x9F.
constexpr uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr size_t kLabelCharacters = 255;    // a BIFF5 LABEL
constexpr size_t kSharedCharacters = 32767; // a BIFF8 cell text
constexpr size_t kBiff8RecordBytes = 8224;
// Record hands the gathered stream on once it has reached this size, so a large sheet does not
// grow one ever larger vector.
constexpr size_t kFlushBytes = 1 << 16;
constexpr size_t kSheetNameCharacters = 31;

// Swaps the red and blue bytes: 0xFF6600 becomes 0x0066FF.
uint32_t RgbToColorref(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// For such text the number of bytes is also the number of characters, which lets callers skip the
// decoding.
bool IsAscii(const std::string& s) {
    for (const char ch : s)
        if (static_cast<unsigned char>(ch) >= 0x80)
            return false;
    return true;
}

// Code points of UTF-8 text; a byte that starts no valid sequence is U+FFFD.
std::vector<uint32_t> CodePoints(const std::string& s) {
    std::vector<uint32_t> out;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        // The lead byte tells how many bytes follow; 9 marks a byte that cannot lead and fails the
        // test for at most 3.
        size_t extra = b < 0x80             ? 0
                       : (b & 0xE0) == 0xC0 ? 1
                       : (b & 0xF0) == 0xE0 ? 2
                       : (b & 0xF8) == 0xF0 ? 3
                                            : 9;
        uint32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = extra <= 3 && i + extra < n + (extra == 0 ? 1 : 0) && i + extra <= n - 1 + 1;
        // Each following byte adds six bits: C3 A9 starts with 3 and becomes (3 << 6) | 0x29, that
        // is 0xE9.
        for (size_t k = 1; ok && k <= extra; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Moves on by one byte, not by the length the lead byte promised, so a good character
            // after a broken sequence survives: C3 41 gives U+FFFD and then "A".
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

void AppendUnits(uint32_t cp, std::vector<uint16_t>& units) {
    // Code points beyond 16 bits become a surrogate pair: U+1F600 less 0x10000 is 0xF600, which
    // splits into D83D and DE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        units.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
        units.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        units.push_back(static_cast<uint16_t>(cp));
    }
}

// Rounds half up and holds the result in 0 to high: 12.5 gives 13. The range is checked while the
// value is still a double, since converting one too large for int is undefined; the negated test
// also turns NaN into 0.
int Round(double v, int high) {
    const double r = std::trunc(v + 0.5);
    if (!(r >= 0))
        return 0;
    return r > high ? high : static_cast<int>(r);
}

// What tells fonts apart: every field, the face without regard to case.
std::string FontKey(const plat::LOGFONT& f) {
    // The fields are copied one by one, so bytes behind the end of the face name cannot make equal
    // fonts differ. The numbers take a fixed 28 bytes in front of the name and need no separator.
    // "Arial" and "ARIAL" give the same key; letters outside ASCII are compared as they are.
    const int32_t numbers[5] = {f.lfHeight, f.lfWidth, f.lfEscapement, f.lfOrientation, f.lfWeight};
    const uint8_t bytes[8] = {f.lfItalic,       f.lfUnderline,     f.lfStrikeOut, f.lfCharSet,
                              f.lfOutPrecision, f.lfClipPrecision, f.lfQuality,   f.lfPitchAndFamily};
    std::string key(reinterpret_cast<const char*>(numbers), sizeof numbers);
    key.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
    for (size_t i = 0; i < sizeof f.lfFaceName && f.lfFaceName[i]; ++i) {
        const char ch = f.lfFaceName[i];
        key += ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
    }
    return key;
}

} // namespace

XlsExportContext::XlsExportContext(WswInstance* instance) : instance_(instance) {
    ResetTables();
}

// The built-in tables, and the indexes that find an entry without a walk
// over the table (a sheet of many styles would make each cell's look-up
// cost the whole table).
void XlsExportContext::ResetTables() {
    fonts_.clear();
    fontIndex_.clear();
    formats_.clear();
    formatIndex_.clear();
    for (const char* text : kExportFormats) {
        // The index entry takes the size before the push, which is the position the text is about
        // to get.
        formatIndex_.emplace(text, formats_.size());
        formats_.emplace_back(text);
    }
    palette_.clear();
    colourIndex_.clear();
    for (uint32_t rgb : kDefaultPalette) {
        // Some colours stand in the palette twice, and emplace keeps the first: 0x000080 is at 10
        // and 24 and is found as 10.
        colourIndex_.emplace(RgbToColorref(rgb), palette_.size());
        palette_.push_back(RgbToColorref(rgb));
    }
    styles_.clear();
    keyedIndex_.clear();
    cellStyleIndex_.clear();
    firstCellStyle_ = -1;
}

XlsExportContext::~XlsExportContext() = default; // an open output is abandoned: the earlier file stays

void XlsExportContext::BeginExport(const WswExportRequest& r) {
    const bool toFile = r.path != nullptr, toMemory = r.memoryHandle != nullptr && r.memorySize != nullptr;
    // Exactly one target must be given: with both or neither the two flags are equal.
    if (toFile == toMemory)
        WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_INTERNAL);
    if (toFile) {
        // A path that does not fit is refused, never cut into another name.
        if (std::strlen(r.path) > 255)
            WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_CANNOT_CREATE);
        path_ = r.path;
    }
    // Every export starts from the built-in tables, so a second export on
    // one instance carries nothing of the first.
    ResetTables();
    stream_.clear();
    writer_.reset();
    file_.reset();
    globals_.clear();
    sheetPieces_.clear();
    holdingSheet_ = false;
    sharedIndex_.clear();
    sharedStrings_.clear();
    sharedUses_ = 0;
    textCutReported_ = textConversionReported_ = false;
    memoryHandle_ = toMemory ? r.memoryHandle : nullptr;
    memorySize_ = toMemory ? r.memorySize : nullptr;
    // 16 forces BIFF8 and 15 forces BIFF5. Any other code is treated as 5, which leaves the choice
    // to the FileFormat option and takes BIFF8 when that is absent.
    formatCode_ = r.formatCode == 5 || r.formatCode == 15 || r.formatCode == 16 ? r.formatCode : 5;
    options_.clear();
    if (r.options) {
        std::string all(r.options);
        // Splits at semicolons and drops empty parts: "a=1;;b=2" gives "a=1" and "b=2". With no
        // further semicolon the end is the string's length, and start then passes it and ends the
        // loop.
        for (size_t start = 0; start <= all.size();) {
            const size_t end = std::min(all.find(';', start), all.size());
            if (end > start)
                options_.push_back(all.substr(start, end - start));
            start = end + 1;
        }
    }
    // The order matters, as later code reads range_ by number: 0 to 3 are the sheet's first row,
    // first column and counts, 4 and 5 the active cell, 6 to 9 the selection in the same order as
    // the first four.
    const int32_t values[10] = {
        r.firstRow,          r.firstColumn,         r.rowCount,          r.columnCount,
        r.activeRow,         r.activeColumn,        r.selectionFirstRow, r.selectionFirstColumn,
        r.selectionRowCount, r.selectionColumnCount};
    std::copy(std::begin(values), std::end(values), range_);
    sheetName_ = r.title ? r.title : "";
    if (formatCode_ == 16) {
        biffVersion_ = 2;
    } else if (formatCode_ == 15) {
        biffVersion_ = 1;
    } else {
        std::string value;
        if (!WswGetOption(instance_, options_, "FileFormat", value) || value == "biff8")
            biffVersion_ = 2;
        else if (value == "biff5")
            biffVersion_ = 1;
        else
            WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_BAD_OPTION, value.c_str());
    }
    // The export starts in the collecting pass. SheetDefaults, RowFormat and ColumnFormat are
    // called in both passes and choose by this flag between adding styles and writing records;
    // BeginCells switches it.
    writing_ = false;
    begun_ = true;
}

// Gives the font's position, to which WriteXf adds 5. In the writing pass adding is false, because
// the FONT records are already out: a font not seen in the first pass is then a failure, not a new
// entry.
int XlsExportContext::FindFont(const plat::LOGFONT& font, bool adding) {
    std::string key = FontKey(font);
    const auto it = fontIndex_.find(key);
    if (it != fontIndex_.end())
        return static_cast<int>(it->second);
    if (!adding)
        WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_INTERNAL);
    fontIndex_.emplace(std::move(key), fonts_.size());
    fonts_.push_back(font);
    return static_cast<int>(fonts_.size() - 1);
}

// The text has to match exactly, including spaces and letter case. New formats start at 50, right
// behind the built-in ones, and WriteGlobals writes a record for each.
int XlsExportContext::FindFormat(const std::string& format, bool adding) {
    const auto it = formatIndex_.find(format);
    if (it != formatIndex_.end())
        return static_cast<int>(it->second);
    if (!adding)
        WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_INTERNAL);
    formatIndex_.emplace(format, formats_.size());
    formats_.push_back(format);
    return static_cast<int>(formats_.size() - 1);
}

// Expects a COLORREF, as the palette holds them. New colours get positions from 56 up, which no XF
// can name; WriteXf maps them back to one of the first 56.
int XlsExportContext::FindColour(uint32_t colour, bool adding) {
    const auto it = colourIndex_.find(colour);
    if (it != colourIndex_.end())
        return static_cast<int>(it->second);
    if (!adding)
        WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_INTERNAL);
    colourIndex_.emplace(colour, palette_.size());
    palette_.push_back(colour);
    return static_cast<int>(palette_.size() - 1);
}

// Kind 1 is a cell's own style, kind 2 belongs to the sheet, a row or a column, and kind 3 is in
// no index. If a row or column is given a style twice, emplace keeps the first for look-ups,
// though both entries are stored and written.
void XlsExportContext::AddStyle(const Entry& e) {
    if (e.kind == 2)
        keyedIndex_.emplace(std::make_pair(e.keyRow, e.keyColumn), styles_.size());
    if (e.kind == 1) {
        if (firstCellStyle_ < 0)
            firstCellStyle_ = static_cast<int>(styles_.size());
        cellStyleIndex_.emplace(e.StyleKey(), styles_.size());
    }
    styles_.push_back(e);
}

// The XF of a style entry: the first takes the default cell XF.
int XlsExportContext::XfOf(size_t entry) {
    // WriteGlobals puts 15 style XFs first, then entry 0 as XF 15, then five more style XFs, 16 to
    // 20. Entry 1 is therefore XF 21 and entry 2 XF 22.
    return entry == 0 ? 15 : static_cast<int>(entry) + 20;
}

// Turns a caller's style into table positions. With adding set it extends the colour, font and
// format tables; without it, an attribute that is not in them fails the call. The kind and the row
// or column key are left to the caller.
XlsExportContext::Entry XlsExportContext::MakeEntry(const WswStyle& s, bool adding) {
    Entry e;
    // Alignments other than 1 to 3 fall back to 0, general.
    e.alignment = s.alignment >= 1 && s.alignment <= 3 ? s.alignment : 0;
    e.fill = s.hasFill == 1 ? 1 : 0;
    e.textColour = FindColour(static_cast<uint32_t>(s.textColour) & 0xFFFFFF, adding);
    e.fillColour = FindColour(static_cast<uint32_t>(s.fillColour) & 0xFFFFFF, adding);
    plat::LOGFONT font = s.font;
    // The name may fill its array to the last byte, so the end is forced here.
    font.lfFaceName[sizeof font.lfFaceName - 1] = '\0';
    e.font = FindFont(font, adding);
    // The format string may also lack a terminator when it fills its array; strnlen stops at the
    // array's end.
    const std::string format(s.formatString, strnlen(s.formatString, sizeof s.formatString));
    e.format = FindFormat(format.empty() ? "General" : format, adding);
    return e;
}

// -1 stands for "not bound": (-1, -1) is the sheet, (5, -1) row 5 and (-1, 5) column 5. Without a
// style of its own, a row or column takes XF 15, the sheet's default.
int XlsExportContext::KeyedXf(int32_t row, int32_t column) const {
    const auto it = keyedIndex_.find(std::make_pair(row, column));
    return it == keyedIndex_.end() ? 15 : XfOf(it->second);
}

int XlsExportContext::CellXf(const WswCell& cell) {
    if (cell.flags & WSW_CELL_OWN_STYLE) {
        // The style must have been announced through CellFormat in the first pass. Its XF number
        // comes from that entry, and no further XF can be added once the globals are written.
        const Entry e = MakeEntry(cell.style, false);
        const auto it = cellStyleIndex_.find(e.StyleKey());
        if (it != cellStyleIndex_.end())
            return XfOf(it->second);
        WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_INTERNAL);
    }
    switch (cell.styleSource) {
    case WSW_STYLE_SHEET:
        return KeyedXf(-1, -1);
    case WSW_STYLE_ROW:
        return KeyedXf(cell.row, -1);
    case WSW_STYLE_COLUMN:
        return KeyedXf(-1, cell.column);
    default:
        WswReport(instance_, kContextUnit, __LINE__, WSW_MSG_INTERNAL, nullptr, WSW_FLAGS_ERROR);
        // Guard catches this and puts the text with the unknown number into its own report.
        throw std::runtime_error("style source " + std::to_string(cell.styleSource));
    }
}

void XlsExportContext::SheetDefaults(const WswSheetDefaults& d) {
    if (!begun_)
        WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_INTERNAL);
    if (!writing_) {
        defaultRowHeight_ = d.rowHeight;
        defaultColumnWidth_ = d.columnWidth;
        // The sheet's style is entered twice. Entry 0 becomes XF 15, the default cell XF, and the
        // unindexed copy becomes XF 21, which the column record below names. This needs
        // SheetDefaults to come before the row, column and cell formats, as WriteXf also compares
        // each style with entry 0.
        Entry keyed = MakeEntry(d.style, true);
        keyed.kind = 2;
        Entry plain = keyed;
        plain.kind = 3;
        AddStyle(keyed);
        AddStyle(plain);
        return;
    }
    // Row heights go out in twentieths of a point and column widths in 1/256 of a character: 12.75
    // becomes 255, a width of 8.43 becomes 2158. The last record covers columns 0 to 256 with the
    // default width.
    Record(0x0225, XlsBytes().u16(1).u16(Round(defaultRowHeight_ * 20, 0x7FFF)).b);
    Record(0x0055, XlsBytes().u16(Round(defaultColumnWidth_, 255)).b);
    Record(0x007D,
           XlsBytes().u16(0).u16(256).u16(Round(defaultColumnWidth_ * 256, 0xFFFF)).u16(21).u16(0).u16(0).b);
}

void XlsExportContext::RowFormat(const WswRowFormat& row) {
    if (row.index < 0 || row.index > 65535)
        WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_INTERNAL);
    if (!writing_) {
        // The size is not kept in this pass; the second call for the same row brings it again.
        if (row.flags & WSW_ROW_STYLE) {
            Entry e = MakeEntry(row.style, true);
            e.kind = 2;
            e.keyRow = row.index;
            AddStyle(e);
        }
        return;
    }
    // Without a size of its own the row repeats the default height. It is truncated after adding
    // 0.05, so a product that falls just short of a whole number through binary rounding still
    // reaches it.
    const int height = (row.flags & WSW_ROW_SIZE)
                           ? Round(row.size * 20, 0x7FFF)
                           : static_cast<int>(std::trunc(defaultRowHeight_ * 20 + 0.05));
    const int xf = KeyedXf(row.index, -1);
    // KeyedXf answers 15 both for a row without a style and for one bound to entry 0, so the index
    // is asked directly. Bit 0x0080 tells the reader that the row's XF number applies.
    const bool styled = keyedIndex_.count(std::make_pair(row.index, -1)) != 0;
    const unsigned options = 0x0100 | 0x0040 | (styled ? 0x0080 : 0);
    Record(0x0208, XlsBytes()
                       .u16(static_cast<unsigned>(row.index))
                       .u16(0)
                       .u16(0)
                       .u16(static_cast<unsigned>(height))
                       .u16(0)
                       .u16(0)
                       .u16(options)
                       .u16(static_cast<unsigned>(xf))
                       .b);
}

void XlsExportContext::ColumnFormat(const WswRowFormat& column) {
    if (column.index < 0 || column.index > 255)
        WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_INTERNAL);
    if (!writing_) {
        if (column.flags & WSW_ROW_STYLE) {
            Entry e = MakeEntry(column.style, true);
            e.kind = 2;
            e.keyColumn = column.index;
            AddStyle(e);
        }
        return;
    }
    const double width = (column.flags & WSW_ROW_SIZE) ? column.size : defaultColumnWidth_;
    const auto c = static_cast<unsigned>(column.index);
    // The record covers a range of columns; here the first and the last are the same.
    Record(0x007D, XlsBytes()
                       .u16(c)
                       .u16(c)
                       .u16(Round(width * 256, 0xFFFF))
                       .u16(static_cast<unsigned>(KeyedXf(-1, column.index)))
                       .u16(0)
                       .u16(0)
                       .b);
}

void XlsExportContext::CellFormat(const WswCell& cell) {
    if (writing_)
        WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_INTERNAL);
    if (!(cell.flags & WSW_CELL_OWN_STYLE))
        return;
    Entry e = MakeEntry(cell.style, true);
    e.kind = 1;
    // Cells with equal styles share one entry and so one XF record. Without this test every styled
    // cell would add its own.
    if (cellStyleIndex_.count(e.StyleKey()) == 0)
        AddStyle(e);
}

void XlsExportContext::CreateOutput() {
    if (path_.empty())
        return; // memory output is built in memory
    // Another program's write lock on the file keeps it as it is.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A file that cannot be opened for reading, as when it does not exist yet, skips the lock
    // test; Open below decides about it.
    if (fd >= 0) {
        // The zero start and length cover the whole file. F_OFD_GETLK takes no lock: it asks
        // whether a write lock could be had and leaves F_UNLCK if so. A read lock held elsewhere
        // stands in its way too.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const bool locked = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
        ::close(fd);
        if (locked)
            WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_LOCKED);
    }
    file_ = std::make_unique<plat::ReplacingFile>();
    std::string error;
    if (file_->Open(path_, error))
        return;
    // The code has to be read before reset destroys the object that holds it. The cases below need
    // no break, since WswFail throws.
    const int code = file_->ErrorCode();
    file_.reset();
    switch (code) {
    case EACCES:
    case EPERM:
    case EROFS:
        WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_ACCESS);
    case ENOMEM:
        WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_MEMORY);
    case ETXTBSY:
        WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_LOCKED);
    default:
        WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_CANNOT_CREATE);
    }
}

void XlsExportContext::BeginCells() {
    // Two styles is what SheetDefaults adds in the first pass, so this also makes sure it was
    // called. WriteGlobals and WriteXf read styles_[0] unchecked.
    if (!begun_ || writing_ || styles_.size() < 2)
        WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_INTERNAL);
    // The output is created before the pass changes, so a file that is locked or not writable
    // fails while nothing has been written yet.
    CreateOutput();
    writing_ = true;
    WriteGlobals();
    if (Biff8()) {
        // The SST belongs to the globals but is complete only after the last cell. The globals are
        // set aside, and the sheet's records gather separately until EndExport. sheetOffsetField_
        // stays valid, as the bytes keep their positions.
        globals_ = std::move(stream_);
        stream_.clear();
        holdingSheet_ = true;
    } else {
        Record(0x000A, {});
        // The sheet begins right behind the globals' EOF, so the current size is its offset. It
        // must be filled in before the first Flush, after which these bytes have left stream_.
        const auto at = static_cast<uint32_t>(stream_.size());
        for (int k = 0; k < 4; ++k)
            stream_[sheetOffsetField_ + static_cast<size_t>(k)] = static_cast<uint8_t>(at >> (8 * k));
        // Nothing before this point changes any more: from here on the
        // stream goes into the document piece by piece.
        writer_ = std::make_unique<plat::CompoundWriter>();
        if (!writer_->OpenStream("Book"))
            WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_WRITE);
        Flush();
    }
    Record(0x0809, Biff8() ? XlsBytes().u16(0x0600).u16(16).u16(0).u16(0).u32(0).u32(0).b
                           : XlsBytes().u16(0x0500).u16(16).u16(4715).u16(1996).b);
    // The end row and column are one past the last used: first row 2 with 10 rows gives 2 and 12.
    const auto firstRow = static_cast<uint32_t>(range_[0]),
               lastRow = static_cast<uint32_t>(range_[0] + range_[2]);
    const auto firstCol = static_cast<unsigned>(range_[1]),
               lastCol = static_cast<unsigned>(range_[1] + range_[3]);
    if (Biff8())
        Record(0x0200, XlsBytes().u32(firstRow).u32(lastRow).u16(firstCol).u16(lastCol).u16(0).b);
    else
        Record(0x0200,
               XlsBytes().u16(firstRow & 0xFFFF).u16(lastRow & 0xFFFF).u16(firstCol).u16(lastCol).u16(0).b);
}

// Puts the four-byte header, number and length, in front of the body. A body over the limit is
// refused and not continued in a second record; WriteSharedStrings, which needs that, writes its
// own headers.
void XlsExportContext::Record(uint16_t number, const XlsBody& body) {
    const size_t limit = Biff8() ? 8224 : 2080;
    if (body.overflow() || body.size() > limit)
        WswFail(instance_, "XlsRecord", __LINE__, WSW_MSG_INTERNAL);
    const uint8_t header[4] = {static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>(number >> 8),
                               static_cast<uint8_t>(body.size() & 0xFF),
                               static_cast<uint8_t>(body.size() >> 8)};
    stream_.insert(stream_.end(), header, header + 4);
    stream_.insert(stream_.end(), body.data(), body.data() + body.size());
    // While WriteGlobals runs neither condition holds, so the globals stay in stream_ in one piece
    // and the offset in them can still be filled in.
    if ((writer_ || holdingSheet_) && stream_.size() >= kFlushBytes)
        Flush();
}

void XlsExportContext::Flush() {
    // Without a writer the export is BIFF8 and the piece waits in sheetPieces_; with one it goes
    // straight into the document.
    if (!writer_) {
        sheetPieces_.push_back(std::move(stream_));
        stream_.clear();
        return;
    }
    if (!writer_->Write(stream_.data(), stream_.size()))
        WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_WRITE);
    stream_.clear();
}

// The SST of every text the sheet used, at the end of the globals: records
// of at most 8224 bytes, a string's characters going on in a CONTINUE that
// starts with the option byte of the rest (a string's header and its first
// character never part).
void XlsExportContext::WriteSharedStrings() {
    std::vector<uint8_t> body;
    uint16_t number = 0x00FC;
    auto put = [&body](uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k)
            body.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    // Closes the current record into globals_. The first has number 0x00FC, the SST; those after
    // it are CONTINUE records, 0x003C.
    auto end = [&] {
        const uint8_t header[4] = {static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>(number >> 8),
                                   static_cast<uint8_t>(body.size() & 0xFF),
                                   static_cast<uint8_t>(body.size() >> 8)};
        globals_.insert(globals_.end(), header, header + 4);
        globals_.insert(globals_.end(), body.begin(), body.end());
        body.clear();
        number = 0x003C;
    };
    // First how many cells use the table, then how many different texts it has: one text in three
    // cells gives 3 and 1.
    put(sharedUses_, 4);
    put(static_cast<uint32_t>(sharedStrings_.size()), 4);
    for (const std::string* text : sharedStrings_) {
        bool wide = false;
        size_t units = 0;
        const std::string bytes = IsAscii(*text) ? text->substr(0, kSharedCharacters)
                                                 : Latin1OrWide(*text, wide, kSharedCharacters, units);
        const size_t width = wide ? 2 : 1, count = bytes.size() / width;
        // Three bytes are the length and the option byte. With 8221 bytes in the body and one-byte
        // characters, 8221 + 3 + 1 passes 8224, so the string starts in a new record; with 8220 it
        // still fits.
        if (body.size() + 3 + width > kBiff8RecordBytes)
            end();
        put(static_cast<uint32_t>(count), 2);
        body.push_back(wide ? 1 : 0);
        for (size_t done = 0; done < count;) {
            // Counts whole characters, so a two-byte character is not split between records. A
            // CONTINUE that starts with its option byte has 8223 bytes left, room for 4111 wide
            // characters.
            const size_t room = (kBiff8RecordBytes - body.size()) / width;
            if (room == 0) {
                end();
                body.push_back(wide ? 1 : 0);
                continue;
            }
            const size_t take = std::min(room, count - done);
            body.insert(body.end(), bytes.begin() + long(done * width),
                        bytes.begin() + long((done + take) * width));
            done += take;
        }
    }
    end();
}

// BIFF8 at the end: the globals with their SST and EOF, the sheet's offset
// in BOUNDSHEET, then the sheet's records as they gathered.
void XlsExportContext::CompleteBiff8Stream() {
    holdingSheet_ = false;
    WriteSharedStrings();
    static constexpr uint8_t kEof[4] = {0x0A, 0, 0, 0};
    globals_.insert(globals_.end(), kEof, kEof + 4);
    // The sheet's pieces follow the globals directly, so the size after the EOF is the sheet's
    // offset. The SST and the EOF must therefore be in place before this is taken.
    const auto at = static_cast<uint32_t>(globals_.size());
    for (int k = 0; k < 4; ++k)
        globals_[sheetOffsetField_ + static_cast<size_t>(k)] = static_cast<uint8_t>(at >> (8 * k));
    writer_ = std::make_unique<plat::CompoundWriter>();
    if (!writer_->OpenStream("Workbook") || !writer_->Write(globals_.data(), globals_.size()))
        WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_WRITE);
    // Swapping with an empty vector gives the memory back, which clear need not do. The pieces
    // below are released the same way, each as soon as the writer has it.
    std::vector<uint8_t>().swap(globals_);
    for (std::vector<uint8_t>& piece : sheetPieces_) {
        if (!writer_->Write(piece.data(), piece.size()))
            WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_WRITE);
        std::vector<uint8_t>().swap(piece);
    }
    sheetPieces_.clear();
}

std::string XlsExportContext::Latin1OrWide(const std::string& utf8, bool& wide, size_t limit, size_t& units) {
    // The limit and units count UTF-16 units, not bytes, so a character beyond 16 bits counts as
    // two.
    std::vector<uint16_t> u;
    for (uint32_t cp : CodePoints(utf8))
        AppendUnits(cp, u);
    if (u.size() > limit) {
        size_t cut = limit;
        if (cut > 0 && u[cut - 1] >= 0xD800 && u[cut - 1] <= 0xDBFF)
            --cut; // never half a surrogate pair
        u.resize(cut);
    }
    units = u.size();
    wide = false;
    // One unit above 0xFF makes the whole text two bytes a character: "é" alone is the byte E9,
    // but "é€" becomes E9 00 AC 20.
    for (uint16_t x : u)
        wide = wide || x > 0xFF;
    std::string out;
    for (uint16_t x : u) {
        out += static_cast<char>(x & 0xFF);
        if (wide)
            out += static_cast<char>(x >> 8);
    }
    return out;
}

// Text in the form of the version: BIFF5 Windows-1252 bytes, BIFF8 Latin-1
// bytes (option 0) or UTF-16 (option 1); at most `limit` characters.
void XlsExportContext::AppendText(XlsBody& out, const std::string& text, int lengthBytes, size_t limit,
                                  bool optionByte) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    // ASCII is the same bytes in every form the versions write.
    if (IsAscii(text)) {
        const size_t count = std::min(text.size(), limit);
        // With a one-byte length the limit must not pass 255, or the length would be cut while the
        // text is not; the callers pass 255 and 31.
        if (lengthBytes == 1)
            out.push_back(static_cast<uint8_t>(count));
        else
            out.push_back(static_cast<uint8_t>(count & 0xFF)),
                out.push_back(static_cast<uint8_t>(count >> 8));
        if (Biff8() && optionByte)
            out.push_back(0);
        out.append(p, count);
        return;
    }
    std::string bytes;
    size_t count = 0;
    bool wide = false;
    if (Biff8()) {
        bytes = Latin1OrWide(text, wide, limit, count);
    } else {
        for (uint32_t cp : CodePoints(text)) {
            if (count == limit)
                break;
            // Characters that Windows-1252 lacks become "?". Those in its 0x80 to 0x9F block are
            // searched in the table: U+20AC is at position 0 and becomes 0x80. Unused places hold
            // 0, which cannot match, as code points below 0x80 are handled before.
            unsigned char b = '?';
            if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
                b = static_cast<unsigned char>(cp);
            } else {
                bool found = false;
                for (int k = 0; k < 32 && !found; ++k)
                    if (kCp1252High[k] == cp) {
                        b = static_cast<unsigned char>(0x80 + k);
                        found = true;
                    }
                if (!found && !textConversionReported_) {
                    // Set before reporting and cleared in BeginExport, so one export warns once
                    // however many characters are lost.
                    textConversionReported_ = true;
                    WswReport(instance_, "XLSString", __LINE__, WSW_MSG_TEXT_CONVERSION, nullptr,
                              WSW_FLAGS_WARNING);
                }
            }
            bytes += static_cast<char>(b);
            ++count;
        }
    }
    if (lengthBytes == 1) {
        out.push_back(static_cast<uint8_t>(count));
    } else {
        out.push_back(static_cast<uint8_t>(count & 0xFF));
        out.push_back(static_cast<uint8_t>((count >> 8) & 0xFF));
    }
    if (Biff8() && optionByte)
        out.push_back(wide ? 1 : 0);
    out.append(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void XlsExportContext::WriteStyleXf(int font, int format, int used) {
    // No pattern: the pattern colour is white, the background black.
    const unsigned colours = 9 | (8 << 7);
    // 0xFFF5 marks a style XF, which has no parent. The flags in used go to the high byte of a
    // word of their own in BIFF8, while BIFF5 shares one word between them and the alignment.
    if (Biff8())
        Record(0x00E0, XlsBytes()
                           .u16(static_cast<unsigned>(font))
                           .u16(static_cast<unsigned>(format))
                           .u16(0xFFF5)
                           .u16(2 << 4)
                           .u16(static_cast<unsigned>(used) << 8)
                           .u32(0)
                           .u32(0)
                           .u16(colours)
                           .b);
    else
        Record(0x00E0, XlsBytes()
                           .u16(static_cast<unsigned>(font))
                           .u16(static_cast<unsigned>(format))
                           .u16(0xFFF5)
                           .u16((2 << 4) | (static_cast<unsigned>(used) << 8))
                           .u16(colours)
                           .u16(0)
                           .u16(0)
                           .u16(0)
                           .b);
}

void XlsExportContext::WriteXf(const Entry& e) {
    const Entry& base = styles_.front();
    // Each bit says that an attribute differs from the default style, entry 0: 0x0400 number
    // format, 0x0800 font, 0x1000 alignment, 0x4000 fill. Entry 0 itself gets none.
    unsigned used = 0;
    if (e.font != base.font)
        used |= 0x0800;
    if (e.format != base.format)
        used |= 0x0400;
    if (e.alignment != base.alignment)
        used |= 0x1000;
    if (e.fillColour != base.fillColour || e.fill != base.fill)
        used |= 0x4000;
    // XF colours index the 56 defaults (8 on); a colour added beyond them
    // takes the nearest default.
    int position = e.fillColour;
    if (position > 55) {
        const uint32_t c = palette_[static_cast<size_t>(position)];
        long best = -1;
        for (int k = 0; k < 56; ++k) {
            const uint32_t d = palette_[static_cast<size_t>(k)];
            const long dr = long(c & 0xFF) - long(d & 0xFF),
                       dg = long((c >> 8) & 0xFF) - long((d >> 8) & 0xFF),
                       db = long((c >> 16) & 0xFF) - long((d >> 16) & 0xFF);
            const long distance = dr * dr + dg * dg + db * db;
            // The distance is the sum of the squared differences of red, green and blue. On a tie
            // the lower position stays. An added pure red of 0xFE is 1 away from the default red
            // at position 2 and so ends up as colour 10.
            if (best < 0 || distance < best) {
                best = distance;
                position = k;
            }
        }
    }
    const unsigned colour = static_cast<unsigned>(position + 8);
    const unsigned colours = colour | (colour << 7);
    const unsigned pattern = e.fill ? 1 : 0;
    // Four fixed fonts come first as 0 to 3, and BIFF leaves out the number 4, so the sheet's
    // first font is 5.
    const auto font = static_cast<unsigned>(e.font + 5), format = static_cast<unsigned>(e.format);
    const unsigned align = static_cast<unsigned>(e.alignment) | (2 << 4);
    if (Biff8())
        Record(0x00E0, XlsBytes()
                           .u16(font)
                           .u16(format)
                           .u16(1)
                           .u16(align)
                           .u16(used)
                           .u32(0)
                           .u32(pattern << 26)
                           .u16(colours)
                           .b);
    else
        Record(0x00E0, XlsBytes()
                           .u16(font)
                           .u16(format)
                           .u16(1)
                           .u16(align | used)
                           .u16(colours)
                           .u16(pattern)
                           .u16(0)
                           .u16(0)
                           .b);
}

void XlsExportContext::WriteGlobals() {
    Record(0x0809, Biff8() ? XlsBytes().u16(0x0600).u16(5).u16(0).u16(0).u32(0).u32(0).b
                           : XlsBytes().u16(0x0500).u16(5).u16(4715).u16(1996).b);
    // A BIFF5 reader takes 8-bit text in the code page this names; without
    // it readers guess (and the ones that guess ASCII refuse the sheet name).
    if (!Biff8())
        Record(0x0042, XlsBytes().u16(1252).b);
    Record(0x003D,
           XlsBytes().u16(0).u16(105).u16(13215).u16(7005).u16(0x0038).u16(0).u16(0).u16(1).u16(600).b);
    auto font = [this](int height, unsigned options, int weight, unsigned underline, unsigned family,
                       unsigned charset, const std::string& face) {
        XlsBytes b;
        b.u16(static_cast<unsigned>(height))
            .u16(options)
            .u16(0x7FFF)
            .u16(static_cast<unsigned>(weight))
            .u16(0)
            .u8(underline)
            .u8(family)
            .u8(charset)
            .u8(0);
        if (Biff8()) {
            // Face names are written as 16-bit characters.
            std::vector<uint16_t> units;
            for (uint32_t cp : CodePoints(face))
                AppendUnits(cp, units);
            // The length field is one byte, so a longer name has to be cut before it is written.
            if (units.size() > 255)
                units.resize(255);
            b.u8(static_cast<unsigned>(units.size())).u8(1);
            for (uint16_t u : units)
                b.u16(u);
        } else {
            AppendText(b.b, face, 1, 255, false);
        }
        Record(0x0031, b.b);
    };
    // The style XFs use these by number, and the offset of 5 in WriteXf counts on exactly four.
    for (int i = 0; i < 4; ++i)
        font(200, 0, 400, 0, 0, 0, "Arial");
    for (const plat::LOGFONT& f : fonts_)
        // Bit 0 repeats the weight for readers that take boldness from it.
        font(f.lfHeight,
             (f.lfWeight >= 700 ? 0x0001u : 0u) | (f.lfItalic ? 0x0002u : 0u) |
                 (f.lfStrikeOut ? 0x0008u : 0u),
             f.lfWeight, f.lfUnderline ? 1u : 0u, f.lfPitchAndFamily >> 4, f.lfCharSet,
             std::string(f.lfFaceName, strnlen(f.lfFaceName, sizeof f.lfFaceName)));
    auto format = [this](int index, const std::string& text) {
        XlsBytes b;
        b.u16(static_cast<unsigned>(index));
        // The text's length takes two bytes in BIFF8 and one in BIFF5.
        AppendText(b.b, text, Biff8() ? 2 : 1, 255, true);
        Record(0x041E, b.b);
    };
    if (!Biff8())
        for (const auto& f : kBiff5Formats)
            format(f.index, f.text);
    for (size_t i = 50; i < formats_.size(); ++i)
        format(static_cast<int>(i), formats_[i]);
    // XF records are numbered by their order alone. XfOf and the 21 in SheetDefaults depend on 15
    // records here, entry 0 next and five records after it; adding or dropping one would shift the
    // style of every later cell.
    for (int i = 0; i < 15; ++i)
        WriteStyleXf(i == 0 ? 0 : i <= 2 ? 1 : i <= 4 ? 2 : 0, 0, i == 0 ? 0 : 0xF4);
    WriteXf(styles_[0]);
    for (int format : {43, 41, 44, 42, 9})
        WriteStyleXf(1, format, 0xF8);
    for (size_t j = 1; j < styles_.size(); ++j)
        WriteXf(styles_[j]);
    Record(0x0293, XlsBytes().u32(0).b);
    if (!Biff8()) {
        XlsBytes b;
        b.u16(56);
        // palette_ holds COLORREF values, so the low byte is red and goes out first. Colours added
        // beyond the 56 are left out.
        for (int k = 0; k < 56; ++k) {
            const uint32_t c = palette_[static_cast<size_t>(k)];
            b.u8(c & 0xFF).u8((c >> 8) & 0xFF).u8((c >> 16) & 0xFF).u8(0);
        }
        Record(0x0092, b.b);
    }
    XlsBytes sheet;
    // The first four bytes are a placeholder for the sheet's offset, which is not known until the
    // globals are complete.
    sheet.u32(0).u16(0);
    AppendText(sheet.b, sheetName_.empty() ? "Sheet1" : sheetName_, 1, kSheetNameCharacters, true);
    // Must be taken before Record appends to the stream: the body, and with it the offset field,
    // starts behind the four-byte header.
    sheetOffsetField_ = stream_.size() + 4;
    Record(0x0085, sheet.b);
}

// Writes the row, column and XF number with which each cell record starts, and makes the checks
// they share. It fails outside the writing pass and for a position beyond the sheet.
void XlsExportContext::Cell(const WswCell& cell, XlsBytes& body) {
    if (!writing_ || cell.row < 0 || cell.row > 65535 || cell.column < 0 || cell.column > 255)
        WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_INTERNAL);
    body.u16(static_cast<unsigned>(cell.row))
        .u16(static_cast<unsigned>(cell.column))
        .u16(static_cast<unsigned>(CellXf(cell)));
}

void XlsExportContext::NumberCell(const WswCell& cell) {
    XlsBytes b;
    Cell(cell, b);
    Record(0x0203, b.f64(cell.value).b);
}

void XlsExportContext::TextCell(const WswCell& cell) {
    const std::string text = cell.text ? cell.text : "";
    const size_t limit = Biff8() ? kSharedCharacters : kLabelCharacters;
    // Counts UTF-16 units, the measure by which BIFF8 limits a text; for ASCII that is the number
    // of bytes.
    size_t units = text.size();
    if (!IsAscii(text)) {
        std::vector<uint16_t> wide;
        for (uint32_t cp : CodePoints(text))
            AppendUnits(cp, wide);
        units = wide.size();
    }
    // This merely warns, once an export. The cut itself happens later, in AppendText for BIFF5 and
    // in WriteSharedStrings for BIFF8.
    if (units > limit && !textCutReported_) {
        textCutReported_ = true;
        WswReport(instance_, "XLSString", __LINE__, WSW_MSG_TEXT_CUT, Biff8() ? "32767" : "255",
                  WSW_FLAGS_WARNING);
    }
    XlsBytes b;
    // Comes before the shared table is touched, so a cell that is refused leaves no text or use
    // count behind.
    Cell(cell, b);
    if (!Biff8()) {
        AppendText(b.b, text, 2, kLabelCharacters, true);
        Record(0x0204, b.b);
        return;
    }
    // LABELSST: the cell names its text in the shared-string table.
    auto found = sharedIndex_.find(text);
    if (found == sharedIndex_.end()) {
        // A new text gets the next number, from 0 up. sharedStrings_ keeps a pointer to the key
        // inside sharedIndex_, so that container must not move its keys when it grows, and the two
        // have to be cleared together.
        found = sharedIndex_.emplace(text, static_cast<uint32_t>(sharedStrings_.size())).first;
        sharedStrings_.push_back(&found->first);
    }
    ++sharedUses_;
    Record(0x00FD, b.u32(found->second).b);
}

void XlsExportContext::BlankCell(const WswCell& cell) {
    XlsBytes b;
    Cell(cell, b);
    Record(0x0201, b.b);
}

void XlsExportContext::Selection() {
    if (!writing_)
        WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_INTERNAL);
    if (Biff8())
        Record(0x023E, XlsBytes().u16(0x06B6).u16(0).u16(0).u16(64).u16(0).u16(0).u16(0).u32(0).b);
    else
        Record(0x023E, XlsBytes().u16(0x06B6).u16(0).u16(0).u32(0).b);
    const int32_t activeRow = range_[4], activeCol = range_[5];
    int32_t firstRow = activeRow, lastRow = activeRow, firstCol = activeCol, lastCol = activeCol;
    // If either count is zero, the selection is the active cell alone.
    if (range_[8] != 0 && range_[9] != 0) {
        // A negative first row means whole columns and is written as rows 0 to 16383; a negative
        // first column means all 256. Otherwise the last is first plus count less one: row 4 with
        // 3 rows ends at 6.
        firstRow = range_[6] < 0 ? 0 : range_[6];
        lastRow = range_[6] < 0 ? 16383 : range_[6] + range_[8] - 1;
        firstCol = range_[7] < 0 ? 0 : range_[7];
        lastCol = range_[7] < 0 ? 255 : range_[7] + range_[9] - 1;
    }
    // Clamping keeps an out-of-range value from wrapping: -1 becomes 0 and not 65535.
    auto u16 = [](int32_t v) { return static_cast<unsigned>(std::clamp(v, 0, 65535)); };
    auto u8 = [](int32_t v) { return static_cast<unsigned>(std::clamp(v, 0, 255)); };
    Record(0x001D, XlsBytes()
                       .u8(3)
                       .u16(u16(activeRow))
                       .u16(u16(activeCol))
                       .u16(0)
                       .u16(1)
                       .u16(u16(firstRow))
                       .u16(u16(lastRow))
                       .u8(u8(firstCol))
                       .u8(u8(lastCol))
                       .b);
    // This EOF closes the worksheet. EndExport does not write one, so Selection has to come after
    // the last cell and before EndExport.
    Record(0x000A, {});
}

void XlsExportContext::EndExport() {
    if (!writing_)
        WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_INTERNAL);
    // One document an export: a second end is out of order (its file is
    // gone, and a memory target may be too).
    if (!writer_ && !holdingSheet_)
        WswFail(instance_, kContextUnit, __LINE__, WSW_MSG_INTERNAL);
    // The document goes from the writer's memory straight to the file or
    // the block: the bytes are held once, twice only for a memory block.
    if (holdingSheet_) {
        // The remainder below the flush size becomes the last piece; without this, the end of the
        // sheet would follow the document in stream_ and not be among the pieces.
        Flush();
        CompleteBiff8Stream();
    }
    // Writes the BIFF5 tail. For BIFF8 the stream is empty by now and this adds nothing.
    Flush();
    // Taking the writer out of the member makes a second EndExport fail the check above, and frees
    // the document on return or throw alike.
    std::unique_ptr<plat::CompoundWriter> writer = std::move(writer_);
    plat::StorageError storageError;
    unsigned failure = 0;
    const bool done = writer->Finish(
        [this, &failure](const uint8_t* bytes, size_t size) {
            if (file_) {
                std::string error;
                // Commit runs after the whole document has been written without error; until then
                // the earlier file stays in place.
                const bool ok = file_->Write(bytes, size, error) && file_->Commit(error);
                file_.reset();
                failure = ok ? 0 : WSW_MSG_WRITE;
                return ok;
            }
            // The caller gets a movable block and its size. Both results are set after the copy,
            // so a failed allocation leaves them as they were, and the block is unlocked before it
            // is handed over.
            plat::HGLOBAL block = plat::GlobalAlloc(plat::GMEM_MOVEABLE, size);
            void* target = block ? plat::GlobalLock(block) : nullptr;
            if (!target) {
                if (block)
                    plat::GlobalFree(block);
                failure = WSW_MSG_MEMORY;
                return false;
            }
            std::memcpy(target, bytes, size);
            plat::GlobalUnlock(block);
            *memoryHandle_ = block;
            *memorySize_ = static_cast<uint32_t>(size);
            return true;
        },
        storageError);
    // If the writer fails without the callback having set a cause, failure is still 0 and the
    // report is a write error.
    if (!done)
        WswFail(instance_, kContextUnit, __LINE__, failure ? failure : WSW_MSG_WRITE);
}
