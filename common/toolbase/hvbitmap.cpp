// The bitmap class: one image handle and its own library object.
#include <toolbase/Bitmap.h>

#include <platform/gdi/Device.h>
#include <platform/gdi/Gdi.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Wraps one library image handle in a value class, with m_hasImage telling whether m_handle is
// owned. Loaders and converters free the held image, ask m_lib for a new handle and pass code and
// handle to Adopt, so a failed load leaves the bitmap empty. Editing, saving and drawing calls
// check m_hasImage first, report through NoImage when it is false, and pass the library's code
// through MapBLErrorCode. Copies share the handle by ShareImageHandle, and a holder's destructor
// gives up its share through FreeImage.
#define HVBITMAP_REPORT(lib, code, text) (lib).PassError("hvbitmap", __LINE__, (code), (text), 0x8001)

} // namespace

HVBitmap::HVBitmap() {
    Initialize();
}

// Starts empty and then takes a share of the same handle. The share has to be registered because
// both bitmaps will later call FreeImage on that handle.
HVBitmap::HVBitmap(const HVBitmap& other) : m_lib(other.m_lib) {
    Initialize();
    if (other.m_hasImage) {
        m_lib.ShareImageHandle(other.m_handle);
        m_handle = other.m_handle;
        m_hasImage = true;
    }
}

HVBitmap& HVBitmap::operator=(const HVBitmap& other) {
    if (this == &other)
        return *this;
    // The held image must be released through the library object that holds it now, so this comes
    // before m_lib is overwritten. If both bitmaps already share one handle, the other still has
    // its own share.
    FreeImage();
    m_lib = other.m_lib;
    if (other.m_hasImage) {
        m_lib.ShareImageHandle(other.m_handle);
        m_handle = other.m_handle;
        m_hasImage = true;
    }
    return *this;
}

HVBitmap::~HVBitmap() {
    FreeImage();
}

void HVBitmap::Initialize() {
    m_handle = 0;
    m_hasImage = false;
}

// Ends in the empty state whether or not an image was held, so a second call does nothing.
// LoadFromFile relies on this, because LoadFromFD frees again.
void HVBitmap::FreeImage() {
    if (m_hasImage)
        m_lib.FreeImage(m_handle);
    Initialize();
}

// Codes from -26 to 1 go back unchanged. Anything else, such as 2 or -27, is reported and turned
// into BL_INTERNAL, so the cast is not applied to a number outside that range.
HVBitmap::RETVAL HVBitmap::MapBLErrorCode(int code) const {
    if (code >= -26 && code <= 1)
        return static_cast<RETVAL>(code);
    HVBITMAP_REPORT(m_lib, HVBitLib::BL_INTERNAL, nullptr);
    return HVBitLib::BL_INTERNAL;
}

HVBitmap::RETVAL HVBitmap::NoImage() const {
    // The macro expands __LINE__ here, so reports about an empty bitmap carry this line and not
    // that of the method that was called.
    HVBITMAP_REPORT(m_lib, HVBitLib::BL_INTERNAL, "the bitmap holds no image");
    return HVBitLib::BL_INTERNAL;
}

// Overwrites m_handle without releasing it, so the bitmap must be empty by now. Callers start
// their handle at 0, so a library call that leaves it untouched cannot set m_hasImage.
HVBitmap::RETVAL HVBitmap::Adopt(int code, HVBitLib::HIMAGE handle) {
    if (code == HVBitLib::BL_OK && handle != 0) {
        m_handle = handle;
        m_hasImage = true;
    }
    return MapBLErrorCode(code);
}

HVBitmap::RETVAL HVBitmap::Create(int width, int height, int bitsPerPixel, plat::RGBQUAD* palette) {
    FreeImage();
    HVBitLib::HIMAGE h = 0;
    const int code = m_lib.Create(&h, width, height, bitsPerPixel, palette);
    return Adopt(code, h);
}

