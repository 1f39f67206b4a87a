// PNG files: what is written reads back pixel for pixel; failures leave no file.
#include <platform/imaging/Png.h>

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>

#include <filesystem>

namespace {

TEST(Png, WrittenImageReadsBackExactly) {
    testkit::TempDir dir;
    plat::RgbImage image(7, 3);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            uint8_t* p = image.At(x, y);
            // The largest values are 180, 160 and 255, so nothing wraps. The channels follow x, y
            // and both, so swapped channels, rows or columns would change the bytes compared
            // below.
            p[0] = uint8_t(x * 30);
            p[1] = uint8_t(y * 80);
            p[2] = uint8_t(255 - x - y);
        }
    std::string error;
    ASSERT_TRUE(plat::WritePng((dir / "a.png").string(), image, error)) << error;
    plat::RgbImage back;
    ASSERT_TRUE(plat::ReadPng((dir / "a.png").string(), back, error)) << error;
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.pixels, image.pixels);
}

TEST(Png, FailuresAreReportedAndLeaveNoFile) {
    testkit::TempDir dir;
    std::string error;
    // An image without pixels must be refused, and the refusal may not leave an empty file behind.
    EXPECT_FALSE(plat::WritePng((dir / "empty.png").string(), plat::RgbImage(), error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "empty.png"));

    // The message is cleared before each further call, so the check sees what that call reported
    // and not an earlier text.
    error.clear();
    EXPECT_FALSE(plat::WritePng((dir / "no-such-folder" / "a.png").string(), plat::RgbImage(2, 2), error));
    EXPECT_FALSE(error.empty());

    plat::RgbImage image;
    error.clear();
    EXPECT_FALSE(plat::ReadPng(dir.Write("junk.png", "not a picture").string(), image, error));
    EXPECT_FALSE(error.empty());
    // A failed read must not give the image a size.
    EXPECT_EQ(image.width, 0);
}

} // namespace
