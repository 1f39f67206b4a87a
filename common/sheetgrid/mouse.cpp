// The mouse in the draw window: hit tests, cursors, selection by click and
// drag with auto-scroll, and resizing rows and columns by their borders.
#include <algorithm>
#include <cstdlib>

#include <platform/base/Kernel.h>
#include <platform/base/Profile.h>
#include <platform/ui/Dialog.h>

#include "view.h"
#include "wkserror.h"

using namespace plat;

namespace {

// Pixels on either side of a heading border that still grab it, so a border can be caught from
// both neighbouring lines.
constexpr int kZone = 3;

// One auto-scroll speed: how many cells a step covers and the milliseconds between steps. Level 1
// moves 1 cell per 300 ms, level 13 moves 50 cells per 50 ms.
struct WksSpeed {
    int cells, ms;
};
// Auto-scroll speed by level 1 to 13.
constexpr WksSpeed kWksSpeeds[14] = {{0, 0},   {1, 300}, {2, 275}, {3, 250}, {4, 225}, {5, 200}, {6, 175},
                                     {7, 150}, {8, 125}, {9, 100}, {10, 75}, {15, 50}, {25, 50}, {50, 50}};

bool ShiftDown() {
    return GetKeyState(VK_SHIFT) < 0;
}
bool ControlDown() {
    return GetKeyState(VK_CONTROL) < 0;
}

// Pixels the pointer must exceed before a press becomes a drag. The profile is read on first use
// and the value is kept; 0 stands for "not read yet", so a stored setting of 0 is looked up again
// on each call.
int DragMinDist() {
    static int value = 0;
    if (value == 0)
        value = int(GetProfileInt("windows", "DragMinDist", 2));
    return value;
}

} // namespace

// ---------------------------------------------------------------------------
// Hit test

namespace {

struct AxisHit {
    int code;  // 0 nothing, 2 cell, border, hidden border or heading code
    int index; // -1 in the other heading strip
    bool inHeadingStrip;
};

} // namespace

// Hit test along one axis; HitCell runs it once for columns and once for rows. Borders and
// headings only count when the other coordinate lies in the heading strip (otherInStrip). Over the
// cells the answer is a plain cell index.
static AxisHit WksAxisHit(const WksView& v, bool rows, int pos, bool otherInStrip) {
    int headingEdge = rows ? v.columnHeadingHeight : v.rowHeadingWidth;
    int border = rows ? kWksHitRowBorder : kWksHitColumnBorder;
    int hiddenBorder = rows ? kWksHitHiddenRowBorder : kWksHitHiddenColumnBorder;
    int heading = rows ? kWksHitRowHeading : kWksHitColumnHeading;
    int first = rows ? v.firstRow : v.firstColumn, last = rows ? v.lastRow : v.lastColumn;
    if (pos < headingEdge)
        return {kWksHitCell, -1, true};
    // Lines hidden just before the first shown one have no width of their own to hit, so the first
    // kZone pixels after the headings stand for them. The hit names first - 1, the line that a
    // drag from there opens.
    if (first > 0 && v.Size(rows, first - 1) == 0 && pos <= headingEdge + kZone) {
        if (otherInStrip)
            return {hiddenBorder, first - 1, false};
        return {kWksHitCell, first, false};
    }
    int left = headingEdge;
    for (int i = first; i <= last; ++i) {
        int size = v.Size(rows, i);
        if (size == 0)
            continue;
        int right = left + size;
        if (pos < right) {
            if (!otherInStrip)
                return {kWksHitCell, i, false};
            // With left 100 and right 120, 117 to 119 is this line's border, 104 to 116 its
            // heading, and 100 to 103 falls through to the line before. The right zone is tested
            // first, so a very narrow line can still be grabbed by its own border. The first line
            // keeps its left zone as heading because no shown border precedes it.
            if (pos > left + kZone || pos >= right - kZone || i == first) {
                if (pos < right - kZone)
                    return {heading, i, false};
                return {border, i, false};
            }
            int prev = i - 1;
            while (prev > 0 && v.Size(rows, prev) == 0 && prev > first)
                --prev;
            prev = i - 1;
            // The immediate neighbour decides the kind: with size 0 it is a hidden line, and the
            // drag will open it instead of resizing the shown line further left.
            return {v.Size(rows, prev) > 0 ? border : hiddenBorder, prev, false};
        }
        left = right;
    }
    // Past the last line its border can still be grabbed for kZone pixels; anything beyond is no
    // hit.
    if (otherInStrip && pos <= left + kZone) {
        int index = last;
        return {v.Size(rows, index) > 0 ? border : hiddenBorder, index, false};
    }
    return {kWksHitNothing, -1, false};
}

