// The template library dialog: the templates as tiles, created, edited,
// copied, deleted, imported and reordered, the library saved whenever the
// dialog closes, the chosen template handed to the edit control.
#pragma once

#include <platform/mfc/AfxDlg.h>

#include <widgetry/Bundles.h>
#include <widgetry/Tables.h>
#include <widgetry/TemplateLibrary.h>
#include <widgetry/widgetry_export.h>

namespace hvc {

// The template library dialog (template 17993, "模板库"). On IDOK
// m_Template holds a copy of the chosen template.
class WIDGETRY_API CTemplateLibraryDlg : public plat::CDialog {
public:
    explicit CTemplateLibraryDlg(plat::CWnd* pParent = nullptr);
    ~CTemplateLibraryDlg() override;

    CMTXArray m_Template;
    // Preset by the callers with their current attributes; not read here.
    FONTITEM m_FontItem{};
    FONTBUNDLE m_FontBundle{};
    plat::CSpinButtonCtrl m_spin;
    plat::CButton m_btnDelete;
    plat::CButton m_btnEdit;
    plat::CListBox m_list;
    CTemplateArray m_Library;

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    plat::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    afx_msg void OnDblclkList();
    afx_msg void OnMeasureItem(int nIDCtl, plat::LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    afx_msg void OnDrawItem(int nIDCtl, plat::LPDRAWITEMSTRUCT lpDrawItemStruct);
    afx_msg void OnNew();
    afx_msg void OnEdit();
    afx_msg void OnCopy();
    afx_msg void OnDelete();
    afx_msg void OnImport();
    afx_msg void OnDeltaposSpin(plat::NMHDR* pNMHDR, plat::LRESULT* pResult);
    afx_msg void OnSysCommand(plat::UINT nID, plat::LPARAM lParam);

    // One empty item per template, its data the template's address; then
    // selects `select` (clamped to the list) and redraws.
    void RebuildList(int select);
    // The selected template, or null.
    CMTXArray* Selected();
    // Insert, Edit, Copy, Delete and the spin only with a selected template.
    void EnableCommands();
    // Saves the library; a damaged file read at start is replaced only when
    // the user agrees.
    void Save();

    DECLARE_MESSAGE_MAP()

private:
    plat::CString m_strPath;
    bool m_bDamaged = false;
};

} // namespace hvc
