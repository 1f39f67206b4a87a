// Lines: the line attributes of a handle, the user dash styles of the
// instance, every line primitive, and OutputPolyline, through which every
// line reaches the processor with dashes, arrowheads and clipping simulated
// where the processor does not do them itself.
#include "Internal.h"
#include "PointBuffer.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace drawcore {

namespace {

// Arrowheads by end style: parts of kind 1 (open polyline) or 2 (filled
// polygon), each with its point count and points; kind 0 ends the shape.
const signed char kArrowShapes[5][40] = {
    {0},
    {1, 2, -100, 50, 0, 0, 1, 2, -100, -50, 0, 0, 0},
    {2, 4, -100, 50, 0, 0, -100, -50, -50, 0, 0},
    {2, 3, -100, 50, 0, 0, -100, -50, 0},
    {1, 2, -100, 50, -25, 0, 1, 2, -100, -50, -25, 0, 1, 2, -75, 50, 0, 0, 1, 2, -75, -50, 0, 0, 0},
};

// Ids below 1000 are stock styles; 1000 and above are positions in the instance's lineStyles, so
// 1003 means entry 3.
bool IsStockStyle(int style) {
    return style < 1000;
}

// Null means there is no pattern to simulate, either because the style is stock or because the id
// lies past the table. The pointer goes into a vector that RegisterLineStyle may grow, so use it
// at once, as OutputPolyline does when it copies the lengths.
const ImaLineStyleRecord* UserStyle(_GDC* gdc) {
    if (IsStockStyle(gdc->lineStyle))
        return nullptr;
    auto index = static_cast<size_t>(gdc->lineStyle - 1000);
    const auto& styles = gdc->instance->lineStyles;
    return index < styles.size() ? &styles[index] : nullptr;
}

// Hands the condition back after reporting it, so an argument check can sit inside the caller's if
// and still leave an error behind.
bool Refused(bool refuse) {
    if (refuse)
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
    return refuse;
}

// Reports through Refused when a coordinate is infinite or not a number. The count is cast to
// size_t, so callers rule out negative values first.
bool NonFinite(const hvs::tagGPOINT* p, int n) {
    return Refused(!AllFinite(p, static_cast<size_t>(n)));
}

// ---- attributes -----------------------------------------------------------

int32_t SetLineColor(GDCHANDLE h, uint32_t c) {
    // This and the next seven accessors keep nothing in the handle; the value lives in the
    // processor. A bad handle and an absent slot both give 0, which a getter's caller cannot tell
    // from a real value of 0.
    _GDC* gdc = CheckGDC(h);
    return gdc && HVO_SLOT(gdc, SetLineColor) ? gdc->table.SetLineColor(gdc->odc, c) : 0;
}
uint32_t GetLineColor(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    return gdc && HVO_SLOT(gdc, GetLineColor) ? gdc->table.GetLineColor(gdc->odc) : 0;
}
int32_t SetLineBkColor(GDCHANDLE h, uint32_t c) {
    _GDC* gdc = CheckGDC(h);
    return gdc && HVO_SLOT(gdc, SetLineBkColor) ? gdc->table.SetLineBkColor(gdc->odc, c) : 0;
}
uint32_t GetLineBkColor(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    return gdc && HVO_SLOT(gdc, GetLineBkColor) ? gdc->table.GetLineBkColor(gdc->odc) : 0;
}
int32_t SetLineBkMode(GDCHANDLE h, int32_t m) {
    _GDC* gdc = CheckGDC(h);
    return gdc && HVO_SLOT(gdc, SetLineBkMode) ? gdc->table.SetLineBkMode(gdc->odc, m) : 0;
}
int32_t GetLineBkMode(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    return gdc && HVO_SLOT(gdc, GetLineBkMode) ? gdc->table.GetLineBkMode(gdc->odc) : 0;
}
int32_t SetLineWidth(GDCHANDLE h, int32_t w) {
    _GDC* gdc = CheckGDC(h);
    return gdc && HVO_SLOT(gdc, SetLineWidth) ? gdc->table.SetLineWidth(gdc->odc, w) : 0;
}
int32_t GetLineWidth(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    return gdc && HVO_SLOT(gdc, GetLineWidth) ? gdc->table.GetLineWidth(gdc->odc) : 0;
}

// Goes through the SetLineStyle that takes a _GDC, since the handle has to remember user style ids
// that the processor may not understand.
int32_t SetLineStyleSlot(GDCHANDLE h, int32_t style) {
    _GDC* gdc = CheckGDC(h);
    return gdc ? SetLineStyle(gdc, style) : 0;
}
int32_t GetLineStyleSlot(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    return gdc ? GetLineStyle(gdc) : 0;
}

int32_t SetLineScale(GDCHANDLE h, double scale) {
    _GDC* gdc = CheckGDC(h);
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // scales.
    if (!gdc || Refused(!(scale > 0.0)))
        return 0;
    // No cached dash data needs resetting here: OutputPolyline multiplies the pattern by this
    // factor on each call, and OutputDashedPolyline notices that the lengths differ.
    gdc->lineScale = scale;
    return 1;
}
double GetLineScale(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    return gdc ? gdc->lineScale : 1.0;
}
int32_t SetLineEndScale(GDCHANDLE h, double scale) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    // Multiplies the units of kArrowShapes, whose heads are 100 long: a scale of 0.1 gives a head
    // 10 output units long.
    gdc->lineEndScale = scale;
    return 1;
}
double GetLineEndScale(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    return gdc ? gdc->lineEndScale : 1.0;
}
// End 0 is the first point of a line and end 1 the last. The style indexes kArrowShapes, so the
// range 0 to 4 must stay in step with that table; style 0 draws no head.
int32_t SetLineEndStyle(GDCHANDLE h, int32_t end, int32_t style) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || Refused(end < 0 || end > 1 || style < 0 || style > 4))
        return 0;
    gdc->lineEndStyles[end] = style;
    return 1;
}
int32_t GetLineEndStyle(GDCHANDLE h, int32_t end) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || Refused(end < 0 || end > 1))
        return 0;
    return gdc->lineEndStyles[end];
}

