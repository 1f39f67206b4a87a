/*
 * Saves an RgbImage as an 8-bit RGB PNG file and loads such files back through libpng. The public
 * functions open the file and create and free the libpng structures, while the calls that may fail
 * midway run in a helper that sets the jump point. On a libpng error the handler stores the
 * message in the caller's string and jumps back into the helper, which returns a plain failure
 * code, so cleaning up stays in the public function.
 */
#include <platform/imaging/Png.h>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace plat {

namespace {

struct FileCloser {
    void operator()(FILE* f) const {
        if (f)
            std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// libpng reports through longjmp; the message is kept for the caller.
void OnPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error)
        *error = message;
    // libpng does not allow its error handler to return, so this must jump.
    png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// The libpng calls proper. Nothing here lives across the longjmp but the
// arguments, which are not changed after setjmp.
bool EncodeRows(png_structp png, png_infop info, FILE* file, const RgbImage& image) {
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.At(0, y));
    png_write_end(png, info);
    return true;
}

// 1 decoded, 0 not an 8-bit RGB(A) image, -1 a libpng error.
int DecodeRows(png_structp png, png_infop info, FILE* file, RgbImage& out) {
    if (setjmp(png_jmpbuf(png)) != 0)
        return -1;
    png_init_io(png, file);
    png_read_info(png, info);
    const png_byte type = png_get_color_type(png, info);
    if (png_get_bit_depth(png, info) != 8 || (type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGBA))
        return 0;
    // Dropping alpha leaves three bytes a pixel, the layout of RgbImage; it must be asked for
    // before png_read_update_info.
    if (type == PNG_COLOR_TYPE_RGBA)
        png_set_strip_alpha(png);
    png_read_update_info(png, info);
    out = RgbImage(static_cast<int>(png_get_image_width(png, info)),
                   static_cast<int>(png_get_image_height(png, info)));
    for (int y = 0; y < out.height; ++y)
        png_read_row(png, out.At(0, y), nullptr);
    return 1;
}

} // namespace

bool WritePng(const std::string& path, const RgbImage& image, std::string& error) {
    // EncodeRows hands libpng bare row pointers, so the buffer must hold every row: 2 x 2 pixels
    // need exactly 12 bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height * 3) {
        error = "the image has no pixels";
        return false;
    }
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = "cannot create " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && EncodeRows(png, info, file.get(), image);
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (ok && std::fflush(file.get()) != 0) {
        error = "cannot write " + path;
        ok = false;
    }
    // Closed by hand, as closing may still report a failed write; release() keeps FileCloser from
    // closing it a second time.
    if (std::fclose(file.release()) != 0 && ok) {
        error = "cannot write " + path;
        ok = false;
    }
    if (!ok) {
        if (error.empty())
            error = "cannot write " + path;
        // The file is closed by now, and a partly written one is not left behind.
        std::remove(path.c_str());
    }
    return ok;
}

bool ReadPng(const std::string& path, RgbImage& image, std::string& error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Decoded apart from `image`, so a failure halfway leaves the caller's picture as it was.
    RgbImage result;
    const int decoded = png && info ? DecodeRows(png, info, file.get(), result) : -1;
    if (decoded == 0)
        error = path + " is not an 8-bit RGB image";
    const bool ok = decoded == 1;
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    if (ok)
        image = std::move(result);
    else if (error.empty())
        error = "cannot read " + path;
    return ok;
}

} // namespace plat
