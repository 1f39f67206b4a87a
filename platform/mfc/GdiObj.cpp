// The drawing-object wrappers and the temporaries of handles they do not
// own.
#include <platform/mfc/AfxGdi.h>

#include <memory>
#include <unordered_map>

namespace plat {

// The nesting depth of message dispatch on the calling thread; above zero means a message is being
// handled now.
int AfxDispatchDepthOfThread();

namespace {

// Keeps one wrapper per handle, so repeated lookups of a handle return the same object until it is
// freed. Each entry notes whether it was made during message dispatch, which decides how long it
// lives.
template <class Handle, class Object> struct GdiTemporaryMap {
    struct Entry {
        std::unique_ptr<Object> object;
        bool madeInDispatch;
    };
    std::unordered_map<Handle, Entry> entries;

    template <class Make> Object* Find(Handle h, Make make) {
        auto it = entries.find(h);
        if (it != entries.end())
            return it->second.object.get();
        std::unique_ptr<Object> object = make();
        // The wrapper lives on the heap, so this pointer stays valid when the map grows and
        // rehashes; it ends when Free removes the entry.
        Object* p = object.get();
        entries.emplace(h, Entry{std::move(object), AfxDispatchDepthOfThread() > 0});
        return p;
    }
    // With all false, just the wrappers made during dispatch go, and those made outside it stay.
    // Pointers to freed wrappers must not be kept beyond this call.
    template <class Release> void Free(bool all, Release release) {
        for (auto it = entries.begin(); it != entries.end();) {
            if (all || it->second.madeInDispatch) {
                // The handle is cleared before the erase because the wrapper's destructor would
                // otherwise delete an object that belongs to someone else.
                release(*it->second.object); // a temporary never owns its handle
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
    }
};

// Drawing objects and device contexts have separate maps because their wrappers are different
// classes and hold their handles in different fields.
struct GdiThreadTemporaries {
    GdiTemporaryMap<HGDIOBJ, CGdiObject> objects;
    GdiTemporaryMap<HDC, CDC> dcs;
    void FreeAll(bool all) {
        objects.Free(all, [](CGdiObject& o) { o.m_hObject = nullptr; });
        dcs.Free(all, [](CDC& dc) { dc.m_hDC = dc.m_hAttribDC = nullptr; });
    }
    // Must run before the maps are destroyed: it empties the wrappers, so that their destructors
    // find no handle to delete when the thread ends.
    ~GdiThreadTemporaries() { FreeAll(true); }
};

GdiThreadTemporaries& GdiTemporaries() {
    // Being per thread, the maps need no lock, and a wrapper obtained on one thread is freed by
    // that same thread.
    thread_local GdiThreadTemporaries temporaries;
    return temporaries;
}

// The wrapper class of a handle's kind, so a temporary answers IsKindOf.
std::unique_ptr<CGdiObject> NewGdiWrapper(HGDIOBJ hObject) {
    switch (::plat::GetObjectType(hObject)) {
    case OBJ_PEN:
    case OBJ_EXTPEN:
        return std::make_unique<CPen>();
    case OBJ_BRUSH:
        return std::make_unique<CBrush>();
    case OBJ_FONT:
        return std::make_unique<CFont>();
    case OBJ_BITMAP:
        return std::make_unique<CBitmap>();
    case OBJ_REGION:
        return std::make_unique<CRgn>();
    case OBJ_PAL:
        return std::make_unique<CPalette>();
    // A handle of any other kind still gets a plain wrapper, so the caller never receives null
    // from here.
    default:
        return std::make_unique<CGdiObject>();
    }
}

// Attaches a handle just made; one the object cannot take is deleted rather
// than leaked.
BOOL AttachMade(CGdiObject& object, HGDIOBJ made) {
    // Attach refuses for two reasons: the creation failed and made is null, or the object already
    // holds a handle. Only the second leaves something to delete.
    if (object.Attach(made))
        return TRUE;
    if (made)
        ::plat::DeleteObject(made);
    return FALSE;
}

} // namespace

void AfxFreeTemporaryGdiObjects(bool all) {
    GdiTemporaries().FreeAll(all);
}

CDC* AfxTemporaryDC(HDC hDC) {
    return GdiTemporaries().dcs.Find(hDC, [hDC] {
        auto dc = std::make_unique<CDC>();
        // Both the drawing and the attribute handle are set, so output and queries through the
        // wrapper reach the same device context. Free clears both again.
        dc->m_hDC = dc->m_hAttribDC = hDC;
        return dc;
    });
}

IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)

CGdiObject::~CGdiObject() {
    DeleteObject();
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ hObject) {
    // A zero type means the handle names no live object, so it is rejected before a wrapper is
    // stored under it.
    if (!hObject || ::plat::GetObjectType(hObject) == 0)
        return nullptr;
    return GdiTemporaries().objects.Find(hObject, [hObject] {
        auto object = NewGdiWrapper(hObject);
        object->m_hObject = hObject;
        return object;
    });
}

// Takes ownership: the destructor will delete the handle unless Detach is called first. An object
// that already holds one refuses, so the old handle cannot be lost by overwriting.
BOOL CGdiObject::Attach(HGDIOBJ hObject) {
    if (!hObject || m_hObject)
        return FALSE;
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject)
        return FALSE;
    // Detach empties the object before the system call, so even if deletion fails the wrapper
    // holds nothing and a second call returns FALSE.
    return ::plat::DeleteObject(Detach());
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const {
    return m_hObject ? ::plat::GetObject(m_hObject, nCount, lpObject) : 0;
}

UINT CGdiObject::GetObjectType() const {
    return m_hObject ? UINT(::plat::GetObjectType(m_hObject)) : 0;
}

BOOL CGdiObject::CreateStockObject(int nIndex) {
    // Uses Attach rather than AttachMade because a stock object was not made here: if this object
    // cannot take it, it must be left alone.
    return Attach(::plat::GetStockObject(nIndex));
}

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor) {
    // The create methods report failure by returning FALSE, but a constructor has no result, so it
    // throws instead.
    if (!CreatePen(nPenStyle, nWidth, crColor))
        AfxThrowResourceException();
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
    return AttachMade(*this, ::plat::CreatePen(nPenStyle, nWidth, crColor));
}

BOOL CPen::CreatePenIndirect(const LOGPEN* lpLogPen) {
    return lpLogPen ? AttachMade(*this, ::plat::CreatePenIndirect(lpLogPen)) : FALSE;
}

CBrush::CBrush(COLORREF crColor) {
    if (!CreateSolidBrush(crColor))
        AfxThrowResourceException();
}

CBrush::CBrush(int nIndex, COLORREF crColor) {
    if (!CreateHatchBrush(nIndex, crColor))
        AfxThrowResourceException();
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor) {
    return AttachMade(*this, ::plat::CreateSolidBrush(crColor));
}

BOOL CBrush::CreateHatchBrush(int nIndex, COLORREF crColor) {
    return AttachMade(*this, ::plat::CreateHatchBrush(nIndex, crColor));
}

BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* lpLogBrush) {
    return lpLogBrush ? AttachMade(*this, ::plat::CreateBrushIndirect(lpLogBrush)) : FALSE;
}

