// The grid's life with hidden rows and columns (visible limits, stepping,
// walkers) and with its views (the view list, held updates, redraws).
#include <algorithm>
#include <new>

#include <platform/base/Kernel.h>
#include <platform/base/LastError.h>
#include <platform/ui/Ui.h>

#include "context.h"
#include "grid.h"
#include "view.h"
#include "wkserror.h"

using namespace plat;

// ---------------------------------------------------------------------------
// Walkers

namespace {

// Overloaded for both entry types so that the generic lambda in NextEntry can search either map
// with one body.
int OwnSizeOf(const WksRowEntry& e) {
    return e.height;
}
int OwnSizeOf(const WksColumnEntry& e) {
    return e.width;
}

} // namespace

// Whether indexes without an entry count as hidden is settled here, once, from the default size,
// so a walker must not outlive a change of that default. A direction of 0 walks forward.
WksMapWalker::WksMapWalker(const WksGrid& grid, bool rows, int index, int direction)
    : WksIndexWalker(index, direction < 0 ? -1 : 1), m_grid(grid), m_rows(rows),
      m_sparse((rows ? grid.defaultRowHeight : grid.defaultColumnWidth) == 0) {}

// The -2 for an index without an entry stays distinct from the entry values 0 (hidden) and -1
// (sized by the default).
int WksMapWalker::OwnSize(int index) const {
    if (m_rows) {
        auto it = m_grid.Rows().find(index);
        return it != m_grid.Rows().end() ? it->second.height : -2;
    }
    auto it = m_grid.Columns().find(index);
    return it != m_grid.Columns().end() ? it->second.width : -2;
}

// Finds the nearest entry strictly beyond `after` that has a positive size of its own, or a value
// just outside 0..kWksLast when there is none. With entries 3 (size 0) and 7 (size 20), going
// forward from 3 gives 7, and going back from 7 skips 3 and gives -1.
int WksMapWalker::NextEntry(int after) const {
    auto next = [&](const auto& map) {
        if (m_direction > 0) {
            for (auto it = map.upper_bound(after); it != map.end(); ++it)
                if (OwnSizeOf(it->second) > 0)
                    return it->first;
            return kWksLast + 1;
        }
        // lower_bound may land on `after` itself or past it; decrementing before the test keeps
        // the search strictly below and never dereferences end().
        for (auto it = map.lower_bound(after); it != map.begin();) {
            --it;
            if (OwnSizeOf(it->second) > 0)
                return it->first;
        }
        return -1;
    };
    if (m_rows)
        return next(m_grid.Rows());
    return next(m_grid.Columns());
}

bool WksMapWalker::Hidden() const {
    int size = OwnSize(m_index);
    // With a default of 0, a missing entry (-2) and a default-sized one (-1) are hidden too;
    // otherwise only an explicit 0 hides.
    return m_sparse ? size <= 0 : size == 0;
}

void WksMapWalker::Advance() {
    if (Done())
        return;
    // With a zero default nearly every index may be hidden, so the walk jumps from entry to entry
    // instead of testing each index.
    if (m_sparse) {
        m_index = NextEntry(m_index);
        return;
    }
    m_index += m_direction;
    // Hidden indexes are entries of size 0: skip the run of them.
    while (!Done() && OwnSize(m_index) == 0)
        m_index += m_direction;
}

// ---------------------------------------------------------------------------
// Limits

void WksGrid::SizeChanged(bool rows, int index, int size) {
    // Limits are left stale during a hold; the pending bit makes SetUpdatesHeld recompute them on
    // release.
    if (UpdatesHeld()) {
        flags |= rows ? kFlagRowsPending : kFlagColumnsPending;
        return;
    }
    int& first = rows ? firstVisibleRow : firstVisibleColumn;
    int& last = rows ? lastVisibleRow : lastVisibleColumn;
    if (size == -1)
        size = rows ? defaultRowHeight : defaultColumnWidth;
    if (size != 0) {
        WksMapWalker atFirst(*this, rows, first, 1);
        if (atFirst.Hidden()) {
            // Nothing was visible (a default size of 0 without entries):
            // this index is the only visible one.
            first = last = index;
        } else if (index > last) {
            last = index;
        } else if (index < first) {
            first = index;
        }
        return;
    }
    // Hiding a limit moves it inwards to the next visible index. If the index is both first and
    // last, Step fails both ways and the limits stay on a hidden index, which is the state the
    // Hidden test above recognises when something is shown again.
    int stepped = index;
    if (index == last && Step(rows, &stepped, -1, false))
        last = stepped;
    stepped = index;
    if (index == first && Step(rows, &stepped, 1, false))
        first = stepped;
}

