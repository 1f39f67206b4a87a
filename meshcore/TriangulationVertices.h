// The triangulation vertices of the triangulating methods (linear
// interpolation and natural neighbour): the active data in the isotropic
// frame, normalised into the unit square by the larger extent, sorted.
#pragma once

#include <functional>
#include <vector>

#include <meshcore/Anisotropy.h>
#include <meshcore/Data.h>
#include <meshcore/Delaunay.h>

namespace grd {

// Appends a vertex for every active datum that `skip` does not reject (all
// of them without it), the datum's position in the active list as its index.
void CollectTriVertices(const CData& data, const CAnisotropy& metric, std::vector<CTriVertex>& vertices,
                        const std::function<bool(const CDatum&)>& skip = {});
// Moves the vertices into the unit square of their bounding box's larger
// extent; the normalised y passes through a float. Returns that extent.
double NormalizeTriVertices(std::vector<CTriVertex>& vertices);
// Normalises, sorts and triangulates; false when the triangulator fails or
// the host cancels. `range` receives the normalising extent.
bool TriangulateVertices(std::vector<CTriVertex>& vertices, CDelaunay& delaunay, CProgress* progress,
                         bool phaseCaptions, double* range = nullptr);

} // namespace grd
