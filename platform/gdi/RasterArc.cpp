// Arcs, pies and chords, and styled pens around curves: the ring of an
// ellipse cut by the radials through the given points, the lines a pie or
// chord adds, and the inside those bound, all from one shape so that pen and
// brush meet without gaps or overlaps.
#include "Raster.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>
#include <utility>

namespace plat::gdi {

namespace {

using Range = std::pair<int64_t, int64_t>; // [first, second)

Int128 ArcFloorDiv(Int128 n, Int128 d) {
    Int128 q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0)))
        --q;
    return q;
}

Int128 ArcCeilDiv(Int128 n, Int128 d) {
    return -ArcFloorDiv(-n, d);
}

int64_t ClampToRange(Int128 v, int64_t lo, int64_t hi) {
    return v < lo ? lo : v > hi ? hi : int64_t(v);
}

// A figure taller or wider than this many pixels dashes from the first row
// it shows instead of counting its whole outline from the start point.
constexpr int64_t kDashedOutlineLimit = int64_t(1) << 16;

} // namespace

HalfPlane HalfPlane::LeftOf(DevPoint origin, DevPoint dir) {
    // Counterclockwise as seen with y down: dir.y * dx - dir.x * dy >= 0.
    HalfPlane h;
    h.a = dir.y;
    h.b = -Int128(dir.x);
    h.c = -Int128(dir.y) * origin.x + Int128(dir.x) * origin.y;
    return h;
}

bool HalfPlane::Contains(int64_t x, int64_t y) const {
    return a * (2 * Int128(x) + 1) + b * (2 * Int128(y) + 1) + c >= 0;
}

void HalfPlane::Clip(int64_t y, int64_t& lo, int64_t& hi) const {
    // a X >= n with X = 2x + 1.
    Int128 n = -(b * (2 * Int128(y) + 1) + c);
    if (a == 0) {
        if (n > 0)
            hi = lo;
        return;
    }
    if (a > 0) {
        Int128 first = ArcCeilDiv(ArcCeilDiv(n, a) - 1, 2);
        lo = std::max(lo, ClampToRange(first, lo, hi));
    } else {
        Int128 last = ArcFloorDiv(ArcFloorDiv(n, a) - 1, 2);
        hi = std::min(hi, ClampToRange(last + 1, lo, hi));
    }
    if (hi < lo)
        hi = lo;
}

Wedge Wedge::Swept(DevPoint centre, DevPoint from, DevPoint to) {
    Wedge w;
    Int128 cross = Int128(from.y) * to.x - Int128(from.x) * to.y;
    Int128 dot = Int128(from.x) * to.x + Int128(from.y) * to.y;
    bool degenerate = (from.x == 0 && from.y == 0) || (to.x == 0 && to.y == 0);
    w.full = degenerate || (cross == 0 && dot > 0);
    w.convex = cross > 0 || (cross == 0 && dot < 0);
    w.first = HalfPlane::LeftOf(centre, from);
    // The clockwise side of `to`, or on it.
    HalfPlane second = HalfPlane::LeftOf(centre, to);
    w.second.a = -second.a;
    w.second.b = -second.b;
    w.second.c = -second.c;
    return w;
}

bool Wedge::Contains(int64_t x, int64_t y) const {
    if (full)
        return true;
    bool inFirst = first.Contains(x, y), inSecond = second.Contains(x, y);
    return convex ? inFirst && inSecond : inFirst || inSecond;
}

int Wedge::Clip(int64_t y, int64_t lo, int64_t hi, int64_t out[4]) const {
    if (lo >= hi)
        return 0;
    if (full) {
        out[0] = lo;
        out[1] = hi;
        return 1;
    }
    int64_t l1 = lo, h1 = hi, l2 = lo, h2 = hi;
    first.Clip(y, l1, h1);
    if (convex) {
        second.Clip(y, l1, h1);
        out[0] = l1;
        out[1] = h1;
        return l1 < h1 ? 1 : 0;
    }
    second.Clip(y, l2, h2);
    // Either side: one range when the two touch or overlap, else two.
    Range a{l1, h1}, b{l2, h2};
    if (b.first < a.first)
        std::swap(a, b);
    if (a.first < a.second && b.first < b.second && b.first <= a.second) {
        out[0] = a.first;
        out[1] = std::max(a.second, b.second);
        return 1;
    }
    int n = 0;
    for (const Range& r : {a, b})
        if (r.first < r.second) {
            out[2 * n] = r.first;
            out[2 * n + 1] = r.second;
            ++n;
        }
    return n;
}

