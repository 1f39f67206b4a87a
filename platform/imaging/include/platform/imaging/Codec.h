// Image codecs: one driver per file format, each with a cheap probe, an
// information reader, a page decoder and an encoder, over a path, a file
// descriptor or memory.
//
// Decoded images are device-independent bitmaps: rows bottom-up, each row
// padded to a multiple of 4 bytes, and pixels as a DIB holds them:
//   1, 4, 8 bits  indices into the palette (the high bits are the left pixel);
//   16 bits       little-endian words of 5-5-5 blue/green/red (bit 15 unused);
//   24 bits       blue, green, red;
//   32 bits       blue, green, red and alpha (alpha meaningful when hasAlpha).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <platform_imaging/platform_imaging_export.h>

namespace plat {

enum class ImageFormat : int { Bmp, Png, Jpeg, Tiff, Gif, Pcx, Dcx, Tga };

// The kinds of failure; a result carries one and the codec's own text.
enum class ImageStatus : int {
    Ok,
    CannotOpen,   // the file could not be opened or created
    Damaged,      // the data is not a valid image of its format
    ShortData,    // the data ends before the image does
    WriteError,   // the encoded image could not be written out
    OutOfMemory,  // the image is larger than the sizes and memory allowed
    NotHandled,   // a valid image this codec does not read, or a depth it does not write
    PageNotFound, // the page asked for is past the last
    Cancelled,    // the progress callback answered stop
};

struct ImageResult {
    ImageStatus status = ImageStatus::Ok;
    std::string message;

    bool Ok() const { return status == ImageStatus::Ok; }
    explicit operator bool() const { return Ok(); }
};

// One colour table entry, in the byte order of a DIB's colour table.
struct PaletteEntry {
    uint8_t blue = 0, green = 0, red = 0, reserved = 0;
    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// The field types of tagged image files, by their numbers in the file.
enum class TagType : uint16_t {
    Byte = 1,
    Ascii = 2,
    Short = 3,
    Long = 4,
    Rational = 5,
    SByte = 6,
    Undefined = 7,
    SShort = 8,
    SLong = 9,
    SRational = 10,
    Float = 11,
    Double = 12,
};

// The byte size of one item of the type; 0 for a number that names no type.
PLATFORM_IMAGING_API size_t TagTypeSize(TagType type);

// A tagged field: `count` items of `type`, their bytes in native byte order
// (an ASCII field's bytes include its terminating zero).
struct ImageTag {
    uint16_t id = 0;
    TagType type = TagType::Byte;
    uint32_t count = 0;
    std::vector<uint8_t> data;
    friend bool operator==(const ImageTag&, const ImageTag&) = default;
};

struct Image;

// Rows of a picture made as an encoder asks for them, in place of the whole
// picture's pixels: a caller that renders or converts a band at a time never
// holds the picture. The encoders ask for each row once, in the order their
// files store them (top-down, or bottom-up for BMP).
class PLATFORM_IMAGING_API ImageRows {
public:
    virtual ~ImageRows() = default;
    // Row y counted from the top, laid out as a DIB row (Image::Stride()
    // bytes), valid until the next call. Never null: a row that cannot be
    // made sets `failure` and answers any row of that size; the encode then
    // fails with `failure` and a path target is left as it was.
    virtual const uint8_t* Row(int32_t y) = 0;
    ImageResult failure;
};

// Room a decode is to write the pixels into, in place of an image's `bits`:
// asked once the decoder knows the image's size and depth, `take` answers
// `bytes` bytes of the caller's (the image then borrows them as lentBits and
// the caller keeps them alive) or null (the pixels go into `bits`). A bitmap
// library that hands its images out with a header in front of the pixels
// saves a copy of the picture this way.
struct PixelRoom {
    uint8_t* (*take)(void* context, const Image& image, size_t bytes) = nullptr;
    void* context = nullptr;
};

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    int bitsPerPixel = 0;              // 1, 4, 8, 16, 24 or 32
    std::vector<uint8_t> bits;         // Stride() * height bytes, the bottom row first
    std::vector<PaletteEntry> palette; // for 1, 4 and 8 bits: at most 2^bits entries
    double xDpi = 0, yDpi = 0;         // 0 when the file gives no resolution
    bool hasAlpha = false;             // 32 bits only
    std::vector<ImageTag> tags;        // the custom tags of a tagged file, in tag order
    // Pixels lent by their owner in place of `bits` (which then stays empty):
    // Stride() * height bytes laid out as `bits` would be. An image that
    // borrows its pixels is only read, by WriteImage and the encoders; its
    // owner keeps them alive and unchanged until the call returns. This saves
    // an encoder's caller a copy of a picture that lives elsewhere (a DIB
    // section).
    const uint8_t* lentBits = nullptr;
    // Rows made as they are read, in place of `bits` and lentBits (both then
    // empty): an image that only WriteImage reads.
    ImageRows* rows = nullptr;
    // While a decode writes into a PixelRoom: the room and its pixels (the
    // same as lentBits). Cleared before the decoded image is handed out.
    PixelRoom room;
    uint8_t* roomBits = nullptr;

