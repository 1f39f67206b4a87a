// The look of the workbook: number formats, fonts, cell styles, colours,
// column widths and row heights as Format records, and numbers whose format
// shows a date, a time or text turned into text.
#include "Xls.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* kFormatUnit = "xlsformat";

// The position is the format number, and FormOfBuiltin and IsTextFormat test the same numbers (14
// to 22, 45 to 47, 49), so an entry can't be moved without changing them too. Numbers 23 to 36
// hold "General" to keep the later ones in place.
const char* const kBuiltinFormats[50] = {"General",
                                         "0",
                                         "0.00",
                                         "#,##0",
                                         "#,##0.00",
                                         "$#,##0_);($#,##0)",
                                         "$#,##0_);[Red]($#,##0)",
                                         "$#,##0.00_);($#,##0.00)",
                                         "$#,##0.00_);[Red]($#,##0.00)",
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
                                         "General",
                                         "General",
                                         "General",
                                         "General",
                                         "General",
                                         "General",
                                         "General",
                                         "General",
                                         "General",
                                         "General",
                                         "General",
                                         "General",
                                         "General",
                                         "General",
                                         "#,##0_);(#,##0)",
                                         "#,##0_);[Red](#,##0)",
                                         "#,##0.00_);(#,##0.00)",
                                         "#,##0.00_);[Red](#,##0.00)",
                                         "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)",
                                         "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)",
                                         "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)",
                                         "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)",
                                         "mm:ss",
                                         "[h]:mm:ss",
                                         "mm:ss.0",
                                         "##0.0E+0",
                                         "@"};

