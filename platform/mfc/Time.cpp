/*
 * Turns OLE dates, counts of days with the time of day as a fraction, into calendar fields and
 * text and back. SetDateTime builds the stored double through Join; the getters, GetAsSystemTime
 * and Format take it apart again with Split on each call, so no fields are cached. For negative
 * dates the fraction still counts forward from midnight, so sums and differences first go through
 * ToOrdinal to a plain number line, and FromOrdinal brings a sum back. The getters and Format look
 * at m_status before they use m_dt.
 */
#include <platform/mfc/AfxTime.h>

#include <cmath>
#include <cstdio>

namespace plat {

namespace {

constexpr int kMinYear = 100;
constexpr int kMaxYear = 9999;
// A double, so that dividing a count of seconds by it keeps the fraction of a day.
constexpr double kSecondsPerDay = 86400;

const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// Century years are leap only when 400 divides them: 2000 is, 1900 is not.
bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table; Join tests it before calling.
int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days from 1 January of year 0 of the proleptic Gregorian calendar.
constexpr int64_t DaysFromCivil(int64_t y, int m, int d) {
    // The year is taken to start in March, so January and February belong to the year before and
    // the leap day comes last.
    y -= m <= 2;
    // Rounds towards minus infinity, as plain division would put year -1 in era 0; (-1 - 399) /
    // 400 gives -1.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The fraction yields the days before each month counted from March: 0 for March, 31 for
    // April, 61 for May.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468; // days from 1970-01-01
}

// The inverse of DaysFromCivil, with the same eras of 146097 days and years that start in March.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. On the last day of an era, 146096, this is
    // (146096 - 100 + 4 - 1) / 365 = 399, where a bare division would give 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February go back to the calendar year they were taken from.
    year = int(yoe + era * 400 + (month <= 2));
}

// Comes to -25569, the days from 1970-01-01 back to 1899-12-30.
constexpr int64_t kEpochDays = DaysFromCivil(1899, 12, 30); // day 0 of the OLE calendar

// The broken-down value of a date, to the nearest second.
struct Fields {
    int year, month, day, hour, minute, second;
    int dayOfWeek; // 0 Sunday
    int dayOfYear; // 1 ..
};

// The finite test keeps NaN and infinities away from the integer conversions in Split. The upper
// bound is exclusive, so that the whole last day passes.
bool InRange(DATE dt) {
    // 1 January 100 to 31 December 9999, 23:59:59.
    return std::isfinite(dt) && dt >= -657434.0 && dt < 2958466.0;
}

// Fills f only when it returns true; after false the fields may be partly set or not set at all.
// Example: -1.25 is day -1 with 0.25 of a day gone, so 29 December 1899, 06:00.
bool Split(DATE dt, Fields& f) {
    if (!InRange(dt))
        return false;
    // Truncation, not floor: the whole part names the day for negative dates too, and the size of
    // the fraction is the time.
    const double whole = std::trunc(dt);
    int64_t day = int64_t(whole);
    int64_t seconds = std::llround(std::fabs(dt - whole) * kSecondsPerDay);
    // Rounding can reach a full day: 23:59:59.6 becomes 86400 seconds, which is midnight of the
    // next day.
    if (seconds >= int64_t(kSecondsPerDay)) {
        seconds -= int64_t(kSecondsPerDay);
        ++day;
    }
    const int64_t civil = kEpochDays + day;
    CivilFromDays(civil, f.year, f.month, f.day);
    // The carry above can push the last half second of 9999 into year 10000, which InRange could
    // not foresee.
    if (f.year > kMaxYear)
        return false;
    f.hour = int(seconds / 3600);
    f.minute = int(seconds / 60 % 60);
    f.second = int(seconds % 60);
    // The second remainder keeps days before 1970 positive. For day -25569, -25565 % 7 is -1,
    // which becomes 6, a Saturday.
    f.dayOfWeek = int(((civil + 4) % 7 + 7) % 7); // 1970-01-01 was a Thursday
    f.dayOfYear = int(civil - DaysFromCivil(f.year, 1, 1)) + 1;
    return true;
}

// Takes the fields strictly, without rolling 31 April over into May, and leaves dt alone when it
// returns false.
bool Join(int year, int month, int day, int hour, int minute, int second, DATE& dt) {
    if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59)
        return false;
    const double days = double(DaysFromCivil(year, month, day) - kEpochDays);
    const double time = (hour * 3600 + minute * 60 + second) / kSecondsPerDay;
    // Before day 0 the time is taken away, as the fraction's size is what counts: 29 December
    // 1899, 06:00 is -1 - 0.25 = -1.25.
    dt = days < 0 ? days - time : days + time;
    return true;
}

// The plain count of days an OLE date stands for, and back.
double ToOrdinal(DATE dt) {
    if (dt >= 0)
        return dt;
    const double whole = std::trunc(dt);
    // Makes the fraction count forward: -1.25 becomes -1 + 0.25 = -0.75, a quarter of a day after
    // -1.
    return whole - (dt - whole);
}

