// Property sheets and pages as framework objects: each page is a dialog
// object whose window the sheet makes on its first activation; the sheet's
// notifications become the page's virtual functions.
#include <platform/mfc/AfxDlg.h>

namespace plat {

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

namespace {

// The sheet object a page window or sheet window belongs to, while a
// sheet runs.
thread_local CPropertySheet* t_sheetBeingMade = nullptr;

// Called by the sheet around a page's window: the page's object takes the
// window before its first message.
UINT PageCallback(HWND, UINT message, PROPSHEETPAGE* ppsp) {
    // Sheets call back at other moments too, but only creation needs the hook, and a page that
    // already has a window is left alone. The lParam read here is the object address that
    // Construct stored.
    if (message == PSPCB_CREATE && ppsp)
        if (auto* page = reinterpret_cast<CPropertyPage*>(ppsp->lParam); page && !page->m_hWnd)
            AfxHookWindowCreate(page);
    // For PSPCB_CREATE a nonzero answer lets the page be made; zero would refuse it.
    return 1;
}

} // namespace

// ---- CPropertyPage ----

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) : CDialog(nIDTemplate) {
    Construct(MAKEINTRESOURCE(nIDTemplate), nIDCaption);
}

CPropertyPage::CPropertyPage(LPCTSTR lpszTemplateName, UINT nIDCaption) : CDialog(lpszTemplateName) {
    Construct(lpszTemplateName, nIDCaption);
}

// Fills the structure that DoModal copies and AddPage passes on. hInstance stays null here, and
// DoModal looks the module up for its copies.
void CPropertyPage::Construct(LPCTSTR lpszTemplateName, UINT nIDCaption) {
    m_psp = PROPSHEETPAGE{};
    m_psp.dwSize = sizeof m_psp;
    m_psp.dwFlags = PSP_USECALLBACK;
    m_psp.pszTemplate = lpszTemplateName;
    m_psp.pfnDlgProc = &CPropertyPage::PageProc;
    // This is the only way back from the C structure to the object, so the page must stay at this
    // address while a sheet uses it.
    m_psp.lParam = LPARAM(this);
    m_psp.pfnCallback = &PageCallback;
    // Without a loaded caption the flag stays off and the sheet takes the title from the dialog
    // template. pszTitle points into m_strCaption, so the caption must not change while the
    // structure is in use.
    if (nIDCaption && m_strCaption.LoadString(nIDCaption)) {
        m_psp.pszTitle = m_strCaption;
        m_psp.dwFlags |= PSP_USETITLE;
    }
}

// Leaves all messages unhandled, because the page object hooked in PageCallback does the work.
intptr_t CPropertyPage::PageProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// Answers null when the parent window does not belong to a CPropertySheet object, so callers have
// to test the result.
CPropertySheet* CPropertyPage::GetParentSheet() const {
    CWnd* parent = CWnd::FromHandlePermanent(::plat::GetParent(m_hWnd));
    return parent && parent->IsKindOf(RUNTIME_CLASS(CPropertySheet)) ? static_cast<CPropertySheet*>(parent)
                                                                     : nullptr;
}

// The sheet keeps the changed state for each page window, hence m_hWnd goes along; the Apply
// button follows from it.
void CPropertyPage::SetModified(BOOL bChanged) {
    HWND sheet = ::plat::GetParent(m_hWnd);
    if (sheet)
        ::plat::SendMessage(sheet, bChanged ? PSM_CHANGED : PSM_UNCHANGED, WPARAM(m_hWnd), 0);
}

void CPropertyPage::CancelToClose() {
    if (HWND sheet = ::plat::GetParent(m_hWnd))
        ::plat::SendMessage(sheet, PSM_CANCELTOCLOSE, 0, 0);
}

