/*
 * Does set arithmetic on pixel regions with two nested sweeps: Combine cuts the rows of both
 * operands into strips at their band edges, and CombineIntervals walks the x edges inside a strip
 * while Keep decides what stays. Strips from Combine, rows from FromSpans and bands rebuilt by
 * Offset pass through Append, which has to receive them from top to bottom. The queries lean on
 * the resulting order and on no band having an empty edge list.
 */
#include "Region.h"

#include <algorithm>
#include <limits>

namespace plat::gdi {

// Saturates instead of wrapping: 3,000,000,000 becomes 2,147,483,647. Two different inputs can
// therefore come out equal, which is why callers test for empty extents after clamping, not
// before.
int32_t ClampToInt32(int64_t v) {
    return int32_t(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

namespace {

// A mode not listed yields the first operand. All modes give false when both inputs are false, so
// area outside both operands stays outside, and Combine relies on this to skip gaps.
bool Keep(int mode, bool a, bool b) {
    switch (mode) {
    case RGN_AND:
        return a && b;
    case RGN_OR:
        return a || b;
    case RGN_XOR:
        return a != b;
    case RGN_DIFF:
        return a && !b;
    default:
        return a;
    }
}

// Each edge toggles inside and outside for its own list, and an edge is written where the combined
// state flips. A null list counts as empty. With {0,10} and {5,15}, RGN_XOR flips at 0, 5, 10 and
// 15 and gives {0,5,10,15}.
std::vector<int32_t> CombineIntervals(const std::vector<int32_t>* a, const std::vector<int32_t>* b,
                                      int mode) {
    static const std::vector<int32_t> none;
    const std::vector<int32_t>& xa = a ? *a : none;
    const std::vector<int32_t>& xb = b ? *b : none;
    std::vector<int32_t> out;
    size_t i = 0, j = 0;
    bool inA = false, inB = false, inOut = false;
    while (i < xa.size() || j < xb.size()) {
        // A used-up list offers the largest int32, so the other list decides. A real edge at that
        // value still works, because the loops below check the index before reading.
        int32_t x = std::min(i < xa.size() ? xa[i] : std::numeric_limits<int32_t>::max(),
                             j < xb.size() ? xb[j] : std::numeric_limits<int32_t>::max());
        // Both lists must take in their edges at x before Keep is asked. For RGN_OR of {0,5} and
        // {5,9} both toggle at 5, the state stays true and the result is {0,9}.
        while (i < xa.size() && xa[i] == x) {
            inA = !inA;
            ++i;
        }
        while (j < xb.size() && xb[j] == x) {
            inB = !inB;
            ++j;
        }
        bool keep = Keep(mode, inA, inB);
        if (keep != inOut) {
            // A boundary at the last one's place merges two intervals or
            // drops an empty one.
            if (!out.empty() && out.back() == x)
                out.pop_back();
            else
                out.push_back(x);
            inOut = keep;
        }
    }
    return out;
}

} // namespace

// Compares with the last band only, so calls must come in ascending row order without overlap.
// Dropping empty edge lists here is what lets Box call front() and back() on xs.
void Region::Append(int32_t top, int32_t bottom, std::vector<int32_t>&& xs) {
    if (top >= bottom || xs.empty())
        return;
    if (!bands_.empty() && bands_.back().bottom == top && bands_.back().xs == xs) {
        bands_.back().bottom = bottom;
        return;
    }
    bands_.push_back(Band{top, bottom, std::move(xs)});
}

// Accepts corners in either order. A rectangle with no width or height, or one lying wholly beyond
// an int32 end and so clamped flat, gives the empty region.
Region Region::FromRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    Region r;
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    int32_t l = ClampToInt32(left), t = ClampToInt32(top), rr = ClampToInt32(right), b = ClampToInt32(bottom);
    if (l < rr && t < b)
        r.bands_.push_back(Band{t, b, {l, rr}});
    return r;
}

// Sorting by row and then by left edge lets one pass build each row, since a new span can only
// touch or overlap the last interval written.
Region Region::FromSpans(std::vector<Span> spans) {
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; });
    Region r;
    size_t i = 0;
    while (i < spans.size()) {
        int64_t y = spans[i].y;
        std::vector<int32_t> xs;
        for (; i < spans.size() && spans[i].y == y; ++i) {
            int32_t x0 = ClampToInt32(spans[i].x0), x1 = ClampToInt32(spans[i].x1);
            if (x0 >= x1)
                continue;
            // Touching spans join too: [0,4) and [4,8) become {0,8}. The max matters for nested
            // spans: after [0,10), a span [2,5) must not pull the end back to 5.
            if (!xs.empty() && x0 <= xs.back())
                xs.back() = std::max(xs.back(), x1);
            else {
                xs.push_back(x0);
                xs.push_back(x1);
            }
        }
        int32_t top = ClampToInt32(y);
        // top + 1 would overflow at the largest int32, so that row is left out.
        if (top < std::numeric_limits<int32_t>::max())
            r.Append(top, top + 1, std::move(xs));
    }
    return r;
}

