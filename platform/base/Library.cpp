#include <platform/base/Library.h>
#include <platform/base/MessageBox.h>
#include <platform/base/Text.h>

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

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Extension(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// The file name a module name stands for: NAME.DLL and NAME are NAME.so.
std::string ModuleFile(const std::string& name) {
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
    std::string exact = folder + "/" + file;
    if (IsFile(exact))
        return exact;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return {};
    std::string found;
    while (dirent* e = ::readdir(dir)) {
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

// dlopen handles of the modules loaded here, by module handle.
struct Loaded {
    std::mutex lock;
    std::map<ModuleHandle, void*> handles;
};
Loaded& TheLoaded() {
    static Loaded* loaded = new Loaded;
    return *loaded;
}

ModuleHandle BaseOf(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
        return nullptr;
    Dl_info info{};
    if (map->l_ld != nullptr && dladdr(map->l_ld, &info) != 0)
        return info.dli_fbase;
    return reinterpret_cast<ModuleHandle>(map->l_addr);
}

ModuleHandle LoadFile(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        SetError(why ? why : "cannot load " + path);
        return nullptr;
    }
    ModuleHandle base = BaseOf(handle);
    if (base == nullptr) {
        dlclose(handle);
        SetError("cannot find the load address of " + path);
        return nullptr;
    }
    Loaded& l = TheLoaded();
    std::lock_guard guard(l.lock);
    l.handles[base] = handle;
    return base;
}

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
    std::string file = requester ? ModuleFileName(requester) : ProgramFileName();
    std::vector<std::string> folders;
    std::string folder = FolderOf(file);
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
    return n < name.size() ? size : uint32_t(n);
}

bool IsModuleName(const std::string& name) {
    size_t slash = name.find_last_of('/');
    std::string ext = Extension(slash == std::string::npos ? name : name.substr(slash + 1));
    return strcasecmp(ext.c_str(), ".dll") == 0 || strcasecmp(ext.c_str(), ".so") == 0;
}

std::string FindModuleInFolder(const std::string& folder, const std::string& name) {
    return MatchInFolder(folder, ModuleFile(name));
}

std::vector<std::string> LibrarySearchPath() {
    std::vector<std::string> folders = AbsoluteEntries("LD_LIBRARY_PATH");
    std::string arch = kMultiarch;
    folders.push_back("/usr/local/lib");
    if (!arch.empty()) {
        folders.push_back("/usr/lib/" + arch);
        folders.push_back("/lib/" + arch);
    }
    folders.push_back("/usr/lib");
    folders.push_back("/lib");
    return folders;
}

ModuleHandle LoadModule(const char* name, ModuleHandle requester) {
    if (name == nullptr || !*name) {
        SetError("no module name");
        return nullptr;
    }
    std::string n = name;
    if (n.find('/') != std::string::npos) {
        if (n[0] != '/') {
            SetError("relative module path refused: " + n);
            return nullptr;
        }
        std::string found = FindModuleInFolder(FolderOf(n), n.substr(n.rfind('/') + 1));
        if (found.empty()) {
            SetError("cannot find " + n);
            return nullptr;
        }
        return LoadFile(found);
    }
    std::vector<std::string> folders = OwnFolders(requester);
    for (const std::string& f : LibrarySearchPath())
        folders.push_back(f);
    std::string found = FindInFolders(folders, n);
    if (found.empty()) {
        SetError("cannot find " + n);
        return nullptr;
    }
    return LoadFile(found);
}

bool FreeModule(ModuleHandle module) {
    Loaded& l = TheLoaded();
    std::lock_guard guard(l.lock);
    auto it = l.handles.find(module);
    if (it == l.handles.end())
        return false;
    void* handle = it->second;
    std::string file = ModuleFileName(module);
    dlclose(handle);
    // Still loaded (by another load of ours or by the loader): keep the entry.
    void* still = file.empty() ? nullptr : dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (still != nullptr)
        dlclose(still);
    else
        l.handles.erase(it);
    return true;
}

void* GetProcAddress(ModuleHandle module, const char* symbol) {
    if (symbol == nullptr)
        return nullptr;
    {
        Loaded& l = TheLoaded();
        std::lock_guard guard(l.lock);
        auto it = l.handles.find(module);
        if (it != l.handles.end())
            return dlsym(it->second, symbol);
    }
    // A module loaded some other way (at start-up, say).
    void* handle = nullptr;
    if (module == nullptr) {
        handle = dlopen(nullptr, RTLD_NOW);
    } else {
        std::string file = ModuleFileName(module);
        if (file.empty())
            return nullptr;
        handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    }
    if (handle == nullptr)
        return nullptr;
    void* address = dlsym(handle, symbol);
    dlclose(handle);
    return address;
}

std::string LastLoadError() {
    std::lock_guard guard(ErrorLock());
    return ErrorText();
}

uint32_t SearchPath(const char* fileName, char* out, uint32_t size) {
    if (fileName == nullptr || !*fileName || out == nullptr || size == 0)
        return 0;
    std::string name = fileName;
    bool module = IsModuleName(name);
    std::vector<std::string> folders;
    std::string program = FolderOf(ProgramFileName());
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
    if (found.empty() || found.size() >= size) {
        out[0] = '\0';
        return 0;
    }
    std::memcpy(out, found.c_str(), found.size() + 1);
    return uint32_t(found.size());
}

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

ModuleHandle DelayLoadModule(ModuleHandle owner, const char* name) {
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
