/*
 * Checks and converts the bytes of archive strings so that they end up as UTF-8. IsValidUtf8 walks
 * the text sequence by sequence, Cp936ToUtf8 runs it through a per-thread iconv converter, and
 * Utf16ToUtf8 joins surrogate pairs and encodes each code point itself. Neither conversion fails
 * on bad input: what cannot be converted becomes U+FFFD and the work goes on.
 */
#include "ArchiveText.h"

#include <cerrno>
#include <iconv.h>
#include <memory>

namespace plat::archive_text {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Does no range check; its caller passes no surrogates, and a surrogate pair cannot exceed
// 0x10FFFF. For example, 0x20AC gives E2 82 AC.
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

// The length of the UTF-8 sequence at bytes[i], 0 when it is not a valid one
// (overlong forms, surrogates and code points past U+10FFFF included).
size_t SequenceLength(std::string_view bytes, size_t i) {
    const auto at = [&](size_t k) { return uint8_t(bytes[k]); };
    const uint8_t lead = at(i);
    const size_t left = bytes.size() - i;
    // Tests the bounds before the byte, so a sequence cut off by the end of the text counts as
    // invalid.
    const auto cont = [&](size_t k) { return k < left && (at(i + k) & 0xC0) == 0x80; };
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only start overlong forms, so two-byte leads begin at C2.
    if (lead >= 0xC2 && lead <= 0xDF)
        return cont(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        const uint8_t second = at(i + 1);
        // After E0 a second byte below A0 would encode less than U+0800; after ED one above 9F
        // would give a surrogate.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F))
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        const uint8_t second = at(i + 1);
        // After F0 a second byte below 90 would encode less than U+10000; after F4 one above 8F
        // would pass U+10FFFF.
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
            return 0;
        return 4;
    }
    return 0;
}

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// One converter per thread, made on first use; null when the C library has
// no converter for the code page.
iconv_t Cp936Converter() {
    thread_local std::unique_ptr<void, IconvCloser> converter([] {
        iconv_t cd = iconv_open("UTF-8", "CP936");
        // iconv_open reports failure as -1, which becomes null here so that the closer never sees
        // it. The failure is kept for the thread's lifetime and not retried.
        return cd == iconv_t(-1) ? nullptr : static_cast<void*>(cd);
    }());
    return static_cast<iconv_t>(converter.get());
}

} // namespace

bool IsValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        if (uint8_t(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t n = SequenceLength(bytes, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string Cp936ToUtf8(std::string_view bytes) {
    std::string out;
    iconv_t cd = Cp936Converter();
    if (cd == nullptr) {
        // Without a converter the ASCII survives and the rest is marked.
        for (char c : bytes)
            out += uint8_t(c) < 0x80 ? std::string(1, c) : std::string(kReplacement);
        return out;
    }
    // The converter is shared by all calls on the thread, so state left by an earlier one is
    // cleared first.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.reserve(bytes.size() * 3 / 2 + 4);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char chunk[1024];
    while (inLeft > 0) {
        char* to = chunk;
        size_t toLeft = sizeof chunk;
        const size_t result = iconv(cd, &in, &inLeft, &to, &toLeft);
        // Appended before the result is examined, because iconv also delivers output when it stops
        // early.
        out.append(chunk, size_t(to - chunk));
        if (result != size_t(-1))
            break;
        // Only the chunk was full. iconv has already advanced in and inLeft, so the next round
        // carries on from there.
        if (errno == E2BIG)
            continue;
        // An invalid or cut sequence: mark it and go on after its first byte.
        out += kReplacement;
        ++in, --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

std::string Utf16ToUtf8(const uint8_t* units, size_t count) {
    std::string out;
    out.reserve(count * 3);
    // Built from single bytes, so the input needs no alignment and the host's byte order does not
    // matter.
    const auto unit = [&](size_t i) { return uint32_t(units[2 * i]) | (uint32_t(units[2 * i + 1]) << 8); };
    for (size_t i = 0; i < count; ++i) {
        const uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
            const uint32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF)
            out += kReplacement;
        else
            AppendUtf8(out, u);
    }
    return out;
}

} // namespace plat::archive_text
