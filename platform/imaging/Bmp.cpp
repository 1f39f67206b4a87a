// Device-independent bitmap files: the core, info, V4 and V5 headers,
// uncompressed, RLE8, RLE4 and bitfield pixels. Written with an info header
// (a V4 header with an alpha mask for 32 bits with alpha).
#include "CodecCommon.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace plat::codec {

namespace {

// Reads and writes bitmap files, in memory or through a file descriptor, and offers this through
// the driver table at the end. Reading starts in ParseHeader, which brings the different header
// kinds into one Header; Prepare then weighs the claimed size against the file's length before it
// allocates the image and loads the colour table. Pixels follow either from memory through
// DecodePixels or band by band in DecodeFile, and both use StoreRows where rows need turning or
// converting. Encode relies on the image keeping its rows bottom-up, as the file does.
constexpr size_t kFileHeader = 14;
// These are the numbers stored in the header's compression field, so they cannot be renumbered.
// Values not listed here are refused in ParseHeader.
enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

// What the later steps need from any header kind. Width and height are 64 bits wide so that a
// height of -2147483648 can be turned positive and the size check sees the claim unaltered.
struct Header {
    int64_t width = 0, height = 0;
    bool topDown = false;
    int bits = 0;
    uint32_t compression = kRgb;
    uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    double xDpi = 0, yDpi = 0;
    // The offsets count from the start of the file. After ParseHeader the entry count lies between
    // 1 and 2 to the power of bits for indexed depths, and is 0 for the others.
    size_t paletteAt = 0, paletteEntries = 0, paletteEntrySize = 4;
    size_t pixelsAt = 0;
};

// Needs 18 bytes: the two letters and the size field that opens the second header. That size is
// what tells the header kinds apart. ParseHeader uses the same test as its gate, so past it a size
// other than 12 is at least 40 and the fixed offsets in ParseInfo lie inside the header.
bool Probe(Bytes head) {
    if (head.size() < kFileHeader + 4 || head[0] != 'B' || head[1] != 'M')
        return false;
    const uint32_t size = ReadLE32(head.data() + kFileHeader);
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}

// An inch is 0.0254 metres, so 3780 pixels per metre is about 96 dpi. Zero and negative values
// become 0.
double Dpi(int32_t pixelsPerMetre) {
    return pixelsPerMetre > 0 ? pixelsPerMetre * 0.0254 : 0;
}

bool DepthKnown(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Replaces the first count masks and leaves the rest as they were; with a count of 3 the alpha
// mask therefore stays 0.
ImageResult ReadMasks(Bytes file, size_t at, int count, Header& h) {
    Reader r(file, at);
    const uint8_t* p = r.Take(static_cast<size_t>(count) * 4);
    if (!p)
        return Fail(ImageStatus::ShortData, "the bitmap's colour masks are cut short");
    for (int i = 0; i < count; ++i)
        h.masks[i] = ReadLE32(p + 4 * i);
    return Success();
}

// The layout used when the file names no masks: five bits a colour at 16 bits, eight bits a colour
// otherwise. The alpha mask is not touched.
void DefaultMasks(Header& h) {
    if (h.bits == 16)
        h.masks[0] = 0x7C00, h.masks[1] = 0x03E0, h.masks[2] = 0x001F;
    else
        h.masks[0] = 0xFF0000, h.masks[1] = 0xFF00, h.masks[2] = 0xFF;
}

// Offsets from p count from the start of the info header, its own size field included. The caller
// has already checked that the whole header is there.
ImageResult ParseInfo(Bytes file, uint32_t size, Header& h) {
    const uint8_t* p = file.data() + kFileHeader;
    const int32_t height = ReadLEInt32(p + 8);
    h.width = ReadLEInt32(p + 4);
    h.topDown = height < 0;
    // Widened before the sign changes, because the lowest 32-bit value has no positive counterpart
    // in 32 bits.
    h.height = height < 0 ? -int64_t(height) : height;
    h.bits = ReadLE16(p + 14);
    h.compression = ReadLE32(p + 16);
    h.xDpi = Dpi(ReadLEInt32(p + 24));
    h.yDpi = Dpi(ReadLEInt32(p + 28));
    h.paletteEntries = ReadLE32(p + 32);
    h.paletteAt = kFileHeader + size;
    // Has to come before the masks are read, since those overwrite the defaults.
    DefaultMasks(h);
    // The masks begin 40 bytes into the header in either layout. In the longer headers they are
    // fields of the header itself; after a 40-byte header they are extra data, which pushes the
    // colour table back by 12 or 16 bytes.
    if (h.compression == kBitfields || h.compression == kAlphaBitfields) {
        const int count = h.compression == kBitfields ? 3 : 4;
        if (size >= 52)
            return ReadMasks(file, kFileHeader + 40, size >= 56 ? 4 : count, h);
        h.paletteAt += static_cast<size_t>(count) * 4;
        return ReadMasks(file, kFileHeader + 40, count, h);
    }
    // An uncompressed 32-bit file takes just the alpha mask from the longer header, after the
    // three colour masks at 40 to 51; its colours keep the default masks.
    if (size >= 56 && h.bits == 32)
        h.masks[3] = ReadLE32(p + 52);
    return Success();
}

ImageResult ParseHeader(Bytes file, Header& h) {
    if (file.size() < kFileHeader + 16)
        return Fail(ImageStatus::ShortData, "the bitmap's header is cut short");
    const uint32_t size = ReadLE32(file.data() + kFileHeader);
    if (file.size() < kFileHeader + size)
        return Fail(ImageStatus::ShortData, "the bitmap's header is cut short");
    // Comes after the length checks, so a file that ends early is reported as short and one with
    // an odd header size as damaged.
    if (!Probe(file))
        return Fail(ImageStatus::Damaged, "the bitmap's header is of no known kind");
    // Taken as it stands; it may point past the end of the file, so code that uses it compares it
    // with the file's size first.
    h.pixelsAt = ReadLE32(file.data() + 10);
    ImageResult result;
    // The 12-byte header has unsigned 16-bit sizes, no compression and no resolution, and three
    // bytes per colour. Such a file is therefore never top-down, and its dpi stays 0.
    if (size == 12) {
        const uint8_t* p = file.data() + kFileHeader;
        h.width = ReadLE16(p + 4);
        h.height = ReadLE16(p + 6);
        h.bits = ReadLE16(p + 10);
        h.paletteAt = kFileHeader + size;
        h.paletteEntrySize = 3;
        DefaultMasks(h);
    } else {
        result = ParseInfo(file, size, h);
    }
    if (!result)
        return result;
    if (!DepthKnown(h.bits))
        return Fail(ImageStatus::NotHandled, "the bitmap's depth is not handled");
    // The run-length kinds are tied to one depth each, which lets DecodeRle choose its packing
    // from the depth alone.
    const bool rleFits = (h.compression == kRle8 && h.bits == 8) || (h.compression == kRle4 && h.bits == 4);
    const bool fieldsFit =
        (h.compression == kBitfields || h.compression == kAlphaBitfields) && (h.bits == 16 || h.bits == 32);
    if (h.compression != kRgb && !rleFits && !fieldsFit)
        return Fail(ImageStatus::NotHandled, "the bitmap's compression is not handled");
    if (rleFits && h.topDown)
        return Fail(ImageStatus::Damaged, "a compressed bitmap cannot run top-down");
    // A count of 0 stands for the full table, and a larger count than the depth can index is cut
    // down: a 4-bit file claiming 200 entries gets 16.
    if (h.bits <= 8) {
        const size_t most = size_t(1) << h.bits;
        if (h.paletteEntries == 0 || h.paletteEntries > most)
            h.paletteEntries = most;
    } else {
        h.paletteEntries = 0;
    }
    // Has to pass before the sizes are used, as the callers go on to cast them to int32_t.
    return CheckSize(h.width, h.height, h.bits);
}

// The depth of the image in memory, which can differ from the file's. A 16-bit file stays at 16
// with five bits for each colour; with six for green it becomes 24, or 32 if it also has an alpha
// mask.
int DecodedDepth(const Header& h) {
    if (h.bits <= 8)
        return h.bits;
    if (h.bits == 16 && h.masks[0] == 0x7C00 && h.masks[1] == 0x03E0 && h.masks[2] == 0x001F)
        return 16;
    if (h.bits == 24)
        return 24;
    const bool plain = h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 && h.masks[2] == 0xFF;
    if (h.bits == 32 && plain && (h.masks[3] == 0 || h.masks[3] == 0xFF000000))
        return 32;
    return h.masks[3] != 0 ? 32 : 24;
}

ImageResult ReadPalette(Bytes file, const Header& h, Image& image) {
    // A palette cut short by the pixels keeps the entries before them.
    size_t entries = h.paletteEntries;
    // The pixels' offset caps the table: with the table at 54 and the pixels at 118 there is room
    // for (118 - 54) / 4 = 16 entries, whatever the header claims. If the pixels do not start
    // after the table, the header's count stands.
    if (h.pixelsAt > h.paletteAt)
        entries = std::min(entries, (h.pixelsAt - h.paletteAt) / h.paletteEntrySize);
    Reader r(file, h.paletteAt);
    const uint8_t* p = r.Take(entries * h.paletteEntrySize);
    // Having no entries counts as a failure too, for instance when less than one entry fits before
    // the pixels.
    if (!p || entries == 0)
        return Fail(ImageStatus::ShortData, "the bitmap's colour table is cut short");
    image.palette.resize(entries);
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* e = p + i * h.paletteEntrySize;
        // The file stores blue, green, red. The fourth byte, where there is one, is dropped and
        // replaced by 0.
        image.palette[i] = {e[0], e[1], e[2], 0};
    }
    return Success();
}

struct Field {
    unsigned shift = 0, width = 0;
    uint32_t mask = 0;
};

// Finds where a mask's bits start and how many follow without a gap: 0x07E0 gives shift 5 and
// width 6. An empty mask returns early, since the first loop would find no set bit to stop at.
Field FieldOf(uint32_t mask) {
    Field f{0, 0, mask};
    if (mask == 0)
        return f;
    while (!((mask >> f.shift) & 1u))
        ++f.shift;
    // The limit of 32 comes first because a mask such as 0xFF000000 runs up to the top bit, and
    // shifting a 32-bit value by 32 is undefined.
    while (f.shift + f.width < 32 && ((mask >> (f.shift + f.width)) & 1u))
        ++f.width;
    return f;
}

// Brings a channel to eight bits. Narrow ones are stretched and rounded to the nearest value, so
// that full stays full: in five bits 31 gives 255 and 16 gives (4080 + 15) / 31 = 132. Wide ones
// keep their top eight bits, and a missing channel gives 0.
uint8_t Scaled(uint32_t pixel, const Field& f) {
    if (f.width == 0)
        return 0;
    uint32_t v = (pixel & f.mask) >> f.shift;
    if (f.width >= 8)
        return uint8_t(v >> (f.width - 8));
    const uint32_t top = (1u << f.width) - 1;
    return uint8_t((v * 255 + top / 2) / top);
}

// Whether the file's rows are the decoded rows byte for byte.
bool RowsAsStored(const Header& h, const Image& image) {
    return image.bitsPerPixel == h.bits && (h.bits != 32 || h.masks[3] == 0 || h.masks[3] == 0xFF000000) &&
           (h.bits != 16 || image.bitsPerPixel == 16);
}

// Stores `count` rows of the file, from file row `first` on (in the file's
// order), into the image.
void StoreRows(const uint8_t* rows, int32_t first, int32_t count, size_t stride, const Header& h,
               Image& image) {
    // Worked out once per call, because the search through the bits would be costly for every
    // pixel.
    const Field f[4] = {FieldOf(h.masks[0]), FieldOf(h.masks[1]), FieldOf(h.masks[2]), FieldOf(h.masks[3])};
    const bool copy = RowsAsStored(h, image);
    const int out = image.bitsPerPixel / 8;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t fileRow = first + k;
        const uint8_t* src = rows + static_cast<size_t>(k) * stride;
        // Image rows are numbered from the top, so the first row of a bottom-up file lands in row
        // height - 1.
        uint8_t* row = image.Row(h.topDown ? fileRow : image.height - 1 - fileRow);
        if (copy) {
            // Relies on file and image rows having the same length, padding included, which equal
            // width and depth give.
            std::memcpy(row, src, image.Stride());
            continue;
        }
        // Indexed and 24-bit files keep their depth and take the copy above, so pixels here are
        // two or four bytes wide.
        for (int32_t x = 0; x < image.width; ++x) {
            const uint32_t v = h.bits == 16 ? ReadLE16(src + 2 * x) : ReadLE32(src + 4 * x);
            uint8_t* q = row + static_cast<size_t>(x) * out;
            // A pixel is stored blue first while the masks are listed red first, hence the
            // reversed indices.
            q[0] = Scaled(v, f[2]), q[1] = Scaled(v, f[1]), q[2] = Scaled(v, f[0]);
            if (out == 4)
                q[3] = Scaled(v, f[3]);
        }
    }
}

