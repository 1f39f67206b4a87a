#include "RichText.h"

#include <algorithm>
#include <cstdio>

namespace plat::rich {

namespace {

constexpr uint32_t kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8, kAutoColor = 0x40000000;
constexpr char32_t kParagraphMark = U'\r';

struct EffectWord {
    uint32_t bit;
    const char* on;
};
constexpr EffectWord kEffectWords[] = {
    {kBold, "\\b"}, {kItalic, "\\i"}, {kUnderline, "\\ul"}, {kStrikeOut, "\\strike"}};

constexpr const char* kAlignmentWords[] = {"\\ql", "\\ql", "\\qr", "\\qc", "\\qj"};

// The tables an RTF header needs for the styles a range uses.
struct RtfTables {
    std::vector<std::pair<std::string, uint8_t>> fonts;
    std::vector<uint32_t> colors;

    int Font(const CharStyle& s) {
        for (size_t i = 0; i < fonts.size(); ++i)
            if (fonts[i].first == s.face && fonts[i].second == s.charSet)
                return int(i);
        fonts.emplace_back(s.face, s.charSet);
        return int(fonts.size() - 1);
    }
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
    std::snprintf(buffer, sizeof buffer, "%s%ld", word, value);
    out += buffer;
}

void AppendRtfChar(std::string& out, char32_t c) {
    if (c == '\\' || c == '{' || c == '}') {
        out += '\\';
        out += char(c);
    } else if (c == '\t') {
        out += "\\tab ";
    } else if (c >= 0x20 && c < 0x7F) {
        out += char(c);
    } else if (c < 0x20) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\'%02x", unsigned(c));
        out += buffer;
    } else if (c < 0x10000) {
        AppendNumber(out, "\\u", long(int16_t(uint16_t(c))));
        out += '?';
    } else {
        const char32_t v = c - 0x10000;
        AppendNumber(out, "\\u", long(int16_t(uint16_t(0xD800 + (v >> 10)))));
        out += '?';
        AppendNumber(out, "\\u", long(int16_t(uint16_t(0xDC00 + (v & 0x3FF)))));
        out += '?';
    }
}

void AppendCharStyle(std::string& out, const CharStyle& s, RtfTables& tables) {
    out += "\\plain";
    AppendNumber(out, "\\f", tables.Font(s));
    AppendNumber(out, "\\fs", s.height / 10);
    const int color = tables.Color(s);
    if (color)
        AppendNumber(out, "\\cf", color);
    for (const auto& e : kEffectWords)
        if (s.effects & e.bit)
            out += e.on;
    if (s.offset > 0)
        AppendNumber(out, "\\up", s.offset / 10);
    else if (s.offset < 0)
        AppendNumber(out, "\\dn", -s.offset / 10);
    out += ' ';
}

void AppendParaStyle(std::string& out, const ParaStyle& p) {
    out += "\\pard";
    out += kAlignmentWords[p.alignment < 5 ? p.alignment : 1];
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

void AppendFontTable(std::string& out, const RtfTables& tables) {
    out += "{\\fonttbl";
    for (size_t i = 0; i < tables.fonts.size(); ++i) {
        AppendNumber(out, "{\\f", long(i));
        AppendNumber(out, "\\fnil\\fcharset", tables.fonts[i].second);
        out += ' ';
        for (char32_t c : DecodeUtf8(tables.fonts[i].first))
            AppendRtfChar(out, c);
        out += ";}";
    }
    out += "}";
}

void AppendColorTable(std::string& out, const RtfTables& tables) {
    if (tables.colors.empty())
        return;
    out += "{\\colortbl ;";
    for (uint32_t c : tables.colors) {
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
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto b = uint8_t(text[i]);
        if (b < 0x80) {
            out += char32_t(b);
            ++i;
            continue;
        }
        const int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? (b < 0xF0 ? 2 : -1) : b >= 0xC2 ? 1 : -1;
        char32_t c = extra > 0 ? char32_t(b & (0x3F >> extra)) : 0;
        bool good = extra > 0;
        for (int k = 1; good && k <= extra; ++k) {
            if (i + size_t(k) >= text.size() || (uint8_t(text[i + size_t(k)]) & 0xC0) != 0x80)
                good = false;
            else
                c = (c << 6) | (uint8_t(text[i + size_t(k)]) & 0x3F);
        }
        if (!good) {
            out += char32_t(0xFFFD);
            ++i;
            continue;
        }
        out += c;
        i += size_t(extra) + 1;
    }
    return out;
}

RichText::RichText() {
    charStyles_.push_back(CharStyle{});
    paraStyles_.push_back(ParaStyle{});
    paras_.push_back({0, 0});
}

void RichText::Clear() {
    text_.clear();
    runs_.clear();
    paras_.assign(1, {0, paras_.empty() ? 0 : paras_.back().style});
}

void RichText::ClampRange(size_t& from, size_t& to) const {
    to = std::min(to, text_.size());
    from = std::min(from, to);
}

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
    if (kept.tabs.size() > kMostTabStops)
        kept.tabs.resize(kMostTabStops);
    paraStyles_.push_back(std::move(kept));
    return uint32_t(paraStyles_.size() - 1);
}

void RichText::SplitRunsAt(size_t pos) {
    size_t start = 0;
    for (size_t i = 0; i < runs_.size(); ++i) {
        const size_t end = start + runs_[i].length;
        if (pos > start && pos < end) {
            const Run tail{end - pos, runs_[i].style};
            runs_[i].length = pos - start;
            runs_.insert(runs_.begin() + long(i) + 1, tail);
            return;
        }
        if (end >= pos)
            return;
        start = end;
    }
}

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

void RichText::EraseRange(size_t from, size_t to) {
    size_t pos = 0;
    for (auto& run : runs_) {
        const size_t end = pos + run.length;
        const size_t cut =
            std::min(end, to) > std::max(pos, from) ? std::min(end, to) - std::max(pos, from) : 0;
        run.length -= cut;
        pos = end;
    }
    MergeRuns(runs_);
    text_.erase(from, to - from);
}

void RichText::InsertAt(size_t pos, const std::u32string& text, uint32_t style) {
    SplitRunsAt(pos);
    size_t start = 0, i = 0;
    while (i < runs_.size() && start < pos)
        start += runs_[i++].length;
    runs_.insert(runs_.begin() + long(i), Run{text.size(), style});
    MergeRuns(runs_);
    text_.insert(pos, text);
}

size_t RichText::Replace(size_t from, size_t to, std::string_view utf8, const CharStyle& style) {
    ClampRange(from, to);
    std::u32string text = DecodeUtf8(utf8);
    // CR LF and a lone LF are paragraph marks, as a lone CR is.
    size_t w = 0;
    for (size_t r = 0; r < text.size(); ++r) {
        if (text[r] == U'\r' && r + 1 < text.size() && text[r + 1] == U'\n')
            continue;
        text[w++] = text[r] == U'\n' ? kParagraphMark : text[r];
    }
    text.resize(w);
    const uint32_t styleIndex = InternChar(style);

    if (from == text_.size() && to == from) {
        // Appending: the last run and paragraph grow.
        if (!runs_.empty() && runs_.back().style == styleIndex)
            runs_.back().length += text.size();
        else if (!text.empty())
            runs_.push_back({text.size(), styleIndex});
        size_t pending = 0;
        for (char32_t c : text) {
            ++pending;
            if (c == kParagraphMark) {
                paras_.back().length += pending;
                pending = 0;
                paras_.push_back({0, paras_.back().style});
            }
        }
        paras_.back().length += pending;
        text_ += text;
        return text.size();
    }

    // Elsewhere: each paragraph after the edit keeps the style of the one it
    // began in before.
    std::vector<std::pair<size_t, uint32_t>> oldStarts;
    size_t pos = 0;
    for (const auto& p : paras_) {
        oldStarts.emplace_back(pos, p.style);
        pos += p.length;
    }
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
    for (size_t i = 0; i <= text_.size(); ++i) {
        if (i < text_.size() && text_[i] != kParagraphMark)
            continue;
        const size_t oldAt = start <= from              ? start
                             : start >= from + inserted ? start - inserted + erased
                                                        : from;
        const size_t end = i < text_.size() ? i + 1 : i;
        paras_.push_back({end - start, oldStyleAt(oldAt)});
        start = end;
    }
    return inserted;
}

const CharStyle& RichText::CharStyleAt(size_t pos) const {
    // Writing at the end asks about the last run: answer it without a walk.
    if (!runs_.empty() && pos + runs_.back().length >= text_.size())
        return charStyles_[runs_.back().style];
    size_t start = 0;
    for (const auto& run : runs_) {
        if (pos < start + run.length)
            return charStyles_[run.style];
        start += run.length;
    }
    return charStyles_[runs_.empty() ? 0 : runs_.back().style];
}

const ParaStyle& RichText::ParaStyleAt(size_t pos) const {
    if (pos + paras_.back().length >= text_.size())
        return paraStyles_[paras_.back().style];
    size_t start = 0;
    for (const auto& p : paras_) {
        if (pos < start + p.length)
            return paraStyles_[p.style];
        start += p.length;
    }
    return paraStyles_[paras_.back().style];
}

void RichText::ParagraphAround(size_t pos, size_t& start, size_t& end) const {
    start = 0;
    for (const auto& p : paras_) {
        end = start + p.length;
        if (pos < end || &p == &paras_.back())
            return;
        start = end;
    }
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
    std::string body;
    body.reserve((to - from) + (to - from) / 8 + 64);
    // One walk over the characters with a cursor in the paragraphs and one
    // in the runs, so the cost stays linear in the text.
    size_t para = 0, paraEnd = paras_.empty() ? 0 : paras_[0].length;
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
        else
            AppendRtfChar(body, text_[i]);
    }
    if (tables.fonts.empty())
        tables.Font(CharStyleAt(from));
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1";
    AppendFontTable(out, tables);
    AppendColorTable(out, tables);
    out += "\n\\viewkind4";
    out += body;
    out += "}\n";
    return out;
}

} // namespace plat::rich
