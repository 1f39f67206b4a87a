// Device contexts and drawing into memory, with the desktop platform's names,
// arguments and answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <platform/gdi/GdiTypes.h>
#include <platform_gdi/platform_gdi_export.h>

namespace plat {

// Device contexts.
PLATFORM_GDI_API HDC CreateCompatibleDC(HDC hdc);
// `driver` "DISPLAY" (or `device` null) gives a screen DC; otherwise `device`
// names a configured printer. The device mode is not read.
PLATFORM_GDI_API HDC CreateDC(const char* driver, const char* device, const char* port, const void* devmode);
// An information context takes CreateDC's arguments but serves for questions such as
// GetDeviceCaps, not for output. Release it with DeleteDC as well.
PLATFORM_GDI_API HDC CreateIC(const char* driver, const char* device, const char* port, const void* devmode);
// Ends a context made by one of the three Create calls above. Select the original objects back
// first, because a pen, brush or bitmap that is still selected is in use and should not be
// deleted.
PLATFORM_GDI_API BOOL DeleteDC(HDC hdc);
PLATFORM_GDI_API int GetDeviceCaps(HDC hdc, int index);
// Pushes the DC's state and answers its level, counted from 1, or 0 on failure. Keep the level if
// later saves may be nested inside this one.
PLATFORM_GDI_API int SaveDC(HDC hdc);
// A positive `saved` names a level, a negative one counts back from the newest. After three saves,
// -1 and 3 both restore the third; 1 restores the first and discards the second and third with it.
PLATFORM_GDI_API BOOL RestoreDC(HDC hdc, int saved);

// Objects.
PLATFORM_GDI_API HGDIOBJ GetStockObject(int index);
// Answers the object of the same kind that was selected before, which the caller keeps and selects
// back before deleting its own. For a region the answer is a complexity code (SIMPLEREGION and so
// on), not a handle, so it must not be selected back.
PLATFORM_GDI_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
// The object must not be selected into a DC at this point. Deleting a pattern brush leaves the
// bitmap it was made from alone; that stays the caller's to delete.
PLATFORM_GDI_API BOOL DeleteObject(HGDIOBJ object);
// The record written depends on the kind of object: LOGPEN, LOGBRUSH, LOGFONT, BITMAP or, for a
// DIB section with room for it, DIBSECTION. A null buffer asks for the size needed.
PLATFORM_GDI_API int GetObject(HGDIOBJ object, int size, void* buffer);
PLATFORM_GDI_API DWORD GetObjectType(HGDIOBJ object);
// `type` is an OBJ_ value. The handle still belongs to whoever selected it, so the caller must not
// delete it.
PLATFORM_GDI_API HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
PLATFORM_GDI_API BOOL UnrealizeObject(HGDIOBJ object);

// The width is in logical units, and 0 means one pixel whatever the map mode. Dash and dot styles
// suit thin pens; a wider pen from this call draws solid, and ExtCreatePen is the way to a wide
// dashed one.
PLATFORM_GDI_API HPEN CreatePen(int style, int width, COLORREF color);
PLATFORM_GDI_API HPEN CreatePenIndirect(const LOGPEN* pen);
// `style` joins one value from each PS_ group: type, line style, end cap and join. `styles` holds
// dash and gap lengths for PS_USERSTYLE; other styles pass a count of 0 and null. The colour comes
// from `brush`.
PLATFORM_GDI_API HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount,
                                   const DWORD* styles);
