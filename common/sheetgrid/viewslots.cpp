// The function-table slots that reach a worksheet window's view.
#include "slotcheck.h"
#include "view.h"
#include "wkserror.h"

using namespace plat;

namespace {

// The point is in screen coordinates, as HitTest expects. A frame without a view answers -1, so
// that 0 stays free as a hit code.
int Slot5HitTest(void* frame, int x, int y) {
    WksView* v = WksSlotView(frame);
    return v != nullptr ? v->HitTest(x, y) : -1;
}

// The view of `frame` takes over the grid of the window `target`. A null target is a valid request
// and hands AttachGrid a null source, while a target that is given but has no view is an argument
// error, recorded on the grid of `frame`. The busy check is made on the target's view.
int Slot8Share(void* target, void* frame) {
    WksView* v = WksSlotView(frame);
    if (v == nullptr)
        return 0;
    WksGrid* source = nullptr;
    if (target != nullptr) {
        WksView* t = WksSlotView(target);
        if (t == nullptr) {
            v->grid->SetError(kWksErrArgument);
            return 0;
        }
        source = t->grid;
        if (WksSlotBusy(t))
            return 0;
    }
    return v->AttachGrid(source) ? 1 : 0;
}

// Shared by the undo and redo slots, which differ only in the flag. The result of the view's Undo
// goes back unchanged, and 0 also stands for a missing or busy view.
int SlotUndo(void* frame, bool redo) {
    WksView* v = WksSlotView(frame);
    if (v == nullptr || WksSlotBusy(v))
        return 0;
    return v->Undo(redo);
}
int Slot42Undo(void* frame) {
    return SlotUndo(frame, false);
}
int Slot43Redo(void* frame) {
    return SlotUndo(frame, true);
}

// Checks a draw request before the view sees it. The null test comes first because the later tests
// read through `q`. A headingRow of -1 passes without a sheet check, and so does -1 for maxRows or
// maxColumns, while -2 is refused. Both scales must be at least 1.
bool ReadableRequest(WksView* v, WksDrawRangeRequest* q) {
    if (q == nullptr)
        return WksSlotRefuse(v, 10109);
    if (!WksInSheet(q->firstRow))
        return WksSlotRefuse(v, 10107);
    if (!WksInSheet(q->firstColumn))
        return WksSlotRefuse(v, 10108);
    if (q->headingRow != -1 && !WksInSheet(q->headingRow))
        return WksSlotRefuse(v, 10107);
    // GetObjectType gives 0 for a handle that is no GDI object, which catches null and stale
    // device contexts.
    if (GetObjectType(q->referenceDC) == 0 || GetObjectType(q->targetDC) == 0)
        return WksSlotRefuse(v, 10120);
    if (q->scaleX < 1 || q->scaleY < 1 || q->maxRows < -1 || q->maxColumns < -1)
        return WksSlotRefuse(v, 10119);
    return true;
}

// The order of the tests matters: ReadableRequest refuses through the view, so the view must be
// known first. A bad request is refused even when the view is busy.
int Slot61DrawRange(void* frame, WksDrawRangeRequest* request) {
    WksView* v = WksSlotView(frame);
    if (v == nullptr || !ReadableRequest(v, request) || WksSlotBusy(v))
        return 0;
    return v->DrawRange(request);
}

// Answers without asking WksSlotBusy, unlike the slots that move or scroll. Neither output is
// written unless both pointers are given.
int Slot62Active(void* frame, int* row, int* column) {
    WksView* v = WksSlotView(frame);
    if (v == nullptr)
        return 0;
    if (row == nullptr || column == nullptr)
        return WksSlotRefuse(v, 10109);
    *row = v->selection.ActiveRow();
    *column = v->selection.ActiveColumn();
    return 1;
}

// Row and column are checked before the busy test, so a wrong index gets its own message (10107
// for the row, 10108 for the column) at any time.
int Slot63Move(void* frame, int row, int column) {
    WksView* v = WksSlotView(frame);
    if (v == nullptr)
        return 0;
    if (!WksInSheet(row))
        return WksSlotRefuse(v, 10107);
    if (!WksInSheet(column))
        return WksSlotRefuse(v, 10108);
    if (WksSlotBusy(v))
        return 0;
    v->SetActiveCell(row, column);
    return 1;
}

int Slot64ScrollActive(void* frame) {
    WksView* v = WksSlotView(frame);
    if (v == nullptr || WksSlotBusy(v))
        return 0;
    v->ScrollTo(v->selection.ActiveRow(), v->selection.ActiveColumn());
    return 1;
}

// Mind the parameter order: the last column comes before the last row. All four pointers are
// tested before the first write, so a refused call leaves the caller's variables as they were.
int Slot65Extent(void* frame, int* firstRow, int* firstColumn, int* lastColumn, int* lastRow) {
    WksView* v = WksSlotView(frame);
    if (v == nullptr)
        return 0;
    if (firstRow == nullptr || firstColumn == nullptr || lastColumn == nullptr || lastRow == nullptr)
        return WksSlotRefuse(v, 10109);
    if (WksSlotBusy(v))
        return 0;
    *firstRow = v->firstRow;
    *firstColumn = v->firstColumn;
    *lastColumn = v->lastColumn;
    *lastRow = v->lastRow;
    return 1;
}

// A result of 0 can mean an empty count, a busy view or a frame without one.
int Slot66Count(void* frame) {
    WksView* v = WksSlotView(frame);
    if (v == nullptr || WksSlotBusy(v))
        return 0;
    return v->selection.Count();
}

int Slot67Range(void* frame, int index, int* r1, int* c1, int* r2, int* c2) {
    WksView* v = WksSlotView(frame);
    if (v == nullptr)
        return 0;
    if (r1 == nullptr || c1 == nullptr || r2 == nullptr || c2 == nullptr)
        return WksSlotRefuse(v, 10109);
    if (WksSlotBusy(v))
        return 0;
    // The index counts from 0: with two ranges selected, 0 and 1 pass and 2 is refused with 10114.
    if (index < 0 || index >= v->selection.Count())
        return WksSlotRefuse(v, 10114);
    return v->selection.GetRange(index, r1, c1, r2, c2);
}

int Slot68Reduce(void* frame) {
    WksView* v = WksSlotView(frame);
    if (v == nullptr || WksSlotBusy(v))
        return 0;
    v->ClearSelection();
    return 1;
}

// Lets -1 through beside real indexes; Slot69Select then demands that it comes in pairs.
bool ValidOrWhole(int i) {
    return i == -1 || WksInSheet(i);
}

int Slot69Select(void* frame, int r1, int c1, int r2, int c2) {
    WksView* v = WksSlotView(frame);
    if (v == nullptr)
        return 0;
    if (!ValidOrWhole(r1) || !ValidOrWhole(r2))
        return WksSlotRefuse(v, 10107);
    if (!ValidOrWhole(c1) || !ValidOrWhole(c2))
        return WksSlotRefuse(v, 10108);
    // Both ends of an axis must be -1 or neither. Rows -1 to -1 with columns 2 to 4 pass, rows -1
    // to 5 are refused, and so are rows 5 to 3, since the ends must already be in ascending order.
    if ((r1 == -1) != (r2 == -1) || (c1 == -1) != (c2 == -1) || r1 > r2 || c1 > c2)
        return WksSlotRefuse(v, 10110);
    if (WksSlotBusy(v))
        return 0;
    return v->SelectRange(r1, c1, r2, c2) ? 1 : 0;
}

// Gives the view's own redraw bit as 0 or 1; a frame without a view also reads as 0.
int Slot70Redraw(void* frame) {
    WksView* v = WksSlotView(frame);
    return v != nullptr ? int((v->flags & kWksViewRedraw) != 0) : 0;
}

int Slot71SetRedraw(void* frame, int on) {
    WksView* v = WksSlotView(frame);
    if (v == nullptr || WksSlotBusy(v))
        return 0;
    v->SetRedraw(on != 0);
    return 1;
}

} // namespace

// Sets only the entries served by this file and leaves the rest of the table untouched, so it can
// run before or after the code that fills other slots.
void WksFillViewSlots(WksFunctionTable* table) {
    table->HitTest = &Slot5HitTest;
    table->ShareGrid = &Slot8Share;
    table->Undo = &Slot42Undo;
    table->Redo = &Slot43Redo;
    table->DrawRange = &Slot61DrawRange;
    table->ActiveCell = &Slot62Active;
    table->MoveActive = &Slot63Move;
    table->ScrollToActive = &Slot64ScrollActive;
    table->VisibleExtent = &Slot65Extent;
    table->SelectionCount = &Slot66Count;
    table->SelectedRange = &Slot67Range;
    table->ReduceSelection = &Slot68Reduce;
    table->SelectRange = &Slot69Select;
    table->Redraw = &Slot70Redraw;
    table->SetRedraw = &Slot71SetRedraw;
}
