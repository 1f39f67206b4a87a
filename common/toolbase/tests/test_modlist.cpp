/*
 * Checks the module list and the configuration report. The list is taken with MQStart, read by
 * index through MQCount and MQGetInfo, and released with MQFinish; the tests compare it with the
 * program's own path and files on disk. The report tests build a small configuration folder, let
 * LogConfiguration append to a file, and search the text for its sections in order. They also
 * check that a secret environment value is masked and that a report file which cannot be used is
 * refused.
 */
#include <toolbase/ModuleList.h>

#include <platform/base/Config.h>
#include <platform/base/Library.h>

#include <testkit/Fixtures.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {
// "hh:mmam MM/DD/YYYY" with digits where the pattern has letters.
bool LooksLikeTimestamp(const std::string& t) {
    // A 9 stands for any digit and an x for any character; the rest must match exactly. The two x
    // places, 5 and 6, are checked for am or pm at the end.
    const std::string pattern = "99:99xx 99/99/9999";
    if (t.size() != pattern.size())
        return false;
    for (size_t i = 0; i < t.size(); ++i) {
        // The cast matters because isdigit is undefined for negative values, which a plain char
        // can hold.
        if (pattern[i] == '9' ? !std::isdigit(static_cast<unsigned char>(t[i]))
                              : pattern[i] != 'x' && t[i] != pattern[i])
            return false;
    }
    std::string half = t.substr(5, 2);
    return half == "am" || half == "pm";
}
} // namespace

// Pins the byte offsets, so that adding, resizing or reordering a field fails here. For example,
// the description starts at 520 and its 256 bytes end at 776, where the timestamp begins.
TEST(ModuleList, RecordLayoutIsFixed) {
    EXPECT_EQ(offsetof(MQINFO, szVersion), 256u);
    EXPECT_EQ(offsetof(MQINFO, nMajorVersion), 512u);
    EXPECT_EQ(offsetof(MQINFO, nMinorVersion), 516u);
    EXPECT_EQ(offsetof(MQINFO, szDescription), 520u);
    EXPECT_EQ(offsetof(MQINFO, szTimestamp), 776u);
    EXPECT_EQ(offsetof(MQINFO, dwSize), 1048u);
    EXPECT_EQ(offsetof(MQINFO, bLoaded), 1052u);
}

TEST(ModuleList, LoadedModulesAndTheProgramFolder) {
    // A null list counts as empty, and releasing it does nothing.
    EXPECT_EQ(MQCount(nullptr), 0);
    EXPECT_EQ(MQGetInfo(nullptr, 0), nullptr);
    MQFinish(nullptr);

    // Paths are compared as text below, so links and relative parts are resolved first.
    std::string program = fs::weakly_canonical(plat::ProgramFileName()).string();
    // Finds the platform library's file from the address of one of its functions, so no file name
    // has to be written here.
    std::string platform =
        fs::weakly_canonical(
            plat::ModuleFileName(plat::ModuleFromAddress(reinterpret_cast<const void*>(&plat::LoadModule))))
            .string();

    void** loaded = MQStart(MQ_LOADED);
    ASSERT_NE(loaded, nullptr);
    // Valid indexes run from 0 to the count less one; both neighbours give null.
    EXPECT_EQ(MQGetInfo(loaded, MQCount(loaded)), nullptr);
    EXPECT_EQ(MQGetInfo(loaded, -1), nullptr);
    int programs = 0, platforms = 0;
    for (int i = 0; i < MQCount(loaded); ++i) {
        const MQINFO* m = MQGetInfo(loaded, i);
        EXPECT_EQ(m->bLoaded, 1);
        EXPECT_STREQ(m->szVersion, "n/a");
        EXPECT_STREQ(m->szDescription, "n/a");
        EXPECT_EQ(m->nMajorVersion, 0);
        EXPECT_EQ(m->nMinorVersion, 0);
        EXPECT_TRUE(LooksLikeTimestamp(m->szTimestamp)) << m->szTimestamp;
        EXPECT_EQ(m->dwSize, fs::file_size(m->szPath));
        // Adds 1 for each match, so the totals below catch a module that is missing as well as one
        // listed twice.
        programs += program == m->szPath;
        platforms += platform == m->szPath;
    }
    EXPECT_EQ(programs, 1);
    EXPECT_EQ(platforms, 1);
    MQFinish(loaded);

    // With the program folder too: the program is listed once, as loaded;
    // the other files found there are modules not loaded.
    void** both = MQStart(MQ_LOADED | MQ_PROGRAM_FOLDER);
    ASSERT_NE(both, nullptr);
    programs = 0;
    for (int i = 0; i < MQCount(both); ++i) {
        const MQINFO* m = MQGetInfo(both, i);
        if (program == m->szPath) {
            ++programs;
            EXPECT_EQ(m->bLoaded, 1);
        } else if (m->bLoaded == 0) {
            EXPECT_EQ(fs::path(m->szPath).extension(), ".so");
            EXPECT_EQ(fs::path(m->szPath).parent_path(), fs::path(program).parent_path());
        }
    }
    EXPECT_EQ(programs, 1);
    MQFinish(both);

    void** folderOnly = MQStart(MQ_PROGRAM_FOLDER);
    ASSERT_NE(folderOnly, nullptr);
    // The program comes first and is marked not loaded although it is running, because loaded
    // modules were not asked for.
    ASSERT_GE(MQCount(folderOnly), 1);
    EXPECT_EQ(MQGetInfo(folderOnly, 0)->szPath, program);
    EXPECT_EQ(MQGetInfo(folderOnly, 0)->bLoaded, 0);
    MQFinish(folderOnly);
}

