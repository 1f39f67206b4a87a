// Robinson-Sterling: the Robinson tables interpolated by second-order central
// differences.
#include "ProjFormula.h"

#include <algorithm>

namespace Geoxform {

using namespace formula;

namespace {

constexpr const char* kSource = "pRobSter";
constexpr int kEntries = 21;
// By its value this is radians per degree: dividing by it turns radians into degrees, and
// multiplying does the reverse.
constexpr double kDegPerRadApprox = 0.01745329252;
// Taken off before truncation so that a latitude on a row falls into the band below with p = 1.
// The pole thus gets band 17, the last with all its neighbours in the table.
constexpr double kTruncGuard = 1e-10;
constexpr double kLengthScale = 0.9858;
constexpr int kRefinePasses = 75;
constexpr double kRefineTolerance = 0.00001; // metres

// Entry k stands for latitude (k - 2) * 5 degrees; entry 0 is a filler.
struct Tables {
    double PD[kEntries] = {0,      -0.062, 0,      0.062,  0.124,  0.186,  0.248,
                           0.31,   0.372,  0.434,  0.4958, 0.5571, 0.6176, 0.6769,
                           0.7346, 0.7903, 0.8435, 0.8936, 0.9394, 0.9761, 1.0};
    double PL[kEntries] = {0,      0.9986, 1.0,    0.9986, 0.9954, 0.99,   0.9822,
                           0.973,  0.96,   0.9427, 0.9216, 0.8962, 0.8679, 0.835,
                           0.7986, 0.7597, 0.7186, 0.6732, 0.6213, 0.5722, 0.5322};
    Tables() {
        for (int k = 1; k < kEntries; ++k)
            PL[k] *= kLengthScale;
    }
};

// Parabola through entries k + 1, k + 2 and k + 3: p = 0 gives entry k + 2 and p = 1 gives entry k
// + 3. In PD, latitude 12 degrees has k = 2 and p = 0.4, so the value is 0.124 + 0.4 * 0.062 =
// 0.1488.
double Interpolate(const double* t, int k, double p) {
    return t[k + 2] + p * (t[k + 3] - t[k + 1]) / 2.0 + p * p * (t[k + 3] - 2.0 * t[k + 2] + t[k + 1]) / 2.0;
}

// d Interpolate / dp.
double InterpolateSlope(const double* t, int k, double p) {
    return (t[k + 3] - t[k + 1]) / 2.0 + p * (t[k + 3] - 2.0 * t[k + 2] + t[k + 1]);
}

// Splits |latitude| in 5-degree units into band k and fraction p.
bool Band(double units, int* k, double* p) {
    *k = static_cast<int>(units - kTruncGuard);
    // Entry k + 3 is the highest one read and 20 is the last index, so latitudes past the pole are
    // refused. On failure p is left unset.
    if (*k < 0 || *k + 3 > 20)
        return false;
    *p = units - *k;
    return true;
}

Outcome Forward(const Tables& t, double r, double lon0, bool wrap, PROJPOINT& pt) {
    const double phi = pt.y;
    double dlon = pt.x - lon0;
    if (wrap)
        dlon = WrapPi(dlon);
    int k;
    double p;
    if (!Band(std::fabs(phi) / 5.0 / kDegPerRadApprox, &k, &p))
        return Outcome::Unplottable;
    pt.x = r * dlon * Interpolate(t.PL, k, p);
    // kHalfPi is the length of a quarter meridian on the unit sphere, so the pole, where PD is 1,
    // comes out at r times pi / 2.
    pt.y = r * Interpolate(t.PD, k, p) * kHalfPi;
    // The table is entered with the absolute latitude, so the southern sign is put back on y
    // alone.
    if (phi < 0)
        pt.y = -pt.y;
    return Outcome::Done;
}

Outcome Inverse(const Tables& t, double r, double lon0, PROJPOINT& pt) {
    const double x = pt.x, y = pt.y;
    const double sign = y < 0 ? -1.0 : 1.0;
    // y as a fraction of the pole's distance; taking it as proportional to latitude picks the
    // first band to try.
    const double yp = 2.0 * y / (kPi * r);
    double phiDeg = yp * 90.0;
    int k = static_cast<int>(std::fabs(phiDeg / 5.0) - kTruncGuard);
    if (k == 0)
        k = 1;
    if (k + 3 >= 21)
        return Outcome::Unplottable;
    for (;;) {
        const double u = t.PD[k + 2] - t.PD[k];
        const double c = (t.PD[k + 2] - 2.0 * t.PD[k + 1] + t.PD[k]) / u;
        const double s = 2.0 * (std::fabs(yp) - t.PD[k + 1]) / u;
        // An approximate inverse of the parabola, good enough as a start for Newton. For yp =
        // 0.1488, k = 2, c = 0 and s = p = 1.4 start at 17 degrees; the first step below moves to
        // 12.
        const double p = s * (1.0 - c * s * (1.0 - 2.0 * c * s));
        if (p < 0 && k != 1) {
            if (--k < 0)
                return Outcome::Unplottable;
            continue;
        }
        phiDeg = sign * std::min((p + k) * 5.0, 90.0); // the guess overshoots the pole near it
        break;
    }
    double p = 0;
    for (int pass = 0;; ++pass) {
        // A point that has not settled after kRefinePasses rounds is refused rather than returned
        // half refined.
        if (pass == kRefinePasses)
            return Outcome::Unplottable;
        if (!Band(std::fabs(phiDeg / 5.0), &k, &p))
            return Outcome::Unplottable;
        const double y1 = sign * r * Interpolate(t.PD, k, p) * kHalfPi;
        // Newton's step on the table's own slope (the mean slope of a degree
        // of latitude crawls near the poles, where the table flattens); a
        // step past the pole would leave the table, whose end the pole is.
        const double slope = r * kHalfPi * InterpolateSlope(t.PD, k, p) / 5.0;
        // Where the slope is not positive, the mean scale of pi r per 180 degrees takes its place,
        // so the division stays valid.
        const double step = slope > 0 ? (y1 - y) / slope : 180.0 * (y1 - y) / (kPi * r);
        phiDeg = std::clamp(phiDeg - step, -90.0, 90.0);
        if (std::fabs(y1 - y) <= kRefineTolerance)
            break;
    }
    pt.y = phiDeg * kDegPerRadApprox;
    // Divides by the parallel length at k and p, which belong to the latitude whose y has just met
    // the tolerance.
    pt.x = lon0 + (x / r) / Interpolate(t.PL, k, p);
    return Outcome::Done;
}

} // namespace

bool RobSterForward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const Tables t;
    const double r = work->MajorRadius, lon0 = work->Lon0;
    const bool wrap = work->bWrapLon;
    return ForEachPoint(work, points, count, kSource, __LINE__,
                        [&](PROJPOINT& p) { return Forward(t, r, lon0, wrap, p); });
}

bool RobSterInverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    // The inverse builds the same scaled tables as the forward; a change to the length scale must
    // reach both directions.
    const Tables t;
    const double r = work->MajorRadius, lon0 = work->Lon0;
    return ForEachPoint(work, points, count, kSource, __LINE__,
                        [&](PROJPOINT& p) { return Inverse(t, r, lon0, p); });
}

} // namespace Geoxform
