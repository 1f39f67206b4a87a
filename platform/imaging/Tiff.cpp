// TIFF through libtiff: pages, bilevel, gray, palette and RGB(A) images of
// 1 to 16 bits a sample (16-bit samples keep their high byte), anything else
// libtiff can turn into RGBA, and custom tags. Written uncompressed unless
// the options ask for LZW, deflate, PackBits, JPEG, G3 or G4.
#include "CodecCommon.h"
#include "PixelOrder.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace plat::codec {

namespace {

// The file libtiff reads from (in memory or through a descriptor, read
// where libtiff seeks) or writes into through the encoder's writer, with the
// first error it gave.
struct MemoryFile {
    FileAccess in{Bytes{}};
    // Set only while encoding, and not owned. The callbacks test it to tell writing from reading.
    ImageWriter* out = nullptr;
    // The one file position, shared by reading, writing and seeking.
    uint64_t pos = 0;
    std::string error;
    // Set by a read that came up short, which makes CodecFailure report ShortData instead of
    // Damaged.
    bool shortData = false;

    uint64_t Size() const { return out ? out->Size() : in.Size(); }
};

// The handle is the address the Tiff constructor was given, so the MemoryFile must outlive the
// TIFF opened on it.
MemoryFile& FileOf(thandle_t h) {
    return *static_cast<MemoryFile*>(h);
}

tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t size) {
    MemoryFile& f = FileOf(h);
    if (size < 0)
        return -1;
    // While writing, libtiff may read back what it wrote. A short read here says nothing about an
    // input file, so shortData is left alone.
    if (f.out) {
        const size_t n = f.out->ReadAt(f.pos, buffer, static_cast<size_t>(size));
        f.pos += n;
        return static_cast<tmsize_t>(n);
    }
    const size_t n = f.in.ReadAt(f.pos, buffer, static_cast<size_t>(size));
    if (n < static_cast<size_t>(size))
        f.shortData = true;
    f.pos += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t h, void* buffer, tmsize_t size) {
    MemoryFile& f = FileOf(h);
    if (!f.out || size < 0)
        return -1;
    const uint64_t end = f.pos + static_cast<uint64_t>(size);
    // Offsets in a classic TIFF have 32 bits, so a write that would end beyond 0xFFFFFFFF is
    // refused before a byte goes out.
    if (end > 0xFFFFFFFFu)
        return -1;
    // Seeks before each write because SeekProc moves only pos, not the writer.
    if (!f.out->Seek(f.pos) || !f.out->Write(buffer, static_cast<size_t>(size))) {
        // The writer's own message is stored before libtiff reports the failure; OnError then
        // leaves it, so the cause is what the caller sees.
        if (f.error.empty())
            f.error = f.out->error;
        return -1;
    }
    f.pos = end;
    return size;
}

toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
    MemoryFile& f = FileOf(h);
    const uint64_t base = whence == SEEK_CUR ? f.pos : whence == SEEK_END ? f.Size() : 0;
    // The offset is unsigned, so a step back arrives as a huge number and the sum wraps to the
    // right place: 100 plus 2^64 - 4 is 96. Positions past the end are accepted here and show up
    // as short reads.
    f.pos = base + offset;
    return f.pos;
}
// There is nothing to close: the MemoryFile belongs to the function that opened the TIFF, and
// Encode still reads its error after closing.
int CloseProc(thandle_t) {
    return 0;
}
toff_t SizeProc(thandle_t h) {
    return FileOf(h).Size();
}
int MapProc(thandle_t h, void** base, toff_t* size) {
    MemoryFile& f = FileOf(h);
    // Returning 0 declines the mapping and leaves libtiff to ReadProc.
    if (f.out || !f.in.InMemory())
        return 0;
    *base = const_cast<uint8_t*>(f.in.Memory().data());
    *size = f.in.Size();
    return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* f = static_cast<MemoryFile*>(user);
    // Only the first error is kept, since later ones tend to follow from it. Text beyond 511
    // characters is cut.
    if (f->error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        f->error = std::string(module ? module : "TIFF") + ": " + text;
    }
    // A non-zero result tells libtiff the error is dealt with, so its global handler is not called
    // as well.
    return 1;
}
// Warnings are dropped, and kept from libtiff's global handler in the same way.
int OnWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// An open TIFF over a memory file, closed when it goes.
class Tiff {
public:
    Tiff(MemoryFile& file, const char* mode) {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &file);
        TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &file);
        // Caps each single allocation, so a damaged count in a file cannot make libtiff ask for
        // more than the image memory limit.
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(ImageMemoryLimit()));
        tif_ = TIFFClientOpenExt("image", mode, &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                 MapProc, UnmapProc, options);
        // The options are needed only during the open call, so they are freed whether or not it
        // worked. A failed open leaves tif_ null, which callers test through get().
        TIFFOpenOptionsFree(options);
    }
    ~Tiff() {
        // In write mode closing still writes pending data through the callbacks, so this too needs
        // the MemoryFile alive.
        if (tif_)
            TIFFClose(tif_);
    }
    // A copy would close the same handle twice.
    Tiff(const Tiff&) = delete;
    Tiff& operator=(const Tiff&) = delete;
    TIFF* get() const { return tif_; }
    // Closes the file, writing what is pending; false when that failed.
    bool Close() {
        TIFF* t = tif_;
        // Cleared first so that the destructor does not close the handle again.
        tif_ = nullptr;
        if (!t)
            return false;
        // TIFFClose returns nothing, so the flush before it is what can tell of a failed write.
        const bool ok = TIFFFlush(t) == 1;
        TIFFClose(t);
        return ok;
    }

private:
    TIFF* tif_ = nullptr;
};

// A short read decides the status, whatever libtiff made of it; libtiff's own text is preferred to
// the general one given here.
ImageResult CodecFailure(const MemoryFile& f, const char* what) {
    if (f.shortData)
        return Fail(ImageStatus::ShortData, f.error.empty() ? std::string(what) : f.error);
    return Fail(ImageStatus::Damaged, f.error.empty() ? std::string(what) : f.error);
}

