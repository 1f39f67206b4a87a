// Memory over the C heap that every library of the system shares (a block
// from memAlloc may be released with free anywhere, and the reverse), and
// scoped holders that free a C-heap block when they go out of scope.
#pragma once

#include <cstddef>
#include <cstdint>

#include <toolbase/toolbase_export.h>

// Accepts a checking flag and a report callback; has no effect.
TOOLBASE_API void memInitialize(int check, void (*report)(char*, int));
TOOLBASE_API void* memAlloc(size_t size);
TOOLBASE_API void memFree(void* p);
// Null p allocates; on failure null with the old block still valid.
TOOLBASE_API void* memRealloc(void* p, size_t size);
// The usable size of the block as the heap reports it.
TOOLBASE_API size_t memSize(void* p);
TOOLBASE_API int64_t memTotalSize();
TOOLBASE_API void* memDup(void* p);
TOOLBASE_API void memMove(void* dst, void* src, size_t n);
TOOLBASE_API void memSet(void* p, int value, size_t n);

// Owns a block it allocated itself (null when the allocation failed).
class TOOLBASE_API HVSafeMalloc {
public:
    explicit HVSafeMalloc(unsigned int size);
    ~HVSafeMalloc();
    HVSafeMalloc(const HVSafeMalloc&) = delete;
    HVSafeMalloc& operator=(const HVSafeMalloc&) = delete;

    void* GetMemPtr() const { return m_p; }
    void Revoke() { m_p = nullptr; }
    // Resizes the held block. Failure for a non-zero size returns null and
    // keeps the old block; size 0 releases it and leaves the holder empty.
    void* ReAlloc(unsigned int size);

private:
    void* m_p;
};

// Takes ownership of an existing C-heap block.
class TOOLBASE_API HVSafeMallocFree {
public:
    explicit HVSafeMallocFree(void* block) : m_p(block) {}
    ~HVSafeMallocFree();
    HVSafeMallocFree(const HVSafeMallocFree&) = delete;
    HVSafeMallocFree& operator=(const HVSafeMallocFree&) = delete;

    void* GetMemPtr() const { return m_p; }
    void Revoke() { m_p = nullptr; }

private:
    void* m_p;
};

// Watches a pointer variable and frees whatever block it points to when the
// holder ends; the variable itself is left as it is.
class TOOLBASE_API HVSafeMallocFreePtr {
public:
    explicit HVSafeMallocFreePtr(void** variable) : m_pp(variable) {}
    ~HVSafeMallocFreePtr();
    HVSafeMallocFreePtr(const HVSafeMallocFreePtr&) = delete;
    HVSafeMallocFreePtr& operator=(const HVSafeMallocFreePtr&) = delete;

    void* GetMemPtr() const { return m_pp ? *m_pp : nullptr; }
    void Revoke() { m_pp = nullptr; }

private:
    void** m_pp;
};
