/*
 * Checks the locale answers and the date and time texts built from them, first for the built-in US
 * English and then with another locale installed. Info, DateText and TimeText turn a call into a
 * string, with failures written as "<failed N>", so that results and error codes can sit in the
 * same tables. The installed locale is shared by every call, so tests that change it use a fixture
 * that puts English back. Text is UTF-8 and sizes count bytes, including the terminator.
 */
#include <platform/base/LastError.h>
#include <platform/base/Locale.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace plat;

namespace {

std::string Info(LCTYPE type, LCID id = LOCALE_USER_DEFAULT) {
    char text[128];
    int n = GetLocaleInfo(id, type, text, sizeof text);
    if (n == 0)
        return "<failed " + std::to_string(GetLastError()) + ">";
    // On success the count is one more than strlen, so zero is left free to mean failure even when
    // the value is an empty string.
    EXPECT_EQ(size_t(n), std::strlen(text) + 1) << "the answer counts the terminator";
    return text;
}

// The day of the week is set to 3 whatever the date is. Expected texts with the right weekday
// therefore prove that the formatter works it out from year, month and day.
SYSTEMTIME Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return SYSTEMTIME{WORD(year), WORD(month), 3, WORD(day), WORD(hour), WORD(minute), WORD(second), 0};
}

// A null format selects one of the locale's own patterns, and the flags say which.
std::string DateText(const SYSTEMTIME& d, const char* format, DWORD flags = 0) {
    char text[128];
    int n = GetDateFormat(LOCALE_USER_DEFAULT, flags, &d, format, text, sizeof text);
    return n ? std::string(text) : "<failed " + std::to_string(GetLastError()) + ">";
}

std::string TimeText(const SYSTEMTIME& t, const char* format, DWORD flags = 0) {
    char text[128];
    int n = GetTimeFormat(LOCALE_USER_DEFAULT, flags, &t, format, text, sizeof text);
    return n ? std::string(text) : "<failed " + std::to_string(GetLastError()) + ">";
}

// German (Germany), as a program on such a system would find it.
LocaleInfo German() {
    // Starts from the English locale, so a field not assigned below keeps its English value.
    LocaleInfo l = EnglishUnitedStatesLocale();
    l.id = 0x0407;
    l.name = "de-DE";
    l.language = "Deutsch (Deutschland)";
    l.englishLanguage = "German";
    l.englishCountry = "Germany";
    l.decimal = ",";
    l.thousand = ".";
    l.list = ";";
    l.currency = "€";
    l.currencyPosition = 3;
    l.negativeCurrency = 8;
    l.dateSeparator = ".";
    l.shortDate = "dd.MM.yyyy";
    l.longDate = "dddd, d. MMMM yyyy";
    l.yearMonth = "MMMM yyyy";
    l.timeFormat = "HH:mm:ss";
    l.era = "n. Chr.";
    l.am = "";
    l.pm = "";
    // Both day lists start with Monday, in line with LOCALE_SDAYNAME1; firstDayOfWeek counts the
    // same way, so 0 is Monday.
    l.dayNames = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
    l.abbrevDayNames = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    l.monthNames = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                    "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    l.abbrevMonthNames = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    l.firstDayOfWeek = 0;
    l.firstWeekOfYear = 2;
    l.measure = 0;
    return l;
}

// TearDown runs even after a failed ASSERT, so the tests outside this fixture can count on the
// English locale.
class InstalledLocale : public ::testing::Test {
protected:
    void SetUp() override { SetUserLocale(German()); }
    void TearDown() override { SetUserLocale(EnglishUnitedStatesLocale()); }
};

} // namespace

