// The menu model: ordered items, each a text with a command id, a popup
// (a submenu), or a separator, with checked and grayed states. Handles are
// checked, so a destroyed menu fails instead of touching memory.
#pragma once

#include <cstdint>
#include <string>

#include <platform/base/Handles.h>
#include <platform_base/platform_base_export.h>

namespace plat {

inline constexpr unsigned MF_STRING = 0x0000;
inline constexpr unsigned MF_ENABLED = 0x0000;
inline constexpr unsigned MF_UNCHECKED = 0x0000;
inline constexpr unsigned MF_BYCOMMAND = 0x0000;
inline constexpr unsigned MF_GRAYED = 0x0001;
inline constexpr unsigned MF_DISABLED = 0x0002;
inline constexpr unsigned MF_CHECKED = 0x0008;
inline constexpr unsigned MF_POPUP = 0x0010;
inline constexpr unsigned MF_MENUBARBREAK = 0x0020;
inline constexpr unsigned MF_MENUBREAK = 0x0040;
inline constexpr unsigned MF_HILITE = 0x0080;
inline constexpr unsigned MF_OWNERDRAW = 0x0100;
inline constexpr unsigned MF_BYPOSITION = 0x0400;
inline constexpr unsigned MF_SEPARATOR = 0x0800;
inline constexpr unsigned MF_DEFAULT = 0x1000;

PLATFORM_API HMENU CreateMenu();
PLATFORM_API HMENU CreatePopupMenu();
// Destroys the menu and its submenus.
PLATFORM_API bool DestroyMenu(HMENU menu);
PLATFORM_API bool IsMenu(HMENU menu);

// Inserts before the item at `item` (MF_BYPOSITION; a position past the end
// appends) or before the item with that command id (MF_BYCOMMAND). With
// MF_POPUP, `id` is the submenu's handle, which the menu then owns.
PLATFORM_API bool InsertMenu(HMENU menu, unsigned item, unsigned flags, uintptr_t id, const char* text);
PLATFORM_API bool AppendMenu(HMENU menu, unsigned flags, uintptr_t id, const char* text);
// Replaces the item's kind, state, id and text.
PLATFORM_API bool ModifyMenu(HMENU menu, unsigned item, unsigned flags, uintptr_t id, const char* text);
// Removes the item at a position or with a command id; DeleteMenu also
// destroys a submenu, RemoveMenu leaves it to the caller.
PLATFORM_API bool DeleteMenu(HMENU menu, unsigned item, unsigned flags);
PLATFORM_API bool RemoveMenu(HMENU menu, unsigned item, unsigned flags);

// -1 for a bad handle.
PLATFORM_API int GetMenuItemCount(HMENU menu);
// The command id at a position; 0xFFFFFFFF for a separator, a popup or no
// item.
PLATFORM_API unsigned GetMenuItemID(HMENU menu, int position);
// The submenu at a position, null for none.
PLATFORM_API HMENU GetSubMenu(HMENU menu, int position);
// The item's text into out[size]; returns the bytes copied (0 for a
// separator or no item).
PLATFORM_API int GetMenuString(HMENU menu, unsigned item, char* out, int size, unsigned flags);
// Whether the item at a position is a separator.
PLATFORM_API bool IsMenuSeparator(HMENU menu, int position);
// The item's MF_ flags (a popup's item count in bits 8-15); 0xFFFFFFFF for
// no item. Items found by command are searched in submenus too.
PLATFORM_API unsigned GetMenuState(HMENU menu, unsigned item, unsigned flags);
// Set MF_CHECKED or MF_UNCHECKED (MF_GRAYED, MF_DISABLED or MF_ENABLED);
// return the previous state bit, 0xFFFFFFFF for no item.
PLATFORM_API unsigned CheckMenuItem(HMENU menu, unsigned item, unsigned flags);
PLATFORM_API unsigned EnableMenuItem(HMENU menu, unsigned item, unsigned flags);

} // namespace plat
