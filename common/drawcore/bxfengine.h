// The bitmap transform engine's own pieces: strip buffers and colour
// reduction, linear maps, span tables and strip blits, the resamplers by
// source depth and the strip renderer. Only the client table's slot and the
// engine's tests use them.
#pragma once

#include <drawcore/Bxf.h>
#include <drawcore/drawcore.h>

#include <platform/gdi/GdiTypes.h>

#include <cstddef>
#include <cstdint>

namespace drawcore {

// ---- Process-wide flags and seams ----

inline constexpr uint32_t BxfForceGeneric = 0x10;
// Tests: interior runs copy and blend byte by byte, as they did before their
// word and vector forms, and the fast members resample whole rows rather
// than bands of columns, to compare the two.
inline constexpr uint32_t BxfForceScalar = 0x20;
extern uint32_t BxfEngineFlags;
bool BxfIsNtPlatform();
// Tests: pretend to be on a platform that cannot address over 32767 pixels,
// and clear the flags word again.
void BxfSetNtPlatformForTest(bool nt);
void BxfResetEngineFlagsForTest();

// Float to int, truncating toward zero and saturating at the int range (the
// engine never converts a value it has not bounded, but a hostile callback
// must not make the conversion undefined).
inline int32_t BxfTrunc(double v) {
    if (!(v > -2147483648.0))
        return v != v ? 0 : INT32_MIN;
    if (!(v < 2147483647.0))
        return INT32_MAX;
    return int32_t(v);
}
inline int64_t BxfTrunc64(double v) {
    constexpr double kLimit = 4.0e18;
    if (!(v > -kLimit))
        return v != v ? 0 : -int64_t(kLimit);
    if (!(v < kLimit))
        return int64_t(kLimit);
    return int64_t(v);
}

// ---- Packed bitmaps ----

// Bytes of one row: whole bytes rounded up to a multiple of 4.
inline int64_t BxfRowStride(int64_t width, int bits) {
    return ((width * bits + 7) / 8 + 3) & ~int64_t(3);
}

// What the engine needs of a packed bitmap, checked once before any pixel is
// read.
struct BxfDibInfo {
    const plat::BITMAPINFOHEADER* header = nullptr;
    const plat::RGBQUAD* colors = nullptr; // the colour table, or null
    uint32_t colorCount = 0;
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int bits = 0;
    int64_t stride = 0;
    bool rgb565 = false; // 16 bits: 5-6-5 rather than 5-5-5
};
// False for a header the engine refuses: size below 40, sides outside 1 to
// 2^30, a bit count other than 1, 4, 8, 16, 24, 32, a compression other than
// none (or bit fields at 16 bits), more colours used than the depth indexes,
// or rows whose bytes overflow.
bool BxfReadDib(const void* packed, BxfDibInfo& out);

// ---- Strip buffers and colour reduction ----

void BxfDefaultPalette(plat::RGBQUAD* table, int bits);

struct BxfDibSection {
    plat::HDC dc = nullptr;
    plat::HBITMAP bitmap = nullptr;
    plat::HGDIOBJ previousBitmap = nullptr;
    plat::HPALETTE previousPalette = nullptr;
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
    int64_t stride = 0;
    plat::BITMAPINFO* header = nullptr;

    BxfDibSection() = default;
    BxfDibSection(const BxfDibSection&) = delete;
    BxfDibSection& operator=(const BxfDibSection&) = delete;
    ~BxfDibSection() { Destroy(); }
    int Create(plat::HDC hdc, int width, int height, int bits, bool useDevicePalette);
    void Destroy();
    void ClearWhite();
    void Fill(uint32_t color);
};

struct BxfMemoryDib {
    uint8_t* header = nullptr; // header, colour table and pixels: a packed bitmap
    uint8_t* pixels = nullptr;
    plat::RGBQUAD* colors = nullptr;
    int64_t stride = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;

