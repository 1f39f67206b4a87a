// Worksheet windows driven headless: injected keys, clicks and ticks, the
// notifications the host hears, and the pixels of a paint.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/ToolbaseHost.h>

#include <platform/base/Kernel.h>
#include <platform/gdi/Capture.h>
#include <platform/gdi/Device.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Ui.h>

#include "ViewFixture.h"
#include "context.h"
#include "style.h"
#include "view.h"

using namespace plat;

namespace {

using namespace viewtest;

// One expected pair of labels for a zero-based index. The numbers switch goes to the column label
// alone; the row label is made from the index by itself, so both cases for 9999 expect the same
// row text.
struct LabelCase {
    int index;
    bool numbers;
    const char* column;
    const char* row;
};

// The cases sit on both sides of each point where the labels change length. Letters have no zero
// digit: 26 one-letter and 676 two-letter names come first, so index 702 is the first with three
// letters, AAA. Index 998 is the 999th name, and 999 = 1*676 + 12*26 + 11 gives A, L, K. Row
// labels take separators from 10,000 on, so 9999 stays plain.
TEST(WksLabels, ColumnsAreBijectiveBase26AndRowsGroupAboveNineThousand) {
    const LabelCase cases[] = {
        {0, false, "A", "1"},
        {25, false, "Z", "26"},
        {26, false, "AA", "27"},
        {702, false, "AAA", "703"},
        {998, false, "ALK", "999"},
        {9998, false, "NTO", "9999"},
        {9999, false, "NTP", "10,000"},
        {321272405, false, "ZZZZZZ", "321,272,406"},
        {321272406, false, "AAAAAAA", "321,272,407"},
        {999999998, false, "CFDGSXK", "999,999,999"},
        {999999999, false, "CFDGSXL", "1,000,000,000"},
        {0, true, "1", "1"},
        {9999, true, "10,000", "10,000"},
    };
    for (const LabelCase& c : cases) {
        EXPECT_EQ(WksColumnLabel(c.index, c.numbers), c.column) << c.index;
        EXPECT_EQ(WksRowLabel(c.index), c.row) << c.index;
    }
    // The row comes first and both are zero-based: row 11 reads as 12, column 1 as B.
    EXPECT_EQ(WksCellReference(11, 1, false), "B12");
}

// Follows one frame from creation to destruction. The scroll bar styles are asked for on the frame
// but must end up on the draw window, and the host hears 131 first and 132 last.
TEST_F(ViewTest, CreationPutsTheBarsOnTheDrawWindowAndNotifies) {
    ASSERT_NE(Make(0x000F | WS_VSCROLL | WS_HSCROLL), nullptr);
    WksView* v = View();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(GetWindowLong(frame, GWL_STYLE) & LONG(WS_VSCROLL | WS_HSCROLL), 0);
    EXPECT_NE(GetWindowLong(v->drawWindow, GWL_STYLE) & LONG(WS_VSCROLL), 0);
    EXPECT_NE(GetWindowLong(v->drawWindow, GWL_STYLE) & LONG(WS_HSCROLL), 0);
    // Compares the whole low byte, so a bit that is set unasked fails the test just as a missing
    // one does.
    EXPECT_EQ(v->flags & 0x00FF, kWksViewEditBar | kWksViewRedraw | kWksViewInteractive |
                                     kWksViewColumnHeadings | kWksViewRowHeadings | kWksViewVScroll |
                                     kWksViewHScroll);
    EXPECT_EQ(Heard().front(), 131);
    DestroyWindow(frame);
    // The handle is dead once DestroyWindow returns, so the fixture must not keep it.
    frame = nullptr;
    EXPECT_EQ(Heard().back(), 132);
}

// Once the context has ended, creating a frame must give null and report the reason through the
// caller's error list. The list is emptied after EndContext, so the first entry found is the one
// creation made.
TEST_F(ViewTest, AFrameAfterTheEndFailsWith10105) {
    table.EndContext(handle);
    caller.Errors().Clear();
    EXPECT_EQ(Make(), nullptr);
    const auto& calls = caller.Errors().Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().messageId, 10105);
}

