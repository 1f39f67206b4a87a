// One image codec over an input in memory: when the codec's probe takes the
// bytes, its information and its first pages (and the page past the last)
// straight through the driver, from memory and, where the driver reads a
// descriptor where the bytes lie, from a memory file; then the same bytes
// through the memory loader, which detects the format by content. Decoded images are bounded
// to 64 MiB so that a claimed size the file cannot hold shows as a finding
// only when the codec would really allocate it.
#include <platform/imaging/Codec.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int kMostPages = 4;

void DecodePages(const plat::ImageDriver& driver, std::span<const uint8_t> bytes) {
    plat::ImageInfo info;
    const int pages = driver.info(bytes, info) ? std::min(info.pages, kMostPages) : 1;
    for (int page = 0; page <= pages; ++page) {
        plat::Image image;
        try {
            driver.decode(bytes, page, image, {});
        } catch (const std::bad_alloc&) {
        }
    }
}

void DecodeFilePages(const plat::ImageDriver& driver, std::span<const uint8_t> bytes) {
    if (!driver.infoFile && !driver.decodeFile)
        return;
    const int fd = memfd_create("image", MFD_CLOEXEC);
    if (fd < 0)
        return;
    if (write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
        plat::ImageInfo info;
        if (driver.infoFile)
            driver.infoFile(fd, 0, bytes.size(), info);
        if (driver.decodeFile)
            for (int page = 0; page <= 1; ++page) {
                plat::Image image;
                try {
                    driver.decodeFile(fd, 0, bytes.size(), page, image, {});
                } catch (const std::bad_alloc&) {
                }
            }
    }
    close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool limited = (plat::SetImageMemoryLimit(uint64_t(64) << 20), true);
    (void)limited;
    const std::span<const uint8_t> bytes(data, size);
    const plat::ImageDriver* driver = plat::FindImageDriver(FUZZ_IMAGE_FORMAT);
    if (driver && driver->probe(bytes)) {
        DecodePages(*driver, bytes);
        DecodeFilePages(*driver, bytes);
    }
    plat::Image image;
    plat::ReadImage(plat::ImageSource::FromMemory(data, size), 0, image);
    return 0;
}
