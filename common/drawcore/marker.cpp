// Markers: the marker attributes of a handle, the routing of PolyMarker and
// Point between the processor and drawcore, and drawcore's own drawing of the
// vector shapes, in world coordinates or straight in device pixels.
#include "Marker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

namespace drawcore {

namespace {

// A tenth of a degree in radians, 0.1 * pi / 180. UseDevicePixels takes a CTM turned by less than
// this as unrotated.
constexpr double kAxisAlignedAngle = 0.001745329252;
constexpr int kMinMarker = -255;
constexpr int kMaxMarker = 255;
constexpr int kFirstSymbolGlyph = 31; // code -1 is glyph 32 of the symbol face
// The largest int32 value. Convert needs magnitudes strictly below it, so a rounded coordinate
// still fits an int32_t: 2147483646.9 rounds to 2147483647.
constexpr double kLargestPixel = 2147483647.0;
// Half sizes past this many pixels are drawn at it; no screen is wider.
constexpr int kMaxHalfPixels = 1 << 24;

const IMAFNTAB& Slots() {
    return StaticTable();
}

// The text operations may be missing from the table while the text units are
// not part of the library; markers then draw in black on the current face.
uint32_t MarkerTextColour(_GDC* gdc) {
    return Slots().GetTextColor ? Slots().GetTextColor(gdc) : 0;
}

// PolyMarker and Point run this before any drawing, so one NaN or infinite centre refuses the
// whole call instead of leaving some markers drawn.
bool FiniteCentres(const hvs::tagGPOINT* p, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y))
            return false;
    return true;
}

// Applies only the CTM. The result is still in the processor's logical units, not in pixels;
// LogToDev makes that last step.
hvs::tagGPOINT ToOutput(_GDC* gdc, const hvs::tagGPOINT& p) {
    hvs::tagGPOINT out;
    TransformToOutput(gdc, &p, &out, 1);
    return out;
}

// Windows' MulDiv: a * b / c rounded half away from zero.
int64_t MarkerMulDiv(int64_t a, int64_t b, int64_t c) {
    // The 64-bit product cannot overflow for the int8 shape coordinates and half sizes up to
    // kMaxHalfPixels used here. The divisor must be positive. Rounding works on the magnitude, so
    // a shape stays symmetric about its centre: 32 * 5 / 64 is 2.5 and gives 3, and -32 gives -3.
    int64_t n = a * b;
    int64_t q = (std::llabs(n) + c / 2) / c;
    return n < 0 ? -q : q;
}

// ---- one shape ------------------------------------------------------------

struct ShapePart {
    int kind;
    int count;
    const int8_t* xy;
};

// Walks the parts of a shape; false at its end.
bool NextPart(const int8_t*& at, ShapePart& part) {
    // A kind of 0 ends the list and leaves both arguments as they were. A shape without this end
    // byte would be read past its data.
    if (*at == 0)
        return false;
    part.kind = at[0];
    // The byte is stored signed; the cast keeps counts from 128 to 255 from turning negative and
    // moving the walk backwards.
    part.count = static_cast<uint8_t>(at[1]);
    part.xy = at + 2;
    // Steps over the two header bytes and the pairs: a part of 4 points takes 2 + 2 * 4 = 10
    // bytes.
    at += 2 + 2 * part.count;
    return true;
}

// Fill style 0 for a hollow ellipse or pie part, restored after it.
class HollowPart {
public:
    HollowPart(_GDC* gdc, bool hollow) : gdc_(gdc), hollow_(hollow) {
        if (hollow_) {
            saved_ = GetFillStyle(gdc_);
            SetFillStyle(gdc_, 0);
        }
    }
    ~HollowPart() {
        if (hollow_)
            SetFillStyle(gdc_, saved_);
    }
    // Not copyable, since a second destructor would set the saved style again at some later point.
    HollowPart(const HollowPart&) = delete;
    HollowPart& operator=(const HollowPart&) = delete;

private:
    _GDC* gdc_;
    bool hollow_;
    int32_t saved_ = 0;
};

