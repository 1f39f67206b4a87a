// A drawing handle's text state: the requested font and attributes, the
// realisation that picks a font of the type manager and the way text reaches
// the device, and the measurements (extent, bounds, metrics, glyph metrics).
// Setters only mark the state; the work happens at the next use.
#include "Internal.h"
#include "TextState.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace drawcore {

namespace {

constexpr uint16_t kDefaultAttributes = 0xC104;
constexpr uint16_t kDefaultPitchAndFamily = 0x22;
// One byte less than the 32-byte face field, which leaves room for the terminating zero.
constexpr size_t kFaceBytes = 31;
// 3600 / (2 * pi): turns radians into tenths of a degree. kRadiansPerTenth is its inverse, for the
// angles in the font metrics.
constexpr double kTenthsPerRadian = 572.9577951;
constexpr double kTwoPi = 6.283185307;
constexpr double kRadiansPerTenth = 0.001745329252;

// Windows-1252 for the bytes 0x80-0x9F that stand alone; the others are
// their own code points.
constexpr uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Rounds to the nearest whole number with halves going up, so 2.4 gives 2 and 2.5 gives 3. The
// negated test below also catches NaN, which would pass a plain v < 0 test, and turns it into 0.
int32_t RoundUp(double v) {
    // Every value rounded here is 0 or more.
    if (!(v >= 0))
        return 0;
    // Converting a double that does not fit an int32 is undefined, so large values stop at the
    // maximum.
    if (v >= 2147483647.0)
        return 2147483647;
    return static_cast<int32_t>(v + 0.5);
}

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. There is no range check, so the
// value must fit an int32.
int32_t RoundAway(double v) {
    return static_cast<int32_t>(v >= 0 ? v + 0.5 : v - 0.5);
}

// Copies a face name, cut at 31 bytes without splitting a UTF-8 sequence.
void CopyFace(char* out, const char* face) {
    // A null face is taken as an empty name.
    size_t n = face ? std::strlen(face) : 0;
    if (n > kFaceBytes) {
        n = kFaceBytes;
        // face[n] is the first byte left out. While it is a continuation byte the cut lies inside
        // a character, so the cut moves back to that character's lead byte. With a two-byte
        // character at bytes 30 and 31, n goes from 31 to 30 and the whole character is dropped.
        while (n > 0 && (static_cast<unsigned char>(face[n]) & 0xC0) == 0x80)
            --n;
    }
    // Clearing all 32 bytes supplies the terminator and leaves no stale bytes behind a short name.
    std::memset(out, 0, 32);
    if (n)
        std::memcpy(out, face, n);
}

// Folds case for A to Z only; other bytes, UTF-8 sequences among them, must match exactly. Both
// names must end in a zero.
bool SameFaceIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        // This also ends the loop when one name is a prefix of the other, since a zero then meets
        // a letter.
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}

// A request that matches nothing still gets font 0 as long as there is a font at all, so -1 means
// that the type manager has none. TextInit calls FindFont directly and does without this fallback.
int32_t FindFontIndex(const _IMAFONTINFO& request) {
    int32_t index = FindFont(request);
    if (index >= 0)
        return index;
    if (FontCount() > 0)
        return 0;
    ImaReportError(SEV_ERROR, MSG_NO_FONT);
    return -1;
}

// The handle's text mode word, or the processor's profile value for the
// handle's kind.
int32_t TextMode(_GDC* gdc) {
    // Indexed by the handle's kind, giving the position of that kind's entry in the profile. The
    // order differs from that of the kinds: kind 3 uses entry 2, kind 4 uses entry 4 and kind 7
    // uses entry 3.
    static const int kKeyOfKind[8] = {-1, 0, 1, 2, 4, 5, 6, 3};
    const int k = gdc->kind >= 1 && gdc->kind <= 7 ? kKeyOfKind[gdc->kind] : -1;
    if (k >= 0 && gdc->processorIndex >= 0 && gdc->processorIndex < kMaxProcessors) {
        const HvoTextModeEntry& e = gdc->instance->textModes[gdc->processorIndex];
        // An entry counts only if its bit is set in flags; for kind 7 that is bit 3. Otherwise the
        // word set through SetTextOptions applies. The cast keeps the result to 16 bits, with no
        // sign bits spread above them.
        if (e.flags & (1u << k))
            return static_cast<uint16_t>(e.modes[k]);
    }
    return gdc->text.textOptions;
}

