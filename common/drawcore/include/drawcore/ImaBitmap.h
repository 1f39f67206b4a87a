// The descriptions of an image to draw: a device-independent bitmap
// (IMADIB) or a toolbase image (IMABITMAP). Both are plain values handed to
// the output processor unchanged; drawcore only narrows the source rectangle
// to the clip and looks at the words that ask for the transformed path.
#pragma once

#include <cstdint>

#include <drawcore/drawcore_export.h>

class HVBitmap;

// Flags bits that ask for the transformed path; the others pass on.
inline constexpr int32_t IMABMP_TRANSFORMED_A = 0x2;
inline constexpr int32_t IMABMP_TRANSFORMED_B = 0x4;
inline constexpr uint32_t IMABMP_SRCCOPY = 0xCC0020;

struct DRAWCORE_API IMADIB {
    IMADIB();
    IMADIB(const IMADIB& other) = default;
    IMADIB& operator=(const IMADIB& other);

    int32_t size; // sizeof(IMADIB); anything else is refused
    int32_t srcX; // the source rectangle in pixels, from the lower left
    int32_t srcY;
    int32_t srcWidth;
    int32_t srcHeight;
    int32_t flags;
    // The packed DIB (header, colours, bits) processor 0 draws.
    const void* dib;
    uint32_t rasterOp;
    uint32_t word32;
    uint32_t trigger36; // nonzero: the transformed path
    uint32_t trigger40; // nonzero: the transformed path
    uint32_t word44;
};

struct DRAWCORE_API IMABITMAP {
    IMABITMAP();
    IMABITMAP(const IMABITMAP& other) = default;
    IMABITMAP& operator=(const IMABITMAP& other);

    int32_t size; // sizeof(IMABITMAP); anything else is refused
    int32_t srcX;
    int32_t srcY;
    int32_t srcWidth;
    int32_t srcHeight;
    int32_t flags;
    uint32_t rasterOp;
    HVBitmap* bitmap;   // not owned
    uint32_t trigger32; // nonzero: the transformed path
    uint32_t trigger36; // nonzero: the transformed path
    uint32_t word40;
};
