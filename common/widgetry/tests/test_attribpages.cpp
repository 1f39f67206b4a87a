/*
 * Drives the line, fill, text and symbol attribute pages through a modal property sheet and checks
 * what they show, refuse and store. Sheet tests first queue steps on the fixture's script, then
 * call DoModal, which plays them and returns once a step closes the sheet. Facts about live
 * windows are copied into locals by Call steps while the sheet is up and are tested after it has
 * closed. One parameterised body serves a table of page builders and expected change masks; the
 * last test makes pages by run-time class name without a sheet.
 */
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "DialogFixture.h"
#include <platform/ui/PropSheet.h>
#include <platform/ui/Window.h>
#include <widgetry/AttribPages.h>

namespace {

using namespace plat;
using widgetry_test::DialogTest;

class PageTest : public DialogTest {};

// Answers false for a control the page lacks as well as for a hidden one. IsWindowVisible also
// needs the parents to be visible, so ask while the page is the sheet's current one.
bool PageItemVisible(CPropertyPage& page, int id) {
    HWND item = GetDlgItem(page.m_hWnd, id);
    return item != nullptr && IsWindowVisible(item) != 0;
}

// One page, the change made on it and the mask that records it.
struct PageChangeCase {
    const char* name;
    // A builder rather than a finished page: the case table is filled before any fixture exists,
    // and ValuesIn copies its cases, which a unique_ptr member would forbid.
    std::function<std::unique_ptr<CPropertyPage>()> make;
    ResponderAction change;
    std::function<int(CPropertyPage&)> mask;
    int expected;
};

class PageChangeTest : public DialogTest, public testing::WithParamInterface<PageChangeCase> {};

TEST_P(PageChangeTest, AChangeIsRecordedAndLetsApplyBePressed) {
    const PageChangeCase& c = GetParam();
    std::unique_ptr<CPropertyPage> page = c.make();
    CPropertySheet sheet("Attributes");
    sheet.AddPage(page.get());
    // Both start at the value the test rejects, so a script that never reaches its Call steps
    // fails.
    bool applyBefore = true, applyAfter = false;
    // The order carries the test: sample Apply on the untouched page, make the change, sample
    // again, then close. Without the first sample, a page that marks itself changed while filling
    // its controls would pass.
    script->Then({respond::Call([&](HWND sheetWindow) {
                      applyBefore = IsWindowEnabled(GetDlgItem(sheetWindow, ID_APPLY_NOW)) != 0;
                  }),
                  c.change, respond::Call([&](HWND sheetWindow) {
                      applyAfter = IsWindowEnabled(GetDlgItem(sheetWindow, ID_APPLY_NOW)) != 0;
                  }),
                  // The narrowest page makes a sheet too narrow for its OK
                  // to be clicked; Enter presses it.
                  respond::Key("Enter")});
    ASSERT_EQ(sheet.DoModal(), IDOK);
    EXPECT_FALSE(applyBefore) << "setting up the buttons is not a change";
    EXPECT_TRUE(applyAfter);
    EXPECT_EQ(c.mask(*page), c.expected);
}

std::unique_ptr<CPropertyPage> LinePage(bool ends) {
    auto page = std::make_unique<hvc::CLinePropPage>(ends);
    page->m_pTable = &hvc::Globals().lineStyleTable;
    hvc::InitLineBundle(page->m_Line, 0, 0, 10);
    return page;
}

std::unique_ptr<CPropertyPage> FillPage() {
    auto page = std::make_unique<hvc::CFillPropPage>();
    page->m_pTable = &hvc::Globals().fillPatternTable;
    hvc::InitFillBundle(page->m_Fill, 0, 0xFFFFFF, 2, 1, 1.0f);
    return page;
}

std::unique_ptr<CPropertyPage> LineFillPage() {
    auto page = std::make_unique<hvc::CLineFillPage>();
    page->m_pFillTable = &hvc::Globals().fillPatternTable;
    page->m_pLineTable = &hvc::Globals().lineStyleTable;
    hvc::InitLineBundle(page->m_Line, 0, 0, 10);
    hvc::InitFillBundle(page->m_Fill, 0, 0xFFFFFF, 2, 1, 1.0f);
    return page;
}

// Adapts a typed reader to the base-class signature of the case. The static_cast is unchecked, so
// Page must be the class that the same row's builder makes. Page is spelled out at each use
// because it cannot be deduced from a lambda.
template <class Page> std::function<int(CPropertyPage&)> MaskOf(int (*read)(Page&)) {
    return [read](CPropertyPage& page) { return read(static_cast<Page&>(page)); };
}

// A mask bit has a meaning only within its page: 4 is the background on the fill page, bold on the
// text page and size on the symbol page. The combined page keeps one mask for its line and one for
// its fill, so its rows read different members. The first two rows type into the same control and
// expect the same bit with and without end styles.
const PageChangeCase kPageChanges[] = {
    {"LineWidth", [] { return LinePage(true); }, respond::Text(1070, "0.1"),
     MaskOf<hvc::CLinePropPage>([](hvc::CLinePropPage& p) { return p.m_nChangedMask; }), 0x10},
    {"LineEndStyleWithoutTheGroup", [] { return LinePage(false); }, respond::Text(1070, "0.2"),
     MaskOf<hvc::CLinePropPage>([](hvc::CLinePropPage& p) { return p.m_nChangedMask; }), 0x10},
    {"FillScale", FillPage, respond::Text(22047, "2.5"),
     MaskOf<hvc::CFillPropPage>([](hvc::CFillPropPage& p) { return p.m_nChangedMask; }), 0x10},
    {"FillBackground", FillPage, respond::Check(1096, 0),
     MaskOf<hvc::CFillPropPage>([](hvc::CFillPropPage& p) { return p.m_nChangedMask; }), 4},
    {"TextBold", [] { return std::unique_ptr<CPropertyPage>(std::make_unique<hvc::CFontPropPage>()); },
     respond::Check(1081, 1),
     MaskOf<hvc::CFontPropPage>([](hvc::CFontPropPage& p) { return p.m_nChangedMask; }), 4},
    {"SymbolSize", [] { return std::unique_ptr<CPropertyPage>(std::make_unique<hvc::CMarkerPropPage>()); },
     respond::Text(1063, "0.5"),
     MaskOf<hvc::CMarkerPropPage>([](hvc::CMarkerPropPage& p) { return p.m_nChangedMask; }), 4},
    {"LineFillEndStyle", LineFillPage, respond::Select(1077, "双箭头"),
     MaskOf<hvc::CLineFillPage>([](hvc::CLineFillPage& p) { return int(p.m_nLineChangedMask); }), 0x20},
    {"LineFillScale", LineFillPage, respond::Text(1106, "3"),
     MaskOf<hvc::CLineFillPage>([](hvc::CLineFillPage& p) { return int(p.m_nFillChangedMask); }), 0x10},
};

// The case name becomes the test's suffix, so names must be unique and consist of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Pages, PageChangeTest, testing::ValuesIn(kPageChanges),
                         [](const testing::TestParamInfo<PageChangeCase>& info) { return info.param.name; });

