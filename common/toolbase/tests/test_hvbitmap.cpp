/*
 * Checks HVBitmap from creation to drawing: sharing, moving between objects and DIBs, locking,
 * files, and the codes returned on failure. Most tests fill a bitmap with a pattern whose colour
 * can be computed for any pixel, run one operation, and compare pixels, share counts or live image
 * counts with what the pattern and the ownership rules predict. The caller_ fixture member
 * supplies the folder for files and the record of reported errors, which a test clears before it
 * counts the reports of one call.
 */
#include "BitKit.h"
#include "BitmapTestKit.h"

#include <toolbase/Bitmap.h>
#include <toolbase/Dib.h>

#include <testkit/ToolbaseHost.h>

#include <platform/base/GlobalMemory.h>
#include <platform/gdi/Gdi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace bitmaptest;

class HVBitmapTest : public ::testing::Test {
protected:
    // A bitmap of the test pattern.
    static void Fill(HVBitmap& b, int width, int height, int bits) {
        // Up to 8 bits a pixel is an index and needs a palette; deeper images get an empty vector,
        // passed on as null. A failed Create ends Fill only, and the calling test runs on.
        std::vector<plat::RGBQUAD> palette = bits <= 8 ? PatternPalette(bits) : std::vector<plat::RGBQUAD>();
        ASSERT_EQ(b.Create(width, height, bits, palette.empty() ? nullptr : palette.data()), HVBitLib::BL_OK);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                b.SetPixelColor(x, y, PatternColour(bits, x, y));
    }

    testkit::CallerInstanceFixture caller_;
};

TEST_F(HVBitmapTest, SharedImageCannotChangeUntilTheOtherGoes) {
    HVBitmap a;
    Fill(a, 6, 4, 24);
    {
        HVBitmap b;
        ASSERT_EQ(b.CreateBySharing(a), HVBitLib::BL_OK);
        // While two objects share the image, neither may resize it, whichever of them created it.
        // The end of b's scope gives its share back, and the same call on a then succeeds.
        EXPECT_EQ(a.ChangeSize(3, 2, HVBitLib::RESIZE_NEAREST), HVBitLib::BL_INTERNAL);
        EXPECT_EQ(b.ChangeSize(3, 2, HVBitLib::RESIZE_NEAREST), HVBitLib::BL_INTERNAL);
    }
    EXPECT_EQ(a.ChangeSize(3, 2, HVBitLib::RESIZE_NEAREST), HVBitLib::BL_OK);
}

TEST_F(HVBitmapTest, CopiesShareAndFreeOnce) {
    // The handle is kept outside the scope so that its count can still be asked for after the
    // three objects are gone.
    HVBitLib::HIMAGE handle = 0;
    {
        HVBitmap a;
        Fill(a, 2, 2, 8);
        handle = a.GetHandle();
        HVBitmap b(a);
        HVBitmap c;
        c = b;
        // One share each for the original, the copy-constructed object and the assigned one.
        EXPECT_EQ(HVBitLib::GetShareCount(handle), 3);
    }
    EXPECT_EQ(HVBitLib::GetShareCount(handle), 0);
}

TEST_F(HVBitmapTest, ChangeFromItselfKeepsTheImage) {
    HVBitmap a;
    Fill(a, 2, 2, 24);
    // The source gives up its image in this call, so an object given itself must refuse and keep
    // what it has.
    EXPECT_EQ(a.ChangeFromHVBitmap(a), HVBitLib::BL_INTERNAL);
    EXPECT_TRUE(a.HasImage());
    HVBitmap b;
    EXPECT_EQ(b.ChangeFromHVBitmap(a), HVBitLib::BL_OK);
    EXPECT_TRUE(b.HasImage());
    EXPECT_FALSE(a.HasImage());
    // Each object's library part counts its own live images, so a move has to lower one count and
    // raise the other.
    EXPECT_EQ(b.GetLib().GetLiveImageCount(), 1);
    EXPECT_EQ(a.GetLib().GetLiveImageCount(), 0) << "the image moved from a's count to b's";
}

