// How the edit control maps its text to the window: the zoomed logical
// coordinates, the initial fit of the zoom, the scroll bars and painting
// through an off-screen bitmap.
#include <widgetry/MTEditCtrl.h>

#include "MathTextInternal.h"

#include <algorithm>
#include <climits>

#include <drawcore/drawcore.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/ScrollBar.h>
#include <platform/ui/Window.h>
#include <widgetry/HvcDC.h>

namespace hvc {

using plat::CPoint;
using plat::CRect;

// With these extents 100 logical units cover m_zoom pixels, so at zoom 150 logical 200 lands on
// pixel 300. The mapping mode has to come first, because GDI ignores extent changes in its
// fixed-scale modes.
void CMTEditCtrl::PrepareDC(plat::CDC& dc) const {
    dc.SetMapMode(plat::MM_ANISOTROPIC);
    dc.SetWindowOrg(0, 0);
    dc.SetWindowExt(100, 100);
    dc.SetViewportOrg(0, 0);
    dc.SetViewportExt(m_zoom, m_zoom);
}

// A DC passed in converts with whatever mapping it already has, so the caller must have run
// PrepareDC on it. Only the null case builds a client DC and applies the current zoom here.
CRect CMTEditCtrl::DevRectToLogRect(CRect rect, plat::CDC* dc) const {
    if (dc != nullptr) {
        dc->DPtoLP(&rect);
        return rect;
    }
    plat::CClientDC client(const_cast<CMTEditCtrl*>(this));
    PrepareDC(client);
    client.DPtoLP(&rect);
    return rect;
}

CRect CMTEditCtrl::LogRectToDevRect(CRect rect, plat::CDC* dc) const {
    if (dc != nullptr) {
        dc->LPtoDP(&rect);
        return rect;
    }
    plat::CClientDC client(const_cast<CMTEditCtrl*>(this));
    PrepareDC(client);
    client.LPtoDP(&rect);
    return rect;
}

// The point travels as a rectangle of zero size, so points and rectangles share one conversion and
// round alike.
CPoint CMTEditCtrl::DevPtToLogPt(CPoint point, plat::CDC* dc) const {
    CRect r(point.x, point.y, point.x, point.y);
    r = DevRectToLogRect(r, dc);
    return CPoint(r.left, r.top);
}

CPoint CMTEditCtrl::LogPtToDevPt(CPoint point, plat::CDC* dc) const {
    CRect r(point.x, point.y, point.x, point.y);
    r = LogRectToDevRect(r, dc);
    return CPoint(r.left, r.top);
}

// Turns a position in the text into one in the scrolled window, in logical units. The left bound
// is taken off too, so text that starts left of its origin still begins at the wanted x: with x
// 10, scroll 30 and left -5 the result is -15. A null point stands for m_textPos, and without a
// window both scroll positions count as 0.
hvs::tagGPOINT CMTEditCtrl::GetTextPosition(const hvs::tagGPOINT* point) const {
    const hvs::tagGPOINT p = point != nullptr ? *point : m_textPos;
    const double left = m_pMainText != nullptr ? m_pMainText->bounds.left : 0;
    const int h = m_hWnd != nullptr ? plat::GetScrollPos(m_hWnd, plat::SB_HORZ) : 0;
    const int v = m_hWnd != nullptr ? plat::GetScrollPos(m_hWnd, plat::SB_VERT) : 0;
    return {p.x - h - left, p.y - v};
}

// Only the stored position of an existing main text is moved on to its anchor. An explicit point
// comes back with just the scroll and left shift applied.
hvs::tagGPOINT CMTEditCtrl::GetTextAnchorPos(const hvs::tagGPOINT* point) const {
    const hvs::tagGPOINT p = GetTextPosition(point);
    if (point != nullptr || m_pMainText == nullptr)
        return p;
    return m_pMainText->GetAnchorPos(p, false);
}

// Zero and negative values are refused because m_zoom is a divisor in SetScrollBars. An unchanged
// zoom returns early, so it costs no layout and sends no notification; neither does a change while
// the current text is empty.
void CMTEditCtrl::SetZoom(int percent, bool notify) {
    if (percent <= 0 || percent == m_zoom)
        return;
    m_zoom = percent;
    if (m_pCurText != nullptr && m_pCurText->GetSize() > 0) {
        Relayout();
        if (notify)
            SendNotification(MTN_ATTRCHANGED);
    }
}

// Enlarges small text to suit the window and never acts when the fit factor is 1.3 or less. The DC
// must already carry the current zoom, since the client size is compared with the text in logical
// units.
void CMTEditCtrl::InitialFit(plat::CDC& dc) {
    if (m_pCurText == nullptr)
        return;
    const CRect h = m_pCurText->GetHitRect();
    // Both extents are divisors below.
    if (h.Width() == 0 || h.Height() == 0)
        return;
    CRect client;
    GetClientRect(&client);
    const CRect l = DevRectToLogRect(client, &dc);
    const double rx = double(l.Width()) / h.Width(), ry = double(l.Height()) / h.Height();
    // The smaller ratio decides, so the text fits both ways. A logical client of 400 by 300 and
    // text of 100 by 100 give 4 and 3, so f is 3 and zoom 100 becomes 270. Taking off 0.3 leaves
    // some room and makes the change start smoothly from a factor of 1.
    const double f = ry > rx ? rx : ry;
    if (f > 1.3) {
        const double zoom = std::min((f - 0.3) * m_zoom, 500.0);
        SetZoom(int(zoom), true);
    }
}

void CMTEditCtrl::SetScrollBars(plat::CDC&) {
    if (m_pMainText == nullptr)
        return;
    hvs::tagGRECT b = m_pMainText->GetBounds();
    // The box is shifted to start at y 0, so its bottom becomes the text height.
    b.bottom -= b.top;
    b.top = 0;
    CRect r(mtx::RoundInt(b.left), mtx::RoundInt(b.top), mtx::RoundInt(b.right), mtx::RoundInt(b.bottom));
    r = LogRectToDevRect(r, nullptr);
    CRect c;
    GetClientRect(&c);
    // Ten logical units in pixels: the bar appears slightly before the text touches the client
    // edge.
    const int margin = m_zoom / 10;
    auto set = [&](int bar, int edge, int clientEdge) {
        if (edge > clientEdge - margin) {
            // Edges are in pixels but the range is logical, hence the division by the zoom. Edge
            // 900, client 600 and zoom 200 give (300 + 50) * 100 / 200 = 175. The multiplication
            // is done in 64 bits and the result clamped to what the scroll bar can take.
            const long long range = (long long)(edge - clientEdge + 50) * 100 / m_zoom;
            plat::SetScrollRange(m_hWnd, bar, 0, int(std::clamp<long long>(range, 0, INT_MAX)), plat::TRUE);
            plat::ShowScrollBar(m_hWnd, bar, plat::TRUE);
        } else {
            plat::ShowScrollBar(m_hWnd, bar, plat::FALSE);
            // GetTextPosition reads the position even of a hidden bar, so it must go back to 0 or
            // the text would stay shifted with no bar to bring it back.
            plat::SetScrollPos(m_hWnd, bar, 0, plat::FALSE);
            plat::SetScrollRange(m_hWnd, bar, 0, 0, plat::FALSE);
        }
    };
    set(plat::SB_HORZ, r.right, c.right);
    set(plat::SB_VERT, r.bottom, c.bottom);
}

// The common end of all scrolling. The target is clamped to the bar's range, so callers may pass
// INT_MAX to mean the far end. The bounds and the caret are refreshed even when the position does
// not change.
void CMTEditCtrl::ScrollTo(int bar, int position) {
    int low = 0, high = 0;
    plat::GetScrollRange(m_hWnd, bar, &low, &high);
    position = std::clamp(position, low, high);
    const int old = plat::GetScrollPos(m_hWnd, bar);
    if (position != old) {
        // A lower position moves the content right or down: going from 100 to 40 at zoom 150
        // scrolls by 60 * 150 / 100 = 90 pixels.
        plat::SetScrollPos(m_hWnd, bar, position, plat::TRUE);
        // The scroll positions are logical; the window moves in pixels.
        const int pixels = int((long long)(old - position) * m_zoom / 100);
        if (bar == plat::SB_HORZ)
            plat::ScrollWindow(m_hWnd, pixels, 0, nullptr, nullptr);
        else
            plat::ScrollWindow(m_hWnd, 0, pixels, nullptr, nullptr);
    }
    if (m_pCurText != nullptr) {
        plat::CClientDC client(this);
        HvcDeviceDC dc(client.GetSafeHdc(), IMAGDC_WINDOW, 0, 0);
        m_pCurText->CalcBounds(dc, -1, -1);
    }
    MoveCaret(false);
    // One logical unit is then more than a pixel and the division above drops fractions, so the
    // whole window is repainted. No erase is asked for, as OnPaint fills its own background.
    if (m_zoom > 100)
        Invalidate(plat::FALSE);
}

// Zero means the start and -1 the far end; other values are steps from the current position. A
// step of exactly -1 therefore cannot be expressed.
void CMTEditCtrl::ScrollToHorzPos(int delta) {
    const int current = plat::GetScrollPos(m_hWnd, plat::SB_HORZ);
    const int target = delta == 0 ? 0
                       : delta == -1
                           ? INT_MAX
                           : int(std::clamp<long long>((long long)current + delta, INT_MIN, INT_MAX));
    ScrollTo(plat::SB_HORZ, target);
}

// Takes the same special values 0 and -1 as ScrollToHorzPos; the sum is formed in 64 bits so that
// a large step cannot overflow.
void CMTEditCtrl::ScrollToVertPos(int delta) {
    const int current = plat::GetScrollPos(m_hWnd, plat::SB_VERT);
    const int target = delta == 0 ? 0
                       : delta == -1
                           ? INT_MAX
                           : int(std::clamp<long long>((long long)current + delta, INT_MIN, INT_MAX));
    ScrollTo(plat::SB_VERT, target);
}

void CMTEditCtrl::OnHScroll(plat::UINT code, plat::UINT pos, plat::CScrollBar* bar) {
    if (code >= plat::SB_ENDSCROLL)
        return;
    CRect client;
    GetClientRect(&client);
    // Steps follow the client width: 600 pixels give 30 units for a line and 120 for a page.
    const int width = client.Width(), current = plat::GetScrollPos(m_hWnd, plat::SB_HORZ);
    int target = current;
    switch (code) {
    case plat::SB_LINELEFT:
        target = current - width / 20;
        break;
    case plat::SB_LINERIGHT:
        target = current + width / 20;
        break;
    case plat::SB_PAGELEFT:
        target = current - width / 5;
        break;
    case plat::SB_PAGERIGHT:
        target = current + width / 5;
        break;
    case plat::SB_LEFT:
        target = 0;
        break;
    case plat::SB_RIGHT:
        target = INT_MAX;
        break;
    default:
        target = int(pos);
        break; // thumb position and track
    }
    ScrollTo(plat::SB_HORZ, target);
    plat::CWnd::OnHScroll(code, pos, bar);
}

// Unlike the horizontal bar, the steps are fixed logical amounts, so a page of 100 moves 200
// pixels at zoom 200.
void CMTEditCtrl::OnVScroll(plat::UINT code, plat::UINT pos, plat::CScrollBar* bar) {
    if (code >= plat::SB_ENDSCROLL)
        return;
    const int current = plat::GetScrollPos(m_hWnd, plat::SB_VERT);
    int target = current;
    switch (code) {
    case plat::SB_LINEUP:
        target = current - 1;
        break;
    case plat::SB_LINEDOWN:
        target = current + 1;
        break;
    case plat::SB_PAGEUP:
        target = current - 100;
        break;
    case plat::SB_PAGEDOWN:
        target = current + 100;
        break;
    case plat::SB_TOP:
        target = 0;
        break;
    case plat::SB_BOTTOM:
        target = INT_MAX;
        break;
    default:
        target = int(pos);
        break;
    }
    ScrollTo(plat::SB_VERT, target);
    plat::CWnd::OnVScroll(code, pos, bar);
}

// True when the focus is on the parent or on a direct child of it, this control included. The
// selection thus stays visible while a sibling button has the focus.
bool CMTEditCtrl::FocusInDialog() const {
    const plat::HWND focus = plat::GetFocus();
    if (focus == nullptr)
        return false;
    const plat::HWND parent = plat::GetParent(m_hWnd);
    return focus == parent || plat::GetParent(focus) == parent;
}

void CMTEditCtrl::OnPaint() {
    // Constructed before the early return below, because it is what validates the update region;
    // otherwise WM_PAINT would keep coming.
    plat::CPaintDC paint(this);
    PrepareDC(paint);
    CRect clip;
    paint.GetClipBox(&clip);
    if (clip.IsRectEmpty() || m_pMainText == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    // A client grown since the bitmap was made gets a bitmap of its size.
    if (client.Width() > m_bitmapSize.cx || client.Height() > m_bitmapSize.cy)
        RemakeBitmap(paint);
    plat::CDC memory;
    memory.CreateCompatibleDC(&paint);
    // Both DCs need the same mapping, since the final BitBlt uses the same logical coordinates for
    // source and target.
    PrepareDC(memory);
    plat::CBitmap* old = memory.SelectObject(&m_bitmap);
    CRect fill = clip;
    // One extra unit on each side covers edge pixels that rounding between logical units and
    // pixels could leave unfilled.
    fill.InflateRect(1, 1);
    memory.FillSolidRect(&fill, plat::GetSysColor(plat::COLOR_WINDOW));
    {
        HvcDeviceDC dc(memory.GetSafeHdc(), IMAGDC_WINDOW, 0, 0);
        m_pMainText->DrawBackground(dc, GetTextPosition(nullptr));
    }
    // Sets the mapping again in case drawing through HvcDeviceDC changed it. The selection must go
    // in before the text, which it would otherwise cover.
    PrepareDC(memory);
    if (FocusInDialog())
        DrawSelection(memory);
    DrawMathText(memory);
    paint.BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memory, clip.left, clip.top,
                 plat::SRCCOPY);
    // The member bitmap has to leave the memory DC before that DC goes, so that it can be selected
    // again at the next paint.
    memory.SelectObject(old);
}

void CMTEditCtrl::DrawSelection(plat::CDC& dc) {
    if (m_pCurText == nullptr)
        return;
    const hvs::tagGPOINT position = GetTextPosition(nullptr);
    const hvs::tagGPOINT origin{m_pCurText->anchor.x + position.x, m_pCurText->anchor.y + position.y};
    const CMTXArray& t = *m_pCurText;
    int line = 0;
    CRect band;
    bool haveBand = false;
    for (INT_PTR i = 0; i < t.GetSize(); ++i) {
        if (i > 0 && t[i].kind == MTX_LINE) {
            ++line;
            haveBand = false;
        }
        if (!t[i].selected)
            continue;
        // The band is computed once per line, at its first selected element, and gives all boxes
        // of that line the same height.
        if (!haveBand) {
            band = t.GetLineBox(line, origin);
            band.bottom += 1;
            haveBand = true;
        }
        CRect box = t[i].GetHitTestRect(origin, nullptr);
        // Closes the gap to a selected neighbour: right edge 40 and next left 46 give 46. If the
        // neighbour starts the next line at 5, the maximum keeps 40.
        if (i + 1 < t.GetSize() && t[i + 1].selected)
            box.right = std::max<int>(box.right, t[i + 1].GetHitTestRect(origin, nullptr).left);
        box.top = band.top;
        box.bottom = band.bottom;
        dc.FillSolidRect(&box, plat::GetSysColor(plat::COLOR_HIGHLIGHT));
    }
}

void CMTEditCtrl::DrawMathText(plat::CDC& dc) {
    const int saved = dc.SaveDC();
    {
        HvcDeviceDC gdc(dc.GetSafeHdc(), IMAGDC_WINDOW, 0, 0);
        // The highlight colour is set on a copy, not on m_pMainText itself.
        CMTXArray copy = *m_pMainText;
        if (FocusInDialog())
            for (INT_PTR i = 0; i < copy.GetSize(); ++i)
                copy[i].SetColor(plat::GetSysColor(plat::COLOR_HIGHLIGHTTEXT), true, true);
        hvs::tagGMAT3 m{};
        gdc.GetCTM(m);
        // The doubled matrix and the halved viewport below cancel out: zoom 150 gives 75 / 100 * 2
        // = 1.5. Change one only together with the other.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c)
                m.m[r][c] *= 2;
        gdc.SetCTM(m, 3);
        gdc.SetMapMode(8);
        const POINT origin{0, 0}, window{100, 100}, viewport{m_zoom / 2, m_zoom / 2};
        gdc.SetWindow(&origin, &window);
        gdc.SetViewport(&origin, &viewport);
        CMTXArray::SetEditMode(true);
        copy.Draw(gdc, GetTextPosition(nullptr), false);
        copy.DrawSubBoxes(gdc, GetTextAnchorPos(nullptr),
                          plat::CSize(-plat::GetScrollPos(m_hWnd, plat::SB_HORZ),
                                      -plat::GetScrollPos(m_hWnd, plat::SB_VERT)),
                          false);
    }
    // Undoes the mapping set through gdc, whose block has ended by now.
    dc.RestoreDC(saved);
}

} // namespace hvc
