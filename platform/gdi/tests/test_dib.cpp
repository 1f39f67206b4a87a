// DIB calls: real bits of a DIB section, rows in and out at every depth,
// run-length images, scan-line answers, and bad headers and sizes refused.
#include "GdiTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace gditest;

struct Dib {
    BITMAPINFOHEADER h{};
    RGBQUAD colors[256]{};
    Dib(int w, int h_, int bpp, DWORD compression = BI_RGB) {
        h.biSize = sizeof h;
        h.biWidth = w;
        h.biHeight = h_;
        h.biPlanes = 1;
        h.biBitCount = WORD(bpp);
        h.biCompression = compression;
        if (bpp >= 1 && bpp <= 8) {
            auto c = TestColors(bpp);
            std::copy(c.begin(), c.end(), colors);
        }
    }
    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(this); }
};

TEST(Dib, SectionBitsAreTheRealPixels) {
    Dib d(3, 2, 24);
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(dc, d.Info(), sizeof d, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    ASSERT_NE(bits, nullptr);
    SelectObject(dc, bm);
    // Bottom-up rows of 12 bytes (9 padded to 4): the top-left pixel is in
    // the second row of memory.
    auto* p = static_cast<uint8_t*>(bits);
    p[12] = 30;
    p[13] = 20;
    p[14] = 10;
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(10, 20, 30));
    SetPixel(dc, 2, 1, RGB(1, 2, 3));
    EXPECT_EQ(p[6], 3);
    EXPECT_EQ(p[8], 1);
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(bm, sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 12);
    EXPECT_EQ(ds.dsBmih.biHeight, 2);
    DeleteDC(dc);
    DeleteObject(bm);
}

class DibDepth : public ::testing::TestWithParam<int> {};

TEST_P(DibDepth, RowsGoInAndComeBackOut) {
    int bpp = GetParam();
    Canvas c(5, 3, bpp);
    SetPixel(c.dc, 0, 0, RGB(0, 0, 0));
    SetPixel(c.dc, 4, 2, RGB(0, 0, 0));
    Dib d(5, 3, 32);
    std::vector<uint32_t> pixels(15);
    EXPECT_EQ(
        GetDIBits(c.dc, c.bitmap, 0, 3, pixels.data(), pixels.size() * 4, d.Info(), sizeof d, DIB_RGB_COLORS),
        3);
    // Bottom-up: the last row of the image comes first.
    EXPECT_EQ(pixels[4], 0u);          // (4, 2)
    EXPECT_EQ(pixels[10], 0u);         // (0, 0)
    EXPECT_EQ(pixels[0], 0x00FFFFFFu); // (0, 2)
    // And back into a fresh bitmap of the same depth.
    Canvas copy(5, 3, bpp, RGB(0, 0, 0));
    EXPECT_EQ(SetDIBits(copy.dc, copy.bitmap, 0, 3, pixels.data(), pixels.size() * 4, d.Info(), sizeof d,
                        DIB_RGB_COLORS),
              3);
    EXPECT_EQ(copy.Picture(), c.Picture());
}

// Rows of the bitmap's own format (colours too) are copied as they are, byte
// for byte, both ways, whatever the pixels; the unused top byte of 32-bit
// pixels comes back clear.
TEST_P(DibDepth, SameFormatRowsCopyByteForByte) {
    const int bpp = GetParam(), w = 13, h = 5;
    Canvas c(w, h, bpp);
    BITMAP info{};
    GetObject(c.bitmap, sizeof info, &info);
    const size_t stride = size_t(info.bmWidthBytes), used = (size_t(w) * size_t(bpp) + 7) / 8;
    auto* bits = static_cast<uint8_t*>(c.bits);
    uint64_t state = 0x2545F4914F6CDD1Dull ^ uint64_t(bpp);
    for (size_t i = 0; i < stride * h; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        bits[i] = uint8_t(state >> 56);
    }
    // Keep the padding and, at 32 bits, the unused byte out of the comparison.
    auto expected = [&](size_t y, size_t x) {
        return bpp == 32 && x % 4 == 3 ? uint8_t(0) : bits[y * stride + x];
    };
    Dib d(w, h, bpp);
    std::vector<uint8_t> rows(stride * h);
    ASSERT_EQ(GetDIBits(c.dc, c.bitmap, 0, h, rows.data(), rows.size(), d.Info(), sizeof d, DIB_RGB_COLORS),
              h);
    for (size_t y = 0; y < size_t(h); ++y)
        for (size_t x = 0; x < used - (bpp < 8 ? 1 : 0); ++x)
            ASSERT_EQ(rows[y * stride + x], expected(y, x)) << "row " << y << " byte " << x;
    Canvas copy(w, h, bpp, RGB(0, 0, 0));
    ASSERT_EQ(
        SetDIBits(copy.dc, copy.bitmap, 0, h, rows.data(), rows.size(), d.Info(), sizeof d, DIB_RGB_COLORS),
        h);
    const auto* back = static_cast<const uint8_t*>(copy.bits);
    for (size_t y = 0; y < size_t(h); ++y)
        for (size_t x = 0; x < used - (bpp < 8 ? 1 : 0); ++x)
            ASSERT_EQ(back[y * stride + x], expected(y, x)) << "row " << y << " byte " << x;
}

