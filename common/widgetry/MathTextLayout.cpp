// Math-text geometry: measuring elements, placing them into lines with
// justification, anchoring by the alignment word, drawing text, background,
// sub-texts with their rules and the editor's placeholders, and the line
// queries of the edit control.
#include <widgetry/MathText.h>

#include "MathTextInternal.h"

#include <algorithm>
#include <vector>

#include <drawcore/Fonts.h>
#include <platform/gdi/Gdi.h>
#include <platform/mfc/AfxGdi.h>
#include <widgetry/HvcDC.h>
#include <widgetry/widgetry.h>

namespace hvc {

using mtx::JoinBox;
using mtx::MovedBox;
using mtx::PlacedBox;
using mtx::RoundInt;

namespace {

// The sign of the determinant tells a mirrored mapping from a turned one: a pure rotation gives
// +1, a scale of (1, -1) gives -1. A determinant of zero counts as not flipped.
bool IsFlipped(const HvcDC& dc) {
    hvs::tagGMAT3 m{};
    dc.GetCTM(m);
    return m.m[0][0] * m.m[1][1] - m.m[0][1] * m.m[1][0] < 0;
}

void ToDevice(const plat::CDC* dc, plat::CRect& r) {
    // Without a context the rectangle stays in logical units, which Draw and DrawSubBoxes rely on
    // when they pass null.
    if (dc != nullptr)
        dc->LPtoDP(&r);
}

// Horizontal and vertical moves of a text's elements for an alignment word.
hvs::tagGPOINT AlignmentMove(const CMTXArray& a) {
    // The two low bits choose the horizontal anchor and the next two the vertical one. Alignment 9
    // is binary 1001, so 1 centres across and 2 puts the bottom on the anchor. The moves come from
    // bounds, which must be up to date.
    hvs::tagGPOINT m{0, 0};
    const double w = a.Width();
    switch (a.alignment & 3) {
    case 1:
        m.x = -w / 2;
        break;
    case 2:
        m.x = -w;
        break;
    default:
        break;
    }
    // With bounds from -10 to 4 the moves are 10 for value 0, -4 for value 2 and 3 for value 3.
    // Value 1 leaves the elements' own y of zero on the anchor.
    switch ((a.alignment >> 2) & 3) {
    case 0:
        m.y = -a.bounds.top;
        break;
    case 2:
        m.y = -a.bounds.bottom;
        break;
    case 3:
        m.y = -(a.bounds.top + a.bounds.bottom) / 2;
        break;
    default:
        break;
    }
    return m;
}

// Moves a sub-text's anchor and those of the texts nested in it.
void ShiftAnchors(CMTXArray& text, double dx) {
    // CalcPositions stores anchors as absolute points, so a shift has to reach every depth.
    // Element positions are relative to their text's anchor and stay as they are.
    text.anchor.x += dx;
    for (INT_PTR i = 0; i < text.GetSize(); ++i)
        for (INT_PTR s = 0; s < text[i].subTexts.GetSize(); ++s)
            ShiftAnchors(text[i].subTexts[s], dx);
}

// The join of the full boxes, at their positions, of elements first..last.
hvs::tagGRECT RangeBox(const CMTXArray& a, int first, int last) {
    hvs::tagGRECT box{0, 0, 0, 0};
    if (first < 0 || first >= a.GetSize())
        return box;
    // Joined as on a context whose y grows downward unless the line's first
    // element was measured upside down.
    const bool flipped = a[first].glyphBox.top > a[first].glyphBox.bottom;
    for (int i = first; i <= last && i < a.GetSize(); ++i) {
        const CMTXElement& e = a[i];
        const hvs::tagGRECT b = MovedBox(e.fullBox, e.pos.x, e.pos.y);
        // The first box is copied, because joining it to the zero box would pull the origin into
        // the result.
        if (i == first)
            box = b;
        else
            JoinBox(box, b, flipped);
    }
    return box;
}

// Indexes of the elements that begin lines: 0, then every later line start.
std::vector<int> LineStarts(const CMTXArray& a) {
    // Index 0 counts as a line start whatever its kind, so the list is never empty and back() is
    // valid even for a text without elements.
    std::vector<int> starts{0};
    for (INT_PTR i = 1; i < a.GetSize(); ++i)
        if (a[i].kind == MTX_LINE)
            starts.push_back(int(i));
    return starts;
}

// Whether a background fills: a pattern set and known (a loaded record may
// name a pattern that the table does not hold).
bool FillsBackground(const FILLBUNDLE& b) {
    if (b.pattern == -1)
        return false;
    // Patterns -8 to -2 need no table entry. From 0 up the value indexes the global table, so
    // pattern 12 is refused when the table holds 12 entries.
    return b.pattern < 0 ? b.pattern >= -8 : b.pattern < Globals().fillPatternTable.GetSize();
}

} // namespace

// ---------------------------------------------------------------------------
// Elements

void CMTXElement::CalcBounds(HvcDC& dc) {
    SetFont(dc);
    const plat::CString text = GetText();
    hvs::tagGRECT box{0, 0, 0, 0};
    if (!dc.GetTextBounds(text, box))
        box = {0, 0, 0, 0};
    // The advance is summed character by character, stepping by the bytes each one took. A
    // character without metrics adds nothing.
    advance = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.GetString());
    for (size_t i = 0, n = size_t(text.GetLength()); i < n;) {
        const mtx::DecodedChar c = mtx::DecodeChar(p + i, n - i);
        _IMAGLYPHMETRICS m{};
        if (dc.GetGlyphMetrics(unsigned(c.code), m))
            advance += m.advance;
        i += size_t(c.bytes);
    }
    const bool flipped = IsFlipped(dc);
    // Both edges change sign but keep their names: top -10 and bottom 4 become top 10 and bottom
    // -4. RangeBox reads a top above its bottom as the sign of a flipped measurement.
    if (flipped) {
        box.top = -box.top;
        box.bottom = -box.bottom;
    }
    // A line start keeps its height, so an empty line still takes up room, but it adds no width or
    // advance.
    if (kind == MTX_LINE) {
        box.left = box.right = 0;
        advance = 0;
    }
    // All four boxes start as the element's own glyphs, and glyphBox stays that way. fullBox grows
    // by what the sub-texts draw and hitBox by where they can be hit, while outerBox takes the hit
    // bounds at the bare offset, without the alignment.
    glyphBox = fullBox = hitBox = outerBox = box;
    for (INT_PTR s = 0; s < subTexts.GetSize(); ++s) {
        CMTXArray& sub = subTexts[s];
        // The sub-text is measured first, since the joins below read its bounds and hitBounds.
        // This recurses through all nested texts.
        sub.CalcBounds(dc, -1, -1);
        JoinBox(fullBox, PlacedBox(sub.bounds, sub.alignment, sub.offset), flipped);
        JoinBox(hitBox, PlacedBox(sub.hitBounds, sub.alignment, sub.offset), flipped);
        JoinBox(outerBox, MovedBox(sub.hitBounds, sub.offset.x, sub.offset.y), flipped);
    }
}

