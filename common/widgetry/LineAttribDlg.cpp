/*
 * Edits a line's colour, style and width and, if m_bEndStyles is set, its end styles and their
 * size. Control notifications copy the new value into m_Line or m_EndStyle, set a bit in
 * m_nChangedMask and ask for the sample to be redrawn; OnDrawItem then paints it from the current
 * members. The mask tells the caller which attributes were touched.
 */
#include <widgetry/AttribDlgs.h>

#include <platform/ui/Controls.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/Units.h>

#include "AttribDlgCommon.h"
#include "DialogSupport.h"

namespace hvc {

using plat::CDialog;
using namespace attrib;

BEGIN_MESSAGE_MAP(CLineAttribDlg, CDialog)
ON_NOTIFY(kButtonChanged, kLineColorButton, &CLineAttribDlg::OnColorChanged)
ON_NOTIFY(kButtonChanged, kLineStyleButton, &CLineAttribDlg::OnStyleChanged)
ON_EN_CHANGE(kLineWidthEdit, &CLineAttribDlg::OnWidthChange)
ON_EN_CHANGE(kEndScaleEdit, &CLineAttribDlg::OnEndScaleChange)
ON_CBN_SELCHANGE(kStartStyleList, &CLineAttribDlg::OnStartStyle)
ON_CBN_SELCHANGE(kEndStyleList, &CLineAttribDlg::OnEndStyle)
ON_WM_DRAWITEM()
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CLineAttribDlg::CLineAttribDlg(int nIDTemplate, plat::CWnd* pParent)
    : CDialog(plat::UINT(nIDTemplate < 0 ? int(kLineTemplate) : nIDTemplate), pParent) {}

CLineAttribDlg::~CLineAttribDlg() = default;

void CLineAttribDlg::DoDataExchange(plat::CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    plat::DDX_Control(pDX, kLineColorButton, m_ColorButton);
    // The form without a style button has nothing to bind.
    if (m_pTable != nullptr && GetDlgItem(kLineStyleButton) != nullptr)
        plat::DDX_Control(pDX, kLineStyleButton, m_StyleButton);
    DDX_Spin(pDX, kEndScaleSpin, m_EndScaleSpin, 0.1, 100.0, 0.1, WRAP_AROUND);
    if (m_bEndStyles) {
        // The exchange works on a local copy, which goes back to the member after the range check.
        double scale = m_EndStyle.endSize;
        DDX_Double(pDX, kEndScaleEdit, &scale);
        DDV_DoubleRange(pDX, &scale, 3, kMinEndScale, 0);
        m_EndStyle.endSize = scale;
    }
    DDX_SpinPageUnits(pDX, kLineWidthSpin, m_WidthSpin, 0, 0.5, 0.01, 3, WRAP_AROUND);
    // The exchange needs an int, while the member holds 16 bits; the range check comes before the
    // narrowing.
    int width = m_Line.width;
    DDX_Length(pDX, kLineWidthEdit, &width, 3);
    DDV_PageLength(pDX, &width, 4, 0, kMaxLineWidth);
    m_Line.width = int16_t(width);
}

plat::BOOL CLineAttribDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    ModifyStyleEx(0, plat::WS_EX_CONTEXTHELP);
    m_ColorButton.Initialize(m_Line.color, kLineTemplate);
    // The button has no window when DoDataExchange did not bind it, either for want of a table or
    // because the template lacks it.
    if (m_pTable != nullptr && m_StyleButton.m_hWnd != nullptr)
        m_StyleButton.Initialize(m_Line.style, *m_pTable, kLineTemplate);
    plat::HWND start = plat::GetDlgItem(m_hWnd, kStartStyleList);
    plat::HWND end = plat::GetDlgItem(m_hWnd, kEndStyleList);
    // 17819 lists the names from the start; 21030 only when it edits them.
    if (m_bEndStyles || GetDlgItem(kLineStyleButton) != nullptr) {
        FillEndStyleList(start);
        FillEndStyleList(end);
    }
    if (m_bEndStyles) {
        // A style number doubles as its position in the list, so the names must be filled in
        // before this.
        plat::SendMessage(start, plat::CB_SETCURSEL, m_EndStyle.startStyle, 0);
        plat::SendMessage(end, plat::CB_SETCURSEL, m_EndStyle.endStyle, 0);
    } else {
        ShrinkAbove(*this, kEndStyleGroup);
        EnableDlgItems(m_hWnd, kEndStyleGroup, kEndStyleList, false);
    }
    // Filling the edit fields raises change notifications, and OnEndScaleChange sets its bit
    // unconditionally. Clearing the mask last keeps the set-up from counting as user changes.
    m_nChangedMask = 0;
    return plat::TRUE;
}

