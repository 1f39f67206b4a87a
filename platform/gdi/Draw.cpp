// The drawing primitives: pixels, lines, figures, rectangles and regions.
#include "Dc.h"
#include "MetafileInternal.h"

#include <platform/gdi/Gdi.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plat::gdi {

namespace {

// A point after mapping to surface pixels. The 64-bit fields leave room for the one-pixel steps
// and the kFix scaling done on them later.
struct P64 {
    int64_t x;
    int64_t y;
};

// Each axis is mapped on its own, so a logical rectangle stays an upright rectangle on the surface
// and two opposite corners describe it fully. ClampCoord bounds the result before any further
// arithmetic is done on it.
P64 Map(const Context& ctx, int64_t x, int64_t y) {
    return P64{ClampCoord(ctx.xf.X(x)), ClampCoord(ctx.xf.Y(y))};
}

std::vector<P64> MapPoints(const Context& ctx, const POINT* pts, size_t n) {
    std::vector<P64> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = Map(ctx, pts[i].x, pts[i].y);
    return out;
}

// A logical rectangle in surface coordinates, ordered.
void MapRect(const Context& ctx, int64_t l, int64_t t, int64_t r, int64_t b, int64_t out[4]) {
    // The mapping can mirror an axis and a caller can pass its corners swapped, so the order is
    // restored here. With an unscaled mapping, left 10 and right 4 come out as 4 and 10. The box
    // is half-open: out[2] and out[3] lie one past the last pixel.
    P64 a = Map(ctx, l, t), c = Map(ctx, r, b);
    out[0] = std::min(a.x, c.x);
    out[1] = std::min(a.y, c.y);
    out[2] = std::max(a.x, c.x);
    out[3] = std::max(a.y, c.y);
}

// Paints the half-open box l..r by t..b. Rows are cut to the clip box here, so a huge box costs
// only its visible rows; columns are handed to PaintSpan uncut, and PaintSpan gets the target to
// clip them against.
void FillBox(const Context& ctx, int64_t l, int64_t t, int64_t r, int64_t b, const Ink& ink, int rop2) {
    if (ink.none)
        return;
    int64_t top = std::max<int64_t>(t, ctx.target.box.top),
            bottom = std::min<int64_t>(b, ctx.target.box.bottom);
    for (int64_t y = top; y < bottom; ++y)
        PaintSpan(ctx.target, y, l, r, ink, rop2);
}

// A box at least two pixels each way with a one-pixel solid outline, row by
// row: the pixels its four sides and its inside would paint, each once.
void FrameAndFill(const Context& ctx, int64_t l, int64_t t, int64_t r, int64_t b, const Ink& pen,
                  const Ink& brush, int rop2) {
    int64_t top = std::max<int64_t>(t, ctx.target.box.top),
            bottom = std::min<int64_t>(b, ctx.target.box.bottom);
    Surface& s = *ctx.target.surface;
    // The short cut needs all of this at once: a rectangular clip needs no test beyond the box, 32
    // bits make one uint32_t a pixel, a plain copy never reads the destination, and solid inks
    // have one value for every pixel.
    if (ctx.target.rectangular && s.Bpp() == 32 && rop2 == R2_COPYPEN && pen.solid &&
        (brush.none || brush.solid)) {
        // Straight into the rows of a true-colour surface.
        int64_t cl = std::max<int64_t>(l, ctx.target.box.left),
                cr = std::min<int64_t>(r, ctx.target.box.right);
        // The inside without the two outline columns, cut to the clip. For l = 10, r = 20 and a
        // clip of 0..15, cl..cr is 10..15 and il..ir is 11..15; the right outline column, 19, is
        // not visible.
        int64_t il = std::max(l + 1, cl), ir = std::min(r - 1, cr);
        uint32_t pv = pen.value & s.ValueMask(), bv = brush.value & s.ValueMask();
        // The cl < cr test stops a box lying wholly left or right of the clip, where std::fill
        // would otherwise get a reversed range.
        for (int64_t y = top; y < bottom && cl < cr; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(s.Row(int(y)));
            if (y + 1 < bottom)
                PrefetchSpan(s, y + 1, cl, cr);
            // Compared with the unclipped t and b: when the clip cuts the top side away, the first
            // visible row is an ordinary row with two side pixels and not an outline row.
            if (y == t || y == b - 1) {
                std::fill(row + cl, row + cr, pv);
                continue;
            }
            // cl is the larger of l and the clip's left edge, so this holds only when column l
            // itself is visible. The test on r - 1 below does the same for the right side.
            if (l >= cl)
                row[l] = pv;
            if (!brush.none && il < ir)
                std::fill(row + il, row + ir, bv);
            if (r - 1 < cr)
                row[r - 1] = pv;
        }
        return;
    }
    // The general path leaves clipping, brush patterns and the raster operation to PaintSpan. The
    // three spans of a row do not overlap, which matters for operations such as R2_XORPEN where a
    // second pass would undo the first; hence the two-pixel minimum size.
    for (int64_t y = top; y < bottom; ++y) {
        if (y == t || y == b - 1) {
            PaintSpan(ctx.target, y, l, r, pen, rop2);
            continue;
        }
        PaintSpan(ctx.target, y, l, l + 1, pen, rop2);
        if (!brush.none)
            PaintSpan(ctx.target, y, l + 1, r - 1, brush, rop2);
        PaintSpan(ctx.target, y, r - 1, r, pen, rop2);
    }
}

// A count of points wanted, held to [lo, hi] while still a double (a pen
// or an ellipse can be larger than int counts; NaN gives lo).
int CountBetween(double want, int lo, int hi) {
    // The conversion to int is reached only for lo < want < hi, because converting a double
    // outside int's range is undefined. A NaN fails both comparisons. With bounds 8 and 256, 1e12
    // gives 256 and 3 gives 8.
    return want >= hi ? hi : want > lo ? int(want) : lo;
}

// Wide strokes: the pen's outline as positively oriented polygons filled
// together by the winding rule, so each pixel is painted once.
// The pieces of a wide stroke (segment quadrilaterals, joins and caps), to
// be filled together with the winding rule. A piece whose box lies outside
// `clip` (surface pixels) cannot change the winding of any pixel inside it,
// so it is left out: a huge wide figure costs what its visible part does.
class StrokeBuilder {
public:
    // The half width and the clip box are scaled by kFix once, so every later comparison and
    // offset is made in the same fixed-point units as the points from Fx.
    StrokeBuilder(double halfWidth, const RECT& clip)
        : hw_(halfWidth * kFix), clipLeft_(double(clip.left) * kFix), clipTop_(double(clip.top) * kFix),
          clipRight_(double(clip.right) * kFix), clipBottom_(double(clip.bottom) * kFix) {}

