// Functions the host registers: naming rules, calls and their protocol, the
// errors they report, and what happens to parsed formulas when the registry
// changes under them.
#include "FormixTesting.h"

#include <testkit/Fixtures.h>

#include <cfenv>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

using namespace formix_test;

namespace {

// Shows the protocol of a registered function: arguments come in an array, the value goes out
// through the pointer, and the return is 0 for success or an error code.
int Twice(double* args, double* result, intptr_t) {
    *result = 2 * args[0];
    return 0;
}

// Has the same signature and argument count as Twice, so swapping the two changes nothing but the
// function pointer and the value.
int Thrice(double* args, double* result, intptr_t) {
    *result = 3 * args[0];
    return 0;
}

// Subtracts its second argument from its first: shows the argument order.
int Difference(double* args, double* result, intptr_t) {
    *result = args[0] - args[1];
    return 0;
}

// Takes the number of arguments from the user value, so a call is valid only if that value does
// not exceed the registered count.
int Sum(double* args, double* result, intptr_t user) {
    *result = std::accumulate(args, args + user, 0.0);
    return 0;
}

// Ignores the argument array, which lets it be registered with no arguments.
int UserValue(double*, double* result, intptr_t user) {
    *result = static_cast<double>(user);
    return 0;
}

// Returns the error code it is given as its argument.
int Fails(double* args, double* result, intptr_t) {
    *result = 0;
    return static_cast<int>(args[0]);
}

// Adds its two arguments to form the code, so g(300, 2) returns 302 and the message has to list
// both of them.
int FailsTwice(double* args, double* result, intptr_t) {
    *result = 0;
    return static_cast<int>(args[0] + args[1]);
}

using RegistryFunctions = RegistryTest;

TEST_F(RegistryFunctions, NamingAndArgumentRules) {
    struct Case {
        const char* name;
        int arguments;
        FormixUserFunction function;
        int expected;
    };
    // A name starts with an ASCII letter or an underscore and goes on with letters, digits or
    // underscores. The argument count runs from 0 to 100, both included. A null name with a count
    // and a function is refused, unlike the call with a null name, no arguments and no function,
    // which empties the registry.
    const Case cases[] = {
        {"a_b", 1, Twice, 1}, {"_x9", 0, UserValue, 1}, {"Top", 100, Sum, 1},   {"1a", 1, Twice, 0},
        {"a-b", 1, Twice, 0}, {"", 1, Twice, 0},        {"a b", 1, Twice, 0},   {"f", -1, Twice, 0},
        {"f", 101, Sum, 0},   {"f", 1, nullptr, 0},     {nullptr, 1, Twice, 0}, {"\xE4\xB8\xAD", 1, Twice, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ(FormixRegisterFunction(c.name, c.arguments, c.function, 0), c.expected);
    }
    // The refusals changed nothing.
    EXPECT_EQ(Parse("y = f(1)", "y").message.substr(0, 24), "变量或函数未定义");
}

TEST_F(RegistryFunctions, CallsPassArgumentsInOrderAndTheUserValue) {
    ASSERT_EQ(FormixRegisterFunction("diff", 2, Difference, 0), 1);
    // The value needs more than 32 bits, so a user value narrowed on its way to the function would
    // show up in the sum.
    ASSERT_EQ(FormixRegisterFunction("user", 0, UserValue, -123456789012LL), 1);
    ASSERT_EQ(FormixRegisterFunction("TWICE", 1, Twice, 0), 1);
    EvalResult result = ParseAndEvaluate("y = diff(10, x) + user() / 1e12 + twice(Twice(x))", "x y", {3, 0});
    ASSERT_TRUE(result.ok) << result.message;
    // With x at 3: diff(10, 3) is 7, user() / 1e12 is -0.123456789012, and the nested doubling
    // gives 12. TWICE is found under two other spellings, so case is ignored for registered names
    // too.
    EXPECT_DOUBLE_EQ(result.value, 7 - 0.123456789012 + 12);
}

TEST_F(RegistryFunctions, ManyArguments) {
    // More arguments than the call keeps room for without the heap.
    std::string formula = "y = s(";
    for (int i = 1; i <= 40; ++i)
        formula += (i > 1 ? "," : "") + std::to_string(i);
    formula += ") + s(";
    for (int i = 1; i <= 40; ++i)
        formula += (i > 1 ? ",x" : "x");
    formula += ")";
    ASSERT_EQ(FormixRegisterFunction("s", 40, Sum, 40), 1);
    EvalResult result = ParseAndEvaluate(formula.c_str(), "x y", {0.5, 0});
    ASSERT_TRUE(result.ok) << result.message;
    // The numbers 1 to 40 add up to 820, and forty times 0.5 is 20. The two calls keep constants
    // and variables apart, and a lost or repeated argument changes the sum.
    EXPECT_EQ(result.value, 820 + 20);
}

TEST_F(RegistryFunctions, ZeroArgumentsAreWrittenWithEmptyParentheses) {
    ASSERT_EQ(FormixRegisterFunction("seven", 0, UserValue, 7), 1);
    EvalResult result = ParseAndEvaluate("y = seven() * seven() - seven()", "y", {0});
    // 7 * 7 - 7 is 42.
    EXPECT_EQ(result.value, 42);
    // With a count of 0 the parser expects the closing parenthesis straight after the opening one,
    // so the mark stands behind the 1.
    EXPECT_EQ(Parse("y = seven(1)", "y").message, "缺少 ')'\r\ny = seven(1 ? )");
    EXPECT_EQ(Parse("y = seven", "y").message, "缺少 '('\r\ny = seven ? ");
}

TEST_F(RegistryFunctions, LongNamesKeepTheirFirst31Characters) {
    std::string name = "abcdefghijklmnopqrstuvwxyz_0123456789"; // 37 characters
    std::string stored = name.substr(0, 31);
    ASSERT_EQ(FormixRegisterFunction(name.c_str(), 1, Twice, 0), 1);
    EXPECT_EQ(ParseAndEvaluate(("y = " + stored + "(x)").c_str(), "x y", {4, 0}).value, 8);
    // Only the stored name is shortened. The formula's 37 characters are compared in full and do
    // not match the 31 that were kept.
    EXPECT_EQ(Parse(("y = " + name + "(x)").c_str(), "x y").handle, nullptr);
    // Registering the long name again replaces the one record it made.
    ASSERT_EQ(FormixRegisterFunction(name.c_str(), 1, Thrice, 0), 1);
    EXPECT_EQ(ParseAndEvaluate(("y = " + stored + "(x)").c_str(), "x y", {4, 0}).value, 12);
}

// A name is bound when the formula is parsed. The older handle keeps the builtin sine, while the
// newer one calls Twice and gets 2 * 0.5 = 1. "Sin" hides "sin" because case is ignored.
TEST_F(RegistryFunctions, ARegisteredNameHidesABuiltinInLaterParses) {
    Handle before = MustParse("y = sin(x)", "x y");
    ASSERT_EQ(FormixRegisterFunction("Sin", 1, Twice, 0), 1);
    Handle after = MustParse("y = sin(x)", "x y");
    EXPECT_EQ(Evaluate(before.get(), {0.5, 0}).value, std::sin(0.5));
    EXPECT_EQ(Evaluate(after.get(), {0.5, 0}).value, 1);
}

TEST_F(RegistryFunctions, ErrorsReportedByAFunction) {
    ASSERT_EQ(FormixRegisterFunction("f", 1, Fails, 0), 1);
    ASSERT_EQ(FormixRegisterFunction("g", 2, FailsTwice, 0), 1);
    struct Case {
        const char* formula;
        int code;
        const char* message;
    };
    // The returned code is passed on as it is, even when it is negative or has no text of its own.
    // The message names the failing call with its arguments, not the whole formula: 1 + f(999)
    // reports f(999).
    const Case cases[] = {
        {"y = f(301)", 301, "MATH ERROR:  f(301)\r\nArgument domain error"},
        {"y = g(300, 2)", 302, "MATH ERROR:  g(300,2)\r\nArgument singularity error"},
        {"y = 1 + f(999)", 999, "MATH ERROR:  f(999)\r\nUnknown error"},
        {"y = f(-5)", -5, "MATH ERROR:  f(-5)\r\nUnknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        EvalResult result = ParseAndEvaluate(c.formula, "y", {-1});
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.value, -1);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.message, c.message);
    }
}

TEST_F(RegistryFunctions, EveryErrorText) {
    // A function can return any code, which shows each code's text.
    ASSERT_EQ(FormixRegisterFunction("f", 1, Fails, 0), 1);
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {101, "Unknown math error"},
        {102, "Busy with another expression"},
        {103, "Internal error"},
        {104, "Internal error: bad address"},
        {201, "Denormalized number"},
        {202, "Divide by 0 error"},
        {203, "Inexact result"},
        {204, "Invalid operation"},
        {205, "Overflow error"},
        {206, "Underflow error"},
        {207, "Stack overflow error"},
        {301, "Argument domain error"},
        {302, "Argument singularity error"},
        {303, "Overflow range error"},
        {304, "Underflow range error"},
        {305, "Total loss of precision"},
        {306, "Partial loss of precision"},
        {100, "Unknown error"},
    };
    // One handle serves all the codes, so each evaluation also has to replace the error left by
    // the one before.
    Handle handle = MustParse("y = f(x)", "x y");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EvalResult result = Evaluate(handle.get(), {static_cast<double>(c.code), 0});
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.message, "MATH ERROR:  f(" + std::to_string(c.code) + ")\r\n" + c.text);
    }
}

