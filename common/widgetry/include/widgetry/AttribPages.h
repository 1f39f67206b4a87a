// The attribute dialogs as property pages: line, fill, text, symbol, and
// line with end styles and fill on one page. Each has the members, data
// exchange, samples and change masks of its dialog; every change also
// marks the page modified, so the sheet offers Apply. The pages show no
// Help button and no caption help. The host fills the members, adds the
// page to a sheet and reads the members back after OK or Apply.
#pragma once

#include <platform/mfc/AfxDlg.h>

#include <widgetry/AttribButtons.h>
#include <widgetry/Bundles.h>
#include <widgetry/Spin.h>
#include <widgetry/TabCtls.h>
#include <widgetry/Tables.h>
#include <widgetry/widgetry_export.h>

namespace hvc {

// Change mask as the line dialog's: 1 colour, 8 style, 0x10 width, 0x20 end styles.
class WIDGETRY_API CLinePropPage : public plat::CPropertyPage {
    DECLARE_DYNCREATE(CLinePropPage)
public:
    // nIDTemplate -1: 17826 with end styles, 17822 without.
    explicit CLinePropPage(bool bEndStyles = true, int nIDTemplate = -1);
    ~CLinePropPage() override;

    CColorButton m_ColorButton;
    CLineStyleButton m_StyleButton;
    CSpinDoubleCtrl m_EndScaleSpin;
    CSpinDoubleCtrl m_WidthSpin;
    CLineStyleTable* m_pTable = nullptr;
    LINEBUNDLE m_Line{};
    int m_nChangedMask = 0;
    uint8_t m_bEndStyles = 0;
    LINEENDSTYLE m_EndStyle{0, 0, 1.0};
    LINEITEM m_StyleItem{};

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    plat::BOOL OnInitDialog() override;
    void Changed(int bit);
    afx_msg void OnColorChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnStyleChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnWidthChange();
    afx_msg void OnEndScaleChange();
    afx_msg void OnStartStyle();
    afx_msg void OnEndStyle();
    afx_msg void OnDrawItem(int nIDCtl, plat::DRAWITEMSTRUCT* item);
    DECLARE_MESSAGE_MAP()
};

// Change mask as the fill dialog's.
class WIDGETRY_API CFillPropPage : public plat::CPropertyPage {
    DECLARE_DYNCREATE(CFillPropPage)
public:
    explicit CFillPropPage(int nIDTemplate = -1);
    ~CFillPropPage() override;

    CColorButton m_ForeButton;
    CColorButton m_BackButton;
    CFillPatternButton m_PatternButton;
    CSpinDoubleCtrl m_ScaleSpin;
    CFillPatternTable* m_pTable = nullptr;
    FILLBUNDLE m_Fill{0, 0xFFFFFF, 2, -2, 1.0f};
    int m_nChangedMask = 0;
    PATITEM m_PatternItem;

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    plat::BOOL OnInitDialog() override;
    void EnableControls();
    void Changed(int bit);
    afx_msg void OnForeChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnBackChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnPatternChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnBackgroundBox();
    afx_msg void OnScaleChange();
    afx_msg void OnDrawItem(int nIDCtl, plat::DRAWITEMSTRUCT* item);
    DECLARE_MESSAGE_MAP()
};

// Change mask as the text dialog's. The face is taken on apply.
class WIDGETRY_API CFontPropPage : public plat::CPropertyPage {
    DECLARE_DYNCREATE(CFontPropPage)
public:
    explicit CFontPropPage(int nIDTemplate = -1);
    ~CFontPropPage() override;

