#include "numformat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <strings.h>

#include <platform/base/Kernel.h>
#include <toolbase/DateTime.h>

#include "context.h"
#include "wkserror.h"

WksLocale& WksCurrentLocale() {
    static WksLocale locale;
    return locale;
}

namespace {

struct ColourName {
    const char* name;
    int32_t colour; // 0x00BBGGRR
};

const ColourName kColours[] = {
    {"BLACK", 0x000000}, {"WHITE", 0xFFFFFF},  {"RED", 0x0000FF},     {"GREEN", 0x00FF00},
    {"BLUE", 0xFF0000},  {"YELLOW", 0x00FFFF}, {"MAGENTA", 0xFF00FF}, {"CYAN", 0xFFFF00},
};
constexpr int kColourCount = int(sizeof kColours / sizeof kColours[0]);

int ColourIndexOf(const std::string& name) {
    for (int i = 0; i < kColourCount; ++i)
        if (strcasecmp(name.c_str(), kColours[i].name) == 0)
            return i + 1;
    return 0;
}

// Length of the UTF-8 sequence that starts with byte c (1 for stray bytes).
int Utf8Length(unsigned char c) {
    if (c >= 0xF0 && c < 0xF8)
        return 4;
    if (c >= 0xE0)
        return c < 0xF0 ? 3 : 1;
    if (c >= 0xC0)
        return 2;
    return 1;
}

// The largest prefix of text[0..length) of at most limit bytes that ends on a
// character boundary.
int CutUtf8(const char* text, int length, int limit) {
    if (length <= limit)
        return length;
    int cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

// A character sequence of the format text starting at i, clipped to the text.
std::string CharAt(const char* text, size_t i, size_t length) {
    size_t n = std::min<size_t>(Utf8Length(static_cast<unsigned char>(text[i])), length - i);
    return std::string(text + i, n);
}

} // namespace

// ---------------------------------------------------------------------------
// Decimal digits of a double: value = 0.D x 10^point, D without leading or
// trailing zeros (empty for zero). They come from the 17-digit form and are
// rounded half up on the decimal digits, so 0.125 shown with two places is
// 0.13 whatever its binary neighbourhood.
struct WksDigits {
    char d[24];
    int n = 0;
    int point = 0;

    explicit WksDigits(double magnitude) {
        if (magnitude == 0)
            return;
        // The correctly rounded 17-digit form, as printf's %.16e writes it.
        char buf[40];
        auto res = std::to_chars(buf, buf + sizeof buf - 1, magnitude, std::chars_format::scientific, 16);
        *res.ptr = '\0';
        ReadScientific(buf, res.ptr);
    }

    // Takes the digits and exponent of "D.DDDe[+-]X" in [text, end).
    void ReadScientific(const char* text, const char* end) {
        int k = 0;
        const char* p = text;
        for (; p < end && *p != 'e'; ++p)
            if (*p >= '0' && *p <= '9')
                d[k++] = *p;
        int exponent = 0;
        if (p + 1 < end)
            std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
        n = k;
        point = exponent + 1;
        Normalise();
    }

    void Normalise() {
        int lead = 0;
        while (lead < n && d[lead] == '0')
            ++lead;
        if (lead > 0) {
            std::memmove(d, d + lead, size_t(n - lead));
            n -= lead;
            point -= lead;
        }
        while (n > 0 && d[n - 1] == '0')
            --n;
        if (n == 0)
            point = 0;
    }

    // Keeps `keep` significant digits, rounding half up on the first dropped one.
    void RoundTo(int keep) {
        if (keep >= n)
            return;
        if (keep < 0 || (keep == 0 && d[0] < '5')) {
            n = 0;
            point = 0;
            return;
        }
        bool up = d[keep] >= '5';
        n = keep;
        if (up) {
            int i = n - 1;
            while (i >= 0 && d[i] == '9')
                d[i--] = '0';
            if (i >= 0) {
                ++d[i];
            } else {
                std::memmove(d + 1, d, size_t(n));
                d[0] = '1';
                ++n;
                ++point;
            }
        }
        Normalise();
    }

    // Rounds to `places` decimals after the point.
    void RoundPlaces(int places) { RoundTo(point + places); }
    char At(int i) const { return i >= 0 && i < n ? d[i] : '0'; }
    bool Zero() const { return n == 0; }