// The determinant of the 2x2 part is negative when the matrix flips the sense of rotation, as a
// scale of (1, -1) does with -1. A flip on both axes gives +1 and is a half turn, not a mirror.
bool Mirrors(const hvs::tagGMAT3& ctm) {
    return ctm.m[0][0] * ctm.m[1][1] - ctm.m[0][1] * ctm.m[1][0] < 0;
}

int ProcessorCapabilities(_GDC* gdc) {
    return gdc->instance->processors[gdc->processorIndex].capabilities;
}

// Step of the realisation that picks a device mode; sets the flags and the
// bitmap part of the context key.
void ChooseMode(_GDC* gdc, double c) {
    TextState& t = gdc->text;
    // Three parts of this word matter here: 0x4000 rules out the processor's own text, 0x8000
    // rules out positioned text, and the low ten bits are the pixel height below which bitmap
    // glyphs are used.
    const int32_t mode = TextMode(gdc);
    // Stroke glyphs exist only in drawcore's engine, so the processor's own
    // text cannot stand in for them.
    const bool native =
        !(mode & 0x4000) && Caps(gdc, HVOCAPS_TEXT_MODE) != 0 && !(t.font.attributes & VYR_STROKES);
    const bool mirrors = Mirrors(gdc->ctm);
    // The sizes come from DeviceSizes, which must have run for the current matrix. A size that
    // rounded to 0 is handled like a skewed frame.
    const bool plain =
        !HasSkewOrPerspective(&gdc->ctm) && !mirrors && t.deviceHeight != 0 && t.deviceWidth != 0;
    if (!plain) {
        // A mirrored frame always takes the glyph outlines.
        t.useNativeText = native && !mirrors;
        // Positioned text and bitmap glyphs stay off here, because RealizeText cleared both flags
        // before the call.
        return;
    }
    t.usePositionedText = !(mode & 0x8000) && (ProcessorCapabilities(gdc) & HVO_CAP_TEXTMODES) &&
                          (t.font.attributes & VYR_POSITIONED_TEXT);
    t.useNativeText = native;
    // Both flags may be set together. Either one makes bitmap glyphs unnecessary, so the pixel
    // fields of the key stay 0.
    if (t.usePositionedText || t.useNativeText)
        return;
    // At most 1023; 0 switches bitmap glyphs off.
    const int32_t threshold = mode & 0x3FF;
    if (Caps(gdc, HVOCAPS_DEVICE_COORDS) == 0 || threshold == 0 || !gdc->table.DrawGlyphBitmap ||
        !(t.font.attributes & VYR_BITMAPS) || !gdc->table.LogToDev)
        return;
    t.contextKey.resolutionX = Caps(gdc, 88);
    t.contextKey.resolutionY = Caps(gdc, 90);
    // Sends a vertical line of the cell's height through the processor's mapping. Taking the
    // difference of the two ends cancels any shift of origin, and the absolute value makes the
    // direction of y irrelevant.
    POINT in[2] = {{0, 0}, {0, t.deviceHeight}};
    POINT out[2] = {};
    gdc->table.LogToDev(gdc->odc, in, out, 2);
    // The difference of two 32-bit coordinates may need 33 bits, hence the wider type.
    const int64_t pixelHeight = std::llabs(int64_t(out[1].y) - int64_t(out[0].y));
    t.contextKey.pixelHeight = static_cast<int32_t>(std::min<int64_t>(pixelHeight, 2147483647));
    t.contextKey.pixelWidth = c > 0 ? RoundUp(double(pixelHeight) / c) : 0;
    // The comparison is strict: with a threshold of 128, a height of 127 pixels takes bitmaps and
    // 128 does not.
    t.useBitmapGlyphs = pixelHeight < threshold;
    // Without bitmaps the context must not depend on size. Zeroed fields let SameKey match after a
    // mere change of height, so RealizeText can keep the context it has.
    if (!t.useBitmapGlyphs)
        t.contextKey.resolutionX = t.contextKey.resolutionY = t.contextKey.pixelHeight =
            t.contextKey.pixelWidth = 0;
}

