// What every projection formula unit shares: the four function types of a
// projection table row, the unplottable marker, the per-point loop with its
// argument checks, and the helpers of the common antimeridian rule.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstring>

#include <geoxform/ProjError.h>
#include <geoxform/Projection.h>

namespace Geoxform {

using ProjFormulaFunc = bool (*)(PROJDATA* work, PROJPOINT* points, int count);
using ProjInProjectionFunc = bool (*)(const PROJDATA* data, const PROJPOINT* point);
using ProjOffsetSplitFunc = bool (*)(const PROJDATA* data, const PROJPOINT* points, unsigned count,
                                     double* dx, double* dy);

struct ProjectionRow {
    const char* Name;
    unsigned Caps;
    ProjFormulaFunc Forward;
    ProjFormulaFunc Inverse;
    ProjInProjectionFunc InProjection;
    ProjOffsetSplitFunc OffsetSplit;
};

// One row per ProjType 0..28 (ProjectionTable.cpp).
extern const ProjectionRow ProjectionTable[kNumProjections];

namespace formula {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kHalfPi = 1.5707963267948966;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kQuarterPi = 0.7853981633974483;
inline constexpr double kDegToRad = kPi / 180.0;
inline constexpr double kRadToDeg = 180.0 / kPi;
// Tolerances and stand-ins that are single-precision quantities.
inline constexpr double kFloatEps = 1.1920928955078125e-7;
inline constexpr double kFloatEps10 = 1.1920928955078125e-6;
inline constexpr double kFloatMax = 3.4028234663852886e+38;
inline constexpr int kMaxPasses = 500;
// Iterative latitudes run until two estimates agree to this (radians, a
// twentieth of a micrometre on the ground) and return the newest one.
inline constexpr double kConverged = 1e-12;

inline bool IsUnplottable(const PROJPOINT& p) {
    return p.x == DBL_MAX || p.y == DBL_MAX;
}

inline void MarkUnplottable(PROJPOINT& p) {
    p.x = DBL_MAX;
    p.y = DBL_MAX;
}

// What a formula made of one point.
enum class Outcome { Done, Unplottable, Assertion };

// Runs the point formula over the array under the shared contract: a null
// record fails silently, null points or a count below 1 are an assertion,
// unplottable points are skipped, points that cannot be converted are marked
// and set iResult, and an assertion in the loop fails the call.
template <class PointFormula>
bool ForEachPoint(PROJDATA* work, PROJPOINT* points, int count, const char* source, int line,
                  PointFormula&& convert) {
    if (!work)
        return false;
    if (!points || count < 1)
        return ProjAssertFailed(source, line);
    for (int i = 0; i < count; ++i) {
        PROJPOINT& p = points[i];
        if (IsUnplottable(p))
            continue;
        switch (convert(p)) {
        case Outcome::Done:
            break;
        case Outcome::Unplottable:
            MarkUnplottable(p);
            work->iResult = 1;
            break;
        case Outcome::Assertion:
            return ProjAssertFailed(source, line);
        }
    }
    return true;
}

// The common antimeridian rule around the meridian `centre` (degrees).
bool CommonOffsetSplit(double centre, const PROJPOINT* points, unsigned count, double* dx, double* dy);
// The rule of projections that never split.
bool NoOffsetSplit(const PROJDATA* data, const PROJPOINT* points, unsigned count, double* dx, double* dy);

// Longitude window test centre-half < lon < centre+half.
inline bool LonWithin(double lon, double centre, double half) {
    return centre - half < lon && lon < centre + half;
}

// Angular distance cosine of (lat, lon) from the centre (lat1, lon0), radians.
inline double CosC(double sinLat1, double cosLat1, double lat, double dlon) {
    return sinLat1 * std::sin(lat) + cosLat1 * std::cos(lat) * std::cos(dlon);
}

// ---- the in-projection tests and antimeridian rules the table names --------
// A projection's row picks the domain and split rule of its kind; the widths
// are whole degrees.

// Every point.
bool AnyPoint(const PROJDATA* data, const PROJPOINT* point);
// Lon0 - Half < lon < Lon0 + Half.
template <int Half> bool WithinOfLon0(const PROJDATA* data, const PROJPOINT* point) {
    return data && point && LonWithin(point->x, data->Lon0, Half);
}
// -Half < lon < Half, for a projection always centred on the meridian 0.
template <int Half> bool WithinOfMeridian0(const PROJDATA* data, const PROJPOINT* point) {
    return data && point && LonWithin(point->x, 0.0, Half);
}
// The cylinder's sheet: Lon0 - 180 < lon < Lon0 + 180 and -90 < lat < 90.
bool CylinderSheet(const PROJDATA* data, const PROJPOINT* point);
// The hemisphere centred on (Lat0, Lon0).
bool HemisphereOfLat0(const PROJDATA* data, const PROJPOINT* point);
// Within Degrees of arc of (Lat1, Lon0).
template <int Degrees> bool WithinArcOfLat1(const PROJDATA* data, const PROJPOINT* point) {
    if (!data || !point)
        return false;
    const double lat1 = data->Lat1 * kDegToRad;
    return CosC(std::sin(lat1), std::cos(lat1), point->y * kDegToRad, (point->x - data->Lon0) * kDegToRad) >=
           std::cos(Degrees * kDegToRad);
}
// Lon0 and Lat0 each +- Half.
template <int Half> bool WithinOfLon0Lat0(const PROJDATA* data, const PROJPOINT* point) {
    return data && point && LonWithin(point->x, data->Lon0, Half) && LonWithin(point->y, data->Lat0, Half);
}
// Lon0 +- Half, and the latitude within Half of both Lat1 and Lat2.
template <int Half> bool WithinOfLon0Lat1Lat2(const PROJDATA* data, const PROJPOINT* point) {
    return data && point && LonWithin(point->x, data->Lon0, Half) && LonWithin(point->y, data->Lat1, Half) &&
           LonWithin(point->y, data->Lat2, Half);
}

// The common split rule around Lon0, and around the meridian 0.
bool SplitAboutLon0(const PROJDATA* data, const PROJPOINT* points, unsigned count, double* dx, double* dy);
bool SplitAboutMeridian0(const PROJDATA* data, const PROJPOINT* points, unsigned count, double* dx,
                         double* dy);

inline double WrapPi(double d) {
    if (d < -kPi)
        d += kTwoPi;
    if (d > kPi)
        d -= kTwoPi;
    return d;
}

inline double Clamp1(double v) {
    return v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v);
}

// asin(num / den) for |num| <= den, without the loss of an arc sine of a
// rounded quotient next to +-1 (a metre at the pole).
inline double AsinOf(double num, double den) {
    if (num >= den)
        return kHalfPi;
    if (num <= -den)
        return -kHalfPi;
    return std::atan2(num, std::sqrt((den - num) * (den + num)));
}

// acos(|num| / den): how far short of a right angle, exact where it is small.
inline double AcosOf(double num, double den) {
    num = std::fabs(num);
    if (num >= den)
        return 0.0;
    return std::atan2(std::sqrt((den - num) * (den + num)), num);
}

// w - sin w, by its series where the difference would cancel.
inline double WMinusSin(double w) {
    if (std::fabs(w) > 0.1)
        return w - std::sin(w);
    const double w2 = w * w;
    return w * w2 / 6.0 * (1.0 - w2 / 20.0 * (1.0 - w2 / 42.0 * (1.0 - w2 / 72.0 * (1.0 - w2 / 110.0))));
}

// 1 - sin |phi|, exact near the poles.
inline double OneMinusSinAbs(double phi) {
    const double h = std::sin((kHalfPi - std::fabs(phi)) / 2.0);
    return 2.0 * h * h;
}

// The root v >= 0 of g(v) = target by Newton's method from `start`, for a g
// that grows from 0 at v = 0 with the slope `slope` (the near-pole forms of
// the pseudocylindricals' angle equations, solved for the angle's distance
// from its pole value so that no difference of nearly equal numbers is taken).
template <class G, class Slope> double SolveFromPole(G&& g, Slope&& slope, double target, double start) {
    double v = start;
    for (int pass = 0; pass < 60; ++pass) {
        const double d = slope(v);
        if (!(d > 0.0))
            break;
        const double step = (g(v) - target) / d;
        v = std::max(0.0, v - step);
        if (!(std::fabs(step) > 1e-15 * v))
            break;
    }
    return v;
}

// The latitude of the point at angular distance c from the centre (lat1) of
// an azimuthal projection, in the direction of the plane point (x, y) at
// rho from the origin: the arc tangent of the point's height over its
// distance from the axis, exact at the poles where the arc sine is not.
inline double AzimuthalLatitude(double sinLat1, double cosLat1, double sinC, double cosC, double x, double y,
                                double rho) {
    const double height = rho * cosC * sinLat1 + y * sinC * cosLat1;
    return std::atan2(height, std::hypot(rho * cosLat1 * cosC - y * sinLat1 * sinC, x * sinC));
}

inline double Eccentricity(double f) {
    return std::sqrt(2.0 * f - f * f);
}

// Meridian distance, a (c0 phi - c1 sin 2phi + c2 sin 4phi - c3 sin 6phi +
// c4 sin 8phi), by Helmert's series in the third flattening n: the series in
// e^2 that stops at e^6 is a centimetre short at high latitudes, and the
// footpoint latitude that inverts it is already a series in n.
struct MeridianSeries {
    double c0, c1, c2, c3, c4;
    explicit MeridianSeries(double e2) {
        const double root = std::sqrt(1.0 - e2), n = (1.0 - root) / (1.0 + root);
        const double n2 = n * n, n3 = n2 * n, n4 = n3 * n;
        c0 = (1.0 + n2 / 4.0 + n4 / 64.0) / (1.0 + n);
        c1 = c0 * (3.0 * n / 2.0 - 9.0 * n3 / 16.0);
        c2 = c0 * (15.0 * n2 / 16.0 - 15.0 * n4 / 32.0);
        c3 = c0 * (35.0 * n3 / 48.0);
        c4 = c0 * (315.0 * n4 / 512.0);
    }
    double operator()(double a, double phi) const {
        return a * (c0 * phi - c1 * std::sin(2.0 * phi) + c2 * std::sin(4.0 * phi) -
                    c3 * std::sin(6.0 * phi) + c4 * std::sin(8.0 * phi));
    }
    // d(M/a)/dphi.
    double Slope(double phi) const {
        return c0 - 2.0 * c1 * std::cos(2.0 * phi) + 4.0 * c2 * std::cos(4.0 * phi) -
               6.0 * c3 * std::cos(6.0 * phi) + 8.0 * c4 * std::cos(8.0 * phi);
    }
};

// Footpoint latitude of the rectifying latitude mu.
double FootpointLatitude(double e2, double mu);
// Geodetic latitude of a conformal latitude (eighth-order series).
double ConformalToGeodetic(double e, double chi);

} // namespace formula

