// The function-table slots that reach a worksheet window's view.
#include <cstring>

#include "context.h"
#include "style.h"
#include "utils.h"
#include "view.h"
#include "wkserror.h"

using namespace plat;

namespace {

// The view of a frame, or null after reporting 10112 (error 3 on the grid
// when the window still names one).
WksView* CheckedView(void* frame) {
    WksView* v = WksView::FromFrame(static_cast<HWND>(frame));
    if (v == nullptr) {
        WKS_REPORT(10112, kWksCheckFailed);
        return nullptr;
    }
    return v;
}

bool Fail(WksView* v, int message, int code = kWksErrArgument) {
    WKS_REPORT(message, kWksCheckFailed);
    v->grid->SetError(code);
    return false;
}

bool Busy(WksView* v) {
    if (v->EndEdits())
        return false;
    v->grid->SetError(kWksErrBusy);
    return true;
}

bool ValidIndex(int i) {
    return i >= 0 && i <= kWksLast;
}

int Slot5HitTest(void* frame, int x, int y) {
    WksView* v = CheckedView(frame);
    return v != nullptr ? v->HitTest(x, y) : -1;
}

int Slot8Share(void* target, void* frame) {
    WksView* v = CheckedView(frame);
    if (v == nullptr)
        return 0;
    WksGrid* source = nullptr;
    if (target != nullptr) {
        WksView* t = CheckedView(target);
        if (t == nullptr) {
            v->grid->SetError(kWksErrArgument);
            return 0;
        }
        source = t->grid;
        if (Busy(t))
            return 0;
    }
    return v->AttachGrid(source) ? 1 : 0;
}

int Slot9Read(void* frame, int row, int column, void* buffer, int size) {
    WksView* v = CheckedView(frame);
    if (v == nullptr)
        return 0;
    if (!ValidIndex(row))
        return Fail(v, 10107);
    if (!ValidIndex(column))
        return Fail(v, 10108);
    const WksCell* c = v->grid->FindCell(row, column);
    if (c == nullptr || c->CellType() == WksCell::kEmpty || buffer == nullptr)
        return 0;
    if (c->CellType() == WksCell::kText) {
        WksCopyText(static_cast<char*>(buffer), c->Text(), size);
        return 2;
    }
    if (size < 8)
        return Fail(v, 10109);
    double d = c->Number();
    std::memcpy(buffer, &d, 8);
    return 1;
}

int Slot10Write(void* frame, int row, int column, const void* value, int type) {
    WksView* v = CheckedView(frame);
    if (v == nullptr)
        return 0;
    if (!ValidIndex(row))
        return Fail(v, 10107);
    if (!ValidIndex(column))
        return Fail(v, 10108);
    if (Busy(v))
        return 0;
    switch (type) {
    case 0:
        return v->grid->ClearCell(row, column);
    case 1: {
        if (value == nullptr)
            return Fail(v, 10109);
        double d;
        std::memcpy(&d, value, 8);
        return v->grid->SetNumber(row, column, d);
    }
    case 2:
        if (value == nullptr)
            return Fail(v, 10109);
        return v->grid->SetText(row, column, static_cast<const char*>(value));
    default:
        return Fail(v, 10102);
    }
}

int Slot13Text(void* frame, int row, int column, char* buffer, int size) {
    WksView* v = CheckedView(frame);
    if (v == nullptr)
        return 0;
    if (!ValidIndex(row))
        return Fail(v, 10107);
    if (!ValidIndex(column))
        return Fail(v, 10108);
    char local[512];
    v->grid->CellText(row, column, local, sizeof local);
    if (buffer != nullptr)
        WksCopyText(buffer, local, size);
    return int(std::strlen(local));
}

int Slot37Used(void* frame, int* r1, int* c1, int* r2, int* c2) {
    WksView* v = CheckedView(frame);
    if (v == nullptr)
        return 0;
    if (r1 == nullptr || c1 == nullptr || r2 == nullptr || c2 == nullptr)
        return Fail(v, 10109);
    if (!v->grid->UsedRange(r1, c1, r2, c2)) {
        *r1 = *c1 = 0;
        *r2 = *c2 = -1;
        return 0;
    }
    return 1;
}

int SlotUndo(void* frame, bool redo) {
    WksView* v = CheckedView(frame);
    if (v == nullptr || Busy(v))
        return 0;
    return v->Undo(redo);
}
int Slot42Undo(void* frame) {
    return SlotUndo(frame, false);
}
int Slot43Redo(void* frame) {
    return SlotUndo(frame, true);
}

bool ReadableRequest(WksView* v, WksDrawRangeRequest* q) {
    if (q == nullptr)
        return Fail(v, 10109);
    if (!ValidIndex(q->firstRow))
        return Fail(v, 10107);
    if (!ValidIndex(q->firstColumn))
        return Fail(v, 10108);
    if (q->headingRow != -1 && !ValidIndex(q->headingRow))
        return Fail(v, 10107);
    if (GetObjectType(q->referenceDC) == 0 || GetObjectType(q->targetDC) == 0)
        return Fail(v, 10120);
    if (q->scaleX < 1 || q->scaleY < 1 || q->maxRows < -1 || q->maxColumns < -1)
        return Fail(v, 10119);
    return true;
}

int Slot61DrawRange(void* frame, WksDrawRangeRequest* request) {
    WksView* v = CheckedView(frame);
    if (v == nullptr || !ReadableRequest(v, request) || Busy(v))
        return 0;
    return v->DrawRange(request);
}

int Slot62Active(void* frame, int* row, int* column) {
    WksView* v = CheckedView(frame);
    if (v == nullptr)
        return 0;
    if (row == nullptr || column == nullptr)
        return Fail(v, 10109);
    *row = v->selection.ActiveRow();
    *column = v->selection.ActiveColumn();
    return 1;
}

int Slot63Move(void* frame, int row, int column) {
    WksView* v = CheckedView(frame);
    if (v == nullptr)
        return 0;
    if (!ValidIndex(row))
        return Fail(v, 10107);
    if (!ValidIndex(column))
        return Fail(v, 10108);
    if (Busy(v))
        return 0;
    v->SetActiveCell(row, column);
    return 1;
}

int Slot64ScrollActive(void* frame) {
    WksView* v = CheckedView(frame);
    if (v == nullptr || Busy(v))
        return 0;
    v->ScrollTo(v->selection.ActiveRow(), v->selection.ActiveColumn());
    return 1;
}

int Slot65Extent(void* frame, int* firstRow, int* firstColumn, int* lastColumn, int* lastRow) {
    WksView* v = CheckedView(frame);
    if (v == nullptr)
        return 0;
    if (firstRow == nullptr || firstColumn == nullptr || lastColumn == nullptr || lastRow == nullptr)
        return Fail(v, 10109);
    if (Busy(v))
        return 0;
    *firstRow = v->firstRow;
    *firstColumn = v->firstColumn;
    *lastColumn = v->lastColumn;
    *lastRow = v->lastRow;
    return 1;
}

int Slot66Count(void* frame) {
    WksView* v = CheckedView(frame);
    if (v == nullptr || Busy(v))
        return 0;
    return v->selection.Count();
}

int Slot67Range(void* frame, int index, int* r1, int* c1, int* r2, int* c2) {
    WksView* v = CheckedView(frame);
    if (v == nullptr)
        return 0;
    if (r1 == nullptr || c1 == nullptr || r2 == nullptr || c2 == nullptr)
        return Fail(v, 10109);
    if (Busy(v))
        return 0;
    if (index < 0 || index >= v->selection.Count())
        return Fail(v, 10114);
    return v->selection.GetRange(index, r1, c1, r2, c2);
}

int Slot68Reduce(void* frame) {
    WksView* v = CheckedView(frame);
    if (v == nullptr || Busy(v))
        return 0;
    v->ClearSelection();
    return 1;
}

bool ValidOrWhole(int i) {
    return i == -1 || ValidIndex(i);
}

int Slot69Select(void* frame, int r1, int c1, int r2, int c2) {
    WksView* v = CheckedView(frame);
    if (v == nullptr)
        return 0;
    if (!ValidOrWhole(r1) || !ValidOrWhole(r2))
        return Fail(v, 10107);
    if (!ValidOrWhole(c1) || !ValidOrWhole(c2))
        return Fail(v, 10108);
    if ((r1 == -1) != (r2 == -1) || (c1 == -1) != (c2 == -1) || r1 > r2 || c1 > c2)
        return Fail(v, 10110);
    if (Busy(v))
        return 0;
    return v->SelectRange(r1, c1, r2, c2) ? 1 : 0;
}

int Slot70Redraw(void* frame) {
    WksView* v = CheckedView(frame);
    return v != nullptr ? int((v->flags & kWksViewRedraw) != 0) : 0;
}

int Slot71SetRedraw(void* frame, int on) {
    WksView* v = CheckedView(frame);
    if (v == nullptr || Busy(v))
        return 0;
    v->SetRedraw(on != 0);
    return 1;
}

template <typename F> WksSlot AsViewSlot(F* f) {
    return reinterpret_cast<WksSlot>(f);
}

} // namespace

void WksFillViewSlots(WksSlot* table) {
    table[5] = AsViewSlot(&Slot5HitTest);
    table[8] = AsViewSlot(&Slot8Share);
    table[9] = AsViewSlot(&Slot9Read);
    table[10] = AsViewSlot(&Slot10Write);
    table[13] = AsViewSlot(&Slot13Text);
    table[37] = AsViewSlot(&Slot37Used);
    table[42] = AsViewSlot(&Slot42Undo);
    table[43] = AsViewSlot(&Slot43Redo);
    table[61] = AsViewSlot(&Slot61DrawRange);
    table[62] = AsViewSlot(&Slot62Active);
    table[63] = AsViewSlot(&Slot63Move);
    table[64] = AsViewSlot(&Slot64ScrollActive);
    table[65] = AsViewSlot(&Slot65Extent);
    table[66] = AsViewSlot(&Slot66Count);
    table[67] = AsViewSlot(&Slot67Range);
    table[68] = AsViewSlot(&Slot68Reduce);
    table[69] = AsViewSlot(&Slot69Select);
    table[70] = AsViewSlot(&Slot70Redraw);
    table[71] = AsViewSlot(&Slot71SetRedraw);
}
