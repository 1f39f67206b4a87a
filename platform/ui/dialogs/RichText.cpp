/*
 * Keeps styled text as code points beside two lists of lengths, one for character runs and one for
 * paragraphs, and converts it to and from UTF-8 and RTF. Runs and paragraphs name their styles by
 * index into tables where equal styles share an entry. Text comes in through Replace, which folds
 * line ends, has a cheap path for appending and otherwise rebuilds the paragraph list. Rtf walks a
 * range once, filling the font and colour tables while it writes the body, and then puts the
 * header in front. Reading RTF fills a fresh document through a stack of group states, and that
 * document replaces the old one on success.
 */
#include "RichText.h"

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <type_traits>

namespace plat::rich {

namespace {

// Bits of CharStyle::effects. RtfReader::Word sets the same bits as plain numbers, so a change
// here has to be made there too.
constexpr uint32_t kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8, kAutoColor = 0x40000000;
// The mark is a character of the text and counts in the length of the paragraph it ends.
constexpr char32_t kParagraphMark = U'\r';

struct EffectWord {
    uint32_t bit;
    const char* on;
};
constexpr EffectWord kEffectWords[] = {
    {kBold, "\\b"}, {kItalic, "\\i"}, {kUnderline, "\\ul"}, {kStrikeOut, "\\strike"}};

// Indexed by ParaStyle::alignment, where 0 and 1 both mean left. RtfReader::Word stores 1 to 4 for
// \ql, \qr, \qc and \qj, so the order must match.
constexpr const char* kAlignmentWords[] = {"\\ql", "\\ql", "\\qr", "\\qc", "\\qj"};

// The tables an RTF header needs for the styles a range uses.
struct RtfTables {
    // The position in this list is the number written after \f.
    std::vector<std::pair<std::string, uint8_t>> fonts;
    std::vector<uint32_t> colors;

    // Gives the font's number, adding it on first use. The same face in two character sets makes
    // two entries, because \fcharset belongs to the font entry and decides how its fallback bytes
    // are read.
    int Font(const CharStyle& s) {
        for (size_t i = 0; i < fonts.size(); ++i)
            if (fonts[i].first == s.face && fonts[i].second == s.charSet)
                return int(i);
        fonts.emplace_back(s.face, s.charSet);
        return int(fonts.size() - 1);
    }
    // Gives the number for \cf. Entry 0 of the written table is the empty one for the automatic
    // colour, so colors[0] is number 1.
    int Color(const CharStyle& s) {
        if (s.effects & kAutoColor)
            return 0;
        for (size_t i = 0; i < colors.size(); ++i)
            if (colors[i] == s.color)
                return int(i + 1);
        colors.push_back(s.color);
        return int(colors.size());
    }
};

void AppendNumber(std::string& out, const char* word, long value) {
    char buffer[32];
    // snprintf cuts off what goes past 31 characters, so a word passed here must leave room for
    // its number.
    std::snprintf(buffer, sizeof buffer, "%s%ld", word, value);
    out += buffer;
}

// The code page of a font's character set.
struct CharSetPage {
    uint8_t charSet;
    int codePage;
};
constexpr CharSetPage kCharSetPages[] = {
    {0, 1252},   {1, 1252},   {2, 1252},   {128, 932},  {129, 949},  {130, 1361},
    {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255},
    {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {255, 437},
};

// A character set that is not in the table is treated as Western, page 1252.
int CodePageOf(uint8_t charSet) {
    for (const CharSetPage& c : kCharSetPages)
        if (c.charSet == charSet)
            return c.codePage;
    return 1252;
}

// Converters between characters and the code pages, opened on first use.
class CodePages {
public:
    CodePages() = default;
    // A copy would hold the same descriptors, and both destructors would close them.
    CodePages(const CodePages&) = delete;
    CodePages& operator=(const CodePages&) = delete;
    ~CodePages() {
        // Failed opens are kept in the map as iconv_t(-1), which must not be passed to
        // iconv_close.
        for (auto& [key, cd] : open_)
            if (cd != iconv_t(-1))
                iconv_close(cd);
    }

    // The character in code page `page`; empty where the page has none.
    std::string Encode(char32_t c, int page) {
        iconv_t cd = Get(page, true);
        if (cd == iconv_t(-1))
            return {};
        // The converter was opened for UTF-32LE, so the bytes are laid out low byte first whatever
        // the host's own order is: U+20AC becomes AC 20 00 00.
        const char in[4] = {char(c & 0xFF), char((c >> 8) & 0xFF), char((c >> 16) & 0xFF), char(c >> 24)};
        char buffer[8];
        char* src = const_cast<char*>(in);
        size_t srcLeft = sizeof in;
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        // The descriptor is shared by many calls; this puts it back in its initial state, so
        // nothing left from an earlier conversion affects this one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // A character the page lacks makes iconv fail, and the empty result tells Fallback to use
        // "?" instead.
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1) || srcLeft != 0)
            return {};
        return std::string(buffer, size_t(dst - buffer));
    }

    // Bytes of code page `page` as characters; a byte that starts none, or
    // a page this system cannot read, gives U+FFFD for the byte.
    std::u32string Decode(std::string_view bytes, int page) {
        std::u32string out;
        // If the page could not be opened, the loop below takes no bytes through iconv and gives
        // one U+FFFD per byte.
        iconv_t cd = Get(page, false);
        size_t i = 0;
        while (i < bytes.size()) {
            char32_t converted[2] = {0, 0};
            size_t taken = 0;
            if (cd != iconv_t(-1)) {
                // One character at a time: one byte, or a lead and a trail byte.
                for (size_t n = 1; n <= 2 && i + n <= bytes.size() && !taken; ++n) {
                    // In page 932 the bytes 82 A0 fail with n = 1, as 82 alone is an unfinished
                    // character, and succeed with n = 2 as U+3042.
                    char* src = const_cast<char*>(bytes.data() + i);
                    size_t srcLeft = n;
                    char* dst = reinterpret_cast<char*>(converted);
                    size_t dstLeft = sizeof converted;
                    iconv(cd, nullptr, nullptr, nullptr, nullptr);
                    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1) && srcLeft == 0 &&
                        dstLeft < sizeof converted)
                        taken = n;
                }
            }
            if (taken) {
                out += FromLittleEndian(converted[0]);
                i += taken;
            } else {
                // Only one byte is given up, so a good character that starts at the next byte is
                // still read.
                out += char32_t(0xFFFD);
                ++i;
            }
        }
        return out;
    }

