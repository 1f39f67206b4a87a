// What the format drivers share: results, size checks before allocating,
// a bounded reader over the file's bytes, pixel access and the widening of
// depths a format does not hold.
#pragma once

#include <platform/base/Endian.h>
#include <platform/imaging/Codec.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace plat::codec {

using Bytes = std::span<const uint8_t>;

inline ImageResult Fail(ImageStatus status, std::string message) {
    return {status, std::move(message)};
}
inline ImageResult Success() {
    return {};
}

// Sides up to 2^20, the image under 4 GiB and under the memory limit.
ImageResult CheckSize(int64_t width, int64_t height, int bitsPerPixel);
// Checks the size and gives the image its zeroed bits.
ImageResult Allocate(Image& image, int64_t width, int64_t height, int bitsPerPixel);
// Checks that an image handed to an encoder is whole.
ImageResult CheckImage(const Image& image);

std::vector<PaletteEntry> GrayPalette(int entries);
// True when the palette is the ramp of 2^bits grays, 0 black.
bool IsGrayRamp(const std::vector<PaletteEntry>& palette, int bits);

// The palette index of pixel x of an indexed row.
inline unsigned IndexAt(const uint8_t* row, int32_t x, int bits) {
    switch (bits) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
        return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u;
    default:
        return row[x];
    }
}
inline void SetIndex(uint8_t* row, int32_t x, int bits, unsigned value) {
    switch (bits) {
    case 1:
        row[x >> 3] = uint8_t((row[x >> 3] & ~(0x80u >> (x & 7))) | ((value & 1u) << (7 - (x & 7))));
        break;
    case 4:
        if (x & 1)
            row[x >> 1] = uint8_t((row[x >> 1] & 0xF0u) | (value & 15u));
        else
            row[x >> 1] = uint8_t((row[x >> 1] & 0x0Fu) | ((value & 15u) << 4));
        break;
    default:
        row[x] = uint8_t(value);
    }
}

// Pixel x of row y (from the top) as blue, green, red, alpha.
PaletteEntry PixelAt(const Image& image, int32_t y, int32_t x);

// The image in a depth the format holds: itself when it holds the image's
// depth, else the nearest wider depth that keeps every pixel (1 and 4 bits to
// 8, indexed and 16 bits to 24, 32 bits without alpha to 24). Refuses what
// would lose pixels or alpha. `use` points at `image` or at `widened`.
ImageResult FitDepth(const Image& image, std::initializer_list<int> holds, bool holdsAlpha, Image& widened,
                     const Image*& use);

// A bounded cursor over the file's bytes.
class Reader {
public:
    explicit Reader(Bytes bytes, size_t at = 0) : bytes_(bytes), at_(at) {}
    size_t Left() const { return at_ <= bytes_.size() ? bytes_.size() - at_ : 0; }
    size_t At() const { return at_; }
    bool Seek(size_t at) {
        if (at > bytes_.size())
            return false;
        at_ = at;
        return true;
    }
    // The next n bytes, or null when fewer are left.
    const uint8_t* Take(size_t n) {
        if (n > Left())
            return nullptr;
        const uint8_t* p = bytes_.data() + at_;
        at_ += n;
        return p;
    }
    // The next byte, or -1 at the end.
    int Byte() { return at_ < bytes_.size() ? bytes_[at_++] : -1; }

private:
    Bytes bytes_;
    size_t at_;
};

// Up to `size` bytes of the descriptor from `offset` (pread, again after a
// signal); fewer at the end of the file or when reading fails.
size_t ReadFully(int fd, uint64_t offset, void* data, size_t size);

// A file read where its bytes are wanted: bytes in memory, or `size` bytes
// of a regular file's descriptor from `base` on, read with pread (for the
// codecs whose libraries seek about a file, so that a header or a tag is had
// without reading the pixels).
class FileAccess {
public:
    explicit FileAccess(Bytes bytes) : bytes_(bytes), size_(bytes.size()) {}
    FileAccess(int fd, uint64_t base, uint64_t size) : fd_(fd), base_(base), size_(size) {}
    uint64_t Size() const { return size_; }
    // The bytes in memory; empty for a descriptor.
    Bytes Memory() const { return bytes_; }
    bool InMemory() const { return fd_ < 0; }
    // Up to n bytes from `at`; fewer at the end of the file or when reading fails.
    size_t ReadAt(uint64_t at, void* out, size_t n) const;

private:
    Bytes bytes_;
    int fd_ = -1;
    uint64_t base_ = 0;
    uint64_t size_ = 0;
};

// Reports an image's rows to a progress a band at a time: a strip of about
// 256 KiB of pixels, and whatever is left when the last row is done.
class RowBands {
public:
    RowBands(const ImageProgress& progress, int32_t total, size_t rowBytes)
        : progress_(progress), total_(total), band_(static_cast<int32_t>(std::max<size_t>(
                                                  1, (size_t(256) << 10) / std::max<size_t>(1, rowBytes)))) {}
    // `done` rows are finished; false when the progress answered stop.
    bool Reached(int32_t done) {
        if (!progress_.rows || (done < reported_ + band_ && done < total_))
            return true;
        const int32_t rows = done - reported_;
        reported_ = done;
        return rows <= 0 || progress_.rows(progress_.context, rows, total_);
    }
    // The rows of a band.
    int32_t Band() const { return band_; }
    static ImageResult Stopped() { return Fail(ImageStatus::Cancelled, "cancelled"); }

private:
    ImageProgress progress_;
    int32_t total_;
    int32_t band_;
    int32_t reported_ = 0;
};

// Writes bytes of the file, in order, to the encoder's output.
inline ImageResult Emit(ImageWriter& out, const void* data, size_t size) {
    if (!out.Write(data, size))
        return Fail(ImageStatus::WriteError, out.error.empty() ? "cannot write the image" : out.error);
    return Success();
}
inline ImageResult Emit(ImageWriter& out, const std::vector<uint8_t>& bytes) {
    return Emit(out, bytes.data(), bytes.size());
}

// The drivers, one per unit.
extern const ImageDriver kBmpDriver;
extern const ImageDriver kPngDriver;
extern const ImageDriver kJpegDriver;
extern const ImageDriver kTiffDriver;
extern const ImageDriver kGifDriver;
extern const ImageDriver kPcxDriver;
extern const ImageDriver kDcxDriver;
extern const ImageDriver kTgaDriver;

// The custom tags of a page of a TIFF file, read from its header, its
// directories up to the page and the tags' values.
ImageResult TiffTags(const FileAccess& file, int page, std::vector<ImageTag>& tags);

// Info and Decode of a format that holds one image, from its reader
// (read(file, headerOnly, image, progress)); name goes into the refusal of a
// later page.
using SingleImageReader = ImageResult (*)(const FileAccess& file, bool headerOnly, Image& image,
                                          const ImageProgress& progress);
ImageResult SingleImageInfo(SingleImageReader read, const FileAccess& file, ImageInfo& info);
ImageResult SingleImageDecode(SingleImageReader read, const char* name, const FileAccess& file, int page,
                              Image& image, const ImageProgress& progress);

} // namespace plat::codec
