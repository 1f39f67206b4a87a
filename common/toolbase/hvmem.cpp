// Memory functions and scoped holders over the shared C heap.
#include <toolbase/Memory.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>

void memInitialize(int, void (*)(char*, int)) {}

void* memAlloc(size_t size) {
    return std::malloc(size);
}

void memFree(void* p) {
    std::free(p);
}

void* memRealloc(void* p, size_t size) {
    if (p == nullptr)
        return std::malloc(size);
    // realloc to 0 would free the block, while callers expect a failed resize
    // to leave the old block valid; keep a minimal block instead.
    return std::realloc(p, size == 0 ? 1 : size);
}

size_t memSize(void* p) {
    return p ? malloc_usable_size(p) : 0;
}

int64_t memTotalSize() {
    return 0;
}

void* memDup(void* p) {
    if (p == nullptr)
        return nullptr;
    size_t n = memSize(p);
    void* copy = std::malloc(n);
    if (copy != nullptr)
        std::memcpy(copy, p, n);
    return copy;
}

void memMove(void* dst, void* src, size_t n) {
    if (n != 0)
        std::memmove(dst, src, n);
}

void memSet(void* p, int value, size_t n) {
    if (n != 0)
        std::memset(p, value, n);
}

HVSafeMalloc::HVSafeMalloc(unsigned int size) : m_p(std::malloc(size)) {}

HVSafeMalloc::~HVSafeMalloc() {
    std::free(m_p);
}

void* HVSafeMalloc::ReAlloc(unsigned int size) {
    if (size == 0) {
        std::free(m_p);
        m_p = nullptr;
        return nullptr;
    }
    void* grown = std::realloc(m_p, size);
    if (grown == nullptr)
        return nullptr;
    m_p = grown;
    return m_p;
}

HVSafeMallocFree::~HVSafeMallocFree() {
    std::free(m_p);
}

HVSafeMallocFreePtr::~HVSafeMallocFreePtr() {
    if (m_pp != nullptr)
        std::free(*m_pp);
}
