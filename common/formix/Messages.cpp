/*
 * Keeps the library's message tables and looks texts up in them. Parse messages go through the
 * platform's string table under this module's handle, and the parser loads them by id; evaluation
 * error texts and operator names are read straight from static arrays. A lookup that matches
 * nothing returns a fallback text, not null.
 */
#include "Messages.h"

#include "Builtins.h"
#include "Formula.h"

#include <platform/base/StringTable.h>

namespace formix {

namespace {

// The parser formats the kMsgTooLong text with two ints, the length first, so a reworded text must
// keep both %d in that order. An id that loads as empty is reported as kTextMissingString.
const plat::StringEntry kParseMessages[] = {
    {kMsgExpectedEqual, "缺少 '='"},
    {kMsgExpectedOpen, "缺少 '('"},
    {kMsgExpectedClose, "缺少 ')'"},
    {kMsgMissingArgument, "缺少函数参数"},
    {kMsgBadNumber, "非法编号"},
    {kMsgUndefinedName, "变量或函数未定义"},
    {kMsgExpectedOperand, "需要变量或函数名"},
    {kMsgTrailingText, "需要更多术语"},
    {kMsgTooComplex, "表达式太复杂"},
    {kMsgSyntaxError, "语法错误"},
    {kMsgTooLong, "表达式太长: %d 个字符, 最多 %d 个"},
};

struct CodeText {
    int code;
    const char* text;
};

const CodeText kEvalErrorTexts[] = {
    {FORMIX_ERR_NONE, "No errors"},
    {FORMIX_ERR_UNKNOWN_MATH, "Unknown math error"},
    {FORMIX_ERR_BUSY, "Busy with another expression"},
    {FORMIX_ERR_INTERNAL, "Internal error"},
    {FORMIX_ERR_BAD_ADDRESS, "Internal error: bad address"},
    {FORMIX_ERR_DENORMAL, "Denormalized number"},
    {FORMIX_ERR_DIVIDE_BY_ZERO, "Divide by 0 error"},
    {FORMIX_ERR_INEXACT, "Inexact result"},
    {FORMIX_ERR_INVALID, "Invalid operation"},
    {FORMIX_ERR_OVERFLOW, "Overflow error"},
    {FORMIX_ERR_UNDERFLOW, "Underflow error"},
    {FORMIX_ERR_STACK_OVERFLOW, "Stack overflow error"},
    {FORMIX_ERR_DOMAIN, "Argument domain error"},
    {FORMIX_ERR_SINGULARITY, "Argument singularity error"},
    {FORMIX_ERR_RANGE_OVERFLOW, "Overflow range error"},
    {FORMIX_ERR_RANGE_UNDERFLOW, "Underflow range error"},
    {FORMIX_ERR_TOTAL_LOSS, "Total loss of precision"},
    {FORMIX_ERR_PARTIAL_LOSS, "Partial loss of precision"},
};

// Operators in opcode order, from kNegate.
const WordName kOperatorNames[] = {
    {"Negation", 1}, {"Add", 2}, {"Subtract", 2}, {"Multiply", 2}, {"Divide", 2},
    {"and", 2},      {"or", 2},  {"not", 1},      {"xor", 2},      {"=", 2},
    {"<>", 2},       {"<", 2},   {"<=", 2},       {">", 2},        {">=", 2},
};
// 115 - 100 = 15 names: an operator added without its name stops the build. The order is not
// checked.
static_assert(sizeof kOperatorNames / sizeof kOperatorNames[0] == kFirstBuiltin - kNegate);

} // namespace

// The first use of the library's module registers its messages, which stay
// registered until the library is unloaded.
plat::ModuleHandle LibraryModule() {
    static const plat::ModuleHandle module = PLAT_THIS_MODULE();
    // Initialised once, after `module`, whose handle it needs.
    static const plat::StringTableRegistration registration(module, kParseMessages);
    return module;
}

void RegisterParseMessages() {
    plat::RegisterStringTable(LibraryModule(), kParseMessages,
                              sizeof kParseMessages / sizeof kParseMessages[0]);
}

const char* EvalErrorText(int code) {
    for (const CodeText& entry : kEvalErrorTexts)
        if (entry.code == code)
            return entry.text;
    return "Unknown error";
}

WordName OperatorName(unsigned word) {
    // Evaluate leaves failingWord at 0 when no word failed.
    if (word == 0)
        return {"Unknown operation", 0};
    // The opcode's distance from kNegate is the index: 103 gives entry 3, "Multiply" with 2
    // operands.
    if (word >= kNegate && word < kFirstBuiltin)
        return kOperatorNames[word - kNegate];
    if (word >= kFirstBuiltin && word <= kLastBuiltin) {
        const BuiltinFunction& function = Builtin(word);
        return {function.name, function.argumentCount};
    }
    // Reached by 1 to 99 and by words above 146, which includes pushes and calls, since their flag
    // bits make them at least 0x4000.
    return {"Unknown function", 0};
}

} // namespace formix
