/*
 * Checks the memory layout of GDib bitmaps: a header, then any colour table, then the rows of
 * pixels. The tests build small headers and blocks by hand, pass them through creation, copying or
 * masking, and read the resulting bytes back at computed offsets. Refusals are compared by the
 * type of the exception raised.
 */
#include <toolbase/Dib.h>
#include <toolbase/Error.h>

#include <testkit/ToolbaseHost.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A test's view of the protected makers.
class TestDib : public GDib {
public:
    using GDib::Create;
    using GDib::GDib;
};

// Header and colours plus padded rows. For 3 x 2 at 24 bits a row of 9 bytes pads to 12, so 40 + 2
// * 12 = 64.
size_t BlockBytes(const GDib& d) {
    const plat::BITMAPINFOHEADER* h = d.GetConstDIBPtr();
    return GDib::BitsOffset(*h) + GDib::RowBytes(h->biWidth, h->biBitCount) * h->biHeight;
}

// Gives 0 when nothing is thrown, which matches no type expected here, so a missing exception
// fails the comparison.
template <class F> HVException::TYPE Raised(F f) {
    try {
        f();
    } catch (const HVException& e) {
        return e.GetType();
    }
    return HVException::TYPE(0);
}

} // namespace

TEST(GDib, CreateSizesTheBlock) {
    TestDib d;
    d.Create(3, 2, 24, 0);
    EXPECT_EQ(BlockBytes(d), 64u);
    d.Create(10, 10, 8, 0);
    EXPECT_EQ(GDib::ColourEntries(*d.GetDIBPtr()), 256u);
    d.Create(10, 10, 8, 16);
    EXPECT_EQ(GDib::ColourEntries(*d.GetDIBPtr()), 16u);
    EXPECT_EQ(Raised([&] { d.Create(0, 3, 8, 0); }), HVException::INTERNAL_INCONSISTENCY);
    EXPECT_EQ(Raised([&] { d.Create(3, 3, 32, 0); }), HVException::INTERNAL_INCONSISTENCY);
}

TEST(GDib, BitfieldSourceBitsFollowItsMasks) {
    // 40 bytes of header, 12 of masks, then two rows of 4 bytes. The copy is plain BI_RGB without
    // the masks, so its bits start at 40 instead of 52.
    std::vector<uint8_t> block(40 + 12 + 4 * 2, 0);
    auto* h = reinterpret_cast<plat::BITMAPINFOHEADER*>(block.data());
    *h = {40, 2, 2, 1, 16, plat::BI_BITFIELDS, 0, 0, 0, 0, 0};
    const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(block.data() + 40, masks, 12);
    const uint8_t bits[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(block.data() + 52, bits, 8);
    TestDib copy(h);
    EXPECT_EQ(copy.GetDIBPtr()->biCompression, plat::BI_RGB);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(copy.GetDIBPtr()) + 40, bits, 8), 0);
}

TEST(GDib, CopyTakesAtMostTheComputedSize) {
    // The row takes 12 bytes, so trusting the stated image size would read far past this block.
    std::vector<uint8_t> block(40 + 4 * 4, 0xAB);
    auto* h = reinterpret_cast<plat::BITMAPINFOHEADER*>(block.data());
    *h = {40, 3, 1, 1, 24, 0, 1000000, 0, 0, 0, 0}; // biSizeImage far too large
    TestDib copy(h);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(copy.GetDIBPtr())[40], 0xAB);
    plat::BITMAPINFOHEADER rle{40, 2, 2, 1, 8, plat::BI_RLE8, 0, 0, 0, 0, 0};
    EXPECT_EQ(Raised([&] { TestDib bad(&rle); }), HVException::INTERNAL_INCONSISTENCY);
}

TEST(GDib, MaskBitsBlacksOutWhatTheMaskSays) {
    TestDib d;
    d.Create(2, 1, 4, 16);
    auto* colours = reinterpret_cast<plat::RGBQUAD*>(reinterpret_cast<uint8_t*>(d.GetDIBPtr()) + 40);
    for (int i = 0; i < 16; ++i)
        colours[i] = {uint8_t(100 + i), 50, 50, 0};
    // Makes entry 5 the one black colour, so blacked-out pixels must become index 5: 0x12 turns
    // into 0x55.
    colours[5] = {0, 0, 0, 0};
    uint8_t* bits = reinterpret_cast<uint8_t*>(d.GetDIBPtr()) + GDib::BitsOffset(*d.GetDIBPtr());
    bits[0] = 0x12;
    TestDib mask;
    mask.Create(2, 1, 1, 16);
    uint8_t* m = reinterpret_cast<uint8_t*>(mask.GetDIBPtr()) + GDib::BitsOffset(*mask.GetDIBPtr());
    m[0] = 0xC0; // both pixels
    d.MaskBits(mask, false);
    EXPECT_EQ(bits[0], 0x55);

    bits[0] = 0x12;
    m[0] = 0x80; // the first pixel set: invert blacks out the second only
    d.MaskBits(mask, true);
    EXPECT_EQ(bits[0], 0x15);

    TestDib wide;
    // Three pixels against two: the mask is refused before a bit of the target changes.
    wide.Create(3, 1, 1, 0);
    bits[0] = 0x12;
    EXPECT_EQ(Raised([&] { d.MaskBits(wide, false); }), HVException::INTERNAL_INCONSISTENCY);
    EXPECT_EQ(bits[0], 0x12);
}

TEST(GDibSection, SecondCreateIsRefused) {
    GDibSection s;
    s.Create(4, 4, 24, plat::DIB_RGB_COLORS);
    EXPECT_NE(s.GetBits(), nullptr);
    EXPECT_EQ(Raised([&] { s.Create(4, 4, 24, plat::DIB_RGB_COLORS); }), HVException::INTERNAL_INCONSISTENCY);
}
