// PCX pictures and DCX files of PCX pages. Read: 1 bit, 4 bits as four
// planes or packed, 8 bits with the colour table at the end, 24 and 32 bits
// as three or four planes. Written run-length encoded as 1 bit, four 1-bit
// planes, 8 bits or three 8-bit planes.
#include "CodecCommon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat::codec {

namespace {

// Pixel data starts right after these 128 bytes, in a PCX file and in each page of a DCX file.
constexpr size_t kHeader = 128;
constexpr uint32_t kDcxMagic = 0x3ADE68B1;
constexpr size_t kDcxPages = 1023;

// The header fields the decoder uses, filled by ParseHeader. `bytesPerLine` counts one plane, so a
// whole line takes `bytesPerLine * planes` bytes; `depth` is bits per pixel in memory.
struct Header {
    int bits = 0, planes = 0;
    int64_t width = 0, height = 0;
    size_t bytesPerLine = 0;
    int depth = 0;
    double xDpi = 0, yDpi = 0;
};

// Reads up to the end of the bytes-per-line field, hence the 68 bytes. It lets through more than
// the decoder takes: 2 bits a sample passes here but has no row in DepthOf, so ParseHeader answers
// NotHandled.
bool ProbePcx(Bytes head) {
    if (head.size() < 68 || head[0] != 10 || head[2] > 1)
        return false;
    const int version = head[1], bits = head[3], planes = head[65];
    return (version == 0 || version == 2 || version == 3 || version == 4 || version == 5) &&
           (bits == 1 || bits == 2 || bits == 4 || bits == 8) && planes >= 1 && planes <= 4;
}

// Gives the bits per pixel in memory, or 0 for a pair that cannot be stored. StoreLine leans on
// this list: with more than one plane, 1 bit means exactly four planes and otherwise the samples
// have 8 bits.
int DepthOf(int bits, int planes) {
    struct Row {
        int bits, planes, depth;
    };
    static const Row kDepths[] = {{1, 1, 1}, {1, 4, 4}, {4, 1, 4}, {8, 1, 8}, {8, 3, 24}, {8, 4, 32}};
    for (const Row& r : kDepths)
        if (r.bits == bits && r.planes == planes)
            return r.depth;
    return 0;
}

// Success means a known depth, a window that is not empty and lines long enough for the width;
// DecodePage and StoreLine do not test these again.
ImageResult ParseHeader(Bytes file, Header& h) {
    if (file.size() < kHeader)
        return Fail(ImageStatus::ShortData, "the PCX header is cut short");
    const uint8_t* p = file.data();
    h.bits = p[3], h.planes = p[65];
    // The window's corners are inclusive, hence the 1: from 0 to 639 is 640 pixels. In 64 bits a
    // right edge before the left one gives zero or less, which is refused below, instead of
    // wrapping round.
    h.width = int64_t(ReadLE16(p + 8)) - ReadLE16(p + 4) + 1;
    h.height = int64_t(ReadLE16(p + 10)) - ReadLE16(p + 6) + 1;
    h.bytesPerLine = ReadLE16(p + 66);
    h.xDpi = ReadLE16(p + 12), h.yDpi = ReadLE16(p + 14);
    h.depth = DepthOf(h.bits, h.planes);
    if (h.depth == 0)
        return Fail(ImageStatus::NotHandled, "the PCX depth is not handled");
    if (h.width <= 0 || h.height <= 0)
        return Fail(ImageStatus::Damaged, "the PCX window is empty");
    ImageResult result = CheckSize(h.width, h.height, h.depth);
    // Padding is allowed, too few bytes are not: 10 pixels of 1 bit need (10 + 7) / 8 = 2 bytes a
    // plane. StoreLine would otherwise read into the next plane or past the line.
    if (result && h.bytesPerLine < (static_cast<size_t>(h.width) * h.bits + 7) / 8)
        return Fail(ImageStatus::Damaged, "the PCX lines are shorter than the image");
    return result;
}

// Decodes the run-length stream; a run may go on into the next line.
class Runs {
public:
    explicit Runs(Bytes file, bool encoded) : r_(file, kHeader), encoded_(encoded) {}
    // Fills `n` bytes, or returns false when the data ends first. `value_` and `left_` last
    // between calls, so lines must be asked for in order: if 4 bytes of a run of 10 end a line,
    // the other 6 open the next.
    bool Line(uint8_t* out, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (left_ == 0 && !Next())
                return false;
            out[i] = value_, --left_;
        }
        return true;
    }

private:
    bool Next() {
        const int c = r_.Byte();
        if (c < 0)
            return false;
        // Two high bits set mark a count, and its low six bits say how often the next byte is
        // repeated: C5 20 gives 20 hex five times. Other bytes stand for themselves, as every byte
        // does when the file is not encoded.
        if (!encoded_ || (c & 0xC0) != 0xC0) {
            value_ = uint8_t(c), left_ = 1;
            return true;
        }
        const int v = r_.Byte();
        if (v < 0)
            return false;
        value_ = uint8_t(v), left_ = size_t(c & 0x3F);
        return left_ > 0 || Next();
    }
    Reader r_;
    bool encoded_;
    uint8_t value_ = 0;
    size_t left_ = 0;
};

