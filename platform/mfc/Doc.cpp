// Documents and document templates: titles and paths, the modified flag,
// saving through the save dialog, and the template that makes a document
// with its frame and view.
#include <platform/mfc/AfxDoc.h>

#include <algorithm>

namespace plat {

// Keeps a document tied to its views, its file and the template that made it. A template creates
// the document first, then the frame, which receives document and view class through a
// CCreateContext, and only then loads or initialises the contents. Views and documents are held as
// plain pointers with a back pointer on the other side, so the add and remove methods must keep
// both ends in step. m_bAutoDelete decides whether a document deletes itself with its last view,
// and it is switched off around steps where that would come too early.
IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
ON_COMMAND(ID_FILE_CLOSE, &CDocument::OnFileClose)
ON_COMMAND(ID_FILE_SAVE, &CDocument::OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, &CDocument::OnFileSaveAs)
END_MESSAGE_MAP()

namespace {

// The file-name part of a path.
CString FileNameOf(const CString& path) {
    // For "/docs/a.txt" the last slash is at 5, so the name starts at 6: "a.txt". A path without a
    // slash is returned whole.
    const int slash = path.ReverseFind('/');
    return slash < 0 ? path : path.Mid(slash + 1);
}

// The save dialog's filter from the template's strings, then "All Files".
CString SaveFilter(CDocTemplate* pTemplate, CString& defExt) {
    CString filter;
    CString name, ext;
    // Both strings are needed for an entry of the template's own. A name "Text" with extension
    // ".txt" gives "Text|*.txt|All Files (*.*)|*.*||", and defExt becomes "txt" because the dialog
    // wants it without the dot.
    if (pTemplate && pTemplate->GetDocString(name, CDocTemplate::filterName) &&
        pTemplate->GetDocString(ext, CDocTemplate::filterExt)) {
        filter = name + "|*" + ext + "|";
        defExt = ext.GetLength() > 1 && ext[0] == '.' ? ext.Mid(1) : ext;
    }
    filter += "All Files (*.*)|*.*||";
    return filter;
}

} // namespace

// ---- CDocument ----

CDocument::~CDocument() {
    // Takes the document off the template's list, which would otherwise hold a dangling pointer.
    // The template's destructor clears m_pDocTemplate first to skip this.
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR lpszTitle) {
    m_strTitle = lpszTitle ? lpszTitle : "";
    for (CView* view : m_viewList)
        if (CFrameWnd* frame = view->GetParentFrame())
            frame->OnUpdateFrameTitle(TRUE);
}

// Also replaces the title with the file-name part, so a title set earlier is lost. A null path
// empties both and adds nothing to the recent files.
void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU) {
    m_strPathName = lpszPathName ? lpszPathName : "";
    SetTitle(FileNameOf(m_strPathName));
    if (bAddToMRU && !m_strPathName.IsEmpty())
        if (CWinApp* app = AfxGetApp())
            app->AddToRecentFileList(m_strPathName);
}

void CDocument::AddView(CView* pView) {
    if (!pView || std::find(m_viewList.begin(), m_viewList.end(), pView) != m_viewList.end())
        return;
    m_viewList.push_back(pView);
    pView->m_pDocument = this;
}

// May delete the document: when the last view goes and m_bAutoDelete is set, the caller must not
// touch it afterwards. The view's back pointer is cleared before that. An unknown or null view is
// ignored.
void CDocument::RemoveView(CView* pView) {
    auto it = std::find(m_viewList.begin(), m_viewList.end(), pView);
    if (it == m_viewList.end())
        return;
    m_viewList.erase(it);
    pView->m_pDocument = nullptr;
    if (m_viewList.empty() && m_bAutoDelete)
        delete this;
}

POSITION CDocument::GetFirstViewPosition() const {
    // A position is the index plus one, cast to a pointer, so that index 0 differs from the null
    // that means the end.
    return m_viewList.empty() ? nullptr : reinterpret_cast<POSITION>(uintptr_t(1));
}

