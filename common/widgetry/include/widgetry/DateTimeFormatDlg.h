// The insert date/time dialog: picks a built-in or custom date/time format
// with a live sample, and adds, edits and deletes the custom formats.
#pragma once

#include <platform/mfc/AfxDlg.h>

#include <widgetry/DateTimeFormat.h>
#include <widgetry/widgetry_export.h>

namespace hvc {

// The insert date/time dialog (template 21036, "插入日期/时间"). On IDOK
// m_nIndex is the chosen format's index.
class WIDGETRY_API CDateTimeFormatDlg : public plat::CDialog {
public:
    explicit CDateTimeFormatDlg(plat::CWnd* pParent = nullptr);
    ~CDateTimeFormatDlg() override;

    plat::CButton m_btnEdit;
    plat::CStatic m_sample;
    plat::CButton m_btnDelete;
    plat::CListBox m_list;
    int m_nIndex = -1;

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    plat::BOOL OnInitDialog() override;

    afx_msg void OnSelchangeList();
    afx_msg void OnDblclkList();
    afx_msg void OnAdd();
    afx_msg void OnEdit();
    afx_msg void OnDelete();
    afx_msg void OnSysCommand(plat::UINT nID, plat::LPARAM lParam);

    // The sample and the Edit and Delete buttons for the selected format.
    void Update();

    DECLARE_MESSAGE_MAP()
};

} // namespace hvc
