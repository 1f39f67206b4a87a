// The download worker against loopback servers: the order of its progress
// messages, its result and text for each kind of failure, cancelling, the
// size limit, what is left on disk, and Stop on a worker that will not end.
#include "DownloadThread.h"
#include "WizardFixture.h"

#include <platform/base/LastError.h>
#include <platform/ui/Window.h>

#include <testkit/Fixtures.h>
#include <testkit/LocalServer.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <sys/resource.h>

namespace {

using namespace fetchpatch;
using namespace plat;

LRESULT Quiet(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class Download : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "HTTP_PROXY",
                              "HTTPS_PROXY", "FTP_PROXY", "ALL_PROXY"})
            unsetenv(v);
        WNDCLASS wc{};
        wc.lpfnWndProc = Quiet;
        wc.lpszClassName = "FetchPatchTestSink";
        RegisterClass(&wc);
        window_ =
            CreateWindowEx(0, "FetchPatchTestSink", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        thread_.SetTimeouts(5000, 5000);
        std::filesystem::create_directories(dir_ / "srv");
    }
    void TearDown() override { DestroyWindow(window_); }

    void StartHttp() {
        std::string error;
        ASSERT_TRUE(server_.StartHttp((dir_ / "srv").string(), error)) << error;
    }

    // Runs the thread's messages until its end message; the codes in order.
    // `onBlock` runs at each block message (before the counters are read).
    std::vector<int> Collect(const std::function<void(int)>& onBlock = {}) {
        std::vector<int> codes;
        MSG msg;
        int blocks = 0;
        while (GetMessage(&msg, nullptr, 0, 0) > 0) {
            if (msg.message != WM_DOWNLOAD_PROGRESS) {
                DispatchMessage(&msg);
                continue;
            }
            codes.push_back(int(msg.wParam));
            if (msg.wParam == kDownloadBlock) {
                if (onBlock)
                    onBlock(++blocks);
                thread_.Progress();
            }
            if (msg.wParam == kDownloadEnded)
                break;
        }
        return codes;
    }

    std::string Target() const { return (dir_ / "out.bin").string(); }

    testkit::TempDir dir_;
    testkit::LocalServer server_;
    HWND window_ = nullptr;
    DownloadThread thread_;
};