// Equal patterns share one id: the first pattern registered gets 1000, the second 1001, and
// registering the first again returns 1000. Ids are positions in the vector, so removing or
// reordering entries would change the meaning of ids already given out.
int32_t RegisterLineStyle(const double* lengths, int32_t count) {
    if (Refused(count < 1 || count > 10 || !lengths))
        return 0;
    for (int i = 0; i < count; ++i)
        if (Refused(!(lengths[i] > 0.0)))
            return 0;
    ImaInstance* inst = RequireInstance();
    if (!inst)
        return 0;
    auto& styles = inst->lineStyles;
    const size_t bytes = sizeof(double) * static_cast<size_t>(count);
    // The count has to match as well as the bytes: without it the pattern {4, 2} would match a
    // stored {4, 2, 1, 2}, whose first two lengths are the same.
    const long found = inst->lineStyleIndex.Find(lengths, bytes, [&](size_t i) {
        return styles[i].count == count && std::memcmp(styles[i].lengths, lengths, bytes) == 0;
    });
    if (found >= 0)
        return static_cast<int32_t>(1000 + found);
    // Keeps both the table's size in bytes and the highest id, 1000 plus the index, within a
    // signed 32-bit value.
    if (styles.size() >= 0x7FFFFFFF / sizeof(ImaLineStyleRecord) || styles.size() + 1000 > 0x7FFFFFFF) {
        ImaReportError(SEV_ERROR, MSG_TOO_MANY_STYLES);
        return 0;
    }
    // Zeroed first, so the unused lengths that GetLineStyleInfo copies out are 0 and not leftover
    // memory.
    ImaLineStyleRecord record{};
    record.count = count;
    std::memcpy(record.lengths, lengths, sizeof(double) * count);
    try {
        // Room is made before the index entry is added, so the push_back below needs no
        // allocation. Were it to fail after Add, the index would point at a record that does not
        // exist.
        if (styles.size() == styles.capacity())
            styles.reserve(styles.size() + 20);
        inst->lineStyleIndex.Add(lengths, bytes, styles.size());
        styles.push_back(record);
    } catch (const std::bad_alloc&) {
        ImaReportError(SEV_INTERNAL, MSG_NO_GLOBAL_MEMORY);
        return 0;
    }
    return static_cast<int32_t>(1000 + styles.size() - 1);
}

