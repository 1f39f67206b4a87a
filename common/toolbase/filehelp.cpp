// File location and path helpers.
#include "Module.h"

#include <toolbase/FileUtil.h>

#include <platform/base/Kernel.h>
#include <platform/base/Library.h>
#include <platform/base/Paths.h>
#include <platform/base/Profile.h>
#include <platform/base/Registry.h>
#include <platform/base/StringTable.h>
#include <platform/base/Text.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Finds files for a module and cuts paths into folder, name and extension. Both Locate functions
// try their places in a fixed order and take the first path that exists and fits the caller's
// buffer; a search that finds nothing leaves an empty string and returns 0. The folders come from
// the module's own file name, a profile entry or a registry value, and an empty string stands for
// "no folder" among the helpers. The HV path functions work on text alone and do not touch the
// disk.
constexpr size_t kWorkSize = 261; // 260 characters and the terminator

// Index just past the last separator or the drive (0 when there is none).
size_t FileNameStart(const char* path) {
    return plat::FileNameStart(path);
}

// Index of the last '.' of the file-name part, or npos.
size_t ExtensionDot(const char* path) {
    // The search starts at the file name, so the dot in "lib.d/readme" does not count as an
    // extension.
    const char* dot = std::strrchr(path + FileNameStart(path), '.');
    return dot ? size_t(dot - path) : std::string::npos;
}

