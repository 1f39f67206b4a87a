// The rich edit control over the RichText document: messages, layout into
// lines (word wrap, tab stops, indents, alignment), painting, printing
// through EM_FORMATRANGE and streaming.
#include "ControlKit.h"
#include "RichText.h"

#include <platform/base/Kernel.h>
#include <platform/base/Text.h>
#include <platform/ui/RichEdit.h>
#include <platform/ui/ScrollBar.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

namespace plat {

namespace {

using rich::CharStyle;
using rich::CodePoints;
using rich::ParaStyle;
using rich::RichText;

constexpr int kTwipsPerInch = 1440;
// Half an inch in twips: at 96 dpi, MulDiv(720, 96, 1440) gives 48 pixels.
constexpr int kDefaultTab = 720;
// In characters, not bytes; also what a limit message with zero goes back to.
constexpr size_t kDefaultLimit = 32767;
constexpr size_t kMostWidths = 1 << 16;

// A stretch of one style inside a line. start and end are character positions in the document,
// while x is in pixels from the left edge of the paragraph; DrawLine adds the page or window
// offset.
struct Segment {
    size_t start, end;
    uint32_t style;
    int x, width, ascent, height;
};

// The characters [start, end) of one laid-out line, including the paragraph mark if it ends there.
// The segments are in text order and share the baseline that lies ascent below the line's top.
struct Line {
    size_t start = 0, end = 0;
    int height = 0, ascent = 0, width = 0;
    std::vector<Segment> segments;
};

// Fonts of the styles at one resolution.
class FontCache {
public:
    explicit FontCache(int dpiY) : dpiY_(dpiY) {}
    // GDI does not delete a font that is still selected into a context. A Layout with its own
    // cache puts the context's first object back in its destructor body, which runs before this
    // member is destroyed.
    ~FontCache() {
        for (auto& [key, font] : fonts_)
            DeleteObject(font);
    }
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // The key is the style index alone, so one cache must serve one document and one resolution.
    // The cache owns the font; callers select it but must not delete it.
    HFONT Get(const RichText& doc, uint32_t style) {
        auto it = fonts_.find(style);
        if (it != fonts_.end())
            return it->second;
        const CharStyle& s = doc.CharStyleOf(style);
        LOGFONT lf{};
        // A negative height asks GDI for the character height without internal leading. At 96 dpi
        // a style height of 200 twips (10 points) gives MulDiv(200, 96, 1440) = 13, so -13. The
        // floor of 1 matters because a height of 0 would mean the default size.
        lf.lfHeight = -std::max(1, MulDiv(s.height, dpiY_, kTwipsPerInch));
        // The bold effect wins over a stored weight, and a weight of 0 means not given and becomes
        // 400.
        lf.lfWeight = (s.effects & CFE_BOLD) ? 700 : s.weight ? s.weight : 400;
        lf.lfItalic = (s.effects & CFE_ITALIC) ? 1 : 0;
        lf.lfUnderline = (s.effects & CFE_UNDERLINE) ? 1 : 0;
        lf.lfStrikeOut = (s.effects & CFE_STRIKEOUT) ? 1 : 0;
        lf.lfCharSet = s.charSet;
        lf.lfPitchAndFamily = s.pitchAndFamily;
        // Copies one byte less than the array holds; the zeroed structure supplies the terminator.
        s.face.copy(lf.lfFaceName, sizeof lf.lfFaceName - 1);
        HFONT font = CreateFontIndirect(&lf);
        fonts_[style] = font;
        return font;
    }

private:
    int dpiY_;
    std::map<uint32_t, HFONT> fonts_;
};

// Takes the half-open range [from, to) of characters. Tabs and paragraph marks come out as blanks
// so that no control characters reach the text output calls.
std::string Utf8Of(const CodePoints& text, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i)
        rich::AppendUtf8(out, text[i] == U'\t' || text[i] == U'\r' ? U' ' : text[i]);
    return out;
}

// Lays out the paragraph [start, end) in `width` device pixels (0: no wrap).
// Fonts and their ascents and descents by style index at one resolution. A
// document's styles are only ever added, so an index keeps its meaning for
// the document's life.
struct StyleFonts {
    explicit StyleFonts(int dpiY) : fonts(dpiY) {}
    FontCache fonts;
    struct Metrics {
        bool known = false;
        int ascent = 0, descent = 0;
    };
    std::vector<Metrics> metrics; // by style
    // Widths of pieces measured, by style and text: a report repeats its
    // words. Forgotten all at once when it grows large.
    std::unordered_map<std::string, int> widths;
};

class Layout {
public:
    // Fonts come from `shared` when given (kept from one layout to the next),
    // else from the layout's own.
    Layout(const RichText& doc, HDC hdc, int dpiX, int dpiY, StyleFonts* shared = nullptr)
        : doc_(doc), hdc_(hdc), dpiX_(dpiX), own_(shared ? 0 : dpiY), styles_(shared ? *shared : own_) {}

    // Measure leaves a font of the cache selected, so the object found at the first measuring is
    // put back here.
    ~Layout() {
        if (measuring_)
            SelectObject(hdc_, original_);
    }
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    HFONT Font(uint32_t style) { return styles_.fonts.Get(doc_, style); }

    // Breaks [start, end) into lines, greedily, one token at a time. A width of 0 or less turns
    // wrapping off. Even an empty range gives one line, so a caller can rely on a height for an
    // empty paragraph.
    std::vector<Line> Paragraph(size_t start, size_t end, int width) {
        const ParaStyle& p = doc_.ParaStyleAt(start);
        std::vector<Line> lines;
        Line line;
        line.start = line.end = start;
        int x = Px(p.startIndent);
        // The first line starts at startIndent and the following ones at startIndent plus offset.
        // With 0 and 360 twips at 96 dpi that is 0 and 24 pixels, a hanging indent.
        const int indent = Px(p.startIndent + p.offset);
        const int right = width > 0 ? width - Px(p.rightIndent) : 0;
        size_t i = start;
        const CodePoints& text = doc_.Text();
        while (i < end) {
            const uint32_t style = StyleIndexAt(i);
            size_t j = i;
            // A token: a word, a run of blanks, a tab, or the paragraph mark,
            // never crossing a run.
            const char32_t c = text[i];
            if (c == U'\t' || c == U'\r') {
                j = i + 1;
            } else {
                const bool blank = c == U' ';
                while (j < end && (text[j] == U' ') == blank && text[j] != U'\t' && text[j] != U'\r' &&
                       StyleIndexAt(j) == style)
                    ++j;
            }
            Segment seg{i, j, style, x, 0, 0, 0};
            // A tab or mark is measured as a blank for the sake of its ascent and height, so a
            // paragraph holding only its mark is as tall as its style. The width is then replaced:
            // the distance to the next stop for a tab, nothing for a mark.
            Measure(seg, c == U'\t' || c == U'\r' ? std::string(" ") : Utf8Of(text, i, j));
            if (c == U'\t')
                seg.width = NextTab(p, x) - x;
            else if (c == U'\r')
                seg.width = 0;
            // Blanks and the mark do not start a new line but may hang over the right edge. The
            // test for segments lets a token wider than the whole line stand alone on it; without
            // it such a token would produce empty lines.
            if (right > 0 && x + seg.width > right && !line.segments.empty() && c != U' ' && c != U'\r') {
                Finish(line, lines, p, right);
                line = Line();
                line.start = line.end = i;
                x = indent;
                seg.x = x;
                // A tab's width depends on where it starts, so it is worked out again from the
                // indent of the new line.
                if (c == U'\t')
                    seg.width = NextTab(p, x) - x;
            }
            x += seg.width;
            line.end = j;
            line.segments.push_back(seg);
            i = j;
        }
        Finish(line, lines, p, right);
        return lines;
    }