void StoreLine(const Header& h, const uint8_t* line, uint8_t* row, int32_t width) {
    const size_t bpl = h.bytesPerLine;
    if (h.planes == 1) {
        // Copies just the bytes the pixels need, as the file's line may be padded.
        std::memcpy(row, line, (static_cast<size_t>(width) * h.bits + 7) / 8);
        return;
    }
    if (h.bits == 1) {
        for (int32_t x = 0; x < width; ++x) {
            unsigned v = 0;
            // Plane `k` holds bit `k` of the index: a pixel set in planes 0 and 2 only becomes 1 +
            // 4 = 5.
            for (int k = 0; k < 4; ++k)
                v |= IndexAt(line + k * bpl, x, 1) << k;
            SetIndex(row, x, 4, v);
        }
        return;
    }
    for (int32_t x = 0; x < width; ++x) {
        uint8_t* q = row + static_cast<size_t>(x) * h.planes;
        // The file's planes come red, green, blue and the image's bytes blue, green, red, so the
        // third plane goes first.
        q[0] = line[2 * bpl + x], q[1] = line[bpl + x], q[2] = line[x];
        if (h.planes == 4)
            q[3] = line[3 * bpl + x];
    }
}

// `file` must end where the picture ends, because the 256 colours are found from the back;
// PageBytes cuts DCX pages out for this. Without a usable table the picture gets grays.
void ReadPalette(Bytes file, const Header& h, Image& image) {
    if (h.depth == 8) {
        // The 256 colours follow a 12 at the very end of the file.
        if (file.size() >= kHeader + 769 && file[file.size() - 769] == 12) {
            const uint8_t* p = file.data() + file.size() - 768;
            for (int i = 0; i < 256; ++i)
                image.palette.push_back({p[3 * i + 2], p[3 * i + 1], p[3 * i], 0});
        } else {
            image.palette = GrayPalette(256);
        }
        return;
    }
    if (h.depth > 8)
        return;
    // The header keeps 16 colours of three bytes from byte 16 on: a 1-bit picture uses the first
    // two, a 4-bit one all of them.
    const uint8_t* p = file.data() + 16;
    const int n = 1 << h.depth;
    bool empty = true;
    for (int i = 0; i < 3 * n; ++i)
        empty = empty && p[i] == 0;
    // A table of zeros would turn every pixel black, so it counts as not filled in.
    if (empty) {
        image.palette = GrayPalette(n);
        return;
    }
    for (int i = 0; i < n; ++i)
        image.palette.push_back({p[3 * i + 2], p[3 * i + 1], p[3 * i], 0});
}

ImageResult InfoPcx(Bytes file, ImageInfo& info) {
    Header h;
    ImageResult result = ParseHeader(file, h);
    if (result) {
        info.pages = 1;
        info.width = static_cast<int32_t>(h.width), info.height = static_cast<int32_t>(h.height);
        info.bitsPerPixel = h.depth, info.xDpi = h.xDpi, info.yDpi = h.yDpi;
    }
    return result;
}

