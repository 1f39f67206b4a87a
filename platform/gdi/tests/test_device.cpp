// Devices: printers and their pages, palettes, DCs over a caller's surface,
// and PNG pictures of what a DC holds.
#include "GdiTestUtil.h"

#include <platform/gdi/Capture.h>
#include <platform/imaging/Png.h>

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>

#include <filesystem>

namespace {

using namespace gditest;

// Registered printers and finished pages are held outside the fixture, so SetUp and TearDown both
// clear them to keep tests independent of their order.
class Printers : public ::testing::Test {
protected:
    void SetUp() override {
        PrinterConfig p;
        p.name = "Test Printer 600";
        p.dpiX = p.dpiY = 600;
        p.paperWidth = 300; // half an inch by a quarter: small pages
        p.paperHeight = 150;
        // The margins leave 300 - 20 - 20 = 260 by 150 - 10 - 10 = 130 printable pixels, the
        // HORZRES and VERTRES checked below.
        p.marginLeft = 20;
        p.marginTop = 10;
        p.marginRight = 20;
        p.marginBottom = 10;
        AddPrinter(p);
        // The result is dropped on purpose: taking the pages empties the store, so a test counts
        // just its own.
        TakePrintedPages();
    }
    void TearDown() override {
        RemoveAllPrinters();
        WritePrintedPagesTo("");
        TakePrintedPages();
    }
};

TEST_F(Printers, A600DpiPrinterGivesTwoPagesOfItsSize) {
    HDC dc = CreateDC(nullptr, "Test Printer 600", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 300);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 260);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 130);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 20);
    DOCINFO doc{sizeof(DOCINFO), "report", nullptr, nullptr, 0};
    EXPECT_GT(StartDoc(dc, &doc), 0);
    for (int page = 0; page < 2; ++page) {
        EXPECT_GT(StartPage(dc), 0);
        // Page 0 gets columns 0 to 9 and page 1 columns 0 to 10, so device column 10 tells the two
        // pages apart.
        RECT r{0, 0, 10 + page, 10};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EXPECT_GT(EndPage(dc), 0);
    }
    EXPECT_GT(EndDoc(dc), 0);
    auto pages = TakePrintedPages();
    ASSERT_EQ(pages.size(), 2u);
    for (const PrintedPage& p : pages) {
        EXPECT_EQ(p.width, 300);
        EXPECT_EQ(p.height, 150);
        EXPECT_EQ(p.document, "report");
        // Device (0, 0) is the printable area's corner.
        EXPECT_EQ(p.pixels[10 * 300 + 20], RGB(0, 0, 0));
        EXPECT_EQ(p.pixels[9 * 300 + 19], RGB(255, 255, 255));
    }
    EXPECT_EQ(pages[1].number, 2);
    // Paper column 30 is the left margin of 20 plus device column 10, black on the second page
    // alone.
    EXPECT_EQ(pages[1].pixels[10 * 300 + 30], RGB(0, 0, 0));
    EXPECT_EQ(pages[0].pixels[10 * 300 + 30], RGB(255, 255, 255));
    DeleteDC(dc);
    EXPECT_EQ(CreateDC(nullptr, "No Such Printer", nullptr, nullptr), nullptr);
}

TEST_F(Printers, PagesGoToTheHostsFolderAsPng) {
    testkit::TempDir dir;
    WritePrintedPagesTo(dir.Path().string());
    HDC dc = CreateDC(nullptr, "Test Printer 600", nullptr, nullptr);
    // The slash cannot stand in a file name; the page is looked for as a_b-1.png, the document
    // name with an underscore and then the page number.
    DOCINFO doc{sizeof(DOCINFO), "a/b", nullptr, nullptr, 0};
    StartDoc(dc, &doc);
    StartPage(dc);
    EndPage(dc);
    EndDoc(dc);
    DeleteDC(dc);
    // Pages written to a folder are not kept in memory as well.
    EXPECT_TRUE(TakePrintedPages().empty());
    RgbImage image;
    std::string error;
    ASSERT_TRUE(ReadPng((dir / "a_b-1.png").string(), image, error)) << error;
    EXPECT_EQ(image.width, 300);
}

// The screen settings are global. Each test here must create its DCs after SetUp has made the
// screen 8-bit, and TearDown restores the defaults that the true-colour test relies on.
class PaletteScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenConfig c;
        c.bitsPerPixel = 8;
        SetScreenConfig(c);
    }
    void TearDown() override { SetScreenConfig(ScreenConfig{}); }
};

// LOGPALETTE declares room for one entry, so a local struct with the same leading layout holds
// three. The caller owns the palette and deletes it.
HPALETTE ThreeColours() {
    struct {
        WORD version, count;
        PALETTEENTRY e[3];
    } lp{0x300, 3, {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}}};
    return CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
}