BOOL CBrush::CreatePatternBrush(CBitmap* pBitmap) {
    // The bitmap is lent for the call and stays with its own wrapper; only the new brush is
    // attached here.
    return pBitmap ? AttachMade(*this, ::plat::CreatePatternBrush(*pBitmap)) : FALSE;
}

BOOL CBrush::CreateSysColorBrush(int nIndex) {
    // The system's own brush, not one made for this call, hence Attach without the deletion on
    // refusal.
    return Attach(::plat::GetSysColorBrush(nIndex));
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont) {
    return lpLogFont ? AttachMade(*this, ::plat::CreateFontIndirect(lpLogFont)) : FALSE;
}

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision,
                       BYTE nClipPrecision, BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename) {
    return AttachMade(*this, ::plat::CreateFont(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic,
                                                bUnderline, cStrikeOut, nCharSet, nOutPrecision,
                                                nClipPrecision, nQuality, nPitchAndFamily, lpszFacename));
}

BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC* pDC) {
    // Without a device context, an information context for the display supplies the resolution and
    // is deleted again just below. The caller's context is never deleted. If no handle is
    // available, 96 dots per inch is assumed.
    HDC hDC = pDC ? pDC->m_hAttribDC : ::plat::CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    // The size is in tenths of a point and an inch has 72 points, hence 720 below. For 120, or 12
    // points, at 96 dpi: (11520 + 360) / 720 gives 16, so the height is -16. The 64-bit product
    // cannot overflow.
    int dpi = hDC ? ::plat::GetDeviceCaps(hDC, LOGPIXELSY) : 96;
    if (!pDC && hDC)
        ::plat::DeleteDC(hDC);
    LOGFONT lf{};
    // Tenths of a point to pixels, rounded: a negative height asks for the
    // character height rather than the cell.
    lf.lfHeight = -int((int64_t(nPointSize) * dpi + 360) / 720);
    if (lpszFaceName)
        for (size_t i = 0; i + 1 < sizeof lf.lfFaceName && lpszFaceName[i]; ++i)
            lf.lfFaceName[i] = lpszFaceName[i];
    // The name copy stops one short of the array's end and lf starts zeroed, so a long face name
    // is cut but always terminated.
    return CreateFontIndirect(&lf);
}

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits) {
    return AttachMade(*this, ::plat::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight) {
    return pDC ? AttachMade(*this, ::plat::CreateCompatibleBitmap(pDC->m_hDC, nWidth, nHeight)) : FALSE;
}

BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2) {
    return AttachMade(*this, ::plat::CreateRectRgn(x1, y1, x2, y2));
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT lpRect) {
    return lpRect ? CreateRectRgn(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom) : FALSE;
}

