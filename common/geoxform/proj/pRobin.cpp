// Robinson, from its table of parallel lengths and distances; always centred
// on the meridian 0.
#include "ProjFormula.h"

namespace Geoxform {

using namespace formula;

namespace {

constexpr const char* kSource = "pRobin";
// The table constants are single-precision quantities.
constexpr double kRowsPerRadian = static_cast<float>(11.459156);
// Five degrees in radians, the reciprocal of kRowsPerRadian. The two must stay matched, as one
// picks the row and the other measures the distance from its start.
constexpr double kRowStep = static_cast<float>(0.08726646);
constexpr double kXScale = static_cast<float>(0.8487);
constexpr double kYScale = static_cast<float>(1.3523);
constexpr double kDegPerRad = 57.29577951308232;
constexpr double kRadPerDeg = 0.017453292519943295;
// Row 18 is the pole. Its cubics are constants, so it closes band 17 and is not a band of its own.
constexpr int kLastRow = 18;
// In degrees, the unit of the cubics' argument.
constexpr double kNewtonStep = 1e-8;
constexpr int kNewtonPasses = 100; // beyond this the point is unplottable

// The coefficients are stored in single precision, but the argument is a double, so the nested
// evaluation runs in double precision.
struct Cubic {
    float c0, c1, c2, c3;
    double operator()(double d) const { return c0 + d * (c1 + d * (c2 + d * c3)); }
};

struct RobinsonRow {
    Cubic X; // parallel length
    Cubic Y; // parallel distance
};

// One row per 5 degrees of latitude; a value d degrees past the row's
// latitude is c0 + d (c1 + d (c2 + d c3)).
const RobinsonRow kTable[kLastRow + 1] = {
    {{1.0f, -5.67239008e-12f, -7.15510978e-05f, 3.11027998e-06f},
     {0.0f, 0.0124000004f, 3.72529008e-10f, 1.15484e-09f}},
    {{0.998600006f, -0.000482241012f, -2.48969991e-05f, -1.33093999e-06f},
     {0.061999999f, 0.0124001f, 1.76951005e-08f, -5.92320992e-09f}},
    {{0.995400012f, -0.000831031008f, -4.48610008e-05f, -9.8658802e-07f},
     {0.123999998f, 0.0123998001f, -7.09667987e-08f, 2.25752999e-08f}},
    {{0.99000001f, -0.00135362998f, -5.96598002e-05f, 3.67748999e-06f},
     {0.186000004f, 0.0124008004f, 2.66916999e-07f, -8.44523029e-08f}},
    {{0.982200027f, -0.00167441997f, -4.49749996e-06f, -5.72393992e-06f},
     {0.247999996f, 0.0123971002f, -9.99682015e-07f, 3.15568997e-07f}},
    {{0.97299999f, -0.00214868993f, -9.03565015e-05f, 1.88766993e-08f},
     {0.310000002f, 0.0124108f, 3.73349008e-06f, -1.1779e-06f}},
    {{0.959999979f, -0.00305083999f, -9.00731975e-05f, 1.64869004e-06f},
     {0.372000009f, 0.0123597998f, -1.39350004e-05f, 4.39587984e-06f}},
    {{0.942700028f, -0.00382791995f, -6.53427996e-05f, -2.61493005e-06f},
     {0.433999985f, 0.0125500998f, 5.20034009e-05f, -1.00051002e-05f}},
    {{0.921599984f, -0.00467746984f, -0.000104566003f, 4.81220013e-06f},
     {0.496800005f, 0.0123198004f, -9.80734985e-05f, 9.22396976e-06f}},
    {{0.896200001f, -0.00536222011f, -3.23833992e-05f, -5.43445003e-06f},
     {0.557099998f, 0.0120307999f, 4.02857004e-05f, -5.29010003e-06f}},
    {{0.867900014f, -0.00609363988f, -0.000113900001f, 3.32520995e-06f},
     {0.617600024f, 0.0120369f, -3.9066199e-05f, 7.36116988e-07f}},
    {{0.834999979f, -0.00698324991f, -6.40219005e-05f, 9.34581976e-07f},
     {0.676900029f, 0.0117015f, -2.80246004e-05f, -8.54282973e-07f}},
    {{0.798600018f, -0.0075533702f, -5.00038004e-05f, 9.35532e-07f},
     {0.734600008f, 0.0113572003f, -4.08388987e-05f, -5.18524018e-07f}},
    {{0.7597f, -0.00798324961f, -3.59715996e-05f, -2.27604005e-06f},
     {0.790300012f, 0.0109099001f, -4.8616901e-05f, -1.07180006e-06f}},
    {{0.718599975f, -0.00851366017f, -7.01120007e-05f, -8.63072e-06f},
     {0.843500018f, 0.0103433002f, -6.46933986e-05f, 5.36384004e-09f}},
    {{0.673200011f, -0.00986209046f, -0.000199571994f, 1.91977997e-05f},
     {0.893599987f, 0.00969679002f, -6.46128974e-05f, -8.54894006e-06f}},
    {{0.621299982f, -0.0104179997f, 8.83948014e-05f, 6.24031009e-06f},
     {0.939400017f, 0.00840948988f, -0.000192847001f, -4.21023014e-06f}},
    {{0.5722f, -0.00906600989f, 0.000181998999f, 6.24033009e-06f},
     {0.976100028f, 0.0061652502f, -0.000256000989f, -4.21021014e-06f}},
    {{0.532199979f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}},
};

// Longitude is used as it comes, being measured from meridian 0. Latitude 12 degrees gives i = 2
// and d = 2, from which X is about 0.9936 and Y 0.1488; the scales and r then make the
// coordinates.
Outcome Forward(double r, PROJPOINT& p) {
    const double lam = p.x, phi = p.y, aphi = std::fabs(phi);
    int i = static_cast<int>(std::floor(aphi * kRowsPerRadian));
    // The pole itself would select row 18; holding i at 17 evaluates it as the end of the last
    // band, with d = 5. It also keeps the index inside the table for larger latitudes.
    if (i > 17)
        i = 17;
    // The cubics expect degrees past the row's start, while aphi and the row step are in radians.
    const double d = (aphi - i * kRowStep) * kDegPerRad;
    p.x = r * kXScale * lam * kTable[i].X(d);
    p.y = r * kYScale * kTable[i].Y(d);
    // The rows cover one hemisphere only; x is the same on both sides of the equator, so just y
    // changes sign.
    if (phi < 0)
        p.y = -p.y;
    return Outcome::Done;
}

// The fraction t (in degrees of the 5-degree band) where row i's parallel
// distance reaches m; false when Newton does not settle.
bool SolveBand(int i, double m, double* t) {
    const Cubic& y = kTable[i].Y;
    const double offset = y.c0 - m;
    // Linear interpolation between this row and the next gives the start, which is why i must stay
    // below kLastRow. For m = 0.1488 in row 2 it is 5 * 0.0248 / 0.062 = 2 degrees, already the
    // answer to within rounding.
    double estimate = 5.0 * (m - y.c0) / (kTable[i + 1].Y.c0 - y.c0);
    for (int pass = 0; pass < kNewtonPasses; ++pass) {
        // The cubic minus m, with the constant part taken together in offset; the next line is its
        // derivative, and their quotient the Newton step.
        const double value = offset + estimate * (y.c1 + estimate * (y.c2 + estimate * y.c3));
        const double slope = y.c1 + estimate * (2.0 * y.c2 + 3.0 * y.c3 * estimate);
        const double step = value / slope;
        estimate -= step;
        // The step is applied before it is tested, so the estimate handed back includes the last
        // correction. t is written only on success.
        if (std::fabs(step) < kNewtonStep) {
            *t = estimate;
            return true;
        }
    }
    return false;
}

Outcome Inverse(double r, PROJPOINT& p) {
    const double x = p.x, y = p.y;
    // Longitude times the parallel's relative length. The length is known only after the latitude
    // is found, so the division by X comes last.
    const double u = (x / r) / kXScale;
    const double m = std::fabs(y / r) / kYScale;
    if (m > 1.000001) {
        p.x = 0.0;
        p.y = 0.0;
        return Outcome::Done;
    }
    // From here up to the limit above, m is taken as the pole, which allows for rounding in y. The
    // pole is drawn as a line of relative length 0.5322, so a longitude can still be recovered.
    if (m >= 1.0) {
        const double c0 = kTable[kLastRow].X.c0;
        if (c0 == 0.0)
            return Outcome::Unplottable;
        p.y = y < 0 ? -kHalfPi : kHalfPi;
        p.x = u / c0;
        return Outcome::Done;
    }
    // The guess assumes evenly spaced rows, which they are not near the pole, and the two loops
    // correct it. For m = 0.95 it gives 17, but row 17 starts at 0.9761, so i drops to 16.
    int i = static_cast<int>(std::floor(18.0 * m));
    while (i > 0 && m < kTable[i].Y.c0)
        --i;
    // The bound keeps i at 17 or less, because SolveBand reads row i + 1.
    while (i < kLastRow - 1 && m >= kTable[i + 1].Y.c0)
        ++i;
    double t = 0;
    if (!SolveBand(i, m, &t))
        return Outcome::Unplottable;
    // The forward measures d from the row's start at i times the
    // single-precision step; reading it back from 5 i degrees put the rows
    // near the poles 2.5e-6 degrees off.
    double phi = i * kRowStep + t * kRadPerDeg;
    if (y < 0)
        phi = -phi;
    // Uses the same row and the same distance t as the latitude, so this division undoes the
    // forward's multiplication by X.
    p.x = u / kTable[i].X(t);
    p.y = phi;
    return Outcome::Done;
}

} // namespace

bool RobinForward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const double r = work->MajorRadius;
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) { return Forward(r, p); });
}

bool RobinInverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    // Only the radius is taken from the working data; both directions ignore its centre fields.
    const double r = work->MajorRadius;
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) { return Inverse(r, p); });
}

} // namespace Geoxform
