// Conversion of double coordinates to the platform's 32-bit integers.
#pragma once

#include <cstdint>

namespace hvs {

// Rounds half away from zero and clamps to the 32-bit range; a NaN gives 0.
inline int32_t GRoundToInt(double v) {
    if (v < -2147483648.0)
        return INT32_MIN;
    if (v > 2147483647.0)
        return INT32_MAX;
    if (v >= 0)
        return static_cast<int32_t>(v + 0.5);
    if (v < 0)
        return static_cast<int32_t>(v - 0.5);
    return 0;
}

} // namespace hvs
