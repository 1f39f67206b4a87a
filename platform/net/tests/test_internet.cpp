// The Internet calls against loopback servers: what a download reads, how
// redirects, refusals, stalls and short bodies fail and with which codes,
// that a close from another thread wakes a waiting read, and that an FTP
// password shows in no text.
#include <platform/base/LastError.h>
#include <platform/net/Internet.h>

#include <testkit/Fixtures.h>
#include <testkit/LocalServer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace plat;

class Internet : public ::testing::Test {
protected:
    void SetUp() override {
        // The servers are on the loopback; a proxy of the environment must
        // not stand between.
        for (const char* v : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "HTTP_PROXY",
                              "HTTPS_PROXY", "FTP_PROXY", "ALL_PROXY"})
            unsetenv(v);
        root_ = InternetOpen("nettest", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        ASSERT_NE(root_, nullptr);
    }
    void TearDown() override {
        if (root_)
            InternetCloseHandle(root_);
    }

    void StartHttp() {
        std::string error;
        ASSERT_TRUE(server_.StartHttp(dir_.Path().string(), error)) << error;
    }

    // Reads a whole body; false with the error of the failing read.
    bool ReadAll(HINTERNET file, std::string& body, DWORD& error) {
        char block[512];
        for (;;) {
            DWORD n = 0;
            if (!InternetReadFile(file, block, sizeof block, &n)) {
                error = GetLastError();
                return false;
            }
            if (n == 0)
                return true;
            body.append(block, n);
        }
    }

    std::string Response() {
        DWORD code = 0;
        char text[512];
        DWORD length = sizeof text;
        return InternetGetLastResponseInfo(&code, text, &length) ? std::string(text) : std::string();
    }

    testkit::TempDir dir_;
    testkit::LocalServer server_;
    HINTERNET root_ = nullptr;
};