INSTANTIATE_TEST_SUITE_P(Depths, DibDepth, ::testing::ValuesIn(kDepths),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::to_string(i.param) + "bpp";
                         });

// A bitmap read back in rows of several bands (a band is about a megabyte):
// every pixel of random content arrives where it belongs, copied as bytes at
// the bitmap's own depth and converted at another, bottom-up and top-down,
// from the first scan line or from one further up.
TEST(Dib, GetDIBitsOfALargeBitmapGivesEveryPixel) {
    constexpr int kWidth = 1500, kHeight = 300; // 4500-byte rows: 233 rows a band
    Dib d(kWidth, kHeight, 24);
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(dc, d.Info(), sizeof d, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    const size_t stride = kWidth * 3;
    auto* section = static_cast<uint8_t*>(bits);
    std::mt19937 random(34);
    for (size_t i = 0; i < stride * kHeight; ++i)
        section[i] = uint8_t(random());
    // The colour of (x, y), y from the top, as the section holds it.
    auto colour = [&](int x, int y) {
        const uint8_t* p = section + size_t(kHeight - 1 - y) * stride + size_t(x) * 3;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    };
    struct Case {
        int bpp;
        bool topDown;
        UINT start, lines;
    };
    const Case cases[] = {{24, false, 0, kHeight}, {24, true, 0, kHeight}, {32, false, 0, kHeight},
                          {32, true, 0, kHeight},  {24, false, 7, 250},    {32, true, 7, 250}};
    for (const Case& c : cases) {
        Dib out(kWidth, c.topDown ? -kHeight : kHeight, c.bpp);
        const size_t outStride = (size_t(kWidth) * c.bpp / 8 + 3) / 4 * 4;
        std::vector<uint8_t> rows(outStride * c.lines, 0xEE);
        ASSERT_EQ(GetDIBits(dc, bm, c.start, c.lines, rows.data(), rows.size(), out.Info(), sizeof out,
                            DIB_RGB_COLORS),
                  int(c.lines))
            << c.bpp << " " << c.topDown;
        int wrong = 0;
        for (UINT i = 0; i < c.lines; ++i) {
            // Scan lines count from the bottom of a bottom-up image, from the top of a top-down one.
            const int y = c.topDown ? int(c.start + i) : kHeight - 1 - int(c.start + i);
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* p = rows.data() + i * outStride + size_t(x) * (c.bpp / 8);
                const uint32_t got = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
                wrong += got != colour(x, y) || (c.bpp == 32 && p[3] != 0);
            }
        }
        EXPECT_EQ(wrong, 0) << c.bpp << " bits, top-down " << c.topDown << ", from " << c.start;
    }
    DeleteDC(dc);
    DeleteObject(bm);
}

TEST(Dib, GetDIBitsWithoutBitsDescribesTheBitmap) {
    Canvas c(7, 5, 16);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    EXPECT_NE(GetDIBits(c.dc, c.bitmap, 0, 5, nullptr, 0, reinterpret_cast<BITMAPINFO*>(&h), sizeof h,
                        DIB_RGB_COLORS),
              0);
    EXPECT_EQ(h.biWidth, 7);
    EXPECT_EQ(h.biHeight, 5);
    EXPECT_EQ(h.biBitCount, 16);
    EXPECT_EQ(h.biSizeImage, 16u * 5);
}