    // The digits of the shortest form that reads back as the magnitude, for
    // normal (not subnormal) magnitudes; false for the others.
    static bool Shortest(double magnitude, WksDigits* out);
    // The 17-digit form rounded to `keep` significant digits, or to `places`
    // decimals, quick where the shortest form is that rounding (see below).
    static WksDigits Rounded(double magnitude, int keep);
    static WksDigits AtPlaces(double magnitude, int places);
    // For digits made by Shortest: whether rounding them to `keep`
    // significant digits gives what rounding the 17-digit form does; with
    // `samePoint` also that the 17-digit form has the same decimal point.
    bool RoundsLikeLongForm(int keep, bool samePoint = false) const;
};

namespace {
bool g_quickDigits = true;
} // namespace

void WksSetQuickDigits(bool on) {
    g_quickDigits = on;
}

bool WksDigits::Shortest(double magnitude, WksDigits* out) {
    if (!g_quickDigits || !(magnitude >= std::numeric_limits<double>::min()) ||
        magnitude > std::numeric_limits<double>::max())
        return false;
    char buf[40];
    auto res = std::to_chars(buf, buf + sizeof buf - 1, magnitude, std::chars_format::scientific);
    out->ReadScientific(buf, res.ptr);
    return true;
}

// The shortest form S and the 17-digit form F of a normal magnitude x lie
// within 11.6 units of F's 17th digit of each other (half an ulp of x, at
// most 11.1 such units, plus half a unit of F's last digit). Rounding to k
// significant digits, k at most 15, moves a value to a multiple of 10^(17-k)
// such units: when S has no digit past the kept ones, F rounds to S. Else
// S and F round alike when S's dropped digits lie more than 12 units from
// the half-way point (the only rounding boundary: S and F may straddle a
// multiple of the kept unit, which both then round to), and S is more than
// 1000 units from a power of ten (so F's decimal point is S's: 1e23's
// shortest form is 1 with point 24, its 17-digit form 9.9999999999999992
// with point 23).
bool WksDigits::RoundsLikeLongForm(int keep, bool samePoint) const {
    if (keep < 1 || keep > 15)
        return false;
    if (n <= keep && !samePoint)
        return true;
    int64_t whole = 0, dropped = 0, range = 1;
    for (int i = 0; i < 17; ++i) {
        int digit = i < n ? d[i] - '0' : 0;
        whole = whole * 10 + digit;
        if (i >= keep) {
            dropped = dropped * 10 + digit;
            range *= 10;
        }
    }
    constexpr int64_t kDecade = 10'000'000'000'000'000; // 10^16
    constexpr int64_t kMargin = 12;
    int64_t half = range / 2;
    if (whole - kDecade < 1000 || 10 * kDecade - whole < 1000)
        return false;
    return n <= keep || dropped - half > kMargin || half - dropped > kMargin;
}

WksDigits WksDigits::Rounded(double magnitude, int keep) {
    WksDigits quick(0.0);
    if (Shortest(magnitude, &quick) && quick.RoundsLikeLongForm(keep)) {
        quick.RoundTo(keep);
        return quick;
    }
    WksDigits slow(magnitude);
    slow.RoundTo(keep);
    return slow;
}

WksDigits WksDigits::AtPlaces(double magnitude, int places) {
    WksDigits quick(0.0);
    if (Shortest(magnitude, &quick) && quick.RoundsLikeLongForm(quick.point + places)) {
        quick.RoundPlaces(places);
        return quick;
    }
    WksDigits slow(magnitude);
    slow.RoundPlaces(places);
    return slow;
}

// ---------------------------------------------------------------------------
// Output is built in a fixed buffer that is large enough for any stored format
// (texts are below 1024 bytes, digits below 400), so formatting never
// allocates; the caller's buffer then receives the cut copy.
namespace {

constexpr int kWorkSize = 4096;

struct WksWork {
    char buf[kWorkSize];
    int len = 0;
    void Put(const char* s, int n) {
        for (int i = 0; i < n && len < kWorkSize; ++i)
            buf[len++] = s[i];
    }
    void Put(char c) { Put(&c, 1); }
    void Put(const std::string& s) { Put(s.data(), int(s.size())); }
    // For parts that are filled from their right end: bytes go in reversed and
    // the whole run is turned round once it is complete.
    void PutReversed(const char* s, int n) {
        for (int i = n - 1; i >= 0 && len < kWorkSize; --i)
            buf[len++] = s[i];
    }
    void Reverse(int from) { std::reverse(buf + from, buf + len); }
};

// Values no cell should hold but a filter may send.
void PutNonFinite(WksWork& w, double value) {
    const char* text = std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    w.Put(text, int(std::strlen(text)));
}

void PutLiteral(WksWork& w, const WksNumberFormat::Token& t, bool reversed) {
    if (t.currency) {
        w.Put(WksCurrentLocale().currencySymbol);
        return;
    }
    if (reversed)
        w.PutReversed(t.text.data(), int(t.text.size()));
    else
        w.Put(t.text);
}

// Lays `digits` into a part that is filled from its right end. With `group`
// a thousands separator goes before every group of digits; `minus` is written
// to the left of the last digit once every placeholder is used.
void FillFromRight(WksWork& w, const std::vector<WksNumberFormat::Token>& tokens, const char* digits,
                   int digitCount, bool group, bool minus) {
    const WksLocale& loc = WksCurrentLocale();
    int size = loc.groupSize > 0 ? loc.groupSize : 3;
    int start = w.len;
    int di = digitCount, written = 0;
    auto putDigit = [&](char c) {
        if (group && written > 0 && written % size == 0)
            w.Put(loc.thousandsSeparator);
        w.Put(c);
        ++written;
    };
    auto putRest = [&]() {
        while (di > 0)
            putDigit(digits[--di]);
        if (minus)
            w.Put(loc.minusSign);
    };
    int left = 0;
    for (const auto& t : tokens)
        left += t.placeholder != 0 ? 1 : 0;
    if (left == 0)
        putRest();
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
        if (it->placeholder == 0) {
            PutLiteral(w, *it, true);
            continue;
        }
        if (di > 0)
            putDigit(digits[--di]);
        else if (it->placeholder == '0')
            putDigit('0');
        else if (it->placeholder == '?')
            w.Put(' ');
        if (--left == 0)
            putRest();
    }
    w.Reverse(start);
}

void FillFraction(WksWork& w, const std::vector<WksNumberFormat::Token>& tokens, const char* digits,
                  int digitCount) {
    int di = 0;
    bool first = true;
    for (const auto& t : tokens) {
        if (first && t.placeholder == 0 && t.text == ".") {
            w.Put(WksCurrentLocale().decimalSeparator);
            first = false;
            continue;
        }
        first = false;
        if (t.placeholder == 0)
            PutLiteral(w, t, false);
        else if (di < digitCount)
            w.Put(digits[di++]);
        else if (t.placeholder == '0')
            w.Put('0');
        else if (t.placeholder == '?')
            w.Put(' ');
    }
}

// Copies the work text into out, cut on a character boundary; the length of
// the copy, or of the whole text without a buffer.
int Deliver(const WksWork& w, char* out, int outSize) {
    if (out == nullptr || outSize <= 0)
        return w.len;
    int n = CutUtf8(w.buf, w.len, outSize - 1);
    std::memcpy(out, w.buf, size_t(n));
    out[n] = '\0';
    return n;
}

bool Fits(const WksTextMeasure* dc, const char* text, int length, int width) {
    return dc->TextWidth(text, length) <= width;
}

int FillHashes(const WksTextMeasure* dc, int widthPixels, char* out, int outSize) {
    int count = outSize - 1;
    std::memset(out, '#', size_t(count));
    out[count] = '\0';
    int measured = dc->TextWidth(out, count);
    int keep = count;
    if (measured > 0) {
        int64_t k = int64_t(std::max(widthPixels, 0)) * count / measured;
        keep = int(std::min<int64_t>(k, count));
    }
    out[keep] = '\0';
    return keep;
}

} // namespace

