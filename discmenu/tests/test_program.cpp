/*
 * Tests what surrounds the menu window: the parser of event files, the built program run as a
 * child process, and the claim that keeps one copy for each user and display. RunProgram spawns
 * the program, waits for it and returns its exit status and both outputs, which the tests compare
 * with the trace or the error text. Event points count from the window's corner, so ClientOffset
 * opens a window in this process to learn how far in the client area starts. The SingleInstance
 * tests use several objects in one process in place of several copies, with a thread as the first
 * copy's loop.
 */
#include "DiscMenu.h"
#include "EventScript.h"
#include "SingleInstance.h"

#include <platform/ui/Window.h>

#include <testkit/Fixtures.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace fs = std::filesystem;

namespace discmenu {
namespace {

// ---- the event file ----

TEST(ParseEvents, ReadsEveryKindOfEvent) {
    std::vector<Event> events;
    std::string error;
    // The text mixes a comment, an empty line, a CR LF ending and blanks round the numbers, and
    // the parser has to take them all.
    ASSERT_TRUE(ParseEvents("# a comment\n\nmove 10,20\r\nclick  -3 , 7\nkey Enter\nkey Escape\n"
                            "wait 250\ncapture out dir/menu.png\n",
                            events, error))
        << error;
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].kind, Event::Move);
    EXPECT_EQ(events[0].x, 10);
    EXPECT_EQ(events[0].y, 20);
    // The comment and the empty line give no event but still count as lines, so an error message
    // can name the right one.
    EXPECT_EQ(events[0].line, 3);
    EXPECT_EQ(events[1].kind, Event::Click);
    EXPECT_EQ(events[1].x, -3);
    EXPECT_EQ(events[1].y, 7);
    EXPECT_EQ(events[2].kind, Event::Key);
    EXPECT_EQ(events[3].kind, Event::Key);
    // The two keys need only differ; which values stand for them is left open.
    EXPECT_NE(events[2].key, events[3].key);
    EXPECT_EQ(events[4].kind, Event::Wait);
    EXPECT_EQ(events[4].ms, 250u);
    EXPECT_EQ(events[5].kind, Event::Capture);
    // The file name is the whole rest of the line, so it may contain blanks.
    EXPECT_EQ(events[5].file, "out dir/menu.png");
}

