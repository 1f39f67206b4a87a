/*
 * Tests the bitmap library end to end: images are made from a known pattern, saved, loaded,
 * converted and compared pixel by pixel or byte by byte. Nearly every test goes through the
 * fixture's library object, while a recording caller shows which failures were reported and which
 * stayed silent. Images are handles that must be freed, and the live image count is used to catch
 * leaks. A progress callback is set before an operation and serves that one alone. The later parts
 * cover TIFF tags, device bitmaps, the separate LZW library for GIF and saving row by row.
 */
#include "BitKit.h"
#include "BitmapTestKit.h"
#include "LzwLibrary.h"

#include <toolbase/BitLib.h>

#include <testkit/ToolbaseHost.h>

#include <gtest/gtest.h>

#include <platform/base/GlobalMemory.h>
#include <platform/gdi/Gdi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace bitmaptest;

class BitLibTest : public ::testing::Test {
protected:
    // The messages are registered under the module handle the recording caller uses. Members are
    // destroyed in reverse order, so the library goes first, while its messages and the caller
    // still exist.
    BitLibTest() : strings_(reinterpret_cast<plat::HINSTANCE>(0x1000), kHostMessages) {}

    std::string Temp(const std::string& name) const { return (caller_.Dir().Path() / name).string(); }

    // Saves to memory and loads back; 0 when either fails.
    HVBitLib::HIMAGE RoundTrip(HVBitLib::HIMAGE h, HVBitLib::FORMAT_TYPE format) {
        void* data = nullptr;
        unsigned size = 0;
        if (lib_.SaveToMemory(&data, &size, h, format) != HVBitLib::BL_OK)
            return 0;
        // The result of the load is not checked here: a failed load leaves 0 in the handle, which
        // the callers test. The saved block belongs to the caller and is released with free.
        HVBitLib::HIMAGE back = 0;
        lib_.LoadFromMemory(static_cast<const char*>(data), size, &back);
        std::free(data);
        return back;
    }

    testkit::CallerInstanceFixture caller_;
    plat::StringTableRegistration strings_;
    HVBitLib lib_;
};

namespace {

// A 32-bit image whose alpha varies, made through a DIB.
HVBitLib::HIMAGE MakeAlpha(HVBitLib& lib, int width, int height) {
    // The pattern sets colours only, so the alpha bytes are written into a DIB of the image and a
    // new image is made from that.
    HVBitLib::HIMAGE h = MakePattern(lib, width, height, 32);
    auto* dib = static_cast<plat::HGLOBAL>(lib.ConvertToDIB(h));
    lib.FreeImage(h);
    auto* header = static_cast<plat::BITMAPINFOHEADER*>(plat::GlobalLock(dib));
    // A 32-bit DIB made here has no colour table, so the pixels follow the header directly.
    auto* bits = reinterpret_cast<uint8_t*>(header + 1);
    // The fourth byte of a pixel is its alpha. The product wraps at 256, so pixel 7 gets 259 - 256
    // = 3, and as 37 is odd the first 256 pixels get different values.
    for (int i = 0; i < width * height; ++i)
        bits[4 * i + 3] = static_cast<uint8_t>(i * 37);
    h = 0;
    lib.ConvertFromDIB(header, &h);
    plat::GlobalUnlock(dib);
    plat::GlobalFree(dib);
    return h;
}

// The bytes of an image's packed DIB.
std::vector<uint8_t> DibBytes(HVBitLib& lib, HVBitLib::HIMAGE h) {
    auto* dib = static_cast<plat::HGLOBAL>(lib.ConvertToDIB(h));
    const auto* p = static_cast<const uint8_t*>(plat::GlobalLock(dib));
    // The 40 header bytes are left out, so what gets compared is the colour table and the pixels,
    // alpha included.
    std::vector<uint8_t> bytes(p + 40, p + plat::GlobalSize(dib));
    plat::GlobalUnlock(dib);
    plat::GlobalFree(dib);
    return bytes;
}

int FileDescriptor(const std::string& path) {
    // The library loads from an open descriptor, not from a path. The caller has to close it.
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

} // namespace

TEST_F(BitLibTest, FormatTableAnswersDepthsAndTags) {
    struct Case {
        int format;
        unsigned long depths, defaultDepth;
        int tags;
    };
    // The last two formats answer no depth, yet 7 still takes tags, so one answer can't be derived
    // from the other.
    const Case cases[] = {{0, 15, 8, 1},  {1, 15, 8, 0},  {2, 15, 8, 0},  {3, 12, 8, 0}, {4, 4, 4, 0},
                          {11, 15, 8, 0}, {13, 12, 8, 0}, {45, 15, 8, 0}, {5, 0, 0, 0},  {7, 0, 0, 1}};
    for (const Case& c : cases) {
        const auto f = static_cast<HVBitLib::FORMAT_TYPE>(c.format);
        EXPECT_EQ(HVBitLib::GetExportColorDepths(f), c.depths) << c.format;
        EXPECT_EQ(HVBitLib::GetDefaultExportColorDepth(f), c.defaultDepth) << c.format;
        EXPECT_EQ(HVBitLib::SupportsTagData(f), c.tags) << c.format;
    }
}

TEST_F(BitLibTest, KitCodesMapThroughTheTable) {
    using toolbase::bitkit::MapKitCode;
    EXPECT_EQ(MapKitCode(-85), HVBitLib::BL_TWAIN_ERROR);
    EXPECT_EQ(MapKitCode(-70), HVBitLib::BL_BAD_FILE);
    EXPECT_EQ(MapKitCode(-146), HVBitLib::BL_LZW_UNSUPPORTED);
    EXPECT_EQ(MapKitCode(-100), HVBitLib::BL_USER_CANCELLED);
    EXPECT_EQ(MapKitCode(-24), HVBitLib::BL_OUT_OF_RANGE);
    // A code without a meaning of its own answers unknown; a positive code is not an error.
    EXPECT_EQ(MapKitCode(-999), HVBitLib::BL_UNKNOWN);
    EXPECT_EQ(MapKitCode(1), HVBitLib::BL_OK);
}

TEST_F(BitLibTest, QualityFactorFollowsTheQuality) {
    struct Case {
        int quality, factor;
    };
    // -1 asks for the default quality. Other values are limited to 0 to 100: 150 gives the factor
    // of 100, and -7 that of 0. A higher quality means a smaller factor.
    for (const Case c :
         {Case{-1, 78}, Case{50, 128}, Case{100, 2}, Case{0, 255}, Case{150, 2}, Case{-7, 255}}) {
        lib_.SetCompressionQuality(c.quality);
        EXPECT_EQ(lib_.QualityFactor(), c.factor) << c.quality;
    }
}

TEST_F(BitLibTest, UnwrittenFormatIsRefusedAfterOneReport) {
    HVBitLib::HIMAGE h = MakePattern(lib_, 4, 3, 24);
    // Two answers are scripted for the two calls checked below: the first identifies the problem
    // by numbers, the second brings the module name and the text registered for 19708.
    caller_.Errors().Script({1, 0});
    EXPECT_EQ(lib_.SaveToFile(Temp("x.img").c_str(), h, static_cast<HVBitLib::FORMAT_TYPE>(7), nullptr),
              HVBitLib::BL_FORMAT_UNSUPPORTED);
    const auto& calls = caller_.Errors().Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].flags, 0x8001);
    EXPECT_EQ(calls[0].messageId, 19708);
    EXPECT_EQ(calls[0].moduleId, 59);
    EXPECT_EQ(calls[0].eventId, 13);
    EXPECT_EQ(calls[1].flags, 0xC001);
    EXPECT_EQ(calls[1].module, "TOOLBASE");
    EXPECT_EQ(calls[1].message, "Format not supported");
    // The refusal must come before the target is opened, or an empty file would be left behind.
    EXPECT_FALSE(std::ifstream(Temp("x.img")).good());
    lib_.FreeImage(h);
}

