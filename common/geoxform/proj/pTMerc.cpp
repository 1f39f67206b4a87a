// Transverse Mercator: Kruger's series on the ellipsoid, the closed form on the sphere.
#include "TMercCore.h"

#include <algorithm>

namespace Geoxform {

namespace tmerc {

using namespace formula;

namespace {

// The ellipsoidal transverse Mercator by Kruger's series in the third
// flattening n to the sixth order, through the conformal latitude: exact to a
// few nanometres within 4000 km of the central meridian and still within a
// millimetre at the edges of the projection's domain, where the classical
// series in the longitude difference is off by metres.
struct Ellipsoid {
    // rectifying is the radius of the sphere whose meridian is as long as the ellipsoid's. alpha
    // serves the forward and beta the inverse, and originXi is the northing angle of Lat0.
    double e, k0, lon0, rectifying, originXi;
    double alpha[6], beta[6];
    explicit Ellipsoid(const PROJDATA* w)
        : e(Eccentricity(w->Flattening)), k0(w->K0), lon0(w->Lon0), rectifying(0),
          originXi(0), alpha{}, beta{} {
        // n is small for a flat ellipsoid like the earth's, about 0.0017 for a flattening of
        // 1/298, so each further power adds far less to the sums.
        const double f = w->Flattening, n = f / (2.0 - f);
        const double n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n, n6 = n5 * n;
        rectifying = w->MajorRadius / (1.0 + n) * (1.0 + n2 / 4.0 + n4 / 64.0 + n6 / 256.0);
        alpha[0] = n / 2.0 - 2.0 * n2 / 3.0 + 5.0 * n3 / 16.0 + 41.0 * n4 / 180.0 - 127.0 * n5 / 288.0 +
                   7891.0 * n6 / 37800.0;
        alpha[1] = 13.0 * n2 / 48.0 - 3.0 * n3 / 5.0 + 557.0 * n4 / 1440.0 + 281.0 * n5 / 630.0 -
                   1983433.0 * n6 / 1935360.0;
        alpha[2] = 61.0 * n3 / 240.0 - 103.0 * n4 / 140.0 + 15061.0 * n5 / 26880.0 + 167603.0 * n6 / 181440.0;
        alpha[3] = 49561.0 * n4 / 161280.0 - 179.0 * n5 / 168.0 + 6601661.0 * n6 / 7257600.0;
        alpha[4] = 34729.0 * n5 / 80640.0 - 3418889.0 * n6 / 1995840.0;
        alpha[5] = 212378941.0 * n6 / 319334400.0;
        beta[0] = n / 2.0 - 2.0 * n2 / 3.0 + 37.0 * n3 / 96.0 - n4 / 360.0 - 81.0 * n5 / 512.0 +
                  96199.0 * n6 / 604800.0;
        beta[1] =
            n2 / 48.0 + n3 / 15.0 - 437.0 * n4 / 1440.0 + 46.0 * n5 / 105.0 - 1118711.0 * n6 / 3870720.0;
        beta[2] = 17.0 * n3 / 480.0 - 37.0 * n4 / 840.0 - 209.0 * n5 / 4480.0 + 5569.0 * n6 / 90720.0;
        beta[3] = 4397.0 * n4 / 161280.0 - 11.0 * n5 / 504.0 - 830251.0 * n6 / 7257600.0;
        beta[4] = 4583.0 * n5 / 161280.0 - 108847.0 * n6 / 3991680.0;
        beta[5] = 20648693.0 * n6 / 638668800.0;
        double xi = 0, eta = 0;
        // Must follow the filling of alpha, which ToPlane reads. On the central meridian eta is 0,
        // so only xi matters for the origin.
        ToPlane(ConformalAngle(w->Lat0), 0.0, xi, eta);
        originXi = xi;
    }

    // tan of the conformal latitude from tan of the geodetic one.
    double ConformalTan(double tau) const {
        // tau / root is the sine of the latitude, obtained without going back to the angle. With e
        // = 0 sigma is 0 and tau comes back unchanged.
        const double root = std::hypot(1.0, tau);
        const double sigma = std::sinh(e * std::atanh(e * tau / root));
        return tau * std::hypot(1.0, sigma) - sigma * root;
    }