bool Probe(Bytes head) {
    if (head.size() < 4)
        return false;
    // The two letters give the byte order, and the number after them is stored in that order: 42
    // for classic TIFF, 43 for BigTIFF.
    const bool little = head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0;
    const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
    return little || big;
}

// What a page holds and how it is read.
struct Layout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    // True only when the first extra sample is declared as alpha; a fourth sample alone does not
    // count.
    bool alpha = false;
    bool direct = false; // read row by row; else through libtiff's RGBA reader
    // Bits per pixel of the image made, which can differ from the file's: 16-bit gray gives 8.
    int depth = 0;
    double xDpi = 0, yDpi = 0;
};

bool ReadsDirectly(const Layout& l, TIFF* tif) {
    // Separate planes matter only with several samples; with one sample both arrangements are the
    // same.
    if (TIFFIsTiled(tif) || (l.planar != PLANARCONFIG_CONTIG && l.samples > 1))
        return false;
    // The depths an image holds as they are, plus 16 bits, which StoreRow reduces. A 2-bit page
    // fails this and goes through the RGBA reader.
    const bool oneSample = l.samples == 1 && (l.bits == 1 || l.bits == 4 || l.bits == 8 || l.bits == 16) &&
                           (l.photometric == PHOTOMETRIC_MINISBLACK ||
                            l.photometric == PHOTOMETRIC_MINISWHITE || l.photometric == PHOTOMETRIC_PALETTE);
    const bool rgb = (l.samples == 3 || l.samples == 4) && (l.bits == 8 || l.bits == 16) &&
                     l.photometric == PHOTOMETRIC_RGB;
    return oneSample || rgb;
}

void ReadResolution(TIFF* tif, Layout& l) {
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    // 100 pixels per centimetre become 254 per inch. Without a unit the scale is 0, so both
    // resolutions stay 0, and Encode writes none for such values.
    const double scale = unit == RESUNIT_CENTIMETER ? 2.54 : unit == RESUNIT_INCH ? 1 : 0;
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y))
        l.xDpi = x * scale, l.yDpi = y * scale;
}

ImageResult ReadLayout(TIFF* tif, Layout& l) {
    // Width and height have no defaults, so a page without them cannot be laid out; the fields
    // read next fall back on libtiff's defaults.
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height))
        return Fail(ImageStatus::Damaged, "the TIFF page has no size");
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.sampleFormat);
    // Without the tag the sample count decides: three or more are taken as red, green and blue,
    // fewer as gray with 0 for white.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    uint16_t extras = 0;
    uint16_t* kinds = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extras, &kinds) && extras > 0 && kinds)
        l.alpha = kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA;
    // Has libtiff convert the JPEG's YCbCr to RGB as it decodes. The layout must say RGB before
    // ReadsDirectly looks at it, or the page would not be read row by row.
    if (l.compression == COMPRESSION_JPEG && l.photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        l.photometric = PHOTOMETRIC_RGB;
    }
    ReadResolution(tif, l);
    l.direct = ReadsDirectly(l, tif);
    // One-sample pages keep 1, 4 or 8 bits, and 16 come down to 8. Pages for the RGBA reader get
    // 32 bits only if they declare alpha.
    if (l.direct)
        l.depth = l.samples == 1 ? std::min<int>(l.bits, 8) : l.samples == 3 ? 24 : 32;
    else
        l.depth = l.alpha ? 32 : 24;
    if (l.direct && l.samples == 4 && !l.alpha)
        l.depth = 32;
    return CheckSize(l.width, l.height, l.depth);
}

// How many bytes of samples one stored byte can give at most, by scheme:
// a PackBits repeat gives 128 bytes from 2, a fax code a run of the row,
// the dictionary and deflate schemes about a thousand.
uint64_t GreatestRatio(const Layout& l) {
    switch (l.compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        return std::max<uint64_t>(64, l.width);
    default:
        return 4096;
    }
}

// Whether the page's strips or tiles, as far as the file holds them, can
// give the samples its size claims; checked before anything is allocated.
ImageResult CheckClaim(TIFF* tif, const Layout& l, uint64_t fileSize) {
    const bool tiled = TIFFIsTiled(tif) != 0;
    uint64_t* counts = nullptr;
    uint64_t* offsets = nullptr;
    // Tiled and stripped pages keep their places and sizes under different tags but in arrays of
    // the same form, so one loop serves both.
    if (!TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) ||
        !TIFFGetField(tif, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) || !counts ||
        !offsets)
        return Fail(ImageStatus::Damaged, "the TIFF page has no data");
    const uint32_t n = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    uint64_t held = 0;
    // Counts only bytes inside the file: in a file of 1000 bytes, a strip at 900 claiming 300 adds
    // 100, and one that starts past the end adds nothing.
    for (uint32_t i = 0; i < n; ++i)
        if (offsets[i] < fileSize)
            held += std::min(counts[i], fileSize - offsets[i]);
    const uint64_t row = (uint64_t(l.width) * l.samples * l.bits + 7) / 8;
    const uint64_t samples = row * l.height;
    // A 1000 by 1000 page of 24 bits needs 3000000 bytes of samples. With LZW that is 3000000 /
    // 4096, so at least 732 bytes must be held; the division rounds down in the file's favour.
    if (samples / GreatestRatio(l) > held)
        return Fail(ImageStatus::ShortData, "the TIFF page's data is too short for its size");
    return Success();
}

