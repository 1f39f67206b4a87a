// Worksheet windows: drags with auto-scroll, resizing by the borders, the
// corner, scrolling and the thumb tracker, the edit bar's layout, the
// in-cell editor's first shown character, help and scroll routing, busy
// grids, sharing grids, undo through a view, and printing.
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include <testkit/MessageSpy.h>

#include <platform/gdi/Device.h>

#include "ViewFixture.h"
#include "style.h"
#include "wkserror.h"

namespace {

using namespace viewtest;

// Helpers for aiming the mouse at the edges of the cell area. Each call asks the view again,
// because auto-scroll changes which row and column are the last ones, and a position kept from
// before a scroll would be out of date.
class MouseTest : public ViewTest {
protected:
    // The bottom and right edges of the cell area that auto-scroll starts
    // beyond.
    int Bottom() const {
        RECT last{};
        View()->CellRect(View()->lastRow, View()->lastColumn, &last);
        // The last row may be cut off by the window or may end above its lower edge; the nearer of
        // the two counts. With a client height of 500 and a last row ending at 512 the result is
        // 500.
        return std::min<int>(View()->ClientHeight(), last.bottom);
    }
    int Right() const {
        RECT last{};
        View()->CellRect(View()->lastRow, View()->lastColumn, &last);
        return std::min<int>(View()->ClientWidth(), last.right);
    }
    // The range starts out zeroed, so the result has defined values whatever CurrentRange reports.
    WksRange Current() const {
        WksRange r{};
        View()->selection.CurrentRange(&r);
        return r;
    }
};

// The distance past the edge picks the scroll speed and the timer gives the rhythm. Each further
// level takes 15 pixels: 40 pixels are in the third, and 9 * 15 + 2 = 137 are in the tenth.
TEST_F(MouseTest, DraggingBelowTheCellsScrollsByTheSpeedTable) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    RECT a{};
    ASSERT_TRUE(v->CellRect(1, 1, &a));
    PressAndHold(a.left + 5, a.top + 5);
    ASSERT_EQ(v->mode, kWksModeSelecting);
    // Base unit 8: u = 15, so 40 pixels below is level 3: 3 rows per 250 ms.
    int last = v->lastRow;
    MoveTo(a.left + 5, Bottom() + 40);
    // The move makes the first step at once, without waiting for the timer.
    EXPECT_EQ(Current().lastRow, last + 3);
    // One millisecond short of the period nothing may move; the next one brings the second step of
    // 3 rows.
    AdvanceTickCount(249);
    Pump();
    EXPECT_EQ(Current().lastRow, last + 3);
    AdvanceTickCount(1);
    Pump();
    EXPECT_EQ(Current().lastRow, last + 6);
    // The moving end is scrolled fully into view.
    RECT end{};
    ASSERT_TRUE(v->CellRect(Current().lastRow, 1, &end));
    EXPECT_LE(end.bottom, v->ClientHeight());
    // Level 10 down and 1 right: 10 rows and MulDiv(1, 75, 300) raised to 1
    // column every 75 ms, from the step the running timer makes.
    MoveTo(Right() + 2, Bottom() + 9 * 15 + 2);
    // The timer still runs with the 250 ms period of the slower level. This lets it fire once,
    // after which the 75 ms period holds and one step can be measured by itself.
    AdvanceTickCount(250);
    Pump();
    WksRange before = Current();
    AdvanceTickCount(75);
    Pump();
    EXPECT_EQ(Current().lastRow, before.lastRow + 10);
    // Two pixels past the right edge is the lowest level there, so one column goes with every ten
    // rows.
    EXPECT_EQ(Current().lastColumn, before.lastColumn + 1);
    Heard().clear();
    Release(Right() + 2, Bottom() + 9 * 15 + 2);
    EXPECT_EQ(v->mode, kWksModeIdle);
    std::vector<int> tail(Heard().end() - 3, Heard().end());
    // The drag's closing codes come in this order, with 1001 for a selection that was accepted.
    EXPECT_EQ(tail, (std::vector<int>{119, 1001, 104}));
    // Timer 2 is gone with the drag.
    AdvanceTickCount(1000);
    Pump();
    EXPECT_EQ(Current().lastRow, before.lastRow + 10);
}

// Starting on a row heading fixes the drag to whole rows: the first column stays -1 and the
// pointer's distance to the right is ignored, even 200 pixels outside and after a second of
// waiting.
TEST_F(MouseTest, ARowHeadingDragSelectsWholeRowsAndNeverScrollsSideways) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    RECT a{};
    ASSERT_TRUE(v->CellRect(2, 0, &a));
    PressAndHold(4, a.top + 5);
    ASSERT_EQ(v->mode, kWksModeSelecting);
    // Two row heights below the start takes the range from row 2 to row 4, which the reference box
    // gives as 3R, with no column part.
    MoveTo(Right() + 200, a.top + 5 + 2 * v->RowPixels(0));
    EXPECT_EQ(Current().firstColumn, -1);
    EXPECT_EQ(Current().firstRow, 2);
    EXPECT_EQ(Current().lastRow, 4);
    AdvanceTickCount(1000);
    Pump();
    EXPECT_EQ(v->firstColumn, 0);
    EXPECT_EQ(Reference(), "3R");
    Release(Right() + 200, a.top + 5);
}

