// The texts toolbase reads and writes keep '.' as the decimal point whatever
// locale the host has set: the time format with tenths of a second and the
// numbers of named options.
#include <toolbase/DateTime.h>
#include <toolbase/NamedID.h>

#include <testkit/Locale.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct Seen {
    std::string time;
    double real = 0;
    int integer = 0;
    HVNamedID::CONTENT_TYPE type = HVNamedID::CONTENT_AUTO;
};

Seen Read() {
    Seen seen;
    char out[HVDateTime::kTextSize];
    HVDateTime(36526 + 65.3 / 86400).GetTimeStr(HVDateTime::TIME_MM_SS_0, out);
    seen.time = out;
    HVNamedID id("n", "2.75", HVNamedID::CONTENT_AUTO);
    seen.real = id.GetRealValue();
    seen.integer = id.GetIntegerValue();
    seen.type = id.AutoDetermineContentType();
    return seen;
}

TEST(Locale, TimesAndOptionNumbersIgnoreTheHostLocale) {
    const Seen inC = Read();
    EXPECT_EQ(inC.time, "01:05.3");
    EXPECT_EQ(inC.real, 2.75);
    EXPECT_EQ(inC.integer, 3);
    testkit::DecimalCommaLocale comma;
    ASSERT_TRUE(comma.Ok()) << comma.Error();
    const Seen inComma = Read();
    EXPECT_EQ(inComma.time, inC.time);
    EXPECT_EQ(inComma.real, inC.real);
    EXPECT_EQ(inComma.integer, inC.integer);
    EXPECT_EQ(inComma.type, inC.type);
}

} // namespace
