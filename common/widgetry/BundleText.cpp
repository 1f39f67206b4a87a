// The text forms of the bundles and the names of their codes.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>

#include "AttribFile.h"
#include <platform/base/Numbers.h>
#include <widgetry/Bundles.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/widgetry.h>

namespace hvc {
namespace {

// Field widths of the names in the text forms: what their table fields hold.
constexpr size_t kColorNameWidth = 31;
// These widths are one less than the buffers the writing side uses, the last byte being the
// terminator: 23 goes with name[24] in LineStyleToAscii, 29 with name[30] in FillPatternToAscii,
// 31 with the 32-byte face buffers. Change both sides together, or a name that was written could
// be refused on reading.
constexpr size_t kLineNameWidth = 23;
constexpr size_t kPatternNameWidth = 29;
constexpr size_t kFaceWidth = 31;
constexpr int kColorNameBuffer = 32;

void SkipSpace(std::string_view& t) {
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front())))
        t.remove_prefix(1);
}

// A non-empty name in double quotes of at most width bytes.
bool ReadQuoted(std::string_view& t, size_t width, std::string& out) {
    SkipSpace(t);
    if (t.empty() || t.front() != '"')
        return false;
    size_t close = t.find('"', 1);
    // close - 1 is the length of the name: in "Red" the closing quote is at 4 and the length is 3.
    // A quote at 1 means an empty name, which is refused. There is no escape, so a name cannot
    // contain a quote itself.
    if (close == std::string_view::npos || close == 1 || close - 1 > width)
        return false;
    out.assign(t.substr(1, close - 1));
    t.remove_prefix(close + 1);
    return true;
}

bool ReadShort(std::string_view& t, int16_t& value) {
    SkipSpace(t);
    int64_t v = 0;
    if (!ScanDecimal(t, v))
        return false;
    value = int16_t(v);
    return true;
}

bool ReadInt(std::string_view& t, int32_t& value) {
    SkipSpace(t);
    int64_t v = 0;
    if (!ScanDecimal(t, v))
        return false;
    value = int32_t(v);
    return true;
}

bool ReadDouble(std::string_view& t, double& value) {
    SkipSpace(t);
    return ScanPlainDouble(t, value);
}

std::string ColorName(COLORREF rgb) {
    char name[kColorNameBuffer];
    Globals().colorTable.LookupRGB(rgb, name, sizeof name);
    return name;
}

// 0xFFFFFFFF is the table's mark for an unknown name. rgb is overwritten even then, so the readers
// resolve into a local and fill the bundle only after every field has been accepted.
bool ResolveColor(const std::string& name, COLORREF& rgb) {
    rgb = Globals().colorTable.LookupName(name.c_str());
    return rgb != 0xFFFFFFFF;
}

// Text beyond kBundleTextSize is cut, and the callers of the bundle writers must pass a buffer of
// that size.
void Emit(char* out, const std::string& text) {
    SafeStrCopy(out, text.c_str(), kBundleTextSize);
}

} // namespace

// ---- names of codes ----

plat::CString LineStyleToAscii(int lt, const CLineStyleTable& table) {
    // Codes 0 to 5 are stock styles named by consecutive string resources; a table row is coded as
    // its index plus 1000, so 1003 is row 3. A row without a name gets the first stock name.
    if (lt > 5) {
        char name[24];
        table.GetName(lt - 1000, name, sizeof name);
        return plat::CString(name[0] != '\0' ? name : LoadResString(kMsgFirstLineName));
    }
    if (lt < 0)
        HVC_INTERNAL("FillAttrib");
    return plat::CString(LoadResString(unsigned(kMsgFirstLineName + lt)));
}

// Searches the given table first, then the global one, and copies a global hit into the given
// table, so a lookup can make the table grow. The result is a style code, not an index: a row
// added at 4 comes back as 1004. -1 means unknown or not added.
int AsciiToLineStyle(const char* name, CLineStyleTable& table) {
    int lt = table.LTFromName(name);
    if (lt >= 0)
        return lt;
    CLineStyleTable& global = Globals().lineStyleTable;
    if (&global == &table)
        return -1;
    int g = global.LTFromName(name);
    // Codes below 1000 have no table row that could be copied.
    if (g < 1000)
        return -1;
    LINEITEM item;
    global.Get(g - 1000, item);
    int index = table.Add(item, false);
    return index < 0 ? -1 : index + 1000;
}