// RRGGBB as the tables list them.
constexpr uint32_t kColours[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xE3E3E3,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Swaps red and blue and leaves green where it is: 0xFF9900 becomes 0x0099FF. Palette entries are
// stored in this order already and must not pass through here.
uint32_t ToColorref(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// Codes 1, 2 and 3 become 2, 3 and 4. Zero and anything from 4 up give 0, so a three-bit field can
// be passed unchecked.
int AlignmentCode(int biff) {
    static constexpr int kCodes[] = {0, 2, 3, 4};
    return biff >= 1 && biff <= 3 ? kCodes[biff] : 0;
}

// Translates the "used" bits of an XF record into the flags XlsDeliverStyle tests: 1 font, 2
// number format, 4 alignment, 8 fill. A high byte of 0x1C has the bits 0x04, 0x08 and 0x10 and
// gives 2 | 1 | 4 = 7.
int UsedFromHighByte(int high) {
    static const struct { int bit, used; } kBits[] = {{0x04, 2}, {0x08, 1}, {0x10, 4}, {0x40, 8}};
    int used = 0;
    for (const auto& b : kBits)
        if (high & b.bit)
            used |= b.used;
    return used;
}

// Turns a colour index of the file into a colour with red in the lowest byte. The workbook's own
// palette goes first, then the built-in table; an index that neither covers gives white.
uint32_t ColourOf(const XlsImportContext* c, int index) {
    int x = index;
    const bool isOld = c->biffVersion == kBiff3 || c->biffVersion == kBiff4;
    const bool isNew = c->biffVersion == kBiff5 || c->biffVersion == kBiff8;
    if (isOld || isNew) {
        // For BIFF5 and BIFF8 these steps amount to subtracting 8 from indexes 8 to 63. Index 10
        // has bit 8 set and becomes 2; index 16 loses 16, gains 8 and becomes 8; index 32 becomes
        // 48, then 56, and the mask below brings it to 24.
        if (!(x & 8))
            x ^= 16;
        x ^= 8;
        // BIFF3 and BIFF4 have sixteen colours here, so larger results wrap round: index 24
        // becomes 16 and then 0.
        if (isOld && x >= 16)
            x &= 15;
        if (isNew && x >= 56)
            x &= 31;
    } else if (c->biffVersion != kBiff2) {
        return 0xFFFFFF;
    }
    // The palette is looked up with the folded index, so its entry 0 answers for file index 8. A
    // palette shorter than the index falls through to the built-in colours.
    if (c->hasPalette && x >= 0 && static_cast<size_t>(x) < c->palette.size())
        return c->palette[static_cast<size_t>(x)];
    // BIFF2 comes here with its index unfolded and shares the sixteen-colour limit.
    const int limit = isNew ? 56 : 16;
    return x >= 0 && x < limit ? ToColorref(kColours[x]) : 0xFFFFFF;
}

// The colour index of a font that names a colour of the palette, or -1 for
// the automatic colour (the system's window text: 0x7FFF, 64 and above).
// Indexes 0-7 are the first eight colours again, as 8-15.
int FontColourIndex(const XlsImportContext* c, size_t font) {
    if (font >= c->fontColours.size())
        return -1;
    const int index = c->fontColours[font];
    if (index < 0 || index >= 64)
        return -1;
    // ColourOf would fold a raw 2 to 26, a yellow in the built-in table for BIFF5 and BIFF8.
    // Raised to 10 it folds back to 2, the red that is meant.
    return index < 8 ? index + 8 : index;
}

// ---- number to text ----

enum class Form {
    None,
    MonthDayYear,
    DayMonthYear,
    DayMonth,
    MonthYear,
    HourMinute,
    HourMinuteSecond,
    DateTime,
    MinuteSecond,
    ElapsedHours,
    // The loose forms are chosen from the letters of a format string when none of the known
    // spellings occurs in it. DateText writes their month, day, hour, minute and second with at
    // least two digits.
    LooseDate,
    LooseDateTime,
    LooseTime,
    // A format that shows a date and the time of h:mm or h:mm:ss: the date
    // stays ("dd/mm/yyyy hh:mm:ss" is no time alone).
    DateAndHourMinute,
    DateAndHourMinuteSecond
};

// Numbers are those of kBuiltinFormats. The AM/PM formats 18 and 19 share the forms of 20 and 21,
// and 47 shares that of 45, so DateText writes neither an AM/PM mark nor a fraction of a second.
Form FormOfBuiltin(int index) {
    switch (index) {
    case 14:
        return Form::MonthDayYear;
    case 15:
        return Form::DayMonthYear;
    case 16:
        return Form::DayMonth;
    case 17:
        return Form::MonthYear;
    case 18:
    case 20:
        return Form::HourMinute;
    case 19:
    case 21:
        return Form::HourMinuteSecond;
    case 22:
        return Form::DateTime;
    case 45:
    case 47:
        return Form::MinuteSecond;
    case 46:
        return Form::ElapsedHours;
    default:
        return Form::None;
    }
}

// The upper-case letter is computed from the lower-case one, so the argument must be a letter from
// 'a' to 'z'.
bool HasLetter(const std::string& s, char lower) {
    return s.find(lower) != std::string::npos ||
           s.find(static_cast<char>(lower - 'a' + 'A')) != std::string::npos;
}

// The first of the known forms that occurs in a format string decides.
// Format strings are read without regard to case and to the '\' escapes:
// writers spell "d\-mmm\-yy", "d-mmm-yy" and "D-MMM-YY" for one format.
Form FormOfString(const std::string& s) {
    // The order matters, because the search is for a substring and the first hit wins. "h:mm:ss"
    // must precede "h:mm", and "d-mmm-yy" must precede both "d-mmm" and "mmm-yy", or the shorter
    // text would match first and part of the value would be lost.
    static const struct {
        const char* text;
        Form form;
    } kForms[] = {{"m/d/yy h:mm", Form::DateTime},  {"m/d/yy", Form::MonthDayYear},
                  {"d-mmm-yy", Form::DayMonthYear}, {"d-mmm", Form::DayMonth},
                  {"mmm-yy", Form::MonthYear},      {"h:mm:ss", Form::HourMinuteSecond},
                  {"h:mm", Form::HourMinute}};
    std::string plain;
    plain.reserve(s.size());
    for (char ch : s)
        if (ch != '\\')
            plain += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const auto& f : kForms) {
        if (plain.find(f.text) == std::string::npos)
            continue;
        // A time pattern alone does not prove a pure time. "dd/mm/yyyy hh:mm:ss" contains
        // "h:mm:ss" but also a 'd', so it becomes DateAndHourMinuteSecond.
        if ((f.form == Form::HourMinute || f.form == Form::HourMinuteSecond) &&
            (HasLetter(s, 'd') || HasLetter(s, 'y')))
            return f.form == Form::HourMinute ? Form::DateAndHourMinute : Form::DateAndHourMinuteSecond;
        return f.form;
    }
    // No known spelling was found, so the letters decide. "mm/dd/yyyy" has m and d but no h and
    // becomes LooseDate; "[h]:mm:ss" misses "h:mm:ss" because of the bracket and becomes
    // LooseTime. Without an 'm', as in "0.00" or "General", the value stays a number.
    if (!HasLetter(s, 'm'))
        return Form::None;
    const bool h = HasLetter(s, 'h'), d = HasLetter(s, 'd');
    if (!h)
        return d ? Form::LooseDate : Form::None;
    return d ? Form::LooseDateTime : Form::LooseTime;
}

// A format string whose day before the month name is "dd" shows two digits.
bool ShowsTwoDigitDay(const std::string& s) {
    std::string plain;
    for (char ch : s)
        if (ch != '\\')
            plain += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return plain.find("dd-mmm") != std::string::npos;
}

// The forms whose text includes a month. DateText refuses these when the month is not 1 to 12,
// while the pure time forms can do without a valid month.
bool ShowsMonth(Form f) {
    return f == Form::MonthDayYear || f == Form::DayMonthYear || f == Form::DayMonth ||
           f == Form::MonthYear || f == Form::DateTime || f == Form::LooseDate || f == Form::LooseDateTime ||
           f == Form::DateAndHourMinute || f == Form::DateAndHourMinuteSecond;
}

// A format string that spells the year with four letters shows four digits
// (1900 and 2000 are not both "00").
bool ShowsFullYear(const std::string& s) {
    return s.find("yyyy") != std::string::npos || s.find("YYYY") != std::string::npos;
}

// Decimal text without the formatting machinery: one call a cell counts.
class DateWriter {
public:
    // Digits come out lowest first and are copied back in reverse. The loop body runs before its
    // test so that 0 is written as "0", and ten places hold the largest 32-bit value.
    DateWriter& Number(unsigned v) {
        char digits[10];
        int k = 0;
        do {
            digits[k++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        while (k)
            text_[n_++] = digits[--k];
        return *this;
    }
    // At least two digits, as "%02u".
    DateWriter& Two(unsigned v) {
        if (v < 10)
            text_[n_++] = '0';
        return Number(v);
    }
    // No method here checks for room. The fullest form writes six numbers and five marks, at most
    // 65 characters of the 96; a longer form needs that sum done again.
    DateWriter& Char(char ch) {
        text_[n_++] = ch;
        return *this;
    }
    DateWriter& Text(const char* s) {
        while (*s)
            text_[n_++] = *s++;
        return *this;
    }
    // The year as the format shows it: two digits, or the whole year.
    DateWriter& Year(const WsiDateParts& t, bool full) {
        // A fullYear of 2024 is written whole if full is set; otherwise the separate year field is
        // written, padded to two digits, as in "05".
        return full ? Number(static_cast<unsigned>(t.fullYear)) : Two(t.year);
    }
    // The buffer has no terminating zero, so the length has to go along with it.
    void To(std::string& out) const { out.assign(text_, n_); }

private:
    char text_[96]; // the longest form: five numbers of at most ten digits and their marks
    size_t n_ = 0;
};

// Works out the form once per format and keeps it in the context, as this is asked for each number
// converted. A negative formKind means not yet known, and SetCurrentFormat restores that state.
// fullYear and twoDigitDay are filled in by the same step, so read them only after this call.
Form CurrentForm(XlsImportContext* c) {
    if (c->formKind < 0) {
        // For BIFF5 and BIFF8 a built-in number settles the form without reading the text. For the
        // older versions builtinIndex is not consulted and the text decides.
        const bool byIndex = (c->biffVersion == kBiff5 || c->biffVersion == kBiff8) && c->builtinIndex >= 0;
        c->formKind =
            static_cast<int>(byIndex ? FormOfBuiltin(c->builtinIndex) : FormOfString(c->currentFormat));
        c->fullYear = !byIndex && ShowsFullYear(c->currentFormat);
        c->twoDigitDay = !byIndex && ShowsTwoDigitDay(c->currentFormat);
    }
    return static_cast<Form>(c->formKind);
}

// Writes the value as the format in force would show it. False means the value is to stay a
// number, because the format shows no date or time, the serial can't be converted or the month is
// out of range; out is then left untouched.
bool DateText(XlsImportContext* c, double value, std::string& out) {
    const Form form = CurrentForm(c);
    if (form == Form::None)
        return false;
    WsiDateParts t;
    if (!WsiSerialToDate(value, c->system1904, t))
        return false;
    if (ShowsMonth(form) && (t.month < 1 || t.month > 12))
        return false;
    // Time forms may arrive with a month outside the table, so the name is looked up only for 1 to
    // 12. The forms that print it were held to that range by the check above.
    const char* month = t.month >= 1 && t.month <= 12 ? kWsiMonthNames[t.month - 1] : "";
    const bool full = c->fullYear;
    DateWriter w;
    switch (form) {
    case Form::MonthDayYear:
        w.Number(t.month).Char('/').Number(t.day).Char('/').Year(t, full);
        break;
    case Form::DayMonthYear:
    case Form::DayMonth:
        if (c->twoDigitDay)
            w.Two(t.day);
        else
            w.Number(t.day);
        w.Char('-').Text(month);
        if (form == Form::DayMonthYear)
            w.Char('-').Year(t, full);
        break;
    case Form::MonthYear:
        w.Text(month).Char('-').Year(t, full);
        break;
    case Form::HourMinute:
        w.Number(t.hour).Char(':').Two(t.minute);
        break;
    case Form::HourMinuteSecond:
        w.Number(t.hour).Char(':').Two(t.minute).Char(':').Two(t.second);
        break;
    case Form::DateTime:
        w.Number(t.month)
            .Char('/')
            .Number(t.day)
            .Char('/')
            .Year(t, full)
            .Char(' ')
            .Number(t.hour)
            .Char(':')
            .Two(t.minute);
        break;
    case Form::MinuteSecond:
        w.Two(t.minute).Char(':').Two(t.second);
        break;
    case Form::ElapsedHours:
        // The hour is left out when it is zero: 5 minutes 9 seconds give "05:09", and with one
        // hour more "1:05:09".
        if (t.hour == 0)
            w.Two(t.minute).Char(':').Two(t.second);
        else
            w.Number(t.hour).Char(':').Two(t.minute).Char(':').Two(t.second);
        break;
    case Form::LooseDate:
        w.Two(t.month).Char('/').Two(t.day).Char('/').Year(t, full);
        break;
    case Form::LooseDateTime:
        w.Two(t.month).Char('/').Two(t.day).Char('/').Year(t, full).Char(' ').Two(t.hour).Char(':').Two(
            t.minute);
        break;
    case Form::DateAndHourMinute:
    case Form::DateAndHourMinuteSecond:
        // Unlike LooseDateTime, the hour is not padded. With "mm/dd/yyyy h:mm", 5 March 2024 at
        // 9:07 gives "03/05/2024 9:07".
        w.Two(t.month).Char('/').Two(t.day).Char('/').Year(t, full).Char(' ').Number(t.hour).Char(':').Two(
            t.minute);
        if (form == Form::DateAndHourMinuteSecond)
            w.Char(':').Two(t.second);
        break;
    case Form::LooseTime:
        w.Two(t.hour).Char(':').Two(t.minute).Char(':').Two(t.second);
        break;
    case Form::None:
        return false;
    }
    w.To(out);
    return true;
}

// Caches its answer in textKind in the way CurrentForm does with formKind, with a negative value
// for not yet known.
bool IsTextFormat(XlsImportContext* c) {
    if (c->textKind < 0) {
        if ((c->biffVersion == kBiff5 || c->biffVersion == kBiff8) && c->builtinIndex >= 0) {
            c->textKind = c->builtinIndex == 49 ? 1 : 0;
        } else {
            const std::string_view format(c->currentFormat);
            // Only the section before the first ';' counts. Accounting formats such as "_(*
            // #,##0_);...;_(@_)" carry an '@' in their last section for text cells, and their
            // numbers must not be taken for text. Without a ';' the whole string is searched.
            c->textKind = format.substr(0, format.find(';')).find('@') != std::string_view::npos ? 1 : 0;
        }
    }
    return c->textKind == 1;
}

// Sends a width and nothing else, which is why text and font are null. The target says whether it
// is for one column or the whole sheet; sheet callers pass column 0.
int32_t SendColumnWidth(XlsImportContext* c, uint16_t target, int32_t column, int width) {
    WsiFormatValues v;
    v.columnWidth = width;
    return WsiSendFormat(c, static_cast<uint16_t>(target | WSI_FORMAT_WIDTH), -1, column, v, nullptr,
                         nullptr);
}

int32_t SendRowHeight(XlsImportContext* c, uint16_t target, int32_t row, int height) {
    WsiFormatValues v;
    v.rowHeight = height;
    return WsiSendFormat(c, static_cast<uint16_t>(target | WSI_FORMAT_HEIGHT), row, -1, v, nullptr, nullptr);
}

void FontConversionWarning(XlsImportContext* c) {
    // Runs that only list or count sheets stay silent and leave the flag clear. Otherwise the flag
    // limits the warning to one, however many fonts have names that can't be converted.
    if (c->fontErrorReported || c->pickSheetAndStop || c->countSheetsAndStop)
        return;
    c->fontErrorReported = true;
    WsiReportRunMessage(c, kFormatUnit, __LINE__, WSI_MSG_FONT_CONVERSION, -1, WSI_FLAGS_WARNING);
}

// The format in force changes: what was worked out for the last one goes.
void SetCurrentFormat(XlsImportContext* c, const std::string& text, int builtin) {
    c->currentFormat = text;
    c->builtinIndex = builtin;
    // Forgetting the looked-up number makes the next XlsFormatLookup search again. A caller that
    // wants its result remembered must set lookedFormat after this call, not before.
    c->lookedFormat = -1;
    c->formKind = c->textKind = -1;
}

} // namespace

// Reports the error and hands back its code, so a record reader can return it in one statement.
// Callers that can carry on, as XlsFormatLookup does for BIFF5 and BIFF8, drop the code and keep
// only the report.
int32_t XlsFormatError(XlsImportContext* c, int line) {
    WsiReportRunMessage(c, kFormatUnit, line, WSI_MSG_FORMAT, -1, WSI_FLAGS_ERROR);
    return WSI_MSG_FORMAT;
}

// Adds one number format to the workbook's list. BIFF2 and BIFF3 records have no number of their
// own, and up to BIFF4 XlsFormatLookup finds a format by its position, so the order of the records
// must be kept.
int32_t XlsFormatRecord(XlsImportContext* c) {
    XlsFormatEntry entry;
    const uint8_t* b = c->record.data();
    switch (c->biffVersion) {
    case kBiff2:
    case kBiff3:
        // The length byte has to be known to exist before it is read, hence two checks in this
        // order; the second covers the text it announces.
        if (!XlsHolds(c, 1) || !XlsHolds(c, 1u + b[0]))
            return XlsFormatError(c, __LINE__);
        XlsBytesText(c, b + 1, b[0], entry.text);
        break;
    case kBiff4:
    case kBiff5:
        if (!XlsHolds(c, 3) || !XlsHolds(c, 3u + b[2]))
            return XlsFormatError(c, __LINE__);
        entry.index = XlsU16(b);
        XlsBytesText(c, b + 3, b[2], entry.text);
        break;
    case kBiff8: {
        if (!XlsHolds(c, 2))
            return XlsFormatError(c, __LINE__);
        entry.index = XlsU16(b);
        size_t at = 2;
        bool clean = true;
        if (!XlsUnicodeString(c, at, entry.text, clean))
            return XlsFormatError(c, __LINE__);
        // Text that did not come through clean is replaced by "General", which neither the date
        // nor the text test recognises, so numbers in that format stay numbers.
        if (!clean)
            entry.text = "General";
        break;
    }
    default:
        return XlsFormatError(c, __LINE__);
    }
    plat::Utf8Truncate(entry.text, 255);
    // The size before the push is the position the new entry will have, so this must come before
    // push_back, and before the entry is moved from. With a map's emplace, a repeated index keeps
    // pointing at the first record.
    c->formatByIndex.emplace(entry.index, c->formats.size());
    c->formats.push_back(std::move(entry));
    return WSI_RESULT_OK;
}

// Makes format n the one in force: currentFormat and builtinIndex, which XlsDeliverStyle sends and
// XlsNumberToText judges by.
int32_t XlsFormatLookup(XlsImportContext* c, int n) {
    // Runs of cells often share a format, so a repeated number costs nothing. The count of formats
    // is compared as well, because a FORMAT record read in between may have defined n anew.
    if (n == c->lookedFormat && c->formats.size() == c->lookedFormatCount)
        return WSI_RESULT_OK;
    const auto found = [c, n](const std::string& text, int builtin) {
        SetCurrentFormat(c, text, builtin);
        c->lookedFormat = n;
        c->lookedFormatCount = c->formats.size();
        return WSI_RESULT_OK;
    };
    if (c->biffVersion == kBiff5 || c->biffVersion == kBiff8) {
        // A format of the file goes before the built-in one of the same number. If the file
        // defines 14 as "dd/mm/yyyy", that text is used, and -1 makes CurrentForm read it instead
        // of assuming "m/d/yy".
        const auto entry = c->formatByIndex.find(n);
        if (entry != c->formatByIndex.end())
            return found(c->formats[entry->second].text, -1);
        if (n >= 0 && n <= 49)
            return found(kBuiltinFormats[n], n);
        // Reported; the format's text stays in force, though no longer as
        // a built-in one.
        SetCurrentFormat(c, std::string(c->currentFormat), -1);
        XlsFormatError(c, __LINE__);
        return WSI_RESULT_OK;
    }
    // Older versions number formats by their position in the file. builtinIndex is passed on
    // unchanged, since it is not consulted for them.
    if (n >= 0 && static_cast<size_t>(n) < c->formats.size())
        return found(c->formats[static_cast<size_t>(n)].text, c->builtinIndex);
    // BIFF2 falls back to "General" without a report; BIFF3 and BIFF4 treat a missing format as an
    // error.
    if (c->biffVersion == kBiff2) {
        SetCurrentFormat(c, "General", c->builtinIndex);
        return WSI_RESULT_OK;
    }
    return XlsFormatError(c, __LINE__);
}

// Appends a font and its colour index to the two lists XlsDeliverStyle reads. BIFF2 font records
// are skipped, which is why a missing font is not reported for that version.
int32_t XlsFontRecord(XlsImportContext* c) {
    if (c->biffVersion == kBiff2)
        return WSI_RESULT_OK;
    const uint8_t* b = c->record.data();
    WsiFontBlock font{};
    std::string face;
    if (c->biffVersion == kBiff3 || c->biffVersion == kBiff4) {
        if (!XlsHolds(c, 7) || !XlsHolds(c, 7u + b[6]))
            return XlsFormatError(c, __LINE__);
        font.size = XlsU16(b);
        const int flags = b[2];
        // The low bits of style hold the weight in hundreds. BIFF3 and BIFF4 have just a bold bit,
        // giving 7 or 4; the later versions store the weight itself, where 700 / 100 gives the
        // same 7.
        font.style = static_cast<uint16_t>((flags & 1) ? 7 : 4);
        if (flags & 2)
            font.style |= WSI_FONT_ITALIC;
        if (flags & 4)
            font.style |= WSI_FONT_UNDERLINE;
        if (flags & 8)
            font.style |= WSI_FONT_STRIKEOUT;
        XlsBytesText(c, b + 7, b[6], face);
    } else if (c->biffVersion == kBiff5 || c->biffVersion == kBiff8) {
        if (!XlsHolds(c, 15))
            return XlsFormatError(c, __LINE__);
        font.size = XlsU16(b);
        const int flags = XlsU16(b + 2);
        font.style = static_cast<uint16_t>((XlsU16(b + 6) / 100) & 0x0F);
        if (flags & 2)
            font.style |= WSI_FONT_ITALIC;
        if (flags & 8)
            font.style |= WSI_FONT_STRIKEOUT;
        if (b[10])
            font.style |= WSI_FONT_UNDERLINE;
        const int family = b[11];
        // Families 1 to 5 move to the high four bits, so 2 becomes 0x20; other values are left as
        // 0.
        font.pitchAndFamily = static_cast<uint8_t>(family >= 1 && family <= 5 ? family << 4 : 0);
        const int charset = b[12];
        // The character set is reduced to a code from 1 to 4 kept in the high byte of style: 128
        // gives 3 and thus 0x0300. Sets not named here share code 1.
        const int code = charset == 2 ? 2 : charset == 128 ? 3 : charset == 255 ? 4 : 1;
        font.style = static_cast<uint16_t>(font.style | (code << 8));
        if (c->biffVersion == kBiff5) {
            if (!XlsHolds(c, 15u + b[14]))
                return XlsFormatError(c, __LINE__);
            XlsBytesText(c, b + 15, b[14], face);
        } else {
            size_t at = 14;
            bool clean = true;
            if (!XlsUnicodeString(c, at, face, clean, true))
                return XlsFormatError(c, __LINE__);
            if (!clean)
                FontConversionWarning(c);
        }
    } else {
        return XlsFormatError(c, __LINE__);
    }
    plat::CopyTruncated(font.faceName, sizeof font.faceName, face.c_str());
    c->fonts.push_back(font);
    // fonts and fontColours run in parallel under one index, so both must grow together. The
    // returns for bad records come before either push and leave them in step.
    c->fontColours.push_back(XlsU16(b + 4));
    return WSI_RESULT_OK;
}

// Reads a cell style. Its position in c->styles is the XF number that cells, rows and columns
// refer to, so each accepted record must add exactly one entry, in file order.
int32_t XlsXfRecord(XlsImportContext* c) {
    const uint8_t* b = c->record.data();
    XlsStyle s;
    switch (c->biffVersion) {
    case kBiff2:
        if (!XlsHolds(c, 4))
            return XlsFormatError(c, __LINE__);
        s.format = b[2] & 0x3F;
        s.alignment = AlignmentCode(b[3] & 7);
        // No used flags are read for BIFF2, so font, number format and alignment (1 + 2 + 4) all
        // count as set, and the fill does not. BIFF3 gets the same 7.
        s.usedFlags = 7;
        s.patternColour = 1;
        break;
    case kBiff3:
    case kBiff4: {
        if (!XlsHolds(c, 8))
            return XlsFormatError(c, __LINE__);
        s.font = b[0];
        s.format = b[1];
        const int word = XlsU16(b + 4);
        s.alignment = AlignmentCode((c->biffVersion == kBiff3 ? b[4] : word) & 7);
        s.wrap = ((c->biffVersion == kBiff3 ? b[4] : word) & 8) != 0;
        s.usedFlags = c->biffVersion == kBiff3 ? 7 : UsedFromHighByte(word >> 8);
        const int colours = XlsU16(b + 6);
        // The two colours are five bits each, above six bits not used here. 0x4A41 gives 9 for the
        // pattern and 9 for the background.
        s.patternColour = (colours >> 6) & 0x1F;
        s.backgroundColour = (colours >> 11) & 0x1F;
        break;
    }
    case kBiff5: {
        if (!XlsHolds(c, 11))
            return XlsFormatError(c, __LINE__);
        s.font = XlsU16(b);
        s.format = XlsU16(b + 2);
        const int word = XlsU16(b + 6);
        s.alignment = AlignmentCode(word & 7);
        s.wrap = (word & 8) != 0;
        s.usedFlags = UsedFromHighByte(word >> 8);
        s.pattern = b[10] & 0x3F;
        const int colours = XlsU16(b + 8);
        s.patternColour = colours & 0x7F;
        s.backgroundColour = (colours >> 7) & 0x3F;
        break;
    }
    case kBiff8: {
        if (!XlsHolds(c, 20))
            return XlsFormatError(c, __LINE__);
        s.font = XlsU16(b);
        s.format = XlsU16(b + 2);
        s.alignment = AlignmentCode(b[6] & 7);
        s.wrap = (b[6] & 8) != 0;
        s.usedFlags = UsedFromHighByte(b[9]);
        s.pattern = (b[17] >> 2) & 0x3F;
        // Seven bits for each colour: 0x208A gives pattern colour 10 and background 65. They are
        // file indexes, which ColourOf folds later, so 10 ends as table entry 2.
        const int colours = XlsU16(b + 18);
        s.patternColour = colours & 0x7F;
        s.backgroundColour = (colours >> 7) & 0x7F;
        break;
    }
    default:
        return XlsFormatError(c, __LINE__);
    }
    c->styles.push_back(s);
    return WSI_RESULT_OK;
}

int32_t XlsPaletteRecord(XlsImportContext* c) {
    if (!XlsHolds(c, 2))
        return XlsFormatError(c, __LINE__);
    const size_t count = XlsU16(c->record.data());
    // The whole table is checked before the old palette is cleared, so a record that is too short
    // leaves the previous colours in force.
    if (!XlsHolds(c, 2 + 4 * count))
        return XlsFormatError(c, __LINE__);
    c->palette.clear();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = c->record.data() + 2 + 4 * i;
        // Red goes into the lowest byte, the same order ToColorref produces. The fourth byte of
        // each entry is not used.
        c->palette.push_back(static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)));
    }
    c->hasPalette = true;
    return WSI_RESULT_OK;
}

