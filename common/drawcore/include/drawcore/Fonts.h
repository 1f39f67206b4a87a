// The font records of drawcore's type manager and the two plug-in protocols
// behind it: the font engines (entry VYR_INFO) and the glyph-cache library
// (entry HVC_INFO). Records that cross a table without pointers are packed
// byte-exact; handles are pointer-sized.
#pragma once

#include <cstddef>
#include <cstdint>

#include <toolbase/PluginInfo.h>

// A font of the type manager as GetFontInfo reports it, and the layout of a
// drawing handle's text request (56 bytes).
struct _IMAFONTINFO {
    char face[32];
    uint16_t attributes;
    uint16_t pitchAndFamily;
    uint8_t reserved36[4];
    double aspect;
    uint16_t index;
    uint16_t zero;
    uint8_t reserved52[4];
};
static_assert(sizeof(_IMAFONTINFO) == 56);

// What an output processor reads of the font given with its text slots: the
// leading face name and attribute word of _IMAFONTINFO.
struct HvoTextFace {
    char face[32];
    uint16_t attributes;
};
static_assert(offsetof(_IMAFONTINFO, attributes) == offsetof(HvoTextFace, attributes));

// Metrics of the realised font at the handle's height (drawing units), the
// same fields in the same order as the text interface's metrics record.
struct _IMAMETRICS {
    int32_t unitsPerHeight;
    double cellHeight;
    double metric2;
    double descent;
    double metric4;
    double metric5;
    double charWidth;
    double metric7;
    double angle1;
    double angle2;
    double metric10;
    double strikeoutSize;
    double strikeoutOffset;
    double underlineSize;
    double underlineOffset;
    int16_t engineWord1;
    int16_t engineWord2;
    int16_t engineWord3;
};

struct _IMAGLYPHMETRICS {
    double blackBoxWidth;
    double blackBoxHeight;
    double originX;
    double originY;
    double advance;
};

// Bits of a font's attribute word.
inline constexpr uint16_t VYR_WEIGHT_MASK = 0x000F;
inline constexpr uint16_t VYR_ITALIC = 0x0010;
inline constexpr uint16_t VYR_UNDERLINED = 0x0020;
inline constexpr uint16_t VYR_STRUCKOUT = 0x0040;
inline constexpr uint16_t VYR_CHARSET_MASK = 0x0700;
inline constexpr uint16_t VYR_POSITIONED_TEXT = 0x1000;
inline constexpr uint16_t VYR_STROKES = 0x2000;
inline constexpr uint16_t VYR_PREFER14 = 0x4000;
inline constexpr uint16_t VYR_BITMAPS = 0x8000;

// One font an engine offers (72 bytes).
#pragma pack(push, 1)
struct VyrFontRecord {
    char face[32];
    uint16_t attributes;
    uint16_t pitchAndFamily;
    uint8_t reserved36[4];
    double aspect;
    uint16_t engineIndex; // written by drawcore
    uint16_t fontId;      // the engine's own id
    uint8_t engineData[20];
};
#pragma pack(pop)
static_assert(sizeof(VyrFontRecord) == 72);

// The fixed part of a font's metrics; the advance widths of codes 0-255
// follow at 68, then `extraCount` 8-byte entries.
#pragma pack(push, 1)
struct VyrFontMetricsHeader {
    int32_t m[15];
    int16_t words[2];
    uint16_t extraCount;
    uint16_t reserved66;
};
#pragma pack(pop)
static_assert(sizeof(VyrFontMetricsHeader) == 68);
inline constexpr size_t VYR_METRICS_FIXED_BYTES = 68 + 256 * 4;

struct VyrGlyphMetrics {
    uint32_t blackBoxWidth;
    uint32_t blackBoxHeight;
    int32_t originX; // the black box's top-left corner from the pen, y up
    int32_t originY;
    int32_t advance;
};
static_assert(sizeof(VyrGlyphMetrics) == 20);

