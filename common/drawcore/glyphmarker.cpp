// Glyph markers: a glyph of the handle's text face, its outline scaled to the
// marker size by the handle's sizing method and drawn as lines (stroke
// fonts) or areas at each centre. A profile entry per face and code may
// correct the glyph box a font reports badly.
#include "Marker.h"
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

double Ratio(double a, double b) {
    return b == 0 ? DBL_MAX : a / b;
}

// A glyph's contours as the type manager hands them over: stroke glyphs are
// open lines, outline glyphs one area of all their contours.
struct GlyphOutline {
    bool strokes = false;
    std::vector<double> xy; // x, y pairs of every contour in order
    std::vector<unsigned> counts;
};

bool ReadCount(const uint8_t* data, uint32_t size, size_t at, uint32_t& n) {
    if (at + 4 > size)
        return false;
    std::memcpy(&n, data + at, 4);
    return true;
}

// Reads a filled outline buffer; false when its counts run past its size.
bool ParseOutline(const uint8_t* data, uint32_t size, bool strokes, GlyphOutline& out) {
    uint16_t contours = 0;
    if (size < 2)
        return false;
    std::memcpy(&contours, data, 2);
    out.strokes = strokes;
    out.counts.assign(contours, 0);
    out.xy.clear();
    auto points = [&](size_t at, uint64_t n) {
        if (at > size || n * 16 > size - at)
            return false;
        if (n == 0)
            return true;
        const size_t first = out.xy.size();
        out.xy.resize(first + 2 * size_t(n));
        std::memcpy(out.xy.data() + first, data + at, 16 * size_t(n));
        return true;
    };
    if (strokes) {
        size_t at = 2;
        for (uint16_t k = 0; k < contours; ++k) {
            if (!ReadCount(data, size, at, out.counts[k]) || at + 8 > size)
                return false;
            at += 8;
            if (!points(at, out.counts[k]))
                return false;
            at += 16 * size_t(out.counts[k]);
        }
        return true;
    }
    uint64_t total = 0;
    for (uint16_t k = 0; k < contours; ++k) {
        if (!ReadCount(data, size, 2 + 4 * size_t(k), out.counts[k]))
            return false;
        total += out.counts[k];
    }
    return points(2 + 4 * size_t(contours), total);
}

// Draws the placed points of an outline in output coordinates.
bool OutputGlyph(_GDC* gdc, const GlyphOutline& outline, const std::vector<hvs::tagGPOINT>& points) {
    if (outline.strokes) {
        size_t at = 0;
        for (unsigned n : outline.counts) {
            if (!OutputPolyline(gdc, points.data() + at, static_cast<int>(n)))
                return false;
            at += n;
        }
        return true;
    }
    const int contours = static_cast<int>(outline.counts.size());
    if (contours == 1)
        return OutputPolygon(gdc, points.data(), static_cast<int>(points.size())) != 0;
    return OutputPolyPolygon(gdc, points.data(), outline.counts.data(), contours) != 0;
}

// The glyph box's centre in glyph units, which lands on the marker centre.
struct BoxCentre {
    double x, y;
};

BoxCentre CentreOf(const int32_t m[5]) {
    return {m[2] + m[0] / 2.0, m[3] - m[1] / 2.0};
}

bool DrawGlyphWorld(_GDC* gdc, const GlyphOutline& outline, const hvs::tagGPOINT& centre, double hx,
                    double hy) {
    const int32_t* m = gdc->text.markerMetrics;
    if (hx == 0)
        hx = hy;
    if (hy == 0)
        hy = hx;
    const double g = m[0] / 2.0, h = m[1] / 2.0;
    if ((hx == 0 && hy == 0) || (g == 0 && h == 0))
        return true;
    const BoxCentre c = CentreOf(m);
    const double s = std::min(Ratio(hx, g), Ratio(hy, h));
    std::vector<hvs::tagGPOINT> points(outline.xy.size() / 2);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = {centre.x + s * (outline.xy[2 * i] - c.x), centre.y + s * (c.y - outline.xy[2 * i + 1])};
    TransformToOutput(gdc, points.data(), points.data(), static_cast<int>(points.size()));
    return OutputGlyph(gdc, outline, points);
}

// Pixel offsets past this are drawn at it; no screen is wider.
constexpr double kMaxPixelOffset = 1 << 24;

