// Eckert VI, on the sphere.
#include "ProjFormula.h"

namespace Geoxform {

using namespace formula;

namespace {

// Converts longitude and latitude in radians to Eckert VI plane coordinates and back, overwriting
// points in place. The forward direction solves theta + sin(theta) = (1 + pi/2) sin(phi) by Newton
// steps, while the inverse gets theta straight from y and needs no iteration. The lambdas read p
// before they write it and report an Outcome to ForEachPoint.
constexpr const char* kSource = "pEckert6";
constexpr double kOnePlusHalfPi = 2.5707963267948966;
const double kRoot = std::sqrt(5.141592653589793); // sqrt(2 + pi)
constexpr int kPasses = 99;

double Step(double theta, double sinPhi) {
    // One Newton correction. For phi = pi/6 the starting value theta = phi leaves a residual of
    // -0.2618 over a slope of 1.8660, so the step is +0.1403.
    return -(theta + std::sin(theta) - kOnePlusHalfPi * sinPhi) / (1.0 + std::cos(theta));
}

} // namespace

bool Eckert6Forward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const double r = work->MajorRadius, lon0 = work->Lon0;
    const bool wrap = work->bWrapLon;
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        const double phi = p.y;
        double dlon = p.x - lon0;
        if (wrap)
            dlon = WrapPi(dlon);
        double theta = phi;
        if (1.0 + std::cos(theta) == 0.0)
            return Outcome::Unplottable;
        const double sinPhi = std::sin(phi);
        double delta = Step(theta, sinPhi);
        // At a pole phi already solves the equation and the loop is skipped. Running out of passes
        // is not an error: the last theta is used.
        for (int pass = 0; pass < kPasses && std::fabs(delta) > kConverged; ++pass) {
            theta += delta;
            delta = Step(theta, sinPhi);
        }
        p.x = r * dlon * (1.0 + std::cos(theta)) / kRoot;
        p.y = 2.0 * r * theta / kRoot;
        return Outcome::Done;
    });
}

bool Eckert6Inverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const double r = work->MajorRadius, lon0 = work->Lon0;
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        const double x = p.x, y = p.y;
        const double theta = kRoot * y / (2.0 * r);
        const double phi = AsinOf(theta + std::sin(theta), kOnePlusHalfPi);
        if (1.0 + std::cos(theta) == 0.0)
            return Outcome::Unplottable;
        p.x = kRoot * x / (r * (1.0 + std::cos(theta))) + lon0;
        p.y = phi;
        return Outcome::Done;
    });
}

} // namespace Geoxform