    // Adds the rectangle around a..b without reaching past either end; joins and caps fill what is
    // missing there. A segment of no length has no direction and adds nothing.
    void Segment(P64 a, P64 b) {
        double ax = Fx(a.x), ay = Fx(a.y), bx = Fx(b.x), by = Fx(b.y);
        double dx = bx - ax, dy = by - ay, len = std::hypot(dx, dy);
        if (len == 0)
            return;
        // The direction turned a quarter and scaled to the half width. For a horizontal segment
        // running right with a half width of 2 pixels this is (0, 2) pixels, so the corners lie 2
        // above and 2 below the line.
        double nx = -dy / len * hw_, ny = dx / len * hw_;
        Add({{ax + nx, ay + ny}, {bx + nx, by + ny}, {bx - nx, by - ny}, {ax - nx, ay - ny}});
    }
    // Adds a cap at a; b only supplies the direction. When the two points coincide there is no
    // direction, so no cap is drawn.
    void SquareCap(P64 a, P64 b) {
        double ax = Fx(a.x), ay = Fx(a.y), bx = Fx(b.x), by = Fx(b.y);
        double dx = bx - ax, dy = by - ay, len = std::hypot(dx, dy);
        if (len == 0)
            return;
        double ux = dx / len * hw_, uy = dy / len * hw_;
        // A half-square beyond a, pointing away from b.
        Add({{ax - uy, ay + ux},
             {ax - uy - ux, ay + ux - uy},
             {ax + uy - ux, ay - ux - uy},
             {ax + uy, ay - ux}});
    }
    // A polygon standing for a circle, used for round joins and round caps. Since the half width
    // is fixed for the builder, the sines and cosines are computed for the first disc and then
    // reused.
    void Disc(P64 c) {
        double cx = Fx(c.x), cy = Fx(c.y);
        if (circle_.empty()) {
            // The unit circle's points, the same for every disc of the stroke.
            // Four points a pixel of radius, 8 to 256.
            const int n = CountBetween(std::ceil(hw_ / kFix * 4), 8, 256);
            // A half width of 5 pixels gives 20 points, one of 1 pixel is raised from 4 to 8, and
            // one of 100 is held to 256 rather than 400.
            for (int i = 0; i < n; ++i) {
                double t = 2 * std::numbers::pi * i / n;
                circle_.emplace_back(std::cos(t), std::sin(t));
            }
        }
        // The scratch vector is a member so that its storage is reused from one disc to the next.
        disc_.clear();
        for (const auto& [cosT, sinT] : circle_)
            disc_.emplace_back(cx + hw_ * cosT, cy + hw_ * sinT);
        Add(disc_);
    }
    // Fills the wedge between two segments meeting at v. A triangle is added on both sides, so the
    // turn's direction need not be known: one fills the open outer wedge, the other falls on the
    // inner side where the segments already overlap.
    void Bevel(P64 prev, P64 v, P64 next, bool miter) {
        double vx = Fx(v.x), vy = Fx(v.y);
        auto normal = [&](P64 a, P64 b, double& nx, double& ny) {
            double dx = Fx(b.x) - Fx(a.x), dy = Fx(b.y) - Fx(a.y), len = std::hypot(dx, dy);
            // A zero-length neighbour gives a zero normal instead of a division by zero. Its
            // triangles then have two equal corners and no area, and Add drops them.
            nx = len ? -dy / len * hw_ : 0;
            ny = len ? dx / len * hw_ : 0;
        };
        double n1x, n1y, n2x, n2y;
        normal(prev, v, n1x, n1y);
        normal(v, next, n2x, n2y);
        Add({{vx, vy}, {vx + n1x, vy + n1y}, {vx + n2x, vy + n2y}});
        Add({{vx, vy}, {vx - n1x, vy - n1y}, {vx - n2x, vy - n2y}});
        if (!miter)
            return;
        // The miter tip where the offset edges meet, within ten half-widths.
        for (int side : {1, -1}) {
            double ax = vx + side * n1x, ay = vy + side * n1y, bx = vx + side * n2x, by = vy + side * n2y;
            // Half the sum of the two normals points along the bisector towards the tip. Its
            // squared length m2 shrinks as the turn sharpens and reaches zero when the line
            // doubles back, where there is no tip and the division below would fail.
            double mx = (ax + bx) / 2 - vx, my = (ay + by) / 2 - vy, m2 = mx * mx + my * my;
            if (m2 <= 1e-9)
                continue;
            // The tip lies at the half width squared over the bisector's length. For a right-angle
            // turn with half width 2 and normals (0, 2) and (-2, 0), the bisector is (-1, 1), m2
            // is 2, the scale is 2 and the tip is (-2, 2).
            double scale = hw_ * hw_ / m2;
            // The left side is the tip's distance from v. Past the limit the tip is left off and
            // the bevel triangles added above remain as the join.
            if (scale * std::sqrt(m2) > 10 * hw_)
                continue;
            Add({{ax, ay}, {vx + mx * scale, vy + my * scale}, {bx, by}, {vx, vy}});
        }
    }
    void Fill(const Context& ctx, const Ink& ink, int rop2) {
        PaintSink sink(ctx.target, ink, rop2);
        // Where painting a pixel twice changes nothing, the pieces (convex
        // and turning one way) go one by one, far cheaper than together.
        if (Repeatable(rop2) && FillConvexUnion(points_, counts_, ctx.RowMin(), ctx.RowMax(), sink))
            return;
        // The third argument asks for the winding rule. Add has turned every piece the same way,
        // so overlaps only raise the winding count; under the alternate rule the overlap of a join
        // and its segment would become a hole.
        FillPolygons(points_, counts_, true, ctx.RowMin(), ctx.RowMax(), sink);
    }

private:
    using Points = std::vector<std::pair<double, double>>;
    // The centre of pixel v in fixed-point units. Strokes run through pixel centres, so a wide
    // line spreads evenly to both sides of the pixels it is drawn through.
    static double Fx(int64_t v) { return double(v * kFix + kFix / 2); }
    // The raster operations whose result a second pass leaves as it is.
    static bool Repeatable(int rop2) {
        // Merging or masking with the pen twice gives the same as once, for example (D | P) | P =
        // D | P. R2_XORPEN and R2_NOT fall to the default because a second pass restores the old
        // pixel.
        switch (rop2) {
        case R2_BLACK:
        case R2_WHITE:
        case R2_NOP:
        case R2_COPYPEN:
        case R2_NOTCOPYPEN:
        case R2_MERGEPEN:
        case R2_MASKPEN:
        case R2_MERGENOTPEN:
        case R2_MASKNOTPEN:
            return true;
        default:
            return false;
        }
    }
    // Takes one convex piece, drops it if it cannot matter, and otherwise appends it rounded and
    // positively oriented. Segment, SquareCap, Disc and Bevel all end here, so the rules about
    // orientation and clipping are kept in this one place.
    void Add(const Points& pts) {
        double area = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            const auto& a = pts[i];
            const auto& b = pts[(i + 1) % pts.size()];
            // Twice the signed area; the sign tells which way the corners turn.
            area += a.first * b.second - b.first * a.second;
        }
        // The order matters: an empty list has area 0 and returns before Outside reads pts[0].
        if (covered_ || area == 0 || Outside(pts))
            return;
        if (CoversClip(pts, area)) {
            // The union is the whole clip box from here on: one rectangle a
            // little larger stands for every piece, before and after.
            const double l = clipLeft_ - 2 * kFix, t = clipTop_ - 2 * kFix;
            const double r = clipRight_ + 2 * kFix, b = clipBottom_ + 2 * kFix;
            // Pieces gathered so far are dropped too, since the rectangle contains everything they
            // could paint inside the clip. With covered_ set, later calls return at once, so the
            // outline stays at these four points.
            points_.clear();
            counts_.clear();
            covered_ = true;
            for (const auto& [x, y] : {std::pair{l, t}, {l, b}, {r, b}, {r, t}})
                points_.push_back(FixPoint{int64_t(x), int64_t(y)});
            // The corners as listed turn the negative way: for a unit square the sum is -2.
            // Reversing them gives the orientation the other pieces have.
            if (Area(points_) < 0)
                std::reverse(points_.begin(), points_.end());
            counts_.push_back(4);
            return;
        }
        size_t start = points_.size();
        for (const auto& p : pts)
            points_.push_back(FixPoint{int64_t(std::llround(p.first)), int64_t(std::llround(p.second))});
        // Only the piece just appended is turned. Left as it was, a piece turning the other way
        // would cancel the winding of those it overlaps and leave gaps in the stroke.
        if (area < 0)
            std::reverse(points_.begin() + std::ptrdiff_t(start), points_.end());
        counts_.push_back(int(pts.size()));
    }
    static double Area(const std::vector<FixPoint>& pts) {
        double area = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            const FixPoint& a = pts[i];
            const FixPoint& b = pts[(i + 1) % pts.size()];
            // The coordinates become double before they are multiplied, so large ones cannot
            // overflow 64-bit integers.
            area += double(a.x) * double(b.y) - double(b.x) * double(a.y);
        }
        return area;
    }
    // True when every corner of the clip box, two pixels out, lies on the
    // inner side of every edge: the piece (convex) holds the whole box.
    bool CoversClip(const Points& pts, double area) const {
        const double l = clipLeft_ - 2 * kFix, t = clipTop_ - 2 * kFix;
        const double r = clipRight_ + 2 * kFix, b = clipBottom_ + 2 * kFix;
        const std::pair<double, double> corners[4] = {{l, t}, {l, b}, {r, b}, {r, t}};
        for (size_t i = 0; i < pts.size(); ++i) {
            const auto& [ax, ay] = pts[i];
            const auto& [bx, by] = pts[(i + 1) % pts.size()];
            for (const auto& [cx, cy] : corners) {
                // The sign of the cross product tells on which side of the edge a corner lies; the
                // inner side has the sign of the piece's area. A corner exactly on an edge counts
                // as held.
                const double cross = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
                // Written as a negated test so that a NaN counts as not covering. Claiming cover
                // wrongly would flood the clip box, while missing it only costs time.
                if (!(area > 0 ? cross >= 0 : cross <= 0))
                    return false;
            }
        }
        return true;
    }
    // Compares bounding boxes only, so a slanted piece may be kept although it misses the clip.
    // That is harmless, as the fill is cut to the clip anyway. The list must not be empty.
    bool Outside(const std::vector<std::pair<double, double>>& pts) const {
        double left = pts[0].first, right = left, top = pts[0].second, bottom = top;
        for (const auto& p : pts) {
            left = std::min(left, p.first);
            right = std::max(right, p.first);
            top = std::min(top, p.second);
            bottom = std::max(bottom, p.second);
        }
        // A pixel's row or column is inside when its centre is; a margin of
        // one pixel keeps every piece that could reach a centre.
        return right < clipLeft_ - kFix || left > clipRight_ + kFix || bottom < clipTop_ - kFix ||
               top > clipBottom_ + kFix;
    }
    // Half the pen width in fixed-point units, like all the doubles below.
    double hw_;
    double clipLeft_, clipTop_, clipRight_, clipBottom_;
    // circle_ holds unit-circle points and stays empty until the first disc; disc_ is scratch
    // space for the disc being added.
    Points circle_, disc_;
    // The corners of all kept pieces one after another; counts_ holds the number of corners of
    // each piece in the same order. The two must change together, since the fill routines cut
    // points_ up by counts_.
    std::vector<FixPoint> points_;
    std::vector<int> counts_;
    bool covered_ = false; // a piece held the whole clip box
};

