// Cutting lon/lat polylines and polygons to a projection's domain before they
// are projected.
#pragma once

#include <geoxform/Projection.h>

namespace Geoxform {

using PreclipPolylineFunc = bool (*)(unsigned long user, int count, const PROJPOINT* points);
using PreclipPolygonFunc = bool (*)(unsigned long user, int rings, const int* counts,
                                    const PROJPOINT* points);

// Results are delivered through func, whose user, count and points parameters mirror the ones
// taken here.
GEOXFORM_API bool ProjLLPreclipPolyline(HPROJ proj, unsigned long user, int count, const PROJPOINT* points,
                                        PreclipPolylineFunc func);
// counts has one entry per ring while points is a single array, so ring boundaries are known only
// from counts. Both callback kinds are taken, one receiving rings and the other an open run of
// points.
GEOXFORM_API bool ProjLLPreclipPolygon(HPROJ proj, unsigned long user, int rings, const int* counts,
                                       const PROJPOINT* points, PreclipPolygonFunc polygon,
                                       PreclipPolylineFunc polyline);

} // namespace Geoxform