TEST(ConfigurationReport, SectionsInOrder) {
    testkit::TempDir dir;
    // Only WIN.INI is written to this folder, so the report has to show one file found and one,
    // SYSTEM.INI, that cannot be opened.
    plat::SetConfigFolder((dir.Path() / "cfg").string());
    fs::create_directories(dir.Path() / "cfg");
    dir.Write("cfg/WIN.INI", "[windows]\nload=\n");
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
    // "af" of "after" would become part of it.
    std::string extra = dir.Write("extra.txt", std::string("before\x1a"
                                                           "after"))
                            .string();
    std::string report = dir.Write("report.txt", "existing\n").string();
    // The value of the first variable must be masked and that of the second shown.
    setenv("HV_TEST_ACCESS_TOKEN", "do-not-show", 1);
    setenv("HV_TEST_PLAIN", "shown", 1);

    ASSERT_EQ(LogConfiguration(report.data(), extra.data()), 1);
    unsetenv("HV_TEST_ACCESS_TOKEN");
    unsetenv("HV_TEST_PLAIN");
    // The setting is global, so it is put back before any check can end the test.
    plat::SetConfigFolder("");
    std::string text = testkit::ReadFile(report);

    EXPECT_EQ(text.rfind("existing\n", 0), 0u) << "the report is appended";
    const std::string titles[] = {"Summary Info",
                                  "Environment Settings",
                                  "/CONFIG.SYS",
                                  "/AUTOEXEC.BAT",
                                  (dir.Path() / "cfg/WIN.INI").string(),
                                  (dir.Path() / "cfg/SYSTEM.INI").string(),
                                  "Executable Modules",
                                  extra,
                                  "End of Configuration Info"};
    size_t at = 0;
    for (const std::string& title : titles) {
        // Each search starts after the title found before, so a section out of order is not found.
        size_t found = text.find("-------------------- " + title + " --------------------\r\n", at);
        ASSERT_NE(found, std::string::npos) << title;
        at = found + 1;
    }
    EXPECT_NE(text.find("HV_TEST_ACCESS_TOKEN=********\r\n"), std::string::npos);
    EXPECT_EQ(text.find("do-not-show"), std::string::npos);
    EXPECT_NE(text.find("HV_TEST_PLAIN=shown\r\n"), std::string::npos);
    EXPECT_NE(text.find("shown as ********"), std::string::npos);
    EXPECT_NE(text.find("[windows]\nload=\n"), std::string::npos);
    EXPECT_NE(text.find("Can't find/open " + (dir.Path() / "cfg/SYSTEM.INI").string() + "\r\n"),
              std::string::npos);
    // The 0x1A character in the extra file comes out as a space.
    EXPECT_NE(text.find("before after"), std::string::npos);
    EXPECT_EQ(text.find('\x1a'), std::string::npos);
    EXPECT_NE(text.find("  In Memory=YES\r\n"), std::string::npos);
    EXPECT_NE(text.find("    DOS Version: "), std::string::npos);
    EXPECT_NE(text.find("Windows Version: 6.01\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
}

TEST(ConfigurationReport, NeedsAWritableExistingFile) {
    testkit::TempDir dir;
    std::string missing = (dir.Path() / "none.txt").string();
    // The report file must exist beforehand; a missing one is refused and not created.
    EXPECT_EQ(LogConfiguration(missing.data(), nullptr), 0);
    EXPECT_FALSE(fs::exists(missing));
    std::string folder = dir.Path().string();
    // A folder exists but cannot be opened for writing as a file.
    EXPECT_EQ(LogConfiguration(folder.data(), nullptr), 0);
}
