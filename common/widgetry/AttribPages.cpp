/*
 * Runs five property pages that edit drawing attributes: line, fill, text, symbol, and line with
 * fill. A page works on bundles and tables held in its members, which have to be set before it is
 * shown. OnInitDialog lets the base class run DoDataExchange, which attaches the controls, then
 * initializes them from the bundle and clears the changed masks. After that a control's
 * notification updates the bundle, or leaves the value to the next saving exchange, sets a mask
 * bit and marks the page modified. Samples are painted from the bundles, with the end scale and
 * the text face read straight from their controls.
 */
#include <widgetry/AttribPages.h>

#include <cmath>

#include <platform/ui/Controls.h>
#include <platform/ui/Messages.h>
#include <platform/ui/PropSheet.h>
#include <platform/ui/Window.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/TableCtl.h>
#include <widgetry/Units.h>

#include "AttribDlgCommon.h"

namespace hvc {

using plat::CPropertyPage;
using namespace attrib;

namespace {

// A negative id asks for the page's own template; zero and above are taken as given.
plat::UINT PageTemplate(int given, unsigned fallback) {
    return plat::UINT(given < 0 ? int(fallback) : given);
}

// The sheet shows no Help button for the pages.
void NoHelp(CPropertyPage& page) {
    page.m_psp.dwFlags &= ~plat::PSP_HASHELP;
}

// Setting the page up makes the buttons and edits notify, which marks the
// page modified; like the masks, that is forgotten once it is set up.
void Unchanged(CPropertyPage& page) {
    page.SetModified(plat::FALSE);
}

void ShowItems(plat::HWND page, std::initializer_list<int> ids, int show) {
    for (int id : ids)
        ShowDlgItems(page, id, id, show);
}

constexpr FillControls kPageFillControls{kBackCheck, {kScaleLabel2, kScaleEdit, kScaleSpin}};
constexpr FillControls kPageLineFillControls{kLfBackCheck, {kLfScaleLabel, kLfScaleEdit, kLfScaleSpin}};
// Style bits of FONTBUNDLE::flags. They lie above the four alignment bits, and they are not the
// bits of the page's changed mask: bold is 0x10 here but 4 in the mask.
constexpr unsigned kPageBold = 0x10, kPageItalic = 0x20, kPageStrikeOut = 0x40, kPageUnderline = 0x80;
constexpr int kPageMaxSymbolSize = 4000;

// The width edit of a line: the new width when the field reads as one
// that differs from `width`.
bool ReadWidth(plat::CWnd& page, int edit, int16_t& width) {
    int value = 0;
    GetDlgItemLength(page.m_hWnd, edit, &value);
    // An equal width counts as no change, so a notification that merely repeats the stored value
    // sets no mask bit. An out-of-range entry leaves the last good width in place while the user
    // is still typing.
    if (value < 0 || value > kMaxLineWidth || value == width)
        return false;
    width = int16_t(value);
    return true;
}

// The scale edit of a fill, likewise.
bool ReadFillScale(plat::CWnd& page, int edit, float& scale) {
    double value = 0;
    // The comparison is made in float, the type of the stored scale. As doubles, a typed 0.1 and a
    // stored float 0.1 differ, and the field would look changed each time.
    if (!GetDlgItemDouble(page.m_hWnd, edit, &value) || value < kMinFillScale || value > kMaxFillScale ||
        float(value) == scale)
        return false;
    scale = float(value);
    return true;
}

void ExchangeWidth(plat::CDataExchange* pDX, int spin, CSpinDoubleCtrl& spinCtrl, int edit, int16_t& width) {
    DDX_SpinPageUnits(pDX, spin, spinCtrl, 0, 0.5, 0.01, 3, WRAP_AROUND);
    // The exchange works on an int, so the 16-bit member goes through a local. The range of 0 to
    // 500 fits back into int16_t.
    int value = width;
    DDX_Length(pDX, edit, &value, 3);
    DDV_PageLength(pDX, &value, 4, 0, kMaxLineWidth);
    width = int16_t(value);
}

void ExchangeFillScale(plat::CDataExchange* pDX, int spin, CSpinDoubleCtrl& spinCtrl, int edit,
                       float& scale) {
    DDX_Spin(pDX, spin, spinCtrl, kMinFillScale, kMaxFillScale, 0.1, WRAP_AROUND);
    // The double local is what the exchange and the range check work on; the bundle keeps a float.
    double value = scale;
    DDX_Double(pDX, edit, &value);
    DDV_DoubleRange(pDX, &value, 4, kMinFillScale, kMaxFillScale);
    scale = float(value);
}

// The end style is byte-packed: its scale is copied, never referred to.
void ExchangePageEndScale(plat::CDataExchange* pDX, LINEENDSTYLE& ends) {
    double value = ends.endSize;
    DDX_Double(pDX, kEndScaleEdit, &value);
    DDV_DoubleRange(pDX, &value, 3, kMinPageEndScale, 0);
    ends.endSize = value;
}

void SelectEndStyles(plat::CWnd& page, const LINEENDSTYLE& ends) {
    plat::HWND start = plat::GetDlgItem(page.m_hWnd, kStartStyleList);
    plat::HWND end = plat::GetDlgItem(page.m_hWnd, kEndStyleList);
    // The lists need their entries before a selection can be set. The style number is used
    // directly as the list index, so the order of the names in the list matters. CB_SETCURSEL
    // sends no CBN_SELCHANGE, so the pages' handlers do not run and no mask bit is set.
    FillEndStyleList(start);
    FillEndStyleList(end);
    plat::SendMessage(start, plat::CB_SETCURSEL, ends.startStyle, 0);
    plat::SendMessage(end, plat::CB_SETCURSEL, ends.endStyle, 0);
}

void CopyStyle(const CLineStyleTable* table, int style, LINEITEM& item) {
    // Styles from 1000 up are rows of the table, so 1003 is row 3. For a lower number, a null
    // table or a row past the end, `item` keeps what it had.
    if (style >= 1000 && table != nullptr && style - 1000 < table->GetCount())
        table->Get(style - 1000, item);
}

} // namespace

// ---- line ----

IMPLEMENT_DYNCREATE(CLinePropPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CLinePropPage, CPropertyPage)
ON_NOTIFY(kButtonChanged, kLineColorButton, &CLinePropPage::OnColorChanged)
ON_NOTIFY(kButtonChanged, kLineStyleButton, &CLinePropPage::OnStyleChanged)
ON_EN_CHANGE(kLineWidthEdit, &CLinePropPage::OnWidthChange)
ON_EN_CHANGE(kEndScaleEdit, &CLinePropPage::OnEndScaleChange)
ON_CBN_SELCHANGE(kStartStyleList, &CLinePropPage::OnStartStyle)
ON_CBN_SELCHANGE(kEndStyleList, &CLinePropPage::OnEndStyle)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CLinePropPage::CLinePropPage(bool bEndStyles, int nIDTemplate)
    : CPropertyPage(PageTemplate(nIDTemplate, bEndStyles ? kLinePageTemplate : kLinePageNoEndTemplate)),
      m_bEndStyles(bEndStyles ? 1 : 0) {
    NoHelp(*this);
}

CLinePropPage::~CLinePropPage() = default;

void CLinePropPage::DoDataExchange(plat::CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    plat::DDX_Control(pDX, kLineColorButton, m_ColorButton);
    plat::DDX_Control(pDX, kLineStyleButton, m_StyleButton);
    // Without end styles the page may use a template that lacks these controls, so they are left
    // out of the exchange and m_EndStyle stays as it was.
    if (m_bEndStyles) {
        DDX_Spin(pDX, kEndScaleSpin, m_EndScaleSpin, 0.1, 100.0, 0.1, WRAP_AROUND);
        ExchangePageEndScale(pDX, m_EndStyle);
    }
    ExchangeWidth(pDX, kLineWidthSpin, m_WidthSpin, kLineWidthEdit, m_Line.width);
}

plat::BOOL CLinePropPage::OnInitDialog() {
    // The table must be set before the page is created: the style button is initialized from
    // *m_pTable below.
    if (m_pTable == nullptr) {
        HVC_INTERNAL("LinePropPage");
    }
    // The base call comes first because its data exchange attaches the button objects that
    // Initialize works on.
    CPropertyPage::OnInitDialog();
    m_ColorButton.Initialize(m_Line.color, kLinePageNoEndTemplate);
    m_StyleButton.Initialize(m_Line.style, *m_pTable, kLinePageNoEndTemplate);
    if (m_bEndStyles) {
        SelectEndStyles(*this, m_EndStyle);
    } else if (GetDlgItem(kStartStyleList) != nullptr) {
        // The page keeps its size: the end styles are only hidden.
        ShowItems(m_hWnd,
                  {kStartStyleList, kEndStyleList, kEndStyleGroup, kEndLabel, kScaleLabel, kStartLabel,
                   kEndScaleEdit, kEndScaleSpin},
                  plat::SW_HIDE);
        // The ids from the group to the end list, 1073 to 1077, are consecutive and take in the
        // start list and the scale controls between them.
        EnableDlgItems(m_hWnd, kEndStyleGroup, kEndStyleList, false);
    }
    m_nChangedMask = 0;
    Unchanged(*this);
    return plat::TRUE;
}

// Bits add up until the mask is next cleared: 1 is the colour, 8 the style, 0x10 the width and
// 0x20 anything about the ends. A new colour followed by a new width leaves 0x11.
void CLinePropPage::Changed(int bit) {
    m_nChangedMask |= bit;
    RedrawItem(*this, kLineSample);
    SetModified(plat::TRUE);
}

void CLinePropPage::OnColorChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Line.color = plat::COLORREF(m_ColorButton.GetColor());
    Changed(1);
    *result = 0;
}