ImageResult DecodePage(Bytes file, Image& image, const ImageProgress& progress) {
    Header h;
    ImageResult result = ParseHeader(file, h);
    if (!result)
        return result;
    const size_t lineBytes = h.bytesPerLine * h.planes;
    // A run of two bytes gives at most 63, so the data must be at least this long.
    const uint64_t total = uint64_t(lineBytes) * static_cast<uint64_t>(h.height);
    // ParseHeader has seen 128 bytes, so the subtraction cannot wrap. 640 x 480 in 8 bits is
    // 307200 bytes, which encoded takes at least 307200 / 63 * 2 = 9752. Tested before Allocate,
    // this keeps a tiny file with a huge window from claiming the memory.
    if (file.size() - kHeader < (file[2] == 1 ? total / 63 * 2 : total))
        return Fail(ImageStatus::ShortData, "the PCX data is cut short");
    if (!(result = Allocate(image, h.width, h.height, h.depth)))
        return result;
    image.xDpi = h.xDpi, image.yDpi = h.yDpi;
    image.hasAlpha = h.depth == 32;
    ReadPalette(file, h, image);
    std::vector<uint8_t> line(lineBytes);
    Runs runs(file, file[2] == 1);
    RowBands bands(progress, image.height, image.Stride());
    for (int32_t y = 0; y < image.height; ++y) {
        if (!runs.Line(line.data(), line.size()))
            return Fail(ImageStatus::ShortData, "the PCX data is cut short");
        StoreLine(h, line.data(), image.Row(y), image.width);
        if (!bands.Reached(y + 1))
            return RowBands::Stopped();
    }
    return Success();
}

ImageResult DecodePcx(Bytes file, int page, Image& image, const ImageProgress& progress) {
    // The header is parsed first, so a damaged file reports its own fault rather than a missing
    // page.
    if (page > 0) {
        ImageInfo info;
        ImageResult result = InfoPcx(file, info);
        return result ? Fail(ImageStatus::PageNotFound, "a PCX file has one page") : result;
    }
    return DecodePage(file, image, progress);
}

// ---- writing ----

void PutRuns(const uint8_t* line, size_t n, std::vector<uint8_t>& out) {
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        // A count has six bits, so a run stops at 63: 70 bytes of 11 hex become FF 11 C7 11.
        while (i + run < n && run < 63 && line[i + run] == line[i])
            ++run;
        // A single byte with both high bits set would be read back as a count, so it gets a count
        // of 1: C5 is written C1 C5.
        if (run > 1 || (line[i] & 0xC0) == 0xC0)
            out.push_back(uint8_t(0xC0 | run));
        out.push_back(line[i]);
        i += run;
    }
}

// The reverse of StoreLine: spreads a row over planes that lie `bpl` bytes apart in `line`, which
// must hold `bpl * planes` bytes.
void FileLine(const Image& image, int32_t y, int planes, size_t bpl, std::vector<uint8_t>& line) {
    std::fill(line.begin(), line.end(), 0);
    const uint8_t* row = image.Row(y);
    if (image.bitsPerPixel == 4) {
        for (int32_t x = 0; x < image.width; ++x) {
            const unsigned v = IndexAt(row, x, 4);
            for (int k = 0; k < 4; ++k)
                SetIndex(line.data() + k * bpl, x, 1, (v >> k) & 1u);
        }
    } else if (planes == 1) {
        std::memcpy(line.data(), row, (static_cast<size_t>(image.width) * image.bitsPerPixel + 7) / 8);
    } else {
        for (int32_t x = 0; x < image.width; ++x)
            for (int k = 0; k < 3; ++k)
                line[k * bpl + static_cast<size_t>(x)] = row[3 * static_cast<size_t>(x) + 2 - k];
    }
}

void PutHeader(const Image& image, int bits, int planes, size_t bpl, std::vector<uint8_t>& out) {
    out.assign(kHeader, 0);
    uint8_t* p = out.data();
    p[0] = 10, p[1] = 5, p[2] = 1, p[3] = uint8_t(bits);
    // The window's left and top stay 0 from the fill, so its inclusive right and bottom are the
    // size less 1.
    WriteLE16(p + 8, uint16_t(image.width - 1));
    WriteLE16(p + 10, uint16_t(image.height - 1));
    // Clamped before the cast, so a resolution too large for the 16-bit field becomes 65535
    // instead of wrapping.
    WriteLE16(p + 12, uint16_t(std::lround(std::clamp(image.xDpi, 0.0, 65535.0))));
    WriteLE16(p + 14, uint16_t(std::lround(std::clamp(image.yDpi, 0.0, 65535.0))));
    // Sixteen entries end at byte 63, before the plane count at 65. The colours of an 8-bit
    // picture go to the end of the file in WritePcx.
    if (image.bitsPerPixel <= 4)
        for (size_t i = 0; i < image.palette.size() && i < 16; ++i) {
            p[16 + 3 * i] = image.palette[i].red;
            p[17 + 3 * i] = image.palette[i].green;
            p[18 + 3 * i] = image.palette[i].blue;
        }
    p[65] = uint8_t(planes);
    WriteLE16(p + 66, uint16_t(bpl));
    WriteLE16(p + 68, 1);
}

