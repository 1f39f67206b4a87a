/*
 * Drives a table control with simulated mouse, key and scroll messages and compares the selection,
 * scroll position, column widths, painted pixels and parent notifications with worked-out values.
 * Items are numbered row by row from 0, so with 4 columns item 6 sits in row 1, column 2. Most
 * tests build the window through the fixture's Make, act on it and then call Take, which hands
 * over the notices gathered so far and empties the queue. A test that prepares a selection
 * therefore calls Take once more before the step it wants to observe.
 */
#include <gtest/gtest.h>

#include "ControlTest.h"
#include <platform/ui/Controls.h>
#include <platform/ui/ScrollBar.h>
#include <widgetry/TableCtl.h>

namespace {

using plat::HWND;
using widgetry_test::Notice;

// A second table in the same test takes kId + 1, so its notices can be told from those of the
// fixture's table.
constexpr int kId = 77;

// Opens the protected parts the tests look at.
class ProbeTable : public hvc::CTableCtl {
public:
    using CTableCtl::CalcItemRect;
    using CTableCtl::Correlate;
    using CTableCtl::m_nCharWidth;
};

// Holds one table per test and turns item numbers into mouse positions, so the tests can speak of
// items rather than pixels.
class TableCtlTest : public widgetry_test::ControlTest {
protected:
    // rows x columns in a 100 x 100 client area.
    HWND Make(int rows, int columns, int count, unsigned options = 0, const int* widths = nullptr,
              int cx = 100, int cy = 100) {
        Attach(table, kId, 10, 10, cx, cy);
        // A positive row count divides the height among that many rows; a negative one is a fixed
        // row height in pixels. Without widths the columns share the client width.
        table.Initialize(rows, columns, count, widths, nullptr, options);
        plat::UpdateAllWindows();
        // Drops whatever the set-up reported, so that the next Take shows the test's own steps
        // alone.
        Take();
        return table.m_hWnd;
    }
    // The centre of an item, in client coordinates.
    plat::CPoint Centre(int item) {
        plat::CRect r;
        // The rectangle depends on the current scroll position, so the centre has to be computed
        // after any scrolling and not kept across it.
        table.CalcItemRect(item, r);
        return r.CenterPoint();
    }
    // Presses and releases on the same point. The press moves the selection and the release makes
    // the click, which is why TBLN_SELCHANGE comes before TBLN_CLICK in the expected lists.
    void Click(int item) {
        plat::CPoint p = Centre(item);
        Mouse(table.m_hWnd, plat::WM_LBUTTONDOWN, p.x, p.y, plat::MK_LBUTTON);
        Mouse(table.m_hWnd, plat::WM_LBUTTONUP, p.x, p.y);
    }

