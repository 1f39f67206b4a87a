// The drop-down palettes and their templates.
#include <widgetry/Palettes.h>

#include <iterator>

#include <platform/base/Resource.h>
#include <platform/ui/Controls.h>
#include <platform/ui/DialogTemplate.h>
#include <platform/ui/Window.h>
#include <widgetry/AttribButtons.h>
#include <widgetry/LocalUtil.h>

#include "LibraryResources.h"

namespace hvc {
namespace {

// These ids tie the templates below to DoDataExchange, to the labels and tables set up in
// InitTable, and to the table and button ids that each constructor hands to CDropDownPalette.
enum : int {
    kColorName = 1043,
    kColorTable = 1044,
    kColorCustom = 1045,
    kPatternName = 1033,
    kPatternTable = 1034,
    kPatternCustom = 1035,
    kPatternType = 1036,
    kStyleCustom = 1065,
    kStyleTable = 1066,
    kStyleName = 1067,
};

// DS_SETFONT goes with the face and point size given in each template below.
constexpr plat::DWORD kPaletteStyle = plat::WS_POPUP | plat::DS_MODALFRAME | plat::DS_SETFONT;
constexpr plat::DWORD kLabel = plat::SS_LEFT | plat::SS_SUNKEN;
constexpr plat::DWORD kTable = plat::WS_TABSTOP | plat::WS_BORDER | plat::WS_VSCROLL;
constexpr plat::DWORD kButton = plat::WS_TABSTOP | plat::BS_PUSHBUTTON;
constexpr const char* kFace = "宋体";

const plat::DialogControl kColorControls[] = {
    {"STATIC", "静态", kColorName, kLabel, 4, 4, 68, 10},
    {"HV_TableCtl", "", kColorTable, kTable, 4, 17, 68, 62},
    {"BUTTON", "定制(&C)...", kColorCustom, kButton, 4, 82, 68, 13},
};
const plat::DialogControl kPatternControls[] = {
    {"STATIC", "静态", kPatternName, kLabel, 4, 4, 92, 10},
    {"STATIC", "静态", kPatternType, kLabel, 4, 17, 92, 10},
    {"HV_TableCtl", "", kPatternTable, kTable, 4, 30, 92, 86},
    {"BUTTON", "定制(&C)...", kPatternCustom, kButton, 4, 119, 92, 13},
};
const plat::DialogControl kStyleControls[] = {
    {"STATIC", "静态", kStyleName, kLabel, 4, 4, 83, 10},
    {"HV_TableCtl", "", kStyleTable, kTable, 4, 17, 83, 64},
    {"BUTTON", "定制(&C)...", kStyleCustom, kButton, 4, 84, 83, 13},
};

// Controls keep a 4 unit margin, so the size follows from them: the width is 4 + 68 + 4 = 76, and
// the button ends at 82 + 13 = 95, giving a height of 99. Resizing the table means moving the
// button and growing these figures too.
const plat::DialogResource kColorPalette = {
    plat::kDialogResourceSignature, kPaletteStyle, 0, 0, 76, 99, "", kFace, 9, kColorControls,
    std::size(kColorControls)};
const plat::DialogResource kPatternPalette = {
    plat::kDialogResourceSignature, kPaletteStyle, 0, 0, 100, 136, "", kFace, 9, kPatternControls,
    std::size(kPatternControls)};
const plat::DialogResource kStylePalette = {
    plat::kDialogResourceSignature, kPaletteStyle, 0, 0, 91, 100, "", kFace, 9, kStyleControls,
    std::size(kStyleControls)};

const plat::ResourceEntry kPaletteResources[] = {
    plat::DialogResourceEntry(kColorPaletteTemplate, kColorPalette),
    plat::DialogResourceEntry(kPatternPaletteTemplate, kPatternPalette),
    plat::DialogResourceEntry(kLineStylePaletteTemplate, kStylePalette),
};

} // namespace

// ---- what the palettes share ----

BEGIN_MESSAGE_MAP(CDropDownPalette, plat::CDialog)
ON_WM_ACTIVATE()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CDropDownPalette::CDropDownPalette(unsigned templateId, int tableId, int customId, plat::CWnd* parent)
    : plat::CDialog(templateId, parent), m_nTableID(tableId), m_nCustomID(customId) {}

// The button must be set before the palette is run, since the palette is placed by it. The base
// call comes first because it runs DoDataExchange, which attaches m_Table to its window; InitTable
// needs that window.
plat::BOOL CDropDownPalette::OnInitDialog() {
    if (m_pButton == nullptr)
        HVC_INTERNAL(Unit());
    const plat::BOOL result = plat::CDialog::OnInitDialog();
    InitTable();
    m_pButton->PositionDropDown(this);
    // The modal loop disabled the owner; the palette is part of it.
    if (plat::CWnd* owner = m_pButton->GetTopLevelParent())
        owner->EnableWindow(plat::TRUE);
    return result;
}

// Losing the activation, for example by a click elsewhere, closes the palette as a cancel. The
// command is posted, not handled at once, so that the activation change is over before the window
// goes.
void CDropDownPalette::OnActivate(plat::UINT state, plat::CWnd* other, plat::BOOL minimized) {
    plat::CDialog::OnActivate(state, other, minimized);
    // Ending the dialog deactivates it too; that is no cancel.
    if (plat::LOWORD(state) == plat::WA_INACTIVE && !m_bEnding)
        PostMessage(plat::WM_COMMAND, plat::IDCANCEL, 0);
}

// UpdateData runs the DoDataExchange of the derived palette, which copies the choice out of the
// table while its window still exists.
void CDropDownPalette::OnOK() {
    // A value that does not validate leaves the palette open.
    if (!UpdateData(plat::TRUE))
        return;
    // Has to be set before EndDialog; otherwise the deactivation that follows would post a cancel
    // from OnActivate.
    m_bEnding = true;
    EndDialog(plat::IDOK);
}

void CDropDownPalette::OnCancel() {
    m_bEnding = true;
    plat::CDialog::OnCancel();
}

// Mouse presses on the table or the button go to those windows, so this one fell on the palette's
// own surface and counts as a cancel.
void CDropDownPalette::OnLButtonDown(plat::UINT flags, plat::CPoint point) {
    PostMessage(plat::WM_COMMAND, plat::IDCANCEL, 0);
    plat::CDialog::OnLButtonDown(flags, point);
}

// One click in the table is the choice. Posting IDOK lets the table finish its own click handling
// before OnOK reads the value and closes the dialog.
plat::BOOL CDropDownPalette::OnNotify(plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT* pResult) {
    const auto* hdr = reinterpret_cast<const plat::NMHDR*>(lParam);
    if (int(wParam) == m_nTableID && hdr != nullptr && hdr->code == TBLN_CLICK) {
        PostMessage(plat::WM_COMMAND, plat::IDOK, 0);
        *pResult = 0;
        return plat::TRUE;
    }
    return plat::CDialog::OnNotify(wParam, lParam, pResult);
}

// The custom button closes the palette as a cancel, so OnOK does not run and the chosen value
// stays as it was. Only m_bCustom tells this ending from a plain cancel.
plat::BOOL CDropDownPalette::OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) {
    if (plat::LOWORD(wParam) == m_nCustomID && plat::HIWORD(wParam) == plat::BN_CLICKED) {
        m_bCustom = 1;
        PostMessage(plat::WM_COMMAND, plat::IDCANCEL, 0);
        return plat::TRUE;
    }
    return plat::CDialog::OnCommand(wParam, lParam);
}

