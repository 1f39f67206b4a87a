// Area primitives: each area goes whole to the processor or is simulated by
// drawcore (clipped, recorded into the path, filled with a vector pattern or
// a plain processor fill, and outlined through OutputPolyline).
#include "Internal.h"
#include "PointBuffer.h"

#include <cmath>
#include <memory>

namespace drawcore {

namespace {

// 0.1 degree in radians (0.1 * pi / 180). A smaller rotation still counts as upright, which
// absorbs rounding in the matrix.
constexpr double kAxisAlignedAngle = 0.001745329252;

// True means the points are unusable and the error has already been reported, so callers just
// return 0. The count is a long long because multi-contour callers pass a widened total.
bool NonFinite(const hvs::tagGPOINT* p, long long n) {
    if (AllFinite(p, static_cast<size_t>(n)))
        return false;
    ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
    return true;
}

// Null means no vector pattern applies: fillPattern is negative, lies past the end of the
// instance's list, or names an empty entry. Callers then fall back to a processor fill.
const ImaVectorPattern* UserPattern(_GDC* gdc) {
    if (gdc->fillPattern < 0)
        return nullptr;
    auto& patterns = gdc->instance->fillPatterns;
    auto index = static_cast<size_t>(gdc->fillPattern);
    return index < patterns.size() ? patterns[index] : nullptr;
}

// Line styles from 1000 up need the processor's own dash support. Without it the outline has to be
// simulated, so the polygon can't be sent whole.
bool StockOrProcessorDashes(_GDC* gdc) {
    return gdc->lineStyle < 1000 || Caps(gdc, HVOCAPS_USER_DASHES) != 0;
}

// Switches a stock hatch to its built-in pattern while a routine runs, when
// the instance simulates hatches.
class HatchSimulation {
public:
    // The switch changes the handle's fill style itself, so this object must be built before
    // UserPattern or the fill style is consulted and must live until drawing ends.
    explicit HatchSimulation(_GDC* gdc) : gdc_(gdc) {
        if (!gdc->instance->simulateHatchPatterns)
            return;
        int32_t style = GetFillStyle(gdc);
        int pattern = HatchPatternFor(style);
        if (pattern < 0)
            return;
        saved_ = style;
        SetFillStyle(gdc, pattern);
    }
    ~HatchSimulation() {
        if (saved_ >= 0)
            SetFillStyle(gdc_, saved_);
    }
    // True while a hatch is replaced. Shape calls use it to take the polygon route, because the
    // fill is then a vector pattern rather than the processor's own hatch.
    bool Active() const { return saved_ >= 0; }
    HatchSimulation(const HatchSimulation&) = delete;
    HatchSimulation& operator=(const HatchSimulation&) = delete;

private:
    _GDC* gdc_;
    // -1 means nothing was switched, and the destructor then leaves the fill style alone.
    int32_t saved_ = -1;
};

// Sets a line style for one scope and puts the old one back on exit, including early returns and
// exceptions. Nested overrides unwind in reverse order, so the outermost saved style wins. Copying
// is disabled because a copy would restore twice.
class LineStyleOverride {
public:
    // The initialiser list reads the current style before the body replaces it; the reverse order
    // would save the override.
    LineStyleOverride(_GDC* gdc, int32_t style) : gdc_(gdc), saved_(GetLineStyle(gdc)) {
        SetLineStyle(gdc, style);
    }
    ~LineStyleOverride() { SetLineStyle(gdc_, saved_); }
    LineStyleOverride(const LineStyleOverride&) = delete;
    LineStyleOverride& operator=(const LineStyleOverride&) = delete;

private:
    _GDC* gdc_;
    int32_t saved_;
};

int SendPolygon(_GDC* gdc, const hvs::tagGPOINT* p, int n) {
    return HVO_SLOT(gdc, Polygon) ? gdc->table.Polygon(gdc->odc, p, n) : 0;
}

int SendPolyPolygon(_GDC* gdc, const hvs::tagGPOINT* p, const unsigned* counts, int contours) {
    return HVO_SLOT(gdc, PolyPolygon) ? gdc->table.PolyPolygon(gdc->odc, p, counts, contours) : 0;
}

// Fills without a border. Style 5 is in force for the whole call, so a processor that strokes its
// polygons adds no line here and callers can draw the outline separately with Outlines.
int FillAreaOnly(_GDC* gdc, const hvs::tagGPOINT* p, const unsigned* counts, int contours) {
    LineStyleOverride invisible(gdc, 5);
    if (const ImaVectorPattern* pattern = UserPattern(gdc))
        return FillWithVectorPattern(gdc, p, counts, contours, pattern);
    return SendPolyPolygon(gdc, p, counts, contours);
}

// Strokes each contour as an open polyline and adds a closing segment only when the last point
// differs from the first. For (0,0), (4,0), (4,3) it sends those three points, then (4,3) to
// (0,0). A contour that already repeats its first point gets no extra segment. The first failure
// ends the call with 0.
int Outlines(_GDC* gdc, const hvs::tagGPOINT* p, const unsigned* counts, int contours) {
    size_t at = 0;
    for (int i = 0; i < contours; ++i) {
        const hvs::tagGPOINT* c = p + at;
        int n = static_cast<int>(counts[i]);
        // The offset moves on before the empty-contour test, so a skipped contour can't shift the
        // ones after it.
        at += counts[i];
        if (n < 1)
            continue;
        if (!OutputPolyline(gdc, c, n))
            return 0;
        if (c[n - 1].x != c[0].x || c[n - 1].y != c[0].y) {
            hvs::tagGPOINT closing[2] = {c[n - 1], c[0]};
            if (!OutputPolyline(gdc, closing, 2))
                return 0;
        }
    }
    return 1;
}

// Cuts the area by a region: the rectangle clipper for a rectangle, else the
// polygon intersection.
bool CutArea(CImaPolygon& area, const CImaPolygon& region) {
    // An upright rectangle takes the cheaper clipper, whose result goes into a separate polygon
    // and is then copied back over the area.
    hvs::tagGRECT r;
    if (region.IsRectangle(&r)) {
        hvs::GRect rect(r);
        rect.Normalize();
        hvs::GClipRect clipper(rect);
        CImaPolygon cut;
        clipper.Clip(area, cut);
        area = cut;
        return true;
    }
    return area.Intersection(region);
}

int SimulateAreas(_GDC* gdc, const hvs::tagGPOINT* p, const unsigned* counts, int contours) {
    // While a path is open nothing is drawn: the area is merged into the path polygon and the call
    // ends there. An open path without a polygon is an internal error.
    if (gdc->pathOpen) {
        if (!gdc->pathPolygon) {
            ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
            return 0;
        }
        CImaPolygon area(p, counts, static_cast<unsigned>(contours));
        return gdc->pathPolygon->Union(area) ? 1 : 0;
    }
    // A processor with this capability gets the area in one call, fill and border together.
    // Otherwise the work is split into FillAreaOnly followed by Outlines.
    bool areasWhole = Caps(gdc, HVOCAPS_AREAS_WHOLE) != 0;
    if (!IsClipPolygonActive(gdc)) {
        if (areasWhole)
            return SendPolyPolygon(gdc, p, counts, contours);
        if (!FillAreaOnly(gdc, p, counts, contours))
            return 0;
        return Outlines(gdc, p, counts, contours);
    }
    try {
        CImaPolygon area(p, counts, static_cast<unsigned>(contours));
        // A clip polygon without contours counts as none, so below only the device box limits the
        // area.
        bool hasPolygon = gdc->clipPolygon && gdc->clipPolygon->GetNumContours() > 0;
        RECT box{};
        if (DeviceClipBox(gdc, &box)) {
            CImaPolygon region{box};
            if (hasPolygon) {
                if (!region.Intersection(*gdc->clipPolygon))
                    return 0;
            } else {
                hvs::tagGRECT outer{double(box.left), double(box.top), double(box.right), double(box.bottom)};
                hvs::GRect bounds = area.GetBBox();
                // When the area's bounding box lies within the device box, cutting would change
                // nothing and the original points are drawn as they are. With a box of 0 to 100
                // and an area spanning 10 to 50 no intersection is computed. This shortcut applies
                // only without a clip polygon, whose shape a bounding box test can't judge.
                if (RectContainsRect(&outer, &bounds)) {
                    if (areasWhole)
                        return SendPolyPolygon(gdc, p, counts, contours);
                    if (!FillAreaOnly(gdc, p, counts, contours))
                        return 0;
                    return Outlines(gdc, p, counts, contours);
                }
            }
            if (!CutArea(area, region))
                return 0;
        } else if (!CutArea(area, *gdc->clipPolygon)) {
            return 0;
        }
        // An area wholly outside the clip is a success with nothing to draw, not a failure.
        if (area.GetNumContours() == 0)
            return 1;
        std::vector<hvs::tagGPOINT> cutPoints;
        std::vector<unsigned> cutCounts;
        if (!area.GetPolyPolygon(cutPoints, cutCounts, true))
            return 0;
        if (!FillAreaOnly(gdc, cutPoints.data(), cutCounts.data(), static_cast<int>(cutCounts.size())))
            return 0;
        if (areasWhole)
            return 1;
    } catch (...) {
        return 0;
    }
    // The border follows the caller's contours rather than the cut ones; stroking the cut points
    // would draw a line along the clip boundary.
    return Outlines(gdc, p, counts, contours);
}

// Single-contour counterpart of SimulateAreas. It hands clipped areas and open paths to that
// routine, passing the address of its local count as a one-element count array, and otherwise uses
// the processor's simpler Polygon slot.
int SimulateArea(_GDC* gdc, const hvs::tagGPOINT* p, int n) {
    auto count = static_cast<unsigned>(n);
    if (IsClipPolygonActive(gdc) || gdc->pathOpen)
        return SimulateAreas(gdc, p, &count, 1);
    if (Caps(gdc, HVOCAPS_AREAS_WHOLE))
        return SendPolygon(gdc, p, n);
    // Starts at 1 so that fill style 0, which sends no fill, still counts as success.
    int filled = 1;
    {
        LineStyleOverride invisible(gdc, 5);
        if (const ImaVectorPattern* pattern = UserPattern(gdc))
            filled = FillWithVectorPattern(gdc, p, &count, 1, pattern);
        else if (GetFillStyle(gdc) != 0)
            filled = SendPolygon(gdc, p, n);
    }
    // The outline is attempted even when the fill failed, and the result is nonzero only if both
    // worked. It runs after the inner scope so that the handle's own line style is back in force.
    int outlined = Outlines(gdc, p, &count, 1);
    return filled && outlined;
}

bool AxisAligned(_GDC* gdc) {
    return std::fabs(GetRotationAngle(&gdc->ctm)) < kAxisAlignedAngle && !HasSkewOrPerspective(&gdc->ctm);
}

// ---- world areas ----------------------------------------------------------

int TransformAndOutputPolygon(_GDC* gdc, const hvs::tagGPOINT* p, int n) {
    // The transformed points go into a buffer of their own because the caller's array is const and
    // must stay in world coordinates.
    PointBuffer buffer;
    if (!buffer.Reserve(static_cast<size_t>(n))) {
        ImaReportError(SEV_INTERNAL, MSG_NO_GLOBAL_MEMORY);
        return 0;
    }
    TransformToOutput(gdc, p, buffer.Data(), n);
    return OutputPolygon(gdc, buffer.Data(), n);
}

// Needs a non-null clipRect, which callers test first. Testing the vertices is enough: if they are
// all inside a rectangle, so are the edges between them.
bool InsideClipRect(_GDC* gdc, const hvs::tagGPOINT* p, long long n) {
    for (long long i = 0; i < n; ++i)
        if (!gdc->clipRect->PointInside(p[i]))
            return false;
    return true;
}

// The outline of an area the world clip rectangle cuts: the contours' own
// lines, cut by the rectangle, so that its edges get no line.
int OutlineCutContours(_GDC* gdc, const hvs::tagGPOINT* p, const unsigned* counts, int contours) {
    // Works on world points, since DrawWorldLine does the cutting. Each contour is copied so that
    // its first point can be appended when it isn't closed yet; without that the last edge would
    // be missing. Contours of fewer than two points are skipped.
    std::vector<hvs::tagGPOINT> ring;
    size_t at = 0;
    for (int i = 0; i < contours; ++i) {
        const size_t n = counts[i];
        ring.assign(p + at, p + at + n);
        at += n;
        if (n < 2)
            continue;
        if (ring.front().x != ring.back().x || ring.front().y != ring.back().y)
            ring.push_back(ring.front());
        if (!DrawWorldLine(gdc, ring.data(), static_cast<int>(ring.size())))
            return 0;
    }
    return 1;
}

// Common route for world polygons: validate, cut by the world clip rectangle, transform, then
// OutputPolygon. Fewer than three points enclose nothing and return 1. If no point lies outside
// the rectangle, the clipper is bypassed and fill and border go out together.
int DrawWorldPolygon(_GDC* gdc, const hvs::tagGPOINT* p, int n) {
    if (n < 3)
        return 1;
    if (TooManyPoints(n, kMaxWorldPolygonPoints) || NonFinite(p, n))
        return 0;
    if (!gdc->clipRect || InsideClipRect(gdc, p, n))
        return TransformAndOutputPolygon(gdc, p, n);
    try {
        hvs::GPolygon polygon(p, static_cast<unsigned>(n));
        hvs::GPolygon clipped;
        gdc->clipRect->Clip(polygon, clipped);
        std::vector<hvs::tagGPOINT> ring;
        clipped.GetPolygon(ring);
        if (ring.empty())
            return 1;
        // With the border already off, the cut ring can be drawn in one pass and there is no
        // outline to add.
        if (GetLineStyle(gdc) == 5)
            return TransformAndOutputPolygon(gdc, ring.data(), static_cast<int>(ring.size()));
        {
            // Fill and border are separated here. A square from 0 to 10 cut at x = 5 is filled
            // from 0 to 5, but its outline comes from the original contour, so no line appears at
            // x = 5.
            LineStyleOverride invisible(gdc, 5);
            if (!TransformAndOutputPolygon(gdc, ring.data(), static_cast<int>(ring.size())))
                return 0;
        }
        const unsigned count = static_cast<unsigned>(n);
        return OutlineCutContours(gdc, p, &count, 1);
    } catch (...) {
        return 0;
    }
}

// Multi-contour form of DrawWorldPolygon with the same split of fill and border when the clip
// rectangle cuts the area. The point limit applies to the sum over the contours, not to each one.
int DrawWorldPolyPolygon(_GDC* gdc, const hvs::tagGPOINT* p, const unsigned* counts, int contours) {
    long long total = 0;
    for (int i = 0; i < contours; ++i)
        total += counts[i];
    if (TooManyPoints(total, kMaxWorldPolygonPoints) || NonFinite(p, total))
        return 0;
    try {
        std::vector<hvs::tagGPOINT> points;
        std::vector<unsigned> outCounts;
        if (gdc->clipRect && !InsideClipRect(gdc, p, total)) {
            hvs::GPolygon polygon(p, counts, static_cast<unsigned>(contours));
            hvs::GPolygon clipped;
            gdc->clipRect->Clip(polygon, clipped);
            clipped.GetPolyPolygon(points, outCounts, false);
            if (outCounts.empty())
                return 1;
            // Transforms in place: input and output are the same array. That is allowed because
            // these points are local; p stays in world coordinates for the outline drawn below.
            TransformToOutput(gdc, points.data(), points.data(), static_cast<int>(points.size()));
            if (GetLineStyle(gdc) == 5)
                return OutputPolyPolygon(gdc, points.data(), outCounts.data(), static_cast<int>(outCounts.size()));
            {
                LineStyleOverride invisible(gdc, 5);
                if (!OutputPolyPolygon(gdc, points.data(), outCounts.data(), static_cast<int>(outCounts.size())))
                    return 0;
            }
            return OutlineCutContours(gdc, p, counts, contours);
        } else {
            // Copied so that the in-place transform below doesn't write to the caller's points.
            points.assign(p, p + total);
            outCounts.assign(counts, counts + contours);
        }
        TransformToOutput(gdc, points.data(), points.data(), static_cast<int>(points.size()));
        return OutputPolyPolygon(gdc, points.data(), outCounts.data(), static_cast<int>(outCounts.size()));
    } catch (...) {
        return 0;
    }
}

// Sums in 64 bits so the limit check sees the true total. Two counts of 3,000,000,000 give
// 6,000,000,000, where 32-bit arithmetic would wrap to 1,705,032,704.
long long CountTotal(const unsigned* counts, int contours) {
    long long total = 0;
    for (int i = 0; i < contours; ++i)
        total += counts[i];
    return total;
}

// ---- public primitives ----------------------------------------------------

int32_t Polygon(GDCHANDLE h, const hvs::tagGPOINT* p, int32_t n) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    // Tested before the pointer, so a null array with a count of zero is a successful no-op. The
    // other entry points that take a count keep this order too.
    if (n < 3)
        return 1;
    if (!p)
        return 0;
    // The bracket stays open until the function returns and so surrounds the whole drawing. If it
    // can't be opened, nothing may be drawn.
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    return DrawWorldPolygon(gdc, p, n);
}

int32_t PolyPolygon(GDCHANDLE h, const hvs::tagGPOINT* p, const unsigned* counts, int32_t contours) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    if (contours <= 0)
        return 1;
    if (!p || !counts)
        return 0;
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    return DrawWorldPolyPolygon(gdc, p, counts, contours);
}