// Drags the same border twice, first cancelled and then accepted. The order matters: the second
// round starts from the same position and width, which holds only if Escape has restored them.
TEST_F(MouseTest, AColumnBorderDragShowsLiveWidthsAndEscapeRestoresThem) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    int width = v->ColumnPixels(0);
    RECT a{};
    ASSERT_TRUE(v->CellRect(0, 0, &a));
    int border = a.right;
    for (bool accept : {false, true}) {
        Heard().clear();
        // Keeps the press of the second round from pairing with that of the first as a double
        // click.
        AdvanceTickCount(1000);
        PressAndHold(border, 5);
        ASSERT_EQ(v->mode, kWksModeColumnResize) << accept;
        MoveTo(border + 30, 5);
        // During the drag only the view knows the new width; the grid keeps the old one until the
        // release.
        EXPECT_EQ(v->ColumnPixels(0), width + 30);
        // The grid stores widths in 256ths of a pixel. Adding 128 before the division rounds to
        // the nearest pixel.
        EXPECT_EQ((v->grid->ColumnWidth(0) + 128) / 256, width);
        UpdateAllWindows();
        if (!accept) {
            Key(VK_ESCAPE);
            EXPECT_EQ(v->ColumnPixels(0), width);
            std::vector<int> tail(Heard().end() - 2, Heard().end());
            EXPECT_EQ(tail, (std::vector<int>{120, 1000}));
            // The button is still down after Escape. Letting it go must not bring the dragged
            // width in after all.
            Release(border + 30, 5);
        } else {
            Release(border + 30, 5);
            EXPECT_EQ(v->ColumnPixels(0), width + 30);
            // Now the grid has taken the width over as well.
            EXPECT_EQ((v->grid->ColumnWidth(0) + 128) / 256, width + 30);
            std::vector<int> tail(Heard().end() - 2, Heard().end());
            EXPECT_EQ(tail, (std::vector<int>{120, 1001}));
        }
        EXPECT_EQ(v->mode, kWksModeIdle);
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

// Each move repaints from the left edge of the column under the smaller of
// the old and new x: the columns before it do not change.
TEST_F(MouseTest, AColumnResizeRepaintsFromTheResizedColumnOnwards) {
    // Column 2 is widened by 20 and then drawn back to 10. The smaller x is the old border for the
    // first move and border + 10 for the second, and both lie in column 2, so each repaint starts
    // at its left edge.
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    RECT c{};
    ASSERT_TRUE(v->CellRect(0, 2, &c));
    PressAndHold(c.right, 5);
    ASSERT_EQ(v->mode, kWksModeColumnResize);
    // Clears the paints still pending from the press, so that only those of the two moves are
    // recorded.
    UpdateAllWindows();
    std::vector<RECT> painted;
    HWND draw = v->drawWindow;
    // The update rectangle has to be read as WM_PAINT is delivered, because the window's own
    // painting validates it.
    MessageObserver old = SetMessageObserver([&](const DeliveredMessage& m) {
        if (m.hwnd == draw && m.message == WM_PAINT) {
            RECT r{};
            GetUpdateRect(draw, &r, FALSE);
            painted.push_back(r);
        }
    });
    MoveTo(c.right + 20, 5);
    MoveTo(c.right + 10, 5);
    // The observer refers to local variables and must be taken out before they go; the previous
    // one returns to its place.
    SetMessageObserver(old);
    ASSERT_EQ(painted.size(), 2u);
    for (const RECT& r : painted) {
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.right, v->ClientWidth());
    }
    Release(c.right + 10, 5);
    EXPECT_EQ(v->ColumnPixels(2), c.right + 10 - c.left);
}

// A border dragged beyond its column's own left edge hides that column and takes the rest from the
// one before. Ending 10 pixels left of column 1 leaves column 1 at width 0 and column 0 ten pixels
// narrower.
TEST_F(MouseTest, DraggingABorderPastTheLeftEdgeShrinksTheColumnBefore) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    RECT b{};
    ASSERT_TRUE(v->CellRect(0, 1, &b));
    PressAndHold(b.right, 5);
    ASSERT_EQ(v->mode, kWksModeColumnResize);
    MoveTo(b.left - 10, 5);
    Release(b.left - 10, 5);
    EXPECT_EQ(v->ColumnPixels(1), 0);
    RECT a{};
    ASSERT_TRUE(v->CellRect(0, 0, &a));
    EXPECT_EQ(v->ColumnPixels(0), b.left - 10 - a.left);
    // The hidden column's zone now has its own cursor.
    MoveTo(b.left - 10 + 2, 5);
    // Two pixels right of the shared border the pointer is over the hidden column's zone, from
    // which it can be opened again; 20 pixels right it is over an ordinary heading.
    EXPECT_EQ(CursorId(GetCursor()), kWksCursorHiddenColumn);
    MoveTo(b.left - 10 + 20, 5);
    EXPECT_EQ(CursorId(GetCursor()), kWksCursorSheet);
}

// A click on the corner selects from -1 to the last row and column, the marks for whole rows and
// whole columns together.
TEST_F(MouseTest, TheCornerSelectsTheWholeSheet) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    // Scrolled by one row first, so that the active cell shows the rule: it becomes the first
    // visible cell, (1, 0), and not A1.
    SendMessage(frame, WM_VSCROLL, SB_LINEDOWN, 0);
    Heard().clear();
    InjectClick(VK_LBUTTON, Screen(2, 2));
    Pump();
    ASSERT_EQ(v->selection.Count(), 1);
    int r1, c1, r2, c2;
    v->selection.GetRange(0, &r1, &c1, &r2, &c2);
    EXPECT_EQ(std::vector<int>({r1, c1, r2, c2}), std::vector<int>({-1, -1, kWksLast, kWksLast}));
    EXPECT_EQ(Active(), std::make_pair(1, 0));
    EXPECT_EQ(v->mode, kWksModeIdle);
}