namespace {

// Spans by row over the figure's rows, merged before they are handed on.
class RowSpans {
public:
    RowSpans(int64_t from, int64_t to, const RECT& box)
        : from_(from), box_(box), rows_(size_t(std::max<int64_t>(to - from, 0))) {}

    void Add(int64_t y, int64_t a, int64_t b) {
        a = std::max<int64_t>(a, box_.left);
        b = std::min<int64_t>(b, box_.right);
        if (y < from_ || y >= from_ + int64_t(rows_.size()) || a >= b)
            return;
        rows_[size_t(y - from_)].emplace_back(a, b);
    }
    void Merge() {
        for (auto& row : rows_) {
            std::sort(row.begin(), row.end());
            size_t kept = 0;
            for (const Range& r : row) {
                if (kept > 0 && r.first <= row[kept - 1].second)
                    row[kept - 1].second = std::max(row[kept - 1].second, r.second);
                else
                    row[kept++] = r;
            }
            row.resize(kept);
        }
    }
    const std::vector<Range>& Row(int64_t y) const { return rows_[size_t(y - from_)]; }

private:
    int64_t from_;
    RECT box_;
    std::vector<std::vector<Range>> rows_;
};

// Hands [lo, hi) less the (sorted, disjoint) spans of `minus` to the sink.
void EmitLess(SpanSink& sink, int64_t y, int64_t lo, int64_t hi, const std::vector<Range>& minus,
              const std::vector<Range>* also) {
    std::vector<Range> cut = minus;
    if (also) {
        cut.insert(cut.end(), also->begin(), also->end());
        std::sort(cut.begin(), cut.end());
    }
    for (const Range& r : cut) {
        if (r.second <= lo)
            continue;
        if (r.first >= hi)
            break;
        if (r.first > lo)
            sink.Add(y, lo, r.first);
        lo = std::max(lo, r.second);
    }
    if (lo < hi)
        sink.Add(y, lo, hi);
}

// The geometry a figure is drawn from, in doubled coordinates.
struct FigureFrame {
    DevPoint centre2;     // the box's centre
    DevPoint from, to;    // the radial directions, counterclockwise from `from`
    Wedge arc;            // which ring pixels are the arc's
    DevPoint first, last; // the arc's end pixels, in the order it is drawn
    DevPoint hubFirst;    // the pie's centre pixel on the first radial's line
    DevPoint hubLast;     // and on the last's
    Wedge pie;            // the inside of a pie, between its drawn lines
    HalfPlane chord;      // the inside of a chord, beside its drawn line
};

// The radial through a given point, taken at its pixel's centre, from the
// centre of the pixels the box spans.
DevPoint Direction(DevPoint centre2, DevPoint given) {
    DevPoint d{2 * given.x + 1 - centre2.x, 2 * given.y + 1 - centre2.y};
    if (d.x == 0 && d.y == 0)
        d.x = 1;
    return d;
}

// The pixel nearest where the radial in direction d (from the centre)
// crosses the ellipse through the outermost pixel centres.
DevPoint RadialEnd(const RoundBox& s, DevPoint centre2, DevPoint d) {
    double cx = (double(centre2.x) - 1) / 2, cy = (double(centre2.y) - 1) / 2;
    double ax = std::max(0.0, (double(s.r2 - s.l2) / 2 - 1) / 2),
           ay = std::max(0.0, (double(s.b2 - s.t2) / 2 - 1) / 2);
    double dx = double(d.x), dy = double(d.y);
    double qx = ax > 0 ? dx / ax : (dx != 0 ? HUGE_VAL : 0.0);
    double qy = ay > 0 ? dy / ay : (dy != 0 ? HUGE_VAL : 0.0);
    double norm = std::hypot(qx, qy);
    double k = norm > 0 && std::isfinite(norm) ? 1 / norm : 0;
    // Halves go to the smaller coordinate, as the centre pixel's do.
    return DevPoint{int64_t(std::ceil(cx + dx * k - 0.5)), int64_t(std::ceil(cy + dy * k - 0.5))};
}

// The centre pixel a radial in direction d starts from: on a pixel edge the
// centre takes the pixel on the radial's side, so a radial along a row or a
// column stays in it.
DevPoint Hub(DevPoint centre2, DevPoint d) {
    const auto axis = [](int64_t c2, int64_t dir) {
        if (c2 % 2 != 0)
            return int64_t(ArcFloorDiv(c2 - 1, 2));
        return int64_t(ArcFloorDiv(c2, 2)) - (dir > 0 ? 0 : 1);
    };
    return DevPoint{axis(centre2.x, d.x), axis(centre2.y, d.y)};
}

DevPoint Doubled(DevPoint p) {
    return DevPoint{2 * p.x + 1, 2 * p.y + 1};
}

FigureFrame MakeFrame(const CurveFigure& f, bool outline) {
    FigureFrame fr;
    const RoundBox& s = f.shape;
    fr.centre2 = DevPoint{(s.l2 + s.r2) / 2, (s.t2 + s.b2) / 2};
    if (f.kind == CurveFigure::Closed) {
        fr.arc = Wedge{};
        return fr;
    }
    DevPoint ds = Direction(fr.centre2, f.start), de = Direction(fr.centre2, f.end);
    fr.from = f.clockwise ? de : ds;
    fr.to = f.clockwise ? ds : de;
    fr.arc = Wedge::Swept(fr.centre2, fr.from, fr.to);
    fr.first = RadialEnd(s, fr.centre2, ds);
    fr.last = RadialEnd(s, fr.centre2, de);
    fr.hubFirst = Hub(fr.centre2, ds);
    fr.hubLast = Hub(fr.centre2, de);
    // The inside follows the lines as drawn: from their centre pixels'
    // centres to the end pixels' centres, the sweep keeping the size the
    // radials give it.
    DevPoint hubA2 = Doubled(f.clockwise ? fr.hubLast : fr.hubFirst),
             hubB2 = Doubled(f.clockwise ? fr.hubFirst : fr.hubLast),
             a2 = Doubled(f.clockwise ? fr.last : fr.first), b2 = Doubled(f.clockwise ? fr.first : fr.last);
    DevPoint pa{a2.x - hubA2.x, a2.y - hubA2.y}, pb{b2.x - hubB2.x, b2.y - hubB2.y};
    if ((pa.x == 0 && pa.y == 0) || (pb.x == 0 && pb.y == 0)) {
        pa = fr.from;
        pb = fr.to;
        hubB2 = hubA2;
    }
    fr.pie = Wedge::Swept(hubA2, pa, pb);
    {
        HalfPlane second = HalfPlane::LeftOf(hubB2, pb);
        fr.pie.second.a = -second.a;
        fr.pie.second.b = -second.b;
        fr.pie.second.c = -second.c;
    }
    fr.pie.full = fr.arc.full;
    fr.pie.convex = fr.arc.convex;
    // Without a pen no line is drawn: the inside is what the radials cut.
    if (!outline)
        fr.pie = fr.arc;
    fr.chord = HalfPlane::LeftOf(b2, DevPoint{a2.x - b2.x, a2.y - b2.y});
    return fr;
}

// The inside columns of row y a figure's brush may take, before the
// outline is taken out.
int InsideRanges(const CurveFigure& f, const FigureFrame& fr, int64_t y, int64_t lo, int64_t hi,
                 int64_t out[4]) {
    switch (f.kind) {
    case CurveFigure::Closed:
        out[0] = lo;
        out[1] = hi;
        return lo < hi ? 1 : 0;
    case CurveFigure::Arc:
        return 0;
    case CurveFigure::Pie:
        return fr.pie.Clip(y, lo, hi, out);
    case CurveFigure::Chord:
        fr.chord.Clip(y, lo, hi);
        out[0] = lo;
        out[1] = hi;
        return lo < hi ? 1 : 0;
    }
    return 0;
}

// The outline with a solid pen, by rows: the ring between the radials and
// the figure's lines.
void SolidOutline(const CurveFigure& f, const FigureFrame& fr, const std::vector<Span>& ring, const RECT& box,
                  RowSpans& pen) {
    for (const Span& s : ring) {
        int64_t out[4];
        int n = fr.arc.Clip(s.y, s.x0, s.x1, out);
        for (int i = 0; i < n; ++i)
            pen.Add(s.y, out[2 * i], out[2 * i + 1]);
    }
    if (f.kind != CurveFigure::Pie && f.kind != CurveFigure::Chord)
        return;
    Dashes solid;
    auto plot = [&](int64_t y, int64_t a, int64_t b, bool) { pen.Add(y, a, b); };
    if (f.kind == CurveFigure::Pie) {
        WalkLine(fr.last.x, fr.last.y, fr.hubLast.x, fr.hubLast.y, box, solid, plot);
        pen.Add(fr.hubLast.y, fr.hubLast.x, fr.hubLast.x + 1);
        WalkLine(fr.hubFirst.x, fr.hubFirst.y, fr.first.x, fr.first.y, box, solid, plot);
    } else {
        WalkLine(fr.last.x, fr.last.y, fr.first.x, fr.first.y, box, solid, plot);
    }
    pen.Add(fr.first.y, fr.first.x, fr.first.x + 1);
    pen.Add(fr.last.y, fr.last.x, fr.last.x + 1);
}

struct PixelHash {
    size_t operator()(const std::pair<int64_t, int64_t>& p) const {
        return std::hash<int64_t>()(p.first * 0x9E3779B97F4A7C15ll ^ p.second);
    }
};

// The outline with a styled pen: the pixels in the order the pen travels,
// each taking the dash state it is reached in (the first time).
void DashedOutline(const CurveFigure& f, const FigureFrame& fr, const RECT& box, Dashes& dashes,
                   RowSpans& pen, RowSpans& gap) {
    const RoundBox& s = f.shape;
    int64_t from = s.FirstRow(), to = s.EndRow();
    // A figure far larger than any surface is walked only where it can show:
    // its dash phase there is then an estimate, but the work stays bounded by
    // the clip box instead of the figure.
    int64_t left = INT64_MIN, right = INT64_MAX;
    if (to - from > kDashedOutlineLimit || (s.r2 - s.l2) / 2 > kDashedOutlineLimit) {
        from = std::max<int64_t>(from, box.top);
        to = std::min<int64_t>(to, box.bottom);
        left = box.left;
        right = box.right;
    }
    CollectSink ring;
    RoundBoxOutline(s, from, to, &ring, nullptr);
    // The ring's pixels by their angle from the start radial in the
    // direction of travel (counterclockwise from the right-hand end when
    // closed).
    double cx = double(fr.centre2.x), cy = double(fr.centre2.y);
    DevPoint startDir = f.kind == CurveFigure::Closed ? DevPoint{1, 0} : (f.clockwise ? fr.to : fr.from);
    double start = std::atan2(-double(startDir.y), double(startDir.x));
    std::vector<std::pair<double, std::pair<int64_t, int64_t>>> order;
    for (const Span& sp : ring.spans)
        for (int64_t x = std::max(sp.x0, left), end = std::min(sp.x1, right); x < end; ++x) {
            if (!fr.arc.Contains(x, sp.y))
                continue;
            double a = std::atan2(-(2.0 * double(sp.y) + 1 - cy), 2.0 * double(x) + 1 - cx) - start;
            if (f.clockwise)
                a = -a;
            a = std::fmod(a + 4 * std::numbers::pi, 2 * std::numbers::pi);
            order.push_back({a, {x, sp.y}});
        }
    std::sort(order.begin(), order.end());

    std::unordered_set<std::pair<int64_t, int64_t>, PixelHash> seen;
    auto visit = [&](int64_t x, int64_t y, bool on) {
        if (!seen.insert({x, y}).second)
            return;
        (on ? pen : gap).Add(y, x, x + 1);
    };
    for (const auto& [angle, p] : order) {
        bool on = dashes.On();
        dashes.Step(1);
        visit(p.first, p.second, on);
    }
    if (f.kind != CurveFigure::Pie && f.kind != CurveFigure::Chord)
        return;
    auto plot = [&](int64_t y, int64_t a, int64_t b, bool on) {
        for (int64_t x = a; x < b; ++x)
            visit(x, y, on);
    };
    visit(fr.last.x, fr.last.y, dashes.On());
    if (f.kind == CurveFigure::Pie) {
        WalkLine(fr.last.x, fr.last.y, fr.hubLast.x, fr.hubLast.y, box, dashes, plot);
        if (fr.hubLast.x != fr.hubFirst.x || fr.hubLast.y != fr.hubFirst.y)
            visit(fr.hubLast.x, fr.hubLast.y, dashes.On());
        WalkLine(fr.hubFirst.x, fr.hubFirst.y, fr.first.x, fr.first.y, box, dashes, plot);
    } else {
        WalkLine(fr.last.x, fr.last.y, fr.first.x, fr.first.y, box, dashes, plot);
    }
    visit(fr.first.x, fr.first.y, dashes.On());
}

} // namespace

