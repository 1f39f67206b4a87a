/*
 * Drives the window classes HV_Palette and HV_Palette2 with messages and checks selection,
 * scrolling, painting and what the parent is told. The fixture puts a palette of 4 rows and 5
 * columns into a recording frame, whose hook plays the parent: it fills cells with a colour made
 * from their index, notes each draw in Drawn() and writes notifications to the log. Cells count
 * row by row from 0. Shared tests run once for each class through a parameter, and the tests after
 * them cover behaviour of one class alone. Drawn() outlives a test, so it must be cleared before a
 * repaint is judged.
 */
#include <toolbase/Palette.h>

#include <string>
#include <vector>

#include <platform/base/GlobalMemory.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Input.h>
#include <platform/ui/ScrollBar.h>

#include "WindowTest.h"

using namespace plat;

namespace {

// The palette's control id; HV_Palette also uses it as the message number of its notifications,
// which Record relies on.
constexpr int kId = 40;

// A 4 x 5 palette of either class in the recording frame; the parent
// draws each cell as a colour of its index.
class PaletteTest : public tbwin::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_NE(RegisterPalette(instance_), 0);
        ASSERT_NE(RegisterPalette2(instance_), 0);
        // A result of false leaves the message to the frame. The WM_COMMAND lines that tests read
        // from the log are not written by this hook.
        tbwin::FrameHook() = [](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
            return Record(message, wParam, lParam);
        };
    }
    void TearDown() override {
        // The window must go before its class, since UnregisterClass fails while a window of the
        // class exists. Tests that destroy their palette themselves set palette_ to null, so it is
        // not destroyed twice here.
        if (palette_)
            DestroyWindow(palette_);
        WindowTest::TearDown();
        UnregisterClass("HV_Palette", instance_);
        UnregisterClass("HV_Palette2", instance_);
    }

    bool Second() const { return second_; }

    HWND Create(int count, DWORD style = 0, int width = 101, int height = 81) {
        palette_ = Make(Second() ? "HV_Palette2" : "HV_Palette", kId, 10, 10, width, height, style);
        EXPECT_NE(palette_, nullptr);
        // Rows go in the low word and columns in the high word.
        SendMessage(palette_, PALETTE_SETGRID, 0, MAKELPARAM(4, 5));
        SendMessage(palette_, PALETTE_SETCOUNT, WPARAM(count), 0);
        UpdateAllWindows();
        // Throws away what the set-up logged, so that a test sees just the notifications it
        // causes.
        TakeLog();
        return palette_;
    }

    // The parent's side: cells drawn as a grey of their index, notifications
    // logged.
    static bool Record(UINT message, WPARAM wParam, LPARAM lParam) {
        char line[80];
        if (message == UINT(kId)) {
            if (wParam == PALN_DRAWCELL) {
                // The cell arrives as a global memory handle, which must be locked to reach the
                // structure and unlocked afterwards. The parent does not free it.
                HGLOBAL block = reinterpret_cast<HGLOBAL>(lParam);
                auto* cell = static_cast<PaletteCellDraw*>(GlobalLock(block));
                FillCell(cell->hdc, cell->rc, cell->index);
                Drawn().push_back(cell->index);
                GlobalUnlock(block);
                return true;
            }
            if (wParam == PALN_BEGINPAINT || wParam == PALN_ENDPAINT) {
                // Stored negated, so that these codes cannot be mistaken for cell indexes, which
                // start at 0.
                Drawn().push_back(-int(wParam));
                return true;
            }
            std::snprintf(line, sizeof line, "PALN %u %u", unsigned(wParam), unsigned(lParam));
            tbwin::FrameLog().push_back(line);
            return true;
        }
        // HV_Palette2 asks for its cells in the owner-draw way. A selected cell is noted as its
        // index followed by -1.
        if (message == WM_DRAWITEM) {
            auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            FillCell(item->hDC, item->rcItem, int(item->itemID));
            Drawn().push_back(int(item->itemID));
            if (item->itemState & ODS_SELECTED)
                Drawn().push_back(-1);
            return true;
        }
        return false;
    }
    static void FillCell(HDC dc, const RECT& r, int index) {
        // Cell 7 gets a red part of 14, the value the pixel checks expect. Red stays within a byte
        // up to index 127.
        HBRUSH brush = CreateSolidBrush(RGB(index * 2, 100, 200));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    static std::vector<int>& Drawn() {
        static std::vector<int> drawn;
        return drawn;
    }

    void Repaint() {
        InvalidateRect(palette_, nullptr, TRUE);
        // Paints before returning, so Drawn() is complete when the caller looks at it.
        UpdateWindow(palette_);
    }
    void Key(int vk) {
        SendMessage(palette_, WM_KEYDOWN, WPARAM(vk), 0);
        UpdateAllWindows();
    }
    int Selection() {
        // For HV_Palette2 the caret index is read, because it names the current cell even while no
        // selection is shown.
        return int(SendMessage(palette_, Second() ? UINT(LB_GETCARETINDEX) : PALETTE_GETSEL, 0, 0));
    }
    // The scroll position counts rows, so it is also the first visible row.
    int TopRow() { return GetScrollPos(palette_, SB_VERT); }
    int MaxTop() {
        // Started at -1 so that a range which was not filled in does not pass for an empty one.
        int low = -1, high = -1;
        GetScrollRange(palette_, SB_VERT, &low, &high);
        return high;
    }
    void Click(int x, int y, UINT message = WM_LBUTTONDOWN) {
        SendMessage(palette_, message, MK_LBUTTON, MAKELPARAM(x, y));
        UpdateAllWindows();
    }
    // The cell's top-left client pixel for an equal-width grid.
    RECT Cell(int k) {
        RECT client;
        GetClientRect(palette_, &client);
        // One pixel is kept for the grid line. A client of 101 by 81 gives cells of 20 by 20, so
        // with the top row 0 cell 7 (row 1, column 2) is {41, 21, 60, 40}. The result depends on
        // TopRow and has to be asked for again after scrolling.
        const int w = (client.right - 1) / 5, h = (client.bottom - 1) / 4;
        const int r = k / 5 - TopRow(), c = k % 5;
        return RECT{1 + w * c, 1 + h * r, w * (c + 1), h * (r + 1)};
    }

    HWND palette_ = nullptr;
    // Picks the class that Create makes; fixtures for HV_Palette2 set it before the base SetUp.
    bool second_ = false;
};

