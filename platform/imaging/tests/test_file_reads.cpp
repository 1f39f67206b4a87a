// Files read where their bytes lie: information and TIFF tags from paths and
// descriptors answer as from memory (failures too), without reading the
// pixels, TIFF pages decode from the descriptor, and the pages of an
// animated GIF are counted over its data however it is cut.
#include "ImageFixtures.h"

#include <platform/imaging/Codec.h>

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

using imagingtest::MakeImage;
using plat::Image;
using plat::ImageFormat;
using plat::ImageInfo;
using plat::ImageResult;
using plat::ImageSource;
using plat::ImageStatus;
using plat::ImageTag;
using plat::TagType;
using plat::TiffCompression;
using Bytes = std::vector<uint8_t>;

// These 24 bytes put the picture at a non-zero offset, so a reader that seeks from the start of
// the file, and not from where the descriptor stands, lands 24 bytes early and fails the tests.
const std::string kPrefix = "bytes before the picture";

// The file written in a folder, once alone and once after kPrefix.
struct OnDisk {
    testkit::TempDir dir;
    std::string path, prefixed;
    explicit OnDisk(const Bytes& file) {
        // Built from iterators and not from a C string, so that zero bytes inside the picture are
        // kept.
        const std::string text(file.begin(), file.end());
        path = dir.Write("image", text).string();
        prefixed = dir.Write("prefixed", kPrefix + text).string();
    }
};

// Runs `read` on the prefixed file's descriptor, placed after the prefix.
template <class Read> ImageResult FromDescriptor(const std::string& prefixed, Read read) {
    const int fd = ::open(prefixed.c_str(), O_RDONLY);
    if (fd < 0 || ::lseek(fd, static_cast<off_t>(kPrefix.size()), SEEK_SET) < 0)
        return {ImageStatus::CannotOpen, "cannot open the fixture"};
    // The descriptor stays open only while `read` runs, so `read` must finish with the source
    // before it returns. What it decodes goes out through the variables its lambda captures.
    const ImageResult result = read(ImageSource::FromFd(fd));
    ::close(fd);
    return result;
}

// Checks each field without stopping, so one run shows every field that differs, and `source`
// tells which way of reading gave the odd answer. Resolutions are compared exactly, as both
// answers come from the same bytes.
void ExpectSameInfo(const ImageInfo& a, const ImageInfo& b, const char* source) {
    EXPECT_EQ(a.format, b.format) << source;
    EXPECT_EQ(a.pages, b.pages) << source;
    EXPECT_EQ(a.width, b.width) << source;
    EXPECT_EQ(a.height, b.height) << source;
    EXPECT_EQ(a.bitsPerPixel, b.bitsPerPixel) << source;
    EXPECT_EQ(a.xDpi, b.xDpi) << source;
    EXPECT_EQ(a.yDpi, b.yDpi) << source;
}

// Returns a value, so it cannot use ASSERT, which needs a void function. A failed write is
// recorded as a test failure and the caller goes on with whatever bytes are there.
Bytes Written(const Image& image, ImageFormat format, TiffCompression compression = TiffCompression::None) {
    plat::ImageOptions options;
    options.tiffCompression = compression;
    Bytes file;
    EXPECT_TRUE(plat::WriteImage(plat::ImageSink::ToMemory(file), image, format, options));
    return file;
}

// ---- information ----

struct InfoCase {
    const char* name;
    ImageFormat format;
    int bits;
    // A plain function pointer, so the table takes only functions and lambdas without captures.
    // That is why Keep has its length as a template argument: each length is a function of its
    // own.
    void (*edit)(Bytes&); // null: the file as written
};

template <size_t N> void Keep(Bytes& b) {
    // The minimum keeps a file shorter than N as it is; a bare resize would pad it with zeros and
    // no longer be a cut.
    b.resize(std::min(b.size(), N));
}

// Marker segments that the JPEG reader skips, after the start of the image:
// two of 65000 bytes (more than the reader's buffer at once) and a comment.
void LongSegments(Bytes& b) {
    Bytes segments;
    for (uint8_t marker : {0xE1, 0xEF, 0xFE}) {
        // A segment's length counts its own two bytes but not the marker. 65000 is stored high
        // byte first as FD E8 and is followed by 64998 bytes of filler; 10 is stored as 00 0A and
        // followed by 8.
        const size_t length = marker == 0xFE ? 10 : 65000;
        segments.insert(segments.end(), {0xFF, marker, uint8_t(length >> 8), uint8_t(length)});
        segments.resize(segments.size() + length - 2, 0x5A);
    }
    // Goes in after the two bytes of the start-of-image marker, which must stay first. The three
    // segments add 65002 + 65002 + 12 = 130016 bytes.
    b.insert(b.begin() + 2, segments.begin(), segments.end());
}

