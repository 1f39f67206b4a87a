// Packed DIBs in the C heap and DIB sections in a memory device context.
#include "Module.h"

#include <toolbase/Dib.h>

#include <platform/gdi/Gdi.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A macro so that __LINE__ is the line of the failing check. The comma operator records the
// position before the raise and keeps the whole a single expression, fit for an if without braces.
// The code after each use relies on the raise not returning.
#define DIB_RAISE(type)                                                                                      \
    (HVLockErrorSourceInfo("dib", __LINE__),                                                                 \
     HVRaiseLockedException((type), ::toolbase::kModuleName, ::toolbase::kModuleId,                          \
                            ::toolbase::kExceptionEventId))

} // namespace

size_t GDib::ColourEntries(const plat::BITMAPINFOHEADER& h) {
    // A count of 0 means a full table up to 8 bits, that is 2, 16 or 256 entries for 1, 4 or 8
    // bits. Deeper images have only the entries they state, often none.
    if (h.biClrUsed != 0 || h.biBitCount > 8)
        return h.biClrUsed;
    return size_t(1) << h.biBitCount;
}

size_t GDib::BitsOffset(const plat::BITMAPINFOHEADER& h) {
    // The pixels follow the header, 12 bytes of masks for BI_BITFIELDS and 4 bytes per colour
    // entry. For an 8-bit image with a full table and a header of 40 this is 1064.
    return h.biSize + (h.biCompression == plat::BI_BITFIELDS ? 12 : 0) + 4 * ColourEntries(h);
}

size_t GDib::RowBytes(long width, int bitCount) {
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, rounded up to 256, so 32
    // bytes.
    return (static_cast<size_t>(width) * static_cast<size_t>(bitCount) + 31) / 32 * 4;
}

GDib::GDib() : m_dib(nullptr) {}

// m_dib has to be null before Create runs, because Create frees the block it finds there.
GDib::GDib(const plat::BITMAPINFOHEADER* dib) : m_dib(nullptr) {
    Create(dib);
}

GDib::GDib(const GDib& other) : m_dib(nullptr) {
    if (other.m_dib != nullptr)
        Create(other.m_dib);
}

GDib& GDib::operator=(const GDib& other) {
    // Create frees the old block before it copies the pixels, so assigning an object to itself
    // would read freed memory.
    if (this != &other) {
        if (other.m_dib != nullptr)
            Create(other.m_dib);
        else
            FreeAll();
    }
    return *this;
}

GDib::~GDib() {
    FreeAll();
}

void GDib::FreeAll() {
    std::free(m_dib);
    m_dib = nullptr;
}

size_t GDib::BlockSize() const {
    // Uses 40 for the header because Create writes no other size. The object must hold an image;
    // an empty one has no header to read.
    return 40 + 4 * ColourEntries(*m_dib) + RowBytes(m_dib->biWidth, m_dib->biBitCount) * m_dib->biHeight;
}

const unsigned char* GDib::Bits() const {
    return reinterpret_cast<const unsigned char*>(m_dib) + BitsOffset(*m_dib);
}

unsigned char* GDib::Bits() {
    return reinterpret_cast<unsigned char*>(m_dib) + BitsOffset(*m_dib);
}

// Leaves only the header filled in: the block comes from malloc, so the colour table and pixels
// are undefined until something writes them.
void GDib::Create(int width, int height, int bitCount, int colorsUsed) {
    const bool depthOk = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24;
    if (!depthOk || width <= 0 || height <= 0 || colorsUsed < 0)
        DIB_RAISE(HVException::INTERNAL_INCONSISTENCY);
    plat::BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<plat::WORD>(bitCount);
    h.biCompression = plat::BI_RGB;
    h.biClrUsed = static_cast<plat::DWORD>(colorsUsed);
    // Worked out in 64 bits so that large dimensions do not wrap, and sizes of 4 GiB or more are
    // turned down below. An 8-bit image of 100 by 50 takes 40 + 1024 + 5000 = 6064 bytes.
    const uint64_t size = 40 + 4 * uint64_t(ColourEntries(h)) +
                          uint64_t(RowBytes(width, bitCount)) * static_cast<uint64_t>(height);
    // The old image goes before the new block is allocated, so running out of memory leaves the
    // object empty. Bad arguments, caught above, leave it as it was.
    FreeAll();
    void* block = size < (uint64_t(1) << 32) ? std::malloc(static_cast<size_t>(size)) : nullptr;
    if (block == nullptr)
        DIB_RAISE(HVException::OUT_OF_GLOBAL_MEMORY);
    m_dib = static_cast<plat::BITMAPINFOHEADER*>(block);
    *m_dib = h;
}

