// Datum conversion: every point goes from the source datum to WGS 84 and
// from WGS 84 to the target datum, by the methods of the two records.
#include "DatumInternal.h"

#include <geoxform/Ellipsoid.h>
#include <geoxform/ProjError.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace Geoxform {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kOneSecond = 4.84813681109536e-06; // one arc-second in radians
constexpr EllipsoidType kWGS84 = 47;

#define DAT_ASSERT_FAILED() ProjAssertFailed("hvDatum", __LINE__)

bool IsUnplottable(const DATUMPOINT& p) {
    return p.x == kUnplottable || p.y == kUnplottable;
}

// The two ellipsoids and the signs that a record's direction gives.
struct Direction {
    double a, f;   // ellipsoid the points are on
    double aT, fT; // ellipsoid they go to
    double sign;   // +1 as stored, -1 reversed
};

// Reads the record's radius and flattening, so TakeEllipsoid must have filled them first. As
// stored, points go from the record's ellipsoid to WGS 84; reversed, the pair swaps and the sign
// turns negative.
Direction DirectionOf(const DATUM2WGS84& p) {
    const double aW = EllipsoidRadius(kWGS84);
    const double fW = EllipsoidFlattening(kWGS84);
    if (p.bReversed)
        return {aW, fW, p.MajorRadius, p.Flattening, -1.0};
    return {p.MajorRadius, p.Flattening, aW, fW, 1.0};
}

// Marks non-finite points unplottable; true when any point is unplottable.
bool MarkUnplottables(DATUMPOINT* points, int count) {
    bool any = false;
    for (int i = 0; i < count; ++i) {
        DATUMPOINT& p = points[i];
        // NaN equals nothing, so the later comparisons with kUnplottable would miss it unless it
        // is replaced here.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            p.x = kUnplottable;
            p.y = kUnplottable;
        }
        if (IsUnplottable(p))
            any = true;
    }
    return any;
}

bool IsUnplottableValue(double v) {
    return std::memcmp(&v, &kUnplottable, sizeof v) == 0;
}

} // namespace

// fmod keeps the sign, so results lie strictly between -360 and 360: 370 gives 10 and -190 stays
// -190. kUnplottable is a finite double and must be tested first, or it would be reduced to an
// ordinary angle.
double DatWrapLongitude(double x) {
    if (IsUnplottableValue(x))
        return x;
    if (!std::isfinite(x))
        return kUnplottable;
    return std::fmod(x, 360.0);
}

// Latitudes past a pole fold back: 100 gives 80 and -100 gives -80. The longitude is not turned to
// match.
double DatFoldLatitude(double y) {
    if (IsUnplottableValue(y))
        return y;
    if (!std::isfinite(y))
        return kUnplottable;
    const double r = std::fmod(y, 180.0);
    if (r > 90)
        return 180 - r;
    if (r < -90)
        return std::fabs(r) - 180;
    return r;
}

namespace {

void Normalize(DATUMPOINT* points, int count) {
    for (int i = 0; i < count; ++i) {
        points[i].x = DatWrapLongitude(points[i].x);
        points[i].y = DatFoldLatitude(points[i].y);
    }
}

} // namespace

// Shifts the angles directly, without passing through geocentric coordinates. The ellipsoid
// differences change sign through the swap in DirectionOf, so only the stored shifts and the prime
// meridian are multiplied by the sign.
bool DatMolodensky(const DATUM2WGS84* params, DATUMPOINT* points, int count) {
    const Direction d = DirectionOf(*params);
    const double dX = d.sign * params->dX, dY = d.sign * params->dY, dZ = d.sign * params->dZ;
    const double pm = d.sign * params->PrimeMeridian;
    const double a = d.a, f = d.f;
    const double dA = d.aT - a, dF = d.fT - f;
    const double e = std::sqrt(2 * f - f * f);
    const double e2 = e * e;
    const double b = (1 - f) * a;
    const double sin1 = std::sin(kOneSecond);
    for (int i = 0; i < count; ++i) {
        DATUMPOINT& p = points[i];
        if (IsUnplottable(p))
            continue;
        // The prime meridian is added before the shift and stays in the result: 2.5 turns 10 into
        // 12.5, and a reversed record takes it off again.
        const double lam = (p.x + pm) * kPi / 180;
        const double phi = p.y * kPi / 180;
        const double sp = std::sin(phi), cp = std::cos(phi);
        const double sl = std::sin(lam), cl = std::cos(lam);
        const double w = 1 - e2 * sp * sp;
        const double rn = a / std::pow(w, 0.5);
        const double rm = a * (1 - e2) / std::pow(w, 1.5);
        const double dPhi = (-dX * sp * cl - dY * sp * sl + dZ * cp + dA * rn * e2 * sp * cp / a +
                             dF * (rm * a / b + rn * b / a) * sp * cp) /
                            (rm * sin1);
        const double dLam = (-dX * sl + dY * cl) / (rn * cp * sin1);
        p.x = lam * 180 / kPi + dLam / 3600;
        p.y = phi * 180 / kPi + dPhi / 3600;
    }
    return true;
}

