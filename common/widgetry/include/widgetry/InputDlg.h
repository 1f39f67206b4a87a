// The one-field dialog that asks for a text or a number.
#pragma once

#include <platform/mfc/AfxDlg.h>

#include <widgetry/widgetry_export.h>

namespace hvc {

class WIDGETRY_API CInputDlg : public plat::CDialog {
public:
    explicit CInputDlg(plat::CWnd* pParent = nullptr);
    ~CInputDlg() override;

    plat::CString m_strTitle;
    int m_nMaxLength = -1; // limit of the text field; negative: none
    bool m_bNumeric = false;
    double m_dMin = -1.7976931348623157e308;
    double m_dMax = 1.7976931348623157e308;
    plat::CString m_strPrompt;
    plat::CString m_strText;
    double m_dValue = 0;

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    plat::BOOL OnInitDialog() override;
    afx_msg void OnSysCommand(plat::UINT nID, plat::LPARAM lParam);

    plat::CEdit m_editText;
    plat::CEdit m_editNumber;

    DECLARE_MESSAGE_MAP()
};

} // namespace hvc
