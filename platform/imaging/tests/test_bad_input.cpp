// Malformed files: each answers its failure kind at once, without crashing,
// hanging or allocating what the file merely claims.
#include "ImageFixtures.h"

#include <platform/imaging/Codec.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using plat::ImageFormat;
using plat::ImageStatus;
using Bytes = std::vector<uint8_t>;

// Low byte first, as the BMP, TIFF, GIF, PCX, DCX and TGA fields patched below are stored. The
// checked at() throws when an offset lies outside the file, so a wrong offset in a row fails its
// test instead of writing past the buffer.
void PutLE16(Bytes& b, size_t at, uint16_t v) {
    b.at(at) = uint8_t(v), b.at(at + 1) = uint8_t(v >> 8);
}
// Stores the low half first, so 0x7FFFFFF0 becomes the bytes F0 FF FF 7F.
void PutLE32(Bytes& b, size_t at, uint32_t v) {
    PutLE16(b, at, uint16_t(v)), PutLE16(b, at + 2, uint16_t(v >> 16));
}
// High byte first, the order JPEG segments use: 65000 is 0xFDE8 and is stored as FD E8.
void PutBE16(Bytes& b, size_t at, uint16_t v) {
    b.at(at) = uint8_t(v >> 8), b.at(at + 1) = uint8_t(v);
}
// Keeps the first n bytes.
void Cut(Bytes& b, size_t n) {
    // A length at or beyond the size leaves the bytes as they are.
    if (n < b.size())
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(n), b.end());
}
// First offset at which the byte sequence occurs. A miss records a test failure without stopping
// the test, and the caller carries on with offset 0.
size_t Find(const Bytes& b, std::initializer_list<uint8_t> what) {
    // Adding to i, rather than subtracting from b.size(), keeps the unsigned arithmetic from
    // wrapping when the file is shorter than the sequence.
    for (size_t i = 0; i + what.size() <= b.size(); ++i)
        if (std::memcmp(b.data() + i, what.begin(), what.size()) == 0)
            return i;
    ADD_FAILURE() << "marker not found";
    return 0;
}
// The entry of `tag` in a little-endian TIFF's first directory.
size_t TiffEntry(const Bytes& b, uint16_t tag) {
    // Bytes 4 to 7 of the header hold the directory's offset. Indexing is unchecked here, so call
    // this while the header and directory are still as the writer made them. The top byte is
    // widened first because shifting it by 24 in an int could reach the sign bit.
    const size_t ifd = b[4] | (b[5] << 8) | (b[6] << 16) | (size_t(b[7]) << 24);
    const size_t n = b[ifd] | (b[ifd + 1] << 8);
    for (size_t i = 0; i < n; ++i) {
        // After the two-byte entry count come 12 bytes an entry: tag at 0, type at 2, count at 4,
        // value or offset at 8. Entry 3 thus starts at ifd + 38. Callers add these offsets to the
        // result.
        const size_t at = ifd + 2 + 12 * i;
        if ((b[at] | (b[at + 1] << 8)) == tag)
            return at;
    }
    ADD_FAILURE() << "tag not found";
    return 0;
}

// The format and depth choose the good file that is written first; damage then edits its bytes in
// place.
struct BadInput {
    const char* name;
    ImageFormat format;
    int bits;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*damage)(Bytes&);
    ImageStatus expected;
};

