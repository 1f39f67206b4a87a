// The test font: metrics and advances as fixed fractions of the em, box
// glyphs where the pen puts them, turned with the escapement.
#include "text/FontEngine.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using plat::gdi::FontRequest;
using plat::gdi::ResolveFont;
using plat::gdi::TextMask;

// Pins down what the test font reports and draws, so that tests built on it can rely on exact
// numbers. A request made here goes through ResolveFont, and the font that comes back is asked for
// metrics, for advances per byte, or for a rendered mask whose position is relative to the
// reference point on the baseline. Picture turns such a mask into rows of text for comparison. The
// last tests cover refused renderings and the ways of choosing this font.
FontRequest TestRequest(int32_t height) {
    FontRequest r;
    r.lfHeight = height;
    r.faceName = "HV Test";
    return r;
}

// The height goes into lfHeight: negative is the em, positive the whole cell, 0 the default size.
// A width of 0 keeps the natural widths; any other becomes the average width, and the maximum is
// twice that.
struct MetricsCase {
    const char* name;
    int32_t height;
    int32_t width;
    int32_t ascent, descent, aveWidth, maxWidth;
};

class TestFontMetrics : public testing::TestWithParam<MetricsCase> {};

TEST_P(TestFontMetrics, FollowTheHeightRule) {
    const MetricsCase& c = GetParam();
    FontRequest r = TestRequest(c.height);
    r.lfWidth = c.width;
    const auto font = ResolveFont(r, 96);
    ASSERT_TRUE(font->IsTestFont());
    const auto& m = font->Metrics();
    EXPECT_EQ(m.tmAscent, c.ascent);
    EXPECT_EQ(m.tmDescent, c.descent);
    EXPECT_EQ(m.tmHeight, c.ascent + c.descent);
    // The ascent equals the em here, so the internal leading, cell height less em, is the descent:
    // 20 - 16 = 4.
    EXPECT_EQ(m.tmInternalLeading, c.descent);
    EXPECT_EQ(m.tmExternalLeading, 0);
    EXPECT_EQ(m.tmAveCharWidth, c.aveWidth);
    EXPECT_EQ(m.tmMaxCharWidth, c.maxWidth);
    EXPECT_EQ(font->CharWidth(U'x'), c.aveWidth);
    EXPECT_EQ(font->CharWidth(U'中'), c.maxWidth);
}

// An em of 16 and a cell of 20 give the same font. The descent is a quarter of the em rounded down
// (13 gives 3, 1 gives 0), and the average width half of it rounded up (13 gives 7). INT32_MIN
// cannot be negated in 32 bits; its case expects an em held at 16384.
INSTANTIATE_TEST_SUITE_P(
    Heights, TestFontMetrics,
    testing::Values(MetricsCase{"em16", -16, 0, 16, 4, 8, 16}, MetricsCase{"cell20", 20, 0, 16, 4, 8, 16},
                    MetricsCase{"em13", -13, 0, 13, 3, 7, 14}, MetricsCase{"cell1", 1, 0, 1, 0, 1, 2},
                    MetricsCase{"default96dpi", 0, 0, 16, 4, 8, 16},
                    MetricsCase{"width5", -16, 5, 16, 4, 5, 10},
                    MetricsCase{"mostNegative", INT32_MIN, 0, 16384, 4096, 8192, 16384}),
    [](const testing::TestParamInfo<MetricsCase>& info) { return std::string(info.param.name); });

TEST(TestFont, ReportsTheRequestAndTheResolution) {
    FontRequest r = TestRequest(-16);
    r.lfWeight = 700;
    r.lfItalic = 1;
    r.lfUnderline = 1;
    r.lfCharSet = 1; // DEFAULT_CHARSET
    const auto font = ResolveFont(r, 300);
    const auto& m = font->Metrics();
    EXPECT_EQ(font->FaceName(), "HV Test");
    EXPECT_EQ(m.tmWeight, 700);
    EXPECT_EQ(m.tmItalic, 255);
    EXPECT_EQ(m.tmUnderlined, 255);
    EXPECT_EQ(m.tmStruckOut, 0);
    EXPECT_EQ(m.tmCharSet, 0);
    EXPECT_EQ(m.tmDigitizedAspectX, 300);
    EXPECT_EQ(m.tmDigitizedAspectY, 300);
    // A height of 0 is twelve points at the resolution.
    EXPECT_EQ(ResolveFont(TestRequest(0), 300)->Metrics().tmAscent, 50);
}