void WksGrid::ColumnSizeChanged(int column, int width) {
    SizeChanged(false, column, width);
}

void WksGrid::RowSizeChanged(int row, int height) {
    SizeChanged(true, row, height);
}

// Computed whether or not the default changes between zero and non-zero:
// the caller has reset every entry's own size, so hidden entries of the old
// default may have become visible.
void WksGrid::RecomputeLimits(bool rows, int newDefault) {
    int& first = rows ? firstVisibleRow : firstVisibleColumn;
    int& last = rows ? lastVisibleRow : lastVisibleColumn;
    auto size = [&](int i) {
        if (rows) {
            auto it = m_rows.find(i);
            return it != m_rows.end() ? it->second.height : -1;
        }
        auto it = m_columns.find(i);
        return it != m_columns.end() ? it->second.width : -1;
    };
    // With a non-zero default only entries of size 0 are hidden, so both ends are trimmed: if 0
    // and 1 are hidden, first becomes 2. If everything is hidden, first ends at kWksLast and last
    // at 0, an inverted range in which Step refuses every index.
    if (newDefault != 0) {
        first = 0;
        last = kWksLast;
        while (first < kWksLast && size(first) == 0)
            ++first;
        while (last > 0 && size(last) == 0)
            --last;
        first = std::min(first, kWksLast);
        last = std::min(last, kWksLast);
        return;
    }
    // With a zero default only entries with a size of their own are visible; -1 would resolve to
    // that zero. Entries 4 (-1), 6 (12), 9 (0) and 11 (30) give limits 6 and 11. Without such an
    // entry both limits stay on the hidden index 0.
    first = last = 0;
    auto own = [](int s) { return s != -1 && s != 0; };
    auto pick = [&](const auto& map, auto sizeOf) {
        for (auto it = map.begin(); it != map.end(); ++it)
            if (own(sizeOf(it->second))) {
                first = it->first;
                break;
            }
        for (auto it = map.rbegin(); it != map.rend(); ++it)
            if (own(sizeOf(it->second))) {
                last = it->first;
                break;
            }
    };
    if (rows)
        pick(m_rows, [](const WksRowEntry& e) { return e.height; });
    else
        pick(m_columns, [](const WksColumnEntry& e) { return e.width; });
}

void WksGrid::RecomputeColumnLimits(int newDefaultWidth) {
    RecomputeLimits(false, newDefaultWidth);
}

void WksGrid::RecomputeRowLimits(int newDefaultHeight) {
    RecomputeLimits(true, newDefaultHeight);
}

// ---------------------------------------------------------------------------
// Stepping

int WksGrid::Step(bool rows, int* index, int steps, bool countCurrent) const {
    // Moves by visible indexes and returns 0, leaving *index alone, if the start lies outside the
    // limits or the walk would pass one. With 4 hidden, two steps from 3 reach 6; with
    // countCurrent the visible 3 uses up one step and the result is 5.
    int first = rows ? firstVisibleRow : firstVisibleColumn;
    int last = rows ? lastVisibleRow : lastVisibleColumn;
    if (*index < first || *index > last)
        return 0;
    int direction = steps <= 0 ? -1 : 1;
    WksMapWalker walker(*this, rows, *index, direction);
    // Widened before negating, because the negation of the smallest int does not fit in an int.
    long long n = steps < 0 ? -(long long)steps : steps;
    if (countCurrent && n > 0 && !walker.Hidden())
        --n;
    for (; n > 0; --n) {
        if (direction > 0 ? walker.Index() >= last : walker.Index() <= first)
            return 0;
        walker.Advance();
    }
    if (walker.Index() >= first && walker.Index() <= last)
        *index = walker.Index();
    return 1;
}

int WksGrid::StepColumn(int* index, int steps, bool countCurrent) const {
    return Step(false, index, steps, countCurrent);
}

int WksGrid::StepRow(int* index, int steps, bool countCurrent) const {
    return Step(true, index, steps, countCurrent);
}

int WksGrid::NearestColumn(int index, int direction) const {
    // The max keeps the upper bound from falling below the lower one, which std::clamp requires,
    // when the limits are inverted because all columns are hidden.
    int i = std::clamp(index, firstVisibleColumn, std::max(firstVisibleColumn, lastVisibleColumn));
    // One step that counts the current index stays on a visible column and otherwise moves to the
    // next visible one: with 5 hidden, 5 gives 4 going back and 6 going forward. -1 means none was
    // found that way.
    if (!StepColumn(&i, direction < 0 ? -1 : 1, true) || WksMapWalker(*this, false, i, 1).Hidden())
        return -1;
    return i;
}

