// Helpers shared by the projection formula units.
#include "ProjFormula.h"

#include <algorithm>

namespace Geoxform::formula {

// Supplies the domain tests, split offsets and latitude series that projection units share. The
// split helpers work in degrees: they take the extreme longitudes of an object and, when it
// reaches 180 degrees from the centre, return true with a 360-degree shift in dx, leaving dy at
// zero. The two latitude series work in radians.
bool CommonOffsetSplit(double centre, const PROJPOINT* points, unsigned count, double* dx, double* dy) {
    if (!points || !dx || !dy || count == 0)
        return false;
    *dx = 0.0;
    *dy = 0.0;
    double lo = points[0].x, hi = points[0].x;
    for (unsigned i = 1; i < count; ++i) {
        lo = std::min(lo, points[i].x);
        hi = std::max(hi, points[i].x);
    }
    // The limit itself counts as crossing. With centre 0 and lo = -190 the shift of 360 brings
    // that point to 170. This side is tested first, so an object reaching past both limits gets
    // the positive shift.
    if (lo <= centre - 180.0) {
        *dx = 360.0;
        return true;
    }
    if (hi >= centre + 180.0) {
        *dx = -360.0;
        return true;
    }
    return false;
}

// For projections with no seam: the result is always false, but valid arguments still get both
// offsets zeroed.
bool NoOffsetSplit(const PROJDATA* data, const PROJPOINT* points, unsigned count, double* dx, double* dy) {
    if (!data || !points || !dx || !dy || count == 0)
        return false;
    *dx = 0.0;
    *dy = 0.0;
    return false;
}

bool AnyPoint(const PROJDATA* data, const PROJPOINT* point) {
    return data && point;
}

// The poles are excluded by strict comparisons, while longitude may lie up to 180 degrees either
// side of Lon0.
bool CylinderSheet(const PROJDATA* data, const PROJPOINT* point) {
    return data && point && LonWithin(point->x, data->Lon0, 180.0) && -90.0 < point->y && point->y < 90.0;
}

bool HemisphereOfLat0(const PROJDATA* data, const PROJPOINT* point) {
    if (!data || !point)
        return false;
    // The record and the point are in degrees here, unlike in the per-point formulas, so both are
    // converted first. A cosine of zero or more means at most 90 degrees from the centre.
    const double lat0 = data->Lat0 * kDegToRad;
    return CosC(std::sin(lat0), std::cos(lat0), point->y * kDegToRad, (point->x - data->Lon0) * kDegToRad) >=
           0.0;
}

bool SplitAboutLon0(const PROJDATA* data, const PROJPOINT* points, unsigned count, double* dx, double* dy) {
    return data && CommonOffsetSplit(data->Lon0, points, count, dx, dy);
}

bool SplitAboutMeridian0(const PROJDATA* data, const PROJPOINT* points, unsigned count, double* dx,
                         double* dy) {
    return data && CommonOffsetSplit(0.0, points, count, dx, dy);
}

// Turns a rectifying latitude mu into a geodetic one by a series in e1, cut off after the fourth
// power. For e2 = 0.0067, e1 is about 0.00168, so the terms shrink fast; for e2 = 0 the result is
// mu itself.
double FootpointLatitude(double e2, double mu) {
    const double root = std::sqrt(1.0 - e2);
    const double e1 = (1.0 - root) / (1.0 + root);
    const double e1_2 = e1 * e1, e1_3 = e1_2 * e1, e1_4 = e1_3 * e1;
    return mu + (3.0 * e1 / 2.0 - 27.0 * e1_3 / 32.0) * std::sin(2.0 * mu) +
           (21.0 * e1_2 / 16.0 - 55.0 * e1_4 / 32.0) * std::sin(4.0 * mu) +
           (151.0 * e1_3 / 96.0) * std::sin(6.0 * mu) + (1097.0 * e1_4 / 512.0) * std::sin(8.0 * mu);
}

// Takes the eccentricity e, not its square as FootpointLatitude does. With e = 0 every correction
// vanishes and chi comes back unchanged.
double ConformalToGeodetic(double e, double chi) {
    const double e2 = std::pow(e, 2.0), e4 = std::pow(e, 4.0), e6 = std::pow(e, 6.0), e8 = std::pow(e, 8.0);
    return chi + (e2 / 2.0 + 5.0 * e4 / 24.0 + e6 / 12.0 + 13.0 * e8 / 360.0) * std::sin(2.0 * chi) +
           (7.0 * e4 / 48.0 + 29.0 * e6 / 240.0 + 811.0 * e8 / 11520.0) * std::sin(4.0 * chi) +
           (7.0 * e6 / 120.0 + 81.0 * e8 / 1120.0) * std::sin(6.0 * chi) +
           (4279.0 * e8 / 161280.0) * std::sin(8.0 * chi);
}

} // namespace Geoxform::formula
