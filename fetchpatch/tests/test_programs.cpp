// The programs as a user runs them: fetchpatch headless with --yes against
// a loopback server, its usage errors, and fetchpatch-sign's keys and
// signatures (which the wizard then accepts).
#include "UpdateDescription.h"
#include "Verify.h"
#include "WizardFixture.h"

#include <platform/base/Process.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// An Xvfb of the test's own, on a display it picks; stopped when it goes.
class VirtualDisplay {
public:
    VirtualDisplay() {
        const char* xvfb = "/usr/bin/Xvfb";
        int fds[2];
        if (access(xvfb, X_OK) != 0 || pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {xvfb,         "-displayfd", fd.c_str(), "-screen", "0",
                              "800x600x24", "-nolisten",  "tcp",      nullptr};
        if (posix_spawn(&pid_, xvfb, &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        char number[16] = {};
        pollfd p{fds[0], POLLIN, 0};
        if (pid_ && poll(&p, 1, 10000) == 1 && read(fds[0], number, sizeof number - 1) > 0)
            name_ = ":" + std::to_string(std::atoi(number));
        close(fds[0]);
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