// Each case makes a frame with a single style bit and expects exactly the listed view bits. 0x0010
// stands for both kinds of line at once, while 0x0100 and 0x0200 switch them on one by one.
TEST_F(ViewTest, StyleBitsBecomeViewBits) {
    struct Case {
        DWORD style;
        uint32_t bits;
    };
    const Case cases[] = {
        {0x0004, kWksViewColumnHeadings},
        {0x0008, kWksViewRowHeadings},
        {0x0010, kWksViewVerticalLines | kWksViewHorizontalLines},
        {0x0020, kWksViewThumbTracker},
        {0x0040, kWksViewNumbers},
        {0x0080, kWksViewKeepEdit},
        {0x0100, kWksViewVerticalLines},
        {0x0200, kWksViewHorizontalLines},
    };
    for (const Case& c : cases) {
        ASSERT_NE(Make(c.style), nullptr);
        // Redraw and focus are masked out because the cases say nothing of them; a further
        // unexpected bit still fails.
        EXPECT_EQ(View()->flags & ~(kWksViewRedraw | kWksViewFocus), c.bits) << std::hex << c.style;
        // Every round needs a frame of its own, since the style is handed over at creation.
        DestroyWindow(frame);
        frame = nullptr;
    }
}

// An edit begun by typing treats Left as "store and move", unlike one begun with F2, where Left
// only moves the caret. The test follows such an edit from its first key through the editor's
// placement to the stored text.
TEST_F(ViewTest, TypingBeginsAnEditThatLeftStoresAndMoves) {
    ASSERT_NE(Make(), nullptr);
    Key(VK_RIGHT);
    ASSERT_EQ(Active(), std::make_pair(0, 1));
    // Drops what creation and the Right key reported, so 117 can only come from the edit.
    Heard().clear();
    Key('X');
    WksView* v = View();
    EXPECT_EQ(v->mode, kWksModeEditing);
    EXPECT_EQ(Contents(), "x");
    DWORD start = 0, end = 0;
    // EM_GETSEL writes the selection's ends through the two pointers; an end of 1 puts the caret
    // after the single typed character.
    SendMessage(v->editBar->contents, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(end, 1u);
    EXPECT_NE(std::find(Heard().begin(), Heard().end(), 117), Heard().end());
    RECT cell{}, editor{};
    ASSERT_TRUE(v->CellRect(0, 1, &cell));
    GetWindowRect(v->editCell->window, &editor);
    POINT origin{0, 0};
    // GetWindowRect answers in screen coordinates and CellRect in those of the draw window, so the
    // draw window's origin is subtracted before the two are compared.
    ClientToScreen(v->drawWindow, &origin);
    EXPECT_EQ(editor.left - origin.x, cell.left - 1);
    EXPECT_EQ(editor.top - origin.y, cell.top - 1);
    // The editor begins one pixel before the cell and is three wider, so it reaches two pixels
    // past the right edge; the height works the same way. For a cell from 100 to 164 it spans 99
    // to 166.
    EXPECT_EQ(editor.right - editor.left, cell.right - cell.left + 3);
    EXPECT_EQ(editor.bottom - editor.top, cell.bottom - cell.top + 3);
    EXPECT_TRUE(IsWindowVisible(v->editCell->window));
    Key(VK_LEFT);
    EXPECT_EQ(v->mode, kWksModeIdle);
    EXPECT_EQ(Active(), std::make_pair(0, 0));
    // Looks at the cell that was edited, not at the one Left made active.
    const WksCell* c = v->grid->FindCell(0, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->Text(), "x");
    EXPECT_FALSE(IsWindowVisible(v->editCell->window));
    // Only the order of the last three codes matters here. A stored edit closes with 1001, where
    // the Escape of the next test closes with 1000.
    std::vector<int> tail(Heard().end() - 3, Heard().end());
    EXPECT_EQ(tail, (std::vector<int>{104, 122, 1001}));
}

// Runs one cell through the keys that can end an edit, each step building on the text the step
// before left in A1.
TEST_F(ViewTest, EditKeysEndOrKeepTheEdit) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    double one = 12.5;
    v->grid->SetNumber(0, 0, one);
    // F2 then Left moves the caret and keeps the edit.
    Key(VK_F2);
    EXPECT_EQ(v->mode, kWksModeEditing);
    Key(VK_END);
    Key(VK_LEFT);
    EXPECT_EQ(v->mode, kWksModeEditing);
    DWORD start = 0, end = 0;
    SendMessage(v->editBar->contents, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                reinterpret_cast<LPARAM>(&end));
    // The text "12.5" has four characters: End puts the caret after the fourth and Left takes it
    // back to 3, with the edit still open.
    EXPECT_EQ(end, 3u);
    // Escape puts the cell's text back and reports no change.
    InjectText("9");
    Pump();
    // Cleared while the edit is open, so the list compared below holds the codes of Escape and
    // nothing else.
    Heard().clear();
    Key(VK_ESCAPE);
    EXPECT_EQ(v->mode, kWksModeIdle);
    // The 9 went in at caret 3, making 12.95 for the moment; Escape must bring back the cell's own
    // text.
    EXPECT_EQ(Contents(), "12.5");
    EXPECT_EQ(Heard(), (std::vector<int>{122, 1000}));
    // Ctrl+Enter stores and stays.
    Key('7');
    Key(VK_RETURN, INJECT_CONTROL);
    EXPECT_EQ(Active(), std::make_pair(0, 0));
    // The stored value is 7, not 12.57: a character typed on an idle cell starts a new text
    // instead of adding to the old one.
    EXPECT_EQ(v->grid->FindCell(0, 0)->Number(), 7.0);
    // Enter stores and moves down.
    Key('8');
    Key(VK_RETURN);
    EXPECT_EQ(Active(), std::make_pair(1, 0));
    EXPECT_EQ(v->grid->FindCell(0, 0)->Number(), 8.0);
}

