// Map modes, coordinate conversion, regions and clipping.
#include "Dc.h"
#include "MetafileInternal.h"

#include <platform/gdi/Gdi.h>

#include <algorithm>
#include <cstring>

namespace plat::gdi {

namespace {

// Logical units per inch of the metric modes.
int64_t UnitsPerInch(int mode) {
    // The results are logical units in 25.4 mm, so tenths of a millimetre give 254. Zero marks a
    // mode without a fixed unit, and SetMapMode relies on it to reach its isotropic case.
    switch (mode) {
    case MM_LOMETRIC:
        return 254;
    case MM_HIMETRIC:
        return 2540;
    case MM_LOENGLISH:
        return 100;
    case MM_HIENGLISH:
        return 1000;
    case MM_TWIPS:
        return 1440;
    default:
        return 0;
    }
}

// The isotropic mode keeps one scale on both axes by shrinking the viewport
// extent of the axis that would scale more.
void MakeIsotropic(DcState& s) {
    if (s.mapMode != MM_ISOTROPIC)
        return;
    int64_t wx = s.windowExt.cx, wy = s.windowExt.cy, vx = s.viewportExt.cx, vy = s.viewportExt.cy;
    if (!wx || !wy || !vx || !vy)
        return;
    // Compares |vx|/|wx| with |vy|/|wy| by cross-multiplying, which avoids fractions. With a
    // window of 100 by 100 and a viewport of 200 by 100, sx is 20000 and sy 10000, so the viewport
    // width shrinks to 100. The sign is put back afterwards, so a flipped axis stays flipped.
    Int128 sx = Int128(std::llabs(vx)) * std::llabs(wy), sy = Int128(std::llabs(vy)) * std::llabs(wx);
    if (sx > sy) {
        int64_t nx = DivRound(Int128(std::llabs(vy)) * std::llabs(wx), std::llabs(wy));
        s.viewportExt.cx = ClampToInt32(vx < 0 ? -nx : nx);
    } else if (sy > sx) {
        int64_t ny = DivRound(Int128(std::llabs(vx)) * std::llabs(wy), std::llabs(wx));
        s.viewportExt.cy = ClampToInt32(vy < 0 ? -ny : ny);
    }
}

bool Scalable(const DcState& s) {
    return s.mapMode == MM_ISOTROPIC || s.mapMode == MM_ANISOTROPIC;
}

// The DC's whole device area as a region in device coordinates.
Region DeviceArea(const DcObject& dc) {
    const Surface* s = dc.DrawSurface();
    if (!s)
        return Region::FromRect(0, 0, dc.device.width, dc.device.height);
    // The origin is the surface point where device (0, 0) lies, so the surface's edges shift the
    // other way: on a surface 640 pixels wide with origin x 100, the area runs from -100 to 540.
    return Region::FromRect(-int64_t(dc.origin.x), -int64_t(dc.origin.y), int64_t(s->Width()) - dc.origin.x,
                            int64_t(s->Height()) - dc.origin.y);
}

// The region a DC draws into, in device coordinates.
Region EffectiveClip(const DcObject& dc) {
    Region r = DeviceArea(dc);
    if (dc.visible) {
        // The visible region is kept in surface coordinates, so a copy is shifted before it is
        // combined. The DC's own clip is already in device coordinates.
        Region v = *dc.visible;
        v.Offset(-int64_t(dc.origin.x), -int64_t(dc.origin.y));
        r = Region::Combine(r, v, RGN_AND);
    }
    if (dc.state.clip)
        r = Region::Combine(r, *dc.state.clip, RGN_AND);
    return r;
}

// The box (device coordinates) and the type of the DC's clip. On a surface
// the surface clip the drawing calls keep answers, without region arithmetic.
int ClipBoxAndType(const DcObject& dc, RECT& box) {
    if (!dc.DrawSurface()) {
        Region clip = EffectiveClip(dc);
        box = clip.Box();
        return clip.Type();
    }
    Target t;
    BuildTarget(dc, t);
    if (t.Empty()) {
        box = RECT{0, 0, 0, 0};
        return NULLREGION;
    }
    box = RECT{
        ClampToInt32(int64_t(t.box.left) - dc.origin.x), ClampToInt32(int64_t(t.box.top) - dc.origin.y),
        ClampToInt32(int64_t(t.box.right) - dc.origin.x), ClampToInt32(int64_t(t.box.bottom) - dc.origin.y)};
    return t.rectangular ? SIMPLEREGION : COMPLEXREGION;
}

int ClipType(const DcObject& dc) {
    RECT box;
    return ClipBoxAndType(dc, box);
}

// A logical rectangle in device coordinates, ordered.
void DeviceRect(const DcObject& dc, int64_t l, int64_t t, int64_t r, int64_t b, int64_t out[4]) {
    Xform x = MakeXform(dc);
    // Must match LPtoDP and PtVisible, which clear the same two fields; otherwise points and
    // rectangles would be tested in different coordinates.
    x.ox = x.oy = 0;
    out[0] = x.X(l);
    out[1] = x.Y(t);
    out[2] = x.X(r);
    out[3] = x.Y(b);
    // A negative extent reverses the edges. In MM_LOENGLISH at 96 dpi with zero origins, logical
    // top 0 and bottom 100 become 0 and -96, which are swapped to -96 and 0.
    if (out[0] > out[2])
        std::swap(out[0], out[2]);
    if (out[1] > out[3])
        std::swap(out[1], out[3]);
}

// Changes the DC's clip and returns the type of the effective clip, not just of the stored one.
// Copying a null region removes the clip; in the other modes null is an error and changes nothing.
// A DC without a clip counts as clipped to its device area: on 100 by 100 pixels, RGN_DIFF with
// (0, 0, 50, 100) leaves (50, 0, 100, 100).
int CombineClip(DcObject& dc, const Region* region, int mode) {
    if (mode == RGN_COPY) {
        if (region)
            dc.state.clip = *region;
        else
            dc.state.clip.reset();
        return ClipType(dc);
    }
    if (!region)
        return ERROR;
    Region current = dc.state.clip ? *dc.state.clip : DeviceArea(dc);
    dc.state.clip = Region::Combine(current, *region, mode);
    return ClipType(dc);
}

} // namespace

} // namespace plat::gdi