// Joins the two axis results. Each axis is told whether the other coordinate is in the strip, and
// a strip hit on one axis hands the decision to the other one. The indexes are written for every
// outcome, with -1 for a heading strip or for no line, so callers must look at the code before
// using both.
int WksView::HitCell(int x, int y, int* row, int* column) const {
    bool yInStrip = y < columnHeadingHeight, xInStrip = x < rowHeadingWidth;
    AxisHit c = WksAxisHit(*this, false, x, yInStrip);
    AxisHit r = WksAxisHit(*this, true, y, xInStrip);
    *row = r.index;
    *column = c.index;
    if (c.code == kWksHitNothing || r.code == kWksHitNothing)
        return kWksHitNothing;
    if (c.inHeadingStrip && r.inHeadingStrip)
        return kWksHitCorner;
    if (c.inHeadingStrip)
        return r.code;
    if (r.inHeadingStrip)
        return c.code;
    return kWksHitCell;
}

void WksView::SetCursorAt(int x, int y) {
    int row, column;
    int code = HitCell(x, y, &row, &column);
    unsigned id = kWksCursorSheet;
    // A disabled view keeps the sheet cursor even over borders, matching OnButtonDown, which
    // refuses to start a resize then.
    if (!Disabled()) {
        switch (code) {
        case kWksHitRowBorder:
            id = kWksCursorRowBorder;
            break;
        case kWksHitColumnBorder:
            id = kWksCursorColumnBorder;
            break;
        case kWksHitHiddenRowBorder:
            id = kWksCursorHiddenRow;
            break;
        case kWksHitHiddenColumnBorder:
            id = kWksCursorHiddenColumn;
            break;
        default:
            break;
        }
    }
    SetCursor(WksCursor(id));
}

// ---------------------------------------------------------------------------
// Presses and moves

void WksView::OnButtonDown(int x, int y) {
    // EndResize holds this mode while it writes the new sizes, so a press handled in the meantime
    // must not start anything.
    if (mode == kWksModeEnding)
        return;
    // A press outside the editor finishes the edit first. If EndEdit leaves the view in a mode
    // other than idle, the check below reports it and drops the press, since a second mode would
    // overwrite modeObject.
    if (mode == kWksModeEditing) {
        if (editBar == nullptr || !editBar->ContentsHasFocus())
            return;
        editBar->EndEdit(2);
    }
    if (mode != kWksModeIdle) {
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        return;
    }
    if (GetFocus() != drawWindow)
        SetFocus(drawWindow);
    int row, column;
    int code = HitCell(x, y, &row, &column);
    switch (code) {
    case kWksHitCell:
    case kWksHitRowHeading:
    case kWksHitColumnHeading:
        // -1 for the row means whole columns and -1 for the column whole rows. The selection
        // changes on the press itself; the mode begun next only serves a drag that may follow.
        MouseSelect(code == kWksHitColumnHeading ? -1 : row, code == kWksHitRowHeading ? -1 : column);
        if (Interactive())
            BeginMode(kWksModeSelecting, code == kWksHitColumnHeading ? -1 : row,
                      code == kWksHitRowHeading ? -1 : column, x, y);
        break;
    case kWksHitRowBorder:
    case kWksHitHiddenRowBorder:
        if (!Disabled())
            BeginMode(kWksModeRowResize, row, column, x, y);
        break;
    case kWksHitColumnBorder:
    case kWksHitHiddenColumnBorder:
        if (!Disabled())
            BeginMode(kWksModeColumnResize, row, column, x, y);
        break;
    case kWksHitCorner:
        MouseSelect(-1, -1);
        break;
    default:
        break;
    }
}