// Run-length data: pairs of count and index, escapes for the end of a line,
// the end of the bitmap, a move and a literal run. Pixels outside the image
// are dropped; the data running out before its end is short data.
ImageResult DecodeRle(Bytes file, const Header& h, Image& image) {
    Reader r(file, h.pixelsAt);
    const int bits = h.bits;
    int64_t x = 0, y = image.height - 1; // y counted from the top
    auto put = [&](unsigned index) {
        // A run that goes past the right edge does not wrap: x keeps counting and the pixels are
        // dropped until an escape changes the position.
        if (x < image.width && y >= 0)
            SetIndex(image.Row(static_cast<int32_t>(y)), static_cast<int32_t>(x), bits, index);
        ++x;
    };
    for (;;) {
        // The two reads happen in this order. If the first finds the data at its end so does the
        // second, so testing value covers both.
        const int count = r.Byte(), value = r.Byte();
        if (value < 0)
            return Fail(ImageStatus::ShortData, "the bitmap's compressed data is cut short");
        if (count > 0) {
            // With four bits the value holds two indices used in turn: a count of 5 with 0x12
            // gives 1, 2, 1, 2, 1.
            for (int i = 0; i < count; ++i)
                put(bits == 8 ? unsigned(value) : (i & 1) ? unsigned(value & 15) : unsigned(value >> 4));
            continue;
        }
        if (value == 0) {
            x = 0, --y;
        } else if (value == 1) {
            return Success();
        } else if (value == 2) {
            const int dx = r.Byte(), dy = r.Byte();
            if (dy < 0)
                return Fail(ImageStatus::ShortData, "the bitmap's compressed data is cut short");
            // The move goes right and up the picture; y falls because it is counted from the top.
            x += dx, y -= dy;
        } else {
            // Literal runs are padded to an even number of bytes: five 4-bit pixels take 3 bytes
            // and a fourth is skipped. Without that the next pair would be read one byte off.
            const size_t bytes = bits == 8 ? size_t(value) : size_t(value + 1) / 2;
            const uint8_t* p = r.Take((bytes + 1) & ~size_t(1));
            if (!p)
                return Fail(ImageStatus::ShortData, "the bitmap's compressed data is cut short");
            for (int i = 0; i < value; ++i)
                put(bits == 8 ? p[i] : (i & 1) ? unsigned(p[i / 2] & 15) : unsigned(p[i / 2] >> 4));
        }
        // Above the top row nothing more can be stored, so data that finishes the last line
        // without an end marker still counts as complete.
        if (y < 0)
            return Success();
    }
}

