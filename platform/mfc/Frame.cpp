// Frame windows: the window around a document's view, with its caption,
// menu and accelerators; commands go to the active view first; menu items
// ask their update handlers as their menu opens.
#include <platform/mfc/AfxDoc.h>

namespace plat {

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_SETFOCUS()
ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

namespace {

// A menu item's state set by its update handler.
class CMenuItemCmdUI : public CCmdUI {
public:
    // Items are addressed by position rather than by command id, so index must stay that item's
    // place in the menu while this object is in use.
    CMenuItemCmdUI(HMENU menu, UINT index) : m_menu(menu) { m_nIndex = index; }

    void Enable(BOOL bOn) override {
        // The base call records that a handler chose a state. CCmdUI::DoUpdate reads that record,
        // and without it would go on to apply its own default to the item.
        CCmdUI::Enable(bOn);
        ::plat::EnableMenuItem(m_menu, m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : MF_GRAYED));
    }
    // Any nonzero nCheck shows the same check mark, so a third state such as 2 looks like 1 in the
    // menu.
    void SetCheck(int nCheck) override {
        CCmdUI::SetCheck(nCheck);
        ::plat::CheckMenuItem(m_menu, m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
    }
    void SetRadio(BOOL bOn) override { SetCheck(bOn ? 1 : 0); }
    // ModifyMenu replaces the item's id along with its text, so m_nID is passed again to keep the
    // command attached. It must therefore be set before this is called.
    void SetText(LPCTSTR lpszText) override {
        ::plat::ModifyMenu(m_menu, m_nIndex, MF_BYPOSITION | MF_STRING, m_nID, lpszText);
    }

private:
    HMENU m_menu;
};

} // namespace

CFrameWnd::~CFrameWnd() {
    if (m_hAccelTable)
        DestroyAcceleratorTable(m_hAccelTable);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    // These two bits are frame options rather than window styles, so they are removed before the
    // window system sees them. LoadFrame still finds FWS_ADDTOTITLE because it tests its own
    // argument.
    cs.style &= ~(FWS_ADDTOTITLE | FWS_PREFIXTITLE);
    return CWnd::PreCreateWindow(cs);
}

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCTSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext) {
    // The title is kept apart from the window's caption because OnUpdateFrameTitle later rebuilds
    // the caption from it and the document's name.
    m_strTitle = lpszWindowName ? lpszWindowName : "";
    HMENU menu = nullptr;
    if (lpszMenuName) {
        HINSTANCE module = AfxFindResourceHandle(lpszMenuName, ResourceType::Menu);
        menu = module ? ::plat::LoadMenu(module, lpszMenuName) : nullptr;
    }
    m_pCreating = pContext;
    // The default rectangle leaves the placement to the window manager.
    const bool placed = rect.left != CW_USEDEFAULT;
    // Only rect.left decides whether the rectangle counts. With (10, 20, 310, 220) the window is
    // 300 by 200 at 10, 20; with rectDefault all four values become CW_USEDEFAULT. pContext
    // travels as the creation parameter and comes back in OnCreate, while this call is still
    // running.
    const BOOL ok = CreateEx(
        dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, placed ? rect.top : CW_USEDEFAULT,
        placed ? rect.right - rect.left : CW_USEDEFAULT, placed ? rect.bottom - rect.top : CW_USEDEFAULT,
        pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr, menu, pContext);
    m_pCreating = nullptr;
    // A window that got as far as owning the menu destroys it as it goes, so the handle is checked
    // before it is destroyed here.
    if (!ok && menu && ::plat::IsMenu(menu))
        ::plat::DestroyMenu(menu);
    return ok;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd,
                          CCreateContext* pContext) {
    m_nIDHelp = nIDResource;
    CString strings;
    strings.LoadString(nIDResource);
    // The string resource may hold several parts separated by newlines, and the first is the
    // title: "Editor\nDoc" gives "Editor". A string without a newline is used whole.
    const int newline = strings.Find('\n');
    const CString title = newline < 0 ? strings : strings.Left(newline);
    // The menu is optional. Its presence is looked up first so that Create gets a null name, not
    // the id of a missing resource.
    const BOOL hasMenu = AfxFindResourceHandle(MAKEINTRESOURCE(nIDResource), ResourceType::Menu) != nullptr;
    const BOOL ok = Create(nullptr, title, dwDefaultStyle, rectDefault, pParentWnd,
                           hasMenu ? MAKEINTRESOURCE(nIDResource) : nullptr, 0, pContext);
    // The frame's keys: the accelerator table of the same id, unless one was
    // given before.
    if (ok && !m_hAccelTable)
        if (HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCE(nIDResource), ResourceType::Accelerator))
            m_hAccelTable = LoadAccelerators(module, MAKEINTRESOURCE(nIDResource));
    // The window was created with the plain title, so the document's name is added here, once the
    // view made during creation can supply it.
    if (ok && (dwDefaultStyle & FWS_ADDTOTITLE))
        OnUpdateFrameTitle(TRUE);
    return ok;
}

// Builds the table from entries in memory. A table already present is never replaced, so a call
// before LoadFrame takes precedence over the resource, and one after a successful resource load
// returns FALSE.
BOOL CFrameWnd::LoadAccelTable(const ACCEL* entries, int count) {
    if (m_hAccelTable || !entries || count <= 0)
        return FALSE;
    m_hAccelTable = CreateAcceleratorTable(entries, count);
    return m_hAccelTable != nullptr;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    auto* context = lpCreateStruct ? static_cast<CCreateContext*>(lpCreateStruct->lpCreateParams) : nullptr;
    // Returning -1 makes the window system abandon the window, so a view that cannot be created
    // fails the whole frame.
    if (!OnCreateClient(lpCreateStruct, context))
        return -1;
    RecalcLayout();
    return 0;
}