CView* CDocument::GetNextView(POSITION& rPosition) const {
    // With three views, position 1 gives index 0 and moves on to 2; position 3 gives index 2, the
    // last, and becomes null. A null position wraps the index to a huge value, but the test below
    // catches it before use. Positions are indexes, so adding or removing views during a walk
    // shifts what they name.
    const size_t index = size_t(reinterpret_cast<uintptr_t>(rPosition)) - 1;
    if (!rPosition || index >= m_viewList.size()) {
        rPosition = nullptr;
        return nullptr;
    }
    rPosition = index + 1 < m_viewList.size() ? reinterpret_cast<POSITION>(uintptr_t(index + 2)) : nullptr;
    return m_viewList[index];
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint) {
    // Walks a copy, so an OnUpdate that adds or removes views does not invalidate the loop. A null
    // sender updates every view.
    for (CView* view : std::vector<CView*>(m_viewList))
        if (view != pSender)
            view->OnUpdate(pSender, lHint, pHint);
}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    // With no path, the next save asks for a name.
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCTSTR lpszPathName) {
    CFile file;
    CFileException error;
    // The file is opened before DeleteContents, so a path that cannot be opened leaves the present
    // contents alone.
    if (!file.Open(lpszPathName, CFile::modeRead | CFile::shareDenyWrite, &error)) {
        AfxMessageBox(CString("Cannot open ") + (lpszPathName ? lpszPathName : "") + ".", MB_ICONEXCLAMATION);
        return FALSE;
    }
    DeleteContents();
    try {
        CArchive ar(&file, CArchive::load);
        Serialize(ar);
        ar.Close();
    } catch (CException* e) {
        // A load that fails halfway leaves partial data behind, so it is cleared again.
        DeleteContents();
        AfxReportDispatchException(e, nullptr);
        e->Delete();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR lpszPathName) {
    CFile file;
    CFileException error;
    // Create plus write-only makes CFile write a replacement, which takes the old file's place
    // only when Close commits it.
    if (!file.Open(lpszPathName, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, &error)) {
        AfxReportDispatchException(&error, nullptr);
        return FALSE;
    }
    try {
        CArchive ar(&file, CArchive::store);
        Serialize(ar);
        ar.Close();
        // Closed inside the try because the commit can fail too; the modified flag is cleared only
        // once it has succeeded.
        file.Close();
    } catch (CException* e) {
        // The earlier file stays as it was.
        file.Abort();
        AfxReportDispatchException(e, nullptr);
        e->Delete();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument() {
    const BOOL autoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE; // the last view going must not delete it yet
    // The frames are collected first, each once even when it holds several views, because
    // destroying one can change m_viewList.
    std::vector<CFrameWnd*> frames;
    for (CView* view : m_viewList)
        if (CFrameWnd* frame = view->GetParentFrame();
            frame && std::find(frames.begin(), frames.end(), frame) == frames.end())
            frames.push_back(frame);
    for (CFrameWnd* frame : frames)
        frame->DestroyWindow();
    m_bAutoDelete = autoDelete;
    DeleteContents();
    // The saved flag decides whether the object survives; callers must treat the document as gone
    // after this call.
    if (m_bAutoDelete)
        delete this;
}

void CDocument::DeleteContents() {}

void CDocument::Serialize(CArchive&) {}

// Saves under the given path, or asks for one when it is null or empty. Answers FALSE when the
// user cancels or writing fails, and then path and title stay as they were.
BOOL CDocument::DoSave(LPCTSTR lpszPathName, BOOL bReplace) {
    CString newName = lpszPathName ? lpszPathName : "";
    if (newName.IsEmpty()) {
        CString defExt;
        const CString filter = SaveFilter(m_pDocTemplate, defExt);
        newName = m_strPathName;
        // An unnamed document is offered under its title: "Untitled1" with default extension "txt"
        // becomes "Untitled1.txt". A title that already has a dot is left as it is.
        if (bReplace && newName.IsEmpty()) {
            newName = m_strTitle;
            if (!defExt.IsEmpty() && newName.Find('.') < 0)
                newName += "." + defExt;
        }
        CFileDialog dialog(FALSE, defExt.IsEmpty() ? nullptr : defExt.GetString(), newName,
                           OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, filter);
        if (dialog.DoModal() != IDOK)
            return FALSE;
        newName = dialog.GetPathName();
    }
    if (!OnSaveDocument(newName))
        return FALSE;
    // Without bReplace the document keeps its old path and title, as when saving a copy.
    if (bReplace)
        SetPathName(newName);
    return TRUE;
}

BOOL CDocument::DoFileSave() {
    return DoSave(m_strPathName.IsEmpty() ? nullptr : m_strPathName.GetString());
}

// TRUE means the caller may go on and close. Answering No discards nothing here, it only lets the
// caller proceed; Yes proceeds only if the save succeeds, so cancelling the save dialog also stops
// the close.
BOOL CDocument::SaveModified() {
    if (!IsModified())
        return TRUE;
    CString name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
    const CString prompt = "Save changes to " + name + "?";
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        return DoFileSave();
    default:
        return TRUE;
    }
}

BOOL CDocument::CanCloseFrame(CFrameWnd* pFrame) {
    // Another frame still showing the document keeps it.
    for (CView* view : m_viewList)
        if (view->GetParentFrame() != pFrame)
            return TRUE;
    return SaveModified();
}

// Offers the command to the document's own handlers first, then to its template.
BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocTemplate ? m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo) : FALSE;
}