HVBitmap::RETVAL HVBitmap::CreateFromDIB(plat::BITMAPINFOHEADER* dib) {
    FreeImage();
    HVBitLib::HIMAGE h = 0;
    const int code = m_lib.ConvertFromDIB(dib, &h);
    return Adopt(code, h);
}

HVBitmap::RETVAL HVBitmap::ChangeFromDIB(void* globalDib) {
    FreeImage();
    HVBitLib::HIMAGE h = 0;
    const int code = m_lib.ChangeFromDIB(globalDib, &h);
    return Adopt(code, h);
}

HVBitmap::RETVAL HVBitmap::CreateFromDDB(plat::HBITMAP bitmap) {
    plat::HDC screen = plat::CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    // The result is kept in a variable so that the display context is deleted after a failed
    // conversion too. The conversion runs without a palette.
    const RETVAL result = CreateFromDDB(screen, bitmap, nullptr);
    plat::DeleteDC(screen);
    return result;
}

HVBitmap::RETVAL HVBitmap::ChangeFromDDB(plat::HBITMAP bitmap) {
    plat::HDC screen = plat::CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    const RETVAL result = ChangeFromDDB(screen, bitmap, nullptr);
    plat::DeleteDC(screen);
    return result;
}

HVBitmap::RETVAL HVBitmap::CreateFromDDB(plat::HDC dc, plat::HBITMAP bitmap, plat::HPALETTE palette) {
    FreeImage();
    HVBitLib::HIMAGE h = 0;
    const int code = m_lib.ConvertFromDDB(dc, bitmap, palette, &h);
    return Adopt(code, h);
}

HVBitmap::RETVAL HVBitmap::ChangeFromDDB(plat::HDC dc, plat::HBITMAP bitmap, plat::HPALETTE palette) {
    FreeImage();
    HVBitLib::HIMAGE h = 0;
    const int code = m_lib.ChangeFromDDB(dc, bitmap, palette, &h);
    return Adopt(code, h);
}

HVBitmap::RETVAL HVBitmap::LoadFromFile(const char* path, int page) {
    FreeImage();
    // A null path takes the same route as a file that cannot be opened: BL_OPEN_FAILED, with the
    // former image already gone.
    const int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        HVBITMAP_REPORT(m_lib, HVBitLib::BL_OPEN_FAILED, nullptr);
        return HVBitLib::BL_OPEN_FAILED;
    }
    // LoadFromFD does not close the descriptor it is given, so it is closed here, also after a
    // failed load.
    const RETVAL result = LoadFromFD(fd, page);
    ::close(fd);
    return result;
}

HVBitmap::RETVAL HVBitmap::LoadDIBFromFile(const char* path, int page) {
    FreeImage();
    const int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        HVBITMAP_REPORT(m_lib, HVBitLib::BL_OPEN_FAILED, nullptr);
        return HVBitLib::BL_OPEN_FAILED;
    }
    HVBitLib::HIMAGE h = 0;
    const int code = m_lib.LoadDIBFromFile(fd, &h, page);
    ::close(fd);
    return Adopt(code, h);
}

HVBitmap::RETVAL HVBitmap::LoadFromFD(int fileHandle, int page) {
    FreeImage();
    HVBitLib::HIMAGE h = 0;
    const int code = m_lib.LoadFromFile(fileHandle, &h, page);
    return Adopt(code, h);
}

HVBitmap::RETVAL HVBitmap::LoadFromMemory(const char* data, unsigned int size) {
    FreeImage();
    HVBitLib::HIMAGE h = 0;
    const int code = m_lib.LoadFromMemory(data, size, &h);
    return Adopt(code, h);
}

HVBitmap::RETVAL HVBitmap::AcquireFromTWAIN() {
    FreeImage();
    HVBitLib::HIMAGE h = 0;
    const int code = m_lib.AcquireFromTWAIN(&h);
    return Adopt(code, h);
}

