// CGDC: a drawing handle as a class. The object owns one handle and offers
// every drawing operation as a virtual member that performs the IMAFNTAB
// operation of the same name on it, so a client can derive and override
// single operations. The convenience overloads are built on other virtual
// members (Line on Polyline, the point forms of Rectangle and Ellipse on
// their four-number forms, those on the rectangle forms), so an override
// also changes the overloads that lead to it. The handle is not tested here:
// the operations do that, so an object without one reports and fails.
#pragma once

#include <cstdint>

#include <drawcore/drawcore.h>
#include <drawcore/drawcore_export.h>

namespace plat {
// Pointers and references to these platform types are enough for the declarations below, so they
// stay incomplete here; code that fills a BITMAPINFO must bring in its definition itself.
struct HDC__;
struct HMETAFILE__;
struct HENHMETAFILE__;
struct BITMAPINFO;
} // namespace plat

namespace hvs {
class GRect;
}

class CImaPolygon;
struct IMADIB;
struct IMABITMAP;

// Overriding one overload in a derived class hides the others of that name, so a class that
// overrides one Eval or Rectangle needs a using-declaration to keep the rest callable. The order
// of the virtual members is part of the exported layout: inserting one in the middle shifts the
// slots that already built clients call through.
class DRAWCORE_API CGDC {
public:
    // m_hGDC has no initialiser in the class and the destructor acts on its value, so a
    // constructor must set it.
    CGDC();
    // A copy would leave two objects owning one handle, and the second destructor would destroy it
    // again. Deleting the copy also leaves the class without a move.
    CGDC(const CGDC&) = delete;
    CGDC& operator=(const CGDC&) = delete;

