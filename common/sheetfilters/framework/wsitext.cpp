// Text of foreign files to the UTF-8 the records carry.
#include <sheetfilters/WsiFramework.h>

#include <iconv.h>

#include <cstring>
#include <string>

namespace {

// Windows-1252 0x80-0x9F; 0 where the page has no character (kept as the
// C1 control of the same value).
constexpr uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Strict check: the lead byte gives the number of continuation bytes, and the decoded value is
// then tested. Empty input is valid.
bool IsValidUtf8(const unsigned char* p, size_t n) {
    size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        size_t extra = 0;
        uint32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, cp = b & 0x07;
        } else {
            return false;
        }
        // i + extra is the index of the sequence's last byte, so one cut off by the end of the
        // buffer is refused before it is read.
        if (i + extra >= n)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        static constexpr uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms, values above U+10FFFF and surrogates. C0 80 decodes to 0, below
        // the two-byte minimum of 0x80, and fails.
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

void Cp1252ToUtf8(const unsigned char* p, size_t n, std::string& out) {
    out.clear();
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        // Byte 0x80 maps to U+20AC and becomes E2 82 AC. Bytes from 0xA0 up equal their Unicode
        // values, so E9 becomes C3 A9.
        if (b >= 0x80 && b < 0xA0 && kCp1252High[b - 0x80])
            WsiAppendUtf8(kCp1252High[b - 0x80], out);
        else
            WsiAppendUtf8(b, out);
    }
}

bool IconvToUtf8(const char* from, const char* bytes, size_t n, std::string& out) {
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // Four output bytes per input byte plus a little spare, so one iconv call can do the whole
    // text; the unused end is cut off below.
    out.assign(n * 4 + 4, '\0');
    char* in = const_cast<char*>(bytes);
    size_t inLeft = n;
    char* dst = out.data();
    size_t outLeft = out.size();
    const size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // A failure can leave partial output in the string, so a caller must not use it;
    // WsiCodePageToUtf8 overwrites it.
    if (r == static_cast<size_t>(-1))
        return false;
    out.resize(out.size() - outLeft);
    return true;
}

} // namespace

// Appends one code point in one to four bytes, for example U+00E9 as C3 A9. It does not check for
// surrogates or values above U+10FFFF; that is up to the caller.
void WsiAppendUtf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// For text of unknown encoding: valid UTF-8 is kept, anything else is read as Windows-1252.
// Non-ASCII Windows-1252 text rarely forms valid UTF-8 by chance.
void WsiBytesToUtf8(const char* bytes, size_t length, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    if (IsValidUtf8(p, length))
        out.assign(bytes, length);
    else
        Cp1252ToUtf8(p, length, out);
}

void WsiCodePageToUtf8(int codePage, const char* bytes, size_t length, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    bool ascii = true;
    // Pure ASCII is copied as it is, which saves opening a converter for each such text.
    for (size_t i = 0; i < length && ascii; ++i)
        ascii = p[i] < 0x80;
    if (ascii) {
        out.assign(bytes, length);
        return;
    }
    // Code pages outside these bounds, and those iconv does not know or cannot convert the bytes
    // with, fall through to Windows-1252, so the caller always gets some text.
    if (codePage > 0 && codePage != 1252 && codePage < 65000 && codePage != 1200) {
        char name[16];
        std::snprintf(name, sizeof name, "CP%d", codePage);
        if (IconvToUtf8(name, bytes, length, out))
            return;
    }
    Cp1252ToUtf8(p, length, out);
}

// Here count is the number of 16-bit units, so 2 * count bytes must be readable, low byte first. A
// false result means something was replaced, not that the output is unusable.
bool WsiUtf16ToUtf8(const uint8_t* units, size_t count, std::string& out) {
    out.clear();
    out.reserve(count);
    bool clean = true;
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = static_cast<uint32_t>(units[2 * i] | (units[2 * i + 1] << 8));
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
            const uint32_t v = static_cast<uint32_t>(units[2 * i + 2] | (units[2 * i + 3] << 8));
            if (v >= 0xDC00 && v <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra increment
                // skips the low half.
                WsiAppendUtf8(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00), out);
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) {
            // A surrogate without its partner becomes the replacement character, since UTF-8
            // cannot carry it.
            u = 0xFFFD;
            clean = false;
        }
        WsiAppendUtf8(u, out);
    }
    return clean;
}