// Sends the style numbered xf to a target told by the signs: both negative for the sheet, a
// negative column for a row, a negative row for a column, neither for one cell. It also leaves the
// style's number format in force, which XlsNumberToText depends on.
int32_t XlsDeliverStyle(XlsImportContext* c, int32_t row, int32_t column, int xf) {
    uint16_t flags = 0;
    if (row < 0 && column < 0)
        flags = WSI_FORMAT_SHEET;
    else if (column < 0)
        flags = WSI_FORMAT_ROW;
    else if (row < 0)
        flags = WSI_FORMAT_COLUMN;
    const bool sheet = flags == WSI_FORMAT_SHEET;
    WsiFontBlock font{};
    WsiFormatValues v;
    v.fillColour = 0xFFFFFF;
    uint16_t style = 0;
    if (xf >= 0 && static_cast<size_t>(xf) < c->styles.size()) {
        const XlsStyle& s = c->styles[static_cast<size_t>(xf)];
        const int32_t looked = XlsFormatLookup(c, s.format);
        if (looked != WSI_RESULT_OK)
            return looked;
        // The sheet's style is the base for everything else, so its alignment, font and number
        // format go out whatever the used flags say. Other targets send the parts their flags
        // mark.
        if (sheet || (s.usedFlags & 4)) {
            v.alignment = s.alignment | (s.wrap ? WSI_ALIGNMENT_WRAP : 0);
            style |= WSI_FORMAT_ALIGNMENT;
        }
        // Without a pattern there is no fill, even for the sheet, and the pattern colour is
        // ignored.
        if (s.pattern && (sheet || (s.usedFlags & 8))) {
            v.fillColour = static_cast<int32_t>(ColourOf(c, s.patternColour));
            style |= WSI_FORMAT_FILL_COLOUR;
        }
        if (sheet || (s.usedFlags & 1)) {
            // Font numbers in the file skip 4, so number 5 is the fifth font read, at position 4.
            // Numbers up to 3 are positions already.
            const int index = s.font <= 3 ? s.font : s.font - 1;
            if (index >= 0 && static_cast<size_t>(index) < c->fonts.size()) {
                font = c->fonts[static_cast<size_t>(index)];
                style |= WSI_FORMAT_FONT;
                const int colour = FontColourIndex(c, static_cast<size_t>(index));
                if (colour >= 0) {
                    v.textColour = static_cast<int32_t>(ColourOf(c, colour));
                    style |= WSI_FORMAT_TEXT_COLOUR;
                }
            } else if (c->biffVersion != kBiff2) {
                // A style naming a font that was not read is reported, but its other parts are
                // still sent.
                XlsFormatError(c, __LINE__);
            }
        }
        // Writers differ on the number-format flag of a cell style: some
        // clear it on styles that name a format all the same. A format
        // other than General is the cell's whatever the flag says.
        if (sheet || (s.usedFlags & 2) || c->currentFormat != "General")
            style |= WSI_FORMAT_STRING;
    } else if (c->biffVersion == kBiff2) {
        // BIFF2 files may refer to a style that was not read. Such a target gets "General",
        // alignment 0 and colour 1, white unless a palette says otherwise; the other versions
        // report an error.
        SetCurrentFormat(c, "General", c->builtinIndex);
        v.alignment = 0;
        v.fillColour = static_cast<int32_t>(ColourOf(c, 1));
        style = WSI_FORMAT_ALIGNMENT | WSI_FORMAT_STRING | WSI_FORMAT_FILL_COLOUR;
    } else {
        return XlsFormatError(c, __LINE__);
    }
    if (!style)
        return WSI_RESULT_OK;
    return WsiSendFormat(c, static_cast<uint16_t>(flags | style), row, column, v, c->currentFormat.c_str(),
                         &font);
}

