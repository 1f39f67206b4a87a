// The plain cross-validations of the methods whose own cross-validation
// reuses one model of all data: they fit (or triangulate) everything again
// for every validation point. The fast forms fall back on them where they
// cannot be sure of giving the same answer; the tests and benchmarks hold
// the two side by side.
#pragma once

#include <meshcore/CrossValidation.h>
#include <meshcore/Data.h>

namespace grd {

bool ModifiedShepard_CrossValidationRefitAll(CResults& results, CCrossValidationRules& rules, CData& data,
                                             double smoothing, int quadraticNeighbors, int weightingNeighbors,
                                             double angle, double radius1, double radius2);

bool Triangulation_CrossValidationRebuildAll(CResults& results, CCrossValidationRules& rules, CData& data,
                                             double anisotropyAngle, double anisotropyRatio);
bool NaturalNeighbor_CrossValidationRebuildAll(CResults& results, CCrossValidationRules& rules, CData& data,
                                               double anisotropyAngle, double anisotropyRatio);

} // namespace grd
