// The text editor dialog: the math-text edit control with its tool bar. Every
// tool-bar action goes to the edit control and gives it the focus back; the
// control's caret notifications refresh the tool bar.
#include <widgetry/MTEditDlg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "AttribDlgCommon.h"
#include "DialogSupport.h"
#include "EditorPictures.h"
#include <drawcore/Fonts.h>
#include <platform/base/Resource.h>
#include <platform/gdi/Gdi.h>
#include <platform/mfc/AfxApp.h>
#include <platform/ui/Clipboard.h>
#include <platform/ui/Controls.h>
#include <platform/ui/DialogTemplate.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>
#include <widgetry/AttribDlgs.h>
#include <widgetry/DateTimeFormatDlg.h>
#include <widgetry/HvcDC.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/TemplateLibraryDlg.h>
#include <widgetry/Units.h>
#include <widgetry/widgetry.h>

#include "LibraryResources.h"

namespace hvc {

using plat::CDialog;

namespace mtedit_dlg {

// Many of these ids are also string ids in the library's table: OnToolTipNotify loads the tip
// under the control's own id, so 17908 names both the bold button and its tip. Renumbering a
// control means renumbering its string.
constexpr unsigned kMteTemplate = 17996;
constexpr int kMteTextCtl = 17990;
constexpr int kMteFaceList = 17900;
constexpr int kMteSize = 17901;
constexpr int kMteSizeSpin = 17921;
constexpr int kMteColor = 17918;
constexpr int kMteBold = 17908;
constexpr int kMteItalic = 17909;
constexpr int kMteUnderline = 17910;
constexpr int kMteStrike = 17919;
constexpr int kMteSuper = 17980;
constexpr int kMteSub = 17981;
constexpr int kMtePosSign = 17923;
constexpr int kMtePos = 17904;
constexpr int kMtePosSpin = 17928;
constexpr int kMteReset = 17924;
constexpr int kMteCut = 17905;
constexpr int kMteCopy = 17906;
constexpr int kMtePaste = 17907;
constexpr int kMteSymbol = 17914;
constexpr int kMteDate = 17922;
constexpr int kMteLibrary = 17937;
constexpr int kMteUndo = 17930;
constexpr int kMteRedo = 17927;
// The three alignment ids must stay consecutive, because CheckRadioButton clears the whole range
// from left to right before it sets one.
constexpr int kMteLeft = 17938;
constexpr int kMteCenter = 17939;
constexpr int kMteRight = 17940;
constexpr int kMteZoom = 17931;
constexpr int kMteZoomSpin = 17932;
constexpr int kMteSuper2 = 17912;
constexpr int kMteSub2 = 17911;
constexpr int kMteSubXSign = 17926;
constexpr int kMteSubYSign = 17925;
constexpr int kMteSubX = 17920;
constexpr int kMteSubXSpin = 17936;
constexpr int kMteSubY = 17915;
constexpr int kMteSubYSpin = 17933;
constexpr int kMteBackground = 22023;
constexpr int kMteAlignGroup = 1031;
constexpr int kMteHorz = 17916;
constexpr int kMteVert = 17917;

// The message map matches these two values against the code in the edit control's notifications,
// so they have to agree with what the control sends.
constexpr int kMteTextChanged = 1;
constexpr int kMteCaretChanged = 2;

// An automatic check box drawn as a push button: the system flips its state before the click is
// reported, so the handlers read the new state.
constexpr uint32_t kMteToggle = dialog::kChild | plat::WS_TABSTOP | plat::BS_AUTOCHECKBOX | plat::BS_PUSHLIKE;
constexpr uint32_t kMteRadio =
    dialog::kChild | plat::WS_TABSTOP | plat::BS_AUTORADIOBUTTON | plat::BS_PUSHLIKE;
// The system writes the position of this spin into its box as an integer. It starts disabled, and
// OnControlChanged enables it while the caret is in a sub-text.
constexpr uint32_t kMteSubSpin = dialog::kSpin | plat::UDS_SETBUDDYINT | plat::WS_DISABLED;
// The system draws nothing here; OnDrawItem paints an arrow that shows the sign of the
// neighbouring box.
constexpr uint32_t kMteSign = dialog::kChild | plat::WS_DISABLED | plat::BS_OWNERDRAW;

// The tool bar buttons keep short labels, which their pictures cover.
const plat::DialogControl kControls[] = {
    {"COMBOBOX", "", kMteFaceList, dialog::kDropList | plat::CBS_SORT, 7, 7, 96, 120},
    {"EDIT", "", kMteSize, dialog::kEdit, 106, 7, 44, 13},
    {"msctls_updown32", "", kMteSizeSpin, dialog::kSpin, 150, 7, 10, 13},
    {"BUTTON", "", kMteColor, dialog::kOwnerDraw, 163, 7, 24, 14},
    {"BUTTON", "B", kMteBold, kMteToggle, 190, 7, 16, 14},
    {"BUTTON", "I", kMteItalic, kMteToggle, 207, 7, 16, 14},
    {"BUTTON", "U", kMteUnderline, kMteToggle, 224, 7, 16, 14},
    {"BUTTON", "S", kMteStrike, kMteToggle, 241, 7, 16, 14},
    {"BUTTON", "上", kMteSuper, kMteToggle, 261, 7, 16, 14},
    {"BUTTON", "下", kMteSub, kMteToggle, 278, 7, 16, 14},
    {"BUTTON", "", kMtePosSign, kMteSign, 7, 25, 8, 13},
    {"EDIT", "", kMtePos, dialog::kEdit, 16, 25, 30, 13},
    {"msctls_updown32", "", kMtePosSpin, dialog::kSpin | plat::UDS_NOTHOUSANDS, 46, 25, 10, 13},
    {"BUTTON", "重置", kMteReset, dialog::kButton, 59, 25, 24, 14},
    {"BUTTON", "剪切", kMteCut, dialog::kButton | plat::WS_DISABLED, 87, 25, 24, 14},
    {"BUTTON", "拷贝", kMteCopy, dialog::kButton | plat::WS_DISABLED, 112, 25, 24, 14},
    {"BUTTON", "粘贴", kMtePaste, dialog::kButton, 137, 25, 24, 14},
    {"BUTTON", "符号", kMteSymbol, dialog::kButton, 165, 25, 24, 14},
    {"BUTTON", "日期/时间", kMteDate, dialog::kButton, 190, 25, 42, 14},
    {"BUTTON", "模板", kMteLibrary, dialog::kButton, 233, 25, 24, 14},
    {"BUTTON", "撤销", kMteUndo, dialog::kButton | plat::WS_DISABLED, 261, 25, 24, 14},
    {"BUTTON", "重做", kMteRedo, dialog::kButton | plat::WS_DISABLED, 286, 25, 24, 14},
    {"BUTTON", "左", kMteLeft, kMteRadio | plat::WS_GROUP, 314, 25, 16, 14},
    {"BUTTON", "中", kMteCenter, kMteRadio, 331, 25, 16, 14},
    {"BUTTON", "右", kMteRight, kMteRadio, 348, 25, 16, 14},
    {"HV_MTEditCtrl", "", kMteTextCtl, dialog::kChild | plat::WS_TABSTOP | plat::WS_BORDER | plat::WS_GROUP,
     7, 44, 290, 160},
    {"BUTTON", "缩放", -1, dialog::kGroup, 304, 44, 64, 32},
    {"EDIT", "", kMteZoom, dialog::kEdit, 311, 57, 40, 13},
    {"msctls_updown32", "", kMteZoomSpin, dialog::kSpin, 351, 57, 10, 13},
    {"BUTTON", "上", kMteSuper2, dialog::kButton & ~plat::WS_VISIBLE, 304, 44, 16, 13},
    {"BUTTON", "下", kMteSub2, dialog::kButton & ~plat::WS_VISIBLE, 321, 44, 16, 13},
    {"BUTTON", "辅助位置", -1, dialog::kGroup, 304, 80, 64, 50},
    {"BUTTON", "", kMteSubXSign, kMteSign, 311, 93, 8, 13},
    {"EDIT", "", kMteSubX, dialog::kEdit | plat::WS_DISABLED, 320, 93, 30, 13},
    {"msctls_updown32", "", kMteSubXSpin, kMteSubSpin, 350, 93, 10, 13},
    {"BUTTON", "", kMteSubYSign, kMteSign, 311, 110, 8, 13},
    {"EDIT", "", kMteSubY, dialog::kEdit | plat::WS_DISABLED, 320, 110, 30, 13},
    {"msctls_updown32", "", kMteSubYSpin, kMteSubSpin, 350, 110, 10, 13},
    {"BUTTON", "背景...", kMteBackground, dialog::kButton, 304, 136, 64, 14},
    {"BUTTON", "排列", kMteAlignGroup, dialog::kGroup, 7, 208, 200, 30},
    {"COMBOBOX", "", kMteHorz, dialog::kDropList, 14, 220, 90, 60},
    {"COMBOBOX", "", kMteVert, dialog::kDropList, 110, 220, 90, 60},
    {"BUTTON", "确认", plat::IDOK, dialog::kDefButton, 250, 222, 56, 14},
    {"BUTTON", "取消", plat::IDCANCEL, dialog::kButton, 312, 222, 56, 14},
};
const plat::DialogResource kDialog{plat::kDialogResourceSignature,
                                   dialog::kModalStyle,
                                   0,
                                   0,
                                   375,
                                   244,
                                   "文本编辑器",
                                   dialog::kFace,
                                   dialog::kPointSize,
                                   kControls,
                                   std::size(kControls)};
const plat::ResourceEntry kResources[] = {plat::DialogResourceEntry(kMteTemplate, kDialog)};

// The position of an item in its list is the stored code: horizontal in bits 0 and 1 of the
// alignment, vertical in bits 2 and 3. Reordering the items would change the meaning of saved
// texts.
const char* const kMteHorzItems[] = {"左齐", "居中", "右齐"};
const char* const kMteVertItems[] = {"上齐", "基线", "下齐", "居中"};

// The face record of the type manager's font `index`; false when it fails.
bool ReadFaceRecord(int index, FONTITEM& out) {
    // The type manager's functions are reached through pointers that may be null, which counts as
    // failure. On failure `out` is unchanged; on success just the face, attributes and pitch are
    // set and its other fields are kept.
    const IMAFNTAB& table = ImaTable();
    if (table.GetFontInfo == nullptr)
        return false;
    _IMAFONTINFO info{};
    if (table.GetFontInfo(index, &info) == 0)
        return false;
    std::memcpy(out.face, info.face, sizeof out.face);
    // The copied bytes may fill the array, so the last one is made the terminator.
    out.face[sizeof out.face - 1] = 0;
    out.attributes = int16_t(info.attributes);
    out.pitchAndFamily = int16_t(info.pitchAndFamily);
    return true;
}

// The integer at the start of a text, 0 when there is none.
int LeadingBoxInteger(const plat::CString& text) {
    // Parsing stops at the first character that is not part of the number, so "150%" gives 150 and
    // "-12" gives -12.
    return int(std::strtol(text.GetString(), nullptr, 10));
}

// Negative gives 0, positive 1 and zero 2. OnDrawItem adds this to the first icon of a group, so
// the icons must follow the same order.
int SignIndex(int value) {
    return value < 0 ? 0 : value > 0 ? 1 : 2;
}

// The tool bar buttons and their images in bitmap 17998.
struct ToolPicture {
    // Several controls may share an image: 9 serves both subscript buttons and 10 both superscript
    // buttons.
    int id;
    int image;
};
constexpr ToolPicture kToolPictures[] = {
    {kMteBold, 0},   {kMteCopy, 1},    {kMteCut, 2},     {kMteItalic, 4}, {kMteLibrary, 5},
    {kMtePaste, 6},  {kMteRedo, 7},    {kMteStrike, 8},  {kMteSub, 9},    {kMteSub2, 9},
    {kMteSuper, 10}, {kMteSuper2, 10}, {kMteSymbol, 11}, {kMteDate, 12},  {kMteUnderline, 13},
    {kMteUndo, 14},  {kMteLeft, 15},   {kMteCenter, 16}, {kMteRight, 17},
};

} // namespace mtedit_dlg
using namespace mtedit_dlg;

// Typed numbers are applied when their box loses the focus, and spin steps at once. The change
// messages of these boxes do no more than mark the size as changed or repaint a sign.
BEGIN_MESSAGE_MAP(CMTEditDlg, CDialog)
ON_BN_CLICKED(kMteBold, &ThisClass::OnBold)
ON_BN_CLICKED(kMteItalic, &ThisClass::OnItalic)
ON_BN_CLICKED(kMteUnderline, &ThisClass::OnUnderline)
ON_BN_CLICKED(kMteStrike, &ThisClass::OnStrikethrough)
ON_CBN_SELCHANGE(kMteFaceList, &ThisClass::OnSelchangeFont)
ON_CBN_CLOSEUP(kMteFaceList, &ThisClass::OnCloseupFont)
ON_CBN_SELCHANGE(kMteHorz, &ThisClass::OnSelchangeHAlignment)
ON_CBN_SELCHANGE(kMteVert, &ThisClass::OnSelchangeVAlignment)
ON_EN_KILLFOCUS(kMteSize, &ThisClass::OnKillfocusFontSize)
ON_EN_CHANGE(kMteSize, &ThisClass::OnChangeFontSize)
ON_NOTIFY(plat::UDN_DELTAPOS, kMteSizeSpin, &ThisClass::OnDeltaposFontSizeSpin)
ON_EN_KILLFOCUS(kMtePos, &ThisClass::OnKillfocusCharPos)
ON_EN_CHANGE(kMtePos, &ThisClass::OnChangeCharPos)
ON_NOTIFY(plat::UDN_DELTAPOS, kMtePosSpin, &ThisClass::OnDeltaposCharPosSpin)
ON_BN_CLICKED(kMteSuper, &ThisClass::OnSuperscript)
ON_BN_CLICKED(kMteSub, &ThisClass::OnSubscript)
ON_BN_CLICKED(kMteSuper2, &ThisClass::OnSuperscript2)
ON_BN_CLICKED(kMteSub2, &ThisClass::OnSubscript2)
ON_BN_CLICKED(kMteUndo, &ThisClass::OnUndo)
ON_BN_CLICKED(kMteRedo, &ThisClass::OnRedo)
ON_BN_CLICKED(kMteCut, &ThisClass::OnCut)
ON_BN_CLICKED(kMteCopy, &ThisClass::OnCopy)
ON_BN_CLICKED(kMtePaste, &ThisClass::OnPaste)
ON_BN_CLICKED(kMteSymbol, &ThisClass::OnSymbol)
ON_BN_CLICKED(kMteLibrary, &ThisClass::OnLibrary)
ON_BN_CLICKED(kMteDate, &ThisClass::OnInsertDateTime)
ON_BN_CLICKED(kMteLeft, &ThisClass::OnLeftAlign)
ON_BN_CLICKED(kMteCenter, &ThisClass::OnCenterAlign)
ON_BN_CLICKED(kMteRight, &ThisClass::OnRightAlign)
ON_EN_CHANGE(kMteSubX, &ThisClass::OnChangeCharSHPos)
ON_EN_KILLFOCUS(kMteSubX, &ThisClass::OnKillfocusCharSHPos)
ON_NOTIFY(plat::UDN_DELTAPOS, kMteSubXSpin, &ThisClass::OnDeltaposCharSHPosSpin)
ON_EN_CHANGE(kMteSubY, &ThisClass::OnChangeCharSVPos)
ON_EN_KILLFOCUS(kMteSubY, &ThisClass::OnKillfocusCharSVPos)
ON_NOTIFY(plat::UDN_DELTAPOS, kMteSubYSpin, &ThisClass::OnDeltaposCharSVPosSpin)
ON_EN_CHANGE(kMteZoom, &ThisClass::OnChangeZoom)
ON_EN_KILLFOCUS(kMteZoom, &ThisClass::OnKillfocusZoom)
ON_NOTIFY(plat::UDN_DELTAPOS, kMteZoomSpin, &ThisClass::OnDeltaposZoomSpin)
ON_BN_CLICKED(kMteReset, &ThisClass::OnBaselineBtn)
ON_BN_CLICKED(kMteBackground, &ThisClass::OnBkColorBtn)
ON_NOTIFY(attrib::kButtonChanged, kMteColor, &ThisClass::OnColorChanged)
ON_NOTIFY(kMteTextChanged, kMteTextCtl, &ThisClass::OnMathTextChanged)
ON_NOTIFY(kMteCaretChanged, kMteTextCtl, &ThisClass::OnControlChanged)
ON_WM_DRAWITEM()
ON_WM_SYSCOMMAND()
ON_NOTIFY_EX_RANGE(plat::TTN_NEEDTEXT, 0, 0xFFFFFFFFu, &ThisClass::OnToolTipNotify)
END_MESSAGE_MAP()

CMTEditDlg::CMTEditDlg(plat::CWnd* pParent) : CDialog(kMteTemplate, pParent) {
    // The template names the control's window class, so the class has to be registered before the
    // dialog window is created.
    CMTEditCtrl::Register();
}

CMTEditDlg::~CMTEditDlg() = default;

void CMTEditDlg::DoDataExchange(plat::CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // On the first pass this attaches the members to the windows that the template created. Before
    // that m_Edit has no window and none of its handlers run.
    plat::DDX_Control(pDX, kMteTextCtl, m_Edit);
    plat::DDX_Control(pDX, kMteFaceList, m_FaceList);
    plat::DDX_Control(pDX, kMteHorz, m_HorzList);
    plat::DDX_Control(pDX, kMteVert, m_VertList);
    plat::DDX_Control(pDX, kMteColor, m_ColorButton);
    plat::DDX_Control(pDX, kMteSubXSpin, m_SubXSpin);
    plat::DDX_Control(pDX, kMteSubYSpin, m_SubYSpin);
    // The numbers are lower limit, upper limit and step: the size runs from 2 to 720 by 2.
    DDX_Spin(pDX, kMteSizeSpin, m_SizeSpin, 2.0, 720.0, 2.0, WRAP_CLAMP);
    DDX_Spin(pDX, kMtePosSpin, m_CharPosSpin, -500, 500, 1, WRAP_CLAMP);
    DDX_Spin(pDX, kMteZoomSpin, m_ZoomSpin, 10, 1000, 5, WRAP_CLAMP);
    m_SizeSpin.SetFormat("%lg pts");
    // The bundle is packed: its height is exchanged through an aligned copy.
    double height = m_FontBundle.height;
    DDX_Double(pDX, kMteSize, &height);
    DDV_DoubleRange(pDX, &height, 4, 0.0, 720.0);
    m_FontBundle.height = height;
    // Bits 1 and 2 of the options tell which alignment lists are in use. A list that is not in use
    // neither shows nor changes its part of the alignment.
    if (m_nAlignOptions & 1) {
        int h = m_MathText.alignment & 3;
        plat::DDX_CBIndex(pDX, kMteHorz, h);
        if (pDX->m_bSaveAndValidate)
            m_MathText.alignment = (m_MathText.alignment & ~3) | (h & 3);
    }
    if (m_nAlignOptions & 2) {
        // Alignment 9 is binary 1001: horizontal 1, vertical 2. Choosing vertical 3 clears bits 2
        // and 3 and sets both, which gives 13.
        int v = (m_MathText.alignment >> 2) & 3;
        plat::DDX_CBIndex(pDX, kMteVert, v);
        if (pDX->m_bSaveAndValidate)
            m_MathText.alignment = (m_MathText.alignment & ~0xC) | ((v & 3) << 2);
    }
}

plat::BOOL CMTEditDlg::OnInitDialog() {
    // The lists need their items before the exchange selects in them.
    if (plat::CWnd* h = GetDlgItem(kMteHorz))
        for (const char* item : kMteHorzItems)
            h->SendMessage(plat::CB_ADDSTRING, 0, reinterpret_cast<plat::LPARAM>(item));
    if (plat::CWnd* v = GetDlgItem(kMteVert))
        for (const char* item : kMteVertItems)
            v->SendMessage(plat::CB_ADDSTRING, 0, reinterpret_cast<plat::LPARAM>(item));
    // The base call runs the data exchange, so the attached controls can be used from here on.
    CDialog::OnInitDialog();
    // The second sub- and superscript buttons are hidden (the template form
    // makes every control visible).
    for (int id : {kMteSuper2, kMteSub2})
        if (plat::CWnd* button = GetDlgItem(id))
            button->ShowWindow(plat::SW_HIDE);
    ModifyStyleEx(0, plat::WS_EX_CONTEXTHELP);
    EnableToolTips(plat::TRUE);
    // Both an empty face and the short name stand for the same default symbol face.
    if (m_strSymbolFace.IsEmpty() || std::strcmp(m_strSymbolFace.GetString(), "Default Symbols") == 0)
        m_strSymbolFace = "HVI Default Symbols";
    FillFaceList();
    m_ColorButton.Initialize(m_FontBundle.color, kMteTemplate);
    // The vector owns the picture buttons, which must live as long as the windows they are
    // attached to. Clearing it drops those from an earlier showing of the same dialog object.
    m_Pictures.clear();
    for (const ToolPicture& p : kToolPictures) {
        auto button = std::make_unique<CPictureButton>();
        // When attaching fails the object is dropped and the button keeps its text label.
        if (button->Attach(this, p.id, kEditorToolBitmap, p.image))
            m_Pictures.push_back(std::move(button));
    }
    auto reset = std::make_unique<CPictureButton>();
    if (reset->AttachIcon(this, kMteReset, kIconReset))
        m_Pictures.push_back(std::move(reset));
    const bool horizontal = (m_nAlignOptions & 1) != 0;
    const bool vertical = (m_nAlignOptions & 2) != 0;
    m_HorzList.ShowWindow(horizontal ? plat::SW_SHOW : plat::SW_HIDE);
    m_VertList.ShowWindow(vertical ? plat::SW_SHOW : plat::SW_HIDE);
    // The frame is shown if at least one of the two lists is.
    if (plat::CWnd* group = GetDlgItem(kMteAlignGroup))
        group->ShowWindow(horizontal || vertical ? plat::SW_SHOW : plat::SW_HIDE);
    for (int id : {kMteSuper2, kMteSub2})
        if (plat::CWnd* button = GetDlgItem(id))
            button->ShowWindow(plat::SW_HIDE);
    CheckDlgButton(kMteBold, (m_FontBundle.flags & 0x10) ? 1 : 0);
    CheckDlgButton(kMteItalic, (m_FontBundle.flags & 0x20) ? 1 : 0);
    CheckDlgButton(kMteUnderline, (m_FontBundle.flags & 0x80) ? 1 : 0);
    CheckDlgButton(kMteStrike, (m_FontBundle.flags & 0x40) ? 1 : 0);
    SetDlgItemInt(kMtePos, 0, plat::TRUE);
    m_ZoomSpin.SetFormat("%i%%");
    // A starting figure for the box; OnControlChanged later replaces it with the edit control's
    // real zoom.
    m_ZoomSpin.SetPos(150);
    m_SubXSpin.SetRange32(-50, 50);
    m_SubYSpin.SetRange32(-50, 50);
    // Cleared after the exchange has shown the incoming value in the lists. On OK the exchange
    // writes the bits again from the lists in use.
    m_MathText.alignment = 0;
    // The control edits m_MathText in place, so nothing has to be copied back on OK. The fonts
    // must be set before this call, since an empty text takes its first element's attributes from
    // them.
    m_Edit.Initialize(m_FontItem, m_FontBundle, m_MathText, m_strSymbolFace);
    // Rounded to a whole number from the height the control reports after it has been set up.
    m_nInitialSize = int(std::lround(m_Edit.GetCurFB().height));
    return plat::TRUE;
}

void CMTEditDlg::FillFaceList() {
    // Fills the list with the type manager's faces. The box sorts its items, so each one carries
    // its font index as item data, which ReadListedFace and OnSymbol use to get back to the font.
    m_FaceList.ResetContent();
    const IMAFNTAB& table = ImaTable();
    const int count = table.GetFontCount != nullptr ? table.GetFontCount() : 0;
    for (int i = 0; i < count; ++i) {
        FONTITEM face{};
        if (!ReadFaceRecord(i, face))
            break;
        // A face name that occurs more than once is listed once, with the first index.
        if (m_FaceList.FindStringExact(-1, face.face) >= 0)
            continue;
        const int item = m_FaceList.AddString(face.face);
        if (item < 0)
            break;
        m_FaceList.SetItemData(item, plat::DWORD_PTR(i));
    }
    // The bundle's font number is used only when it is a valid index into the table; otherwise the
    // face comes from m_FontItem.
    if (m_pFontTable != nullptr && m_FontBundle.font >= 0 && m_FontBundle.font < m_pFontTable->GetSize())
        SelectFace((*m_pFontTable)[m_FontBundle.font].face);
    else
        SelectFace(m_FontItem.face);
}

void CMTEditDlg::SelectFace(const char* face) {
    // An unknown face selects the first item. Setting the selection from code sends no change
    // message, so this does not loop back into OnSelchangeFont.
    const int item = m_FaceList.FindStringExact(-1, face);
    m_FaceList.SetCurSel(item >= 0 ? item : 0);
}

bool CMTEditDlg::ReadListedFace(int item) {
    // A list without a selection reports -1. In that case, and when the font cannot be read,
    // m_FontItem keeps its old value.
    if (item < 0)
        return false;
    return ReadFaceRecord(int(m_FaceList.GetItemData(item)), m_FontItem);
}

int CMTEditDlg::BoxInteger(int id) const {
    plat::CString text;
    GetDlgItemText(id, text);
    return LeadingBoxInteger(text);
}

void CMTEditDlg::FocusEdit() {
    // Moving the focus makes the box that had it send its kill-focus message before this returns.
    // The spin handlers that call this keep m_bBusy set around it, so the old text of the box is
    // not applied as well.
    m_Edit.SetFocus();
}

void CMTEditDlg::OnControlChanged(plat::NMHDR*, plat::LRESULT* pResult) {
    // The edit control is the source here: the dialog's copies are overwritten with the attributes
    // at the caret, and the buttons are then set from them.
    m_FontBundle = m_Edit.GetCurFB();
    m_FontItem = m_Edit.GetCurFI();
    m_dYOffset = m_Edit.GetCurYOffset();
    const unsigned flags = m_FontBundle.flags;
    CheckDlgButton(kMteBold, (flags & 0x10) ? 1 : 0);
    CheckDlgButton(kMteItalic, (flags & 0x20) ? 1 : 0);
    CheckDlgButton(kMteUnderline, (flags & 0x80) ? 1 : 0);
    CheckDlgButton(kMteStrike, (flags & 0x40) ? 1 : 0);
    CheckDlgButton(kMteSuper, (flags & 0x1000) ? 1 : 0);
    CheckDlgButton(kMteSub, (flags & 0x2000) ? 1 : 0);
    SelectFace(m_FontItem.face);
    // While a spin handler is at work, the change it makes comes back here. Skipping the boxes
    // keeps them from being rewritten in the middle of the step.
    if (!m_bBusy) {
        m_SizeSpin.SetPos(m_FontBundle.height);
        // The control's offset has the opposite sign of the box: an offset of -5 is shown as 5,
        // meaning above the baseline.
        SetDlgItemInt(kMtePos, plat::UINT(int(-m_dYOffset)), plat::TRUE);
        m_ZoomSpin.SetPos(m_Edit.GetZoom());
        // Only a sub-text has a position of its own, so in the main text the boxes show 0 and are
        // disabled.
        const bool main = m_Edit.GetMTText() == m_Edit.GetMainMTText();
        if (main) {
            m_SubXSpin.SetPos32(0);
            m_SubYSpin.SetPos32(0);
        } else {
            m_SubXSpin.SetPos32(m_Edit.GetSubXPos());
            // Negated like the character position, and matched by the minus sign in the two
            // vertical handlers: an offset of -7 shows as 7.
            m_SubYSpin.SetPos32(-m_Edit.GetSubYPos());
        }
        for (int id : {kMteSubX, kMteSubXSpin, kMteSubY, kMteSubYSpin})
            if (plat::CWnd* control = GetDlgItem(id))
                control->EnableWindow(!main);
    }
    m_ColorButton.SetColor(m_FontBundle.color);
    m_ColorButton.Invalidate();
    const auto enable = [this](int id, bool on) {
        if (plat::CWnd* control = GetDlgItem(id))
            control->EnableWindow(on);
    };
    enable(kMteUndo, m_Edit.IsUndoOn());
    enable(kMteRedo, m_Edit.IsRedoOn());
    // Cut and copy need a selection, and paste needs text on the clipboard.
    enable(kMteCut, m_Edit.IsTextSelected());
    enable(kMteCopy, m_Edit.IsTextSelected());
    enable(kMtePaste, plat::IsClipboardFormatAvailable(plat::CF_TEXT) != 0);
    const int justification = m_Edit.GetTextAlignment();
    // Values other than 1 and 2 select the left button.
    CheckRadioButton(kMteLeft, kMteRight,
                     justification == 1   ? kMteCenter
                     : justification == 2 ? kMteRight
                                          : kMteLeft);
    if (pResult != nullptr)
        *pResult = 0;
}

void CMTEditDlg::OnMathTextChanged(plat::NMHDR*, plat::LRESULT* pResult) {
    *pResult = 0;
}

// Shared by the four style buttons. `bit` is the flag in the bundle, `changed` the bit in the mask
// of edited settings, and `set` the edit control's method for the style. With flags 0x10, a click
// on italic gives flags 0x30, adds 0x008 to the mask and calls SetCharItalic with 1.
void CMTEditDlg::ToggleStyle(int bit, int changed, int button, void (CMTEditCtrl::*set)(int)) {
    m_FontBundle.flags ^= uint16_t(bit);
    m_nChangedMask |= changed;
    // The control gets the dialog's whole set of attributes first, and then the single style with
    // the state the button now shows.
    m_Edit.SetFontAttr(m_FontItem, m_FontBundle);
    (m_Edit.*set)(IsDlgButtonChecked(button) ? 1 : 0);
    FocusEdit();
}

void CMTEditDlg::OnBold() {
    ToggleStyle(0x10, 0x004, kMteBold, &CMTEditCtrl::SetCharBold);
}
void CMTEditDlg::OnItalic() {
    ToggleStyle(0x20, 0x008, kMteItalic, &CMTEditCtrl::SetCharItalic);
}
void CMTEditDlg::OnStrikethrough() {
    ToggleStyle(0x40, 0x010, kMteStrike, &CMTEditCtrl::SetCharStrikethrough);
}
void CMTEditDlg::OnUnderline() {
    ToggleStyle(0x80, 0x020, kMteUnderline, &CMTEditCtrl::SetCharUnderline);
}

void CMTEditDlg::OnSelchangeFont() {
    // If the font's record cannot be read, neither the text nor the change mask is touched; the
    // focus still goes back.
    if (ReadListedFace(m_FaceList.GetCurSel())) {
        m_nChangedMask |= 0x040;
        m_Edit.SetFontAttr(m_FontItem, m_FontBundle);
        m_Edit.SetCharFace(m_FontItem);
    }
    FocusEdit();
}

void CMTEditDlg::OnCloseupFont() {
    // Closing the list without a new choice sends no selection change, so the focus is returned
    // here too.
    FocusEdit();
}

void CMTEditDlg::OnSelchangeHAlignment() {
    // Marks the setting as edited; the value itself is read from the list by the exchange when the
    // dialog closes with OK.
    m_nChangedMask |= 0x001;
}
void CMTEditDlg::OnSelchangeVAlignment() {
    m_nChangedMask |= 0x002;
}

void CMTEditDlg::OnColorChanged(plat::NMHDR*, plat::LRESULT* pResult) {
    m_nChangedMask |= 0x100;
    // The bundle takes the new colour before it is passed on, so later calls that send the whole
    // bundle do not bring the old one back.
    m_FontBundle.color = COLORREF(m_ColorButton.GetColor());
    m_Edit.SetFontAttr(m_FontItem, m_FontBundle);
    m_Edit.SetCharColor(m_FontBundle.color);
    FocusEdit();
    *pResult = 0;
}

void CMTEditDlg::OnSuperscript() {
    // The dialog's flags are not flipped here; OnControlChanged reads bits 0x1000 and 0x2000 back
    // from the control and sets both buttons from them.
    m_Edit.SetCharSuperscript2(IsDlgButtonChecked(kMteSuper) != 0);
    FocusEdit();
}
void CMTEditDlg::OnSubscript() {
    m_Edit.SetCharSubscript2(IsDlgButtonChecked(kMteSub) != 0);
    FocusEdit();
}
void CMTEditDlg::OnSuperscript2() {
    // This button is hidden when the dialog opens, and its handler does no more than return the
    // focus.
    FocusEdit();
}
void CMTEditDlg::OnSubscript2() {
    FocusEdit();
}

void CMTEditDlg::OnLeftAlign() {
    // This is the justification of the lines within the text, kept in the control's main array. It
    // is separate from the alignment lists at the bottom, which set bits in m_MathText.alignment.
    m_Edit.SetTextAlignment(0);
    FocusEdit();
}
void CMTEditDlg::OnCenterAlign() {
    m_Edit.SetTextAlignment(1);
    FocusEdit();
}
void CMTEditDlg::OnRightAlign() {
    m_Edit.SetTextAlignment(2);
    FocusEdit();
}
void CMTEditDlg::OnBaselineBtn() {
    m_Edit.ResetPosition();
    FocusEdit();
}
void CMTEditDlg::OnUndo() {
    m_Edit.DoUndo();
    FocusEdit();
}
void CMTEditDlg::OnRedo() {
    m_Edit.DoRedo();
    FocusEdit();
}
void CMTEditDlg::OnCut() {
    m_Edit.DoCutText();
    FocusEdit();
}
void CMTEditDlg::OnCopy() {
    m_Edit.DoCopyText();
    FocusEdit();
}
void CMTEditDlg::OnPaste() {
    m_Edit.DoPasteText();
    FocusEdit();
}

void CMTEditDlg::OnChangeFontSize() {
    // The new size is applied later, when the box loses the focus or the spin moves, so half-typed
    // numbers do not reach the text.
    m_nChangedMask |= 0x080;
}

void CMTEditDlg::OnKillfocusFontSize() {
    // Set while a spin handler moves the focus away; that handler has already applied its value.
    if (m_bBusy)
        return;
    plat::CString text;
    GetDlgItemText(kMteSize, text);
    char* end = nullptr;
    const double height = std::strtod(text.GetString(), &end);
    // No digits were found, so the size stays. A text such as "14 pts" gives 14, since parsing
    // stops at the unit.
    if (end == text.GetString())
        return;
    m_FontBundle.height = height;
    m_Edit.SetFontAttr(m_FontItem, m_FontBundle);
    m_Edit.SetCharSize(height);
}

void CMTEditDlg::OnDeltaposFontSizeSpin(plat::NMHDR*, plat::LRESULT* pResult) {
    m_FontBundle.height = m_SizeSpin.GetPos();
    // Held over both calls: SetCharSize may bring a notification back to OnControlChanged, and
    // FocusEdit may trigger OnKillfocusFontSize. Both check this flag.
    m_bBusy = 1;
    m_Edit.SetCharSize(m_FontBundle.height);
    FocusEdit();
    m_bBusy = 0;
    *pResult = 0;
}

void CMTEditDlg::OnChangeCharPos() {
    // The arrow beside the box depends on the number's sign, so it is repainted with every change
    // of the text.
    if (plat::CWnd* sign = GetDlgItem(kMtePosSign))
        sign->Invalidate();
}

void CMTEditDlg::OnKillfocusCharPos() {
    if (m_bBusy)
        return;
    // Typed values are held to the same limits as the spin: 900 becomes 500. Text without a number
    // counts as 0, the baseline.
    m_Edit.SetCharPos(std::clamp(BoxInteger(kMtePos), -500, 500));
}

void CMTEditDlg::OnDeltaposCharPosSpin(plat::NMHDR*, plat::LRESULT* pResult) {
    const int position = BoxInteger(kMtePos);
    m_dYOffset = position;
    // Keeps the kill-focus handler and the box refresh in OnControlChanged out of the way during
    // the step.
    m_bBusy = 1;
    m_Edit.SetCharPos(position);
    FocusEdit();
    m_bBusy = 0;
    if (plat::CWnd* sign = GetDlgItem(kMtePosSign))
        sign->Invalidate();
    *pResult = 0;
}

void CMTEditDlg::OnChangeCharSHPos() {
    if (plat::CWnd* sign = GetDlgItem(kMteSubXSign))
        sign->Invalidate();
}

void CMTEditDlg::OnKillfocusCharSHPos() {
    if (m_bBusy)
        return;
    // Typing can go past the spin's range, so the limits of -50 and 50 are applied here again.
    m_Edit.SetSubXPos(std::clamp(BoxInteger(kMteSubX), -50, 50));
}

void CMTEditDlg::OnDeltaposCharSHPosSpin(plat::NMHDR* pNMHDR, plat::LRESULT* pResult) {
    const auto* change = reinterpret_cast<const plat::NMUPDOWN*>(pNMHDR);
    m_bBusy = 1;
    // The message comes before the spin moves, so the new position is worked out from the old one
    // and the step: 10 and 1 give 11, while 50 and 1 stay at 50.
    m_Edit.SetSubXPos(std::clamp(change->iPos + change->iDelta, -50, 50));
    m_bBusy = 0;
    if (plat::CWnd* sign = GetDlgItem(kMteSubXSign))
        sign->Invalidate();
    *pResult = 0;
}

void CMTEditDlg::OnChangeCharSVPos() {
    if (plat::CWnd* sign = GetDlgItem(kMteSubYSign))
        sign->Invalidate();
}

void CMTEditDlg::OnKillfocusCharSVPos() {
    if (m_bBusy)
        return;
    // In the box up is positive, while the stored offset grows downwards: 5 is stored as -5, and
    // OnControlChanged negates it again for display.
    m_Edit.SetSubYPos(-std::clamp(BoxInteger(kMteSubY), -50, 50));
}

void CMTEditDlg::OnDeltaposCharSVPosSpin(plat::NMHDR* pNMHDR, plat::LRESULT* pResult) {
    const auto* change = reinterpret_cast<const plat::NMUPDOWN*>(pNMHDR);
    m_bBusy = 1;
    // Clamped first and negated afterwards; as the range is symmetrical, the result stays between
    // -50 and 50.
    m_Edit.SetSubYPos(-std::clamp(change->iPos + change->iDelta, -50, 50));
    m_bBusy = 0;
    if (plat::CWnd* sign = GetDlgItem(kMteSubYSign))
        sign->Invalidate();
    *pResult = 0;
}

void CMTEditDlg::OnChangeZoom() {}

void CMTEditDlg::OnKillfocusZoom() {
    // The zoom spin has applied its value already when it holds this flag.
    if (m_bBusy)
        return;
    m_Edit.SetZoom(m_ZoomSpin.GetPos(), false);
}

void CMTEditDlg::OnDeltaposZoomSpin(plat::NMHDR*, plat::LRESULT* pResult) {
    m_bBusy = 1;
    // The box shows a percent sign, which the integer reading ignores.
    m_Edit.SetZoom(BoxInteger(kMteZoom), true);
    m_bBusy = 0;
    *pResult = 0;
}

void CMTEditDlg::OnSymbol() {
    CMarkerAttribDlg dlg(-1, nullptr);
    // Starts with the symbol face used last, or with the face chosen in the list when that one is
    // not listed. If neither can be read, the symbol dialog keeps its own font.
    int item = m_FaceList.FindStringExact(-1, m_strSymbolFace.GetString());
    if (item < 0)
        item = m_FaceList.GetCurSel();
    FONTITEM face{};
    if (item >= 0 && ReadFaceRecord(int(m_FaceList.GetItemData(item)), face))
        dlg.m_FontItem = face;
    // The symbol number starts at 0 and the colour is that of the current text. Size, colour and
    // default entry are switched off, as only a font and a symbol are wanted.
    dlg.m_Marker = MARKERBUNDLE{0, 0, 0, m_FontBundle.color, 0};
    dlg.m_bShowSize = 0;
    dlg.m_bShowColor = 0;
    dlg.m_bDefaultEntry = 0;
    if (dlg.DoModal() == plat::IDOK) {
        // The picker counts symbols from 0, and the character codes begin at 32: symbol 33 is
        // inserted as code 65. The chosen face is then kept for the next time.
        m_Edit.InsertSymbol(dlg.m_FontItem, dlg.m_Marker.symbol + 32);
        m_strSymbolFace = dlg.m_FontItem.face;
    }
    FocusEdit();
}

void CMTEditDlg::OnLibrary() {
    CTemplateLibraryDlg dlg(this);
    // The library dialog starts from the current font and style; its template is inserted only on
    // OK.
    dlg.m_FontItem = m_FontItem;
    dlg.m_FontBundle = m_FontBundle;
    if (dlg.DoModal() == plat::IDOK)
        m_Edit.InsertTemplate(dlg.m_Template);
    FocusEdit();
}

void CMTEditDlg::OnInsertDateTime() {
    CDateTimeFormatDlg dlg(this);
    // What goes to the control is the index of the chosen format, not a finished text.
    if (dlg.DoModal() == plat::IDOK)
        m_Edit.InsertDate(dlg.m_nIndex);
    FocusEdit();
}

void CMTEditDlg::OnBkColorBtn() {
    // The background is changed directly in m_MathText, the same object the edit control shows, so
    // a repaint is enough to make it visible.
    if (CFillPatternTable* table = GetGlobalFillPatternTable())
        GetFillAttributes(m_MathText.background, *table);
    m_Edit.Invalidate();
}

void CMTEditDlg::OnDrawItem(int nIDCtl, plat::LPDRAWITEMSTRUCT lpDrawItemStruct) {
    // Only the three sign fields are painted here. Other owner-drawn controls, such as the colour
    // button, go to the base class.
    if (nIDCtl != kMtePosSign && nIDCtl != kMteSubXSign && nIDCtl != kMteSubYSign) {
        CDialog::OnDrawItem(nIDCtl, lpDrawItemStruct);
        return;
    }
    // The sign of the box's value: below, above or on the baseline for the
    // character and vertical sub-text positions, left, right or none for the
    // horizontal one.
    int value = 0;
    if (nIDCtl == kMtePosSign)
        value = BoxInteger(kMtePos);
    else if (nIDCtl == kMteSubXSign)
        value = BoxInteger(kMteSubX);
    else
        value = BoxInteger(kMteSubY);
    // A wrapper around the system's DC, which is not owned here and must not be deleted.
    plat::CDC* dc = plat::CDC::FromHandle(lpDrawItemStruct->hDC);
    plat::CRect r(lpDrawItemStruct->rcItem);
    // Paints over the previous arrow, since an owner-drawn button is not cleared by the system.
    dc->FillSolidRect(r, plat::GetSysColor(plat::COLOR_BTNFACE));
    const bool horizontal = nIDCtl == kMteSubXSign;
    // Each group has three icons in the order of SignIndex: a character position of -4 draws
    // kIconBelow itself, 4 the next one and 0 the one after.
    const unsigned icon = unsigned(SignIndex(value)) + (horizontal ? kIconLeftward : kIconBelow);
    // Shifts the icon's corner back from the middle of the field: with left edge 0 and width 16, a
    // horizontal arrow starts at 3 and a vertical one at 5.
    const int x = r.left + r.Width() / 2 - (horizontal ? 5 : 3);
    const int y = r.top + r.Height() / 2 - (horizontal ? 3 : 6);
    DrawToolIcon(lpDrawItemStruct->hDC, x, y, icon);
}

void CMTEditDlg::OnSysCommand(plat::UINT nID, plat::LPARAM lParam) {
    // The system uses the low four bits of the command for itself, so they are masked off before
    // the comparison.
    if ((nID & 0xFFF0) == plat::SC_CONTEXTHELP)
        dialog::InvokeHelp(*this, kMteTemplate);
    CDialog::OnSysCommand(nID, lParam);
}

plat::BOOL CMTEditDlg::OnToolTipNotify(plat::UINT, plat::NMHDR* pNMHDR, plat::LRESULT* pResult) {
    auto* info = reinterpret_cast<plat::NMTTDISPINFO*>(pNMHDR);
    // Tips are looked up by control window. With this flag idFrom holds a window handle, from
    // which the control id is taken; FALSE leaves other requests unanswered.
    if ((info->uFlags & plat::TTF_IDISHWND) == 0)
        return plat::FALSE;
    const int id = plat::GetDlgCtrlID(reinterpret_cast<plat::HWND>(pNMHDR->idFrom));
    if (id == 0)
        return plat::FALSE;
    const char* text = LoadResString(unsigned(id));
    // An id without a string loads as empty text, and such a control gets no tip.
    if (*text == 0)
        return plat::FALSE;
    // The text is copied into the message's own buffer, because LoadResString reuses its buffer on
    // the next call. A long tip is shortened at a whole character.
    SafeStrCopy(info->szText, text, int(sizeof info->szText));
    info->lpszText = info->szText;
    *pResult = 0;
    return plat::TRUE;
}

void CMTEditDlg::OnOK() {
    // Reads the face once more, so that m_FontItem matches the list. If that fails the earlier
    // value is kept and closing goes on.
    ReadListedFace(m_FaceList.GetCurSel());
    if (m_pFontTable != nullptr) {
        const int index = m_pFontTable->Add(m_FontItem, false);
        // Without a place in the font table the bundle could not name its font, so the dialog
        // stays open.
        if (index == -1)
            return;
        m_FontBundle.font = int16_t(index);
    }
    // The selection is marked on the elements of the text itself and would otherwise go back to
    // the caller with it.
    m_MathText.DeselectAll();
    // The base class runs the exchange again, which reads the size and alignment. The dialog stays
    // open if a value is refused.
    CDialog::OnOK();
}

// Must have run before the dialog is created, since the constructor refers to its template by
// number only. The table is static, so it stays valid after the call.
void RegisterMTEditDlgResources(plat::ModuleHandle module) {
    plat::RegisterResources(module, mtedit_dlg::kResources, std::size(mtedit_dlg::kResources));
}

} // namespace hvc
