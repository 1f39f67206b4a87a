// A stand-in for the registry's string values, kept in an INI file in the
// configuration folder (registry.ini): each key is a section named by its
// root and path ("HKEY_LOCAL_MACHINE\Software\Maker\Product"), each value an
// entry of it; the default value of a key is the entry "@". Key paths and
// value names compare case-insensitively, as in the registry.
#pragma once

#include <cstdint>
#include <string>

#include <platform_base/platform_base_export.h>

namespace plat {

enum class RegistryRoot { LocalMachine, CurrentUser };

struct RegistryKey;
using HKEY = RegistryKey*;

PLATFORM_API std::string RegistryFilePath();

// Opens an existing key for reading; null when it does not exist.
PLATFORM_API HKEY RegOpenKey(RegistryRoot root, const char* path);
PLATFORM_API void RegCloseKey(HKEY key);
// Reads a string value (null or empty name: the default value) into
// out[size]; false when the value is missing or does not fit.
PLATFORM_API bool RegQueryString(HKEY key, const char* valueName, char* out, uint32_t size);
// Stores a string value, creating the key.
PLATFORM_API bool RegSetString(RegistryRoot root, const char* path, const char* valueName, const char* value);

} // namespace plat
