/*
 * Connects a grid's data to the windows that show it. A grid reports through its host object,
 * which passes notifications to the callback and sends changed ranges to the attached views; a
 * view turns a range into pixels, scroll bar updates and repaints. The visible extent is kept in
 * firstRow, lastRow, firstColumn, lastColumn and the two heading sizes, which depend on one
 * another and so are recomputed in a fixed order. Several views may share one grid, so replacing
 * the grid, undoing and ending edits work on the grid's whole view list.
 */
#include "view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include <platform/base/Kernel.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>

#include "context.h"
#include "numformat.h"
#include "style.h"
#include "utils.h"
#include "wkserror.h"

using namespace plat;

// ---------------------------------------------------------------------------
// Grids and their views

int WksGridViews::Notify(int code, void* data) {
    WksContext& c = WksTheContext();
    // Without a callback the answer is 0. A grid has no window of its own, so it speaks through
    // the frame of its first view, or a null frame when it has none.
    if (c.notifyCallback == nullptr)
        return 0;
    void* frame = grid->Views().empty() ? nullptr : grid->Views().front()->frame;
    return c.notifyCallback(frame, code, data);
}

void WksGridViews::Redraw(const WksRange& range, int kinds) {
    // The view flags are 1 for contents or styles, 2 for widths and 4 for heights; InvalidateRange
    // reads them as bits, so one call can carry several.
    int viewFlags = 0;
    if (kinds & (kWksChangeValues | kWksChangeStyles))
        viewFlags |= 1;
    if (kinds & kWksChangeWidths)
        viewFlags |= 2;
    if (kinds & kWksChangeHeights)
        viewFlags |= 4;
    // The loop runs over a copy of the list, so attaching or detaching a view meanwhile does not
    // upset the iteration.
    for (WksView* v : std::vector<WksView*>(grid->Views()))
        if (v->flags & kWksViewRedraw)
            v->InvalidateRange(viewFlags, range);
}

WksGrid* WksNewGrid() {
    auto* views = new (std::nothrow) WksGridViews;
    if (views == nullptr) {
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        return nullptr;
    }
    // The host object must exist before the grid, which takes it as a parameter; its back pointer
    // can be set only afterwards. When creation fails, the host is still owned here and is
    // deleted.
    WksGrid* g = WksCreateGrid(WksTheContext(), views);
    if (g == nullptr) {
        delete views;
        return nullptr;
    }
    views->grid = g;
    return g;
}

WksGridViews* WksViewsOf(const WksGrid* grid) {
    return grid != nullptr ? static_cast<WksGridViews*>(grid->host) : nullptr;
}

void WksReleaseGrid(WksGrid* grid) {
    WksGridViews* views = WksViewsOf(grid);
    // A grid that still has a view is kept, so callers may call this after each detach and only
    // the last one frees the grid.
    if (views == nullptr || !grid->Views().empty())
        return;
    WksContext& c = WksTheContext();
    // A grid listed in the context goes through WksDestroyGrid; one that is not listed is simply
    // deleted. The host was fetched beforehand because the grid can no longer be asked for it
    // afterwards.
    if (std::find(c.grids.begin(), c.grids.end(), grid) != c.grids.end())
        WksDestroyGrid(c, grid);
    else
        delete grid;
    delete views;
}

// ---------------------------------------------------------------------------
// Labels

std::string WksRowLabel(int row) {
    // Widened before adding 1, so the largest int does not overflow.
    long long n = (long long)row + 1;
    std::string digits = std::to_string(n);
    if (n <= 9999)
        return digits;
    std::string out;
    // The digits before the first full group of three: "12345" has lead 2, so a separator goes in
    // before index 2, giving 12 and 345. With "123456" lead is 0 and the test on i keeps a
    // separator from coming first.
    int lead = int(digits.size()) % 3;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (int(i) - lead) % 3 == 0)
            out += WksCurrentLocale().thousandsSeparator;
        out += digits[i];
    }
    return out;
}

