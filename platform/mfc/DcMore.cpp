// CDC: the attribute, clipping, drawing and printing calls beyond the
// everyday ones, and CImageList over the image-list calls.
#include <platform/mfc/AfxGdi.h>

namespace plat {

namespace {

// Sets an attribute on the output context and the attribute context alike;
// the attribute context's old value is the answer.
template <class R, class... A> R SetOnBothDCs(const CDC& dc, R (*set)(HDC, A...), A... args) {
    // The value-initialised result is what callers get when both handles are null; for the int
    // attributes set through here that is 0, which the GDI setters also use for failure.
    R old{};
    if (dc.m_hDC != dc.m_hAttribDC)
        old = set(dc.m_hDC, args...);
    if (dc.m_hAttribDC)
        old = set(dc.m_hAttribDC, args...);
    return old;
}

// Lets a null CRgn pointer travel on as a null handle, where dereferencing it for the conversion
// would be undefined.
HRGN RgnOf(CRgn* pRgn) {
    return pRgn ? static_cast<HRGN>(*pRgn) : nullptr;
}

} // namespace

int CDC::GetTextFace(int nCount, LPTSTR lpszFacename) const {
    return ::plat::GetTextFace(m_hAttribDC, nCount, lpszFacename);
}

// The buffer has the fixed size GDI allows for a face name, terminator included. It starts zeroed,
// so if the call writes nothing rString becomes empty. The return value is the call's own count,
// not the string's length.
int CDC::GetTextFace(CString& rString) const {
    char face[LF_FACESIZE] = {};
    int n = ::plat::GetTextFace(m_hAttribDC, int(sizeof face), face);
    rString = face;
    return n;
}

// The buffer needs one int for each character in the inclusive range: 'A' to 'Z' takes 26.
BOOL CDC::GetCharWidth(UINT nFirstChar, UINT nLastChar, int* lpBuffer) const {
    return ::plat::GetCharWidth(m_hAttribDC, nFirstChar, nLastChar, lpBuffer);
}

int CDC::GetROP2() const {
    return ::plat::GetROP2(m_hAttribDC);
}
int CDC::SetROP2(int nDrawMode) {
    return SetOnBothDCs<int, int>(*this, &::plat::SetROP2, nDrawMode);
}
int CDC::GetPolyFillMode() const {
    return ::plat::GetPolyFillMode(m_hAttribDC);
}
int CDC::SetPolyFillMode(int nPolyFillMode) {
    return SetOnBothDCs<int, int>(*this, &::plat::SetPolyFillMode, nPolyFillMode);
}
int CDC::GetStretchBltMode() const {
    return ::plat::GetStretchBltMode(m_hAttribDC);
}
int CDC::SetStretchBltMode(int nStretchMode) {
    return SetOnBothDCs<int, int>(*this, &::plat::SetStretchBltMode, nStretchMode);
}
int CDC::GetArcDirection() const {
    return ::plat::GetArcDirection(m_hAttribDC);
}
int CDC::SetArcDirection(int nArcDirection) {
    return SetOnBothDCs<int, int>(*this, &::plat::SetArcDirection, nArcDirection);
}

// Touches the output context only, so the old origin returned is the output one, unlike the window
// and viewport setters.
CPoint CDC::SetBrushOrg(int x, int y) {
    POINT old{0, 0};
    ::plat::SetBrushOrgEx(m_hDC, x, y, &old);
    return old;
}

CPoint CDC::GetCurrentPosition() const {
    POINT at{0, 0};
    ::plat::GetCurrentPositionEx(m_hAttribDC, &at);
    return at;
}

// The shift is relative and applied to each context separately, so origins that already differed
// stay apart by the same amount. The returned origin is the attribute context's when there is one.
CPoint CDC::OffsetWindowOrg(int nWidth, int nHeight) {
    POINT old{0, 0};
    if (m_hDC != m_hAttribDC)
        ::plat::OffsetWindowOrgEx(m_hDC, nWidth, nHeight, &old);
    if (m_hAttribDC)
        ::plat::OffsetWindowOrgEx(m_hAttribDC, nWidth, nHeight, &old);
    return old;
}

CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight) {
    POINT old{0, 0};
    if (m_hDC != m_hAttribDC)
        ::plat::OffsetViewportOrgEx(m_hDC, nWidth, nHeight, &old);
    if (m_hAttribDC)
        ::plat::OffsetViewportOrgEx(m_hAttribDC, nWidth, nHeight, &old);
    return old;
}

// Each extent is multiplied by its numerator and then divided by its denominator, so an extent of
// 300 with 2 and 3 becomes 200. Denominators must not be zero. The result is the extent before
// scaling.
CSize CDC::ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom) {
    SIZE old{0, 0};
    if (m_hDC != m_hAttribDC)
        ::plat::ScaleWindowExtEx(m_hDC, xNum, xDenom, yNum, yDenom, &old);
    if (m_hAttribDC)
        ::plat::ScaleWindowExtEx(m_hAttribDC, xNum, xDenom, yNum, yDenom, &old);
    return old;
}