HVBitmap::RETVAL HVBitmap::CreateFromHVBitmap(const HVBitmap& source) {
    // Copying from itself is answered like an empty source, with a report and BL_INTERNAL, and the
    // held image stays.
    if (&source == this || !source.m_hasImage)
        return NoImage();
    HVBitLib::HIMAGE h = 0;
    const int code = m_lib.CreateFromHandle(source.m_handle, &h);
    // The old image is freed only after the copy has succeeded, so unlike a failed load, a failed
    // copy keeps the present image.
    if (code != HVBitLib::BL_OK)
        return MapBLErrorCode(code);
    FreeImage();
    return Adopt(code, h);
}

HVBitmap::RETVAL HVBitmap::CreateBySharing(const HVBitmap& source) {
    if (&source == this || !source.m_hasImage)
        return NoImage();
    FreeImage();
    // Both bitmaps hold the same handle from here on. Without this extra share, two holders would
    // release a single one.
    m_lib.ShareImageHandle(source.m_handle);
    m_handle = source.m_handle;
    m_hasImage = true;
    return HVBitLib::BL_OK;
}

// Moves the handle over and leaves source empty. No share is added, because the number of holders
// stays the same.
HVBitmap::RETVAL HVBitmap::ChangeFromHVBitmap(HVBitmap& source) {
    if (&source == this || !source.m_hasImage)
        return NoImage();
    FreeImage();
    m_handle = source.m_handle;
    m_hasImage = true;
    // Not FreeImage, which would release the handle just taken over. The library objects keep
    // their own counts of live images, so the count is moved by hand: 1 in source and 0 here
    // become 0 and 1.
    source.Initialize();
    --source.m_lib.m_liveImages;
    ++m_lib.m_liveImages;
    return HVBitLib::BL_OK;
}

// The whole body of a method that needs an image and returns a mapped code. The library call and
// its arguments are not evaluated when the bitmap is empty, and both paths return, so a statement
// placed after it would not run.
#define HVBITMAP_FORWARD(call)                                                                               \
    do {                                                                                                     \
        if (!m_hasImage)                                                                                     \
            return NoImage();                                                                                \
        return MapBLErrorCode(m_lib.call);                                                                   \
    } while (0)

