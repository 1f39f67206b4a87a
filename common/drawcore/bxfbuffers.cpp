// Strip buffers of the bitmap transform engine, their fixed palettes, and the
// reductions of a 24-bit strip to 8, 4 or 1 bits: the median-cut quantiser,
// the grey threshold and ordered dithering.
#include "bxfengine.h"

#include <platform/gdi/Gdi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace drawcore {

using namespace plat;

// ---- Packed bitmaps ----

namespace {

bool BxfListedBits(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Assembling the value byte by byte needs no alignment from the pointer and gives the same result
// whatever the byte order of the machine.
uint32_t ReadLittle32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

// Accepts or refuses the header before a pixel address is computed. `out` is reset first, so a
// refusal leaves it empty. On success its pointers lead into `packed` and own nothing, so the
// packed block must outlive `out`.
bool BxfReadDib(const void* packed, BxfDibInfo& out) {
    out = BxfDibInfo{};
    if (!packed)
        return false;
    const auto* h = static_cast<const BITMAPINFOHEADER*>(packed);
    const auto* bytes = static_cast<const uint8_t*>(packed);
    constexpr int32_t kMaxSide = 1 << 30;
    if (h->biSize < 40 || h->biSize > 4096)
        return false;
    // Requiring a height of at least 1 also refuses the negative heights that mark top-down
    // bitmaps, so accepted rows are stored bottom row first.
    if (h->biWidth < 1 || h->biWidth > kMaxSide || h->biHeight < 1 || h->biHeight > kMaxSide)
        return false;
    const int bits = h->biBitCount;
    if (!BxfListedBits(bits))
        return false;
    if (h->biCompression != BI_RGB && !(h->biCompression == BI_BITFIELDS && bits == 16))
        return false;
    // A larger count would push the computed pixel offset past the longest table that the depth
    // can index.
    if (bits < 32 && h->biClrUsed > (uint64_t(1) << bits))
        return false;
    // Dividing the limit by the height avoids the multiplication that could overflow. Sides of
    // 2^30 at 32 bits give a stride of 2^32, above the limit of about 2^31 for that height, and
    // are refused.
    const int64_t stride = BxfRowStride(h->biWidth, bits);
    if (stride > INT64_MAX / 4 / h->biHeight)
        return false;
    out.header = h;
    out.width = h->biWidth;
    out.height = h->biHeight;
    out.bits = bits;
    out.stride = stride;
    size_t offset = h->biSize;
    if (bits <= 8) {
        // A count of zero stands for a full table. At 4 bits that is 16 entries or 64 bytes, so
        // after a 40-byte header the pixels start at offset 104.
        out.colorCount = h->biClrUsed ? h->biClrUsed : (1u << bits);
        out.colors = reinterpret_cast<const RGBQUAD*>(bytes + offset);
        offset += size_t(out.colorCount) * 4;
    } else if (bits == 16 && h->biCompression == BI_BITFIELDS) {
        // The masks follow a 40-byte header, or lie inside a longer one.
        out.rgb565 = ReadLittle32(bytes + 40) == 0xF800;
        // The three masks take 12 bytes. A longer header already counts them in its own size, so
        // adding them again would shift the pixels.
        if (h->biSize == 40)
            offset += 12;
    }
    out.pixels = bytes + offset;
    return true;
}

// ---- Fixed palettes ----

namespace {

struct BxfRgb {
    uint8_t r, g, b;
};

// The order is part of the dithering: BxfDither4 computes indices into this table directly, with
// black at 0, mid grey at 7, white at 15 and the bright colours from 8 on.
const BxfRgb kBxfPalette16[16] = {
    {0, 0, 0},     {127, 0, 0},     {0, 127, 0},     {127, 127, 0},   {0, 0, 127},   {127, 0, 127},
    {0, 127, 127}, {127, 127, 127}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0}, {0, 0, 255},
    {255, 0, 255}, {0, 255, 255},   {192, 192, 192}, {255, 255, 255},
};

RGBQUAD BxfQuad(int r, int g, int b) {
    return RGBQUAD{uint8_t(b), uint8_t(g), uint8_t(r), 0};
}

} // namespace

// Depths other than 1, 4 and 8 leave the table untouched. BxfDither8 relies on the 8-bit layout,
// so the two must change together.
void BxfDefaultPalette(RGBQUAD* table, int bits) {
    if (!table)
        return;
    if (bits == 1) {
        table[0] = BxfQuad(0, 0, 0);
        table[1] = BxfQuad(255, 255, 255);
    } else if (bits == 4) {
        for (int i = 0; i < 16; ++i)
            table[i] = BxfQuad(kBxfPalette16[i].r, kBxfPalette16[i].g, kBxfPalette16[i].b);
    } else if (bits == 8) {
        // A 6 by 6 by 6 colour cube in steps of 51, indexed 36 * r + 6 * g + b. Index 123 is 3, 2,
        // 3 and so becomes (153, 102, 153).
        for (int i = 0; i < 216; ++i)
            table[i] = BxfQuad(51 * (i / 36), 51 * ((i / 6) % 6), 51 * (i % 6));
        // Twenty greys from black to white follow the cube, finer than its own six. Grey 7 is 255
        // * 7 / 19 = 93, the same rounding as in BxfDither8.
        for (int k = 0; k < 20; ++k)
            table[216 + k] = BxfQuad(255 * k / 19, 255 * k / 19, 255 * k / 19);
        for (int i = 236; i < 256; ++i)
            table[i] = BxfQuad(0, 0, 0);
    }
}

namespace {

// Deep bitmaps get no colour table, so the sizes and offsets computed from this count put their
// pixels right behind the header.
uint32_t BxfTableEntries(int bits) {
    return bits < 15 ? (1u << bits) : 0;
}

void BxfFillHeader(BITMAPINFOHEADER& h, int width, int height, int bits) {
    std::memset(&h, 0, sizeof h);
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bits);
    h.biCompression = BI_RGB;
    h.biClrUsed = BxfTableEntries(bits);
    h.biClrImportant = BxfTableEntries(bits);
}

void BxfFillPixels(uint8_t* pixels, int64_t stride, int width, int height, uint32_t color) {
    // A colour value holds red in its lowest byte while 24-bit pixels are stored blue first, hence
    // the reordering.
    const uint8_t bgr[3] = {GetBValue(color), GetGValue(color), GetRValue(color)};
    if (height < 1 || width < 1)
        return;
    uint8_t* first = pixels;
    for (int x = 0; x < width; ++x)
        std::memcpy(first + 3 * x, bgr, 3);
    // Copying the finished first row is cheaper than writing pixels one by one. The copy takes the
    // whole stride, padding included, so `stride` must be that of a 24-bit row.
    for (int y = 1; y < height; ++y)
        std::memcpy(pixels + stride * y, first, size_t(stride));
}

} // namespace

