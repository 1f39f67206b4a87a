// The raster-image library: images as reference-counted handles, files of
// many formats read and written with their tags, and the processing,
// conversion and drawing of images. Every failure is reported once through
// the caller instance's error function (module 59, event 13) and returned
// as a negative RETVAL.
#pragma once

#include <cstdint>

#include <platform/gdi/GdiTypes.h>
#include <toolbase/BitmapTag.h>
#include <toolbase/toolbase_export.h>

class HVBitmap;

class TOOLBASE_API HVBitLib {
    friend class HVBitmap;

public:
    // An image handle: the address of its record, 0 for none.
    using HIMAGE = uintptr_t;

    enum RETVAL : int {
        BL_OK = 1,
        BL_CANCELLED = 0,
        BL_UNKNOWN = -1,
        BL_INTERNAL = -2,
        BL_BAD_PARAMETER = -3,
        BL_NO_RESOURCE = -4,
        BL_NO_MEMORY = -5,
        BL_OPEN_FAILED = -6,
        BL_BAD_FILE = -7,
        BL_CREATE_FAILED = -8,
        BL_FORMAT_UNSUPPORTED = -9,
        BL_NO_BITMAP = -10,
        BL_WRITE_FAILED = -11,
        BL_OUT_OF_RANGE = -12,
        BL_PAGE_NOT_FOUND = -13,
        BL_READ_FAILED = -14,
        BL_BAD_HANDLE = -15,
        BL_NO_CLIPBOARD_IMAGE = -16,
        BL_NO_SCANNER_DRIVER = -17,
        BL_BAD_SCANNER_DRIVER = -18,
        BL_NO_TWAIN = -19,
        BL_TWAIN_ERROR = -20,
        BL_USER_CANCELLED = -21,
        BL_TOO_MANY_COLORS = -23,
        BL_LZW_UNSUPPORTED = -24,
        BL_TAGS_UNSUPPORTED = -25,
        BL_TAG_NOT_FOUND = -26
    };

    // File formats; the values are those the bitmap plug-ins store. Only the
    // named ones are read and written, the others answer depths 0.
    enum FORMAT_TYPE : int {
        FORMAT_UNKNOWN = -1,
        FORMAT_TIF = 0,
        FORMAT_BMP = 1,
        FORMAT_PCX = 2,
        FORMAT_TGA = 3,
        FORMAT_GIF = 4,
        FORMAT_DCX = 11,
        FORMAT_JPG = 13,
        FORMAT_PNG = 45
    };

    enum DITHER_TYPE : int { DITHER_NONE = 0, DITHER_ORDERED = 1, DITHER_DIFFUSION = 2 };
    enum RESIZE_OPTION : int { RESIZE_NEAREST = 1, RESIZE_RESAMPLE = 2 };
    // The seventeen predefined 3 x 3 filters (the README lists the kernels).
    enum SPATIAL_FILTER_TYPE : int { SPATIAL_FILTER_FIRST = 1, SPATIAL_FILTER_LAST = 17 };
    // 4 marks a palette device, whose palette is realised around painting.
    enum DC_TYPE : int { DC_DEVICE = 0, DC_PALETTE_DEVICE = 4 };

    struct _HVBITMAPINFO {
        int nHeight;
        int nWidth;
        int nBitsPerPixel;
        int nXDpi;
        int nYDpi;
        int nImageBytes;
    };
    struct _HVTWAININFO {
        int bAvailable;
    };

    using ProgressFunc = int (*)(void* userData, int percent);

    HVBitLib();
    HVBitLib(const HVBitLib& other);
    HVBitLib& operator=(const HVBitLib& other);
    ~HVBitLib();

    // Settings. The callback serves the next operation that takes progress.
    void SetProgressCallback(ProgressFunc callback, void* userData);
    // Cut to 0..100; -1 keeps the codec's default factor.
    void SetCompressionQuality(int quality);
    int GetCompressionQuality() const { return m_quality; }
    void SetDitherType(DITHER_TYPE type) { m_dither = type; }
    DITHER_TYPE GetDitherType() const { return m_dither; }
    void SetDisplayMode(unsigned int flags) { m_displayMode = flags; }
    unsigned int GetDisplayMode() const { return m_displayMode; }
    int GetLiveImageCount() const { return m_liveImages; }