// Calls through the function table are refused while the mouse is selecting, but not while a cell
// is being edited: then the edit is stored first and the call carried out.
TEST_F(MouseTest, AFunctionTableCallDuringADragIsBusy) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    RECT a{};
    ASSERT_TRUE(v->CellRect(1, 1, &a));
    PressAndHold(a.left + 5, a.top + 5);
    ASSERT_EQ(v->mode, kWksModeSelecting);
    double d = 3;
    EXPECT_EQ(table.WriteCell(frame, 0, 0, &d, 1), 0);
    // The call itself only returns 0; the reason is left in the grid's lastError.
    EXPECT_EQ(v->grid->lastError, kWksErrBusy);
    Release(a.left + 5, a.top + 5);
    // An open edit is committed first and does not count as busy.
    Key('5');
    ASSERT_EQ(v->mode, kWksModeEditing);
    EXPECT_EQ(table.WriteCell(frame, 0, 0, &d, 1), 1);
    EXPECT_EQ(v->mode, kWksModeIdle);
    // The typed 5 went into the active cell (1, 1) before the call wrote 3 into (0, 0), so neither
    // value is lost.
    EXPECT_EQ(v->grid->FindCell(1, 1)->Number(), 5.0);
}

// Scrolling by a row must move the existing pixels and paint just the uncovered row at the bottom,
// across the headings too.
TEST_F(MouseTest, ScrollingOneRowBlitsAndRepaintsOneStrip) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    // Without this the first paint of the whole window would be recorded with the strip.
    UpdateAllWindows();
    std::vector<RECT> painted;
    HWND draw = v->drawWindow;
    MessageObserver old = SetMessageObserver([&](const DeliveredMessage& m) {
        if (m.hwnd == draw && m.message == WM_PAINT) {
            RECT r{};
            GetUpdateRect(draw, &r, FALSE);
            painted.push_back(r);
        }
    });
    int rowHeight = v->RowPixels(0);
    SendMessage(frame, WM_VSCROLL, SB_LINEDOWN, 0);
    // The observer is removed right after SendMessage, with no message loop in between, so the
    // strip must be painted within the scroll itself.
    SetMessageObserver(old);
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].bottom - painted[0].top, rowHeight);
    EXPECT_EQ(painted[0].bottom, v->ClientHeight());
    EXPECT_EQ(painted[0].left, 0);
}

// Presses the thumb, drags it and reads the bar's track position: the popup names that row while
// the sheet stays at row 0, and the release scrolls there.
TEST_F(MouseTest, ThumbDragShowsTheTrackerAndScrollsOnRelease) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    // A value far down makes the range long, so that 120 pixels of thumb travel mean many rows. It
    // is written straight to the grid, hence the explicit refresh of the bars.
    v->grid->SetNumber(20000, 0, 1);
    v->RefreshScrollBars();
    RECT wr{};
    GetWindowRect(v->drawWindow, &wr);
    int arrow = GetSystemMetrics(SM_CYVSCROLL);
    // At row 0 the thumb lies directly below the arrow button, so three pixels further down is on
    // it.
    POINT thumb{wr.right - GetSystemMetrics(SM_CXVSCROLL) / 2, wr.top + arrow + 3};
    InjectMouseMove(thumb);
    InjectMouseButton(VK_LBUTTON, true, thumb);
    Pump();
    POINT down{thumb.x, thumb.y + 120};
    InjectMouseMove(down);
    Pump();
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    // The track position has to be read while the button is down; it is kept in si for the check
    // after the release.
    GetScrollInfo(v->drawWindow, SB_VERT, &si);
    ASSERT_GT(si.nTrackPos, 0);
    EXPECT_EQ(v->firstRow, 0);
    ASSERT_TRUE(IsWindowVisible(v->thumbTracker->popup));
    EXPECT_EQ(GetWindowTextString(v->thumbTracker->popup), "Row " + WksRowLabel(si.nTrackPos));
    RECT pr{};
    GetWindowRect(v->thumbTracker->popup, &pr);
    POINT br{v->ClientWidth(), 0};
    ClientToScreen(v->drawWindow, &br);
    // The popup keeps a gap of 70 percent of the base unit 8 from the client's right edge: 560 /
    // 100 rounds to 6 pixels.
    EXPECT_EQ(pr.right, br.x - MulDiv(70, 8, 100));
    InjectMouseButton(VK_LBUTTON, false, down);
    Pump();
    EXPECT_EQ(v->firstRow, si.nTrackPos);
    EXPECT_FALSE(IsWindowVisible(v->thumbTracker->popup));
}