std::string WksColumnLabel(int column, bool numbers) {
    if (numbers)
        return WksRowLabel(column);
    std::string out;
    long long n = (long long)column + 1;
    // Letters have no zero digit, hence the decrement before each division. Column 27 gives n =
    // 28: 27 % 26 is 1, 'B', and n becomes 1; then 0 gives 'A', so the label is "AB".
    while (n > 0) {
        --n;
        out.insert(out.begin(), char('A' + n % 26));
        n /= 26;
    }
    return out;
}

std::string WksCellReference(int row, int column, bool numbers) {
    return WksColumnLabel(column, numbers) + WksRowLabel(row);
}

std::string WksEditText(const WksGrid& grid, int row, int column) {
    const WksCell* c = grid.FindCell(row, column);
    if (c == nullptr || c->CellType() == WksCell::kEmpty)
        return "";
    if (c->CellType() == WksCell::kText) {
        double v;
        std::string t = c->Text();
        // The reverse of WksEnterText: a text cell holding 12 is shown as "'12", so that entering
        // it again unchanged keeps it a text instead of making it a number.
        return WksParseNumber(t.c_str(), &v) ? "'" + t : t;
    }
    char buffer[128];
    WksNumberFormat general;
    general.Format(nullptr, c->Number(), c->CellType() == WksCell::kTypedNumber, 0, buffer, sizeof buffer);
    return buffer;
}

// ---------------------------------------------------------------------------
// Life

WksView::~WksView() {
    delete editBar;
    delete editCell;
    delete thumbTracker;
    // The view owns its heading font; ResetMetrics likewise deletes the old one before making
    // another.
    if (headingFont != nullptr)
        DeleteObject(headingFont);
    magic = 0;
}

WksView* WksView::FromFrame(HWND frame) {
    if (!IsWindow(frame))
        return nullptr;
    auto* v = reinterpret_cast<WksView*>(GetWindowLongPtr(frame, 0));
    // Both the view and its grid must carry their magic values, so a null result covers a missing
    // window, a frame with no view yet and a view without a valid grid.
    if (v == nullptr || v->magic != kMagic || v->grid == nullptr || v->grid->magic != WksGrid::kMagic)
        return nullptr;
    return v;
}

int WksView::Notify(int code, void* data) {
    WksContext& c = WksTheContext();
    return c.notifyCallback != nullptr ? c.notifyCallback(frame, code, data) : 0;
}

namespace {

// One option may turn on several view bits: 0x0010 sets the same two line flags as 0x0100 and
// 0x0200 together.
struct WksStyleBit {
    uint32_t style;
    uint32_t view;
};

// The frame's option bits and the view bits they turn on.
constexpr WksStyleBit kWksStyleBits[] = {
    {0x0001, kWksViewEditBar},
    {0x0002, kWksViewInteractive},
    {0x0004, kWksViewColumnHeadings},
    {0x0008, kWksViewRowHeadings},
    {0x0010, kWksViewVerticalLines | kWksViewHorizontalLines},
    {0x0020, kWksViewThumbTracker},
    {0x0040, kWksViewNumbers},
    {0x0080, kWksViewKeepEdit},
    {0x0100, kWksViewVerticalLines},
    {0x0200, kWksViewHorizontalLines},
};

// Returns a font the caller must delete, or null when the system font cannot be read. Its height
// is a sixth of an inch: at 96 dots per inch, 1200 * 96 / 7200 = 16 pixels. Width 0 lets the
// system choose a width that matches the height.
HFONT MakeHeadingFont() {
    LOGFONT lf{};
    if (GetObject(GetStockObject(SYSTEM_FONT), sizeof lf, &lf) == 0)
        return nullptr;
    HDC screen = GetDC(nullptr);
    lf.lfHeight = MulDiv(1200, GetDeviceCaps(screen, LOGPIXELSY), 7200);
    lf.lfWidth = 0;
    ReleaseDC(nullptr, screen);
    return CreateFontIndirect(&lf);
}

} // namespace