// The inverse of ToOrdinal: floor finds the day and the rest is the time, so -0.75 splits into -1
// and 0.25 and gives -1.25.
DATE FromOrdinal(double ordinal) {
    if (ordinal >= 0)
        return ordinal;
    const double day = std::floor(ordinal);
    const double time = ordinal - day;
    return time == 0 ? day : day - time;
}

// One conversion of Format: appends what %[#]c produces; false for a
// conversion it does not know.
bool AppendConversion(std::string& out, char c, bool alternate, const Fields& f) {
    char buffer[32];
    // The # flag drops the leading zeros, so day 5 is "05" with %d and "5" with %#d.
    auto number = [&](int value, int width) {
        if (alternate)
            std::snprintf(buffer, sizeof buffer, "%d", value);
        else
            std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
        out += buffer;
    };
    // Hours 0 and 12 both show as 12 on the twelve-hour clock.
    const int hour12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
    switch (c) {
    case 'a':
        out.append(kDayNames[f.dayOfWeek], 3);
        return true;
    case 'A':
        out += kDayNames[f.dayOfWeek];
        return true;
    case 'b':
        out.append(kMonthNames[f.month - 1], 3);
        return true;
    case 'B':
        out += kMonthNames[f.month - 1];
        return true;
    case 'd':
        number(f.day, 2);
        return true;
    case 'H':
        number(f.hour, 2);
        return true;
    case 'I':
        number(hour12, 2);
        return true;
    case 'j':
        number(f.dayOfYear, 3);
        return true;
    case 'm':
        number(f.month, 2);
        return true;
    case 'M':
        number(f.minute, 2);
        return true;
    case 'p':
        out += f.hour < 12 ? "AM" : "PM";
        return true;
    case 'S':
        number(f.second, 2);
        return true;
    case 'U':
        // Weeks start on Sunday, and days before the first one are week 0. If 1 January is a
        // Sunday this is 7 / 7 = 1, if a Monday 6 / 7 = 0.
        number((f.dayOfYear + 6 - f.dayOfWeek) / 7, 2);
        return true;
    case 'W':
        // The same count with weeks from Monday; (dayOfWeek + 6) % 7 makes Monday 0 and Sunday 6.
        number((f.dayOfYear + 6 - (f.dayOfWeek + 6) % 7) / 7, 2);
        return true;
    case 'w':
        number(f.dayOfWeek, 1);
        return true;
    case 'y':
        number(f.year % 100, 2);
        return true;
    case 'Y':
        number(f.year, 4);
        return true;
    case '%':
        out += '%';
        return true;
    default:
        return false;
    }
}

// The composite conversions, spelt in the simple ones.
const char* Composite(char c, bool alternate) {
    // The texts returned hold simple conversions alone, so the recursion in FormatFields ends
    // after one level.
    switch (c) {
    case 'c':
        return alternate ? "%A, %B %#d, %Y %H:%M:%S" : "%m/%d/%y %H:%M:%S";
    case 'x':
        return alternate ? "%A, %B %#d, %Y" : "%m/%d/%y";
    case 'X':
        return "%H:%M:%S";
    case 'z':
    case 'Z':
        return ""; // no time zone names here
    default:
        // Tells FormatFields that the letter is not composite and AppendConversion should try it.
        return nullptr;
    }
}

void FormatFields(std::string& out, const char* format, const Fields& f) {
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        const char* start = p;
        const bool alternate = p[1] == '#';
        const char c = alternate ? p[2] : p[1];
        // Catches both "%" and "%#" at the end of the format, before p could step past the
        // terminator.
        if (c == 0) {
            out += start; // a lone '%' at the end stays as it is
            return;
        }
        // Leaves p on the conversion letter; the loop's own step then moves beyond it. An unknown
        // conversion such as "%#Q" is copied whole from start to p.
        p += alternate ? 2 : 1;
        if (const char* composite = Composite(c, alternate))
            FormatFields(out, composite, f);
        else if (!AppendConversion(out, c, alternate, f))
            out.append(start, size_t(p - start + 1));
    }
}

} // namespace

COleDateTimeSpan::COleDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) {
    SetDateTimeSpan(lDays, nHours, nMins, nSecs);
}

void COleDateTimeSpan::SetDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) {
    // The parts are not checked against a range but simply added: 0 days and 36 hours make 1.5.
    // The double factors keep large hour counts from overflowing an int.
    m_span = lDays + (nHours * 3600.0 + nMins * 60.0 + nSecs) / kSecondsPerDay;
    m_status = valid;
}

LONG COleDateTimeSpan::GetDays() const {
    // Cuts towards zero, so a span of -1.5 has -1 day.
    return LONG(std::trunc(m_span));
}