// ---- colours ----

CColorDlg::CColorDlg(plat::CWnd* parent)
    : CDropDownPalette(kColorPaletteTemplate, kColorTable, kColorCustom, parent) {}

// Runs once with m_bSaveAndValidate false, when the dialog opens and the table is attached, and
// again with it true from OnOK, when the colour is read back.
void CColorDlg::DoDataExchange(plat::CDataExchange* pDX) {
    plat::DDX_Control(pDX, kColorTable, m_Table);
    plat::CDialog::DoDataExchange(pDX);
    if (pDX->m_bSaveAndValidate)
        m_Color = m_Table.GetColor();
}

// The table starts from m_Color, so a caller's colour has to be there before the dialog opens.
void CColorDlg::InitTable() {
    m_Table.Initialize(7, 5, kColorName, m_Color, 0);
}

// ---- fill patterns ----

CFillPatternDlg::CFillPatternDlg(plat::CWnd* parent)
    : CDropDownPalette(kPatternPaletteTemplate, kPatternTable, kPatternCustom, parent) {}

void CFillPatternDlg::DoDataExchange(plat::CDataExchange* pDX) {
    plat::DDX_Control(pDX, kPatternTable, m_Table);
    plat::CDialog::DoDataExchange(pDX);
    if (pDX->m_bSaveAndValidate)
        m_nPattern = m_Table.GetPattern();
}

// The pattern table is passed on by reference, so the pointer must be set before the dialog is
// run.
void CFillPatternDlg::InitTable() {
    if (m_pTable == nullptr)
        HVC_INTERNAL(Unit());
    m_Table.Initialize(5, 4, kPatternName, kPatternType, kPatternCustom, m_nPattern, *m_pTable, 0, 0);
}

// ---- line styles ----

CLineStyleDlg::CLineStyleDlg(plat::CWnd* parent)
    : CDropDownPalette(kLineStylePaletteTemplate, kStyleTable, kStyleCustom, parent) {}

void CLineStyleDlg::DoDataExchange(plat::CDataExchange* pDX) {
    plat::DDX_Control(pDX, kStyleTable, m_Table);
    plat::CDialog::DoDataExchange(pDX);
    if (pDX->m_bSaveAndValidate)
        m_nStyle = m_Table.GetStyle();
}

// As with the patterns, m_pTable is dereferenced here and has to be set beforehand.
void CLineStyleDlg::InitTable() {
    if (m_pTable == nullptr)
        HVC_INTERNAL(Unit());
    m_Table.Initialize(8, 1, kStyleName, m_nStyle, *m_pTable, 0);
}

// Has to run before a palette is opened, as the constructors name their templates by id only. The
// templates are static data, so the registered entries stay valid.
void RegisterPaletteResources(plat::ModuleHandle module) {
    plat::RegisterResources(module, kPaletteResources, std::size(kPaletteResources));
}

} // namespace hvc
