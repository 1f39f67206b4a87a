/*
 * Runs the dialog that edits a font bundle: face, size, style, alignment and colour, and the text
 * itself when the caller supplies one. Style clicks and colour changes go into m_FontBundle at
 * once and redraw the sample, whereas size and alignment are read from their controls only in the
 * data exchange on OK. The handlers also gather bits in m_nChangedMask, which tell what the user
 * touched and decide whether the height is taken over. OnInitDialog fills the lists, runs the
 * first exchange, adapts the layout to the caller's options and finally clears the mask.
 */
#include <widgetry/AttribDlgs.h>

#include <drawcore/Fonts.h>
#include <drawcore/drawcore.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>
#include <toolbase/DialogHelp.h>
#include <widgetry/HvcDC.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/Units.h>
#include <widgetry/widgetry.h>

#include "AttribDlgCommon.h"
#include "DialogSupport.h"

namespace hvc {

using plat::CDialog;
using namespace attrib;

namespace {

// The position in each list is the value stored in the bundle's flags, so reordering the names
// would change the meaning of existing bundles.
constexpr const char* kHorzNames[] = {"左齐", "居中", "右齐"};
constexpr const char* kVertNames[] = {"上齐", "基线", "下齐", "居中"};
// These style bits sit above the alignment in the same flags word: bits 0 and 1 hold the
// horizontal choice, bits 2 and 3 the vertical one.
constexpr unsigned kBold = 0x10, kItalic = 0x20, kStrikeOut = 0x40, kUnderline = 0x80;

// A missing list is skipped, and one that already has items is left alone, so names are not added
// twice.
void FillList(plat::HWND list, const char* const* names, size_t n) {
    if (list == nullptr || plat::SendMessage(list, plat::CB_GETCOUNT, 0, 0) > 0)
        return;
    for (size_t i = 0; i < n; ++i)
        plat::SendMessage(list, plat::CB_ADDSTRING, 0, plat::LPARAM(names[i]));
}

} // namespace

BEGIN_MESSAGE_MAP(CFontAttribDlg, CDialog)
ON_CBN_SELCHANGE(kFaceList, &CFontAttribDlg::OnFace)
ON_CBN_SELCHANGE(kHorzAlignList, &CFontAttribDlg::OnHorzAlign)
ON_CBN_SELCHANGE(kVertAlignList, &CFontAttribDlg::OnVertAlign)
ON_BN_CLICKED(kBoldCheck, &CFontAttribDlg::OnBold)
ON_BN_CLICKED(kItalicCheck, &CFontAttribDlg::OnItalic)
ON_BN_CLICKED(kUnderlineCheck, &CFontAttribDlg::OnUnderline)
ON_BN_CLICKED(kStrikeCheck, &CFontAttribDlg::OnStrikeOut)
ON_EN_CHANGE(kSizeEdit, &CFontAttribDlg::OnSizeChange)
ON_EN_CHANGE(kTextEdit, &CFontAttribDlg::OnTextChange)
ON_NOTIFY(kButtonChanged, kTextColorButton, &CFontAttribDlg::OnColorChanged)
ON_WM_DRAWITEM()
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CFontAttribDlg::CFontAttribDlg(int nIDTemplate, plat::CWnd* pParent)
    : CDialog(plat::UINT(nIDTemplate < 0 ? int(kTextTemplate) : nIDTemplate), pParent) {}

CFontAttribDlg::~CFontAttribDlg() = default;

void CFontAttribDlg::DoDataExchange(plat::CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    plat::DDX_Control(pDX, kTextColorButton, m_ColorButton);
    DDX_Spin(pDX, kSizeSpin, m_SizeSpin, 2.0, double(m_nMaxSize), 2.0, WRAP_AROUND);
    if (m_pText != nullptr)
        plat::DDX_Text(pDX, kTextEdit, *m_pText);
    // The exchange works on a local copy, so the typed value is range checked on every save but
    // reaches the bundle only if the size was edited.
    double height = m_FontBundle.height;
    DDX_Double(pDX, kSizeEdit, &height);
    DDV_DoubleRange(pDX, &height, 4, 0, double(m_nMaxSize));
    // The height is the caller's until the user edits the field.
    if (pDX->m_bSaveAndValidate && (m_nChangedMask & 0x80))
        m_FontBundle.height = height;
    if (m_nAlignOptions & 1) {
        // Flags of 0x19 give horizontal 1, vertical 2 and bold. Picking horizontal entry 2 turns
        // them into 0x1A, with the other bits kept. An index of -1, meaning no selection, leaves
        // the flags unchanged.
        int h = m_FontBundle.flags & 3;
        plat::DDX_CBIndex(pDX, kHorzAlignList, h);
        if (pDX->m_bSaveAndValidate && h >= 0)
            m_FontBundle.flags = uint16_t((m_FontBundle.flags & ~3u) | (unsigned(h) & 3));
    }
    if (m_nAlignOptions & 2) {
        int v = (m_FontBundle.flags >> 2) & 3;
        plat::DDX_CBIndex(pDX, kVertAlignList, v);
        if (pDX->m_bSaveAndValidate && v >= 0)
            m_FontBundle.flags = uint16_t((m_FontBundle.flags & ~0xCu) | ((unsigned(v) & 3) << 2));
    }
    plat::DDX_Control(pDX, kUnderlineCheck, m_Underline);
    plat::DDX_Control(pDX, kStrikeCheck, m_StrikeOut);
    plat::DDX_Control(pDX, kTextEdit, m_TextEdit);
    plat::DDX_Control(pDX, kFaceList, m_FaceList);
    // The pages' groups carry no ids.
    if (GetDlgItem(kColorGroup) != nullptr)
        plat::DDX_Control(pDX, kColorGroup, m_ColorGroup);
    if (GetDlgItem(kSampleGroup) != nullptr)
        plat::DDX_Control(pDX, kSampleGroup, m_SampleGroup);
    plat::DDX_Control(pDX, kTextSample, m_Sample);
}

plat::BOOL CFontAttribDlg::OnInitDialog() {
    // The lists carry their items before the exchange selects one.
    FillList(plat::GetDlgItem(m_hWnd, kHorzAlignList), kHorzNames, std::size(kHorzNames));
    FillList(plat::GetDlgItem(m_hWnd, kVertAlignList), kVertNames, std::size(kVertNames));
    CDialog::OnInitDialog();
    ModifyStyleEx(0, plat::WS_EX_CONTEXTHELP);
    bool textFocused = false;
    if (m_pText != nullptr) {
        // This has to follow the base OnInitDialog, whose exchange attaches m_TextEdit to its
        // window. The style lets Enter start a new line instead of pressing the default button.
        if (m_bWantReturn)
            m_TextEdit.ModifyStyle(0, plat::ES_WANTRETURN);
        SetWindowText("Text");
        GotoDlgCtrl(&m_TextEdit);
        textFocused = true;
    } else {
        ShrinkAbove(*this, kTextLabel);
        m_TextEdit.EnableWindow(plat::FALSE);
    }
    FillFaceList(m_FaceList.m_hWnd, m_bAllFonts != 0);
    // The bundle's font is used only if it is a valid index in the table; otherwise the face comes
    // from m_FontItem.
    if (m_pFontTable != nullptr && m_FontBundle.font >= 0 && m_FontBundle.font < m_pFontTable->GetCount())
        SelectFace(m_FaceList.m_hWnd, m_pFontTable->GetAt(m_FontBundle.font).face);
    else
        SelectFace(m_FaceList.m_hWnd, m_FontItem.face);
    m_ColorButton.Initialize(m_FontBundle.color, kTextTemplate);
    // Without a colour choice, the sample group moves into the place of the hidden colour group.
    // Both groups must have been attached, which the exchange does only for templates that give
    // them ids.
    if (!m_bShowColor && m_ColorGroup.m_hWnd != nullptr && m_SampleGroup.m_hWnd != nullptr) {
        m_ColorButton.ShowWindow(plat::SW_HIDE);
        m_ColorGroup.ShowWindow(plat::SW_HIDE);
        RECT colour, sample;
        m_ColorGroup.GetWindowRect(&colour);
        m_Sample.GetWindowRect(&sample);
        // GetWindowRect reports screen coordinates, but SetWindowPos places a child relative to
        // its parent's client area.
        ScreenToClient(&colour);
        ScreenToClient(&sample);
        m_SampleGroup.SetWindowPos(nullptr, colour.left, colour.top, 0, 0,
                                   plat::SWP_NOSIZE | plat::SWP_NOZORDER);
        // An indent of 4 horizontal dialog units, converted to pixels for the dialog's font. The
        // sample keeps its own top and only moves sideways.
        RECT units{4, 0, 0, 0};
        MapDialogRect(&units);
        m_Sample.SetWindowPos(nullptr, colour.left + units.left, sample.top, 0, 0,
                              plat::SWP_NOSIZE | plat::SWP_NOZORDER);
    }
    if (!(m_nAlignOptions & 1))
        ShowDlgItems(m_hWnd, kHorzAlignList, kHorzAlignList, plat::SW_HIDE);
    if (!(m_nAlignOptions & 2))
        ShowDlgItems(m_hWnd, kVertAlignList, kVertAlignList, plat::SW_HIDE);
    // The frame around the alignment lists goes only when neither list is shown.
    if (!(m_nAlignOptions & 3))
        ShowDlgItems(m_hWnd, kAlignGroup, kAlignGroup, plat::SW_HIDE);
    plat::CheckDlgButton(m_hWnd, kBoldCheck, (m_FontBundle.flags & kBold) ? 1 : 0);
    plat::CheckDlgButton(m_hWnd, kItalicCheck, (m_FontBundle.flags & kItalic) ? 1 : 0);
    plat::CheckDlgButton(m_hWnd, kStrikeCheck, (m_FontBundle.flags & kStrikeOut) ? 1 : 0);
    plat::CheckDlgButton(m_hWnd, kUnderlineCheck, (m_FontBundle.flags & kUnderline) ? 1 : 0);
    // Filling the edit fields can itself raise change notifications, so the mask is cleared after
    // the exchange to count only the user's edits.
    m_nChangedMask = 0;
    m_Underline.EnableWindow(m_bEnableUnderline ? plat::TRUE : plat::FALSE);
    m_StrikeOut.EnableWindow(m_bEnableStrikeOut ? plat::TRUE : plat::FALSE);
    PositionChildWindow(plat::GetParent(m_hWnd), m_hWnd, 1, 2, 1, 2);
    // FALSE keeps the dialog manager from moving the focus away from the text field.
    return textFocused ? plat::FALSE : plat::TRUE;
}

// The chosen face is entered in the font table before the base class runs the saving exchange and
// closes the dialog. An index of -1 from the table returns early and keeps the dialog open. With
// no face selected, the bundle's font stays as it was.
void CFontAttribDlg::OnOK() {
    FONTITEM item{};
    if (SelectedFace(m_FaceList.m_hWnd, item)) {
        m_FontItem = item;
        if (m_pFontTable != nullptr) {
            const int index = m_pFontTable->Add(item, false);
            if (index == -1)
                return;
            m_FontBundle.font = int16_t(index);
        }
    }
    CDialog::OnOK();
}

void CFontAttribDlg::OnFace() {
    m_nChangedMask |= 0x40;
    RedrawItem(*this, kTextSample);
}

// Only marks the change; the exchange on OK reads the list.
void CFontAttribDlg::OnHorzAlign() {
    m_nChangedMask |= 1;
}

void CFontAttribDlg::OnVertAlign() {
    m_nChangedMask |= 2;
}

// Flips the bit at each click, which matches the check boxes because OnInitDialog set them from
// the same flags. The mask numbering differs from the style bits: bold is 0x10 in the flags but 4
// in the mask.
void CFontAttribDlg::ToggleStyle(unsigned flag, int mask) {
    m_FontBundle.flags ^= uint16_t(flag);
    m_nChangedMask |= mask;
    RedrawItem(*this, kTextSample);
}

void CFontAttribDlg::OnBold() {
    ToggleStyle(kBold, 4);
}

void CFontAttribDlg::OnItalic() {
    ToggleStyle(kItalic, 8);
}

void CFontAttribDlg::OnUnderline() {
    ToggleStyle(kUnderline, 0x20);
}

void CFontAttribDlg::OnStrikeOut() {
    ToggleStyle(kStrikeOut, 0x10);
}

// Without this bit the exchange would discard the typed height.
void CFontAttribDlg::OnSizeChange() {
    m_nChangedMask |= 0x80;
}

void CFontAttribDlg::OnTextChange() {
    m_nChangedMask |= 0x200;
}

void CFontAttribDlg::OnColorChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_FontBundle.color = plat::COLORREF(m_ColorButton.GetColor());
    m_nChangedMask |= 0x100;
    RedrawItem(*this, kTextSample);
    *result = 0;
}

void CFontAttribDlg::OnDrawItem(int nIDCtl, plat::DRAWITEMSTRUCT* item) {
    // The sample is drawn from the live bundle and the face list, so a newly typed size does not
    // show in it. Focus and selection changes alone draw nothing.
    if (nIDCtl == kTextSample && (item->itemAction & plat::ODA_DRAWENTIRE))
        DrawTextSample(item, m_FaceList.m_hWnd, m_FontBundle);
    CDialog::OnDrawItem(nIDCtl, item);
}

void CFontAttribDlg::OnSysCommand(plat::UINT nID, plat::LPARAM lParam) {
    // Windows uses the low four bits of the command internally, so they are masked off before
    // comparing.
    if ((nID & 0xFFF0) == plat::SC_CONTEXTHELP)
        dialog::InvokeHelp(*this, kTextTemplate);
    CDialog::OnSysCommand(nID, lParam);
}

} // namespace hvc