void CLinePropPage::OnStyleChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Line.style = int16_t(m_StyleButton.GetStyle());
    Changed(8);
    // The item is refreshed for a table style only; see CopyStyle for the others.
    CopyStyle(m_pTable, m_Line.style, m_StyleItem);
    *result = 0;
}

void CLinePropPage::OnWidthChange() {
    if (ReadWidth(*this, kLineWidthEdit, m_Line.width))
        Changed(0x10);
}

void CLinePropPage::OnEndScaleChange() {
    // The scale is not stored here. The redraw that Changed asks for reads the edit through
    // ReadEndScale, and m_EndStyle.endSize follows at the next saving exchange.
    Changed(0x20);
}

void CLinePropPage::OnStartStyle() {
    if (ReadEndStyle(*this, kStartStyleList, m_EndStyle.startStyle))
        Changed(0x20);
}

void CLinePropPage::OnEndStyle() {
    if (ReadEndStyle(*this, kEndStyleList, m_EndStyle.endStyle))
        Changed(0x20);
}

void CLinePropPage::OnDrawItem(int nIDCtl, plat::DRAWITEMSTRUCT* item) {
    // Focus and selection changes also arrive here; the sample looks the same in them, so it is
    // painted only when the whole control has to be drawn.
    if (nIDCtl == kLineSample && (item->itemAction & plat::ODA_DRAWENTIRE)) {
        LineSample sample{&m_Line, m_pTable, m_bEndStyles != 0, m_EndStyle.startStyle, m_EndStyle.endStyle,
                          0};
        // While the scale field holds no usable number the line is drawn without ends. The order
        // of the test matters too: without end styles the edit, which may not exist, is never
        // read.
        sample.endStyles = sample.endStyles && ReadEndScale(*this, sample.endScale);
        DrawLineSample(item, sample);
    }
    // The base class passes the message on, so that owner-drawn child controls can paint
    // themselves.
    CPropertyPage::OnDrawItem(nIDCtl, item);
}