// Large enough (600 x 400) that a header is a small part of the file.
const InfoCase kInfoCases[] = {
    {"Bmp24", ImageFormat::Bmp, 24, nullptr},
    {"BmpHeaderCut", ImageFormat::Bmp, 24, Keep<30>},
    {"Png8", ImageFormat::Png, 8, nullptr},
    {"PngBeforeHeader", ImageFormat::Png, 24, Keep<20>},
    {"PngPixelsCut", ImageFormat::Png, 24, Keep<4000>},
    {"Jpeg24", ImageFormat::Jpeg, 24, nullptr},
    {"JpegHeaderCut", ImageFormat::Jpeg, 24, Keep<100>},
    {"JpegScansCut", ImageFormat::Jpeg, 24, Keep<2000>},
    {"JpegLongSegments", ImageFormat::Jpeg, 8, LongSegments},
    {"JpegSegmentPastTheEnd", ImageFormat::Jpeg, 24,
     [](Bytes& b) {
         LongSegments(b);
         // The first long segment ends at byte 65004 and the second at 130006, so a file of 100000
         // bytes stops inside the second, whose stated length then runs past the end.
         b.resize(100000);
     }},
    {"Tiff24", ImageFormat::Tiff, 24, nullptr},
    {"TiffDirectoryCut", ImageFormat::Tiff, 24, Keep<100000>},
    {"TiffHeaderOnly", ImageFormat::Tiff, 8, Keep<8>},
    {"Gif4", ImageFormat::Gif, 4, nullptr},
    {"GifDataCut", ImageFormat::Gif, 8, Keep<3000>},
    {"Pcx24", ImageFormat::Pcx, 24, nullptr},
    {"PcxHeaderCut", ImageFormat::Pcx, 24, Keep<60>},
    {"Dcx8", ImageFormat::Dcx, 8, nullptr},
    {"DcxTableCut", ImageFormat::Dcx, 8, Keep<100>},
    {"DcxPageCut", ImageFormat::Dcx, 8, Keep<4200>},
    {"Tga32", ImageFormat::Tga, 32, nullptr},
    {"TgaHeaderCut", ImageFormat::Tga, 32, Keep<10>},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InfoCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const InfoCase& c, std::ostream* os) {
    *os << c.name;
}

class FileInfo : public testing::TestWithParam<InfoCase> {};

TEST_P(FileInfo, AnswersAsFromMemory) {
    const InfoCase& c = GetParam();
    Image image = MakeImage(c.bits, false, 600, 400);
    // Gives the formats that store a resolution a definite value to carry through the three reads.
    image.xDpi = image.yDpi = 150;
    Bytes file = Written(image, c.format);
    // Taken before the edit, to tell a shortened file from one that is whole or has grown.
    const size_t written = file.size();
    if (c.edit)
        c.edit(file);
    ImageInfo fromMemory, fromPath, fromFd;
    const ImageResult m = plat::ReadImageInfo(ImageSource::FromMemory(file.data(), file.size()), fromMemory);
    // Only a file at least as long as the one written must be readable. For a shorter one success
    // is left open, since a cut behind the header may not matter, and the answer from memory is
    // just the measure for the other two.
    if (file.size() >= written) {
        ASSERT_TRUE(m) << m.message;
        EXPECT_EQ(fromMemory.width, 600);
        EXPECT_EQ(fromMemory.format, c.format);
    }
    const OnDisk disk(file);
    const ImageResult p = plat::ReadImageInfo(ImageSource::FromPath(disk.path), fromPath);
    const ImageResult d =
        FromDescriptor(disk.prefixed, [&](const ImageSource& s) { return plat::ReadImageInfo(s, fromFd); });
    EXPECT_EQ(p.status, m.status) << p.message << " / " << m.message;
    EXPECT_EQ(d.status, m.status) << d.message << " / " << m.message;
    // The wording may differ between sources, so only the presence of a message is compared.
    EXPECT_EQ(p.message.empty(), m.message.empty());
    // The fields are compared only when both reads succeed; if just one does, the status check
    // above has already failed.
    if (m && p)
        ExpectSameInfo(fromPath, fromMemory, "path");
    if (m && d)
        ExpectSameInfo(fromFd, fromMemory, "descriptor");
}

