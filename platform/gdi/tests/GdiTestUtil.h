// Small helpers the drawing tests share: a memory DC over a white DIB
// section of a chosen depth, and pictures of its pixels as text.
#pragma once

#include <platform/gdi/Device.h>
#include <platform/gdi/Gdi.h>

#include <string>
#include <vector>

namespace gditest {

using namespace plat;

// A colour table with black first and white last, so that raster
// operations on indices (all bits clear, all bits set) stay black and white,
// and greys between.
inline std::vector<RGBQUAD> TestColors(int bpp) {
    size_t n = size_t(1) << bpp;
    std::vector<RGBQUAD> c(n);
    for (size_t i = 0; i < n; ++i) {
        auto v = uint8_t(i * 255 / (n - 1));
        c[i] = RGBQUAD{v, v, uint8_t(i == 0 || i + 1 == n ? v : v / 2), 0};
    }
    return c;
}

class Canvas {
public:
    Canvas(int width, int height, int bpp = 32, COLORREF fill = RGB(255, 255, 255))
        : width_(width), height_(height) {
        struct {
            BITMAPINFOHEADER h;
            RGBQUAD colors[256];
        } info{};
        info.h.biSize = sizeof(BITMAPINFOHEADER);
        info.h.biWidth = width;
        info.h.biHeight = height;
        info.h.biPlanes = 1;
        info.h.biBitCount = WORD(bpp);
        info.h.biCompression = BI_RGB;
        if (bpp <= 8) {
            auto colors = TestColors(bpp);
            info.h.biClrUsed = DWORD(colors.size());
            for (size_t i = 0; i < colors.size(); ++i)
                info.colors[i] = colors[i];
        }
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), sizeof info, DIB_RGB_COLORS,
                                  &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
        Clear(fill);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void Clear(COLORREF color) {
        HBRUSH b = CreateSolidBrush(color);
        RECT r{0, 0, width_, height_};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    COLORREF At(int x, int y) const { return GetSurfacePixel(dc, x, y); }
    // Rows of the picture: '#' where the pixel is not `background`.
    std::string Picture(COLORREF background = RGB(255, 255, 255)) const {
        std::string s;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x)
                s += At(x, y) == background ? '.' : '#';
            s += '\n';
        }
        return s;
    }
    int Count(COLORREF color) const {
        int n = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                n += At(x, y) == color;
        return n;
    }

    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    void* bits = nullptr;

private:
    int width_, height_;
};

// A picture from rows of text, for comparing with Canvas::Picture.
inline std::string Rows(std::initializer_list<const char*> rows) {
    std::string s;
    for (const char* r : rows) {
        s += r;
        s += '\n';
    }
    return s;
}

inline const int kDepths[] = {1, 4, 8, 16, 24, 32};

} // namespace gditest
