/*
 * Answers locale queries and formats dates and times from one current LocaleInfo, which can be
 * replaced at run time. The query and format calls take a shared snapshot, check the id against
 * it, build the answer as a string and pass it to Deliver, which applies the buffer rules.
 * Pictures are split into fields and literal text; fields become values, and for times the flags
 * may first remove some. Several queried values are worked out from the pictures rather than
 * stored. A replaced locale lives on until the calls holding it finish.
 */
#include <platform/base/LastError.h>
#include <platform/base/Locale.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

namespace {

LocaleInfo MakeEnglishUnitedStates() {
    LocaleInfo l;
    l.id = 0x0409;
    l.name = "en-US";
    l.language = "English (United States)";
    l.englishLanguage = "English";
    l.englishCountry = "United States";
    l.decimal = ".";
    l.thousand = ",";
    l.grouping = "3;0";
    l.list = ",";
    l.positiveSign = "";
    l.negativeSign = "-";
    l.digits = 2;
    l.leadingZero = 1;
    l.negativeNumber = 1;
    l.currency = "$";
    l.monetaryDecimal = ".";
    l.monetaryThousand = ",";
    l.monetaryGrouping = "3;0";
    l.currencyDigits = 2;
    l.currencyPosition = 0;
    l.negativeCurrency = 0;
    l.dateSeparator = "/";
    l.timeSeparator = ":";
    l.shortDate = "M/d/yyyy";
    l.longDate = "dddd, MMMM dd, yyyy";
    l.yearMonth = "MMMM, yyyy";
    l.timeFormat = "h:mm:ss tt";
    l.era = "A.D.";
    l.am = "AM";
    l.pm = "PM";
    // Names start at Monday. DateField shifts its weekday to match, and NameValue reads entry 0
    // for LOCALE_SDAYNAME1, so a replacement locale must keep this order.
    l.dayNames = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    l.abbrevDayNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    l.monthNames = {"January", "February", "March",     "April",   "May",      "June",
                    "July",    "August",   "September", "October", "November", "December"};
    l.abbrevMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    l.firstDayOfWeek = 6;
    l.firstWeekOfYear = 0;
    l.measure = 1;
    return l;
}

// The locale object is const and is replaced as a whole, so the lock has to cover only the
// pointer.
struct Current {
    std::mutex lock;
    std::shared_ptr<const LocaleInfo> locale =
        std::make_shared<const LocaleInfo>(EnglishUnitedStatesLocale());
};

Current& TheCurrent() {
    static Current* current = new Current;
    return *current;
}

// The caller reads the object after the lock is released. Its shared pointer keeps that object
// alive and unchanged even if SetUserLocale installs another.
std::shared_ptr<const LocaleInfo> Snapshot() {
    Current& c = TheCurrent();
    std::lock_guard guard(c.lock);
    return c.locale;
}

// The locale an id names, or null (ERROR_INVALID_PARAMETER set).
std::shared_ptr<const LocaleInfo> Resolve(LCID id) {
    std::shared_ptr<const LocaleInfo> locale = Snapshot();
    // There is one locale at a time, so the neutral, user and system ids all mean it, and a
    // specific id must equal its own.
    if (id == LOCALE_NEUTRAL || id == LOCALE_USER_DEFAULT || id == LOCALE_SYSTEM_DEFAULT || id == locale->id)
        return locale;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

// The buffer rules every call here shares.
int Deliver(const std::string& text, char* out, int size) {
    if (size < 0 || (size > 0 && out == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The count includes the terminator. For "AM" it is 3: size 0 returns 3 and writes nothing,
    // size 2 fails and leaves the buffer untouched, and size 3 copies and returns 3.
    int needed = int(text.size()) + 1;
    if (size == 0)
        return needed;
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return needed;
}

// A picture split into fields (runs of one letter) and literal text.
struct Piece {
    char letter; // 0 for literal text
    int count;
    std::string text;
};

// Splits by the given letters, and other characters become literal text. With "hHmst", the picture
// h 'o''clock' gives a field h of count 1 and the literal " o'clock".
std::vector<Piece> Split(const char* picture, const char* letters) {
    std::vector<Piece> pieces;
    auto literal = [&](const std::string& text) {
        // Neighbouring literal characters share one piece, so DropFields sees a whole separator as
        // a unit.
        if (pieces.empty() || pieces.back().letter != 0)
            pieces.push_back(Piece{0, 0, {}});
        pieces.back().text += text;
    };
    bool quoted = false;
    for (size_t i = 0; picture[i] != '\0';) {
        char ch = picture[i];
        if (ch == '\'') {
            // A doubled quote is a literal apostrophe both inside and outside quoted text, so it
            // must be tested before a single quote toggles the state.
            if (picture[i + 1] == '\'') {
                literal("'");
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
            continue;
        }
        if (quoted || std::strchr(letters, ch) == nullptr) {
            literal(std::string(1, ch));
            ++i;
            continue;
        }
        int count = 0;
        while (picture[i] == ch) {
            ++count;
            ++i;
        }
        pieces.push_back(Piece{ch, count, {}});
    }
    return pieces;
}

std::string Number(unsigned value, bool twoDigits) {
    char text[16];
    std::snprintf(text, sizeof text, twoDigits ? "%02u" : "%u", value);
    return text;
}

// Days from 1 March of year 0 of the proleptic Gregorian calendar, shifted so
// that the weekday falls out of a modulus (0 Sunday).
int DayOfWeek(int year, int month, int day) {
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year. The term with 153 gives the days before each month: 0 for
    // March, 31 for April, 61 for May.
    if (month < 3) {
        year -= 1;
        month += 12;
    }
    int days = 365 * year + year / 4 - year / 100 + year / 400 + (153 * (month - 3) + 2) / 5 + day;
    // For 1 January 2000 the year is 1999 and the month 13, so days is 729635 + 499 - 19 + 4 + 306
    // + 1 = 730426, and 730428 % 7 is 6, a Saturday.
    return (days + 2) % 7;
}

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

bool ValidDate(const SYSTEMTIME& d) {
    // The month range is tested before DaysInMonth is called, because that function indexes its
    // table with month - 1.
    return d.wYear >= 1601 && d.wYear <= 30827 && d.wMonth >= 1 && d.wMonth <= 12 && d.wDay >= 1 &&
           d.wDay <= DaysInMonth(d.wYear, d.wMonth);
}

// One letter gives a plain number and two a padded one. For days and months, three give the short
// name and four or more the full name.
std::string DateField(const LocaleInfo& l, const SYSTEMTIME& d, char letter, int count) {
    switch (letter) {
    case 'd':
        if (count <= 2)
            return Number(d.wDay, count == 2);
        {
            // Worked out from the date, so a wrong wDayOfWeek in the input has no effect. Sunday
            // changes from 0 to 6 and Monday from 1 to 0.
            int weekday = (DayOfWeek(d.wYear, d.wMonth, d.wDay) + 6) % 7; // Monday first
            return count == 3 ? l.abbrevDayNames[weekday] : l.dayNames[weekday];
        }
    case 'M':
        if (count <= 2)
            return Number(d.wMonth, count == 2);
        return count == 3 ? l.abbrevMonthNames[d.wMonth - 1] : l.monthNames[d.wMonth - 1];
    case 'y':
        // The year 2005 gives "5" for y, "05" for yy and "2005" for three or more.
        if (count <= 2)
            return Number(d.wYear % 100, count == 2);
        return Number(d.wYear, false);
    default: // 'g'
        return l.era;
    }
}

std::string FormatDate(const LocaleInfo& l, const SYSTEMTIME& d, const char* picture) {
    std::string text;
    for (const Piece& p : Split(picture, "dMyg"))
        text += p.letter ? DateField(l, d, p.letter, p.count) : p.text;
    return text;
}

// The first character (a whole UTF-8 sequence) of a text.
std::string FirstCharacter(const std::string& text) {
    if (text.empty())
        return text;
    size_t n = 1;
    // UTF-8 continuation bytes have the top bits 10, so the loop stops at the next character's
    // lead byte and does not cut a character in half.
    while (n < text.size() && (uint8_t(text[n]) & 0xC0) == 0x80)
        ++n;
    return text.substr(0, n);
}

std::string TimeField(const LocaleInfo& l, const SYSTEMTIME& t, char letter, int count) {
    bool two = count >= 2;
    switch (letter) {
    case 'h':
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        return Number(t.wHour % 12 == 0 ? 12 : t.wHour % 12, two);
    case 'H':
        return Number(t.wHour, two);
    case 'm':
        return Number(t.wMinute, two);
    case 's':
        return Number(t.wSecond, two);
    default: { // 't'
        const std::string& marker = t.wHour < 12 ? l.am : l.pm;
        return two ? marker : FirstCharacter(marker);
    }
    }
}

// TIME_NOMINUTESORSECONDS drops the seconds as well as the minutes.
bool Dropped(char letter, DWORD flags) {
    if (letter == 's')
        return flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS);
    if (letter == 'm')
        return flags & TIME_NOMINUTESORSECONDS;
    if (letter == 't')
        return flags & TIME_NOTIMEMARKER;
    return false;
}

// Takes out the fields the flags drop, each with the literal text that
// separates it from the field before it (or, for a leading field, from the
// one after it).
void DropFields(std::vector<Piece>& pieces, DWORD flags) {
    // With TIME_NOSECONDS, "h:mm:ss tt" loses ss and the colon before it and becomes "h:mm tt".
    // With TIME_NOTIMEMARKER, "tt h:mm" loses its leading field and the space after it and becomes
    // "h:mm".
    std::vector<Piece> kept;
    bool dropFollowing = false;
    for (const Piece& p : pieces) {
        if (p.letter == 0) {
            if (!dropFollowing)
                kept.push_back(p);
            continue;
        }
        if (!Dropped(p.letter, flags)) {
            kept.push_back(p);
            dropFollowing = false;
            continue;
        }
        bool fieldBefore = false;
        // Only kept fields count here, so literal text at the start of a picture does not make the
        // next field a later one, and that text survives.
        for (const Piece& k : kept)
            fieldBefore = fieldBefore || k.letter != 0;
        if (fieldBefore) {
            while (!kept.empty() && kept.back().letter == 0)
                kept.pop_back();
        }
        // Stays set across several dropped leading fields, so the separators between them go too,
        // until a kept field clears it.
        dropFollowing = !fieldBefore;
    }
    pieces = kept;
}

std::string FormatTime(const LocaleInfo& l, const SYSTEMTIME& t, const char* picture, DWORD flags) {
    std::vector<Piece> pieces = Split(picture, "hHmst");
    DropFields(pieces, flags);
    std::string text;
    for (const Piece& p : pieces) {
        // Only the letter changes, not the count: at 15 hours "h" gives "15", and at 9 hours "hh"
        // gives "09". The AM/PM marker stays unless TIME_NOTIMEMARKER is also given.
        char letter = p.letter == 'h' && (flags & TIME_FORCE24HOURFORMAT) ? 'H' : p.letter;
        text += letter ? TimeField(l, t, letter, p.count) : p.text;
    }
    return text;
}

// The first field letter of a date picture, for the order codes.
char FirstDateLetter(const std::string& picture) {
    // Three or more d's are a weekday name and say nothing about the order, so they are skipped:
    // "dddd, MMMM dd, yyyy" gives M. A picture without a usable field also counts as month first.
    for (const Piece& p : Split(picture.c_str(), "dMy"))
        if (p.letter == 'd' && p.count <= 2)
            return 'd';
        else if (p.letter == 'M' || p.letter == 'y')
            return p.letter;
    return 'M';
}

int DateOrder(const std::string& picture) {
    char first = FirstDateLetter(picture);
    return first == 'M' ? 0 : first == 'd' ? 1 : 2;
}

// The run length must match exactly: "M/d/yyyy" has a y field of count 4 but no d field of count
// 2.
bool HasField(const std::string& picture, const char* letters, char letter, int count) {
    for (const Piece& p : Split(picture.c_str(), letters))
        if (p.letter == letter && p.count == count)
            return true;
    return false;
}

// Minutes and seconds are not among the letters, so they pass as literal text and only the order
// of hour and marker decides.
bool MarkerFirst(const std::string& picture) {
    for (const Piece& p : Split(picture.c_str(), "hHt"))
        if (p.letter != 0)
            return p.letter == 't';
    return false;
}

std::string Int(int value) {
    return std::to_string(value);
}

// The value is a plain function pointer, so the lambdas in the table must not capture anything.
struct Entry {
    LCTYPE type;
    std::string (*value)(const LocaleInfo&);
};

// One row for each value that is not a day or month name.
const Entry kEntries[] = {
    {LOCALE_ILANGUAGE,
     [](const LocaleInfo& l) {
         char text[8];
         // The mask limits the text to four hex digits, which fit the buffer; 0x0409 gives "0409".
         std::snprintf(text, sizeof text, "%04x", unsigned(l.id & 0xFFFF));
         return std::string(text);
     }},
    {LOCALE_SLANGUAGE, [](const LocaleInfo& l) { return l.language; }},
    {LOCALE_SENGLANGUAGE, [](const LocaleInfo& l) { return l.englishLanguage; }},
    {LOCALE_SENGCOUNTRY, [](const LocaleInfo& l) { return l.englishCountry; }},
    {LOCALE_SNAME, [](const LocaleInfo& l) { return l.name; }},
    {LOCALE_SLIST, [](const LocaleInfo& l) { return l.list; }},
    {LOCALE_IMEASURE, [](const LocaleInfo& l) { return Int(l.measure); }},
    {LOCALE_SDECIMAL, [](const LocaleInfo& l) { return l.decimal; }},
    {LOCALE_STHOUSAND, [](const LocaleInfo& l) { return l.thousand; }},
    {LOCALE_SGROUPING, [](const LocaleInfo& l) { return l.grouping; }},
    {LOCALE_IDIGITS, [](const LocaleInfo& l) { return Int(l.digits); }},
    {LOCALE_ILZERO, [](const LocaleInfo& l) { return Int(l.leadingZero); }},
    {LOCALE_INEGNUMBER, [](const LocaleInfo& l) { return Int(l.negativeNumber); }},
    {LOCALE_SCURRENCY, [](const LocaleInfo& l) { return l.currency; }},
    {LOCALE_SMONDECIMALSEP, [](const LocaleInfo& l) { return l.monetaryDecimal; }},
    {LOCALE_SMONTHOUSANDSEP, [](const LocaleInfo& l) { return l.monetaryThousand; }},
    {LOCALE_SMONGROUPING, [](const LocaleInfo& l) { return l.monetaryGrouping; }},
    {LOCALE_ICURRDIGITS, [](const LocaleInfo& l) { return Int(l.currencyDigits); }},
    {LOCALE_ICURRENCY, [](const LocaleInfo& l) { return Int(l.currencyPosition); }},
    {LOCALE_INEGCURR, [](const LocaleInfo& l) { return Int(l.negativeCurrency); }},
    {LOCALE_SDATE, [](const LocaleInfo& l) { return l.dateSeparator; }},
    {LOCALE_STIME, [](const LocaleInfo& l) { return l.timeSeparator; }},
    {LOCALE_SSHORTDATE, [](const LocaleInfo& l) { return l.shortDate; }},
    {LOCALE_SLONGDATE, [](const LocaleInfo& l) { return l.longDate; }},
    {LOCALE_STIMEFORMAT, [](const LocaleInfo& l) { return l.timeFormat; }},
    {LOCALE_SYEARMONTH, [](const LocaleInfo& l) { return l.yearMonth; }},
    {LOCALE_IDATE, [](const LocaleInfo& l) { return Int(DateOrder(l.shortDate)); }},
    {LOCALE_ILDATE, [](const LocaleInfo& l) { return Int(DateOrder(l.longDate)); }},
    {LOCALE_ITIME,
     [](const LocaleInfo& l) { return Int(l.timeFormat.find('H') != std::string::npos ? 1 : 0); }},
    {LOCALE_ITIMEMARKPOSN, [](const LocaleInfo& l) { return Int(MarkerFirst(l.timeFormat) ? 1 : 0); }},
    {LOCALE_ICENTURY, [](const LocaleInfo& l) { return Int(HasField(l.shortDate, "dMy", 'y', 4) ? 1 : 0); }},
    {LOCALE_ITLZERO,
     [](const LocaleInfo& l) {
         bool zero = HasField(l.timeFormat, "hH", 'h', 2) || HasField(l.timeFormat, "hH", 'H', 2);
         return Int(zero ? 1 : 0);
     }},
    {LOCALE_IDAYLZERO, [](const LocaleInfo& l) { return Int(HasField(l.shortDate, "dMy", 'd', 2) ? 1 : 0); }},
    {LOCALE_IMONLZERO, [](const LocaleInfo& l) { return Int(HasField(l.shortDate, "dMy", 'M', 2) ? 1 : 0); }},
    {LOCALE_S1159, [](const LocaleInfo& l) { return l.am; }},
    {LOCALE_S2359, [](const LocaleInfo& l) { return l.pm; }},
    {LOCALE_SPOSITIVESIGN, [](const LocaleInfo& l) { return l.positiveSign; }},
    {LOCALE_SNEGATIVESIGN, [](const LocaleInfo& l) { return l.negativeSign; }},
    {LOCALE_IFIRSTDAYOFWEEK, [](const LocaleInfo& l) { return Int(l.firstDayOfWeek); }},
    {LOCALE_IFIRSTWEEKOFYEAR, [](const LocaleInfo& l) { return Int(l.firstWeekOfYear); }},
};

// A day or month name, by its place in one of the four runs of LCTYPEs.
bool NameValue(const LocaleInfo& l, LCTYPE type, std::string& value) {
    // Each test relies on the types of a run being consecutive, so the difference from the first
    // one is the array index.
    if (type >= LOCALE_SDAYNAME1 && type < LOCALE_SDAYNAME1 + 7)
        value = l.dayNames[type - LOCALE_SDAYNAME1];
    else if (type >= LOCALE_SABBREVDAYNAME1 && type < LOCALE_SABBREVDAYNAME1 + 7)
        value = l.abbrevDayNames[type - LOCALE_SABBREVDAYNAME1];
    else if (type >= LOCALE_SMONTHNAME1 && type < LOCALE_SMONTHNAME1 + 12)
        value = l.monthNames[type - LOCALE_SMONTHNAME1];
    else if (type >= LOCALE_SABBREVMONTHNAME1 && type < LOCALE_SABBREVMONTHNAME1 + 12)
        value = l.abbrevMonthNames[type - LOCALE_SABBREVMONTHNAME1];
    else
        return false;
    return true;
}

// On a miss `value` is left unchanged, and the caller chooses the error code.
bool LookUp(const LocaleInfo& l, LCTYPE type, std::string& value) {
    if (NameValue(l, type, value))
        return true;
    for (const Entry& e : kEntries) {
        if (e.type == type) {
            value = e.value(l);
            return true;
        }
    }
    return false;
}

// The date or time to format: the caller's, or the current local time.
SYSTEMTIME Moment(const SYSTEMTIME* given) {
    SYSTEMTIME now{};
    if (given != nullptr)
        return *given;
    // This is the platform's own clock call, so a time pinned with UseManualLocalTime is also the
    // one formatted here.
    GetLocalTime(&now);
    return now;
}

constexpr DWORD kDatePatternFlags = DATE_SHORTDATE | DATE_LONGDATE | DATE_YEARMONTH;
constexpr DWORD kTimeFlags =
    TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT;

// The locale's pattern the date flags choose, or null (ERROR_INVALID_FLAGS
// set) when they do not choose one.
const std::string* DatePattern(const LocaleInfo& l, DWORD flags) {
    // The three flags exclude each other: two set together equal none of the cases and end in the
    // error. The returned pointer leads into `l`, so the caller must keep its snapshot while using
    // it.
    DWORD pattern = flags & kDatePatternFlags;
    if (pattern == 0 || pattern == DATE_SHORTDATE)
        return &l.shortDate;
    if (pattern == DATE_LONGDATE)
        return &l.longDate;
    if (pattern == DATE_YEARMONTH)
        return &l.yearMonth;
    SetLastError(ERROR_INVALID_FLAGS);
    return nullptr;
}

} // namespace

// The object is never deleted, so the returned reference stays valid until the process ends.
const LocaleInfo& EnglishUnitedStatesLocale() {
    static const LocaleInfo* locale = new LocaleInfo(MakeEnglishUnitedStates());
    return *locale;
}

void SetUserLocale(const LocaleInfo& locale) {
    // The copy is made before the lock is taken, so other threads do not wait for the string
    // copying.
    auto copy = std::make_shared<const LocaleInfo>(locale);
    Current& c = TheCurrent();
    std::lock_guard guard(c.lock);
    c.locale = std::move(copy);
}

LocaleInfo GetUserLocale() {
    return *Snapshot();
}

LCID GetUserDefaultLCID() {
    return Snapshot()->id;
}

int GetLocaleInfo(LCID id, LCTYPE type, char* data, int size) {
    std::shared_ptr<const LocaleInfo> locale = Resolve(id);
    if (locale == nullptr)
        return 0;
    std::string value;
    // LOCALE_NOUSEROVERRIDE is accepted but changes nothing, so it is removed before the lookup.
    if (!LookUp(*locale, type & ~LOCALE_NOUSEROVERRIDE, value)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    return Deliver(value, data, size);
}

int GetDateFormat(LCID id, DWORD flags, const SYSTEMTIME* date, const char* format, char* out, int size) {
    std::shared_ptr<const LocaleInfo> locale = Resolve(id);
    if (locale == nullptr)
        return 0;
    // A caller's own picture leaves no pattern to choose, so the pattern flags are refused along
    // with it.
    bool badFlags = (flags & ~(kDatePatternFlags | LOCALE_NOUSEROVERRIDE)) != 0 ||
                    (format != nullptr && (flags & (kDatePatternFlags | LOCALE_NOUSEROVERRIDE)) != 0);
    if (badFlags) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const std::string* pattern = format ? nullptr : DatePattern(*locale, flags);
    if (format == nullptr && pattern == nullptr)
        return 0;
    SYSTEMTIME d = Moment(date);
    // Must come before the formatting, which uses the month as an index into the name arrays.
    if (!ValidDate(d)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Deliver(FormatDate(*locale, d, format ? format : pattern->c_str()), out, size);
}

int GetTimeFormat(LCID id, DWORD flags, const SYSTEMTIME* time, const char* format, char* out, int size) {
    std::shared_ptr<const LocaleInfo> locale = Resolve(id);
    if (locale == nullptr)
        return 0;
    // Unlike the pattern flags for dates, the time flags are allowed with a caller's picture,
    // because they edit whichever picture is used.
    bool badFlags = (flags & ~(kTimeFlags | LOCALE_NOUSEROVERRIDE)) != 0 ||
                    (format != nullptr && (flags & LOCALE_NOUSEROVERRIDE) != 0);
    if (badFlags) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    SYSTEMTIME t = Moment(time);
    // The date part is not checked, since no time field reads it.
    if (t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Deliver(FormatTime(*locale, t, format ? format : locale->timeFormat.c_str(), flags), out, size);
}

} // namespace plat