// The dialog takes any normal double as the end scale; the pages want more
// than the smallest normal float.
TEST_F(PageTest, ATinyEndScaleIsRefusedByThePages) {
    struct Case {
        const char* name;
        std::unique_ptr<CPropertyPage> page;
        std::function<double()> scale;
    };
    auto line = LinePage(true);
    // Taken before the unique_ptr moves into its case. The move hands over ownership without
    // relocating the page, so the pointer stays good while `cases` lives.
    auto* linePage = static_cast<hvc::CLinePropPage*>(line.get());
    auto both = LineFillPage();
    auto* bothPage = static_cast<hvc::CLineFillPage*>(both.get());
    Case cases[] = {{"line", std::move(line), [&] { return linePage->m_EndStyle.endSize; }},
                    {"line and fill", std::move(both), [&] { return bothPage->m_EndStyle.endSize; }}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.Caller().Errors().Clear();
        host.Caller().Errors().Script({1});
        CPropertySheet sheet("Attributes");
        sheet.AddPage(c.page.get());
        // 1e-300 lies far below the smallest normal float, about 1.18e-38, so the first OK is
        // refused and the sheet stays up for the next entry; 2 passes and the second OK closes it.
        script->Then({respond::Text(1075, "1e-300"), respond::Click(IDOK), respond::Text(1075, "2"),
                      respond::Click(IDOK)});
        ASSERT_EQ(sheet.DoModal(), IDOK);
        // The whole list is compared: one report for the refused entry, none for the accepted one.
        EXPECT_EQ(host.ReportedIds(), std::vector<uint16_t>{17838});
        EXPECT_DOUBLE_EQ(c.scale(), 2.0);
    }
}