// The points of a polyline or polygon part, mapped by `place`; polygons get
// their first point again at the end.
template <class Place> std::vector<hvs::tagGPOINT> PartPoints(const ShapePart& part, Place place) {
    std::vector<hvs::tagGPOINT> v;
    // One place more than the count leaves room for a polygon's closing point: 4 corners become 5
    // points.
    v.reserve(static_cast<size_t>(part.count) + 1);
    for (int i = 0; i < part.count; ++i)
        v.push_back(place(part.xy[2 * i], part.xy[2 * i + 1]));
    if (part.kind == MARKER_POLYGON && part.count > 0)
        v.push_back(v.front());
    return v;
}

// The range test here, like the comparisons that choose between ellipse and pie, depends on the
// numeric order of the MARKER_ constants. A new or renumbered kind has to be checked against each
// of them.
bool KnownKind(int kind) {
    return kind >= MARKER_POLYLINE && kind <= MARKER_PIE;
}

// An ellipse needs the two corners of its box; a pie needs those and two more points for the ends
// of its sweep. The callers index v[0] to v[3] without a further check, so this must run first.
// Polylines and polygons pass with any count.
bool HasPointsFor(const ShapePart& part) {
    bool ellipse = part.kind == MARKER_ELLIPSE || part.kind == MARKER_ELLIPSE_HOLLOW;
    return part.count >= (ellipse ? 2 : part.kind >= MARKER_PIE_HOLLOW ? 4 : 0);
}

int DrawVectorShapeWorld(_GDC* gdc, int index, const hvs::tagGPOINT& centre, double hx, double hy) {
    // Shape coordinates count in 64ths of the half size, so 64 reaches the edge of the marker.
    // With hx = 10, x = 32 lands 5 world units right of the centre.
    auto place = [&](int x, int y) { return hvs::tagGPOINT{centre.x + x * hx / 64, centre.y + y * hy / 64}; };
    int ok = 1;
    ShapePart part{};
    for (const int8_t* at = VectorMarkerShape(index); NextPart(at, part);) {
        if (!KnownKind(part.kind) || !HasPointsFor(part)) {
            // A malformed part is reported and skipped. It does not clear ok, and the parts after
            // it are still drawn.
            ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
            continue;
        }
        std::vector<hvs::tagGPOINT> v = PartPoints(part, place);
        int n = static_cast<int>(v.size());
        // Lives for one pass of the loop, so the fill style is back before the next part, on the
        // continue below too.
        HollowPart hollow(gdc, part.kind == MARKER_ELLIPSE_HOLLOW || part.kind == MARKER_PIE_HOLLOW);
        if (part.kind == MARKER_POLYLINE || part.kind == MARKER_POLYGON) {
            // Polylines and polygons are put through the CTM here because OutputPolyline and
            // OutputPolygon get output coordinates. Ellipses and pies go to their slots below in
            // world coordinates, so they must not be transformed as well.
            TransformToOutput(gdc, v.data(), v.data(), n);
            ok &= part.kind == MARKER_POLYLINE ? OutputPolyline(gdc, v.data(), n)
                                               : OutputPolygon(gdc, v.data(), n);
            continue;
        }
        hvs::tagGRECT box{v[0].x, v[0].y, v[1].x, v[1].y};
        if (part.kind <= MARKER_ELLIPSE)
            ok &= Slots().Ellipse(gdc, &box);
        else
            ok &= Slots().Pie(gdc, &box, &v[2], &v[3]);
    }
    return ok;
}

