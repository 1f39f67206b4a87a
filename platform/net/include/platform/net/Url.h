// URLs as the transfer calls and their callers take them apart: the scheme,
// the user information, the server and port, the object path; and the one
// form of a URL that may be shown or kept, with its secrets masked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <platform_net/platform_net_export.h>

namespace plat {

enum class UrlScheme { Unknown, Http, Https, Ftp, Ftps };

struct UrlParts {
    UrlScheme scheme = UrlScheme::Unknown;
    std::string schemeText; // as written, lower case
    std::string user;       // percent-decoded
    std::string password;   // percent-decoded
    bool hasUserInfo = false;
    std::string host;  // without brackets for an IPv6 literal
    uint16_t port = 0; // 0: not given
    std::string path;  // from the first '/' after the server, without query or fragment; "/" when none
    std::string query; // after '?', without it
};

// Splits an absolute URL "scheme://[user[:password]@]host[:port][/path][?query][#fragment]".
// False for anything else (no scheme, no server, a bad port, control
// characters or blanks); an unknown scheme parses with UrlScheme::Unknown.
PLATFORM_NET_API bool ParseUrl(std::string_view url, UrlParts& parts);

// The scheme's port when none is given: 80, 443, 21, 990; 0 for Unknown.
PLATFORM_NET_API uint16_t DefaultPort(UrlScheme scheme);

// The URL as it may be shown: user information becomes "***", a query
// "?***". Text that does not parse as a URL is masked the same way where it
// has the shape (an '@' before the server, a '?').
PLATFORM_NET_API std::string MaskUrl(std::string_view url);

// Decodes %XX sequences once; a '%' not followed by two hex digits stays.
PLATFORM_NET_API std::string PercentDecode(std::string_view text);

} // namespace plat