ImageResult ReadPalette(TIFF* tif, const Layout& l, Image& image) {
    // Follows the image's depth, not the file's: a 16-bit palette page has 65536 map entries but
    // takes 256.
    const int entries = 1 << image.bitsPerPixel;
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b)
            return Fail(ImageStatus::Damaged, "the TIFF palette image has no colour map");
        // The colour map has 2^bits entries of the file's depth; 16-bit samples step by 2^8.
        const int step = l.bits == 16 ? 256 : 1;
        // StoreRow keeps the high byte of a 16-bit index, so sample 0x05FF becomes index 5 and
        // needs the colour at map entry 5 * 256 = 1280. The map's 16-bit colours likewise keep
        // their high bytes.
        for (int i = 0; i < entries; ++i)
            image.palette.push_back(
                {uint8_t(b[i * step] >> 8), uint8_t(g[i * step] >> 8), uint8_t(r[i * step] >> 8), 0});
        return Success();
    }
    image.palette = GrayPalette(entries);
    // Turning the palette round makes 0 white without touching the pixels, which are copied as
    // stored.
    if (l.photometric == PHOTOMETRIC_MINISWHITE)
        std::reverse(image.palette.begin(), image.palette.end());
    return Success();
}

// One decoded row into the image's layout: high bytes of 16-bit samples,
// colour samples turned from red-green-blue to blue-green-red.
void StoreRow(const Layout& l, const uint8_t* in, uint8_t* out, int32_t width) {
    const int samples = l.samples == 1 ? 1 : l.samples;
    // Pixels of 1 and 4 bits are packed alike in the file and the image, so the row is copied
    // whole, its last partial byte included.
    if (l.samples == 1 && l.bits < 8) {
        std::memcpy(out, in, (static_cast<size_t>(width) * l.bits + 7) / 8);
        return;
    }
    const int outSamples = l.depth / 8;
    if (l.bits == 8 && samples == 3 && outSamples == 3) {
        // The common colour page: only red and blue change places.
        SwapRedBlue(in, out, static_cast<size_t>(width), 3);
        return;
    }
    for (int32_t x = 0; x < width; ++x) {
        uint8_t s[4] = {0, 0, 0, 0};
        for (int k = 0; k < std::min(samples, 4); ++k) {
            const size_t i = static_cast<size_t>(x) * samples + k;
            // libtiff hands 16-bit samples over in the machine's byte order, so the shift gives
            // the high byte whichever order the file has.
            s[k] = l.bits == 16 ? uint8_t(reinterpret_cast<const uint16_t*>(in)[i] >> 8) : in[i];
        }
        uint8_t* q = out + static_cast<size_t>(x) * outSamples;
        if (outSamples == 1) {
            q[0] = s[0];
        } else {
            // The fourth sample is kept even where the page does not declare it as alpha; DecodeOf
            // sets hasAlpha apart from this.
            q[0] = s[2], q[1] = s[1], q[2] = s[0];
            if (outSamples == 4)
                q[3] = s[3];
        }
    }
}

ImageResult ReadRows(TIFF* tif, MemoryFile& f, const Layout& l, Image& image, const ImageProgress& progress) {
    const tmsize_t size = TIFFScanlineSize(tif);
    const size_t need = (static_cast<size_t>(l.width) * l.samples * l.bits + 7) / 8;
    // StoreRow reads as many bytes as the layout implies, so a scanline that libtiff reports as
    // shorter is refused before reading starts.
    if (size <= 0 || static_cast<size_t>(size) < need)
        return CodecFailure(f, "the TIFF rows have no size");
    // Has libtiff's size rather than need, because TIFFReadScanline fills a whole scanline of its
    // own reckoning.
    std::vector<uint8_t> line(static_cast<size_t>(size));
    RowBands bands(progress, image.height, image.Stride());
    // Rows are asked for from the top down, since compressed strips can only be decoded in
    // sequence.
    for (uint32_t y = 0; y < l.height; ++y) {
        if (TIFFReadScanline(tif, line.data(), y, 0) < 0)
            return CodecFailure(f, "cannot read the TIFF rows");
        StoreRow(l, line.data(), image.Row(static_cast<int32_t>(y)), image.width);
        if (!bands.Reached(static_cast<int32_t>(y + 1)))
            return RowBands::Stopped();
    }
    return Success();
}

ImageResult ReadRgba(TIFF* tif, MemoryFile& f, const Layout& l, Image& image) {
    // libtiff writes its reason here and expects room for 1024 characters.
    char message[1024] = {0};
    if (!TIFFRGBAImageOK(tif, message))
        return Fail(ImageStatus::NotHandled, message);
    // The whole page is held a second time at 4 bytes a pixel, a cost the row-by-row way does not
    // have.
    std::vector<uint32_t> pixels(static_cast<size_t>(l.width) * l.height);
    // Asks for the top row first, so the rows need no turning below.
    if (!TIFFReadRGBAImageOriented(tif, l.width, l.height, pixels.data(), ORIENTATION_TOPLEFT, 0))
        return CodecFailure(f, "cannot read the TIFF image");
    const int out = l.depth / 8;
    for (uint32_t y = 0; y < l.height; ++y) {
        uint8_t* row = image.Row(static_cast<int32_t>(y));
        for (uint32_t x = 0; x < l.width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * l.width + x];
            uint8_t* q = row + static_cast<size_t>(x) * out;
            q[0] = uint8_t(TIFFGetB(p)), q[1] = uint8_t(TIFFGetG(p)), q[2] = uint8_t(TIFFGetR(p));
            if (out == 4)
                q[3] = uint8_t(TIFFGetA(p));
        }
    }
    return Success();
}

// Rationals come from libtiff as floats; they are kept as a fraction over a
// power of ten that holds the float's digits.
void RationalOf(float v, uint8_t* out, bool isSigned) {
    int64_t denominator = 1;
    // Tries 1, 10, 100 and so on up to a million until the product is whole to within 1e-6: 2.5
    // stops at 10 and gives 25/10, reduced to 5/2. If none fits, the numerator is rounded over the
    // last one.
    while (denominator < 1000000 && std::fabs(v * denominator - std::round(v * denominator)) > 1e-6)
        denominator *= 10;
    int64_t numerator = std::llround(static_cast<double>(v) * denominator);
    // The denominator is at least 1, so the divisor is never 0, and a value of 0 comes out as 0/1.
    // The divisor is positive, so the sign stays with the numerator.
    const int64_t common = std::gcd(numerator, denominator);
    numerator /= common, denominator /= common;
    const uint32_t n =
        isSigned ? static_cast<uint32_t>(static_cast<int32_t>(numerator)) : static_cast<uint32_t>(numerator);
    const auto d = static_cast<uint32_t>(denominator);
    // Both numbers are stored in the machine's byte order, the form SetTag and WriteExactRationals
    // read them in.
    std::memcpy(out, &n, 4);
    std::memcpy(out + 4, &d, 4);
}

