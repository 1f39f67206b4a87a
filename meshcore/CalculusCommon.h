// What the grid calculus operations share: the rule for storing a derived
// value and the z range of the values stored.
#pragma once

#include <cfloat>
#include <cmath>

namespace grd {

struct ZRange {
    double lo = DBL_MAX;
    double hi = -DBL_MAX;
    void Add(double v) {
        if (v < lo)
            lo = v;
        if (v > hi)
            hi = v;
    }
};

// The value a derived node stores: 0 for a magnitude below DBL_MIN or a value
// that is not a number (a 0/0 of a flat node), blank beyond the blank value.
// Only values stored as numbers, and not those standing for a 0/0, enter the range.
inline double StoreDerived(double v, double blank, ZRange& range) {
    if (std::isnan(v))
        return 0.0;
    if (std::fabs(v) > blank)
        return blank;
    const double stored = std::fabs(v) < DBL_MIN ? 0.0 : v;
    range.Add(stored);
    return stored;
}

} // namespace grd