void WksView::OnMouseMove(int x, int y) {
    switch (mode) {
    case kWksModeIdle:
    case kWksModeEnding:
    case kWksModeEditing:
        SetCursorAt(x, y);
        break;
    // modeObject is untyped and its real type follows from mode, so each cast here is valid only
    // while the two are changed together.
    case kWksModePending: {
        auto* p = static_cast<WksPendingDrag*>(modeObject);
        if (std::abs(x - p->x) > DragMinDist() || std::abs(y - p->y) > DragMinDist()) {
            // The pending object is deleted in here, so p must not be used afterwards. The move is
            // then replayed so that the new drag sees the current position at once; the mode test
            // stops the recursion should the view still be pending.
            EndPending(true);
            if (mode != kWksModePending)
                OnMouseMove(x, y);
        }
        break;
    }
    case kWksModeSelecting: {
        auto* s = static_cast<WksSelectDrag*>(modeObject);
        // The area that counts as inside ends at the last shown row and column, so the blank space
        // beyond them scrolls just like the space outside the window.
        RECT area{rowHeadingWidth, columnHeadingHeight, ClientWidth(), ClientHeight()};
        RECT last{};
        if (CellRect(lastRow, lastColumn, &last)) {
            area.right = std::min<LONG>(area.right, last.right);
            area.bottom = std::min<LONG>(area.bottom, last.bottom);
        }
        // Pixels per speed level, 1.85 average character widths. At a width of 7 that is 13
        // pixels, so 30 pixels above the area gives 30 / 13 + 1 = level 3, and from 156 pixels on
        // the cap of 13 applies.
        int u = std::max(1, MulDiv(185, AverageCharWidth(), 100));
        int row = 0, column = 0, vLevel = 0, hLevel = 0;
        if (y < area.top) {
            vLevel = -std::min(13, (int(area.top) - y) / u + 1);
            row = firstRow;
        } else if (y >= area.bottom) {
            vLevel = std::min(13, (y - int(area.bottom)) / u + 1);
            row = lastRow;
        } else {
            int c;
            // The other coordinate is clamped into the cells, because in the heading strip the hit
            // test would answer with borders, which may name the line before the one under the
            // pointer.
            HitCell(std::max(x, int(area.left)), y, &row, &c);
        }
        if (x < area.left) {
            hLevel = -std::min(13, (int(area.left) - x) / u + 1);
            column = firstColumn;
        } else if (x >= area.right) {
            hLevel = std::min(13, (x - int(area.right)) / u + 1);
            column = lastColumn;
        } else {
            int r;
            HitCell(x, std::max(y, int(area.top)), &r, &column);
        }
        // A drag of whole columns has no row end to move, so it must not scroll vertically; the
        // same holds for whole rows sideways.
        if (s->wholeColumns)
            vLevel = 0;
        if (s->wholeRows)
            hLevel = 0;
        int before = std::max(std::abs(s->vLevel), std::abs(s->hLevel));
        int now = std::max(std::abs(vLevel), std::abs(hLevel));
        bool changed = vLevel != s->vLevel || hLevel != s->hLevel;
        s->vLevel = vLevel;
        s->hLevel = hLevel;
        // Back inside the area, scrolling stops. A mere change of level only sets a flag, and
        // SelectStep rearms the timer on its next run.
        if (now == 0) {
            if (s->timer)
                KillTimer(drawWindow, 2);
            s->timer = false;
        } else if (changed) {
            s->intervalChanged = true;
        }
        WksRange r{};
        selection.CurrentRange(&r);
        // The moving end is the corner away from the active cell: with active row 5 and range 3 to
        // 5 it is 3, with range 5 to 9 it is 9.
        int endRow = r.firstRow == selection.ActiveRow() ? r.lastRow : r.firstRow;
        int endColumn = r.firstColumn == selection.ActiveColumn() ? r.lastColumn : r.firstColumn;
        int targetRow = s->wholeColumns ? -1 : row, targetColumn = s->wholeRows ? -1 : column;
        // Extends only when the pointer has reached another cell, which spares region work on
        // every pixel. An axis without a hit (-1) keeps its present end, as -1 would otherwise
        // select whole rows or columns.
        if ((targetRow != -1 && targetRow != endRow && row >= 0) ||
            (targetColumn != -1 && targetColumn != endColumn && column >= 0)) {
            ExtendTo(targetRow < 0 && !s->wholeColumns ? endRow : targetRow,
                     targetColumn < 0 && !s->wholeRows ? endColumn : targetColumn);
            ShowReference(2);
        }
        // The first step runs as soon as the pointer leaves the area and starts the timer; later
        // steps come from OnTimer.
        if (now != 0 && before == 0)
            SelectStep();
        break;
    }
    case kWksModeRowResize:
        ApplyResize(y);
        break;
    case kWksModeColumnResize:
        ApplyResize(x);
        break;
    default:
        break;
    }
}

