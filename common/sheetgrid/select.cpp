/*
 * Keeps the selected ranges in a vector, with m_current as the index of the one being extended, or
 * -1 for none. Ranges enter through Store, which orders their corners, and leave through GetRange,
 * which turns the exclusive ends back into last cells. The active cell is the fixed corner for
 * ExtendCurrent, so it has to be set before extending starts.
 */
#include "select.h"

#include <algorithm>
#include <new>

#include "wkserror.h"

// Corners (5, 2) and (3, 4) give rows 3 to 6 and columns 2 to 5, ends exclusive. Swapping comes
// first so that a -1 at either end lands in the first value, and the range then runs to kWksLast.
WksSelection::Stored WksSelection::Store(int firstRow, int firstColumn, int lastRow, int lastColumn) {
    if (firstRow > lastRow)
        std::swap(firstRow, lastRow);
    if (firstColumn > lastColumn)
        std::swap(firstColumn, lastColumn);
    if (firstColumn == -1)
        lastColumn = kWksLast;
    if (firstRow == -1)
        lastRow = kWksLast;
    return Stored{firstColumn, firstRow, lastColumn + 1, lastRow + 1};
}

// Answers 1 only when there is a current range and the new cell lies outside it; the range itself
// is not touched.
int WksSelection::SetActiveCell(int row, int column) {
    m_activeRow = row;
    m_activeColumn = column;
    WksRange r{};
    if (!CurrentRange(&r))
        return 0;
    return r.Contains(row, column) ? 0 : 1;
}

int WksSelection::ExtendCurrent(int row, int column) {
    Stored s = Store(m_activeRow, m_activeColumn, row, column);
    if (m_current >= 0) {
        m_ranges[size_t(m_current)] = s;
        return 1;
    }
    try {
        m_ranges.push_back(s);
    } catch (const std::bad_alloc&) {
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        return 0;
    }
    m_current = int(m_ranges.size()) - 1;
    return 1;
}

// Dropping the range moves later ones down by one index, so m_current must not survive it.
void WksSelection::EndCurrent(bool keep) {
    if (m_current >= 0 && !keep)
        m_ranges.erase(m_ranges.begin() + m_current);
    m_current = -1;
}

bool WksSelection::SetCurrent(int index) {
    if (index < 0 || index >= Count()) {
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        return false;
    }
    m_current = index;
    return true;
}

int WksSelection::CurrentIndex(int* index) const {
    if (m_current < 0)
        return 0;
    *index = m_current;
    return 1;
}

int WksSelection::CurrentRange(WksRange* range) const {
    if (m_current < 0)
        return 0;
    if (range != nullptr)
        GetRange(m_current, &range->firstRow, &range->firstColumn, &range->lastRow, &range->lastColumn);
    return 1;
}

// Does not make the new range current, unlike ExtendCurrent.
int WksSelection::Add(int firstRow, int firstColumn, int lastRow, int lastColumn) {
    try {
        m_ranges.push_back(Store(firstRow, firstColumn, lastRow, lastColumn));
    } catch (const std::bad_alloc&) {
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        return 0;
    }
    return 1;
}

void WksSelection::Clear() {
    m_ranges.clear();
    m_ranges.shrink_to_fit();
    m_current = -1;
}

int WksSelection::GetRange(int index, int* firstRow, int* firstColumn, int* lastRow, int* lastColumn) const {
    if (index < 0 || index >= Count()) {
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        return 0;
    }
    const Stored& s = m_ranges[size_t(index)];
    if (firstRow != nullptr)
        *firstRow = s.firstRow;
    if (firstColumn != nullptr)
        *firstColumn = s.firstColumn;
    if (lastRow != nullptr)
        *lastRow = s.endRow - 1;
    if (lastColumn != nullptr)
        *lastColumn = s.endColumn - 1;
    return 1;
}

bool WksSelection::Contains(int row, int column) const {
    // A first value of -1 passes the lower test for every index from 0 up.
    for (const Stored& s : m_ranges)
        if (row >= s.firstRow && row < s.endRow && column >= s.firstColumn && column < s.endColumn)
            return true;
    return false;
}