// Strokes a polyline of n points with the DC's pen; `closed` joins the last
// point back.
void Stroke(const Context& ctx, const P64* pts, size_t n, bool closed) {
    PenInfo pen = EffectivePen(ctx);
    // A single point has no segment and draws nothing, even with a round cap. Two equal points do
    // get past this test.
    if (pen.none || n < 2)
        return;
    int rop2 = ctx.Rop2();
    Ink ink = ctx.Solid(pen.color);
    if (pen.cosmetic) {
        Dashes dashes = PenDashes(pen, ctx.dc->state.pen.get());
        // Gaps are painted only for a dashed pen in OPAQUE background mode; otherwise they leave
        // the surface untouched.
        bool opaque = ctx.dc->state.bkMode == OPAQUE && !dashes.runs.empty();
        Ink gap = ctx.Solid(ctx.dc->state.bkColor);
        // The walk stays inside the clip box, so a rectangular clip needs no
        // further test and solid true-colour runs go straight into the row.
        Surface& surface = *ctx.target.surface;
        const int bpp = surface.Bpp();
        // As in FrameAndFill, writing straight into the row is right only when no clip test beyond
        // the box and no read of the destination is needed.
        bool direct = ctx.target.rectangular && rop2 == R2_COPYPEN && (bpp == 32 || bpp == 24);
        // No dash runs means an unbroken line, which the line routines draw without going through
        // the plot callback.
        if (direct && dashes.runs.empty()) {
            auto line = bpp == 32 ? SolidLine32 : SolidLine24;
            for (size_t i = 0; i + 1 < n; ++i)
                line(surface, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, ctx.target.box, ink.value);
            if (closed)
                line(surface, pts[n - 1].x, pts[n - 1].y, pts[0].x, pts[0].y, ctx.target.box, ink.value);
            return;
        }
        // Receives a horizontal run a..b on row y, with `on` telling dash from gap. The direct
        // branches add no bounds check of their own and rely on WalkLine being given the clip box.
        auto plot = [&](int64_t y, int64_t a, int64_t b, bool on) {
            if (!on && !opaque)
                return;
            const Ink& use = on ? ink : gap;
            if (direct && bpp == 32) {
                auto* row = reinterpret_cast<uint32_t*>(surface.Row(int(y)));
                std::fill(row + a, row + b, use.value);
                return;
            }
            if (direct) {
                // Three bytes a pixel, hence the offset of 3 * a.
                Fill24(surface.Row(int(y)) + 3 * a, b - a, use.value);
                return;
            }
            PaintSpan(ctx.target, y, a, b, use, rop2);
        };
        for (size_t i = 0; i + 1 < n; ++i)
            WalkLine(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, ctx.target.box, dashes, plot);
        if (closed)
            WalkLine(pts[n - 1].x, pts[n - 1].y, pts[0].x, pts[0].y, ctx.target.box, dashes, plot);
        return;
    }
    StrokeBuilder b(double(pen.width) / 2, ctx.target.box);
    std::vector<P64> p(pts, pts + n);
    // The figure is closed by repeating its first point, unless the caller has done so already; a
    // second copy would add a segment of no length and a join without a direction.
    if (closed && (p.front().x != p.back().x || p.front().y != p.back().y))
        p.push_back(p.front());
    n = p.size();
    for (size_t i = 0; i + 1 < n; ++i)
        b.Segment(p[i], p[i + 1]);
    // The segments are in place; this pass covers their meeting points. The two ends of an open
    // line get caps and every other point gets a join.
    for (size_t i = 0; i < n; ++i) {
        bool end = !closed && (i == 0 || i + 1 == n);
        if (end) {
            if (pen.endCap == PS_ENDCAP_ROUND)
                b.Disc(p[i]);
            else if (pen.endCap == PS_ENDCAP_SQUARE)
                b.SquareCap(p[i], i == 0 ? p[1] : p[n - 2]);
            continue;
        }
        if (closed && i + 1 == n)
            continue; // the first point stands for it
        // Only a closed figure gets here with i == 0. Its last point repeats the first, so the
        // point before the first is p[n - 2]. p[i + 1] always exists, because the last point has
        // been capped or skipped by now.
        P64 prev = i == 0 ? p[n - 2] : p[i - 1];
        P64 next = p[i + 1];
        if (pen.join == PS_JOIN_ROUND)
            b.Disc(p[i]);
        else
            b.Bevel(prev, p[i], next, pen.join == PS_JOIN_MITER);
    }
    // A closed figure of two equal points has no capped ends, and a bevel or miter join there has
    // no area, so the disc is added here to leave a dot. For an open line the caps have already
    // added it, and the same disc again does not change the result.
    if (n == 2 && p[0].x == p[1].x && p[0].y == p[1].y && pen.endCap == PS_ENDCAP_ROUND)
        b.Disc(p[0]);
    // Nothing is painted before this point. Filling all the pieces in one go lets overlapping
    // joins and segments paint a pixel once where the raster operation needs that.
    b.Fill(ctx, ink, rop2);
}

