// Gnomonic, on the sphere, centred on (Lat1, Lon0).
#include "ProjFormula.h"

namespace Geoxform {

// Projects the sphere from its centre onto the plane touching it at (Lat1, Lon0), and back. The
// forward direction first refuses points a quarter turn or more from that centre, then picks a
// polar, equatorial or general formula by the centre latitude. The inverse turns the distance rho
// into the angle c and leaves latitude and longitude to shared azimuthal helpers. One of them is
// declared here by hand, so this signature must match its definition.
double AzimuthalInverseLon(double lat1, double lon0, double x, double y, double rho, double sinC, double cosC,
                           double tolDeg);

using namespace formula;

namespace {

constexpr const char* kSource = "pGnom";
constexpr double kPolarToleranceDeg = 0.0001;
constexpr double kMeridianTolerance = 1e-5;
// A length in the units of MajorRadius, not an angle.
constexpr double kCentreTolerance = 1e-7;

} // namespace

bool GnomForward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const double r = work->MajorRadius, lat1 = work->Lat1, lon0 = work->Lon0;
    const double sinLat1 = std::sin(lat1), cosLat1 = std::cos(lat1);
    const double lat1Deg = lat1 * kRadToDeg;
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        const double phi = p.y, dlon = p.x - lon0;
        const double cosC = CosC(sinLat1, cosLat1, phi, dlon);
        // k = 1 / cosC grows without limit as the angle from the centre nears 90 degrees, and past
        // that the ray meets the plane on the opposite side.
        if (cosC <= 0.0)
            return Outcome::Unplottable;
        if (std::fabs(lat1Deg - 90.0) < kPolarToleranceDeg) {
            // With the centre at the pole the general formula reduces to a radius of r cot(phi),
            // so latitude 45 lands at distance r.
            const double cot = 1.0 / std::tan(phi);
            p.x = r * cot * std::sin(dlon);
            p.y = -r * cot * std::cos(dlon);
        } else if (std::fabs(lat1Deg + 90.0) < kPolarToleranceDeg) {
            const double cot = 1.0 / std::tan(phi);
            p.x = -r * cot * std::sin(dlon);
            p.y = r * cot * std::cos(dlon);
        } else if (std::fabs(lat1Deg) < kPolarToleranceDeg) {
            if (std::fabs(std::cos(dlon)) < kMeridianTolerance)
                return Outcome::Unplottable;
            p.x = r * std::tan(dlon);
            p.y = r * std::tan(phi) / std::cos(dlon);
        } else {
            const double k = 1.0 / cosC;
            p.x = r * k * std::cos(phi) * std::sin(dlon);
            p.y = r * k * (cosLat1 * std::sin(phi) - sinLat1 * std::cos(phi) * std::cos(dlon));
        }
        return Outcome::Done;
    });
}

bool GnomInverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const double r = work->MajorRadius, lat1 = work->Lat1, lon0 = work->Lon0;
    const double sinLat1 = std::sin(lat1), cosLat1 = std::cos(lat1);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        const double x = p.x, y = p.y;
        const double rho = std::sqrt(x * x + y * y);
        // The centre has no direction to derive a longitude from, so it is answered directly.
        if (std::fabs(rho) < kCentreTolerance) {
            p.x = lon0;
            p.y = lat1;
            return Outcome::Done;
        }
        // Reverses rho = r tan(c): rho equal to r gives 45 degrees. With r positive c stays below
        // 90 degrees, so no horizon test is needed.
        const double c = std::atan2(rho, r), sinC = std::sin(c), cosC = std::cos(c);
        p.y = AzimuthalLatitude(sinLat1, cosLat1, sinC, cosC, x, y, rho);
        p.x = AzimuthalInverseLon(lat1, lon0, x, y, rho, sinC, cosC, kPolarToleranceDeg);
        return Outcome::Done;
    });
}

} // namespace Geoxform