int DeviceEllipse(_GDC* gdc, const hvs::tagGRECT& box) {
    // Uses the processor's own ellipse where its table has one, otherwise turns the box into a
    // polygon ring. The box is in pixels already, so this goes past the Ellipse slot that world
    // drawing uses.
    if (gdc->table.Ellipse)
        return gdc->table.Ellipse(gdc->odc, &box);
    std::vector<hvs::tagGPOINT> ring;
    hvs::GPolygon(box).GetPolygon(ring);
    return OutputPolygon(gdc, ring.data(), static_cast<int>(ring.size()));
}

int DevicePie(_GDC* gdc, const hvs::tagGRECT& box, const hvs::tagGPOINT& from, const hvs::tagGPOINT& to) {
    // The same choice for a pie: the processor's own call, or a polygon built from the box and the
    // two end points.
    if (gdc->table.Pie)
        return gdc->table.Pie(gdc->odc, &box, &from, &to);
    std::vector<hvs::tagGPOINT> ring;
    hvs::GPolygon(box, from, to).GetPolygon(ring);
    return OutputPolygon(gdc, ring.data(), static_cast<int>(ring.size()));
}

int DrawVectorShapeDevice(_GDC* gdc, int index, const POINT& pixel, int Hx, int Hy) {
    // Hx and Hy come from absolute scales and have lost their sign. The signs of the CTM's
    // diagonal bring a mirror back into the placement.
    const int sx = gdc->ctm.m[0][0] < 0 ? -1 : 1;
    const int sy = gdc->ctm.m[1][1] < 0 ? -1 : 1;
    auto place = [&](int x, int y) {
        // Each offset is rounded to whole pixels by itself and added to a centre that is whole
        // already, so every marker of a call gets the same pixel pattern wherever it lies. With Hx
        // = 5, x = 64 is 5 pixels from the centre and x = 32 is 3.
        return hvs::tagGPOINT{static_cast<double>(pixel.x + sx * MarkerMulDiv(x, Hx, 64)),
                              static_cast<double>(pixel.y + sy * MarkerMulDiv(y, Hy, 64))};
    };
    int ok = 1;
    ShapePart part{};
    for (const int8_t* at = VectorMarkerShape(index); NextPart(at, part);) {
        if (!KnownKind(part.kind) || !HasPointsFor(part)) {
            ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
            continue;
        }
        std::vector<hvs::tagGPOINT> v = PartPoints(part, place);
        int n = static_cast<int>(v.size());
        HollowPart hollow(gdc, part.kind == MARKER_ELLIPSE_HOLLOW || part.kind == MARKER_PIE_HOLLOW);
        if (part.kind == MARKER_POLYLINE) {
            ok &= OutputPolyline(gdc, v.data(), n);
        } else if (part.kind == MARKER_POLYGON) {
            ok &= OutputPolygon(gdc, v.data(), n);
        } else {
            hvs::tagGRECT box{v[0].x, v[0].y, v[1].x, v[1].y};
            if (part.kind <= MARKER_ELLIPSE)
                ok &= DeviceEllipse(gdc, box);
            else if (sx * sy < 0)
                // A mirror turns the sweep around: swapping the ends keeps
                // the same half of the shape filled as in world drawing.
                ok &= DevicePie(gdc, box, v[3], v[2]);
            else
                ok &= DevicePie(gdc, box, v[2], v[3]);
        }
    }
    return ok;
}

// ---- vector markers -------------------------------------------------------

int DrawVectorMarkersWorld(_GDC* gdc, int index, const hvs::tagGPOINT* centres, int count) {
    // One half size serves both directions; any difference between x and y scale comes from the
    // CTM when the parts are drawn.
    double h = gdc->markerSize / 2;
    int ok = 1;
    for (int i = 0; i < count; ++i) {
        if (!MarkerInsideClipRect(gdc, centres[i]))
            continue;
        // Each marker gets a bracket of its own, opened only after the clip test so that a skipped
        // marker opens none. If one cannot be opened the call ends with 0, and the markers before
        // it stay drawn.
        PrimitiveBracket bracket(gdc);
        if (!bracket.Ok())
            return 0;
        ok &= DrawVectorShapeWorld(gdc, index, centres[i], h, h);
    }
    return ok;
}

