// Decimal degrees to and from degree-minute-second text.
#include <geoxform/Ellipsoid.h>
#include <platform/base/Numbers.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace Geoxform {

namespace {

// Reads digits with an optional decimal part at p; false when no character of
// a number is there. Locale-independent.
bool ReadNumber(const char*& p, double* value) {
    // Kept so that a failed read can put p back and a good one can copy exactly the characters
    // passed.
    const char* start = p;
    while (std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '.') {
        ++p;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
    }
    // No digit at all, or a lone ".", is no number. p returns to its start so that the caller can
    // try the same character as something else, such as a hemisphere letter.
    if (p == start || (p == start + 1 && *start == '.')) {
        p = start;
        return false;
    }
    std::string digits(start, p);
    // The copy is tidied before parsing: "12." becomes "12" and ".5" becomes "0.5".
    if (digits.back() == '.')
        digits.pop_back();
    if (digits.front() == '.')
        digits.insert(digits.begin(), '0');
    double v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    *value = v;
    return true;
}

void SkipBlanks(const char*& p) {
    while (*p == ' ' || *p == '\t')
        ++p;
}

// Before a number one blank is the limit: in "10d  20" ReadNumber meets the second blank and
// fails, and LatLonToDegrees then rejects the leftover digits.
void SkipOneBlank(const char*& p) {
    if (*p == ' ')
        ++p;
}

bool SameLetter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// The minutes and seconds after a degree separator.
void ReadMinutesSeconds(const char*& p, double* value) {
    SkipOneBlank(p);
    double minutes = 0;
    if (!ReadNumber(p, &minutes))
        return;
    *value += minutes / 60.0;
    // Without a minute mark no seconds are looked for. The minutes already added stay, and p is
    // left on this character for the caller to judge.
    if (*p != '\'' && *p != 'm')
        return;
    ++p;
    SkipOneBlank(p);
    double seconds = 0;
    if (!ReadNumber(p, &seconds))
        return;
    *value += seconds / 3600.0;
    // A lower-case s right after the seconds is their mark, while a capital S is left for the
    // hemisphere: "10d20m30s" is positive, "10d20m30S" negative.
    if (*p == '"' || *p == 's')
        ++p;
}

} // namespace

// Adds the fields up as a magnitude and applies the sign last: "10d30m36sW" gives 10 + 0.5 + 0.01,
// then -10.51. The output is written only once the whole text has been accepted.
bool LatLonToDegrees(const char* text, double* degrees, char separator) {
    if (!text || !degrees)
        return false;
    const char* p = text;
    double sign = 1.0;
    SkipBlanks(p);
    if (*p == '+') {
        ++p;
    } else if (*p == '-') {
        sign = -1.0;
        ++p;
    }
    double value = 0;
    if (!ReadNumber(p, &value))
        return false;
    // The letter d works whatever the separator; a zero separator just adds no further choice.
    if (*p == 'd' || *p == 'D' || (separator && SameLetter(*p, separator))) {
        ++p;
        ReadMinutesSeconds(p, &value);
    }
    SkipOneBlank(p);
    // S and W set the sign rather than flip it, so "-10S" is -10. N and E leave a leading minus in
    // force.
    switch (std::tolower(static_cast<unsigned char>(*p))) {
    case 'n':
    case 'e':
        ++p;
        break;
    case 's':
    case 'w':
        sign = -1.0;
        ++p;
        break;
    default:
        break;
    }
    SkipBlanks(p);
    if (*p != '\0')
        return false;
    *degrees = value * sign;
    return true;
}

