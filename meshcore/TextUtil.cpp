/*
 * Supplies text routines: bounded printf-style formatting, path and extension handling, number
 * reading, comma removal and an angle measure. ChangeExtension relies on FindExtension, which
 * searches only behind the start GetFileNamePart finds, so a dot in a directory name does not
 * count. Comma-separated lines go through CommasToBlanks before ScanNumbers, which skips blanks
 * but not commas.
 */
#include "TextUtil.h"

#include <platform/base/Numbers.h>
#include <platform/base/Paths.h>

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace grd {

namespace {

// The largest text FormatString produces, in bytes.
constexpr int kMaxFormattedBytes = 8191;

bool IsBlankChar(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

bool FormatString(std::string& out, const char* format, ...) {
    // The texts are file contents and messages: '.' is their decimal point
    // whatever locale the host has set.
    plat::CLocaleScope cLocale;
    va_list args;
    va_start(args, format);
    // Measuring uses up a va_list, so it runs on a copy and args stays fresh for the second pass.
    va_list measure;
    va_copy(measure, args);
    int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    bool fits = n >= 0 && n <= kMaxFormattedBytes;
    if (fits) {
        std::string text(static_cast<size_t>(n), '\0');
        std::vsnprintf(text.data(), text.size() + 1, format, args);
        out = std::move(text);
    }
    va_end(args);
    return fits;
}

const char* GetFileNamePart(const char* path) {
    return path + plat::FileNameStart(path);
}

int ScanNumbers(const char* text, double* values, int count) {
    std::string_view rest(text);
    for (int k = 0; k < count; ++k) {
        size_t blanks = 0;
        while (blanks < rest.size() && IsBlankChar(rest[blanks]))
            ++blanks;
        rest.remove_prefix(blanks);
        if (rest.empty())
            return k == 0 ? kNoNumbers : k;
        if (!plat::ScanDouble(rest, values[k]))
            return k;
    }
    return count;
}

const char* FindExtension(const char* path) {
    return std::strrchr(GetFileNamePart(path), '.');
}

void ChangeExtension(std::string& path, const char* extension, bool replace) {
    if (path.empty())
        return;
    // With ".grd", "a.b/c" becomes "a.b/c.grd"; "c.dat" becomes "c.grd" with replace and stays as
    // it is without.
    const char* dot = FindExtension(path.c_str());
    if (dot == nullptr)
        path += extension;
    else if (replace)
        path.replace(static_cast<size_t>(dot - path.c_str()), std::string::npos, extension);
}

// An unclosed quote shields the commas up to the end of the text; 1,"a,b",2 becomes 1 "a,b" 2.
void CommasToBlanks(char* text) {
    bool quoted = false;
    for (char* p = text; *p; ++p) {
        if (*p == '"')
            quoted = !quoted;
        else if (*p == ',' && !quoted)
            *p = ' ';
    }
}

void CommasToBlanks(std::string& text) {
    CommasToBlanks(text.data());
}

// Scales the direction onto the diamond |x| + |y| = 1 and unfolds its height t: 45 degrees gives
// 0.5, 225 degrees has t = -0.5 and gives 2.5.
double AngleToPseudoAngle(double radians) {
    double c = std::cos(radians);
    double s = std::sin(radians);
    double sum = std::fabs(c) + std::fabs(s);
    double t = sum < DBL_MIN ? 0.0 : s / sum;
    if (c < 0)
        return 2 - t;
    if (s < 0)
        return t + 4;
    return t;
}

} // namespace grd
