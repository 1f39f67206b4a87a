#include "KvText.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace grd {

void AppendG14(std::string& out, double v) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 14);
    for (char* p = text; p != result.ptr; ++p)
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

namespace {

// The C locale, for the rare numbers that std::from_chars leaves to strtod.
locale_t CLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

bool ScanReal(const char*& text, const char* end, double& value) {
    const char* first = text;
    if (first < end && *first == '+' && end - first > 1 && first[1] != '-' && first[1] != '+')
        ++first;
    auto result = std::from_chars(first, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // "%lf" gives the overflowed value or the subnormal rather than failing.
        value = strtod_l(std::string(first, result.ptr).c_str(), nullptr, CLocale());
    } else if (result.ec != std::errc()) {
        return false;
    }
    text = result.ptr;
    return true;
}

CNumberScanner::CNumberScanner(Source source) : source_(std::move(source)), buffer_(kChunk + kMaxToken) {}

void CNumberScanner::Refill() {
    if (eof_)
        return;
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
        if (k < end_ || k - begin_ >= kMaxToken || eof_)
            return true;
        Refill();
    }
}

bool CNumberScanner::Literal(const char* text) {
    if (!PrepareToken())
        return false;
    size_t n = std::strlen(text);
    if (end_ - begin_ < n || std::memcmp(buffer_.data() + begin_, text, n) != 0)
        return false;
    begin_ += n;
    return true;
}

bool CNumberScanner::Integer(long& value) {
    if (!PrepareToken())
        return false;
    const char* first = buffer_.data() + begin_;
    const char* last = buffer_.data() + end_;
    if (*first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+')
        ++first;
    auto result = std::from_chars(first, last, value);
    if (result.ec != std::errc())
        return false;
    begin_ = static_cast<size_t>(result.ptr - buffer_.data());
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