// With a on rows 0 to 10 and b on rows 5 to 15, the cuts are 0, 5, 10, 15. The strip [0,5) sees a
// alone, [5,10) both and [10,15) b alone, so RGN_AND keeps just the middle one.
Region Region::Combine(const Region& a, const Region& b, int mode) {
    std::vector<int32_t> ys;
    ys.reserve((a.bands_.size() + b.bands_.size()) * 2);
    for (const Band& band : a.bands_) {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
    for (const Band& band : b.bands_) {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    Region out;
    size_t ia = 0, ib = 0;
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        int32_t y0 = ys[k], y1 = ys[k + 1];
        // The strips go downwards, so these cursors never move back. As band edges are all cuts, a
        // band covering y0 covers the whole strip, and testing y0 is enough.
        while (ia < a.bands_.size() && a.bands_[ia].bottom <= y0)
            ++ia;
        while (ib < b.bands_.size() && b.bands_[ib].bottom <= y0)
            ++ib;
        const std::vector<int32_t>* xa =
            ia < a.bands_.size() && a.bands_[ia].top <= y0 ? &a.bands_[ia].xs : nullptr;
        const std::vector<int32_t>* xb =
            ib < b.bands_.size() && b.bands_[ib].top <= y0 ? &b.bands_[ib].xs : nullptr;
        if (!xa && !xb)
            continue;
        // Strips cut by the other operand's edges but equal in content are joined again by Append.
        out.Append(y0, y1, CombineIntervals(xa, xb, mode));
    }
    return out;
}

// One band with one interval is a rectangle. The test holds for rectangles assembled from pieces
// because Append has merged them.
int Region::Type() const {
    if (bands_.empty())
        return NULLREGION;
    return bands_.size() == 1 && bands_[0].xs.size() == 2 ? SIMPLEREGION : COMPLEXREGION;
}

RECT Region::Box() const {
    if (bands_.empty())
        return RECT{0, 0, 0, 0};
    RECT box{std::numeric_limits<int32_t>::max(), bands_.front().top, std::numeric_limits<int32_t>::min(),
             bands_.back().bottom};
    // Bands are sorted, so the first and last give the vertical extent, but the widest interval
    // may sit in any band.
    for (const Band& b : bands_) {
        box.left = std::min(box.left, b.xs.front());
        box.right = std::max(box.right, b.xs.back());
    }
    return box;
}

// Finds the first band whose bottom lies below y; y may still fall in the gap above that band,
// hence the check of top.
const Region::Band* Region::BandAt(int64_t y) const {
    auto it = std::upper_bound(bands_.begin(), bands_.end(), y,
                               [](int64_t v, const Band& b) { return v < int64_t(b.bottom); });
    if (it == bands_.end() || it->top > y)
        return nullptr;
    return &*it;
}

// Tries the hinted band and the next one, then falls back to the binary search. A null answer
// leaves the hint as it was, and a hint past the end merely skips the quick tries.
const Region::Band* Region::BandAt(int64_t y, size_t& hint) const {
    for (size_t i = hint; i < bands_.size() && i < hint + 2; ++i) {
        const Band& b = bands_[i];
        if (y < b.top) {
            // Between the band before this one and this one, or above both.
            if (i == 0 || y >= bands_[i - 1].bottom)
                return nullptr;
            break;
        }
        if (y < b.bottom) {
            hint = i;
            return &b;
        }
    }
    const Band* b = BandAt(y);
    if (b)
        hint = size_t(b - bands_.data());
    return b;
}

bool Region::Contains(int64_t x, int64_t y) const {
    const Band* b = BandAt(y);
    if (!b)
        return false;
    for (size_t i = 0; i + 1 < b->xs.size(); i += 2)
        if (x >= b->xs[i] && x < b->xs[i + 1])
            return true;
    return false;
}

// Extents are half-open, so shapes that only share an edge do not intersect. Unlike FromRect, an
// inverted rectangle counts as empty here.
bool Region::Intersects(const RECT& r) const {
    if (r.left >= r.right || r.top >= r.bottom)
        return false;
    for (const Band& b : bands_) {
        if (b.bottom <= r.top || b.top >= r.bottom)
            continue;
        for (size_t i = 0; i + 1 < b.xs.size(); i += 2)
            if (b.xs[i] < r.right && b.xs[i + 1] > r.left)
                return true;
    }
    return false;
}

void Region::Offset(int64_t dx, int64_t dy) {
    for (Band& b : bands_) {
        b.top = ClampToInt32(b.top + dy);
        b.bottom = ClampToInt32(b.bottom + dy);
        for (int32_t& x : b.xs)
            x = ClampToInt32(x + dx);
    }
    // Clamping at the int32 ends can squash bands or intervals; rebuild then.
    bool sound = true;
    for (const Band& b : bands_) {
        sound = sound && b.top < b.bottom;
        // Steps by one edge, not by pairs, so that a gap squashed shut between two intervals is
        // noticed as well as a squashed interval.
        for (size_t i = 0; i + 1 < b.xs.size(); ++i)
            sound = sound && b.xs[i] < b.xs[i + 1];
    }
    if (!sound) {
        std::vector<Band> old;
        // Empties bands_ so that Append can refill it, merging bands that clamping has made alike.
        old.swap(bands_);
        for (Band& b : old) {
            if (b.top >= b.bottom)
                continue;
            std::vector<int32_t> xs;
            for (size_t i = 0; i + 1 < b.xs.size(); i += 2)
                if (b.xs[i] < b.xs[i + 1]) {
                    xs.push_back(b.xs[i]);
                    xs.push_back(b.xs[i + 1]);
                }
            Append(b.top, b.bottom, std::move(xs));
        }
    }
}

// Gives one rectangle per interval and band, top to bottom and left to right, so a shape spanning
// several bands comes out in slices.
std::vector<RECT> Region::Rects() const {
    std::vector<RECT> rects;
    for (const Band& b : bands_)
        for (size_t i = 0; i + 1 < b.xs.size(); i += 2)
            rects.push_back(RECT{b.xs[i], b.top, b.xs[i + 1], b.bottom});
    return rects;
}

} // namespace plat::gdi
