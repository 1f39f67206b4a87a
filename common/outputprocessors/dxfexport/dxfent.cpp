// The entities of a drawing-exchange file: polylines, points, text and
// solid fills (SOLID triangles in the old layout, HATCH entities in the
// Release 14 layout), each with its layer, line type, colour index and
// width as the host's attributes select them.
#include "dxfexport.h"

#include <cmath>
#include <cstring>
#include <new>

#include <drawcore/Fonts.h>

namespace {

// An entry of the palette. The colour index is not stored: entry i of the table stands for index i
// + 1, and that number is written to the file. Moving or removing an entry would therefore shift
// the colours of all later ones.
struct Rgb {
    uint8_t r, g, b;
};

// The 255 colours of the colour index, from index 1.
const Rgb kColors[255] = {
    {255, 0, 0},     {255, 255, 0},   {0, 255, 0},     {0, 255, 255}, {0, 0, 255},     {255, 0, 255},
    {0, 0, 0},       {128, 128, 128}, {192, 192, 192}, {255, 0, 0},   {255, 127, 127}, {165, 0, 0},
    {165, 82, 82},   {127, 0, 0},     {127, 63, 63},   {76, 0, 0},    {76, 38, 38},    {38, 0, 0},
    {38, 19, 19},    {255, 63, 0},    {255, 159, 127}, {165, 41, 0},  {165, 103, 82},  {127, 31, 0},
    {127, 79, 63},   {76, 19, 0},     {76, 47, 38},    {38, 9, 0},    {38, 23, 19},    {255, 127, 0},
    {255, 191, 127}, {165, 82, 0},    {165, 124, 82},  {127, 63, 0},  {127, 95, 63},   {76, 38, 0},
    {76, 57, 38},    {38, 19, 0},     {38, 28, 19},    {255, 191, 0}, {255, 223, 127}, {165, 124, 0},
    {165, 145, 82},  {127, 95, 0},    {127, 111, 63},  {76, 57, 0},   {76, 66, 38},    {38, 28, 0},
    {38, 33, 19},    {255, 255, 0},   {255, 255, 127}, {165, 165, 0}, {165, 165, 82},  {127, 127, 0},
    {127, 127, 63},  {76, 76, 0},     {76, 76, 38},    {38, 38, 0},   {38, 38, 19},    {191, 255, 0},
    {223, 255, 127}, {124, 165, 0},   {145, 165, 82},  {95, 127, 0},  {111, 127, 63},  {57, 76, 0},
    {66, 76, 38},    {28, 38, 0},     {33, 38, 19},    {127, 255, 0}, {191, 255, 127}, {82, 165, 0},
    {124, 165, 82},  {63, 127, 0},    {95, 127, 63},   {38, 76, 0},   {57, 76, 38},    {19, 38, 0},
    {28, 38, 19},    {63, 255, 0},    {159, 255, 127}, {41, 165, 0},  {103, 165, 82},  {31, 127, 0},
    {79, 127, 63},   {19, 76, 0},     {47, 76, 38},    {9, 38, 0},    {28, 38, 19},    {0, 255, 0},
    {127, 255, 127}, {0, 165, 0},     {82, 165, 82},   {0, 127, 0},   {63, 127, 63},   {0, 76, 0},
    {38, 76, 38},    {0, 38, 0},      {19, 38, 19},    {0, 255, 63},  {127, 255, 159}, {0, 165, 41},
    {82, 165, 103},  {0, 127, 31},    {63, 127, 79},   {0, 76, 19},   {38, 76, 47},    {0, 38, 9},
    {19, 38, 23},    {0, 255, 127},   {127, 255, 191}, {0, 165, 82},  {82, 165, 124},  {0, 127, 63},
    {63, 127, 93},   {0, 76, 38},     {38, 76, 57},    {0, 38, 19},   {19, 38, 28},    {0, 255, 191},
    {127, 255, 223}, {0, 165, 124},   {82, 165, 145},  {0, 127, 95},  {63, 127, 111},  {0, 76, 57},
    {38, 76, 66},    {0, 38, 28},     {19, 38, 33},    {0, 255, 255}, {127, 255, 255}, {0, 165, 165},
    {82, 165, 165},  {0, 127, 127},   {63, 127, 127},  {0, 76, 76},   {38, 76, 76},    {0, 38, 38},
    {19, 38, 38},    {0, 191, 255},   {127, 223, 255}, {0, 124, 165}, {82, 145, 165},  {0, 95, 127},
    {63, 111, 127},  {0, 57, 76},     {38, 66, 76},    {0, 28, 38},   {19, 33, 38},    {0, 127, 255},
    {127, 191, 255}, {0, 82, 165},    {82, 124, 165},  {0, 63, 127},  {63, 95, 127},   {0, 38, 76},
    {38, 57, 76},    {0, 19, 38},     {19, 28, 38},    {0, 63, 255},  {127, 159, 255}, {0, 41, 165},
    {82, 103, 165},  {0, 31, 127},    {63, 79, 127},   {0, 19, 76},   {38, 47, 76},    {0, 9, 38},
    {19, 23, 38},    {0, 0, 255},     {127, 127, 255}, {0, 0, 165},   {82, 82, 165},   {0, 0, 127},
    {63, 63, 127},   {0, 0, 76},      {38, 38, 76},    {0, 0, 38},    {19, 19, 38},    {63, 0, 255},
    {159, 127, 255}, {41, 0, 165},    {103, 82, 165},  {31, 0, 127},  {79, 63, 127},   {19, 0, 76},
    {47, 38, 76},    {9, 0, 38},      {23, 19, 38},    {127, 0, 255}, {191, 127, 255}, {82, 0, 165},
    {124, 82, 165},  {63, 0, 127},    {95, 63, 127},   {38, 0, 76},   {57, 38, 76},    {19, 0, 38},
    {28, 19, 38},    {191, 0, 255},   {223, 127, 255}, {124, 0, 165}, {145, 82, 165},  {95, 0, 127},
    {111, 63, 127},  {57, 0, 76},     {66, 38, 76},    {28, 0, 38},   {33, 19, 38},    {255, 0, 255},
    {255, 127, 255}, {165, 0, 165},   {165, 82, 165},  {127, 0, 127}, {127, 63, 127},  {76, 0, 76},
    {76, 38, 76},    {38, 0, 38},     {38, 19, 38},    {255, 0, 191}, {255, 127, 223}, {165, 0, 124},
    {165, 82, 145},  {127, 0, 95},    {127, 63, 111},  {76, 0, 57},   {76, 38, 66},    {38, 0, 28},
    {38, 19, 33},    {255, 0, 127},   {255, 127, 191}, {165, 0, 82},  {165, 82, 124},  {127, 0, 63},
    {127, 63, 95},   {76, 0, 38},     {76, 38, 57},    {38, 0, 19},   {38, 19, 28},    {255, 0, 63},
    {255, 127, 159}, {165, 0, 41},    {165, 82, 103},  {127, 0, 31},  {127, 63, 79},   {76, 0, 19},
    {76, 38, 47},    {38, 0, 9},      {38, 19, 23},    {0, 0, 0},     {45, 45, 45},    {91, 91, 91},
    {128, 128, 128}, {192, 192, 192}, {255, 255, 255},
};

// Relative widths of the characters 0-127 for the text's width factor.
double CharWidth(unsigned char c) {
    struct Width {
        unsigned char code;
        double width;
    };
    // Despite its name the table also has wide characters: 86 and 87, V and W, are 1.3364. The
    // text "Hi!" adds up to 1.0 + 0.3363 + 0.3319 = 1.6682.
    static const Width kNarrow[] = {
        {33, 0.3319},  {34, 0.6682},  {39, 0.4979},  {40, 0.6638},  {41, 0.6638},  {44, 0.3363},
        {46, 0.3363},  {48, 0.8341},  {49, 0.6638},  {58, 0.3363},  {59, 0.3363},  {60, 0.6638},
        {62, 0.8341},  {63, 0.8341},  {73, 0.6682},  {86, 1.3364},  {87, 1.3364},  {91, 0.6682},
        {93, 0.6682},  {96, 0.5022},  {105, 0.3363}, {106, 0.8341}, {108, 0.5022}, {110, 0.8341},
        {123, 0.6682}, {124, 0.3319}, {125, 0.6638},
    };
    for (const Width& w : kNarrow)
        if (w.code == c)
            return w.width;
    // Characters without an entry count as one full unit, so the sum for a text that is not empty
    // is never zero.
    return 1.0;
}

// The store bit tells whether com.pair holds a value; Z may be read only when this is true.
bool HasZ(const DxfOdc* odc) {
    return (odc->com.storeFlags & HVO_STORE_PAIR) != 0;
}

double Z(const DxfOdc* odc) {
    double z;
    // The value is copied as bytes, so the type and alignment of pair do not matter.
    std::memcpy(&z, odc->com.pair, sizeof z);
    return z;
}

// Layer names hold no blanks, no line breaks and only ASCII.
void TakeLayer(DxfOdc* odc) {
    const _HVOCOM& c = odc->com;
    // Without stored text the layer of the preceding entity stays in force.
    if (!(c.storeFlags & HVO_STORE_TEXT))
        return;
    // An empty name falls back on the text's number: 7 gives LAYER7.
    if (!c.text || !*c.text) {
        std::snprintf(odc->layer, sizeof odc->layer, "LAYER%d", c.textNumber);
        return;
    }
    const std::string name = DxfCleanText(c.text, DxfText::Name);
    // snprintf cuts a long name to the size of the field instead of writing past it.
    std::snprintf(odc->layer, sizeof odc->layer, "%s", name.c_str());
}

// Sets odc->linetype from the host's style number. An unknown number is reported and leaves the
// previous name in place.
bool SelectLinetype(DxfOdc* odc) {
    // The position is the style number, 0 to 4. The spellings repeat strings 15114 to 15118, and
    // the two lists have to agree.
    static const char* const kNames[] = {"CONTINUOUS", "HVDASHED", "HVDOTTED", "HVDASHDOT", "HVDASHDOTDOT"};
    const int style = odc->lineStyle;
    if (style >= 0 && style <= 4) {
        std::snprintf(odc->linetype, sizeof odc->linetype, "%s", kNames[style]);
        return true;
    }
    // Called with no buffer, the service is used here for its count of user styles. If the service
    // is absent the count is 0 and custom numbers are refused.
    const int users = odc->services->GetLineStyleInfo ? odc->services->GetLineStyleInfo(nullptr, 0) : 0;
    // Custom styles are numbered from 1000. With three of them, 1002 is the last valid one and
    // becomes HVCUSTOM2.
    if (style >= 1000 && style < 1000 + users) {
        std::snprintf(odc->linetype, sizeof odc->linetype, "HVCUSTOM%d", style - 1000);
        return true;
    }
    HvoReport(odc, DXF_MSG_UNKNOWN_LINE_STYLE, HVO_FLAGS_ERROR, "dxfent");
    return false;
}

// Measures a length in the file's units by transforming both ends of a vertical line and taking
// the difference, which cancels the offset. If the transform were 2y + 10, a length of 3 would
// give 10 and 16, hence 6. The absolute value covers a flipped axis. Only the vertical scale
// counts.
double LengthY(const DxfOdc* odc, double length) {
    const hvs::tagGPOINT in[2] = {{0, 0}, {0, length}};
    hvs::tagGPOINT out[2];
    odc->services->TransformPoints(&odc->transform, in, out, 2, 17);
    return std::fabs(out[1].y - out[0].y);
}

// Brings the derived fields (layer, line type, colour indexes, width) up to date before an entity
// is written. The dirty marks save repeating the palette search and the transform. False means
// only that the line style is unknown.
bool SelectDxfAttributes(DxfOdc* odc) {
    // The layer has no dirty mark, so it is looked at on each call.
    TakeLayer(odc);
    if (odc->penDirty) {
        // Style 5 is drawn as no line by the callers and has no line type, so it must not reach
        // SelectLinetype, which would report it as unknown. When the selection fails, penDirty
        // stays set and the next entity tries again.
        if (!odc->Option(DXF_ALL_STYLES_SAME) && odc->lineStyle != 5 && !SelectLinetype(odc))
            return false;
        if (!odc->Option(DXF_ALL_COLORS_SAME))
            odc->lineColorIndex = DxfNearestColorIndex(odc->lineColor);
        if (!odc->Option(DXF_ALL_WIDTHS_SAME))
            odc->lineWidthDrawing = LengthY(odc, odc->lineWidth);
        odc->penDirty = 0;
    }
    // With fill style 0 the mark is kept, so the colour is still worked out once a visible fill is
    // chosen.
    if (odc->brushDirty && odc->fillStyle != 0) {
        odc->fillColorIndex = DxfNearestColorIndex(odc->fillColor);
        // Styles 2 to 7 are turned into 0 in the object itself, so Area treats them as unfilled
        // from here on.
        if (odc->fillStyle >= 2 && odc->fillStyle <= 7)
            odc->fillStyle = 0;
        odc->brushDirty = 0;
    }
    return true;
}

// Converts points to file coordinates and refuses results that are not finite. False has two
// causes, and callers separate them by testing their own input: finite input means a real failure
// and returns 0, bad input means the entity is skipped and returns 1.
bool Transform(DxfOdc* odc, const hvs::tagGPOINT* p, size_t n, std::vector<hvs::tagGPOINT>& out) {
    if (!HvoTransformPoints(odc, p, n, out))
        return false;
    if (!HvoFinite(out.data(), out.size())) {
        HvoWarnBadCoordinate(odc);
        return false;
    }
    return true;
}

// Writes a coordinate under the codes code, code + 10 and code + 20, so 11 gives 11, 21 and 31.
// The third is written only if the host supplied a height, and all points of an entity share that
// one height.
bool XY(DxfOdc* odc, int code, const hvs::tagGPOINT& p) {
    if (!DxfDouble(odc, code, p.x) || !DxfDouble(odc, code + 10, p.y))
        return false;
    return !HasZ(odc) || DxfDouble(odc, code + 20, Z(odc));
}

// An option that makes all styles, colours or widths the same works by leaving the group out, so
// the entity carries no value of its own for it.
bool PolylineAttributes(DxfOdc* odc) {
    if (!odc->Option(DXF_ALL_STYLES_SAME) && !DxfString(odc, 6, odc->linetype))
        return false;
    if (!odc->Option(DXF_ALL_COLORS_SAME) && !DxfInt16(odc, 62, odc->lineColorIndex))
        return false;
    if (odc->Option(DXF_ALL_WIDTHS_SAME))
        return true;
    // The newer layout has one constant width; the older one needs a starting and an ending width,
    // which are equal here.
    if (odc->R14())
        return DxfDouble(odc, 43, odc->lineWidthDrawing);
    return DxfDouble(odc, 40, odc->lineWidthDrawing) && DxfDouble(odc, 41, odc->lineWidthDrawing);
}

// Writes one contour in either layout. The flag is 128, or 129 with the closed bit added. Release
// 14 puts all points into a single entity, while the older layout writes a header, an entity for
// each vertex and an end mark.
bool WritePolyline(DxfOdc* odc, const hvs::tagGPOINT* p, size_t n, int flag) {
    if (odc->R14()) {
        // The number of points must come before the points, and n must fit into 32 signed bits;
        // Polyline and Area make sure of that.
        if (!(DxfEntityStart(odc, DXF_KW_LWPOLYLINE) && DxfKeyword(odc, 100, DXF_KW_POLYLINE_CLASS) &&
              DxfLayerGroup(odc) && PolylineAttributes(odc) && DxfInt32(odc, 90, static_cast<int32_t>(n)) &&
              DxfInt16(odc, 70, flag)))
            return false;
        for (size_t i = 0; i < n; ++i)
            if (!XY(odc, 10, p[i]))
                return false;
        return true;
    }
    // The last group, 66 with the value 1, announces that vertices follow. They then have to be
    // finished by SEQEND, even though the closed bit may be set.
    if (!(DxfKeyword(odc, 0, DXF_KW_POLYLINE) && DxfLayerGroup(odc) && PolylineAttributes(odc) &&
          DxfInt16(odc, 70, flag) && DxfInt16(odc, 66, 1)))
        return false;
    for (size_t i = 0; i < n; ++i)
        if (!(DxfKeyword(odc, 0, DXF_KW_VERTEX) && DxfLayerGroup(odc) && XY(odc, 10, p[i])))
            return false;
    return DxfKeyword(odc, 0, DXF_KW_SEQEND);
}

// Geometry alone: the entity is written with the default pen, which the
// host's own pen replaces again afterwards.
struct DefaultPen {
    // The saved values below are set only if active is true, and the destructor reads them only in
    // that case.
    DxfOdc* odc;
    uint32_t color, bkColor;
    int32_t bkMode, style, width;
    bool active;