CSize CDC::ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom) {
    SIZE old{0, 0};
    if (m_hDC != m_hAttribDC)
        ::plat::ScaleViewportExtEx(m_hDC, xNum, xDenom, yNum, yDenom, &old);
    if (m_hAttribDC)
        ::plat::ScaleViewportExtEx(m_hAttribDC, xNum, xDenom, yNum, yDenom, &old);
    return old;
}

int CDC::OffsetClipRgn(int x, int y) {
    int kind = ERROR;
    if (m_hDC != m_hAttribDC)
        kind = ::plat::OffsetClipRgn(m_hDC, x, y);
    if (m_hAttribDC)
        kind = ::plat::OffsetClipRgn(m_hAttribDC, x, y);
    return kind;
}

// Visibility is tested against the output context's clip, as in GetClipBox; RectVisible does
// likewise.
BOOL CDC::PtVisible(int x, int y) const {
    return ::plat::PtVisible(m_hDC, x, y);
}

BOOL CDC::RectVisible(LPCRECT lpRect) const {
    return ::plat::RectVisible(m_hDC, lpRect);
}

BOOL CDC::SetPixelV(int x, int y, COLORREF crColor) {
    return ::plat::SetPixelV(m_hDC, x, y, crColor);
}

// The current position lives on both contexts: drawing moves it on the
// output context and the attribute context follows.
BOOL CDC::PolylineTo(const POINT* lpPoints, int nCount) {
    // A negative count must be stopped before the cast, since -1 would become 4294967295 points.
    if (nCount < 0)
        return FALSE;
    BOOL ok = ::plat::PolylineTo(m_hDC, lpPoints, DWORD(nCount));
    // The points are absolute, so the last one is the new pen position: with three points that is
    // lpPoints[2]. The zero check prevents reading lpPoints[-1], and after a failed draw the
    // attribute context stays where it was.
    if (ok && nCount > 0 && m_hAttribDC && m_hAttribDC != m_hDC)
        ::plat::MoveToEx(m_hAttribDC, lpPoints[nCount - 1].x, lpPoints[nCount - 1].y, nullptr);
    return ok;
}

// nCount is the number of polylines and also the length of lpPolyPoints, not the total number of
// points. Negative counts are refused for the same reason as in PolylineTo.
BOOL CDC::PolyPolyline(const POINT* lpPoints, const DWORD* lpPolyPoints, int nCount) {
    return nCount < 0 ? FALSE : ::plat::PolyPolyline(m_hDC, lpPoints, lpPolyPoints, DWORD(nCount));
}

