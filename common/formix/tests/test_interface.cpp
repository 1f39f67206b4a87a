// The exported functions: handles, their validity checks, the parse outputs and
// exhausted memory.
#include "Alloc.h"
#include "FormixTesting.h"
#include "Formula.h"

#include <cstring>

using namespace formix_test;

namespace {

TEST(Interface, NullTextsAreRefusedAsBlank) {
    struct Case {
        const char* expression;
        const char* parameters;
    };
    // One null text is enough for the refusal, whichever of the two it is.
    for (const Case& c : {Case{nullptr, "x"}, Case{"y = 1", nullptr}, Case{nullptr, nullptr}}) {
        ParseResult result = Parse(c.expression, c.parameters);
        EXPECT_EQ(result.handle, nullptr);
        EXPECT_EQ(result.code, FORMIX_PARSE_EXPRESSION_ERROR);
        EXPECT_EQ(result.message, "Blank equation or empty parameter list");
    }
}

TEST(Interface, OutputsAreOptionalAndUntouchedOnSuccess) {
    // The formula is faulty on purpose: a refusal is when the code and the message would be
    // written, and here both pointers are null.
    EXPECT_EQ(FormixParseExpression("y = x +", "x y", nullptr, nullptr), nullptr);
    ParseResult result = Parse("y = x + 1", "x y");
    ASSERT_NE(result.handle, nullptr);
    // Parse hands in -1 and "(not written)", so finding them again shows that a successful parse
    // writes to neither output.
    EXPECT_EQ(result.code, -1);
    EXPECT_EQ(result.message, "(not written)");
}

TEST(Interface, FreshHandleHasNoErrorAndRadians) {
    Handle handle = MustParse("y = x", "x y");
    // Both outputs may be null; the return value alone then gives the code.
    EXPECT_EQ(FormixGetEvalError(handle.get(), nullptr, nullptr), 0);
    EXPECT_EQ(EvalMessage(handle.get()), "No errors");
    EXPECT_EQ(FormixSetAngularUnits(handle.get(), EXP_DEGREES), EXP_RADIANS);
    EXPECT_EQ(FormixSetAngularUnits(handle.get(), EXP_GRADS), EXP_DEGREES);
}

TEST(Interface, InvalidHandlesAreIgnored) {
    // A real record with a wrong mark, so the check can read the field. It lives on the stack: if
    // the mark were not tested, FormixDestroyExpression would try to free memory that never came
    // from the heap.
    formix::FormulaHandle fake{};
    fake.magic = 12345;
    for (void* handle : {static_cast<void*>(nullptr), static_cast<void*>(&fake)}) {
        double values[2] = {1, 2};
        char message[FORMIX_MESSAGE_SIZE] = "untouched";
        FormixDestroyExpression(handle);
        // An ignored handle returns 0, the same as a failed evaluation, and the values stay as
        // they were.
        EXPECT_EQ(FormixEvalExpression(handle, values), 0);
        EXPECT_EQ(FormixGetEvalError(handle, message, nullptr), 0);
        EXPECT_STREQ(message, "untouched");
        EXPECT_EQ(FormixSetAngularUnits(handle, EXP_GRADS), 0);
        EXPECT_EQ(values[1], 2);
    }
    EXPECT_EQ(fake.magic, 12345);
}

TEST(Interface, ExhaustedMemory) {
    // The record is the first block: without it nothing is written. Any later
    // block failing gives "Out of memory"; nothing leaks either way.
    for (int succeeding = 0; succeeding <= 6; ++succeeding) {
        SCOPED_TRACE(succeeding);
        formix::FailAllocationsAfter(succeeding);
        ParseResult result = Parse("y = x", "x y");
        // The limit is lifted right after the parse, so it cannot reach the evaluation below or
        // later tests.
        formix::FailAllocationsAfter(-1);
        if (succeeding == 0) {
            EXPECT_EQ(result.handle, nullptr);
            EXPECT_EQ(result.code, -1);
            EXPECT_EQ(result.message, "(not written)");
        } else if (result.handle == nullptr) {
            // The test does not fix how many blocks a parse takes. Each count above 0 has to end
            // in this error or in a handle that works.
            EXPECT_EQ(result.code, FORMIX_PARSE_SETUP_ERROR);
            EXPECT_EQ(result.message, "Out of memory");
        } else {
            EXPECT_EQ(Evaluate(result.handle.get(), {3, 0}).value, 3);
        }
    }
}

TEST(Interface, MessagesNeverOverrunTheirBuffer) {
    // A long parameter list with a refused name near its end: the message is
    // only the text, and a long formula's message is cut at 511 bytes.
    std::string list(600, 'a');
    list += " 1";
    ParseResult refused = Parse("y = 1", list.c_str());
    EXPECT_EQ(refused.message, "Variable name must start with a letter or underscore");

    std::string formula = "y = " + std::string(600, 'x');
    // The 16 extra bytes hold '#', so a write past the promised size changes the byte checked
    // last.
    char message[FORMIX_MESSAGE_SIZE + 16];
    std::memset(message, '#', sizeof message);
    EXPECT_EQ(FormixParseExpression(formula.c_str(), "y", nullptr, message), nullptr);
    // The formula has 604 characters, more than the message can hold, so the cut must still leave
    // room for the terminator.
    EXPECT_EQ(std::strlen(message), 511u);
    EXPECT_EQ(message[FORMIX_MESSAGE_SIZE], '#');
}

} // namespace
