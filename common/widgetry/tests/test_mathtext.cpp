// The math-text model: building from markup, layout and drawing on the test
// font, hit test, selection and caret movement, and the archive record.
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MathTextTest.h"
#include "WidgetryTest.h"
#include <platform/gdi/Gdi.h>
#include <platform/mfc/AfxFile.h>
#include <platform/mfc/AfxGdi.h>
#include <platform/ui/Clipboard.h>

namespace {

using hvc::CMTXArray;
using hvc::CMTXElement;
using plat::INT_PTR;
using widgetry_test::Built;
using widgetry_test::Shape;
using widgetry_test::TestFontDC;

// ---------------------------------------------------------------------------
// Building

struct ShapeCase {
    // The text to build from; with markup set, backslash codes and braces in it are read as
    // commands, otherwise they are plain letters. In shape a bar stands for a line start, D and T
    // for date and time fields.
    const char* text;
    bool markup;
    const char* shape;
};

TEST(MathTextBuild, ElementsOfText) {
    // With or without markup, the first element is a line start, even for an empty text. A
    // carriage return with its line feed is one break, but a carriage return alone is one too, so
    // two of them before a line feed give two breaks. The blank after a code ends it and isn't
    // drawn, so "\a65 b" gives Ab. Unknown codes vanish, and so do codes that are no character: 0,
    // -5 and 55296, which is 0xD800, a surrogate. An unclosed face name swallows the rest of the
    // text.
    const ShapeCase cases[] = {
        {"ab", false, "|ab"},
        {"a\tb", false, "|a         b"},
        {"x\r\ny", false, "|x|y"},
        {"x\ny", false, "|x|y"},
        {"x\r\r\ny", true, "|x||y"},
        {"{a}", false, "|{a}"},
        {"\\a65", true, "|A"},
        {"\\a65 b", true, "|Ab"},
        {"\\{\\}\\\\", true, "|{}\\"},
        {"{\\b x}y", true, "|xy"},
        {"\\foo x", true, "|x"},
        {"\\sp1 a\\rp1 b", true, "|ab"},
        {"\\date \\time x", true, "|DTx"},
        {"\\a0 \\a-5 \\a55296 x", true, "|x"},
        {"", true, "|"},
        {"\\f\"Unlisted Face\" x", true, "|x"},
        {"\\f\"Unclosed x", true, "|"},
    };
    for (const ShapeCase& c : cases)
        EXPECT_EQ(Shape(Built(c.text, c.markup)), c.shape) << c.text;
}

TEST(MathTextBuild, AttributesOfRuns) {
    // The flag word 0x06 carries the alignment in its low four bits. The two lowest of these give
    // the justification of the lines, so 6 yields 2.
    CMTXArray a = Built("{\\b x}y", true, 12, 0x06);
    ASSERT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a[0].style, 0);    // the base: flags without the alignment
    EXPECT_EQ(a[1].style, 0x10); // the run's style bits replace the flags
    EXPECT_EQ(a[2].style, 0x06); // the bundle's whole flag word
    EXPECT_EQ(a.alignment, 6);
    EXPECT_EQ(a.lineJustification, 2);

    // A group keeps colour, style, face and size, but not the baseline.
    a = Built("\\up50 x{\\dn50 }y", true);
    ASSERT_EQ(Shape(a), "|xy");
    // Half of the height 12, negative because y grows downward. The \dn50 inside the group takes
    // the shift back to 0, and since closing the group doesn't restore the baseline, y stands at 0
    // as well.
    EXPECT_DOUBLE_EQ(a[1].yOffset, -6.0);
    EXPECT_DOUBLE_EQ(a[2].yOffset, 0.0);
    a = Built("{\\up50 x}y", true);
    EXPECT_DOUBLE_EQ(a[2].yOffset, -6.0);

    // The \rgbr and \rgbg codes replace one component and keep the other two, so green 128 set
    // over blue gives (0, 128, 255). Closing the group brings blue back, and \plain clears the
    // style to 0 but leaves the colour.
    a = Built("\\rgbr255 x\\blue y{\\rgbg128 z}\\plain w", true, 12, 0x34);
    ASSERT_EQ(Shape(a), "|xyzw");
    EXPECT_EQ(a[1].color, plat::RGB(255, 0, 0));
    EXPECT_EQ(a[2].color, plat::RGB(0, 0, 255));
    EXPECT_EQ(a[3].color, plat::RGB(0, 128, 255));
    EXPECT_EQ(a[4].color, plat::RGB(0, 0, 255));
    EXPECT_EQ(a[3].style, 0x34);
    EXPECT_EQ(a[4].style, 0);

    // Sizes round half away from zero at every step; up and dn scale by the
    // size in integer steps.
    a = Built("\\fs150 x{\\fs33 {\\fs50 y}}\\fs10 \\up50 z", true, 20);
    ASSERT_EQ(Shape(a), "|xyz");
    EXPECT_DOUBLE_EQ(a[1].height, 30.0);
    EXPECT_NEAR(a[2].height, 25 * 20 * 0.01, 1e-12); // 150 * 0.33 = 49.5 -> 50, * 0.5 = 25
    // Closing both groups brings the size back to 150 percent, so \fs10 gives 15 percent and not a
    // tenth of 50 or 25.
    EXPECT_NEAR(a[3].height, 15 * 20 * 0.01, 1e-12);
    EXPECT_NEAR(a[3].yOffset, -7 * 20 * 0.01, 1e-12); // 50 * 15 / 100 = 7

    // A carriage return ends every group.
    a = Built("{\\b\\i x\r\ny", true);
    // y has index 3, behind the second line start. The bold and italic bits of the group left open
    // are gone, and the plain flag word 4 is back.
    EXPECT_EQ(a[3].style, 4);
}

TEST(MathTextBuild, NumbersSaturateAndCodesArePoints) {
    // Numbers too long for an integer must not wrap: the shift stays finite and still points
    // upward. Colour components are cut to the range 0 to 255, so -7 counts as 0 and 999 as 255.
    CMTXArray a = Built("\\up99999999999999999999 \\fs99999999999 x\\rgbr-7 y\\rgbg999 z", true);
    ASSERT_EQ(Shape(a), "|xyz");
    EXPECT_TRUE(std::isfinite(a[1].yOffset));
    EXPECT_LT(a[1].yOffset, 0);
    EXPECT_EQ(a[3].color, plat::RGB(0, 255, 0));

    // One line start and four letters: the same accented letter once by code and once as two UTF-8
    // bytes, the lone byte 0x93, and a three-byte character. A code is the whole character and not
    // a byte, and GetTextString writes each of them out as UTF-8 again.
    a = Built("\\a233 \xC3\xA9\x93\xE4\xB8\xAD", true);
    ASSERT_EQ(a.GetSize(), 5);
    EXPECT_EQ(a[1].code, 233);
    EXPECT_EQ(a[2].code, 233);
    EXPECT_EQ(a[3].code, 0x201C); // a stray byte reads as its Windows-1252 letter
    EXPECT_EQ(a[4].code, 0x4E2D);
    EXPECT_EQ(a.GetTextString(false).str(), "\xC3\xA9\xC3\xA9\xE2\x80\x9C\xE4\xB8\xAD");
}

