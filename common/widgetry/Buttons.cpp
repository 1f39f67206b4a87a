// The attribute buttons: the 3-D frame, the drop-down arrow and what each
// button shows inside.
#include <widgetry/AttribButtons.h>

#include <algorithm>

#include <drawcore/drawcore.h>
#include <platform/gdi/Device.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Input.h>
#include <platform/ui/Metrics.h>
#include <platform/ui/Window.h>
#include <widgetry/HvcDC.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/Palettes.h>
#include <widgetry/widgetry.h>

#include "EditorHooks.h"

namespace hvc {
namespace {

// The style number that stands for no visible line. Both the line style button and the line sample
// button test for it before they draw and show a caption instead.
constexpr int kStyleInvisible = 5;

// A caption centred on one line in the content rectangle.
void DrawCaption(const plat::DRAWITEMSTRUCT* item, const char* text) {
    RECT r = item->rcItem;
    // Transparent mode lets the button face show between the letters. The earlier mode is put back
    // because the device context belongs to the caller and is used again.
    const int mode = plat::SetBkMode(item->hDC, plat::TRANSPARENT);
    plat::DrawText(item->hDC, text, -1, &r,
                   plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE | plat::DT_NOPREFIX);
    plat::SetBkMode(item->hDC, mode);
}

// FrameRect draws its border inside r, so the content rectangle can be passed as it is. The stock
// brush belongs to the system and is not deleted.
void Frame(plat::HDC dc, const RECT& r) {
    plat::FrameRect(dc, &r, static_cast<plat::HBRUSH>(plat::GetStockObject(plat::BLACK_BRUSH)));
}

} // namespace

// ---- the frame and the arrow ----

void C3DButton::DrawItem(plat::LPDRAWITEMSTRUCT item) {
    // Draws the edge, the face and the focus mark, then passes the content area to the derived
    // classes through item->rcItem. An unpressed 60 by 24 button at the origin goes from
    // (0,0,60,24) to (2,2,58,22) inside the edge, to (2,2,57,21) for the focus mark, and ends as
    // (4,4,55,19).
    plat::CRect r = item->rcItem;
    // BF_ADJUST makes DrawEdge shrink r to the interior, which the steps below rely on. BF_MIDDLE
    // fills that interior, so derived classes must draw after this call.
    const plat::UINT flags = plat::BF_RECT | plat::BF_MIDDLE | plat::BF_SOFT | plat::BF_ADJUST;
    if (item->itemState & plat::ODS_SELECTED) {
        plat::DrawEdge(item->hDC, &r, plat::EDGE_SUNKEN, flags);
        r.OffsetRect(1, 1);
    } else {
        plat::DrawEdge(item->hDC, &r, plat::EDGE_RAISED, flags);
    }
    // Gives up one column and one row so that the shifted rectangle of a pressed button still ends
    // inside the edge: 58 + 1 - 1 = 58.
    --r.right;
    --r.bottom;
    if (item->itemState & plat::ODS_FOCUS)
        plat::DrawFocusRect(item->hDC, &r);
    r.InflateRect(-2, -2);
    // The clip stays narrowed after the return, which keeps the derived classes' drawing off the
    // edge. It must follow DrawFocusRect, whose mark lies outside the new clip.
    plat::IntersectClipRect(item->hDC, r.left, r.top, r.right, r.bottom);
    item->rcItem = r;
}

// While the palette is open the button looks pressed: the selected bit is lent to the base call
// and the real state put back straight after. The base runs first because the arrow is placed in
// the content rectangle it leaves in rcItem.
void CDropButton::DrawItem(plat::LPDRAWITEMSTRUCT item) {
    const plat::UINT state = item->itemState;
    if (m_bDropped)
        item->itemState |= plat::ODS_SELECTED;
    C3DButton::DrawItem(item);
    item->itemState = state;
    const RECT& r = item->rcItem;
    plat::HGDIOBJ old = plat::SelectObject(item->hDC, plat::GetSysColorBrush(plat::COLOR_BTNTEXT));
    // The arrow is four rows of 7, 5, 3 and 1 pixels. For content (4,4,55,19), x is 47 and y is
    // (19 + 4 - 4) / 2 = 9, so it covers columns 47 to 53 and rows 9 to 12.
    const int x = r.right - 8;
    const int y = (r.bottom + r.top - 4) / 2;
    for (int row = 0; row < 4; ++row)
        plat::PatBlt(item->hDC, x + row, y + row, 7 - 2 * row, 1, plat::PATCOPY);
    plat::SelectObject(item->hDC, old);
    // Takes the arrow's strip off the content, so a derived button that fills rcItem does not
    // paint over the arrow.
    item->rcItem.right = r.right - 10;
}

// ---- opening the palette ----

BEGIN_MESSAGE_MAP(CDropButton, C3DButton)
ON_WM_LBUTTONDOWN()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

void CDropButton::OnLButtonDown(plat::UINT flags, plat::CPoint point) {
    C3DButton::OnLButtonDown(flags, point);
    DropDown();
}

void CDropButton::OnKeyDown(plat::UINT key, plat::UINT repeat, plat::UINT flags) {
    C3DButton::OnKeyDown(key, repeat, flags);
    if (int(key) == plat::VK_SPACE)
        DropDown();
}

// Runs the derived class's palette and notifies the parent only when that reports a new value. The
// palettes are modal and pump messages, so another press or key can arrive meanwhile; m_bDropped
// turns it away.
void CDropButton::DropDown() {
    if (m_bDropped)
        return;
    // A destructor does the cleanup on either outcome and on an exception. It also runs after
    // SendNotification, so m_bDropped is still set while the parent handles the message.
    struct Reset {
        CDropButton* button;
        ~Reset() {
            button->m_bDropped = 0;
            // The press that opened the palette ends here, not in a release
            // the palette took.
            if (plat::GetCapture() == button->m_hWnd)
                plat::ReleaseCapture();
            // The window may have been destroyed while the palette or the parent's handler ran, so
            // the handle is tested before the button is touched.
            if (button->m_hWnd != nullptr) {
                button->SetState(plat::FALSE);
                button->Invalidate(plat::TRUE);
            }
        }
    } reset{this};
    m_bDropped = 1;
    if (DoDropDown())
        SendNotification(int(kAttribChanged));
}

// Puts the palette below the button, or above it when the screen ends too soon. On a 1024 by 768
// screen, a 200 by 100 palette for a button with left 900, top 726 and bottom 750 would reach 1100
// and 850, so it moves to x = 824, y = 626.
void CDropButton::PositionDropDown(plat::CWnd* palette) {
    plat::CRect button, box;
    GetWindowRect(&button);
    palette->GetWindowRect(&box);
    const int cx = plat::GetSystemMetrics(plat::SM_CXSCREEN);
    const int cy = plat::GetSystemMetrics(plat::SM_CYSCREEN);
    int x = button.left;
    if (x + box.Width() > cx)
        x = cx - box.Width();
    int y = button.bottom;
    if (y + box.Height() > cy)
        y = button.top - box.Height();
    palette->SetWindowPos(nullptr, x, y, 0, 0, plat::SWP_NOSIZE | plat::SWP_NOZORDER);
}

// Nothing is sent without a window or a parent. SendMessage returns only after the parent has
// handled the message, so the header can live on the stack.
void CDropButton::SendNotification(int code) {
    plat::CWnd* parent = GetParent();
    if (parent == nullptr || m_hWnd == nullptr)
        return;
    plat::NMHDR hdr{};
    hdr.hwndFrom = m_hWnd;
    hdr.idFrom = plat::UINT_PTR(GetDlgCtrlID());
    hdr.code = plat::UINT(code);
    parent->SendMessage(plat::WM_NOTIFY, plat::WPARAM(hdr.idFrom), plat::LPARAM(&hdr));
}

// ---- the colour button ----

void CColorButton::Initialize(COLORREF colour, plat::DWORD parentId) {
    SetColor(colour);
    m_dwParentID = parentId;
}

void CColorButton::DrawItem(plat::LPDRAWITEMSTRUCT item) {
    CDropButton::DrawItem(item);
    const RECT& r = item->rcItem;
    HvcDeviceDC dc(item->hDC, IMAGDC_WINDOW, 0, 0);
    dc.SetFillColor(m_Color);
    dc.Rectangle(double(r.left), double(r.top), double(r.right - 1), double(r.bottom - 1));
}

// Returns true only when m_Color was set from the palette or the editor, which is what makes
// DropDown notify. m_bCustom is looked at only when the palette closed without IDOK.
bool CColorButton::DoDropDown() {
    CColorDlg palette(nullptr);
    palette.m_pButton = this;
    palette.m_Color = m_Color;
    if (palette.DoModal() == plat::IDOK) {
        m_Color = palette.m_Color;
        return true;
    }
    if (palette.m_bCustom) {
        // The editor works on a copy, so an edit that is not accepted leaves m_Color as it was.
        COLORREF colour = m_Color;
        if (RunColorEditor(colour)) {
            m_Color = colour;
            return true;
        }
    }
    return false;
}

// ---- the fill pattern button ----

void CFillPatternButton::Initialize(int pattern, CFillPatternTable& table, plat::DWORD parentId) {
    // The table is kept by address and must outlive the button.
    m_pTable = &table;
    m_dwParentID = parentId;
    SetPattern(pattern, false);
}

// Asks for the notification on each call, even if the number is unchanged or no redraw is wanted.
void CFillPatternButton::SetPattern(int pattern, bool redraw) {
    m_nPattern = pattern;
    if (redraw && m_hWnd != nullptr)
        Invalidate();
    SendNotification(int(kAttribChanged));
}

void CFillPatternButton::DrawItem(plat::LPDRAWITEMSTRUCT item) {
    CDropButton::DrawItem(item);
    if (m_pTable == nullptr)
        HVC_INTERNAL("FillPatternButton");
    if (m_nPattern == -1) {
        DrawCaption(item, "None");
        return;
    }
    plat::SetBkMode(item->hDC, plat::OPAQUE);
    DrawFillPattern(item->hDC, *m_pTable, m_nPattern, 0, 0xFFFFFF, item->rcItem);
    // Comes last so that the pattern cannot cover the border.
    Frame(item->hDC, item->rcItem);
}

bool CFillPatternButton::DoDropDown() {
    if (m_pTable == nullptr)
        HVC_INTERNAL("FillPatternButton");
    CFillPatternDlg palette(nullptr);
    palette.m_nPattern = m_nPattern;
    palette.m_pButton = this;
    palette.m_pTable = m_pTable;
    if (palette.DoModal() == plat::IDOK) {
        m_nPattern = palette.m_nPattern;
        return true;
    }
    if (!palette.m_bCustom)
        return false;
    // The sheet opens on the vector page for a vector pattern; an empty
    // table has nothing to show there.
    const CFillPatternTable& source = m_pTable->GetSize() > 0 ? *m_pTable : Globals().fillPatternTable;
    PATITEM item;
    source.Get(m_nPattern, item);
    const int page = item.GetType() == PAT_VECTOR ? 1 : 0;
    int pattern = m_nPattern;
    // The editor gets the button's own table even when the global one was used to choose the page.
    if (RunPatternEditor(pattern, *m_pTable, page)) {
        m_nPattern = pattern;
        return true;
    }
    return false;
}

// ---- the line style button ----

void CLineStyleButton::Initialize(int style, CLineStyleTable& table, plat::DWORD parentId) {
    m_pTable = &table;
    m_dwParentID = parentId;
    SetStyle(style, true);
}

void CLineStyleButton::SetStyle(int style, bool redraw) {
    m_nStyle = style;
    if (redraw && m_hWnd != nullptr)
        Invalidate();
    SendNotification(int(kAttribChanged));
}

void CLineStyleButton::DrawItem(plat::LPDRAWITEMSTRUCT item) {
    CDropButton::DrawItem(item);
    if (m_pTable == nullptr)
        HVC_INTERNAL("LineStyleButton");
    if (m_nStyle == kStyleInvisible) {
        DrawCaption(item, "Invisible");
        return;
    }
    plat::CRect r = item->rcItem;
    plat::FillRect(item->hDC, &r, plat::GetSysColorBrush(plat::COLOR_WINDOW));
    Frame(item->hDC, r);
    // Moves in one pixel on each side to keep the line sample off the frame just drawn.
    r.InflateRect(-1, -1);
    HvcWindowDC dc(m_hWnd, 0, 0);
    DrawLineStyle(dc, m_pTable->LTtoLS(m_nStyle), plat::GetSysColor(plat::COLOR_WINDOWTEXT), r, 0);
}

bool CLineStyleButton::DoDropDown() {
    if (m_pTable == nullptr)
        HVC_INTERNAL("LineStyleButton");
    CLineStyleDlg palette(nullptr);
    palette.m_nStyle = m_nStyle;
    palette.m_pButton = this;
    palette.m_pTable = m_pTable;
    if (palette.DoModal() == plat::IDOK) {
        m_nStyle = palette.m_nStyle;
        return true;
    }
    if (palette.m_bCustom) {
        int style = m_nStyle;
        if (RunLineStyleEditor(style, *m_pTable)) {
            m_nStyle = style;
            return true;
        }
    }
    return false;
}

// ---- the sample buttons ----

CFillButton::CFillButton() {
    InitFillBundle(m_Fill, 0, 0xFFFFFF, 2, -1, 1.0f);
}

// Copies the bundle but keeps only the address of the table, which must therefore outlive the
// button.
void CFillButton::SetFill(FILLBUNDLE& fill, CFillPatternTable& table) {
    m_Fill = fill;
    m_pTable = &table;
    if (m_hWnd != nullptr)
        Invalidate();
}

void CFillButton::SetColor(COLORREF colour, CFillPatternTable& table) {
    // Builds a whole new bundle, so the settings of an earlier SetFill are dropped along with its
    // colour.
    FILLBUNDLE fill;
    InitFillBundle(fill, colour, 0xFFFFFF, 2, -2, 1.0f);
    SetFill(fill, table);
}

// Calls the plain 3-D base, so no arrow strip is taken from the sample. A table must have been
// supplied through SetFill or SetColor before the first paint.
void CFillButton::DrawItem(plat::LPDRAWITEMSTRUCT item) {
    C3DButton::DrawItem(item);
    if (m_pTable == nullptr)
        HVC_INTERNAL("FillButton");
    DrawButtonFill(item, m_Fill, *m_pTable);
}

CLineButton::CLineButton() {
    InitLineBundle(m_Line, 0, 0, 0);
}

void CLineButton::SetLine(LINEBUNDLE& line, CLineStyleTable& table) {
    m_Line = line;
    m_pTable = &table;
    if (m_hWnd != nullptr)
        Invalidate();
}

void CLineButton::SetColor(COLORREF colour, CLineStyleTable& table) {
    LINEBUNDLE line;
    InitLineBundle(line, colour, 0, 0);
    SetLine(line, table);
}

void CLineButton::DrawItem(plat::LPDRAWITEMSTRUCT item) {
    C3DButton::DrawItem(item);
    if (m_pTable == nullptr)
        HVC_INTERNAL("LineButton");
    if (m_Line.style == kStyleInvisible) {
        DrawCaption(item, "Invisible");
        return;
    }
    DrawButtonLine(item, m_Line, *m_pTable);
}

CMarkerButton::CMarkerButton() {
    InitMarkerBundle(m_Marker, -1, 0, 200, 0);
}

// As with the other samples, the bundle is copied and the table is only referred to.
void CMarkerButton::SetMarker(MARKERBUNDLE& marker, CFontTable& table) {
    m_Marker = marker;
    m_pTable = &table;
    if (m_hWnd != nullptr)
        Invalidate();
}

void CMarkerButton::DrawItem(plat::LPDRAWITEMSTRUCT item) {
    C3DButton::DrawItem(item);
    if (m_pTable == nullptr)
        HVC_INTERNAL("MarkerButton");
    DrawButtonMarker(item, m_Marker, *m_pTable);
}

} // namespace hvc