PLATFORM_GDI_API HBRUSH CreateSolidBrush(COLORREF color);
PLATFORM_GDI_API HBRUSH CreateHatchBrush(int hatch, COLORREF color);
// With a monochrome bitmap the colours are chosen at drawing time: 0 bits take the DC's text
// colour and 1 bits its background colour.
PLATFORM_GDI_API HBRUSH CreatePatternBrush(HBITMAP bitmap);
// lbStyle decides how lbHatch is read: a hatch index, a bitmap handle or a packed DIB, so the two
// must be set together.
PLATFORM_GDI_API HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
// A packed DIB: header, colour table and bits in one block of `size` bytes.
PLATFORM_GDI_API HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage);
PLATFORM_GDI_API HBRUSH CreateDIBPatternBrushPt(const void* packedDib, size_t size, UINT usage);
// Describes a font rather than choosing a file; the face is resolved for a DC. A negative height
// asks for character height, a positive one for cell height including internal leading. Ten points
// at 96 dots per inch is 10 * 96 / 72, so about -13.
PLATFORM_GDI_API HFONT CreateFontIndirect(const LOGFONT* font);
// The arguments are LOGFONT's fields in the record's own order, so the rules for height, angles
// and the face name are the same.
PLATFORM_GDI_API HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                                  DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                                  DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                                  DWORD pitchAndFamily, const char* face);
// Takes effect while the stock DC_BRUSH is selected, and lets a caller change colour without
// creating and deleting brushes. Answers the previous colour, or CLR_INVALID on failure.
PLATFORM_GDI_API COLORREF SetDCBrushColor(HDC hdc, COLORREF color);
PLATFORM_GDI_API COLORREF GetDCBrushColor(HDC hdc);
PLATFORM_GDI_API COLORREF SetDCPenColor(HDC hdc, COLORREF color);
PLATFORM_GDI_API COLORREF GetDCPenColor(HDC hdc);

// Bitmaps. CreateBitmap's bits are rows from the top, each padded to 16 bits.
PLATFORM_GDI_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                                      const void* bits);
// `bitsBytes` is the length of the caller's buffer. Rows here end on 2 bytes, not on 4 as in a
// DIB: five 8-bit pixels take 6 bytes a row here but 8 in a DIB, so the two layouts cannot be
// swapped.
PLATFORM_GDI_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits,
                                      size_t bitsBytes);
PLATFORM_GDI_API HBITMAP CreateBitmapIndirect(const BITMAP* bitmap);
// A fresh memory DC holds a 1 by 1 monochrome bitmap, so passing that DC here gives a monochrome
// bitmap. Pass the screen or target DC to get its colour depth.
PLATFORM_GDI_API HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// Rows have CreateBitmap's layout. A null `bits` asks for the number of bytes needed.
PLATFORM_GDI_API LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits);
PLATFORM_GDI_API LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits);
PLATFORM_GDI_API BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size);
// Stores a physical size beside the bitmap as a note for callers; it does not alter the pixel
// width or height.
PLATFORM_GDI_API BOOL SetBitmapDimensionEx(HBITMAP bitmap, int width, int height, SIZE* old);

// DIBs. Each call that reads a caller's header or bits has a form taking the
// byte sizes of both; the short forms trust the header.
PLATFORM_GDI_API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits,
                                          void* section, DWORD offset);
// `bits` receives the address of the pixels. That memory belongs to the bitmap and goes away with
// DeleteObject, so the pointer must not be freed or kept longer. A negative biHeight puts the top
// row first.
PLATFORM_GDI_API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, size_t infoBytes, UINT usage,
                                          void** bits, void* section, DWORD offset);
// `header` gives the size of the new bitmap, while `info` describes the layout of `bits`. The
// pixels are read when `init` has CBM_INIT; without it the contents start undefined.
PLATFORM_GDI_API HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                        const BITMAPINFO* info, UINT usage);
PLATFORM_GDI_API HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                        size_t bitsBytes, const BITMAPINFO* info, size_t infoBytes,
                                        UINT usage);
PLATFORM_GDI_API int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
                               const BITMAPINFO* info, UINT usage);
PLATFORM_GDI_API int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
                               size_t bitsBytes, const BITMAPINFO* info, size_t infoBytes, UINT usage);
// With `bits` null, fills the header (and colour table) and answers nonzero.
PLATFORM_GDI_API int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
                               UINT usage);