int32_t XlsCellAttributes(XlsImportContext* c, const uint8_t* a) {
    // In the attribute bytes, 63 in the low six bits says the real XF number is in c->ixfe. Any
    // other value sends no style, and just the format number in the second byte is put in force.
    // currentRow, currentColumn and ixfe must be set before the call.
    if ((a[0] & 0x3F) == 63)
        return XlsDeliverStyle(c, c->currentRow, c->currentColumn, c->ixfe);
    return XlsFormatLookup(c, a[1] & 0x3F);
}

int32_t XlsColumnRecord(XlsImportContext* c) {
    const uint8_t* b = c->record.data();
    switch (c->recordNumber) {
    case 36: // COLWIDTH
        if (!XlsHolds(c, 4))
            return XlsFormatError(c, __LINE__);
        // The counter is an int, so a last column of 255 ends the loop instead of wrapping to 0.
        // If the first column is above the last, nothing is sent.
        for (int col = b[0]; col <= b[1]; ++col) {
            // Widths are stored in 256ths of a character, and the high byte alone gives whole
            // characters: bytes 80 0A (hex) give 10. STANDARDWIDTH and COLINFO are read the same
            // way.
            const int32_t r = SendColumnWidth(c, WSI_FORMAT_COLUMN, col, b[3]);
            if (r != WSI_RESULT_OK)
                return r;
        }
        return WSI_RESULT_OK;
    case 85: // DEFCOLWIDTH
        if (!XlsHolds(c, 2))
            return XlsFormatError(c, __LINE__);
        return SendColumnWidth(c, WSI_FORMAT_SHEET, 0, XlsU16(b));
    case 153: // STANDARDWIDTH
        if (!XlsHolds(c, 2))
            return XlsFormatError(c, __LINE__);
        return SendColumnWidth(c, WSI_FORMAT_SHEET, 0, b[1]);
    case 125: { // COLINFO
        if (!XlsHolds(c, 8))
            return XlsFormatError(c, __LINE__);
        const int first = XlsU16(b), last = XlsU16(b + 2);
        // A range reaching past column 255 is dropped whole, without a message, which also bounds
        // the loop below.
        if (last >= 256)
            return WSI_RESULT_OK;
        for (int col = first; col <= last; ++col) {
            int32_t r = SendColumnWidth(c, WSI_FORMAT_COLUMN, col, b[5]);
            if (r == WSI_RESULT_OK)
                r = XlsDeliverStyle(c, -1, col, XlsU16(b + 6));
            if (r != WSI_RESULT_OK)
                return r;
        }
        return WSI_RESULT_OK;
    }
    default:
        return WSI_RESULT_OK;
    }
}