// Decides whether RealizeText keeps its context. A field added to the key has to be compared here
// as well, or a context made for another value would stay in use.
bool SameKey(const TextContextKey& a, const TextContextKey& b) {
    return a.resolutionX == b.resolutionX && a.resolutionY == b.resolutionY && a.pixelWidth == b.pixelWidth &&
           a.pixelHeight == b.pixelHeight && a.rotation == b.rotation && a.fontIndex == b.fontIndex;
}

// Turns the request into a concrete font: t.font is refreshed on each call, the metrics only when
// the index changes. faceChanged is cleared on success alone, so a failed choice is tried again at
// the next use.
bool ChooseFont(_GDC* gdc) {
    TextState& t = gdc->text;
    const int32_t index = FindFontIndex(t.request);
    if (index < 0 || !FontInfo(index, &t.font))
        return false;
    // Different requests can lead to the same font, whose metrics are then already loaded.
    if (index != t.fontIndex) {
        if (!LoadFontMetrics(index, &t.metrics))
            return false;
        // Stored after the load has succeeded. Set earlier, a failed load would look finished on
        // the next try and leave the metrics of another font in place.
        t.fontIndex = index;
    }
    gdc->faceChanged = 0;
    return true;
}

// Whether the processor's own mapping turns the output's y up on the device
// (a page mapped with y up, as hvhost draw --box maps its world): a turn in
// output coordinates then keeps its sense on the device.
bool OutputYUp(_GDC* gdc) {
    // Without a mapping slot, y is taken to point down.
    if (!gdc->table.LogToDev)
        return false;
    // The probe is 1000 units long so that a mapping that shrinks does not round both ends to the
    // same point; at 10 to 1 they still lie 100 apart.
    POINT in[2] = {{0, 0}, {0, 1000}}, out[2] = {};
    return gdc->table.LogToDev(gdc->odc, in, out, 2) && out[1].y < out[0].y;
}

// Works out rotation, cell height and cell width after the drawing matrix. It reads t.metrics,
// t.font and t.scale, so RealizeText has to set those first.
void DeviceSizes(_GDC* gdc) {
    TextState& t = gdc->text;
    const auto& m = gdc->ctm.m;
    double a = GetRotationAngle(&gdc->ctm);
    // Escapements turn anticlockwise on the device, whose y points down.
    double r = OutputYUp(gdc) ? a : -a;
    // Brings a negative angle into the range from 0 to a full turn. A quarter turn with y down is
    // -pi/2, becomes 3*pi/2 and ends as 2700 tenths of a degree.
    if (r < 0)
        r += kTwoPi;
    // An angle just short of a full turn can round to 3600; the remainder makes it 0, so that
    // equal directions give equal keys.
    t.contextKey.rotation = RoundAway(r * kTenthsPerRadian) % 3600;
    const double len = t.metrics.m[1] * t.scale;
    // Row 1 of the matrix is where a unit step in y goes, so its length is the vertical scale
    // whatever the rotation. A len of 12 with row (0, 2) or row (-2, 0) gives 24 either way.
    t.deviceHeight = RoundUp(std::hypot(len * m[1][0], len * m[1][1]));
    const double c = GetAspectRatio(&gdc->ctm) * t.font.aspect;
    // A zero c is tested before the division, which would otherwise give infinity, or NaN for a
    // zero height. Results too large for an int32 take the maximum.
    t.deviceWidth = (c == 0 || t.deviceHeight / c > 2147483646.0) ? 2147483647 : RoundUp(t.deviceHeight / c);
}

int32_t SetTextColor(GDCHANDLE h, uint32_t colour) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    // Colour has no part in choosing the font or its context, so nothing is marked for
    // realisation.
    gdc->text.colour = colour;
    return 1;
}
uint32_t GetTextColor(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    return gdc->text.colour;
}