TEST(MathTextBuild, RefusedMarkupLeavesNoElements) {
    TestFontDC dc;
    dc.refuseMarkup = true;
    // Filled first, so the refused Build has old elements to remove. Not even a line start may
    // remain, unlike an empty text that was built, which keeps one.
    CMTXArray a = Built("ab", false);
    a.Build(dc, "{x", widgetry_test::Face("Arial"), widgetry_test::Bundle(12), true);
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_TRUE(a.IsEmpty());
}

TEST(MathTextModel, TextAttributesColoursAndCopies) {
    CMTXArray a = Built("x\r\ny", false);
    EXPECT_EQ(a.GetTextString(false).str(), "x\r\ny");
    // Index 3 is y: the line starts take the indexes 0 and 2, and x has 1.
    a[3].selected = true;
    EXPECT_EQ(a.GetTextString(true).str(), "y");
    EXPECT_FALSE(a.IsEmpty());
    EXPECT_TRUE(CMTXArray().IsEmpty());
    // A lone line start counts as empty, just as an array without elements does.
    EXPECT_TRUE(Built("", false).IsEmpty());

    hvc::FONTITEM font{};
    hvc::FONTBUNDLE bundle{};
    EXPECT_FALSE(CMTXArray().GetTextAttr(font, bundle));
    a = Built("\\b \\red x", true, 15);
    ASSERT_TRUE(a.GetTextAttr(font, bundle));
    // The attributes are read from the letter and not from the line start before it, which doesn't
    // carry the bold bit 0x10.
    EXPECT_EQ(bundle.flags, 0x10);
    EXPECT_EQ(bundle.color, plat::RGB(255, 0, 0));
    EXPECT_DOUBLE_EQ(bundle.height, 15);
    EXPECT_STREQ(font.face, "Arial");
    a = Built("", false, 9);
    ASSERT_TRUE(!a.GetTextAttr(font, bundle)); // only the line start: empty

    // Colours reach the sub-texts; copies are deep.
    a = Built("xy", false);
    a[1].subTexts.SetSize(1);
    a[1].subTexts[0] = Built("s", false);
    CMTXArray copy = a;
    a.SetColor(0x123456);
    // SetColor goes down into the sub-text, while the copy made before it keeps 0. Had the copy
    // shared its sub-texts, it would show the new colour too.
    EXPECT_EQ(a[1].subTexts[0][1].color, 0x123456u);
    EXPECT_EQ(copy[1].subTexts[0][1].color, 0u);
    a[2].selected = true;
    // Both calls pass true as the last argument, which limits the change to selected elements. The
    // unselected x keeps its colour, and the selected y takes 7.
    a[1].SetColor(7, true, true);
    EXPECT_EQ(a[1].color, 0x123456u);
    a[2].SetColor(7, false, true);
    EXPECT_EQ(a[2].color, 7u);
}

// On drawcore's own screen context: the markup is checked by the math text
// parser, faces come from drawcore's font list ignoring case, and text is
// measured by the font engines.
TEST(MathTextBuild, OnTheScreenContext) {
    widgetry_test::WidgetryHost host;
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(host.Init(""));
    const hvc::FONTITEM font = widgetry_test::Face("HV DEFAULT");
    // Built through the constructor without a context of the test's own, so faces and widths come
    // from the started host and not from the fixed test font.
    CMTXArray a("\\f\"hv default\" x\\f\"HVI Default Symbols\" y", font, widgetry_test::Bundle(20), true);
    ASSERT_EQ(Shape(a), "|xy");
    EXPECT_STREQ(a[1].fontItem.face, "HV DEFAULT");
    EXPECT_EQ(a[1].fontItem.pitchAndFamily, 0x52);
    EXPECT_EQ(a[1].fontItem.attributes & 0x700, 0x200);
    EXPECT_STREQ(a[2].fontItem.face, "HV DEFAULT");
    EXPECT_EQ(a[2].fontItem.attributes, 4); // the base face's item, unchanged
    EXPECT_GT(a[1].advance, 0);
    EXPECT_GT(a.Width(), 0);
    EXPECT_GT(a.Height(), 0);
    // The second letter starts at the first one's advance rounded to a whole unit, not at the
    // exact width.
    EXPECT_DOUBLE_EQ(a[2].pos.x, std::round(a[1].advance));

    // The parser refuses an unbalanced brace: no elements at all.
    a.Initialize("x}", font, widgetry_test::Bundle(20), true);
    EXPECT_EQ(a.GetSize(), 0);
    // The same text with markup off keeps the brace as a letter, and the array that was just
    // emptied can be filled again.
    a.Initialize("x}", font, widgetry_test::Bundle(20), false);
    EXPECT_EQ(Shape(a), "|x}");
}

// ---------------------------------------------------------------------------
// Layout and drawing

TEST(MathTextLayout, AlignmentPlacesTheDrawing) {
    // The test font makes a letter half as wide as its height, with a box from one height above
    // the baseline to a quarter below it. At height 20 that is 10 wide and from -20 to 5, which is
    // where the numbers in the layout tests come from.
    TestFontDC dc;
    CMTXArray a;
    a.Build(dc, "abcd", widgetry_test::Face("Arial"), widgetry_test::Bundle(20, 6), false);
    EXPECT_DOUBLE_EQ(a.Width(), 40);
    a.Draw(dc, {100, 100}, false);
    dc.Collect();
    // The line start is drawn as a text of its own, so four letters give five entries and the
    // first letter is at index 1. Collect replaces the lists of the drawing before it.
    ASSERT_EQ(dc.texts.size(), 5u);
    // Alignment 6 puts the right end of the baseline on the anchor: 100 less the width 40 is 60,
    // and the fourth letter starts 30 further on, at 90.
    EXPECT_DOUBLE_EQ(dc.texts[1].x, 60);
    EXPECT_DOUBLE_EQ(dc.texts[1].y, 100);
    EXPECT_DOUBLE_EQ(dc.texts[4].x, 90);

    // The low two bits place the text across: 0 left, 1 centred, 2 right. The next two place it in
    // height: 0 top, 4 baseline, 8 bottom, 12 middle. With a box from -20 to 5, the baseline lies
    // at 120 for the top, 95 for the bottom and 107.5 for the middle. No new layout is needed
    // after a change of alignment, since the shift is worked out when drawing.
    struct Case {
        int alignment;
        double x, y;
    } cases[] = {{0, 100, 120}, {1, 80, 120}, {5, 80, 100}, {8, 100, 95}, {12, 100, 107.5}};
    for (const Case& c : cases) {
        a.alignment = c.alignment;
        a.Draw(dc, {100, 100}, false);
        dc.Collect();
        EXPECT_DOUBLE_EQ(dc.texts[1].x, c.x) << c.alignment;
        EXPECT_DOUBLE_EQ(dc.texts[1].y, c.y) << c.alignment;
        const hvs::tagGPOINT p = a.GetAnchorPos({100, 100}, false);
        EXPECT_DOUBLE_EQ(p.x, c.x) << c.alignment;
        EXPECT_DOUBLE_EQ(p.y, c.y) << c.alignment;
    }
}