TEST_F(HVBitmapTest, MissingFileIsOneReportAndNoImage) {
    HVBitmap a;
    Fill(a, 2, 2, 24);
    caller_.Errors().Clear();
    EXPECT_EQ(a.LoadFromFile((caller_.Dir().Path() / "missing.png").c_str(), 1), HVBitLib::BL_OPEN_FAILED);
    EXPECT_EQ(caller_.Errors().Calls().size(), 1u);
    // The old image is gone even though the load failed; callers cannot fall back on it.
    EXPECT_FALSE(a.HasImage());
}

TEST_F(HVBitmapTest, DibLeavesTheObject) {
    HVBitmap a;
    EXPECT_EQ(a.ChangeToDIB(), nullptr);
    Fill(a, 3, 2, 24);
    void* dib = a.ChangeToDIB();
    ASSERT_NE(dib, nullptr);
    HVBitLib::_HVBITMAPINFO info{};
    // The image left with the DIB, so a now answers like an object that never had one.
    EXPECT_EQ(a.GetBitmapInfo(info), HVBitLib::BL_INTERNAL);
    HVBitmap b;
    ASSERT_EQ(b.ChangeFromDIB(dib), HVBitLib::BL_OK);
    // (2, 1) is the last pixel of the 3 by 2 image, so a wrong row order or row length would show
    // here.
    EXPECT_EQ(b.GetPixelColor(2, 1), PatternColour(24, 2, 1));
}

TEST_F(HVBitmapTest, LockImageGivesThePackedDib) {
    HVBitmap a;
    Fill(a, 5, 3, 8);
    const plat::BITMAPINFOHEADER* h = a.LockImage();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->biWidth, 5);
    EXPECT_EQ(h->biBitCount, 8);
    // Locks are counted: a second lock gives the same pointer, and each lock needs its own unlock.
    const plat::BITMAPINFOHEADER* again = a.LockImage();
    EXPECT_EQ(again, h);
    EXPECT_EQ(a.UnlockImage(), HVBitLib::BL_OK);
    EXPECT_EQ(a.UnlockImage(), HVBitLib::BL_OK);
    EXPECT_EQ(a.UnlockImage(), HVBitLib::BL_INTERNAL) << "one unlock too many";
    // The DIB form turns back into the decoded form when processed.
    EXPECT_EQ(a.ChangeSize(10, 6, HVBitLib::RESIZE_NEAREST), HVBitLib::BL_OK);
    // The size doubled from 5 by 3 to 10 by 6, so the nearest source of (9, 5) is (9 / 2, 5 / 2) =
    // (4, 2).
    EXPECT_EQ(a.GetPixelColor(9, 5), PatternColour(8, 4, 2));
}

