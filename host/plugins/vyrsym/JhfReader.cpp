/*
 * Turns the text of a stroke glyph set into a list of glyphs in one forward pass. ReadJhf loops
 * until the text is used up and has ReadGlyph build one glyph at a time. Both share a Cursor that
 * holds the read position and steps over line ends, so records may break across lines. The first
 * malformed glyph ends the pass, drops the glyphs read so far and reports the line reached.
 */
#include "JhfReader.h"

namespace vyrsym {
namespace {

class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool AtEnd() {
        SkipLineEnds();
        return pos_ >= text_.size();
    }
    // The next character of the glyph, stepping over line ends.
    bool Next(char& c) {
        SkipLineEnds();
        if (pos_ >= text_.size())
            return false;
        c = text_[pos_++];
        return true;
    }
    // A fixed-width number field on the current line.
    bool Number(size_t width, int& out) {
        // Blanks may pad a number only on the left: "  6" gives 6, while "6  " and an all-blank
        // field fail.
        SkipLineEnds();
        if (pos_ + width > text_.size())
            return false;
        int v = 0;
        bool digits = false;
        for (size_t i = 0; i < width; ++i) {
            const char c = text_[pos_ + i];
            if (c >= '0' && c <= '9') {
                v = v * 10 + (c - '0');
                digits = true;
            } else if (c != ' ' || digits) {
                return false;
            }
        }
        pos_ += width;
        out = v;
        return digits;
    }
    size_t Line() const {
        size_t line = 1;
        for (size_t i = 0; i < pos_ && i < text_.size(); ++i)
            line += text_[i] == '\n';
        return line;
    }

private:
    void SkipLineEnds() {
        while (pos_ < text_.size() && (text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    std::string_view text_;
    size_t pos_ = 0;
};

bool Coordinate(char c, int& v) {
    if (c < ' ' || c > '~')
        return false;
    v = c - 'R';
    return true;
}

bool ReadGlyph(Cursor& in, StrokeGlyph& g) {
    int id = 0, pairs = 0;
    if (!in.Number(5, id) || !in.Number(3, pairs) || pairs < 1)
        return false;
    char a = 0, b = 0;
    if (!in.Next(a) || !in.Next(b) || !Coordinate(a, g.left) || !Coordinate(b, g.right))
        return false;
    bool penUp = true;
    // The count includes the edge pair already read, so a count of 6 leaves five pairs here.
    for (int i = 1; i < pairs; ++i) {
        if (!in.Next(a) || !in.Next(b))
            return false;
        // Must be tested before Coordinate, which would accept the blank as ' ' - 'R' = -50.
        if (a == ' ' && b == 'R') {
            penUp = true;
            continue;
        }
        StrokePoint p{};
        if (!Coordinate(a, p.x) || !Coordinate(b, p.y))
            return false;
        // A stroke starts only when a point arrives, so repeated or trailing pen lifts leave no
        // empty strokes.
        if (penUp)
            g.strokes.emplace_back();
        g.strokes.back().push_back(p);
        penUp = false;
    }
    return true;
}

} // namespace

bool ReadJhf(std::string_view text, std::vector<StrokeGlyph>& glyphs, std::string& error) {
    glyphs.clear();
    Cursor in(text);
    while (!in.AtEnd()) {
        if (glyphs.size() >= kMaxGlyphs) {
            error = "more than " + std::to_string(kMaxGlyphs) + " glyphs";
            return false;
        }
        StrokeGlyph g;
        if (!ReadGlyph(in, g)) {
            error = "malformed glyph at line " + std::to_string(in.Line());
            glyphs.clear();
            return false;
        }
        glyphs.push_back(std::move(g));
    }
    if (glyphs.empty()) {
        error = "no glyphs";
        return false;
    }
    return true;
}

} // namespace vyrsym
