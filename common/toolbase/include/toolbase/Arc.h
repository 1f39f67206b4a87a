// Elliptical arcs given the Windows way (the ellipse's bounding box, and a
// start and an end point that only fix directions from the centre) turned
// into point lists: the arc as a curve, a pie as a closed area through the
// centre, a chord as a closed area. The y axis points up (top is the larger
// y) and arcs run counter-clockwise. Each function returns 1 on success and
// 0 on bad input; `points` and `bounds` may be null, and `bounds` is widened
// (never reset) by every point made.
#pragma once

#include <toolbase/toolbase_export.h>

struct _TRXPOINT {
    float x, y;
};
struct _TRXRECT {
    float left, top, right, bottom;
};
struct _TRXARC {
    _TRXRECT box;
    _TRXPOINT start;
    _TRXPOINT end;
};

struct _TRXDPOINT {
    double x, y;
};
struct _TRXDRECT {
    double left, top, right, bottom;
};
struct _TRXDARC {
    _TRXDRECT box;
    _TRXDPOINT start;
    _TRXDPOINT end;
};

// count >= 2: count points along the arc.
TOOLBASE_API int gfTRXArcToCurve(_TRXARC* arc, long count, _TRXPOINT* points, _TRXRECT* bounds);
TOOLBASE_API int gfTRXDArcToCurve(_TRXDARC* arc, long count, _TRXDPOINT* points, _TRXDRECT* bounds);
// count >= 4: count - 2 arc points, the centre, the first point again.
TOOLBASE_API int gfTRXPieToArea(_TRXARC* arc, long count, _TRXPOINT* points, _TRXRECT* bounds);
TOOLBASE_API int gfTRXDPieToArea(_TRXDARC* arc, long count, _TRXDPOINT* points, _TRXDRECT* bounds);
// count >= 3: count - 1 arc points, the first point again.
TOOLBASE_API int gfTRXChordToArea(_TRXARC* arc, long count, _TRXPOINT* points, _TRXRECT* bounds);
TOOLBASE_API int gfTRXDChordToArea(_TRXDARC* arc, long count, _TRXDPOINT* points, _TRXDRECT* bounds);
