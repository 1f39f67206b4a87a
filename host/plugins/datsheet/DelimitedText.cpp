// Numbers and quoting of delimited text.
#include "DelimitedText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace dattext {

namespace {

// Unlike isdigit, this does not depend on the locale and takes negative char values.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the decimal number at the start of text, 0 when there is
// none; `significant` tells whether a digit other than 0 came before the
// exponent.
size_t DecimalLength(std::string_view text, bool& significant) {
    size_t i = 0;
    const size_t n = text.size();
    significant = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    // "0.05" sets significant, "0.00" does not; exponent digits are never counted, so "0e5" stays
    // a plain zero.
    for (; i < n && IsDigit(text[i]); ++i, ++digits)
        significant |= text[i] != '0';
    if (i < n && text[i] == '.')
        for (++i; i < n && IsDigit(text[i]); ++i, ++digits)
            significant |= text[i] != '0';
    // Rejects a lone sign or point, while "5." and ".5" pass with one digit each.
    if (digits == 0)
        return 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j >= n || !IsDigit(text[j]))
            return 0; // "1e" and "1e+" are not numbers
        while (j < n && IsDigit(text[j]))
            ++j;
        i = j;
    }
    return i;
}

} // namespace

// The number has to span the whole field: "12 " measures 2 of 3 characters and stays text. value
// is written only on success.
bool ParseNumber(std::string_view field, double& value) {
    bool significant = false;
    if (field.empty() || DecimalLength(field, significant) != field.size())
        return false;
    // from_chars takes no '+'.
    const char* first = field.data() + (field[0] == '+' ? 1 : 0);
    const char* last = field.data() + field.size();
    double v = 0;
    const auto [end, error] = std::from_chars(first, last, v, std::chars_format::general);
    // The last test catches underflow: "1e-999" has a nonzero digit, so a result of 0 would lose
    // it, whereas "0.0" is accepted as zero.
    if (error != std::errc() || end != last || !std::isfinite(v) || (v == 0 && significant))
        return false;
    value = v;
    return true;
}

std::string FormatNumber(double value) {
    char text[64];
    // to_chars writes no NUL, so the length comes from result.ptr; 64 bytes hold the shortest form
    // of any double.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string QuotedCharacters(char separator, bool guessedOnRead) {
    std::string quoted = {separator, '"', '\n', '\r'};
    // May repeat the separator already listed, which is harmless because the string is only
    // searched as a set.
    if (guessedOnRead)
        quoted += std::string{kTab, kComma, kSemicolon, ' '};
    return quoted;
}

// With a comma among the quoted characters, a"b,c becomes "a""b,c". An empty text adds nothing,
// not even quotes.
void AppendField(std::string& out, std::string_view text, std::string_view quoted) {
    if (text.find_first_of(quoted) == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    out += '"';
}

} // namespace dattext