private:
    // iconv wrote the bytes low first. Picking them out by position gives the right value on a
    // big-endian host as well.
    static char32_t FromLittleEndian(char32_t raw) {
        const auto* b = reinterpret_cast<const uint8_t*>(&raw);
        return char32_t(b[0]) | char32_t(b[1]) << 8 | char32_t(b[2]) << 16 | char32_t(b[3]) << 24;
    }
    // Opens a converter once for each page and direction. A failed open is stored too, so a page
    // the system lacks is not looked up again for each character.
    iconv_t Get(int page, bool toPage) {
        auto it = open_.find({page, toPage});
        if (it == open_.end()) {
            const std::string name = "CP" + std::to_string(page);
            it = open_
                     .emplace(std::make_pair(page, toPage), toPage ? iconv_open(name.c_str(), "UTF-32LE")
                                                                   : iconv_open("UTF-32LE", name.c_str()))
                     .first;
        }
        return it->second;
    }

    std::map<std::pair<int, bool>, iconv_t> open_;
};

// The bytes a reader without Unicode shows for a character: the character
// in the code page of its font's character set, or "?" where the page has
// none.
class Fallback {
public:
    std::string Bytes(char32_t c, uint8_t charSet) {
        std::string bytes = pages_.Encode(c, CodePageOf(charSet));
        return bytes.empty() ? "?" : bytes;
    }

private:
    CodePages pages_;
};

void AppendFallbackBytes(std::string& out, const std::string& bytes) {
    for (char b : bytes) {
        const auto u = uint8_t(b);
        // A lone ASCII byte stands as itself; every byte of a double-byte
        // character is written as hex, so no reader takes a trail byte for text.
        if (bytes.size() == 1 && u >= 0x20 && u < 0x7F && b != '\\' && b != '{' && b != '}') {
            out += b;
        } else {
            char buffer[8];
            // Two hex digits, with the zero kept: the byte 0xE9 gives \'e9.
            std::snprintf(buffer, sizeof buffer, "\\'%02x", unsigned(u));
            out += buffer;
        }
    }
}

// A character past ASCII: \uN, then what a reader without Unicode shows
// instead, counted by \uc (1 unless the fallback takes more bytes, which a
// group of its own keeps to this character).
void AppendUnicodeChar(std::string& out, char32_t c, uint8_t charSet, Fallback& fallback) {
    if (c >= 0x10000) { // a surrogate pair, which no code page has
        const char32_t v = c - 0x10000;
        AppendNumber(out, "\\u", long(int16_t(uint16_t(0xD800 + (v >> 10)))));
        out += '?';
        AppendNumber(out, "\\u", long(int16_t(uint16_t(0xDC00 + (v & 0x3FF)))));
        out += '?';
        return;
    }
    const std::string bytes = fallback.Bytes(c, charSet);
    if (bytes.size() > 1) {
        AppendNumber(out, "{\\uc", long(bytes.size()));
        AppendNumber(out, "\\u", long(int16_t(uint16_t(c))));
        AppendFallbackBytes(out, bytes);
        out += '}';
        return;
    }
    AppendNumber(out, "\\u", long(int16_t(uint16_t(c))));
    AppendFallbackBytes(out, bytes);
}

// Writes one character of text or of a font name. Rtf handles paragraph marks before it calls
// this; a carriage return that got here would be written as \'0d.
void AppendRtfChar(std::string& out, char32_t c, uint8_t charSet, Fallback& fallback) {
    if (c == '\\' || c == '{' || c == '}') {
        // These three characters are RTF syntax, so they need a backslash to stand as text.
        out += '\\';
        out += char(c);
    } else if (c == '\t') {
        // The space ends the control word and is not part of the text.
        out += "\\tab ";
    } else if (c >= 0x20 && c < 0x7F) {
        out += char(c);
    } else if (c < 0x20) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\'%02x", unsigned(c));
        out += buffer;
    } else {
        AppendUnicodeChar(out, c, charSet, fallback);
    }
}

// Writes a whole character style, not the difference from the one before. As a side effect it
// enters the font and colour in `tables`, so the tables are complete only once the body is
// written.
void AppendCharStyle(std::string& out, const CharStyle& s, RtfTables& tables) {
    // \plain clears what the previous run set, so an effect that is off needs no word of its own.
    out += "\\plain";
    AppendNumber(out, "\\f", tables.Font(s));
    // \fs counts half points and height is ten times that: 240 gives \fs24. The division drops the
    // rest, so 245 gives \fs24 as well and reads back as 240.
    AppendNumber(out, "\\fs", s.height / 10);
    const int color = tables.Color(s);
    // 0 is the automatic colour, which \plain has already restored.
    if (color)
        AppendNumber(out, "\\cf", color);
    for (const auto& e : kEffectWords)
        if (s.effects & e.bit)
            out += e.on;
    // The sign is carried by the word, so both numbers are positive: an offset of -60 gives \dn6.
    if (s.offset > 0)
        AppendNumber(out, "\\up", s.offset / 10);
    else if (s.offset < 0)
        AppendNumber(out, "\\dn", -s.offset / 10);
    // Ends the last control word. Without it, text that begins with a letter or digit would be
    // read as part of that word.
    out += ' ';
}