namespace plat {

using namespace gdi;

// Returns the previous mode, or 0 for a bad handle or mode. MM_TEXT resets both extents to 1, the
// metric modes derive them from the device's resolution, and MM_ANISOTROPIC keeps what the
// previous mode left. The origins are not touched.
int SetMapMode(HDC hdc, int mode) {
    // A recorder, where the DC has one, receives the caller's own arguments before the DC's state
    // changes. The other state setters below keep the same order.
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::SetMapMode, {mode});
    auto dc = LookupDc(hdc);
    if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    DcState& s = dc->state;
    int old = s.mapMode;
    s.mapMode = mode;
    if (mode == MM_TEXT) {
        s.windowExt = SIZE{1, 1};
        s.viewportExt = SIZE{1, 1};
    } else if (int64_t units = UnitsPerInch(mode)) {
        // One inch of logical units maps to one inch of pixels, and the negative height makes y
        // grow upwards. In MM_LOENGLISH at 96 dpi, with zero origins, logical (100, 100) becomes
        // device (96, -96).
        s.windowExt = SIZE{int32_t(units), int32_t(units)};
        s.viewportExt = SIZE{dc->device.dpiX, -dc->device.dpiY};
    } else if (mode == MM_ISOTROPIC && old != MM_ANISOTROPIC && old != MM_ISOTROPIC) {
        // From a fixed mode the extents stay; the isotropic rule then applies.
        MakeIsotropic(s);
    }
    return old;
}

int GetMapMode(HDC hdc) {
    auto dc = LookupDc(hdc);
    return dc ? dc->state.mapMode : 0;
}

