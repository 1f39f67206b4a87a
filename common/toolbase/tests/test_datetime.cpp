/*
 * Checks how HVDateTime turns serials, which count days with the time of day as the fraction, into
 * components and text, along with its span arithmetic and the maps between format types and Excel
 * format strings. The calendar is compared with a reference table and then at hand-picked edges.
 * The format tests walk their tables by index, so a string's position in an expected array is its
 * type number. Many cases build on serial 36526, which is 1 January 2000. Only the last test sets
 * up a caller instance, as it is the one that makes the toolbase raise errors.
 */
#include <toolbase/DateTime.h>

#include <testkit/Fixtures.h>
#include <testkit/ToolbaseHost.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using DT = HVDateTime;

namespace {

// Returns a std::string so that the text outlives the local buffer and EXPECT_EQ compares
// characters instead of pointers.
std::string DateText(double serial, int type) {
    char out[DT::kTextSize];
    DT(serial).GetDateStr(type, out);
    return out;
}

std::string TimeText(double serial, int type) {
    char out[DT::kTextSize];
    DT(serial).GetTimeStr(type, out);
    return out;
}

// One second as a fraction of a day: 36526 + 43200 * kSecond is noon, 36526.5.
constexpr double kSecond = 1.0 / 86400;

} // namespace

// dates.csv comes from make_dates.py (Python's datetime) beside it.
TEST(DateTime, MatchesTheReferenceCalendar) {
    std::ifstream in(testkit::DataPath("dates.csv"));
    ASSERT_TRUE(in) << testkit::DataPath("dates.csv");
    std::string line;
    std::getline(in, line); // header
    int rows = 0;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        // Field 0 is the serial, 1 to 3 are year, month and day, and 7 is the formatted text; the
        // fields between are not checked here.
        std::string f[8];
        for (std::string& field : f)
            std::getline(fields, field, ',');
        double serial = std::strtod(f[0].c_str(), nullptr);
        DT::_COMPONENTS c;
        DT(serial).GetComponents(c);
        // Components count years from 1900, so 2000 is held as 100, while the table has the full
        // year.
        EXPECT_EQ(c.year + 1900, unsigned(std::stoi(f[1]))) << line;
        EXPECT_EQ(c.month, unsigned(std::stoi(f[2]))) << line;
        EXPECT_EQ(c.day, unsigned(std::stoi(f[3]))) << line;
        char out[DT::kTextSize];
        DT(serial).GetDateTimeStr(DT::DATE_M_D_YYYY, DT::TIME_H_MM_SS, out);
        EXPECT_EQ(out, f[7]) << line;
        ++rows;
    }
    // Without this, a table that was empty or cut short would pass with little or nothing
    // compared.
    EXPECT_GT(rows, 400);
}

TEST(DateTime, SpreadsheetEdges) {
    struct Case {
        double serial;
        unsigned year, month, day;
    };
    // Serial 60 is 29 February 1900, a day the real calendar lacks but spreadsheets count. That
    // makes 1900 a year of 366 days: 31 + 29 = 60, 1 March is 61, and 1901 starts at 367.
    const Case cases[] = {
        {36526, 100, 1, 1}, {60, 0, 2, 29},  {59, 0, 2, 28},      {61, 0, 3, 1},      {366, 0, 12, 31},
        {367, 1, 1, 1},     {0.75, 0, 0, 0}, {73109, 200, 2, 28}, {73110, 200, 3, 1}, // 2100 is not a leap
                                                                                      // year
    };
    for (const Case& c : cases) {
        DT::_COMPONENTS parts;
        DT(c.serial).GetComponents(parts);
        EXPECT_EQ(parts.year, c.year) << c.serial;
        EXPECT_EQ(parts.month, c.month) << c.serial;
        EXPECT_EQ(parts.day, c.day) << c.serial;
    }
    DT::_COMPONENTS none;
    // Far outside the range of any integer type, so it must be caught before a conversion; the
    // result is the same zeros as for no date.
    DT(1e300).GetComponents(none);
    EXPECT_EQ(none.month, 0u);
    EXPECT_EQ(none.year, 0u);
}

TEST(DateTime, DateFormats) {
    const char* const expected[] = {"",         "1/1",       "1/1/00",   "01/01/00",   "1-Jan",
                                    "1-Jan-00", "01-Jan-00", "Jan-00",   "January-00", "January 1, 2000",
                                    "J",        "J-00",      "1/1/2000", "1-Jan-2000"};
    for (int type = 0; type < 14; ++type)
        EXPECT_EQ(DateText(36526, type), expected[type]) << type;
    // From 36526, eight years with two leap days are 2922 days, so 39448 is 1 January 2008 and
    // this is the day before.
    EXPECT_EQ(DateText(39447, DT::DATE_MMMM_D_YYYY), "December 31, 2007");
}

