// One raster image held by an object: its own library settings and at most
// one image handle, with every operation of the bitmap library forwarded
// to that handle.
#pragma once

#include <toolbase/BitLib.h>

class TOOLBASE_API HVBitmap {
public:
    // The same values as HVBitLib::RETVAL.
    using RETVAL = HVBitLib::RETVAL;

    HVBitmap();
    // Copies share the image (its reference count goes up).
    HVBitmap(const HVBitmap& other);
    HVBitmap& operator=(const HVBitmap& other);
    virtual ~HVBitmap();

    bool HasImage() const { return m_hasImage; }
    HVBitLib::HIMAGE GetHandle() const { return m_handle; }
    HVBitLib& GetLib() { return m_lib; }

    // Making and replacing the image (the image held is released first).
    RETVAL Create(int width, int height, int bitsPerPixel, plat::RGBQUAD* palette);
    RETVAL CreateFromDIB(plat::BITMAPINFOHEADER* dib);
    RETVAL ChangeFromDIB(void* globalDib);
    RETVAL CreateFromDDB(plat::HBITMAP bitmap);
    RETVAL ChangeFromDDB(plat::HBITMAP bitmap);
    RETVAL CreateFromDDB(plat::HDC dc, plat::HBITMAP bitmap, plat::HPALETTE palette);
    RETVAL ChangeFromDDB(plat::HDC dc, plat::HBITMAP bitmap, plat::HPALETTE palette);
    RETVAL LoadFromFile(const char* path, int page);
    RETVAL LoadFromFD(int fileHandle, int page);
    // LoadFromFile for a caller that goes on to LockImage: the image is
    // decoded straight into the packed form the lock hands out.
    RETVAL LoadDIBFromFile(const char* path, int page);
    RETVAL LoadFromMemory(const char* data, unsigned int size);
    RETVAL AcquireFromTWAIN();

    // From another object (which must hold an image and not be this one).
    RETVAL CreateFromHVBitmap(const HVBitmap& source);
    RETVAL CreateBySharing(const HVBitmap& source);
    RETVAL ChangeFromHVBitmap(HVBitmap& source);

    // Operations on the image held (-2 without one).
    RETVAL ChangeSize(int width, int height, HVBitLib::RESIZE_OPTION option);
    RETVAL Trim(int left, int top, int width, int height);
    RETVAL Extract(const HVBitmap& source, int left, int top, int width, int height);
    RETVAL ConvertColorDepth(int bitsPerPixel, plat::RGBQUAD* palette, int colorCount);
    RETVAL GrayScale(int bitsPerPixel);
    RETVAL SpatialFilter(HVBitLib::SPATIAL_FILTER_TYPE type);
    RETVAL MedianFilter(int size);
    RETVAL Sharpen(double amount);
    RETVAL ChangeBrightness(double amount);
    RETVAL ChangeContrast(double amount);
    RETVAL ChangeSaturation(double amount);
    // quality -1 keeps the default factor; others are cut to 0..100.
    RETVAL SaveToFile(const char* path, HVBitLib::FORMAT_TYPE format, int quality, HVBitmapTagList* tags);
    RETVAL SaveToMemory(void** outData, unsigned int* outSize, HVBitLib::FORMAT_TYPE format);
    RETVAL DrawOnDC(plat::HDC dc, HVBitLib::DC_TYPE type, plat::RGBQUAD* palette, unsigned int colorCount,
                    const RECT* source, const RECT* sourceClip, const RECT* destination,
                    const RECT* destinationClip, unsigned int rop);
    RETVAL SetPixelColor(int x, int y, uint32_t colour);
    RETVAL GetBitmapInfo(HVBitLib::_HVBITMAPINFO& info);
    uint32_t GetPixelColor(int x, int y);

    void* CreateDIB() const;
    void* ChangeToDIB();
    const plat::BITMAPINFOHEADER* LockImage();
    RETVAL UnlockImage();

    HVBitLib::FORMAT_TYPE GetFormatType(const char* path) { return m_lib.GetFormatType(path); }
    RETVAL GetTWAINInfo(HVBitLib::_HVTWAININFO& info) const;
    void SetProgressCallback(HVBitLib::ProgressFunc callback, void* userData) {
        m_lib.SetProgressCallback(callback, userData);
    }
    void SetDitherType(HVBitLib::DITHER_TYPE type) { m_lib.SetDitherType(type); }
    HVBitLib::DITHER_TYPE GetDitherType() const { return m_lib.GetDitherType(); }
    void SetDisplayMode(unsigned int flags) { m_lib.SetDisplayMode(flags); }
    unsigned int GetDisplayMode() const { return m_lib.GetDisplayMode(); }

private:
    void Initialize();
    void FreeImage();
    RETVAL MapBLErrorCode(int code) const;
    RETVAL NoImage() const;
    RETVAL Adopt(int code, HVBitLib::HIMAGE handle);

    HVBitLib m_lib;
    HVBitLib::HIMAGE m_handle;
    bool m_hasImage;
};