BOOL CRgn::CreateEllipticRgn(int x1, int y1, int x2, int y2) {
    return AttachMade(*this, ::plat::CreateEllipticRgn(x1, y1, x2, y2));
}

BOOL CRgn::CreatePolygonRgn(const POINT* lpPoints, int nCount, int nMode) {
    return lpPoints ? AttachMade(*this, ::plat::CreatePolygonRgn(lpPoints, nCount, nMode)) : FALSE;
}

// Changes the region already held and creates none, so one of the create methods must have
// succeeded first.
void CRgn::SetRectRgn(int x1, int y1, int x2, int y2) {
    ::plat::SetRectRgn(*this, x1, y1, x2, y2);
}

int CRgn::CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode) {
    // The result replaces the region this object already holds, so it must have one beforehand,
    // even a dummy. A null source becomes a null handle, which suits the copy mode, where the
    // second source is unused.
    return ::plat::CombineRgn(*this, pRgn1 ? HRGN(*pRgn1) : nullptr, pRgn2 ? HRGN(*pRgn2) : nullptr,
                              nCombineMode);
}

int CRgn::OffsetRgn(int x, int y) {
    return ::plat::OffsetRgn(*this, x, y);
}

int CRgn::GetRgnBox(LPRECT lpRect) const {
    return ::plat::GetRgnBox(*this, lpRect);
}

BOOL CRgn::PtInRegion(int x, int y) const {
    return ::plat::PtInRegion(*this, x, y);
}

BOOL CPalette::CreatePalette(const LOGPALETTE* lpLogPalette) {
    // A null description returns FALSE without a system call, as in the other create methods that
    // take a pointer.
    return lpLogPalette ? AttachMade(*this, ::plat::CreatePalette(lpLogPalette)) : FALSE;
}

} // namespace plat