TEST(MathTextLayout, LinesStackAndJustify) {
    struct Case {
        unsigned flags;
        double starts[3];
    } cases[] = {{4, {0, 0, 0}}, {5, {10, 0, 5}}, {6, {20, 0, 10}}};
    for (const Case& c : cases) {
        CMTXArray a = Built("a\r\nbbb\r\ncc", false, 20, c.flags);
        ASSERT_EQ(Shape(a), "|a|bbb|cc");
        // The widest line is 30 and starts at 0 in every case. Centred, the line of 10 starts at
        // (30 - 10) / 2 = 10 and the one of 20 at 5; right-justified they start at 20 and 10.
        EXPECT_DOUBLE_EQ(a[1].pos.x, c.starts[0]) << c.flags;
        EXPECT_DOUBLE_EQ(a[3].pos.x, c.starts[1]) << c.flags;
        EXPECT_DOUBLE_EQ(a[7].pos.x, c.starts[2]) << c.flags;
        // Each line's box begins where the one above ends.
        EXPECT_DOUBLE_EQ(a[3].pos.y, 25);
        EXPECT_DOUBLE_EQ(a[7].pos.y, 50);
        EXPECT_DOUBLE_EQ(a.Width(), 30);
        EXPECT_DOUBLE_EQ(a.Height(), 75);
    }
    CMTXArray a = Built("a\r\nbbb\r\ncc", false, 20);
    EXPECT_EQ(a.GetLineCount(), 3);
    EXPECT_EQ(a.GetLine(0), 0);
    EXPECT_EQ(a.GetLine(3), 1);
    EXPECT_EQ(a.GetLine(8), 2);
    EXPECT_EQ(a.GetFirstLineLtr(1), 2);
    EXPECT_EQ(a.GetLastLineLtr(1), 5);
    EXPECT_EQ(a.GetLastLineLtr(2), 8);
    const hvs::tagGRECT box = a.GetLineBox(1);
    // The line's baseline is at 25 and its letters reach 20 above it.
    EXPECT_DOUBLE_EQ(box.top, 5);
    EXPECT_DOUBLE_EQ(box.right, 30);

    // An empty line keeps the height of its line start; a line start has no
    // width.
    a = Built("a\r\n\r\nb", false, 20);
    EXPECT_DOUBLE_EQ(a[2].glyphBox.right - a[2].glyphBox.left, 0);
    EXPECT_DOUBLE_EQ(a[4].pos.y, 50);
}

TEST(MathTextLayout, FlippedContextTurnsBoxes) {
    TestFontDC dc;
    dc.flipped = true;
    CMTXArray a;
    a.Build(dc, "ab\r\nc", widgetry_test::Face("Arial"), widgetry_test::Bundle(20, 0), false);
    // With y growing upward the top is the larger number, so the box has top 20 and bottom -5
    // instead of -20 and 5.
    EXPECT_DOUBLE_EQ(a[1].glyphBox.top, 20);
    EXPECT_DOUBLE_EQ(a[1].glyphBox.bottom, -5);
    EXPECT_DOUBLE_EQ(a.bounds.top, 20);
    EXPECT_DOUBLE_EQ(a[4].pos.y, -25); // the next line lies below, y growing upward
    a.Draw(dc, {0, 0}, false);
    dc.Collect();
    EXPECT_DOUBLE_EQ(dc.texts[1].y, 20); // top alignment: moved so the top is at y 0
}

// An element of height 26 carrying one sub-text with the given rule side.
CMTXArray Ruled(int side) {
    // The letter is 13 wide at height 26, with its top at -26. The checks on the rules' end points
    // rest on these numbers and on the offset 10 below.
    CMTXArray a = Built("x", false, 26);
    a[1].subTexts.SetSize(1);
    CMTXArray& sub = a[1].subTexts[0];
    sub = Built("", false, 13, 0);
    sub.ruleSide = side;
    sub.offset = {0, 10};
    TestFontDC dc;
    // The sub-text was attached after Built had laid out x, so the layout is done again. The boxes
    // come first, because the positions are worked out from them.
    a.CalcBounds(dc, -1, -1);
    a.CalcPositions(dc, {0, 0}, true);
    return a;
}

TEST(MathTextLayout, RulesAndPlaceholders) {
    for (bool edit : {true, false}) {
        // The edit mode is shared by all texts, so the loop's setting outlives it and has to be
        // switched off again for the checks that follow and for later tests.
        CMTXArray::SetEditMode(edit);
        TestFontDC dc;
        Ruled(hvc::MTX_RULE_BOTTOM).Draw(dc, {0, 0}, true);
        dc.Collect();
        ASSERT_EQ(dc.lines.size(), 1u);
        EXPECT_EQ(dc.lines[0].width, edit ? 2 : 23);
        EXPECT_DOUBLE_EQ(dc.lines[0].from.y, 10);
    }
    CMTXArray::SetEditMode(false);

    struct Case {
        int side;
        double x, y;
    } ends[] = {{hvc::MTX_RULE_LEFT, 0, 10}, {hvc::MTX_RULE_RIGHT, 13, 10}, {hvc::MTX_RULE_TOP, 0, -26}};
    // The end points show which edge a rule follows: 13 is the width of x, -26 the top of its box,
    // and 10 the offset of the sub-text.
    for (const Case& c : ends) {
        TestFontDC dc;
        CMTXArray a = Ruled(c.side);
        a.Draw(dc, {0, 0}, false);
        dc.Collect();
        ASSERT_EQ(dc.lines.size(), 1u) << c.side;
        EXPECT_DOUBLE_EQ(dc.lines[0].to.x, c.x) << c.side;
        EXPECT_DOUBLE_EQ(dc.lines[0].to.y, c.y) << c.side;
    }

    // An empty sub-text without a rule shows as a hollow box half as wide
    // as high in the editor, and a ruled one shows nothing.
    TestFontDC dc;
    CMTXArray a = Ruled(hvc::MTX_RULE_NONE);
    a.DrawSubBoxes(dc, a.GetAnchorPos({0, 0}, false), plat::CSize(0, 0), false);
    dc.Collect();
    ASSERT_EQ(dc.rectangles.size(), 1u);
    const hvs::tagGRECT& r = dc.rectangles[0];
    // The sub-text has height 13, so its box is 16.25 high with the quarter below the baseline,
    // taken as 16. The width 8 is half of that.
    EXPECT_DOUBLE_EQ(r.bottom - r.top, 16 - 1);
    EXPECT_DOUBLE_EQ(r.right - r.left, 8);
    EXPECT_EQ(dc.rectangleFills[0], 0);
    // Neither call may add a rectangle: the first text has a rule, and the second is drawn by Draw
    // with the edit mode off. One Collect covers both.
    Ruled(hvc::MTX_RULE_TOP).DrawSubBoxes(dc, {0, 0}, plat::CSize(0, 0), false);
    a.Draw(dc, {0, 0}, true);
    dc.Collect();
    EXPECT_TRUE(dc.rectangles.empty());
}