// The move allows `out` to overlap `from`, as when a path is cut in its own buffer. There is no
// size check: `out` must hold n + 1 characters.
int CopyOut(const char* from, size_t n, char* out) {
    std::memmove(out, from, n);
    out[n] = '\0';
    return int(n);
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// `fileName` in `folder`: the module file for a module name, else the file.
std::string FileInFolder(const std::string& folder, const char* fileName) {
    if (plat::IsModuleName(fileName))
        return plat::FindModuleInFolder(folder, fileName);
    std::string path = folder + "/" + fileName;
    return IsFile(path) ? path : std::string();
}

bool CopyPath(const std::string& path, char* out, int outSize) {
    // A path of 10 characters needs an outSize of 11. An empty path is how the helpers say "not
    // found", so it fails here too.
    if (path.empty() || outSize <= 0 || path.size() >= size_t(outSize))
        return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

bool Search(const char* fileName, char* out, int outSize) {
    return outSize > 0 && plat::SearchPath(fileName, out, uint32_t(outSize)) != 0;
}

// The folder of the module's file (null: the program), or empty.
std::string ModuleFolder(plat::HINSTANCE module) {
    char name[kWorkSize];
    uint32_t n = plat::GetModuleFileName(module, name, sizeof name);
    // A result that fills the buffer may be cut short and would name a wrong folder, so it is
    // refused like a failure.
    if (n == 0 || n >= sizeof name)
        return {};
    size_t start = FileNameStart(name);
    if (start == 0)
        return {};
    // Cuts at the separator before the name: "/opt/app/tool" has its name at 9, so index 8 ends
    // the string as "/opt/app".
    name[start - 1] = '\0';
    return name;
}

// The folder a registry value names ("HKEY_...\key path\value name").
std::string RegistryFolder(const char* keyText) {
    struct Root {
        const char* name;
        plat::RegistryRoot root;
    };
    static const Root kRoots[] = {{"HKEY_LOCAL_MACHINE", plat::RegistryRoot::LocalMachine},
                                  {"HKEY_CURRENT_USER", plat::RegistryRoot::CurrentUser}};
    for (const Root& r : kRoots) {
        size_t n = std::strlen(r.name);
        if (std::strncmp(keyText, r.name, n) != 0)
            continue;
        // A longer word that merely begins with a root's name is refused here.
        if (keyText[n] != '\\')
            return {};
        std::string rest = keyText + n + 1;
        // "HKEY_CURRENT_USER\Software\App\Dir" opens Software\App and reads the value Dir. Text
        // with no second backslash has no value name and gives no folder.
        size_t last = rest.rfind('\\');
        if (last == std::string::npos)
            return {};
        plat::HKEY key = plat::RegOpenKey(r.root, rest.substr(0, last).c_str());
        if (key == nullptr)
            return {};
        char value[kWorkSize];
        bool ok = plat::RegQueryString(key, rest.substr(last + 1).c_str(), value, sizeof value);
        plat::RegCloseKey(key);
        return ok ? value : std::string();
    }
    return {};
}

} // namespace

int LocateSharedFile(plat::HINSTANCE module, const char* fileName, char* out, int outSize, unsigned int,
                     unsigned int) {
    if (fileName == nullptr || out == nullptr || outSize <= 0)
        return 0;
    std::string folder = ModuleFolder(module);
    if (folder.empty()) {
        out[0] = '\0';
        return 0;
    }
    // A path found but too long for `out` also falls through to the search path.
    if (CopyPath(FileInFolder(folder, fileName), out, outSize))
        return 1;
    if (Search(fileName, out, outSize))
        return 1;
    out[0] = '\0';
    return 0;
}

// Tries the configured folder, then the search path, then the parent of the module's folder. With
// a sectionId the key string is a profile key; with 0 it is a whole registry path.
int LocateAppFile(plat::HINSTANCE module, unsigned int sectionId, unsigned int keyId, const char* fileName,
                  char* out, int outSize) {
    if (fileName == nullptr || out == nullptr || outSize <= 0)
        return 0;
    char key[kWorkSize], section[kWorkSize];
    if (plat::LoadString(module, keyId, key, sizeof key) == 0)
        return 0;
    if (sectionId != 0 && plat::LoadString(module, sectionId, section, sizeof section) == 0)
        return 0;

    std::string folder;
    if (sectionId != 0) {
        char value[kWorkSize];
        // The empty default makes a missing entry look like no configured folder, so that step is
        // skipped.
        plat::GetProfileString(section, key, "", value, sizeof value);
        folder = value;
    } else {
        folder = RegistryFolder(key);
    }
    if (!folder.empty()) {
        if (folder.back() != '/' && folder.back() != '\\')
            folder += '/';
        if (IsFile(folder + fileName) && CopyPath(folder + fileName, out, outSize))
            return 1;
    }
    if (Search(fileName, out, outSize))
        return 1;
    std::string own = ModuleFolder(module);
    if (!own.empty() && CopyPath(FileInFolder(own + "/..", fileName), out, outSize))
        return 1;
    out[0] = '\0';
    return 0;
}

// The trailing separator stays: "/a/b.txt" gives "/a/" and returns 3.
int HVGetFilePath(const char* path, char* out) {
    return CopyOut(path, FileNameStart(path), out);
}

int HVGetFileName(const char* path, char* out) {
    size_t start = FileNameStart(path);
    return CopyOut(path + start, std::strlen(path) - start, out);
}

// The dot is left out: "b.txt" gives "txt". A name without an extension gives an empty string and
// 0.
int HVGetFileExt(const char* path, char* out) {
    size_t dot = ExtensionDot(path);
    if (dot == std::string::npos)
        return CopyOut(path, 0, out);
    return CopyOut(path + dot + 1, std::strlen(path) - dot - 1, out);
}

int HVDropFileExt(char* path) {
    size_t dot = ExtensionDot(path);
    if (dot != std::string::npos)
        path[dot] = '\0';
    return int(std::strlen(path));
}

// "tool.dll" becomes "toold.dll", so the buffer needs room for one more character. A name without
// an extension is left as it is and returns 0.
int Release2Debug(char* fileName) {
    size_t dot = ExtensionDot(fileName);
    if (dot == std::string::npos)
        return 0;
    // The + 1 moves the terminator along with the extension.
    std::memmove(fileName + dot + 1, fileName + dot, std::strlen(fileName + dot) + 1);
    fileName[dot] = 'd';
    return 1;
}

// Refuses NT before major version 4 and a failed version query; other platforms pass whatever
// their version.
int HVExplorerDlgsPossible() {
    plat::OSVersionInfo info{};
    if (!plat::GetVersionEx(info))
        return 0;
    if (info.platformId == plat::VER_PLATFORM_WIN32_NT && info.majorVersion < 4)
        return 0;
    return 1;
}
