// Equidistant cylindrical with a standard parallel in Lat1, on the sphere.
#include "ProjFormula.h"

namespace Geoxform {

using namespace formula;

namespace {
// Scales longitude and latitude straight into x and y and back, each axis on its own. Only x
// carries the factor cos(Lat1): with Lat1 at 60 degrees, one radian of longitude spans 0.5 r and
// one radian of latitude spans r. Longitudes are not folded into a single turn in either
// direction.
constexpr const char* kSource = "pEquiCyl";
}

bool EquiCylForward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const double r = work->MajorRadius, lon0 = work->Lon0, cosLat1 = std::cos(work->Lat1);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        const double lam = p.x, phi = p.y;
        p.x = cosLat1 * (lam - lon0) * r;
        p.y = r * phi;
        return Outcome::Done;
    });
}

bool EquiCylInverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const double r = work->MajorRadius, lon0 = work->Lon0, cosLat1 = std::cos(work->Lat1);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) {
        // The forward direction only multiplies by cosLat1, so this test is needed in the inverse
        // alone.
        if (cosLat1 == 0.0)
            return Outcome::Unplottable;
        const double x = p.x, y = p.y;
        p.x = x / (cosLat1 * r) + lon0;
        p.y = y / r;
        return Outcome::Done;
    });
}

} // namespace Geoxform
