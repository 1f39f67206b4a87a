/*
 * Converts the host's style records to cell styles and back, and keeps shared styles in a table
 * whose indexes start at 1, with 0 for the default style. FromApi builds the format text through
 * SetKind, and ToApi reads the kind back from the flags or, without them, from the text. Table
 * entries are use-counted: each Add or AddUse is paired with a Release, and the last Release frees
 * the index. Lookups go by hash first, so WksStyleHash and Equals have to change together.
 */
#include "style.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include <platform/base/Kernel.h>
#include <platform/gdi/Gdi.h>
#include <toolbase/DateTime.h>

#include "wkserror.h"

namespace {

constexpr int kWksMaxTextDecimals = 20;
constexpr int kWksStartEntries = 50;
constexpr int kWksGrowLimit = 500;
constexpr int kWksScreenDpi = 96;

// Number format texts of the fixed kinds; %s are the thousands prefix and the
// fraction.
const char* CurrencyPattern(int position) {
    switch (position) {
    case 1:
        return "%s0%s$";
    case 2:
        return "$ %s0%s";
    case 3:
        return "%s0%s $";
    default:
        return "$%s0%s";
    }
}

} // namespace

// Returns a reference so that callers can switch it. While it is off, WksApiStyleValid refuses the
// date and time kinds.
bool& WksDateTimeSupport() {
    static bool on = false;
    return on;
}

plat::LOGFONT WksDefaultLogFont() {
    plat::LOGFONT lf{};
    // 1000 * 96 / 7200 rounds to 13. The minus sign makes the font mapper match the character
    // height and not the cell height.
    lf.lfHeight = -plat::MulDiv(1000, kWksScreenDpi, 7200);
    lf.lfWeight = 400;
    lf.lfCharSet = 0;
    lf.lfOutPrecision = 8;
    lf.lfPitchAndFamily = 0x20;
    std::strcpy(lf.lfFaceName, "Arial");
    return lf;
}

WksCellStyle WksCellStyle::Default() {
    WksCellStyle s;
    s.font = WksDefaultLogFont();
    return s;
}

// Builds a format text from the kind and hands it to numberFormat. Kind 1 with 2 decimals and
// option bit 1 gives #,0.00, and kind 2 without options gives #.00E+00. An unknown kind or a
// refused text returns false with formatFlags unchanged.
bool WksCellStyle::SetKind(int kind, int decimals, int options, int dateTimeType) {
    // Room for the point, 20 zeros and the terminator, which is why shown is capped below.
    char fraction[kWksMaxTextDecimals + 2] = "";
    int shown = decimals < kWksMaxTextDecimals ? decimals : kWksMaxTextDecimals;
    if (shown >= 1) {
        fraction[0] = '.';
        std::memset(fraction + 1, '0', size_t(shown));
        fraction[shown + 1] = '\0';
    }
    const char* prefix = (options & 1) ? "#," : "";
    char text[96] = "";
    int flag = 0;
    switch (kind) {
    case 0:
        flag = kWksKindGeneral;
        break;
    case 1:
        std::snprintf(text, sizeof text, "%s0%s", prefix, fraction);
        flag = kWksKindFixed;
        break;
    case 2:
        std::snprintf(text, sizeof text, "%s#%sE+00", prefix, fraction);
        flag = kWksKindExponential;
        break;
    case 3: {
        char pattern[16];
        std::strcpy(pattern, CurrencyPattern(WksCurrentLocale().currencyPosition));
        // The pattern is one of four fixed texts with two %s.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(text, sizeof text, pattern, prefix, fraction);
#pragma GCC diagnostic pop
        flag = kWksKindCurrency;
        break;
    }
    case 4:
        HVMapDateFmtTypeToExcelFmtStr(dateTimeType, text);
        flag = kWksKindDate;
        break;
    case 5:
        HVMapTimeFmtTypeToExcelFmtStr(dateTimeType, text);
        flag = kWksKindTime;
        break;
    default:
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        return false;
    }
    // Kind 0 leaves the text empty and passes null.
    if (!numberFormat.SetText(text[0] != '\0' ? text : nullptr))
        return false;
    // The low byte holds the decimals as given, not the capped count: 30 decimals put 20 zeros in
    // the text but keep 30 here.
    formatFlags = (decimals & 0xFF) | flag;
    numberFormat.SetThousands((options & 1) != 0);
    numberFormat.SetAbsolute((options & 2) != 0);
    if (options & 1)
        formatFlags |= kWksFlagThousands;
    if (options & 2)
        formatFlags |= kWksFlagAbsolute;
    return true;
}

