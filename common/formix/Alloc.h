// Heap blocks of handles, from the memory functions of toolbase (the C runtime
// heap all libraries share).
#pragma once

#include <cstddef>

namespace formix {

// A block of `bytes`, or null when memory runs out.
void* Allocate(size_t bytes);
void Release(void* block);

// Tests of the out-of-memory paths: the allocation after `count` more succeed
// fails, and so do all later ones; a negative count restores normal service.
void FailAllocationsAfter(int count);

} // namespace formix