// Enter walks down the first column of the selected block, then down the second, and after the
// last cell returns to the first. Four presses therefore visit each cell of a two by two range
// once and end where they began.
TEST_F(ViewTest, EnterCyclesASelectedRangeColumnByColumn) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    ASSERT_TRUE(v->SelectRange(0, 0, 1, 1));
    std::vector<std::pair<int, int>> seen;
    for (int i = 0; i < 4; ++i) {
        Key(VK_RETURN);
        seen.push_back(Active());
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 0}, {0, 1}, {1, 1}, {0, 0}}));
}

// Home and End work along the rows of the active column here. The value put into row 50 is the
// stop they look for: End from 10 finds it, End from 60 has nothing below and goes to the last
// row, and Home from there comes back up to it.
TEST_F(ViewTest, PagesAndEndsMoveByTheirRules) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    int rows = v->Count(true, false);
    // With more than two rows in view, the page step below cannot be mistaken for a single line
    // step.
    ASSERT_GT(rows, 2);
    Key(VK_NEXT);
    // A page down from row 0 moves by one row less than the count in view: with 20 rows it lands
    // on row 19.
    EXPECT_EQ(Active().first, rows - 1);
    v->grid->SetNumber(50, 0, 1.0);
    struct Case {
        int from, to;
    };
    for (Case c : {Case{10, 50}, Case{60, kWksLast}}) {
        v->SetActiveCell(c.from, 0);
        Key(VK_END);
        EXPECT_EQ(Active().first, c.to) << c.from;
    }
    Key(VK_HOME);
    EXPECT_EQ(Active().first, 50);
    Key(VK_HOME, INJECT_CONTROL);
    EXPECT_EQ(Active(), std::make_pair(0, 0));
}

// The reference box shows the size of the range while Shift is down and the active cell again
// after its release; the selection itself stays.
TEST_F(ViewTest, ShiftDownShowsTheRangeSizeUntilShiftIsReleased) {
    ASSERT_NE(Make(), nullptr);
    // Presses and releases are injected one by one, because Shift has to stay down across the
    // whole Down key.
    InjectKey(VK_SHIFT, true);
    InjectKey(VK_DOWN, true);
    InjectKey(VK_DOWN, false);
    Pump();
    EXPECT_EQ(Reference(), "2R x 1C");
    InjectKey(VK_SHIFT, false);
    Pump();
    EXPECT_EQ(Reference(), "A1");
    EXPECT_EQ(View()->selection.Count(), 1);
}