// One closed step from a starting angle u, without iteration; results are in radians. At the
// earth's centre r is 0 and the latitude becomes NaN, which the second marking pass in
// DatConvertDatum turns into an unplottable point.
void DatGeocentricToGeodetic(double a, double f, double X, double Y, double Z, double* lon, double* lat) {
    const double e2 = (2 - f) * f;
    const double p = std::sqrt(X * X + Y * Y);
    const double r = std::sqrt(p * p + Z * Z);
    *lon = std::atan2(Y, X);
    const double u = std::atan2(Z * ((1 - f) + e2 * a / r), p);
    const double su = std::sin(u), cu = std::cos(u);
    *lat = std::atan2((1 - f) * Z + e2 * a * su * su * su, (1 - f) * (p - e2 * a * cu * cu * cu));
}

// Goes through geocentric coordinates with height 0, and the height that results is dropped. The
// rotations are arc-seconds: 3600 becomes one degree, about 0.01745 radians.
bool DatBursaWolf(const DATUM2WGS84* params, DATUMPOINT* points, int count) {
    const Direction d = DirectionOf(*params);
    const double dX = d.sign * params->dX, dY = d.sign * params->dY, dZ = d.sign * params->dZ;
    const double pm = d.sign * params->PrimeMeridian;
    const double wX = d.sign * params->rX / 60 / 60 * kPi / 180;
    const double wY = d.sign * params->rY / 60 / 60 * kPi / 180;
    const double wZ = d.sign * params->rZ / 60 / 60 * kPi / 180;
    // Scale is in parts per million: 2 gives 1.000002. The reverse takes the reciprocal, while
    // shifts and rotations are only negated, so a round trip is close but not exact.
    const double s = params->bReversed ? 1 / (1 + params->Scale * 1e-6) : 1 + params->Scale * 1e-6;
    const double e2 = (2 - d.f) * d.f;
    for (int i = 0; i < count; ++i) {
        DATUMPOINT& p = points[i];
        if (IsUnplottable(p))
            continue;
        const double lam = (p.x + pm) * kPi / 180;
        const double phi = p.y * kPi / 180;
        const double sp = std::sin(phi);
        const double n = d.a / std::sqrt(1 - e2 * sp * sp);
        const double X = n * std::cos(phi) * std::cos(lam);
        const double Y = n * std::cos(phi) * std::sin(lam);
        const double Z = n * (1 - e2) * sp;
        // Small-angle rotation, with sines replaced by the angles and cosines by 1. A positive wZ
        // turns the point from X toward Y.
        const double X2 = dX + s * (X - wZ * Y + wY * Z);
        const double Y2 = dY + s * (wZ * X + Y - wX * Z);
        const double Z2 = dZ + s * (-wY * X + wX * Y + Z);
        double lon = 0, lat = 0;
        DatGeocentricToGeodetic(d.aT, d.fT, X2, Y2, Z2, &lon, &lat);
        p.x = lon * 180 / kPi;
        p.y = lat * 180 / kPi;
    }
    return true;
}