// ---- DIB sections ----

int BxfDibSection::Create(HDC hdc, int w, int h, int b, bool useDevicePalette) {
    // Releasing the old strip first lets one object be created again and again without leaking its
    // handles.
    Destroy();
    dc = hdc ? CreateCompatibleDC(hdc) : nullptr;
    if (!dc)
        dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return BXF_E_MEMORY_DC;
    const uint32_t entries = BxfTableEntries(b);
    const size_t infoBytes = sizeof(BITMAPINFOHEADER) + entries * sizeof(RGBQUAD);
    // The spare entry brings the block up to the size of a full BITMAPINFO, which declares one
    // colour, even at depths without a table: 40 + 4 = 44 bytes.
    header = static_cast<BITMAPINFO*>(std::calloc(1, infoBytes + sizeof(RGBQUAD)));
    if (!header) {
        Destroy();
        return BXF_E_MEMORY;
    }
    BxfFillHeader(header->bmiHeader, w, h, b);
    RGBQUAD* table = header->bmiColors;
    HPALETTE devicePalette =
        useDevicePalette && b == 8 && hdc ? static_cast<HPALETTE>(GetCurrentObject(hdc, OBJ_PAL)) : nullptr;
    // The zero fill matters when the device palette has fewer than 256 entries: the rest of the
    // table then comes out black.
    PALETTEENTRY entriesOfDevice[256] = {};
    if (devicePalette && GetPaletteEntries(devicePalette, 0, 256, entriesOfDevice) > 0) {
        for (int i = 0; i < 256; ++i)
            table[i] =
                BxfQuad(entriesOfDevice[i].peRed, entriesOfDevice[i].peGreen, entriesOfDevice[i].peBlue);
        // The palette selected before is kept because Destroy puts it back before the DC is
        // deleted.
        previousPalette = SelectPalette(dc, devicePalette, FALSE);
        RealizePalette(dc);
    } else {
        BxfDefaultPalette(table, b);
    }
    void* bitsPointer = nullptr;
    bitmap = CreateDIBSection(dc, header, infoBytes, DIB_RGB_COLORS, &bitsPointer, nullptr, 0);
    // Destroy tests each handle before using it, so it can also clean up a strip that is only half
    // built.
    if (!bitmap || !bitsPointer) {
        Destroy();
        return BXF_E_DIB_SECTION;
    }
    // From here on the strip counts as usable. `pixels` stays null until this point, which is what
    // makes ClearWhite and Fill do nothing after a failed Create.
    previousBitmap = SelectObject(dc, bitmap);
    pixels = static_cast<uint8_t*>(bitsPointer);
    width = w;
    height = h;
    bits = b;
    stride = BxfRowStride(w, b);
    return BXF_OK;
}