INSTANTIATE_TEST_SUITE_P(Formats, FileInfo, testing::ValuesIn(kInfoCases), imagingtest::CaseName<InfoCase>);

// ---- TIFF tags and pages ----

ImageTag TagOf(uint16_t id, TagType type, const void* data, uint32_t count) {
    ImageTag tag{id, type, count, {}};
    const auto* p = static_cast<const uint8_t*>(data);
    tag.data.assign(p, p + count * plat::TagTypeSize(type));
    return tag;
}

// A 24-bit picture of 1200 x 900 (3 MiB of strips) with GeoTIFF-like tags:
// the writer puts the directory and the tags' values after the strips.
Bytes TaggedTiff(std::vector<ImageTag>& tags) {
    // 1200 x 900 x 3 is 3240000 bytes of pixels, which is what pushes the directory past the
    // 3000000 that a test below asserts.
    Image image = MakeImage(24, false, 1200, 900);
    const double scale[] = {30, 30, 0};
    const double tie[] = {0, 0, 0, 500000, 4000000, 0};
    const uint16_t keys[] = {1, 1, 0, 1, 1024, 0, 1, 1};
    const char text[] = "WGS 84|";
    // Listed by ascending id, the order TIFF asks of directory entries. The tests compare whole
    // vectors, so a different order here would count as a difference.
    tags = {TagOf(33550, TagType::Double, scale, 3), TagOf(33922, TagType::Double, tie, 6),
            TagOf(34735, TagType::Short, keys, 8), TagOf(34737, TagType::Ascii, text, sizeof text)};
    image.tags = tags;
    return Written(image, ImageFormat::Tiff);
}

