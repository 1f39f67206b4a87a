// The colour table control: swatches of the global colour table.
#include <widgetry/TabCtls.h>

#include <cstdio>

#include <platform/gdi/Gdi.h>
#include <widgetry/HvcDC.h>
#include <widgetry/widgetry.h>

#include "TabCtlUtil.h"

namespace hvc {
namespace {

constexpr const char* kColorTabUnit = "ColorTabCtl";
constexpr int kColorNameSize = 30;

CColorTable& TabColors() {
    return Globals().colorTable;
}

} // namespace

void CColorTabCtl::Initialize(int rows, int columns, int labelId, COLORREF colour, unsigned flags) {
    CheckGrid(rows, columns, kColorTabUnit);
    m_nLabelID = labelId;
    CTableCtl::Initialize(rows, columns, TabColors().GetCount(), nullptr, nullptr, flags);
    SetColor(colour);
}

// Selects the swatch of this colour, searching by value and ignoring names. A colour not in the
// global table is added to it under a made-up name, so 0x0000FF becomes "R255 G0 B0", and other
// users of that table see the new entry.
void CColorTabCtl::SetColor(COLORREF colour) {
    COLORITEM item{};
    item.rgb = colour;
    int index = TabColors().Find(item, 2);
    if (index < 0) {
        std::snprintf(item.name, sizeof item.name, "R%d G%d B%d", int(colour & 0xFF),
                      int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
        index = TabColors().Add(item, false);
        if (index < 0)
            HVC_INTERNAL(kColorTabUnit);
    }
    // The count is refreshed before the selection, since the index may be that of an entry just
    // added.
    SetCount(TabColors().GetCount());
    CTableCtl::SetCurSel(index);
}

COLORREF CColorTabCtl::GetColor() const {
    const int index = CTableCtl::GetCurSel();
    if (index < 0 || index >= TabColors().GetCount())
        return 0;
    return TabColors().GetColor(index);
}

void CColorTabCtl::DrawItem(plat::HDC dc, HvcDC& gdc, int item, plat::CRect& rect, unsigned state) {
    // The base is called without the selected and focus bits because this control marks the
    // selection itself, around the swatch.
    CTableCtl::DrawItem(dc, gdc, item, rect, state & ~(TBLS_SELECTED | TBLS_FOCUS));
    if (item < 0 || item >= TabColors().GetCount())
        return;
    gdc.SetFillColor(TabColors().GetColor(item));
    gdc.Rectangle(double(rect.left), double(rect.top), double(rect.right - 1), double(rect.bottom - 1));
    if (!(state & TBLS_SELECTED))
        return;
    if (state & TBLS_FOCUS)
        plat::DrawFocusRect(dc, &rect);
    plat::HBRUSH black = static_cast<plat::HBRUSH>(plat::GetStockObject(plat::BLACK_BRUSH));
    // Two one-pixel frames make a border outside the swatch: for columns 10 to 30 they span 9 to
    // 31 and 8 to 32.
    for (int outset = 1; outset <= 2; ++outset) {
        plat::CRect frame = rect;
        frame.InflateRect(outset, outset);
        plat::FrameRect(dc, &frame, black);
    }
}

void CColorTabCtl::OnSelChange(int item) {
    if (m_nLabelID != 0) {
        // Zero-filled, so an item outside the table clears the label.
        char name[kColorNameSize] = {};
        if (item >= 0 && item < TabColors().GetCount())
            TabColors().GetName(item, name, kColorNameSize);
        SetParentItemText(*this, m_nLabelID, name, kColorTabUnit);
    }
    CTableCtl::OnSelChange(item);
}

void CColorTabCtl::OnDrag(int from, int to) {
    if (!(m_nOptions & TBLO_DRAG))
        return;
    const int count = TabColors().GetCount();
    if (from < 0 || from >= count || to < 0 || to >= count)
        return;
    // The entry is copied out before Remove. Inserting at the target index of the shortened table
    // leaves it exactly there: moving 2 to 5 puts it at 5. Duplicates are allowed because Insert
    // would otherwise return an equal entry's index and the moved one would be lost.
    COLORITEM item;
    TabColors().Get(from, item);
    TabColors().Remove(from);
    TabColors().Insert(to, item, true);
    CTableCtl::OnDrag(from, to);
}

} // namespace hvc