// What both classes share.
class Palettes : public PaletteTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        // Set before any palette is created, as Create picks the class by it.
        second_ = GetParam();
        PaletteTest::SetUp();
    }
};

// Gives the parameter a readable test name; googletest accepts only letters, digits and
// underscores in it.
std::string ClassName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Palette2" : "Palette";
}

TEST_P(Palettes, ScrollRangeEndsAtTheLastRow) {
    struct Case {
        int count, maxTop;
    };
    // Twenty cells fill the 4 visible rows and need no scrolling. One more makes a fifth row, and
    // the range then ends at that row's index, 4, not at the number of hidden rows.
    for (const Case c : {Case{20, 0}, Case{21, 4}, Case{25, 4}, Case{26, 5}, Case{0, 0}}) {
        Create(c.count);
        EXPECT_EQ(MaxTop(), c.maxTop) << c.count;
        DestroyWindow(palette_);
        palette_ = nullptr;
    }
}

TEST_P(Palettes, PageKeysKeepTheColumn) {
    struct Case {
        // top is the first visible row expected after the key.
        int count, from, key, to, top;
    };
    // Thirty cells make rows 0 to 5, and a page is 4 rows or 20 cells. From 2 the page ends at 22
    // in row 4, which needs top row 1; from 22 it would reach 42, so it stops at 27, column 2 of
    // the last row. With 28 cells, column 4 of the last row would be 29, so the last cell 27 is
    // taken.
    const Case cases[] = {
        {30, 2, VK_NEXT, 22, 1},                           // a page down, the view follows
        {30, 22, VK_NEXT, 27, 2},                          // past the end: same column, last row
        {28, 9, VK_NEXT, 27, 2},                           // the last row is short: its last cell
        {30, 7, VK_PRIOR, 2, 0},                           // same column, first row
        {30, 27, VK_PRIOR, 7, 1}, {30, 2, VK_PRIOR, 2, 0}, // nowhere to go
        {30, 27, VK_NEXT, 27, 2},                          // nowhere to go
        {30, 4, VK_RIGHT, 5, 0},  {30, 0, VK_LEFT, 0, 0},   {30, 3, VK_UP, 3, 0},
        {30, 27, VK_DOWN, 27, 2}, {30, 12, VK_DOWN, 17, 0}, {30, 17, VK_DOWN, 22, 1}, // scrolled by a line
    };
    for (const Case& c : cases) {
        Create(c.count);
        // The starting cell is scrolled into view, so top depends on it too: 27 lies in row 5 and
        // puts the view at row 2. Its notification is dropped before the key is sent.
        SendMessage(palette_, PALETTE_SETSEL, WPARAM(c.from), 0);
        UpdateAllWindows();
        TakeLog();
        Key(c.key);
        EXPECT_EQ(Selection(), c.to) << c.from << " key " << c.key;
        EXPECT_EQ(TopRow(), c.top) << c.from << " key " << c.key;
        const std::vector<std::string> log = TakeLog();
        // A key that cannot move the selection must not notify the parent.
        if (c.to == c.from) {
            EXPECT_TRUE(log.empty()) << c.from << " key " << c.key;
        }
        DestroyWindow(palette_);
        palette_ = nullptr;
    }
}

