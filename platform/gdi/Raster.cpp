#include "Raster.h"

#include <algorithm>
#include <cmath>

namespace plat::gdi {

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}
int64_t CeilDiv(int64_t a, int64_t b) {
    return -FloorDiv(-a, b);
}

} // namespace

int64_t ClampCoord(int64_t v) {
    return std::clamp(v, -kCoordLimit, kCoordLimit);
}

void PaintSpan(const Target& t, int64_t y, int64_t x0, int64_t x1, const Ink& ink, int rop2) {
    if (y < t.box.top || y >= t.box.bottom)
        return;
    x0 = std::max<int64_t>(x0, t.box.left);
    x1 = std::min<int64_t>(x1, t.box.right);
    if (x0 >= x1)
        return;
    if (t.rectangular) {
        Surface& s = *t.surface;
        if (y + 1 < t.box.bottom)
            PrefetchSpan(s, y + 1, x0, x1);
        if (rop2 == R2_COPYPEN && ink.solid && !ink.none) {
            // The common cases without the general fill's dispatch.
            if (s.Bpp() == 32) {
                auto* row = reinterpret_cast<uint32_t*>(s.Row(int(y)));
                std::fill(row + x0, row + x1, ink.value & s.ValueMask());
                return;
            }
            if (s.Bpp() == 24) {
                Fill24(s.Row(int(y)) + 3 * x0, x1 - x0, ink.value);
                return;
            }
        }
        FillSpan(s, int(y), int(x0), int(x1), ink, rop2);
        return;
    }
    const Region::Band* band = t.clip->BandAt(y, t.band);
    if (!band)
        return;
    for (size_t i = 0; i + 1 < band->xs.size(); i += 2) {
        int64_t a = std::max<int64_t>(x0, band->xs[i]), b = std::min<int64_t>(x1, band->xs[i + 1]);
        if (a < b)
            FillSpan(*t.surface, int(y), int(a), int(b), ink, rop2);
    }
}

void Dashes::Advance(int64_t n) {
    int64_t period = 0;
    for (int r : runs)
        period += r;
    if (period <= 0)
        return;
    if (n > period)
        n %= period;
    while (n > 0) {
        if (n < left) {
            left -= int(n);
            return;
        }
        n -= left;
        index = (index + 1) % runs.size();
        left = runs[index];
    }
    while (left == 0) {
        index = (index + 1) % runs.size();
        left = runs[index];
    }
}

// Lines.