// Sub-text offsets scale by the measured change of the glyph box, not by the ratio of the heights.
// If the box grows from 10 to 15 wide, an offset of 8 becomes 12. A box that had no width or
// height gives a factor of 1, which avoids a division by zero. The sub-texts keep their own
// heights.
void CMTXElement::ChangeHeight(HvcDC& dc, double newHeight) {
    const double oldWidth = glyphBox.right - glyphBox.left;
    const double oldHeight = glyphBox.bottom - glyphBox.top;
    height = newHeight;
    CalcBounds(dc);
    const double rx = oldWidth != 0 ? (glyphBox.right - glyphBox.left) / oldWidth : 1.0;
    const double ry = oldHeight != 0 ? (glyphBox.bottom - glyphBox.top) / oldHeight : 1.0;
    for (INT_PTR s = 0; s < subTexts.GetSize(); ++s) {
        subTexts[s].offset.x *= rx;
        subTexts[s].offset.y *= ry;
    }
}

// The corner is rounded first and the truncated size added to it, so the size does not change with
// the position. A left of 10.6 and a width of 7.9 give 11 to 18.
plat::CRect CMTXElement::GetRect(const hvs::tagGPOINT& at, const plat::CDC* dc, bool full) const {
    const hvs::tagGRECT& b = full ? fullBox : glyphBox;
    const int left = RoundInt(at.x + pos.x + b.left);
    const int top = RoundInt(at.y + pos.y + b.top);
    plat::CRect r(left, top, RoundInt(double(left) + mtx::TruncInt(b.right - b.left)),
                  RoundInt(double(top) + mtx::TruncInt(b.bottom - b.top)));
    ToDevice(dc, r);
    return r;
}

