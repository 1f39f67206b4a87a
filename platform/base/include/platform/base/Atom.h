// The process atom table: strings kept once, compared case-insensitively
// (ASCII letters), each with a reference count. Atoms of strings run from
// 0xC000 up; 0 is no atom.
#pragma once

#include <platform/base/Handles.h>
#include <platform_base/platform_base_export.h>

namespace plat {

// Adds a reference to the atom of `text` (making it when new); 0 for an empty
// or null text, a text longer than 255 bytes, or a full table.
PLATFORM_API ATOM GlobalAddAtom(const char* text);
// The atom of `text` without adding a reference; 0 when there is none.
PLATFORM_API ATOM GlobalFindAtom(const char* text);
// Drops one reference; the atom goes when none is left. Returns 0 on
// success and the atom itself when it does not exist.
PLATFORM_API ATOM GlobalDeleteAtom(ATOM atom);
// The text as first added into out[size]; returns the bytes copied, 0 for no
// such atom.
PLATFORM_API unsigned GlobalGetAtomName(ATOM atom, char* out, int size);

} // namespace plat
