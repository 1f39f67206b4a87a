// Dialogs as framework objects: CDialog over the dialog manager, the data
// exchange between controls and members (DDX_ and DDV_), the control
// wrappers, the common dialogs and property sheets.
//
// A modal dialog's loop offers every message to PreTranslateMessage along
// the windows from its target up to the dialog before the dialog manager
// sees it. OnInitDialog moves the members into the controls; OnOK moves
// them back and validates, and ends the dialog only when that succeeds.
#pragma once

#include <platform/mfc/AfxApp.h>
#include <platform/ui/CommDlg.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/PropSheet.h>
#include <platform/ui/RichEdit.h>

#include <vector>

namespace plat {

class PLATFORM_MFC_API CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    using CWnd::Create;
    CDialog() = default;
    explicit CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

    // Modeless, from a template of the resource chain.
    virtual BOOL Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    // From `size` bytes of a published in-memory template.
    virtual BOOL CreateIndirect(const void* lpDialogTemplate, size_t size, CWnd* pParentWnd = nullptr);
    BOOL InitModalIndirect(const void* lpDialogTemplate, size_t size, CWnd* pParentWnd = nullptr);

    // EndDialog's result; -1 when the template is missing or bad.
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);

    virtual BOOL OnInitDialog();
    virtual void OnSetFont(CFont* pFont);
    virtual void OnOK();
    virtual void OnCancel();
    BOOL PreTranslateMessage(MSG* pMsg) override;

    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* pWndCtrl);
    void SetDefID(UINT nID);
    DWORD GetDefID() const;
    BOOL MapDialogRect(LPRECT lpRect) const;

    LPCTSTR m_lpszTemplateName = nullptr;
    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;

protected:
    // The DLGPROC of every framework dialog: WM_INITDIALOG reaches
    // OnInitDialog, everything else the message map.
    static intptr_t DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Runs a template model as this object's dialog.
    INT_PTR RunModal(const DialogTemplateModel& model, HINSTANCE hInst);
    BOOL CreateModeless(const DialogTemplateModel& model, HINSTANCE hInst, CWnd* pParentWnd);
    // The owner a modal dialog disables: the parent given, else the main
    // window.
    HWND PreModal();

    afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
    // What the dialog's own procedure answered to WM_INITDIALOG.
    LRESULT m_lInitDefault = 0;
    DECLARE_MESSAGE_MAP()

private:
    std::vector<BYTE> m_indirect; // InitModalIndirect's copy
    BOOL m_bModalIndirect = FALSE;
};

// ---- data exchange ----

class PLATFORM_MFC_API CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

    BOOL m_bSaveAndValidate; // TRUE: controls to members
    CWnd* m_pDlgWnd;
    HWND m_idLastControl = nullptr; // the control the last DDX_ named
    BOOL m_bEditLastControl = FALSE;

    // The control of an id, remembered as the one a failure goes back to;
    // throws CNotSupportedException for an id that is not there.
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    // Gives the focus back to the last control (selecting an edit's text)
    // and throws CUserException; the user has been told already.
    [[noreturn]] void Fail();
};

// The framework's prompts for a value that does not convert or validate.
inline constexpr UINT AFX_IDP_PARSE_INT = 0xF110;
inline constexpr UINT AFX_IDP_PARSE_REAL = 0xF111;
inline constexpr UINT AFX_IDP_PARSE_INT_RANGE = 0xF112;
inline constexpr UINT AFX_IDP_PARSE_REAL_RANGE = 0xF113;
inline constexpr UINT AFX_IDP_PARSE_STRING_SIZE = 0xF114;
inline constexpr UINT AFX_IDP_PARSE_RADIO_BUTTON = 0xF115;
inline constexpr UINT AFX_IDP_PARSE_BYTE = 0xF116;
inline constexpr UINT AFX_IDP_PARSE_UINT = 0xF117;
// The text of a prompt with %1 and %2 replaced; the framework's own text
// when no module of the chain overrides the id.
PLATFORM_MFC_API CString AfxFormatPrompt(UINT nIDPrompt, LPCTSTR lpsz1, LPCTSTR lpsz2 = nullptr);

