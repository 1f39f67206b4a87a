// Movable memory blocks: a handle names a block whose address is valid only
// between a lock and the matching unlock. Handles are checked, so an unknown
// or freed handle fails instead of touching memory.
#pragma once

#include <cstddef>

#include <platform/base/Handles.h>
#include <platform_base/platform_base_export.h>

namespace plat {

inline constexpr unsigned GMEM_FIXED = 0x0000;
inline constexpr unsigned GMEM_MOVEABLE = 0x0002;
inline constexpr unsigned GMEM_ZEROINIT = 0x0040;
inline constexpr unsigned GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Null when the block cannot be allocated.
PLATFORM_API HGLOBAL GlobalAlloc(unsigned flags, size_t size);
// Resizes an unlocked block (the contents are kept, new bytes zeroed with
// GMEM_ZEROINIT); null, with the block unchanged, on failure or while locked.
PLATFORM_API HGLOBAL GlobalReAlloc(HGLOBAL block, size_t size, unsigned flags);
// The block's address with its lock count raised; null for a bad handle.
PLATFORM_API void* GlobalLock(HGLOBAL block);
// Lowers the lock count; true while the block is still locked.
PLATFORM_API bool GlobalUnlock(HGLOBAL block);
PLATFORM_API unsigned GlobalLockCount(HGLOBAL block);
// The size asked for, 0 for a bad handle.
PLATFORM_API size_t GlobalSize(HGLOBAL block);
// Null on success; the handle itself when it is unknown.
PLATFORM_API HGLOBAL GlobalFree(HGLOBAL block);

} // namespace plat
