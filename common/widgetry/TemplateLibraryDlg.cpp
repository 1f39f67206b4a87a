// The template library dialog: the library as a grid of drawn tiles, edited
// in memory and saved whenever the dialog closes.
#include <widgetry/TemplateLibraryDlg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "TemplateEditDlg.h"
#include <platform/base/Resource.h>
#include <platform/gdi/Gdi.h>
#include <platform/mfc/AfxApp.h>
#include <platform/ui/DialogTemplate.h>
#include <widgetry/HvcDC.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/widgetry.h>

#include "LibraryResources.h"

namespace hvc {

using plat::CDialog;

namespace template_library_dlg {

constexpr const char* kUnit = "TemplateLibrary";
constexpr unsigned kTemplate = 17993;
constexpr int kList = 17991;
constexpr int kNew = 1001;
constexpr int kEditButton = 1002;
constexpr int kDeleteTemplate = 1003;
constexpr int kCopy = 17906;
constexpr int kImport = 22021;
constexpr int kOrderSpin = 22022;
// Width and height of a tile, shared by the column width and the measured item size so that the
// two agree.
constexpr int kTile = 75;
constexpr int kWindowKind = 1;
constexpr unsigned kMsgCannotOpen = 17831;
constexpr unsigned kMsgDamaged = 17835;
constexpr unsigned kMsgReplace = 17870;

constexpr uint32_t kChild = plat::WS_CHILD | plat::WS_VISIBLE;
constexpr uint32_t kButton = kChild | plat::WS_TABSTOP | plat::BS_PUSHBUTTON;

// Positions and sizes are in dialog units, and the order of entries is the tab order. The list has
// no sort style, so item i stays template i, which Selected and OnDelete depend on.
const plat::DialogControl kControls[] = {
    {"msctls_updown32", "", kOrderSpin, kChild | plat::UDS_ARROWKEYS | plat::UDS_WRAP, 7, 7, 11, 40},
    {"LISTBOX", "", kList,
     kChild | plat::WS_TABSTOP | plat::WS_BORDER | plat::WS_HSCROLL | plat::WS_VSCROLL | plat::LBS_NOTIFY |
         plat::LBS_OWNERDRAWFIXED | plat::LBS_MULTICOLUMN | plat::LBS_NOINTEGRALHEIGHT,
     21, 7, 254, 158},
    {"BUTTON", "插入", plat::IDOK, kChild | plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 283, 7, 58, 14},
    {"BUTTON", "关闭", plat::IDCANCEL, kButton, 283, 24, 58, 14},
    {"BUTTON", "新建...", kNew, kButton, 283, 52, 58, 14},
    {"BUTTON", "编辑...", kEditButton, kButton, 283, 69, 58, 14},
    {"BUTTON", "拷贝", kCopy, kButton, 283, 86, 58, 14},
    {"BUTTON", "删除", kDeleteTemplate, kButton, 283, 103, 58, 14},
    {"BUTTON", "输入...", kImport, kButton, 283, 131, 58, 14},
    {"STATIC", "使用框左边的箭头按钮重新排列模板的次序。", -1, kChild | plat::SS_LEFT, 7, 171, 334, 10},
};
const plat::DialogResource kDialog{plat::kDialogResourceSignature,
                                   plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU |
                                       plat::DS_MODALFRAME | plat::DS_SETFONT,
                                   0,
                                   0,
                                   348,
                                   188,
                                   "模板库",
                                   "宋体",
                                   9,
                                   kControls,
                                   std::size(kControls)};
const plat::ResourceEntry kResources[] = {plat::DialogResourceEntry(kTemplate, kDialog)};

// A library message with the path in it.
plat::CString Message(unsigned id, const plat::CString& path) {
    const char* format = LoadResString(id);
    char text[1024];
    std::snprintf(text, sizeof text, format, path.GetString());
    // snprintf may cut a long path inside a multi-byte character, so the text is ended at the
    // length Utf8Fit gives.
    text[Utf8Fit(text, int(std::strlen(text)))] = 0;
    return plat::CString(text);
}

} // namespace template_library_dlg
using namespace template_library_dlg;

BEGIN_MESSAGE_MAP(CTemplateLibraryDlg, CDialog)
ON_LBN_DBLCLK(kList, &ThisClass::OnDblclkList)
ON_WM_MEASUREITEM()
ON_WM_DRAWITEM()
ON_BN_CLICKED(kNew, &ThisClass::OnNew)
ON_BN_CLICKED(kEditButton, &ThisClass::OnEdit)
ON_BN_CLICKED(kCopy, &ThisClass::OnCopy)
ON_BN_CLICKED(kDeleteTemplate, &ThisClass::OnDelete)
ON_BN_CLICKED(kImport, &ThisClass::OnImport)
ON_NOTIFY(plat::UDN_DELTAPOS, kOrderSpin, &ThisClass::OnDeltaposSpin)
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CTemplateLibraryDlg::CTemplateLibraryDlg(plat::CWnd* pParent) : CDialog(kTemplate, pParent) {}

CTemplateLibraryDlg::~CTemplateLibraryDlg() = default;

// The first pass, made from CDialog::OnInitDialog, attaches the members to their controls; m_list
// and m_spin cannot be used before it.
void CTemplateLibraryDlg::DoDataExchange(plat::CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    plat::DDX_Control(pDX, kOrderSpin, m_spin);
    plat::DDX_Control(pDX, kDeleteTemplate, m_btnDelete);
    plat::DDX_Control(pDX, kEditButton, m_btnEdit);
    plat::DDX_Control(pDX, kList, m_list);
}

plat::BOOL CTemplateLibraryDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Adds the question mark to the caption, whose command arrives in OnSysCommand.
    ModifyStyleEx(0, plat::WS_EX_CONTEXTHELP);
    m_list.SetColumnWidth(kTile);
    m_strPath = TemplateLibraryPath();
    // Only a damaged file is reported. One that cannot be opened leaves the library empty without
    // a message, and a damaged one leaves the templates that were read before the fault.
    if (!Globals().templateLibrary.IsEmpty() &&
        ReadTemplateLibrary(m_strPath, m_Library) == LibraryRead::damaged) {
        // Makes Save ask before it replaces the file.
        m_bDamaged = true;
        HVC_SOURCE(kUnit);
        SignalError(kUserError, kMsgDamaged);
    }
    RebuildList(0);
    // The position itself is not used, only the direction of each step, so the range just has to
    // be wide.
    m_spin.SetRange32(-10000, 10000);
    return plat::TRUE;
}

