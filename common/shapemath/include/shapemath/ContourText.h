// The polygon clipper's plain text form of a contour list, for tools and
// tests: the contour count; then per contour its vertex count, its hole flag
// (only when hole flags are read or written) and one line "x y" per vertex.
#pragma once

#include <cstdio>
#include <string>

#include <shapemath/Geometry.h>

namespace hvs {

// Reads a contour list. Every count is checked against what the stream holds:
// a negative or oversized count, a short stream, or a value that is not a
// finite number fails with a reason in *error (when given), leaving the list
// empty. Hole flags are 0 when readHoleFlags is 0.
SHAPEMATH_API bool GReadContourList(std::FILE* fp, int readHoleFlags, GPolygon::tagGCONTOURLIST* list,
                                    std::string* error = nullptr);
// Writes a contour list, vertices with 15 decimals, independent of the locale.
SHAPEMATH_API void GWriteContourList(std::FILE* fp, int writeHoleFlags,
                                     const GPolygon::tagGCONTOURLIST* list);
// Frees every vertex array, the hole flags and the contour array; count 0.
SHAPEMATH_API void GFreeContourList(GPolygon::tagGCONTOURLIST* list);

} // namespace hvs
