// Point buffers of drawcore's primitives: up to 100 points on the stack,
// beyond that on the heap.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include <shapemath/Geometry.h>

namespace drawcore {

class PointBuffer {
public:
    // False when the heap cannot give the points.
    bool Reserve(size_t count) {
        if (count <= small_.size()) {
            data_ = small_.data();
            return true;
        }
        try {
            heap_.resize(count);
        } catch (const std::bad_alloc&) {
            return false;
        }
        data_ = heap_.data();
        return true;
    }
    hvs::tagGPOINT* Data() { return data_; }

private:
    std::array<hvs::tagGPOINT, 100> small_;
    std::vector<hvs::tagGPOINT> heap_;
    hvs::tagGPOINT* data_ = small_.data();
};

// Half away from zero, clamped to the 32-bit range (NaN gives 0).
inline int32_t RoundToInt32(double v) {
    if (!(v == v))
        return 0;
    double r = v >= 0 ? v + 0.5 : v - 0.5;
    if (r >= 2147483647.0)
        return 2147483647;
    if (r <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int32_t>(r);
}

inline bool AllFinite(const hvs::tagGPOINT* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y))
            return false;
    return true;
}

inline bool AllFinite3(const hvs::tagGPOINT3* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y) || !std::isfinite(p[i].z))
            return false;
    return true;
}

} // namespace drawcore
