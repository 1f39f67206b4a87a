// The record behind a formix handle, and the limits of the formula language.
#pragma once

#include <formix/Formix.h>

#include <cstdint>

namespace formix {

inline constexpr int32_t kHandleMagic = 61013; // 0xEE55 while the handle is valid

inline constexpr int kMaxCode = 400;       // code words of one program
inline constexpr int kMaxValues = 200;     // value slots, variables included
inline constexpr int kMaxVariables = 100;  // names of the parameter list
inline constexpr int kMaxExpression = 303; // bytes of formula text
inline constexpr int kMaxNameToken = 47;   // bytes of one name token
inline constexpr int kMaxExponent = 298;   // largest decimal exponent of a number
inline constexpr int kMessageSize = FORMIX_MESSAGE_SIZE;

// Code words. Pushes and calls of registered functions carry their index in the
// low bits; everything else is an operator or a built-in function's opcode.
inline constexpr uint32_t kPushWord = 0x8000;
inline constexpr uint32_t kCallWord = 0x4000;
inline constexpr uint32_t kIndexMask = 0x3FFF;

enum Opcode : uint32_t {
    kNegate = 100,
    kAdd = 101,
    kSubtract = 102,
    kMultiply = 103,
    kDivide = 104,
    kAnd = 105,
    kOr = 106,
    kNot = 107,
    kXor = 108,
    kEqual = 109,
    kNotEqual = 110,
    kLess = 111,
    kLessEqual = 112,
    kGreater = 113,
    kGreaterEqual = 114,
    kFirstBuiltin = 115,
    kLastBuiltin = 146,
};

class Tokenizer;

// The code as the evaluator runs it. Pushes that are operands of the
// arithmetic operator right after them are folded into that operator's step:
// the right operand alone (top OP slot), or both (slot OP slot2, pushed). That
// saves dispatches and trips through the stack for most leaves of a formula.
enum class StepKind : uint16_t {
    Push,
    Add,
    Subtract,
    Multiply,
    Divide,
    Negate,
    AddSlot,
    SubtractSlot,
    MultiplySlot,
    DivideSlot,
    AddSlots,
    SubtractSlots,
    MultiplySlots,
    DivideSlots,
    Word, // any other word, run as it stands in the code
};

struct Step {
    StepKind kind;
    uint16_t position; // of the step's operator (or push) in the code
    uint16_t slot;     // of a push, or of the folded operand (the left one of two)
    uint16_t slot2;    // of the folded right operand of two
};

struct FormulaHandle {
    int32_t magic;
    uint32_t* code; // kMaxCode words
    int codeCount;
    double* values; // kMaxValues slots: the variables, then one per constant
    int valueCount;
    int variableCount;
    char* parameterText; // private copy of the parameter list, names NUL-terminated
    int* nameOffsets;    // kMaxVariables offsets into parameterText, -1 when free
    int resultIndex;
    int errorCode;
    uint32_t failingWord;
    double operandA; // top of the stack when the failing operation began
    double operandB; // the entry below it
    char message[kMessageSize];
    int currentToken;   // only while parsing
    Tokenizer* scanner; // only while parsing
    EXP_ANGULAR_UNITS angularUnits;

    // Which registration each call of a registered function was compiled against
    // (indexed like `code`), so that a call never reaches a function that was
    // replaced or removed after the parse.
    uint64_t* bindings;
    int failingPosition; // index in `code` of the failing word, -1 before any
    Step* steps;         // kMaxCode steps made from `code` after the parse
    int stepCount;
};

// The handle behind `handle`, or null when it is null or lacks the magic.
FormulaHandle* CheckHandle(void* handle);

} // namespace formix
