// The colour editor, the line style editor and the colour selection
// dialog, with their templates.
#include <widgetry/TableEditors.h>

#include <algorithm>
#include <iterator>

#include <platform/base/Resource.h>
#include <platform/gdi/Gdi.h>
#include <platform/mfc/AfxApp.h>
#include <platform/ui/Controls.h>
#include <platform/ui/DialogTemplate.h>
#include <platform/ui/ScrollBar.h>
#include <platform/ui/Window.h>
#include <widgetry/HvcDC.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/Units.h>
#include <widgetry/widgetry.h>

#include "DialogSupport.h"
#include "EditorHooks.h"
#include "TabCtlUtil.h"

#include "LibraryResources.h"

namespace hvc {
namespace {

using namespace dialog;

// Several ids are reached by arithmetic, so their spacing must stay. The green and blue bars are
// kCeRed + 1 and + 2, and each bar's value label is its id plus 3, so green is bar 1051 with label
// 1054.
enum : int {
    // colour editor
    kCeTable = 1046,
    kCeAdd = 1047,
    kCeReplace = 1048,
    kCeRemove = 1049,
    kCeRed = 1050,
    kCeRedValue = 1053,
    kCeSample = 1056,
    kCeName = 1057,
    // line style editor
    kLeAdd = 1007,
    kLeRemove = 1008,
    kLeTable = 1009,
    kLeReplace = 1010,
    kLeName = 1011,
    kLeSample = 1012,
    // Edits and spins alternate from here: length field k is 1013 + 2 * k and its spin is one
    // higher. kLeLastField is therefore the tenth edit, 1013 + 18 = 1031, and the tenth spin,
    // 1032, lies outside the range.
    kLeFirstField = 1013,
    kLeLastField = 1031,
    // colour selection
    kCsButton = 1003,
};

// Both name sizes count the terminating null, so the edit controls are limited to one character
// less, 29 and 23.
constexpr int kColorNameSize = 30;
constexpr int kLineNameSize = 24;
constexpr int kLongestDash = 32767; // what a 16-bit dash slot holds
constexpr uint32_t kScroll = kChild | plat::WS_TABSTOP | plat::SBS_HORZ;
constexpr uint32_t kTableStyle = kChild | plat::WS_TABSTOP | plat::WS_BORDER | plat::WS_VSCROLL;
constexpr uint32_t kSampleBox = kSample | plat::WS_BORDER;

// The order of the entries is the tab order, and a label's & key moves the focus to the next
// control that can take it. Keep each label directly before the control it names.
const plat::DialogControl kColorEditControls[] = {
    {"STATIC", "名称(&N):", -1, kLabel, 7, 7, 32, 8},
    {"EDIT", "", kCeName, kEdit, 40, 5, 90, 12},
    {"STATIC", "红(&R)", -1, kLabel, 7, 24, 22, 8},
    {"SCROLLBAR", "", kCeRed, kScroll, 30, 23, 80, 10},
    {"STATIC", "255", kCeRedValue, kLabel, 114, 24, 16, 8},
    {"STATIC", "绿(&G)", -1, kLabel, 7, 38, 22, 8},
    {"SCROLLBAR", "", kCeRed + 1, kScroll, 30, 37, 80, 10},
    {"STATIC", "255", kCeRedValue + 1, kLabel, 114, 38, 16, 8},
    {"STATIC", "蓝(&B)", -1, kLabel, 7, 52, 22, 8},
    {"SCROLLBAR", "", kCeRed + 2, kScroll, 30, 51, 80, 10},
    {"STATIC", "255", kCeRedValue + 2, kLabel, 114, 52, 16, 8},
    {"BUTTON", "范例", -1, kGroup, 7, 66, 123, 32},
    {"BUTTON", "", kCeSample, kSampleBox, 14, 78, 109, 14},
    {"BUTTON", "添加到列表(&A)>>", kCeAdd, kButton, 136, 5, 70, 14},
    {"BUTTON", "替换(&R)  >>", kCeReplace, kButton, 136, 23, 70, 14},
    {"BUTTON", "从列表删除(&F)", kCeRemove, kButton, 136, 41, 70, 14},
    {"HV_TableCtl", "", kCeTable, kTableStyle, 212, 5, 82, 92},
    {"STATIC", "(拖动项目重新排列)", -1, kLabel, 212, 99, 82, 8},
    {"BUTTON", "确认", plat::IDOK, kDefButton, 136, 108, 50, 14},
    {"BUTTON", "取消", plat::IDCANCEL, kButton, 190, 108, 50, 14},
};
const plat::DialogResource kColorEditDialog = {plat::kDialogResourceSignature,
                                               kModalStyle,
                                               0,
                                               0,
                                               301,
                                               127,
                                               "定制颜色",
                                               kFace,
                                               kPointSize,
                                               kColorEditControls,
                                               std::size(kColorEditControls)};

// Five rows of a dash and a gap field, each with its spin.
constexpr plat::DialogControl DashField(int k) {
    // Even k goes in the left column as a dash, odd k in the right column as a gap, two to a row.
    // For k = 5 this gives x = 65, y = 34 + 14 * 2 = 62 and id 1023.
    const int x = k % 2 == 0 ? 7 : 65;
    const int16_t y = int16_t(34 + 14 * (k / 2));
    return {"EDIT", "", kLeFirstField + 2 * k, kEdit, int16_t(x), y, 50, 12};
}
constexpr plat::DialogControl DashSpin(int k) {
    // The x positions are those of DashField plus its width of 50, so the spin touches the right
    // edge of its field. Move or resize one and the other has to follow.
    const int x = k % 2 == 0 ? 57 : 115;
    const int16_t y = int16_t(34 + 14 * (k / 2));
    return {"msctls_updown32", "", kLeFirstField + 2 * k + 1, kSpin, int16_t(x), y, 10, 12};
}

// DoDataExchange, SetItem and EnableButtons loop over kFields and compute these ids, so the pairs
// listed here have to match that count.
const plat::DialogControl kLineEditControls[] = {
    {"STATIC", "名称(&N):", -1, kLabel, 7, 7, 32, 8},
    {"EDIT", "", kLeName, kEdit, 40, 5, 90, 12},
    {"STATIC", "折线", -1, kLabel, 7, 24, 50, 8},
    {"STATIC", "间距", -1, kLabel, 65, 24, 50, 8},
    DashField(0),
    DashSpin(0),
    DashField(1),
    DashSpin(1),
    DashField(2),
    DashSpin(2),
    DashField(3),
    DashSpin(3),
    DashField(4),
    DashSpin(4),
    DashField(5),
    DashSpin(5),
    DashField(6),
    DashSpin(6),
    DashField(7),
    DashSpin(7),
    DashField(8),
    DashSpin(8),
    DashField(9),
    DashSpin(9),
    {"BUTTON", "范例", -1, kGroup, 7, 104, 123, 30},
    {"BUTTON", "", kLeSample, kSampleBox, 14, 116, 109, 12},
    {"BUTTON", "添加到列表(&A)>>", kLeAdd, kButton, 136, 5, 70, 14},
    {"BUTTON", "替换(&R)  >>", kLeReplace, kButton, 136, 23, 70, 14},
    {"BUTTON", "从列表删除(&F)", kLeRemove, kButton, 136, 41, 70, 14},
    {"STATIC", "(拖动项目重新排列)", -1, kLabel, 136, 60, 70, 8},
    {"HV_TableCtl", "", kLeTable, kTableStyle, 212, 5, 60, 126},
    {"BUTTON", "确认", plat::IDOK, kDefButton, 136, 99, 70, 14},
    {"BUTTON", "取消", plat::IDCANCEL, kButton, 136, 117, 70, 14},
};
const plat::DialogResource kLineEditDialog = {plat::kDialogResourceSignature,
                                              kModalStyle,
                                              0,
                                              0,
                                              278,
                                              138,
                                              "定制线条",
                                              kFace,
                                              kPointSize,
                                              kLineEditControls,
                                              std::size(kLineEditControls)};

const plat::DialogControl kColorSelectControls[] = {
    {"STATIC", "颜色(&C):", -1, kLabel, 7, 9, 36, 8},
    {"BUTTON", "", kCsButton, kOwnerDraw, 45, 7, 60, 14},
    {"BUTTON", "确认", plat::IDOK, kDefButton, 115, 5, 50, 14},
    {"BUTTON", "取消", plat::IDCANCEL, kButton, 115, 23, 50, 14},
};
const plat::DialogResource kColorSelectDialog = {plat::kDialogResourceSignature,
                                                 kModalStyle,
                                                 0,
                                                 0,
                                                 172,
                                                 44,
                                                 "选择颜色",
                                                 kFace,
                                                 kPointSize,
                                                 kColorSelectControls,
                                                 std::size(kColorSelectControls)};

const plat::ResourceEntry kEditorResources[] = {
    plat::DialogResourceEntry(kColorEditTemplate, kColorEditDialog),
    plat::DialogResourceEntry(kLineStyleEditTemplate, kLineEditDialog),
    plat::DialogResourceEntry(kColorSelectTemplate, kColorSelectDialog),
};

// The colour editor works directly on this shared table, not on a copy. Add, Replace and Remove
// take effect at once and closing with Cancel does not undo them.
CColorTable& EditColors() {
    return Globals().colorTable;
}
CLineStyleTable& EditStyles() {
    return Globals().lineStyleTable;
}

// Adds the question mark button to the title bar. Its click arrives as a WM_SYSCOMMAND with
// SC_CONTEXTHELP, which the dialogs' OnSysCommand handlers turn into a help call.
void AddContextHelp(plat::CWnd& wnd) {
    wnd.ModifyStyleEx(0, plat::WS_EX_CONTEXTHELP);
}

// Asks whether to keep the edited table; true on Yes.
bool AskPermanent(const char* question) {
    return plat::AfxMessageBox(question, plat::MB_YESNO | plat::MB_ICONQUESTION) == plat::IDYES;
}

} // namespace

// ---- the colour editor ----

BEGIN_MESSAGE_MAP(CColorEditDlg, plat::CDialog)
ON_BN_CLICKED(kCeAdd, &CColorEditDlg::OnAdd)
ON_BN_CLICKED(kCeReplace, &CColorEditDlg::OnReplace)
ON_BN_CLICKED(kCeRemove, &CColorEditDlg::OnRemove)
ON_WM_HSCROLL()
ON_WM_DRAWITEM()
ON_NOTIFY(TBLN_SELCHANGE, kCeTable, &CColorEditDlg::OnTableSelChange)
ON_NOTIFY(TBLN_CLICK, kCeTable, &CColorEditDlg::OnTableSelChange)
ON_NOTIFY(TBLN_DRAG, kCeTable, &CColorEditDlg::OnTableDrag)
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CColorEditDlg::CColorEditDlg(plat::CWnd* parent) : plat::CDialog(kColorEditTemplate, parent) {}

// Attaches the member objects to the controls. The base OnInitDialog triggers this, so m_Table
// cannot be used before that call has returned.
void CColorEditDlg::DoDataExchange(plat::CDataExchange* pDX) {
    plat::DDX_Control(pDX, kCeTable, m_Table);
    for (int i = 0; i < 3; ++i)
        plat::DDX_Control(pDX, kCeRed + i, m_Bars[i]);
    plat::CDialog::DoDataExchange(pDX);
}

// The text limit and the scroll ranges go through window handles and can be set early.
// m_Table.Initialize has to wait for the base call that attaches the control, and SetItem has to
// come last because it reads the table's selection.
plat::BOOL CColorEditDlg::OnInitDialog() {
    SendDlgItemMessage(kCeName, plat::EM_LIMITTEXT, kColorNameSize - 1);
    AddContextHelp(*this);
    for (int i = 0; i < 3; ++i)
        plat::SetScrollRange(plat::GetDlgItem(m_hWnd, kCeRed + i), plat::SB_CTL, 0, 255, plat::FALSE);
    const plat::BOOL result = plat::CDialog::OnInitDialog();
    m_Table.Initialize(7, 5, kCeName, m_Color, TBLO_DRAG);
    SetItem();
    return result;
}

// No background erase is requested, since OnDrawItem paints the rectangle over the old one. This
// avoids flicker while a bar is dragged.
void CColorEditDlg::InvalidateSample() {
    plat::InvalidateRect(plat::GetDlgItem(m_hWnd, kCeSample), nullptr, plat::FALSE);
}

// Copies the selected entry into the bars, value labels and name field. Without a valid selection
// it returns early and leaves what the controls show.
void CColorEditDlg::SetItem() {
    const int selection = m_Table.GetCurSel();
    if (selection < 0 || selection >= EditColors().GetCount())
        return;
    COLORITEM item;
    EditColors().Get(selection, item);
    for (int i = 0; i < 3; ++i) {
        // A COLORREF keeps red in the lowest byte, then green, then blue. For 0x0080FF10 the loop
        // yields 16, 255 and 128, in the same order as the control ids.
        const int value = int((item.rgb >> (8 * i)) & 0xFF);
        plat::SetScrollPos(plat::GetDlgItem(m_hWnd, kCeRed + i), plat::SB_CTL, value, plat::TRUE);
        SetDlgItemInt(kCeRedValue + i, plat::UINT(value), plat::TRUE);
    }
    SetDlgItemText(kCeName, item.name);
    InvalidateSample();
}

// Builds the entry from the value labels, not from the bar positions, so code that moves a bar
// must also update its label. Labels 16, 255 and 128 give 0x0080FF10.
void CColorEditDlg::GetItem(COLORITEM& item) {
    item = COLORITEM{};
    COLORREF rgb = 0;
    for (int i = 0; i < 3; ++i)
        rgb |= (COLORREF(GetDlgItemInt(kCeRedValue + i, nullptr, plat::TRUE)) & 0xFF) << (8 * i);
    item.rgb = rgb;
    plat::GetWindowText(plat::GetDlgItem(m_hWnd, kCeName), item.name, kColorNameSize);
}

// A scroll bar control does not move its own thumb, so this handler works out the new position and
// sets it. It also updates the label, which is what GetItem reads.
void CColorEditDlg::OnHScroll(plat::UINT code, plat::UINT pos, plat::CScrollBar* bar) {
    // A null bar means the message came from a window's own scroll bar rather than from a control.
    if (bar == nullptr)
        return;
    const int id = bar->GetDlgCtrlID();
    if (id < kCeRed || id > kCeRed + 2)
        return plat::CDialog::OnHScroll(code, pos, bar);
    const int current = plat::GetScrollPos(bar->m_hWnd, plat::SB_CTL);
    int next = current;
    switch (int(code)) {
    case plat::SB_LINELEFT:
        next = current - 1;
        break;
    case plat::SB_LINERIGHT:
        next = current + 1;
        break;
    case plat::SB_PAGELEFT:
        next = current - 16;
        break;
    case plat::SB_PAGERIGHT:
        next = current + 16;
        break;
    case plat::SB_LEFT:
        next = 0;
        break;
    case plat::SB_RIGHT:
        next = 255;
        break;
    case plat::SB_THUMBTRACK:
    case plat::SB_THUMBPOSITION:
        // The position parameter carries a value only for the two thumb codes. It is unsigned, so
        // it is capped before the conversion to int.
        next = int(std::min(pos, 255u));
        break;
    default:
        return; // the end of a scroll and anything else
    }
    // Line and page steps may run past either end: a page right from 250 gives 266, which becomes
    // 255 here.
    next = std::clamp(next, 0, 255);
    // When the bar is already at its limit nothing changes, so the label and the sample are not
    // redrawn.
    if (next != current) {
        plat::SetScrollPos(bar->m_hWnd, plat::SB_CTL, next, plat::TRUE);
        SetDlgItemInt(id + 3, plat::UINT(next), plat::TRUE);
        InvalidateSample();
    }
    plat::CDialog::OnHScroll(code, pos, bar);
}

void CColorEditDlg::OnDrawItem(int id, plat::LPDRAWITEMSTRUCT item) {
    // Only a full redraw paints the sample. Focus and selection changes of this owner-drawn button
    // do not alter its look.
    if (id == kCeSample && (item->itemAction & plat::ODA_DRAWENTIRE)) {
        COLORITEM colour;
        GetItem(colour);
        HvcDeviceDC dc(item->hDC, IMAGDC_WINDOW, 0, 0);
        dc.SetFillColor(colour.rgb);
        const RECT& r = item->rcItem;
        // The right and bottom edges of rcItem lie just outside the item, hence the minus one to
        // stay on its last pixels.
        dc.Rectangle(double(r.left), double(r.top), double(r.right - 1), double(r.bottom - 1));
    }
    plat::CDialog::OnDrawItem(id, item);
}

void CColorEditDlg::OnAdd() {
    COLORITEM item;
    GetItem(item);
    // An index of -1 means the table did not take the entry. The list, the selection and the
    // changed flag then stay as they were.
    const int index = EditColors().Add(item, false);
    if (index == -1)
        return;
    // The control has to know the new count before the new row can be selected.
    m_Table.SetCount(EditColors().GetCount());
    m_Table.SetCurSel(index);
    m_bChanged = 1;
}

void CColorEditDlg::OnReplace() {
    // Without a selected entry there is nothing to replace or remove.
    const int selection = m_Table.GetCurSel();
    if (selection < 0 || selection >= EditColors().GetCount())
        return;
    COLORITEM item;
    GetItem(item);
    EditColors().Replace(selection, item);
    // Replacing keeps the number of rows, so a repaint is enough and SetCount is not needed.
    m_Table.Invalidate(plat::TRUE);
    m_bChanged = 1;
}

void CColorEditDlg::OnRemove() {
    const int selection = m_Table.GetCurSel();
    if (selection < 0 || selection >= EditColors().GetCount())
        return;
    EditColors().Remove(selection);
    m_Table.SetCount(EditColors().GetCount());
    // Loads whatever entry is selected after the removal. If the selection is no longer valid, the
    // fields keep the removed entry's values, which can then be added again.
    SetItem();
    m_bChanged = 1;
}

// Mapped to both the selection change and the click notification. Either one overwrites edits in
// the fields with the values from the table.
void CColorEditDlg::OnTableSelChange(plat::NMHDR*, plat::LRESULT* result) {
    SetItem();
    *result = 0;
}

// Reordering rows counts as a table change, so closing the dialog will ask whether to keep it.
void CColorEditDlg::OnTableDrag(plat::NMHDR*, plat::LRESULT* result) {
    m_bChanged = 1;
    *result = 0;
}

// Adds the colour on show to the table and returns it as the table holds it. If the table refuses
// it, the dialog stays open. This Add does not set m_bChanged, so pressing OK alone raises no
// question.
void CColorEditDlg::OnOK() {
    COLORITEM item;
    GetItem(item);
    const int index = EditColors().Add(item, false);
    if (index == -1)
        return;
    m_Color = EditColors().GetColor(index);
    DoSaveChanges();
    EndDialog(plat::IDOK);
}

// Earlier table edits are already in effect, so the question about keeping them is asked here too.
// m_Color is left alone.
void CColorEditDlg::OnCancel() {
    DoSaveChanges();
    EndDialog(plat::IDCANCEL);
}

// Answering No only skips the export. The edits remain in the table in memory.
void CColorEditDlg::DoSaveChanges() {
    if (m_bChanged && AskPermanent("Make color table changes permanent?"))
        EditColors().Export(nullptr);
}

void CColorEditDlg::OnSysCommand(plat::UINT id, plat::LPARAM lParam) {
    // Windows uses the low four bits of the command id internally, so they are masked off before
    // the comparison. The command still goes on to the base class afterwards.
    if ((id & 0xFFF0) == plat::SC_CONTEXTHELP)
        InvokeHelp(*this, kColorEditTemplate);
    plat::CDialog::OnSysCommand(id, lParam);
}

// ---- the line style editor ----

BEGIN_MESSAGE_MAP(CLineStyleEditDlg, plat::CDialog)
ON_BN_CLICKED(kLeAdd, &CLineStyleEditDlg::OnAdd)
ON_BN_CLICKED(kLeReplace, &CLineStyleEditDlg::OnReplace)
ON_BN_CLICKED(kLeRemove, &CLineStyleEditDlg::OnRemove)
ON_CONTROL_RANGE(plat::EN_CHANGE, kLeFirstField, kLeLastField, &CLineStyleEditDlg::OnDashChanged)
ON_WM_DRAWITEM()
ON_NOTIFY(TBLN_SELCHANGE, kLeTable, &CLineStyleEditDlg::OnTableSelChange)
ON_NOTIFY(TBLN_CLICK, kLeTable, &CLineStyleEditDlg::OnTableSelChange)
ON_NOTIFY(TBLN_DRAG, kLeTable, &CLineStyleEditDlg::OnTableDrag)
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CLineStyleEditDlg::CLineStyleEditDlg(plat::CWnd* parent) : plat::CDialog(kLineStyleEditTemplate, parent) {}

void CLineStyleEditDlg::DoDataExchange(plat::CDataExchange* pDX) {
    plat::DDX_Control(pDX, kLeTable, m_Table);
    // Attaches one spin to each length field; the spin ids are the odd offsets from kLeFirstField.
    for (int k = 0; k < kFields; ++k)
        DDX_SpinPageUnits(pDX, kLeFirstField + 2 * k + 1, m_Spins[k], 0, 1.0, 0.01, 3, WRAP_AROUND);
    plat::CDialog::DoDataExchange(pDX);
}

// m_pTable must be set before DoModal, as RunLineStyleEditor does, because it is dereferenced
// below. As in the colour editor, the table control can be initialised only after the base call
// has attached it.
plat::BOOL CLineStyleEditDlg::OnInitDialog() {
    if (m_pTable == nullptr)
        HVC_INTERNAL("LineStyleEditDlg");
    SendDlgItemMessage(kLeName, plat::EM_LIMITTEXT, kLineNameSize - 1);
    const plat::BOOL result = plat::CDialog::OnInitDialog();
    AddContextHelp(*this);
    m_Table.Initialize(8, 1, kLeName, m_nStyle, *m_pTable, TBLO_DRAG);
    SetItem();
    return result;
}

// Returns the style number of the selected row, or -2 without a valid selection. That value is
// neither 0 nor at least 1000, so callers treat it as neither the solid line nor a custom style.
int CLineStyleEditDlg::SelectedStyle() const {
    const int selection = m_Table.GetCurSel();
    if (selection < 0 || selection >= EditStyles().GetCount())
        return -2;
    return EditStyles().GetImaStyle(selection);
}

// Unlike the colour editor, a missing selection clears the fields, because the zeroed item is
// shown instead.
void CLineStyleEditDlg::SetItem() {
    LINEITEM item{};
    const int selection = m_Table.GetCurSel();
    if (selection >= 0 && selection < EditStyles().GetCount())
        EditStyles().Get(selection, item);
    // Setting a field's text sends EN_CHANGE at once. The flag makes OnDashChanged ignore these,
    // which would otherwise act on a half-loaded pattern; EnableButtons runs once at the end
    // instead.
    m_bLoading = true;
    for (int k = 0; k < kFields; ++k)
        SetDlgItemLength(m_hWnd, kLeFirstField + 2 * k, k < item.count ? item.dash[k] : 0, 3);
    m_bLoading = false;
    // Guarantees a terminator even if the stored name fills the whole buffer.
    item.name[sizeof item.name - 1] = '\0';
    SetDlgItemText(kLeName, item.name);
    EnableButtons();
    plat::InvalidateRect(plat::GetDlgItem(m_hWnd, kLeSample), nullptr, plat::TRUE);
}

// Reads lengths up to the first zero field, which ends the pattern. Returns false if a length is
// unreadable, negative or above 32767, or if there is none at all. The item still holds what was
// read before the stop, and EnableButtons relies on that.
bool CLineStyleEditDlg::GetItem(LINEITEM& item, bool normalise) {
    item = LINEITEM{};
    bool valid = true;
    int count = 0;
    for (int k = 0; k < kFields; ++k) {
        int length = 0;
        if (!GetDlgItemLength(m_hWnd, kLeFirstField + 2 * k, &length) || length < 0 ||
            length > kLongestDash) {
            valid = false;
            break;
        }
        if (length == 0)
            break;
        item.dash[count++] = int16_t(length);
    }
    if (count == 0)
        valid = false;
    if (normalise) {
        // A pattern must end with a gap, so an odd count repeats its last length: 100, 50, 25
        // becomes 100, 50, 25, 25.
        if (count % 2 == 1) {
            item.dash[count] = item.dash[count - 1];
            ++count;
        }
        // An equal dash and gap is stored as a single length. A lone 100 is first doubled to 100,
        // 100 above and then comes back here to a count of 1.
        if (count == 2 && item.dash[0] == item.dash[1]) {
            count = 1;
            item.dash[1] = 0;
        }
    }
    item.count = int16_t(count);
    plat::GetWindowText(plat::GetDlgItem(m_hWnd, kLeName), item.name, kLineNameSize);
    item.imaStyle = -1;
    return valid;
}

// Brings the buttons and fields in line with the input. It ignores GetItem's result because only
// the first length matters here; OnAdd and OnReplace check the whole pattern again.
void CLineStyleEditDlg::EnableButtons() {
    LINEITEM item;
    GetItem(item, false);
    const bool first = item.dash[0] > 0;
    const int style = SelectedStyle();
    // Styles numbered below 1000 cannot be replaced or removed. OnReplace and OnRemove pass the
    // selection on without a range check, so they depend on these buttons being disabled.
    const bool custom = style >= 1000;
    EnableDialogButton(m_hWnd, kLeAdd, first);
    EnableDialogButton(m_hWnd, kLeReplace, first && custom);
    EnableDialogButton(m_hWnd, kLeRemove, custom);
    // A field is open only while all fields before it hold a positive length, which keeps the
    // pattern free of holes. With 100, 0, 50 the first two fields are enabled and the rest
    // disabled.
    bool open = true;
    for (int k = 0; k < kFields; ++k) {
        const int id = kLeFirstField + 2 * k;
        EnableDlgItems(m_hWnd, id, id + 1, open);
        int length = 0;
        if (open && (!GetDlgItemLength(m_hWnd, id, &length) || length <= 0))
            open = false;
    }
}

void CLineStyleEditDlg::OnDashChanged(plat::UINT id) {
    if (m_bLoading)
        return;
    const plat::HWND field = plat::GetDlgItem(m_hWnd, int(id));
    // The mapped id range also covers the spins between the edits. They sit at odd offsets, such
    // as 1014 - 1013 = 1, and are skipped.
    if (field == nullptr || (int(id) - kLeFirstField) % 2 != 0)
        return;
    int length = 0;
    if (GetDlgItemLengthChecked(m_hWnd, int(id), &length, 2, 0, 0)) {
        // A length too big for a 16-bit slot goes through the check again with 32767 as its bound,
        // and the sample is not repainted on this path.
        if (length > kLongestDash)
            GetDlgItemLengthChecked(m_hWnd, int(id), &length, 4, 0, kLongestDash);
        else
            plat::InvalidateRect(plat::GetDlgItem(m_hWnd, kLeSample), nullptr, plat::TRUE);
    }
    EnableButtons();
    // EnableButtons may disable controls. If no window has the focus afterwards, the name field
    // gets it so that keyboard input still has a target.
    if (plat::GetFocus() == nullptr)
        plat::SetFocus(plat::GetDlgItem(m_hWnd, kLeName));
}

// Draws the pattern as a horizontal line through the middle of the sample box, cutting it off at
// the right edge.
void CLineStyleEditDlg::OnDrawItem(int id, plat::LPDRAWITEMSTRUCT item) {
    if (id != kLeSample || !(item->itemAction & plat::ODA_DRAWENTIRE))
        return plat::CDialog::OnDrawItem(id, item);
    const RECT& r = item->rcItem;
    plat::HDC dc = item->hDC;
    plat::FillRect(dc, &r, plat::GetSysColorBrush(plat::COLOR_WINDOW));
    const int y = (r.top + r.bottom + 1) / 2;
    LINEITEM style;
    // Without a valid pattern the box stays blank, except for style 0, which is shown as an
    // unbroken line.
    if (!GetItem(style, true)) {
        if (SelectedStyle() == 0) {
            plat::MoveToEx(dc, r.left, y, nullptr);
            plat::LineTo(dc, r.right, y);
        }
        return plat::CDialog::OnDrawItem(id, item);
    }
    int pixels[kFields];
    const int perInch = Globals().displayLogPerInch.cx;
    // Lengths count as thousandths of an inch here. At 96 pixels per inch 250 becomes 24 pixels,
    // while 5 would round to 0 and is raised to 1. The minimum also guarantees that the drawing
    // loop advances.
    for (int k = 0; k < style.count; ++k)
        pixels[k] = std::max(plat::MulDiv(style.dash[k], perInch, 1000), 1);
    int x = r.left;
    // Each pass draws one dash and then skips one gap, wrapping the index at the count. With a
    // count of 1 the same length serves as dash and gap. GetItem returned true, so the count is at
    // least 1 and the modulo is valid.
    for (int k = 0; x < r.right;) {
        plat::MoveToEx(dc, x, y, nullptr);
        x += pixels[k];
        k = (k + 1) % style.count;
        // The dash that reaches the right edge is shortened to it and ends the drawing.
        if (x >= r.right) {
            plat::LineTo(dc, r.right, y);
            break;
        }
        plat::LineTo(dc, x, y);
        x += pixels[k];
        k = (k + 1) % style.count;
    }
    plat::CDialog::OnDrawItem(id, item);
}

void CLineStyleEditDlg::OnAdd() {
    LINEITEM item;
    // The button is enabled on the first length alone, so a bad length in a later field is caught
    // here.
    if (!GetItem(item, true))
        return;
    const int index = EditStyles().Add(item, false);
    if (index == -1)
        return;
    m_Table.SetCount(EditStyles().GetCount());
    m_Table.SetCurSel(index);
    m_bChanged = 1;
}

void CLineStyleEditDlg::OnReplace() {
    LINEITEM item;
    if (!GetItem(item, true))
        return;
    EditStyles().Replace(m_Table.GetCurSel(), item);
    m_Table.Invalidate(plat::TRUE);
    m_bChanged = 1;
}

void CLineStyleEditDlg::OnRemove() {
    EditStyles().Remove(m_Table.GetCurSel());
    m_Table.SetCount(EditStyles().GetCount());
    // Reloads the fields and sets the buttons again, since the row now selected may not be a
    // custom style.
    SetItem();
    m_bChanged = 1;
}

void CLineStyleEditDlg::OnTableSelChange(plat::NMHDR*, plat::LRESULT* result) {
    SetItem();
    *result = 0;
}

void CLineStyleEditDlg::OnTableDrag(plat::NMHDR*, plat::LRESULT* result) {
    m_bChanged = 1;
    *result = 0;
}

// A valid pattern is added to the caller's table and its index plus 1000 becomes the result, so
// index 3 returns style 1003. Otherwise the style selected in the list is returned, which is how a
// style without dash lengths can be chosen.
void CLineStyleEditDlg::OnOK() {
    LINEITEM item;
    if (GetItem(item, true)) {
        const int index = m_pTable->Add(item, false);
        if (index == -1)
            return;
        m_nStyle = index + 1000;
    } else {
        m_nStyle = m_Table.GetStyle();
    }
    DoSaveChanges();
    EndDialog(plat::IDOK);
}

void CLineStyleEditDlg::OnCancel() {
    DoSaveChanges();
    EndDialog(plat::IDCANCEL);
}

void CLineStyleEditDlg::DoSaveChanges() {
    if (m_bChanged && AskPermanent("Make line table changes permanent?"))
        EditStyles().Export(nullptr);
}

void CLineStyleEditDlg::OnSysCommand(plat::UINT id, plat::LPARAM lParam) {
    if ((id & 0xFFF0) == plat::SC_CONTEXTHELP)
        InvokeHelp(*this, kLineStyleEditTemplate);
    plat::CDialog::OnSysCommand(id, lParam);
}

// ---- the colour selection dialog ----

BEGIN_MESSAGE_MAP(CColorSelectDlg, plat::CDialog)
ON_NOTIFY(kAttribChanged, kCsButton, &CColorSelectDlg::OnColorChanged)
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CColorSelectDlg::CColorSelectDlg(int templateId, plat::CWnd* parent)
    : plat::CDialog(templateId == -1 ? kColorSelectTemplate : unsigned(templateId), parent),
      m_nTemplate(templateId == -1 ? kColorSelectTemplate : unsigned(templateId)) {}

// A template passed to the constructor in place of the default must also contain a control with
// the id kCsButton.
void CColorSelectDlg::DoDataExchange(plat::CDataExchange* pDX) {
    plat::DDX_Control(pDX, kCsButton, m_Button);
    plat::CDialog::DoDataExchange(pDX);
}

plat::BOOL CColorSelectDlg::OnInitDialog() {
    const plat::BOOL result = plat::CDialog::OnInitDialog();
    AddContextHelp(*this);
    m_Button.Initialize(m_Color, kColorSelectTemplate);
    // Cleared after the button has its starting colour, so that only later changes count.
    m_bChanged = 0;
    return result;
}

// m_Color follows the button at once, not only on OK. A caller needs the result of DoModal to tell
// whether the choice was accepted.
void CColorSelectDlg::OnColorChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Color = COLORREF(m_Button.GetColor());
    m_bChanged = 1;
    *result = 0;
}