TEST(MathTextLayout, BackgroundFillsTheBounds) {
    widgetry_test::WidgetryHost::ResetGlobals();
    CMTXArray a = Built("ab", false, 20, 0);
    // Pattern -1 means no background. Pattern -2 fills the box, but only when Draw is asked for
    // backgrounds, and the numbers 57 and -9 draw nothing instead of failing.
    struct Case {
        int pattern;
        bool background;
        size_t rectangles;
    } cases[] = {{-1, true, 0}, {-2, true, 1}, {-2, false, 0}, {57, true, 0}, {-9, true, 0}};
    for (const Case& c : cases) {
        TestFontDC dc;
        a.background.pattern = int16_t(c.pattern);
        a.Draw(dc, {10, 10}, c.background);
        dc.Collect();
        ASSERT_EQ(dc.rectangles.size(), c.rectangles) << c.pattern;
        if (c.rectangles == 1) {
            // Alignment 0 hangs the text from its top left corner at (10, 10). Two letters are 20
            // wide and a line is 25 high, which gives 30 and 35.
            EXPECT_DOUBLE_EQ(dc.rectangles[0].left, 10);
            EXPECT_DOUBLE_EQ(dc.rectangles[0].top, 10);
            EXPECT_DOUBLE_EQ(dc.rectangles[0].right, 30);
            EXPECT_DOUBLE_EQ(dc.rectangles[0].bottom, 35);
        }
    }
}

TEST(MathTextLayout, SubTextsJoinTheBoxes) {
    TestFontDC dc;
    CMTXArray a = Built("xy", false, 20);
    a[1].subTexts.SetSize(1);
    // Two letters of height 10 are 5 wide each. Placed 10 to the right of x's origin, they end at
    // 20, beyond the edge of x itself at 10.
    a[1].subTexts[0] = Built("22", false, 10, 0);
    a[1].subTexts[0].offset = {10, -30};
    a.CalcBounds(dc, -1, -1);
    a.CalcPositions(dc, {0, 0}, true);
    // x's full box reaches the sub-text's right edge, so y follows it.
    EXPECT_DOUBLE_EQ(a[1].fullBox.right, 20);
    EXPECT_DOUBLE_EQ(a[1].fullBox.top, -30);
    EXPECT_DOUBLE_EQ(a[2].pos.x, 20);
    EXPECT_DOUBLE_EQ(a[1].subTexts[0].anchor.x, 10);
    // Top alignment puts the upper edge at the offset -30, so the baseline is one letter height
    // lower, at -20.
    EXPECT_DOUBLE_EQ(a[1].subTexts[0].anchor.y, -20); // top-aligned
    a.Draw(dc, {0, 0}, false);
    dc.Collect();
    // Three elements of the text and three of the sub-text, line starts included. The sub-text is
    // drawn right after the letter that owns it and before y, so its first letter has index 3.
    ASSERT_EQ(dc.texts.size(), 6u);
    EXPECT_DOUBLE_EQ(dc.texts[3].x, 10); // the sub-text's first letter
    EXPECT_DOUBLE_EQ(dc.texts[3].y, -20);

    // A new height scales the sub-text offsets by the glyph box's change.
    a[1].ChangeHeight(dc, 40);
    // Going from 20 to 40 doubles the glyph box, so the offset (10, -30) becomes (20, -60).
    EXPECT_DOUBLE_EQ(a[1].subTexts[0].offset.x, 20);
    EXPECT_DOUBLE_EQ(a[1].subTexts[0].offset.y, -60);
    a[1].ScaleSubTextHeights(20);
    // The factor is the given height over the element's own, 20 / 40, so the sub-text's 10 becomes
    // 5. Its line start is scaled along with the letters.
    EXPECT_DOUBLE_EQ(a[1].subTexts[0][0].height, 5);
}

// ---------------------------------------------------------------------------
// Hit test, selection and caret movement

TEST(MathTextHitTest, PointsGiveCaretIndexes) {
    // An index names the element the caret stands behind, with 0 for the start of the text. The
    // letters are 10 wide, so b spans 10 to 20 with its middle at 15; a point on the middle still
    // counts as left of it. The lines reach from -20 to 5 and from 5 to 30, with middles at -7.5
    // and 17.5, so y = 5 is exactly between them.
    CMTXArray a = Built("abc\r\nde", false, 20, 0);
    struct Case {
        int x, y, index;
    } cases[] = {
        {13, -5, 1},  // left of the middle of b
        {15, -5, 1},  // on it
        {17, -5, 2},  // right of it
        {-50, -5, 0}, // far left
        {90, -5, 3},  // far right
        {7, 20, 5},   // right of d's middle, second line
        {17, 20, 6},  // right of e's
        {12, 5, 1},   // exactly between the lines' middles: the upper line
        {12, 6, 5},
    };
    for (const Case& c : cases) {
        int index = -1;
        CMTXArray* hit =
            a.HitTest(plat::CPoint(c.x, c.y), {0, 0}, plat::CSize(0, 0), index, nullptr, nullptr);
        EXPECT_EQ(hit, &a);
        EXPECT_EQ(index, c.index) << c.x << "," << c.y;
    }
    // Preset to a wrong value, to show that an empty text sets the index to 0 instead of leaving
    // it alone.
    int index = 7;
    CMTXArray empty;
    EXPECT_EQ(empty.HitTest(plat::CPoint(0, 0), {0, 0}, plat::CSize(0, 0), index, nullptr, nullptr), &empty);
    EXPECT_EQ(index, 0);
}

TEST(MathTextHitTest, FindsTheDeepestSubText) {
    TestFontDC dc;
    CMTXArray a = Built("xy", false, 20, 0);
    a[1].subTexts.SetSize(2);
    a[1].subTexts[0] = Built("22", false, 10, 0);
    a[1].subTexts[0].offset = {10, -20};
    a[1].subTexts[1] = Built("", false, 10, 0);
    a[1].subTexts[1].offset = {10, 20};
    a.CalcBounds(dc, -1, -1);
    a.CalcPositions(dc, {0, 0}, true);
    int index = -1;
    // The sub-text spans 10 to 20 across and -20 to -7.5 in height. Its second letter has its
    // middle at 17.5, so x = 19 puts the caret behind it, at index 2.
    CMTXArray* hit = a.HitTest(plat::CPoint(19, -15), {0, 0}, plat::CSize(0, 0), index, nullptr, nullptr);
    EXPECT_EQ(hit, &a[1].subTexts[0]);
    EXPECT_EQ(index, 2);
    // An empty sub-text is hit through its placeholder box.
    hit = a.HitTest(plat::CPoint(12, 25), {0, 0}, plat::CSize(0, 0), index, nullptr, nullptr);
    EXPECT_EQ(hit, &a[1].subTexts[1]);
    EXPECT_EQ(index, 0);
    // The same point as before, but with the text itself passed as the last argument: the search
    // then stays in that text and doesn't go down into its sub-texts.
    hit = a.HitTest(plat::CPoint(19, -15), {0, 0}, plat::CSize(0, 0), index, nullptr, &a);
    EXPECT_EQ(hit, &a);
}

