// The rich-edit document and view: the view is a rich edit control; the
// document saves its text as RTF or plain text and reads either back. The
// view answers the edit, find, replace, print and page set-up commands.
#include <platform/mfc/AfxDoc.h>

#include <platform/base/Sound.h>

#include <algorithm>
#include <cctype>

namespace plat {

IMPLEMENT_DYNAMIC(CRichEditCntrItem, CObject)
IMPLEMENT_DYNCREATE(CRichEditDoc, CDocument)
IMPLEMENT_DYNCREATE(CRichEditView, CView)

BEGIN_MESSAGE_MAP(CRichEditView, CView)
ON_WM_PAINT()
ON_COMMAND(ID_EDIT_COPY, &CRichEditView::OnEditCopy)
ON_COMMAND(ID_EDIT_CUT, &CRichEditView::OnEditCut)
ON_COMMAND(ID_EDIT_PASTE, &CRichEditView::OnEditPaste)
ON_COMMAND(ID_EDIT_CLEAR, &CRichEditView::OnEditClear)
ON_COMMAND(ID_EDIT_UNDO, &CRichEditView::OnEditUndo)
ON_COMMAND(ID_EDIT_SELECT_ALL, &CRichEditView::OnEditSelectAll)
ON_COMMAND(ID_EDIT_FIND, &CRichEditView::OnEditFind)
ON_COMMAND(ID_EDIT_REPLACE, &CRichEditView::OnEditReplace)
ON_COMMAND(ID_EDIT_REPEAT, &CRichEditView::OnEditRepeat)
ON_COMMAND(ID_FILE_PAGE_SETUP, &CRichEditView::OnFilePageSetup)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, &CRichEditView::OnUpdateNeedSel)
ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, &CRichEditView::OnUpdateNeedSel)
ON_UPDATE_COMMAND_UI(ID_EDIT_CLEAR, &CRichEditView::OnUpdateNeedSel)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, &CRichEditView::OnUpdateEditPaste)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, &CRichEditView::OnUpdateEditUndo)
ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL, &CRichEditView::OnUpdateNeedText)
ON_UPDATE_COMMAND_UI(ID_EDIT_FIND, &CRichEditView::OnUpdateNeedText)
ON_UPDATE_COMMAND_UI(ID_EDIT_REPLACE, &CRichEditView::OnUpdateNeedText)
ON_UPDATE_COMMAND_UI(ID_EDIT_REPEAT, &CRichEditView::OnUpdateNeedText)
ON_CONTROL_REFLECT(EN_CHANGE, &CRichEditView::OnChange)
END_MESSAGE_MAP()

namespace {

// Margins and paper size are kept in twips, so the default paper of 17/2 by 11 inches is 12240 by
// 15840.
constexpr int kTwipsPerInch = 1440;
constexpr DWORD kEventMaskChange = 0x1; // the control's EN_CHANGE notifications

// The stream callbacks: the cookie is the archive.
DWORD StreamOutToArchive(uintptr_t cookie, BYTE* buffer, LONG cb, LONG* pcb) {
    auto* ar = reinterpret_cast<CArchive*>(cookie);
    try {
        // A negative count is raised to 0, since as a UINT it would become a huge length.
        ar->Write(buffer, UINT(std::max<LONG>(cb, 0)));
    } catch (CException* e) {
        // The exception must not pass through the control's code, so it ends here. The nonzero
        // return reaches SerializeText as dwError, and a new exception is thrown there.
        e->Delete();
        *pcb = 0;
        return 1; // stops the stream; the failure is the control's answer
    }
    *pcb = cb;
    return 0;
}

DWORD StreamInFromArchive(uintptr_t cookie, BYTE* buffer, LONG cb, LONG* pcb) {
    auto* ar = reinterpret_cast<CArchive*>(cookie);
    try {
        *pcb = LONG(ar->Read(buffer, UINT(std::max<LONG>(cb, 0))));
    } catch (CException* e) {
        // A failed read also gives a count of 0, but the nonzero return sets it apart from the
        // normal end of the data.
        e->Delete();
        *pcb = 0;
        return 1;
    }
    return 0;
}

// The length in characters, a paragraph mark one, as positions count.
long CharacterLength(const CRichEditCtrl& ctrl) {
    // Positions from GetSel and FormatRange count characters, so a length in bytes could not be
    // compared with them.
    return ctrl.GetTextLengthEx(GTL_PRECISE | GTL_NUMCHARS, CP_UTF8);
}

bool IsWordChar(char32_t c) {
    // Everything outside ASCII counts as part of a word. The test for c < 0x80 comes first to keep
    // the argument of isalnum in its allowed range.
    return c == '_' || (c < 0x80 && std::isalnum(int(c))) || c >= 0x80;
}

} // namespace