// Day 0 is 31 December 1899 and negative serials go on backwards: the day is
// the one below the serial, the time of day what is left above it. A serial
// from 0 to 1 with a time format is a time of day without a date.
TEST(DateTime, SerialsBelowDayOneAreDatesBeforeTheEpochOrTimesOfDay) {
    struct Case {
        double serial;
        int date, time;
        const char* text;
    };
    // For -1.25 the day below is -2, two days before 31 December 1899, and 0.75 is left over:
    // 12/29/1899 18:00. Elapsed time does not split the serial that way: -1.25 * 24 is -30 hours.
    // A serial of 0.5 shows its date only when no time format is given.
    const Case cases[] = {
        {0.5, DT::DATE_M_D_YYYY, DT::TIME_H_MM, "12:00"},
        {0.0, DT::DATE_M_D_YY, DT::TIME_H_MM_SS, "0:00:00"},
        {0.75, DT::DATE_NONE, DT::TIME_H_MM_AMPM, "6:00 PM"},
        {0.5, DT::DATE_M_D_YYYY, DT::TIME_NONE, "12/31/1899"},
        {0.5, DT::DATE_D_MMM_YY, DT::TIME_NONE, "31-Dec-99"},
        {-1.25, DT::DATE_M_D_YYYY, DT::TIME_H_MM, "12/29/1899 18:00"},
        {-1234.5678, DT::DATE_M_D_YYYY, DT::TIME_H_MM_SS, "8/13/1896 10:22:22"},
        {1234.5678, DT::DATE_M_D_YYYY, DT::TIME_H_MM_SS, "5/18/1903 13:37:38"},
        {-1.25, DT::DATE_NONE, DT::TIME_ELAPSED_H_MM_SS, "-30:00:00"},
    };
    for (const Case& c : cases) {
        char out[DT::kTextSize];
        DT(c.serial).GetDateTimeStr(c.date, c.time, out);
        EXPECT_STREQ(out, c.text) << c.serial;
    }
    // The components of a serial below 1 stay year 0, month 0, day 0.
    DT::_COMPONENTS parts;
    DT(0.5).GetComponents(parts);
    EXPECT_EQ(parts.month, 0u);
    EXPECT_EQ(parts.day, 0u);
    EXPECT_EQ(parts.hour, 12u);
}

TEST(DateTime, TimeFormats) {
    double evening = 36526 + 0.75;
    // Type 5 shows just minutes and seconds, so 18:00 reads as "00:00.0". Type 6 counts hours from
    // serial 0: 36526.75 * 24 = 876642.
    const char* const expected[] = {"",           "18:00",   "6:00 PM",     "18:00:00",
                                    "6:00:00 PM", "00:00.0", "876642:00:00"};
    for (int type = 0; type < 7; ++type)
        EXPECT_EQ(TimeText(evening, type), expected[type]) << type;
    struct Case {
        double seconds; // of the day
        int type;
        const char* text;
    };
    // Rounding has to come before the value is split into fields. 11:59:59.6 becomes 12:00:00,
    // which also turns AM into PM, and 59.97 seconds rounds to 60.0 and must carry into the
    // minute. No case sits exactly on a half, since adding 36526 costs the fraction its lowest
    // bits.
    const Case cases[] = {
        {11 * 3600 + 59 * 60 + 59.6, DT::TIME_H_MM_SS_AMPM, "12:00:00 PM"}, // rounds to the second
        {11 * 3600 + 59 * 60 + 59.4, DT::TIME_H_MM_SS_AMPM, "11:59:59 AM"},
        {0, DT::TIME_H_MM_AMPM, "12:00 AM"},
        {30 * 60, DT::TIME_H_MM_AMPM, "12:30 AM"},
        {12 * 3600, DT::TIME_H_MM_AMPM, "12:00 PM"},
        {13 * 3600 + 5 * 60, DT::TIME_H_MM_AMPM, "1:05 PM"},
        {23 * 3600 + 59 * 60 + 59.7, DT::TIME_H_MM_SS, "0:00:00"}, // into the next day
        {65.3, DT::TIME_MM_SS_0, "01:05.3"},                       // seconds in two digits
        {12 * 60 + 0.04, DT::TIME_MM_SS_0, "12:00.0"},
        {59.97, DT::TIME_MM_SS_0, "01:00.0"}, // never "00:60.0"
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeText(36526 + c.seconds * kSecond, c.type), c.text) << c.seconds;
    EXPECT_EQ(TimeText(1.5, DT::TIME_ELAPSED_H_MM_SS), "36:00:00");
    char out[DT::kTextSize];
    DT(36526.75).GetDateTimeStr(DT::DATE_M_D_YYYY, DT::TIME_H_MM_AMPM, out);
    EXPECT_STREQ(out, "1/1/2000 6:00 PM");
    // The date follows the time when rounding carries into the next day.
    DT(36526 + 86399.7 * kSecond).GetDateTimeStr(DT::DATE_M_D_YYYY, DT::TIME_H_MM_SS, out);
    EXPECT_STREQ(out, "1/2/2000 0:00:00");
    // With one half switched off, the space between date and time must go as well.
    DT(36526.75).GetDateTimeStr(DT::DATE_NONE, DT::TIME_H_MM, out);
    EXPECT_STREQ(out, "18:00");
    DT(36526.75).GetDateTimeStr(DT::DATE_M_D, DT::TIME_NONE, out);
    EXPECT_STREQ(out, "1/1");
}

