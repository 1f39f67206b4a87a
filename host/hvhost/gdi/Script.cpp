// The drawing script interpreter: lines cut into tokens, each line one call
// from the table below, its arguments parsed by the kinds the call takes.
#include "Script.h"

#include <platform/gdi/Gdi.h>

#include <charconv>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hvhost::gdi {

using namespace plat;

// Pasted into the usage text by GdiCommand.cpp. It describes what Tokenize and LineRunner accept,
// so a change to either belongs here too.
const char kScriptSyntaxHelp[] =
    "Script: one call a line, its name and then its arguments in the order the call\n"
    "takes them, separated by blanks; the DC argument is left out (every call draws\n"
    "on the output's DC). Blank lines and everything from a '#' outside quotes on\n"
    "are ignored. Arguments:\n"
    "  numbers      decimal or 0x hexadecimal, e.g. 12, -3, 0x0000FF (a colour is\n"
    "               0x00BBGGRR, or RGB R G B)\n"
    "  constants    the platform's names, e.g. PS_DASH, WHITE_BRUSH, R2_XORPEN,\n"
    "               SRCCOPY; joined by '|' they are or-ed: DT_CENTER|DT_SINGLELINE\n"
    "  rectangles   four numbers: LEFT TOP RIGHT BOTTOM (FillRect, DrawText, ...)\n"
    "  points       X,Y words, as many as the call draws: Polygon 0,0 10,0 5,8\n"
    "  text         in double quotes, \\\" and \\\\ inside; the count is its length\n"
    "  handles      a call written in place gives its result as the argument:\n"
    "                 SelectObject CreatePen PS_SOLID 3 0x0000FF\n"
    "               a line 'NAME = call ...' keeps the result under NAME for later\n"
    "               lines; 0 is the null handle; DC is the output's own DC (BitBlt)\n"
    "Pointers a call writes to (the old origin, the old extent) are left out and\n"
    "null. A call that answers its failure value stops the script.\n";

namespace {

// ---- Tokens ----

struct Token {
    // Tokenize picks the kind from the first characters alone, before it is known which call will
    // read the token. String is kept apart from Word so that a quoted "DC" or "RGB" is never
    // looked up as a name.
    enum Kind { Word, Number, Pair, String } kind = Word;
    std::string text; // as written (the contents for a string)
    // Set for Number only, as pair is for Pair; text is filled for those kinds too, because the
    // error messages quote it.
    int64_t number = 0;
    POINT pair{0, 0};
};

// Reads a whole text as a decimal or 0x number with an optional minus. The value is written only
// on success.
bool ParseNumber(std::string_view text, int64_t& value) {
    // The sign comes off before the prefix is looked for, so "-0x10" is -16. A second '-' is
    // refused, as from_chars takes no sign for an unsigned type.
    bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    int base = 10;
    // Needs at least one character after the prefix; a bare "0x" is read as decimal instead and
    // fails at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty())
        return false;
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // The end must be the end of the text, so "12abc" is no number. The limit of 2 to the 62nd
    // keeps the value and its negation well inside int64_t.
    if (ec != std::errc() || end != text.data() + text.size() || magnitude > (uint64_t(1) << 62))
        return false;
    value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    return true;
}

// Cuts at the first comma, so "1,2,3" fails because "2,3" is not a number. Both halves must fit
// the 32-bit coordinates of a POINT, and p is left alone on failure.
bool ParsePair(std::string_view text, POINT& p) {
    size_t comma = text.find(',');
    int64_t x = 0, y = 0;
    if (comma == std::string_view::npos || !ParseNumber(text.substr(0, comma), x) ||
        !ParseNumber(text.substr(comma + 1), y) || x < INT32_MIN || x > INT32_MAX || y < INT32_MIN ||
        y > INT32_MAX)
        return false;
    p = POINT{int32_t(x), int32_t(y)};
    return true;
}

// Counting '\r' as a blank lets scripts with CRLF line ends work, since RunScript cuts at '\n'
// only.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// On entry i is at the opening quote; on success it is just past the closing one, where Tokenize
// goes on.
bool ReadString(std::string_view line, size_t& i, Token& token, std::string& error) {
    token.kind = Token::String;
    for (++i; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            ++i;
            return true;
        }
        // After a backslash, n and t become a line break and a tab, and another character stands
        // for itself, which covers the quote and the backslash. A backslash at the very end of the
        // line has nothing to escape, and the text then lacks its closing quote.
        if (c == '\\' && i + 1 < line.size()) {
            char next = line[++i];
            token.text += next == 'n' ? '\n' : next == 't' ? '\t' : next;
            continue;
        }
        token.text += c;
    }
    error = "the text has no closing '\"'";
    return false;
}

// Cuts one line, without its line break, into tokens. A blank line or one holding just a comment
// gives true and no tokens, which RunScript skips.
bool Tokenize(std::string_view line, std::vector<Token>& tokens, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        if (IsBlank(line[i])) {
            ++i;
            continue;
        }
        // Tested where a token would begin, so a '#' in quotes has already been consumed by
        // ReadString and one in the middle of a word stays part of it.
        if (line[i] == '#')
            break;
        Token token;
        if (line[i] == '"') {
            if (!ReadString(line, i, token, error))
                return false;
            tokens.push_back(std::move(token));
            continue;
        }
        size_t start = i;
        // A quote ends a word as a blank does, so abc"def" is two tokens. The word has at least
        // one character, because blanks and quotes were dealt with above; that is what makes
        // text[0] below valid.
        while (i < line.size() && !IsBlank(line[i]) && line[i] != '"')
            ++i;
        token.text = std::string(line.substr(start, i - start));
        char first = token.text[0];
        // A minus counts only with a digit after it, so a lone "-" is a Word. Something that looks
        // numeric must then parse, and "12abc" is an error rather than a name.
        bool numeric = (first >= '0' && first <= '9') || (first == '-' && token.text.size() > 1 &&
                                                          token.text[1] >= '0' && token.text[1] <= '9');
        // The comma decides between a point and a number: "10,20" becomes a Pair, "10" a Number. A
        // comma in a word that does not start like a number has no such meaning.
        if (numeric && token.text.find(',') != std::string::npos) {
            token.kind = Token::Pair;
            if (!ParsePair(token.text, token.pair)) {
                error = "'" + token.text + "' is not a point X,Y";
                return false;
            }
        } else if (numeric) {
            token.kind = Token::Number;
            if (!ParseNumber(token.text, token.number)) {
                error = "'" + token.text + "' is not a number";
                return false;
            }
        }
        tokens.push_back(std::move(token));
    }
    return true;
}

