// Whole requests: identity placements of every depth in the device and
// scanline modes, known affine warps, clipping, printers, and requests that
// must be refused.
#include "BxfTest.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

using namespace bxftest;
using drawcore::BxfTransformBitmap;

namespace {

// A source of each depth whose pixels all differ from their neighbours, with
// the colour each pixel should show.
struct DepthCase {
    const char* name;
    int bits;
    // The values are those of biCompression: 0 is plain RGB and 3 means bit fields, where the
    // three masks in `masks` follow the 40-byte header.
    uint32_t compression;
    std::vector<uint32_t> masks;
};

const std::vector<RGBQUAD>& Table16() {
    // The table is built once and lives until the process ends, so the returned reference stays
    // valid. Red differs in every entry, which makes a wrong index show as a wrong colour.
    static const std::vector<RGBQUAD> t = [] {
        std::vector<RGBQUAD> v;
        for (int i = 0; i < 16; ++i)
            v.push_back(Quad(uint32_t(i * 16) << 16 | uint32_t(255 - i * 16) << 8 | uint32_t(i * 7)));
        return v;
    }();
    return t;
}

const std::vector<RGBQUAD>& Table256() {
    static const std::vector<RGBQUAD> t = [] {
        std::vector<RGBQUAD> v;
        for (int i = 0; i < 256; ++i)
            v.push_back(Quad(uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t((i * 37) & 255)));
        return v;
    }();
    return t;
}

// The value depends on nothing but the depth and the position. DepthDib stores it and the tests
// compute it again to know what each pixel must show, so both sides must keep calling this
// function.
uint32_t StoredValue(const DepthCase& c, int x, int y) {
    const uint32_t k = uint32_t(x * 7 + y * 13);
    switch (c.bits) {
    case 1:
        return (x + y) & 1;
    case 4:
        return k & 15;
    case 8:
        return k & 255;
    case 16:
        // The product wraps modulo 2^32, which scatters neighbouring positions over the range. The
        // mask keeps bit 15 clear, so in the 5-6-5 case red never goes above level 15.
        return (k * 2654435761u) >> 16 & 0x7FFF;
    case 24:
        return (k * 2654435761u) & 0xFFFFFF;
    default:
        return (k * 2654435761u) & 0xFFFFFF;
    }
}

std::vector<RGBQUAD> TableOf(int bits) {
    if (bits == 1)
        return {Quad(0x203040), Quad(0xE0D0C0)};
    if (bits == 4)
        return Table16();
    if (bits == 8)
        return Table256();
    // Deeper sources have no colour table. The empty vector makes MakeDib write biClrUsed as 0 and
    // place the pixels right after the header and any masks.
    return {};
}

// The expected colour (0x00BBGGRR) of a stored value.
uint32_t ExpectedColor(const DepthCase& c, uint32_t v) {
    if (c.bits <= 8) {
        const RGBQUAD q = TableOf(c.bits)[v];
        return uint32_t(q.rgbRed) | uint32_t(q.rgbGreen) << 8 | uint32_t(q.rgbBlue) << 16;
    }
    if (c.bits == 16) {
        // The first mask alone tells 5-6-5 from 5-5-5: red at 0xF800 means six bits of green.
        // Compression 0 and a red mask of 0x7C00 both take the 5-5-5 branch.
        const bool r565 = c.compression == 3 && !c.masks.empty() && c.masks[0] == 0xF800;
        // The division truncates, and the expected value must do the same: level 16 gives 16 * 255
        // / 31 = 131, where rounding would give 132.
        const uint32_t b = (v & 31) * 255 / 31;
        const uint32_t g = r565 ? (v >> 5 & 63) * 255 / 63 : (v >> 5 & 31) * 255 / 31;
        const uint32_t r = r565 ? (v >> 11 & 31) * 255 / 31 : (v >> 10 & 31) * 255 / 31;
        return r | g << 8 | b << 16;
    }
    return ToColorRef(v & 0xFFFFFF);
}

std::vector<uint8_t> DepthDib(const DepthCase& c, int w, int h) {
    return MakeDib(
        w, h, c.bits, TableOf(c.bits), [&](int x, int y) { return StoredValue(c, x, y); }, c.compression,
        c.masks);
}

const DepthCase kDepths[] = {
    {"bits1", 1, 0, {}},
    {"bits4", 4, 0, {}},
    {"bits8", 8, 0, {}},
    {"bits16_555", 16, 0, {}},
    {"bits16_565", 16, 3, {0xF800, 0x07E0, 0x001F}},
    {"bits16_555_fields", 16, 3, {0x7C00, 0x03E0, 0x001F}},
    {"bits24", 24, 0, {}},
    {"bits32", 32, 0, {}},
};

struct IdentityCase {
    DepthCase depth;
    bool generic;
};

class Identity : public ::testing::TestWithParam<IdentityCase> {
protected:
    void SetUp() override {
        // The flags are shared by the whole process, not held in the request. TearDown resets
        // them, also after a failed assertion, so a generic case does not change the tests that
        // run after it.
        if (GetParam().generic)
            drawcore::BxfEngineFlags |= drawcore::BxfForceGeneric;
    }
    void TearDown() override { drawcore::BxfResetEngineFlagsForTest(); }
};

// Mode 0 with the source placed on its own pixel grid lands pixel for pixel,
// including a strip buffer smaller than the picture.
TEST_P(Identity, DeviceModeCopiesEveryPixel) {
    const DepthCase& c = GetParam().depth;
    // An odd width leaves the last byte of a 1-bit or 4-bit row partly used and makes the rows of
    // other depths need padding, so errors in either show up.
    const int w = 37, h = 23;
    const auto dib = DepthDib(c, w, h);
    // The rectangle names the centres of the first and last pixels, not outer edges. The last
    // coordinate is w - 1, and w would stretch the picture.
    const double world[4] = {0, 0, w - 1, h - 1};
    Affine id;
    // The device is five columns and four rows larger than the picture, which leaves a grey margin
    // for the checks at the end.
    Device device(w + 5, h + 4);
    BXF_PARAMS p = IdentityRequest(dib, world, &id);
    p.outputMode = BXF_MODE_DEVICE;
    p.hdc = device.dc;
    // A 24-bit row of 37 pixels takes 112 bytes with padding, so 400 bytes hold three rows and the
    // 23 rows need several strips.
    p.stripBytes = 400;
    ASSERT_EQ(BxfTransformBitmap(&p), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(device.Pixel(x, y), ExpectedColor(c, StoredValue(c, x, y))) << x << "," << y;
    // Nothing outside the placement is touched.
    EXPECT_EQ(device.Pixel(w, 0), 0x808080u);
    EXPECT_EQ(device.Pixel(0, h), 0x808080u);
}

// Mode 2 renders into the engine's own raster, one pixel per pixel for a
// window placed one world unit per pixel; with marks delivered (the generic
// members) every pixel reads back unchanged.
TEST_P(Identity, ScanlineModeCopiesEveryPixel) {
    const DepthCase& c = GetParam().depth;
    const int w = 19, h = 11;
    const auto dib = DepthDib(c, w, h);
    const double world[4] = {0, 0, w - 1, h - 1};
    Collector out(w, h);
    BXF_PARAMS p = IdentityRequest(dib, world, nullptr);
    p.outputMode = BXF_MODE_SCANLINES;
    // Scanline mode does without a transform callback, because the strips go to the collector and
    // not to a device. For the same reason no affine map is passed above.
    p.transformCallback = nullptr;
    p.scanlineCallback = Collector::Receive;
    // The engine hands this value back to Collector::Receive, which casts it to a Collector. The
    // object must therefore outlive the call and have exactly that type.
    p.scanlineUser = reinterpret_cast<intptr_t>(&out);
    p.scanlineMask = GetParam().generic ? 1 : 0;
    p.targetBitCount = 24;
    // A row of 19 pixels takes 60 bytes, so a strip holds three rows at most and the 11 rows
    // cannot arrive in one piece.
    p.stripBytes = 200;
    ASSERT_EQ(BxfTransformBitmap(&p), 0);
    EXPECT_GT(out.strips, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(out.At(x, y), ExpectedColor(c, StoredValue(c, x, y))) << x << "," << y;
            if (GetParam().generic) {
                // A set bit means the pixel was not written. The placement covers the whole
                // raster, so no bit may be set.
                ASSERT_FALSE(out.unmarked[size_t(y * out.width + x)]);
            }
        }
}

std::vector<IdentityCase> IdentityCases() {
    std::vector<IdentityCase> v;
    for (const DepthCase& d : kDepths)
        for (bool generic : {false, true})
            v.push_back({d, generic});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Depths, Identity, ::testing::ValuesIn(IdentityCases()),
                         [](const ::testing::TestParamInfo<IdentityCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and wants each one unique, hence the suffix for the second
                             // run of each depth.
                             return std::string(info.param.depth.name) +
                                    (info.param.generic ? "_generic" : "_fast");
                         });

// ---- Fixtures of every depth, made and decoded by independent software ----

std::vector<uint8_t> ReadFixture(const std::string& name) {
    std::FILE* f = std::fopen((std::string(HV_TEST_DATA_DIR) + "/" + name).c_str(), "rb");
    std::vector<uint8_t> bytes;
    // A file that cannot be opened gives an empty vector. The caller's size assertions then fail,
    // and no pixel is looked at.
    if (!f)
        return bytes;
    // The variable is an int because fgetc returns EOF outside the byte range. In a char, a data
    // byte of 0xFF could end the loop early.
    int c;
    while ((c = std::fgetc(f)) != EOF)
        bytes.push_back(uint8_t(c));
    std::fclose(f);
    return bytes;
}

// The decoder rounds a 5- or 6-bit level to bytes; the engine truncates
// (L * 255 / 31). The level is recovered from the decoded byte.
uint32_t Truncated16(const uint8_t* rgb, bool r565) {
    // Adding 127 rounds to the nearest level. Byte 132 gives (132 * 31 + 127) / 255 = 16, which
    // `expand` turns into 131, the truncated value the engine shows.
    auto level = [](int byte, int top) { return (byte * top + 127) / 255; };
    auto expand = [](int l, int top) { return uint32_t(l * 255 / top); };
    const uint32_t r = expand(level(rgb[0], 31), 31);
    const uint32_t g = r565 ? expand(level(rgb[1], 63), 63) : expand(level(rgb[1], 31), 31);
    const uint32_t b = expand(level(rgb[2], 31), 31);
    return r | g << 8 | b << 16;
}

struct FixtureCase {
    const char* name;
    int mode;
};

class Fixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(Fixture, IdentityReproducesTheDecodedPixels) {
    const std::string name = GetParam().name;
    const auto dib = ReadFixture(name + ".dib");
    const auto rgb = ReadFixture(name + ".rgb");
    const int w = 13, h = 7;
    // The reference file holds three bytes per pixel, red first, top row first and without
    // padding: 3 * 13 * 7 = 273 bytes. This also catches a missing file.
    ASSERT_EQ(rgb.size(), size_t(3 * w * h));
    ASSERT_GE(dib.size(), 40u);
    const double world[4] = {0, 0, w - 1, h - 1};
    Affine id;
    BXF_PARAMS p = IdentityRequest(dib, world, &id);
    // Both targets are built for every case but only the one of the chosen mode is drawn on and
    // read.
    Device device(w + 2, h + 2);
    Collector out(w, h);
    if (GetParam().mode == BXF_MODE_DEVICE) {
        p.outputMode = BXF_MODE_DEVICE;
        p.hdc = device.dc;
    } else {
        p.outputMode = BXF_MODE_SCANLINES;
        p.transformCallback = nullptr;
        p.scanlineCallback = Collector::Receive;
        p.scanlineUser = reinterpret_cast<intptr_t>(&out);
        p.targetBitCount = 24;
        // A row of 13 pixels takes 40 bytes, so the seven rows come in strips of two at most and
        // the collector has to join them.
        p.stripBytes = 100;
    }
    ASSERT_EQ(BxfTransformBitmap(&p), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* e = &rgb[size_t(3 * (y * w + x))];
            uint32_t expected = uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16;
            // Searching backwards from position 0 can match only at the start, so this is a test
            // for the prefix. The other depths are compared exactly as decoded.
            if (name.rfind("bits16", 0) == 0)
                expected = Truncated16(e, name == "bits16_565");
            const uint32_t got = GetParam().mode == BXF_MODE_DEVICE ? device.Pixel(x, y) : out.At(x, y);
            ASSERT_EQ(got, expected) << x << "," << y;
        }
}

std::vector<FixtureCase> FixtureCases() {
    std::vector<FixtureCase> v;
    for (const char* name : {"bits1", "bits4", "bits8", "bits16_565", "bits16_555", "bits24", "bits32"})
        for (int mode : {BXF_MODE_DEVICE, BXF_MODE_SCANLINES})
            v.push_back({name, mode});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Depths, Fixture, ::testing::ValuesIn(FixtureCases()),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                             return std::string(info.param.name) +
                                    (info.param.mode ? "_scanlines" : "_device");
                         });

// ---- Known affine warps ----

std::vector<uint8_t> Numbered24(int w, int h) {
    // The row goes into the top digit of red and the column into the low bytes, so pixel (3, 1) is
    // 0x200040. Each pixel is unique as long as there are at most 15 rows, and none is black or
    // equals the grey of an untouched device.
    return MakeDib(w, h, 24, {}, [](int x, int y) { return uint32_t(0x100000 * (y + 1) + 0x10 * (x + 1)); });
}

// This is the same number in the order GetPixel returns. The formula must stay in step with
// Numbered24.
uint32_t Numbered(int x, int y) {
    return ToColorRef(uint32_t(0x100000 * (y + 1) + 0x10 * (x + 1)));
}

struct WarpCase {
    const char* name;
    // The map and the two functions below state the same movement separately. Both have to change
    // together, since the test compares the engine's result for one with the positions given by
    // the other.
    Affine affine;
    // Where source pixel (x, y) must land.
    int (*tx)(int x, int y);
    int (*ty)(int x, int y);
};

// The offsets bring mirrored pictures back to positive coordinates for the 9 x 5 source. In the
// quarter turn, x' = 4 - y and y' = x, so the corner (8, 4) lands on (0, 8).
const WarpCase kWarps[] = {
    {"shift", {1, 0, 3, 0, 1, 2}, [](int x, int) { return x + 3; }, [](int, int y) { return y + 2; }},
    {"mirror_x", {-1, 0, 8, 0, 1, 0}, [](int x, int) { return 8 - x; }, [](int, int y) { return y; }},
    {"rotate_90", {0, -1, 4, 1, 0, 0}, [](int, int y) { return 4 - y; }, [](int x, int) { return x; }},
    {"rotate_180", {-1, 0, 8, 0, -1, 4}, [](int x, int) { return 8 - x; }, [](int, int y) { return 4 - y; }},
};

class KnownWarp : public ::testing::TestWithParam<WarpCase> {};

TEST_P(KnownWarp, EverySourcePixelLandsWhereTheMapSends) {
    const WarpCase& c = GetParam();
    const int w = 9, h = 5;
    const auto dib = Numbered24(w, h);
    const double world[4] = {0, 0, w - 1, h - 1};
    // The request keeps a plain pointer to the map, so a local copy is made that lives through the
    // call and leaves the shared parameter alone.
    Affine a = c.affine;
    Device device(16, 16);
    BXF_PARAMS p = IdentityRequest(dib, world, &a);
    p.outputMode = BXF_MODE_DEVICE;
    p.hdc = device.dc;
    ASSERT_EQ(BxfTransformBitmap(&p), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(device.Pixel(c.tx(x, y), c.ty(x, y)), Numbered(x, y)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Affine, KnownWarp, ::testing::ValuesIn(kWarps),
                         [](const ::testing::TestParamInfo<WarpCase>& info) { return info.param.name; });

// Plain sources take a shorter road than sources with a transparent colour
// or a mask: where no pixel is transparent and every mask bit is set, both
// roads must give the same pixels, across strips, at the source's edges and
// for warps that reach past them.
struct RoadCase {
    const char* name;
    int bits;
    bool bilinear;
    Affine affine;
    int stripBytes;
};

// GoogleTest finds this function through the namespace of its argument and prints the name of a
// failing case instead of its raw bytes.
void PrintTo(const RoadCase& c, std::ostream* os) {
    *os << c.name;
}

class Roads : public ::testing::TestWithParam<RoadCase> {};

TEST_P(Roads, PlainSourcesLandAsTestedOnesDo) {
    const RoadCase& c = GetParam();
    const int w = 150, h = 110;
    const auto dib = MakeDib(w, h, c.bits, {}, [](int x, int y) {
        return uint32_t((x * 37 + y * 11) & 0xFF) | uint32_t((x * y) & 0xFF) << 8 |
               uint32_t((x ^ y) * 5 & 0xFF) << 16;
    });
    // Every bit is set and selects the white entry, so the mask hides nothing. It only makes the
    // request one that has a mask.
    std::vector<uint8_t> mask = MakeDib(w, h, 1, {Quad(0), Quad(0xFFFFFF)}, [](int, int) { return 1u; });
    const uint32_t absent = 0x00010203; // no pixel has it: its red is (x ^ y) * 5
    const double world[4] = {0, 0, w - 1, h - 1};
    std::vector<uint32_t> results[3];
    // Road 0 is the plain request, road 1 adds a transparent colour and road 2 adds the mask. The
    // rest is equal, so a difference can come only from the added test.
    for (int road = 0; road < 3; ++road) {
        Affine a = c.affine;
        // Each road gets a fresh grey device and is read back whole. A road that writes one pixel
        // too many outside the warped picture fails just as one with a wrong colour does.
        Device device(260, 240);
        BXF_PARAMS p = IdentityRequest(dib, world, &a);
        p.outputMode = BXF_MODE_DEVICE;
        p.hdc = device.dc;
        p.interpolate = c.bilinear;
        // At the device's full width a 24-bit row takes 780 bytes, so 20000 bytes hold 25 rows and
        // 3000 bytes only three, while a budget of 1000000 exceeds the whole target.
        p.stripBytes = c.stripBytes;
        if (road == 1) {
            p.transparentColors = &absent;
            p.transparentColorCount = 1;
        } else if (road == 2) {
            p.mask = mask.data();
        }
        ASSERT_EQ(BxfTransformBitmap(&p), 0) << road;
        for (int y = 0; y < device.height; ++y)
            for (int x = 0; x < device.width; ++x)
                results[road].push_back(device.Pixel(x, y));
    }
    EXPECT_EQ(results[0], results[1]) << "transparent colours";
    EXPECT_EQ(results[0], results[2]) << "mask";
}

INSTANTIATE_TEST_SUITE_P(
    Warps, Roads,
    ::testing::Values(RoadCase{"rotate30_nearest_24", 24, false, {0.866, -0.5, 60, 0.5, 0.866, 5}, 20000},
                      RoadCase{"rotate30_bilinear_24", 24, true, {0.866, -0.5, 60, 0.5, 0.866, 5}, 20000},
                      RoadCase{"rotate30_bilinear_32", 32, true, {0.866, -0.5, 60, 0.5, 0.866, 5}, 7000},
                      RoadCase{"mirror_scale_nearest_32", 32, false, {-1.5, 0.1, 240, 0.05, 1.7, 2}, 1000000},
                      RoadCase{"shrink_bilinear_24", 24, true, {0.6, 0.3, 10, -0.2, 0.7, 60}, 3000},
                      RoadCase{"enlarge_bilinear_24", 24, true, {1.6, 0, 5, 0, 2.1, 3}, 1000000}),
    [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

// Doubling the size with nearest sampling repeats each pixel in a 2 x 2 block.
TEST(BxfRequest, ScaleByTwoRepeatsPixels) {
    const int w = 4, h = 3;
    const auto dib = Numbered24(w, h);
    // For four columns the last coordinate is 7, so the picture covers columns 0 to 7. Using 2 *
    // (w - 1) = 6 would lose a column and break the even blocks.
    const double world[4] = {0, 0, 2.0 * w - 1, 2.0 * h - 1};
    Affine id;
    Device device(10, 8);
    BXF_PARAMS p = IdentityRequest(dib, world, &id);
    p.outputMode = BXF_MODE_DEVICE;
    p.hdc = device.dc;
    ASSERT_EQ(BxfTransformBitmap(&p), 0);
    for (int y = 0; y < 2 * h; ++y)
        for (int x = 0; x < 2 * w; ++x)
            EXPECT_EQ(device.Pixel(x, y), Numbered(x / 2, y / 2)) << x << "," << y;
}

// ---- Refused and empty requests ----

struct BadCase {
    const char* name;
    // The function may change the request, the bitmap, or both. The request already points into
    // the vector, so the bytes must be changed in place and the vector must not be resized.
    void (*spoil)(BXF_PARAMS& p, std::vector<uint8_t>& dib);
    int expected;
};

plat::BITMAPINFOHEADER& HeaderOf(std::vector<uint8_t>& dib) {
    return *reinterpret_cast<plat::BITMAPINFOHEADER*>(dib.data());
}

// Each entry spoils one thing in a request that would otherwise draw, so the answer can be put
// down to that change. Entries that expect BXF_OK are accepted but have nothing to draw.
const BadCase kBad[] = {
    {"size_short", [](BXF_PARAMS& p, std::vector<uint8_t>&) { p.size -= 1; }, BXF_E_REQUEST},
    {"size_long", [](BXF_PARAMS& p, std::vector<uint8_t>&) { p.size += 1; }, BXF_E_REQUEST},
    {"mode_4", [](BXF_PARAMS& p, std::vector<uint8_t>&) { p.outputMode = 4; }, BXF_E_REQUEST},
    {"mode_negative", [](BXF_PARAMS& p, std::vector<uint8_t>&) { p.outputMode = -1; }, BXF_E_REQUEST},
    {"no_source", [](BXF_PARAMS& p, std::vector<uint8_t>&) { p.source = nullptr; }, BXF_E_REQUEST},
    {"no_matrix", [](BXF_PARAMS& p, std::vector<uint8_t>&) { p.matrix = nullptr; }, BXF_E_REQUEST},
    {"no_world", [](BXF_PARAMS& p, std::vector<uint8_t>&) { p.worldRect = nullptr; }, BXF_E_REQUEST},
    {"no_matrix_callback", [](BXF_PARAMS& p, std::vector<uint8_t>&) { p.matrixCallback = nullptr; },
     BXF_E_REQUEST},
    {"no_transform_callback", [](BXF_PARAMS& p, std::vector<uint8_t>&) { p.transformCallback = nullptr; },
     BXF_E_REQUEST},
    {"no_hdc", [](BXF_PARAMS& p, std::vector<uint8_t>&) { p.hdc = nullptr; }, BXF_E_REQUEST},
    {"no_scanline_callback", [](BXF_PARAMS& p, std::vector<uint8_t>&) { p.outputMode = BXF_MODE_SCANLINES; },
     BXF_E_REQUEST},
    {"clip_count_without_points", [](BXF_PARAMS& p, std::vector<uint8_t>&) { p.clipPointCount = 3; },
     BXF_E_REQUEST},
    {"header_small", [](BXF_PARAMS&, std::vector<uint8_t>& d) { HeaderOf(d).biSize = 12; }, BXF_E_REQUEST},
    {"width_zero", [](BXF_PARAMS&, std::vector<uint8_t>& d) { HeaderOf(d).biWidth = 0; }, BXF_E_REQUEST},
    {"height_negative", [](BXF_PARAMS&, std::vector<uint8_t>& d) { HeaderOf(d).biHeight = -4; },
     BXF_E_REQUEST},
    {"width_huge", [](BXF_PARAMS&, std::vector<uint8_t>& d) { HeaderOf(d).biWidth = (1 << 30) + 1; },
     BXF_E_REQUEST},
    {"bits_2", [](BXF_PARAMS&, std::vector<uint8_t>& d) { HeaderOf(d).biBitCount = 2; }, BXF_E_REQUEST},
    {"compressed", [](BXF_PARAMS&, std::vector<uint8_t>& d) { HeaderOf(d).biCompression = 1; },
     BXF_E_REQUEST},
    {"bit_fields_at_24", [](BXF_PARAMS&, std::vector<uint8_t>& d) { HeaderOf(d).biCompression = 3; },
     BXF_E_REQUEST},
    {"clip_right_is_width",
     [](BXF_PARAMS& p, std::vector<uint8_t>&) {
         // The edges of a source clip are inclusive. The source is 8 pixels wide, so 7 is the last
         // valid column and 8 is refused. The array is static because the request keeps its
         // address after this function returns.
         static const int32_t clip[4] = {0, 0, 8, 3};
         p.sourceClip = clip;
     },
     BXF_E_REQUEST},
    {"clip_negative",
     [](BXF_PARAMS& p, std::vector<uint8_t>&) {
         static const int32_t clip[4] = {-1, 0, 3, 3};
         p.sourceClip = clip;
     },
     BXF_E_REQUEST},
    {"target_bits_7", [](BXF_PARAMS& p, std::vector<uint8_t>&) { p.targetBitCount = 7; }, BXF_E_TARGET},
    {"target_width_zero", [](BXF_PARAMS& p, std::vector<uint8_t>&) { p.targetWidth = 0; }, BXF_E_TARGET},
    {"matrix_fails",
     [](BXF_PARAMS& p, std::vector<uint8_t>&) {
         // The callback reports failure without writing any point. The engine must stop at the
         // returned value, with a code that tells this callback from the transform callback below.
         p.matrixCallback = [](intptr_t, const double*, const double*, double*, int) { return false; };
     },
     BXF_E_MATRIX},
    {"transform_fails",
     [](BXF_PARAMS& p, std::vector<uint8_t>&) {
         p.transformCallback = [](intptr_t, const double*, double*, int) { return false; };
     },
     BXF_E_TRANSFORM},
    {"matrix_not_finite",
     [](BXF_PARAMS& p, std::vector<uint8_t>&) {
         // Here the callback claims success but every coordinate is not a number. That is answered
         // as a placement with nothing to draw, not as an error.
         p.matrixCallback = [](intptr_t, const double*, const double*, double* out, int n) {
             // The arrays hold x and y in turn, so n points are 2 * n doubles.
             for (int i = 0; i < 2 * n; ++i)
                 out[i] = std::numeric_limits<double>::quiet_NaN();
             return true;
         };
     },
     BXF_OK},
    {"placement_thin",
     [](BXF_PARAMS& p, std::vector<uint8_t>&) {
         // The rectangle is valid in form but only a billionth of a unit high, which counts as
         // empty.
         static const double world[4] = {0, 0, 7, 1e-9};
         p.worldRect = world;
     },
     BXF_OK},
    {"transform_far_away",
     [](BXF_PARAMS& p, std::vector<uint8_t>&) {
         p.transformCallback = [](intptr_t, const double* in, double* out, int n) {
             // A double near 1e300 cannot hold the small input as well, so the sum is 1e300 for
             // each coordinate and all points fall together, far from the device.
             for (int i = 0; i < 2 * n; ++i)
                 out[i] = in[i] + 1e300;
             return true;
         };
     },
     BXF_OK},
    {"clip_polygon_outside",
     [](BXF_PARAMS& p, std::vector<uint8_t>&) {
         // The triangle lies outside both the picture and the 12 x 12 device, so nothing is left
         // to draw.
         static const double clip[6] = {100, 100, 110, 100, 110, 110};
         p.clipPolygon = clip;
         p.clipPointCount = 3;
     },
     BXF_OK},
    {"clip_polygon_not_finite",
     [](BXF_PARAMS& p, std::vector<uint8_t>&) {
         // One infinite coordinate is enough to make the whole polygon unusable, even though its
         // other points lie over the picture.
         static const double clip[6] = {0, 0, HUGE_VAL, 0, 1, 1};
         p.clipPolygon = clip;
         p.clipPointCount = 3;
     },
     BXF_OK},
};

class Refused : public ::testing::TestWithParam<BadCase> {};

TEST_P(Refused, AnswersItsCodeAndLeavesTheTargetAlone) {
    auto dib = Numbered24(8, 4);
    const double world[4] = {0, 0, 7, 3};
    Affine id;
    Device device(12, 12);
    BXF_PARAMS p = IdentityRequest(dib, world, &id);
    p.outputMode = BXF_MODE_DEVICE;
    p.hdc = device.dc;
    // The spoiling comes last, after the output mode and device are set, so that no later
    // assignment repairs what it broke.
    GetParam().spoil(p, dib);
    EXPECT_EQ(BxfTransformBitmap(&p), GetParam().expected);
    // The device is checked for the accepted cases too: returning BXF_OK there must also mean that
    // no pixel was drawn.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(device.Pixel(x, y), 0x808080u) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Requests, Refused, ::testing::ValuesIn(kBad),
                         [](const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; });

TEST(BxfRequest, ConstructedRecordIsRefusedUntilFilled) {
    BXF_PARAMS p;
    EXPECT_EQ(p.size, int32_t(sizeof(BXF_PARAMS)));
    // The default mode lies outside the valid range, as the mode_4 case shows. A caller that
    // forgets to choose a mode is refused and does not draw somewhere by accident.
    EXPECT_EQ(p.outputMode, 4);
    EXPECT_EQ(p.stripBytes, 1000000);
    EXPECT_EQ(p.cellSize, 64);
    EXPECT_EQ(p.blitCoveredOnly, 1);
    EXPECT_EQ(p.backgroundColor, 0xFFFFFFu);
    EXPECT_EQ(p.targetWidth, BXF_FROM_DEVICE);
    EXPECT_EQ(BxfTransformBitmap(&p), BXF_E_REQUEST);
    EXPECT_EQ(BxfTransformBitmap(nullptr), BXF_E_REQUEST);
    // The record can be copied by assignment, and a changed field travels with it.
    BXF_PARAMS q;
    q.stripBytes = 5;
    p = q;
    EXPECT_EQ(p.stripBytes, 5);
}

// Corners a hostile callback sends near the end of the double range still
// give a bounded amount of work: the strips and span rows outside the target
// are never visited.
TEST(BxfRequest, HugePlacementStaysBounded) {
    const auto dib = Numbered24(8, 4);
    const double world[4] = {0, 0, 7, 3};
    Device device(12, 12);
    // No map is passed, so the default callback must be replaced before the call: AffineTransform
    // would read through the null pointer.
    BXF_PARAMS p = IdentityRequest(dib, world, nullptr);
    p.outputMode = BXF_MODE_DEVICE;
    p.hdc = device.dc;
    p.transformCallback = [](intptr_t, const double* in, double* out, int n) {
        // Even entries are x and odd ones are y. The corners run from 0 to 7e300 across and from
        // -3e300 to 0 down, all finite, and any square of them would overflow.
        for (int i = 0; i < 2 * n; ++i)
            out[i] = in[i] * 1e300 - (i % 2 ? 3e300 : 0);
        return true;
    };
    EXPECT_EQ(BxfTransformBitmap(&p), 0);
    p.transformCallback = [](intptr_t, const double* in, double* out, int n) {
        // The second map is still huge but keeps the origin in place. One source pixel now spans
        // far more than the device, so pixel (0, 0) must show source pixel (0, 0).
        for (int i = 0; i < 2 * n; ++i)
            out[i] = in[i] * 1e12;
        return true;
    };
    EXPECT_EQ(BxfTransformBitmap(&p), 0);
    EXPECT_EQ(device.Pixel(0, 0), Numbered(0, 0));
}

TEST(BxfRequest, MaskOfWrongDepthOrSize) {
    const auto dib = Numbered24(8, 4);
    // The first mask has the right size but eight bits, and the second has one bit but is a column
    // short. Each breaks one rule, so the two codes cannot be mixed up.
    const auto mask8 = MakeDib(8, 4, 8, Table256(), [](int, int) { return 1u; });
    const auto mask1 = MakeDib(7, 4, 1, {Quad(0), Quad(0xFFFFFF)}, [](int, int) { return 1u; });
    const double world[4] = {0, 0, 7, 3};
    Affine id;
    Device device(12, 12);
    BXF_PARAMS p = IdentityRequest(dib, world, &id);
    p.outputMode = BXF_MODE_DEVICE;
    p.hdc = device.dc;
    p.mask = mask8.data();
    EXPECT_EQ(BxfTransformBitmap(&p), BXF_E_MASK_DEPTH);
    p.mask = mask1.data();
    EXPECT_EQ(BxfTransformBitmap(&p), BXF_E_MASK_SIZE);
}

// A source clip given right to left and bottom to top draws that window.
TEST(BxfRequest, SourceClipInEitherOrder) {
    const auto dib = Numbered24(8, 4);
    // The order is left, top, right, bottom with inclusive edges. Sorted, this is columns 2 to 5
    // and rows 1 to 2, a window of 4 x 2 pixels.
    const int32_t clip[4] = {5, 2, 2, 1};
    // The world rectangle has the size of the window, not of the source, so the window is drawn
    // without scaling and device pixel (0, 0) shows source pixel (2, 1).
    const double world[4] = {0, 0, 3, 1};
    Affine id;
    Device device(12, 12);
    BXF_PARAMS p = IdentityRequest(dib, world, &id);
    p.outputMode = BXF_MODE_DEVICE;
    p.hdc = device.dc;
    p.sourceClip = clip;
    ASSERT_EQ(BxfTransformBitmap(&p), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(device.Pixel(x, y), Numbered(x + 2, y + 1)) << x << "," << y;
    EXPECT_EQ(device.Pixel(4, 0), 0x808080u);
}

// Over 32767 pixels: refused off the NT family, and the process keeps to the
// generic resamplers from then on.
TEST(BxfRequest, WideSourceOffTheNtFamily) {
    // The flags are cleared first, so that the generic flag found set further down must come from
    // the refused call and not from an earlier test.
    drawcore::BxfResetEngineFlagsForTest();
    const auto dib =
        MakeDib(40000, 2, 1, {Quad(0), Quad(0xFFFFFF)}, [](int x, int) { return uint32_t(x & 1); });
    const double world[4] = {0, 0, 39999, 1};
    Affine id;
    Device device(8, 8);
    BXF_PARAMS p = IdentityRequest(dib, world, &id);
    p.outputMode = BXF_MODE_DEVICE;
    p.hdc = device.dc;
    drawcore::BxfSetNtPlatformForTest(false);
    EXPECT_EQ(BxfTransformBitmap(&p), BXF_E_PLATFORM);
    // Only the platform answer is put back here. The generic flag stays set, and the same request,
    // unchanged, is then accepted with it.
    drawcore::BxfSetNtPlatformForTest(true);
    EXPECT_TRUE(drawcore::BxfEngineFlags & drawcore::BxfForceGeneric);
    EXPECT_EQ(BxfTransformBitmap(&p), 0);
    // The device shows just the first eight of the 40000 columns. Alternating black and white
    // there prove that the far wider placement was not shifted or squeezed.
    EXPECT_EQ(device.Pixel(0, 0), 0u);
    EXPECT_EQ(device.Pixel(1, 0), 0xFFFFFFu);
    // The flag would otherwise last for the rest of the process and turn the fast cases of later
    // tests into generic ones.
    drawcore::BxfResetEngineFlagsForTest();
}

// ---- Strips, marks, clipping, printers ----

TEST(BxfRequest, OneByteBudgetGivesOneRowStrips) {
    const auto dib = Numbered24(6, 5);
    const double world[4] = {0, 0, 5, 4};
    Collector out(6, 5);
    BXF_PARAMS p = IdentityRequest(dib, world, nullptr);
    p.outputMode = BXF_MODE_SCANLINES;
    p.transformCallback = nullptr;
    p.scanlineCallback = Collector::Receive;
    p.scanlineUser = reinterpret_cast<intptr_t>(&out);
    p.targetBitCount = 24;
    // A row needs more than one byte, so the budget cannot be met. A strip never has less than one
    // row, and five rows make five strips.
    p.stripBytes = 1;
    ASSERT_EQ(BxfTransformBitmap(&p), 0);
    EXPECT_EQ(out.strips, 5);
}

// The marks of a strip are exactly the pixels written: a mask that hides the
// left half leaves those bits set and those pixels at the background.
TEST(BxfRequest, ScanlineMarksAreTheWrittenPixels) {
    const int w = 10, h = 6;
    const auto dib = Numbered24(w, h);
    const auto mask =
        MakeDib(w, h, 1, {Quad(0), Quad(0xFFFFFF)}, [](int x, int) { return x >= 5 ? 1u : 0u; });
    const double world[4] = {0, 0, w - 1, h - 1};
    Collector out(w, h);
    BXF_PARAMS p = IdentityRequest(dib, world, nullptr);
    p.outputMode = BXF_MODE_SCANLINES;
    p.transformCallback = nullptr;
    p.scanlineCallback = Collector::Receive;
    p.scanlineUser = reinterpret_cast<intptr_t>(&out);
    p.targetBitCount = 24;
    p.mask = mask.data();
    p.scanlineMask = 1;
    // The value is in 0x00BBGGRR order, the same as the collector's pixels, so it can be compared
    // without conversion. No pixel of the numbered source has this colour.
    p.backgroundColor = 0x00123456;
    ASSERT_EQ(BxfTransformBitmap(&p), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool written = x >= 5;
            // The collector stores the bit as delivered, where set means not written, hence the
            // negation.
            EXPECT_EQ(out.unmarked[size_t(y * out.width + x)], !written) << x << "," << y;
            EXPECT_EQ(out.At(x, y), written ? Numbered(x, y) : 0x00123456u) << x << "," << y;
        }
}

// A clip polygon over the right half keeps the device's own pixels on the left.
TEST(BxfRequest, ClipPolygonKeepsTheOutside) {
    const int w = 8, h = 6;
    const auto dib = Numbered24(w, h);
    const double world[4] = {0, 0, w - 1, h - 1};
    // The polygon reaches past the picture at the top, right and bottom, so only its left side at
    // x = 4 cuts anything.
    const double clip[8] = {4, -1, 20, -1, 20, 20, 4, 20};
    Affine id;
    Device device(10, 10);
    BXF_PARAMS p = IdentityRequest(dib, world, &id);
    p.outputMode = BXF_MODE_DEVICE;
    p.hdc = device.dc;
    p.clipPolygon = clip;
    p.clipPointCount = 4;
    ASSERT_EQ(BxfTransformBitmap(&p), 0);
    for (int y = 0; y < h; ++y) {
        // Columns 1 and 6 are at least two pixels from the cut, so the test does not settle which
        // side the column on the edge belongs to.
        EXPECT_EQ(device.Pixel(1, y), 0x808080u) << y;
        EXPECT_EQ(device.Pixel(6, y), Numbered(6, y)) << y;
    }
}

// A printer cannot be read: only the pixels the source covers reach it, and
// a transparent colour leaves the paper white there.
TEST(BxfRequest, PrinterGetsOnlyWrittenPixels) {
    plat::PrinterConfig printer;
    printer.name = "bxf test printer";
    printer.paperWidth = 40;
    printer.paperHeight = 30;
    printer.dpiX = printer.dpiY = 72;
    // The printer is registered for the whole process and is removed again at the end of the test.
    plat::AddPrinter(printer);
    plat::HDC dc = plat::CreateDC(nullptr, printer.name.c_str(), nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    plat::DOCINFO doc{sizeof(plat::DOCINFO), "bxf", nullptr, nullptr, 0};
    plat::StartDoc(dc, &doc);
    // Drawing counts only inside an open page, so the document and the page are started before the
    // request and closed in reverse order after it.
    plat::StartPage(dc);
    const int w = 6, h = 4;
    const auto dib = Numbered24(w, h);
    const uint32_t transparent[1] = {Numbered(2, 1)};
    const double world[4] = {0, 0, w - 1, h - 1};
    // The shift moves the picture off the paper's corner, which leaves blank paper on its left and
    // above it to compare with.
    Affine shift{1, 0, 3, 0, 1, 2};
    BXF_PARAMS p = IdentityRequest(dib, world, &shift);
    p.outputMode = BXF_MODE_PRINTER;
    p.hdc = dc;
    p.targetWidth = 40;
    p.targetHeight = 30;
    p.targetBitCount = 24;
    p.transparentColors = transparent;
    p.transparentColorCount = 1;
    // The background is red, unlike the paper. If pixels that were not written reached the
    // printer, they would show as red where white is expected.
    p.backgroundColor = 0x000000FF;
    ASSERT_EQ(BxfTransformBitmap(&p), 0);
    plat::EndPage(dc);
    plat::EndDoc(dc);
    plat::DeleteDC(dc);
    auto pages = plat::TakePrintedPages();
    plat::RemoveAllPrinters();
    ASSERT_EQ(pages.size(), 1u);
    const auto& page = pages[0];
    auto at = [&](int x, int y) { return page.pixels[size_t(y * page.width + x)]; };
    // Source pixel (2, 1) has the transparent colour and falls on (5, 3), the one place inside the
    // picture that must stay white.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(at(x + 3, y + 2), x == 2 && y == 1 ? 0xFFFFFFu : Numbered(x, y)) << x << "," << y;
    EXPECT_EQ(at(0, 0), 0xFFFFFFu);
    // Column 9 is the first one to the right of the shifted picture, in its top row.
    EXPECT_EQ(at(3 + w, 2), 0xFFFFFFu);
}

// Alpha over the device: 0 keeps it, 255 replaces it, 128 blends.
TEST(BxfRequest, AlphaBlendsOverTheDevice) {
    // The three pixels share one colour and differ only in the top byte. The colour is not
    // multiplied by its alpha beforehand: with alpha 0 it still reads 0x336699 and must leave no
    // trace.
    const uint32_t colors[3] = {0x00336699, 0xFF336699, 0x80336699};
    const auto dib = MakeDib(3, 2, 32, {}, [&](int x, int) { return colors[x]; });
    const double world[4] = {0, 0, 2, 1};
    Affine id;
    Device device(4, 2, 0xFFFFFF);
    BXF_PARAMS p = IdentityRequest(dib, world, &id);
    p.outputMode = BXF_MODE_DEVICE;
    p.hdc = device.dc;
    p.useAlpha = 1;
    ASSERT_EQ(BxfTransformBitmap(&p), 0);
    EXPECT_EQ(device.Pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(device.Pixel(1, 0), ToColorRef(0x336699));
    // The white device weighs 255 - 128 = 127 and the sum is truncated. For 0x99 this gives (32385
    // + 153 * 128) / 255 = 203.
    auto blend = [](uint32_t c) { return (255 * 127 + c * 128) / 255; };
    EXPECT_EQ(device.Pixel(2, 0), blend(0x99) << 16 | blend(0x66) << 8 | blend(0x33));
}

// A perspective warp is drawn through cells; a constant source fills the
// warped quadrilateral and nothing beyond its box.
TEST(BxfRequest, PerspectiveFillsTheQuadrilateral) {
    const int w = 64, h = 64;
    const auto dib = MakeDib(w, h, 24, {}, [](int, int) { return 0x00FF0000u; });
    const double world[4] = {0, 0, w - 1, h - 1};
    // The small fourth element is what makes BxfIsPerspective answer true. The points themselves
    // are moved by the callback below, which does its own division and does not read this matrix.
    double matrix[16] = {1, 0, 0, 0.001, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_TRUE(drawcore::BxfIsPerspective(matrix));
    Affine id;
    Device device(80, 80);
    BXF_PARAMS p = IdentityRequest(dib, world, &id);
    p.matrix = matrix;
    p.matrixCallback = [](intptr_t, const double*, const double* in, double* out, int n) {
        for (int i = 0; i < n; ++i) {
            // The divisor grows from 1 at the left edge to 1.252 at x = 63. The right edge
            // therefore lands near x = 55 and spans only about rows 11 to 62.
            const double x = in[2 * i], y = in[2 * i + 1], d = 1 + 0.004 * x;
            out[2 * i] = x / d + 5;
            out[2 * i + 1] = (y - 32) / d + 37;
        }
        return true;
    };
    p.outputMode = BXF_MODE_DEVICE;
    p.hdc = device.dc;
    p.cellSize = 4;
    // The covered-only blit is off, so the pixels around the quadrilateral are not protected by
    // it. They must still come out as the device had them.
    p.blitCoveredOnly = 0;
    ASSERT_EQ(BxfTransformBitmap(&p), 0);
    // Left edge at x = 5 spans rows 5..68; the right edge is shorter.
    EXPECT_EQ(device.Pixel(6, 6), 0x0000FFu);
    EXPECT_EQ(device.Pixel(6, 67), 0x0000FFu);
    EXPECT_EQ(device.Pixel(40, 37), 0x0000FFu);
    // This pixel is inside the box around the quadrilateral but above its slanted top edge, which
    // is near row 10 at this column.
    EXPECT_EQ(device.Pixel(45, 6), 0x808080u);
    EXPECT_EQ(device.Pixel(60, 37), 0x808080u);
    EXPECT_EQ(device.Pixel(3, 37), 0x808080u);
}

// Whole requests with a source clip and a clip polygon, in small strips, at
// every depth: the fast members' bands and interior runs put the same bytes
// on the device as whole rows stepped byte by byte.
TEST(BxfRequest, ClippedWarpsAgreeWithWholeRows) {
    struct Case {
        const char* name;
        int bits, w, h;
        bool perspective;
    };
    static const Case kCases[] = {
        {"1 bit", 1, 45, 31, false},    {"4 bits", 4, 37, 29, false},
        {"8 bits", 8, 41, 27, true},    {"16 bits", 16, 39, 33, false},
        {"24 bits", 24, 43, 31, false}, {"24 bits, no padding", 24, 44, 32, true},
        {"32 bits", 32, 35, 30, false},
    };
    const double matrix[16] = {1, 0, 0, 0.002, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const Case& c : kCases) {
        std::vector<RGBQUAD> table;
        // Indexed sources get a full table of 2, 16 or 256 entries, so any stored value has a
        // colour. Deeper ones keep the empty table.
        if (c.bits <= 8)
            for (int k = 0; k < (1 << c.bits); ++k)
                table.push_back(Quad(uint32_t(k) * 0x10305u ^ 0x00A5F00Fu));
        const auto dib = MakeDib(c.w, c.h, c.bits, table,
                                 [](int x, int y) { return uint32_t(x * 2654435761u ^ y * 40503u); });
        // Left and right are given in reverse, so the window is columns 3 to w - 2 and rows 1 to h
        // - 1. It starts inside a byte at 1 and 4 bits, where a band cannot begin on a byte
        // boundary.
        const int32_t sourceClip[4] = {c.w - 2, 1, 3, c.h - 1};
        const double world[4] = {0, 0, 60, 40};
        const double polygon[10] = {5, 2, 70, 8, 64, 60, 20, 70, 2, 30};
        Affine turn{1.6 * std::cos(0.5), -1.4 * std::sin(0.5), 12,
                    1.6 * std::sin(0.5), 1.4 * std::cos(0.5),  3};
        for (const bool bilinear : {false, true}) {
            Device fast(96, 88), whole(96, 88);
            for (Device* device : {&fast, &whole}) {
                BXF_PARAMS p = IdentityRequest(dib, world, &turn);
                // PassMatrix ignores the matrix and returns the points unchanged, so this choice
                // sends the request down the perspective path without the callback moving any
                // corner.
                p.matrix = c.perspective ? matrix : IdentityMatrix();
                p.outputMode = BXF_MODE_DEVICE;
                p.hdc = device->dc;
                p.sourceClip = sourceClip;
                p.clipPolygon = polygon;
                p.clipPointCount = 5;
                p.interpolate = bilinear;
                // A full row of the device takes 288 bytes, so a strip has 13 rows at that width
                // and the 88 rows are split several times.
                p.stripBytes = 96 * 3 * 13;
                // Only the second device is drawn with the scalar flag. The rest of the request is
                // built the same way for both, so the comparison isolates the flag.
                if (device == &whole)
                    drawcore::BxfEngineFlags |= drawcore::BxfForceScalar;
                ASSERT_EQ(BxfTransformBitmap(&p), 0) << c.name;
                // The reset follows each draw at once, because the next round begins with the fast
                // device again.
                drawcore::BxfResetEngineFlagsForTest();
            }
            for (int y = 0; y < 88; ++y)
                for (int x = 0; x < 96; ++x)
                    ASSERT_EQ(fast.Pixel(x, y), whole.Pixel(x, y))
                        << c.name << (bilinear ? ", bilinear" : "") << " at " << x << "," << y;
        }
    }
}

} // namespace

namespace {

// A device of one band of a taller target: its origin moved to the band's
// first row, its pixels the band's rows.
struct Band {
    Device device;
    Band(int width, int top, int rows) : device(width, rows) {
        // Moving the origin up by `top` puts target row `top` on the device's row 0. Pixel reads
        // through the same origin, so callers go on using rows of the whole target.
        plat::SetViewportOrgEx(device.dc, 0, -top, nullptr);
    }
};

struct Counted {
    Affine affine;
    int calls = 0;
    // The user value must point to a Counted and not to an Affine. The call is counted first, then
    // passed on to AffineTransform with the address of the map inside.
    static bool Transform(intptr_t user, const double* in, double* out, int n) {
        auto& self = *reinterpret_cast<Counted*>(user);
        ++self.calls;
        return AffineTransform(reinterpret_cast<intptr_t>(&self.affine), in, out, n);
    }
};

} // namespace

// A target drawn a band at a time, each band a device of its own rows whose
// origin is the band's first row, holds the whole target's pixels: the strips
// that cross a band are made as on the whole target (cells, clip and spans
// alike), and those that miss it are not made at all. A perspective blitted
// covered-only writes the span pixels no cell reaches as the background: they
// kept what the strip before left in the buffer, so bands differed there.
TEST(BxfRequest, BandsOfTheTargetGiveTheWholeTargetsPixels) {
    struct Case {
        const char* name;
        bool perspective, bilinear, coveredOnly, clip;
    };
    static const Case kCases[] = {
        {"affine nearest", false, false, true, false},
        {"affine bilinear", false, true, true, false},
        {"perspective", true, true, false, false},
        {"perspective nearest", true, false, false, false},
        {"perspective, covered only", true, true, true, false},
        {"perspective nearest, covered only", true, false, true, false},
        {"affine bilinear, clipped", false, true, true, true},
        {"perspective, clipped", true, true, false, true},
    };
    const int w = 53, h = 47, tw = 90, th = 83;
    const auto dib =
        MakeDib(w, h, 24, {}, [](int x, int y) { return uint32_t(x * 2654435761u ^ y * 40503u); });
    const double world[4] = {0, 0, w - 1, h - 1};
    const double matrix[16] = {1, 0, 0, 0.002, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const double polygon[10] = {5, 2, 80, 8, 74, 70, 20, 80, 2, 30};
    Counted turn{
        {1.3 * std::cos(0.6), -1.2 * std::sin(0.6), 30, 1.3 * std::sin(0.6), 1.2 * std::cos(0.6), 4}};
    for (const Case& c : kCases) {
        auto draw = [&](plat::HDC dc) {
            BXF_PARAMS p = IdentityRequest(dib, world, &turn.affine);
            p.matrix = c.perspective ? matrix : IdentityMatrix();
            p.transformCallback = Counted::Transform;
            // IdentityRequest set the callback and its user value for a plain Affine. Both are
            // replaced together, since each callback casts the value to its own type.
            p.transformUser = reinterpret_cast<intptr_t>(&turn);
            p.outputMode = BXF_MODE_DEVICE;
            p.hdc = dc;
            // The full target size is given explicitly. A band's device is shorter than the
            // target, and reading the size from it would lay out the strips differently from the
            // whole drawing.
            p.targetWidth = tw;
            p.targetHeight = th;
            p.interpolate = c.bilinear;
            p.blitCoveredOnly = c.coveredOnly;
            p.cellSize = 8;
            // A 90-pixel row takes 272 bytes with padding, so at full width 2970 bytes hold ten
            // rows. Bands of seven rows then start and end in the middle of strips.
            p.stripBytes = tw * 3 * 11;
            if (c.clip) {
                p.clipPolygon = polygon;
                p.clipPointCount = 5;
            }
            return BxfTransformBitmap(&p);
        };
        Device whole(tw, th);
        // The counter is shared by all drawings through `turn`, so it is cleared before each one
        // that is measured.
        turn.calls = 0;
        ASSERT_EQ(draw(whole.dc), 0) << c.name;
        const int wholeCalls = turn.calls;
        // One row is the smallest band, seven rows do not divide the 83 evenly, and `th` is the
        // whole target drawn as a single band.
        for (const int rows : {1, 7, th}) {
            for (int top = 0; top < th; top += rows) {
                Band band(tw, top, rows);
                turn.calls = 0;
                ASSERT_EQ(draw(band.device.dc), 0) << c.name;
                if (c.perspective && rows == 7) {
                    // A band of seven rows must cost less than a third of the transform calls of
                    // the whole target. Equal pixels alone would not show that strips off the band
                    // are skipped.
                    EXPECT_LT(turn.calls * 3, wholeCalls) << c.name << ": strips off the band were made";
                }
                // The last band of seven starts at row 77 and reaches one row past the target, so
                // the comparison stops at row 82.
                for (int y = top; y < std::min(top + rows, th); ++y)
                    for (int x = 0; x < tw; ++x)
                        // Read through the band's origin: the target's own rows.
                        ASSERT_EQ(band.device.Pixel(x, y), whole.Pixel(x, y))
                            << c.name << ", bands of " << rows << ", at " << x << "," << y;
            }
        }
    }
}
