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

// Fixed local blocks: the handle is the block's address (what the system
// hands out with FORMAT_MESSAGE_ALLOCATE_BUFFER, for instance). Only blocks
// from LocalAlloc are accepted back.
using HLOCAL = void*;
inline constexpr unsigned LMEM_FIXED = 0x0000;
inline constexpr unsigned LMEM_ZEROINIT = 0x0040;
inline constexpr unsigned LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// Null (ERROR_NOT_ENOUGH_MEMORY) when the block cannot be had; movable
// blocks are not offered (ERROR_INVALID_PARAMETER).
PLATFORM_API HLOCAL LocalAlloc(unsigned flags, size_t size);
// Null on success (a null handle included); the handle itself, with
// ERROR_INVALID_HANDLE, when it is not a live block of LocalAlloc.
PLATFORM_API HLOCAL LocalFree(HLOCAL block);

} // namespace plat
