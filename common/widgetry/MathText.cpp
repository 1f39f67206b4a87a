// The math-text model: elements and arrays, their copies, their plain text
// and attributes, and the building of an array from markup text.
#include <widgetry/MathText.h>

#include "MathTextInternal.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include <drawcore/Fonts.h>
#include <drawcore/drawcore.h>
#include <platform/base/Text.h>
#include <platform/mfc/AfxTime.h>
#include <platform/ui/Clipboard.h>
#include <platform/ui/Window.h>
#include <widgetry/HvcDC.h>
#include <widgetry/widgetry.h>

namespace hvc {

using plat::CObject;
using plat::CString;

namespace mtx {

namespace {

// DecodeChar looks bytes up here as b - 0x80, so the table serves 0x80 to 0x9F; single bytes from
// 0xA0 up stand for their own code.
constexpr uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

// Reads p[0] without a test, so left must be at least 1. The result's bytes is 1 or more in every
// case, which is what lets the loop in MarkupReader::Read advance. Bytes that do not form a valid
// UTF-8 sequence are taken one at a time.
DecodedChar DecodeChar(const unsigned char* p, size_t left) {
    const unsigned b = p[0];
    // The answer for a byte on its own, worked out first because every failed check below falls
    // back to it.
    const DecodedChar single{b >= 0x80 && b < 0xA0 ? int32_t(kCp1252High[b - 0x80]) : int32_t(b), 1};
    if (b < 0x80)
        return single;
    int n = 0;
    int32_t code = 0, least = 0;
    // The lead byte gives the number of trail bytes, its own payload bits and the least code that
    // needs this length. For C3 A9, n is 1 and code starts at 3; the loop makes it (3 << 6) | 0x29
    // = 0xE9.
    if ((b & 0xE0) == 0xC0)
        n = 1, code = b & 0x1F, least = 0x80;
    else if ((b & 0xF0) == 0xE0)
        n = 2, code = b & 0x0F, least = 0x800;
    else if ((b & 0xF8) == 0xF0 && b <= 0xF4)
        n = 3, code = b & 0x07, least = 0x10000;
    else
        return single;
    // A sequence takes n + 1 bytes, so n >= left means it is cut off by the end of the text. This
    // has to come before the loop, which reads up to p[n].
    if (size_t(n) >= left)
        return single;
    for (int i = 1; i <= n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return single;
        code = (code << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms and surrogates: C0 80 decodes to 0, below its least of 0x80. Just the
    // lead byte is then consumed, and the next call starts at the trail byte.
    if (code < least || !IsScalar(code))
        return single;
    return {code, n + 1};
}

// Takes 64 bits so that a number from markup can be tested before it is narrowed to an element's
// code.
bool IsScalar(int64_t code) {
    return code >= 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

// Code 0 adds nothing, so a line element, which the markup reader gives code 0, yields empty text
// and no NUL gets into the string.
void AppendUtf8(CString& out, int32_t code) {
    if (code <= 0 || !IsScalar(code))
        return;
    char b[4];
    int n = 0;
    if (code < 0x80) {
        b[n++] = char(code);
    } else if (code < 0x800) {
        b[n++] = char(0xC0 | (code >> 6));
        b[n++] = char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // For example 0x20AC: the top four bits give E2, the middle six give 82 and the low six
        // give AC.
        b[n++] = char(0xE0 | (code >> 12));
        b[n++] = char(0x80 | ((code >> 6) & 0x3F));
        b[n++] = char(0x80 | (code & 0x3F));
    } else {
        b[n++] = char(0xF0 | (code >> 18));
        b[n++] = char(0x80 | ((code >> 12) & 0x3F));
        b[n++] = char(0x80 | ((code >> 6) & 0x3F));
        b[n++] = char(0x80 | (code & 0x3F));
    }
    out.Append(b, n);
}

// Grows a to take in b. With flipped set, top is the larger y, so the roles of min and max change
// over for the vertical edges.
void JoinBox(hvs::tagGRECT& a, const hvs::tagGRECT& b, bool flipped) {
    a.left = std::min(a.left, b.left);
    a.right = std::max(a.right, b.right);
    if (flipped) {
        a.top = std::max(a.top, b.top);
        a.bottom = std::min(a.bottom, b.bottom);
    } else {
        a.top = std::min(a.top, b.top);
        a.bottom = std::max(a.bottom, b.bottom);
    }
}

hvs::tagGRECT MovedBox(const hvs::tagGRECT& b, double dx, double dy) {
    return {b.left + dx, b.top + dy, b.right + dx, b.bottom + dy};
}

// Bits 0-1 of alignment choose the horizontal shift, bits 2-3 the vertical one. With alignment 9
// (horizontal 1, vertical 2), a box from 0 to 40 across, top -10 and bottom 2, moves by -20 and -2
// to -20..20 and -12..0, and then by offset.
hvs::tagGRECT PlacedBox(const hvs::tagGRECT& b, int alignment, const hvs::tagGPOINT& offset) {
    const double w = b.right - b.left;
    double dx = 0, dy = 0;
    // The shift is made from the width alone, so whatever b.left was is still part of the result.
    switch (alignment & 3) {
    case 1:
        dx = -w / 2;
        break;
    case 2:
        dx = -w;
        break;
    default:
        break;
    }
    // Value 1 leaves the box where it is vertically; the default alignment of 4 is such a case, so
    // there just the offset counts.
    switch ((alignment >> 2) & 3) {
    case 0:
        dy = -b.top;
        break;
    case 2:
        dy = -b.bottom;
        break;
    case 3:
        dy = -(b.top + b.bottom) / 2;
        break;
    default:
        break;
    }
    return MovedBox(b, dx + offset.x, dy + offset.y);
}

// Gives a box half as wide as it is high, for instance 10 wide for a height of 20. It is centred
// on b.left, ends at b.right or starts at b.left by the horizontal alignment bits. The height is
// taken as an absolute value because top may lie above or below bottom.
hvs::tagGRECT PlaceholderBox(const hvs::tagGRECT& b, int alignment) {
    const double h = std::fabs(b.bottom - b.top);
    hvs::tagGRECT r = b;
    switch (alignment & 3) {
    case 1:
        r.left = b.left - h / 4, r.right = r.left + h / 2;
        break;
    case 2:
        r.left = b.right - h / 2, r.right = b.right;
        break;
    default:
        r.right = b.left + h / 2;
        break;
    }
    return r;
}

// Matches without regard to letter case and writes out just on success, so a caller must not use
// it after false. An empty name or a table without its two functions counts as not found.
bool FindListedFont(const char* name, FONTITEM& out) {
    const IMAFNTAB& t = ImaTable();
    if (name == nullptr || *name == 0 || t.GetFontCount == nullptr || t.GetFontInfo == nullptr)
        return false;
    const int count = t.GetFontCount();
    for (int i = 0; i < count; ++i) {
        _IMAFONTINFO info{};
        if (t.GetFontInfo(i, &info) == 0)
            continue;
        // Ends the name before strcasecmp, which would otherwise run on if the entry filled all
        // its bytes.
        info.face[31] = 0;
        if (strcasecmp(info.face, name) == 0) {
            std::memcpy(out.face, info.face, sizeof out.face);
            out.attributes = int16_t(info.attributes);
            out.pitchAndFamily = int16_t(info.pitchAndFamily);
            return true;
        }
    }
    return false;
}

// Translates style bits into the device's attribute word; the positions differ, so they can't be
// copied across. Style 0x90 gives 7 | 0x20 = 0x27. Of the font's own attributes just the 0x700
// bits are kept, so its low bits have no say.
int TextAttributes(int32_t style, int16_t fontAttributes) {
    int a = (style & 0x10) ? 7 : 4;
    a |= fontAttributes & 0x700;
    if (style & 0x20)
        a |= 0x10;
    if (style & 0x40)
        a |= 0x40;
    if (style & 0x80)
        a |= 0x20;
    return a;
}

} // namespace mtx

namespace {

// ---------------------------------------------------------------------------
// Markup: the attribute state of a run and the scanner.

struct RunState {
    int32_t colour = -1; // -1: not set
    // Zero means that no style word was met, and Add then leaves the bundle's flags in force.
    int32_t style = 0;
    // Makes Add replace the bundle's flags by 0. Style words in the same state still win over it,
    // whichever came first.
    bool plain = false;
    int32_t baseline = 0; // percent of the base height, upward
    std::string face;     // empty: not set
    int32_t size = 100;   // percent
};

int32_t Saturate(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Without digits number stays 0, so hasNumber is needed to tell a missing number from a written
// zero.
struct Directive {
    std::string word; // lower-cased letters
    int64_t number = 0;
    bool hasNumber = false;
};

// Splits letters, an optional sign and digits: "fs150" gives word "fs" and number 150. Whatever
// follows the digits is ignored, and a text that starts with no letter gives an empty word, which
// Apply matches to nothing.
Directive ParseDirective(std::string_view text) {
    Directive d;
    size_t i = 0;
    while (i < text.size() && ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z')))
        d.word += char(text[i++] | 0x20);
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        d.hasNumber = true;
        // Saturates rather than wraps.
        d.number = std::min<int64_t>(d.number * 10 + (text[i] - '0'), int64_t(INT32_MAX) + 1);
    }
    if (negative)
        d.number = -d.number;
    // The loop's cap is one above INT32_MAX so that a negated number can reach INT32_MIN; the
    // positive case is brought back to INT32_MAX here.
    d.number = Saturate(d.number);
    return d;
}

struct NamedColour {
    const char* name;
    COLORREF colour;
};
// Names are in lower case because they are compared with Directive::word, which ParseDirective has
// lower-cased.
constexpr NamedColour kColours[] = {
    {"black", plat::RGB(0, 0, 0)},      {"blue", plat::RGB(0, 0, 255)},
    {"green", plat::RGB(0, 255, 0)},    {"cyan", plat::RGB(0, 255, 255)},
    {"red", plat::RGB(255, 0, 0)},      {"magenta", plat::RGB(255, 0, 255)},
    {"yellow", plat::RGB(255, 255, 0)}, {"white", plat::RGB(255, 255, 255)},
    {"gray", plat::RGB(128, 128, 128)},
};

struct StyleWord {
    const char* name;
    int32_t bit;
};
// The bits are those TextAttributes tests, so the two must change together.
constexpr StyleWord kStyles[] = {{"b", 0x10}, {"i", 0x20}, {"ul", 0x80}, {"strike", 0x40}};

enum class RunKind { Letter, Date, Time, Line };

// Turns text into elements appended to the array. The top of stack_ holds the attributes for the
// next element; "{" pushes a copy of it and "}" pops.
class MarkupReader {
public:
    // Pushes the bottom state, which is never popped: stack_.back() is used throughout without a
    // check for empty.
    MarkupReader(CMTXArray& out, const FONTITEM& font, const FONTBUNDLE& bundle)
        : out_(out), font_(font), bundle_(bundle) {
        stack_.emplace_back();
    }

    // Without markup, braces and backslashes are plain letters; line ends and tabs are treated
    // alike in both modes.
    void Read(std::string_view text, bool markup) {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        size_t i = 0;
        while (i < text.size()) {
            const unsigned char c = p[i];
            if (c == '\r' || c == '\n') {
                // A line end (CR LF, or LF alone) returns to the base state.
                stack_.resize(1);
                // The line element takes its attributes from the bottom state. That state is not
                // reset here, so a directive given outside any group carries on into the following
                // lines.
                Add(RunKind::Line, 0);
                // A CR with no LF after it also ends a line and advances by one byte.
                i += (c == '\r' && i + 1 < text.size() && p[i + 1] == '\n') ? 2 : 1;
                continue;
            }
            if (c == '\t') {
                // Nine elements for a tab is also what Build counts on in its size estimate.
                for (int k = 0; k < 9; ++k)
                    Add(RunKind::Letter, ' ');
                ++i;
                continue;
            }
            if (markup && c == '{') {
                // The copy lets directives inside the group change the state while the one beneath
                // stays as it was.
                stack_.push_back(stack_.back());
                ++i;
                continue;
            }
            if (markup && c == '}') {
                if (stack_.size() > 1) {
                    // A group keeps its baseline for what follows.
                    const int32_t baseline = stack_.back().baseline;
                    stack_.pop_back();
                    stack_.back().baseline = baseline;
                }
                ++i;
                continue;
            }
            if (markup && c == '\\') {
                i = Backslash(text, i);
                continue;
            }
            const mtx::DecodedChar d = mtx::DecodeChar(p + i, text.size() - i);
            Add(RunKind::Letter, d.code);
            i += size_t(d.bytes);
        }
    }

private:
    // A backslash at i; answers the index after what it began.
    size_t Backslash(std::string_view text, size_t i) {
        // An escaped brace or backslash becomes a letter and, unlike a directive, takes no
        // following space with it.
        if (i + 1 < text.size() && (text[i + 1] == '{' || text[i + 1] == '}' || text[i + 1] == '\\')) {
            Add(RunKind::Letter, static_cast<unsigned char>(text[i + 1]));
            return i + 2;
        }
        size_t start = i + 1, end;
        // A face name may contain spaces, so it ends at a quote followed by a space. In \f"Abc" x
        // the closing quote is at 6, end is 7 and reading goes on at 8, the x.
        if (start + 1 < text.size() && (text[start] == 'f' || text[start] == 'F') && text[start + 1] == '"') {
            const size_t close = text.find("\" ", start + 2);
            if (close == std::string_view::npos) {
                end = text.size();
                SetFace(text.substr(start + 2));
            } else {
                end = close + 1;
                SetFace(text.substr(start + 2, close - start - 2));
            }
        } else {
            // The directive runs to the next space whatever lies between, so a brace or line end
            // in that stretch has no effect of its own.
            end = text.find(' ', start);
            if (end == std::string_view::npos)
                end = text.size();
            Apply(ParseDirective(text.substr(start, end - start)));
        }
        // Skips just the one space that ends the directive; a second one becomes a letter.
        return end < text.size() ? end + 1 : end;
    }

    void SetFace(std::string_view name) {
        std::string face(name);
        // The name of an unterminated directive may end in its quote.
        if (!face.empty() && face.back() == '"')
            face.pop_back();
        // FindListedFont cuts table names to 31 bytes, so a longer name could not match one.
        plat::Utf8Truncate(face, 31);
        // An empty name unsets the face, and Add goes back to the reader's own font.
        stack_.back().face = face;
    }

    void Apply(const Directive& d) {
        RunState& s = stack_.back();
        const std::string& w = d.word;
        if (w == "fs") {
            // Sizes compound: two "fs50" in a row give 50 and then 25 percent of the base height.
            s.size = mtx::RoundInt(double(s.size) * double(d.number) / 100.0);
        } else if (w == "up" || w == "dn") {
            // The move is a percentage of the current size, kept as a percentage of the base
            // height: at size 50, "up40" raises by 20. The 64-bit arithmetic keeps the product
            // from overflowing before it is saturated.
            const int64_t move = int64_t(d.number) * s.size / 100;
            s.baseline = Saturate(w == "up" ? int64_t(s.baseline) + move : int64_t(s.baseline) - move);
        } else if (w == "plain") {
            s.plain = true;
        } else if (w == "date") {
            Add(RunKind::Date, 0);
        } else if (w == "time") {
            Add(RunKind::Time, 0);
        } else if (w == "rgbr" || w == "rgbg" || w == "rgbb") {
            // Sets one byte of the colour and keeps the other two, with an unset colour counting
            // as 0. "rgbr255" then "rgbg128" gives 0xFF and then 0x80FF. Numbers outside 0 to 255
            // are clamped.
            const int shift = w == "rgbr" ? 0 : w == "rgbg" ? 8 : 16;
            const uint32_t byte = uint32_t(std::clamp<int64_t>(d.number, 0, 255));
            const uint32_t old = s.colour < 0 ? 0u : uint32_t(s.colour);
            s.colour = int32_t((old & ~(0xFFu << shift)) | (byte << shift));
        } else if (w == "a") {
            // Adds a character by its decimal code, so "a233" adds 0xE9. No number, zero,
            // negatives and codes that are not scalar values add nothing.
            if (d.hasNumber && d.number > 0 && mtx::IsScalar(d.number))
                Add(RunKind::Letter, int32_t(d.number));
        } else {
            // Style words add up within a state: "b" and then "i" gives 0x30. No directive clears
            // a bit; the group's end does.
            for (const StyleWord& sw : kStyles)
                if (w == sw.name) {
                    s.style |= sw.bit;
                    return;
                }
            for (const NamedColour& nc : kColours)
                if (w == nc.name) {
                    s.colour = int32_t(nc.colour);
                    return;
                }
            // sp and rp (save and restore position) leave no element, and
            // anything else is ignored.
        }
    }

    // Starts from the bundle and the base font, then lets what the current state has set override
    // them.
    void Add(RunKind kind, int32_t code) {
        const RunState& s = stack_.back();
        CMTXElement e;
        e.color = bundle_.color;
        e.height = bundle_.height;
        e.fontItem = font_;
        e.style = bundle_.flags;
        if (s.colour >= 0)
            e.color = COLORREF(s.colour);
        if (s.plain)
            e.style = 0;
        // Replaces the bundle's flags instead of adding to them: with flags 0x20, "\b " gives 0x10
        // alone. It stands after the plain test so that style words prevail.
        if (s.style != 0)
            e.style = s.style;
        if (s.size != 100)
            e.height = s.size * bundle_.height * 0.01;
        // The baseline counts upward and yOffset has the opposite sign: 30 percent of a height of
        // 20 gives -6.
        e.yOffset = s.baseline != 0 ? s.baseline * bundle_.height * -0.01 : 0.0;
        // A face that is not in the table is passed over without notice, and the element keeps the
        // base font.
        if (!s.face.empty()) {
            FONTITEM listed;
            if (mtx::FindListedFont(s.face.c_str(), listed))
                e.fontItem = listed;
        }
        switch (kind) {
        case RunKind::Line:
            e.kind = MTX_LINE;
            break;
        case RunKind::Date:
            e.kind = MTX_DATE;
            break;
        case RunKind::Time:
            e.kind = MTX_TIME;
            break;
        default:
            e.kind = MTX_LETTER;
            break;
        }
        e.code = code;
        out_.Add(e);
    }

    CMTXArray& out_;
    FONTITEM font_;
    FONTBUNDLE bundle_;
    std::vector<RunState> stack_;
};

// One flag shared by all arrays, reached through SetEditMode and GetEditMode.
bool g_editMode = false;

} // namespace

// ---------------------------------------------------------------------------
// CMTXElement

IMPLEMENT_SERIAL(CMTXElement, CObject, 1)

CMTXElement::CMTXElement() {
    fontItem.attributes = 4;
    fontItem.pitchAndFamily = 0;
}
CMTXElement::CMTXElement(const CMTXElement& other) = default;
CMTXElement& CMTXElement::operator=(const CMTXElement& other) = default;
CMTXElement::~CMTXElement() = default;

// Date and time fields are formatted from the current time at each call, so two calls on one
// element may differ. A kind outside the four throws.
CString CMTXElement::GetText() const {
    CString text;
    switch (kind) {
    case MTX_LETTER:
    case MTX_LINE:
        mtx::AppendUtf8(text, code);
        break;
    case MTX_DATE:
    case MTX_TIME:
        text = mtx::FieldText(kind, code, formatText);
        break;
    default:
        plat::AfxThrowUserException();
    }
    return text;
}

void CMTXElement::SetFont(HvcDC& dc) const {
    dc.SetTextFace(fontItem.face);
    dc.SetTextPitchAndFamily(fontItem.pitchAndFamily);
    dc.SetTextHeight(height);
    dc.SetTextColor(color);
    dc.SetTextAlignment(258);
    dc.SetTextAttributes(mtx::TextAttributes(style, fontItem.attributes));
}

// selectedOnly spares this element but not the descent, so selected elements inside an unselected
// one are still coloured.
void CMTXElement::SetColor(COLORREF colour, bool recursive, bool selectedOnly) {
    if (!selectedOnly || selected)
        color = colour;
    if (!recursive)
        return;
    for (INT_PTR s = 0; s < subTexts.GetSize(); ++s) {
        CMTXArray& sub = subTexts[s];
        for (INT_PTR i = 0; i < sub.GetSize(); ++i)
            sub[i].SetColor(colour, true, selectedOnly);
    }
}

// Must be called while height still holds the old value, since it scales by newHeight / height and
// does not set height itself. From 20 to 30, a sub text's height of 10 becomes 15. Just the first
// element of each sub text is changed here, and a zero height leaves all as it is.
void CMTXElement::ScaleSubTextHeights(double newHeight) {
    if (height == 0)
        return;
    for (INT_PTR s = 0; s < subTexts.GetSize(); ++s)
        if (subTexts[s].GetSize() > 0)
            subTexts[s][0].height = newHeight * subTexts[s][0].height / height;
}

void CMTXElement::Deselect() {
    selected = false;
    for (INT_PTR s = 0; s < subTexts.GetSize(); ++s)
        subTexts[s].DeselectAll();
}

plat::CArchive& operator<<(plat::CArchive& ar, const CMTXElement& element) {
    element.Store(ar);
    return ar;
}
// An element's record carries no version of its own, so it is read as the newest one, at nesting
// depth 1.
plat::CArchive& operator>>(plat::CArchive& ar, CMTXElement& element) {
    element.Load(ar, kMTXVersion, 1);
    return ar;
}
plat::CArchive& operator<<(plat::CArchive& ar, const CMTXArray& text) {
    text.Store(ar);
    return ar;
}
plat::CArchive& operator>>(plat::CArchive& ar, CMTXArray& text) {
    // Loading into a local leaves text unchanged if Load throws. The assignment also resets text's
    // anchor to that of a new array, whereas calling Load on text itself would keep it.
    CMTXArray loaded;
    loaded.Load(ar, 1);
    text = loaded;
    return ar;
}

// ---------------------------------------------------------------------------
// CMTXArray

IMPLEMENT_SERIAL(CMTXArray, CObject, 1)

plat::UINT CMTXArray::m_cfPrivate = 0;

FILLBUNDLE DefaultMTXBackground() {
    return FILLBUNDLE{0, plat::RGB(255, 255, 255), 1, -1, 1.0f};
}

CMTXArray::CMTXArray() {
    ResetFields();
    if (m_cfPrivate == 0)
        m_cfPrivate = plat::RegisterClipboardFormat("HVMathTextCF");
}

CMTXArray::CMTXArray(const CString& text, const FONTITEM& font, const FONTBUNDLE& bundle, bool markup)
    : CMTXArray() {
    Initialize(text, font, bundle, markup);
}

// The base copies the elements and CopyFields the rest; m_lines is not copied.
CMTXArray::CMTXArray(const CMTXArray& other) : plat::CArray<CMTXElement, CMTXElement&>(other) {
    CopyFields(other);
}

CMTXArray& CMTXArray::operator=(const CMTXArray& other) {
    if (this != &other) {
        Copy(other);
        CopyFields(other);
        // The line index belonged to the elements just replaced, so it is dropped.
        m_lines = LineIndex();
    }
    return *this;
}

CMTXArray::~CMTXArray() = default;

void CMTXArray::ResetFields() {
    alignment = 4;
    lineJustification = 0;
    offset = {0, 0};
    ruleSide = MTX_RULE_NONE;
    background = DefaultMTXBackground();
    bounds = {0, 0, 0, 0};
    hitBounds = {0, 0, 0, 0};
    anchor = {0, 0};
}

// Covers the same fields as ResetFields; a field added to the class has to go into both, or copies
// and rebuilt arrays will carry stale values.
void CMTXArray::CopyFields(const CMTXArray& other) {
    alignment = other.alignment;
    lineJustification = other.lineJustification;
    offset = other.offset;
    ruleSide = other.ruleSide;
    background = other.background;
    bounds = other.bounds;
    hitBounds = other.hitBounds;
    anchor = other.anchor;
}

// Registers on demand as the constructor does, so it can be called before any array exists.
plat::UINT CMTXArray::GetClipboardFormat() {
    if (m_cfPrivate == 0)
        m_cfPrivate = plat::RegisterClipboardFormat("HVMathTextCF");
    return m_cfPrivate;
}

void CMTXArray::SetEditMode(bool on) {
    g_editMode = on;
}
bool CMTXArray::GetEditMode() {
    return g_editMode;
}

void CMTXArray::Initialize(const CString& text, const FONTITEM& font, const FONTBUNDLE& bundle, bool markup) {
    // The inner block ends the life of dc before the screen handle it was made on is released.
    plat::HDC screen = plat::GetDC(nullptr);
    {
        HvcDeviceDC dc(screen, IMAGDC_WINDOW, 0, 0);
        if (dc.GetHGDC() != nullptr) {
            Build(dc, text, font, bundle, markup);
        } else {
            // The failure to make the context was reported; like refused
            // markup, the array stays empty.
            RemoveAll();
            ResetFields();
        }
    }
    if (screen != nullptr)
        plat::ReleaseDC(nullptr, screen);
}

void CMTXArray::Build(HvcDC& dc, const CString& text, const FONTITEM& font, const FONTBUNDLE& bundle,
                      bool markup) {
    RemoveAll();
    ResetFields();
    dc.SetTextFace(font.face);
    dc.SetTextPitchAndFamily(font.pitchAndFamily);
    dc.SetTextHeight(bundle.height);
    dc.SetTextColor(bundle.color);
    dc.SetTextAttributes(mtx::TextAttributes(bundle.flags, font.attributes));
    if (markup) {
        int count = 0;
        // The count itself is not used; a failure means the markup is refused, and the array stays
        // empty with its default fields.
        if (!dc.MTXGetSubStringCount(text, &count))
            return;
    }
    // Room for about as many elements as the text has characters (a tab
    // makes nine), taken at once: growing a large array step by step copies
    // every element again at each step.
    size_t estimate = 1;
    // Counts bytes that are not UTF-8 trail bytes, starting from 1 for the leading line element: a
    // two-byte letter and a tab give 1 + 1 + 9 = 11. Being an estimate, it may be off without
    // harm.
    for (const char c : text.str())
        estimate += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? (c == '\t' ? 9 : 1) : 0;
    SetSize(0, INT_PTR(std::min<size_t>(estimate, 1 << 24)));
    // Element 0 is a line element even for empty text, and GetTextString relies on that. The low
    // four flag bits are masked from its style because they hold the alignment of the whole array.
    CMTXElement base;
    base.kind = MTX_LINE;
    base.color = bundle.color;
    base.height = bundle.height;
    base.style = bundle.flags & ~0xF;
    base.fontItem = font;
    Add(base);
    MarkupReader reader(*this, font, bundle);
    reader.Read(text.str(), markup);
    SetSize(GetSize(), 0);             // later growth by the usual steps again
    if (m_nMaxSize > 2 * m_nSize + 16) // markup that made few elements
        FreeExtra();
    alignment = bundle.flags & 0xF;
    // Bit 0 wins if both bits are set. Flags of 0x12 give alignment 2, justification 2 and a style
    // of 0x10 for the first element.
    lineJustification = (bundle.flags & 1) ? 1 : (bundle.flags & 2) ? 2 : 0;
    CalcBounds(dc, -1, -1);
    CalcPositions(dc, anchor, true);
}

CString CMTXArray::GetTextString(bool selectedOnly) const {
    CString text;
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        const CMTXElement& e = GetAt(i);
        if (selectedOnly && !e.selected)
            continue;
        if (e.kind == MTX_LINE) {
            // The line element at index 0 opens the first line and adds no break, so two lines a
            // and b give "a\r\nb". The test is on the index, so a selection that starts with a
            // later line element does begin with a break.
            if (i > 0)
                text += "\r\n";
        } else {
            mtx::AppendUtf8(text, e.code);
        }
    }
    return text;
}

// Takes the attributes of the first letter, or of element 0 if there is none. On an empty array
// both outputs are left untouched.
bool CMTXArray::GetTextAttr(FONTITEM& font, FONTBUNDLE& bundle) const {
    if (IsEmpty())
        return false;
    const CMTXElement* source = &GetAt(0);
    for (INT_PTR i = 0; i < GetSize(); ++i)
        if (GetAt(i).kind == MTX_LETTER) {
            source = &GetAt(i);
            break;
        }
    bundle.flags = uint16_t(source->style);
    bundle.height = source->height;
    bundle.color = source->color;
    font = source->fontItem;
    return true;
}

void CMTXArray::SetColor(COLORREF colour) {
    for (INT_PTR i = 0; i < GetSize(); ++i)
        ElementAt(i).SetColor(colour, true, false);
}

double CMTXArray::Width() const {
    // Absolute because the edges may run either way, as in a flipped box.
    return std::fabs(bounds.right - bounds.left);
}
double CMTXArray::Height() const {
    return std::fabs(bounds.bottom - bounds.top);
}

// Each edge is rounded by itself and the order is kept, so a box with top above bottom in value
// gives a rectangle that is not normalized.
plat::CRect CMTXArray::GetRect() const {
    return plat::CRect(mtx::RoundInt(bounds.left), mtx::RoundInt(bounds.top), mtx::RoundInt(bounds.right),
                       mtx::RoundInt(bounds.bottom));
}
plat::CRect CMTXArray::GetHitRect() const {
    return plat::CRect(mtx::RoundInt(hitBounds.left), mtx::RoundInt(hitBounds.top),
                       mtx::RoundInt(hitBounds.right), mtx::RoundInt(hitBounds.bottom));
}

} // namespace hvc
