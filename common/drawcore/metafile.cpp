// Metafiles on a drawing handle: handed whole to a processor that can play
// them under the current transformation and clip, else taken apart by the
// EMF or WMF import filter and drawn object by object.
#include "Internal.h"

#include <cmath>
#include <new>
#include <vector>

#include <platform/gdi/Metafile.h>

namespace drawcore {
namespace {

// Rotations at or above this limit rule out native play. With an angle of 0.001 the metafile can
// still be played whole; 0.002 sends it through the import filter.
constexpr double kPlainAngleLimit = 0.001745329252;

// What differs between the two metafile formats, so that one code path serves both. The handle
// travels as void* and is cast back unchecked in bits, so a kind must only be paired with a handle
// of its own format.
struct MetafileKind {
    int clipBit;
    const char* extension;
    int32_t (*HvoFunctionTable::*play)(HVOODC, void*, const hvs::tagGRECT*, const hvs::tagGMAT3*);
    // The metafile's bytes: the size with data null.
    unsigned (*bits)(void* metafile, unsigned size, uint8_t* data);
};

unsigned EnhBits(void* m, unsigned size, uint8_t* data) {
    return plat::GetEnhMetaFileBits(static_cast<plat::HENHMETAFILE>(m), size, data);
}
unsigned WinBits(void* m, unsigned size, uint8_t* data) {
    return plat::GetMetaFileBitsEx(static_cast<plat::HMETAFILE>(m), size, data);
}

const MetafileKind kEnhanced{0x400, "EMF", &HvoFunctionTable::PlayEnhMetafile, EnhBits};
const MetafileKind kOldStyle{0x800, "WMF", &HvoFunctionTable::PlayMetafile, WinBits};

// The clip polygon of the destination box, within the clip held before.
bool ClipToDestination(_GDC* gdc, const hvs::tagGRECT& dest, const CImaPolygon& saved) {
    hvs::GPoint2 corners[4];
    static_cast<const hvs::GRect&>(dest).GetCorners(corners);
    hvs::tagGPOINT out[4];
    // The corners are transformed one by one rather than as a box, so under a rotation the clip is
    // the turned quadrilateral and not its upright bounds.
    TransformToOutput(gdc, corners, out, 4);
    CImaPolygon box(out, 4);
    // A saved polygon without contours means there is no earlier clip to narrow, so the
    // destination box is used alone.
    if (saved.GetNumContours() > 0)
        box.Intersection(saved);
    return StaticTable().SetClipPolygon(gdc, &box) != 0;
}

// Decides between the processor and the import filter. One failed condition is enough for the
// filter: an active clip without the capability bit of this kind, an open path, a rotation, skew
// or perspective, a null play slot, or a processor that asks for metafiles by filter.
bool PlaysNatively(_GDC* gdc, const MetafileKind& kind) {
    if (IsClipPolygonActive(gdc) && !(Caps(gdc, HVOCAPS_CLIPS) & kind.clipBit))
        return false;
    if (gdc->pathOpen)
        return false;
    if (std::fabs(GetRotationAngle(&gdc->ctm)) >= kPlainAngleLimit || HasSkewOrPerspective(&gdc->ctm))
        return false;
    return gdc->table.*kind.play && Caps(gdc, HVOCAPS_METAFILES_BY_FILTER) == 0;
}

int32_t ThroughFilter(_GDC* gdc, const MetafileKind& kind, void* metafile, const hvs::tagGRECT* dest,
                      hvs::tagGRECT* source) {
    unsigned size = kind.bits(metafile, 0, nullptr);
    // Zero means the bytes could not be had. The upper bound keeps the later cast to int from
    // going negative.
    if (size == 0 || size > 0x7FFFFFFFu) {
        ImaReportError(SEV_ERROR, MSG_INTERNAL);
        return 0;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        ImaReportError(SEV_ERROR, MSG_NO_GLOBAL_MEMORY);
        return 0;
    }
    // The second call must deliver exactly the size the first one announced; a short copy would
    // hand the filter a buffer with a zero-filled tail.
    if (kind.bits(metafile, size, bytes.data()) != size) {
        ImaReportError(SEV_ERROR, MSG_INTERNAL);
        return 0;
    }
    return DrawThroughImportFilter(gdc, kind.extension, bytes.data(), static_cast<int>(size), dest, source);
}

// Shared body of both entry points. The order matters: the old clip is read before the destination
// clip replaces it, and it is put back on the failure path as well as after drawing.
int32_t PlayAny(_GDC* h, const MetafileKind& kind, void* metafile, const hvs::tagGRECT* dest,
                hvs::tagGRECT* source) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    if (!metafile || !dest || !source) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return 0;
    }
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    CImaPolygon saved;
    StaticTable().GetClipPolygon(gdc, &saved);
    if (!ClipToDestination(gdc, *dest, saved)) {
        StaticTable().SetClipPolygon(gdc, &saved);
        return 0;
    }
    int32_t result = 0;
    // Catching everything here turns an exception into a result of 0 and lets control reach the
    // line that restores the clip.
    try {
        if (PlaysNatively(gdc, kind))
            result = (gdc->table.*kind.play)(gdc->odc, metafile, dest, &gdc->ctm);
        else
            result = ThroughFilter(gdc, kind, metafile, dest, source);
    } catch (...) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        result = 0;
    }
    StaticTable().SetClipPolygon(gdc, &saved);
    return result;
}

} // namespace

int32_t WinEnhMetafile(_GDC* gdc, plat::HENHMETAFILE__* metafile, const hvs::tagGRECT* dest,
                       hvs::tagGRECT* source) {
    return PlayAny(gdc, kEnhanced, metafile, dest, source);
}

int32_t WinMetafile(_GDC* gdc, plat::HMETAFILE__* metafile, const hvs::tagGRECT* dest,
                    hvs::tagGRECT* source) {
    return PlayAny(gdc, kOldStyle, metafile, dest, source);
}

} // namespace drawcore
