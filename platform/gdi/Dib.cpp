// Bitmaps and device-independent bitmaps: creation, reading and writing
// rows, and drawing DIB bytes. Every size, count and offset from a caller is
// checked against the bytes given before anything is read.
#include "Blit.h"
#include "MetafileInternal.h"

#include <platform/gdi/Gdi.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace plat::gdi {

namespace {

// A DIB header understood and checked.
struct DibFormat {
    int width = 0;
    int height = 0; // rows, positive
    bool topDown = false;
    int bpp = 0;
    DWORD compression = BI_RGB;
    // Red, green and blue, filled only for BI_BITFIELDS.
    uint32_t masks[3] = {0, 0, 0};
    // Filled by ParseDib only at 8 bits a pixel or less and when colours are wanted; otherwise
    // empty.
    std::vector<RGBQUAD> colors;
    size_t headerBytes = 0; // header, masks and colour table
    // Bytes from one row to the next, padded to 32 bits: 3 pixels at 24 bits take 9 bytes and have
    // a stride of 12.
    int64_t stride = 0;
    // The header's own claim, not checked by ParseDib. It serves as the length of run-length data,
    // and 0 there means no length was given.
    DWORD sizeImage = 0;
};

// Copying bytes avoids an unaligned read, as a caller's header may start at any address. The
// caller must have checked that offset + sizeof(T) is within the block.
template <class T> T ReadAt(const void* base, size_t offset) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, sizeof(T));
    return v;
}

const std::vector<PALETTEENTRY>& DcPalette(const DcObject* dc) {
    if (dc && dc->state.palette)
        return dc->state.palette->entries;
    return DefaultPalette()->entries;
}

// Reads the header at `info` (infoBytes long). `needColors` is false when
// only the layout matters (a header to be filled in).
bool ParseDib(const void* info, size_t infoBytes, UINT usage, const DcObject* dc, DibFormat& f,
              bool needColors = true) {
    if (!info || infoBytes < 4 || usage > DIB_PAL_COLORS)
        return false;
    DWORD size = ReadAt<DWORD>(info, 0);
    // Two families of header are taken: the 12-byte core header, and anything from 40 to 4096
    // bytes that starts like BITMAPINFOHEADER.
    bool core = size == sizeof(BITMAPCOREHEADER);
    if (!core && (size < sizeof(BITMAPINFOHEADER) || size > 4096))
        return false;
    // Past this check the fixed fields read below lie inside the block: up to byte 12 for a core
    // header and byte 36 for the others.
    if (infoBytes < size)
        return false;
    int64_t width, height;
    int planes;
    DWORD clrUsed = 0;
    if (core) {
        // Core sizes are unsigned words, so a core DIB can't be top-down.
        width = ReadAt<WORD>(info, 4);
        height = ReadAt<WORD>(info, 6);
        planes = ReadAt<WORD>(info, 8);
        f.bpp = ReadAt<WORD>(info, 10);
        f.compression = BI_RGB;
    } else {
        width = ReadAt<LONG>(info, 4);
        height = ReadAt<LONG>(info, 8);
        planes = ReadAt<WORD>(info, 12);
        f.bpp = ReadAt<WORD>(info, 14);
        f.compression = ReadAt<DWORD>(info, 16);
        f.sizeImage = ReadAt<DWORD>(info, 20);
        clrUsed = ReadAt<DWORD>(info, 32);
    }
    if (planes != 1 || width <= 0 || height == 0 || height == INT32_MIN)
        return false;
    // The sign of the height gives the row order: 480 means 480 rows from the bottom up, -480 the
    // same number from the top down.
    f.topDown = height < 0;
    height = height < 0 ? -height : height;
    if (width > kMaxSurfaceSide || height > kMaxSurfaceSide)
        return false;
    switch (f.compression) {
    case BI_RGB:
        if (f.bpp != 1 && f.bpp != 4 && f.bpp != 8 && f.bpp != 16 && f.bpp != 24 && f.bpp != 32)
            return false;
        break;
    case BI_RLE8:
        // DecodeRle starts at the bottom row and works upwards, so a top-down header with
        // run-length data is refused.
        if (f.bpp != 8 || f.topDown)
            return false;
        break;
    case BI_RLE4:
        if (f.bpp != 4 || f.topDown)
            return false;
        break;
    case BI_BITFIELDS:
        if (f.bpp != 16 && f.bpp != 32)
            return false;
        break;
    default: // JPEG and PNG inside a DIB are not drawn
        return false;
    }
    f.width = int(width);
    f.height = int(height);
    f.stride = DibStride(width, f.bpp);
    // Both sides were bounded just above, so this 64-bit product can be compared without
    // overflowing first.
    if (f.stride * height > kMaxSurfaceBytes)
        return false;
    size_t offset = size;
    if (f.compression == BI_BITFIELDS) {
        // A header of 52 bytes or more holds the masks inside itself at byte 40. A shorter one has
        // them right behind it, so the colour table begins 12 bytes later.
        if (size >= 52) {
            for (int i = 0; i < 3; ++i)
                f.masks[i] = ReadAt<DWORD>(info, 40 + 4 * size_t(i));
        } else {
            if (infoBytes < offset + 12)
                return false;
            for (int i = 0; i < 3; ++i)
                f.masks[i] = ReadAt<DWORD>(info, offset + 4 * size_t(i));
            offset += 12;
        }
        if (!f.masks[0] || !f.masks[1] || !f.masks[2])
            return false;
    }
    size_t entries = 0;
    if (f.bpp <= 8) {
        size_t max = size_t(1) << f.bpp;
        // A count of 0 means a full table, 16 entries at 4 bits. A count too large for the depth
        // is cut, for example 300 to 256 at 8 bits.
        entries = clrUsed ? std::min<size_t>(clrUsed, max) : max;
    } else {
        entries = std::min<size_t>(clrUsed, 256); // an optional table we skip
    }
    // An entry is 3 bytes after a core header, a 2-byte palette index with DIB_PAL_COLORS, or a
    // 4-byte RGBQUAD. At 8 bits with a 40-byte header, a full table ends at byte 552 with indices
    // and at 1064 with RGBQUADs.
    size_t entryBytes = core ? 3 : (usage == DIB_PAL_COLORS ? 2 : 4);
    if (needColors && infoBytes < offset + entries * entryBytes)
        return false;
    if (needColors && f.bpp <= 8) {
        const auto& pal = DcPalette(dc);
        for (size_t i = 0; i < entries; ++i) {
            size_t at = offset + i * entryBytes;
            if (core) {
                const uint8_t* p = static_cast<const uint8_t*>(info) + at;
                f.colors.push_back(RGBQUAD{p[0], p[1], p[2], 0});
            } else if (usage == DIB_PAL_COLORS) {
                WORD index = ReadAt<WORD>(info, at);
                // An index past the end of the DC's palette falls back to entry 0 instead of
                // reading outside it.
                const PALETTEENTRY& e = pal[index < pal.size() ? index : 0];
                f.colors.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
            } else {
                f.colors.push_back(ReadAt<RGBQUAD>(info, at));
            }
        }
    }
    // This is where the pixels of a packed DIB begin. With needColors false the table was not
    // checked against infoBytes, so the result can exceed it; TrustedInfoBytes depends on that to
    // learn the full length.
    f.headerBytes = offset + entries * entryBytes;
    return true;
}

