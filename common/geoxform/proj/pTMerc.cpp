// Transverse Mercator: the ellipsoidal series and the spherical closed form.
#include "TMercCore.h"

namespace Geoxform {

namespace tmerc {

using namespace formula;

namespace {

struct Ellipsoid {
    double a, e2, ep2, k0, lat0, lon0, m0;
    MeridianSeries series;
    explicit Ellipsoid(const PROJDATA* w)
        : a(w->MajorRadius), e2(2.0 * w->Flattening - w->Flattening * w->Flattening), ep2(e2 / (1.0 - e2)),
          k0(w->K0), lat0(w->Lat0), lon0(w->Lon0), m0(0), series(e2) {
        m0 = series(a, lat0);
    }
};

Outcome EllipsoidForward(const Ellipsoid& s, PROJPOINT& p) {
    const double lam = p.x, phi = p.y;
    const double m = s.series(s.a, phi);
    if (std::fabs(phi) == kHalfPi) {
        p.x = 0.0;
        p.y = s.k0 * (m - s.m0);
        return Outcome::Done;
    }
    const double sinPhi = std::sin(phi), cosPhi = std::cos(phi), tanPhi = std::tan(phi);
    const double n = s.a / std::sqrt(1.0 - s.e2 * sinPhi * sinPhi);
    const double t = tanPhi * tanPhi;
    const double c = s.ep2 * cosPhi * cosPhi;
    const double a = cosPhi * (lam - s.lon0);
    const double a2 = a * a, a3 = a2 * a, a4 = a3 * a, a5 = a4 * a, a6 = a5 * a, a7 = a6 * a, a8 = a7 * a;
    // The seventh- and eighth-order terms keep the series within a millimetre
    // out to the edges of a UTM zone.
    p.x = s.k0 * n *
          (a + (1.0 - t + c) * a3 / 6.0 + (5.0 - 18.0 * t + t * t + 72.0 * c - 58.0 * s.ep2) * a5 / 120.0 +
           (61.0 - 479.0 * t + 179.0 * t * t - t * t * t) * a7 / 5040.0);
    p.y = s.k0 * (m - s.m0 +
                  n * tanPhi *
                      (a2 / 2.0 + (5.0 - t + 9.0 * c + 4.0 * c * c) * a4 / 24.0 +
                       (61.0 - 58.0 * t + t * t + 600.0 * c - 330.0 * s.ep2) * a6 / 720.0 +
                       (1385.0 - 3111.0 * t + 543.0 * t * t - t * t * t) * a8 / 40320.0));
    return Outcome::Done;
}

Outcome SphereForward(const PROJDATA* w, PROJPOINT& p) {
    const double r = w->MajorRadius, k0 = w->K0;
    const double lam = p.x, phi = p.y;
    const double dlon = lam - w->Lon0;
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
        y = phi >= 0 ? r * k0 * (kHalfPi - w->Lat0) : r * k0 * (-kHalfPi - w->Lat0);
    }
    p.x = x;
    p.y = y;
    return Outcome::Done;
}

Outcome EllipsoidInverse(const Ellipsoid& s, PROJPOINT& p) {
    if (s.k0 == 0.0)
        return Outcome::Unplottable;
    const double root = std::sqrt(1.0 - s.e2);
    const double e1 = (1.0 - root) / (1.0 + root);
    const double m = s.m0 + p.y / s.k0;
    const double mu = m / (s.a * s.series.c0);
    const double e1_2 = e1 * e1, e1_3 = e1_2 * e1, e1_4 = e1_3 * e1;
    const double phi1 = mu + (3.0 * e1 / 2.0 - 27.0 * e1_3 / 32.0) * std::sin(2.0 * mu) +
                        (21.0 * e1_2 / 16.0 - 55.0 * e1_4 / 32.0) * std::sin(4.0 * mu) +
                        (151.0 * e1_3 / 96.0) * std::sin(6.0 * mu) +
                        (1097.0 * e1_4 / 512.0) * std::sin(8.0 * mu);
    const double sinPhi1 = std::sin(phi1), cosPhi1 = std::cos(phi1), tanPhi1 = std::tan(phi1);
    const double w = 1.0 - s.e2 * sinPhi1 * sinPhi1;
    if (w < 0.0)
        return Outcome::Unplottable;
    const double sw = std::sqrt(w);
    if (sw == 0.0)
        return Outcome::Unplottable;
    const double c1 = s.ep2 * cosPhi1 * cosPhi1;
    const double t1 = tanPhi1 * tanPhi1;
    const double n1 = s.a / sw;
    const double r1 = s.a * (1.0 - s.e2) / (w * sw);
    if (n1 * s.k0 == 0.0 || r1 == 0.0)
        return Outcome::Unplottable;
    const double d = p.x / (n1 * s.k0);
    const double d2 = d * d, d3 = d2 * d, d4 = d3 * d, d5 = d4 * d, d6 = d5 * d, d7 = d6 * d, d8 = d7 * d;
    const double phi =
        phi1 -
        (n1 * tanPhi1 / r1) *
            (d2 / 2.0 - (5.0 + 3.0 * t1 + 10.0 * c1 - 4.0 * c1 * c1 - 9.0 * s.ep2) * d4 / 24.0 +
             (61.0 + 90.0 * t1 + 298.0 * c1 + 45.0 * t1 * t1 - 252.0 * s.ep2 - 3.0 * c1 * c1) * d6 / 720.0 -
             (1385.0 + 3633.0 * t1 + 4095.0 * t1 * t1 + 1575.0 * t1 * t1 * t1) * d8 / 40320.0);
    const double lam =
        s.lon0 + (d - (1.0 + 2.0 * t1 + c1) * d3 / 6.0 +
                  (5.0 - 2.0 * c1 + 28.0 * t1 - 3.0 * c1 * c1 + 8.0 * s.ep2 + 24.0 * t1 * t1) * d5 / 120.0 -
                  (61.0 + 662.0 * t1 + 1320.0 * t1 * t1 + 720.0 * t1 * t1 * t1) * d7 / 5040.0) /
                     cosPhi1;
    p.x = lam;
    p.y = phi;
    return Outcome::Done;
}

Outcome SphereInverse(const PROJDATA* w, PROJPOINT& p) {
    const double c = w->MajorRadius * w->K0;
    if (c == 0.0)
        return Outcome::Unplottable;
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
        const Ellipsoid s(work);
        return ForEachPoint(work, points, count, source, line,
                            [&](PROJPOINT& p) { return EllipsoidInverse(s, p); });
    }
    return ForEachPoint(work, points, count, source, line,
                        [&](PROJPOINT& p) { return SphereInverse(work, p); });
}

} // namespace tmerc

bool TMercForward(PROJDATA* work, PROJPOINT* points, int count) {
    return tmerc::Forward(work, points, count, "pTMerc", __LINE__);
}

bool TMercInverse(PROJDATA* work, PROJPOINT* points, int count) {
    return tmerc::Inverse(work, points, count, "pTMerc", __LINE__);
}

} // namespace Geoxform
