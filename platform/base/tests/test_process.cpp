/*
 * Checks starting child programs, collecting their exit status, finding a program on PATH and
 * asking whether a program is running. The start tests run real shells and scripts, and a started
 * child is normally collected through Finish, which waits for it and hands back its status. The
 * running-program tests use a made-up process list in a temporary folder first and the real one
 * last. PATH and the current folder belong to the whole process, so the test that changes them
 * also sets them back.
 */
#include <platform/base/LastError.h>
#include <platform/base/Process.h>

#include <testkit/Fixtures.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace plat;
namespace fs = std::filesystem;

namespace {

// Wait limit for children that are expected to end; checks that expect no status pass 0 instead.
constexpr uint32_t kPatience = 30000;

// A program that writes its working folder, then each argument on a line of
// its own, to the file named by its first argument.
fs::path WriteRecorder(const testkit::TempDir& dir) {
    // The first redirection truncates the file and the later ones append. The quoted "$@" keeps
    // blanks and empty arguments intact, so whatever differs in the file was changed before the
    // script ran.
    fs::path script = dir.Write("record", "#!/bin/sh\n"
                                          "out=\"$1\"\n"
                                          "pwd > \"$out\"\n"
                                          "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n");
    // Without the execute bit StartProcess would refuse the script with ERROR_ACCESS_DENIED.
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// Waits for a child that should end and returns its status. The check is EXPECT_TRUE because the
// ASSERT macros need a void function; the starting -1 equals no status expected in these tests.
int Finish(int64_t pid) {
    int status = -1;
    EXPECT_TRUE(WaitForProcess(pid, kPatience, status));
    return status;
}

TEST(StartProcess, PassesEveryArgumentVerbatimWithoutAShell) {
    testkit::TempDir dir;
    fs::path recorder = WriteRecorder(dir);
    fs::path out = dir / "argv.txt";
    // Each word here would be changed or dropped by a shell: split at the blank, expanded, run as
    // a command, stripped of its quotes, or lost because it is empty.
    std::vector<std::string> argv = {recorder.string(), out.string(), "two words", "$HOME", "*",
                                     "; touch pwned",   "\"quoted\"", "`id`",      ""};
    int64_t pid = StartProcess(argv);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Finish(pid), 0);

    // With no folder given, the child runs in the current folder of the test, which pwd writes
    // first.
    std::string expected = fs::current_path().string() + "\n";
    // Starts at 1 because "$@" leaves out the program itself; the output path is the script's
    // first argument and so is recorded too.
    for (size_t k = 1; k < argv.size(); ++k)
        expected += argv[k] + "\n";
    EXPECT_EQ(testkit::ReadFile(out), expected);
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST(StartProcess, RunsInTheWorkingFolderGiven) {
    testkit::TempDir dir;
    fs::path recorder = WriteRecorder(dir);
    fs::path folder = dir / "a folder with blanks";
    fs::create_directory(folder);
    fs::path out = dir / "argv.txt";
    // The script opens its output after the change of folder, so that path must not be relative.
    int64_t pid = StartProcess({recorder.string(), out.string()}, folder.string());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Finish(pid), 0);
    EXPECT_EQ(testkit::ReadFile(out), folder.string() + "\n" + out.string() + "\n");
}

TEST(StartProcess, TheChildInheritsNoDescriptorAboveTwo) {
    testkit::TempDir dir;
    // A descriptor without close-on-exec, placed where the shell keeps none
    // of its own.
    int leaked = ::open((dir / "secret").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(leaked, 0);
    // F_DUPFD picks the lowest free descriptor from 40 up and clears close-on-exec on the copy, so
    // a plain fork and exec would hand it to the child.
    int high = ::fcntl(leaked, F_DUPFD, 40);
    ::close(leaked);
    ASSERT_GE(high, 40);
    // The shell looks for the number among its own open descriptors: with high at 40 it tests
    // /proc/self/fd/40 and exits 7 if that exists, else 0.
    std::string test = "[ -e /proc/self/fd/" + std::to_string(high) + " ] && exit 7; exit 0";
    // The descriptor must still be open at this call; closed earlier, there would be nothing to
    // inherit and the test would pass without proving anything.
    int64_t pid = StartProcess({"/bin/sh", "-c", test});
    ::close(high);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Finish(pid), 0);
}

TEST(StartProcess, ReportsExitStatusAndSignals) {
    // A child ended by a signal reports 128 plus the signal number, as shells do, so the shell
    // that kills itself with signal 9 gives 137.
    struct Case {
        const char* script;
        int status;
    } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -9 $$", 128 + 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        int64_t pid = StartProcess({"/bin/sh", "-c", c.script});
        ASSERT_GT(pid, 0);
        EXPECT_EQ(Finish(pid), c.status);
    }
}

