/*
 * Shows formatted text in a rich edit window that a caller writes to as a std::ostream. Streamed
 * characters collect in CReportBuf, whose sync hands them in pieces to CReport::AppendText, which
 * adds them at the end of the view's text in the view's current m_CharFormat. The setters flush
 * before they touch that format, so text already streamed keeps the look it was written under.
 * Report and document point at each other, and whichever goes first cuts the link: closing the
 * window leaves a report that drops its text, and destroying the report leaves the window open.
 */
#include <widgetry/Report.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <platform/base/Kernel.h>
#include <platform/base/Locale.h>
#include <platform/base/Resource.h>
#include <platform/mfc/AfxApp.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Menu.h>
#include <platform/ui/Window.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/Units.h>
#include <widgetry/widgetry.h>

#include "LibraryResources.h"

namespace hvc {

// The run-time class records name their bases unqualified.
using plat::CFrameWnd;
using plat::CRichEditDoc;
using plat::CRichEditView;

namespace {

constexpr const char* kReportUnit = "Report";
constexpr unsigned kReportTemplate = 17800;
// The most bytes sync can hand over at once. It writes a terminator behind them, so m_Buffer must
// hold at least one byte more than this.
constexpr int kPieceSize = 127;
constexpr int kLongestPrintf = 8192;
constexpr int kDateSize = 80;
// The characters a report window holds.
constexpr long kReportTextLimit = 0x7FFFFFFF;
// In twips, so 200 is a 10 point font.
constexpr long kInitialHeight = 200;

// A popup entry is followed by its own items, and MF_END marks the last entry of a level: the
// print command ends the first menu, and the second popup carries the flag itself because it is
// the last one on the bar.
const plat::MenuResourceItem kReportMenu[] = {
    {plat::MF_POPUP, 0, "文件(&F)"},
    {plat::MF_STRING, plat::ID_FILE_CLOSE, "关闭(&C)"},
    {plat::MF_STRING, plat::ID_FILE_SAVE, "保存(&S)\tCtrl+S"},
    {plat::MF_STRING, plat::ID_FILE_SAVE_AS, "另存为(&A)..."},
    {plat::MF_SEPARATOR, 0, nullptr},
    {plat::MF_STRING, plat::ID_FILE_PAGE_SETUP, "页面设置(&U)..."},
    {plat::MF_STRING | plat::MF_END, plat::ID_FILE_PRINT, "打印(&P)...\tCtrl+P"},
    {plat::MF_POPUP | plat::MF_END, 0, "编辑(&E)"},
    {plat::MF_STRING, plat::ID_EDIT_UNDO, "撤销(&U)\tCtrl+Z"},
    {plat::MF_STRING, plat::ID_EDIT_CUT, "剪切(&T)"},
    {plat::MF_STRING, plat::ID_EDIT_COPY, "复制(&C)"},
    {plat::MF_STRING, plat::ID_EDIT_PASTE, "粘贴(&P)"},
    {plat::MF_STRING, plat::ID_EDIT_CLEAR, "删除(&D)"},
    {plat::MF_STRING, plat::ID_EDIT_FIND, "查找(&F)..."},
    {plat::MF_STRING, plat::ID_EDIT_REPEAT, "查找下一个(&N)\tF3"},
    {plat::MF_STRING, plat::ID_EDIT_REPLACE, "替换(&R)..."},
    {plat::MF_STRING | plat::MF_END, plat::ID_EDIT_SELECT_ALL, "全选(&A)"},
};
const plat::ResourceEntry kReportResources[] = {
    {plat::ResourceType::Menu, kReportTemplate, nullptr, kReportMenu, sizeof kReportMenu}};

[[noreturn]] void ReportInternalError() {
    HVC_SOURCE(kReportUnit);
    SignalInternalError(kInternalError, kMsgInternal);
}

// dwMask names the fields that count whenever the format is applied, so the setters need only
// change a field and not its mask bit. CFE_AUTOCOLOR makes the control ignore crTextColor until
// SetTextColor clears it.
plat::CHARFORMAT InitialCharFormat() {
    plat::CHARFORMAT cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = plat::CFM_BOLD | plat::CFM_ITALIC | plat::CFM_UNDERLINE | plat::CFM_STRIKEOUT |
                plat::CFM_PROTECTED | plat::CFM_SIZE | plat::CFM_COLOR | plat::CFM_FACE | plat::CFM_OFFSET |
                plat::CFM_CHARSET;
    cf.dwEffects = plat::CFE_AUTOCOLOR;
    cf.yHeight = kInitialHeight;
    std::strcpy(cf.szFaceName, "Arial");
    return cf;
}

// Whether the application still holds the reports' template (an
// application that went took its templates with it).
bool AppOwnsTemplate(plat::CWinApp& app, const plat::CDocTemplate* tmpl) {
    if (tmpl == nullptr)
        return false;
    // Only addresses are compared. tmpl is not dereferenced, because it may point at a template
    // that is already destroyed.
    plat::POSITION pos = app.GetFirstDocTemplatePosition();
    while (pos != nullptr)
        if (app.GetNextDocTemplate(pos) == tmpl)
            return true;
    return false;
}

// Multiplies in double, so the product cannot overflow a long, and rounds halves away from zero:
// 150 * 3 / 4 is 112.5 and gives 113. c must not be 0.
long MulDivLong(long a, long b, long c) {
    double v = double(a) * double(b) / double(c);
    return long(v >= 0 ? v + 0.5 : v - 0.5);
}

} // namespace

// ---- the stream buffer ----

CReportBuf::CReportBuf() {
    m_Buffer[0] = '\0';
}

CReportBuf::CReportBuf(const CReportBuf& other) : std::streambuf() {
    *this = other;
}

// Copies the waiting bytes and the link to the report. The streambuf base has nothing to copy,
// since no put area is set up in it.
CReportBuf& CReportBuf::operator=(const CReportBuf& other) {
    std::memcpy(m_Buffer, other.m_Buffer, sizeof m_Buffer);
    m_nLen = other.m_nLen;
    m_pReport = other.m_pReport;
    return *this;
}

// After sync only an incomplete UTF-8 tail can be left, and it goes out as it stands because no
// more bytes will follow. Exceptions stop here, since one leaving a destructor would end the
// program.
CReportBuf::~CReportBuf() {
    try {
        sync();
        if (m_nLen > 0 && m_pReport != nullptr) {
            m_Buffer[m_nLen] = '\0';
            m_nLen = 0;
            m_pReport->AppendText(m_Buffer);
        }
    } catch (plat::CException* e) {
        e->Delete();
    } catch (...) {
    }
}

// With no put area set, single characters arrive here one by one. An eof argument stores nothing
// and counts as success.
CReportBuf::int_type CReportBuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    if (m_nLen == kPieceSize)
        sync();
    m_Buffer[m_nLen++] = traits_type::to_char_type(c);
    return c;
}