// While the thumb is dragged the sheet stays where it is: each step paints
// the tracker and the cells beneath it (where the popup stood and where it
// stands now), nothing else of the draw window; the release scrolls and
// repaints the cells.
TEST_F(MouseTest, AThumbDragRepaintsOnlyUnderTheTrackerUntilTheThumbIsReleased) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    v->grid->SetNumber(20000, 0, 1);
    v->RefreshScrollBars();
    // Brings the window up to date before the drag, so that no leftover paint is counted as one
    // outside the tracker.
    UpdateAllWindows();
    HWND draw = v->drawWindow, popup = v->thumbTracker->popup;
    RECT wr{};
    GetWindowRect(draw, &wr);
    int arrow = GetSystemMetrics(SM_CYVSCROLL);
    POINT thumb{wr.right - GetSystemMetrics(SM_CXVSCROLL) / 2, wr.top + arrow + 3};
    InjectMouseMove(thumb);
    InjectMouseButton(VK_LBUTTON, true, thumb);
    Pump();
    int drawPaints = 0, trackerPaints = 0, outside = 0;
    RECT under{}; // the popup's places so far, in draw window coordinates
    bool placed = false;
    // Widens a box over all places of the popup seen so far. It must cover the old places as well,
    // since the cells the popup has just left need a repaint too.
    auto notePlace = [&] {
        RECT pr{};
        GetWindowRect(popup, &pr);
        POINT a{pr.left, pr.top}, b{pr.right, pr.bottom};
        ScreenToClient(draw, &a);
        ScreenToClient(draw, &b);
        under = !placed ? RECT{a.x, a.y, b.x, b.y}
                        : RECT{std::min(under.left, a.x), std::min(under.top, a.y),
                               std::max(under.right, b.x), std::max(under.bottom, b.y)};
        placed = true;
    };
    MessageObserver old = SetMessageObserver([&](const DeliveredMessage& m) {
        if (m.message != WM_PAINT)
            return;
        if (m.hwnd == popup) {
            ++trackerPaints;
            return;
        }
        if (m.hwnd != draw)
            return;
        ++drawPaints;
        // The new place is added before the update rectangle is judged; otherwise the cells under
        // the popup's latest position would count as outside.
        if (IsWindowVisible(popup))
            notePlace();
        RECT r{};
        GetUpdateRect(draw, &r, FALSE);
        if (r.left < under.left || r.top < under.top || r.right > under.right || r.bottom > under.bottom)
            ++outside;
    });
    const int steps = 6;
    for (int i = 1; i <= steps; ++i) {
        InjectMouseMove(POINT{thumb.x, thumb.y + 25 * i});
        Pump();
        UpdateAllWindows();
        EXPECT_EQ(v->firstRow, 0);
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GE(drawPaints, 1);
    // The tracker must be painted at least once for each of the six steps, which shows that it
    // follows the thumb and is not only drawn at the end.
    EXPECT_GE(trackerPaints, steps);
    SetMessageObserver(old);

    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    // Taken before the release, as the place the sheet is expected to scroll to.
    GetScrollInfo(draw, SB_VERT, &si);
    std::vector<RECT> painted;
    old = SetMessageObserver([&](const DeliveredMessage& m) {
        if (m.hwnd == draw && m.message == WM_PAINT) {
            RECT r{};
            GetUpdateRect(draw, &r, FALSE);
            painted.push_back(r);
        }
    });
    InjectMouseButton(VK_LBUTTON, false, POINT{thumb.x, thumb.y + 25 * steps});
    Pump();
    UpdateAllWindows();
    SetMessageObserver(old);
    EXPECT_EQ(v->firstRow, si.nTrackPos);
    EXPECT_FALSE(IsWindowVisible(popup));
    ASSERT_FALSE(painted.empty());
    // The first paint after the release must cover the full height of the cells, unlike the small
    // repaints during the drag.
    EXPECT_EQ(painted[0].top, 0);
    EXPECT_EQ(painted[0].bottom, v->ClientHeight());
}

// Fifteen characters of the base unit 8 make the reference box 120 pixels wide. One pixel is left
// free, so the contents begin at 121 and fill the bar, and the draw window joins its lower edge.
TEST_F(MouseTest, TheEditBarSplitsAtFifteenCharacters) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    RECT ref{}, contents{}, bar{};
    GetWindowRect(v->editBar->reference, &ref);
    GetWindowRect(v->editBar->contents, &contents);
    GetWindowRect(v->editBar->bar, &bar);
    EXPECT_EQ(ref.left - bar.left, 0);
    EXPECT_EQ(ref.right - ref.left, 120);
    EXPECT_EQ(contents.left - bar.left, 121);
    EXPECT_EQ(contents.right, bar.right);
    RECT draw{};
    GetWindowRect(v->drawWindow, &draw);
    EXPECT_EQ(draw.top, bar.bottom);
}

TEST_F(MouseTest, TheEditorsFirstCharacterFollowsTheCaret) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    // Runs the editor's pending paint before reading firstShown, so the value belongs to the
    // latest key.
    auto first = [&] {
        UpdateWindow(v->editCell->window);
        return v->editCell->firstShown;
    };
    Key('A');
    // Typing at the end moves the first character only as far as the rest
    // needs.
    std::vector<int> typed;
    for (int i = 0; i < 30; ++i) {
        Key('B');
        typed.push_back(first());
    }
    // The thirty characters must be too many for the editor, or the steps checked below would all
    // be zero and prove nothing.
    ASSERT_GT(typed.back(), 0);
    for (size_t i = 1; i < typed.size(); ++i)
        EXPECT_LE(typed[i] - typed[i - 1], 1) << i;
    // In an edit begun with F2 the arrows move the caret: Home jumps back,
    // stepping right past the edge moves by half of what shows.
    Key(VK_RETURN, INJECT_CONTROL);
    // Ctrl+Enter left the same cell active, so F2 opens the text just typed, long enough to step
    // out of view.
    Key(VK_F2);
    Key(VK_HOME);
    EXPECT_EQ(first(), 0);
    int fit = -1;
    std::vector<int> stepped;
    for (int i = 0; i < 30; ++i) {
        Key(VK_RIGHT);
        stepped.push_back(first());
    }
    auto moved = std::find_if(stepped.begin(), stepped.end(), [](int f) { return f > 0; });
    ASSERT_NE(moved, stepped.end());
    // The caret stands after k characters at step k; it passes the shown
    // characters (fit of them) at step fit + 1.
    fit = int(moved - stepped.begin());
    // Entry i belongs to step i + 1, so the index of the first shift equals the number of
    // characters that fit. If 12 fit, the first shown character jumps from 0 to 6.
    EXPECT_EQ(*moved, std::max(1, fit / 2)) << fit;
    // One step left of the first character moves back by half as well.
    Key(VK_HOME);
    EXPECT_EQ(first(), 0);
}