TEST_F(BitLibTest, EveryWrittenRowRoundTripsEveryDepth) {
    struct Row {
        HVBitLib::FORMAT_TYPE format;
        std::vector<int> depths;
    };
    // Only lossless formats are listed, because the pixels must come back exactly. GIF stops at 8
    // bits, as its colours come from a palette of at most 256.
    const Row rows[] = {
        {HVBitLib::FORMAT_TIF, {1, 4, 8, 24, 32}}, {HVBitLib::FORMAT_BMP, {1, 4, 8, 24}},
        {HVBitLib::FORMAT_PCX, {1, 4, 8, 24}},     {HVBitLib::FORMAT_DCX, {1, 4, 8, 24}},
        {HVBitLib::FORMAT_TGA, {1, 4, 8, 24, 32}}, {HVBitLib::FORMAT_GIF, {1, 4, 8}},
        {HVBitLib::FORMAT_PNG, {1, 4, 8, 24, 32}},
    };
    for (const Row& row : rows) {
        for (int bits : row.depths) {
            // A width of 19 ends rows in the middle of a byte or a padding group: 3 bytes at 1
            // bit, 10 at 4 bits, and 57 bytes padded to 60 at 24 bits.
            HVBitLib::HIMAGE h = bits == 32 ? MakeAlpha(lib_, 19, 7) : MakePattern(lib_, 19, 7, bits);
            ASSERT_NE(h, 0u);
            HVBitLib::HIMAGE back = RoundTrip(h, row.format);
            ASSERT_NE(back, 0u) << "format " << row.format << " bits " << bits;
            EXPECT_EQ(Pixels(lib_, back), Pixels(lib_, h)) << "format " << row.format << " bits " << bits;
            HVBitLib::_HVBITMAPINFO info{};
            lib_.GetBitmapInfo(back, info);
            // Pixel colours carry no alpha, so at 32 bits the raw bytes are compared too. Without
            // this a format that dropped the alpha would still pass.
            if (bits == 32) {
                EXPECT_EQ(info.nBitsPerPixel, 32) << "alpha is kept in format " << row.format;
                EXPECT_EQ(DibBytes(lib_, back), DibBytes(lib_, h)) << "format " << row.format;
            }
            lib_.FreeImage(back);
            lib_.FreeImage(h);
        }
    }
    EXPECT_EQ(lib_.GetLiveImageCount(), 0);
}

TEST_F(BitLibTest, NarrowingToGifIsTooManyColours) {
    // A 24-bit image does not fit a GIF, and saving does not reduce the colours by itself: it
    // refuses, with one report.
    HVBitLib::HIMAGE h = MakePattern(lib_, 5, 5, 24);
    EXPECT_EQ(lib_.SaveToFile(Temp("a.gif").c_str(), h, HVBitLib::FORMAT_GIF, nullptr),
              HVBitLib::BL_TOO_MANY_COLORS);
    EXPECT_EQ(caller_.Errors().Calls().size(), 1u);
    lib_.FreeImage(h);
}

TEST_F(BitLibTest, BadInputGivesItsResult) {
    struct Case {
        std::string bytes;
        HVBitLib::RETVAL result;
    };
    // The PNG signature alone: the format is recognised, then the data ends.
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string bmp = "BM";
    // The lengths are given because the bytes contain zeros, which would end the string early.
    // With the two letters the header comes to 2 + 16 + 12 + 24 = 54 bytes.
    bmp += std::string("\x40\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00", 16);
    bmp += std::string("\xff\xff\xff\x7f\x01\x00\x00\x00\x01\x00\x18\x00", 12); // width 2^31 - 1
    bmp += std::string(24, '\0');
    // Three stages of failure: no known format, a known format that can't be read, and a header
    // asking for a row of about 6 GB.
    const Case cases[] = {{"not an image at all", HVBitLib::BL_FORMAT_UNSUPPORTED},
                          {png, HVBitLib::BL_READ_FAILED},
                          {bmp, HVBitLib::BL_NO_MEMORY}};
    for (const Case& c : cases) {
        // A value other than 0 shows that the failed load itself clears the handle.
        HVBitLib::HIMAGE h = 123;
        EXPECT_EQ(lib_.LoadFromMemory(c.bytes.data(), static_cast<unsigned>(c.bytes.size()), &h), c.result);
        EXPECT_EQ(h, 0u);
    }
    EXPECT_EQ(lib_.GetLiveImageCount(), 0);
}

