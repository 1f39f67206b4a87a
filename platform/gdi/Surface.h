// Raster surfaces: device-independent bitmaps of 1 to 32 bits a pixel, and
// the ink (a solid value or a tiled pattern) painted into them.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <platform/gdi/GdiTypes.h>

namespace plat::gdi {

// The largest surface we allocate, so that sizes from outside cannot drive an
// unbounded allocation.
inline constexpr int64_t kMaxSurfaceBytes = int64_t(1) << 30;
inline constexpr int kMaxSurfaceSide = 1 << 20;

// A channel of a bit-field pixel: where it sits and how wide it is.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
};

// The zeroed bytes of a surface. Large ones come straight from the system
// and are asked for in 2 MB pages: drawing walks down rows a stride apart,
// each on a page of its own at 4 KB, so most rows of a big picture would
// otherwise cost an address translation miss.
class PixelStore {
public:
    PixelStore() = default;
    // Copies throw std::bad_alloc when there is no room, as a vector would.
    PixelStore(const PixelStore& other);
    PixelStore& operator=(const PixelStore& other);
    ~PixelStore();
    // False when the system has no room.
    bool Allocate(size_t bytes);
    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    void Release();
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0; // bytes mapped, 0 when data_ came from the heap
};

class Surface {
public:
    // Null when the size is out of range; pixels start as zeros.
    static std::shared_ptr<Surface> Create(int width, int height, int bitsPerPixel, bool topDown = false);
    // Masks for 16 and 32 bits a pixel; zeros mean 5-5-5 and 8-8-8.
    void SetMasks(uint32_t red, uint32_t green, uint32_t blue);
    void SetColors(const std::vector<RGBQUAD>& colors);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Bpp() const { return bpp_; }
    int64_t Stride() const { return stride_; }
    bool TopDown() const { return topDown_; }
    uint8_t* Bits() { return storage_.data(); }
    const uint8_t* Bits() const { return storage_.data(); }
    int64_t ByteSize() const { return int64_t(storage_.size()); }
    uint8_t* Row(int y) { return storage_.data() + RowOffset(y); }
    const uint8_t* Row(int y) const { return storage_.data() + RowOffset(y); }
    const std::vector<RGBQUAD>& Colors() const { return colors_; }
    const Channel& Red() const { return channels_[0]; }
    const Channel& Green() const { return channels_[1]; }
    const Channel& Blue() const { return channels_[2]; }
    bool StandardMasks() const;
    // All bits of a pixel value.
    uint32_t ValueMask() const { return valueMask_; }

    uint32_t Get(int x, int y) const;
    void Put(int x, int y, uint32_t value);
    // The pixel value nearest to a colour, and the colour of a value.
    uint32_t Encode(COLORREF color) const;
    COLORREF Decode(uint32_t value) const;
    // Same pixel layout and colours: values copy without conversion.
    bool SameFormat(const Surface& other) const;

    // A monochrome device bitmap: blits turn its 0 bits into the text colour
    // and its 1 bits into the background colour, and colour sources into it
    // by the source's background colour.
    bool monochrome = false;
    bool dibSection = false;
    SIZE dimension{0, 0};

private:
    int64_t RowOffset(int y) const { return (topDown_ ? int64_t(y) : int64_t(height_ - 1 - y)) * stride_; }
    uint32_t Nearest(COLORREF color) const;

    int width_ = 0;
    int height_ = 0;
    int bpp_ = 0;
    int64_t stride_ = 0;
    bool topDown_ = false;
    uint32_t valueMask_ = 0;
    Channel channels_[3];
    PixelStore storage_;
    std::vector<RGBQUAD> colors_;
};

inline int64_t DibStride(int64_t width, int bpp) {
    return ((width * bpp + 31) / 32) * 4;
}

// What a pen or brush paints: one value, or a pattern tiled from a surface
// origin, whose cells may be left unpainted (hatch gaps in transparent mode).
struct Ink {
    bool none = false;
    bool solid = true;
    uint32_t value = 0;
    int w = 0;
    int h = 0;
    std::vector<uint32_t> cells; // w * h values
    std::vector<uint8_t> paint;  // w * h, empty when every cell paints
    int64_t orgX = 0;
    int64_t orgY = 0;