bool WksView::OnCreate(uint32_t style) {
    // Bits are only added here; view flags set earlier stay on.
    for (const WksStyleBit& b : kWksStyleBits)
        if (style & b.style)
            flags |= b.view;
    // The drawing window carries the scroll bars the frame's style asks for, since it is the part
    // that scrolls.
    DWORD bars = frameStyle & (WS_VSCROLL | WS_HSCROLL);
    drawWindow = CreateWindowEx(WS_EX_NOPARENTNOTIFY, kWksDrawClass, "",
                                WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | bars, 0, 0, 0, 0, frame,
                                reinterpret_cast<HMENU>(uintptr_t(1)), WksModule(), nullptr);
    if (drawWindow == nullptr) {
        WKS_REPORT(10025, kWksUserError, "HVWorksheetDraw");
        return false;
    }
    // The tracker and the cell editor are optional: a failure is reported, the pointer becomes
    // null and creation goes on, so their users must test for null. The drawing window and the
    // edit bar are required, and creation fails without them.
    thumbTracker = new (std::nothrow) WksThumbTracker;
    if (thumbTracker == nullptr || !thumbTracker->Create(drawWindow)) {
        WKS_REPORT(10025, kWksUserError, "ThumbTracker");
        delete thumbTracker;
        thumbTracker = nullptr;
    }
    editCell = new (std::nothrow) WksEditCell;
    if (editCell != nullptr)
        editCell->view = this;
    if (editCell == nullptr || !editCell->Create(drawWindow, 1)) {
        WKS_REPORT(10025, kWksUserError, "EditCell");
        delete editCell;
        editCell = nullptr;
    }
    editBar = new (std::nothrow) WksEditBar;
    if (editBar != nullptr)
        editBar->view = this;
    if (editBar == nullptr || !editBar->Create(frame, 2)) {
        WKS_REPORT(10025, kWksUserError, "EditBar");
        delete editBar;
        editBar = nullptr;
        return false;
    }
    // Needs the drawing window, which it may invalidate.
    SetRedraw(true);
    ShowWindow(editBar->bar, (flags & kWksViewEditBar) ? SW_SHOWNA : SW_HIDE);
    if (flags & kWksViewInteractive) {
        ShowReference(1);
        ShowContents(0, 0);
    }
    ResetMetrics();
    return true;
}

// Call this when the font, the resolution or the heading options may have changed. It replaces the
// font, recomputes the heading sizes and then the visible extent.
void WksView::ResetMetrics() {
    if (headingFont != nullptr)
        DeleteObject(headingFont);
    headingFont = MakeHeadingFont();
    HDC screen = GetDC(nullptr);
    columnHeadingHeight =
        (flags & kWksViewColumnHeadings) ? MulDiv(1200, GetDeviceCaps(screen, LOGPIXELSY), 7200) : 0;
    ReleaseDC(nullptr, screen);
    // The order matters: the last row depends on the column heading height, the row heading width
    // on the last row's label, and the last column on the row heading width.
    ComputeLastRow();
    rowHeadingWidth = RowHeadingWidthFor(lastRow);
    ComputeLastColumn();
}

void WksView::OnDestroy() {
    EndMode(2);
    if (mode == kWksModeEditing)
        EndEdit(1);
    // The host is told only after the current mode and any edit have been ended.
    Notify(132);
}

void WksView::SetRedraw(bool on) {
    bool was = (flags & kWksViewRedraw) != 0;
    if (was == on)
        return;
    flags = on ? (flags | kWksViewRedraw) : (flags & ~kWksViewRedraw);
    // Read before the call below changes it. If updates were held, releasing them brings the
    // changes to the views; if not, this view has to repaint itself in full.
    bool held = grid->UpdatesHeld();
    // The grid holds its updates back while none of its views draws; the
    // first one drawing again brings what arrived meanwhile to all.
    grid->SetUpdatesHeld(!grid->AllRedrawOff());
    if (on && !held && drawWindow != nullptr)
        InvalidateRect(drawWindow, nullptr, FALSE);
}

void WksView::SetDisabled(bool disabled) {
    if (editBar != nullptr)
        editBar->Enable(!disabled);
    if (drawWindow != nullptr) {
        EnableScrollBar(drawWindow, SB_HORZ, disabled ? ESB_DISABLE_BOTH : ESB_ENABLE_BOTH);
        EnableScrollBar(drawWindow, SB_VERT, disabled ? ESB_DISABLE_BOTH : ESB_ENABLE_BOTH);
    }
    flags = disabled ? (flags | kWksViewDisabled) : (flags & ~kWksViewDisabled);
    if (drawWindow != nullptr)
        InvalidateRect(drawWindow, nullptr, FALSE);
}