TEST_F(BitLibTest, LoadFromFileReadsPagesAndRefusesThePageAfterTheLast) {
    HVBitLib::HIMAGE h = MakePattern(lib_, 6, 4, 8);
    const std::string path = Temp("one.tif");
    ASSERT_EQ(lib_.SaveToFile(path.c_str(), h, HVBitLib::FORMAT_TIF, nullptr), HVBitLib::BL_OK);
    const int fd = FileDescriptor(path);
    ::lseek(fd, 3, SEEK_SET); // read from the start whatever the position
    HVBitLib::HIMAGE back = 0;
    // Pages count from 1. The file has one page, so 2 is not found, while 0 is a bad parameter and
    // not a missing page.
    EXPECT_EQ(lib_.LoadFromFile(fd, &back, 1), HVBitLib::BL_OK);
    EXPECT_EQ(Pixels(lib_, back), Pixels(lib_, h));
    HVBitLib::HIMAGE none = 0;
    EXPECT_EQ(lib_.LoadFromFile(fd, &none, 2), HVBitLib::BL_PAGE_NOT_FOUND);
    EXPECT_EQ(lib_.LoadFromFile(fd, &none, 0), HVBitLib::BL_BAD_PARAMETER);
    EXPECT_EQ(none, 0u);
    ::close(fd);
    lib_.FreeImage(back);
    lib_.FreeImage(h);
}

TEST_F(BitLibTest, CancelAtTheFirstCallbackLeavesNoHandle) {
    HVBitLib::HIMAGE h = MakePattern(lib_, 6, 4, 24);
    const std::string path = Temp("c.bmp");
    ASSERT_EQ(lib_.SaveToFile(path.c_str(), h, HVBitLib::FORMAT_BMP, nullptr), HVBitLib::BL_OK);
    lib_.FreeImage(h);
    int calls = 0;
    // Answering 0 stops the operation; the user pointer carries the counter.
    lib_.SetProgressCallback(
        [](void* user, int) {
            ++*static_cast<int*>(user);
            return 0;
        },
        &calls);
    const int fd = FileDescriptor(path);
    // The starting value shows that a cancelled load resets the handle. Cancelling is the caller's
    // own choice, so nothing is reported.
    HVBitLib::HIMAGE out = 77;
    EXPECT_EQ(lib_.LoadFromFile(fd, &out, 1), HVBitLib::BL_CANCELLED);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lib_.GetLiveImageCount(), 0);
    EXPECT_TRUE(caller_.Errors().Calls().empty());
    // The callback served that load only.
    EXPECT_EQ(lib_.LoadFromFile(fd, &out, 1), HVBitLib::BL_OK);
    // The counter still stands at 1 after a full load, so the callback was dropped together with
    // the cancelled one.
    EXPECT_EQ(calls, 1);
    ::close(fd);
    lib_.FreeImage(out);
}

TEST_F(BitLibTest, ProgressFollowsTheRowsOfLoadsAndSaves) {
    // 900 rows of 3600 bytes: the codecs report them in several bands.
    HVBitLib::HIMAGE h = 0;
    ASSERT_EQ(lib_.Create(&h, 1200, 900, 24, nullptr), HVBitLib::BL_OK);
    struct Seen {
        std::vector<int> percents;
        // The default lies above any percentage, so the recorder never stops an operation unless a
        // test lowers it.
        int stopFrom = 1000; // answer stop from this percent on
    };
    // It captures nothing and keeps its state behind the user pointer, so the same function serves
    // saves, loads and the stopped load.
    const auto record = [](void* user, int percent) {
        auto* seen = static_cast<Seen*>(user);
        seen->percents.push_back(percent);
        return percent >= seen->stopFrom ? 0 : 1;
    };
    // More than three calls, never falling, the first above 0 and the last exactly 100. Equal
    // neighbours are allowed, since two bands may round to the same percentage.
    const auto rising = [](const std::vector<int>& p) {
        return p.size() > 3 && std::is_sorted(p.begin(), p.end()) && p.front() > 0 && p.back() == 100;
    };
    for (const auto format : {HVBitLib::FORMAT_BMP, HVBitLib::FORMAT_PNG, HVBitLib::FORMAT_TIF}) {
        const std::string path = Temp("rows." + std::to_string(format));
        Seen saved;
        // It has to be set again before each save or load, because a callback lasts for one
        // operation.
        lib_.SetProgressCallback(record, &saved);
        ASSERT_EQ(lib_.SaveToFile(path.c_str(), h, format, nullptr), HVBitLib::BL_OK);
        EXPECT_TRUE(rising(saved.percents)) << "format " << format;

        Seen loaded;
        lib_.SetProgressCallback(record, &loaded);
        const int fd = FileDescriptor(path);
        HVBitLib::HIMAGE back = 0;
        ASSERT_EQ(lib_.LoadFromFile(fd, &back, 1), HVBitLib::BL_OK);
        EXPECT_TRUE(rising(loaded.percents)) << "format " << format;
        lib_.FreeImage(back);

        // Stopped halfway: no handle, and no call after the answer.
        Seen stopped;
        stopped.stopFrom = 50;
        lib_.SetProgressCallback(record, &stopped);
        back = 77;
        EXPECT_EQ(lib_.LoadFromFile(fd, &back, 1), HVBitLib::BL_CANCELLED);
        ::close(fd);
        EXPECT_EQ(back, 0u);
        ASSERT_FALSE(stopped.percents.empty());
        // The last call is the one that answered stop: at 50 or more, but short of 100, so the
        // load really ended early and did not just finish.
        EXPECT_GE(stopped.percents.back(), 50);
        EXPECT_LT(stopped.percents.back(), 100) << "format " << format;
        // Exactly one percentage from 50 up means that no call came after the stop.
        EXPECT_EQ(
            std::count_if(stopped.percents.begin(), stopped.percents.end(), [](int p) { return p >= 50; }),
            1);
    }
    // Only the source image is left; the loaded copies were freed and the cancelled loads left
    // none.
    EXPECT_EQ(lib_.GetLiveImageCount(), 1);
    EXPECT_TRUE(caller_.Errors().Calls().empty());
    lib_.FreeImage(h);
}