// Fills the buffer and syncs only when it is full and more is to come. From an empty buffer, 300
// ASCII bytes go as 127 and 127, and the last 46 wait for the next sync.
std::streamsize CReportBuf::xsputn(const char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        if (m_nLen == kPieceSize)
            sync();
        std::streamsize take = std::min<std::streamsize>(n - done, kPieceSize - m_nLen);
        std::memcpy(m_Buffer + m_nLen, s + done, size_t(take));
        m_nLen += int(take);
        done += take;
    }
    return n;
}

CReportBuf::int_type CReportBuf::underflow() {
    return traits_type::eof();
}

int CReportBuf::sync() {
    // A character cut by the piece's end waits for its other bytes, so the
    // window never sees half a UTF-8 sequence.
    int whole = Utf8Fit(m_Buffer, m_nLen);
    if (whole > 0) {
        char piece[sizeof m_Buffer];
        std::memcpy(piece, m_Buffer, size_t(whole));
        piece[whole] = '\0';
        // The piece leaves m_Buffer before AppendText runs, so an exception from there cannot make
        // the same bytes appear twice later.
        m_nLen -= whole;
        std::memmove(m_Buffer, m_Buffer + whole, size_t(m_nLen));
        if (m_pReport != nullptr)
            m_pReport->AppendText(piece);
    }
    return 0;
}

