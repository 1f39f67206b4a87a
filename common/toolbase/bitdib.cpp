// The bitmap library's DIB exchange, image creation, pixels, information,
// drawing on device contexts and scanner acquisition.
#include "BitKit.h"

#include <toolbase/CallerInstance.h>

#include <platform/base/GlobalMemory.h>
#include <platform/base/LargeMemory.h>
#include <platform/gdi/Gdi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace toolbase::bitkit {

// A count of 0 in the header means the full table of the depth: 16 entries at 4 bits, none above 8
// bits. A count that is given comes back as it is, so callers check it against the depth and ask
// only for 8 bits or fewer.
size_t DibColourEntries(const plat::BITMAPINFOHEADER& header) {
    if (header.biClrUsed != 0)
        return header.biClrUsed;
    return header.biBitCount <= 8 ? size_t(1) << header.biBitCount : 0;
}

namespace {

// An inch is 0.0254 metres: 96 dpi gives 3779.5, stored as 3780, and DpiOf turns that back into
// 96.012. Zero stands for an unknown resolution in both directions.
int32_t PelsPerMetre(double dpi) {
    return dpi > 0 ? static_cast<int32_t>(std::lround(dpi / 0.0254)) : 0;
}

double DpiOf(int32_t pelsPerMetre) {
    return pelsPerMetre > 0 ? pelsPerMetre * 0.0254 : 0;
}

// The shift and width of a colour mask's bits.
void MaskShape(uint32_t mask, int& shift, int& width) {
    shift = 0;
    width = 0;
    // Without this return the first loop would never end, as a zero mask has no set bit to stop
    // at.
    if (mask == 0)
        return;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    // Counts the run of set bits: 0x03E0 gives shift 5 and width 5.
    while (mask & 1u) {
        mask >>= 1;
        ++width;
    }
}

uint8_t Channel(uint32_t pixel, uint32_t mask) {
    int shift, width;
    MaskShape(mask, shift, width);
    // A colour without a mask reads as 0; going on would divide by a top of 0.
    if (width == 0)
        return 0;
    const uint32_t v = (pixel & mask) >> shift;
    const uint32_t top = (1u << width) - 1;
    // Scales to 0..255 with rounding, so a full channel becomes 255 at any width. For 5 bits, 31
    // gives 255 and 16 gives (4080 + 15) / 31 = 132.
    return static_cast<uint8_t>((v * 255 + top / 2) / top);
}

// Masked 16- or 32-bit pixels into 24-bit (or 32-bit with alpha) rows.
void UnpackMasked(const uint8_t* in, size_t inStride, int bits, const uint32_t masks[3], plat::Image& image,
                  bool topDown) {
    // Writes three bytes a pixel, so the image must already be set to 24 bits with its pixel block
    // sized. The masks come in the order red, green, blue, while the bytes go out blue first.
    for (int32_t r = 0; r < image.height; ++r) {
        // The image keeps its bottom row first, as a bottom-up DIB does; a top-down source is
        // therefore read from its last row back.
        const uint8_t* src = in + static_cast<size_t>(topDown ? image.height - 1 - r : r) * inStride;
        uint8_t* dst = image.bits.data() + static_cast<size_t>(r) * image.Stride();
        for (int32_t x = 0; x < image.width; ++x) {
            uint32_t p = 0;
            // Copies 2 or 4 bytes into a cleared value: a 16-bit pixel leaves the upper half 0,
            // and the source needs no alignment.
            std::memcpy(&p, src + static_cast<size_t>(x) * (bits / 8), bits / 8);
            uint8_t* q = dst + static_cast<size_t>(x) * 3;
            q[0] = Channel(p, masks[2]);
            q[1] = Channel(p, masks[1]);
            q[2] = Channel(p, masks[0]);
        }
    }
}

} // namespace

size_t WriteDibHeader(const plat::Image& image, uint8_t* p) {
    // The same count that ImageToDib uses to size its block, so the two must change together. The
    // caller provides room for the header and 4 bytes for each entry.
    const size_t entries = image.bitsPerPixel <= 8 ? image.palette.size() : 0;
    plat::BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = image.width;
    // A positive height declares the rows bottom-up, which is how the image holds them, so the
    // pixels can follow without reordering.
    h.biHeight = image.height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<plat::WORD>(image.bitsPerPixel);
    h.biCompression = plat::BI_RGB;
    h.biSizeImage = static_cast<plat::DWORD>(image.Stride() * static_cast<size_t>(image.height));
    h.biXPelsPerMeter = PelsPerMetre(image.xDpi);
    h.biYPelsPerMeter = PelsPerMetre(image.yDpi);
    h.biClrUsed = static_cast<plat::DWORD>(entries);
    std::memcpy(p, &h, sizeof h);
    for (size_t i = 0; i < entries; ++i) {
        const plat::PaletteEntry& e = image.palette[i];
        const uint8_t quad[4] = {e.blue, e.green, e.red, 0};
        std::memcpy(p + sizeof h + 4 * i, quad, 4);
    }
    return sizeof h + 4 * entries;
}