// Returns the number of registered styles whether or not the id is valid, and leaves the output
// untouched for an unknown id. A caller can pass null to learn the count, then ask for ids 1000 to
// 1000 + count - 1.
int32_t GetLineStyleInfo(ImaLineStyleRecord* out, int32_t id) {
    ImaInstance* inst = RequireInstance();
    if (!inst)
        return 0;
    auto count = static_cast<int32_t>(inst->lineStyles.size());
    if (out && id >= 1000 && id - 1000 < count)
        *out = inst->lineStyles[static_cast<size_t>(id - 1000)];
    return count;
}

// ---- the output routines --------------------------------------------------

int SendPolyline(_GDC* gdc, const hvs::tagGPOINT* p, int n) {
    return HVO_SLOT(gdc, Polyline) ? gdc->table.Polyline(gdc->odc, p, n) : 0;
}

// The lines lie end to end in one array: counts {2, 3} mean points 0 to 1 and points 2 to 4. A
// processor without a PolyPolyline slot gets them one at a time, stopping at the first failure.
int SendPolyPolyline(_GDC* gdc, const std::vector<hvs::GPoint2>& points,
                     const std::vector<unsigned>& counts) {
    if (counts.empty())
        return 1;
    if (gdc->table.PolyPolyline)
        return gdc->table.PolyPolyline(gdc->odc, points.data(), counts.data(),
                                       static_cast<int32_t>(counts.size()));
    size_t at = 0;
    for (unsigned c : counts) {
        if (!SendPolyline(gdc, &points[at], static_cast<int>(c)))
            return 0;
        at += c;
    }
    return 1;
}

hvs::GRect BoundsOf(const hvs::tagGPOINT* p, int n) {
    hvs::GRect r;
    r.BoundPoints(p, n);
    return r;
}