void CurveFigureEnds(const CurveFigure& f, DevPoint& start, DevPoint& end) {
    FigureFrame fr = MakeFrame(f, true);
    start = fr.first;
    end = fr.last;
}

void RasterCurveFigure(const CurveFigure& f, bool outline, const RECT& box, Dashes dashes,
                       const FigureSinks& sinks) {
    const RoundBox& s = f.shape;
    int64_t from = std::max<int64_t>(box.top, s.FirstRow()), to = std::min<int64_t>(box.bottom, s.EndRow());
    if (from >= to)
        return;
    FigureFrame fr = MakeFrame(f, outline);
    CollectSink ring, inside;
    if (outline)
        RoundBoxOutline(s, from, to, &ring, &inside);
    else
        FillRoundBox(s, from, to, inside);

    RowSpans pen(from, to, box), gap(from, to, box);
    if (outline) {
        if (dashes.runs.empty())
            SolidOutline(f, fr, ring.spans, box, pen);
        else
            DashedOutline(f, fr, box, dashes, pen, gap);
    }
    pen.Merge();
    gap.Merge();

    // Inside spans come one a row at most, in row order.
    size_t next = 0;
    for (int64_t y = from; y < to; ++y) {
        const std::vector<Range>& penRow = pen.Row(y);
        if (sinks.pen)
            for (const Range& r : penRow)
                sinks.pen->Add(y, r.first, r.second);
        if (sinks.gap)
            for (const Range& r : gap.Row(y))
                sinks.gap->Add(y, r.first, r.second);
        while (next < inside.spans.size() && inside.spans[next].y < y)
            ++next;
        if (!sinks.brush || next >= inside.spans.size() || inside.spans[next].y != y)
            continue;
        int64_t lo = std::max<int64_t>(inside.spans[next].x0, box.left);
        int64_t hi = std::min<int64_t>(inside.spans[next].x1, box.right);
        int64_t ranges[4];
        int n = InsideRanges(f, fr, y, lo, hi, ranges);
        for (int i = 0; i < n; ++i)
            EmitLess(*sinks.brush, y, ranges[2 * i], ranges[2 * i + 1], penRow,
                     sinks.gap ? &gap.Row(y) : nullptr);
    }
}

} // namespace plat::gdi
