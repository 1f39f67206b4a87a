// What the update wizard's tests share: an installed product (its
// configuration, the trusted key, its folder) served by a loopback server
// with a signed update description and a stub package that records its
// arguments.
#pragma once

#include "FetchPatch.h"
#include "UpdateDescription.h"
#include "Verify.h"

#include <platform/base/Profile.h>

#include <testkit/Fixtures.h>
#include <testkit/LocalServer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace fptest {

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The test key of the reference data.
inline fetchpatch::SecretKey TestSecretKey() {
    fetchpatch::Seed seed{};
    std::string text = ReadText(testkit::DataPath("test.seed"));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    EXPECT_TRUE(fetchpatch::FromHex(text, seed));
    return fetchpatch::SecretKeyFromSeed(seed);
}

class Product {
public:
    Product() {
        for (const char* v : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "HTTP_PROXY",
                              "HTTPS_PROXY", "FTP_PROXY", "ALL_PROXY"})
            unsetenv(v);
        std::filesystem::create_directories(Server());
        std::filesystem::create_directories(Install());
        std::filesystem::create_directories(Temp());
        // The wizard's temporaries go here, where the test can see what is left.
        if (const char* old = std::getenv("TMPDIR"))
            oldTemp_ = old;
        setenv("TMPDIR", Temp().c_str(), 1);
        std::filesystem::copy_file(testkit::DataPath("test.pub"), Install() / "FetchPatch.pub");
        std::filesystem::copy_file(testkit::DataPath("stub.sh"), Server() / "upd.sh");
        setenv("FETCHPATCH_STUB_LOG", (dir_.Path() / "args.txt").c_str(), 1);
    }
    ~Product() {
        unsetenv("FETCHPATCH_STUB_LOG");
        if (oldTemp_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", oldTemp_.c_str(), 1);
    }

    std::filesystem::path Server() const { return dir_.Path() / "srv"; }
    std::filesystem::path Install() const { return dir_.Path() / "app"; }
    std::filesystem::path Temp() const { return dir_.Path() / "tmp"; }
    std::filesystem::path Config() const { return Install() / "FetchPatch.ini"; }
    std::string Base() const { return server_.Base(); }

    // Plain http, or https with a certificate of `tls`.
    bool StartServer(const testkit::TestAuthority* tls = nullptr) {
        std::string error;
        const bool ok = tls ? server_.StartHttp(Server().string(), error, tls->certificate, tls->key)
                            : server_.StartHttp(Server().string(), error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    testkit::LocalServer& Http() { return server_; }

    // The configuration: these keys over the defaults below.
    void Configure(const std::map<std::string, std::string>& keys) {
        std::map<std::string, std::string> all = {
            {"Company", "Acme"},       {"Product", "Widget"},    {"URL", Base() + "/files/desc.ini"},
            {"CurrentVersion", "1.1"}, {"CfgSection", "Widget"}, {"InstallDir", Install().string()},
        };
        for (const auto& [k, v] : keys)
            all[k] = v;
        std::string text = "[Settings]\n";
        for (const auto& [k, v] : all)
            if (v != "<absent>")
                text += k + "=" + v + "\n";
        std::ofstream(Config(), std::ios::binary) << text;
    }

    // The description's section "Widget", with these values over the
    // defaults (Size and SHA256 from the package unless given), signed with
    // the test key unless `sign` is false.
    void Describe(const std::map<std::string, std::string>& keys, bool sign = true,
                  const std::string& section = "Widget") {
        uint64_t size = 0;
        fetchpatch::Digest digest{};
        EXPECT_TRUE(fetchpatch::DigestFile((Server() / "upd.sh").string(), size, digest));
        std::map<std::string, std::string> all = {
            {"OldVersions", "1.0, 1.1,1.2"},   {"NewVersion", "1.2b"},
            {"Size", std::to_string(size)},    {"SHA256", fetchpatch::ToHex(digest)},
            {"URL", Base() + "/files/upd.sh"}, {"Args", "--mode quiet \"two words\" $HOME;rm"},
            {"Description", "Fixes"},
        };
        for (const auto& [k, v] : keys)
            all[k] = v;
        const std::string file = (Server() / "desc.ini").string();
        std::filesystem::remove(file);
        for (const auto& [k, v] : all)
            if (v != "<absent>")
                plat::WritePrivateProfileString(section.c_str(), k.c_str(), v.c_str(), file.c_str());
        if (!sign)
            return;
        fetchpatch::UpdateDescription d;
        d.oldVersionsText = fetchpatch::ReadValue(file, section, "OldVersions");
        d.newVersion = fetchpatch::ReadValue(file, section, "NewVersion");
        d.sizeText = fetchpatch::ReadValue(file, section, "Size");
        d.sha256Text = fetchpatch::ReadValue(file, section, "SHA256");
        d.url = fetchpatch::ReadValue(file, section, "URL");
        d.args = fetchpatch::ReadValue(file, section, "Args");
        d.description = fetchpatch::ReadValue(file, section, "Description");
        const auto signature = fetchpatch::Sign(d.SignedText(section), TestSecretKey());
        plat::WritePrivateProfileString(section.c_str(), "Signature", fetchpatch::ToHex(signature).c_str(),
                                        file.c_str());
    }

    // Files left in the install folder besides the configuration and key,
    // and anything left in the temporary folder.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(Install())) {
            const std::string name = e.path().filename().string();
            if (name != "FetchPatch.ini" && name != "FetchPatch.pub")
                out.push_back(name);
        }
        for (const auto& e : std::filesystem::directory_iterator(Temp()))
            out.push_back("tmp/" + e.path().filename().string());
        return out;
    }

    // The package runs on after the wizard has ended: its arguments once it
    // has written them (the same text twice, 100 ms apart; at most 30 s).
    std::string StubArguments() const {
        std::string text, last;
        for (int i = 0; i < 300; ++i, last = text) {
            text = ReadText(dir_.Path() / "args.txt");
            if (!text.empty() && text == last)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return text;
    }
    const testkit::TempDir& Dir() const { return dir_; }

private:
    std::string oldTemp_;
    testkit::TempDir dir_;
    testkit::LocalServer server_;
};

} // namespace fptest
