// Decoding into a caller's room: every decoder writes the pixels it would
// put into `bits` there instead, byte for byte (padding and skipped runs
// zero, whatever the room held), from files and from memory; a room that
// declines leaves the image as an ordinary one, and a failed decode leaves
// the image it was given alone.
#include "ImageFixtures.h"

#include <platform/imaging/Codec.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plat::Image;
using plat::ImageFormat;
using plat::ImageSource;

// A room of the caller's, filled with a pattern the decoders must not leave.
struct Room {
    std::vector<uint8_t> bytes;
    int asked = 0;
    bool decline = false;

    // The context is the Room that Offer() put into the PixelRoom. The size asked for must be
    // stride times height exactly, padding included, because the whole buffer is compared later. A
    // declining room returns null and keeps its bytes empty.
    static uint8_t* Take(void* context, const Image& image, size_t bytes) {
        auto& room = *static_cast<Room*>(context);
        ++room.asked;
        EXPECT_EQ(bytes, image.Stride() * static_cast<size_t>(image.height));
        if (room.decline)
            return nullptr;
        // The 0xA5 fill makes skipped pixels and padding visible: an ordinary decode has zeros
        // there, so a byte the decoder forgets to write differs in the comparison.
        room.bytes.assign(bytes, 0xA5);
        return room.bytes.data();
    }
    // The offer carries a plain pointer to this Room, so the Room must stay in place and outlive
    // the read it is handed to.
    plat::PixelRoom Offer() { return {Take, this}; }
};

void ExpectSameImage(const Image& plain, const Image& roomed, const Room& room) {
    EXPECT_EQ(roomed.width, plain.width);
    EXPECT_EQ(roomed.height, plain.height);
    EXPECT_EQ(roomed.bitsPerPixel, plain.bitsPerPixel);
    EXPECT_EQ(roomed.hasAlpha, plain.hasAlpha);
    EXPECT_EQ(roomed.palette, plain.palette);
    EXPECT_EQ(roomed.xDpi, plain.xDpi);
    EXPECT_EQ(roomed.tags, plain.tags);
    // The offer is good for one decode: neither the room's pointer nor its callback may remain in
    // the finished image.
    EXPECT_EQ(roomed.roomBits, nullptr);
    EXPECT_EQ(roomed.room.take, nullptr);
    // This has to stop the function on a mismatch, since the next line compares the pixels as one
    // range of that length.
    ASSERT_EQ(roomed.PixelBytes(), plain.bits.size());
    EXPECT_EQ(std::vector<uint8_t>(roomed.Pixels(), roomed.Pixels() + roomed.PixelBytes()), plain.bits);
    // A declined room must leave nothing lent. A room that was taken may still end in an ordinary
    // image here, with lentBits null; if lentBits is set, it has to point at the room and `bits`
    // has to be empty, so the pixels have one home.
    if (room.decline) {
        EXPECT_EQ(roomed.lentBits, nullptr);
    } else if (roomed.lentBits != nullptr) {
        EXPECT_EQ(roomed.lentBits, room.bytes.data());
        EXPECT_TRUE(roomed.bits.empty());
    }
}

struct FileCase {
    const char* name;
    const char* file;
    int page;
};

// The decoders' own paths: RLE and bitfield bitmaps, RLE TGA, planar PCX,
// GIF screens and interlacing, TIFF pages, tiles and planes, PNG and JPEG.
const FileCase kFiles[] = {
    {"BmpRle8", "bmp_rle8.bmp", 0},       {"Bmp565", "bmp_565.bmp", 0},
    {"BmpAlpha", "bmp_argb.bmp", 0},      {"BmpCore", "bmp_core.bmp", 0},
    {"TgaRle", "tga_rle.tga", 0},         {"TgaRleMapped", "tga_rle8.tga", 0},
    {"Pcx24", "pcx_24.pcx", 0},           {"Pcx8", "pcx_8.pcx", 0},
    {"DcxSecond", "dcx_2pages.dcx", 1},   {"GifInterlaced", "gif_interlaced.gif", 0},
    {"GifSecond", "gif_2frames.gif", 1},  {"TiffSecondPage", "tiff_2pages.tif", 1},
    {"Tiff16Bit", "tiff_16bit.tif", 0},   {"TiffTiled", "tiff_tiled.tif", 0},
    {"TiffPlanar", "tiff_planar.tif", 0}, {"PngInterlaced", "png_interlaced.png", 0},
    {"Png16Bit", "png_16bit.png", 0},     {"JpegProgressive", "jpeg_progressive.jpg", 0},
};