void WksCellStyle::FromApi(const WksApiStyle& api) {
    alignment = api.alignment <= 3 ? api.alignment : 0;
    SetKind(api.formatKind, api.decimals, api.options, api.dateTimeType);
    plat::LOGFONT lf = WksDefaultLogFont();
    if (api.font != nullptr) {
        plat::LOGFONT given{};
        // The handle counts as a font only if GetObject fills a whole LOGFONT; otherwise the
        // default font stays.
        if (plat::GetObject(static_cast<plat::HGDIOBJ>(api.font), sizeof given, &given) == sizeof given)
            lf = given;
    }
    font = lf;
    fontHeightTwips = 0;
    textColour = api.textColour;
    fillColour = api.fillColour;
}

namespace {

// The kind of a format text of its own, as the host interface names kinds.
int KindOfText(const WksNumberFormat& f) {
    if (f.IsGeneral())
        return 0;
    if (f.HasExponent())
        return 2;
    if (f.IntegerText().find('$') != std::string::npos)
        return 3;
    if (f.HasFraction())
        return f.FractionText().find('$') != std::string::npos ? 3 : 1;
    return f.FractionPlaceholders() == 0 ? 1 : 0;
}

} // namespace

// The font is not carried over: the record gets a null handle, and FromApi would turn that into
// the default font.
void WksCellStyle::ToApi(WksApiStyle& api) const {
    std::memset(&api, 0, sizeof api);
    api.alignment = uint16_t(alignment >= 0 && alignment <= 3 ? alignment : 0);
    // The position in this array is the host's kind number, so the order must match the cases of
    // SetKind.
    static const int kBits[] = {kWksKindGeneral,  kWksKindFixed, kWksKindExponential,
                                kWksKindCurrency, kWksKindDate,  kWksKindTime};
    int kind = -1;
    for (int i = 0; i < 6; ++i)
        if (formatFlags & kBits[i]) {
            kind = i;
            break;
        }
    if (kind >= 0) {
        // Styles made by SetKind report their stored decimals and options; the other branch
        // derives them from the format text.
        api.formatKind = uint8_t(kind);
        api.decimals = uint8_t(formatFlags & 0xFF);
        api.options = uint16_t(((formatFlags & kWksFlagThousands) ? 1 : 0) |
                               ((formatFlags & kWksFlagAbsolute) ? 2 : 0));
        if (kind == 4)
            api.dateTimeType = uint8_t(numberFormat.DateType());
        if (kind == 5)
            api.dateTimeType = uint8_t(numberFormat.TimeType());
    } else {
        api.formatKind = uint8_t(KindOfText(numberFormat));
        api.decimals = uint8_t(numberFormat.FractionPlaceholders());
        api.options = uint16_t(((numberFormat.Flags() & WksNumberFormat::kThousands) ? 1 : 0) |
                               ((numberFormat.Flags() & WksNumberFormat::kAbsolute) ? 2 : 0));
    }
    api.textColour = TextColour();
    api.fillColour = fillColour;
    api.font = nullptr;
}

// A colour in the number format wins over the style's own, so ToApi hands out the format's colour
// as the text colour.
uint32_t WksCellStyle::TextColour() const {
    if (numberFormat.Colour() != 0)
        return uint32_t(WksNumberFormat::ColourValue(numberFormat.Colour()));
    return textColour;
}

uint32_t WksCellStyle::TextColourFor(double value) const {
    int colour = numberFormat.ColourFor(value);
    return colour != 0 ? uint32_t(WksNumberFormat::ColourValue(colour)) : textColour;
}