// Points into m_Library, so the result must not be used after an element is added or removed. No
// selection comes back from the list as a negative index and gives null.
CMTXArray* CTemplateLibraryDlg::Selected() {
    const int selected = m_list.GetCurSel();
    if (selected < 0 || selected >= m_Library.GetSize())
        return nullptr;
    return &m_Library[selected];
}

// New and Import are left out because they also work on an empty library.
void CTemplateLibraryDlg::EnableCommands() {
    const bool any = Selected() != nullptr;
    for (int id : {int(plat::IDOK), kEditButton, kCopy, kDeleteTemplate, kOrderSpin})
        if (plat::CWnd* control = GetDlgItem(id))
            control->EnableWindow(any);
}

// Each item holds a pointer to its template, and adding or removing may move the array's elements,
// so the list is filled afresh after every such change. The index is limited to the list: with 3
// templates, -1 selects 0 and 7 selects 2; an empty library selects nothing.
void CTemplateLibraryDlg::RebuildList(int select) {
    m_list.ResetContent();
    for (plat::INT_PTR i = 0; i < m_Library.GetSize(); ++i)
        m_list.SetItemDataPtr(m_list.AddString(""), &m_Library[i]);
    const int count = int(m_Library.GetSize());
    m_list.SetCurSel(count == 0 ? -1 : std::min(std::max(select, 0), count - 1));
    EnableCommands();
    m_list.Invalidate();
}

