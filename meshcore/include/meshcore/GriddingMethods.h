// The scattered-data gridding methods besides inverse distance: nearest
// neighbour, radial basis functions, polynomial regression, triangulation with
// linear interpolation, natural neighbour, modified Shepard and moving average.
// Each has a grid and a cross-validation entry point. A failed argument check
// raises the internal error (the int 25001 is thrown); false means a reported
// failure, a cancel by the host or, for a cross-validation, that no
// validation point could be chosen.
#pragma once

#include <vector>

#include <meshcore/BreakLine.h>
#include <meshcore/CrossValidation.h>
#include <meshcore/Data.h>
#include <meshcore/Fault.h>
#include <meshcore/Grid.h>
#include <meshcore/Search.h>
#include <meshcore/Triangulation.h>
#include <meshcore/meshcore_export.h>

namespace grd {

// Each node takes the z of the nearest datum inside the search ellipse
// (angle, radius1 along it, radius2 across it); blank when there is none.
MESHCORE_API bool NearestNeighbor_Grid(CGrid& grid, CData& data, double angle, double radius1, double radius2,
                                       CFaults& faults, CBreakLines& breaklines);
MESHCORE_API bool NearestNeighbor_CrossValidation(CResults& results, CCrossValidationRules& rules,
                                                  CData& data, double angle, double radius1, double radius2,
                                                  CFaults& faults, CBreakLines& breaklines);

// Radial basis kernels: the codes of `basis`.
enum : int {
    kBasisInverseMultiquadric = 0,
    kBasisMultilog = 1,
    kBasisMultiquadric = 2,
    kBasisNaturalCubicSpline = 3,
    kBasisThinPlateSpline = 4,
};

// One global system (search type 0) or a local system per node (type 1).
MESHCORE_API bool RadialBasisFunction_Grid(CGrid& grid, CData& data, CSearch& search, int basis, double R2,
                                           double angle, double ratio, CBreakLines& breaklines);
MESHCORE_API bool RadialBasisFunction_CrossValidation(CResults& results, CCrossValidationRules& rules,
                                                      CData& data, CSearch& search, int basis, double R2,
                                                      double angle, double ratio, CBreakLines& breaklines);

// The least-squares surface of the terms x^i y^j with i <= maxX, j <= maxY and
// i + j <= maxTotal; coefficients receive the fitted values in the order i
// outer, j inner.
MESHCORE_API bool PolynomialRegression_Grid(CGrid& grid, CData& data, int maxX, int maxY, int maxTotal,
                                            std::vector<double>& coefficients);
MESHCORE_API bool PolynomialRegression_CrossValidation(CResults& results, CCrossValidationRules& rules,
                                                       CData& data, int maxX, int maxY, int maxTotal);

// The plane of the Delaunay triangle holding each node; blank outside the hull.
// triangulation, when not null, receives the triangles.
MESHCORE_API bool Triangulation_Grid(CGrid& grid, CData& data, double anisotropyAngle, double anisotropyRatio,
                                     CTriangulation* triangulation);
MESHCORE_API bool Triangulation_CrossValidation(CResults& results, CCrossValidationRules& rules, CData& data,
                                                double anisotropyAngle, double anisotropyRatio);

// Sibson's natural neighbour interpolation; blank outside the hull and in a
// thin band just inside it.
MESHCORE_API bool NaturalNeighbor_Grid(CGrid& grid, CData& data, double anisotropyAngle,
                                       double anisotropyRatio, CTriangulation* triangulation);
MESHCORE_API bool NaturalNeighbor_CrossValidation(CResults& results, CCrossValidationRules& rules,
                                                  CData& data, double anisotropyAngle,
                                                  double anisotropyRatio);

// Local weighted quadratics blended with inverse-distance weights that reach 0 at
// each datum's radius of influence; distances in
// the metric of the ellipse (angle, radius1, radius2).
MESHCORE_API bool ModifiedShepard_Grid(CGrid& grid, CData& data, double smoothing, int quadraticNeighbors,
                                       int weightingNeighbors, double angle, double radius1, double radius2);
MESHCORE_API bool ModifiedShepard_CrossValidation(CResults& results, CCrossValidationRules& rules,
                                                  CData& data, double smoothing, int quadraticNeighbors,
                                                  int weightingNeighbors, double angle, double radius1,
                                                  double radius2);

// The mean z of the data inside the ellipse around each node, when there are
// at least minimumCount of them.
MESHCORE_API bool MovingAverage_Grid(CGrid& grid, CData& data, double angle, double radius1, double radius2,
                                     int minimumCount, CBreakLines& breaklines);
MESHCORE_API bool MovingAverage_CrossValidation(CResults& results, CCrossValidationRules& rules, CData& data,
                                                double angle, double radius1, double radius2,
                                                int minimumCount, CBreakLines& breaklines);

} // namespace grd