    explicit DefaultPen(DxfOdc* o) : odc(o), active(o->Option(DXF_USE_SPATIAL_INFO)) {
        if (!active)
            return;
        color = odc->lineColor;
        bkColor = odc->lineBkColor;
        bkMode = odc->lineBkMode;
        style = odc->lineStyle;
        width = odc->lineWidth;
        // Colour 0, style 0 and width 0 stand for a black, continuous line without width.
        Set(0, 0, 2, 0, 0);
    }
    // Restoring goes through Set so that the derived line type, colour index and width are
    // restored as well, also when the writing failed half-way.
    ~DefaultPen() {
        if (active)
            Set(color, bkColor, bkMode, style, width);
    }
    void Set(uint32_t c, uint32_t bc, int32_t bm, int32_t s, int32_t w) {
        odc->lineColor = c;
        odc->lineBkColor = bc;
        odc->lineBkMode = bm;
        odc->lineStyle = s;
        odc->lineWidth = w;
        // Without this mark SelectDxfAttributes would keep the values derived from the other pen.
        odc->penDirty = 1;
        SelectDxfAttributes(odc);
    }
};

// Returns 0 for bad arguments or a failed write. An entity that is merely left out returns 1, so
// the export carries on.
int32_t Polyline(HVOODC h, const hvs::tagGPOINT* p, int32_t n) {
    DxfOdc* odc = DxfOdcFrom(h);
    if (!odc || n < 0 || (n > 0 && !p))
        return 0;
    // An invisible line or a single point leaves nothing to draw, even when geometry alone is
    // asked for.
    if (odc->lineStyle == 5 || n < 2)
        return 1;
    // The unknown style has already been reported; only this line is dropped.
    if (!SelectDxfAttributes(odc))
        return 1;
    std::vector<hvs::tagGPOINT> t;
    if (!Transform(odc, p, size_t(n), t))
        return HvoFinite(p, size_t(n)) ? 0 : 1;
    // Must come after the attributes are selected and live until the return value is worked out,
    // so that the polyline is written before the host's pen comes back.
    DefaultPen pen(odc);
    return WritePolyline(odc, t.data(), t.size(), 128) ? 1 : 0;
}

// The fill of an area: the strips of the host's decomposition.
struct FillContext {
    // Travels through the decomposition service as its user value, giving FillStrip the exporter
    // and giving Fill the outcome.
    DxfOdc* odc;
    bool ok;
};

// Each point from the third on forms a triangle with the two before it, so five points give three:
// 0-1-2, 1-2-3 and 2-3-4. SOLID takes four corners, and repeating the third one makes it a
// triangle.
bool Solids(DxfOdc* odc, const hvs::tagGPOINT* s, unsigned m) {
    // Written as k + 2 < m because m - 2 would wrap around for an unsigned m below 2.
    for (unsigned k = 0; k + 2 < m; ++k) {
        if (!(DxfKeyword(odc, 0, DXF_KW_SOLID) && DxfLayerGroup(odc) &&
              DxfInt16(odc, 62, odc->fillColorIndex) && XY(odc, 10, s[k]) && XY(odc, 11, s[k + 1]) &&
              XY(odc, 12, s[k + 2]) && XY(odc, 13, s[k + 2])))
            return false;
    }
    return true;
}

// Writes a strip as one HATCH entity whose boundary is a ring of straight edges. The ring has as
// many points as the strip, and that number is also the edge count in group 93.
bool Hatch(DxfOdc* odc, const hvs::tagGPOINT* s, unsigned m) {
    std::vector<hvs::tagGPOINT> ring;
    try {
        // Running out of memory is reported and fails the area, so no exception passes through the
        // host's callback.
        ring.resize(m);
    } catch (const std::bad_alloc&) {
        HvoReport(odc, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR, "dxfent");
        return false;
    }
    if (!odc->services->TriangleStripToPolygon) {
        HvoReport(odc, HVO_MSG_INTERNAL, HVO_FLAGS_ERROR, "dxfent");
        return false;
    }
    // A strip zigzags between its two sides, so its points have to be put into outline order
    // before edges can be drawn between neighbours.
    odc->services->TriangleStripToPolygon(s, m, ring.data());
    if (!(DxfEntityStart(odc, DXF_KW_HATCH) && DxfKeyword(odc, 100, DXF_KW_HATCH_CLASS) &&
          DxfLayerGroup(odc) && DxfInt16(odc, 62, odc->fillColorIndex) && DxfDouble(odc, 10, 0.0) &&
          DxfDouble(odc, 20, 0.0) && DxfDouble(odc, 30, 0.0) && DxfDouble(odc, 210, 0.0) &&
          DxfDouble(odc, 220, 0.0) && DxfDouble(odc, 230, 1.0) && DxfString(odc, 2, "SOLID") &&
          DxfInt16(odc, 70, 1) && DxfInt16(odc, 71, 0) && DxfInt32(odc, 91, 1) && DxfInt32(odc, 92, 1) &&
          DxfInt32(odc, 93, static_cast<int32_t>(m))))
        return false;
    for (unsigned i = 0; i < m; ++i) {
        const hvs::tagGPOINT& a = ring[i];
        // The remainder leads the last edge back to point 0: with m = 4 the edges are 0-1, 1-2,
        // 2-3 and 3-0.
        const hvs::tagGPOINT& b = ring[(i + 1) % m];
        if (!(DxfInt16(odc, 72, 1) && XY(odc, 10, a) && XY(odc, 11, b)))
            return false;
    }
    return DxfInt32(odc, 97, 0) && DxfInt16(odc, 75, 0) && DxfInt16(odc, 76, 1) && DxfInt32(odc, 98, 1) &&
           DxfDouble(odc, 10, 0.0) && DxfDouble(odc, 20, 0.0);
}

int FillStrip(const hvs::tagGPOINT* strip, unsigned count, unsigned long user) {
    auto* fill = reinterpret_cast<FillContext*>(user);
    // Fewer than three points enclose nothing; the strip is passed over without counting as a
    // failure.
    if (count < 3)
        return 1;
    fill->ok = fill->odc->R14() ? Hatch(fill->odc, strip, count) : Solids(fill->odc, strip, count);
    return fill->ok ? 1 : 0;
}

bool Fill(DxfOdc* odc, const std::vector<hvs::tagGPOINT>& t, const unsigned* counts, unsigned contours) {
    // Without the decomposition service the fill is left out, and Area goes on to the outline.
    if (!odc->services->DecomposePolyPolygon)
        return true;
    FillContext fill{odc, true};
    odc->services->DecomposePolyPolygon(t.data(), counts, contours, FillStrip,
                                        reinterpret_cast<unsigned long>(&fill));
    return fill.ok;
}

// Common path of Polygon, PolyPolygon and Rectangle. The points of all contours lie one after
// another in p, and counts gives the length of each. Any solid fill is written before the
// outlines.
int32_t Area(DxfOdc* odc, const hvs::tagGPOINT* p, const unsigned* counts, unsigned contours) {
    size_t total = 0;
    for (unsigned i = 0; i < contours; ++i) {
        // An empty contour is an error here, and larger counts would not survive the conversion to
        // the signed number in the file.
        if (counts[i] == 0 || counts[i] > INT32_MAX) {
            HvoReport(odc, HVO_MSG_INTERNAL, HVO_FLAGS_ERROR, "dxfent");
            return 0;
        }
        total += counts[i];
    }
    // Neither line nor fill is visible, so nothing is written, not even for geometry alone.
    if (odc->lineStyle == 5 && odc->fillStyle == 0)
        return 1;
    if (!SelectDxfAttributes(odc))
        return 1;
    std::vector<hvs::tagGPOINT> t;
    if (!Transform(odc, p, total, t))
        return HvoFinite(p, total) ? 0 : 1;
    // Geometry alone means closed outlines with the default pen; the fill is ignored.
    if (odc->Option(DXF_USE_SPATIAL_INFO)) {
        DefaultPen pen(odc);
        size_t at = 0;
        // The offset has to grow before i does, because it needs the length of the contour just
        // written. With counts 3 and 4 the contours start at 0 and 3.
        for (unsigned i = 0; i < contours; at += counts[i], ++i)
            if (!WritePolyline(odc, t.data() + at, counts[i], 129))
                return 0;
        return 1;
    }
    // Fill style 1 is the only one written as solid, and only with the option on; otherwise the
    // area is just an outline.
    const bool filled = odc->fillStyle == 1 && odc->Option(DXF_FILL_SOLID_AREAS);
    if (filled && !Fill(odc, t, counts, contours))
        return 0;
    // A filled area without a line is complete at this point.
    if (odc->lineStyle == 5)
        return 1;
    size_t at = 0;
    for (unsigned i = 0; i < contours; at += counts[i], ++i)
        if (!WritePolyline(odc, t.data() + at, counts[i], filled ? 128 : 129))
            return 0;
    return 1;
}

int32_t Polygon(HVOODC h, const hvs::tagGPOINT* p, int32_t n) {
    DxfOdc* odc = DxfOdcFrom(h);
    if (!odc || n < 0 || (n > 0 && !p))
        return 0;
    // Area would report an empty contour as an error, so a polygon without points is passed over
    // here.
    if (n == 0)
        return 1;
    const unsigned count = static_cast<unsigned>(n);
    return Area(odc, p, &count, 1);
}

int32_t PolyPolygon(HVOODC h, const hvs::tagGPOINT* p, const unsigned* counts, int32_t contours) {
    DxfOdc* odc = DxfOdcFrom(h);
    if (!odc)
        return 0;
    // Unlike an empty polygon, a call without contours is reported and fails.
    if (!p || !counts || contours <= 0) {
        HvoReport(odc, HVO_MSG_INTERNAL, HVO_FLAGS_ERROR, "dxfent");
        return 0;
    }
    return Area(odc, p, counts, static_cast<unsigned>(contours));
}

int32_t Rectangle(HVOODC h, const hvs::tagGRECT* r) {
    DxfOdc* odc = DxfOdcFrom(h);
    if (!odc || !r)
        return 0;
    // The first corner is repeated at the end, so the outline is complete even when a filled area
    // is written without the closed bit.
    const hvs::tagGPOINT five[5] = {{r->left, r->bottom},
                                    {r->left, r->top},
                                    {r->right, r->top},
                                    {r->right, r->bottom},
                                    {r->left, r->bottom}};
    const unsigned count = 5;
    return Area(odc, five, &count, 1);
}

// Serves both points and markers. A pen that cannot be selected returns 0 here, whereas lines and
// areas return 1 for it.
int32_t WritePoint(DxfOdc* odc, const hvs::tagGPOINT& p) {
    if (!SelectDxfAttributes(odc))
        return 0;
    // The clip is tested with the host's coordinates, so this must come before the transform.
    if (HvoClipHeld(odc) && !odc->clip->PointInside(p))
        return 1;
    std::vector<hvs::tagGPOINT> t;
    if (!Transform(odc, &p, 1, t))
        return HvoFinite(&p, 1) ? 0 : 1;
    bool ok = DxfEntityStart(odc, DXF_KW_POINT) &&
              (!odc->R14() || DxfKeyword(odc, 100, DXF_KW_POINT_CLASS)) && DxfLayerGroup(odc) &&
              XY(odc, 10, t[0]);
    return ok ? 1 : 0;
}

int32_t PointSlot(HVOODC h, hvs::tagGPOINT p) {
    DxfOdc* odc = DxfOdcFrom(h);
    return odc ? WritePoint(odc, p) : 0;
}

// The marker's unnamed arguments are ignored; it becomes a plain POINT at its position.
int32_t PolyMarker(HVOODC h, hvs::tagGPOINT p, uint32_t, double, const char*) {
    DxfOdc* odc = DxfOdcFrom(h);
    return odc ? WritePoint(odc, p) : 0;
}

// What the host's text metrics say of the height that is the characters'.
// A TEXT entity's height is that of its capitals: the face's H over the em
// the text was asked in (the cell less its internal leading), when the
// face can say.
double HeightShare(const DxfOdc* odc) {
    _IMAMETRICS metrics{};
    if (!odc->services->GetTextMetrics || !odc->services->GetTextMetrics(odc->gdc, &metrics))
        return 1.0;
    _IMAGLYPHMETRICS glyph{};
    if (odc->services->GetGlyphMetrics && odc->services->GetGlyphMetrics(odc->gdc, 'H', &glyph)) {
        // With a cell of 12 and an internal leading of 2 the em is 10, and an H that is 7 high
        // gives a share of 0.7.
        const double em = metrics.cellHeight - metrics.metric4;
        const double share = em > 0 ? glyph.blackBoxHeight / em : 0;
        // A share of 0.2 or less, or above 1, is not believed, and the estimate from the cell
        // metrics below is used instead.
        if (std::isfinite(share) && share > 0.2 && share <= 1.0)
            return share;
    }
    const double sum = metrics.cellHeight + metrics.metric2 + metrics.descent + metrics.metric4;
    // Falls back to 1.0, the full height, if the metrics give no usable sum.
    return sum > 0 && std::isfinite(sum) ? metrics.cellHeight / sum : 1.0;
}

int32_t TextOut(HVOODC h, hvs::tagGPOINT at, const double* dx, const double* dy, const char* text,
                int32_t length, const _IMAFONTINFO*, double height, double, int32_t angle, uint32_t colour) {
    DxfOdc* odc = DxfOdcFrom(h);
    if (!odc || length < 0 || (length > 0 && !text))
        return 0;
    // The result is not used: text needs the layer but no line type, so an unknown line style does
    // not hold it back.
    SelectDxfAttributes(odc);
    if (length == 0)
        return 1;
    if (HvoClipHeld(odc) && !odc->clip->PointInside(at))
        return 1;
    // One blank for each character the table has no width for.
    std::string written;
    double widths = 0;
    size_t characters = 0;
    for (int32_t i = 0; i < length; ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        // Continuation bytes of a UTF-8 sequence are skipped and its lead byte becomes a blank, so
        // a character of two bytes counts once, in step with the advances in dx and dy.
        if (ch >= 0x80 && (ch & 0xC0) == 0x80)
            continue;
        const char out = ch >= 0x80 ? ' ' : static_cast<char>(ch);
        written += out;
        widths += CharWidth(static_cast<unsigned char>(out));
        ++characters;
    }
    double sx = 0, sy = 0;
    for (size_t i = 0; i < characters; ++i) {
        // The advances are indexed by character, not by byte. Without them the sums stay 0.
        sx += dx ? dx[i] : 0;
        sy += dy ? dy[i] : 0;
    }
    const hvs::tagGPOINT ends[2] = {at, {at.x + sx, at.y + sy}};
    std::vector<hvs::tagGPOINT> t;
    if (!Transform(odc, ends, 2, t))
        return 1;
    const double h2 = LengthY(odc, height) * HeightShare(odc);
    const double run = std::hypot(t[1].x - t[0].x, t[1].y - t[0].y);
    // The factor stretches the nominal widths to the real run. With widths of 4, a height of 10
    // and a run of 30 it is 30 / 40 = 0.75.
    double factor = widths > 0 && h2 > 0 ? run / (widths * h2) : 1.0;
    // A run of zero, as happens without advances, would give the factor 0 and squeeze the text to
    // nothing.
    if (!std::isfinite(factor) || factor == 0)
        factor = 1.0;
    // The angle arrives in tenths of a degree, so 900 is written as 90. Group 72 with the value 5
    // fits the text between its start and the end point in 11 and 21. The Release 14 layout names
    // the text class twice, before and after the data.
    bool ok = DxfEntityStart(odc, DXF_KW_TEXT) && (!odc->R14() || DxfKeyword(odc, 100, DXF_KW_TEXT_CLASS)) &&
              DxfLayerGroup(odc) && DxfInt16(odc, 62, DxfNearestColorIndex(colour)) &&
              DxfDouble(odc, 10, t[0].x) && DxfDouble(odc, 20, t[0].y) && DxfDouble(odc, 30, 0.0) &&
              DxfDouble(odc, 40, h2) && DxfString(odc, 1, written.c_str()) &&
              DxfDouble(odc, 50, angle * 0.1) && DxfDouble(odc, 41, factor) && DxfInt16(odc, 72, 5) &&
              DxfDouble(odc, 11, t[1].x) && DxfDouble(odc, 21, t[1].y) && DxfDouble(odc, 31, 0.0) &&
              (!odc->R14() || DxfKeyword(odc, 100, DXF_KW_TEXT_CLASS));
    return ok ? 1 : 0;
}

// This form of text is not written. A warning is reported, and returning 1 lets the export go on.
int32_t TextOutPositioned(HVOODC h, hvs::tagGPOINT, const double*, const double*, const char*, int32_t,
                          const _IMAFONTINFO*, double, double, int32_t, uint32_t) {
    DxfOdc* odc = DxfOdcFrom(h);
    if (!odc)
        return 0;
    HvoReport(odc, HVO_MSG_INTERNAL, HVO_FLAGS_WARNING, "dxfent");
    SelectDxfAttributes(odc);
    return 1;
}

// Bitmaps have no entity here, so this slot and the two after it write nothing. They still take
// over changed attributes and return 1 for any handle.
int32_t GlyphBitmap(HVOODC h, double, double, int32_t, int32_t, const void*, const void*, uint32_t) {
    if (DxfOdc* odc = DxfOdcFrom(h))
        SelectDxfAttributes(odc);
    return 1;
}
int32_t Dib(HVOODC h, const hvs::tagGRECT*, const IMADIB*) {
    if (DxfOdc* odc = DxfOdcFrom(h))
        SelectDxfAttributes(odc);
    return 1;
}
int32_t HvBitmap(HVOODC h, const hvs::tagGRECT*, IMABITMAP*) {
    if (DxfOdc* odc = DxfOdcFrom(h))
        SelectDxfAttributes(odc);
    return 1;
}

} // namespace