plat::HGLOBAL ImageToDib(const plat::Image& image) {
    const size_t entries = image.bitsPerPixel <= 8 ? image.palette.size() : 0;
    const size_t bitsSize = image.Stride() * static_cast<size_t>(image.height);
    // Header, table and padded rows in one piece. An 8-bit image of 10 by 2 with 256 colours takes
    // 40 + 1024 + 2 * 12 = 1088 bytes. The block goes to the caller, who owns it.
    const size_t total = sizeof(plat::BITMAPINFOHEADER) + 4 * entries + bitsSize;
    plat::HGLOBAL block = plat::GlobalAlloc(plat::GMEM_MOVEABLE, total);
    if (block == nullptr)
        return nullptr;
    auto* p = static_cast<uint8_t*>(plat::GlobalLock(block));
    const size_t header = WriteDibHeader(image, p);
    if (bitsSize > 0)
        std::memcpy(p + header, image.Pixels(), bitsSize);
    plat::GlobalUnlock(block);
    return block;
}

int DibToImage(const plat::BITMAPINFOHEADER* dib, size_t size, plat::Image& image, std::string& error) {
    // Longer headers pass too: the colour table is looked for after biSize bytes, not after 40.
    // The caller's image is assigned only in the last step, so every refusal leaves it as it was.
    if (dib == nullptr || dib->biSize < sizeof(plat::BITMAPINFOHEADER)) {
        error = "the DIB header is not a 40-byte header";
        return kBadParameter;
    }
    const plat::BITMAPINFOHEADER& h = *dib;
    const int bits = h.biBitCount;
    const bool known = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const bool masked = h.biCompression == plat::BI_BITFIELDS && (bits == 16 || bits == 32);
    if (!known || !(h.biCompression == plat::BI_RGB || masked)) {
        error = "the DIB is compressed or of an unknown depth";
        return kBadParameter;
    }
    // Keeps the table to 2, 16 or 256 entries before its size is used to find the pixels.
    if (bits <= 8 && h.biClrUsed > (1u << bits)) {
        error = "the DIB's colour table is longer than its depth allows";
        return kBadParameter;
    }
    const int64_t width = h.biWidth;
    const bool topDown = h.biHeight < 0;
    // Widened before the sign is turned, because the most negative 32-bit height has no positive
    // 32-bit counterpart.
    const int64_t height = topDown ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    if (width <= 0 || height <= 0) {
        error = "the DIB has no pixels";
        return kBadParameter;
    }
    const size_t entries = bits <= 8 ? DibColourEntries(h) : 0;
    const size_t maskBytes = masked ? 12 : 0;
    // Where the pixels start: with a 40-byte header, 1064 for 8 bits and a full table, 52 for
    // masked pixels, whose three masks take 12 bytes.
    const size_t offset = h.biSize + maskBytes + 4 * entries;
    // The width is capped only so that the cast fits 32 bits. The cap lies above the limit tested
    // next, so a stride from a capped width is never used.
    const size_t stride =
        plat::Image::StrideOf(static_cast<int32_t>(std::min<int64_t>(width, 1 << 21)), bits);
    if (width > (1 << 20) || height > (1 << 20)) {
        error = "the DIB is too large";
        return kMemory;
    }
    // Checked only when the caller knows the length. A 24-bit picture of 3 by 2 has rows of 12
    // bytes and needs 40 + 24 = 64 bytes in all.
    if (size != 0 && offset + stride * static_cast<size_t>(height) > size) {
        error = "the DIB's bits end before its rows do";
        return kShortData;
    }
    const auto* base = reinterpret_cast<const uint8_t*>(dib);
    plat::Image out;
    out.width = static_cast<int32_t>(width);
    out.height = static_cast<int32_t>(height);
    const bool plain16 = bits == 16 && !masked;
    // The 5-5-5 layout that an uncompressed 16-bit DIB implies; a masked DIB replaces it with its
    // own masks.
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (masked)
        std::memcpy(masks, base + h.biSize, 12);
    // True when the pixels already lie as the image stores them, so whole rows can be copied.
    // Other layouts, such as 5-6-5 or masked 32 bits, become 24 bits, and a fourth byte is lost
    // with them.
    const bool keep = bits <= 8 || bits == 24 || plain16 || (bits == 32 && !masked) ||
                      (bits == 16 && masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F);
    out.bitsPerPixel = keep ? bits : 24;
    // A failed allocation becomes a kit code here, which callers such as ConvertFromDIB map and
    // report.
    try {
        const size_t bytes = out.Stride() * static_cast<size_t>(height);
        plat::ReserveLarge(out.bits, bytes);
        out.bits.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        error = "out of memory for the DIB's pixels";
        return kMemory;
    }
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* q = base + h.biSize + 4 * i;
        out.palette.push_back({q[0], q[1], q[2], 0});
    }
    const uint8_t* in = base + offset;
    if (keep) {
        // One stride serves both sides because width and depth are unchanged. The other branch
        // needs two: 3 pixels of 16 bits fill 8 bytes a row, and 12 once they are 24 bits.
        for (int64_t r = 0; r < height; ++r)
            std::memcpy(out.bits.data() + static_cast<size_t>(r) * stride,
                        in + static_cast<size_t>(topDown ? height - 1 - r : r) * stride, stride);
    } else {
        UnpackMasked(in, stride, bits, masks, out, topDown);
    }
    // The fourth byte of an uncompressed 32-bit pixel is often just 0, so the image counts as
    // having alpha only when some pixel sets it. The scan stops at the first such byte.
    if (out.bitsPerPixel == 32)
        for (size_t i = 3; i < out.bits.size() && !out.hasAlpha; i += 4)
            out.hasAlpha = out.bits[i] != 0;
    out.xDpi = DpiOf(h.biXPelsPerMeter);
    out.yDpi = DpiOf(h.biYPelsPerMeter);
    image = std::move(out);
    return kOk;
}