    uint32_t At(int64_t x, int64_t y) const { return cells[size_t(Mod(y - orgY, h) * w + Mod(x - orgX, w))]; }
    bool Paints(int64_t x, int64_t y) const {
        return paint.empty() || paint[size_t(Mod(y - orgY, h) * w + Mod(x - orgX, w))];
    }
    static int64_t Mod(int64_t a, int64_t m) {
        int64_t r = a % m;
        return r < 0 ? r + m : r;
    }
};

// The binary raster operation `rop2` (R2_BLACK..R2_WHITE) on pen P and
// destination D: its four truth-table bits indexed by (P, D).
inline uint32_t ApplyRop2(int rop2, uint32_t p, uint32_t d) {
    switch (rop2) {
    case R2_COPYPEN:
        return p;
    case R2_XORPEN:
        return p ^ d;
    case R2_NOT:
        return ~d;
    case R2_NOP:
        return d;
    case R2_BLACK:
        return 0;
    case R2_WHITE:
        return ~0u;
    case R2_MASKPEN:
        return p & d;
    case R2_MERGEPEN:
        return p | d;
    default: {
        unsigned t = unsigned(rop2 - 1) & 15u;
        uint32_t r = 0;
        if (t & 1u)
            r |= ~p & ~d;
        if (t & 2u)
            r |= ~p & d;
        if (t & 4u)
            r |= p & ~d;
        if (t & 8u)
            r |= p & d;
        return r;
    }
    }
}

// The ternary raster operation whose truth table is `rop` (bit index
// P*4 + S*2 + D).
inline uint32_t ApplyRop3(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
    switch (rop) {
    case 0xCC:
        return s;
    case 0x66:
        return s ^ d;
    case 0x88:
        return s & d;
    case 0xEE:
        return s | d;
    case 0x44:
        return s & ~d;
    case 0x33:
        return ~s;
    case 0xF0:
        return p;
    case 0x5A:
        return p ^ d;
    case 0x55:
        return ~d;
    case 0xAA:
        return d;
    case 0x00:
        return 0;
    case 0xFF:
        return ~0u;
    case 0xE2:
        return (s & p) | (~s & d);
    default: {
        uint32_t r = 0;
        for (int i = 0; i < 8; ++i)
            if ((rop >> i) & 1)
                r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        return r;
    }
    }
}

// n pixels of a 24-bit value from p on: eight at a time as three 64-bit
// words, so that a long span costs a store per 8 bytes, not one per byte.
inline void Fill24(uint8_t* p, int64_t n, uint32_t value) {
    if (n >= 8) {
        // Bytes 0-7, 8-15 and 16-23 of eight pixels in a row, little-endian.
        const uint64_t v = value & 0xFFFFFFu;
        const uint64_t w[3] = {v | v << 24 | v << 48, v >> 16 | v << 8 | v << 32 | v << 56,
                               v >> 8 | v << 16 | v << 40};
        for (; n >= 8; n -= 8, p += 24)
            std::memcpy(p, w, sizeof w);
    }
    const uint8_t b0 = uint8_t(value), b1 = uint8_t(value >> 8), b2 = uint8_t(value >> 16);
    for (; n > 0; --n, p += 3) {
        p[0] = b0;
        p[1] = b1;
        p[2] = b2;
    }
}

// Paints [x0, x1) of row y (already inside the surface) with the ink.
void FillSpan(Surface& surface, int y, int x0, int x1, const Ink& ink, int rop2);

// The 20 colours a palette screen keeps, the 16 of a 4-bit screen, the two of
// a monochrome bitmap.
const std::vector<RGBQUAD>& StaticColors20();
const std::vector<RGBQUAD>& Colors16();
const std::vector<RGBQUAD>& Colors2();
// 256 colours for 8-bit answers without a table of their own: the static
// colours at both ends, a colour cube and greys between.
const std::vector<RGBQUAD>& Colors256();

inline COLORREF QuadToColor(const RGBQUAD& q) {
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}
inline RGBQUAD ColorToQuad(COLORREF c) {
    return RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
}

} // namespace plat::gdi