// ---- CRichEditCntrItem ----

CRichEditCntrItem::CRichEditCntrItem(void*, CRichEditDoc* pContainer) : m_pDocument(pContainer) {}

// ---- CRichEditDoc ----

CRichEditView* CRichEditDoc::GetView() const {
    // The text lives in the view's control and not in the document, so the document's functions
    // come through here and must cope with null.
    for (CView* view : m_viewList)
        if (view->IsKindOf(RUNTIME_CLASS(CRichEditView)))
            return static_cast<CRichEditView*>(view);
    return nullptr;
}

CRichEditCntrItem* CRichEditDoc::CreateClientItem(void* preo) const {
    // The item wants a container it may change, hence the cast. Its constructor ignores the first
    // argument.
    return new CRichEditCntrItem(preo, const_cast<CRichEditDoc*>(this));
}

BOOL CRichEditDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument())
        return FALSE;
    return TRUE;
}

void CRichEditDoc::DeleteContents() {
    if (CRichEditView* view = GetView(); view && view->GetSafeHwnd()) {
        view->SetWindowText("");
        // Without this, Undo could bring text of the former document back into the new one.
        view->GetRichEditCtrl().EmptyUndoBuffer();
    }
}

void CRichEditDoc::Serialize(CArchive& ar) {
    if (CRichEditView* view = GetView())
        view->SerializeText(ar, m_bRTF);
}

BOOL CRichEditDoc::IsModified() {
    CRichEditView* view = GetView();
    // While the window exists, the control's own flag decides; m_bModified serves only when there
    // is none.
    return view && view->GetSafeHwnd() ? view->GetRichEditCtrl().GetModify() : m_bModified;
}

void CRichEditDoc::SetModifiedFlag(BOOL bModified) {
    // Both flags are set, because IsModified reads the control's while there is a window and the
    // document's afterwards.
    if (CRichEditView* view = GetView(); view && view->GetSafeHwnd())
        view->GetRichEditCtrl().SetModify(bModified);
    CDocument::SetModifiedFlag(bModified);
}

// ---- CRichEditView ----

CRichEditView::CRichEditView()
    : m_rectMargin(1800, 1440, 1800, 1440), m_sizePaper(kTwipsPerInch * 17 / 2, kTwipsPerInch * 11) {}

CRichEditView::~CRichEditView() {
    // m_ctrl only borrows the view's handle. Clearing it keeps the member's own destructor from
    // acting on a window that it does not own.
    m_ctrl.m_hWnd = nullptr;
    // An open dialog reports to this view, so it has to go before the view does.
    if (CFindReplaceDialog* dialog = LiveFindDialog())
        dialog->DestroyWindow();
}

CRichEditCtrl& CRichEditView::GetRichEditCtrl() const {
    // The handle is lent afresh on each call, so the control object follows the view's window,
    // including when there is none yet.
    m_ctrl.m_hWnd = m_hWnd;
    return m_ctrl;
}

BOOL CRichEditView::PreCreateWindow(CREATESTRUCT& cs) {
    cs.lpszClass = RICHEDIT_CLASS;
    // ES_NOHIDESEL keeps a found text visibly selected while the find dialog has the focus.
    cs.style |= ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | ES_NOHIDESEL;
    // Horizontal scrolling is what turns wrapping off: with ES_AUTOHSCROLL, lines run on past the
    // window's edge.
    if (m_nWordWrap == WrapNone)
        cs.style |= ES_AUTOHSCROLL | WS_HSCROLL;
    return CView::PreCreateWindow(cs);
}