// Holding the button is what starts a drag: a release after 100 ms, even with a move of two
// pixels, stays a click, while 200 ms without any move begins selecting.
TEST_F(ViewTest, AQuickClickDoesNotDragAndAHeldOneDoes) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    RECT cell{};
    ASSERT_TRUE(v->CellRect(2, 1, &cell));
    POINT p = Screen(cell.left + 5, cell.top + 5);
    Heard().clear();
    InjectMouseButton(VK_LBUTTON, true, p);
    Pump();
    AdvanceTickCount(100);
    InjectMouseMove(POINT{p.x + 2, p.y + 2});
    InjectMouseButton(VK_LBUTTON, false, POINT{p.x + 2, p.y + 2});
    Pump();
    EXPECT_EQ(Active(), std::make_pair(2, 1));
    EXPECT_EQ(std::count(Heard().begin(), Heard().end(), 114), 0);
    EXPECT_EQ(v->mode, kWksModeIdle);
    // A full second between the two presses keeps the second one from counting as half of a double
    // click.
    AdvanceTickCount(1000);
    Pump();
    Heard().clear();
    InjectMouseButton(VK_LBUTTON, true, p);
    Pump();
    AdvanceTickCount(200);
    Pump();
    EXPECT_EQ(v->mode, kWksModeSelecting);
    std::vector<int> drag;
    // Keeps only codes 113 to 118, so other notifications sent meanwhile do not disturb the order
    // under test.
    for (int code : Heard())
        if (code >= 113 && code <= 118)
            drag.push_back(code);
    EXPECT_EQ(drag, (std::vector<int>{113, 118, 114}));
    InjectMouseButton(VK_LBUTTON, false, p);
    Pump();
    EXPECT_EQ(v->mode, kWksModeIdle);
    // A drag that left the mouse captured would take the clicks meant for other windows.
    EXPECT_EQ(GetCapture(), nullptr);
}

// The zone of a column border reaches into both neighbours: from at least 2 pixels before the
// cell's right edge to 3 after it. At 4 after it the heading of the next column begins.
TEST_F(ViewTest, HitCodesNameBordersHeadingsAndTheCorner) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    RECT a{};
    ASSERT_TRUE(v->CellRect(0, 0, &a));
    struct Case {
        int x, y, code;
    };
    const Case cases[] = {
        {2, 2, kWksHitCorner},
        {a.left + 10, 4, kWksHitColumnHeading},
        {int(a.right) - 2, 4, kWksHitColumnBorder},
        {int(a.right) + 3, 4, kWksHitColumnBorder},
        {int(a.right) + 4, 4, kWksHitColumnHeading},
        {4, a.top + 8, kWksHitRowHeading},
        {4, int(a.bottom) - 1, kWksHitRowBorder},
        {a.left + 10, a.top + 8, kWksHitCell},
    };
    for (const Case& c : cases) {
        int row, column;
        EXPECT_EQ(v->HitCell(c.x, c.y, &row, &column), c.code) << c.x << "," << c.y;
    }
}

// With no cells filled, the range covers the visible page and one more. For 20 rows in view the
// positions run from 0 to 39 with a page of 20, which leaves room to scroll.
TEST_F(ViewTest, AnEmptySheetOffersTwoPagesOfRows) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(v->drawWindow, SB_VERT, &si));
    int page = v->lastRow - v->firstRow + 1;
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, 2 * page - 1);
    EXPECT_EQ(int(si.nPage), page);
    Heard().clear();
    // The message goes to the frame although the bar sits on the draw window; the frame has to
    // pass it on, and the host must hear of the scroll just once.
    SendMessage(frame, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(v->firstRow, 1);
    EXPECT_EQ(Heard(), (std::vector<int>{101}));
}

