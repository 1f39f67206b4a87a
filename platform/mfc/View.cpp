// Views: a document's window, painted through OnDraw and printed through
// the same code a page at a time onto the printer the print dialog gives.
#include <platform/mfc/AfxDoc.h>

namespace plat {

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_MESSAGE(WM_INITIALUPDATE, &CView::OnInitialUpdateMessage)
ON_COMMAND(ID_FILE_PRINT, &CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, &CView::OnFilePrintDirect)
END_MESSAGE_MAP()

CView::~CView() {
    // Undoes the AddView of OnCreate, so that the document does not go on using a deleted view.
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

// Climbs to the nearest frame above the view. Looking up permanent objects alone avoids making
// temporaries, which could not be a CFrameWnd anyway.
CFrameWnd* CView::GetParentFrame() const {
    for (HWND h = m_hWnd ? ::plat::GetParent(m_hWnd) : nullptr; h; h = ::plat::GetParent(h)) {
        CWnd* wnd = FromHandlePermanent(h);
        if (wnd && wnd->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            return static_cast<CFrameWnd*>(wnd);
    }
    return nullptr;
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs) {
    cs.style |= WS_CLIPSIBLINGS;
    return CWnd::PreCreateWindow(cs);
}

int CView::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    // -1 refuses the window, and then the view must not be added to the document.
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    // The creation parameter is the pContext given to Create. It must be null or a CCreateContext,
    // as the cast cannot check it.
    auto* context = lpCreateStruct ? static_cast<CCreateContext*>(lpCreateStruct->lpCreateParams) : nullptr;
    if (context && context->m_pCurrentDoc)
        context->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy() {
    // The frame must let go of the view while the parent chain can still be climbed.
    if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() == this)
        frame->SetActiveView(nullptr, FALSE);
    CWnd::OnDestroy();
}

void CView::PostNcDestroy() {
    // FinishNcDestroy calls this as its last step, so a view must be made with new and nothing may
    // touch it afterwards.
    delete this; // views live on the heap with their windows
}

void CView::OnPaint() {
    // Lives until the end of the method, so that painting ends after OnDraw has returned.
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM) {
    OnInitialUpdate();
    return 0;
}

void CView::OnInitialUpdate() {
    // The null sender stands for no particular view; OnUpdate here repaints everything.
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, LPARAM, CObject*) {
    Invalidate(TRUE);
}

// A job with no maximum page set has 0xFFFF there. Page 1 passes, page 2 clears the flag, and
// PrintDocument looks at it before starting the page. An override that wants more pages sets the
// maximum or the flag itself.
void CView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) {
    // Without a page count, a job is one page.
    if (pInfo && pDC && pDC->IsPrinting() && pInfo->GetMaxPage() == 0xFFFF && pInfo->m_nCurPage > 1)
        pInfo->m_bContinuePrinting = FALSE;
}

void CView::OnActivateView(BOOL, CView*, CView*) {}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // The window's own maps come first, and the document sees what they leave.
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocument ? m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo) : FALSE;
}

// ---- printing ----

BOOL CView::OnPreparePrinting(CPrintInfo* pInfo) {
    return DoPreparePrinting(pInfo);
}

BOOL CView::DoPreparePrinting(CPrintInfo* pInfo) {
    if (!pInfo)
        return FALSE;
    CPrintDialog& dialog = *pInfo->m_pPD;
    // The page range goes into the dialog before it opens, so that the user starts from the job's
    // limits.
    dialog.m_pd.nFromPage = WORD(pInfo->GetMinPage());
    dialog.m_pd.nToPage = WORD(pInfo->GetMaxPage());
    // Direct printing and preview take the default printer without asking.
    if (pInfo->m_bDirect || pInfo->m_bPreview) {
        if (!dialog.GetDefaults())
            return FALSE;
    } else if (dialog.DoModal() != IDOK) {
        return FALSE;
    }
    // Success promises a printer DC, which PrintDocument attaches at once.
    return dialog.m_pd.hDC != nullptr;
}

void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}

void CView::OnPrint(CDC* pDC, CPrintInfo*) {
    OnDraw(pDC);
}

void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

// Runs a whole job: prepare, begin, the pages, end. Once OnBeginPrinting has run, OnEndPrinting
// follows on each return path, even if StartDoc failed.
BOOL CView::PrintDocument(BOOL bDirect) {
    CPrintInfo info;
    info.m_bDirect = bDirect;
    if (!OnPreparePrinting(&info))
        return FALSE;
    CDC dc;
    dc.Attach(info.m_pPD->m_pd.hDC);
    info.m_pPD->m_pd.hDC = nullptr; // the job's DC from here on
    dc.m_bPrinting = TRUE;
    // Comes before the page range is read below, so an override can still set the number of pages
    // once it knows the printer.
    OnBeginPrinting(&dc, &info);
    CString title = m_pDocument ? m_pDocument->GetTitle() : CString();
    DOCINFO doc{int(sizeof(DOCINFO)), title, nullptr, nullptr, 0};
    BOOL ok = dc.StartDoc(&doc) > 0;
    if (ok) {
        const UINT last = info.GetToPage();
        for (info.m_nCurPage = info.GetFromPage(); info.m_nCurPage <= last && info.m_bContinuePrinting;
             ++info.m_nCurPage) {
            // Called anew for each page and before StartPage, so that a job ended here leaves no
            // blank page behind.
            OnPrepareDC(&dc, &info);
            if (!info.m_bContinuePrinting)
                break;
            if (dc.StartPage() <= 0) {
                ok = FALSE;
                break;
            }
            // The whole printable area in device units, turned into the logical units that
            // OnPrepareDC has set up.
            info.m_rectDraw.SetRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
            dc.DPtoLP(&info.m_rectDraw);
            OnPrint(&dc, &info);
            if (dc.EndPage() <= 0) {
                ok = FALSE;
                break;
            }
        }
        // A failed page discards the job instead of closing it as complete.
        if (ok)
            dc.EndDoc();
        else
            dc.AbortDoc();
    }
    OnEndPrinting(&dc, &info);
    dc.DeleteDC();
    return ok;
}

void CView::OnFilePrint() {
    PrintDocument(FALSE);
}

void CView::OnFilePrintDirect() {
    PrintDocument(TRUE);
}

} // namespace plat
