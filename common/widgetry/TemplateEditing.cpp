/*
 * Converts a template between its stored form and the form the edit dialog works on. BeginEditing
 * puts a line start at index 0 and a placeholder at the end of each sub-text. From then until
 * EndEditing, MainSymbol, AddString and AddLine count on the main symbol being at index 1.
 * EndEditing takes both additions out of the template itself, while TestCopy strips the
 * placeholders from a copy.
 */
#include "TemplateEditing.h"

#include <algorithm>
#include <cstring>

#include <platform/gdi/Gdi.h>

#include "MathTextInternal.h"

namespace hvc::templ {
namespace template_editing {

constexpr int kStringAlignment = 8; // left, bottom
constexpr int kLineAlignment = 13;  // centre, centre
constexpr int kLineKind = MTX_RULE_RIGHT;

CMTXElement Letter(const char* face, double height, int code) {
    CMTXElement e;
    e.kind = MTX_LETTER;
    e.fontItem = ListedFace(face);
    e.height = height;
    e.code = code;
    e.color = plat::GetSysColor(plat::COLOR_WINDOWTEXT);
    return e;
}

// The result points at the array's own element, because the local sub ends with this call. Null
// when there is no main symbol.
CMTXArray* AddSubText(CMTXArray& t, const char* face, int alignment, double x, int ruleSide) {
    CMTXElement* main = MainSymbol(t);
    if (main == nullptr)
        return nullptr;
    CMTXArray sub;
    sub.alignment = alignment;
    sub.offset = {x, -25.0};
    sub.ruleSide = ruleSide;
    // Its height, 12, is what AddPlaceholder reads from sub[0], so the start goes in first.
    CMTXElement start = Letter(face, kStringHeight, 0);
    start.kind = MTX_LINE;
    sub.Add(start);
    AddPlaceholder(sub);
    main->subTexts.Add(sub);
    return &main->subTexts[main->subTexts.GetSize() - 1];
}

} // namespace template_editing
using namespace template_editing;

FONTITEM ListedFace(const char* name) {
    FONTITEM face{};
    if (!mtx::FindListedFont(name, face)) {
        // The zeroed struct supplies the terminator when a long name fills the other bytes.
        std::strncpy(face.face, name, sizeof face.face - 1);
        face.attributes = 4;
    }
    return face;
}

CMTXElement* MainSymbol(CMTXArray& t) {
    return t.GetSize() >= 2 ? &t[1] : nullptr;
}

void AddPlaceholder(CMTXArray& sub) {
    const double height = sub.GetSize() > 0 ? sub[0].height : kStringHeight;
    CMTXElement mark = Letter("Times New Roman", height, sub.ruleSide == MTX_RULE_NONE ? '#' : '*');
    sub.Add(mark);
}

void BeginEditing(CMTXArray& t) {
    CMTXElement leading;
    leading.kind = MTX_LINE;
    leading.fontItem = ListedFace("Arial");
    leading.height = kLeadingHeight;
    t.InsertAt(0, leading);
    for (plat::INT_PTR i = 0; i < t.GetSize(); ++i)
        for (plat::INT_PTR s = 0; s < t[i].subTexts.GetSize(); ++s)
            AddPlaceholder(t[i].subTexts[s]);
    t.alignment = 0;
}

void RemovePlaceholders(CMTXArray& t) {
    for (plat::INT_PTR i = 0; i < t.GetSize(); ++i)
        for (plat::INT_PTR s = 0; s < t[i].subTexts.GetSize(); ++s) {
            CMTXArray& sub = t[i].subTexts[s];
            // Takes the last element whatever it is, so a second call would remove real text.
            if (sub.GetSize() > 0)
                sub.RemoveAt(sub.GetSize() - 1);
        }
}

CMTXArray* AddString(CMTXArray& t) {
    return AddSubText(t, "Times New Roman", kStringAlignment, -15.0, MTX_RULE_NONE);
}

CMTXArray* AddLine(CMTXArray& t) {
    return AddSubText(t, "Arial", kLineAlignment, 15.0, kLineKind);
}

double LimitOffset(double value) {
    return std::clamp(value, double(-kOffsetLimit), double(kOffsetLimit));
}

void EndEditing(CMTXArray& t, HvcDC& dc) {
    // Placeholders go before measuring so that they add nothing to the bounds; the leading element
    // goes after the layout, which moves the main symbol back to index 0.
    RemovePlaceholders(t);
    t.CalcBounds(dc, -1, -1);
    t.CalcPositions(dc, hvs::tagGPOINT{0, 0}, true);
    if (t.GetSize() > 0)
        t.RemoveAt(0);
    if (t.GetSize() > 0)
        for (plat::INT_PTR s = 0; s < t[0].subTexts.GetSize(); ++s)
            t[0].subTexts[s].SetAnchorPt(hvs::tagGPOINT{0, 0});
}

CMTXArray TestCopy(const CMTXArray& t) {
    CMTXArray copy = t;
    RemovePlaceholders(copy);
    return copy;
}

} // namespace hvc::templ