// ---- the document ----

IMPLEMENT_DYNCREATE(CReportDoc, CRichEditDoc)

CReportDoc::~CReportDoc() = default;

// Passes FALSE whatever the caller asked for, which keeps saved reports out of the application's
// list of recent files.
void CReportDoc::SetPathName(plat::LPCTSTR lpszPathName, plat::BOOL) {
    plat::CRichEditDoc::SetPathName(lpszPathName, plat::FALSE);
}

void CReportDoc::OnCloseDocument() {
    if (plat::CWnd* main = plat::AfxGetMainWnd())
        main->SetActiveWindow();
    // The report must drop its pointers before the base call, which destroys the frame, the view
    // and normally this document too. After that the report still accepts text but discards it.
    if (m_pReport != nullptr) {
        m_pReport->OnClose();
        m_pReport = nullptr;
    }
    plat::CRichEditDoc::OnCloseDocument();
}

// Given a path, saves there in the format m_nSaveType selects. Without one it asks the user, and
// the filter chosen in the dialog decides the format. FALSE means the user cancelled.
plat::BOOL CReportDoc::DoSave(plat::LPCTSTR lpszPathName, plat::BOOL bReplace) {
    if (lpszPathName != nullptr && lpszPathName[0] != '\0') {
        m_bRTF = m_nSaveType == 0;
        return plat::CDocument::DoSave(lpszPathName, bReplace);
    }
    bool text = m_nSaveType == 1;
    plat::CString name = GetPathName();
    // An unnamed document offers its title as file name, with an extension added only if the title
    // has none.
    if (bReplace && name.IsEmpty()) {
        name = GetTitle();
        if (FindFileExtension(name) == nullptr)
            name += text ? ".txt" : ".rtf";
    }
    const char* filter = text ? "Text Format (TXT)|*.txt|Rich Text Format (RTF)|*.rtf||"
                              : "Rich Text Format (RTF)|*.rtf|Text Format (TXT)|*.txt||";
    HvcFileDialog dialog(nullptr, name, text ? "txt" : "rtf", filter);
    if (dialog.DoModal() != plat::IDOK)
        return plat::FALSE;
    // Filter indexes count from 1, and the default format is listed first: RTF is entry 2 when
    // text is the default and entry 1 otherwise.
    int rtfIndex = text ? 2 : 1;
    m_bRTF = int(dialog.m_ofn.nFilterIndex) == rtfIndex;
    return plat::CDocument::DoSave(dialog.GetPathName(), bReplace);
}

plat::CRichEditCntrItem* CReportDoc::CreateClientItem(void* preo) const {
    return plat::CRichEditDoc::CreateClientItem(preo);
}

void CReportDoc::Serialize(plat::CArchive& ar) {
    if (!ar.IsStoring() || m_bRTF) {
        plat::CRichEditDoc::Serialize(ar);
        return;
    }
    // Plain text is written with this platform's line ends.
    plat::CMemFile memory;
    {
        // The inner archive must be closed before the length of memory is read, because it may
        // still hold buffered bytes. The block's end does that.
        plat::CArchive inner(&memory, plat::CArchive::store);
        plat::CRichEditDoc::Serialize(inner);
    }
    std::string text(size_t(memory.GetLength()), '\0');
    memory.SeekToBegin();
    memory.Read(text.data(), plat::UINT(text.size()));
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both CR LF and a lone CR become one LF, so "a\r\nb\rc" turns into "a\nb\nc".
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    ar.Write(out.data(), plat::UINT(out.size()));
}

// ---- the views ----

IMPLEMENT_DYNCREATE(CRichEditViewEx, CRichEditView)

