// The transverse Mercator series shared by the Transverse Mercator,
// Gauss-Kruger and UTM rows (and the state plane zones of that kind).
#pragma once

#include "ProjFormula.h"

namespace Geoxform::tmerc {

bool Forward(PROJDATA* work, PROJPOINT* points, int count, const char* source, int line);
bool Inverse(PROJDATA* work, PROJPOINT* points, int count, const char* source, int line);

} // namespace Geoxform::tmerc