// Searches the whole palette for the smallest squared distance in red, green and blue. The result
// is between 1 and 255.
int DxfNearestColorIndex(uint32_t colorref) {
    // A colour value holds red in its lowest byte, then green, then blue.
    const int r = colorref & 0xFF, g = (colorref >> 8) & 0xFF, b = (colorref >> 16) & 0xFF;
    int best = 1;
    long bestDistance = -1;
    for (int i = 0; i < 255; ++i) {
        const long dr = r - kColors[i].r, dg = g - kColors[i].g, db = b - kColors[i].b;
        const long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the first of equal entries: pure red stands at indexes 1 and
        // 10 and gives 1. The negative start lets the first entry win whatever its distance.
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i + 1;
        }
    }
    return best;
}

// Sets the drawing slots only; GetOutputCaps is set by the caller, and slots not named here keep
// what they held.
void DxfFillEntitySlots(HvoFunctionTable& t) {
    t.Polyline = Polyline;
    t.Polygon = Polygon;
    t.PolyPolygon = PolyPolygon;
    t.Rectangle = Rectangle;
    t.Point = PointSlot;
    t.PolyMarker = PolyMarker;
    t.TextOut = TextOut;
    t.TextOutPositioned = TextOutPositioned;
    t.DrawGlyphBitmap = GlyphBitmap;
    t.DrawDIB = Dib;
    t.DrawHVBitmap = HvBitmap;
}
