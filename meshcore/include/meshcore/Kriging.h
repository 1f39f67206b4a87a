// Kriging in dual form: point or block estimates with a constant, linear or
// quadratic drift, over all data or a neighbourhood search, with an optional
// grid of kriging standard deviations, and its cross-validation. Failed
// argument checks raise the internal error; false means the host cancelled,
// the system with all data was singular (after message 25027) or no
// validation point could be chosen.
#pragma once

#include <vector>

#include <meshcore/BreakLine.h>
#include <meshcore/CrossValidation.h>
#include <meshcore/Data.h>
#include <meshcore/Grid.h>
#include <meshcore/Search.h>
#include <meshcore/meshcore_export.h>

namespace grd {

// The most data one kriging system takes (a search's maximum count, or all
// active data without a search): it bounds every dense matrix a node builds.
inline constexpr int kKrigingMaxSystem = 750;

// drift: 0 none, 1 linear, 2 quadratic. type: 0 point, 1 block (the grid cell
// centred on the node).
MESHCORE_API bool Kriging_Grid(CGrid& grid, CData& data, CSearch& search,
                               std::vector<VarioComponent>& components, int drift, int type,
                               CBreakLines& breaklines, CGrid& stdDevGrid, bool wantStdDev);

MESHCORE_API bool Kriging_CrossValidation(CResults& results, CCrossValidationRules& rules, CData& data,
                                          CSearch& search, std::vector<VarioComponent>& components, int drift,
                                          int type, CBreakLines& breaklines);

} // namespace grd
