/*
 * Converts between numbers and text by C locale rules, whatever locale the program has set. The
 * Scan functions read a number from the front of a view and advance it past what they used; the
 * Parse functions build on them and demand that only blanks remain. Both leave their outputs alone
 * on failure. The printf and scanf style helpers switch the calling thread to the C locale for the
 * length of the call through CLocaleScope.
 */
#include <platform/base/Numbers.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace plat {

namespace {

locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

void SkipBlanks(std::string_view& text) {
    size_t k = 0;
    while (k < text.size() && IsBlank(text[k]))
        ++k;
    text.remove_prefix(k);
}

// A '+' that from_chars would refuse, unless it is followed by another sign.
const char* AfterPlus(const char* first, const char* last) {
    // In "+-5" the plus stays, so from_chars rejects the text instead of reading -5.
    if (last - first > 1 && *first == '+' && first[1] != '-' && first[1] != '+')
        return first + 1;
    return first;
}

template <typename Int> bool ScanInteger(std::string_view& text, Int& value) {
    std::string_view rest = text;
    SkipBlanks(rest);
    const char* last = rest.data() + rest.size();
    Int parsed{};
    auto result = std::from_chars(AfterPlus(rest.data(), last), last, parsed);
    if (result.ec != std::errc())
        return false;
    value = parsed;
    // The distance is measured from the original start, so skipped blanks and the plus count too:
    // "  +12ab" loses five characters and leaves "ab". An out-of-range integer has already failed
    // above.
    text.remove_prefix(static_cast<size_t>(result.ptr - text.data()));
    return true;
}

template <typename T> bool ParseWhole(std::string_view text, T& value) {
    T parsed{};
    std::string_view rest = text;
    if constexpr (std::is_same_v<T, double>) {
        if (!ScanDouble(rest, parsed))
            return false;
    } else if (!ScanInt(rest, parsed)) {
        return false;
    }
    SkipBlanks(rest);
    if (!rest.empty())
        return false;
    value = parsed;
    return true;
}

} // namespace

bool ScanDouble(std::string_view& text, double& value) {
    std::string_view rest = text;
    SkipBlanks(rest);
    const char* first = AfterPlus(rest.data(), rest.data() + rest.size());
    const char* last = rest.data() + rest.size();
    double parsed = 0;
    auto result = std::from_chars(first, last, parsed, std::chars_format::general);
    // On a range error from_chars stores no value but still sets ptr past the number, so the
    // matched text can be converted again. The copy supplies the terminator strtod_l needs, and
    // the scan succeeds.
    if (result.ec == std::errc::result_out_of_range) {
        // strtod's answer: infinity on overflow, the subnormal or zero below.
        parsed = strtod_l(std::string(first, result.ptr).c_str(), nullptr, CLocale());
    } else if (result.ec != std::errc()) {
        return false;
    }
    value = parsed;
    text.remove_prefix(static_cast<size_t>(result.ptr - text.data()));
    return true;
}

bool ScanInt(std::string_view& text, int64_t& value) {
    return ScanInteger(text, value);
}

bool ScanInt(std::string_view& text, int32_t& value) {
    return ScanInteger(text, value);
}

bool ParseDouble(std::string_view text, double& value) {
    return ParseWhole(text, value);
}

bool ParseInt(std::string_view text, int64_t& value) {
    return ParseWhole(text, value);
}

bool ParseInt(std::string_view text, int32_t& value) {
    return ParseWhole(text, value);
}

std::string FormatDouble(double value) {
    char text[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double.
    // It adds no terminator, so the length comes from ptr.
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string FormatDouble(double value, int precision, char style) {
    const char format[] = {'%', '.', '*', style, '\0'};
    // An unsupported style falls back to the shortest form and ignores precision. With 'f' and 2
    // the format is "%.*f", and 1.5 gives "1.50".
    if (style != 'g' && style != 'f' && style != 'e' && style != 'G' && style != 'E')
        return FormatDouble(value);
    return FormatC(format, precision, value);
}

int FormatCTo(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    CLocaleScope c;
    int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

std::string FormatCV(const char* format, va_list args) {
    CLocaleScope c;
    // Measuring consumes an argument list, so it works on a copy and args stays fresh for a second
    // pass.
    va_list measure;
    va_copy(measure, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, format, measure);
    va_end(measure);
    if (n < 0)
        return {};
    // The count n excludes the terminator: 255 characters fit the small buffer, while 256 need the
    // second pass.
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::string text(static_cast<size_t>(n), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::string FormatC(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatCV(format, args);
    va_end(args);
    return text;
}

int ScanC(const char* text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    CLocaleScope c;
    int n = std::vsscanf(text, format, args);
    va_end(args);
    return n;
}

// uselocale affects only the calling thread, so a scope must end on the thread that began it.
CLocaleScope::CLocaleScope() : previous_(uselocale(CLocale())) {}

CLocaleScope::~CLocaleScope() {
    uselocale(static_cast<locale_t>(previous_));
}

} // namespace plat