ImageResult DecodePixels(Bytes file, const Header& h, Image& image, const ImageProgress& progress) {
    if (h.compression == kRle8 || h.compression == kRle4)
        return DecodeRle(file, h, image);
    const size_t stride = Image::StrideOf(static_cast<int32_t>(h.width), h.bits);
    Reader r(file, h.pixelsAt);
    // The offset is compared with the file first; an offset past the end gives a null pointer and
    // is reported as short data like a failed read.
    const uint8_t* pixels = h.pixelsAt <= file.size() ? r.Take(stride * image.height) : nullptr;
    if (!pixels)
        return Fail(ImageStatus::ShortData, "the bitmap's pixels are cut short");
    RowBands bands(progress, image.height, stride);
    for (int32_t y = 0; y < image.height;) {
        const int32_t count = std::min(bands.Band(), image.height - y);
        StoreRows(pixels + static_cast<size_t>(y) * stride, y, count, stride, h, image);
        // Moves y on and reports it in one step. A false result means the caller asked to stop,
        // and the rows stored so far stay in the image.
        if (!bands.Reached(y += count))
            return RowBands::Stopped();
    }
    return Success();
}

ImageResult Info(Bytes file, ImageInfo& info) {
    Header h;
    ImageResult result = ParseHeader(file, h);
    if (!result)
        return result;
    info.pages = 1;
    info.width = static_cast<int32_t>(h.width);
    info.height = static_cast<int32_t>(h.height);
    // Reports the depth that decoding would produce, not the file's. The pixel data is not checked
    // here, so a file with its pixels cut off still gives its information.
    info.bitsPerPixel = DecodedDepth(h);
    info.xDpi = h.xDpi, info.yDpi = h.yDpi;
    return Success();
}