// Adds up the heading and three column widths to find the line at the right of column C, then
// samples it in row index 3, which is empty, so no text can cover the pixel.
TEST_F(ViewTest, PaintDrawsGridLinesAtTheCumulativeWidths) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    v->grid->SetNumber(1, 1, 10000.0);
    v->grid->SetText(2, 0, "text");
    UpdateAllWindows();
    HDC dc = GetDC(v->drawWindow);
    int x = v->rowHeadingWidth;
    for (int c = 0; c < 3; ++c)
        x += v->ColumnPixels(c);
    int y = v->columnHeadingHeight + 3 * v->RowPixels(0) + 5;
    EXPECT_EQ(GetPixel(dc, x, y), 0x808080u);
    // Two pixels further on is plain background, which shows that the grey belongs to a thin line
    // and not to a filled area.
    EXPECT_EQ(GetPixel(dc, x + 2, y), GetSysColor(COLOR_WINDOW));
    ReleaseDC(v->drawWindow, dc);
    std::string error;
    auto path = std::filesystem::path(caller.Dir().Path()) / "sheet.png";
    EXPECT_TRUE(SaveWindowAsPng(frame, path.string(), error)) << error;
}

namespace {

// The pixels of the text box of cell (row, column) (inside the grid lines
// and the active cell's focus ring) that are not the window's colour, and
// the rows of the cell they are on.
struct Ink {
    // One entry for each inked pixel, in scan order and with repeats; the entry of the same index
    // in rows tells how far below the cell's top it lies.
    std::vector<COLORREF> colours;
    std::vector<int> rows;
};
// Sums the sizes from row 0 and column 0, so it finds the cell only while the sheet is not
// scrolled, and it reads what is on the window: pending paints must be run first.
Ink InkOfCell(WksView* v, int row, int column) {
    int x = v->rowHeadingWidth, y = v->columnHeadingHeight;
    for (int c = 0; c < column; ++c)
        x += v->ColumnPixels(c);
    for (int r = 0; r < row; ++r)
        y += v->RowPixels(r);
    Ink ink;
    HDC dc = GetDC(v->drawWindow);
    for (int py = y + 3; py < y + v->RowPixels(row); ++py)
        for (int px = x + 3; px < x + v->ColumnPixels(column) - 1; ++px) {
            COLORREF p = GetPixel(dc, px, py);
            if (p != GetSysColor(COLOR_WINDOW)) {
                ink.colours.push_back(p);
                ink.rows.push_back(py - y);
            }
        }
    ReleaseDC(v->drawWindow, dc);
    return ink;
}

// Registers a changed copy of the default style and returns its index. The caller owes one Release
// for it, due once the cells have been given the style.
int StyleWith(const std::function<void(WksCellStyle&)>& change) {
    WksCellStyle s = WksCellStyle::Default();
    change(s);
    return WksStyleTable::Instance().Add(s);
}

} // namespace

