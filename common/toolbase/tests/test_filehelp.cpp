/*
 * Tests how paths are split and how shared files, application files and help files are found on
 * disk. Helper objects place empty files beside the program or in temporary folders and replace
 * PATH, then undo this at the end of their scope. The lookups are checked mainly by order: the
 * same file name is put in more than one place, or added later, to see which place wins. The help
 * test ends the chain by recording the request that a located help file leads to.
 */
#include <toolbase/CallerInstance.h>
#include <toolbase/FileUtil.h>

#include <platform/base/Config.h>
#include <platform/base/Help.h>
#include <platform/base/Library.h>
#include <platform/base/Profile.h>
#include <platform/base/Registry.h>
#include <platform/base/StringTable.h>

#include <testkit/Fixtures.h>
#include <testkit/ToolbaseHost.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A file beside the test program for the length of a test. The name carries
// the process id, since test cases run in parallel processes.
class ProgramFile {
public:
    // Creates an empty file, as the lookups need only its existence. The default folder is the
    // program's own.
    explicit ProgramFile(const std::string& name, const fs::path& folder = ProgramFolder()) {
        path_ = folder / name;
        std::FILE* f = std::fopen(path_.c_str(), "w");
        if (f)
            std::fclose(f);
    }
    ~ProgramFile() {
        // The error code form keeps a failed removal from throwing out of a destructor.
        std::error_code ec;
        fs::remove(path_, ec);
    }
    const fs::path& Path() const { return path_; }
    static fs::path ProgramFolder() { return fs::path(plat::ProgramFileName()).parent_path(); }

private:
    fs::path path_;
};

// Puts the process id between stem and extension: "viewer" and "exe" become viewer-1234.exe in
// process 1234.
std::string Unique(const std::string& stem, const std::string& ext) {
    return stem + "-" + std::to_string(getpid()) + "." + ext;
}

// Sets PATH for the length of a test.
class PathVariable {
public:
    // The old value is copied before PATH is set, because the pointer from getenv may not outlive
    // the change.
    explicit PathVariable(const std::string& value) {
        const char* old = std::getenv("PATH");
        had_ = old != nullptr;
        old_ = had_ ? old : "";
        setenv("PATH", value.c_str(), 1);
    }
    ~PathVariable() {
        // An unset PATH and an empty one are different states, so each is put back as it was.
        if (had_)
            setenv("PATH", old_.c_str(), 1);
        else
            unsetenv("PATH");
    }

private:
    bool had_;
    std::string old_;
};

} // namespace

// Every function returns the length of what it leaves in the buffer. Both slashes and a drive
// colon end the folder, and the folder part keeps that separator. A dot counts as the start of an
// extension only after the last separator, so C:\dir.v2\file has none; of several dots the last
// one counts, so a.b.c gives c.
TEST(PathHelpers, SplitPaths) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* ext;
        const char* dropped;
    };
    const Case cases[] = {
        {"C:\\data\\map.grd", "C:\\data\\", "map.grd", "grd", "C:\\data\\map"},
        {"map.grd", "", "map.grd", "grd", "map"},
        {"C:map.grd", "C:", "map.grd", "grd", "C:map"},
        {"C:\\dir.v2\\file", "C:\\dir.v2\\", "file", "", "C:\\dir.v2\\file"},
        {"a.b.c", "", "a.b.c", "c", "a.b"},
        {"/home/u/run.v2/out.dat", "/home/u/run.v2/", "out.dat", "dat", "/home/u/run.v2/out"},
        {"/home/u/run.v2/out", "/home/u/run.v2/", "out", "", "/home/u/run.v2/out"},
        {"mixed/dir\\x.y", "mixed/dir\\", "x.y", "y", "mixed/dir\\x"},
        // ':' separates only a drive at index 1.
        {"ab:c.d", "", "ab:c.d", "d", "ab:c"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_EQ(HVGetFilePath(c.path, out), int(std::strlen(c.folder))) << c.path;
        EXPECT_STREQ(out, c.folder);
        EXPECT_EQ(HVGetFileName(c.path, out), int(std::strlen(c.name))) << c.path;
        EXPECT_STREQ(out, c.name);
        EXPECT_EQ(HVGetFileExt(c.path, out), int(std::strlen(c.ext))) << c.path;
        EXPECT_STREQ(out, c.ext);
        char path[64];
        // The extension is dropped in place, so it works on a copy and leaves the table's literal
        // alone.
        std::strcpy(path, c.path);
        EXPECT_EQ(HVDropFileExt(path), int(std::strlen(c.dropped))) << c.path;
        EXPECT_STREQ(path, c.dropped);
    }
    // The output may be the path's own buffer.
    char same[] = "C:\\data\\map.grd";
    // Source and destination overlap here, so the name has to be moved to the front without being
    // overwritten on the way.
    EXPECT_EQ(HVGetFileName(same, same), 7);
    EXPECT_STREQ(same, "map.grd");
}