TEST(MathTextSelection, SelectDeselectDelete) {
    CMTXArray a = Built("abcd", false);
    // The ends are caret indexes and may come in either order. Between 3 and 1 lie the elements 2
    // and 3, b and c. The result tells whether anything was selected, so equal ends give false and
    // also clear the old selection.
    EXPECT_TRUE(a.SetSelection(3, 1));
    EXPECT_EQ(a.GetTextString(true).str(), "bc");
    EXPECT_EQ(a.GetFirstSelected(), 2);
    EXPECT_FALSE(a.SetSelection(2, 2));
    EXPECT_EQ(a.GetFirstSelected(), -1);
    EXPECT_TRUE(a.SetSelection(1, 3));
    int index = 9;
    EXPECT_TRUE(a.DeleteSelection(index));
    // The caret ends up behind the last element before the gap, here a. A call without a selection
    // returns false and leaves the index as it was.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(Shape(a), "|ad");
    EXPECT_FALSE(a.DeleteSelection(index));
    EXPECT_EQ(index, 1);
    a.SelectAll();
    EXPECT_FALSE(a[0].selected);
    EXPECT_TRUE(a[2].selected);
    EXPECT_TRUE(a.DeleteSelection(index));
    EXPECT_EQ(Shape(a), "|"); // the first line start stays
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(a.SetSelection(-5, 99) == false); // nothing left to select

    a = Built("xy", false);
    a[1].subTexts.SetSize(1);
    a[1].subTexts[0] = Built("s", false);
    a[1].subTexts[0][1].selected = true;
    // A selection in the outer text clears the one inside its sub-text, so the two don't exist
    // side by side.
    a.SetSelection(0, 1);
    EXPECT_FALSE(a[1].subTexts[0][1].selected);
}

// Word steps treat a run of blanks as part of the word before it: from 1 the caret goes to 4,
// behind both blanks and in front of c. The end of a line is a stop of its own, so from 4 it goes
// to 6 and then to 7, the next line start. At the ends of the text the caret stays where it is.
TEST(MathTextSelection, CaretMovesByLettersAndWords) {
    const CMTXArray a = Built("ab  cd\r\nef", false);
    // |ab  cd|ef: 0 |, 1 a, 2 b, 3 blank, 4 blank, 5 c, 6 d, 7 |, 8 e, 9 f
    struct Case {
        const char* op;
        int from, to;
    } cases[] = {
        {"next", 1, 4}, {"next", 4, 6}, {"next", 6, 7}, {"next", 8, 9},  {"prev", 9, 7},  {"prev", 7, 6},
        {"prev", 6, 4}, {"prev", 4, 0}, {"prev", 0, 0}, {"nextl", 9, 9}, {"prevl", 0, 0}, {"nextl", 2, 3},
    };
    for (const Case& c : cases) {
        const std::string op = c.op;
        const int got = op == "next"    ? a.NextWord(c.from)
                        : op == "prev"  ? a.PrevWord(c.from)
                        : op == "nextl" ? a.NextLetter(c.from)
                                        : a.PrevLetter(c.from);
        EXPECT_EQ(got, c.to) << c.op << " " << c.from;
    }
    const CMTXArray words = Built("ab cd", false);
    EXPECT_EQ(words.NextWord(1), 3);
    EXPECT_EQ(words.PrevWord(5), 3);
    EXPECT_EQ(a.FirstLetter(-1), 0);
    EXPECT_EQ(a.FirstLetter(1), 7);
    EXPECT_EQ(a.LastLetter(0), 6);
    EXPECT_EQ(a.LastLetter(-1), 9);
}

// ---------------------------------------------------------------------------
// The archive record

std::string Stored(const CMTXArray& a) {
    plat::CMemFile file;
    {
        // The archive buffers what it writes and flushes it when it is destroyed, so it has to
        // leave this block before the file's length is read.
        plat::CArchive ar(&file, plat::CArchive::store);
        // Serialize does both storing and loading and therefore isn't const; storing leaves the
        // text as it was.
        const_cast<CMTXArray&>(a).Serialize(ar);
    }
    const auto length = size_t(file.GetLength());
    std::string bytes(length, '\0');
    file.SeekToBegin();
    file.Read(bytes.data(), plat::UINT(length));
    return bytes;
}

// Loads bytes into a; the exception's cause, or -1 when none.
int Loaded(CMTXArray& a, const std::string& bytes) {
    // CMemFile works on the buffer it is given and wants it writable, so the bytes are copied
    // first. The copy is declared before the file and so outlives it.
    std::string copy = bytes;
    plat::CMemFile file(reinterpret_cast<plat::BYTE*>(copy.data()), plat::UINT(copy.size()));
    try {
        plat::CArchive ar(&file, plat::CArchive::load);
        a.Serialize(ar);
    } catch (plat::CArchiveException* e) {
        // Taken before Delete, which frees the exception object.
        const int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return -1;
}

// Reads bytes written as hex numbers between blanks, with the rest of a line after # ignored: a
// line "0A ff # end" gives two bytes. A file that can't be opened gives an empty string, which the
// caller has to check for.
std::string HexFile(const std::string& name) {
    std::ifstream in(std::string(HV_TEST_DATA_DIR) + "/" + name);
    std::string bytes;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line.substr(0, line.find('#')));
        for (std::string h; fields >> h;)
            bytes += char(std::stoi(h, nullptr, 16));
    }
    return bytes;
}

hvc::CMTXElement Element(uint16_t kind, int code, hvs::tagGRECT glyph, hvs::tagGRECT full, double height) {
    CMTXElement e;
    e.kind = kind;
    e.code = code;
    e.glyphBox = glyph;
    // The full box and the hit box start out equal here; both differ from the glyph box when an
    // element has sub-texts.
    e.fullBox = e.hitBox = full;
    e.height = height;
    e.style = kind == hvc::MTX_LINE ? 0 : 4;
    e.fontItem = widgetry_test::Face("Arial");
    return e;
}

// The text of mathtext_record.hex, built field by field.
CMTXArray RecordFixture() {
    // The boxes are set by hand and no layout is run, so the record has to carry them exactly as
    // they stand here. The sub-text holds a date with a face, attributes and shift of its own, so
    // mixed-up fields would show.
    CMTXArray sub;
    sub.bounds = sub.hitBounds = {0, -6, 3, 1.5};
    sub.alignment = 0;
    sub.offset = {6, -12};
    sub.ruleSide = hvc::MTX_RULE_BOTTOM;
    CMTXElement subStart = Element(hvc::MTX_LINE, 0, {0, -6, 0, 1.5}, {0, -6, 0, 1.5}, 6);
    sub.Add(subStart);
    CMTXElement date = Element(hvc::MTX_DATE, 5, {0, -6, 3, 1.5}, {0, -6, 3, 1.5}, 6);
    date.yOffset = -1.5;
    date.fontItem = widgetry_test::Face("Times New Roman");
    date.fontItem.attributes = 0x104;
    date.fontItem.pitchAndFamily = 0x12;
    date.formatText = "M/d/yy";
    sub.Add(date);

    CMTXArray a;
    a.bounds = a.hitBounds = {0, -18, 9, 3};
    CMTXElement start = Element(hvc::MTX_LINE, 0, {0, -12, 0, 3}, {0, -12, 0, 3}, 12);
    a.Add(start);
    CMTXElement x = Element(hvc::MTX_LETTER, 'x', {0, -12, 6, 3}, {0, -18, 9, 3}, 12);
    x.color = 0x0000FF;
    x.subTexts.Add(sub);
    a.Add(x);
    return a;
}