// ---- fill ----

IMPLEMENT_DYNCREATE(CFillPropPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CFillPropPage, CPropertyPage)
ON_NOTIFY(kButtonChanged, kForeButton, &CFillPropPage::OnForeChanged)
ON_NOTIFY(kButtonChanged, kBackButton, &CFillPropPage::OnBackChanged)
ON_NOTIFY(kButtonChanged, kPatternButton, &CFillPropPage::OnPatternChanged)
ON_BN_CLICKED(kBackCheck, &CFillPropPage::OnBackgroundBox)
ON_EN_CHANGE(kScaleEdit, &CFillPropPage::OnScaleChange)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CFillPropPage::CFillPropPage(int nIDTemplate) : CPropertyPage(PageTemplate(nIDTemplate, kFillPageTemplate)) {
    NoHelp(*this);
}

CFillPropPage::~CFillPropPage() = default;

void CFillPropPage::DoDataExchange(plat::CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    plat::DDX_Control(pDX, kForeButton, m_ForeButton);
    plat::DDX_Control(pDX, kBackButton, m_BackButton);
    plat::DDX_Control(pDX, kPatternButton, m_PatternButton);
    ExchangeFillScale(pDX, kScaleSpin, m_ScaleSpin, kScaleEdit, m_Fill.scale);
}

plat::BOOL CFillPropPage::OnInitDialog() {
    // Both the pattern button and EnableControls dereference the table, so it has to be set before
    // the page is created.
    if (m_pTable == nullptr) {
        HVC_INTERNAL("FillPropPage");
    }
    CPropertyPage::OnInitDialog();
    m_ForeButton.Initialize(m_Fill.foreColor, kFillPageTemplate);
    m_BackButton.Initialize(m_Fill.backColor, kFillPageTemplate);
    m_PatternButton.Initialize(m_Fill.pattern, *m_pTable, kFillPageTemplate);
    // This has to come before the mask is cleared, since it can set the scale spin to 1 and so
    // make the scale edit notify.
    EnableControls();
    m_nChangedMask = 0;
    Unchanged(*this);
    return plat::TRUE;
}

void CFillPropPage::EnableControls() {
    // The mask goes in by reference because a pattern that takes no scale withdraws bit 0x10: a
    // scale changed earlier no longer counts.
    EnableFillControls(*this, kPageFillControls, m_Fill, *m_pTable, m_ScaleSpin, m_nChangedMask);
}

// The bits are 1 for the foreground, 2 for the background, 4 for the background box, 8 for the
// pattern and 0x10 for the scale.
void CFillPropPage::Changed(int bit) {
    m_nChangedMask |= bit;
    RedrawItem(*this, kFillSample);
    SetModified(plat::TRUE);
}

