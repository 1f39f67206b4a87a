// American polyconic; sphere and ellipsoid.
#include "ProjFormula.h"

namespace Geoxform {

using namespace formula;

namespace {

constexpr const char* kSource = "pPolycon";

// Members initialise in the order they are declared: e must precede e2, and series comes last. m0,
// the meridian distance from the equator to lat0, needs the finished series and is therefore set
// in the body.
struct Setup {
    double a, e, e2, lat0, lon0, m0;
    bool sphere, wrap;
    MeridianSeries series;
    explicit Setup(const PROJDATA* w)
        : a(w->MajorRadius), e(Eccentricity(w->Flattening)), e2(e * e), lat0(w->Lat0), lon0(w->Lon0), m0(0),
          sphere(w->Flattening == 0.0), wrap(w->bWrapLon), series(std::pow(e, 2.0)) {
        m0 = series(a, lat0);
    }
};

Outcome Forward(const Setup& s, PROJPOINT& p) {
    const double phi = p.y;
    double dlon = p.x - s.lon0;
    // Without the wrap, a point just across the 180 degree meridian from lon0 would be drawn
    // almost a full turn away.
    if (s.wrap)
        dlon = WrapPi(dlon);
    if (s.sphere) {
        // cot(phi) is infinite on the equator, so the limit of the formula is used: the equator is
        // a straight line of true length.
        if (phi == 0.0) {
            p.x = s.a * dlon;
            p.y = -s.a * s.lat0;
            return Outcome::Done;
        }
        // Here e is the angle along the parallel's arc, not the eccentricity. With lat0 = 0,
        // latitude 30 and dlon 60 degrees, e is 30 degrees and cot 1.7321, giving x = 0.866 a and
        // y = 0.7556 a.
        const double e = dlon * std::sin(phi), cot = 1.0 / std::tan(phi);
        p.x = s.a * cot * std::sin(e);
        p.y = s.a * (phi - s.lat0 + cot * (1.0 - std::cos(e)));
        return Outcome::Done;
    }
    const double m = s.series(s.a, phi);
    const double sinPhi = std::sin(phi), w = 1.0 - s.e2 * sinPhi * sinPhi;
    if (w < 0.0 || std::sqrt(w) == 0.0)
        return Outcome::Unplottable;
    // Radius of curvature across the meridian. Multiplied by cot(phi) it is the radius of the arc
    // that draws this parallel.
    const double n = s.a / std::sqrt(w);
    if (phi == 0.0) {
        p.x = s.a * dlon;
        p.y = -s.m0;
        return Outcome::Done;
    }
    const double e = dlon * sinPhi, cot = 1.0 / std::tan(phi);
    p.x = n * cot * std::sin(e);
    p.y = m - s.m0 + n * cot * (1.0 - std::cos(e));
    return Outcome::Done;
}

Outcome SphereInverse(const Setup& s, PROJDATA* work, PROJPOINT& p) {
    const double x = p.x, y = p.y, r = s.a;
    // The forward puts the equator on exactly this line. It must be taken out first, because the
    // iteration divides by tan(phi) and the longitude by sin(phi).
    if (y == -r * s.lat0) {
        p.x = x / r + s.lon0;
        p.y = 0.0;
        return Outcome::Done;
    }
    const double a = s.lat0 + y / r, b = x * x / (r * r) + a * a;
    double phi = a, prev = y;
    for (int pass = 0; pass < kMaxPasses && std::fabs(phi - prev) > kConverged; ++pass) {
        prev = phi;
        const double t = std::tan(phi);
        // A zero tangent cannot be divided by. prev already equals phi, so the loop ends at its
        // next test, and iResult keeps the mark in the shared working data.
        if (t == 0.0) {
            work->iResult = 1;
            continue;
        }
        phi = phi - (a * (phi * t + 1.0) - phi - 0.5 * (phi * phi + b) * t) / ((phi - a) / t - 1.0);
    }
    if (std::sin(phi) == 0.0)
        return Outcome::Unplottable;
    // Inverts x = r cot(phi) sin(e), then divides the angle by sin(phi). For x = 0.866 r at
    // latitude 30 degrees the asin gives 30 degrees and the division 60. Clamp1 is there for
    // products that rounding takes past 1.
    p.x = std::asin(Clamp1(x * std::tan(phi) / r)) / std::sin(phi) + s.lon0;
    p.y = phi;
    return Outcome::Done;
}

Outcome EllipsoidInverse(const Setup& s, PROJPOINT& p) {
    const double x = p.x, y = p.y;
    if (y == -s.m0) {
        p.x = x / s.a + s.lon0;
        p.y = 0.0;
        return Outcome::Done;
    }
    // ma is the meridian distance in units of the major radius and mpa its slope in phi. Both come
    // from the series the forward uses, so the two directions agree.
    const MeridianSeries& k = s.series;
    const double a = (s.m0 + y) / s.a, b = x * x / (s.a * s.a) + a * a;
    double phi = a, c = 0.0;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        const double sinPhi = std::sin(phi);
        c = std::sqrt(1.0 - s.e2 * sinPhi * sinPhi) * std::tan(phi);
        const double ma = k(s.a, phi) / s.a;
        const double mpa = k.Slope(phi);
        const double next = phi - (a * (c * ma + 1.0) - ma - 0.5 * (ma * ma + b) * c) /
                                      (s.e2 * std::sin(2.0 * phi) * (ma * ma + b - 2.0 * a * ma) / (4.0 * c) +
                                       (a - ma) * (c * mpa - 2.0 / std::sin(2.0 * phi)) - mpa);
        // Tested before phi is overwritten, so the step is measured between two successive
        // estimates and the newer one is kept.
        const bool settled = std::fabs(next - phi) <= kConverged;
        phi = next;
        if (settled)
            break;
    }
    if (std::sin(phi) == 0.0)
        return Outcome::Unplottable;
    // The longitude from the latitude found, not the one of the pass before:
    // near the equator tan(phi) changes a good deal within the tolerance.
    const double sinPhi = std::sin(phi);
    c = std::sqrt(1.0 - s.e2 * sinPhi * sinPhi) * std::tan(phi);
    p.x = std::asin(Clamp1(x * c / s.a)) / sinPhi + s.lon0;
    p.y = phi;
    return Outcome::Done;
}

} // namespace

bool PolyconForward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const Setup s(work);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) { return Forward(s, p); });
}

bool PolyconInverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const Setup s(work);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        // Only the sphere's inverse takes the working data, as it alone writes iResult; the
        // ellipsoid needs nothing beyond the constants.
        return s.sphere ? SphereInverse(s, work, p) : EllipsoidInverse(s, p);
    });
}

} // namespace Geoxform