    // The height Paragraph gives [start, end) when it does not wrap: one
    // line, the tallest ascent over the tallest descent of the styles in it,
    // found from the runs without measuring a word.
    int UnwrappedHeight(size_t start, size_t end) {
        int ascent = 0, descent = 0;
        // Matches Finish, which gives a line without segments the metrics of style 0.
        if (start >= end) {
            Metrics(0, ascent, descent);
            return ascent + descent;
        }
        const auto& runs = doc_.CharRuns();
        for (size_t i = start; i < end;) {
            int a = 0, d = 0;
            Metrics(StyleIndexAt(i), a, d);
            ascent = std::max(ascent, a);
            descent = std::max(descent, d);
            // StyleIndexAt leaves runIndex_ and runStart_ at the run that holds i; past the last
            // run there is no length to step by.
            if (runIndex_ >= runs.size())
                break;
            // Jumps to the first character of the next run, so the cost grows with the runs rather
            // than with the text.
            i = runStart_ + runs[runIndex_].length;
        }
        return ascent + descent;
    }

private:
    // Horizontal twips to device pixels, rounded by MulDiv. Heights go by the vertical resolution
    // held in the font cache instead.
    int Px(int twips) const { return MulDiv(twips, dpiX_, kTwipsPerInch); }

    // Gives the ascent and descent of a style, asking GDI once for each style and cache. The table
    // is indexed by style and grows on demand; entries made by growing are marked unknown until
    // measured.
    void Metrics(uint32_t style, int& ascent, int& descent) {
        auto& metrics = styles_.metrics;
        if (style >= metrics.size())
            metrics.resize(size_t(style) + 1);
        if (!metrics[style].known) {
            TEXTMETRIC tm{};
            HGDIOBJ old = SelectObject(hdc_, Font(style));
            GetTextMetrics(hdc_, &tm);
            // Puts back whatever was selected, since Measure counts on the font of measured_
            // staying in the context.
            SelectObject(hdc_, old);
            metrics[style] = {true, int(tm.tmAscent), int(tm.tmHeight - tm.tmAscent)};
        }
        ascent = metrics[style].ascent;
        descent = metrics[style].descent;
    }

    // Answers the style of the character at pos and moves the run cursor there, which
    // UnwrappedHeight reads afterwards. A position past the last run gives style 0.
    uint32_t StyleIndexAt(size_t pos) {
        // Runs are walked in order, so the last one found is tried first,
        // then its successor, before the document's index is searched.
        const auto& runs = doc_.CharRuns();
        if (runIndex_ < runs.size() && pos >= runStart_ && pos < runStart_ + runs[runIndex_].length)
            return runs[runIndex_].style;
        if (runIndex_ + 1 < runs.size() && pos >= runStart_ + runs[runIndex_].length &&
            pos < runStart_ + runs[runIndex_].length + runs[runIndex_ + 1].length) {
            // The start moves by the length of the run being left, and the same expression then
            // steps the index, so the two stay in agreement.
            runStart_ += runs[runIndex_++].length;
            return runs[runIndex_].style;
        }
        runIndex_ = doc_.RunAt(pos, runStart_);
        return runIndex_ < runs.size() ? runs[runIndex_].style : 0;
    }

    // Fills in width, ascent and height of a segment, taking the width from the cache where the
    // same text was measured in the same style before.
    void Measure(Segment& seg, const std::string& text) {
        // A style's font stays selected from one segment to the next; the
        // context gets its own back when the layout ends.
        if (!measuring_ || measured_ != seg.style) {
            HGDIOBJ old = SelectObject(hdc_, Font(seg.style));
            // Only the first selection returns the context's own object; later ones return a font
            // of this cache, which must not be mistaken for it.
            if (!measuring_)
                original_ = old;
            measuring_ = true;
            measured_ = seg.style;
        }
        // The raw bytes of the style index come first, so one word in two styles has two entries.
        // Their fixed length keeps the index and the text from running into each other.
        std::string key(reinterpret_cast<const char*>(&seg.style), sizeof seg.style);
        key += text;
        auto known = styles_.widths.find(key);
        if (known == styles_.widths.end()) {
            SIZE size{0, 0};
            GetTextExtentPoint32(hdc_, text.c_str(), int(text.size()), &size);
            // Clearing invalidates iterators, but known is at the end here and is set anew by
            // emplace.
            if (styles_.widths.size() >= kMostWidths)
                styles_.widths.clear();
            known = styles_.widths.emplace(std::move(key), int(size.cx)).first;
        }
        int ascent = 0, descent = 0;
        Metrics(seg.style, ascent, descent);
        seg.width = known->second;
        seg.ascent = ascent;
        seg.height = ascent + descent;
    }

    // Takes the first stop in list order that lies beyond x, else the next multiple of the default
    // step. At 96 dpi the step is 48, so x = 50 gives (50 / 48 + 1) * 48 = 96. The result is
    // greater than x, and the floor of 1 keeps the division defined.
    int NextTab(const ParaStyle& p, int x) const {
        for (int32_t tab : p.tabs)
            if (Px(tab) > x)
                return Px(tab);
        const int step = std::max(1, Px(kDefaultTab));
        return (x / step + 1) * step;
    }

