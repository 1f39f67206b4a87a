// Helpers of the grid transforms.
#pragma once

#include <meshcore/Grid.h>

#include <functional>

namespace grd {

// The quarter turns of an angle in degrees: 0 to 3, counter-clockwise.
int QuarterTurns(double angle);

// Replaces the grid's faults by a copy whose every vertex went through map.
void MapFaults(CGrid& grid, const std::function<void(double& x, double& y)>& map);
// Gives `to` the faults of `from`.
void CopyFaults(const CGrid& from, CGrid& to);

} // namespace grd