TEST_F(BitLibTest, CancelledSaveLeavesTheEarlierFile) {
    HVBitLib::HIMAGE h = MakePattern(lib_, 6, 4, 24);
    const std::string path = Temp("kept.png");
    { std::ofstream(path) << "earlier"; }
    // It stops only at 100 percent, the latest possible moment. The old file must survive even
    // then, so the target may not be replaced before the last callback has agreed.
    lib_.SetProgressCallback([](void*, int percent) { return percent < 100 ? 1 : 0; }, nullptr);
    EXPECT_EQ(lib_.SaveToFile(path.c_str(), h, HVBitLib::FORMAT_PNG, nullptr), HVBitLib::BL_CANCELLED);
    std::string text;
    std::getline(std::ifstream(path), text);
    EXPECT_EQ(text, "earlier");
    lib_.FreeImage(h);
}

TEST_F(BitLibTest, TiffTagsAreWrittenAndRead) {
    HVBitLib::HIMAGE h = MakePattern(lib_, 8, 6, 24);
    HVBitmapTagList tags;
    // A tag holds its own storage for the stated number of items, here 3 doubles or 24 bytes, and
    // is filled through its data pointer.
    HVBitmapTag values(HVBitmapTag::TAG_DOUBLE, 3);
    const double v[3] = {30.5, -30.25, 0};
    std::memcpy(values.GetDataPtr(), v, sizeof v);
    tags.MergeTag(values, 33550);
    HVBitmapTag width(HVBitmapTag::TAG_SHORT, 1);
    *static_cast<uint16_t*>(width.GetDataPtr()) = 999;
    tags.MergeTag(width, 256); // a layout tag: the image's own width is written
    HVBitmapTag lzw(HVBitmapTag::TAG_SHORT, 1);
    *static_cast<uint16_t*>(lzw.GetDataPtr()) = 5;
    // Like the width, this number belongs to the file's layout: the list may contain it, but it
    // can't be read back as a custom tag.
    tags.MergeTag(lzw, 259);
    const std::string path = Temp("t.tif");
    ASSERT_EQ(lib_.SaveToFile(path.c_str(), h, HVBitLib::FORMAT_TIF, &tags), HVBitLib::BL_OK);

    HVBitmapTag read;
    ASSERT_EQ(lib_.GetTagData(path.c_str(), 33550, read, 1), HVBitLib::BL_OK);
    EXPECT_EQ(read.GetType(), HVBitmapTag::TAG_DOUBLE);
    ASSERT_EQ(read.GetItemCount(), 3u);
    // The bytes are compared, so the doubles must come back bit for bit.
    EXPECT_EQ(std::memcmp(read.GetDataPtr(), v, sizeof v), 0);
    HVBitmapTag compression;
    EXPECT_EQ(lib_.GetTagData(path.c_str(), 259, compression, 1), HVBitLib::BL_TAG_NOT_FOUND)
        << "layout tags are not custom tags";
    const int fd = FileDescriptor(path);
    HVBitLib::HIMAGE back = 0;
    ASSERT_EQ(lib_.LoadFromFile(fd, &back, 1), HVBitLib::BL_OK);
    ::close(fd);
    HVBitLib::_HVBITMAPINFO info{};
    lib_.GetBitmapInfo(back, info);
    // The width is the image's 8 and not the 999 from the tag list. Had the tag been written, the
    // file would describe rows it does not have.
    EXPECT_EQ(info.nWidth, 8);
    EXPECT_EQ(Pixels(lib_, back), Pixels(lib_, h));
    lib_.FreeImage(back);
    lib_.FreeImage(h);
}

TEST_F(BitLibTest, AbsentTagsAreSilent) {
    HVBitLib::HIMAGE h = MakePattern(lib_, 4, 4, 8);
    const std::string tif = Temp("a.tif"), bmp = Temp("a.bmp");
    ASSERT_EQ(lib_.SaveToFile(tif.c_str(), h, HVBitLib::FORMAT_TIF, nullptr), HVBitLib::BL_OK);
    ASSERT_EQ(lib_.SaveToFile(bmp.c_str(), h, HVBitLib::FORMAT_BMP, nullptr), HVBitLib::BL_OK);
    HVBitmapTag tag;
    // A TIFF without the tag and a format that has no tags give different results, and neither
    // counts as an error worth a report.
    EXPECT_EQ(lib_.GetTagData(tif.c_str(), 34735, tag, 1), HVBitLib::BL_TAG_NOT_FOUND);
    EXPECT_EQ(lib_.GetTagData(bmp.c_str(), 34735, tag, 1), HVBitLib::BL_TAGS_UNSUPPORTED);
    EXPECT_TRUE(caller_.Errors().Calls().empty());
    // Page 0 is invalid here as well. The check for reports stands before this call, so it covers
    // only the two absent tags.
    EXPECT_EQ(lib_.GetTagData(tif.c_str(), 34735, tag, 0), HVBitLib::BL_BAD_PARAMETER);
    lib_.FreeImage(h);
}