// Cuts the line into dashes with a generator cached in the handle. The lengths arrive already
// scaled, so a new line scale shows up as different lengths and forces a rebuild, just as a new
// style does.
int OutputDashedPolyline(_GDC* gdc, const hvs::tagGPOINT* p, int n, const std::vector<double>& lengths) {
    try {
        if (!gdc->dashGenerator || gdc->dashStyle != gdc->lineStyle || !gdc->dashLengths ||
            *gdc->dashLengths != lengths) {
            // Both new objects exist before the old ones are deleted. If an allocation throws, the
            // handle still owns its previous generator, lengths and style as a matching set.
            auto generator = std::make_unique<hvs::GDashLineGenerator>(lengths.data(),
                                                                       static_cast<unsigned>(lengths.size()));
            auto copy = std::make_unique<std::vector<double>>(lengths);
            delete gdc->dashGenerator;
            delete gdc->dashLengths;
            gdc->dashGenerator = generator.release();
            gdc->dashLengths = copy.release();
            gdc->dashStyle = gdc->lineStyle;
        }
        std::vector<hvs::GLine2> segments;
        gdc->dashGenerator->Decompose(p, static_cast<unsigned>(n), segments);
        // All dashes can go out in one batch when no clip polygon is active or the processor clips
        // such batches itself; otherwise each dash is clipped as a line of two points.
        if (!IsClipPolygonActive(gdc) || (Caps(gdc, HVOCAPS_CLIPS) & HVO_CLIPS_POLYPOLYLINES))
            return OutputSegments(gdc, segments);
        for (const hvs::GLine2& s : segments) {
            hvs::tagGPOINT two[2] = {s.begin, s.end};
            if (!ClipAndOutputPolyline(gdc, two, 2))
                return 0;
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

// Draws the filled part of an arrowhead as a solid area in the line colour.
int DrawArrowPolygon(_GDC* gdc, const hvs::tagGPOINT* p, int n) {
    // The fill and line settings are borrowed for this one polygon, so everything changed below is
    // saved first and put back even when the drawing fails.
    int32_t fillStyle = GetFillStyle(gdc);
    uint32_t fillColour = gdc->table.GetFillColor ? gdc->table.GetFillColor(gdc->odc) : 0;
    int32_t lineStyle = GetLineStyle(gdc);
    int32_t ends[2] = {gdc->lineEndStyles[0], gdc->lineEndStyles[1]};
    SetFillStyle(gdc, 1);
    if (gdc->table.SetFillColor && gdc->table.GetLineColor)
        gdc->table.SetFillColor(gdc->odc, gdc->table.GetLineColor(gdc->odc));
    SetLineStyle(gdc, 0);
    // With the ends left on, an outline drawn through OutputPolyline would ask for arrowheads of
    // its own and lead back here.
    gdc->lineEndStyles[0] = gdc->lineEndStyles[1] = 0;
    int ok = OutputPolygon(gdc, p, n);
    gdc->lineEndStyles[0] = ends[0];
    gdc->lineEndStyles[1] = ends[1];
    SetLineStyle(gdc, lineStyle);
    if (gdc->table.SetFillColor)
        gdc->table.SetFillColor(gdc->odc, fillColour);
    SetFillStyle(gdc, fillStyle);
    return ok;
}

// Places one arrowhead with its tip on the chosen end, pointing away from the line. Returns 1 when
// there was nothing to draw and 0 when a part failed.
int DrawLineEnd(_GDC* gdc, const hvs::tagGPOINT* p, int n, int style, int end) {
    hvs::GPoint2 tip = end == 0 ? p[0] : p[n - 1];
    // The direction comes from the nearest point that differs from the tip. Repeated end points
    // are skipped because a zero length would make the division below meaningless.
    const hvs::tagGPOINT* from = nullptr;
    if (end == 0) {
        for (int i = 1; i < n && !from; ++i)
            if (p[i].x != tip.x || p[i].y != tip.y)
                from = &p[i];
    } else {
        for (int i = n - 2; i >= 0 && !from; --i)
            if (p[i].x != tip.x || p[i].y != tip.y)
                from = &p[i];
    }
    // All points coincide, so the line has no direction and gets no head; that counts as success.
    if (!from)
        return 1;
    double dx = tip.x - from->x, dy = tip.y - from->y;
    double len = std::hypot(dx, dy);
    double ux = dx / len, uy = dy / len;
    // Shape x runs along the line and shape y along this perpendicular. For a line from (0, 0) to
    // (10, 0) at end scale 0.1, the shape point (-100, 50) lands on (0, -5).
    double vx = uy, vy = -ux;
    double k = gdc->lineEndScale;
    const signed char* s = kArrowShapes[style];
    while (*s) {
        int kind = *s++;
        int count = *s++;
        // Five places fit the largest part in the table, four points, plus the repeated first
        // point that closes a polygon. A bigger shape needs a bigger array.
        hvs::tagGPOINT pts[5];
        for (int i = 0; i < count; ++i, s += 2) {
            double x = s[0], y = s[1];
            pts[i] = {tip.x + k * (x * ux + y * vx), tip.y + k * (x * uy + y * vy)};
        }
        int ok;
        // Open strokes bypass OutputPolyline, so they are clipped but get neither simulated dashes
        // nor arrowheads of their own.
        if (kind == 1) {
            ok = ClipAndOutputPolyline(gdc, pts, count);
        } else {
            pts[count] = pts[0];
            ok = DrawArrowPolygon(gdc, pts, count + 1);
        }
        if (!ok)
            return 0;
    }
    return 1;
}

// ---- public primitives ----------------------------------------------------

int WorldPiece(_GDC* gdc, const hvs::tagGPOINT* p, int n) {
    PointBuffer buffer;
    if (!buffer.Reserve(static_cast<size_t>(n))) {
        ImaReportError(SEV_INTERNAL, MSG_NO_GLOBAL_MEMORY);
        return 0;
    }
    TransformToOutput(gdc, p, buffer.Data(), n);
    return OutputPolyline(gdc, buffer.Data(), n);
}

// The clip rectangle applies to world coordinates, so clipping comes before the transform. One
// line may leave it as several pieces, or as none, which still counts as success.
int DrawWorldPolyline(_GDC* gdc, const hvs::tagGPOINT* p, int n) {
    if (!gdc->clipRect)
        return WorldPiece(gdc, p, n);
    try {
        std::vector<hvs::GPolyline> pieces;
        gdc->clipRect->Clip(p, static_cast<unsigned>(n), pieces);
        std::vector<hvs::tagGPOINT> v;
        for (const auto& piece : pieces) {
            v.clear();
            piece.GetVertices(v);
            if (!WorldPiece(gdc, v.data(), static_cast<int>(v.size())))
                return 0;
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

int32_t Polyline(GDCHANDLE h, const hvs::tagGPOINT* p, int32_t n) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    if (n < 2)
        return 1;
    if (!p || NonFinite(p, n) || TooManyPoints(n, kMaxLogPoints))
        return 0;
    // The bracket stays alive until the function returns, so it spans all the output; nothing may
    // be drawn unless it reports Ok.
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    return DrawWorldPolyline(gdc, p, n);
}

// The points are taken as output coordinates already: they are only widened to double, with
// neither the transform nor the world clip rectangle applied.
int32_t PolylineLog(GDCHANDLE h, const POINT* p, int32_t n) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    if (n < 2)
        return 1;
    std::vector<hvs::tagGPOINT> v;
    if (!p || TooManyPoints(n, kMaxLogPoints) || !LogPointsToDoubles(p, n, v))
        return 0;
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    return OutputPolyline(gdc, v.data(), n);
}

int32_t Polyline3(GDCHANDLE h, const hvs::tagGPOINT3* p, int32_t n) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    if (n < 2)
        return 1;
    if (!p || TooManyPoints(n, kMax3dPoints) || Refused(!AllFinite3(p, static_cast<size_t>(n))))
        return 0;
    std::vector<hvs::tagGPOINT> v;
    try {
        v.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        ImaReportError(SEV_INTERNAL, MSG_NO_GLOBAL_MEMORY);
        return 0;
    }
    // The matrix takes the 3D points straight to 2D output points, so the world clip rectangle
    // plays no part. OutputPolyline checks the results again for values that are not finite.
    static_cast<const hvs::GMat3&>(gdc->ctm).Transform(static_cast<const hvs::GPoint3*>(p),
                                                       static_cast<hvs::GPoint2*>(v.data()), n);
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    return OutputPolyline(gdc, v.data(), n);
}

// Sums in 64 bits: two counts of 3000000000 give 6000000000 and not a wrapped 1705032704. Callers
// narrow the total to int only after it has passed the limit here.
bool TotalPoints(const unsigned* counts, int lines, long long& total) {
    total = 0;
    for (int i = 0; i < lines; ++i)
        total += counts[i];
    return !TooManyPoints(total, kMaxLogPoints);
}

int32_t PolyPolyline(GDCHANDLE h, const hvs::tagGPOINT* p, const unsigned* counts, int32_t lines) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    if (lines <= 0)
        return 1;
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    // While a path is open the call succeeds without looking at the points or counts.
    if (gdc->pathOpen)
        return 1;
    long long total = 0;
    if (!p || !counts || !TotalPoints(counts, lines, total) || NonFinite(p, static_cast<int>(total)))
        return 0;
    // Without a world clip rectangle the whole set is transformed at once and stays together, so
    // OutputPolyPolyline can still send it in a single call.
    if (!gdc->clipRect) {
        std::vector<hvs::tagGPOINT> v;
        try {
            v.resize(static_cast<size_t>(total));
        } catch (const std::bad_alloc&) {
            ImaReportError(SEV_INTERNAL, MSG_NO_GLOBAL_MEMORY);
            return 0;
        }
        TransformToOutput(gdc, p, v.data(), static_cast<int>(total));
        return OutputPolyPolyline(gdc, v.data(), counts, lines);
    }
    size_t at = 0;
    // Lines of fewer than two points draw nothing, but their points still count towards the
    // offset: with counts {1, 3} the second line starts at point 1.
    for (int i = 0; i < lines; ++i) {
        if (counts[i] >= 2 && !DrawWorldPolyline(gdc, p + at, static_cast<int>(counts[i])))
            return 0;
        at += counts[i];
    }
    return 1;
}

int32_t PolyPolylineLog(GDCHANDLE h, const POINT* p, const unsigned* counts, int32_t lines) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    if (lines <= 0)
        return 1;
    long long total = 0;
    std::vector<hvs::tagGPOINT> v;
    if (!p || !counts || !TotalPoints(counts, lines, total) || !LogPointsToDoubles(p, total, v))
        return 0;
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    return OutputPolyPolyline(gdc, v.data(), counts, lines);
}

// Neighbouring curves share an end point, so 7 points make two curves, 0 to 3 and 3 to 6. Points
// that do not complete a curve are ignored: 9 points give the same two. With fewer than 4 points
// the result is empty, which OutputPolyline accepts as nothing to draw.
bool FlattenBezier(const hvs::tagGPOINT* p, int n, std::vector<hvs::tagGPOINT>& out) {
    hvs::GPolyline line;
    for (int i = 0; i + 3 < n; i += 3)
        line.Append(p[i], p[i + 1], p[i + 2], p[i + 3], 4);
    line.GetVertices(out);
    return true;
}

int32_t BezPolyline(GDCHANDLE h, const hvs::tagGPOINT* p, int32_t n) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    if (TooManyPoints(n, kMaxWorldPolygonPoints))
        return 0;
    if (n < 2)
        return 1;
    if (!p || NonFinite(p, n))
        return 0;
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    try {
        std::vector<hvs::tagGPOINT> control(static_cast<size_t>(n)), flat;
        // The control points are transformed first, so the curve is flattened in output
        // coordinates and not in world ones.
        TransformToOutput(gdc, p, control.data(), n);
        FlattenBezier(control.data(), n, flat);
        return OutputPolyline(gdc, flat.data(), static_cast<int>(flat.size()));
    } catch (...) {
        return 0;
    }
}

