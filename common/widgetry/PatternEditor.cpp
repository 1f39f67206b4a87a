// The pattern editor sheet and its bitmap and vector pages.
#include <widgetry/PatternEditor.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include <platform/base/MessageBox.h>
#include <platform/base/Resource.h>
#include <platform/gdi/Gdi.h>
#include <platform/mfc/AfxApp.h>
#include <platform/ui/Controls.h>
#include <platform/ui/DialogTemplate.h>
#include <platform/ui/Input.h>
#include <platform/ui/Window.h>
#include <toolbase/BitEdit.h>
#include <widgetry/Bundles.h>
#include <widgetry/HvcDC.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/widgetry.h>

#include "DialogSupport.h"
#include "EditorHooks.h"
#include "TabCtlUtil.h"

#include "LibraryResources.h"

namespace hvc {

// The run-time class records name their bases unqualified.
using plat::CPropertyPage;
using plat::CPropertySheet;

namespace {

using namespace dialog;

// The ids from kPeTable to kPeSample are used on both pages, which lets the base class handle them
// in one message map. Two ranges depend on the numbering: kPeVectorName to kPeBitmapName (22040 to
// 22042) for the name boxes, and kToolUndo to kToolSelect (22035 to 22039) for the tool tips. Keep
// the ends of these ranges in order when renumbering.
enum : int {
    kPeTable = 1036,
    kPeAdd = 1037,
    kPeReplace = 1038,
    kPeDelete = 1039,
    kPeBits = 1040,
    kPeSample = 1041,
    kPeTypeLabel = 22041,
    kPeNameLabel = 22043,
    kPeBitmapName = 22042,
    kPeVectorName = 22040,
    kPeCanvas = 22038,
    kPePosition = 22044,
    kToolUndo = 22035,
    kToolClear = 22036,
    kToolDelete = 22037,
    kToolSelect = 22039,
};

// Counts characters without the terminator and limits what the user can type, not what SetNameText
// puts in.
constexpr int kPatternNameLimit = 29;
constexpr const char* kSheetUnit = "PatternEditSheet";
constexpr uint32_t kNameCombo = kChild | plat::WS_TABSTOP | plat::WS_VSCROLL | plat::CBS_DROPDOWN;
constexpr uint32_t kSunkenLabel = kLabel | plat::SS_SUNKEN;
constexpr uint32_t kPeTableStyle = kChild | plat::WS_TABSTOP | plat::WS_BORDER | plat::WS_VSCROLL;

const plat::DialogControl kBitmapPageControls[] = {
    {"STATIC", "名称(&N):", -1, kLabel, 7, 7, 32, 8},
    {"COMBOBOX", "", kPeBitmapName, kNameCombo, 40, 5, 110, 80},
    {"HV_BitEdit", "", kPeBits, kChild | plat::WS_TABSTOP | plat::WS_BORDER, 7, 24, 80, 60},
    {"BUTTON", "范例", -1, kGroup, 94, 22, 56, 40},
    {"BUTTON", "", kPeSample, kSample | plat::WS_BORDER, 100, 34, 44, 22},
    {"BUTTON", "添加到列表(&A)>>", kPeAdd, kButton, 94, 68, 70, 14},
    {"BUTTON", "替换(&R)  >>", kPeReplace, kButton, 94, 86, 70, 14},
    {"BUTTON", "从列表删除(&F)", kPeDelete, kButton, 94, 104, 70, 14},
    {"STATIC", "", kPeNameLabel, kSunkenLabel, 170, 5, 90, 10},
    {"STATIC", "", kPeTypeLabel, kSunkenLabel, 170, 17, 90, 10},
    {"HV_TableCtl", "", kPeTable, kPeTableStyle, 170, 30, 90, 80},
    {"STATIC", "(拖动项目重新排列)", -1, kLabel, 170, 113, 90, 8},
};
// Same layout as the bitmap page, but the canvas starts at y = 38 instead of 24. The gap above it
// is where MakeToolbar puts the tool buttons, which are not part of the template.
const plat::DialogControl kVectorPageControls[] = {
    {"STATIC", "名称(&N):", -1, kLabel, 7, 7, 32, 8},
    {"COMBOBOX", "", kPeVectorName, kNameCombo, 40, 5, 110, 80},
    {kVectorEditClass, "", kPeCanvas, kChild | plat::WS_TABSTOP | plat::WS_BORDER, 7, 38, 80, 60},
    {"STATIC", "x=0.000\",y=0.000\"", kPePosition, kLabel, 7, 101, 84, 8},
    {"BUTTON", "范例", -1, kGroup, 94, 22, 56, 40},
    {"BUTTON", "", kPeSample, kSample | plat::WS_BORDER, 100, 34, 44, 22},
    {"BUTTON", "添加到列表(&A)>>", kPeAdd, kButton, 94, 68, 70, 14},
    {"BUTTON", "替换(&R)  >>", kPeReplace, kButton, 94, 86, 70, 14},
    {"BUTTON", "从列表删除(&F)", kPeDelete, kButton, 94, 104, 70, 14},
    {"STATIC", "", kPeNameLabel, kSunkenLabel, 170, 5, 90, 10},
    {"STATIC", "", kPeTypeLabel, kSunkenLabel, 170, 17, 90, 10},
    {"HV_TableCtl", "", kPeTable, kPeTableStyle, 170, 30, 90, 80},
    {"STATIC", "(拖动项目重新排列)", -1, kLabel, 170, 113, 90, 8},
};
const plat::DialogResource kBitmapPage = {plat::kDialogResourceSignature,
                                          kPageStyle,
                                          0,
                                          0,
                                          266,
                                          132,
                                          "位图图案",
                                          kFace,
                                          kPointSize,
                                          kBitmapPageControls,
                                          std::size(kBitmapPageControls)};
const plat::DialogResource kVectorPage = {plat::kDialogResourceSignature,
                                          kPageStyle,
                                          0,
                                          0,
                                          266,
                                          132,
                                          "矢量图案",
                                          kFace,
                                          kPointSize,
                                          kVectorPageControls,
                                          std::size(kVectorPageControls)};
const plat::ResourceEntry kPatternEditorResources[] = {
    plat::DialogResourceEntry(kBitmapPageTemplate, kBitmapPage),
    plat::DialogResourceEntry(kVectorPageTemplate, kVectorPage),
};

// Adding, deleting and replacing work on this global table. The sheet's m_pTable is the one given
// to RunPatternEditor; the lists are set up with it and OnApply adds the chosen pattern to it.
CFillPatternTable& SheetPatterns() {
    return Globals().fillPatternTable;
}

// The four 16 x 15 pictures of the vector page's tools: an arrow (select),
// an empty frame (clear), a cross (delete) and a hooked arrow (undo).
plat::HBITMAP MakeToolImages() {
    // The strip is made compatible with the screen, not with the memory DC: a new memory DC holds
    // a monochrome bitmap, and a strip made from it would be monochrome too.
    plat::HDC screen = plat::GetDC(nullptr);
    plat::HBITMAP strip = plat::CreateCompatibleBitmap(screen, 64, 15);
    plat::HDC dc = plat::CreateCompatibleDC(screen);
    plat::ReleaseDC(nullptr, screen);
    plat::HGDIOBJ oldBitmap = plat::SelectObject(dc, strip);
    RECT all{0, 0, 64, 15};
    // The button face colour as background lets the pictures blend into the toolbar.
    plat::FillRect(dc, &all, plat::GetSysColorBrush(plat::COLOR_BTNFACE));
    plat::HPEN pen = plat::CreatePen(plat::PS_SOLID, 1, 0);
    plat::HGDIOBJ oldPen = plat::SelectObject(dc, pen);
    auto line = [&](int x0, int y0, int x1, int y1) {
        plat::MoveToEx(dc, x0, y0, nullptr);
        plat::LineTo(dc, x1, y1);
    };
    // LineTo leaves out the end point, so row i gets i + 1 pixels: one at i = 0 and seven, x = 4
    // to 10, at i = 6.
    for (int i = 0; i < 7; ++i) // select: a filled arrow head and its tail
        line(4, 2 + i, 4 + i + 1, 2 + i);
    // Two lines side by side give a tail two pixels thick.
    line(7, 8, 10, 13);
    line(8, 8, 11, 13);
    // Each picture is shifted by its cell, here 16. Right and bottom are exclusive, so the frame
    // is 10 pixels wide and 9 high.
    const RECT frame{16 + 3, 3, 16 + 13, 12}; // clear
    plat::FrameRect(dc, &frame, static_cast<plat::HBRUSH>(plat::GetStockObject(plat::BLACK_BRUSH)));
    // Each diagonal is drawn twice, one pixel apart, to thicken the cross.
    line(32 + 4, 3, 32 + 12, 12); // delete
    line(32 + 12, 3, 32 + 4, 12);
    line(32 + 5, 3, 32 + 13, 12);
    line(32 + 13, 3, 32 + 5, 12);
    line(48 + 4, 5, 48 + 11, 5); // undo: over, down and back
    line(48 + 11, 5, 48 + 12, 6);
    line(48 + 12, 6, 48 + 12, 10);
    line(48 + 12, 10, 48 + 7, 10);
    line(48 + 4, 5, 48 + 7, 2);
    line(48 + 4, 5, 48 + 7, 8);
    // The pen must be out of the DC before it is deleted, and the strip must be out before it can
    // be used elsewhere. The caller owns the returned bitmap and deletes it.
    plat::SelectObject(dc, oldPen);
    plat::DeleteObject(pen);
    plat::SelectObject(dc, oldBitmap);
    plat::DeleteDC(dc);
    return strip;
}

} // namespace

// ---- the sheet ----

IMPLEMENT_DYNAMIC(CPatternEditSheet, CPropertySheet)

BEGIN_MESSAGE_MAP(CPatternEditSheet, plat::CPropertySheet)
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CPatternEditSheet::CPatternEditSheet(plat::CWnd* parent)
    : plat::CPropertySheet(kPatternSheetCaption, parent) {
    // Without an Apply button the pages still get OnApply, since OK sends the apply notice to each
    // page that has been created.
    m_psh.dwFlags |= plat::PSH_NOAPPLYNOW;
    m_psh.dwFlags &= ~plat::PSH_HASHELP;
    // The order gives the page index: 0 is the bitmap page and 1 the vector page, which is what
    // the page argument of RunPatternEditor selects.
    AddPage(&m_BitmapPage);
    AddPage(&m_VectorPage);
}

plat::BOOL CPatternEditSheet::OnInitDialog() {
    const plat::BOOL result = plat::CPropertySheet::OnInitDialog();
    // Puts the question mark button in the title bar; pressing it arrives in OnSysCommand as
    // SC_CONTEXTHELP.
    ModifyStyleEx(0, plat::WS_EX_CONTEXTHELP);
    return result;
}

// Windows uses the low four bits of the command itself, so they are masked off before comparing:
// 0xF181 & 0xFFF0 gives 0xF180, the context help command. Returning without the base call keeps
// the sheet out of the question mark cursor mode.
void CPatternEditSheet::OnSysCommand(plat::UINT id, plat::LPARAM lParam) {
    if ((id & 0xFFF0) == plat::SC_CONTEXTHELP) {
        InvokeHelp(*this, kPatternSheetCaption);
        return;
    }
    plat::CPropertySheet::OnSysCommand(id, lParam);
}

// A list pointer is set in its page's OnInitDialog, and a page is created only when it is first
// shown. Until then its pointer may be null and there is nothing to update.
void CPatternEditSheet::RefreshCounts() {
    if (m_pBitmapList != nullptr && m_pBitmapList->m_hWnd != nullptr)
        m_pBitmapList->SetCount(SheetPatterns().GetCount(PATITEM::PAT_BITMAP_KIND));
    if (m_pVectorList != nullptr && m_pVectorList->m_hWnd != nullptr)
        m_pVectorList->SetCount(SheetPatterns().GetCount(PATITEM::PAT_VECTOR_KIND));
}

// Returns the index of the new entry, or a negative value if the name is taken or the insertion
// fails; the table is then not counted anew. The message box for a duplicate is shown here, so
// callers only need to stop.
int CPatternEditSheet::AddPattern(PATITEM& item, int position) {
    if (SheetPatterns().Find(item, 1 | 4, 0) >= 0) {
        plat::MessageBox(m_hWnd, "Duplicate name.  Please enter a different name.", nullptr, plat::MB_OK);
        return -1;
    }
    const int index = SheetPatterns().Insert(position, item, false);
    if (index >= 0)
        RefreshCounts();
    return index;
}

// The index is not checked here. The page's delete button is enabled only while a bitmap or vector
// pattern is selected.
void CPatternEditSheet::RemovePattern(int index) {
    SheetPatterns().Remove(index);
    RefreshCounts();
}

// Replacing leaves the number of entries alone, so the lists need a redraw but no new count.
void CPatternEditSheet::ReplacePattern(int index, PATITEM& item) {
    SheetPatterns().Replace(index, item);
    for (CFillPatternTabCtl* list : {m_pBitmapList, m_pVectorList})
        if (list != nullptr && list->m_hWnd != nullptr)
            list->Invalidate();
}

// ---- what the pages share ----

IMPLEMENT_DYNAMIC(CPatternEditorPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CPatternEditorPage, plat::CPropertyPage)
ON_NOTIFY(TBLN_SELCHANGE, kPeTable, &CPatternEditorPage::OnTableSelect)
ON_NOTIFY(TBLN_CLICK, kPeTable, &CPatternEditorPage::OnTableSelect)
ON_NOTIFY(TBLN_DRAG, kPeTable, &CPatternEditorPage::OnTableDrag)
ON_CONTROL_RANGE(plat::CBN_SELCHANGE, kPeVectorName, kPeBitmapName, &CPatternEditorPage::OnNameSelectedRange)
ON_CONTROL_RANGE(plat::CBN_EDITCHANGE, kPeVectorName, kPeBitmapName, &CPatternEditorPage::OnNameEditedRange)
ON_BN_CLICKED(kPeAdd, &CPatternEditorPage::OnAdd)
ON_BN_CLICKED(kPeDelete, &CPatternEditorPage::OnDelete)
ON_BN_CLICKED(kPeReplace, &CPatternEditorPage::OnReplace)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CPatternEditorPage::CPatternEditorPage(unsigned templateId, int kind, int nameId)
    : plat::CPropertyPage(templateId), m_nKind(kind), m_nNameID(nameId) {
    m_psp.dwFlags &= ~plat::PSP_HASHELP;
}

// Null if the parent is some other kind of sheet; OnInitDialog tests for that before the page is
// used.
CPatternEditSheet* CPatternEditorPage::Sheet() const {
    return dynamic_cast<CPatternEditSheet*>(GetParentSheet());
}

void CPatternEditorPage::DoDataExchange(plat::CDataExchange* pDX) {
    plat::DDX_Control(pDX, kPeTable, m_Table);
    plat::CPropertyPage::DoDataExchange(pDX);
}

// The base call attaches m_Table through DoDataExchange, so it has to precede Initialize. The
// derived pages call this first and load the selected pattern afterwards, when the list has its
// selection.
plat::BOOL CPatternEditorPage::OnInitDialog() {
    CPatternEditSheet* sheet = Sheet();
    if (sheet == nullptr || sheet->m_pTable == nullptr)
        HVC_INTERNAL(kSheetUnit);
    const plat::BOOL result = plat::CPropertyPage::OnInitDialog();
    SendDlgItemMessage(m_nNameID, plat::CB_LIMITTEXT, kPatternNameLimit);
    (m_nKind == 2 ? sheet->m_pBitmapList : sheet->m_pVectorList) = &m_Table;
    // TBLO_DRAG goes with the TBLN_DRAG notice that OnTableDrag handles.
    m_Table.Initialize(3, 5, kPeNameLabel, kPeTypeLabel, 0, sheet->m_nSelection, *sheet->m_pTable, m_nKind,
                       TBLO_DRAG);
    FillNameList();
    return result;
}

// The global table may have changed while the other page was in front, so the count is set again
// at each activation.
plat::BOOL CPatternEditorPage::OnSetActive() {
    m_Table.SetCount(SheetPatterns().GetCount(m_nKind));
    return plat::CPropertyPage::OnSetActive();
}

plat::CString CPatternEditorPage::NameText() const {
    plat::CString text;
    GetDlgItemText(m_nNameID, text);
    return text;
}

void CPatternEditorPage::SetNameText(const char* name) {
    SetDlgItemText(m_nNameID, name);
}

// Offers only names of this page's own pattern type. It is called after each change to the table;
// CB_ADDSTRING copies the text, so the table's name pointers need not outlive the call.
void CPatternEditorPage::FillNameList() {
    const plat::HWND combo = plat::GetDlgItem(m_hWnd, m_nNameID);
    // Emptying the list keeps the typed text.
    const plat::CString text = NameText();
    plat::SendMessage(combo, plat::CB_RESETCONTENT, 0, 0);
    const CFillPatternTable& table = SheetPatterns();
    for (int i = 0; i < int(table.GetSize()); ++i)
        if (table.GetType(i) == PatternType())
            plat::SendMessage(combo, plat::CB_ADDSTRING, 0, plat::LPARAM(table.GetAt(i).GetNamePtr()));
    SetNameText(text);
}

// The default accepts every pattern, which suits the bitmap page: its eight rows are always
// present. The vector page overrides this.
bool CPatternEditorPage::Usable(const PATITEM&) const {
    return true;
}

// Add needs a name and a usable pattern. Delete needs a selected bitmap or vector entry, so other
// types cannot be removed. Replace needs a usable pattern and a selected entry of this page's
// type. With an empty name BuildPattern is not called at all, and type 0 stands for no valid
// selection.
void CPatternEditorPage::UpdateButtons() {
    const bool named = !NameText().IsEmpty();
    const bool usable = named && Usable(BuildPattern());
    const int selection = m_Table.GetCurSel();
    const int type =
        selection >= 0 && selection < int(SheetPatterns().GetSize()) ? SheetPatterns().GetType(selection) : 0;
    EnableDialogButton(m_hWnd, kPeAdd, usable);
    EnableDialogButton(m_hWnd, kPeDelete, type == PAT_BITMAP || type == PAT_VECTOR);
    EnableDialogButton(m_hWnd, kPeReplace, usable && type == PatternType());
}

// The repaint comes back as OnDrawItem, which calls DrawSample of the page. The sample is thus
// always built from the current controls and no copy has to be kept.
void CPatternEditorPage::InvalidateSample() {
    plat::InvalidateRect(plat::GetDlgItem(m_hWnd, kPeSample), nullptr, plat::TRUE);
}

// Each created page gets OnApply or OnCancel, but only the active one passes this test, so the
// question appears once. The edits are already in the global table; the answer only decides
// whether they are exported.
void CPatternEditorPage::AskSaveChanges() {
    CPatternEditSheet* sheet = Sheet();
    if (sheet == nullptr || !sheet->m_bModified || sheet->GetActivePage() != this)
        return;
    if (plat::AfxMessageBox("Make pattern table changes permanent?",
                            plat::MB_YESNO | plat::MB_ICONQUESTION) == plat::IDYES)
        SheetPatterns().Export(nullptr);
}

// Handles clicks as well as selection changes, so clicking the entry that is already selected
// loads it again over what was being edited.
void CPatternEditorPage::OnTableSelect(plat::NMHDR*, plat::LRESULT* result) {
    LoadSelectedPattern();
    *result = 0;
}

// Nothing is moved here; the new order only marks the table as modified, so that AskSaveChanges
// asks about it.
void CPatternEditorPage::OnTableDrag(plat::NMHDR*, plat::LRESULT* result) {
    if (CPatternEditSheet* sheet = Sheet())
        sheet->m_bModified = true;
    *result = 0;
}

// The range also takes in the other page's name box and the id between the two, so the id is
// compared with this page's own.
void CPatternEditorPage::OnNameSelectedRange(plat::UINT id) {
    if (int(id) != m_nNameID)
        return;
    const plat::HWND combo = plat::GetDlgItem(m_hWnd, m_nNameID);
    // At CBN_SELCHANGE the edit field does not yet show the new choice, so the name is read from
    // the list item and not through NameText.
    const int item = int(plat::SendMessage(combo, plat::CB_GETCURSEL, 0, 0));
    char name[64] = {};
    // The reported length leaves out the terminator, so 63 characters still fit the 64 byte
    // buffer. A longer name is not fetched and stays empty.
    if (item >= 0 &&
        plat::SendMessage(combo, plat::CB_GETLBTEXTLEN, plat::WPARAM(item), 0) < plat::LRESULT(sizeof name))
        plat::SendMessage(combo, plat::CB_GETLBTEXT, plat::WPARAM(item), plat::LPARAM(name));
    // The probe carries only name and type, without data, and serves to find the table entry of
    // that name.
    PATITEM probe(name, short(PatternType()), 0);
    const int index = SheetPatterns().Find(probe, 1 | 4, 0);
    if (index >= 0)
        m_Table.SetCurSel(index);
    OnNameSelectedMore();
}

// The name decides whether Add and Replace are possible, so the buttons follow each keystroke.
void CPatternEditorPage::OnNameEditedRange(plat::UINT id) {
    if (int(id) == m_nNameID)
        UpdateButtons();
}

void CPatternEditorPage::OnAdd() {
    CPatternEditSheet* sheet = Sheet();
    int position = 0;
    // Finds the place after the last entry of the same type, which keeps the types together. With
    // the types bitmap, bitmap, vector, a new bitmap stops at i = 1 and goes to position 2. If
    // there is none of this type, it goes to the front.
    for (int i = int(SheetPatterns().GetSize()) - 1; i >= 0; --i)
        if (SheetPatterns().GetType(i) == PatternType()) {
            position = i + 1;
            break;
        }
    PATITEM item = BuildPattern();
    if (!Usable(item))
        return;
    // A negative index means a duplicate name or a failed insertion. Nothing has been changed
    // then, and the typed name stays for correction.
    const int index = sheet->AddPattern(item, position);
    if (index < 0)
        return;
    // The selection comes before UpdateButtons, which reads it to decide on Delete and Replace.
    m_Table.SetCurSel(index);
    UpdateButtons();
    sheet->m_bModified = true;
    FillNameList();
    SetNameText(item.GetNamePtr());
}

// After the removal the list may stand on another entry, so that one is loaded into the editor.
void CPatternEditorPage::OnDelete() {
    CPatternEditSheet* sheet = Sheet();
    sheet->RemovePattern(m_Table.GetCurSel());
    FillNameList();
    LoadSelectedPattern();
    sheet->m_bModified = true;
}

// Overwrites the selected entry in place, name included, so its index stays the same.
// UpdateButtons enables the button only if the entry has this page's type.
void CPatternEditorPage::OnReplace() {
    CPatternEditSheet* sheet = Sheet();
    PATITEM item = BuildPattern();
    sheet->ReplacePattern(m_Table.GetCurSel(), item);
    sheet->m_bModified = true;
    FillNameList();
    SetNameText(item.GetNamePtr());
}

// Only full redraws paint the sample; changes of focus or pressed state of the button leave it
// alone.
void CPatternEditorPage::OnDrawItem(int id, plat::LPDRAWITEMSTRUCT item) {
    if (id == kPeSample && (item->itemAction & plat::ODA_DRAWENTIRE))
        DrawSample(item);
    plat::CPropertyPage::OnDrawItem(id, item);
}

// Each created page gets this call on OK, but only the active one supplies the chosen pattern. An
// unusable pattern, such as an empty drawing, is passed over and leaves the previous selection in
// place.
plat::BOOL CPatternEditorPage::OnApply() {
    CPatternEditSheet* sheet = Sheet();
    if (sheet != nullptr && sheet->GetActivePage() == this) {
        PATITEM item = BuildPattern();
        if (Usable(item)) {
            // Looked up before the Add below: if the caller's table is the global one, the pattern
            // would be found afterwards in any case and the change would go unnoticed.
            if (SheetPatterns().Find(item, 1 | 4, 0) < 0)
                sheet->m_bModified = true;
            // If the caller's table does not take the pattern, returning FALSE keeps the sheet
            // open.
            const int index = sheet->m_pTable->Add(item, false);
            if (index == -1)
                return plat::FALSE;
            // This is an index into the caller's table; RunPatternEditor hands it back.
            sheet->m_nSelection = index;
        }
    }
    // Comes last because the lookup above can still set m_bModified.
    AskSaveChanges();
    return plat::CPropertyPage::OnApply();
}

// Additions, deletions and replacements were made at once and are not taken back by a cancel, so
// the question about exporting is asked here as well.
void CPatternEditorPage::OnCancel() {
    AskSaveChanges();
    plat::CPropertyPage::OnCancel();
}

// ---- the bitmap page ----

IMPLEMENT_DYNCREATE(CBitmapEditorPage, CPatternEditorPage)

BEGIN_MESSAGE_MAP(CBitmapEditorPage, CPatternEditorPage)
ON_CONTROL(BITEDIT_CHANGED, kPeBits, &CBitmapEditorPage::OnBitsChanged)
END_MESSAGE_MAP()

CBitmapEditorPage::CBitmapEditorPage() : CPatternEditorPage(kBitmapPageTemplate, 2, kPeBitmapName) {
    // One 8 x 8 monochrome bitmap is kept for the life of the page; DrawSample fills in its bits
    // before each use.
    m_hSample = plat::CreateBitmap(8, 8, 1, 1, nullptr);
}

CBitmapEditorPage::~CBitmapEditorPage() {
    if (m_hSample != nullptr)
        plat::DeleteObject(m_hSample);
}

plat::BOOL CBitmapEditorPage::OnInitDialog() {
    const plat::BOOL result = CPatternEditorPage::OnInitDialog();
    // The grid starts with all bits set, which stays if no bitmap pattern is selected.
    // LoadSelectedPattern returns early in that case, hence the separate UpdateButtons.
    int rows[8];
    for (int& row : rows)
        row = 0xFFFF;
    SendDlgItemMessage(kPeBits, BITEDIT_SETPATTERN, 0, plat::LPARAM(rows));
    LoadSelectedPattern();
    UpdateButtons();
    return result;
}

// The control works with int rows, the pattern with 16 bit ones. A row of 0xFFFF becomes the short
// -1; LoadSelectedPattern widens it to an int of -1, and the mask here brings it back to 0xFFFF.
PATITEM CBitmapEditorPage::BuildPattern() {
    int rows[8] = {};
    SendDlgItemMessage(kPeBits, BITEDIT_GETPATTERN, 0, plat::LPARAM(rows));
    short bits[8];
    for (int i = 0; i < 8; ++i)
        bits[i] = short(rows[i] & 0xFFFF);
    return PATITEM(NameText(), bits);
}

void CBitmapEditorPage::LoadSelectedPattern() {
    const int selection = m_Table.GetCurSel();
    if (selection < 0 || selection >= int(SheetPatterns().GetSize()))
        return;
    const PATITEM& item = SheetPatterns().GetAt(selection);
    // Eight rows of two bytes make 16; a shorter entry would be read past its end below. An entry
    // of another type leaves the grid and the name as they are.
    if (item.GetType() != PAT_BITMAP || item.GetDataSize() < 16)
        return;
    const int16_t* bits = item.GetBitmapDataPtr();
    int rows[8];
    for (int i = 0; i < 8; ++i)
        rows[i] = bits[i];
    SendDlgItemMessage(kPeBits, BITEDIT_SETPATTERN, 0, plat::LPARAM(rows));
    SetNameText(item.GetNamePtr());
    UpdateButtons();
    InvalidateSample();
}

// The bits affect only the sample. The buttons depend on the name and the selection, since each
// bitmap counts as usable.
void CBitmapEditorPage::OnBitsChanged() {
    InvalidateSample();
}

void CBitmapEditorPage::DrawSample(plat::LPDRAWITEMSTRUCT item) {
    PATITEM pattern = BuildPattern();
    if (m_hSample == nullptr || pattern.GetDataSize() < 16)
        return;
    // SetBitmapBits expects rows padded to 16 bits, so 8 rows take 16 bytes, one short each. Of
    // these two bytes the first supplies the eight pixels, which is the low byte: a row of 0x00AA
    // is shown as AA.
    plat::SetBitmapBits(m_hSample, 16, pattern.GetDataPtr());
    // The brush is made after the bits are set and only for this drawing, so it always shows the
    // current grid.
    plat::HBRUSH brush = plat::CreatePatternBrush(m_hSample);
    plat::FillRect(item->hDC, &item->rcItem, brush);
    plat::DeleteObject(brush);
}

// ---- the vector page ----

IMPLEMENT_DYNCREATE(CVectorEditorPage, CPatternEditorPage)

BEGIN_MESSAGE_MAP(CVectorEditorPage, CPatternEditorPage)
ON_NOTIFY(VEN_CHANGED, kPeCanvas, &CVectorEditorPage::OnEditorChanged)
ON_NOTIFY(VEN_POSITION, kPeCanvas, &CVectorEditorPage::OnEditorPosition)
ON_COMMAND(kToolSelect, &CVectorEditorPage::OnSelectMode)
ON_COMMAND(kToolClear, &CVectorEditorPage::OnClear)
ON_COMMAND(kToolDelete, &CVectorEditorPage::OnDeleteSegment)
ON_COMMAND(kToolUndo, &CVectorEditorPage::OnUndo)
ON_NOTIFY_EX_RANGE(plat::TTN_NEEDTEXT, kToolUndo, kToolSelect, &CVectorEditorPage::OnToolTip)
END_MESSAGE_MAP()

CVectorEditorPage::CVectorEditorPage() : CPatternEditorPage(kVectorPageTemplate, 3, kPeVectorName) {}

void CVectorEditorPage::DoDataExchange(plat::CDataExchange* pDX) {
    plat::DDX_Control(pDX, kPeCanvas, m_Editor);
    CPatternEditorPage::DoDataExchange(pDX);
}

// The base call attaches m_Editor, which InitView needs. The toolbar has to exist before
// LoadSelectedPattern, because its buttons start enabled and that method greys the delete tool if
// no segment is selected.
plat::BOOL CVectorEditorPage::OnInitDialog() {
    const plat::BOOL result = CPatternEditorPage::OnInitDialog();
    m_Editor.InitView();
    MakeToolbar();
    LoadSelectedPattern();
    return result;
}

void CVectorEditorPage::MakeToolbar() {
    plat::CRect editor;
    m_Editor.GetWindowRect(&editor);
    ScreenToClient(&editor);
    // The toolbar is 24 pixels high and ends two above the canvas: with the canvas at 70 it runs
    // from 44 to 68.
    const int top = editor.top - 26, bottom = editor.top - 2;
    // CCS_NOPARENTALIGN and CCS_NORESIZE keep the toolbar at the given place and size; by default
    // it would move to the top of the page and take its full width.
    m_hToolbar =
        plat::CreateWindowEx(0, plat::TOOLBARCLASSNAME, "",
                             plat::WS_CHILD | plat::WS_VISIBLE | plat::TBSTYLE_TOOLTIPS | plat::TBSTYLE_FLAT |
                                 plat::CCS_NODIVIDER | plat::CCS_NOPARENTALIGN | plat::CCS_NORESIZE,
                             editor.left, top, 96, bottom - top, m_hWnd,
                             reinterpret_cast<plat::HMENU>(uintptr_t(kToolbarId)), nullptr, nullptr);
    // The page works without the toolbar; EnableTool tests the handle for this case.
    if (m_hToolbar == nullptr)
        return;
    // A toolbar made with CreateWindowEx has to be told the structure size before any buttons are
    // added, and the picture size before any pictures.
    plat::SendMessage(m_hToolbar, plat::TB_BUTTONSTRUCTSIZE, sizeof(plat::TBBUTTON), 0);
    plat::SendMessage(m_hToolbar, plat::TB_SETBITMAPSIZE, 0, plat::MAKELPARAM(16, 15));
    plat::SendMessage(m_hToolbar, plat::TB_SETBUTTONSIZE, 0, plat::MAKELPARAM(16, bottom - top - 1));
    plat::HBITMAP images = MakeToolImages();
    // With a null instance the second field is taken as a bitmap handle, not as a resource id.
    plat::TBADDBITMAP add{nullptr, uintptr_t(images)};
    plat::SendMessage(m_hToolbar, plat::TB_ADDBITMAP, 4, plat::LPARAM(&add));
    plat::DeleteObject(images);
    // Same order as the pictures in the strip, since iBitmap is the loop index: 0 select, 1 clear,
    // 2 delete, 3 undo.
    const int commands[] = {kToolSelect, kToolClear, kToolDelete, kToolUndo};
    plat::TBBUTTON buttons[4] = {};
    for (int i = 0; i < 4; ++i) {
        buttons[i].iBitmap = i;
        buttons[i].idCommand = commands[i];
        buttons[i].fsState = plat::TBSTATE_ENABLED;
        buttons[i].fsStyle = plat::TBSTYLE_BUTTON;
    }
    plat::SendMessage(m_hToolbar, plat::TB_ADDBUTTONS, 4, plat::LPARAM(buttons));
}

void CVectorEditorPage::EnableTool(int command, bool enable) {
    if (m_hToolbar != nullptr)
        plat::SendMessage(m_hToolbar, plat::TB_ENABLEBUTTON, plat::WPARAM(command),
                          plat::MAKELPARAM(enable, 0));
}

// A drawing without data cannot be added, put in place of another or taken over on OK, as all
// three go through this test or through the buttons it controls.
bool CVectorEditorPage::Usable(const PATITEM& item) const {
    return item.GetDataSize() > 0 && item.GetDataPtr() != nullptr;
}

// Called for each sample redraw and, with a name typed, for each button update, so a usable
// drawing is registered many times while it is being edited, not just when it is added.
PATITEM CVectorEditorPage::BuildPattern() {
    PATITEM item = m_Editor.GetPattern(NameText());
    if (Usable(item))
        item.RegisterVector();
    return item;
}

// Buttons, delete tool and sample are refreshed even if the selected entry is no vector pattern.
// The drawing and the name then stay, but what may be deleted or replaced has changed.
void CVectorEditorPage::LoadSelectedPattern() {
    const int selection = m_Table.GetCurSel();
    if (selection >= 0 && selection < int(SheetPatterns().GetSize())) {
        const PATITEM& item = SheetPatterns().GetAt(selection);
        if (item.GetType() == PAT_VECTOR) {
            SetNameText(item.GetNamePtr());
            m_Editor.SetPattern(item);
        }
    }
    UpdateButtons();
    EnableTool(kToolDelete, m_Editor.GetSelection() >= 0);
    InvalidateSample();
}

// Called by the base class after a name is picked from the list. The delete tool stays off until
// OnEditorChanged or LoadSelectedPattern finds a selected segment.
void CVectorEditorPage::OnNameSelectedMore() {
    EnableTool(kToolDelete, false);
}

// Where the bitmap page fills with a GDI brush, this one sets the pattern on a library DC around
// the control's DC and lets Rectangle do the filling. The pattern parameters have to be set before
// that call.
void CVectorEditorPage::DrawSample(plat::LPDRAWITEMSTRUCT item) {
    PATITEM pattern = BuildPattern();
    const RECT& r = item->rcItem;
    HvcDeviceDC dc(item->hDC, IMAGDC_WINDOW, 0, 0);
    dc.SetFillPattern(pattern, 0, plat::GetSysColor(plat::COLOR_WINDOW), 1, 1.0f);
    SetScreenFillVectorPatternParams(dc, pattern, POINT{r.left, r.top}, 1.0);
    dc.Rectangle(double(r.left), double(r.top), double(r.right), double(r.bottom));
}

// Unlike on the bitmap page, a change here also updates the buttons, because removing the last
// segment can make the drawing unusable.
void CVectorEditorPage::OnEditorChanged(plat::NMHDR*, plat::LRESULT* result) {
    InvalidateSample();
    EnableTool(kToolUndo, m_Editor.CanUndo());
    EnableTool(kToolDelete, m_Editor.GetSelection() >= 0);
    UpdateButtons();
    *result = 0;
}

void CVectorEditorPage::OnEditorPosition(plat::NMHDR* header, plat::LRESULT* result) {
    const auto* n = reinterpret_cast<const NMVECTORPOSITION*>(header);
    char text[64];
    // The positions come in thousandths of an inch, so 250 is shown as 0.250". snprintf cuts the
    // text at the buffer size.
    std::snprintf(text, sizeof text, "x=%.3f\",y=%.3f\"", n->x * 0.001, n->y * 0.001);
    SetDlgItemText(kPePosition, text);
    *result = 0;
}

void CVectorEditorPage::OnSelectMode() {
    m_Editor.SetMode(CVectorEditCtrl::kSelect);
}

// The tool handlers only pass the command on. The state of the tools, buttons and sample is
// brought up to date in OnEditorChanged.
void CVectorEditorPage::OnClear() {
    m_Editor.ClearSegments();
}

void CVectorEditorPage::OnDeleteSegment() {
    m_Editor.DeleteSelected();
}

void CVectorEditorPage::OnUndo() {
    m_Editor.Undo();
}

// The command id of a tool is also the id of its tip string. The text is copied into the
// structure's own buffer, cut to its size, so it remains valid after this returns.
plat::BOOL CVectorEditorPage::OnToolTip(plat::UINT, plat::NMHDR* header, plat::LRESULT* result) {
    auto* tip = reinterpret_cast<plat::NMTTDISPINFO*>(header);
    SafeStrCopy(tip->szText, LoadResString(unsigned(header->idFrom)), int(sizeof tip->szText));
    tip->lpszText = tip->szText;
    *result = 0;
    return plat::TRUE;
}

// Escape goes to the drawing control whichever control has the focus. The base page would treat it
// as a dialog key, where it means Cancel.
plat::BOOL CVectorEditorPage::PreTranslateMessage(plat::MSG* pMsg) {
    if ((pMsg->message == plat::WM_KEYDOWN || pMsg->message == plat::WM_KEYUP) &&
        pMsg->wParam == plat::WPARAM(plat::VK_ESCAPE) && m_Editor.m_hWnd != nullptr)
        return m_Editor.PreTranslateMessage(pMsg);
    return CPatternEditorPage::PreTranslateMessage(pMsg);
}

// ---- the sheet behind the pattern palette ----

bool RunPatternEditor(int& pattern, CFillPatternTable& table, int page) {
    // The pattern argument is an index into the given table, both on entry and on return, and is
    // left unchanged on cancel. The table pointer has to be set before DoModal, as each page tests
    // for it when it opens.
    CPatternEditSheet sheet(nullptr);
    sheet.m_pTable = &table;
    sheet.m_nSelection = pattern;
    sheet.SetActivePage(page);
    if (sheet.DoModal() != plat::IDOK)
        return false;
    // If OK was pressed with an unusable pattern, this is still the index that came in.
    pattern = sheet.m_nSelection;
    return true;
}

// Has to run before RunPatternEditor, since the pages find their templates by id.
void RegisterPatternEditorResources(plat::ModuleHandle module) {
    plat::RegisterResources(module, kPatternEditorResources, std::size(kPatternEditorResources));
}

} // namespace hvc
