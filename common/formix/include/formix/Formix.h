// formix: parses a one-line formula "result = expression" written over a list of
// named variables into postfix code behind an opaque handle, and evaluates it on
// arrays of doubles as often as the caller wishes. Failures come back as numeric
// codes with texts; nothing is reported to the host.
#pragma once

#include <cstdint>

#include <formix/formix_export.h>

// The math-exception record some callers pass to FormixGetEvalError. formix never
// reads it; it is declared here only so that the signature can name it.
struct _exception;

// Unit of angles for the trigonometric functions. Any other stored value behaves
// as EXP_RADIANS.
enum EXP_ANGULAR_UNITS : int {
    EXP_DEGREES = 0,
    EXP_RADIANS = 1,
    EXP_GRADS = 2,
};

// A function the host registers. `args` holds the arguments, first argument
// first; the function writes its value to *result and returns 0, or returns an
// error code (FORMIX_ERR_DOMAIN and its neighbours, or a code of its own) that
// ends the evaluation. `user` is the value given at registration.
typedef int (*FormixUserFunction)(double* args, double* result, intptr_t user);

// Called once per built-in function by FormixEnumFunctions; returns non-zero to go on.
typedef int (*FormixEnumCallback)(const char* name, int argumentCount, const char* description,
                                  intptr_t user);

// Result codes of FormixParseExpression.
enum {
    FORMIX_PARSE_SETUP_ERROR = 1, // out of memory, or a refused parameter list
    FORMIX_PARSE_EXPRESSION_ERROR = 4,
};

// Evaluation error codes (FormixGetEvalError).
enum {
    FORMIX_ERR_NONE = 0,
    FORMIX_ERR_UNKNOWN_MATH = 101,
    FORMIX_ERR_BUSY = 102,
    FORMIX_ERR_INTERNAL = 103,
    FORMIX_ERR_BAD_ADDRESS = 104,
    FORMIX_ERR_DENORMAL = 201,
    FORMIX_ERR_DIVIDE_BY_ZERO = 202,
    FORMIX_ERR_INEXACT = 203,
    FORMIX_ERR_INVALID = 204,
    FORMIX_ERR_OVERFLOW = 205,
    FORMIX_ERR_UNDERFLOW = 206,
    FORMIX_ERR_STACK_OVERFLOW = 207,
    FORMIX_ERR_DOMAIN = 301,
    FORMIX_ERR_SINGULARITY = 302,
    FORMIX_ERR_RANGE_OVERFLOW = 303,
    FORMIX_ERR_RANGE_UNDERFLOW = 304,
    FORMIX_ERR_TOTAL_LOSS = 305,
    FORMIX_ERR_PARTIAL_LOSS = 306,
};

// Size of every message buffer the functions below write.
inline constexpr int FORMIX_MESSAGE_SIZE = 512;

extern "C" {

// Parses `expression` ("name = expression") over the white-space separated
// variable names of `parameters`. Returns the handle, or null with *errorCode and
// `message` (FORMIX_MESSAGE_SIZE bytes) describing the refusal; both pointers may
// be null, and neither is written on success.
FORMIX_API void* FormixParseExpression(const char* expression, const char* parameters, int* errorCode,
                                       char* message);

// Frees a handle; a null or invalid handle is ignored.
FORMIX_API void FormixDestroyExpression(void* handle);

// Evaluates the formula with one value per parameter name in `values` and writes
// the result to the element of the result variable. Returns 1 on success; 0 on
// failure, leaving `values` unchanged and the reason in the handle.
FORMIX_API int FormixEvalExpression(void* handle, double* values);

// The handle's last evaluation error (0 for none or a bad handle); when `message`
// is not null, the formatted evaluation message is copied to it.
FORMIX_API int FormixGetEvalError(void* handle, char* message, struct _exception* unused);

// Registers or re-registers a function under `name` (case-insensitive) with 0 to
// 100 arguments; a null name with a null function removes all of them. 1 on
// success, 0 on refusal.
FORMIX_API int FormixRegisterFunction(const char* name, int argumentCount, FormixUserFunction function,
                                      intptr_t user);

// Calls `callback` once per built-in function until it returns 0; returns the
// last callback's result, or the number of built-in functions for a null callback.
FORMIX_API int FormixEnumFunctions(FormixEnumCallback callback, intptr_t user);

// Sets the angular unit of later evaluations and returns the previous one (0 for
// a bad handle).
FORMIX_API EXP_ANGULAR_UNITS FormixSetAngularUnits(void* handle, EXP_ANGULAR_UNITS units);

} // extern "C"
