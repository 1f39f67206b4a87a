/*
 * Turns an icon handle into a flat list of size and ARGB pixels. Both of the icon's bitmaps are
 * read as 32-bit rows, then each colour pixel is combined with the mask pixel at the same index. A
 * failure at any step gives an empty list.
 */
#include "IconProperty.h"

#include <platform/gdi/Gdi.h>
#include <platform/gdi/Icon.h>

#include <cstddef>
#include <cstdint>

namespace plat::display {

namespace {

// A bitmap's pixels as 32-bit rows, top down (empty when it cannot be read).
std::vector<uint32_t> Pixels(HBITMAP bitmap, int& width, int& height) {
    BITMAP b{};
    // The height limit is twice the width limit because a monochrome mask stacks two images.
    if (!bitmap || GetObject(bitmap, sizeof b, &b) == 0 || b.bmWidth <= 0 || b.bmHeight <= 0 ||
        b.bmWidth > 1024 || b.bmHeight > 2048)
        return {};
    width = b.bmWidth;
    height = b.bmHeight;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height asks for rows from the top down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    const int lines = GetDIBits(dc, bitmap, 0, UINT(height), pixels.data(), pixels.size() * 4, &info,
                                sizeof info, DIB_RGB_COLORS);
    DeleteDC(dc);
    if (lines != height)
        return {};
    return pixels;
}

} // namespace

std::vector<unsigned long> IconProperty(HICON icon) {
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info))
        return {};
    int maskWidth = 0, maskHeight = 0, width = 0, height = 0;
    const std::vector<uint32_t> mask = Pixels(info.hbmMask, maskWidth, maskHeight);
    std::vector<uint32_t> colour;
    if (info.hbmColor) {
        colour = Pixels(info.hbmColor, width, height);
    } else if (!mask.empty()) {
        width = maskWidth;
        height = maskHeight / 2;
        // A 32 by 64 mask gives a 32 by 32 icon whose colours start at pixel 1024.
        colour.assign(mask.begin() + ptrdiff_t(width) * height, mask.end());
    }
    // GetIconInfo hands over both bitmaps, so they are deleted before any return below.
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    // Equal widths let one index serve both images; a taller mask is fine because its AND half
    // comes first.
    if (colour.empty() || mask.empty() || maskWidth != width || maskHeight < height)
        return {};
    std::vector<unsigned long> property{static_cast<unsigned long>(width),
                                        static_cast<unsigned long>(height)};
    property.reserve(property.size() + colour.size());
    for (size_t i = 0; i < colour.size(); ++i) {
        const bool transparent = (mask[i] & 0xFFFFFF) != 0;
        property.push_back(transparent ? 0ul : 0xFF000000ul | (colour[i] & 0xFFFFFF));
    }
    return property;
}

} // namespace plat::display