// Makes a surface with the DIB's depth, colours and masks, so that its Decode gives the colours
// the DIB means. The row count is separate from f.height because callers may hold only a band of
// the image.
std::shared_ptr<Surface> EmptySurface(const DibFormat& f, int rows, bool topDown) {
    auto s = Surface::Create(f.width, rows, f.bpp, topDown);
    if (!s)
        return nullptr;
    if (f.bpp <= 8)
        s->SetColors(f.colors);
    if (f.compression == BI_BITFIELDS)
        s->SetMasks(f.masks[0], f.masks[1], f.masks[2]);
    return s;
}

// Run-length decoding, bottom-up, writing only inside the image.
void DecodeRle(const uint8_t* data, size_t size, bool four, Surface& s) {
    int64_t x = 0, y = s.Height() - 1; // y counts surface rows from the top
    size_t i = 0;
    // A pixel outside the image is dropped, yet x still advances, so the rest of the run keeps its
    // place.
    auto put = [&](uint32_t v) {
        if (x >= 0 && x < s.Width() && y >= 0 && y < s.Height())
            s.Put(int(x), int(y), v);
        ++x;
    };
    // Codes come in pairs, so a lone last byte is ignored. Once y is negative the top row has been
    // passed and nothing more can land in the image.
    while (i + 1 < size && y >= 0) {
        uint8_t count = data[i], value = data[i + 1];
        i += 2;
        if (count) {
            // In 4-bit data the two halves of the byte alternate, high half first: count 5 with
            // value 0x1A writes 1, A, 1, A, 1.
            for (int k = 0; k < count; ++k)
                put(four ? ((k & 1) ? value & 0xF : value >> 4) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            --y;
        } else if (value == 1) { // end of bitmap
            return;
        } else if (value == 2) { // delta
            if (i + 1 >= size)
                return;
            // A delta moves right and up the image, and up means a smaller surface row. The pixels
            // jumped over keep what the surface held before.
            x += data[i];
            y -= data[i + 1];
            i += 2;
        } else { // absolute run, padded to 16 bits
            size_t bytes = four ? (size_t(value) + 1) / 2 : value;
            // A run that claims more bytes than remain ends the decoding; pixels written so far
            // stay.
            if (i + bytes > size)
                return;
            for (int k = 0; k < value; ++k)
                put(four ? ((k & 1) ? data[i + size_t(k / 2)] & 0xF : data[i + size_t(k / 2)] >> 4)
                         : data[i + size_t(k)]);
            // Rounds up to an even count: a 4-bit run of 5 pixels has 3 data bytes, and the next
            // code starts 4 bytes on.
            i += (bytes + 1) & ~size_t(1);
        }
    }
}

// The caller's rows as a surface: `rows` scan lines of the DIB's layout.
std::shared_ptr<Surface> LoadRows(const DibFormat& f, const void* bits, size_t bitsBytes, int rows) {
    if (!bits || rows <= 0)
        return nullptr;
    if (f.compression == BI_RLE8 || f.compression == BI_RLE4) {
        // Run-length data has no fixed row size, so the whole image is decoded whatever rows says,
        // and the result is always f.height tall.
        auto s = EmptySurface(f, f.height, false);
        if (!s)
            return nullptr;
        // The header may shorten the data but not lengthen it past the bytes the caller gave.
        size_t n = f.sizeImage ? std::min<size_t>(f.sizeImage, bitsBytes) : bitsBytes;
        DecodeRle(static_cast<const uint8_t*>(bits), n, f.compression == BI_RLE4, *s);
        return s;
    }
    // Missing rows are an error, not a partial load: 10 rows with a stride of 12 need 120 bytes.
    if (size_t(f.stride) * size_t(rows) > bitsBytes)
        return nullptr;
    auto s = EmptySurface(f, rows, f.topDown);
    if (!s)
        return nullptr;
    // One copy is enough only because the surface has the DIB's width, depth and row order, and so
    // must share its stride too.
    std::memcpy(s->Bits(), bits, size_t(f.stride) * size_t(rows));
    return s;
}

// The header size the short forms assume: what the header itself calls for.
size_t TrustedInfoBytes(const BITMAPINFO* info, UINT usage) {
    if (!info)
        return 0;
    DWORD size = info->bmiHeader.biSize;
    // A size of 0 makes the later ParseDib refuse the block, which is how a null pointer or an
    // absurd header size fails.
    if (size > 4096)
        return 0;
    DibFormat f;
    // The 12 extra bytes allow for masks behind a 40-byte header. Colours are not asked for,
    // because the length of their table is what is being worked out.
    if (!ParseDib(info, size_t(size) + 12, usage, nullptr, f, false))
        return size;
    return f.headerBytes;
}

// Works out how many bytes the short forms may read: the header's own figure for run-length data,
// which can be 0, and stride times lines for the rest.
size_t TrustedBitsBytes(const BITMAPINFO* info, UINT usage, UINT lines) {
    DibFormat f;
    if (!ParseDib(info, TrustedInfoBytes(info, usage), usage, nullptr, f, false))
        return 0;
    if (f.compression == BI_RLE4 || f.compression == BI_RLE8)
        return f.sizeImage;
    return size_t(f.stride) * lines;
}

// Copies rows from `src` into `dst` with conversion, top rows aligned.
void CopyRowsConverted(const Surface& src, int srcRow, Surface& dst, int dstRow, int rows, int width) {
    // Equal formats let raw pixel values pass unchanged. Otherwise each pixel is decoded to a
    // colour and encoded again for the target.
    bool same = src.SameFormat(dst);
    // Whole bytes a pixel that Put stores as they are: rows copy as bytes.
    const bool bytes = same && (src.Bpp() == 8 || src.Bpp() == 16 || src.Bpp() == 24);
    // The narrowest of the three widths limits the byte copy, so neither surface is overrun.
    const int columns = std::max(0, std::min({width, src.Width(), dst.Width()}));
    for (int r = 0; r < rows; ++r) {
        int sy = srcRow + r, dy = dstRow + r;
        // Rows outside either surface are skipped without an error. Callers count on this when a
        // DIB and a bitmap differ in height.
        if (sy < 0 || sy >= src.Height() || dy < 0 || dy >= dst.Height())
            continue;
        if (bytes) {
            std::memmove(dst.Row(dy), src.Row(sy), size_t(columns) * size_t(src.Bpp() / 8));
            continue;
        }
        for (int x = 0; x < width && x < src.Width() && x < dst.Width(); ++x) {
            uint32_t v = src.Get(x, sy);
            dst.Put(x, dy, same ? v : dst.Encode(src.Decode(v)));
        }
    }
}

std::shared_ptr<Surface> CompatibleSurface(const DcObject* dc, int width, int height) {
    // A memory DC is matched through its selected bitmap, including the colour table or masks, not
    // through its device.
    if (dc && dc->type == DcType::Memory && dc->state.bitmap) {
        const Surface& sel = *dc->state.bitmap->surface;
        auto s = Surface::Create(width, height, sel.Bpp());
        if (!s)
            return nullptr;
        if (sel.Bpp() <= 8)
            s->SetColors(sel.Colors());
        else
            s->SetMasks(sel.Red().mask, sel.Green().mask, sel.Blue().mask);
        s->monochrome = sel.monochrome;
        return s;
    }
    int bpp = dc ? dc->device.bpp : ScreenDevice().bpp;
    // Display DCs get the screen's surface format from CreateScreenSurface. With no DC at all,
    // only the screen's depth is used.
    if (dc && dc->device.technology == DT_RASDISPLAY)
        return CreateScreenSurface(width, height);
    auto s = Surface::Create(width, height, bpp);
    if (s && bpp == 1)
        s->monochrome = true;
    return s;
}

// Null passes through as a null handle, so callers can hand over the result of a failed creation
// directly.
HBITMAP NewBitmap(std::shared_ptr<Surface> s) {
    if (!s)
        return nullptr;
    auto bm = std::make_shared<BitmapObject>();
    bm->surface = std::move(s);
    return NewHandle<HBITMAP>(bm);
}

int WriteDibRows(const DcObject* dc, Surface& target, UINT start, UINT lines, const void* bits,
                 size_t bitsBytes, const BITMAPINFO* info, size_t infoBytes, UINT usage) {
    DibFormat f;
    if (!ParseDib(info, infoBytes, usage, dc, f) || lines == 0)
        return 0;
    bool rle = f.compression == BI_RLE4 || f.compression == BI_RLE8;
    if (rle) {
        // Run-length data can't be entered at a chosen scan line, so the caller's range is
        // replaced by the whole image.
        start = 0;
        lines = UINT(f.height);
    }
    if (start >= UINT(f.height))
        return 0;
    // The check above guarantees start is below the height, so the unsigned subtraction cannot
    // wrap.
    lines = std::min<UINT>(lines, UINT(f.height) - start);
    auto rows = LoadRows(f, bits, bitsBytes, rle ? f.height : int(lines));
    if (!rows)
        return 0;
    // Scan lines count from the bottom of a bottom-up DIB, from the top of a
    // top-down one; surfaces count rows from the top.
    int firstRow = f.topDown ? int(start) : f.height - int(start) - int(lines);
    if (rle)
        firstRow = 0;
    CopyRowsConverted(*rows, 0, target, firstRow, int(lines), f.width);
    return int(lines);
}

} // namespace

} // namespace plat::gdi