    ProbeTable table;
};

TEST_F(TableCtlTest, KeysMoveTheSelectionWithinTheItems) {
    // 10 items in 4 columns: rows 0-3, 4-7, 8-9.
    struct Case {
        int from;
        int key;
        int to;
    };
    // Up and Down move by 4, the column count: 5 goes to 9, but 6 would go to 10, which does not
    // exist, so it stays. Left and Right stop at the ends of the row. A page is 2 rows of 4, so
    // Page Down takes 1 to 9 and Page Up takes 9 back to 1.
    const Case cases[] = {
        {5, plat::VK_DOWN, 9}, {6, plat::VK_DOWN, 6},  {9, plat::VK_DOWN, 9},   {5, plat::VK_UP, 1},
        {1, plat::VK_UP, 1},   {3, plat::VK_END, 9},   {7, plat::VK_HOME, 0},   {0, plat::VK_LEFT, 0},
        {4, plat::VK_LEFT, 4}, {5, plat::VK_LEFT, 4},  {3, plat::VK_RIGHT, 3},  {2, plat::VK_RIGHT, 3},
        {1, plat::VK_NEXT, 9}, {9, plat::VK_PRIOR, 1}, {5, plat::VK_RETURN, 5},
    };
    Make(2, 4, 10);
    for (const Case& c : cases) {
        table.SetCurSel(c.from);
        // Clears anything the starting selection reported, leaving the key as the one possible
        // source of a notice.
        Take();
        Key(table.m_hWnd, c.key);
        EXPECT_EQ(table.GetCurSel(), c.to) << "key " << c.key << " from " << c.from;
        if (c.to != c.from)
            EXPECT_EQ(Take(), (std::vector<Notice>{{kId, hvc::TBLN_SELCHANGE, c.to}}));
        else
            EXPECT_TRUE(Take().empty()) << "no change, no notification";
    }
}

TEST_F(TableCtlTest, LeftAndRightSkipHiddenColumns) {
    const int widths[] = {20, 0, 20, 0};
    Make(2, 4, 8, 0, widths);
    table.SetCurSel(0);
    Key(table.m_hWnd, plat::VK_RIGHT);
    EXPECT_EQ(table.GetCurSel(), 2) << "the zero-width column 1 is skipped";
    Key(table.m_hWnd, plat::VK_RIGHT);
    EXPECT_EQ(table.GetCurSel(), 2) << "only hidden columns to the right";
    Key(table.m_hWnd, plat::VK_LEFT);
    EXPECT_EQ(table.GetCurSel(), 0);
    // Columns 0 and 1 take 20 + 0 pixels, so x 25 falls in column 2, and y 5 falls in row 0.
    EXPECT_EQ(table.Correlate(plat::CPoint(25, 5)), 2) << "the hidden column takes no clicks";
}

TEST_F(TableCtlTest, RowsComeFromAFixedHeightOrACount) {
    // A height of 20 in a client area of 100 gives 5 rows.
    Make(-20, 2, 30);
    EXPECT_EQ(table.GetRowsPerPage(), 5);
    EXPECT_EQ(table.GetRowHeight(), 20);
    SCOPED_TRACE("resizing keeps the height and recounts the rows");
    // The new height of 130 holds 6 whole rows of 20; the 10 pixels left over do not count as a
    // row.
    plat::SetWindowPos(table.m_hWnd, nullptr, 0, 0, 100, 130, plat::SWP_NOMOVE | plat::SWP_NOZORDER);
    EXPECT_EQ(table.GetRowsPerPage(), 6);
    EXPECT_EQ(table.GetRowHeight(), 20);
    // The width is read from the window, so the check holds even if a scroll bar takes part of the
    // 100 pixels.
    plat::CRect client;
    table.GetClientRect(&client);
    EXPECT_EQ(table.GetColumnWidth(1), client.Width() / 2) << "columns without widths share the width";

    ProbeTable counted;
    Attach(counted, kId + 1, 200, 10, 120, 100);
    // With a positive count the sizes follow from the window: 100 / 4 gives rows of 25 and 120 / 3
    // gives columns of 40.
    counted.Initialize(4, 3, 12, nullptr, nullptr, 0);
    EXPECT_EQ(counted.GetRowsPerPage(), 4);
    EXPECT_EQ(counted.GetRowHeight(), 25);
    EXPECT_EQ(counted.GetColumnWidth(2), 40);
}

TEST_F(TableCtlTest, ClickDoubleClickAndSpaceReportTheirItems) {
    Make(2, 4, 7);
    Click(6);
    EXPECT_EQ(Take(), (std::vector<Notice>{{kId, hvc::TBLN_SELCHANGE, 6}, {kId, hvc::TBLN_CLICK, 6}}));
    plat::CPoint p = Centre(5);
    // The double click reports item 5 but leaves the selection on 6, as the Space key below shows
    // by clicking 6. The release that follows it adds no click.
    Mouse(table.m_hWnd, plat::WM_LBUTTONDBLCLK, p.x, p.y, plat::MK_LBUTTON);
    Mouse(table.m_hWnd, plat::WM_LBUTTONUP, p.x, p.y);
    EXPECT_EQ(Take(), (std::vector<Notice>{{kId, hvc::TBLN_DOUBLECLICK, 5}}));
    Key(table.m_hWnd, plat::VK_SPACE);
    EXPECT_EQ(Take(), (std::vector<Notice>{{kId, hvc::TBLN_CLICK, 6}})) << "Space without option 4 clicks";
    plat::SendMessage(table.m_hWnd, plat::WM_KEYUP, plat::VK_SPACE, 0);
    EXPECT_TRUE(Take().empty()) << "a release without a press reports nothing";
    // With cells 25 wide and 50 high this point is row 1, column 3, the place of item 7. The count
    // is 7, so the last item is 6 and the cell is vacant.
    Mouse(table.m_hWnd, plat::WM_LBUTTONDOWN, 95, 95, plat::MK_LBUTTON);
    Mouse(table.m_hWnd, plat::WM_LBUTTONUP, 95, 95);
    EXPECT_TRUE(Take().empty()) << "a click below the items selects nothing";
    EXPECT_EQ(table.GetCurSel(), 6);

    ProbeTable spaced;
    Attach(spaced, kId + 1, 200, 10, 100, 100);
    spaced.Initialize(2, 4, 8, nullptr, nullptr, hvc::TBLO_SPACEDBLCLK);
    spaced.SetCurSel(3);
    Take();
    Key(spaced.m_hWnd, plat::VK_SPACE);
    EXPECT_EQ(Take(), (std::vector<Notice>{{kId + 1, hvc::TBLN_DOUBLECLICK, 3}}));
}

TEST_F(TableCtlTest, DragsReportBothItemsAndAReturnIsAClick) {
    Make(2, 4, 7, hvc::TBLO_DRAG);
    plat::CPoint a = Centre(1), b = Centre(6);
    Mouse(table.m_hWnd, plat::WM_LBUTTONDOWN, a.x, a.y, plat::MK_LBUTTON);
    Mouse(table.m_hWnd, plat::WM_MOUSEMOVE, b.x, b.y, plat::MK_LBUTTON);
    EXPECT_EQ(plat::GetCapture(), table.m_hWnd) << "the drag holds the mouse";
    Mouse(table.m_hWnd, plat::WM_LBUTTONUP, b.x, b.y);
    EXPECT_EQ(plat::GetCapture(), nullptr);
    // The drag notice packs the start item into the low 16 bits and the target into the high 16
    // bits: 1 and 6 give 393217. The selection follows to the target after the drag is reported.
    EXPECT_EQ(Take(), (std::vector<Notice>{{kId, hvc::TBLN_SELCHANGE, 1},
                                           {kId, hvc::TBLN_DRAG, 1 | (6 << 16)},
                                           {kId, hvc::TBLN_SELCHANGE, 6}}));

    // The selection is still on 6 from the drag above, so pressing on item 1 reports a change
    // again.
    Mouse(table.m_hWnd, plat::WM_LBUTTONDOWN, a.x, a.y, plat::MK_LBUTTON);
    Mouse(table.m_hWnd, plat::WM_MOUSEMOVE, b.x, b.y, plat::MK_LBUTTON);
    Mouse(table.m_hWnd, plat::WM_MOUSEMOVE, a.x, a.y, plat::MK_LBUTTON);
    Mouse(table.m_hWnd, plat::WM_LBUTTONUP, a.x, a.y);
    EXPECT_EQ(Take(), (std::vector<Notice>{{kId, hvc::TBLN_SELCHANGE, 1}, {kId, hvc::TBLN_CLICK, 1}}))
        << "released where it began";

    // Item 1 is already selected, so the press is silent, and the release over the vacant cell
    // ends the drag without a notice or a new selection.
    Mouse(table.m_hWnd, plat::WM_LBUTTONDOWN, a.x, a.y, plat::MK_LBUTTON);
    Mouse(table.m_hWnd, plat::WM_MOUSEMOVE, 95, 95, plat::MK_LBUTTON);
    Mouse(table.m_hWnd, plat::WM_LBUTTONUP, 95, 95);
    EXPECT_TRUE(Take().empty()) << "released on no item";
}

TEST_F(TableCtlTest, WithoutTheDragOptionAMoveToAnotherItemReportsNothing) {
    Make(2, 4, 8);
    // Selecting item 1 beforehand keeps the press quiet; any notice left would come from the move
    // or the release.
    table.SetCurSel(1);
    Take();
    plat::CPoint a = Centre(1), b = Centre(6);
    Mouse(table.m_hWnd, plat::WM_LBUTTONDOWN, a.x, a.y, plat::MK_LBUTTON);
    Mouse(table.m_hWnd, plat::WM_MOUSEMOVE, b.x, b.y, plat::MK_LBUTTON);
    EXPECT_EQ(plat::GetCapture(), nullptr);
    Mouse(table.m_hWnd, plat::WM_LBUTTONUP, b.x, b.y);
    EXPECT_TRUE(Take().empty());
}

TEST_F(TableCtlTest, ADragOfItemsBeyondTheHalfWordsIsNotReported) {
    Make(-10, 1, 70000, hvc::TBLO_DRAG);
    // Scrolls the view to the far end of the list, with item 65535 in the row just above, so that
    // both can be reached with the mouse.
    table.SetCurSel(65536);
    Take();
    plat::CPoint a = Centre(65535), b = Centre(65536);
    // Both centres must lie inside the client area, or the drag would miss the items and the test
    // would prove nothing.
    ASSERT_GE(a.y, 0);
    ASSERT_LT(b.y, 100);
    Mouse(table.m_hWnd, plat::WM_LBUTTONDOWN, a.x, a.y, plat::MK_LBUTTON);
    Mouse(table.m_hWnd, plat::WM_MOUSEMOVE, b.x, b.y, plat::MK_LBUTTON);
    Mouse(table.m_hWnd, plat::WM_LBUTTONUP, b.x, b.y);
    EXPECT_EQ(Take(), (std::vector<Notice>{{kId, hvc::TBLN_SELCHANGE, 65535}}))
        << "65536 does not fit the high half";
}

TEST_F(TableCtlTest, RightAlongAShortSingleRowStays) {
    // Three items leave column 3 of the only row empty, so Right from item 2 has a visible column
    // but no item to go to.
    Make(2, 4, 3);
    table.SetCurSel(2);
    Take();
    Key(table.m_hWnd, plat::VK_RIGHT);
    EXPECT_EQ(table.GetCurSel(), 2);
    EXPECT_TRUE(Take().empty());
}

TEST_F(TableCtlTest, ShrinkingTheCountMovesTheSelectionQuietly) {
    Make(2, 4, 10);
    table.SetCurSel(9);
    Take();
    // Selection 9 lies past the new end and is moved to the last item, 5. With no items left it
    // becomes -1.
    table.SetCount(6);
    EXPECT_EQ(table.GetCurSel(), 5);
    EXPECT_TRUE(Take().empty());
    table.SetCount(0);
    EXPECT_EQ(table.GetCurSel(), -1);
    table.SetCurSel(0);
    EXPECT_EQ(table.GetCurSel(), -1) << "nothing to select";
    EXPECT_TRUE(Take().empty());
}

TEST_F(TableCtlTest, CallsBeforeInitializeAreIgnored) {
    // Attached directly, since Make would call Initialize. The window exists and receives input,
    // but has no items yet.
    Attach(table, kId, 10, 10, 100, 100);
    table.SetCurSel(3);
    Key(table.m_hWnd, plat::VK_DOWN);
    Mouse(table.m_hWnd, plat::WM_LBUTTONDOWN, 5, 5, plat::MK_LBUTTON);
    Mouse(table.m_hWnd, plat::WM_LBUTTONUP, 5, 5);
    EXPECT_EQ(table.GetCurSel(), -1);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Pixel(table.m_hWnd, 50, 50), 0xFFFFFFu) << "only the class background";
}

