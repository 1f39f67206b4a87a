/*
 * Writes and scans the numbers of text grid files without the C locale. The scanner keeps its
 * unread bytes in buffer_ between begin_ and end_; a scan first has PrepareToken bring a whole
 * token into that window, then parses it in place and moves begin_ past what it took. A failed
 * scan leaves begin_ at the token, so another kind of scan can be tried there.
 */
#include "KvText.h"

#include <platform/base/Numbers.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <string_view>

namespace grd {

void AppendG14(std::string& out, double v) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 14);
    // to_chars writes a lower-case exponent or name, so 1e+20 has to be raised to 1E+20.
    for (char* p = text; p != result.ptr; ++p)
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

bool ScanReal(const char*& text, const char* end, double& value) {
    std::string_view rest(text, static_cast<size_t>(end - text));
    if (!plat::ScanDouble(rest, value))
        return false;
    text = rest.data();
    return true;
}

// The room beyond kChunk holds a partial token while the next chunk is read behind it.
CNumberScanner::CNumberScanner(Source source) : source_(std::move(source)), buffer_(kChunk + kMaxToken) {}

void CNumberScanner::Refill() {
    if (eof_)
        return;
    // Moves the unread bytes to the front, so positions or pointers into the buffer do not survive
    // a refill.
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    size_t got = source_(buffer_.data() + end_, buffer_.size() - end_);
    if (got == 0)
        eof_ = true;
    end_ += got;
}

bool CNumberScanner::PrepareToken() {
    for (;;) {
        while (begin_ < end_ && IsSpace(buffer_[begin_]))
            ++begin_;
        if (begin_ < end_)
            break;
        if (eof_)
            return false;
        Refill();
    }
    // The token must not be cut by the end of the buffer.
    for (;;) {
        size_t k = begin_;
        while (k < end_ && k - begin_ < kMaxToken && !IsSpace(buffer_[k]))
            ++k;
        // A token ending exactly at end_ may continue in the next chunk: "12" could be the start
        // of "125". Only white space, the size limit or the end of input settles it.
        if (k < end_ || k - begin_ >= kMaxToken || eof_)
            return true;
        Refill();
    }
}

bool CNumberScanner::Literal(const char* text) {
    if (!PrepareToken())
        return false;
    size_t n = std::strlen(text);
    // Only a prefix is compared, so the rest of a longer token stays for the next scan.
    if (end_ - begin_ < n || std::memcmp(buffer_.data() + begin_, text, n) != 0)
        return false;
    begin_ += n;
    return true;
}

bool CNumberScanner::Integer(long& value) {
    if (!PrepareToken())
        return false;
    std::string_view rest(buffer_.data() + begin_, end_ - begin_);
    int64_t scanned = 0;
    if (!plat::ScanInt(rest, scanned))
        return false;
    value = static_cast<long>(scanned);
    begin_ = static_cast<size_t>(rest.data() - buffer_.data());
    return true;
}

bool CNumberScanner::Real(double& value) {
    if (!PrepareToken())
        return false;
    const char* p = buffer_.data() + begin_;
    if (!ScanReal(p, buffer_.data() + end_, value))
        return false;
    begin_ = static_cast<size_t>(p - buffer_.data());
    return true;
}

bool CNumberScanner::Skip(long long count) {
    double ignored;
    for (long long k = 0; k < count; ++k)
        if (!Real(ignored))
            return false;
    return true;
}

} // namespace grd
