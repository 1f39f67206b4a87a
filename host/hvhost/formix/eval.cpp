// hvhost eval: evaluates one expression through formix, the way the host
// evaluates a formula typed by the user.
#include "Command.h"

#include <formix/Formix.h>
#include <platform/base/Numbers.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kUsage[] = "usage: hvhost eval 'EXPR' [--degrees|--radians|--grads] [--var NAME=VALUE ...]\n"
                          "\n"
                          "Evaluates EXPR as the formula 'result = EXPR' over the variables given with\n"
                          "--var and prints the value with 17 significant digits. Angles of the\n"
                          "trigonometric functions are in radians unless --degrees or --grads is given.\n"
                          "\n"
                          "  hvhost eval 'sin(x) * 2' --degrees --var x=30\n";

// Serves as the assigned variable in the formula, as the last parameter name and as the name --var
// may not use, so the three stay in step.
constexpr char kResultName[] = "result";

struct Variable {
    std::string name;
    double value;
};

struct Request {
    std::string expression;
    EXP_ANGULAR_UNITS units = EXP_RADIANS;
    std::vector<Variable> variables;
};

// The whole text has to be a number: "2.5x" stops at the x, ptr falls short of end and the text is
// refused, as are an empty text and a value out of double's range. The decimal point is '.' in any
// locale.
bool ParseNumber(const std::string& text, double& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// Setting bit 0x20 folds ASCII letters to lower case. It also merges some punctuation, which does
// no harm while b consists of letters only, as kResultName does.
bool SameNameIgnoringCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20))
            return false;
    return true;
}

// Fills the request from the arguments; an empty text on success, else the complaint.
std::string ReadArguments(const hvhost::Args& args, Request& request) {
    bool haveExpression = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--degrees") {
            request.units = EXP_DEGREES;
        } else if (arg == "--radians") {
            request.units = EXP_RADIANS;
        } else if (arg == "--grads") {
            request.units = EXP_GRADS;
        } else if (arg == "--var") {
            // Steps onto the option's value, so the loop does not read it again as an argument of
            // its own.
            if (++i == args.size())
                return "--var needs NAME=VALUE";
            const std::string& assignment = args[i];
            // Splits at the first '=': "x=30" gives the name x and the value 30, while "=30" has
            // no name and is refused.
            size_t equal = assignment.find('=');
            Variable variable;
            if (equal == std::string::npos || equal == 0 ||
                !ParseNumber(assignment.substr(equal + 1), variable.value))
                return "bad variable '" + assignment + "' (NAME=VALUE expected)";
            variable.name = assignment.substr(0, equal);
            if (SameNameIgnoringCase(variable.name, kResultName))
                return "the name 'result' is taken by the value of the expression";
            request.variables.push_back(variable);
        } else if (arg.rfind("--", 0) == 0) { // a single '-' starts an expression such as -x
            return "unknown option " + arg;
        } else if (!haveExpression) {
            request.expression = arg;
            haveExpression = true;
        } else {
            return "more than one expression";
        }
    }
    if (!haveExpression)
        return "no expression";
    return {};
}

// Seventeen significant digits are enough to read the same double back.
std::string FormatValue(double value) {
    return plat::FormatDouble(value, 17, 'g');
}

int Run(const hvhost::Args& args) {
    Request request;
    std::string complaint = ReadArguments(args, request);
    if (!complaint.empty())
        return hvhost::UsageError("eval", complaint);

    // Names and values are built in the same order, since the evaluator matches them by position.
    // The example from the usage text gives the names "x result", the values 30 and 0, and the
    // formula "result = sin(x) * 2"; after evaluation in degrees the last value is about 1.
    std::string parameters;
    std::vector<double> values;
    for (const Variable& variable : request.variables) {
        parameters += variable.name + " ";
        values.push_back(variable.value);
    }
    parameters += kResultName;
    values.push_back(0.0);
    std::string formula = std::string(kResultName) + " = " + request.expression;

    int code = 0;
    char message[FORMIX_MESSAGE_SIZE];
    void* handle = FormixParseExpression(formula.c_str(), parameters.c_str(), &code, message);
    if (handle == nullptr) {
        std::fprintf(stderr, "hvhost eval: %s\n", message);
        return hvhost::kFailed;
    }
    // The units belong to the parsed handle, so they are set after parsing and before the
    // evaluation that uses them.
    FormixSetAngularUnits(handle, request.units);
    int ok = FormixEvalExpression(handle, values.data());
    // The error text is fetched while the handle still exists; the handle is then destroyed on
    // both outcomes, before anything is printed.
    if (!ok)
        FormixGetEvalError(handle, message, nullptr);
    FormixDestroyExpression(handle);
    if (!ok) {
        std::fprintf(stderr, "hvhost eval: %s\n", message);
        return hvhost::kFailed;
    }
    std::printf("%s\n", FormatValue(values.back()).c_str());
    return hvhost::kOk;
}

const hvhost::Registration reg{{"eval", "evaluates an expression (formix)", kUsage, Run}};

} // namespace