int32_t PolygonLog(GDCHANDLE h, const POINT* p, int32_t n) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    if (n < 3)
        return 1;
    std::vector<hvs::tagGPOINT> v;
    // The points are converted to doubles before the bracket opens, so bad input leaves without
    // starting a primitive.
    if (!p || TooManyPoints(n, kMaxLogPoints) || !LogPointsToDoubles(p, n, v))
        return 0;
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    // Goes straight to OutputPolygon: neither the world matrix nor the world clip rectangle is
    // applied to these points.
    return OutputPolygon(gdc, v.data(), n);
}

int32_t PolyPolygonLog(GDCHANDLE h, const POINT* p, const unsigned* counts, int32_t contours) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    if (contours <= 0)
        return 1;
    if (!p || !counts)
        return 0;
    long long total = CountTotal(counts, contours);
    std::vector<hvs::tagGPOINT> v;
    if (TooManyPoints(total, kMaxLogPoints) || !LogPointsToDoubles(p, total, v))
        return 0;
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    return OutputPolyPolygon(gdc, v.data(), counts, contours);
}

// Projects 3D points to 2D through the handle's matrix. It reports its own errors, and callers
// only test the result. The limit and finiteness checks come first, so an oversized count never
// reaches the allocation.
bool Transform3(_GDC* gdc, const hvs::tagGPOINT3* p, long long n, std::vector<hvs::tagGPOINT>& out) {
    if (TooManyPoints(n, kMax3dPoints))
        return false;
    if (!AllFinite3(p, static_cast<size_t>(n))) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return false;
    }
    try {
        out.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        ImaReportError(SEV_INTERNAL, MSG_NO_GLOBAL_MEMORY);
        return false;
    }
    static_cast<const hvs::GMat3&>(gdc->ctm).Transform(
        static_cast<const hvs::GPoint3*>(p), static_cast<hvs::GPoint2*>(out.data()), static_cast<int>(n));
    return true;
}

