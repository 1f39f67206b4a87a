// The drop-down palettes of the attribute buttons: caption-less dialogs
// placed under their button, each a table control over a global table and
// a "定制(&C)..." button that leads on to an editor. A click (or Space) on
// an entry picks it; losing activation or a click beside the table closes
// the palette without a pick.
#pragma once

#include <cstdint>

#include <platform/mfc/AfxDlg.h>

#include <widgetry/TabCtls.h>
#include <widgetry/widgetry_export.h>

namespace hvc {

class CDropButton;

// Template ids.
inline constexpr unsigned kColorPaletteTemplate = 17815;
inline constexpr unsigned kPatternPaletteTemplate = 17813;
inline constexpr unsigned kLineStylePaletteTemplate = 17811;

// What the three palettes share: closing on deactivation, on a click on
// their own surface and on a pick; the custom button.
class WIDGETRY_API CDropDownPalette : public plat::CDialog {
public:
    CDropDownPalette(unsigned templateId, int tableId, int customId, plat::CWnd* parent);

    CDropButton* m_pButton = nullptr;
    uint8_t m_bCustom = 0;

protected:
    // Checks the button, runs the base, then places the palette and gives
    // the owner its input back.
    plat::BOOL OnInitDialog() override;
    plat::BOOL OnNotify(plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT* pResult) override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    // Fills the table control once the button and the base are set up.
    virtual void InitTable() = 0;
    virtual const char* Unit() const = 0;

    afx_msg void OnActivate(plat::UINT state, plat::CWnd* other, plat::BOOL minimized);
    afx_msg void OnLButtonDown(plat::UINT flags, plat::CPoint point);
    DECLARE_MESSAGE_MAP()

    int m_nTableID;
    int m_nCustomID;
    bool m_bEnding = false;
};

class WIDGETRY_API CColorDlg : public CDropDownPalette {
public:
    explicit CColorDlg(plat::CWnd* parent = nullptr);

    COLORREF m_Color = 0xFFFFFF;
    CColorTabCtl m_Table;

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    void InitTable() override;
    const char* Unit() const override { return "ColorButton"; }
};

class WIDGETRY_API CFillPatternDlg : public CDropDownPalette {
public:
    explicit CFillPatternDlg(plat::CWnd* parent = nullptr);

    CFillPatternTabCtl m_Table;
    int m_nPattern = -2;
    CFillPatternTable* m_pTable = nullptr;

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    void InitTable() override;
    const char* Unit() const override { return "FillPatternButton"; }
};

class WIDGETRY_API CLineStyleDlg : public CDropDownPalette {
public:
    explicit CLineStyleDlg(plat::CWnd* parent = nullptr);

    CLineStyleTabCtl m_Table;
    int m_nStyle = 0;
    CLineStyleTable* m_pTable = nullptr;

protected:
    void DoDataExchange(plat::CDataExchange* pDX) override;
    void InitTable() override;
    const char* Unit() const override { return "LineStyleButton"; }
};

} // namespace hvc
