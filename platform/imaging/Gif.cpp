// GIF through giflib: each image of the file is a page, drawn at its place on
// a screen-sized canvas filled with the background colour. Written as one
// image of 1, 4 or 8 bits.
#include "CodecCommon.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace plat::codec {

namespace {

struct Input {
    FileAccess file;
    uint64_t pos = 0;
    bool shortData = false;
};

int ReadInput(GifFileType* gif, GifByteType* buffer, int size) {
    auto* in = static_cast<Input*>(gif->UserData);
    const size_t wanted = size > 0 ? static_cast<size_t>(size) : 0;
    const size_t n = in->file.ReadAt(in->pos, buffer, wanted);
    in->pos += n;
    if (n < wanted || size < 0)
        in->shortData = true;
    return static_cast<int>(n);
}

int WriteOutput(GifFileType* gif, const GifByteType* buffer, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), buffer, buffer + size);
    return size;
}

bool Probe(Bytes head) {
    return head.size() >= 6 &&
           (std::memcmp(head.data(), "GIF87a", 6) == 0 || std::memcmp(head.data(), "GIF89a", 6) == 0);
}

std::string GifMessage(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "the GIF data cannot be read";
}

// An open decoder, closed when it goes.
class Decoder {
public:
    explicit Decoder(const FileAccess& file) : input_{file, 0, false} {
        gif_ = DGifOpen(&input_, ReadInput, &error_);
    }
    ~Decoder() {
        int error = 0;
        if (gif_)
            DGifCloseFile(gif_, &error);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    GifFileType* get() const { return gif_; }

    // Passes over the data of the image whose descriptor was read last: the
    // length of each sub-block is read and its bytes are skipped, nothing is
    // decompressed. giflib reads only through ReadInput, so the position
    // is all there is to move. False, as short data, when the file ends
    // before the terminating block.
    bool SkipImageData() {
        const uint64_t size = input_.file.Size();
        for (;;) {
            uint8_t length = 0;
            if (!ByteAt(input_.pos, length)) {
                input_.pos = size;
                input_.shortData = true;
                return false;
            }
            ++input_.pos;
            if (length == 0)
                return true;
            if (size - input_.pos < length) {
                input_.pos = size;
                input_.shortData = true;
                return false;
            }
            input_.pos += length;
        }
    }

    ImageResult Failure() const {
        const int code = gif_ ? gif_->Error : error_;
        if (input_.shortData)
            return Fail(ImageStatus::ShortData, "the GIF data is cut short");
        return Fail(ImageStatus::Damaged, GifMessage(code));
    }

private:
    // The byte at `at`: from memory, or from a window of the descriptor's
    // file (a block's length lies at most 256 bytes past the last one, so a
    // byte read at a time would be a system call each).
    bool ByteAt(uint64_t at, uint8_t& byte) {
        if (input_.file.InMemory()) {
            const Bytes memory = input_.file.Memory();
            if (at >= memory.size())
                return false;
            byte = memory[static_cast<size_t>(at)];
            return true;
        }
        if (at < windowAt_ || at - windowAt_ >= windowBytes_) {
            window_.resize(kWindow);
            windowAt_ = at;
            windowBytes_ = input_.file.ReadAt(at, window_.data(), window_.size());
            if (windowBytes_ == 0)
                return false;
        }
        byte = window_[static_cast<size_t>(at - windowAt_)];
        return true;
    }

    static constexpr size_t kWindow = 65536;
    Input input_;
    int error_ = 0;
    GifFileType* gif_ = nullptr;
    std::vector<uint8_t> window_;
    uint64_t windowAt_ = 0;
    size_t windowBytes_ = 0;
};

bool SkipExtension(GifFileType* gif) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK)
        return false;
    while (block)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK)
            return false;
    return true;
}