int32_t BezPolylineLog(GDCHANDLE h, const POINT* p, int32_t n) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    if (n < 2)
        return 1;
    std::vector<hvs::tagGPOINT> v;
    if (!p || TooManyPoints(n, kMaxLogPoints) || !LogPointsToDoubles(p, n, v))
        return 0;
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    try {
        std::vector<hvs::tagGPOINT> flat;
        FlattenBezier(v.data(), n, flat);
        return OutputPolyline(gdc, flat.data(), static_cast<int>(flat.size()));
    } catch (...) {
        return 0;
    }
}

} // namespace

// Gives other sources access to the file-local DrawWorldPolyline. It neither checks the points nor
// opens a PrimitiveBracket, so both are up to the caller.
int DrawWorldLine(_GDC* gdc, const hvs::tagGPOINT* p, int n) {
    return DrawWorldPolyline(gdc, p, n);
}

// A count equal to the limit is still accepted. The error is reported here, so callers just
// return.
bool TooManyPoints(long long n, long long limit) {
    if (n <= limit)
        return false;
    ImaReportError(SEV_ERROR, MSG_TOO_MANY_POINTS);
    return true;
}

// Replaces whatever the output held. The count must not be negative, because it is cast to size_t
// for the resize.
bool LogPointsToDoubles(const POINT* in, long long n, std::vector<hvs::tagGPOINT>& out) {
    try {
        out.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        ImaReportError(SEV_ERROR, MSG_NO_GLOBAL_MEMORY);
        return false;
    }
    for (long long i = 0; i < n; ++i)
        out[static_cast<size_t>(i)] = {static_cast<double>(in[i].x), static_cast<double>(in[i].y)};
    return true;
}

