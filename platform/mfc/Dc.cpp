// CDC: the device-context wrapper. Drawing goes to the output context;
// attributes are set on both contexts and read from the attribute one.
#include <platform/mfc/AfxGdi.h>

namespace plat {

CDC* AfxTemporaryDC(HDC hDC);

IMPLEMENT_DYNCREATE(CDC, CObject)

CDC::~CDC() {
    // The destructor deletes whatever output handle is still held, so a CDC wrapped around a
    // borrowed handle needs Detach() or ReleaseOutputDC() before it goes away. With no output
    // handle the call just returns FALSE.
    DeleteDC();
}

CDC* CDC::FromHandle(HDC hDC) {
    return hDC ? AfxTemporaryDC(hDC) : nullptr;
}

// Afterwards one handle serves as both contexts, the state in which SetOnBoth and SelectIntoBoth
// make a single call. A null handle is refused, and so is a second output handle, since
// overwriting m_hDC would lose the one already owned.
BOOL CDC::Attach(HDC hDC) {
    if (!hDC || m_hDC)
        return FALSE;
    m_hDC = m_hAttribDC = hDC;
    return TRUE;
}

// Ownership of the output handle passes to the caller. Both members are cleared, so an attribute
// handle that differed from the output one is dropped without being returned; a caller who needs
// it must read m_hAttribDC first.
HDC CDC::Detach() {
    HDC hDC = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    return hDC;
}

// The previous attribute handle is neither deleted nor returned. Setting a handle that differs
// from m_hDC splits the pair, and from then on the setters make two calls, output first.
void CDC::SetAttribDC(HDC hDC) {
    m_hAttribDC = hDC;
}
void CDC::SetOutputDC(HDC hDC) {
    m_hDC = hDC;
}
void CDC::ReleaseAttribDC() {
    m_hAttribDC = nullptr;
}
// Only forgets the handle. DeleteDC and the destructor then find m_hDC null and do nothing, even
// if an attribute handle is still set.
void CDC::ReleaseOutputDC() {
    m_hDC = nullptr;
}

// The check comes before the creation because Attach would refuse a second handle, and the newly
// created context would then leak. A failed creation yields null, which Attach turns into FALSE.
BOOL CDC::CreateCompatibleDC(CDC* pDC) {
    if (m_hDC)
        return FALSE;
    return Attach(::plat::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr));
}

// Detach runs before the delete, so the object already holds no handles when the context is
// destroyed, and a second call returns FALSE. Only the output handle is deleted; a separate
// attribute handle remains the business of whoever supplied it.
BOOL CDC::DeleteDC() {
    if (!m_hDC)
        return FALSE;
    return ::plat::DeleteDC(Detach());
}

// With one shared handle the result is that context's own save level. With two, the levels may
// differ, say 3 on one and 1 on the other, so no single positive number fits both and -1 is
// returned once the output save succeeds.
int CDC::SaveDC() {
    int saved = 0;
    if (m_hAttribDC)
        saved = ::plat::SaveDC(m_hAttribDC);
    if (m_hDC != m_hAttribDC && ::plat::SaveDC(m_hDC) != 0)
        saved = -1; // a pair of contexts restores to the latest state
    return saved;
}

// Takes the value SaveDC returned and hands the same number to both contexts. For a split pair
// that should be the relative -1, since an absolute level may mean different states on each. Both
// restores are attempted even if the first fails, because the call stands to the left of "&& ok".
BOOL CDC::RestoreDC(int nSavedDC) {
    BOOL ok = TRUE;
    if (m_hDC != m_hAttribDC)
        ok = ::plat::RestoreDC(m_hDC, nSavedDC);
    if (m_hAttribDC)
        ok = ::plat::RestoreDC(m_hAttribDC, nSavedDC) && ok;
    return ok;
}

int CDC::GetDeviceCaps(int nIndex) const {
    return ::plat::GetDeviceCaps(m_hAttribDC, nIndex);
}

// ---- objects ----