namespace {

// The window or the viewport extent: kept as it is outside the scalable map
// modes, never zero, and evened out under MM_ISOTROPIC.
BOOL SetExtent(HDC hdc, SIZE DcState::*extent, int x, int y, SIZE* old) {
    auto dc = LookupDc(hdc);
    if (!dc)
        return FALSE;
    DcState& s = dc->state;
    // The old extent is reported before the checks below, so the caller gets it even when the new
    // one is ignored or refused.
    if (old)
        *old = s.*extent;
    if (!Scalable(s))
        return TRUE;
    // DPtoLP divides by the viewport extent and MakeIsotropic by the window extent, so zero is
    // refused for both.
    if (x == 0 || y == 0)
        return FALSE;
    s.*extent = SIZE{x, y};
    MakeIsotropic(s);
    return TRUE;
}

} // namespace

BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::SetWindowExt, {x, y});
    return SetExtent(hdc, &DcState::windowExt, x, y, old);
}

BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::SetViewportExt, {x, y});
    return SetExtent(hdc, &DcState::viewportExt, x, y, old);
}

BOOL GetWindowExtEx(HDC hdc, SIZE* extent) {
    auto dc = LookupDc(hdc);
    if (!dc || !extent)
        return FALSE;
    *extent = dc->state.windowExt;
    return TRUE;
}

BOOL GetViewportExtEx(HDC hdc, SIZE* extent) {
    auto dc = LookupDc(hdc);
    if (!dc || !extent)
        return FALSE;
    *extent = dc->state.viewportExt;
    return TRUE;
}

namespace {

// Multiplies the extent by xNum/xDenom and yNum/yDenom, so 100 with 3/2 becomes 150. As in
// SetExtent, the fixed modes succeed without a change. Both axes are computed before either is
// stored, so one refused axis leaves the whole extent as it was.
BOOL ScaleExtent(HDC hdc, SIZE DcState::*field, int xNum, int xDenom, int yNum, int yDenom, SIZE* old) {
    auto dc = LookupDc(hdc);
    if (!dc)
        return FALSE;
    DcState& s = dc->state;
    if (old)
        *old = s.*field;
    if (!Scalable(s))
        return TRUE;
    if (!xDenom || !yDenom)
        return FALSE;
    int32_t x = ClampToInt32(DivRound(Int128((s.*field).cx) * xNum, xDenom));
    int32_t y = ClampToInt32(DivRound(Int128((s.*field).cy) * yNum, yDenom));
    // A small extent can round to zero, as 1 scaled by 1/3 does.
    if (!x || !y)
        return FALSE;
    s.*field = SIZE{x, y};
    MakeIsotropic(s);
    return TRUE;
}

} // namespace

BOOL ScaleViewportExtEx(HDC hdc, int xNum, int xDenom, int yNum, int yDenom, SIZE* old) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::ScaleViewportExt, {xNum, xDenom, yNum, yDenom});
    return ScaleExtent(hdc, &DcState::viewportExt, xNum, xDenom, yNum, yDenom, old);
}

BOOL ScaleWindowExtEx(HDC hdc, int xNum, int xDenom, int yNum, int yDenom, SIZE* old) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::ScaleWindowExt, {xNum, xDenom, yNum, yDenom});
    return ScaleExtent(hdc, &DcState::windowExt, xNum, xDenom, yNum, yDenom, old);
}

BOOL LPtoDP(HDC hdc, POINT* points, int count) {
    auto dc = LookupDc(hdc);
    if (!dc || (!points && count > 0) || count < 0)
        return FALSE;
    Xform x = MakeXform(*dc);
    x.ox = x.oy = 0;
    for (int i = 0; i < count; ++i)
        points[i] = POINT{ClampToInt32(x.X(points[i].x)), ClampToInt32(x.Y(points[i].y))};
    return TRUE;
}