TEST_F(PaletteScreen, RealizeMapsEntriesAndKeepsTheStaticColours) {
    HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    HPALETTE pal = ThreeColours();
    SelectPalette(dc, pal, FALSE);
    EXPECT_EQ(RealizePalette(dc), 3u);
    PALETTEENTRY sys[256];
    ASSERT_EQ(GetSystemPaletteEntries(dc, 0, 256, sys), 256u);
    EXPECT_EQ(sys[0].peRed, 0);
    EXPECT_EQ(sys[255].peRed, 255);
    // Slots 7 and 249 lie in the first ten and last ten of the 256, which hold the static colours;
    // the three new entries have to go between them.
    EXPECT_EQ(sys[7].peRed, 192);
    EXPECT_EQ(sys[249].peRed, 255);
    EXPECT_EQ(sys[249].peGreen, 0);
    // A palette index draws its colour.
    HDC mem = CreateCompatibleDC(dc);
    // Made from the screen DC because a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would have no colours.
    HBITMAP bm = CreateCompatibleBitmap(dc, 2, 2);
    SelectObject(mem, bm);
    // PALETTEINDEX looks in the palette of the DC being drawn on, so the memory DC needs its own
    // selection.
    SelectPalette(mem, pal, FALSE);
    RealizePalette(mem);
    SetPixel(mem, 0, 0, PALETTEINDEX(1));
    EXPECT_EQ(GetPixel(mem, 0, 0), RGB(40, 50, 60));
    DeleteDC(mem);
    DeleteObject(bm);
    // The stock palette takes its place first, so that the palette is no longer selected anywhere
    // when it is deleted.
    SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    DeleteObject(pal);
    DeleteDC(dc);
}

TEST(Palette, RealizeAnswersZeroOnATrueColourScreen) {
    HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    HPALETTE pal = ThreeColours();
    SelectPalette(dc, pal, FALSE);
    EXPECT_EQ(RealizePalette(dc), 0u);
    // This searches the palette object itself, so it works though nothing was realized; the colour
    // is one step of red away from entry 1.
    EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(41, 50, 60)), 1u);
    SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    DeleteObject(pal);
    DeleteDC(dc);
}

TEST(SurfaceDc, DrawsAtItsOriginInsideItsVisibleRegion) {
    Canvas backing(10, 10);
    HRGN visible = CreateRectRgn(2, 2, 8, 8);
    HDC dc = CreateSurfaceDC(backing.bitmap, POINT{0, 0}, visible);
    EXPECT_EQ(dc, nullptr); // the bitmap is selected into the canvas DC
    // A bitmap can be in one DC at a time, so it has to leave the canvas DC before the next call
    // can succeed.
    SelectObject(backing.dc, backing.old);
    dc = CreateSurfaceDC(backing.bitmap, POINT{3, 4}, visible);
    ASSERT_NE(dc, nullptr);
    // Far larger than the surface, so the origin and the region alone bound the fill. The region
    // is in bitmap coordinates: columns 3 to 7 and rows 4 to 7 remain, 5 * 4 = 20 pixels.
    RECT r{0, 0, 100, 100};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    std::vector<COLORREF> px;
    SurfaceSize size;
    ASSERT_TRUE(ReadBitmap(backing.bitmap, px, size));
    int black = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            if (px[size_t(y * 10 + x)] == RGB(0, 0, 0)) {
                ++black;
                EXPECT_TRUE(x >= 3 && x < 8 && y >= 4 && y < 8) << x << "," << y;
            }
    EXPECT_EQ(black, 20);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0)); // device (0, 0) is bitmap (3, 4)
    // The capabilities are the screen's, not those of the 10-pixel bitmap.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1920);
    DeleteDC(dc);
    // Possible only once the surface DC is gone; it returns the canvas to the state it was built
    // in.
    SelectObject(backing.dc, backing.bitmap);
    DeleteObject(visible);
}

TEST(Capture, SavesTheSurfaceAsPng) {
    testkit::TempDir dir;
    Canvas c(5, 3, 4);
    SetPixel(c.dc, 1, 2, RGB(0, 0, 0));
    std::string error;
    ASSERT_TRUE(SaveDCAsPng(c.dc, (dir / "dc.png").string(), error)) << error;
    RgbImage image;
    ASSERT_TRUE(ReadPng((dir / "dc.png").string(), image, error)) << error;
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.At(1, 2)[0], 0);
    EXPECT_EQ(image.At(0, 0)[0], 255);
    // An information context has no surface to save, so the call must fail and leave no file
    // behind.
    HDC info = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_FALSE(SaveDCAsPng(info, (dir / "none.png").string(), error));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.png"));
    DeleteDC(info);
}

} // namespace
