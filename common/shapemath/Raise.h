// The library's two raisers. Every unit that includes this header owns its own
// pair, so a raise names the unit's source file and the line of the raising
// statement.
#pragma once

#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// Stand-in until the error channel of the utility library is wired in.
[[noreturn]] [[maybe_unused]] void RaiseInconsistency() {
    throw std::logic_error("internal inconsistency");
}
[[noreturn]] [[maybe_unused]] void RaiseOutOfMemory() {
    throw std::bad_alloc();
}

} // namespace

#define HVS_RAISE_INCONSISTENCY() RaiseInconsistency()
#define HVS_RAISE_OUT_OF_MEMORY() RaiseOutOfMemory()

// Runs a statement that may grow a container; exhausted memory becomes the
// library's out-of-memory raise.
#define HVS_GROW(statement)                                                                                  \
    do {                                                                                                     \
        try {                                                                                                \
            statement;                                                                                       \
        } catch (const std::bad_alloc&) {                                                                    \
            HVS_RAISE_OUT_OF_MEMORY();                                                                       \
        } catch (const std::length_error&) {                                                                 \
            HVS_RAISE_OUT_OF_MEMORY();                                                                       \
        }                                                                                                    \
    } while (0)