// The value runs 1.5, 3.0, 2.0, 2.5: 1440 minutes are one day and 43200 seconds half a day. Steps
// that would end at -0.5, and NaN, return false and leave the value alone, although the
// constructor does accept a negative serial. Halves and quarters are exact in a double, so plain
// equality will do.
TEST(DateTime, ValueAndSpans) {
    DT negative(-3.25);
    EXPECT_EQ(negative.GetNumericDateTime(), -3.25) << "the sign is kept";
    DT t(1.5);
    EXPECT_FALSE(t.SubtractTime(2, 0, 0, 0));
    EXPECT_EQ(t.GetNumericDateTime(), 1.5);
    EXPECT_TRUE(t.AddTime(1, 12, 0, 0));
    EXPECT_EQ(t.GetNumericDateTime(), 3.0);
    EXPECT_TRUE(t.SubtractTime(0, 0, 1440, 0));
    EXPECT_EQ(t.GetNumericDateTime(), 2.0);
    EXPECT_TRUE(t.AddTime(0, 0, 0, 43200));
    EXPECT_EQ(t.GetNumericDateTime(), 2.5);
    EXPECT_FALSE(t.AddTime(-3, 0, 0, 0));
    EXPECT_FALSE(t.AddTime(std::nan(""), 0, 0, 0));
    EXPECT_EQ(t.GetNumericDateTime(), 2.5);
    DT copy;
    copy = t;
    EXPECT_EQ(DT(copy).GetNumericDateTime(), 2.5);
}

TEST(DateTime, FormatStringMaps) {
    char out[32];
    HVMapDateFmtTypeToExcelFmtStr(9, out);
    EXPECT_STREQ(out, "mmmm d, yyyy");
    HVMapTimeFmtTypeToExcelFmtStr(6, out);
    EXPECT_STREQ(out, "[h]:mm:ss");
    // The round trip works only while each type has a format string of its own; two types sharing
    // one would both map back to the same number.
    for (int type = 0; type < 14; ++type) {
        HVMapDateFmtTypeToExcelFmtStr(type, out);
        EXPECT_EQ(HVMapExcelFmtStrToDateFmtType(out), type);
    }
    for (int type = 0; type < 7; ++type) {
        HVMapTimeFmtTypeToExcelFmtStr(type, out);
        EXPECT_EQ(HVMapExcelFmtStrToTimeFmtType(out), type);
    }
    // Matching ignores case but not spelling: "H:MM:SS" is found, whereas "hh:mm" is not in the
    // table and gives 0, the type that prints nothing.
    EXPECT_EQ(HVMapExcelFmtStrToTimeFmtType("H:MM:SS"), 3);
    EXPECT_EQ(HVMapExcelFmtStrToTimeFmtType("hh:mm"), 0);
    EXPECT_EQ(HVMapExcelFmtStrToDateFmtType("D-MMM-YYYY"), 13);
    EXPECT_EQ(HVMapExcelFmtStrToDateFmtType(""), 0);
    HVMapMonthToName(9, out);
    EXPECT_STREQ(out, "September");
    HVMapMonthToShortName(12, out);
    EXPECT_STREQ(out, "Dec");
    // Valid types are 0 to 13 for dates and 0 to 6 for times. A new type moves these limits, the
    // loops and expected arrays above, and the values just past the end in the next test.
    EXPECT_TRUE(HVValidDateFmtType(13));
    EXPECT_FALSE(HVValidDateFmtType(14));
    EXPECT_FALSE(HVValidTimeFmtType(-1));
    EXPECT_TRUE(HVValidTimeFmtType(6));
}

TEST(DateTime, TypesOutsideTheTablesRaise) {
    // Errors are reported through the caller instance's error function before they are thrown, so
    // one has to exist here.
    testkit::CallerInstanceFixture host;
    char out[DT::kTextSize];
    DT t(36526);
    EXPECT_THROW(t.GetDateStr(14, out), HVException);
    EXPECT_THROW(t.GetTimeStr(-1, out), HVException);
    // Date type 1 is valid, so it is the time type that must be refused.
    EXPECT_THROW(t.GetDateTimeStr(1, 7, out), HVException);
    EXPECT_THROW(HVMapDateFmtTypeToExcelFmtStr(-1, out), HVException);
    EXPECT_THROW(HVMapTimeFmtTypeToExcelFmtStr(7, out), HVException);
    EXPECT_THROW(HVMapMonthToName(0, out), HVException);
    EXPECT_THROW(HVMapMonthToShortName(13, out), HVException);
    // One report for each of the seven calls above, none skipped or doubled.
    EXPECT_EQ(host.Errors().Calls().size(), 7u);
}
