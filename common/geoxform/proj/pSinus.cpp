// Sinusoidal; sphere and ellipsoid.
#include "ProjFormula.h"

namespace Geoxform {

using namespace formula;

namespace {

constexpr const char* kSource = "pSinus";

// e2 must stay declared before series, which is built from it. The distances from series are
// measured along the meridian from the equator.
struct Setup {
    double a, e2, lon0;
    bool sphere, wrap;
    MeridianSeries series;
    explicit Setup(const PROJDATA* w)
        : a(w->MajorRadius), e2(std::pow(Eccentricity(w->Flattening), 2.0)), lon0(w->Lon0),
          sphere(w->Flattening == 0.0), wrap(w->bWrapLon), series(e2) {}
};

} // namespace

bool SinusForward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const Setup s(work);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        const double phi = p.y;
        double dlon = p.x - s.lon0;
        if (s.wrap)
            dlon = WrapPi(dlon);
        if (s.sphere) {
            // Parallels keep their true length, which shrinks with cos(phi): at latitude 60
            // degrees a dlon of 0.5 gives x = 0.25 a, and y is 1.0472 a.
            p.x = s.a * dlon * std::cos(phi);
            p.y = s.a * phi;
            return Outcome::Done;
        }
        const double sinPhi = std::sin(phi), w = 1.0 - s.e2 * sinPhi * sinPhi;
        // sqrt(w) is the divisor below, so a negative or vanishing w has no image.
        if (w < 0.0 || std::sqrt(w) == 0.0)
            return Outcome::Unplottable;
        // a cos(phi) / sqrt(w) is the radius of the parallel on the ellipsoid, so x is again the
        // true length along it.
        p.x = s.a * dlon * std::cos(phi) / std::sqrt(w);
        p.y = s.series(s.a, phi);
        return Outcome::Done;
    });
}

bool SinusInverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const Setup s(work);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        const double x = p.x, y = p.y;
        if (s.sphere) {
            const double phi = y / s.a;
            // A parallel of zero length carries no longitude, and the next step divides by it.
            if (std::cos(phi) == 0.0)
                return Outcome::Unplottable;
            p.x = x / (s.a * std::cos(phi)) + s.lon0;
            p.y = phi;
            return Outcome::Done;
        }
        // Dividing by the leading series coefficient turns the meridian distance into an angle
        // proportional to it, from which the geodetic latitude is found.
        const double phi = FootpointLatitude(s.e2, y / (s.a * s.series.c0));
        if (std::cos(phi) == 0.0)
            return Outcome::Unplottable;
        const double sinPhi = std::sin(phi);
        // Divides x by the parallel's radius at the latitude just found, so phi has to be settled
        // first.
        p.x = x * std::sqrt(1.0 - s.e2 * sinPhi * sinPhi) / (s.a * std::cos(phi)) + s.lon0;
        p.y = phi;
        return Outcome::Done;
    });
}

} // namespace Geoxform