// ---------------------------------------------------------------------------
// Parsing

namespace {

struct WksFormatParser {
    const char* text;
    size_t length;
    size_t i = 0;
    int part = 0; // 0 integer, 1 fraction, 2 exponent
    size_t partStart[3] = {0, 0, 0};
    size_t partEnd[3] = {0, 0, 0};
};

} // namespace

bool WksNumberFormat::SetText(const char* text) {
    if (text == nullptr) {
        Clear();
        return true;
    }
    size_t length = std::strlen(text);
    if (length > kMaxText)
        return false;
    WksNumberFormat f;
    f.m_flags = uint8_t(m_flags & kAbsolute);
    if (length == 0) {
        *this = f;
        return true;
    }
    f.m_text.assign(text, length);
    // A text that is one of the date or time formats is that format, also
    // where the notation could not express it ("[h]:mm:ss", "mm:ss.0").
    f.m_dateType = HVMapExcelFmtStrToDateFmtType(text);
    f.m_timeType = f.m_dateType != 0 ? 0 : HVMapExcelFmtStrToTimeFmtType(text);
    if (f.m_dateType != 0 || f.m_timeType != 0) {
        f.m_intText = f.m_text;
        *this = f;
        return true;
    }

    std::vector<Token>* tokens = &f.m_int;
    uint8_t* counts = f.m_intCount;
    int part = 0;
    size_t partStart = 0;
    std::string* partText = &f.m_intText;
    auto closePart = [&](size_t end) { partText->assign(text + partStart, end - partStart); };
    auto literal = [&](std::string s) { tokens->push_back(Token{0, std::move(s)}); };
    bool sectionEnded = false;
    size_t i = 0;
    while (i < length) {
        char c = text[i];
        if (c == ';') {
            sectionEnded = true;
            closePart(i);
            f.m_second.assign(text + i + 1);
            i = length;
            break;
        }
        if (c == '"') {
            std::string quoted;
            size_t j = i + 1;
            while (j < length && text[j] != '"') {
                if (text[j] == '\\' && j + 1 < length)
                    ++j;
                quoted += text[j++];
            }
            if (j >= length)
                return false;
            literal(quoted);
            i = j + 1;
            continue;
        }
        if (c == '#' || c == '0' || c == '?') {
            int kind = c == '0' ? 0 : (c == '#' ? 1 : 2);
            if (counts[kind] >= kMaxPlaceholders)
                return false;
            ++counts[kind];
            tokens->push_back(Token{c, {}});
            ++i;
            continue;
        }
        if (c == '.' && part == 0) {
            closePart(i);
            part = 1;
            partStart = i;
            partText = &f.m_fracText;
            tokens = &f.m_frac;
            counts = f.m_fracCount;
            f.m_hasFraction = true;
            literal(".");
            ++i;
            continue;
        }
        if (c == ',') {
            f.m_flags |= kThousands;
            literal("");
            ++i;
            continue;
        }
        if (c == '%') {
            f.m_flags |= kPercent;
            literal("%");
            ++i;
            continue;
        }
        if (c == '*' || c == '\\' || c == '_') {
            if (i + 1 >= length)
                return false;
            std::string operand = CharAt(text, i + 1, length);
            literal(c == '_' ? std::string(" ") : operand);
            i += 1 + operand.size();
            continue;
        }
        if (c == '[') {
            if (part == 2)
                return false;
            const char* close = std::strchr(text + i + 1, ']');
            if (close == nullptr)
                return false;
            std::string name(text + i + 1, std::min<size_t>(size_t(close - text) - i - 1, 31));
            int colour = ColourIndexOf(name);
            if (colour == 0)
                return false;
            f.m_colour = colour;
            i = size_t(close - text) + 1;
            continue;
        }
        if (c == ']')
            return false;
        if (c == 'E' || c == 'e') {
            if (part == 2 || i + 1 >= length || (text[i + 1] != '+' && text[i + 1] != '-'))
                return false;
            closePart(i);
            part = 2;
            partStart = i;
            partText = &f.m_expText;
            tokens = &f.m_exp;
            counts = f.m_expCount;
            f.m_hasExponent = true;
            f.m_expSign = text[i + 1];
            f.m_expLetter = c;
            i += 2;
            continue;
        }
        if (c == '$') {
            Token t{0, "$"};
            t.currency = true;
            tokens->push_back(t);
            ++i;
            continue;
        }
        std::string ch = CharAt(text, i, length);
        literal(ch);
        i += ch.size();
    }
    if (!sectionEnded)
        closePart(length);
    if (f.m_hasExponent && f.ExponentPlaceholders() == 0)
        return false;
    f.ParseSections();
    *this = std::move(f);
    return true;
}

