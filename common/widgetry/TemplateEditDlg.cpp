// The template create/edit dialog: the template is shown by a view that only
// paints and picks a sub-text; every change comes from the buttons, lists
// and spins around it.
#include "TemplateEditDlg.h"

#include <iterator>

#include <drawcore/drawcore.h>
#include <platform/base/Resource.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/DialogTemplate.h>
#include <widgetry/AttribDlgs.h>
#include <widgetry/HvcDC.h>

#include "MathTextInternal.h"
#include "TemplateEditing.h"

#include "LibraryResources.h"

namespace hvc {

using plat::CDialog;

namespace template_edit_dlg {

constexpr unsigned kEditTemplate = 17992;
constexpr unsigned kTestTemplate = 17994;
constexpr int kView = 17990;
constexpr int kAddStringButton = 1006;
constexpr int kAddLineButton = 1020;
constexpr int kFontButton = 1007;
constexpr int kDeleteButton = 1008;
constexpr int kMainSymbolButton = 1009;
constexpr int kTestButton = 1015;
constexpr int kHorzList = 22017;
constexpr int kVertList = 22018;
constexpr int kLineRight = 1011;  // kind 1
constexpr int kLineLeft = 1012;   // kind 0
constexpr int kLineTop = 1016;    // kind 2
constexpr int kLineBottom = 1019; // kind 3
constexpr int kXBuddy = 1013;
constexpr int kYBuddy = 1014;
constexpr int kXSpin = 1017;
constexpr int kYSpin = 1018;
constexpr int kEditZoom = 200;
constexpr int kTestZoom = 150;
// Indexed by position in the vertical list, so the order must match the strings OnInitDialog adds
// to m_VertList. Each entry is a value of bits 2 and 3 of a sub-text's alignment. The fourth
// value, 4, has no entry.
constexpr int kVerticalBits[] = {0, 12, 8}; // top, centre, bottom

// Ties a button's control id to the number stored in a sub-text's ruleSide when that button is
// chosen.
struct LineButton {
    int id;
    int kind;
};
// The position here is also the index into m_LineButtons, which OnInitDialog fills in step with
// this table.
constexpr LineButton kLineButtons[] = {{kLineRight, 1}, {kLineLeft, 0}, {kLineTop, 2}, {kLineBottom, 3}};
// Line kind k is image 6 + k of bitmap 17999.
constexpr int kFirstLineImage = 6;

constexpr uint32_t kChild = plat::WS_CHILD | plat::WS_VISIBLE;
constexpr uint32_t kButton = kChild | plat::WS_TABSTOP | plat::BS_PUSHBUTTON;
// There is no CBS_SORT, so items stay in the order added. The handlers depend on that, because
// they turn the list index straight into alignment bits.
constexpr uint32_t kDropList = kChild | plat::WS_TABSTOP | plat::WS_VSCROLL | plat::CBS_DROPDOWNLIST;
// Push-like auto radio buttons: Windows releases the others in the group when one is pressed. The
// group starts at kLineLeft and is closed by the WS_GROUP on kXBuddy, so the four must stay
// together in kEditControls. They start disabled until RefreshSelection finds a line selected.
constexpr uint32_t kLineRadio =
    kChild | plat::WS_TABSTOP | plat::WS_DISABLED | plat::BS_AUTORADIOBUTTON | plat::BS_PUSHLIKE;
constexpr uint32_t kBuddy = kChild | plat::SS_CENTER | plat::SS_SUNKEN;
// UDS_AUTOBUDDY takes the control created just before the spin as its buddy, and UDS_SETBUDDYINT
// writes the position into it. Each spin must therefore directly follow its static in
// kEditControls.
constexpr uint32_t kSpin = kChild | plat::UDS_AUTOBUDDY | plat::UDS_SETBUDDYINT | plat::UDS_ARROWKEYS;

// The line buttons show where the line runs from: the left, the right, the
// top or the bottom of the box.
const plat::DialogControl kEditControls[] = {
    {"HV_MTEditCtrl", "", kView, kChild | plat::WS_BORDER, 7, 7, 170, 120},
    {"BUTTON", "添加字符串", kAddStringButton, kButton, 185, 7, 62, 14},
    {"BUTTON", "添加线条", kAddLineButton, kButton, 185, 24, 62, 14},
    {"BUTTON", "字体...", kFontButton, kButton | plat::WS_DISABLED, 185, 41, 62, 14},
    {"BUTTON", "删除", kDeleteButton, kButton | plat::WS_DISABLED, 185, 58, 62, 14},
    {"BUTTON", "主符号...", kMainSymbolButton, kButton, 185, 75, 62, 14},
    {"BUTTON", "测试", kTestButton, kButton, 185, 92, 62, 14},
    {"BUTTON", "字符串排列", -1, kChild | plat::BS_GROUPBOX, 7, 132, 118, 46},
    {"STATIC", "水平:", -1, kChild | plat::SS_LEFT, 13, 146, 30, 8},
    {"COMBOBOX", "", kHorzList, kDropList | plat::WS_DISABLED, 45, 144, 74, 60},
    {"STATIC", "垂直:", -1, kChild | plat::SS_LEFT, 13, 162, 30, 8},
    {"COMBOBOX", "", kVertList, kDropList | plat::WS_DISABLED, 45, 160, 74, 60},
    {"BUTTON", "线条排列", -1, kChild | plat::BS_GROUPBOX, 131, 132, 116, 46},
    {"BUTTON", "左", kLineLeft, kLineRadio | plat::WS_GROUP, 137, 146, 24, 24},
    {"BUTTON", "右", kLineRight, kLineRadio, 164, 146, 24, 24},
    {"BUTTON", "上", kLineTop, kLineRadio, 191, 146, 24, 24},
    {"BUTTON", "下", kLineBottom, kLineRadio, 218, 146, 24, 24},
    {"STATIC", "0", kXBuddy, kBuddy | plat::WS_GROUP, 7, 186, 30, 12},
    {"msctls_updown32", "", kXSpin, kSpin | plat::UDS_HORZ, 38, 186, 20, 12},
    {"STATIC", "0", kYBuddy, kBuddy, 66, 186, 30, 12},
    {"msctls_updown32", "", kYSpin, kSpin, 97, 186, 11, 12},
    {"BUTTON", "确认", plat::IDOK, kChild | plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 131, 186, 56, 14},
    {"BUTTON", "取消", plat::IDCANCEL, kButton, 191, 186, 56, 14},
};
const plat::DialogResource kEditDialog{plat::kDialogResourceSignature,
                                       plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU |
                                           plat::DS_MODALFRAME | plat::DS_SETFONT,
                                       0,
                                       0,
                                       254,
                                       207,
                                       "创建/编辑模板",
                                       "宋体",
                                       9,
                                       kEditControls,
                                       std::size(kEditControls)};

// The view here is a tab stop, unlike the one in the edit dialog, so it can be reached from the
// keyboard.
const plat::DialogControl kTestControls[] = {
    {"HV_MTEditCtrl", "", kView, kChild | plat::WS_BORDER | plat::WS_TABSTOP, 7, 7, 200, 110},
    {"BUTTON", "关闭", plat::IDOK, kChild | plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 157, 123, 50, 14},
};
const plat::DialogResource kTestDialog{plat::kDialogResourceSignature,
                                       plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU |
                                           plat::DS_MODALFRAME | plat::DS_SETFONT,
                                       0,
                                       0,
                                       214,
                                       144,
                                       "测试模板",
                                       "宋体",
                                       9,
                                       kTestControls,
                                       std::size(kTestControls)};

const plat::ResourceEntry kResources[] = {plat::DialogResourceEntry(kEditTemplate, kEditDialog),
                                          plat::DialogResourceEntry(kTestTemplate, kTestDialog)};

// The order of the items fixes their indexes, which the selection handlers read back as alignment
// values.
void AddItems(plat::CComboBox& list, std::initializer_list<const char*> items) {
    for (const char* item : items)
        list.AddString(item);
}

// Turns alignment bits into a vertical list index. Alignment 9 gives 9 & 12 = 8, which is index 2;
// alignment 6 gives 4, which matches no entry and returns -1.
int VerticalIndex(int alignment) {
    for (int i = 0; i < 3; ++i)
        if ((alignment & 12) == kVerticalBits[i])
            return i;
    return -1;
}

} // namespace template_edit_dlg
using namespace template_edit_dlg;

// ---- the view ----

BEGIN_MESSAGE_MAP(CTemplateViewCtrl, plat::CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CTemplateViewCtrl::Layout() {
    // Measures the template, centres it in the client area and then places its parts. The order
    // matters: centring needs the size from CalcBounds, and CalcPositions needs the anchor read
    // after the position is set.
    CMTXArray* t = GetMainMTText();
    if (t == nullptr)
        return;
    plat::CClientDC client(this);
    HvcDeviceDC dc(client.GetSafeHdc(), IMAGDC_WINDOW, 0, 0);
    t->CalcBounds(dc, -1, -1);
    plat::CRect area;
    GetClientRect(&area);
    // The client area is in pixels while the template's size is in logical units, so it is
    // converted before the two are subtracted.
    const plat::CRect logical = DevRectToLogRect(area, nullptr);
    // With a logical width of 400 and a template 100 wide, x becomes 150. A template wider than
    // the view gets a negative x and overhangs both sides equally.
    SetPosition({(logical.Width() - t->Width()) / 2, (logical.Height() - t->Height()) / 2});
    t->CalcPositions(dc, GetTextAnchorPos(nullptr), true);
}

void CTemplateViewCtrl::OnPaint() {
    // Constructed before the null check, because it validates the update region. Returning without
    // it would make Windows send WM_PAINT again and again.
    plat::CPaintDC paint(this);
    // A static setting rather than one of this view's template, so it is put back on each paint.
    CMTXArray::SetEditMode(true);
    if (GetMainMTText() == nullptr)
        return;
    Layout();
    PrepareDC(paint);
    plat::CRect area;
    GetClientRect(&area);
    // PrepareDC has already set up the mapping, so the fill rectangle must be in logical units
    // too.
    paint.DPtoLP(&area);
    // Covers the whole background itself, which lets callers use Invalidate(FALSE) and avoid a
    // separate erase that would flicker.
    paint.FillSolidRect(&area, plat::GetSysColor(plat::COLOR_WINDOW));
    DrawMathText(paint);
    CMTXArray* current = GetMTText();
    // The main text being current means that no sub-text is picked, so no box is drawn.
    // SelectedSubText applies the same test.
    if (current != nullptr && current != GetMainMTText()) {
        plat::CRect box = current->GetRectFromAnchor(current->GetAnchorPt(), nullptr, true);
        box.InflateRect(2, 2);
        // DrawFocusRect works by XOR, so a second call over the same pixels would remove the box.
        // The fill above clears the old one first.
        paint.DrawFocusRect(&box);
    }
}

void CTemplateViewCtrl::OnLButtonDown(plat::UINT, plat::CPoint point) {
    CMTXArray* main = GetMainMTText();
    if (main == nullptr)
        return;
    // Brings the positions up to date before the hit test compares the click with them.
    Layout();
    plat::CClientDC client(this);
    PrepareDC(client);
    int index = 0;
    CMTXArray* hit =
        main->HitTest(point, GetTextAnchorPos(nullptr), plat::CSize(0, 0), index, &client, nullptr);
    // A click that hits nothing selects the main text, which is how the user clears the selection.
    SetMTText(hit != nullptr ? hit : main);
    Invalidate(plat::FALSE);
    // Sent after the selection has changed, because the dialog's OnViewChanged reads the new
    // selection back from the view.
    SendNotification(MTN_ATTRCHANGED);
}

// ---- the create/edit dialog ----

BEGIN_MESSAGE_MAP(CTemplateEditDlg, CDialog)
ON_BN_CLICKED(kAddStringButton, &ThisClass::OnAddString)
ON_BN_CLICKED(kAddLineButton, &ThisClass::OnAddLine)
ON_BN_CLICKED(kFontButton, &ThisClass::OnFont)
ON_BN_CLICKED(kDeleteButton, &ThisClass::OnDelete)
ON_BN_CLICKED(kMainSymbolButton, &ThisClass::OnMainSymbol)
ON_BN_CLICKED(kTestButton, &ThisClass::OnTest)
ON_CONTROL_RANGE(plat::BN_CLICKED, kLineRight, kLineBottom, &ThisClass::OnLineKind)
ON_CBN_SELCHANGE(kHorzList, &ThisClass::OnSelchangeHorz)
ON_CBN_SELCHANGE(kVertList, &ThisClass::OnSelchangeVert)
ON_NOTIFY(plat::UDN_DELTAPOS, kXSpin, &ThisClass::OnDeltaposX)
ON_NOTIFY(plat::UDN_DELTAPOS, kYSpin, &ThisClass::OnDeltaposY)
ON_NOTIFY(MTN_ATTRCHANGED, kView, &ThisClass::OnViewChanged)
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CTemplateEditDlg::CTemplateEditDlg(plat::CWnd* pParent) : CDialog(kEditTemplate, pParent) {}

CTemplateEditDlg::~CTemplateEditDlg() = default;

// Binds the members to their controls. This runs inside CDialog::OnInitDialog, so the members have
// no window before that call returns.
void CTemplateEditDlg::DoDataExchange(plat::CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    plat::DDX_Control(pDX, kHorzList, m_HorzList);
    plat::DDX_Control(pDX, kVertList, m_VertList);
    plat::DDX_Control(pDX, kXSpin, m_XSpin);
    plat::DDX_Control(pDX, kYSpin, m_YSpin);
    plat::DDX_Control(pDX, kFontButton, m_FontButton);
    plat::DDX_Control(pDX, kDeleteButton, m_DeleteButton);
    plat::DDX_Control(pDX, kView, m_View);
}

plat::BOOL CTemplateEditDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Adds the question mark button to the caption, the source of the SC_CONTEXTHELP command
    // handled in OnSysCommand.
    ModifyStyleEx(0, plat::WS_EX_CONTEXTHELP);
    AddItems(m_HorzList, {"左齐", "居中", "右齐"});
    AddItems(m_VertList, {"上齐", "居中", "下齐"});
    for (size_t i = 0; i < std::size(kLineButtons); ++i)
        m_LineButtons[i].Attach(this, kLineButtons[i].id, kTemplateToolBitmap,
                                kFirstLineImage + kLineButtons[i].kind);
    // Must come before the view receives the template. OnOK calls the matching EndEditing;
    // cancelling does not, so m_Template is then left in its editing form.
    templ::BeginEditing(m_Template);
    // Element 0 supplies the view's starting font and height, so the template must not be empty at
    // this point.
    FONTITEM font = m_Template[0].fontItem;
    FONTBUNDLE bundle{0, 0, m_Template[0].height, 0, 0};
    // The view has to work on m_Template itself rather than a copy: handlers change the sub-texts
    // it returns, and OnDelete finds one in m_Template by address.
    m_View.Initialize(font, bundle, m_Template, "Symbol");
    m_View.SetZoom(kEditZoom, false);
    m_XSpin.SetRange32(-templ::kOffsetLimit, templ::kOffsetLimit);
    // Reversed, so that the up arrow raises the sub-text (lowers y).
    m_YSpin.SetRange32(templ::kOffsetLimit, -templ::kOffsetLimit);
    RefreshSelection();
    return plat::TRUE;
}

// Returns null both when nothing is current and when the main text is. Handlers take null to mean
// there is nothing to change.
CMTXArray* CTemplateEditDlg::SelectedSubText() {
    CMTXArray* current = m_View.GetMTText();
    return current != nullptr && current != m_View.GetMainMTText() ? current : nullptr;
}

// Disables the selection-dependent controls first, then enables those that fit: none without a
// sub-text, the lists and font button for a string, the line buttons for a line. Delete and the
// spins serve both kinds. Call it after each change of selection.
void CTemplateEditDlg::RefreshSelection() {
    for (const LineButton& b : kLineButtons) {
        CheckDlgButton(b.id, 0);
        GetDlgItem(b.id)->EnableWindow(plat::FALSE);
    }
    m_HorzList.EnableWindow(plat::FALSE);
    m_VertList.EnableWindow(plat::FALSE);
    CMTXArray* sub = SelectedSubText();
    m_DeleteButton.EnableWindow(sub != nullptr);
    m_XSpin.EnableWindow(sub != nullptr);
    m_YSpin.EnableWindow(sub != nullptr);
    m_FontButton.EnableWindow(plat::FALSE);
    if (sub == nullptr)
        return;
    // The spins hold integers, so a fraction in the offset is dropped here. An offset of 2.5 shows
    // as 2, and the next step of +1 stores 3, not 3.5.
    m_XSpin.SetPos32(mtx::TruncInt(sub->offset.x));
    m_YSpin.SetPos32(mtx::TruncInt(sub->offset.y));
    if (sub->ruleSide == MTX_RULE_NONE) {
        m_HorzList.EnableWindow(plat::TRUE);
        m_VertList.EnableWindow(plat::TRUE);
        m_FontButton.EnableWindow(plat::TRUE);
        // The low two bits are the list index: 0 left, 1 centre, 2 right. A value of 3 is past the
        // last item, and the combo box then clears its selection.
        m_HorzList.SetCurSel(sub->alignment & 3);
        // A vertical anchor the list does not offer keeps its selection.
        const int vertical = VerticalIndex(sub->alignment);
        if (vertical >= 0)
            m_VertList.SetCurSel(vertical);
        return;
    }
    for (const LineButton& b : kLineButtons) {
        GetDlgItem(b.id)->EnableWindow(plat::TRUE);
        if (b.kind == sub->ruleSide)
            CheckDlgButton(b.id, 1);
    }
}

// For changes that affect size or position. Layout runs at once, so code that follows sees current
// positions without waiting for the paint.
void CTemplateEditDlg::Relayout() {
    m_View.Layout();
    m_View.Invalidate(plat::FALSE);
}

void CTemplateEditDlg::OnViewChanged(plat::NMHDR*, plat::LRESULT* pResult) {
    RefreshSelection();
    *pResult = 0;
}

// The mapped id range 1011 to 1019 also spans the test button, 1015, but that has its own entry
// earlier in the map. An id missing from kLineButtons would change nothing.
void CTemplateEditDlg::OnLineKind(plat::UINT id) {
    CMTXArray* sub = SelectedSubText();
    if (sub == nullptr)
        return;
    for (const LineButton& b : kLineButtons)
        if (b.id == int(id))
            sub->ruleSide = b.kind;
    // OnPaint lays the template out again before drawing, so invalidating is enough.
    m_View.Invalidate(plat::FALSE);
}

void CTemplateEditDlg::OnSelchangeHorz() {
    CMTXArray* sub = SelectedSubText();
    const int index = m_HorzList.GetCurSel();
    if (sub == nullptr || index < 0)
        return;
    // Replaces bits 0 and 1 and keeps the rest. Alignment 9 with index 2 becomes 8 | 2 = 10, so
    // the vertical part survives.
    sub->alignment = (sub->alignment & ~3) | index;
    Relayout();
}

void CTemplateEditDlg::OnSelchangeVert() {
    CMTXArray* sub = SelectedSubText();
    const int index = m_VertList.GetCurSel();
    // The upper check keeps the index inside kVerticalBits; a negative one means the list has no
    // selection.
    if (sub == nullptr || index < 0 || index > 2)
        return;
    // The index is translated through the table, not stored directly. Alignment 9 with index 1
    // becomes 1 | 12 = 13, centred both ways.
    sub->alignment = (sub->alignment & ~12) | kVerticalBits[index];
    Relayout();
}

// Shared by both spins. The zero result lets the control go on and make the move itself, which
// keeps its number in step with the offset.
void CTemplateEditDlg::SpinOffset(plat::NMHDR* pNMHDR, plat::LRESULT* pResult, bool vertical) {
    *pResult = 0;
    CMTXArray* sub = SelectedSubText();
    if (sub == nullptr)
        return;
    const auto* step = reinterpret_cast<plat::NMUPDOWN*>(pNMHDR);
    // UDN_DELTAPOS arrives before the position changes, so the new value is the old position plus
    // the step. At the end of the range that sum can go one step too far, hence LimitOffset. On
    // the reversed vertical spin, the up arrow at 5 sends -1 and gives 4.
    const double value = templ::LimitOffset(double(step->iPos) + double(step->iDelta));
    (vertical ? sub->offset.y : sub->offset.x) = value;
    Relayout();
}

void CTemplateEditDlg::OnDeltaposX(plat::NMHDR* pNMHDR, plat::LRESULT* pResult) {
    SpinOffset(pNMHDR, pResult, false);
}

void CTemplateEditDlg::OnDeltaposY(plat::NMHDR* pNMHDR, plat::LRESULT* pResult) {
    SpinOffset(pNMHDR, pResult, true);
}

void CTemplateEditDlg::OnAddString() {
    // A null result means nothing was added, and the current selection then stays as it was.
    if (CMTXArray* sub = templ::AddString(m_Template)) {
        Relayout();
        m_View.SetMTText(sub);
    }
    // Selecting from code does not go through OnLButtonDown, which sends the notification, so the
    // controls are refreshed directly.
    RefreshSelection();
    m_View.Invalidate(plat::FALSE);
}

void CTemplateEditDlg::OnAddLine() {
    if (CMTXArray* sub = templ::AddLine(m_Template)) {
        Relayout();
        m_View.SetMTText(sub);
    }
    RefreshSelection();
    // Relayout ran before the new line was selected; this repaint is for the focus box around it.
    m_View.Invalidate(plat::FALSE);
}

void CTemplateEditDlg::OnFont() {
    CMTXArray* sub = SelectedSubText();
    // The code below treats the first element as the font carrier and the last as the placeholder,
    // so it needs at least two.
    if (sub == nullptr || sub->GetSize() < 2)
        return;
    CFontAttribDlg dlg(-1, this);
    dlg.m_FontItem = (*sub)[0].fontItem;
    dlg.m_FontBundle.height = (*sub)[0].height;
    dlg.m_nAlignOptions = 0;
    dlg.m_bShowColor = 0;
    dlg.m_bEnableUnderline = 0;
    dlg.m_bEnableStrikeOut = 0;
    if (dlg.DoModal() != plat::IDOK)
        return;
    (*sub)[0].fontItem = dlg.m_FontItem;
    (*sub)[0].height = dlg.m_FontBundle.height;
    // The placeholder takes the new attributes and height but keeps its own face, so the whole
    // fontItem is not copied.
    CMTXElement& placeholder = (*sub)[sub->GetSize() - 1];
    placeholder.fontItem.attributes = dlg.m_FontItem.attributes;
    placeholder.height = dlg.m_FontBundle.height;
    Relayout();
}

void CTemplateEditDlg::OnDelete() {
    CMTXArray* sub = SelectedSubText();
    CMTXElement* main = templ::MainSymbol(m_Template);
    // Moves the selection to the main text before the removal, so the view is not left pointing at
    // a deleted sub-text. The local sub still holds the address to look for.
    m_View.SetMTText(m_View.GetMainMTText());
    if (sub != nullptr && main != nullptr)
        for (plat::INT_PTR i = 0; i < main->subTexts.GetSize(); ++i)
            if (&main->subTexts[i] == sub) {
                main->subTexts.RemoveAt(i);
                // RemoveAt shifts the later entries and makes sub stale, so the search must not
                // continue.
                break;
            }
    RefreshSelection();
    Relayout();
}

void CTemplateEditDlg::OnMainSymbol() {
    CMTXElement* main = templ::MainSymbol(m_Template);
    if (main == nullptr)
        return;
    CMarkerAttribDlg dlg(-1, this);
    dlg.m_FontItem = main->fontItem;
    // The dialog counts symbols from character code 32. Code 65 goes in as 33, and adding 32 after
    // OK restores 65.
    dlg.m_Marker = MARKERBUNDLE{0, int16_t(main->code - 32), 0, 0, 0};
    dlg.m_bShowSize = 0;
    dlg.m_bShowColor = 0;
    dlg.m_bDefaultEntry = 0;
    if (dlg.DoModal() != plat::IDOK)
        return;
    main->code = dlg.m_Marker.symbol + 32;
    main->fontItem = dlg.m_FontItem;
    Relayout();
}

void CTemplateEditDlg::OnTest() {
    CTemplateTestDlg test(this);
    // The test dialog gets its own copy, so what is typed there does not reach the template being
    // edited. It must be assigned before DoModal, whose OnInitDialog hands it to the control.
    test.m_Template = templ::TestCopy(m_Template);
    test.DoModal();
    // The mode is shared by all CMTXArray objects, so it is set again after another control has
    // been in use.
    CMTXArray::SetEditMode(true);
}

void CTemplateEditDlg::OnOK() {
    // Needs the view's window, so this work has to finish before CDialog::OnOK closes the dialog.
    // The inner block also ends the HvcDeviceDC before that call.
    plat::CClientDC client(&m_View);
    {
        HvcDeviceDC dc(client.GetSafeHdc(), IMAGDC_WINDOW, 0, 0);
        // Drops a selected sub-text first, so the view does not refer to it while EndEditing works
        // on the template.
        m_View.SetMTText(m_View.GetMainMTText());
        templ::EndEditing(m_Template, dc);
    }
    CDialog::OnOK();
}

void CTemplateEditDlg::OnSysCommand(plat::UINT nID, plat::LPARAM lParam) {
    // Windows uses the low four bits of the command id internally, so they are masked off before
    // comparing.
    if ((nID & 0xFFF0) == plat::SC_CONTEXTHELP) {
        constexpr plat::DWORD_PTR kResourceHelpBase = 0x20000;
        constexpr plat::UINT kHelpContext = 0x0001;
        // The help context is the base plus the dialog's id: 131072 + 17992 = 149064. The command
        // still goes on to the base class afterwards.
        WinHelp(kResourceHelpBase + kEditTemplate, kHelpContext);
    }
    CDialog::OnSysCommand(nID, lParam);
}

// ---- the test dialog ----

CTemplateTestDlg::CTemplateTestDlg(plat::CWnd* pParent) : CDialog(kTestTemplate, pParent) {}

CTemplateTestDlg::~CTemplateTestDlg() = default;

void CTemplateTestDlg::DoDataExchange(plat::CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    plat::DDX_Control(pDX, kView, m_Edit);
}

plat::BOOL CTemplateTestDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Typing starts in Arial at the leading height, independent of the fonts in the template under
    // test.
    FONTITEM font = templ::ListedFace("Arial");
    FONTBUNDLE bundle{0, 0, templ::kLeadingHeight, 0, 0};
    m_Edit.Initialize(font, bundle, m_Template, "Symbol");
    m_Edit.SetZoom(kTestZoom, false);
    return plat::TRUE;
}

// ---- a new template's main symbol ----

bool PickTemplateSymbol(plat::CWnd* parent, FONTITEM& face, int& index) {
    // Lets the user choose a symbol, starting from the first one in the Symbol face. On cancel it
    // returns false and leaves face and index untouched.
    CMarkerAttribDlg dlg(-1, parent);
    dlg.m_FontItem = templ::ListedFace("Symbol");
    dlg.m_Marker = MARKERBUNDLE{0, 0, 0, 0, 0};
    dlg.m_bShowSize = 0;
    dlg.m_bShowColor = 0;
    dlg.m_bDefaultEntry = 0;
    if (dlg.DoModal() != plat::IDOK)
        return false;
    face = dlg.m_FontItem;
    // This is the dialog's symbol index, not a character code; OnMainSymbol adds 32 to get the
    // code.
    index = dlg.m_Marker.symbol;
    return true;
}

// Registers both dialog templates for the module. The dialogs refer to them by number alone, so
// this has to run before either is opened.
void RegisterTemplateEditDlgResources(plat::ModuleHandle module) {
    plat::RegisterResources(module, template_edit_dlg::kResources, std::size(template_edit_dlg::kResources));
}

} // namespace hvc