namespace {

// How many steps ahead of the pixel being set a line asks for its row: far
// enough for a row to come in from memory meanwhile.
constexpr int64_t kLineAhead = 32;

// Pixel addresses by coordinates, without a bounds test: written only
// inside the clip box, and outside it only asked of the caches ahead, which
// never faults. Bytes: 4 or 3 a pixel.
template <int Bytes> struct RowAddressOf {
    uintptr_t row0 = 0;
    intptr_t step = 0;
    RowAddressOf() = default;
    explicit RowAddressOf(Surface& s)
        : row0(reinterpret_cast<uintptr_t>(s.Row(0))),
          step(intptr_t(s.TopDown() ? s.Stride() : -s.Stride())) {}
    uint8_t* Byte(int64_t x, int64_t y) const {
        return reinterpret_cast<uint8_t*>(row0 + uintptr_t(intptr_t(y) * step + intptr_t(x) * Bytes));
    }
    uint32_t* At(int64_t x, int64_t y) const requires(Bytes == 4) {
        return reinterpret_cast<uint32_t*>(Byte(x, y));
    }
    void Put(int64_t x, int64_t y, uint32_t value) const {
        uint8_t* p = Byte(x, y);
        if constexpr (Bytes == 4) {
            *reinterpret_cast<uint32_t*>(p) = value;
        } else {
            p[0] = uint8_t(value);
            p[1] = uint8_t(value >> 8);
            p[2] = uint8_t(value >> 16);
        }
    }
};
using RowAddress = RowAddressOf<4>;

// One line's steps [from, to) along its major axis; Steep: the major axis
// is y, the pixel address moving a row each step.
template <bool Steep, int Bytes>
void SolidSteps(const RowAddressOf<Bytes>& address, int64_t c0, int64_t m0, int64_t s, int64_t from,
                int64_t to, int64_t minor, int64_t major, int64_t lo, int64_t hi, uint32_t value) {
    using namespace line_detail;
    MinorStepper m, ahead;
    m.Start(from, minor, major);
    const int64_t aheadTo = to - kLineAhead;
    if (from < aheadTo)
        ahead.Start(from + kLineAhead, minor, major);
    auto put = [&](int64_t c, int64_t q) {
        if (Steep)
            address.Put(q, c, value);
        else
            address.Put(c, q, value);
    };
    auto at = [&](int64_t c, int64_t q) { return Steep ? address.Byte(q, c) : address.Byte(c, q); };
    int64_t i = from;
    for (; i < aheadTo; ++i, m.Next(), ahead.Next()) {
        __builtin_prefetch(at(c0 + s * (i + kLineAhead), m0 + ahead.q), 1);
        int64_t q = m0 + m.q;
        if (q >= lo && q < hi)
            put(c0 + s * i, q);
    }
    for (; i < to; ++i, m.Next()) {
        int64_t q = m0 + m.q;
        if (q >= lo && q < hi)
            put(c0 + s * i, q);
    }
}

template <int Bytes>
void SolidLineOf(Surface& surface, int64_t x0, int64_t y0, int64_t x1, int64_t y1, const RECT& box,
                 uint32_t value) {
    using namespace line_detail;
    int64_t dx = x1 - x0, dy = y1 - y0;
    int64_t adx = std::llabs(dx), ady = std::llabs(dy);
    if (!adx && !ady)
        return;
    // Every pixel of the line lies between its ends: one that passes the
    // box by (a grid line above a repainted strip) costs nothing, where the
    // walk would otherwise test each of its pixels.
    if (std::max(y0, y1) < box.top || std::min(y0, y1) >= box.bottom || std::max(x0, x1) < box.left ||
        std::min(x0, x1) >= box.right)
        return;
    const RowAddressOf<Bytes> address(surface);
    int64_t from, to;
    if (ady > adx) {
        int64_t s = dy > 0 ? 1 : -1;
        ClipSteps(y0, s, ady, box.top, box.bottom, from, to);
        if (from < to)
            SolidSteps<true>(address, y0, x0, s, from, to, dx, ady, box.left, box.right, value);
        return;
    }
    int64_t s = dx > 0 ? 1 : -1;
    ClipSteps(x0, s, adx, box.left, box.right, from, to);
    if (from < to)
        SolidSteps<false>(address, x0, y0, s, from, to, dy, adx, box.top, box.bottom, value);
}

} // namespace

void SolidLine32(Surface& surface, int64_t x0, int64_t y0, int64_t x1, int64_t y1, const RECT& box,
                 uint32_t value) {
    SolidLineOf<4>(surface, x0, y0, x1, y1, box, value);
}

void SolidLine24(Surface& surface, int64_t x0, int64_t y0, int64_t x1, int64_t y1, const RECT& box,
                 uint32_t value) {
    SolidLineOf<3>(surface, x0, y0, x1, y1, box, value);
}

// Polygons.

namespace {

struct Edge {
    int64_t rowTop, rowEnd;
    int64_t xa, ya, dx, dy;
    int dir;
    // Pixel start s on the current row, with its remainder and per-row step.
    int64_t s = 0, e = 0, d = 0, qd = 0, rd = 0;

    void Start(int64_t row) {
        const int64_t half = kFix / 2;
        d = kFix * dy;
        int64_t along = kFix * row + half - ya;
        constexpr int64_t kSmall = int64_t(1) << 30;
        if (std::llabs(xa) < kSmall && std::llabs(dx) < kSmall && dy < kSmall && std::llabs(along) < kSmall) {
            // Products below 2^61: 64-bit arithmetic is exact and far cheaper.
            int64_t n = xa * dy + along * dx - half * dy;
            s = CeilDiv(n, d);
            e = s * d - n;
        } else {
            Int128 n = Int128(xa) * dy + Int128(along) * dx - Int128(half) * dy;
            line_detail::CeilDiv(n, d, s, e);
        }
        int64_t step = kFix * dx;
        qd = FloorDiv(step, d);
        rd = step - qd * d;
    }
    void Next() {
        s += qd;
        e -= rd;
        if (e < 0) {
            ++s;
            e += d;
        }
    }
};

// An edge's column on successive rows, as Edge steps it.
struct RowStepper {
    int64_t s = 0, e = 0, d = 0, qd = 0, rd = 0;
    void Next() {
        s += qd;
        e -= rd;
        if (e < 0) {
            ++s;
            e += d;
        }
    }
};

// How many rows ahead of the one being filled a polygon's columns are asked
// of the caches.
constexpr int64_t kFillAhead = 8;

} // namespace