int32_t Polygon3(GDCHANDLE h, const hvs::tagGPOINT3* p, int32_t n) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    if (n < 3)
        return 1;
    std::vector<hvs::tagGPOINT> v;
    if (!p || !Transform3(gdc, p, n, v))
        return 0;
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    // The points are already transformed, so this skips DrawWorldPolygon, which would transform
    // them again. The world clip rectangle therefore doesn't act on 3D areas.
    return OutputPolygon(gdc, v.data(), n);
}

int32_t PolyPolygon3(GDCHANDLE h, const hvs::tagGPOINT3* p, const unsigned* counts, int32_t contours) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    if (contours <= 0)
        return 1;
    std::vector<hvs::tagGPOINT> v;
    if (!p || !counts || !Transform3(gdc, p, CountTotal(counts, contours), v))
        return 0;
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    return OutputPolyPolygon(gdc, v.data(), counts, contours);
}

int32_t Rectangle(GDCHANDLE h, const hvs::tagGRECT* r) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || !r)
        return 0;
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    // Sent as a polygon so that rotation, skew and clipping work as for other areas. The fifth
    // point repeats the first, which closes the ring. DrawWorldPolygon makes the finiteness check.
    hvs::tagGPOINT p[5] = {{r->left, r->top},
                           {r->right, r->top},
                           {r->right, r->bottom},
                           {r->left, r->bottom},
                           {r->left, r->top}};
    return DrawWorldPolygon(gdc, p, 5);
}