// Usually called twice: with null `bits` to learn the format, then with a buffer. A row takes
// (width * depth + 31) / 32 * 4 bytes; five pixels at 24 bits give 151 / 32 = 4, so 16 bytes.
PLATFORM_GDI_API int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits, size_t bitsBytes,
                               BITMAPINFO* info, size_t infoBytes, UINT usage);
// Copies without scaling. `startScan` and `lines` say which band of the image `bits` holds, so a
// large picture can be sent in pieces while the other arguments keep describing the whole.
PLATFORM_GDI_API int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc,
                                       int ySrc, UINT startScan, UINT lines, const void* bits,
                                       const BITMAPINFO* info, UINT usage);
PLATFORM_GDI_API int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc,
                                       int ySrc, UINT startScan, UINT lines, const void* bits,
                                       size_t bitsBytes, const BITMAPINFO* info, size_t infoBytes,
                                       UINT usage);
// Scales the source rectangle to the destination using the DC's stretch mode. Source and
// destination extents of opposite sign mirror the image.
PLATFORM_GDI_API int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                                   int ySrc, int srcWidth, int srcHeight, const void* bits,
                                   const BITMAPINFO* info, UINT usage, DWORD rop);
PLATFORM_GDI_API int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                                   int ySrc, int srcWidth, int srcHeight, const void* bits, size_t bitsBytes,
                                   const BITMAPINFO* info, size_t infoBytes, UINT usage, DWORD rop);
// The picture of a DIB as a packed DIB without compression: a 40-byte
// header, the colour table (or the three masks of a bitfields DIB) and the
// rows bottom-up, at the DIB's own depth. `info` holds the header and its
// colours, `bits` the pixels, run-length encoded or not. False for a DIB
// this layer cannot read (JPEG and PNG pixels among them) or sizes that do
// not hold it.
PLATFORM_GDI_API bool UnpackDIB(const void* info, size_t infoBytes, const void* bits, size_t bitsBytes,
                                std::vector<uint8_t>& packed);
// Works on the DIB section currently selected into the DC, not on a bitmap handle. Deeper formats
// have no colour table, so the answer is 0 entries.
PLATFORM_GDI_API UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors);
PLATFORM_GDI_API UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors);

// Attributes.
PLATFORM_GDI_API COLORREF SetBkColor(HDC hdc, COLORREF color);
// The background colour fills behind text and in the gaps of hatches and dashed pens while the
// mode is OPAQUE. It also matters in blits between monochrome and colour bitmaps.
PLATFORM_GDI_API COLORREF GetBkColor(HDC hdc);
PLATFORM_GDI_API int SetBkMode(HDC hdc, int mode);
PLATFORM_GDI_API int GetBkMode(HDC hdc);
PLATFORM_GDI_API COLORREF SetTextColor(HDC hdc, COLORREF color);
PLATFORM_GDI_API COLORREF GetTextColor(HDC hdc);
// Combines one horizontal and one vertical TA_ value, with TA_UPDATECP if wanted. Answers the
// previous flags, or GDI_ERROR; 0 is a valid answer, meaning left and top.
PLATFORM_GDI_API UINT SetTextAlign(HDC hdc, UINT align);
PLATFORM_GDI_API UINT GetTextAlign(HDC hdc);
PLATFORM_GDI_API int SetROP2(HDC hdc, int rop2);
PLATFORM_GDI_API int GetROP2(HDC hdc);
PLATFORM_GDI_API int SetPolyFillMode(HDC hdc, int mode);
PLATFORM_GDI_API int GetPolyFillMode(HDC hdc);
// After choosing HALFTONE, set the brush origin again with SetBrushOrgEx, or patterns may be
// misaligned.
PLATFORM_GDI_API int SetStretchBltMode(HDC hdc, int mode);
PLATFORM_GDI_API int GetStretchBltMode(HDC hdc);
PLATFORM_GDI_API int SetArcDirection(HDC hdc, int direction);
PLATFORM_GDI_API int GetArcDirection(HDC hdc);
// The origin is in device units and fixes where pattern and hatch tiles start. Adjacent areas
// painted in separate calls need the same origin for their patterns to meet.
PLATFORM_GDI_API BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old);
PLATFORM_GDI_API BOOL GetBrushOrgEx(HDC hdc, POINT* origin);
// Sets the point from which LineTo, PolylineTo and ArcTo continue. `old` may be null when the
// previous position is not needed.
PLATFORM_GDI_API BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
PLATFORM_GDI_API BOOL GetCurrentPositionEx(HDC hdc, POINT* position);