void FillPolygons(const std::vector<FixPoint>& points, const std::vector<int>& counts, bool winding,
                  int64_t rowMin, int64_t rowMax, SpanSink& sink) {
    std::vector<Edge> edges;
    edges.reserve(points.size());
    size_t base = 0;
    const int64_t half = kFix / 2;
    for (int count : counts) {
        if (count < 0 || base + size_t(count) > points.size())
            break;
        for (int i = 0; i < count; ++i) {
            FixPoint a = points[base + size_t(i)], b = points[base + size_t((i + 1) % count)];
            if (a.y == b.y)
                continue;
            int dir = 1;
            if (a.y > b.y) {
                std::swap(a, b);
                dir = -1;
            }
            Edge edge{};
            edge.rowTop = CeilDiv(a.y - half, kFix);
            edge.rowEnd = CeilDiv(b.y - half, kFix);
            if (edge.rowTop >= edge.rowEnd)
                continue;
            edge.xa = a.x;
            edge.ya = a.y;
            edge.dx = b.x - a.x;
            edge.dy = b.y - a.y;
            edge.dir = dir;
            edges.push_back(edge);
        }
        base += size_t(count);
    }
    if (edges.empty())
        return;
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.rowTop < b.rowTop; });
    int64_t first = std::max(rowMin, edges.front().rowTop);
    int64_t last = rowMin;
    for (const Edge& e : edges)
        last = std::max(last, e.rowEnd);
    last = std::min(last, rowMax);

    // Solid spans on a true-colour surface are written here, without a call
    // a span.
    SpanSink::Direct direct;
    const int directBytes = sink.Direct32(direct) ? 4 : sink.Direct24(direct) ? 3 : 0;
    auto span = [&](int64_t row, int64_t x0, int64_t x1) {
        if (!directBytes) {
            sink.Add(row, x0, x1);
            return;
        }
        if (row < direct.box.top || row >= direct.box.bottom)
            return;
        x0 = std::max<int64_t>(x0, direct.box.left);
        x1 = std::min<int64_t>(x1, direct.box.right);
        if (x0 >= x1)
            return;
        uint8_t* at = direct.surface->Row(int(row));
        if (directBytes == 4)
            std::fill(reinterpret_cast<uint32_t*>(at) + x0, reinterpret_cast<uint32_t*>(at) + x1,
                      direct.value);
        else
            Fill24(at + 3 * x0, x1 - x0, direct.value);
    };
    std::vector<Edge*> active;
    active.reserve(edges.size());
    size_t next = 0;
    for (int64_t row = first; row < last; ++row) {
        for (; next < edges.size() && edges[next].rowTop <= row; ++next) {
            if (edges[next].rowEnd <= row)
                continue;
            edges[next].Start(row);
            active.push_back(&edges[next]);
        }
        if (active.empty()) {
            if (next >= edges.size())
                break;
            row = std::max(row, edges[next].rowTop - 1);
            continue;
        }
        // The active edges stay in crossing order: from one row to the next
        // they swap places rarely, so an insertion sort costs little.
        for (size_t i = 1; i < active.size(); ++i) {
            Edge* e = active[i];
            size_t j = i;
            for (; j > 0 && active[j - 1]->s > e->s; --j)
                active[j] = active[j - 1];
            active[j] = e;
        }
        if (!winding) {
            for (size_t i = 0; i + 1 < active.size(); i += 2)
                if (active[i]->s < active[i + 1]->s)
                    span(row, active[i]->s, active[i + 1]->s);
        } else {
            int w = 0;
            int64_t start = 0;
            for (const Edge* c : active) {
                int before = w;
                w += c->dir;
                if (before == 0 && w != 0)
                    start = c->s;
                else if (before != 0 && w == 0 && start < c->s)
                    span(row, start, c->s);
            }
        }
        // The columns the outer edges will reach some rows on, asked of the
        // caches now: each row of a figure is a stride away from the last.
        if (row + kFillAhead < last) {
            const Edge& l = *active.front();
            const Edge& r = *active.back();
            sink.Ahead(row + kFillAhead, l.s + kFillAhead * l.qd, r.s + kFillAhead * r.qd + 1);
        }
        // Step the edges that go on, drop the finished ones.
        size_t kept = 0;
        for (Edge* e : active) {
            if (e->rowEnd > row + 1) {
                e->Next();
                active[kept++] = e;
            }
        }
        active.resize(kept);
    }
}

