// Byte-order helpers for reading and writing file records field by field.
#pragma once

#include <cstdint>
#include <cstring>

namespace plat {

// Builds the value from single bytes, so p needs no alignment and the host's own byte order does
// not matter: the bytes 34 12 give 0x1234.
inline uint16_t ReadLE16(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t ReadLE32(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    // Each byte is widened to unsigned before its shift; left as a promoted int, a high byte
    // shifted by 24 would reach the sign bit.
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
inline uint64_t ReadLE64(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    // The low half is stored first, so the second four bytes are the ones shifted up.
    return uint64_t(ReadLE32(b)) | (uint64_t(ReadLE32(b + 4)) << 32);
}
inline uint16_t ReadBE16(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}
inline uint32_t ReadBE32(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}
inline uint64_t ReadBE64(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    // Here the first four bytes are the high half, the reverse of ReadLE64.
    return (uint64_t(ReadBE32(b)) << 32) | uint64_t(ReadBE32(b + 4));
}

inline int16_t ReadLEInt16(const void* p) {
    // The cast keeps the 16 bits and reads them as signed: FF FF is 65535 before it and -1 after.
    return static_cast<int16_t>(ReadLE16(p));
}
inline int32_t ReadLEInt32(const void* p) {
    return static_cast<int32_t>(ReadLE32(p));
}
inline int16_t ReadBEInt16(const void* p) {
    return static_cast<int16_t>(ReadBE16(p));
}
inline int32_t ReadBEInt32(const void* p) {
    return static_cast<int32_t>(ReadBE32(p));
}

inline float ReadLEFloat(const void* p) {
    uint32_t u = ReadLE32(p);
    float f;
    // Copies the bit pattern without converting the number. With IEEE 754 floats 0x3F800000
    // becomes 1.0, where a plain cast would give 1065353216.0.
    std::memcpy(&f, &u, sizeof f);
    return f;
}
inline double ReadLEDouble(const void* p) {
    uint64_t u = ReadLE64(p);
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}
inline float ReadBEFloat(const void* p) {
    uint32_t u = ReadBE32(p);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
inline double ReadBEDouble(const void* p) {
    uint64_t u = ReadBE64(p);
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

inline void WriteLE16(void* p, uint16_t v) {
    auto* b = static_cast<uint8_t*>(p);
    // Each cast keeps just the low eight bits, so 0x1234 is stored as 34 12.
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}
inline void WriteLE32(void* p, uint32_t v) {
    auto* b = static_cast<uint8_t*>(p);
    for (int i = 0; i < 4; ++i)
        b[i] = uint8_t(v >> (8 * i));
}
inline void WriteLE64(void* p, uint64_t v) {
    auto* b = static_cast<uint8_t*>(p);
    for (int i = 0; i < 8; ++i)
        b[i] = uint8_t(v >> (8 * i));
}
inline void WriteBE16(void* p, uint16_t v) {
    auto* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v >> 8);
    b[1] = uint8_t(v);
}
inline void WriteBE32(void* p, uint32_t v) {
    auto* b = static_cast<uint8_t*>(p);
    // The shift falls as the index grows: i = 0 takes the top eight bits and i = 3 the lowest, so
    // 0x11223344 is stored as 11 22 33 44.
    for (int i = 0; i < 4; ++i)
        b[i] = uint8_t(v >> (8 * (3 - i)));
}
inline void WriteBE64(void* p, uint64_t v) {
    auto* b = static_cast<uint8_t*>(p);
    for (int i = 0; i < 8; ++i)
        b[i] = uint8_t(v >> (8 * (7 - i)));
}
inline void WriteLEFloat(void* p, float f) {
    uint32_t u;
    // The bits go out unchanged, so ReadLEFloat restores the same value without rounding.
    std::memcpy(&u, &f, sizeof u);
    WriteLE32(p, u);
}
inline void WriteLEDouble(void* p, double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    WriteLE64(p, u);
}
inline void WriteBEFloat(void* p, float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    WriteBE32(p, u);
}
inline void WriteBEDouble(void* p, double d) {
    uint64_t u;
    // An IEEE 754 double of 1.0 has the bits 0x3FF0000000000000, so the stored bytes start with 3F
    // F0.
    std::memcpy(&u, &d, sizeof u);
    WriteBE64(p, u);
}

} // namespace plat
