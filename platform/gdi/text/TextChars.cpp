/*
 * Turns UTF-8 bytes into code points one character at a time and sorts code points into classes by
 * constant tables. DecodeUtf8 keeps no state: the caller adds the returned length to its offset
 * and calls again, and since the length is at least 1, such a loop ends even on malformed input.
 * The class tests take the decoded code point, not bytes.
 */
#include "TextChars.h"

#include <algorithm>
#include <iterator>

namespace plat::gdi {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

constexpr Range kWide[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Narrower than kWide: Hangul syllables (0xAC00 to 0xD7A3) are wide but not listed here, so a line
// does not break between two of them.
constexpr Range kIdeographs[] = {
    {0x3040, 0x30FF}, {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xF900, 0xFAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Sorted: full stops, commas, colons, closing brackets and marks.
constexpr char32_t kNoBreakBefore[] = {
    0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x3017,
    0xFF01, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D,
};

template <size_t N> bool InRanges(const Range (&ranges)[N], char32_t c) {
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [c](Range r) { return c >= r.first && c <= r.last; });
}

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

} // namespace

DecodedChar DecodeUtf8(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return {lead, 1};
    uint32_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        return {kReplacementChar, 1};
    }
    // Since at < text.size(), the subtraction cannot wrap.
    if (text.size() - at < length)
        return {kReplacementChar, 1};
    for (uint32_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[at + i]);
        if (!IsContinuation(b))
            return {kReplacementChar, 1};
        // Each continuation byte adds six bits: E5 AE 8B goes 0x5, 0x16E, 0x5B8B.
        code = (code << 6) | (b & 0x3F);
    }
    // The lead byte alone cannot rule these out: E0 80 80 is overlong, ED A0 80 a surrogate, F4 90
    // 80 80 beyond 0x10FFFF.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {kReplacementChar, 1};
    return {code, length};
}

bool IsWideChar(char32_t c) {
    return InRanges(kWide, c);
}

bool IsIdeograph(char32_t c) {
    return InRanges(kIdeographs, c);
}

bool IsNoBreakBefore(char32_t c) {
    return std::binary_search(std::begin(kNoBreakBefore), std::end(kNoBreakBefore), c);
}

} // namespace plat::gdi