namespace {

// The end of the section that starts at `start`: the next ';' outside
// quotes and not escaped, or the end of the text.
size_t SectionEnd(const std::string& text, size_t start) {
    bool quoted = false;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (!quoted && (text[i] == '\\' || text[i] == '_' || text[i] == '*') && i + 1 < text.size())
            ++i;
        else if (!quoted && text[i] == ';')
            return i;
    }
    return text.size();
}

// A later section as a format of its own; null when it is empty, is the
// text section (it holds '@') or does not parse.
std::shared_ptr<const WksNumberFormat> SectionFormat(const std::string& text) {
    if (text.empty() || text.find('@') != std::string::npos)
        return nullptr;
    auto section = std::make_shared<WksNumberFormat>();
    if (!section->SetText(text.c_str()) || section->IsGeneral())
        return nullptr;
    return section;
}

} // namespace

// The second section shows negative values without their sign (its own
// text says how: "(0.00)", "[Red]-0.00"), the third shows zero; a later
// section (text) takes no part in numbers.
void WksNumberFormat::ParseSections() {
    m_negative.reset();
    m_zero.reset();
    if (m_second.empty() || m_dateType != 0 || m_timeType != 0)
        return;
    size_t end = SectionEnd(m_second, 0);
    m_negative = SectionFormat(m_second.substr(0, end));
    if (end < m_second.size()) {
        size_t start = end + 1;
        m_zero = SectionFormat(m_second.substr(start, SectionEnd(m_second, start) - start));
    }
}

