// A drawing context with a fixed test font for the math-text tests: every
// character advances half the height, the text box runs from one height
// above the baseline to a quarter below it, y grows downward (or upward
// when flipped). It records what is drawn and needs no drawing handle.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <drawcore/Fonts.h>
#include <widgetry/HvcDC.h>
#include <widgetry/MathText.h>

namespace widgetry_test {

using plat::INT_PTR;

// Lets math-text layout be checked as plain numbers. Built runs CMTXArray::Build on a TestFontDC,
// whose metrics depend on nothing but the current text height. Drawing calls add records to
// private lists, stamped with the height, colour, line width or fill style set before them, and
// Collect hands those lists to the public ones a test reads. Face and Bundle make the inputs, and
// Shape turns a built array into a string that can be compared at a glance.
struct DrawnText {
    double x, y;
    std::string text;
    double height;
    uint32_t colour;
};
// Holds just the two ends of a polyline, so a bend between them leaves no trace here.
struct DrawnLine {
    hvs::tagGPOINT from, to;
    int width;
    uint32_t colour;
};

class TestFontDC : public hvc::HvcDC {
public:
    bool flipped = false;
    // Makes MTXGetSubStringCount fail with a count of 0, for the path where the context does not
    // accept the markup.
    bool refuseMarkup = false;
    std::vector<DrawnText> texts;
    std::vector<DrawnLine> lines;
    std::vector<hvs::tagGRECT> rectangles;
    std::vector<int> rectangleFills;

    // Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. The bytes
    // C3 A9 count as one: C3 & C0 is C0, A9 & C0 is 80.
    static int Characters(const char* text) {
        int n = 0;
        for (const char* p = text; *p; ++p)
            n += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
        return n;
    }

    bool SetTextFace(const char*) override { return true; }
    bool SetTextPitchAndFamily(int) override { return true; }
    bool SetTextHeight(double h) override {
        height_ = h;
        return true;
    }
    double GetTextHeight() const override { return height_; }
    bool SetTextColor(uint32_t c) override {
        textColour_ = c;
        return true;
    }
    bool SetTextAlignment(int) override { return true; }
    bool SetTextAttributes(int) override { return true; }
    // At height 12 the text "abc" gives {0, -12, 18, 3}: three characters of 6 each, 12 above the
    // baseline and 3 below.
    bool GetTextBounds(const char* text, hvs::tagGRECT& b) const override {
        b = {0, -height_, Characters(text) * height_ / 2, height_ / 4};
        return true;
    }
    bool GetGlyphMetrics(unsigned, _IMAGLYPHMETRICS& m) const override {
        m = {};
        // Same advance as one character in GetTextBounds, so measuring by glyph and by string
        // agree.
        m.advance = height_ / 2;
        return true;
    }
    void GetCTM(hvs::tagGMAT3& m) const override {
        std::memset(&m, 0, sizeof m);
        for (int i = 0; i < 4; ++i)
            m.m[i][i] = 1;
        // Negating the y scale is all that flipping does; the metrics above stay as they are.
        if (flipped)
            m.m[1][1] = -1;
    }
    bool TextOut(const hvs::tagGPOINT& at, const char* text) const override {
        texts_.push_back({at.x, at.y, text, height_, textColour_});
        return true;
    }
    bool MTXGetSubStringCount(const char* text, int* count) const override {
        *count = refuseMarkup ? 0 : int(std::strlen(text));
        return !refuseMarkup;
    }
    bool SetLineWidth(int w) override {
        lineWidth_ = w;
        return true;
    }
    int GetLineWidth() const override { return lineWidth_; }
    bool SetLineColor(uint32_t c) override {
        lineColour_ = c;
        return true;
    }
    bool SetLineStyle(int) override { return true; }
    bool SetLineEndStyle(int, int) override { return true; }
    // Fewer than two points succeed without a record, as there is no line to keep.
    bool Polyline(const hvs::tagGPOINT* p, int count) const override {
        if (count >= 2)
            lines_.push_back({p[0], p[count - 1], lineWidth_, lineColour_});
        return true;
    }
    using hvc::HvcDC::Rectangle;
    // The using line keeps the base class's other Rectangle overloads visible, which this override
    // would hide. Both lists grow together, so rectangles and rectangleFills match index by index.
    bool Rectangle(const hvs::tagGRECT& r) const override {
        rectangles_.push_back(r);
        fills_.push_back(fillStyle_);
        return true;
    }
    bool SetFillStyle(int s) override {
        fillStyle_ = s;
        return true;
    }
    bool SetFillColor(uint32_t) override { return true; }
    bool SetFillBkColor(uint32_t) override { return true; }
    bool SetFillBkMode(int) override { return true; }

    // What was drawn since the last call.
    void Collect() {
        // The public lists are replaced, not extended, so records of an earlier call are gone.
        // Height, colours, line width and fill style stay set for the next drawing.
        texts = texts_;
        lines = lines_;
        rectangles = rectangles_;
        rectangleFills = fills_;
        texts_.clear();
        lines_.clear();
        rectangles_.clear();
        fills_.clear();
    }

private:
    double height_ = 12;
    uint32_t textColour_ = 0;
    uint32_t lineColour_ = 0;
    int lineWidth_ = 0;
    int fillStyle_ = 0;
    // Mutable because the drawing overrides are const in the interface yet have to record.
    mutable std::vector<DrawnText> texts_;
    mutable std::vector<DrawnLine> lines_;
    mutable std::vector<hvs::tagGRECT> rectangles_;
    mutable std::vector<int> fills_;
};

inline hvc::FONTITEM Face(const char* name) {
    hvc::FONTITEM f{};
    // Copies at most one byte less than the field into a zeroed struct, so a long name is cut but
    // still terminated.
    std::strncpy(f.face, name, sizeof f.face - 1);
    f.attributes = 4;
    return f;
}

inline hvc::FONTBUNDLE Bundle(double height, unsigned flags = 4, uint32_t colour = 0) {
    hvc::FONTBUNDLE b{};
    b.flags = uint16_t(flags);
    b.height = height;
    b.color = colour;
    return b;
}

// An array built from text on the test font.
inline hvc::CMTXArray Built(const char* text, bool markup, double height = 12, unsigned flags = 4) {
    // This context ends with the call; a caller that goes on to draw the array brings its own.
    TestFontDC dc;
    hvc::CMTXArray a;
    a.Build(dc, text, Face("Arial"), Bundle(height, flags), markup);
    return a;
}

// One character a element: '|' a line start, 'D' and 'T' fields, else the
// letter (codes above 127 as '?').
inline std::string Shape(const hvc::CMTXArray& a) {
    std::string s;
    for (INT_PTR i = 0; i < a.GetSize(); ++i) {
        const hvc::CMTXElement& e = a[i];
        switch (e.kind) {
        case hvc::MTX_LINE:
            s += '|';
            break;
        case hvc::MTX_DATE:
            s += 'D';
            break;
        case hvc::MTX_TIME:
            s += 'T';
            break;
        default:
            // Codes below 32 and 127 itself also become '?'. A line start, an 'a' and code 0x3B1
            // read "|a?".
            s += e.code >= 32 && e.code < 127 ? char(e.code) : '?';
            break;
        }
    }
    return s;
}

} // namespace widgetry_test
