// Numeric constants shared by the library's source units.
#pragma once

#include <cmath>

namespace grd {

// The near-zero threshold: magnitudes at or below it count as zero in the
// statistics' divisions (about 1.0547686614884418e-154, the square root of the
// smallest magnitude whose logarithm is still representable).
inline const double kNearZero = std::exp(-709.08956571282 / 2);

} // namespace grd