void AppendParaStyle(std::string& out, const ParaStyle& p) {
    out += "\\pard";
    // An alignment of 5 or more would index past the table, so it is written as left.
    out += kAlignmentWords[p.alignment < 5 ? p.alignment : 1];
    // \li is where the lines after the first begin and \fi is the first line's distance from
    // there. With startIndent 300 and offset 200 this gives \li500\fi-200: the first line at 300,
    // the others at 500.
    if (p.startIndent + p.offset)
        AppendNumber(out, "\\li", p.startIndent + p.offset);
    if (p.rightIndent)
        AppendNumber(out, "\\ri", p.rightIndent);
    if (p.offset)
        AppendNumber(out, "\\fi", -p.offset);
    for (int32_t tab : p.tabs)
        AppendNumber(out, "\\tx", tab);
    out += ' ';
}

void AppendFontTable(std::string& out, const RtfTables& tables, Fallback& fallback) {
    out += "{\\fonttbl";
    for (size_t i = 0; i < tables.fonts.size(); ++i) {
        AppendNumber(out, "{\\f", long(i));
        // The character set tells a reader which code page the font's \'xx bytes are in.
        AppendNumber(out, "\\fnil\\fcharset", tables.fonts[i].second);
        out += ' ';
        // Face names are UTF-8 and are escaped as text is, in the font's own character set.
        for (char32_t c : DecodeUtf8(tables.fonts[i].first))
            AppendRtfChar(out, c, tables.fonts[i].second, fallback);
        out += ";}";
    }
    out += "}";
}

void AppendColorTable(std::string& out, const RtfTables& tables) {
    if (tables.colors.empty())
        return;
    // The lone ";" closes an empty entry 0, the automatic colour, which is why RtfTables::Color
    // counts from 1.
    out += "{\\colortbl ;";
    for (uint32_t c : tables.colors) {
        // Red is the low byte: 0x000000FF gives \red255\green0\blue0.
        AppendNumber(out, "\\red", long(c & 0xFF));
        AppendNumber(out, "\\green", long((c >> 8) & 0xFF));
        AppendNumber(out, "\\blue", long((c >> 16) & 0xFF));
        out += ';';
    }
    out += "}";
}

} // namespace

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    // No character takes less than one byte, so the byte count is room enough.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto b = uint8_t(text[i]);
        if (b < 0x80) {
            out += char32_t(b);
            ++i;
            continue;
        }
        // The number of bytes that follow the lead: 1 for C2 to DF, 2 for E0 to EF, 3 for F0 to
        // F7. Other bytes from 80 up cannot start a character here and give -1.
        const int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? (b < 0xF0 ? 2 : -1) : b >= 0xC2 ? 1 : -1;
        // The shift leaves the lead's own data bits: 0x1F, 0x0F or 0x07 for one, two or three
        // following bytes.
        char32_t c = extra > 0 ? char32_t(b & (0x3F >> extra)) : 0;
        bool good = extra > 0;
        for (int k = 1; good && k <= extra; ++k) {
            // Covers a sequence cut off by the end of the text as well as one broken by some other
            // byte.
            if (i + size_t(k) >= text.size() || (uint8_t(text[i + size_t(k)]) & 0xC0) != 0x80)
                good = false;
            else
                c = (c << 6) | (uint8_t(text[i + size_t(k)]) & 0x3F);
        }
        if (!good) {
            // Just the lead is replaced and reading resumes at the next byte, so E2 82 41 gives
            // U+FFFD twice and then "A".
            out += char32_t(0xFFFD);
            ++i;
            continue;
        }
        out += c;
        i += size_t(extra) + 1;
    }
    return out;
}

// Moves the text to wider units, of 1, 2 or 4 bytes. One of the three vectors holds the text at a
// time, and the width grows but does not shrink here.
void CodePoints::Widen(int width) {
    if (width <= width_)
        return;
    const size_t n = size();
    if (width == 2) {
        // A move to width 2 can come only from width 1, as the early return rules out the rest.
        middle_.assign(narrow_.begin(), narrow_.end());
    } else {
        wide_.resize(n);
        // Reads through the old width, so width_ may not change until the copy is done and the old
        // vectors are emptied.
        for (size_t i = 0; i < n; ++i)
            wide_[i] = (*this)[i];
    }
    narrow_ = {};
    if (width == 4)
        middle_ = {};
    width_ = width;
}

void CodePoints::Insert(size_t pos, const std::u32string& text) {
    char32_t widest = 0;
    for (char32_t c : text)
        widest = std::max(widest, c);
    // Must come before the insertion: storing U+20AC in one-byte units would cut it down to AC.
    Widen(widest < 0x100 ? 1 : widest < 0x10000 ? 2 : 4);
    auto put = [&](auto& v) {
        using Unit = typename std::decay_t<decltype(v)>::value_type;
        // Opens the gap with zeros in one step and then fills it, so the tail moves once.
        const auto at = v.insert(v.begin() + long(pos), text.size(), Unit(0));
        std::transform(text.begin(), text.end(), at, [](char32_t c) { return Unit(c); });
    };
    Change(put);
}

// The range must lie inside the text; there is no clamping here. The unit width stays as it is
// even when the last wide character goes.
void CodePoints::Erase(size_t pos, size_t count) {
    Change([&](auto& v) { v.erase(v.begin() + long(pos), v.begin() + long(pos + count)); });
}

void CodePoints::Clear() {
    *this = CodePoints();
}

// Counts in [from, to), which must lie inside the text.
size_t CodePoints::Count(char32_t c, size_t from, size_t to) const {
    return Visit([&](const auto& v) {
        return size_t(std::count_if(v.begin() + long(from), v.begin() + long(to),
                                    [c](auto unit) { return char32_t(unit) == c; }));
    });
}

// Style 0 is the default in both tables, and CharStyleAt falls back on it while there are no runs.
// There is at least one paragraph, even in an empty document, and other methods index paras_
// relying on that; runs_ may be empty.
RichText::RichText() {
    charStyles_.push_back(CharStyle{});
    paraStyles_.push_back(ParaStyle{});
    paras_.push_back({0, 0});
    paraStarts_.push_back(0);
}