// The source must not be this object's own block, since the inner Create frees that before the
// table and pixels are copied. A height of zero or below is refused there as well.
void GDib::Create(const plat::BITMAPINFOHEADER* dib) {
    if (dib == nullptr)
        DIB_RAISE(HVException::INTERNAL_INCONSISTENCY);
    // A source whose colour count exceeds its depth or whose bits are run
    // lengths has no layout this block can copy.
    const bool rle = dib->biCompression == plat::BI_RLE8 || dib->biCompression == plat::BI_RLE4;
    if (rle || (dib->biBitCount <= 8 && dib->biClrUsed > (1u << dib->biBitCount)))
        DIB_RAISE(HVException::INTERNAL_INCONSISTENCY);
    const plat::BITMAPINFOHEADER source = *dib;
    Create(source.biWidth, source.biHeight, source.biBitCount, static_cast<int>(source.biClrUsed));
    const auto* from = reinterpret_cast<const unsigned char*>(dib);
    const size_t entries = ColourEntries(*m_dib);
    // The source's table starts after its own header size, which may exceed 40, and after any
    // masks; here it starts at 40.
    std::memcpy(reinterpret_cast<unsigned char*>(m_dib) + 40,
                from + source.biSize + (source.biCompression == plat::BI_BITFIELDS ? 12 : 0), 4 * entries);
    const int64_t computed =
        static_cast<int64_t>(RowBytes(source.biWidth, source.biBitCount)) * source.biHeight;
    // A stated image size can shorten the copy but not extend it beyond the computed size, so the
    // copy stays within the new block.
    int64_t bytes = source.biSizeImage != 0 ? std::min<int64_t>(source.biSizeImage, computed) : computed;
    if (bytes > 0)
        std::memcpy(Bits(), from + BitsOffset(source), static_cast<size_t>(bytes));
}

int GDib::GDIStretchDIBits(plat::HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                           int ySrc, int srcWidth, int srcHeight, unsigned int usage, unsigned long rop) {
    // An empty object draws nothing and returns 0, as in the two SetDIBits calls;
    // GDICreateDIBitmap returns null.
    if (m_dib == nullptr)
        return 0;
    return plat::StretchDIBits(dc, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight,
                               Bits(), GetConstBIPtr(), usage, static_cast<plat::DWORD>(rop));
}

plat::HBITMAP GDib::GDICreateDIBitmap(plat::HDC dc, unsigned int usage) {
    if (m_dib == nullptr)
        return nullptr;
    // The header is passed twice, first for the size of the new bitmap and then to describe the
    // pixels that fill it. The caller owns the bitmap.
    return plat::CreateDIBitmap(dc, m_dib, plat::CBM_INIT, Bits(), GetConstBIPtr(), usage);
}

int GDib::GDISetDIBits(plat::HDC dc, plat::HBITMAP bitmap, unsigned int startLine, unsigned int lineCount,
                       unsigned int usage) {
    if (m_dib == nullptr)
        return 0;
    return plat::SetDIBits(dc, bitmap, startLine, lineCount, Bits(), GetConstBIPtr(), usage);
}

int GDib::GDISetDIBitsToDevice(plat::HDC dc, int xDest, int yDest, unsigned long width, unsigned long height,
                               int xSrc, int ySrc, unsigned int startLine, unsigned int lineCount,
                               unsigned int usage) {
    if (m_dib == nullptr)
        return 0;
    return plat::SetDIBitsToDevice(dc, xDest, yDest, static_cast<plat::DWORD>(width),
                                   static_cast<plat::DWORD>(height), xSrc, ySrc, startLine, lineCount, Bits(),
                                   GetConstBIPtr(), usage);
}

void GDib::MaskBits(const GDib& mask, bool invert) {
    MaskBits(mask.m_dib, invert);
}