namespace plat {

using namespace gdi;

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    // This form has no length from the caller, so it assumes a full image with rows padded to 16
    // bits: 3 pixels at 24 bits take 9 bytes and are padded to 10. Non-positive sizes skip the
    // arithmetic and are sorted out by the longer form.
    size_t bytes = width > 0 && height > 0
                       ? size_t(((int64_t(width) * bitsPerPixel + 15) / 16) * 2) * size_t(height)
                       : 0;
    return CreateBitmap(width, height, planes, bitsPerPixel, bits, bytes);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits,
                     size_t bitsBytes) {
    if (planes != 1 || width < 0 || height < 0)
        return nullptr;
    // An empty size yields the shared stock bitmap instead of a new object.
    if (width == 0 || height == 0)
        return HandleOf<HBITMAP>(StockBitmap());
    // Odd depths round up to the next one supported: 5 becomes 8, 0 becomes 1, and anything above
    // 32 is refused.
    UINT bpp = bitsPerPixel <= 1    ? 1
               : bitsPerPixel <= 4  ? 4
               : bitsPerPixel <= 8  ? 8
               : bitsPerPixel <= 16 ? 16
               : bitsPerPixel <= 24 ? 24
               : bitsPerPixel <= 32 ? 32
                                    : 0;
    if (!bpp)
        return nullptr;
    auto s = Surface::Create(width, height, int(bpp));
    if (!s)
        return nullptr;
    s->monochrome = bpp == 1;
    if (bits) {
        // Rows from the top, each padded to 16 bits.
        size_t rowBytes = size_t(((int64_t(width) * bpp + 15) / 16) * 2);
        if (rowBytes * size_t(height) > bitsBytes)
            return nullptr;
        // The caller's rows and the surface's rows can be padded differently, so each row is
        // copied alone and only as far as both reach.
        size_t copy = std::min<size_t>(rowBytes, size_t(s->Stride()));
        for (int y = 0; y < height; ++y)
            std::memcpy(s->Row(y), static_cast<const uint8_t*>(bits) + rowBytes * size_t(y), copy);
    }
    return NewBitmap(std::move(s));
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
    if (!bm)
        return nullptr;
    return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    auto dc = LookupDc(hdc);
    if (!dc || width < 0 || height < 0)
        return nullptr;
    if (width == 0 || height == 0)
        return HandleOf<HBITMAP>(StockBitmap());
    return NewBitmap(CompatibleSurface(dc.get(), width, height));
}

LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits) {
    auto bm = LookupBitmap(bitmap);
    if (!bm || size < 0)
        return 0;
    const Surface& s = *bm->surface;
    size_t rowBytes = size_t(((int64_t(s.Width()) * s.Bpp() + 15) / 16) * 2);
    size_t total = rowBytes * size_t(s.Height());
    // A null buffer asks for the size needed, capped to what a LONG can hold.
    if (!bits)
        return LONG(std::min<size_t>(total, INT32_MAX));
    size_t n = std::min<size_t>(size_t(size), total);
    auto* out = static_cast<uint8_t*>(bits);
    // Rows are handed out from the top with 16-bit padding, and the last one may be partial: with
    // 18-byte rows, a size of 40 copies 18, 18 and 4 bytes.
    for (size_t done = 0, y = 0; done < n; ++y) {
        size_t k = std::min(rowBytes, n - done);
        std::memcpy(out + done, s.Row(int(y)), k);
        done += k;
    }
    return LONG(n);
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) {
    auto bm = LookupBitmap(bitmap);
    // Stock bitmaps are shared, so writing to one is refused here and in the other setters.
    if (!bm || !bits || bm->stock)
        return 0;
    Surface& s = *bm->surface;
    size_t rowBytes = size_t(((int64_t(s.Width()) * s.Bpp() + 15) / 16) * 2);
    // Surplus input is ignored, and short input changes only the leading rows.
    size_t n = std::min<size_t>(size, rowBytes * size_t(s.Height()));
    const auto* in = static_cast<const uint8_t*>(bits);
    for (size_t done = 0, y = 0; done < n; ++y) {
        size_t k = std::min(rowBytes, n - done);
        std::memcpy(s.Row(int(y)), in + done, k);
        done += k;
    }
    return LONG(n);
}

BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size) {
    auto bm = LookupBitmap(bitmap);
    if (!bm || !size)
        return FALSE;
    *size = bm->surface->dimension;
    return TRUE;
}

