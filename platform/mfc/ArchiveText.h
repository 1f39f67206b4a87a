// The text conversions of archive strings: every string read becomes UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat::archive_text {

bool IsValidUtf8(std::string_view bytes);
// Bytes of the GB code page (936) as UTF-8; a byte sequence that is not
// valid there becomes U+FFFD.
std::string Cp936ToUtf8(std::string_view bytes);
// Little-endian UTF-16 code units as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const uint8_t* units, size_t count);

} // namespace plat::archive_text