int HalfPixels(double h) {
    // Rounds to the nearest pixel, 2.5 to 3. The limit is tested before the cast because
    // converting a double too large for int is undefined.
    return h >= kMaxHalfPixels ? kMaxHalfPixels : static_cast<int>(h + 0.5);
}

int DrawVectorMarkersDevice(_GDC* gdc, int index, const hvs::tagGPOINT* centres, int count) {
    // Converts all centres and then switches the processor to pixels; its destructor undoes the
    // switch on every return below. Nothing may be drawn unless Ok() holds.
    DevicePixels device(gdc, centres, count);
    if (!device.Ok())
        return 0;
    // Half the marker size in pixels: a scale of 0.5 and a size of 10 give 2.5, which HalfPixels
    // makes 3.
    double hx = std::fabs(device.ScaleX() * gdc->markerSize) / 2;
    double hy = std::fabs(device.ScaleY() * gdc->markerSize) / 2;
    int ok = 1;
    for (int i = 0; i < count; ++i) {
        // The clip rectangle is compared with the world centre, not the pixel. Index i counts
        // skipped markers too, which keeps centres[i] and Pixel(i) the same marker.
        if (!MarkerInsideClipRect(gdc, centres[i]))
            continue;
        // A marker no more than one pixel wide and high would collapse to nothing much as a shape,
        // so it is drawn as a single dot, without a bracket.
        if (hx <= 0.5 && hy <= 0.5) {
            ok &= device.Dot(i);
            continue;
        }
        PrimitiveBracket bracket(gdc);
        if (!bracket.Ok())
            return 0;
        ok &= DrawVectorShapeDevice(gdc, index, device.Pixel(i), HalfPixels(hx), HalfPixels(hy));
    }
    return ok;
}

int DrawVectorMarkers(_GDC* gdc, int code, const hvs::tagGPOINT* centres, int count) {
    // Code -1 is shape 0, code -2 shape 1. A code of 0 or more gives a negative index and is
    // refused, as glyph codes do not belong here.
    int index = -code - 1;
    if (index < 0 || index > 255) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return 0;
    }
    // A code in range that has no shape succeeds and draws nothing.
    if (index >= kVectorMarkerShapes)
        return 1;
    // Set up before DevicePixels and destroyed after it, so the line and fill attributes go back
    // once the mapping is restored.
    MarkerAttributes attributes(gdc);
    if (UseDevicePixels(gdc))
        return DrawVectorMarkersDevice(gdc, index, centres, count);
    return DrawVectorMarkersWorld(gdc, index, centres, count);
}

// ---- the routing ----------------------------------------------------------

std::string CurrentFace(_GDC* gdc) {
    if (!Slots().GetTextFace)
        return "";
    // The first call, without a buffer, asks for the length. The buffer has one char to spare, and
    // the name is then cut at its first NUL, so it does not matter whether the length counted the
    // terminator.
    int32_t n = Slots().GetTextFace(gdc, nullptr);
    if (n <= 0)
        return "";
    std::string face(static_cast<size_t>(n) + 1, '\0');
    Slots().GetTextFace(gdc, face.data());
    face.resize(std::strlen(face.c_str()));
    return face;
}

bool HasSymbolTypeface(_GDC* gdc) {
    return gdc->instance->defaultSymbolTypeface[0] != '\0';
}

