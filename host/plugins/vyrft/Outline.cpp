/*
 * Turns a FreeType outline into contours of straight pieces and writes them as bytes. Flatten has
 * FreeType call the four callbacks, which share a Walker holding the output and the current point.
 * OutlineBytes sizes the buffer that WriteOutline fills.
 */
#include "Outline.h"

#include <cstring>

namespace vyrft {
namespace {

struct Walker {
    FlatOutline* out;
    int steps;
    double x = 0, y = 0;

    void Add(double px, double py) {
        out->xy.push_back(px);
        out->xy.push_back(py);
        // Needs an open contour: MoveTo pushes its zero count before the first Add.
        ++out->counts.back();
        x = px, y = py;
    }
};

Walker& W(void* user) {
    return *static_cast<Walker*>(user);
}

int MoveTo(const FT_Vector* to, void* user) {
    Walker& w = W(user);
    w.out->counts.push_back(0);
    w.Add(double(to->x), double(to->y));
    return 0;
}

int LineTo(const FT_Vector* to, void* user) {
    W(user).Add(double(to->x), double(to->y));
    return 0;
}

int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
    Walker& w = W(user);
    // Add moves the current point, so the curve's start is kept for the whole loop.
    const double x0 = w.x, y0 = w.y;
    for (int i = 1; i <= w.steps; ++i) {
        const double t = double(i) / w.steps, u = 1 - t;
        w.Add(u * u * x0 + 2 * u * t * double(c->x) + t * t * double(to->x),
              u * u * y0 + 2 * u * t * double(c->y) + t * t * double(to->y));
    }
    return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    Walker& w = W(user);
    const double x0 = w.x, y0 = w.y;
    for (int i = 1; i <= w.steps; ++i) {
        // With 8 steps t runs from 1/8 to 1; the start is already stored.
        const double t = double(i) / w.steps, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        w.Add(a * x0 + b * double(c1->x) + c * double(c2->x) + d * double(to->x),
              a * y0 + b * double(c1->y) + c * double(c2->y) + d * double(to->y));
    }
    return 0;
}

} // namespace

bool Flatten(const FT_Outline& outline, int steps, FlatOutline& out) {
    out = {};
    static const FT_Outline_Funcs funcs = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    // With zero steps a curve would add no points, not even its end.
    Walker w{&out, steps < 1 ? 1 : steps};
    return FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &funcs, &w) == 0;
}

uint64_t OutlineBytes(const FlatOutline& f) {
    // xy.size() counts doubles: one contour of three points takes 2 + 4 + 48 = 54 bytes.
    return 2 + 4 * uint64_t(f.counts.size()) + 8 * uint64_t(f.xy.size());
}

void WriteOutline(const FlatOutline& f, uint8_t* out) {
    // The caller keeps the contour count within 65535, or it would wrap here.
    const uint16_t k = uint16_t(f.counts.size());
    std::memcpy(out, &k, 2);
    out += 2;
    for (uint32_t c : f.counts) {
        std::memcpy(out, &c, 4);
        out += 4;
    }
    if (!f.xy.empty())
        std::memcpy(out, f.xy.data(), 8 * f.xy.size());
}

} // namespace vyrft
