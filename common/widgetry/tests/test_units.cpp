/*
 * Checks the unit conversion, rounding, number parsing and range checking functions of hvc. The
 * page unit is global state in the library, so the tests that change it reset it first and put
 * unit 1 back at the end. The range tests run under a caller fixture that records reported errors,
 * and compare those records with a table of cases.
 */
#include <string>

#include <gtest/gtest.h>

#include "WidgetryTest.h"
#include <widgetry/Units.h>

namespace {

using widgetry_test::WidgetryHost;

TEST(Units, RoundingAndConversions) {
    WidgetryHost::ResetGlobals();
    // Halves round away from zero, so -2.5 gives -3 and not -2.
    EXPECT_EQ(hvc::RoundToInt(2.5), 3);
    EXPECT_EQ(hvc::RoundToInt(-2.5), -3);
    // Unit 1 has 1000 logical units, so -0.25 gives -250. Products outside the int range are
    // clamped to its ends: 1e12 would need 1e15.
    EXPECT_EQ(hvc::PageToLogical(-0.25), -250);
    EXPECT_EQ(hvc::PageToLogical(1e12), 2147483647);
    EXPECT_EQ(hvc::PageToLogical(-1e12), -2147483647 - 1);
    EXPECT_DOUBLE_EQ(hvc::RoundToSignificant(123456, 2), 120000);
    EXPECT_DOUBLE_EQ(hvc::RoundToSignificant(0.00123456, 3), 0.00123);
    // Zero digits leave the value as it is.
    EXPECT_DOUBLE_EQ(hvc::RoundToSignificant(0.5, 0), 0.5);
    EXPECT_EQ(hvc::RoundToMultiple(7, 5), 5);
    EXPECT_EQ(hvc::RoundToMultiple(8, 5), 10);
    EXPECT_EQ(hvc::RoundToMultiple(-8, 5), -10);
    EXPECT_DOUBLE_EQ(hvc::RoundToStep(-0.25, 0.5), -0.5);
    EXPECT_DOUBLE_EQ(hvc::RoundToStep(0.75, 0.5), 1.0);
    hvc::SetPageUnits(2);
    EXPECT_EQ(hvc::PageToLogical(2.54), 1000);
    EXPECT_DOUBLE_EQ(hvc::LogicalToPage(1000), 2.54);
    hvc::SetPageUnits(1);
}

TEST(Units, UnknownPageUnitsAreAnInternalError) {
    testkit::CallerInstanceFixture caller;
    WidgetryHost::ResetGlobals();
    hvc::SetPageUnits(3);
    EXPECT_TRUE(widgetry_test::Raises<plat::CUserException>([&] { hvc::PageToLogical(1); }));
    // Left at 3, the global unit would make conversions in later tests raise as well.
    hvc::SetPageUnits(1);
}

TEST(Units, FieldNumbersAreDecimalOnly) {
    double v = 0;
    EXPECT_TRUE(hvc::ReadFieldNumber(" 1.5e2 in", v));
    EXPECT_DOUBLE_EQ(v, 150);
    // A general float parser would take the hexadecimal, infinity and NaN spellings; 1e999 has the
    // right form but overflows a double.
    for (const char* bad : {"0x1A", "inf", "nan", "", "abc", "-", "1e999", "-2E400"})
        EXPECT_FALSE(hvc::ReadFieldNumber(bad, v)) << bad;
}

struct RangeCase {
    const char* name;
    unsigned kind;
    double x;
    bool accepted;
    uint16_t message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RangeCase.
void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}

class RangeTest : public testing::TestWithParam<RangeCase> {};

TEST_P(RangeTest, AcceptsOrReportsTheKindsMessage) {
    const RangeCase& c = GetParam();
    testkit::CallerInstanceFixture caller;
    caller.Errors().Script({1});
    EXPECT_EQ(hvc::CheckRange(c.x, c.kind, 0.1, 100), c.accepted);
    if (c.accepted) {
        EXPECT_TRUE(caller.Errors().Calls().empty());
        return;
    }
    // A refusal leaves two records: the first has the message number and flags, the second the
    // finished text.
    ASSERT_EQ(caller.Errors().Calls().size(), 2u);
    EXPECT_EQ(caller.Errors().Calls()[0].messageId, c.message);
    EXPECT_EQ(caller.Errors().Calls()[0].flags, 0x8001);
}

// All rows use the bounds 0.1 and 100. Kind 4 includes both, so 100 passes, while kind 5 refuses
// 100 and kind 6 refuses 0.1. The message of an accepted row is not compared.
const RangeCase kRanges[] = {
    {"Kind1Anything", 1, -1e300, true, 0},    {"Kind4Refuses", 4, 0.05, false, 17845},
    {"Kind4Bound", 4, 100, true, 0},          {"Kind5UpperOpen", 5, 100, false, 17844},
    {"Kind6LowerOpen", 6, 0.1, false, 17843}, {"Kind7", 7, 50, true, 0},
    {"Kind2", 2, 0.0, false, 17839},          {"Kind3", 3, 0.1, false, 17838},
    {"Kind8", 8, 101, false, 17841},          {"Kind9", 9, 100, false, 17840},
};

INSTANTIATE_TEST_SUITE_P(Checks, RangeTest, testing::ValuesIn(kRanges),
                         [](const testing::TestParamInfo<RangeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Units, Kind4MessageShowsBothBounds) {
    testkit::CallerInstanceFixture caller;
    caller.Errors().Script({1});
    EXPECT_FALSE(hvc::CheckRange(0.05, 4, 0.1, 100));
    EXPECT_EQ(caller.Errors().Calls()[1].message.value_or(""), "值必须 >= 0.1 且 <= 100");
    // A kind past the table's last one raises instead of reporting a range error.
    EXPECT_TRUE(widgetry_test::Raises<plat::CUserException>([&] { hvc::CheckRange(1, 10, 0, 1); }));
}

} // namespace
