// Known affine coefficients, used as they stand.
#include "GeorefInternal.h"

namespace Geoxform {

void CoeffForward(const GeorefSystem& s, GEOREFPOINT& p) {
    const GEOREF& g = s.Info;
    const double x = p.x, y = p.y;
    p.x = g.A * x + g.B * y + g.C;
    p.y = g.D * x + g.E * y + g.F;
}

} // namespace Geoxform