// The most pixels one byte of run-length data can account for: a move of
// 255 columns and 255 rows in four bytes.
constexpr uint64_t kRlePixelsPerByte = 255 * 255 / 4;

// Whether a file of fileSize bytes can hold the pixels the header claims:
// uncompressed rows byte for byte, run-length data at its greatest ratio.
ImageResult CheckClaim(const Header& h, uint64_t fileSize) {
    // The test keeps the unsigned subtraction from wrapping when the pixels are said to start
    // beyond the end of the file.
    const uint64_t data = h.pixelsAt < fileSize ? fileSize - h.pixelsAt : 0;
    if (h.compression == kRle8 || h.compression == kRle4) {
        const uint64_t pixels = uint64_t(h.width) * uint64_t(h.height);
        // The division rounds down: 100 bytes of data are refused from 101 * 16256 = 1641856
        // pixels on.
        if (pixels / kRlePixelsPerByte > data)
            return Fail(ImageStatus::ShortData, "the bitmap's compressed data is too short for its size");
        return Success();
    }
    const uint64_t stride = Image::StrideOf(static_cast<int32_t>(h.width), h.bits);
    // Dividing the data by the row length counts the whole rows present: 640 bytes with rows of 32
    // hold 20, so a height of 21 fails.
    if (h.pixelsAt > fileSize || data / stride < uint64_t(h.height))
        return Fail(ImageStatus::ShortData, "the bitmap's pixels are cut short");
    return Success();
}

