// Drawing objects and device contexts as framework objects. A CGdiObject or
// CDC owns its handle while attached and deletes it with itself; FromHandle
// gives a temporary object for a handle it does not own, freed like the
// window temporaries when the outermost dispatch returns.
#pragma once

#include <platform/gdi/Gdi.h>
#include <platform/mfc/Afx.h>
#include <platform/ui/Controls.h>

namespace plat {

using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;

// Wraps GDI handles and image lists in objects that hold one handle each and give it up on
// destruction. Creation or Attach puts a handle into a CGdiObject, a CDC selects that object and
// draws with it, and Detach passes the handle back to the caller. The pen, brush, font, bitmap,
// region and palette classes add typed creation and typed handles but no fields, so the state
// stays in the base's one handle. CDC works with two handles, one for output and one for
// attributes, and keeps its virtual methods for the calls a context with split handles may need to
// change.
class PLATFORM_MFC_API CGdiObject : public CObject {
    // Creation through the runtime class needs the default constructor below. The drawing classes
    // derived from this one use DECLARE_DYNAMIC instead, which gives them type information without
    // creation by class.
    DECLARE_DYNCREATE(CGdiObject)
public:
    CGdiObject() = default;
    ~CGdiObject() override;
    // A copy would hold the same handle and both destructors would delete it, so ownership moves
    // only through Detach and Attach.
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    // Null means nothing is attached. The field is public, and writing to it directly bypasses the
    // check that Attach makes, so a handle already held would lose its owner.
    HGDIOBJ m_hObject = nullptr;
    operator HGDIOBJ() const { return m_hObject; }
    // Only the handle may be null here; the object itself must exist, because the field is read
    // through it.
    HGDIOBJ GetSafeHandle() const { return m_hObject; }

    static CGdiObject* FromHandle(HGDIOBJ hObject);
    // FALSE when the object holds a handle already or hObject is null.
    BOOL Attach(HGDIOBJ hObject);
    // Once the handle is out, the destructor has nothing left to delete and the caller must see to
    // the handle's end.
    HGDIOBJ Detach();
    BOOL DeleteObject();
    int GetObject(int nCount, LPVOID lpObject) const;
    UINT GetObjectType() const;
    // Stock objects belong to the system, unlike the handles that the Create methods of the
    // derived classes make.
    BOOL CreateStockObject(int nIndex);
};

class PLATFORM_MFC_API CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    // Throws CResourceException when the pen cannot be made.
    CPen(int nPenStyle, int nWidth, COLORREF crColor);
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);
    BOOL CreatePenIndirect(const LOGPEN* lpLogPen);
    // The base stores one generic handle type, so each derived class casts it back to its own.
    // Nothing checks the kind: a brush handle attached to a CPen would come out here as an HPEN.
    operator HPEN() const { return reinterpret_cast<HPEN>(m_hObject); }
    // The downcast is unchecked, so hPen must really be a pen. The derived drawing classes add no
    // fields, and a field added to one of them would not exist in an object that the base built as
    // a plain CGdiObject.
    static CPen* FromHandle(HPEN hPen) { return static_cast<CPen*>(CGdiObject::FromHandle(hPen)); }
    // GetObject takes its size as an int, hence the cast; its return value is passed on unchanged,
    // so the caller can tell failure from success by it.
    int GetLogPen(LOGPEN* pLogPen) const { return GetObject(int(sizeof(LOGPEN)), pLogPen); }
};

class PLATFORM_MFC_API CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    // Throw CResourceException when the brush cannot be made.
    explicit CBrush(COLORREF crColor);
    // Two arguments select the hatch form and one the solid form. This constructor is not
    // explicit, so a braced pair can also convert to a brush.
    CBrush(int nIndex, COLORREF crColor);
    BOOL CreateSolidBrush(COLORREF crColor);
    BOOL CreateHatchBrush(int nIndex, COLORREF crColor);
    BOOL CreateBrushIndirect(const LOGBRUSH* lpLogBrush);
    // Writing class before the name declares CBitmap in the enclosing namespace, which is needed
    // because its definition comes further down.
    BOOL CreatePatternBrush(class CBitmap* pBitmap);
    BOOL CreateSysColorBrush(int nIndex);
    operator HBRUSH() const { return reinterpret_cast<HBRUSH>(m_hObject); }
    static CBrush* FromHandle(HBRUSH hBrush) { return static_cast<CBrush*>(CGdiObject::FromHandle(hBrush)); }
    int GetLogBrush(LOGBRUSH* pLogBrush) const { return GetObject(int(sizeof(LOGBRUSH)), pLogBrush); }
};