PLATFORM_MFC_API void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
PLATFORM_MFC_API void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
PLATFORM_MFC_API void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
PLATFORM_MFC_API void DDX_Text(CDataExchange* pDX, int nIDC, long& value);
PLATFORM_MFC_API void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value);
PLATFORM_MFC_API void DDX_Text(CDataExchange* pDX, int nIDC, short& value);
PLATFORM_MFC_API void DDX_Text(CDataExchange* pDX, int nIDC, float& value);
PLATFORM_MFC_API void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
PLATFORM_MFC_API void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// value: the index of the checked button of the group nIDC starts, -1 for none.
PLATFORM_MFC_API void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
PLATFORM_MFC_API void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
PLATFORM_MFC_API void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
PLATFORM_MFC_API void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value);
PLATFORM_MFC_API void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);
PLATFORM_MFC_API void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value);
PLATFORM_MFC_API void DDX_LBStringExact(CDataExchange* pDX, int nIDC, CString& value);
// Subclasses the control with rControl the first time.
PLATFORM_MFC_API void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

PLATFORM_MFC_API void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
PLATFORM_MFC_API void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
PLATFORM_MFC_API void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal);
PLATFORM_MFC_API void DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal);
PLATFORM_MFC_API void DDV_MinMaxShort(CDataExchange* pDX, short value, short minVal, short maxVal);
PLATFORM_MFC_API void DDV_MinMaxFloat(CDataExchange* pDX, const float& value, float minVal, float maxVal);
PLATFORM_MFC_API void DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal);
// A limit in bytes; also limits what the edit takes.
PLATFORM_MFC_API void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);

// ---- control wrappers ----

class PLATFORM_MFC_API CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    using CWnd::Create;
    BOOL Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xFFFF);
    HBITMAP SetBitmap(HBITMAP hBitmap);
    HBITMAP GetBitmap() const;
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class PLATFORM_MFC_API CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    using CWnd::Create;
    BOOL Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    UINT GetState() const;
    void SetState(BOOL bHighlight);
    int GetCheck() const;
    void SetCheck(int nCheck);
    UINT GetButtonStyle() const;
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE);
    HBITMAP SetBitmap(HBITMAP hBitmap);
    HBITMAP GetBitmap() const;
    // An owner-drawn button draws here; the default does nothing.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class PLATFORM_MFC_API CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    using CWnd::Create;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL CanUndo() const;
    int GetLineCount() const;
    BOOL GetModify() const;
    void SetModify(BOOL bModified = TRUE);
    void GetSel(int& nStartChar, int& nEndChar) const;
    DWORD GetSel() const;
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    void SetSel(DWORD dwSelection, BOOL bNoScroll = FALSE);
    void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE);
    int GetLine(int nIndex, LPTSTR lpszBuffer, int nMaxLength) const;
    int LineIndex(int nLine = -1) const;
    int LineLength(int nLine = -1) const;
    int LineFromChar(int nIndex = -1) const;
    void LimitText(int nChars = 0);
    void SetLimitText(UINT nMax) { LimitText(int(nMax)); }
    UINT GetLimitText() const;
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
    void SetPasswordChar(TCHAR ch);
    void EmptyUndoBuffer();
    BOOL Undo();
    void Clear();
    void Copy();
    void Cut();
    void Paste();
};

