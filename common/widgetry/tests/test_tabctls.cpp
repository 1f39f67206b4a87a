/*
 * Checks the table controls that pick colours, fill patterns, line styles and symbols. The fixture
 * fills the global tables from an attribute text and creates label windows; a test then attaches a
 * control, initializes it and compares the selection, label texts, notices and pixels. Patterns
 * and line styles involve two tables: the control lists the global one, while the values it takes
 * and returns are stock ids or positions in a table owned by the caller. Asking for the current
 * value can therefore add an entry to the caller's table.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ControlTest.h"
#include <platform/mfc/AfxExcept.h>
#include <widgetry/TabCtls.h>

namespace {

using widgetry_test::Notice;
using widgetry_test::Raises;

constexpr int kTable = 60;
constexpr int kName = 61;
constexpr int kType = 62;
constexpr int kEnable = 63;

// Red and Crimson are equal on purpose, to show which of two matches is chosen. The three patterns
// are one stock, one bitmap and one vector, at global indexes 0, 1 and 2, which the tests rely on.
constexpr const char* kTabAttrib = "[Colors]\nBlack=0 0 0\nRed=255 0 0\nCrimson=255 0 0\nWhite=255 255 255\n"
                                   "[Line Styles]\nDash=100 50\n"
                                   "[Fill Patterns]\nSolid=#-2\nBits=ff 00 ff 00 ff 00 ff 00\n"
                                   "Vec=!1 1 2 0 0 100 100\n";

class TabCtlTest : public widgetry_test::ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        ASSERT_TRUE(host.Init(kTabAttrib));
        // Clears what the start recorded, so that later checks see only reports from the control
        // under test.
        host.Caller().Errors().Clear();
        for (int id : {kName, kType})
            Child("STATIC", id);
        Child("BUTTON", kEnable);
    }
    // For a child window the menu argument carries the control id, by which GetDlgItem finds it
    // later. The labels are stacked from y = 200, below the area where the tests attach their
    // tables.
    void Child(const char* cls, int id) {
        ASSERT_NE(plat::CreateWindowEx(0, cls, "", plat::WS_CHILD | plat::WS_VISIBLE, 0,
                                       200 + 20 * (id - kName), 100, 18, parent_,
                                       reinterpret_cast<plat::HMENU>(uintptr_t(id)), instance_, nullptr),
                  nullptr);
    }
    std::string Text(int id) {
        char text[64] = {};
        plat::GetWindowText(plat::GetDlgItem(parent_, id), text, sizeof text);
        return text;
    }
    bool Enabled(int id) { return plat::IsWindowEnabled(plat::GetDlgItem(parent_, id)) != 0; }
    hvc::HvcGlobals& G() { return hvc::Globals(); }
};

// 0x0080FF is red 255, green 128, blue 0 in COLORREF order, which gives the generated name. Four
// colours were loaded, so the new one gets index 4.
TEST_F(TabCtlTest, AColourTheTableLacksIsAppendedByItsComponents) {
    hvc::CColorTabCtl ctl;
    Attach(ctl, kTable, 0, 0, 100, 100);
    ctl.Initialize(4, 2, kName, 0x0080FF, 0);
    ASSERT_EQ(G().colorTable.GetCount(), 5);
    char name[32];
    G().colorTable.GetName(4, name, sizeof name);
    EXPECT_STREQ(name, "R255 G128 B0");
    EXPECT_EQ(ctl.GetCurSel(), 4);
    EXPECT_EQ(ctl.GetCount(), 5);
    EXPECT_EQ(Text(kName), "R255 G128 B0");
    EXPECT_EQ(ctl.GetColor(), 0x0080FFu);

    ctl.SetColor(0x0080FF);
    EXPECT_EQ(G().colorTable.GetCount(), 5) << "found the second time";
    ctl.SetColor(0x0000FF);
    EXPECT_EQ(ctl.GetCurSel(), 1) << "the first of the two reds";
    EXPECT_EQ(Text(kName), "Red");
    EXPECT_EQ(Take().back(), (Notice{kTable, hvc::TBLN_SELCHANGE, 1}));
}

// A 2 by 2 grid on 100 by 100 pixels has cells of 50, so (75, 25) lies in cell 1, the current one.
// The points at x = 50 and 51 lie on that cell's left edge and show its frame.
TEST_F(TabCtlTest, AColourCellIsASwatchFramedWhenCurrent) {
    hvc::CColorTabCtl ctl;
    Attach(ctl, kTable, 0, 0, 100, 100);
    ctl.Initialize(2, 2, 0, 0x0000FF, 0);
    EXPECT_EQ(Pixel(ctl.m_hWnd, 25, 25), 0u) << "black";
    EXPECT_EQ(Pixel(ctl.m_hWnd, 75, 25), 0x0000FFu) << "red, current";
    EXPECT_EQ(Pixel(ctl.m_hWnd, 75, 75), 0xFFFFFFu) << "white";
    EXPECT_EQ(Pixel(ctl.m_hWnd, 50, 25), 0u) << "the current cell's black frames";
    EXPECT_EQ(Pixel(ctl.m_hWnd, 51, 25), 0u);
    EXPECT_EQ(Pixel(ctl.m_hWnd, 50, 75), plat::GetSysColor(plat::COLOR_BTNFACE)) << "no frame on the others";
    Save(ctl.m_hWnd, "colortabctl");
    EXPECT_TRUE(host.ReportedIds().empty());
}

TEST_F(TabCtlTest, DraggingAColourMovesItInTheGlobalTable) {
    hvc::CColorTabCtl ctl;
    Attach(ctl, kTable, 0, 0, 100, 100);
    ctl.Initialize(2, 2, kName, 0, hvc::TBLO_DRAG);
    // Drops the notices from setting up, so that the later Take returns only those of the drag.
    Take();
    Mouse(ctl.m_hWnd, plat::WM_LBUTTONDOWN, 25, 25, plat::MK_LBUTTON);
    Mouse(ctl.m_hWnd, plat::WM_MOUSEMOVE, 75, 75, plat::MK_LBUTTON);
    Mouse(ctl.m_hWnd, plat::WM_LBUTTONUP, 75, 75);
    char name[32];
    G().colorTable.GetName(3, name, sizeof name);
    EXPECT_STREQ(name, "Black");
    G().colorTable.GetName(0, name, sizeof name);
    EXPECT_STREQ(name, "Red");
    // The drag notice packs the source index into the low word and the target into the high word,
    // here 0 and 3. It comes before the selection change, and the moved colour stays selected.
    EXPECT_EQ(Take(), (std::vector<Notice>{{kTable, hvc::TBLN_DRAG, 0 | (3 << 16)},
                                           {kTable, hvc::TBLN_SELCHANGE, 3}}));
    EXPECT_EQ(Text(kName), "Black");
}

TEST_F(TabCtlTest, BadGridsAndMissingLabelsAreInternalErrors) {
    hvc::CColorTabCtl colours;
    Attach(colours, kTable, 0, 0, 100, 100);
    EXPECT_TRUE(Raises<plat::CUserException>([&] { colours.Initialize(0, 2, 0, 0, 0); }));
    EXPECT_TRUE(Raises<plat::CUserException>([&] { colours.Initialize(2, 2, 99, 0, 0); })) << "no label 99";
    hvc::CMarkerTabCtl markers;
    Attach(markers, kTable + 1, 100, 0, 100, 100);
    // The fourth argument is -2 here, while the other symbol tests pass -1 and are accepted.
    EXPECT_TRUE(Raises<plat::CUserException>([&] { markers.Initialize(2, 2, 0, -2, 0, 0); }));
    for (uint16_t id : host.ReportedIds())
        EXPECT_EQ(id, 17836);
}

// A negative pattern is a stock id and is returned as it is; zero and above index the caller's
// table. The label kType names the kind of pattern, and the kEnable button is disabled for a stock
// one.
TEST_F(TabCtlTest, StockPatternsStayStockAndOthersJoinTheCallersTable) {
    hvc::CFillPatternTable own;
    hvc::PATITEM bits;
    G().fillPatternTable.Get(1, bits);
    own.Add(bits, true);
    hvc::CFillPatternTabCtl ctl;
    Attach(ctl, kTable, 0, 0, 100, 100);
    ctl.Initialize(2, 2, kName, kType, kEnable, -3, own, 0, 0);
    ASSERT_EQ(G().fillPatternTable.GetCount(0), 4) << "the stock hatch was appended";
    EXPECT_EQ(ctl.GetCurSel(), 3);
    EXPECT_EQ(Text(kName), "Diagonal Cross");
    EXPECT_EQ(Text(kType), "Type: Stock");
    EXPECT_FALSE(Enabled(kEnable));
    EXPECT_EQ(ctl.GetPattern(), -3);
    EXPECT_EQ(own.GetCount(0), 1) << "a stock pattern is not added";

    ctl.SetPattern(0);
    EXPECT_EQ(ctl.GetCurSel(), 1) << "the caller's bitmap is the global Bits";
    EXPECT_EQ(Text(kType), "Type: Bitmap");
    EXPECT_TRUE(Enabled(kEnable));
    EXPECT_EQ(ctl.GetPattern(), 0);

    ctl.SetCurSel(2);
    EXPECT_EQ(Text(kType), "Type: Vector");
    // GetPattern has a side effect: a selected pattern that the caller's table lacks is appended
    // there, and its new index is returned. Here Bits holds index 0, so Vec gets 1.
    EXPECT_EQ(ctl.GetPattern(), 1) << "the vector was appended to the caller's table";
    EXPECT_EQ(own.GetCount(0), 2);
    EXPECT_EQ(G().fillPatternTable.GetCount(0), 4);
}

// Filter 2 lists bitmaps and filter 3 vectors. The base class GetCurSel counts positions in the
// filtered list, while the derived one answers the index in the global table.
TEST_F(TabCtlTest, AFilteredPatternControlListsOneKind) {
    hvc::CFillPatternTable own;
    hvc::PATITEM vec;
    G().fillPatternTable.Get(2, vec);
    own.Add(vec, true);
    hvc::CFillPatternTabCtl ctl;
    Attach(ctl, kTable, 0, 0, 100, 100);
    ctl.Initialize(2, 2, kName, kType, 0, 0, own, 2, 0);
    EXPECT_EQ(ctl.GetCount(), 1) << "one bitmap";
    EXPECT_EQ(ctl.CTableCtl::GetCurSel(), 0) << "a vector under filter 2 selects entry 0";
    EXPECT_EQ(ctl.GetCurSel(), 1) << "which is global entry 1";
    EXPECT_EQ(Text(kName), "Bits");

    hvc::CFillPatternTabCtl vectors;
    Attach(vectors, kTable + 1, 100, 0, 100, 100);
    vectors.Initialize(2, 2, 0, 0, 0, 0, own, 3, 0);
    EXPECT_EQ(vectors.GetCount(), 1);
    EXPECT_EQ(vectors.GetCurSel(), 2);
    Save(vectors.m_hWnd, "filltabctl-vectors");
    EXPECT_TRUE(host.ReportedIds().empty());
}

TEST_F(TabCtlTest, APatternTheCallersTableLacksSelectsTheFirstAndAddsNothing) {
    hvc::CFillPatternTable empty;
    hvc::CFillPatternTabCtl ctl;
    Attach(ctl, kTable, 0, 0, 100, 100);
    // 0 and 5 lie outside the empty table and -32767 matches no stock pattern. Each must fall back
    // to entry 0 and leave the global table at its three patterns.
    for (int pattern : {0, 5, -32767}) {
        ctl.Initialize(2, 2, kName, kType, 0, pattern, empty, 0, 0);
        EXPECT_EQ(G().fillPatternTable.GetCount(0), 3)
            << pattern << ": no empty item joined the global table";
        EXPECT_EQ(ctl.GetCurSel(), 0) << pattern;
    }
    plat::UpdateAllWindows();
    EXPECT_TRUE(host.ReportedIds().empty()) << "and the control paints";
}

// Style 2 is a stock id and is returned unchanged. Custom styles are numbered from 1000, so the
// first entry of the caller's table answers 1000.
TEST_F(TabCtlTest, LineStylesAnswerStockIdsOrCallerIndexes) {
    hvc::CLineStyleTable own;
    hvc::CLineStyleTabCtl ctl;
    Attach(ctl, kTable, 0, 0, 100, 100);
    ctl.Initialize(4, 1, kName, 2, own, 0);
    ASSERT_EQ(G().lineStyleTable.GetCount(), 2) << "the stock dots were appended";
    EXPECT_EQ(Text(kName), "Internal Dot");
    EXPECT_EQ(ctl.GetStyle(), 2);
    EXPECT_EQ(own.GetCount(), 0);

    ctl.SetCurSel(0);
    EXPECT_EQ(Text(kName), "Dash");
    EXPECT_EQ(ctl.GetStyle(), 1000) << "the custom style joined the caller's table";
    ASSERT_EQ(own.GetCount(), 1);
    // Moves the selection away first, so that the next call has to find the custom style again.
    ctl.SetStyle(2);
    ctl.SetStyle(1000);
    EXPECT_EQ(ctl.GetCurSel(), 0) << "found by its drawcore style";
    EXPECT_EQ(G().lineStyleTable.GetCount(), 2);
    Save(ctl.m_hWnd, "linetabctl");
    EXPECT_TRUE(host.ReportedIds().empty());
}

// A white symbol would vanish on a white cell, so the background turns grey for white and is white
// again for red. TBLO_DRAG is passed in, yet the mouse drag below must produce no drag notice.
TEST_F(TabCtlTest, SymbolsShowTheirCellIndexAndAWhiteSetGetsGrey) {
    hvc::CMarkerTabCtl ctl;
    Attach(ctl, kTable, 0, 0, 160, 100);
    ctl.Initialize(4, 8, kName, -1, 5, hvc::TBLO_DRAG);
    EXPECT_EQ(ctl.GetCount(), 224);
    EXPECT_EQ(ctl.GetMarker(), 5);
    EXPECT_EQ(Text(kName), "Number 5");
    ctl.SetColor(0xFFFFFF);
    EXPECT_EQ(Pixel(ctl.m_hWnd, 3, 3), 0xC0C0C0u);
    Save(ctl.m_hWnd, "markertabctl-white");
    ctl.SetColor(0x0000FF);
    EXPECT_EQ(Pixel(ctl.m_hWnd, 3, 3), 0xFFFFFFu);
    Save(ctl.m_hWnd, "markertabctl");
    EXPECT_TRUE(host.ReportedIds().empty());

    Take();
    Mouse(ctl.m_hWnd, plat::WM_LBUTTONDOWN, 10, 10, plat::MK_LBUTTON);
    Mouse(ctl.m_hWnd, plat::WM_MOUSEMOVE, 50, 50, plat::MK_LBUTTON);
    Mouse(ctl.m_hWnd, plat::WM_LBUTTONUP, 50, 50);
    for (const Notice& n : Take())
        EXPECT_NE(n.code, hvc::TBLN_DRAG) << "symbols are never dragged";
}

// Index 256 is out of range for the 224 symbols, so the control reports 17872 once and selects
// symbol 0. The low flag word is 0x8002, where user errors carry 0x8001, and no exception is
// thrown.
TEST_F(TabCtlTest, ABadSymbolIndexIsAWarningAndZero) {
    hvc::CMarkerTabCtl ctl;
    Attach(ctl, kTable, 0, 0, 160, 100);
    ctl.Initialize(4, 8, 0, -1, 256, 0);
    EXPECT_EQ(ctl.GetMarker(), 0);
    ASSERT_EQ(host.ReportedIds(), (std::vector<uint16_t>{17872}));
    EXPECT_EQ(host.Caller().Errors().Calls().front().flags & 0xFFFF, 0x8002);
}

} // namespace