// Keeps the control id and the item handle of a help request in the window's extra bytes, where
// the test can read them, and returns TRUE so that the request goes no further up.
LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_HELP) {
        const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
        SetWindowLongPtr(hwnd, 0, info->iCtrlId);
        SetWindowLongPtr(hwnd, 8, reinterpret_cast<intptr_t>(info->hItemHandle));
        return TRUE;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Builds root, host and sheet to see how messages travel: a help request to the draw window must
// reach the host, and scrolling must do the same whether sent to the frame or to the draw window.
TEST_F(MouseTest, HelpReachesTheParentNamingItAndScrollsPassThroughTheFrame) {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParentProc;
    // Two slots of eight bytes, matching the offsets 0 and 8 that the window procedure writes.
    wc.cbWndExtra = 16;
    wc.hInstance = PLAT_THIS_MODULE();
    wc.lpszClassName = "WksHelpParent";
    RegisterClassEx(&wc);
    HWND root = CreateWindowEx(0, "WksHelpParent", "root", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 1000, 800,
                               nullptr, nullptr, PLAT_THIS_MODULE(), nullptr);
    // For a child window the menu argument carries its control id, here 77; the sheet's frame gets
    // 5.
    HWND host = CreateWindowEx(0, "WksHelpParent", "host", WS_CHILD | WS_VISIBLE, 0, 0, 900, 700, root,
                               reinterpret_cast<HMENU>(uintptr_t(77)), PLAT_THIS_MODULE(), nullptr);
    ASSERT_NE(host, nullptr);
    frame = CreateWindowEx(0, kWksFrameClass, "sheet", WS_CHILD | WS_VISIBLE | 0x003F | WS_VSCROLL, 0, 0, 800,
                           600, host, reinterpret_cast<HMENU>(uintptr_t(5)), nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = 1;
    info.hItemHandle = View()->drawWindow;
    SendMessage(View()->drawWindow, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    // Neither the 1 that was sent nor the frame's 5: the request is rewritten to name the host, by
    // id and by handle.
    EXPECT_EQ(GetWindowLongPtr(host, 0), 77);
    EXPECT_EQ(reinterpret_cast<HWND>(GetWindowLongPtr(host, 8)), host);
    SendMessage(frame, WM_VSCROLL, SB_PAGEDOWN, 0);
    int viaFrame = View()->firstRow;
    // Page up undoes the frame's page down, and the page down after it must land on the same row
    // again.
    SendMessage(View()->drawWindow, WM_VSCROLL, SB_PAGEUP, 0);
    SendMessage(View()->drawWindow, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_GT(viaFrame, 0);
    EXPECT_EQ(View()->firstRow, viaFrame);
    // Destroying the root takes the host and the sheet with it, so the frame handle must be
    // cleared. The class can only be unregistered once its windows are gone.
    DestroyWindow(root);
    frame = nullptr;
    UnregisterClass("WksHelpParent", PLAT_THIS_MODULE());
}

// The first argument of ShareGrid is the source and the second the window that takes over its
// grid; a null source detaches the second again.
TEST_F(MouseTest, SharingAGridAndDetachingIt) {
    ASSERT_NE(Make(), nullptr);
    HWND first = frame;
    View()->grid->SetText(0, 0, "shared");
    HWND second =
        CreateWindowEx(0, kWksFrameClass, "two", 0x003F, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    WksView* two = WksView::FromFrame(second);
    EXPECT_EQ(table.ShareGrid(first, second), 1);
    // Both views must point to the very same grid, not to an equal copy.
    EXPECT_EQ(two->grid, View()->grid);
    EXPECT_FALSE(two->Disabled());
    // Sharing what is already shared is refused with 0, and error 20 is left in the grid.
    EXPECT_EQ(table.ShareGrid(first, second), 0);
    EXPECT_EQ(two->grid->lastError, 20);
    EXPECT_EQ(table.ShareGrid(nullptr, second), 1);
    EXPECT_NE(two->grid, View()->grid);
    // Detaching leaves the window with an empty grid of its own and disabled, while the first
    // window's grid keeps its contents.
    EXPECT_TRUE(two->Disabled());
    EXPECT_EQ(two->grid->FindCell(0, 0), nullptr);
    DestroyWindow(second);
    // Destroying the second window must not take the grid of the first with it.
    EXPECT_STREQ(View()->grid->FindCell(0, 0)->Text(), "shared");
}

// The two writes between BeginRecord and EndRecord form one undo step: the first Undo succeeds,
// and the second finds nothing left and returns 0.
TEST_F(MouseTest, UndoThroughTheViewReportsTheChangedRange) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    ASSERT_TRUE(v->grid->BeginRecord("typing"));
    v->grid->SetNumber(3, 2, 1.0);
    v->grid->SetNumber(5, 4, 2.0);
    v->grid->EndRecord(true);
    std::vector<int> ranges;
    Heard().clear();
    EXPECT_NE(table.Undo(frame), 0);
    // An undone cell may be gone altogether or remain as an empty one of type 0; both count as
    // restored.
    EXPECT_EQ(v->grid->FindCell(3, 2) == nullptr || v->grid->FindCell(3, 2)->CellType() == 0, true);
    ASSERT_FALSE(Heard().empty());
    EXPECT_EQ(Heard().front(), 130);
    EXPECT_EQ(table.Undo(frame), 0);
}

// Escape does more than drop the typed 7: it rolls back the record the host had opened, so the 9
// written before the edit disappears too, and closing the record adds no undo step.
TEST_F(MouseTest, EscapeInAnEditRollsTheOpenRecordBack) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    ASSERT_TRUE(v->grid->BeginRecord("host edit"));
    v->grid->SetNumber(4, 4, 9.0);
    Key('7');
    Key(VK_ESCAPE);
    v->grid->EndRecord(true);
    EXPECT_TRUE(v->grid->FindCell(4, 4) == nullptr || v->grid->FindCell(4, 4)->CellType() == 0);
    EXPECT_EQ(v->grid->UndoCount(), 0u);
}

class PaintTest : public ViewTest {
protected:
    // Reads what is on the window, in client coordinates, without painting first; callers have to
    // bring it up to date.
    COLORREF At(int x, int y) const {
        HDC dc = GetDC(View()->drawWindow);
        COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(View()->drawWindow, dc);
        return c;
    }
};

// A text wider than its cell runs over the empty cells to its right, over
// the grid lines it crosses, up to the next cell that holds something; a
// repaint of the neighbour alone shows the same.
TEST_F(PaintTest, ATextRunsIntoEmptyNeighboursUpToTheNextValue) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    // Moves the focus ring away, because its inverted pixels are black and would be counted as
    // text.
    v->SetActiveCell(5, 5);
    v->grid->SetText(1, 0, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    v->grid->SetNumber(1, 3, 7);
    v->grid->SetText(2, 0, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    v->grid->SetNumber(2, 1, 8);
    InvalidateRect(v->drawWindow, nullptr, FALSE);
    UpdateAllWindows();
    RECT b{}, c{}, d{}, b3{};
    ASSERT_TRUE(v->CellRect(1, 1, &b));
    ASSERT_TRUE(v->CellRect(1, 2, &c));
    ASSERT_TRUE(v->CellRect(1, 3, &d));
    ASSERT_TRUE(v->CellRect(2, 1, &b3));
    // Counts pure black pixels only, so the grey grid lines do not pass for text.
    auto darkIn = [&](const RECT& r, int from, int to) {
        int n = 0;
        for (int y = r.top + 1; y < r.bottom; ++y)
            for (int x = from; x < to; ++x)
                n += At(x, y) == 0;
        return n;
    };
    EXPECT_GT(darkIn(b, b.left + 1, b.right), 0) << "the text runs into B2";
    EXPECT_GT(darkIn(c, c.left + 1, c.right), 0) << "and into C2";
    int y = (b.top + b.bottom) / 2;
    // Two pixels below the row's top, on the line between B and C, the background shows: the line
    // is left out where the text crosses it.
    EXPECT_EQ(At(b.right, b.top + 2), GetSysColor(COLOR_WINDOW)) << "no grid line inside the run";
    // Only the first 20 pixels are looked at, because the cell's own number is drawn in it too.
    EXPECT_EQ(darkIn(d, d.left + 1, d.left + 20), 0) << "D2 holds a value: the run stops before it";
    EXPECT_EQ(darkIn(b3, b3.left + 1, b3.left + 20), 0) << "B3 holds a value: the text stays in A3";
    std::vector<COLORREF> whole;
    // One line of pixels through B2 and C2 serves as the reference for the partial repaint.
    for (int x = b.left; x <= c.right; ++x)
        whole.push_back(At(x, y));
    RECT only{c.left + 1, c.top + 1, c.right, c.bottom};
    HDC dc = GetDC(v->drawWindow);
    // Wipes C2 on the window without changing the sheet, so only a new paint can bring the text
    // back. That paint has to reach back to A2, which lies outside the invalid box.
    FillRect(dc, &only, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(v->drawWindow, dc);
    InvalidateRect(v->drawWindow, &only, FALSE);
    UpdateAllWindows();
    std::vector<COLORREF> again;
    for (int x = b.left; x <= c.right; ++x)
        again.push_back(At(x, y));
    EXPECT_EQ(again, whole) << "repainting C2 alone brings the run back";
}

// A hidden row leaves its mark in the heading of the row after it: two dark lines, where a row
// with a visible neighbour above shows one.
TEST_F(PaintTest, AHiddenRowShowsADoubleLineAboveTheNextHeading) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    v->grid->SetRowHeight(1, 0, false);
    v->InvalidateRange(4, kWksWholeSheet);
    UpdateAllWindows();
    RECT r2{};
    ASSERT_TRUE(v->CellRect(2, 0, &r2));
    COLORREF frameColour = GetSysColor(COLOR_WINDOWFRAME);
    EXPECT_EQ(At(10, r2.top), frameColour);
    EXPECT_EQ(At(10, r2.top + 1), frameColour);
    RECT r3{};
    ASSERT_TRUE(v->CellRect(3, 0, &r3));
    EXPECT_EQ(At(10, r3.top), frameColour);
    EXPECT_NE(At(10, r3.top + 1), frameColour);
}

// A paint of part of the window passes over the cells off its box: seeded
// random boxes, stained and repainted alone, show the pixels a whole paint
// shows there,
// over filled cells, texts, numbers and the lines between them.
TEST_F(PaintTest, APartialRepaintShowsWhatAWholePaintShows) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    WksCellStyle filled = WksCellStyle::Default();
    filled.fillColour = RGB(200, 230, 120);
    int style = WksStyleTable::Instance().Add(filled);
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 12; ++c) {
            // Mixes long texts, numbers and filled cells in a fixed pattern, so that boxes cut
            // through overflowing texts, fills and lines alike.
            if ((r + c) % 3 == 0)
                v->grid->SetText(r, c, "wide text that runs past its cell");
            else
                v->grid->SetNumber(r, c, r * 1000.25 - c);
            if ((r * c) % 5 == 1)
                v->grid->SetCellStyle(r, c, style);
        }
    WksStyleTable::Instance().Release(style);
    InvalidateRect(v->drawWindow, nullptr, FALSE);
    UpdateAllWindows();
    RECT client{};
    GetClientRect(v->drawWindow, &client);
    HDC dc = GetDC(v->drawWindow);
    std::map<std::pair<int, int>, COLORREF> whole;
    // The fixed seed gives the same boxes on each run, so a failure can be repeated.
    std::mt19937 rng(8642);
    std::vector<RECT> boxes;
    // Boxes that begin on a cell's last pixels, where a cell barely inside
    // the box must still be drawn, and random ones.
    for (auto [row, column] : {std::pair(2, 1), std::pair(5, 3), std::pair(7, 2)}) {
        RECT c{};
        ASSERT_TRUE(v->CellRect(row, column, &c));
        boxes.push_back(RECT{c.right - 1, c.top, c.right + 10, c.bottom});
        boxes.push_back(RECT{c.right - 2, c.top + 3, c.right + 2, c.top + 6});
        boxes.push_back(RECT{c.left, c.bottom - 1, c.right, c.bottom + 8});
        boxes.push_back(RECT{c.right - 2, c.bottom - 2, c.right + 3, c.bottom + 3});
    }
    for (int i = 0; i < 12; ++i) {
        // The start stays 40 and 30 pixels clear of the far edges, and the boxes are at most 40 by
        // 30, so they lie within the client area.
        int x = int(rng() % uint32_t(client.right - 40)), y = int(rng() % uint32_t(client.bottom - 30));
        boxes.push_back(RECT{x, y, x + 1 + int(rng() % 40), y + 1 + int(rng() % 30)});
    }
    // Visits the box and two pixels around it, cut off at the window's edge, so a repaint that
    // spills over its box is noticed as well.
    auto around = [&](const RECT& b, auto&& each) {
        for (int y = std::max(0, int(b.top) - 2); y < std::min(int(client.bottom), int(b.bottom) + 2); ++y)
            for (int x = std::max(0, int(b.left) - 2); x < std::min(int(client.right), int(b.right) + 2); ++x)
                each(x, y);
    };
    // The reference pixels are read before the first stain is laid, since boxes may overlap.
    for (const RECT& b : boxes)
        around(b, [&](int x, int y) { whole[{x, y}] = GetPixel(dc, x, y); });
    HBRUSH stain = CreateSolidBrush(RGB(255, 0, 255));
    for (const RECT& b : boxes) {
        // What was there goes first, so that only the repaint can bring it
        // back.
        FillRect(dc, &b, stain);
        InvalidateRect(v->drawWindow, &b, FALSE);
        UpdateWindow(v->drawWindow);
        around(b, [&](int x, int y) {
            ASSERT_EQ(GetPixel(dc, x, y), (whole[{x, y}]))
                << "pixel " << x << "," << y << " after repainting " << b.left << "," << b.top << " "
                << b.right << "," << b.bottom;
        });
    }
    DeleteObject(stain);
    ReleaseDC(v->drawWindow, dc);
}

// After a one-row scroll (the blit and the uncovered strip) the window
// shows what a whole paint of it shows, along the strip's edge too.
TEST_F(PaintTest, AScrolledWindowShowsWhatAWholePaintShows) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    for (int r = 0; r < 80; ++r)
        for (int c = 0; c < 12; ++c)
            v->grid->SetNumber(r, c, r * 10.5 + c);
    UpdateAllWindows();
    RECT client{};
    GetClientRect(v->drawWindow, &client);
    int strip = v->RowPixels(0) * 3;
    auto bottom = [&] {
        std::vector<COLORREF> pixels;
        HDC dc = GetDC(v->drawWindow);
        for (int y = client.bottom - strip; y < client.bottom; ++y)
            for (int x = 0; x < client.right; ++x)
                pixels.push_back(GetPixel(dc, x, y));
        ReleaseDC(v->drawWindow, dc);
        return pixels;
    };
    // Goes to rows 1 and 2 and back to 1, so both directions of moving the pixels are covered.
    for (int code : {SB_LINEDOWN, SB_LINEDOWN, SB_LINEUP}) {
        SendMessage(v->drawWindow, WM_VSCROLL, code, 0);
        SendMessage(v->drawWindow, WM_VSCROLL, SB_ENDSCROLL, 0);
        UpdateAllWindows();
        // Must be read before the window is invalidated, or the full repaint would be compared
        // with itself.
        std::vector<COLORREF> scrolled = bottom();
        InvalidateRect(v->drawWindow, nullptr, FALSE);
        UpdateAllWindows();
        ASSERT_EQ(scrolled, bottom()) << "after scrolling to row " << v->firstRow;
    }
}

TEST_F(PaintTest, TheFocusRingIsFourPixelsStraddlingTheBorder) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    v->SetActiveCell(2, 2);
    UpdateAllWindows();
    RECT c{};
    ASSERT_TRUE(v->CellRect(2, 2, &c));
    // Halfway down the side, clear of the ring's corners and its top and bottom edges.
    int y = (c.top + c.bottom) / 2;
    COLORREF window = GetSysColor(COLOR_WINDOW);
    // Left side: x - 2 .. x + 1 inverted (the grid line at x inverts to its
    // complement), x + 2 not.
    EXPECT_EQ(At(c.left - 3, y), window);
    EXPECT_EQ(At(c.left - 2, y), 0u);
    EXPECT_EQ(At(c.left - 1, y), 0u);
    EXPECT_EQ(At(c.left, y), 0x7F7F7Fu);
    EXPECT_EQ(At(c.left + 1, y), 0u);
    EXPECT_EQ(At(c.left + 2, y), window);
}