// Decides whether the processor may draw a shape from its rectangle alone. Anything that needs
// actual points rules it out: a world clip rectangle, an open path, a vector pattern, a clip the
// processor can't apply to shapes, or a rotated or skewed matrix. Line styles from 1000 up rule it
// out as well.
bool NativeShape(_GDC* gdc, bool hasSlot, bool hatchSimulated) {
    return !hatchSimulated && !gdc->clipRect &&
           (!IsClipPolygonActive(gdc) || (Caps(gdc, HVOCAPS_CLIPS) & HVO_CLIPS_SHAPES)) && !gdc->pathOpen &&
           hasSlot && gdc->lineStyle < 1000 && !UserPattern(gdc) && AxisAligned(gdc);
}

// Treats the rectangle as two points, (left, top) and (right, bottom), which relies on its four
// doubles lying in that order. Two corners describe the result only under an upright matrix, so
// call it after NativeShape has agreed.
hvs::tagGRECT OutputRect(_GDC* gdc, const hvs::tagGRECT* r) {
    hvs::tagGRECT out;
    TransformToOutput(gdc, reinterpret_cast<const hvs::tagGPOINT*>(r),
                      reinterpret_cast<hvs::tagGPOINT*>(&out), 2);
    return out;
}

// Needed up front because the native route hands the rectangle to the processor without passing
// through DrawWorldPolygon and its check.
bool FiniteRect(const hvs::tagGRECT* r) {
    if (std::isfinite(r->left) && std::isfinite(r->top) && std::isfinite(r->right) &&
        std::isfinite(r->bottom))
        return true;
    ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
    return false;
}

