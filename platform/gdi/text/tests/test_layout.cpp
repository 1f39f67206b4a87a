// DrawText's layout with the test font at em 16: narrow characters 8 wide,
// ideographs 16, lines 20 high, underlines 2 rows below the baseline.
#include "text/TextLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace plat;
using namespace plat::gdi;

// Checks how LayoutText splits a text into lines and where it puts them, with a font whose fixed
// widths let positions be worked out by hand. The LayoutCase table runs through one parameterised
// test that compares text, position and total height; the LayoutDetails tests look at underlines,
// advances, bounds and the draw and clip flags. The font is resolved on the first call and held in
// a static, so the reference stays valid for later tests.
const Font& TestFont16() {
    static const FontPtr font = [] {
        FontRequest r;
        r.lfHeight = -16;
        r.faceName = "HV Test";
        return ResolveFont(r, 96);
    }();
    return *font;
}

// The part of a TextLine that the table compares. With the defaulted equality whole vectors can be
// compared, so a missing or extra line fails as well as a misplaced one.
struct Placed {
    std::string text;
    int32_t x, y;
    bool operator==(const Placed&) const = default;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Placed; without it a failure would print raw bytes.
void PrintTo(const Placed& p, std::ostream* os) {
    *os << '"' << p.text << "\" at " << p.x << ',' << p.y;
}

// The height counts from the rectangle's top and takes in the gap that vertical alignment leaves
// above the text: "vcenterSingle" has its line at 15 and expects 15 + 20 = 35.
struct LayoutCase {
    const char* name;
    const char* text;
    uint32_t format;
    RECT rect;
    std::vector<Placed> lines;
    int32_t height;
};

class Layout : public testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, PlacesTheLines) {
    const LayoutCase& c = GetParam();
    const TextLayout layout = LayoutText(TestFont16(), c.text, c.rect, c.format);
    std::vector<Placed> lines;
    for (const TextLine& line : layout.lines)
        lines.push_back({line.text, line.x, line.y});
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(layout.height, c.height);
}

// "Hello" is 40 wide and leaves 60 of the 100 columns, so centred it starts at 30. One line leaves
// 30 of the 50 rows: 15 above it when centred, 30 when it sits at the bottom.
constexpr RECT kBox{0, 0, 100, 50};