// The handle takes a valid style before the processor is told, because OutputPolyline decides from
// the handle whether to simulate dashes. An invalid style leaves both unchanged.
int32_t SetLineStyle(_GDC* gdc, int32_t style) {
    if (style < 1000) {
        if (style < 0 || style > 5) {
            ImaReportError(SEV_ERROR, MSG_BAD_LINE_STYLE);
            return 0;
        }
        gdc->lineStyle = style;
        return HVO_SLOT(gdc, SetLineStyle) ? gdc->table.SetLineStyle(gdc->odc, style) : 0;
    }
    if (static_cast<size_t>(style - 1000) >= gdc->instance->lineStyles.size()) {
        ImaReportError(SEV_ERROR, MSG_BAD_LINE_STYLE);
        return 0;
    }
    gdc->lineStyle = style;
    // A processor without user dashes is set to solid: the dashes reach it as separate short
    // lines, which a stock dash style would break up again.
    int32_t sent = Caps(gdc, HVOCAPS_USER_DASHES) ? style : 0;
    return HVO_SLOT(gdc, SetLineStyle) ? gdc->table.SetLineStyle(gdc->odc, sent) : 0;
}

// User styles are answered from the handle, since the processor may have been given 0 in their
// place.
int32_t GetLineStyle(_GDC* gdc) {
    if (gdc->lineStyle >= 1000)
        return gdc->lineStyle;
    return HVO_SLOT(gdc, GetLineStyle) ? gdc->table.GetLineStyle(gdc->odc) : 0;
}

