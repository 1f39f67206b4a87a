/*
 * Checks how line, fill, font and marker bundles are built, merged, turned into text and back, and
 * applied to a drawing context. The fixture loads a small set of named colours, line styles and
 * fill patterns into the global tables, and tests pair those with empty local tables to see what
 * gets copied across. Most state checks read a context's getters after a bundle is set, with its
 * drawing handle sent to a recorder; the pixel tests extend the fixture with a memory bitmap and
 * count the colours that land in it.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WidgetryTest.h"
#include <platform/gdi/Capture.h>
#include <platform/gdi/Gdi.h>
#include <platform/mfc/AfxExcept.h>
#include <widgetry/Bundles.h>
#include <widgetry/HvcDC.h>

namespace {

using widgetry_test::kRecorder;
using widgetry_test::WidgetryHost;

class BundleTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.Started());
        // Entry order matters: tests address patterns by index, Checks as 0 and Diag as 1. The
        // error list is cleared afterwards so that ReportedIds holds what the test itself caused.
        ASSERT_TRUE(host.Init("[Colors]\nRed=255 0 0\nSky=135 206 250\n"
                              "[Line Styles]\nLong Dash=200 100\n"
                              "[Fill Patterns]\nChecks=55 aa 55 aa 55 aa 55 aa\nDiag=!1 1 2 0 0 250 250\n"));
        host.Caller().Errors().Clear();
    }
    // An HvcDC whose drawing handle goes to the recorder.
    void Record(hvc::HvcDC& dc) { dc.SetHGDC(host.T().CreateWindowGDC(nullptr, kRecorder, 0)); }
    WidgetryHost host;
    // Bound before SetUp loads the tables; being a reference, it still sees the loaded contents.
    hvc::HvcGlobals& g = hvc::Globals();
};

// With a palette set, each setter stores its colour with 0x80000000 added, so 0x0000FF reads back
// as 0x800000FF. The first fill colour, set without a palette, stays plain.
TEST_F(BundleTest, ColoursArePaletteRelativeWhileAPaletteIsSet) {
    hvc::HvcDC dc;
    Record(dc);
    dc.SetFillColor(0x0000FF);
    EXPECT_EQ(dc.GetFillColor(), 0x0000FFu);
    // The handle is a made-up number, which works while the setters merely test that one is
    // present.
    hvc::SetPalette(reinterpret_cast<plat::HPALETTE>(0x1234));
    for (auto set : {&hvc::HvcDC::SetLineColor, &hvc::HvcDC::SetLineBkColor, &hvc::HvcDC::SetFillColor,
                     &hvc::HvcDC::SetFillBkColor, &hvc::HvcDC::SetTextColor})
        (dc.*set)(0x0000FF);
    // Dropped before the getters run: the mark is put on when a colour is set and does not follow
    // the palette later. It also keeps the global palette from leaking into other tests.
    hvc::SetPalette(nullptr);
    EXPECT_EQ(dc.GetLineColor(), 0x800000FFu);
    EXPECT_EQ(dc.GetLineBkColor(), 0x800000FFu);
    EXPECT_EQ(dc.GetFillColor(), 0x800000FFu);
    EXPECT_EQ(dc.GetFillBkColor(), 0x800000FFu);
    EXPECT_EQ(dc.GetTextColor(), 0x800000FFu);
}

TEST_F(BundleTest, DeviceContextKindsOutsideOneToSixAreInternalErrors) {
    plat::HDC mem = plat::CreateCompatibleDC(nullptr);
    EXPECT_TRUE(widgetry_test::Raises<plat::CUserException>([&] { hvc::HvcDeviceDC(mem, 7, 0, 0); }));
    EXPECT_EQ(host.ReportedIds(), std::vector<uint16_t>{17836});
    // Here the kind, 1, is in range and the third argument, -1, is what gets refused. The reported
    // ids were compared before this call, so they cover the first failure alone.
    EXPECT_TRUE(widgetry_test::Raises<plat::CUserException>([&] { hvc::HvcDeviceDC(mem, 1, -1, 0); }));
    plat::DeleteDC(mem);
}

TEST_F(BundleTest, FontAttributesAndMarkers) {
    hvc::CFontTable fonts;
    hvc::FONTITEM song{"宋体", 0x0204, 0x31};
    fonts.Add(song, true);
    hvc::HvcDC dc;
    Record(dc);
    // The attributes hold 7 when flag 0x10 is set and 4 otherwise. In the alignment, the low two
    // bits pick the high byte (0, 1, 2, 3 give 1, 2, 3, 0) and the next two bits plus one form the
    // low byte. So 3 | 8 has low bits 3, giving 0, and next bits 2, giving 3: 0x003. Likewise 12
    // gives 1 and 4: 0x104.
    struct Case {
        unsigned flags;
        unsigned alignment;
        int attributes;
        int align;
    } cases[] = {
        {0x10, 0, 7 | 0x200, 0x101},  {0x20 | 0x40 | 0x80, 1, 4 | 0x10 | 0x40 | 0x20 | 0x200, 0x201},
        {0, 2 | 4, 4 | 0x200, 0x302}, {0, 3 | 8, 4 | 0x200, 0x003},
        {0, 12, 4 | 0x200, 0x104},
    };
    for (const Case& c : cases) {
        hvc::FONTBUNDLE b;
        hvc::InitFontBundle(b, 0, c.flags, 99.0, 0xFF);
        // The height argument wins over the bundle's own 99.0, which is there to show up if it
        // were used.
        hvc::SetFontAttributes(dc, b, fonts, 12.5, c.alignment);
        EXPECT_EQ(dc.GetTextAttributes(), c.attributes) << c.flags;
        EXPECT_EQ(dc.GetTextAlignment(), c.align) << c.alignment;
        EXPECT_DOUBLE_EQ(dc.GetTextHeight(), 12.5);
        EXPECT_EQ(dc.GetTextPitchAndFamily(), 0x31);
    }
    hvc::MARKERBUNDLE builtIn, glyph;
    // Set -1 is the built-in one and set 0 the first font. Index 0 of the former becomes marker
    // -1, index 3 of the latter becomes 35, which is 3 + 32. The size passed, 40, again replaces
    // the bundle's 5.
    hvc::InitMarkerBundle(builtIn, -1, 0, 5, 0);
    hvc::InitMarkerBundle(glyph, 0, 3, 5, 0);
    hvc::SetMarkerBundle(dc, builtIn, fonts, 40);
    EXPECT_EQ(dc.GetMarker(), -1);
    EXPECT_DOUBLE_EQ(dc.GetMarkerSize(), 40);
    hvc::SetMarkerBundle(dc, glyph, fonts, 40);
    EXPECT_EQ(dc.GetMarker(), 35);
    hvc::FONTBUNDLE bad;
    // Font index 4 does not exist in a table of one font, so applying the bundle raises.
    hvc::InitFontBundle(bad, 4, 0, 10, 0);
    EXPECT_TRUE(
        widgetry_test::Raises<plat::CUserException>([&] { hvc::SetFontAttributes(dc, bad, fonts, 10, 0); }));
}

TEST_F(BundleTest, BitmapItemsBecomeAnEightyByteBitmapRowsBottomUp) {
    hvc::HvcDC dc;
    Record(dc);
    const hvc::PATITEM& checks = g.fillPatternTable.GetAt(0);
    ASSERT_TRUE(dc.SetFillPattern(checks, 0x000000FF, 0x00FF0000, 2, 1.0f));
    EXPECT_EQ(dc.GetFillStyle(), 8);
    EXPECT_EQ(dc.GetFillBkMode(), 2);
    // 80 bytes are a 40-byte header, two 4-byte colours and eight rows of one byte, each padded to
    // four. The buffer is aligned because it is accessed as a BITMAPINFO.
    alignas(4) uint8_t dib[80] = {};
    ASSERT_EQ(dc.GetFillBitmap(*reinterpret_cast<plat::BITMAPINFO*>(dib)), 80u);
    plat::BITMAPINFOHEADER header;
    std::memcpy(&header, dib, sizeof header);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 8);
    EXPECT_EQ(header.biHeight, 8);
    EXPECT_EQ(header.biBitCount, 1);
    const uint8_t colours[8] = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0}; // fore red, back blue, as B G R 0
    EXPECT_EQ(0, std::memcmp(dib + 40, colours, 8));
    // Rows start at 48, after the header and colours. A positive height means bottom-up storage,
    // so row 7 of Checks (aa) comes first and row 0 (55) lies at 48 + 28.
    EXPECT_EQ(dib[48], 0xAA) << "the last row first";
    EXPECT_EQ(dib[48 + 4 * 7], 0x55) << "the first row at the top";

    hvc::FILLBUNDLE hatch, vector;
    hvc::InitFillBundle(hatch, 0xFF, 0xFF00, 1, -5, 1.0f);
    hvc::InitFillBundle(vector, 0xFF, 0xFF00, 1, 1, 2.0f);
    ASSERT_TRUE(hvc::SetFillBundle(dc, hatch, g.fillPatternTable));
    EXPECT_EQ(dc.GetFillStyle(), 5);
    ASSERT_TRUE(hvc::SetFillBundle(dc, vector, g.fillPatternTable));
    EXPECT_EQ(dc.GetFillStyle(), g.fillPatternTable.GetAt(1).GetImaStyle());
    EXPECT_DOUBLE_EQ(dc.GetFillVectorPatternScale(), 2.0);
}

TEST_F(BundleTest, ScreenScaleGrowsForStrokesBelowThreePixels) {
    hvc::HvcDC dc;
    Record(dc);
    hvc::SetDisplayLogPerInch(plat::CSize(96, 96));
    // One stroke from (10,20) to (11,20), one unit long. At 96 pixels per 1000 units it would
    // measure 0.096 pixels, so the pattern scale is raised by 3 / 0.096 until the stroke spans
    // three pixels, which makes the scale 3. The corner (10,20) then lies at (30,60), and the
    // origin moves back by that amount. The line scale keeps the plain 0.096.
    std::vector<int32_t> rec = {0, 0, 0, 250, 250, 1, 1, 2, 10, 20, 11, 20};
    rec[0] = int32_t(rec.size() * 4);
    hvc::CalcPatternBounds(*reinterpret_cast<ImaVectorPattern*>(rec.data()));
    hvc::PATITEM tiny("Tiny", *reinterpret_cast<ImaVectorPattern*>(rec.data()));
    hvc::SetScreenFillVectorPatternParams(dc, tiny, POINT{100, 50}, 1.0);
    EXPECT_NEAR(dc.GetFillVectorPatternScale(), 0.096 * 3 / 0.096, 1e-9);
    EXPECT_NEAR(dc.GetFillVectorLineScale(), 0.096, 1e-12);
    POINT origin{};
    dc.GetFillVectorPatternOrg(origin);
    EXPECT_EQ(origin.x, 100 - 30) << "the pattern's corner on the origin";
    EXPECT_EQ(origin.y, 50 - 60);
    // No segment of positive length: the plain screen scale.
    std::vector<int32_t> dot = {0, 0, 0, 250, 250, 1, 1, 1, 10, 20};
    dot[0] = int32_t(dot.size() * 4);
    hvc::PATITEM point("Point", *reinterpret_cast<ImaVectorPattern*>(dot.data()));
    hvc::SetScreenFillVectorPatternParams(dc, point, POINT{0, 0}, 2.0);
    EXPECT_NEAR(dc.GetFillVectorPatternScale(), 2 * 0.096, 1e-12);
}

TEST_F(BundleTest, ModifyCopiesTheMaskedFields) {
    hvc::FONTBUNDLE a, b;
    hvc::InitFontBundle(a, 0, 0x00, 10, 0);
    hvc::InitFontBundle(b, 3, 0xFF, 20, 5);
    hvc::FONTBUNDLE bold = a;
    // Mask bits are not flag bits: mask 0x04 carries flag 0x10 across, while mask 0x03 carries the
    // four low flags, 0x0F. The font index stays 0 because neither mask covers it.
    hvc::ModifyFontBundle(bold, 0x04, b);
    EXPECT_EQ(bold.flags, 0x10);
    hvc::FONTBUNDLE align = a;
    hvc::ModifyFontBundle(align, 0x03, b);
    EXPECT_EQ(align.flags, 0x0F);
    EXPECT_EQ(align.font, 0);
    hvc::FILLBUNDLE f, s;
    hvc::InitFillBundle(f, 1, 2, 1, -1, 1.0f);
    hvc::InitFillBundle(s, 9, 8, 2, 4, 3.0f);
    hvc::ModifyFillBundle(f, 0x08 | 0x10, s);
    EXPECT_EQ(f.foreColor, 1u);
    EXPECT_EQ(f.pattern, 4);
    EXPECT_FLOAT_EQ(f.scale, 3.0f);
}

TEST_F(BundleTest, TextFormsRoundTrip) {
    char text[hvc::kBundleTextSize];
    hvc::CFillPatternTable patterns;
    hvc::FILLBUNDLE fill, back;
    hvc::InitFillBundle(fill, 0xFF, 0xFACE87, 2, -4, 1.25f);
    hvc::FillBundleToAscii(patterns, fill, text);
    EXPECT_STREQ(text, "\"Red\" \"Sky\" \"Crosshatch\" 2 1.25 1");
    // The return value is the number of characters read, here the whole text; 0 means failure.
    EXPECT_EQ(hvc::AsciiToFillBundle(patterns, text, back), int(std::strlen(text)));
    EXPECT_EQ(0, std::memcmp(&fill, &back, sizeof fill));

    // The older five-field form: scale 1, the pattern found among all kinds,
    // here copied from the global table.
    hvc::FILLBUNDLE old;
    // "R1 G2 B3" spells a colour directly, with red in the low byte: 0x030201. Names match
    // regardless of case, so "diag" finds Diag. It is entry 1 globally but becomes entry 0 of the
    // local table, and the bundle refers to the local index.
    ASSERT_GT(hvc::AsciiToFillBundle(patterns, "\"R1 G2 B3\" \"Red\" \"diag\" 1 7", old), 0);
    EXPECT_FLOAT_EQ(old.scale, 1.0f);
    EXPECT_EQ(old.foreColor, 0x030201u);
    ASSERT_EQ(patterns.GetCount(0), 1);
    EXPECT_EQ(old.pattern, 0);
    EXPECT_EQ(patterns.GetType(0), -2000);

    hvc::CLineStyleTable lines;
    hvc::LINEBUNDLE line;
    ASSERT_GT(hvc::AsciiToLineBundle(lines, "\"Sky\" \"long dash\" 15", line), 0);
    // Custom styles count from 1000, so 1000 is the local table's first entry. Writing the bundle
    // back uses the stored spelling, "Long Dash", not the one typed.
    EXPECT_EQ(line.style, 1000) << "copied from the global table";
    EXPECT_EQ(lines.GetImaStyle(0), g.lineStyleTable.GetImaStyle(0));
    hvc::LineBundleToAscii(lines, line, text);
    EXPECT_STREQ(text, "\"Sky\" \"Long Dash\" 15");

    hvc::CFontTable fonts;
    hvc::MARKERBUNDLE marker;
    ASSERT_TRUE(hvc::AsciiToMarkerBundle(fonts, "\"默认符号\" \"Red\" 3 0.5", marker));
    EXPECT_EQ(marker.symbolSet, -1);
    hvc::MarkerBundleToAscii(fonts, marker, text);
    EXPECT_STREQ(text, "\"默认符号\" \"Red\" 3 0.5");
    hvc::FONTBUNDLE font;
    ASSERT_TRUE(hvc::AsciiToFontBundle(fonts, "\"Arial\" \"Red\" 17 12.5", font));
    EXPECT_EQ(font.font, 0);
    EXPECT_EQ(font.flags, 17);
    hvc::FontBundleToAscii(fonts, font, text);
    EXPECT_STREQ(text, "\"Arial\" \"Red\" 17 12.5");
}

TEST_F(BundleTest, NamesAtTheirFieldWidthsReadLongerOnesFail) {
    std::string name31(31, 'c'), name32(32, 'c');
    hvc::COLORITEM c{};
    // 31 characters and the terminating zero fill the 32-byte copy exactly.
    std::memcpy(c.name, name31.c_str(), 32);
    c.rgb = 0x123456;
    g.colorTable.Add(c, true);
    hvc::CLineStyleTable lines;
    hvc::LINEBUNDLE b, keep;
    hvc::InitLineBundle(b, 0x123456, 2, 7);
    keep = b;
    char text[hvc::kBundleTextSize];
    hvc::LineBundleToAscii(lines, b, text);
    EXPECT_NE(std::string(text).find(name31), std::string::npos);
    hvc::LINEBUNDLE back{};
    ASSERT_GT(hvc::AsciiToLineBundle(lines, text, back), 0);
    EXPECT_EQ(back.color, 0x123456u);
    // One character more than the longest colour name that fits; the reader must return 0 without
    // having written to the bundle.
    std::string tooLong = "\"" + name32 + "\" \"Internal Dot\" 7";
    EXPECT_EQ(hvc::AsciiToLineBundle(lines, tooLong.c_str(), b), 0);
    EXPECT_EQ(0, std::memcmp(&b, &keep, sizeof b)) << "unchanged";
    hvc::CFillPatternTable patterns;
    hvc::FILLBUNDLE f{};
    std::string longPattern = "\"Red\" \"Red\" \"" + std::string(30, 'p') + "\" 1 1 0";
    EXPECT_EQ(hvc::AsciiToFillBundle(patterns, longPattern.c_str(), f), 0);
    EXPECT_EQ(hvc::AsciiToFillBundle(patterns, "\"Red\" \"Nope\" \"无\" 1 1 0", f), 0);
}

// A number too large for a double is no number: the text form would write
// it as "inf", which does not read.
TEST_F(BundleTest, NumbersBeyondADoubleFailAndLeaveTheBundle) {
    hvc::CFontTable fonts;
    hvc::MARKERBUNDLE marker{}, keepMarker{};
    // A double ends near 1.8e308. The bundle is compared with a zeroed twin because a failed read
    // may not leave some fields filled in.
    EXPECT_FALSE(hvc::AsciiToMarkerBundle(fonts, "\"默认符号\" \"Red\" 3 1E1100", marker));
    EXPECT_EQ(0, std::memcmp(&marker, &keepMarker, sizeof marker));
    hvc::FONTBUNDLE font{}, keepFont{};
    EXPECT_FALSE(hvc::AsciiToFontBundle(fonts, "\"Arial\" \"Red\" 17 -1e400", font));
    EXPECT_EQ(0, std::memcmp(&font, &keepFont, sizeof font));
    hvc::CFillPatternTable patterns;
    hvc::FILLBUNDLE fill{};
    // No infinite scale: the text reads as the older form, scale 1.
    ASSERT_GT(hvc::AsciiToFillBundle(patterns, "\"Red\" \"Sky\" \"Crosshatch\" 2 9e999 1", fill), 0);
    EXPECT_FLOAT_EQ(fill.scale, 1.0f);
}

// Draws bundles through an HvcDeviceDC into a memory bitmap.
class PixelTest : public BundleTest {
protected:
    void SetUp() override {
        BundleTest::SetUp();
        mem = plat::CreateCompatibleDC(nullptr);
        plat::BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kSize;
        info.bmiHeader.biHeight = kSize;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap = plat::CreateDIBSection(mem, &info, plat::DIB_RGB_COLORS, &bits, nullptr, 0);
        // The previous bitmap is kept because TearDown must select it back before deleting ours: a
        // bitmap still selected into a context cannot be deleted.
        old = plat::SelectObject(mem, bitmap);
        RECT all{0, 0, kSize, kSize};
        plat::FillRect(mem, &all, static_cast<plat::HBRUSH>(plat::GetStockObject(plat::WHITE_BRUSH)));
    }
    void TearDown() override {
        plat::SelectObject(mem, old);
        plat::DeleteObject(bitmap);
        plat::DeleteDC(mem);
    }
    static constexpr int kSize = 64;
    plat::HDC mem = nullptr;
    plat::HBITMAP bitmap = nullptr;
    plat::HGDIOBJ old = nullptr;
};

TEST_F(PixelTest, ABitmapFillDrawsItsRowsInTheTwoColours) {
    {
        hvc::HvcDeviceDC dc(mem, 4, 0, 0);
        ASSERT_NE(dc.GetHGDC(), nullptr);
        hvc::FILLBUNDLE b;
        hvc::InitFillBundle(b, 0x0000FF, 0xFF0000, 2, 0, 1.0f);
        ASSERT_TRUE(hvc::SetFillBundle(dc, b, g.fillPatternTable));
        // Style 5 draws no outline, so the edge adds no third colour.
        dc.SetLineStyle(5);
        dc.Rectangle(0, 0, kSize, kSize);
    }
    std::string error;
    plat::SaveDCAsPng(mem, testing::TempDir() + "widgetry_checks.png", error);
    int red = 0, blue = 0;
    // The 32 by 32 area is a whole number of 8 by 8 tiles, 1024 pixels in all, so each colour gets
    // exactly 512 wherever the pattern starts.
    for (int y = 8; y < 40; ++y)
        for (int x = 8; x < 40; ++x) {
            uint32_t c = plat::GetPixel(mem, x, y);
            red += c == 0x0000FF;
            blue += c == 0xFF0000;
        }
    EXPECT_EQ(red, 512) << "0x55 and 0xAA rows: half the pixels clear";
    EXPECT_EQ(blue, 512);
    // Neighbours along a row alternate.
    EXPECT_NE(plat::GetPixel(mem, 20, 20), plat::GetPixel(mem, 21, 20));
    EXPECT_NE(plat::GetPixel(mem, 20, 20), plat::GetPixel(mem, 20, 21));
}

TEST_F(PixelTest, SwatchesOfStockAndBitmapPatterns) {
    RECT left{0, 0, 32, 32}, right{32, 0, 64, 32};
    hvc::DrawFillPattern(mem, g.fillPatternTable, -2, 0x00FF00, 0xFFFFFF, left);
    hvc::DrawFillPattern(mem, g.fillPatternTable, 0, 0x000000, 0xFFFFFF, right);
    EXPECT_EQ(plat::GetPixel(mem, 10, 10), 0x00FF00u);
    int black = 0;
    for (int x = 32; x < 64; ++x)
        black += plat::GetPixel(mem, x, 5) == 0;
    EXPECT_EQ(black, 16);
    // Both colours are black, so a fill drawn by mistake would replace the white background.
    hvc::DrawFillPattern(mem, g.fillPatternTable, -1, 0, 0, RECT{0, 40, 64, 64});
    EXPECT_EQ(plat::GetPixel(mem, 10, 50), 0xFFFFFFu) << "no fill draws nothing";
}

} // namespace