TEST_F(Download, AWholeFileOverHttpHasNoTotal) {
    dir_.Write("srv/upd.bin", std::string(1500, 'x'));
    StartHttp();
    ASSERT_TRUE(thread_.Start(server_.Base() + "/files/upd.bin", Target(), window_, 1500));
    const std::vector<int> codes = Collect();
    ASSERT_TRUE(thread_.Stop(false));
    EXPECT_EQ(thread_.Result(), 0u) << thread_.ErrorText();
    EXPECT_EQ(codes.front(), kDownloadStarted);
    EXPECT_EQ(codes[1], kDownloadOpened);
    EXPECT_EQ(codes[codes.size() - 2], kDownloadComplete);
    EXPECT_EQ(codes.back(), kDownloadEnded);
    EXPECT_EQ(thread_.BytesReceived(), 1500u);
    EXPECT_EQ(thread_.TotalSize(), 0u);
    EXPECT_EQ(std::filesystem::file_size(Target()), 1500u);
    EXPECT_EQ(std::filesystem::status(Target()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A server that keeps a transfer alive with a trickle of bytes passes the
// stall rule; the deadline ends it with the text the caller gave.
TEST_F(Download, ATrickleEndsAtTheDeadline) {
    StartHttp();
    thread_.SetDeadline(300, "the update server sent the description too slowly");
    ASSERT_TRUE(thread_.Start(server_.Base() + "/slow", Target(), window_, 100000));
    Collect();
    thread_.Stop(false);
    EXPECT_EQ(thread_.Result(), ERROR_INTERNET_TIMEOUT);
    EXPECT_EQ(thread_.ErrorText(), "the update server sent the description too slowly");
    EXPECT_LT(thread_.BytesReceived(), 500u);
    EXPECT_FALSE(std::filesystem::exists(Target())) << "a partial file is removed";
}

TEST_F(Download, AReadFailureAfterTenBlocks) {
    StartHttp();
    ASSERT_TRUE(thread_.Start(server_.Base() + "/blocks/10?fail=1", Target(), window_, 100000));
    const std::vector<int> codes = Collect();
    thread_.Stop(false);
    std::vector<int> expected{kDownloadStarted, kDownloadOpened};
    expected.insert(expected.end(), 10, kDownloadBlock);
    expected.push_back(kDownloadEnded);
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(thread_.Result(), ERROR_INTERNET_CONNECTION_ABORTED);
    EXPECT_EQ(thread_.ErrorText().rfind(InternetErrorText(ERROR_INTERNET_CONNECTION_ABORTED), 0), 0u)
        << thread_.ErrorText();
    EXPECT_FALSE(std::filesystem::exists(Target())) << "a partial file is removed";
}

// Seeded random bytes over several of the writer's buffers arrive whole, and
// the digest taken as they were written is the file's, kept or closed.
TEST_F(Download, ALargeFileArrivesWholeWithItsDigest) {
    std::mt19937 random(4242);
    std::string payload(1300000 + random() % 1000, '\0');
    for (char& c : payload)
        c = char(random());
    dir_.Write("srv/upd.bin", payload);
    StartHttp();
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "closed");
        thread_.SetKeepFile(keep);
        ASSERT_TRUE(thread_.Start(server_.Base() + "/files/upd.bin", Target(), window_, payload.size()));
        Collect();
        ASSERT_TRUE(thread_.Stop(false));
        ASSERT_EQ(thread_.Result(), 0u) << thread_.ErrorText();
        WrittenFile file = thread_.TakeFile();
        EXPECT_EQ(file.Get() >= 0, keep);
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(fptest::ReadText(Target()), payload);
        uint64_t size = 0;
        Digest digest{};
        ASSERT_TRUE(DigestFile(Target(), size, digest));
        EXPECT_EQ(ToHex(thread_.WrittenDigest()), ToHex(digest));
        std::filesystem::remove(Target());
    }
}

// A write that fails (here past the file size limit) fails the download with
// the file's error and leaves nothing, whether the file was to be kept or
// not, wherever in the file the failure comes.
TEST_F(Download, AFailedWriteFailsTheDownload) {
    dir_.Write("srv/upd.bin", std::string(700000, 'w'));
    StartHttp();
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = signal(SIGXFSZ, SIG_IGN);
    for (const rlim_t limit : {rlim_t(1000), rlim_t(300000), rlim_t(699999)}) {
        for (const bool keep : {false, true}) {
            SCOPED_TRACE(std::to_string(limit) + (keep ? " kept" : " closed"));
            rlimit small = old;
            small.rlim_cur = limit;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
            thread_.SetKeepFile(keep);
            ASSERT_TRUE(thread_.Start(server_.Base() + "/files/upd.bin", Target(), window_, 700000));
            Collect();
            ASSERT_TRUE(thread_.Stop(false));
            setrlimit(RLIMIT_FSIZE, &old);
            EXPECT_EQ(thread_.Result(), ErrorFromErrno(EFBIG)) << thread_.ErrorText();
            EXPECT_EQ(thread_.ErrorText(), std::strerror(EFBIG));
            EXPECT_EQ(thread_.TakeFile().Get(), -1);
            EXPECT_FALSE(std::filesystem::exists(Target()));
        }
    }
    signal(SIGXFSZ, oldSignal);
}

TEST_F(Download, FailuresCarryCodeAndText) {
    StartHttp();
    struct Case {
        std::string url;
        uint32_t result;
        const char* text; // a part of the error text
    };
    const Case cases[] = {
        {server_.Base() + "/missing", ERROR_INTERNET_EXTENDED_ERROR, ":\nHTTP/1.0 404"},
        {server_.Base() + "/redirect/0?to=file:///etc/passwd", ERROR_INTERNET_UNRECOGNIZED_SCHEME, ""},
        {server_.Base() + "/endless", ERROR_FILE_TOO_LARGE, "The download is larger than 100,000 bytes."},
        {"file:///etc/passwd", ERROR_INTERNET_UNRECOGNIZED_SCHEME, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ASSERT_TRUE(thread_.Start(c.url, Target(), window_, 100000));
        Collect();
        ASSERT_TRUE(thread_.Stop(false));
        EXPECT_EQ(thread_.Result(), c.result);
        EXPECT_NE(thread_.ErrorText().find(c.text), std::string::npos) << thread_.ErrorText();
        EXPECT_FALSE(std::filesystem::exists(Target()));
    }
    // A target that cannot be made: the file's own error.
    ASSERT_TRUE(
        thread_.Start(server_.Base() + "/headers", (dir_ / "no/such/folder").string(), window_, 1000));
    Collect();
    thread_.Stop(false);
    EXPECT_EQ(thread_.Result(), ERROR_FILE_NOT_FOUND) << "the file's own error";
}

TEST_F(Download, CancelEndsWithAbort) {
    StartHttp();
    ASSERT_TRUE(thread_.Start(server_.Base() + "/blocks/40", Target(), window_, 100000));
    bool stopped = false;
    const std::vector<int> codes = Collect([&](int block) {
        if (block == 3 && !stopped) {
            // The UI thread's cancel: Stop(true) sets the flag and wakes the worker.
            stopped = thread_.Stop(true);
        }
    });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(thread_.Result(), E_ABORT);
    EXPECT_EQ(codes.back(), kDownloadEnded);
    EXPECT_FALSE(std::filesystem::exists(Target()));
}

TEST_F(Download, StopOnAWorkerThatDoesNotEnd) {
    StartHttp();
    ASSERT_TRUE(thread_.Start(server_.Base() + "/stall", Target(), window_, 1000000));
    // Let it reach the stalled read.
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0 &&
           !(msg.message == WM_DOWNLOAD_PROGRESS && msg.wParam == kDownloadBlock)) {
    }
    thread_.SetStopWait(0);
    EXPECT_FALSE(thread_.Stop(false)) << "still waiting for the server";
    EXPECT_TRUE(thread_.Running()) << "the thread is kept";
    thread_.SetStopWait(3000);
    EXPECT_TRUE(thread_.Stop(true)) << "a cancel wakes it";
    EXPECT_FALSE(thread_.Running());
    EXPECT_EQ(thread_.Result(), E_ABORT);
}

TEST_F(Download, FtpGivesTheTotalAndTheServersReply) {
    if (!testkit::HaveFtpServer())
        GTEST_SKIP() << "pyftpdlib is not installed";
    dir_.Write("srv/upd.exe", std::string(2000, 'f'));
    std::string error;
    ASSERT_TRUE(server_.StartFtp((dir_ / "srv").string(), "user", "secret", error)) << error;
    const std::string base = "ftp://user:secret@127.0.0.1:" + std::to_string(server_.Port());
    ASSERT_TRUE(thread_.Start(base + "/upd.exe", Target(), window_, 2000));
    std::vector<uint64_t> totals;
    Collect([&](int) { totals.push_back(thread_.TotalSize()); });
    thread_.Stop(false);
    EXPECT_EQ(thread_.Result(), 0u) << thread_.ErrorText();
    ASSERT_FALSE(totals.empty());
    EXPECT_EQ(totals.front(), 2000u) << "the total comes from SIZE";

    ASSERT_TRUE(thread_.Start(base + "/missing.exe", Target(), window_, 2000));
    Collect();
    thread_.Stop(false);
    EXPECT_EQ(thread_.Result(), ERROR_INTERNET_EXTENDED_ERROR);
    EXPECT_NE(thread_.ErrorText().find(":\n550"), std::string::npos) << thread_.ErrorText();
    EXPECT_EQ(thread_.ErrorText().find("secret"), std::string::npos);
}

} // namespace