LONG COleDateTimeSpan::GetHours() const {
    // Rounds to whole seconds first, since a fraction such as 1/24 is inexact and could otherwise
    // fall just short of the hour. A span of 1.5 gives 129600 seconds, 36 hours, and 12 after the
    // whole days are taken off.
    const int64_t seconds = std::llround(m_span * kSecondsPerDay);
    return LONG(seconds / 3600 % 24);
}

LONG COleDateTimeSpan::GetMinutes() const {
    const int64_t seconds = std::llround(m_span * kSecondsPerDay);
    return LONG(seconds / 60 % 60);
}

LONG COleDateTimeSpan::GetSeconds() const {
    const int64_t seconds = std::llround(m_span * kSecondsPerDay);
    return LONG(seconds % 60);
}

COleDateTime::COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) {
    SetDateTime(nYear, nMonth, nDay, nHour, nMin, nSec);
}

COleDateTime::COleDateTime(const SYSTEMTIME& st) {
    // Milliseconds and the weekday of st are not used.
    SetDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

COleDateTime::COleDateTime(time_t timeSrc) {
    std::tm local{};
    if (localtime_r(&timeSrc, &local) == nullptr) {
        m_status = invalid;
        return;
    }
    // A tm counts years from 1900 and months from 0.
    SetDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec);
}

COleDateTime COleDateTime::GetCurrentTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return COleDateTime(now);
}

// Returns 0 for success and 1 for failure, the reverse of a BOOL.
int COleDateTime::SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) {
    if (Join(nYear, nMonth, nDay, nHour, nMin, nSec, m_dt)) {
        m_status = valid;
        return 0;
    }
    // Join left m_dt as it was, so the old date is cleared here.
    m_dt = 0;
    m_status = invalid;
    return 1;
}

// Generates a getter that splits the date anew and answers -1 unless the status is valid and the
// date in range. The && keeps f from being read when Split did not run or failed.
#define OLE_DATE_FIELD(name, member)                                                                         \
    int COleDateTime::name() const {                                                                         \
        Fields f;                                                                                            \
        return m_status == valid && Split(m_dt, f) ? f.member : -1;                                          \
    }
OLE_DATE_FIELD(GetYear, year)
OLE_DATE_FIELD(GetMonth, month)
OLE_DATE_FIELD(GetDay, day)
OLE_DATE_FIELD(GetHour, hour)
OLE_DATE_FIELD(GetMinute, minute)
OLE_DATE_FIELD(GetSecond, second)
OLE_DATE_FIELD(GetDayOfYear, dayOfYear)
#undef OLE_DATE_FIELD

int COleDateTime::GetDayOfWeek() const {
    Fields f;
    // Counts from 1 for Sunday, while Fields counts from 0.
    return m_status == valid && Split(m_dt, f) ? f.dayOfWeek + 1 : -1;
}

BOOL COleDateTime::GetAsSystemTime(SYSTEMTIME& st) const {
    Fields f;
    if (m_status != valid || !Split(m_dt, f))
        return FALSE;
    // The weekday stands before the day of the month in SYSTEMTIME. Milliseconds are 0, as Split
    // works in whole seconds.
    st = SYSTEMTIME{WORD(f.year), WORD(f.month),  WORD(f.dayOfWeek), WORD(f.day),
                    WORD(f.hour), WORD(f.minute), WORD(f.second),    0};
    return TRUE;
}

CString COleDateTime::Format(LPCTSTR lpszFormat) const {
    // A null date formats as empty text, an invalid one as a message.
    if (m_status == null)
        return CString();
    Fields f;
    if (m_status != valid || !Split(m_dt, f))
        return CString("Invalid DateTime");
    std::string out;
    FormatFields(out, lpszFormat ? lpszFormat : "", f);
    return CString(std::move(out));
}

double COleDateTime::Ordinal() const {
    return ToOrdinal(m_dt);
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const {
    // Adds on the plain number line, so that a span may cross day 0: -1.25 plus one day is -0.75 +
    // 1 = 0.25, still 06:00.
    COleDateTime result(FromOrdinal(ToOrdinal(m_dt) + span.m_span));
    // A null operand makes the sum invalid too, as does a result outside the calendar range.
    if (m_status != valid || span.m_status != COleDateTimeSpan::valid || !InRange(result.m_dt))
        result.m_status = invalid;
    return result;
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const {
    return *this + COleDateTimeSpan(-span.m_span);
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& date) const {
    // Subtracting raw values would go wrong before day 0: from -1.25 to 0.5 is 0.5 + 0.75 = 1.25
    // days, not 1.75.
    COleDateTimeSpan span(ToOrdinal(m_dt) - ToOrdinal(date.m_dt));
    if (m_status != valid || date.m_status != valid)
        span.m_status = COleDateTimeSpan::invalid;
    return span;
}

} // namespace plat
