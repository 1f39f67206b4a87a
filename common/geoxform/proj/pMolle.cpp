// Mollweide, on the sphere.
#include "ProjFormula.h"

#include <algorithm>

namespace Geoxform {

using namespace formula;

namespace {

constexpr const char* kSource = "pMolle";
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrt8 = 2.8284271247461903;

} // namespace

bool MolleForward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const double r = work->MajorRadius, lon0 = work->Lon0;
    const bool wrap = work->bWrapLon;
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        double phi = p.y;
        double dlon = p.x - lon0;
        if (wrap)
            dlon = WrapPi(dlon);
        // Newton on theta' + sin theta' = pi sin phi; at a pole the slope
        // vanishes and the root is known.
        double theta = phi;
        const double target = kPi * std::sin(phi);
        if (std::fabs(phi) > kQuarterPi) {
            // theta' = +-(pi - v): v - sin v = pi (1 - sin |phi|).
            const double rhs = kPi * OneMinusSinAbs(phi);
            const double v = SolveFromPole([](double w) { return WMinusSin(w); },
                                           [](double w) {
                                               const double h = std::sin(w / 2.0);
                                               return 2.0 * h * h;
                                           },
                                           rhs, std::cbrt(6.0 * rhs));
            const double cosTheta = std::sin(v / 2.0), sinTheta = std::cos(v / 2.0);
            p.x = (kSqrt8 / kPi) * r * dlon * cosTheta;
            p.y = kSqrt2 * r * (phi < 0 ? -sinTheta : sinTheta);
            return Outcome::Done;
        }
        if (std::fabs(phi) < kHalfPi) {
            double step = 1.0;
            for (int pass = 0; std::fabs(step) > kConverged && pass < kMaxPasses; ++pass) {
                const double slope = std::cos(theta) + 1.0;
                if (slope == 0.0)
                    break;
                step = -(theta + std::sin(theta) - target) / slope;
                theta += step;
            }
        } else {
            theta = phi < 0 ? -kPi : kPi;
        }
        theta /= 2.0;
        p.x = (kSqrt8 / kPi) * r * dlon * std::cos(theta);
        p.y = kSqrt2 * r * std::sin(theta);
        return Outcome::Done;
    });
}

bool MolleInverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const double r = work->MajorRadius, lon0 = work->Lon0;
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        const double x = p.x, y = p.y;
        // theta = +-(pi/2 - u); pi - (2 theta + sin 2 theta) is 2u - sin 2u,
        // which the direct form loses to cancellation near the poles.
        const double u = AcosOf(y, kSqrt2 * r), cosTheta = std::sin(u);
        const double oneMinus = WMinusSin(2.0 * u) / kPi;
        const double polar = 2.0 * std::asin(std::sqrt(std::min(1.0, oneMinus / 2.0)));
        p.x = cosTheta == 0.0 ? lon0 : kPi * x / (kSqrt8 * r * cosTheta) + lon0; // a pole: any longitude
        p.y = y < 0 ? polar - kHalfPi : kHalfPi - polar;
        return Outcome::Done;
    });
}

} // namespace Geoxform
