/*
 * Edits a line and a fill together in one dialog with a shared sample. Each notification stores
 * the control's value in m_Line or m_Fill, sets a bit in the mask belonging to that half, and has
 * the sample redrawn through OnDrawItem. Both tables must be set before the dialog opens, since
 * the pattern and style buttons are initialized from them. A new pattern also updates which fill
 * controls are usable.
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

namespace {
// Tells the shared helper EnableFillControls which controls of this template it works on.
constexpr FillControls kLineFillControls{kLfBackCheck, {kLfScaleLabel, kLfScaleEdit, kLfScaleSpin}};
}

BEGIN_MESSAGE_MAP(CLineFillDlg, CDialog)
ON_NOTIFY(kButtonChanged, kLfForeButton, &CLineFillDlg::OnForeChanged)
ON_NOTIFY(kButtonChanged, kLfBackButton, &CLineFillDlg::OnBackChanged)
ON_NOTIFY(kButtonChanged, kLfPatternButton, &CLineFillDlg::OnPatternChanged)
ON_BN_CLICKED(kLfBackCheck, &CLineFillDlg::OnBackgroundBox)
ON_EN_CHANGE(kLfScaleEdit, &CLineFillDlg::OnScaleChange)
ON_NOTIFY(kButtonChanged, kLfLineColorButton, &CLineFillDlg::OnLineColorChanged)
ON_NOTIFY(kButtonChanged, kLfStyleButton, &CLineFillDlg::OnStyleChanged)
ON_EN_CHANGE(kLfWidthEdit, &CLineFillDlg::OnWidthChange)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CLineFillDlg::CLineFillDlg(int nIDTemplate, plat::CWnd* pParent)
    : CDialog(plat::UINT(nIDTemplate < 0 ? int(kLineFillTemplate) : nIDTemplate), pParent) {}

CLineFillDlg::~CLineFillDlg() = default;

void CLineFillDlg::DoDataExchange(plat::CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    plat::DDX_Control(pDX, kLfForeButton, m_FillForeButton);
    plat::DDX_Control(pDX, kLfBackButton, m_FillBackButton);
    plat::DDX_Control(pDX, kLfPatternButton, m_PatternButton);
    plat::DDX_Control(pDX, kLfLineColorButton, m_LineColorButton);
    plat::DDX_Control(pDX, kLfStyleButton, m_StyleButton);
    // Width goes through an int and scale through a double because the exchange functions take
    // those types; the members are narrower, and each is written back after its range check.
    DDX_SpinPageUnits(pDX, kLfWidthSpin, m_WidthSpin, 0, 0.5, 0.01, 3, WRAP_AROUND);
    int width = m_Line.width;
    DDX_Length(pDX, kLfWidthEdit, &width, 3);
    DDV_PageLength(pDX, &width, 4, 0, kMaxLineWidth);
    m_Line.width = int16_t(width);
    DDX_Spin(pDX, kLfScaleSpin, m_ScaleSpin, kMinFillScale, kMaxFillScale, 0.1, WRAP_AROUND);
    double scale = m_Fill.scale;
    DDX_Double(pDX, kLfScaleEdit, &scale);
    DDV_DoubleRange(pDX, &scale, 4, kMinFillScale, kMaxFillScale);
    m_Fill.scale = float(scale);
}

plat::BOOL CLineFillDlg::OnInitDialog() {
    // Checked before anything else because the initialization below dereferences both tables.
    if (m_pFillTable == nullptr || m_pLineTable == nullptr) {
        HVC_INTERNAL("LineFillDlg");
    }
    CDialog::OnInitDialog();
    SetWindowText(m_strTitle);
    m_FillForeButton.Initialize(m_Fill.foreColor, kLineFillTemplate);
    m_FillBackButton.Initialize(m_Fill.backColor, kLineFillTemplate);
    m_PatternButton.Initialize(m_Fill.pattern, *m_pFillTable, kLineFillTemplate);
    m_LineColorButton.Initialize(m_Line.color, kLineFillTemplate);
    m_StyleButton.Initialize(m_Line.style, *m_pLineTable, kLineFillTemplate);
    // Has to precede the clearing of the masks, as it writes m_nFillChangedMask. The edit fields
    // may also have raised change notifications while being filled.
    EnableControls();
    m_nLineChangedMask = 0;
    m_nFillChangedMask = 0;
    return plat::TRUE;
}

void CLineFillDlg::EnableControls() {
    // The helper works on an int copy, which is stored back so that bits it changes are kept.
    int mask = m_nFillChangedMask;
    EnableFillControls(*this, kLineFillControls, m_Fill, *m_pFillTable, m_ScaleSpin, mask);
    m_nFillChangedMask = short(mask);
}

void CLineFillDlg::OnForeChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Fill.foreColor = plat::COLORREF(m_FillForeButton.GetColor());
    m_nFillChangedMask |= 1;
    // Choosing a fore colour while the pattern is -1 moves the pattern button to -2. The member is
    // not assigned here; OnPatternChanged takes it from the button.
    if (m_Fill.pattern == -1)
        m_PatternButton.SetPattern(-2, true);
    RedrawItem(*this, kLfSample);
    *result = 0;
}

void CLineFillDlg::OnBackChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Fill.backColor = plat::COLORREF(m_FillBackButton.GetColor());
    m_nFillChangedMask |= 2;
    RedrawItem(*this, kLfSample);
    *result = 0;
}

void CLineFillDlg::OnPatternChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Fill.pattern = int16_t(m_PatternButton.GetPattern());
    m_nFillChangedMask |= 8;
    // A pattern from 0 up is a direct table index, without the 1000 offset line styles have.
    // Negative patterns have no entry, so m_PatternItem is left alone.
    if (m_Fill.pattern >= 0 && m_pFillTable != nullptr)
        m_pFillTable->Get(m_Fill.pattern, m_PatternItem);
    if (m_pFillTable != nullptr)
        EnableControls();
    RedrawItem(*this, kLfSample);
    *result = 0;
}

void CLineFillDlg::OnBackgroundBox() {
    // The state is read from the box rather than toggled, so the member cannot drift away from
    // what is shown.
    m_Fill.bkMode = plat::IsDlgButtonChecked(m_hWnd, kLfBackCheck) ? 2 : 1;
    m_nFillChangedMask |= 4;
    RedrawItem(*this, kLfSample);
}

void CLineFillDlg::OnScaleChange() {
    double scale = 0;
    // The comparison is made in float, the type stored. A typed 0.1 as a double differs from 0.1f
    // and would otherwise count as a change each time.
    if (GetDlgItemDouble(m_hWnd, kLfScaleEdit, &scale) && scale >= kMinFillScale && scale <= kMaxFillScale &&
        float(scale) != m_Fill.scale) {
        m_Fill.scale = float(scale);
        m_nFillChangedMask |= 0x10;
        RedrawItem(*this, kLfSample);
    }
}

void CLineFillDlg::OnLineColorChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Line.color = plat::COLORREF(m_LineColorButton.GetColor());
    m_nLineChangedMask |= 1;
    RedrawItem(*this, kLfSample);
    *result = 0;
}

void CLineFillDlg::OnStyleChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Line.style = int16_t(m_StyleButton.GetStyle());
    m_nLineChangedMask |= 8;
    RedrawItem(*this, kLfSample);
    // Line style 1002 means entry 2 of the line table; stock styles lie below 1000 and have no
    // entry to fetch.
    if (m_Line.style >= 1000 && m_pLineTable != nullptr && m_Line.style - 1000 < m_pLineTable->GetCount())
        m_pLineTable->Get(m_Line.style - 1000, m_StyleItem);
    *result = 0;
}

void CLineFillDlg::OnWidthChange() {
    int width = 0;
    GetDlgItemLength(m_hWnd, kLfWidthEdit, &width);
    // The range test also guarantees that the width fits the 16-bit member. Text that yields the
    // present width leaves the mask untouched.
    if (width >= 0 && width <= kMaxLineWidth && width != m_Line.width) {
        m_Line.width = int16_t(width);
        m_nLineChangedMask |= 0x10;
        RedrawItem(*this, kLfSample);
    }
}

void CLineFillDlg::OnDrawItem(int nIDCtl, plat::DRAWITEMSTRUCT* item) {
    // Notifications can ask for a redraw, but the sample needs both tables, which are passed on by
    // reference.
    if (nIDCtl == kLfSample && (item->itemAction & plat::ODA_DRAWENTIRE) && m_pFillTable != nullptr &&
        m_pLineTable != nullptr)
        DrawLineFillSample(item, m_Line, *m_pLineTable, m_Fill, *m_pFillTable);
    CDialog::OnDrawItem(nIDCtl, item);
}

} // namespace hvc