void CColorSelectDlg::OnSysCommand(plat::UINT id, plat::LPARAM lParam) {
    if ((id & 0xFFF0) == plat::SC_CONTEXTHELP)
        InvokeHelp(*this, m_nTemplate);
    plat::CDialog::OnSysCommand(id, lParam);
}

// ---- the editors behind the palettes ----

bool RunColorEditor(COLORREF& colour) {
    CColorEditDlg editor(nullptr);
    editor.m_Color = colour;
    if (editor.DoModal() != plat::IDOK)
        return false;
    colour = editor.m_Color;
    return true;
}

// The editor keeps only a pointer to the table, which is enough because DoModal returns before
// this function does. A cancelled dialog leaves style unchanged.
bool RunLineStyleEditor(int& style, CLineStyleTable& table) {
    CLineStyleEditDlg editor(nullptr);
    editor.m_nStyle = style;
    editor.m_pTable = &table;
    if (editor.DoModal() != plat::IDOK)
        return false;
    style = editor.m_nStyle;
    return true;
}

// The dialogs refer to their templates by id, so this has to run before the first of them is
// created.
void RegisterTableEditorResources(plat::ModuleHandle module) {
    plat::RegisterResources(module, kEditorResources, std::size(kEditorResources));
}

} // namespace hvc
