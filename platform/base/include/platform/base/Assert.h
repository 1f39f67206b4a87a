// Run-time assertions that ask the user: a failed check shows a box with
// Abort, Retry and Ignore. Abort ends the process; the other answers let the
// caller go on (Ignore is the default, so an unattended run continues).
#pragma once

#include <platform_base/platform_base_export.h>

namespace plat {

PLATFORM_API void AssertionFailed(const char* sourceFile, int sourceLine, const char* expression);

} // namespace plat

// Checks `expr`; on failure reports it under the given source name and
// evaluates to false, so the caller can decide how to go on.
#define PLAT_CHECK(expr, sourceName)                                                                         \
    ((expr) ? true : (::plat::AssertionFailed((sourceName), __LINE__, #expr), false))