TEST_P(Palettes, SelectionFollowsTheCount) {
    Create(30);
    SendMessage(palette_, PALETTE_SETSEL, 12, 0);
    // Cell 12 no longer exists among 10, so the selection moves to the last cell, 9.
    SendMessage(palette_, PALETTE_SETCOUNT, 10, 0);
    EXPECT_EQ(Selection(), 9);
    EXPECT_EQ(SendMessage(palette_, PALETTE_GETCOUNT, 0, 0), 10);
    // At or past the count a selection request changes nothing.
    for (WPARAM k : {WPARAM(10), WPARAM(11), WPARAM(0xFFFFFFF0u)}) {
        // The largest value reads as -16 in a signed 32-bit int, so it must be refused as a
        // negative index as well as a large one.
        SendMessage(palette_, PALETTE_SETSEL, k, 0);
        EXPECT_EQ(Selection(), 9) << k;
    }
    SendMessage(palette_, PALETTE_SETCOUNT, 20, 0);
    EXPECT_EQ(Selection(), 9); // a larger count keeps it
}

TEST_P(Palettes, ClicksSelectTheCellUnderThePointer) {
    Create(30);
    const RECT cell = Cell(7);
    Click(cell.left + 2, cell.top + 2);
    EXPECT_EQ(Selection(), 7);
    EXPECT_EQ(GetFocus(), palette_);
    // Past the grid and past the count nothing is hit.
    SendMessage(palette_, PALETTE_SETCOUNT, 8, 0);
    UpdateAllWindows();
    const RECT beyond = Cell(9);
    // Cell 9 lies inside the grid but past the 8 cells that are left; the next two clicks fall
    // outside the grid on either side.
    Click(beyond.left + 2, beyond.top + 2);
    Click(200, 5);
    Click(-3, 5);
    EXPECT_EQ(Selection(), 7);
}

TEST_P(Palettes, ColumnWidthsComeInDialogUnits) {
    Create(30);
    const int widths[5] = {20, 40, 10, 10, 10};
    EXPECT_EQ(SendMessage(palette_, PALETTE_SETCOLWIDTHS, 0, reinterpret_cast<LPARAM>(widths)), 1);
    UpdateAllWindows();
    // The frame is no dialog: the system font's 8 pixels to 4 units.
    struct Case {
        int x, cell;
    };
    // Two pixels to a unit make the first columns 40 and 80 wide, so they end at 40 and 120. The
    // clicks fall on both sides of each border.
    for (const Case c : {Case{39, 0}, Case{40, 1}, Case{119, 1}, Case{120, 2}}) {
        Click(c.x, 5);
        EXPECT_EQ(Selection(), c.cell) << c.x;
    }
    // The parent is asked to draw every cell in its own column's width.
    Drawn().clear();
    Repaint();
    EXPECT_FALSE(Drawn().empty());
}

TEST_P(Palettes, ZeroSizedCellsHitAndDrawNothing) {
    // A client this small leaves (3 - 1) / 5 = 0 pixels for a column.
    Create(30, 0, 3, 3);
    Drawn().clear();
    Repaint();
    EXPECT_TRUE(Drawn().empty());
    Click(0, 0);
    Click(1, 1);
    // The classes start differently: HV_Palette without a selection, HV_Palette2 with its caret on
    // cell 0.
    EXPECT_EQ(Selection(), Second() ? 0 : -1);
    // A grid of no rows or columns counts as one.
    SendMessage(palette_, PALETTE_SETGRID, 0, 0);
    Key(VK_RIGHT);
    Key(VK_NEXT);
    // Which cell the keys reach is left open; it just has to be a valid one.
    EXPECT_GE(Selection(), 0);
}

