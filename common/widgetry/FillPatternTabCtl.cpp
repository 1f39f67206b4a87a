// The fill pattern table control: samples of the global pattern table, all
// of it or only its bitmap or vector patterns.
#include <widgetry/TabCtls.h>

#include <string>

#include <platform/gdi/Gdi.h>
#include <widgetry/Bundles.h>
#include <widgetry/HvcDC.h>
#include <widgetry/widgetry.h>

#include "TabCtlUtil.h"

namespace hvc {
namespace {

constexpr const char* kPatternTabUnit = "FillPatternTabCtl";
constexpr int kPatternNameSize = 30;

// The control works on the shared global table, so an entry added or moved here shows up for other
// users of that table too.
CFillPatternTable& TabPatterns() {
    return Globals().fillPatternTable;
}

// A stock pattern's type is also its pattern number, so SetPattern can build an item from the
// number alone and GetPattern can hand the type straight back.
bool IsStockPattern(int type) {
    return type >= -8 && type <= -1;
}

const char* KindName(int type) {
    if (IsStockPattern(type))
        return "Stock";
    if (type == PAT_BITMAP)
        return "Bitmap";
    if (type == PAT_VECTOR)
        return "Vector";
    return "Unknown";
}

// Whether an item belongs to a filter's kind.
bool InFilter(const PATITEM& item, int filter) {
    // Stock patterns pass only filter 0. Filters 2 and 3 admit one kind each, and any other value
    // admits nothing.
    return filter == 0 || (filter == 2 && item.GetType() == PAT_BITMAP) ||
           (filter == 3 && item.GetType() == PAT_VECTOR);
}

} // namespace

// Keeps a pointer to the source table, which must therefore outlive the control. The source and
// the filter are stored before SetPattern runs, because it reads both.
void CFillPatternTabCtl::Initialize(int rows, int columns, int labelId, int typeLabelId, int enableId,
                                    int pattern, CFillPatternTable& source, int filter, unsigned flags) {
    CheckGrid(rows, columns, kPatternTabUnit);
    m_nLabelID = labelId;
    m_nTypeLabelID = typeLabelId;
    m_nEnableID = enableId;
    m_pSourceTable = &source;
    m_nFilter = filter;
    CTableCtl::Initialize(rows, columns, TabPatterns().GetCount(filter), nullptr, nullptr, flags);
    SetPattern(pattern);
}

// Takes a stock number from -8 to -1 or an index into the source table. The item is put into the
// global table first, and its index there is then translated to a position among the filtered
// samples.
void CFillPatternTabCtl::SetPattern(int pattern) {
    if (m_pSourceTable == nullptr)
        HVC_INTERNAL(kPatternTabUnit);
    PATITEM item;
    if (pattern < 0) {
        char name[kPatternNameSize + 1] = {};
        // Pattern -1 loads string 17882 and pattern -8 loads 17889. A number below -8 loads no
        // string and is turned away by the type test further down.
        SafeStrCopy(name, pattern >= -8 ? LoadResString(unsigned(17881 - pattern)) : "", kPatternNameSize);
        item = PATITEM(name, short(pattern), 0);
    } else {
        m_pSourceTable->Get(pattern, item);
    }
    // A pattern the source table does not hold (or no stock one) has no
    // place in the global table: the first entry is selected, as for a
    // pattern outside the filter.
    if (!IsStockPattern(item.GetType()) && item.GetType() != PAT_BITMAP && item.GetType() != PAT_VECTOR) {
        SetCount(TabPatterns().GetCount(m_nFilter));
        CTableCtl::SetCurSel(0);
        return;
    }
    int index = TabPatterns().Add(item, false);
    if (index < 0)
        HVC_INTERNAL(kPatternTabUnit);
    // The count is read again after Add, since a new entry lengthens the list the control shows.
    SetCount(TabPatterns().GetCount(m_nFilter));
    if (!InFilter(item, m_nFilter))
        index = 0;
    CTableCtl::SetCurSel(TabPatterns().GetControlIndex(index, m_nFilter));
}

// The base class counts positions among the filtered samples, while callers get an index into the
// global table, or -1 when nothing is selected.
int CFillPatternTabCtl::GetCurSel() const {
    const int control = CTableCtl::GetCurSel();
    return control < 0 ? -1 : TabPatterns().GetTableIndex(control, m_nFilter);
}

void CFillPatternTabCtl::SetCurSel(int index) {
    CTableCtl::SetCurSel(TabPatterns().GetControlIndex(index, m_nFilter));
}

// Reverses SetPattern: a stock pattern comes back as its negative number, any other as an index in
// the source table. The item is passed to that table's Add, so asking for the pattern can change
// the caller's table.
int CFillPatternTabCtl::GetPattern() {
    if (m_pSourceTable == nullptr)
        HVC_INTERNAL(kPatternTabUnit);
    const int index = GetCurSel();
    if (index < 0 || index >= int(TabPatterns().GetSize()))
        return -1; // nothing to pick from: no pattern
    PATITEM item;
    TabPatterns().Get(index, item);
    if (IsStockPattern(item.GetType()))
        return item.GetType();
    return m_pSourceTable->Add(item, false);
}

void CFillPatternTabCtl::DrawItem(plat::HDC dc, HvcDC& gdc, int item, plat::CRect& rect, unsigned state) {
    const int index = TabPatterns().GetTableIndex(item, m_nFilter);
    if (index < 0 || index >= int(TabPatterns().GetSize()))
        return;
    // The flag has to be set before the base class draws the cell with this state. The pattern
    // itself comes afterwards, so that it lies on top.
    if (TabPatterns().GetType(index) == -1)
        state |= TBLS_FACE;
    CTableCtl::DrawItem(dc, gdc, item, rect, state);
    plat::SetBkMode(dc, plat::OPAQUE);
    DrawFillPattern(dc, TabPatterns(), index, 0, 0xFFFFFF, rect);
}

void CFillPatternTabCtl::OnSelChange(int item) {
    const int index = TabPatterns().GetTableIndex(item, m_nFilter);
    const bool valid = index >= 0 && index < int(TabPatterns().GetSize());
    // Without a valid entry the type is 0, which gives an empty name, the kind "Unknown" and an
    // enabled dependent control, because 0 is not a stock type.
    const int type = valid ? TabPatterns().GetType(index) : 0;
    if (m_nLabelID != 0) {
        char name[kPatternNameSize] = {};
        if (valid)
            TabPatterns().GetName(index, name, kPatternNameSize);
        SetParentItemText(*this, m_nLabelID, name, kPatternTabUnit);
    }
    if (m_nTypeLabelID != 0)
        SetParentItemText(*this, m_nTypeLabelID, (std::string("Type: ") + KindName(type)).c_str(),
                          kPatternTabUnit);
    if (m_nEnableID != 0)
        if (plat::CWnd* parent = GetParent())
            if (plat::CWnd* enable = parent->GetDlgItem(m_nEnableID))
                enable->EnableWindow(!IsStockPattern(type));
    CTableCtl::OnSelChange(index);
}

void CFillPatternTabCtl::OnDrag(int from, int to) {
    if (!(m_nOptions & TBLO_DRAG))
        return;
    // Both positions are translated before the table changes, because removing an entry shifts the
    // ones behind it.
    const int source = TabPatterns().GetTableIndex(from, m_nFilter);
    const int target = TabPatterns().GetTableIndex(to, m_nFilter);
    const int count = int(TabPatterns().GetSize());
    if (source < 0 || source >= count || target < 0 || target >= count)
        return;
    PATITEM item;
    TabPatterns().Get(source, item);
    // The entry ends at the target's old index in either direction. With A B C D, dragging 1 to 3
    // leaves A C D after the removal and A C D B after the insertion; dragging 3 to 1 gives A D B
    // C.
    TabPatterns().Remove(source);
    TabPatterns().Insert(target, item, true);
    CTableCtl::OnDrag(from, to);
}

} // namespace hvc