bool TakeTag(TIFF* tif, uint32_t id, ImageTag& tag) {
    const TIFFField* field = TIFFFieldWithTag(tif, id);
    if (!field || id > 0xFFFF)
        return false;
    // The cast relies on TagType using libtiff's type numbers; a type with no item size is passed
    // over.
    const auto type = static_cast<TagType>(TIFFFieldDataType(field));
    const size_t itemSize = TagTypeSize(type);
    if (itemSize == 0)
        return false;
    uint32_t count = 0;
    const void* data = nullptr;
    // TIFFGetField takes bare pointers, so the count variable must have the width the field was
    // registered with: 32 bits for TIFF_VARIABLE2, 16 otherwise.
    if (TIFFFieldPassCount(field)) {
        if (TIFFFieldReadCount(field) == TIFF_VARIABLE2) {
            if (!TIFFGetField(tif, id, &count, &data))
                return false;
        } else {
            uint16_t n = 0;
            if (!TIFFGetField(tif, id, &n, &data))
                return false;
            count = n;
        }
    } else if (type == TagType::Ascii) {
        const char* text = nullptr;
        if (!TIFFGetField(tif, id, &text) || !text)
            return false;
        data = text;
        // Counts the terminating zero, which CheckTag demands when the tag is written again.
        count = static_cast<uint32_t>(std::strlen(text) + 1);
    } else {
        // Other fields without a count come in forms of their own and are left out of the list.
        return false;
    }
    if (!data && count > 0)
        return false;
    tag.id = static_cast<uint16_t>(id);
    tag.type = type;
    tag.count = count;
    // The data belongs to libtiff, so the tag takes a copy. A rational needs 8 bytes an item here
    // but arrives as a 4-byte float, which is why it is converted instead of copied.
    tag.data.resize(static_cast<size_t>(count) * itemSize);
    const bool rational = type == TagType::Rational || type == TagType::SRational;
    for (uint32_t i = 0; rational && i < count; ++i)
        RationalOf(static_cast<const float*>(data)[i], tag.data.data() + 8 * i, type == TagType::SRational);
    if (!rational && count > 0)
        std::memcpy(tag.data.data(), data, tag.data.size());
    return true;
}

// libtiff hands rationals over as floats; a fraction is kept exact by
// reading and writing its directory entry's numbers in the file itself
// (classic TIFF, the page's own directory).
struct RawEntry {
    uint16_t tag = 0, type = 0;
    // Data that does not fit in 4 bytes lies elsewhere and value holds its offset. A rational
    // takes 8 bytes, so for those value is an offset.
    uint32_t count = 0, value = 0;
};

