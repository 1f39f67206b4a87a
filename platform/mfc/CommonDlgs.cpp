// The common dialogs as framework objects: open and save with their
// notifications routed to virtual functions, print and page set-up, and the
// modeless find and replace.
#include <platform/mfc/AfxDlg.h>

#include <cstring>

namespace plat {

IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)
IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CPrintDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CPageSetupDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CFindReplaceDialog, CCommonDialog)

namespace {

// "Name|*.ext|...||" as the double-ended list the dialogs read.
CString FilterList(LPCTSTR lpszFilter) {
    // "Text|*.txt" becomes "Text", "*.txt" and an empty string, each ended by a zero byte. The
    // string therefore contains zeros and must be handled by its length.
    CString list(lpszFilter ? lpszFilter : "");
    list.Replace('|', '\0');
    if (list.IsEmpty() || list.str().back() != '\0')
        list += CString('\0', 1);
    list += CString('\0', 1);
    return list;
}

// Room for the paths of a multi-select answer.
constexpr size_t kMultiSelectBuffer = 64 * 1024;
constexpr size_t kSingleBuffer = 1024;

} // namespace

// ---- CCommonDialog ----

CCommonDialog::CCommonDialog(CWnd* pParentWnd) : CDialog(LPCTSTR(nullptr), pParentWnd) {}

// Falls back to the main window when no parent was given. A window that no longer exists yields
// null, so the dialog opens without an owner.
HWND CCommonDialog::OwnerOfDialog() const {
    CWnd* parent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    HWND owner = parent ? parent->GetSafeHwnd() : nullptr;
    return owner && ::plat::IsWindow(owner) ? owner : nullptr;
}

BOOL CCommonDialog::OnInitDialog() {
    UpdateData(FALSE);
    return BOOL(m_lInitDefault);
}

// Passes the message on instead of ending the dialog here, as the system's own dialog procedure
// has to gather the answer. If UpdateData fails, nothing is passed on and the dialog stays open.
void CCommonDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    Default();
}

void CCommonDialog::OnCancel() {
    Default();
}

// ---- CFileDialog ----

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_ofn{}, m_bOpenFileDialog(bOpenFileDialog) {
    // Filled with zeros and copied into up to one byte short of its size, so a long initial name
    // is cut but still terminated.
    m_fileBuffer.assign((dwFlags & OFN_ALLOWMULTISELECT) ? kMultiSelectBuffer : kSingleBuffer, '\0');
    if (lpszFileName)
        std::strncpy(m_fileBuffer.data(), lpszFileName, m_fileBuffer.size() - 1);
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.lpstrFile = m_fileBuffer.data();
    m_ofn.nMaxFile = DWORD(m_fileBuffer.size());
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = DWORD(sizeof m_szFileTitle);
    // The Explorer style and the hook are forced on whatever the caller passes, because the
    // notifications reach the object through FileHook.
    m_ofn.Flags = dwFlags | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING;
    m_ofn.lpfnHook = &CFileDialog::FileHook;
    // FileHook is a plain callback without an object, and this field is how it finds its way back.
    m_ofn.lCustData = LPARAM(this);
    m_ofn.hInstance = AfxGetResourceHandle();
    if (lpszDefExt) {
        // The structure stores only a pointer, so the text is kept in a member that lives as long
        // as the dialog object. The same goes for the filter.
        m_strDefExt = lpszDefExt;
        m_ofn.lpstrDefExt = m_strDefExt;
    }
    if (lpszFilter) {
        m_strFilter = FilterList(lpszFilter);
        m_ofn.lpstrFilter = m_strFilter;
    }
}

