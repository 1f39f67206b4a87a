#include "Outputs.h"

#include <platform/gdi/Capture.h>
#include <platform/gdi/Gdi.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace hvhost::gdi {

using namespace plat;

namespace {

// The colour table of an indexed surface: black and white at 1 bit, the
// sixteen standard colours at 4, a 6x6x6 cube and greys at 8.
std::vector<RGBQUAD> IndexedColors(int bpp) {
    auto quad = [](int r, int g, int b) { return RGBQUAD{BYTE(b), BYTE(g), BYTE(r), 0}; };
    if (bpp == 1)
        return {quad(0, 0, 0), quad(255, 255, 255)};
    if (bpp == 4) {
        static const int kStandard[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                             {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                             {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                             {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        std::vector<RGBQUAD> colors;
        for (const auto& c : kStandard)
            colors.push_back(quad(c[0], c[1], c[2]));
        return colors;
    }
    std::vector<RGBQUAD> colors;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                colors.push_back(quad(r * 51, g * 51, b * 51));
    for (int i = 1; colors.size() < 256; ++i)
        colors.push_back(quad(i * 255 / 41, i * 255 / 41, i * 255 / 41));
    return colors;
}

bool OpenBitmap(const CanvasOptions& o, DrawingTarget& t, std::string& error) {
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[256];
    } info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = o.width;
    info.h.biHeight = o.height;
    info.h.biPlanes = 1;
    info.h.biBitCount = WORD(o.bitsPerPixel);
    info.h.biCompression = BI_RGB;
    if (o.bitsPerPixel <= 8) {
        std::vector<RGBQUAD> colors = IndexedColors(o.bitsPerPixel);
        info.h.biClrUsed = DWORD(colors.size());
        std::copy(colors.begin(), colors.end(), info.colors);
    }
    t.dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    t.object = t.dc ? CreateDIBSection(t.dc, reinterpret_cast<const BITMAPINFO*>(&info), sizeof info,
                                       DIB_RGB_COLORS, &bits, nullptr, 0)
                    : nullptr;
    if (!t.object) {
        error = "cannot make a " + std::to_string(o.width) + " x " + std::to_string(o.height) +
                " surface of " + std::to_string(o.bitsPerPixel) + " bits a pixel";
        return false;
    }
    t.previous = SelectObject(t.dc, t.object);
    // The drawing starts on white paper.
    RECT all{0, 0, o.width, o.height};
    FillRect(t.dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
    return true;
}

bool SavePng(DrawingTarget& t, const std::string& path, std::string& error) {
    return SaveDCAsPng(t.dc, path, error);
}

void CloseBitmap(DrawingTarget& t) {
    if (t.dc && t.previous)
        SelectObject(t.dc, t.previous);
    if (t.object)
        DeleteObject(t.object);
    if (t.dc)
        DeleteDC(t.dc);
    t = DrawingTarget{};
}

const OutputKind kOutputKinds[] = {
    {".png", "a PNG picture of the surface", OpenBitmap, SavePng, CloseBitmap},
};

bool EndsWithNoCase(const std::string& text, const std::string& end) {
    if (text.size() < end.size())
        return false;
    return std::equal(end.begin(), end.end(), text.end() - std::ptrdiff_t(end.size()), [](char a, char b) {
        return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
    });
}

} // namespace

std::span<const OutputKind> OutputKinds() {
    return kOutputKinds;
}

const OutputKind* FindOutputKind(const std::string& path) {
    for (const OutputKind& kind : kOutputKinds)
        if (EndsWithNoCase(path, kind.extension))
            return &kind;
    return nullptr;
}

} // namespace hvhost::gdi