ImageResult CheckFrame(const GifFileType* gif) {
    const GifImageDesc& d = gif->Image;
    if (d.Left < 0 || d.Top < 0 || d.Width <= 0 || d.Height <= 0 || int64_t(d.Left) + d.Width > gif->SWidth ||
        int64_t(d.Top) + d.Height > gif->SHeight)
        return Fail(ImageStatus::Damaged, "a GIF image lies beyond its screen");
    if (!d.ColorMap && !gif->SColorMap)
        return Fail(ImageStatus::Damaged, "a GIF image has no colour table");
    return Success();
}

// Moves to the image of the page: true with the descriptor read, false at
// the end of the file (with `result` set on a failure).
bool FindImage(Decoder& dec, int page, int& seen, ImageResult& result) {
    GifFileType* gif = dec.get();
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) != GIF_OK) {
            result = dec.Failure();
            return false;
        }
        if (type == TERMINATE_RECORD_TYPE)
            return false;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!SkipExtension(gif)) {
                result = dec.Failure();
                return false;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK) {
            result = dec.Failure();
            return false;
        }
        if (!(result = CheckFrame(gif)))
            return false;
        if (seen++ == page)
            return true;
        if (!dec.SkipImageData()) {
            result = dec.Failure();
            return false;
        }
    }
}

ImageResult OpenScreen(Decoder& dec) {
    if (!dec.get())
        return dec.Failure();
    return CheckSize(dec.get()->SWidth, dec.get()->SHeight, 8);
}

int DepthOf(const ColorMapObject* map) {
    return map->ColorCount <= 2 ? 1 : map->ColorCount <= 16 ? 4 : 8;
}

// The screen and each image's descriptor; the images' data is passed over
// by the lengths of its blocks, never read or decoded.
ImageResult InfoOf(const FileAccess& file, ImageInfo& info) {
    Decoder dec(file);
    ImageResult result = OpenScreen(dec);
    if (!result)
        return result;
    int pages = 0, depth = 8;
    while (FindImage(dec, pages, pages, result)) {
        const GifImageDesc& d = dec.get()->Image;
        if (pages == 1)
            depth = DepthOf(d.ColorMap ? d.ColorMap : dec.get()->SColorMap);
        if (!dec.SkipImageData())
            return dec.Failure();
    }
    if (!result)
        return result;
    if (pages == 0)
        return Fail(ImageStatus::Damaged, "the GIF file holds no image");
    info.pages = pages;
    info.width = dec.get()->SWidth, info.height = dec.get()->SHeight;
    info.bitsPerPixel = depth;
    return Success();
}

// The frame's lines in file order (an interlaced frame in its four passes),
// reported as lines done out of the frame's height.
ImageResult ReadFrame(Decoder& dec, Image& image, const ImageProgress& progress) {
    GifFileType* gif = dec.get();
    const GifImageDesc& d = gif->Image;
    std::vector<GifByteType> line(static_cast<size_t>(d.Width));
    static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    RowBands bands(progress, d.Height, image.Stride());
    int32_t done = 0;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
        for (int y = start; y < d.Height; y += step) {
            if (DGifGetLine(gif, line.data(), d.Width) != GIF_OK)
                return dec.Failure();
            uint8_t* row = image.Row(d.Top + y);
            for (int x = 0; x < d.Width; ++x)
                SetIndex(row, d.Left + x, image.bitsPerPixel, line[static_cast<size_t>(x)]);
            if (!bands.Reached(++done))
                return RowBands::Stopped();
        }
    }
    return Success();
}

// Every pixel of an indexed image set to one index, a byte pattern at a
// time (a screen of tens of millions of pixels is filled at memory speed).
void FillIndex(Image& image, unsigned index) {
    const int bits = image.bitsPerPixel;
    uint8_t pattern = static_cast<uint8_t>(index);
    if (bits == 4)
        pattern = static_cast<uint8_t>((index & 15u) << 4 | (index & 15u));
    else if (bits == 1)
        pattern = (index & 1u) ? 0xFF : 0x00;
    if (pattern != 0)
        std::fill_n(image.WritablePixels(), image.Stride() * static_cast<size_t>(image.height), pattern);
}