namespace {

// Coordinates up to this size keep the convexity test's products in 64 bits.
constexpr int64_t kConvexLimit = int64_t(1) << 30;

// The turning of a closed polygon: +1 or -1 when it is convex and turns that
// way (straight runs allowed), 0 when its points all lie on one line (it then
// covers no pixel), 2 when it is not convex or too large to test. `edges`
// is scratch space.
int ConvexTurn(const FixPoint* p, int n, std::vector<FixPoint>& edges) {
    edges.clear();
    for (int i = 0; i < n; ++i) {
        const FixPoint a = p[i], b = p[(i + 1) % n];
        if (std::llabs(a.x) >= kConvexLimit || std::llabs(a.y) >= kConvexLimit)
            return 2;
        if (a.x != b.x || a.y != b.y)
            edges.push_back(FixPoint{b.x - a.x, b.y - a.y});
    }
    const size_t m = edges.size();
    int sign = 0;
    bool back = false;
    for (size_t i = 0; i < m; ++i) {
        const FixPoint e1 = edges[i], e2 = edges[(i + 1) % m];
        int64_t cross = e1.x * e2.y - e1.y * e2.x;
        if (cross == 0) {
            back = back || e1.x * e2.x + e1.y * e2.y <= 0;
            continue;
        }
        int t = cross > 0 ? 1 : -1;
        if (sign != 0 && t != sign)
            return 2;
        sign = t;
    }
    if (sign == 0)
        return 0;
    if (back)
        return 2;
    // The y direction changes twice around a convex polygon, more often
    // around one that winds more than once.
    int reversals = 0, first = 0, last = 0;
    for (const FixPoint& e : edges) {
        if (e.y == 0)
            continue;
        int d = e.y > 0 ? 1 : -1;
        if (!first)
            first = d;
        else if (d != last)
            ++reversals;
        last = d;
    }
    if (last != first)
        ++reversals;
    return reversals <= 2 ? sign : 2;
}

} // namespace