int ProcessorMarkers(_GDC* gdc, const hvs::tagGPOINT* centres, int count) {
    // The marker size as a length in output units: the origin and a point one marker size above it
    // go through the CTM, and subtracting them drops the translation. A uniform scale of 2 turns
    // size 5 into 10.
    hvs::tagGPOINT ends[2] = {{0, 0}, {0, gdc->markerSize}};
    TransformToOutput(gdc, ends, ends, 2);
    double size = std::hypot(ends[1].x - ends[0].x, ends[1].y - ends[0].y);
    int code = gdc->marker;
    std::string face;
    if (code >= 0) {
        face = CurrentFace(gdc);
    } else if (HasSymbolTypeface(gdc)) {
        face = gdc->instance->defaultSymbolTypeface;
        // Moves symbol codes to glyphs: -1 becomes 32 and -224 becomes 255. From -225 on there is
        // no glyph, and the call succeeds without drawing.
        code = kFirstSymbolGlyph - code;
        if (code > 255)
            return 1;
    }
    // A code still negative here means there is no symbol face. The processor then gets the
    // negative code cast to unsigned and a null face name. The pointer refers into face, which has
    // to outlive the loop.
    const char* text = code >= 0 ? face.c_str() : nullptr;
    for (int i = 0; i < count; ++i) {
        if (!MarkerInsideClipRect(gdc, centres[i]))
            continue;
        hvs::tagGPOINT at = ToOutput(gdc, centres[i]);
        PrimitiveBracket bracket(gdc);
        // Unlike the vector drawing, this stops at the first marker that fails.
        if (!bracket.Ok() || !gdc->table.PolyMarker(gdc->odc, at, static_cast<uint32_t>(code), size, text))
            return 0;
    }
    return 1;
}

// The symbol face becomes the handle's text face and stays so; the glyph is
// sized by its box for this call.
int SymbolMarkers(_GDC* gdc, const hvs::tagGPOINT* centres, int count) {
    int glyph = kFirstSymbolGlyph - gdc->marker;
    if (glyph > 255)
        return 1;
    const char* symbol = gdc->instance->defaultSymbolTypeface;
    // The face is changed only when its name differs, ignoring case. When it is already current,
    // the text attributes and pitch stay as they are.
    if (strcasecmp(CurrentFace(gdc).c_str(), symbol) != 0 && Slots().SetTextFace) {
        Slots().SetTextFace(gdc, symbol);
        Slots().SetTextAttributes(gdc, 0);
        Slots().SetTextPitchAndFamily(gdc, 0);
    }
    // The handle's own sizing method is put back after the drawing, so GetMarkerSizingMethod does
    // not show the temporary 1.
    int32_t method = gdc->markerSizingMethod;
    gdc->markerSizingMethod = 1;
    MarkerAttributes attributes(gdc);
    int ok = DrawGlyphMarkers(gdc, glyph, centres, count);
    gdc->markerSizingMethod = method;
    return ok;
}

int32_t PolyMarker(GDCHANDLE h, const hvs::tagGPOINT* centres, int32_t count) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    // An empty call succeeds before the pointer is looked at, so null centres are allowed with a
    // count of 0.
    if (count == 0)
        return 1;
    if (count < 0 || !centres || !FiniteCentres(centres, count) || !std::isfinite(gdc->markerSize)) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return 0;
    }
    // The order of the routes decides who draws: the processor if it has the call and the
    // capability, then glyphs of the text face for codes from 0 up, then the symbol face for
    // negative codes, and last the vector shapes when no symbol face is set.
    if (gdc->table.PolyMarker && Caps(gdc, HVOCAPS_MARKERS))
        return ProcessorMarkers(gdc, centres, count);
    if (gdc->marker >= 0) {
        MarkerAttributes attributes(gdc);
        return DrawGlyphMarkers(gdc, gdc->marker, centres, count);
    }
    if (HasSymbolTypeface(gdc))
        return SymbolMarkers(gdc, centres, count);
    return DrawVectorMarkers(gdc, gdc->marker, centres, count);
}