const WksNumberFormat* WksNumberFormat::SectionFor(double value) const {
    if (value < 0 && m_negative)
        return m_negative.get();
    if (value == 0 && m_zero)
        return m_zero.get();
    return nullptr;
}

int WksNumberFormat::ColourFor(double value) const {
    if (m_flags & kAbsolute)
        value = std::fabs(value);
    const WksNumberFormat* section = SectionFor(value);
    return section != nullptr ? section->m_colour : m_colour;
}

void WksNumberFormat::Clear() {
    *this = WksNumberFormat();
}

int WksNumberFormat::GetText(char* buffer, int size) const {
    if (m_text.empty())
        return 0;
    int needed = int(m_text.size()) + 1;
    if (buffer != nullptr && size > 0) {
        int n = CutUtf8(m_text.data(), int(m_text.size()), size - 1);
        std::memcpy(buffer, m_text.data(), size_t(n));
        buffer[n] = '\0';
    }
    return needed;
}

bool WksNumberFormat::operator==(const WksNumberFormat& other) const {
    return m_flags == other.m_flags && m_colour == other.m_colour && m_text == other.m_text;
}

int32_t WksNumberFormat::ColourValue(int index) {
    return index >= 1 && index <= kColourCount ? kColours[index - 1].colour : -1;
}

// ---------------------------------------------------------------------------
// Formatting

namespace {

// The digits before the point of an exponent form with k integer
// placeholders, for a value of decimal exponent e (k 0: none).
int ExponentLead(int e, int k) {
    return k == 0 ? 0 : ((e % k) + k) % k + 1;
}

// The integer and fraction digit runs of a fixed-notation value.
void SplitFixed(const WksDigits& d, char* intDigits, int& intCount, char* fracDigits, int& fracCount) {
    intCount = 0;
    for (int i = 0; i < d.point; ++i)
        intDigits[intCount++] = d.At(i);
    // Fraction digits, with the leading zeros of a value below 0.1.
    fracCount = 0;
    for (int pos = d.point; pos < d.n; ++pos)
        fracDigits[fracCount++] = d.At(pos);
}

} // namespace