BOOL DPtoLP(HDC hdc, POINT* points, int count) {
    auto dc = LookupDc(hdc);
    if (!dc || (!points && count > 0) || count < 0)
        return FALSE;
    const DcState& s = dc->state;
    for (int i = 0; i < count; ++i) {
        // Takes off the viewport origin, scales by window over viewport extent, then adds the
        // window origin. In MM_LOENGLISH at 96 dpi with zero origins, device (48, 48) becomes
        // logical (50, -50). Because of rounding, a round trip through LPtoDP need not return the
        // same point.
        int64_t lx =
            DivRound(Int128(int64_t(points[i].x) - s.viewportOrg.x) * s.windowExt.cx, s.viewportExt.cx) +
            s.windowOrg.x;
        int64_t ly =
            DivRound(Int128(int64_t(points[i].y) - s.viewportOrg.y) * s.windowExt.cy, s.viewportExt.cy) +
            s.windowOrg.y;
        points[i] = POINT{ClampToInt32(lx), ClampToInt32(ly)};
    }
    return TRUE;
}

// Regions.

namespace {

HRGN NewRegion(Region r) {
    auto o = std::make_shared<RegionObject>();
    o->region = std::move(r);
    return NewHandle<HRGN>(o);
}

// Regions keep a band per row of a curved or slanted shape; taller shapes
// than this are refused rather than built.
constexpr int64_t kMaxShapeRows = int64_t(1) << 20;

bool RowsWithinLimit(const POINT* points, size_t n) {
    if (n == 0)
        return true;
    int64_t lo = points[0].y, hi = points[0].y;
    for (size_t i = 1; i < n; ++i) {
        lo = std::min<int64_t>(lo, points[i].y);
        hi = std::max<int64_t>(hi, points[i].y);
    }
    return hi - lo <= kMaxShapeRows;
}

// `points` holds the polygons end to end: counts {3, 4} mean points 0 to 2, then 3 to 6. Callers
// must check the counts first, since a negative one would become a huge size_t. The filler's spans
// are collected instead of drawn and become the region.
Region PolygonRegion(const POINT* points, const int* counts, int polygons, int mode) {
    std::vector<FixPoint> pts;
    std::vector<int> cs;
    size_t total = 0;
    for (int i = 0; i < polygons; ++i) {
        cs.push_back(counts[i]);
        total += size_t(counts[i]);
    }
    pts.reserve(total);
    for (size_t i = 0; i < total; ++i)
        pts.push_back(FixPoint{int64_t(points[i].x) * kFix, int64_t(points[i].y) * kFix});
    CollectSink sink;
    FillPolygons(pts, cs, mode == WINDING, INT32_MIN, INT32_MAX, sink);
    return Region::FromSpans(std::move(sink.spans));
}

Region RoundRegion(int64_t l, int64_t t, int64_t r, int64_t b, int64_t w, int64_t h) {
    // Region shapes follow the filled figure: right and bottom exclusive.
    RoundBox box = MakeRoundBox(l, t, r, b, w, h);
    CollectSink sink;
    FillRoundBox(box, INT32_MIN, INT32_MAX, sink);
    return Region::FromSpans(std::move(sink.spans));
}

} // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    return NewRegion(Region::FromRect(left, top, right, bottom));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    // The difference is taken in 64 bits because bottom - top could overflow int, and llabs holds
    // an upside-down rectangle to the same limit.
    if (std::llabs(int64_t(bottom) - top) > kMaxShapeRows)
        return nullptr;
    return NewRegion(RoundRegion(left, top, right, bottom, int64_t(right) - left, int64_t(bottom) - top));
}

HRGN CreateEllipticRgnIndirect(const RECT* rect) {
    return rect ? CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
    // A corner height of zero leaves no curved rows, so the row limit does not apply to it.
    if (std::llabs(int64_t(bottom) - top) > kMaxShapeRows && height != 0)
        return nullptr;
    return NewRegion(RoundRegion(left, top, right, bottom, width, height));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int mode) {
    if (!points || count < 2 || (mode != ALTERNATE && mode != WINDING) ||
        !RowsWithinLimit(points, size_t(count)))
        return nullptr;
    return NewRegion(PolygonRegion(points, &count, 1, mode));
}

