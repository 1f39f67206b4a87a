// JPEG through libjpeg: gray and colour baseline or progressive files.
// Written as gray when every palette entry is a gray, else as colour.
#include "CodecCommon.h"

#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <memory>

namespace plat::codec {

namespace {

constexpr int kMostScans = 500;
// A progressive file's scans each pass over every block of the frame; the
// passes one byte of the file may cost, so that the work of a decode grows
// with the file and not with what its header claims.
constexpr uint64_t kBlockPassesPerByte = 256;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool shortData;
    uint64_t fileSize;
};

[[noreturn]] void OnError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}
void OnMessage(j_common_ptr cinfo, int level) {
    // Data that ends early is patched by the library with an end marker; we
    // refuse it instead of showing a half-gray picture.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<ErrorManager*>(cinfo->err)->shortData = true;
}
void OnOutput(j_common_ptr) {}

uint64_t FrameBlocks(const jpeg_decompress_struct& d) {
    uint64_t blocks = 0;
    for (int c = 0; d.comp_info != nullptr && c < d.num_components; ++c)
        blocks += uint64_t(d.comp_info[c].width_in_blocks) * d.comp_info[c].height_in_blocks;
    return blocks;
}

void OnProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (!cinfo->is_decompressor || !d->progressive_mode)
        return;
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (d->input_scan_number > kMostScans) {
        std::snprintf(err->message, sizeof err->message, "the JPEG data has more than %d scans", kMostScans);
        std::longjmp(err->jump, 1);
    }
    const uint64_t passes = uint64_t(std::max(d->input_scan_number, 1)) * FrameBlocks(*d);
    if (passes / kBlockPassesPerByte > std::max<uint64_t>(err->fileSize, 1)) {
        std::snprintf(err->message, sizeof err->message,
                      "the JPEG data has more scans than a file of its size can carry");
        std::longjmp(err->jump, 1);
    }
}

void InitErrors(ErrorManager& err) {
    jpeg_std_error(&err.base);
    err.base.error_exit = OnError;
    err.base.emit_message = OnMessage;
    err.base.output_message = OnOutput;
    err.message[0] = 0;
    err.shortData = false;
}