    static size_t StrideOf(int32_t width, int bitsPerPixel) {
        return (static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel) + 31) / 32 * 4;
    }
    size_t Stride() const { return StrideOf(width, bitsPerPixel); }
    // The pixels read: the lent ones, else `bits`; null for an image of rows.
    const uint8_t* Pixels() const { return lentBits ? lentBits : rows ? nullptr : bits.data(); }
    size_t PixelBytes() const {
        return lentBits || rows ? Stride() * static_cast<size_t>(height) : bits.size();
    }
    // The pixels a decoder writes: the room's while it fills one, else `bits`.
    uint8_t* WritablePixels() { return roomBits ? roomBits : bits.data(); }
    // Row y counted from the top; a row to write only of an image that owns
    // its bits or is being decoded into a room.
    uint8_t* Row(int32_t y) { return WritablePixels() + static_cast<size_t>(height - 1 - y) * Stride(); }
    const uint8_t* Row(int32_t y) const {
        return rows ? rows->Row(y) : Pixels() + static_cast<size_t>(height - 1 - y) * Stride();
    }
};

// What a file holds without decoding it.
struct ImageInfo {
    ImageFormat format = ImageFormat::Bmp;
    int pages = 0;
    int32_t width = 0, height = 0; // of the first page
    int bitsPerPixel = 0;          // the depth the first page decodes to (the file's when not held)
    double xDpi = 0, yDpi = 0;
    // What the first page's samples are where the format says ("8-bit
    // unsigned integer"), and whether a bitmap can hold them.
    int samplesPerPixel = 0;
    std::string sampleKind;
    bool held = true;
};

enum class TiffCompression : int { None, Lzw, Deflate, PackBits, Jpeg, G3, G4 };

// Told of the rows a decode or an encode has finished, a band at a time (a
// strip of about 256 KiB of pixels, and the last rows at the end): `rows` is
// the number finished since the last call, `total` the image's height.
// Answering false stops the work with ImageStatus::Cancelled.
struct ImageProgress {
    bool (*rows)(void* context, int32_t rows, int32_t total) = nullptr;
    void* context = nullptr;
};

struct ImageOptions {
    TiffCompression tiffCompression = TiffCompression::None;
    int tiffPredictor = 0; // 0: horizontal differencing (2) for LZW and deflate, none otherwise
    int jpegFactor = 78;   // 2..255, lower is better: quality round((255 - f) * 100 / 253)
    int pngLevel = 6;      // zlib level 0..9
    ImageProgress progress;
};

// Where an encoder puts a file's bytes: written in order at the position,
// which formats that patch offsets afterwards (TIFF) move back. Each call
// answers false when it failed, with the reason in `error`.
class PLATFORM_IMAGING_API ImageWriter {
public:
    virtual ~ImageWriter() = default;
    virtual bool Write(const void* data, size_t size) = 0;
    virtual bool Seek(uint64_t position) = 0;
    // Bytes already written at `position` (for encoders that read their own
    // output back); fewer than asked at the end.
    virtual size_t ReadAt(uint64_t position, void* data, size_t size) = 0;
    virtual uint64_t Position() const = 0;
    virtual uint64_t Size() const = 0;
    std::string error;
};

// Where an image comes from. A memory source is not copied: its bytes must
// outlive the calls that use it. An fd source is read from its current
// position to its end and is not closed.
class PLATFORM_IMAGING_API ImageSource {
public:
    static ImageSource FromPath(std::string path);
    static ImageSource FromFd(int fd);
    static ImageSource FromMemory(const void* data, size_t size);

