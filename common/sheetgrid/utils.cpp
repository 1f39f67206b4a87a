/*
 * Turns a typed text into the stored form of a cell and copies texts into fixed buffers. Reading a
 * number first replaces the locale's separator and minus sign, then checks the shape, and only
 * then converts. Entering a text uses that same test to choose between a number and a text.
 */
#include "utils.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <platform/base/Numbers.h>

#include "grid.h"
#include "numformat.h"

namespace {

// Only decimal numbers: digits, one point, an exponent; the C library's
// reader would also take hexadecimal, "inf" and "nan".
bool DecimalShape(const char* p) {
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '+' || *p == '-')
        ++p;
    bool digits = false;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        ++p;
        digits = true;
    }
    if (*p == '.') {
        ++p;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            ++p;
            digits = true;
        }
    }
    // "", "-" and "." stop here, while "5." and ".5" pass.
    if (!digits)
        return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
    }
    return *p == '\0';
}

} // namespace

bool WksParseNumber(const char* text, double* value) {
    if (text == nullptr)
        return false;
    const WksLocale& loc = WksCurrentLocale();
    std::string copy(text);
    for (char& c : copy) {
        // With ',' as the decimal separator both "1,5" and "1.5" read as 1.5, because a '.' is
        // left as it is.
        if (c == loc.decimalSeparator)
            c = '.';
        else if (c == loc.minusSign)
            c = '-';
    }
    if (!DecimalShape(copy.c_str()))
        return false;
    double v = 0;
    if (!plat::ParseDouble(copy, v) || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

int WksEnterText(WksGrid& grid, int row, int column, const char* text) {
    if (text == nullptr || text[0] == '\0')
        return grid.ClearCell(row, column);
    double v;
    // The apostrophe is dropped only when a number follows: "'12" stores 12, "'abc" stays whole.
    if (text[0] == '\'')
        return grid.SetText(row, column, WksParseNumber(text + 1, &v) ? text + 1 : text);
    if (WksParseNumber(text, &v)) {
        if (std::strpbrk(text, "EeDd") != nullptr)
            return grid.SetTypedNumber(row, column, v);
        return grid.SetNumber(row, column, v);
    }
    return grid.SetText(row, column, text);
}

void WksCopyText(char* out, const char* text, int size) {
    if (out == nullptr || size <= 0)
        return;
    int n = int(std::strlen(text));
    if (n > size - 1) {
        n = size - 1;
        // Backs over UTF-8 continuation bytes: for "abé" (4 bytes) and size 4, n goes from 3 to 2
        // and "ab" is copied.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(out, text, size_t(n));
    out[n] = '\0';
}