void RichText::Clear() {
    text_.Clear();
    runs_.clear();
    // The empty document keeps the style of its last paragraph. The style tables stay as well, so
    // indices already handed out remain good.
    paras_.assign(1, {0, paras_.empty() ? 0 : paras_.back().style});
    RunsChanged();
    ParasChanged();
    LayoutChangedFrom(0);
}

void RichText::ClampRange(size_t& from, size_t& to) const {
    // `to` goes first, so that `from` is held to the clamped value. With 10 characters, 12 to 20
    // becomes 10 to 10, and a reversed range becomes an empty one at `to`.
    to = std::min(to, text_.size());
    from = std::min(from, to);
}

// Returns the index of an equal style, adding it if it is new. Because equal styles share an
// index, MergeRuns can compare numbers. The last answer is tried first, as successive edits often
// use one style.
uint32_t RichText::InternChar(const CharStyle& style) {
    if (charStyles_[lastChar_] == style)
        return lastChar_;
    for (size_t i = 0; i < charStyles_.size(); ++i)
        if (charStyles_[i] == style)
            return lastChar_ = uint32_t(i);
    charStyles_.push_back(style);
    return lastChar_ = uint32_t(charStyles_.size() - 1);
}

uint32_t RichText::InternPara(const ParaStyle& style) {
    for (size_t i = 0; i < paraStyles_.size(); ++i)
        if (paraStyles_[i] == style)
            return uint32_t(i);
    ParaStyle kept = style;
    // The cap applies to the stored copy; the caller's style is left alone.
    if (kept.tabs.size() > kMostTabStops)
        kept.tabs.resize(kMostTabStops);
    paraStyles_.push_back(std::move(kept));
    return uint32_t(paraStyles_.size() - 1);
}

// Makes a run boundary at pos without changing how the text looks: a run of 10 split at 4 becomes
// 4 and 6 in the same style. A pos that is already a boundary, or past the end, changes nothing.
void RichText::SplitRunsAt(size_t pos) {
    size_t start = 0;
    for (size_t i = 0; i < runs_.size(); ++i) {
        const size_t end = start + runs_[i].length;
        if (pos > start && pos < end) {
            const Run tail{end - pos, runs_[i].style};
            runs_[i].length = pos - start;
            runs_.insert(runs_.begin() + long(i) + 1, tail);
            RunsChanged();
            return;
        }
        if (end >= pos)
            return;
        start = end;
    }
}

// Restores the rule that no run is empty and no two neighbours share a style. It compacts in
// place, which works because `kept` never passes i: lengths 3, 0 and 2 in styles A, B and A become
// one run of 5 in A.
void RichText::MergeRuns(std::vector<Run>& runs) {
    size_t kept = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].length == 0)
            continue;
        if (kept && runs[kept - 1].style == runs[i].style)
            runs[kept - 1].length += runs[i].length;
        else
            runs[kept++] = runs[i];
    }
    runs.resize(kept);
}

// Shortens each run by its overlap with the range: runs of 5 and 5 with 3 to 7 erased lose 2 each.
// Paragraph lengths are left stale, and Replace rebuilds them afterwards.
void RichText::EraseRange(size_t from, size_t to) {
    size_t pos = 0;
    for (auto& run : runs_) {
        const size_t end = pos + run.length;
        const size_t cut =
            std::min(end, to) > std::max(pos, from) ? std::min(end, to) - std::max(pos, from) : 0;
        run.length -= cut;
        // `end` was taken before the cut, so positions stay those of the old text for the whole
        // loop.
        pos = end;
    }
    MergeRuns(runs_);
    RunsChanged();
    text_.Erase(from, to - from);
}

void RichText::InsertAt(size_t pos, const std::u32string& text, uint32_t style) {
    // After the split a run begins exactly at pos, so the loop below stops on the place for the
    // new run.
    SplitRunsAt(pos);
    size_t start = 0, i = 0;
    while (i < runs_.size() && start < pos)
        start += runs_[i++].length;
    runs_.insert(runs_.begin() + long(i), Run{text.size(), style});
    // Joins the new run with neighbours of its style. It also drops it if `text` is empty and
    // heals the split made above.
    MergeRuns(runs_);
    RunsChanged();
    text_.Insert(pos, text);
}

