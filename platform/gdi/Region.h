// Regions as bands of rows, each band a sorted list of disjoint half-open
// x intervals; bands are disjoint, sorted, and neighbours with equal
// intervals are merged, so equal pixel sets have equal representations.
#pragma once

#include <cstdint>
#include <vector>

#include <platform/gdi/GdiTypes.h>

namespace plat::gdi {

struct Span {
    int64_t y;
    int64_t x0;
    int64_t x1;
};

class Region {
public:
    struct Band {
        int32_t top;
        int32_t bottom;
        std::vector<int32_t> xs; // x0, x1, x0, x1, ...
        bool operator==(const Band&) const = default;
    };

    Region() = default;
    static Region FromRect(int64_t left, int64_t top, int64_t right, int64_t bottom);
    // Spans in any order, overlapping or not.
    static Region FromSpans(std::vector<Span> spans);
    static Region Combine(const Region& a, const Region& b, int mode);

    bool Empty() const { return bands_.empty(); }
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int Type() const;
    RECT Box() const;
    bool Contains(int64_t x, int64_t y) const;
    bool Intersects(const RECT& rect) const;
    void Offset(int64_t dx, int64_t dy);
    const std::vector<Band>& Bands() const { return bands_; }
    // The band holding row y, or null.
    const Band* BandAt(int64_t y) const;
    // The same, starting from the band at `hint` (the index of the last
    // answer, which this updates): rows asked in order, as fills and lines
    // ask them, find their band at once or in the next one.
    const Band* BandAt(int64_t y, size_t& hint) const;
    std::vector<RECT> Rects() const;
    bool operator==(const Region&) const = default;

private:
    void Append(int32_t top, int32_t bottom, std::vector<int32_t>&& xs);
    std::vector<Band> bands_;
};

int32_t ClampToInt32(int64_t v);

} // namespace plat::gdi
