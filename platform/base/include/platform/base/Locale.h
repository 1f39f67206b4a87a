// The user locale and the date and time formatting that follows it. There is
// one locale per process: English (United States) unless a program or a test
// installs another. Texts are UTF-8 and every size counts bytes.
//
// Buffer rules of the three calls: a size of 0 answers the bytes needed,
// terminator included, and writes nothing; a buffer too small answers 0 with
// ERROR_INSUFFICIENT_BUFFER and writes nothing; otherwise the text is written
// with its terminator and the answer counts both.
#pragma once

#include <array>
#include <string>

#include <platform/base/Kernel.h>
#include <platform/base/WinDef.h>
#include <platform_base/platform_base_export.h>

namespace plat {

using LCID = DWORD;
using LCTYPE = DWORD;

inline constexpr LCID LOCALE_NEUTRAL = 0x0000;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// What GetLocaleInfo answers for.
inline constexpr LCTYPE LOCALE_ILANGUAGE = 0x0001;
inline constexpr LCTYPE LOCALE_SLANGUAGE = 0x0002;
inline constexpr LCTYPE LOCALE_SENGLANGUAGE = 0x1001;
inline constexpr LCTYPE LOCALE_SENGCOUNTRY = 0x1002;
inline constexpr LCTYPE LOCALE_SNAME = 0x005C;
inline constexpr LCTYPE LOCALE_SLIST = 0x000C;
inline constexpr LCTYPE LOCALE_IMEASURE = 0x000D;
inline constexpr LCTYPE LOCALE_SDECIMAL = 0x000E;
inline constexpr LCTYPE LOCALE_STHOUSAND = 0x000F;
inline constexpr LCTYPE LOCALE_SGROUPING = 0x0010;
inline constexpr LCTYPE LOCALE_IDIGITS = 0x0011;
inline constexpr LCTYPE LOCALE_ILZERO = 0x0012;
inline constexpr LCTYPE LOCALE_INEGNUMBER = 0x1010;
inline constexpr LCTYPE LOCALE_SCURRENCY = 0x0014;
inline constexpr LCTYPE LOCALE_SMONDECIMALSEP = 0x0016;
inline constexpr LCTYPE LOCALE_SMONTHOUSANDSEP = 0x0017;
inline constexpr LCTYPE LOCALE_SMONGROUPING = 0x0018;
inline constexpr LCTYPE LOCALE_ICURRDIGITS = 0x0019;
inline constexpr LCTYPE LOCALE_ICURRENCY = 0x001B;
inline constexpr LCTYPE LOCALE_INEGCURR = 0x001C;
inline constexpr LCTYPE LOCALE_SDATE = 0x001D;
inline constexpr LCTYPE LOCALE_STIME = 0x001E;
inline constexpr LCTYPE LOCALE_SSHORTDATE = 0x001F;
inline constexpr LCTYPE LOCALE_SLONGDATE = 0x0020;
inline constexpr LCTYPE LOCALE_STIMEFORMAT = 0x1003;
inline constexpr LCTYPE LOCALE_SYEARMONTH = 0x1006;
inline constexpr LCTYPE LOCALE_IDATE = 0x0021;
inline constexpr LCTYPE LOCALE_ILDATE = 0x0022;
inline constexpr LCTYPE LOCALE_ITIME = 0x0023;
inline constexpr LCTYPE LOCALE_ITIMEMARKPOSN = 0x1005;
inline constexpr LCTYPE LOCALE_ICENTURY = 0x0024;
inline constexpr LCTYPE LOCALE_ITLZERO = 0x0025;
inline constexpr LCTYPE LOCALE_IDAYLZERO = 0x0026;
inline constexpr LCTYPE LOCALE_IMONLZERO = 0x0027;
inline constexpr LCTYPE LOCALE_S1159 = 0x0028;
inline constexpr LCTYPE LOCALE_S2359 = 0x0029;
inline constexpr LCTYPE LOCALE_SDAYNAME1 = 0x002A; // Monday; ..7 (0x30) is Sunday
inline constexpr LCTYPE LOCALE_SABBREVDAYNAME1 = 0x0031;
inline constexpr LCTYPE LOCALE_SMONTHNAME1 = 0x0038; // January; ..12 is 0x43
inline constexpr LCTYPE LOCALE_SABBREVMONTHNAME1 = 0x0044;
inline constexpr LCTYPE LOCALE_SPOSITIVESIGN = 0x0050;
inline constexpr LCTYPE LOCALE_SNEGATIVESIGN = 0x0051;
inline constexpr LCTYPE LOCALE_IFIRSTDAYOFWEEK = 0x100C;
inline constexpr LCTYPE LOCALE_IFIRSTWEEKOFYEAR = 0x100D;
// Accepted with any of the above; there are no user overrides to skip.
inline constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000u;

// The values of a locale as GetLocaleInfo gives them. The numeric LOCALE_I*
// values of dates and times (IDATE, ILDATE, ITIME, ITIMEMARKPOSN, ICENTURY,
// ITLZERO, IDAYLZERO, IMONLZERO) are read off the patterns, so they always
// agree with them.
struct LocaleInfo {
    LCID id;
    std::string name;            // "en-US"
    std::string language;        // in the locale's own words: "English (United States)"
    std::string englishLanguage; // "English"
    std::string englishCountry;  // "United States"
    std::string decimal;
    std::string thousand;
    std::string grouping; // "3;0"
    std::string list;
    std::string positiveSign;
    std::string negativeSign;
    int digits;
    int leadingZero;
    int negativeNumber;
    std::string currency;
    std::string monetaryDecimal;
    std::string monetaryThousand;
    std::string monetaryGrouping;
    int currencyDigits;
    int currencyPosition;
    int negativeCurrency;
    std::string dateSeparator;
    std::string timeSeparator;
    std::string shortDate;
    std::string longDate;
    std::string yearMonth;
    std::string timeFormat;
    std::string era;                     // the Gregorian era, for the g picture: "A.D."
    std::string am;                      // LOCALE_S1159
    std::string pm;                      // LOCALE_S2359
    std::array<std::string, 7> dayNames; // Monday first
    std::array<std::string, 7> abbrevDayNames;
    std::array<std::string, 12> monthNames;
    std::array<std::string, 12> abbrevMonthNames;
    int firstDayOfWeek; // 0 Monday .. 6 Sunday
    int firstWeekOfYear;
    int measure; // 0 metric, 1 U.S.
};

// English (United States), the locale every process starts with.
PLATFORM_API const LocaleInfo& EnglishUnitedStatesLocale();
// Installs the user locale (also the system's) for the whole process.
PLATFORM_API void SetUserLocale(const LocaleInfo& locale);
PLATFORM_API LocaleInfo GetUserLocale();
PLATFORM_API LCID GetUserDefaultLCID();

// The value of one LCTYPE for LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT,
// LOCALE_NEUTRAL or the installed locale's id (any other id:
// ERROR_INVALID_PARAMETER; an unknown LCTYPE: ERROR_INVALID_FLAGS).
PLATFORM_API int GetLocaleInfo(LCID locale, LCTYPE type, char* data, int size);

inline constexpr DWORD DATE_SHORTDATE = 0x0001;
inline constexpr DWORD DATE_LONGDATE = 0x0002;
inline constexpr DWORD DATE_YEARMONTH = 0x0008;

inline constexpr DWORD TIME_NOMINUTESORSECONDS = 0x0001;
inline constexpr DWORD TIME_NOSECONDS = 0x0002;
inline constexpr DWORD TIME_NOTIMEMARKER = 0x0004;
inline constexpr DWORD TIME_FORCE24HOURFORMAT = 0x0008;

// Formats the date of `date` (its day of the week is worked out, the time
// is not read; null: today) with `format` or, when it is null, the locale's
// pattern that the flags choose (short by default). Pictures: d dd ddd
// dddd, M MM MMM MMMM, y yy yyyy, g gg (the era), text in single quotes ('' is
// a quote); other characters stand as they are. A date outside 1601..30827 or
// not in the calendar gives ERROR_INVALID_PARAMETER; a pattern flag with a
// format, or two pattern flags, ERROR_INVALID_FLAGS.
PLATFORM_API int GetDateFormat(LCID locale, DWORD flags, const SYSTEMTIME* date, const char* format,
                               char* out, int size);
// Formats the time of `time` (null: now) with `format` or the locale's time
// pattern. Pictures: h hh (12-hour), H HH (24-hour), m mm, s ss, t (first
// character of the marker), tt, quotes as above. TIME_NOSECONDS and
// TIME_NOMINUTESORSECONDS drop those fields, TIME_NOTIMEMARKER the marker,
// each with the separator before it; TIME_FORCE24HOURFORMAT shows h as H. A
// time outside the day gives ERROR_INVALID_PARAMETER.
PLATFORM_API int GetTimeFormat(LCID locale, DWORD flags, const SYSTEMTIME* time, const char* format,
                               char* out, int size);

} // namespace plat
