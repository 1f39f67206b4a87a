// TGA pictures: colour-mapped, true-colour and gray, uncompressed or
// run-length encoded, in any origin. Written uncompressed from the bottom
// row: 8 bits with a colour map, 16, 24 and 32 bits (alpha kept).
#include "CodecCommon.h"

#include <cstring>

namespace plat::codec {

namespace {

// The identification text, the colour map and the pixels follow these 18 bytes in that order, so
// each part must be taken, even when unused, to reach the next.
constexpr size_t kHeader = 18;
// Written with its terminating zero, which makes 18 bytes; with the 8 zero bytes Encode puts
// before it the footer is 26 bytes long.
const char kFooter[] = "TRUEVISION-XFILE.";

// The 16-bit fields are held in wider types so that sums such as mapFirst + mapLength cannot wrap.
// The depth stays 0 until ParseHeader sets it.
struct Header {
    int idLength = 0, mapType = 0, type = 0;
    int mapFirst = 0, mapLength = 0, mapEntryBits = 0;
    int64_t width = 0, height = 0;
    int pixelBits = 0, descriptor = 0;
    int depth = 0;
};

bool Among(int v, std::initializer_list<int> values) {
    for (int x : values)
        if (x == v)
            return true;
    return false;
}

// Reads 18 bytes without checking, so callers test the size first. Bytes 8 to 11, the picture's
// position on a screen, are passed over.
Header HeaderOf(const uint8_t* p) {
    Header h;
    h.idLength = p[0], h.mapType = p[1], h.type = p[2];
    h.mapFirst = ReadLE16(p + 3), h.mapLength = ReadLE16(p + 5), h.mapEntryBits = p[7];
    h.width = ReadLE16(p + 12), h.height = ReadLE16(p + 14);
    h.pixelBits = p[16], h.descriptor = p[17];
    return h;
}

// The depth a header decodes to, 0 when it is not one we read.
int DepthOf(const Header& h) {
    // Folds the run-length types onto the plain ones: 10 & 7 is 2, true colour.
    const int base = h.type & 7;
    if (base == 1 && h.pixelBits == 8 && h.mapType == 1)
        return 8;
    if (base == 3 && h.pixelBits == 8)
        return 8;
    // Pixels of 15 and 16 bits both fill two bytes; Put clears the spare top bit.
    if (base == 2 && (h.pixelBits == 15 || h.pixelBits == 16))
        return 16;
    if (base == 2 && (h.pixelBits == 24 || h.pixelBits == 32))
        return h.pixelBits;
    return 0;
}

// TGA has no signature at its start, so the header is recognised only by its fields all holding
// plausible values together.
bool Probe(Bytes head) {
    if (head.size() < kHeader)
        return false;
    const Header h = HeaderOf(head.data());
    if (h.mapType > 1 || !Among(h.type, {1, 2, 3, 9, 10, 11}) || h.width == 0 || h.height == 0 ||
        !Among(h.pixelBits, {8, 15, 16, 24, 32}) || (h.descriptor & 0xC0) != 0)
        return false;
    if (h.mapType == 1 && !Among(h.mapEntryBits, {15, 16, 24, 32}))
        return false;
    // A colour map must come with a colour-mapped type and with no other: type 2 with map type 1
    // is refused.
    return ((h.type & 7) == 1) == (h.mapType == 1);
}

ImageResult ParseHeader(Bytes file, Header& h) {
    if (file.size() < kHeader)
        return Fail(ImageStatus::ShortData, "the TGA header is cut short");
    h = HeaderOf(file.data());
    // Runs before DepthOf so that impossible fields give Damaged, while a plausible header with an
    // unread combination, such as 16-bit indices, gives NotHandled.
    if (!Probe(file))
        return Fail(ImageStatus::Damaged, "the TGA header is not valid");
    h.depth = DepthOf(h);
    if (h.depth == 0)
        return Fail(ImageStatus::NotHandled, "the TGA depth is not handled");
    // An 8-bit index reaches entry 255 at most, so a map of 100 entries starting at 200 is
    // refused.
    if (h.depth == 8 && h.mapType == 1 && h.mapFirst + h.mapLength > 256)
        return Fail(ImageStatus::Damaged, "the TGA colour map is larger than its indices reach");
    return CheckSize(h.width, h.height, h.depth);
}

PaletteEntry MapEntry(const uint8_t* p, int bits) {
    if (bits >= 24)
        return {p[0], p[1], p[2], 0};
    const unsigned w = ReadLE16(p);
    // Widens 5 bits to 8 by repeating the top bits at the bottom, so that 31 becomes 248 | 7 = 255
    // and 0 stays 0.
    auto five = [](unsigned v) { return uint8_t((v << 3) | (v >> 2)); };
    return {five(w & 31), five((w >> 5) & 31), five((w >> 10) & 31), 0};
}

ImageResult ReadMap(Reader& r, const Header& h, Image& image) {
    const size_t entry = static_cast<size_t>(h.mapEntryBits + 7) / 8;
    // Taken even when the depth needs no palette, because this moves the reader on to the pixels.
    const uint8_t* p = r.Take(entry * static_cast<size_t>(h.mapLength));
    if (!p)
        return Fail(ImageStatus::ShortData, "the TGA colour map is cut short");
    if (h.depth != 8)
        return Success();
    // Depth 8 without a map can only be a gray type, since DepthOf asks for a map with type 1.
    if (h.mapType == 0) {
        image.palette = GrayPalette(256);
        return Success();
    }
    // Pixel indices are used unshifted, so the entries below mapFirst must exist too. A map of 16
    // entries from 16 gives a palette of 32, the first 16 left at their defaults.
    image.palette.assign(static_cast<size_t>(h.mapFirst + h.mapLength), PaletteEntry{});
    for (int i = 0; i < h.mapLength; ++i)
        image.palette[static_cast<size_t>(h.mapFirst + i)] = MapEntry(p + entry * i, h.mapEntryBits);
    if (image.palette.empty())
        image.palette = GrayPalette(256);
    return Success();
}

// Puts one file pixel at its place: the descriptor says whether rows run
// from the top and pixels from the right.
void Put(const Header& h, Image& image, size_t index, const uint8_t* pixel) {
    const auto w = static_cast<size_t>(image.width);
    const auto x = static_cast<int32_t>(index % w), fileRow = static_cast<int32_t>(index / w);
    // Without the top-first bit, file row 0 of a 10-row picture lands on image row 9.
    const int32_t y = (h.descriptor & 0x20) ? fileRow : image.height - 1 - fileRow;
    const int32_t column = (h.descriptor & 0x10) ? image.width - 1 - x : x;
    const int n = image.bitsPerPixel / 8;
    uint8_t* q = image.Row(y) + static_cast<size_t>(column) * n;
    // File pixels already lie in the image's byte order and have its pixel size, so they are
    // copied as they are.
    std::memcpy(q, pixel, static_cast<size_t>(n));
    if (image.bitsPerPixel == 16)
        q[1] &= 0x7F;
}

ImageResult ReadPixels(Reader& r, const Header& h, Image& image, const ImageProgress& progress) {
    const size_t size = static_cast<size_t>(h.pixelBits + 7) / 8;
    const size_t total = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    // The size checks that follow refuse short data before the loop starts. The run-length one
    // rounds down and so passes pictures under 128 pixels; the loop catches those.
    const bool rle = h.type >= 9;
    if (!rle && r.Left() < total * size)
        return Fail(ImageStatus::ShortData, "the TGA pixels are cut short");
    // A run packet gives at most 128 pixels from 1 + size bytes.
    if (rle && r.Left() < total / 128 * (1 + size))
        return Fail(ImageStatus::ShortData, "the TGA pixels are cut short");
    // Rows finish as the pixel count passes each row's end, whichever way
    // the file runs.
    const auto w = static_cast<size_t>(image.width);
    RowBands bands(progress, image.height, image.Stride());
    // The inner loop moves i on, by at least one pixel a packet. Packets may run across row ends,
    // which is why i counts pixels through the whole picture.
    for (size_t i = 0; i < total;) {
        if (!bands.Reached(static_cast<int32_t>(i / w)))
            return RowBands::Stopped();
        int count = 1;
        bool run = false;
        if (rle) {
            const int c = r.Byte();
            if (c < 0)
                return Fail(ImageStatus::ShortData, "the TGA pixels are cut short");
            // The top bit marks a run and the low seven hold the count less one: 0x85 repeats one
            // pixel 6 times, 0x05 is followed by 6 separate pixels.
            run = (c & 0x80) != 0, count = (c & 0x7F) + 1;
        }
        const uint8_t* p = r.Take(run ? size : size * static_cast<size_t>(count));
        if (!p)
            return Fail(ImageStatus::ShortData, "the TGA pixels are cut short");
        // The test on i cuts off a last packet that goes past the picture's end.
        for (int k = 0; k < count && i < total; ++k, ++i)
            Put(h, image, i, run ? p : p + size * k);
    }
    return bands.Reached(image.height) ? Success() : RowBands::Stopped();
}

ImageResult Info(Bytes file, ImageInfo& info) {
    Header h;
    ImageResult result = ParseHeader(file, h);
    if (result) {
        info.pages = 1;
        info.width = static_cast<int32_t>(h.width), info.height = static_cast<int32_t>(h.height);
        info.bitsPerPixel = h.depth;
    }
    return result;
}

// Information from the header alone, without reading the rest of the file.
ImageResult InfoFile(int fd, uint64_t offset, uint64_t size, ImageInfo& info) {
    uint8_t header[kHeader];
    // A file shorter than the header gives a smaller n, which ParseHeader then answers with
    // ShortData.
    const size_t n = FileAccess(fd, offset, size).ReadAt(0, header, sizeof header);
    return Info(Bytes(header, n), info);
}

ImageResult Decode(Bytes file, int page, Image& image, const ImageProgress& progress) {
    Header h;
    ImageResult result = ParseHeader(file, h);
    if (!result)
        return result;
    if (page > 0)
        return Fail(ImageStatus::PageNotFound, "a TGA file has one page");
    Reader r(file, kHeader);
    if (!r.Take(static_cast<size_t>(h.idLength)))
        return Fail(ImageStatus::ShortData, "the TGA identification is cut short");
    if (!(result = Allocate(image, h.width, h.height, h.depth)) || !(result = ReadMap(r, h, image)))
        return result;
    // The low four descriptor bits count the alpha bits. With none declared the fourth byte is
    // still copied but not marked as alpha.
    image.hasAlpha = h.depth == 32 && (h.descriptor & 15) != 0;
    return ReadPixels(r, h, image, progress);
}

ImageResult Encode(const Image& source, const ImageOptions& options, ImageWriter& file) {
    // Must live as long as the image pointer, which may point to it after FitDepth.
    Image widened;
    const Image* image = nullptr;
    ImageResult result = FitDepth(source, {8, 16, 24, 32}, true, widened, image);
    if (!result)
        return result;
    if (image->width > 0xFFFF || image->height > 0xFFFF)
        return Fail(ImageStatus::NotHandled, "a TGA image is at most 65535 pixels wide and high");
    const bool mapped = image->bitsPerPixel == 8;
    // The header and colour map, then the rows as they are, bottom row
    // first, straight to the output.
    std::vector<uint8_t> out(kHeader, 0);
    uint8_t* p = out.data();
    p[1] = mapped ? 1 : 0, p[2] = mapped ? 1 : 2;
    WriteLE16(p + 5, mapped ? uint16_t(image->palette.size()) : 0);
    p[7] = mapped ? 24 : 0;
    WriteLE16(p + 12, uint16_t(image->width));
    WriteLE16(p + 14, uint16_t(image->height));
    p[16] = uint8_t(image->bitsPerPixel);
    // Gives 8 alpha bits or none. The origin bits stay clear, which means bottom row first and
    // left to right, so the row loop below must count down.
    p[17] = image->bitsPerPixel == 32 && image->hasAlpha ? 8 : 0;
    if (mapped)
        for (const PaletteEntry& e : image->palette)
            out.insert(out.end(), {e.blue, e.green, e.red});
    if (!(result = Emit(file, out)))
        return result;
    // Only the pixel bytes are written, because ReadPixels expects rows to follow each other
    // without padding.
    const size_t row = static_cast<size_t>(image->width) * static_cast<size_t>(image->bitsPerPixel / 8);
    RowBands bands(options.progress, image->height, row);
    for (int32_t y = image->height - 1; y >= 0; --y) {
        if (!(result = Emit(file, image->Row(y), row)))
            return result;
        if (!bands.Reached(image->height - y))
            return RowBands::Stopped();
    }
    // Two zero offsets, saying that there is no extension or developer area, go before the
    // signature.
    out.assign(8, 0);
    out.insert(out.end(), kFooter, kFooter + sizeof kFooter);
    return Emit(file, out);
}

} // namespace

// The null slot is the one where the TIFF driver has its DecodeFile; TGA pixels are decoded from
// memory only.
const ImageDriver kTgaDriver = {ImageFormat::Tga, "TGA",  "tga;vda;icb;vst", Probe,   Info,
                                Decode,           Encode, nullptr,           InfoFile};

} // namespace plat::codec