// Fallback for shapes the processor can't draw itself. The polygon is built by a callable rather
// than passed in, so that an exception during its construction is caught here and becomes 0.
template <class MakePolygon> int ShapeAsPolygon(_GDC* gdc, MakePolygon make) {
    try {
        hvs::GPolygon shape = make();
        std::vector<hvs::tagGPOINT> ring;
        shape.GetPolygon(ring);
        return DrawWorldPolygon(gdc, ring.data(), static_cast<int>(ring.size()));
    } catch (...) {
        return 0;
    }
}

int32_t Ellipse(GDCHANDLE h, const hvs::tagGRECT* r) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || !r || !FiniteRect(r))
        return 0;
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    // Must come before NativeShape and outlive the drawing call; the fill style returns when the
    // function ends.
    HatchSimulation hatch(gdc);
    if (NativeShape(gdc, gdc->table.Ellipse != nullptr, hatch.Active())) {
        hvs::tagGRECT out = OutputRect(gdc, r);
        return gdc->table.Ellipse(gdc->odc, &out);
    }
    return ShapeAsPolygon(gdc, [&] { return hvs::GPolygon(*r); });
}

int32_t RoundRect(GDCHANDLE h, const hvs::tagGRECT* r, const hvs::tagGPOINT* corner) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || !r || !corner || !FiniteRect(r))
        return 0;
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    HatchSimulation hatch(gdc);
    if (NativeShape(gdc, gdc->table.RoundRect != nullptr, hatch.Active())) {
        hvs::tagGRECT out = OutputRect(gdc, r);
        // Radii are lengths, so only the matrix scale applies and the translation is left out.
        // With scales 2 and 3 a corner of (5, 4) becomes (10, 12). The diagonal suffices because
        // NativeShape has ruled out rotation and skew.
        hvs::tagGPOINT radii{gdc->ctm.m[0][0] * corner->x, gdc->ctm.m[1][1] * corner->y};
        return gdc->table.RoundRect(gdc->odc, &out, &radii);
    }
    return ShapeAsPolygon(gdc, [&] { return hvs::GPolygon(*r, *corner); });
}