// The header, each line's runs and the colour table, written as they are
// made.
ImageResult WritePcx(const Image& source, const ImageProgress& progress, ImageWriter& file) {
    Image widened;
    const Image* image = nullptr;
    ImageResult result = FitDepth(source, {1, 4, 8, 24}, false, widened, image);
    if (!result)
        return result;
    if (image->width > 0xFFFF || image->height > 0xFFFF)
        return Fail(ImageStatus::NotHandled, "a PCX image is at most 65536 pixels wide and high");
    const int bits = image->bitsPerPixel == 8 || image->bitsPerPixel == 24 ? 8 : 1;
    const int planes = image->bitsPerPixel == 4 ? 4 : image->bitsPerPixel == 24 ? 3 : 1;
    // Rounded up to an even count: 17 pixels of 1 bit need 3 bytes and get 4.
    const size_t bpl = ((static_cast<size_t>(image->width) * bits + 7) / 8 + 1) & ~size_t(1);
    // The header field has 16 bits: a line of 65535 pixels in 8 bits rounds up to 65536 and is
    // refused here.
    if (bpl > 0xFFFF)
        return Fail(ImageStatus::NotHandled, "the PCX lines would be too long");
    std::vector<uint8_t> out;
    PutHeader(*image, bits, planes, bpl, out);
    if (!(result = Emit(file, out)))
        return result;
    std::vector<uint8_t> line(bpl * planes);
    RowBands bands(progress, image->height, line.size());
    for (int32_t y = 0; y < image->height; ++y) {
        FileLine(*image, y, planes, bpl, line);
        out.clear();
        PutRuns(line.data(), line.size(), out);
        if (!(result = Emit(file, out)))
            return result;
        if (!bands.Reached(y + 1))
            return RowBands::Stopped();
    }
    if (image->bitsPerPixel != 8)
        return Success();
    out.assign(1, 12);
    // Writes 256 entries even for a shorter palette, since ReadPalette looks for the 12 exactly
    // 769 bytes before the end.
    for (size_t i = 0; i < 256; ++i) {
        const PaletteEntry e = i < image->palette.size() ? image->palette[i] : PaletteEntry{};
        out.insert(out.end(), {e.red, e.green, e.blue});
    }
    return Emit(file, out);
}

// ---- DCX ----

bool ProbeDcx(Bytes head) {
    return head.size() >= 8 && ReadLE32(head.data()) == kDcxMagic;
}

// The page offsets, each checked to lie inside the file after the table.
// The pages of a DCX file of `fileSize` bytes from its page table (the
// file's start: at least the table, or all of a shorter file).
ImageResult PageOffsets(Bytes table, uint64_t fileSize, std::vector<size_t>& offsets) {
    Reader r(table, 4);
    for (size_t i = 0; i < kDcxPages; ++i) {
        const uint8_t* p = r.Take(4);
        if (!p)
            return Fail(ImageStatus::ShortData, "the DCX page table is cut short");
        const uint32_t at = ReadLE32(p);
        // A zero ends the list; a full table has none and ends by the count of the loop.
        if (at == 0)
            break;
        // The magic and one entry take 8 bytes, so no page can start before that.
        if (at < 8 || at >= fileSize)
            return Fail(ImageStatus::Damaged, "a DCX page lies outside the file");
        offsets.push_back(at);
    }
    if (offsets.empty())
        return Fail(ImageStatus::Damaged, "the DCX file holds no page");
    return Success();
}