int32_t Point(GDCHANDLE h, hvs::tagGPOINT centre) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    // Without a processor point, the current marker is drawn at the centre, with its code, size
    // and attributes. PolyMarker makes its own check for finite values, so the one below serves
    // only the direct route.
    if (!gdc->table.Point || !Caps(gdc, HVOCAPS_POINTS))
        return PolyMarker(gdc, &centre, 1);
    if (!FiniteCentres(&centre, 1)) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return 0;
    }
    // The direct route reads neither the marker attributes nor the clip rectangle kept in the
    // handle.
    hvs::tagGPOINT at = ToOutput(gdc, centre);
    PrimitiveBracket bracket(gdc);
    return bracket.Ok() ? gdc->table.Point(gdc->odc, at) : 0;
}

// ---- attributes -----------------------------------------------------------

int32_t SetMarker(GDCHANDLE h, int32_t code) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    // A code out of range is reported and the previous marker stays set.
    if (code < kMinMarker || code > kMaxMarker) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return 0;
    }
    gdc->marker = code;
    return 1;
}

int32_t GetMarker(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    // 0 for a bad handle is also a valid marker code, so the result alone does not show the
    // failure.
    return gdc ? gdc->marker : 0;
}

int32_t SetMarkerSize(GDCHANDLE h, double size) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    // Any value is stored; PolyMarker refuses a size that is not finite when it comes to draw.
    gdc->markerSize = size;
    return 1;
}

double GetMarkerSize(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    return gdc ? gdc->markerSize : 0.0;
}

// Only 1 and 2 can be set, so a getter's 0 for a bad handle or a missing instance cannot be
// mistaken for a method set here.
bool KnownSizingMethod(int32_t method) {
    return method == 1 || method == 2;
}

int32_t SetMarkerSizingMethod(GDCHANDLE h, int32_t method) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || !KnownSizingMethod(method))
        return 0;
    gdc->markerSizingMethod = method;
    return 1;
}

int32_t GetMarkerSizingMethod(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    return gdc ? gdc->markerSizingMethod : 0;
}

int32_t SetDefaultMarkerSizingMethod(int32_t method) {
    ImaInstance* inst = RequireInstance();
    if (!inst || !KnownSizingMethod(method))
        return 0;
    // Changes the instance's default only; handles that exist keep the method stored in them.
    inst->defaultMarkerSizingMethod = method;
    return 1;
}

int32_t GetDefaultMarkerSizingMethod() {
    ImaInstance* inst = RequireInstance();
    return inst ? inst->defaultMarkerSizingMethod : 0;
}

} // namespace

// ---- shared with the glyph markers -----------------------------------------

MarkerAttributes::MarkerAttributes(_GDC* gdc)
    : gdc_(gdc), lineColour_(Slots().GetLineColor(gdc)), lineStyle_(GetLineStyle(gdc)),
      lineWidth_(Slots().GetLineWidth(gdc)), fillColour_(Slots().GetFillColor(gdc)),
      fillStyle_(GetFillStyle(gdc)) {
    // All five attributes are saved before this test because the destructor writes them back in
    // either case. With the flag set, markers keep the handle's line and fill.
    if (gdc->instance->markerAttribsFromLineAndFill)
        return;
    uint32_t colour = MarkerTextColour(gdc);
    Slots().SetLineColor(gdc, colour);
    Slots().SetFillColor(gdc, colour);
    SetLineStyle(gdc, 0);
    Slots().SetLineWidth(gdc, 0);
    SetFillStyle(gdc, 1);
}

MarkerAttributes::~MarkerAttributes() {
    Slots().SetLineColor(gdc_, lineColour_);
    SetLineStyle(gdc_, lineStyle_);
    Slots().SetLineWidth(gdc_, lineWidth_);
    Slots().SetFillColor(gdc_, fillColour_);
    SetFillStyle(gdc_, fillStyle_);
}

// Tests only the centre: a marker centred on the edge or just inside is drawn whole, one centred
// just outside not at all. The min and max allow a rectangle whose edges are given in reverse.
bool MarkerInsideClipRect(_GDC* gdc, const hvs::tagGPOINT& c) {
    if (!gdc->clipRect)
        return true;
    const hvs::tagGRECT& r = gdc->clipRectSet;
    return c.x >= std::min(r.left, r.right) && c.x <= std::max(r.left, r.right) &&
           c.y >= std::min(r.top, r.bottom) && c.y <= std::max(r.top, r.bottom);
}