bool WksView::AttachGrid(WksGrid* source) {
    // Attaching the grid already shown is refused with error 20. The checks that follow also fail
    // before anything has changed, leaving the view on its old grid.
    if (source == grid) {
        grid->SetError(20);
        return false;
    }
    if (!EndEdits()) {
        grid->SetError(kWksErrBusy);
        return false;
    }
    // A null source means a new, empty grid, and the view is then disabled further down.
    WksGrid* target = source;
    if (target == nullptr) {
        target = WksNewGrid();
        if (target == nullptr) {
            grid->SetError(kWksErrMemory);
            return false;
        }
    }
    // The view joins the new grid before it leaves the old one, so a failure here needs no way
    // back; only a grid made in this call has to be released.
    if (!target->AddView(this)) {
        if (source == nullptr)
            WksReleaseGrid(target);
        return false;
    }
    WksGrid* old = grid;
    old->RemoveView(this);
    // The view that left may have been the only one drawing, so the old grid's hold is worked out
    // again from the views that remain.
    if (!old->Views().empty())
        old->SetUpdatesHeld(!old->AllRedrawOff());
    grid = target;
    // Frees the old grid only if this was its last view; by now the view no longer points to it.
    WksReleaseGrid(old);
    // Redraw of the new grid follows its views, this one included.
    grid->SetUpdatesHeld(!grid->AllRedrawOff());
    // The selection and scroll position belonged to the old grid's contents, so both start again
    // at the first cell.
    selection.Clear();
    selection.SetActiveCell(0, 0);
    firstRow = firstColumn = 0;
    SetDisabled(source == nullptr);
    ResetMetrics();
    RefreshScrollBars();
    InvalidateRange(7, kWksWholeSheet);
    return true;
}

// Ends editing in the views of this grid, not just in this one. The result is false when a view is
// still in some mode afterwards, either because its edit did not end or because it was doing
// something else.
bool WksView::EndEdits() {
    bool idle = true;
    for (WksView* v : std::vector<WksView*>(grid->Views())) {
        if (v->mode == kWksModeEditing)
            v->EndEdit(1);
        if (v->mode != kWksModeIdle)
            idle = false;
    }
    return idle;
}

WksRedrawSuspender::WksRedrawSuspender(WksGrid* grid) {
    if (grid == nullptr)
        return;
    for (WksView* v : std::vector<WksView*>(grid->Views())) {
        // The earlier state is kept per view, so a view whose redraw was already off stays off
        // after Release.
        m_states.emplace_back(v, (v->flags & kWksViewRedraw) != 0);
        v->SetRedraw(false);
    }
}

void WksRedrawSuspender::Release() {
    for (auto& [v, on] : m_states)
        if (v->magic == WksView::kMagic)
            v->SetRedraw(on);
    // Emptying the list makes a second Release do nothing.
    m_states.clear();
}

int WksView::Undo(bool redo) {
    // Redraw is off in the grid's views during the replay, so its many small changes do not paint
    // one by one.
    WksRedrawSuspender hold(grid);
    grid->ResetChangedRange();
    int result;
    {
        // Titles 3002 and 3001: "redoing", "undoing".
        WksProgressReporter progress(frame, redo ? 3002 : 3001, 0, false);
        result = redo ? grid->Redo(&progress) : grid->Undo(&progress);
    }
    // Redraw comes back before the host is notified and the views are refreshed below.
    hold.Release();
    // The end row and column are exclusive, while the host gets an inclusive range: first row 2
    // and end row 5 are sent as 2 and 4. After the reset above, a replay that touched nothing
    // leaves 0 and 0, and no notification is sent.
    if (result != 0 && grid->changedEndRow > grid->changedFirstRow &&
        grid->changedEndColumn > grid->changedFirstColumn) {
        int range[4] = {grid->changedFirstRow, grid->changedFirstColumn, grid->changedEndRow - 1,
                        grid->changedEndColumn - 1};
        Notify(130, range);
    }
    // This runs whatever the result, and for the grid's other views too, because a replay may
    // change sizes and so the visible extent.
    for (WksView* v : std::vector<WksView*>(grid->Views())) {
        v->ResetMetrics();
        v->RefreshScrollBars();
        if (v->drawWindow != nullptr)
            InvalidateRect(v->drawWindow, nullptr, FALSE);
        v->ShowContents(v->selection.ActiveRow(), v->selection.ActiveColumn());
    }
    return result;
}

