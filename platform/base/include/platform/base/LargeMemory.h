// Large byte buffers in huge pages. A fresh page costs a fault when it is
// first touched; a picture of tens of megabytes takes tens of thousands of
// 4 KB faults, and every row of it, a stride apart, a page of its own. Asked
// for before anything is written, the kernel backs such buffers with 2 MB
// pages where it has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <sys/mman.h>

namespace plat {

inline constexpr size_t kHugePageBytes = size_t(2) << 20;

// Advises huge pages for the whole 2 MB pages inside [p, p + n). Only
// advice: without them the memory works as it is.
inline void AdviseHugePages(void* p, size_t n) {
    const auto start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t first = (start + kHugePageBytes - 1) & ~uintptr_t(kHugePageBytes - 1);
    const uintptr_t end = (start + n) & ~uintptr_t(kHugePageBytes - 1);
    if (p && end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

// Room for n bytes in `bytes`, asked for in huge pages when it is large;
// what it holds already is kept. Throws std::bad_alloc as reserve does.
inline void ReserveLarge(std::vector<uint8_t>& bytes, size_t n) {
    if (n <= bytes.capacity())
        return;
    bytes.reserve(n);
    if (n >= kHugePageBytes)
        AdviseHugePages(bytes.data() + bytes.size(), bytes.capacity() - bytes.size());
}

} // namespace plat