    // Handles.
    void ShareImageHandle(HIMAGE handle);
    void FreeImage(HIMAGE handle);
    // The reference count of a handle (0 for none).
    static int GetShareCount(HIMAGE handle);

    // Formats.
    FORMAT_TYPE GetFormatType(const char* path);
    FORMAT_TYPE GetFormatType(unsigned char* data, unsigned int size);
    static int SupportsTagData(FORMAT_TYPE format);
    // Mask: 1 = 1 bit, 2 = 4 bits, 4 = 8 bits, 8 = 24 bits.
    static unsigned long GetExportColorDepths(FORMAT_TYPE format);
    static unsigned long GetDefaultExportColorDepth(FORMAT_TYPE format);
    // The bits per pixel of a depth mask bit (0 for another value).
    static int BitsOfDepthMask(unsigned long maskBit);

    // Files, memory and tags. Pages count from 1; fileHandle is an open file
    // descriptor, read from its start.
    RETVAL LoadFromFile(int fileHandle, HIMAGE* outHandle, int page);
    // The same, the image kept as the packed DIB its first LockBitmap would
    // make, its pixels decoded straight into it (no second picture at the
    // lock) where they have 16 bits or more; indexed images as LoadFromFile.
    RETVAL LoadDIBFromFile(int fileHandle, HIMAGE* outHandle, int page);
    RETVAL LoadFromMemory(const char* data, unsigned int size, HIMAGE* outHandle);
    RETVAL SaveToFile(const char* path, HIMAGE handle, FORMAT_TYPE format, HVBitmapTagList* tags);
    // Saves a picture made a band at a time and never held whole: `dib` is a
    // DIB header with its colour table (no pixels), `row` answers row y
    // counted from the top, laid out as that DIB's rows, or null to stop the
    // save (BL_CANCELLED, the target left as it was; the caller says why).
    // Rows are asked once each, in the order the file stores them. The file
    // is the one SaveToFile writes of the DIB those rows make, for 1, 4, 8
    // and 24 bits into TIFF, PNG, BMP, JPEG, PCX and TGA; other formats
    // answer BL_FORMAT_UNSUPPORTED.
    using RowFunc = const void* (*)(void* context, int row);
    RETVAL SaveRowsToFile(const char* path, const plat::BITMAPINFOHEADER* dib, RowFunc row, void* context,
                          FORMAT_TYPE format, HVBitmapTagList* tags);
    // *outData is a C-heap block the caller frees.
    RETVAL SaveToMemory(void** outData, unsigned int* outSize, HIMAGE handle, FORMAT_TYPE format);
    RETVAL GetTagData(const char* path, int tagId, HVBitmapTag& tag, int page);
    RETVAL GetTagData(unsigned char* data, unsigned int size, int tagId, HVBitmapTag& tag, int page);
    // The number of pages of an image file (0 when it cannot be read).
    int GetPageCount(const char* path);

    // The progress relays of the codecs.
    int LeadToolsLoadSaveProgFunc(int lines, int totalLines);
    int LeadToolsProgFunc(int percent);

    // Processing in place; a shared image is never changed (-2).
    RETVAL ChangeSize(HIMAGE handle, int width, int height, RESIZE_OPTION option);
    RETVAL Trim(HIMAGE handle, int left, int top, int width, int height);
    RETVAL Extract(HIMAGE destination, HIMAGE source, int left, int top, int width, int height);
    RETVAL ConvertColorDepth(HIMAGE handle, int bitsPerPixel, plat::RGBQUAD* palette, int colorCount);
    RETVAL GrayScale(HIMAGE handle, int bitsPerPixel);
    RETVAL SpatialFilter(HIMAGE handle, SPATIAL_FILTER_TYPE type);
    RETVAL MedianFilter(HIMAGE handle, int size);
    RETVAL Sharpen(HIMAGE handle, double amount);
    RETVAL ChangeBrightness(HIMAGE handle, double amount);
    RETVAL ChangeContrast(HIMAGE handle, double amount);
    RETVAL ChangeSaturation(HIMAGE handle, double amount);

