// Scrolling by whole rows and columns, the scroll bars and the thumb
// tracker popup.
#include <algorithm>

#include <platform/base/Kernel.h>
#include <platform/ui/Dialog.h>

#include "view.h"
#include "wkserror.h"

using namespace plat;

// Rebuilds the scroll bar from the view's fields, so it must run after the first and last indexes
// are up to date. The mask picks which of range, page and position reach the bar: with SIF_POS
// alone the old range stays. Without a draw window, or when the flags lack that bar, nothing
// happens.
void WksView::RefreshScroll(bool vertical, unsigned mask) {
    if (drawWindow == nullptr || !(flags & (vertical ? kWksViewVScroll : kWksViewHScroll)))
        return;
    bool rows = vertical;
    int first = rows ? firstRow : firstColumn, last = rows ? lastRow : lastColumn;
    int page = last - first + 1;
    int lo = LimitFirst(rows), hi = LimitLast(rows);
    int r1 = 0, c1 = 0, r2 = -1, c2 = -1;
    grid->UsedRange(&r1, &c1, &r2, &c2);
    // One past the last used index. With r2 and c2 left at -1 this is 0 and cannot lengthen the
    // range.
    long long used = (long long)(rows ? r2 : c2) + 1;
    long long active = rows ? selection.ActiveRow() : selection.ActiveColumn();
    // The range reaches the farthest of four candidates, then is capped at hi. With lo 0 and
    // indexes 0 to 19 shown, page is 20 and the third candidate is 0 + 40 - 1 = 39, so an empty
    // sheet still offers a second page. The sums are long long so that they cannot overflow before
    // the cap.
    long long maximum = std::max({(long long)last, used, (long long)lo + 2LL * page - 1, active});
    maximum = std::min(maximum, (long long)hi);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = mask & (SIF_RANGE | SIF_PAGE | SIF_POS);
    si.nMin = lo;
    si.nMax = int(maximum);
    si.nPage = UINT(std::max(page, 0));
    si.nPos = first;
    SetScrollInfo(drawWindow, vertical ? SB_VERT : SB_HORZ, &si, TRUE);
}

// Turns a scroll bar code into a target index, clamps it, moves it off hidden rows or columns and
// hands it to ScrollToIndex. Thumb positions come from nTrackPos, because the scroll message
// itself carries only 16 bits of position.
void WksView::OnScroll(bool vertical, int code, int) {
    if (Disabled())
        return;
    bool rows = vertical;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(drawWindow, vertical ? SB_VERT : SB_HORZ, &si);
    int first = rows ? firstRow : firstColumn;
    int target = first;
    // At least 1, so that paging still moves when the bar holds no page size.
    int page = std::max(1, int(si.nPage));
    // Stays 1 through line, page and drag steps. SB_THUMBPOSITION and the default case, where
    // SB_ENDSCROLL lands, set it back to 0, and that triggers the closing block below.
    scrolling = 1;
    switch (code) {
    case SB_LINEUP:
        target = first - 1;
        break;
    case SB_LINEDOWN:
        target = first + 1;
        break;
    case SB_PAGEUP: {
        int moved = StepVisible(rows, first, -page);
        target = moved < 0 ? LimitFirst(rows) : moved;
        break;
    }
    case SB_PAGEDOWN: {
        int moved = StepVisible(rows, first, page);
        target = moved < 0 ? LimitLast(rows) : moved;
        break;
    }
    case SB_THUMBPOSITION:
        target = si.nTrackPos;
        scrolling = 0;
        break;
    case SB_THUMBTRACK:
        if ((flags & kWksViewThumbTracker) && thumbTracker != nullptr && thumbTracker->popup != nullptr) {
            if (!thumbTracker->Visible()) {
                // GetMessagePos gives screen coordinates, which is what Show needs to place the
                // popup.
                DWORD pos = GetMessagePos();
                int coordinate = rows ? GET_Y_LPARAM(LPARAM(pos)) : GET_X_LPARAM(LPARAM(pos));
                // The highest position a thumb can reach: with nMax 39 and a page of 20 it is 20.
                // Its label is measured as the longest one before the first label is shown.
                int lastReach = si.nMax - page + 1;
                std::string longest =
                    rows ? "Row " + WksRowLabel(lastReach)
                         : "Column " + WksColumnLabel(lastReach, (flags & kWksViewNumbers) != 0);
                thumbTracker->Prepare(rows ? 1 : 0, coordinate, longest);
            }
            thumbTracker->Show(rows ? "Row " + WksRowLabel(si.nTrackPos)
                                    : "Column " +
                                          WksColumnLabel(si.nTrackPos, (flags & kWksViewNumbers) != 0));
            // With the tracker in use the cells stay put during the drag; the move comes with
            // SB_THUMBPOSITION.
            target = first;
        } else {
            target = si.nTrackPos;
        }
        break;
    case SB_TOP:
        target = si.nMin;
        break;
    case SB_BOTTOM:
        target = si.nMax;
        break;
    default:
        scrolling = 0;
        break;
    }
    // A line up at the lower limit gives first - 1, which is clamped back to first and so scrolls
    // nothing.
    target = std::clamp(target, LimitFirst(rows), LimitLast(rows));
    if (target != first) {
        int dir = target > first ? 1 : -1;
        // The target may be hidden, so the search goes on in the direction of travel and turns
        // back only if nothing visible lies that way.
        int moved = NearestVisible(rows, target, dir);
        if (moved < 0)
            moved = NearestVisible(rows, target, -dir);
        if (moved >= 0 && moved != first)
            ScrollToIndex(rows, moved);
    }
    if (scrolling == 0) {
        // ScrollToIndex sends only the position, so the range does not change under a held thumb.
        // It is recomputed here, once the scrolling has ended.
        RefreshScroll(vertical, SIF_ALL);
        if (thumbTracker != nullptr)
            thumbTracker->Hide();
    }
}