    // The source's bytes; memory sources are handed out as they are, the others
    // are read into `storage`.
    ImageResult Bytes(std::vector<uint8_t>& storage, std::span<const uint8_t>& bytes) const;

private:
    friend struct SourceAccess;
    enum class Kind { Path, Fd, Memory } kind_ = Kind::Memory;
    std::string path_;
    int fd_ = -1;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// Where an encoded image goes. A path is written through a replacing write
// (an earlier file stays as it was when anything fails); an fd gets the bytes
// at its position as they are encoded (after a failure part of them may be
// there) and stays open, left after them; a memory sink's vector is replaced
// only on success.
class PLATFORM_IMAGING_API ImageSink {
public:
    static ImageSink ToPath(std::string path);
    static ImageSink ToFd(int fd);
    static ImageSink ToMemory(std::vector<uint8_t>& out);

    ImageResult Put(const std::vector<uint8_t>& bytes) const;
    // The same; a memory sink takes the bytes over instead of copying them.
    ImageResult Put(std::vector<uint8_t>&& bytes) const;

private:
    friend struct SourceAccess;
    enum class Kind { Path, Fd, Memory } kind_ = Kind::Memory;
    std::string path_;
    int fd_ = -1;
    std::vector<uint8_t>* out_ = nullptr;
};

// One row per format. probe looks only at the first bytes; info and decode
// work on whole files in memory, decode and encode report their rows to the
// progress given. decodeFile and infoFile, where a format has them, work on
// a file descriptor (`size` bytes from `offset`) without reading the whole
// file into memory; infoFile reads only what the format's information needs.
// Pages are counted from 0.
struct ImageDriver {
    ImageFormat id;
    const char* name;
    const char* extensions; // ';'-separated, lower case, without dots
    bool (*probe)(std::span<const uint8_t> head);
    ImageResult (*info)(std::span<const uint8_t> file, ImageInfo& info);
    ImageResult (*decode)(std::span<const uint8_t> file, int page, Image& image,
                          const ImageProgress& progress);
    ImageResult (*encode)(const Image& image, const ImageOptions& options, ImageWriter& out);
    ImageResult (*decodeFile)(int fd, uint64_t offset, uint64_t size, int page, Image& image,
                              const ImageProgress& progress);
    ImageResult (*infoFile)(int fd, uint64_t offset, uint64_t size, ImageInfo& info);
};

// Every driver, in the order detection tries them.
PLATFORM_IMAGING_API std::span<const ImageDriver> ImageDrivers();
PLATFORM_IMAGING_API const ImageDriver* FindImageDriver(ImageFormat format);
// The driver whose probe accepts the bytes, or null.
PLATFORM_IMAGING_API const ImageDriver* DetectImageFormat(std::span<const uint8_t> head);

PLATFORM_IMAGING_API ImageResult ReadImageInfo(const ImageSource& source, ImageInfo& info);
// Decodes one page; `image` is replaced only on success. Every row is
// reported to the progress by the end of a successful decode.
PLATFORM_IMAGING_API ImageResult ReadImage(const ImageSource& source, int page, Image& image,
                                           const ImageProgress& progress = {});
// The same, the pixels written into the room where it offers one (then
// `image` borrows them); on failure the room's bytes are left undefined.
PLATFORM_IMAGING_API ImageResult ReadImage(const ImageSource& source, int page, Image& image,
                                           const ImageProgress& progress, const PixelRoom& room);
// The custom tags of one page of a tagged file (in tag order), without
// decoding its pixels; NotHandled for a format that carries no tags.
PLATFORM_IMAGING_API ImageResult ReadImageTags(const ImageSource& source, int page,
                                               std::vector<ImageTag>& tags);
// Encodes the image into the sink, a path or a seekable fd as the encoder
// goes (no copy of the file in memory), reporting rows to options.progress.
// An image of rows is read a row at a time by the formats that store their
// rows in order (TIFF, PNG, BMP, JPEG, PCX, TGA); the others answer
// NotHandled for it.
PLATFORM_IMAGING_API ImageResult WriteImage(const ImageSink& sink, const Image& image, ImageFormat format,
                                            const ImageOptions& options = {});

// The most bytes one decoded image may take (2 GiB unless set); sides are
// limited to 2^20 pixels and an image to under 4 GiB whatever the limit.
PLATFORM_IMAGING_API void SetImageMemoryLimit(uint64_t bytes);
PLATFORM_IMAGING_API uint64_t ImageMemoryLimit();

} // namespace plat