// Box edge and position are rounded separately, so an edge may lie up to one unit from the exact
// sum: 2.5 and 10.5 give 3 + 11 = 14, not 13. HitTest allows for just this error when it uses the
// line index, so a change of rounding here must be matched there.
plat::CRect CMTXElement::GetHitTestRect(const hvs::tagGPOINT& a, const plat::CDC* dc) const {
    const double dx = RoundInt(a.x + pos.x), dy = RoundInt(a.y + pos.y);
    plat::CRect r(RoundInt(RoundInt(glyphBox.left) + dx), RoundInt(RoundInt(glyphBox.top) + dy),
                  RoundInt(RoundInt(glyphBox.right) + dx), RoundInt(RoundInt(glyphBox.bottom) + dy));
    ToDevice(dc, r);
    return r;
}

void CMTXElement::Draw(HvcDC& dc, const hvs::tagGPOINT& origin) const {
    const hvs::tagGPOINT at{origin.x + pos.x, origin.y + pos.y};
    SetFont(dc);
    dc.TextOut(at, GetText());
    for (INT_PTR s = 0; s < subTexts.GetSize(); ++s) {
        const CMTXArray& sub = subTexts[s];
        const hvs::tagGPOINT subAt{sub.offset.x + at.x, sub.offset.y + at.y};
        sub.Draw(dc, subAt, true);
        if (sub.ruleSide < MTX_RULE_LEFT || sub.ruleSide > MTX_RULE_BOTTOM)
            continue;
        // The rule runs from the sub-text's point to one edge of the full box. Only one coordinate
        // of the end changes, which keeps the rule horizontal or vertical.
        const plat::CRect r = GetRect(at, nullptr, true);
        hvs::tagGPOINT end = subAt;
        switch (sub.ruleSide) {
        case MTX_RULE_LEFT:
            end.x = r.left;
            break;
        case MTX_RULE_RIGHT:
            end.x = r.right;
            break;
        case MTX_RULE_TOP:
            end.y = r.top;
            break;
        default:
            end.y = r.bottom;
            break;
        }
        COLORREF colour = color;
        if (selected && colour == plat::GetSysColor(plat::COLOR_HIGHLIGHTTEXT))
            colour = plat::GetSysColor(plat::COLOR_HIGHLIGHT);
        // A height of 26 gives a width of 2 in edit mode and 23 otherwise. In edit mode a height
        // below 13 truncates to 0.
        const int width = mtx::TruncInt(CMTXArray::GetEditMode() ? height / 13 : height / 1.1);
        const int previous = dc.GetLineWidth();
        dc.SetLineColor(colour);
        dc.SetLineWidth(width);
        dc.Line(subAt, end);
        dc.SetLineWidth(previous);
    }
}

// ---------------------------------------------------------------------------
// Arrays

bool CMTXArray::Flipped(const HvcDC& dc) const {
    return IsFlipped(dc);
}

// Measures elements from up to but not including to, or all of them when both are negative. The
// bounds cover that range alone and use the positions of the last layout, so CalcPositions has to
// follow before they describe a new one.
void CMTXArray::CalcBounds(HvcDC& dc, int from, int to) {
    const int n = int(GetSize());
    if (from < 0 && to < 0)
        from = 0, to = n;
    // An end below the start gives an empty range: with 5 elements, 3 and 1 become 3 and 3, and
    // the bounds stay zero.
    from = std::clamp(from, 0, n);
    to = std::clamp(to, from, n);
    m_lines = LineIndex(); // glyph boxes change
    const bool flipped = Flipped(dc);
    bounds = hitBounds = {0, 0, 0, 0};
    bool first = true;
    // The first element is measured with the height of the second, so the opening line start is as
    // tall as the text after it. Its own height is put back after the loop, and only the boxes
    // keep the borrowed size.
    const double ownHeight = n > 0 ? GetAt(0).height : 0;
    if (n > 1 && from == 0)
        ElementAt(0).height = GetAt(1).height;
    for (int i = from; i < to; ++i) {
        CMTXElement& e = ElementAt(i);
        e.CalcBounds(dc);
        hvs::tagGRECT hit = e.hitBox;
        if (hit.right - hit.left == 0)
            hit = mtx::PlaceholderBox(hit, alignment);
        const hvs::tagGRECT full = MovedBox(e.fullBox, e.pos.x, e.pos.y);
        hit = MovedBox(hit, e.pos.x, e.pos.y);
        if (first) {
            bounds = full, hitBounds = hit, first = false;
        } else {
            JoinBox(bounds, full, flipped);
            JoinBox(hitBounds, hit, flipped);
        }
    }
    if (n > 1 && from == 0)
        ElementAt(0).height = ownHeight;
}

