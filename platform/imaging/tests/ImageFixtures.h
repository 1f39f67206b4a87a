// Small generated images of every depth, and comparing decoded images.
#pragma once

#include <platform/imaging/Codec.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace imagingtest {

// The test name of a row of a table of cases that starts with its name.
template <typename Case> std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// A width x height image of the depth with a pattern that differs from pixel
// to pixel and row to row; indexed images get a full palette of distinct colours.
inline plat::Image MakeImage(int bits, bool alpha, int32_t width = 13, int32_t height = 7) {
    plat::Image image;
    image.width = width, image.height = height, image.bitsPerPixel = bits, image.hasAlpha = alpha;
    image.bits.assign(image.Stride() * static_cast<size_t>(height), 0);
    image.xDpi = image.yDpi = 96;
    if (bits <= 8)
        for (int i = 0; i < (1 << bits); ++i)
            image.palette.push_back({uint8_t(i * 37 + 5), uint8_t(255 - i), uint8_t(i * 11), 0});
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = image.Row(y);
        for (int32_t x = 0; x < width; ++x) {
            const unsigned v = static_cast<unsigned>(x * 7 + y * 13 + x * y);
            switch (bits) {
            case 1:
                row[x >> 3] |= uint8_t(((v >> 1) & 1u) << (7 - (x & 7)));
                break;
            case 4:
                row[x >> 1] |= uint8_t((v & 15u) << ((x & 1) ? 0 : 4));
                break;
            case 8:
                row[x] = uint8_t(v * 5);
                break;
            case 16:
                row[2 * x] = uint8_t(v * 3), row[2 * x + 1] = uint8_t((v * 5) & 0x7F);
                break;
            default:
                for (int k = 0; k < bits / 8; ++k)
                    row[x * (bits / 8) + k] = uint8_t(v * (k + 3) + k * 40);
            }
        }
    }
    return image;
}

// A 24-bit image of gentle gradients, for the lossy codecs.
inline plat::Image SmoothImage() {
    plat::Image image = MakeImage(24, false, 32, 24);
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            uint8_t* p = image.Row(y) + 3 * x;
            p[0] = uint8_t(40 + 4 * x), p[1] = uint8_t(200 - 5 * y), p[2] = uint8_t(100 + 2 * (x + y));
        }
    return image;
}

inline plat::Image GrayImage(int bits) {
    plat::Image image = MakeImage(bits, false);
    image.palette.clear();
    for (int i = 0; i < (1 << bits); ++i) {
        const auto v = uint8_t(i * 255 / ((1 << bits) - 1));
        image.palette.push_back({v, v, v, 0});
    }
    return image;
}

// Pixel x of row y (from the top) as blue, green, red and alpha (255 without alpha).
inline std::array<int, 4> Pixel(const plat::Image& image, int32_t y, int32_t x) {
    const uint8_t* row = image.Row(y);
    switch (image.bitsPerPixel) {
    case 16: {
        const unsigned w = row[2 * x] | (row[2 * x + 1] << 8);
        auto five = [](unsigned v) { return int((v << 3) | (v >> 2)); };
        return {five(w & 31), five((w >> 5) & 31), five((w >> 10) & 31), 255};
    }
    case 24:
        return {row[3 * x], row[3 * x + 1], row[3 * x + 2], 255};
    case 32:
        return {row[4 * x], row[4 * x + 1], row[4 * x + 2], image.hasAlpha ? row[4 * x + 3] : 255};
    default: {
        const int bits = image.bitsPerPixel;
        const unsigned i = bits == 8   ? row[x]
                           : bits == 4 ? (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u
                                       : (row[x >> 3] >> (7 - (x & 7))) & 1u;
        if (i >= image.palette.size())
            return {-1000, -1000, -1000, -1000};
        const plat::PaletteEntry& e = image.palette[i];
        return {e.blue, e.green, e.red, 255};
    }
    }
}

// The largest difference of a colour (or alpha) sample between the two images.
inline int LargestDifference(const plat::Image& a, const plat::Image& b) {
    int most = 0;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
            const auto p = Pixel(a, y, x), q = Pixel(b, y, x);
            for (int k = 0; k < 4; ++k)
                most = std::max(most, std::abs(p[k] - q[k]));
        }
    return most;
}

// The mean difference of the colour samples.
inline double MeanDifference(const plat::Image& a, const plat::Image& b) {
    double sum = 0;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
            const auto p = Pixel(a, y, x), q = Pixel(b, y, x);
            for (int k = 0; k < 3; ++k)
                sum += std::abs(p[k] - q[k]);
        }
    return sum / (3.0 * a.width * a.height);
}

// Every pixel's colour alike; for a lossy codec (tolerance above 0) alike on
// the mean within the tolerance.
inline void ExpectSameColours(const plat::Image& expected, const plat::Image& actual, double tolerance = 0) {
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    if (tolerance == 0)
        EXPECT_EQ(LargestDifference(expected, actual), 0);
    else
        EXPECT_LE(MeanDifference(expected, actual), tolerance);
}

} // namespace imagingtest