// The header, masks and colour table, from a file's first bytes, and the
// image allocated for them once the file can hold its pixels.
ImageResult Prepare(Bytes head, uint64_t fileSize, int page, Header& h, Image& image) {
    ImageResult result = ParseHeader(head, h);
    if (!result)
        return result;
    if (page > 0)
        return Fail(ImageStatus::PageNotFound, "a bitmap file has one page");
    // Goes before the allocation, so that a tiny file claiming a huge picture is turned away
    // without costing its memory. The size compared is the whole file's, even when head holds just
    // its beginning.
    if (!(result = CheckClaim(h, fileSize)))
        return result;
    if (!(result = Allocate(image, h.width, h.height, DecodedDepth(h))))
        return result;
    image.xDpi = h.xDpi, image.yDpi = h.yDpi;
    // A 32-bit image without an alpha mask is marked as having none, so its fourth byte is not
    // taken for transparency.
    image.hasAlpha = image.bitsPerPixel == 32 && h.masks[3] != 0;
    if (h.bits <= 8 && !(result = ReadPalette(head, h, image)))
        return result;
    return Success();
}

ImageResult Decode(Bytes file, int page, Image& image, const ImageProgress& progress) {
    Header h;
    ImageResult result = Prepare(file, file.size(), page, h, image);
    return result ? DecodePixels(file, h, image, progress) : result;
}

// Reads size bytes at offset; false when the file holds fewer.
bool ReadAt(int fd, uint64_t offset, uint8_t* data, size_t size) {
    return ReadFully(fd, offset, data, size) == size;
}

