// Evaluation: operator semantics, the faults it turns into error codes and
// messages, what a failure leaves behind, and the caller's floating-point
// environment.
#include "FormixTesting.h"

#include <testkit/Fixtures.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <stdexcept>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
// Guards the tests that touch the SSE control register, the x87 status word or the trap mask, none
// of which standard C++ gives access to.
#define FORMIX_TEST_X86 1
#endif

using namespace formix_test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One row of a table: the formula is evaluated once with x as given, and either its value or its
// error code is compared.
struct Case {
    const char* formula;
    double x;
    double expected; // when code is 0
    int code;
    const char* message; // null: not checked
};

void Check(const Case& c) {
    SCOPED_TRACE(c.formula);
    // The -7 fills the element of y beforehand. No row expects -7 as a result, so finding it
    // afterwards shows that nothing was written.
    EvalResult result = ParseAndEvaluate(c.formula, "x y", {c.x, -7.0});
    EXPECT_EQ(result.code, c.code) << result.message;
    if (c.code == 0) {
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.value, c.expected);
    } else {
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.value, -7.0) << "a failed evaluation wrote its result";
    }
    if (c.message != nullptr) {
        EXPECT_EQ(result.message, c.message);
    }
}

// The messages name the failing operation and show its operands in formula order, then the reason
// on a second line. A zero divisor gives 202 even for 0/0, and a NaN operand of an arithmetic step
// is reported as an overflow.
TEST(Eval, ArithmeticFaults) {
    const Case cases[] = {
        {"y = 1/x", 0, 0, 202, "MATH ERROR:  Divide(1,0)\r\nDivide by 0 error"},
        {"y = 1/0", 0, 0, 202, "MATH ERROR:  Divide(1,0)\r\nDivide by 0 error"},
        {"y = 0/0", 0, 0, 202, nullptr},
        {"y = x/x", 0, 0, 202, "MATH ERROR:  Divide(0,0)\r\nDivide by 0 error"},
        {"y = 0/5", 0, 0, 0, nullptr},
        {"y = -x", kNaN, 0, 205, "MATH ERROR:  Negation(NAN)\r\nOverflow error"},
        {"y = x + 1", kNaN, 0, 205, "MATH ERROR:  Add(NAN,1)\r\nOverflow error"},
        {"y = x * 1e200", 1e200, 0, 205, "MATH ERROR:  Multiply(1E+200,1E+200)\r\nOverflow error"},
        {"y = x - -x", 1e308, 0, 205, "MATH ERROR:  Subtract(1E+308,-1E+308)\r\nOverflow error"},
        {"y = 1e-200 * x", 1e-200, 0, 206, "MATH ERROR:  Multiply(1E-200,1E-200)\r\nUnderflow error"},
        {"y = x / 1e200", 1e-200, 0, 206, "MATH ERROR:  Divide(1E-200,1E+200)\r\nUnderflow error"},
        // Operands in the order of the formula, whichever way the step takes them.
        {"y = (x + 0) / (x - x)", 2, 0, 202, "MATH ERROR:  Divide(2,0)\r\nDivide by 0 error"},
        {"y = (x + 0) / 0", 2, 0, 202, "MATH ERROR:  Divide(2,0)\r\nDivide by 0 error"},
        {"y = x / 0", 2, 0, 202, "MATH ERROR:  Divide(2,0)\r\nDivide by 0 error"},
        {"y = (x - 1) * 1e200", 1e200, 0, 205, "MATH ERROR:  Multiply(1E+200,1E+200)\r\nOverflow error"},
        // A value that is not finite passes through a formula that only copies it.
        {"y = x", kNaN, kNaN, 0, nullptr},
        {"y = if(x, 1/x, 0)", 0, 0, 202, nullptr}, // both branches are evaluated
    };
    for (const Case& c : cases) {
        // NaN compares unequal to itself, so the equality in Check would fail on a correct result.
        // Such rows are evaluated here instead.
        if (std::isnan(c.expected) && c.code == 0) {
            EvalResult result = ParseAndEvaluate(c.formula, "x y", {c.x, 0});
            EXPECT_TRUE(result.ok);
            EXPECT_TRUE(std::isnan(result.value));
            continue;
        }
        Check(c);
    }
}