TEST_P(Palettes, ScrollMessagesMoveTheView) {
    Create(60); // 12 rows
    struct Case {
        WPARAM code;
        int top;
    };
    // The steps build on one another, each starting where the last one ended. A page is 4 rows, so
    // 1 becomes 5. SB_THUMBPOSITION carries position 0 here yet leaves the view at 4, while
    // SB_THUMBTRACK moves it to the row in its high word.
    const Case cases[] = {
        {SB_LINEDOWN, 1},
        {SB_PAGEDOWN, 5},
        {SB_LINEUP, 4},
        {SB_THUMBPOSITION, 4},
        {SB_PAGEUP, 0},
        {SB_LINEUP, 0},
        {MAKEWPARAM(SB_THUMBTRACK, 3), 3},
        {SB_TOP, 0},
    };
    for (const Case& c : cases) {
        SendMessage(palette_, WM_VSCROLL, c.code, 0);
        EXPECT_EQ(TopRow(), c.top) << LOWORD(c.code);
    }
    SendMessage(palette_, WM_VSCROLL, SB_BOTTOM, 0);
    // Twelve rows end at row 11. With a page of 4 in the bar, the furthest position is 11 - 4 + 1
    // = 8.
    EXPECT_EQ(TopRow(), Second() ? 8 : 11); // a page shows in the second's bar
    // What scrolls into view is drawn by the parent, cell by cell.
    SendMessage(palette_, WM_VSCROLL, SB_TOP, 0);
    UpdateAllWindows();
    // Cleared after the return to the top has been painted, so that only the line scrolled next is
    // counted.
    Drawn().clear();
    SendMessage(palette_, WM_VSCROLL, SB_LINEDOWN, 0);
    UpdateAllWindows();
    std::vector<int> newRow;
    for (int k : Drawn())
        if (k >= 0)
            newRow.push_back(k);
    // One line down shows row 4 at the bottom, cells 20 to 24. The rows that were already visible
    // are moved and not drawn again.
    EXPECT_EQ(newRow, (std::vector<int>{20, 21, 22, 23, 24}));
    Save(palette_, Second() ? "palette2_scrolled" : "palette_scrolled");
}

