/*
 * Allocates bitmaps, translates colours to pixel values and back, and paints horizontal spans with
 * raster operations. Create fixes the size and depth first, then gets storage from PixelStore,
 * then sets masks or a colour table, because SetMasks and SetColors read the depth. Encode and
 * Decode go through the table up to 8 bits a pixel and through the channel masks above that.
 * FillSpan works on pixel values already in the surface's format, writing rows directly where the
 * layout allows and going through Get and Put elsewhere.
 */
#include "Surface.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include <platform/base/LastError.h>

namespace plat::gdi {

namespace {

// The width is the count of set bits, so a mask is taken to be one unbroken run: 0x03E0 gives
// shift 5 and 5 bits. A zero mask keeps width 0, which the encoder and decoder treat as an absent
// channel.
Channel MakeChannel(uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (mask) {
        c.shift = std::countr_zero(mask);
        c.bits = std::popcount(mask);
    }
    return c;
}

// Scales an 8-bit level to the channel's width by dropping low bits or adding zeros: for 5 bits,
// 200 becomes 25 and 255 becomes 31.
uint32_t EncodeChannel(const Channel& c, uint32_t v8) {
    if (!c.bits)
        return 0;
    uint32_t v = c.bits >= 8 ? v8 << (c.bits - 8) : v8 >> (8 - c.bits);
    return (v << c.shift) & c.mask;
}

uint32_t DecodeChannel(const Channel& c, uint32_t value) {
    if (!c.bits)
        return 0;
    uint32_t v = (value & c.mask) >> c.shift;
    if (c.bits >= 8)
        return v >> (c.bits - 8);
    // Repeat the high bits into the low ones so that full scale stays 255.
    uint32_t out = 0;
    // For the 5-bit value 25, the first pass gives 25 << 3 = 200 and the second adds 25 >> 2 = 6,
    // making 206. Narrow channels loop more often: a single set bit fills all eight.
    for (int filled = 0; filled < 8; filled += c.bits)
        out |= filled + c.bits <= 8 ? v << (8 - filled - c.bits) : v >> (filled + c.bits - 8);
    return out & 0xFF;
}

// Takes red, green, blue and stores them in RGBQUAD's blue-first order.
RGBQUAD Q(int r, int g, int b) {
    return RGBQUAD{uint8_t(b), uint8_t(g), uint8_t(r), 0};
}

// From this size on, pixels are mapped in huge pages.
constexpr size_t kHugePage = size_t(2) << 20;

} // namespace

// The member initialisers have already made this store empty, so the Release inside the assignment
// finds a null pointer to free.
PixelStore::PixelStore(const PixelStore& other) {
    *this = other;
}

// The self-check is essential, since Allocate frees the old bytes before the copy. For the same
// reason a failed assignment leaves the target empty, not with its former contents.
PixelStore& PixelStore::operator=(const PixelStore& other) {
    if (this == &other)
        return *this;
    if (!Allocate(other.size_))
        throw std::bad_alloc();
    if (size_)
        std::memcpy(data_, other.data_, size_);
    return *this;
}

PixelStore::~PixelStore() {
    Release();
}

// mapped_ tells which allocator owns data_, and the two must not be mixed. Clearing the fields
// makes a second call harmless.
void PixelStore::Release() {
    if (mapped_)
        munmap(data_, mapped_);
    else
        std::free(data_);
    data_ = nullptr;
    size_ = mapped_ = 0;
}

// The old contents go first, even if the new request then fails. Either branch hands out zeroed
// memory.
bool PixelStore::Allocate(size_t bytes) {
    Release();
    if (bytes < kHugePage) {
        // calloc gives a valid pointer for zero bytes too.
        data_ = static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
        if (!data_) {
            plat::SetLastError(plat::ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        size_ = bytes;
        return true;
    }
    // A mapping one huge page longer, cut so that the pixels start on a
    // huge page boundary: fresh anonymous pages read as zeros.
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* at = mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) {
        plat::SetLastError(plat::ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    auto start = reinterpret_cast<uintptr_t>(at);
    // If that 8 MB mapping starts at 3 MB, the pixels start at 4 MB and 1 MB is cut off in front.
    // The kept part ends at 10 MB, so the tail is the last 1 MB. An already aligned start has no
    // front cut and a tail of 2 MB.
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (aligned > start)
        munmap(at, aligned - start);
    const size_t tail = start + rounded + kHugePage - (aligned + rounded);
    if (tail)
        munmap(reinterpret_cast<void*>(aligned + rounded), tail);
    data_ = reinterpret_cast<uint8_t*>(aligned);
    // Only advice: without huge pages the mapping works as it is.
    madvise(data_, rounded, MADV_HUGEPAGE);
    size_ = bytes;
    // Holds the rounded length, not the requested one, because Release has to unmap everything
    // kept.
    mapped_ = rounded;
    return true;
}

std::shared_ptr<Surface> Surface::Create(int width, int height, int bitsPerPixel, bool topDown) {
    switch (bitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return nullptr;
    }
    // Limiting the sides first keeps stride * height far inside 64 bits: at most 2^22 bytes a row
    // times 2^20 rows.
    if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
        return nullptr;
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, which round up to 96, or 12
    // bytes.
    int64_t stride = DibStride(width, bitsPerPixel);
    if (stride * height > kMaxSurfaceBytes)
        return nullptr;
    auto s = std::make_shared<Surface>();
    s->width_ = width;
    s->height_ = height;
    s->bpp_ = bitsPerPixel;
    s->stride_ = stride;
    s->topDown_ = topDown;
    if (!s->storage_.Allocate(size_t(stride * height)))
        return nullptr;
    // Depths from 24 up are handled apart since 1u << 32 is undefined. At 32 bits the top byte
    // starts out as unused.
    s->valueMask_ = bitsPerPixel >= 24 ? 0xFFFFFFu : (1u << bitsPerPixel) - 1;
    if (bitsPerPixel == 16 || bitsPerPixel >= 24)
        s->SetMasks(0, 0, 0);
    if (bitsPerPixel <= 8)
        s->SetColors(bitsPerPixel == 1 ? Colors2() : bitsPerPixel == 4 ? Colors16() : Colors256());
    return s;
}

void Surface::SetMasks(uint32_t red, uint32_t green, uint32_t blue) {
    // Defaults apply only when all three masks are zero. A single zero mask makes a channel that
    // encodes to nothing and decodes as 0.
    if (!red && !green && !blue) {
        if (bpp_ == 16) {
            red = 0x7C00;
            green = 0x03E0;
            blue = 0x001F;
        } else {
            red = 0xFF0000;
            green = 0x00FF00;
            blue = 0x0000FF;
        }
    }
    channels_[0] = MakeChannel(red);
    channels_[1] = MakeChannel(green);
    channels_[2] = MakeChannel(blue);
    // With custom 32-bit masks, just the bits they cover survive Put. At 16 bits the whole word is
    // kept, including a bit no mask covers.
    if (bpp_ == 16)
        valueMask_ = 0xFFFF;
    else if (bpp_ == 32)
        valueMask_ = StandardMasks() ? 0xFFFFFFu : (red | green | blue);
}

// The table gets exactly 2^bpp entries, padded with black or cut, so that Decode can index it with
// a masked value unchecked. Call it for depths up to 8 only, as the size grows with the depth.
void Surface::SetColors(const std::vector<RGBQUAD>& colors) {
    colors_ = colors;
    colors_.resize(size_t(1) << bpp_, RGBQUAD{0, 0, 0, 0});
}

bool Surface::StandardMasks() const {
    return channels_[0].mask == 0xFF0000 && channels_[1].mask == 0xFF00 && channels_[2].mask == 0xFF;
}

// x and y must lie inside the surface. At 32 bits the stored word comes back whole, top byte
// included. In packed depths the leftmost pixel has the highest bits: at 1 bit, x = 10 is bit 5 of
// byte 1; at 4 bits, x = 5 is the low half of byte 2.
uint32_t Surface::Get(int x, int y) const {
    const uint8_t* row = Row(y);
    switch (bpp_) {
    case 32: {
        uint32_t v;
        std::memcpy(&v, row + size_t(x) * 4, 4);
        return v;
    }
    case 24: {
        const uint8_t* p = row + size_t(x) * 3;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    }
    case 16: {
        const uint8_t* p = row + size_t(x) * 2;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
    }
    case 8:
        return row[x];
    case 4:
        return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    default:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
}

// Extra high bits of value are dropped at every depth, so callers may pass unmasked results. Below
// 8 bits the byte is read, changed and written back to preserve the neighbouring pixels.
void Surface::Put(int x, int y, uint32_t value) {
    uint8_t* row = Row(y);
    switch (bpp_) {
    case 32: {
        uint32_t v = value & valueMask_;
        std::memcpy(row + size_t(x) * 4, &v, 4);
        return;
    }
    case 24: {
        uint8_t* p = row + size_t(x) * 3;
        p[0] = uint8_t(value);
        p[1] = uint8_t(value >> 8);
        p[2] = uint8_t(value >> 16);
        return;
    }
    case 16: {
        uint8_t* p = row + size_t(x) * 2;
        p[0] = uint8_t(value);
        p[1] = uint8_t(value >> 8);
        return;
    }
    case 8:
        row[x] = uint8_t(value);
        return;
    case 4: {
        uint8_t& b = row[x >> 1];
        b = (x & 1) ? uint8_t((b & 0xF0) | (value & 0xF)) : uint8_t((b & 0x0F) | ((value & 0xF) << 4));
        return;
    }
    default: {
        uint8_t& b = row[x >> 3];
        uint8_t bit = uint8_t(0x80 >> (x & 7));
        b = (value & 1) ? uint8_t(b | bit) : uint8_t(b & ~bit);
        return;
    }
    }
}

// Picks the entry with the least squared RGB distance. The largest possible, 3 * 255 * 255 =
// 195075, is below the starting value, so any entry beats it. On a tie the lowest index wins, and
// an empty table gives 0.
uint32_t Surface::Nearest(COLORREF color) const {
    int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    uint32_t best = 0;
    int bestDistance = 1 << 30;
    for (size_t i = 0; i < colors_.size(); ++i) {
        int dr = colors_[i].rgbRed - r, dg = colors_[i].rgbGreen - g, db = colors_[i].rgbBlue - b;
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = uint32_t(i);
            if (!d)
                break;
        }
    }
    return best;
}

uint32_t Surface::Encode(COLORREF color) const {
    if (bpp_ <= 8)
        return Nearest(color);
    // COLORREF has red in its low byte while the standard pixel has it in bits 16 to 23, so pure
    // red 0x0000FF becomes 0xFF0000.
    if (bpp_ >= 24 && StandardMasks())
        return (uint32_t(GetRValue(color)) << 16) | (uint32_t(GetGValue(color)) << 8) | GetBValue(color);
    return EncodeChannel(channels_[0], GetRValue(color)) | EncodeChannel(channels_[1], GetGValue(color)) |
           EncodeChannel(channels_[2], GetBValue(color));
}

COLORREF Surface::Decode(uint32_t value) const {
    if (bpp_ <= 8)
        return QuadToColor(colors_[value & valueMask_]);
    if (bpp_ >= 24 && StandardMasks())
        return RGB(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
    return RGB(int(DecodeChannel(channels_[0], value)), int(DecodeChannel(channels_[1], value)),
               int(DecodeChannel(channels_[2], value)));
}

// Two monochrome surfaces match whatever their tables hold. Otherwise table entries compare by
// colour alone, ignoring the reserved byte. Size and row order play no part.
bool Surface::SameFormat(const Surface& other) const {
    if (bpp_ != other.bpp_)
        return false;
    if (bpp_ <= 8) {
        if (monochrome && other.monochrome)
            return true;
        return std::equal(colors_.begin(), colors_.end(), other.colors_.begin(), other.colors_.end(),
                          [](const RGBQUAD& a, const RGBQUAD& b) {
                              return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen &&
                                     a.rgbBlue == b.rgbBlue;
                          });
    }
    for (int i = 0; i < 3; ++i)
        if (channels_[i].mask != other.channels_[i].mask)
            return false;
    return true;
}

namespace {

// The cast back to T discards the high bits that inverting operations such as R2_NOT set in the
// 32-bit result.
template <class T> void FillSolidWords(uint8_t* row, int x0, int x1, T value, int rop2) {
    T* p = reinterpret_cast<T*>(row) + x0;
    T* end = reinterpret_cast<T*>(row) + x1;
    if (rop2 == R2_COPYPEN) {
        std::fill(p, end, value);
        return;
    }
    for (; p < end; ++p)
        *p = T(ApplyRop2(rop2, value, *p));
}

} // namespace

// Solid ink takes the fastest route its depth and operation permit, while patterns go pixel by
// pixel. The operations combine pixel values, so on a surface with a colour table they mix
// indices, not colours.
void FillSpan(Surface& surface, int y, int x0, int x1, const Ink& ink, int rop2) {
    if (ink.none || x0 >= x1 || rop2 == R2_NOP)
        return;
    uint32_t mask = surface.ValueMask();
    if (ink.solid) {
        uint32_t v = ink.value;
        uint8_t* row = surface.Row(y);
        if (surface.Bpp() == 32 && (rop2 == R2_COPYPEN || rop2 == R2_XORPEN || rop2 == R2_NOT)) {
            // Results keep the unused top byte clear.
            uint32_t* p = reinterpret_cast<uint32_t*>(row) + x0;
            uint32_t* end = reinterpret_cast<uint32_t*>(row) + x1;
            if (rop2 == R2_COPYPEN)
                std::fill(p, end, v & mask);
            else
                for (; p < end; ++p)
                    *p = ApplyRop2(rop2, v, *p) & mask;
            return;
        }
        if (surface.Bpp() == 8) {
            if (rop2 == R2_COPYPEN)
                std::memset(row + x0, int(v & 0xFF), size_t(x1 - x0));
            else
                FillSolidWords<uint8_t>(row, x0, x1, uint8_t(v), rop2);
            return;
        }
        if (surface.Bpp() == 16) {
            FillSolidWords<uint16_t>(row, x0, x1, uint16_t(v), rop2);
            return;
        }
        if (surface.Bpp() == 24 && rop2 == R2_COPYPEN) {
            Fill24(row + size_t(x0) * 3, x1 - x0, v);
            return;
        }
        if (surface.Bpp() == 1 && rop2 == R2_COPYPEN) {
            // Whole bytes at once between the partial ends.
            int x = x0;
            // For x0 = 3 and x1 = 30, this paints 3 to 7, memset covers two bytes for 8 to 23, and
            // the last loop paints 24 to 29. A span ending within its first byte stops here at x1.
            for (; x < x1 && (x & 7); ++x)
                surface.Put(x, y, v);
            int full = (x1 - x) / 8;
            if (full > 0) {
                std::memset(row + (x >> 3), (v & 1) ? 0xFF : 0x00, size_t(full));
                x += full * 8;
            }
            for (; x < x1; ++x)
                surface.Put(x, y, v);
            return;
        }
        // Takes what is left: 4-bit surfaces, mixing operations at 1 and 24 bits, and the rarer
        // operations at 32.
        for (int x = x0; x < x1; ++x)
            surface.Put(x, y, ApplyRop2(rop2, v, surface.Get(x, y)) & mask);
        return;
    }
    for (int x = x0; x < x1; ++x) {
        if (!ink.Paints(x, y))
            continue;
        uint32_t p = ink.At(x, y);
        // The mask binds to the mixed result only; a copied cell goes to Put as it is and is
        // trimmed there.
        surface.Put(x, y, rop2 == R2_COPYPEN ? p : ApplyRop2(rop2, p, surface.Get(x, y)) & mask);
    }
}

// The order matters: Colors256 puts the first ten entries at its start and the last ten at its
// end. The table is built on first use, and the returned reference stays valid afterwards.
const std::vector<RGBQUAD>& StaticColors20() {
    static const std::vector<RGBQUAD> colors = {
        Q(0, 0, 0),       Q(128, 0, 0),     Q(0, 128, 0),     Q(128, 128, 0),   Q(0, 0, 128),
        Q(128, 0, 128),   Q(0, 128, 128),   Q(192, 192, 192), Q(192, 220, 192), Q(166, 202, 240),
        Q(255, 251, 240), Q(160, 160, 164), Q(128, 128, 128), Q(255, 0, 0),     Q(0, 255, 0),
        Q(255, 255, 0),   Q(0, 0, 255),     Q(255, 0, 255),   Q(0, 255, 255),   Q(255, 255, 255)};
    return colors;
}

// Position is the pixel value: entry 1 is half-strength red and entry 9 full red, with the lighter
// grey at 7 and the darker at 8.
const std::vector<RGBQUAD>& Colors16() {
    static const std::vector<RGBQUAD> colors = {
        Q(0, 0, 0),     Q(128, 0, 0),     Q(0, 128, 0),     Q(128, 128, 0),  Q(0, 0, 128), Q(128, 0, 128),
        Q(0, 128, 128), Q(192, 192, 192), Q(128, 128, 128), Q(255, 0, 0),    Q(0, 255, 0), Q(255, 255, 0),
        Q(0, 0, 255),   Q(255, 0, 255),   Q(0, 255, 255),   Q(255, 255, 255)};
    return colors;
}

// Value 0 is black, so a freshly zeroed 1-bit surface decodes as black.
const std::vector<RGBQUAD>& Colors2() {
    static const std::vector<RGBQUAD> colors = {Q(0, 0, 0), Q(255, 255, 255)};
    return colors;
}

const std::vector<RGBQUAD>& Colors256() {
    static const std::vector<RGBQUAD> colors = [] {
        const auto& s = StaticColors20();
        std::vector<RGBQUAD> c(256, Q(0, 0, 0));
        for (int i = 0; i < 10; ++i) {
            c[size_t(i)] = s[size_t(i)];
            c[size_t(246 + i)] = s[size_t(10 + i)];
        }
        // A 6x6x6 cube, then greys, in the 236 free entries.
        int n = 10;
        // Blue varies fastest, so a cube colour sits at 10 + 36r + 6g + b; full red (5,0,0) is
        // entry 190. Steps of 51 make level 5 exactly 255.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    c[size_t(n++)] = Q(r * 51, g * 51, b * 51);
        // The cube ends at entry 225, leaving 20 greys for 226 to 245, from 8 up to 8 + 19 * 12 =
        // 236.
        for (int i = 0; n < 246; ++i, ++n) {
            int v = 8 + i * 12;
            c[size_t(n)] = Q(v, v, v);
        }
        return c;
    }();
    return colors;
}

} // namespace plat::gdi
