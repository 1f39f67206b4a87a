// The records, handle types and constants of the drawing layer, with the
// desktop platform's names and LP64 widths.
#pragma once

#include <cstddef>
#include <cstdint>

#include <platform/base/Handles.h>
#include <platform/base/WinDef.h>

// A width and height, beside POINT and RECT for the same reason they live in
// the global namespace: every interface that takes them names them there.
struct tagSIZE {
    // Signed, because extents can be negative: a negative viewport height, for instance, turns the
    // y axis over.
    int32_t cx;
    int32_t cy;
};
using SIZE = tagSIZE;
// Guards the layout shared by code that passes sizes as raw records; a wider field type would stop
// the build here.
static_assert(sizeof(tagSIZE) == 8, "SIZE is two 32-bit fields");

namespace plat {

// WORD, DWORD and UINT come with the point and rectangle records.
using BOOL = int32_t;
using BYTE = uint8_t;
using LONG = int32_t;
using COLORREF = uint32_t;

// These names are typed constants inside the namespace, not macros. A header that defines TRUE,
// RGB or ERROR as a macro ahead of this one would rewrite the declarations and break them.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Handles are opaque, pointer-sized and never reused; only this layer looks
// inside them.
struct HDC__;
// Each tag is declared but never completed here, so the handle aliases below are distinct pointer
// types and passing an HPEN for an HBRUSH does not compile. HGDIOBJ is void*, so other handles
// convert to it freely but need a cast to come back.
struct HGDIOBJ__;
struct HBITMAP__;
struct HPEN__;
struct HBRUSH__;
struct HFONT__;
struct HRGN__;
struct HPALETTE__;
using HDC = HDC__*;
using HGDIOBJ = void*;
using HBITMAP = HBITMAP__*;
using HPEN = HPEN__*;
using HBRUSH = HBRUSH__*;
using HFONT = HFONT__*;
using HRGN = HRGN__*;
using HPALETTE = HPALETTE__*;

// Colours: 0x00BBGGRR.
constexpr COLORREF RGB(int r, int g, int b) {
    // Each component is cut to its low 8 bits before shifting, so an excess cannot spill into its
    // neighbour: 300 becomes 44. RGB(255, 128, 0) gives 0x000080FF.
    return COLORREF(uint8_t(r)) | (COLORREF(uint8_t(g)) << 8) | (COLORREF(uint8_t(b)) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
    return BYTE(c);
}
constexpr BYTE GetGValue(COLORREF c) {
    // The cast keeps the low byte after the shift. For 0x00204080 red is 0x80, green 0x40 and blue
    // 0x20. The top byte is ignored, so a PALETTERGB value gives its colour too.
    return BYTE(c >> 8);
}
constexpr BYTE GetBValue(COLORREF c) {
    return BYTE(c >> 16);
}
constexpr COLORREF PALETTEINDEX(int i) {
    // A top byte of 1 marks the low 16 bits as an index into the selected palette rather than a
    // colour. Index 5 gives 0x01000005; larger values wrap, 65537 becoming 1.
    return 0x01000000u | uint16_t(i);
}
constexpr COLORREF PALETTERGB(int r, int g, int b) {
    // A top byte of 2 asks for the nearest entry of the selected palette: PALETTERGB(1, 2, 3) is
    // 0x02030201.
    return 0x02000000u | RGB(r, g, b);
}
// Cannot be mistaken for a colour, since RGB leaves the top byte 0.
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// Object types (GetObjectType).
inline constexpr DWORD OBJ_PEN = 1;
inline constexpr DWORD OBJ_BRUSH = 2;
inline constexpr DWORD OBJ_DC = 3;
inline constexpr DWORD OBJ_PAL = 5;
inline constexpr DWORD OBJ_FONT = 6;
inline constexpr DWORD OBJ_BITMAP = 7;
inline constexpr DWORD OBJ_REGION = 8;
// A memory DC reports this and not OBJ_DC, so a test for any device context must accept both
// values.
inline constexpr DWORD OBJ_MEMDC = 10;
// Pens from ExtCreatePen report this, and GetObject describes them with EXTLOGPEN instead of
// LOGPEN.
inline constexpr DWORD OBJ_EXTPEN = 11;

// Stock objects.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
// Painting with this brush leaves the interior untouched, so Rectangle draws an outline alone.
// NULL_PEN does the same for the outline.
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int OEM_FIXED_FONT = 10;
inline constexpr int ANSI_FIXED_FONT = 11;
inline constexpr int ANSI_VAR_FONT = 12;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEVICE_DEFAULT_FONT = 14;
inline constexpr int DEFAULT_PALETTE = 15;
inline constexpr int SYSTEM_FIXED_FONT = 16;
inline constexpr int DEFAULT_GUI_FONT = 17;
// DC_BRUSH and DC_PEN have no fixed colour; they take the one set by SetDCBrushColor or
// SetDCPenColor on the DC in use.
inline constexpr int DC_BRUSH = 18;
inline constexpr int DC_PEN = 19;

// Pens.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;
inline constexpr int PS_INSIDEFRAME = 6;
inline constexpr int PS_USERSTYLE = 7;
inline constexpr int PS_ALTERNATE = 8;
// The masks split a style into its parts. 0x00010201 is PS_GEOMETRIC, PS_ENDCAP_FLAT and PS_DASH.
// Mask first and then compare: PS_SOLID, the round cap and join and PS_COSMETIC are 0, so a bit
// test cannot find them.
inline constexpr int PS_STYLE_MASK = 0x0000000F;
inline constexpr int PS_ENDCAP_ROUND = 0x00000000;
inline constexpr int PS_ENDCAP_SQUARE = 0x00000100;
inline constexpr int PS_ENDCAP_FLAT = 0x00000200;
inline constexpr int PS_ENDCAP_MASK = 0x00000F00;
inline constexpr int PS_JOIN_ROUND = 0x00000000;
inline constexpr int PS_JOIN_BEVEL = 0x00001000;
inline constexpr int PS_JOIN_MITER = 0x00002000;
inline constexpr int PS_JOIN_MASK = 0x0000F000;
inline constexpr int PS_COSMETIC = 0x00000000;
inline constexpr int PS_GEOMETRIC = 0x00010000;
inline constexpr int PS_TYPE_MASK = 0x000F0000;

// Brushes.
inline constexpr UINT BS_SOLID = 0;
// The style selects the meaning of LOGBRUSH's other fields: BS_SOLID uses lbColor, BS_HATCHED
// both, BS_PATTERN a bitmap handle in lbHatch, and BS_NULL neither.
inline constexpr UINT BS_NULL = 1;
inline constexpr UINT BS_HOLLOW = BS_NULL;
inline constexpr UINT BS_HATCHED = 2;
inline constexpr UINT BS_PATTERN = 3;
inline constexpr UINT BS_DIBPATTERN = 5;
inline constexpr UINT BS_DIBPATTERNPT = 6;
inline constexpr int HS_HORIZONTAL = 0;
inline constexpr int HS_VERTICAL = 1;
inline constexpr int HS_FDIAGONAL = 2;
inline constexpr int HS_BDIAGONAL = 3;
inline constexpr int HS_CROSS = 4;
inline constexpr int HS_DIAGCROSS = 5;

// Binary raster operations (ROP2).
inline constexpr int R2_BLACK = 1;
// The code less 1 is a four-bit truth table, indexed by pen * 2 + destination. R2_COPYPEN is 13,
// so 12 or binary 1100: the result is 1 exactly where the pen is 1. R2_XORPEN is 7, so 6 or 0110.
inline constexpr int R2_NOTMERGEPEN = 2;
inline constexpr int R2_MASKNOTPEN = 3;
inline constexpr int R2_NOTCOPYPEN = 4;
inline constexpr int R2_MASKPENNOT = 5;
inline constexpr int R2_NOT = 6;
inline constexpr int R2_XORPEN = 7;
inline constexpr int R2_NOTMASKPEN = 8;
inline constexpr int R2_MASKPEN = 9;
inline constexpr int R2_NOTXORPEN = 10;
inline constexpr int R2_NOP = 11;
inline constexpr int R2_MERGENOTPEN = 12;
inline constexpr int R2_COPYPEN = 13;
inline constexpr int R2_MERGEPENNOT = 14;
inline constexpr int R2_MERGEPEN = 15;
inline constexpr int R2_WHITE = 16;

// Ternary raster operations (ROP3): the truth table in bits 16..23.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
// The table byte is indexed by pattern * 4 + source * 2 + destination. SRCCOPY's 0xCC sets bits 2,
// 3, 6 and 7, the cases with source 1; SRCAND's 0x88 sets bits 3 and 7, where source and
// destination are both 1.
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD SRCERASE = 0x00440328;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;
inline constexpr DWORD NOTSRCERASE = 0x001100A6;
inline constexpr DWORD MERGECOPY = 0x00C000CA;
inline constexpr DWORD MERGEPAINT = 0x00BB0226;
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD PATPAINT = 0x00FB0A09;
inline constexpr DWORD PATINVERT = 0x005A0049;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;
// A flag beside the operation, not part of its truth table. It occupies bit 31, inside the byte
// that MAKEROP4 fills with the background operation.
inline constexpr DWORD NOMIRRORBITMAP = 0x80000000;
constexpr DWORD MAKEROP4(DWORD fore, DWORD back) {
    // Moves the background's table from bits 16..23 to 24..31 and drops its other bits, leaving
    // the foreground code whole. SRCCOPY over PATCOPY gives 0xF0000000 | 0x00CC0020 = 0xF0CC0020,
    // as MaskBlt expects.
    return ((back << 8) & 0xFF000000u) | fore;
}

// Background modes, fill modes, stretch modes, arc directions.
inline constexpr int TRANSPARENT = 1;
// The groups in this block reuse the same small numbers, so OPAQUE, WINDING, WHITEONBLACK and
// AD_CLOCKWISE are all 2. The compiler cannot catch one passed to another group's setter.
inline constexpr int OPAQUE = 2;
inline constexpr int ALTERNATE = 1;
inline constexpr int WINDING = 2;
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;
inline constexpr int STRETCH_ANDSCANS = BLACKONWHITE;
inline constexpr int STRETCH_ORSCANS = WHITEONBLACK;
inline constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
inline constexpr int STRETCH_HALFTONE = HALFTONE;
inline constexpr int AD_COUNTERCLOCKWISE = 1;
inline constexpr int AD_CLOCKWISE = 2;

// Map modes.
inline constexpr int MM_TEXT = 1;
// From here to MM_TWIPS a logical unit has a physical size: 0.1 mm, 0.01 mm, 0.01 inch, 0.001 inch
// and 1/1440 inch. In these modes y grows upwards, so heights below the origin are negative, the
// reverse of MM_TEXT.
inline constexpr int MM_LOMETRIC = 2;
inline constexpr int MM_HIMETRIC = 3;
inline constexpr int MM_LOENGLISH = 4;
inline constexpr int MM_HIENGLISH = 5;
inline constexpr int MM_TWIPS = 6;
// The two modes whose scale comes from the window and viewport extents. This one keeps x and y
// units equal in size; MM_ANISOTROPIC lets them differ.
inline constexpr int MM_ISOTROPIC = 7;
inline constexpr int MM_ANISOTROPIC = 8;

// Regions and clipping.
inline constexpr int ERROR = 0;
// An empty result is a success with its own code, distinct from ERROR, which is 0. Test for
// NULLREGION to learn that nothing is left to draw.
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;
// For the two sources in order: RGN_DIFF keeps what is in the first and not in the second, so
// swapping them changes the result. RGN_COPY takes the first alone.
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;

// GetDeviceCaps indices and answers.
inline constexpr int DRIVERVERSION = 0;
inline constexpr int TECHNOLOGY = 2;
// HORZSIZE and VERTSIZE are in millimetres, HORZRES and VERTRES in pixels.
inline constexpr int HORZSIZE = 4;
inline constexpr int VERTSIZE = 6;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int NUMBRUSHES = 16;
inline constexpr int NUMPENS = 18;
inline constexpr int NUMFONTS = 22;
inline constexpr int NUMCOLORS = 24;
inline constexpr int CURVECAPS = 28;
inline constexpr int LINECAPS = 30;
inline constexpr int POLYGONALCAPS = 32;
inline constexpr int TEXTCAPS = 34;
inline constexpr int CLIPCAPS = 36;
inline constexpr int RASTERCAPS = 38;
inline constexpr int ASPECTX = 40;
inline constexpr int ASPECTY = 42;
inline constexpr int ASPECTXY = 44;
// Pixels per logical inch, the figure to use when turning point sizes into font heights.
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
// The palette indices have meaning on a device whose RASTERCAPS include RC_PALETTE.
inline constexpr int SIZEPALETTE = 104;
inline constexpr int NUMRESERVED = 106;
inline constexpr int COLORRES = 108;
// For printers, the whole sheet in device units, including margins that cannot be printed. The
// offsets give the distance from the sheet's corner to the printable area, where device
// coordinates start.
inline constexpr int PHYSICALWIDTH = 110;
inline constexpr int PHYSICALHEIGHT = 111;
inline constexpr int PHYSICALOFFSETX = 112;
inline constexpr int PHYSICALOFFSETY = 113;
inline constexpr int SCALINGFACTORX = 114;
inline constexpr int SCALINGFACTORY = 115;
inline constexpr int VREFRESH = 116;
inline constexpr int DESKTOPVERTRES = 117;
inline constexpr int DESKTOPHORZRES = 118;
// Answers to TECHNOLOGY. They share the DT_ prefix with the DrawText flags further down, and some
// values too: DT_RASPRINTER and DT_RIGHT are both 2.
inline constexpr int DT_PLOTTER = 0;
inline constexpr int DT_RASDISPLAY = 1;
inline constexpr int DT_RASPRINTER = 2;
// Bits of the RASTERCAPS answer, to be tested with &.
inline constexpr int RC_BITBLT = 1;
inline constexpr int RC_BANDING = 2;
inline constexpr int RC_SCALING = 4;
inline constexpr int RC_BITMAP64 = 8;
inline constexpr int RC_DI_BITMAP = 0x0080;
inline constexpr int RC_PALETTE = 0x0100;
inline constexpr int RC_DIBTODEV = 0x0200;
inline constexpr int RC_STRETCHBLT = 0x0800;
inline constexpr int RC_FLOODFILL = 0x1000;
inline constexpr int RC_STRETCHDIB = 0x2000;

// Bitmaps and DIBs.
inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
// Three DWORD masks follow the 40-byte header and say which bits of a pixel hold red, green and
// blue.
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr DWORD BI_JPEG = 4;
inline constexpr DWORD BI_PNG = 5;
inline constexpr UINT DIB_RGB_COLORS = 0;
// The colour table then holds 16-bit indexes into the DC's selected palette in place of RGBQUAD
// entries, so it is half as long.
inline constexpr UINT DIB_PAL_COLORS = 1;
inline constexpr DWORD CBM_INIT = 4;

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // Bytes from one row to the next, padding included. Step by this and not by width times depth,
    // since rows are padded.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    // Null unless the bitmap is a DIB section, whose pixels can be reached directly.
    void* bmBits;
};

struct BITMAPINFOHEADER {
    // The header's own size. Readers use it to tell header kinds apart, 12 for the core header and
    // 40 for this one, so it must be filled in before any call reads the record.
    DWORD biSize;
    LONG biWidth;
    // Positive means the first row in memory is the bottom one; negative means rows run from the
    // top and the height is the absolute value.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    // May be 0 for BI_RGB, where the size follows from width, depth and height. Run-length data
    // has no such formula and needs the real size.
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // 0 means the full table for depths up to 8 bits: 16 entries at 4 bits, 256 at 8.
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is the 40-byte header");

// The older header with 16-bit dimensions. Its colour table has three bytes per colour, without
// the reserved byte of RGBQUAD, so the table must be stepped through differently.
struct BITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12, "BITMAPCOREHEADER is the 12-byte header");

// Blue comes first in memory, the reverse of COLORREF and PALETTEENTRY. Copying one to the other
// without swapping exchanges red and blue.
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4, "RGBQUAD is four bytes");

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Stands for a table of as many entries as the header calls for, so sizeof(BITMAPINFO) is too
    // small for most tables. With 256 colours the block needs 40 + 256 * 4 = 1064 bytes.
    RGBQUAD bmiColors[1];
};

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    // The red, green and blue masks, meaningful for formats that use BI_BITFIELDS.
    DWORD dsBitfields[3];
    void* dshSection;
    DWORD dsOffset;
};