void CMTXArray::SetBOLPos(HvcDC&, int index, hvs::tagGPOINT point) {
    if (index < 0 || index >= GetSize())
        return;
    CMTXElement& e = ElementAt(index);
    e.pos = {point.x, point.y + e.yOffset};
    // The index holds the y extent of each line, which this move makes stale. CalcPositions builds
    // it again as its last step.
    m_lines = LineIndex();
}

// Lays out the whole text from boxes that CalcBounds must have measured before. It places the
// elements line by line, then justifies the lines, then joins the bounds. Positions are relative
// to the anchor, while the anchors of sub-texts are absolute.
void CMTXArray::CalcPositions(HvcDC& dc, hvs::tagGPOINT anchorPoint, bool full) {
    anchor = anchorPoint;
    const int n = int(GetSize());
    // All positions are reset before any line is placed, because RangeBox looks ahead at the
    // elements of the next line. Old positions there would spoil its offset.
    for (int i = 0; i < n; ++i)
        ElementAt(i).pos = {0, GetAt(i).yOffset};
    const bool flipped = Flipped(dc);
    const std::vector<int> lineStarts = LineStarts(*this);
    auto lineEnd = [&](size_t line) {
        return line + 1 < lineStarts.size() ? lineStarts[line + 1] - 1 : n - 1;
    };
    std::vector<double> widths;
    double widest = 0, x = 0, lineOffset = 0;
    size_t line = 0;
    for (int i = 0; i < n; ++i) {
        CMTXElement& e = ElementAt(i);
        if (i > 0 && e.kind == MTX_LINE) {
            const hvs::tagGRECT previous = RangeBox(*this, lineStarts[line], i - 1);
            ++line;
            const hvs::tagGRECT current = RangeBox(*this, i, lineEnd(line));
            x = 0;
            // The new line's top is set against the previous line's bottom. A bottom of 4.4 and a
            // top of -10.6 give 4 + 11 = 15. On a flipped context the same difference comes out
            // negative and moves the line down.
            lineOffset = mtx::RoundHalfAway(previous.bottom) - mtx::RoundHalfAway(current.top);
            const double width = std::fabs(previous.right - previous.left);
            widths.push_back(width);
            widest = std::max(widest, width);
            SetBOLPos(dc, i, {0, lineOffset});
        } else if (e.kind != MTX_LINE) {
            e.pos = {x, lineOffset + e.yOffset};
            double step;
            if (e.subTexts.GetSize() > 0)
                step = mtx::RoundHalfAway(e.fullBox.right - e.fullBox.left);
            else
                step = full ? mtx::RoundHalfAway(e.advance) : e.advance;
            // A sub-text that sticks out to the left would overlap the element before, so the
            // glyphs move right. With x at 20, glyphs from 0 and a full box from -6, the glyphs go
            // to 26 and the full box begins at 20.
            if (e.glyphBox.left > e.fullBox.left)
                e.pos.x += e.glyphBox.left - e.fullBox.left;
            // Full layout also keeps room for hit areas beyond the drawn box. Extra room on the
            // right moves only what follows; on the left it moves this element as well.
            if (full) {
                if (e.hitBox.right > e.fullBox.right)
                    x += e.hitBox.right - e.fullBox.right;
                if (e.outerBox.left < e.fullBox.left) {
                    const double d = e.fullBox.left - e.outerBox.left;
                    e.pos.x += d;
                    x += d;
                }
            }
            x += step;
        }
        for (INT_PTR s = 0; s < e.subTexts.GetSize(); ++s) {
            CMTXArray& sub = e.subTexts[s];
            // This needs the final position of the element, hence its place after the branches
            // above. GetAnchorPos adds the alignment move, so the stored anchor already contains
            // it.
            const hvs::tagGPOINT p{sub.offset.x + e.pos.x + anchor.x, sub.offset.y + e.pos.y + anchor.y};
            sub.CalcPositions(dc, sub.GetAnchorPos(p, false), true);
        }
    }
    if (lineJustification == 1 || lineJustification == 2) {
        // The loop records a line's width when the next line begins, so the last one is added
        // here. After that widths has one entry for each line start.
        const hvs::tagGRECT last = RangeBox(*this, lineStarts.back(), n - 1);
        const double lastWidth = std::fabs(last.right - last.left);
        widths.push_back(lastWidth);
        widest = std::max(widest, lastWidth);
        for (size_t k = 0; k < lineStarts.size(); ++k) {
            // For widths of 100 and 60, the second line moves by 20 when centred (1) and by 40
            // when set to the right (2).
            const double gap = widest - widths[k];
            const double dx = lineJustification == 1 ? gap * 0.5 : gap;
            for (int i = lineStarts[k]; i <= lineEnd(k); ++i) {
                CMTXElement& e = ElementAt(i);
                e.pos.x += dx;
                for (INT_PTR s = 0; s < e.subTexts.GetSize(); ++s)
                    ShiftAnchors(e.subTexts[s], dx);
            }
        }
    }
    // The bounds are joined anew because placing and justifying have moved the elements since
    // CalcBounds.
    bounds = hitBounds = {0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const CMTXElement& e = GetAt(i);
        const hvs::tagGRECT full = MovedBox(e.fullBox, e.pos.x, e.pos.y);
        const hvs::tagGRECT hit = MovedBox(e.hitBox, e.pos.x, e.pos.y);
        if (i == 0) {
            bounds = full, hitBounds = hit;
        } else {
            JoinBox(bounds, full, flipped);
            JoinBox(hitBounds, hit, flipped);
        }
    }
    // Indexing comes last, as it records the final y extents for HitTest.
    IndexLines();
}

