// The triangulation of a data set as the host receives it from the gridding
// methods that triangulate (natural neighbour, triangulation with linear
// interpolation). Created and owned by the host; the library only fills it.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include <meshcore/Geometry.h>

namespace grd {

struct CTriangulation {
    // (x, y) of every data point, in data-set order.
    std::vector<RPoint> points;
    // Directed edges (from, to) in increasing order: an interior edge occurs
    // once in each direction, a hull edge once.
    std::vector<std::pair<int, int>> edges;
    // Data-point indices of each triangle, clockwise (or degenerate).
    std::vector<std::array<int, 3>> triangles;
    // Data-point indices of the convex hull, counter-clockwise, ending with
    // the rightmost point.
    std::vector<int> hull;
};

} // namespace grd