void CDocument::OnFileClose() {
    if (!SaveModified())
        return;
    OnCloseDocument();
}

void CDocument::OnFileSave() {
    DoFileSave();
}

void CDocument::OnFileSaveAs() {
    // The null path forces the save dialog even when the document has a file.
    DoSave(nullptr);
}

// ---- CPrintInfo ----

CPrintInfo::CPrintInfo()
    : m_pPD(new CPrintDialog(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOSELECTION)) {
    SetMinPage(1);
    SetMaxPage(0xFFFF);
    m_pPD->m_pd.nFromPage = 1;
    m_pPD->m_pd.nToPage = 0xFFFF;
}

CPrintInfo::~CPrintInfo() {
    // The print dialog object made in the constructor is owned here.
    delete m_pPD;
}

UINT CPrintInfo::GetFromPage() const {
    // The page numbers in the dialog count only when the user chose a page range; otherwise the
    // whole span from GetMinPage to GetMaxPage applies.
    return (m_pPD->m_pd.Flags & PD_PAGENUMS) ? m_pPD->m_pd.nFromPage : GetMinPage();
}

UINT CPrintInfo::GetToPage() const {
    return (m_pPD->m_pd.Flags & PD_PAGENUMS) ? m_pPD->m_pd.nToPage : GetMaxPage();
}

// ---- CDocTemplate ----

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass),
      m_pViewClass(pViewClass) {
    m_strDocStrings.LoadString(nIDResource);
}

CDocTemplate::~CDocTemplate() {
    // Closes and deletes the documents still listed. The template pointer is cleared so their
    // destructors do not call back into this object, and m_bAutoDelete is off so that
    // OnCloseDocument leaves the delete to the line below it.
    for (CDocument* doc : std::vector<CDocument*>(m_docList)) {
        doc->m_pDocTemplate = nullptr;
        doc->m_bAutoDelete = FALSE;
        doc->OnCloseDocument();
        delete doc;
    }
}

// Picks one field of the newline-separated resource string, counted from 0. In "A\nB\nC", index 1
// starts at 2 and ends at 3, giving "B"; index 2 has no closing newline and takes the rest; index
// 3 does not exist. A missing and an empty field both answer FALSE.
BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const {
    int start = 0;
    for (int part = 0; part < int(index); ++part) {
        const int next = m_strDocStrings.Find('\n', start);
        if (next < 0) {
            rString.Empty();
            return FALSE;
        }
        start = next + 1;
    }
    const int end = m_strDocStrings.Find('\n', start);
    rString = end < 0 ? m_strDocStrings.Mid(start) : m_strDocStrings.Mid(start, end - start);
    return !rString.IsEmpty();
}