// ---- Constants ----

#define HV_CONSTANT(name)                                                                                    \
    { #name, int64_t(plat::name) }
// The macro makes the script's name and the platform's name the same by construction. std::less<>
// lets Word look up a string_view without building a string, and IsName refuses these names for
// kept results, so a script cannot shadow one.
const std::map<std::string, int64_t, std::less<>> kConstants = {
    // Stock objects.
    HV_CONSTANT(WHITE_BRUSH),
    HV_CONSTANT(LTGRAY_BRUSH),
    HV_CONSTANT(GRAY_BRUSH),
    HV_CONSTANT(DKGRAY_BRUSH),
    HV_CONSTANT(BLACK_BRUSH),
    HV_CONSTANT(NULL_BRUSH),
    HV_CONSTANT(HOLLOW_BRUSH),
    HV_CONSTANT(WHITE_PEN),
    HV_CONSTANT(BLACK_PEN),
    HV_CONSTANT(NULL_PEN),
    HV_CONSTANT(OEM_FIXED_FONT),
    HV_CONSTANT(ANSI_FIXED_FONT),
    HV_CONSTANT(ANSI_VAR_FONT),
    HV_CONSTANT(SYSTEM_FONT),
    HV_CONSTANT(DEVICE_DEFAULT_FONT),
    HV_CONSTANT(DEFAULT_PALETTE),
    HV_CONSTANT(SYSTEM_FIXED_FONT),
    HV_CONSTANT(DEFAULT_GUI_FONT),
    HV_CONSTANT(DC_BRUSH),
    HV_CONSTANT(DC_PEN),
    // Pens, brushes, hatches.
    HV_CONSTANT(PS_SOLID),
    HV_CONSTANT(PS_DASH),
    HV_CONSTANT(PS_DOT),
    HV_CONSTANT(PS_DASHDOT),
    HV_CONSTANT(PS_DASHDOTDOT),
    HV_CONSTANT(PS_NULL),
    HV_CONSTANT(PS_INSIDEFRAME),
    HV_CONSTANT(PS_ALTERNATE),
    HV_CONSTANT(PS_ENDCAP_ROUND),
    HV_CONSTANT(PS_ENDCAP_SQUARE),
    HV_CONSTANT(PS_ENDCAP_FLAT),
    HV_CONSTANT(PS_JOIN_ROUND),
    HV_CONSTANT(PS_JOIN_BEVEL),
    HV_CONSTANT(PS_JOIN_MITER),
    HV_CONSTANT(PS_COSMETIC),
    HV_CONSTANT(PS_GEOMETRIC),
    HV_CONSTANT(BS_SOLID),
    HV_CONSTANT(BS_NULL),
    HV_CONSTANT(BS_HATCHED),
    HV_CONSTANT(HS_HORIZONTAL),
    HV_CONSTANT(HS_VERTICAL),
    HV_CONSTANT(HS_FDIAGONAL),
    HV_CONSTANT(HS_BDIAGONAL),
    HV_CONSTANT(HS_CROSS),
    HV_CONSTANT(HS_DIAGCROSS),
    // Raster operations.
    HV_CONSTANT(R2_BLACK),
    HV_CONSTANT(R2_NOTMERGEPEN),
    HV_CONSTANT(R2_MASKNOTPEN),
    HV_CONSTANT(R2_NOTCOPYPEN),
    HV_CONSTANT(R2_MASKPENNOT),
    HV_CONSTANT(R2_NOT),
    HV_CONSTANT(R2_XORPEN),
    HV_CONSTANT(R2_NOTMASKPEN),
    HV_CONSTANT(R2_MASKPEN),
    HV_CONSTANT(R2_NOTXORPEN),
    HV_CONSTANT(R2_NOP),
    HV_CONSTANT(R2_MERGENOTPEN),
    HV_CONSTANT(R2_COPYPEN),
    HV_CONSTANT(R2_MERGEPENNOT),
    HV_CONSTANT(R2_MERGEPEN),
    HV_CONSTANT(R2_WHITE),
    HV_CONSTANT(SRCCOPY),
    HV_CONSTANT(SRCPAINT),
    HV_CONSTANT(SRCAND),
    HV_CONSTANT(SRCINVERT),
    HV_CONSTANT(SRCERASE),
    HV_CONSTANT(NOTSRCCOPY),
    HV_CONSTANT(NOTSRCERASE),
    HV_CONSTANT(MERGECOPY),
    HV_CONSTANT(MERGEPAINT),
    HV_CONSTANT(PATCOPY),
    HV_CONSTANT(PATPAINT),
    HV_CONSTANT(PATINVERT),
    HV_CONSTANT(DSTINVERT),
    HV_CONSTANT(BLACKNESS),
    HV_CONSTANT(WHITENESS),
    // Modes.
    HV_CONSTANT(TRANSPARENT),
    HV_CONSTANT(OPAQUE),
    HV_CONSTANT(ALTERNATE),
    HV_CONSTANT(WINDING),
    HV_CONSTANT(BLACKONWHITE),
    HV_CONSTANT(WHITEONBLACK),
    HV_CONSTANT(COLORONCOLOR),
    HV_CONSTANT(HALFTONE),
    HV_CONSTANT(AD_COUNTERCLOCKWISE),
    HV_CONSTANT(AD_CLOCKWISE),
    HV_CONSTANT(MM_TEXT),
    HV_CONSTANT(MM_LOMETRIC),
    HV_CONSTANT(MM_HIMETRIC),
    HV_CONSTANT(MM_LOENGLISH),
    HV_CONSTANT(MM_HIENGLISH),
    HV_CONSTANT(MM_TWIPS),
    HV_CONSTANT(MM_ISOTROPIC),
    HV_CONSTANT(MM_ANISOTROPIC),
    HV_CONSTANT(RGN_AND),
    HV_CONSTANT(RGN_OR),
    HV_CONSTANT(RGN_XOR),
    HV_CONSTANT(RGN_DIFF),
    HV_CONSTANT(RGN_COPY),
    // Fonts and text.
    HV_CONSTANT(FW_DONTCARE),
    HV_CONSTANT(FW_THIN),
    HV_CONSTANT(FW_LIGHT),
    HV_CONSTANT(FW_NORMAL),
    HV_CONSTANT(FW_MEDIUM),
    HV_CONSTANT(FW_SEMIBOLD),
    HV_CONSTANT(FW_BOLD),
    HV_CONSTANT(FW_HEAVY),
    HV_CONSTANT(ANSI_CHARSET),
    HV_CONSTANT(DEFAULT_CHARSET),
    HV_CONSTANT(SYMBOL_CHARSET),
    HV_CONSTANT(GB2312_CHARSET),
    HV_CONSTANT(OEM_CHARSET),
    HV_CONSTANT(OUT_DEFAULT_PRECIS),
    HV_CONSTANT(CLIP_DEFAULT_PRECIS),
    HV_CONSTANT(DEFAULT_QUALITY),
    HV_CONSTANT(NONANTIALIASED_QUALITY),
    HV_CONSTANT(ANTIALIASED_QUALITY),
    HV_CONSTANT(DEFAULT_PITCH),
    HV_CONSTANT(FIXED_PITCH),
    HV_CONSTANT(VARIABLE_PITCH),
    HV_CONSTANT(FF_DONTCARE),
    HV_CONSTANT(FF_ROMAN),
    HV_CONSTANT(FF_SWISS),
    HV_CONSTANT(FF_MODERN),
    HV_CONSTANT(TA_NOUPDATECP),
    HV_CONSTANT(TA_UPDATECP),
    HV_CONSTANT(TA_LEFT),
    HV_CONSTANT(TA_RIGHT),
    HV_CONSTANT(TA_CENTER),
    HV_CONSTANT(TA_TOP),
    HV_CONSTANT(TA_BOTTOM),
    HV_CONSTANT(TA_BASELINE),
    HV_CONSTANT(DT_TOP),
    HV_CONSTANT(DT_LEFT),
    HV_CONSTANT(DT_CENTER),
    HV_CONSTANT(DT_RIGHT),
    HV_CONSTANT(DT_VCENTER),
    HV_CONSTANT(DT_BOTTOM),
    HV_CONSTANT(DT_WORDBREAK),
    HV_CONSTANT(DT_SINGLELINE),
    HV_CONSTANT(DT_EXPANDTABS),
    HV_CONSTANT(DT_NOCLIP),
    HV_CONSTANT(DT_EXTERNALLEADING),
    HV_CONSTANT(DT_CALCRECT),
    HV_CONSTANT(DT_NOPREFIX),
    HV_CONSTANT(DT_PATH_ELLIPSIS),
    HV_CONSTANT(DT_END_ELLIPSIS),
    HV_CONSTANT(DT_HIDEPREFIX),
    HV_CONSTANT(ETO_OPAQUE),
    HV_CONSTANT(ETO_CLIPPED),
    // Edges.
    HV_CONSTANT(BDR_RAISEDOUTER),
    HV_CONSTANT(BDR_SUNKENOUTER),
    HV_CONSTANT(BDR_RAISEDINNER),
    HV_CONSTANT(BDR_SUNKENINNER),
    HV_CONSTANT(EDGE_RAISED),
    HV_CONSTANT(EDGE_SUNKEN),
    HV_CONSTANT(EDGE_ETCHED),
    HV_CONSTANT(EDGE_BUMP),
    HV_CONSTANT(BF_LEFT),
    HV_CONSTANT(BF_TOP),
    HV_CONSTANT(BF_RIGHT),
    HV_CONSTANT(BF_BOTTOM),
    HV_CONSTANT(BF_TOPLEFT),
    HV_CONSTANT(BF_BOTTOMRIGHT),
    HV_CONSTANT(BF_RECT),
    HV_CONSTANT(BF_MIDDLE),
    HV_CONSTANT(BF_SOFT),
    HV_CONSTANT(BF_ADJUST),
    HV_CONSTANT(BF_FLAT),
    HV_CONSTANT(BF_MONO),
    // System colours.
    HV_CONSTANT(COLOR_WINDOW),
    HV_CONSTANT(COLOR_WINDOWTEXT),
    HV_CONSTANT(COLOR_WINDOWFRAME),
    HV_CONSTANT(COLOR_BTNFACE),
    HV_CONSTANT(COLOR_BTNSHADOW),
    HV_CONSTANT(COLOR_BTNTEXT),
    HV_CONSTANT(COLOR_BTNHIGHLIGHT),
    HV_CONSTANT(COLOR_3DDKSHADOW),
    HV_CONSTANT(COLOR_3DLIGHT),
    HV_CONSTANT(COLOR_HIGHLIGHT),
    HV_CONSTANT(COLOR_HIGHLIGHTTEXT),
    HV_CONSTANT(COLOR_GRAYTEXT),
    HV_CONSTANT(COLOR_INFOTEXT),
    HV_CONSTANT(COLOR_INFOBK),
};
#undef HV_CONSTANT

// ---- Calls ----

struct Arg {
    // Holds the value for the kinds i, u and h alike; text, points and rect serve s, p and r. Just
    // the member that fits the argument's kind is filled, and the others keep their defaults.
    int64_t n = 0;
    std::string text;
    std::vector<POINT> points;
    RECT rect{0, 0, 0, 0};
};
using Args = std::vector<Arg>;

// What a call answers when it failed.
enum class Fails { Never, OnZero, OnInvalidColor, OnGdiError };

// One row of the call table. Parse makes one Arg for each letter of kinds, and run reads them by
// the same index, so the letters, the names in params and the indexes in run have to agree.
struct Call {
    const char* name;
    // One letter an argument: i int, u unsigned (colours, ROPs, flags),
    // h handle, r rectangle, p points, s text.
    const char* kinds;
    // Separated by single blanks, one name to a letter of kinds; a rectangle or a list of points
    // counts as one. ParamName depends on this layout.
    const char* params; // their names, for messages
    Fails fails;
    // A plain function pointer, so the lambdas in the table cannot capture anything; the output's
    // DC comes in as an argument. Results of different types are widened to int64_t so that they
    // can be kept or passed on.
    int64_t (*run)(HDC dc, const Args& a);
};

// A number written in the script has been checked to fit 32 bits by Number before this narrows it.
int I(const Args& a, size_t k) {
    return int(a[k].n);
}
// Negative numbers are admitted for this kind and wrap, so -1 becomes 0xFFFFFFFF.
UINT U(const Args& a, size_t k) {
    return UINT(a[k].n);
}
// The inverse of Handle: a handle travels through the script as an integer, in a nested result or
// under a kept name, and becomes a pointer again here. The number 0 gives the null handle.
template <class H> H Hd(const Args& a, size_t k) {
    return reinterpret_cast<H>(uintptr_t(a[k].n));
}
int64_t Handle(const void* h) {
    return int64_t(reinterpret_cast<uintptr_t>(h));
}
int Count(const Args& a, size_t k) {
    return int(a[k].points.size());
}

// The calls a script can make, found by name in FindCall and listed in this order in the help. A
// new call is a new row, with no other code to change as long as its arguments fit the existing
// kinds. Fails::Never is for calls where zero can be a good answer, such as RGB 0 0 0, which is
// black.
const Call kCalls[] = {
    // Objects.
    {"GetStockObject", "i", "index", Fails::OnZero, [](HDC, const Args& a) { return Handle(GetStockObject(I(a, 0))); }},
    {"SelectObject", "h", "object", Fails::OnZero,
     [](HDC dc, const Args& a) { return Handle(SelectObject(dc, Hd<HGDIOBJ>(a, 0))); }},
    {"DeleteObject", "h", "object", Fails::OnZero,
     [](HDC, const Args& a) { return int64_t(DeleteObject(Hd<HGDIOBJ>(a, 0))); }},
    {"CreatePen", "iiu", "style width color", Fails::OnZero,
     [](HDC, const Args& a) { return Handle(CreatePen(I(a, 0), I(a, 1), U(a, 2))); }},
    {"CreateSolidBrush", "u", "color", Fails::OnZero,
     [](HDC, const Args& a) { return Handle(CreateSolidBrush(U(a, 0))); }},
    {"CreateHatchBrush", "iu", "hatch color", Fails::OnZero,
     [](HDC, const Args& a) { return Handle(CreateHatchBrush(I(a, 0), U(a, 1))); }},
    {"CreateFont", "iiiiiuuuuuuuus",
     "height width escapement orientation weight italic underline strikeout charset outprecision "
     "clipprecision quality pitchandfamily face",
     Fails::OnZero,
     [](HDC, const Args& a) {
         // Five signed numbers, eight unsigned ones and then the face, which is why the text sits
         // at index 13.
         return Handle(CreateFont(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), U(a, 5), U(a, 6), U(a, 7),
                                  U(a, 8), U(a, 9), U(a, 10), U(a, 11), U(a, 12), a[13].text.c_str()));
     }},
    {"CreateRectRgn", "iiii", "left top right bottom", Fails::OnZero,
     [](HDC, const Args& a) { return Handle(CreateRectRgn(I(a, 0), I(a, 1), I(a, 2), I(a, 3))); }},
    {"CreateEllipticRgn", "iiii", "left top right bottom", Fails::OnZero,
     [](HDC, const Args& a) { return Handle(CreateEllipticRgn(I(a, 0), I(a, 1), I(a, 2), I(a, 3))); }},
    {"CreateRoundRectRgn", "iiiiii", "left top right bottom width height", Fails::OnZero,
     [](HDC, const Args& a) {
         return Handle(CreateRoundRectRgn(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5)));
     }},
    {"CreatePolygonRgn", "pi", "points mode", Fails::OnZero,
     [](HDC, const Args& a) { return Handle(CreatePolygonRgn(a[0].points.data(), Count(a, 0), I(a, 1))); }},
    {"CombineRgn", "hhhi", "dest src1 src2 mode", Fails::OnZero,
     [](HDC, const Args& a) {
         // The answer is the kind of region, where 0 is the error; an empty result has a value of
         // its own and does not stop the script. The destination must be a region that exists
         // already, since the call replaces its contents.
         return int64_t(CombineRgn(Hd<HRGN>(a, 0), Hd<HRGN>(a, 1), Hd<HRGN>(a, 2), I(a, 3)));
     }},
    {"OffsetRgn", "hii", "region dx dy", Fails::OnZero,
     [](HDC, const Args& a) { return int64_t(OffsetRgn(Hd<HRGN>(a, 0), I(a, 1), I(a, 2))); }},
    {"GetSysColorBrush", "i", "index", Fails::OnZero,
     [](HDC, const Args& a) { return Handle(GetSysColorBrush(I(a, 0))); }},
    {"GetSysColor", "i", "index", Fails::Never, [](HDC, const Args& a) { return int64_t(GetSysColor(I(a, 0))); }},
    {"RGB", "iii", "red green blue", Fails::Never,
     [](HDC, const Args& a) { return int64_t(RGB(I(a, 0), I(a, 1), I(a, 2))); }},

    // Attributes.
    {"SetBkColor", "u", "color", Fails::OnInvalidColor,
     [](HDC dc, const Args& a) { return int64_t(SetBkColor(dc, U(a, 0))); }},
    {"SetBkMode", "i", "mode", Fails::OnZero, [](HDC dc, const Args& a) { return int64_t(SetBkMode(dc, I(a, 0))); }},
    {"SetTextColor", "u", "color", Fails::OnInvalidColor,
     [](HDC dc, const Args& a) { return int64_t(SetTextColor(dc, U(a, 0))); }},
    {"SetTextAlign", "u", "align", Fails::OnGdiError,
     [](HDC dc, const Args& a) { return int64_t(SetTextAlign(dc, U(a, 0))); }},
    {"SetROP2", "i", "rop2", Fails::OnZero, [](HDC dc, const Args& a) { return int64_t(SetROP2(dc, I(a, 0))); }},
    {"SetPolyFillMode", "i", "mode", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(SetPolyFillMode(dc, I(a, 0))); }},
    {"SetStretchBltMode", "i", "mode", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(SetStretchBltMode(dc, I(a, 0))); }},
    {"SetArcDirection", "i", "direction", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(SetArcDirection(dc, I(a, 0))); }},
    {"SetBrushOrgEx", "ii", "x y", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(SetBrushOrgEx(dc, I(a, 0), I(a, 1), nullptr)); }},
    {"SetDCBrushColor", "u", "color", Fails::OnInvalidColor,
     [](HDC dc, const Args& a) { return int64_t(SetDCBrushColor(dc, U(a, 0))); }},
    {"SetDCPenColor", "u", "color", Fails::OnInvalidColor,
     [](HDC dc, const Args& a) { return int64_t(SetDCPenColor(dc, U(a, 0))); }},
    {"SaveDC", "", "", Fails::OnZero, [](HDC dc, const Args&) { return int64_t(SaveDC(dc)); }},
    {"RestoreDC", "i", "saved", Fails::OnZero, [](HDC dc, const Args& a) { return int64_t(RestoreDC(dc, I(a, 0))); }},

    // Coordinates and clipping.
    {"SetMapMode", "i", "mode", Fails::OnZero, [](HDC dc, const Args& a) { return int64_t(SetMapMode(dc, I(a, 0))); }},
    {"SetWindowOrgEx", "ii", "x y", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(SetWindowOrgEx(dc, I(a, 0), I(a, 1), nullptr)); }},
    {"SetWindowExtEx", "ii", "x y", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(SetWindowExtEx(dc, I(a, 0), I(a, 1), nullptr)); }},
    {"SetViewportOrgEx", "ii", "x y", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(SetViewportOrgEx(dc, I(a, 0), I(a, 1), nullptr)); }},
    {"SetViewportExtEx", "ii", "x y", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(SetViewportExtEx(dc, I(a, 0), I(a, 1), nullptr)); }},
    {"OffsetWindowOrgEx", "ii", "dx dy", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(OffsetWindowOrgEx(dc, I(a, 0), I(a, 1), nullptr)); }},
    {"OffsetViewportOrgEx", "ii", "dx dy", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(OffsetViewportOrgEx(dc, I(a, 0), I(a, 1), nullptr)); }},
    {"SelectClipRgn", "h", "region", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(SelectClipRgn(dc, Hd<HRGN>(a, 0))); }},
    {"IntersectClipRect", "iiii", "left top right bottom", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(IntersectClipRect(dc, I(a, 0), I(a, 1), I(a, 2), I(a, 3))); }},
    {"ExcludeClipRect", "iiii", "left top right bottom", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(ExcludeClipRect(dc, I(a, 0), I(a, 1), I(a, 2), I(a, 3))); }},

    // Lines and figures.
    {"SetPixel", "iiu", "x y color", Fails::Never,
     [](HDC dc, const Args& a) { return int64_t(SetPixel(dc, I(a, 0), I(a, 1), U(a, 2))); }},
    {"MoveToEx", "ii", "x y", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(MoveToEx(dc, I(a, 0), I(a, 1), nullptr)); }},
    {"LineTo", "ii", "x y", Fails::OnZero, [](HDC dc, const Args& a) { return int64_t(LineTo(dc, I(a, 0), I(a, 1))); }},
    {"Polyline", "p", "points", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(Polyline(dc, a[0].points.data(), Count(a, 0))); }},
    {"PolylineTo", "p", "points", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(PolylineTo(dc, a[0].points.data(), DWORD(Count(a, 0)))); }},
    {"Polygon", "p", "points", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(Polygon(dc, a[0].points.data(), Count(a, 0))); }},
    {"Rectangle", "iiii", "left top right bottom", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(Rectangle(dc, I(a, 0), I(a, 1), I(a, 2), I(a, 3))); }},
    {"Ellipse", "iiii", "left top right bottom", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(Ellipse(dc, I(a, 0), I(a, 1), I(a, 2), I(a, 3))); }},
    {"RoundRect", "iiiiii", "left top right bottom width height", Fails::OnZero,
     [](HDC dc, const Args& a) {
         return int64_t(RoundRect(dc, I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5)));
     }},
    {"Arc", "iiiiiiii", "left top right bottom xstart ystart xend yend", Fails::OnZero,
     [](HDC dc, const Args& a) {
         return int64_t(Arc(dc, I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7)));
     }},
    {"ArcTo", "iiiiiiii", "left top right bottom xstart ystart xend yend", Fails::OnZero,
     [](HDC dc, const Args& a) {
         return int64_t(ArcTo(dc, I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7)));
     }},
    {"Pie", "iiiiiiii", "left top right bottom xstart ystart xend yend", Fails::OnZero,
     [](HDC dc, const Args& a) {
         return int64_t(Pie(dc, I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7)));
     }},
    {"Chord", "iiiiiiii", "left top right bottom xstart ystart xend yend", Fails::OnZero,
     [](HDC dc, const Args& a) {
         return int64_t(Chord(dc, I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7)));
     }},
    {"FillRect", "rh", "rect brush", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(FillRect(dc, &a[0].rect, Hd<HBRUSH>(a, 1))); }},
    {"FrameRect", "rh", "rect brush", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(FrameRect(dc, &a[0].rect, Hd<HBRUSH>(a, 1))); }},
    {"InvertRect", "r", "rect", Fails::OnZero, [](HDC dc, const Args& a) { return int64_t(InvertRect(dc, &a[0].rect)); }},
    {"DrawFocusRect", "r", "rect", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(DrawFocusRect(dc, &a[0].rect)); }},
    {"DrawEdge", "ruu", "rect edge flags", Fails::OnZero,
     [](HDC dc, const Args& a) {
         // DrawEdge can write the shrunken rectangle back, with BF_ADJUST for one, and the
         // arguments are const, so it gets a copy that is then dropped.
         RECT r = a[0].rect;
         return int64_t(DrawEdge(dc, &r, U(a, 1), U(a, 2)));
     }},
    {"FillRgn", "hh", "region brush", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(FillRgn(dc, Hd<HRGN>(a, 0), Hd<HBRUSH>(a, 1))); }},
    {"PaintRgn", "h", "region", Fails::OnZero, [](HDC dc, const Args& a) { return int64_t(PaintRgn(dc, Hd<HRGN>(a, 0))); }},
    {"InvertRgn", "h", "region", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(InvertRgn(dc, Hd<HRGN>(a, 0))); }},
    {"FrameRgn", "hhii", "region brush width height", Fails::OnZero,
     [](HDC dc, const Args& a) {
         return int64_t(FrameRgn(dc, Hd<HRGN>(a, 0), Hd<HBRUSH>(a, 1), I(a, 2), I(a, 3)));
     }},

    // Blocks.
    {"PatBlt", "iiiiu", "x y width height rop", Fails::OnZero,
     [](HDC dc, const Args& a) { return int64_t(PatBlt(dc, I(a, 0), I(a, 1), I(a, 2), I(a, 3), U(a, 4))); }},
    {"BitBlt", "iiiihiiu", "x y width height source xsource ysource rop", Fails::OnZero,
     [](HDC dc, const Args& a) {
         // The source is a handle argument like others, and the word DC gives the output's own DC,
         // so a script can copy one part of its drawing to another.
         return int64_t(BitBlt(dc, I(a, 0), I(a, 1), I(a, 2), I(a, 3), Hd<HDC>(a, 4), I(a, 5), I(a, 6), U(a, 7)));
     }},
    {"StretchBlt", "iiiihiiiiu", "x y width height source xsource ysource sourcewidth sourceheight rop",
     Fails::OnZero,
     [](HDC dc, const Args& a) {
         return int64_t(StretchBlt(dc, I(a, 0), I(a, 1), I(a, 2), I(a, 3), Hd<HDC>(a, 4), I(a, 5), I(a, 6),
                                   I(a, 7), I(a, 8), U(a, 9)));
     }},

    // Text.
    {"TextOut", "iis", "x y text", Fails::OnZero,
     [](HDC dc, const Args& a) {
         // The length is passed explicitly, so the text does not depend on a terminator.
         return int64_t(TextOut(dc, I(a, 0), I(a, 1), a[2].text.data(), int(a[2].text.size())));
     }},
    {"ExtTextOut", "iiurs", "x y options rect text", Fails::OnZero,
     [](HDC dc, const Args& a) {
         // The rectangle is handed over even when the options do not use it, so the script always
         // has to write its four numbers. The null at the end leaves the spacing of the characters
         // to the font.
         return int64_t(ExtTextOut(dc, I(a, 0), I(a, 1), U(a, 2), &a[3].rect, a[4].text.data(),
                                   UINT(a[4].text.size()), nullptr));
     }},
    {"DrawText", "sru", "text rect format", Fails::Never,
     [](HDC dc, const Args& a) {
         // A copy, because DrawText with DT_CALCRECT writes the measured rectangle back. The
         // measurement itself is lost to the script; what it can keep is the returned height.
         RECT r = a[1].rect;
         return int64_t(DrawText(dc, a[0].text.data(), int(a[0].text.size()), &r, U(a, 2)));
     }},
};