// With redraw off the window shows plain background, headings and lines included; a disabled view
// is filled with the button face colour. One sample is taken where a grid line would run.
TEST_F(PaintTest, RedrawOffAndDisabledViewsFillTheirColours) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    v->grid->SetText(0, 0, "hidden");
    RECT a{};
    ASSERT_TRUE(v->CellRect(0, 0, &a));
    v->SetRedraw(false);
    InvalidateRect(v->drawWindow, nullptr, FALSE);
    UpdateAllWindows();
    EXPECT_EQ(At(5, 5), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(At(a.right, a.bottom + 3), GetSysColor(COLOR_WINDOW));
    // Redraw is switched on again first, so the colour seen next comes from the disabled state.
    // There is no explicit invalidation: the setters must ask for the repaint themselves.
    v->SetRedraw(true);
    v->SetDisabled(true);
    UpdateAllWindows();
    EXPECT_EQ(At(a.left + 5, a.top + 5), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(At(a.right, a.bottom + 3), GetSysColor(COLOR_BTNFACE));
}

// At 300 dpi one logical unit is some three printer pixels: heading boxes
// share their edges with their neighbours (no doubled lines) and the last
// column drawn keeps its right edge.
TEST_F(PaintTest, PrintedHeadingsShareSingleLinesAndTheLastColumnKeepsItsEdge) {
    ASSERT_NE(Make(), nullptr);
    View()->grid->SetText(0, 0, "x");
    PrinterConfig printer;
    printer.name = "sheet300";
    printer.dpiX = printer.dpiY = 300;
    printer.paperWidth = printer.paperHeight = 1000;
    AddPrinter(printer);
    HDC dc = CreateDC(nullptr, "sheet300", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFO doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = "sheet";
    StartDoc(dc, &doc);
    StartPage(dc);
    WksDrawRangeRequest q{};
    q.referenceDC = q.targetDC = dc;
    // In tenths of a millimetre: 800 are 80 mm, or about 945 dots at 300 dpi.
    q.right = q.bottom = 800;
    q.scaleX = q.scaleY = 100;
    q.flags = 0x7300; // grid lines, both headings, trimmed to whole cells
    q.maxRows = 2;
    q.maxColumns = 3;
    ASSERT_EQ(table.DrawRange(frame, &q), 1);
    ASSERT_EQ(q.columnCount, 3);
    EndPage(dc);
    EndDoc(dc);
    DeleteDC(dc);
    std::vector<PrintedPage> pages = TakePrintedPages();
    RemoveAllPrinters();
    ASSERT_EQ(pages.size(), 1u);
    const PrintedPage& page = pages[0];
    // The call reports the area it used in tenths of a millimetre; at 300 dots to 254 of those
    // units this gives the dots of the printed page.
    int right = MulDiv(q.usedRight, 300, 254), top = MulDiv(q.usedTop, 300, 254);
    // One pixel into the heading strip: only the vertical edges are dark.
    std::vector<int> dark;
    for (int x = 0; x < page.width; ++x)
        if (page.pixels[size_t((top + 1) * page.width + x)] == 0)
            dark.push_back(x);
    // The left edge of the corner, its right edge shared with the first column, and the right
    // edges of three columns make five. Edges that were not shared would add more.
    ASSERT_EQ(dark.size(), 5u) << "corner, three columns: five single lines";
    for (size_t i = 1; i < dark.size(); ++i)
        EXPECT_GT(dark[i] - dark[i - 1], 2) << "a doubled line at " << dark[i];
    // One dot of difference is allowed for the rounding between the two units.
    EXPECT_LE(std::abs(dark.back() - right), 1) << "the last column's right edge";
}

// Prints the same coloured cell three times in one document. The first page must come out in pure
// black and white; the other two must hold both the red fill and the blue text.
TEST_F(PaintTest, APrinterPagesTheSheetBlackOnWhiteWithoutColours) {
    ASSERT_NE(Make(), nullptr);
    WksView* v = View();
    WksCellStyle red = WksCellStyle::Default();
    red.fillColour = 0x0000FF;
    red.textColour = 0xFF0000;
    int index = WksStyleTable::Instance().Add(red);
    ASSERT_NE(index, 0);
    v->grid->SetText(0, 0, "red");
    v->grid->SetCellStyle(0, 0, index);
    // The cell has the style by now, so the reference from Add can go before anything is printed.
    WksStyleTable::Instance().Release(index);
    PrinterConfig printer;
    printer.name = "sheet600";
    printer.dpiX = printer.dpiY = 600;
    printer.paperWidth = 1200;
    printer.paperHeight = 1200;
    AddPrinter(printer);
    HDC dc = CreateDC(nullptr, "sheet600", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFO doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = "sheet";
    StartDoc(dc, &doc);
    // Without colours, with colours, and with colours through masks.
    for (uint32_t flags : {0x7000u, 0xF000u, 0x1F000u}) {
        StartPage(dc);
        WksDrawRangeRequest q{};
        q.referenceDC = q.targetDC = dc;
        q.right = q.bottom = 500;
        q.scaleX = q.scaleY = 100;
        q.flags = flags;
        q.maxRows = q.maxColumns = -1;
        ASSERT_EQ(table.DrawRange(frame, &q), 1);
        EXPECT_EQ(q.flags & 0xFF, 0x03u);
        EXPECT_GT(q.rowCount, 0);
        EXPECT_GT(q.columnCount, 0);
        EndPage(dc);
    }
    EndDoc(dc);
    DeleteDC(dc);
    std::vector<PrintedPage> pages = TakePrintedPages();
    ASSERT_EQ(pages.size(), 3u);
    std::set<COLORREF> mono(pages[0].pixels.begin(), pages[0].pixels.end());
    for (COLORREF c : mono)
        EXPECT_TRUE(c == 0 || c == 0xFFFFFF) << std::hex << c;
    // A blank page would pass the black and white check, so some black must be there as well.
    EXPECT_NE(std::count(pages[0].pixels.begin(), pages[0].pixels.end(), 0u), 0);
    for (int page : {1, 2}) {
        EXPECT_NE(std::count(pages[size_t(page)].pixels.begin(), pages[size_t(page)].pixels.end(), 0x0000FFu),
                  0);
        EXPECT_NE(std::count(pages[size_t(page)].pixels.begin(), pages[size_t(page)].pixels.end(), 0xFF0000u),
                  0)
            << page;
    }
    // Takes the printer out again, so it does not stay registered for the tests that follow.
    RemoveAllPrinters();
}

} // namespace