void WksView::OnTimer(uintptr_t id) {
    // Timer 1 turns a press held without movement into a drag. Timer 2 repeats the auto-scroll
    // step.
    if (id == 1 && mode == kWksModePending) {
        EndPending(true);
        return;
    }
    if (id == 2 && mode == kWksModeSelecting) {
        SelectStep();
        return;
    }
    // A timer that does not belong to the current mode is stopped here, or it would keep firing.
    KillTimer(drawWindow, id);
    if (mode == kWksModeIdle)
        WKS_REPORT(kWksMsgInternal, kWksUserError);
}

// Leaves the pending mode, either for the drag it was waiting for or for idle. The pending data is
// copied and freed first, since modeObject is about to hold the drag's own object. When that
// cannot be allocated the view simply stays idle.
void WksView::EndPending(bool startDrag) {
    auto* p = static_cast<WksPendingDrag*>(modeObject);
    KillTimer(drawWindow, 1);
    WksPendingDrag pending = *p;
    delete p;
    modeObject = nullptr;
    SetMode(kWksModeIdle, 118, nullptr);
    mode = kWksModeIdle;
    if (!startDrag) {
        POINT c{};
        DWORD pos = GetMessagePos();
        // The signed extraction matters: screen coordinates are negative on a monitor left of or
        // above the primary one.
        c.x = GET_X_LPARAM(LPARAM(pos));
        c.y = GET_Y_LPARAM(LPARAM(pos));
        ScreenToClient(drawWindow, &c);
        SetCursorAt(c.x, c.y);
        return;
    }
    if (pending.kind == kWksModeSelecting) {
        auto* s = new (std::nothrow) WksSelectDrag;
        if (s == nullptr) {
            WKS_REPORT(kWksMsgMemory, kWksUserError);
            return;
        }
        s->wholeRows = pending.column == -1;
        s->wholeColumns = pending.row == -1;
        modeObject = s;
        SetMode(kWksModeSelecting, 114, nullptr);
        ShowReference(2);
        return;
    }
    auto* d = new (std::nothrow) WksResizeDrag;
    if (d == nullptr) {
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        return;
    }
    bool rows = pending.kind == kWksModeRowResize;
    int index = rows ? pending.row : pending.column;
    int first = rows ? firstRow : firstColumn;
    // The drag covers all lines from the first shown one to the grabbed one, because pulling the
    // border back over earlier lines shrinks those too. A hidden line grabbed at the edge lies
    // before the first shown one, hence the minimum.
    d->first = std::min(first, index);
    d->last = index;
    for (int i = d->first; i <= d->last; ++i) {
        bool isDefault = rows ? grid->HasDefaultHeight(i) : grid->HasDefaultWidth(i);
        // Sizes are stored in 1/256 pixel and rounded to the nearest pixel: 5200 gives 20, 5248
        // gives 21. -1 marks a line that still has the default size, so EndResize leaves it alone.
        d->live.push_back(
            isDefault ? -1 : (rows ? (grid->RowHeight(i) + 128) / 256 : (grid->ColumnWidth(i) + 128) / 256));
    }
    modeObject = d;
    SetMode(pending.kind, rows ? 116 : 115, nullptr);
    ApplyResize(rows ? pending.y : pending.x);
}

// ---------------------------------------------------------------------------
// Selection