void ExpectSameElements(const CMTXArray& a, const CMTXArray& b) {
    // The sizes must agree before the loop indexes both texts. The assertion leaves this call
    // alone, so a caller carries on with its next comparison.
    ASSERT_EQ(a.GetSize(), b.GetSize());
    EXPECT_EQ(a.alignment, b.alignment);
    EXPECT_EQ(a.ruleSide, b.ruleSide);
    EXPECT_EQ(std::memcmp(&a.bounds, &b.bounds, sizeof a.bounds), 0);
    EXPECT_EQ(std::memcmp(&a.offset, &b.offset, sizeof a.offset), 0);
    EXPECT_EQ(std::memcmp(&a.background, &b.background, sizeof a.background), 0);
    for (INT_PTR i = 0; i < a.GetSize(); ++i) {
        const CMTXElement &e = a[i], &f = b[i];
        EXPECT_EQ(e.kind, f.kind);
        EXPECT_EQ(e.code, f.code);
        EXPECT_EQ(e.color, f.color);
        EXPECT_EQ(e.style, f.style);
        EXPECT_EQ(e.height, f.height);
        EXPECT_EQ(e.yOffset, f.yOffset);
        EXPECT_EQ(std::memcmp(&e.fontItem, &f.fontItem, sizeof e.fontItem), 0);
        EXPECT_EQ(std::memcmp(&e.fullBox, &f.fullBox, sizeof e.fullBox), 0);
        EXPECT_EQ(std::memcmp(&e.glyphBox, &f.glyphBox, sizeof e.glyphBox), 0);
        EXPECT_EQ(e.formatText.str(), f.formatText.str());
        ASSERT_EQ(e.subTexts.GetSize(), f.subTexts.GetSize());
        for (INT_PTR s = 0; s < e.subTexts.GetSize(); ++s)
            ExpectSameElements(e.subTexts[s], f.subTexts[s]);
    }
}

TEST(MathTextArchive, RecordMatchesItsLayoutAndLoadsBack) {
    const CMTXArray a = RecordFixture();
    // The file fixes the layout from both sides: storing must give its bytes, and loading them
    // must give the fixture back. A pair of faults that cancel out in storing and loading would
    // still be caught by the first comparison.
    const std::string golden = HexFile("mathtext_record.hex");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(Stored(a), golden);
    CMTXArray b;
    ASSERT_EQ(Loaded(b, golden), -1);
    ExpectSameElements(a, b);
    EXPECT_EQ(Stored(b), golden);
}

// The bytes of a one-letter text of the given version: the head without a
// background for 10000, the element without format text below 10002.
std::string OneLetter(int32_t version, uint16_t kind = 0, int32_t code = 'q', double height = 12) {
    std::string s;
    // Appends a value as it lies in memory, without padding between the fields, so offsets into
    // the record can be counted from the sizes of the calls below.
    auto put = [&s](const void* p, size_t n) { s.append(static_cast<const char*>(p), n); };
    auto i32 = [&](int32_t v) { put(&v, 4); };
    auto u16 = [&](uint16_t v) { put(&v, 2); };
    auto dbl = [&](double v) { put(&v, 8); };
    i32(version);
    for (int i = 0; i < 8; ++i)
        dbl(0);
    i32(4);
    dbl(0), dbl(0);
    i32(-1);
    u16(0);
    if (version > 10000) {
        // Sixteen bytes of background: two colours, two 16-bit values and the bits of the float
        // 1.0. The second 16-bit value, 0xFFFE, reads as the pattern -2.
        i32(0x112233), i32(0x445566), u16(2), u16(0xFFFE), i32(0x3F800000);
    }
    i32(1);
    u16(kind);
    i32(code);
    i32(0);
    for (int i = 0; i < 14; ++i)
        dbl(0);
    i32(4);
    dbl(height);
    dbl(0);
    std::string face(32, 'F'); // no terminator: the reader adds one
    s += face;
    u16(4), u16(0);
    // A length byte and three letters. The literal is split because a d directly behind \x03 would
    // be read as another hex digit.
    if (kind == 1 && version > 10001)
        s += std::string("\x03"
                         "d/M",
                         4);
    // The count of sub-texts, always the last four bytes of the record. Nested relies on that
    // place to change it.
    i32(0);
    return s;
}

TEST(MathTextArchive, OlderVersionsLoad) {
    CMTXArray a;
    ASSERT_EQ(Loaded(a, OneLetter(10000)), -1);
    ASSERT_EQ(a.GetSize(), 1);
    // Version 10000 has no background, so the text gets pattern -1 and white instead of whatever
    // the array held before.
    EXPECT_EQ(a.background.pattern, -1);
    EXPECT_EQ(a.background.backColor, 0xFFFFFFu);
    EXPECT_EQ(a[0].code, 'q');
    // The face field has 32 places, all filled with F. The last one must give way to the
    // terminator, which leaves 31.
    EXPECT_EQ(std::string(a[0].fontItem.face), std::string(31, 'F'));
    ASSERT_EQ(Loaded(a, OneLetter(10001)), -1);
    EXPECT_EQ(a.background.pattern, -2);
    EXPECT_EQ(a.background.foreColor, 0x112233u);
    // A date field of 10001 has no format text; one of 10002 has.
    ASSERT_EQ(Loaded(a, OneLetter(10001, 1, 3)), -1);
    EXPECT_TRUE(a[0].formatText.IsEmpty());
    ASSERT_EQ(Loaded(a, OneLetter(10002, 1, 3)), -1);
    EXPECT_EQ(a[0].formatText.str(), "d/M");
}

// Wraps a text's record n times as the sole sub-text of a letter.
std::string Nested(int depth) {
    // The innermost record is built first and wrapped from there. At each step the outer record's
    // final count is changed from 0 to 1 and the inner record follows directly behind it, so depth
    // counts all records, the outermost included.
    std::string inner = OneLetter(10002);
    for (int i = 1; i < depth; ++i) {
        std::string outer = OneLetter(10002);
        const int32_t one = 1;
        outer.replace(outer.size() - 4, 4, reinterpret_cast<const char*>(&one), 4);
        inner = outer + inner;
    }
    return inner;
}