class RoomFiles : public testing::TestWithParam<FileCase> {};

TEST_P(RoomFiles, GetTheBytesOfAnOrdinaryDecode) {
    const FileCase& c = GetParam();
    const std::string path = std::string(HV_TEST_DATA_DIR) + "/" + c.file;
    Image plain;
    // The plain decode is the reference for both rounds below, so nothing can be compared if it
    // fails.
    ASSERT_TRUE(plat::ReadImage(ImageSource::FromPath(path), c.page, plain));
    for (bool decline : {false, true}) {
        SCOPED_TRACE(decline ? "declined" : "taken");
        Room room;
        room.decline = decline;
        Image roomed;
        const plat::ImageResult r =
            plat::ReadImage(ImageSource::FromPath(path), c.page, roomed, {}, room.Offer());
        ASSERT_TRUE(r) << r.message;
        // Files may ask more than once, unlike the memory cases, which demand exactly one request.
        // Each request refills the room with the pattern.
        EXPECT_GE(room.asked, 1);
        ExpectSameImage(plain, roomed, room);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, RoomFiles, testing::ValuesIn(kFiles), imagingtest::CaseName<FileCase>);

struct MemoryCase {
    const char* name;
    ImageFormat format;
    int bits;
    bool alpha;
};

// These files are made by the library's own encoders at run time, so the cases need no test data
// on disk.
const MemoryCase kMemory[] = {
    {"Tiff1", ImageFormat::Tiff, 1, false},   {"Tiff8", ImageFormat::Tiff, 8, false},
    {"Tiff24", ImageFormat::Tiff, 24, false}, {"Tiff32Alpha", ImageFormat::Tiff, 32, true},
    {"Bmp24", ImageFormat::Bmp, 24, false},   {"Bmp4", ImageFormat::Bmp, 4, false},
    {"Png24", ImageFormat::Png, 24, false},   {"Png32Alpha", ImageFormat::Png, 32, true},
    {"Gif8", ImageFormat::Gif, 8, false},     {"Tga24", ImageFormat::Tga, 24, false},
    {"Jpeg24", ImageFormat::Jpeg, 24, false},
};

class RoomMemory : public testing::TestWithParam<MemoryCase> {};

TEST_P(RoomMemory, GetTheBytesOfAnOrdinaryDecode) {
    const MemoryCase& c = GetParam();
    std::vector<uint8_t> file;
    ASSERT_TRUE(
        plat::WriteImage(plat::ImageSink::ToMemory(file), imagingtest::MakeImage(c.bits, c.alpha), c.format));
    Image plain;
    // Both decodes start from the same encoded bytes and are compared with each other, not with
    // the source image. That is why JPEG, which loses detail, can be in the table.
    ASSERT_TRUE(plat::ReadImage(ImageSource::FromMemory(file.data(), file.size()), 0, plain));
    Room room;
    Image roomed;
    ASSERT_TRUE(
        plat::ReadImage(ImageSource::FromMemory(file.data(), file.size()), 0, roomed, {}, room.Offer()));
    EXPECT_EQ(room.asked, 1);
    // Here the room must really be used. ExpectSameImage alone would also accept an image that
    // fell back to its own `bits`.
    EXPECT_NE(roomed.lentBits, nullptr);
    ExpectSameImage(plain, roomed, room);
}

INSTANTIATE_TEST_SUITE_P(Formats, RoomMemory, testing::ValuesIn(kMemory), imagingtest::CaseName<MemoryCase>);

TEST(PixelRoom, FailedDecodeLeavesTheImageAlone) {
    std::vector<uint8_t> file;
    ASSERT_TRUE(plat::WriteImage(plat::ImageSink::ToMemory(file), imagingtest::MakeImage(24, false, 40, 30),
                                 ImageFormat::Tiff));
    // Half of the file is gone, so the decode has to fail after it was offered a room.
    file.resize(file.size() / 2);
    // The image passed in already holds an 8-bit picture, while the file holds a 24-bit one, so
    // pixels stored before the failure would show up in `bits`.
    Image kept = imagingtest::MakeImage(8, false);
    const std::vector<uint8_t> before = kept.bits;
    Room room;
    const plat::ImageResult r =
        plat::ReadImage(ImageSource::FromMemory(file.data(), file.size()), 0, kept, {}, room.Offer());
    EXPECT_FALSE(r);
    EXPECT_EQ(kept.bits, before);
    // The room is a local of this test, so an image still pointing into it after the failure would
    // dangle once the test ends.
    EXPECT_EQ(kept.lentBits, nullptr);
}

} // namespace