void WksView::MouseSelect(int row, int column) {
    if (!Interactive())
        return;
    int oldRow = selection.ActiveRow(), oldColumn = selection.ActiveColumn();
    // Shift stretches the current range from the active cell, which stays where it is.
    if (ShiftDown()) {
        ExtendTo(row, column);
        ShowReference(2);
    } else {
        if (ControlDown()) {
            // The active cell may be alone, without any range. It is added as a range of its own
            // before the active cell moves on, or a Control click would lose it.
            if (!selection.Contains(oldRow, oldColumn))
                selection.Add(oldRow, oldColumn, oldRow, oldColumn);
            selection.EndCurrent(true);
        } else if (selection.Count() > 0) {
            // Invalidate before clearing: afterwards the selection no longer tells which area has
            // to be repainted.
            InvalidateSelection();
            selection.Clear();
        }
        // A heading click puts the active cell on the first shown line of the open axis, so the
        // view need not scroll to row or column 0.
        SetActiveCell(row < 0 ? firstRow : row, column < 0 ? firstColumn : column);
        if (row < 0 || column < 0)
            ExtendTo(row, column);
    }
    // The ends start at -1. The scroll bars are refreshed when the old or the new active cell lies
    // past the used range: with used rows up to 10, moving from row 40 to row 3 still qualifies.
    int r1, c1, r2 = -1, c2 = -1;
    grid->UsedRange(&r1, &c1, &r2, &c2);
    if (r2 < std::max(oldRow, selection.ActiveRow()) || c2 < std::max(oldColumn, selection.ActiveColumn()))
        RefreshScrollBars();
    Notify(104);
}

// Moves the end of the current range and repaints only what changed. The selection's region is
// taken before and after, and their XOR is invalidated: shrinking rows 1 to 5 to rows 1 to 3
// repaints rows 4 and 5. Both regions are owned here and must be deleted.
void WksView::ExtendTo(int row, int column) {
    bool wasSelected = selection.Contains(selection.ActiveRow(), selection.ActiveColumn());
    HRGN old = SelectionRegion(1);
    // A target equal to the active cell ends the current range instead of stretching it.
    if (row == selection.ActiveRow() && column == selection.ActiveColumn()) {
        selection.EndCurrent(false);
    } else {
        selection.ExtendCurrent(row, column);
    }
    HRGN now = SelectionRegion(1);
    if (old != nullptr && now != nullptr) {
        CombineRgn(old, old, now, RGN_XOR);
        InvalidateRgn(drawWindow, old, FALSE);
    }
    if (old != nullptr)
        DeleteObject(old);
    if (now != nullptr)
        DeleteObject(now);
    if (wasSelected != selection.Contains(selection.ActiveRow(), selection.ActiveColumn()))
        RepaintActiveCellNow(true);
}

// Adds a range, with -1 for whole rows or columns. As nothing is taken away, the region difference
// (new minus old) is enough to repaint. On failure the grid's error is set and false returned.
bool WksView::SelectRange(int r1, int c1, int r2, int c2) {
    HRGN old = SelectionRegion(1);
    if (!selection.Add(r1, c1, r2, c2)) {
        grid->SetError(kWksErrMemory);
        if (old != nullptr)
            DeleteObject(old);
        return false;
    }
    HRGN now = SelectionRegion(1);
    if (old != nullptr && now != nullptr) {
        CombineRgn(now, now, old, RGN_DIFF);
        InvalidateRgn(drawWindow, now, FALSE);
    }
    if (old != nullptr)
        DeleteObject(old);
    if (now != nullptr)
        DeleteObject(now);
    // Turns the -1 forms into real bounds so that the active cell can be tested against them.
    WksRange r{std::max(r1, 0), std::max(c1, 0), r1 < 0 ? kWksLast : r2, c1 < 0 ? kWksLast : c2};
    if (r.Contains(selection.ActiveRow(), selection.ActiveColumn()))
        RepaintActiveCellNow(true);
    return true;
}

void WksView::ClearSelection() {
    InvalidateSelection();
    selection.Clear();
}

