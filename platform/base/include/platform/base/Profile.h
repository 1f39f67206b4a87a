// Profile (INI) files with the private-profile conventions the system relies
// on.
//
// The file format, as read and written here:
//   - "[name]" opens a section; "key=value" is an entry; blanks around section
//     names, keys and values are trimmed. A line inside a section without "="
//     is a key with an empty value.
//   - Section names and keys compare case-insensitively (ASCII letters; other
//     bytes exactly).
//   - A line whose first non-blank character is ';' is a comment: it is never
//     a key, and rewriting the file keeps it where it was.
//   - Of two sections or two keys with the same name the first wins; later
//     ones are kept in the file but never read or changed.
//   - A value enclosed in one pair of matching quotes (" or ') is read without
//     them; quotes anywhere else are part of the value.
//   - Lines may end with LF or CR LF; a rewritten file keeps the line end of
//     its first line (LF for a new file).
//   - A missing or unreadable file reads as empty.
//
// Return conventions of the reading functions (size counts the terminator):
//   - a value: the bytes copied; size - 1 when the value was cut;
//   - a list (keys of a section, section names, a whole section): entries
//     each ended by a zero byte and the list by a second one; the bytes
//     copied without the final zero; size - 2 when the list was cut (then the
//     last entry that fits is cut too, and the list is still double-ended).
// Cuts never split a UTF-8 sequence.
#pragma once

#include <cstdint>

#include <platform_base/platform_base_export.h>

namespace plat {

// Reads a value (key not null), the keys of a section (key null) or the
// section names (section null). A null default reads as empty; blanks at the
// end of the default are dropped.
PLATFORM_API uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                              char* out, uint32_t size, const char* file);

// The value read as an integer: blanks, an optional sign, then decimal digits
// or "0x" and hexadecimal digits, up to the first other character (no digits
// give 0); the default when the key is missing or its value is empty.
// Negative values come back in two's complement, as an unsigned int.
PLATFORM_API unsigned int GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                                               const char* file);

// Writes a value, creating the file and the section as needed. A null value
// deletes the key; a null key deletes the whole section. False when the file
// cannot be written (the old file is then left as it was).
PLATFORM_API bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                                            const char* file);

// A whole section as "key=value" entries (a list, see above).
PLATFORM_API uint32_t GetPrivateProfileSection(const char* section, char* out, uint32_t size,
                                               const char* file);

// Replaces a whole section with the given entries ("key=value" texts each
// ended by a zero byte, the block by a second one). A null block deletes it.
PLATFORM_API bool WritePrivateProfileSection(const char* section, const char* entries, const char* file);

// The section names (a list).
PLATFORM_API uint32_t GetPrivateProfileSectionNames(char* out, uint32_t size, const char* file);

// The same on the Windows profile, the file WindowsProfilePath() names.
PLATFORM_API uint32_t GetProfileString(const char* section, const char* key, const char* defaultValue,
                                       char* out, uint32_t size);
PLATFORM_API unsigned int GetProfileInt(const char* section, const char* key, int defaultValue);
PLATFORM_API bool WriteProfileString(const char* section, const char* key, const char* value);

} // namespace plat
