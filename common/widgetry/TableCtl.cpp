// The table control: layout, scrolling, selection, keyboard, mouse and the
// default cell look.
#include <widgetry/TableCtl.h>

#include <algorithm>

#include <drawcore/drawcore.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Input.h>
#include <platform/ui/ScrollBar.h>
#include <platform/ui/Window.h>
#include <widgetry/HvcDC.h>
#include <widgetry/widgetry.h>

namespace hvc {

using plat::CPoint;
using plat::CRect;
using plat::CWnd;

namespace {

// The font of the window's last WM_SETFONT lives in its extra bytes.
constexpr int kFontSlot = 0;

// DefWindowProc does not keep the font of WM_SETFONT, so the handle is stored here for GetCtlFont
// to read. It still belongs to the sender and is not deleted by the control.
plat::LRESULT TableClassProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (message == plat::WM_SETFONT)
        plat::SetWindowLongPtr(hwnd, kFontSlot, intptr_t(wParam));
    return plat::DefWindowProc(hwnd, message, wParam, lParam);
}

void FillSolid(plat::HDC dc, const RECT& r, plat::COLORREF colour) {
    plat::HBRUSH brush = plat::CreateSolidBrush(colour);
    plat::FillRect(dc, &r, brush);
    plat::DeleteObject(brush);
}

void FrameSolid(plat::HDC dc, const RECT& r, plat::COLORREF colour) {
    plat::HBRUSH brush = plat::CreateSolidBrush(colour);
    plat::FrameRect(dc, &r, brush);
    plat::DeleteObject(brush);
}

bool FitsHalfWord(int item) {
    return item >= 0 && item <= 0xFFFF;
}

} // namespace

bool CTableCtl::m_bRegistered = false;