// An exact match, case included. Null is an ordinary answer: ParseArg uses it to tell a nested
// call from a constant, and IsName to see that a name is free.
const Call* FindCall(std::string_view name) {
    for (const Call& c : kCalls)
        if (name == c.name)
            return &c;
    return nullptr;
}

// The name of argument k of a call, from its list of names.
std::string ParamName(const Call& call, size_t k) {
    // Drops k names from the front and returns the next. For CreatePen and k = 1, "style width
    // color" shrinks to "width color" and gives "width"; past the last name the result is empty.
    std::string_view names = call.params;
    for (size_t i = 0; i < k; ++i) {
        size_t blank = names.find(' ');
        names = blank == std::string_view::npos ? std::string_view() : names.substr(blank + 1);
    }
    return std::string(names.substr(0, names.find(' ')));
}

// The inner test avoids a trailing blank for a call without arguments, such as SaveDC.
std::string Usage(const Call& call) {
    return std::string(call.name) + (*call.params ? " " : "") + call.params;
}

// The two special failure values are 32 bits with all bits set, so the widened result is cut back
// to 32 bits before comparing; it then does not matter how it was extended.
bool Failed(Fails fails, int64_t result) {
    switch (fails) {
    case Fails::OnZero:
        return result == 0;
    case Fails::OnInvalidColor:
        return uint32_t(result) == CLR_INVALID;
    case Fails::OnGdiError:
        return uint32_t(result) == GDI_ERROR;
    case Fails::Never:
        break;
    }
    return false;
}

