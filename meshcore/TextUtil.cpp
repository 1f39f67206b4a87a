#include "TextUtil.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace grd {

namespace {

// The largest text FormatString produces, in bytes.
constexpr int kMaxFormattedBytes = 8191;

bool IsSeparator(const char* path, const char* p) {
    return *p == '/' || *p == '\\' || (*p == ':' && p == path + 1);
}

} // namespace

bool FormatString(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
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
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (IsSeparator(path, p))
            name = p + 1;
    return name;
}

const char* FindExtension(const char* path) {
    return std::strrchr(GetFileNamePart(path), '.');
}

void ChangeExtension(std::string& path, const char* extension, bool replace) {
    if (path.empty())
        return;
    const char* dot = FindExtension(path.c_str());
    if (dot == nullptr)
        path += extension;
    else if (replace)
        path.replace(static_cast<size_t>(dot - path.c_str()), std::string::npos, extension);
}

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