int32_t Pie(GDCHANDLE h, const hvs::tagGRECT* r, const hvs::tagGPOINT* start, const hvs::tagGPOINT* end) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || !r || !start || !end || !FiniteRect(r))
        return 0;
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    HatchSimulation hatch(gdc);
    // The instance can force pies through the polygon route even when the processor has a slot for
    // them.
    if (!gdc->instance->simulatePies && NativeShape(gdc, gdc->table.Pie != nullptr, hatch.Active())) {
        hvs::tagGRECT out = OutputRect(gdc, r);
        // Unlike corner radii, the two ends are positions, so they go through the full transform.
        // They are copied because the caller's points are const.
        hvs::tagGPOINT ends[2] = {*start, *end};
        TransformToOutput(gdc, ends, ends, 2);
        return gdc->table.Pie(gdc->odc, &out, &ends[0], &ends[1]);
    }
    return ShapeAsPolygon(gdc, [&] { return hvs::GPolygon(*r, *start, *end); });
}

// Neighbouring curves share an end point, so k curves take 3k + 1 points. With 7 points the loop
// uses 0 to 3 and then 3 to 6. Points that don't complete a curve are ignored: with 6 points only
// the first curve is used.
void FlattenBezierChain(const hvs::tagGPOINT* p, int n, std::vector<hvs::tagGPOINT>& out) {
    hvs::GPolyline line;
    for (int i = 0; i + 3 < n; i += 3)
        line.Append(p[i], p[i + 1], p[i + 2], p[i + 3], 4);
    line.GetVertices(out);
}

