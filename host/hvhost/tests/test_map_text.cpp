// The numbers the map commands (project, georef, datum) read and print: the
// same bytes in the C locale and under a decimal comma, as a desktop host sets.
#include "MapText.h"

#include <gtest/gtest.h>
#include <testkit/Locale.h>

#include <clocale>
#include <functional>
#include <memory>
#include <vector>

using namespace Geoxform;

namespace {

// Runs check once in the C locale and once under a decimal comma.
void InBothLocales(const std::function<void(const char* locale)>& check) {
    // The check under "C" comes before the locale object exists. That object lives until the
    // function returns, so the second check runs under the comma. ASSERT leaves this function on
    // failure, and the second check is then not run.
    check("C");
    testkit::DecimalCommaLocale comma;
    ASSERT_TRUE(comma.Ok()) << comma.Error();
    // Makes sure the C library really uses the comma now; otherwise the second run would only
    // repeat the first.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    check("de_DE");
}

// ReadLeadingNumbers must find exactly as many numbers as it is asked for, and ignores what
// follows them. A point must be the only decimal sign in both locales.
TEST(MapText, ReadsTheLeadingNumbersOfALine) {
    struct Case {
        const char* line;
        bool ok;
        std::vector<double> values; // as many as are asked for
    };
    // In the failing rows the zeros only set how many numbers are wanted: "0 0 440720" is asked
    // for four and has three. Infinity, NaN and a value too large for a double, such as 1e999, are
    // refused like text.
    const Case cases[] = {
        {"-96.5 23.25", true, {-96.5, 23.25}},
        {" \t-96.5\t23.25 then words\r", true, {-96.5, 23.25}},
        {"1e3 -.5", true, {1000, -0.5}},
        {"+2 3", true, {2, 3}},
        {"0 0 440720 3751320.25", true, {0, 0, 440720, 3751320.25}},
        {"0 0 440720", false, {0, 0, 0, 0}},
        {"1,5 2", false, {0, 0}},
        {"1.5", false, {0, 0}},
        {"", false, {0, 0}},
        {"lon lat", false, {0, 0}},
        {"inf 0", false, {0, 0}},
        {"0 nan", false, {0, 0}},
        {"1e999 0", false, {0, 0}},
    };
    InBothLocales([&](const char* locale) {
        for (const Case& c : cases) {
            std::vector<double> values(c.values.size(), 0);
            // A failed ASSERT leaves only the lambda, so the other locale is still checked.
            ASSERT_EQ(hvhost::ReadLeadingNumbers(c.line, values.data(), values.size()), c.ok)
                << locale << ": " << c.line;
            // After a refusal only the return value is checked, not what the array holds.
            if (c.ok) {
                EXPECT_EQ(values, c.values) << locale << ": " << c.line;
            }
        }
    });
}

TEST(MapText, ReadsWholeNumberArguments) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    // Blanks round the number are allowed, but here the whole text must be a number, so nothing
    // may follow it. 4294967308 is 2 to the power 32 plus 12: cut to 32 bits it would pass as 12,
    // so it must be refused.
    const Case cases[] = {{"12", true, 12},  {" 7 ", true, 7},        {"-3", true, -3},
                          {"1.5", false, 0}, {"1,5", false, 0},       {"WGS 84", false, 0},
                          {"", false, 0},    {"4294967308", false, 0}};
    InBothLocales([&](const char* locale) {
        for (const Case& c : cases) {
            int32_t value = 0;
            ASSERT_EQ(hvhost::ReadWholeNumber(c.text, value), c.ok) << locale << ": " << c.text;
            if (c.ok) {
                EXPECT_EQ(value, c.value) << locale << ": " << c.text;
            }
        }
    });
}