// Escapement, orientation, output precision and clip precision are left out, so fonts differing
// only there share one table entry. Face names compare without case.
bool WksFontsEqual(const plat::LOGFONT& a, const plat::LOGFONT& b) {
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfWeight == b.lfWeight &&
           a.lfItalic == b.lfItalic && a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut &&
           a.lfCharSet == b.lfCharSet && a.lfQuality == b.lfQuality &&
           a.lfPitchAndFamily == b.lfPitchAndFamily &&
           strncasecmp(a.lfFaceName, b.lfFaceName, plat::LF_FACESIZE) == 0;
}

// Equal styles must hash alike, so this may mix only what Equals compares. The number format, font
// width, character set, quality and pitch are left out: styles differing only there collide, and
// Equals tells them apart.
size_t WksStyleHash(const WksCellStyle& s) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    mix(uint64_t(uint32_t(s.alignment)));
    mix(uint64_t(uint32_t(s.formatFlags)));
    mix(s.textColour);
    mix(s.fillColour);
    mix(uint64_t(uint32_t(s.fontHeightTwips)) | uint64_t(s.wrap) << 32);
    mix(uint64_t(uint32_t(s.font.lfHeight)));
    mix(uint64_t(uint32_t(s.font.lfWeight)));
    mix(uint64_t(s.font.lfItalic) | uint64_t(s.font.lfUnderline) << 8 | uint64_t(s.font.lfStrikeOut) << 16);
    // Face names compare without case, as far as their end or LF_FACESIZE.
    for (size_t i = 0; i < plat::LF_FACESIZE && s.font.lfFaceName[i] != 0; ++i)
        mix(uint64_t(std::tolower(static_cast<unsigned char>(s.font.lfFaceName[i]))));
    return size_t(h);
}

bool WksCellStyle::Equals(const WksCellStyle& o) const {
    return alignment == o.alignment && numberFormat == o.numberFormat && formatFlags == o.formatFlags &&
           textColour == o.textColour && fillColour == o.fillColour && fontHeightTwips == o.fontHeightTwips &&
           wrap == o.wrap && WksFontsEqual(font, o.font);
}

bool WksApiStyleValid(const WksApiStyle& api) {
    if (api.options >= 4 || api.formatKind > 5 || api.alignment > 3)
        return false;
    // Type 0 is refused for dates and times before the type itself is looked up.
    if (api.formatKind == 4)
        return WksDateTimeSupport() && api.dateTimeType != 0 && HVValidDateFmtType(api.dateTimeType);
    if (api.formatKind == 5)
        return WksDateTimeSupport() && api.dateTimeType != 0 && HVValidTimeFmtType(api.dateTimeType);
    return true;
}

// ---------------------------------------------------------------------------

WksStyleTable::WksStyleTable() {
    Reset();
}

WksStyleTable& WksStyleTable::Instance() {
    static WksStyleTable table;
    return table;
}

// Drops every entry at once, whatever its use count, so indexes handed out earlier no longer hold
// their styles.
void WksStyleTable::Reset() {
    m_default = WksCellStyle::Default();
    m_entries.assign(kWksStartEntries, Entry{});
    m_byHash.clear();
    m_free.clear();
    for (int i = 1; i <= kWksStartEntries; ++i)
        m_free.insert(m_free.end(), i);
}

// Hashes the style as stored, so the entry must be filled before this runs.
void WksStyleTable::Index(int index) {
    m_byHash.emplace(WksStyleHash(m_entries[size_t(index - 1)].style), index);
    m_free.erase(index);
}

// Finds the entry by the hash of its stored style, so it must run before that style is changed or
// cleared; otherwise the old hash entry would stay behind.
void WksStyleTable::Unindex(int index) {
    auto [first, last] = m_byHash.equal_range(WksStyleHash(m_entries[size_t(index - 1)].style));
    for (auto it = first; it != last; ++it)
        if (it->second == index) {
            m_byHash.erase(it);
            return;
        }
}