void CLineAttribDlg::OnColorChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Line.color = plat::COLORREF(m_ColorButton.GetColor());
    m_nChangedMask |= 1;
    RedrawItem(*this, kLineSample);
    *result = 0;
}

void CLineAttribDlg::OnStyleChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Line.style = int16_t(m_StyleButton.GetStyle());
    m_nChangedMask |= 8;
    RedrawItem(*this, kLineSample);
    // Styles from 1000 up are table entries: 1003 is entry 3. The count is tested first because
    // Get reports an internal error for a bad index. For other styles m_StyleItem stays as it was.
    if (m_Line.style >= 1000 && m_pTable != nullptr && m_Line.style - 1000 < m_pTable->GetCount())
        m_pTable->Get(m_Line.style - 1000, m_StyleItem);
    *result = 0;
}

void CLineAttribDlg::OnWidthChange() {
    int width = 0;
    GetDlgItemLength(m_hWnd, kLineWidthEdit, &width);
    // Runs while the user types, so a value out of range is passed over silently here;
    // DoDataExchange judges the final one. An equal width sets no bit.
    if (width >= 0 && width <= kMaxLineWidth && width != m_Line.width) {
        m_Line.width = int16_t(width);
        m_nChangedMask |= 0x10;
        RedrawItem(*this, kLineSample);
    }
}

// The scale is not stored here: OnDrawItem reads the field itself, and m_EndStyle.endSize follows
// at the next data exchange.
void CLineAttribDlg::OnEndScaleChange() {
    m_nChangedMask |= 0x20;
    RedrawItem(*this, kLineSample);
}

void CLineAttribDlg::OnStartStyle() {
    // Start and end style share bit 0x20 with the scale, so the caller sees one flag for all end
    // attributes.
    if (ReadEndStyle(*this, kStartStyleList, m_EndStyle.startStyle)) {
        m_nChangedMask |= 0x20;
        RedrawItem(*this, kLineSample);
    }
}

void CLineAttribDlg::OnEndStyle() {
    if (ReadEndStyle(*this, kEndStyleList, m_EndStyle.endStyle)) {
        m_nChangedMask |= 0x20;
        RedrawItem(*this, kLineSample);
    }
}

void CLineAttribDlg::OnDrawItem(int nIDCtl, plat::DRAWITEMSTRUCT* item) {
    // Focus and selection changes alone do not repaint the sample.
    if (nIDCtl == kLineSample && (item->itemAction & plat::ODA_DRAWENTIRE)) {
        LineSample sample{&m_Line, m_pTable, m_bEndStyles != 0, m_EndStyle.startStyle, m_EndStyle.endStyle,
                          0};
        // While the scale field holds nothing usable, the line is drawn without ends. Without end
        // styles the field is not read at all.
        sample.endStyles = sample.endStyles && ReadEndScale(*this, sample.endScale);
        DrawLineSample(item, sample);
    }
    CDialog::OnDrawItem(nIDCtl, item);
}

void CLineAttribDlg::OnSysCommand(plat::UINT nID, plat::LPARAM lParam) {
    if ((nID & 0xFFF0) == plat::SC_CONTEXTHELP)
        dialog::InvokeHelp(*this, kLineTemplate);
    CDialog::OnSysCommand(nID, lParam);
}

} // namespace hvc
