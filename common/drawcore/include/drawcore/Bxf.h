// The bitmap transform request. A host fills a BXF_PARAMS and hands it to the
// client table's TransformBitmap slot, which warps a packed device-independent
// bitmap through the host's matrix and point-transform callbacks onto a device
// context or into a scanline callback, one horizontal strip at a time. The
// engine keeps nothing after it returns and answers 0 or a negative code.
#pragma once

#include <cstdint>

#include <drawcore/drawcore_export.h>

namespace plat {
struct HDC__;
}

// Maps `count` world points (x, y pairs) to page points; false stops the call.
using BxfMatrixCallback = bool (*)(intptr_t user, const double* matrix, const double* in, double* out,
                                   int count);
// Maps `count` page points to target pixels; false stops the call.
using BxfTransformCallback = bool (*)(intptr_t user, const double* in, double* out, int count);
// Receives one strip of output mode 2: the packed strip bitmap, the stored
// rows that hold it {left, top, right, bottom}, its two corners (x0, y0, x1,
// y1) and the packed marking mask or null.
using BxfScanlineCallback = void (*)(intptr_t user, const void* strip, const int32_t* rows,
                                     const double* corners, const void* marks);

struct DRAWCORE_API BXF_PARAMS {
    BXF_PARAMS();
    BXF_PARAMS& operator=(const BXF_PARAMS& other);
    BXF_PARAMS(const BXF_PARAMS& other);

    int32_t size;
    int32_t outputMode;
    const void* source;
    const void* mask;
    const uint32_t* transparentColors;
    uint32_t transparentColorCount;
    const double* matrix;
    const double* worldRect;
    const int32_t* sourceClip;
    const double* clipPolygon;
    uint32_t clipPointCount;
    int32_t stripBytes;
    int32_t cellSize;
    uint8_t interpolate;
    uint8_t useAlpha;
    uint8_t blitCoveredOnly;
    uint8_t dither;
    uint8_t quantize;
    uint8_t reserved1[3];
    uint32_t backgroundColor;
    BxfMatrixCallback matrixCallback;
    intptr_t matrixUser;
    BxfTransformCallback transformCallback;
    intptr_t transformUser;
    BxfScanlineCallback scanlineCallback;
    intptr_t scanlineUser;
    plat::HDC__* hdc;
    int32_t targetWidth;
    int32_t targetHeight;
    int32_t targetBitCount;
    uint8_t scanlineMask;
    uint8_t reserved2[3];
};

// Output modes.
inline constexpr int32_t BXF_MODE_DEVICE = 0;
inline constexpr int32_t BXF_MODE_STRETCH = 1;
inline constexpr int32_t BXF_MODE_SCANLINES = 2;
inline constexpr int32_t BXF_MODE_PRINTER = 3;

// targetWidth, targetHeight and targetBitCount: take it from hdc's bitmap.
inline constexpr int32_t BXF_FROM_DEVICE = 0x7FFFFFFE;

// Result codes.
inline constexpr int BXF_OK = 0;
inline constexpr int BXF_E_REQUEST = -1;
inline constexpr int BXF_E_MEMORY = -2;
inline constexpr int BXF_E_DEPTH = -3;
inline constexpr int BXF_E_MATRIX = -4;
inline constexpr int BXF_E_TRANSFORM = -5;
inline constexpr int BXF_E_MEMORY_DC = -6;
inline constexpr int BXF_E_DIB_SECTION = -7;
inline constexpr int BXF_E_BLIT = -8;
inline constexpr int BXF_E_STRETCH = -9;
inline constexpr int BXF_E_TARGET = -10;
inline constexpr int BXF_E_MASK_SIZE = -11;
inline constexpr int BXF_E_MASK_DEPTH = -12;
inline constexpr int BXF_E_PLATFORM = -13;

// The result code's name ("bad request", ...), for messages.
DRAWCORE_API const char* BxfResultText(int code);
