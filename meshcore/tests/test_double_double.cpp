// Double-double arithmetic against values computed independently at 256
// bits (tests/data/doubledouble/make_reference.py), and the behaviours that
// the geometry relies on.
#include "DoubleDouble.h"

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using grd::CDoubleDouble;

namespace {

// strtod also accepts hexadecimal floating-point text, which carries a double without decimal
// rounding, so the reference parts arrive bit for bit.
double Hex(const std::string& s) {
    return std::strtod(s.c_str(), nullptr);
}

// |r - expected| relative to |expected|, computed without losing the low parts.
double RelativeError(const CDoubleDouble& r, double hi, double lo) {
    // The high parts are subtracted first. They are nearly equal, so their difference is exact,
    // and the low parts then still count. An expected value of zero has no relative error, so the
    // absolute one is returned.
    double diff = (r.hi - hi) + (r.lo - lo);
    return hi == 0 ? std::fabs(diff) : std::fabs(diff / hi);
}

// One arithmetic line of the reference file: the operands, an integer exponent that only pow uses,
// and the expected high and low parts.
struct Reference {
    std::string op;
    CDoubleDouble a, b;
    int n = 0;
    double hi = 0, lo = 0;
};

std::vector<std::string> ReferenceLines() {
    std::ifstream in(testkit::DataPath("doubledouble/reference.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

CDoubleDouble Apply(const Reference& r) {
    if (r.op == "add")
        return r.a + r.b;
    if (r.op == "sub")
        return r.a - r.b;
    if (r.op == "mul")
        return r.a * r.b;
    if (r.op == "div")
        return r.a / r.b;
    if (r.op == "sqrt")
        return Sqrt(r.a);
    if (r.op == "sqr")
        return Sqr(r.a);
    if (r.op == "hypot")
        return Hypot(r.a, r.b);
    if (r.op == "pow")
        return Pow(r.a, r.n);
    // A misspelt operation fails the test without stopping it; the default value returned merely
    // lets the caller go on to the next line.
    ADD_FAILURE() << "unknown operation " << r.op;
    return {};
}

// Error bounds in units of 2^-106 (the double-double unit roundoff squared
// is 2^-106): the four operations and the square root are within a few
// units; powers and the iterated hypot accumulate more.
double Bound(const std::string& op) {
    // About 1.2e-32, so the tightest bound used here, 8 units, is roughly 1e-31.
    const double unit = std::ldexp(1.0, -106);
    if (op == "pow")
        return 64 * unit;
    if (op == "hypot")
        return 32 * unit;
    return 8 * unit;
}

TEST(DoubleDouble, ArithmeticMatchesReference) {
    int checked = 0;
    for (const std::string& line : ReferenceLines()) {
        std::istringstream in(line);
        Reference r;
        in >> r.op;
        // These lines share the file but have other fields, and their own tests read them.
        if (r.op == "parse" || r.op == "format")
            continue;
        // Arithmetic lines have the same fields in the same order, even for sqrt or sqr, which
        // ignore the second operand.
        std::string ah, al, bh, bl, hi, lo;
        in >> ah >> al >> bh >> bl >> r.n >> hi >> lo;
        r.a = CDoubleDouble(Hex(ah), Hex(al));
        r.b = CDoubleDouble(Hex(bh), Hex(bl));
        r.hi = Hex(hi);
        r.lo = Hex(lo);
        CDoubleDouble result = Apply(r);
        EXPECT_LE(RelativeError(result, r.hi, r.lo), Bound(r.op)) << line;
        // Normalised: the low part is at most half an ulp of the high part.
        EXPECT_LE(std::fabs(result.lo), std::ldexp(std::fabs(result.hi), -53)) << line;
        ++checked;
    }
    // Guards against a missing or shortened file, with which the loop would pass without checking
    // anything.
    EXPECT_GT(checked, 300);
}

TEST(DoubleDouble, ParsingMatchesReference) {
    int checked = 0;
    for (const std::string& line : ReferenceLines()) {
        std::istringstream in(line);
        std::string op, text, hi, lo;
        in >> op;
        if (op != "parse")
            continue;
        in >> text >> hi >> lo;
        // The >> operator cannot read an empty field or one with blanks in it, so the file writes
        // a marker for the empty text and underscores for spaces. Both are turned back before
        // parsing.
        std::string source = text == "_empty_" ? "" : text;
        for (char& c : source)
            if (c == '_')
                c = ' ';
        CDoubleDouble parsed(source.c_str());
        EXPECT_LE(RelativeError(parsed, Hex(hi), Hex(lo)), 1e-30) << "'" << source << "'";
        ++checked;
    }
    EXPECT_EQ(checked, 10);
}

TEST(DoubleDouble, WritingTruncatesLikeReference) {
    int checked = 0;
    for (const std::string& line : ReferenceLines()) {
        std::istringstream in(line);
        std::string op, hi, lo, expected;
        int precision = 0;
        in >> op;
        if (op != "format")
            continue;
        in >> precision >> hi >> lo >> expected;
        std::ostringstream out;
        // The precision counts significant digits. The text must match exactly, so a digit rounded
        // up instead of cut off is a failure.
        out.precision(precision);
        out << CDoubleDouble(Hex(hi), Hex(lo));
        EXPECT_EQ(out.str(), expected) << line;
        ++checked;
    }
    EXPECT_EQ(checked, 26);
}

TEST(DoubleDouble, WritingForms) {
    struct Case {
        CDoubleDouble value;
        int precision;
        bool uppercase;
        const char* expected;
    };
    // Digits are cut, not rounded: 12345.678 at six digits gives 1.23456, where rounding would
    // give 1.23457. Trailing zeros are dropped, an exponent of zero is not written, and other
    // exponents have a sign and three digits.
    const Case cases[] = {
        {CDoubleDouble(12345.678), 6, false, "1.23456d+004"},
        {CDoubleDouble(1.5), 6, false, "1.5"},
        {CDoubleDouble(250.0), 2, false, "2.5d+002"},
        {CDoubleDouble(7.0), 1, false, "7"},
        {CDoubleDouble(7.0), 9, false, "7"},
        {CDoubleDouble(-0.125), 6, true, "-1.25D-001"},
        {CDoubleDouble(0.0), 6, false, "0"},
        {CDoubleDouble(1000.0), 6, false, "1d+003"},
        {CDoubleDouble(std::ldexp(1.0, -1000)), 4, false, "9.332d-302"},
        {CDoubleDouble(INFINITY), 6, false, "inf"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        out.precision(c.precision);
        if (c.uppercase)
            out << std::uppercase;
        // An unusual fill character shows two things: the exponent is still padded with zeros, and
        // the stream gets its own fill back afterwards.
        out.fill('*');
        out << c.value;
        EXPECT_EQ(out.str(), c.expected);
        EXPECT_EQ(out.fill(), '*') << "the fill character is restored";
    }
}

TEST(DoubleDouble, BehavioursTheGeometryReliesOn) {
    // In plain doubles 1e-20 + 1 is 1 and the small term is lost. Here it survives in the low part
    // and comes back when 1 is subtracted.
    CDoubleDouble small = (CDoubleDouble(1e-20) + 1) - 1;
    EXPECT_NEAR(small.hi, 1e-20, 1e-36);

    // The factor is 2^27 + 1 and its square 2^54 + 2^28 + 1 needs 55 bits, more than a double
    // holds. The high part takes 2^54 + 2^28 and the low part the remaining 1.
    CDoubleDouble square = grd::TwoProduct(134217729.0, 134217729.0);
    EXPECT_EQ(square.lo, 1.0);
    EXPECT_EQ(square.hi, 18014398777917440.0);

    // Zero gives zero and a negative argument gives NaN, with no exception.
    EXPECT_EQ(Sqrt(CDoubleDouble(0.0)).hi, 0.0);
    EXPECT_TRUE(std::isnan(Sqrt(CDoubleDouble(-1.0)).hi));
    CDoubleDouble root2 = Sqrt(CDoubleDouble(2.0));
    // A root held in one double would leave an error near 1e-16 here.
    CDoubleDouble back = Sqr(root2) - 2;
    EXPECT_LT(std::fabs(back.hi), 1e-31);

    // 1e-20 is far below the spacing of doubles near 1, so the high parts are equal and the
    // comparisons must go on to the low part. Plain numbers may stand on either side.
    CDoubleDouble justAbove(1.0, 1e-20);
    EXPECT_TRUE(justAbove > 1.0);
    EXPECT_FALSE(justAbove == 1.0);
    EXPECT_TRUE(1 < justAbove);
    EXPECT_TRUE(CDoubleDouble(2.0) >= 2);

    // A negative exponent gives the reciprocal of the positive power, and exponent 0 gives 1.
    EXPECT_EQ(Pow(CDoubleDouble(2.0), -3).hi, 0.125);
    EXPECT_EQ(Pow(CDoubleDouble(12345.0), 0).hi, 1.0);

    // The value lies just below 3 although its high part is already whole, so rounding the high
    // part alone would give 3.
    EXPECT_EQ(Floor(CDoubleDouble(3.0, -1e-20)).hi, 2.0) << "the low part decides";
    EXPECT_EQ(Floor(CDoubleDouble(2.5)).hi, 2.0);
    EXPECT_EQ(Ceil(CDoubleDouble(2.5)).hi, 3.0);
    // The sign of the whole number decides and both parts are negated: -2 + 1e-20 becomes 2 -
    // 1e-20.
    EXPECT_EQ(Abs(CDoubleDouble(-2.0, 1e-20)).lo, -1e-20);
    EXPECT_EQ(Hypot(CDoubleDouble(0.0), CDoubleDouble(-3.0)).hi, 3.0);

    EXPECT_FALSE(std::isfinite(CDoubleDouble("1.5d99999999").hi)) << "huge exponents end at once";
    // The opposite extreme underflows to zero.
    EXPECT_EQ(CDoubleDouble("1.5d-99999999").hi, 0.0);
    EXPECT_NEAR(CDoubleDouble::kPi.hi, M_PI, 0);
    // The constants must agree with each other in their low parts as well; a low part that was
    // wrong or missing would leave about 1e-16.
    EXPECT_NEAR((CDoubleDouble::k2Pi - 2 * CDoubleDouble::kPi).hi, 0, 1e-31);
    EXPECT_NEAR((CDoubleDouble::kPi * CDoubleDouble::kInvPi - 1).hi, 0, 1e-31);
}

} // namespace
