// The exported functions and the life of a handle.
#include <formix/Formix.h>

#include "Alloc.h"
#include "Builtins.h"
#include "Formula.h"
#include "Messages.h"
#include "Parse.h"
#include "Random.h"
#include "userfunc.h"

#include <platform/base/Numbers.h>
#include <platform/base/Text.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>

namespace formix {

// The mark is read through the pointer, so a non-null argument must point to readable memory. The
// exported functions that take a handle pass it through here first and treat a null result as
// having no formula.
FormulaHandle* CheckHandle(void* handle) {
    auto* formula = static_cast<FormulaHandle*>(handle);
    return (formula != nullptr && formula->magic == kHandleMagic) ? formula : nullptr;
}

namespace {

// Also runs after AllocateArrays has failed partway, when some of these pointers are null.
void FreeArrays(FormulaHandle& handle) {
    Release(handle.code);
    Release(handle.values);
    Release(handle.nameOffsets);
    Release(handle.parameterText);
    Release(handle.bindings);
    Release(handle.steps);
    handle.code = nullptr;
    handle.values = nullptr;
    handle.nameOffsets = nullptr;
    handle.parameterText = nullptr;
    handle.bindings = nullptr;
    handle.steps = nullptr;
}

// Takes the handle directly instead of through CheckHandle, because a handle whose setup failed
// does not carry the mark yet. The destructor is called explicitly since the object was built by
// placement new in a block from Allocate; the block goes last.
void DestroyHandle(FormulaHandle* handle) {
    FreeArrays(*handle);
    handle->magic = 0;
    handle->~FormulaHandle();
    Release(handle);
}

// The elements are left uninitialised and no constructors run.
template <typename T> T* AllocateArray(size_t count) {
    return static_cast<T*>(Allocate(sizeof(T) * count));
}

// A fresh handle with its arrays and a private copy of the parameter list; false
// when memory runs out.
bool AllocateArrays(FormulaHandle& handle, const char* parameters) {
    size_t listBytes = std::strlen(parameters) + 1;
    // All six requests are made before the check, so on failure each pointer holds either a block
    // or null and DestroyHandle can release them uniformly.
    handle.code = AllocateArray<uint32_t>(kMaxCode);
    handle.values = AllocateArray<double>(kMaxValues);
    handle.nameOffsets = AllocateArray<int>(kMaxVariables);
    handle.parameterText = AllocateArray<char>(listBytes);
    handle.bindings = AllocateArray<uint64_t>(kMaxCode);
    handle.steps = AllocateArray<Step>(kMaxCode);
    if (handle.code == nullptr || handle.values == nullptr || handle.nameOffsets == nullptr ||
        handle.parameterText == nullptr || handle.bindings == nullptr || handle.steps == nullptr)
        return false;
    std::memcpy(handle.parameterText, parameters, listBytes);
    // Set only once every array exists, so a handle that CheckHandle accepts has all its storage.
    handle.magic = kHandleMagic;
    handle.angularUnits = EXP_RADIANS;
    return true;
}

// Either output may be null and is then skipped. A message buffer must have room for kMessageSize
// characters.
void SetFailure(int* errorCode, char* message, int code, const char* text) {
    if (errorCode != nullptr)
        *errorCode = code;
    if (message != nullptr)
        plat::CopyTruncated(message, kMessageSize, text);
}

// The number as printf's %G writes it in the C locale, whatever the host's locale.
std::string FormatG(double value) {
    // Six significant digits: 1234567 appears as 1.23457E+06.
    return plat::FormatDouble(value, 6, 'G');
}

// The name of the failing word and how many operands its message shows.
WordName DescribeFailingWord(const FormulaHandle& handle) {
    uint32_t word = handle.failingWord;
    if ((word & kPushWord) != 0) {
        // The rest of a push word is a variable's slot; nameOffsets gives where that variable's
        // name starts in the handle's copy of the parameter list. Slots beyond the declared
        // variables get a fixed text.
        uint32_t slot = word - kPushWord;
        if (slot < static_cast<uint32_t>(handle.variableCount))
            return {handle.parameterText + handle.nameOffsets[slot], 0};
        return {"Unknown variable", 0};
    }
    if ((word & kCallWord) != 0) {
        int count = 0;
        // Bindings are indexed by code position. The position is -1 in a new handle, and the test
        // keeps that from being used as an index.
        uint64_t serial = handle.failingPosition >= 0 ? handle.bindings[handle.failingPosition] : 0;
        const char* name = RegisteredName(static_cast<int>(word & kIndexMask), serial, count);
        return {name, count};
    }
    return OperatorName(word);
}

void FormatEvalMessage(FormulaHandle& handle) {
    if (handle.errorCode == 0) {
        plat::CopyTruncated(handle.message, kMessageSize, EvalErrorText(0));
        return;
    }
    WordName word = DescribeFailingWord(handle);
    std::string message = "MATH ERROR:  ";
    message += word.name;
    // With two operands, operandB is written first: B = 5 and A = 0 for a word named fmod give
    // "MATH ERROR:  fmod(5,0)". With any other count, such as three for a registered function, the
    // name stands alone.
    if (word.operands == 1)
        message += "(" + FormatG(handle.operandA) + ")";
    else if (word.operands == 2)
        message += "(" + FormatG(handle.operandB) + "," + FormatG(handle.operandA) + ")";
    message += "\r\n";
    message += EvalErrorText(handle.errorCode);
    plat::CopyTruncated(handle.message, kMessageSize, message.c_str());
}

} // namespace

} // namespace formix