void WksView::SetModified(bool on) {
    // The flag belongs to the grid and is shared by its views, but the host is told through this
    // view's frame, even when the value did not change.
    grid->flags = on ? (grid->flags | 1u) : (grid->flags & ~1u);
    int flag = on ? 1 : 0;
    Notify(kWksNotifyModified, &flag);
}

void WksView::ShowReference(int kind) {
    if (editBar == nullptr || !(flags & kWksViewEditBar))
        return;
    if (kind != 1 && kind != 2) {
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        return;
    }
    char text[80];
    WksRange r{};
    bool numbers = (flags & kWksViewNumbers) != 0;
    // Kind 2 shows the size of the current range, where a first index of -1 marks whole rows or
    // whole columns: rows 2 to 4 in full give "3R", and rows 2 to 4 by columns 0 to 1 give "3R x
    // 2C". Without a range, or with both indexes -1, the active cell's reference is shown as for
    // kind 1.
    if (kind == 2 && selection.CurrentRange(&r) && !(r.firstRow == -1 && r.firstColumn == -1)) {
        long long rows = (long long)r.lastRow - r.firstRow + 1,
                  columns = (long long)r.lastColumn - r.firstColumn + 1;
        if (r.firstColumn == -1)
            std::snprintf(text, sizeof text, "%lldR", rows);
        else if (r.firstRow == -1)
            std::snprintf(text, sizeof text, "%lldC", columns);
        else
            std::snprintf(text, sizeof text, "%lldR x %lldC", rows, columns);
    } else {
        std::snprintf(text, sizeof text, "%s",
                      WksCellReference(selection.ActiveRow(), selection.ActiveColumn(), numbers).c_str());
    }
    SetWindowText(editBar->reference, text);
}

void WksView::ShowContents(int row, int column) {
    if (editBar == nullptr || !(flags & kWksViewEditBar))
        return;
    SetWindowText(editBar->contents, WksEditText(*grid, row, column).c_str());
}

// ---------------------------------------------------------------------------
// Sizes and the visible extent

int WksView::ColumnPixels(int column) const {
    // While columns are being resized, the dragged width replaces the stored one; -1 in the live
    // list means the stored width still holds.
    if (const WksResizeDrag* d = Resize(); d != nullptr && ResizingColumns() && column >= d->first &&
                                           column <= d->last && d->live[size_t(column - d->first)] != -1)
        return d->live[size_t(column - d->first)];
    // Stored sizes are in 1/256 pixel and are rounded to the nearest: 640 is 2.5 pixels and gives
    // (640 + 128) / 256 = 3. A size below 128 gives 0, which counts as hidden.
    return (grid->ColumnWidth(column) + 128) / 256;
}

int WksView::RowPixels(int row) const {
    if (const WksResizeDrag* d = Resize(); d != nullptr && ResizingRows() && row >= d->first &&
                                           row <= d->last && d->live[size_t(row - d->first)] != -1)
        return d->live[size_t(row - d->first)];
    return (grid->RowHeight(row) + 128) / 256;
}