// Returns 0, so the call itself counts as a success although its value is infinite.
int Infinite(double*, double* result, intptr_t) {
    *result = INFINITY;
    return 0;
}

TEST_F(RegistryFunctions, AResultThatIsNotFiniteFailsAtTheNextOperation) {
    ASSERT_EQ(FormixRegisterFunction("inf", 0, Infinite, 0), 1);
    EvalResult copied = ParseAndEvaluate("y = inf()", "y", {0});
    // Copying the infinity into y is no arithmetic and passes. The subtraction below is the first
    // operation on it and takes the blame, with the operand written as INF.
    EXPECT_TRUE(copied.ok);
    EXPECT_TRUE(std::isinf(copied.value));
    EvalResult used = ParseAndEvaluate("y = inf() - 1", "y", {0});
    EXPECT_EQ(used.code, FORMIX_ERR_OVERFLOW);
    EXPECT_EQ(used.message, "MATH ERROR:  Subtract(INF,1)\r\nOverflow error");
}

int Underflows(double* args, double* result, intptr_t) {
    // volatile keeps the multiplication at run time. For 1e-300 the product would be 1e-600, far
    // below the smallest double, and raises the underflow flag inside the function although it
    // returns 0.
    volatile double tiny = args[0];
    *result = tiny * tiny;
    return 0;
}