// A number shows in the colour of its format's section (red negatives, a
// second section's parentheses); a text in its style's colour; a wrapped
// text is set over lines inside its cell and never runs into its neighbour.
TEST_F(ViewTest, CellsShowTheirSectionsColoursAndWrappedLines) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    WksGrid& g = *v->grid;
    // The first section formats positives, the second negatives: -1234.5 becomes (1,234.50) in
    // red, and 1234.5 keeps the normal text colour.
    const int red = StyleWith([](WksCellStyle& s) { s.numberFormat.SetText("#,##0.00_);[Red](#,##0.00)"); });
    // Colours are laid out as 0x00BBGGRR, so 0xFF0000 is blue and 0x0000FF red.
    const int blue = StyleWith([](WksCellStyle& s) { s.textColour = 0xFF0000; });
    const int wrap = StyleWith([](WksCellStyle& s) { s.wrap = true; });
    g.SetNumber(1, 0, -1234.5);
    g.SetNumber(2, 0, 1234.5);
    g.SetText(3, 0, "blue");
    for (int r = 1; r < 4; ++r)
        g.SetCellStyle(r, 0, r < 3 ? red : blue);
    g.SetText(4, 0, "one two three four five six seven");
    g.SetCellStyle(4, 0, wrap);
    g.SetText(4, 1, "next");
    // Four times the normal height gives the wrapped text room for the three or more lines
    // measured below.
    g.SetRowHeight(4, 4 * g.RowHeight(0), false);
    // Gives back the references from StyleWith before painting; the cells must keep the styles
    // alive by themselves.
    for (int index : {red, blue, wrap})
        WksStyleTable::Instance().Release(index);
    // A1, the active cell, carries the focus mark: the cells lie below it.
    InvalidateRect(v->drawWindow, nullptr, TRUE);
    UpdateAllWindows();

    auto only = [](const Ink& ink, COLORREF colour) {
        // The emptiness check is needed because all_of is true for no pixels, and a cell left
        // blank would pass.
        return !ink.colours.empty() && std::all_of(ink.colours.begin(), ink.colours.end(),
                                                   [colour](COLORREF c) { return c == colour; });
    };
    EXPECT_TRUE(only(InkOfCell(v, 1, 0), 0x0000FF)) << "a negative in red";
    EXPECT_TRUE(only(InkOfCell(v, 2, 0), GetSysColor(COLOR_WINDOWTEXT))) << "a positive in the text colour";
    EXPECT_TRUE(only(InkOfCell(v, 3, 0), 0xFF0000)) << "a text in its style's colour";
    char shown[64] = "";
    EXPECT_GT(g.CellText(1, 0, shown, sizeof shown), 0);
    EXPECT_STREQ(shown, "(1,234.50)");

    const Ink wrapped = InkOfCell(v, 4, 0);
    ASSERT_FALSE(wrapped.rows.empty());
    const int rowPx = v->RowPixels(0);
    const int top = *std::min_element(wrapped.rows.begin(), wrapped.rows.end());
    const int bottom = *std::max_element(wrapped.rows.begin(), wrapped.rows.end());
    // With rows of 20 pixels the ink must span more than 40, which two lines of text cannot reach.
    EXPECT_GT(bottom - top, 2 * rowPx) << "three lines or more";
    EXPECT_FALSE(InkOfCell(v, 4, 1).rows.empty()) << "the neighbour keeps its own text";
}

// Flag 0x80000000 makes DrawRange work out how many whole rows and columns fit without touching
// the target. The rectangle is in tenths of a millimetre, and the counts come back in the request.
TEST_F(ViewTest, MeasuringARangeCountsRowsAndColumnsWithoutDrawing) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 400);
    SelectObject(mem, bitmap);
    RECT all{0, 0, 400, 400};
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    int rowPx = v->RowPixels(0), colPx = v->ColumnPixels(0);
    struct Case {
        int scale;
        uint32_t flags;
        uint32_t expectFlags;
    };
    for (Case c : {Case{100, 0x80000000u, 0x03}, Case{2000, 0x80000000u, 0x07},
                   Case{100, 0x80000000u | 0x0200, 0x03}}) {
        WksDrawRangeRequest q{};
        q.referenceDC = screen;
        q.targetDC = mem;
        q.right = 254 * 2; // two inches
        q.bottom = 254 * 2;
        q.scaleX = q.scaleY = c.scale;
        // Fills the low byte with ones beforehand, so the expected value proves that the call
        // wrote it.
        q.flags = c.flags | 0xFF;
        q.maxRows = q.maxColumns = -1;
        ASSERT_EQ(table.DrawRange(frame, &q), 1);
        EXPECT_EQ(q.flags & 0xFF, c.expectFlags);
        // Scales above 1000 are cut to 1000, and the extra bit 0x04 in the result accompanies
        // that. Two inches at 96 dpi are 192 pixels at scale 100, but 19 at scale 2000, which
        // counts as 1000.
        int scale = std::min(c.scale, 1000);
        int logical = 96 * 2 * 100 / scale;
        EXPECT_EQ(q.rowCount, logical / rowPx) << c.scale;
        EXPECT_EQ(q.columnCount, logical / colPx) << c.scale;
    }
    // Still the white of the FillRect above, so measuring drew nothing here.
    EXPECT_EQ(GetPixel(mem, 10, 10), 0xFFFFFFu);
    // The DC goes first: a bitmap cannot be deleted while it is selected into one.
    DeleteDC(mem);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
}

} // namespace
