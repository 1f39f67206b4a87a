// The undo entries of grid edits: each kind saves the state about to change;
// its handler puts that state back and records the reverse entry meanwhile.
#pragma once

#include "grid.h"

struct WksGridUndo {
    // Each records nothing (and succeeds) unless a record is open and
    // recording; 0 when the operation must fail.
    static int RecordCell(WksGrid& g, int row, int column);
    static int RecordDefaults(WksGrid& g);
    static int RecordColumn(WksGrid& g, int column);
    static int RecordRow(WksGrid& g, int row);
    static int RecordMark(WksGrid& g, const WksRange& range, int flags);
    static int RecordColumnShift(WksGrid& g, int newIndex, int d);
    static int RecordRowShift(WksGrid& g, int newIndex, int d);
    static int RecordCellShift(WksGrid& g, const WksRange& after, int d, bool vertical);
    // Saves the existing cells of `r` before they are cleared with `flags`.
    static int RecordClearedRange(WksGrid& g, const WksRange& r, int flags, WksProgress* progress);
};
