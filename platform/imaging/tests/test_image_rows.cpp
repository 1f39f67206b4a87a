// Images of rows: an encoder that asks for each row as it goes writes the
// same file as from the whole picture, asks for every row once, and a row
// that cannot be made fails the write without touching the target.
#include "ImageFixtures.h"

#include <platform/imaging/Codec.h>

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>

#include <filesystem>
#include <vector>

namespace {

using imagingtest::MakeImage;
using plat::Image;
using plat::ImageFormat;
using plat::ImageStatus;

// Hands out the rows of a whole image through a buffer of its own (so that
// an encoder reading past the row it asked for reads nothing of the next),
// counting the asks; row `failAt` fails.
class RowMaker : public plat::ImageRows {
public:
    explicit RowMaker(const Image& whole, int32_t failAt = -1) : whole_(whole), failAt_(failAt) {
        asked.assign(size_t(whole.height), 0);
    }
    const uint8_t* Row(int32_t y) override {
        ++asked.at(size_t(y));
        if (y == failAt_)
            failure = {ImageStatus::Cancelled, "row " + std::to_string(y) + " could not be made"};
        const uint8_t* from = whole_.Row(y);
        row_.assign(from, from + whole_.Stride());
        return row_.data();
    }
    std::vector<int> asked;

private:
    const Image& whole_;
    int32_t failAt_;
    std::vector<uint8_t> row_;
};

Image RowsOf(const Image& whole, plat::ImageRows& rows) {
    Image image;
    image.width = whole.width;
    image.height = whole.height;
    image.bitsPerPixel = whole.bitsPerPixel;
    image.palette = whole.palette;
    image.xDpi = whole.xDpi;
    image.yDpi = whole.yDpi;
    image.rows = &rows;
    return image;
}

struct RowCase {
    const char* name;
    ImageFormat format;
    int bits;
};

const RowCase kRowCases[] = {
    {"Tiff24", ImageFormat::Tiff, 24}, {"Tiff8", ImageFormat::Tiff, 8}, {"Tiff1", ImageFormat::Tiff, 1},
    {"Png24", ImageFormat::Png, 24},   {"Png4", ImageFormat::Png, 4},   {"Bmp24", ImageFormat::Bmp, 24},
    {"Bmp8", ImageFormat::Bmp, 8},     {"Bmp1", ImageFormat::Bmp, 1},   {"Jpeg24", ImageFormat::Jpeg, 24},
    {"Pcx8", ImageFormat::Pcx, 8},     {"Tga24", ImageFormat::Tga, 24},
};

class ImageRowsWrite : public testing::TestWithParam<RowCase> {};

TEST_P(ImageRowsWrite, SameFileAsTheWholeImageEachRowAskedOnce) {
    const RowCase& c = GetParam();
    // Tall enough for the bitmap encoder's bands of 256 KiB to be several.
    const Image whole = MakeImage(c.bits, false, 401, c.bits == 24 ? 700 : 2100);
    std::vector<uint8_t> expected, actual;
    ASSERT_TRUE(plat::WriteImage(plat::ImageSink::ToMemory(expected), whole, c.format));
    RowMaker rows(whole);
    const Image image = RowsOf(whole, rows);
    const plat::ImageResult r = plat::WriteImage(plat::ImageSink::ToMemory(actual), image, c.format);
    ASSERT_TRUE(r) << r.message;
    EXPECT_EQ(actual, expected);
    for (size_t y = 0; y < rows.asked.size(); ++y)
        ASSERT_EQ(rows.asked[y], 1) << "row " << y;
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageRowsWrite, testing::ValuesIn(kRowCases),
                         imagingtest::CaseName<RowCase>);

TEST(ImageRows, ARowThatFailsLeavesThePathAsItWas) {
    testkit::TempDir dir;
    const auto path = dir / "out.tif";
    const Image whole = MakeImage(24, false, 64, 300);
    const auto earlier = dir.Write("out.tif", "earlier");
    for (ImageFormat format : {ImageFormat::Tiff, ImageFormat::Png, ImageFormat::Bmp}) {
        RowMaker rows(whole, 150);
        const plat::ImageResult r =
            plat::WriteImage(plat::ImageSink::ToPath(path.string()), RowsOf(whole, rows), format);
        EXPECT_EQ(r.status, ImageStatus::Cancelled);
        EXPECT_EQ(r.message, "row 150 could not be made");
        EXPECT_EQ(testkit::ReadFile(path), "earlier");
        // The temporary beside the target is gone too.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    }
}

TEST(ImageRows, FormatsThatDoNotWriteRowsInOrderRefuse) {
    const Image whole = MakeImage(8, false, 16, 16);
    for (ImageFormat format : {ImageFormat::Gif, ImageFormat::Dcx}) {
        RowMaker rows(whole);
        std::vector<uint8_t> out;
        EXPECT_EQ(plat::WriteImage(plat::ImageSink::ToMemory(out), RowsOf(whole, rows), format).status,
                  ImageStatus::NotHandled);
    }
}

} // namespace