// Windows sends this while the list is being created, before m_list is attached, so the control is
// recognised by its id.
void CTemplateLibraryDlg::OnMeasureItem(int nIDCtl, plat::LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
    if (nIDCtl != kList) {
        CDialog::OnMeasureItem(nIDCtl, lpMeasureItemStruct);
        return;
    }
    lpMeasureItemStruct->itemWidth = kTile;
    lpMeasureItemStruct->itemHeight = kTile;
}

void CTemplateLibraryDlg::OnDrawItem(int nIDCtl, plat::LPDRAWITEMSTRUCT di) {
    if (nIDCtl != kList) {
        CDialog::OnDrawItem(nIDCtl, di);
        return;
    }
    // An empty list asks for item -1, which as an unsigned number is above any size and is turned
    // away here.
    if (m_list.GetCurSel() < 0 || di->itemID >= plat::UINT(m_Library.GetSize()))
        return;
    // The pointer was stored by RebuildList and is valid as long as the list was rebuilt after the
    // last change to the array.
    DrawTemplateTile(di->hDC, di->rcItem, *reinterpret_cast<const CMTXArray*>(di->itemData),
                     (di->itemState & plat::ODS_SELECTED) != 0, kWindowKind);
}

void CTemplateLibraryDlg::OnDblclkList() {
    OnOK();
}

// Nothing enters the library until both dialogs end in OK. The edit dialog gets a template holding
// just the main symbol.
void CTemplateLibraryDlg::OnNew() {
    FONTITEM symbol{};
    int index = 0;
    if (!PickTemplateSymbol(this, symbol, index))
        return;
    CTemplateEditDlg edit(this);
    CMTXElement main;
    main.kind = MTX_LETTER;
    main.color = 0;
    main.height = 20.0;
    main.fontItem = symbol;
    // The picker counts from 0 and character codes start at the space, 32, so index 5 becomes code
    // 37.
    main.code = index + 32;
    edit.m_Template.Add(main);
    if (edit.DoModal() != plat::IDOK)
        return;
    m_Library.Add(edit.m_Template);
    RebuildList(int(m_Library.GetSize()) - 1);
}

// The dialog edits its own copy, so Cancel changes nothing. OK assigns into the same element, the
// item's pointer stays good, and a repaint is enough.
void CTemplateLibraryDlg::OnEdit() {
    CMTXArray* selected = Selected();
    if (selected == nullptr)
        return;
    CTemplateEditDlg edit(this);
    edit.m_Template = *selected;
    if (edit.DoModal() != plat::IDOK)
        return;
    *selected = edit.m_Template;
    m_list.Invalidate();
}

void CTemplateLibraryDlg::OnCopy() {
    CMTXArray* selected = Selected();
    if (selected == nullptr)
        return;
    // Copied out first: adding may move the array's storage while the argument still refers to an
    // element in it.
    const CMTXArray copy = *selected;
    m_Library.Add(const_cast<CMTXArray&>(copy));
    RebuildList(int(m_Library.GetSize()) - 1);
}

void CTemplateLibraryDlg::OnDelete() {
    // Taken before the removal, because the neighbour to select is worked out from it.
    const int selected = m_list.GetCurSel();
    if (Selected() == nullptr)
        return;
    m_Library.RemoveAt(selected);
    // Selects the template before the deleted one: after 3 comes 2. Deleting the first passes -1,
    // which RebuildList raises to 0.
    RebuildList(selected - 1);
}

