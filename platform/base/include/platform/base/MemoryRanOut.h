// Whether memory ran out anywhere in the process, for a program that names
// it when an operation fails that reported only its failure.
#pragma once

#include <platform_base/platform_base_export.h>

namespace plat {

// True once a last error of ERROR_NOT_ENOUGH_MEMORY or ERROR_OUTOFMEMORY was
// set on any thread, or NoteMemoryRanOut was called (by a handler of failed
// allocations).
PLATFORM_API bool MemoryRanOut();
PLATFORM_API void NoteMemoryRanOut();

} // namespace plat
