// Azimuthal equidistant, on the sphere, centred on (Lat1, Lon0).
#include "ProjFormula.h"

namespace Geoxform {

using namespace formula;

namespace {

// Converts between longitude/latitude in radians and a plane where distances from the centre are
// true. The centre latitude is sorted into a polar, equatorial or oblique aspect; the polar ones
// have short formulas of their own, the others go through the angular distance c from the centre.
// The inverse gets c directly from the plane distance, then latitude and longitude from shared
// helpers.
constexpr const char* kSource = "pAzimuth";
constexpr double kPolarToleranceDeg = 1e-5;
constexpr double kAntipodeTolerance = 1e-9;
constexpr double kCentreTolerance = 1e-8;

enum class Aspect { North, South, Equatorial, Oblique };

Aspect Classify(double lat1Rad, double tolDeg) {
    const double deg = lat1Rad * kRadToDeg;
    if (std::fabs(deg - 90.0) < tolDeg)
        return Aspect::North;
    if (std::fabs(deg + 90.0) < tolDeg)
        return Aspect::South;
    if (std::fabs(deg) < tolDeg)
        return Aspect::Equatorial;
    return Aspect::Oblique;
}

} // namespace

// The inverse longitude shared with the gnomonic, which differs only in its
// polar tolerance.
double AzimuthalInverseLon(double lat1, double lon0, double x, double y, double rho, double sinC, double cosC,
                           double tolDeg) {
    switch (Classify(lat1, tolDeg)) {
    case Aspect::North:
        // Undoes the polar forward form, where x goes with sin(dlon) and -y with cos(dlon). At the
        // south pole y keeps its sign.
        return WrapPi(lon0 + std::atan2(x, -y));
    case Aspect::South:
        return WrapPi(lon0 + std::atan2(x, y));
    default:
        return WrapPi(lon0 + std::atan2(x * sinC, rho * std::cos(lat1) * cosC - y * std::sin(lat1) * sinC));
    }
}

bool AzimuthForward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const double r = work->MajorRadius, lat1 = work->Lat1, lon0 = work->Lon0;
    const double sinLat1 = std::sin(lat1), cosLat1 = std::cos(lat1);
    const Aspect aspect = Classify(lat1, kPolarToleranceDeg);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        const double phi = p.y, dlon = p.x - lon0;
        switch (aspect) {
        case Aspect::North:
            // The radius is the colatitude times r: latitude 60 degrees lies at about 0.5236 r. No
            // division by sin c is involved, so the pole itself maps to the origin.
            p.x = r * (kHalfPi - phi) * std::sin(dlon);
            p.y = -r * (kHalfPi - phi) * std::cos(dlon);
            return Outcome::Done;
        case Aspect::South:
            p.x = r * (phi + kHalfPi) * std::sin(dlon);
            p.y = r * (phi + kHalfPi) * std::cos(dlon);
            return Outcome::Done;
        case Aspect::Equatorial:
        case Aspect::Oblique:
            break;
        }
        const double cosC = CosC(sinLat1, cosLat1, phi, dlon);
        // A cosine this close to 1 or -1 means c is within about 4.5e-5 radians of 0 or pi, where
        // sin c nearly vanishes and the scale k below cannot be relied on.
        if (std::fabs(std::fabs(cosC) - 1.0) < kAntipodeTolerance) {
            if (aspect == Aspect::Oblique)
                return Outcome::Unplottable;
            p.x = 0.0;
            p.y = 0.0;
            return Outcome::Done;
        }
        const double c = std::acos(Clamp1(cosC));
        // Stretches the projected vector to its true length: at c = 90 degrees k is about 1.5708,
        // and the point lands 1.5708 r from the centre.
        const double k = c / std::sin(c);
        p.x = r * k * std::cos(phi) * std::sin(dlon);
        // The equatorial form takes the centre latitude as exactly zero, dropping the sinLat1
        // term.
        p.y = aspect == Aspect::Equatorial
                  ? r * k * std::sin(phi)
                  : r * k * (cosLat1 * std::sin(phi) - sinLat1 * std::cos(phi) * std::cos(dlon));
        return Outcome::Done;
    });
}

bool AzimuthInverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const double r = work->MajorRadius, lat1 = work->Lat1, lon0 = work->Lon0;
    const double sinLat1 = std::sin(lat1), cosLat1 = std::cos(lat1);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        const double x = p.x, y = p.y;
        const double rho = std::sqrt(x * x + y * y);
        // rho is in the units of MajorRadius, so this tolerance is a plane distance, unlike the
        // angular ones above.
        if (std::fabs(rho) < kCentreTolerance)
            return Outcome::Unplottable;
        // Distance from the centre is true, so the angle is simply rho / r.
        const double c = rho / r, sinC = std::sin(c), cosC = std::cos(c);
        p.y = AzimuthalLatitude(sinLat1, cosLat1, sinC, cosC, x, y, rho);
        p.x = AzimuthalInverseLon(lat1, lon0, x, y, rho, sinC, cosC, kPolarToleranceDeg);
        return Outcome::Done;
    });
}

} // namespace Geoxform
