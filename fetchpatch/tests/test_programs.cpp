// The programs as a user runs them: fetchpatch headless with --yes against
// a loopback server, on a display of its own (answered, and driven by keys),
// its usage errors, and fetchpatch-sign's keys and signatures (which the
// wizard then accepts).
#include "UpdateDescription.h"
#include "Verify.h"
#include "WizardFixture.h"

#include <platform/base/Process.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef FETCHPATCH_TEST_XTEST
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

extern char** environ;

namespace {

using namespace fetchpatch;
namespace fs = std::filesystem;

std::string Bin(const char* name) {
    return std::string(HV_BUILD_DIR) + "/bin/" + name;
}

// Runs a program with its arguments and gives its exit status.
int RunProgram(const std::vector<std::string>& argv) {
    const int64_t pid = plat::StartProcess(argv);
    int status = -1;
    if (pid < 0 || !plat::WaitForProcess(pid, 120000, status))
        return -1;
    return status;
}

TEST(Programs, FetchpatchHeadlessInstallsASignedPackage) {
    fptest::Product product;
    ASSERT_TRUE(product.StartServer());
    product.Configure({});
    product.Describe({});
    const std::vector<std::string> command{Bin("fetchpatch"), "-i", product.Config().string(), "--headless",
                                           "--yes"};
    EXPECT_EQ(RunProgram(command), 0);
    const fs::path package = product.Install() / "upd.sh";
    ASSERT_TRUE(fs::exists(package));
    EXPECT_EQ(fs::status(package).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(product.Leftovers(), (std::vector<std::string>{"upd.sh"}));
    EXPECT_EQ(product.StubArguments(), "--mode\nquiet\ntwo words\n$HOME;rm\n");

    // Up to date: nothing to do is a success; a refused one is not.
    product.Configure({{"CurrentVersion", "1.2B"}});
    EXPECT_EQ(RunProgram(command), 0);
    product.Describe({}, false);
    product.Configure({});
    EXPECT_EQ(RunProgram(command), 1);
}

// Over https the server's certificate is verified against the authorities
// the configuration names, else the system's: a private authority's server
// is refused until it is named, and a file that is not there ends the run
// before any transfer.
TEST(Programs, FetchpatchHeadlessInstallsOverHttps) {
    fptest::Product product;
    const fs::path authorityDir = product.Dir() / "authority";
    fs::create_directory(authorityDir);
    testkit::TestAuthority authority;
    std::string error;
    ASSERT_TRUE(testkit::MakeTestAuthority(authorityDir.string(), authority, error)) << error;
    ASSERT_TRUE(product.StartServer(&authority));
    ASSERT_EQ(product.Base().rfind("https://", 0), 0u);
    product.Describe({});
    const std::vector<std::string> command{Bin("fetchpatch"), "-i", product.Config().string(), "--headless",
                                           "--yes"};
    const struct {
        const char* authorities;
        int exit;
    } cases[] = {
        {"<absent>", 1},
        {"/nonexistent/authority.pem", 1},
        {authority.authority.c_str(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.authorities);
        product.Configure({{"TrustedAuthorities", c.authorities}});
        EXPECT_EQ(RunProgram(command), c.exit);
        if (c.exit != 0) {
            EXPECT_EQ(product.Leftovers(), std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(product.Leftovers(), (std::vector<std::string>{"upd.sh"}));
        EXPECT_EQ(product.StubArguments(), "--mode\nquiet\ntwo words\n$HOME;rm\n");
    }
}

// An Xvfb of the test's own, stopped when it goes. It is given a display
// number away from the usual ones (a server elsewhere on the machine may hold
// a low one where this test cannot see its lock) and tries a few more when
// that one is taken.
class VirtualDisplay {
public:
    VirtualDisplay() {
        const char* xvfb = "/usr/bin/Xvfb";
        if (access(xvfb, X_OK) != 0)
            return;
        const int first = 100 + int(getpid() % 800);
        for (int attempt = 0; attempt < 8 && name_.empty(); ++attempt) {
            int fds[2];
            if (pipe(fds) != 0)
                return;
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addclose(&actions, fds[0]);
            const std::string display = ":" + std::to_string(first + attempt * 37);
            const std::string fd = std::to_string(fds[1]);
            const char* argv[] = {xvfb, display.c_str(), "-displayfd", fd.c_str(), "-screen",
                                  "0",  "800x600x24",    "-nolisten",  "tcp",      nullptr};
            if (posix_spawn(&pid_, xvfb, &actions, nullptr, const_cast<char**>(argv), environ) != 0)
                pid_ = 0;
            posix_spawn_file_actions_destroy(&actions);
            close(fds[1]);
            char number[16] = {};
            pollfd p{fds[0], POLLIN, 0};
            if (pid_ && poll(&p, 1, 30000) == 1 && read(fds[0], number, sizeof number - 1) > 0)
                name_ = ":" + std::to_string(std::atoi(number));
            close(fds[0]);
            if (name_.empty() && pid_ > 0) { // taken: this server has quit or will
                kill(pid_, SIGTERM);
                waitpid(pid_, nullptr, 0);
                pid_ = 0;
            }
        }
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = 0;
    std::string name_;
};

TEST(Programs, FetchpatchShowsItsWindowsOnADisplay) {
    VirtualDisplay display;
    if (display.Name().empty())
        GTEST_SKIP() << "no Xvfb";
    fptest::Product product;
    ASSERT_TRUE(product.StartServer());
    product.Configure({});
    product.Describe({});
    setenv("DISPLAY", display.Name().c_str(), 1);
    const int status = RunProgram({Bin("fetchpatch"), "-i", product.Config().string(), "--yes", "--capture",
                                   (product.Dir().Path() / "pictures").string()});
    unsetenv("DISPLAY");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::exists(product.Install() / "upd.sh"));
    for (const char* page : {"page-107.png", "page-108.png", "page-109.png", "page-110.png"})
        EXPECT_TRUE(fs::exists(product.Dir().Path() / "pictures" / page)) << page;
}

#ifdef FETCHPATCH_TEST_XTEST
// A window the wizard closes between the test's listing of the windows and
// its look at one of them is an error of the display's; Xlib's own handler
// would end the test for it (leaving the display server and the wizard
// behind), so the test passes over it and looks again.
int IgnoreXError(::Display*, XErrorEvent*) {
    return 0;
}

// The wizard as a user drives it: with no responder answering, only the keys
// typed on the display (Return, which presses each page's default button)
// move it on, through the download to the package's start.
TEST(Programs, FetchpatchTakesTheUsersKeysOnADisplay) {
    // On a busy machine the server may take a while more to take connections
    // (half a minute when the machine runs several builds at once),
    // or lose its display number to another one starting at the same time.
    std::unique_ptr<VirtualDisplay> display;
    ::Display* peer = nullptr;
    for (int attempt = 0; attempt < 3 && peer == nullptr; ++attempt) {
        display.reset(); // its number is free again first
        display = std::make_unique<VirtualDisplay>();
        if (display->Name().empty())
            GTEST_SKIP() << "no Xvfb";
        for (int i = 0; i < 1500 && (peer = XOpenDisplay(display->Name().c_str())) == nullptr; ++i)
            usleep(20000);
    }
    ASSERT_NE(peer, nullptr) << display->Name();
    XSetErrorHandler(IgnoreXError);
    fptest::Product product;
    ASSERT_TRUE(product.StartServer());
    product.Configure({});
    product.Describe({});
    setenv("DISPLAY", display->Name().c_str(), 1);
    const int64_t pid = plat::StartProcess({Bin("fetchpatch"), "-i", product.Config().string(), "--capture",
                                            (product.Dir().Path() / "pictures").string()});
    unsetenv("DISPLAY");
    ASSERT_GT(pid, 0);

    // Keys go to the window under the pointer (there is no window manager):
    // the pointer follows the topmost shown window before each key.
    const KeyCode enter = XKeysymToKeycode(peer, XK_Return);
    int status = -1;
    bool ended = false;
    for (int i = 0; i < 200 && !(ended = plat::WaitForProcess(pid, 250, status)); ++i) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(peer, DefaultRootWindow(peer), &root, &parent, &children, &count);
        for (unsigned j = count; j-- > 0;) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(peer, children[j], &a) && a.map_state == IsViewable) {
                XTestFakeMotionEvent(peer, DefaultScreen(peer), a.x + a.width / 2, a.y + a.height / 2, 0);
                XTestFakeKeyEvent(peer, enter, True, 0);
                XTestFakeKeyEvent(peer, enter, False, 0);
                break;
            }
        }
        if (children)
            XFree(children);
        XSync(peer, False);
    }
    XCloseDisplay(peer);
    if (!ended) {
        kill(pid_t(pid), SIGKILL);
        plat::WaitForProcess(pid, 10000, status);
    }
    std::string seen; // the pages it came to
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(product.Dir().Path() / "pictures", ec))
        seen += e.path().filename().string() + " ";
    ASSERT_TRUE(ended) << "the wizard did not finish on the keys; pages shown: " << seen;
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::exists(product.Install() / "upd.sh"));
    EXPECT_EQ(product.StubArguments(), "--mode\nquiet\ntwo words\n$HOME;rm\n");
}
#endif