void CRichEditViewEx::OnPrint(plat::CDC* pDC, plat::CPrintInfo* pInfo) {
    plat::CRichEditView::OnPrint(pDC, pInfo);
}

void CRichEditViewEx::SetCharFormat(plat::CHARFORMAT& cf) {
    GetRichEditCtrl().SetSelectionCharFormat(cf);
}

plat::BOOL CRichEditViewEx::SetParaFormat(plat::PARAFORMAT& pf) {
    return GetRichEditCtrl().SetParaFormat(pf);
}

void CRichEditViewEx::SetDefCharFormat(plat::CHARFORMAT& cf) {
    GetRichEditCtrl().SetDefaultCharFormat(cf);
}

long CRichEditViewEx::GetTextLength() const {
    // An invalid flag combination tells a control that knows the request
    // from one that does not.
    plat::GETTEXTLENGTHEX probe{plat::GTL_NUMCHARS | plat::GTL_NUMBYTES, plat::CP_UTF8};
    plat::HWND hwnd = GetSafeHwnd();
    plat::LRESULT answer = plat::SendMessage(hwnd, plat::EM_GETTEXTLENGTHEX, plat::WPARAM(&probe), 0);
    if (answer == plat::E_INVALIDARG) {
        plat::GETTEXTLENGTHEX precise{plat::GTL_PRECISE | plat::GTL_NUMCHARS, plat::CP_UTF8};
        return long(plat::SendMessage(hwnd, plat::EM_GETTEXTLENGTHEX, plat::WPARAM(&precise), 0));
    }
    return long(plat::GetWindowTextLength(hwnd));
}

IMPLEMENT_DYNCREATE(CReportView, CRichEditViewEx)

CReportView::CReportView() {
    // Margins are in twips, so 1440 is one inch on each side.
    m_rectMargin = plat::CRect(1440, 1440, 1440, 1440);
    m_nWordWrap = WrapNone;
}

plat::BOOL CReportView::OnPreparePrinting(plat::CPrintInfo* pInfo) {
    return DoPreparePrinting(pInfo);
}

// ---- the frame ----

IMPLEMENT_DYNCREATE(CReportFrame, CFrameWnd)

plat::BOOL CReportFrame::PreCreateWindow(plat::CREATESTRUCT& cs) {
    if (plat::CWnd* main = plat::AfxGetMainWnd())
        cs.hwndParent = main->GetSafeHwnd();
    cs.style &= ~plat::FWS_PREFIXTITLE;
    if (cs.lpszName == nullptr || cs.lpszName[0] == '\0')
        cs.lpszName = plat::AfxGetAppName();
    return plat::CFrameWnd::PreCreateWindow(cs);
}

plat::BOOL CReportFrame::PreTranslateMessage(plat::MSG* pMsg) {
    // A message the base class did not consume is dispatched right here, so the result has to be
    // TRUE. With FALSE the message loop would dispatch it a second time.
    if (!plat::CFrameWnd::PreTranslateMessage(pMsg)) {
        plat::TranslateMessage(pMsg);
        plat::DispatchMessage(pMsg);
    }
    return plat::TRUE;
}

// ---- the report ----

plat::CMultiDocTemplate* CReport::m_pTemplate = nullptr;