BEGIN_MESSAGE_MAP(CTableCtl, plat::CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_GETDLGCODE()
ON_WM_CAPTURECHANGED()
ON_NOTIFY(plat::HDN_ITEMCLICK, CTableCtl::kHeaderId, &CTableCtl::OnHeaderItemClick)
ON_NOTIFY(plat::HDN_TRACK, CTableCtl::kHeaderId, &CTableCtl::OnHeaderTrack)
ON_MESSAGE(CTableCtl::kHeaderClickMessage, &CTableCtl::OnMyHeaderClick)
END_MESSAGE_MAP()

CTableCtl::CTableCtl() = default;

CTableCtl::~CTableCtl() {
    delete m_pHeader;
}

// Registers the window class once; later calls return at once. Failure is reported by an
// exception, so a return value of false does not occur.
bool CTableCtl::Register() {
    if (m_bRegistered)
        return true;
    plat::WNDCLASS wc{};
    // CS_DBLCLKS is what makes the system send double clicks at all, and the two redraw styles
    // repaint the whole window when its size changes.
    wc.style = plat::CS_GLOBALCLASS | plat::CS_DBLCLKS | plat::CS_HREDRAW | plat::CS_VREDRAW;
    wc.lpfnWndProc = TableClassProc;
    // Room for the one pointer that TableClassProc keeps at kFontSlot.
    wc.cbWndExtra = int(sizeof(void*));
    wc.hInstance = Globals().module;
    wc.hCursor = plat::LoadCursor(nullptr, plat::IDC_ARROW);
    wc.hbrBackground = static_cast<plat::HBRUSH>(plat::GetStockObject(plat::WHITE_BRUSH));
    wc.lpszClassName = kClassName;
    if (plat::RegisterClass(&wc) == 0)
        plat::AfxThrowResourceException();
    m_bRegistered = true;
    return true;
}

// Null before the window exists or when no font was ever sent; callers then draw with the font the
// DC already has.
plat::HFONT CTableCtl::GetCtlFont() const {
    if (m_hWnd == nullptr)
        return nullptr;
    return reinterpret_cast<plat::HFONT>(plat::GetWindowLongPtr(m_hWnd, kFontSlot));
}

// ---- set-up ----

void CTableCtl::Initialize(int rows, int columns, int count, const int* widths, const char* const* titles,
                           unsigned options) {
    m_nCount = std::max(count, 0);
    m_nOptions = options;
    m_bHasWidths = widths != nullptr;
    // The header must exist before CalcTableRect, which takes its height off the table. It is
    // created hidden with no size, gets its font first because its height depends on it, and is
    // placed and shown by the layout.
    if ((options & TBLO_HEADER) && m_pHeader == nullptr) {
        m_pHeader = new plat::CHeaderCtrl;
        m_pHeader->Create(plat::WS_CHILD | plat::HDS_BUTTONS, CRect(0, 0, 0, 0), this, kHeaderId);
        if (plat::HFONT font = GetCtlFont())
            m_pHeader->SendMessage(plat::WM_SETFONT, plat::WPARAM(font), 0);
    }
    CalcTableRect();
    const int height = m_rcTable.Height();
    // A negative rows is a fixed row height in pixels: -20 in a table 210 high gives 10 rows a
    // page. A positive one is the number of rows to fit: 10 gives a height of 21. With 0 the row
    // height is 0 and nothing is painted.
    if (rows < 0) {
        m_bFixedRowHeight = true;
        m_nRowHeight = -rows;
        m_nRowsPerPage = height / m_nRowHeight;
    } else {
        m_bFixedRowHeight = false;
        m_nRowsPerPage = rows;
        m_nRowHeight = rows > 0 ? height / rows : 0;
    }
    m_nColumns = std::max(columns, 0);
    for (int i = 0; i < m_nColumns; ++i) {
        // Without given widths the columns share the table evenly and the remainder stays unused:
        // 4 columns in 302 pixels get 75 each.
        int w = m_rcTable.Width() / m_nColumns;
        if (widths != nullptr)
            w = (options & TBLO_DIALOGUNITS) ? DlgWidthToPix(widths[i]) : widths[i];
        m_ColumnWidths.Add(plat::DWORD(std::max(w, 0)));
    }
    if (m_pHeader != nullptr)
        for (int i = 0; i < m_nColumns; ++i)
            InsertHeaderItem(i, int(m_ColumnWidths[i]), titles != nullptr ? titles[i] : nullptr);

    plat::HDC dc = plat::GetDC(m_hWnd);
    if (dc != nullptr) {
        plat::HGDIOBJ old = nullptr;
        if (plat::HFONT font = GetCtlFont())
            old = plat::SelectObject(dc, font);
        plat::TEXTMETRIC tm{};
        // The average character width is the distance of one horizontal line scroll and of one
        // scroll step during a drag.
        if (plat::GetTextMetrics(dc, &tm) && tm.tmAveCharWidth > 0)
            m_nCharWidth = tm.tmAveCharWidth;
        if (old != nullptr)
            plat::SelectObject(dc, old);
        plat::ReleaseDC(m_hWnd, dc);
    }
    // The argument is a set of bits, 1 for the vertical and 2 for the horizontal bar.
    UpdateScrollInfo(3);
    Invalidate();
}

void CTableCtl::InsertHeaderItem(int index, int width, const char* title) {
    plat::HDITEM item{};
    item.mask = plat::HDI_WIDTH | plat::HDI_FORMAT;
    item.cxy = width;
    item.fmt = plat::HDF_CENTER | plat::HDF_STRING;
    if (title != nullptr) {
        item.mask |= plat::HDI_TEXT;
        // The cast only suits the type of the field; inserting an item reads the text and does not
        // write to it.
        item.pszText = const_cast<char*>(title);
    }
    m_pHeader->InsertItem(index, &item);
}

// Items run along the rows, so a new column moves them to other cells: item 5 sits in row 1,
// column 2 of three columns, but in row 1, column 1 of four. The item count stays as it is.
void CTableCtl::InsertColumn(int index, int width, const char* title) {
    index = std::clamp(index, 0, m_nColumns);
    width = std::max(width, 0);
    if (m_pHeader != nullptr)
        InsertHeaderItem(index, width, title);
    ++m_nColumns;
    m_ColumnWidths.InsertAt(index, plat::DWORD(width));
    UpdateScrollInfo(3);
    Invalidate();
}

int CTableCtl::GetColumnWidth(int column) const {
    if (column < 0 || column >= m_nColumns)
        return 0;
    return int(m_ColumnWidths[column]);
}

// Dialog units depend on the font of the parent dialog. If the parent is missing or cannot convert
// them, the width is taken as pixels.
int CTableCtl::DlgWidthToPix(int width) const {
    RECT r{0, 0, width, 8};
    CWnd* parent = GetParent();
    if (parent == nullptr || !plat::MapDialogRect(parent->m_hWnd, &r))
        return width;
    return r.right;
}

void CTableCtl::CalcTableRect() {
    GetClientRect(&m_rcTable);
    if (m_pHeader == nullptr)
        return;
    plat::WINDOWPOS wp{};
    plat::HDLAYOUT layout{&m_rcTable, &wp};
    // HDM_LAYOUT lowers the top of m_rcTable to below the header and fills wp with the header's
    // place. That place is then shifted left by the scroll position and widened by the same
    // amount, so the header still reaches the right edge: scrolled by 40 in 300 pixels, it starts
    // at -40 and is 340 wide.
    m_pHeader->SendMessage(plat::HDM_LAYOUT, 0, plat::LPARAM(&layout));
    // The header scrolls sideways with the columns.
    plat::SetWindowPos(m_pHeader->m_hWnd, wp.hwndInsertAfter, wp.x - m_nHorzPos, wp.y, wp.cx + m_nHorzPos,
                       wp.cy, wp.flags | plat::SWP_SHOWWINDOW);
}

int CTableCtl::TotalWidth() const {
    int total = 0;
    for (int i = 0; i < m_nColumns; ++i)
        total += int(m_ColumnWidths[i]);
    return total;
}

int CTableCtl::RowCount() const {
    // Rounds up, so a last row that is only partly filled counts: 10 items in 4 columns make 3
    // rows.
    return m_nColumns > 0 && m_nCount > 0 ? (m_nCount - 1) / m_nColumns + 1 : 0;
}

void CTableCtl::UpdateScrollInfo(unsigned bars) {
    if (m_hWnd == nullptr)
        return;
    if (bars & 1) {
        const int rows = RowCount();
        // Pulls the top row back when the table has become shorter, so the last page stays full:
        // 25 rows with 10 a page allow a top row of 15 at most.
        if (m_nTopRow > std::max(rows - m_nRowsPerPage, 0))
            m_nTopRow = std::max(rows - m_nRowsPerPage, 0);
        plat::SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = plat::SIF_RANGE | plat::SIF_PAGE | plat::SIF_POS;
        si.nMin = 0;
        // The upper end of a scroll range is inclusive, hence rows - 1. Together with the page
        // size this lets the thumb go exactly as far as the limit on m_nTopRow.
        si.nMax = std::max(rows - 1, 0);
        si.nPage = plat::UINT(std::max(m_nRowsPerPage, 0));
        si.nPos = m_nTopRow;
        plat::SetScrollInfo(m_hWnd, plat::SB_VERT, &si, plat::TRUE);
    }
    if (bars & 2) {
        const int total = TotalWidth();
        CRect client;
        GetClientRect(&client);
        // The table ends at its last column when the window is wider. Correlate therefore finds no
        // item in the empty space beside it.
        m_rcTable.right = std::min(int(client.right), total);
        m_nHorzPos = std::clamp(m_nHorzPos, 0, std::max(total - client.Width(), 0));
        plat::SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = plat::SIF_RANGE | plat::SIF_PAGE | plat::SIF_POS;
        si.nMin = 0;
        si.nMax = std::max(total - 1, 0);
        si.nPage = plat::UINT(std::max(client.Width(), 0));
        si.nPos = m_nHorzPos;
        plat::SetScrollInfo(m_hWnd, plat::SB_HORZ, &si, plat::TRUE);
    }
}

// ---- geometry ----

void CTableCtl::CalcItemRect(int item, CRect& rect) const {
    // Item 7 of a table with 3 columns lies in row 2, column 1. The item is not checked, and the
    // rectangle of one scrolled out of view lies outside m_rcTable, which EnsureVisible relies on
    // to find the distance.
    const int column = m_nColumns > 0 ? item % m_nColumns : 0;
    const int row = m_nColumns > 0 ? item / m_nColumns : 0;
    int left = m_rcTable.left - m_nHorzPos;
    for (int i = 0; i < column; ++i)
        left += int(m_ColumnWidths[i]);
    rect.left = left;
    rect.right = left + GetColumnWidth(column);
    rect.top = (row - m_nTopRow) * m_nRowHeight + m_rcTable.top;
    rect.bottom = rect.top + m_nRowHeight;
}

int CTableCtl::Correlate(CPoint point) const {
    // Gives -1 for a point on the header, beside the columns or behind the last item. The test of
    // the row height also guards the division below.
    if (!m_rcTable.PtInRect(point) || m_nRowHeight <= 0 || m_nColumns <= 0)
        return -1;
    const int row = (point.y - m_rcTable.top) / m_nRowHeight;
    int right = m_rcTable.left - m_nHorzPos;
    int column = -1;
    for (int i = 0; i < m_nColumns; ++i) {
        right += int(m_ColumnWidths[i]);
        // Takes the first column whose right edge lies beyond the point, so a column of width 0 is
        // never hit.
        if (right > point.x) {
            column = i;
            break;
        }
    }
    if (column < 0)
        return -1;
    const long long item = column + (long long)(row + m_nTopRow) * m_nColumns;
    return item < m_nCount ? int(item) : -1;
}

// ---- painting ----

void CTableCtl::DrawItem(plat::HDC dc, HvcDC&, int, CRect& rect, unsigned state) {
    // Paints only the ground and frame of a cell. rect comes by reference and is shrunk past each
    // frame, so on return it is the inner area left for the content.
    if (state & TBLS_SELECTED) {
        FillSolid(dc, rect, plat::GetSysColor(plat::COLOR_HIGHLIGHT));
        if (state & TBLS_FOCUS) {
            rect.DeflateRect(1, 1);
            FrameSolid(dc, rect, 0xFFFFFF);
            plat::DrawFocusRect(dc, &rect);
        }
        rect.DeflateRect(1, 1);
    } else {
        FillSolid(dc, rect, m_crBack);
        FrameSolid(dc, rect, plat::GetSysColor(plat::COLOR_BTNFACE));
        rect.DeflateRect(1, 1);
        const plat::COLORREF shadow = plat::GetSysColor(plat::COLOR_BTNSHADOW);
        const plat::COLORREF light = plat::GetSysColor(plat::COLOR_BTNHIGHLIGHT);
        // Dark lines at the top and left and light ones at the bottom and right make the cell look
        // sunken.
        FillSolid(dc, RECT{rect.left, rect.top, rect.left + 1, rect.bottom - 1}, shadow);
        FillSolid(dc, RECT{rect.left + 1, rect.top, rect.right - 1, rect.top + 1}, shadow);
        FillSolid(dc, RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, light);
        FillSolid(dc, RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, light);
        rect.DeflateRect(1, 1);
        FrameSolid(dc, rect, 0xFFFFFF);
    }
    if (state & TBLS_FACE)
        FillSolid(dc, rect, plat::GetSysColor(plat::COLOR_BTNFACE));
}

void CTableCtl::OnPaint() {
    plat::PAINTSTRUCT ps{};
    plat::HDC dc = plat::BeginPaint(m_hWnd, &ps);
    if (dc == nullptr)
        return;
    // Even with nothing to draw, BeginPaint and EndPaint have to run, since they validate the
    // window; otherwise the paint message would keep coming back.
    if (IsWindowVisible() && m_nRowHeight > 0 && m_nColumns > 0 && m_nCount > 0) {
        plat::HGDIOBJ oldFont = nullptr;
        if (plat::HFONT font = GetCtlFont())
            oldFont = plat::SelectObject(dc, font);
        HvcDeviceDC gdc(dc, IMAGDC_BEGINPAINT, 0, 0);
        const unsigned focus = m_bFocus ? TBLS_FOCUS : 0;
        // Starts with the first item of the top row. Tops never decrease from item to item, so the
        // loop can stop at the first one below the area to be painted. The counter is wider than
        // int so that the product cannot overflow.
        for (long long i = (long long)m_nTopRow * m_nColumns; i < m_nCount; ++i) {
            CRect rect;
            CalcItemRect(int(i), rect);
            if (rect.IsRectEmpty()) {
                if (rect.top >= ps.rcPaint.bottom)
                    break;
                // A column of width 0 has an empty rectangle; its item is skipped, but those after
                // it may still be visible.
                continue;
            }
            if (rect.top >= ps.rcPaint.bottom)
                break;
            if (plat::RectVisible(dc, &rect))
                DrawItem(dc, gdc, int(i), rect, (i == m_nCurSel ? TBLS_SELECTED : 0) | focus);
        }
        if (oldFont != nullptr)
            plat::SelectObject(dc, oldFont);
    }
    plat::EndPaint(m_hWnd, &ps);
}

void CTableCtl::DrawHilite(plat::HDC dc, bool on) {
    // Redraws the selected cell at once, without waiting for a paint message; with on false it is
    // drawn as an ordinary cell. Nothing happens without a selection or when its row is not on the
    // current page. A null dc means that the function gets and releases its own.
    if (m_nCurSel < 0 || m_nCurSel < m_nTopRow * m_nColumns || m_nCurSel >= m_nCount ||
        m_nCurSel >= m_nColumns * (m_nTopRow + m_nRowsPerPage) || m_nRowHeight <= 0 || m_hWnd == nullptr ||
        !IsWindowVisible())
        return;
    const bool own = dc == nullptr;
    if (own)
        dc = plat::GetDC(m_hWnd);
    if (dc == nullptr)
        return;
    const int saved = plat::SaveDC(dc);
    // Keeps a cell that is partly scrolled out from being drawn over the header. RestoreDC below
    // takes back both this clipping and the font.
    plat::IntersectClipRect(dc, m_rcTable.left, m_rcTable.top, m_rcTable.right, m_rcTable.bottom);
    if (plat::HFONT font = GetCtlFont())
        plat::SelectObject(dc, font);
    {
        HvcDeviceDC gdc(dc, IMAGDC_WINDOW, 0, 0);
        CRect rect;
        CalcItemRect(m_nCurSel, rect);
        if (!rect.IsRectEmpty())
            DrawItem(dc, gdc, m_nCurSel, rect, (m_bFocus ? TBLS_FOCUS : 0) | (on ? TBLS_SELECTED : 0));
    }
    plat::RestoreDC(dc, saved);
    if (own)
        plat::ReleaseDC(m_hWnd, dc);
}

void CTableCtl::InvalidateItem(int item) {
    if (item < 0 || item >= m_nCount || m_hWnd == nullptr)
        return;
    CRect rect;
    CalcItemRect(item, rect);
    InvalidateRect(&rect);
}

// ---- selection ----

void CTableCtl::SetCurSel(int item) {
    if (m_nCount <= 0 || m_nColumns <= 0)
        return;
    // Having no selection counts as item 0, so the column can be worked out.
    const int current = std::max(m_nCurSel, 0);
    const int column = current % m_nColumns;
    // A target outside the table keeps its column and goes to the first or last row. With 10 items
    // in 4 columns and item 7 selected, Down asks for 11; column 3 of the last row is 11 again,
    // which does not exist, so one row is taken off and the selection stays at 7.
    if (item < 0)
        item = column;
    else if (item >= m_nCount)
        item = (m_nCount - 1) / m_nColumns * m_nColumns + column;
    EnsureVisible(item);
    if (item >= m_nCount)
        item -= m_nColumns;
    // A move right along a one-row table that is shorter than its columns
    // has no row to move up to: the selection stays.
    if (item < 0)
        item = std::max(m_nCurSel, 0);
    if (item == m_nCurSel)
        return;
    // The old cell has to be redrawn while m_nCurSel still names it. The parent is told last, when
    // the new selection is in place, and only if it really changed.
    DrawHilite(nullptr, false);
    m_nCurSel = item;
    DrawHilite(nullptr, true);
    OnSelChange(item);
}

void CTableCtl::SetCount(int count) {
    // When the table shrinks, the selection moves to the new last item, or to -1 if there is none.
    // SetCurSel then finds the item already selected, so it only scrolls it into view and sends no
    // notification.
    m_nCount = std::max(count, 0);
    if (m_nCurSel >= m_nCount)
        m_nCurSel = m_nCount - 1;
    if (m_nCurSel >= 0)
        SetCurSel(m_nCurSel);
    UpdateScrollInfo(3);
    if (m_hWnd != nullptr)
        Invalidate();
}

void CTableCtl::EnsureVisible(int item) {
    if (m_nColumns <= 0 || item < 0)
        return;
    CRect rect;
    CalcItemRect(item, rect);
    const int view = m_rcTable.Width();
    // A cell wider than the view is aligned at its left edge, so its beginning shows.
    if (rect.left < m_rcTable.left || rect.Width() > view)
        ScrollHorz(m_nHorzPos + rect.left - m_rcTable.left);
    else if (rect.right > m_rcTable.right)
        ScrollHorz(m_nHorzPos + rect.right - m_rcTable.right);
    const int row = item / m_nColumns;
    // Scrolls by the least that shows the row: with 10 rows a page and top row 0, row 12 makes row
    // 3 the top.
    if (row < m_nTopRow)
        ScrollVert(row);
    else if (row >= m_nTopRow + m_nRowsPerPage)
        ScrollVert(row - m_nRowsPerPage + 1);
}

// ---- scrolling ----

void CTableCtl::ScrollHorz(int position) {
    if (m_hWnd == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    const int page = client.Width();
    position = std::clamp(position, 0, std::max(TotalWidth() - page, 0));
    if (position == m_nHorzPos)
        return;
    // The highlight is removed before the pixels move and drawn again once m_nHorzPos is updated,
    // because DrawHilite works out the cell from the current position.
    DrawHilite(nullptr, false);
    if (m_pHeader != nullptr) {
        CRect header;
        m_pHeader->GetWindowRect(&header);
        ScreenToClient(&header);
        // The header is a child window and moves along with the scroll below. It is widened
        // beforehand so that its right end still reaches the window's edge after the move.
        plat::SetWindowPos(m_pHeader->m_hWnd, nullptr, header.left, header.top, position + page,
                           header.Height(), plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    }
    plat::ScrollWindowEx(m_hWnd, m_nHorzPos - position, 0, nullptr, nullptr, nullptr, nullptr,
                         plat::SW_SCROLLCHILDREN | plat::SW_INVALIDATE | plat::SW_ERASE);
    m_nHorzPos = position;
    DrawHilite(nullptr, true);
    plat::SetScrollPos(m_hWnd, plat::SB_HORZ, position, plat::TRUE);
}

void CTableCtl::ScrollVert(int row) {
    if (m_hWnd == nullptr)
        return;
    row = std::clamp(row, 0, std::max(RowCount() - m_nRowsPerPage, 0));
    if (row == m_nTopRow)
        return;
    DrawHilite(nullptr, false);
    // The product is calculated wide and then limited, as a jump over many rows may exceed int.
    // Going from top row 0 to 3 at 20 pixels a row gives -60, which moves the picture up.
    const long long dy = (long long)(m_nTopRow - row) * m_nRowHeight;
    const int shift = int(std::clamp<long long>(dy, -0x3FFFFFFF, 0x3FFFFFFF));
    // Scrolling and clipping are confined to m_rcTable, so the header stays where it is.
    plat::ScrollWindowEx(m_hWnd, 0, shift, &m_rcTable, &m_rcTable, nullptr, nullptr,
                         plat::SW_INVALIDATE | plat::SW_ERASE);
    m_nTopRow = row;
    DrawHilite(nullptr, true);
    plat::SetScrollPos(m_hWnd, plat::SB_VERT, row, plat::TRUE);
}

void CTableCtl::OnHScroll(plat::UINT code, plat::UINT pos, plat::CScrollBar*) {
    CRect client;
    GetClientRect(&client);
    // The new position may lie outside the range here, since ScrollHorz limits it. The thumb is
    // followed while it is dragged, so the codes sent at the end of a drag need no handling.
    int position = m_nHorzPos;
    switch (int(code)) {
    case plat::SB_LINELEFT:
        position -= m_nCharWidth;
        break;
    case plat::SB_LINERIGHT:
        position += m_nCharWidth;
        break;
    case plat::SB_PAGELEFT:
        position -= client.Width();
        break;
    case plat::SB_PAGERIGHT:
        position += client.Width();
        break;
    case plat::SB_THUMBTRACK:
        position = int(pos);
        break;
    default:
        return;
    }
    ScrollHorz(position);
}

void CTableCtl::OnVScroll(plat::UINT code, plat::UINT pos, plat::CScrollBar*) {
    int row = m_nTopRow;
    switch (int(code)) {
    case plat::SB_LINEUP:
        --row;
        break;
    case plat::SB_LINEDOWN:
        ++row;
        break;
    case plat::SB_PAGEUP:
        row -= m_nRowsPerPage;
        break;
    case plat::SB_PAGEDOWN:
        row += m_nRowsPerPage;
        break;
    case plat::SB_THUMBTRACK:
        row = int(pos);
        break;
    default:
        return;
    }
    ScrollVert(row);
}

void CTableCtl::OnSize(plat::UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // Before Initialize there is nothing to lay out. The test also keeps the divisions below from
    // dividing by 0.
    if (m_nColumns <= 0 || m_nRowsPerPage <= 0)
        return;
    CalcTableRect();
    // Only columns without widths from the caller are spread again over the new size.
    if (!m_bHasWidths)
        for (int i = 0; i < m_nColumns; ++i)
            m_ColumnWidths[i] = plat::DWORD(std::max(m_rcTable.Width() / m_nColumns, 0));
    // With a fixed row height the number of rows follows the window; otherwise the number stays
    // and the height follows: 10 rows in 300 pixels become 30 high.
    if (m_bFixedRowHeight)
        m_nRowsPerPage = m_nRowHeight > 0 ? m_rcTable.Height() / m_nRowHeight : 0;
    else
        m_nRowHeight = m_rcTable.Height() / m_nRowsPerPage;
    UpdateScrollInfo(3);
}

// ---- columns ----

void CTableCtl::SetColumnWidth(int column, int width, bool dialogUnits) {
    if (column < 0 || column >= m_nColumns)
        return;
    if (dialogUnits)
        width = DlgWidthToPix(width);
    width = std::max(width, 0);
    const int old = int(m_ColumnWidths[column]);
    if (width == old)
        return;
    if (m_pHeader != nullptr) {
        plat::HDITEM item{};
        item.mask = plat::HDI_WIDTH;
        item.cxy = width;
        m_pHeader->SetItem(column, &item);
    }
    const int loss = old - width;
    // A narrower column shortens the table, so a scrolled view moves back by the loss, but not
    // past 0: position 50 with a loss of 20 becomes 30.
    if (loss > 0 && m_nHorzPos > 0) {
        const int position = std::max(m_nHorzPos - loss, 0);
        ScrollHorz(position);
        POINT cursor{};
        if (plat::GetCursorPos(&cursor))
            plat::SetCursorPos(cursor.x + std::min(position, loss), cursor.y);
    }
    if (m_hWnd != nullptr) {
        CRect client;
        GetClientRect(&client);
        CRect cell;
        // As an item, the column number names the cell in row 0, and only its left edge is used.
        // It does not depend on the column's own width.
        CalcItemRect(column, cell);
        const int oldRight = cell.left + old;
        // What lies right of the column is moved as a picture instead of being painted again; only
        // the column itself and the strip uncovered at the end are invalidated.
        RECT moved{oldRight, m_rcTable.top, client.right, m_rcTable.bottom};
        RECT clip{client.left, m_rcTable.top, client.right, client.bottom};
        plat::ScrollWindowEx(m_hWnd, width - old, 0, &moved, &clip, nullptr, nullptr,
                             plat::SW_INVALIDATE | plat::SW_ERASE);
        RECT columnRect{cell.left, m_rcTable.top, cell.left + std::max(old, width), m_rcTable.bottom};
        InvalidateRect(&columnRect);
        if (loss > 0) {
            const int end = m_rcTable.left - m_nHorzPos + TotalWidth();
            RECT strip{end - loss, m_rcTable.top, end, m_rcTable.bottom};
            InvalidateRect(&strip);
        }
    }
    // Stored only now, because the calculation of the strip's end needs TotalWidth with the old
    // width.
    m_ColumnWidths[column] = plat::DWORD(width);
    UpdateScrollInfo(2);
}

void CTableCtl::OnHeaderItemClick(plat::NMHDR* header, plat::LRESULT* result) {
    auto* nm = reinterpret_cast<plat::NMHEADER*>(header);
    // Only the left button counts. The click is posted to this window first and passed on from
    // OnMyHeaderClick, so the parent hears of it after the header's own notification has returned.
    if (nm->iButton == 0)
        OnHeaderClick(nm->iItem);
    *result = 0;
}

void CTableCtl::OnHeaderTrack(plat::NMHDR* header, plat::LRESULT* result) {
    auto* nm = reinterpret_cast<plat::NMHEADER*>(header);
    // Applies the width while the divider is still being dragged. The result 0 set below lets the
    // tracking go on.
    if (nm->pitem != nullptr)
        SetColumnWidth(nm->iItem, nm->pitem->cxy, false);
    *result = 0;
}

plat::LRESULT CTableCtl::OnMyHeaderClick(plat::WPARAM column, plat::LPARAM) {
    SendNotification(TBLN_HEADERCLICK, int(column));
    return 0;
}

// ---- what the parent hears ----

void CTableCtl::SendNotification(unsigned code, int value) {
    CWnd* parent = GetParent();
    if (parent == nullptr)
        return;
    // The structure lives on the stack, which is enough because SendMessage returns only after the
    // parent has handled it. The parent must not keep the pointer.
    TABLECTLNOTIFY n{};
    n.hdr.hwndFrom = m_hWnd;
    n.hdr.idFrom = plat::UINT_PTR(GetDlgCtrlID());
    n.hdr.code = code;
    n.value = value;
    parent->SendMessage(plat::WM_NOTIFY, plat::WPARAM(n.hdr.idFrom), plat::LPARAM(&n));
}

void CTableCtl::OnHeaderClick(int column) {
    PostMessage(kHeaderClickMessage, plat::WPARAM(column), 0);
}

void CTableCtl::OnClick(int item) {
    SendNotification(TBLN_CLICK, item);
}

void CTableCtl::OnSelChange(int item) {
    SendNotification(TBLN_SELCHANGE, item);
}

void CTableCtl::OnDoubleClick(int item) {
    SendNotification(TBLN_DOUBLECLICK, item);
}

// Packs both items into one value, from in the low half and to in the high half: 3 and 5 give
// 0x00050003. OnLButtonUp makes sure beforehand that both fit.
void CTableCtl::OnDrag(int from, int to) {
    SendNotification(TBLN_DRAG, int(uint32_t(uint16_t(from)) | (uint32_t(uint16_t(to)) << 16)));
}

// ---- keyboard ----

plat::UINT CTableCtl::OnGetDlgCode() {
    // Without this a dialog would use the arrow keys to move the focus to another control.
    return plat::UINT(plat::DLGC_WANTARROWS);
}

void CTableCtl::OnKeyDown(plat::UINT key, plat::UINT, plat::UINT) {
    if (m_nCount <= 0 || m_nColumns <= 0)
        return;
    const int current = std::max(m_nCurSel, 0);
    const int column = current % m_nColumns;
    int item = current;
    switch (int(key)) {
    case plat::VK_SPACE:
        // The space key acts on release. With nothing selected this stores -1, and OnKeyUp then
        // ignores the release.
        m_nPressed = m_nCurSel;
        return;
    case plat::VK_PRIOR:
        // A page is a whole number of rows, so the column is kept. Results outside the table are
        // put right by SetCurSel.
        item = current - m_nColumns * m_nRowsPerPage;
        break;
    case plat::VK_NEXT:
        item = current + m_nColumns * m_nRowsPerPage;
        break;
    case plat::VK_END:
        item = m_nCount - 1;
        break;
    case plat::VK_HOME:
        item = 0;
        break;
    case plat::VK_UP:
        item = current - m_nColumns;
        break;
    case plat::VK_DOWN:
        item = current + m_nColumns;
        break;
    case plat::VK_LEFT:
        // Looks for the next column to the left that has a width, skipping hidden ones. The move
        // stays in its row, and in the first visible column item is left unchanged.
        for (int c = column - 1; c >= 0; --c)
            if (m_ColumnWidths[c] >= 1) {
                item = current - (column - c);
                break;
            }
        break;
    case plat::VK_RIGHT:
        // In a partly filled last row this may point past the end: with 10 items in 4 columns,
        // Right on item 9 asks for 10, and SetCurSel returns to 9.
        for (int c = column + 1; c < m_nColumns; ++c)
            if (m_ColumnWidths[c] >= 1) {
                item = current + (c - column);
                break;
            }
        break;
    default:
        return;
    }
    SetCurSel(item);
}

void CTableCtl::OnKeyUp(plat::UINT key, plat::UINT, plat::UINT) {
    // A release without a press noted here, such as a key pressed while another window had the
    // focus, does nothing.
    if (int(key) != plat::VK_SPACE || m_nPressed < 0)
        return;
    m_nPressed = -1;
    if (m_nOptions & TBLO_SPACEDBLCLK)
        OnDoubleClick(m_nCurSel);
    else
        OnClick(m_nCurSel);
}

void CTableCtl::OnSetFocus(CWnd* old) {
    CWnd::OnSetFocus(old);
    // DrawHilite reads this flag, so it has to be set first. The same holds when the focus is
    // lost, where the selection stays marked but loses its focus frame.
    m_bFocus = true;
    DrawHilite(nullptr, true);
}

void CTableCtl::OnKillFocus(CWnd* next) {
    CWnd::OnKillFocus(next);
    m_bFocus = false;
    DrawHilite(nullptr, true);
}

// ---- mouse ----

void CTableCtl::OnLButtonDown(plat::UINT, CPoint point) {
    SetFocus();
    // Remembered for OnMouseMove and OnLButtonUp, which tell a click from a drag by comparing with
    // it. A press outside the items gives -1 and starts neither.
    m_nPressed = Correlate(point);
    if (m_nPressed >= 0)
        SetCurSel(m_nPressed);
}

void CTableCtl::OnMouseMove(plat::UINT flags, CPoint point) {
    if (!(flags & plat::MK_LBUTTON) || !(m_nOptions & TBLO_DRAG) || m_nPressed < 0)
        return;
    if (!m_bDragging) {
        m_bDragging = true;
        // With the capture, moves and the release still arrive when the pointer is outside the
        // window.
        SetCapture();
        m_hOldCursor = plat::SetCursor(plat::LoadCursor(nullptr, plat::IDC_CROSS));
    }
    // An empty table must not go on, since std::clamp below needs a lower limit that is not above
    // the upper one.
    if (m_rcTable.PtInRect(point) || m_rcTable.IsRectEmpty())
        return;
    CRect client;
    GetClientRect(&client);
    // Each move outside the table scrolls one step in one direction, sideways before up or down,
    // and only if there is something left to scroll to.
    if (point.x < m_rcTable.left && m_nHorzPos > 0)
        ScrollHorz(m_nHorzPos - m_nCharWidth);
    else if (point.x >= m_rcTable.right && m_nHorzPos < TotalWidth() - client.Width())
        ScrollHorz(m_nHorzPos + m_nCharWidth);
    else if (point.y < m_rcTable.top && m_nTopRow > 0)
        ScrollVert(m_nTopRow - 1);
    else if (point.y >= m_rcTable.bottom && m_nTopRow < RowCount() - m_nRowsPerPage)
        ScrollVert(m_nTopRow + 1);
    // Puts the pointer back on the table's edge, so moving it further out causes the next step.
    // Right and bottom lie just outside the rectangle, hence the - 1.
    POINT inside{std::clamp(point.x, m_rcTable.left, m_rcTable.right - 1),
                 std::clamp(point.y, m_rcTable.top, m_rcTable.bottom - 1)};
    ClientToScreen(&inside);
    plat::SetCursorPos(inside.x, inside.y);
}

void CTableCtl::EndDrag() {
    if (!m_bDragging)
        return;
    // Must be cleared before ReleaseCapture, which sends WM_CAPTURECHANGED straight away;
    // OnCaptureChanged would otherwise take this for a drag that was broken off.
    m_bDragging = false;
    plat::ReleaseCapture();
    plat::SetCursor(m_hOldCursor);
}

void CTableCtl::OnLButtonUp(plat::UINT, CPoint point) {
    // Both values are copied because EndDrag and the next line reset them. Resetting comes first,
    // so each early return below leaves the control ready for a new press.
    const int pressed = m_nPressed;
    const bool dragged = m_bDragging;
    EndDrag();
    m_nPressed = -1;
    if (pressed < 0)
        return;
    const int item = Correlate(point);
    if (item < 0)
        return;
    if (item != pressed) {
        // A drag is told in two 16-bit halves; one that does not fit them
        // is dropped rather than reported as other items.
        if (!dragged || !FitsHalfWord(pressed) || !FitsHalfWord(item))
            return;
        OnDrag(pressed, item);
        // The parent may have rearranged the items while handling the drag, so all cells are
        // painted again before the selection follows to the target.
        Invalidate();
        SetCurSel(item);
        return;
    }
    // The button was released on the item it was pressed on, which counts as a click even if the
    // pointer was dragged away and back.
    OnClick(m_nCurSel);
}

void CTableCtl::OnCaptureChanged(CWnd* other) {
    // Capture taken away mid-drag (a dialog opened, the window lost
    // activation): the drag ends with nothing reported.
    if (m_bDragging && (other == nullptr || other->m_hWnd != m_hWnd)) {
        // The capture is already gone, so only the state and the cursor are reset here. With
        // m_nPressed at -1, the later release of the button is ignored.
        m_bDragging = false;
        plat::SetCursor(m_hOldCursor);
        m_nPressed = -1;
    }
    CWnd::OnCaptureChanged(other);
}

void CTableCtl::OnLButtonDblClk(plat::UINT, CPoint point) {
    // This does not set m_nPressed, so the release that follows a double click sends no further
    // click.
    const int item = Correlate(point);
    if (item >= 0)
        OnDoubleClick(item);
}

} // namespace hvc