void CRichEditView::OnInitialUpdate() {
    CView::OnInitialUpdate();
    // A rich edit control sends no EN_CHANGE until its event mask asks for it, and OnChange
    // depends on that message.
    GetRichEditCtrl().SetEventMask(kEventMaskChange);
}

// Empty because the control paints the screen and OnPrint lays out the printed pages.
void CRichEditView::OnDraw(CDC*) {}

void CRichEditView::OnPaint() {
    Default(); // the control paints itself
}

void CRichEditView::OnChange() {
    // Calls the base version by name. The override in CRichEditDoc would also set the control's
    // flag, from inside the control's own notification.
    if (CRichEditDoc* doc = GetDocument())
        doc->CDocument::SetModifiedFlag(TRUE);
}

LRESULT CRichEditView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The message number comes from a call at run time, so it is compared here before the message
    // map is searched.
    if (message == CFindReplaceDialog::GetFindReplaceMessage())
        return OnFindReplaceCmd(lParam);
    return CView::WindowProc(message, wParam, lParam);
}

void CRichEditView::SerializeText(CArchive& ar, BOOL bRTF) {
    // The address of the archive is the cookie. The control streams before StreamOut or StreamIn
    // returns, so the reference stays valid.
    EDITSTREAM es{reinterpret_cast<uintptr_t>(&ar), 0, nullptr};
    const int format = bRTF ? int(SF_RTF) : int(SF_TEXT);
    if (ar.IsStoring()) {
        es.pfnCallback = &StreamOutToArchive;
        GetRichEditCtrl().StreamOut(format, es);
    } else {
        es.pfnCallback = &StreamInFromArchive;
        GetRichEditCtrl().StreamIn(format, es);
    }
    // This carries the failure that a callback swallowed out to the archive's caller, though the
    // original cause is lost.
    if (es.dwError)
        AfxThrowArchiveException(CArchiveException::genericException);
}

// ---- edit commands ----

void CRichEditView::OnEditCopy() {
    GetRichEditCtrl().Copy();
}
void CRichEditView::OnEditCut() {
    GetRichEditCtrl().Cut();
}
void CRichEditView::OnEditPaste() {
    GetRichEditCtrl().Paste();
}
void CRichEditView::OnEditClear() {
    GetRichEditCtrl().Clear();
}
void CRichEditView::OnEditUndo() {
    GetRichEditCtrl().Undo();
}
void CRichEditView::OnEditSelectAll() {
    // 0 and -1 stand for the whole text.
    GetRichEditCtrl().SetSel(0, -1);
}

void CRichEditView::OnUpdateNeedSel(CCmdUI* pCmdUI) {
    long from = 0, to = 0;
    GetRichEditCtrl().GetSel(from, to);
    pCmdUI->Enable(from != to);
}

void CRichEditView::OnUpdateNeedText(CCmdUI* pCmdUI) {
    pCmdUI->Enable(GetRichEditCtrl().GetTextLength() != 0);
}

void CRichEditView::OnUpdateEditPaste(CCmdUI* pCmdUI) {
    pCmdUI->Enable(GetRichEditCtrl().CanPaste());
}

void CRichEditView::OnUpdateEditUndo(CCmdUI* pCmdUI) {
    pCmdUI->Enable(GetRichEditCtrl().CanUndo());
}

// ---- find and replace ----