// The sheet asks its pages in turn until one answers nonzero, so 0 means either that no page
// answered or that there is no sheet.
LRESULT CPropertyPage::QuerySiblings(WPARAM wParam, LPARAM lParam) {
    HWND sheet = ::plat::GetParent(m_hWnd);
    return sheet ? ::plat::SendMessage(sheet, PSM_QUERYSIBLINGS, wParam, lParam) : 0;
}

BOOL CPropertyPage::OnSetActive() {
    // The flag skips one needless transfer on the first showing; DoModal sets it again for each
    // run. Later activations copy the members to the controls.
    if (m_bFirstSetActive) {
        m_bFirstSetActive = FALSE;
        return TRUE; // OnInitDialog has just filled the controls
    }
    return UpdateData(FALSE);
}

BOOL CPropertyPage::OnKillActive() {
    // Copies the controls to the members. A failed check gives FALSE, which OnNotify turns into a
    // refusal to leave the page.
    return UpdateData(TRUE);
}

BOOL CPropertyPage::OnApply() {
    OnOK();
    return TRUE;
}

void CPropertyPage::OnReset() {
    OnCancel();
}

void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {}

BOOL CPropertyPage::OnQueryCancel() {
    return TRUE;
}

LRESULT CPropertyPage::OnWizardBack() {
    return 0;
}

LRESULT CPropertyPage::OnWizardNext() {
    return 0;
}

BOOL CPropertyPage::OnWizardFinish() {
    return TRUE;
}

BOOL CPropertyPage::PreTranslateMessage(MSG* pMsg) {
    // Names CWnd's version outright, so whatever CDialog would add is passed over for a page.
    return CWnd::PreTranslateMessage(pMsg);
}

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // Only messages from the parent window are the sheet's own; those from the page's controls
    // take the normal dialog route.
    if (!hdr || hdr->hwndFrom != ::plat::GetParent(m_hWnd))
        return CDialog::OnNotify(wParam, lParam, pResult);
    LRESULT result = 0;
    switch (hdr->code) {
    case PSN_SETACTIVE:
        // -1 makes the sheet pass over this page and try a neighbour.
        result = OnSetActive() ? 0 : -1;
        break;
    case PSN_KILLACTIVE:
        // The sense is reversed: the sheet reads TRUE as "do not leave", while the virtual
        // function returns TRUE for success. PSN_QUERYCANCEL below is reversed in the same way.
        result = OnKillActive() ? FALSE : TRUE;
        break;
    case PSN_APPLY:
        result = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
        if (result == PSNRET_NOERROR && reinterpret_cast<const PSHNOTIFY*>(hdr)->lParam)
            if (CPropertySheet* sheet = GetParentSheet(); sheet && !sheet->IsWizard())
                sheet->EndDialog(IDOK);
        break;
    case PSN_RESET:
        OnReset();
        break;
    case PSN_QUERYCANCEL:
        result = OnQueryCancel() ? FALSE : TRUE;
        break;
    case PSN_WIZBACK:
        // The page's number goes to the sheet as it is: 0 moves on, -1 stays, and another value
        // names the page to go to.
        result = OnWizardBack();
        break;
    case PSN_WIZNEXT:
        result = OnWizardNext();
        break;
    case PSN_WIZFINISH:
        // The last page's values are saved and checked as when it is left.
        result = OnKillActive() && OnWizardFinish() ? FALSE : TRUE;
        // OnWizardFinish is not reached when OnKillActive fails, and the sheet then stays open
        // with no answer recorded.
        if (!result)
            if (CPropertySheet* sheet = GetParentSheet())
                sheet->EndDialog(ID_WIZFINISH);
        break;
    case PSN_HELP:
        // Help is sent to the page as an ordinary command, so a handler for IDHELP serves the
        // button.
        SendMessage(WM_COMMAND, IDHELP);
        break;
    default:
        return CDialog::OnNotify(wParam, lParam, pResult);
    }
    if (pResult)
        *pResult = result;
    return TRUE;
}

// ---- CPropertySheet ----

