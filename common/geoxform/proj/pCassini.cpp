// Cassini, on the sphere.
#include "ProjFormula.h"

namespace Geoxform {

using namespace formula;

namespace {

// Converts between longitude/latitude in radians and Cassini coordinates, where x measures the
// distance from the central meridian and y the position along it. The public functions read radius
// and origin once, and ForEachPoint applies the formulas to each point.
constexpr const char* kSource = "pCassini";
// Three quarters of a turn; dlon is not wrapped in Forward and can reach it.
constexpr double kThreeHalfPi = 4.71238898038469;

Outcome Forward(double r, double lat0, double lon0, PROJPOINT& p) {
    const double lam = p.x, phi = p.y;
    const double dlon = lam - lon0;
    const double b = std::cos(phi) * std::sin(dlon);
    // b is 1 or -1 on the equator 90 degrees from Lon0. The negated comparison also rejects NaN.
    if (!(1.0 - b * b > 0.0))
        return Outcome::Unplottable;
    const double x = r * std::asin(Clamp1(b));
    double y;
    const double ad = std::fabs(dlon);
    // Here the tangent is infinite or cos(dlon) zero, so y takes its limit, a quarter turn signed
    // by the latitude.
    if (std::fabs(phi) == kHalfPi || ad == kHalfPi || ad == kThreeHalfPi) {
        y = phi >= 0 ? r * (kHalfPi - lat0) : r * (-kHalfPi - lat0);
    } else {
        const double cosDlon = std::cos(dlon);
        if (cosDlon == 0.0)
            return Outcome::Unplottable;
        // atan2 keeps the quadrant: latitude 30 with dlon 120 degrees gives about 130.9 degrees,
        // continuing over the pole.
        y = r * (std::atan2(std::tan(phi), cosDlon) - lat0);
    }
    p.x = x;
    p.y = y;
    return Outcome::Done;
}

} // namespace

bool CassiniForward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const double r = work->MajorRadius, lat0 = work->Lat0, lon0 = work->Lon0;
    return ForEachPoint(work, points, count, kSource, __LINE__,
                        [&](PROJPOINT& p) { return Forward(r, lat0, lon0, p); });
}

bool CassiniInverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const double r = work->MajorRadius, lat0 = work->Lat0, lon0 = work->Lon0;
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        const double x = p.x, y = p.y;
        const double d = y / r + lat0;
        p.y = std::asin(Clamp1(std::sin(d) * std::cos(x / r)));
        // A negative cos(d) means the foot on the meridian lies past a pole, and atan2 then puts
        // the longitude on the far side.
        p.x = WrapPi(std::atan2(std::tan(x / r), std::cos(d)) + lon0);
        return Outcome::Done;
    });
}

} // namespace Geoxform
