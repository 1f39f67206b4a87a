// The plain cross-validations of the methods whose own cross-validation
// reuses one model of all data: they fit (or triangulate) everything again
// for every validation point. The fast forms fall back on them where they
// cannot be sure of giving the same answer; the tests and benchmarks hold
// the two side by side.
#pragma once

#include <meshcore/CrossValidation.h>
#include <meshcore/Data.h>
#include <meshcore/Kriging.h>
#include <meshcore/MinimumCurvature.h>

namespace grd {

bool ModifiedShepard_CrossValidationRefitAll(CResults& results, CCrossValidationRules& rules, CData& data,
                                             double smoothing, int quadraticNeighbors, int weightingNeighbors,
                                             double angle, double radius1, double radius2);

bool Triangulation_CrossValidationRebuildAll(CResults& results, CCrossValidationRules& rules, CData& data,
                                             double anisotropyAngle, double anisotropyRatio);
bool NaturalNeighbor_CrossValidationRebuildAll(CResults& results, CCrossValidationRules& rules, CData& data,
                                               double anisotropyAngle, double anisotropyRatio);

// Minimum curvature relaxing the whole level for every validation point,
// each from the surface the point before left.
bool MinimumCurvature_CrossValidationResolveAll(CResults& results, CCrossValidationRules& rules, CData& data,
                                                CGridGeom& geometry, double maxResidual, int maxIterations,
                                                double anisotropyRatio, double internalTension,
                                                double boundaryTension, double relaxation, CFaults& faults,
                                                CBreakLines& breaklines);

// Kriging with all data solving the system of every point but one for each
// validation point, each from the weights the point before left.
bool Kriging_CrossValidationSolveEach(CResults& results, CCrossValidationRules& rules, CData& data,
                                      CSearch& search, std::vector<VarioComponent>& components, int drift,
                                      int type, CBreakLines& breaklines);

} // namespace grd
