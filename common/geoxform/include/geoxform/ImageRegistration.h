// Image registration: a point transform fitted to control points by one of
// thirteen warping methods, falling back to simpler methods when a fit fails.
#pragma once

#include <vector>

#include <geoxform/geoxform_export.h>

// A point of two doubles, x then y.
struct RPoint {
    double x = 0;
    double y = 0;
    RPoint() = default;
    RPoint(double px, double py) : x(px), y(py) {}
};
using RPoints = std::vector<RPoint>;

enum WarpingMethod : int {
    WARP_THIN_PLATE_SPLINE = 0,
    WARP_NATURAL_CUBIC_SPLINE = 1,
    WARP_MARCOV_SPLINE = 2,
    WARP_EXPONENTIAL_SPLINE = 3,
    WARP_RATIONAL_QUADRATIC_SPLINE = 4,
    WARP_INVERSE_DISTANCE_SQUARED = 5,
    WARP_QUADRATIC = 6,
    WARP_AFFINE = 7,
    WARP_SIMILARITY = 8,
    WARP_AXIS_SCALE = 9,
    WARP_UNIFORM_SCALE = 10,
    WARP_TRANSLATION = 11,
    WARP_IDENTITY = 12,
};

class CWarper;

class GEOXFORM_API CImageRegistration {
public:
    CImageRegistration();
    CImageRegistration(const CImageRegistration& other);
    CImageRegistration& operator=(const CImageRegistration& other);
    ~CImageRegistration();

    // The method whose warper the object holds afterwards.
    WarpingMethod Calibrate(const RPoints& source, const RPoints& target, WarpingMethod method);
    RPoint Transform(const RPoint& point) const;

private:
    CWarper* m_pWarper;
};