// Coordinates.
PLATFORM_GDI_API int SetMapMode(HDC hdc, int mode);
PLATFORM_GDI_API int GetMapMode(HDC hdc);
// Device x is (x - window origin) * viewport extent / window extent + viewport origin. With window
// origin 100 and extent 1000, viewport origin 10 and extent 500, logical 300 becomes 200 * 500 /
// 1000 + 10 = 110.
PLATFORM_GDI_API BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old);
PLATFORM_GDI_API BOOL GetWindowOrgEx(HDC hdc, POINT* origin);
// Extents have an effect in MM_ISOTROPIC and MM_ANISOTROPIC; the other modes fix their own. In
// MM_ISOTROPIC set the window extent before the viewport extent, since the viewport is then
// adjusted to keep both axes at one scale.
PLATFORM_GDI_API BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old);
PLATFORM_GDI_API BOOL GetWindowExtEx(HDC hdc, SIZE* extent);
PLATFORM_GDI_API BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old);
PLATFORM_GDI_API BOOL GetViewportOrgEx(HDC hdc, POINT* origin);
PLATFORM_GDI_API BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old);
PLATFORM_GDI_API BOOL GetViewportExtEx(HDC hdc, SIZE* extent);
PLATFORM_GDI_API BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, POINT* old);
PLATFORM_GDI_API BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old);
// Each extent is multiplied by its numerator, then divided by its denominator: 300 with 2 and 3
// becomes 200. The denominators must not be 0.
PLATFORM_GDI_API BOOL ScaleViewportExtEx(HDC hdc, int xNum, int xDenom, int yNum, int yDenom, SIZE* old);
PLATFORM_GDI_API BOOL ScaleWindowExtEx(HDC hdc, int xNum, int xDenom, int yNum, int yDenom, SIZE* old);
// Converts the array in place, so keep a copy if the logical points are still needed.
PLATFORM_GDI_API BOOL LPtoDP(HDC hdc, POINT* points, int count);
PLATFORM_GDI_API BOOL DPtoLP(HDC hdc, POINT* points, int count);