TEST_F(TableCtlTest, SelectingScrollsTheItemIntoView) {
    // 40 items in 2 columns make 20 rows, 3 of them visible, so the top row can be at most 17.
    // Item 13 is in row 6, which becomes the last visible row when the top row is 6 - 2 = 4.
    Make(3, 2, 40);
    table.SetCurSel(13);
    EXPECT_EQ(table.GetTopRow(), 4) << "row 6 became the last visible row";
    table.SetCurSel(2);
    EXPECT_EQ(table.GetTopRow(), 1) << "row 1 became the first";
    plat::SendMessage(table.m_hWnd, plat::WM_VSCROLL, plat::SB_PAGEDOWN, 0);
    EXPECT_EQ(table.GetTopRow(), 4);
    plat::SendMessage(table.m_hWnd, plat::WM_VSCROLL, plat::MAKEWPARAM(plat::SB_THUMBTRACK, 500), 0);
    EXPECT_EQ(table.GetTopRow(), 17) << "20 rows, 3 a page";
    plat::SendMessage(table.m_hWnd, plat::WM_VSCROLL, plat::SB_LINEDOWN, 0);
    EXPECT_EQ(table.GetTopRow(), 17);
    // The point is in column 1 of the top row, 17, so the item is 17 * 2 + 1 = 35.
    EXPECT_EQ(table.Correlate(plat::CPoint(60, 5)), 35);
    // Ten items make 5 rows and would allow a top row of 2, but item 2 is in row 1, so the view
    // goes back one row further.
    table.SetCount(10);
    EXPECT_EQ(table.GetTopRow(), 1) << "the selection, item 2, is brought back into view";
}

