// Mercator, with the latitude of true scale in Lat0; sphere and ellipsoid.
#include "ProjFormula.h"

namespace Geoxform {

using namespace formula;

namespace {

// Projects longitude and latitude onto a cylinder while keeping angles, and back, with separate
// formulas for the sphere and the ellipsoid, chosen by whether Flattening is zero. Setup works out
// the scale once per call: the spherical branches use cosLat0 and the ellipsoidal ones k, so on
// the sphere a Lat0 of 60 degrees halves the coordinates. The spherical inverse is closed, while
// the ellipsoidal one iterates on the latitude.
constexpr const char* kSource = "pMerc";
constexpr double kBelowHalfPi = 1.5707963267948963; // the largest double below pi/2
constexpr double kInverseTolerance = kConverged;

struct Setup {
    double a, e, lon0, cosLat0, k;
    bool sphere, valid;
    explicit Setup(const PROJDATA* w)
        : a(w->MajorRadius), e(Eccentricity(w->Flattening)), lon0(w->Lon0), cosLat0(std::cos(w->Lat0)), k(0),
          sphere(w->Flattening == 0.0), valid(true) {
        const double s = std::sin(w->Lat0);
        const double w2 = 1.0 - e * e * s * s;
        // Protects the square root and the division by it. When it fails, k stays 0 and the
        // ellipsoidal branches refuse the point.
        valid = w2 > 0.0;
        if (valid)
            k = cosLat0 / std::sqrt(w2);
    }
};

Outcome Forward(const Setup& s, PROJPOINT& p) {
    const double lam = p.x, phi = p.y;
    if (s.sphere) {
        // The projection runs to infinity at the poles. This test also refuses kBelowHalfPi
        // itself, which the ellipsoidal test lets through.
        if (std::fabs(phi) >= kBelowHalfPi)
            return Outcome::Unplottable;
        p.x = s.cosLat0 * (lam - s.lon0) * s.a;
        p.y = s.cosLat0 * std::log(std::tan(phi / 2.0 + kQuarterPi)) * s.a;
        return Outcome::Done;
    }
    if (!s.valid || std::fabs(phi) > kBelowHalfPi)
        return Outcome::Unplottable;
    const double sinPhi = std::sin(phi);
    // Within about 1e-8 radians of the north pole sinPhi rounds to exactly 1, so the latitude
    // limit alone does not prevent a division by zero.
    if (1.0 - sinPhi == 0.0 || 1.0 + s.e * sinPhi == 0.0)
        return Outcome::Unplottable;
    const double ratio = (1.0 - s.e * sinPhi) / (1.0 + s.e * sinPhi);
    p.x = (lam - s.lon0) * s.a * s.k;
    // (1 + sinPhi) / (1 - sinPhi) is the square of tan(45 + phi/2) in degrees, hence the a / 2. At
    // 30 degrees it is 3, and ln(3) / 2 = 0.5493 agrees with the spherical form.
    p.y = std::log(std::pow(ratio, s.e) * (1.0 + sinPhi) / (1.0 - sinPhi)) * (s.a / 2.0) * s.k;
    return Outcome::Done;
}

Outcome Inverse(const Setup& s, PROJPOINT& p) {
    const double x = p.x, y = p.y;
    if (s.sphere) {
        p.x = x / s.cosLat0 / s.a + s.lon0;
        // Undoes the forward log-tangent: 0.5493 has a sinh of 0.5774, whose arctangent is 30
        // degrees.
        p.y = std::atan(std::sinh(y / s.cosLat0 / s.a));
        return Outcome::Done;
    }
    if (!s.valid)
        return Outcome::Unplottable;
    // Has to follow the valid test, since an invalid set-up also leaves k at 0.
    if (s.k == 0.0)
        return Outcome::Assertion;
    const double t = std::exp(-(y / s.k) / s.a);
    double phi = kHalfPi - 2.0 * std::atan(t);
    double prev = y / s.k;
    for (int pass = 0; pass < kMaxPasses && std::fabs(phi - prev) > kInverseTolerance; ++pass) {
        prev = phi;
        const double es = s.e * std::sin(phi);
        // t is fixed by y; only the eccentricity factor changes from pass to pass.
        phi = kHalfPi - 2.0 * std::atan(t * std::pow((1.0 - es) / (1.0 + es), s.e / 2.0));
    }
    p.x = x / s.k / s.a + s.lon0;
    p.y = phi;
    return Outcome::Done;
}

} // namespace

bool MercForward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const Setup s(work);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) { return Forward(s, p); });
}

bool MercInverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const Setup s(work);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) { return Inverse(s, p); });
}

} // namespace Geoxform