void Stroke(const Context& ctx, const std::vector<P64>& pts, bool closed) {
    Stroke(ctx, pts.data(), pts.size(), closed);
}

// Fills the polygons whose points lie end to end in pts, counts[i] of them for polygon i, with the
// DC's brush, raster operation and fill mode.
void FillPolys(const Context& ctx, const std::vector<P64>& pts, const std::vector<int>& counts,
               bool centres) {
    Ink ink = ctx.BrushInk(ctx.dc->state.brush.get());
    if (ink.none)
        return;
    std::vector<FixPoint> fix(pts.size());
    // With `centres` a vertex at 3 becomes 3 * kFix + kFix / 2, the place Stroke uses for it;
    // without, it becomes 3 * kFix, the pixel's corner.
    int64_t off = centres ? kFix / 2 : 0;
    for (size_t i = 0; i < pts.size(); ++i)
        fix[i] = FixPoint{pts[i].x * kFix + off, pts[i].y * kFix + off};
    PaintSink sink(ctx.target, ink, ctx.Rop2());
    FillPolygons(fix, counts, ctx.dc->state.polyFillMode == WINDING, ctx.RowMin(), ctx.RowMax(), sink);
}

// Ellipses and rounded rectangles: outline and interior from one shape so
// they meet without gaps or overlaps.
void DrawRoundFigure(const Context& ctx, int64_t l, int64_t t, int64_t r, int64_t b, int64_t cw, int64_t ch) {
    // cw and ch are the full width and height of the corner ellipse: Ellipse passes the whole box
    // and Rectangle passes 0 for square corners. One routine thus serves all three figures.
    PenInfo pen = EffectivePen(ctx);
    int rop2 = ctx.Rop2();
    Ink brush = ctx.BrushInk(ctx.dc->state.brush.get());
    if (pen.none) {
        // Without a pen the figure is a pixel smaller at the right and bottom.
        RoundBox shape = MakeRoundBox(l, t, r - 1, b - 1, cw, ch);
        PaintSink fill(ctx.target, brush, rop2);
        if (!brush.none)
            FillRoundBox(shape, ctx.RowMin(), ctx.RowMax(), fill);
        return;
    }
    Ink ink = ctx.Solid(pen.color);
    PaintSink outline(ctx.target, ink, rop2);
    PaintSink interior(ctx.target, brush, rop2);
    RoundBox shape = MakeRoundBox(l, t, r, b, cw, ch);
    if (pen.cosmetic) {
        Dashes dashes = PenDashes(pen, ctx.dc->state.pen.get());
        // An unbroken one-pixel pen needs no walk around the curve, so ring and inside are made in
        // one pass. A null interior leaves the inside unpainted.
        if (dashes.runs.empty()) {
            RoundBoxOutline(shape, ctx.RowMin(), ctx.RowMax(), &outline, brush.none ? nullptr : &interior);
            return;
        }
        // A styled pen dashes around the curve, its gaps in the background
        // colour when opaque.
        Ink gapInk = ctx.Solid(ctx.dc->state.bkColor);
        PaintSink gaps(ctx.target, gapInk, rop2);
        FigureSinks sinks{&outline, ctx.dc->state.bkMode == OPAQUE ? &gaps : nullptr,
                          brush.none ? nullptr : &interior};
        RasterCurveFigure(CurveFigure{CurveFigure::Closed, shape, false, {}, {}}, true, ctx.target.box,
                          dashes, sinks);
        return;
    }
    // A pen that must stay inside the frame gets a smaller shape to follow, so that its outer edge
    // does not pass the box; for a width of 5 the shape is grown by -4.
    if (pen.insideFrame)
        shape = shape.Grown(-(pen.width - 1));
    RoundBoxRing(shape, pen.width, ctx.RowMin(), ctx.RowMax(), &outline, brush.none ? nullptr : &interior);
}

// Points along the outline ellipse of a box from the start radial to the end
// radial, in the DC's arc direction.
std::vector<P64> ArcPoints(const Context& ctx, int64_t l, int64_t t, int64_t r, int64_t b, P64 s, P64 e) {
    // The box is half-open, so its last column is r - 1 and the centre lies midway between l and r
    // - 1. For l = 0 and r = 11 the centre is 5 and the radius 5, giving columns 0 to 10. An empty
    // box gives radius 0.
    double cx = (double(l) + double(r) - 1) / 2, cy = (double(t) + double(b) - 1) / 2;
    double rx = std::max(0.0, (double(r) - double(l) - 1) / 2),
           ry = std::max(0.0, (double(b) - double(t) - 1) / 2);
    // Gives the ellipse's parameter angle where the radial crosses it, not the plain angle.
    // Multiplying by the other radius avoids dividing by zero for a flat ellipse, and the minus
    // turns the downward y axis up. With radii 10 and 5, a point 10 right and 5 up gives 45
    // degrees.
    auto angle = [&](P64 p) { return std::atan2(-(double(p.y) - cy) * rx, (double(p.x) - cx) * ry); };
    double a0 = angle(s), a1 = angle(e);
    bool ccw = ctx.dc->state.arcDirection == AD_COUNTERCLOCKWISE;
    double sweep = ccw ? a1 - a0 : a0 - a1;
    // Brings the sweep into positive range. Equal radials give 0 and so a full turn; going
    // counterclockwise from 90 to 0 degrees gives -90 and so 270.
    while (sweep <= 0)
        sweep += 2 * std::numbers::pi;
    // About one point for every 1.5 pixels along the larger radius: a full circle of radius 30
    // gets 126 steps.
    const int n = CountBetween(std::ceil(sweep * std::max(rx, ry) / 1.5), 8, 4096);
    std::vector<P64> pts;
    for (int i = 0; i <= n; ++i) {
        double a = a0 + (ccw ? 1 : -1) * sweep * i / n;
        P64 p{int64_t(std::llround(cx + rx * std::cos(a))), int64_t(std::llround(cy - ry * std::sin(a)))};
        // Neighbouring steps can round to the same pixel, and repeats would make segments without
        // a direction. The first point is always kept, so the result is never empty and callers
        // may use back().
        if (pts.empty() || pts.back().x != p.x || pts.back().y != p.y)
            pts.push_back(p);
    }
    return pts;
}

enum class ArcKind { Arc, Pie, Chord };

