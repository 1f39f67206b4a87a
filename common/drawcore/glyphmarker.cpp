// Glyph markers: a glyph of the handle's text face, its outline scaled to the
// marker size by the handle's sizing method and drawn as lines (stroke
// fonts) or areas at each centre. A profile entry per face and code may
// correct the glyph box a font reports badly.
#include "Internal.h"
#include "TextState.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <platform/base/Profile.h>

namespace drawcore {

namespace {

constexpr size_t kStackOutline = 500;

// Up to five integers (w, h, origin x, origin y, advance); values missing at
// the end keep what is there. False for an empty value.
bool ParseOverride(const char* value, int32_t out[5]) {
    const char* p = value;
    int read = 0;
    for (; read < 5; ++read) {
        while (*p == ' ' || *p == '\t')
            ++p;
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p)
            break;
        out[read] = static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
        p = end;
    }
    return read > 0;
}

void ApplyOverride(_GDC* gdc, int32_t code, int32_t metrics[5]) {
    const char* ini = gdc->instance->iniPath;
    char value[128];
    const std::string face(gdc->text.font.face, strnlen(gdc->text.font.face, sizeof gdc->text.font.face));
    std::string key = face + ":Metrics:" + std::to_string(code);
    plat::GetPrivateProfileString("DRAWCORE", key.c_str(), "", value, sizeof value, ini);
    if (ParseOverride(value, metrics))
        return;
    key = face + ":Metrics:-1";
    plat::GetPrivateProfileString("DRAWCORE", key.c_str(), "", value, sizeof value, ini);
    ParseOverride(value, metrics);
}

void LoadGlyphMetrics(_GDC* gdc, int32_t code) {
    TextState& t = gdc->text;
    if (t.markerCode == code && t.markerFont == t.fontIndex)
        return;
    t.markerCode = code;
    t.markerFont = t.fontIndex;
    VyrGlyphMetrics g{};
    GetEngineGlyphMetrics(t.fontIndex, code, &g);
    int32_t* m = t.markerMetrics;
    m[0] = static_cast<int32_t>(std::min<uint32_t>(g.blackBoxWidth, INT32_MAX));
    m[1] = static_cast<int32_t>(std::min<uint32_t>(g.blackBoxHeight, INT32_MAX));
    m[2] = g.originX;
    m[3] = g.originY;
    m[4] = g.advance;
    ApplyOverride(gdc, code, m);
}

bool InsideClip(_GDC* gdc, const hvs::tagGPOINT& p) {
    if (!gdc->clipRect)
        return true;
    const hvs::tagGRECT& r = gdc->clipRectSet;
    return p.x >= std::min(r.left, r.right) && p.x <= std::max(r.left, r.right) &&
           p.y >= std::min(r.top, r.bottom) && p.y <= std::max(r.top, r.bottom);
}

double Ratio(double a, double b) {
    return b == 0 ? DBL_MAX : a / b;
}

// Places glyph points on the centre: the box centre lands on it and the
// glyph's y runs against the target's.
struct Placement {
    double cx, cy, centreX, centreY, s;
    hvs::tagGPOINT operator()(double x, double y) const {
        return {centreX + s * (x - cx), centreY + s * (cy - y)};
    }
};

bool DrawGlyphWorld(_GDC* gdc, const uint8_t* data, uint32_t size, const hvs::tagGPOINT& centre, double hx,
                    double hy) {
    const int32_t* m = gdc->text.markerMetrics;
    if (hx == 0)
        hx = hy;
    if (hy == 0)
        hy = hx;
    const double g = m[0] / 2.0, h = m[1] / 2.0;
    if ((hx == 0 && hy == 0) || (g == 0 && h == 0))
        return true;
    const Placement place{m[2] + g, m[3] - h, centre.x, centre.y, std::min(Ratio(hx, g), Ratio(hy, h))};
    uint16_t contours = 0;
    std::memcpy(&contours, data, 2);
    std::vector<hvs::tagGPOINT> points;
    auto take = [&](size_t at, uint32_t n) {
        points.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            double xy[2];
            std::memcpy(xy, data + at + 16 * size_t(i), 16);
            points[i] = place(xy[0], xy[1]);
        }
        TransformToOutput(gdc, points.data(), points.data(), static_cast<int>(n));
    };
    if (gdc->text.font.attributes & VYR_STROKES) {
        size_t at = 2;
        for (uint16_t k = 0; k < contours; ++k) {
            uint32_t n = 0;
            if (at + 8 > size)
                return false;
            std::memcpy(&n, data + at, 4);
            at += 8;
            if (uint64_t(n) * 16 > size - at)
                return false;
            take(at, n);
            if (!OutputPolyline(gdc, points.data(), static_cast<int>(n)))
                return false;
            at += 16 * size_t(n);
        }
        return true;
    }
    const size_t at = 2 + 4 * size_t(contours);
    if (at > size)
        return false;
    std::vector<unsigned> counts(contours);
    uint64_t total = 0;
    for (uint16_t k = 0; k < contours; ++k) {
        uint32_t n;
        std::memcpy(&n, data + 2 + 4 * size_t(k), 4);
        counts[k] = n;
        total += n;
    }
    if (total * 16 > size - at)
        return false;
    take(at, static_cast<uint32_t>(total));
    if (contours == 1)
        return OutputPolygon(gdc, points.data(), static_cast<int>(total)) != 0;
    return OutputPolyPolygon(gdc, points.data(), counts.data(), contours) != 0;
}

} // namespace

int DrawGlyphMarkers(_GDC* gdc, int code, const hvs::tagGPOINT* centres, int count) {
    if (!RealizeText(gdc) || !gdc->text.fontContext)
        return 0;
    LoadGlyphMetrics(gdc, code);
    const uint32_t answer = GetOutlineGlyph(gdc->text.fontContext, code, nullptr, 0);
    if (!(answer & 0xFFFF))
        return 0;
    const uint32_t size = answer >> 16;
    uint8_t small[kStackOutline];
    std::vector<uint8_t> large;
    uint8_t* buffer = small;
    if (size > kStackOutline) {
        try {
            large.resize(size);
        } catch (...) {
            ImaReportError(SEV_ERROR, MSG_NO_GLOBAL_MEMORY);
            return 0;
        }
        buffer = large.data();
    }
    const int32_t* m = gdc->text.markerMetrics;
    const double H = gdc->text.metrics.m[1];
    double hx = gdc->markerSize / 2, hy = gdc->markerSize / 2;
    if (gdc->markerSizingMethod == 2) {
        hx = H != 0 ? m[0] / H * gdc->markerSize / 2 : 0;
        hy = H != 0 ? m[1] / H * gdc->markerSize / 2 : 0;
    }
    int result = 1;
    for (int i = 0; i < count && result; ++i) {
        if (!InsideClip(gdc, centres[i]))
            continue;
        const uint32_t got = GetOutlineGlyph(gdc->text.fontContext, code, buffer, size);
        if (!(got & 0xFFFF) || (got >> 16) < 2 || (got >> 16) > size)
            continue;
        uint16_t contours = 0;
        std::memcpy(&contours, buffer, 2);
        if (contours == 0)
            continue;
        PrimitiveBracket bracket(gdc);
        if (!bracket.Ok() || !DrawGlyphWorld(gdc, buffer, got >> 16, centres[i], hx, hy))
            result = 0;
    }
    return result;
}

} // namespace drawcore
