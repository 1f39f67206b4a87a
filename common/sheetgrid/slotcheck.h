// The checks every function-table slot makes before it acts, in the one
// order the table keeps: the window word (a grid for slots that only read,
// a view for slots that change the grid or touch the window), then rows,
// columns, pointers, order, values, style records, format codes and move
// modes, and last the busy test. A failed check is reported once with
// flags 0x8003 and leaves error 3 on the grid when one is known.
#pragma once

#include "view.h"

// The grid behind a worksheet frame, or null after reporting 10106.
WksGrid* WksSlotGrid(void* frame);
// The view of a worksheet frame, or null after reporting 10112.
WksView* WksSlotView(void* frame);
// Reports `message`, sets `code` on the grid (when there is one) and
// answers false, so that a slot can return the result of a failed check.
bool WksSlotRefuse(WksGrid* grid, int message, int code = 3);
inline bool WksSlotRefuse(WksView* view, int message, int code = 3) {
    return WksSlotRefuse(view != nullptr ? view->grid : nullptr, message, code);
}
// True when a window of the view's grid is in a mouse or keyboard mode
// (error 19); a pending in-cell edit is committed first and does not count.
bool WksSlotBusy(WksView* view);
// A row or column index of the sheet.
inline bool WksInSheet(int index) {
    return index >= 0 && index <= kWksLast;
}

// The slots of the grid side (enginslots.cpp).
void WksFillEngineSlots(WksFunctionTable* table);
// Deletes the font handles that style records handed out (the context ends).
void WksReleaseApiFonts();