using namespace formix;

extern "C" {

// Returns a handle that the caller must pass to FormixDestroyExpression, or null. Every failure
// after the handle is built destroys it before returning, so nothing is left for the caller to
// release.
void* FormixParseExpression(const char* expression, const char* parameters, int* errorCode, char* message) {
    if (expression == nullptr || parameters == nullptr) {
        SetFailure(errorCode, message, FORMIX_PARSE_EXPRESSION_ERROR, kTextBlankInput);
        return nullptr;
    }
    void* block = Allocate(sizeof(FormulaHandle));
    if (block == nullptr)
        return nullptr;
    auto* handle = new (block) FormulaHandle{};
    // Marks that no code position has failed yet; zero would name the first code word.
    handle->failingPosition = -1;
    if (!AllocateArrays(*handle, parameters)) {
        DestroyHandle(handle);
        SetFailure(errorCode, message, FORMIX_PARSE_SETUP_ERROR, kTextOutOfMemory);
        return nullptr;
    }
    ParameterFailure failure{};
    if (!ParseParameters(*handle, failure)) {
        DestroyHandle(handle);
        if (errorCode != nullptr)
            *errorCode = FORMIX_PARSE_SETUP_ERROR;
        // The handle and its copy of the list are already gone, so the text is built from the
        // failure record and the caller's own string.
        if (message != nullptr)
            BuildParameterMessage(failure, parameters, message);
        return nullptr;
    }
    if (!ParseFormula(*handle, expression)) {
        // The text lies inside the handle, so it has to be copied out before the handle is
        // destroyed.
        SetFailure(errorCode, message, FORMIX_PARSE_EXPRESSION_ERROR, handle->message);
        DestroyHandle(handle);
        return nullptr;
    }
    SeedRandomFromClock();
    return handle;
}

void FormixDestroyExpression(void* handle) {
    if (FormulaHandle* formula = CheckHandle(handle))
        DestroyHandle(formula);
}

// Returns 0 both for an invalid handle and for a failed evaluation; FormixGetEvalError gives the
// code of the latter.
int FormixEvalExpression(void* handle, double* values) {
    FormulaHandle* formula = CheckHandle(handle);
    if (formula == nullptr)
        return 0;
    return Evaluate(*formula, values) ? 1 : 0;
}

int FormixGetEvalError(void* handle, char* message, struct _exception* /*unused*/) {
    FormulaHandle* formula = CheckHandle(handle);
    if (formula == nullptr)
        return 0;
    // The text is composed only when asked for, from the failing word and operands kept in the
    // handle. An invalid handle returns earlier and leaves the buffer untouched.
    if (message != nullptr) {
        FormatEvalMessage(*formula);
        // Copies the full kMessageSize bytes however short the text is, so the caller's buffer
        // must be that large.
        std::memcpy(message, formula->message, kMessageSize);
    }
    return formula->errorCode;
}

int FormixRegisterFunction(const char* name, int argumentCount, FormixUserFunction function, intptr_t user) {
    return RegisterFunction(name, argumentCount, function, user);
}

// Without a callback the result is the number of built-ins. Otherwise it is the last value the
// callback returned, and a zero ends the walk: a callback that returns 0 on the third entry is
// called three times. Registered functions are not listed.
int FormixEnumFunctions(FormixEnumCallback callback, intptr_t user) {
    if (callback == nullptr)
        return kBuiltinCount;
    int result = 0;
    for (int i = 0; i < kBuiltinCount; ++i) {
        const BuiltinFunction& function = Builtins()[i];
        result = callback(function.name, function.argumentCount, function.description, user);
        if (result == 0)
            break;
    }
    return result;
}

EXP_ANGULAR_UNITS FormixSetAngularUnits(void* handle, EXP_ANGULAR_UNITS units) {
    FormulaHandle* formula = CheckHandle(handle);
    if (formula == nullptr)
        return static_cast<EXP_ANGULAR_UNITS>(0);
    // The old unit is returned so that a caller can restore it later. The new value is stored
    // unchecked; the conversions in the built-ins treat an unknown one as radians.
    EXP_ANGULAR_UNITS previous = formula->angularUnits;
    formula->angularUnits = units;
    return previous;
}

} // extern "C"
