// The table editors: the colour editor and the line style editor change the
// global tables in place and, when left after a change, ask whether to make
// the changes permanent; the colour selection dialog asks for one colour.
#pragma once

#include <cstdint>

#include <platform/mfc/AfxDlg.h>

#include <widgetry/AttribButtons.h>
#include <widgetry/Spin.h>
#include <widgetry/TabCtls.h>
#include <widgetry/widgetry_export.h>

namespace hvc {

inline constexpr unsigned kColorEditTemplate = 17816;
inline constexpr unsigned kLineStyleEditTemplate = 17812;
inline constexpr unsigned kColorSelectTemplate = 17825;

class WIDGETRY_API CColorEditDlg : public plat::CDialog {
public:
    explicit CColorEditDlg(plat::CWnd* parent = nullptr);

    uint8_t m_bChanged = 0;
    CColorTabCtl m_Table;
    COLORREF m_Color = 0xFFFFFF;
    // The red, green and blue bars, bound so their scroll messages name them.
    plat::CScrollBar m_Bars[3];

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    plat::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void SetItem();
    void GetItem(COLORITEM& item);
    void DoSaveChanges();
    void InvalidateSample();

    afx_msg void OnAdd();
    afx_msg void OnReplace();
    afx_msg void OnRemove();
    afx_msg void OnHScroll(plat::UINT code, plat::UINT pos, plat::CScrollBar* bar);
    afx_msg void OnDrawItem(int id, plat::LPDRAWITEMSTRUCT item);
    afx_msg void OnTableSelChange(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnTableDrag(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnSysCommand(plat::UINT id, plat::LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class WIDGETRY_API CLineStyleEditDlg : public plat::CDialog {
public:
    static constexpr int kFields = 10;

    explicit CLineStyleEditDlg(plat::CWnd* parent = nullptr);

    uint8_t m_bChanged = 0;
    CLineStyleTabCtl m_Table;
    CSpinDoubleCtrl m_Spins[kFields];
    int m_nStyle = 0;
    CLineStyleTable* m_pTable = nullptr;

    // The entry the fields describe; false when it is not a valid style.
    bool GetItem(LINEITEM& item, bool normalise);

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    plat::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void SetItem();
    void EnableButtons();
    void DoSaveChanges();
    // The drawcore style of the selected global entry; -2 for none.
    int SelectedStyle() const;

    afx_msg void OnAdd();
    afx_msg void OnReplace();
    afx_msg void OnRemove();
    afx_msg void OnDashChanged(plat::UINT id);
    afx_msg void OnDrawItem(int id, plat::LPDRAWITEMSTRUCT item);
    afx_msg void OnTableSelChange(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnTableDrag(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnSysCommand(plat::UINT id, plat::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    bool m_bLoading = false;
};

class WIDGETRY_API CColorSelectDlg : public plat::CDialog {
public:
    // templateId -1: 17825.
    explicit CColorSelectDlg(int templateId = -1, plat::CWnd* parent = nullptr);

    CColorButton m_Button;
    COLORREF m_Color = 0;
    int m_bChanged = 0;

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    plat::BOOL OnInitDialog() override;
    afx_msg void OnColorChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnSysCommand(plat::UINT id, plat::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    unsigned m_nTemplate;
};

} // namespace hvc