class PLATFORM_MFC_API CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    using CWnd::Create;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    int GetSel(int nIndex) const;
    int SetSel(int nIndex, BOOL bSelect = TRUE);
    int GetSelCount() const;
    int GetSelItems(int nMaxItems, int* rgIndex) const;
    int GetTopIndex() const;
    int SetTopIndex(int nIndex);
    DWORD_PTR GetItemData(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    void* GetItemDataPtr(int nIndex) const { return reinterpret_cast<void*>(GetItemData(nIndex)); }
    int SetItemDataPtr(int nIndex, void* pData) { return SetItemData(nIndex, DWORD_PTR(pData)); }
    int GetItemRect(int nIndex, LPRECT lpRect) const;
    int GetText(int nIndex, LPTSTR lpszBuffer) const;
    void GetText(int nIndex, CString& rString) const;
    int GetTextLen(int nIndex) const;
    int SetItemHeight(int nIndex, UINT cyItemHeight);
    int GetItemHeight(int nIndex) const;
    int FindString(int nStartAfter, LPCTSTR lpszItem) const;
    int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const;
    int SelectString(int nStartAfter, LPCTSTR lpszItem);
    int AddString(LPCTSTR lpszItem);
    int DeleteString(UINT nIndex);
    int InsertString(int nIndex, LPCTSTR lpszItem);
    void ResetContent();
    void SetColumnWidth(int cxWidth);
    BOOL SetTabStops(int nTabStops, const int* rgTabStops);
    // Owner-drawn lists: the parent's item messages come here.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    virtual int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct);
    virtual void DeleteItem(LPDELETEITEMSTRUCT lpDeleteItemStruct);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class PLATFORM_MFC_API CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    using CWnd::Create;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    DWORD GetEditSel() const;
    BOOL SetEditSel(int nStartChar, int nEndChar);
    BOOL LimitText(int nMaxChars);
    DWORD_PTR GetItemData(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    void* GetItemDataPtr(int nIndex) const { return reinterpret_cast<void*>(GetItemData(nIndex)); }
    int SetItemDataPtr(int nIndex, void* pData) { return SetItemData(nIndex, DWORD_PTR(pData)); }
    int GetLBText(int nIndex, LPTSTR lpszText) const;
    void GetLBText(int nIndex, CString& rString) const;
    int GetLBTextLen(int nIndex) const;
    int SetItemHeight(int nIndex, UINT cyItemHeight);
    int GetItemHeight(int nIndex) const;
    int FindString(int nStartAfter, LPCTSTR lpszString) const;
    int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const;
    int SelectString(int nStartAfter, LPCTSTR lpszString);
    int AddString(LPCTSTR lpszString);
    int DeleteString(UINT nIndex);
    int InsertString(int nIndex, LPCTSTR lpszString);
    void ResetContent();
    void ShowDropDown(BOOL bShowIt = TRUE);
    BOOL GetDroppedState() const;
    void GetDroppedControlRect(LPRECT lprect) const;
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    virtual int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct);
    virtual void DeleteItem(LPDELETEITEMSTRUCT lpDeleteItemStruct);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class PLATFORM_MFC_API CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    using CWnd::Create;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    CWnd* SetBuddy(CWnd* pWndBuddy);
    CWnd* GetBuddy() const;
    void SetRange(short nLower, short nUpper);
    void SetRange32(int nLower, int nUpper);
    void GetRange32(int& nLower, int& nUpper) const;
    int SetPos(int nPos);
    int GetPos() const;
    int SetPos32(int nPos);
    int GetPos32(BOOL* lpbError = nullptr) const;
    int SetBase(int nBase);
    BOOL SetAccel(int nAccel, const UDACCEL* pAccel);
};

class PLATFORM_MFC_API CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    using CWnd::Create;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void SetRange(short nLower, short nUpper);
    void SetRange32(int nLower, int nUpper);
    int SetPos(int nPos);
    int GetPos() const;
    int OffsetPos(int nPos);
    int SetStep(int nStep);
    int StepIt();
};

class PLATFORM_MFC_API CHeaderCtrl : public CWnd {
    DECLARE_DYNAMIC(CHeaderCtrl)
public:
    using CWnd::Create;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetItemCount() const;
    int InsertItem(int nPos, HDITEM* phdi);
    BOOL DeleteItem(int nPos);
    BOOL GetItem(int nPos, HDITEM* pHeaderItem) const;
    BOOL SetItem(int nPos, HDITEM* pHeaderItem);
    BOOL Layout(HDLAYOUT* pHeaderLayout);
    BOOL GetItemRect(int nIndex, LPRECT lpRect) const;
};

