// Helpers the formix tests share: parsing with the outputs captured, owning
// handles, and a registry that is empty again after every test.
#pragma once

#include <formix/Formix.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace formix_test {

struct HandleDeleter {
    void operator()(void* handle) const { FormixDestroyExpression(handle); }
};
using Handle = std::unique_ptr<void, HandleDeleter>;

struct ParseResult {
    Handle handle;
    int code = -1; // -1: not written
    std::string message;
};

inline ParseResult Parse(const char* expression, const char* parameters) {
    ParseResult result;
    char message[FORMIX_MESSAGE_SIZE] = "(not written)";
    result.handle.reset(FormixParseExpression(expression, parameters, &result.code, message));
    result.message = message;
    return result;
}

// The handle of a formula that must parse.
inline Handle MustParse(const char* expression, const char* parameters) {
    ParseResult result = Parse(expression, parameters);
    EXPECT_NE(result.handle, nullptr) << expression << ": " << result.message;
    return std::move(result.handle);
}

inline std::string EvalMessage(void* handle) {
    char message[FORMIX_MESSAGE_SIZE];
    FormixGetEvalError(handle, message, nullptr);
    return message;
}

// The outcome of one evaluation.
struct EvalResult {
    bool ok = false;
    double value = 0.0; // the result variable's element after the call
    int code = 0;
    std::string message;
};

// Evaluates a formula whose result variable is the last of `values`.
inline EvalResult Evaluate(void* handle, std::vector<double> values) {
    EvalResult result;
    result.ok = FormixEvalExpression(handle, values.data()) == 1;
    result.value = values.back();
    char message[FORMIX_MESSAGE_SIZE];
    result.code = FormixGetEvalError(handle, message, nullptr);
    result.message = message;
    return result;
}

// Parses `expression` over `parameters` (its result variable last) and evaluates
// it once with `values`.
inline EvalResult ParseAndEvaluate(const char* expression, const char* parameters, std::vector<double> values,
                                   EXP_ANGULAR_UNITS units = EXP_RADIANS) {
    Handle handle = MustParse(expression, parameters);
    if (handle == nullptr)
        return {};
    FormixSetAngularUnits(handle.get(), units);
    return Evaluate(handle.get(), std::move(values));
}

// Empties the registry of caller functions after each test.
class RegistryTest : public ::testing::Test {
protected:
    void TearDown() override { FormixRegisterFunction(nullptr, 0, nullptr, 0); }
};

} // namespace formix_test
