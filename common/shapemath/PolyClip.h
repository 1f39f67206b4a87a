// The polygon clipper: boolean operations on contour lists by a scan-beam
// sweep, with results as contours (with hole flags) or as triangle strips.
// Every block it hands out is a C heap block; results belong to the caller.
#pragma once

#include <cstddef>

#include <shapemath/ContourText.h>
#include <shapemath/Geometry.h>

namespace hvs {

using tagGCONTOUR = GPolygon::tagGCONTOUR;
using tagGCONTOURLIST = GPolygon::tagGCONTOURLIST;

// One record per strip; each vertex with the two before it forms a triangle.
struct tagGTRISTRIPLIST {
    int numStrips;
    tagGCONTOUR* strips;
};

// Operation codes of the clipper.
enum : int { GCLIP_DIFFERENCE = 0, GCLIP_INTERSECTION = 1, GCLIP_XOR = 2, GCLIP_UNION = 3 };

// result = subject op clip (difference: subject minus clip). Contours are
// implicitly closed rings; orientation and the operands' hole flags are not
// read; the inside is decided by the even-odd rule over all contours of an
// operand. When result is one of the operands, that operand is freed first.
void GClipPolygons(int op, const tagGCONTOURLIST* subject, const tagGCONTOURLIST* clip,
                   tagGCONTOURLIST* result);
// The same area as triangle strips.
void GClipToTriStrips(int op, const tagGCONTOURLIST* subject, const tagGCONTOURLIST* clip,
                      tagGTRISTRIPLIST* strips);
// The area of one contour list as triangle strips.
void GPolygonToTriStrips(const tagGCONTOURLIST* list, tagGTRISTRIPLIST* strips);

// Appends a copy of the contour (vertices copied) with its hole flag.
void GAddContour(tagGCONTOURLIST* list, const tagGCONTOUR* contour, int hole);
void GFreeTriStripList(tagGTRISTRIPLIST* list);

// Null for 0 bytes, else a malloc block; exhausted memory raises.
void* GClipAlloc(size_t bytes);

} // namespace hvs