TEST(Locale, EnglishUnitedStatesByDefault) {
    struct Case {
        LCTYPE type;
        const char* value;
    };
    // Numbers are answered as text too. Day and month names have consecutive types, so
    // LOCALE_SDAYNAME1 + 6 is Sunday and LOCALE_SMONTHNAME1 + 11 is December.
    const Case cases[] = {
        {LOCALE_ILANGUAGE, "0409"},
        {LOCALE_SNAME, "en-US"},
        {LOCALE_SDECIMAL, "."},
        {LOCALE_STHOUSAND, ","},
        {LOCALE_SGROUPING, "3;0"},
        {LOCALE_SLIST, ","},
        {LOCALE_SNEGATIVESIGN, "-"},
        {LOCALE_SPOSITIVESIGN, ""},
        {LOCALE_SCURRENCY, "$"},
        {LOCALE_ICURRDIGITS, "2"},
        {LOCALE_ICURRENCY, "0"},
        {LOCALE_INEGCURR, "0"},
        {LOCALE_IDIGITS, "2"},
        {LOCALE_SSHORTDATE, "M/d/yyyy"},
        {LOCALE_SLONGDATE, "dddd, MMMM dd, yyyy"},
        {LOCALE_STIMEFORMAT, "h:mm:ss tt"},
        {LOCALE_SDATE, "/"},
        {LOCALE_STIME, ":"},
        {LOCALE_S1159, "AM"},
        {LOCALE_S2359, "PM"},
        {LOCALE_SDAYNAME1, "Monday"},
        {LOCALE_SDAYNAME1 + 6, "Sunday"},
        {LOCALE_SABBREVDAYNAME1 + 2, "Wed"},
        {LOCALE_SMONTHNAME1, "January"},
        {LOCALE_SMONTHNAME1 + 11, "December"},
        {LOCALE_SABBREVMONTHNAME1 + 8, "Sep"},
        {LOCALE_IDATE, "0"},
        {LOCALE_ILDATE, "0"},
        {LOCALE_ITIME, "0"},
        {LOCALE_ITIMEMARKPOSN, "0"},
        {LOCALE_ICENTURY, "1"},
        {LOCALE_ITLZERO, "0"},
        {LOCALE_IDAYLZERO, "0"},
        {LOCALE_IMONLZERO, "0"},
        {LOCALE_IMEASURE, "1"},
        {LOCALE_IFIRSTDAYOFWEEK, "6"},
        {LOCALE_SDECIMAL | LOCALE_NOUSEROVERRIDE, "."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Info(c.type), c.value) << std::hex << c.type;
    // The system default and the explicit id lead to the same locale as the user default.
    EXPECT_EQ(Info(LOCALE_SDECIMAL, LOCALE_SYSTEM_DEFAULT), ".");
    EXPECT_EQ(Info(LOCALE_SDECIMAL, 0x0409), ".");
    EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
}

TEST(Locale, BufferRules) {
    char text[16];
    std::strcpy(text, "untouched");
    // A size of 0 asks for the length: nine letters and a terminator make 10. The buffer may be
    // null and is not written even when given.
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME1 + 8, nullptr, 0), 10); // "September"
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME1 + 8, text, 0), 10);
    EXPECT_STREQ(text, "untouched");
    SetLastError(ERROR_SUCCESS);
    // Nine bytes hold the letters but not the terminator. The call fails as a whole and leaves no
    // shortened text behind.
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME1 + 8, text, 9), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME1 + 8, text, 10), 10);
    EXPECT_STREQ(text, "September");

    // An unknown type and an unknown locale are told apart by their error codes.
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, 0x7777, text, sizeof text), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    EXPECT_EQ(GetLocaleInfo(0x0411, LOCALE_SDECIMAL, text, sizeof text), 0); // not installed
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, -1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A null buffer is accepted only together with size 0.
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, nullptr, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // The date and time calls follow the same rules.
    SYSTEMTIME d = Date(2026, 12, 17);
    // Ten characters and the terminator; the same text is refused below with 10 bytes.
    EXPECT_EQ(GetDateFormat(LOCALE_USER_DEFAULT, 0, &d, nullptr, nullptr, 0), 11); // "12/17/2026"
    EXPECT_EQ(GetDateFormat(LOCALE_USER_DEFAULT, 0, &d, nullptr, text, 10), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetTimeFormat(LOCALE_USER_DEFAULT, 0, &d, nullptr, nullptr, 0), 12); // "12:00:00 AM"
}

