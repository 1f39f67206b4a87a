// Albers equal-area conic; sphere and ellipsoid.
#include "ProjFormula.h"

namespace Geoxform {

using namespace formula;

namespace {

// Converts between longitude/latitude in radians and plane coordinates on an equal-area cone. Each
// public call derives the cone constants once in a Setup, then ForEachPoint runs the matching
// per-point function with it. A Setup that could not be completed leaves its mark in degenerate or
// a zero n, and both directions test these before dividing by n.
constexpr const char* kSource = "pAlbers";

// n is the cone constant, rho0 the radius of the Lat0 parallel. The constructor cannot report
// failure, so it returns early and leaves the later fields at zero.
struct Setup {
    double a, e, lon0, n, c, rho0;
    bool sphere, degenerate; // degenerate: q2 == q1 on the ellipsoid
    explicit Setup(const PROJDATA* w)
        : a(w->MajorRadius), e(Eccentricity(w->Flattening)), lon0(w->Lon0), n(0), c(0), rho0(0),
          sphere(w->Flattening == 0.0), degenerate(false) {
        const double lat1 = w->Lat1, lat2 = w->Lat2, lat0 = w->Lat0;
        if (sphere) {
            const double s1 = std::sin(lat1);
            n = (s1 + std::sin(lat2)) / 2.0;
            // Parallels at equal latitudes north and south cancel to n = 0, where the cone opens
            // into a cylinder and rho0 would divide by zero.
            if (n == 0.0)
                return;
            // For parallels at 30 and 90 degrees, n = (0.5 + 1) / 2 = 0.75 and c = 0.75 + 0.75 =
            // 1.5; with Lat0 = 0, rho0 is about 1.633 a.
            const double c1 = std::cos(lat1);
            c = c1 * c1 + 2.0 * n * s1;
            rho0 = a * std::sqrt(c - 2.0 * n * std::sin(lat0)) / n;
            return;
        }
        const double m1 = ConicM(e, lat1), m2 = ConicM(e, lat2);
        const double q0 = ConicQ(e, lat0), q1 = ConicQ(e, lat1), q2 = ConicQ(e, lat2);
        // Equal parallels give equal q values and would make n 0/0. The sphere branch averages
        // sines instead and has no such division.
        if (q2 - q1 == 0.0) {
            degenerate = true;
            return;
        }
        n = (m1 * m1 - m2 * m2) / (q2 - q1);
        if (n == 0.0)
            return;
        c = m1 * m1 + n * q1;
        rho0 = a * std::sqrt(c - n * q0) / n;
    }
};

Outcome Forward(const Setup& s, PROJPOINT& p) {
    // Tested before n, which is also zero in this case, so that the outcome is Unplottable and not
    // Assertion.
    if (s.degenerate)
        return Outcome::Unplottable;
    if (s.n == 0.0)
        return Outcome::Assertion;
    const double lam = p.x, phi = p.y;
    const double radicand = s.sphere ? s.c - 2.0 * s.n * std::sin(phi) : s.c - s.n * ConicQ(s.e, phi);
    // With n = 0.75 and c = 1.5 on the sphere, the pole gives 1.5 - 1.5 = 0, so rounding alone can
    // push the radicand below zero and make the root NaN.
    if (radicand < 0.0)
        return Outcome::Unplottable;
    // rho takes the sign of n, as rho0 does, so southern cones need no separate branch here.
    const double rho = s.a * std::sqrt(radicand) / s.n;
    const double theta = s.n * (lam - s.lon0);
    p.x = rho * std::sin(theta);
    p.y = s.rho0 - rho * std::cos(theta);
    return Outcome::Done;
}

Outcome Inverse(const Setup& s, PROJPOINT& p) {
    if (s.degenerate)
        return Outcome::Unplottable;
    if (s.n == 0.0)
        return Outcome::Assertion;
    const double x = p.x, y = p.y;
    double theta;
    if (s.n >= 0) {
        if (s.rho0 - y == 0.0)
            return Outcome::Unplottable;
        theta = std::atan2(x, s.rho0 - y);
    } else {
        if (y - s.rho0 == 0.0)
            return Outcome::Unplottable;
        // With negative n both rho0 and rho are negative in Forward; flipping both arguments
        // recovers the same theta instead of one half a turn away.
        theta = std::atan2(-x, y - s.rho0);
    }
    // The sign of rho is lost here, which does no harm because only its square is used below.
    const double rho = std::sqrt(x * x + (s.rho0 - y) * (s.rho0 - y));
    const double lam = theta / s.n + s.lon0;
    double phi;
    if (s.sphere) {
        const double rn = rho * s.n / s.a;
        phi = std::asin(Clamp1((s.c - rn * rn) / (2.0 * s.n)));
    } else {
        const double e2 = s.e * s.e;
        const double q = (s.c - rho * rho * s.n * s.n / (s.a * s.a)) / s.n;
        // At a pole q reaches its extreme and the Newton step divides by
        // cos phi; a q within rounding of it is the pole.
        const double qPole = ConicQ(s.e, kHalfPi);
        double estimate = std::asin(Clamp1(q / 2.0));
        double prev = y;
        if (std::fabs(q) >= qPole * (1.0 - 1e-15)) {
            estimate = q < 0 ? -kHalfPi : kHalfPi;
            // Equal values fail the loop's convergence test at once, so no step divides by the
            // vanishing cosine.
            prev = estimate;
        }
        for (int pass = 0; pass < kMaxPasses && std::fabs(estimate - prev) > kConverged; ++pass) {
            prev = estimate;
            const double sinPhi = std::sin(estimate), es = s.e * sinPhi, w = 1.0 - es * es;
            // Newton step on q. It divides by e, which is why zero flattening must take the closed
            // form above.
            estimate = estimate + w * w / (2.0 * std::cos(estimate)) *
                                      (q / (1.0 - e2) - sinPhi / w +
                                       (1.0 / (2.0 * s.e)) * std::log((1.0 - es) / (1.0 + es)));
        }
        phi = estimate;
    }
    p.x = lam;
    p.y = phi;
    return Outcome::Done;
}

} // namespace

bool AlbersForward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const Setup s(work);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) { return Forward(s, p); });
}

bool AlbersInverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const Setup s(work);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) { return Inverse(s, p); });
}

} // namespace Geoxform
