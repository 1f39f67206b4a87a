// The text editor dialog (template 17996, "文本编辑器"): the math-text edit
// control with a tool bar of face, size, colour, style, sub- and
// superscript, character position, clipboard, symbol, date/time, template,
// undo and line alignment, a zoom box, the sub-string position, the
// background and the label alignment. The host fills the public members,
// runs DoModal and reads them back after IDOK.
#pragma once

#include <memory>
#include <vector>

#include <platform/mfc/AfxDlg.h>

#include <widgetry/AttribButtons.h>
#include <widgetry/Bundles.h>
#include <widgetry/MTEditCtrl.h>
#include <widgetry/MathText.h>
#include <widgetry/Spin.h>
#include <widgetry/Tables.h>
#include <widgetry/widgetry_export.h>

namespace hvc {

class CPictureButton;

class WIDGETRY_API CMTEditDlg : public plat::CDialog {
public:
    explicit CMTEditDlg(plat::CWnd* pParent = nullptr);
    ~CMTEditDlg() override;

    CMTXArray m_MathText;
    FONTBUNDLE m_FontBundle{};
    FONTITEM m_FontItem{};
    CFontTable* m_pFontTable = nullptr;
    BYTE m_nAlignOptions = 3; // 1 horizontal alignment offered, 2 vertical
    int m_nChangedMask = 0;
    plat::CString m_strSymbolFace;
    double m_dYOffset = 0;
    int m_nInitialSize = 0;

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    plat::BOOL OnInitDialog() override;
    void OnOK() override;

    afx_msg void OnBold();
    afx_msg void OnItalic();
    afx_msg void OnUnderline();
    afx_msg void OnStrikethrough();
    afx_msg void OnSelchangeFont();
    afx_msg void OnCloseupFont();
    afx_msg void OnSelchangeHAlignment();
    afx_msg void OnSelchangeVAlignment();
    afx_msg void OnKillfocusFontSize();
    afx_msg void OnChangeFontSize();
    afx_msg void OnDeltaposFontSizeSpin(plat::NMHDR* pNMHDR, plat::LRESULT* pResult);
    afx_msg void OnKillfocusCharPos();
    afx_msg void OnChangeCharPos();
    afx_msg void OnDeltaposCharPosSpin(plat::NMHDR* pNMHDR, plat::LRESULT* pResult);
    afx_msg void OnSuperscript();
    afx_msg void OnSubscript();
    afx_msg void OnSuperscript2();
    afx_msg void OnSubscript2();
    afx_msg void OnUndo();
    afx_msg void OnRedo();
    afx_msg void OnCut();
    afx_msg void OnCopy();
    afx_msg void OnPaste();
    afx_msg void OnSymbol();
    afx_msg void OnLibrary();
    afx_msg void OnInsertDateTime();
    afx_msg void OnLeftAlign();
    afx_msg void OnCenterAlign();
    afx_msg void OnRightAlign();
    afx_msg void OnChangeCharSHPos();
    afx_msg void OnKillfocusCharSHPos();
    afx_msg void OnDeltaposCharSHPosSpin(plat::NMHDR* pNMHDR, plat::LRESULT* pResult);
    afx_msg void OnChangeCharSVPos();
    afx_msg void OnKillfocusCharSVPos();
    afx_msg void OnDeltaposCharSVPosSpin(plat::NMHDR* pNMHDR, plat::LRESULT* pResult);
    afx_msg void OnChangeZoom();
    afx_msg void OnKillfocusZoom();
    afx_msg void OnDeltaposZoomSpin(plat::NMHDR* pNMHDR, plat::LRESULT* pResult);
    afx_msg void OnBaselineBtn();
    afx_msg void OnBkColorBtn();
    afx_msg void OnColorChanged(plat::NMHDR* pNMHDR, plat::LRESULT* pResult);
    afx_msg void OnMathTextChanged(plat::NMHDR* pNMHDR, plat::LRESULT* pResult);
    afx_msg void OnControlChanged(plat::NMHDR* pNMHDR, plat::LRESULT* pResult);
    afx_msg void OnDrawItem(int nIDCtl, plat::LPDRAWITEMSTRUCT lpDrawItemStruct);
    afx_msg void OnSysCommand(plat::UINT nID, plat::LPARAM lParam);
    afx_msg plat::BOOL OnToolTipNotify(plat::UINT id, plat::NMHDR* pNMHDR, plat::LRESULT* pResult);

    // The type manager's faces, each once, the font index as item data.
    void FillFaceList();

    DECLARE_MESSAGE_MAP()

private:
    // Toggles a style bit of the bundle and passes it on.
    void ToggleStyle(int bit, int changed, int button, void (CMTEditCtrl::*set)(int));
    // Selects a face in the list, the first entry when it is not there.
    void SelectFace(const char* face);
    // The font record of a list item into m_FontItem; false when it fails.
    bool ReadListedFace(int item);
    int BoxInteger(int id) const;
    void FocusEdit();

    BYTE m_bBusy = 0;
    CMTEditCtrl m_Edit;
    plat::CComboBox m_FaceList;
    plat::CComboBox m_HorzList;
    plat::CComboBox m_VertList;
    CSpinDoubleCtrl m_SizeSpin;
    CSpinIntCtrl m_CharPosSpin;
    CSpinIntCtrl m_ZoomSpin;
    plat::CSpinButtonCtrl m_SubXSpin;
    plat::CSpinButtonCtrl m_SubYSpin;
    CColorButton m_ColorButton;
    // The tool bar's buttons, showing their pictures.
    std::vector<std::unique_ptr<CPictureButton>> m_Pictures;
};

} // namespace hvc
