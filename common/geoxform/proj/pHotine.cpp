// Hotine oblique Mercator on the ellipsoid (the sphere with f = 0), defined
// by two points on the central line or by its centre and azimuth.
#include "ProjFormula.h"

namespace Geoxform {

using namespace formula;

namespace {

// Projects onto a cylinder wrapped along an oblique central line, by way of skew coordinates: u
// runs along the line and v across it. Setup turns the parameters into constants once per call,
// through SetupAzimuth when bUseAlpha is set and SetupTwoPoint otherwise, and the free functions
// Forward and Inverse only read them. A bad set-up is recorded in the assertion and unplottable
// flags, which both functions test first, because the constants may then be only partly filled in.
constexpr const char* kSource = "pHotine";

// A zero den gives kFloatMax whatever num is, so the caller carries on with a finite number.
double SafeQuotient(double num, double den) {
    return den == 0.0 ? kFloatMax : num / den;
}

struct Setup {
    double e, a, b, bigA, e_, d, f, g, gamma0, alphaC, lon0, uc, alpha, cosG, sinG;
    bool useAlpha, rotate, uOffset;
    bool unplottable = false; // every point fails on this set-up
    bool assertion = false;   // the azimuth form with alpha = 0

    // Falls from 1 at the equator to 0 at the north pole. On the sphere it is tan(45 - phi/2) in
    // degrees: at 30 degrees sqrt(0.5 / 1.5) = 0.5774. It reads e, which the initialiser list sets
    // before the constructor body calls it.
    double T(double phi) const {
        const double s = std::sin(phi), es = e * s;
        if (s == -1.0 || es == 1.0)
            return kFloatEps;
        return std::sqrt((1.0 - s) / (1.0 + s) * std::pow((1.0 + es) / (1.0 - es), e));
    }

    explicit Setup(const PROJDATA* w)
        : e(Eccentricity(w->Flattening)), a(w->MajorRadius), b(0), bigA(0), e_(0), d(0), f(0), g(0),
          gamma0(0), alphaC(0), lon0(0), uc(0), alpha(w->Alpha), cosG(1), sinG(0), useAlpha(w->bUseAlpha),
          rotate(w->bRotate), uOffset(w->bUOffset) {
        if (useAlpha && alpha == 0.0) {
            assertion = true;
            return;
        }
        const double e2 = e * e, phi0 = w->Lat0, k0 = w->K0;
        const double s0 = std::sin(phi0), c0 = std::cos(phi0);
        const double w0 = 1.0 - e2 * s0 * s0;
        if (w0 == 0.0 || c0 * std::sqrt(w0) == 0.0) {
            unplottable = true;
            return;
        }
        // On the sphere e2 is 0, so b is 1 and bigA is a * k0.
        b = std::sqrt(1.0 + e2 * c0 * c0 * c0 * c0 / (1.0 - e2));
        bigA = a * b * k0 * std::sqrt(1.0 - e2) / w0;
        const double t0 = T(phi0);
        d = b * std::sqrt(1.0 - e2) / (c0 * std::sqrt(w0));
        // In exact arithmetic d is at least 1, with 1 reached at the equator. Rounding can dip
        // below that, and the root that follows would be NaN.
        if (d * d < 1.0)
            d = 1.0;
        const double root = std::sqrt(d * d - 1.0);
        // d + root and d - root are reciprocals, so the hemisphere of phi0 decides between a value
        // and its inverse. For a spherical centre at 60 degrees d = 2, root = 1.7321, f = 3.7321
        // and t0 = 0.2679, which makes e_ equal to 1.
        f = phi0 >= 0 ? d + root : d - root;
        e_ = f * std::pow(t0, b);
        if (useAlpha)
            SetupAzimuth(phi0, w->Lon1, root);
        else
            SetupTwoPoint(w);
        cosG = std::cos(gamma0);
        sinG = std::sin(gamma0);
    }

    void SetupTwoPoint(const PROJDATA* w) {
        const double h = std::pow(T(w->Lat1), b), l = std::pow(T(w->Lat2), b);
        const double fp = SafeQuotient(e_, h);
        g = (fp - 1.0 / fp) / 2.0;
        const double ee = e_ * e_;
        if (l * h + ee == 0.0 || l + h == 0.0) {
            unplottable = true;
            return;
        }
        const double j = (ee - l * h) / (ee + l * h);
        const double p = (l - h) / (l + h);
        // p is zero when both points share a latitude, and g is zero when h equals e_, which on
        // the sphere means a first point on the equator. Both are divisors in the lines that
        // follow.
        if (p == 0.0 || b == 0.0 || g == 0.0) {
            unplottable = true;
            return;
        }
        const double lon1 = w->Lon1, lon2 = w->Lon2;
        lon0 = (lon1 + lon2) / 2.0 - std::atan(j * std::tan(b * (lon1 - lon2) / 2.0) / p) / b;
        gamma0 = std::atan(std::sin(b * (lon1 - lon0)) / g);
        // Reverses the relation SetupAzimuth starts from, sin(gamma0) = sin(alpha) / d, to get the
        // rotation angle that this form is not given.
        alphaC = std::asin(Clamp1(d * std::sin(gamma0)));
    }