// The lowest index in use that holds an equal style (Replace can make two).
int WksStyleTable::Lookup(const WksCellStyle& style, size_t hash) const {
    // 0 means not found. The default style is not in m_byHash, so index 0 is never a match.
    int found = 0;
    auto [first, last] = m_byHash.equal_range(hash);
    for (auto it = first; it != last; ++it)
        if ((found == 0 || it->second < found) && m_entries[size_t(it->second - 1)].style.Equals(style))
            found = it->second;
    return found;
}

// The pointer aims into m_entries, so an Add that grows the table makes it invalid. An index
// without uses is reported and gives null.
const WksCellStyle* WksStyleTable::Get(int index) const {
    if (index == 0)
        return &m_default;
    if (index < 0 || index > int(m_entries.size()) || m_entries[size_t(index - 1)].uses == 0) {
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        return nullptr;
    }
    return &m_entries[size_t(index - 1)].style;
}

int WksStyleTable::Find(const WksCellStyle& style) const {
    return Lookup(style, WksStyleHash(style));
}

// Shares an equal entry or fills a free one; either way the caller gains one use. On a full table
// it returns 0, which Get answers with the default style.
int WksStyleTable::Add(const WksCellStyle& style) {
    if (int shared = Lookup(style, WksStyleHash(style)); shared != 0) {
        ++m_entries[size_t(shared - 1)].uses;
        return shared;
    }
    int freeIndex = m_free.empty() ? int(m_entries.size()) + 1 : *m_free.begin();
    if (freeIndex > kMaxIndex) {
        WKS_REPORT(kWksMsgTooManyStyles, kWksUserError, kMaxIndex);
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        return 0;
    }
    if (freeIndex > int(m_entries.size())) {
        // Doubles the table until steps reach 500: 50, 100, 200, 400, 800, 1300, never beyond
        // kMaxIndex. With 50 in use, freeIndex is 51, indexes 51 to 100 join m_free, and Index
        // takes 51 out again.
        size_t grow = std::min<size_t>(m_entries.size(), kWksGrowLimit);
        size_t was = m_entries.size();
        m_entries.resize(std::min<size_t>(was + std::max<size_t>(grow, 1), kMaxIndex));
        for (size_t i = was + 1; i <= m_entries.size(); ++i)
            m_free.insert(m_free.end(), int(i));
    }
    Entry& e = m_entries[size_t(freeIndex - 1)];
    e.style = style;
    e.uses = 1;
    Index(freeIndex);
    return freeIndex;
}

// Changes the style for every holder of the index and keeps its use count. It does not merge with
// an equal entry.
bool WksStyleTable::Replace(int index, const WksCellStyle& style) {
    if (index == 0) {
        m_default = style;
        return true;
    }
    if (index < 0 || index > int(m_entries.size()) || m_entries[size_t(index - 1)].uses == 0) {
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        return false;
    }
    Unindex(index);
    m_entries[size_t(index - 1)].style = style;
    Index(index);
    return true;
}

void WksStyleTable::AddUse(int index) {
    if (index <= 0 || index > int(m_entries.size()))
        return;
    // The first use of a free entry has to put it into the hash and take it off the free list.
    if (m_entries[size_t(index - 1)].uses++ == 0)
        Index(index);
}

void WksStyleTable::Release(int index) {
    if (index <= 0)
        return;
    if (index > int(m_entries.size()) || m_entries[size_t(index - 1)].uses == 0) {
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        return;
    }
    Entry& e = m_entries[size_t(index - 1)];
    // Unindex comes before the style is cleared, since it needs the old style to find the hash
    // entry.
    if (--e.uses == 0) {
        Unindex(index);
        e.style = WksCellStyle();
        m_free.insert(index);
    }
}

// Gives 0 for the default style too, because index 0 is not counted.
int WksStyleTable::UseCount(int index) const {
    if (index <= 0 || index > int(m_entries.size()))
        return 0;
    return m_entries[size_t(index - 1)].uses;
}
