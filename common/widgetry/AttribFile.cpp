/*
 * Reads a whole section of a profile file into key and value entries, writes a section back as one
 * block, and turns the text of values into numbers. A null file name stands for the global
 * attribute file in both directions. The number readers take their text by reference: on success
 * they move it past what was read, so calls can follow one another along a value, and on failure
 * they leave text and value as they were.
 */
#include "AttribFile.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

#include <platform/base/Numbers.h>
#include <platform/base/Profile.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/widgetry.h>

namespace hvc {
namespace {

constexpr uint32_t kSectionBuffer = 32767;

const char* FileOrDefault(const char* file) {
    return file != nullptr ? file : Globals().attributeFile.GetString();
}

} // namespace

bool ReadAttribSection(const char* section, const char* file, const char* unit,
                       std::vector<AttribEntry>& entries) {
    const char* path = FileOrDefault(file);
    auto buffer = std::make_unique<char[]>(kSectionBuffer);
    uint32_t n = plat::GetPrivateProfileSection(section, buffer.get(), kSectionBuffer, path);
    // A section that does not fit comes back with the buffer size less two as its length, here
    // 32765, so it is refused before `entries` is touched.
    if (n >= kSectionBuffer - 2) {
        HVC_SOURCE(unit);
        return SignalError(kUserError, kMsgSectionTooLarge, path);
    }
    entries.clear();
    // Every string ends in a NUL and an empty string ends the list, hence the step of the length
    // plus one.
    for (const char* p = buffer.get(); *p != '\0'; p += std::strlen(p) + 1) {
        AttribEntry e;
        // The first equals sign splits the line: "k=a=b" gives the value "a=b".
        const char* eq = std::strchr(p, '=');
        e.hasEquals = eq != nullptr;
        // The key without blanks around it, as the profile gives a line's
        // key; a NUL byte inside a line ends an entry there, and the rest
        // of the line is read as an entry that may start with blanks.
        std::string_view key = eq != nullptr ? std::string_view(p, size_t(eq - p)) : std::string_view(p);
        SkipBlanks(key);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.remove_suffix(1);
        e.key = std::string(key);
        if (eq != nullptr)
            e.value = eq + 1;
        entries.push_back(std::move(e));
    }
    return true;
}

bool WriteAttribSection(const char* section, const std::vector<std::string>& lines, const char* file,
                        const char* unit) {
    const char* path = FileOrDefault(file);
    std::string block;
    for (const std::string& line : lines) {
        block += line;
        block += '\0';
    }
    // The extra NUL ends the list: "a=1" and "b=2" become a=1, NUL, b=2, NUL, NUL.
    block += '\0';
    if (plat::WritePrivateProfileSection(section, block.data(), path))
        return true;
    HVC_SOURCE(unit);
    return SignalError(kUserError, kMsgCannotWrite, path);
}

void SkipBlanks(std::string_view& text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
}

bool ScanDecimal(std::string_view& text, int64_t& value) {
    std::string_view t = text;
    SkipBlanks(t);
    bool negative = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty() || t.front() < '0' || t.front() > '9')
        return false;
    uint64_t v = 0;
    constexpr uint64_t kLimit = uint64_t(INT64_MAX);
    while (!t.empty() && t.front() >= '0' && t.front() <= '9') {
        unsigned d = unsigned(t.front() - '0');
        // The test comes before the multiplication, so v cannot wrap. With v at 922337203685477580
        // a digit 7 still fits exactly, while an 8 gives the limit, where v then stays. A negative
        // value therefore stops at -INT64_MAX.
        v = v > (kLimit - d) / 10 ? kLimit : v * 10 + d;
        t.remove_prefix(1);
    }
    value = negative ? -int64_t(v) : int64_t(v);
    text = t;
    return true;
}

bool ScanHex(std::string_view& text, uint64_t& value) {
    std::string_view t = text;
    SkipBlanks(t);
    // The prefix goes only when a hexadecimal digit follows it; "0xg" reads as 0 and leaves "xg".
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(t[2])))
        t.remove_prefix(2);
    if (t.empty() || !std::isxdigit(static_cast<unsigned char>(t.front())))
        return false;
    uint64_t v = 0;
    while (!t.empty() && std::isxdigit(static_cast<unsigned char>(t.front()))) {
        char c = t.front();
        unsigned d = c <= '9' ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
        v = (v << 4) | d;
        t.remove_prefix(1);
    }
    value = v;
    text = t;
    return true;
}

bool ScanPlainDouble(std::string_view& text, double& value) {
    std::string_view t = text;
    SkipBlanks(t);
    std::string_view start = t;
    double v = 0;
    if (!plat::ScanDouble(t, v))
        return false;
    // What ScanDouble consumed is checked character by character, so letters other than an
    // exponent's refuse the number.
    std::string_view used = start.substr(0, start.size() - t.size());
    bool digit = false;
    for (char c : used) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E')
            return false;
    }
    // A number too large for a double reads as no number, as "inf" does.
    if (!digit || !std::isfinite(v))
        return false;
    value = v;
    text = t;
    return true;
}

} // namespace hvc
