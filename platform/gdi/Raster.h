// The integer scan converter: spans into a clipped surface, polygons by
// pixel centres with the top-left rule, lines by the grid-intersect rule,
// ellipses and rounded boxes row by row. Everything works in 64-bit device
// coordinates and visits only rows and columns inside the clip box, so huge
// coordinates draw right and cost nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "Int128.h"
#include "Region.h"
#include "Surface.h"

namespace plat::gdi {

// A surface with its clip (surface coordinates, inside the surface).
struct Target {
    Surface* surface = nullptr;
    // The clip in surface coordinates; read only when the target is not
    // rectangular. Shared with the DC that made it, which keeps it while its
    // inputs stay the same.
    std::shared_ptr<const Region> clip;
    RECT box{0, 0, 0, 0};
    bool rectangular = true;
    // The clip band the last span fell in: spans come row after row, so the
    // next one is mostly in it or the one below.
    mutable size_t band = 0;
    bool Empty() const { return box.left >= box.right || box.top >= box.bottom; }
};

void PaintSpan(const Target& target, int64_t y, int64_t x0, int64_t x1, const Ink& ink, int rop2);

// Figures and steep lines go on in the next row, a stride away, where the
// caches have not been: asks for columns [x0, x1) of row y there (at most
// 1 KB of them).
inline void PrefetchSpan(const Surface& s, int64_t y, int64_t x0, int64_t x1) {
    const int64_t bits = s.Bpp();
    const char* row = reinterpret_cast<const char*>(s.Row(int(y)));
    int64_t from = x0 * bits / 8, to = std::min(x1 * bits / 8 + 1, from + 1024);
    for (int64_t b = from; b < to; b += 64)
        __builtin_prefetch(row + b, 1);
}

class SpanSink {
public:
    virtual ~SpanSink() = default;
    virtual void Add(int64_t y, int64_t x0, int64_t x1) = 0;
    // Columns [x0, x1) of row y are likely to come some rows later.
    virtual void Ahead(int64_t y, int64_t x0, int64_t x1) {
        (void)y;
        (void)x0;
        (void)x1;
    }
    // A sink whose spans all become one value in the rows of a 32-bit
    // surface, inside a rectangle of it, says so here: a caller with many
    // short spans may then write them itself.
    struct Direct {
        Surface* surface = nullptr;
        RECT box{0, 0, 0, 0};
        uint32_t value = 0;
    };
    virtual bool Direct32(Direct& direct) const {
        (void)direct;
        return false;
    }
    // The same for the rows of a 24-bit surface.
    virtual bool Direct24(Direct& direct) const {
        (void)direct;
        return false;
    }
};

class PaintSink : public SpanSink {
public:
    PaintSink(const Target& t, const Ink& ink, int rop2) : target_(t), ink_(ink), rop2_(rop2) {}
    void Add(int64_t y, int64_t x0, int64_t x1) override { PaintSpan(target_, y, x0, x1, ink_, rop2_); }
    void Ahead(int64_t y, int64_t x0, int64_t x1) override {
        if (target_.rectangular && y >= target_.box.top && y < target_.box.bottom)
            PrefetchSpan(*target_.surface, y, std::max<int64_t>(x0, target_.box.left),
                         std::min<int64_t>(x1, target_.box.right));
    }
    bool Direct32(Direct& direct) const override { return DirectAt(32, direct); }
    bool Direct24(Direct& direct) const override { return DirectAt(24, direct); }

private:
    bool DirectAt(int bpp, Direct& direct) const {
        Surface& s = *target_.surface;
        if (!target_.rectangular || target_.Empty() || s.Bpp() != bpp || rop2_ != R2_COPYPEN || !ink_.solid ||
            ink_.none)
            return false;
        direct = Direct{&s, target_.box, ink_.value & s.ValueMask()};
        return true;
    }

