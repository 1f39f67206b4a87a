// Numbers in files and texts, read and written the same way whatever locale
// the host process has set: '.' is the decimal point, no digit grouping.
// Every reader and writer of the libraries goes through these; the host may
// call setlocale freely.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <platform_base/platform_base_export.h>

namespace plat {

// Reads a number at the start of text, after any blanks (spaces and tabs);
// on success advances text past it and answers true. A leading '+' is
// accepted, as are "inf", "infinity" and "nan" in any case. A value too large
// for a double reads as infinity and one too small as the subnormal or zero,
// as the C library's strtod does; anything else leaves text and value alone.
PLATFORM_API bool ScanDouble(std::string_view& text, double& value);
PLATFORM_API bool ScanInt(std::string_view& text, int64_t& value);
PLATFORM_API bool ScanInt(std::string_view& text, int32_t& value);

// The whole text as one number, blanks allowed around it.
PLATFORM_API bool ParseDouble(std::string_view text, double& value);
PLATFORM_API bool ParseInt(std::string_view text, int64_t& value);
PLATFORM_API bool ParseInt(std::string_view text, int32_t& value);

// The shortest text that reads back as the same double ("0.1", "1e+300",
// "-inf", "nan").
PLATFORM_API std::string FormatDouble(double value);
// printf's %.<precision>g, %.<precision>f or %.<precision>e in the C locale.
PLATFORM_API std::string FormatDouble(double value, int precision, char style = 'g');

// snprintf and sscanf in the C locale, for the places where a printf or scanf
// format is part of a file's layout. Same results and return values as the C
// library's.
PLATFORM_API int FormatCTo(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
PLATFORM_API std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
PLATFORM_API std::string FormatCV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
PLATFORM_API int ScanC(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// Switches the calling thread to the C locale for its lifetime, for code that
// must call the C library's locale-dependent number functions itself.
class PLATFORM_API CLocaleScope {
public:
    CLocaleScope();
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    void* previous_;
};

} // namespace plat