void CFillPropPage::OnForeChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Fill.foreColor = plat::COLORREF(m_ForeButton.GetColor());
    // A new foreground moves a pattern of -1 to -2 on the button. This handler does not touch
    // m_Fill.pattern itself; OnPatternChanged is where it is read back from the button.
    if (m_Fill.pattern == -1)
        m_PatternButton.SetPattern(-2, true);
    Changed(1);
    *result = 0;
}

void CFillPropPage::OnBackChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Fill.backColor = plat::COLORREF(m_BackButton.GetColor());
    Changed(2);
    *result = 0;
}

void CFillPropPage::OnPatternChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Fill.pattern = int16_t(m_PatternButton.GetPattern());
    if (m_pTable != nullptr) {
        // Negative patterns have no row in the table, so m_PatternItem is left alone for them.
        if (m_Fill.pattern >= 0)
            m_pTable->Get(m_Fill.pattern, m_PatternItem);
        // The controls follow the new pattern before its own bit is set. If the mask was 0x10 from
        // a scale change and the new pattern takes no scale, it drops to 0 here and ends as 8.
        EnableControls();
    }
    Changed(8);
    *result = 0;
}

void CFillPropPage::OnBackgroundBox() {
    m_Fill.bkMode = plat::IsDlgButtonChecked(m_hWnd, kBackCheck) ? 2 : 1;
    Changed(4);
}

void CFillPropPage::OnScaleChange() {
    // A value outside 0.1 to 10 is ignored here, so the sample keeps the last good scale; the
    // range check of the saving exchange deals with what is left in the field.
    if (ReadFillScale(*this, kScaleEdit, m_Fill.scale))
        Changed(0x10);
}

void CFillPropPage::OnDrawItem(int nIDCtl, plat::DRAWITEMSTRUCT* item) {
    if (nIDCtl == kFillSample && (item->itemAction & plat::ODA_DRAWENTIRE) && m_pTable != nullptr)
        DrawFillSample(item, m_Fill, *m_pTable);
    CPropertyPage::OnDrawItem(nIDCtl, item);
}

// ---- text ----

IMPLEMENT_DYNCREATE(CFontPropPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CFontPropPage, CPropertyPage)
ON_CBN_SELCHANGE(kFaceList, &CFontPropPage::OnFace)
ON_CBN_SELCHANGE(kHorzAlignList, &CFontPropPage::OnHorzAlign)
ON_CBN_SELCHANGE(kVertAlignList, &CFontPropPage::OnVertAlign)
ON_BN_CLICKED(kBoldCheck, &CFontPropPage::OnBold)
ON_BN_CLICKED(kItalicCheck, &CFontPropPage::OnItalic)
ON_BN_CLICKED(kUnderlineCheck, &CFontPropPage::OnUnderline)
ON_BN_CLICKED(kStrikeCheck, &CFontPropPage::OnStrikeOut)
ON_EN_CHANGE(kSizeEdit, &CFontPropPage::OnSizeChange)
ON_EN_CHANGE(kTextEdit, &CFontPropPage::OnTextChange)
ON_NOTIFY(kButtonChanged, kTextColorButton, &CFontPropPage::OnColorChanged)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CFontPropPage::CFontPropPage(int nIDTemplate) : CPropertyPage(PageTemplate(nIDTemplate, kTextPageTemplate)) {
    NoHelp(*this);
}

CFontPropPage::~CFontPropPage() = default;