TEST(Programs, FetchpatchUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {"-i"},   {"--bogus"}, {"--yes", "--script", "x"}, {"--script"}, {"--script", "/no/such/script"},
        {"extra"}};
    for (const auto& args : cases) {
        std::vector<std::string> argv{Bin("fetchpatch")};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_EQ(RunProgram(argv), 2) << args[0];
    }
}

TEST(Programs, SignKeysAndSections) {
    testkit::TempDir dir;
    const std::string name = (dir / "server").string();
    const std::string sign = Bin("fetchpatch-sign");
    ASSERT_EQ(RunProgram({sign, "keygen", name}), 0);
    struct stat st;
    ASSERT_EQ(stat((name + ".key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(RunProgram({sign, "keygen", name}), 1) << "a key is never overwritten";

    const auto package = dir.Write("upd.sh", "#!/bin/sh\n");
    const auto desc = dir.Write("desc.ini", "[Prod]\nNewVersion=2\nURL=http://h/upd.sh\nOldVersions=1\n");
    const std::vector<std::string> signSection{sign,          "sign", name + ".key",
                                               desc.string(), "Prod", package.string()};
    ASSERT_EQ(RunProgram(signSection), 0);
    PublicKey key{};
    ASSERT_TRUE(ReadPublicKey(name + ".pub", key));
    UpdateDescription d;
    EXPECT_EQ(ReadUpdateDescription(desc.string(), "Prod", key, d), DescriptionStatus::Valid);
    EXPECT_EQ(d.size, 10u);

    chmod((name + ".key").c_str(), 0644);
    EXPECT_EQ(RunProgram(signSection), 1) << "a secret key others can read is refused";
    EXPECT_EQ(RunProgram({sign, "frobnicate"}), 2);
}

} // namespace