TEST_F(TableCtlTest, WideColumnsScrollSideways) {
    const int widths[] = {60, 60, 60};
    Make(2, 3, 6, 0, widths);
    // Fixes the width of one sideways line step, so that 60 - 7 = 53 below does not depend on the
    // font.
    table.m_nCharWidth = 7;
    EXPECT_EQ(table.GetTableRect().right, 100);
    // The columns are 180 wide in a view of 100, so the position ends at 80. Column 2 spans 120 to
    // 180 and needs exactly that to show whole.
    table.SetCurSel(2);
    EXPECT_EQ(table.GetHorzPos(), 80) << "column 2 ends at the right edge";
    table.SetCurSel(1);
    EXPECT_EQ(table.GetHorzPos(), 60) << "column 1 starts at the left edge";
    plat::SendMessage(table.m_hWnd, plat::WM_HSCROLL, plat::SB_LINELEFT, 0);
    EXPECT_EQ(table.GetHorzPos(), 53);
    plat::SendMessage(table.m_hWnd, plat::WM_HSCROLL, plat::SB_PAGERIGHT, 0);
    EXPECT_EQ(table.GetHorzPos(), 80);
    EXPECT_EQ(table.Correlate(plat::CPoint(5, 5)), 1) << "x 85 of the columns";

    SCOPED_TRACE("narrower columns pull the view back");
    // The columns now total 140, so the largest position falls from 80 to 40. After the next two
    // calls they total 40, less than the view, and the position returns to 0.
    table.SetColumnWidth(2, 20, false);
    EXPECT_EQ(table.GetHorzPos(), 40);
    EXPECT_EQ(table.GetTableRect().right, 100);
    table.SetColumnWidth(0, 10, false);
    table.SetColumnWidth(1, 10, false);
    EXPECT_EQ(table.GetHorzPos(), 0);
    EXPECT_EQ(table.GetTableRect().right, 40) << "the area ends with the columns";
}

