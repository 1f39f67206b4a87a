// Linear interval maps (double and 16.16), the span table of a quadrilateral
// over a strip, the blits of a finished strip to its device, and the two mask
// steps of a clip polygon.
#include "bxfengine.h"

#include <platform/gdi/Gdi.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <memory>
#include <new>

namespace drawcore {

using namespace plat;

// Maps a to c and b to d, with either interval running up or down. Evaluation starts from `minIn`,
// so `offset` must be the output belonging to the smaller input. For 10, 0 to 0, 100 the slope is
// -10 and the offset 100, which takes 10 to 0.
BxfLinearMap::BxfLinearMap(double a_, double b_, double c_, double d_) : a(a_), b(b_), c(c_), d(d_) {
    minIn = std::min(a, b);
    maxIn = std::max(a, b);
    minOut = std::min(c, d);
    maxOut = std::max(c, d);
    rangeIn = maxIn - minIn;
    rangeOut = maxOut - minOut;
    dirIn = b > a ? 1 : -1;
    dirOut = d > c ? 1 : -1;
    // An empty input interval would divide by zero. With slope 0 the map is constant, and as
    // `dirIn` is then -1 the constant works out as d.
    slope = rangeIn == 0 ? 0 : rangeOut / rangeIn;
    if (dirIn == dirOut) {
        offset = minOut;
    } else {
        slope = -slope;
        offset = maxOut;
    }
}

// Inputs are cut to whole numbers, but the output range and offset come from the uncut values, so
// fractions of c and d survive. Mapping 0, 4 to 0, 1 gives slope 16384, and x = 2 yields 32768,
// one half in 16.16.
BxfFixedMap::BxfFixedMap(double a, double b, double c, double d) {
    ia = BxfTrunc64(a);
    ib = BxfTrunc64(b);
    ic = BxfTrunc64(c);
    id = BxfTrunc64(d);
    minIn = std::min(ia, ib);
    maxIn = std::max(ia, ib);
    minOut = std::min(ic, id);
    maxOut = std::max(ic, id);
    rangeIn = maxIn - minIn;
    rangeOut = std::max(c, d) - std::min(c, d);
    dirIn = ib > ia ? 1 : -1;
    dirOut = d > c ? 1 : -1;
    slope = rangeIn == 0 ? 0 : BxfTrunc64(rangeOut * 65536.0 / double(rangeIn));
    if (dirIn == dirOut) {
        offset = BxfTrunc64(std::min(c, d) * 65536.0);
    } else {
        slope = -slope;
        offset = BxfTrunc64(std::max(c, d) * 65536.0);
    }
}

// ---- Span tables ----

namespace {

// Corners are bounded before truncation so that the edge arithmetic stays
// exact; a corner that far out is off every strip anyway.
constexpr double kBxfCornerLimit = 1099511627776.0; // 2^40

int64_t BxfCornerTrunc(double v) {
    return BxfTrunc64(std::clamp(v, -kBxfCornerLimit, kBxfCornerLimit));
}

// The two tests are independent because the first point of an empty row must become both its left
// and its right end.
void BxfUpdateRow(BxfSpan& s, double x, double u, double v) {
    if (x < s.xmin) {
        s.xmin = x;
        s.uMin = u;
        s.vMin = v;
    }
    if (x > s.xmax) {
        s.xmax = x;
        s.uMax = u;
        s.vMax = v;
    }
}

struct BxfEdge {
    int64_t x0, y0, x1, y1;
    double uA, vA, uB, vB;
};

// Visits the edge once per row, which suffices because it crosses more rows than columns. That
// also means y0 and y1 differ, so the maps have a real input interval.
void BxfSteepEdge(BxfSpan* spans, const BxfEdge& e, int rows) {
    const BxfLinearMap mx(double(e.y0), double(e.y1), double(e.x0), double(e.x1));
    const BxfLinearMap mu(double(e.y0), double(e.y1), e.uA, e.uB);
    const BxfLinearMap mv(double(e.y0), double(e.y1), e.vA, e.vB);
    // Clipping to the strip here keeps `spans[j]` in bounds and bounds the loop for corners far
    // outside.
    const int64_t lo = std::max<int64_t>(std::min(e.y0, e.y1), 0);
    const int64_t hi = std::min<int64_t>(std::max(e.y0, e.y1), rows - 1);
    for (int64_t j = lo; j <= hi; ++j) {
        const double y = double(j);
        BxfUpdateRow(spans[j], mx(y), mu(y), mv(y));
    }
}

// The first j in [lo, hi + 1) at which `pass` holds, `pass` being false and
// then true along the range.
template <typename Pass> int64_t BxfFirstPassing(int64_t lo, int64_t hi, Pass pass) {
    // If nothing passes, the answer is hi + 1, so a run that lasts to the end of the edge still
    // ends correctly at hi.
    int64_t count = hi - lo + 1;
    while (count > 0) {
        const int64_t step = count / 2;
        if (!pass(lo + step)) {
            lo += step + 1;
            count -= step + 1;
        } else {
            count = step;
        }
    }
    return lo;
}

void BxfFlatEdge(BxfSpan* spans, const BxfEdge& e, int width, int rows) {
    const BxfLinearMap my(double(e.x0), double(e.x1), double(e.y0), double(e.y1));
    const BxfLinearMap mu(double(e.x0), double(e.x1), e.uA, e.uB);
    const BxfLinearMap mv(double(e.x0), double(e.x1), e.vA, e.vB);
    const int64_t lo = std::min(e.x0, e.x1);
    const int64_t hi = std::max(e.x0, e.x1);
    auto visit = [&](int64_t j) {
        const double x = double(j);
        const double y = my(x);
        // Tested before the cast, since truncation would turn -0.5 into row 0.
        if (y >= 0 && y < double(rows))
            BxfUpdateRow(spans[int64_t(y)], x, mu(x), mv(x));
    };
    // Short edges are walked column by column; a strip of 800 by 100 sets the limit at 4624.
    // Beyond it the work depends on the number of rows, with a binary search for each end of a
    // run.
    if (hi - lo <= 4 * (int64_t(width) + rows) + 1024) {
        for (int64_t j = lo; j <= hi; ++j)
            visit(j);
        return;
    }
    // A long edge: y is monotone in j, so each row's columns form one run and
    // only the run's two ends can be the row's extremes.
    const bool rising = my(double(lo)) <= my(double(hi));
    for (int r = 0; r < rows; ++r) {
        const double top = r, bottom = r + 1.0;
        int64_t first, end;
        if (rising) {
            first = BxfFirstPassing(lo, hi, [&](int64_t j) { return my(double(j)) >= top; });
            end = BxfFirstPassing(lo, hi, [&](int64_t j) { return my(double(j)) >= bottom; });
        } else {
            first = BxfFirstPassing(lo, hi, [&](int64_t j) { return my(double(j)) < bottom; });
            end = BxfFirstPassing(lo, hi, [&](int64_t j) { return my(double(j)) < top; });
        }
        // An empty run means the edge has no column in this row. With y going from 0 to 2 over
        // columns 0 to 8192, row 0 gets the run 0 to 4095, and only those two ends are visited.
        if (first < end) {
            visit(first);
            visit(end - 1);
        }
    }
}

} // namespace

void BxfBuildSpans(BxfSpan* spans, const double* sourceRect, const double* quad, int width, int rows) {
    // The inverted extremes mark a row as empty, which BxfSpanEmpty recognises, and let the first
    // point replace both.
    for (int i = 0; i < rows; ++i)
        spans[i] = BxfSpan{DBL_MAX, -DBL_MAX, 0, 0, 0, 0};
    // Stretches the right and bottom source edges to just short of the next pixel: an edge at 9
    // becomes 9.9999, which still truncates to 9.
    constexpr double e = 0.9999;
    const double sx0 = sourceRect[0], sy0 = sourceRect[1], sx1 = sourceRect[2], sy1 = sourceRect[3];
    const double uv[4][2] = {{sx0, sy0}, {sx1 + e, sy0}, {sx1 + e, sy1 + e}, {sx0, sy1 + e}};
    for (int k = 0; k < 4; ++k) {
        const int n = (k + 1) % 4;
        const BxfEdge edge{BxfCornerTrunc(quad[2 * k]),
                           BxfCornerTrunc(quad[2 * k + 1]),
                           BxfCornerTrunc(quad[2 * n]),
                           BxfCornerTrunc(quad[2 * n + 1]),
                           uv[k][0],
                           uv[k][1],
                           uv[n][0],
                           uv[n][1]};
        // Stepping along the longer axis leaves no gap: an edge at least as wide as it is high
        // moves by at most one row per column.
        if (std::llabs(edge.y1 - edge.y0) > std::llabs(edge.x1 - edge.x0))
            BxfSteepEdge(spans, edge, rows);
        else
            BxfFlatEdge(spans, edge, width, rows);
    }
}

// ---- Strip blits ----

int BxfBlitSpans(HDC strip, HDC hdc, int xstart, int ystart, int width, int rows, const double* sourceRect,
                 const double* quad, bool coveredOnly) {
    if (!coveredOnly)
        return BitBlt(hdc, xstart, ystart, width, rows, strip, 0, 0, SRCCOPY) ? BXF_OK : BXF_E_BLIT;
    std::unique_ptr<BxfSpan[]> spans(new (std::nothrow) BxfSpan[size_t(std::max(rows, 1))]);
    if (!spans)
        return BXF_E_MEMORY;
    double moved[8];
    for (int k = 0; k < 4; ++k) {
        // The quadrilateral is in device coordinates, while spans are counted from the strip's own
        // corner.
        moved[2 * k] = quad[2 * k] - xstart;
        moved[2 * k + 1] = quad[2 * k + 1] - ystart;
    }
    BxfBuildSpans(spans.get(), sourceRect, moved, width, rows);
    for (int i = 0; i < rows; ++i) {
        if (BxfSpanEmpty(spans[i]))
            continue;
        // Spans are not clipped to the width when built. One from -5 to 1000 over a width of 640
        // becomes 0 to 639; one wholly to a side ends up with x1 below x0 and is skipped.
        const int x0 = std::max(BxfTrunc(spans[i].xmin), 0);
        const int x1 = std::min(BxfTrunc(spans[i].xmax), width - 1);
        if (x1 < x0)
            continue;
        if (!BitBlt(hdc, xstart + x0, ystart + i, x1 - x0 + 1, 1, strip, x0, i, SRCCOPY))
            return BXF_E_BLIT;
    }
    return BXF_OK;
}

int BxfBlitMarked(HDC strip, const BxfMemoryDib* marks, HDC hdc, int xstart, int ystart, int width, int rows,
                  const double* sourceRect, const double* quad) {
    if (!marks || !marks->pixels)
        return BxfBlitSpans(strip, hdc, xstart, ystart, width, rows, sourceRect, quad, true);
    for (int i = 0; i < rows; ++i) {
        // The marks are stored bottom row first, while i counts down from the top of the strip.
        const uint8_t* row = marks->pixels + marks->stride * (marks->height - 1 - i);
        int x = 0;
        while (x < width) {
            // Set bits are skipped and a run of clear bits is copied with one blit. A row
            // beginning 11000111 copies three pixels from column 2.
            while (x < width && (row[x >> 3] & (0x80 >> (x & 7))))
                ++x;
            const int start = x;
            while (x < width && !(row[x >> 3] & (0x80 >> (x & 7))))
                ++x;
            if (x > start && !BitBlt(hdc, xstart + start, ystart + i, x - start, 1, strip, start, i, SRCCOPY))
                return BXF_E_BLIT;
        }
    }
    return BXF_OK;
}

// ---- Clip polygon masks ----

bool BxfRestoreOutside(const uint8_t* background, uint8_t* strip, const uint8_t* polygonMask, int width,
                       int rows) {
    if (!background || !strip || !polygonMask || width < 1 || rows < 1)
        return false;
    const int64_t stride = BxfRowStride(width, 24);
    const int64_t maskStride = BxfRowStride(width, 1);
    for (int y = 0; y < rows; ++y) {
        const uint8_t* m = polygonMask + maskStride * y;
        const uint8_t* b = background + stride * y;
        uint8_t* s = strip + stride * y;
        // A set mask bit brings the background pixel back and a clear one keeps the strip's. The
        // three buffers are read with the same row index, so they must share one row order.
        for (int x = 0; x < width; ++x)
            if (m[x >> 3] & (0x80 >> (x & 7))) {
                s[3 * x] = b[3 * x];
                s[3 * x + 1] = b[3 * x + 1];
                s[3 * x + 2] = b[3 * x + 2];
            }
    }
    return true;
}

bool BxfMergeMask(uint8_t* marks, const uint8_t* polygonMask, int width, int rows) {
    if (!marks || !polygonMask || width < 1 || rows < 1)
        return false;
    // Works on whole bytes, padding included, so both masks must have this width and stride. Bits
    // set by either mask are then left out by BxfBlitMarked.
    const int64_t bytes = BxfRowStride(width, 1) * rows;
    for (int64_t i = 0; i < bytes; ++i)
        marks[i] |= polygonMask[i];
    return true;
}

} // namespace drawcore