INT_PTR CFileDialog::DoModal() {
    // Owner, buffer and custom data are set anew for each run, so they match the object's present
    // state. A failure of the system dialog is reported as IDCANCEL, just like a cancel by the
    // user.
    m_ofn.hwndOwner = OwnerOfDialog();
    m_ofn.lpstrFile = m_fileBuffer.data();
    m_ofn.nMaxFile = DWORD(m_fileBuffer.size());
    m_ofn.lCustData = LPARAM(this);
    const BOOL ok = m_bOpenFileDialog ? GetOpenFileName(&m_ofn) : GetSaveFileName(&m_ofn);
    // The window is gone once the call returns, so the handle must not outlive it.
    m_hFileDialog = nullptr;
    return ok ? IDOK : IDCANCEL;
}

// Turns the dialog's WM_NOTIFY codes into calls of the virtual functions. Returning 0 leaves a
// message to the default handling.
uintptr_t CFileDialog::FileHook(HWND hDlg, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_NOTIFY)
        return 0;
    const auto* notify = reinterpret_cast<const OFNOTIFY*>(lParam);
    if (!notify || !notify->lpOFN)
        return 0;
    auto* self = reinterpret_cast<CFileDialog*>(notify->lpOFN->lCustData);
    if (!self)
        return 0;
    // With the Explorer style the hook receives a child window, and the actual dialog is its
    // parent.
    self->m_hFileDialog = ::plat::GetParent(hDlg);
    switch (notify->hdr.code) {
    case CDN_INITDONE:
        self->OnInitDone();
        return 0;
    case CDN_SELCHANGE:
        self->OnFileNameChange();
        return 0;
    case CDN_FOLDERCHANGE:
        self->OnFolderChange();
        return 0;
    case CDN_TYPECHANGE:
        self->OnTypeChange();
        return 0;
    // Refusing a file takes two steps: a nonzero message result to keep the dialog open, and a
    // nonzero return to say that the hook has set it.
    case CDN_FILEOK: {
        // A TRUE answer keeps the dialog open.
        if (!self->OnFileNameOK())
            return 0;
        ::plat::SetWindowLongPtr(hDlg, DWLP_MSGRESULT, 1);
        return 1;
    }
    default:
        return 0;
    }
}

// FALSE accepts the chosen name; an override returns TRUE to reject it.
BOOL CFileDialog::OnFileNameOK() {
    return FALSE;
}
void CFileDialog::OnInitDone() {}
void CFileDialog::OnFileNameChange() {}
void CFileDialog::OnFolderChange() {}
void CFileDialog::OnTypeChange() {}

CString CFileDialog::GetPathName() const {
    // In multi-select mode the buffer may start with the folder alone, so reading it as a plain
    // string would miss the file name. The first full path is returned instead.
    if (m_ofn.Flags & OFN_ALLOWMULTISELECT) {
        const std::vector<CString> paths = SelectedPaths();
        return paths.empty() ? CString() : paths.front();
    }
    return CString(m_ofn.lpstrFile);
}

// The name, extension, title and folder are all cut from GetPathName. "/home/a/notes.tar.gz" gives
// "notes.tar.gz", "gz", "notes.tar" and "/home/a", since the last slash and last dot decide.
CString CFileDialog::GetFileName() const {
    const CString path = GetPathName();
    const int slash = path.ReverseFind('/');
    return slash < 0 ? path : path.Mid(slash + 1);
}