int32_t XlsRowRecord(XlsImportContext* c) {
    const uint8_t* b = c->record.data();
    switch (c->recordNumber) {
    case 37: // DEFAULTROWHEIGHT, BIFF2
    case 549:
        if (!XlsHolds(c, c->recordNumber == 37 ? 2 : 4))
            return XlsFormatError(c, __LINE__);
        // Kept because the ROW cases send a height only where it differs from this one. The BIFF2
        // record starts with the height, with its top bit masked off; the later one has two bytes
        // before it.
        c->defaultRowHeight = c->recordNumber == 37 ? (XlsU16(b) & 0x7FFF) : XlsU16(b + 2);
        return SendRowHeight(c, WSI_FORMAT_SHEET, 0, c->defaultRowHeight);
    case 8: { // ROW, BIFF2
        if (!XlsHolds(c, 13))
            return XlsFormatError(c, __LINE__);
        const int row = XlsU16(b), height = XlsU16(b + 6) & 0x7FFF;
        int32_t r = WSI_RESULT_OK;
        if (height != c->defaultRowHeight)
            r = SendRowHeight(c, WSI_FORMAT_ROW, row, height);
        // Thirteen bytes are enough for the height. The style fields need eighteen, and a shorter
        // record is accepted as a row without a style.
        if (r != WSI_RESULT_OK || !XlsHolds(c, 18))
            return r;
        // With this byte set, the row carries its own alignment, and the XF supplies just the
        // number format; a missing XF means format 0. The lookup must succeed before the second
        // send, which passes the currentFormat it sets. Without the byte the row takes the whole
        // XF style.
        if (b[10]) {
            WsiFormatValues v;
            v.alignment = AlignmentCode(b[15] & 7);
            r = WsiSendFormat(c, WSI_FORMAT_ROW | WSI_FORMAT_ALIGNMENT, row, -1, v, nullptr, nullptr);
            const size_t xf = XlsU16(b + 16);
            if (r == WSI_RESULT_OK)
                r = XlsFormatLookup(c, xf < c->styles.size() ? c->styles[xf].format : 0);
            if (r == WSI_RESULT_OK)
                r = WsiSendFormat(c, WSI_FORMAT_ROW | WSI_FORMAT_STRING, row, -1, v, c->currentFormat.c_str(),
                                  nullptr);
            return r;
        }
        return XlsDeliverStyle(c, row, -1, XlsU16(b + 16));
    }
    case 520: { // ROW
        if (!XlsHolds(c, 16))
            return XlsFormatError(c, __LINE__);
        const int row = XlsU16(b), height = XlsU16(b + 6);
        int32_t r = WSI_RESULT_OK;
        if (height != c->defaultRowHeight)
            r = SendRowHeight(c, WSI_FORMAT_ROW, row, height);
        // The XF number counts only if this bit is set. It is the low twelve bits of the word:
        // 0x100F means style 15.
        if (r == WSI_RESULT_OK && (b[12] & 0x80))
            r = XlsDeliverStyle(c, row, -1, XlsU16(b + 14) & 0x0FFF);
        return r;
    }
    default:
        return WSI_RESULT_OK;
    }
}

// Judges by the format last put in force, so the cell's attributes or style must be handled first.
// Dates are tried before text, and false tells the caller to keep the number.
bool XlsNumberToText(XlsImportContext* c, double value, std::string& out) {
    if (c->convertDateFormat && DateText(c, value, out))
        return true;
    if (c->convertTextFormat && IsTextFormat(c)) {
        char text[64];
        // Twelve significant digits hide binary rounding, so 0.1 + 0.2 reads "0.3". Larger values
        // turn to exponent form: 1234567890123 gives "1.23456789012E+12".
        std::snprintf(text, sizeof text, "%.12G", value);
        out = text;
        return true;
    }
    return false;
}