// The two functions of every projection unit; its domain and split rule are
// shared ones, named in the projection table.
#define GEOXFORM_DECLARE_PROJECTION(prefix)                                                                  \
    bool prefix##Forward(PROJDATA* work, PROJPOINT* points, int count);                                      \
    bool prefix##Inverse(PROJDATA* work, PROJPOINT* points, int count)

GEOXFORM_DECLARE_PROJECTION(Merc);
GEOXFORM_DECLARE_PROJECTION(Miller);
GEOXFORM_DECLARE_PROJECTION(EquiCyl);
GEOXFORM_DECLARE_PROJECTION(Cassini);
GEOXFORM_DECLARE_PROJECTION(TMerc);
GEOXFORM_DECLARE_PROJECTION(UTM);
GEOXFORM_DECLARE_PROJECTION(Hotine);
GEOXFORM_DECLARE_PROJECTION(OMerc);
GEOXFORM_DECLARE_PROJECTION(Albers);
GEOXFORM_DECLARE_PROJECTION(Lambert);
GEOXFORM_DECLARE_PROJECTION(EquiCon);
GEOXFORM_DECLARE_PROJECTION(Polycon);
GEOXFORM_DECLARE_PROJECTION(Bonne);
GEOXFORM_DECLARE_PROJECTION(Azimuth);
GEOXFORM_DECLARE_PROJECTION(Gnom);
GEOXFORM_DECLARE_PROJECTION(LamAEA);
GEOXFORM_DECLARE_PROJECTION(Ortho);
GEOXFORM_DECLARE_PROJECTION(Polar);
GEOXFORM_DECLARE_PROJECTION(Sinus);
GEOXFORM_DECLARE_PROJECTION(Molle);
GEOXFORM_DECLARE_PROJECTION(Eckert4);
GEOXFORM_DECLARE_PROJECTION(Eckert6);
GEOXFORM_DECLARE_PROJECTION(Robin);
GEOXFORM_DECLARE_PROJECTION(RobSter);
GEOXFORM_DECLARE_PROJECTION(VanDer);

} // namespace Geoxform

namespace Geoxform::formula {

// Auxiliary functions of the ellipsoidal conics.
inline double ConicM(double e, double phi) {
    const double s = std::sin(phi);
    return std::cos(phi) / std::sqrt(1.0 - e * e * s * s);
}

inline double ConicT(double e, double phi) {
    const double es = e * std::sin(phi);
    return std::tan(kQuarterPi - phi / 2.0) / std::pow((1.0 - es) / (1.0 + es), e / 2.0);
}

inline double ConicQ(double e, double phi) {
    const double s = std::sin(phi), es = e * s;
    return (1.0 - e * e) * (s / (1.0 - es * es) - (1.0 / (2.0 * e)) * std::log((1.0 - es) / (1.0 + es)));
}

} // namespace Geoxform::formula