TEST(DateFormat, PicturesAndPatterns) {
    struct Case {
        SYSTEMTIME date;
        const char* format;
        DWORD flags;
        const char* expected;
    };
    // The length of a run of letters picks the form: for the 5th, d gives 5 and dd gives 05, while
    // ddd and dddd give the short and full day name. Runs longer than the longest form act like
    // it, so yyyyy is 2005. A single y is the two-digit year without a leading zero, 9 for 2009.
    // Quotes enclose plain text, a doubled quote stands for one, and an unclosed quote runs to the
    // end.
    const Case cases[] = {
        {Date(2026, 12, 17), nullptr, 0, "12/17/2026"},
        {Date(2026, 12, 17), nullptr, DATE_SHORTDATE, "12/17/2026"},
        {Date(2026, 12, 17), nullptr, DATE_LONGDATE, "Thursday, December 17, 2026"},
        {Date(2009, 3, 5), nullptr, DATE_LONGDATE, "Thursday, March 05, 2009"},
        {Date(2026, 12, 17), nullptr, DATE_YEARMONTH, "December, 2026"},
        {Date(2009, 3, 5), "dd/MM/yyyy", 0, "05/03/2009"},
        {Date(2009, 3, 5), "d/M/yy", 0, "5/3/09"},
        {Date(2009, 3, 5), "dddd, MMMM d, yyyy", 0, "Thursday, March 5, 2009"},
        {Date(1994, 8, 31), "ddd',' MMM dd yy", 0, "Wed, Aug 31 94"},
        {Date(2009, 3, 5), "y", 0, "9"},
        {Date(2015, 3, 5), "y", 0, "15"},
        {Date(2005, 3, 5), "yy", 0, "05"},
        {Date(2005, 3, 5), "yyyyy", 0, "2005"},
        {Date(2005, 3, 5), "ddddd MMMMM", 0, "Saturday March"},
        {Date(2009, 3, 5), "gg yyyy", 0, "A.D. 2009"},
        {Date(2009, 3, 5), "'day' d 'of' MMMM", 0, "day 5 of March"},
        {Date(2009, 3, 5), "'abc''bar' d", 0, "abc'bar 5"},
        {Date(2009, 3, 5), "d '' M", 0, "5 ' 3"},
        {Date(2009, 3, 5), "hh:mm tt d", 0, "hh:mm tt 5"}, // time letters are text here
        {Date(2009, 3, 5), "'open", 0, "open"},
        {Date(2024, 2, 29), "yyyy-MM-dd dddd", 0, "2024-02-29 Thursday"},
        {Date(1601, 1, 1), "yyyy-MM-dd ddd", 0, "1601-01-01 Mon"},
        {Date(2000, 2, 29), "ddd", 0, "Tue"},
        {Date(2100, 3, 1), "ddd", 0, "Mon"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateText(c.date, c.format, c.flags), c.expected) << (c.format ? c.format : "(pattern)");
}

TEST(DateFormat, BadDatesAndFlags) {
    // 2023 is no leap year, and neither is 2100, which divides by 100 but not by 400. The others
    // step just outside the months, the days of April and the first supported year, 1601.
    const SYSTEMTIME bad[] = {Date(2023, 2, 29), Date(2100, 2, 29), Date(2026, 13, 1), Date(2026, 0, 1),
                              Date(2026, 4, 31), Date(2026, 4, 0),  Date(1600, 12, 31)};
    for (const SYSTEMTIME& d : bad)
        EXPECT_EQ(DateText(d, "d"), "<failed 87>") << d.wYear << "-" << d.wMonth << "-" << d.wDay;
    SYSTEMTIME d = Date(2026, 12, 17);
    // A picture of the caller's own and a pattern flag exclude each other, as do two pattern
    // flags; an unknown bit is refused too. 1004 is ERROR_INVALID_FLAGS.
    EXPECT_EQ(DateText(d, "d", DATE_SHORTDATE), "<failed 1004>");
    EXPECT_EQ(DateText(d, nullptr, DATE_SHORTDATE | DATE_LONGDATE), "<failed 1004>");
    EXPECT_EQ(DateText(d, nullptr, 0x100), "<failed 1004>");
}

TEST(TimeFormat, PicturesAndFlags) {
    struct Case {
        SYSTEMTIME time;
        const char* format;
        DWORD flags;
        const char* expected;
    };
    SYSTEMTIME afternoon = Date(2026, 12, 17, 15, 4, 5);
    // Hours 0 and 12 both show as 12 and differ only in the marker. Dropping seconds or the marker
    // also removes the separator or space next to it, so "tt h:mm:ss" leaves "3:04:05" with no
    // leading blank. Forcing 24 hours changes the hour alone: the marker stays unless it is turned
    // off as well.
    const Case cases[] = {
        {afternoon, nullptr, 0, "3:04:05 PM"},
        {Date(2026, 12, 17, 0, 7, 9), nullptr, 0, "12:07:09 AM"},
        {Date(2026, 12, 17, 12, 0, 0), nullptr, 0, "12:00:00 PM"},
        {afternoon, nullptr, TIME_NOSECONDS, "3:04 PM"},
        {afternoon, nullptr, TIME_NOMINUTESORSECONDS, "3 PM"},
        {afternoon, nullptr, TIME_NOTIMEMARKER, "3:04:05"},
        {afternoon, nullptr, TIME_FORCE24HOURFORMAT, "15:04:05 PM"},
        {afternoon, nullptr, TIME_FORCE24HOURFORMAT | TIME_NOTIMEMARKER, "15:04:05"},
        {Date(2026, 12, 17, 9, 5, 3), "hh:mm:ss tt", 0, "09:05:03 AM"},
        {afternoon, "HH'h'mm", 0, "15h04"},
        {afternoon, "h:mm t", 0, "3:04 P"},
        {afternoon, "tt h:mm:ss", TIME_NOTIMEMARKER, "3:04:05"},
        {afternoon, "hh:mm:ss tt", TIME_NOSECONDS, "03:04 PM"},
        {afternoon, "d.M.y H:mm", 0, "d.M.y 15:04"}, // date letters are text here
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeText(c.time, c.format, c.flags), c.expected) << (c.format ? c.format : "(pattern)");

    // Each value is the first one past its range: hour 24, minute 60 and second 60.
    EXPECT_EQ(TimeText(Date(2026, 12, 17, 24, 0, 0), nullptr), "<failed 87>");
    EXPECT_EQ(TimeText(Date(2026, 12, 17, 10, 60, 0), nullptr), "<failed 87>");
    EXPECT_EQ(TimeText(Date(2026, 12, 17, 10, 0, 60), nullptr), "<failed 87>");
    EXPECT_EQ(TimeText(afternoon, nullptr, 0x40), "<failed 1004>");
    // Flags about the user's settings make no sense with an explicit picture and are refused.
    EXPECT_EQ(TimeText(afternoon, "h", LOCALE_NOUSEROVERRIDE), "<failed 1004>");
    // The time call does not read the date.
    EXPECT_EQ(TimeText(Date(1, 99, 99, 15, 4, 5), nullptr), "3:04:05 PM");
}

TEST_F(InstalledLocale, AnswersForEveryCall) {
    EXPECT_EQ(Info(LOCALE_SDECIMAL), ",");
    EXPECT_EQ(Info(LOCALE_STHOUSAND), ".");
    EXPECT_EQ(Info(LOCALE_SLIST), ";");
    EXPECT_EQ(Info(LOCALE_SCURRENCY), "€");
    EXPECT_EQ(Info(LOCALE_SMONTHNAME1 + 2), "März");
    // The ä takes two bytes, so "März" is five bytes and a terminator.
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME1 + 2, nullptr, 0), 6); // bytes
    EXPECT_EQ(Info(LOCALE_ILANGUAGE), "0407");
    EXPECT_EQ(Info(LOCALE_SDECIMAL, 0x0407), ",");
    // The English id was accepted while English was installed; now only the German one is known.
    EXPECT_EQ(Info(LOCALE_SDECIMAL, 0x0409), "<failed 87>");
    // The order and zero codes follow the patterns.
    EXPECT_EQ(Info(LOCALE_IDATE), "1");
    // The code tells which part comes first: 0 for the month, 1 for the day, 2 for the year. It is
    // 1 here because "d. MMMM yyyy" starts with the day once the weekday is left aside.
    EXPECT_EQ(Info(LOCALE_ILDATE), "1");
    EXPECT_EQ(Info(LOCALE_ITIME), "1");
    EXPECT_EQ(Info(LOCALE_ITLZERO), "1");
    EXPECT_EQ(Info(LOCALE_IDAYLZERO), "1");
    EXPECT_EQ(Info(LOCALE_IMONLZERO), "1");
    EXPECT_EQ(Info(LOCALE_IMEASURE), "0");
    EXPECT_EQ(Info(LOCALE_IFIRSTDAYOFWEEK), "0");
    EXPECT_EQ(GetUserDefaultLCID(), 0x0407u);

    SYSTEMTIME d = Date(2026, 3, 5, 15, 4, 5);
    EXPECT_EQ(DateText(d, nullptr), "05.03.2026");
    EXPECT_EQ(DateText(d, nullptr, DATE_LONGDATE), "Donnerstag, 5. März 2026");
    EXPECT_EQ(DateText(d, "ddd, d. MMM gg"), "Do, 5. Mrz n. Chr.");
    EXPECT_EQ(TimeText(d, nullptr), "15:04:05");
    // The marker is empty, but the blank before it belongs to the picture and stays.
    EXPECT_EQ(TimeText(d, "h:mm tt"), "3:04 "); // no markers in this locale
    EXPECT_EQ(TimeText(d, nullptr, TIME_NOSECONDS), "15:04");
}