void CFontPropPage::DoDataExchange(plat::CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    plat::DDX_Control(pDX, kTextColorButton, m_ColorButton);
    DDX_Spin(pDX, kSizeSpin, m_SizeSpin, 2.0, 720.0, 2.0, WRAP_AROUND);
    // The text is optional. When there is one, it is exchanged directly with the string m_pText
    // points to, which must therefore outlive the page.
    if (m_pText != nullptr)
        plat::DDX_Text(pDX, kTextEdit, *m_pText);
    double height = m_FontBundle.height;
    DDX_Double(pDX, kSizeEdit, &height);
    DDV_DoubleRange(pDX, &height, 4, 0, 720.0);
    // The height is stored only after the size edit has changed. Otherwise the number as the edit
    // shows it, perhaps with fewer digits, would replace the exact height of an untouched bundle.
    if (pDX->m_bSaveAndValidate && (m_nChangedMask & 0x80))
        m_FontBundle.height = height;
    // Bits 0 and 1 of the flags hold the horizontal index, bits 2 and 3 the vertical one, and
    // m_nAlignOptions says which of the two the page offers. An index of -1, nothing selected,
    // keeps the old bits. With flags 0x19 the lists show 1 and 2; choosing vertical 1 gives 0x11 |
    // 4, that is 0x15, with bold still set.
    if (m_nAlignOptions & 1) {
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
    plat::DDX_Control(pDX, kTextEdit, m_TextEdit);
    plat::DDX_Control(pDX, kFaceList, m_FaceList);
}

plat::BOOL CFontPropPage::OnInitDialog() {
    // The alignment lists are filled before the base call, whose exchange selects entries in them
    // by index; an empty list would have nothing to select.
    FillAlignLists(*this);
    CPropertyPage::OnInitDialog();
    bool textFocused = false;
    if (m_pText != nullptr) {
        if (m_bWantReturn)
            m_TextEdit.ModifyStyle(0, plat::ES_WANTRETURN);
        SetWindowText("Text");
        GotoDlgCtrl(&m_TextEdit);
        textFocused = true;
    } else {
        // The page keeps its layout; only the text goes.
        ShowItems(m_hWnd, {kTextLabel, kTextEdit}, plat::SW_HIDE);
    }
    // This has to follow the base call, which attaches m_FaceList to its control.
    FillFaceList(m_FaceList.m_hWnd, m_bAllFonts != 0);
    // The font index counts only when it lies inside the table: with five fonts, index 5 or -1
    // falls back to the face in m_FontItem.
    if (m_pFontTable != nullptr && m_FontBundle.font >= 0 && m_FontBundle.font < m_pFontTable->GetCount())
        SelectFace(m_FaceList.m_hWnd, m_pFontTable->GetAt(m_FontBundle.font).face);
    else
        SelectFace(m_FaceList.m_hWnd, m_FontItem.face);
    m_ColorButton.Initialize(m_FontBundle.color, kTextPageTemplate);
    HideAlignOptions(*this, m_nAlignOptions);
    // The boxes must start in step with the flags, because ToggleStyle flips bits and does not
    // look at the boxes.
    CheckStyleBoxes(*this, m_FontBundle);
    m_nChangedMask = 0;
    Unchanged(*this);
    // FALSE tells the dialog manager that the focus was already set, here to the text edit; TRUE
    // would move it to the first control.
    return textFocused ? plat::FALSE : plat::TRUE;
}

void CFontPropPage::OnOK() {
    // OnFace only records that the face changed. The choice is settled here, and when TakeFace
    // gives false the base OnOK is not reached.
    if (!TakeFace(m_FaceList.m_hWnd, m_FontItem, m_pFontTable, m_FontBundle.font))
        return;
    CPropertyPage::OnOK();
}

// Unlike the line and fill pages, this one leaves the redraw to the callers, as alignment, size
// and text changes do not repaint the sample.
void CFontPropPage::Changed(int bit) {
    m_nChangedMask |= bit;
    SetModified(plat::TRUE);
}

void CFontPropPage::ToggleStyle(unsigned flag, int bit) {
    // One click flips one bit: flags 0x10 become 0x30 after a click on italic and 0x10 again after
    // a second one. The mask bit stays set even when the style is back where it began.
    m_FontBundle.flags ^= uint16_t(flag);
    Changed(bit);
    RedrawItem(*this, kTextSample);
}

void CFontPropPage::OnFace() {
    // No face is copied here; DrawTextSample takes it from the list when the sample repaints.
    Changed(0x40);
    RedrawItem(*this, kTextSample);
}

void CFontPropPage::OnHorzAlign() {
    // The index itself is read from the list by the next saving exchange, as it is for the
    // vertical alignment.
    Changed(1);
}

void CFontPropPage::OnVertAlign() {
    Changed(2);
}

void CFontPropPage::OnBold() {
    ToggleStyle(kPageBold, 4);
}

void CFontPropPage::OnItalic() {
    ToggleStyle(kPageItalic, 8);
}

void CFontPropPage::OnUnderline() {
    ToggleStyle(kPageUnderline, 0x20);
}

void CFontPropPage::OnStrikeOut() {
    ToggleStyle(kPageStrikeOut, 0x10);
}

void CFontPropPage::OnSizeChange() {
    // This bit is what allows DoDataExchange to store the height. The sample is as tall as its
    // control whatever the size, so it needs no redraw.
    Changed(0x80);
}

void CFontPropPage::OnTextChange() {
    Changed(0x200);
}

void CFontPropPage::OnColorChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_FontBundle.color = plat::COLORREF(m_ColorButton.GetColor());
    Changed(0x100);
    RedrawItem(*this, kTextSample);
    *result = 0;
}

void CFontPropPage::OnDrawItem(int nIDCtl, plat::DRAWITEMSTRUCT* item) {
    if (nIDCtl == kTextSample && (item->itemAction & plat::ODA_DRAWENTIRE))
        DrawTextSample(item, m_FaceList.m_hWnd, m_FontBundle);
    CPropertyPage::OnDrawItem(nIDCtl, item);
}

// ---- symbol ----

