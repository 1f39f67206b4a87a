// The built-in functions: values against independent references, angular
// units, domain faults, the random generators and the enumeration.
#include "FormixTesting.h"

#include <testkit/Fixtures.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace formix_test;

namespace {

// The double nearest to pi. The r2d cases write the same digits into their formulas, so the
// expected 180 rests on the same value as the pi used here.
constexpr double kPi = 3.141592653589793;

// Any text other than "deg" and "grad", an empty field included, selects radians.
EXP_ANGULAR_UNITS UnitNamed(const std::string& name) {
    if (name == "deg")
        return EXP_DEGREES;
    if (name == "grad")
        return EXP_GRADS;
    return EXP_RADIANS;
}

// Values of tests/data/reference.tsv, made by make_reference.py from Python's
// math module and scipy.special.
TEST(Functions, ValuesMatchTheReferences) {
    std::ifstream in(testkit::DataPath("reference.tsv"));
    ASSERT_TRUE(in.good());
    std::string line;
    int rows = 0;
    // Each row holds five tab-separated fields: unit, x, formula, expected value and tolerance. A
    // row that ends early leaves the remaining strings empty, and std::stod then throws
    // std::invalid_argument, so a malformed number field fails the test instead of being skipped.
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string unit, x, formula, expected, tolerance;
        std::getline(fields, unit, '\t');
        std::getline(fields, x, '\t');
        std::getline(fields, formula, '\t');
        std::getline(fields, expected, '\t');
        std::getline(fields, tolerance, '\t');
        SCOPED_TRACE(formula + " at " + x + " (" + unit + ")");
        // The values follow the order of the parameter list: x comes from the row and y, the
        // result, starts at 0.
        EvalResult result = ParseAndEvaluate(formula.c_str(), "x y", {std::stod(x), 0}, UnitNamed(unit));
        ASSERT_TRUE(result.ok) << result.message;
        double want = std::stod(expected);
        // The tolerance is relative: with 1e-12 and an expected 200 the result may be off by
        // 2e-10. An expected 0 makes the bound 0, so such a row must match exactly. A result that
        // is not a number fails, because the comparison is then false.
        EXPECT_LE(std::fabs(result.value - want), std::stod(tolerance) * std::fabs(want))
            << "got " << result.value << ", want " << want;
        ++rows;
    }
    // A shortened or empty table would otherwise pass, since the loop checks only the rows it
    // finds.
    EXPECT_GT(rows, 150);
}

// The unit applies to the argument of the direct functions and to the result of the inverse ones.
// The hyperbolic functions convert their argument too: sinh(1) in degrees is sinh(pi/180).
TEST(Functions, AngularUnits) {
    struct Case {
        const char* formula;
        EXP_ANGULAR_UNITS units;
        double expected;
    };
    // A right angle is 100 grads, so sin(100) is 1 and atan2(1, 1), half a right angle, is 50.
    const Case cases[] = {
        {"y = cos(60)", EXP_DEGREES, 0.5},
        {"y = acos(0)", EXP_DEGREES, 90},
        {"y = cosh(0)", EXP_DEGREES, 1},
        {"y = sinh(1)", EXP_DEGREES, std::sinh(kPi / 180)},
        {"y = tanh(90)", EXP_DEGREES, std::tanh(kPi / 2)},
        {"y = atan2(1, 1)", EXP_GRADS, 50},
        {"y = sin(100)", EXP_GRADS, 1},
        {"y = atan(1)", EXP_RADIANS, kPi / 4},
        // Conversions ignore the unit.
        {"y = d2r(180)", EXP_DEGREES, kPi},
        {"y = d2r(180)", EXP_GRADS, kPi},
        {"y = r2d(3.141592653589793)", EXP_DEGREES, 180},
        {"y = r2d(3.141592653589793)", EXP_GRADS, 180},
        // Functions without angles ignore it too.
        {"y = exp(1)", EXP_DEGREES, std::exp(1.0)},
        // A unit out of the enumeration is radians.
        {"y = sin(1)", static_cast<EXP_ANGULAR_UNITS>(7), std::sin(1.0)},
        {"y = asin(1)", static_cast<EXP_ANGULAR_UNITS>(-1), kPi / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.formula) + " in unit " + std::to_string(c.units));
        EvalResult result = ParseAndEvaluate(c.formula, "y", {0}, c.units);
        ASSERT_TRUE(result.ok) << result.message;
        // The bound is absolute up to 1 and relative above it: cos(60) may miss 0.5 by 1e-13,
        // while r2d may miss 180 by 1.8e-11.
        EXPECT_NEAR(result.value, c.expected, 1e-13 * std::max(1.0, std::fabs(c.expected)));
    }
}