int OutputSegments(_GDC* gdc, const std::vector<hvs::GLine2>& segments) {
    // An empty list means clipping left nothing visible, which is a success and not an error.
    if (segments.empty())
        return 1;
    try {
        std::vector<hvs::GPoint2> points;
        std::vector<unsigned> counts;
        hvs::GLineArrayToPolyPolyline(segments, points, counts);
        SendPolyPolyline(gdc, points, counts);
        return 1;
    } catch (...) {
        return 0;
    }
}

int OutputPolylinePieces(_GDC* gdc, const std::vector<hvs::GPolyline>& pieces) {
    if (pieces.empty())
        return 1;
    try {
        std::vector<hvs::GPoint2> points;
        std::vector<unsigned> counts;
        hvs::GPolylineArrayToPolyPolyline(pieces, points, counts);
        SendPolyPolyline(gdc, points, counts);
        return 1;
    } catch (...) {
        return 0;
    }
}

// Last clipping step before the processor. It works in output coordinates and applies neither
// dashes nor arrowheads, which is why the arrowhead code can call it without recursion.
int ClipAndOutputPolyline(_GDC* gdc, const hvs::tagGPOINT* p, int n) {
    if (n < 2)
        return 1;
    if (!IsClipPolygonActive(gdc) || (Caps(gdc, HVOCAPS_CLIPS) & HVO_CLIPS_POLYLINES))
        return SendPolyline(gdc, p, n);
    if (!gdc->lineClipper) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return 0;
    }
    try {
        RECT box{};
        // Declared outside the branch that fills it, so the clipper pointer stays valid until the
        // Clip call near the end.
        std::unique_ptr<hvs::GLineClipPolygon> temporary;
        const hvs::GLineClipPolygon* clipper = gdc->lineClipper;
        CImaPolygon region;
        // When there is a device clip box, the region becomes that box cut down by the clip
        // polygon, and the handle's prepared clipper no longer matches it; a temporary one is
        // built for this call.
        if (DeviceClipBox(gdc, &box)) {
            region = CImaPolygon(box);
            if (gdc->clipPolygon && gdc->clipPolygon->GetNumContours() > 0 &&
                !region.Intersection(*gdc->clipPolygon))
                return 0;
            temporary = std::make_unique<hvs::GLineClipPolygon>(region);
            clipper = temporary.get();
        } else if (gdc->clipPolygon) {
            region = *gdc->clipPolygon;
        }
        hvs::tagGRECT r;
        // A rectangular region takes a shorter route. If both corners of the line's bounds are
        // inside, the line goes out whole: one spanning 10 to 90 within a 0 to 100 box needs no
        // cutting. Otherwise it is cut into polylines, not single segments.
        if (region.IsRectangle(&r)) {
            hvs::GRect rect(r);
            rect.Normalize();
            hvs::GRect bounds = BoundsOf(p, n);
            if (rect.ContainsPoint(bounds.TopLeft()) && rect.ContainsPoint(bounds.BottomRight()))
                return SendPolyline(gdc, p, n);
            hvs::GClipRect rectClipper(rect);
            std::vector<hvs::GPolyline> pieces;
            rectClipper.Clip(p, static_cast<unsigned>(n), pieces);
            return OutputPolylinePieces(gdc, pieces);
        }
        std::vector<hvs::GLine2> segments;
        clipper->Clip(p, static_cast<unsigned>(n), segments);
        return OutputSegments(gdc, segments);
    } catch (...) {
        return 0;
    }
}

