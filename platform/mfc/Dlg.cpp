// CDialog: templates found through the resource chain, the framework's
// dialog procedure, and the modal loop that offers messages to
// PreTranslateMessage before the dialog manager.
#include <platform/mfc/AfxDlg.h>

#include <platform/ui/Responder.h>

namespace plat {

// Turns a dialog template, named in the resources or held as bytes, into a DialogTemplateModel and
// opens a window from it. DoModal and the Create forms only load the model; RunModal and
// CreateModeless fill a DialogRequest and bracket the creation with AfxHookWindowCreate and
// AfxUnhookWindowCreate. WM_INITDIALOG then moves member data into the controls, and OnOK moves it
// back before the dialog ends. While m_hWnd is set, neither path starts a second window.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, &CDialog::HandleInitDialog)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

namespace {

// The modal loops' filter: the objects from the message's window up to the
// modal window may take the message first.
BOOL FrameworkModalFilter(HWND modal, MSG* msg) {
    return CWnd::WalkPreTranslateTree(modal, msg);
}

bool IsInputMessage(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

// The id or name a template is asked for by, for the responder.
void NameRequest(DialogRequest& request, LPCTSTR name) {
    // A null name leaves the request without id or name. A small integer posing as a pointer
    // becomes the id: MAKEINTRESOURCE(130) gives templateId 130, and it must not be read as a
    // string.
    if (!name)
        return;
    if (IS_INTRESOURCE(name))
        request.templateId = unsigned(uintptr_t(name));
    else
        request.templateName = name;
}

} // namespace

// Only the pointer is kept, so a string name must stay valid until the template is loaded. An
// integer name doubles as the help id.
CDialog::CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd) {
    if (IS_INTRESOURCE(lpszTemplateName))
        m_nIDHelp = UINT(uintptr_t(lpszTemplateName));
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCE(nIDTemplate)), m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

intptr_t CDialog::DialogProc(HWND, UINT, WPARAM, LPARAM) {
    // Everything reaches the object through its subclassed procedure.
    return FALSE;
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
    // A dialog with a procedure of its own (the common dialogs) sets
    // itself up there first.
    m_lInitDefault = Default();
    // Runs before OnInitDialog, so an override of OnSetFont sees the font before the controls are
    // filled. A dialog with no font set answers null and is skipped.
    if (HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)))
        OnSetFont(CFont::FromHandle(font));
    return OnInitDialog();
}

BOOL CDialog::OnInitDialog() {
    // A failed exchange here has told the user already; the dialog still
    // opens.
    UpdateData(FALSE);
    // TRUE lets the dialog manager give the focus to the default control; an override that sets
    // the focus itself returns FALSE.
    return TRUE;
}

void CDialog::OnSetFont(CFont*) {}