ImageResult Info(Bytes file, ImageInfo& info) {
    return InfoOf(FileAccess(file), info);
}
ImageResult InfoFile(int fd, uint64_t offset, uint64_t size, ImageInfo& info) {
    return InfoOf(FileAccess(fd, offset, size), info);
}

ImageResult Decode(Bytes file, int page, Image& image, const ImageProgress& progress) {
    Decoder dec{FileAccess(file)};
    ImageResult result = OpenScreen(dec);
    if (!result)
        return result;
    int seen = 0;
    if (!FindImage(dec, page, seen, result))
        return result ? Fail(seen == 0 ? ImageStatus::Damaged : ImageStatus::PageNotFound,
                             seen == 0 ? "the GIF file holds no image" : "the GIF file has no such page")
                      : result;
    GifFileType* gif = dec.get();
    const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    if (!(result = Allocate(image, gif->SWidth, gif->SHeight, DepthOf(map))))
        return result;
    for (int i = 0; i < map->ColorCount && i < (1 << image.bitsPerPixel); ++i)
        image.palette.push_back({map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red, 0});
    const int background = gif->SBackGroundColor < map->ColorCount ? gif->SBackGroundColor : 0;
    FillIndex(image, static_cast<unsigned>(background));
    return ReadFrame(dec, image, progress);
}

// ---- writing ----

// False with cancelled set when the progress answered stop.
bool EncodeWith(GifFileType* gif, const Image& image, ColorMapObject* map, const ImageProgress& progress,
                bool& cancelled) {
    if (EGifPutScreenDesc(gif, image.width, image.height, image.bitsPerPixel, 0, map) != GIF_OK ||
        EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, nullptr) != GIF_OK)
        return false;
    std::vector<GifPixelType> line(static_cast<size_t>(image.width));
    RowBands bands(progress, image.height, line.size());
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x)
            line[static_cast<size_t>(x)] =
                static_cast<GifPixelType>(IndexAt(image.Row(y), x, image.bitsPerPixel));
        if (EGifPutLine(gif, line.data(), image.width) != GIF_OK)
            return false;
        if (!bands.Reached(y + 1)) {
            cancelled = true;
            return false;
        }
    }
    return true;
}

ImageResult Build(const Image& source, const ImageProgress& progress, std::vector<uint8_t>& file) {
    Image widened;
    const Image* image = nullptr;
    ImageResult result = FitDepth(source, {1, 4, 8}, false, widened, image);
    if (!result)
        return result;
    if (image->width > 0xFFFF || image->height > 0xFFFF)
        return Fail(ImageStatus::NotHandled, "a GIF image is at most 65535 pixels wide and high");
    std::vector<GifColorType> colours(size_t(1) << image->bitsPerPixel);
    for (size_t i = 0; i < image->palette.size() && i < colours.size(); ++i)
        colours[i] = {image->palette[i].red, image->palette[i].green, image->palette[i].blue};
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = map ? EGifOpen(&out, WriteOutput, &error) : nullptr;
    bool cancelled = false;
    bool ok = gif && EncodeWith(gif, *image, map, progress, cancelled);
    if (gif) {
        if (!ok)
            error = gif->Error;
        if (EGifCloseFile(gif, &error) != GIF_OK)
            ok = false;
    }
    GifFreeMapObject(map);
    if (cancelled)
        return RowBands::Stopped();
    if (!ok)
        return Fail(ImageStatus::WriteError,
                    map ? GifMessage(error) : "out of memory for the GIF colour table");
    file = std::move(out);
    return Success();
}

ImageResult Encode(const Image& image, const ImageOptions& options, ImageWriter& out) {
    std::vector<uint8_t> file;
    ImageResult result = Build(image, options.progress, file);
    return result ? Emit(out, file) : result;
}

} // namespace

const ImageDriver kGifDriver = {ImageFormat::Gif, "GIF",  "gif",   Probe,   Info,
                                Decode,           Encode, nullptr, InfoFile};

} // namespace plat::codec