int32_t BezPolygon(GDCHANDLE h, const hvs::tagGPOINT* p, int32_t n) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    // A count that isn't 3k + 1 is reported but doesn't stop the call; the complete curves are
    // still drawn.
    if (n >= 2 && (n - 1) % 3 != 0)
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    if (n < 2)
        return 1;
    if (!p || TooManyPoints(n, kMaxWorldPolygonPoints) || NonFinite(p, n))
        return 0;
    try {
        std::vector<hvs::tagGPOINT> flat;
        FlattenBezierChain(p, n, flat);
        // Flattening yields a different number of points than came in, so DrawWorldPolygon applies
        // its limit again to the flattened outline.
        return DrawWorldPolygon(gdc, flat.data(), static_cast<int>(flat.size()));
    } catch (...) {
        return 0;
    }
}

int32_t BezPolygonLog(GDCHANDLE h, const POINT* p, int32_t n) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    if (n < 2)
        return 1;
    std::vector<hvs::tagGPOINT> v;
    if (!p || TooManyPoints(n, kMaxLogPoints) || !LogPointsToDoubles(p, n, v))
        return 0;
    try {
        // The curves are flattened in the coordinates they arrive in, and the result goes to
        // OutputPolygon without a world transform.
        std::vector<hvs::tagGPOINT> flat;
        FlattenBezierChain(v.data(), n, flat);
        return OutputPolygon(gdc, flat.data(), static_cast<int>(flat.size()));
    } catch (...) {
        return 0;
    }
}

// ---- decomposition services -----------------------------------------------

int32_t DecomposePolyPolygon(const hvs::tagGPOINT* p, const unsigned* counts, unsigned contours,
                             ImaDecomposeCallback callback, unsigned long user) {
    // The count array and callback are required even for zero contours. Exceptions, including
    // those thrown from within the callback, end here as 0.
    if (!p || !counts || !callback)
        return 0;
    try {
        CImaPolygon polygon(p, counts, contours);
        return polygon.Decompose(callback, user) ? 1 : 0;
    } catch (...) {
        ImaReportError(SEV_ERROR, MSG_NO_GLOBAL_MEMORY);
        return 0;
    }
}

// A single polygon is the one-contour case: the address of the parameter n serves as the count
// array.
int32_t DecomposePolygon(const hvs::tagGPOINT* p, unsigned n, ImaDecomposeCallback callback,
                         unsigned long user) {
    return DecomposePolyPolygon(p, &n, 1, callback, user);
}

// The output array must have room for count points, the same number as the strip. A null pointer
// makes the call do nothing.
void TriangleStripToPolygon(const hvs::tagGPOINT* strip, unsigned count, hvs::tagGPOINT* out) {
    if (strip && out)
        hvs::GTriStripToCWPolygon(strip, count, out);
}

// State handed to FillStrip through the callback's user value. It lives on the caller's stack, so
// it is valid only while the decomposition runs.
struct DecomposedFill {
    _GDC* gdc;
    int ok;
};

// Decomposition callback: reorders one strip into an outline and draws it as a world polygon. Once
// a strip fails, ok stays 0, so later calls return 0 as well.
int FillStrip(const hvs::tagGPOINT* strip, unsigned count, unsigned long user) {
    auto* fill = reinterpret_cast<DecomposedFill*>(user);
    std::vector<hvs::tagGPOINT> outline(count);
    hvs::GTriStripToCWPolygon(strip, count, outline.data());
    if (!DrawWorldPolygon(fill->gdc, outline.data(), static_cast<int>(count)))
        fill->ok = 0;
    return fill->ok;
}

