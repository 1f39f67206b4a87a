/*
 * Checks how modules are found, loaded, counted and released when callers use Windows-style names
 * for shared objects. ModuleFolders builds a temporary tree from copies of one plug-in, so each
 * test decides which folder holds which name. The entry tests use modules that count their
 * attaches and detaches in environment variables, where the numbers can still be read after the
 * module is unloaded. Loads and frees must balance, since a module left loaded would change what
 * later tests see.
 */
#include <platform/base/LastError.h>
#include <platform/base/Library.h>
#include <platform/base/MessageBox.h>
#include <platform/base/Module.h>

#include <testkit/Fixtures.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>

using namespace plat;
namespace fs = std::filesystem;

namespace {

using AnswerFn = int (*)();

// An owner module in <tmp>/app/Owner.so, with modules to find beside it and
// in its parent folder.
struct ModuleFolders {
    // Declared first because app is built from it. It is also destroyed after the destructor body
    // has run, so the owner is unloaded before its folder goes away.
    testkit::TempDir dir;
    fs::path app = dir.Path() / "app";
    ModuleHandle owner = nullptr;

    ModuleFolders() {
        fs::create_directories(app);
        // The copies have the same content but are separate files, so the loader treats them as
        // separate modules.
        fs::copy_file(HV_TEST_PLUGIN, app / "Owner.so");
        fs::copy_file(HV_TEST_PLUGIN, app / "Beside.so");
        fs::copy_file(HV_TEST_PLUGIN, dir.Path() / "Parent.so");
        // A constructor cannot use ASSERT, so owner may be null here and the tests that depend on
        // it check it first.
        owner = LoadModule((app / "Owner.so").c_str(), nullptr);
    }
    ~ModuleFolders() {
        if (owner)
            FreeModule(owner);
    }
};

// Returns -1 when the module lacks the entry, which cannot be mistaken for the 42 that the plug-in
// answers.
int Call(ModuleHandle m) {
    auto fn = reinterpret_cast<AnswerFn>(GetProcAddress(m, "PlatformTestAnswer"));
    return fn ? fn() : -1;
}

} // namespace

TEST(ModuleNames, DllNamesAreSoFilesMatchedIgnoringCase) {
    ModuleFolders f;
    std::string beside = (f.app / "Beside.so").string();
    // The result carries the file's real spelling, not the caller's. A .dll ending or none at all
    // stands for .so, but .ocx is not translated and finds nothing.
    EXPECT_EQ(FindModuleInFolder(f.app.string(), "BESIDE.DLL"), beside);
    EXPECT_EQ(FindModuleInFolder(f.app.string(), "beside"), beside);
    EXPECT_EQ(FindModuleInFolder(f.app.string(), "beside.so"), beside);
    EXPECT_EQ(FindModuleInFolder(f.app.string(), "Beside.ocx"), "");
    EXPECT_EQ(FindModuleInFolder(f.app.string(), "Other.dll"), "");
    EXPECT_TRUE(IsModuleName("x.DLL"));
    EXPECT_TRUE(IsModuleName("lib.so"));
    // Only the end of the whole string counts, so a folder called dir.dll does not make a module
    // name.
    EXPECT_FALSE(IsModuleName("dir.dll/x"));
    EXPECT_FALSE(IsModuleName("subsys.hlp"));
}

TEST(ModuleLoading, SearchesOwnerFolderThenParent) {
    ModuleFolders f;
    ASSERT_NE(f.owner, nullptr) << LastLoadError();
    EXPECT_EQ(ModuleFromAddress(GetProcAddress(f.owner, "PlatformTestAnswer")), f.owner);
    char name[512];
    ASSERT_GT(GetModuleFileName(f.owner, name, sizeof name), 0u);
    EXPECT_EQ(fs::path(name).filename(), "Owner.so");
    // A buffer of 5 gets four characters and a terminator, and the return value equals the buffer
    // size. That is how a caller notices the cut.
    EXPECT_EQ(GetModuleFileName(f.owner, name, 5), 5u); // cut
    EXPECT_EQ(std::strlen(name), 4u);

    ModuleHandle beside = LoadModule("BESIDE.DLL", f.owner);
    ASSERT_NE(beside, nullptr) << LastLoadError();
    EXPECT_EQ(Call(beside), 42);
    // No such file lies in the owner's folder, so the search has to go one level up.
    ModuleHandle parent = LoadModule("parent.dll", f.owner);
    ASSERT_NE(parent, nullptr) << LastLoadError();
    EXPECT_NE(parent, beside);
    EXPECT_TRUE(FreeModule(beside));
    EXPECT_TRUE(FreeModule(parent));
    // One load permits one free; a second is refused.
    EXPECT_FALSE(FreeModule(parent));
    EXPECT_EQ(LoadModule("parent.dll", nullptr), nullptr); // not beside the program
}

