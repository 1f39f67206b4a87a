// What the library's own tests and benchmarks reach of the polygon unit.
#pragma once

#include <shapemath/Geometry.h>

namespace hvs {

// The point test by its definition: the polygon is intersected with the
// quadrant above and right of the point and with the quadrant below and left
// of it; the point is inside when it is a vertex of either result.
// GPolygon::PointInside answers the same without running the clipper.
bool GPointInsideByProbes(const GPolygon& polygon, const tagGPOINT& p);

} // namespace hvs