void WksView::ContextSelect(int x, int y) {
    int row, column;
    int code = HitCell(x, y, &row, &column);
    if (code != kWksHitCell && code != kWksHitRowHeading && code != kWksHitColumnHeading)
        return;
    int r = code == kWksHitColumnHeading ? -1 : row, c = code == kWksHitRowHeading ? -1 : column;
    // A click inside the selection leaves it untouched, so a command can act on all of it. For a
    // heading the open axis is tested at the active cell's row or column.
    if (selection.Contains(r < 0 ? selection.ActiveRow() : r, c < 0 ? selection.ActiveColumn() : c))
        return;
    if (!Interactive())
        return;
    if (selection.Count() > 0) {
        InvalidateSelection();
        selection.Clear();
    }
    SetActiveCell(r < 0 ? firstRow : r, c < 0 ? firstColumn : c);
    if (r < 0 || c < 0)
        ExtendTo(r, c);
    Notify(104);
}

// One auto-scroll step: moves the selection's end by the current speed, then scrolls to it.
// Requires modeObject to be a WksSelectDrag.
void WksView::SelectStep() {
    auto* s = static_cast<WksSelectDrag*>(modeObject);
    int level = std::max(std::abs(s->vLevel), std::abs(s->hLevel));
    if (level == 0)
        return;
    if (s->intervalChanged || !s->timer) {
        SetTimer(drawWindow, 2, UINT(kWksSpeeds[level].ms), nullptr);
        s->timer = true;
        s->intervalChanged = false;
    }
    // Both axes share one timer, which runs at the faster axis's interval, so the slower one has
    // its cells scaled down. Level 10 (10 cells per 75 ms) beside level 13 (50 ms) moves 10 * 50 /
    // 75, rounded to 7 cells. At least one cell is moved.
    auto step = [&](int own) {
        if (own == 0)
            return 0;
        int cells = kWksSpeeds[std::abs(own)].cells;
        if (std::abs(own) < level)
            cells = std::max(1, MulDiv(cells, kWksSpeeds[level].ms, kWksSpeeds[std::abs(own)].ms));
        return own < 0 ? -cells : cells;
    };
    WksRange r{};
    if (!selection.CurrentRange(&r))
        return;
    int endRow = r.firstRow == selection.ActiveRow() ? r.lastRow : r.firstRow;
    int endColumn = r.firstColumn == selection.ActiveColumn() ? r.lastColumn : r.firstColumn;
    int dy = step(s->vLevel), dx = step(s->hLevel);
    // The sum is formed in 64 bits so that it cannot overflow before being clamped to the
    // scrollable limits.
    int row = s->wholeColumns
                  ? -1
                  : int(std::clamp<long long>((long long)endRow + dy, LimitFirst(true), LimitLast(true)));
    int column =
        s->wholeRows
            ? -1
            : int(std::clamp<long long>((long long)endColumn + dx, LimitFirst(false), LimitLast(false)));
    ExtendTo(row, column);
    ShowReference(2);
    // The end may land on a hidden line, so the view scrolls to the nearest shown one in the
    // direction of travel, or to the raw index if there is none.
    int sr = row < 0 ? firstRow : NearestVisible(true, row, dy < 0 ? -1 : 1);
    int sc = column < 0 ? firstColumn : NearestVisible(false, column, dx < 0 ? -1 : 1);
    if (sr < 0)
        sr = row;
    if (sc < 0)
        sc = column;
    ScrollTo(sr, sc);
}

void WksView::EndSelectDrag(bool accept) {
    auto* s = static_cast<WksSelectDrag*>(modeObject);
    ShowReference(1);
    // The timer must go before the drag object does, as its steps read that object.
    if (s->timer)
        KillTimer(drawWindow, 2);
    delete s;
    modeObject = nullptr;
    int accepted = accept ? 1 : 0;
    SetMode(kWksModeIdle, 119, &accepted);
    mode = kWksModeIdle;
    if (accept)
        Notify(104);
}

// ---------------------------------------------------------------------------
// Resizing