// The figure of an arc call on the ellipse of a surface box (a pixel smaller
// at the right and bottom without a pen, as Ellipse).
CurveFigure ArcFigure(const Context& ctx, const int64_t box[4], P64 start, P64 stop, ArcKind kind,
                      bool noPen) {
    // Only the figure's right and bottom edges move; the corner sizes below come from the full
    // box.
    int64_t shrink = noPen ? 1 : 0;
    CurveFigure figure;
    figure.kind = kind == ArcKind::Arc   ? CurveFigure::Arc
                  : kind == ArcKind::Pie ? CurveFigure::Pie
                                         : CurveFigure::Chord;
    figure.shape =
        MakeRoundBox(box[0], box[1], box[2] - shrink, box[3] - shrink, box[2] - box[0], box[3] - box[1]);
    figure.clockwise = ctx.dc->state.arcDirection == AD_CLOCKWISE;
    figure.start = DevPoint{start.x, start.y};
    figure.end = DevPoint{stop.x, stop.y};
    return figure;
}

// Shared by Arc, Pie and Chord. It returns false only when no context can be opened. `end` may be
// null, and it is written only on the wide-pen path.
bool DrawArc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye, ArcKind kind, P64* end) {
    Context ctx;
    if (!OpenContext(hdc, ctx))
        return false;
    int64_t box[4];
    MapRect(ctx, l, t, r, b, box);
    P64 start = Map(ctx, xs, ys), stop = Map(ctx, xe, ye);
    PenInfo pen = EffectivePen(ctx);
    if (pen.none || pen.cosmetic) {
        // One pixel pen or none: the ellipse's own ring and inside, cut by the
        // radials, as Ellipse draws them (a pixel smaller without a pen).
        if (pen.none && kind == ArcKind::Arc)
            return true;
        CurveFigure figure = ArcFigure(ctx, box, start, stop, kind, pen.none);
        int rop2 = ctx.Rop2();
        Ink ink = ctx.Solid(pen.color), gapInk = ctx.Solid(ctx.dc->state.bkColor);
        Ink brush = ctx.BrushInk(ctx.dc->state.brush.get());
        PaintSink penSink(ctx.target, ink, rop2), gapSink(ctx.target, gapInk, rop2),
            brushSink(ctx.target, brush, rop2);
        // Without a pen the dashes stay empty, so no gaps are painted either, and the raster call
        // is told through its second argument that there is no outline.
        Dashes dashes = pen.none ? Dashes{} : PenDashes(pen, ctx.dc->state.pen.get());
        bool gaps = !dashes.runs.empty() && ctx.dc->state.bkMode == OPAQUE;
        FigureSinks sinks{&penSink, gaps ? &gapSink : nullptr, brush.none ? nullptr : &brushSink};
        RasterCurveFigure(figure, !pen.none, ctx.target.box, dashes, sinks);
        return true;
    }
    std::vector<P64> arc = ArcPoints(ctx, box[0], box[1], box[2], box[3], start, stop);
    if (end)
        *end = arc.back();
    // An arc is open, so the brush plays no part in it.
    if (kind == ArcKind::Arc) {
        Stroke(ctx, arc, false);
        return true;
    }
    std::vector<P64> poly = arc;
    if (kind == ArcKind::Pie) {
        double cx = (double(box[0]) + double(box[2]) - 1) / 2, cy = (double(box[1]) + double(box[3]) - 1) / 2;
        // With the centre in front, closing the polygon makes both radials: centre to arc start,
        // and arc end back to centre. A chord needs no extra point, since closing it joins the
        // arc's two ends.
        poly.insert(poly.begin(), P64{int64_t(std::llround(cx)), int64_t(std::llround(cy))});
    }
    // The inside goes first so that the outline lies on top of its edge. Both use pixel centres,
    // so fill and stroke follow the same vertices.
    FillPolys(ctx, poly, {int(poly.size())}, true);
    Stroke(ctx, poly, true);
    return true;
}

HBRUSH BrushFromArgument(HBRUSH brush) {
    // A system colour index plus one stands for that colour's brush.
    uintptr_t v = reinterpret_cast<uintptr_t>(brush);
    // COLOR_WINDOW is 5, so a caller's COLOR_WINDOW + 1 arrives as 6 and selects colour 5. Null is
    // no index and is passed on unchanged.
    if (v > 0 && v <= 31)
        return GetSysColorBrush(int(v - 1));
    return brush;
}

// A region in logical coordinates mapped to surface coordinates.
Region MapRegion(const Context& ctx, const Region& r) {
    // Without scaling the region only has to be moved, which keeps its shape as it is and avoids
    // rebuilding it rectangle by rectangle.
    if (ctx.xf.identity) {
        Region out = r;
        out.Offset(ctx.xf.ox, ctx.xf.oy);
        return out;
    }
    std::vector<Span> spans;
    Region out;
    // Each rectangle is mapped and ordered by itself. Scaling down can make neighbours overlap or
    // vanish and mirroring changes their order, so the union is used to put them back together.
    for (const RECT& rc : r.Rects()) {
        int64_t b[4];
        MapRect(ctx, rc.left, rc.top, rc.right, rc.bottom, b);
        out = Region::Combine(out, Region::FromRect(b[0], b[1], b[2], b[3]), RGN_OR);
    }
    return out;
}

// Each band covers a run of rows sharing the same columns, stored as left and right edges in
// pairs: xs of 2, 5, 9, 12 paints 2..5 and 9..12. Rows are cut to the clip box before the loop.
void PaintRegion(const Context& ctx, const Region& r, const Ink& ink, int rop2) {
    for (const Region::Band& band : r.Bands()) {
        int64_t top = std::max<int64_t>(band.top, ctx.target.box.top);
        int64_t bottom = std::min<int64_t>(band.bottom, ctx.target.box.bottom);
        for (int64_t y = top; y < bottom; ++y)
            for (size_t i = 0; i + 1 < band.xs.size(); i += 2)
                PaintSpan(ctx.target, y, band.xs[i], band.xs[i + 1], ink, rop2);
    }
}

} // namespace

} // namespace plat::gdi

namespace plat {

using namespace gdi;

// Returns the colour the surface really holds, decoded from the stored value, which can differ
// from the one asked for on a surface with fewer colours.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    // A DC with a metafile recorder gets the call written down in logical coordinates and nothing
    // is painted. This test comes before OpenContext here and in the other recorded calls.
    if (auto* rec = gdi::meta::Find(hdc))
        return rec->Draw(gdi::meta::Op::SetPixel, {x, y, color}) ? color : CLR_INVALID;
    Context ctx;
    if (!OpenContext(hdc, ctx))
        return CLR_INVALID;
    P64 p = Map(ctx, x, y);
    Ink ink = ctx.Solid(color);
    const Target& t = ctx.target;
    // The box is half-open, so right and bottom are already outside. The clip region is consulted
    // only when the clip is not a plain rectangle.
    if (p.y < t.box.top || p.y >= t.box.bottom || p.x < t.box.left || p.x >= t.box.right ||
        (!t.rectangular && !t.clip->Contains(p.x, p.y)))
        return CLR_INVALID;
    // The value is stored directly; the DC's raster operation is not applied to it.
    t.surface->Put(int(p.x), int(p.y), ink.value);
    return t.surface->Decode(ink.value);
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) {
    return SetPixel(hdc, x, y, color) != CLR_INVALID;
}

// A point outside the clip gives CLR_INVALID even when it lies on the surface, by the same test as
// in SetPixel.
COLORREF GetPixel(HDC hdc, int x, int y) {
    Context ctx;
    if (!OpenContext(hdc, ctx))
        return CLR_INVALID;
    P64 p = Map(ctx, x, y);
    const Target& t = ctx.target;
    if (p.y < t.box.top || p.y >= t.box.bottom || p.x < t.box.left || p.x >= t.box.right ||
        (!t.rectangular && !t.clip->Contains(p.x, p.y)))
        return CLR_INVALID;
    return t.surface->Decode(t.surface->Get(int(p.x), int(p.y)));
}

