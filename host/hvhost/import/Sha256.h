// SHA-256 of a byte block, as lower-case hex: the fingerprint hvhost import
// prints for each bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hvhost {

std::string Sha256Hex(const uint8_t* data, size_t size);

} // namespace hvhost
