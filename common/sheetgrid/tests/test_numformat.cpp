/*
 * Checks how number formats are parsed, turned into text and fitted to a column width. Tests give
 * a text to SetText and compare what Format writes into a buffer, and often the length it returns.
 * Passing no measure leaves the width unlimited, while the fitting tests pass FixedPitch so that
 * widths come out in whole characters. One test plays two ways of finding digits against each
 * other, and the last two read tables of expected texts through ReadReference. The current locale
 * and the quick digits switch outlive a test, so whoever changes them sets them back.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "numformat.h"

namespace {

// Every character is 7 pixels wide.
class FixedPitch : public WksTextMeasure {
public:
    // Counts bytes without looking at them, so a width of 7 * n has room for exactly n.
    int TextWidth(const char*, int length) const override { return 7 * length; }
};

// Formats with no measure and a width of 0, so the text is never shortened or hashed. Each call
// also checks that the returned length leaves out the terminator.
std::string Show(const char* format, double value, bool typed = false) {
    WksNumberFormat f;
    EXPECT_TRUE(f.SetText(format)) << format;
    char out[256];
    int n = f.Format(nullptr, value, typed, 0, out, sizeof out);
    EXPECT_EQ(n, int(std::string(out).size()));
    return out;
}

struct FormatCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    double value;
    const char* format;
    const char* text;
};

// Some rows pin down an order of steps. The section is chosen by the value's sign before rounding,
// so -0.001 in "0.00;(0.00)" gives "(0.00)". Rounding is half up on the 17-digit decimal form:
// 0.125 is exact and gives 0.13, but 2.675 is 2.6749999999999998 there and gives 2.67. In
// "##0.0E+0" three integer places keep the exponent a multiple of three, so 12345 becomes 12.3E+3.
// "E-0" writes a sign for negative exponents only.
const FormatCase kFormatCases[] = {
    {"Thousands", 1234.5, "#,##0.00", "1,234.50"},
    {"ThousandsNegative", -1234.5, "#,##0.00", "-1,234.50"},
    {"HashInteger", 0.5, "#.00", ".50"},
    {"ZeroInteger", 0.5, "0.00", "0.50"},
    {"OptionalFraction", 1.5, "0.##", "1.5"},
    {"SeparatorStays", 1, "0.##", "1."},
    {"EngineeringExponent", 12345, "##0.0E+0", "12.3E+3"},
    {"Scientific", 12345, "0.00E+00", "1.23E+04"},
    {"NegativeExponent", 0.00012, "0.0E-0", "1.2E-4"},
    {"MinusSignExponentPositive", 12345, "0.0E-0", "1.2E4"},
    {"ExponentCarry", 9.99, "0.0E+00", "1.0E+01"},
    {"Percent", 0.25, "0%", "25%"},
    {"SecondSectionShowsNegatives", -5, "0.00;[RED]-0.00", "-5.00"},
    {"NegativesInParentheses", -1234.5, "#,##0.00_);(#,##0.00)", "(1,234.50)"},
    {"PositiveLeavesRoomForTheParenthesis", 1234.5, "#,##0.00_);(#,##0.00)", "1,234.50 "},
    {"CurrencySectionWritesItsOwnSign", -11110.5, "$#,##0.00;[Red]-$#,##0.00", "-$11,110.50"},
    {"ThirdSectionShowsZero", 0, "0.00;-0.00;\"zero\"", "zero"},
    {"NegativeRoundingToZeroKeepsItsSection", -0.001, "0.00;(0.00)", "(0.00)"},
    {"QuotedSemicolonIsNoSection", -2, "0\";\"0;(0)", "(2)"},
    {"TextSectionTakesNoPart", -3, "0;(0);0;@", "(3)"},
    {"UnreadableSectionFallsBackToTheFirst", -4, "0;[Nope]0", "-4"},
    {"HalfUpOnDecimalDigits", 0.125, "0.00", "0.13"},
    {"SeventeenDigitForm", 2.675, "0.00", "2.67"},
    {"NoIntegerPlaceholder", 12.5, ".00", "12.50"},
    {"NoIntegerPlaceholderNegative", -0.5, ".00", "-.50"},
    {"Currency", 1234.5, "$#,##0.00", "$1,234.50"},
    {"CurrencyNegative", -5, "$0.00", "$-5.00"},
    {"QuotedText", 3, "0\" kg\"", "3 kg"},
    {"EscapeInInteger", 7, "\\A#0", "A7"},
    {"Blank", 7, "0_)", "7 "},
    {"QuestionMarks", 5.25, "??0.0?", "  5.25"},
    {"PaddedZeros", 42, "00000", "00042"},
    {"ExtraDigitsToLeftmost", 123456, "0", "123456"},
    {"RoundToZeroPlaces", 2.5, "0", "3"},
    {"CarryAddsDigit", 9.996, "0.00", "10.00"},
    {"SmallFraction", 0.001234, "0.0000", "0.0012"},
    {"ColourIgnoredInText", 1.25, "[Red]0.0", "1.3"},
    {"Date", 45000, "m/d/yyyy", "3/15/2023"},
    {"ElapsedTime", 1.5, "[h]:mm:ss", "36:00:00"},
    {"SerialSixty", 60, "m/d/yyyy", "2/29/1900"},
};

class FormatText : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatText, Shows) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(Show(c.format, c.value), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatText, testing::ValuesIn(kFormatCases),
                         [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// Each text breaks off or contradicts itself somewhere: "0_" and "0\\" lack the character they
// announce, "[RED0" never closes its bracket, "0E+0E+0" has a second exponent. "0.00" is set
// first, so a parser that changed the format before finding the error would show up when the text
// is read back.
TEST(NumberFormatParse, RefusesBadTextsAndKeepsTheOldFormat) {
    const char* bad[] = {"[Purple]0", "0.0E", "0.0E+", "0_",      "0\\",       "0*",
                         "\"open",    "0]",   "[RED0", "0E+0E+0", "0E+[RED]0", "0.0Ex0"};
    for (const char* text : bad) {
        WksNumberFormat f;
        ASSERT_TRUE(f.SetText("0.00"));
        EXPECT_FALSE(f.SetText(text)) << text;
        char back[16];
        f.GetText(back, sizeof back);
        EXPECT_STREQ(back, "0.00") << text;
    }
}

// Tests both sides of two limits: 1023 characters pass and 1024 do not, 255 digit placeholders
// pass and 256 do not. The second pair is far below the text limit, so it is the placeholder count
// that refuses it.
TEST(NumberFormatParse, RefusesOversizedTexts) {
    WksNumberFormat f;
    EXPECT_FALSE(f.SetText(std::string(1024, 'x').c_str()));
    EXPECT_TRUE(f.SetText(std::string(1023, 'x').c_str()));
    EXPECT_FALSE(f.SetText(std::string(256, '0').c_str()));
    EXPECT_TRUE(f.SetText(std::string(255, '0').c_str()));
}

// Each section shows its values in its own colour; the style's absolute
// value flag makes every value the first section's.
TEST(NumberFormatParse, SectionsHaveTheirOwnColours) {
    struct Case {
        const char* format;
        double value;
        int colour;
    };
    // Colour 0 means that the section names none. A section does not inherit from the first: -2 in
    // "[Blue]0;(0)" gives 0, not blue. With a single section, as in "[Red]0.0", negatives use that
    // section and its colour.
    const Case cases[] = {
        {"$#,##0.00;[Red]-$#,##0.00", -1, 3},
        {"$#,##0.00;[Red]-$#,##0.00", 1, 0},
        {"[Blue]0;[Red]-0;[Green]0", 0, 4},
        {"[Blue]0;[Red]-0;[Green]0", 2, 5},
        {"[Blue]0;(0)", -2, 0},
        {"[Red]0.0", -1, 3},
    };
    for (const Case& c : cases) {
        WksNumberFormat f;
        ASSERT_TRUE(f.SetText(c.format)) << c.format;
        EXPECT_EQ(f.ColourFor(c.value), c.colour) << c.value << " in " << c.format;
    }
    WksNumberFormat f;
    ASSERT_TRUE(f.SetText("0;[Red](0)"));
    // With the flag set, -2 is handled as 2: it takes the first section, so neither the red nor
    // the parentheses of the second appear.
    f.SetAbsolute(true);
    EXPECT_EQ(f.ColourFor(-2), 0);
    char out[32];
    f.Format(nullptr, -2, false, 0, out, sizeof out);
    EXPECT_STREQ(out, "2");
}

TEST(NumberFormatParse, ColoursFlagsAndTextBack) {
    WksNumberFormat f;
    ASSERT_TRUE(f.SetText("[Red]#,##0.0%"));
    EXPECT_EQ(f.Colour(), 3);
    // The colour value has red in its lowest byte, as a Windows COLORREF does. An index that
    // stands for no colour, such as 9, gives -1.
    EXPECT_EQ(WksNumberFormat::ColourValue(f.Colour()), 0x0000FF);
    EXPECT_EQ(WksNumberFormat::ColourValue(9), -1);
    EXPECT_EQ(f.Flags(), WksNumberFormat::kThousands | WksNumberFormat::kPercent);
    // The comma is not a placeholder, so "#,##0" counts four.
    EXPECT_EQ(f.IntegerPlaceholders(), 4);
    EXPECT_EQ(f.FractionPlaceholders(), 1);
    char back[32];
    // The text has 13 characters and the result is 14, because GetText counts the terminator,
    // unlike Format. The result does not depend on the buffer: with room for 4 it still returns
    // 14, and writes three characters and the terminator. An empty format returns 0, not 1.
    EXPECT_EQ(f.GetText(back, sizeof back), 14);
    EXPECT_STREQ(back, "[Red]#,##0.0%");
    EXPECT_EQ(f.GetText(back, 4), 14);
    EXPECT_STREQ(back, "[Re");

    f.SetAbsolute(true);
    // The thousands and percent flags came from the old text and go with it. The absolute flag was
    // set from outside the text and stays.
    ASSERT_TRUE(f.SetText("0"));
    EXPECT_EQ(f.Flags(), WksNumberFormat::kAbsolute) << "the style's absolute flag survives a new text";
    ASSERT_TRUE(f.SetText(nullptr));
    EXPECT_TRUE(f.IsGeneral());
    EXPECT_EQ(f.GetText(back, sizeof back), 0);
}

TEST(NumberFormatParse, DateAndTimeTexts) {
    WksNumberFormat f;
    ASSERT_TRUE(f.SetText("MM/DD/YY"));
    EXPECT_EQ(f.DateType(), 3);
    ASSERT_TRUE(f.SetText("mm:ss.0"));
    EXPECT_EQ(f.TimeType(), 5);
    // The same object held a date and a time format before, so this also checks that a plain
    // number text clears both types.
    ASSERT_TRUE(f.SetText("0.0"));
    EXPECT_EQ(f.DateType() + f.TimeType(), 0);
}

TEST(NumberFormatFlags, AbsoluteAndThousandsFromTheStyle) {
    WksNumberFormat f;
    ASSERT_TRUE(f.SetText("0.0"));
    f.SetAbsolute(true);
    // The flag groups digits although "0.0" has no comma: -12345.67 loses its sign, rounds to
    // 12345.7 and is written "12,345.7".
    f.SetThousands(true);
    char out[32];
    f.Format(nullptr, -12345.67, false, 0, out, sizeof out);
    EXPECT_STREQ(out, "12,345.7");
}

TEST(NumberFormatLocale, SeparatorsAndSymbols) {
    // A copy, because the lines below write through the reference to the current locale itself.
    WksLocale saved = WksCurrentLocale();
    WksCurrentLocale().decimalSeparator = ',';
    WksCurrentLocale().thousandsSeparator = '.';
    WksCurrentLocale().currencySymbol = 'E';
    WksCurrentLocale().minusSign = '~';
    // The format text keeps '$', ',' and '.' as its notation whatever the locale is; only the
    // output uses the locale's characters. The minus sign comes after the currency symbol, right
    // before the digits.
    EXPECT_EQ(Show("$#,##0.00", -1234.5), "E~1.234,50");
    WksNumberFormat general;
    char out[32];
    general.Format(nullptr, -0.25, false, 0, out, sizeof out);
    EXPECT_STREQ(out, "~0,25");
    WksCurrentLocale() = saved;
}

TEST(GeneralFormat, NotationAndDigits) {
    WksNumberFormat f;
    char out[64];
    // General format keeps 14 significant digits: 12345678901234|5678 rounds up to 12345678901235,
    // and zeros fill the remaining places. With the third argument true the same digits appear in
    // scientific notation, and so does 1500, which fixed notation could show easily.
    f.Format(nullptr, 123456789012345678.0, false, 0, out, sizeof out);
    EXPECT_STREQ(out, "123456789012350000");
    f.Format(nullptr, 123456789012345678.0, true, 0, out, sizeof out);
    EXPECT_STREQ(out, "1.2345678901235E+17");
    f.Format(nullptr, 1e-30, false, 0, out, sizeof out);
    EXPECT_STREQ(out, "1E-30");
    f.Format(nullptr, 1500, true, 0, out, sizeof out);
    EXPECT_STREQ(out, "1.5E+03");
}

// Digits from the shortest form beside the long way (the 17-digit form
// rounded) on seeded random values in general, fixed and exponent formats:
// any bit pattern, short decimals, sums that miss them by an ulp, powers of
// ten and their neighbours, and values next to a rounding midpoint.
TEST(NumberFormatDigits, QuickDigitsShowWhatTheSeventeenDigitFormShows) {
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 rng(97531);
    // Hand-picked edges: zero, the smallest subnormal and smallest normal doubles, the largest
    // double, and values just beside a decimal tie or a carry.
    std::vector<double> values = {0.0,
                                  5e-324,
                                  2.2250738585072014e-308,
                                  1.7976931348623157e308,
                                  0.1,
                                  0.125,
                                  1.005,
                                  9.99999999999995,
                                  99999999999999.5,
                                  0.30000000000000004,
                                  9.9999999999999982,
                                  999.995,
                                  0.0049999999999999992,
                                  1e23,
                                  1e24,
                                  1e-5,
                                  9.5e22};
    // Powers of ten, whose nearest double may lie below them (1e23), and
    // their neighbours.
    for (int m = -300; m <= 300; ++m) {
        // strtod gives the double nearest to the power of ten; pow could miss it by an ulp, and
        // the neighbours would then be the wrong ones.
        double p = std::strtod(("1e" + std::to_string(m)).c_str(), nullptr);
        values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 1e308)});
    }
    for (int i = 0; i < 5000; ++i) {
        // Clears the sign bit, as the loop below tries every value with both signs. The bits may
        // still form an infinity or a NaN, which the isfinite check keeps out.
        uint64_t bits = rng() & 0x7FFFFFFFFFFFFFFFull;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v))
            values.push_back(v);
        // At most 14 digits, the number that general format shows, scaled by a power of ten from
        // -20 to 19.
        auto k = (long long)(rng() % 100000000000000ull);
        double scale = std::pow(10.0, double(int(rng() % 40) - 20));
        double decimal = double(k) * scale;
        values.push_back(decimal);
        values.push_back(std::nextafter(decimal, 1e300));
        values.push_back(40000.0 + double(i) * 0.37);
        // Puts a 5 behind up to six digits: k % 1000000 = 123456 gives 1234565 times the scale. A
        // format that cuts just before the 5 has to decide a tie, and the neighbour below it must
        // round down.
        double midpoint = (double(k % 1000000) * 10 + 5) * scale;
        values.push_back(midpoint);
        values.push_back(std::nextafter(midpoint, 0.0));
        // Just below a power of ten the digits are a run of nines, so rounding carries through all
        // of them and adds a place.
        values.push_back(std::nextafter(scale, 0.0));
    }
    const char* const formats[] = {"",
                                   "#,##0.00",
                                   "0.00",
                                   "0",
                                   "#,##0",
                                   "0.000000",
                                   "0.0%",
                                   "0.00E+00",
                                   "##0.0E+0",
                                   "0.000E-00",
                                   ".00",
                                   "#.##",
                                   "0.0000000000000",
                                   "0.00000000000000000000",
                                   "#,##0.00;(#,##0.00)",
                                   "##0.0000000000000E+0",
                                   "##0.000000000000E+0"};
    for (const char* text : formats) {
        WksNumberFormat f;
        // The empty text skips SetText, which leaves the new object in general format.
        ASSERT_TRUE(text[0] == '\0' || f.SetText(text)) << text;
        for (double v : values)
            for (double signed_ : {v, -v}) {
                // The largest double has 309 integer digits, and grouping adds about a hundred
                // separators, so 512 bytes hold the longest result uncut.
                char quick[512], slow[512];
                WksSetQuickDigits(true);
                f.Format(nullptr, signed_, false, 0, quick, sizeof quick);
                WksSetQuickDigits(false);
                f.Format(nullptr, signed_, false, 0, slow, sizeof slow);
                // Switched back before the comparison, since a failing ASSERT leaves the test at
                // once and later tests would run with quick digits off.
                WksSetQuickDigits(true);
                ASSERT_STREQ(quick, slow) << "format '" << text << "' value " << std::hexfloat << signed_;
            }
    }
}

TEST(GeneralFormat, NarrowColumnsDropDigitsThenHashes) {
    FixedPitch dc;
    WksNumberFormat f;
    char out[64];
    // Entry 10 - chars belongs to a width of chars characters, each one narrower than the last. At
    // two characters the result is "3", not "3.", because general format drops a separator with no
    // digit behind it.
    const char* expected[] = {"3.14159265", "3.1415927", "3.141593", "3.14159", "3.1416",
                              "3.142",      "3.14",      "3.1",      "3"};
    for (int chars = 10; chars >= 2; --chars) {
        int n = f.Format(&dc, 3.14159265, false, 7 * chars, out, sizeof out);
        EXPECT_STREQ(out, expected[10 - chars]) << chars;
        EXPECT_EQ(n, int(std::strlen(out)));
    }
    f.Format(&dc, 3.14159265, false, 7 * 1 - 1, out, 8);
    EXPECT_STREQ(out, "") << "not even one hash fits in 6 pixels";
    f.Format(&dc, 123456789.0, false, 7 * 3, out, sizeof out);
    EXPECT_STREQ(out, "###");
    f.Format(&dc, 0.000123456, false, 7 * 2, out, sizeof out);
    EXPECT_STREQ(out, "0") << "a tiny value that fits nowhere shows 0";
    // Seven digits do not fit in six characters, and "1.2E+06" is seven long as well, so the
    // mantissa is cut to one digit.
    f.Format(&dc, 1234567.0, false, 7 * 6, out, sizeof out);
    EXPECT_STREQ(out, "1E+06") << "fixed does not fit: scientific, shortened";
}

// Each shortened form is rounded from the value, not from the form before
// it: rounding 1.44444445 again would give 1.4444445.
TEST(GeneralFormat, NarrowColumnsRoundOnceFromTheValue) {
    FixedPitch dc;
    WksNumberFormat f;
    struct Case {
        double value;
        int chars;
        const char* text;
    };
    // Rounding in two steps would turn 0.1449999999 into 0.145 and then 0.15; from the value
    // itself it is 0.14. The negative twin gets one more character for its sign. 9.9999996 carries
    // to 10 at that width, and the zeros after the separator are dropped.
    const Case cases[] = {
        {1.444444445, 10, "1.44444445"}, {1.444444445, 9, "1.4444444"}, {0.000012345, 9, "0.0000123"},
        {0.1449999999, 4, "0.14"},       {-0.1449999999, 5, "-0.14"},   {9.9999996, 5, "10"},
    };
    for (const Case& c : cases) {
        char out[64];
        f.Format(&dc, c.value, false, 7 * c.chars, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.value << " in " << c.chars;
    }
}

TEST(NumberFormatFitting, TooWideTextBecomesHashes) {
    FixedPitch dc;
    WksNumberFormat f;
    ASSERT_TRUE(f.SetText("#,##0.00"));
    char out[64];
    EXPECT_EQ(f.Format(&dc, 1234.5, false, 7 * 8, out, sizeof out), 8);
    EXPECT_STREQ(out, "1,234.50");
    // The 38 pixels hold five hashes of 7, and the last 3 stay empty. Unlike general format, a
    // format with its own text does not give up decimals to fit.
    EXPECT_EQ(f.Format(&dc, 1234.5, false, 7 * 5 + 3, out, sizeof out), 5);
    EXPECT_STREQ(out, "#####");
}

TEST(NumberFormatBuffers, CutsAndCountsWithoutOverrun) {
    WksNumberFormat f;
    ASSERT_TRUE(f.SetText("\"\xC3\xA9t\xC3\xA9\"0"));
    char out[8];
    std::memset(out, 'x', sizeof out);
    // The full text is six bytes: two for each accented letter, one for t and one for the digit. A
    // buffer of 5 leaves room for four, but the fourth would be half of the second accented
    // letter, so writing stops after three. The result is then the count written, not the full
    // length.
    EXPECT_EQ(f.Format(nullptr, 5, false, 0, out, 5), 3) << "a cut never splits a character";
    EXPECT_STREQ(out, "\xC3\xA9t");
    // The terminator is at index 3, so nothing beyond it was touched.
    EXPECT_EQ(out[4], 'x');
    // Without a buffer nothing is cut and the full length comes back, which lets a caller measure
    // first.
    EXPECT_EQ(f.Format(nullptr, 5, false, 0, nullptr, 0), 6);
    ASSERT_TRUE(f.SetText("0"));
    EXPECT_EQ(f.Format(nullptr, 1.7976931348623157e308, false, 0, nullptr, 0), 309);
}

struct ReferenceRow {
    double value;
    std::string format, text;
};

// Reads value, format and expected text from each line of a CSV table. Lines are split before
// quotes are looked at, so a quoted field cannot contain a line break, and each row needs at least
// three fields. A file that cannot be opened gives no rows, which the callers' checks on the row
// count turn into a failure.
std::vector<ReferenceRow> ReadReference(const char* name) {
    std::ifstream in(std::string(HV_TEST_DATA_DIR) + "/" + name);
    std::vector<ReferenceRow> rows;
    std::string line;
    // The first line holds no data and is dropped.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::string field;
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            // The doubled quote has to be tested first; the next branch would otherwise switch
            // quoting off and on again and lose the character.
            if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"')
                field += line[++i]; // a doubled quote inside quotes
            else if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted) {
                fields.push_back(field);
                field.clear();
            } else
                field += c;
        }
        // No comma follows the last field, so it is added here.
        fields.push_back(field);
        rows.push_back({std::strtod(fields[0].c_str(), nullptr), fields[1], fields[2]});
    }
    return rows;
}

TEST(NumberFormatReference, DecimalModelAgrees) {
    std::vector<ReferenceRow> rows = ReadReference("numformat_reference.csv");
    ASSERT_GT(rows.size(), 100u);
    for (const ReferenceRow& row : rows) {
        WksNumberFormat f;
        // An empty format column stands for general format, which is set with a null text.
        ASSERT_TRUE(f.SetText(row.format.empty() ? nullptr : row.format.c_str()));
        char out[512];
        f.Format(nullptr, row.value, false, 0, out, sizeof out);
        EXPECT_EQ(std::string(out), row.text) << row.value << " in '" << row.format << "'";
    }
}

// How LibreOffice shows the same values in the same formats (its script lies
// beside the table). Where this notation's rules differ from LibreOffice's
// on purpose, the row is skipped: every other row must agree.
TEST(NumberFormatReference, LibreOfficeAgrees) {
    struct Difference {
        const char* format;
        // When true, just the negative values of this format are skipped; zero and positive ones
        // must still agree.
        bool negativeOnly;
        const char* why;
    };
    const Difference kDifferences[] = {
        {"#.##", false, "the decimal separator is written even with no digit after it"},
        {"#,##0.0,", false, "a trailing ',' does not divide by a thousand"},
        {"$#,##0.00", true, "the minus sign goes right before the digits, after the '$'"},
    };
    std::vector<ReferenceRow> rows = ReadReference("numformat_libreoffice.csv");
    ASSERT_GT(rows.size(), 300u);
    size_t agreeing = 0;
    for (const ReferenceRow& row : rows) {
        bool skipped = false;
        // The format must match the whole text, so a longer format that contains one of these is
        // still compared.
        for (const Difference& d : kDifferences)
            skipped = skipped || (row.format == d.format && (!d.negativeOnly || row.value < 0));
        if (skipped)
            continue;
        WksNumberFormat f;
        ASSERT_TRUE(f.SetText(row.format.c_str())) << row.format;
        char out[512];
        f.Format(nullptr, row.value, false, 0, out, sizeof out);
        EXPECT_EQ(std::string(out), row.text) << row.value << " in '" << row.format << "'";
        ++agreeing;
    }
    // Guards against a list of differences that grows until hardly any row is compared.
    EXPECT_GT(agreeing, 250u);
}

} // namespace