// Fixed offsets rely on the layout the writer produces. In the GIF rows, 13 + 768 skips the
// header, the screen descriptor and a palette of 256 three-byte colours, landing on the frame's
// descriptor, whose width is 5 bytes further on.
const BadInput kBadInputs[] = {
    {"BmpHeaderCut", ImageFormat::Bmp, 24, [](Bytes& b) { Cut(b, 20); }, ImageStatus::ShortData},
    {"BmpHugeWidth", ImageFormat::Bmp, 24, [](Bytes& b) { PutLE32(b, 18, 0x7FFFFFFF); },
     ImageStatus::OutOfMemory},
    {"BmpHugeTopDown", ImageFormat::Bmp, 8, [](Bytes& b) { PutLE32(b, 22, 0x80000000); },
     ImageStatus::OutOfMemory},
    {"BmpPixelsPastEnd", ImageFormat::Bmp, 24, [](Bytes& b) { PutLE32(b, 10, 0x7FFFFFF0); },
     ImageStatus::ShortData},
    {"BmpPixelsCut", ImageFormat::Bmp, 24, [](Bytes& b) { Cut(b, b.size() - 5); }, ImageStatus::ShortData},
    // Headers claiming more than the file can hold are refused before the
    // image is allocated.
    {"BmpRowsBeyondTheFile", ImageFormat::Bmp, 24,
     [](Bytes& b) { PutLE32(b, 18, 20000), PutLE32(b, 22, 20000); }, ImageStatus::ShortData},
    {"BmpRunsTooFewForTheSize", ImageFormat::Bmp, 8,
     [](Bytes& b) { PutLE32(b, 18, 40000), PutLE32(b, 22, 40000), PutLE32(b, 30, 1); },
     ImageStatus::ShortData},
    {"BmpUnknownDepth", ImageFormat::Bmp, 24, [](Bytes& b) { PutLE16(b, 28, 7); }, ImageStatus::NotHandled},
    {"BmpRleOnTrueColour", ImageFormat::Bmp, 24, [](Bytes& b) { PutLE32(b, 30, 1); },
     ImageStatus::NotHandled},
    {"PngCut", ImageFormat::Png, 24, [](Bytes& b) { Cut(b, b.size() / 2); }, ImageStatus::ShortData},
    {"PngBadHeaderCrc", ImageFormat::Png, 24, [](Bytes& b) { b[18] ^= 0x40; }, ImageStatus::Damaged},
    {"JpegCut", ImageFormat::Jpeg, 24, [](Bytes& b) { Cut(b, b.size() * 2 / 3); }, ImageStatus::ShortData},
    {"JpegNoFrame", ImageFormat::Jpeg, 24,
     [](Bytes& b) {
         // Cuts just before the baseline frame marker, so the earlier segments stay whole but no
         // image size is ever given.
         Cut(b, Find(b, {0xFF, 0xC0}));
     },
     ImageStatus::ShortData},
    {"JpegHugeFrame", ImageFormat::Jpeg, 24,
     [](Bytes& b) {
         const size_t sof = Find(b, {0xFF, 0xC0});
         // The marker's two bytes, a two-byte length and one byte of precision precede the height
         // at + 5 and the width at + 7. At three bytes a pixel, 65000 x 65000 would need about
         // 12.7 GB.
         PutBE16(b, sof + 5, 65000), PutBE16(b, sof + 7, 65000);
     },
     ImageStatus::OutOfMemory},
    {"TiffDirectoryPastEnd", ImageFormat::Tiff, 8, [](Bytes& b) { PutLE32(b, 4, 0x7FFFFFF0); },
     ImageStatus::ShortData},
    {"TiffHeaderOnly", ImageFormat::Tiff, 8, [](Bytes& b) { Cut(b, 8); }, ImageStatus::ShortData},
    {"TiffHugeWidth", ImageFormat::Tiff, 8,
     [](Bytes& b) {
         const size_t at = TiffEntry(b, 256);
         // The type must become 4 (LONG) along with the value: 1 << 21 is 0x00200000, whose low 16
         // bits are zero, so an entry left as SHORT would read as width 0.
         PutLE16(b, at + 2, 4), PutLE32(b, at + 8, 1u << 21);
     },
     ImageStatus::OutOfMemory},
    {"TiffStripsPastEnd", ImageFormat::Tiff, 8,
     [](Bytes& b) { PutLE32(b, TiffEntry(b, 273) + 8, 0x7FFFFFF0); }, ImageStatus::ShortData},
    {"TiffStripTooShortForItsSize", ImageFormat::Tiff, 8,
     [](Bytes& b) {
         // Width, height and rows per strip grow together, so a single strip still covers the
         // whole image. It would have to yield 40000 x 40000 = 1.6 billion bytes from the data of
         // a 40 x 30 picture.
         for (uint16_t tag : {uint16_t(256), uint16_t(257), uint16_t(278)}) {
             const size_t at = TiffEntry(b, tag);
             PutLE16(b, at + 2, 4), PutLE32(b, at + 4, 1), PutLE32(b, at + 8, 40000);
         }
     },
     ImageStatus::ShortData},
    {"GifCut", ImageFormat::Gif, 8, [](Bytes& b) { Cut(b, b.size() - 20); }, ImageStatus::ShortData},
    {"GifHugeScreen", ImageFormat::Gif, 8, [](Bytes& b) { PutLE16(b, 6, 65535), PutLE16(b, 8, 65535); },
     ImageStatus::OutOfMemory},
    {"GifFrameBeyondScreen", ImageFormat::Gif, 8, [](Bytes& b) { PutLE16(b, 13 + 768 + 5, 65535); },
     ImageStatus::Damaged},
    {"GifNoImage", ImageFormat::Gif, 8, [](Bytes& b) { Cut(b, 13 + 768), b.push_back(0x3B); },
     ImageStatus::Damaged},
    {"PcxHeaderCut", ImageFormat::Pcx, 8, [](Bytes& b) { Cut(b, 100); }, ImageStatus::ShortData},
    {"PcxHugeWindow", ImageFormat::Pcx, 24, [](Bytes& b) { PutLE16(b, 8, 65535), PutLE16(b, 10, 65535); },
     ImageStatus::OutOfMemory},
    {"PcxWideWindowShortData", ImageFormat::Pcx, 8,
     [](Bytes& b) { PutLE16(b, 8, 30000), PutLE16(b, 10, 30000), PutLE16(b, 66, 30002); },
     ImageStatus::ShortData},
    {"PcxShortLines", ImageFormat::Pcx, 8, [](Bytes& b) { PutLE16(b, 66, 1); }, ImageStatus::Damaged},
    {"PcxTwoPlanes", ImageFormat::Pcx, 8, [](Bytes& b) { b[65] = 2; }, ImageStatus::NotHandled},
    {"PcxDataCut", ImageFormat::Pcx, 24, [](Bytes& b) { Cut(b, 140); }, ImageStatus::ShortData},
    {"DcxPagePastEnd", ImageFormat::Dcx, 8, [](Bytes& b) { PutLE32(b, 4, 0x7FFFFFF0); },
     ImageStatus::Damaged},
    {"DcxNoPage", ImageFormat::Dcx, 8, [](Bytes& b) { PutLE32(b, 4, 0); }, ImageStatus::Damaged},
    {"DcxTableCut", ImageFormat::Dcx, 8, [](Bytes& b) { Cut(b, 12), PutLE32(b, 4, 8), PutLE32(b, 8, 9); },
     ImageStatus::ShortData},
    {"TgaPixelsCut", ImageFormat::Tga, 24, [](Bytes& b) { Cut(b, 60); }, ImageStatus::ShortData},
    {"TgaHugeSize", ImageFormat::Tga, 24, [](Bytes& b) { PutLE16(b, 12, 65535), PutLE16(b, 14, 65535); },
     ImageStatus::OutOfMemory},
    {"TgaMapPastIndices", ImageFormat::Tga, 8, [](Bytes& b) { PutLE16(b, 3, 200); }, ImageStatus::Damaged},
    {"TgaMappedSixteen", ImageFormat::Tga, 8, [](Bytes& b) { b[16] = 16; }, ImageStatus::NotHandled},
};

