// The library's texts: the parse messages of its string table, the fixed English
// texts of parameter-list refusals and evaluation errors, and the names that
// evaluation messages give to operations.
#pragma once

#include <platform/base/Module.h>

namespace formix {

// The module this library was loaded as; its string table holds the parse messages.
plat::ModuleHandle LibraryModule();

// Registers the parse messages as the module's string table again (the first
// use of LibraryModule does so; tests that take the table away put it back).
void RegisterParseMessages();

// Ids of the parse messages in the string table.
enum ParseMessage : unsigned {
    kMsgExpectedEqual = 10001,
    kMsgExpectedOpen = 10002,
    kMsgExpectedClose = 10003,
    kMsgMissingArgument = 10004,
    kMsgBadNumber = 10005,
    kMsgUndefinedName = 10006,
    kMsgExpectedOperand = 10007,
    kMsgTrailingText = 10008,
    kMsgTooComplex = 10009,
    kMsgSyntaxError = 10010,
    kMsgTooLong = 10011, // takes the formula's length and the limit, both %d
};

inline constexpr char kTextBlankInput[] = "Blank equation or empty parameter list";
inline constexpr char kTextOutOfMemory[] = "Out of memory";
inline constexpr char kTextInternalError[] = "Internal error";
inline constexpr char kTextMissingString[] = "Missing Error String";
inline constexpr char kTextDuplicateVariable[] = "Duplicate variable name";
inline constexpr char kTextTooManyVariables[] = "Too many variables";
inline constexpr char kTextBadNameStart[] = "Variable name must start with a letter or underscore";
inline constexpr char kTextBadNameChar[] = "Invalid character in variable name";

// The text of an evaluation error code ("Unknown error" for codes of no meaning).
const char* EvalErrorText(int code);

// Name and shown operand count of an operator or built-in opcode (100 to 146),
// or of any other word that is neither a push nor a call.
struct WordName {
    const char* name;
    int operands;
};
WordName OperatorName(unsigned word);

} // namespace formix
