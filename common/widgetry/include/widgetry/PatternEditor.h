// The pattern editor: a modal sheet whose bitmap and vector pages create,
// change, reorder and delete the patterns of the global fill pattern
// table, and pick the one that goes into the caller's table on OK.
#pragma once

#include <platform/mfc/AfxDlg.h>

#include <widgetry/TabCtls.h>
#include <widgetry/VectorEditCtrl.h>
#include <widgetry/widgetry_export.h>

namespace hvc {

inline constexpr unsigned kBitmapPageTemplate = 21037;
inline constexpr unsigned kVectorPageTemplate = 21038;
inline constexpr unsigned kPatternSheetCaption = 17990;

class CPatternEditSheet;

// What the two pages share; `kind` is the fill pattern table's kind (2
// bitmaps, 3 vectors).
class WIDGETRY_API CPatternEditorPage : public plat::CPropertyPage {
    DECLARE_DYNAMIC(CPatternEditorPage)
public:
    CPatternEditorPage(unsigned templateId, int kind, int nameId);

    CFillPatternTabCtl m_Table;

    // The pattern the page's controls describe.
    virtual PATITEM BuildPattern() = 0;
    // Shows the table control's selected pattern.
    virtual void LoadSelectedPattern() = 0;

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    plat::BOOL OnInitDialog() override;
    plat::BOOL OnSetActive() override;
    plat::BOOL OnApply() override;
    void OnCancel() override;

    void FillNameList();
    void UpdateButtons();
    void AskSaveChanges();
    void InvalidateSample();
    CPatternEditSheet* Sheet() const;
    // Whether a built pattern may go into a table (vectors: with segments).
    virtual bool Usable(const PATITEM& item) const;
    virtual void DrawSample(plat::LPDRAWITEMSTRUCT item) = 0;
    plat::CString NameText() const;
    void SetNameText(const char* name);
    int PatternType() const { return m_nKind == 2 ? PAT_BITMAP : PAT_VECTOR; }

    afx_msg void OnTableSelect(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnTableDrag(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnNameSelectedRange(plat::UINT id);
    afx_msg void OnNameEditedRange(plat::UINT id);
    afx_msg void OnAdd();
    afx_msg void OnDelete();
    afx_msg void OnReplace();
    afx_msg void OnDrawItem(int id, plat::LPDRAWITEMSTRUCT item);
    DECLARE_MESSAGE_MAP()

    virtual void OnNameSelectedMore() {}

    int m_nKind;
    int m_nNameID;
};

class WIDGETRY_API CBitmapEditorPage : public CPatternEditorPage {
    DECLARE_DYNCREATE(CBitmapEditorPage)
public:
    CBitmapEditorPage();
    ~CBitmapEditorPage() override;

    PATITEM BuildPattern() override;
    void LoadSelectedPattern() override;

protected:
    plat::BOOL OnInitDialog() override;
    void DrawSample(plat::LPDRAWITEMSTRUCT item) override;
    afx_msg void OnBitsChanged();
    DECLARE_MESSAGE_MAP()

    plat::HBITMAP m_hSample = nullptr; // 8 x 8, one bit a pixel
};

class WIDGETRY_API CVectorEditorPage : public CPatternEditorPage {
    DECLARE_DYNCREATE(CVectorEditorPage)
public:
    static constexpr int kToolbarId = 1212;

    CVectorEditorPage();

    CVectorEditCtrl m_Editor;

    PATITEM BuildPattern() override;
    void LoadSelectedPattern() override;
    plat::BOOL PreTranslateMessage(plat::MSG* pMsg) override;
    plat::HWND Toolbar() const { return m_hToolbar; }

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    plat::BOOL OnInitDialog() override;
    bool Usable(const PATITEM& item) const override;
    void DrawSample(plat::LPDRAWITEMSTRUCT item) override;
    void OnNameSelectedMore() override;
    void MakeToolbar();
    void EnableTool(int command, bool enable);

    afx_msg void OnEditorChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnEditorPosition(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnSelectMode();
    afx_msg void OnClear();
    afx_msg void OnDeleteSegment();
    afx_msg void OnUndo();
    afx_msg plat::BOOL OnToolTip(plat::UINT id, plat::NMHDR* header, plat::LRESULT* result);
    DECLARE_MESSAGE_MAP()

    plat::HWND m_hToolbar = nullptr;
};

class WIDGETRY_API CPatternEditSheet : public plat::CPropertySheet {
    DECLARE_DYNAMIC(CPatternEditSheet)
public:
    explicit CPatternEditSheet(plat::CWnd* parent = nullptr);

    // -1 with a message box for a name its type already has.
    int AddPattern(PATITEM& item, int position);
    void RemovePattern(int index);
    void ReplacePattern(int index, PATITEM& item);
    plat::BOOL OnInitDialog() override;

    CBitmapEditorPage m_BitmapPage;
    CVectorEditorPage m_VectorPage;
    int m_nSelection = -2;
    CFillPatternTable* m_pTable = nullptr;
    bool m_bModified = false;
    CFillPatternTabCtl* m_pBitmapList = nullptr;
    CFillPatternTabCtl* m_pVectorList = nullptr;

protected:
    void RefreshCounts();
    afx_msg void OnSysCommand(plat::UINT id, plat::LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

} // namespace hvc
