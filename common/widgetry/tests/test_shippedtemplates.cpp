// The template library hvhost ships: made by the template editing code on
// the screen context, committed, and checked here. With the environment
// variable HV_WRITE_TEMPLATE_LIBRARY naming a file, the test writes the
// library there first (to make host/hvhost/widgetry/template.lbt again).
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "TemplateEditing.h"
#include "WidgetryTest.h"
#include <platform/gdi/Gdi.h>
#include <platform/ui/Window.h>
#include <widgetry/TemplateLibrary.h>

namespace shipped_templates_test {

using hvc::CMTXArray;
using hvc::CMTXElement;
namespace templ = hvc::templ;

constexpr int kCentreBottom = 1 | 8;
constexpr int kCentreTop = 1 | 0;
constexpr int kCentreCentre = 1 | 12;

CMTXArray MainSymbol(int code) {
    CMTXElement main;
    main.kind = hvc::MTX_LETTER;
    main.code = code;
    main.height = 20;
    main.fontItem = templ::ListedFace("Symbol");
    CMTXArray t;
    t.Add(main);
    return t;
}

// Places the last sub-text added.
void Place(CMTXArray* sub, int alignment, double x, double y) {
    sub->alignment = alignment;
    sub->offset = {x, y};
}

// A fraction: the numerator centred above a bar, the denominator below;
// the bar is a line that runs to the right edge of the whole.
CMTXArray Fraction(hvc::HvcDC& dc) {
    CMTXArray t = MainSymbol(' ');
    templ::BeginEditing(t);
    t.CalcBounds(dc, -1, -1);
    const hvs::tagGRECT blank = templ::MainSymbol(t)->glyphBox;
    const double middle = (blank.left + blank.right) / 2;
    Place(templ::AddString(t), kCentreBottom, middle, -9);
    Place(templ::AddString(t), kCentreTop, middle, -3);
    Place(templ::AddLine(t), kCentreCentre, -3, -6);
    templ::EndEditing(t, dc);
    return t;
}

// A sum with its upper limit centred above the sign and the lower one below.
CMTXArray SumWithLimits(hvc::HvcDC& dc) {
    CMTXArray t = MainSymbol(0x53);
    templ::BeginEditing(t);
    t.CalcBounds(dc, -1, -1);
    const hvs::tagGRECT sign = templ::MainSymbol(t)->glyphBox;
    const double middle = (sign.left + sign.right) / 2;
    Place(templ::AddString(t), kCentreBottom, middle, -templ::kOffsetLimit + 7);
    Place(templ::AddString(t), kCentreTop, middle, 5);
    templ::EndEditing(t, dc);
    return t;
}

class ShippedTemplates : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.Started());
        ASSERT_TRUE(host.Init(""));
    }
    widgetry_test::WidgetryHost host;
};

TEST_F(ShippedTemplates, AFractionAndASumWithLimits) {
    if (const char* out = std::getenv("HV_WRITE_TEMPLATE_LIBRARY")) {
        plat::HDC screen = plat::GetDC(nullptr);
        hvc::HvcDeviceDC dc(screen, 1, 0, 0);
        hvc::CTemplateArray made;
        for (CMTXArray t : {Fraction(dc), SumWithLimits(dc)})
            made.Add(t);
        plat::ReleaseDC(nullptr, screen);
        std::string error;
        ASSERT_TRUE(hvc::WriteTemplateLibrary(out, made, error)) << error;
    }
    hvc::CTemplateArray library;
    ASSERT_EQ(
        hvc::ReadTemplateLibrary(HV_TEST_DATA_DIR "/../../../../host/hvhost/widgetry/template.lbt", library),
        hvc::LibraryRead::ok);
    ASSERT_EQ(library.GetSize(), 2);
    struct Expected {
        int code;
        int subTexts;
    };
    const Expected expected[] = {{' ', 3}, {0x53, 2}};
    for (int i = 0; i < 2; ++i) {
        const CMTXArray& t = library[i];
        ASSERT_EQ(t.GetSize(), 1) << i;
        const CMTXElement& main = t[0];
        EXPECT_EQ(main.code, expected[i].code);
        EXPECT_STREQ(main.fontItem.face, "Symbol");
        EXPECT_GT(t.Width(), 10.0) << i;
        ASSERT_EQ(main.subTexts.GetSize(), expected[i].subTexts) << i;
        // Two empty fields to fill in, one above the symbol and one below.
        EXPECT_EQ(main.subTexts[0].alignment, kCentreBottom);
        EXPECT_EQ(main.subTexts[1].alignment, kCentreTop);
        EXPECT_LT(main.subTexts[0].offset.y, main.subTexts[1].offset.y);
        for (int s = 0; s < main.subTexts.GetSize(); ++s) {
            EXPECT_EQ(main.subTexts[s].GetSize(), 1);
            EXPECT_EQ(main.subTexts[s].ruleSide, s < 2 ? hvc::MTX_RULE_NONE : hvc::MTX_RULE_RIGHT);
        }
    }
}

} // namespace shipped_templates_test