// A path is read where the tag lies, a memory block in place: damaged
// directories and values give the same answer either way.
TEST_F(BitLibTest, DamagedTagsAnswerFromAPathAsFromMemory) {
    HVBitLib::HIMAGE h = MakePattern(lib_, 300, 200, 24);
    HVBitmapTagList tags;
    HVBitmapTag values(HVBitmapTag::TAG_DOUBLE, 3);
    const double v[3] = {30.5, -30.25, 0};
    std::memcpy(values.GetDataPtr(), v, sizeof v);
    tags.MergeTag(values, 33550);
    const std::string path = Temp("d.tif");
    ASSERT_EQ(lib_.SaveToFile(path.c_str(), h, HVBitLib::FORMAT_TIF, &tags), HVBitLib::BL_OK);
    lib_.FreeImage(h);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Reads four bytes with the lowest first, the byte order the saved file is expected to have.
    const auto le32 = [&](size_t at) {
        return file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (uint32_t(file[at + 3]) << 24);
    };
    // Bytes 4 to 7 of a TIFF hold the offset of its first directory.
    const size_t ifd = le32(4);
    size_t entry = 0;
    // A directory is a two-byte count followed by entries of 12 bytes, each beginning with its tag
    // number: entry i starts at ifd + 2 + 12 * i.
    for (size_t i = 0; i < size_t(file[ifd] | (file[ifd + 1] << 8)); ++i)
        if ((file[ifd + 2 + 12 * i] | (file[ifd + 3 + 12 * i] << 8)) == 33550)
            entry = ifd + 2 + 12 * i;
    // 0 stands for not found. Going on with it would damage the file header in place of the tag's
    // entry.
    ASSERT_NE(entry, 0u);
    struct Damage {
        const char* name;
        size_t at; // where `value` goes, 0 for none
        uint8_t value;
        size_t keep; // bytes kept, 0 all
        HVBitLib::RETVAL expected;
    };
    // In an entry the offset of the value fills bytes 8 to 11, so 0x7F in byte 11 points it far
    // past the end; byte 7 of the file does the same to the directory's offset. Cutting 8 bytes
    // works only while the tag's value reaches to the end of the file.
    const Damage damages[] = {
        {"whole", 0, 0, 0, HVBitLib::BL_OK},
        {"value past the end", entry + 11, 0x7F, 0, HVBitLib::BL_TAG_NOT_FOUND},
        {"value cut off", 0, 0, file.size() - 8, HVBitLib::BL_TAG_NOT_FOUND},
        {"directory past the end", 7, 0x7F, 0, HVBitLib::BL_READ_FAILED},
    };
    for (const Damage& d : damages) {
        // Damage is done to a fresh copy, so the rows don't add up.
        std::vector<uint8_t> bytes = file;
        if (d.at != 0)
            bytes[d.at] = d.value;
        if (d.keep != 0)
            bytes.resize(d.keep);
        const std::string damaged = Temp("damaged.tif");
        // The stream is a temporary: it closes at the end of the statement, so the bytes are on
        // disk before the library opens the path.
        std::ofstream(damaged, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        HVBitmapTag fromPath, fromMemory;
        const HVBitLib::RETVAL p = lib_.GetTagData(damaged.c_str(), 33550, fromPath, 1);
        const HVBitLib::RETVAL m =
            lib_.GetTagData(bytes.data(), static_cast<unsigned>(bytes.size()), 33550, fromMemory, 1);
        EXPECT_EQ(p, d.expected) << d.name;
        EXPECT_EQ(m, d.expected) << d.name;
        if (p == HVBitLib::BL_OK && m == HVBitLib::BL_OK) {
            ASSERT_EQ(fromPath.GetItemCount(), 3u);
            EXPECT_EQ(std::memcmp(fromPath.GetDataPtr(), v, sizeof v), 0);
        }
    }
    HVBitmapTag tag;
    // A file that can't be opened answers like one without tags, and still without a report.
    EXPECT_EQ(lib_.GetTagData(Temp("missing.tif").c_str(), 33550, tag, 1), HVBitLib::BL_TAGS_UNSUPPORTED);
    EXPECT_EQ(lib_.GetTagData(path.c_str(), 33550, tag, 2), HVBitLib::BL_PAGE_NOT_FOUND);
    EXPECT_TRUE(caller_.Errors().Calls().empty());
}

TEST_F(BitLibTest, SharedHandleIsFreedAtTheLastRelease) {
    HVBitLib::HIMAGE h = MakePattern(lib_, 2, 2, 24);
    lib_.ShareImageHandle(h);
    // A new image counts one holder, so sharing makes it 2. The first release only lowers the
    // count; the second destroys the image.
    EXPECT_EQ(HVBitLib::GetShareCount(h), 2);
    lib_.FreeImage(h);
    EXPECT_EQ(HVBitLib::GetShareCount(h), 1);
    EXPECT_EQ(lib_.GetLiveImageCount(), 1);
    lib_.FreeImage(h);
    // A handle that is gone answers 0 and may still be asked about.
    EXPECT_EQ(HVBitLib::GetShareCount(h), 0);
    EXPECT_EQ(lib_.GetLiveImageCount(), 0);
    lib_.FreeImage(h); // a stale handle is reported, not followed
    EXPECT_EQ(caller_.Errors().Calls().size(), 1u);
}

TEST_F(BitLibTest, InfoOfADibFollowsItsHeader) {
    // Three pixels of 3 bytes are 9, padded to 12; two rows make the 24 bytes behind the header.
    plat::HGLOBAL block = plat::GlobalAlloc(plat::GMEM_MOVEABLE | plat::GMEM_ZEROINIT, 40 + 24);
    auto* header = static_cast<plat::BITMAPINFOHEADER*>(plat::GlobalLock(block));
    *header = {40, 3, 2, 1, 24, 0, 0, 2835, 2835, 0, 0};
    plat::GlobalUnlock(block);
    HVBitLib::HIMAGE h = 0;
    ASSERT_EQ(lib_.ChangeFromDIB(block, &h), HVBitLib::BL_OK);
    HVBitLib::_HVBITMAPINFO info{};
    ASSERT_EQ(lib_.GetBitmapInfo(h, info), HVBitLib::BL_OK);
    // The header leaves the image size at 0, so the 24 must be computed from the dimensions.
    EXPECT_EQ(info.nImageBytes, 24);
    // 2835 pixels a metre times 0.0254 is 72.009, rounded to 72 dots an inch.
    EXPECT_EQ(info.nXDpi, 72);
    EXPECT_EQ(info.nYDpi, 72);
    EXPECT_EQ(info.nBitsPerPixel, 24);
    lib_.FreeImage(h);
}

TEST_F(BitLibTest, DibsRoundTripThroughTheLibrary) {
    HVBitLib::HIMAGE h = MakePattern(lib_, 5, 3, 4);
    auto* dib = static_cast<plat::HGLOBAL>(lib_.ConvertToDIB(h));
    ASSERT_NE(dib, nullptr);
    auto* header = static_cast<plat::BITMAPINFOHEADER*>(plat::GlobalLock(dib));
    EXPECT_EQ(header->biBitCount, 4);
    EXPECT_EQ(header->biClrUsed, 16u);
    HVBitLib::HIMAGE copy = 0;
    // The library reads through the header pointer, so the block has to stay locked until the call
    // returns. The copy is used after the block is freed, so it has pixels of its own.
    ASSERT_EQ(lib_.ConvertFromDIB(header, &copy), HVBitLib::BL_OK);
    plat::GlobalUnlock(dib);
    plat::GlobalFree(dib);
    EXPECT_EQ(Pixels(lib_, copy), Pixels(lib_, h));
    // RLE and over-long colour tables are refused.
    plat::BITMAPINFOHEADER rle{40, 2, 2, 1, 8, plat::BI_RLE8, 0, 0, 0, 0, 0};
    HVBitLib::HIMAGE none = 0;
    EXPECT_EQ(lib_.ConvertFromDIB(&rle, &none), HVBitLib::BL_BAD_PARAMETER);
    // 4 bits can address 16 colours, so 17 is one too many. Neither refused header has pixels
    // behind it: the header alone must decide.
    plat::BITMAPINFOHEADER tooMany{40, 2, 2, 1, 4, 0, 0, 0, 0, 17, 0};
    EXPECT_EQ(lib_.ConvertFromDIB(&tooMany, &none), HVBitLib::BL_BAD_PARAMETER);
    lib_.FreeImage(copy);
    lib_.FreeImage(h);
}

// A device bitmap handed over keeps its pixels whatever its kind: a 24-bit
// bottom-up section is read where it is (no copy), the others are copied as
// before. Either way it gives the pixels, the files and the conversions that
// a copy of it gives, and it goes with the image.
TEST_F(BitLibTest, DeviceBitmapsAreTakenOverWithTheirPixels) {
    struct Case {
        const char* name;
        int bits; // 0: a device bitmap of the screen's kind
        bool topDown;
        // Whether the image is expected to read the bitmap's own pixels in place of a copy.
        bool lent;
    };
    const Case cases[] = {
        {"24-bit section", 24, false, true}, {"top-down 24-bit section", 24, true, false},
        {"8-bit section", 8, false, false},  {"32-bit section", 32, false, false},
        {"device bitmap", 0, false, false},
    };
    // 21 bytes are padded to 24, so code that forgets the padding shifts the rows and fails.
    constexpr int kWidth = 7, kHeight = 5; // rows of 21 bytes and a pad
    plat::HDC dc = plat::CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    const auto make = [&](const Case& c) {
        // The platform's structure has room for one colour only; the table behind the header gives
        // an 8-bit section its 256.
        struct {
            plat::BITMAPINFOHEADER header;
            plat::RGBQUAD colours[256];
        } info{};
        // A negative height makes the section top-down.
        info.header = {
            40, kWidth, c.topDown ? -kHeight : kHeight, 1, plat::WORD(c.bits), plat::BI_RGB, 0, 0, 0, 0, 0};
        for (int i = 0; i < 256; ++i)
            info.colours[i] = {plat::BYTE(i), plat::BYTE(255 - i), plat::BYTE(i * 7), 0};
        void* bits = nullptr;
        plat::HBITMAP b = c.bits
                              ? plat::CreateDIBSection(dc, reinterpret_cast<plat::BITMAPINFO*>(&info),
                                                       sizeof info, plat::DIB_RGB_COLORS, &bits, nullptr, 0)
                              : plat::CreateCompatibleBitmap(dc, kWidth, kHeight);
        plat::HGDIOBJ old = plat::SelectObject(dc, b);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                plat::SetPixel(dc, x, y, PatternColour(24, x, y));
        // The bitmap must leave the DC again, because one still selected can't be selected
        // elsewhere or deleted.
        plat::SelectObject(dc, old);
        return b;
    };
    const auto file = [&](HVBitLib::HIMAGE h, HVBitLib::FORMAT_TYPE format) {
        void* data = nullptr;
        unsigned size = 0;
        EXPECT_EQ(lib_.SaveToMemory(&data, &size, h, format), HVBitLib::BL_OK);
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        std::free(data);
        return bytes;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two equal bitmaps, one copied and one handed over. Results are compared between them and
        // not with the pattern, since an 8-bit section stores only the nearest palette colours.
        plat::HBITMAP copied = make(c), taken = make(c);
        HVBitLib::HIMAGE reference = 0, h = 0;
        ASSERT_EQ(lib_.ConvertFromDDB(dc, copied, nullptr, &reference), HVBitLib::BL_OK);
        ASSERT_EQ(lib_.ChangeFromDDB(dc, taken, nullptr, &h), HVBitLib::BL_OK);
        // A kept section is the sign that no copy was made.
        EXPECT_EQ(toolbase::bitkit::Lookup(h)->section != nullptr, c.lent);
        HVBitLib::_HVBITMAPINFO want{}, got{};
        lib_.GetBitmapInfo(reference, want);
        ASSERT_EQ(lib_.GetBitmapInfo(h, got), HVBitLib::BL_OK);
        // Both structures start zeroed, so comparing their raw bytes is meaningful.
        EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0);
        EXPECT_EQ(Pixels(lib_, h), Pixels(lib_, reference));
        for (HVBitLib::FORMAT_TYPE format :
             {HVBitLib::FORMAT_TIF, HVBitLib::FORMAT_PNG, HVBitLib::FORMAT_BMP})
            EXPECT_EQ(file(h, format), file(reference, format)) << "format " << format;
        // At the depth it has the image stays as it is; another depth needs
        // pixels of its own, and the section goes then.
        ASSERT_EQ(lib_.ConvertColorDepth(h, 24, nullptr, 0), HVBitLib::BL_OK);
        EXPECT_EQ(toolbase::bitkit::Lookup(h)->section != nullptr, c.lent);
        ASSERT_EQ(lib_.ConvertColorDepth(h, 8, nullptr, 0), HVBitLib::BL_OK);
        ASSERT_EQ(lib_.ConvertColorDepth(reference, 8, nullptr, 0), HVBitLib::BL_OK);
        EXPECT_EQ(toolbase::bitkit::Lookup(h)->section, nullptr);
        EXPECT_EQ(DibBytes(lib_, h), DibBytes(lib_, reference));
        // Asking for an object's size answers 0 once its handle is no longer valid, which shows
        // here that the bitmap has been deleted.
        EXPECT_EQ(plat::GetObject(taken, 0, nullptr), 0) << "the bitmap went with its pixels";
        lib_.FreeImage(h);
        lib_.FreeImage(reference);
        EXPECT_NE(plat::GetObject(copied, 0, nullptr), 0) << "a converted bitmap stays its caller's";
        plat::DeleteObject(copied);
    }
    // A lent section still held when the image goes is deleted with it.
    plat::HBITMAP section = make(cases[0]);
    HVBitLib::HIMAGE h = 0;
    ASSERT_EQ(lib_.ChangeFromDDB(dc, section, nullptr, &h), HVBitLib::BL_OK);
    EXPECT_NE(plat::GetObject(section, 0, nullptr), 0);
    lib_.FreeImage(h);
    EXPECT_EQ(plat::GetObject(section, 0, nullptr), 0);
    EXPECT_EQ(lib_.GetLiveImageCount(), 0);
    EXPECT_TRUE(caller_.Errors().Calls().empty());
    plat::DeleteDC(dc);
}