namespace {

// Selects into both contexts and answers the output context's previous
// object.
HGDIOBJ SelectIntoBoth(const CDC& dc, HGDIOBJ object) {
    // The attribute context is handled last, so its previous object overwrites the output
    // context's one whenever an attribute context is set. The output context's answer survives
    // only when there is none. With both handles null nothing is selected and the result is null.
    HGDIOBJ old = nullptr;
    if (dc.m_hDC != dc.m_hAttribDC)
        old = ::plat::SelectObject(dc.m_hDC, object);
    if (dc.m_hAttribDC)
        old = ::plat::SelectObject(dc.m_hAttribDC, object);
    return old;
}

// The cast is unchecked. It holds because selecting a pen, brush, font or bitmap gives back the
// previous object of that same kind, so T must match the kind of object that was selected.
template <class T> T* SelectedAs(HGDIOBJ old) {
    return static_cast<T*>(CGdiObject::FromHandle(old));
}

} // namespace

CPen* CDC::SelectObject(CPen* pPen) {
    return pPen ? SelectedAs<CPen>(SelectIntoBoth(*this, pPen->m_hObject)) : nullptr;
}
CBrush* CDC::SelectObject(CBrush* pBrush) {
    return pBrush ? SelectedAs<CBrush>(SelectIntoBoth(*this, pBrush->m_hObject)) : nullptr;
}
CFont* CDC::SelectObject(CFont* pFont) {
    return pFont ? SelectedAs<CFont>(SelectIntoBoth(*this, pFont->m_hObject)) : nullptr;
}
CBitmap* CDC::SelectObject(CBitmap* pBitmap) {
    return pBitmap ? SelectedAs<CBitmap>(SelectIntoBoth(*this, pBitmap->m_hObject)) : nullptr;
}
// Unlike the other overloads, this returns a region kind and not a previous object, so there is
// nothing to select back later. A null region is accepted too and passed on as a null handle.
int CDC::SelectObject(CRgn* pRgn) {
    return SelectClipRgn(pRgn);
}
// The index decides what kind of object is selected, so the previous one comes back as a plain
// CGdiObject, and the caller must know which kind it asked for.
CGdiObject* CDC::SelectStockObject(int nIndex) {
    HGDIOBJ stock = ::plat::GetStockObject(nIndex);
    return stock ? CGdiObject::FromHandle(SelectIntoBoth(*this, stock)) : nullptr;
}
// Palettes go to the output context alone, here and in RealizePalette; the attribute context keeps
// its own.
CPalette* CDC::SelectPalette(CPalette* pPalette, BOOL bForceBackground) {
    return pPalette ? CPalette::FromHandle(::plat::SelectPalette(m_hDC, *pPalette, bForceBackground))
                    : nullptr;
}
UINT CDC::RealizePalette() {
    return ::plat::RealizePalette(m_hDC);
}
CFont* CDC::GetCurrentFont() const {
    return CFont::FromHandle(reinterpret_cast<HFONT>(::plat::GetCurrentObject(m_hAttribDC, OBJ_FONT)));
}

// ---- attributes ----

namespace {

// The second call overwrites the first answer, so the attribute context's old value wins: if the
// output text colour was red and the attribute one blue, blue is returned. Handing that value back
// later sets blue on both. If both handles are null, no call is made and the result is a zero R.
template <class R, class... A> R SetOnBoth(const CDC& dc, R (*set)(HDC, A...), A... args) {
    R old{};
    if (dc.m_hDC != dc.m_hAttribDC)
        old = set(dc.m_hDC, args...);
    if (dc.m_hAttribDC)
        old = set(dc.m_hAttribDC, args...);
    return old;
}

} // namespace