    // DIBs and device bitmaps. The DIBs handed out are movable blocks
    // (plat::HGLOBAL) the caller owns.
    void* ConvertToDIB(HIMAGE handle) const;
    void* ChangeToDIB(HIMAGE handle);
    RETVAL ChangeFromDIB(void* globalDib, HIMAGE* out);
    RETVAL ConvertFromDIB(plat::BITMAPINFOHEADER* dib, HIMAGE* out);
    RETVAL ConvertFromDDB(plat::HDC dc, plat::HBITMAP bitmap, plat::HPALETTE palette, HIMAGE* out);
    RETVAL ChangeFromDDB(plat::HDC dc, plat::HBITMAP bitmap, plat::HPALETTE palette, HIMAGE* out);
    RETVAL CreateFromHandle(HIMAGE source, HIMAGE* out);
    RETVAL Create(HIMAGE* out, int width, int height, int bitsPerPixel, plat::RGBQUAD* palette);

    RETVAL DrawOnDC(HIMAGE handle, plat::HDC dc, DC_TYPE type, plat::RGBQUAD* palette,
                    unsigned int colorCount, const RECT* source, const RECT* sourceClip,
                    const RECT* destination, const RECT* destinationClip, unsigned int rop);

    RETVAL GetBitmapInfo(HIMAGE handle, _HVBITMAPINFO& info);
    // Points count from the top-left pixel; colours are COLORREFs.
    uint32_t GetPixelColor(HIMAGE handle, int x, int y);
    RETVAL SetPixelColor(HIMAGE handle, int x, int y, uint32_t colour);

    RETVAL GetTWAINInfo(_HVTWAININFO& info) const;
    RETVAL AcquireFromTWAIN(HIMAGE* out);

    // The library-wide fixed palette of 236 colours.
    static const plat::RGBQUAD* FixedPalette();

    // The reporter: flags 0x8001 for every failure; answers 0 when bit 15 is set.
    int PassError(const char* sourceFile, int line, RETVAL code, const char* text, int flags) const;

private:
    const plat::BITMAPINFOHEADER* LockBitmap(HIMAGE handle);
    RETVAL UnlockBitmap(HIMAGE handle);

    RETVAL LoadLZWFile(int fileHandle, HIMAGE* outHandle, int page);
    RETVAL SaveLZWFile(const char* path, HIMAGE handle, FORMAT_TYPE format);
    RETVAL DrawOnDCHelper(HIMAGE handle, plat::HDC dc, DC_TYPE type, const RECT* source,
                          const RECT* sourceClip, const RECT* destination, const RECT* destinationClip,
                          unsigned int rop, bool usePaintPalette);
    static void GetExportColorDepthInfo(FORMAT_TYPE format, unsigned long* depths,
                                        unsigned long* defaultDepth);
    RETVAL LoadFile(int fileHandle, HIMAGE* outHandle, int page, bool packed);

public:
    // Internal to the library's units.
    struct Record;
    Record* NewRecord();
    void DropRecord(Record* record);
    void BeginProgress();
    void EndProgress() { m_progress = nullptr; }
    bool Cancelled() const { return m_cancelled; }
    RETVAL Finish(int kitResult, const char* file, int line, const char* text);
    int QualityFactor() const;

private:
    ProgressFunc m_progress = nullptr;
    void* m_progressData = nullptr;
    bool m_cancelled = false;
    int m_quality = -1;
    DITHER_TYPE m_dither = DITHER_DIFFUSION;
    unsigned int m_displayMode = 0;
    int m_liveImages = 0;
    int64_t m_progressTotal = 0;
};