TEST(TestFont, AdvancesArePerByteWithTheCharacterOnItsFirstByte) {
    const auto font = ResolveFont(TestRequest(-16), 96);
    // "a", "é" (2 bytes), "中" (3 bytes), a stray continuation byte.
    const std::string text = "a\xC3\xA9\xE4\xB8\xAD\x80";
    // The stray byte counts as a narrow character of its own, so the extent below is 8 + 8 + 16 +
    // 8 = 40.
    EXPECT_EQ(font->Advances(text), (std::vector<int32_t>{8, 8, 0, 16, 0, 0, 8}));
    int32_t cx = 0, cy = 0;
    font->Extent(text, cx, cy);
    EXPECT_EQ(cx, 40);
    EXPECT_EQ(cy, 20);
    int32_t widths[3] = {};
    // Both ends belong to the range, so three widths are written; a range that runs backwards is
    // refused.
    ASSERT_TRUE(font->CharWidths(0x4E2C, 0x4E2E, widths));
    EXPECT_EQ(widths[0], 16);
    EXPECT_EQ(widths[2], 16);
    EXPECT_FALSE(font->CharWidths(2, 1, widths));
}

// The rows and columns of a mask that are covered, as a picture.
std::vector<std::string> Picture(const TextMask& mask) {
    // Partial coverage shows as '?', which no expected picture contains, so a smoothed edge fails
    // the comparison instead of passing as covered or empty.
    std::vector<std::string> rows;
    for (int32_t y = 0; y < mask.height; ++y) {
        std::string row;
        for (int32_t x = 0; x < mask.width; ++x)
            row += mask.At(x, y) == 255 ? '#' : (mask.At(x, y) == 0 ? '.' : '?');
        rows.push_back(row);
    }
    return rows;
}

TEST(TestFont, BoxesStandOnTheBaselineInsideTheirAdvance) {
    const auto font = ResolveFont(TestRequest(-16), 96);
    TextMask mask;
    // The blank draws no box and leaves the mask 6 wide, but it still moves the pen on to 16.
    ASSERT_TRUE(font->Render("A ", {}, mask));
    EXPECT_TRUE(mask.mono);
    // Columns 1..6, rows 11 above the baseline up to its top edge.
    EXPECT_EQ(mask.left, 1);
    EXPECT_EQ(mask.top, -11);
    EXPECT_EQ(mask.width, 6);
    EXPECT_EQ(mask.height, 11);
    for (const std::string& row : Picture(mask))
        EXPECT_EQ(row, "######");
    EXPECT_EQ(mask.endX, 16);
    EXPECT_EQ(mask.endY, 0);
}

TEST(TestFont, EscapementTurnsTheBaselineAndTheBoxes) {
    FontRequest r = TestRequest(-16);
    // The unit is a tenth of a degree, so this is a quarter turn anticlockwise. A box 6 wide and
    // 11 high becomes 11 wide and 6 high, and the advances run upwards: rows -15 to -10 and -7 to
    // -2, with two empty rows between them.
    r.lfEscapement = 900;
    TextMask mask;
    ASSERT_TRUE(ResolveFont(r, 96)->Render("AB", {}, mask));
    // Upwards: the first box left of the reference point, rows -7..-2, the
    // second eight rows higher.
    EXPECT_EQ(mask.left, -11);
    EXPECT_EQ(mask.width, 11);
    EXPECT_EQ(mask.top, -15);
    EXPECT_EQ(mask.height, 14);
    const std::vector<std::string> rows = Picture(mask);
    EXPECT_EQ(rows.front(), "###########");
    EXPECT_EQ(rows[6], ".........."
                       ".");
    EXPECT_EQ(rows.back(), "###########");
    EXPECT_EQ(mask.endX, 0);
    EXPECT_EQ(mask.endY, -16);
}