    BxfMemoryDib() = default;
    BxfMemoryDib(const BxfMemoryDib&) = delete;
    BxfMemoryDib& operator=(const BxfMemoryDib&) = delete;
    ~BxfMemoryDib() { Destroy(); }
    int Create(int width, int height, int bits);
    void Destroy();
    void ClearWhite();
    void Fill(uint32_t color);
};

bool BxfQuantize256(int width, int height, const uint8_t* source, uint8_t* target, plat::RGBQUAD* palette,
                    int maxColors, int* usedColors);
bool BxfQuantize16(int width, int height, const uint8_t* source, uint8_t* target, plat::RGBQUAD* palette,
                   int maxColors, int* usedColors);
bool BxfThresholdMono(int width, int height, const uint8_t* source, uint8_t* target);
bool BxfDither(const uint8_t* source, uint8_t* target, int width, int height, int phaseX, int phaseY,
               int bits);

// ---- Linear maps and span tables ----

struct BxfLinearMap {
    double a, b, c, d;
    double minIn, maxIn, minOut, maxOut;
    double rangeIn, rangeOut;
    int dirIn, dirOut;
    double slope, offset;

    BxfLinearMap(double a, double b, double c, double d);
    double operator()(double x) const { return (x - minIn) * slope + offset; }
};

// 16.16 fixed point. The sums are kept in 64 bits and cut to 32, so a
// position out of range wraps instead of overflowing.
struct BxfFixedMap {
    int64_t ia, ib, ic, id;
    int64_t minIn, maxIn, minOut, maxOut;
    int64_t rangeIn;
    double rangeOut;
    int dirIn, dirOut;
    int64_t slope, offset;

    BxfFixedMap(double a, double b, double c, double d);
    int32_t operator()(int64_t x) const { return int32_t(uint32_t(uint64_t(offset + (x - minIn) * slope))); }
};

struct BxfSpan {
    double xmin, xmax;
    double uMin, vMin;
    double uMax, vMax;
};
inline bool BxfSpanEmpty(const BxfSpan& s) {
    return !(s.xmin <= s.xmax);
}

// Source rectangle {sx0, sy0, sx1, sy1}; quadrilateral: four (x, y) points.
void BxfBuildSpans(BxfSpan* spans, const double* sourceRect, const double* quad, int width, int rows);

int BxfBlitSpans(plat::HDC strip, plat::HDC hdc, int xstart, int ystart, int width, int rows,
                 const double* sourceRect, const double* quad, bool coveredOnly);
int BxfBlitMarked(plat::HDC strip, const BxfMemoryDib* marks, plat::HDC hdc, int xstart, int ystart,
                  int width, int rows, const double* sourceRect, const double* quad);
bool BxfRestoreOutside(const uint8_t* background, uint8_t* strip, const uint8_t* polygonMask, int width,
                       int rows);
bool BxfMergeMask(uint8_t* marks, const uint8_t* polygonMask, int width, int rows);

// ---- Resampling ----

struct BxfResampleJob {
    const BxfDibInfo* source;
    const BxfDibInfo* mask;
    const uint32_t* transparentColors;
    uint32_t transparentColorCount;
    const BxfSpan* spans;
    uint8_t* stripRow;
    const uint8_t* backgroundRow;
    uint8_t* markingRow;
    int width;
    int rows;
    uint8_t interpolate;
    uint8_t useAlpha;
};

int BxfResampleCell(const BxfDibInfo& source, const BxfDibInfo* mask, const uint32_t* transparentColors,
                    uint32_t transparentColorCount, const double* cellRect, const double* quad,
                    uint8_t* stripRow, uint8_t* markingRow, const uint8_t* backgroundRow, int width, int rows,
                    uint8_t interpolate, uint8_t useAlpha);

// ---- The request ----

bool BxfIsPerspective(const double* matrix);
int BxfCheckMask(const BxfDibInfo& mask, int width, int height);
void BxfBounds(int n, const double* points, double* minX, double* maxX, double* minY, double* maxY,
               double* width, double* height);
int BxfTransformBitmap(const BXF_PARAMS* params);
// The client table's TransformBitmap slot.
void FillTransformBitmapSlot(IMAFNTAB& t);

} // namespace drawcore
