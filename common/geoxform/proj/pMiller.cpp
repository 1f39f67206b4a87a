// Miller cylindrical, on the sphere.
#include "ProjFormula.h"

namespace Geoxform {

using namespace formula;

namespace {
// Works like a spherical Mercator with the latitude shrunk by 0.8 before the log-tangent and the
// result divided by 0.8 after it, and reverses that. The poles therefore stay finite: 0.4 * 90 +
// 45 = 81 degrees, and ln(6.3138) / 0.8 puts them at 2.3034 r.
constexpr const char* kSource = "pMiller";
// Must stay half of kLatDivisor: the log-tangent takes half the scaled latitude, while the inverse
// arctangent returns all of it.
constexpr double kLatFactor = 0.4;
constexpr double kLatDivisor = 0.8;
} // namespace

bool MillerForward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const double r = work->MajorRadius, lon0 = work->Lon0;
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        const double lam = p.x, phi = p.y;
        p.x = (lam - lon0) * r;
        p.y = std::log(std::tan(kLatFactor * phi + kQuarterPi)) * r / kLatDivisor;
        return Outcome::Done;
    });
}

bool MillerInverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const double r = work->MajorRadius, lon0 = work->Lon0;
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        const double x = p.x, y = p.y;
        p.x = x / r + lon0;
        p.y = std::atan(std::sinh(kLatDivisor * y / r)) / kLatDivisor;
        return Outcome::Done;
    });
}

} // namespace Geoxform