int32_t SetTextFace(GDCHANDLE h, const char* face) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    char cut[32];
    CopyFace(cut, face);
    // Compares the shortened name, because that is what gets stored; two long names that differ
    // only past the cut count as equal.
    if (!SameFaceIgnoringCase(cut, gdc->text.request.face))
        gdc->textDirty = gdc->faceChanged = 1;
    // Copied even when only the case differs, so GetTextFace returns the spelling given last.
    std::memcpy(gdc->text.request.face, cut, sizeof cut);
    return 1;
}

// Returns the length without the terminator. A null out asks for the length alone; otherwise the
// buffer needs room for 32 bytes.
int32_t GetTextFace(GDCHANDLE h, char* out) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    const size_t n = strnlen(gdc->text.request.face, sizeof gdc->text.request.face);
    if (out) {
        std::memcpy(out, gdc->text.request.face, n);
        out[n] = 0;
    }
    return static_cast<int32_t>(n);
}

int32_t SetTextAttributes(GDCHANDLE h, int32_t word) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    // Only the low 16 bits are kept and compared, so 0x1C104 is no change from 0xC104.
    const auto v = static_cast<uint16_t>(word);
    if (v != gdc->text.request.attributes)
        gdc->textDirty = gdc->faceChanged = 1;
    gdc->text.request.attributes = v;
    return 1;
}
int32_t GetTextAttributes(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    // The word comes back sign-extended: 0xC104 is returned as -16124. Callers that test bits
    // should mask to 16 bits.
    return static_cast<int16_t>(gdc->text.request.attributes);
}

int32_t SetTextPitchAndFamily(GDCHANDLE h, int32_t value) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    const auto v = static_cast<uint16_t>(value);
    if (v != gdc->text.request.pitchAndFamily)
        gdc->textDirty = gdc->faceChanged = 1;
    gdc->text.request.pitchAndFamily = v;
    return 1;
}
int32_t GetTextPitchAndFamily(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    return static_cast<int16_t>(gdc->text.request.pitchAndFamily);
}

// Marks textDirty but not faceChanged: the chosen font stays, while scale, device sizes and
// possibly the context are worked out again.
int32_t SetTextHeight(GDCHANDLE h, double height) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    if (height != gdc->text.height)
        gdc->textDirty = 1;
    gdc->text.height = height;
    return 1;
}
double GetTextHeight(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    // A bad handle gives 1.0 here, not the 0 of the other getters.
    if (!gdc)
        return 1.0;
    return gdc->text.height;
}

int32_t SetTextAlignment(GDCHANDLE h, int32_t word) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    // The realisation does not read the alignment, so no mark is needed.
    gdc->text.alignment = word;
    return 1;
}
int32_t GetTextAlignment(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    return gdc->text.alignment;
}

int32_t SetTextOptions(GDCHANDLE h, uint32_t word) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    // ChooseMode reads this word through TextMode, so a change may select another way of drawing
    // and needs a new realisation.
    if (static_cast<int32_t>(word) != gdc->text.textOptions)
        gdc->textDirty = 1;
    gdc->text.textOptions = static_cast<int32_t>(word);
    return 1;
}
uint32_t GetTextOptions(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    // This is the handle's own word, even where a profile value takes its place in TextMode.
    return static_cast<uint32_t>(gdc->text.textOptions);
}

// Every measuring slot checks its handle and realises first.
_GDC* Realised(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    return gdc && RealizeText(gdc) ? gdc : nullptr;
}

int32_t GetTextMetricsSlot(GDCHANDLE h, _IMAMETRICS* out) {
    _GDC* gdc = Realised(h);
    if (!gdc || !out)
        return 0;
    const TextMetricsArea& a = gdc->text.metrics;
    const double s = gdc->text.scale;
    // m[0] is the divisor from which the scale was made, so it goes out in font units while the
    // lengths below are multiplied by the scale.
    out->unitsPerHeight = a.m[0];
    // The order of these pointers is the order of m[1] to m[7]; the second list covers m[10] to
    // m[14]. Moving an entry sends a value to the wrong field.
    double* lengths[] = {&out->cellHeight, &out->metric2,   &out->descent, &out->metric4,
                         &out->metric5,    &out->charWidth, &out->metric7};
    for (int i = 0; i < 7; ++i)
        *lengths[i] = a.m[i + 1] * s;
    // The two angles are kept in tenths of a degree and do not grow with the text: 900 becomes
    // about 1.5708 radians.
    out->angle1 = a.m[8] * kRadiansPerTenth;
    out->angle2 = a.m[9] * kRadiansPerTenth;
    double* more[] = {&out->metric10, &out->strikeoutSize, &out->strikeoutOffset, &out->underlineSize,
                      &out->underlineOffset};
    for (int i = 0; i < 5; ++i)
        *more[i] = a.m[i + 10] * s;
    out->engineWord1 = a.words[0];
    out->engineWord2 = a.words[1];
    out->engineWord3 = a.words[2];
    return 1;
}

