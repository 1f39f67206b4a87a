/*
 * Makes 8-bit coverage and merges it into one mask. FillQuad tests pixel centres against four
 * edges and writes 0 or 255, with no partial coverage. Composite finds the box around the images,
 * cuts it to the window and merges each image row by row through MaxInto. Both work out their
 * bounds in a wider type than the int32_t fields they fill, and hold the area to kMaxMaskBytes
 * before allocating.
 */
#include "Coverage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plat::gdi {
namespace {

// The sign tells on which side of the line from a to b the point lies, and zero means on it: a
// (0,0), b (4,0) and point (1,2) give 8.
double Cross(DevicePoint a, DevicePoint b, double x, double y) {
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

// Within a convex shape the four signs agree, whichever way the corners turn. A zero sets neither
// flag, so a centre exactly on an edge counts as inside.
bool Inside(const DevicePoint (&c)[4], double x, double y) {
    bool negative = false, positive = false;
    for (int i = 0; i < 4; ++i) {
        const double side = Cross(c[i], c[(i + 1) % 4], x, y);
        negative |= side < 0;
        positive |= side > 0;
    }
    return !(negative && positive);
}

// out[i] = max(out[i], in[i]) for n bytes. The wide steps may overlap the
// last one: a byte taken twice comes out the same.
void MaxInto(uint8_t* out, const uint8_t* in, int64_t n) {
#if defined(__SSE2__)
    auto max16 = [&](int64_t i) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_max_epu8(a, b));
    };
    auto max8 = [&](int64_t i) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(out + i));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_max_epu8(a, b));
    };
    if (n >= 16) {
        // The strict comparison leaves the last block to the step after the loop: n = 40 takes
        // blocks at 0, 16 and 24, and n = 32 takes 0 and 16.
        for (int64_t i = 0; i + 16 < n; i += 16)
            max16(i);
        max16(n - 16);
        return;
    }
    if (n >= 8) {
        // For 8 to 15 bytes: n = 11 takes bytes 0 to 7 and 3 to 10, touching nothing beyond the
        // row.
        max8(0);
        max8(n - 8);
        return;
    }
#endif
    for (int64_t i = 0; i < n; ++i)
        out[i] = std::max(out[i], in[i]);
}

} // namespace

void FillQuad(const DevicePoint (&corners)[4], GlyphImage& image, const PixelWindow& window) {
    // Emptied first, so the early returns below hand back an empty image.
    image = {};
    double minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (const DevicePoint& p : corners) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // Pixels whose centres can lie inside: centre c = i + 0.5 within [min,
    // max], and within the window (worked out in double: a corner may lie
    // beyond int's range).
    const double wl = double(window.left), wt = double(window.top);
    const double wr = double(window.right) - 1, wb = double(window.bottom) - 1;
    // For minX 2.3 and maxX 5.6 this gives pixels 2 to 5, with centres 2.5 to 5.5.
    const double l = std::max(std::ceil(minX - 0.5), wl), r = std::min(std::floor(maxX - 0.5), wr);
    const double t = std::max(std::ceil(minY - 0.5), wt), b = std::min(std::floor(maxY - 0.5), wb);
    // The negated test also catches NaN bounds. A quad without width or height covers nothing,
    // even if it runs through pixel centres.
    if (!(r >= l && b >= t) || maxX - minX <= 0 || maxY - minY <= 0)
        return;
    // Must precede the casts, as converting a double outside int32_t's range is undefined. A box
    // of 8192 by 8192 just passes the size limit.
    if (l < INT32_MIN || r > INT32_MAX || t < INT32_MIN || b > INT32_MAX ||
        (r - l + 1) * (b - t + 1) > kMaxMaskBytes)
        return;
    const auto left = int32_t(l), right = int32_t(r), top = int32_t(t), bottom = int32_t(b);
    image.left = left, image.top = top;
    image.width = right - left + 1, image.height = bottom - top + 1;
    auto pixels = std::make_shared<std::vector<uint8_t>>(size_t(image.width) * size_t(image.height), 0);
    bool any = false;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            if (Inside(corners, left + x + 0.5, top + y + 0.5)) {
                (*pixels)[size_t(y) * size_t(image.width) + size_t(x)] = 255;
                any = true;
            }
    // A thin slanted quad can miss all the centres in its box; it then yields an empty image, not
    // one full of zeros.
    if (any)
        image.coverage = std::move(pixels);
    else
        image = {};
}

bool Composite(const std::vector<GlyphImage>& images, TextMask& mask, const PixelWindow& window) {
    // Starts inside out, so with no usable image right stays below left and the empty case below
    // is taken.
    int64_t left = std::numeric_limits<int64_t>::max(), top = left;
    int64_t right = std::numeric_limits<int64_t>::min(), bottom = right;
    for (const GlyphImage& g : images) {
        if (g.width <= 0 || g.height <= 0 || !g.coverage)
            continue;
        left = std::min<int64_t>(left, g.left), top = std::min<int64_t>(top, g.top);
        right = std::max<int64_t>(right, int64_t(g.left) + g.width);
        bottom = std::max<int64_t>(bottom, int64_t(g.top) + g.height);
    }
    left = std::max(left, window.left), top = std::max(top, window.top);
    right = std::min(right, window.right), bottom = std::min(bottom, window.bottom);
    mask.coverage.clear();
    mask.left = mask.top = mask.width = mask.height = 0;
    // Nothing to draw is a success with an empty mask; false is kept for a mask that is too large.
    if (right <= left || bottom <= top)
        return true;
    if ((right - left) * (bottom - top) > kMaxMaskBytes)
        return false;
    mask.left = int32_t(left), mask.top = int32_t(top);
    mask.width = int32_t(right - left), mask.height = int32_t(bottom - top);
    mask.coverage.assign(size_t(mask.width) * size_t(mask.height), 0);
    for (const GlyphImage& g : images) {
        if (g.width <= 0 || g.height <= 0 || !g.coverage)
            continue;
        // The part of the glyph inside the mask.
        const int64_t x0 = std::max<int64_t>(g.left, left),
                      x1 = std::min<int64_t>(int64_t(g.left) + g.width, right);
        const int64_t y0 = std::max<int64_t>(g.top, top),
                      y1 = std::min<int64_t>(int64_t(g.top) + g.height, bottom);
        // Skips the columns left of the mask: for a glyph at 7 and a mask at 10, reading starts 3
        // bytes into the glyph's row and writing at column 0.
        for (int64_t y = y0; y < y1; ++y)
            MaxInto(&mask.coverage[size_t(y - top) * size_t(mask.width) + size_t(x0 - left)],
                    g.Row(int32_t(y - g.top)) + (x0 - g.left), x1 - x0);
    }
    return true;
}

} // namespace plat::gdi
