// CPoint, CSize and CRect: the point, size and rectangle records with the
// framework's arithmetic. A rectangle holds the points with left <= x < right
// and top <= y < bottom; it is empty when either side is not positive.
#pragma once

#include <platform/mfc/AfxTypes.h>

namespace plat {

// Adds constructors, operators and rectangle arithmetic to the plain point, size and rectangle
// records. The classes have no fields or virtual methods of their own, so they keep the layout of
// the records and can be passed wherever those are expected. The forms that take a point, size or
// rectangle mostly unpack it and forward to the form taking integers. Sides are not put in order
// automatically: a rectangle built or deflated into reversed sides stays so until NormalizeRect is
// called. Plain int arithmetic is used throughout, so results must fit an int.
class CSize : public tagSIZE {
public:
    CSize() : tagSIZE{0, 0} {}
    CSize(int initCX, int initCY) : tagSIZE{initCX, initCY} {}
    CSize(SIZE initSize) : tagSIZE(initSize) {}
    // Implicit, so a point can be used as the distance from the origin: (3, 4) becomes a size 3
    // wide and 4 high.
    CSize(POINT initPt) : tagSIZE{initPt.x, initPt.y} {}

    bool operator==(SIZE size) const { return cx == size.cx && cy == size.cy; }
    bool operator!=(SIZE size) const { return !(*this == size); }
    void operator+=(SIZE size) { cx += size.cx, cy += size.cy; }
    void operator-=(SIZE size) { cx -= size.cx, cy -= size.cy; }
    void SetSize(int CX, int CY) { cx = CX, cy = CY; }
    CSize operator+(SIZE size) const { return CSize(cx + size.cx, cy + size.cy); }
    CSize operator-(SIZE size) const { return CSize(cx - size.cx, cy - size.cy); }
    CSize operator-() const { return CSize(-cx, -cy); }
};

class CPoint : public tagPOINT {
public:
    CPoint() : tagPOINT{0, 0} {}
    CPoint(int initX, int initY) : tagPOINT{initX, initY} {}
    CPoint(POINT initPt) : tagPOINT(initPt) {}
    CPoint(SIZE initSize) : tagPOINT{initSize.cx, initSize.cy} {}

    void Offset(int xOffset, int yOffset) { x += xOffset, y += yOffset; }
    void Offset(POINT point) { Offset(point.x, point.y); }
    void Offset(SIZE size) { Offset(size.cx, size.cy); }
    void SetPoint(int X, int Y) { x = X, y = Y; }

    bool operator==(POINT point) const { return x == point.x && y == point.y; }
    bool operator!=(POINT point) const { return !(*this == point); }
    void operator+=(SIZE size) { Offset(size); }
    // Negates and reuses Offset, so there is a single place where coordinates change.
    void operator-=(SIZE size) { Offset(-size.cx, -size.cy); }
    void operator+=(POINT point) { Offset(point); }
    void operator-=(POINT point) { Offset(-point.x, -point.y); }
    CPoint operator+(SIZE size) const { return CPoint(x + size.cx, y + size.cy); }
    CPoint operator-(SIZE size) const { return CPoint(x - size.cx, y - size.cy); }
    CPoint operator-() const { return CPoint(-x, -y); }
    CPoint operator+(POINT point) const { return CPoint(x + point.x, y + point.y); }
    // The distance between two points is a size, whereas taking a size from a point gives a point:
    // (10, 10) minus (4, 7) is the size (6, 3).
    CSize operator-(POINT point) const { return CSize(x - point.x, y - point.y); }
};

class CRect : public tagRECT {
public:
    CRect() : tagRECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : tagRECT{l, t, r, b} {}
    CRect(const RECT& srcRect) : tagRECT(srcRect) {}
    // The pointer is read at once and must not be null.
    CRect(const RECT* lpSrcRect) : tagRECT(*lpSrcRect) {}
    // The far corner is the point plus the size, and lies just outside: (10, 20) with size (30,
    // 40) gives {10, 20, 40, 60}. A negative size gives reversed sides.
    CRect(POINT point, SIZE size) : tagRECT{point.x, point.y, point.x + size.cx, point.y + size.cy} {}
    CRect(POINT topLeft, POINT bottomRight) : tagRECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    // Copies of the corners (the records are not laid over the rectangle).
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // Integer division drops the fraction toward zero: sides 1 and 4 give 2, sides -4 and -1 give
    // -2.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

    // Lets a CRect go straight to functions that take a RECT pointer. The pointer is to this
    // object, so such a function can change it.
    operator RECT*() { return this; }
    operator const RECT*() const { return this; }

    // Reversed sides count as empty too, so {10, 0, 5, 5} is empty although its corners differ.
    BOOL IsRectEmpty() const { return left >= right || top >= bottom; }
    // Stricter than IsRectEmpty: {5, 5, 5, 5} is empty but not null.
    BOOL IsRectNull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
    // With {0, 0, 10, 10} the point (0, 0) is inside and (10, 10) is not. A rectangle with
    // reversed sides contains no point, so normalize it first.
    BOOL PtInRect(POINT point) const {
        return point.x >= left && point.x < right && point.y >= top && point.y < bottom;
    }
    BOOL EqualRect(const RECT* lpRect) const {
        return left == lpRect->left && top == lpRect->top && right == lpRect->right &&
               bottom == lpRect->bottom;
    }