TEST_F(BitLibTest, NoScannerSource) {
    // It starts as available, so the 0 below proves that the call wrote it. Asking is no error,
    // but trying to acquire is and gets one report.
    HVBitLib::_HVTWAININFO info{1};
    EXPECT_EQ(lib_.GetTWAINInfo(info), HVBitLib::BL_OK);
    EXPECT_EQ(info.bAvailable, 0);
    HVBitLib::HIMAGE h = 0;
    EXPECT_EQ(lib_.AcquireFromTWAIN(&h), HVBitLib::BL_NO_TWAIN);
    EXPECT_EQ(caller_.Errors().Calls().size(), 1u);
}

TEST_F(BitLibTest, LzwFallbackWithoutItsLibraryIsUnknownAndSilent) {
    HVBitLib::HIMAGE h = MakePattern(lib_, 4, 4, 8);
    const std::string path = Temp("l.gif");
    // The file must be written before the refusal is switched on, as saving a GIF needs LZW too.
    ASSERT_EQ(lib_.SaveToFile(path.c_str(), h, HVBitLib::FORMAT_GIF, nullptr), HVBitLib::BL_OK);
    toolbase::lzw::ForceLzwRefusal(true);
    const int fd = FileDescriptor(path);
    HVBitLib::HIMAGE back = 0;
    EXPECT_EQ(lib_.LoadFromFile(fd, &back, 1), HVBitLib::BL_UNKNOWN);
    ::close(fd);
    EXPECT_EQ(lib_.SaveToFile(Temp("m.gif").c_str(), h, HVBitLib::FORMAT_GIF, nullptr), HVBitLib::BL_UNKNOWN);
    // The switch is not tied to the fixture and has to be reset by hand. Between the two calls
    // only EXPECT checks are used, which do not leave the test early.
    toolbase::lzw::ForceLzwRefusal(false);
    EXPECT_EQ(back, 0u);
    EXPECT_TRUE(caller_.Errors().Calls().empty());
    EXPECT_EQ(toolbase::lzw::MapLibraryCode(-21), HVBitLib::BL_TOO_MANY_COLORS);
    EXPECT_EQ(toolbase::lzw::MapLibraryCode(-30), HVBitLib::BL_UNKNOWN);
    lib_.FreeImage(h);
}