    // Closes a line: works out its metrics, shifts it for alignment and moves it into lines. The
    // argument is moved from, so Paragraph must start a fresh Line before adding more.
    void Finish(Line& line, std::vector<Line>& lines, const ParaStyle& p, int right) {
        int ascent = 0, descent = 0, width = 0;
        for (const auto& s : line.segments) {
            ascent = std::max(ascent, s.ascent);
            // Ascent and descent are maximised apart, because segments sit on one baseline. Parts
            // of 12 over 3 and 10 over 5 need 12 + 5 = 17, though each is 15 tall.
            descent = std::max(descent, s.height - s.ascent);
            width = std::max(width, s.x + s.width);
        }
        if (line.segments.empty()) {
            TEXTMETRIC tm{};
            HGDIOBJ old = SelectObject(hdc_, Font(0));
            GetTextMetrics(hdc_, &tm);
            SelectObject(hdc_, old);
            ascent = tm.tmAscent;
            descent = tm.tmHeight - tm.tmAscent;
        }
        line.ascent = ascent;
        line.height = ascent + descent;
        line.width = width;
        // Without a wrapping width there is no right edge to align to, so such lines stay at the
        // left, as do justified ones.
        if (right > 0 && (p.alignment == PFA_CENTER || p.alignment == PFA_RIGHT)) {
            const int shift = p.alignment == PFA_CENTER ? (right - width) / 2 : right - width;
            // With right = 400 and a width of 100, centring shifts by 150 and right alignment by
            // 300. A line wider than the space would get a negative shift and is left where it is.
            for (auto& s : line.segments)
                s.x += std::max(0, shift);
        }
        lines.push_back(std::move(line));
    }

