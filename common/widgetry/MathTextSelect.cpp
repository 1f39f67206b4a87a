// Math-text hit test, selection and caret movement. A caret index i stands
// after element i; index 0, the first line start, is the beginning.
#include <widgetry/MathText.h>

#include "MathTextInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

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

plat::CRect Normalised(plat::CRect r) {
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

// The element indices that start lines: every line start element.
std::vector<int> HitLineStarts(const CMTXArray& text) {
    std::vector<int> starts;
    for (INT_PTR i = 0; i < text.GetSize(); ++i)
        if (text[i].kind == MTX_LINE)
            starts.push_back(int(i));
    return starts;
}

// The first and last element of a line: the same ends as GetFirstLineLtr
// and GetLastLineLtr.
std::pair<int, int> LineSpan(const std::vector<int>& starts, int size, int line) {
    const int first = line <= 0 ? 0 : line < int(starts.size()) ? starts[size_t(line)] : size - 1;
    const auto next = std::upper_bound(starts.begin(), starts.end(), first);
    return {first, next == starts.end() ? size - 1 : *next - 1};
}

// Whole texts up to this far out keep every rounding below within one unit
// of the exact sum (RoundInt clamps far beyond it).
constexpr double kIndexedReach = double(1 << 27);
// One unit, and more than the floating-point error of the sums there.
constexpr double kSlack = 1 + 1e-6;

} // namespace

void CMTXArray::IndexLines() {
    LineIndex index;
    index.data = GetData();
    index.size = GetSize();
    index.starts = HitLineStarts(*this);
    for (INT_PTR i = 0; i < GetSize(); ++i)
        if (GetAt(i).subTexts.GetSize() > 0)
            index.nested.push_back(int(i));
    const int size = int(GetSize()), lines = std::max<int>(1, int(index.starts.size()));
    index.low.assign(size_t(lines), 0);
    index.high.assign(size_t(lines), 0);
    for (int line = 0; line < lines && size > 0; ++line) {
        const auto [first, last] = LineSpan(index.starts, size, line);
        double low = 0, high = 0;
        for (int i = first; i <= last; ++i) {
            const CMTXElement& e = GetAt(i);
            const double a = e.glyphBox.top + e.pos.y, b = e.glyphBox.bottom + e.pos.y;
            index.reach = std::max(
                {index.reach, std::fabs(e.glyphBox.top), std::fabs(e.glyphBox.bottom), std::fabs(e.pos.y)});
            low = i == first ? std::min(a, b) : std::min({low, a, b});
            high = i == first ? std::max(a, b) : std::max({high, a, b});
        }
        index.low[size_t(line)] = low;
        index.high[size_t(line)] = high;
    }
    if (!(index.reach < kIndexedReach)) // NaN too
        index = LineIndex();
    m_lines = std::move(index);
}

const CMTXArray::LineIndex* CMTXArray::UsableLineIndex(double anchorY) const {
    if (m_lines.size != GetSize() || m_lines.data != GetData() || GetSize() == 0)
        return nullptr;
    return std::fabs(anchorY) < kIndexedReach ? &m_lines : nullptr;
}

// The deepest text at the point, searching the sub-texts in order (only the
// elements that have some, when the line index knows them).
CMTXArray* CMTXArray::FindCandidate(hvs::tagGPOINT at, plat::CSize origin, plat::CPoint point,
                                    const plat::CDC* dc) {
    if (!Holds(CandidateRect(*this, at, dc), point))
        return nullptr;
    const LineIndex* lineIndex = UsableLineIndex(0);
    const INT_PTR count = lineIndex != nullptr ? INT_PTR(lineIndex->nested.size()) : GetSize();
    for (INT_PTR k = 0; k < count; ++k) {
        CMTXElement& e = ElementAt(lineIndex != nullptr ? lineIndex->nested[size_t(k)] : k);
        for (INT_PTR s = 0; s < e.subTexts.GetSize(); ++s) {
            CMTXArray& sub = e.subTexts[s];
            const hvs::tagGPOINT subAt{origin.cx + sub.anchor.x, origin.cy + sub.anchor.y};
            if (CMTXArray* found = sub.FindCandidate(subAt, origin, point, dc))
                return found;
        }
    }
    return this;
}

