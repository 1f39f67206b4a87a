// The orders the data set sorts by, and the stable sort that reports its
// progress block by block.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include <meshcore/Data.h>

namespace grd {

// The points' sort blocks: progress goes to the host once per block.
inline constexpr size_t kSortBlock = 8192;

// a < b with NaN after every number, so that a NaN coordinate cannot break
// the strict weak order the sorts and selections need.
inline bool KeyLess(double a, double b) {
    return a < b || (std::isnan(b) && !std::isnan(a));
}

// CDatum::operator< (x, then y, then z, then id), NaN-safe.
inline bool DatumLess(const CDatum& a, const CDatum& b) {
    if (KeyLess(a.x, b.x))
        return true;
    if (KeyLess(b.x, a.x))
        return false;
    if (KeyLess(a.y, b.y))
        return true;
    if (KeyLess(b.y, a.y))
        return false;
    if (KeyLess(a.z, b.z))
        return true;
    if (KeyLess(b.z, a.z))
        return false;
    return a.id < b.id;
}

inline bool IdLess(const CDatum& a, const CDatum& b) {
    return a.id < b.id;
}

// The same orders as function objects, which the sorts inline.
inline constexpr auto kKeyLess = [](double a, double b) { return KeyLess(a, b); };
inline constexpr auto kDatumLess = [](const CDatum& a, const CDatum& b) { return DatumLess(a, b); };
inline constexpr auto kIdLess = [](const CDatum& a, const CDatum& b) { return IdLess(a, b); };

// Sorts `items` stably by `less`, producing the result in blocks of
// `blockSize` items, smallest first: the blocks are sorted runs merged by a
// heap, so the whole is O(n log n). After each block `onBlock(itemsDone)` is
// called; when it returns false the sort stops, and `items` keeps all its
// items (each run sorted) but not the merged order.
template <class T, class Less, class OnBlock>
bool BlockedStableSort(std::vector<T>& items, Less less, size_t blockSize, OnBlock onBlock) {
    const size_t n = items.size();
    if (n == 0)
        return true;
    if (n <= blockSize) {
        std::stable_sort(items.begin(), items.end(), less);
        return onBlock(n);
    }

    const size_t runs = (n + blockSize - 1) / blockSize;
    std::vector<size_t> next(runs), end(runs);
    for (size_t r = 0; r < runs; ++r) {
        next[r] = r * blockSize;
        end[r] = std::min(n, next[r] + blockSize);
        std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(next[r]),
                         items.begin() + static_cast<std::ptrdiff_t>(end[r]), less);
    }

    // A heap of run numbers whose top is the run with the smallest head; equal
    // heads come from the earlier run first, which keeps the merge stable.
    auto after = [&](size_t a, size_t b) {
        if (less(items[next[b]], items[next[a]]))
            return true;
        if (less(items[next[a]], items[next[b]]))
            return false;
        return a > b;
    };
    std::vector<size_t> heap(runs);
    for (size_t r = 0; r < runs; ++r)
        heap[r] = r;
    std::make_heap(heap.begin(), heap.end(), after);

    std::vector<T> merged;
    merged.reserve(n);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), after);
        size_t r = heap.back();
        merged.push_back(items[next[r]]);
        if (++next[r] < end[r])
            std::push_heap(heap.begin(), heap.end(), after);
        else
            heap.pop_back();
        if (merged.size() % blockSize == 0 || merged.size() == n) {
            if (!onBlock(merged.size()))
                return false;
        }
    }
    items.swap(merged);
    return true;
}

} // namespace grd
