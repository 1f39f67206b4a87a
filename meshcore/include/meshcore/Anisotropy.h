// An anisotropic metric of the plane: a step along a chosen direction counts
// differently from the same step across it. The unit circle of the metric is
// the ellipse with semi-axes scale1 (along the angle) and scale2 (across it).
#pragma once

#include <meshcore/Geometry.h>
#include <meshcore/meshcore_export.h>

namespace grd {

class MESHCORE_API CAnisotropy {
public:
    // The identity metric.
    CAnisotropy() = default;
    CAnisotropy(double angle, double scale1, double scale2) { Set(angle, scale1, scale2); }
    // scale1 = 1, scale2 = 1 / ratio: a unit step across the angle measures ratio.
    CAnisotropy(double angle, double ratio) { Set(angle, ratio); }

    // Store the values, check them and derive the transforms; a failed check
    // raises the internal error and leaves the derived values as they were.
    void Set(double angle, double scale1, double scale2);
    void Set(double angle, double ratio) { Set(angle, 1.0, 1.0 / ratio); }
    // Store one value without deriving anything; the scale setters raise the
    // internal error for a value <= DBL_MIN (or not a number).
    void SetAngle(double angle) { this->angle = angle; }
    void SetScale1(double scale);
    void SetScale2(double scale);

    double GetAngle() const { return angle; }
    double GetScale1() const { return scale1; }
    double GetScale2() const { return scale2; }
    // The quadratic form: Distance2(dx, dy) = A dx^2 + B dx dy + C dy^2.
    double GetA() const { return A; }
    double GetB() const { return B; }
    double GetC() const { return C; }
    // The diagonal of the forward transform: cos(angle) / scale1, cos(angle) / scale2.
    double GetM11() const { return m11; }
    double GetM22() const { return m22; }

    double Distance2(double dx, double dy) const { return dx * A * dx + dx * B * dy + dy * C * dy; }
    double Distance2(const RPoint& p, const RPoint& q) const { return Distance2(q.x - p.x, q.y - p.y); }
    double Distance(double dx, double dy) const;
    double Distance(const RPoint& p, const RPoint& q) const;

    // The vector rotated by -angle and divided by the scales; no translation.
    RPoint ToIsotropic(const RPoint& v) const { return {m11 * v.x + m12 * v.y, m21 * v.x + m22 * v.y}; }
    RPoint FromIsotropic(const RPoint& v) const { return {i11 * v.x + i12 * v.y, i21 * v.x + i22 * v.y}; }

    bool IsValid() const;
    // The parameter t in [0, 1] of the point of s nearest to p in this metric.
    double ProjectionParameter(const RPoint& p, const RSegment& s) const;

private:
    void Derive();

    double angle = 0.0;
    double scale1 = 1.0;
    double scale2 = 1.0;
    double m11 = 1.0, m12 = 0.0, m21 = 0.0, m22 = 1.0;
    double i11 = 1.0, i12 = 0.0, i21 = 0.0, i22 = 1.0;
    double A = 1.0, B = 0.0, C = 1.0;
};

} // namespace grd
