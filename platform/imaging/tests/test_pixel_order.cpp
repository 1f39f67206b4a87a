// Red and blue exchanged a row at a time: the vector kernel against the
// pixel-at-a-time one over every short width (the vector loop's remainders)
// and rows that start off alignment, and the colour rows of a TIFF file
// written red first whatever their width.
#include "PixelOrder.h"

#include <platform/imaging/Codec.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using plat::codec::SwapRedBlue;
using plat::codec::SwapRedBluePortable;

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kSlack = 32; // guard bytes after the row

std::vector<uint8_t> Pattern(size_t bytes) {
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i)
        v[i] = uint8_t(i * 7 + 3);
    return v;
}

// Pixel x of a row with its first and third byte exchanged, worked out byte by byte.
uint8_t Expected(const std::vector<uint8_t>& in, size_t i, int n) {
    const size_t k = i % size_t(n);
    return k == 0 ? in[i + 2] : k == 2 ? in[i - 2] : in[i];
}

TEST(PixelOrder, VectorKernelMatchesThePortableOneAtEveryWidthAndOffset) {
    for (int n : {3, 4}) {
        for (size_t width = 1; width <= 67; ++width) {
            const size_t bytes = width * size_t(n);
            const std::vector<uint8_t> row = Pattern(bytes);
            for (size_t offset = 0; offset < 4; ++offset) {
                SCOPED_TRACE(testing::Message() << n << " bytes, width " << width << ", offset " << offset);
                std::vector<uint8_t> in(offset + bytes), vec(offset + bytes + kSlack, kGuard);
                std::vector<uint8_t> ref(offset + bytes + kSlack, kGuard);
                std::copy(row.begin(), row.end(), in.begin() + long(offset));
                SwapRedBlue(in.data() + offset, vec.data() + offset, width, n);
                SwapRedBluePortable(in.data() + offset, ref.data() + offset, width, n);
                ASSERT_EQ(vec, ref);
                for (size_t i = 0; i < bytes; ++i)
                    ASSERT_EQ(vec[offset + i], Expected(row, i, n)) << "byte " << i;
                EXPECT_TRUE(std::all_of(vec.begin(), vec.begin() + long(offset),
                                        [](uint8_t b) { return b == kGuard; }));
                EXPECT_TRUE(
                    std::all_of(vec.end() - long(kSlack), vec.end(), [](uint8_t b) { return b == kGuard; }));
                // In place, as the TIFF reader turns its rows.
                std::vector<uint8_t> same(in);
                SwapRedBlue(same.data() + offset, same.data() + offset, width, n);
                ASSERT_TRUE(std::equal(same.begin() + long(offset), same.end(), vec.begin() + long(offset)));
            }
        }
    }
}

// The bytes of a top-down run of red-first rows, as an uncompressed TIFF
// strip holds them.
std::vector<uint8_t> RedFirstRows(const plat::Image& image) {
    const int n = image.bitsPerPixel / 8;
    std::vector<uint8_t> rows;
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* p = image.Row(y);
        for (int32_t x = 0; x < image.width; ++x, p += n) {
            rows.insert(rows.end(), {p[2], p[1], p[0]});
            if (n == 4)
                rows.push_back(p[3]);
        }
    }
    return rows;
}

TEST(PixelOrder, TiffColourRowsAreWrittenRedFirst) {
    for (int bits : {24, 32}) {
        for (int32_t width : {1, 5, 6, 7, 13, 67}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
            plat::Image owner;
            owner.width = width, owner.height = 3, owner.bitsPerPixel = bits, owner.hasAlpha = bits == 32;
            // Pixels lent from one byte past an aligned block.
            std::vector<uint8_t> block = Pattern(1 + owner.Stride() * 3);
            plat::Image image = owner;
            image.lentBits = block.data() + 1;
            std::vector<uint8_t> file;
            const plat::ImageResult r =
                plat::WriteImage(plat::ImageSink::ToMemory(file), image, plat::ImageFormat::Tiff);
            ASSERT_TRUE(r) << r.message;
            const std::vector<uint8_t> rows = RedFirstRows(image);
            EXPECT_NE(std::search(file.begin(), file.end(), rows.begin(), rows.end()), file.end());
        }
    }
}

} // namespace
