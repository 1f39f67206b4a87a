#include <gtest/gtest.h>

#include "select.h"
#include "style.h"

namespace {

TEST(Selection, StoresOrderedRangesAndWholeLines) {
    WksSelection s;
    ASSERT_EQ(s.Add(5, 3, 2, 1), 1);
    int r1, c1, r2, c2;
    ASSERT_EQ(s.GetRange(0, &r1, &c1, &r2, &c2), 1);
    EXPECT_EQ(std::vector<int>({r1, c1, r2, c2}), std::vector<int>({2, 1, 5, 3}));
    s.Add(7, -1, 8, 0);
    EXPECT_TRUE(s.Contains(7, 999'999'998)) << "a first column of -1 selects whole rows";
    EXPECT_FALSE(s.Contains(9, 0));
}

TEST(Selection, CurrentRangeFollowsTheActiveCell) {
    WksSelection s;
    s.Add(0, 0, 0, 0);
    s.SetActiveCell(2, 2);
    ASSERT_EQ(s.ExtendCurrent(4, 4), 1);
    EXPECT_EQ(s.Count(), 2);
    EXPECT_EQ(s.SetActiveCell(3, 3), 0) << "inside the current range";
    EXPECT_EQ(s.SetActiveCell(9, 9), 1) << "outside it";
    s.EndCurrent(false);
    EXPECT_EQ(s.Count(), 1) << "ending without keep removes only the current range";
    EXPECT_EQ(s.CurrentRange(nullptr), 0);
    s.Clear();
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(s.ActiveRow(), 9);
}

std::string FormatText(const WksCellStyle& s) {
    char text[64] = "";
    s.numberFormat.GetText(text, sizeof text);
    return text;
}

TEST(CellStyle, KindsBuildTheirFormatTexts) {
    WksLocale saved = WksCurrentLocale();
    WksCellStyle s = WksCellStyle::Default();
    WksCurrentLocale().currencyPosition = 1;
    ASSERT_TRUE(s.SetKind(3, 2, 1, 0));
    EXPECT_EQ(FormatText(s), "#,0.00$");
    EXPECT_EQ(s.formatFlags, 0x800 | 2 | 0x10000);
    WksCurrentLocale() = saved;
    ASSERT_TRUE(s.SetKind(1, 25, 0, 0));
    EXPECT_EQ(s.formatFlags & 0xFF, 25);
    EXPECT_EQ(FormatText(s), "0." + std::string(20, '0'));
    ASSERT_TRUE(s.SetKind(2, 1, 2, 0));
    EXPECT_EQ(FormatText(s), "#.0E+00");
    WksApiStyle api;
    s.ToApi(api);
    EXPECT_EQ(api.formatKind, 2);
    EXPECT_EQ(api.decimals, 1);
    EXPECT_EQ(api.options, 2);
}

TEST(CellStyle, OwnFormatTextsReadBackAsKinds) {
    struct Case {
        const char* text;
        int kind, decimals;
    } cases[] = {{"0.000", 1, 3}, {"0.0E+00", 2, 1}, {"$#,##0", 3, 0}, {"0", 1, 0}, {"0.0 \"$\"", 3, 1}};
    for (const Case& c : cases) {
        WksCellStyle s = WksCellStyle::Default();
        s.formatFlags = 0;
        ASSERT_TRUE(s.numberFormat.SetText(c.text)) << c.text;
        WksApiStyle api;
        s.ToApi(api);
        EXPECT_EQ(api.formatKind, c.kind) << c.text;
        EXPECT_EQ(api.decimals, c.decimals) << c.text;
    }
}

TEST(CellStyle, DateKindNeedsDateTimeSupport) {
    WksApiStyle api{};
    api.formatKind = 4;
    api.dateTimeType = 2;
    WksDateTimeSupport() = false;
    EXPECT_FALSE(WksApiStyleValid(api));
    WksDateTimeSupport() = true;
    EXPECT_TRUE(WksApiStyleValid(api));
    api.dateTimeType = 99;
    EXPECT_FALSE(WksApiStyleValid(api));
    WksDateTimeSupport() = false;
    api = WksApiStyle{};
    api.options = 4;
    EXPECT_FALSE(WksApiStyleValid(api));
}

TEST(StyleTable, SharesEqualStylesAndReusesFreeEntries) {
    WksStyleTable& t = WksStyleTable::Instance();
    WksCellStyle s = WksCellStyle::Default();
    s.SetKind(1, 7, 0, 0);
    int a = t.Add(s);
    EXPECT_EQ(t.Add(s), a);
    EXPECT_EQ(t.UseCount(a), 2);
    WksCellStyle other = s;
    std::strcpy(other.font.lfFaceName, "ARIAL");
    EXPECT_TRUE(other.Equals(s)) << "face names compare without case";
    other.font.lfWeight = 700;
    int b = t.Add(other);
    EXPECT_NE(a, b);
    t.Release(a);
    t.Release(a);
    EXPECT_EQ(t.UseCount(a), 0);
    EXPECT_EQ(t.Find(s), 0);
    t.Release(b);
}

} // namespace