// Loaded for the lock, an image is decoded straight into the packed DIB
// (16 bits and more; indexed images as before) and is the same DIB, and the
// same file saved again, as one loaded and then locked.
TEST_F(HVBitmapTest, LoadDIBFromFileLocksAsLoadFromFileDoes) {
    struct Case {
        const char* file;
        HVBitLib::FORMAT_TYPE format;
        int bits;
        bool packed; // held as the DIB before the first lock
    };
    const Case cases[] = {
        {"a.tif", HVBitLib::FORMAT_TIF, 24, true}, {"b.tif", HVBitLib::FORMAT_TIF, 32, true},
        {"c.png", HVBitLib::FORMAT_PNG, 24, true}, {"d.bmp", HVBitLib::FORMAT_BMP, 24, true},
        {"e.tif", HVBitLib::FORMAT_TIF, 8, false}, {"f.gif", HVBitLib::FORMAT_GIF, 8, false},
        {"g.pcx", HVBitLib::FORMAT_PCX, 1, false},
    };
    // Copies header, colour table and pixels as one run, relying on biClrUsed and biSizeImage
    // being filled in. For 7 by 5 at 24 bits a row of 21 bytes is padded to 24, so the pixels take
    // 120 bytes. A failed lock gives an empty vector.
    const auto dibBytes = [](HVBitmap& b) {
        const plat::BITMAPINFOHEADER* h = b.LockImage();
        std::vector<uint8_t> bytes;
        if (h != nullptr) {
            const size_t size = h->biSize + 4 * h->biClrUsed + h->biSizeImage;
            bytes.assign(reinterpret_cast<const uint8_t*>(h), reinterpret_cast<const uint8_t*>(h) + size);
            b.UnlockImage();
        }
        return bytes;
    };
    const auto fileBytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (caller_.Dir().Path() / c.file).string();
        HVBitmap a;
        Fill(a, 7, 5, c.bits);
        ASSERT_EQ(a.SaveToFile(path.c_str(), c.format, -1, nullptr), HVBitLib::BL_OK);
        HVBitmap loaded, packed;
        ASSERT_EQ(loaded.LoadFromFile(path.c_str(), 1), HVBitLib::BL_OK);
        ASSERT_EQ(packed.LoadDIBFromFile(path.c_str(), 1), HVBitLib::BL_OK);
        // This must come before dibBytes, because locking would itself bring the image into DIB
        // form and hide the difference.
        EXPECT_EQ(toolbase::bitkit::Lookup(packed.GetHandle())->dib != nullptr, c.packed);
        const std::vector<uint8_t> want = dibBytes(loaded);
        // Without this check two failed locks would compare as equal.
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(dibBytes(packed), want);
        // Both objects have been locked by now, so the two saves start from the same state and
        // must match byte for byte.
        const std::string again = path + ".again.tif", reference = path + ".reference.tif";
        ASSERT_EQ(packed.SaveToFile(again.c_str(), HVBitLib::FORMAT_TIF, -1, nullptr), HVBitLib::BL_OK);
        ASSERT_EQ(loaded.SaveToFile(reference.c_str(), HVBitLib::FORMAT_TIF, -1, nullptr), HVBitLib::BL_OK);
        EXPECT_EQ(fileBytes(again), fileBytes(reference));
        // Pages count from 1 and these files hold one page. The failed load also drops the image
        // held before.
        EXPECT_EQ(packed.LoadDIBFromFile(path.c_str(), 2), HVBitLib::BL_PAGE_NOT_FOUND);
        EXPECT_FALSE(packed.HasImage());
    }
    // Forgets what the failed page loads in the loop reported, so that the count below belongs to
    // the missing file alone.
    caller_.Errors().Clear();
    HVBitmap missing;
    EXPECT_EQ(missing.LoadDIBFromFile((caller_.Dir().Path() / "missing.tif").c_str(), 1),
              HVBitLib::BL_OPEN_FAILED);
    EXPECT_EQ(caller_.Errors().Calls().size(), 1u);
    EXPECT_EQ(missing.GetLib().GetLiveImageCount(), 0);
}

TEST_F(HVBitmapTest, SaveToFileCutsTheQuality) {
    HVBitmap a;
    Fill(a, 8, 8, 24);
    const std::string path = (caller_.Dir().Path() / "q.jpg").string();
    EXPECT_EQ(a.SaveToFile(path.c_str(), HVBitLib::FORMAT_JPG, 400, nullptr), HVBitLib::BL_OK);
    // The 400 passed in is cut to the top of the range, and the cut value stays set in the object.
    EXPECT_EQ(a.GetLib().GetCompressionQuality(), 100);
    HVBitmap b;
    EXPECT_EQ(b.LoadFromFile(path.c_str(), 1), HVBitLib::BL_OK);
}

