// The symbol table control: the 224 symbols of a symbol font or of
// drawcore's built-in set.
#include <widgetry/TabCtls.h>

#include <algorithm>
#include <cstdio>

#include <drawcore/Fonts.h>
#include <drawcore/drawcore.h>
#include <platform/gdi/Gdi.h>
#include <widgetry/HvcDC.h>
#include <widgetry/widgetry.h>

#include "TabCtlUtil.h"

namespace hvc {
namespace {

constexpr const char* kMarkerTabUnit = "MarkerTabCtl";
constexpr unsigned short kMsgBadSymbol = 17872;
constexpr unsigned short kMarkerWarning = 0x8002;

} // namespace

// Font -1 selects the built-in symbols and lower values are an internal error. A marker outside 0
// to 255 is reported and then replaced by 0, so the table still gets set up. Dragging is stripped
// from the caller's flags.
void CMarkerTabCtl::Initialize(int rows, int columns, int labelId, int font, int marker, unsigned flags) {
    CheckGrid(rows, columns, kMarkerTabUnit);
    if (font < -1)
        HVC_INTERNAL(kMarkerTabUnit);
    if (marker < 0 || marker > 255) {
        HVC_SOURCE(kMarkerTabUnit);
        SignalError(kMarkerWarning, kMsgBadSymbol, marker);
        marker = 0;
    }
    m_nLabelID = labelId;
    CTableCtl::Initialize(rows, columns, kSymbols, nullptr, nullptr, flags & ~TBLO_DRAG);
    SetFont(font);
    SetMarker(marker);
}

void CMarkerTabCtl::SetColor(COLORREF colour) {
    m_Color = colour;
    // White symbols get a grey background, as they would vanish on the usual white one.
    SetBackColor(colour == 0xFFFFFF ? 0xC0C0C0 : 0xFFFFFF);
    if (m_hWnd != nullptr)
        Invalidate();
}

void CMarkerTabCtl::SetFont(int font) {
    if (font < -1)
        HVC_INTERNAL(kMarkerTabUnit);
    m_nFont = font;
    // Without a window there is nothing to repaint; the stored font is used at the first drawing.
    if (m_hWnd != nullptr)
        Invalidate();
}

void CMarkerTabCtl::DrawItem(plat::HDC dc, HvcDC& gdc, int item, plat::CRect& rect, unsigned state) {
    COLORREF colour = m_Color;
    if (m_nFont >= 0) {
        _IMAFONTINFO info{};
        const IMAFNTAB& t = ImaTable();
        if (t.GetFontInfo != nullptr && t.GetFontInfo(m_nFont, &info) > 0) {
            // Guarantees a terminator even if the face name fills the whole array.
            info.face[sizeof info.face - 1] = '\0';
            gdc.SetTextFace(info.face);
            gdc.SetTextPitchAndFamily(info.pitchAndFamily);
            gdc.SetTextAttributes(info.attributes & 0x700);
        }
    }
    // Overrides the marker colour so that the symbol stands out on the highlight.
    if (state & TBLS_SELECTED)
        colour = plat::GetSysColor(plat::COLOR_HIGHLIGHTTEXT);
    gdc.SetTextColor(colour);
    gdc.SetLineColor(colour);
    gdc.SetFillColor(colour);
    // The base drawing goes first, so the symbol lies on top of it.
    CTableCtl::DrawItem(dc, gdc, item, rect, state);
    // Built-in symbols have negative numbers from -1, while font characters start at 32. Item 0
    // thus gives -1 or 32, and item 223 gives -224 or 255.
    gdc.SetMarker(m_nFont < 0 ? -(item + 1) : item + 32);
    // The shorter side sets the size: a cell of 20 by 30 gives 20.
    gdc.SetMarkerSize(double(std::min(rect.Width(), rect.Height())));
    hvs::tagGPOINT centre{(rect.left + rect.right) / 2.0, (rect.top + rect.bottom) / 2.0};
    gdc.PolyMarker(&centre, 1);
}

void CMarkerTabCtl::OnSelChange(int item) {
    // Label id 0 means that the parent has no text to update.
    if (m_nLabelID != 0) {
        char text[32];
        std::snprintf(text, sizeof text, "Number %d", item);
        SetParentItemText(*this, m_nLabelID, text, kMarkerTabUnit);
    }
    CTableCtl::OnSelChange(item);
}

} // namespace hvc