plat::CString FillPatternToAscii(int pattern, const CFillPatternTable& table, int* category) {
    if (pattern < 0) {
        if (category != nullptr)
            *category = PATITEM::PAT_STOCK;
        // Negative codes count upwards from the base: -1 gives string 17882, -2 gives 17883.
        return plat::CString(LoadResString(unsigned(17881 - pattern)));
    }
    char name[30];
    table.GetName(pattern, name, sizeof name);
    if (name[0] == '\0') {
        if (category != nullptr)
            *category = PATITEM::PAT_STOCK;
        return plat::CString(LoadResString(kMsgFirstPatternName));
    }
    if (category != nullptr) {
        PATITEM item;
        table.Get(pattern, item);
        *category = item.GetTypeCategory();
    }
    return plat::CString(name);
}

// Works like AsciiToLineStyle, but the category takes part in both searches, which is why the
// writer stores it beside the name. PAT_NONE is the failure value, because other negative codes
// are valid stock patterns.
int AsciiToFillPattern(const char* name, CFillPatternTable& table, int category) {
    int code = table.PCFromName(name, category);
    if (code != PAT_NONE)
        return code;
    CFillPatternTable& global = Globals().fillPatternTable;
    if (&global == &table || std::strlen(name) > kPatternNameWidth)
        return PAT_NONE;
    PATITEM probe(name, PAT_NONE, 0);
    int g = global.Find(probe, 1, category);
    if (g < 0)
        return PAT_NONE;
    PATITEM item;
    global.Get(g, item);
    return table.Add(item, false);
}

plat::CString MarkerFontToAscii(int symbolSet, const CFontTable& table) {
    if (symbolSet == -1)
        return plat::CString(LoadResString(kMsgDefaultSymbols));
    char face[32];
    table.GetName(symbolSet, face, sizeof face);
    return plat::CString(face);
}

// -1 is a valid answer here, the default symbols, so failure has to be -2. Any other face goes
// through Add, so reading a marker can extend the font table.
int AsciiToMarkerFont(const char* name, CFontTable& table) {
    if (strcasecmp(name, LoadResString(kMsgDefaultSymbols)) == 0)
        return -1;
    if (std::strlen(name) > kFaceWidth)
        return -2;
    FONTITEM item{};
    SafeStrCopy(item.face, name, sizeof item.face);
    int index = table.Add(item, false);
    return index < 0 ? -2 : index;
}

// ---- bundles ----

void LineBundleToAscii(const CLineStyleTable& table, const LINEBUNDLE& b, char* out) {
    Emit(out, plat::FormatC("\"%s\" \"%s\" %d", ColorName(b.color).c_str(),
                            LineStyleToAscii(b.style, table).GetString(), b.width));
}

// Returns the number of bytes read, so a caller can go on behind the bundle: if 2 of 18 bytes are
// left over, the result is 16. 0 means failure, and b is then untouched.
int AsciiToLineBundle(CLineStyleTable& table, const char* text, LINEBUNDLE& b) {
    std::string_view t(text);
    std::string colour, style;
    int16_t width = 0;
    if (!ReadQuoted(t, kColorNameWidth, colour) || !ReadQuoted(t, kLineNameWidth, style) ||
        !ReadShort(t, width))
        return 0;
    COLORREF rgb;
    if (!ResolveColor(colour, rgb))
        return 0;
    int lt = AsciiToLineStyle(style.c_str(), table);
    if (lt == -1)
        return 0;
    InitLineBundle(b, rgb, lt, width);
    return int(std::strlen(text) - t.size());
}

void FillBundleToAscii(const CFillPatternTable& table, const FILLBUNDLE& b, char* out) {
    int category = 0;
    plat::CString pattern = FillPatternToAscii(b.pattern, table, &category);
    Emit(out, plat::FormatC("\"%s\" \"%s\" \"%s\" %d %G %d", ColorName(b.foreColor).c_str(),
                            ColorName(b.backColor).c_str(), pattern.GetString(), b.bkMode, double(b.scale),
                            category));
}

