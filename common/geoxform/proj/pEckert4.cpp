// Eckert IV, on the sphere.
#include "ProjFormula.h"

#include <algorithm>

namespace Geoxform {

using namespace formula;

namespace {

constexpr const char* kSource = "pEckert4";
constexpr double kTwoPlusHalfPi = 3.5707963267948966;
// 2 / sqrt(pi (4 + pi)) and 2 sqrt(pi / (4 + pi)) to double precision: the
// seven-digit forms move the poles by a fifth of a metre.
constexpr double kXFactor = 0.42223820031577120149;
constexpr double kYFactor = 1.32650042817700232218;
constexpr int kPasses = 99;

double Step(double theta, double sinPhi) {
    const double c = std::cos(theta);
    return -(theta + std::sin(theta) * c + 2.0 * std::sin(theta) - kTwoPlusHalfPi * sinPhi) /
           ((1.0 + c) * 2.0 * c);
}

} // namespace

bool Eckert4Forward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const double r = work->MajorRadius, lon0 = work->Lon0;
    const bool wrap = work->bWrapLon;
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        const double phi = p.y;
        double dlon = p.x - lon0;
        if (wrap)
            dlon = WrapPi(dlon);
        if (std::fabs(phi) > kQuarterPi) {
            // theta = +-(pi/2 - u): (2u - sin 2u)/2 + 4 sin^2(u/2) = K (1 - sin |phi|).
            const double rhs = kTwoPlusHalfPi * OneMinusSinAbs(phi);
            const double u = SolveFromPole(
                [](double w) {
                    const double h = std::sin(w / 2.0);
                    return WMinusSin(2.0 * w) / 2.0 + 4.0 * h * h;
                },
                [](double w) {
                    const double s = std::sin(w);
                    return 2.0 * s * s + 2.0 * s;
                },
                rhs, std::sqrt(rhs));
            p.x = kXFactor * r * dlon * (1.0 + std::sin(u));
            p.y = kYFactor * r * (phi < 0 ? -std::cos(u) : std::cos(u));
            return Outcome::Done;
        }
        double theta = phi / 2.0;
        if ((1.0 + std::cos(theta)) * 2.0 * std::cos(theta) == 0.0)
            return Outcome::Unplottable;
        const double sinPhi = std::sin(phi);
        double delta = Step(theta, sinPhi);
        for (int pass = 0; pass < kPasses && std::fabs(delta) > kConverged; ++pass) {
            // Kept on this side of the pole: the mirror root beyond it has
            // the same y and a cosine of the wrong sign.
            theta = std::clamp(theta + delta, -kHalfPi, kHalfPi);
            if (std::fabs(theta) == kHalfPi)
                break;
            delta = Step(theta, sinPhi);
        }
        p.x = kXFactor * r * dlon * (1.0 + std::cos(theta));
        p.y = kYFactor * r * std::sin(theta);
        return Outcome::Done;
    });
}

bool Eckert4Inverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const double r = work->MajorRadius, lon0 = work->Lon0;
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        const double x = p.x, y = p.y;
        // With theta = +-(pi/2 - u), the latitude's distance from the pole
        // is found from 1 - sin phi without cancellation.
        const double u = AcosOf(y, kYFactor * r);
        const double c = std::sin(u), half = std::sin(u / 2.0);
        const double oneMinus = (WMinusSin(2.0 * u) / 2.0 + 4.0 * half * half) / kTwoPlusHalfPi;
        const double polar = 2.0 * std::asin(std::sqrt(std::min(1.0, std::max(0.0, oneMinus) / 2.0)));
        const double phi = y < 0 ? polar - kHalfPi : kHalfPi - polar;
        const double d = (1.0 + c) * kXFactor * r;
        if (d == 0.0)
            return Outcome::Unplottable;
        p.x = x / d + lon0;
        p.y = phi;
        return Outcome::Done;
    });
}

} // namespace Geoxform
