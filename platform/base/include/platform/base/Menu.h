// A minimal menu model: ordered items, each a text with a command id or a
// separator. Handles are checked, so a destroyed menu fails instead of
// touching memory.
#pragma once

#include <cstdint>
#include <string>

#include <platform/base/Handles.h>
#include <platform_base/platform_base_export.h>

namespace plat {

inline constexpr unsigned MF_STRING = 0x0000;
inline constexpr unsigned MF_BYCOMMAND = 0x0000;
inline constexpr unsigned MF_BYPOSITION = 0x0400;
inline constexpr unsigned MF_SEPARATOR = 0x0800;

PLATFORM_API HMENU CreateMenu();
PLATFORM_API HMENU CreatePopupMenu();
PLATFORM_API bool DestroyMenu(HMENU menu);
PLATFORM_API bool IsMenu(HMENU menu);

// Inserts before the item at `item` (MF_BYPOSITION; a position past the end
// appends) or before the item with that command id (MF_BYCOMMAND).
PLATFORM_API bool InsertMenu(HMENU menu, unsigned item, unsigned flags, unsigned id, const char* text);
PLATFORM_API bool AppendMenu(HMENU menu, unsigned flags, unsigned id, const char* text);
// Removes the item at a position or with a command id.
PLATFORM_API bool DeleteMenu(HMENU menu, unsigned item, unsigned flags);
PLATFORM_API bool RemoveMenu(HMENU menu, unsigned item, unsigned flags);

// -1 for a bad handle.
PLATFORM_API int GetMenuItemCount(HMENU menu);
// The command id at a position; 0xFFFFFFFF for a separator or no item.
PLATFORM_API unsigned GetMenuItemID(HMENU menu, int position);
// The item's text into out[size]; returns the bytes copied (0 for a
// separator or no item).
PLATFORM_API int GetMenuString(HMENU menu, unsigned item, char* out, int size, unsigned flags);
// Whether the item at a position is a separator.
PLATFORM_API bool IsMenuSeparator(HMENU menu, int position);

} // namespace plat
