// Math-text hit test, selection and caret movement. A caret index i stands
// after element i; index 0, the first line start, is the beginning.
#include <widgetry/MathText.h>

#include "MathTextInternal.h"

#include <algorithm>
#include <cstdlib>

#include <platform/mfc/AfxGdi.h>

namespace hvc {

namespace {

bool IsBlank(const CMTXElement& e) {
    return e.kind == MTX_LETTER && e.code == 32;
}

// The hit rectangle of a text at a point; one of no width becomes the box
// a placeholder would take.
plat::CRect CandidateRect(const CMTXArray& text, hvs::tagGPOINT at, const plat::CDC* dc) {
    plat::CRect r = text.GetRectFromAnchor(at, dc, true);
    if (r.Width() != 0)
        return r;
    const int h = std::abs(r.Height());
    if (text.ruleSide == MTX_RULE_NONE) {
        switch (text.alignment & 3) {
        case 1:
            r.left -= h / 4, r.right = r.left + h / 2;
            break;
        case 2:
            r.left = r.right - h / 2;
            break;
        default:
            r.right = r.left + h / 2;
            break;
        }
    } else {
        switch (text.ruleSide) {
        case MTX_RULE_RIGHT:
            r.right = r.left + h / 2;
            break;
        case MTX_RULE_LEFT:
            r.left = r.right - h / 2;
            break;
        default:
            r.left -= h / 4, r.right = r.left + h / 2;
            break;
        }
    }
    return r;
}

bool Holds(const plat::CRect& r, plat::CPoint p) {
    const int left = std::min(r.left, r.right), right = std::max(r.left, r.right);
    const int top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
}

// The deepest text at the point, searching the sub-texts in order.
CMTXArray* FindCandidate(CMTXArray& text, hvs::tagGPOINT at, plat::CSize origin, plat::CPoint point,
                         const plat::CDC* dc) {
    if (!Holds(CandidateRect(text, at, dc), point))
        return nullptr;
    for (INT_PTR i = 0; i < text.GetSize(); ++i)
        for (INT_PTR s = 0; s < text[i].subTexts.GetSize(); ++s) {
            CMTXArray& sub = text[i].subTexts[s];
            const hvs::tagGPOINT subAt{origin.cx + sub.anchor.x, origin.cy + sub.anchor.y};
            if (CMTXArray* found = FindCandidate(sub, subAt, origin, point, dc))
                return found;
        }
    return &text;
}

plat::CRect Normalised(plat::CRect r) {
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

} // namespace

CMTXArray* CMTXArray::HitTest(plat::CPoint point, hvs::tagGPOINT anchorPoint, plat::CSize origin, int& index,
                              const plat::CDC* dc, CMTXArray* limit) {
    CMTXArray* text = limit;
    hvs::tagGPOINT at = anchorPoint;
    if (text == nullptr) {
        text = FindCandidate(*this, anchorPoint, origin, point, dc);
        if (text != nullptr && text != this)
            at = {origin.cx + text->anchor.x, origin.cy + text->anchor.y};
        else
            text = this;
    }
    if (text->GetSize() == 0) {
        index = 0;
        return text;
    }
    // The line whose middle is nearest the point's y.
    const int lines = std::max(1, text->GetLineCount());
    int bestLine = 0;
    double bestDistance = 0;
    for (int line = 0; line < lines; ++line) {
        plat::CRect joined;
        const int first = text->GetFirstLineLtr(line), last = text->GetLastLineLtr(line);
        for (int i = first; i <= last; ++i) {
            plat::CRect r = Normalised((*text)[i].GetHitTestRect(at, dc));
            if (r.Width() == 0)
                r.right = r.left + 1;
            if (i == first) {
                joined = r;
            } else {
                joined.left = std::min(joined.left, r.left);
                joined.top = std::min(joined.top, r.top);
                joined.right = std::max(joined.right, r.right);
                joined.bottom = std::max(joined.bottom, r.bottom);
            }
        }
        const double distance = std::fabs((joined.top + joined.bottom) / 2.0 - point.y);
        if (line == 0 || distance < bestDistance)
            bestLine = line, bestDistance = distance;
    }
    // The element of that line whose centre is nearest the point.
    const int first = text->GetFirstLineLtr(bestLine), last = text->GetLastLineLtr(bestLine);
    int best = first;
    long long bestSquare = -1;
    int bestMiddle = 0;
    for (int i = first; i <= last; ++i) {
        const plat::CRect r = (*text)[i].GetHitTestRect(at, dc);
        const int cx = r.left + r.Width() / 2, cy = r.top + r.Height() / 2;
        const long long dx = (long long)cx - point.x, dy = (long long)cy - point.y;
        const long long square = dx * dx + dy * dy;
        if (bestSquare < 0 || square < bestSquare)
            best = i, bestSquare = square, bestMiddle = cx;
    }
    if (best >= 1 && point.x <= bestMiddle)
        --best;
    index = best;
    return text;
}

bool CMTXArray::SetSelection(int from, int to) {
    DeselectAll();
    int lo = std::min(from, to) + 1, hi = std::max(from, to);
    if (from == to)
        return false;
    lo = std::max(lo, 1);
    hi = std::min<int>(hi, int(GetSize()) - 1);
    bool any = false;
    for (int i = lo; i <= hi; ++i)
        ElementAt(i).selected = any = true;
    return any;
}

int CMTXArray::GetFirstSelected() const {
    for (INT_PTR i = 0; i < GetSize(); ++i)
        if (GetAt(i).selected)
            return int(i);
    return -1;
}

void CMTXArray::SelectAll() {
    for (INT_PTR i = 1; i < GetSize(); ++i)
        ElementAt(i).selected = true;
    if (GetSize() > 0 && GetAt(0).kind != MTX_LINE)
        ElementAt(0).selected = true;
}

void CMTXArray::DeselectAll() {
    for (INT_PTR i = 0; i < GetSize(); ++i)
        ElementAt(i).Deselect();
}

bool CMTXArray::DeleteSelection(int& index) {
    int lowest = -1;
    for (INT_PTR i = GetSize() - 1; i >= 1; --i)
        if (GetAt(i).selected) {
            RemoveAt(i);
            lowest = int(i);
        }
    if (lowest < 0)
        return false;
    index = lowest - 1;
    return true;
}

int CMTXArray::FirstLetter(int line) const {
    return line == -1 ? 0 : GetFirstLineLtr(line);
}

int CMTXArray::LastLetter(int line) const {
    return line == -1 ? int(GetSize()) - 1 : GetLastLineLtr(line);
}

int CMTXArray::NextLetter(int index) const {
    return std::max(0, std::min(index + 1, int(GetSize()) - 1));
}

int CMTXArray::PrevLetter(int index) const {
    return std::max(index - 1, 0);
}

int CMTXArray::NextWord(int index) const {
    const int n = int(GetSize());
    if (index + 1 < n && GetAt(index + 1).kind == MTX_LINE)
        return index + 1;
    for (int j = std::max(index + 1, 0); j < n; ++j) {
        if (GetAt(j).kind == MTX_LINE)
            return j - 1;
        if (IsBlank(GetAt(j))) {
            while (j + 1 < n && IsBlank(GetAt(j + 1)))
                ++j;
            return j;
        }
    }
    return std::max(n - 1, 0);
}

int CMTXArray::PrevWord(int index) const {
    const int n = int(GetSize());
    if (index <= 0 || n == 0)
        return 0;
    index = std::min(index, n - 1);
    if (GetAt(index).kind == MTX_LINE)
        return index - 1;
    for (int j = index - 1; j > 0; --j) {
        if (GetAt(j).kind == MTX_LINE)
            return j;
        if (IsBlank(GetAt(j)) && (j == n - 1 || !IsBlank(GetAt(j + 1))))
            return j;
    }
    return 0;
}

} // namespace hvc