IMPLEMENT_DYNCREATE(CMarkerPropPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CMarkerPropPage, CPropertyPage)
ON_CBN_SELCHANGE(kSetList, &CMarkerPropPage::OnSet)
ON_EN_CHANGE(kSymbolSizeEdit, &CMarkerPropPage::OnSizeChange)
ON_NOTIFY(kButtonChanged, kSymbolColorButton, &CMarkerPropPage::OnColorChanged)
ON_NOTIFY(TBLN_SELCHANGE, kSymbolTable, &CMarkerPropPage::OnSymbolChanged)
ON_NOTIFY(TBLN_DOUBLECLICK, kSymbolTable, &CMarkerPropPage::OnSymbolDoubleClick)
END_MESSAGE_MAP()

CMarkerPropPage::CMarkerPropPage(int nIDTemplate)
    : CPropertyPage(PageTemplate(nIDTemplate, kSymbolPageTemplate)) {
    NoHelp(*this);
}

CMarkerPropPage::~CMarkerPropPage() = default;

void CMarkerPropPage::DoDataExchange(plat::CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    plat::DDX_Control(pDX, kSymbolColorButton, m_ColorButton);
    plat::DDX_Control(pDX, kSymbolTable, m_SymbolTable);
    DDX_SpinPageUnits(pDX, kSymbolSizeSpin, m_SizeSpin, 0.01, 4.0, 0.01, 2, WRAP_AROUND);
    plat::DDX_Control(pDX, kSetList, m_FaceList);
    if (m_bShowSize) {
        // The exchange takes whole units, so 149.6 is shown as 150. Converting a double that does
        // not fit an int is undefined, hence the test, which turns infinities, NaN and sizes of
        // 2e9 or more into 0.
        const double rounded = std::round(m_Marker.size);
        int size = std::isfinite(rounded) && std::fabs(rounded) < 2e9 ? int(rounded) : 0;
        DDX_Length(pDX, kSymbolSizeEdit, &size, 2);
        DDV_PageLength(pDX, &size, 4, 0, kPageMaxSymbolSize);
        m_Marker.size = size;
    }
}

plat::BOOL CMarkerPropPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // The set list is ready only after the base call. The set that comes back goes into the symbol
    // table below, so the list and the table start on the same one.
    const int set = InitSymbolSetList(m_FaceList.m_hWnd, m_Marker, m_pFontTable, m_FontItem,
                                      m_bDefaultEntry != 0, m_bAllFonts != 0);
    m_ColorButton.Initialize(m_Marker.color, kSymbolPageTemplate);
    m_SymbolTable.Initialize(4, 5, kSymbolNumber, set, m_Marker.symbol, 0);
    m_SymbolTable.SetColor(m_Marker.color);
    if (!m_bShowSize)
        ShowDlgItems(m_hWnd, kSymbolSizeLabel, kSymbolSizeSpin, plat::SW_HIDE);
    if (!m_bShowColor)
        ShowDlgItems(m_hWnd, kSymbolColorLabel, kSymbolColorButton, plat::SW_HIDE);
    m_nChangedMask = 0;
    Unchanged(*this);
    return plat::TRUE;
}

void CMarkerPropPage::OnOK() {
    // As on the text page, a set that cannot be taken stops here, before the base OnOK.
    if (!TakeSymbolSet(m_FaceList.m_hWnd, m_Marker, m_FontItem, m_pFontTable))
        return;
    CPropertyPage::OnOK();
}

// The bits are 1 for the set, 2 for the symbol, 4 for the size and 8 for the colour. There is no
// separate sample to redraw.
void CMarkerPropPage::Changed(int bit) {
    m_nChangedMask |= bit;
    SetModified(plat::TRUE);
}

void CMarkerPropPage::OnSet() {
    Changed(1);
    // The font number is the entry's item data and not its position. Without a selection the
    // answer is negative, and the table keeps the font it has.
    const plat::LRESULT at = plat::SendMessage(m_FaceList.m_hWnd, plat::CB_GETCURSEL, 0, 0);
    if (at >= 0)
        m_SymbolTable.SetFont(
            int(plat::SendMessage(m_FaceList.m_hWnd, plat::CB_GETITEMDATA, plat::WPARAM(at), 0)));
}

void CMarkerPropPage::OnSizeChange() {
    // The new size is read by the next saving exchange; only the bit is set now.
    Changed(4);
}

void CMarkerPropPage::OnColorChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Marker.color = plat::COLORREF(m_ColorButton.GetColor());
    // The table gets the colour as well, or its symbols would go on showing the old one.
    m_SymbolTable.SetColor(m_Marker.color);
    Changed(8);
    *result = 0;
}

void CMarkerPropPage::OnSymbolChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Marker.symbol = int16_t(m_SymbolTable.GetMarker());
    Changed(2);
    *result = 0;
}

