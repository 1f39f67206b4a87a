// Orthographic, on the sphere, centred on (Lat0, Lon0).
#include "ProjFormula.h"

namespace Geoxform {

using namespace formula;

namespace {
constexpr const char* kSource = "pOrtho";
}

// Projects each point in place: x takes over the longitude and y the latitude, both in radians on
// input. With the centre at (0, 0), latitude 30 and longitude 30 degrees give x = 0.433 r and y =
// 0.5 r.
bool OrthoForward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    // The centre latitude is stored in Lat1 of the working data and read back from there, so a
    // call changes that field.
    work->Lat1 = work->Lat0;
    const double r = work->MajorRadius, lat1 = work->Lat1, lon0 = work->Lon0;
    const double sinLat1 = std::sin(lat1), cosLat1 = std::cos(lat1);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        const double phi = p.y, dlon = p.x - lon0;
        // A negative cosine means more than 90 degrees from the centre, on the far side of the
        // globe. The rim itself, cosine 0, is still plotted.
        if (CosC(sinLat1, cosLat1, phi, dlon) < 0.0)
            return Outcome::Unplottable;
        p.x = r * std::cos(phi) * std::sin(dlon);
        // The polar and equatorial forms are the general y below with the vanishing term left out,
        // so no rounding residue of cos(lat1) gets in.
        if (lat1 == kHalfPi)
            p.y = -r * std::cos(phi) * std::cos(dlon);
        else if (lat1 == -kHalfPi)
            p.y = r * std::cos(phi) * std::cos(dlon);
        else if (lat1 == 0.0)
            p.y = r * std::sin(phi);
        else
            p.y = r * (cosLat1 * std::sin(phi) - sinLat1 * std::cos(phi) * std::cos(dlon));
        return Outcome::Done;
    });
}

bool OrthoInverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    work->Lat1 = work->Lat0;
    const double r = work->MajorRadius, lat1 = work->Lat1, lon0 = work->Lon0;
    const double sinLat1 = std::sin(lat1), cosLat1 = std::cos(lat1);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        const double x = p.x, y = p.y;
        const double rho = std::sqrt(x * x + y * y);
        // At the centre the direction is undefined and d below would be 0, so the centre is
        // returned directly.
        if (rho <= kFloatEps) {
            p.x = lon0;
            p.y = lat1;
            return Outcome::Done;
        }
        // The forward makes rho = r sin(c), with c the angular distance from the centre: rho = r /
        // 2 gives c = 30 degrees.
        const double c = AsinOf(rho, r), sinC = std::sin(c), cosC = std::cos(c);
        const double phi = AzimuthalLatitude(sinLat1, cosLat1, sinC, cosC, x, y, rho);
        double lam;
        if (lat1 == kHalfPi) {
            // The north polar forward sets x to rho sin(dlon) and y to -rho cos(dlon), so the sign
            // of y must be turned back here; the south polar case needs no turn.
            lam = lon0 + std::atan2(x, -y);
        } else if (lat1 == -kHalfPi) {
            lam = lon0 + std::atan2(x, y);
        } else {
            const double d = rho * cosLat1 * cosC - y * sinLat1 * sinC;
            if (d == 0.0)
                return Outcome::Unplottable;
            lam = lon0 + std::atan2(x * sinC, d);
        }
        p.x = lam;
        p.y = phi;
        return Outcome::Done;
    });
}

} // namespace Geoxform