uint32_t FileU32(const uint8_t* p, bool big) {
    return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
               : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
uint16_t FileU16(const uint8_t* p, bool big) {
    return static_cast<uint16_t>(big ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
}
void PutFileU32(uint8_t* p, uint32_t v, bool big) {
    // Index 0 is the highest byte, put first for big-endian and last for little: 0x01020304 is
    // stored as 04 03 02 01 in a little-endian file.
    for (int i = 0; i < 4; ++i)
        p[big ? i : 3 - i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A classic directory is a 2-byte count and then 12 bytes an entry: tag, type, count, value. The
// reading function is a parameter because decoding reads the input and encoding the output. A
// short read gives an empty list, and callers then keep the values they have.
template <class ReadAt> std::vector<RawEntry> RawEntries(ReadAt readAt, uint64_t dir, bool big) {
    uint8_t count[2];
    std::vector<RawEntry> entries;
    if (readAt(dir, count, 2) != 2)
        return entries;
    const uint16_t n = FileU16(count, big);
    std::vector<uint8_t> bytes(size_t(n) * 12);
    if (readAt(dir + 2, bytes.data(), bytes.size()) != bytes.size())
        return entries;
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* e = bytes.data() + 12 * size_t(i);
        entries.push_back({FileU16(e, big), FileU16(e + 2, big), FileU32(e + 4, big), FileU32(e + 8, big)});
    }
    return entries;
}

bool IsRational(TagType type) {
    return type == TagType::Rational || type == TagType::SRational;
}

// The fractions of the page's rational tags as the file holds them.
void ExactRationals(TIFF* tif, const MemoryFile& f, std::vector<ImageTag>& tags) {
    // BigTIFF entries are longer and have 64-bit offsets, which RawEntries does not read, so those
    // tags keep the fractions RationalOf made.
    if (TIFFIsBigTIFF(tif) || f.out != nullptr)
        return;
    const bool big = TIFFIsBigEndian(tif) != 0;
    const auto readAt = [&](uint64_t at, void* out, size_t n) { return f.in.ReadAt(at, out, n); };
    for (const RawEntry& e : RawEntries(readAt, TIFFCurrentDirOffset(tif), big))
        for (ImageTag& tag : tags) {
            // Type and count must agree as well as the number. TakeTag sized the data as 8 bytes
            // an item, so an equal count keeps the copy below within it.
            if (tag.id != e.tag || !IsRational(tag.type) || uint16_t(tag.type) != e.type || tag.count != e.count)
                continue;
            std::vector<uint8_t> raw(size_t(e.count) * 8);
            // If the fraction's bytes are not all there, the approximate value stays.
            if (f.in.ReadAt(e.value, raw.data(), raw.size()) != raw.size())
                continue;
            // Each fraction is two 32-bit numbers, turned here from the file's byte order to the
            // machine's.
            for (size_t i = 0; i < 2 * size_t(e.count); ++i) {
                const uint32_t v = FileU32(raw.data() + 4 * i, big);
                std::memcpy(tag.data.data() + 4 * i, &v, 4);
            }
        }
}

void ReadTags(TIFF* tif, const MemoryFile& f, Image& image) {
    // libtiff lists only the tags it keeps as custom fields, so size, compression and the like do
    // not turn up here.
    const int n = TIFFGetTagListCount(tif);
    for (int i = 0; i < n; ++i) {
        ImageTag tag;
        if (TakeTag(tif, TIFFGetTagListEntry(tif, i), tag))
            image.tags.push_back(std::move(tag));
    }
    ExactRationals(tif, f, image.tags);
    std::sort(image.tags.begin(), image.tags.end(),
              [](const ImageTag& a, const ImageTag& b) { return a.id < b.id; });
}

int CountPages(TIFF* tif) {
    const tdir_t n = TIFFNumberOfDirectories(tif);
    return static_cast<int>(n);
}

ImageResult Open(MemoryFile& f, Tiff& tif) {
    if (!tif.get())
        return CodecFailure(f, "cannot read the TIFF header");
    return Success();
}

// What a page's samples are, in words: "32-bit floating-point".
std::string SampleKind(const Layout& l) {
    const char* kind = l.sampleFormat == SAMPLEFORMAT_IEEEFP       ? "floating-point"
                       : l.sampleFormat == SAMPLEFORMAT_INT         ? "signed integer"
                       : l.sampleFormat == SAMPLEFORMAT_COMPLEXINT  ? "complex integer"
                       : l.sampleFormat == SAMPLEFORMAT_COMPLEXIEEEFP ? "complex floating-point"
                                                                     : "unsigned integer";
    return std::to_string(l.bits) + "-bit " + kind;
}

// Samples the bitmap library has no pixels for: numbers rather than
// intensities (floating point, signed, complex) and more than 16 bits.
bool HeldByImages(const Layout& l) {
    // Samples of undefined format are taken as unsigned integers.
    return (l.sampleFormat == SAMPLEFORMAT_UINT || l.sampleFormat == SAMPLEFORMAT_VOID) && l.bits <= 16;
}

ImageResult InfoOf(const FileAccess& file, ImageInfo& info) {
    // Declared before the Tiff so that it is destroyed after it; closing still goes through this
    // object.
    MemoryFile f;
    f.in = file;
    // The m turns libtiff's memory mapping off, so input held in memory also passes through
    // ReadProc, where short reads are noticed.
    Tiff tif(f, "rm");
    ImageResult result = Open(f, tif);
    Layout l;
    if (!result || !(result = ReadLayout(tif.get(), l)))
        return result;
    info.pages = CountPages(tif.get());
    info.width = static_cast<int32_t>(l.width), info.height = static_cast<int32_t>(l.height);
    info.bitsPerPixel = l.depth;
    info.xDpi = l.xDpi, info.yDpi = l.yDpi;
    info.samplesPerPixel = l.samples;
    info.sampleKind = SampleKind(l);
    info.held = HeldByImages(l);
    // A page no image can hold still gives information, with the file's own depth: three 32-bit
    // floating-point samples are reported as 96 bits.
    if (!info.held)
        info.bitsPerPixel = l.bits * l.samples;
    return Success();
}

ImageResult DecodeOf(const FileAccess& file, int page, Image& image, const ImageProgress& progress) {
    MemoryFile f;
    f.in = file;
    Tiff tif(f, "rm");
    ImageResult result = Open(f, tif);
    if (!result)
        return result;
    // Opening already read page 0. For a later one the directory must change before ReadLayout,
    // which describes the current page.
    if (page > 0 &&
        (page >= CountPages(tif.get()) || !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(page))))
        return Fail(ImageStatus::PageNotFound, "the TIFF file has no page " + std::to_string(page + 1));
    Layout l;
    if (!(result = ReadLayout(tif.get(), l)))
        return result;
    // Checked before memory is taken. InfoOf accepts such pages, so a caller can learn why
    // decoding refuses them.
    if (!HeldByImages(l))
        return Fail(ImageStatus::NotHandled, "the TIFF page holds " + SampleKind(l) +
                                                 " samples, which no bitmap holds (1- to 16-bit unsigned "
                                                 "integer samples only)");
    // The order matters: the claim is tested against the file first, so a tiny file with a huge
    // stated size fails before Allocate.
    if (!(result = CheckClaim(tif.get(), l, file.Size())) || !(result = Allocate(image, l.width, l.height, l.depth)))
        return result;
    image.xDpi = l.xDpi, image.yDpi = l.yDpi;
    image.hasAlpha = l.depth == 32 && l.alpha;
    // Only pages read directly have 8 bits or fewer, so the photometric kind here is one of the
    // three ReadsDirectly allows for one sample.
    if (l.depth <= 8 && !(result = ReadPalette(tif.get(), l, image)))
        return result;
    result = l.direct ? ReadRows(tif.get(), f, l, image, progress) : ReadRgba(tif.get(), f, l, image);
    // Tags are read only once the pixels have been, so a failed page does not gather them.
    if (result)
        ReadTags(tif.get(), f, image);
    return result;
}

ImageResult Info(Bytes file, ImageInfo& info) {
    return InfoOf(FileAccess(file), info);
}
ImageResult InfoFile(int fd, uint64_t offset, uint64_t size, ImageInfo& info) {
    return InfoOf(FileAccess(fd, offset, size), info);
}
ImageResult Decode(Bytes file, int page, Image& image, const ImageProgress& progress) {
    return DecodeOf(FileAccess(file), page, image, progress);
}
// Strips and tiles are read as libtiff asks for them, so the file is never
// held in memory beside its pixels.
ImageResult DecodeFile(int fd, uint64_t offset, uint64_t size, int page, Image& image,
                       const ImageProgress& progress) {
    return DecodeOf(FileAccess(fd, offset, size), page, image, progress);
}

// ---- writing ----

struct Scheme {
    TiffCompression option;
    uint16_t code;
};
const Scheme kSchemes[] = {
    {TiffCompression::None, COMPRESSION_NONE},
    {TiffCompression::Lzw, COMPRESSION_LZW},
    {TiffCompression::Deflate, COMPRESSION_ADOBE_DEFLATE},
    {TiffCompression::PackBits, COMPRESSION_PACKBITS},
    {TiffCompression::Jpeg, COMPRESSION_JPEG},
    {TiffCompression::G3, COMPRESSION_CCITTFAX3},
    {TiffCompression::G4, COMPRESSION_CCITTFAX4},
};

uint16_t SchemeCode(TiffCompression c) {
    for (const Scheme& s : kSchemes)
        if (s.option == c)
            return s.code;
    // An option missing from the table is written uncompressed.
    return COMPRESSION_NONE;
}

bool GrayImage(const Image& image) {
    return image.bitsPerPixel <= 8 && IsGrayRamp(image.palette, image.bitsPerPixel);
}

// The depth written for the compression asked: JPEG takes 8-bit gray and
// 24 bits, the fax schemes one bit.
ImageResult FitCompression(const Image& source, TiffCompression c, Image& widened, const Image*& use) {
    // On success use points either to the source or to the widened copy, so the caller must keep
    // both alive while it writes.
    if (c == TiffCompression::G3 || c == TiffCompression::G4) {
        use = &source;
        if (source.bitsPerPixel != 1)
            return Fail(ImageStatus::NotHandled, "fax compression takes 1-bit images only");
        return Success();
    }
    if (c == TiffCompression::Jpeg) {
        // An 8-bit image whose palette is not a gray ramp goes on to 24 bits, because JPEG has no
        // palettes.
        if (source.bitsPerPixel == 8 && GrayImage(source)) {
            use = &source;
            return Success();
        }
        return FitDepth(source, {24}, false, widened, use);
    }
    // Without alpha, 32 bits is not among the depths offered, so a meaningless fourth byte is not
    // written as if it were alpha.
    return source.hasAlpha ? FitDepth(source, {1, 4, 8, 24, 32}, true, widened, use)
                           : FitDepth(source, {1, 4, 8, 24}, true, widened, use);
}

void SetColourMap(TIFF* tif, const Image& image) {
    const size_t n = size_t(1) << image.bitsPerPixel;
    // libtiff copies 2^bits entries from each array, so they have full length even when the
    // palette is shorter; the entries left over are black.
    std::vector<uint16_t> r(n, 0), g(n, 0), b(n, 0);
    for (size_t i = 0; i < image.palette.size() && i < n; ++i) {
        // Spreads 8 bits over 16, so that 255 becomes 65535. ReadPalette keeps the high byte and
        // gets the same value back: 18 * 257 is 0x1212, and its high byte is 18.
        r[i] = uint16_t(image.palette[i].red * 257);
        g[i] = uint16_t(image.palette[i].green * 257);
        b[i] = uint16_t(image.palette[i].blue * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
}

void SetStructure(TIFF* tif, const Image& image, const ImageOptions& options) {
    const int bits = image.bitsPerPixel;
    const uint16_t samples = bits <= 8 ? 1 : bits == 24 ? 3 : 4;
    const uint16_t compression = SchemeCode(options.tiffCompression);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bits <= 8 ? bits : 8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Must come before the JPEG and predictor tags below, which libtiff knows only once their
    // codec is chosen. The bit depth set above is likewise needed by the colour map.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    // Colour JPEG is stored as YCbCr, while the rows are handed over as RGB; the colour mode set
    // further down makes libtiff convert them.
    const bool jpegColour = compression == COMPRESSION_JPEG && samples == 3;
    uint16_t photometric = bits > 8           ? PHOTOMETRIC_RGB
                           : GrayImage(image) ? PHOTOMETRIC_MINISBLACK
                                              : PHOTOMETRIC_PALETTE;
    if (jpegColour)
        photometric = PHOTOMETRIC_YCBCR;
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    if (photometric == PHOTOMETRIC_PALETTE)
        SetColourMap(tif, image);
    if (samples == 4) {
        // RGB accounts for three samples, so the fourth has to be declared: alpha that the colours
        // are not multiplied by.
        const uint16_t kind = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    if (compression == COMPRESSION_JPEG) {
        // Turns the factor, where low means good, into libtiff's quality from 0 to 100: 2 gives
        // 100, 128 gives 50 and 255 gives 0.
        TIFFSetField(
            tif, TIFFTAG_JPEGQUALITY,
            static_cast<int>(std::lround((255 - std::clamp(options.jpegFactor, 2, 255)) * 100.0 / 253)));
        if (jpegColour)
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE) {
        // Unless the caller chooses, samples of 8 bits are stored as differences from the pixel to
        // the left, which tends to pack better. Smaller samples get 1, no prediction.
        const int predictor = options.tiffPredictor > 0 ? options.tiffPredictor : bits >= 8 ? 2 : 1;
        TIFFSetField(tif, TIFFTAG_PREDICTOR, static_cast<uint16_t>(predictor));
    }
    // Strips of about 64 KiB, a multiple of 16 rows for JPEG's sampling.
    const size_t stride = std::max<size_t>(1, (static_cast<size_t>(image.width) * bits + 7) / 8);
    // For 1000 pixels of 24 bits the stride is 3000, 65536 / 3000 is 21, and that rounds up to 32
    // rows. Rows over 64 KiB would give 0, which the lower bound lifts to 16.
    const auto rows =
        static_cast<uint32_t>(std::clamp<size_t>((65536 / stride + 15) / 16 * 16, 16, 1u << 20));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
    // An unknown resolution is 0 and is left out.
    if (image.xDpi > 0 && image.yDpi > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(image.xDpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(image.yDpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
}

// Tags the writer sets itself from the image; a custom tag may not name them.
bool StructureTag(uint16_t id) {
    static const uint16_t kTags[] = {254, 255, 256, 257, 258, 259, 262, 266, 273, 274,
                                     277, 278, 279, 282, 283, 284, 296, 317, 320, 322,
                                     323, 324, 325, 330, 338, 339, 347, 530, 532};
    return std::find(std::begin(kTags), std::end(kTags), id) != std::end(kTags);
}

ImageResult CheckTag(const ImageTag& tag) {
    const size_t itemSize = TagTypeSize(tag.type);
    if (itemSize == 0)
        return Fail(ImageStatus::NotHandled, "tag " + std::to_string(tag.id) + " has an unknown type");
    // Later code reads count items from the data without further checks, so the two must agree
    // here. An empty tag is refused as well, which lets the text check below look at the last
    // byte.
    if (tag.count == 0 || tag.data.size() != static_cast<size_t>(tag.count) * itemSize)
        return Fail(ImageStatus::NotHandled,
                    "tag " + std::to_string(tag.id) + "'s data does not match its count");
    if (tag.type == TagType::Ascii && tag.data.back() != 0)
        return Fail(ImageStatus::NotHandled,
                    "tag " + std::to_string(tag.id) + "'s text has no terminating zero");
    return Success();
}

// The resolution is the caller's to give; the rest of the structure comes
// from the image.
bool ResolutionTag(uint16_t id) {
    return id == TIFFTAG_XRESOLUTION || id == TIFFTAG_YRESOLUTION || id == TIFFTAG_RESOLUTIONUNIT;
}

// Registers the tag with its type when libtiff does not know it, so that it
// is written with the count given.
const TIFFField* Register(TIFF* tif, const ImageTag& tag) {
    // Static because libtiff keeps the pointer for as long as the file is open, and not const
    // because the field structure takes a plain char pointer.
    static char kName[] = "CustomTag";
    if (const TIFFField* known = TIFFFindField(tif, tag.id, TIFF_ANY))
        return known;
    // The variable count on both sides, with the pass-count flag at the end, makes libtiff expect
    // a 32-bit count and a pointer, the form SetTag then uses.
    const TIFFFieldInfo info = {
        tag.id, TIFF_VARIABLE2, TIFF_VARIABLE2, static_cast<TIFFDataType>(tag.type), FIELD_CUSTOM, 1,
        1,      kName};
    if (TIFFMergeFieldInfo(tif, &info, 1) != 0)
        return nullptr;
    return TIFFFindField(tif, tag.id, TIFF_ANY);
}

bool SetTag(TIFF* tif, const ImageTag& tag) {
    const TIFFField* field = Register(tif, tag);
    // A tag libtiff knows keeps its own type. Data of another type would be misread, so it is
    // refused instead.
    if (!field || static_cast<TagType>(TIFFFieldDataType(field)) != tag.type)
        return false;
    std::vector<float> rationals;
    const void* data = tag.data.data();
    // libtiff takes rationals as floats, which can lose digits; WriteExactRationals puts the exact
    // numbers back once the file is closed. A zero denominator is passed as 0.
    if (tag.type == TagType::Rational || tag.type == TagType::SRational) {
        for (uint32_t i = 0; i < tag.count; ++i) {
            uint32_t n = 0, d = 0;
            std::memcpy(&n, tag.data.data() + 8 * i, 4);
            std::memcpy(&d, tag.data.data() + 8 * i + 4, 4);
            const double num = tag.type == TagType::SRational ? double(static_cast<int32_t>(n)) : double(n);
            rationals.push_back(d ? static_cast<float>(num / d) : 0.0f);
        }
        // Taken after the loop, since growing the vector can move its data.
        data = rationals.data();
    }
    // Fields without a count are written only when they are text, whose end the zero byte marks.
    if (!TIFFFieldPassCount(field))
        return tag.type == TagType::Ascii &&
               TIFFSetField(tif, tag.id, reinterpret_cast<const char*>(data)) == 1;
    if (TIFFFieldWriteCount(field) == TIFF_VARIABLE2)
        return TIFFSetField(tif, tag.id, tag.count, data) == 1;
    // These fields take a 16-bit count, and a larger one would be cut.
    if (tag.count > 0xFFFF)
        return false;
    return TIFFSetField(tif, tag.id, static_cast<uint16_t>(tag.count), data) == 1;
}

// A resolution tag of the caller's, over the one the image's own gave: one
// rational (282, 283) or one short (296).
bool SetResolution(TIFF* tif, const ImageTag& tag) {
    // The unit is handed over as a plain value, not as a count and pointer, so it cannot go
    // through SetTag.
    if (tag.id == TIFFTAG_RESOLUTIONUNIT) {
        uint16_t unit = 0;
        if (tag.type != TagType::Short || tag.count != 1)
            return false;
        std::memcpy(&unit, tag.data.data(), 2);
        return TIFFSetField(tif, tag.id, unit) == 1;
    }
    if (tag.type != TagType::Rational || tag.count != 1)
        return false;
    uint32_t n = 0, d = 0;
    std::memcpy(&n, tag.data.data(), 4);
    std::memcpy(&d, tag.data.data() + 4, 4);
    // Unlike SetTag, which writes 0 for a zero denominator, this refuses it, as a resolution would
    // have no meaning.
    return d != 0 && TIFFSetField(tif, tag.id, static_cast<float>(double(n) / d)) == 1;
}

// The caller's tags; those the writer makes from the image itself are
// passed over, and the result's message (a warning on success) names them.
ImageResult SetTags(TIFF* tif, const Image& image) {
    std::string passed;
    for (const ImageTag& tag : image.tags) {
        // The first tag that fails ends the encoding; only tags the image itself decides are
        // skipped with a warning.
        ImageResult result = CheckTag(tag);
        if (!result)
            return result;
        if (StructureTag(tag.id) && !ResolutionTag(tag.id)) {
            passed += (passed.empty() ? "" : ", ") + std::to_string(tag.id);
            continue;
        }
        if (ResolutionTag(tag.id)) {
            if (!SetResolution(tif, tag))
                return Fail(ImageStatus::NotHandled,
                            "tag " + std::to_string(tag.id) + " cannot be written with its type");
            continue;
        }
        if (!SetTag(tif, tag))
            return Fail(ImageStatus::NotHandled,
                        "tag " + std::to_string(tag.id) + " cannot be written with its type");
    }
    ImageResult result = Success();
    // A comma means more than one number, so the text reads "tags 256, 257 passed over" or "tag
    // 256 passed over".
    if (!passed.empty())
        result.message = "tag" + std::string(passed.find(',') != std::string::npos ? "s " : " ") + passed +
                         " passed over: written from the image itself";
    return result;
}

// The caller's fractions over the ones libtiff made from floats, in the
// first directory of the file just written.
bool WriteExactRationals(ImageWriter& out, const Image& image) {
    const bool any = std::any_of(image.tags.begin(), image.tags.end(),
                                 [](const ImageTag& t) { return IsRational(t.type); });
    uint8_t header[8];
    // With no rational tag there is nothing to correct. If the header cannot be read back, the
    // file stands with libtiff's fractions and that is not counted as a failure.
    if (!any || out.ReadAt(0, header, 8) != 8)
        return true;
    const bool big = header[0] == 'M';
    if (FileU16(header + 2, big) != 42)
        return true;
    const auto readAt = [&](uint64_t at, void* data, size_t n) { return out.ReadAt(at, data, n); };
    const uint64_t end = out.Size();
    // The header's second 4 bytes give the offset of the first directory, the only one Encode
    // writes.
    for (const RawEntry& e : RawEntries(readAt, FileU32(header + 4, big), big))
        for (const ImageTag& tag : image.tags) {
            // The last test skips tags that SetTags passed over, whose caller's values must not
            // reach the file, but lets the resolution tags through, for which both functions are
            // true.
            if (tag.id != e.tag || !IsRational(tag.type) || uint16_t(tag.type) != e.type || tag.count != e.count ||
                StructureTag(tag.id) != ResolutionTag(tag.id))
                continue;
            std::vector<uint8_t> raw(size_t(e.count) * 8);
            for (size_t i = 0; i < 2 * size_t(e.count); ++i) {
                uint32_t v = 0;
                std::memcpy(&v, tag.data.data() + 4 * i, 4);
                PutFileU32(raw.data() + 4 * i, v, big);
            }
            if (!out.Seek(e.value) || !out.Write(raw.data(), raw.size()))
                return false;
        }
    // Puts the writer back at the end, so that whatever follows does not land inside the file.
    return out.Seek(end);
}

void ToFileRow(const Image& image, int32_t y, std::vector<uint8_t>& row) {
    const uint8_t* in = image.Row(y);
    const int bits = image.bitsPerPixel;
    if (bits <= 8) {
        // Encode sizes the row to the pixel bytes alone, so padding at the end of an image row is
        // not copied.
        std::memcpy(row.data(), in, row.size());
        return;
    }
    // Only 24 and 32 bits come here, since FitCompression offers nothing else above 8.
    SwapRedBlue(in, row.data(), static_cast<size_t>(image.width), bits / 8);
}

ImageResult Encode(const Image& source, const ImageOptions& options, ImageWriter& out) {
    Image widened;
    const Image* image = nullptr;
    ImageResult result = FitCompression(source, options.tiffCompression, widened, image);
    if (!result)
        return result;
    MemoryFile f;
    f.out = &out;
    // This mode writes classic TIFF, which the limit in WriteProc and the header test in
    // WriteExactRationals count on.
    Tiff tif(f, "w");
    if (!tif.get())
        return Fail(ImageStatus::WriteError, f.error.empty() ? "cannot start the TIFF file" : f.error);
    // The structure goes first so that the caller's resolution tags, set next, replace the image's
    // own. Both must be in place before the first row is written.
    SetStructure(tif.get(), *image, options);
    if (!(result = SetTags(tif.get(), *image)))
        return result;
    // On success the message names the tags passed over; it is kept to be returned with the final
    // result.
    const std::string warning = result.message;
    std::vector<uint8_t> row((static_cast<size_t>(image->width) * image->bitsPerPixel + 7) / 8);
    RowBands bands(options.progress, image->height, image->Stride());
    for (int32_t y = 0; y < image->height; ++y) {
        ToFileRow(*image, y, row);
        if (TIFFWriteScanline(tif.get(), row.data(), static_cast<uint32_t>(y), 0) < 0)
            return Fail(ImageStatus::WriteError, f.error.empty() ? "cannot write the TIFF rows" : f.error);
        if (!bands.Reached(y + 1))
            return RowBands::Stopped();
    }
    // Closing writes the directory. The stored error is tested too, because a failure inside
    // TIFFClose itself has no other way to show.
    if (!tif.Close() || !f.error.empty())
        return Fail(ImageStatus::WriteError, f.error.empty() ? "cannot finish the TIFF file" : f.error);
    if (!WriteExactRationals(out, *image))
        return Fail(ImageStatus::WriteError, out.error.empty() ? "cannot finish the TIFF file" : out.error);
    ImageResult done = Success();
    done.message = warning;
    return done;
}

} // namespace

ImageResult TiffTags(const FileAccess& file, int page, std::vector<ImageTag>& tags) {
    MemoryFile f;
    f.in = file;
    Tiff tif(f, "rm");
    ImageResult result = Open(f, tif);
    if (!result)
        return result;
    // Opening read the first page's directory; a later page is found by
    // following the chain of directories as far as it, no further.
    if (page > 0 && !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(page)))
        return Fail(ImageStatus::PageNotFound, "the TIFF file has no page " + std::to_string(page + 1));
    // ReadTags fills an Image, so an empty one carries the list. The caller's vector changes only
    // on success.
    Image holder;
    ReadTags(tif.get(), f, holder);
    tags = std::move(holder.tags);
    return Success();
}

// Both file functions are given, so TIFF can be examined and decoded through a descriptor without
// loading the file first.
const ImageDriver kTiffDriver = {ImageFormat::Tiff, "TIFF",  "tif;tiff", Probe, Info, Decode, Encode,
                                 DecodeFile,        InfoFile};

} // namespace plat::codec