void CMarkerPropPage::OnSymbolDoubleClick(plat::NMHDR*, plat::LRESULT* result) {
    // The command is posted and not sent, so the table's notification returns before the page is
    // asked to close.
    PostMessage(plat::WM_COMMAND, plat::IDOK, 0);
    *result = 0;
}

// ---- line and fill ----

IMPLEMENT_DYNCREATE(CLineFillPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CLineFillPage, CPropertyPage)
ON_NOTIFY(kButtonChanged, kLfForeButton, &CLineFillPage::OnForeChanged)
ON_NOTIFY(kButtonChanged, kLfBackButton, &CLineFillPage::OnBackChanged)
ON_NOTIFY(kButtonChanged, kLfPatternButton, &CLineFillPage::OnPatternChanged)
ON_BN_CLICKED(kLfBackCheck, &CLineFillPage::OnBackgroundBox)
ON_EN_CHANGE(kLfScaleEdit, &CLineFillPage::OnScaleChange)
ON_NOTIFY(kButtonChanged, kLfLineColorButton, &CLineFillPage::OnLineColorChanged)
ON_NOTIFY(kButtonChanged, kLfStyleButton, &CLineFillPage::OnStyleChanged)
ON_EN_CHANGE(kLfWidthEdit, &CLineFillPage::OnWidthChange)
ON_EN_CHANGE(kEndScaleEdit, &CLineFillPage::OnEndScaleChange)
ON_CBN_SELCHANGE(kStartStyleList, &CLineFillPage::OnStartStyle)
ON_CBN_SELCHANGE(kEndStyleList, &CLineFillPage::OnEndStyle)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CLineFillPage::CLineFillPage(int nIDTemplate)
    : CPropertyPage(PageTemplate(nIDTemplate, kLineFillPageTemplate)) {
    NoHelp(*this);
}

CLineFillPage::~CLineFillPage() = default;

void CLineFillPage::DoDataExchange(plat::CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    // Unlike on the line page, the end-style controls are attached whether or not m_bEndStyles is
    // set, so a template passed to this page must contain them all. Only the scale value depends
    // on the flag.
    plat::DDX_Control(pDX, kStartLabel, m_StartLabel);
    plat::DDX_Control(pDX, kScaleLabel, m_ScaleLabel);
    plat::DDX_Control(pDX, kEndLabel, m_EndLabel);
    plat::DDX_Control(pDX, kStartStyleList, m_StartList);
    plat::DDX_Control(pDX, kEndScaleEdit, m_EndScaleEdit);
    plat::DDX_Control(pDX, kEndStyleList, m_EndList);
    plat::DDX_Control(pDX, kEndStyleGroup, m_EndGroup);
    plat::DDX_Control(pDX, kLfForeButton, m_FillForeButton);
    plat::DDX_Control(pDX, kLfBackButton, m_FillBackButton);
    plat::DDX_Control(pDX, kLfPatternButton, m_PatternButton);
    plat::DDX_Control(pDX, kLfLineColorButton, m_LineColorButton);
    plat::DDX_Control(pDX, kLfStyleButton, m_StyleButton);
    DDX_Spin(pDX, kEndScaleSpin, m_EndScaleSpin, 0.1, 100.0, 0.1, WRAP_AROUND);
    if (m_bEndStyles)
        ExchangePageEndScale(pDX, m_EndStyle);
    ExchangeWidth(pDX, kLfWidthSpin, m_WidthSpin, kLfWidthEdit, m_Line.width);
    ExchangeFillScale(pDX, kLfScaleSpin, m_ScaleSpin, kLfScaleEdit, m_Fill.scale);
}

plat::BOOL CLineFillPage::OnInitDialog() {
    // Both tables are dereferenced below and must be set before the page is created.
    if (m_pFillTable == nullptr || m_pLineTable == nullptr) {
        HVC_INTERNAL("LineFillPage");
    }
    CPropertyPage::OnInitDialog();
    SetWindowText(m_strTitle);
    m_FillForeButton.Initialize(m_Fill.foreColor, kLineFillTemplate);
    m_FillBackButton.Initialize(m_Fill.backColor, kLineFillTemplate);
    m_PatternButton.Initialize(m_Fill.pattern, *m_pFillTable, kLineFillTemplate);
    m_LineColorButton.Initialize(m_Line.color, kLineFillTemplate);
    m_StyleButton.Initialize(m_Line.style, *m_pLineTable, kLineFillTemplate);
    EnableControls();
    m_nLineChangedMask = 0;
    m_nFillChangedMask = 0;
    Unchanged(*this);
    // This may follow the clearing of the masks because selecting an entry by message sends no
    // change notification.
    if (m_bEndStyles)
        SelectEndStyles(*this, m_EndStyle);
    else
        ShowItems(m_hWnd,
                  {kStartLabel, kScaleLabel, kEndLabel, kStartStyleList, kEndScaleSpin, kEndScaleEdit,
                   kEndStyleList, kEndStyleGroup},
                  plat::SW_HIDE);
    return plat::TRUE;
}

