// The built-in functions of the formula language (opcodes 115 to 146).
#pragma once

#include "Formula.h"

namespace formix {

// Values an evaluation takes from outside the formula: the random draws and the
// results of registered functions. The first run of an evaluation records them
// in order; when a fault has to be located afterwards, the replay reads them
// back, so that it computes exactly what the first run did and calls nothing twice.
struct DrawLog {
    struct Entry {
        double value;
        int argumentCount; // of a registered function's call
    };
    Entry entries[kMaxCode]; // at most one per code word
    int written = 0;
    int read = 0;
};

struct EvalContext {
    EXP_ANGULAR_UNITS units;
    DrawLog* log;
    bool replay;
    int error; // set by a function whose arguments it refuses

    // A random number from `draw`, or the one recorded when replaying.
    double Draw(double (*draw)()) {
        if (replay)
            return log->entries[log->read++].value;
        double value = draw();
        log->entries[log->written++] = {value, 0};
        return value;
    }
};

struct BuiltinFunction {
    uint32_t opcode;
    const char* name;
    int argumentCount;
    const char* description;
    // Computes the value from the arguments, first argument first.
    double (*apply)(const double* args, EvalContext& context);
};

inline constexpr int kBuiltinCount = kLastBuiltin - kFirstBuiltin + 1;

// The table in opcode order.
const BuiltinFunction* Builtins();

// The function of an opcode from kFirstBuiltin to kLastBuiltin.
inline const BuiltinFunction& Builtin(uint32_t opcode) {
    return Builtins()[opcode - kFirstBuiltin];
}

// The function of this whole name (ignoring case), or null.
const BuiltinFunction* FindBuiltin(const char* name);

// Bessel functions of integer order run a loop as long as the order, so orders
// beyond this are refused with FORMIX_ERR_DOMAIN rather than left to run for seconds.
inline constexpr double kMaxBesselOrder = 100000.0;

} // namespace formix