bool Probe(Bytes head) {
    return head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

// The compressed data of a file on a descriptor, read 64 KiB at a time as
// libjpeg asks for it. Its end is met as libjpeg's memory source meets it:
// with the warning of data cut short and an end marker.
struct FileSource {
    jpeg_source_mgr base;
    const FileAccess* file;
    uint64_t pos;
    JOCTET buffer[65536];
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr d) {
    auto* s = reinterpret_cast<FileSource*>(d->src);
    size_t n = s->file->ReadAt(s->pos, s->buffer, sizeof s->buffer);
    s->pos += n;
    if (n == 0) {
        WARNMS(d, JWRN_JPEG_EOF);
        s->buffer[0] = 0xFF;
        s->buffer[1] = JPEG_EOI;
        n = 2;
    }
    s->base.next_input_byte = s->buffer;
    s->base.bytes_in_buffer = n;
    return TRUE;
}

void SkipInput(j_decompress_ptr d, long count) {
    auto* s = reinterpret_cast<FileSource*>(d->src);
    if (count <= 0)
        return;
    const auto skip = static_cast<uint64_t>(count);
    if (skip <= s->base.bytes_in_buffer) {
        s->base.next_input_byte += skip;
        s->base.bytes_in_buffer -= static_cast<size_t>(skip);
        return;
    }
    // Past the buffer: the next fill reads from where the skip ends.
    s->pos += skip - s->base.bytes_in_buffer;
    s->base.bytes_in_buffer = 0;
}

// Data in memory is read in place; `source` serves a descriptor.
void SetSource(jpeg_decompress_struct& d, const FileAccess& file, FileSource* source) {
    if (!source) {
        jpeg_mem_src(&d, file.Memory().data(), static_cast<unsigned long>(file.Size()));
        return;
    }
    source->file = &file;
    source->pos = 0;
    source->base.next_input_byte = nullptr;
    source->base.bytes_in_buffer = 0;
    source->base.init_source = InitSource;
    source->base.fill_input_buffer = FillInput;
    source->base.skip_input_data = SkipInput;
    source->base.resync_to_restart = jpeg_resync_to_restart;
    source->base.term_source = TermSource;
    d.src = &source->base;
}

void Resolution(const jpeg_decompress_struct& d, double& x, double& y) {
    const double scale = d.density_unit == 1 ? 1 : d.density_unit == 2 ? 2.54 : 0;
    x = d.X_density * scale, y = d.Y_density * scale;
}

// The libjpeg calls: only what the caller owns lives across the longjmp.
ImageResult DecodeWith(jpeg_decompress_struct& d, ErrorManager& err, const FileAccess& file,
                       FileSource* source, bool headerOnly, Image& image, jpeg_progress_mgr& progress,
                       const ImageProgress& rows) {
    if (setjmp(err.jump) != 0)
        return Fail(err.shortData ? ImageStatus::ShortData : ImageStatus::Damaged, err.message);
    jpeg_create_decompress(&d);
    progress.progress_monitor = OnProgress;
    d.progress = &progress;
    SetSource(d, file, source);
    jpeg_read_header(&d, TRUE);
    const bool gray = d.jpeg_color_space == JCS_GRAYSCALE;
    if (d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK)
        return Fail(ImageStatus::NotHandled, "CMYK JPEG data is not handled");
    const int depth = gray ? 8 : 24;
    Resolution(d, image.xDpi, image.yDpi);
    // No object with a destructor may be alive across a call that can longjmp.
    if (ImageResult size = CheckSize(d.image_width, d.image_height, depth); headerOnly || !size) {
        image.width = static_cast<int32_t>(d.image_width),
        image.height = static_cast<int32_t>(d.image_height);
        image.bitsPerPixel = depth;
        return size;
    }
    d.out_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
    if (ImageResult memory = Allocate(image, d.image_width, d.image_height, depth); !memory)
        return memory;
    if (gray)
        image.palette = GrayPalette(256);
    jpeg_start_decompress(&d);
    RowBands bands(rows, image.height, image.Stride());
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = image.Row(static_cast<int32_t>(d.output_scanline));
        jpeg_read_scanlines(&d, &row, 1);
        if (err.shortData)
            return Fail(ImageStatus::ShortData, "the JPEG data is cut short");
        if (!bands.Reached(static_cast<int32_t>(d.output_scanline)))
            return RowBands::Stopped();
    }
    jpeg_finish_decompress(&d);
    if (err.shortData)
        return Fail(ImageStatus::ShortData, "the JPEG data is cut short");
    return Success();
}

ImageResult Read(const FileAccess& file, bool headerOnly, Image& image, const ImageProgress& rows) {
    jpeg_decompress_struct d{};
    ErrorManager err{};
    jpeg_progress_mgr progress{};
    // The buffer of a descriptor's data; data in memory needs none.
    std::unique_ptr<FileSource> source(file.InMemory() ? nullptr : new FileSource{});
    InitErrors(err);
    err.fileSize = file.Size();
    d.err = &err.base;
    ImageResult result = DecodeWith(d, err, file, source.get(), headerOnly, image, progress, rows);
    jpeg_destroy_decompress(&d);
    return result;
}

ImageResult Info(Bytes file, ImageInfo& info) {
    return SingleImageInfo(Read, FileAccess(file), info);
}

// The header only, up to the frame's size: the scans are not read.
ImageResult InfoFile(int fd, uint64_t offset, uint64_t size, ImageInfo& info) {
    return SingleImageInfo(Read, FileAccess(fd, offset, size), info);
}

ImageResult Decode(Bytes file, int page, Image& image, const ImageProgress& progress) {
    return SingleImageDecode(Read, "JPEG", FileAccess(file), page, image, progress);
}

// From a descriptor, 64 KiB of the file at a time: no copy of it in memory.
ImageResult DecodeFile(int fd, uint64_t offset, uint64_t size, int page, Image& image,
                       const ImageProgress& progress) {
    return SingleImageDecode(Read, "JPEG", FileAccess(fd, offset, size), page, image, progress);
}

bool AllGray(const Image& image) {
    if (image.bitsPerPixel > 8)
        return false;
    for (const PaletteEntry& e : image.palette)
        if (e.red != e.green || e.green != e.blue)
            return false;
    return true;
}

// A gray row: each pixel's gray level.
void GrayRow(const Image& image, int32_t y, std::vector<uint8_t>& row) {
    for (int32_t x = 0; x < image.width; ++x) {
        const unsigned i = IndexAt(image.Row(y), x, image.bitsPerPixel);
        row[static_cast<size_t>(x)] = i < image.palette.size() ? image.palette[i].red : 0;
    }
}