// Regions and clipping.
PLATFORM_GDI_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
// The right and bottom edges lie outside the region: left 10 and right 20 cover the ten columns 10
// to 19.
PLATFORM_GDI_API HRGN CreateRectRgnIndirect(const RECT* rect);
PLATFORM_GDI_API HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
PLATFORM_GDI_API HRGN CreateEllipticRgnIndirect(const RECT* rect);
PLATFORM_GDI_API HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
PLATFORM_GDI_API HRGN CreatePolygonRgn(const POINT* points, int count, int mode);
// `points` holds the polygons one after another and `counts` the length of each, so the counts
// must add up to the points supplied.
PLATFORM_GDI_API HRGN CreatePolyPolygonRgn(const POINT* points, const int* counts, int polygons, int mode);
// `dest` must already be a valid region, as its contents are replaced and no handle is made. It
// may also be one of the sources. RGN_COPY uses `src1` alone.
PLATFORM_GDI_API int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
PLATFORM_GDI_API BOOL EqualRgn(HRGN a, HRGN b);
PLATFORM_GDI_API int OffsetRgn(HRGN region, int dx, int dy);
PLATFORM_GDI_API int GetRgnBox(HRGN region, RECT* box);
PLATFORM_GDI_API BOOL PtInRegion(HRGN region, int x, int y);
PLATFORM_GDI_API BOOL RectInRegion(HRGN region, const RECT* rect);
PLATFORM_GDI_API BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
// The region's rectangles as a list (no header): the count, or 0.
PLATFORM_GDI_API int GetRegionRects(HRGN region, RECT* rects, int capacity);
// Takes a copy, so the caller still owns `region` and may delete it afterwards. Null removes the
// clip. Region coordinates are device units, unlike those of IntersectClipRect, which are logical.
PLATFORM_GDI_API int SelectClipRgn(HDC hdc, HRGN region);
PLATFORM_GDI_API int ExtSelectClipRgn(HDC hdc, HRGN region, int mode);
// Copies the clip into an existing region. Answers 1 when there is a clip, 0 when none is set,
// leaving `region` unchanged, and -1 on error, so a plain test for nonzero is not enough.
PLATFORM_GDI_API int GetClipRgn(HDC hdc, HRGN region);
PLATFORM_GDI_API int GetClipBox(HDC hdc, RECT* box);
PLATFORM_GDI_API int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_GDI_API int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_GDI_API int OffsetClipRgn(HDC hdc, int dx, int dy);
PLATFORM_GDI_API BOOL PtVisible(HDC hdc, int x, int y);
PLATFORM_GDI_API BOOL RectVisible(HDC hdc, const RECT* rect);

// Drawing.
PLATFORM_GDI_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
PLATFORM_GDI_API BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color);
// Answers CLR_INVALID for a point outside the clip or the surface.
PLATFORM_GDI_API COLORREF GetPixel(HDC hdc, int x, int y);
// Draws up to but not including the end point, then moves the current position there. Joined
// segments therefore do not paint shared points twice, which matters with R2_XORPEN.
PLATFORM_GDI_API BOOL LineTo(HDC hdc, int x, int y);
PLATFORM_GDI_API BOOL Polyline(HDC hdc, const POINT* points, int count);
PLATFORM_GDI_API BOOL PolylineTo(HDC hdc, const POINT* points, DWORD count);
PLATFORM_GDI_API BOOL PolyPolyline(HDC hdc, const POINT* points, const DWORD* counts, DWORD polylines);
PLATFORM_GDI_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_GDI_API BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_GDI_API BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
// The start and end points need not lie on the curve; each sets a ray from the centre of the box,
// and the arc runs between the rays in the DC's arc direction. Equal points give the whole
// ellipse.
PLATFORM_GDI_API BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                          int yEnd);
PLATFORM_GDI_API BOOL ArcTo(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart,
                            int xEnd, int yEnd);
PLATFORM_GDI_API BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                          int yEnd);
PLATFORM_GDI_API BOOL Chord(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart,
                            int xEnd, int yEnd);
PLATFORM_GDI_API BOOL Polygon(HDC hdc, const POINT* points, int count);
PLATFORM_GDI_API BOOL PolyPolygon(HDC hdc, const POINT* points, const int* counts, int polygons);
// Leaves out the right column and bottom row, as the region calls do, and uses the brush given
// rather than the selected one.
PLATFORM_GDI_API int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
PLATFORM_GDI_API int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
// Inverting the same rectangle a second time restores it.
PLATFORM_GDI_API BOOL InvertRect(HDC hdc, const RECT* rect);
PLATFORM_GDI_API BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush);
PLATFORM_GDI_API BOOL PaintRgn(HDC hdc, HRGN region);
PLATFORM_GDI_API BOOL FrameRgn(HDC hdc, HRGN region, HBRUSH brush, int width, int height);
PLATFORM_GDI_API BOOL InvertRgn(HDC hdc, HRGN region);
// The rectangle is not const because BF_ADJUST shrinks it to the space inside the edge.
PLATFORM_GDI_API BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags);
// Drawn by XOR, so a second call with the same rectangle erases it; calls must be paired.
PLATFORM_GDI_API BOOL DrawFocusRect(HDC hdc, const RECT* rect);