// Searches from index itself in direction dir, 1 or -1, and returns the first row or column with a
// size above 0, or -1 if there is none.
int WksView::NearestVisible(bool rows, int index, int dir) const {
    int lo = LimitFirst(rows), hi = LimitLast(rows);
    if (lo > hi)
        return -1;
    index = std::clamp(index, 0, kWksLast);
    bool defaultHidden =
        (rows ? (grid->defaultRowHeight + 128) / 256 : (grid->defaultColumnWidth + 128) / 256) == 0;
    // Hidden indexes are map entries unless the default size hides all;
    // then only entries can be visible, and the walk follows the map.
    if (defaultHidden) {
        auto visible = [&](int i) { return Size(rows, i) > 0; };
        if (rows) {
            const auto& m = grid->Rows();
            if (dir > 0) {
                for (auto it = m.lower_bound(index); it != m.end(); ++it)
                    if (visible(it->first))
                        return it->first;
            } else {
                // upper_bound followed by one step back lands on the largest entry not above
                // index: with entries 3 and 7 and index 5, it finds 7 and steps back to 3.
                for (auto it = m.upper_bound(index); it != m.begin();) {
                    --it;
                    if (visible(it->first))
                        return it->first;
                }
            }
        } else {
            const auto& m = grid->Columns();
            if (dir > 0) {
                for (auto it = m.lower_bound(index); it != m.end(); ++it)
                    if (visible(it->first))
                        return it->first;
            } else {
                for (auto it = m.upper_bound(index); it != m.begin();) {
                    --it;
                    if (visible(it->first))
                        return it->first;
                }
            }
        }
        return -1;
    }
    // Here the default size is visible, so only entries with size 0 have to be stepped over.
    for (int i = index; i >= 0 && i <= kWksLast; i += dir)
        if (Size(rows, i) > 0)
            return i;
    return -1;
}

// Moves over the given number of visible rows or columns, backwards when steps is negative. It
// returns -1 if the sheet ends before all steps are made, not the last index reached; 0 steps
// return index unchanged, even if it is hidden.
int WksView::StepVisible(bool rows, int index, int steps) const {
    int dir = steps < 0 ? -1 : 1;
    for (int n = std::abs(steps); n > 0; --n) {
        if ((dir < 0 && index <= 0) || (dir > 0 && index >= kWksLast))
            return -1;
        index = NearestVisible(rows, index + dir, dir);
        if (index < 0)
            return -1;
    }
    return index;
}

int WksView::ClientWidth() const {
    RECT r{};
    GetClientRect(drawWindow, &r);
    return r.right;
}

int WksView::ClientHeight() const {
    RECT r{};
    GetClientRect(drawWindow, &r);
    return r.bottom;
}

int WksView::AverageCharWidth() const {
    return LOWORD(uintptr_t(GetDialogBaseUnits()));
}

int WksView::RowHeadingWidthFor(int row) const {
    if (!(flags & kWksViewRowHeadings))
        return 0;
    int avg = AverageCharWidth();
    int n = int(WksRowLabel(row).size());
    // One character more than the label, and at least four: "1" gives 4 widths, "1000" gives 5.
    // The width can therefore change merely because scrolling brings longer row numbers into view.
    return std::max((n + 1) * avg, 4 * avg);
}

// Counts the visible rows or columns that start inside the window, including one that is cut off
// at the edge. With indexForm the result is the span of indexes, hidden ones included: if 5 and 7
// show and 6 is hidden, the count is 2 but the span from 5 is 3.
int WksView::Count(bool rows, bool indexForm) const {
    int extent = rows ? ClientHeight() : ClientWidth();
    int pos = rows ? columnHeadingHeight : rowHeadingWidth;
    int first = rows ? firstRow : firstColumn;
    int limit = LimitLast(rows);
    int count = 0, last = -1;
    // The test against kWksLast ends the walk there; otherwise the clamp in NearestVisible would
    // return the last index again and count it repeatedly.
    for (int i = NearestVisible(rows, first, 1); i >= 0 && i <= limit && pos < extent;
         i = i < kWksLast ? NearestVisible(rows, i + 1, 1) : -1) {
        ++count;
        last = i;
        pos += Size(rows, i);
    }
    if (!indexForm)
        return count;
    return last < 0 ? 0 : last - first + 1;
}

void WksView::ComputeLastRow() {
    int n = drawWindow != nullptr ? Count(true, true) : 0;
    // Uses the span, not the count, so that hidden rows are covered: first row 10 and span 5 give
    // last row 14. When nothing fits, the last row equals the first.
    lastRow = n > 0 ? firstRow + n - 1 : firstRow;
}

void WksView::ComputeLastColumn() {
    int n = drawWindow != nullptr ? Count(false, true) : 0;
    lastColumn = n > 0 ? firstColumn + n - 1 : firstColumn;
}