    double ConformalAngle(double phi) const {
        // The tangent grows without bound at a pole, where both latitudes coincide anyway.
        if (std::fabs(phi) >= kHalfPi)
            return phi;
        return std::atan(ConformalTan(std::tan(phi)));
    }

    // Geodetic tan from the conformal one, by Newton's method.
    double GeodeticTan(double taup) const {
        const double e2m = 1.0 - e * e;
        // Near the equator the conformal tangent is about (1 - e^2) times the geodetic one, so
        // this start is already close there.
        double tau = taup / e2m;
        for (int pass = 0; pass < 10; ++pass) {
            const double t = ConformalTan(tau);
            const double step =
                (taup - t) * (1.0 + e2m * tau * tau) / (e2m * std::hypot(1.0, t) * std::hypot(1.0, tau));
            tau += step;
            // The tolerance is relative for large tangents and absolute below 1. The negated
            // comparison also ends the loop on a NaN.
            if (!(std::fabs(step) > 1e-15 * std::max(1.0, std::fabs(tau))))
                break;
        }
        return tau;
    }

    // The transverse sphere's (xi', eta') to the ellipsoid's (xi, eta).
    void ToPlane(double xip, double etap, double& xi, double& eta) const {
        xi = xip;
        eta = etap;
        for (int j = 1; j <= 6; ++j) {
            // The terms use the untouched inputs xip and etap, not the running sums; feeding the
            // sums back in would change the series.
            xi += alpha[j - 1] * std::sin(2.0 * j * xip) * std::cosh(2.0 * j * etap);
            eta += alpha[j - 1] * std::cos(2.0 * j * xip) * std::sinh(2.0 * j * etap);
        }
    }
};

Outcome EllipsoidForward(const Ellipsoid& s, PROJPOINT& p) {
    const double lam = p.x - s.lon0, phi = p.y;
    double xip, etap;
    // At a pole all longitudes meet in one point on the central meridian, so the angles are set
    // directly and the tangent is avoided.
    if (std::fabs(phi) >= kHalfPi) {
        xip = phi < 0 ? -kHalfPi : kHalfPi;
        etap = 0.0;
    } else {
        const double taup = s.ConformalTan(std::tan(phi));
        const double cosLam = std::cos(lam);
        // atan2 keeps the quadrant: more than 90 degrees from the central meridian cosLam is
        // negative and xip runs on past the pole. On the equator at 30 degrees, xip is 0 and etap
        // is asinh(0.57735) = 0.5493.
        xip = std::atan2(taup, cosLam);
        etap = std::asinh(std::sin(lam) / std::hypot(taup, cosLam));
    }
    double xi, eta;
    s.ToPlane(xip, etap, xi, eta);
    p.x = s.k0 * s.rectifying * eta;
    p.y = s.k0 * s.rectifying * (xi - s.originXi);
    return Outcome::Done;
}

Outcome SphereForward(const PROJDATA* w, PROJPOINT& p) {
    const double r = w->MajorRadius, k0 = w->K0;
    const double lam = p.x, phi = p.y;
    const double dlon = lam - w->Lon0;
    // Sine of the angular distance from the central meridian. For b = 0.5, on the equator at 30
    // degrees, the logarithm below halves to 0.5493, the figure the ellipsoid's path gives before
    // its series.
    const double b = std::cos(phi) * std::sin(dlon);
    // B = 1 has no image; B = -1 would give an infinite x, marked the same way.
    if (b == 1.0 || b == -1.0)
        return Outcome::Unplottable;
    const double x = r * k0 * std::log((1.0 + b) / (1.0 - b)) / 2.0;
    double y;
    if (std::fabs(phi) != kHalfPi && std::fabs(dlon) != kHalfPi) {
        const double cosDlon = std::cos(dlon);
        if (cosDlon == 0.0)
            return Outcome::Unplottable;
        y = r * k0 * (std::atan(std::tan(phi) / cosDlon) - w->Lat0);
    } else {
        // Where one of the tangents or quotients breaks down, y is that of the pole on the point's
        // side of the equator, measured from Lat0.
        y = phi >= 0 ? r * k0 * (kHalfPi - w->Lat0) : r * k0 * (-kHalfPi - w->Lat0);
    }
    p.x = x;
    p.y = y;
    return Outcome::Done;
}

Outcome EllipsoidInverse(const Ellipsoid& s, PROJPOINT& p) {
    if (s.k0 == 0.0)
        return Outcome::Unplottable;
    // Takes off the scale and the origin in the reverse order of the forward, so this also holds
    // for a Lat0 away from the equator.
    const double xi = p.y / (s.k0 * s.rectifying) + s.originXi, eta = p.x / (s.k0 * s.rectifying);
    double xip = xi, etap = eta;
    for (int j = 1; j <= 6; ++j) {
        // As in ToPlane, each term is computed from the starting xi and eta, while only the primed
        // values accumulate.
        xip -= s.beta[j - 1] * std::sin(2.0 * j * xi) * std::cosh(2.0 * j * eta);
        etap -= s.beta[j - 1] * std::cos(2.0 * j * xi) * std::sinh(2.0 * j * eta);
    }
    const double sinhEta = std::sinh(etap), cosXi = std::cos(xip);
    const double r = std::hypot(sinhEta, cosXi);
    // Both parts vanish only at a pole, where the longitude is undetermined; the central meridian
    // is returned for it.
    if (r == 0.0) {
        p.x = s.lon0;
        p.y = xip < 0 ? -kHalfPi : kHalfPi;
        return Outcome::Done;
    }
    p.x = s.lon0 + std::atan2(sinhEta, cosXi);
    // sin(xip) / r is the tangent of the conformal latitude; GeodeticTan takes it back to the
    // ellipsoid before the angle is formed.
    p.y = std::atan(s.GeodeticTan(std::sin(xip) / r));
    return Outcome::Done;
}

Outcome SphereInverse(const PROJDATA* w, PROJPOINT& p) {
    const double c = w->MajorRadius * w->K0;
    if (c == 0.0)
        return Outcome::Unplottable;
    // Latitude at which the point's northing meets the central meridian. With d = 0 and x / c =
    // 0.5493, sinh gives 0.57735 and the longitude is 30 degrees from Lon0.
    const double d = p.y / c + w->Lat0;
    const double s = Clamp1(std::sin(d) / std::cosh(p.x / c));
    const double cosD = std::cos(d);
    if (cosD == 0.0)
        return Outcome::Unplottable;
    const double lam = std::atan(std::sinh(p.x / c) / cosD) + w->Lon0;
    p.y = std::asin(s);
    p.x = lam;
    return Outcome::Done;
}

} // namespace

// A zero Flattening selects the closed form, anything else the series, and the inverse must choose
// in the same way. source and line are passed through, so each caller is identified by its own
// name.
bool Forward(PROJDATA* work, PROJPOINT* points, int count, const char* source, int line) {
    if (work && work->Flattening != 0.0) {
        const Ellipsoid s(work);
        return ForEachPoint(work, points, count, source, line,
                            [&](PROJPOINT& p) { return EllipsoidForward(s, p); });
    }
    return ForEachPoint(work, points, count, source, line,
                        [&](PROJPOINT& p) { return SphereForward(work, p); });
}

bool Inverse(PROJDATA* work, PROJPOINT* points, int count, const char* source, int line) {
    if (work && work->Flattening != 0.0) {
        // The coefficients are computed once here and shared by all points of the call.
        const Ellipsoid s(work);
        return ForEachPoint(work, points, count, source, line,
                            [&](PROJPOINT& p) { return EllipsoidInverse(s, p); });
    }
    return ForEachPoint(work, points, count, source, line,
                        [&](PROJPOINT& p) { return SphereInverse(work, p); });
}

} // namespace tmerc

// Only adds this projection's name and line to the shared routine, which takes Lon0, Lat0 and K0
// from the working data as they stand.
bool TMercForward(PROJDATA* work, PROJPOINT* points, int count) {
    return tmerc::Forward(work, points, count, "pTMerc", __LINE__);
}

bool TMercInverse(PROJDATA* work, PROJPOINT* points, int count) {
    return tmerc::Inverse(work, points, count, "pTMerc", __LINE__);
}

} // namespace Geoxform
