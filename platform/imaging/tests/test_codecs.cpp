// The codecs: every depth a format holds comes back exactly (JPEG within its
// loss), depths a format lacks are widened or refused, probes find each
// format by content, and files, descriptors and memory all serve.
#include "ImageFixtures.h"

#include <platform/imaging/Codec.h>

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace {

using imagingtest::ExpectSameColours;
using imagingtest::MakeImage;
using plat::Image;
using plat::ImageFormat;
using plat::ImageOptions;
using plat::ImageStatus;
using plat::TiffCompression;

// One row of the table: the image to write, how to write it, and what the reader should hand back.
struct RoundTrip {
    const char* name;
    ImageFormat format;
    int bits;
    bool alpha;
    bool gray;        // a gray palette
    // Differs from bits where the format has no such depth: a 16-bit image saved as PNG comes back
    // as 24, and a 1-bit one saved as TGA as 8.
    int backBits;     // the depth read back
    double tolerance; // 0: exact, else the mean difference of lossy codecs
    // Last and with a default, so that rows without TIFF compression can leave it out.
    TiffCompression compression = TiffCompression::None;
};

const RoundTrip kRoundTrips[] = {
    {"Bmp1", ImageFormat::Bmp, 1, false, false, 1, 0},
    {"Bmp4", ImageFormat::Bmp, 4, false, false, 4, 0},
    {"Bmp8", ImageFormat::Bmp, 8, false, false, 8, 0},
    {"Bmp16", ImageFormat::Bmp, 16, false, false, 16, 0},
    {"Bmp24", ImageFormat::Bmp, 24, false, false, 24, 0},
    {"Bmp32", ImageFormat::Bmp, 32, false, false, 32, 0},
    {"Bmp32Alpha", ImageFormat::Bmp, 32, true, false, 32, 0},
    {"Png1", ImageFormat::Png, 1, false, false, 1, 0},
    {"Png4", ImageFormat::Png, 4, false, false, 4, 0},
    {"Png8", ImageFormat::Png, 8, false, false, 8, 0},
    {"Png8Gray", ImageFormat::Png, 8, false, true, 8, 0},
    {"Png16Widened", ImageFormat::Png, 16, false, false, 24, 0},
    {"Png24", ImageFormat::Png, 24, false, false, 24, 0},
    {"Png32Alpha", ImageFormat::Png, 32, true, false, 32, 0},
    {"Png32NoAlpha", ImageFormat::Png, 32, false, false, 24, 0},
    {"Jpeg8Gray", ImageFormat::Jpeg, 8, false, true, 8, 1.5},
    {"Jpeg1GrayWidened", ImageFormat::Jpeg, 1, false, true, 8, 1.5},
    {"Jpeg24", ImageFormat::Jpeg, 24, false, false, 24, 1.5},
    {"Tiff1", ImageFormat::Tiff, 1, false, false, 1, 0},
    {"Tiff1Gray", ImageFormat::Tiff, 1, false, true, 1, 0},
    {"Tiff4", ImageFormat::Tiff, 4, false, false, 4, 0},
    {"Tiff8", ImageFormat::Tiff, 8, false, false, 8, 0},
    {"Tiff8Gray", ImageFormat::Tiff, 8, false, true, 8, 0},
    {"Tiff16Widened", ImageFormat::Tiff, 16, false, false, 24, 0},
    {"Tiff24", ImageFormat::Tiff, 24, false, false, 24, 0},
    {"Tiff32Alpha", ImageFormat::Tiff, 32, true, false, 32, 0},
    {"Tiff8Lzw", ImageFormat::Tiff, 8, false, false, 8, 0, TiffCompression::Lzw},
    {"Tiff24Lzw", ImageFormat::Tiff, 24, false, false, 24, 0, TiffCompression::Lzw},
    {"Tiff4Lzw", ImageFormat::Tiff, 4, false, false, 4, 0, TiffCompression::Lzw},
    {"Tiff32Deflate", ImageFormat::Tiff, 32, true, false, 32, 0, TiffCompression::Deflate},
    {"Tiff24PackBits", ImageFormat::Tiff, 24, false, false, 24, 0, TiffCompression::PackBits},
    {"Tiff1G3", ImageFormat::Tiff, 1, false, true, 1, 0, TiffCompression::G3},
    {"Tiff1G4", ImageFormat::Tiff, 1, false, false, 1, 0, TiffCompression::G4},
    {"Tiff24Jpeg", ImageFormat::Tiff, 24, false, false, 24, 1.5, TiffCompression::Jpeg},
    {"Tiff8GrayJpeg", ImageFormat::Tiff, 8, false, true, 8, 1.5, TiffCompression::Jpeg},
    {"Gif1", ImageFormat::Gif, 1, false, false, 1, 0},
    {"Gif4", ImageFormat::Gif, 4, false, false, 4, 0},
    {"Gif8", ImageFormat::Gif, 8, false, false, 8, 0},
    {"Pcx1", ImageFormat::Pcx, 1, false, false, 1, 0},
    {"Pcx4", ImageFormat::Pcx, 4, false, false, 4, 0},
    {"Pcx8", ImageFormat::Pcx, 8, false, false, 8, 0},
    {"Pcx16Widened", ImageFormat::Pcx, 16, false, false, 24, 0},
    {"Pcx24", ImageFormat::Pcx, 24, false, false, 24, 0},
    {"Dcx4", ImageFormat::Dcx, 4, false, false, 4, 0},
    {"Dcx24", ImageFormat::Dcx, 24, false, false, 24, 0},
    {"Tga1Widened", ImageFormat::Tga, 1, false, false, 8, 0},
    {"Tga4Widened", ImageFormat::Tga, 4, false, false, 8, 0},
    {"Tga8", ImageFormat::Tga, 8, false, false, 8, 0},
    {"Tga16", ImageFormat::Tga, 16, false, false, 16, 0},
    {"Tga24", ImageFormat::Tga, 24, false, false, 24, 0},
    {"Tga32", ImageFormat::Tga, 32, false, false, 32, 0},
    {"Tga32Alpha", ImageFormat::Tga, 32, true, false, 32, 0},
};

// Serves the parametrised test alone. The plain TEST(Codecs, ...) cases below share the name but
// derive from testing::Test and get no row.
class Codecs : public testing::TestWithParam<RoundTrip> {};

// Writes the image twice, once from its own pixels and once from lent ones, then checks detection,
// the information call, the full read and a request for a page that is not there.
TEST_P(Codecs, RoundTrip) {
    const RoundTrip& c = GetParam();
    // Gray rows use their own image even when lossy. Jpeg24 therefore gets the smooth gradients,
    // Jpeg8Gray the gray palette, and Png24 the busy pattern, which is fine where nothing may be
    // lost.
    const bool lossyColour = c.tolerance > 0 && !c.gray;
    const Image image = c.gray        ? imagingtest::GrayImage(c.bits)
                        : lossyColour ? imagingtest::SmoothImage()
                                      : MakeImage(c.bits, c.alpha);
    ImageOptions options;
    options.tiffCompression = c.compression;
    options.jpegFactor = 10; // quality 97: close enough to see faults
    std::vector<uint8_t> file;
    const plat::ImageResult written =
        plat::WriteImage(plat::ImageSink::ToMemory(file), image, c.format, options);
    ASSERT_TRUE(written) << written.message;
    // Compares driver addresses, so the content probe must settle on the very table entry that
    // belongs to the format, with no earlier driver claiming the file.
    ASSERT_EQ(plat::DetectImageFormat(file), plat::FindImageDriver(c.format));
    // The same pixels lent by their owner (a DIB section) make the same file.
    Image lent = image;
    // With its own bits emptied, the copy has no pixels except through the pointer. That points
    // into image, which is const and outlives both writes, so the buffer cannot move.
    lent.bits = {};
    lent.lentBits = image.bits.data();
    std::vector<uint8_t> lentFile;
    ASSERT_TRUE(plat::WriteImage(plat::ImageSink::ToMemory(lentFile), lent, c.format, options));
    // Byte for byte, which also requires that writing the same image twice gives the same file.
    EXPECT_EQ(lentFile, file);

    plat::ImageInfo info;
    ASSERT_TRUE(plat::ReadImageInfo(plat::ImageSource::FromMemory(file.data(), file.size()), info));
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.pages, 1);
    EXPECT_EQ(info.width, image.width);
    EXPECT_EQ(info.height, image.height);
    // The depth reported is the one a read delivers, so a widened row expects 24 or 8 here and not
    // the depth of the image it started from.
    EXPECT_EQ(info.bitsPerPixel, c.backBits);

    Image back;
    const plat::ImageResult read =
        plat::ReadImage(plat::ImageSource::FromMemory(file.data(), file.size()), 0, back);
    ASSERT_TRUE(read) << read.message;
    EXPECT_EQ(back.bitsPerPixel, c.backBits);
    EXPECT_EQ(back.hasAlpha, c.alpha);
    // Colours are compared as eight-bit samples, which lets a 16-bit original be held against its
    // 24-bit result: a five-bit 16 counts as (16 << 3) | (16 >> 2) = 132. A size mismatch ends the
    // helper but not this test.
    ExpectSameColours(image, back, c.tolerance);
    // Raw bytes can match only when nothing was lost or widened. Unused bits count as well: 13
    // one-bit pixels leave three bits of their second byte over, which MakeImage keeps zero and
    // the reader must return as zero.
    if (c.tolerance == 0 && c.backBits == c.bits) {
        EXPECT_EQ(back.bits, image.bits);
        if (c.bits <= 8) {
            EXPECT_EQ(back.palette, image.palette);
        }
    }
    // GIF and TGA have no field for dots per inch, so there is nothing to compare.
    if (c.format != ImageFormat::Gif && c.format != ImageFormat::Tga) {
        // The margin allows for formats that store whole pixels per metre: 96 dpi is rounded to
        // 3780, which reads back as 96.012.
        EXPECT_NEAR(back.xDpi, 96, 0.1);
        EXPECT_NEAR(back.yDpi, 96, 0.1);
    }
    Image none;
    // Pages count from 0, so page 1 of a one-page file is the first that does not exist. Formats
    // that hold a single image must give the same answer.
    EXPECT_EQ(plat::ReadImage(plat::ImageSource::FromMemory(file.data(), file.size()), 1, none).status,
              ImageStatus::PageNotFound);
}

