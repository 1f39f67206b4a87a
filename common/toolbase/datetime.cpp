// Serial dates: calendar components, format texts and spans.
#include "Module.h"

#include <toolbase/DateTime.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <strings.h>

#include <platform/base/Numbers.h>
#include <platform/base/Text.h>

namespace {

const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kMonthShortNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The position in this table is the DATE_ value: the mapping functions index it directly and cast
// a found index back. Entry 0 stands for no date. A new format has to go in at the matching place
// and needs a case in GetDateStr.
const char* const kDateFormats[] = {"",         "m/d",       "m/d/yy",   "mm/dd/yy",  "d-mmm",
                                    "d-mmm-yy", "dd-mmm-yy", "mmm-yy",   "mmmm-yy",   "mmmm d, yyyy",
                                    "mmmmm",    "mmmmm-yy",  "m/d/yyyy", "d-mmm-yyyy"};
// Indexed by the TIME_ values under the same rule, with the cases in GetTimeStr.
const char* const kTimeFormats[] = {"",        "h:mm",     "h:mm AM/PM", "h:mm:ss", "h:mm:ss AM/PM",
                                    "mm:ss.0", "[h]:mm:ss"};

constexpr int kDateCount = sizeof kDateFormats / sizeof kDateFormats[0];
constexpr int kTimeCount = sizeof kTimeFormats / sizeof kTimeFormats[0];

// Serials of 2^31 days or more (some six million years) have no components.
constexpr double kLargestSerial = 2147483648.0;
// 30 December 1899 is day 0 of the Gregorian count; it is 25569 days before
// 1 January 1970.
constexpr int64_t kEpochOffset = 25569;

struct Civil {
    int64_t year;
    unsigned month, day;
};

// The Gregorian date of a day count from 1 January 1970.
Civil CivilFromDays(int64_t z) {
    // Counts from 1 March of year 0, so that a leap day falls at the end of its year, and works in
    // eras of 400 years, or 146097 days. For z = 0 the shifted count is 719468, giving era 4, doe
    // 135080, yoe 369, doy 306 and mp 10, which comes out as 1 January 1970.
    z += 719468;
    // Division truncates towards zero, so negative counts are moved down first to get the floor:
    // -1 gives era -1, not 0.
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365: one in each 1460 days, less the one skipped
    // at each century, and the one at the end of the era.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // From March on, each five months have 153 days, so this gives the month as 0 for March up to
    // 11 for February.
    int64_t mp = (5 * doy + 2) / 153;
    unsigned day = unsigned(doy - (153 * mp + 2) / 5 + 1);
    unsigned month = unsigned(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the shifted year, so they belong to the next calendar year.
    return Civil{yoe + era * 400 + (month <= 2), month, day};
}

// The calendar date of a whole serial day; day 0 is 31 December 1899 and
// negative days go on backwards from it.
Civil DateOfSerial(int64_t n) {
    // Serial 60 is a 29 February 1900 that the Gregorian calendar lacks, so the serials on its two
    // sides need different offsets: 59 is 28 February and 61 is 1 March.
    if (n == 60)
        return Civil{1900, 2, 29}; // the spreadsheet's own leap day
    if (n < 60)
        return CivilFromDays(n - 1 - kEpochOffset + 2); // 1 January 1900 is serial 1
    return CivilFromDays(n - kEpochOffset);
}

// The time parts are cut, not rounded, unlike in the format texts: the remainder of a second is
// handed on in fraction. Serial 1.75 gives day 1 of month 1, hour 18.
HVDateTime::_COMPONENTS ComponentsOf(double serial) {
    HVDateTime::_COMPONENTS c;
    // Written as a negation so that NaN fails it too. Such serials, and negative ones, leave all
    // components zero.
    if (!(serial >= 0 && serial < kLargestSerial))
        return c;
    double whole = std::trunc(serial);
    if (whole >= 1) { // below day 1 the components keep year 0, month 0 and day 0
        Civil date = DateOfSerial(int64_t(whole));
        c.year = unsigned(date.year - 1900);
        c.month = date.month;
        c.day = date.day;
    }
    double rest = (serial - whole) * 24;
    c.hour = unsigned(rest);
    rest = (rest - c.hour) * 60;
    c.minute = unsigned(rest);
    rest = (rest - c.minute) * 60;
    c.second = unsigned(rest);
    c.fraction = rest - c.second;
    return c;
}

// A month-name index for the components: the spreadsheet shows a serial below
// 1 as day 0 of January.
unsigned NameIndex(unsigned month) {
    return month >= 1 && month <= 12 ? month - 1 : 0;
}

void CheckType(bool valid) {
    if (!valid)
        TOOLBASE_RAISE(HVException::INTERNAL_INCONSISTENCY);
}

// The time of day rounded to whole units (seconds or tenths), a full day
// carried into the day count.
struct Rounded {
    double days;
    long long units;
};

// A negative serial counts back from the epoch: its day is the one below it
// and the time of day the rest (-1.25 is 18:00 of day -2).
Rounded RoundTime(double serial, long long unitsPerDay) {
    // NaN and serials out of range count as midnight of day 0, which also keeps the rounding
    // within integer range.
    if (!(serial > -kLargestSerial && serial < kLargestSerial))
        return Rounded{0, 0};
    double whole = std::floor(serial);
    long long units = std::llround((serial - whole) * double(unitsPerDay));
    // Rounding can reach a full day. With 86400 units, 0.999999 gives 86399.91, rounded to 86400,
    // which becomes day 1 and 0 units.
    if (units >= unitsPerDay) {
        units -= unitsPerDay;
        whole += 1;
    }
    return Rounded{whole, units};
}

// Hours 0 and 12 both show as 12, and 13 shows as 1.
unsigned Hour12(unsigned hour) {
    return hour % 12 == 0 ? 12 : hour % 12;
}
const char* AmPm(unsigned hour) {
    return hour < 12 ? "AM" : "PM";
}

} // namespace

HVDateTime::_COMPONENTS::_COMPONENTS()
    : year(0), month(0), day(0), hour(0), minute(0), second(0), fraction(0) {}

HVDateTime::HVDateTime() : m_serial(0) {}
HVDateTime::HVDateTime(double serial) : m_serial(serial) {}
HVDateTime::HVDateTime(const HVDateTime& other) = default;
HVDateTime& HVDateTime::operator=(const HVDateTime& other) = default;
HVDateTime::~HVDateTime() = default;

double HVDateTime::GetNumericDate() const {
    // Cuts towards zero, so date and time part add up to the serial again: -1.25 splits into -1
    // and -0.25. The format texts use the floor instead and put that serial on day -2.
    return std::trunc(m_serial);
}
double HVDateTime::GetNumericTime() const {
    return m_serial - std::trunc(m_serial);
}

void HVDateTime::GetComponents(_COMPONENTS& out) const {
    out = ComponentsOf(m_serial);
}

void HVDateTime::GetDateStr(int dateType, char* out) const {
    CheckType(HVValidDateFmtType(dateType));
    // Kept for NaN and serials out of range, which therefore print as day 0 with January as the
    // month name. The out buffer must hold kTextSize characters.
    Civil c{1900, 0, 0};
    if (m_serial > -kLargestSerial && m_serial < kLargestSerial)
        c = DateOfSerial(int64_t(std::floor(m_serial)));
    long long year = c.year;
    // The remainder of a negative year is negative, so 100 is added and the remainder taken again:
    // year -5 gives 95.
    unsigned yy = unsigned(((year % 100) + 100) % 100);
    long long yyyy = year;
    const char* mon = kMonthShortNames[NameIndex(c.month)];
    const char* month = kMonthNames[NameIndex(c.month)];
    switch (dateType) {
    case DATE_NONE:
        out[0] = '\0';
        break;
    case DATE_M_D:
        plat::FormatCTo(out, kTextSize, "%u/%u", c.month, c.day);
        break;
    case DATE_M_D_YY:
        plat::FormatCTo(out, kTextSize, "%u/%u/%02u", c.month, c.day, yy);
        break;
    case DATE_MM_DD_YY:
        plat::FormatCTo(out, kTextSize, "%02u/%02u/%02u", c.month, c.day, yy);
        break;
    case DATE_D_MMM:
        plat::FormatCTo(out, kTextSize, "%u-%s", c.day, mon);
        break;
    case DATE_D_MMM_YY:
        plat::FormatCTo(out, kTextSize, "%u-%s-%02u", c.day, mon, yy);
        break;
    case DATE_DD_MMM_YY:
        plat::FormatCTo(out, kTextSize, "%02u-%s-%02u", c.day, mon, yy);
        break;
    case DATE_MMM_YY:
        plat::FormatCTo(out, kTextSize, "%s-%02u", mon, yy);
        break;
    case DATE_MMMM_YY:
        plat::FormatCTo(out, kTextSize, "%s-%02u", month, yy);
        break;
    case DATE_MMMM_D_YYYY:
        plat::FormatCTo(out, kTextSize, "%s %u, %lld", month, c.day, yyyy);
        break;
    case DATE_MMMMM:
        plat::FormatCTo(out, kTextSize, "%c", month[0]);
        break;
    case DATE_MMMMM_YY:
        plat::FormatCTo(out, kTextSize, "%c-%02u", month[0], yy);
        break;
    case DATE_M_D_YYYY:
        plat::FormatCTo(out, kTextSize, "%u/%u/%lld", c.month, c.day, yyyy);
        break;
    case DATE_D_MMM_YYYY:
        plat::FormatCTo(out, kTextSize, "%u-%s-%lld", c.day, mon, yyyy);
        break;
    }
}

void HVDateTime::GetTimeStr(int timeType, char* out) const {
    CheckType(HVValidTimeFmtType(timeType));
    if (timeType == TIME_MM_SS_0) {
        // Seconds to a tenth, rounded in whole tenths so 59.97 s shows as the
        // next minute rather than "60.0".
        Rounded r = RoundTime(m_serial, 864000);
        plat::FormatCTo(out, kTextSize, "%02u:%04.1f", unsigned(r.units / 600 % 60),
                        double(r.units % 600) / 10);
        return;
    }
    // The formats without seconds round to whole seconds too and then drop them: 10:30:59.6 shows
    // as 10:31, but 10:30:45 as 10:30.
    Rounded r = RoundTime(m_serial, 86400);
    unsigned hour = unsigned(r.units / 3600), minute = unsigned(r.units / 60 % 60),
             second = unsigned(r.units % 60);
    switch (timeType) {
    case TIME_NONE:
        out[0] = '\0';
        break;
    case TIME_H_MM:
        plat::FormatCTo(out, kTextSize, "%u:%02u", hour, minute);
        break;
    case TIME_H_MM_AMPM:
        plat::FormatCTo(out, kTextSize, "%u:%02u %s", Hour12(hour), minute, AmPm(hour));
        break;
    case TIME_H_MM_SS:
        plat::FormatCTo(out, kTextSize, "%u:%02u:%02u", hour, minute, second);
        break;
    case TIME_H_MM_SS_AMPM:
        plat::FormatCTo(out, kTextSize, "%u:%02u:%02u %s", Hour12(hour), minute, second, AmPm(hour));
        break;
    case TIME_ELAPSED_H_MM_SS:
        // Whole days are counted into the hours, so serial 1.5 shows as 36:00:00.
        plat::FormatCTo(out, kTextSize, "%.0f:%02u:%02u", r.days * 24 + hour, minute, second);
        break;
    }
}

void HVDateTime::GetDateTimeStr(int dateType, int timeType, char* out) const {
    // Both types are checked before anything is written, so a bad one leaves out untouched.
    CheckType(HVValidDateFmtType(dateType) && HVValidTimeFmtType(timeType));
    // The date goes with the rounded time: 23:59:59.7 shows as midnight of
    // the next day, not of its own.
    HVDateTime shown = *this;
    if (timeType != TIME_NONE) {
        Rounded r = RoundTime(m_serial, timeType == TIME_MM_SS_0 ? 864000 : 86400);
        shown.m_serial = r.days;
    }
    // A serial from 0 to 1 is a time of day without a date.
    if (timeType != TIME_NONE && shown.m_serial == 0 && m_serial >= 0)
        dateType = DATE_NONE;
    char date[kTextSize], time[kTextSize];
    shown.GetDateStr(dateType, date);
    // Uses the original serial. GetTimeStr rounds by the same unit as above, so its time agrees
    // with the day in shown.
    GetTimeStr(timeType, time);
    std::string text = std::string(date) + ((dateType != 0 && timeType != 0) ? " " : "") + time;
    plat::CopyTruncated(out, kTextSize, text.c_str());
}

// Refuses negative, NaN and infinite results and keeps the old serial. The constructor does not
// pass through here, so an object can still start out negative.
bool HVDateTime::Store(double serial) {
    if (!(serial >= 0) || !std::isfinite(serial))
        return false;
    m_serial = serial;
    return true;
}

bool HVDateTime::AddTime(double days, double hours, double minutes, double seconds) {
    // The amounts are summed as fractions of a day, so they may exceed their usual range: 36 hours
    // count as 1.5 days.
    return Store(m_serial + (days + hours / 24 + minutes / 1440 + seconds / 86400));
}

bool HVDateTime::SubtractTime(double days, double hours, double minutes, double seconds) {
    // Taking 2 days from serial 1.5 would give -0.5, so the call returns false and changes
    // nothing.
    return Store(m_serial - (days + hours / 24 + minutes / 1440 + seconds / 86400));
}

void HVMapDateFmtTypeToExcelFmtStr(int dateType, char* out) {
    CheckType(HVValidDateFmtType(dateType));
    // The copy is not bounded: out needs room for the longest entry, 12 characters and the
    // terminator.
    std::strcpy(out, kDateFormats[dateType]);
}

void HVMapTimeFmtTypeToExcelFmtStr(int timeType, char* out) {
    CheckType(HVValidTimeFmtType(timeType));
    // Here the longest entry has 13 characters, so out needs 14.
    std::strcpy(out, kTimeFormats[timeType]);
}

HVDateTime::DATE_FORMAT_TYPE HVMapExcelFmtStrToDateFmtType(const char* text) {
    // Starts at 1 because entry 0 is the empty text for no format. Case is ignored; null and
    // unknown texts give DATE_NONE.
    for (int i = 1; text != nullptr && i < kDateCount; ++i)
        if (strcasecmp(text, kDateFormats[i]) == 0)
            return HVDateTime::DATE_FORMAT_TYPE(i);
    return HVDateTime::DATE_NONE;
}

HVDateTime::TIME_FORMAT_TYPE HVMapExcelFmtStrToTimeFmtType(const char* text) {
    for (int i = 1; text != nullptr && i < kTimeCount; ++i)
        if (strcasecmp(text, kTimeFormats[i]) == 0)
            return HVDateTime::TIME_FORMAT_TYPE(i);
    return HVDateTime::TIME_NONE;
}

void HVMapMonthToName(unsigned int month, char* out) {
    // Month 0, which GetComponents gives for serials below 1, is refused here and in
    // HVMapMonthToShortName.
    CheckType(month >= 1 && month <= 12);
    std::strcpy(out, kMonthNames[month - 1]);
}

void HVMapMonthToShortName(unsigned int month, char* out) {
    CheckType(month >= 1 && month <= 12);
    std::strcpy(out, kMonthShortNames[month - 1]);
}

bool HVValidDateFmtType(int dateType) {
    // The limit follows the table, so 0 to 13 are valid now and a new row extends the range by
    // itself.
    return dateType >= 0 && dateType < kDateCount;
}
bool HVValidTimeFmtType(int timeType) {
    return timeType >= 0 && timeType < kTimeCount;
}