class PLATFORM_MFC_API CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)
public:
    using CWnd::Create;
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
    // A tool of a window (nIDTool 0) or of a rectangle of it.
    BOOL AddTool(CWnd* pWnd, LPCTSTR lpszText = LPSTR_TEXTCALLBACK, LPCRECT lpRectTool = nullptr,
                 UINT_PTR nIDTool = 0);
    void DelTool(CWnd* pWnd, UINT_PTR nIDTool = 0);
    void UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool = 0);
    void GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool = 0) const;
    int GetToolCount() const;
    void Activate(BOOL bActivate);
    void SetDelayTime(UINT nDelay);
    void RelayEvent(MSG* lpMsg);
    void Pop();
};

class PLATFORM_MFC_API CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
public:
    int GetItemCount() const;
    int GetCurSel() const;
    int SetCurSel(int nItem);
    BOOL GetItem(int nItem, TCITEM* pTabCtrlItem) const;
    BOOL SetItem(int nItem, TCITEM* pTabCtrlItem);
    LONG InsertItem(int nItem, LPCTSTR lpszItem);
    BOOL DeleteItem(int nItem);
};

class PLATFORM_MFC_API CAnimateCtrl : public CWnd {
    DECLARE_DYNAMIC(CAnimateCtrl)
public:
    BOOL Open(LPCTSTR lpszFileName);
    BOOL Play(UINT nFrom, UINT nTo, UINT nRep);
    BOOL Stop();
};

class PLATFORM_MFC_API CRichEditCtrl : public CWnd {
    DECLARE_DYNAMIC(CRichEditCtrl)
public:
    using CWnd::Create;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void GetSel(CHARRANGE& cr) const;
    void GetSel(long& nStartChar, long& nEndChar) const;
    int SetSel(long nStartChar, long nEndChar);
    int SetSel(CHARRANGE& cr);
    void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE);
    CString GetSelText() const;
    long GetTextLength() const;
    long GetTextLengthEx(DWORD dwFlags, UINT uCodePage = CP_UTF8) const;
    DWORD GetSelectionCharFormat(CHARFORMAT& cf) const;
    BOOL SetSelectionCharFormat(CHARFORMAT& cf);
    DWORD GetDefaultCharFormat(CHARFORMAT& cf) const;
    BOOL SetDefaultCharFormat(CHARFORMAT& cf);
    DWORD GetParaFormat(PARAFORMAT& pf) const;
    BOOL SetParaFormat(PARAFORMAT& pf);
    long StreamIn(int nFormat, EDITSTREAM& es);
    long StreamOut(int nFormat, EDITSTREAM& es);
    long FormatRange(FORMATRANGE* pfr, BOOL bDisplay = TRUE);
    long FindText(DWORD dwFlags, FINDTEXTEX* pFindText) const;
    void HideSelection(BOOL bHide, BOOL bPerm);
    void LimitText(long nChars = 0);
    DWORD SetEventMask(DWORD dwEventMask);
    BOOL SetTargetDevice(HDC hDC, long lLineWidth);
    COLORREF SetBackgroundColor(BOOL bSysColor, COLORREF cr);
    BOOL CanPaste(UINT nFormat = 0) const;
    BOOL CanUndo() const;
    BOOL Undo();
    void EmptyUndoBuffer();
    BOOL GetModify() const;
    void SetModify(BOOL bModified = TRUE);
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
    int GetLineCount() const;
    long LineFromChar(long nIndex) const;
    int LineIndex(int nLine = -1) const;
    void Clear();
    void Copy();
    void Cut();
    void Paste();
};

// ---- common dialogs ----

class PLATFORM_MFC_API CCommonDialog : public CDialog {
    DECLARE_DYNAMIC(CCommonDialog)
public:
    explicit CCommonDialog(CWnd* pParentWnd = nullptr);

    // The dialog's own procedure keeps the buttons and its initialisation.
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

protected:
    // The owner the common dialog gets: the parent, else the main window.
    HWND OwnerOfDialog() const;
};

