// Mollweide, on the sphere.
#include "ProjFormula.h"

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
        const double theta = std::asin(Clamp1(y / (kSqrt2 * r)));
        if (std::cos(theta) == 0.0)
            return Outcome::Unplottable;
        p.x = kPi * x / (kSqrt8 * r * std::cos(theta)) + lon0;
        p.y = std::asin(Clamp1((2.0 * theta + std::sin(2.0 * theta)) / kPi));
        return Outcome::Done;
    });
}

} // namespace Geoxform
