// Text helpers: UTF-8-safe cuts and printf-style formatting without a size limit.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#include <platform_base/platform_base_export.h>

namespace plat {

// The longest prefix of text[0, length) of at most maxBytes bytes that does
// not end inside a UTF-8 sequence.
PLATFORM_API size_t Utf8PrefixLength(const char* text, size_t length, size_t maxBytes);

// Cuts text to at most maxBytes bytes, never inside a UTF-8 sequence.
PLATFORM_API void Utf8Truncate(std::string& text, size_t maxBytes);

// Copies text into buffer[size] (size > 0), cut at a character boundary and
// terminated; returns the bytes copied, not counting the terminator.
PLATFORM_API size_t CopyTruncated(char* buffer, size_t size, const char* text);

// printf-style formatting into a string that grows as needed. Numbers follow
// the C locale whatever locale the host has set: these texts are the
// system's own messages and file contents.
PLATFORM_API std::string VFormat(const char* format, va_list args);
PLATFORM_API std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Number of UTF-8 characters (code points) in text.
PLATFORM_API size_t Utf8Length(const char* text);

} // namespace plat
