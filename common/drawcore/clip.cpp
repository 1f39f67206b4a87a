// Clipping and paths: the world clip rectangle, the output clip polygon with
// its line clipper, the recorded path, and the rectangle helpers.
#include "Internal.h"

#include <algorithm>
#include <new>

namespace drawcore {

namespace {

int32_t SetClipRect(GDCHANDLE h, const hvs::tagGRECT* rect) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    // Clearing succeeds even if no rectangle was set, since deleting null does nothing.
    // clipRectSet keeps its old value, but GetClipRect does not read it without a clipper.
    if (!rect) {
        delete gdc->clipRect;
        gdc->clipRect = nullptr;
        return 1;
    }
    // The clipper wants its edges ordered; the rectangle as given is what
    // GetClipRect answers.
    hvs::GRect ordered(*rect);
    ordered.Normalize();
    hvs::GClipRect* clipper = nullptr;
    // The new clipper is built before the old one is deleted, so a failure here leaves the former
    // clip in force.
    try {
        clipper = new hvs::GClipRect(ordered);
    } catch (...) {
        return 0;
    }
    delete gdc->clipRect;
    gdc->clipRect = clipper;
    gdc->clipRectSet = *rect;
    return 1;
}

int32_t GetClipRect(GDCHANDLE h, hvs::tagGRECT* out) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || !gdc->clipRect)
        return 0;
    if (out)
        *out = gdc->clipRectSet;
    return 1;
}

int32_t SetClipPolygon(GDCHANDLE h, const CImaPolygon* polygon) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    // Both old objects go first, so a failed allocation below leaves no clip polygon at all, not
    // the former one.
    delete gdc->clipPolygon;
    gdc->clipPolygon = nullptr;
    delete gdc->lineClipper;
    gdc->lineClipper = nullptr;
    CImaPolygon empty;
    const CImaPolygon& p = polygon ? *polygon : empty;
    try {
        gdc->lineClipper = new hvs::GLineClipPolygon(p);
    } catch (...) {
        return 0;
    }
    gdc->clipPolygon = new (std::nothrow) CImaPolygon(p);
    if (!gdc->clipPolygon) {
        delete gdc->lineClipper;
        gdc->lineClipper = nullptr;
        ImaReportError(SEV_ERROR, MSG_NO_GLOBAL_MEMORY);
        return 0;
    }
    // If the GDC's own table has this slot, its result decides the answer; the polygon stored
    // above remains even when that answer is 0.
    if (gdc->table.SetClipPolygon)
        return gdc->table.SetClipPolygon(gdc->odc, &p);
    return 1;
}

int32_t GetClipPolygon(GDCHANDLE h, CImaPolygon* out) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || !out)
        return 0;
    *out = gdc->clipPolygon ? *gdc->clipPolygon : CImaPolygon();
    return 1;
}

int32_t BeginPath(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    // The path is marked open only after its polygon exists, so a failed allocation leaves neither
    // a path nor an open flag.
    delete gdc->pathPolygon;
    gdc->pathOpen = 0;
    gdc->pathPolygon = new (std::nothrow) CImaPolygon();
    if (!gdc->pathPolygon) {
        ImaReportError(SEV_ERROR, MSG_NO_GLOBAL_MEMORY);
        return 0;
    }
    gdc->pathOpen = 1;
    return 1;
}

void EndPath(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    if (gdc)
        gdc->pathOpen = 0;
}

int32_t GetPathPolygon(GDCHANDLE h, CImaPolygon* out) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    if (gdc->pathOpen || !gdc->pathPolygon) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return 0;
    }
    if (out)
        *out = *gdc->pathPolygon;
    return 1;
}

void Normalised(hvs::tagGRECT& r) {
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
}

} // namespace

bool DeviceClipBox(_GDC* gdc, RECT* box) {
    // The box may be null when only the yes or no matters, as in IsClipPolygonActive.
    return gdc->table.GetDeviceClipBox && gdc->table.GetDeviceClipBox(gdc->odc, box) != 0;
}

bool IsClipPolygonActive(_GDC* gdc) {
    if (DeviceClipBox(gdc, nullptr))
        return true;
    return gdc->clipPolygon && gdc->clipPolygon->GetNumContours() > 0;
}

// Rectangles here are (x1, y1, x2, y2) in the record's stored order.
bool IntersectRects(hvs::tagGRECT* a, const hvs::tagGRECT* b) {
    // Works on ordered copies and restores the orientation of a at the end. With a = (10, 0, 0,
    // 10) and b = (5, 5, 20, 20) the overlap is (5, 5, 10, 10), and a becomes (10, 5, 5, 10).
    hvs::tagGRECT na = *a;
    hvs::tagGRECT nb = *b;
    Normalised(na);
    Normalised(nb);
    // Edges that merely touch are no overlap: 0 to 5 against 5 to 10 fails because 5 <= 5. In that
    // case a stays unchanged.
    if (na.left >= nb.right || na.right <= nb.left || na.top >= nb.bottom || na.bottom <= nb.top)
        return false;
    na.left = std::max(na.left, nb.left);
    na.right = std::min(na.right, nb.right);
    na.top = std::max(na.top, nb.top);
    na.bottom = std::min(na.bottom, nb.bottom);
    if (a->left > a->right)
        std::swap(na.left, na.right);
    if (a->top > a->bottom)
        std::swap(na.top, na.bottom);
    *a = na;
    return true;
}

// Orders both rectangles in place, so the caller's records may change. Testing two opposite
// corners is enough because the sides run parallel to the axes.
bool RectContainsRect(hvs::tagGRECT* outer, hvs::tagGRECT* inner) {
    auto& o = static_cast<hvs::GRect&>(*outer);
    auto& i = static_cast<hvs::GRect&>(*inner);
    o.Normalize();
    i.Normalize();
    return o.ContainsPoint(i.TopLeft()) && o.ContainsPoint(i.BottomRight());
}

void FillClipSlots(IMAFNTAB& t) {
    t.SetClipRect = SetClipRect;
    t.GetClipRect = GetClipRect;
    t.SetClipPolygon = SetClipPolygon;
    t.GetClipPolygon = GetClipPolygon;
    t.BeginPath = BeginPath;
    t.EndPath = EndPath;
    t.GetPathPolygon = GetPathPolygon;
}

} // namespace drawcore
