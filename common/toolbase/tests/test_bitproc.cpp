/*
 * Runs the image operations of HVBitLib through handles and compares the resulting pixels with
 * reference files, pinned hashes or values worked out in the test. A typical test loads the source
 * picture or builds an image, applies an operation that changes the image behind the handle, reads
 * the pixels back and frees the handle. Because operations work in place, a test that needs the
 * untouched picture again loads it anew. Other tests check what a call that does not succeed
 * leaves behind, such as an unchanged image or a free lock. Depth conversions depend on the dither
 * type set earlier on the same library object.
 */
#include "BitmapTestKit.h"

#include <toolbase/BitLib.h>

#include <testkit/ToolbaseHost.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace bitmaptest;

// gtest builds a new fixture for each test and each parameter, so a dither type or progress
// callback set on lib_ does not carry over to the next test. Handles returned by the helpers
// belong to the test, which has to free them.
class BitProcTest : public ::testing::Test {
protected:
    HVBitLib::HIMAGE LoadSource() {
        // The descriptor is closed right after the load, so the image must not need the file
        // later. A failed load is recorded but does not stop the test, which goes on with whatever
        // handle h then holds.
        const int fd = ::open(SourcePath().c_str(), O_RDONLY | O_CLOEXEC);
        HVBitLib::HIMAGE h = 0;
        EXPECT_EQ(lib_.LoadFromFile(fd, &h, 1), HVBitLib::BL_OK);
        ::close(fd);
        return h;
    }
    // An image of one colour.
    HVBitLib::HIMAGE Flat(int width, int height, uint32_t colour) {
        HVBitLib::HIMAGE h = 0;
        lib_.Create(&h, width, height, 24, nullptr);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                lib_.SetPixelColor(h, x, y, colour);
        return h;
    }

    // Declared before lib_, so it is built first and destroyed last and spans the library object's
    // whole life.
    testkit::CallerInstanceFixture caller_;
    HVBitLib lib_;
};

namespace {

int Channel(uint32_t c, int k) {
    // k counts bytes from the lowest: for 0x204080, k 0 gives 128, k 1 gives 64 and k 2 gives 32.
    return static_cast<int>((c >> (8 * k)) & 255);
}

// The largest difference of one channel between two pixel lists.
int MaxDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    // The loop ends with the shorter list, and empty lists give 0, so a difference in length goes
    // unseen here and the caller has to compare sizes first.
    int most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int k = 0; k < 3; ++k)
            most = std::max(most, std::abs(Channel(a[i], k) - Channel(b[i], k)));
    return most;
}

} // namespace

struct SizeCase {
    int width, height;
};

namespace {

std::string SizeName(const ::testing::TestParamInfo<SizeCase>& info) {
    // gtest allows letters, digits and underscores in a parameter name, so the numbers are joined
    // by an x, as in 37x29.
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

} // namespace

class BitProcResize : public BitProcTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(BitProcResize, NearestEqualsSampleAndResampledIsWithinOneLevelOfTriangle) {
    const SizeCase c = GetParam();
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    HVBitLib::HIMAGE h = LoadSource();
    ASSERT_EQ(lib_.ChangeSize(h, c.width, c.height, HVBitLib::RESIZE_NEAREST), HVBitLib::BL_OK);
    EXPECT_EQ(Pixels(lib_, h), Reference("sample_" + size + ".rgb"));
    // The resize replaced the picture behind h. Resampling it without a reload would start from
    // the nearest-neighbour result instead of the source.
    lib_.FreeImage(h);
    h = LoadSource();
    ASSERT_EQ(lib_.ChangeSize(h, c.width, c.height, HVBitLib::RESIZE_RESAMPLE), HVBitLib::BL_OK);
    const std::vector<uint32_t> reference = Reference("triangle_" + size + ".rgb");
    ASSERT_EQ(Pixels(lib_, h).size(), reference.size());
    EXPECT_LE(MaxDifference(Pixels(lib_, h), reference), 1);
    lib_.FreeImage(h);
}

// The source is 23 pixels wide: 37 enlarges the width, 9 reduces it, and 23 keeps it so that just
// the height changes.
INSTANTIATE_TEST_SUITE_P(Sizes, BitProcResize,
                         ::testing::Values(SizeCase{37, 29}, SizeCase{9, 7}, SizeCase{23, 5}), SizeName);

class BitProcFilter : public BitProcTest, public ::testing::WithParamInterface<int> {};

TEST_P(BitProcFilter, EqualsTheReference) {
    HVBitLib::HIMAGE h = LoadSource();
    ASSERT_EQ(lib_.SpatialFilter(h, static_cast<HVBitLib::SPATIAL_FILTER_TYPE>(GetParam())), HVBitLib::BL_OK);
    EXPECT_EQ(Pixels(lib_, h), Reference("filter_" + std::to_string(GetParam()) + ".rgb"));
    lib_.FreeImage(h);
}

// The end of Range is exclusive, so this runs types 1 to 17. Type 18 is expected to be refused in
// RefusedArgumentsLeaveTheLockFree.
INSTANTIATE_TEST_SUITE_P(Kernels, BitProcFilter, ::testing::Range(1, 18),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "type" + std::to_string(info.param);
                         });