// The product 1e-300 * 1e-300 underflows to zero, so "x * x * 0 + 1" would end in a plain 1 if
// only the final value were examined. In the rows with "and", 1e10 alone would give 303. The
// expected 206 shows that the product's condition comes first, on whichever side it stands.
TEST(Eval, TheFirstFaultStopsTheRun) {
    // A trapping unit stops at the first condition raised, even when a later
    // operation raises another one or produces a non-finite result.
    const Case cases[] = {
        {"y = x * x + 1/0", 1e-300, 0, 206, "MATH ERROR:  Multiply(1E-300,1E-300)\r\nUnderflow error"},
        {"y = 1/0 + x * x", 1e-300, 0, 202, "MATH ERROR:  Divide(1,0)\r\nDivide by 0 error"},
        {"y = exp(-1000) + ln(0)", 0, 0, 206, "MATH ERROR:  exp(-1000)\r\nUnderflow error"},
        {"y = x * x * 0 + 1", 1e-300, 0, 206, "MATH ERROR:  Multiply(1E-300,1E-300)\r\nUnderflow error"},
        {"y = (x * x) and 1e10", 1e-300, 0, 206, nullptr},
        {"y = 1e10 and (x * x)", 1e-300, 0, 206, nullptr},
    };
    for (const Case& c : cases)
        Check(c);
}

#ifdef FORMIX_TEST_X86
// 1e-310 lies between zero and the smallest normal double, about 2.2e-308. The x86 units flag such
// an operand when they operate on it, a condition that is not among the standard C++
// floating-point exceptions.
TEST(Eval, DenormalOperands) {
    const Case cases[] = {
        {"y = x * 2", 1e-310, 0, 201, "MATH ERROR:  Multiply(1E-310,2)\r\nDenormalized number"},
        {"y = x", 1e-310, 1e-310, 0, nullptr}, // copied, never operated on
        // Comparisons fail only on such operands, which shows their names.
        {"y = x = 1", 1e-310, 0, 201, "MATH ERROR:  =(1E-310,1)\r\nDenormalized number"},
        {"y = x <> 1", 1e-310, 0, 201, "MATH ERROR:  <>(1E-310,1)\r\nDenormalized number"},
        {"y = x < 1", 1e-310, 0, 201, "MATH ERROR:  <(1E-310,1)\r\nDenormalized number"},
        {"y = x <= 1", 1e-310, 0, 201, "MATH ERROR:  <=(1E-310,1)\r\nDenormalized number"},
        {"y = x > 1", 1e-310, 0, 201, "MATH ERROR:  >(1E-310,1)\r\nDenormalized number"},
        {"y = x >= 1", 1e-310, 0, 201, "MATH ERROR:  >=(1E-310,1)\r\nDenormalized number"},
    };
    for (const Case& c : cases)
        Check(c);
}
#endif

// Operands are rounded to 32-bit signed integers and combined bit by bit: 3 and 5 is 011 & 101,
// which is 1, and not 1 is -2. Both ends of the range are accepted, while one step beyond either
// end, or a NaN, gives 303.
TEST(Eval, LogicalOperators) {
    const Case cases[] = {
        {"y = 3 and 5", 0, 1, 0, nullptr},
        {"y = 2.5 or 0", 0, 3, 0, nullptr}, // rounded half away from zero
        {"y = -2.5 xor 0", 0, -3, 0, nullptr},
        {"y = not 1", 0, -2, 0, nullptr},
        {"y = not 0", 0, -1, 0, nullptr},
        {"y = not -1", 0, 0, 0, nullptr},
        {"y = x and -1", 2147483647.0, 2147483647.0, 0, nullptr},
        {"y = x and -1", -2147483648.0, -2147483648.0, 0, nullptr},
        {"y = 1e10 and 1", 0, 0, 303, "MATH ERROR:  and(1E+10,1)\r\nOverflow range error"},
        {"y = 1 or x", 2147483648.0, 0, 303, "MATH ERROR:  or(1,2.14748E+09)\r\nOverflow range error"},
        {"y = x xor 1", -2147483649.0, 0, 303, "MATH ERROR:  xor(-2.14748E+09,1)\r\nOverflow range error"},
        {"y = not x", 1e10, 0, 303, "MATH ERROR:  not(1E+10)\r\nOverflow range error"},
        {"y = not x", kNaN, 0, 303, "MATH ERROR:  not(NAN)\r\nOverflow range error"},
    };
    for (const Case& c : cases)
        Check(c);
}

