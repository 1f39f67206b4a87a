// The writer of the text files of polylines (faults and breaklines): each
// polyline is a line with its vertex count, then one line per vertex with its
// coordinates separated by commas.
#pragma once

#include <cstddef>
#include <functional>

namespace grd {

// Writes count polylines to path, showing progress under caption: size(k)
// gives the vertex count of polyline k and coordinates(k, i, out) the
// dimensions (2 or 3) coordinates of its vertex i. Nothing is written for no
// polylines. False after a reported error or when the host cancels; the
// earlier file of that name stays as it was then.
bool SavePolylines(const char* path, const char* caption, int dimensions, size_t count,
                   const std::function<size_t(size_t)>& size,
                   const std::function<void(size_t, size_t, double*)>& coordinates);

} // namespace grd