CDocument* CDocTemplate::CreateNewDocument() {
    if (!m_pDocClass)
        return nullptr;
    CObject* object = m_pDocClass->CreateObject();
    auto* doc = dynamic_cast<CDocument*>(object);
    // A class that does not derive from CDocument is refused, and the object just made is freed.
    if (!doc) {
        delete object;
        return nullptr;
    }
    AddDocument(doc);
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd*) {
    if (!m_pFrameClass)
        return nullptr;
    CObject* object = m_pFrameClass->CreateObject();
    auto* frame = dynamic_cast<CFrameWnd*>(object);
    if (!frame) {
        delete object;
        return nullptr;
    }
    CCreateContext context;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) {
        // A frame whose window never came is not deleted by its window.
        if (!frame->GetSafeHwnd())
            delete frame;
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible) {
    if (pFrame)
        pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

void CDocTemplate::SetDefaultTitle(CDocument* pDocument) {
    CString title;
    if (!GetDocString(title, docName))
        title = "Untitled";
    CString numbered;
    // The counter goes up before use and belongs to the template, so its first documents are
    // "Untitled1" and "Untitled2" when it has no docName string.
    numbered.Format("%s%u", title.GetString(), ++m_nUntitledCount);
    pDocument->SetTitle(numbered);
}

void CDocTemplate::AddDocument(CDocument* pDoc) {
    if (!pDoc)
        return;
    pDoc->m_pDocTemplate = this;
    if (std::find(m_docList.begin(), m_docList.end(), pDoc) == m_docList.end())
        m_docList.push_back(pDoc);
}

void CDocTemplate::RemoveDocument(CDocument* pDoc) {
    // Compares pointers only, so it can be called from the document's destructor. A document that
    // has since moved to another template keeps its new back pointer.
    m_docList.erase(std::remove(m_docList.begin(), m_docList.end(), pDoc), m_docList.end());
    if (pDoc && pDoc->m_pDocTemplate == this)
        pDoc->m_pDocTemplate = nullptr;
}

POSITION CDocTemplate::GetFirstDocPosition() const {
    return m_docList.empty() ? nullptr : reinterpret_cast<POSITION>(uintptr_t(1));
}

CDocument* CDocTemplate::GetNextDoc(POSITION& rPos) const {
    const size_t index = size_t(reinterpret_cast<uintptr_t>(rPos)) - 1;
    if (!rPos || index >= m_docList.size()) {
        rPos = nullptr;
        return nullptr;
    }
    rPos = index + 1 < m_docList.size() ? reinterpret_cast<POSITION>(uintptr_t(index + 2)) : nullptr;
    return m_docList[index];
}

// Stops at the first document that refuses; those before it may already have been saved.
BOOL CDocTemplate::SaveAllModified() {
    for (CDocument* doc : std::vector<CDocument*>(m_docList))
        if (!doc->SaveModified())
            return FALSE;
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL) {
    // A copy is needed because a document that deletes itself takes its entry out of m_docList.
    for (CDocument* doc : std::vector<CDocument*>(m_docList))
        doc->OnCloseDocument();
}

// ---- CMultiDocTemplate ----

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                     CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass) {}

// A null path makes a new document, any other opens that file. Answers null on failure at any
// stage.
CDocument* CMultiDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible) {
    CDocument* doc = CreateNewDocument();
    if (!doc)
        return nullptr;
    const BOOL autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = FALSE; // a frame that fails must not take the document with it
    CFrameWnd* frame = CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
        RemoveDocument(doc);
        delete doc;
        return nullptr;
    }
    if (!lpszPathName) {
        SetDefaultTitle(doc);
        if (!doc->OnNewDocument()) {
            // The frame exists by now, so the failure is undone through its window, with
            // m_bAutoDelete already restored; the document is not touched after this.
            frame->DestroyWindow();
            return nullptr;
        }
    } else {
        if (!doc->OnOpenDocument(lpszPathName)) {
            frame->DestroyWindow();
            return nullptr;
        }
        // Set only after a successful load, so a file that failed to open never becomes the
        // document's path.
        doc->SetPathName(lpszPathName);
    }
    // Comes last, so the views get their first update with the contents in place.
    InitialUpdateFrame(frame, doc, bMakeVisible);
    return doc;
}

} // namespace plat