TEST(ParseEvents, NamesTheFirstBadLine) {
    // The limits are tried from outside: -1 and 86400001 for a wait whose upper end is one day in
    // milliseconds, and a coordinate too large for a 32-bit number, which is refused and not
    // wrapped round.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"move 10\n", "line 1: move needs a point X,Y"},
        {"move 1,2\nclick a,b\n", "line 2: click needs a point X,Y"},
        {"click 1,99999999999\n", "line 1: click needs a point X,Y"},
        {"key Tab\n", "line 1: key needs Enter or Escape"},
        {"wait -1\n", "line 1: wait needs milliseconds from 0 to 86400000"},
        {"wait 86400001\n", "line 1: wait needs milliseconds from 0 to 86400000"},
        {"wait soon\n", "line 1: wait needs milliseconds from 0 to 86400000"},
        {"capture\n", "line 1: capture needs a file"},
        {"\n\njump 1,2\n", "line 3: unknown event 'jump'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts with one event, so that a failed parse that cleared or added to the list would be
        // noticed.
        std::vector<Event> events(1);
        std::string error;
        EXPECT_FALSE(ParseEvents(c.text, events, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(events.size(), 1u); // what the caller had stays
    }
}

// ---- the program ----

struct ProgramRun {
    // Stays -1 if the program could not be spawned, a value that no finished child gives.
    int status = -1;
    std::string out, err;
};

// Runs the program with its output in files; `environment` entries are
// added to the test's own.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment = {},
                      const std::string& folder = {}, const std::string& program = DISCMENU_PROGRAM) {
    // The folder goes when this function returns, so the outputs are read into the result before
    // that.
    testkit::TempDir dir;
    std::string out = (dir / "out").string(), err = (dir / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Spawn actions run in the order they were added, so the outputs are opened from the new
    // folder; a relative output path would end up there.
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `words`, which must not change or grow until the
    // child has been spawned.
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    // DISPLAY is left out, so the child does not depend on the desktop the tests run on; a test
    // that wants one passes it in `environment`.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0)
            env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    // Collected only once `env` is complete, since adding to it could move its strings.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    ProgramRun run;
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by a signal is reported as shells do it: signal 11 gives 139, which cannot
        // be taken for the program's own 0, 1 or 2.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Read after the wait, when the child has written its last output.
    run.out = testkit::ReadFile(out);
    run.err = testkit::ReadFile(err);
    return run;
}

// Where the client area starts in the window as a capture pictures it: the
// events' points count from the window's corner.
POINT ClientOffset() {
    // These tests do not use the menu fixture, so resources and class are registered here, and the
    // class is removed again before the return.
    RegisterMenuResources();
    EXPECT_TRUE(RegisterMenuClass());
    MenuOptions options;
    plat::HWND hwnd = CreateMenuWindow(options);
    EXPECT_NE(hwnd, nullptr);
    RECT frame{};
    plat::GetWindowRect(hwnd, &frame);
    POINT origin{0, 0};
    plat::ClientToScreen(hwnd, &origin);
    plat::DestroyWindow(hwnd);
    UnregisterMenuClass();
    // A frame at (100, 100) with its client area starting at (104, 123) on the screen gives (4,
    // 23), to be added to client points in an event file.
    return POINT{origin.x - frame.left, origin.y - frame.top};
}

std::string PointText(int x, int y) {
    return std::to_string(x) + "," + std::to_string(y);
}

TEST(Program, TracesSoundsStartsAndBoxes) {
    testkit::TempDir disc;
    // The disc has no SETUP, so Enter leads to a failed start and its box.
    fs::create_directories(disc / "a disc");
    // (60, 20) of the client area lies on the first label for any font
    // between 13 and 25 pixels high; (400, 20) on the map, beside every
    // entry. The events count from the window's corner, frame included.
    const POINT o = ClientOffset();
    ASSERT_GT(o.y, 0) << "the window has a caption";
    fs::path events = disc.Write("events", "move " + PointText(60 + o.x, 20 + o.y) + "\nmove " +
                                               PointText(400 + o.x, 20 + o.y) + "\nkey Enter\n");
    ProgramRun run = RunProgram(
        {"--headless", "--folder", (disc / "a disc").string(), "--input", events.string(), "--trace"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string setup = (disc / "a disc").string() + "/SETUP";
    // The trace lists things as they happened: the sound on entering the label, nothing for
    // leaving it, then the start and its box. Line ends inside a box's text are written as \r and
    // \n, so a box takes one line.
    EXPECT_EQ(run.out, "sound 101\n"
                       "start \"" +
                           setup +
                           "\"\n"
                           "box \"Error\" \"" +
                           setup + "\\nThe system cannot find the file specified.\\r\\n\"\n");
}

TEST(Program, ARelativeFolderIsTheStartingFolders) {
    testkit::TempDir dir;
    fs::create_directories(dir / "disc");
    fs::path ran = dir / "ran.txt";
    // Renaming the finished side file makes the name appear with its content complete, so waiting
    // for it to exist is enough.
    fs::path setup = dir.Write("disc/SETUP", "#!/bin/sh\npwd > \"" + ran.string() + ".part\"\nmv \"" +
                                                 ran.string() + ".part\" \"" + ran.string() + "\"\n");
    fs::permissions(setup, fs::perms::owner_all);
    fs::path events = dir.Write("events", "key Enter\n");
    // The child is started in the temporary folder, and the relative "disc" counts from there.
    ProgramRun run = RunProgram({"--headless", "--folder", "disc", "--input", events.string(), "--trace"}, {},
                                dir.Path().string());
    EXPECT_EQ(run.status, 0) << run.err;
    // The trace has the full path although the argument was relative, and no box follows.
    EXPECT_EQ(run.out, "start \"" + setup.string() + "\"\n");
    // The program does not wait for what it starts, so the script may still be running after it
    // has ended; up to a minute is allowed.
    bool appeared = false;
    for (int i = 0; i < 6000 && !appeared; ++i) {
        appeared = fs::exists(ran);
        if (!appeared)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(appeared);
    EXPECT_EQ(testkit::ReadFile(ran), (dir / "disc").string() + "\n");
}

TEST(Program, TheDiscIsTheProgramsWholeFolder) {
    // A folder path longer than any fixed buffer of old.
    testkit::TempDir dir;
    fs::path deep = dir.Path();
    // Ten levels of 30 characters and two of 31, slashes included, add 362 to the path, well past
    // the 300 asked for below.
    for (int k = 0; k < 12; ++k)
        deep /= "a folder of the disc, level " + std::to_string(k);
    ASSERT_GT(deep.string().size(), 300u);
    fs::create_directories(deep);
    // Without --folder the program takes the folder it lies in as the disc, so it has to be copied
    // there.
    fs::copy_file(DISCMENU_PROGRAM, deep / "discmenu");
    fs::permissions(deep / "discmenu", fs::perms::owner_all);
    fs::path events = dir.Write("events", "key Enter\n");
    // The copy is far from the build's lib folder, so the loader is told where that is.
    const std::string libraries = fs::path(DISCMENU_PROGRAM).parent_path().parent_path() / "lib";
    ProgramRun run = RunProgram({"--headless", "--input", events.string(), "--trace"},
                                {"LD_LIBRARY_PATH=" + libraries}, {}, (deep / "discmenu").string());
    EXPECT_EQ(run.status, 0) << run.err;
    // SETUP is missing here as well, so more output follows the start; the first line is enough to
    // show the path whole.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "start \"" + (deep / "SETUP").string() + "\"");
}

TEST(Program, ExitClosesTheWindowAndTheRunEnds) {
    testkit::TempDir dir;
    // Escape closes the window before the move is played, and the run has to end without it.
    fs::path events = dir.Write("events", "key Escape\nmove 60,10\n");
    ProgramRun run = RunProgram({"--headless", "--input", events.string(), "--trace"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, ""); // nothing after the window went
}

TEST(Program, CapturesTheWindow) {
    testkit::TempDir dir;
    fs::path png = dir / "menu.png", hover = dir / "hover.png";
    // Two ways to capture in one run: an event takes a picture in the middle, the argument takes
    // one of its own.
    fs::path events = dir.Write("events", "move 60,40\ncapture " + hover.string() + "\n");
    ProgramRun run = RunProgram({"--headless", "--input", events.string(), "--capture", png.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const fs::path& p : {png, hover}) {
        std::string bytes = testkit::ReadFile(p);
        ASSERT_GT(bytes.size(), 8u) << p;
        // A PNG file begins with an eight-byte signature whose second to fourth bytes are these
        // letters.
        EXPECT_EQ(bytes.substr(1, 3), "PNG");
    }
    // A capture that cannot be written is a failure.
    run = RunProgram({"--headless", "--capture", (dir / "no such folder" / "x.png").string()});
    // Status 1 is for a run that failed; wrong arguments give 2, as the next test shows.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("capture"), std::string::npos);
}

TEST(Program, RefusesBadArgumentsWithUsage) {
    testkit::TempDir dir;
    // The bad event is on the second line, so the message has to name that line and not just the
    // file.
    fs::path bad = dir.Write("bad", "move 1,2\nfly\n");
    fs::path badScript = dir.Write("badscript", "frobnicate 1\n");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--frobnicate"}, "unknown argument '--frobnicate'"},
        {{"extra"}, "unknown argument 'extra'"},
        {{"--input"}, "--input needs a value"},
        {{"--folder", ""}, "--folder needs a value"},
        {{"--headless", "--input", (dir / "missing").string()}, "cannot read the events"},
        {{"--headless", "--input", bad.string()}, "line 2: unknown event 'fly'"},
        {{"--headless", "--script", badScript.string()}, "script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        ProgramRun run = RunProgram(c.args);
        // A bad argument, an unreadable or faulty event file and a faulty script end alike, with
        // the reason and the usage text on the error output.
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("usage: discmenu"), std::string::npos);
    }
}

TEST(Program, AScriptAnswersTheFailureBox) {
    testkit::TempDir dir;
    // The folder has no SETUP, so Enter brings up the failure box that the script answers.
    fs::path events = dir.Write("events", "key Enter\n");
    fs::path script = dir.Write("script", "answer ok\n");
    ProgramRun run = RunProgram({"--headless", "--folder", dir.Path().string(), "--input", events.string(),
                                 "--script", script.string()});
    EXPECT_EQ(run.status, 0);
    // Answered by the script, the box is not reported as unanswered.
    EXPECT_EQ(run.err.find("taking the default answer"), std::string::npos) << run.err;
}

// ---- one copy a user and display ----

TEST(SingleInstance, ALaterCopyHandsOverToTheFirst) {
    testkit::TempDir dir;
    std::string error;
    SingleInstance first;
    ASSERT_EQ(first.Claim(dir.Path().string(), ":7", error), SingleInstance::Outcome::First) << error;
    // Nobody has asked yet, so a true result later can come only from the second copy.
    EXPECT_FALSE(first.TakeRequests());
    // The first copy answers from its loop while the second one asks.
    std::atomic<bool> raised{false};
    // The claim of the second copy runs on this thread, so the first one's loop needs a thread of
    // its own. It stops at the first request or after a minute.
    std::thread loop([&] {
        for (int i = 0; i < 6000 && !raised; ++i) {
            raised = first.TakeRequests();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    SingleInstance second;
    EXPECT_EQ(second.Claim(dir.Path().string(), ":7", error), SingleInstance::Outcome::HandedOver);
    // Joined before `first` is used again here, so that two threads do not call it at once.
    loop.join();
    EXPECT_TRUE(raised);
    // The request was taken once and is not reported again.
    EXPECT_FALSE(first.TakeRequests());
    // Another display is another name.
    SingleInstance other;
    EXPECT_EQ(other.Claim(dir.Path().string(), ":8", error), SingleInstance::Outcome::First);
}

TEST(SingleInstance, ASocketLeftByADeadCopyIsTakenOver) {
    testkit::TempDir dir;
    std::string error, path;
    {
        SingleInstance dead;
        ASSERT_EQ(dead.Claim(dir.Path().string(), "x", error), SingleInstance::Outcome::First);
        path = dead.Path();
        // A copy that dies leaves its socket file behind: keep a hard link
        // to put back after the destructor removes it.
        ASSERT_EQ(::link(path.c_str(), (path + ".kept").c_str()), 0);
    }
    // The name is back, but no process listens behind it, just as after a crash.
    ASSERT_EQ(::rename((path + ".kept").c_str(), path.c_str()), 0);
    // Without the file the claim below would succeed for the plain reason that nothing was in its
    // way.
    ASSERT_TRUE(fs::exists(path));
    SingleInstance next;
    EXPECT_EQ(next.Claim(dir.Path().string(), "x", error), SingleInstance::Outcome::First) << error;
}

TEST(SingleInstance, TheFolderMustBeTheUsersAlone) {
    testkit::TempDir dir;
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const char* oldTmp = std::getenv("TMPDIR");
    // The values are copied because setenv may invalidate what getenv returned; afterwards the
    // pointers serve only to tell whether the variables were set.
    std::string savedRuntime = oldRuntime ? oldRuntime : "", savedTmp = oldTmp ? oldTmp : "";

    // A runtime folder open to others is passed over for our own in TMPDIR.
    fs::create_directory(dir / "runtime");
    fs::permissions(dir / "runtime", fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
    ::setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    ::setenv("TMPDIR", dir.Path().c_str(), 1);
    std::string error;
    std::string own = dir.Path().string() + "/discmenu-" + std::to_string(::getuid());
    EXPECT_EQ(SocketFolder(error), own);
    struct stat st;
    // lstat does not follow links, so it is the folder itself that is examined.
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Our folder opened to others, or replaced by a link, is refused.
    fs::permissions(own, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // Mode 0750 lets the group read and enter, which is enough for a refusal: an empty result with
    // the reason in `error`.
    EXPECT_EQ(SocketFolder(error), "");
    EXPECT_NE(error.find("open to other users"), std::string::npos);
    fs::remove(own);
    fs::create_directory(dir / "elsewhere");
    // The link's target is private, so the refusal below is for the link and not for open
    // permissions.
    fs::permissions(dir / "elsewhere", fs::perms::owner_all);
    fs::create_directory_symlink(dir / "elsewhere", own);
    EXPECT_EQ(SocketFolder(error), "");
    EXPECT_NE(error.find("is not a folder"), std::string::npos);

    // A private runtime folder is used as it is.
    fs::permissions(dir / "runtime", fs::perms::owner_all);
    // Once private, the runtime folder comes first again, although the link still stands in
    // TMPDIR.
    EXPECT_EQ(SocketFolder(error), (dir / "runtime").string());

    // A variable that was not set is removed, since an empty value would not be the same for later
    // tests.
    if (oldRuntime)
        ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    if (oldTmp)
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

} // namespace
} // namespace discmenu
