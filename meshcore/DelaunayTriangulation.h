// The predicates of the Delaunay triangulation, for the triangulator and its
// tests.
#pragma once

#include <meshcore/Delaunay.h>
#include <meshcore/Geometry.h>

namespace grd {

// The predicates of the triangulation on vertex numbers. Each evaluates its
// points in a fixed order of their numbers, so that the answer for a set of
// vertices does not depend on the order in which they are asked about.
//   CCW: i, j, k run counter-clockwise (false for collinear or repeated numbers);
//        recomputed in double-double arithmetic near zero.
//   InCircle: d lies strictly inside the circle through a, b, c when these
//        run counter-clockwise (false when d repeats a, b or c).
bool DelaunayCCW(const RPoint* points, int i, int j, int k);
bool DelaunayInCircle(const RPoint* points, int a, int b, int c, int d);

} // namespace grd