TEST(StartProcess, ReapsChildrenNobodyWaitsFor) {
    int64_t pid = StartProcess({"/bin/sh", "-c", "exit 5"});
    ASSERT_GT(pid, 0);
    // The status outlives the child: it was reaped, not left for the caller.
    int status = -1;
    ASSERT_TRUE(WaitForProcess(pid, kPatience, status));
    EXPECT_EQ(status, 5);
    // A child that has ended but is not reaped keeps its entry under /proc, so a missing entry
    // proves the reaping.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
    // Asked for once, it is gone; so is any pid that was never a child.
    EXPECT_FALSE(WaitForProcess(pid, 0, status));
    EXPECT_FALSE(WaitForProcess(::getpid(), 0, status));
    EXPECT_FALSE(WaitForProcess(-1, 0, status));
}

TEST(StartProcess, WaitTimesOutOnARunningChild) {
    int64_t sleeper = StartProcess({"/bin/sleep", "30"});
    ASSERT_GT(sleeper, 0);
    int status = -1;
    // A wait that times out uses nothing up: the same pid can be waited for again, and Finish
    // below still gets the status, 128 + 15 = 143.
    EXPECT_FALSE(WaitForProcess(sleeper, 0, status));
    ::kill(pid_t(sleeper), SIGTERM);
    EXPECT_EQ(Finish(sleeper), 128 + SIGTERM);
}

