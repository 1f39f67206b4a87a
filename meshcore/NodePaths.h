// All-pairs shortest paths over the fault nodes, in place on the lower
// triangle (with the diagonal) of a symmetric matrix of direct distances,
// entry (i, j), i >= j, at i (i + 1) / 2 + j; kLargeValue marks no edge and,
// afterwards, no path. Both report progress per node and return false when
// the host cancels. Their results agree up to rounding in the last place
// (the sums along a path may be associated differently).
#pragma once

#include <vector>

namespace grd {

class CProgress;

// Floyd and Warshall: n^3 relaxation steps.
bool FloydWarshallPaths(std::vector<double>& matrix, int n, CProgress& progress);
// One Dijkstra search per node over the edges of the matrix: fast where few
// pairs of nodes see each other.
bool DijkstraPaths(std::vector<double>& matrix, int n, CProgress& progress);

} // namespace grd
