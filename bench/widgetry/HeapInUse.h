// The heap in use as the allocator counts it, large blocks (which it maps
// on their own) included; a sanitized build's own allocator reports nothing
// here.
#pragma once

#include <malloc.h>

#include <cstddef>

inline size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}
