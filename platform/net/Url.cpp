/*
 * Splits a URL into its parts, undoes percent escapes, and produces a masked form of a URL.
 * ParseUrl cuts fragment, query, path, user information and port off the text in turn, and passes
 * only user and password through PercentDecode. MaskUrl does its own, looser splitting and has no
 * failure result, so it also takes text that ParseUrl rejects. One scheme table serves both
 * ParseUrl and DefaultPort.
 */
#include <platform/net/Url.h>

#include <cctype>

namespace plat {

namespace {

struct SchemeEntry {
    const char* name;
    UrlScheme scheme;
    uint16_t port;
};

// Names must be lower case, because ParseUrl lowers the scheme before comparing it.
constexpr SchemeEntry kSchemes[] = {
    {"http", UrlScheme::Http, 80},
    {"https", UrlScheme::Https, 443},
    {"ftp", UrlScheme::Ftp, 21},
    {"ftps", UrlScheme::Ftps, 990},
};

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool Forbidden(unsigned char c) {
    return c <= 0x20 || c == 0x7F;
}

} // namespace

// Makes a single pass, so "%2541" becomes "%41" and not "A". A '%' without two hex digits after it
// is copied as it stands, and '+' is not turned into a space.
std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = HexValue(text[i + 1]);
            const int lo = HexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Returns 0 for a scheme that is not in the table; ParseUrl never accepts 0 as an explicit port.
uint16_t DefaultPort(UrlScheme scheme) {
    for (const auto& s : kSchemes)
        if (s.scheme == scheme)
            return s.port;
    return 0;
}

// On false, parts may already be partly filled. An unlisted scheme is no failure: schemeText holds
// its name and scheme keeps its initial value. The port likewise keeps its initial value when the
// URL gives none.
bool ParseUrl(std::string_view url, UrlParts& parts) {
    parts = UrlParts{};
    for (unsigned char c : url)
        if (Forbidden(c))
            return false;
    const size_t colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0)
        return false;
    for (size_t i = 0; i < colon; ++i) {
        // The cctype functions need a non-negative value, hence unsigned char.
        const unsigned char c = url[i];
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.') || (i == 0 && !std::isalpha(c)))
            return false;
        parts.schemeText += char(std::tolower(c));
    }
    for (const auto& s : kSchemes)
        if (parts.schemeText == s.name)
            parts.scheme = s.scheme;

    std::string_view rest = url.substr(colon + 3);
    // Fragment and query first, so that an '@' or ':' in them is not taken
    // for the server's part.
    if (size_t hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    std::string_view query;
    bool hasQuery = false;
    if (size_t q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
        hasQuery = true;
    }
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    parts.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (hasQuery)
        parts.query = std::string(query);

    // The last '@' splits, so "a@b:c@h" gives user "a@b", password "c" and host "h".
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view info = authority.substr(0, at);
        authority = authority.substr(at + 1);
        parts.hasUserInfo = true;
        size_t c = info.find(':');
        // Decoding comes after the split at ':', so "a%3Ab:c" yields user "a:b" and password "c".
        parts.user = PercentDecode(info.substr(0, c));
        if (c != std::string_view::npos)
            parts.password = PercentDecode(info.substr(c + 1));
    }
    std::string_view port;
    // Brackets protect the colons of an IPv6 address: "[::1]:8080" gives host "::1" and port
    // "8080".
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        parts.host = std::string(authority.substr(1, close - 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':')
                return false;
            port = after.substr(1);
        }
    } else {
        size_t c = authority.rfind(':');
        parts.host = std::string(authority.substr(0, c));
        if (c != std::string_view::npos)
            port = authority.substr(c + 1);
    }
    if (parts.host.empty())
        return false;
    // A bare trailing colon, as in "host:", counts as no port.
    if (!port.empty()) {
        // Five digits keep value at 99999 or less, so the sum cannot overflow before the range
        // check.
        if (port.size() > 5)
            return false;
        unsigned value = 0;
        for (char ch : port) {
            if (ch < '0' || ch > '9')
                return false;
            value = value * 10 + unsigned(ch - '0');
        }
        if (value == 0 || value > 65535)
            return false;
        parts.port = uint16_t(value);
    }
    return true;
}

std::string MaskUrl(std::string_view url) {
    std::string out;
    size_t start = 0;
    const size_t colon = url.find("://");
    if (colon != std::string_view::npos) {
        start = colon + 3;
        out.assign(url.substr(0, start));
    }
    std::string_view rest = url.substr(start);
    std::string_view fragment;
    if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
        fragment = rest.substr(hash);
        rest = rest.substr(0, hash);
    }
    bool hasQuery = false;
    if (size_t q = rest.find('?'); q != std::string_view::npos) {
        rest = rest.substr(0, q);
        hasQuery = true;
    }
    // The last '@' before the query ends the user information even when a
    // careless '/' stands in the password; masking a path's '@' as well
    // hides nothing that was needed.
    if (size_t at = rest.rfind('@'); at != std::string_view::npos) {
        out += "***@";
        rest = rest.substr(at + 1);
    }
    out += rest;
    if (hasQuery)
        out += "?***";
    out += fragment;
    return out;
}

} // namespace plat