TEST(FixedPalette, CubeThenGreys) {
    // 216 colours with blue changing fastest: index 36r + 6g + b in steps of 51, so 36 is red 51
    // and 215 is white. Then 20 greys from 216 to 235 in steps of 255 / 19, the second being 13.
    const plat::RGBQUAD* p = HVBitLib::FixedPalette();
    EXPECT_EQ(p[1].rgbBlue, 51);
    EXPECT_EQ(p[1].rgbRed, 0);
    EXPECT_EQ(p[36].rgbRed, 51);
    EXPECT_EQ(p[215].rgbRed, 255);
    EXPECT_EQ(p[216].rgbRed, 0);
    EXPECT_EQ(p[217].rgbGreen, 13);
    EXPECT_EQ(p[235].rgbBlue, 255);
}

#ifdef HV_ACCUISR5_DIR
// The stand-in LZW library, found on the library search path.
class LzwFallbackTest : public BitLibTest {
protected:
    // Puts the library's directory on the search path and forces the refusal, so that GIF work has
    // to go through that library.
    LzwFallbackTest() {
        const char* old = std::getenv("LD_LIBRARY_PATH");
        saved_ = old ? old : "";
        // Remembered apart from the text, so that a variable that was unset is removed again and
        // not restored as empty.
        hadPath_ = old != nullptr;
        setenv("LD_LIBRARY_PATH", HV_ACCUISR5_DIR, 1);
        toolbase::lzw::ForceLzwRefusal(true);
    }
    // Also clears the forced answer, so that a test which stops early does not pass it on to the
    // next.
    ~LzwFallbackTest() override {
        toolbase::lzw::ForceLzwRefusal(false);
        unsetenv("HV_ACCUISR5_ANSWER");
        if (hadPath_)
            setenv("LD_LIBRARY_PATH", saved_.c_str(), 1);
        else
            unsetenv("LD_LIBRARY_PATH");
    }
    std::string saved_;
    bool hadPath_ = false;
};

TEST_F(LzwFallbackTest, RefusedGifLoadsAndSavesThroughTheLibrary) {
    HVBitLib::HIMAGE h = MakePattern(lib_, 9, 6, 8);
    const std::string path = Temp("lzw.gif");
    int rows = 0;
    lib_.SetProgressCallback(
        [](void* user, int) {
            ++*static_cast<int*>(user);
            return 1;
        },
        &rows);
    ASSERT_EQ(lib_.SaveToFile(path.c_str(), h, HVBitLib::FORMAT_GIF, nullptr), HVBitLib::BL_OK);
    // The image has 6 rows. Other codecs report in bands, but this path makes one call a row.
    EXPECT_EQ(rows, 6) << "one progress call per row the library reports";
    const int fd = FileDescriptor(path);
    HVBitLib::HIMAGE back = 0;
    ASSERT_EQ(lib_.LoadFromFile(fd, &back, 1), HVBitLib::BL_OK);
    EXPECT_EQ(Pixels(lib_, back), Pixels(lib_, h));
    // A code the library answers maps to its result and is reported.
    setenv("HV_ACCUISR5_ANSWER", "-21", 1);
    HVBitLib::HIMAGE none = 0;
    EXPECT_EQ(lib_.LoadFromFile(fd, &none, 1), HVBitLib::BL_TOO_MANY_COLORS);
    EXPECT_EQ(caller_.Errors().Calls().size(), 1u);
    ::close(fd);
    // The refusal is still forced at this point, yet the JPEG is written, so the switch does not
    // reach other formats.
    EXPECT_EQ(lib_.SaveToFile(Temp("x.jpg").c_str(), h, HVBitLib::FORMAT_JPG, nullptr), HVBitLib::BL_OK)
        << "only GIF takes the LZW path";
    lib_.FreeImage(back);
    lib_.FreeImage(h);
}
#endif