int WksNumberFormat::Format(const WksTextMeasure* dc, double value, bool typed, int widthPixels, char* out,
                            int outSize) const {
    if (m_text.empty())
        return FormatGeneral(dc, value, typed, widthPixels, out, outSize);
    if (m_flags & kAbsolute)
        value = std::fabs(value);
    if (const WksNumberFormat* section = SectionFor(value))
        return section->Format(dc, std::fabs(value), typed, widthPixels, out, outSize);
    if (m_flags & kPercent)
        value *= 100;

    WksWork w;
    if (m_dateType != 0 || m_timeType != 0) {
        char text[HVDateTime::kTextSize];
        HVDateTime(std::isfinite(value) ? value : 0.0).GetDateTimeStr(m_dateType, m_timeType, text);
        w.Put(text, int(std::strlen(text)));
    } else if (!std::isfinite(value)) {
        PutNonFinite(w, value);
    } else {
        bool negative = value < 0;
        int fracPlaces = FractionPlaceholders();
        // Fixed notation keeps fracPlaces decimals; the exponent form keeps
        // its lead digits (one at least, up to the integer placeholders) and
        // fracPlaces more, and chooses its exponent from the unrounded value
        // again after a carry, which the shortest form has already made.
        int k = IntegerPlaceholders();
        WksDigits d(0.0);
        if (!m_hasExponent) {
            d = WksDigits::AtPlaces(std::fabs(value), fracPlaces);
        } else if (!WksDigits::Shortest(std::fabs(value), &d) ||
                   !d.RoundsLikeLongForm(ExponentLead(d.point - 1, k) + fracPlaces, true)) {
            // The loop below rounds the digits, from the unrounded value; the
            // number of lead digits hangs on the decimal point.
            d = WksDigits(std::fabs(value));
        }
        char intDigits[400], fracDigits[400];
        int intCount = 0, fracCount = 0;
        int exponent = 0;
        if (m_hasExponent) {
            for (int attempt = 0; attempt < 2; ++attempt) {
                int e = d.Zero() ? 0 : d.point - 1;
                int lead = ExponentLead(e, k);
                exponent = k == 0 ? (d.Zero() ? 0 : e + 1) : e - (lead - 1);
                int before = d.point;
                WksDigits r = d;
                r.RoundTo(lead + fracPlaces);
                if (r.point != before && !r.Zero() && attempt == 0) {
                    d = r; // the carry moved the exponent: choose again
                    continue;
                }
                d = r;
                intCount = 0;
                for (int i = 0; i < lead; ++i)
                    intDigits[intCount++] = d.At(i);
                fracCount = 0;
                for (int i = lead; i < d.n; ++i)
                    fracDigits[fracCount++] = d.At(i);
                break;
            }
            // A mantissa of zero digits still shows its placeholders' zeros.
        } else {
            SplitFixed(d, intDigits, intCount, fracDigits, fracCount);
        }
        FillFromRight(w, m_int, intDigits, intCount, (m_flags & kThousands) != 0, negative);
        FillFraction(w, m_frac, fracDigits, fracCount);
        if (m_hasExponent) {
            w.Put(m_expLetter);
            if (exponent < 0)
                w.Put(WksCurrentLocale().minusSign);
            else if (m_expSign == '+')
                w.Put('+');
            char e[16];
            int en = int(std::to_chars(e, e + sizeof e, std::abs(exponent)).ptr - e);
            FillFromRight(w, m_exp, e, en, false, false);
        }
    }
    int n = Deliver(w, out, outSize);
    if (dc != nullptr && out != nullptr && outSize > 0 && !Fits(dc, out, n, widthPixels))
        return FillHashes(dc, widthPixels, out, outSize);
    return n;
}

namespace {

// The general format's text of digits in fixed or scientific notation.
void GeneralText(WksWork& w, const WksDigits& d, bool negative, bool scientific, bool thousands) {
    const WksLocale& loc = WksCurrentLocale();
    if (negative && !d.Zero())
        w.Put(loc.minusSign);
    if (scientific) {
        int e = d.Zero() ? 0 : d.point - 1;
        w.Put(d.Zero() ? '0' : d.At(0));
        if (d.n > 1) {
            w.Put(loc.decimalSeparator);
            w.Put(d.d + 1, d.n - 1);
        }
        w.Put('E');
        w.Put(e < 0 ? loc.minusSign : '+');
        char digits[16];
        std::snprintf(digits, sizeof digits, "%02d", std::abs(e));
        w.Put(digits, int(std::strlen(digits)));
        return;
    }
    if (d.point <= 0) {
        w.Put('0');
    } else {
        int size = loc.groupSize > 0 ? loc.groupSize : 3;
        for (int i = 0; i < d.point; ++i) {
            if (thousands && i > 0 && (d.point - i) % size == 0)
                w.Put(loc.thousandsSeparator);
            w.Put(d.At(i));
        }
    }
    if (d.n > d.point) {
        w.Put(loc.decimalSeparator);
        for (int i = d.point; i < 0; ++i)
            w.Put('0');
        for (int i = std::max(d.point, 0); i < d.n; ++i)
            w.Put(d.At(i));
    }
}

int FractionDigits(const WksDigits& d, bool scientific) {
    if (scientific)
        return std::max(d.n - 1, 0);
    return std::max(d.n - d.point, 0);
}

} // namespace