    // The centre longitude lonC is read from Lon1, not Lon0. For a spherical centre at 60 degrees
    // and alpha = 30 degrees, gamma0 is asin(0.25) = 14.48 degrees, lon0 lies 26.57 degrees west
    // of lonC and uc is 1.107 bigA.
    void SetupAzimuth(double phi0, double lonC, double root) {
        g = (f - 1.0 / f) / 2.0;
        gamma0 = std::asin(Clamp1(std::sin(alpha) / d));
        if (b == 0.0 || std::cos(alpha) == 0.0) {
            unplottable = true;
            return;
        }
        lon0 = lonC - std::asin(Clamp1(g * std::tan(gamma0))) / b;
        uc = (bigA / b) * std::atan(root / std::cos(alpha));
        // root is never negative, so the arctangent cannot show the hemisphere and the sign has to
        // come from phi0.
        if (phi0 < 0)
            uc = -uc;
    }
};

Outcome Forward(const Setup& s, PROJPOINT& p) {
    if (s.assertion)
        return Outcome::Assertion;
    if (s.unplottable)
        return Outcome::Unplottable;
    const double lam = p.x, phi = p.y;
    const double tb = std::pow(s.T(phi), s.b);
    double q;
    // The azimuth form swaps a zero tb or q for an extreme finite value and goes on, while the
    // two-point form rejects the point. Either way 1 / q has a usable divisor.
    if (s.useAlpha) {
        q = SafeQuotient(s.e_, tb);
        if (q == 0.0)
            q = kFloatEps;
    } else {
        if (tb == 0.0)
            return Outcome::Unplottable;
        q = s.e_ / tb;
        if (q == 0.0)
            return Outcome::Unplottable;
    }
    const double sq = (q - 1.0 / q) / 2.0, tq = (q + 1.0 / q) / 2.0;
    if (tq == 0.0)
        return Outcome::Unplottable;
    const double bl = s.b * (lam - s.lon0);
    const double vv = std::sin(bl);
    const double uu = (sq * s.sinG - vv * s.cosG) / tq;
    double v;
    // This test comes first because the last branch would take the logarithm of zero or divide by
    // zero. At the two poles v depends on gamma0 alone, so they skip the ratio.
    if (std::fabs(uu) == 1.0)
        v = kFloatMax;
    else if (phi == kHalfPi)
        v = (s.bigA / s.b) * std::log(std::tan(kQuarterPi - s.gamma0 / 2.0));
    else if (phi == -kHalfPi)
        v = (s.bigA / s.b) * std::log(std::tan(kQuarterPi + s.gamma0 / 2.0));
    else
        v = s.bigA * std::log((1.0 - uu) / (1.0 + uu)) / (2.0 * s.b);
    const double cb = std::cos(bl);
    if (cb == 0.0)
        return Outcome::Unplottable;
    double u = s.bigA * std::atan((sq * s.cosG + vv * s.sinG) / cb) / s.b;
    if (!s.useAlpha) {
        p.x = v * std::cos(s.alphaC) + u * std::sin(s.alphaC);
        p.y = u * std::cos(s.alphaC) - v * std::sin(s.alphaC);
        return Outcome::Done;
    }
    // uc is measured along the central line, so it must come off u before the rotation mixes u
    // with v.
    if (s.uOffset)
        u -= s.uc;
    if (s.rotate) {
        p.x = v * std::cos(s.alpha) + u * std::sin(s.alpha);
        p.y = u * std::cos(s.alpha) - v * std::sin(s.alpha);
    } else {
        p.x = u;
        p.y = v;
    }
    return Outcome::Done;
}

Outcome Inverse(const Setup& s, PROJPOINT& p) {
    if (s.assertion)
        return Outcome::Assertion;
    if (s.unplottable)
        return Outcome::Unplottable;
    const double x = p.x, y = p.y;
    double u, v;
    if (!s.useAlpha) {
        v = x * std::cos(s.alphaC) - y * std::sin(s.alphaC);
        u = y * std::cos(s.alphaC) + x * std::sin(s.alphaC);
    } else {
        u = x;
        v = y;
        // Undoes Forward in reverse order: the rotation first, then the offset along the line.
        if (s.rotate) {
            v = x * std::cos(s.alpha) - y * std::sin(s.alpha);
            u = y * std::cos(s.alpha) + x * std::sin(s.alpha);
        }
        if (s.uOffset)
            u += s.uc;
    }
    const double q = std::exp(-s.b * v / s.bigA);
    // For a large positive v the exponential underflows to zero, and 1 / q would be infinite.
    if (q == 0.0)
        return Outcome::Unplottable;
    const double sq = (q - 1.0 / q) / 2.0, tq = (q + 1.0 / q) / 2.0;
    if (tq == 0.0)
        return Outcome::Unplottable;
    const double vv = std::sin(s.b * u / s.bigA);
    const double uu = (vv * s.cosG + sq * s.sinG) / tq;
    // A pole has no single longitude, so lon0 is returned. Leaving here also avoids the division
    // by 1 - uu or by a zero root.
    if (std::fabs(uu) == 1.0) {
        p.x = s.lon0;
        p.y = uu > 0 ? kHalfPi : -kHalfPi;
        return Outcome::Done;
    }
    // Recovers t by undoing q = e_ / t^b. On the sphere with e_ = 1, uu = 0.5 gives t = 1 /
    // sqrt(3) = 0.5774 and chi = 30 degrees.
    const double t = std::pow(s.e_ / std::sqrt((1.0 + uu) / (1.0 - uu)), 1.0 / s.b);
    const double chi = kHalfPi - 2.0 * std::atan(t);
    const double cb = std::cos(s.b * u / s.bigA);
    if (s.b == 0.0 || cb == 0.0)
        return Outcome::Unplottable;
    p.x = s.lon0 - std::atan((sq * s.cosG - vv * s.sinG) / cb) / s.b;
    p.y = ConformalToGeodetic(s.e, chi);
    return Outcome::Done;
}

} // namespace

bool HotineForward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const Setup s(work);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) { return Forward(s, p); });
}

bool HotineInverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const Setup s(work);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) { return Inverse(s, p); });
}

} // namespace Geoxform