void WksView::DrawGuide() {
    WksResizeDrag* d = Resize();
    HDC dc = GetDC(drawWindow);
    // R2_NOT inverts the pixels, so drawing the line a second time at the same place removes it.
    // guideDrawn tracks which of the two comes next, and d->pos must not change between them.
    int old = SetROP2(dc, R2_NOT);
    RECT last{};
    CellRect(lastRow, lastColumn, &last);
    if (ResizingColumns()) {
        MoveToEx(dc, d->pos, columnHeadingHeight, nullptr);
        LineTo(dc, d->pos, std::min<int>(ClientHeight(), last.bottom));
    } else {
        MoveToEx(dc, rowHeadingWidth, d->pos, nullptr);
        LineTo(dc, std::min<int>(ClientWidth(), last.right), d->pos);
    }
    SetROP2(dc, old);
    ReleaseDC(drawWindow, dc);
    d->guideDrawn = !d->guideDrawn;
}

// Near edge of the line that pos falls in, found by adding up sizes from the first shown line.
// With headings 40 wide and columns of 50 and 60, position 90 gives 40 and position 91 gives 90.
int WksView::LiveEdgeBefore(int pos) const {
    bool rows = ResizingRows();
    int edge = rows ? columnHeadingHeight : rowHeadingWidth;
    int last = rows ? lastRow : lastColumn;
    for (int i = rows ? firstRow : firstColumn; i >= 0 && i <= last;) {
        int size = Size(rows, i);
        if (edge + size >= pos) // a column's right border line is its own
            break;
        edge += size;
        int next = NearestVisible(rows, i + 1, 1);
        // No further shown line: without this exit the loop would go back or stand still.
        if (next <= i)
            break;
        i = next;
    }
    return edge;
}

// One move of a resize drag. The order matters: the area to repaint needs the old position, the
// old guide is inverted away at that position, and only then are the position and the live sizes
// replaced.
void WksView::ApplyResize(int pos) {
    WksResizeDrag* d = Resize();
    if (d == nullptr || pos == d->pos)
        return;
    bool rows = ResizingRows();
    int headingEdge = rows ? columnHeadingHeight : rowHeadingWidth;
    int extent = rows ? ClientHeight() : ClientWidth();
    // What the move changes lies from the left (top) edge of the column
    // (row) under the smaller of the old and new position onwards: the
    // headings and the cells drawn with the live sizes.
    auto outsideAt = [&](int p) { return p < 0 || p >= extent; };
    auto inHeadings = [&](int p) { return !outsideAt(p) && p <= headingEdge; };
    int from = -1;
    // Between two positions in the headings all sizes stay 0, and between two outside the window
    // all keep their stored values, so there is nothing to repaint.
    if ((inHeadings(d->pos) && inHeadings(pos)) || (outsideAt(d->pos) && outsideAt(pos)))
        from = -1;
    else if (inHeadings(d->pos) || outsideAt(d->pos))
        from = headingEdge;
    else
        from = LiveEdgeBefore(std::min(d->pos, pos));
    if (from >= 0) {
        RECT changed{};
        GetClientRect(drawWindow, &changed);
        (rows ? changed.top : changed.left) = from;
        InvalidateRect(drawWindow, &changed, FALSE);
    }
    if (d->guideDrawn)
        DrawGuide();
    d->pos = pos;
    bool outside = pos < 0 || pos >= extent;
    // Outside the window the stored sizes come back, so the user sees the resize undone until the
    // pointer returns.
    if (outside) {
        for (int i = d->first; i <= d->last; ++i)
            d->live[size_t(i - d->first)] =
                (rows ? grid->HasDefaultHeight(i) : grid->HasDefaultWidth(i))
                    ? -1
                    : (rows ? (grid->RowHeight(i) + 128) / 256 : (grid->ColumnWidth(i) + 128) / 256);
    } else if (pos > headingEdge) {
        // The line under the pointer ends at the pointer and later ones up to the grabbed one
        // shrink to 0. With headings 40 wide and three columns of 50, pulling the third border
        // from 190 to 100 leaves the first at 50, gives the second 100 - 90 = 10 and the third 0.
        // Pulling it to 220 makes the third 80.
        int edge = headingEdge;
        int first = rows ? firstRow : firstColumn;
        for (int i = first; i < d->first; ++i)
            edge += Size(rows, i);
        bool reached = false;
        for (int i = d->first; i <= d->last; ++i) {
            int& live = d->live[size_t(i - d->first)];
            if (reached) {
                live = 0;
                continue;
            }
            int size = Size(rows, i);
            // Hidden lines on the way stay hidden; only the grabbed one itself may be opened.
            if (size == 0 && i < d->last)
                continue;
            if (edge + size < pos && i < d->last) {
                edge += size;
                continue;
            }
            live = std::max(0, pos - edge);
            reached = true;
        }
    } else {
        for (int& live : d->live)
            live = 0;
    }
    if (rows) {
        int width = RowHeadingWidthFor(lastRow);
        if (width != rowHeadingWidth) {
            rowHeadingWidth = width;
            d->headingChanged = true;
            // A new heading width shifts every column, so the whole window is repainted.
            InvalidateRect(drawWindow, nullptr, FALSE);
        }
    }
    // Paint now, before the guide is drawn. A later paint would cover the inverted line, and the
    // next DrawGuide would then leave a line behind instead of removing one.
    UpdateWindow(drawWindow);
    if (!outside && pos > headingEdge)
        DrawGuide();
}

