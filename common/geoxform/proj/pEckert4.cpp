// Eckert IV, on the sphere.
#include "ProjFormula.h"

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
        double theta = phi / 2.0;
        if ((1.0 + std::cos(theta)) * 2.0 * std::cos(theta) == 0.0)
            return Outcome::Unplottable;
        const double sinPhi = std::sin(phi);
        double delta = Step(theta, sinPhi);
        for (int pass = 0; pass < kPasses && std::fabs(delta) > kConverged; ++pass) {
            theta += delta;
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
        const double theta = std::asin(Clamp1(y / (kYFactor * r)));
        const double s = std::sin(theta), c = std::cos(theta);
        const double phi = std::asin(Clamp1((theta + s * c + 2.0 * s) / kTwoPlusHalfPi));
        const double d = (1.0 + c) * kXFactor * r;
        if (d == 0.0)
            return Outcome::Unplottable;
        p.x = x / d + lon0;
        p.y = phi;
        return Outcome::Done;
    });
}

} // namespace Geoxform