    // Destroys the owned handle, if any.
    virtual ~CGDC();
    // Ownership stays with the object. To take the handle out, read it here and then call SetHGDC
    // with null, or the destructor still destroys it.
    virtual _GDC* GetHGDC() const;
    // Replaces the pointer; the handle held before is not destroyed.
    virtual void SetHGDC(_GDC* gdc);
    virtual plat::HDC__* GetAssociatedDC() const;
    virtual int GetGDCType() const;
    // The value is 32 bits wide, so a pointer does not fit in a 64-bit build.
    virtual int32_t SetGDCLong(int offset, int32_t value);
    virtual int32_t GetGDCLong(int offset) const;
    // The answer is unsigned: a negative number from below would show up as a very large one, so a
    // test for less than zero never succeeds.
    virtual unsigned GetOutputCaps(int index) const;
    // The kind alone tells the layout behind data; the compiler cannot catch a record that belongs
    // to another kind.
    virtual bool MetaData(IMAMDTYPE kind, const void* data);
    // Const covers only the pointer held in this object, not the drawing state behind it, which is
    // why saving state and drawing are possible through a const CGDC.
    virtual bool PushGDC() const;
    virtual bool PopGDC();
    virtual bool SetClipRect(const hvs::tagGRECT* rect);
    virtual bool GetClipRect(hvs::tagGRECT& rect) const;
    virtual bool SetClipPolygon(const CImaPolygon& polygon);
    virtual bool GetClipPolygon(CImaPolygon& polygon) const;
    // EndPath returns nothing, so a failure can be seen only from BeginPath or GetPathPolygon.
    virtual bool BeginPath();
    virtual void EndPath();
    virtual bool GetPathPolygon(CImaPolygon& polygon) const;
    virtual void GetCTM(hvs::tagGMAT3& m) const;
    virtual bool SetCTM(const hvs::tagGMAT3& m, int mode);
    virtual bool SetCTM(const hvs::tagGMAT2& m, int mode);
    virtual bool PushCTM() const;
    virtual bool PopCTM();
    // Four kinds of input (rectangle, 3D, 2D and integer points) each come with a real and an
    // integer output, and the argument types pick the form. In the array forms count is the number
    // of points, not of coordinates.
    virtual bool Eval(const hvs::tagGRECT& in, hvs::tagGRECT& out) const;
    virtual bool Eval(const hvs::tagGRECT& in, RECT& out) const;
    virtual bool Eval(const hvs::tagGPOINT3* in, hvs::tagGPOINT* out, int count) const;
    virtual bool Eval(const hvs::tagGPOINT3* in, POINT* out, int count) const;
    virtual bool Eval(const hvs::tagGPOINT* in, hvs::tagGPOINT* out, int count) const;
    virtual bool Eval(const hvs::tagGPOINT* in, POINT* out, int count) const;
    virtual bool Eval(const POINT* in, hvs::tagGPOINT* out, int count) const;
    virtual bool Eval(const POINT* in, POINT* out, int count) const;
    virtual bool SetMapMode(int mode);
    virtual int GetMapMode() const;
    virtual bool SetWindow(const POINT* origin, const POINT* extent);
    virtual bool GetWindow(POINT* origin, POINT* extent) const;
    virtual bool SetViewport(const POINT* origin, const POINT* extent);
    virtual bool GetViewport(POINT* origin, POINT* extent) const;
    // Both sides are integers, so DevToLog need not undo LogToDev: at ten logical units to a
    // device unit, ten neighbouring logical values share one device value.
    virtual bool LogToDev(const RECT& in, RECT& out) const;
    virtual bool LogToDev(const POINT* in, POINT* out, int count) const;
    virtual bool DevToLog(const RECT& in, RECT& out) const;
    virtual bool DevToLog(const POINT* in, POINT* out, int count) const;
    virtual bool Polyline(const hvs::tagGPOINT* points, int count) const;
    virtual bool PolylineLog(const POINT* points, int count) const;
    virtual bool PolyPolyline(const hvs::tagGPOINT* points, const unsigned* counts, int lines) const;
    virtual bool PolyPolylineLog(const POINT* points, const unsigned* counts, int lines) const;
    // An override of Polyline must not draw through Line, since that call comes back to the
    // override without end.
    virtual bool Line(const hvs::tagGPOINT& from, const hvs::tagGPOINT& to) const;
    virtual bool Line(double x1, double y1, double x2, double y2) const;
    virtual bool Polyline3(const hvs::tagGPOINT3* points, int count) const;
    virtual bool BezPolylineLog(const POINT* points, int count) const;
    virtual bool BezPolyline(const hvs::tagGPOINT* points, int count) const;
    virtual bool PolygonLog(const POINT* points, int count) const;
    virtual bool Polygon(const hvs::tagGPOINT* points, int count) const;
    virtual bool Polygon3(const hvs::tagGPOINT3* points, int count) const;
    virtual bool PolyPolygon(const hvs::tagGPOINT* points, const unsigned* counts, int contours) const;
    virtual bool PolyPolygonLog(const POINT* points, const unsigned* counts, int contours) const;
    virtual bool PolyPolygon3(const hvs::tagGPOINT3* points, const unsigned* counts, int contours) const;
    virtual bool PolyPolygonDecomposed(const hvs::tagGPOINT* points, const unsigned* counts,
                                       int contours) const;
    virtual bool BezPolygonLog(const POINT* points, int count) const;
    virtual bool BezPolygon(const hvs::tagGPOINT* points, int count) const;
    // Overriding the tagGRECT form catches all three, while overriding the four-number form misses
    // callers that pass a rectangle directly. Ellipse follows the same chain.
    virtual bool Rectangle(const hvs::tagGPOINT& a, const hvs::tagGPOINT& b) const;
    virtual bool Rectangle(double x1, double y1, double x2, double y2) const;
    virtual bool Rectangle(const hvs::tagGRECT& rect) const;
    virtual bool Ellipse(const hvs::tagGPOINT& a, const hvs::tagGPOINT& b) const;
    virtual bool Ellipse(double x1, double y1, double x2, double y2) const;
    virtual bool Ellipse(const hvs::tagGRECT& rect) const;
    virtual bool RoundRect(const hvs::tagGRECT& rect, const hvs::tagGPOINT& corner) const;
    virtual bool Pie(const hvs::tagGRECT& rect, const hvs::tagGPOINT& start, const hvs::tagGPOINT& end) const;
    virtual bool DrawDIB(const hvs::tagGRECT& rect, const IMADIB& dib) const;
    // Unlike the DIB above, the bitmap is not const, so a caller cannot rely on it staying
    // unchanged.
    virtual bool DrawHVBitmap(const hvs::tagGRECT& rect, IMABITMAP& bitmap) const;
    virtual bool PolyMarker(const hvs::tagGPOINT* centres, int count) const;
    virtual bool Point(hvs::tagGPOINT centre) const;
    // The Windows headers define TextOut, GetTextFace and GetTextMetrics as macros. Where these
    // are active the member is compiled under another name, and a call to the base version may not
    // link.
    virtual bool TextOut(const hvs::tagGPOINT& at, const char* text) const;
    virtual bool TextOut3(const hvs::tagGPOINT3& at, const hvs::tagGPOINT3* direction,
                          const char* text) const;
    // The two metafile calls are not const, so unlike the drawing members above they need a
    // non-const object.
    virtual bool WinEnhMetafile(plat::HENHMETAFILE__* metafile, const hvs::tagGRECT& rect,
                                hvs::GRect& bounds);
    virtual bool WinMetafile(plat::HMETAFILE__* metafile, const hvs::tagGRECT& rect, hvs::GRect& bounds);
    virtual bool SetLineColor(uint32_t colour);
    // A getter returns the bare value, so a failed read cannot be told from a real setting.
    virtual uint32_t GetLineColor() const;
    virtual bool SetLineBkColor(uint32_t colour);
    virtual uint32_t GetLineBkColor() const;
    virtual bool SetLineBkMode(int mode);
    virtual int GetLineBkMode() const;
    virtual bool SetLineStyle(int style);
    virtual int GetLineStyle() const;
    virtual bool SetLineWidth(int width);
    virtual int GetLineWidth() const;
    virtual bool SetLineScale(double scale);
    virtual double GetLineScale() const;
    // The style is chosen per end, but SetLineEndScale has no end argument, so one scale serves
    // the whole line.
    virtual bool SetLineEndStyle(int end, int style);
    virtual int GetLineEndStyle(int end) const;
    virtual bool SetLineEndScale(double scale);
    virtual double GetLineEndScale() const;
    virtual bool SetFillColor(uint32_t colour);
    virtual uint32_t GetFillColor() const;
    virtual bool SetFillBkColor(uint32_t colour);
    virtual uint32_t GetFillBkColor() const;
    virtual bool SetFillBkMode(int mode);
    virtual int GetFillBkMode() const;
    virtual bool SetFillStyle(int style);
    virtual int GetFillStyle() const;
    // The reference stands for the start of a packed bitmap whose colours and pixels follow the
    // header; sizeof(BITMAPINFO) does not cover them, hence the separate length.
    virtual bool SetFillBitmap(const plat::BITMAPINFO& dib, int length);
    // No buffer size is passed. A plain BITMAPINFO variable has room for the header and one colour
    // entry, so the caller must provide a larger block for a whole bitmap.
    virtual unsigned GetFillBitmap(plat::BITMAPINFO& dib) const;
    virtual bool SetFillPatternOrg(const POINT& origin);
    virtual bool GetFillPatternOrg(POINT& origin) const;
    virtual bool SetFillVectorPatternScale(double scale);
    virtual double GetFillVectorPatternScale() const;
    virtual bool SetFillVectorLineScale(double scale);
    virtual double GetFillVectorLineScale() const;
    virtual bool SetFillVectorPatternOrg(const POINT& origin);
    virtual bool GetFillVectorPatternOrg(POINT& origin) const;
    virtual bool SetMarker(int code);
    virtual int GetMarker() const;
    virtual bool SetMarkerSize(double size);
    virtual double GetMarkerSize() const;
    virtual bool SetMarkerSizingMethod(int method);
    virtual int GetMarkerSizingMethod() const;
    virtual bool SetTextColor(uint32_t colour);
    virtual uint32_t GetTextColor() const;
    virtual bool SetTextFace(const char* face);
    // No buffer size is passed here either. CGDCTextIF reports a face too long for its
    // 32-character field, so 32 should not be taken as an upper limit.
    virtual int GetTextFace(char* face) const;
    // The word is replaced as a whole, so changing one attribute means reading it, altering the
    // bits and writing it back: 0x0027 (weight 7, underlined) with VYR_ITALIC added becomes
    // 0x0037.
    virtual bool SetTextAttributes(int attributes);
    virtual int GetTextAttributes() const;
    virtual bool SetTextPitchAndFamily(int value);
    virtual int GetTextPitchAndFamily() const;
    virtual bool SetTextHeight(double height);
    virtual double GetTextHeight() const;
    virtual bool SetTextAlignment(int alignment);
    virtual int GetTextAlignment() const;
    // The metrics hold for the font and height set at the time of the call; fetch them again after
    // changing either.
    virtual bool GetTextMetrics(_IMAMETRICS& metrics) const;
    virtual bool SetTextOptions(unsigned options);
    virtual unsigned GetTextOptions() const;
    virtual bool GetTextExtent(const char* text, hvs::tagGPOINT& extent) const;
    virtual bool GetTextBounds(const char* text, hvs::tagGRECT& bounds) const;
    virtual bool GetGlyphMetrics(unsigned code, _IMAGLYPHMETRICS& metrics) const;
    virtual bool MTXTextOut(const hvs::tagGPOINT& anchor, const char* text, const hvs::tagGRECT* rect) const;
    virtual bool MTXGetTextExtent(const char* text, hvs::tagGPOINT& extent) const;
    // No size is passed for runs, so the call cannot check the room behind it.
    virtual bool MTXGetTextBounds(const char* text, hvs::tagGRECT& bounds, hvs::tagGRECT* runs) const;
    virtual bool MTXGetSubStringCount(const char* text, int* count) const;
    virtual bool MTXSetTabStops(int count, double* stops);

private:
    // Private, so derived classes reach the handle through GetHGDC and SetHGDC.
    _GDC* m_hGDC;
};