CMTXArray* CMTXArray::HitTest(plat::CPoint point, hvs::tagGPOINT anchorPoint, plat::CSize origin, int& index,
                              const plat::CDC* dc, CMTXArray* limit) {
    CMTXArray* text = limit;
    hvs::tagGPOINT at = anchorPoint;
    if (text == nullptr) {
        text = FindCandidate(anchorPoint, origin, point, dc);
        if (text != nullptr && text != this)
            at = {origin.cx + text->anchor.x, origin.cy + text->anchor.y};
        else
            text = this;
    }
    if (text->GetSize() == 0) {
        index = 0;
        return text;
    }
    // The line whose middle is nearest the point's y (the first of equals),
    // from the joined hit rectangles of its elements. With the line index
    // of the last layout, each line's middle is known to within the
    // roundings of its elements' rectangles (one unit each way before the
    // device mapping, which keeps the order of y); only lines that might be
    // nearest are measured.
    const int size = int(text->GetSize());
    const LineIndex* lineIndex = text->UsableLineIndex(at.y);
    const std::vector<int> scanned = lineIndex != nullptr ? std::vector<int>() : HitLineStarts(*text);
    const std::vector<int>& starts = lineIndex != nullptr ? lineIndex->starts : scanned;
    const int lines = std::max<int>(1, int(starts.size()));
    auto distanceOf = [&](int line) {
        plat::CRect joined;
        const auto [first, last] = LineSpan(starts, size, line);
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
        return std::fabs((joined.top + joined.bottom) / 2.0 - point.y);
    };
    std::vector<double> nearest, farthest; // bounds of each line's distance
    if (lineIndex != nullptr) {
        nearest.resize(size_t(lines));
        farthest.resize(size_t(lines));
        for (int line = 0; line < lines; ++line) {
            // The integer ranges the line's least and greatest y fall in,
            // through the device mapping.
            plat::CRect low(0, int(std::ceil(lineIndex->low[size_t(line)] + at.y - kSlack)), 0,
                            int(std::floor(lineIndex->low[size_t(line)] + at.y + kSlack)));
            plat::CRect high(0, int(std::ceil(lineIndex->high[size_t(line)] + at.y - kSlack)), 0,
                             int(std::floor(lineIndex->high[size_t(line)] + at.y + kSlack)));
            if (dc != nullptr) {
                dc->LPtoDP(&low);
                dc->LPtoDP(&high);
            }
            const double m1 = (std::min(low.top, low.bottom) + std::min(high.top, high.bottom)) / 2.0;
            const double m2 = (std::max(low.top, low.bottom) + std::max(high.top, high.bottom)) / 2.0;
            const double d1 = std::fabs(m1 - point.y), d2 = std::fabs(m2 - point.y);
            nearest[size_t(line)] = point.y >= m1 && point.y <= m2 ? 0 : std::min(d1, d2);
            farthest[size_t(line)] = std::max(d1, d2);
        }
    }
    const double bound = lineIndex != nullptr ? *std::min_element(farthest.begin(), farthest.end()) : 0;
    int bestLine = -1;
    double bestDistance = 0;
    for (int line = 0; line < lines; ++line) {
        if (lineIndex != nullptr && nearest[size_t(line)] > bound)
            continue;
        const double distance = distanceOf(line);
        if (bestLine < 0 || distance < bestDistance)
            bestLine = line, bestDistance = distance;
    }
    // The element of that line whose centre is nearest the point.
    const auto [first, last] = LineSpan(starts, size, bestLine);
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