HRGN CreatePolyPolygonRgn(const POINT* points, const int* counts, int polygons, int mode) {
    if (!points || !counts || polygons <= 0 || (mode != ALTERNATE && mode != WINDING))
        return nullptr;
    size_t total = 0;
    // The counts are checked before the points are scanned, because their sum decides how far
    // `points` is read.
    for (int i = 0; i < polygons; ++i) {
        if (counts[i] < 2)
            return nullptr;
        total += size_t(counts[i]);
    }
    if (!RowsWithinLimit(points, total))
        return nullptr;
    return NewRegion(PolygonRegion(points, counts, polygons, mode));
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
    auto d = LookupRegion(dest), a = LookupRegion(src1);
    if (!d || !a || mode < RGN_AND || mode > RGN_COPY)
        return ERROR;
    // RGN_COPY uses only the first source, so src2 is not looked up and may be null. `dest` must
    // already be a region, and may also be one of the sources, since the result is computed before
    // it is assigned.
    if (mode == RGN_COPY) {
        d->region = a->region;
        return d->region.Type();
    }
    auto b = LookupRegion(src2);
    if (!b)
        return ERROR;
    d->region = Region::Combine(a->region, b->region, mode);
    return d->region.Type();
}

BOOL EqualRgn(HRGN a, HRGN b) {
    auto ra = LookupRegion(a), rb = LookupRegion(b);
    if (!ra || !rb)
        return ERROR;
    return ra->region == rb->region ? TRUE : FALSE;
}

int OffsetRgn(HRGN region, int dx, int dy) {
    auto r = LookupRegion(region);
    if (!r)
        return ERROR;
    r->region.Offset(dx, dy);
    return r->region.Type();
}

int GetRgnBox(HRGN region, RECT* box) {
    auto r = LookupRegion(region);
    if (!r || !box)
        return ERROR;
    *box = r->region.Box();
    return r->region.Type();
}

BOOL PtInRegion(HRGN region, int x, int y) {
    auto r = LookupRegion(region);
    return r && r->region.Contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN region, const RECT* rect) {
    auto r = LookupRegion(region);
    if (!r || !rect)
        return FALSE;
    RECT n{std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
           std::max(rect->left, rect->right), std::max(rect->top, rect->bottom)};
    return r->region.Intersects(n) ? TRUE : FALSE;
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    auto r = LookupRegion(region);
    if (!r)
        return FALSE;
    r->region = Region::FromRect(left, top, right, bottom);
    return TRUE;
}

// Call it with null `rects` to learn the count, then with a buffer of at least that capacity. If
// the buffer is too small, nothing is written and the result is 0, the same as for a bad handle.
int GetRegionRects(HRGN region, RECT* rects, int capacity) {
    auto r = LookupRegion(region);
    if (!r)
        return 0;
    std::vector<RECT> all = r->region.Rects();
    if (!rects)
        return int(all.size());
    if (capacity < int(all.size()))
        return 0;
    std::copy(all.begin(), all.end(), rects);
    return int(all.size());
}

// Clipping.

int SelectClipRgn(HDC hdc, HRGN region) {
    return ExtSelectClipRgn(hdc, region, RGN_COPY);
}

int ExtSelectClipRgn(HDC hdc, HRGN region, int mode) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->SelectClip(region, mode);
    auto dc = LookupDc(hdc);
    if (!dc || mode < RGN_AND || mode > RGN_COPY)
        return ERROR;
    std::shared_ptr<RegionObject> r;
    // A null region goes on to CombineClip, which removes the clip under RGN_COPY and fails
    // otherwise. A handle that is not a region must fail here, or it would pass for null and drop
    // the clip.
    if (region) {
        r = LookupRegion(region);
        if (!r)
            return ERROR;
    }
    return CombineClip(*dc, r ? &r->region : nullptr, mode);
}