class BadInputs : public testing::TestWithParam<BadInput> {};

// Writes a good file, damages it, then checks the status, the message, the caller's image and the
// information call.
TEST_P(BadInputs, AnswerTheirFailureKind) {
    const BadInput& c = GetParam();
    Bytes file;
    ASSERT_TRUE(plat::WriteImage(plat::ImageSink::ToMemory(file),
                                 imagingtest::MakeImage(c.bits, false, 40, 30), c.format));
    c.damage(file);
    // Starts with real pixels, because an empty image could not show whether a failed read had
    // changed it.
    plat::Image image = imagingtest::MakeImage(1, false);
    const plat::Image before = image;
    const plat::ImageResult result =
        plat::ReadImage(plat::ImageSource::FromMemory(file.data(), file.size()), 0, image);
    EXPECT_EQ(result.status, c.expected) << result.message;
    EXPECT_FALSE(result.message.empty());
    EXPECT_EQ(image.bits, before.bits); // untouched on failure
    plat::ImageInfo info;
    // The information call may succeed for ShortData and Damaged rows, as a header can be whole
    // while the pixels are cut. For OutOfMemory and NotHandled rows it has to fail too.
    EXPECT_FALSE(plat::ReadImageInfo(plat::ImageSource::FromMemory(file.data(), file.size()), info).Ok() &&
                 c.expected != ImageStatus::ShortData && c.expected != ImageStatus::Damaged);
}

INSTANTIATE_TEST_SUITE_P(Formats, BadInputs, testing::ValuesIn(kBadInputs),
                         [](const testing::TestParamInfo<BadInput>& info) {
                             // The row's name ends the test's name, so names must be unique and
                             // hold nothing but letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// A count of 2^31 items is not believed: the file cannot hold them, so the
// tag is dropped (or the page refused) without reading or allocating them.
TEST(BadTiff, HugeTagCountsAreNotAllocated) {
    plat::Image image = imagingtest::MakeImage(8, false);
    const uint32_t values[] = {7, 8};
    image.tags = {
        {50000, plat::TagType::Long, 2,
         Bytes(reinterpret_cast<const uint8_t*>(values), reinterpret_cast<const uint8_t*>(values) + 8)}};
    // One tag of the caller's own, then two the format itself needs: 279 holds the strip byte
    // counts and 320 the colour map, present because the 8-bit image has a palette.
    for (uint16_t tag : {uint16_t(50000), uint16_t(279), uint16_t(320)}) {
        Bytes file;
        ASSERT_TRUE(plat::WriteImage(plat::ImageSink::ToMemory(file), image, ImageFormat::Tiff));
        // Only the count at + 4 changes. For the Long tag, 0x80000000 items of four bytes would
        // come to 8 GiB.
        PutLE32(file, TiffEntry(file, tag) + 4, 0x80000000);
        plat::Image back;
        const plat::ImageResult result =
            plat::ReadImage(plat::ImageSource::FromMemory(file.data(), file.size()), 0, back);
        // Both outcomes are accepted: a successful read must have shed the false count, and a
        // refusal must say why.
        if (result) {
            for (const plat::ImageTag& t : back.tags)
                EXPECT_LT(t.count, 1000u) << tag;
        } else {
            EXPECT_FALSE(result.message.empty());
        }
    }
}

} // namespace