    const RichText& doc_;
    HDC hdc_;
    int dpiX_;
    // Must be declared before styles_, which may be bound to it in the constructor. When shared
    // fonts are given it stays empty.
    StyleFonts own_;
    StyleFonts& styles_;
    size_t runIndex_ = 0;
    size_t runStart_ = 0;
    bool measuring_ = false;
    uint32_t measured_ = 0; // the style whose font is selected
    HGDIOBJ original_ = nullptr;
};

// Draws a line with its top left corner at left, top. The layout must be one for the same context
// and document as the line, as it supplies the fonts by style index.
void DrawLine(HDC hdc, Layout& layout, const RichText& doc, const Line& line, int left, int top, int dpiY,
              size_t selFrom, size_t selTo) {
    const CodePoints& text = doc.Text();
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    for (const auto& seg : line.segments) {
        if (text[seg.start] == U'\t' || text[seg.start] == U'\r')
            continue;
        const CharStyle& style = doc.CharStyleOf(seg.style);
        HGDIOBJ old = SelectObject(hdc, layout.Font(seg.style));
        const int raise = MulDiv(style.offset, dpiY, kTwipsPerInch);
        // Lowers each segment onto the common baseline: with a line ascent of 20 and a segment
        // ascent of 12 it starts 8 pixels down. A positive style offset raises it from there.
        const int y = top + line.ascent - seg.ascent - raise;
        // Passing 0 for both ends selects nothing, since no segment starts before 0; printing
        // relies on this.
        const bool selected = selFrom < seg.end && selTo > seg.start;
        const std::string piece = Utf8Of(text, seg.start, seg.end);
        if (selected) {
            RECT r{left + seg.x, top, left + seg.x + seg.width, top + line.height};
            kit::Fill(hdc, r, kit::kAccent);
        }
        SetTextColor(hdc, selected                          ? kit::kAccentText
                          : (style.effects & CFE_AUTOCOLOR) ? kit::kText
                                                            : style.color);
        TextOut(hdc, left + seg.x, y, piece.c_str(), int(piece.size()));
        // Puts back the previous object, so that the font the layout last selected for measuring
        // is still in the context when it goes on with the next paragraph.
        SelectObject(hdc, old);
    }
    SetBkMode(hdc, oldMode);
}

// The state of one control, made at WM_NCCREATE and deleted at WM_NCDESTROY. Positions count
// characters, not bytes. The selection runs between anchor and caret in either order, so read it
// through SelMin and SelMax; the caret is the end that moves.
struct RichState {
    RichText doc;
    size_t anchor = 0, caret = 0;
    CharStyle insertStyle;
    // Set when a format was chosen with nothing selected, so that the next typed text uses
    // insertStyle instead of its neighbour's style.
    bool insertStyleSet = false;
    size_t limit = kDefaultLimit;
    bool modified = false;
    bool focused = false;
    bool hideSelection = false;
    bool wrap = true;
    DWORD eventMask = 0;
    COLORREF background = RGB(255, 255, 255);
    size_t top = 0; // first character shown
    // The heights of paragraphs laid out at heightsWidth (-1: not known), so
    // that scrolling to the caret after each append lays out only what the
    // document changed.
    std::vector<int> heights;
    int heightsWidth = -1;
    std::unique_ptr<StyleFonts> scrollFonts; // the screen's, for those layouts
};

size_t SelMin(const RichState& s) {
    return std::min(s.anchor, s.caret);
}
size_t SelMax(const RichState& s) {
    return std::max(s.anchor, s.caret);
}

// The style new text gets: one chosen for the purpose, else that of the character before the
// selection, else that of the first character. At position 5 it copies character 4. An empty
// document has no neighbour and uses insertStyle.
CharStyle InsertionStyle(const RichState& s) {
    if (s.insertStyleSet)
        return s.insertStyle;
    return s.doc.Length() == 0 ? s.insertStyle : s.doc.CharStyleAt(SelMin(s) ? SelMin(s) - 1 : 0);
}

// Clamps both ends to the document, so callers may pass positions past the end. Moving drops a
// style chosen for the next typing; it belonged to the old place.
void MoveCaret(RichState& s, size_t anchor, size_t caret) {
    s.anchor = std::min(anchor, s.doc.Length());
    s.caret = std::min(caret, s.doc.Length());
    s.insertStyleSet = false;
}

void Notify(HWND hwnd, RichState& s, WORD code) {
    (void)s;
    kit::NotifyParent(hwnd, code);
}

void Changed(HWND hwnd, RichState& s) {
    s.modified = true;
    InvalidateRect(hwnd, nullptr, FALSE);
    if (s.eventMask & 0x1) // ENM_CHANGE
        Notify(hwnd, s, EN_CHANGE);
}

// Replaces the selection by UTF-8 text, cut to the limit, and leaves the caret behind it. Typing,
// deleting, EM_REPLACESEL and streamed plain text all come through here; null or empty text just
// deletes.
void Replace(HWND hwnd, RichState& s, const char* text) {
    const size_t from = SelMin(s), to = SelMax(s);
    std::string piece = text ? text : "";
    const size_t kept = s.doc.Length() - (to - from);
    // The selected characters make room: with a limit of 10, a length of 8 and 3 selected, 5
    // remain and 5 more fit. The comparison keeps the unsigned subtraction from wrapping when the
    // text is already longer than the limit.
    const size_t room = s.limit > kept ? s.limit - kept : 0;
    // The limit counts characters; cut the UTF-8 at a character boundary.
    // (A piece of no more bytes than the room has fits: no character is
    // shorter than a byte.)
    size_t chars = 0, cut = piece.size() <= room ? piece.size() : 0;
    // Steps by whole characters. Three two-byte characters are 6 bytes, more than a room of 5, but
    // the loop reaches the end after counting 3 and nothing is cut.
    while (cut < piece.size() && chars < room) {
        cut += kit::Utf8CharLength(piece, cut);
        ++chars;
    }
    if (cut < piece.size()) {
        piece.resize(cut);
        Notify(hwnd, s, EN_MAXTEXT);
    }
    const CharStyle style = InsertionStyle(s);
    const size_t inserted = s.doc.Replace(from, to, piece, style);
    s.anchor = s.caret = from + inserted;
    // Remembers the style in use, so that after the last character is deleted typing goes on in
    // the same one.
    s.insertStyle = style;
    s.insertStyleSet = false;
    Changed(hwnd, s);
}

// Changes only what dwMask names and leaves the rest of the style alone, so one call can run over
// characters of differing styles. extended tells that cf really is a CHARFORMAT2.
void ApplyCharFormat(CharStyle& style, const CHARFORMAT& cf, bool extended) {
    const DWORD m = cf.dwMask;
    constexpr DWORD kEffects =
        CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK;
    // The mask and effect flags share their bits. With a mask of bold and italic and effects of
    // bold, bold is set, italic is cleared and underline stays as it was.
    style.effects = (style.effects & ~(m & kEffects)) | (cf.dwEffects & m & kEffects);
    if (m & CFM_COLOR)
        style.effects = (style.effects & ~CFE_AUTOCOLOR) | (cf.dwEffects & CFE_AUTOCOLOR);
    if ((m & CFM_SIZE) && cf.yHeight > 0)
        style.height = cf.yHeight;
    if (m & CFM_OFFSET)
        style.offset = cf.yOffset;
    if (m & CFM_COLOR)
        style.color = cf.crTextColor;
    if (m & CFM_CHARSET)
        style.charSet = cf.bCharSet;
    if (m & CFM_FACE) {
        // A name that fills the array need not be terminated, so the search is bounded by the
        // array and the whole of it is taken when no NUL is found.
        const void* nul = std::memchr(cf.szFaceName, 0, sizeof cf.szFaceName);
        style.face.assign(cf.szFaceName,
                          nul ? size_t(static_cast<const char*>(nul) - cf.szFaceName) : sizeof cf.szFaceName);
        style.pitchAndFamily = cf.bPitchAndFamily;
    }
    if (extended && (m & CFM_WEIGHT))
        style.weight = static_cast<const CHARFORMAT2&>(cf).wWeight;
}

void FillCharFormat(CHARFORMAT& cf, const CharStyle& style) {
    // Read before the memset wipes it: the caller's size tells which structure there is to fill,
    // and it must be handed back unchanged.
    const UINT size = cf.cbSize;
    const bool extended = size >= sizeof(CHARFORMAT2);
    std::memset(&cf, 0, extended ? sizeof(CHARFORMAT2) : sizeof(CHARFORMAT));
    cf.cbSize = size;
    cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_SIZE | CFM_COLOR |
                CFM_FACE | CFM_OFFSET | CFM_CHARSET;
    cf.dwEffects = style.effects;
    cf.yHeight = style.height;
    cf.yOffset = style.offset;
    cf.crTextColor = style.color;
    cf.bCharSet = style.charSet;
    cf.bPitchAndFamily = style.pitchAndFamily;
    style.face.copy(cf.szFaceName, sizeof cf.szFaceName - 1);
    if (extended) {
        cf.dwMask |= CFM_WEIGHT;
        static_cast<CHARFORMAT2&>(cf).wWeight = WORD(style.weight                 ? style.weight
                                                     : (style.effects & CFE_BOLD) ? 700
                                                                                  : 400);
    }
}

// cbSize serves as the version tag. Any other size is refused, because the code after this casts
// on the strength of it.
bool ValidCharFormat(const CHARFORMAT* cf) {
    return cf && (cf->cbSize == sizeof(CHARFORMAT) || cf->cbSize == sizeof(CHARFORMAT2));
}

// Applies a format to the whole text, to the selection or to the default style. SCF_ALL is tested
// first and so wins when both flags are given. Answers 0 for a structure that is not valid, else
// 1.
LRESULT SetCharFormat(HWND hwnd, RichState& s, WPARAM scope, const CHARFORMAT* cf) {
    if (!ValidCharFormat(cf))
        return 0;
    const bool extended = cf->cbSize == sizeof(CHARFORMAT2);
    auto apply = [&](CharStyle& style) { ApplyCharFormat(style, *cf, extended); };
    if (scope & SCF_ALL) {
        s.doc.ChangeChars(0, s.doc.Length(), apply);
        apply(s.insertStyle);
    } else if (scope & SCF_SELECTION) {
        if (SelMin(s) == SelMax(s)) {
            // Starts from the style typing would use now, so that calls add up: bold and then
            // italic with nothing selected gives both. No text changes, hence no repaint.
            CharStyle style = InsertionStyle(s);
            apply(style);
            s.insertStyle = style;
            s.insertStyleSet = true;
            return 1;
        }
        s.doc.ChangeChars(SelMin(s), SelMax(s), apply);
    } else {
        // The default format: what an empty control types with.
        apply(s.insertStyle);
        if (s.doc.Length() == 0)
            s.insertStyleSet = true;
        return 1;
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    return 1;
}

LRESULT SetParaFormat(HWND hwnd, RichState& s, const PARAFORMAT* pf) {
    if (pf == nullptr || (pf->cbSize != sizeof(PARAFORMAT) && pf->cbSize != sizeof(PARAFORMAT2)))
        return 0;
    const DWORD m = pf->dwMask;
    // ChangeParas gets the selection as a character range; with an empty one both ends are the
    // caret. Fields not named in the mask keep the value each paragraph has.
    s.doc.ChangeParas(SelMin(s), SelMax(s), [&](ParaStyle& p) {
        if (m & PFM_STARTINDENT)
            p.startIndent = pf->dxStartIndent;
        if (m & PFM_OFFSETINDENT)
            p.startIndent += pf->dxStartIndent;
        if (m & PFM_RIGHTINDENT)
            p.rightIndent = pf->dxRightIndent;
        if (m & PFM_OFFSET)
            p.offset = pf->dxOffset;
        if ((m & PFM_ALIGNMENT) && pf->wAlignment >= PFA_LEFT && pf->wAlignment <= PFA_JUSTIFY)
            p.alignment = pf->wAlignment;
        if (m & PFM_NUMBERING)
            p.numbering = pf->wNumbering;
        if (m & PFM_TABSTOPS) {
            // The count comes from the caller, so it is held to the size of rgxTabs before that
            // many stops are read.
            const int count = std::clamp<int>(pf->cTabCount, 0, MAX_TAB_STOPS);
            p.tabs.assign(pf->rgxTabs, pf->rgxTabs + count);
        }
    });
    InvalidateRect(hwnd, nullptr, FALSE);
    return 1;
}

// The size is saved across the memset, as in FillCharFormat. For a PARAFORMAT2 the added fields
// are zeroed and left out of the mask.
void FillParaFormat(PARAFORMAT& pf, const ParaStyle& p) {
    const UINT size = pf.cbSize;
    std::memset(&pf, 0, size == sizeof(PARAFORMAT2) ? sizeof(PARAFORMAT2) : sizeof(PARAFORMAT));
    pf.cbSize = size;
    pf.dwMask = PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET | PFM_ALIGNMENT | PFM_TABSTOPS | PFM_NUMBERING;
    pf.wNumbering = p.numbering;
    pf.dxStartIndent = p.startIndent;
    pf.dxRightIndent = p.rightIndent;
    pf.dxOffset = p.offset;
    pf.wAlignment = p.alignment;
    pf.cTabCount = int16_t(std::min(p.tabs.size(), size_t(MAX_TAB_STOPS)));
    for (int i = 0; i < pf.cTabCount; ++i)
        pf.rgxTabs[i] = p.tabs[size_t(i)];
}

// Counts characters, or bytes if GTL_NUMBYTES is set; asking for both is an error. With
// GTL_USECRLF each paragraph mark counts one more character for the line feed.
LRESULT TextLengthEx(const RichState& s, const GETTEXTLENGTHEX* g) {
    if (g == nullptr)
        return E_INVALIDARG;
    if ((g->flags & GTL_NUMCHARS) && (g->flags & GTL_NUMBYTES))
        return E_INVALIDARG;
    const CodePoints& t = s.doc.Text();
    const bool crlf = (g->flags & GTL_USECRLF) != 0;
    size_t marks = crlf ? t.Count(U'\r', 0, t.size()) : 0;
    if (!(g->flags & GTL_NUMBYTES))
        return LRESULT(t.size() + marks);
    size_t bytes = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const char32_t c = t[i];
        // Code page 1200 is UTF-16, with four bytes for a surrogate pair; any other page is
        // counted as UTF-8. A two-byte letter and a mark, with CRLF, make 2 + 1 + 1 = 4 bytes in
        // UTF-8.
        bytes += g->codepage == 1200 ? (c >= 0x10000 ? 4 : 2)
                 : c < 0x80          ? 1
                 : c < 0x800         ? 2
                 : c < 0x10000       ? 3
                                     : 4;
    }
    return LRESULT(bytes + marks * (g->codepage == 1200 ? 2 : 1));
}

// Hands the text to the caller's callback piece by piece and answers the bytes it took. Kinds
// other than the two RTF ones are written as plain text.
LRESULT StreamOut(const RichState& s, WPARAM format, EDITSTREAM* stream) {
    if (stream == nullptr || stream->pfnCallback == nullptr)
        return 0;
    const size_t from = (format & SFF_SELECTION) ? SelMin(s) : 0;
    const size_t to = (format & SFF_SELECTION) ? SelMax(s) : s.doc.Length();
    const WPARAM kind = format & 0xFF;
    const std::string out =
        kind == SF_RTF || kind == SF_RTFNOOBJS ? s.doc.Rtf(from, to) : s.doc.PlainText(from, to);
    stream->dwError = 0;
    size_t done = 0;
    while (done < out.size()) {
        // The callback may take less than offered, and the next piece starts at the first byte not
        // taken. If it takes everything, 10000 bytes go out as 4096, 4096 and 1808.
        const LONG chunk = LONG(std::min<size_t>(out.size() - done, 4096));
        LONG written = 0;
        const DWORD error = stream->pfnCallback(
            stream->dwCookie, reinterpret_cast<BYTE*>(const_cast<char*>(out.data() + done)), chunk, &written);
        if (error) {
            stream->dwError = error;
            break;
        }
        // Nothing taken ends the stream, as going on could loop for good; a count above the chunk
        // would carry done past the end of the text.
        if (written <= 0 || written > chunk)
            break;
        done += size_t(written);
    }
    return LRESULT(done);
}

// Collects everything from the callback first and only then edits the document. Plain text goes
// through Replace; RTF is parsed into a document of its own and spliced in with its styles.
LRESULT StreamIn(HWND hwnd, RichState& s, WPARAM format, EDITSTREAM* stream) {
    if (stream == nullptr || stream->pfnCallback == nullptr)
        return 0;
    std::string in;
    stream->dwError = 0;
    for (;;) {
        BYTE buffer[4096];
        LONG got = 0;
        const DWORD error = stream->pfnCallback(stream->dwCookie, buffer, LONG(sizeof buffer), &got);
        if (error) {
            stream->dwError = error;
            break;
        }
        if (got <= 0 || got > LONG(sizeof buffer))
            break;
        in.append(reinterpret_cast<const char*>(buffer), size_t(got));
        // A UTF-8 character has at most four bytes, so plain text larger than this is over the
        // limit anyway. It also ends a callback that would go on without end.
        if (in.size() > s.limit * 4 + 4096)
            break;
    }
    // Selecting the whole text turns loading a document into the same operation as replacing the
    // selection.
    if (!(format & SFF_SELECTION))
        MoveCaret(s, 0, s.doc.Length());
    const WPARAM kind = format & 0xFF;
    if (kind != SF_RTF && kind != SF_RTFNOOBJS) {
        Replace(hwnd, s, in.c_str());
        return LRESULT(in.size());
    }
    RichText incoming;
    if (!incoming.ReadRtf(in, s.insertStyle)) {
        stream->dwError = DWORD(-16); // not RTF: nothing is changed
        return 0;
    }
    const size_t from = SelMin(s), to = SelMax(s);
    const size_t kept = s.doc.Length() - (to - from);
    const size_t room = s.limit > kept ? s.limit - kept : 0;
    if (incoming.Length() > room) {
        // Cuts the tail of the incoming document at the room left, counted in characters as in
        // Replace.
        incoming.Replace(room, incoming.Length(), "", incoming.CharStyleAt(0));
        Notify(hwnd, s, EN_MAXTEXT);
    }
    s.doc.Replace(from, to, "", InsertionStyle(s));
    s.doc.Insert(from, incoming);
    s.anchor = s.caret = from + incoming.Length();
    s.insertStyleSet = false;
    Changed(hwnd, s);
    return LRESULT(in.size());
}

int DeviceDpi(HDC hdc, int index) {
    // Falls back to 96 for a device that reports no resolution, which would otherwise scale every
    // size to nothing.
    const int dpi = GetDeviceCaps(hdc, index);
    return dpi > 0 ? dpi : 96;
}

// Prints [cpMin, cpMax) from the range's first character into fr->rc;
// answers the first character that did not fit.
LRESULT FormatRange(const RichState& s, BOOL render, const FORMATRANGE* fr) {
    if (fr == nullptr || fr->hdc == nullptr)
        return 0;
    HDC hdc = fr->hdc;
    // The page rectangle comes in twips and the layout works in device pixels, so each axis is
    // scaled by its own resolution. 1440 twips are 600 pixels on a 600 dpi printer.
    const int dpiX = DeviceDpi(hdc, LOGPIXELSX), dpiY = DeviceDpi(hdc, LOGPIXELSY);
    const size_t length = s.doc.Length();
    const size_t from = std::min<size_t>(size_t(std::max<LONG>(fr->chrg.cpMin, 0)), length);
    // A negative cpMax means to the end of the text.
    const size_t to = fr->chrg.cpMax < 0 ? length : std::min<size_t>(size_t(fr->chrg.cpMax), length);
    const RECT area{MulDiv(fr->rc.left, dpiX, kTwipsPerInch), MulDiv(fr->rc.top, dpiY, kTwipsPerInch),
                    MulDiv(fr->rc.right, dpiX, kTwipsPerInch), MulDiv(fr->rc.bottom, dpiY, kTwipsPerInch)};
    Layout layout(s.doc, hdc, dpiX, dpiY);
    int y = area.top;
    size_t pos = from;
    while (pos < to) {
        size_t pStart = 0, pEnd = 0;
        s.doc.ParagraphAround(pos, pStart, pEnd);
        pEnd = std::min(pEnd, to);
        // Laid out from pos rather than from the paragraph's start, as a range may begin inside a
        // paragraph where the page before it ended.
        const std::vector<Line> lines = layout.Paragraph(pos, pEnd, area.right - area.left);
        for (const auto& line : lines) {
            // The first line is placed even if it is taller than the page. Otherwise the answer
            // would be the start of the range, and a caller that prints page after page from the
            // answer would not advance.
            if (y + line.height > area.bottom && y > area.top)
                return LRESULT(line.start);
            if (render)
                DrawLine(hdc, layout, s.doc, line, area.left, y, dpiY, 0, 0);
            y += line.height;
        }
        // Without progress the loop would not end.
        if (pEnd <= pos)
            break;
        pos = pEnd;
    }
    return LRESULT(to);
}

void Paint(HWND hwnd, HDC hdc, RichState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    kit::Fill(hdc, r, s.background);
    Layout layout(s.doc, hdc, 96, 96);
    // A hidden selection is shown while the control has the focus.
    const bool showSel = s.focused || !s.hideSelection;
    int y = 2;
    size_t pos = std::min(s.top, s.doc.Length());
    size_t pStart = 0, pEnd = 0;
    s.doc.ParagraphAround(pos, pStart, pEnd);
    // Painting starts at a paragraph's beginning even when top lies inside one, since lines can
    // only be laid out from there.
    pos = pStart;
    for (;;) {
        s.doc.ParagraphAround(pos, pStart, pEnd);
        // Two pixels are kept free on either side. ScrollToCaret must use the same width, or its
        // heights would not match what is painted.
        for (const auto& line : layout.Paragraph(pStart, pEnd, s.wrap ? r.right - 4 : 0)) {
            DrawLine(hdc, layout, s.doc, line, 2, y, 96, showSel ? SelMin(s) : 0, showSel ? SelMax(s) : 0);
            y += line.height;
            if (y > r.bottom)
                return;
        }
        if (pEnd >= s.doc.Length() || pEnd <= pStart)
            return;
        pos = pEnd;
    }
}

// The height of paragraph `index`, [start, end), laid out `width` wide:
// known unless the document changed it since.
int ParagraphHeight(RichState& s, Layout& layout, size_t index, size_t start, size_t end, int width) {
    if (index < s.heights.size() && s.heights[index] >= 0)
        return s.heights[index];
    int height = 0;
    // Without wrapping the height follows from the styles alone, which spares measuring the words.
    if (width == 0) {
        height = layout.UnwrappedHeight(start, end);
    } else {
        for (const auto& line : layout.Paragraph(start, end, width))
            height += line.height;
    }
    if (index >= s.heights.size())
        s.heights.resize(index + 1, -1);
    s.heights[index] = height;
    return height;
}

// Scrolls so that the caret's paragraph is the last one shown.
void ScrollToCaret(HWND hwnd, RichState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    HDC hdc = GetDC(hwnd);
    if (!s.scrollFonts)
        s.scrollFonts = std::make_unique<StyleFonts>(96);
    Layout layout(s.doc, hdc, 96, 96, s.scrollFonts.get());
    const int width = s.wrap ? r.right - 4 : 0;
    // Taken before the width is looked at, on either path, and used as the index of the first
    // paragraph whose height can no longer be relied on.
    const size_t changed = s.doc.TakeChangedParagraphs();
    if (width != s.heightsWidth) {
        s.heights.clear();
        s.heightsWidth = width;
    } else if (changed < s.heights.size()) {
        // Heights before the changed paragraph stay and those from it on are dropped. With 500
        // known and 498 changed, two are measured again at most.
        s.heights.resize(changed);
    }
    size_t index = s.doc.ParagraphIndexAt(s.caret);
    size_t pStart = 0, pEnd = 0;
    s.doc.ParagraphSpan(index, pStart, pEnd);
    int height = 0;
    size_t top = pStart;
    for (int guard = 0; guard < 200; ++guard) {
        height += ParagraphHeight(s, layout, index, pStart, pEnd, width);
        // The first paragraph ends the walk here, before the index is stepped down below zero.
        if (height > r.bottom - 4 || pStart == 0)
            break;
        top = pStart;
        s.doc.ParagraphSpan(--index, pStart, pEnd);
        if (height + 1 > r.bottom - 4)
            break;
        top = pStart;
    }
    ReleaseDC(hwnd, hdc);
    // Moves the view down when the caret needs it, and up only when the caret lies before the
    // first character shown; otherwise the view stays where it is.
    if (top > s.top || s.caret < s.top)
        s.top = top;
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Works out the new caret for a navigation key, then moves there. With Shift the anchor stays and
// the selection grows or shrinks; without it both ends go to the caret. Keys not listed do
// nothing.
void Key(HWND hwnd, RichState& s, WPARAM vk) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    size_t caret = s.caret;
    size_t pStart = 0, pEnd = 0;
    s.doc.ParagraphAround(caret, pStart, pEnd);
    switch (vk) {
    case VK_LEFT:
        caret = caret ? caret - 1 : 0;
        break;
    case VK_RIGHT:
        caret = std::min(caret + 1, s.doc.Length());
        break;
    case VK_HOME:
        caret = GetKeyState(VK_CONTROL) < 0 ? 0 : pStart;
        break;
    case VK_END:
        caret = GetKeyState(VK_CONTROL) < 0
                    ? s.doc.Length()
                    : (pEnd > pStart && s.doc.Text()[pEnd - 1] == U'\r' ? pEnd - 1 : pEnd);
        break;
    case VK_DELETE:
        if (!(kit::StyleOf(hwnd) & ES_READONLY)) {
            // With nothing selected, selects the character after the caret so that Replace removes
            // it. Replace places the caret and repaints, hence the return.
            if (s.anchor == s.caret)
                s.anchor = std::min(s.caret + 1, s.doc.Length());
            Replace(hwnd, s, "");
        }
        return;
    default:
        return;
    }
    MoveCaret(s, shift ? s.anchor : caret, caret);
    InvalidateRect(hwnd, nullptr, FALSE);
}

void Char(HWND hwnd, RichState& s, WPARAM ch) {
    if (kit::StyleOf(hwnd) & ES_READONLY)
        return;
    // Backspace: with nothing selected, the character before the caret is selected and then
    // removed like any selection.
    if (ch == 8) {
        if (s.anchor == s.caret && s.caret > 0)
            s.anchor = s.caret - 1;
        Replace(hwnd, s, "");
        return;
    }
    // Ctrl+A arrives as character 1 and selects everything.
    if (ch == 1) {
        MoveCaret(s, 0, s.doc.Length());
        InvalidateRect(hwnd, nullptr, FALSE);
        return;
    }
    // Enter and tab are text here; other control characters and values beyond Unicode are dropped.
    // wParam is taken as a whole code point.
    if ((ch < 0x20 && ch != '\r' && ch != '\t') || ch > 0x10FFFF)
        return;
    std::string piece;
    kit::AppendCodePoint(piece, uint32_t(ch));
    Replace(hwnd, s, piece.c_str());
}

// Writes the range as UTF-8 with a terminator and answers the bytes without it. The caller's
// buffer has to hold up to four bytes for each character in the range plus one; no size is passed
// in.
LRESULT GetTextRange(const RichState& s, const TEXTRANGE* tr) {
    if (tr == nullptr || tr->lpstrText == nullptr)
        return 0;
    const size_t length = s.doc.Length();
    const size_t from = std::min<size_t>(size_t(std::max<LONG>(tr->chrg.cpMin, 0)), length);
    const size_t to = tr->chrg.cpMax < 0 ? length : std::min<size_t>(size_t(tr->chrg.cpMax), length);
    std::string text;
    // A range that ends before it starts gives an empty text, as the loop then does not run.
    for (size_t i = from; i < std::max(from, to); ++i)
        rich::AppendUtf8(text, s.doc.Text()[i]);
    std::memcpy(tr->lpstrText, text.c_str(), text.size() + 1);
    return LRESULT(text.size());
}

// Searches forwards in [cpMin, cpMax), where a negative cpMax means the end of the text. Answers
// the position of the match or -1; chrgText is written only on a match. Finding "ab" in "xxAB"
// without matching case answers 2 and sets 2 to 4.
LRESULT FindTextEx(const RichState& s, WPARAM flags, FINDTEXTEX* ft) {
    if (ft == nullptr || ft->lpstrText == nullptr)
        return -1;
    const std::u32string needle = rich::DecodeUtf8(ft->lpstrText);
    const CodePoints& hay = s.doc.Text();
    const bool matchCase = (flags & 4) != 0; // FR_MATCHCASE
    // Folds ASCII letters only; accented letters must match exactly.
    auto fold = [&](char32_t c) { return !matchCase && c >= U'A' && c <= U'Z' ? char32_t(c + 32) : c; };
    const size_t from = std::min<size_t>(size_t(std::max<LONG>(ft->chrg.cpMin, 0)), hay.size());
    const size_t to = ft->chrg.cpMax < 0 ? hay.size() : std::min<size_t>(size_t(ft->chrg.cpMax), hay.size());
    if (needle.empty())
        return -1;
    // The whole match has to lie inside the range. Adding on the left avoids an unsigned
    // subtraction that would wrap for a needle longer than the range.
    for (size_t i = from; i + needle.size() <= to; ++i) {
        size_t k = 0;
        while (k < needle.size() && fold(hay[i + k]) == fold(needle[k]))
            ++k;
        if (k == needle.size()) {
            ft->chrgText = {LONG(i), LONG(i + needle.size())};
            return LRESULT(i);
        }
    }
    return -1;
}

LRESULT RichProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        kit::MakeState<RichState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    // There is no state before WM_NCCREATE and after WM_NCDESTROY, so messages that arrive then go
    // to the default procedure.
    RichState* s = kit::StateOf<RichState>(hwnd);
    if (s == nullptr)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        // The window name becomes the first text. A name may also be a resource ordinal in the
        // pointer's place, which must not be read as a string. The flag is reset after it, as
        // initial text is no edit.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName) && *cs->lpszName)
            s->doc.Replace(0, 0, cs->lpszName, s->insertStyle);
        s->modified = false;
        return 0;
    }
    case WM_NCDESTROY:
        kit::DeleteState<RichState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE:
        // A multiline control claims the keys a dialog would otherwise act on, such as Enter and
        // Tab.
        return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL |
               ((kit::StyleOf(hwnd) & ES_MULTILINE) ? DLGC_WANTMESSAGE : 0);
    case WM_SETFONT:
        kit::SetControlFont(hwnd, reinterpret_cast<HFONT>(wParam));
        return 0;
    case WM_GETFONT:
        return LRESULT(kit::ControlFont(hwnd));
    case WM_SETTEXT:
        // Goes straight to the document, not through Replace, so the length limit does not apply
        // and no EN_CHANGE is sent.
        s->doc.Clear();
        s->doc.Replace(0, 0, lParam ? reinterpret_cast<const char*>(lParam) : "", s->insertStyle);
        MoveCaret(*s, 0, 0);
        s->top = 0;
        s->modified = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    case WM_GETTEXT:
        if (wParam == 0 || lParam == 0)
            return 0;
        return LRESULT(CopyTruncated(reinterpret_cast<char*>(lParam), size_t(wParam),
                                     s->doc.PlainText(0, s->doc.Length()).c_str()));
    case WM_GETTEXTLENGTH: {
        GETTEXTLENGTHEX g{GTL_USECRLF | GTL_NUMBYTES, CP_UTF8};
        return TextLengthEx(*s, &g);
    }
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself, so erasing first would only cause flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        Paint(hwnd, hdc, *s);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETFOCUS:
        s->focused = true;
        kit::FocusTaken(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_CHAR:
        Char(hwnd, *s, wParam);
        return 0;
    case WM_KEYDOWN:
        Key(hwnd, *s, wParam);
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        return 0;
    case EM_EXGETSEL:
        if (lParam)
            *reinterpret_cast<CHARRANGE*>(lParam) = {LONG(SelMin(*s)), LONG(SelMax(*s))};
        return 0;
    case EM_EXSETSEL: {
        const auto* cr = reinterpret_cast<const CHARRANGE*>(lParam);
        if (cr == nullptr)
            return LRESULT(SelMax(*s));
        const size_t length = s->doc.Length();
        // 0 and -1 select everything, a negative start drops the selection at the caret, and a
        // negative end alone means the end of the text. cpMin becomes the anchor and cpMax the
        // caret; MoveCaret clamps both.
        if (cr->cpMin == 0 && cr->cpMax == -1)
            MoveCaret(*s, 0, length);
        else if (cr->cpMin < 0)
            MoveCaret(*s, s->caret, s->caret);
        else
            MoveCaret(*s, size_t(cr->cpMin), cr->cpMax < 0 ? length : size_t(cr->cpMax));
        InvalidateRect(hwnd, nullptr, FALSE);
        return LRESULT(SelMax(*s));
    }
    case EM_GETSEL: {
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = DWORD(SelMin(*s));
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = DWORD(SelMax(*s));
        // The pointers receive full positions, but the packed answer has 16 bits for each, so
        // larger positions are reported as 65535.
        return MAKELRESULT(int(std::min<size_t>(SelMin(*s), 0xFFFF)),
                           int(std::min<size_t>(SelMax(*s), 0xFFFF)));
    }
    case EM_SETSEL: {
        const intptr_t a = intptr_t(wParam), b = lParam;
        const size_t length = s->doc.Length();
        if (a == 0 && b == -1)
            MoveCaret(*s, 0, length);
        else if (a < 0)
            MoveCaret(*s, s->caret, s->caret);
        else
            MoveCaret(*s, size_t(a), b < 0 ? length : size_t(b));
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    case EM_REPLACESEL:
        Replace(hwnd, *s, reinterpret_cast<const char*>(lParam));
        return 0;
    case EM_GETTEXTLENGTHEX:
        return TextLengthEx(*s, reinterpret_cast<const GETTEXTLENGTHEX*>(wParam));
    case EM_SETCHARFORMAT:
        return SetCharFormat(hwnd, *s, wParam, reinterpret_cast<const CHARFORMAT*>(lParam));
    case EM_GETCHARFORMAT: {
        auto* cf = reinterpret_cast<CHARFORMAT*>(lParam);
        if (!ValidCharFormat(cf))
            return 0;
        // For a selection of mixed styles the first selected character speaks for all of it.
        const CharStyle style = wParam == SCF_DEFAULT      ? s->insertStyle
                                : SelMin(*s) == SelMax(*s) ? InsertionStyle(*s)
                                                           : s->doc.CharStyleAt(SelMin(*s));
        FillCharFormat(*cf, style);
        return LRESULT(cf->dwMask);
    }
    case EM_SETPARAFORMAT:
        return SetParaFormat(hwnd, *s, reinterpret_cast<const PARAFORMAT*>(lParam));
    case EM_GETPARAFORMAT: {
        auto* pf = reinterpret_cast<PARAFORMAT*>(lParam);
        if (pf == nullptr || (pf->cbSize != sizeof(PARAFORMAT) && pf->cbSize != sizeof(PARAFORMAT2)))
            return 0;
        FillParaFormat(*pf, s->doc.ParaStyleAt(SelMin(*s)));
        return LRESULT(pf->dwMask);
    }
    case EM_STREAMOUT:
        return StreamOut(*s, wParam, reinterpret_cast<EDITSTREAM*>(lParam));
    case EM_STREAMIN:
        return StreamIn(hwnd, *s, wParam, reinterpret_cast<EDITSTREAM*>(lParam));
    case EM_FORMATRANGE:
        return FormatRange(*s, BOOL(wParam), reinterpret_cast<const FORMATRANGE*>(lParam));
    case EM_SETTARGETDEVICE:
        s->wrap = lParam != 1; // a line width of 1 means no wrapping
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    case EM_HIDESELECTION:
        s->hideSelection = wParam != 0;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case EM_SCROLLCARET:
        ScrollToCaret(hwnd, *s);
        return 0;
    case EM_EXLIMITTEXT:
        // A new limit does not shorten text already present; it takes effect at the next
        // insertion.
        s->limit = lParam <= 0 ? kDefaultLimit : size_t(lParam);
        return 0;
    case EM_LIMITTEXT:
        s->limit = wParam == 0 ? kDefaultLimit : size_t(wParam);
        return 0;
    case EM_GETLIMITTEXT:
        return LRESULT(s->limit);
    case EM_SETEVENTMASK: {
        const DWORD old = s->eventMask;
        s->eventMask = DWORD(lParam);
        // The old mask is returned so that a caller can silence EN_CHANGE during its own edits and
        // restore it afterwards.
        return LRESULT(old);
    }
    case EM_GETEVENTMASK:
        return LRESULT(s->eventMask);
    case EM_SETBKGNDCOLOR: {
        const COLORREF old = s->background;
        // A nonzero wParam asks for the standard field colour and lParam is then ignored.
        s->background = wParam ? kit::kField : COLORREF(lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return LRESULT(old);
    }
    case EM_GETMODIFY:
        return s->modified ? TRUE : FALSE;
    case EM_SETMODIFY:
        s->modified = wParam != 0;
        return 0;
    case EM_CANUNDO:
    case EM_CANPASTE:
        return FALSE;
    case EM_SETUNDOLIMIT:
        return 0;
    case EM_SETOPTIONS:
    case EM_GETOPTIONS:
        return 0;
    case EM_EXLINEFROMCHAR:
    case EM_LINEFROMCHAR: {
        const size_t pos = std::min<size_t>(
            size_t(std::max<LPARAM>(message == EM_LINEFROMCHAR ? LPARAM(wParam) : lParam, 0)),
            s->doc.Length());
        return LRESULT(s->doc.Text().Count(U'\r', 0, pos));
    }
    case EM_GETFIRSTVISIBLELINE:
        return LRESULT(s->doc.ParagraphIndexAt(std::min(s->top, s->doc.Length())));
    case EM_GETLINECOUNT:
        return LRESULT(s->doc.Paragraphs().size());
    case EM_LINEINDEX: {
        size_t start = 0;
        const size_t line = intptr_t(wParam) < 0 ? s->doc.Text().Count(U'\r', 0, s->caret) : size_t(wParam);
        const auto& paras = s->doc.Paragraphs();
        if (line >= paras.size())
            return -1;
        for (size_t i = 0; i < line; ++i)
            start += paras[i].length;
        return LRESULT(start);
    }
    case EM_GETSELTEXT: {
        if (lParam == 0)
            return 0;
        TEXTRANGE tr{{LONG(SelMin(*s)), LONG(SelMax(*s))}, reinterpret_cast<char*>(lParam)};
        return GetTextRange(*s, &tr);
    }
    case EM_GETTEXTRANGE:
        return GetTextRange(*s, reinterpret_cast<const TEXTRANGE*>(lParam));
    case EM_FINDTEXTEX:
        return FindTextEx(*s, wParam, reinterpret_cast<FINDTEXTEX*>(lParam));
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kit {
// Both class names lead to the same procedure, so a dialog template may use either.
void RegisterRichEdit() {
    RegisterControlClass(RICHEDIT_CLASS, RichProc);
    RegisterControlClass("RichEdit", RichProc);
}
} // namespace kit

} // namespace plat