bool FillConvexUnion(const std::vector<FixPoint>& points, const std::vector<int>& counts, int64_t rowMin,
                     int64_t rowMax, SpanSink& sink) {
    int sign = 0;
    size_t base = 0;
    std::vector<FixPoint> scratch;
    for (int count : counts) {
        if (count < 0 || base + size_t(count) > points.size())
            return false;
        int t = ConvexTurn(points.data() + base, count, scratch);
        if (t == 2 || (t != 0 && sign != 0 && t != sign))
            return false;
        if (t != 0)
            sign = t;
        base += size_t(count);
    }
    const int64_t half = kFix / 2;
    // Solid spans on a true-colour surface are written here.
    SpanSink::Direct direct;
    const bool write = sink.Direct32(direct);
    const RowAddress address = write ? RowAddress(*direct.surface) : RowAddress();
    // Each polygon's edges going down and going up, by their first row.
    std::vector<Edge> down, up;
    base = 0;
    for (int count : counts) {
        const FixPoint* p = points.data() + base;
        base += size_t(count);
        down.clear();
        up.clear();
        for (int i = 0; i < count; ++i) {
            FixPoint a = p[i], b = p[(i + 1) % count];
            if (a.y == b.y)
                continue;
            int dir = 1;
            if (a.y > b.y) {
                std::swap(a, b);
                dir = -1;
            }
            Edge edge{};
            edge.rowTop = CeilDiv(a.y - half, kFix);
            edge.rowEnd = CeilDiv(b.y - half, kFix);
            if (edge.rowTop >= edge.rowEnd)
                continue;
            edge.xa = a.x;
            edge.ya = a.y;
            edge.dx = b.x - a.x;
            edge.dy = b.y - a.y;
            edge.dir = dir;
            (dir > 0 ? down : up).push_back(edge);
        }
        if (down.empty() || up.empty())
            continue;
        auto byRow = [](const Edge& a, const Edge& b) { return a.rowTop < b.rowTop; };
        std::sort(down.begin(), down.end(), byRow);
        std::sort(up.begin(), up.end(), byRow);
        // Each side's edges follow one another down the rows.
        int64_t first = std::max({rowMin, down.front().rowTop, up.front().rowTop});
        int64_t last = std::min({rowMax, down.back().rowEnd, up.back().rowEnd});
        // The two sides' current edges, stepped in locals: the rows go by
        // far faster than the pixels they paint reach memory, and an edge
        // kept in memory would wait for those writes each row.
        size_t di = 0, ui = 0, dAt = down.size(), uAt = up.size();
        RowStepper left, right;
        int64_t row = first;
        while (row < last) {
            while (di < down.size() && down[di].rowEnd <= row)
                ++di;
            while (ui < up.size() && up[ui].rowEnd <= row)
                ++ui;
            if (di == down.size() || ui == up.size())
                break;
            Edge& d = down[di];
            Edge& u = up[ui];
            if (d.rowTop > row || u.rowTop > row) {
                row = std::max(d.rowTop, u.rowTop); // a gap in a side: not in a convex polygon
                continue;
            }
            if (dAt != di) {
                d.Start(row);
                left = RowStepper{d.s, d.e, d.d, d.qd, d.rd};
                dAt = di;
            }
            if (uAt != ui) {
                u.Start(row);
                right = RowStepper{u.s, u.e, u.d, u.qd, u.rd};
                uAt = ui;
            }
            const int64_t end = std::min({d.rowEnd, u.rowEnd, last});
            for (; row < end; ++row) {
                int64_t x0 = std::min(left.s, right.s), x1 = std::max(left.s, right.s);
                int64_t la = left.s + kFillAhead * left.qd, ra = right.s + kFillAhead * right.qd;
                if (write) {
                    x0 = std::max<int64_t>(x0, direct.box.left);
                    x1 = std::min<int64_t>(x1, direct.box.right);
                    if (x0 < x1 && row >= direct.box.top && row < direct.box.bottom)
                        std::fill(address.At(x0, row), address.At(x1, row), direct.value);
                    int64_t ahead = row + kFillAhead,
                            ax = std::clamp<int64_t>(std::min(la, ra), direct.box.left, direct.box.right - 1);
                    if (ahead < last && ahead < direct.box.bottom)
                        __builtin_prefetch(address.At(ax, ahead), 1);
                } else {
                    if (x0 < x1)
                        sink.Add(row, x0, x1);
                    if (row + kFillAhead < last)
                        sink.Ahead(row + kFillAhead, std::min(la, ra), std::max(la, ra) + 1);
                }
                left.Next();
                right.Next();
            }
        }
    }
    return true;
}

// Rounded boxes and ellipses.

RoundBox MakeRoundBox(int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t cornerW,
                      int64_t cornerH) {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    RoundBox box;
    box.l2 = 2 * ClampCoord(left);
    box.t2 = 2 * ClampCoord(top);
    box.r2 = 2 * ClampCoord(right);
    box.b2 = 2 * ClampCoord(bottom);
    // Doubled semi-axes of a corner ellipse cornerW wide are cornerW.
    box.a2 = std::min<int64_t>(std::llabs(cornerW), (box.r2 - box.l2) / 2);
    box.bb2 = std::min<int64_t>(std::llabs(cornerH), (box.b2 - box.t2) / 2);
    return box;
}

RoundBox RoundBox::Grown(int64_t g) const {
    RoundBox r = *this;
    r.l2 -= g;
    r.t2 -= g;
    r.r2 += g;
    r.b2 += g;
    if (a2 > 0 && bb2 > 0) {
        r.a2 = std::max<int64_t>(a2 + g, 0);
        r.bb2 = std::max<int64_t>(bb2 + g, 0);
    }
    if (r.l2 > r.r2 || r.t2 > r.b2) {
        r.r2 = r.l2;
        r.b2 = r.t2;
    }
    r.a2 = std::min(r.a2, (r.r2 - r.l2) / 2);
    r.bb2 = std::min(r.bb2, (r.b2 - r.t2) / 2);
    return r;
}

int64_t RoundBox::FirstRow() const {
    return CeilDiv(t2 - 1, 2);
}
int64_t RoundBox::EndRow() const {
    return CeilDiv(b2 - 1, 2);
}

