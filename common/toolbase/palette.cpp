// HV_Palette and HV_Palette2: grids of parent-drawn cells. Both share one
// grid model (geometry, hit test, scroll range, keyboard); each has its own
// way of telling the parent and of marking the selection.
#include <toolbase/Palette.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <vector>

#include <platform/base/GlobalMemory.h>
#include <platform/base/Kernel.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Input.h>
#include <platform/ui/ScrollBar.h>

#include "WinClass.h"

namespace {

using namespace plat;

constexpr int kHasFocus = 1;       // the control has the focus
constexpr int kSelectionShown = 2; // HV_Palette2: the selection is shown
constexpr int kMaxColumnWidth = 0x7FFF;

// Whether the platform answered a version with the scroll-info calls;
// recorded by RegisterPalette2.
bool g_paletteScrollInfo = true;

// One per window: PaletteProc creates it on WM_CREATE, hangs it on the window and deletes it on
// WM_DESTROY.
struct PaletteState {
    bool second = false; // HV_Palette2
    int flags = 0;
    // Rows and columns stay at least 1, because GridOf, CellRect and KeyTarget divide by them.
    int rows = 4;
    int columns = 5;
    int topRow = 0;
    // HV_Palette uses -1 for no selection. In HV_Palette2 this is also the caret cell, starts at 0
    // and remains set while kSelectionShown is off; only SelectPalette2 makes it -1 for a moment
    // while drawing.
    int selection = -1;
    int count = 0;
    // Sized for the column count at the time the widths were set. If the grid later gets more
    // columns, ColumnWidth gives the extra ones the equal width.
    std::vector<int> widths; // pixels; empty: equal columns
    // Borrowed from the sender of WM_SETFONT; the control selects it for painting but does not
    // delete it.
    HFONT font = nullptr;
};

// ---- the grid model ----

struct Grid {
    int w = 0; // equal column width
    int h = 0; // row height
};

// One pixel is kept back for the left and top margin, and the division drops the remainder. A
// client 101 pixels wide with 5 columns gives w = 20; at 104 it is still 20 and the last 3 pixels
// stay unused.
Grid GridOf(HWND hwnd, const PaletteState& s) {
    RECT client;
    GetClientRect(hwnd, &client);
    return Grid{(client.right - client.left - 1) / s.columns, (client.bottom - client.top - 1) / s.rows};
}

int ColumnWidth(const PaletteState& s, const Grid& g, int c) {
    return size_t(c) < s.widths.size() ? s.widths[size_t(c)] : g.w;
}

// The left edge of column c, minus the one-pixel margin.
int64_t ColumnOffset(const PaletteState& s, const Grid& g, int c) {
    // Equal columns need no loop. The sums are in 64 bits so that many wide columns cannot
    // overflow before ClampCoordinate cuts the result.
    if (s.widths.empty())
        return int64_t(g.w) * c;
    int64_t sum = 0;
    for (int i = 0; i < c; ++i)
        sum += ColumnWidth(s, g, i);
    return sum;
}

// Half the int range leaves room for later arithmetic: the difference of two clamped coordinates,
// or one more pixel on either side, still fits.
LONG ClampCoordinate(int64_t v) {
    return LONG(std::clamp<int64_t>(v, -(INT_MAX / 2), INT_MAX / 2));
}

// The cell's rectangle; answers whether its row is visible.
bool CellRect(const PaletteState& s, const Grid& g, int k, RECT& r) {
    const int c = k % s.columns;
    // Counted from the top row, so it is negative for cells scrolled off above. The rectangle is
    // filled in even then, and DrawPaletteMark uses it without asking whether the row is visible.
    const int64_t row = int64_t(k / s.columns) - s.topRow;
    const int64_t left = 1 + ColumnOffset(s, g, c);
    r.left = ClampCoordinate(left);
    // The right edge is exclusive and one pixel short of the column, which leaves a gap line
    // between cells. With w = 20, column 0 spans 1 to 20 and column 1 spans 21 to 40, so pixel 20
    // is the gap. Rows work the same way.
    r.right = ClampCoordinate(left + ColumnWidth(s, g, c) - 1);
    r.top = ClampCoordinate(row * g.h + 1);
    r.bottom = ClampCoordinate((row + 1) * g.h);
    return row >= 0 && row < s.rows;
}

bool CellRect(HWND hwnd, const PaletteState& s, int k, RECT& r) {
    return CellRect(s, GridOf(hwnd, s), k, r);
}

// The cell under a client point, or -1. A cell of no pixels hits nothing.
int CellAt(HWND hwnd, const PaletteState& s, int x, int y) {
    const Grid g = GridOf(hwnd, s);
    if (g.h <= 0 || x < 0 || y < 0)
        return -1;
    // The margin is ignored here, so a gap pixel counts for the cell after it: with h = 20, y = 20
    // falls in row 1.
    const int r = y / g.h;
    if (r >= s.rows)
        return -1;
    int c = -1;
    if (s.widths.empty()) {
        c = g.w > 0 ? x / g.w : -1;
    } else {
        // Walks the running right edges until one passes x. Widths of 30 and 50 give edges 30 and
        // 80, so x = 30 lands in column 1.
        int64_t sum = 0;
        for (int i = 0; i < s.columns; ++i) {
            sum += ColumnWidth(s, g, i);
            if (sum > x) {
                c = i;
                break;
            }
        }
    }
    if (c < 0 || c >= s.columns)
        return -1;
    // The product is formed in 64 bits before the comparison with count, which also rejects the
    // empty places behind the last cell.
    const int64_t cell = int64_t(s.columns) * (int64_t(r) + s.topRow) + c;
    return cell < s.count ? int(cell) : -1;
}

// The last row that holds a cell, or 0 when everything fits. With 5 columns and 4 rows, 23 cells
// give 4, and 25 cells also give 4 because the full last row must not count twice.
int MaxTop(const PaletteState& s) {
    if (int64_t(s.columns) * s.rows >= s.count)
        return 0;
    return s.count / s.columns - (s.count % s.columns == 0 ? 1 : 0);
}

int ControlId(HWND hwnd) {
    return GetDlgCtrlID(hwnd);
}

void RefreshScrollRange(HWND hwnd, PaletteState& s) {
    const int maxTop = MaxTop(s);
    s.topRow = std::min(s.topRow, maxTop);
    if (s.second && g_paletteScrollInfo) {
        // SIF_DISABLENOSCROLL greys the bar out instead of removing it when there is nothing to
        // scroll, so the client width that GridOf divides does not change with the number of
        // cells.
        SCROLLINFO info{sizeof info,
                        SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                        0,
                        maxTop,
                        UINT(s.rows),
                        s.topRow,
                        0};
        SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
    } else {
        // The range is set without a redraw because the position call right after it redraws the
        // bar once for both.
        SetScrollRange(hwnd, SB_VERT, 0, maxTop, FALSE);
        SetScrollPos(hwnd, SB_VERT, s.topRow, TRUE);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

// The top rows the scroll bar accepts.
void ScrollLimits(HWND hwnd, const PaletteState& s, int& low, int& high) {
    if (s.second && g_paletteScrollInfo) {
        SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
        GetScrollInfo(hwnd, SB_VERT, &info);
        low = info.nMin;
        // With a page size, the bar stops when the last page is in view. For nMax = 4 and a page
        // of 4 the highest top row is 4 - 4 + 1 = 1, whereas the branch without a page lets the
        // last row reach the top.
        high = std::max(info.nMin, int(int64_t(info.nMax) - std::max<int64_t>(info.nPage, 1) + 1));
        return;
    }
    low = high = 0;
    GetScrollRange(hwnd, SB_VERT, &low, &high);
}

// ---- drawing helpers ----

HBRUSH Stock(int object) {
    return static_cast<HBRUSH>(GetStockObject(object));
}

void FrameWith(HDC dc, const RECT& r, HBRUSH brush) {
    FrameRect(dc, &r, brush);
}

// HV_Palette: a one-pixel frame just outside the selected cell, black when
// drawn and white when erased, while the selection lies within a row of
// the view.
void DrawPaletteMark(HWND hwnd, HDC dc, const PaletteState& s, bool on) {
    if (s.selection < 0)
        return;
    // The row above the view counts too, since its frame is one pixel larger than the cell and its
    // bottom edge falls on the margin line y = 0.
    const int64_t first = int64_t(s.columns) * (int64_t(s.topRow) - 1);
    const int64_t last = int64_t(s.columns) * (int64_t(s.topRow) + s.rows);
    if (s.selection < first || s.selection > last)
        return;
    RECT r;
    CellRect(hwnd, s, s.selection, r);
    // The enlarged frame lies on the gap lines, which neighbouring cells share. An old mark must
    // therefore be erased before the new one is drawn, or the erasing would wipe out the common
    // edge.
    toolbase::InflateRect(&r, 1, 1);
    FrameWith(dc, r, Stock(on ? BLACK_BRUSH : WHITE_BRUSH));
}

// HV_Palette2: five frames from the cell's edge inwards, raised for every
// cell and pressed for the selection while it is shown.
void DrawCellFrame(HWND hwnd, HDC dc, const PaletteState& s, int k) {
    if (k < 0 || k >= s.count)
        return;
    RECT r;
    if (!CellRect(hwnd, s, k, r))
        return;
    // Takes in the gap line to the right and below, so that frames of adjacent cells meet.
    ++r.right;
    ++r.bottom;
    const bool pressed = k == s.selection && (s.flags & kSelectionShown);
    const HBRUSH black = Stock(BLACK_BRUSH);
    // System colour brushes and stock brushes belong to the system and must not be deleted here.
    const HBRUSH light = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
    const HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    const HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
    // Each frame overlaps two sides of the one before, so a colour survives on two sides only.
    // Raised cells end up with black at the right and bottom, light at the left and top, then
    // shadow inside the black. The pressed set puts light outside at the right and bottom and
    // black at the left and top.
    const HBRUSH raised[5] = {black, light, shadow, face, face};
    const HBRUSH sunken[5] = {light, black, face, shadow, face};
    const HBRUSH* brushes = pressed ? sunken : raised;
    for (int i = 0; i < 5; ++i) {
        if (i == 1 || i == 3) {
            --r.right;
            --r.bottom;
        } else if (i == 2 || i == 4) {
            ++r.left;
            ++r.top;
        }
        // A very small cell runs out of room after a few steps; the remaining frames are skipped.
        if (r.left < r.right && r.top < r.bottom)
            FrameWith(dc, r, brushes[i]);
    }
}

// HV_Palette2's XOR focus rectangle on the selected cell; drawing it twice
// removes it.
void ToggleFocusRect(HWND hwnd, HDC dc, const PaletteState& s) {
    // Drawing and removing must see the same selection, top row and grid, otherwise the second XOR
    // hits another place and leaves a stray rectangle. Callers take it off before they change any
    // of these.
    if (s.selection < 0 || s.selection >= s.count)
        return;
    RECT r;
    if (!CellRect(hwnd, s, s.selection, r))
        return;
    toolbase::InflateRect(&r, -4, -4);
    if (r.left < r.right && r.top < r.bottom)
        DrawFocusRect(dc, &r);
}

template <class Draw> void WithWindowDC(HWND hwnd, Draw draw) {
    HDC dc = GetDC(hwnd);
    if (!dc)
        return;
    draw(dc);
    ReleaseDC(hwnd, dc);
}

// ---- HV_Palette's caret ----

bool PlaceCaret(HWND hwnd, const PaletteState& s, bool create) {
    // Puts the caret as a one-pixel line on the gap just below the selected cell. With create set,
    // a caret of the cell's width is made first; otherwise the existing one only moves. A new
    // caret starts hidden, so the caller shows it when the answer is true.
    if (s.selection < 0)
        return false;
    RECT r;
    CellRect(hwnd, s, s.selection, r);
    if (create && !CreateCaret(hwnd, nullptr, std::max<LONG>(1, r.right - r.left), 1))
        return false;
    SetCaretPos(r.left, r.bottom);
    return true;
}

// ---- scrolling ----

void ScrollBand(HWND hwnd, const PaletteState& s, const Grid& g, int delta) {
    RECT client;
    GetClientRect(hwnd, &client);
    // The clip keeps the margin line at y = 0 in place. HV_Palette2 needs one pixel more at the
    // bottom because its cell frames cover the gap line there.
    const RECT band{client.left, 1, client.right, s.rows * g.h + (s.second ? 1 : 0)};
    // A positive delta moves the picture down. Going from top row 2 to 3 gives -1, so the cells
    // move up by one row height, and the uncovered strip is invalidated for WM_PAINT to fill.
    ScrollWindowEx(hwnd, 0, delta * g.h, nullptr, &band, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
}

// Moves the picture by less than a view. Selection marks and focus signs come off while topRow
// still has its old value, because their position is computed from it, and go back on once it has
// the new one.
void ScrollSmall(HWND hwnd, PaletteState& s, int top) {
    const Grid g = GridOf(hwnd, s);
    const bool focused = s.flags & kHasFocus;
    if (!s.second) {
        if (focused)
            HideCaret(hwnd);
        WithWindowDC(hwnd, [&](HDC dc) { DrawPaletteMark(hwnd, dc, s, false); });
        ScrollBand(hwnd, s, g, s.topRow - top);
        s.topRow = top;
        WithWindowDC(hwnd, [&](HDC dc) { DrawPaletteMark(hwnd, dc, s, true); });
        if (focused) {
            PlaceCaret(hwnd, s, false);
            ShowCaret(hwnd);
        }
        return;
    }
    WithWindowDC(hwnd, [&](HDC dc) {
        if (focused)
            ToggleFocusRect(hwnd, dc, s);
        // Clearing the flag for one call makes DrawCellFrame paint the selected cell raised, so no
        // pressed frame is carried along by the scroll.
        const int flags = s.flags;
        s.flags &= ~kSelectionShown;
        DrawCellFrame(hwnd, dc, s, s.selection);
        s.flags = flags;
    });
    ScrollBand(hwnd, s, g, s.topRow - top);
    s.topRow = top;
    WithWindowDC(hwnd, [&](HDC dc) {
        DrawCellFrame(hwnd, dc, s, s.selection);
        if (focused)
            ToggleFocusRect(hwnd, dc, s);
    });
}

void SetBarPosition(HWND hwnd, const PaletteState& s) {
    if (s.second && g_paletteScrollInfo) {
        SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, s.topRow, 0};
        SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
    } else {
        SetScrollPos(hwnd, SB_VERT, s.topRow, TRUE);
    }
}

// Every change of the top row by the user or by a selection ends here. Wanted may lie far outside
// the range, so callers need not check it: one row above the first simply clamps to low and
// returns without drawing.
void ScrollTo(HWND hwnd, PaletteState& s, int64_t wanted) {
    int low = 0, high = 0;
    ScrollLimits(hwnd, s, low, high);
    const int top = int(std::clamp<int64_t>(wanted, low, std::max(low, high)));
    if (top == s.topRow)
        return;
    // While old and new view share a row, the shared part is moved. With 4 rows, going from 0 to 3
    // scrolls and going from 0 to 4 repaints everything.
    if (std::abs(int64_t(top) - s.topRow) < s.rows) {
        ScrollSmall(hwnd, s, top);
    } else {
        s.topRow = top;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    SetBarPosition(hwnd, s);
}

void VScroll(HWND hwnd, PaletteState& s, WPARAM wParam) {
    int64_t top = s.topRow;
    int low = 0, high = 0;
    switch (LOWORD(wParam)) {
    case SB_LINEUP:
        top -= 1;
        break;
    case SB_LINEDOWN:
        top += 1;
        break;
    case SB_PAGEUP:
        top -= s.rows;
        break;
    case SB_PAGEDOWN:
        top += s.rows;
        break;
    case SB_THUMBTRACK:
        top = HIWORD(wParam);
        break;
    case SB_TOP:
        ScrollLimits(hwnd, s, low, high);
        top = low;
        break;
    case SB_BOTTOM:
        ScrollLimits(hwnd, s, low, high);
        top = high;
        break;
    // Other codes, such as the end of a scroll, leave top as it is, and ScrollTo then normally
    // finds nothing to do.
    default:
        break;
    }
    ScrollTo(hwnd, s, top);
}

// Scrolls by the least amount that brings the cell's row into view. With 5 columns, 4 rows and top
// row 0, cell 22 is in row 4, so the new top row is 4 - 4 + 1 = 1.
void MakeVisible(HWND hwnd, PaletteState& s, int k) {
    const int row = k / s.columns;
    if (int64_t(row) > int64_t(s.topRow) + s.rows - 1)
        ScrollTo(hwnd, s, int64_t(row) - s.rows + 1);
    else if (row < s.topRow)
        ScrollTo(hwnd, s, row);
}

// ---- telling the parent ----

void NotifyPalette(HWND hwnd, WPARAM code, LPARAM argument) {
    // The control's identifier serves as the message number, and the code travels in wParam.
    // Parents must therefore choose identifiers that do not collide with messages they handle.
    SendMessage(GetParent(hwnd), UINT(ControlId(hwnd)), code, argument);
}

// Speaks to the parent the way a list box does, so it can handle HV_Palette2 with ordinary
// WM_COMMAND code.
void NotifyList(HWND hwnd, WORD code) {
    SendMessage(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(WORD(ControlId(hwnd)), code),
                reinterpret_cast<LPARAM>(hwnd));
}

// ---- selecting ----

void SelectPalette(HWND hwnd, PaletteState& s, int k) {
    // Misses from CellAt and RequestedCell arrive as -1 and end here without telling the parent.
    if (k < 0 || k >= s.count)
        return;
    // Scrolling comes first, so both the old and the new mark are placed by the final top row.
    MakeVisible(hwnd, s, k);
    const bool focused = s.flags & kHasFocus;
    // The caret is made anew because its width is fixed on creation and the new column may be
    // wider or narrower.
    if (focused)
        DestroyCaret();
    WithWindowDC(hwnd, [&](HDC dc) {
        DrawPaletteMark(hwnd, dc, s, false);
        s.selection = k;
        DrawPaletteMark(hwnd, dc, s, true);
    });
    if (focused && PlaceCaret(hwnd, s, true))
        ShowCaret(hwnd);
    // Sent last, when state and screen agree, and also when the same cell is selected again.
    NotifyPalette(hwnd, PALN_SELCHANGE, LPARAM(WORD(k)));
}

void SelectPalette2(HWND hwnd, PaletteState& s, int k) {
    if (k < 0 || k >= s.count)
        return;
    MakeVisible(hwnd, s, k);
    const bool focused = s.flags & kHasFocus;
    WithWindowDC(hwnd, [&](HDC dc) {
        if (focused)
            ToggleFocusRect(hwnd, dc, s);
        const int old = s.selection;
        // With no selection set, DrawCellFrame paints the old cell raised. The new cell comes out
        // pressed only while kSelectionShown is on, so arrow keys can move the focus rectangle
        // without showing a selection.
        s.selection = -1;
        DrawCellFrame(hwnd, dc, s, old);
        s.selection = k;
        DrawCellFrame(hwnd, dc, s, k);
        if (focused)
            ToggleFocusRect(hwnd, dc, s);
    });
    NotifyList(hwnd, LBN_SELCHANGE);
}

void Select(HWND hwnd, PaletteState& s, int k) {
    if (s.second)
        SelectPalette2(hwnd, s, k);
    else
        SelectPalette(hwnd, s, k);
}

// Used when only kSelectionShown has changed: the same cell gets its raised or pressed frame, and
// the focus rectangle is as before afterwards.
void RedrawSelectedFrame(HWND hwnd, const PaletteState& s) {
    WithWindowDC(hwnd, [&](HDC dc) {
        const bool focused = s.flags & kHasFocus;
        if (focused)
            ToggleFocusRect(hwnd, dc, s);
        DrawCellFrame(hwnd, dc, s, s.selection);
        if (focused)
            ToggleFocusRect(hwnd, dc, s);
    });
}

// ---- the keyboard ----

// The cell a navigation key moves to from k, or -1 for none.
int64_t KeyTarget(const PaletteState& s, int key, int64_t k) {
    const int64_t page = int64_t(s.columns) * s.rows;
    int64_t target = -1;
    switch (key) {
    case VK_PRIOR:
        // A page up that would leave the grid goes to the first row of the same column. With 5
        // columns and 4 rows, cell 7 gives 7 - 20 = -13 and so cell 2.
        target = k - page;
        if (target < 0)
            target = k % s.columns;
        return target == k ? -1 : target;
    case VK_NEXT:
        target = k + page;
        // Page down past the end aims at the same column of the last row. Among 23 cells, cell 7
        // reaches 20 + 2 = 22, while cell 8 gets 23, which does not exist, and settles for 22.
        if (target >= s.count)
            target = int64_t(s.columns) * ((s.count - 1) / s.columns) + k % s.columns;
        // The last row may be short: its cell in this column is then the last.
        if (target >= s.count)
            target = s.count - 1;
        return target == k ? -1 : target;
    case VK_LEFT:
        // May be negative, as may the move up; KeyDown drops such targets. From the first column
        // it goes to the last cell of the row above.
        return k - 1;
    case VK_UP:
        return k - s.columns;
    case VK_RIGHT:
        return k + 1 < s.count ? k + 1 : -1;
    case VK_DOWN:
        return k + s.columns < s.count ? k + s.columns : -1;
    default:
        return -1;
    }
}

void Activate(HWND hwnd, PaletteState& s, int k) {
    if (!s.second) {
        NotifyPalette(hwnd, PALN_ACTIVATE, LPARAM(WORD(k)));
        return;
    }
    // The flag is set before the redraw, so the cell is shown pressed by the time the parent hears
    // of the change and then of the double click.
    s.flags |= kSelectionShown;
    RedrawSelectedFrame(hwnd, s);
    NotifyList(hwnd, LBN_SELCHANGE);
    NotifyList(hwnd, LBN_DBLCLK);
}

void KeyDown(HWND hwnd, PaletteState& s, WPARAM wParam) {
    const int key = int(LOWORD(wParam));
    int64_t k = s.selection < 0 ? 0 : s.selection;
    // A parent that asked for keyboard input is questioned first, with the key in the low word and
    // the selection in the high word. The answer -2 means it has dealt with the key and -1 asks
    // for the usual action.
    if (s.second && (GetWindowLong(hwnd, GWL_STYLE) & LBS_WANTKEYBOARDINPUT)) {
        const WPARAM ask = WPARAM((uint32_t(WORD(s.selection)) << 16) | WORD(key));
        const LRESULT answer =
            SendMessage(GetParent(hwnd), WM_VKEYTOITEM, ask, reinterpret_cast<LPARAM>(hwnd));
        if (answer == -2)
            return;
        if (answer != -1) {
            if (answer < 0 || answer >= s.count)
                return;
            // A cell number in the answer is where the key starts from, not where it ends: the
            // answer 10 to a right arrow selects 11.
            k = answer;
        }
    }
    if (key == VK_SPACE) {
        Activate(hwnd, s, int(k));
        return;
    }
    const int64_t target = KeyTarget(s, key, k);
    if (target >= 0 && target < s.count)
        Select(hwnd, s, int(target));
}

// ---- painting ----

// Walks the cells that lie in the area to paint, row by row from the top
// row, and hands each visible one to `cell`.
template <class Cell> void WalkCells(HWND hwnd, const PaletteState& s, HDC dc, const RECT& area, Cell cell) {
    const Grid g = GridOf(hwnd, s);
    // Without pixels in a row or an equal column there is nothing to paint.
    if (g.h <= 0 || (s.widths.empty() && g.w <= 0))
        return;
    int64_t index = int64_t(s.columns) * s.topRow;
    // Built up step by step, yet equal to what CellRect gives: with w = 20 the columns run 1 to
    // 20, then 21 to 40.
    RECT r{1, 1, ColumnWidth(s, g, 0), g.h};
    int c = 0, row = 0;
    while (r.top < area.bottom && index < s.count) {
        if (r.left < area.right && RectVisible(dc, &r))
            cell(int(index), r);
        ++index;
        ++c;
        if (c < s.columns && r.right < area.right) {
            r.left = r.right + 1;
            r.right = ClampCoordinate(int64_t(r.right) + ColumnWidth(s, g, c));
            continue;
        }
        // The rest of the row lies right of the area: skip to the next row.
        index += s.columns - c;
        if (++row >= s.rows)
            break;
        c = 0;
        r.left = 1;
        r.right = ColumnWidth(s, g, 0);
        r.top += g.h;
        r.bottom += g.h;
    }
}

void PaintPalette(HWND hwnd, PaletteState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    if (IsWindowVisible(hwnd)) {
        HGDIOBJ oldFont = s.font ? SelectObject(dc, s.font) : nullptr;
        // One movable block serves all cells. It is locked only while being filled, and the parent
        // gets the handle, which is valid only until the painting ends.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(PaletteCellDraw));
        NotifyPalette(hwnd, PALN_BEGINPAINT, reinterpret_cast<LPARAM>(dc));
        if (block) {
            WalkCells(hwnd, s, dc, ps.rcPaint, [&](int index, const RECT& r) {
                if (auto* cell = static_cast<PaletteCellDraw*>(GlobalLock(block))) {
                    cell->hwnd = hwnd;
                    cell->hdc = dc;
                    cell->rc = r;
                    cell->index = index;
                    GlobalUnlock(block);
                    NotifyPalette(hwnd, PALN_DRAWCELL, reinterpret_cast<LPARAM>(block));
                }
            });
        }
        // Drawn after the cells, so the parent's drawing cannot cover it.
        DrawPaletteMark(hwnd, dc, s, true);
        if (s.flags & kHasFocus)
            PlaceCaret(hwnd, s, false);
        NotifyPalette(hwnd, PALN_ENDPAINT, reinterpret_cast<LPARAM>(dc));
        if (block)
            GlobalFree(block);
        if (oldFont)
            SelectObject(dc, oldFont);
    }
    EndPaint(hwnd, &ps);
}

void PaintPalette2(HWND hwnd, PaletteState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    // This brush is owned here, unlike the system's, and is deleted before the paint ends.
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    if (IsWindowVisible(hwnd) && face) {
        const bool focused = s.flags & kHasFocus;
        if (focused)
            ToggleFocusRect(hwnd, dc, s);
        HGDIOBJ oldFont = s.font ? SelectObject(dc, s.font) : nullptr;
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTBOX;
        item.CtlID = UINT(ControlId(hwnd));
        item.itemAction = ODA_DRAWENTIRE;
        item.hwndItem = hwnd;
        item.hDC = dc;
        WalkCells(hwnd, s, dc, ps.rcPaint, [&](int index, const RECT& cell) {
            RECT inner = cell;
            // The parent is given the cell without its border, so its drawing starts inside the
            // frames that DrawCellFrame puts on afterwards.
            toolbase::InflateRect(&inner, -3, -3);
            FillRect(dc, &inner, face);
            item.itemID = UINT(index);
            // The parent sees the cell as selected only while the selection is shown; the caret
            // cell alone is not reported.
            item.itemState = index == s.selection && (s.flags & kSelectionShown) ? ODS_SELECTED : 0;
            item.rcItem = inner;
            SendMessage(GetParent(hwnd), WM_DRAWITEM, WPARAM(item.CtlID), reinterpret_cast<LPARAM>(&item));
            DrawCellFrame(hwnd, dc, s, index);
        });
        // The rectangle lies within the area just filled, so it has to be put back after the cells
        // have been painted.
        if (focused)
            ToggleFocusRect(hwnd, dc, s);
        if (oldFont)
            SelectObject(dc, oldFont);
    }
    if (face)
        DeleteObject(face);
    EndPaint(hwnd, &ps);
}

// ---- messages both classes share ----

LRESULT SetColumnWidths(HWND hwnd, PaletteState& s, LPARAM lParam) {
    // Takes an array in dialog units, which must hold one int per column; a null pointer brings
    // back equal columns. The new widths are built aside and swapped in at the end, so a failed
    // allocation answers 0 and leaves the old ones in force.
    std::vector<int> widths;
    if (const int* units = reinterpret_cast<const int*>(lParam)) {
        try {
            widths.resize(size_t(s.columns));
        } catch (const std::bad_alloc&) {
            return 0;
        }
        HWND parent = GetParent(hwnd);
        for (size_t i = 0; i < widths.size(); ++i) {
            RECT r{0, 0, std::clamp(units[i], 0, kMaxColumnWidth), 8};
            // A parent that is no dialog has the system font's units.
            if (!MapDialogRect(parent, &r))
                r.right = MulDiv(r.right, LOWORD(GetDialogBaseUnits()), 4);
            // At least one pixel, so every column with a set width can be hit by CellAt.
            widths[i] = std::clamp<int>(r.right - r.left, 1, kMaxColumnWidth);
        }
    }
    s.widths.swap(widths);
    InvalidateRect(hwnd, nullptr, TRUE);
    return 1;
}

void SetCount(HWND hwnd, PaletteState& s, WPARAM wParam) {
    // The count is stored first because the selection below is checked against it.
    s.count = int(std::min<uint32_t>(uint32_t(wParam), INT_MAX));
    if (s.count == 0) {
        // Nothing left to select.
        s.selection = s.second ? 0 : -1;
        s.flags &= ~kSelectionShown;
    } else if (s.selection >= s.count) {
        // Shrinking from 23 cells to 12 with cell 22 selected moves the selection to cell 11, and
        // the parent is told as for any other selection.
        Select(hwnd, s, s.count - 1);
    }
    RefreshScrollRange(hwnd, s);
}

void RedrawCell(HWND hwnd, const PaletteState& s, WPARAM wParam) {
    // The unsigned comparison also turns away negative numbers, which become very large.
    if (uint32_t(wParam) >= uint32_t(s.count))
        return;
    RECT r;
    if (!CellRect(hwnd, s, int(uint32_t(wParam)), r))
        return;
    if (s.second) {
        // The frame of an HV_Palette2 cell reaches onto the gap line, which must be repainted with
        // it.
        ++r.right;
        ++r.bottom;
    }
    InvalidateRect(hwnd, &r, TRUE);
}

// The requested cell of a set-selection message, or -1 when there is none.
int RequestedCell(const PaletteState& s, WPARAM wParam) {
    const uint32_t k = uint32_t(wParam);
    return s.count != 0 && k < uint32_t(s.count) ? int(k) : -1;
}

// Answers whether the message was dealt with; the result for the sender comes back in answer. Both
// window procedures ask here first and handle only what is left.
bool SharedMessage(HWND hwnd, PaletteState& s, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& answer) {
    answer = 0;
    switch (message) {
    case WM_SETFONT:
        s.font = reinterpret_cast<HFONT>(wParam);
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return true;
    case WM_GETDLGCODE:
        // Without this a dialog would use the arrow keys to move between controls, and KeyDown
        // would not see them.
        answer = DLGC_WANTARROWS;
        return true;
    case WM_VSCROLL:
        VScroll(hwnd, s, wParam);
        return true;
    case WM_KEYDOWN:
        KeyDown(hwnd, s, wParam);
        return true;
    case PALETTE_SETGRID:
        // Rows are in the low word and columns in the high word; a zero becomes 1. The scroll
        // range depends on both, so it is worked out again.
        s.rows = std::max<int>(1, LOWORD(lParam));
        s.columns = std::max<int>(1, HIWORD(lParam));
        RefreshScrollRange(hwnd, s);
        return true;
    case PALETTE_SETCOUNT:
        SetCount(hwnd, s, wParam);
        return true;
    case PALETTE_GETCOUNT:
        answer = s.count;
        return true;
    case PALETTE_SETCOLWIDTHS:
        answer = SetColumnWidths(hwnd, s, lParam);
        return true;
    case PALETTE_REDRAWCELL:
        RedrawCell(hwnd, s, wParam);
        return true;
    default:
        return false;
    }
}

// ---- HV_Palette ----

LRESULT PaletteMessage(HWND hwnd, PaletteState& s, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT answer = 0;
    if (SharedMessage(hwnd, s, message, wParam, lParam, answer))
        return answer;
    switch (message) {
    case WM_PAINT:
        PaintPalette(hwnd, s);
        return 0;
    case WM_SETFOCUS:
        s.flags |= kHasFocus;
        // With no cell selected there is no cell to put the caret on.
        if (PlaceCaret(hwnd, s, true))
            ShowCaret(hwnd);
        return 0;
    case WM_KILLFOCUS:
        if (s.flags & kHasFocus) {
            DestroyCaret();
            s.flags &= ~kHasFocus;
        }
        return 0;
    case WM_LBUTTONDOWN:
        // Focus is taken even when the click misses. WM_SETFOCUS is handled within this call, so
        // the selection that follows already moves the caret along.
        SetFocus(hwnd);
        SelectPalette(hwnd, s, CellAt(hwnd, s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return 0;
    case WM_LBUTTONDBLCLK:
        if (CellAt(hwnd, s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)) >= 0)
            NotifyPalette(hwnd, PALN_ACTIVATE, LPARAM(WORD(s.selection)));
        return 0;
    case PALETTE_SETSEL:
        SelectPalette(hwnd, s, RequestedCell(s, wParam));
        return 0;
    case PALETTE_GETSEL:
        return s.selection;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// ---- HV_Palette2 ----

void SetCurSel(HWND hwnd, PaletteState& s, WPARAM wParam) {
    if (s.count == 0)
        return;
    // Hides the selection but keeps the cell, so the focus rectangle and LB_GETCARETINDEX stay
    // where they were. The parent is not told.
    if (int(uint32_t(wParam)) == -1) {
        s.flags &= ~kSelectionShown;
        RedrawSelectedFrame(hwnd, s);
        return;
    }
    const int k = RequestedCell(s, wParam);
    if (k < 0)
        return;
    // Set before selecting so that the new cell is drawn pressed. Unlike with a standard list box,
    // setting the selection by message also sends LBN_SELCHANGE.
    s.flags |= kSelectionShown;
    SelectPalette2(hwnd, s, k);
}

LRESULT Palette2Message(HWND hwnd, PaletteState& s, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT answer = 0;
    if (SharedMessage(hwnd, s, message, wParam, lParam, answer))
        return answer;
    switch (message) {
    case WM_PAINT:
        PaintPalette2(hwnd, s);
        return 0;
    case WM_SETFOCUS:
        // A repeated message must not toggle again, since that would remove the rectangle.
        if (!(s.flags & kHasFocus)) {
            // Scrolling comes before the flag is set; otherwise ScrollSmall would try to remove a
            // focus rectangle that is not there yet and so draw one.
            if (s.count > 0)
                MakeVisible(hwnd, s, s.selection);
            s.flags |= kHasFocus;
            WithWindowDC(hwnd, [&](HDC dc) { ToggleFocusRect(hwnd, dc, s); });
        }
        NotifyList(hwnd, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (s.flags & kHasFocus) {
            WithWindowDC(hwnd, [&](HDC dc) { ToggleFocusRect(hwnd, dc, s); });
            s.flags &= ~kHasFocus;
        }
        NotifyList(hwnd, LBN_KILLFOCUS);
        return 0;
    case LB_SETCURSEL:
    case PALETTE_SETSEL:
        SetCurSel(hwnd, s, wParam);
        return 0;
    case LB_GETCURSEL:
    case PALETTE_GETSEL:
        return s.flags & kSelectionShown ? s.selection : -1;
    case LB_GETCARETINDEX:
        return s.selection;
    case LB_GETCOUNT:
        return s.count;
    case LB_SETCARETINDEX:
        SelectPalette2(hwnd, s, RequestedCell(s, wParam));
        return 0;
    case WM_LBUTTONDOWN: {
        const int k = CellAt(hwnd, s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if (k >= 0) {
            s.flags |= kSelectionShown;
            // Selecting before taking the focus means the rectangle first appears on the clicked
            // cell. A click that misses changes neither selection nor focus.
            SelectPalette2(hwnd, s, k);
            SetFocus(hwnd);
        }
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        if (CellAt(hwnd, s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)) >= 0)
            NotifyList(hwnd, LBN_DBLCLK);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

LRESULT PaletteProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool second) {
    if (message == WM_CREATE) {
        auto* created = new (std::nothrow) PaletteState;
        // Answering -1 to WM_CREATE makes the creation of the window fail.
        if (!created)
            return -1;
        created->second = second;
        created->selection = second ? 0 : -1;
        toolbase::SetWindowState(hwnd, created);
        return 0;
    }
    auto* state = toolbase::WindowState<PaletteState>(hwnd);
    // Messages that arrive before WM_CREATE or after WM_DESTROY find no state and get the default
    // handling.
    if (!state)
        return DefWindowProc(hwnd, message, wParam, lParam);
    if (message == WM_DESTROY) {
        if (!second && (state->flags & kHasFocus))
            DestroyCaret();
        // Detached before it is deleted, so later messages cannot reach freed memory.
        toolbase::SetWindowState(hwnd, nullptr);
        delete state;
        return 0;
    }
    return second ? Palette2Message(hwnd, *state, message, wParam, lParam)
                  : PaletteMessage(hwnd, *state, message, wParam, lParam);
}

} // namespace

// The white background matches the white brush with which DrawPaletteMark erases its frame.
ATOM RegisterPalette(HINSTANCE instance) {
    return toolbase::RegisterWindowClass(instance, "HV_Palette", CS_DBLCLKS, PaletteWndProc,
                                         static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

// Must run before the first HV_Palette2 window exists, because setting the range, reading the
// limits and moving the bar all choose their calls by this flag and have to agree.
ATOM RegisterPalette2(HINSTANCE instance) {
    // Systems from major version 4 on have the scroll-info calls.
    g_paletteScrollInfo = (GetVersion() & 0xFF) > 3;
    return toolbase::RegisterWindowClass(instance, "HV_Palette2", CS_DBLCLKS, Palette2WndProc,
                                         toolbase::SysColorBackground(COLOR_BTNFACE));
}

LRESULT PaletteWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return PaletteProc(hwnd, message, wParam, lParam, false);
}

LRESULT Palette2WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return PaletteProc(hwnd, message, wParam, lParam, true);
}