// The file's first bytes, which hold any header and colour table.
constexpr size_t kHead = 65536;

// Uncompressed pixels are read from the file a band of rows at a time,
// straight into the image when its rows are the file's; compressed and small
// files are decoded from memory.
ImageResult DecodeFile(int fd, uint64_t offset, uint64_t size, int page, Image& image,
                       const ImageProgress& progress) {
    std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(size, kHead)));
    if (!ReadAt(fd, offset, head.data(), head.size()))
        return Fail(ImageStatus::ShortData, "the bitmap file cannot be read");
    Header h;
    // Run-length data has no fixed row positions to read from, so such a file is loaded whole. A
    // header that fails to parse here is not reported yet; the parse further down returns the
    // error.
    if (size > kHead) {
        ImageResult parsed = ParseHeader(head, h);
        if (parsed && (h.compression == kRle8 || h.compression == kRle4)) {
            // Checked before the buffer grows, since the whole file is about to be held in memory.
            if (size > ImageMemoryLimit())
                return Fail(ImageStatus::OutOfMemory,
                            "the bitmap file is larger than the image memory limit");
            head.resize(static_cast<size_t>(size));
            if (!ReadAt(fd, offset, head.data(), head.size()))
                return Fail(ImageStatus::ShortData, "the bitmap file cannot be read");
        }
    }
    // True for small files and for the run-length files loaded above. Past this point the pixels
    // are uncompressed and head holds only the beginning of the file.
    if (head.size() == size)
        return Decode(head, page, image, progress);
    ImageResult result = ParseHeader(head, h);
    if (!result)
        return result;
    const size_t stride = Image::StrideOf(static_cast<int32_t>(h.width), h.bits);
    // The first comparison protects the subtraction in the second from wrapping below zero.
    if (h.pixelsAt > size || size - h.pixelsAt < stride * static_cast<uint64_t>(h.height))
        return Fail(ImageStatus::ShortData, "the bitmap's pixels are cut short");
    if (!(result = Prepare(head, size, page, h, image)))
        return result;
    RowBands bands(progress, image.height, stride);
    // Bottom-up rows that need no conversion already lie as the image stores them, so they are
    // read in place. Otherwise a strip of one band is read and passed on to StoreRows.
    const bool direct = RowsAsStored(h, image) && !h.topDown;
    std::vector<uint8_t> strip(direct ? 0 : stride * static_cast<size_t>(bands.Band()));
    for (int32_t y = 0; y < image.height;) {
        const int32_t count = std::min(bands.Band(), image.height - y);
        const uint64_t at = offset + h.pixelsAt + static_cast<uint64_t>(y) * stride;
        // A bottom-up file's row y is the image's y-th stored row.
        uint8_t* into = direct ? image.WritablePixels() + static_cast<size_t>(y) * stride : strip.data();
        if (!ReadAt(fd, at, into, stride * static_cast<size_t>(count)))
            return Fail(ImageStatus::ShortData, "the bitmap's pixels are cut short");
        if (!direct)
            StoreRows(strip.data(), y, count, stride, h, image);
        if (!bands.Reached(y += count))
            return RowBands::Stopped();
    }
    return Success();
}

// The reverse of Dpi: 96 becomes 3779.53, rounded to 3780. The bound keeps the result within 32
// bits, and a value that is not a number fails both comparisons and gives 0.
int32_t PixelsPerMetre(double dpi) {
    return dpi > 0 && dpi < 1e6 ? static_cast<int32_t>(std::lround(dpi / 0.0254)) : 0;
}