// Drawing objects.
struct LOGPEN {
    UINT lopnStyle;
    // The width is in x; y is not used.
    POINT lopnWidth;
    COLORREF lopnColor;
};

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    // Pointer-sized because, depending on lbStyle, it carries a hatch index, a bitmap handle or
    // the address of a packed DIB. A 32-bit field would cut the last two.
    uintptr_t lbHatch;
};

struct EXTLOGPEN {
    DWORD elpPenStyle;
    DWORD elpWidth;
    UINT elpBrushStyle;
    COLORREF elpColor;
    uintptr_t elpHatch;
    DWORD elpNumEntries;
    // The first of elpNumEntries dash and gap lengths. The record is longer than sizeof(EXTLOGPEN)
    // when there are several, so ask GetObject for the size first.
    DWORD elpStyleEntry[1];
};

// Counts bytes and includes the terminating null, leaving 31 for the name. Names in three-byte
// characters hold ten of them, 30 bytes, as an eleventh would need 33.
inline constexpr int LF_FACESIZE = 32;

// The font description, kept verbatim: 32-bit numbers, then bytes, then the
// face name as UTF-8 (a cut never splits a character).
struct LOGFONT {
    LONG lfHeight;
    LONG lfWidth;
    // Angles are in tenths of a degree, counterclockwise from the x axis: 900 is text running
    // upwards.
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    // A pitch value in the low bits joined to an FF_ family in the high four: FIXED_PITCH |
    // FF_MODERN is 0x31.
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};
// Five 4-byte numbers, eight single bytes and 32 for the name add up to 60 with no padding, so the
// record can be stored and compared as a block.
static_assert(sizeof(LOGFONT) == 60, "LOGFONT is 60 bytes");

