// Interaction modes, the draw window's keys, moving the active cell and
// beginning and ending cell edits.
#include <algorithm>
#include <cstring>

#include <platform/base/Profile.h>
#include <platform/ui/Controls.h>

#include "utils.h"
#include "view.h"
#include "wkserror.h"

using namespace plat;

namespace {

bool KeyDown(int vk) {
    // GetKeyState sets the high bit while the key is held, so a held key reads as negative; the
    // low toggle bit alone leaves the value at 0 or above.
    return GetKeyState(vk) < 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Modes

bool WksView::BeginMode(int dragMode, int row, int column, int x, int y) {
    // A drag starts from idle alone; in another mode the call is refused without a report.
    if (mode != kWksModeIdle)
        return false;
    auto* pending = new (std::nothrow) WksPendingDrag{dragMode, row, column, x, y};
    if (pending == nullptr) {
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        return false;
    }
    // The delay is read from the profile once and kept for later drags. A stored 0 is read again
    // at the next drag, and a value below 1 becomes a timer of 1 ms.
    static int dragDelay = 0;
    if (dragDelay == 0)
        dragDelay = int(GetProfileInt("windows", "DragDelay", 200));
    // The timer is started before the view is changed, so on failure it is enough to delete the
    // record: the mode is still idle.
    if (SetTimer(drawWindow, 1, UINT(std::max(dragDelay, 1)), nullptr) == 0) {
        delete pending;
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        return false;
    }
    // The record is attached first, so it is in place when SetMode captures the mouse and sends
    // notification 113.
    modeObject = pending;
    SetMode(kWksModePending, 113, nullptr);
    return true;
}

void WksView::SetMode(int newMode, int notification, void* data) {
    // The modes from pending to column resize hold the mouse capture, editing does not, and idle
    // gives it back. An unexpected earlier mode is reported but the change still goes through;
    // only an unknown new mode is refused.
    if (newMode == kWksModeIdle) {
        if (mode == kWksModeIdle)
            WKS_REPORT(kWksMsgInternal, kWksUserError);
        // Releasing the capture sends a message to the window at once. Code run by it finds the
        // ending mode, in which EndMode does nothing, so the same drag is not ended twice.
        mode = kWksModeEnding;
        if (GetCapture() == drawWindow)
            ReleaseCapture();
    } else if (newMode >= kWksModePending && newMode <= kWksModeColumnResize) {
        if (mode != kWksModeIdle && mode != kWksModeEnding)
            WKS_REPORT(kWksMsgInternal, kWksUserError);
        SetCapture(drawWindow);
    } else if (newMode != kWksModeEditing && newMode != kWksModeEnding) {
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        return;
    }
    // The mode is stored before the notification, so a host that calls back sees the new mode.
    mode = newMode;
    if (notification != 0)
        Notify(notification, data);
}

void WksView::EndMode(int endFlags) {
    // Bit 0 accepts a selection or resize drag, bit 1 closes an edit and stores its text through
    // EndEdit(1). So EndMode(0), sent for Escape, drops a drag but leaves an edit open, and
    // EndMode(1) leaves it open too. A pending drag is dropped whatever the flags.
    bool accept = (endFlags & 1) != 0;
    switch (mode) {
    case kWksModePending:
        EndPending(false);
        break;
    case kWksModeSelecting:
        EndSelectDrag(accept);
        break;
    case kWksModeRowResize:
    case kWksModeColumnResize:
        EndResize(accept);
        break;
    case kWksModeEditing:
        if (endFlags & 2) {
            if (editBar != nullptr)
                EndEdit(1);
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Keys

void WksView::OnKeyDown(int vk, int repeat) {
    // This range test, like the one in SetMode, relies on the order of the mode constants. In
    // these modes Escape is the one key that acts; the others are swallowed.
    if (mode >= kWksModeEnding && mode <= kWksModeColumnResize) {
        if (vk == VK_ESCAPE)
            EndMode(0);
        return;
    }
    if (mode != kWksModeIdle) {
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        return;
    }
    if (Disabled())
        return;
    bool shift = KeyDown(VK_SHIFT), ctrl = KeyDown(VK_CONTROL);
    switch (vk) {
    case VK_BACK:
        BeginEdit(10);
        break;
    case VK_F2:
        BeginEdit(1);
        break;
    case VK_TAB:
        MoveWithinSelection(false, shift);
        break;
    case VK_RETURN:
        MoveWithinSelection(true, shift);
        break;
    case VK_LEFT:
        // The repeat count becomes the distance, so a message with repeat 3 moves three visible
        // columns. With Ctrl only its sign counts.
        MoveArrow(-repeat, 0, ctrl, shift);
        break;
    case VK_RIGHT:
        MoveArrow(repeat, 0, ctrl, shift);
        break;
    case VK_UP:
        MoveArrow(0, -repeat, ctrl, shift);
        break;
    case VK_DOWN:
        MoveArrow(0, repeat, ctrl, shift);
        break;
    case VK_NEXT:
        if (!ctrl)
            MovePage(repeat);
        break;
    case VK_PRIOR:
        if (!ctrl)
            MovePage(-repeat);
        break;
    case VK_END:
        MoveHomeEnd(true, ctrl);
        break;
    case VK_HOME:
        MoveHomeEnd(false, ctrl);
        break;
    default:
        TypeCharacter(vk);
        break;
    }
}

void WksView::OnKeyUp(int vk) {
    // MoveOrExtend shows reference form 2 while Shift extends a range; releasing Shift goes back
    // to form 1, the one SetActiveCell shows.
    if (mode == kWksModeIdle && vk == VK_SHIFT)
        ShowReference(1);
}

void WksView::TypeCharacter(int vk) {
    if (!Interactive())
        return;
    BYTE state[256];
    GetKeyboardState(state);
    WORD ch = 0;
    // Only a result of 1 is a single finished character; 0 means no character, a negative value a
    // dead key and 2 a pair.
    if (ToAscii(UINT(vk), 0, state, &ch, 0) != 1)
        return;
    unsigned char c = static_cast<unsigned char>(ch & 0xFF);
    // Control codes such as Ctrl+C (3) start no edit. The unsigned type lets characters from 0x80
    // up pass this test.
    if (c < 0x20 || c == 0x7F)
        return;
    // BeginEdit makes the same test, but it is needed here as well, before the bar's text is
    // overwritten.
    if (editBar == nullptr || !(flags & kWksViewEditBar))
        return;
    char text[2] = {char(c), '\0'};
    SetWindowText(editBar->contents, text);
    BeginEdit(12);
}

void WksView::OnDoubleClick(int x, int y) {
    if (mode == kWksModeEnding || mode == kWksModeEditing)
        return;
    if (mode != kWksModeIdle) {
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        return;
    }
    int row = 0, column = 0;
    if (HitCell(x, y, &row, &column) != kWksHitCell)
        return;
    // The hit only confirms that a cell was clicked; the active cell decides the kind. One with a
    // value gets kind 1, as F2 does, and a missing or empty one gets kind 9.
    const WksCell* c = grid->FindCell(selection.ActiveRow(), selection.ActiveColumn());
    BeginEdit(c != nullptr && c->CellType() != WksCell::kEmpty ? 1 : 9);
}

// ---------------------------------------------------------------------------
// Movement

void WksView::SetActiveCell(int row, int column) {
    // The repaint takes no position, so the old cell must be repainted before the selection moves
    // and the new one after it.
    RepaintActiveCellNow(false);
    selection.SetActiveCell(row, column);
    RepaintActiveCellNow(true);
    Notify(103);
    ShowReference(1);
    ShowContents(row, column);
}

void WksView::MoveOrExtend(int row, int column) {
    if (!Interactive())
        return;
    // Shift is read here, not passed in, so a caller that must not extend the selection has to
    // call SetActiveCell instead.
    if (KeyDown(VK_SHIFT)) {
        ExtendTo(row, column);
        ShowReference(2);
    } else {
        if (selection.Count() > 0) {
            // The ranges must be invalidated while the selection still holds them.
            InvalidateSelection();
            selection.Clear();
        }
        SetActiveCell(row, column);
    }
    UpdateWindow(drawWindow);
    ScrollTo(row < 0 ? selection.ActiveRow() : row, column < 0 ? selection.ActiveColumn() : column);
    Notify(104);
}

namespace {

// The used extent of a row's columns or a column's rows.
bool UsedAlong(WksGrid& g, bool rows, int index, int* first, int* last) {
    return rows ? g.UsedRowsOfColumn(index, first, last) : g.UsedColumnsOfRow(index, first, last);
}

} // namespace

void WksView::MoveArrow(int dx, int dy, bool ctrl, bool shift) {
    int row = selection.ActiveRow(), column = selection.ActiveColumn();
    WksRange r{};
    // An extension moves the edge opposite the active cell. With active row 3 in rows 3 to 7, Down
    // starts from 7 and gives 8; with active row 7 it starts from 3. A first row or column of -1
    // marks a range without that bound, whose far edge is the sheet's last line.
    if (shift && selection.CurrentRange(&r)) {
        if (r.firstRow != -1)
            row = r.firstRow == selection.ActiveRow() ? r.lastRow : r.firstRow;
        else if (dy != 0)
            row = kWksLast;
        if (r.firstColumn != -1)
            column = r.firstColumn == selection.ActiveColumn() ? r.lastColumn : r.firstColumn;
        else if (dx != 0)
            column = kWksLast;
    }
    bool rows = dy != 0;
    int delta = rows ? dy : dx;
    // The reference makes the rest independent of the axis: writing target changes row or column
    // directly.
    int& target = rows ? row : column;
    int lo = LimitFirst(rows), hi = LimitLast(rows);
    if (!ctrl) {
        target = std::clamp(target, lo, hi);
        int moved = StepVisible(rows, target, delta);
        if (moved < 0 || moved < lo || moved > hi)
            return;
        target = moved;
    } else {
        int first = lo, last = hi;
        // Without used cells the limits are put back, as the call was handed both variables to
        // fill.
        if (!UsedAlong(*grid, rows, rows ? column : row, &first, &last)) {
            first = lo;
            last = hi;
        }
        // Ctrl stops at the ends of the used stretch, then at the limit. With rows 5 to 20 used,
        // Down goes from 2 to 5, from 5 to 20 and from 20 to the last row; Up goes from 30 to 20,
        // then 5, then the first row.
        if (delta < 0)
            target = last < target ? last : first < target ? first : lo;
        else
            target = target < first ? first : target < last ? last : hi;
        // The stop may be hidden, so the search goes on in the direction of travel.
        int moved = NearestVisible(rows, target, delta < 0 ? -1 : 1);
        if (moved < 0)
            return;
        target = moved;
    }
    MoveOrExtend(row, column);
}

void WksView::MovePage(int pages) {
    // A page is one row less than the count, so a row of the old view stays in sight: 20 rows give
    // steps of 19. The minimum of 1 keeps a very low window moving.
    int page = std::max(1, Count(true, false) - 1);
    int row = selection.ActiveRow(), column = selection.ActiveColumn();
    WksRange r{};
    if (KeyDown(VK_SHIFT) && selection.CurrentRange(&r) && r.firstRow != -1)
        row = r.firstRow == selection.ActiveRow() ? r.lastRow : r.firstRow;
    // The product is formed in 64 bits and then limited to just over the sheet's length, so a
    // large repeat count cannot overflow the int.
    long long steps = (long long)pages * page;
    int moved = StepVisible(true, row, int(std::clamp<long long>(steps, -kWksLast - 1LL, kWksLast + 1LL)));
    // A step past the edge lands on the outermost visible row within the limits, searched for
    // inwards.
    if (moved < 0)
        moved =
            pages < 0 ? NearestVisible(true, LimitFirst(true), 1) : NearestVisible(true, LimitLast(true), -1);
    if (moved < 0)
        return;
    MoveOrExtend(moved, column);
}

void WksView::MoveHomeEnd(bool end, bool ctrl) {
    int row = selection.ActiveRow(), column = selection.ActiveColumn();
    if (ctrl) {
        if (end) {
            int r1, c1, r2, c2;
            // An empty sheet has no used corner, so Ctrl+End goes to the first cell.
            if (!grid->UsedRange(&r1, &c1, &r2, &c2))
                r2 = c2 = 0;
            row = NearestVisible(true, r2, 1);
            column = NearestVisible(false, c2, 1);
        } else {
            row = NearestVisible(true, LimitFirst(true), -1);
            column = NearestVisible(false, LimitFirst(false), -1);
            if (row < 0)
                row = NearestVisible(true, LimitFirst(true), 1);
            if (column < 0)
                column = NearestVisible(false, LimitFirst(false), 1);
        }
        if (row < 0 || column < 0)
            return;
        MoveOrExtend(row, column);
        return;
    }
    int first = 0, last = -1;
    // Without Ctrl both keys move along the column, not the row. With rows 4 to 12 used, End goes
    // from 6 to 12 and from 12 to the last row; Home goes from 6 to 4 and from 4 to the first row.
    bool used = grid->UsedRowsOfColumn(column, &first, &last);
    if (end)
        row = used && last > row ? last : LimitLast(true);
    else
        row = used && first < row ? first : LimitFirst(true);
    // A hidden goal is passed outwards first, then inwards.
    int moved = NearestVisible(true, row, end ? 1 : -1);
    if (moved < 0)
        moved = NearestVisible(true, row, end ? -1 : 1);
    if (moved < 0)
        return;
    MoveOrExtend(moved, column);
}

void WksView::MoveWithinSelection(bool enter, bool backwards) {
    bool plain = !Interactive() || selection.Count() == 0;
    if (plain) {
        // The plain move never extends the selection.
        int row = selection.ActiveRow(), column = selection.ActiveColumn();
        // Enter steps through rows and Tab through columns, one visible line at a time.
        int moved = StepVisible(enter, enter ? row : column, backwards ? -1 : 1);
        if (moved < 0)
            return;
        if (selection.Count() > 0) {
            InvalidateSelection();
            selection.Clear();
        }
        if (!Interactive())
            return;
        SetActiveCell(enter ? moved : row, enter ? column : moved);
        UpdateWindow(drawWindow);
        ScrollTo(selection.ActiveRow(), selection.ActiveColumn());
        Notify(104);
        return;
    }
    int index = 0;
    if (!selection.CurrentIndex(&index))
        index = 0;
    int count = selection.Count();
    int row = selection.ActiveRow(), column = selection.ActiveColumn();
    int dir = backwards ? -1 : 1;
    auto rangeOf = [&](int i) {
        WksRange r{};
        selection.GetRange(i, &r.firstRow, &r.firstColumn, &r.lastRow, &r.lastColumn);
        // A first line of -1 becomes 0, so the bounds below compare with real indexes.
        if (r.firstRow == -1)
            r.firstRow = 0;
        if (r.firstColumn == -1)
            r.firstColumn = 0;
        return r;
    };
    auto hasCell = [&](const WksRange& r) {
        int rr = NearestVisible(true, r.firstRow, 1), cc = NearestVisible(false, r.firstColumn, 1);
        return rr >= 0 && rr <= r.lastRow && cc >= 0 && cc <= r.lastColumn;
    };
    WksRange r = rangeOf(index);
    if (!r.Contains(row, column)) {
        row = backwards ? r.lastRow : r.firstRow;
        column = backwards ? r.lastColumn : r.firstColumn;
    }
    bool found = false;
    for (int guard = 0; guard < 4096 && !found; ++guard) {
        int& major = enter ? row : column;
        int& minor = enter ? column : row;
        int majorLo = enter ? r.firstRow : r.firstColumn, majorHi = enter ? r.lastRow : r.lastColumn;
        int minorLo = enter ? r.firstColumn : r.firstRow, minorHi = enter ? r.lastColumn : r.lastRow;
        major += dir;
        // At the end of a line the move wraps to the next one. Enter in rows 2 to 4, columns 1 to
        // 2, goes from row 4, column 1 to row 2, column 2; from row 4, column 2 it leaves the
        // range.
        if (major < majorLo || major > majorHi) {
            major = backwards ? majorHi : majorLo;
            minor += dir;
            if (minor < minorLo || minor > minorHi) {
                // The next range with a visible cell.
                int start = index;
                do {
                    // Adding count keeps the remainder from going negative: from index 0 of 3
                    // backwards gives 2.
                    index = (index + dir + count) % count;
                } while (index != start && !hasCell(rangeOf(index)));
                // The search also stops on returning to its start, which may have no visible cell
                // either. With a single range this is the usual way round, and the range begins
                // again.
                if (index == start && !hasCell(rangeOf(index)))
                    return;
                r = rangeOf(index);
                row = backwards ? r.lastRow : r.firstRow;
                column = backwards ? r.lastColumn : r.firstColumn;
            }
        }
        // Hidden cells are stepped over one by one, including a range's corner. After 4096 steps
        // without a visible cell the active cell stays where it is.
        found = RowPixels(row) > 0 && ColumnPixels(column) > 0;
    }
    if (!found)
        return;
    SetActiveCell(row, column);
    // Recording the range lets the next Tab or Enter go on from it, even where ranges overlap.
    selection.SetCurrent(index);
    ScrollTo(row, column);
    RefreshScrollBars();
}

// ---------------------------------------------------------------------------
// Editing

void WksView::BeginEdit(int kind) {
    if (!Interactive() || editBar == nullptr || !(flags & kWksViewEditBar))
        return;
    editBar->BeginEdit(kind);
    // A call during an edit gives the bar a new kind without entering the mode or sending 117
    // again.
    if (mode != kWksModeEditing) {
        SetMode(kWksModeEditing, 117, nullptr);
    }
    if (editCell != nullptr) {
        editCell->SetText(nullptr, -1);
        // The bar is the source of text and caret, so it must have begun its edit before the cell
        // editor copies them.
        std::string text = editBar->GetText();
        editCell->SetText(text.c_str(), editBar->GetCaret());
        editCell->Show();
    }
}

void WksView::EndEdit(int kind) {
    // A kind above 9 is refused before anything changes, so the edit stays open.
    if (kind > 9) {
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        return;
    }
    mode = kWksModeEnding;
    std::string text = editBar != nullptr ? editBar->GetText() : std::string();
    if (editCell != nullptr)
        editCell->Hide();
    int row = selection.ActiveRow(), column = selection.ActiveColumn();
    int stored = 0;
    // Kinds 0 and 3 discard the text; the others store it, and 4 to 9 then move the active cell.
    if (kind != 0 && kind != 3) {
        WksEnterText(*grid, row, column, text.c_str());
        SetModified(true);
        Notify(102);
        stored = 1;
    } else {
        grid->CancelOpenRecord();
        ShowContents(row, column);
    }
    // An edit holds no capture, so the mode is set directly. It must be idle before the moves
    // below, whose notifications reach the host.
    mode = kWksModeIdle;
    bool shift = KeyDown(VK_SHIFT);
    switch (kind) {
    case 4:
        MoveWithinSelection(true, shift);
        break;
    case 5:
        MoveWithinSelection(false, shift);
        break;
    case 6:
    case 7: {
        // Kinds 6 to 9 go through MoveOrExtend, so a held Shift extends the selection, while for 4
        // and 5 it reverses the direction.
        int moved = StepVisible(false, column, kind == 6 ? -1 : 1);
        if (moved >= 0)
            MoveOrExtend(row, moved);
        break;
    }
    case 8:
    case 9: {
        int moved = StepVisible(true, row, kind == 8 ? -1 : 1);
        if (moved >= 0)
            MoveOrExtend(moved, column);
        break;
    }
    default:
        break;
    }
    // This comes last, after the move's own notifications; its data is 1 for stored text and 0 for
    // a discarded edit.
    Notify(122, &stored);
}