void CDialog::OnOK() {
    if (!UpdateData(TRUE))
        return; // the control with the bad value has the focus
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::EndDialog(int nResult) {
    if (m_hWnd)
        ::plat::EndDialog(m_hWnd, nResult);
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
    if (CWnd::PreTranslateMessage(pMsg))
        return TRUE;
    // Only keyboard and mouse messages go on to the dialog manager, and only after the base class
    // has declined them. Without a window there is nothing to translate for.
    if (!pMsg || !m_hWnd || !IsInputMessage(pMsg->message))
        return FALSE;
    return ::plat::IsDialogMessage(m_hWnd, pMsg);
}

// Picks the owner for a modal run: the given parent, else the main window. A handle whose window
// is already gone is dropped, leaving the dialog unowned.
HWND CDialog::PreModal() {
    CWnd* parent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    HWND owner = parent ? parent->GetSafeHwnd() : nullptr;
    if (owner && !::plat::IsWindow(owner))
        owner = nullptr;
    return owner;
}

INT_PTR CDialog::RunModal(const DialogTemplateModel& model, HINSTANCE hInst) {
    if (m_hWnd)
        return -1;
    DialogRequest request;
    request.instance = hInst;
    request.model = &model;
    request.owner = PreModal();
    request.proc = &CDialog::DialogProc;
    request.kind = int(ShownKind::Dialog);
    // A template from memory has no resource name, so the request carries only the model.
    if (!m_bModalIndirect)
        NameRequest(request, m_lpszTemplateName);
    // The previous filter is put back afterwards, so a dialog opened from within another modal
    // loop leaves the outer loop's filter in place.
    ModalMessageFilter outer = SetModalMessageFilter(&FrameworkModalFilter);
    AfxHookWindowCreate(this);
    INT_PTR result = RunModalDialog(request);
    AfxUnhookWindowCreate();
    SetModalMessageFilter(outer);
    // A handle that outlived its window would make the next RunModal answer -1, so it is detached
    // here.
    if (m_hWnd && !::plat::IsWindow(m_hWnd))
        Detach();
    return result;
}

// Answers -1 when no template can be loaded, which keeps failure apart from IDOK and IDCANCEL. The
// model is a local, but it outlives the whole modal run because RunModal returns only when the
// dialog is done.
INT_PTR CDialog::DoModal() {
    DialogTemplateModel model;
    if (m_bModalIndirect) {
        if (!ReadDialogTemplate(m_indirect.data(), m_indirect.size(), model))
            return -1;
        return RunModal(model, AfxGetResourceHandle());
    }
    if (!m_lpszTemplateName)
        return -1;
    HINSTANCE hInst = AfxFindResourceHandle(m_lpszTemplateName, ResourceType::Dialog);
    if (!hInst || !LoadDialogTemplate(hInst, m_lpszTemplateName, model))
        return -1;
    return RunModal(model, hInst);
}

BOOL CDialog::InitModalIndirect(const void* lpDialogTemplate, size_t size, CWnd* pParentWnd) {
    if (!lpDialogTemplate || size == 0)
        return FALSE;
    const auto* bytes = static_cast<const BYTE*>(lpDialogTemplate);
    // The bytes are copied, so the caller may release the template at once and DoModal may be
    // called more than once.
    m_indirect.assign(bytes, bytes + size);
    m_bModalIndirect = TRUE;
    m_pParentWnd = pParentWnd;
    return TRUE;
}

BOOL CDialog::CreateModeless(const DialogTemplateModel& model, HINSTANCE hInst, CWnd* pParentWnd) {
    if (m_hWnd)
        return FALSE;
    // A null parent keeps the one given earlier. Unlike PreModal, this path does not fall back to
    // the main window.
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    DialogRequest request;
    request.instance = hInst;
    request.model = &model;
    request.owner = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr;
    request.proc = &CDialog::DialogProc;
    AfxHookWindowCreate(this);
    HWND hWnd = CreateDialogFromModel(request);
    AfxUnhookWindowCreate();
    if (!hWnd) {
        if (m_hWnd && !::plat::IsWindow(m_hWnd))
            Detach();
        return FALSE;
    }
    // Success also requires that this object was attached to the very window that was created.
    return m_hWnd == hWnd;
}

BOOL CDialog::Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd) {
    m_lpszTemplateName = lpszTemplateName;
    DialogTemplateModel model;
    HINSTANCE hInst = AfxFindResourceHandle(lpszTemplateName, ResourceType::Dialog);
    if (!hInst || !LoadDialogTemplate(hInst, lpszTemplateName, model))
        return FALSE;
    return CreateModeless(model, hInst, pParentWnd);
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    m_nIDHelp = nIDTemplate;
    return Create(MAKEINTRESOURCE(nIDTemplate), pParentWnd);
}

BOOL CDialog::CreateIndirect(const void* lpDialogTemplate, size_t size, CWnd* pParentWnd) {
    DialogTemplateModel model;
    if (!lpDialogTemplate || !ReadDialogTemplate(lpDialogTemplate, size, model))
        return FALSE;
    return CreateModeless(model, AfxGetResourceHandle(), pParentWnd);
}

void CDialog::NextDlgCtrl() const {
    ::plat::SendMessage(m_hWnd, WM_NEXTDLGCTL, 0, 0);
}

void CDialog::PrevDlgCtrl() const {
    ::plat::SendMessage(m_hWnd, WM_NEXTDLGCTL, 1, 0);
}

// A last argument of 1 marks the first as a window handle; with 0, as in NextDlgCtrl and
// PrevDlgCtrl, the first is a direction instead.
void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
    if (pWndCtrl)
        ::plat::SendMessage(m_hWnd, WM_NEXTDLGCTL, WPARAM(pWndCtrl->m_hWnd), 1);
}

void CDialog::SetDefID(UINT nID) {
    ::plat::SendMessage(m_hWnd, DM_SETDEFID, nID, 0);
}

DWORD CDialog::GetDefID() const {
    // The low word holds the id and the high word a flag that one exists, so mask the value before
    // comparing it with an id.
    return DWORD(::plat::SendMessage(m_hWnd, DM_GETDEFID, 0, 0));
}

BOOL CDialog::MapDialogRect(LPRECT lpRect) const {
    return ::plat::MapDialogRect(m_hWnd, lpRect);
}

} // namespace plat