// ---- The parser of one line ----

// A call with its arguments, parsed before anything runs, so that a line
// with a mistake anywhere draws nothing.
struct Node {
    // Points into kCalls, which lives as long as the program. Parse sets it before it reads the
    // first argument.
    const Call* call = nullptr;
    Args args;
    // The matching entry in args is a placeholder whose n stays 0 until Execute has run the inner
    // call.
    std::vector<std::pair<size_t, Node>> nested; // arguments that are calls, by index
};

// Parses and runs one line, and is made afresh for it. It holds references to the tokens and to
// the names, so both must outlive it. Parsing moves at_ through the tokens and builds a tree of
// Nodes; only a tree that used up the whole line is executed.
class LineRunner {
public:
    LineRunner(HDC dc, std::map<std::string, int64_t, std::less<>>& names, const std::vector<Token>& tokens)
        : dc_(dc), names_(names), tokens_(tokens) {}

    // The tokens must not be empty, which RunScript checks, because Parse reads the current token
    // without looking at the count.
    bool Run(std::string& error) {
        std::string keep;
        // The '=' has to be a word of its own: "pen = CreatePen ..." keeps a result, while
        // "pen=CreatePen" is a single word and ends as an unknown call.
        if (tokens_.size() >= 2 && tokens_[1].kind == Token::Word && tokens_[1].text == "=") {
            keep = tokens_[0].text;
            if (tokens_[0].kind != Token::Word || !IsName(keep)) {
                error = "'" + keep + "' cannot name a result (a name is letters, digits and '_', " +
                        "not a call or constant)";
                return false;
            }
            at_ = 2;
            // Checked here because Parse expects a token at at_; "brush =" alone would leave none.
            if (at_ == tokens_.size()) {
                error = "'" + keep + " =' needs a call";
                return false;
            }
        }
        Node node;
        if (!Parse(node, error))
            return false;
        // Tokens left over are an error, found before Execute, so "LineTo 1 2 3" draws nothing
        // rather than ignoring the 3.
        if (at_ < tokens_.size()) {
            error = "'" + tokens_[at_].text + "' is one argument too many";
            return false;
        }
        int64_t result = 0;
        if (!Execute(node, result, error))
            return false;
        // Reached only when the call succeeded, so a name never holds a failure value the table
        // knows of. Using a name again replaces its number and does not delete the object it stood
        // for.
        if (!keep.empty())
            names_[keep] = result;
        return true;
    }

private:
    // Refuses words that already mean something: DC, the calls and the constants. That keeps the
    // order in which Word and ParseArg look things up from hiding a kept result.
    bool IsName(const std::string& word) const {
        if (word.empty() || word == "DC" || FindCall(word) || kConstants.count(word))
            return false;
        for (char c : word)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
                return false;
        return !(word[0] >= '0' && word[0] <= '9');
    }

