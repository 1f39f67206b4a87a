// The insert date/time dialog: the built-in formats and the user's custom
// ones with a live sample. Adding, editing and deleting a custom format
// writes the profile at once, whichever button then closes the dialog.
#include <widgetry/DateTimeFormatDlg.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include <platform/base/Resource.h>
#include <platform/mfc/AfxApp.h>
#include <platform/ui/DialogTemplate.h>
#include <widgetry/InputDlg.h>

#include "LibraryResources.h"

namespace hvc {

using plat::CDialog;

namespace date_time_dlg {

// Runs the modal dialog and keeps three things in step: the list rows, the numbered profile keys
// and the sample line. A row is also the format index: rows below kBuiltInDateFormats are built
// in, and custom format k sits at row kBuiltInDateFormats + k, stored under key "k" with the total
// under "Count". OnInitDialog fills the rows in that order; the add, edit and delete handlers
// write the profile first, then repeat the change in the list and call Update. The chosen row
// leaves through m_nIndex when OK runs the data exchange.
constexpr unsigned kTemplate = 21036;
constexpr int kList = 22024;
constexpr int kAdd = 22025;
constexpr int kDelete = 22026;
constexpr int kSample = 22027;
constexpr int kEdit = 22028;

constexpr uint32_t kChild = plat::WS_CHILD | plat::WS_VISIBLE;
constexpr uint32_t kButton = kChild | plat::WS_TABSTOP | plat::BS_PUSHBUTTON;

// The list box has no LBS_SORT, so AddString appends and a row number stays equal to its format
// index. LBS_NOTIFY is what makes it send the selection and double-click messages.
const plat::DialogControl kControls[] = {
    {"LISTBOX", "", kList, kChild | plat::WS_TABSTOP | plat::WS_BORDER | plat::WS_VSCROLL | plat::LBS_NOTIFY,
     7, 7, 150, 118},
    {"BUTTON", "插入", plat::IDOK, kChild | plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 165, 7, 58, 14},
    {"BUTTON", "取消", plat::IDCANCEL, kButton, 165, 24, 58, 14},
    {"BUTTON", "添加...", kAdd, kButton, 165, 52, 58, 14},
    {"BUTTON", "编辑...", kEdit, kButton, 165, 69, 58, 14},
    {"BUTTON", "删除", kDelete, kButton, 165, 86, 58, 14},
    {"STATIC", "范例:", kSample, kChild | plat::SS_LEFT | plat::SS_SUNKEN, 7, 131, 216, 12},
};
const plat::DialogResource kDialog{plat::kDialogResourceSignature,
                                   plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU |
                                       plat::DS_MODALFRAME | plat::DS_SETFONT,
                                   0,
                                   0,
                                   230,
                                   150,
                                   "插入日期/时间",
                                   "宋体",
                                   9,
                                   kControls,
                                   std::size(kControls)};
const plat::ResourceEntry kResources[] = {plat::DialogResourceEntry(kTemplate, kDialog)};

// Plain decimal, so 3 gives "3". The longest 32-bit int takes 11 characters and the terminator,
// which fits in 16.
plat::CString Key(int k) {
    char key[16];
    std::snprintf(key, sizeof key, "%i", k);
    return plat::CString(key);
}

// The custom format k as the dialog lists it: empty when its key is missing.
plat::CString ReadCustom(plat::CWinApp& app, int k) {
    return app.GetProfileString(CustomDateFormatSection(), Key(k), "");
}

// Asks for a format text; false on Cancel.
bool AskFormat(plat::CWnd* parent, const char* title, plat::CString& text) {
    CInputDlg dlg(parent);
    dlg.m_strTitle = title;
    dlg.m_strPrompt = "New Format:";
    // The caller's text fills the field at the start: empty from OnAdd, the stored format from
    // OnEdit. It is overwritten on OK alone, so Cancel leaves it as it was.
    dlg.m_strText = text;
    if (dlg.DoModal() != plat::IDOK)
        return false;
    text = dlg.m_strText;
    return true;
}

} // namespace date_time_dlg
using namespace date_time_dlg;

BEGIN_MESSAGE_MAP(CDateTimeFormatDlg, CDialog)
ON_LBN_SELCHANGE(kList, &ThisClass::OnSelchangeList)
ON_LBN_DBLCLK(kList, &ThisClass::OnDblclkList)
ON_BN_CLICKED(kAdd, &ThisClass::OnAdd)
ON_BN_CLICKED(kEdit, &ThisClass::OnEdit)
ON_BN_CLICKED(kDelete, &ThisClass::OnDelete)
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CDateTimeFormatDlg::CDateTimeFormatDlg(plat::CWnd* pParent) : CDialog(kTemplate, pParent) {}

CDateTimeFormatDlg::~CDateTimeFormatDlg() = default;

// Runs in both directions: from CDialog::OnInitDialog to attach the controls, and from OnOK to
// store the selected row in m_nIndex. Cancel does not run it, so m_nIndex then keeps its earlier
// value.
void CDateTimeFormatDlg::DoDataExchange(plat::CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    plat::DDX_Control(pDX, kEdit, m_btnEdit);
    plat::DDX_Control(pDX, kSample, m_sample);
    plat::DDX_Control(pDX, kDelete, m_btnDelete);
    plat::DDX_Control(pDX, kList, m_list);
    plat::DDX_LBIndex(pDX, kList, m_nIndex);
}

plat::BOOL CDateTimeFormatDlg::OnInitDialog() {
    // The base call attaches m_list and the other controls, so it has to come before the first
    // AddString.
    CDialog::OnInitDialog();
    ModifyStyleEx(0, plat::WS_EX_CONTEXTHELP);
    for (int i = 0; i < kBuiltInDateFormats; ++i)
        m_list.AddString(GetDateFormatListText(i));
    if (plat::CWinApp* app = plat::AfxGetApp()) {
        const int count = GetCustomDateFormatCount();
        for (int k = 0; k < count; ++k)
            m_list.AddString(ReadCustom(*app, k));
    }
    // SetCurSel sends no LBN_SELCHANGE, so Update has to be called by hand here and in the
    // handlers below.
    m_list.SetCurSel(0);
    Update();
    return plat::TRUE;
}

void CDateTimeFormatDlg::Update() {
    // With nothing selected this is -1: the sample stays a bare label, and Edit and Delete are
    // disabled because -1 is below kBuiltInDateFormats.
    const int selected = m_list.GetCurSel();
    plat::CString sample("Sample: ");
    if (selected >= 0)
        sample += FormatDateTimeByIndex(selected, plat::COleDateTime::GetCurrentTime(), plat::CString());
    m_sample.SetWindowText(sample);
    const bool custom = selected >= kBuiltInDateFormats;
    m_btnEdit.EnableWindow(custom);
    m_btnDelete.EnableWindow(custom);
}

void CDateTimeFormatDlg::OnSelchangeList() {
    Update();
}

void CDateTimeFormatDlg::OnDblclkList() {
    OnOK();
}

void CDateTimeFormatDlg::OnAdd() {
    plat::CWinApp* app = plat::AfxGetApp();
    plat::CString text;
    if (app == nullptr || !AskFormat(this, "Add Format", text))
        return;
    const plat::CString section = CustomDateFormatSection();
    // Keys run from 0, so the old count is the new key: with two custom formats, keys 0 and 1
    // exist, the new one gets key 2 and Count becomes 3.
    const int n = GetCustomDateFormatCount();
    app->WriteProfileInt(section, "Count", n + 1);
    app->WriteProfileString(section, Key(n), text);
    m_list.SetCurSel(m_list.AddString(text));
    Update();
}

void CDateTimeFormatDlg::OnEdit() {
    plat::CWinApp* app = plat::AfxGetApp();
    const int i = m_list.GetCurSel();
    if (app == nullptr || i < kBuiltInDateFormats)
        return;
    plat::CString text = ReadCustom(*app, i - kBuiltInDateFormats);
    if (!AskFormat(this, "Edit Format", text))
        return;
    app->WriteProfileString(CustomDateFormatSection(), Key(i - kBuiltInDateFormats), text);
    // A list box cannot change a row's text in place. Inserting at the same i keeps the row
    // matched to its key, and the selection lost with the deleted row is set again.
    m_list.DeleteString(plat::UINT(i));
    m_list.InsertString(i, text);
    m_list.SetCurSel(i);
    Update();
}

void CDateTimeFormatDlg::OnDelete() {
    plat::CWinApp* app = plat::AfxGetApp();
    const int i = m_list.GetCurSel();
    if (app == nullptr || i < kBuiltInDateFormats)
        return;
    const plat::CString section = CustomDateFormatSection();
    const int first = i - kBuiltInDateFormats;
    const int count = GetCustomDateFormatCount();
    // Each later format moves down one key; the last key goes.
    for (int k = first; k < count; ++k) {
        // The value is read before its key is removed; a null value deletes the key. With four
        // formats and first = 1, key 1 goes, then 2 moves to 1 and 3 to 2, leaving keys 0 to 2.
        const plat::CString value = ReadCustom(*app, k);
        app->WriteProfileString(section, Key(k), nullptr);
        if (k > first)
            app->WriteProfileString(section, Key(k - 1), value);
    }
    app->WriteProfileInt(section, "Count", std::max(count - 1, 0));
    m_list.DeleteString(plat::UINT(i));
    // Selects the row above. After deleting the first custom format that is the last built-in one,
    // and Update then disables Edit and Delete.
    m_list.SetCurSel(i - 1);
    Update();
}

void CDateTimeFormatDlg::OnSysCommand(plat::UINT nID, plat::LPARAM lParam) {
    // The system uses the low four bits of nID itself, so they are masked off before comparing.
    if ((nID & 0xFFF0) == plat::SC_CONTEXTHELP) {
        constexpr plat::DWORD_PTR kResourceHelpBase = 0x20000;
        constexpr plat::UINT kHelpContext = 0x0001;
        WinHelp(kResourceHelpBase + kTemplate, kHelpContext);
    }
    CDialog::OnSysCommand(nID, lParam);
}

void RegisterDateTimeFormatDlgResources(plat::ModuleHandle module) {
    plat::RegisterResources(module, date_time_dlg::kResources, std::size(date_time_dlg::kResources));
}

} // namespace hvc
