// Universal Transverse Mercator: the transverse Mercator series with the
// zone's central meridian; creation fixes the false origin and K0.
#include "TMercCore.h"

namespace Geoxform {

bool UTMForward(PROJDATA* work, PROJPOINT* points, int count) {
    return tmerc::Forward(work, points, count, "pUTM", __LINE__);
}

bool UTMInverse(PROJDATA* work, PROJPOINT* points, int count) {
    return tmerc::Inverse(work, points, count, "pUTM", __LINE__);
}

} // namespace Geoxform