COLORREF CDC::GetTextColor() const {
    return ::plat::GetTextColor(m_hAttribDC);
}
COLORREF CDC::SetTextColor(COLORREF crColor) {
    return SetOnBoth<COLORREF, COLORREF>(*this, &::plat::SetTextColor, crColor);
}
COLORREF CDC::GetBkColor() const {
    return ::plat::GetBkColor(m_hAttribDC);
}
COLORREF CDC::SetBkColor(COLORREF crColor) {
    return SetOnBoth<COLORREF, COLORREF>(*this, &::plat::SetBkColor, crColor);
}
int CDC::GetBkMode() const {
    return ::plat::GetBkMode(m_hAttribDC);
}
int CDC::SetBkMode(int nBkMode) {
    return SetOnBoth<int, int>(*this, &::plat::SetBkMode, nBkMode);
}
UINT CDC::GetTextAlign() const {
    return ::plat::GetTextAlign(m_hAttribDC);
}
UINT CDC::SetTextAlign(UINT nFlags) {
    return SetOnBoth<UINT, UINT>(*this, &::plat::SetTextAlign, nFlags);
}
int CDC::GetMapMode() const {
    return ::plat::GetMapMode(m_hAttribDC);
}
int CDC::SetMapMode(int nMapMode) {
    return SetOnBoth<int, int>(*this, &::plat::SetMapMode, nMapMode);
}

CPoint CDC::GetWindowOrg() const {
    // Starts at zero so that a failed query yields (0, 0) and not stray stack values. The other
    // origin and extent getters do the same.
    POINT p{0, 0};
    ::plat::GetWindowOrgEx(m_hAttribDC, &p);
    return p;
}
// Follows the SetOnBoth order by hand, because the Ex calls return the old value through a
// pointer. Both write to the same variable, so the attribute context's old origin is what remains.
CPoint CDC::SetWindowOrg(int x, int y) {
    POINT old{0, 0};
    if (m_hDC != m_hAttribDC)
        ::plat::SetWindowOrgEx(m_hDC, x, y, &old);
    if (m_hAttribDC)
        ::plat::SetWindowOrgEx(m_hAttribDC, x, y, &old);
    return old;
}
CSize CDC::GetWindowExt() const {
    SIZE s{0, 0};
    ::plat::GetWindowExtEx(m_hAttribDC, &s);
    return s;
}
CSize CDC::SetWindowExt(int cx, int cy) {
    SIZE old{0, 0};
    if (m_hDC != m_hAttribDC)
        ::plat::SetWindowExtEx(m_hDC, cx, cy, &old);
    if (m_hAttribDC)
        ::plat::SetWindowExtEx(m_hAttribDC, cx, cy, &old);
    return old;
}
CPoint CDC::GetViewportOrg() const {
    POINT p{0, 0};
    ::plat::GetViewportOrgEx(m_hAttribDC, &p);
    return p;
}
CPoint CDC::SetViewportOrg(int x, int y) {
    POINT old{0, 0};
    if (m_hDC != m_hAttribDC)
        ::plat::SetViewportOrgEx(m_hDC, x, y, &old);
    if (m_hAttribDC)
        ::plat::SetViewportOrgEx(m_hAttribDC, x, y, &old);
    return old;
}
CSize CDC::GetViewportExt() const {
    SIZE s{0, 0};
    ::plat::GetViewportExtEx(m_hAttribDC, &s);
    return s;
}
CSize CDC::SetViewportExt(int cx, int cy) {
    SIZE old{0, 0};
    if (m_hDC != m_hAttribDC)
        ::plat::SetViewportExtEx(m_hDC, cx, cy, &old);
    if (m_hAttribDC)
        ::plat::SetViewportExtEx(m_hAttribDC, cx, cy, &old);
    return old;
}
void CDC::LPtoDP(LPPOINT lpPoints, int nCount) const {
    ::plat::LPtoDP(m_hAttribDC, lpPoints, nCount);
}
void CDC::DPtoLP(LPPOINT lpPoints, int nCount) const {
    ::plat::DPtoLP(m_hAttribDC, lpPoints, nCount);
}

// ---- clipping ----

