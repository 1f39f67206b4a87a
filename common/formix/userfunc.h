// The process-wide registry of functions the host registers, and the protocol by
// which an evaluation calls them.
#pragma once

#include <formix/Formix.h>

#include <cstdint>

namespace formix {

inline constexpr int kMaxRegisteredName = 31;
inline constexpr int kMaxRegisteredArguments = 100;
// A call word holds the registry position in the bits below kCallWord.
inline constexpr int kMaxRegisteredFunctions = 0x4000;

struct RegisteredFunction {
    char name[kMaxRegisteredName + 1];
    int argumentCount; // -1 in a record added and not yet filled
    FormixUserFunction function;
    intptr_t user;
    // Identifies this registration: changes whenever the record is filled with a
    // different function, argument count or user value, and is never reused.
    uint64_t serial;
};

// What compiled code remembers of a registered function.
struct Binding {
    int position;
    uint64_t serial;
    int argumentCount;
};

int RegisterFunction(const char* name, int argumentCount, FormixUserFunction function, intptr_t user);

// The first record with this whole name (ignoring case).
bool FindRegistered(const char* name, Binding& binding);

// The record at `position` if it still holds registration `serial`, else null.
const RegisteredFunction* BoundFunction(int position, uint64_t serial);

// Calls the function bound at `position` on the top entries of the stack, whose
// top is *top (the stack starts at `base`): they are replaced by the result slot,
// the entry that held the first argument. Returns 0, the function's own error
// code, or FORMIX_ERR_INTERNAL (after the internal-error report) when the
// registration no longer exists or the stack is too short. `argumentCount`
// receives the count the call consumed.
int CallRegistered(int position, uint64_t serial, double* base, double*& top, int& argumentCount);

// Name and argument count of the function a failed call word referred to; the
// internal-error report and "Unknown registered function" when it no longer exists.
const char* RegisteredName(int position, uint64_t serial, int& argumentCount);

} // namespace formix