// Open and save. A filter is "Name|*.ext|Other|*.x;*.y||". The hook sends
// CDN_ notifications to the object's OnFileNameOK (a TRUE answer keeps the
// dialog open), OnTypeChange, OnInitDone, OnFolderChange and OnFileNameChange.
class PLATFORM_MFC_API CFileDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                         CWnd* pParentWnd = nullptr);

    OPENFILENAME m_ofn;
    BOOL m_bOpenFileDialog;

    INT_PTR DoModal() override;
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;
    BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }
    // Multi-select: the paths one at a time.
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;

protected:
    virtual BOOL OnFileNameOK();
    virtual void OnInitDone();
    virtual void OnFileNameChange();
    virtual void OnFolderChange();
    virtual void OnTypeChange();
    // The common dialog's window while it is open (its controls, such as the
    // file name box 1152, are its children); null otherwise.
    HWND GetFileDialogWindow() const { return m_hFileDialog; }

private:
    HWND m_hFileDialog = nullptr;
    static uintptr_t FileHook(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
    // The paths of a multi-select answer, one per entry.
    std::vector<CString> SelectedPaths() const;
    CString m_strFilter;
    CString m_strDefExt;
    std::vector<char> m_fileBuffer;
    char m_szFileTitle[260] = {};
};

class PLATFORM_MFC_API CPrintDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CPrintDialog)
public:
    explicit CPrintDialog(BOOL bPrintSetupOnly,
                          DWORD dwFlags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS |
                                          PD_HIDEPRINTTOFILE | PD_NOSELECTION,
                          CWnd* pParentWnd = nullptr);
    ~CPrintDialog() override;

    PRINTDLG m_pd;

    INT_PTR DoModal() override;
    // The printer's DC without asking; FALSE when there is no printer.
    BOOL GetDefaults();
    // The DC the dialog made (PD_RETURNDC). The dialog deletes it with
    // itself; a caller that keeps it clears m_pd.hDC.
    HDC GetPrinterDC() const { return m_pd.hDC; }
    HDC CreatePrinterDC();
    CString GetDeviceName() const;
    int GetCopies() const { return m_pd.nCopies; }
    int GetFromPage() const { return m_pd.nFromPage; }
    int GetToPage() const { return m_pd.nToPage; }
    BOOL PrintAll() const { return !PrintRange() && !PrintSelection(); }
    BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
    BOOL PrintSelection() const { return (m_pd.Flags & PD_SELECTION) != 0; }
    BOOL PrintCollate() const { return (m_pd.Flags & PD_COLLATE) != 0; }
};

class PLATFORM_MFC_API CPageSetupDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CPageSetupDialog)
public:
    explicit CPageSetupDialog(DWORD dwFlags = PSD_MARGINS | PSD_INTHOUSANDTHSOFINCHES,
                              CWnd* pParentWnd = nullptr);

    PAGESETUPDLG m_psd;

    INT_PTR DoModal() override;
    CSize GetPaperSize() const { return CSize(m_psd.ptPaperSize.x, m_psd.ptPaperSize.y); }
    void GetMargins(LPRECT lpRectMargins, LPRECT lpRectMinMargins) const;
};

// Modeless: Create shows it; the owner hears of each request through the
// registered message FINDMSGSTRING, GetNotifier gives the dialog's object.
// The object deletes itself when its window goes (create it with new).
class PLATFORM_MFC_API CFindReplaceDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFindReplaceDialog)
public:
    using CDialog::Create;
    CFindReplaceDialog();

    FINDREPLACE m_fr;

    BOOL Create(BOOL bFindDialogOnly, LPCTSTR lpszFindWhat, LPCTSTR lpszReplaceWith = nullptr,
                DWORD dwFlags = FR_DOWN, CWnd* pParentWnd = nullptr);
    static CFindReplaceDialog* GetNotifier(LPARAM lParam);
    static UINT GetFindReplaceMessage();

    CString GetFindString() const { return m_szFindWhat; }
    CString GetReplaceString() const { return m_szReplaceWith; }
    BOOL SearchDown() const { return (m_fr.Flags & FR_DOWN) != 0; }
    BOOL FindNext() const { return (m_fr.Flags & FR_FINDNEXT) != 0; }
    BOOL MatchCase() const { return (m_fr.Flags & FR_MATCHCASE) != 0; }
    BOOL MatchWholeWord() const { return (m_fr.Flags & FR_WHOLEWORD) != 0; }
    BOOL ReplaceCurrent() const { return (m_fr.Flags & FR_REPLACE) != 0; }
    BOOL ReplaceAll() const { return (m_fr.Flags & FR_REPLACEALL) != 0; }
    BOOL IsTerminating() const { return (m_fr.Flags & FR_DIALOGTERM) != 0; }