TEST(ModuleLoading, NeverFromTheCurrentFolder) {
    ModuleFolders f;
    fs::path cwd = fs::current_path();
    // Makes the folder with Beside.so current, so a search that looked there would succeed and
    // fail the test.
    fs::current_path(f.app);
    ModuleHandle fromCwd = LoadModule("Beside.dll", nullptr);
    ModuleHandle relative = LoadModule("./Beside.so", nullptr);
    // The current folder belongs to the whole process, so it is put back before anything is
    // checked.
    fs::current_path(cwd);
    EXPECT_EQ(fromCwd, nullptr);
    EXPECT_EQ(relative, nullptr);

    const char* old = std::getenv("LD_LIBRARY_PATH");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    // Two relative entries come before an absolute one. Both must be dropped, which is what moves
    // the absolute folder to index 0.
    setenv("LD_LIBRARY_PATH", (".:lib:" + f.app.string()).c_str(), 1);
    std::vector<std::string> path = LibrarySearchPath();
    // A variable that was not set is removed again, not left behind as an empty one.
    if (old)
        setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
    else
        unsetenv("LD_LIBRARY_PATH");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], f.app.string());
    for (const std::string& entry : path)
        EXPECT_EQ(entry[0], '/') << entry;
}

TEST(ModuleLoading, AFolderTheHostAddsIsSearchedAfterTheOwnersOnes) {
    // A plug-in folder apart from the program's and the libraries' folders.
    ModuleFolders f;
    fs::path plugins = f.dir.Path() / "plugins";
    fs::create_directories(plugins);
    fs::copy_file(HV_TEST_PLUGIN, plugins / "Apart.so");
    // Shows that the folder is not on the search path yet, so the later success is due to
    // AddLibraryFolder.
    EXPECT_EQ(LoadModule("APART.DLL", nullptr), nullptr);

    // Relative and empty folders are refused. Adding the same absolute one twice succeeds both
    // times but lists it once.
    EXPECT_FALSE(AddLibraryFolder("plugins"));
    EXPECT_FALSE(AddLibraryFolder(""));
    ASSERT_TRUE(AddLibraryFolder(plugins.string()));
    ASSERT_TRUE(AddLibraryFolder(plugins.string()));
    std::vector<std::string> path = LibrarySearchPath();
    EXPECT_EQ(std::count(path.begin(), path.end(), plugins.string()), 1);
    EXPECT_LT(std::find(path.begin(), path.end(), plugins.string()),
              std::find(path.begin(), path.end(), "/usr/local/lib"));

    ModuleHandle apart = LoadModule("APART.DLL", nullptr);
    ASSERT_NE(apart, nullptr) << LastLoadError();
    EXPECT_EQ(Call(apart), 42);
    char out[512];
    // The file search translates the .dll name and uses the added folder in the same way as the
    // loader.
    ASSERT_GT(SearchPath("apart.dll", out, sizeof out), 0u);
    EXPECT_EQ(fs::path(out), plugins / "Apart.so");
    // The owner's own folder still comes first.
    fs::copy_file(HV_TEST_PLUGIN, plugins / "Beside.so");
    // Both folders now hold a Beside.so, so only the file name of the loaded module tells which
    // one won.
    ModuleHandle beside = LoadModule("Beside.dll", f.owner);
    ASSERT_NE(beside, nullptr) << LastLoadError();
    EXPECT_EQ(fs::path(ModuleFileName(beside)), f.app / "Beside.so");
    EXPECT_TRUE(FreeModule(beside));
    EXPECT_TRUE(FreeModule(apart));
}

TEST(ModuleLoading, ProgramModuleAndSymbols) {
    char name[512];
    ASSERT_GT(GetModuleFileName(nullptr, name, sizeof name), 0u);
    EXPECT_EQ(std::string(name), ProgramFileName());
    // Tied to the name of the test program; renaming the executable breaks this check.
    EXPECT_EQ(fs::path(name).filename(), "platform_tests");
    // A module loaded at start-up answers for its symbols too.
    ModuleHandle platform = ModuleFromAddress(reinterpret_cast<const void*>(&LoadModule));
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(GetProcAddress(platform, "no_such_symbol"), nullptr);
    // The mangled form of plat::LoadModule(const char*, void*). A change to its namespace, name or
    // parameters changes this string as well.
    void* address = GetProcAddress(platform, "_ZN4plat10LoadModuleEPKcPv");
    EXPECT_EQ(address, reinterpret_cast<void*>(&LoadModule));
}

TEST(FileSearch, ProgramFolderFirst) {
    fs::path program = ProgramFileName();
    char out[512];
    ASSERT_GT(SearchPath(program.filename().c_str(), out, sizeof out), 0u);
    EXPECT_EQ(std::string(out), program.string());
    // A path that does not fit gives 0, the same answer as a file that was not found.
    EXPECT_EQ(SearchPath(program.filename().c_str(), out, 4), 0u); // does not fit
    EXPECT_EQ(SearchPath("no-such-file.hlp", out, sizeof out), 0u);
    // The buffer held the program's path before, so a failed search must have emptied it.
    EXPECT_STREQ(out, "");
}