int CDC::GetClipBox(LPRECT lpRect) const {
    // Reads the output context, unlike the attribute getters, so the box reflects the clip that
    // drawing really meets.
    return ::plat::GetClipBox(m_hDC, lpRect);
}
// A null region is passed as a null handle, which in GDI removes the clip region. The result is
// the region kind from the last context called, or ERROR when there is no context at all.
int CDC::SelectClipRgn(CRgn* pRgn) {
    HRGN region = pRgn ? HRGN(*pRgn) : nullptr;
    int kind = ERROR;
    if (m_hDC != m_hAttribDC)
        kind = ::plat::SelectClipRgn(m_hDC, region);
    if (m_hAttribDC)
        kind = ::plat::SelectClipRgn(m_hAttribDC, region);
    return kind;
}
// Combines the region with the current clip as nMode says. In GDI a null region is valid only with
// RGN_COPY, where it resets the clip.
int CDC::SelectClipRgn(CRgn* pRgn, int nMode) {
    HRGN region = pRgn ? HRGN(*pRgn) : nullptr;
    int kind = ERROR;
    if (m_hDC != m_hAttribDC)
        kind = ::plat::ExtSelectClipRgn(m_hDC, region, nMode);
    if (m_hAttribDC)
        kind = ::plat::ExtSelectClipRgn(m_hAttribDC, region, nMode);
    return kind;
}
int CDC::IntersectClipRect(int x1, int y1, int x2, int y2) {
    int kind = ERROR;
    if (m_hDC != m_hAttribDC)
        kind = ::plat::IntersectClipRect(m_hDC, x1, y1, x2, y2);
    if (m_hAttribDC)
        kind = ::plat::IntersectClipRect(m_hAttribDC, x1, y1, x2, y2);
    return kind;
}
int CDC::IntersectClipRect(LPCRECT lpRect) {
    return lpRect ? IntersectClipRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom) : ERROR;
}
int CDC::ExcludeClipRect(int x1, int y1, int x2, int y2) {
    int kind = ERROR;
    if (m_hDC != m_hAttribDC)
        kind = ::plat::ExcludeClipRect(m_hDC, x1, y1, x2, y2);
    if (m_hAttribDC)
        kind = ::plat::ExcludeClipRect(m_hAttribDC, x1, y1, x2, y2);
    return kind;
}

// ---- drawing ----

