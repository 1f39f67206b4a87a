/*
 * Keeps registry keys and string values in one INI file through the profile functions. A root and
 * path become a section name, and values become entries of that section. An open key holds just
 * its section name, so each query reads the file again and sees later writes.
 */
#include <platform/base/Config.h>
#include <platform/base/Profile.h>
#include <platform/base/Registry.h>

#include <cstring>
#include <new>
#include <vector>

namespace plat {

struct RegistryKey {
    std::string section;
};

namespace {

std::string SectionOf(RegistryRoot root, const char* path) {
    std::string s = root == RegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
    if (path != nullptr && *path) {
        s += '\\';
        s += path;
    }
    // Trailing backslashes are dropped so that "Software\App\" and "Software\App" name the same
    // section.
    while (!s.empty() && s.back() == '\\')
        s.pop_back();
    return s;
}

const char* EntryOf(const char* valueName) {
    // The unnamed default value is stored under the key "@".
    return (valueName == nullptr || !*valueName) ? "@" : valueName;
}

bool SectionExists(const std::string& section, const std::string& file) {
    // A list of the section names, grown until it fits.
    for (uint32_t size = 4096; size <= (1u << 24); size *= 4) {
        std::vector<char> names(size);
        uint32_t n = GetPrivateProfileSectionNames(names.data(), size, file.c_str());
        // A cut list returns size - 2, so any count from there up is retried with a larger buffer,
        // from 4096 bytes up to 16 MiB.
        if (n >= size - 2)
            continue;
        for (const char* p = names.data(); *p; p += std::strlen(p) + 1)
            if (strcasecmp(p, section.c_str()) == 0)
                return true;
        return false;
    }
    return false;
}

} // namespace

std::string RegistryFilePath() {
    return ConfigFolder() + "/registry.ini";
}

HKEY RegOpenKey(RegistryRoot root, const char* path) {
    // A key exists only as a section of its own: writing a value under A\B does not make A
    // openable.
    std::string section = SectionOf(root, path);
    if (!SectionExists(section, RegistryFilePath()))
        return nullptr;
    return new (std::nothrow) RegistryKey{section};
}

void RegCloseKey(HKEY key) {
    delete key;
}

bool RegQueryString(HKEY key, const char* valueName, char* out, uint32_t size) {
    if (key == nullptr || out == nullptr || size == 0)
        return false;
    // A marker default tells a missing value from an empty one.
    const char* kMissing = "\x01missing";
    std::vector<char> value(size + 1);
    uint32_t n = GetPrivateProfileString(key->section.c_str(), EntryOf(valueName), kMissing, value.data(),
                                         size + 1, RegistryFilePath().c_str());
    // One spare byte exposes a value that does not fit: with size 4, "abcd" gives n = 4 and fails,
    // while "abc" gives 3 and is copied with its terminator. A marker cut by a small buffer is
    // caught by the same test.
    if (std::strcmp(value.data(), kMissing) == 0 || n >= size)
        return false;
    std::memcpy(out, value.data(), n + 1);
    return true;
}

bool RegSetString(RegistryRoot root, const char* path, const char* valueName, const char* value) {
    if (value == nullptr || !EnsureConfigFolder())
        return false;
    return WritePrivateProfileString(SectionOf(root, path).c_str(), EntryOf(valueName), value,
                                     RegistryFilePath().c_str());
}

} // namespace plat