    // Nested calls first, then the call itself.
    bool Execute(Node& node, int64_t& result, std::string& error) {
        // Inner calls run in the order of the arguments, and each result lands in the slot that
        // waits for it. For "SelectObject CreatePen PS_SOLID 3 0x0000FF", the pen is made first,
        // its handle goes to args[0].n, and then SelectObject runs. What an inner call has done
        // stays done when the outer one fails.
        for (auto& [index, inner] : node.nested)
            if (!Execute(inner, node.args[index].n, error))
                return false;
        result = node.call->run(dc_, node.args);
        // An inner failure stops the line here, so an outer call is not run with, say, a null pen.
        if (Failed(node.call->fails, result)) {
            error = std::string(node.call->name) + " failed";
            return false;
        }
        return true;
    }

    // The call at the current token with its arguments.
    bool Parse(Node& node, std::string& error) {
        // Needs at_ to be inside the tokens: Run makes sure of it for the line's own call, and the
        // loop below for a nested one.
        const Token& head = tokens_[at_];
        const Call* call = head.kind == Token::Word ? FindCall(head.text) : nullptr;
        if (!call) {
            error = head.kind == Token::Word ? "unknown call '" + head.text + "'"
                                             : "a line starts with a call, not '" + head.text + "'";
            return false;
        }
        ++at_;
        node.call = call;
        // The letters say how many arguments to take, which is why nested calls need no brackets.
        // In "CreateSolidBrush RGB 255 255 0", the one u starts RGB, RGB takes three numbers, and
        // the outer call is complete.
        for (size_t k = 0; call->kinds[k]; ++k) {
            Arg arg;
            // Guarantees ParseArg at least one token to look at and quote in its messages.
            if (at_ == tokens_.size()) {
                error =
                    std::string(call->name) + " wants '" + ParamName(*call, k) + "' (" + Usage(*call) + ")";
                return false;
            }
            if (!ParseArg(node, k, arg, error))
                return false;
            // Pushed for nested calls as well, so that the position in args equals k, the index
            // stored in nested.
            node.args.push_back(std::move(arg));
        }
        return true;
    }