uint32_t LE32(const Bytes& b, size_t at) {
    // The top byte is made unsigned before the shift, because a byte of 0x80 or more shifted by 24
    // does not fit a signed int. Nothing checks the range: `at + 3` must lie inside the file.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// The directory entry of `tag` in a little-endian TIFF's first directory.
size_t EntryOf(const Bytes& b, uint16_t tag) {
    // The header holds the directory's offset at byte 4. The directory is a two-byte count and
    // then entries of 12 bytes: id at 0, type at 2, count at 4, value or its offset at 8. The
    // third entry (i = 2) thus starts at ifd + 26.
    const size_t ifd = LE32(b, 4);
    const size_t n = b[ifd] | (b[ifd + 1] << 8);
    for (size_t i = 0; i < n; ++i)
        if ((b[ifd + 2 + 12 * i] | (b[ifd + 3 + 12 * i] << 8)) == tag)
            return ifd + 2 + 12 * i;
    // Records the failure but does not stop the caller, which goes on with offset 0.
    ADD_FAILURE() << "no tag " << tag;
    return 0;
}

// Keeps the image memory limit set for a test and puts the default back.
struct MemoryLimit {
    // Initialised before the constructor's body runs, so it holds the earlier limit and not the
    // new one. The destructor puts it back even when an ASSERT leaves the test early.
    const uint64_t before = plat::ImageMemoryLimit();
    explicit MemoryLimit(uint64_t bytes) { plat::SetImageMemoryLimit(bytes); }
    ~MemoryLimit() { plat::SetImageMemoryLimit(before); }
};

TEST(FileTags, ValuesPastTheStripsAreReadWithoutTheFile) {
    std::vector<ImageTag> written;
    // The file is made before the limit is lowered, so the limit bears on the reads alone.
    const Bytes file = TaggedTiff(written);
    ASSERT_GT(LE32(file, 4), 3000000u) << "the directory follows the strips";
    const OnDisk disk(file);
    // A file 48 times the memory limit: reading it whole would be refused.
    const MemoryLimit limit(64 << 10);
    std::vector<ImageTag> fromPath, fromFd;
    const ImageResult p = plat::ReadImageTags(ImageSource::FromPath(disk.path), 0, fromPath);
    ASSERT_TRUE(p) << p.message;
    EXPECT_EQ(fromPath, written);
    const ImageResult d = FromDescriptor(
        disk.prefixed, [&](const ImageSource& s) { return plat::ReadImageTags(s, 0, fromFd); });
    ASSERT_TRUE(d) << d.message;
    EXPECT_EQ(fromFd, written);
    // Pages count from 0 and this file has one directory, so page 1 is the first that does not
    // exist.
    EXPECT_EQ(plat::ReadImageTags(ImageSource::FromPath(disk.path), 1, fromPath).status,
              ImageStatus::PageNotFound);
}

struct TagDamage {
    const char* name;
    // Gets the intact file, as EntryOf must still find its way through the directory. A change to
    // byte 3 of a field hits its highest byte: the count 8 becomes 0x40000008, over 2 GiB of
    // shorts. A cut 40 bytes into the directory keeps the count, three entries and two bytes of
    // the fourth.
    void (*damage)(Bytes&);
};

// Directories and values that lie about where they are.
const TagDamage kTagDamages[] = {
    {"ValuePastTheEnd", [](Bytes& b) { b[EntryOf(b, 33922) + 8 + 3] = 0x7F; }},
    {"ValueRunsOverTheEnd",
     [](Bytes& b) {
         // Six doubles take 48 bytes and do not fit the entry's four-byte field, so that field
         // holds an offset to them.
         const size_t at = EntryOf(b, 33922) + 8;
         // The value starts 20 bytes before the end: its offset is valid, but 28 of its 48 bytes
         // lie outside the file.
         const auto end = static_cast<uint32_t>(b.size() - 20);
         for (int i = 0; i < 4; ++i)
             b[at + static_cast<size_t>(i)] = uint8_t(end >> (8 * i));
     }},
    {"HugeCount", [](Bytes& b) { b[EntryOf(b, 34735) + 4 + 3] = 0x40; }},
    {"CutInTheDirectory", [](Bytes& b) { b.resize(LE32(b, 4) + 40); }},
    {"CutInTheValues", [](Bytes& b) { b.resize(b.size() - 30); }},
    {"DirectoryPastTheEnd", [](Bytes& b) { b[7] = 0x7F; }},
};

void PrintTo(const TagDamage& c, std::ostream* os) {
    *os << c.name;
}

class DamagedTags : public testing::TestWithParam<TagDamage> {};

TEST_P(DamagedTags, FailOrDropTheTagAsFromMemory) {
    std::vector<ImageTag> written;
    Bytes file = TaggedTiff(written);
    GetParam().damage(file);
    std::vector<ImageTag> fromMemory, fromPath, fromFd;
    const ImageResult m =
        plat::ReadImageTags(ImageSource::FromMemory(file.data(), file.size()), 0, fromMemory);
    const OnDisk disk(file);
    const ImageResult p = plat::ReadImageTags(ImageSource::FromPath(disk.path), 0, fromPath);
    const ImageResult d = FromDescriptor(
        disk.prefixed, [&](const ImageSource& s) { return plat::ReadImageTags(s, 0, fromFd); });
    // Whether a damage fails the read or only loses a tag is left to the reader; the rule is that
    // the three sources agree.
    EXPECT_EQ(p.status, m.status) << p.message << " / " << m.message;
    EXPECT_EQ(d.status, m.status) << d.message << " / " << m.message;
    // Compared after a failed read too, so what a failure leaves in the vector must also be the
    // same for each source.
    EXPECT_EQ(fromPath, fromMemory);
    EXPECT_EQ(fromFd, fromMemory);
    // Without this, a damage that changed nothing the reader looks at would pass, since three
    // undamaged answers agree as well.
    EXPECT_NE(fromMemory, written) << "the damage shows";
    if (!m) {
        EXPECT_FALSE(m.message.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Tiff, DamagedTags, testing::ValuesIn(kTagDamages), imagingtest::CaseName<TagDamage>);

TEST(FileTags, OtherFormatsCarryNoneAndPagesAreCounted) {
    const Bytes png = Written(MakeImage(24, false), ImageFormat::Png);
    const OnDisk disk(png);
    std::vector<ImageTag> tags;
    const ImageResult r = plat::ReadImageTags(ImageSource::FromPath(disk.path), 0, tags);
    EXPECT_EQ(r.status, ImageStatus::NotHandled);
    EXPECT_NE(r.message.find("PNG"), std::string::npos) << r.message;

    // This fixture has two pages: page 1 is the last that can be read and page 2 the first that is
    // missing.
    const std::string pages = std::string(HV_TEST_DATA_DIR) + "/tiff_2pages.tif";
    EXPECT_TRUE(plat::ReadImageTags(ImageSource::FromPath(pages), 1, tags));
    EXPECT_EQ(plat::ReadImageTags(ImageSource::FromPath(pages), 2, tags).status, ImageStatus::PageNotFound);
    // An empty file is reported as short data, not as a format that is not handled.
    EXPECT_EQ(
        plat::ReadImageTags(ImageSource::FromPath(disk.dir.Write("empty", "").string()), 0, tags).status,
        ImageStatus::ShortData);
}

struct DescriptorPage {
    const char* name;
    ImageFormat format;
    // Passed to the writer whatever the format; the JPEG and PNG cases leave it at None.
    TiffCompression compression;
    int bits;
};

// The formats whose pages are decoded from a descriptor where the bytes lie.
const DescriptorPage kDescriptorPages[] = {
    {"TiffPlain24", ImageFormat::Tiff, TiffCompression::None, 24},
    {"TiffLzw8", ImageFormat::Tiff, TiffCompression::Lzw, 8},
    {"TiffJpeg24", ImageFormat::Tiff, TiffCompression::Jpeg, 24},
    {"TiffG4", ImageFormat::Tiff, TiffCompression::G4, 1},
    {"Jpeg24", ImageFormat::Jpeg, TiffCompression::None, 24},
    {"JpegGrey8", ImageFormat::Jpeg, TiffCompression::None, 8},
    {"Png24", ImageFormat::Png, TiffCompression::None, 24},
    {"Png8", ImageFormat::Png, TiffCompression::None, 8},
};

void PrintTo(const DescriptorPage& c, std::ostream* os) {
    *os << c.name;
}

class FromFile : public testing::TestWithParam<DescriptorPage> {};

TEST_P(FromFile, DecodesAsFromMemory) {
    const DescriptorPage& c = GetParam();
    const Bytes file = Written(MakeImage(c.bits, false, 700, 500), c.format, c.compression);
    Image fromMemory, fromPath, fromFd;
    // The memory decode is the measure for the rest, so it has to succeed first. Comparing with it
    // and not with the picture made above lets the lossy JPEG cases ask for exact equality.
    ASSERT_TRUE(plat::ReadImage(ImageSource::FromMemory(file.data(), file.size()), 0, fromMemory));
    const OnDisk disk(file);
    const ImageResult p = plat::ReadImage(ImageSource::FromPath(disk.path), 0, fromPath);
    ASSERT_TRUE(p) << p.message;
    const ImageResult d =
        FromDescriptor(disk.prefixed, [&](const ImageSource& s) { return plat::ReadImage(s, 0, fromFd); });
    ASSERT_TRUE(d) << d.message;
    for (const Image* back : {&fromPath, &fromFd}) {
        EXPECT_EQ(back->bitsPerPixel, fromMemory.bitsPerPixel);
        EXPECT_EQ(back->bits, fromMemory.bits);
        EXPECT_EQ(back->palette, fromMemory.palette);
    }
    // Cut in half (a TIFF loses the directory written after its strips, a
    // JPEG or PNG its last rows): the same answer from the file as from memory.
    const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2));
    const OnDisk cutDisk(cut);
    Image fromCutFile, fromCutMemory;
    const ImageResult cutFile = plat::ReadImage(ImageSource::FromPath(cutDisk.path), 0, fromCutFile);
    const ImageResult cutMemory =
        plat::ReadImage(ImageSource::FromMemory(cut.data(), cut.size()), 0, fromCutMemory);
    // Half a file may fail or give part of the picture, depending on the format. Either is
    // accepted if status and pixels match those from memory.
    EXPECT_EQ(cutFile.status, cutMemory.status);
    EXPECT_EQ(fromCutFile.bits, fromCutMemory.bits);
    Image none;
    EXPECT_EQ(plat::ReadImage(ImageSource::FromPath(disk.path), 1, none).status, ImageStatus::PageNotFound);
}

INSTANTIATE_TEST_SUITE_P(Formats, FromFile, testing::ValuesIn(kDescriptorPages),
                         imagingtest::CaseName<DescriptorPage>);

// ---- GIF pages ----

// An animated GIF of `frames` screen-sized images behind their graphic
// control extensions; frame k's top-left pixel holds index k % 3.
Bytes AnimatedGif(int frames) {
    // Header 6 bytes, screen descriptor 7 and 256 colours of 3 bytes make 781. This holds only for
    // files written with a full global colour table, hence the 8-bit pictures.
    constexpr size_t kScreen = 13 + 768; // header, screen and 256 colours
    std::vector<Bytes> distinct;
    for (int k = 0; k < 3; ++k) {
        Image image = MakeImage(8, false, 40, 30);
        image.Row(0)[0] = uint8_t(k);
        distinct.push_back(Written(image, ImageFormat::Gif));
    }
    // One header and colour table serve every frame, so the three pictures must share a palette;
    // they are made alike but for one pixel.
    Bytes file(distinct[0].begin(), distinct[0].begin() + kScreen);
    for (int k = 0; k < frames; ++k) {
        const Bytes& one = distinct[size_t(k % 3)];
        // Introducer and label, a block of four bytes (flags, a delay of 10 stored low byte first,
        // a transparent index) and the zero that ends the extension.
        file.insert(file.end(), {0x21, 0xF9, 4, 0, 10, 0, 0, 0});
        file.insert(file.end(), one.begin() + kScreen, one.end() - 1); // without the trailer
    }
    // A single trailer ends the whole animation; one left after a frame would end the count there.
    file.push_back(0x3B);
    return file;
}

TEST(GifPages, ManyFramesAreCountedAndALaterOneDecoded) {
    const Bytes file = AnimatedGif(250);
    const OnDisk disk(file);
    ImageInfo fromMemory, fromPath, fromFd;
    ASSERT_TRUE(plat::ReadImageInfo(ImageSource::FromMemory(file.data(), file.size()), fromMemory));
    ASSERT_TRUE(plat::ReadImageInfo(ImageSource::FromPath(disk.path), fromPath));
    ASSERT_TRUE(
        FromDescriptor(disk.prefixed, [&](const ImageSource& s) { return plat::ReadImageInfo(s, fromFd); }));
    EXPECT_EQ(fromMemory.pages, 250);
    ExpectSameInfo(fromPath, fromMemory, "path");
    ExpectSameInfo(fromFd, fromMemory, "descriptor");
    EXPECT_EQ(fromMemory.bitsPerPixel, 8);
    // These expect the pixels 1, 2 and 0, so each of the three pictures is met once, and 249 is
    // the last page.
    for (int page : {1, 248, 249}) {
        Image image;
        const ImageResult r = plat::ReadImage(ImageSource::FromPath(disk.path), page, image);
        ASSERT_TRUE(r) << r.message;
        EXPECT_EQ(image.Row(0)[0], page % 3) << page;
    }
    Image none;
    EXPECT_EQ(plat::ReadImage(ImageSource::FromPath(disk.path), 250, none).status, ImageStatus::PageNotFound);
}

// Cut anywhere after its screen, in an extension, a descriptor, a block's
// length or its data or before the trailer, the file is short data to the
// page count, from memory and from a descriptor alike.
TEST(GifPages, AFileCutAnywhereIsShortData) {
    const Bytes file = AnimatedGif(3);
    // Starts with nothing after the colour table and ends with only the trailer missing, so each
    // possible cut between is tried.
    for (size_t keep = 13 + 768; keep < file.size(); ++keep) {
        SCOPED_TRACE(testing::Message() << "cut to " << keep << " of " << file.size());
        const Bytes cut(file.begin(), file.begin() + std::ptrdiff_t(keep));
        ImageInfo info;
        const ImageResult m = plat::ReadImageInfo(ImageSource::FromMemory(cut.data(), cut.size()), info);
        // ASSERT stops at the first wrong cut, which the trace names, instead of repeating the
        // failure for each later length.
        ASSERT_EQ(m.status, ImageStatus::ShortData) << m.message;
        ASSERT_EQ(m.message, "the GIF data is cut short");
    }
    // A few cuts stand for the rest on disk: 30 bytes past the screen, the middle, the last
    // frame's closing zero block lost with the trailer, and the trailer alone.
    for (size_t keep : {size_t(13 + 768 + 30), file.size() / 2, file.size() - 2, file.size() - 1}) {
        const OnDisk disk(Bytes(file.begin(), file.begin() + std::ptrdiff_t(keep)));
        ImageInfo info;
        const ImageResult d =
            FromDescriptor(disk.prefixed, [&](const ImageSource& s) { return plat::ReadImageInfo(s, info); });
        EXPECT_EQ(d.status, ImageStatus::ShortData) << keep << ": " << d.message;
    }
}

} // namespace
