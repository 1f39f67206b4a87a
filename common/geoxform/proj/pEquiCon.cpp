// Equidistant conic with two standard parallels, on the sphere.
#include "ProjFormula.h"

namespace Geoxform {

using namespace formula;

namespace {

// Maps longitude and latitude onto an unrolled cone, with meridians as straight lines and
// parallels as evenly spaced arcs, and reverses that. Setup derives the cone once per call from
// Lat1, Lat2 and Lat0, and the point lambdas only read it. They test Degenerate() first, because a
// cone constant near zero makes g and rho0 huge or infinite.
constexpr const char* kSource = "pEquiCon";
constexpr double kTangentTolerance = 1e-6; // parallels closer than this use the tangent cone
constexpr double kMinConeConstant = 1e-7;

struct Setup {
    double r, lon0, n, g, rho0;
    bool wrap;
    explicit Setup(const PROJDATA* w)
        : r(w->MajorRadius), lon0(w->Lon0), n(0), g(0), rho0(0), wrap(w->bWrapLon) {
        const double lat1 = w->Lat1, lat2 = w->Lat2;
        // Parallels at 30 and 60 degrees give n = 0.3660 / 0.5236 = 0.6991 and then g = 1.7624.
        // Equal parallels would give 0/0, so their limit sin(lat1) is used.
        n = std::fabs(lat1 - lat2) >= kTangentTolerance ? (std::cos(lat1) - std::cos(lat2)) / (lat2 - lat1)
                                                        : std::sin(lat1);
        g = std::cos(lat1) / n + lat1;
        rho0 = (g - w->Lat0) * r;
    }
    bool Degenerate() const { return std::fabs(n) < kMinConeConstant; }
};

} // namespace

bool EquiConForward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const Setup s(work);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        if (s.Degenerate())
            return Outcome::Unplottable;
        double dlon = p.x - s.lon0;
        if (s.wrap)
            dlon = WrapPi(dlon);
        const double rho = (s.g - p.y) * s.r;
        p.x = rho * std::sin(s.n * dlon);
        p.y = s.rho0 - rho * std::cos(s.n * dlon);
        return Outcome::Done;
    });
}

bool EquiConInverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const Setup s(work);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        if (s.Degenerate())
            return Outcome::Unplottable;
        const double x = p.x, y = p.y;
        double rho = std::sqrt(x * x + (s.rho0 - y) * (s.rho0 - y));
        // With n negative the forward rho is negative too, so the root takes that sign and both
        // atan2 arguments are negated. This keeps theta at zero on the central meridian.
        if (s.n < 0)
            rho = -rho;
        const double theta = s.n >= 0 ? std::atan2(x, s.rho0 - y) : std::atan2(-x, y - s.rho0);
        p.x = WrapPi(theta / s.n + s.lon0);
        p.y = s.g - rho / s.r;
        return Outcome::Done;
    });
}

} // namespace Geoxform
