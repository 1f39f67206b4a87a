/*
 * Asks the user for one value, either text or a number, in a small modal dialog. Both edit fields
 * exist in the template at the same place, and m_bNumeric decides which is visible. The caller
 * sets title, prompt, value and limits beforehand; the data exchange shows them and later reads
 * the input back, checking numeric bounds.
 */
#include <widgetry/InputDlg.h>

#include <platform/base/Resource.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/Units.h>

#include "DialogSupport.h"

#include "LibraryResources.h"

namespace hvc {

using plat::CDialog;

namespace {

constexpr unsigned kInputTemplate = 175;
constexpr int kTextField = 1102;
constexpr int kNumberField = 1103;
constexpr int kPrompt = 1347;
// The two extremes of a double stand for "no bound" in DoDataExchange.
constexpr double kLowest = -1.7976931348623157e308;
constexpr double kLargest = 1.7976931348623157e308;

using namespace dialog;

const plat::DialogControl kInputControls[] = {
    {"STATIC", "页眉:", kPrompt, kLabel, 7, 7, 172, 8},
    {"EDIT", "", kTextField, kEdit, 7, 18, 172, 13},
    {"EDIT", "", kNumberField, kEdit, 7, 18, 172, 13},
    {"BUTTON", "确认", plat::IDOK, kDefButton, 73, 38, 50, 14},
    {"BUTTON", "取消", plat::IDCANCEL, kButton, 129, 38, 50, 14},
};
const plat::DialogResource kInputDialog{
    plat::kDialogResourceSignature, kModalStyle, 0, 0, 186, 59, "输入", kFace, kPointSize, kInputControls,
    std::size(kInputControls)};
const plat::ResourceEntry kInputResources[] = {plat::DialogResourceEntry(kInputTemplate, kInputDialog)};

} // namespace

BEGIN_MESSAGE_MAP(CInputDlg, CDialog)
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CInputDlg::CInputDlg(plat::CWnd* pParent) : CDialog(kInputTemplate, pParent) {}

CInputDlg::~CInputDlg() = default;

void CInputDlg::DoDataExchange(plat::CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    plat::DDX_Control(pDX, kNumberField, m_editNumber);
    plat::DDX_Control(pDX, kTextField, m_editText);
    plat::DDX_Text(pDX, kTextField, m_strText);
    plat::DDX_Text(pDX, kPrompt, m_strPrompt);
    // Both values are exchanged in either mode, so the hidden field keeps showing the value it was
    // given.
    plat::DDX_Text(pDX, kNumberField, m_dValue);
    // The bounds judge what the user typed; the value the caller starts
    // with is shown as it is.
    if (!pDX->m_bSaveAndValidate || !m_bNumeric)
        return;
    // With m_dMin at 0 and m_dMax left at kLargest, only the lower bound is checked, in the second
    // branch.
    const bool hasMin = m_dMin != kLowest, hasMax = m_dMax != kLargest;
    if (hasMin && hasMax) {
        plat::DDV_MinMaxDouble(pDX, m_dValue, m_dMin, m_dMax);
    } else if (hasMin) {
        HVC_SOURCE("InputDlg");
        if (!CheckRange(m_dValue, 3, m_dMin, 0))
            pDX->Fail();
    } else if (hasMax) {
        HVC_SOURCE("InputDlg");
        if (!CheckRange(m_dValue, 8, 0, m_dMax))
            pDX->Fail();
    }
}

plat::BOOL CInputDlg::OnInitDialog() {
    // The base call runs the first exchange, which attaches m_editText and m_editNumber; showing
    // or limiting them needs that.
    CDialog::OnInitDialog();
    ModifyStyleEx(0, plat::WS_EX_CONTEXTHELP);
    SetWindowText(m_strTitle);
    if (m_bNumeric) {
        m_editText.ShowWindow(plat::SW_HIDE);
        m_editNumber.ShowWindow(plat::SW_SHOW);
    } else {
        m_editNumber.ShowWindow(plat::SW_HIDE);
        // A negative length sets no limit.
        if (m_nMaxLength >= 0)
            m_editText.LimitText(m_nMaxLength);
    }
    return plat::TRUE;
}

void CInputDlg::OnSysCommand(plat::UINT nID, plat::LPARAM lParam) {
    // Windows uses the low four bits of the command internally, so they are masked off before
    // comparing.
    if ((nID & 0xFFF0) == plat::SC_CONTEXTHELP)
        InvokeHelp(*this, kInputTemplate);
    CDialog::OnSysCommand(nID, lParam);
}

void RegisterInputDlgResources(plat::ModuleHandle module) {
    plat::RegisterResources(module, kInputResources, std::size(kInputResources));
}

} // namespace hvc