    // Reads argument k at the current token and moves at_ past it. A list of points or a rectangle
    // takes several tokens; a nested call takes its own arguments too.
    bool ParseArg(Node& node, size_t k, Arg& arg, std::string& error) {
        const Call& call = *node.call;
        char kind = call.kinds[k];
        const std::string param = ParamName(call, k);
        switch (kind) {
        case 's':
            if (tokens_[at_].kind != Token::String) {
                error = std::string(call.name) + " wants '" + param + "' as text in double quotes, not '" +
                        tokens_[at_].text + "'";
                return false;
            }
            arg.text = tokens_[at_++].text;
            return true;
        case 'p':
            // Takes points as long as they come and leaves the first other token for the next
            // argument: in "CreatePolygonRgn 0,0 10,0 5,8 WINDING" the mode is still there after
            // three points. When none was found, at_ has not moved, so the message can quote the
            // token.
            while (at_ < tokens_.size() && tokens_[at_].kind == Token::Pair)
                arg.points.push_back(tokens_[at_++].pair);
            if (arg.points.empty()) {
                error = std::string(call.name) + " wants '" + param + "' as X,Y words, not '" +
                        tokens_[at_].text + "'";
                return false;
            }
            return true;
        case 'r': {
            // The four sides go straight to Number, so constants and kept results work as sides
            // but nested calls do not. Each is held to the range of 'i', which makes the narrowing
            // to int32_t below lossless.
            int64_t side[4];
            static const char* const kSides[] = {"left", "top", "right", "bottom"};
            for (int s = 0; s < 4; ++s) {
                // The check in Parse covers the first side only, so a line that ends inside the
                // rectangle is caught here, with the name of the side it lacks.
                if (at_ == tokens_.size()) {
                    error = std::string(call.name) + " wants the rectangle's " + kSides[s] + " (" +
                            Usage(call) + ")";
                    return false;
                }
                if (!Number(call, param + " " + kSides[s], 'i', side[s], error))
                    return false;
            }
            arg.rect = RECT{int32_t(side[0]), int32_t(side[1]), int32_t(side[2]), int32_t(side[3])};
            return true;
        }
        default:
            // The kinds i, u and h come here. A call's name is tried before a constant or a kept
            // result; its value is not known yet, so arg.n stays 0 and the inner node is filed
            // under k for Execute.
            if (tokens_[at_].kind == Token::Word && FindCall(tokens_[at_].text)) {
                Node inner;
                if (!Parse(inner, error))
                    return false;
                node.nested.emplace_back(k, std::move(inner));
                return true;
            }
            return Number(call, param, kind, arg.n, error);
        }
    }

