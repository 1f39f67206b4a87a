// Block transfers between surfaces with ternary raster operations,
// stretching, mirroring and the monochrome conversions.
#pragma once

#include "Dc.h"

namespace plat::gdi {

struct BlitSource {
    const Surface* surface = nullptr; // null: the operation reads no source
    // The source rectangle in surface coordinates; a negative size mirrors.
    int64_t x = 0, y = 0, w = 0, h = 0;
    // The source DC's background colour, which turns into 1 bits when a
    // colour source goes into a monochrome bitmap.
    COLORREF bkColor = RGB(255, 255, 255);
};

struct BlitMask {
    const Surface* surface = nullptr; // 1 bit a pixel
    int64_t x = 0, y = 0;
};

// Transfers into the rectangle (x, y, w, h) of the destination surface (a
// negative size mirrors). `rop` holds the foreground ROP3 in bits 16..23 and,
// with a mask, the background ROP3 in bits 24..31.
void Transfer(const Context& dst, int64_t x, int64_t y, int64_t w, int64_t h, const BlitSource& src,
              DWORD rop, const BlitMask* mask = nullptr);

// True when a ROP3 reads the source.
inline bool UsesSource(uint8_t rop) {
    return ((rop >> 2) & 0x33) != (rop & 0x33);
}

} // namespace plat::gdi