bool UseDevicePixels(_GDC* gdc) {
    // Pixel drawing needs axes that stay horizontal and vertical. A CTM with m[0][0] = -1 and no
    // rotation terms has angle pi and goes to world drawing; one mirrored only in y has angle 0
    // and qualifies.
    return Caps(gdc, HVOCAPS_DEVICE_COORDS) && std::fabs(GetRotationAngle(&gdc->ctm)) < kAxisAlignedAngle &&
           !HasSkewOrPerspective(&gdc->ctm) && !gdc->pathOpen;
}

DevicePixels::DevicePixels(_GDC* gdc, const hvs::tagGPOINT* centres, int count) : gdc_(gdc) {
    // The centres and the clip region must be converted while the caller's map mode, window and
    // viewport are in force. After Switch, LogToDev would no longer give their pixels.
    if (!Convert(centres, count))
        return;
    clipping_ = IsClipPolygonActive(gdc_);
    CImaPolygon region;
    if (clipping_ && !PixelClipRegion(region)) {
        ImaReportError(SEV_ERROR, MSG_NO_GLOBAL_MEMORY);
        clipping_ = false;
        return;
    }
    ok_ = Switch();
    if (ok_ && clipping_) {
        // The handle's own clip objects are set aside and its pointers cleared, so SetClipPolygon
        // works on the pixel region without touching them. Restore deletes what was put there and
        // brings these back.
        ownClipPolygon_ = gdc_->clipPolygon;
        ownLineClipper_ = gdc_->lineClipper;
        gdc_->clipPolygon = nullptr;
        gdc_->lineClipper = nullptr;
        ok_ = Slots().SetClipPolygon(gdc_, &region) != 0;
    }
}

DevicePixels::~DevicePixels() {
    if (switched_)
        Restore();
}

bool DevicePixels::Convert(const hvs::tagGPOINT* centres, int count) {
    try {
        pixels_.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        ImaReportError(SEV_INTERNAL, MSG_NO_GLOBAL_MEMORY);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        hvs::tagGPOINT p = ToOutput(gdc_, centres[i]);
        // Written as a negated test so that NaN, which fails every comparison, is refused too.
        if (!(std::fabs(p.x) < kLargestPixel && std::fabs(p.y) < kLargestPixel)) {
            ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
            return false;
        }
        pixels_[static_cast<size_t>(i)] = {static_cast<int32_t>(std::lround(p.x)),
                                           static_cast<int32_t>(std::lround(p.y))};
    }
    // Converts in place, straight through the processor's table. Without a LogToDev entry the
    // conversion fails and no marker is drawn.
    return HVO_SLOT(gdc_, LogToDev) && gdc_->table.LogToDev(gdc_->odc, pixels_.data(), pixels_.data(), count);
}

// The clip region in pixels: the device clip box cut by the clip polygon, or
// the polygon alone without a box.
bool DevicePixels::PixelClipRegion(CImaPolygon& region) {
    RECT box{};
    bool hasBox = DeviceClipBox(gdc_, &box);
    bool hasPolygon = gdc_->clipPolygon && gdc_->clipPolygon->GetNumContours() > 0;
    if (hasBox) {
        // Box and polygon are cut in logical units, and only the outcome is converted to pixels
        // below.
        region = CImaPolygon(box);
        if (hasPolygon && !region.Intersection(*gdc_->clipPolygon))
            return false;
    } else if (hasPolygon) {
        region = *gdc_->clipPolygon;
    }
    std::vector<POINT> points;
    std::vector<int> counts;
    // An empty region counts as failure, like a failed step.
    if (!region.GetPolyPolygon(points, counts, false) || counts.empty())
        return false;
    if (!HVO_SLOT(gdc_, LogToDev) ||
        !gdc_->table.LogToDev(gdc_->odc, points.data(), points.data(), static_cast<int32_t>(points.size())))
        return false;
    region = CImaPolygon(points.data(), counts.data(), static_cast<int>(counts.size()));
    return region.GetNumContours() > 0;
}