    // A number, constant or name, checked against the range of its kind.
    bool Number(const Call& call, const std::string& param, char kind, int64_t& value, std::string& error) {
        const Token& t = tokens_[at_];
        if (t.kind == Token::Number) {
            value = t.number;
        } else if (t.kind == Token::Word) {
            if (!Word(t.text, kind, value, error))
                return false;
        } else {
            error = std::string(call.name) + " wants '" + param + "' as a number, not '" + t.text + "'";
            return false;
        }
        ++at_;
        // An i must fit a signed 32-bit number. A u may be negative or go up to 4294967295, so
        // both -1 and 0xFFFFFFFF pass. A handle is not limited, as a pointer may need all 64 bits.
        bool fits = kind == 'i'   ? value >= INT32_MIN && value <= INT32_MAX
                    : kind == 'u' ? value >= INT32_MIN && value <= int64_t(UINT32_MAX)
                                  : true;
        if (!fits) {
            error = std::string(call.name) + ": " + std::to_string(value) + " is out of range for '" + param +
                    "'";
            return false;
        }
        return true;
    }

    // Constants joined by '|', a kept result, or DC.
    bool Word(const std::string& word, char kind, int64_t& value, std::string& error) {
        // For a handle, DC and the kept results come first. A word found in neither goes on to the
        // loop below, which lets constants through as well.
        if (kind == 'h') {
            if (word == "DC") {
                value = Handle(dc_);
                return true;
            }
            auto kept = names_.find(word);
            if (kept != names_.end()) {
                value = kept->second;
                return true;
            }
        }
        value = 0;
        size_t start = 0;
        // Takes the word apart at each '|' and ors the parts: DT_CENTER|DT_SINGLELINE gives 1 |
        // 0x20 = 0x21 with the usual Windows values. The <= lets a trailing '|' produce one more,
        // empty part, which is then refused as an unknown name.
        while (start <= word.size()) {
            size_t bar = word.find('|', start);
            std::string_view part =
                std::string_view(word).substr(start, bar == std::string::npos ? bar : bar - start);
            int64_t v = 0;
            auto constant = kConstants.find(part);
            // A part may be a constant, a kept result or a number, tried in that order. Numbers
            // occur here only beside names, as in PS_DASH|0x100, because a word that starts with a
            // digit was made a Number or refused by Tokenize.
            if (constant != kConstants.end())
                v = constant->second;
            else if (auto kept = names_.find(part); kept != names_.end())
                v = kept->second;
            else if (!ParseNumber(part, v)) {
                error = "unknown name '" + std::string(part) + "'";
                return false;
            }
            value |= v;
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        return true;
    }

    // The output's DC. It is borrowed: the caller of RunScript opens and closes it.
    HDC dc_;
    // Shared by the lines of one script, which is how a result kept on one line reaches a later
    // one.
    std::map<std::string, int64_t, std::less<>>& names_;
    const std::vector<Token>& tokens_;
    // The next token to read; it only moves forward, so nothing is parsed twice.
    size_t at_ = 0;
};

} // namespace

// One indented line for each row of kCalls, so the help follows the table by itself.
std::string ScriptCallList() {
    std::string list;
    for (const Call& call : kCalls)
        list += "  " + Usage(call) + "\n";
    return list;
}

bool RunScript(HDC dc, std::string_view script, ScriptError& error) {
    std::map<std::string, int64_t, std::less<>> names;
    int line = 0;
    size_t start = 0;
    while (start < script.size()) {
        size_t end = script.find('\n', start);
        // The last line may end without a line break.
        if (end == std::string_view::npos)
            end = script.size();
        std::string_view text = script.substr(start, end - start);
        // After a last line without a line break this is one past the size, which the loop
        // condition takes as the end.
        start = end + 1;
        // Counted from 1 and before the line is examined, blank and comment lines included, so the
        // number matches what an editor shows.
        ++line;
        std::vector<Token> tokens;
        std::string message;
        // Tokenize must succeed first, as it leaves a partial list when it fails. A line without
        // tokens never reaches LineRunner, which needs at least one.
        if (!Tokenize(text, tokens, message) ||
            (!tokens.empty() && !LineRunner(dc, names, tokens).Run(message))) {
            error = ScriptError{line, message};
            return false;
        }
    }
    return true;
}

} // namespace hvhost::gdi
