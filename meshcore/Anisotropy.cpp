/*
 * Measures distances in a plane that is rotated by an angle and divided by one scale along each
 * rotated axis. Set() stores and checks the three inputs before Derive() computes the matrix m,
 * its inverse i and the coefficients A, B and C; the scale setters by themselves only check and
 * store.
 */
#include <meshcore/Anisotropy.h>

#include "Utility.h"

#include <cfloat>
#include <cmath>

namespace grd {

void CAnisotropy::SetScale1(double scale) {
    // Written as a negation so that NaN is refused too.
    if (!(scale > DBL_MIN))
        GRD_THROW_ERROR(-1);
    scale1 = scale;
}

void CAnisotropy::SetScale2(double scale) {
    if (!(scale > DBL_MIN))
        GRD_THROW_ERROR(-1);
    scale2 = scale;
}

void CAnisotropy::Set(double angle, double scale1, double scale2) {
    SetAngle(angle);
    SetScale1(scale1);
    SetScale2(scale2);
    if (!IsValid())
        GRD_THROW_ERROR(-1);
    Derive();
}

void CAnisotropy::Derive() {
    double theta = 3.141592653589793 * angle * 0.005555555555555556;
    // Sine and cosine in extended precision, so that 90 degrees gives a
    // cosine as close to 0 as a double can say.
    double s = static_cast<double>(std::sin(static_cast<long double>(theta)));
    double c = static_cast<double>(std::cos(static_cast<long double>(theta)));
    m11 = c / scale1;
    m12 = s / scale1;
    m21 = -s / scale2;
    m22 = c / scale2;
    i11 = c * scale1;
    i12 = -s * scale2;
    i21 = s * scale1;
    i22 = c * scale2;
    // A*dx*dx + B*dx*dy + C*dy*dy is the squared length of (dx, dy) after m is applied.
    A = m21 * m21 + m11 * m11;
    B = 2 * (m22 * m21 + m12 * m11);
    C = m22 * m22 + m12 * m12;
}

double CAnisotropy::Distance(double dx, double dy) const {
    return std::sqrt(Distance2(dx, dy));
}

double CAnisotropy::Distance(const RPoint& p, const RPoint& q) const {
    return std::sqrt(Distance2(p, q));
}

bool CAnisotropy::IsValid() const {
    return angle >= -360 && angle <= 360 && scale1 >= DBL_MIN && scale2 >= DBL_MIN &&
           scale1 / scale2 >= DBL_EPSILON && scale2 / scale1 >= DBL_EPSILON;
}

double CAnisotropy::ProjectionParameter(const RPoint& p, const RSegment& s) const {
    RPoint w = ToIsotropic(p - s.a);
    RPoint d = ToIsotropic(s.b - s.a);
    double k = w.x * d.x + w.y * d.y;
    double length2 = d.x * d.x + d.y * d.y;
    // Covers points behind s.a and also a segment of zero length, where dividing by length2 would
    // fail.
    if (k <= DBL_MIN)
        return 0.0;
    if (k < length2)
        return k / length2;
    return 1.0;
}

} // namespace grd