TEST_F(Internet, DownloadsAFileAndItsRedirects) {
    std::string payload;
    for (int i = 0; i < 5000; ++i)
        payload += char('a' + i % 26);
    dir_.Write("upd.bin", payload);
    StartHttp();
    for (const std::string path : {"/files/upd.bin", "/redirect/4?to=/files/upd.bin"}) {
        SCOPED_TRACE(path);
        HINTERNET file =
            InternetOpenUrl(root_, (server_.Base() + path).c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
        ASSERT_NE(file, nullptr) << GetLastError();
        std::string body;
        DWORD error = 0;
        EXPECT_TRUE(ReadAll(file, body, error)) << error;
        EXPECT_EQ(body, payload);
        EXPECT_TRUE(InternetCloseHandle(file));
        EXPECT_FALSE(InternetCloseHandle(file)) << "a closed handle is refused";
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

TEST_F(Internet, ReloadAsksForAFreshCopy) {
    StartHttp();
    HINTERNET file =
        InternetOpenUrl(root_, (server_.Base() + "/headers").c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
    ASSERT_NE(file, nullptr);
    std::string body;
    DWORD error = 0;
    ASSERT_TRUE(ReadAll(file, body, error));
    EXPECT_NE(body.find("Cache-Control: no-cache"), std::string::npos) << body;
    EXPECT_NE(body.find("User-Agent: nettest"), std::string::npos) << body;
    InternetCloseHandle(file);
}

TEST_F(Internet, OpenFailuresCarryTheirCodes) {
    StartHttp();
    struct Case {
        std::string url;
        DWORD code;
        const char* response; // the start of the last response, for 12003
    };
    const Case cases[] = {
        {server_.Base() + "/missing", ERROR_INTERNET_EXTENDED_ERROR, "HTTP/1.0 404"},
        {server_.Base() + "/redirect/5?to=/files/x", ERROR_HTTP_REDIRECT_FAILED, nullptr},
        {server_.Base() + "/redirect/0?to=file:///etc/passwd", ERROR_INTERNET_UNRECOGNIZED_SCHEME, nullptr},
        {"file:///etc/passwd", ERROR_INTERNET_UNRECOGNIZED_SCHEME, nullptr},
        {"file://localhost/etc/passwd", ERROR_INTERNET_UNRECOGNIZED_SCHEME, nullptr},
        {"gopher://127.0.0.1/", ERROR_INTERNET_UNRECOGNIZED_SCHEME, nullptr},
        {"not a url", ERROR_INTERNET_INVALID_URL, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(InternetOpenUrl(root_, c.url.c_str(), nullptr, 0, 0, 0), nullptr);
        EXPECT_EQ(GetLastError(), c.code);
        if (c.response) {
            EXPECT_EQ(Response().rfind(c.response, 0), 0u) << Response();
        }
        EXPECT_NE(InternetErrorText(c.code), nullptr);
    }
}

TEST_F(Internet, TlsPeersAreVerified) {
    std::string error;
    ASSERT_TRUE(server_.StartHttp(dir_.Path().string(), error, testkit::LoopbackCertificate(),
                                  testkit::LoopbackKey()))
        << error;
    EXPECT_EQ(InternetOpenUrl(root_, (server_.Base() + "/headers").c_str(), nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_CA) << InternetErrorDetail();
}

// A server whose certificate a throwaway authority signed: read once that
// authority is the trusted one, refused under the system's authorities or
// another throwaway one, and a redirect from it to plain http is refused.
TEST_F(Internet, TlsPeersOfATrustedAuthorityAreRead) {
    testkit::TestAuthority ours, other;
    std::string error;
    const auto otherDir = dir_ / "other";
    std::filesystem::create_directory(otherDir);
    ASSERT_TRUE(testkit::MakeTestAuthority(dir_.Path().string(), ours, error)) << error;
    ASSERT_TRUE(testkit::MakeTestAuthority(otherDir.string(), other, error)) << error;
    const std::string payload(3000, 'q');
    dir_.Write("upd.bin", payload);
    ASSERT_TRUE(server_.StartHttp(dir_.Path().string(), error, ours.certificate, ours.key)) << error;
    testkit::LocalServer plain;
    ASSERT_TRUE(plain.StartHttp(dir_.Path().string(), error)) << error;
    const std::string url = server_.Base() + "/files/upd.bin";

    const auto trust = [this](const std::string& path) {
        return InternetSetOption(root_, INTERNET_OPTION_TRUSTED_AUTHORITIES, path.data(), DWORD(path.size()));
    };
    const std::pair<std::string, bool> cases[] = {
        {"", false}, // the system's authorities
        {other.authority, false},
        {ours.authority, true},
    };
    for (const auto& [authority, read] : cases) {
        SCOPED_TRACE(authority.empty() ? "the system's" : authority);
        ASSERT_TRUE(trust(authority));
        HINTERNET file = InternetOpenUrl(root_, url.c_str(), nullptr, 0, 0, 0);
        if (!read) {
            EXPECT_EQ(file, nullptr);
            EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_CA) << InternetErrorDetail();
            continue;
        }
        ASSERT_NE(file, nullptr) << GetLastError() << " " << InternetErrorDetail();
        std::string body;
        DWORD code = 0;
        EXPECT_TRUE(ReadAll(file, body, code)) << code;
        EXPECT_EQ(body, payload);
        InternetCloseHandle(file);
    }
    const std::string down = server_.Base() + "/redirect/0?to=" + plain.Base() + "/files/upd.bin";
    EXPECT_EQ(InternetOpenUrl(root_, down.c_str(), nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_UNRECOGNIZED_SCHEME) << InternetErrorDetail();
    const std::string up = server_.Base() + "/redirect/1?to=/files/upd.bin";
    HINTERNET file = InternetOpenUrl(root_, up.c_str(), nullptr, 0, 0, 0);
    EXPECT_NE(file, nullptr) << "a redirect within TLS is followed: " << InternetErrorDetail();
    if (file)
        InternetCloseHandle(file);
}

TEST_F(Internet, TrustedAuthoritiesMustBeAFileOnARootHandle) {
    const std::string folder = dir_.Path().string(), missing = folder + "/none.pem";
    const std::string file = dir_.Write("roots.pem", "not checked until a TLS transfer").string();
    const std::string withNul("roots.pem\0x", 11);
    const std::pair<const std::string*, DWORD> refused[] = {
        {&folder, ERROR_INVALID_PARAMETER},
        {&missing, ERROR_INVALID_PARAMETER},
        {&withNul, ERROR_INVALID_PARAMETER},
    };
    for (const auto& [path, code] : refused) {
        EXPECT_FALSE(
            InternetSetOption(root_, INTERNET_OPTION_TRUSTED_AUTHORITIES, path->data(), DWORD(path->size())))
            << *path;
        EXPECT_EQ(GetLastError(), code);
    }
    EXPECT_TRUE(
        InternetSetOption(root_, INTERNET_OPTION_TRUSTED_AUTHORITIES, file.data(), DWORD(file.size())));
    EXPECT_FALSE(InternetSetOption(root_, INTERNET_OPTION_TRUSTED_AUTHORITIES, nullptr, 5));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(InternetSetOption(root_, INTERNET_OPTION_TRUSTED_AUTHORITIES, nullptr, 0))
        << "back to the system's";

    StartHttp();
    HINTERNET url = InternetOpenUrl(root_, (server_.Base() + "/headers").c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(url, nullptr);
    EXPECT_FALSE(
        InternetSetOption(url, INTERNET_OPTION_TRUSTED_AUTHORITIES, file.data(), DWORD(file.size())));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE) << "only a root handle";
    InternetCloseHandle(url);
}

TEST_F(Internet, ReadFailuresCarryTheirCodes) {
    StartHttp();
    const DWORD quick = 500;
    ASSERT_TRUE(InternetSetOption(root_, INTERNET_OPTION_RECEIVE_TIMEOUT, &quick, sizeof quick));
    const std::pair<const char*, DWORD> cases[] = {
        {"/stall", ERROR_INTERNET_TIMEOUT},
        {"/short", ERROR_INTERNET_CONNECTION_ABORTED},
    };
    for (const auto& [path, code] : cases) {
        SCOPED_TRACE(path);
        HINTERNET file = InternetOpenUrl(root_, (server_.Base() + path).c_str(), nullptr, 0, 0, 0);
        ASSERT_NE(file, nullptr);
        std::string body;
        DWORD error = 0;
        EXPECT_FALSE(ReadAll(file, body, error));
        EXPECT_EQ(error, code) << InternetErrorDetail();
        EXPECT_FALSE(body.empty()) << "what came before the failure was read";
        InternetCloseHandle(file);
    }
}

TEST_F(Internet, ACloseFromAnotherThreadWakesAWaitingRead) {
    StartHttp();
    HINTERNET file = InternetOpenUrl(root_, (server_.Base() + "/stall").c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(file, nullptr);
    char block[512];
    DWORD n = 0;
    ASSERT_TRUE(InternetReadFile(file, block, sizeof block, &n));
    EXPECT_EQ(n, 100u);
    DWORD error = 0;
    std::thread reader([&] {
        DWORD m = 0;
        if (!InternetReadFile(file, block, sizeof block, &m))
            error = GetLastError();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(InternetCloseHandle(file));
    reader.join(); // would wait a minute for the stall time-out without the wake
    EXPECT_EQ(error, ERROR_INTERNET_OPERATION_CANCELLED);
}

TEST_F(Internet, ClosingTheRootEndsAnOpeningOnIt) {
    StartHttp();
    HINTERNET opened = reinterpret_cast<HINTERNET>(1);
    DWORD error = 0;
    std::thread opener([&] {
        opened = InternetOpenUrl(root_, (server_.Base() + "/silent").c_str(), nullptr, 0, 0, 0);
        error = GetLastError();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(InternetCloseHandle(root_));
    root_ = nullptr;
    opener.join(); // would wait a minute for the stall time-out otherwise
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(error, ERROR_INTERNET_OPERATION_CANCELLED);
}

TEST_F(Internet, EndlessBodiesReadInBoundedSteps) {
    StartHttp();
    HINTERNET file = InternetOpenUrl(root_, (server_.Base() + "/endless").c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(file, nullptr);
    char block[4096];
    uint64_t total = 0;
    for (int i = 0; i < 2000; ++i) {
        DWORD n = 0;
        ASSERT_TRUE(InternetReadFile(file, block, sizeof block, &n));
        ASSERT_GT(n, 0u);
        total += n;
    }
    EXPECT_GE(total, 2000u);
    InternetCloseHandle(file);
}

TEST_F(Internet, HandlesOfAnotherKindAreRefused) {
    EXPECT_FALSE(InternetReadFile(root_, nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    EXPECT_EQ(InternetOpenUrl(reinterpret_cast<HINTERNET>(0x1234), "http://127.0.0.1/", nullptr, 0, 0, 0),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(InternetConnect(root_, "127.0.0.1", 0, "", "", INTERNET_SERVICE_HTTP, 0, 0), nullptr);
}

class Ftp : public Internet {
protected:
    void SetUp() override {
        if (!testkit::HaveFtpServer())
            GTEST_SKIP() << "pyftpdlib is not installed";
        Internet::SetUp();
        dir_.Write("upd.exe", std::string(3000, 'x'));
        std::string error;
        ASSERT_TRUE(server_.StartFtp(dir_.Path().string(), "user", "secret", error)) << error;
    }
};

TEST_F(Ftp, SizeComesFromTheServerAndTheFileDownloads) {
    HINTERNET connect = InternetConnect(root_, "127.0.0.1", INTERNET_PORT(server_.Port()), "user", "secret",
                                        INTERNET_SERVICE_FTP, 0, 0);
    ASSERT_NE(connect, nullptr);
    WIN32_FIND_DATA data{};
    HINTERNET find = FtpFindFirstFile(connect, "/upd.exe", &data, INTERNET_FLAG_RELOAD, 0);
    ASSERT_NE(find, nullptr) << GetLastError() << " " << InternetErrorDetail();
    EXPECT_EQ(data.nFileSizeLow, 3000u);
    EXPECT_STREQ(data.cFileName, "upd.exe");
    InternetCloseHandle(find);
    EXPECT_EQ(FtpFindFirstFile(connect, "/none.exe", &data, 0, 0), nullptr);
    InternetCloseHandle(connect);

    const std::string url = "ftp://user:secret@127.0.0.1:" + std::to_string(server_.Port()) + "/upd.exe";
    HINTERNET file = InternetOpenUrl(root_, url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
    ASSERT_NE(file, nullptr) << GetLastError() << " " << InternetErrorDetail();
    std::string body;
    DWORD error = 0;
    EXPECT_TRUE(ReadAll(file, body, error));
    EXPECT_EQ(body.size(), 3000u);
    InternetCloseHandle(file);
}

TEST_F(Ftp, RefusalsCarryTheServersReplyAndNoPassword) {
    const std::string base = "ftp://user:secret@127.0.0.1:" + std::to_string(server_.Port());
    const std::pair<std::string, const char*> cases[] = {
        {base + "/missing.exe", "550"},
        {"ftp://user:wrong@127.0.0.1:" + std::to_string(server_.Port()) + "/upd.exe", "530"},
    };
    for (const auto& [url, reply] : cases) {
        SCOPED_TRACE(reply);
        EXPECT_EQ(InternetOpenUrl(root_, url.c_str(), nullptr, 0, 0, 0), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR) << InternetErrorDetail();
        const std::string response = Response();
        EXPECT_EQ(response.rfind(reply, 0), 0u) << response;
        for (const std::string& text : {response, InternetErrorDetail()}) {
            EXPECT_EQ(text.find("secret"), std::string::npos) << text;
            EXPECT_EQ(text.find("wrong"), std::string::npos) << text;
        }
    }
}

} // namespace
