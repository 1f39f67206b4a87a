// Strip buffers, fixed palettes and the reductions of a 24-bit strip.
#include "BxfTest.h"

#include <set>

using namespace bxftest;
using namespace drawcore;

namespace {

// A 24-bit buffer of w x h pixels from a colour function (0x00RRGGBB).
std::vector<uint8_t> Strip24(int w, int h, const std::function<uint32_t(int, int)>& rgb) {
    const int64_t stride = BxfRowStride(w, 24);
    std::vector<uint8_t> s(size_t(stride * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = rgb(x, y);
            // Rows are stored from the top here, so y = 0 lies at the start of the buffer. MakeDib
            // does the opposite and puts y = 0 in the last stored row.
            uint8_t* p = s.data() + stride * y + 3 * x;
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
        }
    return s;
}

uint32_t Rgb(const RGBQUAD& q) {
    return uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
}

TEST(BxfPalette, FixedTables) {
    RGBQUAD t[256];
    BxfDefaultPalette(t, 1);
    EXPECT_EQ(Rgb(t[0]), 0u);
    EXPECT_EQ(Rgb(t[1]), 0xFFFFFFu);
    BxfDefaultPalette(t, 4);
    // The primaries at half strength come before the full ones: entry 1 is red at 0x7F, while full
    // blue only appears at entry 11.
    EXPECT_EQ(Rgb(t[1]), 0x7F0000u);
    EXPECT_EQ(Rgb(t[7]), 0x7F7F7Fu);
    EXPECT_EQ(Rgb(t[14]), 0xC0C0C0u);
    EXPECT_EQ(Rgb(t[11]), 0x0000FFu);
    BxfDefaultPalette(t, 8);
    // The colour cube is indexed as 36 * red + 6 * green + blue with six levels of 51 each. Index
    // 193 is red 5, green 2, blue 1, which gives 255, 102, 51.
    EXPECT_EQ(Rgb(t[36 * 5 + 6 * 2 + 1]), uint32_t(255 << 16 | 102 << 8 | 51));
    // The cube ends at index 215 and a grey ramp follows. It reaches white at 235, 19 steps after
    // 216, so one step is 255 / 19 = 13.4, stored as 0x0D.
    EXPECT_EQ(Rgb(t[216 + 1]), 0x0D0D0Du);
    EXPECT_EQ(Rgb(t[235]), 0xFFFFFFu);
    EXPECT_EQ(Rgb(t[240]), 0u);
    for (const RGBQUAD& q : t)
        EXPECT_EQ(q.rgbReserved, 0);
}

TEST(BxfBuffers, MemoryDibIsAPackedBitmap) {
    BxfMemoryDib m;
    ASSERT_EQ(m.Create(5, 3, 24), 0);
    // Fill takes 0x00BBGGRR, the reverse of Strip24's colours, so the high byte 0x11 is the blue
    // that comes first in memory.
    m.Fill(0x00112233);
    BxfDibInfo info;
    ASSERT_TRUE(BxfReadDib(m.header, info));
    EXPECT_EQ(info.width, 5);
    EXPECT_EQ(info.height, 3);
    EXPECT_EQ(info.pixels, m.pixels);
    EXPECT_EQ(m.pixels[0], 0x11); // blue first
    EXPECT_EQ(m.pixels[2], 0x33);
    BxfMemoryDib mono;
    // Nine one-bit pixels need two bytes and a DIB row is padded to four, so the last byte of a
    // row holds no pixel at all.
    ASSERT_EQ(mono.Create(9, 2, 1), 0);
    EXPECT_EQ(reinterpret_cast<plat::BITMAPINFOHEADER*>(mono.header)->biClrUsed, 2u);
    EXPECT_EQ(Rgb(mono.colors[1]), 0xFFFFFFu);
    mono.ClearWhite();
    // This is the padding byte at the end of the second stored row: the white fill covers whole
    // rows, not just the bytes with pixels.
    EXPECT_EQ(mono.pixels[mono.stride * 2 - 1], 0xFF);
}

TEST(BxfBuffers, DibSectionCanBeWrittenAndBlitted) {
    BxfDibSection s;
    ASSERT_EQ(s.Create(nullptr, 4, 2, 24, false), 0);
    s.Fill(0x000000FF); // red
    Device device(4, 2, 0);
    ASSERT_TRUE(plat::BitBlt(device.dc, 0, 0, 4, 2, s.dc, 0, 0, plat::SRCCOPY));
    EXPECT_EQ(device.Pixel(3, 1), 0x0000FFu);
    s.Destroy();
    // A second Destroy must find nothing left to release, so the call may be repeated.
    s.Destroy();
    EXPECT_EQ(s.dc, nullptr);
}

// ---- Quantiser ----

TEST(BxfQuantize, OneColourGivesOneEntry) {
    const auto strip = Strip24(7, 3, [](int, int) { return 0x00FF8107u; });
    // The buffer starts at 0xAA so that the index 0 expected below can only come from the
    // quantiser's own writes.
    std::vector<uint8_t> out(size_t(BxfRowStride(7, 8) * 3), 0xAA);
    RGBQUAD palette[256];
    int used = 0;
    ASSERT_TRUE(BxfQuantize256(7, 3, strip.data(), out.data(), palette, 256, &used));
    EXPECT_EQ(used, 1);
    // The palette keeps the top five bits of each channel: 0xFF becomes 0xF8, 0x81 becomes 0x80
    // and 0x07 becomes 0.
    EXPECT_EQ(Rgb(palette[0]), 0xF88000u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(out[size_t(BxfRowStride(7, 8) * y + x)], 0);
}

TEST(BxfQuantize, TwoColoursOfEqualCountsGiveTwoEntries) {
    // Every channel is a multiple of 8, so the cut to five bits leaves both colours exact and they
    // can be compared whole.
    const auto strip = Strip24(8, 2, [](int x, int) { return x < 4 ? 0x00102030u : 0x00F0E0D0u; });
    std::vector<uint8_t> out(size_t(BxfRowStride(8, 8) * 2));
    RGBQUAD palette[256];
    int used = 0;
    ASSERT_TRUE(BxfQuantize256(8, 2, strip.data(), out.data(), palette, 256, &used));
    ASSERT_EQ(used, 2);
    // Which colour gets which entry is left open. The palette is therefore looked up through the
    // stored index.
    EXPECT_NE(out[0], out[7]);
    EXPECT_EQ(Rgb(palette[out[0]]), 0x102030u);
    EXPECT_EQ(Rgb(palette[out[7]]), 0xF0E0D0u);
}

TEST(BxfQuantize, ManyColoursFillSixteenEntriesPackedInNibbles) {
    // 300 distinct colours, evenly spread.
    const auto strip = Strip24(300, 1, [](int x, int) {
        // Red repeats after 32 pixels, and green then moves to its next step, so the pair differs
        // for each x from 0 to 299.
        return uint32_t((x * 8) % 256) << 16 | uint32_t((x / 32) * 24) << 8 | uint32_t(255 - (x % 17) * 8);
    });
    std::vector<uint8_t> out(size_t(BxfRowStride(300, 4)));
    RGBQUAD palette[16];
    int used = 0;
    ASSERT_TRUE(BxfQuantize16(300, 1, strip.data(), out.data(), palette, 16, &used));
    EXPECT_EQ(used, 16);
    std::set<int> indices;
    for (int x = 0; x < 300; ++x)
        indices.insert((out[size_t(x / 2)] >> (x % 2 ? 0 : 4)) & 15);
    EXPECT_EQ(indices.size(), 16u);
}

TEST(BxfQuantize, RefusesBadArguments) {
    const auto strip = Strip24(2, 2, [](int, int) { return 0u; });
    std::vector<uint8_t> out(16);
    RGBQUAD palette[256];
    int used = 0;
    // Each call breaks one argument: more entries than a nibble can address, a palette of one, an
    // empty width, a null strip, an empty height, a depth of 2 and a null output.
    EXPECT_FALSE(BxfQuantize16(2, 2, strip.data(), out.data(), palette, 17, &used));
    EXPECT_FALSE(BxfQuantize256(2, 2, strip.data(), out.data(), palette, 1, &used));
    EXPECT_FALSE(BxfQuantize256(0, 2, strip.data(), out.data(), palette, 256, &used));
    EXPECT_FALSE(BxfQuantize256(2, 2, nullptr, out.data(), palette, 256, &used));
    EXPECT_FALSE(BxfThresholdMono(2, 0, strip.data(), out.data()));
    EXPECT_FALSE(BxfDither(strip.data(), out.data(), 2, 2, 0, 0, 2));
    EXPECT_FALSE(BxfDither(strip.data(), nullptr, 2, 2, 0, 0, 8));
}

// ---- Threshold and dithering ----

TEST(BxfThreshold, GreyLevels) {
    // The second and third greys sit on either side of the limit: 0x7E turns black and 0x7F turns
    // white.
    const uint32_t greys[4] = {0xFFFFFF, 0x7E7E7E, 0x7F7F7F, 0x000000};
    const auto strip = Strip24(4, 1, [&](int x, int) { return greys[x]; });
    std::vector<uint8_t> out(4, 0x0F);
    ASSERT_TRUE(BxfThresholdMono(4, 1, strip.data(), out.data()));
    EXPECT_EQ(out[0], 0xA0 | 0x0F); // 1, 0, 1, 0 and the low bits untouched
}

// Only the sign of `threshold` is used by the test. When it is not negative, exactly one of the 64
// pixels must show `atThreshold` and the rest `expected`.
struct DitherCase {
    const char* name;
    int bits;
    uint32_t rgb;
    int expected;  // index everywhere, except at the threshold below
    int threshold; // -1: none
    int atThreshold;
};

const DitherCase kDither[] = {
    {"white_8", 8, 0xFFFFFF, 235, -1, 0}, {"black_8", 8, 0x000000, 216, -1, 0},
    {"red_8", 8, 0xFF0000, 180, -1, 0},   {"black_4", 4, 0x000000, 0, 0, 7},
    {"white_4", 4, 0xFFFFFF, 15, -1, 0},  {"white_1", 1, 0xFFFFFF, 1, 63, 0},
};

int IndexAt(const std::vector<uint8_t>& out, int64_t stride, int bits, int x, int y) {
    const uint8_t* row = out.data() + stride * y;
    if (bits == 8)
        return row[x];
    if (bits == 4)
        return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

class Dither : public ::testing::TestWithParam<DitherCase> {};

TEST_P(Dither, FlatColourOverTheWholeMatrix) {
    const DitherCase& c = GetParam();
    // An 8 x 8 strip meets each cell of the matrix once whatever the phase, so a single
    // exceptional threshold gives a single exceptional pixel.
    const auto strip = Strip24(8, 8, [&](int, int) { return c.rgb; });
    const int64_t stride = BxfRowStride(8, c.bits);
    std::vector<uint8_t> out(size_t(stride * 8));
    ASSERT_TRUE(BxfDither(strip.data(), out.data(), 8, 8, 3, 5, c.bits));
    int special = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const int v = IndexAt(out, stride, c.bits, x, y);
            if (c.threshold >= 0 && v == c.atThreshold) {
                ++special;
                continue;
            }
            EXPECT_EQ(v, c.expected) << x << "," << y;
        }
    EXPECT_EQ(special, c.threshold >= 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Flat, Dither, ::testing::ValuesIn(kDither),
                         [](const ::testing::TestParamInfo<DitherCase>& info) { return info.param.name; });

// The phase moves the matrix: the one black pixel of 4-bit black sits where
// the threshold 0 falls, at (4 - phaseX, 4 - phaseY) mod 8.
TEST(BxfDitherPhase, MovesTheMatrix) {
    const auto strip = Strip24(8, 8, [](int, int) { return 0u; });
    const int64_t stride = BxfRowStride(8, 4);
    std::vector<uint8_t> out(size_t(stride * 8));
    ASSERT_TRUE(BxfDither(strip.data(), out.data(), 8, 8, 1, 2, 4));
    // With phase (1, 2) the formula gives column 4 - 1 = 3 and row 4 - 2 = 2.
    EXPECT_EQ(IndexAt(out, stride, 4, 3, 2), 7);
}

} // namespace