// The order matters: GDI will not delete a bitmap that is still selected into a DC, so the former
// bitmap goes back and the DC is deleted first. The device palette belongs to the caller's DC and
// is not deleted here. Resetting the fields makes a second call harmless, as when the destructor
// follows a failed Create.
void BxfDibSection::Destroy() {
    if (dc) {
        if (previousBitmap)
            SelectObject(dc, previousBitmap);
        if (previousPalette)
            SelectPalette(dc, previousPalette, FALSE);
        DeleteDC(dc);
    }
    if (bitmap)
        DeleteObject(bitmap);
    std::free(header);
    dc = nullptr;
    bitmap = nullptr;
    previousBitmap = nullptr;
    previousPalette = nullptr;
    pixels = nullptr;
    width = height = bits = 0;
    stride = 0;
    header = nullptr;
}

void BxfDibSection::ClearWhite() {
    if (pixels)
        std::memset(pixels, 0xFF, size_t(stride * height));
}

// The fill pattern is three bytes per pixel, so strips of other depths are left as they are.
void BxfDibSection::Fill(uint32_t color) {
    if (pixels && bits == 24)
        BxfFillPixels(pixels, stride, width, height, color);
}

// ---- Memory DIBs ----

int BxfMemoryDib::Create(int w, int h, int b) {
    Destroy();
    const uint32_t entries = BxfTableEntries(b);
    const int64_t rowBytes = BxfRowStride(w, b);
    // Header, table and pixels share one block, so it can be handed on as a packed bitmap. A 10 by
    // 2 bitmap at 4 bits takes 40 + 64 + 2 * 8 = 120 bytes, its 5-byte rows being padded to 8.
    const size_t bytes = sizeof(BITMAPINFOHEADER) + entries * sizeof(RGBQUAD) + size_t(rowBytes * h);
    header = static_cast<uint8_t*>(std::calloc(1, bytes));
    if (!header)
        return BXF_E_MEMORY;
    BITMAPINFOHEADER info;
    BxfFillHeader(info, w, h, b);
    std::memcpy(header, &info, sizeof info);
    colors = reinterpret_cast<RGBQUAD*>(header + sizeof(BITMAPINFOHEADER));
    BxfDefaultPalette(colors, b);
    // The same offset that BxfReadDib derives from the header, since the header's colour count
    // equals `entries`.
    pixels = header + sizeof(BITMAPINFOHEADER) + entries * sizeof(RGBQUAD);
    stride = rowBytes;
    width = w;
    height = h;
    bits = b;
    return BXF_OK;
}

