#include "Coverage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plat::gdi {
namespace {

double Cross(DevicePoint a, DevicePoint b, double x, double y) {
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

bool Inside(const DevicePoint (&c)[4], double x, double y) {
    bool negative = false, positive = false;
    for (int i = 0; i < 4; ++i) {
        const double side = Cross(c[i], c[(i + 1) % 4], x, y);
        negative |= side < 0;
        positive |= side > 0;
    }
    return !(negative && positive);
}

} // namespace

void FillQuad(const DevicePoint (&corners)[4], GlyphImage& image) {
    image = {};
    double minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (const DevicePoint& p : corners) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // Pixels whose centres can lie inside: centre c = i + 0.5 within [min, max].
    const auto left = int32_t(std::ceil(minX - 0.5));
    const auto right = int32_t(std::floor(maxX - 0.5));
    const auto top = int32_t(std::ceil(minY - 0.5));
    const auto bottom = int32_t(std::floor(maxY - 0.5));
    if (right < left || bottom < top || maxX - minX <= 0 || maxY - minY <= 0)
        return;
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
    if (any)
        image.coverage = std::move(pixels);
    else
        image = {};
}

bool Composite(const std::vector<GlyphImage>& images, TextMask& mask) {
    int64_t left = std::numeric_limits<int64_t>::max(), top = left;
    int64_t right = std::numeric_limits<int64_t>::min(), bottom = right;
    for (const GlyphImage& g : images) {
        if (g.width <= 0 || g.height <= 0 || !g.coverage)
            continue;
        left = std::min<int64_t>(left, g.left), top = std::min<int64_t>(top, g.top);
        right = std::max<int64_t>(right, int64_t(g.left) + g.width);
        bottom = std::max<int64_t>(bottom, int64_t(g.top) + g.height);
    }
    mask.coverage.clear();
    mask.left = mask.top = mask.width = mask.height = 0;
    if (right <= left)
        return true;
    if ((right - left) * (bottom - top) > kMaxMaskBytes)
        return false;
    mask.left = int32_t(left), mask.top = int32_t(top);
    mask.width = int32_t(right - left), mask.height = int32_t(bottom - top);
    mask.coverage.assign(size_t(mask.width) * size_t(mask.height), 0);
    for (const GlyphImage& g : images) {
        if (g.width <= 0 || g.height <= 0 || !g.coverage)
            continue;
        for (int32_t y = 0; y < g.height; ++y) {
            uint8_t* row = &mask.coverage[size_t(g.top - mask.top + y) * size_t(mask.width) +
                                          size_t(g.left - mask.left)];
            const uint8_t* src = g.Row(y);
            for (int32_t x = 0; x < g.width; ++x)
                row[x] = std::max(row[x], src[x]);
        }
    }
    return true;
}

} // namespace plat::gdi