// True is -1, all bits set, so that the bitwise "not" turns it into 0. In a formula such as "y = x
// = 1" the first sign assigns and the second compares.
TEST(Eval, Comparisons) {
    // The tolerance for equality grows with the operands. The literal 1.000000000000001 is stored
    // about 1.11e-15 above 1, just outside 1e-15, whereas the 3.000000000000002 row is about
    // 2.2e-15 off and within 3e-15. The rows at 1e-300 and 1e308 matter because a plain tolerance
    // product would be denormal there, and the plain difference of 1e308 and -1e308 would
    // overflow.
    const Case cases[] = {
        {"y = 3 = 3.000000000000002", 0, -1, 0, nullptr}, // within 3 * 1e-15
        {"y = 1 = 1.000000000000001", 0, 0, 0, nullptr},
        {"y = 0 = x", 1e-300, 0, 0, nullptr},
        {"y = 0 = x", 0, -1, 0, nullptr},
        {"y = x = -x", 0, -1, 0, nullptr}, // 0 and -0
        {"y = 2 > 1", 0, -1, 0, nullptr},
        {"y = 2 < 1", 0, 0, 0, nullptr},
        {"y = 1 <= 1", 0, -1, 0, nullptr},
        {"y = 1 >= 2", 0, 0, 0, nullptr},
        {"y = 1 <> 1", 0, 0, 0, nullptr},
        {"y = x <> 1", kNaN, -1, 0, nullptr},
        {"y = x = x", kNaN, 0, 0, nullptr},
        // Tiny and huge operands compare without raising a condition of their own.
        {"y = x = x * 1.0000000000000005", 1e-300, -1, 0, nullptr},
        {"y = x * 1.000000000000002 = x", 1e-300, 0, 0, nullptr},
        {"y = x = -x", 1e308, 0, 0, nullptr},
        // An infinity equals only itself.
        {"y = x = 1", INFINITY, 0, 0, nullptr},
        {"y = x = x", INFINITY, -1, 0, nullptr},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(Eval, FailureLeavesValuesAndASuccessClearsTheError) {
    Handle handle = MustParse("y = 1/x", "x y");
    // 42 marks the result element, so a write by the failing call would show. The same handle then
    // computes 1/4, which is exact in binary and can be compared directly.
    double values[2] = {0, 42};
    EXPECT_EQ(FormixEvalExpression(handle.get(), values), 0);
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 42);
    EXPECT_EQ(FormixGetEvalError(handle.get(), nullptr, nullptr), FORMIX_ERR_DIVIDE_BY_ZERO);
    values[0] = 4;
    EXPECT_EQ(FormixEvalExpression(handle.get(), values), 1);
    EXPECT_EQ(values[0], 4);
    EXPECT_EQ(values[1], 0.25);
    EXPECT_EQ(FormixGetEvalError(handle.get(), nullptr, nullptr), 0);
    EXPECT_EQ(EvalMessage(handle.get()), "No errors");
}

TEST(Eval, ResultVariableMayBeAnInput) {
    // The names are in the order y, x, so y is 1 and x is 5. The result 5 * 2 + 1 replaces the
    // input x, which is also the last element, the one Evaluate reads back.
    EvalResult result = ParseAndEvaluate("x = x * 2 + y", "y x", {1, 5});
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.value, 11);
}

TEST(Eval, NullValuesAreABadAddress) {
    // Created before the evaluation so that it records the message box the call raises.
    testkit::ScriptedMessageBoxes boxes;
    Handle handle = MustParse("y = x", "x y");
    EXPECT_EQ(FormixEvalExpression(handle.get(), nullptr), 0);
    EXPECT_EQ(FormixGetEvalError(handle.get(), nullptr, nullptr), FORMIX_ERR_BAD_ADDRESS);
    EXPECT_EQ(EvalMessage(handle.get()), "MATH ERROR:  Unknown operation\r\nInternal error: bad address");
    // An assertion rather than an expectation, since the next line indexes the first box.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const plat::MessageBoxRequest& box = boxes.Boxes()[0];
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.style, plat::MB_OK);
    // Searching backwards from position 0 can match only at the start, so this compares the prefix
    // and leaves the line number in the text open.
    EXPECT_EQ(box.text.rfind("Internal error\r\nModule: formix_tests, File: Parse.cpp (line ", 0), 0u)
        << box.text;
    // The handle is still good for the next evaluation.
    EXPECT_EQ(Evaluate(handle.get(), {3, 0}).value, 3);
}

// The caller's floating-point environment: evaluation runs in the default one
// and leaves the caller's as it found it.
class FloatEnvironment : public ::testing::Test {
protected:
    void SetUp() override { std::fegetenv(&saved_); }
    // Runs even when an assertion ended the test early, so a changed rounding mode, flag or trap
    // mask does not reach the tests that follow.
    void TearDown() override { std::fesetenv(&saved_); }

private:
    std::fenv_t saved_;
};