CPropertySheet::CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage) {
    m_strCaption = pszCaption ? pszCaption : "";
    CommonConstruct(pParentWnd, iSelectPage);
}

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage) {
    m_strCaption.LoadString(nIDCaption);
    CommonConstruct(pParentWnd, iSelectPage);
}

void CPropertySheet::CommonConstruct(CWnd* pParentWnd, UINT iSelectPage) {
    m_psh = PROPSHEETHEADER{};
    m_psh.dwSize = sizeof m_psh;
    // PSH_PROPSHEETPAGE says that ppsp is an array of structures, not of handles; DoModal supplies
    // that array.
    m_psh.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK;
    m_psh.pfnCallback = &CPropertySheet::SheetCallback;
    m_pParentWnd = pParentWnd;
    m_nStartPage = iSelectPage;
}

void CPropertySheet::AddPage(CPropertyPage* pPage) {
    if (!pPage)
        AfxThrowInvalidArgException();
    // Only the pointer is kept and nothing here deletes it, so the caller must keep the page alive
    // as long as the sheet may use it.
    m_pages.push_back(pPage);
    if (m_hWnd) {
        HPROPSHEETPAGE handle = CreatePropertySheetPage(&pPage->m_psp);
        if (handle)
            SendMessage(PSM_ADDPAGE, 0, LPARAM(handle));
    }
}

void CPropertySheet::RemovePage(CPropertyPage* pPage) {
    // A page that is not in the sheet gives index -1, and the other overload then throws.
    RemovePage(GetPageIndex(pPage));
}

void CPropertySheet::RemovePage(int nPage) {
    if (nPage < 0 || nPage >= GetPageCount())
        AfxThrowInvalidArgException();
    // The control drops its page before the list does, while nPage still means the same page in
    // both.
    if (m_hWnd)
        SendMessage(PSM_REMOVEPAGE, WPARAM(nPage));
    m_pages.erase(m_pages.begin() + nPage);
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const {
    if (nPage < 0 || nPage >= GetPageCount())
        AfxThrowInvalidArgException();
    return m_pages[size_t(nPage)];
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage) const {
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i] == pPage)
            return int(i);
    return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const {
    // Before the sheet runs, the chosen start page counts as active, or null if that index is out
    // of range.
    if (!m_hWnd) {
        return m_nStartPage < m_pages.size() ? m_pages[m_nStartPage] : nullptr;
    }
    HWND current = reinterpret_cast<HWND>(SendMessage(PSM_GETCURRENTPAGEHWND));
    for (CPropertyPage* page : m_pages)
        if (page->m_hWnd && page->m_hWnd == current)
            return page;
    return nullptr;
}

int CPropertySheet::GetActiveIndex() const {
    return GetPageIndex(GetActivePage());
}

BOOL CPropertySheet::SetActivePage(int nPage) {
    // A bad index is answered with FALSE here, where GetPage and RemovePage throw. A page not in
    // the sheet arrives as -1 and fails the same way.
    if (nPage < 0 || nPage >= GetPageCount())
        return FALSE;
    if (!m_hWnd) {
        m_nStartPage = UINT(nPage);
        return TRUE;
    }
    return BOOL(SendMessage(PSM_SETCURSEL, WPARAM(nPage)));
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* pPage) {
    return SetActivePage(GetPageIndex(pPage));
}

void CPropertySheet::SetTitle(LPCTSTR lpszText, UINT nStyle) {
    m_strCaption = lpszText ? lpszText : "";
    if (nStyle & PSH_PROPTITLE)
        m_psh.dwFlags |= PSH_PROPTITLE;
    if (m_hWnd)
        SendMessage(PSM_SETTITLE, nStyle, LPARAM(m_strCaption.GetString()));
}

void CPropertySheet::SetWizardMode() {
    // The flag is read when the sheet is made, so this must be called before DoModal.
    m_psh.dwFlags |= PSH_WIZARD;
}

