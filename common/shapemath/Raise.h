// The library's two raisers. Every unit that includes this header owns its own
// pair, so a raise names the unit's source file and the line of the raising
// statement: the raising site records both under the error-source lock, and
// the raiser hands them on with the library's module name and ids.
#pragma once

#include <new>
#include <stdexcept>

#include <toolbase/Error.h>

namespace {

constexpr const char* kShapemathModule = "SHAPEMATH";
constexpr unsigned short kShapemathModuleId = 149;
constexpr unsigned short kShapemathEventId = 2;

[[noreturn]] [[maybe_unused]] void RaiseInconsistency() {
    HVRaiseLockedException(HVException::INTERNAL_INCONSISTENCY, kShapemathModule, kShapemathModuleId,
                           kShapemathEventId);
}

[[noreturn]] [[maybe_unused]] void RaiseOutOfMemory() {
    HVRaiseLockedException(HVException::OUT_OF_GLOBAL_MEMORY, kShapemathModule, kShapemathModuleId,
                           kShapemathEventId);
}

} // namespace

#define HVS_RAISE_INCONSISTENCY()                                                                            \
    do {                                                                                                     \
        HVLockErrorSourceInfo(__FILE_NAME__, __LINE__);                                                      \
        RaiseInconsistency();                                                                                \
    } while (0)

#define HVS_RAISE_OUT_OF_MEMORY()                                                                            \
    do {                                                                                                     \
        HVLockErrorSourceInfo(__FILE_NAME__, __LINE__);                                                      \
        RaiseOutOfMemory();                                                                                  \
    } while (0)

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
