/*
 * Exercises replacing a file through a temporary, private temporary files and the opening of input
 * files, on the real file system. Each test works in a TempDir of its own and compares contents,
 * modes and error texts with what it set up there. Several list the folder through Entries, so
 * that a temporary left behind shows up as an extra name. The failure test runs the same write
 * repeatedly through testkit and expects the target's old state after a failed step.
 */
#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <platform/base/Files.h>
#include <testkit/FileFailures.h>
#include <testkit/Fixtures.h>

using namespace plat;
using testkit::ReadFile;
using testkit::TempDir;

namespace {

// Directory iteration has no defined order, so the names are sorted to make them comparable with a
// literal vector. Subfolders are listed by name but not entered.
std::vector<std::string> Entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReplacingFile, ReplacesOnlyOnCommit) {
    TempDir dir;
    const std::string target = dir.Write("grid.grd", "old").string();
    ::chmod(target.c_str(), 0640);
    std::string error;
    {
        ReplacingFile file;
        ASSERT_TRUE(file.Open(target, error)) << error;
        ASSERT_TRUE(file.Write("new ", error));
        // Written through the stdio stream right after Write; the final "new bytes" shows that
        // both routes feed one file in call order.
        std::fputs("bytes", file.Stream());
        EXPECT_EQ(ReadFile(target), "old") << "visible before the commit";
        EXPECT_EQ(std::filesystem::path(file.TemporaryPath()).extension(), ".grd");
        ASSERT_TRUE(file.Commit(error)) << error;
    }
    EXPECT_EQ(ReadFile(target), "new bytes");
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask 07777 drops the file-type bits of st_mode, leaving the permission bits to compare
    // with the 0640 set before the replacement.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the replaced file's mode is kept";
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"grid.grd"});

    {
        // Goes out of scope without Commit, so its destructor must discard "partial" and remove
        // the temporary.
        ReplacingFile abandoned;
        ASSERT_TRUE(abandoned.Open(target, error));
        ASSERT_TRUE(abandoned.Write("partial", error));
    }
    EXPECT_EQ(ReadFile(target), "new bytes");
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"grid.grd"}) << "the temporary is left behind";
}

TEST(ReplacingFile, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    const std::string fifo = (dir / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = (dir / "sub").string();
    std::filesystem::create_directory(folder);
    const std::string socketPath = (dir / "sock").string();
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    // sun_path is a small fixed array and snprintf cuts a longer path. The length test comes first
    // so that bind never creates a socket under a cut name; the strict "<" leaves room for the
    // terminator. With a long temporary folder the socket case is skipped.
    const bool haveSocket = socketPath.size() < sizeof address.sun_path &&
                            ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const struct {
        std::string path;
        const char* kind;
    } cases[] = {
        {"/dev/null", "a device"}, {fifo, "a FIFO"}, {folder, "a directory"}, {socketPath, "a socket"}};
    for (const auto& c : cases) {
        if (c.path == socketPath && !haveSocket)
            continue;
        std::string error;
        ReplacingFile file;
        EXPECT_FALSE(file.Open(c.path, error)) << c.path;
        EXPECT_NE(error.find(c.kind), std::string::npos) << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_FALSE(WriteFileReplacing(c.path, "x", error));
    }
    ::close(s);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Only "pipe", "sub" and, if it could be bound, "sock" may remain.
    EXPECT_EQ(Entries(dir.Path()).size(), haveSocket ? 3u : 2u) << "a temporary was left";
}

TEST(ReplacingFile, FollowsSymbolicLinks) {
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    const std::string data = dir.Write("real/data.txt", "old").string();
    // Relative link targets resolve from the link's own folder, so chain.txt leads to link.txt and
    // on to real/data.txt. Both links must survive the write, with only the file at the end
    // replaced.
    std::filesystem::create_symlink("real/data.txt", dir / "link.txt");
    std::filesystem::create_symlink("link.txt", dir / "chain.txt");
    std::string error;
    ASSERT_TRUE(WriteFileReplacing((dir / "chain.txt").string(), "new", error)) << error;
    EXPECT_EQ(ReadFile(data), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "chain.txt"));
    EXPECT_EQ(Entries(dir / "real"), std::vector<std::string>{"data.txt"});

    // The link's target does not exist yet; writing through the link must create it in "real".
    std::filesystem::create_symlink("real/created.txt", dir / "dangling.txt");
    ASSERT_TRUE(WriteFileReplacing((dir / "dangling.txt").string(), "made", error)) << error;
    EXPECT_EQ(ReadFile(dir / "real/created.txt"), "made");

    // Each link names the other, so following them never reaches a file; the write must give up
    // and answer false.
    std::filesystem::create_symlink("loop2", dir / "loop1");
    std::filesystem::create_symlink("loop1", dir / "loop2");
    EXPECT_FALSE(WriteFileReplacing((dir / "loop1").string(), "x", error));
}