TEST_F(FloatEnvironment, CallersRoundingAndFlagsSurvive) {
    Handle third = MustParse("y = 1 / x", "x y");
    Handle underflow = MustParse("y = x * x", "x y");
    // Volatile keeps the division at run time, and it is done before the rounding mode changes.
    // One third rounds down to nearest, so rounding upward would give the next larger double and
    // the comparison below would notice.
    volatile double one = 1.0, three = 3.0;
    const double nearest = one / three;

    // Clears what the division above raised, so that overflow is the only flag set when the
    // evaluations begin.
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_UPWARD);
    std::feraiseexcept(FE_OVERFLOW);
    EvalResult result = Evaluate(third.get(), {3, 0});
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    EXPECT_TRUE(std::fetestexcept(FE_OVERFLOW));
    EXPECT_EQ(result.value, nearest) << "evaluated in the caller's rounding";

    // The caller's raised overflow does not count as the formula's; the
    // formula's underflow does not reach the caller.
    EXPECT_EQ(Evaluate(underflow.get(), {1e-300, 0}).code, FORMIX_ERR_UNDERFLOW);
    // Inexact is masked out, so the check is that overflow is still raised and that underflow,
    // among the others, has not been added.
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT & ~FE_INEXACT), FE_OVERFLOW);
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
}

#ifdef FORMIX_TEST_X86
TEST_F(FloatEnvironment, UnmaskedTrapsOfTheCallerDoNotFire) {
    // Unmasking changes the x87 control word too, which takes the guard's
    // portable path.
    Handle handle = MustParse("y = 1 / x", "x y");
    // From here on a division by zero under the caller's settings would raise SIGFPE and end the
    // test process, so returning from Evaluate at all is part of the test.
    feenableexcept(FE_DIVBYZERO | FE_OVERFLOW);
    EvalResult result = Evaluate(handle.get(), {0, 0});
    // The mask is read before the traps are disabled, and they are disabled before the
    // expectations run, so that the test framework does not execute with live traps.
    int enabled = fegetexcept();
    fedisableexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(result.code, FORMIX_ERR_DIVIDE_BY_ZERO);
    EXPECT_EQ(enabled, FE_DIVBYZERO | FE_OVERFLOW);
}

// Reads the x87 status word alone, so flags held in the SSE unit's separate register cannot be
// mistaken for x87 ones.
unsigned X87Status() {
    unsigned short status;
    __asm__ volatile("fnstsw %0" : "=m"(status));
    return status;
}

// The x87 unit has no instruction that sets a single status flag, so the 28-byte environment is
// stored, changed and loaded again. Loading also brings back the control word, which matters
// because fnstenv masks all exceptions after storing.
void RaiseX87Overflow() {
    struct {
        uint16_t control, reserved0, status, reserved1;
        uint32_t rest[5];
    } env;
    __asm__ volatile("fnstenv %0" : "=m"(env));
    env.status |= FE_OVERFLOW;
    __asm__ volatile("fldenv %0" : : "m"(env));
}

TEST_F(FloatEnvironment, CallersX87FlagsAreNeitherTakenForTheFormulasNorLost) {
    Handle arithmetic = MustParse("y = 1 / x", "x y");
    Handle library = MustParse("y = ln(x)", "x y");
    // Raised only after both formulas are parsed, so the flag is pending for the evaluations
    // alone. One formula divides and the other calls ln.
    RaiseX87Overflow();
    EvalResult plain = Evaluate(arithmetic.get(), {4, 0});
    EvalResult called = Evaluate(library.get(), {1, 0});
    // ln(0) must give the divide-by-zero code even though an overflow flag was already standing
    // when the call began.
    EvalResult failed = Evaluate(library.get(), {0, 0});
    // Taken before any expectation runs, as later floating-point work could alter the flags.
    unsigned status = X87Status();
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_TRUE(plain.ok) << plain.message;
    EXPECT_TRUE(called.ok) << called.message;
    EXPECT_EQ(failed.code, FORMIX_ERR_DIVIDE_BY_ZERO) << failed.message;
    // The low six bits are the x87 exception flags. Overflow must be the only one left, so nothing
    // the formulas raised may remain either.
    EXPECT_EQ(status & 0x3F, static_cast<unsigned>(FE_OVERFLOW));
}