INSTANTIATE_TEST_SUITE_P(Formats, Codecs, testing::ValuesIn(kRoundTrips), imagingtest::CaseName<RoundTrip>);

// An image and options that the writer must turn down; compression matters to the TIFF rows alone.
struct Refusal {
    const char* name;
    ImageFormat format;
    int bits;
    bool alpha;
    TiffCompression compression;
};

// Saving never narrows: no colours or alpha are dropped to fit a format.
const Refusal kRefusals[] = {
    {"Gif24", ImageFormat::Gif, 24, false, TiffCompression::None},
    {"Gif16", ImageFormat::Gif, 16, false, TiffCompression::None},
    {"Jpeg32Alpha", ImageFormat::Jpeg, 32, true, TiffCompression::None},
    {"Pcx32Alpha", ImageFormat::Pcx, 32, true, TiffCompression::None},
    {"Tiff8G4", ImageFormat::Tiff, 8, false, TiffCompression::G4},
    {"Tiff32AlphaJpeg", ImageFormat::Tiff, 32, true, TiffCompression::Jpeg},
};

class Refusals : public testing::TestWithParam<Refusal> {};

TEST_P(Refusals, AreNotHandledAndWriteNothing) {
    const Refusal& c = GetParam();
    ImageOptions options;
    options.tiffCompression = c.compression;
    // Bytes already in the buffer show whether a refused write has cleared it or added to it.
    std::vector<uint8_t> file = {1, 2, 3};
    EXPECT_EQ(plat::WriteImage(plat::ImageSink::ToMemory(file), MakeImage(c.bits, c.alpha), c.format, options)
                  .status,
              ImageStatus::NotHandled);
    EXPECT_EQ(file, (std::vector<uint8_t>{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Formats, Refusals, testing::ValuesIn(kRefusals), imagingtest::CaseName<Refusal>);

// A larger factor means coarser compression. The pattern varies strongly from pixel to pixel, so
// the quality has a clear effect on the size, and asking for more than double keeps a chance
// difference of a few bytes from passing.
TEST(Codecs, JpegFactorSetsTheQuality) {
    const Image image = MakeImage(24, false, 64, 64);
    std::vector<uint8_t> fine, coarse;
    ImageOptions options;
    options.jpegFactor = 2;
    ASSERT_TRUE(plat::WriteImage(plat::ImageSink::ToMemory(fine), image, ImageFormat::Jpeg, options));
    options.jpegFactor = 200;
    ASSERT_TRUE(plat::WriteImage(plat::ImageSink::ToMemory(coarse), image, ImageFormat::Jpeg, options));
    EXPECT_GT(fine.size(), coarse.size() * 2);
}

TEST(Codecs, UnknownAndEmptyData) {
    const char text[] = "just some text, no picture";
    // With its terminating zero the text is 27 bytes, longer than the 18-byte header of TGA. As
    // that format has no signature, its probe has to reject the text by its field values.
    EXPECT_EQ(plat::DetectImageFormat({reinterpret_cast<const uint8_t*>(text), sizeof text}), nullptr);
    Image image;
    EXPECT_EQ(plat::ReadImage(plat::ImageSource::FromMemory(text, sizeof text), 0, image).status,
              ImageStatus::NotHandled);
    // No bytes at all is a different answer from unknown content: ShortData, not NotHandled.
    EXPECT_EQ(plat::ReadImage(plat::ImageSource::FromMemory(text, 0), 0, image).status,
              ImageStatus::ShortData);
}

TEST(Codecs, DriverTableNamesEveryFormatOnce) {
    const auto drivers = plat::ImageDrivers();
    // Adding a format means raising this count, and keeping TGA at the end for the check that
    // follows.
    ASSERT_EQ(drivers.size(), 8u);
    EXPECT_EQ(drivers.back().id, ImageFormat::Tga); // no signature: tried last
    for (const plat::ImageDriver& d : drivers) {
        // Looking up by id must lead back to this same entry. Two entries sharing an id would fail
        // here, since the lookup can return just one of their addresses.
        EXPECT_EQ(plat::FindImageDriver(d.id), &d);
        EXPECT_NE(std::strlen(d.extensions), 0u);
    }
}

// Sends one image through a path and through descriptors, then checks both ways in which a path
// cannot be opened.
TEST(Codecs, PathsAndDescriptors) {
    testkit::TempDir dir;
    const std::string path = (dir / "a.bmp").string();
    const Image image = MakeImage(24, false);
    ASSERT_TRUE(plat::WriteImage(plat::ImageSink::ToPath(path), image, ImageFormat::Bmp));
    Image back;
    ASSERT_TRUE(plat::ReadImage(plat::ImageSource::FromPath(path), 0, back));
    EXPECT_EQ(back.bits, image.bits);

    // The test opens and closes the descriptor itself; the read borrows it.
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    Image fromFd;
    EXPECT_TRUE(plat::ReadImage(plat::ImageSource::FromFd(fd), 0, fromFd));
    ::close(fd);
    EXPECT_EQ(fromFd.bits, image.bits);

    const std::string other = (dir / "b.png").string();
    // Opened for writing only, so the PNG writer has to manage without reading back what it wrote.
    const int out = ::open(other.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(out, 0);
    EXPECT_TRUE(plat::WriteImage(plat::ImageSink::ToFd(out), image, ImageFormat::Png));
    ::close(out);
    plat::ImageInfo info;
    ASSERT_TRUE(plat::ReadImageInfo(plat::ImageSource::FromPath(other), info));
    EXPECT_EQ(info.format, ImageFormat::Png);

    Image none;
    // A missing file on reading and a missing parent directory on writing give the same status;
    // the writer is not to create the directory.
    EXPECT_EQ(plat::ReadImage(plat::ImageSource::FromPath((dir / "missing.bmp").string()), 0, none).status,
              ImageStatus::CannotOpen);
    EXPECT_EQ(
        plat::WriteImage(plat::ImageSink::ToPath((dir / "no" / "a.bmp").string()), image, ImageFormat::Bmp)
            .status,
        ImageStatus::CannotOpen);
}

// GIF refuses 24-bit images, so the failure comes from the depth. The existing file must not be
// truncated before that is decided.
TEST(Codecs, FailedWriteKeepsTheEarlierFile) {
    testkit::TempDir dir;
    const std::string path = dir.Write("a.gif", "earlier").string();
    EXPECT_FALSE(plat::WriteImage(plat::ImageSink::ToPath(path), MakeImage(24, false), ImageFormat::Gif));
    std::ifstream in(path);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "earlier");
}

TEST(Codecs, MemoryLimitRefusesLargeImages) {
    std::vector<uint8_t> file;
    ASSERT_TRUE(
        plat::WriteImage(plat::ImageSink::ToMemory(file), MakeImage(24, false, 100, 100), ImageFormat::Png));
    // The limit is shared by the whole process, so it is saved here and put back before anything
    // is checked; otherwise later tests would run under the small one.
    const uint64_t limit = plat::ImageMemoryLimit();
    // The image needs at least 100 x 100 x 3 = 30000 bytes, three times this limit.
    plat::SetImageMemoryLimit(10000);
    Image image;
    const ImageStatus status =
        plat::ReadImage(plat::ImageSource::FromMemory(file.data(), file.size()), 0, image).status;
    plat::SetImageMemoryLimit(limit);
    EXPECT_EQ(status, ImageStatus::OutOfMemory);
    // The same bytes now read well, which shows that the limit and not the file caused the
    // refusal.
    EXPECT_TRUE(plat::ReadImage(plat::ImageSource::FromMemory(file.data(), file.size()), 0, image));
}

// Copies count items into a tag. The count is in items of the type, not bytes: a Rational is a
// pair of 32-bit numbers, so {3, 4} is passed with count 1 and takes 8 bytes. The data must hold
// at least that much.
plat::ImageTag Tag(uint16_t id, plat::TagType type, const void* data, uint32_t count) {
    plat::ImageTag tag{id, type, count, {}};
    const auto* p = static_cast<const uint8_t*>(data);
    tag.data.assign(p, p + count * plat::TagTypeSize(type));
    return tag;
}

TEST(Tiff, CustomTagsComeBackWithTheirTypes) {
    Image image = MakeImage(8, false);
    const double scale[] = {0.5, 0.25, 0};
    const uint16_t keys[] = {1, 1, 0, 4, 1024, 0, 1, 2};
    const char text[] = "WGS 84|";
    // 70000 does not fit in 16 bits, so a Long stored as a Short would be noticed.
    const uint32_t longs[] = {7, 70000};
    const uint32_t fraction[] = {3, 4};
    image.tags = {Tag(33550, plat::TagType::Double, scale, 3), Tag(34735, plat::TagType::Short, keys, 8),
                  Tag(34737, plat::TagType::Ascii, text, sizeof text),
                  Tag(50000, plat::TagType::Long, longs, 2),
                  Tag(50001, plat::TagType::Rational, fraction, 1)};
    std::vector<uint8_t> file;
    ASSERT_TRUE(plat::WriteImage(plat::ImageSink::ToMemory(file), image, ImageFormat::Tiff));
    Image back;
    ASSERT_TRUE(plat::ReadImage(plat::ImageSource::FromMemory(file.data(), file.size()), 0, back));
    // Comparing the whole lists also fixes their order, and rules out structural tags of the file
    // turning up among the caller's.
    EXPECT_EQ(back.tags, image.tags);
}

// A fraction is data, never a number to round: it comes back as given.
TEST(Tiff, RationalsKeepTheirNumeratorAndDenominator) {
    Image image = MakeImage(8, false);
    // Passing through a floating-point number could turn 3333/10000 into some other pair of nearly
    // equal value, and 1/3 has no exact binary form.
    const uint32_t fractions[] = {3333, 10000, 1, 3};
    // A negative numerator shows that the signed type is kept apart from the unsigned one.
    const int32_t signedFraction[] = {-2, 7};
    image.tags = {Tag(50001, plat::TagType::Rational, fractions, 2),
                  Tag(50002, plat::TagType::SRational, signedFraction, 1)};
    std::vector<uint8_t> file;
    ASSERT_TRUE(plat::WriteImage(plat::ImageSink::ToMemory(file), image, ImageFormat::Tiff));
    Image back;
    ASSERT_TRUE(plat::ReadImage(plat::ImageSource::FromMemory(file.data(), file.size()), 0, back));
    EXPECT_EQ(back.tags, image.tags);
}

TEST(Tiff, TagsWhoseDataDoesNotMatchTheirCountAreRefused) {
    Image image = MakeImage(8, false);
    const uint16_t keys[] = {1, 2, 3};
    image.tags = {Tag(34735, plat::TagType::Short, keys, 3)};
    // The data stays at 6 bytes while four Shorts would need 8, so trusting the count would read 2
    // bytes past the end. The whole write is refused, not just the tag.
    image.tags[0].count = 4;
    std::vector<uint8_t> file;
    EXPECT_EQ(plat::WriteImage(plat::ImageSink::ToMemory(file), image, ImageFormat::Tiff).status,
              ImageStatus::NotHandled);
}

// Tags the writer makes from the image are passed over with a warning that
// names them; the resolution is the caller's to set.
TEST(Tiff, StructureTagsArePassedOverAndResolutionTaken) {
    Image image = MakeImage(8, false);
    const uint16_t one[] = {1}, inches[] = {2};
    const uint32_t dpi[] = {300, 1};
    // Far from the image's real width of 13, so a writer that took this tag would be caught when
    // the width is read back.
    const uint16_t width[] = {999};
    image.tags = {Tag(256, plat::TagType::Short, width, 1), Tag(274, plat::TagType::Short, one, 1),
                  Tag(282, plat::TagType::Rational, dpi, 1), Tag(283, plat::TagType::Rational, dpi, 1),
                  Tag(296, plat::TagType::Short, inches, 1)};
    std::vector<uint8_t> file;
    const plat::ImageResult written = plat::WriteImage(plat::ImageSink::ToMemory(file), image, ImageFormat::Tiff);
    ASSERT_TRUE(written) << written.message;
    // A successful write can still carry a message. It lists 256 and 274 alone, so the resolution
    // tags 282, 283 and 296 were accepted.
    EXPECT_EQ(written.message, "tags 256, 274 passed over: written from the image itself");
    Image back;
    ASSERT_TRUE(plat::ReadImage(plat::ImageSource::FromMemory(file.data(), file.size()), 0, back));
    EXPECT_EQ(back.width, image.width);
    // 300/1 per inch replaces the 96 that MakeImage sets, and being a whole number it can be
    // compared exactly.
    EXPECT_EQ(back.xDpi, 300);
    EXPECT_EQ(back.yDpi, 300);
}

} // namespace