class PLATFORM_MFC_API CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
public:
    BOOL CreateFontIndirect(const LOGFONT* lpLogFont);
    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                    BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                    BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename);
    // A font of nPointSize tenths of a point for the DC (the screen's
    // resolution when null).
    BOOL CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, class CDC* pDC = nullptr);
    operator HFONT() const { return reinterpret_cast<HFONT>(m_hObject); }
    static CFont* FromHandle(HFONT hFont) { return static_cast<CFont*>(CGdiObject::FromHandle(hFont)); }
    int GetLogFont(LOGFONT* pLogFont) const { return GetObject(int(sizeof(LOGFONT)), pLogFont); }
};

class PLATFORM_MFC_API CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits);
    // The bitmap takes its format from pDC, so pass the context whose surface it should match.
    // Under GDI rules a fresh memory context holds a monochrome bitmap, and asking for one
    // compatible with that gives monochrome again.
    BOOL CreateCompatibleBitmap(class CDC* pDC, int nWidth, int nHeight);
    operator HBITMAP() const { return reinterpret_cast<HBITMAP>(m_hObject); }
    static CBitmap* FromHandle(HBITMAP hBitmap) {
        return static_cast<CBitmap*>(CGdiObject::FromHandle(hBitmap));
    }
    int GetBitmap(BITMAP* pBitMap) const { return GetObject(int(sizeof(BITMAP)), pBitMap); }
};

class PLATFORM_MFC_API CRgn : public CGdiObject {
    DECLARE_DYNAMIC(CRgn)
public:
    BOOL CreateRectRgn(int x1, int y1, int x2, int y2);
    BOOL CreateRectRgnIndirect(LPCRECT lpRect);
    BOOL CreateEllipticRgn(int x1, int y1, int x2, int y2);
    BOOL CreatePolygonRgn(const POINT* lpPoints, int nCount, int nMode);
    // Changes the region already held, where CreateRectRgn makes a new handle; an object with no
    // region must therefore go through a Create method first.
    void SetRectRgn(int x1, int y1, int x2, int y2);
    // This object receives the result, and GDI wants the destination to be an existing region, so
    // create one, even an empty one, before combining into it.
    int CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode);
    int OffsetRgn(int x, int y);
    int GetRgnBox(LPRECT lpRect) const;
    BOOL PtInRegion(int x, int y) const;
    BOOL PtInRegion(POINT point) const { return PtInRegion(point.x, point.y); }
    operator HRGN() const { return reinterpret_cast<HRGN>(m_hObject); }
    static CRgn* FromHandle(HRGN hRgn) { return static_cast<CRgn*>(CGdiObject::FromHandle(hRgn)); }
};

class PLATFORM_MFC_API CPalette : public CGdiObject {
    DECLARE_DYNAMIC(CPalette)
public:
    BOOL CreatePalette(const LOGPALETTE* lpLogPalette);
    operator HPALETTE() const { return reinterpret_cast<HPALETTE>(m_hObject); }
    static CPalette* FromHandle(HPALETTE hPalette) {
        return static_cast<CPalette*>(CGdiObject::FromHandle(hPalette));
    }
};