// Replaces [from, to) and returns how many characters went in, counted after decoding and folding
// line ends. Insert relies on that count to move on.
size_t RichText::Replace(size_t from, size_t to, std::string_view utf8, const CharStyle& style) {
    ClampRange(from, to);
    std::u32string text = DecodeUtf8(utf8);
    // CR LF and a lone LF are paragraph marks, as a lone CR is.
    size_t w = 0;
    for (size_t r = 0; r < text.size(); ++r) {
        if (text[r] == U'\r' && r + 1 < text.size() && text[r + 1] == U'\n')
            continue;
        // w never passes r, so the text can be folded in place: "a", CR, LF, "b" becomes "a",
        // mark, "b".
        text[w++] = text[r] == U'\n' ? kParagraphMark : text[r];
    }
    text.resize(w);
    const uint32_t styleIndex = InternChar(style);

    // This path costs only what the new text costs. RtfReader::Flush always appends, so loading a
    // long document depends on it.
    if (from == text_.size() && to == from) {
        // Appending: the last run and paragraph grow, and the indices with
        // them.
        if (text.empty())
            return 0;
        // The last paragraph is the first one that can change, so the layout of those before it
        // stays good.
        LayoutChangedFrom(paras_.size() - 1);
        if (!runs_.empty() && runs_.back().style == styleIndex) {
            runs_.back().length += text.size();
        } else {
            // The new run starts where the text ends now. An index that is not valid is left
            // alone, to be rebuilt in full when next used.
            if (runIndexValid_)
                runStarts_.push_back(text_.size());
            runs_.push_back({text.size(), styleIndex});
        }
        size_t pending = 0, at = text_.size();
        for (char32_t c : text) {
            ++pending;
            ++at;
            if (c == kParagraphMark) {
                paras_.back().length += pending;
                pending = 0;
                // A paragraph begun by an appended mark takes the style of the one before it.
                // Appending "ab", mark, "c" to 10 characters adds 3 to the last paragraph and
                // starts a new one at 13.
                paras_.push_back({0, paras_.back().style});
                if (paraIndexValid_)
                    paraStarts_.push_back(at);
            }
        }
        paras_.back().length += pending;
        // Comes last because the steps above use text_.size() as the length before the edit.
        text_.Insert(text_.size(), text);
        return text.size();
    }
    RunsChanged();
    ParasChanged();
    LayoutChangedFrom(0);

    // Elsewhere: each paragraph after the edit keeps the style of the one it
    // began in before.
    std::vector<std::pair<size_t, uint32_t>> oldStarts;
    size_t pos = 0;
    for (const auto& p : paras_) {
        oldStarts.emplace_back(pos, p.style);
        pos += p.length;
    }
    // The style of the last old paragraph starting at or before `at`, in positions of the text
    // before the edit.
    auto oldStyleAt = [&](size_t at) {
        uint32_t s = oldStarts.front().second;
        for (const auto& [start, style] : oldStarts) {
            if (start > at)
                break;
            s = style;
        }
        return s;
    };
    EraseRange(from, to);
    InsertAt(from, text, styleIndex);
    const size_t inserted = text.size(), erased = to - from;
    paras_.clear();
    size_t start = 0;
    // Runs one step past the last character, so that the final paragraph is recorded too, even if
    // it is empty.
    for (size_t i = 0; i <= text_.size(); ++i) {
        if (i < text_.size() && text_[i] != kParagraphMark)
            continue;
        // Takes a new paragraph's start back to the old text. With 5 to 8 replaced by 2
        // characters, a start at 7 was at 7 - 2 + 3 = 8 before; a start inside the new text counts
        // as `from`.
        const size_t oldAt = start <= from              ? start
                             : start >= from + inserted ? start - inserted + erased
                                                        : from;
        const size_t end = i < text_.size() ? i + 1 : i;
        paras_.push_back({end - start, oldStyleAt(oldAt)});
        start = end;
    }
    return inserted;
}

namespace {

// Where each of `items` starts, the lengths summed.
void Starts(const std::vector<Run>& items, std::vector<size_t>& starts) {
    starts.resize(items.size());
    size_t at = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        starts[i] = at;
        at += items[i].length;
    }
}

// The last item starting at or before pos: the first one pos lies before
// the end of (lengths are positive but for a last empty one), else the last.
size_t ItemAt(const std::vector<size_t>& starts, size_t pos) {
    // With starts 0, 3 and 7, position 2 is in item 0, position 3 in item 1 and position 20 in
    // item 2.
    const auto after = std::upper_bound(starts.begin(), starts.end(), pos);
    return after == starts.begin() ? 0 : size_t(after - starts.begin()) - 1;
}

} // namespace

// Fills the cache on demand. A const call may therefore write, so reads from several threads need
// the same guarding as edits. The reference follows later edits, so don't keep positions taken
// from it.
const std::vector<size_t>& RichText::RunStarts() const {
    if (!runIndexValid_) {
        Starts(runs_, runStarts_);
        runIndexValid_ = true;
    }
    return runStarts_;
}

const std::vector<size_t>& RichText::ParaStarts() const {
    if (!paraIndexValid_) {
        Starts(paras_, paraStarts_);
        paraIndexValid_ = true;
    }
    return paraStarts_;
}

// Gives the index of the run at pos and, in `start`, where it begins. With no runs both are 0, and
// the index must not be used on runs_.
size_t RichText::RunAt(size_t pos, size_t& start) const {
    if (runs_.empty()) {
        start = 0;
        return 0;
    }
    const std::vector<size_t>& starts = RunStarts();
    const size_t run = ItemAt(starts, pos);
    start = starts[run];
    return run;
}

// A pos at or past the end gets the style of the last run.
const CharStyle& RichText::CharStyleAt(size_t pos) const {
    if (runs_.empty())
        return charStyles_[0];
    size_t start = 0;
    return charStyles_[runs_[RunAt(pos, start)].style];
}

const ParaStyle& RichText::ParaStyleAt(size_t pos) const {
    return paraStyles_[paras_[ParagraphIndexAt(pos)].style];
}

size_t RichText::ParagraphIndexAt(size_t pos) const {
    return ItemAt(ParaStarts(), pos);
}

// `index` must be below the number of paragraphs. `end` lies after the paragraph mark, if there is
// one.
void RichText::ParagraphSpan(size_t index, size_t& start, size_t& end) const {
    start = ParaStarts()[index];
    end = start + paras_[index].length;
}

void RichText::ParagraphAround(size_t pos, size_t& start, size_t& end) const {
    ParagraphSpan(ParagraphIndexAt(pos), start, end);
}

std::string RichText::PlainText(size_t from, size_t to) const {
    ClampRange(from, to);
    std::string out;
    out.reserve(to - from);
    for (size_t i = from; i < to; ++i) {
        if (text_[i] == kParagraphMark)
            out += "\r\n";
        else
            AppendUtf8(out, text_[i]);
    }
    return out;
}