void CTemplateLibraryDlg::OnImport() {
    plat::CFileDialog open(plat::TRUE, nullptr, nullptr, plat::OFN_FILEMUSTEXIST | plat::OFN_HIDEREADONLY,
                           "Template Library (*.lbt)|*.lbt|All Files (*.*)|*.*||", this);
    if (open.DoModal() != plat::IDOK)
        return;
    const plat::CString path = open.GetPathName();
    // All of the file or nothing: the library is not touched by a file that
    // does not read to its end.
    CTemplateArray imported;
    // Both failures return with m_Library as it was; the records already in imported are dropped.
    switch (ReadTemplateLibrary(path, imported)) {
    case LibraryRead::ok:
        break;
    case LibraryRead::cannotOpen:
        HVC_SOURCE(kUnit);
        SignalError(kUserError, kMsgCannotOpen, path.GetString());
        return;
    case LibraryRead::damaged:
        HVC_SOURCE(kUnit);
        SignalError(kUserError, kMsgDamaged);
        return;
    }
    m_Library.Append(imported);
    // Selects the last template, which is the last imported one if the file had any.
    RebuildList(int(m_Library.GetSize()) - 1);
}

void CTemplateLibraryDlg::OnDeltaposSpin(plat::NMHDR* pNMHDR, plat::LRESULT* pResult) {
    *pResult = 0;
    const int selected = m_list.GetCurSel();
    if (Selected() == nullptr)
        return;
    const int delta = reinterpret_cast<plat::NMUPDOWN*>(pNMHDR)->iDelta;
    const int last = int(m_Library.GetSize()) - 1;
    // At either end there is no neighbour to change places with, so the step is ignored.
    if ((delta > 0 && selected == 0) || (delta <= 0 && selected == last))
        return;
    // The index holds after the removal too. Moving A down in A, B, C gives to = 1; without A the
    // list is B, C, and inserting at 1 gives B, A, C.
    const int to = delta > 0 ? selected - 1 : selected + 1;
    // A copy, since the element itself is gone after RemoveAt.
    CMTXArray moving = m_Library[selected];
    m_Library.RemoveAt(selected);
    m_Library.InsertAt(to, moving);
    RebuildList(to);
}

// Answering No leaves the file as it is. The result is not passed on: after a refusal or a failed
// write the callers still close the dialog.
void CTemplateLibraryDlg::Save() {
    if (m_bDamaged &&
        AfxMessageBox(Message(kMsgReplace, m_strPath), plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
        return;
    std::string error;
    if (!WriteTemplateLibrary(m_strPath, m_Library, error)) {
        HVC_SOURCE(kUnit);
        SignalError(kUserError, kMsgCannotWrite, m_strPath.GetString());
        return;
    }
    // Reached only after a successful write, when the file matches the library in memory.
    m_bDamaged = false;
}

// Also reached by a double click on a tile. Without a selection the dialog stays open and nothing
// is saved.
void CTemplateLibraryDlg::OnOK() {
    CMTXArray* selected = Selected();
    if (selected == nullptr)
        return;
    // The caller reads the chosen template from this copy once the dialog has closed.
    m_Template = *selected;
    Save();
    EndDialog(plat::IDOK);
}

// Closing saves as well, so it does not undo edits, deletions or a new order; it only returns no
// template.
void CTemplateLibraryDlg::OnCancel() {
    Save();
    EndDialog(plat::IDCANCEL);
}

void CTemplateLibraryDlg::OnSysCommand(plat::UINT nID, plat::LPARAM lParam) {
    // Windows uses the low four bits of the command itself, so they are masked off before
    // comparing.
    if ((nID & 0xFFF0) == plat::SC_CONTEXTHELP) {
        constexpr plat::DWORD_PTR kResourceHelpBase = 0x20000;
        constexpr plat::UINT kHelpContext = 0x0001;
        // The help context is the base plus the dialog number: 131072 + 17993 = 149065.
        WinHelp(kResourceHelpBase + kTemplate, kHelpContext);
    }
    // The command still goes to the base class after help has opened.
    CDialog::OnSysCommand(nID, lParam);
}

// Has to run before the dialog is opened, which finds its template by number.
void RegisterTemplateLibraryDlgResources(plat::ModuleHandle module) {
    plat::RegisterResources(module, template_library_dlg::kResources,
                            std::size(template_library_dlg::kResources));
}

} // namespace hvc