// The widths are chosen to sit on the limits. 64 holds eight narrow characters, so "aaa bbb" fits
// at 56 and "ccc" wraps; 48 holds three letters and three dots; 120 holds exactly the fifteen
// characters of the shortened path. At 32 two ideographs fit, but the closing comma may not begin
// a line and takes the ideograph before it down. The case names become test names, so they must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, Layout,
    testing::Values(
        LayoutCase{"left", "Hello", DT_LEFT, kBox, {{"Hello", 0, 0}}, 20},
        LayoutCase{"center", "Hello", DT_CENTER, kBox, {{"Hello", 30, 0}}, 20},
        LayoutCase{"right", "Hello", DT_RIGHT, {10, 5, 100, 50}, {{"Hello", 60, 5}}, 20},
        LayoutCase{"vcenterSingle", "Hello", DT_SINGLELINE | DT_VCENTER, kBox, {{"Hello", 0, 15}}, 35},
        LayoutCase{"bottomSingle", "Hi", DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, kBox, {{"Hi", 84, 30}}, 50},
        LayoutCase{"bottomNeedsSingle", "Hi", DT_BOTTOM, kBox, {{"Hi", 0, 0}}, 20},
        LayoutCase{"lineBreaks",
                   "a\r\nb\nc\rd",
                   DT_LEFT,
                   kBox,
                   {{"a", 0, 0}, {"b", 0, 20}, {"c", 0, 40}, {"d", 0, 60}},
                   80},
        LayoutCase{"emptyLineKept", "a\n\nb", DT_LEFT, kBox, {{"a", 0, 0}, {"", 0, 20}, {"b", 0, 40}}, 60},
        LayoutCase{"finalBreakStartsNoLine", "a\n", DT_LEFT, kBox, {{"a", 0, 0}}, 20},
        LayoutCase{"singleLineKeepsBreaks", "a\nb", DT_SINGLELINE, kBox, {{"a\nb", 0, 0}}, 20},
        LayoutCase{"empty", "", DT_LEFT, kBox, {}, 0},
        LayoutCase{"wordBreak",
                   "aaa bbb ccc",
                   DT_WORDBREAK,
                   {0, 0, 64, 50},
                   {{"aaa bbb", 0, 0}, {"ccc", 0, 20}},
                   40},
        LayoutCase{
            "trailingBlanksHang", "aaa bbb  ", DT_WORDBREAK, {0, 0, 56, 50}, {{"aaa bbb  ", 0, 0}}, 20},
        LayoutCase{"wordBreakDropsBlanks",
                   "aa    bb",
                   DT_WORDBREAK,
                   {0, 0, 40, 50},
                   {{"aa", 0, 0}, {"bb", 0, 20}},
                   40},
        LayoutCase{"wordBreakCentred",
                   "aaa bbb ccc",
                   DT_WORDBREAK | DT_CENTER,
                   {0, 0, 64, 50},
                   {{"aaa bbb", 4, 0}, {"ccc", 20, 20}},
                   40},
        LayoutCase{"longWordAlone",
                   "abcdefghijk xy",
                   DT_WORDBREAK,
                   {0, 0, 40, 50},
                   {{"abcdefghijk", 0, 0}, {"xy", 0, 20}},
                   40},
        LayoutCase{
            "withoutWordBreakNoWrap", "aaa bbb ccc", DT_LEFT, {0, 0, 64, 50}, {{"aaa bbb ccc", 0, 0}}, 20},
        LayoutCase{
            "ideographs", "中文字符", DT_WORDBREAK, {0, 0, 40, 50}, {{"中文", 0, 0}, {"字符", 0, 20}}, 40},
        LayoutCase{"ideographAfterLatin",
                   "ab中文",
                   DT_WORDBREAK,
                   {0, 0, 40, 50},
                   {{"ab中", 0, 0}, {"文", 0, 20}},
                   40},
        LayoutCase{"closingPunctuationStays",
                   "中文，字",
                   DT_WORDBREAK,
                   {0, 0, 32, 50},
                   {{"中", 0, 0}, {"文，", 0, 20}, {"字", 0, 40}},
                   60},
        LayoutCase{"prefix", "&File", DT_LEFT, kBox, {{"File", 0, 0}}, 20},
        LayoutCase{"doubledPrefix", "A&&B&", DT_LEFT, kBox, {{"A&B", 0, 0}}, 20},
        LayoutCase{"noPrefix", "&File", DT_NOPREFIX, kBox, {{"&File", 0, 0}}, 20},
        LayoutCase{"endEllipsis", "abcdefghij", DT_END_ELLIPSIS, {0, 0, 48, 50}, {{"abc...", 0, 0}}, 20},
        LayoutCase{"endEllipsisFits", "abcdef", DT_END_ELLIPSIS, {0, 0, 48, 50}, {{"abcdef", 0, 0}}, 20},
        LayoutCase{"pathEllipsis",
                   "c:\\long\\dir\\file.txt",
                   DT_PATH_ELLIPSIS,
                   {0, 0, 120, 50},
                   {{"c:\\...\\file.txt", 0, 0}},
                   20},
        LayoutCase{"pathEllipsisWithoutSeparator",
                   "abcdefghij",
                   DT_PATH_ELLIPSIS,
                   {0, 0, 48, 50},
                   {{"abc...", 0, 0}},
                   20}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(LayoutDetails, PrefixUnderlinesTheNextCharacter) {
    const TextLayout layout = LayoutText(TestFont16(), "E&xit", {10, 20, 200, 100}, DT_CENTER);
    ASSERT_EQ(layout.lines.size(), 1u);
    const TextLine& line = layout.lines[0];
    // Centring counts the 32 columns of "Exit" without the ampersand: 10 + 79 = 89. The bar then
    // runs from 97 to 105, under the second character.
    EXPECT_EQ(line.x, 10 + (190 - 32) / 2);
    ASSERT_EQ(line.underlines.size(), 1u);
    const RECT bar = line.underlines[0];
    EXPECT_EQ(bar.left, line.x + 8);
    EXPECT_EQ(bar.right, line.x + 16);
    EXPECT_EQ(bar.top, 20 + 16 + 2);
    EXPECT_EQ(bar.bottom, bar.top + 1);

    EXPECT_TRUE(
        LayoutText(TestFont16(), "E&xit", {0, 0, 100, 50}, DT_HIDEPREFIX).lines[0].underlines.empty());
    EXPECT_TRUE(LayoutText(TestFont16(), "A&&B", {0, 0, 100, 50}, 0).lines[0].underlines.empty());
}

TEST(LayoutDetails, TabsExpandToEightAverageWidths) {
    const TextLayout layout = LayoutText(TestFont16(), "a\tb\t", {0, 0, 300, 50}, DT_EXPANDTABS);
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_EQ(layout.lines[0].text, "a b ");
    // Tab stops are 64 apart: "a" ends at 8, so its tab is 56 wide, and "b" ends at 72, so the
    // second tab takes 56 more to reach 128. A tab becomes one blank, which keeps one advance per
    // byte.
    EXPECT_EQ(layout.lines[0].dx, (std::vector<int32_t>{8, 56, 8, 56}));
    EXPECT_EQ(layout.lines[0].width, 128);
    // Without the flag a tab is one more character.
    EXPECT_EQ(LayoutText(TestFont16(), "a\tb", {0, 0, 300, 50}, 0).lines[0].width, 24);
}

TEST(LayoutDetails, AdvancesArePerByte) {
    const TextLayout layout = LayoutText(TestFont16(), "\xC3\xA9中", {0, 0, 300, 50}, 0);
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_EQ(layout.lines[0].dx, (std::vector<int32_t>{8, 0, 16, 0, 0}));
    EXPECT_EQ(layout.lines[0].width, 24);
}

TEST(LayoutDetails, LongTextsWrapAndCutInLinearTime) {
    // Quadratic work would take minutes here.
    std::string words;
    for (int i = 0; i < 40000; ++i)
        words += "ab ";
    // A width of 16 holds just "ab". The blank hangs past the edge and the next word goes down, so
    // there is one line per word and none for the final blank.
    const TextLayout wrapped = LayoutText(TestFont16(), words, {0, 0, 16, 50}, DT_WORDBREAK);
    EXPECT_EQ(wrapped.lines.size(), 40000u);
    const TextLayout cut = LayoutText(TestFont16(), std::string(20000, 'x'), {0, 0, 48, 50}, DT_END_ELLIPSIS);
    ASSERT_EQ(cut.lines.size(), 1u);
    EXPECT_EQ(cut.lines[0].text, "xxx...");
}

TEST(LayoutDetails, CalcRectMeasuresWithoutDrawing) {
    // The rectangle is 64 wide but 1 high, so the bottom of 67 has to come from the three lines of
    // text and the right edge of 61 from the widest of them.
    const TextLayout layout =
        LayoutText(TestFont16(), "aaa bbb ccc\nd", {5, 7, 69, 8}, DT_CALCRECT | DT_WORDBREAK | DT_NOCLIP);
    EXPECT_FALSE(layout.draw);
    EXPECT_FALSE(layout.clip);
    EXPECT_EQ(layout.height, 60);
    EXPECT_EQ(layout.bounds.left, 5);
    EXPECT_EQ(layout.bounds.top, 7);
    EXPECT_EQ(layout.bounds.right, 5 + 56);
    EXPECT_EQ(layout.bounds.bottom, 7 + 60);
    EXPECT_TRUE(LayoutText(TestFont16(), "a", {0, 0, 10, 10}, 0).clip);
}

} // namespace