std::string RichText::Rtf(size_t from, size_t to) const {
    ClampRange(from, to);
    RtfTables tables;
    Fallback fallback;
    std::string body;
    body.reserve((to - from) + (to - from) / 8 + 64);
    // One walk over the characters with a cursor in the paragraphs and one
    // in the runs, so the cost stays linear in the text.
    size_t para = 0, paraEnd = paras_.empty() ? 0 : paras_[0].length;
    // Moves to the paragraph that holds `from`: with lengths 4 and 6 and from = 4, the first ends
    // at 4 and is passed over. The last one is never passed, so `para` stays a good index.
    while (para + 1 < paras_.size() && paraEnd <= from)
        paraEnd += paras_[++para].length;
    size_t run = 0, runEnd = runs_.empty() ? 0 : runs_[0].length;
    while (run + 1 < runs_.size() && runEnd <= from)
        runEnd += runs_[++run].length;
    AppendParaStyle(body, paraStyles_[paras_[para].style]);
    if (!runs_.empty())
        AppendCharStyle(body, charStyles_[runs_[run].style], tables);
    for (size_t i = from; i < to; ++i) {
        const bool newRun = i == runEnd && run + 1 < runs_.size();
        // The run cursor moves before the paragraph test, so a paragraph and a run that begin
        // together write the new run's style, once.
        if (newRun)
            runEnd += runs_[++run].length;
        if (i == paraEnd && para + 1 < paras_.size()) {
            paraEnd += paras_[++para].length;
            AppendParaStyle(body, paraStyles_[paras_[para].style]);
            AppendCharStyle(body, charStyles_[runs_[run].style], tables);
        } else if (newRun) {
            AppendCharStyle(body, charStyles_[runs_[run].style], tables);
        }
        if (text_[i] == kParagraphMark)
            body += "\\par\n";
        else if (text_[i] < 0x80)
            AppendRtfChar(body, text_[i], 0, fallback);
        else
            AppendRtfChar(body, text_[i], runs_.empty() ? 0 : charStyles_[runs_[run].style].charSet,
                          fallback);
    }
    // Nothing was entered if there are no runs, but \deff0 in the header refers to font 0, so one
    // is added.
    if (tables.fonts.empty())
        tables.Font(CharStyleAt(from));
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1";
    AppendFontTable(out, tables, fallback);
    AppendColorTable(out, tables);
    out += "\n\\viewkind4";
    out += body;
    out += "}\n";
    return out;
}

namespace {

// The state stack starts with one entry, so 199 groups may be open at once; one more makes Read
// fail.
constexpr int kMostRtfDepth = 200;

constexpr const char* kSkippedDestinations[] = {"stylesheet",
                                                "info",
                                                "pict",
                                                "object",
                                                "header",
                                                "footer",
                                                "footnote",
                                                "listtable",
                                                "listoverridetable",
                                                "rsidtbl",
                                                "generator",
                                                "themedata",
                                                "colorschememapping"};

class RtfReader {
public:
    // Text gathers in stages. \'xx bytes wait in bytes_ until DecodeBytes turns them into
    // characters; Put sends characters to the font table, the colour table or pending_; Flush
    // appends pending_ to the document as one piece of one style.
    RtfReader(RichText& doc, const CharStyle& base) : doc_(doc), base_(base) {
        stack_.push_back({base, false});
    }

    // False means the text does not open as RTF or nests too deep. The document may be partly
    // filled by then, so the caller must discard it. Input that ends with groups still open is
    // accepted.
    bool Read(std::string_view rtf) {
        size_t i = 0;
        while (i < rtf.size() && (rtf[i] == ' ' || rtf[i] == '\r' || rtf[i] == '\n'))
            ++i;
        if (rtf.substr(i, 5) != "{\\rtf")
            return false;
        while (i < rtf.size() && !stack_.empty()) {
            const char c = rtf[i];
            if (c == '{') {
                if (stack_.size() >= size_t(kMostRtfDepth))
                    return false;
                DecodeBytes();
                // A group starts with a copy of the state around it, and its changes vanish with
                // the copy at "}".
                stack_.push_back(stack_.back());
                ++i;
            } else if (c == '}') {
                // Must run before the pop: waiting bytes are placed by Put, which looks at the
                // state on top of the stack.
                Flush();
                pendingSkip_ = 0; // a fallback ends with its group
                stack_.pop_back();
                ++i;
            } else if (c == '\\') {
                i = Control(rtf, i + 1);
            } else if (c == '\r' || c == '\n') {
                // Line breaks in the source are not text. Waiting bytes are not decoded here, so a
                // double-byte character may be split across two lines.
                ++i;
            } else {
                Char(uint8_t(c) < 0x80 ? char32_t(uint8_t(c)) : char32_t(0xFFFD));
                ++i;
            }
        }
        Flush();
        // Gives the last paragraph its style, since the text need not end with \par.
        FinishParagraph();
        return true;
    }

private:
    struct State {
        CharStyle style;
        bool skip;
        int destination = 0; // 1 font table, 2 colour table
        int unicodeSkip = 1; // \uc: what a \u's fallback takes, for this group
    };

    State& Top() { return stack_.back(); }

    void Char(char32_t c) {
        // Bytes that came earlier go in first, which keeps the characters in order.
        DecodeBytes();
        if (Top().skip)
            return;
        if (Top().destination == 0 && pendingSkip_ > 0) {
            --pendingSkip_;
            return;
        }
        Put(c);
    }

    // A \'xx byte: text in the code page of the font it is in (the font
    // being named, in the font table), decoded once the bytes end, so that
    // a double-byte character's two bytes come together.
    void Byte(uint8_t b) {
        if (Top().skip || Top().destination == 2)
            return;
        if (Top().destination == 0 && pendingSkip_ > 0) {
            --pendingSkip_;
            return;
        }
        const int page = PageNow();
        // The bytes gathered so far belong to the old page and have to be decoded with it.
        if (!bytes_.empty() && page != bytesPage_)
            DecodeBytes();
        bytesPage_ = page;
        bytes_ += char(b);
    }

    int PageNow() {
        uint8_t charSet = Top().style.charSet;
        if (Top().destination == 1) {
            auto it = fontCharSets_.find(currentFont_);
            charSet = it == fontCharSets_.end() ? 0 : it->second;
        }
        // The ANSI character sets are the document's own code page.
        return charSet <= 1 ? documentPage_ : CodePageOf(charSet);
    }

