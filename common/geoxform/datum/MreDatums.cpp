// The multiple-regression datums: two polynomials in the scaled distance of a
// point from the datum's centre give its latitude and longitude corrections.
#include "DatumInternal.h"

#include <cmath>
#include <iterator>
#include <span>

namespace Geoxform {

namespace {

// A term contributes coefficient * U^powerU * V^powerV, and the sum of a list is one correction.
struct MreTerm {
    double coefficient; // arc-seconds
    int powerU;
    int powerV;
};

#include "MreTerms.inc"

// The spans only refer to the coefficient arrays, which must live as long as the table.
struct MreDatum {
    DatumType type;
    double lat0; // U = K (lat - lat0)
    double lon0; // V = K (lon - lon0)
    double k;
    std::span<const MreTerm> dLat;
    std::span<const MreTerm> dLon;
};

constexpr double kK = 0.05235988;
constexpr double kKArgentina = 0.15707963;

const MreDatum kMreDatums[] = {
    {224, -27, 134, kK, kLat224, kLon224},
    {225, -27, 134, kK, kLat225, kLon225},
    {226, -35, -64, kKArgentina, kLat226, kLon226},
    {227, -15, -50, kK, kLat227, kLon227},
    {228, 52, 10, kK, kLat228, kLon228},
    {229, 37, -95, kK, kLat229, kLon229},
    {230, 60, -100, kK, kLat230, kLon230},
    {231, -20, -60, kK, kLat231, kLon231},
};

// Power 0 gives 1 even for x = 0, so a constant term keeps its full coefficient at the centre.
double Power(double x, int n) {
    double r = 1;
    for (int i = 0; i < n; ++i)
        r *= x;
    return r;
}

double Evaluate(std::span<const MreTerm> terms, double u, double v) {
    double sum = 0;
    for (const MreTerm& t : terms)
        sum += t.coefficient * Power(u, t.powerU) * Power(v, t.powerV);
    return sum;
}

} // namespace

// A type without a table entry leaves the points unchanged and reports nothing.
void DatMultipleRegression(DatumType type, DATUMPOINT* points, int count) {
    for (const MreDatum& d : kMreDatums) {
        if (d.type != type)
            continue;
        for (int i = 0; i < count; ++i) {
            DATUMPOINT& p = points[i];
            if (p.x == kUnplottable || p.y == kUnplottable)
                continue;
            // For type 228, latitude 62 and longitude 10 give U = 0.05235988 * 10 = 0.5235988 and
            // V = 0.
            const double u = d.k * (p.y - d.lat0);
            const double v = d.k * (p.x - d.lon0);
            const double dLat = Evaluate(d.dLat, u, v);
            const double dLon = Evaluate(d.dLon, u, v);
            // Converts arc-seconds to degrees: a correction of 1.8 adds 0.0005.
            p.y += dLat / 3600;
            p.x += dLon / 3600;
        }
        return;
    }
}

} // namespace Geoxform