protected:
    void PostNcDestroy() override;

private:
    char m_szFindWhat[128] = {};
    char m_szReplaceWith[128] = {};
};

// ---- property sheets ----

class CPropertySheet;

class PLATFORM_MFC_API CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)
public:
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
    explicit CPropertyPage(LPCTSTR lpszTemplateName, UINT nIDCaption = 0);

    PROPSHEETPAGE m_psp;

    void SetModified(BOOL bChanged = TRUE);
    void CancelToClose();
    LRESULT QuerySiblings(WPARAM wParam, LPARAM lParam);

    virtual BOOL OnSetActive();
    // Moves the values out of the controls (UpdateData(TRUE)); FALSE keeps
    // the page.
    virtual BOOL OnKillActive();
    // Calls OnOK.
    virtual BOOL OnApply();
    virtual void OnReset();
    void OnOK() override;
    void OnCancel() override;
    virtual BOOL OnQueryCancel();
    // The page to go to: 0 for the next or previous one, a template id, or
    // -1 to stay.
    virtual LRESULT OnWizardBack();
    virtual LRESULT OnWizardNext();
    virtual BOOL OnWizardFinish();
    // The sheet's dialog manager handles the keys, not the page's.
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    CPropertySheet* GetParentSheet() const;

private:
    friend class CPropertySheet;
    static intptr_t PageProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Construct(LPCTSTR lpszTemplateName, UINT nIDCaption);
    CString m_strCaption;
    BOOL m_bFirstSetActive = TRUE;
};

class PLATFORM_MFC_API CPropertySheet : public CWnd {
    DECLARE_DYNAMIC(CPropertySheet)
public:
    explicit CPropertySheet(LPCTSTR pszCaption = nullptr, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);

    PROPSHEETHEADER m_psh;

    // The sheet does not own its pages.
    void AddPage(CPropertyPage* pPage);
    void RemovePage(CPropertyPage* pPage);
    void RemovePage(int nPage);
    int GetPageCount() const { return int(m_pages.size()); }
    CPropertyPage* GetPage(int nPage) const;
    int GetPageIndex(CPropertyPage* pPage) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    BOOL SetActivePage(int nPage);
    BOOL SetActivePage(CPropertyPage* pPage);
    void SetTitle(LPCTSTR lpszText, UINT nStyle = 0);
    void SetWizardMode();
    BOOL IsWizard() const { return (m_psh.dwFlags & (PSH_WIZARD | PSH_WIZARD97)) != 0; }
    void SetWizardButtons(DWORD dwFlags);
    void SetFinishText(LPCTSTR lpszText);
    BOOL PressButton(int nButton);
    // The answer DoModal gives once the sheet closes.
    void EndDialog(int nEndID);

    // IDOK when changes were applied, ID_WIZFINISH for a finished wizard,
    // IDCANCEL otherwise; -1 on failure.
    virtual INT_PTR DoModal();
    virtual BOOL OnInitDialog();

protected:
    CWnd* m_pParentWnd = nullptr;

private:
    void CommonConstruct(CWnd* pParentWnd, UINT iSelectPage);
    static int SheetCallback(HWND hWnd, UINT message, LPARAM lParam);
    static BOOL SheetFilter(HWND modal, MSG* msg);
    std::vector<CPropertyPage*> m_pages;
    int m_nEndResult = 0;
    CString m_strCaption;
    UINT m_nStartPage = 0;
};

} // namespace plat