TEST(Functions, UnitIsStoredWithoutCheckAndActsOnLaterEvaluations) {
    Handle handle = MustParse("y = sin(x)", "x y");
    // The setter returns the unit it replaces. A new handle reports radians, and the next call
    // gets back the 7 stored here, which shows that the value is kept as given and not turned into
    // radians when it is set.
    EXPECT_EQ(FormixSetAngularUnits(handle.get(), static_cast<EXP_ANGULAR_UNITS>(7)), EXP_RADIANS);
    EXPECT_EQ(FormixSetAngularUnits(handle.get(), EXP_DEGREES), 7);
    // The handle was parsed before the unit changed, so the unit is looked up when the formula
    // runs and not compiled into it.
    EXPECT_NEAR(Evaluate(handle.get(), {30, 0}).value, 0.5, 1e-15);
    FormixSetAngularUnits(handle.get(), EXP_RADIANS);
    EXPECT_EQ(Evaluate(handle.get(), {30, 0}).value, std::sin(30.0));
}

TEST(Functions, SelectionFunctions) {
    struct Case {
        const char* formula;
        double expected;
    };
    // The condition of if() is compared with zero and not truncated: 0.5 selects the second
    // argument. A condition that is not a number counts as zero and selects the third. fmod takes
    // the sign of the dividend: -7 is -2 * 3 - 1, hence -1 and not 2.
    const Case cases[] = {
        {"y = max(3, 1)", 3},     {"y = max(1, 3)", 3},     {"y = min(3, 1)", 1},
        {"y = min(-1, 3)", -1},   {"y = if(0, 1, 2)", 2},   {"y = if(-1, 1, 2)", 1},
        {"y = if(0.5, 1, 2)", 1}, {"y = if(x, 1, 2)", 2}, // x is not a number
        {"y = fmod(-7, 3)", -1},  {"y = pow(2, 10)", 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        EvalResult result = ParseAndEvaluate(c.formula, "x y", {NAN, 0});
        ASSERT_TRUE(result.ok) << result.message;
        // Exact comparison is intended: the expected values are small integers that a double holds
        // without rounding.
        EXPECT_EQ(result.value, c.expected);
    }
}

TEST(Functions, DomainFaults) {
    struct Case {
        const char* formula;
        int code;
        const char* message; // null: not checked
    };
    // An argument outside a function's domain shares code 205 with a true overflow, so sqrt(-1)
    // reads "Overflow error"; a pole such as ln(0) or y0(0) gives 202. All arguments of if() are
    // computed before one is chosen, so 1e200 * 1e200 fails although the condition selects 2. In
    // pow(-8, 1/3) the exponent is already 0.333..., not a root. In the last case the division by
    // zero comes before the call and is the fault reported.
    const Case cases[] = {
        {"y = sqrt(-1)", 205, "MATH ERROR:  sqrt(-1)\r\nOverflow error"},
        {"y = ln(-1)", 205, "MATH ERROR:  ln(-1)\r\nOverflow error"},
        {"y = ln(0)", 202, "MATH ERROR:  ln(0)\r\nDivide by 0 error"},
        {"y = log10(0)", 202, nullptr},
        {"y = log10(-1)", 205, nullptr},
        {"y = acos(2)", 205, nullptr},
        {"y = asin(-2)", 205, nullptr},
        {"y = exp(1000)", 205, "MATH ERROR:  exp(1000)\r\nOverflow error"},
        {"y = exp(-1000)", 206, "MATH ERROR:  exp(-1000)\r\nUnderflow error"},
        {"y = cosh(1000)", 205, nullptr},
        {"y = sinh(-1000)", 205, nullptr},
        {"y = pow(0, -1)", 202, "MATH ERROR:  pow(0,-1)\r\nDivide by 0 error"},
        {"y = pow(-8, 1/3)", 205, nullptr},
        {"y = pow(10, 400)", 205, nullptr},
        {"y = fmod(1, 0)", 205, "MATH ERROR:  fmod(1,0)\r\nOverflow error"},
        {"y = y0(0)", 202, "MATH ERROR:  y0(0)\r\nDivide by 0 error"},
        {"y = y0(-1)", 205, nullptr},
        {"y = y1(0)", 202, nullptr},
        {"y = yn(2, 0)", 202, "MATH ERROR:  yn(2,0)\r\nDivide by 0 error"},
        {"y = yn(2, -1)", 205, nullptr},
        {"y = if(1, 2, 1e200 * 1e200)", 205, nullptr},
        // Orders the Bessel functions would spend seconds on are refused.
        {"y = jn(1e6, 1)", 301, "MATH ERROR:  jn(1E+06,1)\r\nArgument domain error"},
        {"y = yn(-1e9, 1)", 301, nullptr},
        {"y = jn(1/0 * 0, 1)", 202, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        EvalResult result = ParseAndEvaluate(c.formula, "y", {-7});
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.code, c.code) << result.message;
        // The result variable went in as -7, so reading -7 back shows that a failed evaluation
        // leaves the caller's value alone.
        EXPECT_EQ(result.value, -7);
        if (c.message != nullptr) {
            EXPECT_EQ(result.message, c.message);
        }
    }
}

// Order 100000 is accepted here, while DomainFaults has 1e6 refused with 301. Moving the limit
// below this order breaks this test, and raising it past 1e6 breaks the other.
TEST(Functions, BesselOrdersUpToTheLimitAreComputed) {
    EvalResult result = ParseAndEvaluate("y = jn(100000, 1e6)", "y", {0});
    ASSERT_TRUE(result.ok) << result.message;
    // Equality with the C library's jn holds only while the formula passes order and argument
    // through unchanged.
    EXPECT_EQ(result.value, ::jn(100000, 1e6));
}

TEST(Functions, RandomNumbers) {
    Handle uniform = MustParse("y = randu(x)", "x y");
    Handle normal = MustParse("y = randn(x, 1)", "x y");
    // With a spread of 0 the generator has to return its first argument exactly, whatever it
    // draws.
    Handle fixed = MustParse("y = randn(5, 0)", "y");
    // The extremes start at the opposite ends of the range, so the first draws replace them.
    double lowest = 10, highest = 0, sum = 0;
    double normalLowest = 0, normalHighest = 0;
    const int draws = 2000;
    for (int i = 0; i < draws; ++i) {
        double u = Evaluate(uniform.get(), {10, 0}).value;
        lowest = std::min(lowest, u);
        highest = std::max(highest, u);
        sum += u;
        double g = Evaluate(normal.get(), {0, 0}).value;
        normalLowest = std::min(normalLowest, g);
        normalHighest = std::max(normalHighest, g);
        EXPECT_EQ(Evaluate(fixed.get(), {0}).value, 5);
    }
    // The range is half open: 0 may be drawn, 10 may not.
    EXPECT_GE(lowest, 0);
    EXPECT_LT(highest, 10);
    // One uniform draw over 10 has a standard deviation of about 2.89, so the mean of 2000 has
    // about 0.065. A margin of 0.5 is more than seven of these, which makes a chance failure
    // negligible.
    EXPECT_NEAR(sum / draws, 5, 0.5);
    // A standard normal value lies beyond 6 about twice in a billion draws, so 2000 draws stay
    // inside for practical purposes.
    EXPECT_GE(normalLowest, -6);
    EXPECT_LE(normalHighest, 6);
    EXPECT_LT(normalLowest, -1); // a spread, not a constant
    EXPECT_GT(normalHighest, 1);
}

// The three lists run in parallel: index i in each belongs to the same call. The texts are copied,
// so the log does not depend on how long the enumeration's pointers stay valid.
struct EnumLog {
    std::vector<std::string> names;
    std::vector<int> counts;
    std::vector<std::string> descriptions;
    int stopAtCall = -1; // 1-based; -1 never
};

// The user value carries the address of an EnumLog, which must stay alive until the enumeration
// returns. The call is logged before the decision to stop, so with stopAtCall at 3 the third name
// is still recorded. At -1 the size never matches and every call returns 1 to go on.
int Record(const char* name, int argumentCount, const char* description, intptr_t user) {
    auto* log = reinterpret_cast<EnumLog*>(user);
    log->names.push_back(name);
    log->counts.push_back(argumentCount);
    log->descriptions.push_back(description);
    return static_cast<int>(log->names.size()) == log->stopAtCall ? 0 : 1;
}

TEST(Functions, Enumeration) {
    // Without a callback the function only returns the number of functions; with one it returns 1
    // after a complete run and 0 after a stopped one.
    EXPECT_EQ(FormixEnumFunctions(nullptr, 0), 32);

    EnumLog all;
    EXPECT_EQ(FormixEnumFunctions(Record, reinterpret_cast<intptr_t>(&all)), 1);
    ASSERT_EQ(all.names.size(), 32u);
    EXPECT_EQ(all.names.front(), "acos");
    EXPECT_EQ(all.names.back(), "if");
    EXPECT_EQ(all.counts.back(), 3);
    EXPECT_EQ(all.descriptions.back(), "If X is non-zero, returns Y.  If X is zero, returns Z");
    EXPECT_EQ(all.names[23], "atan2");
    EXPECT_EQ(all.descriptions[23], "Angle (in radians) whose tangent is X divided by Y");
    // Together with the three arguments of if() these counts cover the table: 23 + 8 + 1 = 32. A
    // new builtin has to change the totals here and, if it comes before atan2, the index 23 above.
    EXPECT_EQ(std::count(all.counts.begin(), all.counts.end(), 1), 23);
    EXPECT_EQ(std::count(all.counts.begin(), all.counts.end(), 2), 8);

    EnumLog stopped;
    stopped.stopAtCall = 3;
    EXPECT_EQ(FormixEnumFunctions(Record, reinterpret_cast<intptr_t>(&stopped)), 0);
    EXPECT_EQ(stopped.names.size(), 3u);

    // Every enumerated function is callable with its argument count.
    for (size_t i = 0; i < all.names.size(); ++i) {
        // For atan2 this builds "y = atan2(0.5, 0.5)". The formula is only parsed, so the check is
        // about the name and the argument count and not about the value.
        std::string formula = "y = " + all.names[i] + "(";
        for (int a = 0; a < all.counts[i]; ++a)
            formula += a == 0 ? "0.5" : ", 0.5";
        formula += ")";
        SCOPED_TRACE(formula);
        EXPECT_NE(Parse(formula.c_str(), "y").handle, nullptr);
    }
}

} // namespace