// A relative point is first moved by the text's own anchor and offset; otherwise it is taken as
// absolute. Either way the result depends on the current bounds.
hvs::tagGPOINT CMTXArray::GetAnchorPos(hvs::tagGPOINT point, bool relative) const {
    if (relative) {
        point.x += anchor.x + offset.x;
        point.y += anchor.y + offset.y;
    }
    const hvs::tagGPOINT m = AlignmentMove(*this);
    return {point.x + m.x, point.y + m.y};
}

void CMTXArray::Draw(HvcDC& dc, const hvs::tagGPOINT& at, bool background) const {
    const hvs::tagGPOINT m = AlignmentMove(*this);
    const bool flipped = Flipped(dc);
    const hvs::tagGPOINT origin{at.x + m.x, flipped ? at.y - m.y : at.y + m.y};
    if (background && FillsBackground(this->background)) {
        dc.SetFillBundle(this->background, Globals().fillPatternTable);
        dc.SetLineStyle(5);
        dc.Rectangle(MovedBox(bounds, origin.x, origin.y));
    }
    // The elements draw their rules with this line state, so it is set after the background, which
    // changes the style.
    dc.SetLineEndStyle(0, 0);
    dc.SetLineEndStyle(1, 0);
    dc.SetLineStyle(0);
    for (INT_PTR i = 0; i < GetSize(); ++i)
        GetAt(i).Draw(dc, origin);
}

void CMTXArray::DrawBackground(HvcDC& dc, const hvs::tagGPOINT& at) const {
    if (!FillsBackground(background))
        return;
    const hvs::tagGPOINT m = AlignmentMove(*this);
    const bool flipped = Flipped(dc);
    const hvs::tagGPOINT origin{at.x + m.x, flipped ? at.y - m.y : at.y + m.y};
    const hvs::tagGRECT box = MovedBox(bounds, origin.x, origin.y);
    dc.SetFillBundle(background, Globals().fillPatternTable);
    dc.SetLineStyle(5);
    // The pattern's reference point moves with the box. The smaller y is used because top is the
    // larger one on a flipped context.
    SetScreenFillVectorPatternParams(dc, background, Globals().fillPatternTable,
                                     POINT{RoundInt(box.left), RoundInt(std::min(box.top, box.bottom))},
                                     background.scale);
    dc.Rectangle(box);
    dc.SetLineStyle(0);
}

void CMTXArray::DrawSubBoxes(HvcDC& dc, hvs::tagGPOINT at, plat::CSize origin, bool placeholder) const {
    // A text with a rule gets no box, and the texts nested in it are skipped too.
    if (ruleSide != MTX_RULE_NONE)
        return;
    if (placeholder && Width() == 0) {
        plat::CRect r = GetRectFromAnchor(at, nullptr, false);
        const int h = std::abs(r.Height());
        // The box is half as wide as high and lies where typed text would go. For a height of 20
        // it runs 10 to the right of the left edge, 10 to the left of the right edge, or 5 to each
        // side when centred.
        switch (alignment & 3) {
        case 0:
            r.OffsetRect(-1, -1);
            r.top += 1;
            r.right = r.left + h / 2;
            break;
        case 2:
            r.OffsetRect(1, -1);
            r.left = r.right - h / 2;
            break;
        default:
            r.left -= h / 4;
            r.right = r.left + h / 2;
            break;
        }
        dc.SetFillStyle(0);
        dc.Rectangle(double(r.left), double(r.top), double(r.right), double(r.bottom));
    }
    for (INT_PTR i = 0; i < GetSize(); ++i)
        for (INT_PTR s = 0; s < GetAt(i).subTexts.GetSize(); ++s) {
            const CMTXArray& sub = GetAt(i).subTexts[s];
            // The stored anchors are absolute and include the alignment, so only the drawing
            // origin is added. Nested texts always show their placeholder; for the outermost one
            // the caller decides.
            sub.DrawSubBoxes(dc, {origin.cx + sub.anchor.x, origin.cy + sub.anchor.y}, origin, true);
        }
}

