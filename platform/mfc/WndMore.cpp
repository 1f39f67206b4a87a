// CWnd: owner-drawn items reflected to their controls, data exchange,
// tooltips from OnToolHitTest, and the small dialog-item helpers.
#include <platform/mfc/AfxDlg.h>

#include <platform/base/Help.h>
#include <platform/gdi/Device.h>

#include <algorithm>

namespace plat {

// ---- owner-drawn items ----

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT lpDrawItemStruct) {
    // For a menu item hwndItem carries a menu handle, not a control's window, so such items skip
    // reflection and go to the default handling.
    if (lpDrawItemStruct && lpDrawItemStruct->CtlType != ODT_MENU &&
        ReflectLastMsg(lpDrawItemStruct->hwndItem))
        return;
    Default();
}

void CWnd::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
    // The message names the control only by id; a combo box's list asks
    // through the combo box, which has the id.
    if (lpMeasureItemStruct && lpMeasureItemStruct->CtlType != ODT_MENU)
        if (HWND control = ::plat::GetDlgItem(m_hWnd, nIDCtl); control && ReflectLastMsg(control))
            return;
    Default();
}

int CWnd::OnCompareItem(int, LPCOMPAREITEMSTRUCT lpCompareItemStruct) {
    LRESULT result = 0;
    // The control's own answer is the sort order, so it has to come back through result; a plain
    // handled flag would lose it.
    if (lpCompareItemStruct && ReflectLastMsg(lpCompareItemStruct->hwndItem, &result))
        return int(result);
    return int(Default());
}

void CWnd::OnDeleteItem(int, LPDELETEITEMSTRUCT lpDeleteItemStruct) {
    if (lpDeleteItemStruct && ReflectLastMsg(lpDeleteItemStruct->hwndItem))
        return;
    Default();
}

void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) {
    Default();
}

// ---- dialog items ----

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) {
    ::plat::CheckDlgButton(m_hWnd, nIDButton, nCheck);
}

UINT CWnd::IsDlgButtonChecked(int nIDButton) const {
    return ::plat::IsDlgButtonChecked(m_hWnd, nIDButton);
}

void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    ::plat::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton);
}

LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::plat::SendDlgItemMessage(m_hWnd, nID, message, wParam, lParam);
}

// Centres over the alternate owner, else over the window's owner, else on the screen. A child
// window ignores the argument and is centred in its parent.
void CWnd::CenterWindow(CWnd* pAlternateOwner) {
    HWND over = pAlternateOwner ? pAlternateOwner->m_hWnd : ::plat::GetWindow(m_hWnd, GW_OWNER);
    if (GetStyle() & WS_CHILD)
        over = ::plat::GetParent(m_hWnd);
    RECT area{0, 0, 0, 0};
    if (over && ::plat::IsWindow(over)) {
        ::plat::GetWindowRect(over, &area);
    } else {
        ScreenConfig screen = GetScreenConfig();
        area = RECT{0, 0, screen.width, screen.height};
    }
    RECT self{};
    GetWindowRect(&self);
    // With an area from 100 to 500 and a window 200 wide, x is 300 - 100 = 200. A window wider
    // than the area overhangs both sides equally.
    int x = (area.left + area.right) / 2 - (self.right - self.left) / 2;
    int y = (area.top + area.bottom) / 2 - (self.bottom - self.top) / 2;
    // Both rectangles are in screen coordinates, but a child is positioned in its parent's client
    // coordinates.
    if (GetStyle() & WS_CHILD) {
        POINT at{x, y};
        ::plat::ScreenToClient(over, &at);
        x = at.x;
        y = at.y;
    }
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::WinHelp(DWORD_PTR dwData, UINT nCmd) {
    if (CWinApp* app = AfxGetApp()) {
        app->WinHelp(dwData, nCmd);
        return;
    }
    ::plat::WinHelp(m_hWnd, "", nCmd, dwData);
}

// ---- data exchange ----

void CWnd::DoDataExchange(CDataExchange*) {}

// Runs DoDataExchange in the direction given by the flag: TRUE reads the controls into the
// members, FALSE fills the controls. Only a CUserException becomes FALSE; other exceptions pass
// through. Values already exchanged before the throw are not rolled back.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (CUserException* e) {
        // The user has been told and the control has the focus.
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

// ---- tooltips ----

namespace {

// One tip window per thread, shared by its CWnds and holding at most one tool at a time. A hit of
// -1 means no tool is registered, and then the contents of tool are stale and must not be used.
struct ToolTipState {
    HWND tip = nullptr;
    HWND owner = nullptr; // the window whose tool is in the tip
    INT_PTR hit = -1;
    TOOLINFO tool{};
};

ToolTipState& TipState() {
    thread_local ToolTipState state;
    return state;
}

bool IsMouseMessage(UINT message) {
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_NCMOUSEMOVE;
}

// Returns the thread's tip, making a new one if there is none or the old window has been
// destroyed. A new tip knows no tools, so owner and hit are reset to match.
HWND EnsureToolTip(HWND owner) {
    ToolTipState& st = TipState();
    if (st.tip && ::plat::IsWindow(st.tip))
        return st.tip;
    st.tip = ::plat::CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, "", WS_POPUP, 0, 0, 0, 0, owner, nullptr,
                                    nullptr, nullptr);
    st.owner = nullptr;
    st.hit = -1;
    return st.tip;
}

// The tip finds the tool to delete by the hwnd and uId in the saved copy, so this must run before
// st.tool is overwritten.
void DropTool(ToolTipState& st) {
    if (st.tip && st.owner && st.hit != -1)
        ::plat::SendMessage(st.tip, TTM_DELTOOL, 0, LPARAM(&st.tool));
    st.owner = nullptr;
    st.hit = -1;
}

} // namespace

