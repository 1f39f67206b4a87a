/*
 * Runs a dialog that picks a marker's symbol set, symbol, size and colour. The caller fills
 * m_Marker and the option flags first, and OnInitDialog loads the controls from them. Symbol and
 * colour go into m_Marker as soon as they change, the size passes through DoDataExchange, and the
 * symbol set is stored only in OnOK. The handlers also collect bits in m_nChangedMask that tell
 * which attributes were touched.
 */
#include <widgetry/AttribDlgs.h>

#include <cmath>

#include <platform/ui/Controls.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/TableCtl.h>
#include <widgetry/Units.h>

#include "AttribDlgCommon.h"
#include "DialogSupport.h"

namespace hvc {

using plat::CDialog;
using namespace attrib;

namespace {
constexpr int kMaxSymbolSize = 4000;
}

BEGIN_MESSAGE_MAP(CMarkerAttribDlg, CDialog)
ON_CBN_SELCHANGE(kSetList, &CMarkerAttribDlg::OnSet)
ON_EN_CHANGE(kSymbolSizeEdit, &CMarkerAttribDlg::OnSizeChange)
ON_NOTIFY(kButtonChanged, kSymbolColorButton, &CMarkerAttribDlg::OnColorChanged)
ON_NOTIFY(TBLN_SELCHANGE, kSymbolTable, &CMarkerAttribDlg::OnSymbolChanged)
ON_NOTIFY(TBLN_DOUBLECLICK, kSymbolTable, &CMarkerAttribDlg::OnSymbolDoubleClick)
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CMarkerAttribDlg::CMarkerAttribDlg(int nIDTemplate, plat::CWnd* pParent)
    : CDialog(plat::UINT(nIDTemplate < 0 ? int(kSymbolTemplate) : nIDTemplate), pParent) {}

CMarkerAttribDlg::~CMarkerAttribDlg() = default;

void CMarkerAttribDlg::DoDataExchange(plat::CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    plat::DDX_Control(pDX, kSymbolColorButton, m_ColorButton);
    plat::DDX_Control(pDX, kSymbolTable, m_SymbolTable);
    DDX_SpinPageUnits(pDX, kSymbolSizeSpin, m_SizeSpin, 0.01, 4.0, 0.01, 2, WRAP_AROUND);
    plat::DDX_Control(pDX, kSetList, m_FaceList);
    if (m_bShowSize) {
        // The edit field works on an int, so 12.6 becomes 13. Infinite, NaN or huge sizes become
        // 0, because converting them to int would be undefined. The rounded value is written back
        // in both directions of the exchange, while a hidden size leaves m_Marker.size alone.
        const double rounded = std::round(m_Marker.size);
        int size = std::isfinite(rounded) && std::fabs(rounded) < 2e9 ? int(rounded) : 0;
        DDX_Length(pDX, kSymbolSizeEdit, &size, 2);
        DDV_PageLength(pDX, &size, 4, 0, kMaxSymbolSize);
        m_Marker.size = size;
    }
}

plat::BOOL CMarkerAttribDlg::OnInitDialog() {
    // Comes first because the base call runs the data exchange that attaches the controls;
    // m_FaceList has no window handle before it.
    CDialog::OnInitDialog();
    ModifyStyleEx(0, plat::WS_EX_CONTEXTHELP);
    plat::HWND list = m_FaceList.m_hWnd;
    FillFaceList(list, m_bAllFonts != 0);
    // The default entry carries item data -1, which is how OnOK tells it from a real font.
    if (m_bDefaultEntry) {
        const plat::LRESULT at =
            plat::SendMessage(list, plat::CB_ADDSTRING, 0, plat::LPARAM(LoadResString(kMsgDefaultSymbols)));
        if (at >= 0)
            plat::SendMessage(list, plat::CB_SETITEMDATA, plat::WPARAM(at), plat::LPARAM(-1));
    }
    // Set -1 selects the default entry, or the first face if there is none. A valid index is
    // looked up in the font table; anything else falls back to m_FontItem.
    if (m_Marker.symbolSet == -1) {
        if (m_bDefaultEntry)
            SelectFace(list, LoadResString(kMsgDefaultSymbols));
        else
            plat::SendMessage(list, plat::CB_SETCURSEL, 0, 0);
    } else if (m_pFontTable != nullptr && m_Marker.symbolSet >= 0 &&
               m_Marker.symbolSet < m_pFontTable->GetCount()) {
        SelectFace(list, m_pFontTable->GetAt(m_Marker.symbolSet).face);
    } else {
        SelectFace(list, m_FontItem.face);
    }
    m_ColorButton.Initialize(m_Marker.color, kSymbolTemplate);
    const plat::LRESULT selected = plat::SendMessage(list, plat::CB_GETCURSEL, 0, 0);
    const int set =
        selected >= 0 ? int(plat::SendMessage(list, plat::CB_GETITEMDATA, plat::WPARAM(selected), 0)) : -1;
    m_SymbolTable.Initialize(4, 5, kSymbolNumber, set, m_Marker.symbol, 0);
    m_SymbolTable.SetColor(m_Marker.color);
    if (!m_bShowSize)
        ShowDlgItems(m_hWnd, kSymbolSizeLabel, kSymbolSizeSpin, plat::SW_HIDE);
    if (!m_bShowColor)
        ShowDlgItems(m_hWnd, kSymbolColorLabel, kSymbolColorButton, plat::SW_HIDE);
    // Cleared last, since filling the controls can itself trigger the change handlers.
    m_nChangedMask = 0;
    return plat::TRUE;
}

void CMarkerAttribDlg::OnOK() {
    const plat::LRESULT at = plat::SendMessage(m_FaceList.m_hWnd, plat::CB_GETCURSEL, 0, 0);
    if (at >= 0) {
        FONTITEM item{};
        int data = -1;
        // Returning without the base OnOK keeps the dialog open; the same happens when the font
        // table gives no index.
        if (!SelectedFace(m_FaceList.m_hWnd, item, &data))
            return;
        if (data < 0) {
            m_Marker.symbolSet = -1;
        } else {
            m_FontItem = item;
            // Without a font table the set is 0 and m_FontItem alone carries the chosen font.
            int set = 0;
            if (m_pFontTable != nullptr) {
                set = m_pFontTable->Add(item, false);
                if (set == -1)
                    return;
            }
            m_Marker.symbolSet = int16_t(set);
        }
    }
    CDialog::OnOK();
}

void CMarkerAttribDlg::OnSet() {
    // The bits are 1 for the set, 2 for the symbol, 4 for the size and 8 for the colour. Here only
    // the table's display follows the choice.
    m_nChangedMask |= 1;
    const plat::LRESULT at = plat::SendMessage(m_FaceList.m_hWnd, plat::CB_GETCURSEL, 0, 0);
    if (at >= 0)
        m_SymbolTable.SetFont(
            int(plat::SendMessage(m_FaceList.m_hWnd, plat::CB_GETITEMDATA, plat::WPARAM(at), 0)));
}

void CMarkerAttribDlg::OnSizeChange() {
    m_nChangedMask |= 4;
}

void CMarkerAttribDlg::OnColorChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Marker.color = plat::COLORREF(m_ColorButton.GetColor());
    m_SymbolTable.SetColor(m_Marker.color);
    m_nChangedMask |= 8;
    *result = 0;
}

void CMarkerAttribDlg::OnSymbolChanged(plat::NMHDR*, plat::LRESULT* result) {
    m_Marker.symbol = int16_t(m_SymbolTable.GetMarker());
    m_nChangedMask |= 2;
    *result = 0;
}

void CMarkerAttribDlg::OnSymbolDoubleClick(plat::NMHDR*, plat::LRESULT* result) {
    // Posted rather than called, so the table finishes its notification before the dialog closes.
    PostMessage(plat::WM_COMMAND, plat::IDOK, 0);
    *result = 0;
}

void CMarkerAttribDlg::OnSysCommand(plat::UINT nID, plat::LPARAM lParam) {
    // Windows uses the low four bits of the command internally, so they are masked off before
    // comparing.
    if ((nID & 0xFFF0) == plat::SC_CONTEXTHELP)
        dialog::InvokeHelp(*this, kSymbolTemplate);
    CDialog::OnSysCommand(nID, lParam);
}

} // namespace hvc
