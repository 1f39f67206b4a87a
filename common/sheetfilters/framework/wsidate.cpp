// Serial day numbers (day 1 = 1 January 1900, 1900 taken as a leap year, as
// the spreadsheets count) to calendar parts.
#include <sheetfilters/WsiFramework.h>

#include <cmath>

namespace {

// The whole part with the small allowance that keeps 0.9999999 of a stored
// whole number from falling to the number below.
int64_t WholeWithAllowance(double x) {
    return static_cast<int64_t>((x * 1000.0 + 1e-8) * 0.001);
}

// The proleptic Gregorian date `days` days after 1 January 1970.
void CivilFromDays(int64_t days, int64_t& y, unsigned& m, unsigned& d) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}

// Day 60 is 29 February 1900, a day the calendar never had but the
// spreadsheets count; from day 61 on the days are the calendar's, 2100
// and the other century years that are not leap years included.
void DateOfDay(int64_t day, int64_t& year, unsigned& month, unsigned& dayOfMonth) {
    year = 1900;
    if (day <= 0) {
        month = 0, dayOfMonth = 0;
    } else if (day <= 31) {
        month = 1, dayOfMonth = static_cast<unsigned>(day);
    } else if (day <= 60) {
        month = 2, dayOfMonth = static_cast<unsigned>(day - 31);
    } else {
        constexpr int64_t kDay0 = -25569; // 30 December 1899 counted from 1 January 1970
        CivilFromDays(kDay0 + day, year, month, dayOfMonth);
    }
}

} // namespace

const char* const kWsiMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool WsiSerialToDate(double v, bool system1904, WsiDateParts& out) {
    if (system1904)
        v += 1462;
    // Days are counted in 32 bits; what lies outside has no calendar date.
    if (!(v >= 0.0 && v < 2147483647.0))
        return false;
    int64_t d = WholeWithAllowance(v);
    // The time of day to the nearest second, which carries: 0.9999999 is
    // the next day's 0:00:00, never 23:59:60.
    int64_t seconds = static_cast<int64_t>(std::floor((v - static_cast<double>(d)) * 86400.0 + 0.5));
    if (seconds < 0)
        seconds = 0;
    if (seconds >= 86400) {
        ++d;
        seconds -= 86400;
    }
    int64_t year = 1900;
    unsigned month = 0, day = 0;
    DateOfDay(d, year, month, day);
    out.fullYear = static_cast<int>(year);
    out.year = static_cast<unsigned>(year % 100);
    out.month = month;
    out.day = day;
    out.hour = static_cast<unsigned>(seconds / 3600);
    out.minute = static_cast<unsigned>(seconds / 60 % 60);
    out.second = static_cast<unsigned>(seconds % 60);
    return true;
}