HWND CWnd::GetToolTipWindow() {
    HWND tip = TipState().tip;
    return tip && ::plat::IsWindow(tip) ? tip : nullptr;
}

// Returns the previous setting. Turning tips off removes the tool only if it belongs to this
// window, since another window may be using the shared tip.
BOOL CWnd::EnableToolTips(BOOL bEnable) {
    const BOOL was = (m_nFlags & WF_TOOLTIPS) != 0;
    if (bEnable) {
        m_nFlags |= WF_TOOLTIPS;
        EnsureToolTip(m_hWnd);
    } else {
        m_nFlags &= ~WF_TOOLTIPS;
        if (TipState().owner == m_hWnd)
            DropTool(TipState());
    }
    return was;
}

// Treats each visible direct child as a tool and returns its control id, or -1 over the bare
// window or outside it. The point is in client coordinates. pTI may be null when only the id is
// wanted.
INT_PTR CWnd::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
    HWND child = ::plat::ChildWindowFromPointEx(m_hWnd, point, CWP_SKIPINVISIBLE);
    if (!child || child == m_hWnd)
        return -1;
    if (pTI) {
        pTI->cbSize = sizeof(TOOLINFO);
        pTI->uFlags = TTF_IDISHWND;
        pTI->hwnd = m_hWnd;
        pTI->uId = reinterpret_cast<uintptr_t>(child);
        // Makes the tip ask the window in hwnd for the text when it is about to show.
        pTI->lpszText = LPSTR_TEXTCALLBACK;
    }
    return ::plat::GetDlgCtrlID(child);
}

// Follows the mouse: finds the tool under it, swaps the registered tool if that changed, then
// relays the message so the tip can time its showing and hiding.
void CWnd::FilterToolTipMessage(MSG* pMsg) {
    if (!IsMouseMessage(pMsg->message))
        return;
    HWND tip = EnsureToolTip(m_hWnd);
    if (!tip)
        return;
    ToolTipState& st = TipState();
    POINT at{GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
    ::plat::MapWindowPoints(pMsg->hwnd, m_hWnd, &at, 1);
    TOOLINFO ti{};
    const INT_PTR hit = OnToolHitTest(CPoint(at.x, at.y), &ti);
    // The id alone is not enough: two children can share a control id, and another window can
    // return the same one. Comparing uId and the owner tells them apart.
    if (hit != st.hit || st.owner != m_hWnd || ti.uId != st.tool.uId) {
        DropTool(st);
        if (hit != -1) {
            // An OnToolHitTest override may leave hwnd unset, but the tip needs it to identify the
            // tool and to ask for its text.
            if (!ti.hwnd)
                ti.hwnd = m_hWnd;
            ti.cbSize = sizeof ti;
            ::plat::SendMessage(tip, TTM_ADDTOOL, 0, LPARAM(&ti));
            // Kept so that DropTool can later name this same tool to the tip.
            st.tool = ti;
            st.owner = m_hWnd;
            st.hit = hit;
        }
    }
    // The tip reads the position in the tool's window.
    MSG relayed = *pMsg;
    POINT inTool{GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
    // With TTF_IDISHWND the tool is a whole window and uId is its handle; otherwise it is an area
    // inside hwnd.
    HWND toolWindow = (st.tool.uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(st.tool.uId) : st.tool.hwnd;
    // With no tool registered the message is relayed unchanged.
    if (st.hit != -1 && toolWindow) {
        ::plat::MapWindowPoints(pMsg->hwnd, toolWindow, &inTool, 1);
        relayed.hwnd = toolWindow;
        relayed.lParam = MAKELPARAM(inTool.x, inTool.y);
    }
    ::plat::SendMessage(tip, TTM_RELAYEVENT, 0, LPARAM(&relayed));
}

} // namespace plat