    void DecodeBytes() {
        if (bytes_.empty())
            return;
        // Emptied before the loop because Put may call Flush, which calls DecodeBytes again; that
        // inner call then finds nothing to do.
        const std::string bytes = std::move(bytes_);
        bytes_.clear();
        for (char32_t c : pages_.Decode(bytes, bytesPage_))
            Put(c);
    }

    void Put(char32_t c) {
        if (Top().destination == 1) {
            if (c == ';') {
                fonts_[currentFont_] = fontName_;
                fontName_.clear();
            } else {
                AppendUtf8(fontName_, c);
            }
            return;
        }
        if (Top().destination == 2) {
            if (c == ';') {
                colors_.push_back(haveColor_ ? color_ : kAutomatic);
                color_ = 0;
                haveColor_ = false;
            }
            return;
        }
        // pending_ holds text of one style, so what is there goes out before a character of
        // another style is added.
        if (!(Top().style == pendingStyle_))
            Flush();
        pendingStyle_ = Top().style;
        AppendUtf8(pending_, c);
    }

    void Flush() {
        DecodeBytes();
        if (pending_.empty())
            return;
        doc_.Replace(doc_.Length(), doc_.Length(), pending_, pendingStyle_);
        pending_.clear();
    }

    void FinishParagraph() {
        const size_t end = doc_.Length();
        size_t start = 0, stop = 0;
        // Right after \par the document ends with the mark, and end - 1 is in the paragraph just
        // closed, not in the empty one after it.
        doc_.ParagraphAround(end ? end - 1 : 0, start, stop);
        const ParaStyle para = para_;
        doc_.ChangeParas(start, start, [&](ParaStyle& p) { p = para; });
    }