// Block transfers.
PLATFORM_GDI_API BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
// A raster operation that uses no source, such as PATCOPY, ignores `src`. SRCCOPY and the like
// need a source DC with a bitmap selected.
PLATFORM_GDI_API BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                             DWORD rop);
PLATFORM_GDI_API BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                                 int srcWidth, int srcHeight, DWORD rop);
// The mask's 1 bits take the foreground ROP, its 0 bits the background ROP.
PLATFORM_GDI_API BOOL MaskBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                              HBITMAP mask, int xMask, int yMask, DWORD rop);

// Palettes.
PLATFORM_GDI_API HPALETTE CreatePalette(const LOGPALETTE* palette);
// Palettes are selected here, not through SelectObject. Call RealizePalette afterwards so that the
// entries are mapped to the device.
PLATFORM_GDI_API HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL background);
PLATFORM_GDI_API UINT RealizePalette(HDC hdc);
PLATFORM_GDI_API UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
PLATFORM_GDI_API UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count,
                                        const PALETTEENTRY* entries);
PLATFORM_GDI_API BOOL ResizePalette(HPALETTE palette, UINT count);
PLATFORM_GDI_API UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color);
PLATFORM_GDI_API COLORREF GetNearestColor(HDC hdc, COLORREF color);
PLATFORM_GDI_API UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, PALETTEENTRY* entries);

// System colours.
PLATFORM_GDI_API COLORREF GetSysColor(int index);
// The brush belongs to the system, so callers must not delete it.
PLATFORM_GDI_API HBRUSH GetSysColorBrush(int index);

// Printing.
struct DOCINFO {
    // Set to sizeof(DOCINFO) before StartDoc.
    int cbSize;
    const char* lpszDocName;
    // Names an output file; null sends the job to the device itself.
    const char* lpszOutput;
    const char* lpszDatatype;
    DWORD fwType;
};
// A job runs StartDoc, then StartPage and EndPage around the drawing for each page, then EndDoc.
// An answer of 0 or less means failure, and no page should follow.
PLATFORM_GDI_API int StartDoc(HDC hdc, const DOCINFO* info);
PLATFORM_GDI_API int StartPage(HDC hdc);
PLATFORM_GDI_API int EndPage(HDC hdc);
PLATFORM_GDI_API int EndDoc(HDC hdc);
// Ends the job in place of EndDoc, dropping what it can of the output.
PLATFORM_GDI_API int AbortDoc(HDC hdc);

// Text, through the font selected into the DC. Text is UTF-8 and counts
// bytes; ExtTextOut's advances are per byte, a continuation byte's adding to
// its character's.
PLATFORM_GDI_API BOOL TextOut(HDC hdc, int x, int y, const char* text, int count);
// A two-byte character with advances 4 and 3 moves on by 7. `dx` needs `count` entries, one per
// byte, or null to use the font's own widths.
PLATFORM_GDI_API BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text,
                                 UINT count, const int* dx);
// With DT_CALCRECT nothing is drawn and `rect` is resized to fit, which is why it is not const. A
// count of -1 means the text ends at a null byte. Answers the height of the text.
PLATFORM_GDI_API int DrawText(HDC hdc, const char* text, int count, RECT* rect, UINT format);
PLATFORM_GDI_API BOOL GetTextExtentPoint32(HDC hdc, const char* text, int count, SIZE* size);
PLATFORM_GDI_API BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* metrics);
// Both ends are included, so `widths` needs last - first + 1 entries: 32 to 126 takes 95.
PLATFORM_GDI_API BOOL GetCharWidth(HDC hdc, UINT first, UINT last, int* widths);
// `count` is the room in `face` including the terminating null.
PLATFORM_GDI_API int GetTextFace(HDC hdc, int count, char* face);
// Every face resolves to the deterministic test font while on, so that tests
// need no font files.
PLATFORM_GDI_API void UseTestFontForAllFaces(bool on);

} // namespace plat