TEST_F(TableCtlTest, HeaderClicksAndTrackingReachTheTable) {
    const char* titles[] = {"A", "B"};
    const int widths[] = {50, 50};
    Attach(table, kId, 10, 10, 100, 120);
    table.Initialize(4, 2, 8, widths, titles, hvc::TBLO_HEADER);
    ASSERT_NE(table.GetHeader(), nullptr);
    EXPECT_GT(table.GetTableRect().top, 0) << "the table starts below the header";
    EXPECT_EQ(table.GetHeader()->GetItemCount(), 2);
    // The rows share only what the header leaves of the 120 pixels, so the expected height is
    // computed from the table's top edge.
    EXPECT_EQ(table.GetRowHeight(), (120 - table.GetTableRect().top) / 4);
    Take();

    // Sends the notifications the header control would send, built by hand, so no mouse has to hit
    // the header.
    plat::NMHEADER nm{};
    nm.hdr.hwndFrom = table.GetHeader()->m_hWnd;
    nm.hdr.idFrom = hvc::CTableCtl::kHeaderId;
    nm.hdr.code = plat::HDN_ITEMCLICK;
    nm.iItem = 1;
    table.SendMessage(plat::WM_NOTIFY, hvc::CTableCtl::kHeaderId, plat::LPARAM(&nm));
    EXPECT_TRUE(Take().empty()) << "the header click is posted";
    Pump();
    EXPECT_EQ(Take(), (std::vector<Notice>{{kId, hvc::TBLN_HEADERCLICK, 1}}));

    plat::HDITEM item{};
    item.mask = plat::HDI_WIDTH;
    item.cxy = 30;
    nm.hdr.code = plat::HDN_TRACK;
    nm.iItem = 0;
    nm.pitem = &item;
    EXPECT_EQ(table.SendMessage(plat::WM_NOTIFY, hvc::CTableCtl::kHeaderId, plat::LPARAM(&nm)), 0)
        << "tracking goes on";
    EXPECT_EQ(table.GetColumnWidth(0), 30);
    // The header did no tracking of its own here, so a width of 30 in it shows that the table
    // passed the new width on.
    plat::HDITEM read{};
    read.mask = plat::HDI_WIDTH;
    table.GetHeader()->GetItem(0, &read);
    EXPECT_EQ(read.cxy, 30);
    EXPECT_EQ(table.Correlate(plat::CPoint(35, table.GetTableRect().top + 1)), 1);

    table.InsertColumn(1, 25, "C");
    EXPECT_EQ(table.GetColumnCount(), 3);
    EXPECT_EQ(table.GetColumnWidth(1), 25);
    EXPECT_EQ(table.GetHeader()->GetItemCount(), 3);
}

