// Files of another writer (made by data/make_fixtures.sh) decode to the
// pixels that writer's own reader gives: RLE and bitfield bitmaps, the core
// header, RLE TGA, planar PCX, DCX and TIFF pages, interlaced GIF and PNG,
// GIF frames on their screen, 16-bit samples, tiles and separate planes,
// progressive JPEG.
#include "ImageFixtures.h"

#include <platform/imaging/Codec.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

struct Foreign {
    const char* name;
    const char* file;
    int pages;
    int page;
    int32_t width, height; // of the reference
    int32_t left, top;     // where the reference lies on the decoded page
    int tolerance;         // largest sample difference
};

// Failure messages name the fixture rather than dumping its bytes.
void PrintTo(const Foreign& f, std::ostream* os) {
    *os << f.name;
}

const Foreign kForeign[] = {
    {"BmpRle8", "bmp_rle8.bmp", 1, 0, 20, 14, 0, 0, 0},
    {"BmpCore", "bmp_core.bmp", 1, 0, 20, 14, 0, 0, 0},
    {"Bmp565", "bmp_565.bmp", 1, 0, 20, 14, 0, 0, 4},
    {"BmpAlpha", "bmp_argb.bmp", 1, 0, 20, 14, 0, 0, 0},
    {"TgaRle", "tga_rle.tga", 1, 0, 20, 14, 0, 0, 0},
    {"TgaRleMapped", "tga_rle8.tga", 1, 0, 20, 14, 0, 0, 0},
    {"Pcx24", "pcx_24.pcx", 1, 0, 20, 14, 0, 0, 0},
    {"Pcx8", "pcx_8.pcx", 1, 0, 20, 14, 0, 0, 0},
    {"DcxFirst", "dcx_2pages.dcx", 2, 0, 20, 14, 0, 0, 0},
    {"DcxSecond", "dcx_2pages.dcx", 2, 1, 12, 9, 0, 0, 0},
    {"GifInterlaced", "gif_interlaced.gif", 1, 0, 20, 14, 0, 0, 0},
    {"GifFirstFrame", "gif_2frames.gif", 2, 0, 20, 14, 0, 0, 0},
    {"GifSecondFrame", "gif_2frames.gif", 2, 1, 8, 6, 4, 3, 0},
    {"TiffFirstPage", "tiff_2pages.tif", 2, 0, 20, 14, 0, 0, 0},
    {"TiffSecondPage", "tiff_2pages.tif", 2, 1, 12, 9, 0, 0, 0},
    {"Tiff16Bit", "tiff_16bit.tif", 1, 0, 20, 14, 0, 0, 1},
    {"TiffTiled", "tiff_tiled.tif", 1, 0, 70, 46, 0, 0, 0},
    {"TiffPlanar", "tiff_planar.tif", 1, 0, 20, 14, 0, 0, 0},
    {"PngInterlaced", "png_interlaced.png", 1, 0, 20, 14, 0, 0, 0},
    {"Png16Bit", "png_16bit.png", 1, 0, 20, 14, 0, 0, 1},
    {"PngGray2", "png_gray2.png", 1, 0, 20, 14, 0, 0, 0},
    {"JpegProgressive", "jpeg_progressive.jpg", 1, 0, 20, 14, 0, 0, 2},
    {"JpegGray", "jpeg_gray.jpg", 1, 0, 20, 14, 0, 0, 2},
};

std::vector<uint8_t> ReadData(const std::string& name) {
    std::ifstream in(std::string(HV_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ForeignFiles : public testing::TestWithParam<Foreign> {};

TEST_P(ForeignFiles, DecodeAsTheirWriterReadsThem) {
    const Foreign& c = GetParam();
    const std::string path = std::string(HV_TEST_DATA_DIR) + "/" + c.file;
    plat::ImageInfo info;
    const plat::ImageResult described = plat::ReadImageInfo(plat::ImageSource::FromPath(path), info);
    ASSERT_TRUE(described) << described.message;
    EXPECT_EQ(info.pages, c.pages);
    plat::Image image;
    const plat::ImageResult result = plat::ReadImage(plat::ImageSource::FromPath(path), c.page, image);
    ASSERT_TRUE(result) << result.message;
    const std::string base = std::string(c.file).substr(0, std::string(c.file).rfind('.'));
    const std::vector<uint8_t> ref = ReadData(base + "." + std::to_string(c.page) + ".rgba");
    ASSERT_EQ(ref.size(), static_cast<size_t>(c.width) * c.height * 4);
    ASSERT_GE(image.width, c.left + c.width);
    ASSERT_GE(image.height, c.top + c.height);
    int most = 0;
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x) {
            const uint8_t* r = &ref[(static_cast<size_t>(y) * c.width + x) * 4];
            const auto p = imagingtest::Pixel(image, c.top + y, c.left + x);
            if (image.hasAlpha)
                most = std::max(most, std::abs(p[3] - r[3]));
            if (r[3] == 0)
                continue; // the colour of a transparent pixel is nobody's business
            most = std::max({most, std::abs(p[2] - r[0]), std::abs(p[1] - r[1]), std::abs(p[0] - r[2])});
        }
    EXPECT_LE(most, c.tolerance);
    plat::Image none;
    EXPECT_EQ(plat::ReadImage(plat::ImageSource::FromPath(path), c.pages, none).status,
              plat::ImageStatus::PageNotFound);
}

INSTANTIATE_TEST_SUITE_P(Files, ForeignFiles, testing::ValuesIn(kForeign),
                         [](const testing::TestParamInfo<Foreign>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
