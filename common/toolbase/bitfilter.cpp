// The bitmap library's neighbourhood filters and colour adjustments. They
// work on the colour channels of 24- and 32-bit images (alpha kept), on the
// grey levels of 8-bit grey images; other indexed images are widened to 24
// bits first, except for the adjustments, which change their palette.
#include "BitKit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

namespace toolbase::bitkit {

namespace {

struct Kernel {
    int k[9]; // rows from the top
    int divisor;
    int bias;
    bool magnitude; // the absolute value of the sum
};

// The seventeen predefined filters, by type 1 to 17.
const Kernel kKernels[17] = {
    {{0, 1, 0, 0, 0, 0, 0, -1, 0}, 1, 128, false},     // 1 emboss north
    {{0, 0, 1, 0, 0, 0, -1, 0, 0}, 1, 128, false},     // 2 emboss north-east
    {{0, 0, 0, -1, 0, 1, 0, 0, 0}, 1, 128, false},     // 3 emboss east
    {{-1, 0, 0, 0, 0, 0, 0, 0, 1}, 1, 128, false},     // 4 emboss south-east
    {{0, -1, 0, 0, 0, 0, 0, 1, 0}, 1, 128, false},     // 5 emboss south
    {{0, 0, -1, 0, 0, 0, 1, 0, 0}, 1, 128, false},     // 6 emboss south-west
    {{0, 0, 0, 1, 0, -1, 0, 0, 0}, 1, 128, false},     // 7 emboss west
    {{1, 0, 0, 0, 0, 0, 0, 0, -1}, 1, 128, false},     // 8 emboss north-west
    {{-1, 0, 1, -2, 0, 2, -1, 0, 1}, 1, 0, true},      // 9 Sobel, vertical edges
    {{-1, -2, -1, 0, 0, 0, 1, 2, 1}, 1, 0, true},      // 10 Sobel, horizontal edges
    {{-1, 0, 1, -1, 0, 1, -1, 0, 1}, 1, 0, true},      // 11 Prewitt, vertical edges
    {{-1, -1, -1, 0, 0, 0, 1, 1, 1}, 1, 0, true},      // 12 Prewitt, horizontal edges
    {{0, -1, 0, -1, 4, -1, 0, -1, 0}, 1, 0, true},     // 13 Laplacian, 4 neighbours
    {{-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1, 0, true}, // 14 Laplacian, 8 neighbours
    {{-1, -1, -1, 2, 2, 2, -1, -1, -1}, 1, 0, true},   // 15 horizontal lines
    {{-1, 2, -1, -1, 2, -1, -1, 2, -1}, 1, 0, true},   // 16 vertical lines
    {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0, false},        // 17 mean of 3 x 3
};

int ClampByte(double v) {
    return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<int>(std::lround(v));
}

// The channels a neighbourhood filter works on: the grey level of a grey
// image, else blue, green and red (the image widened first).
int PrepareChannels(plat::Image& work, int& channels, int& pixelBytes) {
    if (IsGreyIndexed(work)) {
        channels = 1;
        pixelBytes = 1;
        return kOk;
    }
    const int code = Widen24(work);
    channels = 3;
    pixelBytes = work.bitsPerPixel / 8;
    return code;
}

// Runs f(neighbourhood sample(dx, dy, channel)) over every pixel; samples
// outside the image repeat the edge.
template <class F> int Neighbourhood(plat::Image& image, int radius, RowProgress& progress, F f) {
    plat::Image work = image;
    int channels = 0, pixelBytes = 0;
    int code = PrepareChannels(work, channels, pixelBytes);
    if (code != kOk)
        return code;
    plat::Image out = work;
    const int32_t w = work.width, h = work.height;
    std::vector<const uint8_t*> rows(static_cast<size_t>(2 * radius + 1));
    for (int32_t y = 0; y < h; ++y) {
        for (int d = -radius; d <= radius; ++d)
            rows[static_cast<size_t>(d + radius)] = work.Row(std::clamp(y + d, 0, h - 1));
        uint8_t* dst = out.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            for (int c = 0; c < channels; ++c) {
                auto sample = [&](int dx, int dy) {
                    const int32_t sx = std::clamp(x + dx, 0, w - 1);
                    return int(
                        rows[static_cast<size_t>(dy + radius)][static_cast<size_t>(sx) * pixelBytes + c]);
                };
                dst[static_cast<size_t>(x) * pixelBytes + c] = static_cast<uint8_t>(f(sample));
            }
        }
        if (!progress.Rows(y + 1, h))
            return kAbort;
    }
    image = std::move(out);
    return kOk;
}

// Applies a level map to every colour channel (or the palette of an indexed image).
template <class F> int MapChannels(plat::Image& image, RowProgress& progress, F f) {
    if (image.bitsPerPixel <= 8) {
        for (plat::PaletteEntry& e : image.palette) {
            int r = e.red, g = e.green, b = e.blue;
            f(r, g, b);
            e.red = uint8_t(r), e.green = uint8_t(g), e.blue = uint8_t(b);
        }
        return kOk;
    }
    plat::Image work = image;
    const int code = Widen24(work);
    if (code != kOk)
        return code;
    const int n = work.bitsPerPixel / 8;
    for (int32_t y = 0; y < work.height; ++y) {
        uint8_t* row = work.Row(y);
        for (int32_t x = 0; x < work.width; ++x) {
            uint8_t* p = row + static_cast<size_t>(x) * n;
            int r = p[2], g = p[1], b = p[0];
            f(r, g, b);
            p[0] = uint8_t(b), p[1] = uint8_t(g), p[2] = uint8_t(r);
        }
        if (!progress.Rows(y + 1, work.height))
            return kAbort;
    }
    image = std::move(work);
    return kOk;
}

} // namespace

int Filter3x3(plat::Image& image, int type, RowProgress progress) {
    if (type < 1 || type > 17)
        return kBadParameter;
    const Kernel& k = kKernels[type - 1];
    return Neighbourhood(image, 1, progress, [&](auto sample) {
        int sum = 0;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                sum += k.k[j * 3 + i] * sample(i - 1, j - 1);
        double v = double(sum) / k.divisor;
        if (k.magnitude)
            v = std::fabs(v);
        return ClampByte(v + k.bias);
    });
}

int Median(plat::Image& image, int size, RowProgress progress) {
    if (size < 1)
        return kBadParameter;
    // An even size takes the window one pixel larger to the right and below.
    const int before = (size - 1) / 2, after = size / 2;
    const int radius = std::max(before, after);
    std::vector<int> window(static_cast<size_t>(size) * size);
    return Neighbourhood(image, radius, progress, [&](auto sample) {
        size_t n = 0;
        for (int dy = -before; dy <= after; ++dy)
            for (int dx = -before; dx <= after; ++dx)
                window[n++] = sample(dx, dy);
        std::nth_element(window.begin(), window.begin() + static_cast<long>(n / 2),
                         window.begin() + static_cast<long>(n));
        return window[n / 2];
    });
}

int Sharpen(plat::Image& image, double amount, RowProgress progress) {
    // p + amount (p - mean of 3 x 3): above 0 sharpens, below 0 blurs.
    return Neighbourhood(image, 1, progress, [&](auto sample) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                sum += sample(dx, dy);
        const int p = sample(0, 0);
        return ClampByte(p + amount * (p - sum / 9.0));
    });
}

