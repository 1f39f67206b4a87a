// The parser, which compiles a formula by recursive descent into postfix code,
// and the evaluator, which runs that code on a value stack.
#include "Parse.h"

#include "Builtins.h"
#include "CharClass.h"
#include "FloatEnv.h"
#include "InternalError.h"
#include "Messages.h"
#include "Tokenizer.h"
#include "userfunc.h"

#include <platform/base/StringTable.h>
#include <platform/base/Text.h>

#include <cmath>
#include <cstring>
#include <string>

namespace formix {

// ---------------------------------------------------------------------------
// Parameter list

namespace {

bool FailParameters(ParameterFailure& failure, const char* text, int offset) {
    failure = ParameterFailure{text, offset};
    return false;
}

int FindVariable(const FormulaHandle& handle, const char* name) {
    for (int i = 0; i < handle.variableCount; ++i)
        if (SameName(handle.parameterText + handle.nameOffsets[i], name))
            return i;
    return -1;
}

} // namespace

bool ParseParameters(FormulaHandle& handle, ParameterFailure& failure) {
    for (int i = 0; i < kMaxVariables; ++i)
        handle.nameOffsets[i] = -1;
    char* text = handle.parameterText;
    int at = 0;
    while (text[at] != '\0') {
        while (IsSpace(text[at]))
            ++at;
        if (!IsNameStart(text[at]))
            return FailParameters(failure, kTextBadNameStart, at);
        int start = at;
        for (; text[at] != '\0' && !IsSpace(text[at]); ++at)
            if (!IsNameChar(text[at]))
                return FailParameters(failure, kTextBadNameChar, at);
        bool more = text[at] != '\0';
        text[at] = '\0';
        if (FindVariable(handle, text + start) >= 0)
            return FailParameters(failure, kTextDuplicateVariable, start);
        if (handle.variableCount == kMaxVariables)
            return FailParameters(failure, kTextTooManyVariables, start);
        handle.nameOffsets[handle.variableCount++] = start;
        handle.values[handle.valueCount++] = 0.0;
        if (more)
            ++at;
    }
    return true;
}

void BuildParameterMessage(const ParameterFailure& failure, const char* parameters, char* out) {
    std::string message = failure.text;
    size_t listLength = std::strlen(parameters);
    if (message.size() + listLength < static_cast<size_t>(kMessageSize) - 6) {
        size_t at = static_cast<size_t>(failure.offset);
        message.append("\r\n").append(parameters, at).append(" ? ").append(parameters + at);
    }
    plat::CopyTruncated(out, kMessageSize, message.c_str());
}

// ---------------------------------------------------------------------------
// Formula

namespace {

// Builds a parse message: the text, a line break, and the formula with " ? "
// in front of the position of the failure.
void BuildParseMessage(const std::string& head, const char* formula, size_t length, size_t at, char* out) {
    std::string message = head;
    message.append("\r\n").append(formula, at);
    if (message.size() + 3 <= static_cast<size_t>(kMessageSize) - 1)
        message.append(" ? ");
    message.append(formula + at, length - at);
    plat::CopyTruncated(out, kMessageSize, message.c_str());
}

std::string LoadParseMessage(unsigned id) {
    char text[kMessageSize];
    if (plat::LoadString(LibraryModule(), id, text, sizeof text) == 0)
        return {};
    return text;
}

struct LevelOperator {
    Token token;
    Opcode opcode;
};

// The two-operand levels, lowest precedence first; below the last come primaries.
const LevelOperator kLogicalOperators[] = {{Token::And, kAnd}, {Token::Or, kOr}, {Token::Xor, kXor}};
const LevelOperator kComparisonOperators[] = {
    {Token::Equal, kEqual},         {Token::NotEqual, kNotEqual}, {Token::Less, kLess},
    {Token::LessEqual, kLessEqual}, {Token::Greater, kGreater},   {Token::GreaterEqual, kGreaterEqual},
};
const LevelOperator kSumOperators[] = {{Token::Plus, kAdd}, {Token::Minus, kSubtract}};
const LevelOperator kProductOperators[] = {{Token::Times, kMultiply}, {Token::Divide, kDivide}};

struct Level {
    const LevelOperator* operators;
    int count;
};

template <size_t N> constexpr Level MakeLevel(const LevelOperator (&operators)[N]) {
    return Level{operators, static_cast<int>(N)};
}

const Level kLevels[] = {MakeLevel(kLogicalOperators), MakeLevel(kComparisonOperators),
                         MakeLevel(kSumOperators), MakeLevel(kProductOperators)};
constexpr int kLevelCount = sizeof kLevels / sizeof kLevels[0];

class Parser {
public:
    Parser(FormulaHandle& handle, Tokenizer& scanner) : handle_(handle), scanner_(scanner) {}