BOOL SetBitmapDimensionEx(HBITMAP bitmap, int width, int height, SIZE* old) {
    auto bm = LookupBitmap(bitmap);
    if (!bm || bm->stock)
        return FALSE;
    if (old)
        *old = bm->surface->dimension;
    // A value kept for the caller; it does not resize the pixels.
    bm->surface->dimension = SIZE{width, height};
    return TRUE;
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, void* section,
                         DWORD offset) {
    return CreateDIBSection(hdc, info, TrustedInfoBytes(info, usage), usage, bits, section, offset);
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, size_t infoBytes, UINT usage, void** bits,
                         void* section, DWORD offset) {
    (void)offset;
    // Cleared before any check, so each failing return leaves the caller with a null pointer.
    if (bits)
        *bits = nullptr;
    if (section)
        return nullptr; // file mappings are not part of this layer
    auto dc = hdc ? LookupDc(hdc) : nullptr;
    // The colour table then holds indices into a DC's palette, so they have no meaning without a
    // DC.
    if (usage == DIB_PAL_COLORS && !dc)
        return nullptr;
    DibFormat f;
    // The caller writes straight into the rows, which needs a fixed stride; run-length data has
    // none.
    if (!ParseDib(info, infoBytes, usage, dc.get(), f) || f.compression == BI_RLE4 ||
        f.compression == BI_RLE8)
        return nullptr;
    auto s = EmptySurface(f, f.height, f.topDown);
    if (!s)
        return nullptr;
    // RealizePalette and the colour table calls test this flag to tell a DIB section from other
    // bitmaps.
    s->dibSection = true;
    // The pointer leads into the surface's own storage, so it must not be used after the bitmap is
    // gone.
    if (bits)
        *bits = s->Bits();
    return NewBitmap(std::move(s));
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
    size_t infoBytes = TrustedInfoBytes(info, usage);
    // The height is negated in 64 bits because INT32_MIN has no positive 32-bit counterpart.
    UINT lines = header ? UINT(header->biHeight < 0 ? -int64_t(header->biHeight) : header->biHeight) : 0;
    return CreateDIBitmap(hdc, header, init, bits, TrustedBitsBytes(info, usage, lines), info, infoBytes,
                          usage);
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       size_t bitsBytes, const BITMAPINFO* info, size_t infoBytes, UINT usage) {
    if (!header)
        return nullptr;
    auto dc = hdc ? LookupDc(hdc) : nullptr;
    // A null hdc is allowed and means the screen's depth; a handle that is given but not found is
    // an error.
    if (hdc && !dc)
        return nullptr;
    // The header is as long as it says within what the caller gave: the
    // info block when it is that block's header, else its type's 40 bytes.
    size_t headerBytes = static_cast<const void*>(header) == static_cast<const void*>(info)
                             ? infoBytes
                             : sizeof(BITMAPINFOHEADER);
    DibFormat f;
    // The header supplies only the new bitmap's width and height, so its colour table is not
    // needed.
    if (!ParseDib(header, headerBytes, usage, dc.get(), f, false))
        return nullptr;
    // Bits too short for their rows fail before the bitmap is allocated, so
    // a header claiming a huge size with a few bytes behind it costs nothing.
    if ((init & CBM_INIT) && bits) {
        DibFormat given;
        // The block describing the bits may differ from the header in size and depth, so it is
        // parsed separately.
        if (!ParseDib(info, infoBytes, usage, dc.get(), given))
            return nullptr;
        const bool rle = given.compression == BI_RLE4 || given.compression == BI_RLE8;
        if (!rle && size_t(given.stride) * size_t(std::min(given.height, f.height)) > bitsBytes)
            return nullptr;
    }
    // The bitmap takes the DC's format rather than the header's; WriteDibRows converts the pixels.
    auto s = CompatibleSurface(dc.get(), f.width, f.height);
    if (!s)
        return nullptr;
    if ((init & CBM_INIT) && bits) {
        if (!WriteDibRows(dc.get(), *s, 0, UINT(f.height), bits, bitsBytes, info, infoBytes, usage))
            return nullptr;
    }
    return NewBitmap(std::move(s));
}

int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage) {
    return SetDIBits(hdc, bitmap, start, lines, bits, TrustedBitsBytes(info, usage, lines), info,
                     TrustedInfoBytes(info, usage), usage);
}

int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, size_t bitsBytes,
              const BITMAPINFO* info, size_t infoBytes, UINT usage) {
    auto bm = LookupBitmap(bitmap);
    auto dc = hdc ? LookupDc(hdc) : nullptr;
    if (!bm || bm->stock || (hdc && !dc))
        return 0;
    return WriteDibRows(dc.get(), *bm->surface, start, lines, bits, bitsBytes, info, infoBytes, usage);
}

int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
    size_t infoBytes = TrustedInfoBytes(info, usage);
    size_t bitsBytes = 0;
    // A bit count of 0 is a request to describe the bitmap, so no room for rows is assumed.
    if (info && info->bmiHeader.biBitCount) {
        int64_t stride = DibStride(std::max<LONG>(info->bmiHeader.biWidth, 0), info->bmiHeader.biBitCount);
        bitsBytes = size_t(stride) * lines;
    }
    return GetDIBits(hdc, bitmap, start, lines, bits, bitsBytes, info, infoBytes, usage);
}