TEST(MathTextArchive, DamagedRecordsChangeNothing) {
    const double nan = std::nan("");
    std::string nanBox = OneLetter(10002);
    // Overwrites the second of the eight doubles that follow the four-byte version.
    std::memcpy(nanBox.data() + 4 + 8, &nan, 8);
    std::string bigCount = OneLetter(10002);
    const int32_t many = 1000000;
    // The summed sizes lead to byte 94, where the background begins, and 16 more to the element
    // count at byte 110. A million elements can't fit in the bytes that follow, so the count must
    // be refused before room is made for them.
    std::memcpy(bigCount.data() + 4 + 64 + 4 + 16 + 4 + 2 + 16, &many, 4);
    std::string nanScale = OneLetter(10002);
    const float fnan = std::nanf("");
    // The float is the last field of the background, 12 bytes into it.
    std::memcpy(nanScale.data() + 4 + 64 + 4 + 16 + 4 + 2 + 12, &fnan, 4);
    // Each case breaks one rule: nesting depth, count, kind, finite numbers, known version, valid
    // character or field code, and length. The values sit right beyond a limit where there is one,
    // as 10003 after 10002 and 0x110000 after the last Unicode character. The cut at 150 falls
    // inside the letter's fourteen doubles, which fill the bytes 124 to 235.
    const struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"depth 33", Nested(33)},
        {"count past the bytes", bigCount},
        {"kind 4", OneLetter(10002, 4)},
        {"NaN box", nanBox},
        {"NaN scale", nanScale},
        {"NaN height", OneLetter(10002, 0, 'q', nan)},
        {"version 10003", OneLetter(10003)},
        {"version 9999", OneLetter(9999)},
        {"surrogate letter", OneLetter(10002, 0, 0xD800)},
        {"letter past Unicode", OneLetter(10002, 0, 0x110000)},
        {"date code -1", OneLetter(10002, 1, -1)},
        {"time code 4", OneLetter(10002, 2, 4)},
        {"cut short", OneLetter(10002).substr(0, 150)},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        // The text has contents before each load, and they must survive it. A loader that filled
        // the array while still reading would leave part of the damaged record in it.
        CMTXArray a = Built("keep", false);
        EXPECT_NE(Loaded(a, c.bytes), -1) << c.name;
        EXPECT_EQ(Shape(a), "|keep") << c.name;
    }
    CMTXArray a;
    // Thirty-two levels are the deepest that still load, against the 33 refused above.
    EXPECT_EQ(Loaded(a, Nested(32)), -1);
    EXPECT_EQ(a.GetSize(), 1);
}

// Every field, laid-out ones included, bit for bit (a date's format text; the
// others show none).
void ExpectIdentical(const CMTXArray& a, const CMTXArray& b, const std::string& where) {
    // The assertions here end only the current call, so a caller that wants to stop at the first
    // difference has to ask HasFatalFailure.
    ASSERT_EQ(a.GetSize(), b.GetSize()) << where;
    EXPECT_EQ(a.alignment, b.alignment) << where;
    EXPECT_EQ(a.lineJustification, b.lineJustification) << where;
    EXPECT_EQ(a.ruleSide, b.ruleSide) << where;
    EXPECT_EQ(std::memcmp(&a.offset, &b.offset, sizeof a.offset), 0) << where;
    EXPECT_EQ(std::memcmp(&a.background, &b.background, sizeof a.background), 0) << where;
    EXPECT_EQ(std::memcmp(&a.bounds, &b.bounds, sizeof a.bounds), 0) << where;
    EXPECT_EQ(std::memcmp(&a.hitBounds, &b.hitBounds, sizeof a.hitBounds), 0) << where;
    EXPECT_EQ(std::memcmp(&a.anchor, &b.anchor, sizeof a.anchor), 0) << where;
    for (INT_PTR i = 0; i < a.GetSize(); ++i) {
        const CMTXElement &e = a[i], &f = b[i];
        // Names the place in a message: "text 3/1.0/2" is element 2 of the first sub-text of
        // element 1 in text 3.
        const std::string at = where + "/" + std::to_string(i);
        EXPECT_EQ(e.kind, f.kind) << at;
        EXPECT_EQ(e.code, f.code) << at;
        EXPECT_EQ(e.color, f.color) << at;
        EXPECT_EQ(e.style, f.style) << at;
        EXPECT_EQ(e.selected, f.selected) << at;
        // Compared as bytes because == would take 0.0 and -0.0 for equal and a NaN for different
        // from itself.
        EXPECT_EQ(std::memcmp(&e.height, &f.height, sizeof e.height), 0) << at;
        EXPECT_EQ(std::memcmp(&e.yOffset, &f.yOffset, sizeof e.yOffset), 0) << at;
        EXPECT_EQ(std::memcmp(&e.advance, &f.advance, sizeof e.advance), 0) << at;
        EXPECT_EQ(std::memcmp(&e.pos, &f.pos, sizeof e.pos), 0) << at;
        EXPECT_EQ(std::memcmp(&e.fontItem, &f.fontItem, sizeof e.fontItem), 0) << at;
        EXPECT_EQ(std::memcmp(&e.glyphBox, &f.glyphBox, sizeof e.glyphBox), 0) << at;
        EXPECT_EQ(std::memcmp(&e.fullBox, &f.fullBox, sizeof e.fullBox), 0) << at;
        EXPECT_EQ(std::memcmp(&e.hitBox, &f.hitBox, sizeof e.hitBox), 0) << at;
        EXPECT_EQ(std::memcmp(&e.outerBox, &f.outerBox, sizeof e.outerBox), 0) << at;
        if (e.kind == hvc::MTX_DATE) {
            EXPECT_EQ(e.formatText.str(), f.formatText.str()) << at;
        }
        ASSERT_EQ(e.subTexts.GetSize(), f.subTexts.GetSize()) << at;
        for (INT_PTR s = 0; s < e.subTexts.GetSize(); ++s)
            ExpectIdentical(e.subTexts[s], f.subTexts[s], at + "." + std::to_string(s));
    }
}

// A seeded text as an editor leaves it: markup runs, fields, sub-texts (some
// nested) at odd offsets and alignments, laid out once or twice, part of it
// selected.
CMTXArray RandomText(std::mt19937& random, int depth = 0) {
    const char* pieces[] = {"ab ", "x\\up50 2\\dn50 ", "{\\b q}", "{\\red cd}", "\r\n", "\t", "a65", "é"};
    std::string markup;
    // Up to eleven pieces, and possibly none, so callers have to expect a text that is just a line
    // start.
    for (int n = int(random() % 12); n > 0; --n)
        markup += pieces[random() % 8];
    CMTXArray a = Built(markup.c_str(), true, 8 + double(random() % 20), unsigned(random() % 16));
    TestFontDC dc;
    // Starts behind the first line start, which stays what it is. The fields and sub-texts go in
    // after the building, so the layout below has to be run again.
    for (INT_PTR i = 1; i < a.GetSize(); ++i) {
        CMTXElement& e = a[i];
        switch (random() % 12) {
        case 0:
            e.kind = hvc::MTX_DATE;
            e.code = int32_t(random() % 3);
            e.formatText = "d/M";
            break;
        case 1:
            e.kind = hvc::MTX_TIME;
            e.code = int32_t(random() % 4);
            break;
        case 2:
            // Limits the nesting to two levels below the outer text, which keeps the recursion
            // finite.
            if (depth < 2) {
                e.subTexts.SetSize(INT_PTR(1 + random() % 2));
                for (INT_PTR s = 0; s < e.subTexts.GetSize(); ++s) {
                    e.subTexts[s] = RandomText(random, depth + 1);
                    // Offsets run from -10 to 10 in halves across and from -20 to 20 in whole
                    // units in height, so sub-texts can overlap their letter and its neighbours.
                    e.subTexts[s].offset = {double(int(random() % 41) - 20) / 2,
                                            double(int(random() % 41) - 20)};
                    e.subTexts[s].ruleSide = int(random() % 5) - 1;
                }
            }
            break;
        default:
            break;
        }
    }
    // The anchor is taken from the bounds of the previous layout, so a second pass can move the
    // text: it is the first to see bounds that include the sub-texts.
    for (int pass = int(1 + random() % 2); pass > 0; --pass) {
        const hvs::tagGPOINT anchor = a.GetAnchorPos({0, 0}, false);
        a.CalcBounds(dc, -1, -1);
        a.CalcPositions(dc, anchor, true);
    }
    // The ends may be as large as GetSize(), one past the last index, and may come in either
    // order, which SetSelection accepts.
    a.SetSelection(int(random() % (a.GetSize() + 1)), int(random() % (a.GetSize() + 1)));
    return a;
}

