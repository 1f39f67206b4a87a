// Progress and streaming: every codec reports each row once, in bands, and
// stops when told; encoders write into paths and descriptors as they go
// (seeking back where the format needs it) and bitmap files are read from
// their descriptors a band at a time, with the same pixels as from memory.
#include "ImageFixtures.h"

#include <platform/imaging/Codec.h>

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <unistd.h>

namespace {

using imagingtest::MakeImage;
using plat::Image;
using plat::ImageFormat;
using plat::ImageOptions;
using plat::ImageStatus;
using plat::TiffCompression;

// What a progress was told, and when to answer stop.
struct Rows {
    int calls = 0;
    int64_t rows = 0;
    int32_t total = -1;
    // Once a call breaks the rule this stays false, so a test can check it once at the end.
    bool totalsAgree = true;
    int stopAt = 0; // the call that answers stop, 0 never

    plat::ImageProgress Progress() {
        // The lambda captures nothing and gets its Rows through the context pointer. The Rows
        // object must therefore stay at its address while the progress is in use; assigning a
        // fresh Rows{} to it is fine, moving it elsewhere is not.
        return {[](void* self, int32_t rows, int32_t total) {
                    auto* r = static_cast<Rows*>(self);
                    ++r->calls;
                    r->rows += rows;
                    // A call is consistent if it reports at least one row and names the same total
                    // as the calls before it. The initial -1 means that no total has been seen
                    // yet.
                    r->totalsAgree = r->totalsAgree && rows > 0 && (r->total < 0 || r->total == total);
                    r->total = total;
                    // False tells the codec to stop. The count is raised before this comparison,
                    // so it is at least 1 here: stopAt 1 stops at the first call and stopAt 0
                    // never matches.
                    return r->calls != r->stopAt;
                },
                this};
    }
};

struct Coded {
    const char* name;
    ImageFormat format;
    int bits;
    TiffCompression compression;
    bool bands; // reports more than one band of a large image
};

const Coded kCoded[] = {
    {"Bmp24", ImageFormat::Bmp, 24, TiffCompression::None, true},
    {"Bmp8", ImageFormat::Bmp, 8, TiffCompression::None, true},
    {"Png24", ImageFormat::Png, 24, TiffCompression::None, true},
    {"Jpeg24", ImageFormat::Jpeg, 24, TiffCompression::None, true},
    {"Tiff24", ImageFormat::Tiff, 24, TiffCompression::None, true},
    {"Tiff24Lzw", ImageFormat::Tiff, 24, TiffCompression::Lzw, true},
    {"Tiff8Deflate", ImageFormat::Tiff, 8, TiffCompression::Deflate, true},
    {"Gif8", ImageFormat::Gif, 8, TiffCompression::None, true},
    {"Pcx24", ImageFormat::Pcx, 24, TiffCompression::None, true},
    {"Dcx8", ImageFormat::Dcx, 8, TiffCompression::None, true},
    {"Tga24", ImageFormat::Tga, 24, TiffCompression::None, true},
    {"Tga8", ImageFormat::Tga, 8, TiffCompression::None, true},
};

class Streaming : public testing::TestWithParam<Coded> {};

// 900 rows of 1200 pixels: several bands of 256 KiB at 8 bits and more.
Image Large(int bits) {
    return MakeImage(bits, false, 1200, 900);
}

TEST_P(Streaming, EveryRowIsReportedOnceInBands) {
    const Coded& c = GetParam();
    const Image image = Large(c.bits);
    testkit::TempDir dir;
    const std::string path = (dir / "a").string();
    Rows written;
    ImageOptions options;
    options.tiffCompression = c.compression;
    // The options keep a pointer to `written`, which lives until the end of the test and so
    // outlasts the write.
    options.progress = written.Progress();
    const plat::ImageResult w = plat::WriteImage(plat::ImageSink::ToPath(path), image, c.format, options);
    ASSERT_TRUE(w) << w.message;
    // The rows of all calls have to add up to the height. Together with the rule that each call
    // reports at least one row, a band left out or reported twice shifts this sum.
    EXPECT_EQ(written.rows, image.height);
    EXPECT_EQ(written.total, image.height);
    EXPECT_TRUE(written.totalsAgree);
    if (c.bands) {
        // At 8 bits the image has 1200 * 900 = 1,080,000 bytes, a little over four bands of
        // 262,144 bytes, and at 24 bits it has 3,240,000, over twelve. More than three calls is
        // therefore a bound that the smallest case still meets.
        EXPECT_GT(written.calls, 3);
    }

    // The same file is decoded from its path and from memory, as the two sources must report their
    // rows by the same rules.
    for (const bool fromPath : {true, false}) {
        SCOPED_TRACE(fromPath ? "from the path" : "from memory");
        const std::string bytes = testkit::ReadFile(path);
        Rows read;
        Image back;
        const plat::ImageResult r =
            fromPath ? plat::ReadImage(plat::ImageSource::FromPath(path), 0, back, read.Progress())
                     : plat::ReadImage(plat::ImageSource::FromMemory(bytes.data(), bytes.size()), 0, back,
                                       read.Progress());
        ASSERT_TRUE(r) << r.message;
        EXPECT_EQ(read.rows, image.height);
        EXPECT_EQ(read.total, image.height);
        EXPECT_TRUE(read.totalsAgree);
        // TIFF reads are held to the sums above but not to a number of bands.
        if (c.bands && c.format != ImageFormat::Tiff) {
            EXPECT_GT(read.calls, 3);
        }
        // JPEG does not give back the exact pixels, so its case ends with the row counts.
        if (c.format != ImageFormat::Jpeg) {
            EXPECT_EQ(back.bits, image.bits);
        }
    }
}

TEST_P(Streaming, StopAtTheFirstBandKeepsTheEarlierFileAndImage) {
    const Coded& c = GetParam();
    const Image image = Large(c.bits);
    testkit::TempDir dir;
    // The target already exists with known content, so a cancelled write that truncated or
    // replaced it would be noticed.
    const std::string path = dir.Write("kept", "earlier").string();
    Rows stopped;
    stopped.stopAt = 1;
    ImageOptions options;
    options.tiffCompression = c.compression;
    options.progress = stopped.Progress();
    EXPECT_EQ(plat::WriteImage(plat::ImageSink::ToPath(path), image, c.format, options).status,
              ImageStatus::Cancelled);
    // After the answer to stop, the encoder may not report another band.
    EXPECT_EQ(stopped.calls, 1);
    EXPECT_EQ(testkit::ReadFile(path), "earlier");
    // The one byte in the vector shows whether a cancelled write cleared the caller's memory or
    // added to it.
    std::vector<uint8_t> memory = {7};
    // Resetting the object in place keeps its address but also clears stopAt, which has to be set
    // again before the next run.
    stopped = Rows{};
    stopped.stopAt = 1;
    options.progress = stopped.Progress();
    EXPECT_EQ(plat::WriteImage(plat::ImageSink::ToMemory(memory), image, c.format, options).status,
              ImageStatus::Cancelled);
    EXPECT_EQ(memory, std::vector<uint8_t>{7});

    const std::string file = (dir / "whole").string();
    // Without a progress the same options now write a complete file, which the cancelled read
    // below needs.
    options.progress = {};
    ASSERT_TRUE(plat::WriteImage(plat::ImageSink::ToPath(file), image, c.format, options));
    // The image given to the read has one bit per pixel and a different size from the file, so a
    // band stored before the stop would change its bits.
    Image kept = MakeImage(1, false);
    const Image before = kept;
    stopped = Rows{};
    stopped.stopAt = 1;
    EXPECT_EQ(plat::ReadImage(plat::ImageSource::FromPath(file), 0, kept, stopped.Progress()).status,
              ImageStatus::Cancelled);
    EXPECT_EQ(stopped.calls, 1);
    EXPECT_EQ(kept.bits, before.bits);
}

INSTANTIATE_TEST_SUITE_P(Formats, Streaming, testing::ValuesIn(kCoded), imagingtest::CaseName<Coded>);

// ---- bitmap files read from their descriptors ----

struct BitmapFile {
    const char* name;
    int bits;
    bool topDown;
    bool bitfields; // 16 and 32 bits: masks given, not the defaults
    int32_t width, height;
};

// Over 64 KiB each, so that the pixels are read from the descriptor.
const BitmapFile kBitmapFiles[] = {
    {"Bits1", 1, false, false, 1203, 601},  {"Bits4", 4, false, false, 401, 389},
    {"Bits8", 8, false, false, 333, 250},   {"Bits8TopDown", 8, true, false, 333, 250},
    {"Bits16", 16, false, false, 211, 190}, {"Bits16Fields565", 16, false, true, 211, 190},
    {"Bits24", 24, false, false, 257, 129}, {"Bits24TopDown", 24, true, false, 257, 129},
    {"Bits32", 32, false, false, 129, 200}, {"Bits32FieldsAlpha", 32, true, true, 129, 200},
};

// A bitmap file with random pixels (seeded by its size) and, below 16
// bits, a random colour table.
std::vector<uint8_t> MakeBitmapFile(const BitmapFile& c) {
    // A seed from the size and depth gives the same file on each run. Bits8 and Bits8TopDown share
    // a seed and so the same random bytes; they differ in the sign of the height alone.
    std::mt19937 random(static_cast<unsigned>(c.width * 7919 + c.height * 31 + c.bits));
    const size_t stride = Image::StrideOf(c.width, c.bits);
    const size_t colours = c.bits <= 8 ? size_t(1) << c.bits : 0;
    const size_t masks = c.bitfields ? 16 : 0;
    // The pixels follow a 14-byte file header, a 40-byte info header, the masks and four bytes per
    // colour. At 8 bits that is 54 + 1024 = 1078, and with masks at 16 bits it is 54 + 16 = 70.
    const size_t pixelsAt = 14 + 40 + masks + 4 * colours;
    std::vector<uint8_t> f(pixelsAt + stride * static_cast<size_t>(c.height), 0);
    // The fields are written byte by byte, lowest first, so the file is little-endian whatever the
    // host's order is.
    auto put16 = [&](size_t at, unsigned v) { f[at] = uint8_t(v), f[at + 1] = uint8_t(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
    f[0] = 'B', f[1] = 'M';
    put32(2, static_cast<uint32_t>(f.size()));
    put32(10, static_cast<uint32_t>(pixelsAt));
    put32(14, 40);
    put32(18, static_cast<uint32_t>(c.width));
    // A negative height marks rows stored from the top down; a positive one means the bottom row
    // comes first.
    put32(22, static_cast<uint32_t>(c.topDown ? -c.height : c.height));
    put16(26, 1);
    put16(28, static_cast<unsigned>(c.bits));
    // Compression 3 says that bit masks follow the header, and 0 means plain pixels.
    put32(30, c.bitfields ? 3 : 0);
    // The resolution is in pixels per metre: 2835 * 0.0254 is about 72 dots per inch.
    put32(38, 2835), put32(42, 2835);
    if (c.bitfields) {
        // The masks go in as red, green, blue and alpha at offsets 54, 58, 62 and 66. The 16-bit
        // set splits into 5, 6 and 5 bits without alpha, and the 32-bit set keeps alpha in the top
        // byte.
        const uint32_t m16[4] = {0xF800, 0x07E0, 0x001F, 0};
        const uint32_t m32[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
        for (int i = 0; i < 4; ++i)
            put32(54 + 4 * i, c.bits == 16 ? m16[i] : m32[i]);
    }
    // The fill starts right after the masks, so it covers the colour table as well as the rows.
    // Bytes that pad a row are random too, and the two ways of reading have to treat them alike.
    for (size_t i = 14 + 40 + masks; i < f.size(); ++i)
        f[i] = static_cast<uint8_t>(random());
    return f;
}

class BitmapFiles : public testing::TestWithParam<BitmapFile> {};

TEST_P(BitmapFiles, ReadFromTheDescriptorAsFromMemory) {
    const std::vector<uint8_t> file = MakeBitmapFile(GetParam());
    // If someone shrinks a case below 64 KiB, this fails instead of letting the test pass without
    // the banded path it is meant for.
    ASSERT_GT(file.size(), size_t(65536));
    Image fromMemory;
    ASSERT_TRUE(plat::ReadImage(plat::ImageSource::FromMemory(file.data(), file.size()), 0, fromMemory));

    testkit::TempDir dir;
    // The picture begins in the middle of the file, so the offsets in its header must be counted
    // from the descriptor's position at the call and not from the start of the file.
    const std::string prefix = "not part of the picture";
    const std::string path = dir.Write("a.bmp", prefix + std::string(file.begin(), file.end())).string();
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, static_cast<off_t>(prefix.size()), SEEK_SET), static_cast<off_t>(prefix.size()));
    Image fromFd;
    Rows rows;
    const plat::ImageResult r = plat::ReadImage(plat::ImageSource::FromFd(fd), 0, fromFd, rows.Progress());
    ::close(fd);
    // The result is checked after the descriptor was closed, since a failing assertion returns at
    // once and would leave it open.
    ASSERT_TRUE(r) << r.message;
    EXPECT_EQ(fromFd.bitsPerPixel, fromMemory.bitsPerPixel);
    EXPECT_EQ(fromFd.hasAlpha, fromMemory.hasAlpha);
    EXPECT_EQ(fromFd.palette, fromMemory.palette);
    EXPECT_EQ(fromFd.bits, fromMemory.bits);
    // The banded read must also account for each row, whichever way up the rows are stored.
    EXPECT_EQ(rows.rows, fromFd.height);

    // Cut inside the pixels: short data from either source.
    const std::string cut = dir.Write("cut.bmp", std::string(file.begin(), file.end() - 100)).string();
    Image none;
    EXPECT_EQ(plat::ReadImage(plat::ImageSource::FromPath(cut), 0, none).status, ImageStatus::ShortData);
    EXPECT_EQ(plat::ReadImage(plat::ImageSource::FromMemory(file.data(), file.size() - 100), 0, none).status,
              ImageStatus::ShortData);
    // A bitmap file holds one page, numbered 0, so asking for page 1 must name the missing page
    // even though the data is whole.
    const std::string whole = dir.Write("whole.bmp", std::string(file.begin(), file.end())).string();
    EXPECT_EQ(plat::ReadImage(plat::ImageSource::FromPath(whole), 1, none).status, ImageStatus::PageNotFound);
}

INSTANTIATE_TEST_SUITE_P(Depths, BitmapFiles, testing::ValuesIn(kBitmapFiles),
                         imagingtest::CaseName<BitmapFile>);

// A file of 8-bit run-length data over 64 KiB: two literal runs of 200
// pixels and the end of a line for each of 400 rows, then the end.
std::vector<uint8_t> MakeRunLengthFile() {
    std::mt19937 random(11);
    const int32_t side = 400;
    std::vector<uint8_t> data;
    for (int32_t y = 0; y < side; ++y) {
        for (int run = 0; run < 2; ++run) {
            // A zero followed by a count of three or more starts a literal run. The count of 200
            // is even, so the run needs no filler byte to end on a 16-bit boundary.
            data.push_back(0), data.push_back(200);
            for (int i = 0; i < 200; ++i)
                data.push_back(static_cast<uint8_t>(random()));
        }
        // Zero, zero ends the line. A row takes 2 * 202 + 2 = 406 bytes, so 400 rows give 162,400
        // bytes, well past 64 KiB.
        data.push_back(0), data.push_back(0);
    }
    // Zero, one ends the bitmap.
    data.push_back(0), data.push_back(1);
    // A tiny 8-bit file supplies the headers and a random colour table. Cutting it to 1078 bytes
    // drops its single row, and the pixel offset in its header then points exactly to where the
    // run data is added.
    std::vector<uint8_t> f = MakeBitmapFile({"", 8, false, false, 4, 1});
    f.resize(14 + 40 + 1024);
    f[30] = 1; // RLE8
    // The size is taken before the data is appended, so both parts have to be added up here.
    const auto size = static_cast<uint32_t>(f.size() + data.size());
    for (int i = 0; i < 4; ++i) {
        // File size, width and height replace those of the 4 by 1 file, lowest byte first.
        f[2 + i] = uint8_t(size >> (8 * i));
        f[18 + i] = uint8_t(uint32_t(side) >> (8 * i)), f[22 + i] = uint8_t(uint32_t(side) >> (8 * i));
    }
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

struct Damage {
    const char* name;
    size_t at;      // offset of a little-endian 32-bit field
    uint32_t value; // written there
};

// Headers that lie, on a file big enough to be read from its descriptor.
const Damage kDamages[] = {
    {"HugeWidth", 18, 1u << 21},
    {"HugeHeight", 22, 1u << 20},
    {"NegativeHugeHeight", 22, 0x80000001u},
    {"PixelsPastTheEnd", 10, 1u << 30},
    {"PixelsInTheHeader", 10, 3},
    {"UnknownDepth", 28, 7},
    {"Rle8With24Bits", 30, 1},
    {"UnknownHeaderSize", 14, 41},
    {"ManyColours", 46, 1u << 31},
};

class DamagedBitmapFiles : public testing::TestWithParam<Damage> {};

TEST_P(DamagedBitmapFiles, FailTheSameFromTheDescriptorAsFromMemory) {
    // An intact 24-bit file is the base, so each case differs from a valid one by a single
    // overwritten field.
    std::vector<uint8_t> file = MakeBitmapFile({"", 24, false, false, 257, 129});
    const Damage& d = GetParam();
    // Four bytes are replaced even where the field is shorter. UnknownDepth, at offset 28, also
    // overwrites the low half of the compression field, which is zero already and stays so.
    for (int i = 0; i < 4; ++i)
        file[d.at + static_cast<size_t>(i)] = uint8_t(d.value >> (8 * i));
    Image fromMemory, fromPath;
    const plat::ImageResult m =
        plat::ReadImage(plat::ImageSource::FromMemory(file.data(), file.size()), 0, fromMemory);
    testkit::TempDir dir;
    const std::string path = dir.Write("d.bmp", std::string(file.begin(), file.end())).string();
    const plat::ImageResult p = plat::ReadImage(plat::ImageSource::FromPath(path), 0, fromPath);
    // The table names no expected status: the result from memory is the reference, and the read
    // from the path has to match it. If both accept the header, the pixels must agree as well.
    EXPECT_EQ(p.status, m.status) << p.message << " / " << m.message;
    if (m && p) {
        EXPECT_EQ(fromPath.bits, fromMemory.bits);
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, DamagedBitmapFiles, testing::ValuesIn(kDamages),
                         imagingtest::CaseName<Damage>);

TEST(BitmapFilesRead, RunLengthDataOverTheHeadIsReadWhole) {
    const std::vector<uint8_t> file = MakeRunLengthFile();
    // The run data has to go beyond the first 64 KiB, or the test would not show that the rest is
    // fetched too.
    ASSERT_GT(file.size(), size_t(65536));
    Image fromMemory, fromPath;
    ASSERT_TRUE(plat::ReadImage(plat::ImageSource::FromMemory(file.data(), file.size()), 0, fromMemory));
    testkit::TempDir dir;
    const std::string path = dir.Write("rle.bmp", std::string(file.begin(), file.end())).string();
    ASSERT_TRUE(plat::ReadImage(plat::ImageSource::FromPath(path), 0, fromPath));
    EXPECT_EQ(fromPath.bits, fromMemory.bits);
    EXPECT_EQ(fromPath.palette, fromMemory.palette);
    // The width comes from the patched header; 4 here would mean the small file's own header was
    // left in place.
    EXPECT_EQ(fromPath.width, 400);
}

// ---- descriptors as sinks ----

TEST(StreamingSinks, TiffIntoADescriptorAfterOtherBytesSeeksWithinItsOwnPart) {
    testkit::TempDir dir;
    const std::string path = (dir / "a.bin").string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // These bytes stand for data the caller wrote first. The encoder starts behind them and must
    // count its offsets from there.
    const std::string prefix = "header of another file";
    ASSERT_EQ(::write(fd, prefix.data(), prefix.size()), static_cast<ssize_t>(prefix.size()));
    const Image image = Large(24);
    ImageOptions options;
    options.tiffCompression = TiffCompression::Lzw;
    ASSERT_TRUE(plat::WriteImage(plat::ImageSink::ToFd(fd), image, ImageFormat::Tiff, options));
    // A seek by zero from the current position moves nothing and returns where the descriptor
    // stands.
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    ::close(fd);
    const std::string bytes = testkit::ReadFile(path);
    EXPECT_EQ(end, static_cast<off_t>(bytes.size())) << "the descriptor is left after the image";
    // An encoder that sought back to the start of the file, and not to the start of its own part,
    // would have overwritten these bytes.
    ASSERT_EQ(bytes.substr(0, prefix.size()), prefix);
    Image back;
    // The image is read without the prefix, so offsets in the TIFF that counted the prefix would
    // point to the wrong places and the read or the comparison would fail.
    ASSERT_TRUE(plat::ReadImage(
        plat::ImageSource::FromMemory(bytes.data() + prefix.size(), bytes.size() - prefix.size()), 0, back));
    EXPECT_EQ(back.bits, image.bits);
}

TEST(StreamingSinks, ADescriptorThatCannotSeekGetsTheWholeFile) {
    int pipeEnds[2];
    // A pipe refuses to seek, so the encoder cannot go back and patch what it has already sent.
    // The write also finishes before anything reads, hence the small image.
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const Image image = MakeImage(24, false); // small enough for the pipe's buffer
    ASSERT_TRUE(plat::WriteImage(plat::ImageSink::ToFd(pipeEnds[1]), image, ImageFormat::Tiff));
    ::close(pipeEnds[1]);
    // The write end is closed by now, so the reader meets the end of the data and does not wait
    // for more.
    Image back;
    ASSERT_TRUE(plat::ReadImage(plat::ImageSource::FromFd(pipeEnds[0]), 0, back));
    ::close(pipeEnds[0]);
    EXPECT_EQ(back.bits, image.bits);
}

} // namespace