BOOL LineTo(HDC hdc, int x, int y) {
    if (auto* rec = gdi::meta::Find(hdc))
        return rec->Draw(gdi::meta::Op::LineTo, {x, y});
    Context ctx;
    // A DC that exists but cannot be drawn on still moves its current position, so later calls
    // start from the right place. Only an unknown handle fails.
    if (!OpenContext(hdc, ctx)) {
        auto dc = LookupDc(hdc);
        if (!dc)
            return FALSE;
        dc->state.position = POINT{x, y};
        return TRUE;
    }
    POINT from = ctx.dc->state.position;
    Stroke(ctx, {Map(ctx, from.x, from.y), Map(ctx, x, y)}, false);
    // The position is kept in logical coordinates, so a mapping changed before the next call
    // applies to it as well.
    ctx.dc->state.position = POINT{x, y};
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
    if (!points || count < 2)
        return FALSE;
    if (auto* rec = gdi::meta::Find(hdc))
        return rec->Poly(gdi::meta::PolyKind::Polyline, points, &count, 1);
    Context ctx;
    // Nothing can be drawn, but a valid DC still counts as success; only a handle that names no DC
    // gives FALSE. The other figure calls answer in the same way.
    if (!OpenContext(hdc, ctx))
        return LookupDc(hdc) ? TRUE : FALSE;
    Stroke(ctx, MapPoints(ctx, points, size_t(count)), false);
    return TRUE;
}

BOOL PolylineTo(HDC hdc, const POINT* points, DWORD count) {
    auto dc = LookupDc(hdc);
    if (!dc || !points || count == 0)
        return FALSE;
    if (auto* rec = gdi::meta::Find(hdc)) {
        // The recorder counts in int, so a larger DWORD is held to INT32_MAX instead of turning
        // negative.
        int n = int(std::min<DWORD>(count, INT32_MAX));
        return rec->Poly(gdi::meta::PolyKind::PolylineTo, points, &n, 1);
    }
    std::vector<POINT> all;
    // The line starts at the current position, so a single point is enough to draw a segment.
    all.push_back(dc->state.position);
    all.insert(all.end(), points, points + count);
    Context ctx;
    if (OpenContext(hdc, ctx))
        Stroke(ctx, MapPoints(ctx, all.data(), all.size()), false);
    // The position moves whether or not a context could be opened, as in LineTo.
    dc->state.position = points[count - 1];
    return TRUE;
}

BOOL PolyPolyline(HDC hdc, const POINT* points, const DWORD* counts, DWORD polylines) {
    if (!points || !counts)
        return FALSE;
    // Every count is checked before anything is recorded or painted, so a bad one late in the list
    // leaves no partial drawing.
    for (DWORD i = 0; i < polylines; ++i)
        if (counts[i] < 2)
            return FALSE;
    if (auto* rec = gdi::meta::Find(hdc)) {
        std::vector<int> n(counts, counts + polylines);
        return rec->Poly(gdi::meta::PolyKind::PolyPolyline, points, n.data(), int(polylines));
    }
    Context ctx;
    if (!OpenContext(hdc, ctx))
        return LookupDc(hdc) ? TRUE : FALSE;
    size_t base = 0;
    for (DWORD i = 0; i < polylines; ++i) {
        // Each polyline is stroked by itself, so its ends get caps and no join links it to the
        // next one.
        Stroke(ctx, MapPoints(ctx, points + base, counts[i]), false);
        base += counts[i];
    }
    return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    if (auto* rec = gdi::meta::Find(hdc))
        return rec->Draw(gdi::meta::Op::Rectangle, {left, top, right, bottom});
    Context ctx;
    if (!OpenContext(hdc, ctx))
        return LookupDc(hdc) ? TRUE : FALSE;
    int64_t r[4];
    MapRect(ctx, left, top, right, bottom, r);
    int64_t l = r[0], t = r[1], rr = r[2], b = r[3];
    if (l == rr || t == b)
        return TRUE;
    PenInfo pen = EffectivePen(ctx);
    int rop2 = ctx.Rop2();
    Ink brush = ctx.BrushInk(ctx.dc->state.brush.get());
    if (pen.none) {
        // Without a pen the right column and bottom row are left out: a box of 0..10 fills columns
        // 0 to 8.
        FillBox(ctx, l, t, rr - 1, b - 1, brush, rop2);
        return TRUE;
    }
    if (pen.cosmetic) {
        // The row-by-row painter needs two pixels each way to keep the sides apart, and it has no
        // notion of dashes. Thinner or dashed frames go through Stroke below.
        if (rr - l >= 2 && b - t >= 2 && PenDashes(pen, ctx.dc->state.pen.get()).runs.empty()) {
            FrameAndFill(ctx, l, t, rr, b, ctx.Solid(pen.color), brush, rop2);
            return TRUE;
        }
        FillBox(ctx, l + 1, t + 1, rr - 1, b - 1, brush, rop2);
        // Stroke takes pixel positions, not half-open edges, hence the - 1: a box of 0..10 has its
        // corners at 0 and 9.
        Stroke(ctx, {{l, t}, {rr - 1, t}, {rr - 1, b - 1}, {l, b - 1}}, true);
        return TRUE;
    }
    DrawRoundFigure(ctx, l, t, rr, b, 0, 0);
    return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    if (auto* rec = gdi::meta::Find(hdc))
        return rec->Draw(gdi::meta::Op::Ellipse, {left, top, right, bottom});
    Context ctx;
    if (!OpenContext(hdc, ctx))
        return LookupDc(hdc) ? TRUE : FALSE;
    int64_t r[4];
    MapRect(ctx, left, top, right, bottom, r);
    DrawRoundFigure(ctx, r[0], r[1], r[2], r[3], r[2] - r[0], r[3] - r[1]);
    return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
    if (auto* rec = gdi::meta::Find(hdc))
        return rec->Draw(gdi::meta::Op::RoundRect, {left, top, right, bottom, width, height});
    Context ctx;
    if (!OpenContext(hdc, ctx))
        return LookupDc(hdc) ? TRUE : FALSE;
    int64_t r[4];
    MapRect(ctx, left, top, right, bottom, r);
    // The corner sizes are lengths and not positions, so they go through Width and Height instead
    // of Map.
    DrawRoundFigure(ctx, r[0], r[1], r[2], r[3], ctx.xf.Width(width), ctx.xf.Height(height));
    return TRUE;
}

BOOL Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    if (auto* rec = gdi::meta::Find(hdc))
        return rec->Draw(gdi::meta::Op::Arc, {l, t, r, b, xs, ys, xe, ye});
    // DrawArc fails only for want of a context, and then a DC that exists still makes the call
    // succeed.
    return DrawArc(hdc, l, t, r, b, xs, ys, xe, ye, ArcKind::Arc, nullptr) || LookupDc(hdc);
}