// Fills the area strip by strip, then strokes the original contours once. The non-finite check
// comes first so that the decomposition never sees such points.
int32_t PolyPolygonDecomposed(GDCHANDLE h, const hvs::tagGPOINT* p, const unsigned* counts,
                              int32_t contours) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    if (contours <= 0)
        return 1;
    if (!p || !counts || NonFinite(p, CountTotal(counts, contours)))
        return 0;
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    DecomposedFill fill{gdc, 1};
    {
        // Keeps the strips' shared edges from being stroked. The inner scope ends before the
        // outline call, which needs the handle's real line style.
        LineStyleOverride invisible(gdc, 5);
        if (!DecomposePolyPolygon(p, counts, static_cast<unsigned>(contours), FillStrip,
                                  reinterpret_cast<unsigned long>(&fill)))
            return 0;
    }
    return StaticTable().PolyPolyline(gdc, p, counts, contours);
}

} // namespace

// Last decision point for single polygons, in output coordinates: the processor draws the polygon
// if it can honour the clip, fill and dashes, otherwise SimulateArea does. An open path always
// goes to SimulateArea, because the area has to be recorded instead of drawn.
int OutputPolygon(_GDC* gdc, const hvs::tagGPOINT* p, int n) {
    if (n < 3)
        return 1;
    if (NonFinite(p, n))
        return 0;
    // Built before the test below, so UserPattern there sees the state after any hatch has been
    // switched.
    HatchSimulation hatch(gdc);
    bool processorDraws = (!IsClipPolygonActive(gdc) || (Caps(gdc, HVOCAPS_CLIPS) & HVO_CLIPS_POLYGONS)) &&
                          !gdc->pathOpen && !UserPattern(gdc) && StockOrProcessorDashes(gdc);
    if (processorDraws)
        return SendPolygon(gdc, p, n);
    return SimulateArea(gdc, p, n);
}

int OutputPolyPolygon(_GDC* gdc, const hvs::tagGPOINT* p, const unsigned* counts, int contours) {
    // A missing slot fails the call even when the simulation would be chosen, since that route
    // also sends its fills through PolyPolygon unless a vector pattern is used.
    if (!gdc->table.PolyPolygon) {
        ImaReportError(SEV_NULL_SLOT, MSG_NULL_SLOT, "PolyPolygon");
        return 0;
    }
    if (NonFinite(p, CountTotal(counts, contours)))
        return 0;
    HatchSimulation hatch(gdc);
    bool capable = (gdc->instance->processors[gdc->processorIndex].capabilities & HVO_CAP_POLYPOLYGON) != 0;
    // Read after the hatch switch. Without the slot the value is -1, which matches neither
    // accepted fill style and so leads to the simulation.
    int32_t fillStyle = gdc->table.GetFillStyle ? gdc->table.GetFillStyle(gdc->odc) : -1;
    // Stricter than for single polygons: the processor must also declare the capability, the line
    // style must be 0 and the fill style 0 or 1. Line style 0 with fill style 1 can go out
    // directly, while line style 2 is simulated.
    bool processorDraws =
        (!IsClipPolygonActive(gdc) || (Caps(gdc, HVOCAPS_CLIPS) & HVO_CLIPS_POLYPOLYGONS)) &&
        !gdc->pathOpen && !UserPattern(gdc) && gdc->lineStyle == 0 && (fillStyle == 0 || fillStyle == 1) &&
        capable;
    if (processorDraws)
        return SendPolyPolygon(gdc, p, counts, contours);
    return SimulateAreas(gdc, p, counts, contours);
}

// Publishes the file-local routines in the client table; BuildTable calls it once while assembling
// that table. A new area primitive needs an entry here to be reachable by clients.
void FillAreaSlots(IMAFNTAB& t) {
    t.PolygonLog = PolygonLog;
    t.Polygon = Polygon;
    t.Polygon3 = Polygon3;
    t.PolyPolygon = PolyPolygon;
    t.Rectangle = Rectangle;
    t.Ellipse = Ellipse;
    t.RoundRect = RoundRect;
    t.BezPolygonLog = BezPolygonLog;
    t.BezPolygon = BezPolygon;
    t.PolyPolygonLog = PolyPolygonLog;
    t.PolyPolygon3 = PolyPolygon3;
    t.Pie = Pie;
    t.PolyPolygonDecomposed = PolyPolygonDecomposed;
    t.DecomposePolygon = DecomposePolygon;
    t.DecomposePolyPolygon = DecomposePolyPolygon;
    t.TriangleStripToPolygon = TriangleStripToPolygon;
}

} // namespace drawcore
