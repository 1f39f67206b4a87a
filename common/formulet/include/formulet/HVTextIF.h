// The text interface through which the math text parser asks about fonts,
// measures text and draws it without knowing the device behind it. The
// drawing core implements it over a drawing handle; the parser holds one
// interface for the life of a parse context and reaches no device otherwise.
//
// Value encodings: colours are colour references (red in the low byte, top
// byte zero); weight classes 1-9 (4 normal, 7 bold); style bits 1 italic,
// 2 underline, 4 strikeout; charset, pitch and family codes 0 for "any";
// horizontal alignment 1 left, 2 centre, 3 right; vertical alignment 1 top,
// 2 baseline, 3 bottom, 4 middle. Heights, positions and boxes are in the
// drawing's own units; a box's vertical orientation follows the drawing's
// y axis.
#pragma once

#include <cstdint>

#include <shapemath/Geometry.h>

namespace hvs {

// The class has no data and no virtual destructor: objects are never deleted
// through it. The operations stand in their slot order.
class HVTextIF {
public:
    // Metrics of the current font at the current height; lengths are in
    // drawing units, already scaled. The parser reads only charWidth; the
    // fields named metricN, angleN and engineWordN pass through from the
    // font engine.
    struct _TXTMETRICS {
        int32_t unitsPerHeight; // design units of one text height (unscaled)
        double cellHeight;      // lowest descender to highest ascender
        double metric2;
        double descent; // depth of the lowest descender below the baseline
        double metric4;
        double metric5;
        double charWidth; // one character position; tab stops are measured in it
        double metric7;
        double angle1; // radians
        double angle2; // radians
        double metric10;
        double strikeoutSize;
        double strikeoutOffset; // relative to the baseline
        double underlineSize;
        double underlineOffset; // relative to the baseline
        int16_t engineWord1;
        int16_t engineWord2;
        int16_t engineWord3;
    };

    virtual void SetColor(unsigned long color) = 0;
    virtual unsigned long GetColor() = 0;
    // Names of up to 255 characters.
    virtual void SetFace(const char* face) = 0;
    // Copies the face name into buffer when it is not null; returns its length.
    virtual int GetFace(char* buffer) = 0;
    virtual void SetWeight(unsigned int weight) = 0;
    virtual unsigned int GetWeight() = 0;
    virtual void SetStyle(unsigned int style) = 0;
    virtual unsigned int GetStyle() = 0;
    virtual void SetCharset(unsigned int charset) = 0;
    virtual unsigned int GetCharset() = 0;
    virtual void SetPitch(unsigned int pitch) = 0;
    virtual unsigned int GetPitch() = 0;
    virtual void SetFamily(unsigned int family) = 0;
    virtual unsigned int GetFamily() = 0;
    virtual void SetHorizAlignment(unsigned int alignment) = 0;
    virtual unsigned int GetHorizAlignment() = 0;
    virtual void SetVertAlignment(unsigned int alignment) = 0;
    virtual unsigned int GetVertAlignment() = 0;
    virtual void SetHeight(double height) = 0;
    virtual double GetHeight() = 0;
    // Pushes colour, face, weight, style, charset, pitch, family, height and
    // alignment on a stack of the interface object; RestoreState pops the
    // latest entry and makes it current. Calls nest to any depth.
    virtual void PreserveState() = 0;
    virtual void RestoreState() = 0;
    // The box of the text drawn at (0, 0) with its left end on the baseline.
    virtual void GetBounds(const char* text, tagGRECT& box) = 0;
    // x: the advance of the text; y: the line height.
    virtual void GetExtent(const char* text, tagGPOINT& extent) = 0;
    virtual void GetMetrics(_TXTMETRICS& metrics) = 0;
    // False when the text was not drawn.
    virtual bool Draw(const GPoint2& position, const char* text) = 0;

protected:
    // Not virtual, and out of reach of delete through the interface.
    ~HVTextIF() = default;
};

} // namespace hvs