    void SetRect(int x1, int y1, int x2, int y2) { left = x1, top = y1, right = x2, bottom = y2; }
    void SetRect(POINT topLeft, POINT bottomRight) {
        SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    void CopyRect(const RECT* lpSrcRect) { *static_cast<tagRECT*>(this) = *lpSrcRect; }

    // Each side moves, so the width grows by twice x: {10, 10, 20, 20} inflated by 2 and 3 becomes
    // {8, 7, 22, 23}.
    void InflateRect(int x, int y) { left -= x, top -= y, right += x, bottom += y; }
    void InflateRect(SIZE size) { InflateRect(size.cx, size.cy); }
    void InflateRect(int l, int t, int r, int b) { left -= l, top -= t, right += r, bottom += b; }
    // The rectangle serves as four separate margins here, not as a position.
    void InflateRect(const RECT* lpRect) {
        InflateRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
    }
    // Deflating by more than half the width reverses the sides: {10, 10, 20, 20} by 6 and 6
    // becomes {16, 16, 14, 14}, which IsRectEmpty reports as empty.
    void DeflateRect(int x, int y) { InflateRect(-x, -y); }
    void DeflateRect(SIZE size) { InflateRect(-size.cx, -size.cy); }
    void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
    void DeflateRect(const RECT* lpRect) {
        DeflateRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
    }
    void OffsetRect(int x, int y) { left += x, top += y, right += x, bottom += y; }
    void OffsetRect(POINT point) { OffsetRect(point.x, point.y); }
    void OffsetRect(SIZE size) { OffsetRect(size.cx, size.cy); }
    // The offset is worked out before any side changes, so the size is kept: {10, 20, 30, 50}
    // moved to (0, 0) becomes {0, 0, 20, 30}.
    void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
    void MoveToXY(POINT point) { MoveToXY(point.x, point.y); }
    void NormalizeRect();

    // The overlap of the two; an empty overlap sets all four to 0 and answers FALSE.
    BOOL IntersectRect(const RECT* lpRect1, const RECT* lpRect2);
    // The smallest rectangle holding both, an empty one taken as none;
    // FALSE (and all four 0) when both are empty.
    BOOL UnionRect(const RECT* lpRect1, const RECT* lpRect2);

    // Compares sides, not areas, so two empty rectangles at different places are unequal.
    bool operator==(const RECT& rect) const { return EqualRect(&rect); }
    bool operator!=(const RECT& rect) const { return !EqualRect(&rect); }
    void operator+=(POINT point) { OffsetRect(point); }
    void operator-=(POINT point) { OffsetRect(-point.x, -point.y); }
    void operator+=(SIZE size) { OffsetRect(size); }
    void operator-=(SIZE size) { OffsetRect(-size.cx, -size.cy); }
    // This object is both an operand and the result, which works because IntersectRect builds its
    // answer before it stores it. The same holds for the union below.
    void operator&=(const RECT& rect) { IntersectRect(this, &rect); }
    void operator|=(const RECT& rect) { UnionRect(this, &rect); }
    CRect operator+(POINT point) const {
        CRect r(*this);
        r.OffsetRect(point);
        return r;
    }
    CRect operator-(POINT point) const {
        CRect r(*this);
        r.OffsetRect(-point.x, -point.y);
        return r;
    }
    // Adding a size moves the rectangle and does not enlarge it; use InflateRect for that.
    CRect operator+(SIZE size) const {
        CRect r(*this);
        r.OffsetRect(size);
        return r;
    }
    CRect operator-(SIZE size) const {
        CRect r(*this);
        r.OffsetRect(-size.cx, -size.cy);
        return r;
    }
    CRect operator&(const RECT& rect) const {
        CRect r;
        r.IntersectRect(this, &rect);
        return r;
    }
    CRect operator|(const RECT& rect) const {
        CRect r;
        r.UnionRect(this, &rect);
        return r;
    }
};

inline void CRect::NormalizeRect() {
    // The two axes are checked separately, so one reversed pair is swapped without touching the
    // other.
    if (left > right) {
        int t = left;
        left = right, right = t;
    }
    if (top > bottom) {
        int t = top;
        top = bottom, bottom = t;
    }
}

inline BOOL CRect::IntersectRect(const RECT* a, const RECT* b) {
    // Takes the larger of the near sides and the smaller of the far ones: {0, 0, 10, 10} with {5,
    // 5, 20, 20} gives {5, 5, 10, 10}. The local copy matters, since either argument may be this
    // object.
    CRect r(a->left > b->left ? a->left : b->left, a->top > b->top ? a->top : b->top,
            a->right < b->right ? a->right : b->right, a->bottom < b->bottom ? a->bottom : b->bottom);
    // Rectangles that only touch end here: {0, 0, 10, 10} and {10, 0, 20, 10} give {10, 0, 10,
    // 10}, which has no width.
    if (r.IsRectEmpty()) {
        SetRectEmpty();
        return FALSE;
    }
    *this = r;
    return TRUE;
}

inline BOOL CRect::UnionRect(const RECT* a, const RECT* b) {
    // Both tests are made before this object is written, since either argument may be this object.
    const bool emptyA = CRect(*a).IsRectEmpty(), emptyB = CRect(*b).IsRectEmpty();
    if (emptyA && emptyB) {
        SetRectEmpty();
        return FALSE;
    }
    // An empty rectangle must not take part, or its position would stretch the result: {0, 0, 0,
    // 0} with {50, 50, 60, 60} gives {50, 50, 60, 60}.
    if (emptyA || emptyB) {
        *this = CRect(emptyA ? *b : *a);
        return TRUE;
    }
    *this = CRect(a->left < b->left ? a->left : b->left, a->top < b->top ? a->top : b->top,
                  a->right > b->right ? a->right : b->right, a->bottom > b->bottom ? a->bottom : b->bottom);
    return TRUE;
}

} // namespace plat