// Rounds half away from zero; a value that is not a number lands on the
// centre.
double RoundPixels(double v) {
    return v == v ? std::clamp(std::round(v), -kMaxPixelOffset, kMaxPixelOffset) : 0.0;
}

// The scale of glyph units to pixels along x and y: the first method fits the
// box's larger half to the half sizes, the second the cell height. A divisor
// of 0 (a box a profile entry made flat) counts as the largest double, as in
// world drawing.
void DeviceScales(int method, double g, double h, double Hx, double Hy, double& u, double& l) {
    if (method == 2) {
        u = Ratio(Hx, g != 0 ? g : h);
        l = Ratio(Hy, h != 0 ? h : g);
        return;
    }
    const double larger = std::max(g, h);
    u = Ratio(Hx, larger);
    l = Ratio(Hy, larger);
}

bool DrawGlyphDevice(_GDC* gdc, const GlyphOutline& outline, const POINT& pixel, double Hx, double Hy) {
    const int32_t* m = gdc->text.markerMetrics;
    const double g = m[0] / 2.0, h = m[1] / 2.0;
    if (g == 0 && h == 0)
        return true;
    double u = 0, l = 0;
    DeviceScales(gdc->markerSizingMethod, g, h, Hx, Hy, u, l);
    // Mirrored axes turn the glyph the way world drawing does.
    const double sx = gdc->ctm.m[0][0] < 0 ? -1 : 1;
    const double sy = gdc->ctm.m[1][1] < 0 ? -1 : 1;
    const BoxCentre c = CentreOf(m);
    std::vector<hvs::tagGPOINT> points(outline.xy.size() / 2);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = {pixel.x + sx * RoundPixels(u * (outline.xy[2 * i] - c.x)),
                     pixel.y + sy * RoundPixels(l * (c.y - outline.xy[2 * i + 1]))};
    return OutputGlyph(gdc, outline, points);
}

// The outline of the current glyph, fetched into a buffer of `size` bytes;
// false when there is none to draw.
bool FetchOutline(_GDC* gdc, int32_t code, uint8_t* buffer, uint32_t size, GlyphOutline& outline) {
    const uint32_t got = GetOutlineGlyph(gdc->text.fontContext, code, buffer, size);
    if (!(got & 0xFFFF) || (got >> 16) < 2 || (got >> 16) > size)
        return false;
    return ParseOutline(buffer, got >> 16, (gdc->text.font.attributes & VYR_STROKES) != 0, outline) &&
           !outline.counts.empty();
}

int DrawGlyphMarkersWorld(_GDC* gdc, int32_t code, uint8_t* buffer, uint32_t size,
                          const hvs::tagGPOINT* centres, int count, double hx, double hy) {
    GlyphOutline outline;
    int result = 1;
    for (int i = 0; i < count && result; ++i) {
        if (!MarkerInsideClipRect(gdc, centres[i]) || !FetchOutline(gdc, code, buffer, size, outline))
            continue;
        PrimitiveBracket bracket(gdc);
        if (!bracket.Ok() || !DrawGlyphWorld(gdc, outline, centres[i], hx, hy))
            result = 0;
    }
    return result;
}

int DrawGlyphMarkersDevice(_GDC* gdc, int32_t code, uint8_t* buffer, uint32_t size,
                           const hvs::tagGPOINT* centres, int count, double hx, double hy) {
    DevicePixels device(gdc, centres, count);
    if (!device.Ok())
        return 0;
    const double Hx = std::fabs(device.ScaleX() * hx), Hy = std::fabs(device.ScaleY() * hy);
    GlyphOutline outline;
    int result = 1;
    for (int i = 0; i < count && result; ++i) {
        if (!MarkerInsideClipRect(gdc, centres[i]))
            continue;
        if (Hx <= 0.5 && Hy <= 0.5) {
            result = device.Dot(i);
            continue;
        }
        if (!FetchOutline(gdc, code, buffer, size, outline))
            continue;
        PrimitiveBracket bracket(gdc);
        if (!bracket.Ok() || !DrawGlyphDevice(gdc, outline, device.Pixel(i), Hx, Hy))
            result = 0;
    }
    return result;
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
    if (UseDevicePixels(gdc))
        return DrawGlyphMarkersDevice(gdc, code, buffer, size, centres, count, hx, hy);
    return DrawGlyphMarkersWorld(gdc, code, buffer, size, centres, count, hx, hy);
}

} // namespace drawcore
