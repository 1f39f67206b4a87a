// Minimum curvature: the smoothest surface under tension through the data,
// solved on a coarse-to-fine sequence of levels around a trend plane, with
// breaklines and faults as barriers. Failed argument checks raise the
// internal error; false means the host cancelled, the relaxation did not
// converge (25026, gridding only) or no validation point could be chosen.
#pragma once

#include <meshcore/BreakLine.h>
#include <meshcore/CrossValidation.h>
#include <meshcore/Data.h>
#include <meshcore/Fault.h>
#include <meshcore/Grid.h>
#include <meshcore/meshcore_export.h>

namespace grd {

// The grid's size and limits must be set; every node is written on success.
MESHCORE_API bool MinimumCurvature_Grid(CGrid& grid, CData& data, double maxResidual, int maxIterations,
                                        double anisotropyRatio, double internalTension,
                                        double boundaryTension, double relaxation, CFaults& faults,
                                        CBreakLines& breaklines);

// Each validation point is estimated from one full-resolution level of the
// geometry, relaxed without it and the data the rules exclude.
MESHCORE_API bool MinimumCurvature_CrossValidation(CResults& results, CCrossValidationRules& rules,
                                                   CData& data, CGridGeom& geometry, double maxResidual,
                                                   int maxIterations, double anisotropyRatio,
                                                   double internalTension, double boundaryTension,
                                                   double relaxation, CFaults& faults,
                                                   CBreakLines& breaklines);

} // namespace grd