// Adds up advances in font units, in 64 bits so that long text does not overflow. Null or empty
// text gives 0.
int64_t AdvanceSum(_GDC* gdc, const char* text) {
    int64_t sum = 0;
    for (const char* p = text; p && *p;) {
        const TextChar c = NextChar(p);
        sum += CharAdvance(gdc, c.code);
        p += c.bytes;
    }
    return sum;
}

int32_t GetTextExtentSlot(GDCHANDLE h, const char* text, hvs::tagGPOINT* out) {
    _GDC* gdc = Realised(h);
    if (!gdc || !out)
        return 0;
    out->x = double(AdvanceSum(gdc, text)) * gdc->text.scale;
    // The height is that of one cell whatever the text holds, so empty text measures 0 wide but a
    // full line high.
    out->y = gdc->text.metrics.m[1] * gdc->text.scale;
    return 1;
}

int32_t GetTextBoundsSlot(GDCHANDLE h, const char* text, hvs::tagGRECT* out) {
    _GDC* gdc = Realised(h);
    int32_t box[4];
    // The order matters: TextBox reads metrics that Realised has just brought up to date, and box
    // is filled only when TextBox runs.
    if (!gdc || !out || !TextBox(gdc, text, box))
        return 0;
    const double s = gdc->text.scale;
    out->left = box[0] * s;
    out->top = box[1] * s;
    out->right = box[2] * s;
    out->bottom = box[3] * s;
    return 1;
}

int32_t GetGlyphMetricsSlot(GDCHANDLE h, uint32_t code, _IMAGLYPHMETRICS* out) {
    _GDC* gdc = Realised(h);
    if (!gdc || !out)
        return 0;
    VyrGlyphMetrics m{};
    // CharAdvance has the same upper limit, but there the character merely counts as zero wide.
    if (code > 0xFFFF) {
        ImaReportError(SEV_ERROR, MSG_TM_BAD_PARAMETER);
        return 0;
    }
    if (!GetEngineGlyphMetrics(gdc->text.fontIndex, static_cast<int32_t>(code), &m))
        return 0;
    const double s = gdc->text.scale;
    out->blackBoxWidth = m.blackBoxWidth * s;
    out->blackBoxHeight = m.blackBoxHeight * s;
    out->originX = m.originX * s;
    out->originY = m.originY * s;
    out->advance = m.advance * s;
    return 1;
}

} // namespace

