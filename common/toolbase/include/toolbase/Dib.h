// Device-independent bitmaps without the image library: a packed DIB in the
// C heap handed to the GDI calls, and a DIB section in its own memory
// device context.
#pragma once

#include <platform/gdi/GdiTypes.h>
#include <toolbase/toolbase_export.h>

class TOOLBASE_API GDib {
public:
    GDib();
    explicit GDib(const plat::BITMAPINFOHEADER* dib);
    GDib(const GDib& other);
    GDib& operator=(const GDib& other);
    ~GDib();

    plat::BITMAPINFO* GetBIPtr() { return reinterpret_cast<plat::BITMAPINFO*>(m_dib); }
    const plat::BITMAPINFO* GetConstBIPtr() const { return reinterpret_cast<const plat::BITMAPINFO*>(m_dib); }
    plat::BITMAPINFOHEADER* GetDIBPtr() { return m_dib; }
    const plat::BITMAPINFOHEADER* GetConstDIBPtr() const { return m_dib; }

    int GDIStretchDIBits(plat::HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                         int ySrc, int srcWidth, int srcHeight, unsigned int usage, unsigned long rop);
    plat::HBITMAP GDICreateDIBitmap(plat::HDC dc, unsigned int usage);
    int GDISetDIBits(plat::HDC dc, plat::HBITMAP bitmap, unsigned int startLine, unsigned int lineCount,
                     unsigned int usage);
    int GDISetDIBitsToDevice(plat::HDC dc, int xDest, int yDest, unsigned long width, unsigned long height,
                             int xSrc, int ySrc, unsigned int startLine, unsigned int lineCount,
                             unsigned int usage);

    // Blacks out the pixels where the one-bit mask is set (clear with invert).
    void MaskBits(const GDib& mask, bool invert);
    void MaskBits(const plat::BITMAPINFOHEADER* mask, bool invert);

    // The colour-table entries of a header, and where its bits start.
    static size_t ColourEntries(const plat::BITMAPINFOHEADER& header);
    static size_t BitsOffset(const plat::BITMAPINFOHEADER& header);
    static size_t RowBytes(long width, int bitCount);

protected:
    void Create(int width, int height, int bitCount, int colorsUsed);
    void Create(const plat::BITMAPINFOHEADER* dib);
    void FreeAll();

private:
    size_t BlockSize() const;
    const unsigned char* Bits() const;
    unsigned char* Bits();

    plat::BITMAPINFOHEADER* m_dib;
};

class TOOLBASE_API GDibSection {
public:
    GDibSection();
    ~GDibSection();
    GDibSection(const GDibSection&) = delete;
    GDibSection& operator=(const GDibSection&) = delete;

    void Create(int width, int height, int bitCount, unsigned int usage);
    void SetPalette(plat::HPALETTE palette);

    plat::HBITMAP GetBitmap() const { return m_bitmap; }
    void* GetBits() const { return m_bits; }
    plat::HDC GetDC() const { return m_dc; }

private:
    plat::HBITMAP m_bitmap;
    plat::HGDIOBJ m_previous;
    void* m_bits;
    plat::HDC m_dc;
};