// The stream base is built before the member m_Buf, so it starts without a buffer. The later rdbuf
// call attaches m_Buf and also clears the error state that the null buffer had set.
CReport::CReport(const RECT& rect, bool show) : std::ostream(nullptr) {
    rdbuf(&m_Buf);
    m_Buf.SetReport(this);
    plat::CWinApp* app = plat::AfxGetApp();
    if (app == nullptr)
        ReportInternalError();
    // One template serves the reports of an application. It is made on first use and again when
    // the application that owned the old one is gone; AddDocTemplate hands its ownership to the
    // application.
    if (!AppOwnsTemplate(*app, m_pTemplate)) {
        m_pTemplate = new plat::CMultiDocTemplate(kReportTemplate, RUNTIME_CLASS(CReportDoc),
                                                  RUNTIME_CLASS(CReportFrame), RUNTIME_CLASS(CReportView));
        app->AddDocTemplate(m_pTemplate);
    }
    // Opens an empty document with its window hidden. View and frame are then reached through the
    // document, and a failure at any link ends in the internal error.
    auto* doc = dynamic_cast<CReportDoc*>(m_pTemplate->OpenDocumentFile(nullptr, plat::FALSE));
    auto* view = doc != nullptr ? dynamic_cast<CReportView*>(doc->GetView()) : nullptr;
    auto* frame = view != nullptr ? dynamic_cast<CReportFrame*>(view->GetParentFrame()) : nullptr;
    if (frame == nullptr)
        ReportInternalError();
    m_pDoc = doc;
    m_pView = view;
    m_pFrame = frame;
    doc->m_pReport = this;
    // An empty or inverted rectangle leaves the frame where the system placed it.
    if (rect.right > rect.left && rect.bottom > rect.top)
        frame->MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, plat::TRUE);
    view->m_CharFormat = InitialCharFormat();
    view->SetDefCharFormat(view->m_CharFormat);
    // A report is as long as its text: the control's default of 32,767
    // characters would drop the rest without a word.
    view->GetRichEditCtrl().LimitText(kReportTextLimit);
    if (show)
        ShowWindow();
}

CReport::~CReport() {
    if (m_pView != nullptr) {
        m_pView->GetRichEditCtrl().SetSel(0, 0);
        plat::SendMessage(m_pView->GetSafeHwnd(), plat::EM_SCROLLCARET, 0, 0);
    }
    // The window stays open for the user, so the document must forget this report. Otherwise
    // OnCloseDocument would later call OnClose on a destroyed object.
    if (m_pDoc != nullptr) {
        if (m_pDoc->m_pReport != this) {
            HVC_SOURCE(kReportUnit);
            SignalError(kInternalError, kMsgInternal);
        } else {
            m_pDoc->m_pReport = nullptr;
        }
    }
    // What still waits goes in now, while the report is whole.
    try {
        m_Buf.pubsync();
    } catch (plat::CException* e) {
        e->Delete();
    }
    // m_Buf is destroyed after this body and syncs once more. Without a report it has nobody to
    // call back.
    m_Buf.SetReport(nullptr);
}

void CReport::OnClose() {
    m_pDoc = nullptr;
    m_pView = nullptr;
    m_pFrame = nullptr;
}

void CReport::ShowWindow() {
    if (m_pFrame != nullptr)
        m_pFrame->ShowWindow(plat::SW_SHOWNORMAL);
}

void CReport::HideWindow() {
    if (m_pFrame != nullptr)
        m_pFrame->ShowWindow(plat::SW_HIDE);
}

bool CReport::IsVisible() const {
    return m_pFrame != nullptr && m_pFrame->IsWindowVisible();
}

// Moves the selection to the end first, so text lands there even if the user has clicked
// elsewhere, then sets the format for what is inserted. The insertion cannot be undone with the
// undo command. Once the window is closed the text is dropped.
void CReport::AppendText(const char* text) {
    if (m_pView == nullptr)
        return;
    plat::CRichEditCtrl& ctrl = m_pView->GetRichEditCtrl();
    long end = m_pView->GetTextLength();
    ctrl.SetSel(end, end);
    plat::SendMessage(m_pView->GetSafeHwnd(), plat::EM_SCROLLCARET, 0, 0);
    m_pView->SetCharFormat(m_pView->m_CharFormat);
    ctrl.ReplaceSel(text, plat::FALSE);
}

// Formats into m_Printed and tells whether the whole text and its terminator fitted. It works on a
// copy of args, because PrintfV may call again with the same list and vsnprintf uses up the one it
// gets.
bool CReport::InternalPrintf(int size, const char* format, va_list args) {
    m_Printed.assign(size_t(size), '\0');
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(m_Printed.data(), size_t(size), format, copy);
    va_end(copy);
    return n >= 0 && n < size;
}