TEST(Dib, SetDIBitsToDeviceAnswersScanLinesAndPlacesBottomUpRows) {
    Canvas c(4, 4);
    Dib d(2, 4, 32);
    // Scan lines 1 and 2 only (counted from the bottom).
    uint32_t rows[4] = {0x000000FF, 0x000000FF, 0x0000FF00, 0x0000FF00};
    EXPECT_EQ(SetDIBitsToDevice(c.dc, 0, 0, 2, 4, 0, 0, 1, 2, rows, sizeof rows, d.Info(), sizeof d,
                                DIB_RGB_COLORS),
              2);
    // Scan line 1 is image row 2 from the top, scan line 2 is row 1.
    EXPECT_EQ(c.At(0, 2), RGB(0, 0, 255));
    EXPECT_EQ(c.At(0, 1), RGB(0, 255, 0));
    EXPECT_EQ(c.At(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(c.At(0, 3), RGB(255, 255, 255));
}

TEST(Dib, StretchDIBitsMeasuresSourceFromTheBottomLeft) {
    Canvas c(2, 2);
    Dib d(1, 2, 32);
    uint32_t rows[2] = {0x00FF0000, 0x000000FF}; // bottom red, top blue
    EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 2, 1, 0, 0, 1, 1, rows, sizeof rows, d.Info(), sizeof d,
                            DIB_RGB_COLORS, SRCCOPY),
              1);
    EXPECT_EQ(c.At(1, 0), RGB(255, 0, 0));
    EXPECT_EQ(c.At(0, 1), RGB(255, 255, 255));
    // A top-down DIB counts from the top.
    d.h.biHeight = -2;
    StretchDIBits(c.dc, 0, 1, 2, 1, 0, 0, 1, 1, rows, sizeof rows, d.Info(), sizeof d, DIB_RGB_COLORS,
                  SRCCOPY);
    EXPECT_EQ(c.At(0, 1), RGB(255, 0, 0));
}

TEST(Dib, RunLengthImagesDecodeInsideTheImage) {
    Dib d(4, 2, 8, BI_RLE8);
    // Bottom row: three of colour 255 then end of line; top row: a run that
    // overflows the width, then an absolute run past the bottom, then a
    // delta off the image, then the end.
    const uint8_t rle[] = {3, 255, 0, 0, 9, 255, 0, 3, 255, 255, 255, 0, 0, 2, 200, 200, 0, 1};
    d.h.biSizeImage = sizeof rle;
    Canvas c(4, 2, 8, RGB(0, 0, 0));
    EXPECT_EQ(SetDIBits(c.dc, c.bitmap, 0, 2, rle, sizeof rle, d.Info(), sizeof d, DIB_RGB_COLORS), 2);
    EXPECT_EQ(c.Picture(RGB(0, 0, 0)), Rows({"####", "###."}));

    Dib d4(4, 1, 4, BI_RLE4);
    const uint8_t rle4[] = {4, 0xF0, 0, 1};
    d4.h.biSizeImage = sizeof rle4;
    Canvas c4(4, 1, 4, RGB(0, 0, 0));
    SetDIBits(c4.dc, c4.bitmap, 0, 1, rle4, sizeof rle4, d4.Info(), sizeof d4, DIB_RGB_COLORS);
    EXPECT_EQ(c4.Picture(RGB(0, 0, 0)), Rows({"#.#."}));
}

// UnpackDIB: the pixels of a packed DIB, whatever their coding, as a plain
// bottom-up packed DIB of their own depth.
struct UnpackCase {
    const char* name;
    int width, height, bpp;
    DWORD compression;
    std::vector<uint8_t> bits;
    std::vector<uint8_t> rows; // the expected rows, bottom first, padded
};

class Unpack : public ::testing::TestWithParam<UnpackCase> {};