namespace {

// The rows of a packed DIB, handed out one at a time from a buffer of their
// own; a null answer from row `stopAt` on.
struct DibRows {
    const plat::BITMAPINFOHEADER* header = nullptr;
    // A negative value means the rows never stop.
    int stopAt = -1;
    // The answered pointer leads into this buffer and is overwritten by the next call, so the
    // receiver has to be done with one row before it asks for another.
    std::vector<uint8_t> row;

    static const void* Row(void* self, int y) {
        auto& r = *static_cast<DibRows*>(self);
        if (r.stopAt >= 0 && y >= r.stopAt)
            return nullptr;
        // Rows are padded to 4 bytes: 37 pixels take 8 bytes at 1 bit and 112 at 24 bits.
        const size_t stride = (size_t(r.header->biWidth) * r.header->biBitCount + 31) / 32 * 4;
        const size_t colours = toolbase::bitkit::DibColourEntries(*r.header);
        const auto* bits = reinterpret_cast<const uint8_t*>(r.header) + r.header->biSize + 4 * colours;
        // Rows are asked for from the top, but the DIB stores the bottom one first: row 0 is the
        // last in memory.
        const uint8_t* from = bits + size_t(r.header->biHeight - 1 - y) * stride;
        r.row.assign(from, from + stride);
        return r.row.data();
    }
};

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST_F(BitLibTest, SavedRowsMakeTheFileSaveToFileWrites) {
    for (const int bits : {1, 4, 8, 24}) {
        // 300 rows are enough for more than a few calls, and a width of 37 leaves padding at each
        // of the four depths.
        HVBitLib::HIMAGE h = MakePattern(lib_, 37, 300, bits);
        auto* dib = static_cast<plat::HGLOBAL>(lib_.ConvertToDIB(h));
        DibRows rows;
        // The header and the rows are read from the locked block, so it stays locked until the
        // last format is written.
        rows.header = static_cast<const plat::BITMAPINFOHEADER*>(plat::GlobalLock(dib));
        for (const auto format : {HVBitLib::FORMAT_TIF, HVBitLib::FORMAT_PNG, HVBitLib::FORMAT_BMP}) {
            const std::string whole = Temp("whole"), banded = Temp("banded");
            ASSERT_EQ(lib_.SaveToFile(whole.c_str(), h, format, nullptr), HVBitLib::BL_OK);
            ASSERT_EQ(lib_.SaveRowsToFile(banded.c_str(), rows.header, DibRows::Row, &rows, format, nullptr),
                      HVBitLib::BL_OK)
                << bits << " bits, format " << format;
            // The files must match byte for byte, so both ways of saving have to encode the rows
            // alike, whatever way they arrive.
            EXPECT_EQ(FileBytes(banded), FileBytes(whole)) << bits << " bits, format " << format;
        }
        plat::GlobalUnlock(dib);
        plat::GlobalFree(dib);
        lib_.FreeImage(h);
    }
}

TEST_F(BitLibTest, SavedRowsThatStopLeaveTheTargetAndRefusedFormatsReport) {
    HVBitLib::HIMAGE h = MakePattern(lib_, 40, 200, 24);
    auto* dib = static_cast<plat::HGLOBAL>(lib_.ConvertToDIB(h));
    DibRows rows;
    rows.header = static_cast<const plat::BITMAPINFOHEADER*>(plat::GlobalLock(dib));
    const std::string path = Temp("kept.tif");
    std::ofstream(path) << "earlier";
    // A null row is the caller's to report: the save answers cancelled, silently.
    rows.stopAt = 120;
    // Starts the count afresh, so the two reports expected at the end can only come from the
    // refused saves.
    caller_.Errors().Clear();
    EXPECT_EQ(
        lib_.SaveRowsToFile(path.c_str(), rows.header, DibRows::Row, &rows, HVBitLib::FORMAT_TIF, nullptr),
        HVBitLib::BL_CANCELLED);
    // 120 of 200 rows had been handed out when the save stopped, and the target still holds its
    // old text.
    EXPECT_EQ(FileBytes(path), std::vector<uint8_t>({'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    EXPECT_TRUE(caller_.Errors().Calls().empty());
    // A format that is not written a row at a time, and a 32-bit picture
    // (whose alpha only all of its pixels tell), are refused with a report.
    rows.stopAt = -1;
    EXPECT_EQ(
        lib_.SaveRowsToFile(path.c_str(), rows.header, DibRows::Row, &rows, HVBitLib::FORMAT_GIF, nullptr),
        HVBitLib::BL_FORMAT_UNSUPPORTED);
    // Only this copy of the header claims 32 bits; the row source goes on reading the 24-bit one.
    plat::BITMAPINFOHEADER deep = *rows.header;
    deep.biBitCount = 32;
    EXPECT_NE(lib_.SaveRowsToFile(path.c_str(), &deep, DibRows::Row, &rows, HVBitLib::FORMAT_PNG, nullptr),
              HVBitLib::BL_OK);
    // One report for the GIF and one for the 32-bit header; neither refusal has touched the
    // target.
    EXPECT_EQ(caller_.Errors().Calls().size(), 2u);
    EXPECT_EQ(FileBytes(path), std::vector<uint8_t>({'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    plat::GlobalUnlock(dib);
    plat::GlobalFree(dib);
    lib_.FreeImage(h);
}