int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits, size_t bitsBytes, BITMAPINFO* info,
              size_t infoBytes, UINT usage) {
    auto bm = LookupBitmap(bitmap);
    auto dc = LookupDc(hdc);
    // The results are written through BITMAPINFOHEADER fields, so a core header is refused.
    if (!bm || !dc || !info || infoBytes < sizeof(BITMAPINFOHEADER) || usage > DIB_PAL_COLORS ||
        info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER))
        return 0;
    const Surface& s = *bm->surface;
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biBitCount == 0) {
        // Describe the bitmap.
        h.biWidth = s.Width();
        h.biHeight = s.Height();
        h.biPlanes = 1;
        h.biBitCount = WORD(s.Bpp());
        // Green mask 0x3E0 is the 5-5-5 layout that BI_RGB stands for at 16 bits. Another layout,
        // such as 5-6-5, has to be reported as BI_BITFIELDS along with its masks.
        bool fields = (s.Bpp() == 16 && s.Green().mask != 0x3E0) || (s.Bpp() == 32 && !s.StandardMasks());
        h.biCompression = fields ? BI_BITFIELDS : BI_RGB;
        h.biSizeImage = DWORD(s.ByteSize());
        h.biClrUsed = 0;
        h.biClrImportant = 0;
        if (fields && infoBytes >= sizeof(BITMAPINFOHEADER) + 12) {
            uint32_t m[3] = {s.Red().mask, s.Green().mask, s.Blue().mask};
            std::memcpy(reinterpret_cast<uint8_t*>(info) + sizeof(BITMAPINFOHEADER), m, 12);
        }
        if (!bits)
            return 1;
    }
    DibFormat f;
    // ParseDib checks a copy with the colour count cleared and the compression set to BI_RGB. It
    // thus judges only size and depth, and not a table that is still to be filled in.
    BITMAPINFOHEADER probe = h;
    probe.biClrUsed = 0;
    probe.biSize = sizeof(BITMAPINFOHEADER);
    if (probe.biCompression != BI_RGB && probe.biCompression != BI_BITFIELDS)
        return 0;
    if (probe.biCompression == BI_BITFIELDS && h.biBitCount != 16 && h.biBitCount != 32)
        return 0;
    probe.biCompression = BI_RGB;
    if (!ParseDib(&probe, sizeof probe, DIB_RGB_COLORS, dc.get(), f, false))
        return 0;
    if (h.biCompression == BI_BITFIELDS) {
        if (infoBytes < sizeof(BITMAPINFOHEADER) + 12)
            return 0;
        // Here the masks are input: the caller chooses the layout in which the pixels are to be
        // returned.
        std::memcpy(f.masks, reinterpret_cast<const uint8_t*>(info) + sizeof(BITMAPINFOHEADER), 12);
        f.compression = BI_BITFIELDS;
    }
    // The colour table: the bitmap's own at its depth, a standard one else.
    if (f.bpp <= 8) {
        f.colors = (s.Bpp() == f.bpp) ? s.Colors()
                   : f.bpp == 1       ? Colors2()
                   : f.bpp == 4       ? Colors16()
                                      : Colors256();
        size_t entryBytes = usage == DIB_PAL_COLORS ? 2 : 4;
        size_t need = sizeof(BITMAPINFOHEADER) + f.colors.size() * entryBytes;
        // The table must fit completely before any of it is written: 256 colours after a 40-byte
        // header need 1064 bytes, or 552 as indices.
        if (infoBytes < need)
            return 0;
        uint8_t* table = reinterpret_cast<uint8_t*>(info) + sizeof(BITMAPINFOHEADER);
        for (size_t i = 0; i < f.colors.size(); ++i) {
            if (usage == DIB_PAL_COLORS) {
                // With DIB_PAL_COLORS the table is simply 0, 1, 2 and so on, each entry naming the
                // palette slot of its own number.
                WORD index = WORD(i);
                std::memcpy(table + 2 * i, &index, 2);
            } else {
                std::memcpy(table + 4 * i, &f.colors[i], 4);
            }
        }
    }
    // This is the size of the whole image, even when fewer lines are requested.
    h.biSizeImage = DWORD(f.stride * f.height);
    // Without a buffer the call stops here, with the header and colour table already filled in.
    if (!bits)
        return f.height;
    if (start >= UINT(f.height))
        return 0;
    lines = std::min<UINT>(lines, UINT(f.height) - start);
    if (size_t(f.stride) * lines > bitsBytes)
        return 0;
    // The rows go through a band of about a megabyte in the asked format, so
    // that reading a large bitmap costs a band beside the caller's buffer
    // rather than a second copy of the bitmap.
    const int count = int(lines);
    // A stride of 4096 gives 256 rows a band, so 1000 rows go in bands of 256, 256, 256 and 232. A
    // stride above a megabyte still gets one row.
    const int band = int(std::clamp<int64_t>((int64_t(1) << 20) / std::max<int64_t>(1, f.stride), 1, count));
    auto out = EmptySurface(f, band, f.topDown);
    if (!out)
        return 0;
    // Turns the scan line range into a row from the top of the asked height. If the bitmap is
    // shorter than that, some of these rows do not exist in it and are returned as zeros.
    int firstRow = f.topDown ? int(start) : f.height - int(start) - count;
    auto* dst = static_cast<uint8_t*>(bits);
    const size_t stride = size_t(f.stride);
    for (int r0 = 0; r0 < count; r0 += band) {
        const int n = std::min(band, count - r0);
        // Pixels the bitmap does not have are zeros, not the last band's.
        if (firstRow + r0 < 0 || firstRow + r0 + n > s.Height() || f.width > s.Width())
            std::memset(out->Bits(), 0, size_t(out->ByteSize()));
        CopyRowsConverted(s, firstRow + r0, *out, 0, n, f.width);
        // Rows r0.. from the top of the band; a bottom-up band holds them at its end.
        const uint8_t* from = out->Bits() + (f.topDown ? 0 : size_t(band - n) * stride);
        // A bottom-up buffer is filled from its end: with 1000 rows in bands of 256, the first
        // band goes to row 744 and the last, of 232 rows, to row 0.
        uint8_t* to = dst + (f.topDown ? size_t(r0) : size_t(count - r0 - n)) * stride;
        std::memcpy(to, from, size_t(n) * stride);
    }
    return int(lines);
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    return SetDIBitsToDevice(hdc, xDest, yDest, width, height, xSrc, ySrc, startScan, lines, bits,
                             TrustedBitsBytes(info, usage, lines), info, TrustedInfoBytes(info, usage),
                             usage);
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void* bits, size_t bitsBytes, const BITMAPINFO* info,
                      size_t infoBytes, UINT usage) {
    // On a recording DC the raw DIB is handed to the recorder and nothing is drawn. The result is
    // the line count as given, not cut to the image.
    if (auto* rec = gdi::meta::Find(hdc))
        return rec->DibBlit(xDest, yDest, int(width), int(height), xSrc, ySrc, int(width), int(height),
                            startScan, lines, reinterpret_cast<const uint8_t*>(info), infoBytes,
                            static_cast<const uint8_t*>(bits), bitsBytes, usage, SRCCOPY, true)
                   ? int(lines)
                   : 0;
    Context ctx;
    if (!OpenContext(hdc, ctx))
        return 0;
    DibFormat f;
    if (!ParseDib(info, infoBytes, usage, ctx.dc.get(), f) || lines == 0)
        return 0;
    bool rle = f.compression == BI_RLE4 || f.compression == BI_RLE8;
    if (rle) {
        startScan = 0;
        lines = UINT(f.height);
    }
    if (startScan >= UINT(f.height))
        return 0;
    lines = std::min<UINT>(lines, UINT(f.height) - startScan);
    auto rows = LoadRows(f, bits, bitsBytes, int(lines));
    if (!rows)
        return 0;
    // Source rectangle in the rows at hand: DIB coordinates start at the
    // bottom-left of a bottom-up DIB.
    int64_t srcTop;
    if (rle)
        srcTop = f.topDown ? ySrc : int64_t(f.height) - ySrc - int64_t(height);
    else if (f.topDown)
        srcTop = int64_t(ySrc) - startScan;
    else
        srcTop = int64_t(startScan) + lines - (int64_t(ySrc) + int64_t(height));
    BlitSource src;
    src.surface = rows.get();
    src.x = xSrc;
    src.y = srcTop;
    src.w = width;
    src.h = height;
    // Only the corner goes through the DC's mapping. Width and height are passed on as they are,
    // in device pixels, unlike in StretchDIBits.
    int64_t x = ClampCoord(ctx.xf.X(xDest)), y = ClampCoord(ctx.xf.Y(yDest));
    Transfer(ctx, x, y, width, height, src, SRCCOPY);
    return int(lines);
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop) {
    size_t infoBytes = TrustedInfoBytes(info, usage);
    DibFormat f;
    size_t bitsBytes = 0;
    // If the header can't be parsed, bitsBytes stays 0 and the call still goes ahead, since an
    // operation without a source needs no DIB.
    if (ParseDib(info, infoBytes, usage, nullptr, f, false))
        bitsBytes = (f.compression == BI_RLE4 || f.compression == BI_RLE8)
                        ? f.sizeImage
                        : size_t(f.stride) * size_t(f.height);
    return StretchDIBits(hdc, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, bits,
                         bitsBytes, info, infoBytes, usage, rop);
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, size_t bitsBytes, const BITMAPINFO* info,
                  size_t infoBytes, UINT usage, DWORD rop) {
    if (auto* rec = gdi::meta::Find(hdc))
        return rec->DibBlit(xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, 0, 0,
                            reinterpret_cast<const uint8_t*>(info), infoBytes,
                            static_cast<const uint8_t*>(bits), bitsBytes, usage, rop, false)
                   ? std::abs(srcHeight)
                   : 0;
    Context ctx;
    if (!OpenContext(hdc, ctx))
        return 0;
    // The operation code sits in bits 16 to 23: SRCCOPY, 0x00CC0020, gives 0xCC.
    uint8_t code = uint8_t(rop >> 16);
    std::shared_ptr<Surface> rows;
    DibFormat f;
    // For operations that ignore the source, info and bits are not looked at and may be null;
    // src.surface then stays null.
    if (UsesSource(code)) {
        if (!ParseDib(info, infoBytes, usage, ctx.dc.get(), f))
            return 0;
        rows = LoadRows(f, bits, bitsBytes, f.height);
        if (!rows)
            return 0;
    }
    BlitSource src;
    src.surface = rows.get();
    src.x = xSrc;
    // Source y counts from the bottom of a bottom-up DIB.
    src.y = f.topDown || !rows ? ySrc : int64_t(f.height) - ySrc - srcHeight;
    src.w = srcWidth;
    src.h = srcHeight;
    int64_t x0 = ClampCoord(ctx.xf.X(xDest)), y0 = ClampCoord(ctx.xf.Y(yDest));
    // Both corners are mapped, so the size scales with the mapping and can turn out negative. The
    // sums are made in 64 bits to keep xDest + destWidth from overflowing.
    int64_t x1 = ClampCoord(ctx.xf.X(int64_t(xDest) + destWidth)),
            y1 = ClampCoord(ctx.xf.Y(int64_t(yDest) + destHeight));
    Transfer(ctx, x0, y0, x1 - x0, y1 - y0, src, rop & 0x00FFFFFF);
    // The result is the height of the source rectangle, not the number of rows that reached the
    // target.
    return std::abs(srcHeight);
}

UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors) {
    auto dc = LookupDc(hdc);
    if (!dc || !colors || !dc->state.bitmap)
        return 0;
    const Surface& s = *dc->state.bitmap->surface;
    if (!s.dibSection || s.Bpp() > 8 || start >= s.Colors().size())
        return 0;
    // Cut to the end of the table: start 10 with count 20 in a table of 16 gives 6. The check on
    // start above keeps the subtraction from wrapping.
    count = std::min<UINT>(count, UINT(s.Colors().size()) - start);
    std::memcpy(colors, s.Colors().data() + start, count * sizeof(RGBQUAD));
    return count;
}

UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors) {
    auto dc = LookupDc(hdc);
    if (!dc || !colors || !dc->state.bitmap)
        return 0;
    Surface& s = *dc->state.bitmap->surface;
    if (!s.dibSection || s.Bpp() > 8 || start >= s.Colors().size())
        return 0;
    count = std::min<UINT>(count, UINT(s.Colors().size()) - start);
    // The change is made in a full copy and set as one table, so entries outside the range keep
    // their colours.
    std::vector<RGBQUAD> table = s.Colors();
    std::copy(colors, colors + count, table.begin() + start);
    s.SetColors(table);
    return count;
}

HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage) {
    size_t infoBytes = TrustedInfoBytes(static_cast<const BITMAPINFO*>(packedDib), usage);
    DibFormat f;
    if (!ParseDib(packedDib, infoBytes, usage, nullptr, f))
        return nullptr;
    // With no size from the caller, the block's length is taken from its own header, so the memory
    // behind packedDib must really be that long.
    size_t image = (f.compression == BI_RLE4 || f.compression == BI_RLE8)
                       ? f.sizeImage
                       : size_t(f.stride) * size_t(f.height);
    return CreateDIBPatternBrushPt(packedDib, f.headerBytes + image, usage);
}