// The compressor's output, handed to the writer 64 KiB at a time.
struct Destination {
    jpeg_destination_mgr base;
    ImageWriter* out;
    ErrorManager* err;
    JOCTET buffer[65536];
};

void StartDestination(j_compress_ptr c) {
    auto* d = reinterpret_cast<Destination*>(c->dest);
    d->base.next_output_byte = d->buffer;
    d->base.free_in_buffer = sizeof d->buffer;
}

void Pass(j_compress_ptr c, size_t size) {
    auto* d = reinterpret_cast<Destination*>(c->dest);
    if (!d->out->Write(d->buffer, size)) {
        std::snprintf(d->err->message, sizeof d->err->message, "%s",
                      d->out->error.empty() ? "cannot write the JPEG data" : d->out->error.c_str());
        std::longjmp(d->err->jump, 1);
    }
}

boolean EmptyDestination(j_compress_ptr c) {
    Pass(c, sizeof reinterpret_cast<Destination*>(c->dest)->buffer);
    StartDestination(c);
    return TRUE;
}

void TermDestination(j_compress_ptr c) {
    auto* d = reinterpret_cast<Destination*>(c->dest);
    Pass(c, sizeof d->buffer - d->base.free_in_buffer);
}

int Quality(int factor) {
    const int f = std::clamp(factor, 2, 255);
    return static_cast<int>(std::lround((255 - f) * 100.0 / 253));
}

bool EncodeWith(jpeg_compress_struct& c, ErrorManager& err, const Image& image, bool gray,
                const ImageOptions& options, Destination& destination, std::vector<uint8_t>& row,
                bool& cancelled) {
    if (setjmp(err.jump) != 0)
        return false;
    jpeg_create_compress(&c);
    destination.base.init_destination = StartDestination;
    destination.base.empty_output_buffer = EmptyDestination;
    destination.base.term_destination = TermDestination;
    c.dest = &destination.base;
    c.image_width = static_cast<JDIMENSION>(image.width);
    c.image_height = static_cast<JDIMENSION>(image.height);
    c.input_components = gray ? 1 : 3;
    c.in_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, Quality(options.jpegFactor), TRUE);
    if (image.xDpi > 0 && image.yDpi > 0 && image.xDpi < 65536 && image.yDpi < 65536) {
        c.density_unit = 1;
        c.X_density = static_cast<UINT16>(std::lround(image.xDpi));
        c.Y_density = static_cast<UINT16>(std::lround(image.yDpi));
    }
    jpeg_start_compress(&c, TRUE);
    RowBands bands(options.progress, image.height, image.Stride());
    while (c.next_scanline < c.image_height) {
        // Colour rows go to the compressor as they are stored.
        JSAMPROW p = const_cast<JSAMPROW>(image.Row(static_cast<int32_t>(c.next_scanline)));
        if (gray) {
            GrayRow(image, static_cast<int32_t>(c.next_scanline), row);
            p = row.data();
        }
        jpeg_write_scanlines(&c, &p, 1);
        if (!bands.Reached(static_cast<int32_t>(c.next_scanline))) {
            cancelled = true;
            return false;
        }
    }
    jpeg_finish_compress(&c);
    return true;
}

ImageResult Encode(const Image& source, const ImageOptions& options, ImageWriter& file) {
    const bool gray = AllGray(source);
    Image widened;
    const Image* image = &source;
    if (!gray) {
        ImageResult fit = FitDepth(source, {24}, false, widened, image);
        if (!fit)
            return fit;
    }
    std::vector<uint8_t> row(gray ? static_cast<size_t>(image->width) : 0);
    jpeg_compress_struct c{};
    ErrorManager err{};
    InitErrors(err);
    c.err = &err.base;
    auto destination = std::make_unique<Destination>();
    destination->out = &file;
    destination->err = &err;
    bool cancelled = false;
    const bool ok = EncodeWith(c, err, *image, gray, options, *destination, row, cancelled);
    jpeg_destroy_compress(&c);
    if (cancelled)
        return RowBands::Stopped();
    return ok ? Success() : Fail(ImageStatus::WriteError, err.message);
}

} // namespace

const ImageDriver kJpegDriver = {ImageFormat::Jpeg, "JPEG",  "jpg;jpeg;jpe", Probe, Info, Decode, Encode,
                                 DecodeFile,        InfoFile};

} // namespace plat::codec