int DibHeaderToImage(const plat::BITMAPINFOHEADER* dib, plat::Image& image, std::string& error) {
    if (dib == nullptr || dib->biSize < sizeof(plat::BITMAPINFOHEADER)) {
        error = "the DIB header is not a 40-byte header";
        return kBadParameter;
    }
    const plat::BITMAPINFOHEADER& h = *dib;
    const int bits = h.biBitCount;
    // The refusals match DibToImage, less the 16-bit, 32-bit and masked forms. No masks can
    // therefore lie between the header and the colour table.
    if (!(bits == 1 || bits == 4 || bits == 8 || bits == 24) || h.biCompression != plat::BI_RGB) {
        error = "the rows are compressed or of a depth not written a row at a time";
        return kBadParameter;
    }
    if (bits <= 8 && h.biClrUsed > (1u << bits)) {
        error = "the DIB's colour table is longer than its depth allows";
        return kBadParameter;
    }
    // The image keeps only the size of the height. Whoever supplies the rows has to take their
    // order from the sign in the header.
    const int64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    if (h.biWidth <= 0 || height <= 0 || h.biWidth > (1 << 20) || height > (1 << 20)) {
        error = h.biWidth <= 0 || height <= 0 ? "the DIB has no pixels" : "the DIB is too large";
        return h.biWidth <= 0 || height <= 0 ? kBadParameter : kMemory;
    }
    // The pixel block stays empty; only the description is filled in.
    plat::Image out;
    out.width = h.biWidth;
    out.height = static_cast<int32_t>(height);
    out.bitsPerPixel = bits;
    const auto* colours = reinterpret_cast<const uint8_t*>(dib) + h.biSize;
    const size_t entries = bits <= 8 ? DibColourEntries(h) : 0;
    for (size_t i = 0; i < entries; ++i)
        out.palette.push_back({colours[4 * i], colours[4 * i + 1], colours[4 * i + 2], 0});
    out.xDpi = DpiOf(h.biXPelsPerMeter);
    out.yDpi = DpiOf(h.biYPelsPerMeter);
    image = std::move(out);
    return kOk;
}

} // namespace toolbase::bitkit

using namespace toolbase::bitkit;

namespace {

// Holds a record's lock for an operation.
using Guard = std::lock_guard<std::recursive_mutex>;

uint32_t ColourRef(const plat::PaletteEntry& e) {
    // Red goes in the lowest byte: red 255, green 128, blue 0 gives 0x000080FF.
    return uint32_t(e.red) | uint32_t(e.green) << 8 | uint32_t(e.blue) << 16;
}

// The palette index nearest to a colour (squared distance, first wins).
unsigned NearestIndex(const std::vector<plat::PaletteEntry>& palette, uint8_t r, uint8_t g, uint8_t b) {
    unsigned best = 0;
    // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry always
    // replaces it. An empty palette answers index 0.
    int bestDistance = 1 << 30;
    for (size_t i = 0; i < palette.size(); ++i) {
        const int dr = palette[i].red - r, dg = palette[i].green - g, db = palette[i].blue - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<unsigned>(i);
        }
    }
    return best;
}

// Gives a decoded image a new handle: the last step of every call that makes
// an image from pixels in memory.
HVBitLib::RETVAL AdoptImage(HVBitLib& lib, std::unique_ptr<plat::Image> image, HVBitLib::HIMAGE* out) {
    // The image is handed in by unique_ptr, so it is freed when no record can be had, and the
    // caller's handle is then left unwritten. The new record starts with a reference count of 1.
    HVBitLib::Record* record = lib.NewRecord();
    if (record == nullptr) {
        BL_REPORT(lib, HVBitLib::BL_NO_MEMORY, nullptr);
        return HVBitLib::BL_NO_MEMORY;
    }
    record->image = std::move(image);
    *out = HandleOf(record);
    return HVBitLib::BL_OK;
}

} // namespace

// ---- creation ----