TEST(ReplacingFile, EveryFailedStepKeepsTheEarlierFile) {
    TempDir dir;
    const std::string target = dir.Write("out.txt", "earlier").string();
    for (bool stream : {false, true}) {
        // Builds a new ReplacingFile on each call, so no state carries over from one failed run to
        // the next. In the stream variant the result of fputs is ignored, which leaves Commit to
        // report a failed write.
        auto write = [&] {
            std::string error;
            ReplacingFile file;
            if (!file.Open(target, error))
                return false;
            if (stream)
                std::fputs("part one, ", file.Stream());
            else if (!file.Write("part one, ", error))
                return false;
            if (!stream && !file.Write("part two", error))
                return false;
            const bool ok = file.Commit(error);
            // The error text must be empty exactly when Commit succeeds.
            EXPECT_EQ(ok, error.empty()) << error;
            if (!ok) {
                EXPECT_NE(error.find(target), std::string::npos) << error;
            }
            return ok;
        };
        auto points = testkit::ForEachFileFailure(write, {target});
        // Pins the number of points returned: 5 for the single fputs, 6 for the two Write calls. A
        // change to the steps of either variant may need new numbers here.
        EXPECT_EQ(points.size(), stream ? 5u : 6u);
    }
    // A missing target stays missing.
    const std::string fresh = (dir / "fresh.txt").string();
    testkit::ForEachFileFailure(
        [&] {
            std::string error;
            return WriteFileReplacing(fresh, "x", error);
        },
        {fresh});
}

TEST(ReplacingFile, SignalHandlerRemovesOpenTemporaries) {
    TempDir dir;
    const std::string target = (dir / "a.txt").string();
    std::string error;
    ReplacingFile file;
    ASSERT_TRUE(file.Open(target, error));
    ASSERT_TRUE(std::filesystem::exists(file.TemporaryPath()));
    // Called directly, without raising a signal, while the file is still open and uncommitted.
    RemovePendingTemporaries();
    EXPECT_FALSE(std::filesystem::exists(file.TemporaryPath()));
}

TEST(TempFile, PrivateAndRemoved) {
    TempDir dir;
    ::setenv("TMPDIR", dir.Path().c_str(), 1);
    // Declared outside the block because the last check needs the path after the TempFile objects
    // are gone.
    std::string path;
    {
        TempFile temp;
        std::string error;
        ASSERT_TRUE(temp.Create(error, "hvt", ".dat")) << error;
        path = temp.Path();
        EXPECT_EQ(std::filesystem::path(path).parent_path(), dir.Path());
        EXPECT_EQ(std::filesystem::path(path).extension(), ".dat");
        struct stat st;
        ASSERT_EQ(::fstat(temp.Descriptor(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The move hands over the file: the source's path becomes empty, and the file must be gone
        // once both objects are destroyed.
        TempFile moved = std::move(temp);
        EXPECT_EQ(moved.Path(), path);
        EXPECT_TRUE(temp.Path().empty());
    }
    ::unsetenv("TMPDIR");
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace

// A reader never waits on a FIFO named like its input or a companion.
TEST(OpenInput, OpensRegularFilesOnlyWithoutBlocking) {
    TempDir dir;
    const std::string fifo = (dir / "roads.MID").string();
    // Nothing opens the write end, so a plain blocking open for reading would hang the test here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string file = dir.Write("roads.mif", "data").string();
    std::filesystem::create_symlink(file, dir / "link.mif");
    const struct {
        std::string path;
        int error; // 0: opens
    } cases[] = {{file, 0},
                 {(dir / "link.mif").string(), 0},
                 {fifo, EINVAL},
                 {"/dev/null", EINVAL},
                 {dir.Path().string(), EISDIR},
                 {(dir / "none").string(), ENOENT}};
    for (const auto& c : cases) {
        // Cleared so that a value left by an earlier case cannot pass for this one's.
        errno = 0;
        std::FILE* f = OpenInputStream(c.path);
        EXPECT_EQ(f != nullptr, c.error == 0) << c.path;
        if (f != nullptr) {
            // Zeroed and larger than the 4 bytes expected, so the text read is terminated for the
            // string comparison.
            char text[8] = {};
            EXPECT_EQ(std::fread(text, 1, sizeof text, f), 4u);
            EXPECT_STREQ(text, "data");
            std::fclose(f);
        } else {
            EXPECT_EQ(errno, c.error) << c.path;
        }
    }
}