// Draws one line in output coordinates: the body first, dashed here if need be, then the
// arrowheads. Fewer than two points or an open path is a success with nothing drawn.
int OutputPolyline(_GDC* gdc, const hvs::tagGPOINT* p, int n) {
    if (n < 2 || gdc->pathOpen)
        return 1;
    // Checked again although the public calls check their input, since finite world points can
    // overflow in the transform.
    if (TooManyPoints(n, kMaxLogPoints) || NonFinite(p, n))
        return 0;
    const ImaLineStyleRecord* user = UserStyle(gdc);
    int ok;
    if (!user || Caps(gdc, HVOCAPS_USER_DASHES)) {
        ok = ClipAndOutputPolyline(gdc, p, n);
    } else {
        // Works on a copy, so the registered pattern keeps its own lengths: {4, 2} at a line scale
        // of 2.5 becomes {10, 5} for this line.
        std::vector<double> lengths(user->lengths, user->lengths + user->count);
        for (double& l : lengths)
            l *= gdc->lineScale;
        ok = OutputDashedPolyline(gdc, p, n, lengths);
    }
    if (!ok)
        return 0;
    // With no end style set there is nothing to simulate, so the processor's capability is looked
    // up only when at least one end has a head.
    bool processorEnds =
        gdc->lineEndStyles[0] || gdc->lineEndStyles[1] ? Caps(gdc, HVOCAPS_LINE_ENDS) != 0 : true;
    if (!processorEnds) {
        for (int end = 0; end < 2; ++end)
            if (gdc->lineEndStyles[end] && !DrawLineEnd(gdc, p, n, gdc->lineEndStyles[end], end))
                return 0;
    }
    return 1;
}

// Sends the set in one call only when no step needs simulating: no clipping left to do here, a
// stock style and no arrowheads. Otherwise each line goes through OutputPolyline, which handles
// all three, and the first failure stops the rest.
int OutputPolyPolyline(_GDC* gdc, const hvs::tagGPOINT* p, const unsigned* counts, int lines) {
    if (gdc->pathOpen)
        return 1;
    bool whole = (!IsClipPolygonActive(gdc) || (Caps(gdc, HVOCAPS_CLIPS) & HVO_CLIPS_POLYPOLYLINES)) &&
                 IsStockStyle(gdc->lineStyle) && !gdc->lineEndStyles[0] && !gdc->lineEndStyles[1] &&
                 gdc->table.PolyPolyline;
    if (whole)
        return gdc->table.PolyPolyline(gdc->odc, p, counts, lines);
    size_t at = 0;
    for (int i = 0; i < lines; ++i) {
        if (!OutputPolyline(gdc, p + at, static_cast<int>(counts[i])))
            return 0;
        at += counts[i];
    }
    return 1;
}

// The two style slots take the wrappers that check a handle, because SetLineStyle and GetLineStyle
// themselves expect a _GDC that has already been checked.
void FillLineSlots(IMAFNTAB& t) {
    t.PolylineLog = PolylineLog;
    t.Polyline = Polyline;
    t.Polyline3 = Polyline3;
    t.BezPolylineLog = BezPolylineLog;
    t.BezPolyline = BezPolyline;
    t.SetLineColor = SetLineColor;
    t.GetLineColor = GetLineColor;
    t.SetLineBkColor = SetLineBkColor;
    t.GetLineBkColor = GetLineBkColor;
    t.SetLineBkMode = SetLineBkMode;
    t.GetLineBkMode = GetLineBkMode;
    t.SetLineStyle = SetLineStyleSlot;
    t.GetLineStyle = GetLineStyleSlot;
    t.SetLineWidth = SetLineWidth;
    t.GetLineWidth = GetLineWidth;
    t.RegisterLineStyle = RegisterLineStyle;
    t.SetLineScale = SetLineScale;
    t.GetLineScale = GetLineScale;
    t.GetLineStyleInfo = GetLineStyleInfo;
    t.SetLineEndStyle = SetLineEndStyle;
    t.GetLineEndStyle = GetLineEndStyle;
    t.SetLineEndScale = SetLineEndScale;
    t.GetLineEndScale = GetLineEndScale;
    t.PolyPolyline = PolyPolyline;
    t.PolyPolylineLog = PolyPolylineLog;
}

} // namespace drawcore