namespace {

// The largest h >= 0 with h^2 * b^2 <= a^2 * (b^2 - d^2), for 0 <= d <= b.
int64_t EllipseHalfWidth(int64_t a, int64_t b, int64_t d) {
    long double ratio = 1.0L - (long double)d * d / ((long double)b * b);
    int64_t h = int64_t(std::floor((long double)a * std::sqrt(std::max(ratio, 0.0L))));
    if (a > (int64_t(1) << 28) || b > (int64_t(1) << 28))
        return h; // beyond exact 128-bit products; a pixel off at such sizes is invisible
    Int128 rhs = Int128(a) * a * (Int128(b) * b - Int128(d) * d);
    Int128 bb = Int128(b) * b;
    while (h > 0 && Int128(h) * h * bb > rhs)
        --h;
    while (Int128(h + 1) * (h + 1) * bb <= rhs)
        ++h;
    return h;
}

} // namespace

bool RoundBox::Row(int64_t y, int64_t& xl, int64_t& xr) const {
    int64_t Y = 2 * y + 1;
    if (Y < t2 || Y >= b2 || l2 >= r2)
        return false;
    int64_t cyT = t2 + bb2, cyB = b2 - bb2;
    int64_t dy = Y < cyT ? cyT - Y : (Y > cyB ? Y - cyB : 0);
    if (a2 == 0 || bb2 == 0 || dy == 0) {
        xl = CeilDiv(l2 - 1, 2);
        xr = CeilDiv(r2 - 1, 2) - 1;
        return xl <= xr;
    }
    int64_t hx = EllipseHalfWidth(a2, bb2, dy);
    int64_t cxL = l2 + a2, cxR = r2 - a2;
    xl = CeilDiv(cxL - hx - 1, 2);
    xr = FloorDiv(cxR + hx - 1, 2);
    return xl <= xr;
}

void FillRoundBox(const RoundBox& shape, int64_t rowMin, int64_t rowMax, SpanSink& sink) {
    int64_t from = std::max(rowMin, shape.FirstRow()), to = std::min(rowMax, shape.EndRow());
    for (int64_t y = from; y < to; ++y) {
        int64_t xl, xr;
        if (shape.Row(y, xl, xr))
            sink.Add(y, xl, xr + 1);
    }
}

void RoundBoxOutline(const RoundBox& shape, int64_t rowMin, int64_t rowMax, SpanSink* outline,
                     SpanSink* interior) {
    int64_t from = std::max(rowMin, shape.FirstRow()), to = std::min(rowMax, shape.EndRow());
    for (int64_t y = from; y < to; ++y) {
        int64_t xl, xr, al, ar, bl, br;
        if (!shape.Row(y, xl, xr))
            continue;
        int64_t il = xl + 1, ir = xr - 1;
        if (shape.Row(y - 1, al, ar) && shape.Row(y + 1, bl, br)) {
            il = std::max({il, al, bl});
            ir = std::min({ir, ar, br});
        } else {
            il = xr + 1;
            ir = xr;
        }
        if (il > ir) {
            if (outline)
                outline->Add(y, xl, xr + 1);
            continue;
        }
        if (outline) {
            outline->Add(y, xl, il);
            outline->Add(y, ir + 1, xr + 1);
        }
        if (interior)
            interior->Add(y, il, ir + 1);
    }
}

void RoundBoxRing(const RoundBox& shape, int64_t width, int64_t rowMin, int64_t rowMax, SpanSink* ring,
                  SpanSink* interior) {
    RoundBox outer = shape.Grown(width - 1), inner = shape.Grown(-(width + 1));
    int64_t from = std::max(rowMin, outer.FirstRow()), to = std::min(rowMax, outer.EndRow());
    for (int64_t y = from; y < to; ++y) {
        int64_t xl, xr, il, ir;
        if (!outer.Row(y, xl, xr))
            continue;
        if (!inner.Row(y, il, ir)) {
            if (ring)
                ring->Add(y, xl, xr + 1);
            continue;
        }
        if (ring) {
            ring->Add(y, xl, il);
            ring->Add(y, ir + 1, xr + 1);
        }
        if (interior)
            interior->Add(y, il, ir + 1);
    }
}

} // namespace plat::gdi