TEST_P(Unpack, GivesPlainRowsBottomUp) {
    const UnpackCase& u = GetParam();
    Dib d(u.width, u.height, u.bpp, u.compression);
    d.h.biSizeImage = DWORD(u.bits.size());
    std::vector<uint8_t> packed;
    ASSERT_TRUE(UnpackDIB(&d, sizeof d, u.bits.data(), u.bits.size(), packed));
    BITMAPINFOHEADER h;
    ASSERT_GE(packed.size(), sizeof h);
    std::memcpy(&h, packed.data(), sizeof h);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biCompression, BI_RGB);
    EXPECT_EQ(h.biBitCount, u.bpp);
    EXPECT_EQ(h.biHeight, std::abs(u.height));
    const size_t table = u.bpp <= 8 ? 4 * (size_t(1) << u.bpp) : 0;
    EXPECT_EQ(h.biClrUsed, table / 4);
    ASSERT_EQ(packed.size(), 40 + table + u.rows.size());
    if (table) {
        EXPECT_EQ(std::memcmp(packed.data() + 40, d.colors, table), 0);
    }
    EXPECT_EQ(std::vector<uint8_t>(packed.begin() + std::ptrdiff_t(40 + table), packed.end()), u.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Codings, Unpack,
    ::testing::Values(
        // A run, an end of line, a delta over one pixel, an absolute run of 3.
        UnpackCase{"Rle8",
                   4,
                   2,
                   8,
                   BI_RLE8,
                   {2, 7, 0, 0, 0, 2, 1, 0, 0, 3, 1, 2, 3, 0, 0, 1},
                   {7, 7, 0, 0, 0, 1, 2, 3}},
        UnpackCase{"Rle4", 4, 1, 4, BI_RLE4, {4, 0x12, 0, 1}, {0x12, 0x12, 0, 0}},
        UnpackCase{
            "TopDownRowsTurnBottomUp", 1, -2, 24, BI_RGB, {1, 2, 3, 0, 4, 5, 6, 0}, {4, 5, 6, 0, 1, 2, 3, 0}},
        UnpackCase{"ThirtyTwoBits", 1, 1, 32, BI_RGB, {1, 2, 3, 4}, {1, 2, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dib, UnpackRefusesWhatItCannotRead) {
    std::vector<uint8_t> packed;
    const uint8_t bits[16] = {0xFF, 0xD8, 0xFF};
    for (DWORD compression : {DWORD(4), DWORD(5)}) { // JPEG and PNG pixels
        Dib d(2, 2, 24, compression);
        EXPECT_FALSE(UnpackDIB(&d, sizeof d, bits, sizeof bits, packed)) << compression;
    }
    Dib rle(4, -2, 8, BI_RLE8); // run lengths are bottom-up only
    EXPECT_FALSE(UnpackDIB(&rle, sizeof rle, bits, sizeof bits, packed));
    Dib plain(4, 4, 8);
    EXPECT_FALSE(UnpackDIB(&plain, sizeof plain, bits, 8, packed)) << "rows past the bits";
    EXPECT_FALSE(UnpackDIB(&plain, 40, bits, sizeof bits, packed)) << "no room for the colours";
}

TEST(Dib, BadHeadersAndSizesAreRefused) {
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = reinterpret_cast<void*>(1);
    struct Case {
        const char* what;
        int width, height, bpp;
        DWORD compression;
        size_t infoBytes;
    } cases[] = {
        {"jpeg", 4, 4, 0, BI_JPEG, sizeof(Dib)},
        {"png", 4, 4, 0, BI_PNG, sizeof(Dib)},
        {"zero width", 0, 4, 24, BI_RGB, sizeof(Dib)},
        {"odd depth", 4, 4, 7, BI_RGB, sizeof(Dib)},
        {"rle with the wrong depth", 4, 4, 24, BI_RLE8, sizeof(Dib)},
        {"huge", 1 << 20, 1 << 20, 32, BI_RGB, sizeof(Dib)},
        {"short header", 4, 4, 24, BI_RGB, 20},
        {"colour table cut off", 4, 4, 8, BI_RGB, sizeof(BITMAPINFOHEADER) + 100},
        {"masks cut off", 4, 4, 16, BI_BITFIELDS, sizeof(BITMAPINFOHEADER) + 4},
    };
    for (const Case& c : cases) {
        Dib d(c.width, c.height, c.bpp, c.compression);
        bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(dc, d.Info(), c.infoBytes, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr)
            << c.what;
        EXPECT_EQ(bits, nullptr) << c.what;
    }
    // Too few bytes for the scan lines asked for.
    Canvas canvas(4, 4);
    Dib d(4, 4, 32);
    uint32_t few[8] = {};
    EXPECT_EQ(SetDIBits(canvas.dc, canvas.bitmap, 0, 4, few, sizeof few, d.Info(), sizeof d, DIB_RGB_COLORS),
              0);
    EXPECT_EQ(SetDIBitsToDevice(canvas.dc, 0, 0, 4, 4, 0, 0, 0, 4, few, sizeof few, d.Info(), sizeof d,
                                DIB_RGB_COLORS),
              0);
    EXPECT_EQ(GetDIBits(canvas.dc, canvas.bitmap, 0, 4, few, sizeof few, d.Info(), sizeof d, DIB_RGB_COLORS),
              0);
    // Nothing was drawn by the failed calls.
    EXPECT_EQ(canvas.Count(RGB(255, 255, 255)), 16);
    // A header that claims to be longer than the block it comes in.
    std::vector<uint8_t> block(44, 0);
    BITMAPINFOHEADER longer{77, 4, 4, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
    std::memcpy(block.data(), &longer, sizeof longer);
    auto* info = reinterpret_cast<const BITMAPINFO*>(block.data());
    EXPECT_EQ(
        CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, few, sizeof few, info, block.size(), DIB_RGB_COLORS),
        nullptr);
    // A huge bitmap claimed with 32 bytes behind it fails before anything
    // the size of its claim is made.
    Dib huge(20000, 20000, 32);
    EXPECT_EQ(
        CreateDIBitmap(dc, &huge.h, CBM_INIT, few, sizeof few, huge.Info(), sizeof huge, DIB_RGB_COLORS),
        nullptr);
    DeleteDC(dc);
}

// Garbage headers and run-length streams: every call answers, none reads
// or writes outside what it was given (the sanitizers watch).
TEST(Dib, GarbageNeverReadsOrWritesOutOfBounds) {
    uint64_t state = 99;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint8_t(state >> 56);
    };
    Canvas c(8, 8, 8);
    for (int round = 0; round < 300; ++round) {
        Dib d(1 + next() % 16, 1 + next() % 16, round % 2 ? 8 : 4, round % 2 ? BI_RLE8 : BI_RLE4);
        std::vector<uint8_t> data(next() % 64);
        for (uint8_t& b : data)
            b = next() % 4 ? next() % 8 : next();
        d.h.biSizeImage = DWORD(data.size() + next() % 8); // may claim more than there is
        SetDIBits(c.dc, c.bitmap, 0, 16, data.data(), data.size(), d.Info(), sizeof d, DIB_RGB_COLORS);
        SetDIBitsToDevice(c.dc, 0, 0, 8, 8, 0, 0, 0, 16, data.data(), data.size(), d.Info(), sizeof d,
                          DIB_RGB_COLORS);
        StretchDIBits(c.dc, 0, 0, 8, 8, 0, 0, 3, 3, data.data(), data.size(), d.Info(), sizeof d,
                      DIB_RGB_COLORS, SRCCOPY);
        // A header of random bytes, given as exactly its size.
        std::vector<uint8_t> header(40 + next() % 64);
        for (uint8_t& b : header)
            b = next();
        header[0] = 40;
        header[1] = header[2] = header[3] = 0;
        void* bits = nullptr;
        HBITMAP bm = CreateDIBSection(c.dc, reinterpret_cast<BITMAPINFO*>(header.data()), header.size(),
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bm)
            DeleteObject(bm);
    }
}

TEST(Dib, PatternBrushFromAPackedDib) {
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[2];
        uint32_t rows[8];
    } packed{};
    packed.h.biSize = sizeof packed.h;
    packed.h.biWidth = 8;
    packed.h.biHeight = 8;
    packed.h.biPlanes = 1;
    packed.h.biBitCount = 1;
    packed.colors[0] = RGBQUAD{0, 0, 255, 0}; // red
    packed.colors[1] = RGBQUAD{255, 0, 0, 0}; // blue
    for (uint32_t& r : packed.rows)
        r = 0x0F; // left half red, right half blue
    HBRUSH brush = CreateDIBPatternBrushPt(&packed, sizeof packed, DIB_RGB_COLORS);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(CreateDIBPatternBrushPt(&packed, sizeof packed - 4, DIB_RGB_COLORS), nullptr);
    Canvas c(8, 1);
    RECT r{0, 0, 8, 1};
    FillRect(c.dc, &r, brush);
    EXPECT_EQ(c.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(c.At(7, 0), RGB(0, 0, 255));
    DeleteObject(brush);
}

} // namespace