TEST(MapText, LinesKeepTheirBytesUnderADecimalComma) {
    GEOREFPOINT source[] = {{0.5, 1.25}}, target[] = {{440720.5, -3751320.25}};
    // Zeroing the structures matters to the expected text: the coefficients B and D, the false
    // northing, two rotations and the datum's method are never set and print as 0.
    GEOREF georef{};
    georef.Method = GEOREF_KNOWN_COEFFICIENTS;
    georef.A = 0.5;
    georef.C = 440720;
    georef.E = -0.5;
    georef.F = 3751320.25;
    // The points are referred to, not held, so both arrays must outlive the formatting below;
    // nPoints has to match their length.
    georef.pSource = source;
    georef.pTarget = target;
    georef.nPoints = 1;
    PROJDATA projection{};
    projection.Scale = 1;
    projection.xOrg = 500000.5;
    projection.Lat0 = 23.5;
    projection.Lon0 = -96;
    projection.Lat1 = 33.25;
    projection.Lat2 = 45.75;
    projection.K0 = 0.9996;
    projection.Ellipsoid = 15;
    projection.MajorRadius = 6378137;
    projection.Flattening = 1 / 298.257223563;
    DATUM2WGS84 shift{};
    shift.dX = -8.5;
    shift.dY = 160;
    shift.dZ = 176.25;
    shift.rZ = 0.35;
    shift.Scale = 1.5e-6;

    struct Case {
        const char* name;
        // A function and not a finished string: the text has to be formed inside InBothLocales,
        // once under each locale. Formed while the table is built, it would never meet the comma.
        std::function<std::string()> format;
        const char* expected;
    };
    // PointLine writes 17 significant digits, enough to read the same double back, which is why
    // 0.1 shows as 0.10000000000000001. DegreesLine stops at 12 decimals, so -96.0000012345678 is
    // rounded. A sphere has flattening 0, and its line prints 1/f=0 instead of dividing by it.
    const Case cases[] = {
        {"point", [] { return hvhost::PointLine(-10018754.171394622, 0.1); },
         "-10018754.171394622 0.10000000000000001\n"},
        {"degrees", [] { return hvhost::DegreesLine(-96.0000012345678, 23.5); },
         "-96.000001234568 23.500000000000\n"},
        {"ellipsoid", [] { return hvhost::EllipsoidLine(15, "WGS 84", 6378137.25, 1 / 298.257223563); },
         "  15  WGS 84                               a=6378137.250 1/f=298.2572236\n"},
        {"sphere", [] { return hvhost::EllipsoidLine(48, "Sphere", 6370997, 0); },
         "  48  Sphere                               a=6370997.000 1/f=0\n"},
        {"coefficient", [] { return hvhost::CoefficientLine(1, "x^2", -1.5e-7); }, "Y x^2   -1.5e-07\n"},
        {"mean error", [] { return hvhost::MeanErrorLine(0.125); }, "mean error 0.125\n"},
        {"georeference", [&] { return hvhost::GeorefText("Known", georef); },
         "georeference: Known\n"
         "  X = 0.5 x + 0 y + 440720\n"
         "  Y = 0 x + -0.5 y + 3751320.25\n"
         "  point 0.5 1.25 -> 440720.5 -3751320.25\n"},
        {"projection", [&] { return hvhost::ProjectionText("Lambert", projection); },
         "projection: Lambert\n"
         "  scale 1, false easting 500000.5, false northing 0\n"
         "  lat0 23.5 lon0 -96 lat1 33.25 lat2 45.75 k0 0.9996\n"
         "  ellipsoid 15: a 6378137 f 0.00335281066474748\n"},
        {"datum", [&] { return hvhost::DatumText(7, "Datum", shift); },
         "datum 7: Datum, method 0\n"
         "  shifts -8.5 160 176.25, rotations 0 0 0.35, scale 1.5e-06\n"},
    };
    InBothLocales([&](const char* locale) {
        for (const Case& c : cases) {
            EXPECT_EQ(c.format(), c.expected) << locale << ": " << c.name;
        }
    });
}

} // namespace