// One free releases everything, because `colors` and `pixels` point inside the block that `header`
// owns.
void BxfMemoryDib::Destroy() {
    std::free(header);
    header = nullptr;
    pixels = nullptr;
    colors = nullptr;
    stride = 0;
    width = height = bits = 0;
}

// At 1 bit this sets the whole buffer to ones, the state that BxfBlitMarked takes as not to be
// copied.
void BxfMemoryDib::ClearWhite() {
    if (pixels)
        std::memset(pixels, 0xFF, size_t(stride * height));
}

void BxfMemoryDib::Fill(uint32_t color) {
    if (pixels && bits == 24)
        BxfFillPixels(pixels, stride, width, height, color);
}

// ---- Median-cut quantiser ----

namespace {

using BxfCellCompare = int (*)(const void*, const void*);

// Cells are B5 << 10 | G5 << 5 | R5; the comparators order them by the
// channels of decreasing extent.
constexpr unsigned kBxfShift[3] = {0, 5, 10};

// Repacks both cells with channel K0 in the highest bits, then K1 and K2, so one integer
// comparison sorts by three channels. A box lists a cell once, so two different elements cannot
// tie and no zero result is needed.
template <int K0, int K1, int K2> int BxfCompareCells(const void* pa, const void* pb) {
    const unsigned a = *static_cast<const uint16_t*>(pa);
    const unsigned b = *static_cast<const uint16_t*>(pb);
    const unsigned ka =
        ((a >> kBxfShift[K0]) & 31) << 10 | ((a >> kBxfShift[K1]) & 31) << 5 | ((a >> kBxfShift[K2]) & 31);
    const unsigned kb =
        ((b >> kBxfShift[K0]) & 31) << 10 | ((b >> kBxfShift[K1]) & 31) << 5 | ((b >> kBxfShift[K2]) & 31);
    return ka < kb ? -1 : 1;
}

// A run of `count` entries in the cell array shared by the boxes; it owns no memory. `total` is
// the number of pixels that fall in its cells and `compare` the order in which to sort it before
// the next split.
struct BxfColorBox {
    uint16_t* cells;
    uint16_t count;
    BxfCellCompare compare;
    uint32_t total;
    BxfColorBox* previous;
    BxfColorBox* next;
};

// The arguments are the extents of red, green and blue, and the widest channel becomes the main
// sort key. On ties the later channel goes first: three equal extents fall through to blue, green,
// red.
BxfCellCompare BxfChooseCompare(int e0, int e1, int e2) {
    if (e0 > e1 && e1 > e2)
        return BxfCompareCells<0, 1, 2>;
    if (e0 > e2 && e2 >= e1)
        return BxfCompareCells<0, 2, 1>;
    if (e2 >= e0 && e0 > e1)
        return BxfCompareCells<2, 0, 1>;
    if (e1 >= e0 && e0 > e2)
        return BxfCompareCells<1, 0, 2>;
    if (e1 > e2 && e2 >= e0)
        return BxfCompareCells<1, 2, 0>;
    return BxfCompareCells<2, 1, 0>;
}

struct BxfBoxList {
    BxfColorBox* head = nullptr;
    BxfColorBox* tail = nullptr;