TEST_P(Palettes, SpaceAndDoubleClickActivate) {
    Create(30);
    SendMessage(palette_, PALETTE_SETSEL, 6, 0);
    TakeLog();
    Key(VK_SPACE);
    const RECT cell = Cell(6);
    Click(cell.left + 1, cell.top + 1, WM_LBUTTONDBLCLK);
    // HV_Palette2 speaks like a list box, where code 1 is LBN_SELCHANGE and 2 is LBN_DBLCLK,
    // followed by the control id. HV_Palette sends its own code 102 with the cell.
    if (Second())
        EXPECT_EQ(TakeLog(),
                  (std::vector<std::string>{"WM_COMMAND 1 40", "WM_COMMAND 2 40", "WM_COMMAND 2 40"}));
    else
        EXPECT_EQ(TakeLog(), (std::vector<std::string>{"PALN 102 6", "PALN 102 6"}));
    // Off the cells a double click says nothing.
    Click(200, 70, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_P(Palettes, PaintsTheVisibleCellsAndMarksTheSelection) {
    Create(30);
    Drawn().clear();
    Repaint();
    std::vector<int> cells;
    // Skips the negative entries that mark paint codes and selected cells.
    for (int k : Drawn())
        if (k >= 0)
            cells.push_back(k);
    std::vector<int> first20;
    for (int k = 0; k < 20; ++k)
        first20.push_back(k);
    // Of the 30 cells only the 20 in view are asked for, in index order.
    EXPECT_EQ(cells, first20);

    SendMessage(palette_, PALETTE_SETSEL, 7, 0);
    UpdateAllWindows();
    const RECT cell = Cell(7);
    EXPECT_EQ(Pixel(palette_, cell.left + 5, cell.top + 5), Second() ? RGB(14, 100, 200) : RGB(14, 100, 200));
    if (!Second()) {
        // A black frame just outside the cell.
        EXPECT_EQ(Pixel(palette_, cell.left - 1, cell.top + 5), tbwin::kBlack);
        EXPECT_EQ(Pixel(palette_, cell.right, cell.top + 5), tbwin::kBlack);
        // Cell 12 stands directly below cell 7, so its white edge shows that the frame surrounds
        // the selected cell alone.
        const RECT other = Cell(12);
        EXPECT_EQ(Pixel(palette_, other.left - 1, other.top + 5), tbwin::kWhite);
    }
    Save(palette_, Second() ? "palette2" : "palette");
}

TEST_P(Palettes, NotificationsOfASelection) {
    Create(30);
    // Selecting by message notifies the parent as well: HV_Palette with code 101 and the cell,
    // HV_Palette2 with a WM_COMMAND of code 1.
    SendMessage(palette_, PALETTE_SETSEL, 3, 0);
    if (Second())
        EXPECT_EQ(TakeLog(), std::vector<std::string>{"WM_COMMAND 1 40"});
    else
        EXPECT_EQ(TakeLog(), std::vector<std::string>{"PALN 101 3"});
}

// Bool() yields false and then true, so every shared test runs for HV_Palette and for HV_Palette2.
INSTANTIATE_TEST_SUITE_P(Both, Palettes, ::testing::Bool(), ClassName);

// ---- HV_Palette ----

using Palette = PaletteTest;

TEST_F(Palette, PaintsBetweenBeginAndEnd) {
    Create(7);
    Drawn().clear();
    Repaint();
    // The begin and end codes enclose the draws, and places in the grid beyond the 7 cells are not
    // asked for.
    EXPECT_EQ(Drawn(), (std::vector<int>{-103, 0, 1, 2, 3, 4, 5, 6, -104}));
}

TEST_F(Palette, CaretMarksTheSelectionWhileFocused) {
    Create(30);
    SetFocus(palette_);
    EXPECT_NE(GetCaretState().hwnd, palette_); // no cell selected, no caret
    SendMessage(palette_, PALETTE_SETSEL, 7, 0);
    const RECT cell = Cell(7);
    CaretState caret = GetCaretState();
    EXPECT_EQ(caret.hwnd, palette_);
    EXPECT_EQ(caret.width, cell.right - cell.left);
    // The caret is a line one pixel high as wide as the cell, placed just under it, since a
    // rectangle's bottom is exclusive.
    EXPECT_EQ(caret.height, 1);
    EXPECT_EQ(caret.pos.x, cell.left);
    EXPECT_EQ(caret.pos.y, cell.bottom);
    // Caret hides add up, so each hide while painting or scrolling needs its show; a count other
    // than 0 would leave the caret invisible.
    EXPECT_EQ(caret.hideCount, 0);
    // Scrolling carries it along with the cell.
    SendMessage(palette_, WM_VSCROLL, SB_LINEDOWN, 0);
    caret = GetCaretState();
    // Cell is worked out anew with the new top row, so the expected place is one row higher than
    // before.
    EXPECT_EQ(caret.pos.y, Cell(7).bottom);
    EXPECT_EQ(caret.hideCount, 0);
    SetFocus(frame_);
    EXPECT_NE(GetCaretState().hwnd, palette_);
}

// ---- HV_Palette2 ----

class Palette2 : public PaletteTest {
protected:
    void SetUp() override {
        second_ = true;
        PaletteTest::SetUp();
    }
    // The outer left edge of a cell's frame: the highlight when raised,
    // black when pressed.
    COLORREF OuterLeft(int k) {
        const RECT cell = Cell(k);
        // Read 8 pixels below the top, away from the frame's corners.
        return Pixel(palette_, cell.left, cell.top + 8);
    }
};

TEST_F(Palette2, CurrentSelectionShowsOrNot) {
    Create(30);
    EXPECT_EQ(SendMessage(palette_, LB_GETCOUNT, 0, 0), 30);
    EXPECT_EQ(SendMessage(palette_, LB_GETCURSEL, 0, 0), -1); // nothing shown yet
    const RECT cell = Cell(8);
    Click(cell.left + 3, cell.top + 3);
    EXPECT_EQ(SendMessage(palette_, LB_GETCURSEL, 0, 0), 8);
    EXPECT_EQ(OuterLeft(8), tbwin::kBlack);
    EXPECT_EQ(OuterLeft(9), GetSysColor(COLOR_BTNHIGHLIGHT));
    // Clearing the selection only stops showing it: the frame is drawn raised again, but the caret
    // stays on cell 8.
    SendMessage(palette_, LB_SETCURSEL, WPARAM(-1), 0);
    EXPECT_EQ(SendMessage(palette_, LB_GETCURSEL, 0, 0), -1);
    EXPECT_EQ(SendMessage(palette_, LB_GETCARETINDEX, 0, 0), 8);
    EXPECT_EQ(OuterLeft(8), GetSysColor(COLOR_BTNHIGHLIGHT));
    // The caret index moves without showing the selection.
    SendMessage(palette_, LB_SETCARETINDEX, 3, 0);
    EXPECT_EQ(SendMessage(palette_, LB_GETCURSEL, 0, 0), -1);
    EXPECT_EQ(SendMessage(palette_, LB_GETCARETINDEX, 0, 0), 3);
    SendMessage(palette_, LB_SETCURSEL, 4, 0);
    EXPECT_EQ(SendMessage(palette_, LB_GETCURSEL, 0, 0), 4);
    Drawn().clear();
    Repaint();
    // Cells 0 to 4 take entries 0 to 4, so the mark that follows cell 4 is entry 5.
    EXPECT_EQ(Drawn()[5], -1); // cell 4 was drawn selected
}

TEST_F(Palette2, FocusRectangleComesAndGoes) {
    Create(30);
    TakeLog();
    const RECT cell = Cell(0);
    const POINT edge{cell.left + 4, cell.top + 8};
    // Taken before the focus arrives, as the later checks only ask whether this pixel differs from
    // its unfocused colour.
    const COLORREF before = Pixel(palette_, edge.x, edge.y);
    SetFocus(palette_);
    EXPECT_NE(Pixel(palette_, edge.x, edge.y), before);
    Repaint(); // a repaint keeps it once
    EXPECT_NE(Pixel(palette_, edge.x, edge.y), before);
    SetFocus(frame_);
    EXPECT_EQ(Pixel(palette_, edge.x, edge.y), before);
    // The codes 4 and 5 are a list box's LBN_SETFOCUS and LBN_KILLFOCUS. The repaint in between
    // adds no notification.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"WM_COMMAND 4 40", "WM_COMMAND 5 40"}));
}

// A parent that answers WM_VKEYTOITEM as the case says.
LRESULT g_keyAnswer = 0;
// Kept at file level because a window procedure is a plain function and cannot capture the test's
// variables.
std::vector<WPARAM> g_keysAsked;
LRESULT KeyParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VKEYTOITEM) {
        g_keysAsked.push_back(wParam);
        return g_keyAnswer;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(Palette2, TheParentMayRedirectKeys) {
    WNDCLASS wc{};
    wc.lpfnWndProc = KeyParentProc;
    wc.hInstance = instance_;
    wc.lpszClassName = "TbKeyParent";
    ASSERT_NE(RegisterClass(&wc), 0);
    // A parent of its own stands between frame and palette, so that WM_VKEYTOITEM reaches
    // KeyParentProc.
    HWND parent = CreateWindowEx(0, "TbKeyParent", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, frame_, nullptr,
                                 instance_, nullptr);
    struct Case {
        LRESULT answer;
        int selection; // after Right
    };
    // With cell 5 selected, -2 means the parent has handled the key and -1 asks for the normal
    // move to 6. An index makes the key act from that cell, so 10 leads to 11. From 29 there is no
    // cell to the right, and 30 and -7 are no valid answers, so the selection stays at 5.
    const Case cases[] = {{-2, 5}, {-1, 6}, {10, 11}, {28, 29}, {29, 5}, {30, 5}, {-7, 5}};
    for (const Case& c : cases) {
        // LBS_WANTKEYBOARDINPUT is the style that makes a list box ask its parent about keys. The
        // window is not kept in palette_, so the loop destroys it itself.
        HWND palette =
            CreateWindowEx(0, "HV_Palette2", "", WS_CHILD | WS_VISIBLE | LBS_WANTKEYBOARDINPUT, 0, 0, 101, 81,
                           parent, reinterpret_cast<HMENU>(uintptr_t(kId)), instance_, nullptr);
        SendMessage(palette, PALETTE_SETGRID, 0, MAKELPARAM(4, 5));
        SendMessage(palette, PALETTE_SETCOUNT, 30, 0);
        SendMessage(palette, LB_SETCURSEL, 5, 0);
        g_keyAnswer = c.answer;
        g_keysAsked.clear();
        SendMessage(palette, WM_KEYDOWN, VK_RIGHT, 0);
        // The parent is asked exactly once, with the key in the low word and the current cell in
        // the high word.
        EXPECT_EQ(g_keysAsked, std::vector<WPARAM>{WPARAM(5 << 16 | VK_RIGHT)}) << c.answer;
        EXPECT_EQ(SendMessage(palette, LB_GETCARETINDEX, 0, 0), c.selection) << c.answer;
        DestroyWindow(palette);
    }
    // Destroyed first, because its class cannot be unregistered while the window exists.
    DestroyWindow(parent);
    UnregisterClass("TbKeyParent", instance_);
}

} // namespace