struct TEXTMETRIC {
    // The sum of ascent and descent. Line spacing adds tmExternalLeading, which lies outside the
    // height.
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    // The part of the ascent kept for accents. Height less this value is the character height that
    // a negative lfHeight asks for.
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    // The lowest bit here is set for a variable-pitch font, the opposite of what FIXED_PITCH
    // suggests in LOGFONT. The family is in the high four bits.
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

inline constexpr int FW_DONTCARE = 0;
inline constexpr int FW_THIN = 100;
inline constexpr int FW_LIGHT = 300;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_MEDIUM = 500;
inline constexpr int FW_SEMIBOLD = 600;
inline constexpr int FW_BOLD = 700;
inline constexpr int FW_HEAVY = 900;
inline constexpr BYTE ANSI_CHARSET = 0;
// Lets the face name and the system's settings decide. It is not 0, so a zeroed LOGFONT asks for
// ANSI_CHARSET instead.
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE SYMBOL_CHARSET = 2;
inline constexpr BYTE GB2312_CHARSET = 134;
inline constexpr BYTE OEM_CHARSET = 255;
inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE NONANTIALIASED_QUALITY = 3;
inline constexpr BYTE ANTIALIASED_QUALITY = 4;
inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FIXED_PITCH = 1;
inline constexpr BYTE VARIABLE_PITCH = 2;
inline constexpr BYTE FF_DONTCARE = 0x00;
inline constexpr BYTE FF_ROMAN = 0x10;
inline constexpr BYTE FF_SWISS = 0x20;
inline constexpr BYTE FF_MODERN = 0x30;

// Text alignment and output options.
inline constexpr UINT TA_NOUPDATECP = 0;
inline constexpr UINT TA_UPDATECP = 1;
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_RIGHT = 2;
// Includes the bit of TA_RIGHT, as TA_BASELINE includes that of TA_BOTTOM. Mask with TA_CENTER or
// TA_BASELINE and compare; testing the TA_RIGHT bit alone would take centred text for
// right-aligned.
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;
inline constexpr UINT GDI_ERROR = 0xFFFFFFFFu;
inline constexpr UINT DT_TOP = 0x00000000;
inline constexpr UINT DT_LEFT = 0x00000000;
inline constexpr UINT DT_CENTER = 0x00000001;
inline constexpr UINT DT_RIGHT = 0x00000002;
// This and DT_BOTTOM take effect together with DT_SINGLELINE.
inline constexpr UINT DT_VCENTER = 0x00000004;
inline constexpr UINT DT_BOTTOM = 0x00000008;
inline constexpr UINT DT_WORDBREAK = 0x00000010;
inline constexpr UINT DT_SINGLELINE = 0x00000020;
inline constexpr UINT DT_EXPANDTABS = 0x00000040;
inline constexpr UINT DT_NOCLIP = 0x00000100;
inline constexpr UINT DT_EXTERNALLEADING = 0x00000200;
inline constexpr UINT DT_CALCRECT = 0x00000400;
// Without this flag an ampersand is not drawn but underlines the character after it, so text from
// users or files usually needs it.
inline constexpr UINT DT_NOPREFIX = 0x00000800;
inline constexpr UINT DT_PATH_ELLIPSIS = 0x00004000;
inline constexpr UINT DT_END_ELLIPSIS = 0x00008000;
inline constexpr UINT DT_HIDEPREFIX = 0x00100000;
// Fills the rectangle with the background colour before the text. ETO_CLIPPED limits the text to
// the same rectangle; both need a rectangle to be passed.
inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;

// Palettes.
struct PALETTEENTRY {
    // Red first, so the first three bytes have the order of a COLORREF in little-endian memory,
    // not that of RGBQUAD.
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};
struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    // The first of palNumEntries entries. Allocate 4 + 4 * n bytes, 1028 for 256 colours, since
    // the record itself has room for one.
    PALETTEENTRY palPalEntry[1];
};
inline constexpr BYTE PC_RESERVED = 0x01;
// The entry's low word is then an index into the device's palette and not a colour.
inline constexpr BYTE PC_EXPLICIT = 0x02;
inline constexpr BYTE PC_NOCOLLAPSE = 0x04;

