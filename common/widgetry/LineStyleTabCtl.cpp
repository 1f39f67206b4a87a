// The line style table control: samples of the global line style table.
#include <widgetry/TabCtls.h>

#include <platform/gdi/Gdi.h>
#include <widgetry/Bundles.h>
#include <widgetry/HvcDC.h>
#include <widgetry/widgetry.h>

#include "TabCtlUtil.h"

namespace hvc {
namespace {

constexpr const char* kStyleTabUnit = "LineStyleTabCtl";
// Room for 23 characters and the terminating zero, matching the longest name
// CLineStyleTable::Import accepts.
constexpr int kStyleNameSize = 24;
constexpr int kStockLineStyles = 6;

CLineStyleTable& TabStyles() {
    return Globals().lineStyleTable;
}

} // namespace

// The grid shows the global table, while style numbers refer to `source`. The source pointer must
// be stored and the base initialized before SetStyle, which uses both.
void CLineStyleTabCtl::Initialize(int rows, int columns, int labelId, int style, CLineStyleTable& source,
                                  unsigned flags) {
    CheckGrid(rows, columns, kStyleTabUnit);
    m_nLabelID = labelId;
    m_pSourceTable = &source;
    CTableCtl::Initialize(rows, columns, TabStyles().GetCount(), nullptr, nullptr, flags);
    SetStyle(style);
}

// Translates a style of the source table into a position in the global one, adding the style there
// if it is missing. Style 1002 is looked up by the drawcore number of source entry 2.
void CLineStyleTabCtl::SetStyle(int style) {
    if (m_pSourceTable == nullptr)
        HVC_INTERNAL(kStyleTabUnit);
    LINEITEM item{};
    item.imaStyle = int16_t(m_pSourceTable->LTtoLS(style));
    // Flag 4 compares the drawcore number alone, so differing names still match.
    int index = TabStyles().Find(item, 4);
    if (index < 0) {
        if (style >= kStockLineStyles) {
            m_pSourceTable->Get(style - 1000, item);
        } else if (style >= 0) {
            SafeStrCopy(item.name, LoadResString(unsigned(kMsgFirstLineName + style)), kStyleNameSize);
            item.imaStyle = int16_t(style);
            item.count = 0;
        } else {
            HVC_INTERNAL(kStyleTabUnit);
        }
        index = TabStyles().Add(item, false);
        if (index < 0)
            HVC_INTERNAL(kStyleTabUnit);
        SetCount(TabStyles().GetCount());
    }
    CTableCtl::SetCurSel(index);
}

// Can extend the source table: a selected style that is not stock is added unless one with the
// same name and dashes exists. If it sits at index 4, the result is 1004.
int CLineStyleTabCtl::GetStyle() {
    if (m_pSourceTable == nullptr)
        HVC_INTERNAL(kStyleTabUnit);
    const int index = GetCurSel();
    if (index < 0 || index >= TabStyles().GetCount())
        return 0;
    LINEITEM item;
    TabStyles().Get(index, item);
    if (item.imaStyle < kStockLineStyles)
        return item.imaStyle;
    return m_pSourceTable->Add(item, false) + 1000;
}

void CLineStyleTabCtl::DrawItem(plat::HDC dc, HvcDC& gdc, int item, plat::CRect& rect, unsigned state) {
    if (item < 0 || item >= TabStyles().GetCount())
        return;
    const bool current = (state & TBLS_SELECTED) != 0;
    plat::CRect inside = rect;
    // BF_ADJUST shrinks `inside` to the area within the edge; the focus rectangle below uses the
    // full cell.
    plat::DrawEdge(dc, &inside, plat::EDGE_RAISED, plat::BF_RECT | plat::BF_ADJUST);
    plat::FillRect(dc, &inside, plat::GetSysColorBrush(current ? plat::COLOR_HIGHLIGHT : plat::COLOR_WINDOW));
    DrawLineStyle(gdc, TabStyles().GetImaStyle(item),
                  plat::GetSysColor(current ? plat::COLOR_HIGHLIGHTTEXT : plat::COLOR_WINDOWTEXT), inside, 0);
    if (current && (state & TBLS_FOCUS))
        plat::DrawFocusRect(dc, &rect);
}

void CLineStyleTabCtl::OnSelChange(int item) {
    if (m_nLabelID != 0) {
        char name[kStyleNameSize] = {};
        // Without a valid item the name stays empty, which clears the label.
        if (item >= 0 && item < TabStyles().GetCount())
            TabStyles().GetName(item, name, kStyleNameSize);
        SetParentItemText(*this, m_nLabelID, name, kStyleTabUnit);
    }
    CTableCtl::OnSelChange(item);
}

void CLineStyleTabCtl::OnDrag(int from, int to) {
    if (!(m_nOptions & TBLO_DRAG))
        return;
    const int count = TabStyles().GetCount();
    if (from < 0 || from >= count || to < 0 || to >= count)
        return;
    LINEITEM item;
    TabStyles().Get(from, item);
    TabStyles().Remove(from);
    // `to` counts positions after the removal: moving 0 to 2 turns A B C D into B C A D.
    // Duplicates are allowed so that Insert cannot return early with a similar entry and lose the
    // item.
    TabStyles().Insert(to, item, true);
    CTableCtl::OnDrag(from, to);
}

} // namespace hvc