void CLineFillPage::EnableControls() {
    // EnableFillControls needs an int to refer to and the member is a short, so the mask goes
    // through a copy that is stored back, with bit 0x10 possibly cleared.
    int mask = m_nFillChangedMask;
    EnableFillControls(*this, kPageLineFillControls, m_Fill, *m_pFillTable, m_ScaleSpin, mask);
    m_nFillChangedMask = short(mask);
}

// Fill and line changes have separate masks that use the same bit values: 8 is the pattern here
// and the line style in the other.
void CLineFillPage::FillChanged(int bit) {
    m_nFillChangedMask = short(m_nFillChangedMask | bit);
    RedrawItem(*this, kLfSample);
    SetModified(plat::TRUE);
}

// The line sample depends on every line value. The outlined fill shows colour, style and width but
// no ends, so end changes pass false and spare it the redraw.
void CLineFillPage::LineChanged(int bit, bool bothSamples) {
    m_nLineChangedMask = short(m_nLineChangedMask | bit);
    RedrawItem(*this, kLineSample);
    if (bothSamples)
        RedrawItem(*this, kLfSample);
    SetModified(plat::TRUE);
}

void CLineFillPage::OnForeChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Fill.foreColor = plat::COLORREF(m_FillForeButton.GetColor());
    // The pattern button moves from -1 to -2 just as on the fill page, and OnPatternChanged again
    // does the reading back.
    if (m_Fill.pattern == -1)
        m_PatternButton.SetPattern(-2, true);
    FillChanged(1);
    *result = 0;
}

void CLineFillPage::OnBackChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Fill.backColor = plat::COLORREF(m_FillBackButton.GetColor());
    FillChanged(2);
    *result = 0;
}

void CLineFillPage::OnPatternChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Fill.pattern = int16_t(m_PatternButton.GetPattern());
    if (m_pFillTable != nullptr) {
        if (m_Fill.pattern >= 0)
            m_pFillTable->Get(m_Fill.pattern, m_PatternItem);
        // As on the fill page, the controls are adjusted before bit 8 is set, so an outdated scale
        // bit is gone by then.
        EnableControls();
    }
    FillChanged(8);
    *result = 0;
}

void CLineFillPage::OnBackgroundBox() {
    m_Fill.bkMode = plat::IsDlgButtonChecked(m_hWnd, kLfBackCheck) ? 2 : 1;
    FillChanged(4);
}

void CLineFillPage::OnScaleChange() {
    if (ReadFillScale(*this, kLfScaleEdit, m_Fill.scale))
        FillChanged(0x10);
}

void CLineFillPage::OnLineColorChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Line.color = plat::COLORREF(m_LineColorButton.GetColor());
    LineChanged(1, true);
    *result = 0;
}

void CLineFillPage::OnStyleChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Line.style = int16_t(m_StyleButton.GetStyle());
    CopyStyle(m_pLineTable, m_Line.style, m_StyleItem);
    LineChanged(8, true);
    *result = 0;
}

void CLineFillPage::OnWidthChange() {
    if (ReadWidth(*this, kLfWidthEdit, m_Line.width))
        LineChanged(0x10, true);
}

void CLineFillPage::OnEndScaleChange() {
    // The ends' scale stays in the edit until the saving exchange; the line sample reads it from
    // there.
    LineChanged(0x20, false);
}

void CLineFillPage::OnStartStyle() {
    if (ReadEndStyle(*this, kStartStyleList, m_EndStyle.startStyle))
        LineChanged(0x20, false);
}

void CLineFillPage::OnEndStyle() {
    if (ReadEndStyle(*this, kEndStyleList, m_EndStyle.endStyle))
        LineChanged(0x20, false);
}

void CLineFillPage::OnDrawItem(int nIDCtl, plat::DRAWITEMSTRUCT* item) {
    // Both samples need a table by reference or by pointer, so neither is painted until the two
    // are set. The base call below runs in any case.
    if ((item->itemAction & plat::ODA_DRAWENTIRE) && m_pFillTable != nullptr && m_pLineTable != nullptr) {
        if (nIDCtl == kLineSample) {
            LineSample sample{
                &m_Line, m_pLineTable, m_bEndStyles != 0, m_EndStyle.startStyle, m_EndStyle.endStyle, 0};
            // An unreadable scale turns the ends off for this one drawing and leaves m_EndStyle
            // unchanged.
            sample.endStyles = sample.endStyles && ReadEndScale(*this, sample.endScale);
            DrawLineSample(item, sample);
        } else if (nIDCtl == kLfSample) {
            DrawLineFillSample(item, m_Line, *m_pLineTable, m_Fill, *m_pFillTable);
        }
    }
    CPropertyPage::OnDrawItem(nIDCtl, item);
}

} // namespace hvc