BOOL ArcTo(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    if (auto* rec = gdi::meta::Find(hdc))
        return rec->Draw(gdi::meta::Op::ArcTo, {l, t, r, b, xs, ys, xe, ye});
    auto dc = LookupDc(hdc);
    if (!dc)
        return FALSE;
    Context ctx;
    if (!OpenContext(hdc, ctx))
        return TRUE;
    int64_t box[4];
    MapRect(ctx, l, t, r, b, box);
    P64 start = Map(ctx, xs, ys), stop = Map(ctx, xe, ye);
    POINT from = dc->state.position;
    PenInfo pen = EffectivePen(ctx);
    P64 last;
    // A one-pixel arc is rastered by its own routine, so the joining line must end on the pixel
    // that routine starts with; CurveFigureEnds supplies both ends. Without a pen nothing is
    // painted, but the position still moves.
    if (pen.cosmetic || pen.none) {
        // A line to the arc's first pixel, then the arc as Arc draws it.
        CurveFigure figure = ArcFigure(ctx, box, start, stop, ArcKind::Arc, false);
        DevPoint first, end;
        CurveFigureEnds(figure, first, end);
        Stroke(ctx, {Map(ctx, from.x, from.y), P64{first.x, first.y}}, false);
        DrawArc(hdc, l, t, r, b, xs, ys, xe, ye, ArcKind::Arc, nullptr);
        last = P64{end.x, end.y};
    } else {
        std::vector<P64> arc = ArcPoints(ctx, box[0], box[1], box[2], box[3], start, stop);
        // For a wide pen the connecting line becomes part of the same polyline, so the pen's join
        // is applied where it meets the arc.
        arc.insert(arc.begin(), Map(ctx, from.x, from.y));
        Stroke(ctx, arc, false);
        last = arc.back();
    }
    // The new position is the arc's end in logical coordinates.
    POINT end{ClampToInt32(last.x - ctx.xf.ox), ClampToInt32(last.y - ctx.xf.oy)};
    // Undoes the mapping, because the current position is stored in logical coordinates.
    DPtoLP(hdc, &end, 1);
    dc->state.position = end;
    return TRUE;
}

BOOL Pie(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    if (auto* rec = gdi::meta::Find(hdc))
        return rec->Draw(gdi::meta::Op::Pie, {l, t, r, b, xs, ys, xe, ye});
    return DrawArc(hdc, l, t, r, b, xs, ys, xe, ye, ArcKind::Pie, nullptr) || LookupDc(hdc);
}

BOOL Chord(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    if (auto* rec = gdi::meta::Find(hdc))
        return rec->Draw(gdi::meta::Op::Chord, {l, t, r, b, xs, ys, xe, ye});
    return DrawArc(hdc, l, t, r, b, xs, ys, xe, ye, ArcKind::Chord, nullptr) || LookupDc(hdc);
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
    if (!points || count < 2)
        return FALSE;
    if (auto* rec = gdi::meta::Find(hdc))
        return rec->Poly(gdi::meta::PolyKind::Polygon, points, &count, 1);
    return PolyPolygon(hdc, points, &count, 1);
}

BOOL PolyPolygon(HDC hdc, const POINT* points, const int* counts, int polygons) {
    if (!points || !counts || polygons <= 0)
        return FALSE;
    size_t total = 0;
    for (int i = 0; i < polygons; ++i) {
        // All counts are checked, and their sum formed, before the recorder or the surface is
        // touched.
        if (counts[i] < 2)
            return FALSE;
        total += size_t(counts[i]);
    }
    if (auto* rec = gdi::meta::Find(hdc))
        return rec->Poly(gdi::meta::PolyKind::PolyPolygon, points, counts, polygons);
    Context ctx;
    if (!OpenContext(hdc, ctx))
        return LookupDc(hdc) ? TRUE : FALSE;
    std::vector<P64> pts = MapPoints(ctx, points, total);
    // All polygons are filled in one call so that the fill mode acts across them; in alternate
    // mode one polygon inside another makes a hole. Outlines follow separately and lie on top of
    // the fill.
    FillPolys(ctx, pts, std::vector<int>(counts, counts + polygons), false);
    size_t base = 0;
    for (int i = 0; i < polygons; ++i) {
        Stroke(ctx, pts.data() + base, size_t(counts[i]), true);
        base += size_t(counts[i]);
    }
    return TRUE;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (auto* rec = gdi::meta::Find(hdc))
        return rect ? rec->FillRect(*rect, BrushFromArgument(brush)) : FALSE;
    auto b = LookupBrush(BrushFromArgument(brush));
    Context ctx;
    // Unlike the figure calls, a DC without a usable context gives FALSE here, as do a null
    // rectangle and an unknown brush.
    if (!rect || !b || !OpenContext(hdc, ctx))
        return FALSE;
    int64_t r[4];
    MapRect(ctx, rect->left, rect->top, rect->right, rect->bottom, r);
    // The DC's own raster operation is ignored: the brush simply replaces what was there.
    FillBox(ctx, r[0], r[1], r[2], r[3], ctx.BrushInk(b.get()), R2_COPYPEN);
    return TRUE;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (auto* rec = gdi::meta::Find(hdc))
        return rect ? rec->FrameRect(*rect, BrushFromArgument(brush)) : FALSE;
    auto b = LookupBrush(BrushFromArgument(brush));
    Context ctx;
    if (!rect || !b || !OpenContext(hdc, ctx))
        return FALSE;
    int64_t r[4];
    MapRect(ctx, rect->left, rect->top, rect->right, rect->bottom, r);
    if (r[0] >= r[2] || r[1] >= r[3])
        return TRUE;
    Ink ink = ctx.BrushInk(b.get());
    // The frame is one surface pixel thick whatever the mapping. The top and bottom rows own the
    // corners and the side columns run between them; the tests below skip a bottom or right side
    // that would fall on the top or left one.
    FillBox(ctx, r[0], r[1], r[2], r[1] + 1, ink, R2_COPYPEN);
    if (r[3] - 1 > r[1])
        FillBox(ctx, r[0], r[3] - 1, r[2], r[3], ink, R2_COPYPEN);
    FillBox(ctx, r[0], r[1] + 1, r[0] + 1, r[3] - 1, ink, R2_COPYPEN);
    if (r[2] - 1 > r[0])
        FillBox(ctx, r[2] - 1, r[1] + 1, r[2], r[3] - 1, ink, R2_COPYPEN);
    return TRUE;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
    if (auto* rec = gdi::meta::Find(hdc))
        return rect ? rec->Blit(rect->left, rect->top, gdi::meta::Extent32(rect->left, rect->right),
                                gdi::meta::Extent32(rect->top, rect->bottom), nullptr, 0, 0, 0, 0, DSTINVERT,
                                false)
                    : FALSE;
    Context ctx;
    if (!rect || !OpenContext(hdc, ctx))
        return FALSE;
    int64_t r[4];
    MapRect(ctx, rect->left, rect->top, rect->right, rect->bottom, r);
    Ink ink;
    // R2_NOT flips the destination and takes nothing from the ink, so a default one will do. It
    // must not have `none` set, as FillBox would then paint nothing.
    FillBox(ctx, r[0], r[1], r[2], r[3], ink, R2_NOT);
    return TRUE;
}

BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush) {
    if (auto* rec = gdi::meta::Find(hdc))
        return rec->RegionCall(gdi::meta::RegionOp::Fill, region, BrushFromArgument(brush), 0, 0);
    auto rgn = LookupRegion(region);
    auto b = LookupBrush(BrushFromArgument(brush));
    Context ctx;
    if (!rgn || !b || !OpenContext(hdc, ctx))
        return FALSE;
    // The brush overwrites the region whatever the DC's raster operation is; PaintRgn below uses
    // the DC's brush and its operation instead.
    PaintRegion(ctx, MapRegion(ctx, rgn->region), ctx.BrushInk(b.get()), R2_COPYPEN);
    return TRUE;
}

BOOL PaintRgn(HDC hdc, HRGN region) {
    if (auto* rec = gdi::meta::Find(hdc))
        return rec->RegionCall(gdi::meta::RegionOp::Paint, region, nullptr, 0, 0);
    auto rgn = LookupRegion(region);
    Context ctx;
    if (!rgn || !OpenContext(hdc, ctx))
        return FALSE;
    PaintRegion(ctx, MapRegion(ctx, rgn->region), ctx.BrushInk(ctx.dc->state.brush.get()), ctx.Rop2());
    return TRUE;
}