// DrawEdge.
inline constexpr UINT BDR_RAISEDOUTER = 0x0001;
inline constexpr UINT BDR_SUNKENOUTER = 0x0002;
inline constexpr UINT BDR_RAISEDINNER = 0x0004;
inline constexpr UINT BDR_SUNKENINNER = 0x0008;
// An edge is two lines, and the EDGE_ styles choose raised or sunken for each. EDGE_RAISED is 1 |
// 4 = 5 and EDGE_SUNKEN 2 | 8 = 10; EDGE_ETCHED (6) and EDGE_BUMP (9) mix the two.
inline constexpr UINT BDR_OUTER = BDR_RAISEDOUTER | BDR_SUNKENOUTER;
inline constexpr UINT BDR_INNER = BDR_RAISEDINNER | BDR_SUNKENINNER;
inline constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
inline constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
inline constexpr UINT BF_LEFT = 0x0001;
inline constexpr UINT BF_TOP = 0x0002;
inline constexpr UINT BF_RIGHT = 0x0004;
inline constexpr UINT BF_BOTTOM = 0x0008;
inline constexpr UINT BF_TOPLEFT = BF_TOP | BF_LEFT;
inline constexpr UINT BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT;
inline constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
// Fills the interior as well as drawing the sides chosen.
inline constexpr UINT BF_MIDDLE = 0x0800;
inline constexpr UINT BF_SOFT = 0x1000;
inline constexpr UINT BF_ADJUST = 0x2000;
inline constexpr UINT BF_FLAT = 0x4000;
inline constexpr UINT BF_MONO = 0x8000;

// System colours (GetSysColor).
inline constexpr int COLOR_SCROLLBAR = 0;
// The indices are not continuous: no name here has the value 25, so a loop over the range must not
// assume that each number names a colour.
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_ACTIVEBORDER = 10;
inline constexpr int COLOR_INACTIVEBORDER = 11;
inline constexpr int COLOR_APPWORKSPACE = 12;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
// The 3D names are aliases with equal values, so a switch statement cannot list both COLOR_3DFACE
// and COLOR_BTNFACE.
inline constexpr int COLOR_3DFACE = COLOR_BTNFACE;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
inline constexpr int COLOR_INFOTEXT = 23;
inline constexpr int COLOR_INFOBK = 24;
inline constexpr int COLOR_HOTLIGHT = 26;
inline constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
inline constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
inline constexpr int COLOR_MENUHILIGHT = 29;
inline constexpr int COLOR_MENUBAR = 30;

} // namespace plat
