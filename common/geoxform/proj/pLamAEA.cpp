// Lambert azimuthal equal-area, on the sphere, centred on (Lat1, Lon0).
#include "ProjFormula.h"

namespace Geoxform {

using namespace formula;

namespace {
// Flattens the sphere around (Lat1, Lon0) so that areas are kept, and reverses that. Both
// directions compare lat1 exactly with plus and minus kHalfPi, so a centre slightly off a pole
// takes the oblique formulas; the forward direction has an equatorial branch as well. The angle
// from the centre links the two: the forward scale k is built from its cosine, and the inverse
// recovers it from rho as c.
constexpr const char* kSource = "pLamAEA";
}

bool LamAEAForward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const double r = work->MajorRadius, lat1 = work->Lat1, lon0 = work->Lon0;
    const double sinLat1 = std::sin(lat1), cosLat1 = std::cos(lat1);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        const double phi = p.y, dlon = p.x - lon0;
        const double d = 1.0 + CosC(sinLat1, cosLat1, phi, dlon);
        // d reaches zero at the point opposite the centre, which has no single image on the map,
        // and k would divide by zero.
        if (d <= 0.0)
            return Outcome::Unplottable;
        double k = std::sqrt(2.0 / d);
        if (lat1 == kHalfPi) {
            // The radius is 2 r sin(45 - phi/2) in degrees: 0 at the pole and 1.4142 r at the
            // equator. dlon enters through sine and cosine, so an extra whole turn changes
            // nothing.
            const double s = std::sin(kQuarterPi - phi / 2.0);
            p.x = 2.0 * r * s * std::sin(dlon);
            p.y = -2.0 * r * s * std::cos(dlon);
        } else if (lat1 == -kHalfPi) {
            // The mirror image of the northern case: this cosine vanishes at the south pole, and y
            // is positive along lon0.
            const double c = std::cos(kQuarterPi - phi / 2.0);
            p.x = 2.0 * r * c * std::sin(dlon);
            p.y = 2.0 * r * c * std::cos(dlon);
        } else if (lat1 == 0.0) {
            const double d2 = 1.0 + std::cos(phi) * std::cos(dlon);
            if (d2 <= 0.0)
                return Outcome::Unplottable;
            k = std::sqrt(2.0 / d2);
            p.x = r * k * std::cos(phi) * std::sin(dlon);
            p.y = r * k * std::sin(phi);
        } else {
            p.x = r * k * std::cos(phi) * std::sin(dlon);
            p.y = r * k * (cosLat1 * std::sin(phi) - sinLat1 * std::cos(phi) * std::cos(dlon));
        }
        return Outcome::Done;
    });
}

bool LamAEAInverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const double r = work->MajorRadius, lat1 = work->Lat1, lon0 = work->Lon0;
    const double sinLat1 = std::sin(lat1), cosLat1 = std::cos(lat1);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        const double x = p.x, y = p.y;
        const double rho = std::sqrt(x * x + y * y);
        if (rho == 0.0)
            return Outcome::Unplottable;
        // Reverses rho = 2 r sin(c / 2): rho = 1.4142 r gives c = 90 degrees.
        const double c = 2.0 * AsinOf(rho, 2.0 * r), sinC = std::sin(c), cosC = std::cos(c);
        const double phi = AzimuthalLatitude(sinLat1, cosLat1, sinC, cosC, x, y, rho);
        double lam;
        if (lat1 == kHalfPi) {
            if (y == 0.0)
                return Outcome::Unplottable;
            // The forward formula put -cos(dlon) into y, so y is negated to recover the angle. The
            // southern case has +cos(dlon) and uses y unchanged.
            lam = lon0 + std::atan2(x, -y);
        } else if (lat1 == -kHalfPi) {
            if (y == 0.0)
                return Outcome::Unplottable;
            lam = lon0 + std::atan2(x, y);
        } else {
            const double d = rho * cosLat1 * cosC - y * sinLat1 * sinC;
            if (d == 0.0)
                return Outcome::Unplottable;
            lam = lon0 + std::atan2(x * sinC, d);
        }
        // lon0 plus an atan2 result can pass half a turn, hence the wrap.
        p.x = WrapPi(lam);
        p.y = phi;
        return Outcome::Done;
    });
}

} // namespace Geoxform
