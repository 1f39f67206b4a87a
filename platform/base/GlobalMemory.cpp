/*
 * Hands out memory by handle, where a handle is a pointer to a small heap record holding the data
 * address, size and lock count. The handle functions look that pointer up in a mutex-guarded set
 * before reading through it, so an unknown or freed handle gives a failure result. A caller
 * allocates, locks to get the address, and unlocks; resizing needs a lock count of zero. The local
 * functions keep a separate set, where the handle is the data address itself, and report errors
 * through the last-error code.
 */
#include <platform/base/GlobalMemory.h>
#include <platform/base/LargeMemory.h>
#include <platform/base/LastError.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

namespace plat {

struct GlobalBlock {
    void* data;
    size_t size;
    unsigned locks;
};

namespace {

struct Blocks {
    std::mutex lock;
    std::set<GlobalBlock*> live;
};

// Allocated once and never deleted, so the set and mutex still work for calls made while static
// objects are destroyed at exit.
Blocks& TheBlocks() {
    static Blocks* blocks = new Blocks;
    return *blocks;
}

struct LocalBlocks {
    std::mutex lock;
    std::set<void*> live;
};

LocalBlocks& TheLocalBlocks() {
    static LocalBlocks* blocks = new LocalBlocks;
    return *blocks;
}

// The block if the handle is live (caller holds the lock).
GlobalBlock* Live(Blocks& b, HGLOBAL h) {
    return b.live.count(h) ? h : nullptr;
}

} // namespace

HGLOBAL GlobalAlloc(unsigned flags, size_t size) {
    // A zero size still asks for one byte, since malloc(0) may return null and look like a
    // failure. The record keeps the size 0.
    void* data = (flags & GMEM_ZEROINIT) ? std::calloc(size ? size : 1, 1) : std::malloc(size ? size : 1);
    if (data == nullptr)
        return nullptr;
    // Large blocks (whole pictures) are mostly fresh pages, not touched yet.
    if (size >= kHugePageBytes)
        AdviseHugePages(data, size);
    auto* block = new (std::nothrow) GlobalBlock{data, size, 0};
    if (block == nullptr) {
        std::free(data);
        return nullptr;
    }
    Blocks& b = TheBlocks();
    std::lock_guard guard(b.lock);
    b.live.insert(block);
    return block;
}

HGLOBAL GlobalReAlloc(HGLOBAL h, size_t size, unsigned flags) {
    Blocks& b = TheBlocks();
    std::lock_guard guard(b.lock);
    GlobalBlock* block = Live(b, h);
    if (block == nullptr || block->locks != 0)
        return nullptr;
    // A failed realloc leaves the old buffer valid, so the record changes only after success.
    void* data = std::realloc(block->data, size ? size : 1);
    if (data == nullptr)
        return nullptr;
    // Growing from 10 to 16 bytes clears bytes 10 to 15 and keeps the first ten.
    if ((flags & GMEM_ZEROINIT) && size > block->size)
        std::memset(static_cast<char*>(data) + block->size, 0, size - block->size);
    block->data = data;
    block->size = size;
    return block;
}

void* GlobalLock(HGLOBAL h) {
    Blocks& b = TheBlocks();
    std::lock_guard guard(b.lock);
    GlobalBlock* block = Live(b, h);
    if (block == nullptr)
        return nullptr;
    ++block->locks;
    return block->data;
}

bool GlobalUnlock(HGLOBAL h) {
    Blocks& b = TheBlocks();
    std::lock_guard guard(b.lock);
    GlobalBlock* block = Live(b, h);
    if (block == nullptr || block->locks == 0)
        return false;
    // True means still locked: a count of 2 gives true, a count of 1 gives false.
    return --block->locks != 0;
}

unsigned GlobalLockCount(HGLOBAL h) {
    Blocks& b = TheBlocks();
    std::lock_guard guard(b.lock);
    GlobalBlock* block = Live(b, h);
    return block ? block->locks : 0;
}

size_t GlobalSize(HGLOBAL h) {
    Blocks& b = TheBlocks();
    std::lock_guard guard(b.lock);
    GlobalBlock* block = Live(b, h);
    return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL h) {
    Blocks& b = TheBlocks();
    std::lock_guard guard(b.lock);
    GlobalBlock* block = Live(b, h);
    if (block == nullptr)
        return h;
    b.live.erase(block);
    std::free(block->data);
    delete block;
    return nullptr;
}

HLOCAL LocalAlloc(unsigned flags, size_t size) {
    if ((flags & ~LMEM_ZEROINIT) != LMEM_FIXED) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* data = (flags & LMEM_ZEROINIT) ? std::calloc(size ? size : 1, 1) : std::malloc(size ? size : 1);
    if (data == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    LocalBlocks& b = TheLocalBlocks();
    std::lock_guard guard(b.lock);
    b.live.insert(data);
    return data;
}

HLOCAL LocalFree(HLOCAL h) {
    if (h == nullptr)
        return nullptr;
    LocalBlocks& b = TheLocalBlocks();
    std::lock_guard guard(b.lock);
    if (b.live.erase(h) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return h;
    }
    std::free(h);
    return nullptr;
}

} // namespace plat