namespace {

constexpr int kFieldLimit = 260;

// The last field in the plain or the zero-filled form.
std::string FormatLast(double value, int decimals, bool zeroFill) {
    char buffer[kFieldLimit];
    // With two decimals the width is 5, so 5.5 becomes "05.50".
    if (zeroFill)
        plat::FormatCTo(buffer, sizeof buffer, "%0*.*f", decimals + 3, decimals, value);
    else
        plat::FormatCTo(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// The value the last field shows once printed: rounding can reach 60, which
// must carry into the field before it.
double Printed(double value, int decimals) {
    char buffer[kFieldLimit];
    // At two decimals 59.996 prints as "60.00" and reads back as 60, which a test on the raw value
    // would miss.
    plat::FormatCTo(buffer, sizeof buffer, "%.*f", decimals, value);
    double shown = 0;
    std::from_chars(buffer, buffer + std::strlen(buffer), shown);
    return shown;
}

std::string FormatG(double value, bool zeroFill) {
    char buffer[kFieldLimit];
    plat::FormatCTo(buffer, sizeof buffer, zeroFill ? "%02g" : "%g", value);
    return buffer;
}

void AppendMark(std::string& out, char mark) {
    if (mark)
        out += mark;
}

} // namespace

// Works on the magnitude and adds the sign and hemisphere as text. Flags asking for both a plus
// and a blank are refused, leaving an empty string in the output.
bool DegreesToLatLon(char* out, double degrees, int flags, char degreeMark, char minuteMark,
                     char secondMark) {
    if (!out)
        return false;
    out[0] = '\0';
    if ((flags & LL_PLUS) && (flags & LL_SPACE))
        return false;
    const bool negative = degrees < 0;
    const double value = std::fabs(degrees);
    const int decimals = flags & LL_DECIMALS_MASK;
    const bool zeroFill = (flags & LL_ZERO_FILL) != 0;
    const bool blanks = (flags & LL_BLANKS) != 0;

    std::string text;
    if (negative && (flags & LL_MINUS))
        text += '-';
    else if (!negative && (flags & LL_PLUS))
        text += '+';
    else if (!negative && (flags & LL_SPACE))
        text += ' ';

    // Decimal degrees win if both format flags are set, and degrees, minutes and seconds are the
    // form when neither is.
    if (flags & LL_DECIMAL_DEGREES) {
        text += FormatLast(value, decimals, zeroFill);
    } else if (flags & LL_DEGREES_MINUTES) {
        double d = std::trunc(value);
        double m = (value - d) * 60.0;
        // At two decimals 10.99999 has 59.9994 minutes, which would print as 60.00, so it becomes
        // 11 degrees and 0.00 minutes.
        if (Printed(m, decimals) >= 60.0) {
            d += 1.0;
            m = 0.0;
        }
        text += FormatG(d, false);
        AppendMark(text, degreeMark);
        if (blanks)
            text += ' ';
        text += FormatLast(m, decimals, zeroFill);
        AppendMark(text, minuteMark);
    } else {
        double d = std::trunc(value);
        double minutes = (value - d) * 60.0;
        double wholeMinutes = std::trunc(minutes);
        double s = (minutes - wholeMinutes) * 60.0;
        if (Printed(s, decimals) >= 60.0) {
            s = 0.0;
            wholeMinutes += 1.0;
        }
        // Must follow the seconds' carry, which can itself make 60 minutes: 10.999999 at two
        // decimals goes from 10, 59, 59.9964 to 10, 60, 0 and then 11, 0, 0.
        if (wholeMinutes >= 60.0) {
            wholeMinutes = 0.0;
            d += 1.0;
        }
        text += FormatG(d, false);
        AppendMark(text, degreeMark);
        if (blanks)
            text += ' ';
        text += FormatG(wholeMinutes, zeroFill);
        AppendMark(text, minuteMark);
        if (blanks)
            text += ' ';
        text += FormatLast(s, decimals, zeroFill);
        AppendMark(text, secondMark);
    }

    // The letter comes from the sign of the input even when no minus was printed; zero counts as N
    // or E.
    if (flags & LL_HEMISPHERE) {
        if (blanks)
            text += ' ';
        if (flags & LL_LATITUDE)
            text += negative ? 'S' : 'N';
        else
            text += negative ? 'W' : 'E';
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

} // namespace Geoxform