int AsciiToFillBundle(CFillPatternTable& table, const char* text, FILLBUNDLE& b) {
    std::string fore, back, pattern;
    int16_t bkMode = 0;
    double scale = 1.0;
    int32_t category = 0;
    std::string_view t(text);
    if (!ReadQuoted(t, kColorNameWidth, fore) || !ReadQuoted(t, kColorNameWidth, back) ||
        !ReadQuoted(t, kPatternNameWidth, pattern) || !ReadShort(t, bkMode))
        return 0;
    // Remembers the place behind the background mode. With only one number left, ReadDouble takes
    // it and ReadInt finds nothing, so parsing goes back here and reads that number again as the
    // older form.
    std::string_view rest = t;
    if (!ReadDouble(t, scale) || !ReadInt(t, category)) {
        // The older form without the scale; its last number is not used.
        t = rest;
        int32_t unused = 0;
        if (!ReadInt(t, unused))
            return 0;
        // ReadDouble may already have stored a value before ReadInt failed, so the default has to
        // be set again.
        scale = 1.0;
        category = 0;
    }
    COLORREF foreRgb, backRgb;
    if (!ResolveColor(fore, foreRgb) || !ResolveColor(back, backRgb))
        return 0;
    int code = AsciiToFillPattern(pattern.c_str(), table, category);
    if (code == PAT_NONE)
        return 0;
    InitFillBundle(b, foreRgb, backRgb, bkMode, code, float(scale));
    return int(std::strlen(text) - t.size());
}

void FontBundleToAscii(const CFontTable& table, const FONTBUNDLE& b, char* out) {
    char face[32];
    table.GetName(b.font, face, sizeof face);
    Emit(out,
         plat::FormatC("\"%s\" \"%s\" %u %G", face, ColorName(b.color).c_str(), unsigned(b.flags), b.height));
}

// Unlike the line and fill readers this reports only success, so trailing text goes unnoticed.
bool AsciiToFontBundle(CFontTable& table, const char* text, FONTBUNDLE& b) {
    std::string_view t(text);
    std::string face, colour;
    int32_t flags = 0;
    double height = 0;
    if (!ReadQuoted(t, kFaceWidth, face) || !ReadQuoted(t, kColorNameWidth, colour) || !ReadInt(t, flags) ||
        !ReadDouble(t, height))
        return false;
    COLORREF rgb;
    if (!ResolveColor(colour, rgb))
        return false;
    FONTITEM item{};
    SafeStrCopy(item.face, face.c_str(), sizeof item.face);
    int index = table.Add(item, false);
    // The flags are written unsigned, up to 65535, and therefore read as a 32-bit number before
    // being cut to 16 bits.
    InitFontBundle(b, index, unsigned(uint16_t(flags)), height, rgb);
    return true;
}

void MarkerBundleToAscii(const CFontTable& table, const MARKERBUNDLE& b, char* out) {
    Emit(out, plat::FormatC("\"%s\" \"%s\" %d %g", MarkerFontToAscii(b.symbolSet, table).GetString(),
                            ColorName(b.color).c_str(), b.symbol, b.size));
}

bool AsciiToMarkerBundle(CFontTable& table, const char* text, MARKERBUNDLE& b) {
    std::string_view t(text);
    std::string set, colour;
    int16_t symbol = 0;
    double size = 0;
    if (!ReadQuoted(t, kFaceWidth, set) || !ReadQuoted(t, kColorNameWidth, colour) || !ReadShort(t, symbol) ||
        !ReadDouble(t, size))
        return false;
    COLORREF rgb;
    if (!ResolveColor(colour, rgb))
        return false;
    int symbolSet = AsciiToMarkerFont(set.c_str(), table);
    // Only -2 is a failure; -1 must pass as the default symbol set.
    if (symbolSet == -2)
        return false;
    InitMarkerBundle(b, short(symbolSet), symbol, size, rgb);
    return true;
}

} // namespace hvc
