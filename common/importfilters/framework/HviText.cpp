// Text from the files as UTF-8: the code page a font's character set names,
// UTF-16 of the enhanced metafile's wide records, and text that declares
// nothing.
#include <cerrno>
#include <iconv.h>
#include <string>

#include <hviframework/HviFramework.h>

namespace {

// Windows-1252 in 0x80..0x9F; the rest of the upper half is Latin-1. The
// five holes of the code page read as their C1 controls.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Encodes one code point in one to four bytes: U+20AC becomes E2 82 AC. It does not check for
// surrogates or values above U+10FFFF, so callers must filter them.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string FromCp1252(const char* bytes, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Only 0x80..0x9F needs the table: 0x80 takes entry 0, U+20AC. Other bytes equal their
        // code point, so 0xE9 becomes C3 A9.
        if (b >= 0x80 && b < 0xA0)
            AppendUtf8(out, kCp1252High[b - 0x80]);
        else
            AppendUtf8(out, b);
    }
    return out;
}

// A double-byte code page through iconv; a byte it cannot convert becomes
// U+FFFD and the conversion goes on after it.
std::string FromCodePage(const char* codePage, const char* bytes, size_t length) {
    iconv_t cd = iconv_open("UTF-8", codePage);
    // If iconv does not know the code page, the text is read as Windows-1252 instead of being
    // lost.
    if (cd == iconv_t(-1))
        return FromCp1252(bytes, length);
    std::string out;
    char buffer[256];
    char* in = const_cast<char*>(bytes);
    size_t inLeft = length;
    while (inLeft > 0) {
        char* o = buffer;
        size_t oLeft = sizeof buffer;
        // iconv moves `in` and `o` and lowers both counts itself, so whatever was converted before
        // an error is already in `buffer` and is kept.
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, size_t(o - buffer));
        if (r == size_t(-1)) {
            // E2BIG only means that the 256-byte buffer is full; the next round goes on where this
            // one stopped.
            if (errno == E2BIG)
                continue;
            out += "\xEF\xBF\xBD";
            ++in;
            --inLeft;
            // Puts the converter back in its initial state before it reads on after the skipped
            // byte.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

// Strict check: stray continuation bytes, cut sequences, overlong forms, surrogates and values
// above U+10FFFF all fail. Empty text is valid.
bool ValidUtf8(const unsigned char* p, size_t n) {
    size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        size_t extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last byte of the sequence, at i + extra, must lie inside the text.
        if (i + extra >= n)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Smallest code point that needs each number of extra bytes. C0 80 decodes to 0, below
        // 0x80, and is refused as overlong.
        static constexpr uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

// Character sets without a case of their own, unknown ones included, are read as Windows-1252.
std::string HviTextFromCharset(const char* bytes, size_t length, int charset) {
    switch (charset) {
    case 2: { // symbol fonts: their glyphs sit in the private use area
        std::string out;
        // Byte 0x41 becomes U+F041.
        for (size_t i = 0; i < length; ++i)
            AppendUtf8(out, 0xF000u + static_cast<unsigned char>(bytes[i]));
        return out;
    }
    case 128:
        return FromCodePage("CP932", bytes, length);
    case 129:
        return FromCodePage("CP949", bytes, length);
    case 134:
        return FromCodePage("CP936", bytes, length);
    case 136:
        return FromCodePage("CP950", bytes, length);
    default:
        return FromCp1252(bytes, length);
    }
}

// Reads little-endian units byte by byte, so `units` needs no alignment. `count` is in 16-bit
// units, not bytes.
std::string HviTextFromUtf16(const uint8_t* units, size_t count) {
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = uint32_t(units[2 * i]) | uint32_t(units[2 * i + 1]) << 8;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count) {
            const uint32_t low = uint32_t(units[2 * i + 2]) | uint32_t(units[2 * i + 3]) << 8;
            if (low >= 0xDC00 && low < 0xE000) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra ++i uses up the
                // low half.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
                AppendUtf8(out, c);
                continue;
            }
        }
        // A surrogate still here has no partner and becomes U+FFFD, since UTF-8 may not hold it.
        if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        AppendUtf8(out, c);
    }
    return out;
}

// Tries UTF-8 first because Windows-1252 text with accents seldom passes that check, whereas the
// Windows-1252 reading accepts any bytes and could not tell them apart.
std::string HviTextUndeclared(const char* bytes, size_t length) {
    if (ValidUtf8(reinterpret_cast<const unsigned char*>(bytes), length))
        return std::string(bytes, length);
    return FromCp1252(bytes, length);
}