    CColorButton m_ColorButton;
    CSpinDoubleCtrl m_SizeSpin;
    uint8_t m_nAlignOptions = 3; // 1 horizontal alignment offered, 2 vertical
    uint8_t m_bWantReturn = 0;
    uint8_t m_bAllFonts = 1;
    plat::CString* m_pText = nullptr;
    FONTBUNDLE m_FontBundle{0, 0, 10.0, 0, 0};
    FONTITEM m_FontItem{};
    CFontTable* m_pFontTable = nullptr;
    int m_nChangedMask = 0;
    plat::CEdit m_TextEdit;
    plat::CComboBox m_FaceList;

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    plat::BOOL OnInitDialog() override;
    void OnOK() override;
    void Changed(int bit);
    void ToggleStyle(unsigned flag, int bit);
    afx_msg void OnFace();
    afx_msg void OnHorzAlign();
    afx_msg void OnVertAlign();
    afx_msg void OnBold();
    afx_msg void OnItalic();
    afx_msg void OnUnderline();
    afx_msg void OnStrikeOut();
    afx_msg void OnSizeChange();
    afx_msg void OnTextChange();
    afx_msg void OnColorChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnDrawItem(int nIDCtl, plat::DRAWITEMSTRUCT* item);
    DECLARE_MESSAGE_MAP()
};

// Change mask as the symbol dialog's. A double click on a symbol sends the
// page itself IDOK; the symbol set is taken on apply.
class WIDGETRY_API CMarkerPropPage : public plat::CPropertyPage {
    DECLARE_DYNCREATE(CMarkerPropPage)
public:
    explicit CMarkerPropPage(int nIDTemplate = -1);
    ~CMarkerPropPage() override;

    CMarkerTabCtl m_SymbolTable;
    CColorButton m_ColorButton;
    CSpinDoubleCtrl m_SizeSpin;
    CFontTable* m_pFontTable = nullptr;
    MARKERBUNDLE m_Marker{-1, 0, 200.0, 0, 0};
    FONTITEM m_FontItem{};
    uint8_t m_bShowSize = 1;
    uint8_t m_bShowColor = 1;
    uint8_t m_bDefaultEntry = 1;
    uint8_t m_bAllFonts = 1;
    int m_nChangedMask = 0;
    plat::CComboBox m_FaceList;

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    plat::BOOL OnInitDialog() override;
    void OnOK() override;
    void Changed(int bit);
    afx_msg void OnSet();
    afx_msg void OnSizeChange();
    afx_msg void OnColorChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnSymbolChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnSymbolDoubleClick(plat::NMHDR* header, plat::LRESULT* result);
    DECLARE_MESSAGE_MAP()
};

// Line with end styles and fill on one page, with a line sample and an
// outlined fill sample; masks as the line-and-fill dialog's, the line mask
// with 0x20 for the end styles.
class WIDGETRY_API CLineFillPage : public plat::CPropertyPage {
    DECLARE_DYNCREATE(CLineFillPage)
public:
    explicit CLineFillPage(int nIDTemplate = -1);
    ~CLineFillPage() override;

    CFillPatternTable* m_pFillTable = nullptr;
    CLineStyleTable* m_pLineTable = nullptr;
    plat::CString m_strTitle;
    LINEBUNDLE m_Line{};
    FILLBUNDLE m_Fill{0, 0xFFFFFF, 2, -2, 1.0f};
    short m_nLineChangedMask = 0;
    short m_nFillChangedMask = 0;
    LINEITEM m_StyleItem{};
    LINEENDSTYLE m_EndStyle{0, 0, 1.0};
    uint8_t m_bEndStyles = 1;
    PATITEM m_PatternItem;
    plat::CStatic m_StartLabel;
    plat::CStatic m_ScaleLabel;
    plat::CStatic m_EndLabel;
    plat::CComboBox m_StartList;
    plat::CEdit m_EndScaleEdit;
    plat::CComboBox m_EndList;
    plat::CButton m_EndGroup;
    CColorButton m_FillForeButton;
    CColorButton m_FillBackButton;
    CFillPatternButton m_PatternButton;
    CColorButton m_LineColorButton;
    CLineStyleButton m_StyleButton;
    CSpinDoubleCtrl m_WidthSpin;
    CSpinDoubleCtrl m_EndScaleSpin;
    CSpinDoubleCtrl m_ScaleSpin;

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    plat::BOOL OnInitDialog() override;
    void EnableControls();
    void FillChanged(int bit);
    void LineChanged(int bit, bool bothSamples);
    afx_msg void OnForeChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnBackChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnPatternChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnBackgroundBox();
    afx_msg void OnScaleChange();
    afx_msg void OnLineColorChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnStyleChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnWidthChange();
    afx_msg void OnEndScaleChange();
    afx_msg void OnStartStyle();
    afx_msg void OnEndStyle();
    afx_msg void OnDrawItem(int nIDCtl, plat::DRAWITEMSTRUCT* item);
    DECLARE_MESSAGE_MAP()
};

} // namespace hvc