int WksNumberFormat::FormatGeneral(const WksTextMeasure* dc, double value, bool typed, int widthPixels,
                                   char* out, int outSize) const {
    if (m_flags & kAbsolute)
        value = std::fabs(value);
    if (m_flags & kPercent)
        value *= 100;
    bool thousands = (m_flags & kThousands) != 0;
    WksWork w;
    if (!std::isfinite(value)) {
        PutNonFinite(w, value);
        return Deliver(w, out, outSize);
    }
    bool negative = value < 0;
    WksDigits digits = WksDigits::Rounded(std::fabs(value), 14);
    int e = digits.Zero() ? 0 : digits.point - 1;
    bool scientific = typed || e < -21 || e > 21;
    GeneralText(w, digits, negative, scientific, thousands);
    int n = Deliver(w, out, outSize);
    if (dc == nullptr || out == nullptr || outSize <= 0 || Fits(dc, out, n, widthPixels))
        return n;

    // Each shorter form is rounded from the value itself, never from the
    // form before it (1.444444445 keeps 1.4444444, not 1.4444445).
    for (int pass = scientific ? 1 : 0; pass < 2; ++pass) {
        bool sci = pass == 1;
        WksDigits d = digits;
        for (;;) {
            WksWork t;
            GeneralText(t, d, negative, sci, thousands);
            n = Deliver(t, out, outSize);
            if (Fits(dc, out, n, widthPixels))
                return n;
            int keep = d.n - 1;
            if (FractionDigits(d, sci) == 0 || keep < 0)
                break;
            d = WksDigits::Rounded(std::fabs(value), keep);
        }
    }
    if (e <= -2 && outSize >= 2) {
        out[0] = '0';
        out[1] = '\0';
        if (Fits(dc, out, 1, widthPixels))
            return 1;
    }
    return FillHashes(dc, widthPixels, out, outSize);
}

// ---------------------------------------------------------------------------
// Progress of long operations

namespace {

constexpr uint32_t kWksReportInterval = 1000; // ms between two reports
constexpr short kWksProgressModule = 100;

} // namespace

WksProgressReporter::WksProgressReporter(plat::HWND window, int titleId, int total, bool start)
    : HVProgressReporter(1, kWksProgressModule, short(titleId), "", ""), m_window(window),
      m_lastReport(plat::GetTickCount()), m_total(total > 0 ? total : -1) {
    SetParentWnd(window);
    const char* title = WksMessageText(titleId);
    SetTitle(title != nullptr ? title : "");
    if (start)
        Start(1, total <= 0);
}

WksProgressReporter::~WksProgressReporter() {
    End();
}

int WksProgressReporter::ShowProgress(double count) {
    if (count > 0 && m_total > 0)
        m_progress.dFraction = std::min(1.0, count / m_total);
    m_progress.wType = HVPROG_PROGRESS;
    m_lastReport = plat::GetTickCount();
    return Report();
}

int WksProgressReporter::Report() {
    const WksContext& c = WksTheContext();
    int answer =
        c.notifyCallback != nullptr ? c.notifyCallback(m_window, kWksNotifyProgress, &m_progress) : 0;
    if (answer == 1) {
        m_cancelled = true;
        return 0;
    }
    return 1;
}

bool WksProgressReporter::Continue() {
    if (m_cancelled)
        return false;
    if (plat::GetTickCount() - m_lastReport <= kWksReportInterval)
        return true;
    // A quick operation never shows a report; a slow one starts it here.
    if (!m_started && !Start(1, m_total <= 0))
        return false;
    return ShowProgress(-1) != 0;
}
