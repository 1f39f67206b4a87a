/*
 * Edits the colours, pattern, background mode and scale held in m_Fill. The control handlers copy
 * a new value into m_Fill, set that value's bit in m_nChangedMask and have the sample redrawn,
 * which OnDrawItem then paints from m_Fill. The caller must set m_pTable before the dialog opens,
 * since both the pattern button and the sample draw on that table.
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
constexpr FillControls kFillControls{kBackCheck, {kScaleLabel2, kScaleEdit, kScaleSpin}};
}

BEGIN_MESSAGE_MAP(CFillAttribDlg, CDialog)
ON_NOTIFY(kButtonChanged, kForeButton, &CFillAttribDlg::OnForeChanged)
ON_NOTIFY(kButtonChanged, kBackButton, &CFillAttribDlg::OnBackChanged)
ON_NOTIFY(kButtonChanged, kPatternButton, &CFillAttribDlg::OnPatternChanged)
ON_BN_CLICKED(kBackCheck, &CFillAttribDlg::OnBackgroundBox)
ON_EN_CHANGE(kScaleEdit, &CFillAttribDlg::OnScaleChange)
ON_WM_DRAWITEM()
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CFillAttribDlg::CFillAttribDlg(int nIDTemplate, plat::CWnd* pParent)
    : CDialog(plat::UINT(nIDTemplate < 0 ? int(kFillTemplate) : nIDTemplate), pParent) {}

CFillAttribDlg::~CFillAttribDlg() = default;

// Works in both directions: on loading, m_Fill.scale goes out to the edit box and comes back
// unchanged, on saving the range-checked text replaces it. The local double is needed because the
// field itself is a float.
void CFillAttribDlg::DoDataExchange(plat::CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    plat::DDX_Control(pDX, kForeButton, m_ForeButton);
    plat::DDX_Control(pDX, kBackButton, m_BackButton);
    plat::DDX_Control(pDX, kPatternButton, m_PatternButton);
    DDX_Spin(pDX, kScaleSpin, m_ScaleSpin, kMinFillScale, kMaxFillScale, 0.1, WRAP_AROUND);
    double scale = m_Fill.scale;
    DDX_Double(pDX, kScaleEdit, &scale);
    DDV_DoubleRange(pDX, &scale, 4, kMinFillScale, kMaxFillScale);
    m_Fill.scale = float(scale);
}

plat::BOOL CFillAttribDlg::OnInitDialog() {
    if (m_pTable == nullptr) {
        HVC_INTERNAL("FillAttribDlg");
    }
    // The base call runs DoDataExchange, which binds the three button members to their windows;
    // the Initialize calls below need that done first.
    CDialog::OnInitDialog();
    ModifyStyleEx(0, plat::WS_EX_CONTEXTHELP);
    m_ForeButton.Initialize(m_Fill.foreColor, kFillTemplate);
    m_BackButton.Initialize(m_Fill.backColor, kFillTemplate);
    m_PatternButton.Initialize(m_Fill.pattern, *m_pTable, kFillTemplate);
    EnableControls();
    // Cleared last, so that bits set while the controls are being filled do not count as the
    // user's changes.
    m_nChangedMask = 0;
    return plat::TRUE;
}

void CFillAttribDlg::EnableControls() {
    EnableFillControls(*this, kFillControls, m_Fill, *m_pTable, m_ScaleSpin, m_nChangedMask);
}

void CFillAttribDlg::OnForeChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Fill.foreColor = plat::COLORREF(m_ForeButton.GetColor());
    m_nChangedMask |= 1;
    // A colour needs something to show it in: "none" becomes solid.
    if (m_Fill.pattern == -1)
        m_PatternButton.SetPattern(-2, true);
    RedrawItem(*this, kFillSample);
    *result = 0;
}

void CFillAttribDlg::OnBackChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Fill.backColor = plat::COLORREF(m_BackButton.GetColor());
    m_nChangedMask |= 2;
    RedrawItem(*this, kFillSample);
    *result = 0;
}

void CFillAttribDlg::OnPatternChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Fill.pattern = int16_t(m_PatternButton.GetPattern());
    m_nChangedMask |= 8;
    // Negative patterns are stock codes with no table entry, so m_PatternItem is left as it was
    // for them.
    if (m_Fill.pattern >= 0 && m_pTable != nullptr)
        m_pTable->Get(m_Fill.pattern, m_PatternItem);
    if (m_pTable != nullptr)
        EnableControls();
    RedrawItem(*this, kFillSample);
    *result = 0;
}

void CFillAttribDlg::OnBackgroundBox() {
    m_Fill.bkMode = plat::IsDlgButtonChecked(m_hWnd, kBackCheck) ? 2 : 1;
    m_nChangedMask |= 4;
    RedrawItem(*this, kFillSample);
}

// Runs while the user is still typing, so unreadable or out-of-range text is ignored and the last
// good scale stays. Comparing as float keeps text that merely repeats the current value from
// setting the changed bit.
void CFillAttribDlg::OnScaleChange() {
    double scale = 0;
    if (GetDlgItemDouble(m_hWnd, kScaleEdit, &scale) && scale >= kMinFillScale && scale <= kMaxFillScale &&
        float(scale) != m_Fill.scale) {
        m_Fill.scale = float(scale);
        m_nChangedMask |= 0x10;
        RedrawItem(*this, kFillSample);
    }
}

void CFillAttribDlg::OnDrawItem(int nIDCtl, plat::DRAWITEMSTRUCT* item) {
    if (nIDCtl == kFillSample && (item->itemAction & plat::ODA_DRAWENTIRE) && m_pTable != nullptr)
        DrawFillSample(item, m_Fill, *m_pTable);
    CDialog::OnDrawItem(nIDCtl, item);
}

void CFillAttribDlg::OnSysCommand(plat::UINT nID, plat::LPARAM lParam) {
    // The system uses the low four bits of a system command itself, so they are masked off before
    // comparing.
    if ((nID & 0xFFF0) == plat::SC_CONTEXTHELP)
        dialog::InvokeHelp(*this, kFillTemplate);
    CDialog::OnSysCommand(nID, lParam);
}

} // namespace hvc