void CPropertySheet::SetWizardButtons(DWORD dwFlags) {
    // Nothing is remembered for later: without a window the call has no effect, so pages make it
    // once the sheet is up, for instance in OnSetActive.
    if (m_hWnd)
        SendMessage(PSM_SETWIZBUTTONS, 0, LPARAM(dwFlags));
}

void CPropertySheet::SetFinishText(LPCTSTR lpszText) {
    if (m_hWnd)
        SendMessage(PSM_SETFINISHTEXT, 0, LPARAM(lpszText));
}

BOOL CPropertySheet::PressButton(int nButton) {
    if (!m_hWnd)
        return FALSE;
    SendMessage(PSM_PRESSBUTTON, WPARAM(nButton));
    return TRUE;
}

void CPropertySheet::EndDialog(int nEndID) {
    // Only records the answer, which DoModal returns after PropertySheet comes back. Zero counts
    // as no answer.
    m_nEndResult = nEndID;
}

BOOL CPropertySheet::OnInitDialog() {
    return TRUE;
}

int CPropertySheet::SheetCallback(HWND hWnd, UINT message, LPARAM) {
    // The callback gets no pointer to the object, so the thread's variable supplies it. The object
    // takes the window before OnInitDialog so that an override can already use it.
    if (message == PSCB_INITIALIZED && t_sheetBeingMade && !t_sheetBeingMade->m_hWnd) {
        CPropertySheet* sheet = t_sheetBeingMade;
        sheet->SubclassWindow(hWnd);
        sheet->OnInitDialog();
    }
    return 0;
}

INT_PTR CPropertySheet::DoModal() {
    // A sheet that is already running, or one with no pages, is refused with -1.
    if (m_hWnd || m_pages.empty())
        return -1;
    // ppsp points into this vector, so it must live until PropertySheet returns. Working on copies
    // leaves each page's own hInstance null.
    std::vector<PROPSHEETPAGE> pages;
    for (CPropertyPage* page : m_pages) {
        page->m_bFirstSetActive = TRUE;
        PROPSHEETPAGE psp = page->m_psp;
        if (!psp.hInstance)
            psp.hInstance = AfxFindResourceHandle(psp.pszTemplate, ResourceType::Dialog);
        pages.push_back(psp);
    }
    m_psh.nPages = UINT(pages.size());
    m_psh.ppsp = pages.data();
    // A start index past the end falls back to the first page: with 3 pages, 5 becomes 0.
    m_psh.nStartPage = m_nStartPage < pages.size() ? m_nStartPage : 0;
    m_psh.pszCaption = m_strCaption;
    CWnd* parent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    m_psh.hwndParent = parent ? parent->GetSafeHwnd() : nullptr;
    m_psh.hInstance = AfxGetResourceHandle();
    m_nEndResult = 0;

    // The former values are put back afterwards, so a sheet opened from within another one does
    // not cut off the outer sheet's callback or filter.
    CPropertySheet* outer = t_sheetBeingMade;
    t_sheetBeingMade = this;
    ModalMessageFilter outerFilter = SetModalMessageFilter(&CPropertySheet::SheetFilter);
    const intptr_t answer = PropertySheet(&m_psh);
    SetModalMessageFilter(outerFilter);
    t_sheetBeingMade = outer;
    m_psh.ppsp = nullptr;
    // The window is gone but the object may still hold its handle. Unless it is cleared, the test
    // at the top would refuse the next run.
    if (m_hWnd && !::plat::IsWindow(m_hWnd))
        Detach();
    if (answer < 0)
        return -1;
    // A recorded answer such as ID_WIZFINISH goes before the plain yes or no of PropertySheet.
    if (m_nEndResult)
        return m_nEndResult;
    return answer ? IDOK : IDCANCEL;
}

BOOL CPropertySheet::SheetFilter(HWND modal, MSG* msg) {
    // Gives the page and sheet objects their PreTranslateMessage turn inside the sheet's own
    // message loop.
    return CWnd::WalkPreTranslateTree(modal, msg);
}

} // namespace plat
