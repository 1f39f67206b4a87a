// Number text of the text grid formats, independent of the C locale: values
// are written as "%.14G" would write them in the C locale and scanned the way
// "%lf" and "%hd" scan white-space separated tokens.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace grd {

// Appends v as "%.14G" does in the C locale.
void AppendG14(std::string& out, double v);

// Scans one number at text[0, end) as "%lf" does after its white space; on
// success text moves past the number.
bool ScanReal(const char*& text, const char* end, double& value);

// Scans numbers from a byte source (a file read in chunks): each scan skips
// white space (CR and LF included) and then takes the longest number there.
class CNumberScanner {
public:
    // Fills up to `size` bytes of `buffer`; 0 at the end.
    using Source = std::function<size_t(char* buffer, size_t size)>;

    explicit CNumberScanner(Source source);

    // Skips white space, then requires the exact text.
    bool Literal(const char* text);
    // A decimal integer, as "%ld" reads it.
    bool Integer(long& value);
    // A floating-point number, as "%lf" reads it.
    bool Real(double& value);
    // Reads and discards count numbers; false at the first that cannot be scanned.
    bool Skip(long long count);

private:
    // Skips white space and makes sure that a whole token (up to the next white
    // space, or kMaxToken bytes) is buffered; false at the end of the input.
    bool PrepareToken();
    void Refill();

    static constexpr size_t kChunk = 1 << 16;
    static constexpr size_t kMaxToken = 1024;

    Source source_;
    std::vector<char> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
};

} // namespace grd
