// Stereographic centred on (Lat0, Lon0) with scale K0; sphere and ellipsoid.
#include "ProjFormula.h"

namespace Geoxform {

using namespace formula;

namespace {

constexpr const char* kSource = "pPolar";

enum class Aspect { Equatorial, North, South, Oblique };

// Sorts the centre latitude with a tolerance, since a pole converted from degrees may miss kHalfPi
// by a rounding error. A difference equal to the tolerance still counts as a match.
Aspect Classify(double lat1) {
    if (std::fabs(lat1) <= kFloatEps)
        return Aspect::Equatorial;
    if (std::fabs(lat1 - kHalfPi) <= kFloatEps)
        return Aspect::North;
    if (std::fabs(lat1 + kHalfPi) <= kFloatEps)
        return Aspect::South;
    return Aspect::Oblique;
}

// Latitude on the sphere that keeps the ellipsoid's angles. With e = 0 the power is 1 and the
// result is phi itself; otherwise the result lies nearer the equator than phi.
double Conformal(double e, double phi) {
    if (std::fabs(phi) >= kHalfPi)
        return phi; // the poles are their own conformal latitude
    const double s = std::sin(phi), es = e * s;
    // tan(pi/4 + phi/2) is sqrt((1 + sin phi) / (1 - sin phi)) without the
    // division by a sine that rounds to 1 within 1e-8 of the pole.
    return 2.0 * std::atan(std::tan(kQuarterPi + phi / 2.0) * std::pow((1.0 - es) / (1.0 + es), e / 2.0)) -
           kHalfPi;
}

// Constants derived once per call and then read for each point. The pointer is not const because
// the constructor writes the centre back into the working data.
struct Setup {
    double a, k0, e, lat1, lon0, sinLat1, cosLat1, m1, polarRoot;
    bool sphere;
    Aspect aspect;
    explicit Setup(PROJDATA* w)
        : a(w->MajorRadius), k0(w->K0), e(Eccentricity(w->Flattening)), lat1(0), lon0(0), sinLat1(0),
          cosLat1(0), m1(0), polarRoot(0), sphere(w->Flattening == 0.0), aspect(Aspect::Oblique) {
        // The centre is kept in Lat1/Lon1 of the working copy.
        w->Lat1 = w->Lat0;
        w->Lon1 = w->Lon0;
        lat1 = w->Lat1;
        lon0 = w->Lon0;
        sinLat1 = std::sin(lat1);
        cosLat1 = std::cos(lat1);
        aspect = Classify(lat1);
        // Normalises the polar radius so that K0 is the scale at the pole. It depends on e, which
        // the initialiser list has already set; with e = 0 it is 1.
        polarRoot = std::sqrt(std::pow(1.0 + e, 1.0 + e) * std::pow(1.0 - e, 1.0 - e));
    }
};

// Proportional to the distance from the north pole on the map: 0 at the pole, 1 at the equator,
// growing southward. The south aspect uses the same function by passing the latitude negated.
double PolarT(double e, double phi) {
    const double es = e * std::sin(phi);
    return std::tan(kQuarterPi - phi / 2.0) / std::pow((1.0 - es) / (1.0 + es), e / 2.0);
}

Outcome EllipsoidForward(const Setup& s, PROJPOINT& p) {
    const double phi = p.y, dlon = p.x - s.lon0;
    const double sinPhi = std::sin(phi);
    // Radius of the centre's parallel in units of the major radius. Only the oblique formula after
    // the switch reads it, so the 0 given for a centre on the equator has no effect.
    const double m1 =
        std::fabs(s.lat1) > kFloatEps ? s.cosLat1 / std::sqrt(1.0 - s.e * s.e * s.sinLat1 * s.sinLat1) : 0.0;
    switch (s.aspect) {
    case Aspect::Equatorial: {
        if (1.0 + s.e * sinPhi == 0.0)
            return Outcome::Unplottable;
        const double chi = Conformal(s.e, phi);
        // This is the oblique denominator with the centre's conformal latitude at 0. It vanishes
        // only at the point opposite the centre.
        const double d = 1.0 + std::cos(chi) * std::cos(dlon);
        if (d == 0.0)
            return Outcome::Unplottable;
        const double a = 2.0 * s.a * s.k0 / d;
        p.x = a * std::cos(chi) * std::sin(dlon);
        p.y = a * std::sin(chi);
        return Outcome::Done;
    }
    case Aspect::North:
    case Aspect::South: {
        const bool north = s.aspect == Aspect::North;
        // Mirroring the latitude turns the south aspect into the north one; the sign of y in the
        // result then tells them apart. On the equator t is 1, so rho is 2 a k0 / polarRoot.
        const double t = PolarT(s.e, north ? phi : -phi);
        const double rho = 2.0 * s.a * s.k0 * t / s.polarRoot;
        p.x = rho * std::sin(dlon);
        p.y = north ? -rho * std::cos(dlon) : rho * std::cos(dlon);
        return Outcome::Done;
    }
    // The oblique case leaves the switch and is worked out below, the one aspect that does not
    // return inside it.
    case Aspect::Oblique:
        break;
    }
    if (1.0 + s.e * sinPhi == 0.0 || 1.0 - s.sinLat1 == 0.0 || 1.0 + s.e * s.sinLat1 == 0.0)
        return Outcome::Unplottable;
    // Both the point and the centre move to the conformal sphere, where the spherical oblique
    // formula holds. The factor m1 / cos(chi1) in the scale brings the result back to K0 at the
    // centre.
    const double chi = Conformal(s.e, phi), chi1 = Conformal(s.e, s.lat1);
    const double b = std::cos(chi1) *
                     (1.0 + std::sin(chi1) * std::sin(chi) + std::cos(chi1) * std::cos(chi) * std::cos(dlon));
    if (b == 0.0)
        return Outcome::Unplottable;
    const double a = 2.0 * s.a * s.k0 * m1 / b;
    p.x = a * std::cos(chi) * std::sin(dlon);
    p.y = a * (std::cos(chi1) * std::sin(chi) - std::sin(chi1) * std::cos(chi) * std::cos(dlon));
    return Outcome::Done;
}

// The hemisphere limit is tested on the geodetic latitudes before the sphere and the ellipsoid
// part, so both plot the same area: up to and including 90 degrees from the centre.
Outcome Forward(const Setup& s, PROJPOINT& p) {
    const double phi = p.y, dlon = p.x - s.lon0;
    const double cosC = CosC(s.sinLat1, s.cosLat1, phi, dlon);
    if (cosC < 0.0)
        return Outcome::Unplottable;
    if (!s.sphere)
        return EllipsoidForward(s, p);
    if (1.0 + cosC == 0.0)
        return Outcome::Unplottable;
    // The scale grows away from the centre: cosC = 1 gives k0 there, and cosC = 0 at the edge of
    // the plotted hemisphere gives 2 k0.
    const double k = 2.0 * s.k0 / (1.0 + cosC);
    p.x = s.a * k * std::cos(phi) * std::sin(dlon);
    p.y = s.a * k * (s.cosLat1 * std::sin(phi) - s.sinLat1 * std::cos(phi) * std::cos(dlon));
    return Outcome::Done;
}

Outcome SphereInverse(const Setup& s, PROJPOINT& p) {
    const double x = p.x, y = p.y;
    const double rho = std::sqrt(x * x + y * y);
    // The tolerance is a distance in the units of the radius. Without this exit the centre itself
    // would reach d = 0 below and be refused.
    if (rho <= kFloatEps) {
        p.x = s.lon0;
        p.y = s.lat1;
        return Outcome::Done;
    }
    // Undoes rho = 2 a k0 tan(c / 2). A rho of 2 a k0 gives c = 90 degrees, which is the limit the
    // forward sets.
    const double c = 2.0 * std::atan(rho / (2.0 * s.a * s.k0)), sinC = std::sin(c), cosC = std::cos(c);
    const double phi = AzimuthalLatitude(s.sinLat1, s.cosLat1, sinC, cosC, x, y, rho);
    double lam;
    // The same tolerance as in Classify, so a nearly polar centre gets the polar bearing instead
    // of dividing by terms that almost vanish.
    if (std::fabs(s.lat1 - kHalfPi) <= kFloatEps) {
        lam = s.lon0 + std::atan2(x, -y);
    } else if (std::fabs(s.lat1 + kHalfPi) <= kFloatEps) {
        lam = s.lon0 + std::atan2(x, y);
    } else {
        const double d = rho * s.cosLat1 * cosC - y * s.sinLat1 * sinC;
        if (d == 0.0)
            return Outcome::Unplottable;
        lam = s.lon0 + std::atan2(x * sinC, d);
    }
    // Adding the centre's longitude can leave the range of half a turn either way: a centre at 170
    // degrees plus a bearing of 30 makes 200.
    p.x = WrapPi(lam);
    p.y = phi;
    return Outcome::Done;
}

Outcome EllipsoidInverse(const Setup& s, PROJPOINT& p) {
    const double x = p.x, y = p.y;
    const double w = 1.0 - s.e * s.e * s.sinLat1 * s.sinLat1;
    // Written as a negated comparison so that a NaN is refused together with zero and negative
    // values before the square root divides.
    if (!(w > 0.0))
        return Outcome::Unplottable;
    const double m1 = s.cosLat1 / std::sqrt(w);
    const double rho = std::sqrt(x * x + y * y);
    if (rho <= kFloatEps)
        return Outcome::Unplottable;
    double lam, phi;
    switch (s.aspect) {
    case Aspect::North:
    case Aspect::South: {
        // The forward's rho solved for t. A t of 1 gives atan(t) = 45 degrees and so a conformal
        // latitude of 0, the equator.
        const double t = rho * s.polarRoot / (2.0 * s.a * s.k0);
        const double chi = kHalfPi - 2.0 * std::atan(t);
        if (s.aspect == Aspect::North) {
            lam = s.lon0 + std::atan2(x, -y);
            phi = ConformalToGeodetic(s.e, chi);
        } else {
            lam = s.lon0 + std::atan2(x, y);
            // The south aspect was projected with the latitude negated, so the latitude found is
            // negated back.
            phi = -ConformalToGeodetic(s.e, chi);
        }
        break;
    }
    // An equatorial centre also lands here. With lat1 near 0, chi1 is near 0 and m1 near 1, and
    // the formulas shrink to the plain equatorial ones.
    default: {
        // Only the oblique aspect needs the conformal centre (a pole has none).
        const double chi1 = Conformal(s.e, s.lat1);
        // Angular distance from the centre on the conformal sphere. atan2 is given the two parts
        // of the ratio, so no division is needed here.
        const double ce = 2.0 * std::atan2(rho * std::cos(chi1), 2.0 * s.a * s.k0 * m1);
        const double chi =
            AzimuthalLatitude(std::sin(chi1), std::cos(chi1), std::sin(ce), std::cos(ce), x, y, rho);
        const double d = rho * std::cos(chi1) * std::cos(ce) - y * std::sin(chi1) * std::sin(ce);
        if (d == 0.0)
            return Outcome::Unplottable;
        lam = s.lon0 + std::atan2(x * std::sin(ce), d);
        phi = ConformalToGeodetic(s.e, chi);
        break;
    }
    }
    p.x = WrapPi(lam);
    p.y = phi;
    return Outcome::Done;
}

} // namespace

bool PolarForward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    // Built before the loop over the points, because the constructor updates the working data and
    // its constants serve the whole call.
    const Setup s(work);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) { return Forward(s, p); });
}

bool PolarInverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const Setup s(work);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        return s.sphere ? SphereInverse(s, p) : EllipsoidInverse(s, p);
    });
}

} // namespace Geoxform