// Where a text lies inside another: the element and sub-text indices down
// to it, "-" when it is not there.
std::string PathTo(const CMTXArray& root, const CMTXArray* target) {
    // A text found at the root gives an empty path, and the first sub-text of element 1 gives
    // "1.0/". Two copies lie at different addresses, so comparing paths is how hits in them can be
    // matched.
    if (&root == target)
        return "";
    for (INT_PTR i = 0; i < root.GetSize(); ++i)
        for (INT_PTR s = 0; s < root[i].subTexts.GetSize(); ++s) {
            const std::string below = PathTo(root[i].subTexts[s], target);
            if (below != "-")
                return std::to_string(i) + "." + std::to_string(s) + "/" + below;
        }
    return "-";
}

// A laid-out text picks its line from the line index of its layout; a copy
// has none and measures every element, as hit tests always did. On seeded
// texts, anchors and points, in text units and through a zooming device
// mapping (which turns y over), both give the same text and caret index.
TEST(MathTextHitTest, LineIndexAgreesWithMeasuringEveryLine) {
    plat::HDC mem = plat::CreateCompatibleDC(nullptr);
    plat::CDC zoomed;
    zoomed.Attach(mem);
    // The extents take effect in this mapping mode, so it is set first. A logical point (30, 30)
    // becomes 30 * 700 / 300 + 13 = 83 and 30 * -450 / 300 + 400 = 355.
    zoomed.SetMapMode(plat::MM_ANISOTROPIC);
    zoomed.SetWindowExt(300, 300);
    zoomed.SetViewportExt(700, -450);
    zoomed.SetViewportOrg(13, 400);
    std::mt19937 random(77);
    for (int n = 0; n < 150; ++n) {
        CMTXArray text = RandomText(random);
        TestFontDC font;
        text.CalcBounds(font, -1, -1);
        text.CalcPositions(font, text.GetAnchorPos({0, 0}, false), true); // the index is its own
        const CMTXArray copy = text;
        const plat::CDC* dc = n % 2 ? &zoomed : nullptr;
        const plat::CRect box = text.GetHitRect();
        for (int probe = 0; probe < 40; ++probe) {
            const hvs::tagGPOINT at{double(int(random() % 21) - 10) / 4, double(int(random() % 21) - 10) / 4};
            const plat::CSize origin(int(random() % 5), int(random() % 5));
            // Points reach 20 units beyond the box on each side, so hits outside the text are
            // compared too. The height is taken as a positive number before it is used as a range.
            plat::CPoint point(box.left - 20 + int(random() % unsigned(box.Width() + 40)),
                               box.top - 20 + int(random() % unsigned(std::abs(box.Height()) + 40)));
            if (probe % 2 && text.GetLineCount() > 1) { // about halfway between two lines
                const int line = int(random() % unsigned(text.GetLineCount() - 1));
                const plat::CRect upper = text.GetLineBox(line, at), lower = text.GetLineBox(line + 1, at);
                // The sum of the four edges divided by four is the mean of the two lines' middles.
                // Two units to either side of it, the choice between the lines is the closest and
                // a wrong index would show first.
                point.y = (upper.top + upper.bottom + lower.top + lower.bottom) / 4 + int(random() % 5) - 2;
            }
            // With a context HitTest expects device points, while the point was worked out in text
            // units.
            if (dc != nullptr)
                dc->LPtoDP(&point);
            int fast = -1, slow = -1;
            const CMTXArray* fastText = text.HitTest(point, at, origin, fast, dc, nullptr);
            const CMTXArray* slowText =
                const_cast<CMTXArray&>(copy).HitTest(point, at, origin, slow, dc, nullptr);
            ASSERT_EQ(PathTo(text, fastText), PathTo(copy, slowText)) << n << ", probe " << probe;
            ASSERT_EQ(fast, slow) << n << ", probe " << probe;
        }
    }
    // Takes the handle back, so that the wrapper doesn't delete a context that is deleted by hand
    // in the next line.
    zoomed.Detach();
    plat::DeleteDC(mem);
}

// The editor's relayout after an undo.
void Relayout(CMTXArray& a) {
    TestFontDC dc;
    // The anchor comes from the bounds the text has before the new layout. A restored text must
    // therefore bring its old bounds along, or it would be placed differently from the original.
    const hvs::tagGPOINT anchor = a.GetAnchorPos({0, 0}, false);
    a.CalcBounds(dc, -1, -1);
    a.CalcPositions(dc, anchor, true);
}

// Undo keeps a text as its record: restored over another text and laid out
// again, it equals a whole copy restored and laid out the same way, field for
// field, on seeded texts; one the record could not carry is kept whole.
TEST(MathTextArchive, SnapshotsRestoreAsWholeCopiesDo) {
    std::mt19937 random(41);
    for (int n = 0; n < 200; ++n) {
        CMTXArray text = RandomText(random);
        // This happens in the rounds 0, 50, 100 and 150, provided the text has an element behind
        // its line start. The loader refuses 0xD800, so a snapshot held as a record couldn't be
        // read back.
        if (n % 50 == 0 && text.GetSize() > 1) { // a lone surrogate typed
            text[1].kind = hvc::MTX_LETTER;
            text[1].code = 0xD800;
        }
        CMTXArray copy = text;
        // The record has no selection, so it is cleared in the copy that both ways restore from;
        // otherwise the comparison of the selected marks would fail.
        copy.DeselectAll();
        const CMTXArray::Snapshot snapshot = copy.TakeSnapshot();
        EXPECT_EQ(snapshot.whole != nullptr, n % 50 == 0 && text.GetSize() > 1) << n;
        // Both targets start as the same unrelated text. A field that RestoreSnapshot forgets to
        // set keeps its old value and then differs from the one that was assigned whole.
        CMTXArray whole = RandomText(random), restored = whole;
        whole = copy;
        restored.RestoreSnapshot(snapshot);
        Relayout(whole);
        Relayout(restored);
        ExpectIdentical(whole, restored, "text " + std::to_string(n));
        // A failed assertion inside ExpectIdentical returns to here and not out of the test, so
        // the loop is ended by hand.
        if (HasFatalFailure())
            return;
    }
}

TEST(MathTextArchive, ClipboardFormatIsRegisteredOnce) {
    CMTXArray a;
    const plat::UINT format = CMTXArray::GetClipboardFormat();
    EXPECT_NE(format, 0u);
    // Registering a name again gives the same number, so this proves the name under which the
    // format was registered.
    EXPECT_EQ(format, plat::RegisterClipboardFormat("HVMathTextCF"));
    EXPECT_EQ(CMTXArray::m_cfPrivate, format);
}

} // namespace