    // 0, or the id of the message of the first error found.
    unsigned Run() {
        if (!Formula())
            return error_;
        return 0;
    }

private:
    bool Fail(unsigned id) {
        error_ = id;
        return false;
    }

    bool Advance() {
        Token token = Token::End;
        unsigned error = 0;
        if (!scanner_.Next(token, error))
            return Fail(error);
        token_ = token;
        handle_.currentToken = static_cast<int>(token);
        return true;
    }

    bool Formula();
    bool Expression(int level);
    bool Primary();
    bool NamedPrimary();
    bool Call(const char* name);
    bool Arguments(int count);
    bool Emit(uint32_t word, int operands);
    bool EmitConstant(double value);

    FormulaHandle& handle_;
    Tokenizer& scanner_;
    Token token_ = Token::End;
    unsigned error_ = 0;
    int depth_ = 0; // stack entries the code emitted so far leaves
};

bool Parser::Formula() {
    if (!Advance())
        return false;
    if (token_ != Token::Name)
        return Fail(kMsgExpectedOperand);
    int result = FindVariable(handle_, scanner_.Name());
    if (result < 0)
        return Fail(kMsgUndefinedName);
    handle_.resultIndex = result;
    if (!Advance())
        return false;
    if (token_ != Token::Equal)
        return Fail(kMsgExpectedEqual);
    if (!Advance() || !Expression(0))
        return false;
    if (token_ != Token::End)
        return Fail(kMsgTrailingText);
    if (depth_ != 1) { // the grammar cannot leave anything else
        FORMIX_INTERNAL_ERROR();
        return Fail(kMsgTooComplex);
    }
    return true;
}

// One two-operand level: operands of the next level joined left to right.
bool Parser::Expression(int level) {
    if (level == kLevelCount)
        return Primary();
    if (!Expression(level + 1))
        return false;
    for (;;) {
        const Level& ops = kLevels[level];
        const LevelOperator* found = nullptr;
        for (int i = 0; i < ops.count; ++i)
            if (ops.operators[i].token == token_)
                found = &ops.operators[i];
        if (found == nullptr)
            return true;
        if (!Advance() || !Expression(level + 1) || !Emit(found->opcode, 2))
            return false;
    }
}

bool Parser::Primary() {
    switch (token_) {
    case Token::Minus:
        return Advance() && Primary() && Emit(kNegate, 1);
    case Token::Not:
        // not takes the whole logical level to its right: not a or b is not (a or b).
        return Advance() && Expression(0) && Emit(kNot, 1);
    case Token::Open:
        if (!Advance() || !Expression(0))
            return false;
        if (token_ != Token::Close)
            return Fail(kMsgExpectedClose);
        return Advance();
    case Token::Number:
        return EmitConstant(scanner_.Number()) && Advance();
    case Token::Name:
        return NamedPrimary();
    default:
        return Fail(kMsgExpectedOperand);
    }
}

bool Parser::NamedPrimary() {
    char name[kMaxNameToken + 1];
    std::memcpy(name, scanner_.Name(), sizeof name);
    if (!Advance())
        return false;
    if (token_ == Token::Open)
        return Call(name);
    int variable = FindVariable(handle_, name);
    if (variable >= 0)
        return Emit(kPushWord + static_cast<uint32_t>(variable), 0);
    Binding binding{};
    if (FindRegistered(name, binding) || FindBuiltin(name) != nullptr)
        return Fail(kMsgExpectedOpen);
    return Fail(kMsgUndefinedName);
}

// A registered function hides a built-in one of the same name.
bool Parser::Call(const char* name) {
    Binding binding{};
    bool registered = FindRegistered(name, binding);
    const BuiltinFunction* builtin = registered ? nullptr : FindBuiltin(name);
    if (!registered && builtin == nullptr)
        return Fail(kMsgUndefinedName);
    if (!Advance())
        return false;
    if (!Arguments(registered ? binding.argumentCount : builtin->argumentCount))
        return false;
    if (!registered)
        return Emit(builtin->opcode, builtin->argumentCount);
    if (!Emit(kCallWord + static_cast<uint32_t>(binding.position), binding.argumentCount))
        return false;
    handle_.bindings[handle_.codeCount - 1] = binding.serial;
    return true;
}

// The arguments after the open parenthesis, and the closing one.
bool Parser::Arguments(int count) {
    for (int i = 0; i < count; ++i) {
        if (!Expression(0))
            return false;
        if (i == count - 1)
            break;
        if (token_ != Token::Comma)
            return Fail(kMsgMissingArgument);
        if (!Advance())
            return false;
    }
    if (token_ != Token::Close)
        return Fail(kMsgExpectedClose);
    return Advance();
}

// Emits a word that takes `operands` entries off the stack and leaves one. The
// evaluator relies on this count: it does not check the stack at run time.
bool Parser::Emit(uint32_t word, int operands) {
    if (handle_.codeCount == kMaxCode)
        return Fail(kMsgTooComplex);
    if (depth_ < operands) { // the grammar cannot do this
        FORMIX_INTERNAL_ERROR();
        return Fail(kMsgTooComplex);
    }
    handle_.code[handle_.codeCount++] = word;
    depth_ += 1 - operands;
    return true;
}

bool Parser::EmitConstant(double value) {
    if (handle_.valueCount == kMaxValues)
        return Fail(kMsgTooComplex);
    int slot = handle_.valueCount++;
    handle_.values[slot] = value;
    return Emit(kPushWord + static_cast<uint32_t>(slot), 0);
}

// A formula that does not fit the scanner is refused, never judged on a part of it.
bool RefuseLongFormula(FormulaHandle& handle, const char* text, size_t length) {
    std::string head = LoadParseMessage(kMsgTooLong);
    if (head.empty()) {
        plat::CopyTruncated(handle.message, kMessageSize, kTextMissingString);
        return false;
    }
    head = plat::Format(head.c_str(), static_cast<int>(std::min<size_t>(length, 999999999)), kMaxExpression);
    BuildParseMessage(head, text, length, kMaxExpression, handle.message);
    return false;
}

StepKind OperatorStep(uint32_t word) {
    switch (word) {
    case kAdd:
        return StepKind::Add;
    case kSubtract:
        return StepKind::Subtract;
    case kMultiply:
        return StepKind::Multiply;
    case kDivide:
        return StepKind::Divide;
    case kNegate:
        return StepKind::Negate;
    default:
        return StepKind::Word;
    }
}

// The step of an arithmetic operator with `folded` of its operands taken from
// slots (1: the right one, 2: both); Word when it has none.
StepKind FoldedStep(StepKind kind, int folded) {
    constexpr StepKind kOne[] = {StepKind::AddSlot, StepKind::SubtractSlot, StepKind::MultiplySlot,
                                 StepKind::DivideSlot};
    constexpr StepKind kTwo[] = {StepKind::AddSlots, StepKind::SubtractSlots, StepKind::MultiplySlots,
                                 StepKind::DivideSlots};
    if (kind < StepKind::Add || kind > StepKind::Divide)
        return StepKind::Word;
    auto index = static_cast<size_t>(kind) - static_cast<size_t>(StepKind::Add);
    return folded == 2 ? kTwo[index] : kOne[index];
}

bool IsPush(uint32_t word) {
    return (word & kPushWord) != 0;
}

uint16_t SlotOf(uint32_t word) {
    return static_cast<uint16_t>(word - kPushWord);
}

// Makes the evaluator's steps from the code.
void BuildSteps(FormulaHandle& handle) {
    const uint32_t* code = handle.code;
    int n = handle.codeCount;
    int count = 0;
    for (int pc = 0; pc < n; ++pc) {
        uint32_t word = code[pc];
        auto position = static_cast<uint16_t>(pc);
        if (!IsPush(word)) {
            handle.steps[count++] = Step{OperatorStep(word), position, 0, 0};
            continue;
        }
        if (pc + 2 < n && IsPush(code[pc + 1])) {
            StepKind both = FoldedStep(OperatorStep(code[pc + 2]), 2);
            if (both != StepKind::Word) {
                handle.steps[count++] =
                    Step{both, static_cast<uint16_t>(pc + 2), SlotOf(word), SlotOf(code[pc + 1])};
                pc += 2;
                continue;
            }
        }
        StepKind right = pc + 1 < n ? FoldedStep(OperatorStep(code[pc + 1]), 1) : StepKind::Word;
        if (right != StepKind::Word) {
            handle.steps[count++] = Step{right, static_cast<uint16_t>(pc + 1), SlotOf(word), 0};
            ++pc;
            continue;
        }
        handle.steps[count++] = Step{StepKind::Push, position, SlotOf(word), 0};
    }
    handle.stepCount = count;
}

} // namespace

bool ParseFormula(FormulaHandle& handle, const char* text) {
    size_t length = std::strlen(text);
    if (length > static_cast<size_t>(kMaxExpression))
        return RefuseLongFormula(handle, text, length);
    Tokenizer scanner(text);
    handle.scanner = &scanner;
    unsigned error = Parser(handle, scanner).Run();
    handle.scanner = nullptr;
    if (error == 0) {
        BuildSteps(handle);
        return true;
    }
    std::string head = LoadParseMessage(error);
    if (head.empty()) {
        plat::CopyTruncated(handle.message, kMessageSize, kTextMissingString);
        return false;
    }
    BuildParseMessage(head, scanner.Text(), std::strlen(scanner.Text()),
                      static_cast<size_t>(scanner.Cursor()), handle.message);
    return false;
}

// ---------------------------------------------------------------------------
// Evaluator

namespace {

// The error code of the handle being evaluated, null when no evaluation runs. It
// refuses nested evaluation on the one thread that uses the library; it is no lock.
int* g_busy = nullptr;

class BusyMark {
public:
    explicit BusyMark(int* errorCode) { g_busy = errorCode; }
    ~BusyMark() { g_busy = nullptr; }
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;
};

// Storage of one evaluation. Neither member is initialised: the stack is
// written before it is read, and the log keeps its own counts.
struct RunFrame {
    double stack[kMaxCode + 1]; // [0] lies below the bottom; a program never pushes more than it has words
    DrawLog log;
};

struct Outcome {
    int code = 0;      // 0: the run got through its words
    int position = -1; // of the failing word
    int step = -1;     // of the failing step
    double operandA = 0.0;
    double operandB = 0.0;
    bool locate = false;  // stopped before a call because a watched condition had been raised
    bool settled = false; // the verdict needs no replay
    double result = 0.0;
};

// The 32-bit integer of a logical operand, rounded half away from zero; false
// (and 0) outside the range.
inline bool ToInt32(double x, int32_t& out) {
    if (!(x >= -2147483648.0 && x <= 2147483647.0)) {
        out = 0;
        return false;
    }
    out = static_cast<int32_t>(std::round(x));
    return true;
}

inline double Truth(bool value) {
    return value ? -1.0 : 0.0;
}

// Equal when |l - r| does not exceed |l| * 1e-15; so an exact 0 on the left only
// equals 0, and the test is not symmetric. Computed so that it raises no
// condition of its own for tiny or huge operands, and an infinity equals only itself.
bool NearlyEqual(double l, double r) {
    if (l == r)
        return true;
    if (std::signbit(l) != std::signbit(r) || std::isinf(l) || std::isinf(r))
        return false;
    double a = std::fabs(l);
    double b = std::fabs(r);
    if (a == 0.0)
        return false;
    constexpr double kTiny = 0x1p-900;
    if (a < kTiny) {
        if (b >= 2 * kTiny)
            return false;
        a *= 0x1p600; // exact: only the exponents move
        b *= 0x1p600;
    }
    return std::fabs(a - b) <= a * 1e-15;
}

// 0/0 divides 1 by the zero instead, so that it counts as a division by zero
// like any other.
inline double Divide(double l, double r) {
    return (l == 0.0 && r == 0.0) ? 1.0 / r : l / r;
}

// Failure at step `step`, whose operator stands at `position`, with the stack as
// it was when the step began.
inline Outcome FailAt(int code, int step, int position, const double* base, const double* sp, double top) {
    Outcome outcome;
    outcome.code = code;
    outcome.step = step;
    outcome.position = position;
    long depth = sp - base + 1;
    outcome.operandA = depth >= 1 ? top : 0.0;
    outcome.operandB = depth >= 2 ? sp[-1] : 0.0;
    return outcome;
}

// Failure of a step with folded operands: the operands are what the stack would
// have held, the right one on top.
inline Outcome FailFolded(int code, int step, int position, double left, double right) {
    Outcome outcome;
    outcome.code = code;
    outcome.step = step;
    outcome.position = position;
    outcome.operandA = right;
    outcome.operandB = left;
    return outcome;
}

inline Outcome Settled(Outcome outcome) {
    outcome.settled = true;
    return outcome;
}

// A failed consistency check: reported, and final.
Outcome InternalFailure(int step, int position, const double* base, const double* sp, double top) {
    FORMIX_INTERNAL_ERROR();
    return Settled(FailAt(FORMIX_ERR_INTERNAL, step, position, base, sp, top));
}

// The operators off the arithmetic fast path. `code` is set to 303 for a logical
// operand outside the 32-bit range (the result still counts).
struct Result {
    double value;
    int code;
};

Result ApplyOther(uint32_t word, double a, double b) {
    int32_t l = 0;
    int32_t r = 0;
    bool ok = true;
    double value = 0.0;
    switch (word) {
    case kNot:
        ok = ToInt32(b, r);
        value = static_cast<double>(~r);
        break;
    case kAnd:
    case kOr:
    case kXor:
        ok = ToInt32(a, l);
        ok = ToInt32(b, r) && ok;
        value = static_cast<double>(word == kAnd ? (l & r) : word == kOr ? (l | r) : (l ^ r));
        break;
    case kEqual:
        value = Truth(NearlyEqual(a, b));
        break;
    case kNotEqual:
        value = Truth(!NearlyEqual(a, b));
        break;
    case kLess:
        value = Truth(a < b);
        break;
    case kLessEqual:
        value = Truth(a <= b);
        break;
    case kGreater:
        value = Truth(a > b);
        break;
    default: // kGreaterEqual
        value = Truth(a >= b);
        break;
    }
    return {value, ok ? 0 : FORMIX_ERR_RANGE_OVERFLOW};
}

// The stack of a run. The top entry lives in `top`, a register, rather than in
// memory, which takes a store and a load off every operation; `sp` points at the
// memory slot the top entry would occupy, stale until it is spilled. Element [0]
// of the frame's stack lies below the bottom, so the empty stack may spill there.
struct StackState {
    double* sp;
    double top;
};

struct WordResult {
    StackState stack;
    bool ok;
    Outcome failure;
};

// A step that is a word as it stands in the code: a call of a registered
// function, a built-in function, a logical or comparison operator. It takes and
// gives the stack by value, so that the arithmetic loop's registers never have
// their address taken.
template <bool kReplay>
WordResult RunWord(const FormulaHandle& handle, RunFrame& frame, FloatGuard& guard, EvalContext& context,
                   int i, StackState stack) {
    double* const base = frame.stack + 1;
    double* sp = stack.sp;
    double top = stack.top;
    int pc = handle.steps[i].position;
    uint32_t word = handle.code[pc];
    auto fail = [&](Outcome outcome) { return WordResult{{sp, top}, false, outcome}; };

    if ((word & kCallWord) != 0) {
        guard.NoteForeignCode();
        *sp = top;
        if constexpr (kReplay) {
            const DrawLog::Entry& entry = frame.log.entries[frame.log.read++];
            sp = entry.argumentCount == 0 ? sp + 1 : sp - (entry.argumentCount - 1);
            return WordResult{{sp, entry.value}, true, {}};
        } else {
            // Conditions raised before the call belong to earlier words and send
            // the evaluation to the replay; those the function raises belong to the call.
            if (guard.Raised() != 0) {
                Outcome outcome;
                outcome.locate = true;
                outcome.step = i;
                outcome.position = pc;
                return fail(outcome);
            }
            Outcome failure = Settled(FailAt(0, i, pc, base, sp, top));
            int count = 0;
            double* callTop = sp;
            int status = CallRegistered(static_cast<int>(word & kIndexMask), handle.bindings[pc], base,
                                        callTop, count);
            if (status == 0 && guard.Raised() != 0)
                status = FaultCode(guard.Raised());
            if (status != 0) {
                failure.code = status;
                return fail(failure);
            }
            frame.log.entries[frame.log.written++] = {*callTop, count};
            return WordResult{{callTop, *callTop}, true, {}};
        }
    }

    int pop = 1;
    int status = 0;
    double r;
    if (word >= kFirstBuiltin && word <= kLastBuiltin) {
        const BuiltinFunction& function = Builtin(word);
        guard.NoteForeignCode();
        pop = function.argumentCount - 1;
        *sp = top;
        r = function.apply(sp - pop, context);
        if (context.error != 0)
            return fail(FailAt(context.error, i, pc, base, sp, top));
    } else if (word > kNegate && word < kFirstBuiltin) {
        pop = word == kNot ? 0 : 1;
        Result result = ApplyOther(word, pop == 0 ? 0.0 : sp[-1], top);
        r = result.value;
        status = result.code;
    } else {
        return fail(InternalFailure(i, pc, base, sp, top));
    }
    int code = kReplay ? FaultCode(guard.Raised()) : 0;
    if (code == 0)
        code = !std::isfinite(r) ? FORMIX_ERR_OVERFLOW : status;
    if (code != 0) // status: a logical operand out of range, the run stops after the word
        return fail(FailAt(code, i, pc, base, sp, top));
    return WordResult{{sp - pop, r}, true, {}};
}

// One pass over the first `limit` steps. The first pass of an evaluation runs
// with only the finite test of every result; when it leaves a watched condition
// raised, the replay (kReplay) goes over the same steps again, testing the
// conditions after each, to find the word a trapping unit would have stopped at.
//
// The parser has checked that every word finds the operands it needs
// (Parser::Emit), so the run does not count them again; a call of a registered
// function is checked, since only its binding ties it to the parse.
template <bool kReplay>
Outcome Run(const FormulaHandle& handle, RunFrame& frame, FloatGuard& guard, int limit) {
    const double* slots = handle.values;
    const Step* steps = handle.steps;
    double* const base = frame.stack + 1;
    double* sp = frame.stack;
    double top = 0.0;
    EvalContext context{handle.angularUnits, &frame.log, kReplay, 0};

    int i = 0;
    for (;;) {
        // The arithmetic steps, in a loop that calls nothing.
        int code = 0;
        bool folded = false;
        double left = 0.0;
        double right = 0.0;
        for (; i < limit; ++i) {
            const Step step = steps[i];
            bool word = false;
            int pop = 0; // -1: the step pushes its result
            double r = 0.0;
            switch (step.kind) {
            case StepKind::Push:
                *sp++ = top;
                top = slots[step.slot];
                continue;
            case StepKind::Add:
                r = sp[-1] + top;
                pop = 1;
                break;
            case StepKind::Subtract:
                r = sp[-1] - top;
                pop = 1;
                break;
            case StepKind::Multiply:
                r = sp[-1] * top;
                pop = 1;
                break;
            case StepKind::Divide:
                r = Divide(sp[-1], top);
                pop = 1;
                break;
            case StepKind::Negate:
                r = -top;
                break;
            case StepKind::AddSlot:
                left = top;
                right = slots[step.slot];
                r = left + right;
                folded = true;
                break;
            case StepKind::SubtractSlot:
                left = top;
                right = slots[step.slot];
                r = left - right;
                folded = true;
                break;
            case StepKind::MultiplySlot:
                left = top;
                right = slots[step.slot];
                r = left * right;
                folded = true;
                break;
            case StepKind::DivideSlot:
                left = top;
                right = slots[step.slot];
                r = Divide(left, right);
                folded = true;
                break;
            case StepKind::AddSlots:
                left = slots[step.slot];
                right = slots[step.slot2];
                r = left + right;
                folded = true;
                pop = -1;
                break;
            case StepKind::SubtractSlots:
                left = slots[step.slot];
                right = slots[step.slot2];
                r = left - right;
                folded = true;
                pop = -1;
                break;
            case StepKind::MultiplySlots:
                left = slots[step.slot];
                right = slots[step.slot2];
                r = left * right;
                folded = true;
                pop = -1;
                break;
            case StepKind::DivideSlots:
                left = slots[step.slot];
                right = slots[step.slot2];
                r = Divide(left, right);
                folded = true;
                pop = -1;
                break;
            default:
                word = true;
                break;
            }
            if (word)
                break;
            if constexpr (kReplay)
                code = FaultCode(guard.Raised());
            if (code == 0 && !std::isfinite(r))
                code = FORMIX_ERR_OVERFLOW;
            if (code != 0)
                break;
            folded = false;
            if (pop < 0)
                *sp = top;
            sp -= pop;
            top = r;
        }
        if (code != 0) {
            int position = steps[i].position;
            return folded ? FailFolded(code, i, position, left, right)
                          : FailAt(code, i, position, base, sp, top);
        }
        if (i == limit)
            break;
        WordResult result = RunWord<kReplay>(handle, frame, guard, context, i, StackState{sp, top});
        if (!result.ok)
            return result.failure;
        sp = result.stack.sp;
        top = result.stack.top;
        ++i;
    }

    Outcome outcome;
    if constexpr (!kReplay) {
        if (sp != base)
            return InternalFailure(limit - 1, handle.codeCount - 1, base, sp, top);
        outcome.result = top;
    }
    return outcome;
}

// Finds the word that raised the first watched condition of a first pass; the
// first pass's own verdict stands if the replay finds none.
Outcome Locate(const FormulaHandle& handle, RunFrame& frame, FloatGuard& guard, const Outcome& first,
               unsigned raised) {
    int limit = first.code != 0 ? first.step + 1 : first.locate ? first.step : handle.stepCount;
    guard.Clear();
    frame.log.read = 0;
    Outcome replay = Run<true>(handle, frame, guard, limit);
    if (replay.code != 0)
        return replay;
    if (first.code != 0)
        return first;
    Outcome fallback = first;
    fallback.code = FaultCode(raised);
    fallback.step = limit > 0 ? limit - 1 : 0;
    fallback.position = handle.steps[fallback.step].position;
    return fallback;
}

// Copies the caller's values one by one. The caller has usually just stored
// some of them; a wider load spanning such a store (as a library copy or a
// vectorised loop makes) waits for the store to complete, which costs more than
// a short formula's arithmetic. The empty statement keeps each copy a scalar one.
void CopyValues(double* to, const double* from, int count) {
    for (int i = 0; i < count; ++i) {
        double value = from[i];
        __asm__("" : "+g"(value));
        to[i] = value;
    }
}

} // namespace

bool Evaluate(FormulaHandle& handle, double* values) {
    handle.failingWord = 0;
    handle.failingPosition = -1;
    handle.operandA = 0.0;
    handle.operandB = 0.0;
    if (g_busy != nullptr) {
        handle.errorCode = FORMIX_ERR_BUSY;
        return false;
    }
    handle.errorCode = 0;
    BusyMark busy(&handle.errorCode);
    if (values == nullptr) {
        FORMIX_INTERNAL_ERROR();
        handle.errorCode = FORMIX_ERR_BAD_ADDRESS;
        return false;
    }
    CopyValues(handle.values, values, handle.variableCount);

    RunFrame frame;
    Outcome outcome;
    {
        FloatGuard guard;
        outcome = Run<false>(handle, frame, guard, handle.stepCount);
        if (outcome.settled) {
            guard.Finish();
        } else if (unsigned raised = outcome.locate ? guard.Raised() : guard.Finish(); raised != 0) {
            outcome = Locate(handle, frame, guard, outcome, raised);
            guard.Finish();
        }
    }
    if (outcome.code != 0) {
        handle.errorCode = outcome.code;
        handle.failingPosition = outcome.position;
        handle.failingWord = outcome.position >= 0 ? handle.code[outcome.position] : 0;
        handle.operandA = outcome.operandA;
        handle.operandB = outcome.operandB;
        return false;
    }
    // A nested evaluation of this same handle, refused from inside a registered
    // function, must not leave its code on an evaluation that succeeded.
    handle.errorCode = 0;
    handle.values[handle.resultIndex] = outcome.result;
    values[handle.resultIndex] = outcome.result;
    return true;
}

} // namespace formix