HVBitmap::RETVAL HVBitmap::ChangeSize(int width, int height, HVBitLib::RESIZE_OPTION option) {
    HVBITMAP_FORWARD(ChangeSize(m_handle, width, height, option));
}
HVBitmap::RETVAL HVBitmap::Trim(int left, int top, int width, int height) {
    HVBITMAP_FORWARD(Trim(m_handle, left, top, width, height));
}
HVBitmap::RETVAL HVBitmap::Extract(const HVBitmap& source, int left, int top, int width, int height) {
    // The destination must already hold an image, since none is created here. Two bitmaps that
    // share one handle are refused too, as source and destination would be the same image.
    if (!m_hasImage || !source.m_hasImage || source.m_handle == m_handle)
        return NoImage();
    return MapBLErrorCode(m_lib.Extract(m_handle, source.m_handle, left, top, width, height));
}
HVBitmap::RETVAL HVBitmap::ConvertColorDepth(int bitsPerPixel, plat::RGBQUAD* palette, int colorCount) {
    HVBITMAP_FORWARD(ConvertColorDepth(m_handle, bitsPerPixel, palette, colorCount));
}
HVBitmap::RETVAL HVBitmap::GrayScale(int bitsPerPixel) {
    HVBITMAP_FORWARD(GrayScale(m_handle, bitsPerPixel));
}
HVBitmap::RETVAL HVBitmap::SpatialFilter(HVBitLib::SPATIAL_FILTER_TYPE type) {
    HVBITMAP_FORWARD(SpatialFilter(m_handle, type));
}
HVBitmap::RETVAL HVBitmap::MedianFilter(int size) {
    HVBITMAP_FORWARD(MedianFilter(m_handle, size));
}
HVBitmap::RETVAL HVBitmap::Sharpen(double amount) {
    HVBITMAP_FORWARD(Sharpen(m_handle, amount));
}
HVBitmap::RETVAL HVBitmap::ChangeBrightness(double amount) {
    HVBITMAP_FORWARD(ChangeBrightness(m_handle, amount));
}
HVBitmap::RETVAL HVBitmap::ChangeContrast(double amount) {
    HVBITMAP_FORWARD(ChangeContrast(m_handle, amount));
}
HVBitmap::RETVAL HVBitmap::ChangeSaturation(double amount) {
    HVBITMAP_FORWARD(ChangeSaturation(m_handle, amount));
}
HVBitmap::RETVAL HVBitmap::SaveToFile(const char* path, HVBitLib::FORMAT_TYPE format, int quality,
                                      HVBitmapTagList* tags) {
    if (!m_hasImage)
        return NoImage();
    // The quality is a setting of the library object and not an argument of SaveToFile, so it has
    // to be set before the save.
    m_lib.SetCompressionQuality(quality);
    return MapBLErrorCode(m_lib.SaveToFile(path, m_handle, format, tags));
}
HVBitmap::RETVAL HVBitmap::SaveToMemory(void** outData, unsigned int* outSize, HVBitLib::FORMAT_TYPE format) {
    HVBITMAP_FORWARD(SaveToMemory(outData, outSize, m_handle, format));
}
HVBitmap::RETVAL HVBitmap::DrawOnDC(plat::HDC dc, HVBitLib::DC_TYPE type, plat::RGBQUAD* palette,
                                    unsigned int colorCount, const RECT* source, const RECT* sourceClip,
                                    const RECT* destination, const RECT* destinationClip, unsigned int rop) {
    HVBITMAP_FORWARD(DrawOnDC(m_handle, dc, type, palette, colorCount, source, sourceClip, destination,
                              destinationClip, rop));
}
HVBitmap::RETVAL HVBitmap::SetPixelColor(int x, int y, uint32_t colour) {
    HVBITMAP_FORWARD(SetPixelColor(m_handle, x, y, colour));
}
HVBitmap::RETVAL HVBitmap::GetBitmapInfo(HVBitLib::_HVBITMAPINFO& info) {
    HVBITMAP_FORWARD(GetBitmapInfo(m_handle, info));
}

uint32_t HVBitmap::GetPixelColor(int x, int y) {
    // The return type has no separate error value, so an empty bitmap yields BL_INTERNAL cast to
    // unsigned, after the report.
    if (!m_hasImage)
        return static_cast<uint32_t>(NoImage());
    return m_lib.GetPixelColor(m_handle, x, y);
}

void* HVBitmap::CreateDIB() const {
    if (!m_hasImage) {
        NoImage();
        return nullptr;
    }
    return m_lib.ConvertToDIB(m_handle);
}

void* HVBitmap::ChangeToDIB() {
    if (!m_hasImage) {
        NoImage();
        return nullptr;
    }
    void* dib = m_lib.ChangeToDIB(m_handle);
    // A successful change uses up the handle, so it is dropped without FreeImage. On null the
    // bitmap keeps its image. CreateDIB, in contrast, leaves the bitmap holding its image either
    // way.
    if (dib != nullptr)
        Initialize();
    return dib;
}

const plat::BITMAPINFOHEADER* HVBitmap::LockImage() {
    // An empty bitmap gives null without a report, while UnlockImage reports through NoImage.
    return m_hasImage ? m_lib.LockBitmap(m_handle) : nullptr;
}

HVBitmap::RETVAL HVBitmap::UnlockImage() {
    HVBITMAP_FORWARD(UnlockBitmap(m_handle));
}

HVBitmap::RETVAL HVBitmap::GetTWAINInfo(HVBitLib::_HVTWAININFO& info) const {
    // Works on an empty bitmap as well, because the answer comes from the library object and no
    // handle is involved.
    return MapBLErrorCode(m_lib.GetTWAINInfo(info));
}
