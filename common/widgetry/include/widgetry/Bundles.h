// Attribute bundles: the small records in which a line, a fill, a text or a
// symbol keeps its attributes, with change masks, their application to a
// drawing context, their text forms and the previews of owner-drawn buttons.
#pragma once

#include <cstdint>

#include <platform/gdi/GdiTypes.h>
#include <platform/mfc/AfxString.h>

#include <widgetry/Tables.h>
#include <widgetry/widgetry_export.h>

namespace plat {
struct DRAWITEMSTRUCT;
}

namespace hvc {

class HvcDC;

#pragma pack(push, 4)
struct LINEBUNDLE {
    COLORREF color;
    int16_t style; // line type: 0-5 stock, 1000 + table index
    int16_t width; // thousandths of an inch
    int32_t reserved;
};
struct FILLBUNDLE {
    COLORREF foreColor;
    COLORREF backColor;
    int16_t bkMode;  // 1 transparent, 2 opaque
    int16_t pattern; // -1 to -8 stock, 0 or more a table index
    float scale;
};
struct FONTBUNDLE {
    uint16_t flags; // bits 0-1, 2-3 alignments; 0x10 bold, 0x20 italic, 0x40 strikeout, 0x80 underline
    int16_t font;
    double height;
    COLORREF color;
    int32_t reserved;
};
struct MARKERBUNDLE {
    int16_t symbolSet; // -1: drawcore's built-in symbols
    int16_t symbol;
    double size;
    COLORREF color;
    int32_t reserved;
};
#pragma pack(pop)
#pragma pack(push, 1)
struct LINEENDSTYLE {
    uint8_t startStyle;
    uint8_t endStyle;
    double endSize;
};
#pragma pack(pop)
static_assert(sizeof(LINEBUNDLE) == 12);
static_assert(sizeof(FILLBUNDLE) == 16);
static_assert(sizeof(FONTBUNDLE) == 20);
static_assert(sizeof(MARKERBUNDLE) == 20);
static_assert(sizeof(LINEENDSTYLE) == 10);

// The longest text form and its terminator.
inline constexpr int kBundleTextSize = 160;

WIDGETRY_API void InitLineBundle(LINEBUNDLE& b, COLORREF color, int style, int width);
WIDGETRY_API void InitFillBundle(FILLBUNDLE& b, COLORREF fore, COLORREF back, int bkMode, int pattern,
                                 float scale);
WIDGETRY_API void InitFontBundle(FONTBUNDLE& b, int font, unsigned flags, double height, COLORREF color);
WIDGETRY_API void InitMarkerBundle(MARKERBUNDLE& b, short symbolSet, short symbol, double size,
                                   COLORREF color);

WIDGETRY_API void ModifyLineBundle(LINEBUNDLE& b, int mask, const LINEBUNDLE& source);
WIDGETRY_API void ModifyFillBundle(FILLBUNDLE& b, int mask, const FILLBUNDLE& source);
WIDGETRY_API void ModifyFontBundle(FONTBUNDLE& b, int mask, const FONTBUNDLE& source);
WIDGETRY_API void ModifyMarkerBundle(MARKERBUNDLE& b, int mask, const MARKERBUNDLE& source);

WIDGETRY_API void SetLineBundle(HvcDC& dc, const LINEBUNDLE& b, const CLineStyleTable& table);
WIDGETRY_API bool SetFillBundle(HvcDC& dc, const FILLBUNDLE& b, const CFillPatternTable& table);
WIDGETRY_API void SetFontAttributes(HvcDC& dc, const FONTBUNDLE& b, const CFontTable& table, double height,
                                    unsigned alignment);
WIDGETRY_API void SetMarkerBundle(HvcDC& dc, const MARKERBUNDLE& b, const CFontTable& table, double size);
WIDGETRY_API void SetScreenFillVectorPatternParams(HvcDC& dc, const FILLBUNDLE& b,
                                                   const CFillPatternTable& table, POINT origin,
                                                   double scale);
WIDGETRY_API void SetScreenFillVectorPatternParams(HvcDC& dc, PATITEM item, POINT origin, double scale);

// Text forms; out holds kBundleTextSize bytes.
WIDGETRY_API void LineBundleToAscii(const CLineStyleTable& table, const LINEBUNDLE& b, char* out);
WIDGETRY_API void FillBundleToAscii(const CFillPatternTable& table, const FILLBUNDLE& b, char* out);
WIDGETRY_API void FontBundleToAscii(const CFontTable& table, const FONTBUNDLE& b, char* out);
WIDGETRY_API void MarkerBundleToAscii(const CFontTable& table, const MARKERBUNDLE& b, char* out);
WIDGETRY_API int AsciiToLineBundle(CLineStyleTable& table, const char* text, LINEBUNDLE& b);
WIDGETRY_API int AsciiToFillBundle(CFillPatternTable& table, const char* text, FILLBUNDLE& b);
WIDGETRY_API bool AsciiToFontBundle(CFontTable& table, const char* text, FONTBUNDLE& b);
WIDGETRY_API bool AsciiToMarkerBundle(CFontTable& table, const char* text, MARKERBUNDLE& b);

WIDGETRY_API plat::CString LineStyleToAscii(int lt, const CLineStyleTable& table);
WIDGETRY_API int AsciiToLineStyle(const char* name, CLineStyleTable& table);
WIDGETRY_API plat::CString FillPatternToAscii(int pattern, const CFillPatternTable& table, int* category);
WIDGETRY_API int AsciiToFillPattern(const char* name, CFillPatternTable& table, int category);
WIDGETRY_API plat::CString MarkerFontToAscii(int symbolSet, const CFontTable& table);
WIDGETRY_API int AsciiToMarkerFont(const char* name, CFontTable& table);

// Previews.
WIDGETRY_API void DrawLineStyle(HvcDC& dc, int ls, COLORREF color, RECT rect, double width);
WIDGETRY_API void DrawFillPattern(plat::HDC dc, const CFillPatternTable& table, int pattern, COLORREF fore,
                                  COLORREF back, RECT rect);
WIDGETRY_API void DrawButtonLine(const plat::DRAWITEMSTRUCT* item, const LINEBUNDLE& b,
                                 const CLineStyleTable& table);
WIDGETRY_API void DrawButtonFill(const plat::DRAWITEMSTRUCT* item, const FILLBUNDLE& b,
                                 const CFillPatternTable& table);
WIDGETRY_API void DrawButtonMarker(const plat::DRAWITEMSTRUCT* item, const MARKERBUNDLE& b,
                                   const CFontTable& table);

// The modal attribute dialogs: the change mask on OK (the bundle updated),
// 0 when cancelled. The line dialog edits the end styles when given them
// and offers the style button only with a table.
WIDGETRY_API int GetLineAttributes(LINEBUNDLE& b, CLineStyleTable* table, LINEENDSTYLE* ends);
WIDGETRY_API int GetFillAttributes(FILLBUNDLE& b, CFillPatternTable& table);
// horizontal and vertical offer the alignment lists; the last flag is not used.
WIDGETRY_API int GetTextAttributes(FONTBUNDLE& b, CFontTable& table, plat::CString* text, bool horizontal,
                                   bool vertical, bool unused);
WIDGETRY_API int GetMarkerAttributes(MARKERBUNDLE& b, CFontTable& table, bool showSize);

} // namespace hvc
