#include "TextLayout.h"

#include "TextChars.h"

#include <algorithm>

namespace plat::gdi {
namespace {

// One character of a line as it will be drawn.
struct Cell {
    std::string bytes;
    char32_t code;
    bool underlined;
};

using Cells = std::vector<Cell>;

bool IsBlank(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x3000;
}

// The text's lines as the line breaks give them; a break at the very end
// starts no further line.
std::vector<std::string_view> SplitLines(std::string_view text, bool singleLine) {
    std::vector<std::string_view> lines;
    if (text.empty())
        return lines;
    if (singleLine)
        return {text};
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// Decodes a line; "&" marks the next character for underlining and "&&" is
// one "&", unless prefixes are off.
Cells ReadCells(std::string_view line, uint32_t format) {
    const bool prefixes = !(format & DT_NOPREFIX);
    const bool showPrefix = !(format & DT_HIDEPREFIX);
    Cells cells;
    bool marked = false;
    for (size_t at = 0; at < line.size();) {
        const DecodedChar ch = DecodeUtf8(line, at);
        const std::string_view bytes = line.substr(at, ch.length);
        at += ch.length;
        if (prefixes && ch.code == U'&' && !marked) {
            marked = true;
            continue;
        }
        const bool underlined = marked && ch.code != U'&' && showPrefix;
        marked = false;
        cells.push_back({std::string(bytes), ch.code, underlined});
    }
    return cells;
}

// Measures cells from the start of a line, tabs reaching the next stop.
class Measure {
public:
    Measure(const Font& font, uint32_t format)
        : font_(font),
          tabStop_((format & DT_EXPANDTABS) ? std::max(1, 8 * font.Metrics().tmAveCharWidth) : 0) {}

    int32_t Advance(const Cell& cell, int64_t x) const {
        if (cell.code == U'\t' && tabStop_ > 0)
            return int32_t(tabStop_ - x % tabStop_);
        return font_.CharWidth(cell.code);
    }

    // x before each cell and after the last.
    std::vector<int64_t> Positions(const Cells& cells, size_t from, size_t to) const {
        std::vector<int64_t> xs(to - from + 1, 0);
        for (size_t i = from; i < to; ++i)
            xs[i - from + 1] = xs[i - from] + Advance(cells[i], xs[i - from]);
        return xs;
    }

    int64_t Width(const Cells& cells) const { return Positions(cells, 0, cells.size()).back(); }

private:
    const Font& font_;
    int32_t tabStop_;
};

// Where a line may end before cells[i], and where its content ends then.
bool BreakBefore(const Cells& cells, size_t i, size_t& contentEnd) {
    const char32_t before = cells[i - 1].code, here = cells[i].code;
    if (IsBlank(before) && !IsBlank(here)) {
        contentEnd = i;
        while (contentEnd > 0 && IsBlank(cells[contentEnd - 1].code))
            --contentEnd;
        return true;
    }
    if (!IsBlank(before) && !IsBlank(here) && (IsIdeograph(before) || IsIdeograph(here)) &&
        !IsNoBreakBefore(here)) {
        contentEnd = i;
        return true;
    }
    return false;
}

// Greedy breaking: each line takes the words that fit, or its first word
// when even that does not. Each line is measured once, up to the break after
// it, so a long text costs time in proportion to its length.
std::vector<Cells> WrapCells(const Cells& cells, const Measure& measure, int64_t width) {
    std::vector<Cells> lines;
    size_t start = 0;
    std::vector<int64_t> xs; // x before cells[start + k]
    while (start < cells.size()) {
        xs.assign(1, 0);
        size_t end = cells.size(), next = cells.size();
        bool haveFit = false;
        for (size_t i = start + 1; i <= cells.size(); ++i) {
            xs.push_back(xs.back() + measure.Advance(cells[i - 1], xs.back()));
            size_t contentEnd = i;
            if (i == cells.size()) {
                // Trailing blanks may hang over the edge.
                while (contentEnd > start && IsBlank(cells[contentEnd - 1].code))
                    --contentEnd;
                if (xs[contentEnd - start] <= width || !haveFit)
                    end = next = i;
                break;
            }
            if (!BreakBefore(cells, i, contentEnd))
                continue;
            if (xs[contentEnd - start] <= width) {
                end = contentEnd, next = i, haveFit = true;
                continue;
            }
            if (!haveFit)
                end = contentEnd, next = i;
            break;
        }
        lines.emplace_back(cells.begin() + ptrdiff_t(start), cells.begin() + ptrdiff_t(end));
        start = next;
    }
    return lines;
}

Cells Dots() {
    Cells dots;
    for (int i = 0; i < 3; ++i)
        dots.push_back({".", U'.', false});
    return dots;
}

Cells Joined(const Cells& head, size_t count, const Cells& rest) {
    Cells line(head.begin(), head.begin() + ptrdiff_t(count));
    line.insert(line.end(), rest.begin(), rest.end());
    return line;
}

// The longest head of cells that fits beside the rest (no head at all when
// none does). Wider heads never make the line narrower, so the count is
// found by halving.
Cells FitHead(const Cells& head, const Cells& rest, const Measure& measure, int64_t width) {
    size_t low = 0, high = head.size();
    while (low < high) {
        const size_t mid = (low + high + 1) / 2;
        if (measure.Width(Joined(head, mid, rest)) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return Joined(head, low, rest);
}

// DT_END_ELLIPSIS cuts the end; DT_PATH_ELLIPSIS keeps the last path element
// and cuts before it.
Cells Ellipsize(const Cells& cells, const Measure& measure, int64_t width, uint32_t format) {
    if (measure.Width(cells) <= width)
        return cells;
    if (format & DT_PATH_ELLIPSIS) {
        for (size_t i = cells.size(); i-- > 0;) {
            if (cells[i].code != U'\\' && cells[i].code != U'/')
                continue;
            Cells rest = Dots();
            rest.insert(rest.end(), cells.begin() + ptrdiff_t(i), cells.end());
            return FitHead(Cells(cells.begin(), cells.begin() + ptrdiff_t(i)), rest, measure, width);
        }
    }
    if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS))
        return FitHead(cells, Dots(), measure, width);
    return cells;
}

TextLine MakeLine(const Cells& cells, const Measure& measure) {
    TextLine line;
    int64_t x = 0;
    for (const Cell& cell : cells) {
        const int32_t advance = measure.Advance(cell, x);
        const bool tab = cell.code == U'\t';
        line.text += tab ? std::string(" ") : cell.bytes;
        line.dx.push_back(advance);
        line.dx.resize(line.text.size(), 0);
        x += advance;
    }
    line.width = int32_t(std::min<int64_t>(x, INT32_MAX));
    return line;
}

// Prefix underlines under the marked cells, once the line has its place.
void PlaceUnderlines(TextLine& line, const Cells& cells, const Measure& measure, const Font& font) {
    const BarMetrics& bars = font.Bars();
    const int32_t top = line.y + font.Metrics().tmAscent + bars.underlineTop;
    int64_t x = 0;
    for (const Cell& cell : cells) {
        const int32_t advance = measure.Advance(cell, x);
        if (cell.underlined)
            line.underlines.push_back(
                {int32_t(line.x + x), top, int32_t(line.x + x + advance), top + bars.underlineThickness});
        x += advance;
    }
}

int32_t LineLeft(const RECT& rect, int32_t width, uint32_t format) {
    if (format & DT_RIGHT)
        return rect.right - width;
    if (format & DT_CENTER)
        return rect.left + (rect.right - rect.left - width) / 2;
    return rect.left;
}

int32_t SingleLineTop(const RECT& rect, int32_t lineHeight, uint32_t format) {
    if (format & DT_BOTTOM)
        return rect.bottom - lineHeight;
    if (format & DT_VCENTER)
        return rect.top + (rect.bottom - rect.top - lineHeight) / 2;
    return rect.top;
}

} // namespace

TextLayout LayoutText(const Font& font, std::string_view text, const RECT& rect, uint32_t format) {
    const Measure measure(font, format);
    const bool singleLine = (format & DT_SINGLELINE) != 0;
    const bool wrap = (format & DT_WORDBREAK) && !singleLine;
    const int64_t width = int64_t(rect.right) - rect.left;
    const TextMetrics& m = font.Metrics();
    const int32_t lineHeight = m.tmHeight + ((format & DT_EXTERNALLEADING) ? m.tmExternalLeading : 0);

    std::vector<Cells> lines;
    for (std::string_view piece : SplitLines(text, singleLine)) {
        Cells cells = ReadCells(piece, format);
        if (wrap && !cells.empty()) {
            for (Cells& wrapped : WrapCells(cells, measure, width))
                lines.push_back(std::move(wrapped));
        } else {
            lines.push_back(std::move(cells));
        }
    }

    TextLayout layout;
    layout.draw = !(format & DT_CALCRECT);
    layout.clip = !(format & DT_NOCLIP);
    int32_t widest = 0;
    int32_t y = singleLine ? SingleLineTop(rect, lineHeight, format) : rect.top;
    for (Cells& cells : lines) {
        cells = Ellipsize(cells, measure, width, format);
        TextLine line = MakeLine(cells, measure);
        line.x = LineLeft(rect, line.width, format);
        line.y = y;
        PlaceUnderlines(line, cells, measure, font);
        widest = std::max(widest, line.width);
        y += lineHeight;
        layout.lines.push_back(std::move(line));
    }
    const int32_t count = int32_t(layout.lines.size());
    layout.height = count * lineHeight;
    if (singleLine && count > 0 && (format & (DT_VCENTER | DT_BOTTOM)))
        layout.height = layout.lines.front().y + lineHeight - rect.top;
    layout.bounds = {rect.left, rect.top, rect.left + widest, rect.top + count * lineHeight};
    return layout;
}

} // namespace plat::gdi