    // A control word or symbol after the backslash at rtf[i - 1]; answers
    // where reading goes on.
    size_t Control(std::string_view rtf, size_t i) {
        if (i >= rtf.size())
            return i;
        const char c = rtf[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return Symbol(rtf, i);
        size_t end = i;
        // A word is at most 32 letters long.
        while (end < rtf.size() && end - i < 32 &&
               ((rtf[end] >= 'a' && rtf[end] <= 'z') || (rtf[end] >= 'A' && rtf[end] <= 'Z')))
            ++end;
        const std::string_view word = rtf.substr(i, end - i);
        bool hasNumber = false;
        long number = 0;
        bool negative = false;
        if (end < rtf.size() && rtf[end] == '-') {
            negative = true;
            ++end;
        }
        size_t digits = 0;
        // Ten digits at most, so the number cannot overflow a 64-bit long.
        while (end < rtf.size() && rtf[end] >= '0' && rtf[end] <= '9' && digits < 10) {
            number = number * 10 + (rtf[end] - '0');
            hasNumber = true;
            ++end;
            ++digits;
        }
        if (negative)
            number = -number;
        // One space after a control word belongs to the word; a second one would be text.
        if (end < rtf.size() && rtf[end] == ' ')
            ++end;
        Word(word, hasNumber, number);
        return end;
    }

    size_t Symbol(std::string_view rtf, size_t i) {
        const char c = rtf[i];
        if (c == '\'' && i + 2 < rtf.size()) {
            const auto hex = [](char h) {
                return h >= '0' && h <= '9'   ? h - '0'
                       : h >= 'a' && h <= 'f' ? h - 'a' + 10
                       : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                              : -1;
            };
            const int hi = hex(rtf[i + 1]), lo = hex(rtf[i + 2]);
            // \'e9 gives 14 * 16 + 9 = 233. If either digit is not hex, the escape is passed over
            // and adds nothing.
            if (hi >= 0 && lo >= 0)
                Byte(uint8_t(hi * 16 + lo));
            return i + 3;
        }
        if (c == '*') {
            // Marks a destination that readers may ignore, and this one ignores the text of the
            // whole group, nested groups included.
            Top().skip = true;
            return i + 1;
        }
        if (c == '~')
            Char(0xA0);
        else if (c == '\\' || c == '{' || c == '}')
            Char(char32_t(c));
        else if (c == '\r' || c == '\n')
            Char(U'\r');
        return i + 1;
    }

    void Word(std::string_view w, bool hasNumber, long n) {
        DecodeBytes(); // in the style they came in
        CharStyle& s = Top().style;
        // \b turns an effect on, \b0 turns it off.
        const bool on = !hasNumber || n != 0;
        for (const char* skipped : kSkippedDestinations)
            if (w == skipped)
                Top().skip = true;
        if (w == "fonttbl") {
            Top().destination = 1;
        } else if (w == "colortbl") {
            Top().destination = 2;
        } else if (w == "f" && Top().destination == 1) {
            // In the font table \f names the entry being defined. This branch has to stay ahead of
            // the general \f below, which selects a font for text.
            currentFont_ = int(n);
        } else if (w == "fcharset" && hasNumber && Top().destination == 1) {
            fontCharSets_[currentFont_] = uint8_t(std::clamp<long>(n, 0, 255));
        } else if (w == "ansicpg" && hasNumber && n > 0 && n < 65536) {
            documentPage_ = int(n);
        } else if (w == "red" || w == "green" || w == "blue") {
            const int shift = w == "red" ? 0 : w == "green" ? 8 : 16;
            color_ |= uint32_t(std::clamp<long>(n, 0, 255)) << shift;
            haveColor_ = true;
        } else if (w == "par" || w == "line") {
            // The order matters: the mark must be in the document before FinishParagraph looks for
            // the paragraph at its end.
            Char(U'\r');
            Flush();
            FinishParagraph();
        } else if (w == "tab") {
            Char(U'\t');
        } else if (w == "u" && hasNumber) {
            Unicode(n);
        } else if (w == "uc" && hasNumber) {
            Top().unicodeSkip = int(std::clamp<long>(n, 0, 10));
        } else if (w == "plain") {
            // Goes back to the style the caller passed in, not to a default one.
            s = base_;
        } else if (w == "b") {
            s.effects = on ? s.effects | 1 : s.effects & ~1u;
        } else if (w == "i") {
            s.effects = on ? s.effects | 2 : s.effects & ~2u;
        } else if (w == "ul") {
            s.effects = on ? s.effects | 4 : s.effects & ~4u;
        } else if (w == "ulnone") {
            s.effects &= ~4u;
        } else if (w == "strike") {
            s.effects = on ? s.effects | 8 : s.effects & ~8u;
        } else if (w == "fs" && hasNumber && n > 0 && n < 3278) {
            // \fs counts half points: 24 gives a height of 240, the reverse of AppendCharStyle.
            s.height = int32_t(n * 10);
        } else if (w == "f" && hasNumber) {
            // A number the font table did not define leaves the face and character set as they
            // are.
            auto it = fonts_.find(int(n));
            if (it != fonts_.end())
                s.face = it->second;
            auto charSet = fontCharSets_.find(int(n));
            if (charSet != fontCharSets_.end())
                s.charSet = charSet->second;
        } else if (w == "cf" && hasNumber) {
            const uint32_t color = n > 0 && size_t(n) <= colors_.size() ? colors_[size_t(n) - 1] : kAutomatic;
            if (color == kAutomatic) {
                s.effects |= 0x40000000u;
            } else {
                s.effects &= ~0x40000000u;
                s.color = color;
            }
        } else if (w == "up") {
            // Without a number the shift is 6 half points, stored as 60.
            s.offset = int32_t(hasNumber ? n * 10 : 60);
        } else if (w == "dn") {
            s.offset = -int32_t(hasNumber ? n * 10 : 60);
        } else if (w == "pard") {
            para_ = ParaStyle{};
        } else if (w == "ql" || w == "qr" || w == "qc" || w == "qj") {
            para_.alignment = w == "ql" ? 1 : w == "qr" ? 2 : w == "qc" ? 3 : 4;
        } else if (w == "tx" && hasNumber && para_.tabs.size() < kMostTabStops) {
            para_.tabs.push_back(int32_t(n));
        } else if (w == "li" && hasNumber) {
            // \li and \fi may come in either order. \li500\fi-200 gives startIndent 500 and then
            // 500 - 200 = 300; \fi-200\li500 gives -200 and then 500 - 200 = 300. The offset is
            // 200 both ways.
            para_.startIndent = int32_t(n) - para_.offset;
            liSeen_ = int32_t(n);
        } else if (w == "fi" && hasNumber) {
            para_.offset = -int32_t(n);
            para_.startIndent = liSeen_ + int32_t(n);
        } else if (w == "ri" && hasNumber) {
            para_.rightIndent = int32_t(n);
        }
    }

    void Unicode(long n) {
        // The number is a signed 16-bit unit: -10179 becomes D83D.
        char32_t c = char32_t(uint16_t(int16_t(n)));
        if (c >= 0xD800 && c < 0xDC00) {
            highSurrogate_ = c;
        } else if (c >= 0xDC00 && c < 0xE000 && highSurrogate_) {
            // Joins the two halves: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = U+1F600.
            Char(0x10000 + ((highSurrogate_ - 0xD800) << 10) + (c - 0xDC00));
            highSurrogate_ = 0;
        } else {
            Char(c);
        }
        // Set after Char, which would otherwise count the character itself as its own fallback.
        pendingSkip_ = Top().unicodeSkip;
    }

    // Stands for "no colour given". Real entries use the low 24 bits, so none can equal it.
    static constexpr uint32_t kAutomatic = 0xFFFFFFFFu;
    RichText& doc_;
    CharStyle base_;
    std::vector<State> stack_;
    // UTF-8 text not yet in the document, all of it in pendingStyle_.
    std::string pending_;
    CharStyle pendingStyle_;
    // Kept outside State, so a closing brace does not undo paragraph settings.
    ParaStyle para_;
    // Keyed by the \f numbers of the text being read, which need not be consecutive.
    std::map<int, std::string> fonts_;
    std::map<int, uint8_t> fontCharSets_;
    int documentPage_ = 1252;
    std::string bytes_; // \'xx bytes not decoded yet, of code page bytesPage_
    int bytesPage_ = 1252;
    CodePages pages_;
    std::string fontName_;
    int currentFont_ = 0;
    std::vector<uint32_t> colors_;
    uint32_t color_ = 0;
    bool haveColor_ = false;
    int pendingSkip_ = 0;
    char32_t highSurrogate_ = 0;
    int32_t liSeen_ = 0;
};

} // namespace

bool RichText::ReadRtf(std::string_view rtf, const CharStyle& base) {
    // Reading goes into a separate document, so text that cannot be read leaves this one
    // untouched.
    RichText read;
    RtfReader reader(read, base);
    if (!reader.Read(rtf))
        return false;
    *this = std::move(read);
    return true;
}

// Puts in a copy of `other` with its styles: first the text run by run, then the paragraph styles
// over it. `other` must not be this document, as its runs are walked while Replace changes this
// one's.
void RichText::Insert(size_t pos, const RichText& other) {
    pos = std::min(pos, text_.size());
    size_t at = pos, from = 0;
    for (const auto& run : other.runs_) {
        std::string piece;
        for (size_t i = from; i < from + run.length; ++i)
            AppendUtf8(piece, other.text_[i] == kParagraphMark ? U'\n' : other.text_[i]);
        // Replace answers in characters, not bytes, which is what the next position needs.
        at += Replace(at, at, piece, other.charStyles_[run.style]);
        from += run.length;
    }
    // Paragraph styles wait until the text is in, because Replace gives new paragraphs the styles
    // already here.
    size_t start = pos;
    for (const auto& p : other.paras_) {
        const ParaStyle style = other.paraStyles_[p.style];
        // An empty last paragraph of `other` that lands at the very end of the text is passed over
        // and leaves the style there alone.
        if (start < text_.size() || p.length)
            ChangeParas(start, start, [&](ParaStyle& mine) { mine = style; });
        start += p.length;
    }
}

} // namespace plat::rich