namespace {
double PixelScale(int32_t viewport, double m, int32_t window) {
    // Pixels per world unit, without sign: a viewport of 200 over a window of 100 with m = 2 gives
    // 4. Multiplying by the double first avoids integer division. A zero window extent leaves the
    // CTM's factor alone.
    return window == 0 ? std::fabs(m) : std::fabs(viewport * m / window);
}
} // namespace

bool DevicePixels::Switch() {
    const IMAFNTAB& t = Slots();
    // Everything Restore needs, and the extents for the scales, must be read before the mode
    // changes below.
    mapMode_ = t.GetMapMode(gdc_);
    t.GetWindow(gdc_, &windowOrigin_, &windowExtent_);
    t.GetViewport(gdc_, &viewportOrigin_, &viewportExtent_);
    scaleX_ = PixelScale(viewportExtent_.x, gdc_->ctm.m[0][0], windowExtent_.x);
    scaleY_ = PixelScale(viewportExtent_.y, gdc_->ctm.m[1][1], windowExtent_.y);
    // Set before the first change, so the destructor restores the mapping even if a later step of
    // the constructor fails.
    switched_ = true;
    // SetMapMode answers the mode before, 0 included: no answer here says
    // the switch failed.
    POINT zero{0, 0};
    t.SetMapMode(gdc_, 1);
    t.SetWindow(gdc_, &zero, nullptr);
    t.SetViewport(gdc_, &zero, nullptr);
    return true;
}

void DevicePixels::Restore() {
    const IMAFNTAB& t = Slots();
    // The mode goes back before the extents: in Windows GDI, extents set under a fixed map mode
    // are ignored.
    t.SetMapMode(gdc_, mapMode_);
    t.SetWindow(gdc_, &windowOrigin_, &windowExtent_);
    t.SetViewport(gdc_, &viewportOrigin_, &viewportExtent_);
    if (!clipping_)
        return;
    // These are the objects made for the pixel region, or null if setting it failed, which delete
    // accepts.
    delete gdc_->clipPolygon;
    delete gdc_->lineClipper;
    gdc_->clipPolygon = ownClipPolygon_;
    gdc_->lineClipper = ownLineClipper_;
    // The processor still holds the pixel region, so it is told directly of the handle's polygon,
    // or of an empty one if there was none. This comes after the mapping is back because that
    // polygon is in logical units.
    if (gdc_->table.SetClipPolygon) {
        CImaPolygon empty;
        gdc_->table.SetClipPolygon(gdc_->odc, ownClipPolygon_ ? ownClipPolygon_ : &empty);
    }
}

int DevicePixels::Dot(int i) const {
    // A line that starts and ends on the same pixel. It relies on the switched mapping, where
    // logical units are pixels.
    POINT dot[2] = {Pixel(i), Pixel(i)};
    return Slots().PolylineLog(gdc_, dot, 2);
}

void FillMarkerSlots(IMAFNTAB& t) {
    t.PolyMarker = PolyMarker;
    t.SetMarker = SetMarker;
    t.GetMarker = GetMarker;
    t.SetMarkerSize = SetMarkerSize;
    t.GetMarkerSize = GetMarkerSize;
    t.SetDefaultMarkerSizingMethod = SetDefaultMarkerSizingMethod;
    t.GetDefaultMarkerSizingMethod = GetDefaultMarkerSizingMethod;
    t.SetMarkerSizingMethod = SetMarkerSizingMethod;
    t.GetMarkerSizingMethod = GetMarkerSizingMethod;
    t.Point = Point;
}

} // namespace drawcore