void CReport::PrintfV(const char* format, va_list args) {
    // Doubles the buffer until the text fits: 300 characters fail at 256 and succeed at 512. At
    // most 8191 characters can be printed; longer text, or a format that vsnprintf rejects, is the
    // internal error.
    for (int size = 256; size <= kLongestPrintf; size *= 2) {
        if (InternalPrintf(size, format, args)) {
            // Text streamed earlier is still in m_Buf and has to reach the window before this one.
            flush();
            AppendText(m_Printed.data());
            return;
        }
    }
    ReportInternalError();
}

void CReport::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    try {
        PrintfV(format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}

void CReport::Printf(unsigned id, ...) {
    plat::CString format;
    plat::AfxLoadString(id, format);
    va_list args;
    va_start(args, id);
    try {
        PrintfV(format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}

void CReport::InsertDate(const char* picture) {
    flush();
    char text[kDateSize] = "";
    // A result of 0 means that the call failed or the text did not fit, and then nothing is
    // inserted.
    if (plat::GetDateFormat(plat::LOCALE_USER_DEFAULT, 0, nullptr, picture, text, sizeof text) > 0)
        AppendText(text);
}

void CReport::InsertTime(const char* picture) {
    flush();
    char text[kDateSize] = "";
    if (plat::GetTimeFormat(plat::LOCALE_USER_DEFAULT, plat::TIME_NOSECONDS, nullptr, picture, text,
                            sizeof text) > 0)
        AppendText(text);
}

void CReport::SetTextColor(plat::COLORREF colour) {
    flush();
    if (m_pView == nullptr)
        return;
    m_pView->m_CharFormat.crTextColor = colour;
    // While the automatic colour is on, the control ignores crTextColor.
    m_pView->m_CharFormat.dwEffects &= ~plat::CFE_AUTOCOLOR;
}

plat::COLORREF CReport::GetTextColor() {
    flush();
    return m_pView != nullptr ? m_pView->m_CharFormat.crTextColor : 0;
}

// Changes the format for text still to come. Text already in the window is not touched, and flush
// has just sent what was waiting under the old effects.
void CReport::SetEffect(plat::DWORD effect, bool on) {
    flush();
    if (m_pView == nullptr)
        return;
    if (on)
        m_pView->m_CharFormat.dwEffects |= effect;
    else
        m_pView->m_CharFormat.dwEffects &= ~effect;
}

void CReport::Bold(bool on) {
    SetEffect(plat::CFE_BOLD, on);
}

void CReport::Italicize(bool on) {
    SetEffect(plat::CFE_ITALIC, on);
}

void CReport::Underline(bool on) {
    SetEffect(plat::CFE_UNDERLINE, on);
}

void CReport::SetFont(const char* face, plat::BYTE charSet, plat::BYTE pitchAndFamily) {
    // A missing face name is a caller's error even when the window is already closed, so this
    // check comes before the one for the view.
    if (face == nullptr || face[0] == '\0')
        ReportInternalError();
    flush();
    if (m_pView == nullptr)
        return;
    plat::CHARFORMAT& cf = m_pView->m_CharFormat;
    cf.bCharSet = charSet;
    cf.bPitchAndFamily = pitchAndFamily;
    SafeStrCopy(cf.szFaceName, face, sizeof cf.szFaceName);
}

void CReport::SetTextHeight(long twips) {
    if (twips <= 0)
        ReportInternalError();
    flush();
    if (m_pView != nullptr)
        m_pView->m_CharFormat.yHeight = plat::LONG(twips);
}

long CReport::GetTextHeight() {
    flush();
    return m_pView != nullptr ? m_pView->m_CharFormat.yHeight : 0;
}

void CReport::SetTextBaseline(long twips) {
    flush();
    if (m_pView != nullptr)
        m_pView->m_CharFormat.yOffset = plat::LONG(twips);
}

long CReport::GetTextBaseline() {
    flush();
    return m_pView != nullptr ? m_pView->m_CharFormat.yOffset : 0;
}

// Shrinks the text to three quarters and raises it by a quarter of the old height: 200 twips
// become 150, raised by 50. A second call works from 150 and gives 113, raised by 87 in all.
// Subscript does not undo this, as it shrinks the text again; bracket the change with SaveState
// and RestoreState.
void CReport::Superscript() {
    flush();
    if (m_pView == nullptr)
        return;
    plat::CHARFORMAT& cf = m_pView->m_CharFormat;
    long h = cf.yHeight;
    cf.yHeight = plat::LONG(MulDivLong(h, 3, 4));
    cf.yOffset += plat::LONG(h / 4);
}

void CReport::Subscript() {
    flush();
    if (m_pView == nullptr)
        return;
    plat::CHARFORMAT& cf = m_pView->m_CharFormat;
    long h = cf.yHeight;
    cf.yHeight = plat::LONG(MulDivLong(h, 3, 4));
    cf.yOffset -= plat::LONG(h / 4);
}

void CReport::SetTabStops(const long* positions, int count) {
    flush();
    if (m_pView == nullptr)
        return;
    plat::PARAFORMAT pf{};
    pf.cbSize = sizeof pf;
    pf.dwMask = plat::PFM_TABSTOPS;
    // Stops beyond MAX_TAB_STOPS are dropped, and a negative count is taken as 0.
    int n = std::clamp(count, 0, plat::MAX_TAB_STOPS);
    pf.cTabCount = int16_t(n);
    for (int i = 0; i < n; ++i)
        pf.rgxTabs[i] = plat::LONG(positions[i]);
    m_pView->SetParaFormat(pf);
}

// Returns a pointer to a member, so the result lasts only as long as the report and is overwritten
// by the next call. It is null once the window is closed.
plat::PARAFORMAT* CReport::GetParaFormat() {
    flush();
    if (m_pView == nullptr)
        return nullptr;
    m_ParaFormat = plat::PARAFORMAT{};
    m_ParaFormat.cbSize = sizeof m_ParaFormat;
    m_pView->GetRichEditCtrl().GetParaFormat(m_ParaFormat);
    return &m_ParaFormat;
}

void CReport::SetParaFormat(plat::PARAFORMAT& pf) {
    flush();
    if (m_pView != nullptr)
        m_pView->SetParaFormat(pf);
}

// Pushes the character and the paragraph format together, so the two stacks stay in step. Calls
// may nest, and RestoreState takes back the latest; with nothing saved it changes nothing.
void CReport::SaveState() {
    flush();
    if (m_pView == nullptr)
        return;
    m_CharFormatStack.push_back(m_pView->m_CharFormat);
    plat::PARAFORMAT pf{};
    pf.cbSize = sizeof pf;
    m_pView->GetRichEditCtrl().GetParaFormat(pf);
    m_ParaFormatStack.push_back(pf);
}

void CReport::RestoreState() {
    flush();
    if (m_pView == nullptr)
        return;
    if (!m_CharFormatStack.empty()) {
        m_pView->m_CharFormat = m_CharFormatStack.back();
        m_CharFormatStack.pop_back();
    }
    if (!m_ParaFormatStack.empty()) {
        m_pView->SetParaFormat(m_ParaFormatStack.back());
        m_ParaFormatStack.pop_back();
    }
}

void CReport::SetFileTitle(const char* title) {
    if (m_pDoc != nullptr)
        m_pDoc->SetTitle(title);
}

// 0 makes RTF the default for saving and 1 makes it plain text, as DoSave reads them.
void CReport::SetDefaultSaveType(int type) {
    if (m_pDoc != nullptr)
        m_pDoc->m_nSaveType = type;
}

// Has to run before the first report is made if the frame is to find its menu, which is looked up
// under kReportTemplate.
void RegisterReportResources(plat::ModuleHandle module) {
    plat::RegisterResources(module, kReportResources, std::size(kReportResources));
}

} // namespace hvc