    // A null `at` appends the box at the tail.
    void LinkBefore(BxfColorBox* box, BxfColorBox* at) {
        box->next = at;
        box->previous = at ? at->previous : tail;
        if (box->previous)
            box->previous->next = box;
        else
            head = box;
        if (at)
            at->previous = box;
        else
            tail = box;
    }
    void Unlink(BxfColorBox* box) {
        if (box->previous)
            box->previous->next = box->next;
        else
            head = box->next;
        if (box->next)
            box->next->previous = box->previous;
        else
            tail = box->previous;
        box->previous = box->next = nullptr;
    }
};

// Recomputes the box's population and channel extents, then files it by falling population. Boxes
// of a single cell cannot be split and go to the tail, so the head is the most populous box that
// can be split, or a single cell when none is left.
void BxfInsertBox(BxfBoxList& list, BxfColorBox* box, const uint32_t* histogram) {
    uint32_t total = 0;
    int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
    for (unsigned i = 0; i < box->count; ++i) {
        const unsigned cell = box->cells[i];
        total += histogram[cell];
        for (int c = 0; c < 3; ++c) {
            const int level = int((cell >> kBxfShift[c]) & 31);
            lo[c] = std::min(lo[c], level);
            hi[c] = std::max(hi[c], level);
        }
    }
    box->total = total;
    box->compare = BxfChooseCompare(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
    BxfColorBox* at = nullptr;
    if (box->count >= 2) {
        at = list.head;
        while (at && !(at->total < total || at->count < 2))
            at = at->next;
    }
    list.LinkBefore(box, at);
}

// Keeps the top five bits of each channel, giving 32768 possible cells. The histogram and the
// later pixel lookup must both use this function, or pixels would miss their map entries.
unsigned BxfCellOf(const uint8_t* bgr) {
    return unsigned(bgr[0] >> 3) << 10 | unsigned(bgr[1] >> 3) << 5 | unsigned(bgr[2] >> 3);
}

// Builds the palette and turns the histogram into the colour map; answers
// the number of entries.
int BxfMedianCut(int width, int height, const uint8_t* source, RGBQUAD* palette, int maxColors,
                 std::vector<uint32_t>& histogram) {
    histogram.assign(32768, 0);
    const int64_t stride = BxfRowStride(width, 24);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = source + stride * y;
        for (int x = 0; x < width; ++x)
            ++histogram[BxfCellOf(row + 3 * x)];
    }
    std::vector<uint16_t> cells;
    for (unsigned cell = 0; cell < 32768; ++cell)
        if (histogram[cell])
            cells.push_back(uint16_t(cell));
    // Sized once for the largest palette: the list holds pointers to these elements, so the vector
    // must not grow during the cut.
    std::vector<BxfColorBox> boxes(static_cast<size_t>(maxColors));
    BxfBoxList list;
    int used = 1;
    // At most 32768 cells exist, so the count fits in 16 bits.
    boxes[0] = BxfColorBox{cells.data(), uint16_t(std::min<size_t>(cells.size(), 65535)), nullptr, 0, nullptr,
                           nullptr};
    BxfInsertBox(list, &boxes[0], histogram.data());
    // Stops at the requested number of colours, or earlier when the head has one cell, since then
    // no box can be split. An image with three occupied cells thus yields at most three colours.
    while (used < maxColors && list.head && list.head->count >= 2) {
        BxfColorBox* box = list.head;
        std::qsort(box->cells, box->count, sizeof(uint16_t), box->compare);
        const uint32_t half = box->total / 2;
        uint32_t sum = 0;
        unsigned k = 0;
        // Finds the cell at which the running pixel count passes half. With counts 5, 3, 2 the
        // half is 5, the sum passes it at k = 1, and the boxes get one cell and two.
        for (; k < box->count; ++k) {
            sum += histogram[box->cells[k]];
            if (sum > half)
                break;
        }
        // If the first cell alone holds more than half, k is 0 and the left box would be empty; it
        // keeps that one cell instead.
        k = std::max(k, 1u);
        BxfColorBox* added = &boxes[size_t(used++)];
        *added = BxfColorBox{box->cells + k, uint16_t(box->count - k), nullptr, 0, nullptr, nullptr};
        // Shortened only after `added` has taken its share, which is computed from the old count.
        box->count = uint16_t(k);
        // Both halves have new totals, so the old box must leave the list and be ranked again.
        list.Unlink(box);
        BxfInsertBox(list, box, histogram.data());
        BxfInsertBox(list, added, histogram.data());
    }
    for (int j = 0; j < used; ++j) {
        const BxfColorBox& box = boxes[size_t(j)];
        unsigned sum[3] = {0, 0, 0};
        // The mean counts a cell once, however many pixels it has. Levels 10 and 13 give 23 / 2 =
        // 11, and 11 * 8 = 88 in the palette.
        for (unsigned i = 0; i < box.count; ++i)
            for (int c = 0; c < 3; ++c)
                sum[c] += (box.cells[i] >> kBxfShift[c]) & 31;
        const unsigned n = std::max<unsigned>(box.count, 1);
        palette[j] = BxfQuad(int(sum[0] / n * 8), int(sum[1] / n * 8), int(sum[2] / n * 8));
        // The pixel counts are no longer needed once splitting has ended, so the same array now
        // becomes the map from cell to palette index.
        for (unsigned i = 0; i < box.count; ++i)
            histogram[box.cells[i]] = uint32_t(j);
    }
    return used;
}

bool BxfQuantize(int width, int height, const uint8_t* source, uint8_t* target, RGBQUAD* palette,
                 int maxColors, int* usedColors, int limit, int bits) {
    // `limit` is the number of indices the target depth can hold, so a palette index fits in its
    // byte or nibble. `palette` must have room for `maxColors` entries; those past the used count
    // are not written.
    if (maxColors < 2 || maxColors > limit || width < 1 || height < 1 || !source || !target || !palette)
        return false;
    std::vector<uint32_t> map;
    const int used = BxfMedianCut(width, height, source, palette, maxColors, map);
    if (usedColors)
        *usedColors = used;
    const int64_t sourceStride = BxfRowStride(width, 24);
    const int64_t targetStride = BxfRowStride(width, bits);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = source + sourceStride * y;
        uint8_t* out = target + targetStride * y;
        for (int x = 0; x < width; ++x) {
            const uint8_t index = uint8_t(map[BxfCellOf(in + 3 * x)]);
            // At 4 bits the even pixel takes the high nibble. Either write keeps the other nibble,
            // so neighbours do not erase each other.
            if (bits == 8)
                out[x] = index;
            else if (x % 2 == 0)
                out[x / 2] = uint8_t((out[x / 2] & 0x0F) | (index << 4));
            else
                out[x / 2] = uint8_t((out[x / 2] & 0xF0) | (index & 0x0F));
        }
    }
    return true;
}

} // namespace