TEST_F(PageTest, WithoutEndStylesTheFullLinePageHidesItsGroupAndKeepsItsSize) {
    hvc::CLinePropPage withEnds(true);
    hvc::CLinePropPage without(false, 17826);
    for (hvc::CLinePropPage* page : {&withEnds, &without})
        page->m_pTable = &hvc::Globals().lineStyleTable;
    RECT withRect{}, withoutRect{};
    bool groupShown = true, listEnabled = true, sampleShown = false;
    CPropertySheet sheet("Attributes");
    sheet.AddPage(&withEnds);
    sheet.AddPage(&without);
    // The second page is examined after its tab is chosen, because controls on a page that is not
    // showing count as invisible and the sample would seem to be missing.
    script->Then({respond::Call([&](HWND) { GetClientRect(withEnds.m_hWnd, &withRect); }),
                  respond::Select(ID_TABCONTROL, "#1"), respond::Call([&](HWND) {
                      GetClientRect(without.m_hWnd, &withoutRect);
                      groupShown = PageItemVisible(without, 1073) || PageItemVisible(without, 1074) ||
                                   PageItemVisible(without, 1075) || PageItemVisible(without, 1000);
                      listEnabled = IsWindowEnabled(GetDlgItem(without.m_hWnd, 1077)) != 0;
                      sampleShown = PageItemVisible(without, 1072);
                  }),
                  respond::Click(IDCANCEL)});
    sheet.DoModal();
    EXPECT_FALSE(groupShown);
    EXPECT_FALSE(listEnabled);
    EXPECT_TRUE(sampleShown);
    EXPECT_EQ(withoutRect.bottom, withRect.bottom);
}

TEST_F(PageTest, ATextPageWithoutATextHidesOnlyTheText) {
    hvc::CFontPropPage page;
    bool labelShown = true, editShown = true, alignShown = false, sampleShown = false;
    RECT client{};
    CPropertySheet sheet("Attributes");
    sheet.AddPage(&page);
    script->Then({respond::Call([&](HWND) {
                      labelShown = PageItemVisible(page, 1085);
                      editShown = PageItemVisible(page, 1089);
                      alignShown = PageItemVisible(page, 1086) && PageItemVisible(page, 1087);
                      sampleShown = PageItemVisible(page, 1090);
                      GetClientRect(page.m_hWnd, &client);
                  }),
                  respond::Click(IDCANCEL)});
    sheet.DoModal();
    EXPECT_FALSE(labelShown);
    EXPECT_FALSE(editShown);
    EXPECT_TRUE(alignShown) << "the page offers both alignments";
    EXPECT_TRUE(sampleShown);
    RECT units{0, 0, 251, 178};
    MapDialogRect(page.m_hWnd, &units);
    EXPECT_GE(client.bottom, units.bottom) << "the page is not shortened";
}

TEST_F(PageTest, ATextPageTakesItsTextAndSizeOnOK) {
    hvc::CFontPropPage page;
    CString text("before");
    // The page keeps a pointer to the caller's string and writes the new text through it on OK, so
    // `text` must outlive the sheet.
    page.m_pText = &text;
    page.m_FontBundle.height = 12.345;
    CPropertySheet sheet("Attributes");
    sheet.AddPage(&page);
    script->Then({respond::Text(1089, "after"), respond::Text(1079, "20"), respond::Click(IDOK)});
    ASSERT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(std::string(text), "after");
    EXPECT_DOUBLE_EQ(page.m_FontBundle.height, 20.0);
    // Requires both bits and ignores the others: 0x284 would pass, 0x200 alone would not.
    EXPECT_EQ(page.m_nChangedMask & (0x200 | 0x80), 0x200 | 0x80);
}

TEST_F(PageTest, PagesAreMadeByTheirClassNames) {
    for (const char* name :
         {"CLinePropPage", "CFillPropPage", "CFontPropPage", "CMarkerPropPage", "CLineFillPage"}) {
        // Looked up by the bare class name, without the hvc namespace. A null result has to stop
        // the test, since the pointer is dereferenced next.
        CRuntimeClass* rc = CRuntimeClass::FromName(name);
        ASSERT_NE(rc, nullptr) << name;
        std::unique_ptr<CObject> made(rc->CreateObject());
        ASSERT_NE(made, nullptr) << name;
        EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CPropertyPage))) << name;
    }
}

} // namespace
