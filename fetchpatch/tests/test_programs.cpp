// The programs as a user runs them: fetchpatch headless with --yes against
// a loopback server, its usage errors, and fetchpatch-sign's keys and
// signatures (which the wizard then accepts).
#include "UpdateDescription.h"
#include "Verify.h"
#include "WizardFixture.h"

#include <platform/base/Process.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>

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
