// Writing raster images as PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <platform_imaging/platform_imaging_export.h>

namespace plat {

// An 8-bit RGB image, rows from the top, three bytes a pixel.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height * 3

    RgbImage() = default;
    RgbImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 3, 0) {}
    uint8_t* At(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
    const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Writes the image to `path`; on failure returns false with `error` set and
// leaves no partial file behind.
PLATFORM_IMAGING_API bool WritePng(const std::string& path, const RgbImage& image, std::string& error);

// Reads an 8-bit RGB or RGBA PNG (alpha dropped); false with `error` set otherwise.
PLATFORM_IMAGING_API bool ReadPng(const std::string& path, RgbImage& image, std::string& error);

} // namespace plat
