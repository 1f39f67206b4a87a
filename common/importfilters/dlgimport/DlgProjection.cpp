// Digital Line Graph coordinates: the file's internal coordinates to map
// coordinates, and on request the filter's own inverse Universal Transverse
// Mercator and Albers equal-area conic projections on Clarke 1866 (UTM) or
// the file's ellipsoid (Albers) to longitude and latitude in degrees.
#include <cmath>
#include <cstdlib>

#include "DlgImport.h"

namespace dlg {

namespace {

// Clarke 1866 and the series terms of the UTM inverse.
constexpr double kUtmA = 6378206.4;
constexpr double kUtmE2 = 0.006768657997291184;
constexpr double kUtmOneMinusE2 = 0.9932313420027088;
constexpr double kUtmEp2 = 0.006814784945915172;
// The squares and cubes of kUtmE2 are kept as constants; a change of ellipsoid has to touch kUtmA,
// kUtmE2 and the terms derived from them together.
constexpr double kUtmE4 = 4.58147310842939e-05;
constexpr double kUtmE6 = 3.1010424594745087e-07;
constexpr double kUtmE1Cubed = 4.894951118679542e-09;
constexpr double kUtmJ1 = 0.002546869394350321;
constexpr double kUtmJ2 = 3.7838151523802263e-06;
constexpr double kUtmM0 = 0;
constexpr double kUtmK0 = 0.9996;
// The reciprocal of kUtmK0, so the two must change together.
constexpr double kUtmInverseK0 = 1.0004001600640255;
constexpr double kUtmFalseEasting = 500000;
constexpr double kSouthernFalseNorthing = 10000000;
constexpr double kUtmDegrees = 57.29577950560105;
// The reciprocal of the 0.017453292 that UnpackAngle multiplies by, so an origin longitude from
// the header comes back to the same number of degrees.
constexpr double kAlbersDegrees = 57.29578121995553;
constexpr int kAlbersSteps = 20;
constexpr double kAlbersTolerance = 1e-12;

// The radius of the parallel at phi, in units of the major axis.
double M(double e2, double phi) {
    const double s = std::sin(phi);
    return std::cos(phi) / std::sqrt(1 - e2 * s * s);
}

// The equal-area latitude function. It divides by e, so e must not be 0; StoreAlbers puts Clarke
// 1866 in place of a zero eccentricity.
double Q(double e2, double e, double phi) {
    const double s = std::sin(phi);
    return (1 - e2) * (s / (1 - e2 * s * s) - (1 / (2 * e)) * std::log((1 - e * s) / (1 + e * s)));
}

} // namespace

void DlgDeriveUtm(DlgImportContext* c) {
    const int zone = std::abs(c->zone);
    // The central meridian, built in packed form: zone 10 gives -(183 - 60) * 1000000 =
    // -123000000, which unpacks to 123 degrees west. The sign of the zone marks the hemisphere and
    // plays no part here.
    c->utmLon0 = UnpackAngle(-(183.0 - 6.0 * zone) * 1000000.0);
}

// Works out the constants that DlgAlbersInverse uses for each point, so it has to run after
// StoreAlbers and before the first point is converted.
void DlgDeriveAlbers(DlgImportContext* c) {
    DlgAlbers& a = c->albers;
    a.e = std::sqrt(a.e2);
    const double m1 = M(a.e2, a.lat1), m2 = M(a.e2, a.lat2);
    const double q0 = Q(a.e2, a.e, a.lat0), q1 = Q(a.e2, a.e, a.lat1), q2 = Q(a.e2, a.e, a.lat2);
    a.n = (m1 * m1 - m2 * m2) / (q2 - q1);
    a.C = m1 * m1 + a.n * q1;
    a.rho0 = a.a * std::sqrt(a.C - a.n * q0) / a.n;
}

void DlgUtmInverse(const DlgImportContext* c, double& x, double& y) {
    // A negative zone lies in the south, where northings count up from 10000000 below the equator.
    const double northing = c->zone < 0 ? y - kSouthernFalseNorthing : y;
    const double mu =
        (northing * kUtmInverseK0 + kUtmM0) / (kUtmA * (1 - kUtmE2 / 4 - 3 * kUtmE4 / 64 - 5 * kUtmE6 / 256));
    // The footpoint latitude: the point on the central meridian with this northing. The
    // corrections below start from it.
    const double phi1 = mu + kUtmJ1 * std::sin(2 * mu) + kUtmJ2 * std::sin(4 * mu) +
                        (151.0 / 96.0) * kUtmE1Cubed * std::sin(6 * mu);
    const double s = std::sin(phi1), co = std::cos(phi1), t = std::tan(phi1);
    const double c1 = kUtmEp2 * co * co;
    const double t1 = t * t;
    const double w = 1 - kUtmE2 * s * s;
    const double n1 = kUtmA / std::sqrt(w);
    const double r1 = kUtmA * kUtmOneMinusE2 / std::pow(w, 1.5);
    // The distance from the central meridian in radii. An easting of 500000 gives 0, which leaves
    // phi1 and the central meridian unchanged.
    const double d = (x - kUtmFalseEasting) / (n1 * kUtmK0);
    const double d2 = d * d, d3 = d2 * d, d4 = d2 * d2, d5 = d4 * d, d6 = d4 * d2;
    const double phi =
        phi1 -
        (n1 * t / r1) * (d2 / 2 - (5 + 3 * t1 + 10 * c1 - 4 * c1 * c1 - 9 * kUtmEp2) * d4 / 24 +
                         (61 + 90 * t1 + 298 * c1 + 45 * t1 * t1 - 252 * kUtmEp2 - 3 * c1 * c1) * d6 / 720);
    const double lambda =
        c->utmLon0 + (d - (1 + 2 * t1 + c1) * d3 / 6 +
                      (5 - 2 * c1 + 28 * t1 - 3 * c1 * c1 + 8 * kUtmEp2 + 24 * t1 * t1) * d5 / 120) /
                         co;
    x = lambda * kUtmDegrees;
    y = phi * kUtmDegrees;
}

// The latitude step is repeated from asin(q / 2) until it settles: one
// step alone leaves the latitude some 4e-4 degrees off in mid latitudes.
void DlgAlbersInverse(const DlgImportContext* c, double& x, double& y) {
    const DlgAlbers& a = c->albers;
    const double xp = x - a.falseEasting;
    const double yp = a.rho0 - (y - a.falseNorthing);
    const double rho2 = xp * xp + yp * yp;
    // Inverts the radius formula of DlgDeriveAlbers: rho squared gives back q, from which the
    // latitude is found.
    const double q = (a.C - rho2 * a.n * a.n / (a.a * a.a)) / a.n;
    // With a negative n both arguments change sign, so that the angle is still measured from the
    // central meridian.
    const double theta = a.n < 0 ? std::atan2(-xp, -yp) : std::atan2(xp, yp);
    double phi = std::asin(q / 2);
    for (int i = 0; i < kAlbersSteps; ++i) {
        const double s = std::sin(phi);
        const double w = 1 - a.e2 * s * s;
        const double next =
            phi + (w * w / (2 * std::cos(phi))) *
                      (q / (1 - a.e2) - s / w + (1 / (2 * a.e)) * std::log((1 - a.e * s) / (1 + a.e * s)));
        const bool settled = std::fabs(next - phi) < kAlbersTolerance;
        phi = next;
        // If q is beyond what asin accepts, phi is not a number and would never settle, so the
        // loop ends at once.
        if (settled || !std::isfinite(phi))
            break;
    }
    x = (a.lon0 + theta / a.n) * kAlbersDegrees;
    y = phi * kAlbersDegrees;
}

void DlgTransformPoints(const DlgImportContext* c, double* points, size_t count) {
    const double a1 = c->transform[0], a2 = c->transform[1], a3 = c->transform[2], a4 = c->transform[3];
    const bool lonLat = (c->options & kLonLat) != 0;
    for (size_t i = 0; i < count; ++i) {
        double& x = points[2 * i];
        double& y = points[2 * i + 1];
        // Both results are taken before either is stored, because x and y refer to the point being
        // overwritten. With a1 = 2, a2 = 0 and a3 = 500000, an x of 100 becomes 500200.
        const double X = a1 * x + a2 * y + a3;
        const double Y = a1 * y - a2 * x + a4;
        x = X;
        y = Y;
        if (!lonLat)
            continue;
        // The header readers accept two reference systems, so the other case is UTM.
        if (c->referenceSystem == kSystemAlbers)
            DlgAlbersInverse(c, x, y);
        else
            DlgUtmInverse(c, x, y);
    }
}

// Bits that match none of the three cases give kChoiceNone, and the header then announces no
// projection.
DlgProjectionChoice DlgChoiceOf(uint32_t options) {
    switch (options & kProjectionBits) {
    case kLonLat:
        return kChoiceLonLat;
    case kAlbers:
        return kChoiceAlbers;
    case kUtm:
        return kChoiceUtm;
    default:
        return kChoiceNone;
    }
}

} // namespace dlg
