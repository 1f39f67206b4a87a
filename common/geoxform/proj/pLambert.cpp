// Lambert conformal conic with two standard parallels; sphere and ellipsoid.
#include "ProjFormula.h"

namespace Geoxform {

using namespace formula;

namespace {

// Maps points onto a cone set by Lat1 and Lat2 while keeping angles, and back. Setup takes a
// spherical or an ellipsoidal route by Flattening and leaves n, f and rho0 for Forward and Inverse
// to share. The routes measure latitude in opposite senses: SphereT grows towards the north pole
// and its power divides, while the ellipsoidal t is zero there and its power multiplies. The
// spherical inverse is closed, the ellipsoidal one iterates.
constexpr const char* kSource = "pLambert";

inline double SphereT(double phi) {
    return std::tan(kQuarterPi + phi / 2.0);
}

// The cone constants. `unplottable` marks a set-up that leaves every point
// unplottable; `nZero` the spherical n = 0 the inverse treats as an assertion.
struct Setup {
    double a, e, lon0, n, f, rho0;
    bool sphere, unplottable, nZero;
    explicit Setup(const PROJDATA* w)
        : a(w->MajorRadius), e(Eccentricity(w->Flattening)), lon0(w->Lon0), n(0), f(0), rho0(0),
          sphere(w->Flattening == 0.0), unplottable(false), nZero(false) {
        if (sphere)
            SetupSphere(w);
        else
            SetupEllipsoid(w);
    }

    void SetupSphere(const PROJDATA* w) {
        const double t1 = SphereT(w->Lat1), t2 = SphereT(w->Lat2);
        if (t1 == 0.0) {
            unplottable = true;
            return;
        }
        const double lt = std::log(t2 / t1);
        // Equal parallels give a zero logarithm here, and n would become 0/0.
        if (lt == 0.0) {
            unplottable = true;
            return;
        }
        // Parallels at 30 and 60 degrees give ln(0.8660 / 0.5) / ln(3.7321 / 1.7321) = 0.5493 /
        // 0.7677 = 0.7155. Parallels mirrored about the equator have equal cosines, so n is 0 and
        // f could not be formed.
        n = std::log(std::cos(w->Lat1) / std::cos(w->Lat2)) / lt;
        if (n == 0.0) {
            unplottable = nZero = true;
            return;
        }
        f = std::cos(w->Lat1) * std::pow(t1, n) / n;
        const double t0n = std::pow(SphereT(w->Lat0), n);
        if (t0n == 0.0) {
            unplottable = true;
            return;
        }
        rho0 = a * f / t0n;
    }

    void SetupEllipsoid(const PROJDATA* w) {
        const double t0 = ConicT(e, w->Lat0), t1 = ConicT(e, w->Lat1), t2 = ConicT(e, w->Lat2);
        const double m1 = ConicM(e, w->Lat1), m2 = ConicM(e, w->Lat2);
        const double dl = std::log(t1) - std::log(t2);
        if (dl == 0.0) {
            unplottable = true;
            return;
        }
        n = (std::log(m1) - std::log(m2)) / dl;
        const double t1n = std::pow(t1, n);
        if ((t1 == 0.0 && n < 0) || t1n == 0.0) {
            unplottable = true;
            return;
        }
        f = m1 / (n * t1n);
        // Rho reads n and f, so both must be set before this call.
        rho0 = Rho(t0);
    }

    double Rho(double t) const { return (t == 0.0 && n < 0) ? 0.0 : a * f * std::pow(t, n); }
};

Outcome Forward(const Setup& s, PROJPOINT& p) {
    if (s.unplottable)
        return Outcome::Unplottable;
    const double lam = p.x, phi = p.y;
    double rho;
    if (s.sphere) {
        const double t = SphereT(phi);
        if (t == 0.0 && s.n < 0) {
            rho = 0.0; // the apex of a southern cone
        } else {
            const double tn = std::pow(t, s.n);
            // With n positive the south pole has t = 0 and would lie infinitely far from the apex.
            if (tn == 0.0)
                return Outcome::Unplottable;
            rho = s.a * s.f / tn;
        }
    } else {
        rho = s.Rho(ConicT(s.e, phi));
    }
    // The longitude difference is not folded. With a cone constant such as 0.7155, a longitude one
    // full turn away lands at a different place.
    const double theta = s.n * (lam - s.lon0);
    p.x = rho * std::sin(theta);
    p.y = s.rho0 - rho * std::cos(theta);
    return Outcome::Done;
}

Outcome Inverse(const Setup& s, PROJPOINT& p) {
    // nZero is set together with unplottable, so it must be tested first or the assertion would
    // never be reported. Forward answers Unplottable for the same set-up.
    if (s.sphere && s.nZero)
        return Outcome::Assertion;
    if (s.unplottable)
        return Outcome::Unplottable;
    const double x = p.x, y = p.y;
    // With n negative, rho is negative in Forward. Unless both arguments changed sign, the central
    // meridian would give theta = pi instead of 0.
    const double theta = s.n >= 0 ? std::atan2(x, s.rho0 - y) : std::atan2(-x, y - s.rho0);
    double rho = std::sqrt((s.rho0 - y) * (s.rho0 - y) + x * x);
    if (s.n < 0)
        rho = -rho;
    const double lam = theta / s.n + s.lon0;
    if (s.sphere) {
        if (rho == 0.0)
            return Outcome::Unplottable;
        p.x = lam;
        p.y = 2.0 * std::atan(std::pow(s.a * s.f / rho, 1.0 / s.n)) - kHalfPi;
        return Outcome::Done;
    }
    if (s.f == 0.0)
        return Outcome::Unplottable;
    // rho = 0 is the apex. A t of 0 turns into +90 degrees for a northern cone and an infinite t
    // into -90 degrees for a southern one.
    const double t = rho != 0.0 ? std::pow(rho / (s.a * s.f), 1.0 / s.n) : (s.n > 0 ? 0.0 : INFINITY);
    // The first guess leaves out the eccentricity, and each pass feeds phi back into that term.
    // Reaching kMaxPasses returns the last phi without an error.
    double phi = kHalfPi - 2.0 * std::atan(t);
    double prev = y;
    for (int pass = 0; pass < kMaxPasses && std::fabs(phi - prev) > kConverged; ++pass) {
        prev = phi;
        const double es = s.e * std::sin(phi);
        phi = kHalfPi - 2.0 * std::atan(t * std::pow((1.0 - es) / (1.0 + es), s.e / 2.0));
    }
    p.x = lam;
    p.y = phi;
    return Outcome::Done;
}

} // namespace

bool LambertForward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const Setup s(work);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) { return Forward(s, p); });
}

bool LambertInverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const Setup s(work);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) { return Inverse(s, p); });
}

} // namespace Geoxform