// Paints black over the pixels whose mask bit is 1, or with invert those whose bit is 0, and
// leaves the others as they are. The mask must be a separate 1-bit image of the same width and
// height.
void GDib::MaskBits(const plat::BITMAPINFOHEADER* mask, bool invert) {
    if (m_dib == nullptr || mask == nullptr || mask == m_dib || mask->biBitCount != 1 ||
        m_dib->biBitCount > 24 || mask->biWidth != m_dib->biWidth || mask->biHeight != m_dib->biHeight)
        DIB_RAISE(HVException::INTERNAL_INCONSISTENCY);
    const int bits = m_dib->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24)
        DIB_RAISE(HVException::INTERNAL_INCONSISTENCY);
    // The black entry among this DIB's first entries (as many as the mask has).
    const size_t maskEntries = mask->biClrUsed != 0 ? mask->biClrUsed : 2;
    const size_t entries = std::min(maskEntries, ColourEntries(*m_dib));
    const auto* colours =
        reinterpret_cast<const plat::RGBQUAD*>(reinterpret_cast<const unsigned char*>(m_dib) + 40);
    // Stays 0 when no searched entry is black, so entry 0 is painted then. It matters up to 8 bits
    // only.
    unsigned black = 0;
    for (size_t i = 0; i < entries; ++i)
        if (colours[i].rgbRed == 0 && colours[i].rgbGreen == 0 && colours[i].rgbBlue == 0) {
            black = static_cast<unsigned>(i);
            break;
        }
    const auto* maskBits = reinterpret_cast<const unsigned char*>(mask) + BitsOffset(*mask);
    const size_t maskRow = RowBytes(mask->biWidth, 1);
    const size_t row = RowBytes(m_dib->biWidth, bits);
    const long height = m_dib->biHeight < 0 ? -m_dib->biHeight : m_dib->biHeight;
    unsigned char* out = Bits();
    for (long y = 0; y < height; ++y) {
        const unsigned char* m = maskBits + static_cast<size_t>(y) * maskRow;
        unsigned char* p = out + static_cast<size_t>(y) * row;
        for (long x = 0; x < m_dib->biWidth; ++x) {
            // The leftmost pixel is the high bit of its byte: x = 10 is bit 5 of byte 1.
            const bool set = (m[x >> 3] >> (7 - (x & 7))) & 1;
            if (set == invert)
                continue;
            switch (bits) {
            case 1:
                if (black != 0)
                    p[x >> 3] = static_cast<unsigned char>(p[x >> 3] | (0x80 >> (x & 7)));
                else
                    p[x >> 3] = static_cast<unsigned char>(p[x >> 3] & ~(0x80 >> (x & 7)));
                break;
            case 4:
                // Two pixels share a byte, the even x in the high half. Only one half is replaced,
                // so the neighbour survives: x = 5 is the low half of byte 2.
                if (x & 1)
                    p[x >> 1] = static_cast<unsigned char>((p[x >> 1] & 0xF0) | black);
                else
                    p[x >> 1] = static_cast<unsigned char>((p[x >> 1] & 0x0F) | black << 4);
                break;
            case 8:
                p[x] = static_cast<unsigned char>(black);
                break;
            case 16:
                // From 16 bits on, pixels hold colours instead of table indexes, and all zero bits
                // are black.
                p[2 * x] = p[2 * x + 1] = 0;
                break;
            default:
                p[3 * x] = p[3 * x + 1] = p[3 * x + 2] = 0;
            }
        }
    }
}

// ---- DIB sections ----

GDibSection::GDibSection() : m_bitmap(nullptr), m_previous(nullptr), m_bits(nullptr), m_dc(nullptr) {}

GDibSection::~GDibSection() {
    // The context may exist without a bitmap when Create raised halfway, so each handle is tested.
    // The section is taken out of the context before it is deleted.
    if (m_dc != nullptr) {
        if (m_previous != nullptr)
            plat::SelectObject(m_dc, m_previous);
        plat::DeleteDC(m_dc);
    }
    if (m_bitmap != nullptr)
        plat::DeleteObject(m_bitmap);
}

void GDibSection::Create(int width, int height, int bitCount, unsigned int usage) {
    // An object takes one Create only. After a raise further down, m_dc stays set, so another try
    // is refused and the destructor frees what was made.
    if (width <= 0 || height <= 0 || !(bitCount == 8 || bitCount == 16 || bitCount == 24) || m_dc != nullptr)
        DIB_RAISE(HVException::INTERNAL_INCONSISTENCY);
    m_dc = plat::CreateCompatibleDC(nullptr);
    if (m_dc == nullptr)
        DIB_RAISE(HVException::OUT_OF_GLOBAL_MEMORY);
    // Room for a header and 256 entries, as an 8-bit section reads a full colour table. The zeros
    // make all its colours black until SetPalette is called.
    std::vector<unsigned char> info(40 + 4 * 256, 0);
    auto* h = reinterpret_cast<plat::BITMAPINFOHEADER*>(info.data());
    h->biSize = 40;
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = static_cast<plat::WORD>(bitCount);
    h->biCompression = plat::BI_RGB;
    m_bitmap = plat::CreateDIBSection(m_dc, reinterpret_cast<const plat::BITMAPINFO*>(info.data()),
                                      info.size(), usage, &m_bits, nullptr, 0);
    if (m_bitmap == nullptr)
        DIB_RAISE(HVException::OUT_OF_GLOBAL_MEMORY);
    if (m_bits == nullptr)
        DIB_RAISE(HVException::INTERNAL_INCONSISTENCY);
    // Stays selected for the life of the object, which SetPalette depends on; the previous bitmap
    // is kept for the destructor.
    m_previous = plat::SelectObject(m_dc, m_bitmap);
}

void GDibSection::SetPalette(plat::HPALETTE palette) {
    if (palette == nullptr || m_dc == nullptr)
        DIB_RAISE(HVException::INTERNAL_INCONSISTENCY);
    std::vector<plat::PALETTEENTRY> entries(256);
    // Returns how many entries were read, so a palette of 16 sets just the first 16 colours and
    // leaves the rest.
    const plat::UINT n = plat::GetPaletteEntries(palette, 0, 256, entries.data());
    if (n == 0)
        DIB_RAISE(HVException::INTERNAL_INCONSISTENCY);
    std::vector<plat::RGBQUAD> colours(n);
    for (plat::UINT i = 0; i < n; ++i)
        colours[i] = {entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
    // Acts on the section selected into the context, not on a bitmap passed in.
    plat::SetDIBColorTable(m_dc, 0, n, colours.data());
}
