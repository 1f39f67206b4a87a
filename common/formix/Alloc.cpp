/*
 * Passes handle memory requests to toolbase, with a countdown that can simulate exhaustion.
 */
#include "Alloc.h"

#include <toolbase/Memory.h>

namespace formix {

namespace {
int g_allocationsLeft = -1; // negative: no simulated exhaustion
} // namespace

void* Allocate(size_t bytes) {
    if (g_allocationsLeft == 0)
        return nullptr;
    // Stopping at zero, not below, keeps later requests failing too.
    if (g_allocationsLeft > 0)
        --g_allocationsLeft;
    return memAlloc(bytes);
}

void Release(void* block) {
    memFree(block);
}

void FailAllocationsAfter(int count) {
    g_allocationsLeft = count;
}

} // namespace formix
