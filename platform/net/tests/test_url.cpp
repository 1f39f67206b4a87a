// URLs taken apart as the transfer calls and the update wizard need them,
// and the masked form that is the only one ever shown.
#include <platform/net/Url.h>

#include <gtest/gtest.h>

namespace {

using plat::UrlScheme;

struct ParseCase {
    const char* url;
    bool ok;
    UrlScheme scheme;
    const char* user;
    const char* password;
    const char* host;
    uint16_t port;
    const char* path;
};

TEST(Url, ParsesTheParts) {
    const ParseCase cases[] = {
        {"http://example.com", true, UrlScheme::Http, "", "", "example.com", 0, "/"},
        {"HTTPS://Example.com:8443/a/b.ini?x=1#f", true, UrlScheme::Https, "", "", "Example.com", 8443,
         "/a/b.ini"},
        {"ftp://user:se%40cret@10.0.0.1:2121/pub/upd.exe", true, UrlScheme::Ftp, "user", "se@cret",
         "10.0.0.1", 2121, "/pub/upd.exe"},
        {"ftps://[::1]:990/x", true, UrlScheme::Ftps, "", "", "::1", 990, "/x"},
        {"file:///etc/passwd", false, UrlScheme::Unknown, "", "", "", 0, ""}, // no server
        {"gopher://host/x", true, UrlScheme::Unknown, "", "", "host", 0, "/x"},
        {"http://host:0/", false, UrlScheme::Unknown, "", "", "", 0, ""},
        {"http://host:65536/", false, UrlScheme::Unknown, "", "", "", 0, ""},
        {"http://host:8x/", false, UrlScheme::Unknown, "", "", "", 0, ""},
        {"http://ho st/", false, UrlScheme::Unknown, "", "", "", 0, ""},
        {"no scheme here", false, UrlScheme::Unknown, "", "", "", 0, ""},
        {"://host/", false, UrlScheme::Unknown, "", "", "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        plat::UrlParts parts;
        ASSERT_EQ(plat::ParseUrl(c.url, parts), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(parts.scheme, c.scheme);
        EXPECT_EQ(parts.user, c.user);
        EXPECT_EQ(parts.password, c.password);
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.path, c.path);
    }
}

TEST(Url, MasksUserInformationAndQuery) {
    const std::pair<const char*, const char*> cases[] = {
        {"ftp://user:secret@host/f", "ftp://***@host/f"},
        {"http://host/a?token=secret#top", "http://host/a?***#top"},
        {"http://host/plain", "http://host/plain"},
        // A '/' in an unencoded password still hides all of it.
        {"ftp://u:p/ss@host/f", "ftp://***@host/f"},
        {"user:secret@host?k=v", "***@host?***"},
    };
    for (const auto& [url, masked] : cases)
        EXPECT_EQ(plat::MaskUrl(url), masked) << url;
}

TEST(Url, PercentDecodesOnce) {
    EXPECT_EQ(plat::PercentDecode("a%2Fb"), "a/b");
    EXPECT_EQ(plat::PercentDecode("%252F"), "%2F");
    EXPECT_EQ(plat::PercentDecode("100%"), "100%");
    EXPECT_EQ(plat::PercentDecode("%zz%4"), "%zz%4");
}

} // namespace