// Puts a d before the last dot of the file name and returns 1; a name without an extension is left
// alone and gives 0. The buffer needs room for one more character: name.dll grows from 8 to 9.
TEST(PathHelpers, ReleaseToDebug) {
    struct Case {
        const char* name;
        int result;
        const char* after;
    };
    const Case cases[] = {
        {"name.dll", 1, "named.dll"},
        {"lib\\x.y\\name", 0, "lib\\x.y\\name"},
        {"lib/x.y/name", 0, "lib/x.y/name"},
        {"/opt/lib/a.b.so", 1, "/opt/lib/a.bd.so"},
        {"plain", 0, "plain"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        std::strcpy(buffer, c.name);
        EXPECT_EQ(Release2Debug(buffer), c.result) << c.name;
        EXPECT_STREQ(buffer, c.after);
    }
}

TEST(PathHelpers, ExplorerDialogsOnThisSystem) {
    EXPECT_EQ(HVExplorerDlgsPossible(), 1);
}

TEST(LocateShared, ProgramFolderBeforeTheSearchPath) {
    testkit::TempDir dir;
    std::string name = Unique("shared", "hlp");
    ProgramFile beside(name);
    // The same name in both places, so the first lookup shows that the program's folder wins over
    // PATH.
    ProgramFile onPath(name, dir.Path());
    ProgramFile onlyOnPath(Unique("path-only", "hlp"), dir.Path());
    // The relative entry stands first and must not keep the search from reaching the folder after
    // it.
    PathVariable path("relative:" + dir.Path().string());

    char out[256];
    ASSERT_EQ(LocateSharedFile(nullptr, name.c_str(), out, 255, 0, 0), 1);
    EXPECT_EQ(fs::path(out), beside.Path());
    std::string pathOnly = onlyOnPath.Path().filename().string();
    ASSERT_EQ(LocateSharedFile(nullptr, pathOnly.c_str(), out, 255, 7, 8), 1);
    EXPECT_EQ(fs::path(out), onlyOnPath.Path());
    EXPECT_EQ(LocateSharedFile(nullptr, "no-such-file.hlp", out, 255, 0, 0), 0);
    // A failed lookup empties the buffer, which still held the path found before.
    EXPECT_STREQ(out, "");
    // A buffer too small for the path finds nothing rather than a cut path.
    EXPECT_EQ(LocateSharedFile(nullptr, name.c_str(), out, 8, 0, 0), 0);
}

TEST(LocateShared, ModuleNamesFindModuleFiles) {
    // The shared platform library lies in the library folder of the build.
    plat::ModuleHandle platform = plat::ModuleFromAddress(reinterpret_cast<const void*>(&plat::LoadModule));
    ASSERT_NE(platform, nullptr);
    char out[512];
    // An upper-case name ending in .DLL must be turned into this system's lower-case .so file, in
    // the folder of the given module.
    ASSERT_EQ(LocateSharedFile(platform, "LIBPLATFORM_BASE.DLL", out, sizeof out, 0, 0), 1);
    EXPECT_EQ(fs::path(out).filename(), "libplatform_base.so");
    EXPECT_EQ(fs::path(out).parent_path(), fs::path(plat::ModuleFileName(platform)).parent_path());
}

// With a non-zero first id, the two strings name a profile section and the key that holds the
// folder. With 0, the second string is a registry path whose last part is the value name. If
// neither leads to the file, PATH is searched, and then the parent of the module's folder.
TEST(LocateApp, RegistryProfileSearchPathAndParent) {
    testkit::TempDir dir;
    // Comes before the profile is written, so that the entry does not land in the user's own
    // settings.
    plat::SetConfigFolder((dir.Path() / "cfg").string());
    fs::create_directories(dir.Path() / "app");
    fs::create_directories(dir.Path() / "bin");
    std::string name = Unique("viewer", "exe");
    ProgramFile inApp(name, dir.Path() / "app");
    static const plat::StringEntry kStrings[] = {
        {10, "Apps"},
        {11, "ViewerFolder"},
        {12, "HKEY_LOCAL_MACHINE\\Software\\Maker\\Viewer\\InstallDir"},
        {13, "HKEY_CLASSES_ROOT\\x\\y"},
        {14, "HKEY_CURRENT_USER"},
    };
    plat::StringTableRegistration strings(nullptr, kStrings);
    ASSERT_TRUE(plat::WriteProfileString("Apps", "ViewerFolder", (dir.Path() / "app").c_str()));
    // This folder ends in a slash and the profile's does not; both must join with the file name to
    // the same path.
    ASSERT_TRUE(plat::RegSetString(plat::RegistryRoot::LocalMachine, "Software\\Maker\\Viewer", "InstallDir",
                                   (dir.Path() / "app/").c_str()));
    PathVariable path((dir.Path() / "bin").string());

    char out[256];
    ASSERT_EQ(LocateAppFile(nullptr, 10, 11, name.c_str(), out, sizeof out), 1);
    EXPECT_EQ(fs::path(out), inApp.Path());
    ASSERT_EQ(LocateAppFile(nullptr, 0, 12, name.c_str(), out, sizeof out), 1);
    EXPECT_EQ(fs::path(out), inApp.Path());

    // Another root names no folder: the search path is next.
    EXPECT_EQ(LocateAppFile(nullptr, 0, 13, name.c_str(), out, sizeof out), 0);
    ProgramFile inBin(name, dir.Path() / "bin");
    ASSERT_EQ(LocateAppFile(nullptr, 0, 13, name.c_str(), out, sizeof out), 1);
    EXPECT_EQ(fs::path(out), inBin.Path());
    EXPECT_EQ(LocateAppFile(nullptr, 0, 14, name.c_str(), out, sizeof out), 1); // no "\" after the root

    // Last, the parent of the module's folder.
    std::string parentName = Unique("parent", "dat");
    // The profile folder and PATH lack this name, so the search has to go on to its last place.
    ProgramFile inParent(parentName, ProgramFile::ProgramFolder().parent_path());
    ASSERT_EQ(LocateAppFile(nullptr, 10, 11, parentName.c_str(), out, sizeof out), 1);
    // Both sides are normalised, because the parent folder may be spelled differently in the two
    // paths.
    EXPECT_EQ(fs::weakly_canonical(out), fs::weakly_canonical(inParent.Path()));

    // A string that cannot be loaded finds nothing.
    EXPECT_EQ(LocateAppFile(nullptr, 99, 11, name.c_str(), out, sizeof out), 0);
    EXPECT_EQ(LocateAppFile(nullptr, 0, 98, name.c_str(), out, sizeof out), 0);
    plat::SetConfigFolder("");
}

// The only test that puts the shared help files beside the program.
TEST(InvokeHelp, RunsTheCommandOnTheSharedHelpFile) {
    std::vector<plat::HelpRequest> requests;
    // Takes the place of the real viewer and records each request. It captures the local vector by
    // reference, so the previous handler has to be back before the test returns.
    plat::HelpHandler previous = plat::SetHelpHandler([&](const plat::HelpRequest& r) {
        requests.push_back(r);
        return true;
    });
    // Made-up handles: they are only passed through and compared, so no window needs to exist.
    auto mainWindow = reinterpret_cast<plat::HWND>(0x3000);
    auto other = reinterpret_cast<plat::HWND>(0x4000);
    {
        testkit::CallerOptions options;
        options.mainWindow = mainWindow;
        testkit::CallerInstanceFixture host(options);
        // Runs before the help files are created below; without a file no request may go out.
        host.Instance()->InvokeHelp(nullptr, HVCallerInstance::HELPCMD_CONTEXT, 1234);
        EXPECT_TRUE(requests.empty()) << "no help file yet";
    }
    ProgramFile hlp("subsys.hlp"), chm("subsys.chm");
    struct Case {
        HVCallerInstance::HELPTYPE type;
        HVCallerInstance::HELPCMD cmd;
        plat::HWND window;
        plat::HelpViewer viewer;
        unsigned command;
        uintptr_t data; // 1 stands for "an empty keyword string"
    };
    using CI = HVCallerInstance;
    // The two viewers number the same command differently. WinHelp gets 3 for both contents and
    // index, while HTML help has 1 and 2, and sends help on help to 1, its contents command. The
    // id 1234 travels with the context, WM_HELP and context menu commands; the others drop it.
    const Case cases[] = {
        {CI::HELPTYPE_WINHELP, CI::HELPCMD_CONTEXT, nullptr, plat::HelpViewer::WinHelp, 1, 1234},
        {CI::HELPTYPE_WINHELP, CI::HELPCMD_CONTENTS, other, plat::HelpViewer::WinHelp, 3, 0},
        {CI::HELPTYPE_WINHELP, CI::HELPCMD_INDEX, nullptr, plat::HelpViewer::WinHelp, 3, 0},
        {CI::HELPTYPE_WINHELP, CI::HELPCMD_HELP_ON_HELP, nullptr, plat::HelpViewer::WinHelp, 4, 0},
        {CI::HELPTYPE_WINHELP, CI::HELPCMD_WM_HELP, nullptr, plat::HelpViewer::WinHelp, 12, 1234},
        {CI::HELPTYPE_WINHELP, CI::HELPCMD_CONTEXT_MENU, nullptr, plat::HelpViewer::WinHelp, 10, 1234},
        {CI::HELPTYPE_HTMLHELP, CI::HELPCMD_CONTENTS, nullptr, plat::HelpViewer::HtmlHelp, 1, 0},
        {CI::HELPTYPE_HTMLHELP, CI::HELPCMD_INDEX, nullptr, plat::HelpViewer::HtmlHelp, 2, 1},
        {CI::HELPTYPE_HTMLHELP, CI::HELPCMD_HELP_ON_HELP, nullptr, plat::HelpViewer::HtmlHelp, 1, 0},
        {CI::HELPTYPE_HTMLHELP, CI::HELPCMD_WM_HELP, nullptr, plat::HelpViewer::HtmlHelp, 17, 1234},
        {CI::HELPTYPE_HTMLHELP, CI::HELPCMD_CONTEXT_MENU, nullptr, plat::HelpViewer::HtmlHelp, 16, 1234},
        {CI::HELPTYPE_HTMLHELP, CI::HELPCMD_CONTEXT, nullptr, plat::HelpViewer::HtmlHelp, 15, 1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " cmd " << c.cmd);
        testkit::CallerOptions options;
        options.helpType = c.type;
        options.mainWindow = mainWindow;
        testkit::CallerInstanceFixture host(options);
        requests.clear();
        host.Instance()->InvokeHelp(c.window, c.cmd, 1234);
        ASSERT_EQ(requests.size(), 1u);
        const plat::HelpRequest& r = requests[0];
        EXPECT_EQ(r.viewer, c.viewer);
        // Without a window of its own the request belongs to the main window from the host's
        // options.
        EXPECT_EQ(r.owner, c.window ? c.window : mainWindow);
        EXPECT_EQ(fs::path(r.file), c.type == CI::HELPTYPE_WINHELP ? hlp.Path() : chm.Path());
        EXPECT_EQ(r.command, c.command);
        if (c.data == 1) {
            // The index request carries a pointer to an empty keyword, not a null, so it is
            // checked as text.
            EXPECT_STREQ(reinterpret_cast<const char*>(r.data), "");
        } else {
            EXPECT_EQ(r.data, c.data);
        }
        requests.clear();
        // A command value that has no mapping must send nothing, even though the help file is
        // there.
        host.Instance()->InvokeHelp(nullptr, CI::HELPCMD(6), 1);
        EXPECT_TRUE(requests.empty());
    }
    plat::SetHelpHandler(previous);
}
