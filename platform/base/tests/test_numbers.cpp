/*
 * Checks the conversions between numbers and text: scanning a number off the front of a view,
 * parsing a text that must be a number as a whole, and formatting. The tests work on plain
 * literals, and the last one repeats the main calls while a decimal-comma locale is in force,
 * where the standard functions read and print 1,5.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include <platform/base/Numbers.h>
#include <testkit/Locale.h>

using namespace plat;

namespace {

struct ScanCase {
    const char* text;
    bool ok;
    double value;
    const char* rest;
};

// ScanDouble takes the view by reference and moves it past what it read. A failed scan leaves even
// leading blanks in place, so " " stays " ". Out-of-range input still succeeds, giving infinity
// for 1e400 and 0 for 1e-400.
TEST(Numbers, ScanDouble) {
    const double inf = std::numeric_limits<double>::infinity();
    const ScanCase cases[] = {
        {"1.5 2.5", true, 1.5, " 2.5"},
        {"  \t-0.25e2x", true, -25, "x"},
        {"+7", true, 7, ""},
        {"+-7", false, 0, "+-7"},
        {"1,5", true, 1, ",5"},
        {"1e400", true, inf, ""},
        {"-1e400", true, -inf, ""},
        {"1e-400", true, 0, ""},
        {"INF", true, inf, ""},
        {".5", true, 0.5, ""},
        {"", false, 0, ""},
        {"abc", false, 0, "abc"},
        {" ", false, 0, " "},
    };
    for (const ScanCase& c : cases) {
        std::string_view text = c.text;
        // The table expects -99 nowhere, so a write during a failed scan shows up.
        double value = -99;
        EXPECT_EQ(ScanDouble(text, value), c.ok) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
        if (c.ok)
            EXPECT_EQ(value, c.value) << c.text;
        else
            EXPECT_EQ(value, -99) << "a failed scan changed the value: " << c.text;
    }
    // A denormal result must not be flushed to 0: 4.9e-324 rounds to the smallest positive double.
    std::string_view sub = "4.9e-324";
    double tiny = 0;
    ASSERT_TRUE(ScanDouble(sub, tiny));
    EXPECT_EQ(tiny, std::numeric_limits<double>::denorm_min());
}

TEST(Numbers, ParseWholeTexts) {
    double d = 0;
    EXPECT_TRUE(ParseDouble(" 2.5 ", d));
    EXPECT_EQ(d, 2.5);
    EXPECT_FALSE(ParseDouble("2.5x", d));
    EXPECT_FALSE(ParseDouble("2,5", d));
    int32_t i = 0;
    EXPECT_TRUE(ParseInt("+42", i));
    EXPECT_EQ(i, 42);
    EXPECT_FALSE(ParseInt("4.2", i));
    EXPECT_FALSE(ParseInt("2147483648", i)) << "out of range for 32 bits";
    // The same digits fit a 64-bit target: 2147483648 is 2^31, one above the int32_t maximum.
    int64_t j = 0;
    EXPECT_TRUE(ParseInt("2147483648", j));
    EXPECT_EQ(j, 2147483648LL);
}

TEST(Numbers, FormatRoundTrips) {
    for (double v : {0.1, 1.0 / 3, 1e300, -2.5e-300, 123456789.0, 0.0})
        EXPECT_EQ(std::stod(FormatDouble(v)), v) << FormatDouble(v);
    EXPECT_EQ(FormatDouble(0.1), "0.1");
    EXPECT_EQ(FormatDouble(2.5, 3, 'f'), "2.500");
    EXPECT_EQ(FormatDouble(1234.5, 6, 'g'), "1234.5");
    EXPECT_EQ(FormatDouble(1234.5, 2, 'e'), "1.23e+03");
    EXPECT_EQ(FormatC("%d %.2f %s", 3, 1.25, "x"), "3 1.25 x");
    EXPECT_EQ(FormatC("%s", std::string(1000, 'a').c_str()).size(), 1000u) << "longer than the quick buffer";
}

// Under a decimal-comma locale, as a desktop host sets it, nothing changes.
TEST(Numbers, TheHostLocaleChangesNothing) {
    testkit::DecimalCommaLocale comma;
    ASSERT_TRUE(comma.Ok()) << comma.Error();
    char check[16];
    std::snprintf(check, sizeof check, "%.1f", 1.5);
    ASSERT_STREQ(check, "1,5") << "the locale is not in force";

    EXPECT_EQ(FormatC("%.1f %g", 1.5, 2.25), "1.5 2.25");
    EXPECT_EQ(FormatDouble(1.5, 2, 'f'), "1.50");
    EXPECT_EQ(FormatDouble(0.75), "0.75");
    double a = 0, b = 0;
    EXPECT_EQ(ScanC("1.5 2.5", "%lf %lf", &a, &b), 2);
    EXPECT_EQ(a, 1.5);
    EXPECT_EQ(b, 2.5);
    EXPECT_TRUE(ParseDouble("3.25", a));
    EXPECT_EQ(a, 3.25);
    {
        CLocaleScope c;
        EXPECT_EQ(std::strtod("1.5", nullptr), 1.5);
    }
    // Under the C locale strtod would stop at the comma and give 1.
    EXPECT_EQ(std::strtod("1,5", nullptr), 1.5) << "the scope did not give the locale back";
}

} // namespace