plat::CRect CMTXArray::GetAbsRect(hvs::tagGPOINT point, const plat::CDC* dc) const {
    hvs::tagGRECT b = bounds;
    if (offset.x != 0)
        b = PlacedBox(bounds, alignment, {0, 0});
    const int left = RoundInt(point.x + anchor.x + b.left + offset.x);
    const int top = RoundInt(point.y + offset.y + anchor.y + b.top);
    plat::CRect r(left, top, RoundInt(double(left) + mtx::TruncInt(Width())),
                  RoundInt(double(top) + mtx::TruncInt(Height())));
    ToDevice(dc, r);
    return r;
}

plat::CRect CMTXArray::GetRectFromAnchor(hvs::tagGPOINT point, const plat::CDC* dc, bool hit) const {
    // The point must already include the alignment move, and neither anchor nor offset is added,
    // unlike in GetAbsRect. The box is in whole units before the shift, so its size is the same at
    // each point within the coordinate limit.
    const plat::CRect box = hit ? GetHitRect() : GetRect();
    const double dx = RoundInt(point.x), dy = RoundInt(point.y);
    plat::CRect r(RoundInt(box.left + dx), RoundInt(box.top + dy), RoundInt(box.right + dx),
                  RoundInt(box.bottom + dy));
    ToDevice(dc, r);
    return r;
}

// ---------------------------------------------------------------------------
// Lines

int CMTXArray::GetLineCount() const {
    int count = 0;
    for (INT_PTR i = 0; i < GetSize(); ++i)
        count += GetAt(i).kind == MTX_LINE;
    return count;
}

int CMTXArray::GetLine(int index) const {
    int count = 0;
    for (INT_PTR i = 0; i <= index && i < GetSize(); ++i)
        count += GetAt(i).kind == MTX_LINE;
    return count - 1;
}

int CMTXArray::GetFirstLineLtr(int line) const {
    if (line <= 0)
        return 0;
    int seen = 0;
    for (INT_PTR i = 0; i < GetSize(); ++i)
        if (GetAt(i).kind == MTX_LINE && seen++ == line)
            return int(i);
    // A line past the end gives the last element, or -1 for an empty text. LineSpan in the hit
    // test keeps to the same ends.
    return int(GetSize()) - 1;
}

int CMTXArray::GetLastLineLtr(int line) const {
    const int first = GetFirstLineLtr(line);
    for (INT_PTR i = first + 1; i < GetSize(); ++i)
        if (GetAt(i).kind == MTX_LINE)
            return int(i) - 1;
    return int(GetSize()) - 1;
}

hvs::tagGRECT CMTXArray::GetLineBox(int line) const {
    if (GetSize() == 0)
        return {0, 0, 0, 0};
    // This box includes the sub-texts and is relative to the anchor, whereas the overload with a
    // point joins glyph boxes only, rounded to whole logical units.
    return RangeBox(*this, GetFirstLineLtr(line), GetLastLineLtr(line));
}

plat::CRect CMTXArray::GetLineBox(int line, hvs::tagGPOINT point) const {
    plat::CRect box(0, 0, 0, 0);
    if (GetSize() == 0)
        return box;
    const int first = GetFirstLineLtr(line), last = GetLastLineLtr(line);
    for (int i = first; i <= last; ++i) {
        const plat::CRect r = GetAt(i).GetRect(point, nullptr, false);
        if (i == first) {
            box = r;
        } else {
            // Plain minimum and maximum are used here, so on a flipped context the edges are not
            // joined by the rule of JoinBox.
            box.left = std::min(box.left, r.left);
            box.top = std::min(box.top, r.top);
            box.right = std::max(box.right, r.right);
            box.bottom = std::max(box.bottom, r.bottom);
        }
    }
    return box;
}

} // namespace hvc