// Makes index the first row or column, then either shifts the drawn pixels or repaints everything.
// The index is not checked here; OnScroll and ScrollTo pass one that came from NearestVisible.
void WksView::ScrollToIndex(bool rows, int index) {
    int oldFirst = rows ? firstRow : firstColumn;
    int oldLast = rows ? lastRow : lastColumn;
    int active = rows ? selection.ActiveRow() : selection.ActiveColumn();
    if (Interactive() && active == oldFirst && index > oldFirst)
        RepaintActiveCellNow(false);
    int oldHeading = rowHeadingWidth;
    if (rows) {
        firstRow = index;
        ComputeLastRow();
        // The heading width depends on the last row shown, so it follows ComputeLastRow. A new
        // width changes the room left for columns, hence the second computation.
        rowHeadingWidth = RowHeadingWidthFor(lastRow);
        if (rowHeadingWidth != oldHeading)
            ComputeLastColumn();
    } else {
        firstColumn = index;
        ComputeLastColumn();
    }
    RefreshScroll(rows, SIF_POS);
    Notify(rows ? 101 : 100);
    int distance = std::abs(index - oldFirst);
    // Shifting pays only while old and new views overlap: with 0 to 19 shown, a move to 5 shifts
    // and a move to 19 repaints. A changed heading width also forces a repaint, since the cells
    // move sideways as well.
    if (distance < oldLast - oldFirst && rowHeadingWidth == oldHeading) {
        int lo = std::min(index, oldFirst), hi = std::max(index, oldFirst);
        int pixels = 0;
        // Sums the sizes passed over. Going from 3 to 5 with rows 20 pixels high adds rows 3 and
        // 4, so d is -40 and the contents move up.
        for (int i = lo; i < hi; ++i)
            pixels += Size(rows, i);
        int d = index > oldFirst ? -pixels : pixels;
        ScrollBy(rows ? 0 : d, rows ? d : 0);
    } else {
        InvalidateRect(drawWindow, nullptr, FALSE);
    }
    if (editCell != nullptr)
        editCell->Place();
}

// Moves what is already drawn and has the uncovered strip invalidated, then paints it at once
// through UpdateWindow. Headings are cut out only along the moving axis: on a vertical scroll the
// column headings stay while the row headings travel with their rows.
void WksView::ScrollBy(int dx, int dy) {
    RECT r{};
    GetClientRect(drawWindow, &r);
    if (dx != 0 && (flags & kWksViewRowHeadings))
        r.left = rowHeadingWidth + 1;
    if (dy != 0 && (flags & kWksViewColumnHeadings))
        r.top = columnHeadingHeight + 1;
    if (ScrollWindowEx(drawWindow, dx, dy, &r, &r, nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE) == 0)
        WKS_REPORT(kWksMsgInternal, kWksUserError);
    if ((dx > 0 || dy > 0) && Interactive())
        RepaintActiveCellNow(true);
    UpdateWindow(drawWindow);
}