// Having no context or no view class is a success: the frame simply starts without a view.
BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
    if (pContext && pContext->m_pNewViewClass && !CreateView(pContext))
        return FALSE;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID) {
    if (!pContext || !pContext->m_pNewViewClass)
        return nullptr;
    CObject* object = pContext->m_pNewViewClass->CreateObject();
    // The class is chosen at run time and need not be a view. An object of another kind is deleted
    // here, and deleting null is harmless when nothing was created.
    auto* view = dynamic_cast<CView*>(object);
    if (!view) {
        delete object;
        return nullptr;
    }
    CRect client;
    GetClientRect(&client);
    // A view whose window fails deletes itself as its window goes; one
    // that never got a window is deleted here.
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, this, nID, pContext)) {
        if (!view->GetSafeHwnd())
            delete view;
        return nullptr;
    }
    // The first view becomes active without an OnActivateView call; later ones leave the active
    // view as it is.
    if (!m_pViewActive)
        m_pViewActive = view;
    return view;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify) {
    CView* old = m_pViewActive;
    if (old == pViewNew)
        return;
    // The new view is stored before either view is told, so a handler that asks the frame for its
    // active view or document gets the new one. The old view hears first, and either pointer may
    // be null.
    m_pViewActive = pViewNew;
    if (bNotify) {
        if (old)
            old->OnActivateView(FALSE, pViewNew, old);
        if (pViewNew)
            pViewNew->OnActivateView(TRUE, pViewNew, old);
    }
}

CDocument* CFrameWnd::GetActiveDocument() {
    return m_pViewActive ? m_pViewActive->GetDocument() : nullptr;
}

void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL bMakeVisible) {
    // The views get their initial update before the frame is shown and the caption is rebuilt, so
    // the window appears with its contents in place.
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
    OnUpdateFrameTitle(TRUE);
    if (bMakeVisible)
        ActivateFrame();
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
    ShowWindow(nCmdShow == -1 ? SW_SHOW : nCmdShow);
    if (m_pViewActive && ::plat::IsWindow(m_pViewActive->m_hWnd))
        m_pViewActive->SetFocus();
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    CDocument* doc = GetActiveDocument();
    if (!bAddToTitle || !doc) {
        SetWindowText(m_strTitle);
        return;
    }
    // With the title "Editor" and a document called "Report" the caption reads "Editor - Report";
    // with an empty title it is just "Report".
    CString caption = doc->GetTitle();
    if (!m_strTitle.IsEmpty())
        caption = m_strTitle + " - " + caption;
    SetWindowText(caption);
}

void CFrameWnd::RecalcLayout(BOOL) {
    // The pane is found by its child id, not through m_pViewActive, so it fills the client area
    // whichever view is active. A frame without such a child has nothing to lay out.
    CWnd* pane = GetDlgItem(int(AFX_IDW_PANE_FIRST));
    if (!pane)
        return;
    CRect client;
    GetClientRect(&client);
    pane->MoveWindow(&client);
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd* pOldWnd) {
    // The frame passes the keyboard on to its view, so typing works after the frame itself
    // receives the focus.
    if (m_pViewActive && ::plat::IsWindow(m_pViewActive->m_hWnd))
        m_pViewActive->SetFocus();
    else
        CWnd::OnSetFocus(pOldWnd);
}

void CFrameWnd::OnClose() {
    if (CDocument* doc = GetActiveDocument()) {
        // The document can refuse, and the check comes before anything is torn down so that a
        // refusal leaves the frame untouched.
        if (!doc->CanCloseFrame(this))
            return;
        // The last frame of a document closes the document with it.
        BOOL others = FALSE;
        // If two frames show one document, closing the first finds a view whose parent frame is
        // the second, so just this window is destroyed and the document stays open.
        for (POSITION pos = doc->GetFirstViewPosition(); pos;)
            if (CView* view = doc->GetNextView(pos); view->GetParentFrame() != this)
                others = TRUE;
        if (!others) {
            doc->OnCloseDocument();
            return;
        }
    }
    DestroyWindow();
}

void CFrameWnd::PostNcDestroy() {
    delete this; // frames live on the heap with their windows
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg) {
    // The base class sees the message first, so a key it consumes never becomes an accelerator
    // command.
    if (CWnd::PreTranslateMessage(pMsg))
        return TRUE;
    if (pMsg && m_hAccelTable && pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST)
        return TranslateAccelerator(m_hWnd, m_hAccelTable, pMsg) ? TRUE : FALSE;
    return FALSE;
}

// Tries the active view, then the frame's own maps, then the application, stopping at the first
// that returns TRUE. Update requests and handler lookups take the same route, so a menu item
// reflects the target that would carry out its command.
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (m_pViewActive && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app ? app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo) : FALSE;
}

void CFrameWnd::OnInitMenuPopup(CMenu* pPopupMenu, UINT, BOOL bSysMenu) {
    if (bSysMenu || !pPopupMenu)
        return;
    const HMENU menu = pPopupMenu->m_hMenu;
    const int count = ::plat::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        const UINT id = ::plat::GetMenuItemID(menu, i);
        if (id == 0 || id == UINT(-1))
            continue; // a separator or a submenu
        // Each item gets a fresh object, so no state carries over from the item before. Passing
        // TRUE to DoUpdate grays an item whose command nobody on the route handles.
        CMenuItemCmdUI state(menu, UINT(i));
        state.m_nID = id;
        state.DoUpdate(this, TRUE);
    }
}

} // namespace plat