TEST_F(FloatEnvironment, FlushToZeroOfTheCallerDoesNotApply) {
    Handle handle = MustParse("y = x * 2", "x y");
    // With denormals read as zero, 1e-310 * 2 would quietly be 0 and raise no denormal condition.
    // The expected error therefore shows that the caller's setting was not in force during the
    // evaluation.
    unsigned csr = _mm_getcsr();
    _mm_setcsr(csr | 0x8040); // flush to zero, denormals are zero
    EvalResult result = Evaluate(handle.get(), {1e-310, 0});
    // The register is sampled first and put back before the expectations. The sample must still
    // hold both bits, since evaluation has to return the caller's setting.
    unsigned after = _mm_getcsr();
    _mm_setcsr(csr);
    EXPECT_EQ(result.code, FORMIX_ERR_DENORMAL);
    EXPECT_EQ(after & 0x8040, 0x8040u);
}
#endif

} // namespace

namespace {

// Random arithmetic formulas against the same arithmetic done directly: the
// evaluator folds pushes into its steps in several ways, and every way must
// compute what the formula says.
struct RandomFormula {
    std::string text;
    double value;
    bool finite = true; // every intermediate result is finite
};

// Builds the text of a formula and its value side by side, so that each text comes with the result
// that plain C++ arithmetic gives for it.
class FormulaMaker {
public:
    explicit FormulaMaker(unsigned seed) : state_(seed) {}

    RandomFormula Make(int depth, const double* variables) {
        // At depth 0 only the choices 0 and 1, a variable or a constant, are possible, which ends
        // the recursion. Above that, 2 is a negation and 3 to 6 are the binary operators.
        int choice = Next(depth == 0 ? 2 : 7);
        if (choice == 0) {
            // The index picks both the letter and its value, so the array needs at least three
            // elements in the order a, b, c.
            int v = Next(3);
            return {std::string(1, "abc"[v]), variables[v]};
        }
        if (choice == 1) {
            int k = 1 + Next(9);
            return {std::to_string(k), static_cast<double>(k)};
        }
        if (choice == 2) {
            RandomFormula operand = Make(depth - 1, variables);
            return {"-(" + operand.text + ")", -operand.value, operand.finite};
        }
        // Separate statements fix the order of the two calls. Both advance the same state, so
        // another order would give other formulas.
        RandomFormula l = Make(depth - 1, variables);
        RandomFormula r = Make(depth - 1, variables);
        const char* ops[] = {"+", "-", "*", "/"};
        // Choice 5, for example, gives op 2, which is "*" in the table and the product in the
        // chain below. The two must keep the same order.
        int op = choice - 3;
        double value = op == 0   ? l.value + r.value
                       : op == 1 ? l.value - r.value
                       : op == 2 ? l.value * r.value
                                 : l.value / r.value;
        // Parentheses around both operands make the parser group the text exactly as the value was
        // computed. The flag is inherited from the operands because a later step can hide an
        // infinity, as 1 divided by it is 0 again.
        return {"(" + l.text + ")" + ops[op] + "(" + r.text + ")", value,
                l.finite && r.finite && std::isfinite(value)};
    }

private:
    int Next(int n) {
        // A linear congruential step that relies on unsigned wraparound. The result is taken from
        // the upper bits, since the low bits of such a generator repeat after short periods.
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<int>((state_ >> 16) % static_cast<unsigned>(n));
    }
    unsigned state_;
};

TEST(Eval, RandomArithmeticMatchesDirectComputation) {
    const double variables[3] = {1.5, -2.25, 7.0};
    // The fixed seed makes a failing formula come back on the next run.
    FormulaMaker maker(2024);
    int checked = 0;
    for (int i = 0; i < 400; ++i) {
        RandomFormula formula = maker.Make(4, variables);
        // Formulas with an infinite or NaN intermediate value are passed over, as there is no
        // result to compare, and so are very long texts.
        if (!formula.finite || formula.text.size() > 290)
            continue;
        std::string text = "y = " + formula.text;
        SCOPED_TRACE(text);
        EvalResult result =
            ParseAndEvaluate(text.c_str(), "a b c y", {variables[0], variables[1], variables[2], 0});
        // The maker's flag notices infinities and NaN but not underflow, so a formula that stops
        // for that reason is skipped here.
        if (!result.ok && result.code == FORMIX_ERR_UNDERFLOW)
            continue;
        ASSERT_TRUE(result.ok) << result.message;
        // Exact equality is intended: the same double operations in the same order must give the
        // same value.
        EXPECT_EQ(result.value, formula.value);
        ++checked;
    }
    // Keeps the test from passing with little checked, should the skips above begin to drop most
    // of the 400 formulas.
    EXPECT_GT(checked, 300);
}

} // namespace
