// Bonne, with its standard parallel in Lat1; sphere and ellipsoid.
#include "ProjFormula.h"

namespace Geoxform {

using namespace formula;

namespace {

// Converts between longitude/latitude in radians and Bonne coordinates, where parallels are arcs
// about a common centre. A Setup built once per call holds the constants of the standard parallel,
// and ForEachPoint applies the per-point function. The sphere uses closed forms; the ellipsoid
// replaces latitude differences by meridian arc lengths, inverted through FootpointLatitude.
constexpr const char* kSource = "pBonne";

// Member order matters: e must be initialised before e2 and series, which are computed from it.
// bigM1 needs the finished series, so it is set in the body.
struct Setup {
    double a, e, e2, lat1, lon0, cotLat1, m1, bigM1, top; // top = a m1 / sin lat1
    bool sphere;
    MeridianSeries series;
    explicit Setup(const PROJDATA* w)
        : a(w->MajorRadius), e(Eccentricity(w->Flattening)), e2(e * e), lat1(w->Lat1), lon0(w->Lon0),
          cotLat1(1.0 / std::tan(w->Lat1)), m1(0), bigM1(0), top(0), sphere(w->Flattening == 0.0),
          series(std::pow(e, 2.0)) {
        m1 = ConicM(e, lat1);
        bigM1 = series(a, lat1);
        top = a * m1 / std::sin(lat1);
    }
};

Outcome Forward(const Setup& s, PROJPOINT& p) {
    const double phi = p.y;
    // Keeps the difference within half a turn, so a point just across the date line is not drawn
    // the long way round.
    const double dlon = WrapPi(p.x - s.lon0);
    if (s.sphere) {
        // With lat1 at 45 degrees the cotangent is 1: rho is a on that parallel and about 1.785 a
        // at the equator. y is therefore zero where the central meridian crosses Lat1, and Lat0
        // plays no part.
        const double rho = s.a * (s.cotLat1 + s.lat1 - phi);
        if (rho == 0.0)
            return Outcome::Assertion;
        const double e = s.a * dlon * std::cos(phi) / rho;
        p.x = rho * std::sin(e);
        p.y = s.a * s.cotLat1 - rho * std::cos(e);
        return Outcome::Done;
    }
    // At Lat1 = 0 top was formed by a division by zero. Setup cannot report that, so each point is
    // refused here, before top is used.
    if (std::sin(s.lat1) == 0.0)
        return Outcome::Unplottable;
    const double rho = s.top + s.bigM1 - s.series(s.a, phi);
    if (rho == 0.0)
        return Outcome::Assertion;
    const double e = s.a * ConicM(s.e, phi) * dlon / rho;
    p.x = rho * std::sin(e);
    p.y = s.top - rho * std::cos(e);
    return Outcome::Done;
}

Outcome Inverse(const Setup& s, PROJPOINT& p) {
    const double x = p.x, y = p.y;
    const bool south = s.lat1 < 0;
    if (s.sphere) {
        const double dy = s.a * s.cotLat1 - y;
        double rho = std::sqrt(x * x + dy * dy);
        // Forward gives a negative rho for a southern parallel, but the root is positive. At lat1
        // = -45 degrees the parallel itself has rho = -a, and only that sign leads back to phi =
        // -45 degrees.
        if (south)
            rho = -rho;
        const double phi = s.cotLat1 + s.lat1 - rho / s.a;
        const double rc = s.a * std::cos(phi);
        // At a pole the parallel shrinks to a point, and the longitude below would divide by its
        // zero radius.
        if (rc == 0.0)
            return Outcome::Unplottable;
        // Negating both arguments matches the negative rho, so the angle is the one Forward used.
        const double angle = south ? std::atan2(-x, -dy) : std::atan2(x, dy);
        p.x = WrapPi(s.lon0 + rho * angle / rc);
        p.y = phi;
        return Outcome::Done;
    }
    if (std::sin(s.lat1) == 0.0)
        return Outcome::Unplottable;
    const double dy = s.top - y;
    double rho = std::sqrt(x * x + dy * dy);
    if (south)
        rho = -rho;
    // Solves the forward rho for the meridian arc, then divides by a c0 to get the rectifying
    // latitude FootpointLatitude expects.
    const double mu = (s.top + s.bigM1 - rho) / (s.a * s.series.c0);
    const double phi = FootpointLatitude(s.e2, mu);
    const double sinPhi = std::sin(phi);
    if (1.0 - s.e2 * sinPhi * sinPhi <= 0.0)
        return Outcome::Unplottable;
    const double m = ConicM(s.e, phi);
    if (m == 0.0 || dy == 0.0)
        return Outcome::Unplottable;
    const double angle = south ? std::atan2(-x, -dy) : std::atan2(x, dy);
    p.x = WrapPi(s.lon0 + rho * angle / (s.a * m));
    p.y = phi;
    return Outcome::Done;
}

} // namespace

bool BonneForward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const Setup s(work);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) { return Forward(s, p); });
}

bool BonneInverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const Setup s(work);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) { return Inverse(s, p); });
}

} // namespace Geoxform
