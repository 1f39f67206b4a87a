// What a drawing call needs from a DC: its surface and clip, the mapping
// from logical to surface coordinates, and inks made from its objects.
#pragma once

#include <memory>

#include "Objects.h"
#include "Raster.h"

namespace plat::gdi {

// Rounds n / d to the nearest integer, halves away from zero (d != 0).
int64_t DivRound(Int128 n, int64_t d);

// Logical to surface coordinates in 64 bits.
struct Xform {
    int64_t wox = 0, woy = 0, wex = 1, wey = 1;
    int64_t vox = 0, voy = 0, vex = 1, vey = 1;
    int64_t ox = 0, oy = 0; // device origin in the surface
    bool identity = true;

    int64_t X(int64_t x) const { return (identity ? x : DivRound(Int128(x - wox) * vex, wex) + vox) + ox; }
    int64_t Y(int64_t y) const { return (identity ? y : DivRound(Int128(y - woy) * vey, wey) + voy) + oy; }
    // A logical length along x in device pixels (unsigned).
    int64_t Width(int64_t w) const {
        return identity ? std::llabs(w) : std::llabs(DivRound(Int128(w) * vex, wex));
    }
    int64_t Height(int64_t h) const {
        return identity ? std::llabs(h) : std::llabs(DivRound(Int128(h) * vey, wey));
    }
};
Xform MakeXform(const DcObject& dc);

struct Context {
    std::shared_ptr<DcObject> dc;
    Target target;
    Xform xf;

    // The pixel value of a colour on this surface (palette indices resolved
    // through the DC's palette).
    uint32_t Encode(COLORREF color) const;
    COLORREF Resolve(COLORREF color) const;
    Ink Solid(COLORREF color) const;
    Ink BrushInk(const BrushObject* brush) const;
    Ink PenInk() const;
    int Rop2() const { return dc->state.rop2; }
    int64_t RowMin() const { return target.box.top; }
    int64_t RowMax() const { return target.box.bottom; }
};

// Opens a DC for drawing: false when the handle is not a DC or the DC has no
// pixels. An empty clip still opens (nothing will show).
bool OpenContext(void* hdc, Context& ctx);
// The surface clip of a DC: the surface, the visible region and the DC's own
// clip, intersected.
void BuildTarget(const DcObject& dc, Target& target);

// The effective pen of the DC.
struct PenInfo {
    bool none = false;
    int64_t width = 1; // device pixels
    bool cosmetic = true;
    int style = PS_SOLID;
    int endCap = PS_ENDCAP_ROUND;
    int join = PS_JOIN_ROUND;
    bool insideFrame = false;
    COLORREF color = 0;
};
PenInfo EffectivePen(const Context& ctx);
Dashes PenDashes(const PenInfo& pen, const PenObject* object);

} // namespace plat::gdi