TEST_F(RegistryFunctions, FaultsInsideAFunctionBelongToTheCall) {
    ASSERT_EQ(FormixRegisterFunction("square", 1, Underflows, 0), 1);
    EvalResult inside = ParseAndEvaluate("y = 1 + square(x)", "x y", {1e-300, 0});
    // Without a reported error the underflow still fails the formula and is charged to square, not
    // to the addition that follows it.
    EXPECT_EQ(inside.code, FORMIX_ERR_UNDERFLOW);
    EXPECT_EQ(inside.message, "MATH ERROR:  square(1E-300)\r\nUnderflow error");
    // A fault before the call is the earlier word's, and the function is
    // called only once even though the run is gone over again.
    EvalResult before = ParseAndEvaluate("y = x * x + square(2)", "x y", {1e-300, 0});
    EXPECT_EQ(before.code, FORMIX_ERR_UNDERFLOW);
    EXPECT_EQ(before.message, "MATH ERROR:  Multiply(1E-300,1E-300)\r\nUnderflow error");
}

// Counts the calls of Counted. It outlives a single test, so it has to be set to 0 before the
// evaluation that is measured.
int g_calls = 0;

int Counted(double* args, double* result, intptr_t) {
    ++g_calls;
    *result = args[0];
    return 0;
}

