/*
 * Checks the functions that open a template for editing and close it again, without any dialog.
 * BeginEditing puts a line start before the main symbol and a placeholder into the sub-texts,
 * AddString and AddLine append new sub-texts, and EndEditing takes the extra elements out. Results
 * are compared as short strings from Shape, where | is a line start, # a string's placeholder and
 * * a line's.
 */
#include <string>

#include <gtest/gtest.h>

#include "MathTextTest.h"
#include "TemplateEditing.h"
#include "WidgetryTest.h"

namespace template_edit_test {

using hvc::CMTXArray;
using hvc::CMTXElement;
using widgetry_test::Shape;
namespace templ = hvc::templ;

// A main symbol with the given sub-texts, each holding its line start:
// 's' a string, 'l' a line of kind 2.
CMTXArray Template(const std::string& subs) {
    CMTXElement main;
    main.kind = hvc::MTX_LETTER;
    main.code = 0x53;
    main.height = 20;
    main.fontItem = widgetry_test::Face("Symbol");
    for (char kind : subs) {
        CMTXArray sub;
        CMTXElement start;
        start.kind = hvc::MTX_LINE;
        start.height = 9;
        sub.Add(start);
        sub.ruleSide = kind == 'l' ? hvc::MTX_RULE_TOP : hvc::MTX_RULE_NONE;
        sub.alignment = 4;
        // Set to a nonzero point so that a test can see EndEditing bring it back to 0.
        sub.SetAnchorPt({7, 7});
        main.subTexts.Add(sub);
    }
    CMTXArray t;
    t.Add(main);
    // Nonzero so that the reset to 0 by BeginEditing shows.
    t.alignment = 6;
    return t;
}

// Joins the shapes with single spaces: two bare line starts read "| |", and no sub-texts give an
// empty string.
std::string SubShapes(CMTXElement& e) {
    std::string s;
    for (plat::INT_PTR i = 0; i < e.subTexts.GetSize(); ++i)
        s += (i ? " " : "") + Shape(e.subTexts[i]);
    return s;
}

class TemplateEditing : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(host.Started());
        ASSERT_TRUE(host.Init(""));
    }
    widgetry_test::WidgetryHost host;
    widgetry_test::TestFontDC dc;
};

TEST_F(TemplateEditing, OpenTemplatesLeadWithALineStartAndHoldPlaceholders) {
    CMTXArray t = Template("sl");
    templ::BeginEditing(t);
    EXPECT_EQ(Shape(t), "|S");
    // Element 0 is now the added line start, which has taken the main symbol's height of 20 but a
    // face of its own.
    EXPECT_EQ(t[0].height, 20.0);
    EXPECT_STRCASEEQ(t[0].fontItem.face, "Arial");
    EXPECT_EQ(t.alignment, 0);
    CMTXElement* main = templ::MainSymbol(t);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(SubShapes(*main), "|# |*");
    // A placeholder takes the height of its text's first element.
    EXPECT_EQ(main->subTexts[0][1].height, 9.0);
    EXPECT_STRCASEEQ(main->subTexts[0][1].fontItem.face, "Times New Roman");
}

TEST_F(TemplateEditing, NewStringsAndLines) {
    CMTXArray t = Template("");
    templ::BeginEditing(t);
    CMTXArray* s = templ::AddString(t);
    CMTXArray* l = templ::AddLine(t);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(l, nullptr);
    // Fetched by index, which also shows that new sub-texts are appended in the order of the
    // calls.
    const CMTXArray& string = templ::MainSymbol(t)->subTexts[0];
    const CMTXArray& line = templ::MainSymbol(t)->subTexts[1];
    EXPECT_EQ(Shape(string), "|#");
    EXPECT_EQ(string.alignment, 8);
    EXPECT_EQ(string.offset.x, -15.0);
    EXPECT_EQ(string.offset.y, -25.0);
    EXPECT_EQ(string.ruleSide, hvc::MTX_RULE_NONE);
    EXPECT_EQ(string[0].height, 12.0);
    EXPECT_STRCASEEQ(string[0].fontItem.face, "Times New Roman");
    EXPECT_EQ(Shape(line), "|*");
    EXPECT_EQ(line.alignment, 13);
    EXPECT_EQ(line.offset.x, 15.0);
    EXPECT_EQ(line.offset.y, -25.0);
    EXPECT_EQ(line.ruleSide, 1);
    EXPECT_STRCASEEQ(line[0].fontItem.face, "Arial");
    // Without a main symbol there is nothing to add to.
    CMTXArray empty;
    EXPECT_EQ(templ::AddString(empty), nullptr);
}

TEST_F(TemplateEditing, OkLeavesNoLeadingElementOrPlaceholder) {
    struct Case {
        const char* subs;
        bool addString;
        const char* expected;
    };
    // In the last case the template's own string and the added one must both end as bare line
    // starts, hence "| |".
    const Case cases[] = {{"", false, ""}, {"sl", false, "| |"}, {"s", true, "| |"}};
    for (const Case& c : cases) {
        CMTXArray t = Template(c.subs);
        templ::BeginEditing(t);
        if (c.addString)
            templ::AddString(t);
        templ::EndEditing(t, dc);
        // Fatal, because t[0] is the main symbol only once the leading line start is gone.
        ASSERT_EQ(Shape(t), "S") << c.subs;
        EXPECT_EQ(SubShapes(t[0]), c.expected) << c.subs;
        for (plat::INT_PTR i = 0; i < t[0].subTexts.GetSize(); ++i) {
            EXPECT_EQ(t[0].subTexts[i].GetAnchorPt().x, 0.0);
            EXPECT_EQ(t[0].subTexts[i].GetAnchorPt().y, 0.0);
        }
    }
}

TEST_F(TemplateEditing, TriedCopiesAndOffsetLimits) {
    CMTXArray t = Template("sl");
    templ::BeginEditing(t);
    // Both texts are checked afterwards: the copy loses its placeholders while the one being
    // edited must keep them.
    CMTXArray tried = templ::TestCopy(t);
    EXPECT_EQ(SubShapes(*templ::MainSymbol(tried)), "| |");
    EXPECT_EQ(SubShapes(*templ::MainSymbol(t)), "|# |*");
    // Offsets are held within -25 to 25: 26 becomes 25, -40 becomes -25, and -3 passes unchanged.
    EXPECT_EQ(templ::LimitOffset(26), 25.0);
    EXPECT_EQ(templ::LimitOffset(-40), -25.0);
    EXPECT_EQ(templ::LimitOffset(-3), -3.0);
}

} // namespace template_edit_test
