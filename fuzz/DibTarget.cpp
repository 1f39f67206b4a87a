// A packed DIB from outside (header, colours, bits) through every DIB call
// that takes the byte sizes of what it reads: the first two bytes of the
// input say where the header part ends and which colour usage applies.
#include <platform/gdi/Gdi.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace plat;

void Calls(const uint8_t* dib, size_t size, size_t split, UINT usage) {
    HDC dc = CreateCompatibleDC(nullptr);
    struct {
        BITMAPINFOHEADER h;
    } screen{{sizeof(BITMAPINFOHEADER), 32, 24, 1, 24, BI_RGB, 0, 0, 0, 0, 0}};
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&screen), sizeof screen,
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, target);
    auto info = reinterpret_cast<const BITMAPINFO*>(dib);
    const uint8_t* pixels = dib + split;
    size_t pixelBytes = size - split;
    StretchDIBits(dc, 0, 0, 32, 24, 0, 0, 16, 16, pixels, pixelBytes, info, split, usage, SRCCOPY);
    StretchDIBits(dc, 30, 20, -40, -30, 2, 1, 7, -5, pixels, pixelBytes, info, split, usage, SRCINVERT);
    SetDIBitsToDevice(dc, 1, 1, 20, 20, 0, 0, 0, 16, pixels, pixelBytes, info, split, usage);
    if (split >= sizeof(BITMAPINFOHEADER))
        if (HBITMAP b =
                CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, pixels, pixelBytes, info, split, usage))
            DeleteObject(b);
    void* sectionBits = nullptr;
    if (HBITMAP s = CreateDIBSection(dc, info, split, usage, &sectionBits, nullptr, 0)) {
        SetDIBits(dc, s, 0, 8, pixels, pixelBytes, info, split, usage);
        DeleteObject(s);
    }
    if (HBRUSH brush = CreateDIBPatternBrushPt(dib, size, usage)) {
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        PatBlt(dc, 0, 0, 32, 24, PATCOPY);
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
    }
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
}

// DIBs may claim up to the drawing layer's 1 GiB surface cap, and the
// bitmap calls allocate what a valid header claims before they read the
// bits; above this many pixels an input only measures the machine.
constexpr int64_t kMostPixels = int64_t(1) << 22;

bool ClaimsTooMuch(const uint8_t* dib, size_t size) {
    if (size < 12)
        return false;
    uint32_t header;
    std::memcpy(&header, dib, 4);
    int64_t w, h;
    if (header == 12) {
        uint16_t cw, ch;
        std::memcpy(&cw, dib + 4, 2);
        std::memcpy(&ch, dib + 6, 2);
        w = cw;
        h = ch;
    } else {
        int32_t iw, ih;
        std::memcpy(&iw, dib + 4, 4);
        std::memcpy(&ih, dib + 8, 4);
        w = iw;
        h = ih;
    }
    return std::llabs(w) * std::llabs(h) > kMostPixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || ClaimsTooMuch(data + 2, size - 2))
        return 0;
    // The DIB in a block of its own: aligned as a caller's would be, and
    // exactly as long as the input.
    std::vector<uint8_t> dib(data + 2, data + size);
    size_t split = std::min<size_t>(data[0] | (size_t(data[1] & 0x7F) << 8), dib.size());
    UINT usage = (data[1] & 0x80) ? DIB_PAL_COLORS : DIB_RGB_COLORS;
    Calls(dib.data(), dib.size(), split, usage);
    return 0;
}