// The position where a row or column starts in the drawing window, or -1 when it lies outside the
// visible extent. It relies on the last row and column being current.
int WksView::Edge(bool rows, int index) const {
    int first = rows ? firstRow : firstColumn, last = rows ? lastRow : lastColumn;
    if (index < first || index > last)
        return -1;
    int pos = rows ? columnHeadingHeight : rowHeadingWidth;
    for (int i = first; i < index; ++i)
        pos += Size(rows, i);
    return pos;
}

bool WksView::CellRect(int row, int column, RECT* r) const {
    int x = Edge(false, column), y = Edge(true, row);
    if (x < 0 || y < 0)
        return false;
    *r = RECT{x, y, x + ColumnPixels(column), y + RowPixels(row)};
    return true;
}

// ---------------------------------------------------------------------------
// Changes, layout, focus

void WksView::InvalidateRange(int changeFlags, const WksRange& range) {
    if (drawWindow == nullptr)
        return;
    // Taken with the old extent, before the sizes below are recomputed.
    RECT r = RangeRect(range, false);
    if (changeFlags & 6) {
        int oldWidth = rowHeadingWidth;
        ComputeLastRow();
        rowHeadingWidth = RowHeadingWidthFor(lastRow);
        ComputeLastColumn();
        RECT client{};
        GetClientRect(drawWindow, &client);
        // A changed width shifts what lies to its right, so the area grows to the right edge and
        // up over the column headings.
        if ((changeFlags & 2) || oldWidth != rowHeadingWidth) {
            r.right = client.right;
            r.top = 0;
            if (r.left >= r.right)
                r.left = oldWidth != rowHeadingWidth ? 0 : std::min(r.left, client.right);
        }
        // A changed height shifts what lies below, so the area grows to the bottom and left over
        // the row headings.
        if (changeFlags & 4) {
            r.left = 0;
            r.bottom = client.bottom;
        }
        // A new row heading width moves all columns, so nothing less than the whole window will
        // do.
        if (oldWidth != rowHeadingWidth)
            r = client;
    }
    // Changed contents may alter how far the sheet reaches, so both scroll bars get a new range; a
    // size change refreshes its own bar completely.
    if (changeFlags & 3)
        RefreshScroll(false, (changeFlags & 2) ? SIF_ALL : SIF_RANGE);
    if (changeFlags & 5)
        RefreshScroll(true, (changeFlags & 4) ? SIF_ALL : SIF_RANGE);
    if (r.right > r.left && r.bottom > r.top)
        InvalidateRect(drawWindow, &r, FALSE);
    // Keeps the edit bar in step with the active cell, but not during an edit, when it would
    // overwrite what the user is typing.
    if (range.Contains(selection.ActiveRow(), selection.ActiveColumn()) && mode != kWksModeEditing)
        ShowContents(selection.ActiveRow(), selection.ActiveColumn());
}

void WksView::Layout() {
    RECT client{};
    GetClientRect(frame, &client);
    int top = 0;
    if (editBar != nullptr && (flags & kWksViewEditBar)) {
        top = editBar->height;
        MoveWindow(editBar->bar, 0, 0, client.right, top, TRUE);
    }
    // The drawing window takes what the edit bar leaves; the height is kept at 0 or more when the
    // frame is shorter than the bar.
    MoveWindow(drawWindow, 0, top, client.right, std::max(0, client.bottom - top), TRUE);
    ComputeLastRow();
    rowHeadingWidth = RowHeadingWidthFor(lastRow);
    ComputeLastColumn();
    RefreshScrollBars();
    // Placed last, once the extent and heading sizes are up to date.
    if (editCell != nullptr)
        editCell->Place();
}

void WksView::OnSettingsChange() {
    ResetMetrics();
    InvalidateRect(drawWindow, nullptr, FALSE);
    if (editBar != nullptr)
        editBar->ResetMetrics();
    // Last, because it uses the edit bar's height and the heading sizes.
    Layout();
}