// Returns -1 for a bad handle, 0 when the DC has no clip of its own, and 1 after storing that clip
// in `region`, which is otherwise left alone. The visible region and device area play no part,
// unlike in GetClipBox.
int GetClipRgn(HDC hdc, HRGN region) {
    auto dc = LookupDc(hdc);
    auto r = LookupRegion(region);
    if (!dc || !r)
        return -1;
    if (!dc->state.clip)
        return 0;
    r->region = *dc->state.clip;
    return 1;
}

int GetClipBox(HDC hdc, RECT* box) {
    auto dc = LookupDc(hdc);
    if (!dc || !box)
        return ERROR;
    RECT b;
    const int type = ClipBoxAndType(*dc, b);
    // Conversion can reverse the corners where an extent is negative. In MM_LOENGLISH at 96 dpi
    // with zero origins, device (0, 0, 96, 96) gives (0, 0) and (100, -100), reordered to (0,
    // -100, 100, 0).
    POINT pts[2] = {{b.left, b.top}, {b.right, b.bottom}};
    DPtoLP(hdc, pts, 2);
    *box = RECT{std::min(pts[0].x, pts[1].x), std::min(pts[0].y, pts[1].y), std::max(pts[0].x, pts[1].x),
                std::max(pts[0].y, pts[1].y)};
    return type;
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::IntersectClipRect, {left, top, right, bottom});
    auto dc = LookupDc(hdc);
    if (!dc)
        return ERROR;
    int64_t r[4];
    // The rectangle is converted with the mapping in force now; a later change of map mode does
    // not move the clip.
    DeviceRect(*dc, left, top, right, bottom, r);
    Region rect = Region::FromRect(r[0], r[1], r[2], r[3]);
    return CombineClip(*dc, &rect, RGN_AND);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::ExcludeClipRect, {left, top, right, bottom});
    auto dc = LookupDc(hdc);
    if (!dc)
        return ERROR;
    int64_t r[4];
    DeviceRect(*dc, left, top, right, bottom, r);
    Region rect = Region::FromRect(r[0], r[1], r[2], r[3]);
    return CombineClip(*dc, &rect, RGN_DIFF);
}

int OffsetClipRgn(HDC hdc, int dx, int dy) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::OffsetClipRgn, {dx, dy});
    auto dc = LookupDc(hdc);
    if (!dc)
        return ERROR;
    // dx and dy are distances, so they are scaled but no origin is added. Without a clip there is
    // nothing to move, and the call only reports the type.
    if (dc->state.clip) {
        Xform x = MakeXform(*dc);
        int64_t ddx = x.identity ? dx : DivRound(Int128(dx) * x.vex, x.wex);
        int64_t ddy = x.identity ? dy : DivRound(Int128(dy) * x.vey, x.wey);
        dc->state.clip.Offset(ddx, ddy);
    }
    return ClipType(*dc);
}

BOOL PtVisible(HDC hdc, int x, int y) {
    auto dc = LookupDc(hdc);
    if (!dc)
        return FALSE;
    Xform xf = MakeXform(*dc);
    xf.ox = xf.oy = 0;
    return EffectiveClip(*dc).Contains(xf.X(x), xf.Y(y)) ? TRUE : FALSE;
}

BOOL RectVisible(HDC hdc, const RECT* rect) {
    auto dc = LookupDc(hdc);
    if (!dc || !rect)
        return FALSE;
    int64_t r[4];
    DeviceRect(*dc, rect->left, rect->top, rect->right, rect->bottom, r);
    // A large scale can push the converted edges past the 32-bit range of a RECT; clamping holds
    // them at its limits instead of letting them wrap.
    RECT d{ClampToInt32(r[0]), ClampToInt32(r[1]), ClampToInt32(r[2]), ClampToInt32(r[3])};
    return EffectiveClip(*dc).Intersects(d) ? TRUE : FALSE;
}

} // namespace plat