    const Target& target_;
    const Ink& ink_;
    int rop2_;
};

class CollectSink : public SpanSink {
public:
    void Add(int64_t y, int64_t x0, int64_t x1) override {
        if (x0 < x1)
            spans.push_back(Span{y, x0, x1});
    }
    std::vector<Span> spans;
};

// Polygon vertices in sixteenths of a pixel.
inline constexpr int64_t kFix = 16;
struct FixPoint {
    int64_t x;
    int64_t y;
};
// Device coordinates are kept within this range before scaling, which no
// drawing on a real surface can tell apart from larger ones.
inline constexpr int64_t kCoordLimit = int64_t(1) << 40;
int64_t ClampCoord(int64_t v);

// Fills the polygons (each closed) by pixel centres: a pixel is inside when
// its centre is, and a centre on a left or top edge counts in, one on a right
// or bottom edge out. Rows outside [rowMin, rowMax) are skipped.
void FillPolygons(const std::vector<FixPoint>& points, const std::vector<int>& counts, bool winding,
                  int64_t rowMin, int64_t rowMax, SpanSink& sink);
// The pixels FillPolygons gives the same polygons under the winding rule,
// when each is convex and all turn the same way: then a pixel is inside the
// union exactly when it is inside one of them, so each is filled alone.
// Pixels where they overlap reach the sink more than once, so this is only
// for raster operations that repeat to the same result. Answers false,
// having sent nothing, when a polygon is not convex, turns the other way or
// has coordinates too large for the test.
bool FillConvexUnion(const std::vector<FixPoint>& points, const std::vector<int>& counts, int64_t rowMin,
                     int64_t rowMax, SpanSink& sink);

// A box with elliptic corners, in doubled coordinates so that pixel centres
// (2x + 1) and half-pixel edges stay integers: edges l2 <= X < r2 and
// t2 <= Y < b2, corner ellipses of doubled semi-axes a2 and b2 (zero for
// square corners). A pixel belongs when its centre lies inside.
struct RoundBox {
    int64_t l2 = 0, t2 = 0, r2 = 0, b2 = 0, a2 = 0, bb2 = 0;
    // The inclusive pixel range of row y, or false.
    bool Row(int64_t y, int64_t& xl, int64_t& xr) const;
    int64_t FirstRow() const; // rows [FirstRow, EndRow) may hold pixels
    int64_t EndRow() const;
    // Grown (or shrunk, g < 0) by g doubled units on every side.
    RoundBox Grown(int64_t g) const;
};
// The box [left, right) x [top, bottom) with corner ellipses of the given
// pixel sizes (0 for square corners).
RoundBox MakeRoundBox(int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t cornerW,
                      int64_t cornerH);

void FillRoundBox(const RoundBox& shape, int64_t rowMin, int64_t rowMax, SpanSink& sink);
// The one-pixel outline (pixels with a 4-neighbour outside the shape), and
// the rest (the interior); either sink may be null.
void RoundBoxOutline(const RoundBox& shape, int64_t rowMin, int64_t rowMax, SpanSink* outline,
                     SpanSink* interior);
// A pen of `width` pixels centred on the outline: the shape grown by
// (width - 1) / 2 pixels less the shape shrunk by (width + 1) / 2, and what
// lies inside that.
void RoundBoxRing(const RoundBox& shape, int64_t width, int64_t rowMin, int64_t rowMax, SpanSink* ring,
                  SpanSink* interior);

// Dash state of a styled cosmetic pen, carried from segment to segment.
struct Dashes {
    std::vector<int> runs; // on, off, on, off... in pixels; empty for solid
    size_t index = 0;
    int left = 0;
    bool On() const { return runs.empty() || (index % 2) == 0; }
    void Step(int64_t n) {
        if (!runs.empty() && n > 0)
            Advance(n);
    }

private:
    void Advance(int64_t n);
};

// Arcs, pies and chords cut the ellipse of their box along lines. Points and
// directions are in doubled coordinates, where pixel (x, y) has its centre
// at (2x + 1, 2y + 1) and the corners of the box are even. "Counterclockwise"
// is as seen on the surface, y growing downwards.
struct DevPoint {
    int64_t x = 0;
    int64_t y = 0;
};

// The pixel centres on the counterclockwise side of a line through `origin`
// in direction `dir`, or on it.
struct HalfPlane {
    Int128 a = 0, b = 0, c = 0; // a X + b Y + c >= 0
    static HalfPlane LeftOf(DevPoint origin, DevPoint dir);
    bool Contains(int64_t x, int64_t y) const;
    // Narrows the columns [lo, hi) of row y to those inside.
    void Clip(int64_t y, int64_t& lo, int64_t& hi) const;
};

// The directions swept counterclockwise from `from` to `to` around a centre:
// everything when they point the same way, both half-planes when the sweep
// is at most half a turn, either of them when it is more.
struct Wedge {
    bool full = true;
    bool convex = true;
    HalfPlane first, second;
    static Wedge Swept(DevPoint centre, DevPoint from, DevPoint to);
    bool Contains(int64_t x, int64_t y) const;
    // The parts of the columns [lo, hi) of row y inside: up to two ranges
    // into out (begin, end pairs); answers their number.
    int Clip(int64_t y, int64_t lo, int64_t hi, int64_t out[4]) const;
};

// A figure on the ellipse (or rounded box) of a box, in pixel coordinates.
struct CurveFigure {
    enum Kind { Closed, Arc, Pie, Chord } kind = Closed;
    RoundBox shape;
    bool clockwise = false;
    DevPoint start, end; // the radial points as given (pixel coordinates); unused when Closed
};

// Where a figure's pixels go: the pen's, the gaps of a styled pen, the
// brush's (the inside less the outline); any may be null.
struct FigureSinks {
    SpanSink* pen = nullptr;
    SpanSink* gap = nullptr;
    SpanSink* brush = nullptr;
};

// Rasterises a figure with a one-pixel pen: the ring of the shape between
// the radials (all of it when Closed), the radial lines of a pie or the
// chord's line, and the inside they bound. A styled pen's dashes run along
// the outline from the start point (from the right-hand end of the middle
// row when Closed) in the figure's direction, then along its lines. Rows
// outside [rowMin, rowMax) and columns outside `box` are left out; a gap
// span is only reported to a gap sink. With no pen (outline false) the
// whole shape between the radials is the brush's.
void RasterCurveFigure(const CurveFigure& figure, bool outline, const RECT& box, Dashes dashes,
                       const FigureSinks& sinks);
// The pixels where the arc of a figure starts and ends: nearest where the
// radials through the given points cross the ellipse.
void CurveFigureEnds(const CurveFigure& figure, DevPoint& start, DevPoint& end);

// Walks the pixels of a cosmetic line from (x0, y0) towards (x1, y1), leaving
// out the last, inside `box`, and calls plot(y, xFrom, xTo, on) for runs of
// pixels on one row with one dash state.
template <class Plot>
void WalkLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const RECT& box, Dashes& dashes, Plot&& plot);

// The pixels WalkLine visits for a solid line, set to `value` straight in
// the rows of a 32-bit surface (`box` inside it). The rows some steps ahead
// are asked for while the line is drawn: a steep line puts each pixel on a
// row of its own, where the caches have not been.
void SolidLine32(Surface& surface, int64_t x0, int64_t y0, int64_t x1, int64_t y1, const RECT& box,
                 uint32_t value);
// The same on a 24-bit surface.
void SolidLine24(Surface& surface, int64_t x0, int64_t y0, int64_t x1, int64_t y1, const RECT& box,
                 uint32_t value);

} // namespace plat::gdi

#include "RasterLine.inl"