TEST(DelayLoad, HooksFindOrComplain) {
    ModuleFolders f;
    ASSERT_NE(f.owner, nullptr);
    testkit::ScriptedMessageBoxes boxes;
    // Without hooks a library that is not on the library path is simply missing.
    EXPECT_EQ(DelayLoadModule(f.owner, "Parent.DLL"), nullptr);
    EXPECT_TRUE(boxes.Boxes().empty());

    // The hooks belong to one owner. With them the same name is found through the owner's folders,
    // and a library that is still missing is reported in a box before null is returned.
    SetDelayLoadHooks(f.owner);
    ModuleHandle parent = DelayLoadModule(f.owner, "Parent.DLL");
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(Call(parent), 42);
    FreeModule(parent);
    EXPECT_EQ(DelayLoadModule(f.owner, "MISSINGKIT.DLL"), nullptr);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Error");
    EXPECT_EQ(boxes.Boxes()[0].text, "Can't locate/load MISSINGKIT.DLL");
    EXPECT_EQ(boxes.Boxes()[0].style & MB_ICONMASK, MB_ICONEXCLAMATION);
    EXPECT_EQ(boxes.Boxes()[0].owner, nullptr);
}

namespace {

// The counts the test modules keep in the environment.
int Count(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : 0;
}

void ResetCounts() {
    for (const char* name :
         {"HV_REFUSING_ATTACHES", "HV_REFUSING_DETACHES", "HV_COUNTING_ATTACHES", "HV_COUNTING_DETACHES"})
        unsetenv(name);
}

// RTLD_NOLOAD gives a handle only if the library is already loaded. That handle still adds a
// reference, so it is closed again to keep the count unchanged.
bool Mapped(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace

TEST(ModuleEntry, AnAttachThatRefusesFailsTheLoad) {
    ResetCounts();
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(LoadLibrary(HV_TEST_REFUSING_PLUGIN), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
    EXPECT_NE(LastLoadError().find("platform_test_refusing.so"), std::string::npos) << LastLoadError();
    EXPECT_NE(LastLoadError().find("refused"), std::string::npos) << LastLoadError();
    // The entry did run once, but since it refused there is nothing to detach, and the library
    // must not stay mapped.
    EXPECT_EQ(Count("HV_REFUSING_ATTACHES"), 1);
    EXPECT_EQ(Count("HV_REFUSING_DETACHES"), 0); // it never attached
    EXPECT_FALSE(Mapped(HV_TEST_REFUSING_PLUGIN));
    // By name, from the program's folder, the same.
    EXPECT_EQ(LoadLibrary("Platform_Test_Refusing.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
    // A second attach shows that the refused module was really unloaded and not kept for reuse.
    EXPECT_EQ(Count("HV_REFUSING_ATTACHES"), 2);
}

TEST(ModuleEntry, AttachOnceDetachAtTheLastFree) {
    ResetCounts();
    ModuleHandle first = LoadLibrary(HV_TEST_COUNTING_PLUGIN);
    ASSERT_NE(first, nullptr) << LastLoadError();
    EXPECT_EQ(Count("HV_COUNTING_ATTACHES"), 1);
    using AttachedAs = ModuleHandle (*)();
    auto attachedAs = reinterpret_cast<AttachedAs>(GetProcAddress(first, "CountingAttachedAs"));
    ASSERT_NE(attachedAs, nullptr);
    // The module remembers the handle its entry was given; it has to be the one the loader
    // returns.
    EXPECT_EQ(attachedAs(), first);

    // Another spelling of the same file gives the same handle and only raises the count, so the
    // entry is not called again.
    ModuleHandle second = LoadLibrary("PLATFORM_TEST_COUNTING.DLL");
    EXPECT_EQ(second, first);
    EXPECT_EQ(Count("HV_COUNTING_ATTACHES"), 1);

    // The first of two frees lowers the count and leaves the module usable; the second reaches
    // zero and triggers the detach.
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(Count("HV_COUNTING_DETACHES"), 0);
    EXPECT_NE(GetProcAddress(first, "CountingAttachedAs"), nullptr); // still loaded
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(Count("HV_COUNTING_DETACHES"), 1);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(FreeLibrary(second));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Count("HV_COUNTING_DETACHES"), 1);

    // Loaded anew, it is attached anew.
    ModuleHandle again = LoadLibrary(HV_TEST_COUNTING_PLUGIN);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Count("HV_COUNTING_ATTACHES"), 2);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_EQ(Count("HV_COUNTING_DETACHES"), 2);
}

TEST(ModuleEntry, LoaderFailuresSetTheLastError) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(LoadLibrary("NO_SUCH_MODULE.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    SetLastError(ERROR_SUCCESS);
    // An empty name is a bad argument, not a module that was looked for and missed.
    EXPECT_EQ(LoadLibrary(""), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ModuleHandle plugin = LoadLibrary(HV_TEST_PLUGIN);
    ASSERT_NE(plugin, nullptr);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetProcAddress(plugin, "NoSuchEntry"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(plugin));
}