CPoint CDC::MoveTo(int x, int y) {
    // Moves the pen on both contexts, so that LineTo starts from here on the output one and
    // GetCurrentPosition reports it from the attribute one.
    POINT old{0, 0};
    if (m_hDC != m_hAttribDC)
        ::plat::MoveToEx(m_hDC, x, y, &old);
    if (m_hAttribDC)
        ::plat::MoveToEx(m_hAttribDC, x, y, &old);
    return old;
}
// Only the output context draws. A separate attribute context gets a bare move to the same end
// point, which keeps GetCurrentPosition in step.
BOOL CDC::LineTo(int x, int y) {
    if (m_hAttribDC && m_hAttribDC != m_hDC)
        ::plat::MoveToEx(m_hAttribDC, x, y, nullptr); // the pen position lives in both
    return ::plat::LineTo(m_hDC, x, y);
}
COLORREF CDC::SetPixel(int x, int y, COLORREF crColor) {
    return ::plat::SetPixel(m_hDC, x, y, crColor);
}
COLORREF CDC::GetPixel(int x, int y) const {
    return ::plat::GetPixel(m_hDC, x, y);
}
BOOL CDC::Polyline(const POINT* lpPoints, int nCount) {
    return ::plat::Polyline(m_hDC, lpPoints, nCount);
}
BOOL CDC::Polygon(const POINT* lpPoints, int nCount) {
    return ::plat::Polygon(m_hDC, lpPoints, nCount);
}
BOOL CDC::PolyPolygon(const POINT* lpPoints, const int* lpPolyCounts, int nCount) {
    return ::plat::PolyPolygon(m_hDC, lpPoints, lpPolyCounts, nCount);
}
BOOL CDC::Rectangle(int x1, int y1, int x2, int y2) {
    return ::plat::Rectangle(m_hDC, x1, y1, x2, y2);
}
BOOL CDC::Rectangle(LPCRECT lpRect) {
    return lpRect ? Rectangle(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom) : FALSE;
}
BOOL CDC::Ellipse(int x1, int y1, int x2, int y2) {
    return ::plat::Ellipse(m_hDC, x1, y1, x2, y2);
}
BOOL CDC::Ellipse(LPCRECT lpRect) {
    return lpRect ? Ellipse(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom) : FALSE;
}
BOOL CDC::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
    return ::plat::RoundRect(m_hDC, x1, y1, x2, y2, x3, y3);
}
BOOL CDC::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    return ::plat::Arc(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
}
BOOL CDC::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    return ::plat::Pie(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
}
void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush) {
    if (pBrush)
        ::plat::FillRect(m_hDC, lpRect, *pBrush);
}
void CDC::FrameRect(LPCRECT lpRect, CBrush* pBrush) {
    if (pBrush)
        ::plat::FrameRect(m_hDC, lpRect, *pBrush);
}
void CDC::InvertRect(LPCRECT lpRect) {
    ::plat::InvertRect(m_hDC, lpRect);
}
// Calls the GDI function on m_hDC directly and not the SetBkColor member. The member would also
// change the attribute context and return that context's old colour, which could then be put back
// on the output context in place of its own.
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
    if (!lpRect)
        return;
    // An opaque empty text run fills with the background colour, which is
    // then put back.
    COLORREF old = ::plat::SetBkColor(m_hDC, clr);
    ::plat::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
    ::plat::SetBkColor(m_hDC, old);
}
// Width and height become exclusive right and bottom edges: x 10, y 20, cx 5, cy 1 gives {10, 20,
// 15, 21}, a single row of five units.
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) {
    RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, clr);
}
void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight) {
    if (lpRect)
        Draw3dRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top,
                   clrTopLeft, clrBottomRight);
}
// The last two bars run the full height and width, so the bottom-right colour owns the top-right
// and bottom-left corners; the first two stop one unit short of them. For x 10, y 20, cx 5, cy 4
// the top bar covers x 10 to 13, the right bar is column 14 and the bottom bar is row 23.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight) {
    FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
    FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, clrBottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, clrBottomRight);
}
BOOL CDC::DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags) {
    return ::plat::DrawEdge(m_hDC, lpRect, nEdge, nFlags);
}
void CDC::DrawFocusRect(LPCRECT lpRect) {
    ::plat::DrawFocusRect(m_hDC, lpRect);
}
BOOL CDC::FillRgn(CRgn* pRgn, CBrush* pBrush) {
    return pRgn && pBrush ? ::plat::FillRgn(m_hDC, *pRgn, *pBrush) : FALSE;
}
BOOL CDC::PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop) {
    return ::plat::PatBlt(m_hDC, x, y, nWidth, nHeight, dwRop);
}
// Pixels come from the source's output context. A null source is passed on as a null handle, which
// suits raster operations that use no source, such as BLACKNESS.
BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop) {
    return ::plat::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
}
BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                     int nSrcHeight, DWORD dwRop) {
    return ::plat::StretchBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc,
                              nSrcWidth, nSrcHeight, dwRop);
}

// ---- text ----

BOOL CDC::TextOut(int x, int y, LPCTSTR lpszString, int nCount) {
    return ::plat::TextOut(m_hDC, x, y, lpszString, nCount);
}
BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCTSTR lpszString, UINT nCount,
                     const int* lpDxWidths) {
    return ::plat::ExtTextOut(m_hDC, x, y, nOptions, lpRect, lpszString, nCount, lpDxWidths);
}
int CDC::DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) {
    return ::plat::DrawText(m_hDC, lpszString, nCount, lpRect, nFormat);
}
// Measures with the font and mapping of the attribute context. GetOutputTextExtent asks the output
// context instead, so the two can differ once the pair is split.
CSize CDC::GetTextExtent(LPCTSTR lpszString, int nCount) const {
    SIZE s{0, 0};
    ::plat::GetTextExtentPoint32(m_hAttribDC, lpszString, nCount, &s);
    return s;
}
CSize CDC::GetOutputTextExtent(LPCTSTR lpszString, int nCount) const {
    SIZE s{0, 0};
    ::plat::GetTextExtentPoint32(m_hDC, lpszString, nCount, &s);
    return s;
}
BOOL CDC::GetTextMetrics(TEXTMETRIC* lpMetrics) const {
    return ::plat::GetTextMetrics(m_hAttribDC, lpMetrics);
}

} // namespace plat