BOOL InvertRgn(HDC hdc, HRGN region) {
    if (auto* rec = gdi::meta::Find(hdc))
        return rec->RegionCall(gdi::meta::RegionOp::Invert, region, nullptr, 0, 0);
    auto rgn = LookupRegion(region);
    Context ctx;
    if (!rgn || !OpenContext(hdc, ctx))
        return FALSE;
    PaintRegion(ctx, MapRegion(ctx, rgn->region), Ink{}, R2_NOT);
    return TRUE;
}

BOOL FrameRgn(HDC hdc, HRGN region, HBRUSH brush, int width, int height) {
    if (auto* rec = gdi::meta::Find(hdc))
        return rec->RegionCall(gdi::meta::RegionOp::Frame, region, BrushFromArgument(brush), width, height);
    auto rgn = LookupRegion(region);
    auto b = LookupBrush(BrushFromArgument(brush));
    Context ctx;
    if (!rgn || !b || width < 0 || height < 0 || !OpenContext(hdc, ctx))
        return FALSE;
    // The frame is what eroding the region by the width and height removes.
    const Region& r = rgn->region;
    Region inner = r;
    // A point stays in `inner` only if the region also holds its neighbours at the given distance
    // to all four sides. For columns 0..10 and width 2, the shifted copies 2..12 and -2..8 leave
    // 2..8, so the frame is 0..2 and 8..10.
    for (auto [dx, dy] : {std::pair<int, int>{width, 0}, {-width, 0}, {0, height}, {0, -height}}) {
        Region moved = r;
        moved.Offset(dx, dy);
        inner = Region::Combine(inner, moved, RGN_AND);
    }
    Region frame = Region::Combine(r, inner, RGN_DIFF);
    // The frame is worked out in logical units and mapped afterwards, so its thickness scales with
    // the mapping, unlike FrameRect's.
    PaintRegion(ctx, MapRegion(ctx, frame), ctx.BrushInk(b.get()), R2_COPYPEN);
    return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
    Context ctx;
    if (!rect || !OpenContext(hdc, ctx))
        return FALSE;
    int64_t r[4];
    MapRect(ctx, rect->left, rect->top, rect->right, rect->bottom, r);
    if (r[0] >= r[2] || r[1] >= r[3])
        return TRUE;
    // Every other pixel of the frame inverted, so drawing twice removes it.
    Ink ink;
    auto dot = [&](int64_t x, int64_t y) {
        // The pattern depends on the surface position and not on the rectangle's corner: pixel
        // (10, 4) has sum 14 and is inverted, (11, 4) is left alone. Drawing the same rectangle
        // again therefore hits the same pixels.
        if (((x + y) & 1) == 0)
            PaintSpan(ctx.target, y, x, x + 1, ink, R2_NOT);
    };
    // The two rows include the corners and the columns below leave them out. No pixel may be
    // visited twice, since a second inversion would cancel the first; the inner tests guard
    // rectangles one pixel high or wide.
    for (int64_t x = r[0]; x < r[2]; ++x) {
        dot(x, r[1]);
        if (r[3] - 1 > r[1])
            dot(x, r[3] - 1);
    }
    for (int64_t y = r[1] + 1; y < r[3] - 1; ++y) {
        dot(r[0], y);
        if (r[2] - 1 > r[0])
            dot(r[2] - 1, y);
    }
    return TRUE;
}

BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags) {
    Context ctx;
    if (!rect || !OpenContext(hdc, ctx))
        return FALSE;
    RECT rc = *rect;
    // Colours of the outer and inner rings: top-left, then bottom-right.
    struct Ring {
        int topLeft, bottomRight;
    };
    std::vector<Ring> rings;
    // Picks a ring's colours from its pair of flags. Raised wins if both are given, and no ring is
    // added if neither is.
    auto ring = [&](UINT raised, UINT sunken, Ring up, Ring down) {
        if (edge & raised)
            rings.push_back(up);
        else if (edge & sunken)
            rings.push_back(down);
    };
    // Flat and mono edges use one colour all round, so raised and sunken look the same. Mono takes
    // precedence when both flags are set.
    if (flags & (BF_FLAT | BF_MONO)) {
        int c = (flags & BF_MONO) ? COLOR_WINDOWFRAME : COLOR_3DSHADOW;
        if (edge & BDR_OUTER)
            rings.push_back(Ring{c, c});
        if (edge & BDR_INNER)
            rings.push_back((flags & BF_MONO) ? Ring{COLOR_WINDOW, COLOR_WINDOW}
                                              : Ring{COLOR_3DFACE, COLOR_3DFACE});
    } else {
        ring(BDR_RAISEDOUTER, BDR_SUNKENOUTER, Ring{COLOR_3DLIGHT, COLOR_3DDKSHADOW},
             Ring{COLOR_3DSHADOW, COLOR_3DHILIGHT});
        ring(BDR_RAISEDINNER, BDR_SUNKENINNER, Ring{COLOR_3DHILIGHT, COLOR_3DSHADOW},
             Ring{COLOR_3DDKSHADOW, COLOR_3DLIGHT});
    }
    // Works inwards: rings holds the outer ring first, and rc shrinks after each one. rc stays in
    // logical units and is mapped afresh every time. The loop ends early when no room is left for
    // another ring.
    for (const Ring& g : rings) {
        int64_t r[4];
        MapRect(ctx, rc.left, rc.top, rc.right, rc.bottom, r);
        if (r[0] >= r[2] || r[1] >= r[3])
            break;
        Ink tl = ctx.Solid(GetSysColor(g.topLeft)), br = ctx.Solid(GetSysColor(g.bottomRight));
        if (flags & BF_TOP)
            FillBox(ctx, r[0], r[1], r[2], r[1] + 1, tl, R2_COPYPEN);
        if (flags & BF_LEFT)
            FillBox(ctx, r[0], r[1], r[0] + 1, r[3], tl, R2_COPYPEN);
        // Bottom and right are painted after top and left, so the lower-left and upper-right
        // corner pixels they share take the bottom-right colour.
        if (flags & BF_BOTTOM)
            FillBox(ctx, r[0], r[3] - 1, r[2], r[3], br, R2_COPYPEN);
        if (flags & BF_RIGHT)
            FillBox(ctx, r[2] - 1, r[1], r[2], r[3], br, R2_COPYPEN);
        // Only sides that were asked for move inwards, so along a missing side the next ring and
        // the middle reach out to the rectangle's edge.
        if (flags & BF_LEFT)
            ++rc.left;
        if (flags & BF_TOP)
            ++rc.top;
        if (flags & BF_RIGHT)
            --rc.right;
        if (flags & BF_BOTTOM)
            --rc.bottom;
    }
    // rc has been shrunk by the rings, so the middle fills only what they left.
    if (flags & BF_MIDDLE) {
        int64_t r[4];
        MapRect(ctx, rc.left, rc.top, rc.right, rc.bottom, r);
        FillBox(ctx, r[0], r[1], r[2], r[3],
                ctx.Solid(GetSysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_3DFACE)), R2_COPYPEN);
    }
    // Hands the remaining inner rectangle back to the caller; without this flag *rect is left as
    // it was.
    if (flags & BF_ADJUST)
        *rect = rc;
    return TRUE;
}

} // namespace plat