TEST_F(HVBitmapTest, DrawOnDCStretchesAndClips) {
    HVBitmap a;
    ASSERT_EQ(a.Create(2, 2, 24, nullptr), HVBitLib::BL_OK);
    a.SetPixelColor(0, 0, Rgb(255, 0, 0));
    a.SetPixelColor(1, 0, Rgb(0, 255, 0));
    a.SetPixelColor(0, 1, Rgb(0, 0, 255));
    a.SetPixelColor(1, 1, Rgb(255, 255, 255));
    GDibSection section;
    // A 24-bit row of 4 pixels takes 12 bytes, already a multiple of 4, so the rows have no
    // padding.
    section.Create(4, 4, 24, plat::DIB_RGB_COLORS);
    const RECT source{0, 0, 2, 2}, destination{0, 0, 4, 4};
    ASSERT_EQ(a.DrawOnDC(section.GetDC(), HVBitLib::DC_DEVICE, nullptr, 0, &source, nullptr, &destination,
                         nullptr, plat::SRCCOPY),
              HVBitLib::BL_OK);
    const auto* bits = static_cast<const uint8_t*>(section.GetBits());
    auto at = [&](int x, int y) { // the section's rows run bottom-up
        // Row 0 is stored last: (3, 0) starts at 3 * 12 + 3 * 3 = 45. The bytes of a pixel run
        // blue, green, red.
        const uint8_t* p = bits + (3 - y) * 12 + 3 * x;
        return Rgb(p[2], p[1], p[0]);
    };
    // Each source pixel becomes a 2 by 2 block, so the four corners show the four colours, the
    // right way up.
    EXPECT_EQ(at(0, 0), Rgb(255, 0, 0));
    EXPECT_EQ(at(3, 0), Rgb(0, 255, 0));
    EXPECT_EQ(at(1, 3), Rgb(0, 0, 255));
    EXPECT_EQ(at(3, 3), Rgb(255, 255, 255));
    // Only the top-left source pixel, into the top-left destination quarter.
    HVBitmap black;
    // Drawing a new, unfilled bitmap first turns the section black, so colours left from the
    // stretch above cannot satisfy the checks below.
    black.Create(2, 2, 24, nullptr);
    black.DrawOnDC(section.GetDC(), HVBitLib::DC_DEVICE, nullptr, 0, &source, nullptr, &destination, nullptr,
                   plat::SRCCOPY);
    // The clip limits what is drawn but not the scale: source pixel (0, 0) still covers columns
    // and rows 0 to 1, so (1, 1) is red and (2, 2) stays black.
    const RECT sourceClip{0, 0, 1, 1};
    ASSERT_EQ(a.DrawOnDC(section.GetDC(), HVBitLib::DC_DEVICE, nullptr, 0, &source, &sourceClip, &destination,
                         nullptr, plat::SRCCOPY),
              HVBitLib::BL_OK);
    EXPECT_EQ(at(1, 1), Rgb(255, 0, 0));
    EXPECT_EQ(at(2, 2), Rgb(0, 0, 0));
}

// A palette is for a device of few colours: a 24-bit device gets the
// image's own colours, not the nearest of the palette's.
TEST_F(HVBitmapTest, DrawOnDCWithAPaletteKeepsTheColoursOfADeepDevice) {
    HVBitmap a;
    ASSERT_EQ(a.Create(2, 1, 24, nullptr), HVBitLib::BL_OK);
    a.SetPixelColor(0, 0, Rgb(200, 40, 90));
    a.SetPixelColor(1, 0, Rgb(30, 30, 30));
    plat::RGBQUAD blackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    // With dithering off, a wrongly applied palette would turn both pixels into plain black or
    // white, which the comparison catches.
    a.GetLib().SetDitherType(HVBitLib::DITHER_NONE);
    GDibSection section;
    section.Create(2, 1, 24, plat::DIB_RGB_COLORS);
    const RECT source{0, 0, 2, 1}, destination{0, 0, 2, 1};
    ASSERT_EQ(a.DrawOnDC(section.GetDC(), HVBitLib::DC_DEVICE, blackWhite, 2, &source, nullptr, &destination,
                         nullptr, plat::SRCCOPY),
              HVBitLib::BL_OK);
    const auto* bits = static_cast<const uint8_t*>(section.GetBits());
    EXPECT_EQ(Rgb(bits[2], bits[1], bits[0]), Rgb(200, 40, 90));
    EXPECT_EQ(Rgb(bits[5], bits[4], bits[3]), Rgb(30, 30, 30));
}

TEST_F(HVBitmapTest, OperationsWithoutAnImageAreInternal) {
    HVBitmap a;
    EXPECT_EQ(a.GrayScale(8), HVBitLib::BL_INTERNAL);
    // The error code comes back in place of a colour, so the value alone does not tell a failure
    // from a pixel.
    EXPECT_EQ(a.GetPixelColor(0, 0), static_cast<uint32_t>(HVBitLib::BL_INTERNAL));
    EXPECT_EQ(a.CreateDIB(), nullptr);
    // One report for each of the three refused calls.
    EXPECT_EQ(caller_.Errors().Calls().size(), 3u);
}