BOOL CDC::ArcTo(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    BOOL ok = ::plat::ArcTo(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
    if (ok && m_hAttribDC && m_hAttribDC != m_hDC) {
        // The arc ends where the curve meets the radial through (x4, y4), which is usually not
        // that point itself. The end is therefore read back from the output context and copied
        // over, in logical units.
        POINT at{0, 0};
        ::plat::GetCurrentPositionEx(m_hDC, &at);
        ::plat::MoveToEx(m_hAttribDC, at.x, at.y, nullptr);
    }
    return ok;
}

BOOL CDC::Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    return ::plat::Chord(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
}

BOOL CDC::PaintRgn(CRgn* pRgn) {
    return ::plat::PaintRgn(m_hDC, RgnOf(pRgn));
}

// The brush is checked because it is dereferenced here, while a null region is passed on as a null
// handle.
BOOL CDC::FrameRgn(CRgn* pRgn, CBrush* pBrush, int nWidth, int nHeight) {
    return pBrush ? ::plat::FrameRgn(m_hDC, RgnOf(pRgn), *pBrush, nWidth, nHeight) : FALSE;
}

BOOL CDC::InvertRgn(CRgn* pRgn) {
    return ::plat::InvertRgn(m_hDC, RgnOf(pRgn));
}

// nBitsBytes and nInfoBytes are additions to the usual GDI parameters. They are forwarded
// unchecked, so the caller must give the true sizes of the two buffers. StretchDIBits follows the
// same rule.
int CDC::SetDIBitsToDevice(int x, int y, DWORD nWidth, DWORD nHeight, int xSrc, int ySrc, UINT nStartScan,
                           UINT nLines, const void* lpBits, size_t nBitsBytes, const BITMAPINFO* lpBitsInfo,
                           size_t nInfoBytes, UINT nColorUse) {
    return ::plat::SetDIBitsToDevice(m_hDC, x, y, nWidth, nHeight, xSrc, ySrc, nStartScan, nLines, lpBits,
                                     nBitsBytes, lpBitsInfo, nInfoBytes, nColorUse);
}

int CDC::StretchDIBits(int x, int y, int nWidth, int nHeight, int xSrc, int ySrc, int nSrcWidth,
                       int nSrcHeight, const void* lpBits, size_t nBitsBytes, const BITMAPINFO* lpBitsInfo,
                       size_t nInfoBytes, UINT nColorUse, DWORD dwRop) {
    return ::plat::StretchDIBits(m_hDC, x, y, nWidth, nHeight, xSrc, ySrc, nSrcWidth, nSrcHeight, lpBits,
                                 nBitsBytes, lpBitsInfo, nInfoBytes, nColorUse, dwRop);
}

// ---- printing ----

BOOL CDC::CreateDC(LPCTSTR lpszDriverName, LPCTSTR lpszDeviceName, LPCTSTR lpszOutput,
                   const void* lpInitData) {
    // Refuses before creating, as CreateCompatibleDC does, so that no new context is left without
    // an owner. CreateIC keeps the same order.
    if (m_hDC)
        return FALSE;
    return Attach(::plat::CreateDC(lpszDriverName, lpszDeviceName, lpszOutput, lpInitData));
}

BOOL CDC::CreateIC(LPCTSTR lpszDriverName, LPCTSTR lpszDeviceName, LPCTSTR lpszOutput,
                   const void* lpInitData) {
    if (m_hDC)
        return FALSE;
    return Attach(::plat::CreateIC(lpszDriverName, lpszDeviceName, lpszOutput, lpInitData));
}

int CDC::StartDoc(LPCTSTR lpszDocName) {
    // Only the size and name are filled in; a null output sends the job to the context's own
    // device. The struct is a local, valid just for the duration of the call.
    DOCINFO info{int(sizeof(DOCINFO)), lpszDocName, nullptr, nullptr, 0};
    return StartDoc(&info);
}

// Opens a job on the output context. Each page is then bracketed by StartPage and EndPage, and the
// job is closed by EndDoc or dropped by AbortDoc.
int CDC::StartDoc(const DOCINFO* lpDocInfo) {
    return ::plat::StartDoc(m_hDC, lpDocInfo);
}

int CDC::StartPage() {
    return ::plat::StartPage(m_hDC);
}

int CDC::EndPage() {
    return ::plat::EndPage(m_hDC);
}

int CDC::EndDoc() {
    return ::plat::EndDoc(m_hDC);
}

int CDC::AbortDoc() {
    return ::plat::AbortDoc(m_hDC);
}

// ---- CImageList ----

IMPLEMENT_DYNCREATE(CImageList, CObject)

CImageList::~CImageList() {
    // The wrapper owns its list, so a list that must outlive it has to be taken out with Detach()
    // first.
    DeleteImageList();
}

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
    // An existing list must be deleted or detached before a new one is made, otherwise its handle
    // would be overwritten and lost.
    if (m_hImageList)
        return FALSE;
    m_hImageList = ImageList_Create(cx, cy, nFlags, nInitial, nGrow);
    return m_hImageList != nullptr;
}

BOOL CImageList::Attach(HIMAGELIST hImageList) {
    if (m_hImageList || !hImageList)
        return FALSE;
    m_hImageList = hImageList;
    return TRUE;
}

HIMAGELIST CImageList::Detach() {
    HIMAGELIST list = m_hImageList;
    m_hImageList = nullptr;
    return list;
}

BOOL CImageList::DeleteImageList() {
    if (!m_hImageList)
        return FALSE;
    // Detach clears the member before the list is destroyed, so a repeated call, or the destructor
    // afterwards, returns FALSE without destroying it twice.
    return ImageList_Destroy(Detach());
}

int CImageList::GetImageCount() const {
    return ImageList_GetImageCount(m_hImageList);
}

BOOL CImageList::GetIconSize(int* cx, int* cy) const {
    return ImageList_GetIconSize(m_hImageList, cx, cy);
}

// Returns the index of the first new image. A null image gives -1, the same answer ImageList_Add
// uses for failure, so callers need one check. The mask is optional.
int CImageList::Add(CBitmap* pbmImage, CBitmap* pbmMask) {
    if (!pbmImage)
        return -1;
    return ImageList_Add(m_hImageList, *pbmImage, pbmMask ? static_cast<HBITMAP>(*pbmMask) : nullptr);
}

// Builds the mask from the bitmap itself: pixels of colour crMask become transparent.
int CImageList::Add(CBitmap* pbmImage, COLORREF crMask) {
    return pbmImage ? ImageList_AddMasked(m_hImageList, *pbmImage, crMask) : -1;
}

// Later images move down by one, so after removing image 1 the former image 3 is image 2 and
// stored indices need adjusting. An index of -1 removes them all.
BOOL CImageList::Remove(int nImage) {
    return ImageList_Remove(m_hImageList, nImage);
}

// Draws on the output context of pDC, at pt in that context's coordinates.
BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle) {
    return pDC ? ImageList_Draw(m_hImageList, nImage, pDC->m_hDC, pt.x, pt.y, nStyle) : FALSE;
}

} // namespace plat