HVBitLib::RETVAL HVBitLib::Create(HIMAGE* out, int width, int height, int bitsPerPixel,
                                  plat::RGBQUAD* palette) {
    if (out == nullptr) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    const int bits = bitsPerPixel;
    if (width <= 0 || height <= 0 ||
        !(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) {
        BL_REPORT(*this, BL_BAD_PARAMETER, "the size or depth of the new image is refused");
        return BL_BAD_PARAMETER;
    }
    auto image = std::make_unique<plat::Image>();
    image->width = width;
    image->height = height;
    image->bitsPerPixel = bits;
    const plat::ImageResult size = plat::ImageResult{};
    (void)size;
    // Computed in 64 bits so that the product can be compared with the limits below before
    // anything is allocated.
    const uint64_t bytes = plat::Image::StrideOf(width, bits) * static_cast<uint64_t>(height);
    if (width > (1 << 20) || height > (1 << 20) || bytes >= (uint64_t(1) << 32) ||
        bytes > plat::ImageMemoryLimit()) {
        BL_REPORT(*this, BL_NO_MEMORY, "the new image is larger than the image memory allows");
        return BL_NO_MEMORY;
    }
    try {
        // Zeroed pixels are black above 8 bits and index 0 below, which is black in the grey ramp
        // but is the first colour of a caller's palette.
        image->bits.assign(static_cast<size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
        BL_REPORT(*this, BL_NO_MEMORY, nullptr);
        return BL_NO_MEMORY;
    }
    // A caller's palette must hold all the colours of the depth, 16 for 4 bits, since that many
    // are read.
    if (bits <= 8) {
        const size_t n = size_t(1) << bits;
        for (size_t i = 0; i < n; ++i) {
            if (palette != nullptr) {
                image->palette.push_back({palette[i].rgbBlue, palette[i].rgbGreen, palette[i].rgbRed, 0});
            } else {
                // An even ramp from black to white: 0 and 255 at 1 bit, steps of 17 at 4 bits
                // (index 5 gives 85), the index itself at 8 bits.
                const auto v = static_cast<uint8_t>(i * 255 / (n - 1));
                image->palette.push_back({v, v, v, 0});
            }
        }
    }
    return AdoptImage(*this, std::move(image), out);
}

HVBitLib::RETVAL HVBitLib::CreateFromHandle(HIMAGE source, HIMAGE* out) {
    Record* from = Lookup(source);
    if (from == nullptr || out == nullptr) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    std::unique_ptr<plat::Image> copy;
    {
        // The source stays locked only while it is copied; the new record is made after the lock
        // is gone. The copy shares nothing with the source's record.
        Guard guard(from->lock);
        plat::Image* image = DecodedForm(*from);
        if (image == nullptr) {
            BL_REPORT(*this, BL_BAD_FILE, "the source image's DIB cannot be read");
            return BL_BAD_FILE;
        }
        try {
            copy = std::make_unique<plat::Image>(*image);
        } catch (const std::bad_alloc&) {
            BL_REPORT(*this, BL_NO_MEMORY, nullptr);
            return BL_NO_MEMORY;
        }
    }
    return AdoptImage(*this, std::move(copy), out);
}

HVBitLib::RETVAL HVBitLib::ConvertFromDIB(plat::BITMAPINFOHEADER* dib, HIMAGE* out) {
    if (dib == nullptr || out == nullptr) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    auto image = std::make_unique<plat::Image>();
    std::string error;
    // A size of 0 skips the length check, so the caller vouches that all rows follow the header.
    // The DIB is only read and remains the caller's.
    const int code = DibToImage(dib, 0, *image, error);
    if (code != kOk) {
        const RETVAL result = MapKitCode(code);
        BL_REPORT(*this, result, error.c_str());
        return result;
    }
    return AdoptImage(*this, std::move(image), out);
}

HVBitLib::RETVAL HVBitLib::ChangeFromDIB(void* globalDib, HIMAGE* out) {
    if (globalDib == nullptr || out == nullptr) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    auto block = static_cast<plat::HGLOBAL>(globalDib);
    // The block stays locked for as long as the record holds it, which keeps dibPtr valid.
    // ChangeToDIB undoes this lock when it hands the block back.
    void* p = plat::GlobalLock(block);
    if (p == nullptr) {
        BL_REPORT(*this, BL_BAD_PARAMETER, "the DIB is not a movable block");
        return BL_BAD_PARAMETER;
    }
    Record* record = NewRecord();
    if (record == nullptr) {
        // The block was not taken over, so it goes back to the caller unlocked.
        plat::GlobalUnlock(block);
        BL_REPORT(*this, BL_NO_MEMORY, nullptr);
        return BL_NO_MEMORY;
    }
    // No pixel is copied or decoded here. That waits until an operation asks for the decoded form,
    // so a DIB that cannot be read shows up there, as BL_BAD_FILE from CreateFromHandle for one.
    record->dib = block;
    record->dibPtr = p;
    *out = HandleOf(record);
    return BL_OK;
}

namespace {

// A DIB of a device bitmap's pixels (24 bits, or its own depth up to 8 bits
// with its colours).
int DibOfDDB(plat::HDC dc, plat::HBITMAP bitmap, plat::Image& image, std::string& error) {
    plat::BITMAP b{};
    if (plat::GetObject(bitmap, sizeof b, &b) == 0 || b.bmWidth <= 0 || b.bmHeight <= 0) {
        error = "the device bitmap cannot be read";
        return kBadParameter;
    }
    struct {
        plat::BITMAPINFOHEADER header;
        plat::RGBQUAD colours[256];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = b.bmWidth;
    // Asks for bottom-up rows by a positive height, the order the image stores.
    info.header.biHeight = b.bmHeight;
    info.header.biPlanes = 1;
    // 24 bits are requested whatever the bitmap's own depth, and GetDIBits converts, so the
    // resulting image has no palette.
    info.header.biBitCount = 24;
    info.header.biCompression = plat::BI_RGB;
    plat::Image out;
    out.width = b.bmWidth;
    out.height = b.bmHeight;
    out.bitsPerPixel = 24;
    plat::ReserveLarge(out.bits, out.Stride() * static_cast<size_t>(out.height));
    out.bits.assign(out.Stride() * static_cast<size_t>(out.height), 0);
    if (plat::GetDIBits(dc, bitmap, 0, static_cast<plat::UINT>(b.bmHeight), out.bits.data(), out.bits.size(),
                        reinterpret_cast<plat::BITMAPINFO*>(&info), sizeof info, plat::DIB_RGB_COLORS) == 0) {
        error = "the device bitmap's pixels cannot be read";
        return kBadParameter;
    }
    image = std::move(out);
    return kOk;
}

} // namespace

HVBitLib::RETVAL HVBitLib::ConvertFromDDB(plat::HDC dc, plat::HBITMAP bitmap, plat::HPALETTE, HIMAGE* out) {
    if (dc == nullptr || bitmap == nullptr || out == nullptr) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    auto image = std::make_unique<plat::Image>();
    std::string error;
    // The bitmap is only read and stays with the caller; ChangeFromDDB is the call that takes it
    // over.
    const int code = DibOfDDB(dc, bitmap, *image, error);
    if (code != kOk) {
        const RETVAL result = MapKitCode(code);
        BL_REPORT(*this, result, error.c_str());
        return result;
    }
    return AdoptImage(*this, std::move(image), out);
}

HVBitLib::RETVAL HVBitLib::ChangeFromDDB(plat::HDC dc, plat::HBITMAP bitmap, plat::HPALETTE palette,
                                         HIMAGE* out) {
    if (dc == nullptr || bitmap == nullptr || out == nullptr) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    // A 24-bit section already holds the pixels as the image would: the
    // image keeps them where they are, and the section with them.
    Record* record = NewRecord();
    if (record == nullptr) {
        BL_REPORT(*this, BL_NO_MEMORY, nullptr);
        return BL_NO_MEMORY;
    }
    if (LendSection(*record, bitmap)) {
        *out = HandleOf(record);
        return BL_OK;
    }
    // The empty record is given up first, because ConvertFromDDB makes one of its own. If that
    // fails, the bitmap is not deleted and still belongs to the caller.
    DropRecord(record);
    const RETVAL result = ConvertFromDDB(dc, bitmap, palette, out);
    // The device bitmap is taken over: it goes once its pixels are the image's.
    if (result == BL_OK)
        plat::DeleteObject(bitmap);
    return result;
}

void* HVBitLib::ConvertToDIB(HIMAGE handle) const {
    Record* record = Lookup(handle);
    if (record == nullptr) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return nullptr;
    }
    Guard guard(record->lock);
    // The handle stays valid and the caller gets a block of its own. A DIB that cannot be decoded
    // and a block that cannot be allocated both end as the same null and the same report.
    plat::Image* image = DecodedForm(*record);
    plat::HGLOBAL dib = image ? ImageToDib(*image) : nullptr;
    if (dib == nullptr)
        BL_REPORT(*this, BL_NO_MEMORY, nullptr);
    return dib;
}

void* HVBitLib::ChangeToDIB(HIMAGE handle) {
    Record* record = Lookup(handle);
    if (record == nullptr) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return nullptr;
    }
    plat::HGLOBAL dib = nullptr;
    {
        Guard guard(record->lock);
        // Another holder of the handle would lose the image, since this call ends by freeing it.
        if (record->refCount != 1) {
            BL_REPORT(*this, BL_INTERNAL, "a shared image cannot be changed");
            return nullptr;
        }
        // A block that nobody has locked goes back as it is, without a copy. Its lock from
        // ChangeFromDIB is released, and the record forgets the block before FreeImage runs, so
        // the caller is its only owner.
        if (record->dib != nullptr && record->lockCount == 0) {
            dib = record->dib;
            plat::GlobalUnlock(dib);
            record->dib = nullptr;
            record->dibPtr = nullptr;
        } else {
            // An image, a section or a locked DIB is copied into a new block instead.
            plat::Image* image = DecodedForm(*record);
            dib = image ? ImageToDib(*image) : nullptr;
        }
    }
    // On failure the handle is not freed, so the caller still has the image.
    if (dib == nullptr) {
        BL_REPORT(*this, BL_NO_MEMORY, nullptr);
        return nullptr;
    }
    // Runs after the guard's scope has ended, because the mutex it holds is part of the record
    // being let go.
    FreeImage(handle);
    return dib;
}

// ---- information and pixels ----

HVBitLib::RETVAL HVBitLib::GetBitmapInfo(HIMAGE handle, _HVBITMAPINFO& info) {
    Record* record = Lookup(handle);
    if (record == nullptr) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    Guard guard(record->lock);
    // Answers from whichever form the record holds and converts nothing: the lent description of a
    // section, the decoded image, or else the header of the DIB. The last case relies on a record
    // always holding one of the three.
    if (record->image || record->section) {
        const plat::Image& image = record->section ? record->lent : *record->image;
        info.nHeight = image.height;
        info.nWidth = image.width;
        info.nBitsPerPixel = image.bitsPerPixel;
        info.nXDpi = static_cast<int>(std::lround(image.xDpi));
        info.nYDpi = static_cast<int>(std::lround(image.yDpi));
        // Capped at the largest int, since the field cannot hold a larger byte count.
        info.nImageBytes = static_cast<int>(std::min<size_t>(image.PixelBytes(), 0x7FFFFFFF));
        return BL_OK;
    }
    const auto* h = static_cast<const plat::BITMAPINFOHEADER*>(record->dibPtr);
    info.nHeight = h->biHeight;
    info.nWidth = h->biWidth;
    info.nBitsPerPixel = h->biBitCount;
    // Pixels per metre to dots per inch, rounded to a whole number: 3780 gives 96.01, so 96.
    info.nXDpi = static_cast<int>(std::lround(h->biXPelsPerMeter * 0.025400050800101603));
    info.nYDpi = static_cast<int>(std::lround(h->biYPelsPerMeter * 0.025400050800101603));
    // The bytes a row's pixels need, which the next line rounds up to a multiple of four: 3 pixels
    // of 24 bits need 9 and take 12.
    const int64_t row = (static_cast<int64_t>(h->biWidth) * h->biBitCount + 7) / 8;
    info.nImageBytes = static_cast<int>(info.nHeight * ((row + 3) / 4 * 4));
    return BL_OK;
}

uint32_t HVBitLib::GetPixelColor(HIMAGE handle, int x, int y) {
    Record* record = Lookup(handle);
    if (record == nullptr) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        // Errors share the return value with colours, as the code cast to unsigned. Colours leave
        // the top byte 0.
        return static_cast<uint32_t>(BL_BAD_PARAMETER);
    }
    Guard guard(record->lock);
    // Reading uses a section's pixels in place, so asking for a colour does not cost a copy of the
    // picture.
    const plat::Image* image = ReadForm(*record);
    if (image == nullptr || x < 0 || y < 0 || x >= image->width || y >= image->height) {
        BL_REPORT(*this, BL_OUT_OF_RANGE, nullptr);
        return static_cast<uint32_t>(BL_OUT_OF_RANGE);
    }
    const uint8_t* row = image->Row(y);
    switch (image->bitsPerPixel) {
    case 1:
    case 4:
    case 8: {
        const int bits = image->bitsPerPixel;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 5 is the low half of byte 2;
        // at 1 bit, x = 10 is byte 1 shifted right by 5.
        unsigned index = bits == 8   ? row[x]
                         : bits == 4 ? (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u
                                     : (row[x >> 3] >> (7 - (x & 7))) & 1u;
        // A palette may be shorter than the depth allows; an index past its end reads as black.
        return index < image->palette.size() ? ColourRef(image->palette[index]) : 0;
    }
    case 16: {
        const unsigned w = row[2 * x] | row[2 * x + 1] << 8;
        // Repeats the top bits at the bottom so that the range is filled: 31 becomes 255 and 16
        // becomes 132.
        const auto c = [](unsigned v) { return uint32_t((v << 3) | (v >> 2)); };
        return c((w >> 10) & 31) | c((w >> 5) & 31) << 8 | c(w & 31) << 16;
    }
    default: {
        const uint8_t* p = row + static_cast<size_t>(x) * (image->bitsPerPixel / 8);
        return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
    }
    }
}

HVBitLib::RETVAL HVBitLib::SetPixelColor(HIMAGE handle, int x, int y, uint32_t colour) {
    Record* record = Lookup(handle);
    if (record == nullptr) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    Guard guard(record->lock);
    // The handle's other holders would see the change in their picture as well.
    if (record->refCount != 1) {
        BL_REPORT(*this, BL_INTERNAL, "a shared image cannot be changed");
        return BL_INTERNAL;
    }
    // Writing needs the decoded form, not ReadForm: a record with a section first gets an image of
    // its own.
    plat::Image* image = DecodedForm(*record);
    if (image == nullptr || x < 0 || y < 0 || x >= image->width || y >= image->height) {
        BL_REPORT(*this, BL_OUT_OF_RANGE, nullptr);
        return BL_OUT_OF_RANGE;
    }
    const auto r = static_cast<uint8_t>(colour), g = static_cast<uint8_t>(colour >> 8),
               b = static_cast<uint8_t>(colour >> 16);
    uint8_t* row = image->Row(y);
    const int bits = image->bitsPerPixel;
    if (bits <= 8) {
        // The palette is not extended, so the pixel takes the nearest colour there is and may read
        // back different from the one given.
        const unsigned index = NearestIndex(image->palette, r, g, b);
        // Below 8 bits several pixels share a byte, so only this pixel's bits are replaced. At 1
        // bit, x = 2 clears 0x20 and puts the index in at bit 5.
        if (bits == 8)
            row[x] = static_cast<uint8_t>(index);
        else if (bits == 4)
            row[x >> 1] = static_cast<uint8_t>((x & 1) ? (row[x >> 1] & 0xF0) | index
                                                       : (row[x >> 1] & 0x0F) | index << 4);
        else
            row[x >> 3] =
                static_cast<uint8_t>((row[x >> 3] & ~(0x80 >> (x & 7))) | (index & 1) << (7 - (x & 7)));
    } else if (bits == 16) {
        // Keeps the upper 5 bits of each channel: 132 is stored as 16, which GetPixelColor reads
        // back as 132.
        const unsigned w = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
        row[2 * x] = static_cast<uint8_t>(w);
        row[2 * x + 1] = static_cast<uint8_t>(w >> 8);
    } else {
        uint8_t* p = row + static_cast<size_t>(x) * (bits / 8);
        // At 32 bits the fourth byte, which may carry alpha, is left as it is.
        p[0] = b, p[1] = g, p[2] = r;
    }
    return BL_OK;
}

// ---- drawing ----

namespace {

// The part of `rect` inside `clip` (either may be null: the other, or none).
bool Intersect(const RECT& rect, const RECT* clip, RECT& out) {
    // DrawOnDCHelper passes one rectangle as both rect and out. That works because each side is
    // read before it is written and no side depends on another.
    out = rect;
    if (clip != nullptr) {
        out.left = std::max(rect.left, clip->left);
        out.top = std::max(rect.top, clip->top);
        out.right = std::min(rect.right, clip->right);
        out.bottom = std::min(rect.bottom, clip->bottom);
    }
    return out.right > out.left && out.bottom > out.top;
}

} // namespace

HVBitLib::RETVAL HVBitLib::DrawOnDCHelper(HIMAGE handle, plat::HDC dc, DC_TYPE, const RECT* source,
                                          const RECT* sourceClip, const RECT* destination,
                                          const RECT* destinationClip, unsigned int rop, bool) {
    Record* record = Lookup(handle);
    // Takes no lock itself. DrawOnDC holds the record's lock around the direct call, and the
    // reduced copy it also passes is known to that call alone.
    plat::Image* image = record ? DecodedForm(*record) : nullptr;
    if (image == nullptr) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    const RECT whole{0, 0, image->width, image->height};
    // Without a source the whole image is drawn; without a destination it lands unscaled at the
    // source's own coordinates.
    RECT src = source ? *source : whole;
    const RECT dst = destination ? *destination : src;
    RECT srcVisible;
    // Having nothing visible counts as success, and the device is not touched.
    if (!Intersect(src, sourceClip, srcVisible) || !Intersect(srcVisible, &whole, srcVisible))
        return BL_OK;
    // The destination part that shows the visible source part, then clipped.
    const double sx = double(dst.right - dst.left) / std::max<long>(1, src.right - src.left);
    const double sy = double(dst.bottom - dst.top) / std::max<long>(1, src.bottom - src.top);
    // Each edge is scaled and rounded on its own from the full rectangles, so clipping the source
    // does not change the scale. With a source of 0..100 shown on 0..200, a visible part of 25..50
    // lands on 50..100.
    RECT dstPart{static_cast<plat::LONG>(std::lround(dst.left + (srcVisible.left - src.left) * sx)),
                 static_cast<plat::LONG>(std::lround(dst.top + (srcVisible.top - src.top) * sy)),
                 static_cast<plat::LONG>(std::lround(dst.left + (srcVisible.right - src.left) * sx)),
                 static_cast<plat::LONG>(std::lround(dst.top + (srcVisible.bottom - src.top) * sy))};
    // Saved so that the clip set below does not outlast the call. The destination clip only hides
    // pixels and leaves the scaling alone.
    const int saved = plat::SaveDC(dc);
    if (destinationClip != nullptr)
        plat::IntersectClipRect(dc, destinationClip->left, destinationClip->top, destinationClip->right,
                                destinationClip->bottom);
    // Room for the header and the largest colour table, 256 entries of 4 bytes. The pixels are
    // passed separately, straight from the image.
    std::vector<uint8_t> info(sizeof(plat::BITMAPINFOHEADER) + 4 * 256, 0);
    auto* h = reinterpret_cast<plat::BITMAPINFOHEADER*>(info.data());
    h->biSize = sizeof *h;
    h->biWidth = image->width;
    h->biHeight = image->height;
    h->biPlanes = 1;
    h->biBitCount = static_cast<plat::WORD>(image->bitsPerPixel);
    h->biCompression = plat::BI_RGB;
    h->biClrUsed = static_cast<plat::DWORD>(image->bitsPerPixel <= 8 ? image->palette.size() : 0);
    for (size_t i = 0; i < h->biClrUsed; ++i) {
        const plat::PaletteEntry& e = image->palette[i];
        const uint8_t quad[4] = {e.blue, e.green, e.red, 0};
        std::memcpy(info.data() + sizeof *h + 4 * i, quad, 4);
    }
    // The bits run bottom-up: the source rectangle's origin is its lower-left corner.
    const int ySrc = image->height - srcVisible.bottom;
    // The lower-left origin in numbers: in an image 100 rows high, a visible part ending at row 30
    // from the top starts at row 70 from the bottom.
    const int rows = plat::StretchDIBits(
        dc, dstPart.left, dstPart.top, dstPart.right - dstPart.left, dstPart.bottom - dstPart.top,
        srcVisible.left, ySrc, srcVisible.right - srcVisible.left, srcVisible.bottom - srcVisible.top,
        image->bits.data(), image->bits.size(), reinterpret_cast<const plat::BITMAPINFO*>(info.data()),
        info.size(), plat::DIB_RGB_COLORS, rop);
    // Restored before the result is looked at, so a failed paint also leaves the device with its
    // former clip.
    plat::RestoreDC(dc, saved);
    if (rows == 0) {
        BL_REPORT(*this, BL_UNKNOWN, "the image cannot be painted on the device");
        return BL_UNKNOWN;
    }
    return BL_OK;
}

HVBitLib::RETVAL HVBitLib::DrawOnDC(HIMAGE handle, plat::HDC dc, DC_TYPE type, plat::RGBQUAD* palette,
                                    unsigned int colorCount, const RECT* source, const RECT* sourceClip,
                                    const RECT* destination, const RECT* destinationClip, unsigned int rop) {
    Record* record = Lookup(handle);
    if (record == nullptr || dc == nullptr) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    // Held to the end of the call. CreateFromHandle locks the same record again below, which works
    // because the mutex is recursive.
    Guard guard(record->lock);
    if (palette == nullptr || colorCount == 0)
        return DrawOnDCHelper(handle, dc, type, source, sourceClip, destination, destinationClip, rop, true);
    // A device of few colours: the image is reduced to the palette first,
    // dithered as the object says, and painted from a temporary copy.
    HIMAGE copy = 0;
    RETVAL result = CreateFromHandle(handle, &copy);
    if (result != BL_OK)
        return result;
    // Some devices spread a pixel's bits over planes, so only the product gives the depth: 1 bit
    // on 4 planes is 4.
    const int depth = plat::GetDeviceCaps(dc, plat::BITSPIXEL) * plat::GetDeviceCaps(dc, plat::PLANES);
    // A device of more than 256 colours takes the image at its own depth;
    // the palette matters only for those of fewer.
    const int bits = depth <= 1 ? 1 : depth <= 4 ? 4 : depth <= 8 ? 8 : depth >= 32 ? 32 : 24;
    // Works on the copy, so the caller's image keeps its depth and colours. A 16-bit device comes
    // here with 24 bits, an 8-bit one with 8.
    result = ConvertColorDepth(copy, bits, palette, static_cast<int>(colorCount));
    if (result == BL_OK)
        result = DrawOnDCHelper(copy, dc, type, source, sourceClip, destination, destinationClip, rop, false);
    // Reached whether the reduction or the drawing failed or not, so the temporary handle does not
    // leak.
    FreeImage(copy);
    return result;
}

// ---- scanners ----

HVBitLib::RETVAL HVBitLib::GetTWAINInfo(_HVTWAININFO& info) const {
    // A caller without an instance gets BL_INTERNAL with nothing reported, and the structure is
    // left unwritten.
    if (HVGetCallerInstancePtr() == nullptr)
        return BL_INTERNAL;
    // No scanner source exists on this platform.
    info.bAvailable = 0;
    return BL_OK;
}

HVBitLib::RETVAL HVBitLib::AcquireFromTWAIN(HIMAGE* out) {
    if (out == nullptr) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    if (HVGetCallerInstancePtr() == nullptr)
        return BL_INTERNAL;
    // Even a well-formed call ends here with an error and no handle written, in line with
    // GetTWAINInfo answering that no source is available.
    BL_REPORT(*this, BL_NO_TWAIN, nullptr);
    return BL_NO_TWAIN;
}