HBRUSH CreateDIBPatternBrushPt(const void* packedDib, size_t size, UINT usage) {
    DibFormat f;
    // The header length must not exceed size, or the unsigned subtraction below would wrap to a
    // huge count of bits.
    if (!ParseDib(packedDib, size, usage, nullptr, f) || f.headerBytes > size)
        return nullptr;
    auto rows =
        LoadRows(f, static_cast<const uint8_t*>(packedDib) + f.headerBytes, size - f.headerBytes, f.height);
    if (!rows)
        return nullptr;
    auto brush = std::make_shared<BrushObject>();
    brush->style = BS_DIBPATTERNPT;
    // The brush shares ownership of its own copy of the pixels, so the caller may free the packed
    // DIB afterwards.
    brush->pattern = rows;
    brush->dibUsage = usage;
    return NewHandle<HBRUSH>(brush);
}

bool UnpackDIB(const void* info, size_t infoBytes, const void* bits, size_t bitsBytes,
               std::vector<uint8_t>& packed) {
    DibFormat f;
    if (!ParseDib(info, infoBytes, DIB_RGB_COLORS, nullptr, f))
        return false;
    // Run-length input is decoded here, so the packed result is always uncompressed.
    auto rows = LoadRows(f, bits, bitsBytes, f.height);
    if (!rows)
        return false;
    const bool masked = f.compression == BI_BITFIELDS;
    // Either three masks or four bytes a colour follow the header. An 8-bit image of 10 by 2 with
    // 256 colours takes 40 + 1024 + 24 = 1088 bytes.
    const size_t table = masked ? 12 : 4 * f.colors.size();
    const size_t stride = size_t(f.stride), image = stride * size_t(f.height);
    try {
        // The size comes from the header, so running out of memory here is reported as an ordinary
        // failure.
        packed.assign(sizeof(BITMAPINFOHEADER) + table + image, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = f.width;
    h.biHeight = f.height;
    h.biPlanes = 1;
    h.biBitCount = WORD(f.bpp);
    h.biCompression = masked ? BI_BITFIELDS : BI_RGB;
    h.biSizeImage = DWORD(image);
    // Above 8 bits the colour list is empty, so an optional table in the input is left out and the
    // count is 0.
    h.biClrUsed = DWORD(f.colors.size());
    std::memcpy(packed.data(), &h, sizeof h);
    uint8_t* out = packed.data() + sizeof h;
    if (masked)
        std::memcpy(out, f.masks, 12);
    else if (!f.colors.empty())
        std::memcpy(out, f.colors.data(), table);
    out += table;
    // Bottom-up, whichever way the rows came.
    for (int y = 0; y < f.height; ++y)
        std::memcpy(out + size_t(f.height - 1 - y) * stride, rows->Row(y), stride);
    return true;
}

} // namespace plat