// Brings a cell into view with little movement, one axis at a time. Rows go first because their
// scroll can change rowHeadingWidth, which the column pass then reads. A target before the first
// index becomes the first; one beyond the end is placed at the far edge.
void WksView::ScrollTo(int row, int column) {
    for (bool rows : {true, false}) {
        int target = rows ? row : column;
        int first = rows ? firstRow : firstColumn, last = rows ? lastRow : lastColumn;
        int newFirst = first;
        if (target < first) {
            newFirst = NearestVisible(rows, target, -1);
            if (newFirst < 0)
                newFirst = NearestVisible(rows, target, 1);
        } else if (target >= last) {
            int t = NearestVisible(rows, target, 1);
            if (t < 0)
                t = NearestVisible(rows, target, -1);
            if (t < 0)
                continue;
            int end = rows ? ClientHeight() : ClientWidth();
            int pos = Edge(rows, t);
            // The last index also gets here, as it may be cut off by the window edge. If it fits
            // whole, this axis stays as it is.
            if (pos >= 0 && pos + Size(rows, t) <= end)
                continue;
            int extent = end - (rows ? columnHeadingHeight : rowHeadingWidth);
            // The topmost first index whose rows down to the target all fit.
            newFirst = t;
            int used = Size(rows, t);
            // With an extent of 100, rows 20 high and target 30, used grows from 20 to 100 through
            // rows 29 to 26, and row 25 no longer fits, so 26 becomes first. A target larger than
            // the extent becomes first itself.
            for (int i = t; i > 0;) {
                int prev = NearestVisible(rows, i - 1, -1);
                if (prev < 0 || used + Size(rows, prev) > extent)
                    break;
                used += Size(rows, prev);
                i = prev;
                newFirst = prev;
            }
        }
        if (newFirst >= 0 && newFirst != first) {
            ScrollToIndex(rows, newFirst);
            // The last shown index has changed, and the range and page depend on it, so the
            // position update inside ScrollToIndex is not enough.
            RefreshScroll(rows, SIF_ALL);
        }
    }
}

// ---------------------------------------------------------------------------
// The thumb tracker

namespace {

// The horizontal dialog unit. Margins and gaps are percentages of it: with a unit of 8, MulDiv(50,
// 8, 100) is 4 pixels.
int TrackerAverage() {
    return LOWORD(uintptr_t(GetDialogBaseUnits()));
}

// Measures with the font PaintTracker draws with; the two must stay the same or labels get
// clipped.
SIZE LabelSize(HWND hwnd, const std::string& text) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE s{};
    GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &s);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return s;
}