int Brightness(plat::Image& image, double amount, RowProgress progress) {
    const double shift = amount * 255;
    return MapChannels(image, progress, [&](int& r, int& g, int& b) {
        r = ClampByte(r + shift), g = ClampByte(g + shift), b = ClampByte(b + shift);
    });
}

int Contrast(plat::Image& image, double amount, RowProgress progress) {
    // The slope around mid-grey: tan((amount + 1) pi / 4), 0 at -1, 1 at 0, steep at 1.
    const double slope = std::tan((std::min(amount, 0.999) + 1) * std::numbers::pi / 4);
    auto level = [&](int v) { return ClampByte((v - 127.5) * slope + 127.5); };
    return MapChannels(image, progress,
                       [&](int& r, int& g, int& b) { r = level(r), g = level(g), b = level(b); });
}

int Saturation(plat::Image& image, double amount, RowProgress progress) {
    // Away from (or towards) the pixel's grey level, Rec. 601 luma.
    const double factor = 1 + amount;
    return MapChannels(image, progress, [&](int& r, int& g, int& b) {
        const double y = 0.299 * r + 0.587 * g + 0.114 * b;
        r = ClampByte(y + (r - y) * factor), g = ClampByte(y + (g - y) * factor),
        b = ClampByte(y + (b - y) * factor);
    });
}

} // namespace toolbase::bitkit