TEST_F(RegistryFunctions, LocatingAFaultCallsNothingTwice) {
    // The fault is seen only after the run; going over it again to find the
    // faulting word takes the functions' results from the first run.
    ASSERT_EQ(FormixRegisterFunction("id", 1, Counted, 0), 1);
    g_calls = 0;
    // The faulty product stands last, so both calls of id are done before the fault occurs.
    EvalResult result = ParseAndEvaluate("y = id(x) + id(randu(1)) + x * x", "x y", {1e-300, 0});
    EXPECT_EQ(result.code, FORMIX_ERR_UNDERFLOW);
    EXPECT_EQ(result.message, "MATH ERROR:  Multiply(1E-300,1E-300)\r\nUnderflow error");
    // One call for each id in the formula; 4 would mean that the search for the fault had called
    // them again.
    EXPECT_EQ(g_calls, 2);
}

TEST_F(RegistryFunctions, ReplacedOrRemovedFunctionsFailCleanly) {
    // An evaluation that meets a missing registration also shows a message box. This object has to
    // exist before the first such evaluation so that the boxes are collected and can be checked.
    testkit::ScriptedMessageBoxes boxes;
    ASSERT_EQ(FormixRegisterFunction("f", 1, Twice, 0), 1);
    Handle handle = MustParse("y = f(x)", "x y");
    EXPECT_EQ(Evaluate(handle.get(), {2, 0}).value, 4);

    // The same registration again changes nothing.
    ASSERT_EQ(FormixRegisterFunction("F", 1, Twice, 0), 1);
    // The formula survives because name, count, function and user value are all the same; "F"
    // differs only in case.
    EXPECT_EQ(Evaluate(handle.get(), {2, 0}).value, 4);
    EXPECT_TRUE(boxes.Boxes().empty());

    struct Change {
        const char* what;
        void (*apply)();
    };
    // Each change invalidates the formula even where the value would be the same: Twice never
    // reads its user value, yet going from 0 to 5 is enough.
    const Change changes[] = {
        {"other function", [] { FormixRegisterFunction("f", 1, Thrice, 0); }},
        {"other user value", [] { FormixRegisterFunction("f", 1, Twice, 5); }},
        {"other argument count", [] { FormixRegisterFunction("f", 2, Difference, 0); }},
        {"registry emptied", [] { FormixRegisterFunction(nullptr, 0, nullptr, 0); }},
        {"emptied and filled again",
         [] {
             // The same registration comes back after the emptying, but a formula parsed before it
             // stays invalid.
             FormixRegisterFunction(nullptr, 0, nullptr, 0);
             FormixRegisterFunction("f", 1, Twice, 0);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // Each round starts from an emptied registry and parses anew, so a change cannot carry
        // over into the next one.
        FormixRegisterFunction(nullptr, 0, nullptr, 0);
        FormixRegisterFunction("f", 1, Twice, 0);
        Handle bound = MustParse("y = 1 + f(x)", "x y");
        change.apply();
        // Boxes pile up over the rounds. The count taken before the evaluation is the index of the
        // first box this round adds.
        size_t shown = boxes.Boxes().size();
        EvalResult result = Evaluate(bound.get(), {2, -1});
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.value, -1);
        EXPECT_EQ(result.code, FORMIX_ERR_INTERNAL);
        EXPECT_EQ(result.message, "MATH ERROR:  Unknown registered function\r\nInternal error");
        // Has to stop the test on failure, since the next check indexes the list with shown.
        ASSERT_GT(boxes.Boxes().size(), shown);
        EXPECT_NE(boxes.Boxes()[shown].text.find("File: userfunc.cpp"), std::string::npos)
            << boxes.Boxes()[shown].text;
    }
}

TEST_F(RegistryFunctions, EmptyingKeepsRegistrationWorking) {
    ASSERT_EQ(FormixRegisterFunction("f", 1, Twice, 0), 1);
    // Emptying reports 1, as a successful registration does.
    EXPECT_EQ(FormixRegisterFunction(nullptr, 0, nullptr, 0), 1);
    EXPECT_EQ(Parse("y = f(1)", "y").handle, nullptr);
    ASSERT_EQ(FormixRegisterFunction("g", 1, Thrice, 0), 1);
    EXPECT_EQ(ParseAndEvaluate("y = g(2)", "y", {0}).value, 6);
}

// Nested evaluation from inside a registered function.
void* g_inner = nullptr;
// Filled by EvaluatesInner during the outer run and read by the test afterwards, as the function's
// own result has no room for them.
int g_innerResult = 0;
int g_innerCode = 0;

// Keeps the inner outcome to itself and returns 0, so the outer formula goes on whatever happened
// inside. g_inner must be set before the call, and the array has two slots because both inner
// formulas are parsed over "x y".
int EvaluatesInner(double* args, double* result, intptr_t) {
    double values[2] = {1, 0};
    g_innerResult = FormixEvalExpression(g_inner, values);
    g_innerCode = FormixGetEvalError(g_inner, nullptr, nullptr);
    *result = args[0];
    return 0;
}

TEST_F(RegistryFunctions, NestedEvaluationIsRefusedAsBusy) {
    ASSERT_EQ(FormixRegisterFunction("nest", 1, EvaluatesInner, 0), 1);
    Handle outer = MustParse("y = nest(x) + 1", "x y");
    Handle other = MustParse("y = x", "x y");
    // The inner handle is first another formula and then the running one itself. Both are refused,
    // so the busy mark covers all handles and not just the one in use.
    for (void* inner : {other.get(), outer.get()}) {
        g_inner = inner;
        EvalResult result = Evaluate(outer.get(), {2, 0});
        EXPECT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.value, 3);
        // When inner and outer are the same handle, the busy error was recorded on it during the
        // run; finishing the outer evaluation has to set it back to 0.
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(g_innerResult, 0);
        EXPECT_EQ(g_innerCode, FORMIX_ERR_BUSY);
    }
    EXPECT_EQ(Evaluate(other.get(), {5, 0}).value, 5); // the mark is gone
}

int Throws(double*, double*, intptr_t) {
    throw std::runtime_error("from the host");
}

TEST_F(RegistryFunctions, AnExceptionPassesToTheCallerAndLeavesNothingBehind) {
    ASSERT_EQ(FormixRegisterFunction("boom", 0, Throws, 0), 1);
    Handle handle = MustParse("y = 1 + boom()", "y");
    int rounding = std::fegetround();
    // A mode other than the usual one, so that an evaluation left by an exception without
    // restoring the caller's rounding would be noticed.
    std::fesetround(FE_DOWNWARD);
    double values[1] = {0};
    EXPECT_THROW(FormixEvalExpression(handle.get(), values), std::runtime_error);
    EXPECT_EQ(std::fegetround(), FE_DOWNWARD);
    // Puts back the mode found at the start, so the evaluation below and later tests do not run
    // with downward rounding.
    std::fesetround(rounding);
    EXPECT_EQ(ParseAndEvaluate("y = 2", "y", {0}).value, 2); // not busy
}

} // namespace