bool BxfQuantize256(int width, int height, const uint8_t* source, uint8_t* target, RGBQUAD* palette,
                    int maxColors, int* usedColors) {
    return BxfQuantize(width, height, source, target, palette, maxColors, usedColors, 256, 8);
}

bool BxfQuantize16(int width, int height, const uint8_t* source, uint8_t* target, RGBQUAD* palette,
                   int maxColors, int* usedColors) {
    return BxfQuantize(width, height, source, target, palette, maxColors, usedColors, 16, 4);
}

// ---- Threshold and dithering ----

namespace {

// The leftmost pixel is the highest bit: x = 10 selects mask 0x20 in byte 1. Both states are
// written, so the row need not be cleared beforehand.
void BxfSetBit(uint8_t* row, int x, bool on) {
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    if (on)
        row[x >> 3] |= bit;
    else
        row[x >> 3] &= uint8_t(~bit);
}

const uint8_t kBxfDitherMatrix[8][8] = {
    {1, 59, 15, 55, 2, 56, 12, 52},   {43, 27, 39, 23, 40, 24, 36, 20}, {11, 51, 7, 61, 8, 48, 4, 62},
    {35, 19, 45, 29, 32, 16, 46, 30}, {3, 57, 13, 53, 0, 58, 14, 54},   {41, 25, 37, 21, 42, 26, 38, 22},
    {9, 49, 5, 63, 10, 50, 6, 60},    {33, 17, 47, 31, 34, 18, 44, 28},
};

int BxfDither8(int b, int g, int r, int t) {
    // Pure greys use the 20-step ramp at 216 of the default palette. For 100 the level is 7,
    // between 93 and 107, and 64 * 7 / 14 = 32, so thresholds below 32 give index 224 and the
    // others 223.
    if (r == g && g == b) {
        const int level = 19 * b / 255;
        const int lo = 255 * level / 19;
        const int hi = 255 * (level + 1) / 19;
        return 216 + (64 * (b - lo) / (hi - lo) > t ? level + 1 : level);
    }
    // Picks one of the two cube steps around the value. For 100, q is 1 and the remainder 49
    // scales to 61, so thresholds below 61 give step 2. At 255 the remainder is 0 and step 5 is
    // not exceeded.
    auto channel = [t](int c) {
        const int q = 5 * c / 255;
        return 64 * (c - 51 * q) / 51 > t ? q + 1 : q;
    };
    return 36 * channel(r) + 6 * channel(g) + channel(b);
}

int BxfDither4(int b, int g, int r, int t) {
    // Setting the lowest bit makes channels such as 100 and 101 count as equal, so near-greys are
    // dithered between black, mid grey and white rather than into colours.
    if ((b | 1) == (g | 1) && (g | 1) == (r | 1)) {
        const int level = (b >= 128 ? 1 : 0) + (63 * b / 255 >= t ? 1 : 0);
        static const int kGrey[3] = {0, 7, 15};
        return kGrey[level];
    }
    const int on_r = 63 * r / 255 >= t ? 1 : 0;
    const int on_g = 63 * g / 255 >= t ? 1 : 0;
    const int on_b = 63 * b / 255 >= t ? 1 : 0;
    if (!on_r && !on_g && !on_b)
        return 0;
    // Matches the order of the 16-colour table: red alone is 8, green alone 9, red with blue 12.
    // With three channels on, the result is 14, the light grey.
    return 7 + on_r + 2 * on_g + 4 * on_b;
}

} // namespace