TEST(TestFont, UnderlineAndStrikeOutRunTheWholeAdvance) {
    FontRequest r = TestRequest(-16);
    r.lfUnderline = 1;
    r.lfStrikeOut = 1;
    TextMask mask;
    ASSERT_TRUE(ResolveFont(r, 96)->Render("AB", {}, mask));
    EXPECT_EQ(mask.left, 0);
    EXPECT_EQ(mask.width, 16);
    EXPECT_EQ(mask.top, -11);
    ASSERT_EQ(mask.height, 14); // the underline is row 2 below the baseline
    const std::vector<std::string> rows = Picture(mask);
    EXPECT_EQ(rows[13], "################");
    EXPECT_EQ(rows[12], "................");
    EXPECT_EQ(rows[11 - 6], "################"); // the strike-out ends 5 rows above the baseline
    EXPECT_EQ(rows[11 - 7], ".######..######.");
}

TEST(TestFont, CallerAdvancesAddUpOverACharactersBytes) {
    const auto font = ResolveFont(TestRequest(-16), 96);
    TextMask mask;
    // The literal is split because B is a hexadecimal digit and would otherwise be read as part of
    // the escape before it.
    const std::string text = "\xC3\xA9"
                             "B";
    const int32_t dx[] = {10, 5, 20};
    // The first character's two bytes move the pen 10 + 5 = 15, so the second box starts at column
    // 16 and ends at 21. The pen stops at 15 + 20 = 35.
    ASSERT_TRUE(font->Render(text, dx, mask));
    EXPECT_EQ(mask.left, 1);
    EXPECT_EQ(mask.width, 15 + 7 - 1);
    EXPECT_EQ(Picture(mask).front(), "######.........######");
    EXPECT_EQ(mask.endX, 35);

    const int32_t shortDx[] = {10, 5};
    // Two advances for three bytes are refused, and the mask filled by the earlier call is emptied
    // rather than left as it was.
    EXPECT_FALSE(font->Render(text, shortDx, mask));
    EXPECT_EQ(mask.width, 0);
    EXPECT_TRUE(mask.coverage.empty());
}

TEST(TestFont, AnOversizedPictureFailsBeforeAnythingIsDrawn) {
    const auto font = ResolveFont(TestRequest(-2000), 96);
    TextMask mask;
    // A thousand characters 1000 wide would need a million columns. The single character below
    // succeeds with the same font, so the limit is on the picture and not on the font size.
    EXPECT_FALSE(font->Render(std::string(1000, 'W'), {}, mask));
    EXPECT_TRUE(mask.coverage.empty());
    EXPECT_TRUE(font->Render("W", {}, mask));
    // Advances that come back to the start still take the pen far away.
    const int32_t dx[] = {2000000000, 2000000000, -2000000000, -2000000000};
    EXPECT_FALSE(ResolveFont(TestRequest(-16), 96)->Render("abcd", dx, mask));
    EXPECT_TRUE(mask.coverage.empty());
}

TEST(TestFont, TheSwitchGivesItForEveryFace) {
    FontRequest arial;
    arial.lfHeight = -16;
    arial.faceName = "Arial";
    plat::gdi::SetTestFontForAllFaces(true);
    const auto font = ResolveFont(arial, 96);
    // Turned off again before the expectations, so that a failure cannot leave the switch on for
    // other tests.
    plat::gdi::SetTestFontForAllFaces(false);
    EXPECT_TRUE(font->IsTestFont());
    EXPECT_EQ(font->FaceName(), "HV Test");
    EXPECT_EQ(font->Metrics().tmAveCharWidth, 8);
    // The face name chooses it without the switch, in any case.
    FontRequest lower = TestRequest(-16);
    lower.faceName = "hv test";
    EXPECT_TRUE(ResolveFont(lower, 96)->IsTestFont());
    // Equal requests share one face.
    EXPECT_EQ(ResolveFont(lower, 96), ResolveFont(lower, 96));
}

} // namespace