// A device context. Output goes to m_hDC; the attributes are read from
// m_hAttribDC and set on both (they are the same handle except for a
// context that draws somewhere other than where it measures).
class PLATFORM_MFC_API CDC : public CObject {
    DECLARE_DYNCREATE(CDC)
public:
    CDC() = default;
    ~CDC() override;
    // Copying is barred for the same reason as with drawing objects: two owners would delete one
    // context.
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;
    HDC m_hAttribDC = nullptr;
    // Conversion yields the output handle, so code that passes a CDC where an HDC is expected
    // never reaches m_hAttribDC. Measuring through the raw handle can then differ from measuring
    // through the attribute context.
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }

    static CDC* FromHandle(HDC hDC);
    BOOL Attach(HDC hDC);
    HDC Detach();
    // The four methods from here set or drop one handle at a time, which is how the two come to
    // differ. They are virtual so that a derived context can react to the change.
    virtual void SetAttribDC(HDC hDC);
    virtual void SetOutputDC(HDC hDC);
    virtual void ReleaseAttribDC();
    virtual void ReleaseOutputDC();

    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL DeleteDC();
    // The returned number names the saved state for RestoreDC. Pair the two around temporary
    // changes to selections, colours, mapping or clipping.
    int SaveDC();
    BOOL RestoreDC(int nSavedDC);
    int GetDeviceCaps(int nIndex) const;

    // ---- objects ----
    CPen* SelectObject(CPen* pPen);
    CBrush* SelectObject(CBrush* pBrush);
    // The font overload is the one virtual SelectObject, since a font affects both measuring and
    // output. Overriding it in a derived class hides the pen, brush, bitmap and region overloads
    // unless a using declaration brings them back.
    virtual CFont* SelectObject(CFont* pFont);
    CBitmap* SelectObject(CBitmap* pBitmap);
    // Selecting a region sets the clipping rather than replacing a selected object, so the answer
    // is an int and there is no former object to restore.
    int SelectObject(CRgn* pRgn);
    // The kind of object depends on nIndex, so the former one comes back as the base type and the
    // caller casts it.
    CGdiObject* SelectStockObject(int nIndex);
    CPalette* SelectPalette(CPalette* pPalette, BOOL bForceBackground);
    UINT RealizePalette();
    CFont* GetCurrentFont() const;

    // ---- attributes ----
    COLORREF GetTextColor() const;
    virtual COLORREF SetTextColor(COLORREF crColor);
    COLORREF GetBkColor() const;
    virtual COLORREF SetBkColor(COLORREF crColor);
    int GetBkMode() const;
    int SetBkMode(int nBkMode);
    UINT GetTextAlign() const;
    UINT SetTextAlign(UINT nFlags);
    int GetMapMode() const;
    virtual int SetMapMode(int nMapMode);
    CPoint GetWindowOrg() const;
    // The window side of the mapping is not virtual while the viewport setters are, so a derived
    // context can intercept only the viewport half through a CDC pointer.
    CPoint SetWindowOrg(int x, int y);
    CSize GetWindowExt() const;
    CSize SetWindowExt(int cx, int cy);
    CPoint GetViewportOrg() const;
    virtual CPoint SetViewportOrg(int x, int y);
    CSize GetViewportExt() const;
    virtual CSize SetViewportExt(int cx, int cy);
    void LPtoDP(LPPOINT lpPoints, int nCount = 1) const;
    // Reads the rectangle as two points, which relies on left, top, right and bottom lying in that
    // order: {10, 20, 110, 70} is converted as (10, 20) and (110, 70). A mapping that flips an
    // axis leaves the sides swapped, and CRect::NormalizeRect puts them back in order.
    void LPtoDP(LPRECT lpRect) const { LPtoDP(reinterpret_cast<LPPOINT>(lpRect), 2); }
    void DPtoLP(LPPOINT lpPoints, int nCount = 1) const;
    void DPtoLP(LPRECT lpRect) const { DPtoLP(reinterpret_cast<LPPOINT>(lpRect), 2); }

    // ---- clipping ----
    int GetClipBox(LPRECT lpRect) const;
    int SelectClipRgn(CRgn* pRgn);
    int SelectClipRgn(CRgn* pRgn, int nMode);
    int IntersectClipRect(int x1, int y1, int x2, int y2);
    int IntersectClipRect(LPCRECT lpRect);
    int ExcludeClipRect(int x1, int y1, int x2, int y2);

    // ---- drawing ----
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
    // Draws from the current position, which is state kept in the context, so a MoveTo normally
    // comes first.
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
    COLORREF SetPixel(int x, int y, COLORREF crColor);
    COLORREF GetPixel(int x, int y) const;
    BOOL Polyline(const POINT* lpPoints, int nCount);
    BOOL Polygon(const POINT* lpPoints, int nCount);
    BOOL PolyPolygon(const POINT* lpPoints, const int* lpPolyCounts, int nCount);
    BOOL Rectangle(int x1, int y1, int x2, int y2);
    BOOL Rectangle(LPCRECT lpRect);
    BOOL Ellipse(int x1, int y1, int x2, int y2);
    BOOL Ellipse(LPCRECT lpRect);
    BOOL RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
    BOOL Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    BOOL Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void FillRect(LPCRECT lpRect, CBrush* pBrush);
    void FrameRect(LPCRECT lpRect, CBrush* pBrush);
    void InvertRect(LPCRECT lpRect);
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    void Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight);
    BOOL DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags);
    void DrawFocusRect(LPCRECT lpRect);
    BOOL FillRgn(CRgn* pRgn, CBrush* pBrush);
    BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop);
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop);
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                    int nSrcHeight, DWORD dwRop);

    // ---- text ----
    virtual BOOL TextOut(int x, int y, LPCTSTR lpszString, int nCount);
    // Passes the string's own length, so characters after an embedded null are included. A class
    // that overrides the virtual overload hides this one unless it adds a using declaration.
    BOOL TextOut(int x, int y, const CString& str) { return TextOut(x, y, str, str.GetLength()); }
    virtual BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCTSTR lpszString, UINT nCount,
                            const int* lpDxWidths);
    virtual int DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat);
    int DrawText(const CString& str, LPRECT lpRect, UINT nFormat) {
        return DrawText(str, str.GetLength(), lpRect, nFormat);
    }
    CSize GetTextExtent(LPCTSTR lpszString, int nCount) const;
    CSize GetTextExtent(const CString& str) const { return GetTextExtent(str, str.GetLength()); }
    // Measured on the output context.
    CSize GetOutputTextExtent(LPCTSTR lpszString, int nCount) const;
    BOOL GetTextMetrics(TEXTMETRIC* lpMetrics) const;
    int GetTextFace(int nCount, LPTSTR lpszFacename) const;
    int GetTextFace(CString& rString) const;
    BOOL GetCharWidth(UINT nFirstChar, UINT nLastChar, int* lpBuffer) const;

    // ---- more attributes ----
    int GetROP2() const;
    int SetROP2(int nDrawMode);
    int GetPolyFillMode() const;
    int SetPolyFillMode(int nPolyFillMode);
    int GetStretchBltMode() const;
    int SetStretchBltMode(int nStretchMode);
    int GetArcDirection() const;
    int SetArcDirection(int nArcDirection);
    CPoint SetBrushOrg(int x, int y);
    CPoint GetCurrentPosition() const;
    CPoint OffsetWindowOrg(int nWidth, int nHeight);
    virtual CPoint OffsetViewportOrg(int nWidth, int nHeight);
    CSize ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom);
    virtual CSize ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom);
    // A second name for the two-argument SelectClipRgn; changing that method changes this one too.
    int ExtSelectClipRgn(CRgn* pRgn, int nMode) { return SelectClipRgn(pRgn, nMode); }
    int OffsetClipRgn(int x, int y);
    BOOL PtVisible(int x, int y) const;
    BOOL RectVisible(LPCRECT lpRect) const;

    // ---- more drawing ----
    BOOL SetPixelV(int x, int y, COLORREF crColor);
    BOOL PolylineTo(const POINT* lpPoints, int nCount);
    BOOL PolyPolyline(const POINT* lpPoints, const DWORD* lpPolyPoints, int nCount);
    BOOL ArcTo(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    BOOL Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    BOOL PaintRgn(CRgn* pRgn);
    BOOL FrameRgn(CRgn* pRgn, CBrush* pBrush, int nWidth, int nHeight);
    BOOL InvertRgn(CRgn* pRgn);
    // Besides the usual arguments this takes two byte counts, each following the pointer whose
    // memory it measures: nBitsBytes for the pixels and nInfoBytes for the header with its colour
    // table.
    int SetDIBitsToDevice(int x, int y, DWORD nWidth, DWORD nHeight, int xSrc, int ySrc, UINT nStartScan,
                          UINT nLines, const void* lpBits, size_t nBitsBytes, const BITMAPINFO* lpBitsInfo,
                          size_t nInfoBytes, UINT nColorUse);
    int StretchDIBits(int x, int y, int nWidth, int nHeight, int xSrc, int ySrc, int nSrcWidth,
                      int nSrcHeight, const void* lpBits, size_t nBitsBytes, const BITMAPINFO* lpBitsInfo,
                      size_t nInfoBytes, UINT nColorUse, DWORD dwRop);

    // ---- printing ----
    BOOL CreateDC(LPCTSTR lpszDriverName, LPCTSTR lpszDeviceName, LPCTSTR lpszOutput, const void* lpInitData);
    BOOL CreateIC(LPCTSTR lpszDriverName, LPCTSTR lpszDeviceName, LPCTSTR lpszOutput, const void* lpInitData);
    // GDI expects a fixed order: StartDoc, then StartPage and EndPage around each page, then
    // EndDoc, or AbortDoc to give the job up.
    int StartDoc(LPCTSTR lpszDocName);
    int StartDoc(const DOCINFO* lpDocInfo);
    int StartPage();
    int EndPage();
    int EndDoc();
    int AbortDoc();
    // TRUE for a context that prints (the framework's views ask it).
    BOOL IsPrinting() const { return m_bPrinting; }
    // IsPrinting reports this flag and does not ask the device, so the answer is only as good as
    // the code that sets it.
    BOOL m_bPrinting = FALSE;
};

// A list of images of one size over an image-list handle, destroyed with
// the object.
class PLATFORM_MFC_API CImageList : public CObject {
    DECLARE_DYNCREATE(CImageList)
public:
    CImageList() = default;
    ~CImageList() override;
    // The image-list handle has one owner, as with the classes above.
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }

    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    BOOL Attach(HIMAGELIST hImageList);
    HIMAGELIST Detach();
    BOOL DeleteImageList();
    int GetImageCount() const;
    BOOL GetIconSize(int* cx, int* cy) const;
    // The index of the first image added, or -1.
    int Add(CBitmap* pbmImage, CBitmap* pbmMask);
    // A literal 0 as the second argument fits both overloads and does not compile; write nullptr
    // for the mask form or COLORREF(0) for black.
    int Add(CBitmap* pbmImage, COLORREF crMask);
    BOOL Remove(int nImage);
    BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle);
};

// Frees the temporary GDI and DC objects (those made outside any dispatch
// too when `all`); the window code calls it as a dispatch ends.
PLATFORM_MFC_API void AfxFreeTemporaryGdiObjects(bool all);

} // namespace plat