// A resize that hid the active cell's row or column moves the active cell to
// the nearest one still shown, so that keys and edits never work on a cell
// the user cannot see.
void WksView::KeepActiveCellVisible(bool rows) {
    int index = rows ? selection.ActiveRow() : selection.ActiveColumn();
    if (Size(rows, index) > 0)
        return;
    // Looks onwards first, then back. With no shown line at all the active cell stays where it is.
    int moved = NearestVisible(rows, index, 1);
    if (moved < 0)
        moved = NearestVisible(rows, index, -1);
    if (moved < 0)
        return;
    SetActiveCell(rows ? moved : selection.ActiveRow(), rows ? selection.ActiveColumn() : moved);
}

void WksView::EndResize(bool accept) {
    WksResizeDrag* d = Resize();
    bool rows = ResizingRows();
    // The guide is removed while the drag object still exists, since DrawGuide reads its position
    // from there.
    if (d->guideDrawn)
        DrawGuide();
    std::vector<std::pair<int, int>> changes;
    for (int i = d->first; i <= d->last; ++i) {
        int live = d->live[size_t(i - d->first)];
        int current = rows ? (grid->RowHeight(i) + 128) / 256 : (grid->ColumnWidth(i) + 128) / 256;
        // Only real changes are collected, so a border that was grabbed and released in place
        // neither writes sizes nor marks the sheet modified.
        if (live != -1 && live != current)
            changes.emplace_back(i, live);
    }
    int first = d->first;
    delete d;
    modeObject = nullptr;
    int accepted = accept ? 1 : 0;
    int oldMode = mode;
    // From here until the mode is restored the drag object is gone, so the view must not look like
    // it is still resizing; OnButtonDown ignores presses in this mode.
    mode = kWksModeEnding;
    if (accept) {
        for (auto [index, pixels] : changes)
            rows ? grid->SetRowHeight(index, pixels * 256, true)
                 : grid->SetColumnWidth(index, pixels * 256, true);
        // Brings a line opened before the first shown one into view: with column 3 first and
        // hidden column 2 dragged open, the view now starts at 2. If the line is still hidden, the
        // next shown one is taken.
        int start = NearestVisible(rows, std::max(LimitFirst(rows), first), 1);
        if (start >= 0) {
            (rows ? firstRow : firstColumn) = start;
        }
        ComputeLastRow();
        ComputeLastColumn();
        RefreshScroll(rows, SIF_ALL);
        if (!changes.empty())
            SetModified(true);
        KeepActiveCellVisible(rows);
    } else {
        grid->CancelOpenRecord();
        // The live heights may have changed the heading width during the drag, so the last row and
        // the width are worked out again from the stored sizes.
        if (rows) {
            ComputeLastRow();
            rowHeadingWidth = RowHeadingWidthFor(lastRow);
        }
    }
    InvalidateRect(drawWindow, nullptr, FALSE);
    // SetMode is to see the change from the resize mode to idle, not from the temporary ending
    // mode.
    mode = oldMode;
    SetMode(kWksModeIdle, rows ? 121 : 120, &accepted);
    mode = kWksModeIdle;
}
