// PNG through libpng: palette images of 1, 2, 4 and 8 bits, gray, RGB and
// RGBA of 8 and 16 bits (16-bit samples keep their high byte). Written as a
// palette image, RGB or RGBA.
#include "CodecCommon.h"
#include "PixelOrder.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <new>

namespace plat::codec {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The state the callbacks share, given to libpng both as error pointer and as I/O pointer. It
// belongs to Read or Encode, outside the function that calls setjmp, so what the callbacks note
// down is still there after the jump. Reading sets `in`, writing sets `out`.
struct Io {
    const FileAccess* in = nullptr;
    uint64_t pos = 0;
    ImageWriter* out = nullptr;
    std::string message;
    bool shortData = false;
    bool cancelled = false;
};

// Must not return to libpng; the message is copied into Io before the jump so that Read or Encode
// can report it.
void OnError(png_structp png, png_const_charp message) {
    auto* io = static_cast<Io*>(png_get_error_ptr(png));
    io->message = message;
    png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

// libpng expects all `length` bytes or an error. The flag is set before png_error, which does not
// come back, and lets Read tell ShortData from Damaged.
void ReadData(png_structp png, png_bytep data, size_t length) {
    auto* io = static_cast<Io*>(png_get_io_ptr(png));
    if (io->in->ReadAt(io->pos, data, length) < length) {
        io->shortData = true;
        png_error(png, "the PNG data is cut short");
    }
    io->pos += length;
}

void WriteData(png_structp png, png_bytep data, size_t length) {
    auto* io = static_cast<Io*>(png_get_io_ptr(png));
    // The writer's own message is preferred, as it may say more than the general one.
    if (!io->out->Write(data, length))
        png_error(png, io->out->error.empty() ? "cannot write the PNG data" : io->out->error.c_str());
}
// Empty but needed: given a null flush function, libpng would use its own, which takes the I/O
// pointer for a FILE.
void FlushData(png_structp) {}

bool Probe(Bytes head) {
    return head.size() >= 8 && std::memcmp(head.data(), kSignature, 8) == 0;
}

// The depth the file decodes to, with the transformations that give it.
int Prepare(png_structp png, png_infop info) {
    const int type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool transparent = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (depth == 16)
        png_set_strip_16(png);
    // Indices must keep their value, so 2-bit ones are only unpacked to a byte each: index 2 stays
    // 2. The return comes before transparency is looked at, so a palette image never gets alpha.
    if (type == PNG_COLOR_TYPE_PALETTE) {
        if (depth == 2)
            png_set_packing(png);
        return depth == 2 ? 8 : depth;
    }
    png_set_bgr(png);
    // Gray samples are scaled, unlike indices: the 2-bit sample 2 becomes 170, which fits the 256
    // grays ReadPalette then supplies. Depths 1 and 4 stay as they are, 8 and 16 give 8.
    if (type == PNG_COLOR_TYPE_GRAY && !transparent) {
        if (depth == 2)
            png_set_expand_gray_1_2_4_to_8(png);
        return depth == 1 || depth == 4 ? depth : 8;
    }
    // Gray with alpha or a transparent value has no indexed form here, so it becomes colour with
    // alpha, 32 bits.
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (transparent)
        png_set_tRNS_to_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (type == PNG_COLOR_TYPE_RGB && !transparent)
        return 24;
    return 32;
}

void ReadResolution(png_structp png, png_infop info, double& x, double& y) {
    png_uint_32 px = 0, py = 0;
    int unit = 0;
    // pHYs counts pixels a metre and an inch is 0.0254 m: 3780 gives 96.012 dpi. With no unit the
    // numbers are just a ratio, so `x` and `y` stay untouched.
    if (png_get_pHYs(png, info, &px, &py, &unit) && unit == PNG_RESOLUTION_METER)
        x = px * 0.0254, y = py * 0.0254;
}

void ReadPalette(png_structp png, png_infop info, Image& image) {
    const int type = png_get_color_type(png, info);
    if (type != PNG_COLOR_TYPE_PALETTE) {
        image.palette = GrayPalette(1 << image.bitsPerPixel);
        return;
    }
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    // Never more colours than the depth can index: 16 for 4 bits.
    count = std::min(count, 1 << image.bitsPerPixel);
    for (int i = 0; i < count; ++i)
        image.palette.push_back({colours[i].blue, colours[i].green, colours[i].red, 0});
    if (image.palette.empty())
        image.palette = GrayPalette(1 << image.bitsPerPixel);
}

// The libpng calls proper: nothing with a destructor lives across the longjmp
// but what the caller owns.
bool DecodeWith(png_structp png, png_infop info, bool headerOnly, ImageResult& result, Image& image,
                std::vector<png_bytep>& rows, const ImageProgress& progress) {
    // False means libpng jumped here and Io holds the reason. True means it did not, and `result`
    // tells the outcome, which may still be a failure such as a refused size or a stop by the
    // caller.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    // Wider or higher than 1048576 pixels makes png_read_info fail.
    png_set_user_limits(png, 1u << 20, 1u << 20);
    png_read_info(png, info);
    const int64_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    // The transformations have to be set after png_read_info, which supplies the colour type, and
    // before png_read_update_info, which puts them into effect.
    const int depth = Prepare(png, info);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        png_set_interlace_handling(png);
    png_read_update_info(png, info);
    ReadResolution(png, info, image.xDpi, image.yDpi);
    // Stops before any memory for pixels is taken; the size is only checked.
    if (headerOnly) {
        image.width = static_cast<int32_t>(width), image.height = static_cast<int32_t>(height);
        image.bitsPerPixel = depth;
        result = CheckSize(width, height, depth);
        return true;
    }
    if (!(result = Allocate(image, width, height, depth)))
        return true;
    image.hasAlpha = depth == 32;
    if (depth <= 8)
        ReadPalette(png, info, image);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        // Interlaced rows are whole only after the last pass.
        rows.resize(static_cast<size_t>(height));
        for (int32_t y = 0; y < image.height; ++y)
            rows[static_cast<size_t>(y)] = image.Row(y);
        // One call runs all the passes, so this branch reports no rows to `progress`.
        png_read_image(png, rows.data());
    } else {
        RowBands bands(progress, image.height, image.Stride());
        for (int32_t y = 0; y < image.height; ++y) {
            png_read_row(png, image.Row(y), nullptr);
            if (!bands.Reached(y + 1)) {
                result = RowBands::Stopped();
                return true;
            }
        }
    }
    // Reads on to the end chunk, so a file cut off after its last row still fails.
    png_read_end(png, nullptr);
    return true;
}

ImageResult Read(const FileAccess& file, bool headerOnly, Image& image, const ImageProgress& progress) {
    Io io;
    io.in = &file;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers both failures, since `info` is also null when `png` is.
    if (!info) {
        png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
        return Fail(ImageStatus::OutOfMemory, "out of memory for the PNG reader");
    }
    png_set_read_fn(png, &io, ReadData);
    ImageResult result;
    std::vector<png_bytep> rows;
    if (!DecodeWith(png, info, headerOnly, result, image, rows, progress))
        result = Fail(io.shortData ? ImageStatus::ShortData : ImageStatus::Damaged, io.message);
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

// FileAccess stands for memory and descriptor alike, so all four entry points share Read.
ImageResult Info(Bytes file, ImageInfo& info) {
    return SingleImageInfo(Read, FileAccess(file), info);
}

// The chunks before the first image data only.
ImageResult InfoFile(int fd, uint64_t offset, uint64_t size, ImageInfo& info) {
    return SingleImageInfo(Read, FileAccess(fd, offset, size), info);
}

ImageResult Decode(Bytes file, int page, Image& image, const ImageProgress& progress) {
    return SingleImageDecode(Read, "PNG", FileAccess(file), page, image, progress);
}

// From a descriptor, as libpng asks for the bytes: no copy of the file in memory.
ImageResult DecodeFile(int fd, uint64_t offset, uint64_t size, int page, Image& image,
                       const ImageProgress& progress) {
    return SingleImageDecode(Read, "PNG", FileAccess(fd, offset, size), page, image, progress);
}

void SetHeader(png_structp png, png_infop info, const Image& image, const ImageOptions& options) {
    const int bits = image.bitsPerPixel;
    const int type = bits <= 8    ? PNG_COLOR_TYPE_PALETTE
                     : bits == 24 ? PNG_COLOR_TYPE_RGB
                                  : PNG_COLOR_TYPE_RGBA;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
                 bits <= 8 ? bits : 8, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Levels run from 0 to 9; anything outside is pulled to the nearer end.
    png_set_compression_level(png, std::clamp(options.pngLevel, 0, 9));
    if (bits <= 8) {
        std::vector<png_color> colours;
        for (const PaletteEntry& e : image.palette)
            colours.push_back({e.red, e.green, e.blue});
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    }
    // The reverse of ReadResolution: 96 dpi is 3779.5 pixels a metre, written as 3780. The upper
    // bound keeps the result, at most about 39.4 million, well inside 32 bits; without a
    // resolution no chunk is written.
    if (image.xDpi > 0 && image.yDpi > 0 && image.xDpi < 1e6 && image.yDpi < 1e6)
        png_set_pHYs(png, info, static_cast<png_uint_32>(std::lround(image.xDpi / 0.0254)),
                     static_cast<png_uint_32>(std::lround(image.yDpi / 0.0254)), PNG_RESOLUTION_METER);
}

// Colour rows are turned to red first into `swapped` (the caller's, as it
// must outlive a longjmp) rather than by libpng's byte-at-a-time transform.
bool EncodeWith(png_structp png, png_infop info, const Image& image, const ImageOptions& options, Io& io,
                std::vector<uint8_t>& swapped) {
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    SetHeader(png, info, image, options);
    png_write_info(png, info);
    // 3 or 4 for colour rows, 0 for palette rows, which go to libpng straight from the image.
    const int colourBytes = image.bitsPerPixel > 8 ? image.bitsPerPixel / 8 : 0;
    RowBands bands(options.progress, image.height, image.Stride());
    for (int32_t y = 0; y < image.height; ++y) {
        if (colourBytes != 0) {
            SwapRedBlue(image.Row(y), swapped.data(), static_cast<size_t>(image.width), colourBytes);
            png_write_row(png, swapped.data());
        } else {
            png_write_row(png, image.Row(y));
        }
        if (!bands.Reached(y + 1)) {
            // False stands for an error as well; this flag lets Encode tell a stop by the caller
            // from a failed write.
            io.cancelled = true;
            return false;
        }
    }
    png_write_end(png, info);
    return true;
}

ImageResult Encode(const Image& source, const ImageOptions& options, ImageWriter& file) {
    Image widened;
    const Image* image = nullptr;
    // 32 bits is offered only to a source that has alpha, so without it the file holds at most
    // RGB.
    ImageResult result = source.hasAlpha ? FitDepth(source, {1, 4, 8, 24, 32}, true, widened, image)
                                         : FitDepth(source, {1, 4, 8, 24}, true, widened, image);
    if (!result)
        return result;
    Io io;
    io.out = &file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(png ? &png : nullptr, nullptr);
        return Fail(ImageStatus::OutOfMemory, "out of memory for the PNG writer");
    }
    png_set_write_fn(png, &io, WriteData, FlushData);
    std::vector<uint8_t> swapped;
    if (image->bitsPerPixel > 8) {
        // Allocated before EncodeWith sets its jump point. The exception is caught here because
        // the libpng structures are bare pointers that would leak if it went further.
        try {
            swapped.resize(image->Stride());
        } catch (const std::bad_alloc&) {
            png_destroy_write_struct(&png, &info);
            return Fail(ImageStatus::OutOfMemory, "out of memory for the PNG writer");
        }
    }
    if (!EncodeWith(png, info, *image, options, io, swapped))
        result = io.cancelled ? RowBands::Stopped() : Fail(ImageStatus::WriteError, io.message);
    png_destroy_write_struct(&png, &info);
    return result;
}

} // namespace

const ImageDriver kPngDriver = {ImageFormat::Png, "PNG",  "png",      Probe,   Info,
                                Decode,           Encode, DecodeFile, InfoFile};

} // namespace plat::codec
