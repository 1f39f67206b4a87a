// Shared fixtures of the transform engine's tests: packed bitmaps built from a
// pixel function, pass-through and affine callbacks, a memory device to warp
// onto and a collector that assembles the strips of the scanline mode.
#pragma once

#include "bxfengine.h"

#include <platform/gdi/Device.h>
#include <platform/gdi/Gdi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace bxftest {

using plat::RGBQUAD;

// A packed bitmap: 40-byte header, colour table, rows bottom first. `value`
// gives the stored value of pixel (x, y), y counted from the top: an index
// for 1, 4 and 8 bits, the 16-bit word, or 0x00RRGGBB (| alpha << 24).
inline std::vector<uint8_t> MakeDib(int width, int height, int bits, const std::vector<RGBQUAD>& table,
                                    const std::function<uint32_t(int, int)>& value, uint32_t compression = 0,
                                    const std::vector<uint32_t>& masks = {}) {
    const int64_t stride = drawcore::BxfRowStride(width, bits);
    const size_t head = 40 + table.size() * 4 + masks.size() * 4;
    std::vector<uint8_t> dib(head + size_t(stride * height), 0);
    plat::BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = uint16_t(bits);
    h.biCompression = compression;
    h.biClrUsed = uint32_t(table.size());
    std::memcpy(dib.data(), &h, 40);
    if (!masks.empty())
        std::memcpy(dib.data() + 40, masks.data(), masks.size() * 4);
    if (!table.empty())
        std::memcpy(dib.data() + 40 + masks.size() * 4, table.data(), table.size() * 4);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = dib.data() + head + stride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const uint32_t v = value(x, y);
            switch (bits) {
            case 1:
                row[x / 8] |= uint8_t((v & 1) << (7 - x % 8));
                break;
            case 4:
                row[x / 2] |= uint8_t((v & 15) << (x % 2 ? 0 : 4));
                break;
            case 8:
                row[x] = uint8_t(v);
                break;
            case 16:
                row[2 * x] = uint8_t(v);
                row[2 * x + 1] = uint8_t(v >> 8);
                break;
            case 24:
                row[3 * x] = uint8_t(v);
                row[3 * x + 1] = uint8_t(v >> 8);
                row[3 * x + 2] = uint8_t(v >> 16);
                break;
            case 32:
                std::memcpy(row + 4 * x, &v, 4);
                break;
            }
        }
    }
    return dib;
}

inline RGBQUAD Quad(uint32_t rgb) {
    return RGBQUAD{uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 0};
}

// An affine map x' = a x + b y + c, y' = d x + e y + f.
struct Affine {
    double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
};

inline bool PassMatrix(intptr_t, const double*, const double* in, double* out, int n) {
    std::memmove(out, in, sizeof(double) * 2 * size_t(n));
    return true;
}

inline bool AffineTransform(intptr_t user, const double* in, double* out, int n) {
    const Affine& m = *reinterpret_cast<const Affine*>(user);
    for (int i = 0; i < n; ++i) {
        const double x = in[2 * i], y = in[2 * i + 1];
        out[2 * i] = m.a * x + m.b * y + m.c;
        out[2 * i + 1] = m.d * x + m.e * y + m.f;
    }
    return true;
}

inline const double* IdentityMatrix() {
    static const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return m;
}

// A 24-bit memory device of the given size, filled with one colour.
struct Device {
    plat::HDC dc = nullptr;
    plat::HBITMAP bitmap = nullptr;
    plat::HGDIOBJ previous = nullptr;
    int width, height;

    Device(int w, int h, uint32_t fill = 0x00808080, int bits = 24) : width(w), height(h) {
        dc = plat::CreateCompatibleDC(nullptr);
        plat::BITMAPINFO info{};
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = uint16_t(bits);
        void* pixels = nullptr;
        bitmap = plat::CreateDIBSection(dc, &info, plat::DIB_RGB_COLORS, &pixels, nullptr, 0);
        previous = plat::SelectObject(dc, bitmap);
        plat::HBRUSH brush = plat::CreateSolidBrush(fill);
        const RECT r{0, 0, w, h};
        plat::FillRect(dc, &r, brush);
        plat::DeleteObject(brush);
    }
    ~Device() {
        plat::SelectObject(dc, previous);
        plat::DeleteObject(bitmap);
        plat::DeleteDC(dc);
    }
    // 0x00BBGGRR
    uint32_t Pixel(int x, int y) const { return plat::GetPixel(dc, x, y); }
};

// The strips of output mode 2 put together: pixels as 0x00BBGGRR by raster
// position, and the marking bits (true: not written).
struct Collector {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    std::vector<bool> unmarked;
    int strips = 0;
    int lastTop = 0; // raster row of the next strip

    Collector(int w, int h)
        : width(w), height(h), pixels(size_t(w * h), 0xFFFFFFFF), unmarked(size_t(w * h)) {}

    static void Receive(intptr_t user, const void* strip, const int32_t* rows, const double*,
                        const void* marks) {
        auto& self = *reinterpret_cast<Collector*>(user);
        drawcore::BxfDibInfo info;
        ASSERT_TRUE(drawcore::BxfReadDib(strip, info));
        const int stripRows = rows[3] - rows[1] + 1;
        const int rowsPerStrip = info.height;
        for (int i = 0; i < stripRows; ++i) {
            const int y = self.lastTop + i;
            const uint8_t* row = info.pixels + info.stride * (rowsPerStrip - 1 - i);
            const uint8_t* markRow = nullptr;
            if (marks) {
                drawcore::BxfDibInfo m;
                ASSERT_TRUE(drawcore::BxfReadDib(marks, m));
                markRow = m.pixels + m.stride * (rowsPerStrip - 1 - i);
            }
            for (int x = 0; x < info.width && x < self.width && y < self.height; ++x) {
                uint32_t c;
                if (info.bits == 24) {
                    c = uint32_t(row[3 * x + 2]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x]) << 16;
                } else {
                    int index = info.bits == 8   ? row[x]
                                : info.bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                                 : (row[x / 8] >> (7 - x % 8)) & 1;
                    const RGBQUAD& q = info.colors[index];
                    c = uint32_t(q.rgbRed) | uint32_t(q.rgbGreen) << 8 | uint32_t(q.rgbBlue) << 16;
                }
                self.pixels[size_t(y * self.width + x)] = c;
                if (markRow)
                    self.unmarked[size_t(y * self.width + x)] = (markRow[x / 8] >> (7 - x % 8)) & 1;
            }
        }
        self.lastTop += stripRows;
        ++self.strips;
    }
    uint32_t At(int x, int y) const { return pixels[size_t(y * width + x)]; }
};

// A request over `dib` placed on (0, 0)..(w - 1, h - 1) with pass-through
// callbacks and nearest sampling.
inline BXF_PARAMS IdentityRequest(const std::vector<uint8_t>& dib, const double* worldRect, Affine* affine) {
    BXF_PARAMS p;
    p.source = dib.data();
    p.matrix = IdentityMatrix();
    p.worldRect = worldRect;
    p.matrixCallback = PassMatrix;
    p.transformCallback = AffineTransform;
    p.transformUser = reinterpret_cast<intptr_t>(affine);
    return p;
}

// 0x00RRGGBB to 0x00BBGGRR.
inline uint32_t ToColorRef(uint32_t rgb) {
    return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

} // namespace bxftest
