// The cosmetic line walker (included by Raster.h).
#pragma once

#include <algorithm>
#include <cstdlib>

namespace plat::gdi {

namespace line_detail {

// ceil(n / d) for d > 0, with the remainder e = q * d - n in [0, d).
inline void CeilDiv(Int128 n, int64_t d, int64_t& q, int64_t& e) {
    Int128 qq = n / d;
    Int128 r = n - qq * d;
    if (r > 0)
        ++qq;
    q = int64_t(qq);
    e = int64_t(qq * d - n);
}

// The minor offset of step i along a line of `major` steps and signed
// `minor` extent: the nearest integer to i * minor / major, halves towards
// the smaller coordinate. Stepped incrementally from a start.
struct MinorStepper {
    int64_t q = 0, e = 0, den = 0, qd = 0, rd = 0;
    void Start(int64_t i, int64_t minor, int64_t major) {
        den = 2 * major;
        constexpr int64_t kSmall = int64_t(1) << 30;
        if (std::llabs(i) < kSmall && std::llabs(minor) < kSmall && major < kSmall) {
            // Products below 2^62: the same quotient in 64 bits, far cheaper.
            const int64_t n = 2 * i * minor - major;
            q = n / den;
            if (n - q * den > 0)
                ++q;
            e = q * den - n;
        } else {
            CeilDiv(Int128(2) * i * minor - major, den, q, e);
        }
        int64_t step = 2 * minor;
        qd = step / den;
        rd = step - qd * den;
        if (rd < 0) {
            rd += den;
            --qd;
        }
    }
    void Next() {
        q += qd;
        e -= rd;
        if (e < 0) {
            ++q;
            e += den;
        }
    }
};

// The step range [from, to) of a major axis from c0 in direction s that
// stays in [lo, hi), within [0, n).
inline void ClipSteps(int64_t c0, int64_t s, int64_t n, int64_t lo, int64_t hi, int64_t& from, int64_t& to) {
    if (s > 0) {
        from = lo - c0;
        to = hi - c0;
    } else {
        from = c0 - hi + 1;
        to = c0 - lo + 1;
    }
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, n);
}

} // namespace line_detail

template <class Plot>
void WalkLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const RECT& box, Dashes& dashes, Plot&& plot) {
    using namespace line_detail;
    int64_t dx = x1 - x0, dy = y1 - y0;
    int64_t adx = std::llabs(dx), ady = std::llabs(dy);
    if (!adx && !ady)
        return;
    if (adx >= ady) {
        int64_t sx = dx > 0 ? 1 : -1;
        int64_t from, to;
        ClipSteps(x0, sx, adx, box.left, box.right, from, to);
        if (from >= to) {
            dashes.Step(adx);
            return;
        }
        dashes.Step(from);
        MinorStepper m;
        m.Start(from, dy, adx);
        // Runs of one row and one dash state go out together.
        int64_t runY = 0, runA = 0, runB = 0;
        bool runOn = false, open = false;
        for (int64_t i = from; i < to; ++i, m.Next()) {
            int64_t x = x0 + sx * i, y = y0 + m.q;
            bool on = dashes.On();
            dashes.Step(1);
            if (y < box.top || y >= box.bottom) {
                if (open)
                    plot(runY, runA, runB, runOn);
                open = false;
                continue;
            }
            if (open && y == runY && on == runOn && (x == runB || x + 1 == runA)) {
                if (x == runB)
                    runB = x + 1;
                else
                    runA = x;
                continue;
            }
            if (open)
                plot(runY, runA, runB, runOn);
            open = true;
            runY = y;
            runA = x;
            runB = x + 1;
            runOn = on;
        }
        if (open)
            plot(runY, runA, runB, runOn);
        dashes.Step(adx - to);
        return;
    }
    int64_t sy = dy > 0 ? 1 : -1;
    int64_t from, to;
    ClipSteps(y0, sy, ady, box.top, box.bottom, from, to);
    if (from >= to) {
        dashes.Step(ady);
        return;
    }
    dashes.Step(from);
    MinorStepper m;
    m.Start(from, dx, ady);
    for (int64_t i = from; i < to; ++i, m.Next()) {
        int64_t y = y0 + sy * i, x = x0 + m.q;
        bool on = dashes.On();
        dashes.Step(1);
        if (x >= box.left && x < box.right)
            plot(y, x, x + 1, on);
    }
    dashes.Step(ady - to);
}

} // namespace plat::gdi