bool BxfThresholdMono(int width, int height, const uint8_t* source, uint8_t* target) {
    if (width < 1 || height < 1 || !source || !target)
        return false;
    const int64_t sourceStride = BxfRowStride(width, 24);
    const int64_t targetStride = BxfRowStride(width, 1);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = source + sourceStride * y;
        uint8_t* out = target + targetStride * y;
        for (int x = 0; x < width; ++x) {
            // The mean is cut to an integer before the test: a sum of 381 gives 127 and sets the
            // bit, while 380 gives 126 and clears it.
            const uint8_t* p = in + 3 * x;
            BxfSetBit(out, x, (p[0] + p[1] + p[2]) / 3 >= 127);
        }
    }
    return true;
}

bool BxfDither(const uint8_t* source, uint8_t* target, int width, int height, int phaseX, int phaseY,
               int bits) {
    if ((bits != 1 && bits != 4 && bits != 8) || !source || !target || width < 1 || height < 1)
        return false;
    const int64_t sourceStride = BxfRowStride(width, 24);
    const int64_t targetStride = BxfRowStride(width, bits);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = source + sourceStride * y;
        uint8_t* out = target + targetStride * y;
        // The phases shift the pattern, so strips given matching offsets join without a seam. The
        // unsigned remainder keeps the index within 0 to 7 for negative sums too: -1 gives 7.
        const uint8_t* thresholds = kBxfDitherMatrix[unsigned(y + phaseY) % 8];
        for (int x = 0; x < width; ++x) {
            const int t = thresholds[unsigned(x + phaseX) % 8];
            const int b = in[3 * x], g = in[3 * x + 1], r = in[3 * x + 2];
            if (bits == 8) {
                out[x] = uint8_t(BxfDither8(b, g, r, t));
            } else if (bits == 4) {
                const int index = BxfDither4(b, g, r, t);
                out[x / 2] = x % 2 == 0 ? uint8_t((out[x / 2] & 0x0F) | (index << 4))
                                        : uint8_t((out[x / 2] & 0xF0) | index);
            } else {
                BxfSetBit(out, x, 63 * ((b + g + r) / 3) / 255 > t);
            }
        }
    }
    return true;
}

} // namespace drawcore
