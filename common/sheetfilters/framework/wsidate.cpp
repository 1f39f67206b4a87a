// Serial day numbers (day 1 = 1 January 1900, 1900 taken as a leap year, as
// the spreadsheets count) to calendar parts.
#include <sheetfilters/WsiFramework.h>

#include <cmath>

namespace {

constexpr int kDaysBefore[2][12] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

// The whole part with the small allowance that keeps 0.9999999 of a stored
// whole number from falling to the number below.
int64_t WholeWithAllowance(double x) {
    return static_cast<int64_t>((x * 1000.0 + 1e-8) * 0.001);
}

int64_t DaysBeforeYear(int64_t y) {
    return 365 * y + (y + 3) / 4;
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
    int64_t y = static_cast<int64_t>(v * 0.0027378507871321013);
    const int64_t d = WholeWithAllowance(v);
    if (DaysBeforeYear(y) >= d && y > 0)
        --y;
    const int64_t dayOfYear = d - DaysBeforeYear(y);
    const int* table = kDaysBefore[y % 4 == 0 ? 1 : 0];
    int month = 0;
    for (int m = 12; m >= 1; --m) {
        if (table[m - 1] < dayOfYear) {
            month = m;
            break;
        }
    }
    out.year = static_cast<unsigned>(y % 100);
    out.fullYear = static_cast<int>(1900 + y);
    out.month = static_cast<unsigned>(month);
    out.day = month ? static_cast<unsigned>(dayOfYear - table[month - 1]) : 0;
    const double hours = (v - static_cast<double>(d)) * 24.0;
    const int64_t hour = WholeWithAllowance(hours);
    const double minutes = (hours - static_cast<double>(hour)) * 60.0;
    const int64_t minute = WholeWithAllowance(minutes);
    const double seconds = (minutes - static_cast<double>(minute)) * 60.0;
    out.hour = static_cast<unsigned>(hour < 0 ? 0 : hour);
    out.minute = static_cast<unsigned>(minute < 0 ? 0 : minute);
    out.second = static_cast<unsigned>(std::floor(seconds + 0.5) < 0 ? 0 : std::floor(seconds + 0.5));
    return true;
}
