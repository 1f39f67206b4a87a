// The text side of drawcore: a drawing handle's text state, the type
// manager's font contexts and the calls the text, marker and math-text
// units make into the type manager.
#pragma once

#include <cstdint>

#include <drawcore/Fonts.h>
#include <drawcore/drawcore.h>

struct _GDC;

namespace drawcore {

// Message ids of the text units.
enum : unsigned {
    MSG_NO_FONT = 10813,
    MSG_GLYPH_DRAWING = 10814,
    MSG_TM_NO_MEMORY = 10843,
    MSG_ENGINE_NOT_FOUND = 10847,
    MSG_ENGINE_LOAD = 10848,
    MSG_ENGINE_INCOMPATIBLE = 10849,
    MSG_ENGINE_OPEN = 10850,
    MSG_ENGINE_CLOSE = 10851,
    MSG_ENGINE_ENTRY = 10852,
    MSG_CONTEXT_LEFT = 10853,
    MSG_TM_BAD_PARAMETER = 10854,
    STR_FONT_ENGINE_SECTION = 1012,
    STR_CACHE_LIBRARY = 16400,
    MSG_CACHE_STRING = 16502,
    MSG_CACHE_NOT_FOUND = 16503,
    MSG_CACHE_LOAD = 16504,
    MSG_CACHE_ENTRY = 16505,
    MSG_CACHE_INCOMPATIBLE = 16506
};

// The key a handle asks a font context for.
struct TextContextKey {
    int32_t resolutionX;
    int32_t resolutionY;
    int32_t pixelWidth;
    int32_t pixelHeight;
    int32_t rotation;
    uint16_t fontIndex;
};

// One font context: a handle's current font at its size, rotation and
// resolution. `owner` is the handle field that holds it; the stop clears it
// for contexts still open then.
struct TmFontContext {
    uint16_t tag;
    TextContextKey key;
    VyrContext engineContext;
    TmFontContext** owner;
    TmFontContext* prev;
    TmFontContext* next;
};
inline constexpr uint16_t kFontContextTag = 0x4346;

// A realised font's metrics as a handle keeps them (font units).
struct TextMetricsArea {
    int32_t m[15];
    int16_t words[3];
    uint16_t advances[256];
};

struct TextState {
    _IMAFONTINFO request;
    int32_t fontIndex;
    _IMAFONTINFO font;
    TextMetricsArea metrics;
    TextContextKey contextKey;
    TmFontContext* fontContext;
    int32_t alignment;
    uint32_t colour;
    double height;
    double scale;
    int32_t deviceHeight;
    int32_t deviceWidth;
    int32_t textOptions;
    int32_t usePositionedText;
    int32_t useNativeText;
    int32_t useBitmapGlyphs;
    double charsPerTab;
    // The marker glyph's metrics (w, h, origin x, origin y, advance) for
    // `markerCode` of font `markerFont`.
    int32_t markerCode;
    int32_t markerFont;
    int32_t markerMetrics[5];
};

// Type manager.
bool TypeManagerStart();
bool TypeManagerStop();
int32_t FontCount();
bool FontInfo(int32_t index, _IMAFONTINFO* out);
// The engine file serving a font as the profile names it; null outside the table.
const char* FontEngineFile(int32_t index);
int32_t FindFont(const _IMAFONTINFO& request);
bool LoadFontMetrics(int32_t index, TextMetricsArea* out);
// The engine's metrics of one glyph (codes up to 0xFFFF), remembered per font.
bool GetEngineGlyphMetrics(int32_t index, int32_t code, VyrGlyphMetrics* out);
TmFontContext* CreateFontContext(const TextContextKey* key, TmFontContext** owner);
bool DestroyFontContext(TmFontContext* context);
// Glyph images: low 16 bits nonzero when the glyph exists, high 16 bits its
// size. The data is copied only when it fits `capacity`.
uint32_t GetBitmapGlyph(TmFontContext* context, int32_t code, void* buffer, uint32_t capacity);
uint32_t GetOutlineGlyph(TmFontContext* context, int32_t code, void* buffer, uint32_t capacity);
void FillTypeManagerSlots(IMAFNTAB& t);

// Text state of a handle.
bool TextInit(_GDC* gdc);
void TextRelease(_GDC* gdc);
// A pushed copy gets a context of its own; a pop hands the saved one back.
bool TextCopyForPush(_GDC* copy);
void TextAdoptContext(_GDC* gdc);
bool RealizeText(_GDC* gdc);
bool TextBox(_GDC* gdc, const char* text, int32_t box[4]);
void FillTextSlots(IMAFNTAB& t);
void FillTextOutSlots(IMAFNTAB& t);

// One character of UTF-8 text: its code point (a byte outside a valid
// sequence stands for itself as cp1252) and its byte length.
struct TextChar {
    int32_t code;
    int32_t bytes;
};
TextChar NextChar(const char* text);
// The advance of a character of the realised font, in font units.
int32_t CharAdvance(_GDC* gdc, int32_t code);

// Glyph markers: codes 0-255 of the handle's text face.
DRAWCORE_API int DrawGlyphMarkers(_GDC* gdc, int code, const hvs::tagGPOINT* centres, int count);

} // namespace drawcore
