// Bitmaps: a device-independent bitmap or a toolbase image drawn into a
// world rectangle. drawcore never touches the pixels: it picks the
// processor's plain or transformed bitmap slot, narrows the source rectangle
// to the clip rectangle and builds the clip polygon the processor must keep.
#include "Internal.h"

#include <cmath>
#include <cstring>
#include <new>

#include <drawcore/ImaBitmap.h>

IMADIB::IMADIB() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    size = sizeof(IMADIB);
    rasterOp = IMABMP_SRCCOPY;
}

IMADIB& IMADIB::operator=(const IMADIB& other) {
    std::memcpy(static_cast<void*>(this), &other, sizeof *this);
    return *this;
}

IMABITMAP::IMABITMAP() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    size = sizeof(IMABITMAP);
    rasterOp = IMABMP_SRCCOPY;
}

IMABITMAP& IMABITMAP::operator=(const IMABITMAP& other) {
    std::memcpy(static_cast<void*>(this), &other, sizeof *this);
    return *this;
}

namespace drawcore {

namespace {

constexpr double kPlainAngleLimit = 0.001745329252; // 0.1 degree

// What differs between the two record kinds: the plain and transformed
// slots and the words that ask for the transformed path.
struct DibKind {
    using Record = IMADIB;
    static auto Plain(_GDC* g) { return g->table.DrawDIB; }
    static auto Transformed(_GDC* g) { return g->table.DrawDIBTransformed; }
    static bool Triggers(const IMADIB& r) { return r.trigger36 != 0 || r.trigger40 != 0; }
    static constexpr const char* kPlainName = "DrawDIB";
};

struct BitmapKind {
    using Record = IMABITMAP;
    static auto Plain(_GDC* g) { return g->table.DrawHVBitmap; }
    static auto Transformed(_GDC* g) { return g->table.DrawHVBitmapTransformed; }
    static bool Triggers(const IMABITMAP& r) { return r.trigger32 != 0 || r.trigger36 != 0; }
    static constexpr const char* kPlainName = "DrawHVBitmap";
};

// Adds one half and truncates toward zero, within the int range.
int32_t RoundHalfUp(double v) {
    double r = v + 0.5;
    if (!(r == r))
        return 0;
    if (r >= 2147483647.0)
        return 2147483647;
    if (r <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int32_t>(r);
}

template <class Record> bool WantsTransformedPath(_GDC* gdc, const Record& r, bool triggers) {
    return std::fabs(GetRotationAngle(&gdc->ctm)) >= kPlainAngleLimit || HasSkewOrPerspective(&gdc->ctm) ||
           triggers || (r.flags & (IMABMP_TRANSFORMED_A | IMABMP_TRANSFORMED_B)) != 0;
}

hvs::tagGPOINT ToOutput(_GDC* gdc, double x, double y) {
    hvs::tagGPOINT in{x, y}, out{};
    TransformToOutput(gdc, &in, &out, 1);
    return out;
}

// The part of the source that lands in C, the clipped part of destination D.
template <class Record>
void NarrowSource(_GDC* gdc, Record& r, const hvs::tagGRECT& d, const hvs::tagGRECT& c) {
    hvs::tagGPOINT p0 = ToOutput(gdc, c.left, c.top);
    hvs::tagGPOINT p1 = ToOutput(gdc, c.right, c.bottom);
    double sx = r.srcWidth / std::fabs(d.right - d.left);
    double sy = r.srcHeight / std::fabs(d.top - d.bottom);
    r.srcX += RoundHalfUp(sx * std::fabs(p0.x > p1.x ? c.right - d.right : c.left - d.left));
    r.srcY += RoundHalfUp(sy * std::fabs(p0.y > p1.y ? c.top - d.top : c.bottom - d.bottom));
    r.srcWidth = RoundHalfUp(sx * std::fabs(c.right - c.left));
    r.srcHeight = RoundHalfUp(sy * std::fabs(c.bottom - c.top));
}

// The world rectangle's corners in output coordinates as one contour.
CImaPolygon OutputCorners(_GDC* gdc, const hvs::tagGRECT& rect) {
    hvs::GPoint2 corners[4];
    static_cast<const hvs::GRect&>(rect).GetCorners(corners);
    hvs::tagGPOINT out[4];
    TransformToOutput(gdc, corners, out, 4);
    return CImaPolygon(out, 4);
}

bool HasContours(const CImaPolygon* p) {
    return p && p->GetNumContours() > 0;
}

// The clip a plain draw must still respect: the device box within the
// handle's clip polygon, or that polygon alone.
CImaPolygon ActiveClip(_GDC* gdc) {
    RECT box{};
    if (gdc->table.GetDeviceClipBox && gdc->table.GetDeviceClipBox(gdc->odc, &box)) {
        CImaPolygon p(box);
        if (HasContours(gdc->clipPolygon))
            p.Intersection(*gdc->clipPolygon);
        return p;
    }
    return gdc->clipPolygon ? *gdc->clipPolygon : CImaPolygon();
}

template <class Kind> int32_t PlainPath(_GDC* gdc, typename Kind::Record& r, hvs::tagGRECT dest) {
    auto plain = Kind::Plain(gdc);
    if (!plain)
        return NullSlot(Kind::kPlainName), 0;
    if (gdc->clipRect) {
        hvs::tagGRECT c = dest;
        if (!IntersectRects(&c, &gdc->clipRectSet))
            return 1;
        NarrowSource(gdc, r, dest, c);
        dest = c;
    }
    if (IsClipPolygonActive(gdc) && !(Caps(gdc, HVOCAPS_CLIPS) & HVO_CLIPS_BITMAPS)) {
        CImaPolygon clip = ActiveClip(gdc);
        auto transformed = Kind::Transformed(gdc);
        return transformed ? transformed(gdc->odc, &gdc->ctm, &dest, &r, &clip) : 1;
    }
    hvs::tagGRECT out{};
    TransformToOutput(gdc, reinterpret_cast<const hvs::tagGPOINT*>(&dest),
                      reinterpret_cast<hvs::tagGPOINT*>(&out), 2);
    static_cast<hvs::GRect&>(out).NormalizeYDown();
    return plain(gdc->odc, &out, &r);
}

template <class Kind>
int32_t TransformedPath(_GDC* gdc, typename Kind::Record& r, const hvs::tagGRECT& dest) {
    auto transformed = Kind::Transformed(gdc);
    if (!gdc->clipRect)
        return transformed ? transformed(gdc->odc, &gdc->ctm, &dest, &r, gdc->clipPolygon) : 1;
    hvs::tagGRECT c = dest;
    if (!IntersectRects(&c, &gdc->clipRectSet))
        return 1;
    CImaPolygon clip = OutputCorners(gdc, c);
    if (HasContours(gdc->clipPolygon))
        clip.Intersection(*gdc->clipPolygon);
    return transformed ? transformed(gdc->odc, &gdc->ctm, &dest, &r, &clip) : 1;
}

template <class Kind>
int32_t DrawWorker(_GDC* gdc, const hvs::tagGRECT* dest, const typename Kind::Record* caller) {
    typename Kind::Record r;
    if (!dest || !caller || caller->size != static_cast<int32_t>(sizeof r)) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return 0;
    }
    r = *caller;
    if (Caps(gdc, HVOCAPS_BITMAPS) == 0)
        return 1;
    // An empty destination has no scale to narrow the source by.
    if (dest->left == dest->right || dest->top == dest->bottom)
        return 1;
    try {
        if (WantsTransformedPath(gdc, r, Kind::Triggers(r)))
            return TransformedPath<Kind>(gdc, r, *dest);
        return PlainPath<Kind>(gdc, r, *dest);
    } catch (const std::bad_alloc&) {
        ImaReportError(SEV_INTERNAL, MSG_NO_GLOBAL_MEMORY);
    } catch (...) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
    }
    return 0;
}

template <class Kind>
int32_t DrawAny(GDCHANDLE h, const hvs::tagGRECT* dest, const typename Kind::Record* record) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    return DrawWorker<Kind>(gdc, dest, record);
}

} // namespace

int32_t DrawDIB(GDCHANDLE gdc, const hvs::tagGRECT* destination, const IMADIB* dib) {
    return DrawAny<DibKind>(gdc, destination, dib);
}

int32_t DrawHVBitmap(GDCHANDLE gdc, const hvs::tagGRECT* destination, IMABITMAP* bitmap) {
    return DrawAny<BitmapKind>(gdc, destination, bitmap);
}

void FillBitmapSlots(IMAFNTAB& t) {
    t.DrawDIB = DrawDIB;
    t.DrawHVBitmap = DrawHVBitmap;
}

} // namespace drawcore
