/*
 * Finds shared libraries by module name and loads, counts and frees them through dlopen. A request
 * is resolved to a file, which LoadFile opens, keys by its load address and offers to the module's
 * attach function; a refusal undoes the load. The module table counts open loads, so the detach
 * function runs at the last FreeModule. Delay loading shares the same search and loader, and
 * owners with registered hooks get extra folders and a message box on failure. A failed LoadModule
 * sets both the thread's last-error code and a process-wide text.
 */
#include <platform/base/LastError.h>
#include <platform/base/Library.h>
#include <platform/base/MessageBox.h>
#include <platform/base/ModuleEntry.h>
#include <platform/base/Text.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <map>
#include <mutex>
#include <set>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

namespace fs = std::filesystem;

#if defined(__x86_64__)
constexpr const char* kMultiarch = "x86_64-linux-gnu";
#elif defined(__aarch64__)
constexpr const char* kMultiarch = "aarch64-linux-gnu";
#elif defined(__i386__)
constexpr const char* kMultiarch = "i386-linux-gnu";
#else
constexpr const char* kMultiarch = "";
#endif

// stat follows symbolic links, so a link to a regular file counts, while a folder or a dangling
// link does not.
bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder of a module's file, without its trailing '/' (module paths are
// the loader's own, always with '/').
std::string ModuleFolder(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Extension(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// The file name a module name stands for: NAME.DLL and NAME are NAME.so.
std::string ModuleFile(const std::string& name) {
    // Only a missing or .dll extension is changed: "zip" and "ZIP.DLL" give "zip.so" and "ZIP.so",
    // while "libz.so.1" has the extension ".1" and stays as it is.
    std::string ext = Extension(name);
    if (ext.empty())
        return name + ".so";
    if (strcasecmp(ext.c_str(), ".dll") == 0)
        return name.substr(0, name.size() - ext.size()) + ".so";
    return name;
}

// The entry of `folder` equal to `file` ignoring case (the exact name first).
std::string MatchInFolder(const std::string& folder, const std::string& file) {
    if (folder.empty())
        return {};
    // An exact match avoids the folder scan. Without one, readdir order decides which of several
    // names differing only in case is taken.
    std::string exact = folder + "/" + file;
    if (IsFile(exact))
        return exact;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return {};
    std::string found;
    while (dirent* e = ::readdir(dir)) {
        // The IsFile test passes over a folder with the wanted name, and the scan goes on.
        if (strcasecmp(e->d_name, file.c_str()) == 0 && IsFile(folder + "/" + e->d_name)) {
            found = folder + "/" + e->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::vector<std::string> AbsoluteEntries(const char* variable) {
    std::vector<std::string> out;
    const char* value = std::getenv(variable);
    if (value == nullptr)
        return out;
    std::string list = value;
    size_t start = 0;
    // With <=, an empty list or one ending in a colon yields a last empty entry, which the test
    // below drops. "/a::b:/c" gives "/a" and "/c".
    while (start <= list.size()) {
        size_t colon = list.find(':', start);
        std::string entry =
            list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!entry.empty() && entry[0] == '/') // relative entries would mean the current folder
            out.push_back(entry);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return out;
}

std::mutex& ErrorLock() {
    static std::mutex lock;
    return lock;
}
std::string& ErrorText() {
    static std::string text;
    return text;
}
void SetError(const std::string& text) {
    std::lock_guard guard(ErrorLock());
    ErrorText() = text;
}

// The modules loaded here, by module handle: the dlopen handle and how many
// loads of ours are still open. The lock is recursive because an attach or
// detach function may load or free other modules; it is held across them so
// that no other thread sees a module before its attach has answered.
struct LoadedModule {
    void* handle;
    unsigned loads;
};
struct Loaded {
    std::recursive_mutex lock;
    std::map<ModuleHandle, LoadedModule> modules;
};
// Never deleted, so modules can still be freed by code that runs during exit.
Loaded& TheLoaded() {
    static Loaded* loaded = new Loaded;
    return *loaded;
}

// Turns a dlopen handle into the address that serves as the module handle. The dynamic section
// lies inside the module, so dladdr on it reports the module's base; l_addr is the fallback.
// Opening a library that is still loaded gives the same base again, which is what lets LoadFile
// recognise a repeated load.
ModuleHandle BaseOf(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
        return nullptr;
    Dl_info info{};
    if (map->l_ld != nullptr && dladdr(map->l_ld, &info) != 0)
        return info.dli_fbase;
    return reinterpret_cast<ModuleHandle>(map->l_addr);
}

// The module's attach function, if it has one; an exception counts as a
// refusal.
bool Attach(void* handle, ModuleHandle base) {
    auto attach = reinterpret_cast<ModuleAttachFunction>(dlsym(handle, HV_MODULE_ATTACH_NAME));
    // A module without an attach function counts as accepting the load.
    if (attach == nullptr)
        return true;
    try {
        return attach(base);
    } catch (...) {
        return false;
    }
}

void Detach(void* handle, ModuleHandle base) {
    auto detach = reinterpret_cast<ModuleDetachFunction>(dlsym(handle, HV_MODULE_DETACH_NAME));
    if (detach == nullptr)
        return;
    try {
        detach(base);
    } catch (...) {
        // The module goes away all the same.
    }
}

void* Found(void* address) {
    if (address == nullptr)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return address;
}

ModuleHandle Fail(DWORD code, const std::string& text) {
    SetError(text);
    SetLastError(code);
    return nullptr;
}

// Loads a file or adds a load to one already in the table. Success must be paired with one
// FreeModule, since the count and the dlopen reference rise together.
ModuleHandle LoadFile(const std::string& path) {
    Loaded& l = TheLoaded();
    std::lock_guard guard(l.lock);
    // RTLD_NOW resolves symbols at once, so a missing one fails here and not at some later call.
    // RTLD_LOCAL keeps the module's symbols from satisfying references in libraries loaded
    // afterwards.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        return Fail(ERROR_MOD_NOT_FOUND, why ? why : "cannot load " + path);
    }
    ModuleHandle base = BaseOf(handle);
    if (base == nullptr) {
        dlclose(handle);
        return Fail(ERROR_MOD_NOT_FOUND, "cannot find the load address of " + path);
    }
    auto it = l.modules.find(base);
    if (it != l.modules.end()) {
        ++it->second.loads; // attached already; dlopen counted this load too
        return base;
    }
    // Entered before the attach function runs, so that if it loads its own module again, the
    // lookup above finds the entry and does not attach a second time.
    l.modules[base] = LoadedModule{handle, 1};
    // A refusal takes back both the table entry and the dlopen reference; the detach function is
    // not called.
    if (!Attach(handle, base)) {
        l.modules.erase(base);
        dlclose(handle);
        return Fail(ERROR_DLL_INIT_FAILED, "the attach function of " + path + " refused the load");
    }
    return base;
}

// Folder order is precedence: the first folder with a match wins.
std::string FindInFolders(const std::vector<std::string>& folders, const std::string& name) {
    for (const std::string& folder : folders) {
        std::string found = FindModuleInFolder(folder, name);
        if (!found.empty())
            return found;
    }
    return {};
}

// The folder of a module file and its parent, as the first places to look.
std::vector<std::string> OwnFolders(ModuleHandle requester) {
    // A null requester stands for the program itself.
    std::string file = requester ? ModuleFileName(requester) : ProgramFileName();
    std::vector<std::string> folders;
    std::string folder = ModuleFolder(file);
    // A relative path would depend on the current folder, so it contributes no folders.
    if (folder.empty() || folder[0] != '/')
        return folders;
    folders.push_back(folder);
    folders.push_back(folder + "/..");
    return folders;
}

using Hooks = std::set<ModuleHandle>;
std::mutex& HooksLock() {
    static std::mutex lock;
    return lock;
}
Hooks& TheHooks() {
    static Hooks* hooks = new Hooks;
    return *hooks;
}

} // namespace

// On Linux /proc/self/exe links to the running executable, so the answer does not depend on how
// the program was invoked. A failed read gives an empty string.
std::string ProgramFileName() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

uint32_t GetModuleFileName(ModuleHandle module, char* out, uint32_t size) {
    if (out == nullptr || size == 0)
        return 0;
    std::string name = module ? ModuleFileName(module) : ProgramFileName();
    // The program itself shows up through dladdr under its invocation name.
    if (module != nullptr && !name.empty() && name[0] != '/') {
        std::error_code ec;
        name = fs::absolute(name, ec).string();
    }
    if (name.empty()) {
        out[0] = '\0';
        return 0;
    }
    size_t n = CopyTruncated(out, size, name.c_str());
    // A name that did not fit returns the full buffer size: 8 for a 20-character name in an 8-byte
    // buffer. A complete copy returns a smaller number, so the caller can tell the two apart.
    return n < name.size() ? size : uint32_t(n);
}

bool IsModuleName(const std::string& name) {
    // The extension is taken from the last path part, so "/a.dll/readme" is not a module name.
    size_t slash = name.find_last_of('/');
    std::string ext = Extension(slash == std::string::npos ? name : name.substr(slash + 1));
    return strcasecmp(ext.c_str(), ".dll") == 0 || strcasecmp(ext.c_str(), ".so") == 0;
}

std::string FindModuleInFolder(const std::string& folder, const std::string& name) {
    return MatchInFolder(folder, ModuleFile(name));
}

namespace {

std::mutex& AddedFoldersLock() {
    static std::mutex lock;
    return lock;
}
std::vector<std::string>& AddedFolders() {
    static auto* folders = new std::vector<std::string>;
    return *folders;
}

} // namespace

// Adding a folder twice succeeds but keeps its first place in the order. Relative folders are
// refused, as they are in LD_LIBRARY_PATH.
bool AddLibraryFolder(const std::string& folder) {
    if (folder.empty() || folder[0] != '/')
        return false;
    std::lock_guard guard(AddedFoldersLock());
    std::vector<std::string>& added = AddedFolders();
    if (std::find(added.begin(), added.end(), folder) == added.end())
        added.push_back(folder);
    return true;
}

// The order is the precedence: LD_LIBRARY_PATH first, then folders added at run time, then the
// system folders. The list is rebuilt on each call, so later additions take effect at once.
std::vector<std::string> LibrarySearchPath() {
    std::vector<std::string> folders = AbsoluteEntries("LD_LIBRARY_PATH");
    {
        std::lock_guard guard(AddedFoldersLock());
        for (const std::string& f : AddedFolders())
            folders.push_back(f);
    }
    std::string arch = kMultiarch;
    folders.push_back("/usr/local/lib");
    // The architecture name is empty on other processors, and the two folders built from it are
    // left out.
    if (!arch.empty()) {
        folders.push_back("/usr/lib/" + arch);
        folders.push_back("/lib/" + arch);
    }
    folders.push_back("/usr/lib");
    folders.push_back("/lib");
    return folders;
}

// A bare name is searched for in the requester's folder, that folder's parent and then the library
// search path. A name with a slash must be absolute and is looked for only in its own folder, with
// the same case and extension rules: "/opt/app/PLUGIN.DLL" can load "/opt/app/plugin.so".
ModuleHandle LoadModule(const char* name, ModuleHandle requester) {
    if (name == nullptr || !*name)
        return Fail(ERROR_INVALID_PARAMETER, "no module name");
    std::string n = name;
    if (n.find('/') != std::string::npos) {
        if (n[0] != '/')
            return Fail(ERROR_MOD_NOT_FOUND, "relative module path refused: " + n);
        std::string found = FindModuleInFolder(ModuleFolder(n), n.substr(n.rfind('/') + 1));
        if (found.empty())
            return Fail(ERROR_MOD_NOT_FOUND, "cannot find " + n);
        return LoadFile(found);
    }
    std::vector<std::string> folders = OwnFolders(requester);
    for (const std::string& f : LibrarySearchPath())
        folders.push_back(f);
    std::string found = FindInFolders(folders, n);
    if (found.empty())
        return Fail(ERROR_MOD_NOT_FOUND, "cannot find " + n);
    return LoadFile(found);
}

bool FreeModule(ModuleHandle module) {
    Loaded& l = TheLoaded();
    std::lock_guard guard(l.lock);
    auto it = l.modules.find(module);
    if (it == l.modules.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Copied out because erasing the entry destroys it, while dlclose still needs the handle.
    void* handle = it->second.handle;
    if (--it->second.loads == 0) {
        // The detach function must run before dlclose, which may unmap its code.
        Detach(handle, module);
        l.modules.erase(module);
    }
    // Runs for each free, not just the last, because each load made its own dlopen call. Repeated
    // opens of one library return the same handle, so the stored one serves for all of them.
    dlclose(handle);
    return true;
}

ModuleHandle LoadLibrary(const char* name) {
    return LoadModule(name, nullptr);
}

bool FreeLibrary(ModuleHandle module) {
    return FreeModule(module);
}

void* GetProcAddress(ModuleHandle module, const char* symbol) {
    if (symbol == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    {
        Loaded& l = TheLoaded();
        std::lock_guard guard(l.lock);
        auto it = l.modules.find(module);
        if (it != l.modules.end())
            return Found(dlsym(it->second.handle, symbol));
    }
    // A module loaded some other way (at start-up, say).
    void* handle = nullptr;
    if (module == nullptr) {
        // A null file name gives a handle for the program, which also searches the libraries
        // loaded with it at start-up.
        handle = dlopen(nullptr, RTLD_NOW);
    } else {
        std::string file = ModuleFileName(module);
        // RTLD_NOLOAD yields a handle only if the file is already loaded, so a symbol lookup does
        // not bring in a module.
        handle = file.empty() ? nullptr : dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    }
    if (handle == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* address = dlsym(handle, symbol);
    // This drops only the reference taken just above; the module stays loaded through the one it
    // had before, and the address stays usable.
    dlclose(handle);
    return Found(address);
}

// The text belongs to the whole process, unlike the last-error code, and a successful load does
// not clear it. Read it only after a failure.
std::string LastLoadError() {
    std::lock_guard guard(ErrorLock());
    return ErrorText();
}

// Looks in the program's folder first, then in the library search path for module names or in PATH
// for other files. Only module names get the case-insensitive match and the change of extension.
uint32_t SearchPath(const char* fileName, char* out, uint32_t size) {
    if (fileName == nullptr || !*fileName || out == nullptr || size == 0)
        return 0;
    std::string name = fileName;
    bool module = IsModuleName(name);
    std::vector<std::string> folders;
    std::string program = ModuleFolder(ProgramFileName());
    if (!program.empty())
        folders.push_back(program);
    for (const std::string& f : module ? LibrarySearchPath() : AbsoluteEntries("PATH"))
        folders.push_back(f);
    std::string found;
    for (const std::string& folder : folders) {
        found = module ? FindModuleInFolder(folder, name)
                       : (IsFile(folder + "/" + name) ? folder + "/" + name : "");
        if (!found.empty())
            break;
    }
    // The terminator needs a byte too, so a 20-character path needs a size of 21. A smaller buffer
    // gives the same empty string and 0 as a file that was not found.
    if (found.empty() || found.size() >= size) {
        out[0] = '\0';
        return 0;
    }
    std::memcpy(out, found.c_str(), found.size() + 1);
    return uint32_t(found.size());
}

// A file that is found but fails to load does not end the search: the next folder is tried, and
// after those the SearchPath result.
ModuleHandle DelayLoadNotifyHook(ModuleHandle owner, const char* name) {
    if (name == nullptr)
        return nullptr;
    for (const std::string& folder : OwnFolders(owner)) {
        std::string found = FindModuleInFolder(folder, name);
        if (!found.empty()) {
            if (ModuleHandle m = LoadFile(found))
                return m;
        }
    }
    char path[512];
    if (SearchPath(name, path, sizeof path) != 0)
        return LoadFile(path);
    return nullptr;
}

void DelayLoadFailureHook(ModuleHandle, const char* name) {
    std::string text = std::string("Can't locate/load ") + (name ? name : "");
    MessageBox(nullptr, text.c_str(), "Error", MB_OK | MB_ICONEXCLAMATION);
}

void SetDelayLoadHooks(ModuleHandle owner) {
    std::lock_guard guard(HooksLock());
    TheHooks().insert(owner);
}

bool HasDelayLoadHooks(ModuleHandle owner) {
    std::lock_guard guard(HooksLock());
    return TheHooks().count(owner) != 0;
}

// Owners without hooks get just the library search path and a plain null on failure. For hooked
// owners that search is a second attempt after the notify hook, and the message box appears only
// when both have failed.
ModuleHandle DelayLoadModule(ModuleHandle owner, const char* name) {
    // Read once, so the search and the failure report follow the same answer even if hooks are
    // registered meanwhile.
    bool hooked = HasDelayLoadHooks(owner);
    ModuleHandle module = hooked ? DelayLoadNotifyHook(owner, name) : nullptr;
    if (module == nullptr && name != nullptr) {
        std::string found = FindInFolders(LibrarySearchPath(), name);
        if (!found.empty())
            module = LoadFile(found);
    }
    if (module == nullptr && hooked)
        DelayLoadFailureHook(owner, name);
    return module;
}

} // namespace plat
