// UTF-8 decoding and the character classes text layout and the test font
// need. Internal to the text engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plat::gdi {

inline constexpr char32_t kReplacementChar = 0xFFFD;

struct DecodedChar {
    char32_t code;
    uint32_t length; // bytes, at least 1
};

// The character starting at text[at] (at < text.size()). A byte that starts
// no complete, shortest-form sequence decodes as U+FFFD of length 1, so every
// byte belongs to exactly one character.
DecodedChar DecodeUtf8(std::string_view text, size_t at);

// East Asian wide characters: the test font gives them a full em.
bool IsWideChar(char32_t c);
// Ideographs and kana: a line may break before and after them.
bool IsIdeograph(char32_t c);
// Closing punctuation that never starts a line.
bool IsNoBreakBefore(char32_t c);

} // namespace plat::gdi