ImageResult Encode(const Image& image, const ImageOptions& options, ImageWriter& out) {
    // The longer header is written just for images that use their alpha; a 32-bit image without it
    // gets the plain 40-byte header.
    const bool alpha = image.bitsPerPixel == 32 && image.hasAlpha;
    const size_t header = alpha ? 108 : 40;
    const size_t palette = image.bitsPerPixel <= 8 ? image.palette.size() * 4 : 0;
    // A 256-colour image, for example, has its pixels at 14 + 40 + 1024 = 1078.
    const size_t pixelsAt = kFileHeader + header + palette;
    const size_t pixelBytes = image.Stride() * static_cast<size_t>(image.height);
    const size_t size = pixelsAt + pixelBytes;
    // The file header keeps sizes and offsets in 32 bits, so a larger total could not be written
    // down.
    if (size > 0xFFFFFFFFu)
        return Fail(ImageStatus::NotHandled, "the image is too large for a bitmap file");
    // Filled with zeros, so that fields not set below, such as the reserved ones, are written as
    // 0.
    std::vector<uint8_t> file(pixelsAt, 0);
    uint8_t* p = file.data();
    p[0] = 'B', p[1] = 'M';
    WriteLE32(p + 2, static_cast<uint32_t>(size));
    WriteLE32(p + 10, static_cast<uint32_t>(pixelsAt));
    uint8_t* h = p + kFileHeader;
    WriteLE32(h, static_cast<uint32_t>(header));
    WriteLE32(h + 4, static_cast<uint32_t>(image.width));
    // A positive height marks the rows as bottom-up, which is the order they are written in below.
    WriteLE32(h + 8, static_cast<uint32_t>(image.height));
    WriteLE16(h + 12, 1);
    WriteLE16(h + 14, static_cast<uint16_t>(image.bitsPerPixel));
    // The masks written further down take effect through this value.
    WriteLE32(h + 16, alpha ? kBitfields : kRgb);
    WriteLE32(h + 20, static_cast<uint32_t>(pixelBytes));
    WriteLE32(h + 24, static_cast<uint32_t>(PixelsPerMetre(image.xDpi)));
    WriteLE32(h + 28, static_cast<uint32_t>(PixelsPerMetre(image.yDpi)));
    WriteLE32(h + 32, static_cast<uint32_t>(palette / 4));
    if (alpha) {
        const uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
        for (int i = 0; i < 4; ++i)
            WriteLE32(h + 40 + 4 * i, masks[i]);
        WriteLE32(h + 56, 0x73524742); // the sRGB colour space
    }
    for (size_t i = 0; i < palette / 4; ++i) {
        uint8_t* e = h + header + 4 * i;
        e[0] = image.palette[i].blue, e[1] = image.palette[i].green, e[2] = image.palette[i].red;
    }
    if (!out.Write(file.data(), file.size()))
        return Fail(ImageStatus::WriteError, out.error);
    // The image's rows are stored as the file holds them, bottom-up.
    const size_t stride = image.Stride();
    RowBands bands(options.progress, image.height, stride);
    for (int32_t y = 0; y < image.height;) {
        const int32_t count = std::min(bands.Band(), image.height - y);
        if (image.rows != nullptr) {
            // Made as they are asked for: one row at a time, the bottom first.
            for (int32_t k = 0; k < count; ++k)
                if (!out.Write(image.Row(image.height - 1 - (y + k)), stride))
                    return Fail(ImageStatus::WriteError, out.error);
        } else if (!out.Write(image.Pixels() + static_cast<size_t>(y) * stride,
                              stride * static_cast<size_t>(count))) {
            return Fail(ImageStatus::WriteError, out.error);
        }
        // Stopping here does not take back what has already been handed to the writer.
        if (!bands.Reached(y += count))
            return RowBands::Stopped();
    }
    return Success();
}

// The header needs no more than the file's first bytes.
ImageResult InfoFile(int fd, uint64_t offset, uint64_t size, ImageInfo& info) {
    // The smaller of the two is found in 64 bits before narrowing, and a file shorter than the
    // limit is read whole.
    std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(size, kHead)));
    if (!ReadAt(fd, offset, head.data(), head.size()))
        return Fail(ImageStatus::ShortData, "the bitmap file cannot be read");
    return Info(head, info);
}

} // namespace

// The functions above are local to this namespace, so other code reaches them through this table.
// The entries are matched by position and have to keep the order of ImageDriver's members.
const ImageDriver kBmpDriver = {ImageFormat::Bmp, "BMP",  "bmp;dib",  Probe,   Info,
                                Decode,           Encode, DecodeFile, InfoFile};

} // namespace plat::codec
