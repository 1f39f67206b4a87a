// Van der Grinten (I), on the sphere of radius MajorRadius.
#include "ProjFormula.h"

#include <algorithm>

namespace Geoxform {

using namespace formula;

namespace {

constexpr const char* kSource = "pVanDer";
constexpr double kEquatorBand = 4.76837158203125e-7; // 2^-21
constexpr double kMeridianBand = 1.1920929e-7;       // 2^-23
constexpr double kThird = 0.3333333333333333;
constexpr double kThirdPi = 1.0471975511965976;

// Works in place on p, in radians. Each Unplottable return comes before p is written, so a
// rejected point keeps its longitude and latitude.
Outcome Forward(double r, double lon0, PROJPOINT& p) {
    const double lam = p.x, phi = p.y;
    double d = lam - lon0;
    // One added or removed turn brings a difference within three half-turns back into -pi to pi.
    // With lam 3.1 and lon0 -3.1, d goes from 6.2 to about -0.083.
    if (d < -kPi)
        d += kTwoPi;
    if (d > kPi)
        d -= kTwoPi;
    if (std::fabs(phi) <= kEquatorBand) {
        p.x = r * d;
        p.y = 0.0;
        return Outcome::Done;
    }
    // The cap at 1 keeps asin in its domain when phi lies slightly beyond a pole.
    const double theta = std::asin(std::min(std::fabs(2.0 * phi / kPi), 1.0));
    // Poles and the central meridian need this closed form, because the general one divides by d
    // and by st + ct - 1. At a pole theta is pi/2, the tangent is 1 and y becomes pi * r.
    if (std::fabs(phi) == kHalfPi || lam == lon0) {
        p.x = 0.0;
        p.y = kPi * r * std::tan(theta / 2.0);
        if (phi < 0)
            p.y = -p.y;
        return Outcome::Done;
    }
    const double st = std::sin(theta), ct = std::cos(theta);
    if (st + ct - 1.0 == 0.0 || st == 1.0 || d == 0.0)
        return Outcome::Unplottable;
    const double a = std::fabs(kPi / d - d / kPi) / 2.0;
    const double g = ct / (st + ct - 1.0);
    const double pp = g * (2.0 / st - 1.0);
    const double q = a * a + g;
    const double p2 = pp * pp, a2 = a * a;
    if (p2 + a2 == 0.0)
        return Outcome::Unplottable;
    const double rootX = a2 * (g - p2) * (g - p2) - (p2 + a2) * (g * g - p2);
    const double rootY = (a2 + 1.0) * (p2 + a2) - q * q;
    if (rootX < 0.0 || rootY < 0.0)
        return Outcome::Unplottable;
    double x = kPi * r * (a * (g - p2) + std::sqrt(rootX)) / (p2 + a2);
    double y = kPi * r * (pp * q - a * std::sqrt(rootY)) / (p2 + a2);
    // The series used absolute values of d and phi, so the signs are put back here.
    p.x = d < 0 ? -x : x;
    p.y = phi < 0 ? -y : y;
    return Outcome::Done;
}

// Solves a cubic for the latitude by the arccosine method, then takes the longitude from a
// quadratic in xx. p is written only at the end.
Outcome Inverse(double r, double lon0, PROJPOINT& p) {
    const double x = p.x, y = p.y;
    const double xx = x / (kPi * r), yy = y / (kPi * r);
    const double x2 = xx * xx, y2 = yy * yy, s2 = x2 + y2;
    const double c1 = -std::fabs(yy) * (1.0 + s2);
    const double c2 = c1 - 2.0 * y2 + x2;
    const double c3 = -2.0 * c1 + 1.0 + 2.0 * y2 + s2 * s2;
    if (c3 == 0.0)
        return Outcome::Unplottable;
    const double d = y2 / c3 + (2.0 * c2 * c2 * c2 / (c3 * c3 * c3) - 9.0 * c1 * c2 / (c3 * c3)) / 27.0;
    const double a1 = (c1 - c2 * c2 / (3.0 * c3)) / c3;
    const double m1 = 2.0 * std::sqrt(-a1 / 3.0);
    // At the origin a1 m1 vanishes; the limit of the clamped ratio is kept
    // without dividing by zero.
    const double denominator = a1 * m1;
    const double t = denominator != 0.0 ? Clamp1(3.0 * d / denominator) : (d < 0.0 ? -1.0 : 1.0);
    const double theta1 = std::acos(t) * kThird;
    double phi = kPi * (-m1 * std::cos(theta1 + kThirdPi) - c2 / (3.0 * c3));
    // The cubic saw only |yy| and y2, so the hemisphere comes from the sign of y.
    if (y < 0)
        phi = -phi;
    double lam = lon0;
    // The longitude formula divides by xx; closer to the central meridian than this, lam stays at
    // lon0.
    if (std::fabs(xx) > kMeridianBand) {
        const double s = 1.0 + 2.0 * (x2 - y2) + s2 * s2;
        if (s < 0.0)
            return Outcome::Unplottable;
        lam = kPi * (s2 - 1.0 + std::sqrt(s)) / (2.0 * xx) + lon0;
    }
    if (lam > kPi)
        lam -= kTwoPi;
    if (lam < -kPi)
        lam += kTwoPi;
    p.x = lam;
    p.y = phi;
    return Outcome::Done;
}

} // namespace

bool VanDerForward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    // Both are copied to locals that the lambda captures by reference, so they need to outlive the
    // ForEachPoint call.
    const double r = work->MajorRadius, lon0 = work->Lon0;
    return ForEachPoint(work, points, count, kSource, __LINE__,
                        [&](PROJPOINT& p) { return Forward(r, lon0, p); });
}

bool VanDerInverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const double r = work->MajorRadius, lon0 = work->Lon0;
    return ForEachPoint(work, points, count, kSource, __LINE__,
                        [&](PROJPOINT& p) { return Inverse(r, lon0, p); });
}

} // namespace Geoxform
