// The report window: a rich-text window the host writes into as into an
// output stream, formatting the pieces between them. The window (a
// document, its view and frame) outlives the CReport that filled it; the
// user can read, print and save it as RTF or plain text.
#pragma once

#include <cstdarg>
#include <ostream>
#include <streambuf>
#include <vector>

#include <platform/mfc/AfxDoc.h>
#include <platform/ui/RichEdit.h>

#include <widgetry/widgetry_export.h>

namespace hvc {

// Lets a host write text with stream operators and Printf into a rich-edit window that the user
// can print or save. Characters put on the stream gather in a small stream buffer, which holds a
// pointer back to its report, and go from there to the window. The window side is a document, view
// and frame in the framework's usual arrangement, which the report reaches through plain pointers.
// Text still in the buffer is not yet in the window, so it has to be flushed before a format
// change that should not touch it.
class CReport;

// Holds up to 127 characters before they reach the window.
class WIDGETRY_API CReportBuf : public std::streambuf {
public:
    CReportBuf();
    CReportBuf(const CReportBuf& other);
    CReportBuf& operator=(const CReportBuf& other);
    ~CReportBuf() override;
    void SetReport(CReport* report) { m_pReport = report; }

protected:
    int_type overflow(int_type c) override;
    int_type underflow() override;
    int sync() override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    // One byte more than the 127 characters held, which leaves room for a terminating zero.
    char m_Buffer[128];
    int m_nLen = 0;
    CReport* m_pReport = nullptr;
};

class WIDGETRY_API CReportDoc : public plat::CRichEditDoc {
    DECLARE_DYNCREATE(CReportDoc)
public:
    CReportDoc() = default;
    ~CReportDoc() override;
    void SetPathName(plat::LPCTSTR lpszPathName, plat::BOOL bAddToMRU = plat::TRUE) override;
    void OnCloseDocument() override;
    plat::BOOL DoSave(plat::LPCTSTR lpszPathName, plat::BOOL bReplace = plat::TRUE) override;
    // The base class declares this pure virtual, so the document could not be created without an
    // override.
    plat::CRichEditCntrItem* CreateClientItem(void* preo = nullptr) const override;
    void Serialize(plat::CArchive& ar) override;

    CReport* m_pReport = nullptr;
    int m_nSaveType = 0; // 0 RTF, 1 plain text
};

class WIDGETRY_API CRichEditViewEx : public plat::CRichEditView {
    DECLARE_DYNCREATE(CRichEditViewEx)
public:
    void OnPrint(plat::CDC* pDC, plat::CPrintInfo* pInfo) override;
    void SetCharFormat(plat::CHARFORMAT& cf);
    plat::BOOL SetParaFormat(plat::PARAFORMAT& pf);
    void SetDefCharFormat(plat::CHARFORMAT& cf);
    long GetTextLength() const;
};

class WIDGETRY_API CReportView : public CRichEditViewEx {
    DECLARE_DYNCREATE(CReportView)
public:
    CReportView();
    plat::BOOL OnPreparePrinting(plat::CPrintInfo* pInfo) override;

    plat::CHARFORMAT m_CharFormat{};
};

class WIDGETRY_API CReportFrame : public plat::CFrameWnd {
    DECLARE_DYNCREATE(CReportFrame)
public:
    plat::BOOL PreCreateWindow(plat::CREATESTRUCT& cs) override;
    plat::BOOL PreTranslateMessage(plat::MSG* pMsg) override;
};

class WIDGETRY_API CReport : public std::ostream {
public:
    explicit CReport(const RECT& rect = RECT{0, 0, 0, 0}, bool show = true);
    CReport(const CReport&) = delete;
    CReport& operator=(const CReport&) = delete;
    ~CReport() override;

    virtual void ShowWindow();
    virtual void HideWindow();
    virtual bool IsVisible() const;

    void AppendText(const char* text);
    // The implicit object counts as argument 1, so the format is argument 2 and the checked values
    // start at 3.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The compiler cannot check these arguments against the format. A plain literal 0 as id is
    // ambiguous, as it converts equally well to a null format pointer.
    void Printf(unsigned id, ...);
    void InsertDate(const char* picture = nullptr);
    void InsertTime(const char* picture = nullptr);

    void SetTextColor(plat::COLORREF colour);
    plat::COLORREF GetTextColor();
    void Bold(bool on);
    void Italicize(bool on);
    void Underline(bool on);
    void SetFont(const char* face, plat::BYTE charSet, plat::BYTE pitchAndFamily);
    // A point is 20 twips, so 12-point text is 240.
    void SetTextHeight(long twips);
    long GetTextHeight();
    void SetTextBaseline(long twips);
    long GetTextBaseline();
    void Superscript();
    void Subscript();
    void SetTabStops(const long* positions, int count);
    plat::PARAFORMAT* GetParaFormat();
    void SetParaFormat(plat::PARAFORMAT& pf);
    void SaveState();
    void RestoreState();

    // Looks at the frame pointer alone, so the document, view and frame pointers must be set and
    // cleared together.
    bool WindowExists() const { return m_pFrame != nullptr; }
    CReportDoc* GetDocument() const { return m_pDoc; }
    CReportView* GetView() const { return m_pView; }
    CReportFrame* GetFrame() const { return m_pFrame; }
    void SetFileTitle(const char* title);
    void SetDefaultSaveType(int type);

    // The one template of all reports, made by the first.
    static plat::CMultiDocTemplate* m_pTemplate;

protected:
    // One value serves as both mask and effect, since for bold, italic and underline the CFM_ and
    // CFE_ bits are equal. Switching off needs the mask bit set with the effect bit clear.
    void SetEffect(plat::DWORD effect, bool on);
    // Formats into at most size - 1 characters; false when it does not fit.
    bool InternalPrintf(int size, const char* format, va_list args);
    virtual void OnClose();
    // Formatting uses up a va_list, so a second attempt with a larger size needs its own va_copy
    // taken beforehand.
    void PrintfV(const char* format, va_list args);

    // Gives the document access to the protected OnClose and the private window pointers.
    friend class CReportDoc;

private:
    CReportBuf m_Buf;
    CReportDoc* m_pDoc = nullptr;
    CReportView* m_pView = nullptr;
    CReportFrame* m_pFrame = nullptr;
    std::vector<plat::CHARFORMAT> m_CharFormatStack;
    std::vector<plat::PARAFORMAT> m_ParaFormatStack;
    plat::PARAFORMAT m_ParaFormat{};
    std::vector<char> m_Printed;
};

} // namespace hvc