TEST_F(TableCtlTest, ColumnWidthsInDialogUnitsFollowTheDialogFont) {
    Attach(table, kId, 10, 10, 100, 100);
    // Measures what 40 horizontal dialog units are under the parent's font. MapDialogRect fails
    // for a window that is not a dialog, and the test then expects the 40 unchanged.
    RECT probe{0, 0, 40, 8};
    const bool dialog = plat::MapDialogRect(parent_, &probe) != 0;
    const int widths[] = {40};
    table.Initialize(2, 1, 4, widths, nullptr, hvc::TBLO_DIALOGUNITS);
    EXPECT_EQ(table.GetColumnWidth(0), dialog ? int(probe.right) : 40)
        << "the parent is not a dialog: the units stay";
}

TEST_F(TableCtlTest, CellsShowTheSelectionAndTheBackground) {
    // Four cells of 50 x 50 with three items: item 1 is at the top right, and the cell at the
    // bottom right stays empty.
    HWND hwnd = Make(2, 2, 3);
    table.SetBackColor(0x00FFEE);
    table.SetCurSel(1);
    table.Invalidate();
    const plat::COLORREF highlight = plat::GetSysColor(plat::COLOR_HIGHLIGHT);
    EXPECT_EQ(Pixel(hwnd, 75, 25), highlight) << "the selected cell";
    EXPECT_EQ(Pixel(hwnd, 25, 25), 0x00FFEEu) << "an unselected cell's interior";
    EXPECT_EQ(Pixel(hwnd, 0, 0), plat::GetSysColor(plat::COLOR_BTNFACE)) << "its outer frame";
    EXPECT_EQ(Pixel(hwnd, 1, 1), plat::GetSysColor(plat::COLOR_BTNSHADOW)) << "the sunken edge";
    EXPECT_EQ(Pixel(hwnd, 75, 75), 0xFFFFFFu) << "no item 3: the class background";
    Save(hwnd, "tablectl");
    EXPECT_TRUE(host.ReportedIds().empty());

    plat::SetFocus(hwnd);
    // The selected cell starts at x 50, so 51, 1 lies just inside its edge, where the focus frame
    // is drawn. Moving the focus to the parent removes it again.
    EXPECT_NE(Pixel(hwnd, 51, 1), highlight) << "focus: a frame inside the selected cell";
    plat::SetFocus(parent_);
    EXPECT_EQ(Pixel(hwnd, 51, 1), highlight);
}

} // namespace
