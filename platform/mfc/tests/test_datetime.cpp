// COleDateTime against python's calendar arithmetic, and its formatting.
#include "MfcTestSupport.h"

#include <cmath>

namespace {

using namespace plat;

// Builds dates from calendar fields and from day numbers and checks that each form leads to the
// other. A day number counts from 30 December 1899, with the time of day as its fraction. The
// status governs the other calls: an invalid date answers -1 for its year and a fixed text when
// formatted, a null one formats as nothing. Spans are tried across day zero, where the number
// stops being a plain count.
TEST(COleDateTime, DayNumbersMatchTheReference) {
    for (const std::string& line : mfctest::ReferenceLines("ole_dates.txt")) {
        int y, mo, d, h, mi, s;
        double expected;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d %d %d %d %lf", &y, &mo, &d, &h, &mi, &s, &expected), 7);
        const COleDateTime date(y, mo, d, h, mi, s);
        ASSERT_EQ(date.GetStatus(), COleDateTime::valid) << line;
        EXPECT_NEAR(date.m_dt, expected, 1e-9) << line;

        const COleDateTime back(expected);
        EXPECT_EQ(back.GetYear(), y) << line;
        EXPECT_EQ(back.GetMonth(), mo) << line;
        EXPECT_EQ(back.GetDay(), d) << line;
        EXPECT_EQ(back.GetHour(), h) << line;
        EXPECT_EQ(back.GetMinute(), mi) << line;
        EXPECT_EQ(back.GetSecond(), s) << line;
    }
}

TEST(COleDateTime, OutOfRangeFieldsAreInvalid) {
    // Each row breaks one field: a day its month lacks, a month, hour, minute or second past its
    // range, or a year outside 100 to 9999.
    const int bad[][6] = {
        {2023, 2, 29, 0, 0, 0}, {2024, 13, 1, 0, 0, 0}, {2024, 0, 1, 0, 0, 0},
        {2024, 4, 31, 0, 0, 0}, {2024, 1, 1, 24, 0, 0}, {2024, 1, 1, 0, 60, 0},
        {2024, 1, 1, 0, 0, 60}, {99, 12, 31, 0, 0, 0},  {10000, 1, 1, 0, 0, 0},
    };
    for (const auto& f : bad) {
        const COleDateTime date(f[0], f[1], f[2], f[3], f[4], f[5]);
        EXPECT_EQ(date.GetStatus(), COleDateTime::invalid) << f[0] << "-" << f[1] << "-" << f[2];
        EXPECT_EQ(date.GetYear(), -1);
        EXPECT_EQ(date.Format("%Y"), "Invalid DateTime");
    }
    COleDateTime none;
    none.SetStatus(COleDateTime::null);
    EXPECT_EQ(none.Format("%Y"), "");
    EXPECT_EQ(COleDateTime(1e9).GetYear(), -1);
    // NaN compares false with everything, so a range check has to be written to reject it.
    EXPECT_EQ(COleDateTime(std::nan("")).GetYear(), -1);
}

TEST(COleDateTime, FormatsLikeStrftime) {
    const COleDateTime leap(2024, 2, 29, 13, 45, 30);
    const COleDateTime morning(2001, 7, 4, 0, 5, 9);
    // A # drops leading zeros or, with x, picks the long date. Hour 0 is 12 AM, and an unknown
    // code or a lone % comes out as written.
    const struct {
        const COleDateTime& date;
        const char* format;
        const char* expected;
    } cases[] = {
        {leap, "%#m/%#d/%Y", "2/29/2024"},
        {leap, "%m/%d/%y", "02/29/24"},
        {leap, "%#I:%M %p", "1:45 PM"},
        {leap, "%#H:%M:%S", "13:45:30"},
        {leap, "%A, %B %#d, %Y", "Thursday, February 29, 2024"},
        {leap, "%a %b %j %w", "Thu Feb 060 4"},
        {leap, "%c", "02/29/24 13:45:30"},
        {leap, "%#x", "Thursday, February 29, 2024"},
        {morning, "%I %p %#j %U %W", "12 AM 185 26 27"},
        {morning, "%#H:%#M:%#S", "0:5:9"},
        {morning, "100%% %q %", "100% %q %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.date.Format(c.format), c.expected) << c.format;
}

TEST(COleDateTime, SpansCrossTheEpoch) {
    // Below zero the fraction still counts forward: -1.25 is day -1 plus a quarter, or -0.75 on a
    // straight line. Adding 1.5 days gives 0.75; adding to the raw number would give 0.25.
    const COleDateTime before(1899, 12, 29, 6, 0, 0); // -1.25
    const COleDateTime after = before + COleDateTimeSpan(1, 12, 0, 0);
    EXPECT_EQ(after.GetDay(), 30);
    EXPECT_EQ(after.GetHour(), 18);
    EXPECT_NEAR(after.m_dt, 0.75, 1e-12);
    EXPECT_NEAR((after - before).GetTotalDays(), 1.5, 1e-12);
    EXPECT_TRUE(before < after);
    EXPECT_EQ(COleDateTime(2024, 3, 1, 0, 0, 0).GetDayOfWeek(), 6); // a Friday
    SYSTEMTIME st{};
    ASSERT_TRUE(COleDateTime(2024, 2, 29, 13, 45, 30).GetAsSystemTime(st));
    // SYSTEMTIME counts weekdays from Sunday as 0, while GetDayOfWeek above starts at 1.
    EXPECT_EQ(st.wDayOfWeek, 4);
    EXPECT_EQ(COleDateTime(st), COleDateTime(2024, 2, 29, 13, 45, 30));
}

} // namespace