struct VyrContextKey {
    int32_t resolutionX;
    int32_t resolutionY;
    int32_t pixelWidth;
    int32_t pixelHeight;
    int32_t rotation; // tenths of a degree, 0-3599
    uint16_t fontId;
    uint16_t reserved;
};
static_assert(sizeof(VyrContextKey) == 24);

// A glyph bitmap: a 1-bit DIB header with its two colours, the offsets of
// the bitmap's top-left corner from the top of the character cell at the
// pen (device pixels, y up), then the rows, bottom-up, 4-byte aligned.
#pragma pack(push, 1)
struct VyrBitmapGlyphHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
    uint32_t colours[2];
    int32_t offsetX;
    int32_t offsetY;
};
#pragma pack(pop)
static_assert(sizeof(VyrBitmapGlyphHeader) == 56);
inline constexpr size_t VYR_BITMAP_INFO_BYTES = 48;

// A render answer: low 16 bits nonzero when the glyph exists, high 16 bits
// the glyph's byte size.
inline constexpr uint32_t VyrGlyphAnswer(uint32_t size) {
    return (size << 16) | 1u;
}
inline constexpr uint32_t VYR_MAX_GLYPH_BYTES = 0xFFFF;

using VyrContext = void*;

struct VyrFunctionTable {
    int32_t (*OpenEngine)();                                                    // 0
    int32_t (*CloseEngine)();                                                   // 1
    int32_t (*QueryInfo)(HvPluginInfo* info, VyrFunctionTable* table);          // 2
    int32_t (*EnumFonts)(void* buffer);                                         // 3
    int32_t (*GetFontMetrics)(int32_t fontId, void* buffer);                    // 4
    int32_t (*GetGlyphMetrics)(int32_t fontId, int32_t code, VyrGlyphMetrics*); // 5
    VyrContext (*CreateContext)(const VyrContextKey* key);                      // 6
    int32_t (*DestroyContext)(VyrContext context);                              // 7
    uint32_t (*RenderBitmap)(VyrContext context, int32_t code, void* buffer);   // 8
    uint32_t (*RenderOutline)(VyrContext context, int32_t code, void* buffer);  // 9
    int32_t (*FindFontByName)(const char* name);                                // 10, stroke engines
};
inline constexpr uint32_t VYR_TABLE_SLOTS = 11;
static_assert(sizeof(VyrFunctionTable) == VYR_TABLE_SLOTS * sizeof(void*));

using HvcCache = void*;

struct HvcFunctionTable {
    void* reserved0;                                                                    // 0
    int32_t (*Close)();                                                                 // 1
    int32_t (*QueryInfo)(HvPluginInfo* info, HvcFunctionTable* table);                  // 2
    HvcCache (*CreateCache)(const char* name, int32_t keySize);                         // 3
    int32_t (*DestroyCache)(HvcCache cache);                                            // 4
    int32_t (*Store)(HvcCache cache, const void* key, const void* data, uint32_t size); // 5
    uint32_t (*Lookup)(HvcCache cache, const void* key, void* buffer);                  // 6
};
inline constexpr uint32_t HVC_TABLE_SLOTS = 7;
static_assert(sizeof(HvcFunctionTable) == HVC_TABLE_SLOTS * sizeof(void*));

inline constexpr uint16_t HVPLUGIN_CLASS_FONT_ENGINE = 8;
inline constexpr uint16_t HVPLUGIN_CLASS_GLYPH_CACHE = 9;
inline constexpr HvPluginKind HVPLUGIN_FONT_ENGINE{
    5, 5, 5, HVPLUGIN_CLASS_FONT_ENGINE, VYR_TABLE_SLOTS, 13904, 13903};
inline constexpr HvPluginKind HVPLUGIN_GLYPH_CACHE{
    3, 3, 3, HVPLUGIN_CLASS_GLYPH_CACHE, HVC_TABLE_SLOTS, 14004, 14003};

using VyrInfoFunction = int32_t (*)(HvPluginInfo* info, VyrFunctionTable* table);
using HvcInfoFunction = int32_t (*)(HvPluginInfo* info, HvcFunctionTable* table);
#define VYR_INFO_NAME "VYR_INFO"
#define HVC_INFO_NAME "HVC_INFO"
