// Local polynomial: at each node a weighted least-squares polynomial of order
// 1, 2 or 3 in the offsets to the neighbours a search selects; its constant
// term is the estimate. Weights fall from 1 at the node to 0 on the search
// ellipse, raised to a power. Failed argument checks raise the internal
// error; false means the host cancelled or no validation point was chosen.
#pragma once

#include <meshcore/BreakLine.h>
#include <meshcore/CrossValidation.h>
#include <meshcore/Data.h>
#include <meshcore/Grid.h>
#include <meshcore/Search.h>
#include <meshcore/meshcore_export.h>

namespace grd {

MESHCORE_API bool LocalPolynomial_Grid(CGrid& grid, CData& data, CSearch& search, double power, int order,
                                       CBreakLines& breaklines);

MESHCORE_API bool LocalPolynomial_CrossValidation(CResults& results, CCrossValidationRules& rules,
                                                  CData& data, CSearch& search, double power, int order,
                                                  CBreakLines& breaklines);

} // namespace grd
