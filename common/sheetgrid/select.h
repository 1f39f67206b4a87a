// The selection of a view: the selected ranges in the order they were made,
// the active cell, and the current range that the keyboard or a mouse drag
// extends. It only stores and answers.
#pragma once

#include <vector>

#include "grid.h"

class WksSelection {
public:
    int SetActiveCell(int row, int column);
    int ExtendCurrent(int row, int column);
    void EndCurrent(bool keep);
    bool SetCurrent(int index);
    int CurrentIndex(int* index) const;
    int CurrentRange(WksRange* range) const;
    int Add(int firstRow, int firstColumn, int lastRow, int lastColumn);
    void Clear();
    int Count() const { return int(m_ranges.size()); }
    int GetRange(int index, int* firstRow, int* firstColumn, int* lastRow, int* lastColumn) const;
    bool Contains(int row, int column) const;
    int ActiveRow() const { return m_activeRow; }
    int ActiveColumn() const { return m_activeColumn; }

private:
    // Kept with the ends one past the last cell; a first value of -1 (whole
    // rows or whole columns) stays as given.
    struct Stored {
        int firstColumn, firstRow, endColumn, endRow;
    };
    static Stored Store(int firstRow, int firstColumn, int lastRow, int lastColumn);

    std::vector<Stored> m_ranges;
    int m_activeRow = 0, m_activeColumn = 0;
    int m_current = -1;
};
