// The template create/edit dialog, its view of the template and the dialog
// that tries a template out. None of them is exported: the template library
// dialog opens them.
#pragma once

#include <platform/mfc/AfxDlg.h>

#include "EditorPictures.h"

#include <widgetry/MTEditCtrl.h>
#include <widgetry/MathText.h>

namespace hvc {

// Shows a template centred and zoomed; a click makes the sub-text under it
// (or the main text) the current text and tells the parent (notification
// 2). No key, menu or mouse-move handling of the edit control applies.
class CTemplateViewCtrl : public CMTEditCtrl {
public:
    // Centres the template in the client area and lays it out there.
    void Layout();

protected:
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(plat::UINT flags, plat::CPoint point);
    DECLARE_MESSAGE_MAP()
};

// The create/edit dialog (template 17992, "创建/编辑模板"). The caller
// copies a template into m_Template and takes it back after IDOK.
class CTemplateEditDlg : public plat::CDialog {
public:
    explicit CTemplateEditDlg(plat::CWnd* pParent = nullptr);
    ~CTemplateEditDlg() override;

    CMTXArray m_Template;
    plat::CComboBox m_HorzList;
    plat::CComboBox m_VertList;
    plat::CSpinButtonCtrl m_XSpin;
    plat::CSpinButtonCtrl m_YSpin;
    plat::CButton m_FontButton;
    plat::CButton m_DeleteButton;
    CTemplateViewCtrl m_View;
    // The line kind buttons, showing their pictures.
    CPictureButton m_LineButtons[4];

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    plat::BOOL OnInitDialog() override;
    void OnOK() override;

    afx_msg void OnAddString();
    afx_msg void OnAddLine();
    afx_msg void OnFont();
    afx_msg void OnDelete();
    afx_msg void OnMainSymbol();
    afx_msg void OnTest();
    afx_msg void OnLineKind(plat::UINT id);
    afx_msg void OnSelchangeHorz();
    afx_msg void OnSelchangeVert();
    afx_msg void OnDeltaposX(plat::NMHDR* pNMHDR, plat::LRESULT* pResult);
    afx_msg void OnDeltaposY(plat::NMHDR* pNMHDR, plat::LRESULT* pResult);
    afx_msg void OnViewChanged(plat::NMHDR* pNMHDR, plat::LRESULT* pResult);
    afx_msg void OnSysCommand(plat::UINT nID, plat::LPARAM lParam);

    // The buttons, lists and spins for the view's current text.
    void RefreshSelection();
    // The selected sub-text, or null while the main text is current.
    CMTXArray* SelectedSubText();
    // Bounds measured again, the layout made and the view repainted.
    void Relayout();
    // A spin step: the offset it gives, limited, stored; answered 0.
    void SpinOffset(plat::NMHDR* pNMHDR, plat::LRESULT* pResult, bool vertical);

    DECLARE_MESSAGE_MAP()
};

// The test dialog (template 17994, "测试模板"): an edit control over a copy
// of a template, discarded when it closes.
class CTemplateTestDlg : public plat::CDialog {
public:
    explicit CTemplateTestDlg(plat::CWnd* pParent = nullptr);
    ~CTemplateTestDlg() override;

    CMTXArray m_Template;
    CMTEditCtrl m_Edit;

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    plat::BOOL OnInitDialog() override;
};

// The symbol dialog on the "Symbol" face, for a new template's main symbol;
// false on Cancel.
bool PickTemplateSymbol(plat::CWnd* parent, FONTITEM& face, int& index);

} // namespace hvc