CString CFileDialog::GetFileExt() const {
    const CString name = GetFileName();
    const int dot = name.ReverseFind('.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
    const CString name = GetFileName();
    const int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const {
    const CString path = GetPathName();
    const int slash = path.ReverseFind('/');
    return slash < 0 ? CString() : path.Left(slash);
}

// The answer is one path, or a folder followed by names, each ended by a
// zero byte and the list by a second one.
std::vector<CString> CFileDialog::SelectedPaths() const {
    std::vector<std::string> parts;
    const char* p = m_ofn.lpstrFile;
    const char* end = p + m_ofn.nMaxFile;
    // An empty part marks the end of the list. The end pointer bounds the walk if that mark is
    // absent, and a last part without its zero byte is dropped.
    while (p < end && *p) {
        const char* stop = static_cast<const char*>(std::memchr(p, '\0', size_t(end - p)));
        if (!stop)
            break;
        parts.emplace_back(p, stop);
        p = stop + 1;
    }
    std::vector<CString> paths;
    // A lone part is already a full path. With "/home/a", "x.txt" and "y.txt" the result is
    // "/home/a/x.txt" and "/home/a/y.txt"; with no parts it is empty.
    if (parts.size() == 1) {
        paths.emplace_back(parts[0]);
        return paths;
    }
    for (size_t i = 1; i < parts.size(); ++i)
        paths.emplace_back(parts[0] + "/" + parts[i]);
    return paths;
}

POSITION CFileDialog::GetStartPosition() const {
    // A position is the index of the next path, plus one.
    return SelectedPaths().empty() ? nullptr : reinterpret_cast<POSITION>(uintptr_t(1));
}

// Reads the list afresh on each call, so the buffer must not change during a walk. For two paths
// pos goes from 1 to 2 and then to null.
CString CFileDialog::GetNextPathName(POSITION& pos) const {
    const std::vector<CString> paths = SelectedPaths();
    // A null pos wraps to a huge index here, which is harmless because the test below rejects it
    // before use.
    const size_t index = size_t(reinterpret_cast<uintptr_t>(pos)) - 1;
    if (!pos || index >= paths.size()) {
        pos = nullptr;
        return CString();
    }
    pos = index + 1 < paths.size() ? reinterpret_cast<POSITION>(uintptr_t(index + 2)) : nullptr;
    return paths[index];
}

// ---- CPrintDialog ----

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_pd{} {
    m_pd.lStructSize = sizeof m_pd;
    // A device context is requested only for real printing, not for the set-up form.
    m_pd.Flags = dwFlags | (bPrintSetupOnly ? PD_PRINTSETUP : PD_RETURNDC);
    m_pd.nCopies = 1;
    m_pd.nMinPage = 1;
    // The page limits start as wide as the WORD fields allow; a caller that knows its page count
    // should narrow them before DoModal.
    m_pd.nMaxPage = 0xFFFF;
    m_pd.nFromPage = 1;
    m_pd.nToPage = 0xFFFF;
}

// The object owns the device context and both global handles. A caller that wants to keep one
// beyond the dialog must take it and clear the field first.
CPrintDialog::~CPrintDialog() {
    if (m_pd.hDC)
        ::plat::DeleteDC(m_pd.hDC);
    if (m_pd.hDevMode)
        GlobalFree(m_pd.hDevMode);
    if (m_pd.hDevNames)
        GlobalFree(m_pd.hDevNames);
}

INT_PTR CPrintDialog::DoModal() {
    m_pd.hwndOwner = OwnerOfDialog();
    // PrintDlg may store a new context in this field, so the one from an earlier run is deleted
    // first or it would leak.
    if (m_pd.hDC) {
        ::plat::DeleteDC(m_pd.hDC);
        m_pd.hDC = nullptr;
    }
    return PrintDlg(&m_pd) ? IDOK : IDCANCEL;
}

// Fetches the default printer's settings without showing a dialog, because of PD_RETURNDEFAULT.
BOOL CPrintDialog::GetDefaults() {
    if (m_pd.hDC) {
        ::plat::DeleteDC(m_pd.hDC);
        m_pd.hDC = nullptr;
    }
    const DWORD flags = m_pd.Flags;
    m_pd.Flags |= PD_RETURNDEFAULT | PD_RETURNDC;
    const BOOL ok = PrintDlg(&m_pd);
    // Puts back the caller's flags and adds what the call set, but leaves out the two bits forced
    // on here unless the caller had them already.
    m_pd.Flags = flags | (m_pd.Flags & ~(PD_RETURNDEFAULT | PD_RETURNDC));
    return ok;
}

// The new context replaces the old one and still belongs to the dialog, which deletes it later.
// Without a selected printer the result is null and an existing context is kept.
HDC CPrintDialog::CreatePrinterDC() {
    const std::string name = SelectedPrinterName();
    if (name.empty())
        return nullptr;
    if (m_pd.hDC)
        ::plat::DeleteDC(m_pd.hDC);
    m_pd.hDC = ::plat::CreateDC(nullptr, name.c_str(), nullptr, nullptr);
    return m_pd.hDC;
}

CString CPrintDialog::GetDeviceName() const {
    return CString(SelectedPrinterName());
}

// ---- CPageSetupDialog ----

CPageSetupDialog::CPageSetupDialog(DWORD dwFlags, CWnd* pParentWnd) : CCommonDialog(pParentWnd), m_psd{} {
    m_psd.lStructSize = sizeof m_psd;
    m_psd.Flags = dwFlags;
}

INT_PTR CPageSetupDialog::DoModal() {
    m_psd.hwndOwner = OwnerOfDialog();
    return PageSetupDlg(&m_psd) ? IDOK : IDCANCEL;
}

// Either pointer may be null when that rectangle is not wanted.
void CPageSetupDialog::GetMargins(LPRECT lpRectMargins, LPRECT lpRectMinMargins) const {
    if (lpRectMargins)
        *lpRectMargins = m_psd.rtMargin;
    if (lpRectMinMargins)
        *lpRectMinMargins = m_psd.rtMinMargin;
}

// ---- CFindReplaceDialog ----

CFindReplaceDialog::CFindReplaceDialog() : m_fr{} {
    m_fr.lStructSize = sizeof m_fr;
    // The structure points at buffers inside this object, so the object must outlive the modeless
    // dialog that uses them.
    m_fr.lpstrFindWhat = m_szFindWhat;
    m_fr.wFindWhatLen = WORD(sizeof m_szFindWhat);
    m_fr.lpstrReplaceWith = m_szReplaceWith;
    m_fr.wReplaceWithLen = WORD(sizeof m_szReplaceWith);
    m_fr.lCustData = LPARAM(this);
}

BOOL CFindReplaceDialog::Create(BOOL bFindDialogOnly, LPCTSTR lpszFindWhat, LPCTSTR lpszReplaceWith,
                                DWORD dwFlags, CWnd* pParentWnd) {
    // One object serves one window at a time.
    if (m_hWnd)
        return FALSE;
    m_pParentWnd = pParentWnd;
    m_fr.Flags = dwFlags;
    m_fr.hwndOwner = OwnerOfDialog();
    m_fr.lCustData = LPARAM(this);
    std::strncpy(m_szFindWhat, lpszFindWhat ? lpszFindWhat : "", sizeof m_szFindWhat - 1);
    std::strncpy(m_szReplaceWith, lpszReplaceWith ? lpszReplaceWith : "", sizeof m_szReplaceWith - 1);
    // The system call creates the window itself, so the hook is needed to attach it to this object
    // while it is being created.
    AfxHookWindowCreate(this);
    HWND hWnd = bFindDialogOnly ? FindText(&m_fr) : ReplaceText(&m_fr);
    AfxUnhookWindowCreate();
    // Succeeds only if the hook attached the very window that the call returned.
    return hWnd && m_hWnd == hWnd;
}

// Gets the dialog object from the lParam of a find-replace message, through the custom data that
// Create stored. It must be used only with that message.
CFindReplaceDialog* CFindReplaceDialog::GetNotifier(LPARAM lParam) {
    const auto* fr = reinterpret_cast<const FINDREPLACE*>(lParam);
    return fr ? reinterpret_cast<CFindReplaceDialog*>(fr->lCustData) : nullptr;
}

// Registered once, on first use. The owner compares incoming messages with this value to recognise
// the dialog's requests.
UINT CFindReplaceDialog::GetFindReplaceMessage() {
    static const UINT message = RegisterWindowMessage(FINDMSGSTRING);
    return message;
}

// The object deletes itself with its window, so it must be made with new and not be touched after
// the window is destroyed.
void CFindReplaceDialog::PostNcDestroy() {
    delete this;
}

} // namespace plat