BOOL CRichEditView::FindText(LPCTSTR lpszFind, BOOL bCase, BOOL bWord, BOOL bNext) {
    // There is nothing to look for, as when Repeat is used before any search; the caller then
    // reports it as not found.
    if (!lpszFind || !*lpszFind)
        return FALSE;
    CRichEditCtrl& ctrl = GetRichEditCtrl();
    long selFrom = 0, selTo = 0;
    ctrl.GetSel(selFrom, selTo);
    // Measured once, which holds because a search changes no text.
    const long length = CharacterLength(ctrl);
    // The control is always asked to search forward; the upward search is built from forward ones
    // below.
    const DWORD flags = FR_DOWN | (bCase ? FR_MATCHCASE : 0);
    // The text around a candidate decides a whole-word match.
    auto wordAt = [&ctrl, length](long from, long to) {
        auto charAt = [&ctrl](long at) -> char32_t {
            // Room for one character of several bytes and the closing zero. The first byte is
            // enough, since a byte from 0x80 up counts as a word character anyway.
            char text[8] = {};
            TEXTRANGE tr{{LONG(at), LONG(at + 1)}, text};
            ctrl.SendMessage(EM_GETTEXTRANGE, 0, LPARAM(&tr));
            return char32_t(uint8_t(text[0]));
        };
        // The start and end of the text count as word edges. Seeking "cat" in "concat cat", the
        // hit at 3 follows an n and is rejected; the one at 7 follows a space and ends at 10, the
        // length, so it is taken.
        return (from == 0 || !IsWordChar(charAt(from - 1))) && (to >= length || !IsWordChar(charAt(to)));
    };
    auto findFrom = [&](long start, long stop, CHARRANGE& found) {
        while (start <= length) {
            FINDTEXTEX ft{{LONG(start), LONG(stop)}, lpszFind, {0, 0}};
            if (ctrl.FindText(flags, &ft) < 0)
                return false;
            if (!bWord || wordAt(ft.chrgText.cpMin, ft.chrgText.cpMax)) {
                found = ft.chrgText;
                return true;
            }
            // Goes on one character after the rejected start, not after its end, so an overlapping
            // candidate is not missed.
            start = ft.chrgText.cpMin + 1;
        }
        return false;
    };
    CHARRANGE found{0, 0};
    bool hit = false;
    if (bNext) {
        // -1 lets the search run to the end of the text. Starting at selTo passes over the present
        // selection.
        hit = findFrom(selTo, -1, found);
    } else {
        // Upward: the last match that ends before the selection.
        CHARRANGE candidate{0, 0};
        // Walks all matches from the start and keeps the last. In "aXaXa" with the final a
        // selected (4 to 5), seeking "a" finds 0 and then 2, and nothing from 3 to 4, so 2 wins.
        for (long start = 0; findFrom(start, selFrom, candidate); start = candidate.cpMin + 1) {
            found = candidate;
            hit = true;
        }
    }
    if (!hit)
        return FALSE;
    // The new selection is also the memory of the search: the next one starts from its end or,
    // going up, stops at its beginning.
    ctrl.SetSel(found);
    return TRUE;
}

void CRichEditView::OnTextNotFound(LPCTSTR) {
    MessageBeep(MB_ICONEXCLAMATION);
}

CFindReplaceDialog* CRichEditView::LiveFindDialog() const {
    // The dialog object may already be deleted, so its pointer is only compared and not followed
    // until the handle proves live. The map lookup catches a handle that now belongs to another
    // window.
    if (!m_hFindDialog || !::plat::IsWindow(m_hFindDialog) ||
        FromHandlePermanent(m_hFindDialog) != m_pFindDialog)
        return nullptr;
    return m_pFindDialog;
}

void CRichEditView::OpenFindReplace(BOOL bFindOnly) {
    // There is one dialog for each view; asking again brings the open one forward, whichever kind
    // was asked for.
    if (CFindReplaceDialog* open = LiveFindDialog()) {
        open->SetFocus();
        return;
    }
    m_pFindDialog = nullptr;
    CString selected = GetRichEditCtrl().GetSelText();
    // A selection over several lines is not used as search text, and the last text sought stays in
    // place.
    if (selected.Find('\r') >= 0 || selected.Find('\n') >= 0)
        selected.Empty();
    if (!selected.IsEmpty())
        m_strFind = selected;
    auto* dialog = new CFindReplaceDialog;
    DWORD flags = m_bNext ? FR_DOWN : 0;
    if (m_bCase)
        flags |= FR_MATCHCASE;
    if (m_bWord)
        flags |= FR_WHOLEWORD;
    if (!dialog->Create(bFindOnly, m_strFind, bFindOnly ? nullptr : m_strReplace.GetString(), flags, this)) {
        // A dialog that never got a window has to be deleted here; one that did is left to its
        // window's destruction.
        if (!dialog->GetSafeHwnd())
            delete dialog;
        return;
    }
    // LiveFindDialog needs the pointer and the handle together, so both are set here and both are
    // cleared when the dialog ends.
    m_pFindDialog = dialog;
    m_hFindDialog = dialog->GetSafeHwnd();
}