void PaintTracker(HWND hwnd) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r{};
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // One pixel in on each side, so the black fill remains as a border. The + 2 in SizeTracker
    // makes room for it.
    RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    FillRect(dc, &inner, GetSysColorBrush(COLOR_INFOBK));
    char text[81] = "";
    GetWindowText(hwnd, text, sizeof text);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    DrawText(dc, text, -1, &inner, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

void SizeTracker(HWND hwnd, const char* text) {
    SIZE s = LabelSize(hwnd, text);
    int avg = TrackerAverage();
    // The stored width is a minimum, so the popup does not shrink and grow as labels change during
    // a drag.
    int width = std::max(s.cx + MulDiv(50, avg, 100) + 2, int(GetWindowLongPtr(hwnd, GWLP_USERDATA)));
    HDC screen = GetDC(nullptr);
    int height = s.cy + MulDiv(100, GetDeviceCaps(screen, LOGPIXELSY), 7200) + 2;
    ReleaseDC(nullptr, screen);
    SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT TrackerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kWksThumbMeasure: {
        const char* text = reinterpret_cast<const char*>(lParam);
        SIZE s = LabelSize(hwnd, text != nullptr ? text : "");
        int avg = TrackerAverage();
        // For a longest label of 60 pixels and a unit of 8 this stores 60 + 4 + 2 + 2 + 2 = 70,
        // where SizeTracker alone would give 66.
        SetWindowLongPtr(hwnd, GWLP_USERDATA, s.cx + MulDiv(50, avg, 100) + 2 + MulDiv(25, avg, 100) + 2);
        return 0;
    }
    case WM_SETTEXT: {
        // The default handler stores the text first, because PaintTracker reads it back from the
        // window.
        LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        SizeTracker(hwnd, reinterpret_cast<const char*>(lParam));
        // The label changes while the size often stays.
        InvalidateRect(hwnd, nullptr, FALSE);
        return r;
    }
    case WM_PAINT:
        PaintTracker(hwnd);
        return 0;
    case WM_ERASEBKGND:
        // Claims the erase as done, since PaintTracker covers the whole client area; this avoids
        // flicker.
        return 1;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

// Windows destroys an owned popup together with its owner, so the handle may already be dead here.
WksThumbTracker::~WksThumbTracker() {
    if (popup != nullptr && IsWindow(popup))
        DestroyWindow(popup);
}

bool WksThumbTracker::Create(HWND drawWindow) {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    // The class is registered once per module; a later tracker finds it and goes straight to the
    // window.
    if (!GetClassInfoEx(WksModule(), kWksThumbClass, &wc)) {
        wc = WNDCLASSEX{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = TrackerProc;
        wc.hInstance = WksModule();
        wc.lpszClassName = kWksThumbClass;
        if (RegisterClassEx(&wc) == 0)
            return false;
    }
    owner = drawWindow;
    popup = CreateWindowEx(0, kWksThumbClass, "", WS_POPUP, 0, 0, 0, 0, drawWindow, nullptr, WksModule(),
                           nullptr);
    return popup != nullptr;
}

// Must run before the first Show of a drag. It stores the raw pointer coordinate, which Show
// centres later, and the minimum width.
void WksThumbTracker::Prepare(int orient, int coordinate, const std::string& longest) {
    orientation = orient;
    position = coordinate;
    SendMessage(popup, kWksThumbMeasure, 0, reinterpret_cast<LPARAM>(longest.c_str()));
}

void WksThumbTracker::Show(const std::string& label) {
    if (orientation != 0 && orientation != 1) {
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        return;
    }
    auto invalidateUnder = [&] {
        RECT pr{};
        GetWindowRect(popup, &pr);
        POINT a{pr.left, pr.top}, b{pr.right, pr.bottom};
        ScreenToClient(owner, &a);
        ScreenToClient(owner, &b);
        RECT r{a.x, a.y, b.x, b.y};
        InvalidateRect(owner, &r, FALSE);
    };
    // Has the owner repaint the old place before the popup moves; the second call below does the
    // same for the new place.
    if (IsWindowVisible(popup))
        invalidateUnder();
    SetWindowText(popup, label.c_str());
    RECT pr{};
    GetWindowRect(popup, &pr);
    int w = pr.right - pr.left, h = pr.bottom - pr.top;
    // Centres on the pointer only at the first showing, when the text has already set the size:
    // coordinate 300 and height 20 give 290. Repeating it would make the popup creep with every
    // label.
    if (!IsWindowVisible(popup)) {
        position -= orientation == 1 ? h / 2 : w / 2;
        ShowWindow(popup, SW_SHOWNA);
    }
    RECT owr{};
    GetWindowRect(owner, &owr);
    RECT client{};
    GetClientRect(owner, &client);
    POINT br{client.right, client.bottom};
    ClientToScreen(owner, &br);
    int avg = TrackerAverage();
    int x, y;
    if (orientation == 1) {
        x = br.x - MulDiv(70, avg, 100) - w;
        y = position;
    } else {
        HDC screen = GetDC(nullptr);
        int dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        x = position;
        y = br.y - MulDiv(250, dpi, 7200) - h;
    }
    SetWindowPos(popup, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    invalidateUnder();
    UpdateWindow(owner);
    UpdateWindow(popup);
}

void WksThumbTracker::Hide() {
    if (popup == nullptr || !IsWindowVisible(popup))
        return;
    ShowWindow(popup, SW_HIDE);
    SetWindowText(popup, "");
    orientation = 0;
    position = 0;
}