// A page runs to the next page after it, else to the end of the file.
Bytes PageBytes(Bytes file, const std::vector<size_t>& offsets, size_t page) {
    // Offsets keep the table's order, which need not rise, so every one is looked at. With 4100,
    // 9000 and 6000 in a file of 12000 bytes, the first page ends at 6000, the second at 12000 and
    // the third at 9000.
    size_t end = file.size();
    for (size_t at : offsets)
        if (at > offsets[page] && at < end)
            end = at;
    return file.subspan(offsets[page], end - offsets[page]);
}

ImageResult InfoDcx(Bytes file, ImageInfo& info) {
    std::vector<size_t> offsets;
    ImageResult result = PageOffsets(file, file.size(), offsets);
    if (!result || !(result = InfoPcx(PageBytes(file, offsets, 0), info)))
        return result;
    // Replaces the 1 that InfoPcx has set; size and resolution stay those of the first page.
    info.pages = static_cast<int>(offsets.size());
    return Success();
}

// The header of a PCX page (or its start) read from a descriptor at `at`.
ImageResult PageHeaderInfo(const FileAccess& file, uint64_t at, ImageInfo& info) {
    uint8_t header[kHeader];
    const size_t n = file.ReadAt(at, header, sizeof header);
    // After a short read `n` is below 128 and ParseHeader answers ShortData.
    return InfoPcx(Bytes(header, n), info);
}

// Information from the header alone, without reading the rest of the file.
ImageResult InfoPcxFile(int fd, uint64_t offset, uint64_t size, ImageInfo& info) {
    return PageHeaderInfo(FileAccess(fd, offset, size), 0, info);
}

ImageResult InfoDcxFile(int fd, uint64_t offset, uint64_t size, ImageInfo& info) {
    const FileAccess file(fd, offset, size);
    std::vector<uint8_t> table(4 + 4 * kDcxPages);
    // Cut to what was read: zeros left over from a short file would pass for the end of the list.
    table.resize(file.ReadAt(0, table.data(), table.size()));
    std::vector<size_t> offsets;
    ImageResult result = PageOffsets(table, file.Size(), offsets);
    if (!result || !(result = PageHeaderInfo(file, offsets[0], info)))
        return result;
    info.pages = static_cast<int>(offsets.size());
    return Success();
}

ImageResult DecodeDcx(Bytes file, int page, Image& image, const ImageProgress& progress) {
    std::vector<size_t> offsets;
    ImageResult result = PageOffsets(file, file.size(), offsets);
    if (!result)
        return result;
    // A negative page becomes a huge number in the cast and is refused here too.
    if (static_cast<size_t>(page) >= offsets.size())
        return Fail(ImageStatus::PageNotFound, "the DCX file has no page " + std::to_string(page + 1));
    return DecodePage(PageBytes(file, offsets, static_cast<size_t>(page)), image, progress);
}

// One page: the table names it right after itself.
ImageResult WriteDcx(const Image& image, const ImageProgress& progress, ImageWriter& file) {
    // 4 + 4 * 1024 = 4100 bytes: the magic, room for 1023 offsets and a zero to end them. The only
    // offset used is 4100, the table's own size, which is where WritePcx goes on writing.
    std::vector<uint8_t> table(4 + 4 * (kDcxPages + 1), 0);
    WriteLE32(table.data(), kDcxMagic);
    WriteLE32(table.data() + 4, static_cast<uint32_t>(table.size()));
    ImageResult result = Emit(file, table);
    return result ? WritePcx(image, progress, file) : result;
}

ImageResult EncodePcx(const Image& image, const ImageOptions& options, ImageWriter& out) {
    return WritePcx(image, options.progress, out);
}

ImageResult EncodeDcx(const Image& image, const ImageOptions& options, ImageWriter& out) {
    return WriteDcx(image, options.progress, out);
}

} // namespace

// The null entry is where the PNG driver has its DecodeFile: PCX and DCX give information from a
// descriptor but decode from memory only.
const ImageDriver kPcxDriver = {ImageFormat::Pcx, "PCX",     "pcx",   ProbePcx,   InfoPcx,
                                DecodePcx,        EncodePcx, nullptr, InfoPcxFile};
const ImageDriver kDcxDriver = {ImageFormat::Dcx, "DCX",     "dcx",   ProbeDcx,   InfoDcx,
                                DecodeDcx,        EncodeDcx, nullptr, InfoDcxFile};

} // namespace plat::codec