void CRichEditView::OnEditFind() {
    OpenFindReplace(TRUE);
}

void CRichEditView::OnEditReplace() {
    OpenFindReplace(FALSE);
}

void CRichEditView::OnEditRepeat() {
    if (!FindText(m_strFind, m_bCase, m_bWord, m_bNext))
        OnTextNotFound(m_strFind);
}

LRESULT CRichEditView::OnFindReplaceCmd(LPARAM lParam) {
    CFindReplaceDialog* dialog = CFindReplaceDialog::GetNotifier(lParam);
    if (!dialog)
        return 0;
    // Tested first, because a closing dialog carries no request, and the stored settings must stay
    // as they were.
    if (dialog->IsTerminating()) {
        m_pFindDialog = nullptr;
        m_hFindDialog = nullptr;
        return 0;
    }
    // Kept in the view so that Repeat and the next dialog start from the same settings.
    m_strFind = dialog->GetFindString();
    m_strReplace = dialog->GetReplaceString();
    m_bCase = dialog->MatchCase();
    m_bWord = dialog->MatchWholeWord();
    m_bNext = dialog->SearchDown();
    CRichEditCtrl& ctrl = GetRichEditCtrl();
    if (dialog->FindNext()) {
        if (!FindText(m_strFind, m_bCase, m_bWord, m_bNext))
            OnTextNotFound(m_strFind);
    } else if (dialog->ReplaceCurrent()) {
        const CString selected = ctrl.GetSelText();
        // Replaces only if the selection is the text sought. With something else selected, the
        // first press merely finds, so nothing unseen is overwritten.
        const bool matches = m_bCase ? selected == m_strFind : selected.CompareNoCase(m_strFind) == 0;
        if (matches)
            ctrl.ReplaceSel(m_strReplace, TRUE);
        // The search after a replacement goes down, whatever direction is set.
        if (!FindText(m_strFind, m_bCase, m_bWord, TRUE))
            OnTextNotFound(m_strFind);
    } else if (dialog->ReplaceAll()) {
        // Starting at the top makes the replacement cover the whole text, not just what follows
        // the selection.
        ctrl.SetSel(0, 0);
        int replaced = 0;
        // Each search starts after the text just put in, so a replacement
        // that contains what is sought cannot loop.
        while (FindText(m_strFind, m_bCase, m_bWord, TRUE) && replaced < 1000000) {
            // The caret ends up behind the new text. Replacing "a" by "aa" in "aba" gives "aaba"
            // with the caret at 2, then "aabaa", and stops after two.
            ctrl.ReplaceSel(m_strReplace, TRUE);
            ++replaced;
        }
        if (replaced == 0)
            OnTextNotFound(m_strFind);
    }
    return 0;
}

// ---- page set-up and printing ----

void CRichEditView::OnFilePageSetup() {
    CPageSetupDialog dialog(PSD_MARGINS | PSD_INTHOUSANDTHSOFINCHES, this);
    // Thousandths of an inch from twips and back.
    dialog.m_psd.rtMargin =
        RECT{m_rectMargin.left * 1000 / kTwipsPerInch, m_rectMargin.top * 1000 / kTwipsPerInch,
             m_rectMargin.right * 1000 / kTwipsPerInch, m_rectMargin.bottom * 1000 / kTwipsPerInch};
    dialog.m_psd.ptPaperSize =
        POINT{m_sizePaper.cx * 1000 / kTwipsPerInch, m_sizePaper.cy * 1000 / kTwipsPerInch};
    if (dialog.DoModal() != IDOK)
        return;
    // A default side margin of 1800 twips is shown as 1800 * 1000 / 1440 = 1250, and 1250 * 1440 /
    // 1000 gives 1800 again.
    const RECT& m = dialog.m_psd.rtMargin;
    m_rectMargin.SetRect(m.left * kTwipsPerInch / 1000, m.top * kTwipsPerInch / 1000,
                         m.right * kTwipsPerInch / 1000, m.bottom * kTwipsPerInch / 1000);
    const POINT paper = dialog.m_psd.ptPaperSize;
    // An empty paper size from the dialog leaves the former one in force.
    if (paper.x > 0 && paper.y > 0)
        m_sizePaper = CSize(paper.x * kTwipsPerInch / 1000, paper.y * kTwipsPerInch / 1000);
}

