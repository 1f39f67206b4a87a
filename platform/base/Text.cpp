/*
 * Cuts, copies, counts and formats UTF-8 text. Utf8PrefixLength chooses a length that does not
 * split a sequence, and both Utf8Truncate and CopyTruncated cut where it says. Format passes its
 * arguments through VFormat to FormatCV.
 */
#include <platform/base/Text.h>

#include <platform/base/Numbers.h>

#include <cstring>
#include <vector>

namespace plat {

namespace {
bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}
} // namespace

size_t Utf8PrefixLength(const char* text, size_t length, size_t maxBytes) {
    if (length <= maxBytes)
        return length;
    // text[cut] is the first byte left out. For the bytes 61 C3 A9 and a limit of 2 that is A9, so
    // the cut moves back to C3 and the result is 1.
    size_t cut = maxBytes;
    // Back up over continuation bytes to the lead byte of the sequence that
    // straddles the cut; that sequence is dropped whole.
    while (cut > 0 && IsContinuation(static_cast<unsigned char>(text[cut])))
        --cut;
    return cut;
}

void Utf8Truncate(std::string& text, size_t maxBytes) {
    text.resize(Utf8PrefixLength(text.data(), text.size(), maxBytes));
}

size_t CopyTruncated(char* buffer, size_t size, const char* text) {
    if (size == 0)
        return 0;
    // One byte is held back for the terminator, so a size of 1 yields an empty string.
    size_t n = Utf8PrefixLength(text, std::strlen(text), size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return n;
}

std::string VFormat(const char* format, va_list args) {
    return FormatCV(format, args);
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = VFormat(format, args);
    va_end(args);
    return out;
}

size_t Utf8Length(const char* text) {
    size_t n = 0;
    for (const char* p = text; *p; ++p)
        if (!IsContinuation(static_cast<unsigned char>(*p)))
            ++n;
    return n;
}

} // namespace plat
