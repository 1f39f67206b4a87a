// The attribute dialogs: line (with optional end styles), fill, line and
// fill together, text and symbol. Each keeps a mask of what the user
// changed, so that a host editing several objects applies only that. The
// caller fills the members, runs DoModal and on IDOK reads them back.
#pragma once

#include <platform/mfc/AfxDlg.h>

#include <widgetry/AttribButtons.h>
#include <widgetry/Bundles.h>
#include <widgetry/Spin.h>
#include <widgetry/TabCtls.h>
#include <widgetry/Tables.h>
#include <widgetry/widgetry_export.h>

namespace hvc {

// The line dialog's change mask: 1 colour, 8 style, 0x10 width, 0x20 end styles.
class WIDGETRY_API CLineAttribDlg : public plat::CDialog {
public:
    // nIDTemplate -1: 17819 (21030 is the form without a style button).
    explicit CLineAttribDlg(int nIDTemplate = -1, plat::CWnd* pParent = nullptr);
    ~CLineAttribDlg() override;

    CColorButton m_ColorButton;
    CLineStyleButton m_StyleButton;
    CSpinDoubleCtrl m_EndScaleSpin;
    CSpinDoubleCtrl m_WidthSpin;
    CLineStyleTable* m_pTable = nullptr;
    LINEBUNDLE m_Line{};
    int m_nChangedMask = 0;
    uint8_t m_bEndStyles = 0;
    // Byte-packed, so it follows m_bEndStyles directly.
    LINEENDSTYLE m_EndStyle{0, 0, 1.0};
    LINEITEM m_StyleItem{};

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    plat::BOOL OnInitDialog() override;
    afx_msg void OnColorChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnStyleChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnWidthChange();
    afx_msg void OnEndScaleChange();
    afx_msg void OnStartStyle();
    afx_msg void OnEndStyle();
    afx_msg void OnDrawItem(int nIDCtl, plat::DRAWITEMSTRUCT* item);
    afx_msg void OnSysCommand(plat::UINT nID, plat::LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

// The fill dialog's change mask: 1 foreground, 2 background colour,
// 4 background mode, 8 pattern, 0x10 scale.
class WIDGETRY_API CFillAttribDlg : public plat::CDialog {
public:
    explicit CFillAttribDlg(int nIDTemplate = -1, plat::CWnd* pParent = nullptr);
    ~CFillAttribDlg() override;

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
    afx_msg void OnForeChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnBackChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnPatternChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnBackgroundBox();
    afx_msg void OnScaleChange();
    afx_msg void OnDrawItem(int nIDCtl, plat::DRAWITEMSTRUCT* item);
    afx_msg void OnSysCommand(plat::UINT nID, plat::LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

// Outline and interior of an area: a line mask (1, 8, 0x10) and a fill
// mask (1, 2, 4, 8, 0x10).
class WIDGETRY_API CLineFillDlg : public plat::CDialog {
public:
    explicit CLineFillDlg(int nIDTemplate = -1, plat::CWnd* pParent = nullptr);
    ~CLineFillDlg() override;

    CColorButton m_FillForeButton;
    CColorButton m_FillBackButton;
    CFillPatternButton m_PatternButton;
    CColorButton m_LineColorButton;
    CLineStyleButton m_StyleButton;
    CSpinDoubleCtrl m_WidthSpin;
    CSpinDoubleCtrl m_ScaleSpin;
    CFillPatternTable* m_pFillTable = nullptr;
    CLineStyleTable* m_pLineTable = nullptr;
    plat::CString m_strTitle;
    LINEBUNDLE m_Line{};
    FILLBUNDLE m_Fill{0, 0xFFFFFF, 2, -2, 1.0f};
    short m_nLineChangedMask = 0;
    short m_nFillChangedMask = 0;
    LINEITEM m_StyleItem{};
    PATITEM m_PatternItem;

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    plat::BOOL OnInitDialog() override;
    void EnableControls();
    afx_msg void OnForeChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnBackChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnPatternChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnBackgroundBox();
    afx_msg void OnScaleChange();
    afx_msg void OnLineColorChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnStyleChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnWidthChange();
    afx_msg void OnDrawItem(int nIDCtl, plat::DRAWITEMSTRUCT* item);
    DECLARE_MESSAGE_MAP()
};

// The text dialog's change mask: 1 horizontal alignment, 2 vertical
// alignment, 4 bold, 8 italic, 0x10 strikeout, 0x20 underline, 0x40 face,
// 0x80 size, 0x100 colour, 0x200 text.
class WIDGETRY_API CFontAttribDlg : public plat::CDialog {
public:
    explicit CFontAttribDlg(int nIDTemplate = -1, plat::CWnd* pParent = nullptr);
    ~CFontAttribDlg() override;

    CColorButton m_ColorButton;
    CSpinDoubleCtrl m_SizeSpin;
    uint8_t m_nAlignOptions = 3; // 1 horizontal alignment offered, 2 vertical
    uint8_t m_bShowColor = 1;
    uint8_t m_bAllFonts = 1; // else faces with attribute bit 0x2000 are left out
    uint8_t m_bEnableUnderline = 1;
    uint8_t m_bEnableStrikeOut = 1;
    uint8_t m_bWantReturn = 0;
    int m_nMaxSize = 720;
    plat::CString* m_pText = nullptr;
    FONTBUNDLE m_FontBundle{0, 0, 10.0, 0, 0};
    FONTITEM m_FontItem{};
    CFontTable* m_pFontTable = nullptr;
    int m_nChangedMask = 0;
    plat::CButton m_Underline;
    plat::CButton m_StrikeOut;
    plat::CEdit m_TextEdit;
    plat::CComboBox m_FaceList;
    plat::CWnd m_ColorGroup;
    plat::CWnd m_SampleGroup;
    plat::CWnd m_Sample;

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    plat::BOOL OnInitDialog() override;
    void OnOK() override;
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
    afx_msg void OnSysCommand(plat::UINT nID, plat::LPARAM lParam);
    void ToggleStyle(unsigned flag, int mask);
    DECLARE_MESSAGE_MAP()
};

// The symbol dialog's change mask: 1 symbol set, 2 symbol, 4 size, 8 colour.
class WIDGETRY_API CMarkerAttribDlg : public plat::CDialog {
public:
    explicit CMarkerAttribDlg(int nIDTemplate = -1, plat::CWnd* pParent = nullptr);
    ~CMarkerAttribDlg() override;

    CMarkerTabCtl m_SymbolTable;
    CColorButton m_ColorButton;
    CSpinDoubleCtrl m_SizeSpin;
    CFontTable* m_pFontTable = nullptr;
    MARKERBUNDLE m_Marker{-1, 0, 200.0, 0, 0};
    FONTITEM m_FontItem{};
    uint8_t m_bShowSize = 1;
    uint8_t m_bShowColor = 1;
    uint8_t m_bDefaultEntry = 1; // the built-in symbols as a list entry
    uint8_t m_bAllFonts = 1;
    int m_nChangedMask = 0;
    plat::CComboBox m_FaceList;

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    plat::BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnSet();
    afx_msg void OnSizeChange();
    afx_msg void OnColorChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnSymbolChanged(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnSymbolDoubleClick(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnSysCommand(plat::UINT nID, plat::LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

} // namespace hvc
