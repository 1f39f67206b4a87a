// Operations that change a grid in place or derive data from it: blanking by
// polygons, moves, scaling, quarter turns and mirrors, surface normals and
// spline resampling.
#pragma once

#include <meshcore/Grid.h>
#include <meshcore/meshcore_export.h>

namespace grd {

// Blanks the nodes inside (flag 1) or outside (flag 0) each polygon of a
// blanking file; recomputes the z limits.
MESHCORE_API bool BlankGrid(CGrid& grid, const char* blankingFile);

// Each moves the grid's fault polylines along with its nodes.
MESHCORE_API bool OffsetGrid(CGrid& grid, double dx, double dy);
MESHCORE_API bool ScaleGrid(CGrid& grid, double sx, double sy);
// Whole quarter turns; degrees, positive counter-clockwise.
MESHCORE_API bool RotateGrid(CGrid& grid, double angle);
MESHCORE_API bool MirrorXGrid(CGrid& grid);
MESHCORE_API bool MirrorYGrid(CGrid& grid);

// The unit surface normal at a node (z component positive). With skipBlanks,
// blank nodes take no part; otherwise they count as `substitute`.
MESHCORE_API void CalcGridNormal(const CGrid& grid, int row, int col, bool skipBlanks, double substitute,
                                 double normal[3]);
// The normals of all nodes, three floats each, in row-major order.
MESHCORE_API void CalcAllGridNormals(const CGrid& grid, bool skipBlanks, double substitute, float* normals);

// Resamples input to rows x cols nodes with natural cubic splines along the
// rows, then along the columns; blank regions stay blank.
MESHCORE_API bool SplineSmooth(const CGrid& input, CGrid& output, int rows, int cols);

} // namespace grd
