// Inverse distance to a power, with smoothing, anisotropy, faults,
// breaklines and an optional neighbourhood search. Failed argument checks
// raise the internal error; false means the host cancelled (or, for the
// cross-validation, that no validation point could be chosen).
#pragma once

#include <meshcore/BreakLine.h>
#include <meshcore/CrossValidation.h>
#include <meshcore/Data.h>
#include <meshcore/Fault.h>
#include <meshcore/Grid.h>
#include <meshcore/Search.h>
#include <meshcore/meshcore_export.h>

namespace grd {

MESHCORE_API bool InverseDistance_Grid(CGrid& grid, CData& data, CSearch& search, double power,
                                       double smoothing, double angle, double ratio, CFaults& faults,
                                       CBreakLines& breaklines);

MESHCORE_API bool InverseDistance_CrossValidation(CResults& results, CCrossValidationRules& rules,
                                                  CData& data, CSearch& search, double power,
                                                  double smoothing, double angle, double ratio,
                                                  CFaults& faults, CBreakLines& breaklines);

} // namespace grd