TEST_F(BitProcTest, GreyAndMedianEqualTheReferences) {
    HVBitLib::HIMAGE h = LoadSource();
    ASSERT_EQ(lib_.GrayScale(h, 8), HVBitLib::BL_OK);
    EXPECT_EQ(Pixels(lib_, h), Reference("grey.rgb"));
    lib_.FreeImage(h);
    for (int size : {3, 5}) {
        // Without a fresh source the size 5 filter would run on the output of size 3.
        h = LoadSource();
        ASSERT_EQ(lib_.MedianFilter(h, size), HVBitLib::BL_OK);
        EXPECT_EQ(Pixels(lib_, h), Reference("median_" + std::to_string(size) + ".rgb")) << size;
        lib_.FreeImage(h);
    }
}

TEST_F(BitProcTest, RefusedArgumentsLeaveTheLockFree) {
    HVBitLib::HIMAGE h = LoadSource();
    EXPECT_EQ(lib_.ChangeSize(h, 4, 4, static_cast<HVBitLib::RESIZE_OPTION>(3)), HVBitLib::BL_BAD_PARAMETER);
    EXPECT_EQ(lib_.Sharpen(h, 1.5), HVBitLib::BL_BAD_PARAMETER);
    EXPECT_EQ(lib_.GrayScale(h, 4), HVBitLib::BL_BAD_PARAMETER);
    EXPECT_EQ(lib_.SpatialFilter(h, static_cast<HVBitLib::SPATIAL_FILTER_TYPE>(18)),
              HVBitLib::BL_BAD_PARAMETER);
    EXPECT_EQ(lib_.Trim(h, 20, 0, 5, 5), HVBitLib::BL_OUT_OF_RANGE);
    // Another thread takes the handle's lock at once.
    HVBitLib other;
    // The call has to come from a second thread: if the lock is one that its owner may take twice,
    // a call from this thread would pass even after a refusal had left it held. It also shows that
    // a handle works through a library object other than the one that loaded it.
    auto done =
        std::async(std::launch::async, [&] { return other.ChangeSize(h, 4, 4, HVBitLib::RESIZE_NEAREST); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(done.get(), HVBitLib::BL_OK);
    lib_.FreeImage(h);
}

TEST_F(BitProcTest, SharedImagesAreNeverChanged) {
    HVBitLib::HIMAGE h = LoadSource();
    const std::vector<uint32_t> before = Pixels(lib_, h);
    // From here the handle needs two FreeImage calls. The first gives up the share and makes the
    // image changeable again, the second releases it.
    lib_.ShareImageHandle(h);
    EXPECT_EQ(lib_.ChangeSize(h, 4, 4, HVBitLib::RESIZE_NEAREST), HVBitLib::BL_INTERNAL);
    EXPECT_EQ(lib_.SetPixelColor(h, 0, 0, 0), HVBitLib::BL_INTERNAL);
    EXPECT_EQ(Pixels(lib_, h), before);
    lib_.FreeImage(h);
    EXPECT_EQ(lib_.ChangeSize(h, 4, 4, HVBitLib::RESIZE_NEAREST), HVBitLib::BL_OK);
    lib_.FreeImage(h);
}

TEST_F(BitProcTest, ExtractTakesTheSourceRectangle) {
    HVBitLib::HIMAGE source = LoadSource(), destination = Flat(2, 2, 0);
    // The error log is emptied first, so the check below sees what Extract itself reports. One
    // handle as both source and destination is refused without an entry there.
    caller_.Errors().Clear();
    EXPECT_EQ(lib_.Extract(source, source, 0, 0, 2, 2), HVBitLib::BL_INTERNAL);
    EXPECT_TRUE(caller_.Errors().Calls().empty());
    // The destination starts as 2 by 2 and takes the size of the rectangle, 4 * 5 = 20 pixels.
    ASSERT_EQ(lib_.Extract(destination, source, 3, 2, 4, 5), HVBitLib::BL_OK);
    const std::vector<uint32_t> all = Pixels(lib_, source), part = Pixels(lib_, destination);
    ASSERT_EQ(part.size(), 20u);
    // Pixels lists rows from the top, 23 pixels each. The rectangle starts at column 3, row 2,
    // which is index 2 * 23 + 3 = 49. Its last pixel is at column 3 + 4 - 1 = 6, row 2 + 5 - 1 =
    // 6, which is index 144.
    EXPECT_EQ(part[0], all[2 * 23 + 3]);
    EXPECT_EQ(part[19], all[6 * 23 + 6]);
    lib_.FreeImage(source);
    lib_.FreeImage(destination);
}

TEST_F(BitProcTest, DepthConversions) {
    HVBitLib::HIMAGE h = MakePattern(lib_, 9, 5, 8);
    const std::vector<uint32_t> colours = Pixels(lib_, h);
    HVBitLib::_HVBITMAPINFO info{};
    ASSERT_EQ(lib_.ConvertColorDepth(h, 16, nullptr, 0), HVBitLib::BL_OK);
    lib_.GetBitmapInfo(h, info);
    EXPECT_EQ(info.nBitsPerPixel, 24) << "16 bits asked give 24";
    EXPECT_EQ(Pixels(lib_, h), colours);
    EXPECT_EQ(lib_.ConvertColorDepth(h, 24, nullptr, 0), HVBitLib::BL_OK);
    EXPECT_EQ(Pixels(lib_, h), colours) << "the depth it has already";
    // Back to 8 bits: the image has fewer than 256 colours, all kept.
    lib_.SetDitherType(HVBitLib::DITHER_DIFFUSION);
    // No palette is passed, so the colours have to come from the image. Its 9 * 5 = 45 pixels hold
    // at most 45 colours, which fit in 256 entries, so even error diffusion has no error to spread
    // and the pixels come back exactly.
    ASSERT_EQ(lib_.ConvertColorDepth(h, 8, nullptr, 0), HVBitLib::BL_OK);
    lib_.GetBitmapInfo(h, info);
    EXPECT_EQ(info.nBitsPerPixel, 8);
    EXPECT_EQ(Pixels(lib_, h), colours);
    ASSERT_EQ(lib_.ConvertColorDepth(h, 32, nullptr, 0), HVBitLib::BL_OK);
    lib_.GetBitmapInfo(h, info);
    EXPECT_EQ(info.nBitsPerPixel, 32);
    EXPECT_EQ(lib_.ConvertColorDepth(h, 7, nullptr, 0), HVBitLib::BL_BAD_PARAMETER);
    lib_.FreeImage(h);
}

TEST_F(BitProcTest, FixedPaletteAndGivenPalettes) {
    HVBitLib::HIMAGE h = LoadSource();
    auto* fixed = const_cast<plat::RGBQUAD*>(HVBitLib::FixedPalette());
    ASSERT_EQ(lib_.ConvertColorDepth(h, 8, fixed, 236), HVBitLib::BL_OK);
    // This checks that the colour of each pixel occurs in the palette, not that the nearest entry
    // was chosen.
    for (uint32_t c : Pixels(lib_, h)) {
        bool found = false;
        for (int i = 0; i < 236 && !found; ++i)
            found = c == Rgb(fixed[i].rgbRed, fixed[i].rgbGreen, fixed[i].rgbBlue);
        ASSERT_TRUE(found) << std::hex << c;
    }
    lib_.FreeImage(h);
    // A palette that differs from the fixed one in one entry is used as given.
    std::vector<plat::RGBQUAD> almost(fixed, fixed + 236);
    // RGBQUAD stores blue, green, red, so this entry is red 3, green 2, blue 1, the colour of the
    // flat image below. With dithering off that colour comes back exactly if the changed entry is
    // really used.
    almost[0] = {1, 2, 3, 0};
    h = Flat(3, 3, Rgb(3, 2, 1));
    lib_.SetDitherType(HVBitLib::DITHER_NONE);
    ASSERT_EQ(lib_.ConvertColorDepth(h, 8, almost.data(), 236), HVBitLib::BL_OK);
    EXPECT_EQ(lib_.GetPixelColor(h, 1, 1), Rgb(3, 2, 1));
    lib_.FreeImage(h);
}

TEST_F(BitProcTest, ResampledPixelsArePinnedOnSeededImages) {
    // FNV-1a of the red, green and blue of every pixel from the top, as the
    // triangle filter gave them one sample at a time.
    struct Case {
        int sourceWidth, sourceHeight, width, height;
        unsigned seed;
        uint64_t hash;
    };
    // The sizes cover shrinking both ways, enlarging both ways, shrinking the width while the
    // height grows, collapsing to a single pixel, and keeping the width at 97 while the height
    // grows.
    const Case cases[] = {
        {61, 47, 23, 19, 1u, 0x67286dc576298627ull}, {61, 47, 150, 101, 2u, 0x6afb1d931fadfa99ull},
        {200, 3, 77, 9, 3u, 0x84b7808a470eb8f7ull},  {5, 5, 1, 1, 4u, 0xc87f30518fd3a36aull},
        {97, 13, 97, 40, 5u, 0x8b2cf2abbc090733ull},
    };
    for (const Case& c : cases) {
        std::mt19937 random(c.seed);
        HVBitLib::HIMAGE h = 0;
        ASSERT_EQ(lib_.Create(&h, c.sourceWidth, c.sourceHeight, 24, nullptr), HVBitLib::BL_OK);
        for (int y = 0; y < c.sourceHeight; ++y)
            for (int x = 0; x < c.sourceWidth; ++x) {
                // The three draws are separate declarators, so they happen in the order red,
                // green, blue. Written as arguments of Rgb their order would be up to the
                // compiler, and the images would no longer match the pinned hashes.
                const int r = int(random() % 256), g = int(random() % 256), b = int(random() % 256);
                lib_.SetPixelColor(h, x, y, Rgb(r, g, b));
            }
        ASSERT_EQ(lib_.ChangeSize(h, c.width, c.height, HVBitLib::RESIZE_RESAMPLE), HVBitLib::BL_OK);
        uint64_t hash = 1469598103934665603ull;
        for (const uint32_t colour : Pixels(lib_, h))
            for (const int k : {0, 1, 2}) {
                // The hash depends on the order of pixels and channels, so reordering either loop
                // would invalidate the table above.
                hash ^= Channel(colour, k);
                hash *= 1099511628211ull;
            }
        EXPECT_EQ(hash, c.hash) << c.sourceWidth << "x" << c.sourceHeight << " to " << c.width << "x"
                                << c.height;
        lib_.FreeImage(h);
    }
}

TEST_F(BitProcTest, GivenPalettesTakeTheFirstNearestEntryOfTheWholePalette) {
    // Entries on a coarse lattice (with repeats) put many colours at equal
    // distances from two or more entries; the first of those is the answer.
    struct Case {
        int bits, entries;
        unsigned seed;
    };
    // 97 and 13 entries are fewer than 8 and 4 bits can index, so partly filled palettes are
    // covered as well as full ones.
    for (const Case c : {Case{8, 256, 1}, Case{8, 97, 2}, Case{4, 13, 3}, Case{1, 2, 4}}) {
        std::mt19937 random(c.seed);
        std::vector<plat::RGBQUAD> palette;
        // random() % 16 * 17 gives multiples of 17 from 0 to 255. Braces evaluate their items from
        // left to right, so each seed gives one fixed palette.
        for (int i = 0; i < c.entries; ++i)
            palette.push_back(
                {uint8_t(random() % 16 * 17), uint8_t(random() % 16 * 17), uint8_t(random() % 16 * 17), 0});
        const int width = 64, height = 48;
        HVBitLib::HIMAGE h = 0;
        ASSERT_EQ(lib_.Create(&h, width, height, 24, nullptr), HVBitLib::BL_OK);
        std::vector<uint32_t> expected;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int r = int(random() % 256), g = int(random() % 256), b = int(random() % 256);
                lib_.SetPixelColor(h, x, y, Rgb(r, g, b));
                size_t best = 0;
                // The largest possible distance is 3 * 255 * 255 = 195075, so the first entry
                // beats this start value.
                int bestDistance = 1 << 30;
                for (size_t i = 0; i < palette.size(); ++i) {
                    const int dr = palette[i].rgbRed - r, dg = palette[i].rgbGreen - g,
                              db = palette[i].rgbBlue - b;
                    // The strict comparison keeps the earlier entry on a tie. For colour (8, 8,
                    // 0), entries (17, 0, 0) and (0, 17, 0) both have distance 81 + 64 = 145, and
                    // the one with the lower index stays.
                    if (dr * dr + dg * dg + db * db < bestDistance)
                        bestDistance = dr * dr + dg * dg + db * db, best = i;
                }
                expected.push_back(Rgb(palette[best].rgbRed, palette[best].rgbGreen, palette[best].rgbBlue));
            }
        // Dithering would move pixels away from their nearest entry, so it has to be off for the
        // scan above to predict the result.
        lib_.SetDitherType(HVBitLib::DITHER_NONE);
        ASSERT_EQ(lib_.ConvertColorDepth(h, c.bits, palette.data(), c.entries), HVBitLib::BL_OK);
        EXPECT_EQ(Pixels(lib_, h), expected) << c.entries << " entries";
        lib_.FreeImage(h);
    }
}

TEST_F(BitProcTest, DitheringKeepsTheMeanLevel) {
    plat::RGBQUAD blackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    for (auto dither : {HVBitLib::DITHER_ORDERED, HVBitLib::DITHER_DIFFUSION}) {
        HVBitLib::HIMAGE h = Flat(32, 32, Rgb(64, 64, 64));
        lib_.SetDitherType(dither);
        ASSERT_EQ(lib_.ConvertColorDepth(h, 1, blackWhite, 2), HVBitLib::BL_OK);
        int white = 0;
        for (uint32_t c : Pixels(lib_, h))
            white += c == Rgb(255, 255, 255);
        // Of 1024 pixels, 64 / 255 or about 257 should be white. The tolerance of 0.03 allows
        // about 30 more or fewer.
        EXPECT_NEAR(white / 1024.0, 64 / 255.0, 0.03) << "dither " << dither;
        lib_.FreeImage(h);
    }
    HVBitLib::HIMAGE h = Flat(8, 8, Rgb(64, 64, 64));
    lib_.SetDitherType(HVBitLib::DITHER_NONE);
    ASSERT_EQ(lib_.ConvertColorDepth(h, 1, blackWhite, 2), HVBitLib::BL_OK);
    // Without dithering each pixel takes the nearer entry: 64 is 64 levels from black and 191 from
    // white, so the whole image turns black.
    EXPECT_EQ(lib_.GetPixelColor(h, 3, 3), Rgb(0, 0, 0));
    lib_.FreeImage(h);
}

// A flat grey keeps its level under the ordered dither, whatever palette
// the depth brings: black and white, the sixteen colours, the fixed 236.
TEST_F(BitProcTest, OrderedDitherKeepsFlatGreysAtEveryDepth) {
    const plat::RGBQUAD blackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    std::vector<plat::RGBQUAD> sixteen;
    // Bits 0, 1 and 2 of i switch on blue, green and red, in the field order of RGBQUAD, and bit 3
    // selects level 255 over 128. So entry 1 is half blue and entry 9 full blue.
    for (int i = 0; i < 16; ++i) {
        const uint8_t on = i & 8 ? 255 : 128;
        sixteen.push_back({uint8_t(i & 1 ? on : 0), uint8_t(i & 2 ? on : 0), uint8_t(i & 4 ? on : 0), 0});
    }
    // The loop gives entry 7 the level 128 and entry 8 a second black. These two lines make them
    // light and middle grey, so the palette has the greys 0, 128, 192 and 255.
    sixteen[7] = {192, 192, 192, 0};
    sixteen[8] = {128, 128, 128, 0};
    struct Case {
        int bits;
        const plat::RGBQUAD* palette;
        int entries;
    };
    const Case cases[] = {{1, blackWhite, 2}, {4, sixteen.data(), 16}, {8, HVBitLib::FixedPalette(), 236}};
    lib_.SetDitherType(HVBitLib::DITHER_ORDERED);
    for (const Case& c : cases)
        for (int grey : {32, 64, 100, 128, 192, 230}) {
            HVBitLib::HIMAGE h = Flat(64, 64, Rgb(grey, grey, grey));
            ASSERT_EQ(lib_.ConvertColorDepth(h, c.bits, const_cast<plat::RGBQUAD*>(c.palette), c.entries),
                      HVBitLib::BL_OK);
            double sum[3] = {0, 0, 0};
            for (uint32_t colour : Pixels(lib_, h))
                for (int k : {0, 1, 2})
                    sum[k] += Channel(colour, k);
            // The mean runs over 64 * 64 = 4096 pixels. In black and white, two levels of
            // tolerance amount to about 32 pixels. Checking each channel on its own catches a
            // colour cast that an overall mean would hide.
            for (int k : {0, 1, 2})
                EXPECT_NEAR(sum[k] / 4096, grey, 2) << c.bits << " bits, grey " << grey << ", channel " << k;
            lib_.FreeImage(h);
        }
    lib_.SetDitherType(HVBitLib::DITHER_NONE);
}

TEST_F(BitProcTest, AdjustmentsMoveTheLevels) {
    struct Case {
        HVBitLib::RETVAL (HVBitLib::*op)(HVBitLib::HIMAGE, double);
        double amount;
        uint32_t before, after;
    };
    // Brightness 0.5 adds half the range, rounded to 128: 100 becomes 228, 10 becomes 138, and 200
    // would reach 328 but stops at 255. Contrast -1 pulls each channel to the middle level 128.
    // Saturation -1 leaves the luma, 0.299 * 100 + 0.587 * 10 + 0.114 * 200 = 58.57, rounded to
    // 59. Sharpening a flat image finds no detail to strengthen and changes nothing.
    const Case cases[] = {
        {&HVBitLib::ChangeBrightness, 0.5, Rgb(100, 10, 200), Rgb(228, 138, 255)},
        {&HVBitLib::ChangeBrightness, -1, Rgb(100, 10, 200), Rgb(0, 0, 0)},
        {&HVBitLib::ChangeContrast, 0, Rgb(100, 10, 200), Rgb(100, 10, 200)},
        {&HVBitLib::ChangeContrast, -1, Rgb(100, 10, 200), Rgb(128, 128, 128)},
        {&HVBitLib::ChangeSaturation, -1, Rgb(100, 10, 200), Rgb(59, 59, 59)},
        {&HVBitLib::Sharpen, 1, Rgb(100, 10, 200), Rgb(100, 10, 200)},
    };
    for (const Case& c : cases) {
        HVBitLib::HIMAGE h = Flat(3, 3, c.before);
        ASSERT_EQ((lib_.*c.op)(h, c.amount), HVBitLib::BL_OK);
        // The centre of a 3 by 3 image has all eight neighbours, so the treatment of borders does
        // not influence the value read.
        EXPECT_EQ(lib_.GetPixelColor(h, 1, 1), c.after) << std::hex << c.before << " by " << c.amount;
        lib_.FreeImage(h);
    }
}

TEST_F(BitProcTest, CancelledProcessingIsSilentAndKeepsTheImage) {
    HVBitLib::HIMAGE h = LoadSource();
    const std::vector<uint32_t> before = Pixels(lib_, h);
    // A callback result of 0 asks the operation to stop, here at the first report.
    lib_.SetProgressCallback([](void*, int) { return 0; }, nullptr);
    EXPECT_EQ(lib_.ChangeSize(h, 4, 4, HVBitLib::RESIZE_RESAMPLE), HVBitLib::BL_CANCELLED);
    EXPECT_EQ(Pixels(lib_, h), before);
    EXPECT_TRUE(caller_.Errors().Calls().empty());
    lib_.FreeImage(h);
}

// Every operation that takes progress reports 0, each percent of its rows as
// it grows, then 100; a stop in the middle leaves the image as it was.
TEST_F(BitProcTest, ProcessingReportsItsRowsAndStopsWhenAsked) {
    using Op = std::function<HVBitLib::RETVAL(HVBitLib&, HVBitLib::HIMAGE)>;
    struct Case {
        const char* name;
        Op op;
    };
    const Case cases[] = {
        {"nearest",
         [](HVBitLib& l, HVBitLib::HIMAGE h) { return l.ChangeSize(h, 30, 50, HVBitLib::RESIZE_NEAREST); }},
        {"resample",
         [](HVBitLib& l, HVBitLib::HIMAGE h) { return l.ChangeSize(h, 30, 50, HVBitLib::RESIZE_RESAMPLE); }},
        {"grey", [](HVBitLib& l, HVBitLib::HIMAGE h) { return l.GrayScale(h, 8); }},
        {"filter",
         [](HVBitLib& l, HVBitLib::HIMAGE h) { return l.SpatialFilter(h, HVBitLib::SPATIAL_FILTER_LAST); }},
        {"median", [](HVBitLib& l, HVBitLib::HIMAGE h) { return l.MedianFilter(h, 3); }},
        {"sharpen", [](HVBitLib& l, HVBitLib::HIMAGE h) { return l.Sharpen(h, 0.5); }},
        {"brightness", [](HVBitLib& l, HVBitLib::HIMAGE h) { return l.ChangeBrightness(h, 0.25); }},
        {"contrast", [](HVBitLib& l, HVBitLib::HIMAGE h) { return l.ChangeContrast(h, 0.25); }},
        {"saturation", [](HVBitLib& l, HVBitLib::HIMAGE h) { return l.ChangeSaturation(h, 0.25); }},
    };
    struct Seen {
        std::vector<int> percents;
        // Percentages end at 100, so 101 means the run is not stopped.
        int stopAt = 101;
    };
    auto record = [](void* data, int percent) {
        auto* seen = static_cast<Seen*>(data);
        seen->percents.push_back(percent);
        return percent >= seen->stopAt ? 0 : 1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The height of 50 matches the target height of both resize cases, so each operation has
        // 50 rows to report, two percent apart.
        HVBitLib::HIMAGE h = Flat(20, 50, 0x204080);
        Seen all;
        lib_.SetProgressCallback(record, &all);
        ASSERT_EQ(c.op(lib_, h), HVBitLib::BL_OK);
        ASSERT_GE(all.percents.size(), 50u); // 50 rows: every second percent at least
        EXPECT_EQ(all.percents.front(), 0);
        EXPECT_EQ(all.percents.back(), 100);
        EXPECT_TRUE(std::is_sorted(all.percents.begin(), all.percents.end()));
        // Sorted and without equal neighbours means strictly rising, so no percentage is reported
        // twice.
        EXPECT_EQ(std::adjacent_find(all.percents.begin(), all.percents.end()), all.percents.end());

        // The first run has already changed the image, so the state to preserve is read again
        // before the cancelled run.
        const std::vector<uint32_t> before = Pixels(lib_, h);
        Seen half;
        half.stopAt = 50;
        lib_.SetProgressCallback(record, &half);
        EXPECT_EQ(c.op(lib_, h), HVBitLib::BL_CANCELLED);
        // Row 25 of 50 is exactly 50 percent. Since 50 is the last value seen, no further report,
        // not even a closing 100, follows the stop.
        EXPECT_EQ(half.percents.back(), 50);
        EXPECT_EQ(Pixels(lib_, h), before);
        lib_.FreeImage(h);
    }
    EXPECT_TRUE(caller_.Errors().Calls().empty());
}