TEST(StartProcess, FailuresSetTheLastError) {
    testkit::TempDir dir;
    fs::path plain = dir.Write("plain.txt", "not a program\n");
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    // The file may be executed but has no #! line, so the kernel rejects it; StartProcess must
    // report that and not fall back to a shell.
    fs::path noMagic = dir.Write("nomagic", "echo hello\n");
    fs::permissions(noMagic, fs::perms::owner_all);
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        std::string folder;
        DWORD error;
    } cases[] = {
        {"empty vector", {}, {}, ERROR_INVALID_PARAMETER},
        {"empty program", {""}, {}, ERROR_INVALID_PARAMETER},
        {"NUL in an argument", {"/bin/true", std::string("a\0b", 3)}, {}, ERROR_INVALID_PARAMETER},
        {"missing program", {(dir / "nothing").string()}, {}, ERROR_FILE_NOT_FOUND},
        {"not executable", {plain.string()}, {}, ERROR_ACCESS_DENIED},
        {"a folder", {dir.Path().string()}, {}, ERROR_ACCESS_DENIED},
        {"no interpreter line", {noMagic.string()}, {}, ERROR_BAD_FORMAT},
        {"missing working folder", {"/bin/true"}, (dir / "gone").string(), ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the error left by the case before, which could otherwise satisfy the check.
        SetLastError(0);
        // Failures to execute come back from StartProcess itself as -1, not later as the exit
        // status of a child.
        EXPECT_EQ(StartProcess(c.argv, c.folder), -1);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

// Sets PATH for one test and puts the old value back.
class ScopedPath {
public:
    explicit ScopedPath(const std::string& value) {
        // The old value is copied before setenv runs, since setenv may invalidate the pointer
        // getenv returned.
        if (const char* old = std::getenv("PATH"))
            old_ = old;
        ::setenv("PATH", value.c_str(), 1);
    }
    ~ScopedPath() { ::setenv("PATH", old_.c_str(), 1); }

private:
    std::string old_;
};

TEST(FindProgramOnPath, TakesTheFirstAbsoluteFolderHoldingAnExecutable) {
    testkit::TempDir dir;
    for (const char* folder : {"a", "b", "c"})
        fs::create_directory(dir / folder);
    auto program = [&](const char* folder, fs::perms perms) {
        fs::path p = dir.Write(std::string(folder) + "/tool", "#!/bin/sh\n");
        fs::permissions(p, perms);
    };
    program("a", fs::perms::owner_read | fs::perms::owner_write); // not executable
    program("b", fs::perms::owner_all);
    program("c", fs::perms::owner_all);
    fs::create_directory(dir / "d");
    fs::create_directory(dir / "d" / "tool"); // a folder is no program

    // The current folder holds one too, reachable only through relative entries.
    fs::path here = fs::current_path();
    // Makes c the current folder, so a search that honoured "." or an empty entry would find
    // c/tool and give itself away.
    fs::current_path(dir / "c");
    {
        std::string a = (dir / "a").string(), b = (dir / "b").string(), d = (dir / "d").string();
        // In order the entries are empty, ".", d, a, empty, b and c. The relative ones are
        // skipped, d/tool is a folder, a/tool is not executable, so b wins ahead of c.
        ScopedPath path(":.:" + d + ":" + a + "::" + b + ":" + (dir / "c").string());
        EXPECT_EQ(FindProgramOnPath("tool"), b + "/tool");
        EXPECT_EQ(FindProgramOnPath("missing"), std::nullopt);
        EXPECT_EQ(FindProgramOnPath("b/tool"), std::nullopt);
        EXPECT_EQ(FindProgramOnPath(""), std::nullopt);
    }
    {
        ScopedPath path(".:c");
        EXPECT_EQ(FindProgramOnPath("tool"), std::nullopt);
    }
    // Later tests start children in the current folder, so it must be put back.
    fs::current_path(here);
}

// A process list of our own: each entry a folder with an exe link and a
// command line, as the kernel shows them.
struct FakeProcess {
    // Name of the entry's folder; only names made of digits count as processes, so self and 12a
    // must be ignored.
    const char* id;
    const char* exe;         // null: unreadable
    std::string commandLine; // NUL-separated words
};

TEST(IsProgramRunning, KnowsProcessesByExecutableElseByCommandLine) {
    testkit::TempDir root;
    // The explicit lengths keep the NUL bytes inside the command lines; without them each string
    // would end at its first NUL. The kernel adds " (deleted)" to the link once the executable is
    // gone from disk, and the name must match without it.
    const FakeProcess processes[] = {
        {"1", "/usr/bin/Talvex", std::string("talvex-renamed\0", 15)},
        {"20", nullptr, std::string("/opt/lumeo/Lumeo\0--flag\0/x/Hidden\0", 34)},
        {"300", "/usr/lib/updated (deleted)", std::string()},
        {"4000", nullptr, std::string()}, // a kernel thread
        {"self", "/usr/bin/notapid", std::string()},
        {"12a", "/usr/bin/notapid2", std::string()},
    };
    for (const FakeProcess& p : processes) {
        fs::path folder = root / p.id;
        fs::create_directory(folder);
        // The links may point nowhere, as only their text matters. An entry without a link stands
        // for one whose executable cannot be read.
        if (p.exe)
            fs::create_symlink(p.exe, folder / "exe");
        root.Write(std::string(p.id) + "/cmdline", p.commandLine);
    }
    // Names match whole and in any case against the last part of a path, so "opt" and "Talve"
    // fail. Of a command line only the first word counts, which rules out "--flag" and "Hidden".
    struct Query {
        const char* name;
        int answer;
    } queries[] = {
        {"Talvex", 1},  {"TALVEX", 1},     {"talvex-renamed", 0}, // the executable wins over the command line
        {"lumeo", 1},   {"--flag", 0},     {"Hidden", 0},         {"opt", 0},
        {"updated", 1}, {"notapid", 0},    {"notapid2", 0},       {"", 0},
        {"Talve", 0},   {"Talvex.exe", 0},
    };
    for (const Query& q : queries) {
        SCOPED_TRACE(q.name);
        EXPECT_EQ(IsProgramRunning(q.name, root.Path().string()), q.answer);
    }
}

TEST(IsProgramRunning, AnUnreadableListCannotTell) {
    testkit::TempDir root;
    // -1 means the list could not be read, kept apart from 0, which means it was read and the
    // program is not there.
    EXPECT_EQ(IsProgramRunning("anything", (root / "missing").string()), -1);
    fs::path file = root.Write("file", "");
    EXPECT_EQ(IsProgramRunning("anything", file.string()), -1);
}

TEST(IsProgramRunning, FindsThisProgramAndAChildOnTheRealList) {
    char self[4096];
    // readlink adds no terminator, so one byte is held back for the NUL written below.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    EXPECT_EQ(IsProgramRunning(fs::path(self).filename().string()), 1);

    testkit::TempDir dir;
    // A copy under an unusual name keeps other sleep processes on the machine from matching; the 0
    // expected before the start confirms it.
    fs::path copy = dir / "OddlyNamedSleeper";
    fs::copy_file("/bin/sleep", copy);
    EXPECT_EQ(IsProgramRunning("oddlynamedsleeper"), 0);
    int64_t pid = StartProcess({copy.string(), "30"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(IsProgramRunning("oddlynamedsleeper"), 1);
    ::kill(pid_t(pid), SIGTERM);
    // Waits until the child is reaped, so the last query cannot still meet its entry in the list.
    Finish(pid);
    EXPECT_EQ(IsProgramRunning("oddlynamedsleeper"), 0);
}

} // namespace
