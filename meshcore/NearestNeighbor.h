// Each data point's nearest neighbour in the plane.
#pragma once

#include <functional>
#include <vector>

#include <meshcore/Data.h>

namespace grd {

// For each point of `points` (sorted by x, then y, z and id): the distance to
// its nearest other point (`separation`) and the absolute z difference to that
// neighbour (`dz`). Among neighbours at the same squared distance, computed as
// (xi - xj)^2 + (yi - yj)^2, the first one of this order wins: the later
// points i+1, i+2, ... first, then the earlier ones i-1, i-2, ... A point with
// no neighbour below the largest double short of DBL_MAX (alone, or with a
// coordinate that is not finite) gets the square root of that and dz 0.
// `onPoint(k)` is called before the search of the k-th point searched (k = 0,
// 1, ..., n - 1; the points are searched in an order of their own).
void NearestNeighbors(const std::vector<CDatum>& points, std::vector<double>& separation,
                      std::vector<double>& dz, const std::function<void(size_t)>& onPoint);

} // namespace grd