TEST_F(InstalledLocale, YearFirstPatterns) {
    // Works on a copy with German names, so only the patterns and markers set below differ.
    LocaleInfo l = German();
    l.shortDate = "yyyy/MM/dd";
    l.longDate = "yyyy'年'M'月'd'日'";
    l.timeFormat = "tt h:mm:ss";
    l.am = "上午";
    l.pm = "下午";
    // Replaces the locale that SetUp installed; TearDown still brings English back.
    SetUserLocale(l);
    EXPECT_EQ(Info(LOCALE_IDATE), "2");
    EXPECT_EQ(Info(LOCALE_ILDATE), "2");
    // The pattern puts the marker before the hour, which gives 1, and its lower-case h means a
    // 12-hour clock, so LOCALE_ITIME is 0.
    EXPECT_EQ(Info(LOCALE_ITIMEMARKPOSN), "1");
    EXPECT_EQ(Info(LOCALE_ITIME), "0");
    SYSTEMTIME d = Date(2026, 3, 5, 15, 4, 5);
    EXPECT_EQ(DateText(d, nullptr, DATE_LONGDATE), "2026年3月5日");
    EXPECT_EQ(TimeText(d, nullptr), "下午 3:04:05");
    // The first character of the marker is three bytes long in UTF-8, and t must take all three.
    EXPECT_EQ(TimeText(d, "t h"), "下 3"); // a whole character, not a byte
}