BOOL CRichEditView::OnPreparePrinting(CPrintInfo* pInfo) {
    return DoPreparePrinting(pInfo);
}

void CRichEditView::OnBeginPrinting(CDC*, CPrintInfo*) {
    // Entry i holds the first character of page i + 1. Page 1 starts at 0, and OnPrint adds the
    // others as it learns them.
    m_aPageStart.RemoveAll();
    m_aPageStart.Add(0);
}

void CRichEditView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) {
    // This is also called for drawing on the screen, where there are no pages to count.
    if (!pInfo || !pDC || !pDC->IsPrinting())
        return;
    // A page is printed only once its start is known.
    if (pInfo->m_nCurPage > UINT(m_aPageStart.GetSize()) || pInfo->m_nCurPage > pInfo->GetMaxPage())
        pInfo->m_bContinuePrinting = FALSE;
}

long CRichEditView::PrintPage(CDC* pDC, long nIndexStart, long nIndexStop) {
    // A device that reports 0 would otherwise cause a division by zero below.
    const int dpiX = std::max(pDC->GetDeviceCaps(LOGPIXELSX), 1);
    const int dpiY = std::max(pDC->GetDeviceCaps(LOGPIXELSY), 1);
    // The control measures in twips: 4800 pixels at 600 to the inch are 4800 * 1440 / 600 = 11520,
    // which is 8 inches.
    const int pageX = pDC->GetDeviceCaps(HORZRES) * kTwipsPerInch / dpiX;
    const int pageY = pDC->GetDeviceCaps(VERTRES) * kTwipsPerInch / dpiY;
    FORMATRANGE fr{};
    fr.hdc = pDC->m_hDC;
    fr.hdcTarget = pDC->m_hAttribDC;
    fr.rcPage = RECT{0, 0, pageX, pageY};
    // The text area stays at least one twip wide and high, even when the margins are larger than
    // the page.
    fr.rc =
        RECT{m_rectMargin.left, m_rectMargin.top, std::max(pageX - m_rectMargin.right, m_rectMargin.left + 1),
             std::max(pageY - m_rectMargin.bottom, m_rectMargin.top + 1)};
    fr.chrg = CHARRANGE{LONG(nIndexStart), LONG(nIndexStop)};
    CRichEditCtrl& ctrl = GetRichEditCtrl();
    const long next = ctrl.FormatRange(&fr, TRUE);
    // A null range frees the layout data that the control keeps between calls, which belongs to
    // this device only.
    ctrl.FormatRange(nullptr, FALSE);
    return next;
}

void CRichEditView::OnPrint(CDC* pDC, CPrintInfo* pInfo) {
    const UINT page = pInfo->m_nCurPage;
    // Without a known start the page cannot be laid out, and the index below would be out of
    // range.
    if (page == 0 || page > UINT(m_aPageStart.GetSize()))
        return;
    const long start = long(m_aPageStart[INT_PTR(page - 1)]);
    const long next = PrintPage(pDC, start, -1);
    const long length = CharacterLength(GetRichEditCtrl());
    // No progress also ends the job; otherwise the same page would repeat without end. For 5000
    // characters, pages may start at 0, 2100 and 4200; the third reaches the end and becomes the
    // last.
    if (next >= length || next <= start) {
        pInfo->SetMaxPage(page); // the text ends on this page
    } else if (page == UINT(m_aPageStart.GetSize())) {
        // Only the newest known page adds a start, so printing an earlier page again adds no
        // duplicate.
        m_aPageStart.Add(DWORD(next));
    }
}

void CRichEditView::OnEndPrinting(CDC*, CPrintInfo*) {}

} // namespace plat