namespace {

bool UserMethodConvertible(int method) {
    return method == DATUM_NONE || method == DATUM_BURSA_WOLF || method == DATUM_MOLODENSKY;
}

void TakeEllipsoid(DATUM2WGS84& p) {
    if (p.Ellipsoid != 0) {
        p.MajorRadius = EllipsoidRadius(p.Ellipsoid);
        p.Flattening = EllipsoidFlattening(p.Ellipsoid);
    }
}

// Regression gets the type instead of the record, because its coefficients are found by type.
// NADCON types other than 232 and 233 pass through unshifted.
bool SourceStage(const DATUMXFORM& x, DATUMPOINT* points, int count) {
    switch (x.SourceParams.Method) {
    case DATUM_MOLODENSKY:
        return DatMolodensky(&x.SourceParams, points, count);
    case DATUM_BURSA_WOLF:
        return DatBursaWolf(&x.SourceParams, points, count);
    case DATUM_MRE:
        DatMultipleRegression(x.SourceType, points, count);
        return true;
    case DATUM_NADCON:
        if (x.SourceType == 232)
            return DatNadcon("conus", points, count);
        if (x.SourceType == 233)
            return DatNadcon("prvi", points, count);
        return true;
    case DATUM_NONE:
        return true;
    default:
        return DAT_ASSERT_FAILED();
    }
}

// Runs from WGS 84 outward. Regression and grid shifts have no inverse stage, so those methods
// fail here.
bool TargetStage(const DATUMXFORM& x, DATUMPOINT* points, int count) {
    switch (x.TargetParams.Method) {
    case DATUM_MOLODENSKY:
        return DatMolodensky(&x.TargetParams, points, count);
    case DATUM_BURSA_WOLF:
        return DatBursaWolf(&x.TargetParams, points, count);
    case DATUM_NONE:
        return true;
    default:
        return DAT_ASSERT_FAILED();
    }
}

// Brings every longitude into -180..180 and keeps the whole turns taken off.
void TakeOffTurns(DATUMPOINT* points, int count, double* offsets) {
    for (int i = 0; i < count; ++i) {
        double& x = points[i].x;
        if (x == kUnplottable)
            continue;
        // Longitudes were already reduced by Normalize, so one turn is enough: 190 becomes -170
        // with offset 360, while exactly -180 and 180 stay. Regression and grid stages subtract a
        // reference longitude, so 190 and -170 must look the same to them.
        if (x >= -360 && x < -180) {
            offsets[i] = -360;
            x += 360;
        } else if (x > 180 && x <= 360) {
            offsets[i] = 360;
            x -= 360;
        }
    }
}

void PutBackTurns(DATUMPOINT* points, int count, const double* offsets) {
    for (int i = 0; i < count; ++i)
        if (points[i].x != kUnplottable)
            points[i].x += offsets[i];
}

} // namespace

// Works on a local copy of the transform; only bUnplottables is written back to the handle. If a
// stage fails, the points may already be partly converted, so callers cannot reuse them as input.
bool DatConvertDatum(HDATUM datum, DATUMPOINT* points, int count) {
    if (!datum)
        return false;
    if (!points || count < 1)
        return DAT_ASSERT_FAILED();
    DATUMXFORM x;
    std::memcpy(&x, &datum->xform, sizeof x);
    if (x.SourceType < 0 || x.SourceType > 244 || x.TargetType < 0 || x.TargetType > 244)
        return DAT_ASSERT_FAILED();
    // The trailing () zeroes the array, which matters because TakeOffTurns writes no offset for
    // points already in range.
    std::unique_ptr<double[]> offsets(new (std::nothrow) double[static_cast<size_t>(count)]());
    if (!offsets)
        return DAT_ASSERT_FAILED();
    datum->xform.bUnplottables = 0;
    // The same built-in datum on both sides leaves the points untouched, even non-finite ones. Two
    // sides of type 0 may carry different records, so they go on.
    if (x.SourceType == x.TargetType && x.SourceType != 0)
        return true;
    const bool sourceFound = DatLookupParams(x.SourceType, &x.SourceParams, false);
    const bool targetFound = DatLookupParams(x.TargetType, &x.TargetParams, true);
    // Unreversed records lead toward WGS 84, so the target runs backward. A type 0 record that the
    // lookup does not find keeps its own flag.
    if (targetFound)
        x.TargetParams.bReversed = 1;
    if (!(sourceFound || x.SourceType == 0) || !(targetFound || x.TargetType == 0))
        return DAT_ASSERT_FAILED();
    if ((x.SourceType == 0 && !UserMethodConvertible(x.SourceParams.Method)) ||
        (x.TargetType == 0 && !UserMethodConvertible(x.TargetParams.Method)))
        return DAT_ASSERT_FAILED();
    TakeEllipsoid(x.SourceParams);
    TakeEllipsoid(x.TargetParams);
    if (MarkUnplottables(points, count))
        datum->xform.bUnplottables = 1;
    Normalize(points, count);
    TakeOffTurns(points, count, offsets.get());
    if (!SourceStage(x, points, count) || !TargetStage(x, points, count))
        return false;
    // Catches values that became non-finite in a stage. It runs before the turns are put back, so
    // that these points are skipped there.
    if (MarkUnplottables(points, count))
        datum->xform.bUnplottables = 1;
    PutBackTurns(points, count, offsets.get());
    Normalize(points, count);
    return true;
}

} // namespace Geoxform
