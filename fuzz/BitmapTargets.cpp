// The bitmap library over an input in memory: its memory loader and the
// pages of its file loaders, into its own image or a packed DIB (FUZZ_BITMAP_LOAD), its tag reader on the
// first pages (FUZZ_BITMAP_TAGS), and the GeoTIFF key walk of geoxform over the input as a file
// (FUZZ_GEOKEYS). No caller instance: failures are only returned, never reported.
#include "FuzzFiles.h"

#include <toolbase/BitLib.h>
#include <toolbase/Bitmap.h>

#ifdef FUZZ_GEOKEYS
#include <geoxform/GeoTIFF.h>
#endif

#include <platform/imaging/Codec.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void Setup() {
    static const bool done = (plat::SetImageMemoryLimit(uint64_t(64) << 20), true);
    (void)done;
}

#ifdef FUZZ_BITMAP_LOAD
constexpr int kMostPages = 3;

void Load(const uint8_t* data, size_t size) {
    HVBitLib lib;
    HVBitLib::HIMAGE h = 0;
    if (lib.LoadFromMemory(reinterpret_cast<const char*>(data), static_cast<unsigned>(size), &h) ==
        HVBitLib::BL_OK) {
        HVBitLib::_HVBITMAPINFO info{};
        lib.GetBitmapInfo(h, info);
        lib.FreeImage(h);
    }
    const int fd = memfd_create("bitmap", MFD_CLOEXEC);
    if (fd < 0)
        return;
    if (write(fd, data, size) == static_cast<ssize_t>(size))
        for (int page = 1; page <= kMostPages; ++page) {
            h = 0;
            if (lib.LoadFromFile(fd, &h, page) == HVBitLib::BL_OK)
                lib.FreeImage(h);
            // Straight into the packed DIB the lock hands out.
            HVBitmap packed;
            const std::string path = "/proc/self/fd/" + std::to_string(fd);
            if (packed.LoadDIBFromFile(path.c_str(), page) == HVBitLib::BL_OK &&
                packed.LockImage() != nullptr)
                packed.UnlockImage();
        }
    close(fd);
}
#endif

#ifdef FUZZ_BITMAP_TAGS
void Tags(const uint8_t* data, size_t size) {
    HVBitLib lib;
    static const int kIds[] = {33550, 33922, 34264, 34735, 34736, 34737, 65000};
    for (int page = 1; page <= 2; ++page)
        for (int id : kIds) {
            HVBitmapTag tag;
            lib.GetTagData(const_cast<unsigned char*>(data), static_cast<unsigned>(size), id, tag, page);
        }
}
#endif

#ifdef FUZZ_GEOKEYS
void Keys(const uint8_t* data, size_t size) {
    fuzz::TempFolder folder;
    const std::string path = fuzz::WriteInput(folder, data, size, "input.tif");
    Geoxform::PROJDATA proj{};
    Geoxform::DatumType datum = Geoxform::DATUM_TYPE_NONE;
    Geoxform::DATUM2WGS84 params{};
    Geoxform::GEOREF georef{};
    unsigned flags = 0;
    if (Geoxform::GeoxformGetGeoTIFF(path.c_str(), &proj, &datum, &params, &georef, &flags))
        Geoxform::RefFreeControls(&georef);
}
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    if (size == 0 || size > 0xFFFFFFFFu)
        return 0;
#ifdef FUZZ_BITMAP_LOAD
    Load(data, size);
#endif
#ifdef FUZZ_BITMAP_TAGS
    Tags(data, size);
#endif
#ifdef FUZZ_GEOKEYS
    Keys(data, size);
#endif
    return 0;
}