void WksView::OnFocusGain() {
    flags |= kWksViewFocus;
    RepaintActiveCellNow(true);
    InvalidateSelection();
    // Resumes an edit that OnFocusLoss left open under kWksViewKeepEdit, or starts one when the
    // focus is in the edit bar's contents.
    if (mode == kWksModeEditing || (editBar != nullptr && editBar->ContentsHasFocus()))
        BeginEdit(0);
}

namespace {

// Walks up from w and compares window procedures with that of the system's dialog class, so a
// control deep inside a dialog is recognised too. If the class cannot be read, the answer is
// false.
bool InsideDialog(HWND w) {
    WNDPROC dialogProc = nullptr;
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    if (GetClassInfoEx(nullptr, kDialogClassName, &wc))
        dialogProc = wc.lpfnWndProc;
    for (; w != nullptr; w = GetParent(w)) {
        if (dialogProc != nullptr &&
            reinterpret_cast<WNDPROC>(GetClassLongPtr(w, GCLP_WNDPROC)) == dialogProc)
            return true;
    }
    return false;
}

} // namespace

void WksView::OnFocusLoss(HWND next) {
    // Focus moving within the frame or into a dialog does not count as a loss, so an edit survives
    // it. A null next does count.
    if (next != nullptr && (next == frame || IsChild(frame, next) || InsideDialog(next)))
        return;
    if (!(flags & kWksViewFocus))
        return;
    RepaintActiveCellNow(false);
    flags &= ~kWksViewFocus;
    InvalidateSelection();
    if (mode != kWksModeEditing)
        return;
    // Only the cell editor is hidden; the mode stays editing, which is what OnFocusGain looks for.
    if (flags & kWksViewKeepEdit) {
        if (editCell != nullptr)
            editCell->Hide();
    } else if (editBar != nullptr) {
        editBar->EndEdit(1);
    }
}

// Translates a screen point into the host's codes: 1 to 6 are parts of the frame, 7 and 8 the
// scroll bars, 9 to 15 come from HitCell, and 16 and 17 are the edit bar. 0 means none of these,
// and -1 a transparent frame or a failed conversion.
int WksView::HitTest(int screenX, int screenY) {
    POINT p{screenX, screenY};
    LPARAM lp = MAKELPARAM(screenX, screenY);
    LRESULT nc = SendMessage(frame, WM_NCHITTEST, 0, lp);
    switch (nc) {
    case HTTRANSPARENT:
        return -1;
    case HTNOWHERE:
        return 0;
    case HTCAPTION:
        return 1;
    case HTMINBUTTON:
        return 2;
    case HTMAXBUTTON:
        return 3;
    case HTCLOSE:
        return 4;
    case HTGROWBOX:
        return 5;
    case HTCLIENT:
        break;
    default:
        // The sizing edges, the corners and the border are consecutive values, so one range test
        // covers them.
        if (nc >= HTLEFT && nc <= HTBORDER)
            return 6;
        return 0;
    }
    if (editBar != nullptr && (flags & kWksViewEditBar) && IsWindowVisible(editBar->bar)) {
        int h = editBar->HitTest(p);
        if (h == 1)
            return 17;
        if (h == 2)
            return 16;
    }
    RECT wr{};
    GetWindowRect(drawWindow, &wr);
    // The drawing window is asked only about points inside its rectangle, right and bottom edges
    // excluded.
    if (p.x < wr.left || p.x >= wr.right || p.y < wr.top || p.y >= wr.bottom)
        return 0;
    LRESULT dnc = SendMessage(drawWindow, WM_NCHITTEST, 0, lp);
    if (dnc == HTHSCROLL)
        return 7;
    if (dnc == HTVSCROLL)
        return 8;
    if (dnc != HTCLIENT)
        return 0;
    POINT c = p;
    if (!ScreenToClient(drawWindow, &c))
        return -1;
    int row = 0, column = 0;
    // Indexed by HitCell's result; several results share a host code, such as 3 and 5, which both
    // give 14. The clamp keeps the index inside the table, so a negative result reads entry 0 and
    // gives 10.
    static const int kHostCodes[10] = {10, 10, 9, 14, 13, 14, 13, 15, 12, 11};
    int code = HitCell(c.x, c.y, &row, &column);
    return kHostCodes[std::clamp(code, 0, 9)];
}