// Reads one UTF-8 character, or a single Windows-1252 byte where the bytes form no valid sequence.
// E2 82 AC gives 0x20AC with length 3, and a lone 0x80 gives 0x20AC with length 1. The length is
// at least 1, so loops over a text move on; they must stop at the zero themselves.
TextChar NextChar(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned b = p[0];
    auto single = [&]() -> TextChar {
        return {b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : int32_t(b), 1};
    };
    int n = 0;
    int32_t code = 0, least = 0;
    if (b < 0x80)
        return {int32_t(b), 1};
    if ((b & 0xE0) == 0xC0)
        n = 1, code = b & 0x1F, least = 0x80;
    else if ((b & 0xF0) == 0xE0)
        n = 2, code = b & 0x0F, least = 0x800;
    else if ((b & 0xF8) == 0xF0 && b <= 0xF4)
        n = 3, code = b & 0x07, least = 0x10000;
    else
        return single();
    for (int i = 1; i <= n; ++i) {
        // The terminating zero is not a continuation byte, so a sequence cut off by the end of the
        // text stops here and nothing past the end is read.
        if ((p[i] & 0xC0) != 0x80)
            return single();
        code = (code << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms, surrogates and values beyond Unicode. C0 80 would decode to 0, below
    // the least value of 0x80, so C0 is taken as a single byte.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return single();
    return {code, n + 1};
}

// Gives the advance in font units, from the loaded table below 256 and from the engine above that.
// A failure counts as 0, so the rest of a string can still be measured. The font must have been
// realised.
int32_t CharAdvance(_GDC* gdc, int32_t code) {
    if (code >= 0 && code < 256)
        return gdc->text.metrics.advances[code];
    VyrGlyphMetrics m{};
    if (code > 0xFFFF) {
        ImaReportError(SEV_ERROR, MSG_TM_BAD_PARAMETER);
        return 0;
    }
    return GetEngineGlyphMetrics(gdc->text.fontIndex, code, &m) ? m.advance : 0;
}

// Needs the output context to exist, since the default height depends on the resolution it
// reports. The state is cleared without releasing a font context, so it must not hold one yet.
bool TextInit(_GDC* gdc) {
    TextState& t = gdc->text;
    t = {};
    _IMAFONTINFO ask{};
    CopyFace(ask.face, "Arial");
    ask.attributes = kDefaultAttributes;
    ask.pitchAndFamily = kDefaultPitchAndFamily;
    const int32_t index = FindFont(ask);
    if (index < 0) {
        ImaReportError(SEV_ERROR, MSG_NO_FONT);
        return false;
    }
    // The request starts as the description of the font found, not as the question asked, so later
    // setters change a font that exists.
    if (!FontInfo(index, &t.request))
        return false;
    // No valid index equals -1, so the first ChooseFont is bound to load the metrics.
    t.fontIndex = -1;
    t.colour = 0;
    t.alignment = 0x101;
    // The low ten bits make a threshold of 128 pixels for bitmap glyphs, with 0x4000 and 0x8000
    // both clear.
    t.textOptions = 0x80;
    t.fontContext = nullptr;
    gdc->textDirty = gdc->faceChanged = 1;
    // Twelve points at 72 to the inch: a resolution of 96 gives a height of 16.
    t.height = 12.0 * Caps(gdc, 90) / 72.0;
    t.charsPerTab = 10.0;
    t.markerCode = -1;
    t.markerFont = -1;
    return true;
}

void TextRelease(_GDC* gdc) {
    if (gdc->text.fontContext)
        DestroyFontContext(gdc->text.fontContext);
    gdc->text.fontContext = nullptr;
}

// The copied record still points at the live handle's context. The pointer is cleared first and a
// second context is made from the same key, so each record can destroy its own. False means that
// this creation failed.
bool TextCopyForPush(_GDC* copy) {
    TmFontContext* shared = copy->text.fontContext;
    copy->text.fontContext = nullptr;
    if (!shared)
        return true;
    copy->text.fontContext = CreateFontContext(&shared->key, &copy->text.fontContext);
    return copy->text.fontContext != nullptr;
}

// The context keeps the address of the pointer that holds it. After a record is copied, that
// address still lies in the old record and has to be moved before the old one is freed.
void TextAdoptContext(_GDC* gdc) {
    if (gdc->text.fontContext)
        gdc->text.fontContext->owner = &gdc->text.fontContext;
}

// Each step feeds the next: font, scale, device sizes, key, mode, context. textDirty is cleared at
// the very end, so a failure anywhere is tried again at the next use. The result also depends on
// the drawing matrix, so code that changes the matrix must set textDirty.
bool RealizeText(_GDC* gdc) {
    if (!gdc->textDirty)
        return true;
    TextState& t = gdc->text;
    if (gdc->faceChanged && !ChooseFont(gdc))
        return false;
    if (t.fontIndex < 0)
        return false;
    // Drawing units per font unit: a height of 24 over 2048 units gives 0.01171875. A zero divisor
    // gives scale 0.
    t.scale = t.metrics.m[0] != 0 ? t.height / t.metrics.m[0] : 0.0;
    DeviceSizes(gdc);
    const double c = GetAspectRatio(&gdc->ctm) * t.font.aspect;
    // Keeps the rotation that DeviceSizes has just stored and clears the pixel fields, which
    // ChooseMode fills only for bitmap glyphs. It must therefore stand between those two calls.
    t.contextKey = {0, 0, 0, 0, t.contextKey.rotation, static_cast<uint16_t>(t.fontIndex)};
    t.usePositionedText = t.useNativeText = t.useBitmapGlyphs = 0;
    ChooseMode(gdc, c);
    if (gdc->kind == IMAGDC_PRINTER && Caps(gdc, 2) == 0)
        t.usePositionedText = t.useNativeText = t.useBitmapGlyphs = 0;
    // An equal key would give an equal context: the one held stays.
    if (!t.fontContext || !SameKey(t.fontContext->key, t.contextKey)) {
        // The new context is made before the old one goes, so when creation fails the handle still
        // holds a valid context.
        TmFontContext* fresh = CreateFontContext(&t.contextKey, &t.fontContext);
        if (!fresh)
            return false;
        if (t.fontContext)
            DestroyFontContext(t.fontContext);
        t.fontContext = fresh;
    }
    gdc->textDirty = 0;
    return true;
}

// Measures in font units, with the baseline at 0 and y pointing down. Overhang is looked at for
// the first and last characters only. The font must have been realised; empty text gives a box of
// zero width.
bool TextBox(_GDC* gdc, const char* text, int32_t box[4]) {
    const int32_t* m = gdc->text.metrics.m;
    int64_t right = 0;
    TextChar first{-1, 0}, last{-1, 0};
    for (const char* p = text; p && *p;) {
        const TextChar c = NextChar(p);
        if (first.code < 0)
            first = c;
        last = c;
        right += CharAdvance(gdc, c.code);
        p += c.bytes;
    }
    int64_t left = 0, bottom = m[3];
    // The lower edge of the underline, with y pointing up: its offset less half its thickness. An
    // offset of -180 and a size of 100 give -230, so with a descent of 200 the bottom moves from
    // 200 to 230.
    const int32_t e = m[14] - m[13] / 2;
    if (e < 0 && e < -m[3])
        bottom = -int64_t(e);
    VyrGlyphMetrics g{};
    if (first.code >= 0 && GetEngineGlyphMetrics(gdc->text.fontIndex, first.code, &g) && g.originX < 0)
        left += g.originX;
    if (last.code >= 0 && GetEngineGlyphMetrics(gdc->text.fontIndex, last.code, &g)) {
        // The space between the ink of the last glyph and its advance. An advance of 500 with ink
        // 480 wide starting at 40 gives -20, so the right edge moves out by 20.
        const int64_t d = int64_t(CharAdvance(gdc, last.code)) - int64_t(g.blackBoxWidth) - g.originX;
        if (d < 0)
            right -= d;
    }
    // The sums run in 64 bits and are limited here, so very long text gives the largest edge, not
    // a wrapped one.
    auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    box[0] = clamp(left);
    box[1] = m[3] - m[1];
    box[2] = clamp(right);
    box[3] = clamp(bottom);
    return true;
}

void FillTextSlots(IMAFNTAB& t) {
    t.SetTextColor = SetTextColor;
    t.GetTextColor = GetTextColor;
    t.SetTextFace = SetTextFace;
    t.GetTextFace = GetTextFace;
    t.SetTextAttributes = SetTextAttributes;
    t.GetTextAttributes = GetTextAttributes;
    t.SetTextPitchAndFamily = SetTextPitchAndFamily;
    t.GetTextPitchAndFamily = GetTextPitchAndFamily;
    t.SetTextHeight = SetTextHeight;
    t.GetTextHeight = GetTextHeight;
    t.SetTextAlignment = SetTextAlignment;
    t.GetTextAlignment = GetTextAlignment;
    t.SetTextOptions = SetTextOptions;
    t.GetTextOptions = GetTextOptions;
    t.GetTextMetrics = GetTextMetricsSlot;
    t.GetTextExtent = GetTextExtentSlot;
    t.GetTextBounds = GetTextBoundsSlot;
    t.GetGlyphMetrics = GetGlyphMetricsSlot;
}

} // namespace drawcore