int WksGrid::NearestRow(int index, int direction) const {
    int i = std::clamp(index, firstVisibleRow, std::max(firstVisibleRow, lastVisibleRow));
    if (!StepRow(&i, direction < 0 ? -1 : 1, true) || WksMapWalker(*this, true, i, 1).Hidden())
        return -1;
    return i;
}

// ---------------------------------------------------------------------------
// Views

bool WksGrid::AddView(WksView* view) {
    if (std::find(m_views.begin(), m_views.end(), view) != m_views.end()) {
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        SetError(kWksErrInternal);
        return false;
    }
    try {
        m_views.push_back(view);
    } catch (const std::bad_alloc&) {
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        SetError(kWksErrMemory);
        return false;
    }
    return true;
}

int WksGrid::RemoveView(WksView* view) {
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end())
        return 0;
    m_views.erase(it);
    // Swapping with a temporary releases the list's storage, which erase alone would keep. The
    // view itself is not deleted here.
    if (m_views.empty())
        std::vector<WksView*>().swap(m_views);
    return 1;
}

int WksGrid::ViewWindows(void** buffer, int max) const {
    // A null buffer asks for the number of views, so a caller can size its array first; otherwise
    // at most `max` frames are written and the written count is returned.
    if (buffer == nullptr)
        return int(m_views.size());
    int n = 0;
    for (WksView* v : m_views) {
        if (n >= max)
            break;
        buffer[n++] = v->frame;
    }
    return n;
}

bool WksGrid::AllRedrawOff() const {
    // Also true for a grid without views.
    return std::none_of(m_views.begin(), m_views.end(),
                        [](const WksView* v) { return (v->flags & kWksViewRedraw) != 0; });
}

void WksGrid::DestroyAllViews() {
    // The last window's destruction frees the grid: nothing of it is read
    // after that.
    WksContext& c = WksTheContext();
    // Each pass relies on the window's destruction taking its view out of m_views, working from
    // the back of the list.
    while (!m_views.empty()) {
        WksView* v = m_views.back();
        if (v->grid != this) {
            WKS_REPORT(kWksMsgInternal, kWksUserError);
            SetError(kWksErrInternal);
            return;
        }
        // Must be read before DestroyWindow, since m_views may be gone with the grid afterwards.
        bool last = m_views.size() == 1;
        if (!DestroyWindow(v->frame)) {
            WksSetReportSource(__FILE_NAME__, __LINE__);
            WksReportSystemError(kWksCheckFailed, GetLastError());
            return;
        }
        if (last) {
            // Only the pointer value of `this` is compared, so the search is valid even though the
            // grid has been freed.
            if (std::find(c.grids.begin(), c.grids.end(), this) != c.grids.end())
                WKS_REPORT(kWksMsgInternal, kWksUserError);
            return;
        }
        if (!m_views.empty() && m_views.back() == v) { // the window went without its view
            WKS_REPORT(kWksMsgInternal, kWksUserError);
            SetError(kWksErrInternal);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Held updates and redraws

void WksGrid::SetUpdatesHeld(bool redrawOn) {
    // Holds do not nest: a second hold is ignored, and a single call with redrawOn true ends it.
    if (redrawOn != UpdatesHeld())
        return; // already in that state
    if (!redrawOn) {
        flags = (flags | kFlagUpdatesHeld) & ~(kFlagRedrawPending | kFlagColumnsPending | kFlagRowsPending);
        return;
    }
    // The held bit goes first, or RedrawRange below would merely mark the redraw pending again.
    // Limits are updated before the redraw so that the host draws with current ones.
    flags &= ~kFlagUpdatesHeld;
    if (flags & (kFlagColumnsPending | kFlagRowsPending))
        UpdateVisibleLimits();
    if (flags & kFlagRedrawPending)
        RedrawRange(kWksChangeValues | kWksChangeStyles | kWksChangeWidths | kWksChangeHeights,
                    kWksWholeSheet);
}

void WksGrid::RedrawRange(int kinds, const WksRange& range) {
    // The range and kinds are not stored during a hold, which is why the release redraws the whole
    // sheet with all four kinds.
    if (UpdatesHeld()) {
        flags |= kFlagRedrawPending;
        return;
    }
    if (host != nullptr)
        host->Redraw(range, kinds);
}
